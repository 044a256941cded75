/*
 * Pins the mapping from errno values to the program's own error numbers, which depends on the
 * operation that failed as well as on the errno.
 */
#include "platform/data_channel_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/error.h"

namespace qelto::platform {
namespace {

// The purpose matters only for some errors: EMFILE, ENFILE, ELOOP, ETXTBSY and ENXIO give 67 for
// output but 75 for append, while ENOSPC gives 67 for both.
TEST(DataChannelErrors, OpenFailures) {
  const struct {
    int os_error;
    int output, append;
  } cases[] = {
      {ENOENT, 76, 76},  {ENOTDIR, 76, 76},      {EACCES, 75, 75}, {EPERM, 75, 75},   {EISDIR, 75, 75},
      {EROFS, 70, 70},   {ENOSPC, 67, 67},       {EDQUOT, 67, 67}, {EMFILE, 67, 75},  {ENFILE, 67, 75},
      {EIO, 57, 57},     {ENAMETOOLONG, 64, 64}, {ELOOP, 67, 75},  {ETXTBSY, 67, 75}, {ENXIO, 67, 75},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(open_error_number(c.os_error, open_purpose::output), c.output) << "errno " << c.os_error;
    EXPECT_EQ(open_error_number(c.os_error, open_purpose::append), c.append) << "errno " << c.os_error;
  }
}

// A full disk or quota is 61 at all three stages. EFBIG differs at each: 61 on write, 75 on close,
// 57 on sync. Sync reports 57 for everything here except ENOSPC and EDQUOT.
TEST(DataChannelErrors, WriteCloseAndSyncFailures) {
  const struct {
    int os_error;
    int write, close, sync;
  } cases[] = {
      {ENOSPC, 61, 61, 61}, {EDQUOT, 61, 61, 61}, {EFBIG, 61, 75, 57},  {EIO, 57, 57, 57},
      {EBADF, 75, 75, 57},  {EPERM, 75, 75, 57},  {EINVAL, 75, 75, 57}, {EPIPE, 75, 75, 57},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(write_error_number(c.os_error), c.write) << "errno " << c.os_error;
    EXPECT_EQ(close_error_number(c.os_error), c.close) << "errno " << c.os_error;
    EXPECT_EQ(sync_error_number(c.os_error), c.sync) << "errno " << c.os_error;
  }
}

}  // namespace
}  // namespace qelto::platform
