/*
 * Checks a lock that objects and processes share by name, each name standing for a lock file on
 * disk. The tests hold one or more mutex objects, ask a further one whether the name was already
 * in use, and delete the lock files themselves. The last test looks at how names turn into file
 * paths and at what an unusable name does.
 */
#include "platform/NamedMutex.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string UniqueName(const char* what)
{
    // The process number keeps two runs at the same time on separate lock files. Within one run
    // the same word gives the same name again, which the unlink calls rely on.
    return std::string("deeps test ") + what + " " + std::to_string(getpid());
}

} // namespace

TEST(NamedMutex, SecondHolderFindsItAndKeepsItsHandle)
{
    const std::string name = UniqueName("second");
    {
        platform::NamedMutex first(name.c_str());
        ASSERT_TRUE(first.HasHandle());
        EXPECT_FALSE(first.AlreadyExists());
        platform::NamedMutex second(name.c_str());
        EXPECT_TRUE(second.HasHandle());
        EXPECT_TRUE(second.AlreadyExists());
        platform::NamedMutex other(UniqueName("other").c_str());
        EXPECT_FALSE(other.AlreadyExists());
    }
    // Every holder gone: the next one is first again.
    platform::NamedMutex again(name.c_str());
    EXPECT_TRUE(again.HasHandle());
    EXPECT_FALSE(again.AlreadyExists());
    unlink(platform::NamedMutex::LockFilePath(name.c_str()).c_str());
    unlink(platform::NamedMutex::LockFilePath(UniqueName("other").c_str()).c_str());
}

TEST(NamedMutex, AnotherProcessFindsIt)
{
    const std::string name = UniqueName("process");
    platform::NamedMutex held(name.c_str());
    ASSERT_TRUE(held.HasHandle());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::NamedMutex mine(name.c_str());
        // _exit ends the child without running the rest of gtest or the static cleanup a second
        // time, so the exit status alone carries the result.
        _exit(mine.HasHandle() && mine.AlreadyExists() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    unlink(platform::NamedMutex::LockFilePath(name.c_str()).c_str());
}

TEST(NamedMutex, NamesStayInsideTheRuntimeFolder)
{
    const std::string plain = platform::NamedMutex::LockFilePath("VRNA MUTEX");
    ASSERT_FALSE(plain.empty());
    const std::string folder = plain.substr(0, plain.rfind('/'));
    // A space is byte 0x20, so it becomes _20.
    EXPECT_EQ(plain.substr(plain.rfind('/') + 1),
              "deeps-" + std::to_string(geteuid()) + "-VRNA_20MUTEX.lock");

    for (const char* hostile : {"../../etc/passwd", "/abs/name", "a/b", "..", ".", "a\\b", "\x01\xff"}) {
        const std::string path = platform::NamedMutex::LockFilePath(hostile);
        ASSERT_FALSE(path.empty()) << hostile;
        EXPECT_EQ(path.substr(0, path.rfind('/')), folder) << hostile;
        EXPECT_EQ(path.find(".."), std::string::npos) << hostile;
    }
    // Distinct names never share a file.
    EXPECT_NE(platform::NamedMutex::LockFilePath("a/b"), platform::NamedMutex::LockFilePath("a_b"));
    // A slash is byte 0x2F, so a name that already contains _2F must come out differently from one
    // with a real slash.
    EXPECT_NE(platform::NamedMutex::LockFilePath("a_2Fb"), platform::NamedMutex::LockFilePath("a/b"));

    EXPECT_TRUE(platform::NamedMutex::LockFilePath("").empty());
    EXPECT_TRUE(platform::NamedMutex::LockFilePath(std::string(300, 'x').c_str()).empty());
    platform::NamedMutex none("");
    EXPECT_FALSE(none.HasHandle());
    EXPECT_FALSE(none.AlreadyExists());
}
