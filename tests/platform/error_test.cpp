/*
 * Checks the texts for error numbers, the location carried by a `platform_error`, and the line
 * printed for standard error. Errors are raised through `raise_error` or `raise_file_error` and
 * caught in place, and their accessors are compared with what went in. The location identifies the
 * raising call, whatever the number, while operation and path come from the file variant alone.
 */
#include "platform/error.h"

#include <gtest/gtest.h>

#include <string>

namespace qelto::platform {
namespace {

TEST(ErrorText, EveryNumberHasItsText) {
  const struct {
    int number;
    const char* text;
  } table[] = {
      {5, "Illegal function call"},   {7, "Out of memory"},       {14, "Out of string space"},
      {25, "Device fault"},           {52, "Bad file name or number"}, {54, "Bad file mode"},
      {55, "File already open"},      {57, "Device I/O error"},   {61, "Disk full"},
      {62, "Input past end of file"}, {64, "Bad file name"},      {67, "Too many files"},
      {68, "Device unavailable"},     {70, "Permission denied"},  {71, "Disk not ready"},
      {72, "Disk-media error"},       {75, "Path/File access error"}, {76, "Path not found"},
  };
  for (const auto& entry : table) EXPECT_EQ(error_text(entry.number), entry.text) << "error " << entry.number;
  // Several of these sit right beside listed numbers, such as 6, 53 and 77, so a lookup that falls
  // through to a neighbour is caught.
  for (int number : {0, 1, 6, 53, 63, 77, 255, -1, 100000}) {
    EXPECT_EQ(error_text(number), "Unprintable error") << "error " << number;
  }
}

// Gives the tests a single `raise_error` call that can run repeatedly with different numbers.
error_location raised_at_one_place(int number) {
  try {
    raise_error(number);
  } catch (const platform_error& error) {
    return error.location();
  }
  return {};
}

TEST(PlatformError, CarriesNumberAndAStableLocationPerCallSite) {
  const error_location first = raised_at_one_place(61);
  // The number differs from the first call on purpose: equal locations then show that the number
  // plays no part in them.
  const error_location again = raised_at_one_place(5);
  EXPECT_EQ(first.segment, again.segment);
  EXPECT_EQ(first.offset, again.offset);

  try {
    // Raises 61 again, as the first call did, so the different offset can come from the call site
    // alone.
    raise_error(kDiskFull);
    FAIL() << "raise_error returned";
  } catch (const platform_error& error) {
    EXPECT_EQ(error.number(), 61);
    EXPECT_EQ(error.location().segment, first.segment) << "same source file, same segment";
    EXPECT_NE(error.location().offset, first.offset) << "another call site, another offset";
    EXPECT_EQ(std::string(error.what()), "Disk full at address " + format_location(error.location()));
  }
}

TEST(PlatformError, LocationIsFourAndFourUpperCaseHexDigits) {
  // Short values are padded with zeros to four digits, so 0x1F prints as 001F.
  EXPECT_EQ(format_location({0x00AB, 0x1F}), "00AB:001F");
  EXPECT_EQ(format_location({0xFFFF, 0}), "FFFF:0000");
  EXPECT_EQ(format_location({0xbeef, 0xcafe}), "BEEF:CAFE");
}

TEST(PlatformError, TheLineForStandardErrorNamesTheOperationAndThePath) {
  // With an operation the line reads "cannot", operation, path, then the text and the number in
  // parentheses; with an empty one it goes straight to the text. Control bytes and 0x7F in the
  // path are printed as \x and two upper-case digits, so they cannot act on a terminal, while byte
  // 0xE9 passes through unchanged. `path()` still returns the raw bytes. When editing these
  // literals, note that a hex escape runs on through any hex digits after it; here the slash ends
  // it.
  const struct {
    int number;
    const char* operation;
    std::string path;
    const char* line;
  } cases[] = {
      {76, "create", "nosuchdir/MOVING.DAT", "qelto: cannot create nosuchdir/MOVING.DAT: Path not found (76)\n"},
      {61, "write to", "out/MOVING.DAT", "qelto: cannot write to out/MOVING.DAT: Disk full (61)\n"},
      {62, "", "", "qelto: Input past end of file (62)\n"},
      {64, "create", "a\x01\x1b[2J\x7f\xe9/MOVING.DAT",
       "qelto: cannot create a\\x01\\x1B[2J\\x7F\xe9/MOVING.DAT: Bad file name (64)\n"},
      {3, "", "", "qelto: Unprintable error (3)\n"},
  };
  for (const auto& c : cases) {
    try {
      raise_file_error(c.number, c.operation, c.path);
      FAIL() << "raise_file_error returned";
    } catch (const platform_error& error) {
      EXPECT_EQ(error.number(), c.number);
      EXPECT_EQ(error.operation(), c.operation);
      EXPECT_EQ(error.path(), c.path);
      EXPECT_EQ(error_line(error), c.line);
    }
  }
  try {
    raise_error(kDiskFull);
  } catch (const platform_error& error) {
    EXPECT_EQ(error_line(error), "qelto: Disk full (61)\n") << "an error without a file";
  }
}

}  // namespace
}  // namespace qelto::platform
