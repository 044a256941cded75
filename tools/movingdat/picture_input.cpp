/*
 * Turns a command-line operand into a prepared picture. prepare_operand opens the image through
 * open_operand, which reads either a named file or the whole of standard input, then runs the
 * picture library's preparation on it. Notes and the orientation warning go to standard error,
 * which keeps them apart from the reports the commands write to their own stream.
 */
#include "movingdat/picture_input.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <vector>

#include "common/counts.h"
#include "pictures/image_reader.h"
#include "pictures/operation_error.h"
#include "pictures/picture.h"

namespace qelto::movingdat {
namespace {

constexpr char kStandardInput[] = "standard input";

std::vector<std::uint8_t> read_standard_input() {
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // Zero means end of input. A pipe may deliver fewer bytes than asked for, so a short read just
    // goes round again; empty input returns an empty vector.
    if (n == 0) return bytes;
    if (n < 0) {
      // A signal arrived before any byte was read; nothing is lost, so the read is repeated.
      if (errno == EINTR) continue;
      throw pictures::operation_error(std::string(kStandardInput) +
                                      ": cannot read: " + std::strerror(errno));
    }
    // Tested before the append, so the vector never grows past the limit, while input of exactly
    // the limit is accepted.
    if (bytes.size() + std::size_t(n) > pictures::kMaxImageFileBytes)
      throw pictures::operation_error(
          std::string(kStandardInput) + ": more than " +
          common::with_thousands(pictures::kMaxImageFileBytes) + " bytes, larger than any image "
          "movingdat reads");
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
}

// The way out of a crop, in movingdat's options.
std::string told(const std::string& note) {
  // The advice depends on how the note's text begins: rewording that note in the picture library
  // would silently drop it.
  if (note.starts_with("cropped "))
    return note + " (keep everything with --fit fit, or choose the part with --crop)";
  return note;
}

}  // namespace

std::string operand_name(const std::string& operand) {
  return is_standard_stream(operand) ? kStandardInput : operand;
}

pictures::opened_image open_operand(const std::string& operand) {
  if (is_standard_stream(operand))
    return pictures::open_image_bytes(read_standard_input(), kStandardInput);
  return pictures::open_image(operand);
}

pictures::prepared_picture prepare_operand(const std::string& operand, const options& o) {
  const pictures::opened_image source = open_operand(operand);
  pictures::prepared_picture p = pictures::prepare_picture(source, o.picture);
  // Quiet drops the notes and the orientation warning alike; failures still reach the caller, as
  // exceptions.
  if (o.quiet) return p;
  for (const std::string& note : p.notes)
    std::cerr << "movingdat: " << source.name() << ": " << told(note) << '\n';
  // Some phones wrote a HEIC's turn into its EXIF alone, which HEIF readers
  // do not apply, as the format says: not turned, but told.
  if (const int turn = source.reader().unapplied_orientation; turn != 1)
    std::cerr << "movingdat: " << source.name() << ": not turned by its EXIF orientation ("
              << turn << "), which HEIF files hold for information only; if it shows "
              << "sideways, turn it upright before preparing it\n";
  return p;
}

}  // namespace qelto::movingdat
