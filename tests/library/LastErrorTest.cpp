/*
 * Checks how errno becomes a system error code and then a signed result: 0 stays 0, and other
 * codes go in the low 16 bits under 0x80070000.
 */
#include "library/LastError.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(GetLastErrorResult, NoErrorIsZero)
{
    errno = 0;
    // Starting from -1 shows that success is written out too.
    int32_t result = -1;
    EXPECT_EQ(GetLastErrorResult(&result), 0);
    EXPECT_EQ(result, 0);
}

TEST(GetLastErrorResult, SystemErrorGoesInTheLowHalf)
{
    EXPECT_EQ(static_cast<uint32_t>(ResultFromSystemError(5)), 0x80070005u);
    // Only the low 16 bits fit, so 0x12345 is cut to 0x2345.
    EXPECT_EQ(static_cast<uint32_t>(ResultFromSystemError(0x12345)), 0x80072345u);
    EXPECT_EQ(ResultFromSystemError(0), 0);

    errno = EACCES; // access denied, system error 5
    int32_t result = 0;
    EXPECT_EQ(static_cast<uint32_t>(GetLastErrorResult(&result)), 0x80070005u);
    EXPECT_EQ(static_cast<uint32_t>(result), 0x80070005u);
    EXPECT_LT(result, 0); // a failure reads as negative
    // A null pointer is accepted, and errno still holds EACCES after the first call.
    EXPECT_EQ(static_cast<uint32_t>(GetLastErrorResult(nullptr)), 0x80070005u);
}

TEST(GetLastErrorResult, ErrnoTable)
{
    struct Case {
        int error;
        uint32_t code;
    };
    const Case cases[] = {
        {ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4}, {EPERM, 5}, {EBADF, 6}, {ENOMEM, 8}, {EEXIST, 80},
        {EINVAL, 87}, {ENOSPC, 112}, {ENAMETOOLONG, 206}, {EIO, 1117},
        {EDOM, 31}, // nothing closer: a general failure, never success
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemErrorFromErrno(c.error), c.code) << c.error;
}
