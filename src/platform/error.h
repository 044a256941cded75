// The numbered runtime error of the platform services.
//
// Every display, console and data file operation that fails raises a
// platform_error carrying the error number and the place of the failing call;
// a failing file operation also carries what it was doing and to which path.
// Nothing below the top of the program catches it; the console's
// fatal_error_report shows "<text> in module QELTO    at address SSSS:OOOO",
// and error_line gives the plain line for standard error.
#pragma once

#include <cstdint>
#include <exception>
#include <source_location>
#include <string>
#include <string_view>

namespace qelto::platform {

// Error numbers the platform services raise (texts in error_text()).
enum error_number : int {
  kIllegalFunctionCall = 5,   // display: no 256-colour mode, bad palette, pixel op in text state, bad width
  kOutOfMemory = 7,           // no memory for the work area or a channel record
  kOutOfStringSpace = 14,     // no memory left for texts
  kDeviceFault = 25,          // a write fault reported by the disk
  kBadFileNameOrNumber = 52,  // empty name, file number out of range or not open
  kBadFileMode = 54,          // mode letter not accepted, or a write to an input channel
  kFileAlreadyOpen = 55,      // file number or file already open on a channel
  kDeviceIoError = 57,        // other disk failures
  kDiskFull = 61,             // a write that did not fit
  kInputPastEndOfFile = 62,   // redirected input ended inside an answer
  kBadFileName = 64,          // a malformed path
  kTooManyFiles = 67,         // no file handle or no room to create the file
  kDeviceUnavailable = 68,    // a drive that does not exist
  kPermissionDenied = 70,     // write-protected or read-only medium, sharing violation
  kDiskNotReady = 71,         // drive not ready
  kDiskMediaError = 72,       // medium not recognised
  kPathFileAccessError = 75,  // access refused
  kPathNotFound = 76,         // a directory on the path does not exist
};

// The fixed text of an error number; "Unprintable error" for a number
// without one.
std::string_view error_text(int number);

// Where a failing call stands in the program: a stable value per call site,
// shown as two groups of four upper-case hexadecimal digits.
struct error_location {
  std::uint16_t segment = 0;  // from the source file's name
  std::uint16_t offset = 0;   // from the line and column of the call
};

error_location location_of(const std::source_location& where);

// "SSSS:OOOO"
std::string format_location(error_location location);

class platform_error : public std::exception {
 public:
  platform_error(int number, error_location location, std::string_view operation = {},
                 std::string_view path = {});

  int number() const noexcept { return number_; }
  error_location location() const noexcept { return location_; }
  // A short verb ("create", "open", "write to", "close", "sync"), and the
  // path as the caller named it; both empty for an error without a file.
  const std::string& operation() const noexcept { return operation_; }
  const std::string& path() const noexcept { return path_; }
  const char* what() const noexcept override;

 private:
  int number_;
  error_location location_;
  std::string operation_;
  std::string path_;
  std::string what_;
};

// Raises error `number` at the caller's call site.
[[noreturn]] void raise_error(int number,
                              const std::source_location& where = std::source_location::current());

// Raises error `number` of a file operation on `path`.
[[noreturn]] void raise_file_error(int number, std::string_view operation, std::string_view path,
                                   const std::source_location& where = std::source_location::current());

// A path (or any text from the answers) as standard error shows it: bytes
// below 20h and 7Fh as \xNN, so that an escape sequence in it cannot drive
// the terminal; every other byte as it is.
std::string shown_on_stderr(std::string_view text);

// The plain line for standard error, with its line end:
//   "qelto: cannot create out/MOVING.DAT: Path not found (76)\n"
//   "qelto: Input past end of file (62)\n"             (no file)
// The path is shown as shown_on_stderr has it.
std::string error_line(int number, std::string_view operation = {}, std::string_view path = {});
std::string error_line(const platform_error& error);

}  // namespace qelto::platform
