// The built program as a child process: without any display it says so in
// one line and fails; headless with -LEVEL Sample1 it plays until SIGTERM
// or SIGINT raises the close request, then shows its splash screens and
// exits 0, its log showing the level played.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "AppTestSupport.h"
#include "fixtures/BuildPaths.h"
#include "fixtures/TempDir.h"

extern char** environ;

namespace {

using apptest::Count;

struct Child {
    pid_t pid = -1;
    int output = -1;  // read end of the child's standard output and error
};

// Starts program with the arguments and the environment changed as given
// ("NAME=value" sets, "NAME" alone unsets).
Child Start(const std::string& program, const std::vector<std::string>& arguments,
            const std::vector<std::string>& environmentChanges)
{
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& change : environmentChanges)
            if (change.substr(0, change.find('=')) == name)
                replaced = true;
        if (!replaced)
            environment.push_back(entry);
    }
    for (const std::string& change : environmentChanges)
        if (change.find('=') != std::string::npos)
            environment.push_back(change);

    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> argvPointers;
    for (std::string& a : argv)
        argvPointers.push_back(a.data());
    argvPointers.push_back(nullptr);
    std::vector<char*> envPointers;
    for (std::string& e : environment)
        envPointers.push_back(e.data());
    envPointers.push_back(nullptr);

    int pipeEnds[2];
    Child child;
    if (pipe(pipeEnds) != 0)
        return child;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    if (posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argvPointers.data(), envPointers.data()) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    child.output = pipeEnds[0];
    fcntl(child.output, F_SETFL, O_NONBLOCK);
    return child;
}

void Drain(Child& child, std::string& output)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(child.output, buffer, sizeof buffer);
        if (n <= 0)
            return;
        output.append(buffer, size_t(n));
    }
}

// The child's exit status, or -1 when it has not ended within the limit
// (it is then killed).
int Wait(Child& child, std::string& output, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        Drain(child, output);
        int status = 0;
        const pid_t done = waitpid(child.pid, &status, WNOHANG);
        if (done == child.pid) {
            Drain(child, output);
            close(child.output);
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() > end) {
            kill(child.pid, SIGKILL);
            waitpid(child.pid, &status, 0);
            close(child.output);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TEST(ProgramTest, WithoutAnyDisplayItSaysSoInOneLineAndFails)
{
    const std::string built = fixtures::BuildPath("DEEPS_PROGRAM_PATH");
    ASSERT_FALSE(built.empty()) << "the program's path is not known: set DEEPS_PROGRAM_PATH";
    Child child = Start(built, {"-LEVEL", "Sample1"}, {"DISPLAY", "WAYLAND_DISPLAY", "DEEPS_HEADLESS"});
    ASSERT_GT(child.pid, 0);
    std::string output;
    EXPECT_EQ(Wait(child, output, std::chrono::seconds(60)), 1) << output;
    EXPECT_EQ(Count(output, "\n"), 1u) << output;
    EXPECT_NE(output.find("DEEPS_HEADLESS=1"), std::string::npos) << output;
}

// The program reads its data from its own folder: a copy of it beside the
// sample data.
class ProgramRunTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        const std::filesystem::path root(install.Path());
        std::error_code ec;
        std::filesystem::copy(apptest::SampleInstallFolder() + "data", root / "data",
                              std::filesystem::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
        program = (root / "deeps").string();
        const std::string built = fixtures::BuildPath("DEEPS_PROGRAM_PATH");
        ASSERT_FALSE(built.empty()) << "the program's path is not known: set DEEPS_PROGRAM_PATH";
        std::filesystem::copy_file(built, program, ec);
        ASSERT_FALSE(ec) << ec.message();
    }
    fixtures::TempDir install;
    std::string program;
};

TEST_P(ProgramRunTest, HeadlessItPlaysSample1UntilTheSignalThenExitsZero)
{
    Child child = Start(program, {"-LEVEL", "Sample1"}, {"DEEPS_HEADLESS=1"});
    ASSERT_GT(child.pid, 0);
    std::string output;
    // The signal handlers are in place once the command line is logged.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (apptest::ReadLog(install.Path()).find("Cmd Line: ") == std::string::npos &&
           std::chrono::steady_clock::now() < limit) {
        Drain(child, output);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(kill(child.pid, GetParam()), 0);
    // Two splash screens of 5 s each follow the end of the game.
    EXPECT_EQ(Wait(child, output, std::chrono::seconds(180)), 0) << output;
    const std::string log = apptest::ReadLog(install.Path());
    EXPECT_EQ(Count(log, "Cmd Line: "), 1u) << log;
    EXPECT_EQ(log.find("Unable to load level"), std::string::npos) << log;
    EXPECT_EQ(log.find("Game start failed"), std::string::npos) << log;
    // The performance report closes a game that was played.
    EXPECT_EQ(Count(log, "World Time:"), 1u) << log;
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramRunTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == SIGTERM ? std::string("SIGTERM") : std::string("SIGINT");
                         });

} // namespace
