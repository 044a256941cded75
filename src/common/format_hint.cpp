// hint_for (image_formats.h): a row's hint with the file's name put in. A
// file of its own, so that the format table's rows and sniffer link without
// the shell words (the fuzz seed writer takes image_formats.cpp alone).
#include "common/image_formats.h"
#include "common/shell_word.h"

namespace qelto::common {

std::string hint_for(image_format format, std::string_view name) {
  const std::string_view hint =
      format == image_format::unknown || row_of(format).hint.empty() ? kConvertHint : row_of(format).hint;
  // Inside a Script-Fu string (\ and " escaped) inside a shell's '...' (' as '\'').
  std::string script_name;
  // A control byte, which must not reach the terminal the hint is shown on,
  // stands as '?' (shell_word's $'\xNN' cannot be inside the script's '...').
  for (const char c : name) {
    if (c == '\\' || c == '"') script_name += '\\';
    if (c == '\'') script_name += "'\\''";
    else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) script_name += '?';
    else script_name += c;
  }
  const std::string word = shell_word(name);
  std::string text;
  for (std::size_t at = 0; at < hint.size();) {
    if (hint.substr(at).starts_with("SCRIPT_NAME")) {
      text += script_name;
      at += 11;
    } else if (hint.substr(at).starts_with("NAME")) {
      text += word;
      at += 4;
    } else {
      text += hint[at++];
    }
  }
  return text;
}

}  // namespace qelto::common
