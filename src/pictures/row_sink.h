// Where a decoder puts the rows of an image, top to bottom: the decoder
// asks which rows and columns are wanted and gives only those.
#pragma once

#include <cstdint>

namespace qelto::pictures {

struct row_sink {
  virtual ~row_sink() = default;
  // Rows first_row()..end_row() - 1 are wanted, each from first_column()
  // to end_column() - 1, all inside the image.
  virtual int first_row() const = 0;
  virtual int end_row() const = 0;
  virtual int first_column() const = 0;
  virtual int end_column() const = 0;
  // One row: pixels first_column()..end_column() - 1, `channels` values
  // each (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA), in order from first_row().
  virtual void add_row(const std::uint8_t* row, int channels) = 0;
  virtual void add_row(const std::uint16_t* row, int channels) = 0;
};

}  // namespace qelto::pictures
