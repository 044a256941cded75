#include "platform/data_channel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <source_location>
#include <string>
#include <utility>

#include "platform/data_channel_errors.h"
#include "platform/data_channel_names.h"
#include "platform/error.h"
#include "platform/unique_fd.h"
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
  static run_hold& hold(channel_table& channels) { return channels.hold_; }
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

int sync_retrying(int fd) {
  int result;
  do result = ::fdatasync(fd);
  while (result < 0 && errno == EINTR);
  return result;
}

// What a failure is reported against: the operation and the caller's name.
struct file_context {
  std::string_view operation;
  std::string_view name;

  [[noreturn]] void fail(int number, const std::source_location& where = std::source_location::current()) const {
    raise_file_error(number, operation, name, where);
  }
};

// The current directory for a name that is not rooted; raises its failure.
std::string current_directory(open_purpose purpose, const file_context& context) {
  std::string directory(kPathLimit + 1, '\0');
  if (::getcwd(directory.data(), directory.size()) == nullptr) {
    context.fail(open_error_number(errno, purpose));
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

// Closes the channel's file and releases its record. Returns the error
// number of a failed close, or 0.
int release_channel(channel_table& channels, int file_number) {
  auto& slot = channel_table_access::slot(channels, file_number);
  const int os_error = close_descriptor(slot->handle);
  slot.reset();
  return os_error == 0 ? 0 : close_error_number(os_error);
}

// A write-out from write_bytes: raises its failure at the call site.
void write_out_or_raise(channel_table& channels, channel_record& channel) {
  const write_out_status status = write_out(channel);
  if (status.result == write_out_result::done) return;
  // The record may go with the channel; the name is kept for the message.
  const std::string name = channel.name;
  if (status.result == write_out_result::full) release_channel(channels, channel.file_number);
  raise_file_error(status.error, "write to", name);
}

// The held file is still the one under its name. A file removed or replaced
// during the last record took that record with it: the run has not written
// its data file.
bool hold_in_place(const run_hold& hold) {
  struct stat status {};
  return ::stat(hold.full_path.c_str(), &status) == 0 && status.st_dev == hold.device &&
         status.st_ino == hold.inode;
}

// Lets the held data file go: closes its descriptor, and with it the lock.
// Returns the errno of a failed close, or 0.
int release_hold(channel_table& channels) {
  run_hold& hold = channel_table_access::hold(channels);
  if (hold.handle < 0) return 0;
  const int os_error = close_descriptor(hold.handle);
  hold = run_hold{};
  return os_error;
}

// ---------------------------------------------------------------------------
// Opening.

struct mode_choice {
  channel_mode mode;
  open_purpose purpose;
};

mode_choice mode_of(std::string_view mode_text, const file_context& context) {
  if (mode_text.empty()) context.fail(kBadFileMode);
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
      context.fail(kBadFileMode);
  }
}

struct opened_file {
  int fd = -1;
  bool created = false;  // made by this open, so its permissions are no one's choice yet
};

// Opens an existing file, or creates it when it is missing; -1 and errno on
// failure. A name that is missing to a plain open but there to an exclusive
// create (a symbolic link to nowhere) is opened as open(2) with O_CREAT would.
opened_file open_or_create(const std::string& path, int flags) {
  int fd = open_retrying(path.c_str(), flags);
  if (fd >= 0 || errno != ENOENT) return {fd, false};
  fd = open_retrying(path.c_str(), flags | O_CREAT | O_EXCL);
  if (fd >= 0 || errno != EEXIST) return {fd, fd >= 0};
  return {open_retrying(path.c_str(), flags | O_CREAT), false};
}

// Opens the file for the channel's mode, creating it when missing unless
// `must_exist`. Raises the failure.
opened_file open_file(const std::string& path, open_purpose purpose, bool must_exist, const file_context& context) {
  const int flags = purpose == open_purpose::output ? O_WRONLY : O_RDWR;
  const opened_file file = must_exist ? opened_file{open_retrying(path.c_str(), flags), false}
                                      : open_or_create(path, flags);
  if (file.fd >= 0) return file;
  const int refused = errno;
  // The held data file is gone from under its name.
  if (must_exist && refused == ENOENT) context.fail(kPermissionDenied);
  // An append channel must have read and write access. A file that allows
  // only writing is refused as such, not as a missing permission.
  if (purpose == open_purpose::append && (refused == EACCES || refused == EPERM)) {
    const unique_fd write_only(open_retrying(path.c_str(), O_WRONLY));
    if (write_only.get() >= 0) context.fail(kPathFileAccessError);
  }
  context.fail(open_error_number(refused, purpose));
}

// A regular file without any write permission bit is marked read-only, and
// is refused even where the kernel would grant the write (to root).
bool marked_read_only(const struct stat& status) {
  return S_ISREG(status.st_mode) && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Takes the run's hold on the regular file open on `fd`: a write lock on all
// of it, kept by a descriptor of the table's own. A file another run holds is
// refused; a file system that cannot lock leaves the file unlocked but held.
// `fd` stays the caller's, open, on every way out.
void take_hold(channel_table& channels, int fd, const struct stat& status, const std::string& formed_path,
               const std::string& full_path, const file_context& context) {
  // A new run on the table: what an earlier create_or_empty held goes first,
  // or its lock would refuse this one.
  release_hold(channels);
  struct flock whole_file {};
  whole_file.l_type = F_WRLCK;
  whole_file.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &whole_file) < 0 && (errno == EAGAIN || errno == EACCES))
    context.fail(kPermissionDenied);
  const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (kept < 0) context.fail(open_error_number(errno, open_purpose::output));
  channel_table_access::hold(channels) = {kept, status.st_dev, status.st_ino, formed_path, full_path,
                                          std::string(context.name)};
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
  const bool output = !mode_text.empty() && (mode_text.front() == 'O' || mode_text.front() == 'o');
  const file_context context{output ? "create" : "open", name};
  const mode_choice choice = mode_of(mode_text, context);

  // A refused name fails as such even where the current directory is gone.
  if (const int refusal = name_refusal(name); refusal != 0) context.fail(refusal);
  formed_name formed =
      form_name(name, is_rooted(name) ? std::string() : current_directory(choice.purpose, context));
  if (formed.error != 0) context.fail(formed.error);

  if (!in_file_number_range(file_number)) context.fail(kBadFileNameOrNumber);
  if (channels.find(file_number) != nullptr) context.fail(kFileAlreadyOpen);

  // Appending to the held data file: the file the run emptied, under the
  // name it was found by then, or nothing.
  const run_hold& hold = channels.hold();
  const bool held = choice.mode == channel_mode::append && hold.handle >= 0 && formed.path == hold.formed_path;
  std::string full_path = held ? hold.full_path : dos_path(formed.path);
  const opened_file file = open_file(full_path, choice.purpose, held, context);
  // Closed on every failure below; the channel takes it at the end.
  unique_fd opened(file.fd);
  const int fd = opened.get();

  // The same file on another channel, however it is spelt.
  struct stat status {};
  if (::fstat(fd, &status) != 0) context.fail(open_error_number(errno, choice.purpose));
  if (!file.created && marked_read_only(status)) context.fail(kPathFileAccessError);
  // Another file has taken the held one's name.
  if (held && (status.st_dev != hold.device || status.st_ino != hold.inode)) context.fail(kPermissionDenied);
  if (open_elsewhere(channels, status.st_dev, status.st_ino)) context.fail(kFileAlreadyOpen);

  std::unique_ptr<channel_record> channel(new (std::nothrow) channel_record);
  if (channel == nullptr) context.fail(kOutOfMemory);
  if (choice.mode == channel_mode::output) {
    // The content is left alone until the first write-out, and the lock
    // comes before it.
    if (S_ISREG(status.st_mode)) take_hold(channels, fd, status, formed.path, full_path, context);
    channel->cut_pending = true;
  } else if (::lseek(fd, 0, SEEK_END) < 0 && !(errno == ESPIPE && !S_ISREG(status.st_mode))) {
    // A pipe or terminal has no end to move to; anything else is a failure.
    context.fail(open_error_number(errno, choice.purpose));
  }
  channel->file_number = static_cast<std::uint8_t>(file_number);
  channel->mode = choice.mode;
  channel->handle = opened.release();
  channel->device = status.st_dev;
  channel->inode = status.st_ino;
  channel->can_cut = S_ISREG(status.st_mode);
  channel->full_path = std::move(full_path);
  channel->name = std::string(name);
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

  // Byte by byte, a full buffer is written out when the next byte arrives;
  // copying runs of bytes keeps exactly those write-out points.
  const auto* next = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t left = bytes.size();
  while (left > 0) {
    if (channel->fill_count == kChannelBufferBytes) write_out_or_raise(channels, *channel);
    const std::size_t run = std::min(left, kChannelBufferBytes - channel->fill_count);
    std::memcpy(channel->buffer.data() + channel->fill_count, next, run);
    channel->fill_count = static_cast<std::uint16_t>(channel->fill_count + run);
    next += run;
    left -= run;
  }
}

void close_channel(channel_table& channels, int file_number) {
  if (!in_file_number_range(file_number)) return;
  channel_record* channel = channel_table_access::slot(channels, file_number).get();
  if (channel == nullptr) return;
  const write_out_status status = write_out(*channel);
  const std::string name = channel->name;
  const int close_error = release_channel(channels, file_number);
  if (status.result != write_out_result::done) raise_file_error(status.error, "write to", name);
  if (close_error != 0) raise_file_error(close_error, "close", name);
}

void sync_run(channel_table& channels) {
  const run_hold& hold = channels.hold();
  if (hold.handle < 0) return;
  if (!hold_in_place(hold)) raise_file_error(kPermissionDenied, "sync", hold.name);
  if (sync_retrying(hold.handle) < 0) raise_file_error(sync_error_number(errno), "sync", hold.name);
}

void close_run(channel_table& channels) {
  for (int file_number = kFirstFileNumber; file_number <= kLastFileNumber; ++file_number) {
    close_channel(channels, file_number);
  }
  // Once, at the end: every record of the run is on the disk, or the run
  // has failed.
  const run_hold& hold = channels.hold();
  if (hold.handle < 0) return;
  const std::string name = hold.name;
  const bool in_place = hold_in_place(hold);
  const int sync_error = sync_retrying(hold.handle) < 0 ? errno : 0;
  const int close_error = release_hold(channels);
  if (!in_place) raise_file_error(kPermissionDenied, "sync", name);
  if (sync_error != 0) raise_file_error(sync_error_number(sync_error), "sync", name);
  if (close_error != 0) raise_file_error(close_error_number(close_error), "close", name);
}

void close_all_channels(channel_table& channels) noexcept {
  for (int file_number = kFirstFileNumber; file_number <= kLastFileNumber; ++file_number) {
    try {
      close_channel(channels, file_number);
    } catch (...) {
      // On the way out nothing more can be done for this channel; it is closed.
    }
  }
  release_hold(channels);
}

}  // namespace qelto::platform
