// How the operating system's failures of a data file channel become the
// system's error numbers (platform/error.h).
#pragma once

namespace qelto::platform {

enum class open_purpose { output, append };

// A failed open(2), or a failed getcwd(3) while forming a name:
//   ENOENT, ENOTDIR          76 "Path not found"
//   EACCES, EPERM, EISDIR    75 "Path/File access error"
//   EROFS                    70 "Permission denied"
//   ENOSPC, EDQUOT           67 "Too many files" (no room to create the file)
//   ENAMETOOLONG, ERANGE     64 "Bad file name" (longer than the system takes)
//   EIO                      57 "Device I/O error"
//   anything else (EMFILE..) 67 "Too many files" for output, 75 for append
int open_error_number(int error, open_purpose purpose);

// A failed write(2) or ftruncate(2):
//   ENOSPC, EDQUOT, EFBIG    61 "Disk full"
//   EIO                      57 "Device I/O error"
//   anything else            75 "Path/File access error"
int write_error_number(int error);

// A failed close(2) (a write the file system had held back):
//   ENOSPC, EDQUOT           61 "Disk full"
//   EIO                      57 "Device I/O error"
//   anything else            75 "Path/File access error"
int close_error_number(int error);

// A failed fdatasync(2) of the data file at the end of the run:
//   ENOSPC, EDQUOT           61 "Disk full"
//   anything else            57 "Device I/O error"
int sync_error_number(int error);

}  // namespace qelto::platform
