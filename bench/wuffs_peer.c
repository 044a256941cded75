/* The single-file release of Wuffs (its path given by the build as
 * QELTO_BENCH_WUFFS_SOURCE), compiled here as C, and the benchmark's
 * interface to it. */
#define WUFFS_IMPLEMENTATION
#include QELTO_BENCH_WUFFS_SOURCE

#include "wuffs_peer.h"

size_t qelto_wuffs_decoder_size(void) { return sizeof__wuffs_gif__decoder(); }

const char* qelto_wuffs_decode(void* decoder, const uint8_t* data, size_t length, uint8_t* pixbuf,
                               size_t pixbuf_length, uint8_t* workbuf, size_t workbuf_length,
                               uint32_t* width, uint32_t* height) {
  wuffs_gif__decoder* dec = (wuffs_gif__decoder*)decoder;
  /* This has to come before any other call on the decoder. The flag spares clearing the large
     internal buffers, which would otherwise cost time on each call. */
  wuffs_base__status status = wuffs_gif__decoder__initialize(
      dec, sizeof__wuffs_gif__decoder(), WUFFS_VERSION, WUFFS_INITIALIZE__LEAVE_INTERNAL_BUFFERS_UNINITIALIZED);
  /* Only a null status is ok, so a suspension such as a short read also ends the decode and
     returns its message. */
  if (!wuffs_base__status__is_ok(&status)) return wuffs_base__status__message(&status);

  /* The reader takes a non-const pointer, hence the cast; true marks the buffer as closed, with no
     more input to follow. */
  wuffs_base__io_buffer src = wuffs_base__ptr_u8__reader((uint8_t*)data, length, true);
  wuffs_base__image_config config;
  status = wuffs_gif__decoder__decode_image_config(dec, &config, &src);
  if (!wuffs_base__status__is_ok(&status)) return wuffs_base__status__message(&status);
  *width = wuffs_base__pixel_config__width(&config.pixcfg);
  *height = wuffs_base__pixel_config__height(&config.pixcfg);
  /* Replaces the pixel format in the configuration just read, so that the decoder writes palette
     indices rather than colours. */
  wuffs_base__pixel_config__set(&config.pixcfg, WUFFS_BASE__PIXEL_FORMAT__INDEXED__BGRA_BINARY,
                                WUFFS_BASE__PIXEL_SUBSAMPLING__NONE, *width, *height);

  wuffs_base__pixel_buffer pb;
  /* Fails when pixbuf cannot hold the palette and the indices: a 320 x 200 picture needs 1,024 +
     64,000 = 65,024 bytes. */
  status = wuffs_base__pixel_buffer__set_from_slice(&pb, &config.pixcfg,
                                                    wuffs_base__make_slice_u8(pixbuf, pixbuf_length));
  if (!wuffs_base__status__is_ok(&status)) return wuffs_base__status__message(&status);
  if (wuffs_gif__decoder__workbuf_len(dec).max_incl > workbuf_length) return "work buffer too small";

  /* src keeps its read position from the configuration call, so decoding goes on from there. */
  status = wuffs_gif__decoder__decode_frame(dec, &pb, &src, WUFFS_BASE__PIXEL_BLEND__SRC,
                                            wuffs_base__make_slice_u8(workbuf, workbuf_length), NULL);
  if (!wuffs_base__status__is_ok(&status)) return wuffs_base__status__message(&status);
  return NULL;
}
