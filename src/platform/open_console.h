// Choosing the console's back-end, once at start: the interactive one
// (interactive_console.h) when standard input and output are both terminals
// and the terminal can be taken, the stream one (stream_console.h) otherwise.
// Above both back-ends and the interface they implement (console.h).
#pragma once

#include <memory>

#include "platform/console.h"
#include "platform/display.h"

namespace qelto::platform {

// The interactive back-end when in_fd and out_fd are both terminals and the
// terminal can be taken, the stream back-end otherwise.
std::unique_ptr<console> open_console(int in_fd, int out_fd, display& screen);

}  // namespace qelto::platform
