/* BMP through Wuffs' decoder (memory-safe by construction), built from its
 * single-file release in bmp_wuffs.c. Plain C, for bmp_reader.cpp. */
#ifndef QELTO_PICTURES_BMP_WUFFS_H
#define QELTO_PICTURES_BMP_WUFFS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Each returns NULL on success, else Wuffs' status message ("#bmp: bad
 * header"; "$base: short read" for a file cut short). */

/* The image's size from its header. */
const char* qelto_bmp_size(const uint8_t* data, size_t length, uint32_t* width, uint32_t* height);

/* Decodes into `rgba` (width * height * 4 bytes, non-premultiplied RGBA). */
const char* qelto_bmp_decode(const uint8_t* data, size_t length, uint8_t* rgba, size_t rgba_length);

#ifdef __cplusplus
}
#endif

#endif
