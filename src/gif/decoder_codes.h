// The decoder's codes: the values of its parameters, the values of last_error,
// and the status that each inner stage returns. The public header
// (gif/decoder.h) gives these to callers; the stages include only this one.
#pragma once

#include <cstdint>

namespace qelto::gif {

// display_layout values
inline constexpr std::uint16_t kPlanar16 = 0;
inline constexpr std::uint16_t kLinear256 = 1;
inline constexpr std::uint16_t kUnchained256 = 2;

// palette_method values
inline constexpr std::uint16_t kPaletteRegisters = 0;
inline constexpr std::uint16_t kColourDac = 1;

// Values of last_error.
inline constexpr std::int16_t kNoError = 0;
inline constexpr std::int16_t kEndOfData = -1;          // the file ends early (header or image data)
inline constexpr std::int16_t kBadCode = -2;            // an LZW code beyond the table, min code size > 11
inline constexpr std::int16_t kNotGif = -3;             // the file does not begin with "GIF"
inline constexpr std::int16_t kTooManyColours = -4;     // more global colours than the layout has
inline constexpr std::int16_t kBadBlock = -5;           // unexpected block, too wide, local table
inline constexpr std::int16_t kBadLayout = -6;          // display_layout > 2
inline constexpr std::int16_t kBadPaletteMethod = -7;   // palette_method > 1, or 0 with 256 colours
// Small positive values: a device error code (2 = not ready: ENXIO, ENODEV,
// ENOMEDIUM; 11 = read fault: EIO).
inline constexpr std::int16_t kDeviceNotReady = 2;
inline constexpr std::int16_t kDeviceReadFault = 11;
// 100 + n: a failed file call, n the DOS-equivalent (extended) error code:
//   kFileNotFound      ENOENT
//   kPathNotFound      ENOENT where a directory on the path is missing, ENOTDIR
//   kTooManyOpenFiles  EMFILE, ENFILE
//   kAccessDenied      EACCES, EPERM, EISDIR (a directory given as the file)
//   kInvalidHandle     EBADF
//   kGeneralFailure    any other errno
// Interrupted calls are retried; nothing ever asks the user.
inline constexpr std::int16_t kDosErrorBase = 100;
inline constexpr std::int16_t kFileNotFound = kDosErrorBase + 2;
inline constexpr std::int16_t kPathNotFound = kDosErrorBase + 3;
inline constexpr std::int16_t kTooManyOpenFiles = kDosErrorBase + 4;
inline constexpr std::int16_t kAccessDenied = kDosErrorBase + 5;
inline constexpr std::int16_t kInvalidHandle = kDosErrorBase + 6;
inline constexpr std::int16_t kGeneralFailure = kDosErrorBase + 31;

// What a stage of the decoder reports: ok, or the last_error code of its
// failure. The named values are the decoder's own; a file call's failure is
// carried as its code (a device error code, or 100 + the DOS-equivalent one).
enum class status : std::int16_t {
  ok = kNoError,
  end_of_data = kEndOfData,
  bad_code = kBadCode,
  not_gif = kNotGif,
  too_many_colours = kTooManyColours,
  bad_block = kBadBlock,
  bad_layout = kBadLayout,
  bad_palette_method = kBadPaletteMethod,
};

inline constexpr std::int16_t error_code(status s) { return static_cast<std::int16_t>(s); }
inline constexpr status status_of_code(std::int16_t code) { return static_cast<status>(code); }

}  // namespace qelto::gif
