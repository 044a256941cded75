// The LZW decompressor (GIF89a section 22 and appendix F): turns the first
// image's data sub-blocks into rows of the line buffer and hands every
// completed row to row_complete.
#pragma once

#include "gif/decode_context.h"
#include "gif/decoder_codes.h"

namespace qelto::gif {

// Reads the minimum code size and the data sub-blocks that follow the image
// descriptor from the buffered file, and decodes them.
//
// ok when decoding ended well: the end-of-information code, the bottom of
// the clip window reached (row_complete said stop), or an image of width 0
// (nothing to decode; no data is read). Otherwise:
//   end_of_data  a code needs bits beyond the image data (the zero-length
//                block or the end of the file came first);
//   bad_code     a minimum code size above 11, a code beyond the table (also
//                a table code directly after a clear code or as the first
//                code), or a string longer than the string stack;
//   or the error of a failed read.
// Rows completed before a failure stay drawn; an unfinished row is not drawn.
//
// `loop` picks the decoding loop: fastest (the fast loop for minimum code
// sizes up to 8, the plain one above), or plain for every size (the
// reference the tests compare the fast loop with). Both give the same
// pixels, rows and work-area tables.
enum class lzw_loop { fastest, plain };
status decode_image_data(const decode_context& ctx, lzw_loop loop = lzw_loop::fastest);

}  // namespace qelto::gif
