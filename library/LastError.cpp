/*
 * Turns errno into a result code in two steps, first to a system error code, then into the low 16
 * bits under 0x80070000: ENOENT gives 2, then 0x80070002, which is negative as an int32_t.
 */
#include "library/LastError.h"

#include <cerrno>

uint32_t SystemErrorFromErrno(int error)
{
    switch (error) {
    case 0: return 0;
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR: return 5;
    case EBADF: return 6;
    case ENOMEM: return 8;
    case EXDEV: return 17;
    case EROFS: return 19;
    case ENOSYS:
#if EOPNOTSUPP != ENOTSUP
    // Where both names have one value, a second case label for it would not compile.
    case EOPNOTSUPP:
#endif
    case ENOTSUP: return 50;
    case EEXIST: return 80;
    case EINVAL: return 87;
    case EPIPE: return 109;
    case ENOSPC: return 112;
    case ESPIPE: return 132;
    case ENOTEMPTY: return 145;
    case EBUSY: return 170;
    case ENAMETOOLONG: return 206;
    case EFBIG: return 223;
    case EIO: return 1117;
    case ETIMEDOUT: return 1460;
    default: return 31;
    }
}

int32_t ResultFromSystemError(uint32_t code)
{
    if (code == 0)
        return 0;
    return static_cast<int32_t>(0x80070000u | (code & 0xFFFFu));
}

int32_t GetLastErrorResult(int32_t* result)
{
    // Call this straight after the failure, since a later library call may change errno.
    const int32_t value = ResultFromSystemError(SystemErrorFromErrno(errno));
    if (result)
        *result = value;
    return value;
}
