// The entry point of every test program. A test program behaves the same
// whether CTest runs it, a developer runs it from a shell, or several run
// side by side:
//  - DEEPS_HEADLESS=1, so the display and input stand-ins use their headless
//    back ends whatever DISPLAY says (the real-display tests choose SDL2
//    themselves when DEEPS_TEST_DISPLAY=1);
//  - one private folder for the run, removed at the end:
//    TMPDIR and TEST_TMPDIR point into it (fixtures::TempDir and
//    testing::TempDir make their folders there); DEEPS_CONFIG_DIR puts the
//    registry file there; the library's logs (MESSAGE.LOG, ERROR.LOG) are
//    written there instead of beside the program; XDG_RUNTIME_DIR keeps the
//    single-instance mutex's lock files there, so that test programs running
//    side by side never hold each other's locks.
// A death test's child in GoogleTest's "threadsafe" style (this program
// started again for the one test) finds its parent's folder in
// DEEPS_TEST_RUN_DIR and keeps to it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include "library/LogFile.h"

namespace {

constexpr const char* kRunDirVariable = "DEEPS_TEST_RUN_DIR";

bool IsDeathTestChild(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_internal_run_death_test", 31) == 0)
            return true;
    return false;
}

// A new folder "deeps-tests-XXXXXX" under the caller's TMPDIR (or /tmp),
// with the sub-folders the run uses; empty when it cannot be made.
std::string MakeRunFolder()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/deeps-tests-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return {};
    const std::string folder = pattern + "/";
    std::error_code ec;
    for (const char* sub : {"tmp", "config", "logs", "runtime"}) {
        std::filesystem::create_directory(folder + sub, ec);
        if (ec) {
            std::filesystem::remove_all(folder, ec);
            return {};
        }
    }
    return folder;
}

// Removes the run's folder when the program ends. It is made at the start of
// main, so it is destroyed after the objects that tests build on first use
// (the program's settings object writes the registry at exit). A death
// test's forked child runs the same destructor at its exit and must leave
// the folder to its parent.
class RunFolderRemover {
public:
    void Arm(const std::string& folder)
    {
        m_folder = folder;
        m_owner = getpid();
    }
    ~RunFolderRemover()
    {
        if (m_folder.empty() || getpid() != m_owner) return;
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }

private:
    std::string m_folder;
    pid_t m_owner = 0;
};

} // namespace

int main(int argc, char** argv)
{
    static RunFolderRemover remover;
    const bool child = IsDeathTestChild(argc, argv);
    std::string folder;
    const char* inherited = std::getenv(kRunDirVariable);
    if (child && inherited && std::filesystem::is_directory(inherited))
        folder = inherited;
    else
        folder = MakeRunFolder();
    if (folder.empty()) {
        std::fprintf(stderr, "test program: cannot make a private folder under TMPDIR\n");
        return 2;
    }
    setenv(kRunDirVariable, folder.c_str(), 1);
    setenv("DEEPS_HEADLESS", "1", 1);
    setenv("TMPDIR", (folder + "tmp").c_str(), 1);
    setenv("TEST_TMPDIR", (folder + "tmp/").c_str(), 1);
    setenv("DEEPS_CONFIG_DIR", (folder + "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (folder + "runtime").c_str(), 1);
    SetLogDirectory((folder + "logs").c_str());

    if (!child)
        remover.Arm(folder);

    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
