/*
 * Turns an error number and a call site into a thrown platform_error, and into the text shown for
 * it. The raise functions reduce the source location to a segment and an offset, and the
 * exception's constructor joins these with the number's text from a fixed table. error_line works
 * from the number, operation and path, so the address appears in what() but not in that line.
 */
#include "platform/error.h"

#include <array>
#include <cstdio>
#include <utility>

namespace qelto::platform {

namespace {

struct numbered_text {
  int number;
  std::string_view text;
};

// The size is explicit: a row added without raising 18 does not compile, and a size above the row
// count leaves entries with number 0 and empty text.
constexpr std::array<numbered_text, 18> kErrorTexts{{
    {kIllegalFunctionCall, "Illegal function call"},
    {kOutOfMemory, "Out of memory"},
    {kOutOfStringSpace, "Out of string space"},
    {kDeviceFault, "Device fault"},
    {kBadFileNameOrNumber, "Bad file name or number"},
    {kBadFileMode, "Bad file mode"},
    {kFileAlreadyOpen, "File already open"},
    {kDeviceIoError, "Device I/O error"},
    {kDiskFull, "Disk full"},
    {kInputPastEndOfFile, "Input past end of file"},
    {kBadFileName, "Bad file name"},
    {kTooManyFiles, "Too many files"},
    {kDeviceUnavailable, "Device unavailable"},
    {kPermissionDenied, "Permission denied"},
    {kDiskNotReady, "Disk not ready"},
    {kDiskMediaError, "Disk-media error"},
    {kPathFileAccessError, "Path/File access error"},
    {kPathNotFound, "Path not found"},
}};

// FNV-1a over the file's base name, folded to 16 bits: the same source file
// gives the same segment whatever directory it was built in.
std::uint16_t file_hash(std::string_view path) {
  const auto slash = path.find_last_of('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : path) {
    hash ^= c;
    hash *= 16777619u;
  }
  return static_cast<std::uint16_t>(hash ^ (hash >> 16));
}

}  // namespace

std::string_view error_text(int number) {
  for (const auto& entry : kErrorTexts) {
    if (entry.number == number) return entry.text;
  }
  return "Unprintable error";
}

error_location location_of(const std::source_location& where) {
  // Lines and columns of a source file fit comfortably: 12 bits of line, 4 of column.
  const auto offset = static_cast<std::uint16_t>((where.line() << 4) | (where.column() & 0xF));
  return {file_hash(where.file_name()), offset};
}

std::string format_location(error_location location) {
  // Two groups of four digits, the colon and the terminating zero fill exactly 10; a 16-bit value
  // cannot print wider.
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(location.segment),
                static_cast<unsigned>(location.offset));
  return text;
}

platform_error::platform_error(int number, error_location location, std::string_view operation,
                               std::string_view path)
    : number_(number), location_(location), operation_(operation), path_(path) {
  // Built here so that what(), which is noexcept, only hands out a pointer, valid while this
  // exception object lives.
  what_ = std::string(error_text(number)) + " at address " + format_location(location);
}

const char* platform_error::what() const noexcept { return what_.c_str(); }

void raise_error(int number, const std::source_location& where) {
  throw platform_error(number, location_of(where));
}

void raise_file_error(int number, std::string_view operation, std::string_view path,
                      const std::source_location& where) {
  throw platform_error(number, location_of(where), operation, path);
}

std::string shown_on_stderr(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  // Taken as unsigned, bytes from 80h up compare above 20h, so UTF-8 text is not mistaken for
  // control bytes.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(c));
      shown += escaped;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

std::string error_line(int number, std::string_view operation, std::string_view path) {
  std::string line = "qelto: ";
  // An empty operation leaves the path out too, even when one was given.
  if (!operation.empty()) {
    line += "cannot ";
    line += operation;
    line += ' ';
    line += shown_on_stderr(path);
    line += ": ";
  }
  line += error_text(number);
  line += " (" + std::to_string(number) + ")\n";
  return line;
}

std::string error_line(const platform_error& error) {
  return error_line(error.number(), error.operation(), error.path());
}

}  // namespace qelto::platform
