/*
 * Turns a decoder code into a phrase by searching a constant table, falls back on the code's
 * range, and appends the number so that codes sharing a fallback phrase stay distinct.
 */
#include <string_view>

#include "gif/decoder.h"

namespace qelto::gif {

namespace {

struct error_words_entry {
  std::int16_t code;
  // Views string literals, which last for the whole program, so error_words can return it without
  // copying.
  std::string_view words;
};

// Every code the decoder sets, in words.
constexpr error_words_entry kErrorWords[] = {
    {kNoError, "no error"},
    {kEndOfData, "end of data"},
    {kBadCode, "bad LZW code"},
    {kNotGif, "not a GIF file"},
    {kTooManyColours, "too many colours for the display layout"},
    {kBadBlock, "unexpected block, image too wide or local colour table"},
    {kBadLayout, "bad display layout"},
    {kBadPaletteMethod, "bad palette method"},
    {kDeviceNotReady, "drive not ready"},
    {kDeviceReadFault, "read fault"},
    {kFileNotFound, "file not found"},
    {kPathNotFound, "path not found"},
    {kTooManyOpenFiles, "too many open files"},
    {kAccessDenied, "access denied"},
    {kInvalidHandle, "invalid handle"},
    {kGeneralFailure, "general failure"},
};

std::string_view error_words(std::int16_t code) {
  for (const error_words_entry& entry : kErrorWords) {
    if (entry.code == code) return entry.words;
  }
  // Only codes missing from the table get here: 5 gives "device error", 113 "file error", while
  // exactly 100 and unlisted negatives such as -8 give "unknown error".
  if (code > 0 && code < kDosErrorBase) return "device error";
  if (code > kDosErrorBase) return "file error";
  return "unknown error";
}

}  // namespace

std::string describe_error(std::int16_t code) {
  std::string text(error_words(code));
  text += " (";
  text += std::to_string(code);
  text += ')';
  return text;
}

}  // namespace qelto::gif
