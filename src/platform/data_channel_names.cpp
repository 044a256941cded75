#include "platform/data_channel_names.h"

#include "platform/error.h"

namespace qelto::platform {

namespace {

constexpr std::string_view kRefusedCharacters = "\"+,:;<=>[]|*?";

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool is_refused_byte(char c) {
  return static_cast<unsigned char>(c) < 0x20 || kRefusedCharacters.find(c) != std::string_view::npos;
}

}  // namespace

bool is_rooted(std::string_view name) { return !name.empty() && is_separator(name.front()); }

int name_refusal(std::string_view name) {
  if (name.empty()) return kBadFileNameOrNumber;
  // There are no drives: a drive prefix names a device that is not there.
  if (name.size() >= 2 && name[1] == ':' && is_ascii_letter(name[0])) return kDeviceUnavailable;
  for (char c : name) {
    if (is_refused_byte(c)) return kBadFileName;
  }
  return 0;
}

formed_name form_name(std::string_view name, std::string_view current_directory) {
  if (const int refusal = name_refusal(name); refusal != 0) return {refusal, {}};

  const bool rooted = is_rooted(name);
  const bool add_separator = !rooted && (current_directory.empty() || current_directory.back() != '/');
  const std::size_t length = (rooted ? 0 : current_directory.size() + (add_separator ? 1 : 0)) + name.size();
  if (length > kPathLimit) return {kBadFileName, {}};

  formed_name formed;
  formed.path.reserve(length);
  if (!rooted) {
    formed.path = current_directory;
    if (add_separator) formed.path += '/';
  }
  for (char c : name) formed.path += c == '\\' ? '/' : c;
  return formed;
}

}  // namespace qelto::platform
