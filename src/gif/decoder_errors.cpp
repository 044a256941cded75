#include <string_view>

#include "gif/decoder.h"

namespace qelto::gif {

namespace {

std::string_view error_words(std::int16_t code) {
  switch (code) {
    case kNoError: return "no error";
    case kEndOfData: return "end of data";
    case kBadCode: return "bad LZW code";
    case kNotGif: return "not a GIF file";
    case kTooManyColours: return "too many colours for the display layout";
    case kBadBlock: return "unexpected block, image too wide or local colour table";
    case kBadLayout: return "bad display layout";
    case kBadPaletteMethod: return "bad palette method";
    case 2: return "drive not ready";
    case 11: return "read fault";
    case 102: return "file not found";
    case 103: return "path not found";
    case 104: return "too many open files";
    case 105: return "access denied";
    case 106: return "invalid handle";
    case 131: return "general failure";
    default: break;
  }
  if (code > 0 && code < 100) return "device error";
  if (code > 100) return "file error";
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
