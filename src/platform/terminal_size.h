// The size of a terminal window in character cells.
#pragma once

namespace qelto::platform {

struct terminal_size {
  int columns = 0;  // 0.. (what the terminal reports; negative counts as 0)
  int rows = 0;     // 0..
  friend bool operator==(const terminal_size&, const terminal_size&) = default;
};

}  // namespace qelto::platform
