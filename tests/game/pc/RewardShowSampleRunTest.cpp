// Sample1 played headless with the in-game interface attached, once with
// the previous and current reward shows and all three alerts flying and
// once without: the tablets are presentation only, so every turn's seed,
// checksum and world-log hash are the same.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/InjectedPointer.h"
#include "fixtures/TempDir.h"
#include "game/players/Player.h"
#include "game/bridge/Camera.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/support/ScenarioDriver.h"
#include "game/world/World.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/Settings.h"
#include "library/gfx/InputSystem.h"
#include "platform/Display.h"
#include "platform/Input.h"
#include "tools/SampleLevel.h"

namespace {

using gametest::ScenarioDriver;
using gametest::TurnRecord;

// Leaves 118 frames between the first shows at frame 2 and the current rewards at frame 120, and
// another 120 after that.
constexpr int32_t kRewardShowFrames = 240;

// Gives the interface just enough engine to run without graphics: loading a resource or texture
// succeeds with handle or index 1, and the camera is a plain member whose mode the test sets.
class RewardRunEngine : public CEngineInterface {
public:
    int32_t LoadResourceByName(const char*, int32_t, uint32_t, uint32_t* handle, int32_t, int32_t) override
    {
        // The handle is optional here, so a null pointer is skipped and the load still reports
        // success.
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
    int32_t GetCameraMode() override { return camera.Mode; }
    CCamera camera;
};

// The tablets' meshes and sparkles go nowhere; the sparkles still draw.
class RewardRunInterface : public CDefaultPlayerInterface {
public:
    // Fills the caller's list with 12 copies of one point, the tablet's position cut to integers,
    // so no real mesh is needed.
    void QueueTabletMesh(const FlyingTablet& tablet, const Matrix3&, std::vector<QvPoint>& vertices) override
    {
        vertices.assign(12, QvPoint{int32_t(tablet.X), int32_t(tablet.Y)});
    }
    // Counting the sparkles is how a test knows that the tablets really flew.
    void QueueTabletSparkle(const TabletParticle&) override { ++sparkles; }
    int64_t sparkles = 0;
};

// Opens the display at 640 by 480 on a pretended 1280 by 1024 desktop. The settings, the input
// state and the device table are shared by the whole process, so each test resets them and puts
// the old settings back.
class RewardShowSampleRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetDesktopDisplayModeOverride(1280, 1024, 32);
        platform::ResetInputState();
        ResetDisplayDeviceTable();
        ResetInputSystem();
        CSettings& settings = GetSettings();
        // Saved before anything is overwritten and before the assertions below. TearDown runs even
        // when SetUp fails an assertion, and it reads these seven values by index, so the order
        // here must match the order there.
        saved = {settings.Video.ScreenWidth, settings.Video.ScreenHeight, settings.Video.ScreenDepth,
                 settings.Video.ScreenWindowed, settings.Video.EngineId, settings.Game.GameMode,
                 settings.Video.MachineSpecLevel};
        settings.Video.ScreenWidth = 640;
        settings.Video.ScreenHeight = 480;
        settings.Video.ScreenDepth = 32;
        settings.Video.ScreenWindowed = 0;
        settings.Video.EngineId = 3;
        settings.Game.GameMode = 1;
        settings.Video.MachineSpecLevel = 5;
        ASSERT_EQ(GetDisplay().Open(), 1);
        // The middle of the 640 by 480 screen, so each run starts with the pointer in the same
        // place.
        ASSERT_TRUE(fixtures::MovePointerTo(320, 240));
    }
    void TearDown() override
    {
        // The display is closed first, before the input, the device table and the desktop mode
        // under it are reset.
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
        settings.Video.MachineSpecLevel = saved[6];
    }
    // Plays the sample level for up to kRewardShowFrames frames and returns its turn records, with
    // the sparkle count passed out through the pointer. It uses EXPECT and not ASSERT because a
    // fatal assertion cannot be used in a function that returns a value.
    std::vector<TurnRecord> Run(bool tablets, int64_t* sparkles)
    {
        ScenarioDriver driver;
        // The level files go into the driver's own folder, so they must be written before
        // StartLevel looks for the level there.
        EXPECT_TRUE(tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()));
        RewardRunEngine engine;
        engine.camera.Mode = 3;
        RewardRunInterface ui;
        // The engine and the interface are attached before the level starts, so they are in place
        // from the first turn.
        driver.SetEngine(&engine);
        driver.SetPlayerInterface(&ui);
        EXPECT_TRUE(driver.StartLevel(tools::kSampleLevelName)) << driver.Environment().ReadMessageLog();
        CWorld& world = driver.World();
        const uint8_t previous[] = {5, 7, 43, 0};
        const uint8_t current[] = {49, 12, 0};
        // The level's lists (in the world's checksum) are the same in both
        // runs; only the shows differ.
        for (int32_t i = 0; i < 4; ++i)
            world.PreviousRewardId[i] = previous[i];
        // The count includes the closing 0, as in the loop above: three entries here, four there.
        for (int32_t i = 0; i < 3; ++i)
            world.CurrentRewardId[i] = current[i];
        for (int32_t frame = 1; frame <= kRewardShowFrames; ++frame) {
            // One turn has already run by frame 2. The previous rewards and the three alerts start
            // together, so they are in flight at the same time.
            if (tablets && frame == 2) {
                ui.ShowPreviousRewards();
                ui.ShowFightAlert(0, 0);
                ui.ShowAlarmAlert(0, 0);
                ui.ShowCallToArmsAlert(20 * 4096, 20 * 4096);
            }
            if (tablets && frame == 120)
                ui.ShowCurrentRewards();
            // Stopping early leaves fewer records than frames, which the caller's check on the
            // record count catches.
            if (!driver.RunFrame())
                break;
            // Called after the turn has run, so anything the tablets do to the world could only
            // show in a later turn's record.
            if (tablets)
                ui.UpdateRewardShow();
        }
        *sparkles = ui.sparkles;
        std::vector<TurnRecord> records = driver.Records();
        // The game is ended while the engine and the interface still exist: they are declared
        // after the driver and so are destroyed before it.
        driver.EndGame();
        return records;
    }

    std::vector<int32_t> saved;
};

TEST_F(RewardShowSampleRunTest, TabletsAndAlertsLeaveEveryTurnAsItWas)
{
    int64_t shown = 0;
    int64_t none = 0;
    const std::vector<TurnRecord> with = Run(true, &shown);
    const std::vector<TurnRecord> without = Run(false, &none);
    // Without this check the comparison below would also pass if no tablet had ever appeared,
    // since both runs would then be the same.
    EXPECT_GT(shown, 0) << "the tablets flew";
    EXPECT_EQ(none, 0);
    ASSERT_EQ(with.size(), size_t(kRewardShowFrames));
    EXPECT_EQ(ScenarioDriver::FirstDivergence(with, without), "");
}

// A live run records its packets while the reward show ends, then a second driver plays the
// recording without any interface. The player can reach the same end state there only through the
// recorded commands.
TEST_F(RewardShowSampleRunTest, TheShowsEndTravelsAsCommandsThatAPlaybackRepeats)
{
    std::vector<TurnRecord> live, played;
    std::string recording;
    uint32_t liveFlags = 0, playedFlags = 0, liveShown = 0, playedShown = 0;
    {
        ScenarioDriver driver;
        ASSERT_TRUE(tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()));
        RewardRunEngine engine;
        engine.camera.Mode = 3;
        RewardRunInterface ui;
        driver.SetEngine(&engine);
        driver.SetPlayerInterface(&ui);
        // Recording is requested before the level starts, so that the file covers the run from its
        // first turn.
        ASSERT_TRUE(driver.RecordTo("rewards"));
        ASSERT_TRUE(driver.StartLevel(tools::kSampleLevelName)) << driver.Environment().ReadMessageLog();
        CWorld& world = driver.World();
        CPlayer* player = world.GetPlayer(world.GetLocalPlayerId());
        ASSERT_NE(player, nullptr);
        // Set directly on the player and not by a command, so it is not part of the recording and
        // the playback has to set it again.
        player->PlayerFlags |= 1u << 21;
        ui.LevelEndFlag20 = 1;   // the level-end Esc's bit: the level finishes
        for (int32_t frame = 1; frame <= 80; ++frame) {
            if (frame == 2)
                ui.ShowCurrentRewards();   // an empty list: done at once
            // Until the turn runs the commands, the record keeps bit 21.
            if (player->CurrentRewardsShown == 0) {
                EXPECT_NE(player->PlayerFlags & (1u << 21), 0u) << frame;
            }
            if (!driver.RunFrame())
                break;
            ui.UpdateRewardShow();
        }
        EXPECT_EQ(ui.RewardShowEnded, 1);
        liveFlags = player->PlayerFlags;
        liveShown = player->CurrentRewardsShown;
        live = driver.Records();
        driver.EndGame();
        // The file is read once the game has ended, while the driver that owns the folder is still
        // in scope. The bytes outlive the block in a string.
        ASSERT_TRUE(fixtures::ReadFileBytes(driver.Environment().Folder() + "PacketRecord/rewards.sav", recording));
    }
    // The interface's own RewardShowEnded was checked above. This is the player's copy in the
    // world, which the commands set.
    EXPECT_EQ(liveShown, 1u);
    EXPECT_NE(liveFlags & (1u << 21), 0u) << "found by bit 20: bit 21 stays";
    {
        // Played back without the interface: the world runs the same
        // commands and ends with the same player.
        ScenarioDriver playback;
        // The second driver has a folder of its own, so it needs the level files again as well as
        // a PacketRecord directory holding the recording.
        ASSERT_TRUE(tools::MakeSampleLevelFiles().WriteAll(playback.Environment().Folder()));
        std::filesystem::create_directories(playback.Environment().Folder() + "PacketRecord");
        ASSERT_TRUE(fixtures::WriteFileBytes(playback.Environment().Folder() + "PacketRecord/rewards.sav",
                                             recording.data(), recording.size()));
        RewardRunEngine engine;
        engine.camera.Mode = 3;
        playback.SetEngine(&engine);
        // Chosen before StartLevel, which is called without a level name this time.
        ASSERT_TRUE(playback.PlayBack("rewards"));
        ASSERT_TRUE(playback.StartLevel()) << playback.Environment().ReadMessageLog();
        CWorld& world = playback.World();
        CPlayer* player = world.GetPlayer(world.GetLocalPlayerId());
        ASSERT_NE(player, nullptr);
        player->PlayerFlags |= 1u << 21;
        // Runs exactly as many frames as the live run recorded, so the two lists can be compared
        // turn by turn.
        played = playback.RunFrames(int32_t(live.size()));
        playedFlags = player->PlayerFlags;
        playedShown = player->CurrentRewardsShown;
        playback.EndGame();
    }
    // Matching turns alone would not show that the show's end was carried over, so the player's
    // flags and shown mark are compared as well.
    EXPECT_EQ(ScenarioDriver::FirstDivergence(live, played), "");
    EXPECT_EQ(playedFlags, liveFlags);
    EXPECT_EQ(playedShown, 1u);
}

} // namespace
