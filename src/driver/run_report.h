// The closing report of a run that reached its ending, for standard error
// (standard output carries the dialogue only), and the run's exit status.
//
// In this order:
//   one line per picture, in picture order:
//     "Picture N (<gif path>) was not loaded: <reason>"
//     "Picture N (<gif path>) was converted with loss: <reason>"
//     "Picture N (<gif path>) will show other colours in the game: <reason>"
//   (the reasons of driver/picture_judgement.h; an exact picture has no
//   line, a lossy one with other colours has both); a line of a picture that
//   movingdat prepare mends ends with "; make it game-ready with: ..." when
//   the GIF is a regular file, which prepare can read. Then the notes on a
//   save path that put the data file somewhere else than meant (the paths as
//   looked up: "\" separates, letter case need not match), then
//     "Wrote <data path> (3 pictures, 96,000 bytes)"
// A picture whose GIF name was answered empty is "was not loaded: no GIF name
// was given (the answer was empty)", whatever the load path alone names.
// A load path that names a directory but lacks its "/" (read up to a NUL, as
// the decoder reads it) is told on the "was not loaded" line of a picture it
// made fail.
#pragma once

#include <string>

#include "driver/conversion.h"

namespace qelto::driver {

// Exit status of a run that ended normally with a picture not loaded.
inline constexpr int kPictureNotLoadedExitStatus = 1;

// The report's lines, each ending in "\n".
std::string closing_report(const conversion_result& run);

// 0, or kPictureNotLoadedExitStatus when any picture was not loaded.
int exit_status_of(const conversion_result& run);

}  // namespace qelto::driver
