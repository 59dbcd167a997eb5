// The built program as a child process: without any display it says so in
// one line and fails; headless with -LEVEL Sample1 it plays until SIGTERM
// or SIGINT raises the close request, then shows its splash screens and
// exits 0, its log showing the level played. What keeps it from the game
// it was asked for (a missing or damaged level, no text folder) ends it
// with status 1 and one line on standard error naming the file and why; a
// second copy leaves the first one's log whole; -PQUIT ends a game with its
// recording complete; a playback that runs out goes on live and says so.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "AppTestSupport.h"
#include "fixtures/BuildPaths.h"
#include "fixtures/TempDir.h"

extern char** environ;

namespace {

using apptest::Count;

// The lines of output that start with "deeps: " (the user's lines).
std::vector<std::string> UserLines(const std::string& output)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < output.size()) {
        size_t end = output.find('\n', at);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(at, end - at);
        if (line.rfind("deeps: ", 0) == 0)
            lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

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

// Each test's own install: the registry and the lock files beside it, so
// that the copies of one test meet and no other test's.
std::vector<std::string> OwnEnvironment(const std::string& folder)
{
    return {"DEEPS_HEADLESS=1", "DEEPS_CONFIG_DIR=" + folder + "config", "XDG_RUNTIME_DIR=" + folder};
}

class ProgramFailureTest : public ProgramRunTest {};

TEST_F(ProgramFailureTest, WhatKeepsItFromItsGameIsToldOnStandardErrorWithStatusOne)
{
    const std::string root = install.Path();
    const std::string maps = root + "data/editor/Maps/";
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::function<void()> damage;
        std::function<void()> repair;
        std::string line;  // the start of the one user line
        std::string alsoIn; // a part of it
    };
    std::string savedLevel;
    std::string savedCreatures;
    fixtures::ReadFileBytes(maps + "Sample1.vwd", savedLevel);
    fixtures::ReadFileBytes(maps + "Sample1Creatures.vwd", savedCreatures);
    const std::vector<Case> cases = {
        {"a missing level", {"-LEVEL", "NoSuchLevel"}, [] {}, [] {},
         "deeps: cannot start the level NoSuchLevel: its file " + maps + "NoSuchLevel.vwd does not exist", ""},
        {"a level cut short", {"-LEVEL", "Sample1"},
         [&] { fixtures::WriteFileBytes(maps + "Sample1.vwd", savedLevel.data(), 100); },
         [&] { fixtures::WriteFileBytes(maps + "Sample1.vwd", savedLevel.data(), savedLevel.size()); },
         "deeps: cannot start the level Sample1: World data file " + maps + "Sample1.vwd: chunk ", "(see MESSAGE.LOG)"},
        {"a definition file cut short", {"-LEVEL", "Sample1"},
         [&] { fixtures::WriteFileBytes(maps + "Sample1Creatures.vwd", savedCreatures.data(), 100); },
         [&] { fixtures::WriteFileBytes(maps + "Sample1Creatures.vwd", savedCreatures.data(), savedCreatures.size()); },
         // The level's own files are named below the program's folder.
         "deeps: cannot start the level Sample1: World data file data/editor/Maps/Sample1Creatures.vwd: chunk ",
         "(see MESSAGE.LOG)"},
        {"no text folder", {"-LEVEL", "Sample1"},
         [&] { std::filesystem::rename(root + "data/Text", root + "Text.away"); },
         [&] { std::filesystem::rename(root + "Text.away", root + "data/Text"); },
         "deeps: the text system did not open: Text: no text folder " + root + "data/Text/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.damage();
        Child child = Start(program, c.arguments, OwnEnvironment(root));
        ASSERT_GT(child.pid, 0);
        std::string output;
        EXPECT_EQ(Wait(child, output, std::chrono::seconds(120)), 1) << output;
        c.repair();
        const std::vector<std::string> lines = UserLines(output);
        ASSERT_EQ(lines.size(), 1u) << output;
        EXPECT_EQ(lines[0].rfind(c.line, 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.alsoIn), std::string::npos) << lines[0];
        const std::string log = apptest::ReadLog(root);
        EXPECT_EQ(Count(log, "Cmd Line: "), 1u) << log;
        EXPECT_EQ(Count(log, "World Time:"), 0u) << log;
    }
    // The missing level is logged as missing.
    std::string ignored;
    Child child = Start(program, {"-LEVEL", "NoSuchLevel"}, OwnEnvironment(root));
    EXPECT_EQ(Wait(child, ignored, std::chrono::seconds(120)), 1);
    const std::string log = apptest::ReadLog(root);
    EXPECT_NE(log.find("Level NoSuchLevel: its file " + maps + "NoSuchLevel.vwd does not exist\n"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("do not validate"), std::string::npos) << log;
}

TEST_F(ProgramFailureTest, ASecondCopyLeavesTheFirstOnesLogWholeAndSaysAnotherRuns)
{
    const std::string root = install.Path();
    Child first = Start(program, {"-LEVEL", "Sample1"}, OwnEnvironment(root));
    ASSERT_GT(first.pid, 0);
    std::string firstOutput;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (apptest::ReadLog(root).find("Engine: ") == std::string::npos && std::chrono::steady_clock::now() < limit) {
        Drain(first, firstOutput);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string before = apptest::ReadLog(root);
    ASSERT_NE(before.find("Cmd Line: "), std::string::npos) << before;

    Child second = Start(program, {"-LEVEL", "Sample1"}, OwnEnvironment(root));
    ASSERT_GT(second.pid, 0);
    std::string output;
    EXPECT_EQ(Wait(second, output, std::chrono::seconds(60)), 0) << output;
    const std::vector<std::string> lines = UserLines(output);
    ASSERT_EQ(lines.size(), 1u) << output;
    EXPECT_EQ(lines[0], "deeps: another copy of the program is running; this one ends");
    // The first copy's log still starts as it did and has lost no line.
    const std::string after = apptest::ReadLog(root);
    EXPECT_EQ(after.compare(0, before.size(), before), 0) << after;
    EXPECT_EQ(Count(after, "Cmd Line: "), 1u) << after;

    ASSERT_EQ(kill(first.pid, SIGTERM), 0);
    EXPECT_EQ(Wait(first, firstOutput, std::chrono::seconds(120)), 0) << firstOutput;
    EXPECT_EQ(Count(apptest::ReadLog(root), "World Time:"), 1u);
}

// A recording's turns: 17-byte packet headers whose first byte counts the
// commands (18 bytes each), each followed by a 12-byte view position.
// -1 when the bytes after the 68-byte header are not whole records.
int RecordedTurns(const std::string& bytes)
{
    if (bytes.size() < 68)
        return -1;
    size_t at = 68;
    int turns = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 17)
            return -1;
        at += 17 + 18 * size_t(uint8_t(bytes[at])) + 12;
        if (at > bytes.size())
            return -1;
        ++turns;
    }
    return turns;
}

TEST_F(ProgramFailureTest, PQuitEndsARecordedGameAndAPlaybackThatRunsOutGoesOnLiveAndSaysSo)
{
    const std::string root = install.Path();
    // Recorded: the game ends at turn 12 with every turn in the file.
    Child recording = Start(program, {"-LEVEL", "Sample1", "-PSAVE", "Quit12", "-PQUIT", "12"}, OwnEnvironment(root));
    ASSERT_GT(recording.pid, 0);
    std::string output;
    EXPECT_EQ(Wait(recording, output, std::chrono::seconds(120)), 0) << output;
    EXPECT_TRUE(UserLines(output).empty()) << output;
    std::string bytes;
    ASSERT_TRUE(fixtures::ReadFileBytes(root + "PacketRecord/Quit12.sav", bytes));
    EXPECT_EQ(bytes.substr(0, 8), std::string("Sample1\0", 8));
    EXPECT_EQ(RecordedTurns(bytes), 12);
    EXPECT_EQ(Count(apptest::ReadLog(root), "World Time:"), 1u);

    // Played back without -LEVEL: the recording's level is played; after
    // its 12 turns the game goes on live until the quit turn.
    Child playback = Start(program, {"-PLOAD", "Quit12", "0", "-PQUIT", "16"}, OwnEnvironment(root));
    ASSERT_GT(playback.pid, 0);
    output.clear();
    EXPECT_EQ(Wait(playback, output, std::chrono::seconds(120)), 0) << output;
    const std::vector<std::string> lines = UserLines(output);
    ASSERT_EQ(lines.size(), 1u) << output;
    EXPECT_EQ(lines[0],
              "deeps: the recording " + root + "PacketRecord/Quit12.sav ends after its 12 turns; the game goes on live");
    const std::string log = apptest::ReadLog(root);
    EXPECT_NE(log.find("PacketRecord: the recording " + root +
                       "PacketRecord/Quit12.sav ends after its 12 turns; the game goes on live\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Unable to load level"), std::string::npos) << log;
    EXPECT_EQ(Count(log, "World Time:"), 1u) << log;
}

TEST_F(ProgramFailureTest, ALogAndARecordingThatCannotBeWrittenAreToldOnce)
{
    const std::string root = install.Path();
    // A folder where each file should be: neither can be written, whoever
    // runs the test.
    std::filesystem::create_directory(root + "MESSAGE.LOG");
    ASSERT_TRUE(fixtures::WriteFileBytes(root + "PacketRecord", "x", 1));
    Child child = Start(program, {"-LEVEL", "Sample1", "-PSAVE", "Lost", "-PQUIT", "4"}, OwnEnvironment(root));
    ASSERT_GT(child.pid, 0);
    std::string output;
    EXPECT_EQ(Wait(child, output, std::chrono::seconds(120)), 0) << output;
    const std::vector<std::string> lines = UserLines(output);
    ASSERT_EQ(lines.size(), 2u) << output;
    EXPECT_EQ(lines[0].rfind("deeps: the message log " + root + "MESSAGE.LOG cannot be written (", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "deeps: -PSAVE Lost: nothing is recorded (PacketRecord: cannot create the folder " + root +
                            "PacketRecord)");
}
TEST_F(ProgramFailureTest, DeepsOpenGLTakesTheHardwareDeviceWhateverEngineIsStored)
{
    const std::string root = install.Path();
    // A headless run stores the software engine (Engine Id 4).
    Child plain = Start(program, {"-LEVEL", "Sample1", "-PQUIT", "2"}, OwnEnvironment(root));
    std::string output;
    ASSERT_EQ(Wait(plain, output, std::chrono::seconds(120)), 0) << output;
    std::string registry;
    ASSERT_TRUE(fixtures::ReadFileBytes(root + "config/registry.txt", registry));
    ASSERT_NE(registry.find("\"Engine Id\"=dword:00000004"), std::string::npos) << registry;

    std::vector<std::string> environment = OwnEnvironment(root);
    environment.push_back("DEEPS_OPENGL=1");
    Child asked = Start(program, {"-LEVEL", "Sample1", "-PQUIT", "2"}, environment);
    output.clear();
    ASSERT_EQ(Wait(asked, output, std::chrono::seconds(120)), 0) << output;
    const std::string log = apptest::ReadLog(root);
    if (log.find("3-D device: OpenGL 3.3 on ") == std::string::npos)
        GTEST_SKIP() << "no OpenGL 3.3 context here: " << log.substr(0, 400);
    EXPECT_NE(log.find("Engine: DEEPS_OPENGL=1 takes the hardware 3-D device (Engine Id 2) for this run in place of "
                       "the stored Engine Id 4\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Engine: hardware 3-D device (Engine Id 2)"), std::string::npos) << log;
    // The stored choice stays for the runs without the variable.
    ASSERT_TRUE(fixtures::ReadFileBytes(root + "config/registry.txt", registry));
    EXPECT_NE(registry.find("\"Engine Id\"=dword:00000004"), std::string::npos) << registry;
}
} // namespace
