#include "platform/data_channel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "platform/data_channel_errors.h"
#include "platform/data_channel_names.h"
#include "platform/error.h"
#include "platform/write_all.h"

namespace qelto::platform {

// The one way into a table's records.
struct channel_table_access {
  static std::unique_ptr<channel_record>& slot(channel_table& channels, int file_number) {
    return channels.records_[static_cast<std::size_t>(file_number)];
  }
  static const std::array<std::unique_ptr<channel_record>, kLastFileNumber + 1>& all(
      const channel_table& channels) {
    return channels.records_;
  }
};

namespace {

bool in_file_number_range(int file_number) {
  return file_number >= kFirstFileNumber && file_number <= kLastFileNumber;
}

// ---------------------------------------------------------------------------
// System calls, each retried while a signal interrupts it.

int open_retrying(const char* path, int flags) {
  int fd;
  do fd = ::open(path, flags | O_CLOEXEC | O_NOCTTY, 0666);
  while (fd < 0 && errno == EINTR);
  return fd;
}

int truncate_retrying(int fd, off_t length) {
  int result;
  do result = ::ftruncate(fd, length);
  while (result < 0 && errno == EINTR);
  return result;
}

// close(2) releases the descriptor even when a signal interrupts it, so
// EINTR is not retried (a retry could close a descriptor opened meanwhile)
// and counts as closed. Returns 0 or errno.
int close_handle(int fd) {
  if (::close(fd) == 0 || errno == EINTR) return 0;
  return errno;
}

// The current directory for a name that is not rooted; raises its failure.
std::string current_directory(open_purpose purpose) {
  std::string directory(kPathLimit + 1, '\0');
  if (::getcwd(directory.data(), directory.size()) == nullptr) {
    raise_error(open_error_number(errno, purpose));
  }
  directory.resize(std::strlen(directory.c_str()));
  return directory;
}

// ---------------------------------------------------------------------------
// Write-out: the cut, then the buffered bytes.

enum class write_out_result {
  done,
  failed,  // the error is to be raised; the channel may stay open
  full,    // 61: the channel must be closed before the error is raised
};

struct write_out_status {
  write_out_result result = write_out_result::done;
  int error = 0;  // error number when not done
};

write_out_status failure_of_write(int os_error) {
  const int number = write_error_number(os_error);
  return {number == kDiskFull ? write_out_result::full : write_out_result::failed, number};
}

write_out_status write_out(channel_record& channel) {
  if (channel.cut_pending) {
    channel.cut_pending = false;
    if (channel.can_cut) {
      // The file ends at the write position, which for an output channel that
      // has written nothing is 0.
      const off_t position = ::lseek(channel.handle, 0, SEEK_CUR);
      if (position < 0 || truncate_retrying(channel.handle, position) < 0) return failure_of_write(errno);
    }
  }
  const std::size_t count = channel.fill_count;
  channel.fill_count = 0;
  if (count == 0) return {};
  const write_all_result written = write_all(channel.handle, channel.buffer.data(), count);
  if (written.written == count) return {};
  // The bytes that fitted stay in the file; the rest is lost with the channel.
  if (written.error != 0) return failure_of_write(written.error);
  return {write_out_result::full, kDiskFull};
}

// The print column after `count` more bytes: a carriage return sets it to
// 0, a byte of 20h or more adds one (modulo 256). Only what follows the last
// carriage return counts, and the counting loop has no branches.
void advance_print_column(channel_record& channel, const std::uint8_t* bytes, std::size_t count) {
  std::size_t from = 0;
  unsigned column = channel.print_column;
  if (const void* last_cr = ::memrchr(bytes, 0x0D, count); last_cr != nullptr) {
    from = static_cast<std::size_t>(static_cast<const std::uint8_t*>(last_cr) - bytes) + 1;
    column = 0;
  }
  unsigned printable = 0;
  for (std::size_t i = from; i < count; ++i) printable += bytes[i] >= 0x20 ? 1u : 0u;
  channel.print_column = static_cast<std::uint8_t>(column + printable);
}

// Closes the channel's file and releases its record. Returns the error
// number of a failed close, or 0.
int release_channel(channel_table& channels, int file_number) {
  auto& slot = channel_table_access::slot(channels, file_number);
  const int os_error = close_handle(slot->handle);
  slot.reset();
  return os_error == 0 ? 0 : close_error_number(os_error);
}

// A write-out from write_bytes: raises its failure at the call site.
void write_out_or_raise(channel_table& channels, channel_record& channel) {
  const write_out_status status = write_out(channel);
  if (status.result == write_out_result::done) return;
  if (status.result == write_out_result::full) release_channel(channels, channel.file_number);
  raise_error(status.error);
}

// ---------------------------------------------------------------------------
// Opening.

struct mode_choice {
  channel_mode mode;
  open_purpose purpose;
};

mode_choice mode_of(std::string_view mode_text) {
  if (mode_text.empty()) raise_error(kBadFileMode);
  switch (mode_text.front()) {
    case 'O':
    case 'o':
      return {channel_mode::output, open_purpose::output};
    case 'A':
    case 'a':
      return {channel_mode::append, open_purpose::append};
    default:
      // I, R and B name modes this system never opens; any other letter is
      // no mode at all.
      raise_error(kBadFileMode);
  }
}

// Opens the file for the channel's mode, creating it when missing.
int open_file(const std::string& path, open_purpose purpose) {
  if (purpose == open_purpose::output) {
    const int fd = open_retrying(path.c_str(), O_WRONLY | O_CREAT);
    if (fd < 0) raise_error(open_error_number(errno, purpose));
    return fd;
  }
  // An append channel must have read and write access. A file that allows
  // only writing is refused as such, not as a missing permission.
  const int fd = open_retrying(path.c_str(), O_RDWR | O_CREAT);
  if (fd >= 0) return fd;
  const int refused = errno;
  if (refused == EACCES || refused == EPERM) {
    const int write_only = open_retrying(path.c_str(), O_WRONLY | O_CREAT);
    if (write_only >= 0) {
      close_handle(write_only);
      raise_error(kPathFileAccessError);
    }
    raise_error(open_error_number(errno, purpose));
  }
  raise_error(open_error_number(refused, purpose));
}

bool open_elsewhere(const channel_table& channels, dev_t device, ino_t inode) {
  const auto& records = channel_table_access::all(channels);
  return std::any_of(records.begin(), records.end(), [&](const std::unique_ptr<channel_record>& record) {
    return record != nullptr && record->device == device && record->inode == inode;
  });
}

}  // namespace

// ---------------------------------------------------------------------------
// The table.

channel_table::~channel_table() { close_all_channels(*this); }

const channel_record* channel_table::find(int file_number) const noexcept {
  if (!in_file_number_range(file_number)) return nullptr;
  return records_[static_cast<std::size_t>(file_number)].get();
}

int channel_table::open_count() const noexcept {
  return static_cast<int>(std::count_if(records_.begin(), records_.end(),
                                        [](const std::unique_ptr<channel_record>& r) { return r != nullptr; }));
}

// ---------------------------------------------------------------------------
// The operations.

void open_channel(channel_table& channels, std::string_view name, std::string_view mode_text, int file_number) {
  const mode_choice choice = mode_of(mode_text);

  // A refused name fails as such even where the current directory is gone.
  if (const int refusal = name_refusal(name); refusal != 0) raise_error(refusal);
  formed_name formed = form_name(name, is_rooted(name) ? std::string() : current_directory(choice.purpose));
  if (formed.error != 0) raise_error(formed.error);

  if (!in_file_number_range(file_number)) raise_error(kBadFileNameOrNumber);
  if (channels.find(file_number) != nullptr) raise_error(kFileAlreadyOpen);

  const int fd = open_file(formed.path, choice.purpose);

  // The same file on another channel, however it is spelt.
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    const int os_error = errno;
    close_handle(fd);
    raise_error(open_error_number(os_error, choice.purpose));
  }
  if (open_elsewhere(channels, status.st_dev, status.st_ino)) {
    close_handle(fd);
    raise_error(kFileAlreadyOpen);
  }

  std::unique_ptr<channel_record> channel(new (std::nothrow) channel_record);
  if (channel == nullptr) {
    close_handle(fd);
    raise_error(kOutOfMemory);
  }
  channel->file_number = static_cast<std::uint8_t>(file_number);
  channel->mode = choice.mode;
  channel->handle = fd;
  channel->device = status.st_dev;
  channel->inode = status.st_ino;
  channel->can_cut = S_ISREG(status.st_mode);
  channel->full_path = std::move(formed.path);

  if (choice.mode == channel_mode::output) {
    // The content is left alone until the first write-out.
    channel->cut_pending = true;
  } else if (::lseek(fd, 0, SEEK_END) < 0 && errno != ESPIPE) {
    // A pipe or terminal has no end to move to; anything else is a failure.
    const int os_error = errno;
    close_handle(fd);
    raise_error(open_error_number(os_error, choice.purpose));
  }
  channel_table_access::slot(channels, file_number) = std::move(channel);
}

void create_or_empty(channel_table& channels, std::string_view name, int file_number) {
  open_channel(channels, name, "O", file_number);
}

void open_for_append(channel_table& channels, std::string_view name, int file_number) {
  open_channel(channels, name, "A", file_number);
}

void write_bytes(channel_table& channels, int file_number, std::string_view bytes) {
  if (!in_file_number_range(file_number)) raise_error(kBadFileNameOrNumber);
  channel_record* channel = channel_table_access::slot(channels, file_number).get();
  if (channel == nullptr) raise_error(kBadFileNameOrNumber);
  if (channel->mode == channel_mode::input || channel->mode == channel_mode::binary) raise_error(kBadFileMode);

  // Byte by byte, a full buffer is written out when the next byte arrives;
  // copying runs of bytes keeps exactly those write-out points.
  const auto* next = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t left = bytes.size();
  while (left > 0) {
    if (channel->fill_count == kChannelBufferBytes) write_out_or_raise(channels, *channel);
    const std::size_t run = std::min(left, kChannelBufferBytes - channel->fill_count);
    std::memcpy(channel->buffer.data() + channel->fill_count, next, run);
    channel->fill_count = static_cast<std::uint16_t>(channel->fill_count + run);
    advance_print_column(*channel, next, run);
    next += run;
    left -= run;
  }
}

void close_channel(channel_table& channels, int file_number) {
  if (!in_file_number_range(file_number)) return;
  channel_record* channel = channel_table_access::slot(channels, file_number).get();
  if (channel == nullptr) return;
  const write_out_status status = write_out(*channel);
  const int close_error = release_channel(channels, file_number);
  if (status.result != write_out_result::done) raise_error(status.error);
  if (close_error != 0) raise_error(close_error);
}

void close_all_channels(channel_table& channels) noexcept {
  for (int file_number = kFirstFileNumber; file_number <= kLastFileNumber; ++file_number) {
    try {
      close_channel(channels, file_number);
    } catch (...) {
      // On the way out nothing more can be done for this channel; it is closed.
    }
  }
}

}  // namespace qelto::platform
