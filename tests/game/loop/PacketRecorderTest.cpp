/*
 * Checks that the packet recorder writes each game turn to a file and later feeds the same turns
 * back into a game. Recording tests run turns through ProcessTurn and compare the file with bytes
 * built separately by RecordingWriter; playback tests go the other way, placing a built file and
 * watching live packets being replaced. The order is the same in both: open, one ProcessTurn per
 * turn, then Close or a new open. The remaining tests cover refused names, damaged files, failed
 * writes and the idle state, where live packets must pass through unchanged and a problem is
 * logged once rather than on every turn.
 */
#include "game/loop/PacketRecorder.h"

#include "LoopTestSupport.h"
#include "fixtures/RecordingWriter.h"
#include "fixtures/TurnPacketWriter.h"
#include "library/GameSettings.h"

#include <gtest/gtest.h>

#include "library/Settings.h"

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

using fixtures::MakeCommand;
using fixtures::MakePacket;
using fixtures::RecordingWriter;

namespace {

// Members are built in the order they stand and destroyed in reverse. The recorder works on the
// settings object it is given, so game must come before it, and the folder outlives them both.
class PacketRecorderTest : public ::testing::Test {
protected:
    looptest::ProgramFolder folder;
    looptest::LogCapture log;
    CGameSettings game;
    PacketRecorder recorder{game};

    PacketRecorderTest()
    {
        // These two settings match what RecordingWriter("Sample1") puts in its header when no
        // stamp is passed, so a test can compare whole files without further setup.
        game.SetLevelName(u"Sample1");
        game.UseProgramFileStamp = 0;
    }

    // Tests call this only after the recorder has been closed or has stopped by itself.
    std::string Recording(const std::string& name) const
    {
        std::string bytes;
        fixtures::ReadFileBytes(folder.File("PacketRecord/" + name), bytes);
        return bytes;
    }
    static std::string Bytes(const RecordingWriter& writer)
    {
        return std::string(writer.Bytes().begin(), writer.Bytes().end());
    }
    // Makes the folder itself, because a playback test has recorded nothing that would have
    // created it. ASSERT_TRUE returns from this helper only, so a failed write is reported while
    // the calling test runs on.
    void Place(const std::string& name, const RecordingWriter& writer) const
    {
        std::filesystem::create_directories(folder.File("PacketRecord"));
        ASSERT_TRUE(writer.WriteTo(folder.File("PacketRecord/" + name)));
    }
    // A live packet as a turn source would build it.
    static TurnPacket Live(uint32_t turn) { return MakePacket(turn, {MakeCommand(9, 9)}, 0x1111, 0x2222); }
};

// Packets are compared in their stored form, so only what a recording keeps counts towards
// equality.
std::vector<uint8_t> StoredBytes(const TurnPacket& p)
{
    return fixtures::StoredPacketBytes(p);
}

} // namespace

// A turn without commands takes 29 bytes: 17 for the packet's fixed part and 12 for the view
// position. Turns 2 to 11 make ten records, so the file is 68 + 290 = 358 bytes.
TEST_F(PacketRecorderTest, ARecordingWithoutCommandsIsSixtyEightBytesAndTwentyNineATurn)
{
    ASSERT_EQ(recorder.OpenForRecording("quiet"), 1);
    EXPECT_EQ(recorder.GetMode(), PacketRecorder::kRecording);
    EXPECT_STREQ(recorder.GetFileName(), "quiet.sav");
    RecordingWriter expected("Sample1");
    for (uint32_t turn = 2; turn <= 11; ++turn) {
        TurnPacket packet = MakePacket(turn, {}, turn * 7);
        // Set before both calls below, so that the recorder and the expected file get the same
        // packet.
        packet.SeedPresent = 1;
        recorder.ProcessTurn(packet, {});
        expected.AddTurn(packet);
    }
    recorder.Close();
    const std::string bytes = Recording("quiet.sav");
    EXPECT_EQ(bytes.size(), 68u + 10 * 29);
    EXPECT_EQ(bytes, Bytes(expected));
    EXPECT_EQ(log.Lines(), 0);
}

// With UseProgramFileStamp on, the header carries the recorder's ProgramFileStamp. The name also
// shows that a folder prefix is accepted and that an upper-case extension is kept as typed.
TEST_F(PacketRecorderTest, TurnsCarryTheirCommandsAndViewPositions)
{
    game.UseProgramFileStamp = 1;
    recorder.ProgramFileStamp = 0xCAFEF00Du;
    ASSERT_EQ(recorder.OpenForRecording("PacketRecord\\busy.SAV"), 1);
    const TurnPacket a = MakePacket(2, {MakeCommand(47, 1, 2, 3, 4), MakeCommand(117, 2, 2)}, 5, 6);
    const TurnPacket b = MakePacket(3, {}, 7, 8);
    // ProcessTurn may overwrite its packet during playback and so takes a modifiable one; the
    // constants stay untouched for the expected file.
    TurnPacket copy = a;
    recorder.ProcessTurn(copy, {4096, -2048, 77});
    copy = b;
    recorder.ProcessTurn(copy, {1, 2, 3});
    recorder.Close();

    RecordingWriter expected("Sample1", 0xCAFEF00Du);
    expected.AddTurn(a, 4096, -2048, 77);
    expected.AddTurn(b, 1, 2, 3);
    EXPECT_EQ(Recording("busy.SAV"), Bytes(expected));
}

// The second open comes without a Close. It must finish the first file, which keeps its 68 + 29 =
// 97 bytes, and start afresh with a header of its own.
TEST_F(PacketRecorderTest, ASecondRecordingStartsWithItsOwnHeader)
{
    ASSERT_EQ(recorder.OpenForRecording("one"), 1);
    TurnPacket p = MakePacket(2, {});
    recorder.ProcessTurn(p, {});
    // A different level name shows that the second header is built from the current settings and
    // not reused from the first recording.
    game.SetLevelName(u"Other");
    ASSERT_EQ(recorder.OpenForRecording("two"), 1);
    recorder.ProcessTurn(p, {});
    recorder.ProcessTurn(p, {});
    recorder.Close();
    EXPECT_EQ(Recording("one.sav").size(), 68u + 29);
    RecordingWriter expected("Other");
    expected.AddTurn(p);
    expected.AddTurn(p);
    EXPECT_EQ(Recording("two.sav"), Bytes(expected));
}

// The folder prefix is recognised in either case and with either slash, but only when a separator
// follows it, so PacketRecordDemo is a plain name. The extension is matched without regard to case
// and added when it is not the last one: demo.sav.bak becomes demo.sav.bak.sav. After the prefix
// is removed, separators, a drive colon, ".." and an empty name are refused.
TEST_F(PacketRecorderTest, RecordingNames)
{
    struct Case {
        const char* name;
        const char* path;  // "" when refused
    } const cases[] = {
        {"demo", "PacketRecord\\demo.sav"},
        {"PacketRecord\\demo", "PacketRecord\\demo.sav"},
        {"packetrecord/demo", "PacketRecord\\demo.sav"},
        {"demo.SAV", "PacketRecord\\demo.SAV"},
        {"demo.sav.bak", "PacketRecord\\demo.sav.bak.sav"},
        {"PacketRecordDemo", "PacketRecord\\PacketRecordDemo.sav"},
        {"", ""},
        {"..", ""},
        {"PacketRecord\\..", ""},
        {"PacketRecord\\", ""},
        {"../escape", ""},
        {"sub\\name", ""},
        {"sub/name", ""},
        {"/etc/passwd", ""},
        {"\\rooted", ""},
        {"C:name", ""},
        {"PacketRecord\\a\\b", ""},
    };
    for (const Case& c : cases) {
        // Left uninitialised on purpose of the check below: a refused name must still leave an
        // empty string in the buffer.
        char path[kMaxPath];
        EXPECT_EQ(BuildRecordingPath(c.name, path), *c.path != 0) << c.name;
        EXPECT_STREQ(path, c.path) << c.name;
    }
    char path[kMaxPath];
    // 242 characters is the longest name accepted; one more is refused rather than cut short.
    EXPECT_TRUE(BuildRecordingPath(std::string(242, 'a').c_str(), path));  // 13 + 242 + 4 = 259
    EXPECT_FALSE(BuildRecordingPath(std::string(243, 'a').c_str(), path));
    EXPECT_FALSE(BuildRecordingPath(nullptr, path));
}

// Each refusal logs one line, hence two. Had the first name been followed, its file would lie
// beside the PacketRecord folder, which is where the last check looks.
TEST_F(PacketRecorderTest, RefusedNamesOpenNothing)
{
    EXPECT_EQ(recorder.OpenForRecording("../escape"), 0);
    EXPECT_EQ(recorder.OpenForPlayback("sub/name", 1, 0), 0);
    EXPECT_EQ(recorder.GetMode(), PacketRecorder::kIdle);
    EXPECT_EQ(log.Lines(), 2);
    EXPECT_FALSE(std::filesystem::exists(folder.File("escape.sav")));
}

TEST_F(PacketRecorderTest, PrefixedAndPlainNamesOpenTheSameFile)
{
    RecordingWriter writer("Level7", 1234);
    writer.AddTurn(MakePacket(2, {MakeCommand(47, 5)}));
    Place("Demo.sav", writer);
    ASSERT_EQ(recorder.OpenForPlayback("PacketRecord\\Demo", 3, 0), 1);
    EXPECT_STREQ(recorder.GetFileName(), "Demo.sav");
    // Opens again while the first playback is still open, so an open must also replace a running
    // playback.
    ASSERT_EQ(recorder.OpenForPlayback("Demo.sav", 3, 0), 1);
    EXPECT_STREQ(recorder.GetPath(), "PacketRecord\\Demo.sav");
}

TEST_F(PacketRecorderTest, PlaybackSetsUpTheGameAndReplacesEachTurn)
{
    // Both settings start at the opposite of what playback needs, so the checks after the open
    // prove that it changed them.
    game.LoadSavedGame = 1;
    game.UseProgramFileStamp = 0;
    RecordingWriter writer("Level7", 0x01020304u);
    const TurnPacket first = MakePacket(2, {MakeCommand(47, 5, 6, 7, 3)}, 0xAAAA, 0xBBBB);
    const TurnPacket second = MakePacket(3, {}, 0xCCCC);
    writer.AddTurn(first, 10, 20, 30);
    writer.AddTurn(second, -1, -2, -3);
    Place("replay.sav", writer);

    ASSERT_EQ(recorder.OpenForPlayback("replay", 10, 500), 1);
    EXPECT_EQ(recorder.GetMode(), PacketRecorder::kPlayingBack);
    EXPECT_EQ(recorder.TurnsPerFrame, 10);
    EXPECT_EQ(recorder.QuitTurn, 500);
    EXPECT_EQ(std::u16string(game.LevelName), u"Level7");
    EXPECT_EQ(game.LoadSavedGame, 0);
    EXPECT_EQ(game.UseProgramFileStamp, 1);
    EXPECT_EQ(recorder.ProgramFileStamp, 0x01020304u);

    // The live packet holds one command and other seeds than the recording. The second recorded
    // turn has no commands, so it also shows that the live command is removed and not merged.
    TurnPacket live = Live(2);
    recorder.ProcessTurn(live, {});
    EXPECT_EQ(StoredBytes(live), StoredBytes(first));
    EXPECT_EQ(recorder.PlaybackView.X, 10);
    EXPECT_EQ(recorder.PlaybackView.Z, 30);
    live = Live(3);
    recorder.ProcessTurn(live, {});
    EXPECT_EQ(StoredBytes(live), StoredBytes(second));
    EXPECT_EQ(recorder.PlaybackView.Y, -2);
    // Reading the last record does not yet end the playback; the end is noticed when the next turn
    // finds nothing to read.
    EXPECT_FALSE(recorder.HasPlaybackEnded());

    // Past the last turn the live packets go on unchanged.
    for (uint32_t turn = 4; turn < 7; ++turn) {
        live = Live(turn);
        recorder.ProcessTurn(live, {});
        EXPECT_EQ(StoredBytes(live), StoredBytes(Live(turn)));
    }
    EXPECT_TRUE(recorder.HasPlaybackEnded());
    // The mode stays at playing back after the end, so code that needs to know whether turns still
    // come from the file must ask HasPlaybackEnded.
    EXPECT_EQ(recorder.GetMode(), PacketRecorder::kPlayingBack);
    // The end of the recording is told once: the game goes on live.
    EXPECT_EQ(log.Lines(), 1);
    EXPECT_NE(log.Text().find("PacketRecord/replay.sav ends after its 2 turns; the game goes on live\n"),
              std::string::npos)
        << log.Text();
}

TEST_F(PacketRecorderTest, DamagedRecordsEndThePlaybackWithoutTouchingTheLivePacket)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> tail;
        bool moreAfter;  // whole records follow (a cut record can only end the file)
    };
    // The first stored byte is the command count. The record is then filled up to 17 commands of
    // 18 bytes and a 12-byte view position, so it is complete by its own count and only the limit
    // of 16 can refuse it.
    std::vector<uint8_t> tooMany = fixtures::StoredPacketBytes(MakePacket(4, {}));
    tooMany[0] = 17;
    tooMany.resize(tooMany.size() + 17 * 18 + 12, 0x41);
    std::vector<uint8_t> cutCommands = fixtures::StoredPacketBytes(MakePacket(4, {MakeCommand(1), MakeCommand(2)}));
    // The full record is 17 + 2 x 18 = 53 bytes. At 48, the first command is whole and the second
    // has 13 of its 18 bytes, so a partly read packet must not reach the live one.
    cutCommands.resize(cutCommands.size() - 5);
    std::vector<uint8_t> noView = fixtures::StoredPacketBytes(MakePacket(4, {MakeCommand(1)}));
    // Adds 11 of the 12 view bytes: the packet itself is complete, yet the turn must still be
    // rejected.
    noView.resize(noView.size() + 11);
    const Case cases[] = {
        {"a count above 16", tooMany, true},
        {"a record cut inside its commands", cutCommands, false},
        {"a record without its whole view position", noView, false},
        {"a header cut short", std::vector<uint8_t>(9, 0), false},
    };
    for (const Case& c : cases) {
        // A capture for each case, so that the single expected line belongs to that case.
        looptest::LogCapture caseLog;
        RecordingWriter writer("Level7");
        writer.AddTurn(MakePacket(2, {MakeCommand(47)}));
        writer.AddTurn(MakePacket(3, {}));
        writer.AddRaw(c.tail);
        // The good record for turn 5 must stay unplayed: after a bad count the reader cannot tell
        // where the next record starts, so playback ends for good.
        if (c.moreAfter)
            writer.AddTurn(MakePacket(5, {MakeCommand(48)}));
        Place("damaged.sav", writer);
        ASSERT_EQ(recorder.OpenForPlayback("damaged", 0, 0), 1) << c.what;
        TurnPacket live = Live(2);
        recorder.ProcessTurn(live, {});
        EXPECT_EQ(live.Commands[0].Type, 47) << c.what;
        live = Live(3);
        recorder.ProcessTurn(live, {});
        EXPECT_EQ(live.CommandCount, 0) << c.what;
        // Three turns past the damage show that the live packets stay intact and that the log
        // still holds one line.
        for (uint32_t turn = 4; turn <= 6; ++turn) {
            live = Live(turn);
            recorder.ProcessTurn(live, {});
            EXPECT_EQ(StoredBytes(live), StoredBytes(Live(turn))) << c.what << " " << turn;
        }
        EXPECT_TRUE(recorder.HasPlaybackEnded()) << c.what;
        EXPECT_EQ(caseLog.Lines(), 1) << c.what;
        recorder.Close();
    }
}

// A refused header must leave no trace: the mode is idle, the path is empty and the settings keep
// their values. The header therefore has to be checked in full before anything is copied into the
// game.
TEST_F(PacketRecorderTest, BadHeadersAreRefusedAndCloseTheFile)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // A complete turn follows the header, so in the cases built from it unchanged the level name
    // is the only reason to refuse.
    auto header = [](const std::string& level) {
        RecordingWriter writer(level, 7);
        writer.AddTurn(MakePacket(2, {}));
        return writer.Bytes();
    };
    std::vector<uint8_t> cut = header("Level7");
    // One byte short of the 68-byte header.
    cut.resize(67);
    const Case cases[] = {
        {"an empty file", {}},
        {"a header cut short", cut},
        {"a level name without its zero byte", header(std::string(64, 'L'))},
        {"an empty level name", header("")},
        {"a level name that climbs out", header("..")},
        {"a level name with a folder", header("Maps\\Level7")},
        {"a level name with a slash", header("../../etc/passwd")},
    };
    for (const Case& c : cases) {
        looptest::LogCapture caseLog;
        std::filesystem::create_directories(folder.File("PacketRecord"));
        ASSERT_TRUE(fixtures::WriteFileBytes(folder.File("PacketRecord/bad.sav"), c.bytes.data(), c.bytes.size()));
        // Reset for every case, so a change made by one refused file cannot hide behind an earlier
        // one.
        game.SetLevelName(u"Before");
        game.UseProgramFileStamp = 0;
        EXPECT_EQ(recorder.OpenForPlayback("bad", 1, 0), 0) << c.what;
        EXPECT_EQ(recorder.GetMode(), PacketRecorder::kIdle) << c.what;
        EXPECT_STREQ(recorder.GetPath(), "") << c.what;
        EXPECT_EQ(std::u16string(game.LevelName), u"Before") << c.what;
        EXPECT_EQ(game.UseProgramFileStamp, 0) << c.what;
        EXPECT_EQ(caseLog.Lines(), 1) << c.what;
        // Nothing replays into the next game.
        TurnPacket live = Live(2);
        recorder.ProcessTurn(live, {});
        EXPECT_EQ(StoredBytes(live), StoredBytes(Live(2))) << c.what;
    }
    EXPECT_EQ(recorder.OpenForPlayback("missing", 1, 0), 0);
}

// Opening succeeds even with this level name; the refusal shows once turns are processed. Nothing
// reaches the file, not even the header, and the second turn finds an idle recorder, so only one
// line is logged.
TEST_F(PacketRecorderTest, ALevelNameThatIsNotPlainStopsTheRecordingBeforeAnyTurn)
{
    game.SetLevelName(u"..");
    ASSERT_EQ(recorder.OpenForRecording("odd"), 1);
    TurnPacket p = Live(2);
    recorder.ProcessTurn(p, {});
    recorder.ProcessTurn(p, {});
    EXPECT_EQ(recorder.GetMode(), PacketRecorder::kIdle);
    EXPECT_EQ(Recording("odd.sav").size(), 0u);
    EXPECT_EQ(log.Lines(), 1);
    EXPECT_TRUE(log.Contains("recording to PacketRecord\\odd.sav stopped"));
}

// SIGXFSZ is ignored so that a write past the limit returns an error instead of killing the child.
// The exit codes 1 to 4 tell which step failed. The mode is read straight after each turn, so a
// record must reach the system within its own ProcessTurn call; a buffered one would report the
// failure too late.
TEST_F(PacketRecorderTest, AFailedWriteStopsTheRecording)
{
    // In a child process: files may grow to 68 + 2 x 29 bytes, so the third
    // turn's record fails to write.
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_IGN);
            if (recorder.OpenForRecording("full") != 1)
                std::_Exit(1);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 68 + 2 * 29;
            setrlimit(RLIMIT_FSIZE, &limit);
            TurnPacket p = MakePacket(2, {});
            recorder.ProcessTurn(p, {});
            recorder.ProcessTurn(p, {});
            if (recorder.GetMode() != PacketRecorder::kRecording)
                std::_Exit(2);
            recorder.ProcessTurn(p, {});
            if (recorder.GetMode() != PacketRecorder::kIdle)
                std::_Exit(3);
            recorder.ProcessTurn(p, {});
            std::_Exit(Recording("full.sav").size() <= 68u + 2 * 29 + 29 ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

// ReadTurn returns 0 and Close is harmless when nothing is open. The last values are the defaults
// of a recorder that has opened no file.
TEST_F(PacketRecorderTest, AnIdleRecorderLeavesPacketsAlone)
{
    TurnPacket p = Live(2);
    recorder.ProcessTurn(p, {1, 2, 3});
    EXPECT_EQ(StoredBytes(p), StoredBytes(Live(2)));
    EXPECT_EQ(recorder.ReadTurn(p), 0);
    EXPECT_STREQ(recorder.GetFileName(), "");
    recorder.Close();
    EXPECT_EQ(recorder.CameraReplay, 1);
    EXPECT_EQ(recorder.QuitTurn, 0);
    EXPECT_STREQ(PacketRecorder::GetFolderName(), "PacketRecord");
}

// Uses the one recorder shared by the whole process, not the fixture's, so the idle check holds
// only while no other test leaves it open. The exit hook is checked after the first
// GetPacketRecorder call.
TEST(ProgramPacketRecorder, IsOneObjectOverTheProgramSettings)
{
    PacketRecorder& recorder = GetPacketRecorder();
    EXPECT_EQ(&recorder, &GetPacketRecorder());
    EXPECT_EQ(recorder.GetMode(), PacketRecorder::kIdle);
    EXPECT_TRUE(static_cast<bool>(GetSettings().CloseRecorderAtExit));
}
