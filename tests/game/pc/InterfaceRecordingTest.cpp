// Sample1 played for 400 turns with the in-game interface turning scripted
// input into commands (the pointer at the screen's edge, Ctrl+S, a
// possessed creature following the camera through the walking mode, keys
// pressed during the walk) on a headless display, and recorded; the
// recording played back without the interface gives the same seed,
// checksum and world-log hash on every turn and no out-of-sync line.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/InjectedPointer.h"
#include "fixtures/TempDir.h"
#include "game/bridge/Camera.h"
#include "game/creatures/Creature.h"
#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/WorldDoubles.h"
#include "game/things/ThingManager.h"
#include "game/world/World.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/LibraryCore.h"
#include "library/Settings.h"
#include "library/gfx/InputSystem.h"
#include "platform/Display.h"
#include "platform/Input.h"
#include "tools/SampleLevel.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace {

// Shared by the recorded, replayed and quiet runs, so that their turn records can be compared one
// by one.
constexpr int32_t kRecordedFrames = 400;

// The engine side the interface reads its camera from; it claims no
// command, so the camera's own commands are dropped and only the world's
// reach the packets.
class RecordingRunEngine : public CEngineInterface {
public:
    // Reports success with a fixed handle and loads nothing, so the interface can attach without
    // any graphics behind it.
    int32_t LoadResourceByName(const char*, int32_t, uint32_t, uint32_t* handle, int32_t, int32_t) override
    {
        if (handle)
            *handle = 1;
        return 1;
    }
    int32_t CreateTexture(const char*, int32_t, int32_t, uint32_t, uint32_t* index) override
    {
        if (index)
            *index = 1;
        return 1;
    }
    CCamera* GetCamera() override { return &camera; }
    // Reads the same field as the camera object, so the interface sees one mode whichever way it
    // asks. The test changes the mode by writing camera.Mode.
    int32_t GetCameraMode() override { return camera.Mode; }
    CCamera camera;
};

bool RecordingReportsOutOfSync(const std::string& log)
{
    return log.find("Out Of Sync") != std::string::npos || log.find("Need To Resync") != std::string::npos;
}

CCreature* FirstCreatureOfType(CWorld& world, uint16_t player, uint8_t type)
{
    CCreature* found = nullptr;
    // The walk goes on to the end of the list, and the test on found keeps the first match. The
    // cast relies on this list holding only creatures. The result is null when the player has none
    // of the type.
    WalkTagList<CThing>(world.Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
        CCreature* c = static_cast<CCreature*>(thing);
        if (!found && c->PlayerId == player && c->TypeId == type)
            found = c;
    });
    return found;
}

// The level offers no possession spell: every run has the local player
// possess its brawler after the same turn, as the spell's arrival would.
void PossessBrawlerAfterTurn(ScenarioDriver& driver, int32_t turn)
{
    // The callback stays with the driver after this function has returned, so the count cannot be
    // a local variable. Being shared, it also stays a single count if the callback is copied.
    auto turns = std::make_shared<int32_t>(0);
    driver.SetAfterTurn([turns, turn](ScenarioDriver& d) {
        // Acts on one call only. With turn at 55, calls 1 to 54 and 56 onwards return here.
        if (++*turns != turn)
            return;
        CWorld& world = d.World();
        CPlayer* player = world.GetPlayer(world.GetLocalPlayerId());
        CCreature* brawler = FirstCreatureOfType(world, world.GetLocalPlayerId(), tools::kSampleBrawler);
        if (!player || !brawler)
            return;
        // Both sides have to agree: the creature is marked as possessed, and the player records
        // which creature it is by its tag.
        brawler->SetPossessed(1);
        player->SetCreaturePossessed(brawler->TagId, 1);
    });
}

PlayerCommand ScriptCommand(int32_t type, uint16_t player, int32_t p1 = 0, int32_t p2 = 0)
{
    PlayerCommand command;
    command.Type = type;
    command.Player = player;
    command.Param1 = p1;
    command.Param2 = p2;
    return command;
}

// Injected key records, waited for until the input queue holds them.
void InjectKeys(const std::vector<std::pair<uint8_t, bool>>& keys)
{
    // Injected keys reach the queue with a delay, so the wait is for the earlier count plus the
    // new records, four for Ctrl+S. Without it a key could arrive a frame late. Nothing may empty
    // the queue meanwhile, or the count is not reached. A failed ASSERT here ends only this
    // helper, not the calling test.
    const uint32_t before = GetPendingInputCount();
    for (const auto& [code, down] : keys)
        platform::InjectKey(code, down);
    ASSERT_TRUE(fixtures::WaitUntil([](int32_t n, int32_t) { return GetPendingInputCount() >= uint32_t(n); },
                                    int32_t(before + keys.size()), 0));
}

// Gives each run the same display and input state and restores the global settings afterwards. The
// drivers belong to the test itself, so that each game is gone before the next one starts.
class InterfaceRecordingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetDesktopDisplayModeOverride(1280, 1024, 32);
        platform::ResetInputState();
        ResetDisplayDeviceTable();
        ResetInputSystem();
        CSettings& settings = GetSettings();
        // Read back by position in TearDown, so the order here and there must stay the same. The
        // save path is a character array and is kept separately.
        saved = {settings.Video.ScreenWidth, settings.Video.ScreenHeight, settings.Video.ScreenDepth,
                 settings.Video.ScreenWindowed, settings.Video.EngineId, settings.Game.GameMode};
        std::snprintf(savedSavePath, sizeof savedSavePath, "%s", settings.Paths.SavePath);
        settings.Video.ScreenWidth = 640;
        settings.Video.ScreenHeight = 480;
        settings.Video.ScreenDepth = 32;
        settings.Video.ScreenWindowed = 0;
        settings.Video.EngineId = 3;
        settings.Game.GameMode = 1;
        ASSERT_EQ(GetDisplay().Open(), 1);
        // The pointer starts in the middle of the 640 x 480 screen, away from the edges, so that
        // no scrolling begins before the script asks for it.
        ASSERT_TRUE(fixtures::MovePointerTo(320, 240));
    }
    void TearDown() override
    {
        GetDisplay().Close();
        ResetInputSystem();
        platform::ResetInputState();
        ResetDisplayDeviceTable();
        platform::SetDesktopDisplayModeOverride(0, 0, 0);
        CSettings& settings = GetSettings();
        settings.Video.ScreenWidth = saved[0];
        settings.Video.ScreenHeight = saved[1];
        settings.Video.ScreenDepth = saved[2];
        settings.Video.ScreenWindowed = saved[3];
        settings.Video.EngineId = saved[4];
        settings.Game.GameMode = saved[5];
        std::snprintf(settings.Paths.SavePath, sizeof settings.Paths.SavePath, "%s", savedSavePath);
    }
    static void SaveInto(ScenarioDriver& driver)
    {
        // Saves go to the driver's own folder, so a quick save made during the run can be found
        // there and does not land in the configured path. The path is global, and TearDown puts
        // the old one back.
        const std::string folder = driver.Environment().Folder() + "Data/Save/";
        std::filesystem::create_directories(folder);
        std::snprintf(GetSettings().Paths.SavePath, sizeof GetSettings().Paths.SavePath, "%s", folder.c_str());
    }

    std::vector<int32_t> saved;
    char savedSavePath[kMaxPath] = {};
};

TEST_F(InterfaceRecordingTest, Sample1RecordedWithTheInterfacesInputPlaysBackWithoutIt)
{
    // These outlive the block of each run, because the comparison comes after both drivers have
    // been destroyed.
    std::vector<TurnRecord> live, played;
    std::string recording;
    uint32_t issued = 0;
    int32_t follows = 0;
    {
        ScenarioDriver driver;
        ASSERT_TRUE(tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()));
        SaveInto(driver);
        RecordingRunEngine engine;
        engine.camera.Mode = 3;
        CDefaultPlayerInterface ui;
        driver.SetEngine(&engine);
        driver.SetPlayerInterface(&ui);
        // Recording is asked for before the level starts, so that it covers the game from the
        // first turn.
        ASSERT_TRUE(driver.RecordTo("interface"));
        ASSERT_TRUE(driver.StartLevel(tools::kSampleLevelName)) << driver.Environment().ReadMessageLog();
        const uint16_t local = driver.World().GetLocalPlayerId();
        CCreature* brawler = FirstCreatureOfType(driver.World(), local, tools::kSampleBrawler);
        ASSERT_NE(brawler, nullptr);
        // A copy taken before the first turn. The camera's walk is measured from this fixed point
        // and not from the brawler, which moves during the run.
        const CFixedVector start = brawler->Position;
        // The possession falls after turn 55, ahead of the camera's change to mode 2 at frame 62.
        // The release at 200 follows the return to mode 3 at frame 199.
        PossessBrawlerAfterTurn(driver, 55);
        driver.AddInput(200, ScriptCommand(21, local));                 // and let it go

        for (int32_t frame = 1; frame <= kRecordedFrames; ++frame) {
            // Input is put in place before RunFrame, so that it is there for the frame it is
            // listed under.
            switch (frame) {
            case 10:
                ASSERT_TRUE(fixtures::MovePointerTo(0, 240));    // edge scrolling
                break;
            case 20:
                ASSERT_TRUE(fixtures::MovePointerTo(320, 240));
                break;
            case 30:
                InjectKeys({{29, true}, {31, true}, {31, false}, {29, false}});   // Ctrl+S
                break;
            case 62:
                engine.camera.Mode = 2;   // through the brawler's eyes
                break;
            case 199:
                engine.camera.Mode = 3;
                break;
            case 260:
                InjectKeys({{59, true}, {59, false}, {13, true}, {13, false}});   // F1, =
                break;
            default:
                break;
            }
            if (engine.camera.Mode == 2) {
                // The camera walks the brawler a little way east and back.
                const int32_t step = (frame - 62) % 80;
                // A triangle wave of 80 frames: frame 62 gives 0, frame 101 gives 39 * 96 = 3744,
                // frame 102 the peak of 3840, frame 103 is back at 3744, and frame 142 is at 0
                // again.
                const int32_t offset = (step < 40 ? step : 80 - step) * 96;
                engine.camera.Position = CFixedVector{start.x + offset, start.y, start.z};
                // The yaw advances by 16 a frame and wraps at 2048: frame 127 gives 2032 and frame
                // 128 gives 0.
                engine.camera.Angles[CCamera::kYaw] = int16_t((frame * 16) & 2047);
            }
            const uint32_t before = ui.IssuedCommandCount;
            if (!driver.RunFrame())
                break;
            // Counts frames that issued something, not the commands themselves. Mode 2 lasts from
            // frame 62 to 198, which is 137 frames, so the limit of 100 leaves room for some
            // without a command.
            if (engine.camera.Mode == 2 && ui.IssuedCommandCount > before)
                ++follows;
        }
        issued = ui.IssuedCommandCount;
        // Ctrl+S reached the world: its quick save is on disc.
        bool quickSaved = false;
        for (const auto& entry : std::filesystem::directory_iterator(driver.Environment().Folder() + "Data/Save/"))
            quickSaved = quickSaved || entry.is_regular_file();
        EXPECT_TRUE(quickSaved);
        // The records are taken while the game still runs, and the recording's file is read only
        // after EndGame. EndGame also has to come before the block closes, since the engine and
        // the interface are declared after the driver and so are destroyed before it.
        live = driver.Records();
        driver.EndGame();
        EXPECT_FALSE(RecordingReportsOutOfSync(driver.Environment().ReadMessageLog()));
        ASSERT_TRUE(fixtures::ReadFileBytes(driver.Environment().Folder() + "PacketRecord/interface.sav", recording));
    }
    EXPECT_GT(issued, 0u);
    EXPECT_GT(follows, 100) << "the walk is a follow command every turn";
    // Also catches a run that broke off early, when RunFrame returned false.
    ASSERT_EQ(live.size(), size_t(kRecordedFrames));
    {
        ScenarioDriver playback;
        ASSERT_TRUE(tools::MakeSampleLevelFiles().WriteAll(playback.Environment().Folder()));
        SaveInto(playback);
        std::filesystem::create_directories(playback.Environment().Folder() + "PacketRecord");
        ASSERT_TRUE(fixtures::WriteFileBytes(playback.Environment().Folder() + "PacketRecord/interface.sav",
                                             recording.data(), recording.size()));
        // No interface is set here and command 21 is not added, so the commands have to come from
        // the recording.
        RecordingRunEngine engine;
        engine.camera.Mode = 3;
        playback.SetEngine(&engine);
        // The possession is made directly on the world and not by a command, so it is repeated
        // here at the same turn.
        PossessBrawlerAfterTurn(playback, 55);
        ASSERT_TRUE(playback.PlayBack("interface"));
        ASSERT_TRUE(playback.StartLevel()) << playback.Environment().ReadMessageLog();
        played = playback.RunFrames(kRecordedFrames);
        playback.EndGame();
        EXPECT_FALSE(RecordingReportsOutOfSync(playback.Environment().ReadMessageLog()))
            << "the replay departs from the recorded game";
    }
    // An empty answer means that no turn differs. The last check below wants the opposite.
    EXPECT_EQ(ScenarioDriver::FirstDivergence(live, played), "");
    // The interface's commands changed the game: the same level run with
    // only the scripted possession runs otherwise.
    {
        ScenarioDriver quiet;
        ASSERT_TRUE(tools::MakeSampleLevelFiles().WriteAll(quiet.Environment().Folder()));
        ASSERT_TRUE(quiet.StartLevel(tools::kSampleLevelName));
        const uint16_t local = quiet.World().GetLocalPlayerId();
        PossessBrawlerAfterTurn(quiet, 55);
        // The possession and command 21 are the same as in the recorded run, so they cannot be the
        // cause of the difference.
        quiet.AddInput(200, ScriptCommand(21, local));
        EXPECT_NE(ScenarioDriver::FirstDivergence(live, quiet.RunFrames(kRecordedFrames)), "");
    }
}

} // namespace
