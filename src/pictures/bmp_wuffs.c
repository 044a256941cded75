/* Wuffs' single-file release (its path given by the build as
 * QELTO_WUFFS_SOURCE), only its BMP decoder, compiled here as C. */
#define WUFFS_IMPLEMENTATION
#define WUFFS_CONFIG__MODULES
#define WUFFS_CONFIG__MODULE__BASE
#define WUFFS_CONFIG__MODULE__BMP
#include QELTO_WUFFS_SOURCE

#include <stdlib.h>

#include "bmp_wuffs.h"

/* A decoder that has read the image config; NULL and *error set on failure. */
static wuffs_bmp__decoder* start(const uint8_t* data, size_t length, wuffs_base__io_buffer* src,
                                 wuffs_base__image_config* config, const char** error) {
  /* The decoder lives on the heap at the size Wuffs reports. On success it passes to the caller,
     who must free() it; each failure path here frees it first. */
  wuffs_bmp__decoder* dec = (wuffs_bmp__decoder*)malloc(sizeof__wuffs_bmp__decoder());
  if (dec == NULL) {
    *error = "out of memory";
    return NULL;
  }
  wuffs_base__status status =
      wuffs_bmp__decoder__initialize(dec, sizeof__wuffs_bmp__decoder(), WUFFS_VERSION, 0);
  /* The final `true` marks the buffer as closed: `data` is the whole file and no more will follow.
     The cast drops const only to fit Wuffs' type, as a reader buffer is only read from. */
  if (wuffs_base__status__is_ok(&status)) {
    *src = wuffs_base__ptr_u8__reader((uint8_t*)data, length, true);
    status = wuffs_bmp__decoder__decode_image_config(dec, config, src);
  }
  /* Only a status with no message is ok, so a suspension such as a short read also counts as
     failure here. The message is a constant string in Wuffs, not part of `dec`, so it outlives the
     free. */
  if (!wuffs_base__status__is_ok(&status)) {
    *error = wuffs_base__status__message(&status);
    free(dec);
    return NULL;
  }
  return dec;
}

/* *width and *height are written only on success. */
const char* qelto_bmp_size(const uint8_t* data, size_t length, uint32_t* width, uint32_t* height) {
  wuffs_base__io_buffer src;
  wuffs_base__image_config config;
  const char* error = NULL;
  wuffs_bmp__decoder* dec = start(data, length, &src, &config, &error);
  if (dec == NULL) return error;
  *width = wuffs_base__pixel_config__width(&config.pixcfg);
  *height = wuffs_base__pixel_config__height(&config.pixcfg);
  free(dec);
  return NULL;
}

const char* qelto_bmp_decode(const uint8_t* data, size_t length, uint8_t* rgba, size_t rgba_length) {
  wuffs_base__io_buffer src;
  wuffs_base__image_config config;
  const char* error = NULL;
  /* `src` keeps its read position after the header, and decode_frame below carries on from there,
     so both calls must share this buffer. */
  wuffs_bmp__decoder* dec = start(data, length, &src, &config, &error);
  if (dec == NULL) return error;
  const uint32_t width = wuffs_base__pixel_config__width(&config.pixcfg);
  const uint32_t height = wuffs_base__pixel_config__height(&config.pixcfg);
  /* Replaces the file's own pixel format with the wanted output format; Wuffs converts while
     decoding. */
  wuffs_base__pixel_config__set(&config.pixcfg, WUFFS_BASE__PIXEL_FORMAT__RGBA_NONPREMUL,
                                WUFFS_BASE__PIXEL_SUBSAMPLING__NONE, width, height);
  wuffs_base__pixel_buffer pb;
  /* Fails if `rgba` is too short for the image: 3 x 2 pixels need 24 bytes. */
  wuffs_base__status status = wuffs_base__pixel_buffer__set_from_slice(
      &pb, &config.pixcfg, wuffs_base__make_slice_u8(rgba, rgba_length));
  static uint8_t no_workbuf[1]; /* an empty work buffer, but not a null pointer */
  uint8_t* workbuf = no_workbuf;
  const uint64_t workbuf_length = wuffs_bmp__decoder__workbuf_len(dec).max_incl;
  if (wuffs_base__status__is_ok(&status) && workbuf_length > 0) {
    workbuf = (uint8_t*)malloc((size_t)workbuf_length);
    if (workbuf == NULL) error = "out of memory";
  }
  if (error == NULL && wuffs_base__status__is_ok(&status))
    status = wuffs_bmp__decoder__decode_frame(dec, &pb, &src, WUFFS_BASE__PIXEL_BLEND__SRC,
                                              wuffs_base__make_slice_u8(workbuf, (size_t)workbuf_length),
                                              NULL);
  /* An allocation failure leaves `status` ok, so `error` is kept as already set. */
  if (error == NULL && !wuffs_base__status__is_ok(&status)) error = wuffs_base__status__message(&status);
  /* The static placeholder must not reach free(). */
  if (workbuf != no_workbuf) free(workbuf);
  free(dec);
  return error;
}
