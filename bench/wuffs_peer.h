/* Wuffs' GIF decoder as a peer of the benchmark: a small C interface over
 * the single-file release, which is built beside the benchmark
 * (wuffs_peer.c) and never linked into the converter. */
#ifndef QELTO_BENCH_WUFFS_PEER_H
#define QELTO_BENCH_WUFFS_PEER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes of the decoder object that qelto_wuffs_decode works in. */
size_t qelto_wuffs_decoder_size(void);

/* Decodes the first frame of the GIF in data[0 .. length) into pixbuf as
 * 8-bit indices (Wuffs' INDEXED__BGRA_BINARY): its first 1,024 bytes receive
 * the palette (256 BGRA entries), the width * height indices follow, row by
 * row. `decoder` holds qelto_wuffs_decoder_size() bytes, suitably aligned
 * (max_align_t); its contents need not be set. `workbuf` is the decoder's
 * scratch memory. Returns NULL on success, else Wuffs' message. */
const char* qelto_wuffs_decode(void* decoder, const uint8_t* data, size_t length, uint8_t* pixbuf,
                               size_t pixbuf_length, uint8_t* workbuf, size_t workbuf_length,
                               uint32_t* width, uint32_t* height);

#ifdef __cplusplus
}
#endif

#endif
