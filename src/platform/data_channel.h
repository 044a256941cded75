// The data file channel: the only way the system writes a file.
//
// Channels are named by a file number 1..255 and live in a channel_table.
// create_or_empty opens in output mode (the file is cut to its write position,
// 0, at the first write-out), open_for_append continues at the end of the file
// (creating an empty one when missing), write_bytes stores bytes unchanged in
// the channel's 512-byte buffer, which is written to the file when the byte
// after a full buffer arrives, and close_channel writes out what is buffered
// and closes. Bytes that reached the file stay there whatever fails later;
// nothing here deletes or renames a file. Files are opened close-on-exec.
//
// Names are formed as platform/data_channel_names.h says, and then looked up
// as DOS names (dos_path): an existing "moving.dat" is the file that
// "MOVING.DAT" opens.
//
// The run's hold on its data file: create_or_empty on a regular file takes an
// open-file-description write lock (fcntl F_OFD_SETLK) on the whole file
// before anything is cut, and the table keeps a descriptor of it, with the
// lock, until close_run or close_all_channels, across the closes between
// pictures. A second run on the same file is refused while the first holds
// it. Each later open_for_append of the same name must find that same file
// (device and inode); it is not created again.
//
// Every failure raises a numbered platform_error (platform/error.h), which
// names the operation ("create" for an output open, "open" for an append
// open, "write to", "close", "sync") and the name as the caller gave it:
//   open:   54 bad mode text; 52 empty name or file number outside 1..255;
//           64 / 68 name refused (platform/data_channel_names.h); 55 file
//           number already open, or the same file (device and inode) open on
//           another channel; 7 no memory for the channel record; the open's
//           own failure as platform/data_channel_errors.h maps it; 75 an
//           append open that could only have write access; 75 an existing
//           regular file with no write permission bit at all (whoever runs
//           the program, root included); 70 "Permission denied" a data file
//           another run holds locked, or, for an append open of the held
//           file's name, a file that is gone or is another file now.
//   sync_run: 70 when the held file is gone or another file now; its
//           fdatasync(2) (61 for ENOSPC or EDQUOT, else 57).
//   write_bytes: 52 file number outside 1..255 or not open; a failed
//           write-out. A write that writes fewer bytes than asked, or fails
//           for lack of room (61 "Disk full"), closes the channel first; after
//           any other write failure the channel stays open with an empty
//           buffer.
//   close_channel: a failed write-out or close; the channel is closed and
//           released before the error is raised. A file number with no open
//           channel is no error.
//   close_run: as close_channel, then as sync_run, and the held data
//           file's close.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qelto::platform {

inline constexpr int kFirstFileNumber = 1;
inline constexpr int kLastFileNumber = 255;
inline constexpr std::size_t kChannelBufferBytes = 512;

// Mode codes of a channel. The system opens output and append channels only;
// the mode letters I, R and B are refused with 54 "Bad file mode".
enum class channel_mode : std::uint8_t { output = 2, append = 8 };

struct channel_record {
  std::uint8_t file_number = 0;  // 1..255
  channel_mode mode = channel_mode::output;
  int handle = -1;               // the open file descriptor
  bool cut_pending = false;      // output mode: cut the file at the first write-out
  bool can_cut = false;          // a regular file (a pipe or device has nothing to cut)
  std::uint16_t fill_count = 0;  // 0..512, bytes waiting in buffer
  dev_t device = 0;              // identity of the open file
  ino_t inode = 0;
  std::array<std::uint8_t, kChannelBufferBytes> buffer{};
  std::string full_path;  // the formed name, as found on disk
  std::string name;       // the name as the caller gave it, for messages
};

// The held data file (see above); handle -1 when nothing is held.
struct run_hold {
  int handle = -1;  // a descriptor of the file, carrying the lock
  dev_t device = 0;
  ino_t inode = 0;
  std::string formed_path;  // the formed name, before the lookup on disk
  std::string full_path;    // as found on disk
  std::string name;         // as the caller gave it
};

// The open channels, at most one per file number. Destroying the table closes
// every channel still open, as close_all_channels does.
class channel_table {
 public:
  channel_table() = default;
  ~channel_table();
  channel_table(const channel_table&) = delete;
  channel_table& operator=(const channel_table&) = delete;

  // The channel open under file_number, or nullptr.
  const channel_record* find(int file_number) const noexcept;
  int open_count() const noexcept;
  const run_hold& hold() const noexcept { return hold_; }

 private:
  friend struct channel_table_access;
  std::array<std::unique_ptr<channel_record>, kLastFileNumber + 1> records_;  // [0] unused
  run_hold hold_;
};

// Opens `name` under `file_number` in the mode the first letter of mode_text
// selects ("O"/"o" output, "A"/"a" append; the rest of the text is ignored).
void open_channel(channel_table& channels, std::string_view name, std::string_view mode_text, int file_number);

void create_or_empty(channel_table& channels, std::string_view name, int file_number);
void open_for_append(channel_table& channels, std::string_view name, int file_number);
void write_bytes(channel_table& channels, int file_number, std::string_view bytes);
void close_channel(channel_table& channels, int file_number);

// Writes the held data file through to stable storage (fdatasync), keeping
// it held; a failure raises 61 (ENOSPC, EDQUOT) or 57 with the operation
// "sync", and a held file that is no longer the one under its name (removed,
// or another file now) 70 "Permission denied" before the sync. Nothing held:
// nothing to do.
void sync_run(channel_table& channels);

// The normal end of a run: closes every open channel as close_channel does,
// then writes the held data file through to stable storage and lets it go.
void close_run(channel_table& channels);

// Closes every open channel as close_channel does and lets the held data
// file go, without waiting for the disk; failures while closing are swallowed
// (used on the way out after a fatal error).
void close_all_channels(channel_table& channels) noexcept;

}  // namespace qelto::platform
