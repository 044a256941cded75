// What every stage of one decode_gif call works on: the work area laid over
// the caller's block, the module state and the display being drawn on.
// decode_gif makes it once; the stages reach nothing else.
#pragma once

#include "gif/decoder_state.h"
#include "gif/work_area.h"
#include "platform/display.h"

namespace qelto::gif {

struct decode_context {
  work_area& work;
  string_tables& strings;  // of the module state
  platform::display& screen;
};

}  // namespace qelto::gif
