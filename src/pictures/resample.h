// Scaling a window of an image to an output size as its rows arrive, top to
// bottom, so that memory follows the output's size, not the image's.
//
// The image is taken as sRGB-coded (8 or 16 bits a channel, with or without
// alpha). In linear light (the default) each value is decoded from sRGB,
// averaged and encoded again; in sRGB (pictures that look drawn) the coded
// values are averaged as they are. Alpha is premultiplied throughout.
//
// Shrinking: a box average down to no less than twice the output size, then
// the Mitchell filter (B = C = 1/3) widened by the rest of the reduction.
// Enlarging: Catmull-Rom. An axis whose output is exactly the window's size,
// on whole pixels, is copied. Pixels beyond the image's edge repeat it.
#pragma once

#include <cstdint>
#include <vector>

#include "pictures/row_sink.h"

namespace qelto::pictures {

struct resample_plan {
  int source_width = 0;   // 1.., the image as it arrives
  int source_height = 0;  // 1..
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the window shown, in source pixels, inside the image
  int out_width = 0;      // 1..
  int out_height = 0;     // 1..
  bool linear = true;     // false: averaged in sRGB-coded values
};

// Output pixels: red, green, blue, alpha, sRGB-coded, 0..65535 each.
struct rgba16_image {
  int width = 0;
  int height = 0;
  std::vector<std::uint16_t> pixels;  // width * height * 4
};

class strip_resampler final : public row_sink {
 public:
  explicit strip_resampler(const resample_plan& plan);

  // The rows and columns of the source that reach the output (the window
  // and the filter's reach): rows first_row()..end_row() - 1 are to be
  // given, in order, each from first_column() to end_column() - 1.
  int first_row() const override { return y_begin_; }
  int end_row() const override { return y_end_; }
  int first_column() const override { return x_begin_; }
  int end_column() const override { return x_end_; }

  // One source row: `row` holds pixels first_column()..end_column() - 1,
  // `channels` (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA) values each.
  void add_row(const std::uint8_t* row, int channels) override;
  void add_row(const std::uint16_t* row, int channels) override;

  // After the last row: the output. Rows not given count as the last one.
  rgba16_image finish();

 private:
  struct taps {
    std::vector<int> first;      // per output pixel: its first box pixel
    std::vector<int> count;      // and how many it takes
    std::vector<float> weights;  // `count` weights each, summing to 1, at offsets
    std::vector<int> offset;
  };
  template <typename T>
  void accumulate(const T* row, int channels, const float* decode);
  void emit_box_row();

  resample_plan plan_;
  int x_begin_ = 0, x_end_ = 0, y_begin_ = 0, y_end_ = 0;
  int hbox_ = 1, vbox_ = 1;       // box sizes, 1.. each
  int box_width_ = 0, box_height_ = 0;
  int rows_in_box_ = 0;           // 0..vbox_ - 1: source rows summed into sums_
  int rows_seen_ = 0;
  taps across_, down_;
  std::vector<float> sums_;       // box_width_ * 4: premultiplied colour and alpha
  std::vector<float> box_row_;    // box_width_ * 4: the last box row, averaged
  std::vector<float> across_rows_;  // box_height_ * out_width * 4: box rows filtered across
  int box_rows_done_ = 0;
};

}  // namespace qelto::pictures
