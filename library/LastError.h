#pragma once
// The system's last error as a library result code.
//
// A result code for a failed system call is 0x80070000 with the system
// error code in its low 16 bits. On this platform the last error is errno,
// which is first turned into the matching system error code:
//
//   errno                          system error code
//   ENOENT                         2   file not found
//   ENOTDIR                        3   path not found
//   EMFILE, ENFILE                 4   too many open files
//   EACCES, EPERM, EISDIR          5   access denied
//   EBADF                          6   invalid handle
//   ENOMEM                         8   not enough memory
//   EXDEV                          17  not the same device
//   EROFS                          19  write protected
//   ENOSYS, ENOTSUP, EOPNOTSUPP    50  not supported
//   EEXIST                         80  file exists
//   EINVAL                         87  invalid parameter
//   EPIPE                          109 broken pipe
//   ENOSPC                         112 disk full
//   ESPIPE                         132 seek on device
//   ENOTEMPTY                      145 directory not empty
//   EBUSY                          170 busy
//   ENAMETOOLONG                   206 file name too long
//   EFBIG                          223 file too large
//   EIO                            1117 I/O device error
//   ETIMEDOUT                      1460 timeout
//   any other nonzero errno        31  general failure
//
// so that no failure ever reads as success and a code means the same on
// every platform.
#include <cstdint>

// The system error code for an errno value (0 for 0), by the table above.
uint32_t SystemErrorFromErrno(int error);

// 0 for a system error code of 0, else 0x80070000 | (code & 0xFFFF).
int32_t ResultFromSystemError(uint32_t code);

// The calling thread's last error as a result code: stored in *result when
// given, and answered. 0 when the system reports no last error.
int32_t GetLastErrorResult(int32_t* result);
