/*
 * Turns the errno of a failed channel call into the number to raise, with one stateless function
 * per kind of call. An unlisted value, 0 included, still yields a failure number.
 */
#include "platform/data_channel_errors.h"

#include <cerrno>

#include "platform/error.h"

namespace qelto::platform {

int open_error_number(int error, open_purpose purpose) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kPathFileAccessError;
    case EROFS:
      return kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
      return kTooManyFiles;
    case ENAMETOOLONG:
    case ERANGE:
      return kBadFileName;
    case EIO:
      return kDeviceIoError;
    default:
      // The purpose matters only here; the errno values listed above map alike for output and
      // append.
      return purpose == open_purpose::output ? kTooManyFiles : kPathFileAccessError;
  }
}

int write_error_number(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case EIO:
      return kDeviceIoError;
    default:
      return kPathFileAccessError;
  }
}

// EFBIG is not listed here, so it gives 75, where write_error_number gives 61.
int close_error_number(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return kDiskFull;
    case EIO:
      return kDeviceIoError;
    default:
      return kPathFileAccessError;
  }
}

int sync_error_number(int error) { return error == ENOSPC || error == EDQUOT ? kDiskFull : kDeviceIoError; }

}  // namespace qelto::platform
