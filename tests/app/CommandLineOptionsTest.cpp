// The option loop: names without regard to case, arguments consumed,
// anything else skipped, a missing last argument, and the options' effects
// on the settings, the packet recorder and the start-up state.
#include "app/CommandLineOptions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/StartupState.h"
#include "fixtures/LogCapture.h"
#include "fixtures/RecordingWriter.h"
#include "fixtures/TempDir.h"
#include "game/loop/PacketRecorder.h"
#include "library/Display.h"
#include "library/ErrorReport.h"
#include "library/FilePath.h"
#include "library/Settings.h"
#include "library/TextConvert.h"
#include "AppTestSupport.h"

using apptest::Narrow;

namespace {

// The options write to objects shared by the whole test program: SetUp gives the game fields fixed
// starting values, while the language, CD path and video fields are saved there and written back
// by TearDown.
class CommandLineOptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedBase = GetBaseDirectory();
        SetBaseDirectory(folder.Path().c_str());
        CSettings& settings = GetSettings();
        CGameSettings& game = settings.Game;
        // The starting values make an effect visible: UseChecksum begins at 1 because -NOCHECKSUM
        // clears it, CheatsEnabled at 0 because -CHEAT sets it.
        game.SetLevelName(u"LEVEL");
        game.LevelFromCommandLine = 0;
        game.PetDungeonFromCommandLine = 0;
        game.GameMode = 0;
        game.FrontEndActive = 0;
        game.FrontEnd2D = 0;
        game.FrontEnd2DPreferred = 0;
        game.UseProgramFileStamp = 1;
        game.LogOutOfSync = 0;
        game.CheatsEnabled = 0;
        game.UseInputThreadMouse = 1;
        settings.UseChecksum = 1;
        savedLanguage = settings.Player.LanguageName;
        savedCDPath = settings.Paths.CDPath;
        savedDepth = settings.Video.ScreenDepth;
        savedZDepth = settings.Video.ZBufferDepth;
        savedTextures = settings.Video.Textures32Bit;
    }
    void TearDown() override
    {
        CSettings& settings = GetSettings();
        settings.Player.SetLanguageName(savedLanguage.c_str());
        settings.Paths.SetCDPath(savedCDPath.c_str());
        settings.UseChecksum = 1;
        settings.Game.UseProgramFileStamp = 1;
        settings.Video.ScreenDepth = savedDepth;
        settings.Video.ZBufferDepth = savedZDepth;
        settings.Video.Textures32Bit = savedTextures;
        // A recording opened by -PLOAD would otherwise stay open in the shared recorder. It is
        // closed while the temporary folder still exists, since members are destroyed after
        // TearDown.
        PacketRecorder& recorder = GetPacketRecorder();
        recorder.Close();
        recorder.TurnsPerFrame = 0;
        recorder.QuitTurn = 0;
        recorder.CameraReplay = 1;
        SetForcedDisplayDevice(-1);
        g_LibraryLogs.errorScreens = 1;
        SetBaseDirectory(savedBase.c_str());
    }

    // Runs the option loop on the arguments as main would pass them and returns its result: 0 to
    // go on, 1 when start-up is to end.
    int32_t Apply(std::vector<std::string> arguments)
    {
        // The program name goes in before any pointer is taken, because the insertion moves the
        // strings. The closing null is left out of the count, as in main's argv.
        arguments.insert(arguments.begin(), "deeps");
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        return ApplyCommandLineOptions(int(arguments.size()), argv.data(), state);
    }

    // -PLOAD demo finds demo.sav in PacketRecord under the base directory, so the extension is
    // given here and left off in the option. The recording names the level Sample1. ASSERT_TRUE
    // leaves just this helper; the calling test runs on after a failure.
    void PlaceRecording(const std::string& name)
    {
        std::filesystem::create_directories(folder.File("PacketRecord"));
        fixtures::RecordingWriter writer("Sample1", 0x1234);
        ASSERT_TRUE(writer.WriteTo(folder.File("PacketRecord/" + name)));
    }

    fixtures::TempDir folder;
    fixtures::LogCapture log;
    StartupState state;
    std::string savedBase;
    std::string savedLanguage;
    std::string savedCDPath;
    int32_t savedDepth = 0;
    int32_t savedZDepth = 0;
    int32_t savedTextures = 0;
};

TEST_F(CommandLineOptionsTest, TheTableHasFortySevenOptionsInOrder)
{
    ASSERT_EQ(GetOptionCount(), 47);
    EXPECT_STREQ(GetOptionName(0), "-LEVEL");
    EXPECT_STREQ(GetOptionName(27), "-FE3D");
    EXPECT_STREQ(GetOptionName(28), "-FE");
    EXPECT_STREQ(GetOptionName(46), "-ENABLEFILEPATCHING");
    EXPECT_EQ(GetOptionName(47), nullptr);
}

TEST_F(CommandLineOptionsTest, OptionsAndTheirEffects)
{
    // Each case gives the arguments, a check on the result and the text printed when it fails. The
    // check is a std::function because some of the lambdas capture game.
    struct Case {
        std::vector<std::string> arguments;
        std::function<bool(const StartupState&)> holds;
        const char* what;
    };
    const auto game = [] { return &GetSettings().Game; };
    const Case cases[] = {
        {{"-nosound"}, [](const StartupState& s) { return s.NoSound == 1; }, "lower case matches"},
        {{"-NoSound", "-SOUND"}, [](const StartupState& s) { return s.NoSound == 0; }, "the later option wins"},
        {{"junk", "-Q", "more junk"}, [&](const StartupState&) { return game()->LevelFromCommandLine == 1; },
         "unknown arguments are skipped"},
        {{"-Q"}, [&](const StartupState&) { return Narrow(game()->LevelName) == "LEVEL"; }, "-Q keeps LEVEL"},
        {{"-PD"}, [&](const StartupState&) { return game()->PetDungeonFromCommandLine == 1; }, "-PD"},
        {{"-FE"},
         [&](const StartupState& s) {
             // -FE and -FE3D share GameMode 1 and FrontEndChosen 1 and differ in the rest: -FE
             // sets both 2D fields and leaves FrontEndActive at 0.
             return game()->GameMode == 1 && game()->FrontEnd2D == 1 && game()->FrontEndActive == 0 &&
                    game()->FrontEnd2DPreferred == 1 && game()->LocalPlayerNumber == 3 && s.FrontEndChosen == 1 &&
                    Narrow(game()->LevelName) == "FrontEnd3DLevel";
         },
         "-FE"},
        {{"-fe3d"},
         [&](const StartupState& s) {
             // The reverse of -FE: FrontEndActive is 1 and both 2D fields are 0. A comparison of
             // just the first three characters would take this option for -FE.
             return game()->GameMode == 1 && game()->FrontEndActive == 1 && game()->FrontEnd2D == 0 &&
                    game()->FrontEnd2DPreferred == 0 && s.FrontEndChosen == 1;
         },
         "-FE3D is not taken for -FE"},
        {{"-NOCHECKSUM"}, [](const StartupState&) { return GetSettings().UseChecksum == 0; }, "-NOCHECKSUM"},
        {{"-LOGOOS"}, [&](const StartupState&) { return game()->LogOutOfSync == 1; }, "-LOGOOS"},
        {{"-NOFILECHECKSUM"}, [&](const StartupState&) { return game()->UseProgramFileStamp == 0; },
         "-NOFILECHECKSUM"},
        {{"-CHEAT"}, [&](const StartupState&) { return game()->CheatsEnabled == 1; }, "-CHEAT"},
        {{"-NOINTMOUSE"}, [&](const StartupState&) { return game()->UseInputThreadMouse == 0; }, "-NOINTMOUSE"},
        {{"-DDD", "2"}, [](const StartupState& s) { return s.ForcedDisplayDeviceSet == 1 && s.ForcedDisplayDevice == 2; },
         "-DDD n"},
        {{"-NOERRORS"}, [](const StartupState&) { return g_LibraryLogs.errorScreens == 0; }, "-NOERRORS"},
        {{"-32BITEVERYTHING"},
         [](const StartupState&) {
             const CVideoSettings& v = GetSettings().Video;
             return v.ScreenDepth == 32 && v.ZBufferDepth == 32 && v.Textures32Bit == 1;
         },
         "-32BITEVERYTHING"},
        {{"-PQUIT", "120", "-PNOCAMERA"},
         [](const StartupState&) { return GetPacketRecorder().QuitTurn == 120 && GetPacketRecorder().CameraReplay == 0; },
         "an option's argument is consumed"},
        {{"-LEVEL", "-Q"},
         [&](const StartupState&) { return Narrow(game()->LevelName) == "-Q" && game()->LevelFromCommandLine == 1; },
         "a consumed argument is not read as an option"},
    };
    for (const Case& c : cases) {
        // Set-up and tear-down run again round every case so that an option's effect does not
        // carry over to the next one. SetUp does not touch state, so it is renewed separately.
        SetUp();
        state = StartupState{};
        EXPECT_EQ(Apply(c.arguments), 0) << c.what;
        EXPECT_TRUE(c.holds(state)) << c.what;
        TearDown();
    }
}

TEST_F(CommandLineOptionsTest, AMissingLastArgumentEndsTheLoop)
{
    // -LEVEL comes last with no name after it, so the name stays LEVEL; the 1 below comes from -Q.
    EXPECT_EQ(Apply({"-Q", "-LEVEL"}), 0);
    EXPECT_EQ(Narrow(GetSettings().Game.LevelName), "LEVEL");
    EXPECT_EQ(GetSettings().Game.LevelFromCommandLine, 1);

    // -PLOAD takes a name and a turn count. The recording exists, so the recorder stays idle
    // because of the absent count and not for want of a file.
    PlaceRecording("demo.sav");
    EXPECT_EQ(Apply({"-PLOAD", "demo"}), 0);
    EXPECT_EQ(GetPacketRecorder().GetMode(), PacketRecorder::kIdle);
}

// An overlong level name is shortened and accepted, whereas an overlong -LANGUAGE is refused: of
// 70 characters the first 63 are kept.
TEST_F(CommandLineOptionsTest, ALongLevelNameIsCutTo63Characters)
{
    const std::string name(70, 'a');
    EXPECT_EQ(Apply({"-LEVEL", name}), 0);
    EXPECT_EQ(Narrow(GetSettings().Game.LevelName), std::string(63, 'a'));
    EXPECT_EQ(GetSettings().Game.LevelFromCommandLine, 1);
}

TEST_F(CommandLineOptionsTest, ALevelNameThatIsNoPlainNameEndsStartUp)
{
    // The names cover a parent folder, a subfolder, a drive prefix, the parent itself and the
    // empty name. -NOCHECKSUM follows as a marker: had the loop gone on, UseChecksum would be 0.
    for (const char* name : {"../Sample1", "Maps/Sample1", "C:Sample1", "..", ""}) {
        GetSettings().Game.LevelFromCommandLine = 0;
        EXPECT_EQ(Apply({"-LEVEL", name, "-NOCHECKSUM"}), 1) << name;
        EXPECT_EQ(Narrow(GetSettings().Game.LevelName), "LEVEL") << name;
        EXPECT_EQ(GetSettings().Game.LevelFromCommandLine, 0) << name;
        // The loop stopped there.
        EXPECT_EQ(GetSettings().UseChecksum, 1) << name;
    }
    EXPECT_NE(log.Messages().find("-LEVEL refused"), std::string::npos);
}

TEST_F(CommandLineOptionsTest, PlaybackWithTurnsPerFrameAndANegativeCountAsTimedPlayback)
{
    PlaceRecording("demo.sav");
    EXPECT_EQ(Apply({"-PLOAD", "demo", "3"}), 0);
    EXPECT_EQ(GetPacketRecorder().GetMode(), PacketRecorder::kPlayingBack);
    EXPECT_EQ(GetPacketRecorder().TurnsPerFrame, 3);
    EXPECT_EQ(Narrow(GetSettings().Game.LevelName), "Sample1");
    // The recording's level is the one to play, as -LEVEL would name it.
    EXPECT_EQ(GetSettings().Game.LevelFromCommandLine, 1);

    // The -4 is consumed as the count in spite of its dash and gives 0 turns per frame, replacing
    // the 3 left by the first playback.
    EXPECT_EQ(Apply({"-pload", "demo", "-4"}), 0);
    EXPECT_EQ(GetPacketRecorder().GetMode(), PacketRecorder::kPlayingBack);
    EXPECT_EQ(GetPacketRecorder().TurnsPerFrame, 0);
}

// A refused recording name, unlike a refused level name, lets start-up continue: the result is 0
// and the recorder stays idle.
TEST_F(CommandLineOptionsTest, ARecordingNameThatLeavesItsFolderOpensNothing)
{
    EXPECT_EQ(Apply({"-PLOAD", "../demo", "1"}), 0);
    EXPECT_EQ(GetPacketRecorder().GetMode(), PacketRecorder::kIdle);
    // No level was named: the start is chosen as without the option.
    EXPECT_EQ(GetSettings().Game.LevelFromCommandLine, 0);
    EXPECT_EQ(Apply({"-PSAVE", "/tmp/demo"}), 0);
    EXPECT_EQ(GetPacketRecorder().GetMode(), PacketRecorder::kIdle);
}

TEST_F(CommandLineOptionsTest, ALaterLevelOptionWinsOverTheRecordingsLevel)
{
    PlaceRecording("demo.sav");
    // The 0 fills -PLOAD's count, so that -LEVEL is read as an option and not consumed as that
    // argument.
    EXPECT_EQ(Apply({"-PLOAD", "demo", "0", "-LEVEL", "Duel1"}), 0);
    EXPECT_EQ(GetPacketRecorder().GetMode(), PacketRecorder::kPlayingBack);
    EXPECT_EQ(Narrow(GetSettings().Game.LevelName), "Duel1");
    EXPECT_EQ(GetSettings().Game.LevelFromCommandLine, 1);
}

TEST_F(CommandLineOptionsTest, LanguageAndCDPathTooLongOrNotPlainAreRefusedAndTheFieldKept)
{
    GetSettings().Player.SetLanguageName("English");
    // 24 characters are too many and 23 fit, so the two lengths mark the limit. The field keeps
    // English through both refusals, and the result is still 0.
    EXPECT_EQ(Apply({"-LANGUAGE", std::string(24, 'x')}), 0);
    EXPECT_STREQ(GetSettings().Player.LanguageName, "English");
    EXPECT_EQ(Apply({"-LANGUAGE", "../English"}), 0);
    EXPECT_STREQ(GetSettings().Player.LanguageName, "English");
    EXPECT_EQ(Apply({"-LANGUAGE", std::string(23, 'y')}), 0);
    EXPECT_EQ(std::string(GetSettings().Player.LanguageName), std::string(23, 'y'));

    GetSettings().Paths.SetCDPath("/cd/");
    EXPECT_EQ(Apply({"-CDPATH", std::string(260, 'p')}), 0);
    EXPECT_STREQ(GetSettings().Paths.CDPath, "/cd/");
    EXPECT_EQ(Apply({"-CDPATH", "/disc/"}), 0);
    EXPECT_STREQ(GetSettings().Paths.CDPath, "/disc/");
    EXPECT_EQ(log.Messages().find("CD path too long"), std::string::npos);
    EXPECT_NE(log.Messages().find("-CDPATH refused"), std::string::npos);
    EXPECT_NE(log.Messages().find("-LANGUAGE refused"), std::string::npos);
}

// ParseOptionNumber takes an optional sign and the digits after it and stops at the first other
// character; with no digits it gives 0. Values out of range are held at the nearest 32-bit limit
// instead of wrapping: 99999999999 gives 2147483647.
TEST(OptionNumberTest, LeadingDigits)
{
    struct Case {
        const char* text;
        int32_t value;
    };
    // The lowest value is written as -2147483647 - 1 because 2147483648, before its minus sign,
    // does not fit a 32-bit int.
    const Case cases[] = {{"12", 12},          {"12abc", 12},     {"abc", 0},         {"", 0},
                          {"-5", -5},          {"+7", 7},         {" 3", 3},          {"2147483647", 2147483647},
                          {"99999999999", 2147483647},            {"-2147483648", int32_t(-2147483647 - 1)},
                          {"-99999999999", int32_t(-2147483647 - 1)}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseOptionNumber(c.text), c.value) << c.text;
}

} // namespace
