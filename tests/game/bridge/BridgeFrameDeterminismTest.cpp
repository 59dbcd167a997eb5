// Drawing frames changes nothing of the simulation: the sample level runs
// with the bridge in front of the 3-D engine on the software device, the
// local player's camera, view and tile-mark commands acting on the bridge
// after every turn, effects, lights, the hand light, a reveal circle,
// shakes and a highlighted creature. Headless (no frame) and windowed (0
// to 3 frames a turn, the clock moving 1 to 100 ms between them) record
// the same per-turn seeds, checksums and world-log hashes, in a
// multiplayer game (where the frames also keep the dig marks) and in a
// single-player one. A game of either kind recorded while its frames were
// drawn plays back the same turns from its recording with frames and
// without.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/PCEngineInterface.h"
#include "fixtures/TempDir.h"
#include "game/bridge/Bridge.h"
#include "game/creatures/Creature.h"
#include "game/support/ScenarioDriver.h"
#include "game/world/Tag.h"
#include "library/GameSettings.h"
#include "library/Settings.h"
#include "library/gfx/Surface.h"
#include "platform/Clock.h"
#include "tools/SampleEffects.h"
#include "tools/SampleLevel.h"

namespace bridgeframedeterminism {

using gametest::ScenarioDriver;
using gametest::TurnRecord;

#ifdef DEEPS_SCENARIO_SANITIZED
constexpr int32_t kTurns = 300;
#else
constexpr int32_t kTurns = 2000;
#endif

// The software device over a 320 x 240, 16-bit memory back buffer. A
// headless one begins no frame, so the game manager draws none.
class SoftwareEngine : public CPCEngineInterface {
public:
    SoftwareEngine() : pixels(size_t(320) * 240 * 2) {}
    std::vector<uint8_t> pixels;
    bool drawing = true;
    int32_t BeginFrame() override { return drawing ? CPCEngineInterface::BeginFrame() : 0; }

protected:
    void GetScreenSize(int32_t& width, int32_t& height) override
    {
        width = 320;
        height = 240;
    }
    bool LockBackBuffer(QvSurface& surface) override
    {
        surface.Init(QvSize{320, 240}, PixelFormatRGB565, pixels.data(), 0);
        return true;
    }
    void UnlockBackBuffer() override {}
    bool IsAppActive() override { return true; }
    bool ScreenModeChanged() override { return false; }
};

// A small generator of the test's own (never the world's).
struct Dice {
    uint32_t state;
    uint32_t Next(uint32_t range)
    {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % range;
    }
};

struct Run {
    std::vector<TurnRecord> records;
    int32_t frames = 0;
    int32_t effectsSeen = 0;
    std::string saved;   // the saved game after the last turn, camera block reset
};

// The commands of turn t for the local player: camera moves, zooms, turns,
// mode changes, marks, feedback effects.
std::vector<PlayerCommand> CommandsOf(int32_t turn, uint16_t local, Dice& dice)
{
    std::vector<PlayerCommand> out;
    auto add = [&](int32_t type, int32_t p1 = 0, int32_t p2 = 0, int32_t p3 = 0) {
        PlayerCommand c;
        c.Type = type;
        c.Param1 = p1;
        c.Param2 = p2;
        c.Param3 = p3;
        c.Player = local;
        out.push_back(c);
    };
    switch (turn % 12) {
    case 0: add(3, int32_t(dice.Next(2000)) - 1000, int32_t(dice.Next(2000)) - 1000, 0); break;
    case 1: add(7, int32_t(dice.Next(3)) - 1); break;
    case 2: add(9, int32_t(dice.Next(64)), 0, 0); break;
    case 3: add(40, PackTileWord(int32_t(dice.Next(20)), int32_t(dice.Next(20))),
                PackTileWord(int32_t(dice.Next(20)), int32_t(dice.Next(20)))); break;
    case 4: add(126, 1, int32_t(dice.Next(3)) - 1, int32_t(dice.Next(2))); break;
    case 5: add(111, int32_t(dice.Next(20 * 4096)), int32_t(dice.Next(20 * 4096))); break;
    case 6: add(41, PackTileWord(0, 0), PackTileWord(int32_t(dice.Next(20)), int32_t(dice.Next(20)))); break;
    case 7: add(131, int32_t(dice.Next(20)), int32_t(dice.Next(20))); break;
    case 8: add(15, (turn / 12) % 3 == 0 ? 2 : 3); break;
    case 9: add(42, PackTileWord(int32_t(dice.Next(20)), int32_t(dice.Next(20))), 1); break;
    case 10: add(133, 64); break;
    default: add(116, int32_t(dice.Next(3))); break;
    }
    return out;
}

uint16_t SomeCreature(int32_t turn)
{
    int32_t skip = turn % 5;
    for (uint32_t tag = 1; tag < uint32_t(kTagTableSize); ++tag) {
        if (!IsTagAlive(tag) || !TagCast<CCreature>(GetTaggedObject(tag)))
            continue;
        if (skip-- == 0)
            return uint16_t(tag);
    }
    return 0;
}

// The presentation a game's bridge goes through after every turn, on this
// machine alone: effects, a shake and a reveal now and then, the highlight
// following a creature, and (when drawing) 0 to 3 frames.
void PresentAfterTurn(CBridge& bridge, ScenarioDriver& d, Dice& frameDice, bool drawing, platform::ManualClock* clock,
                      Run& run)
{
    const int32_t turn = int32_t(d.Records().size());
    const uint16_t local = d.World().GetLocalPlayerId();
    if (turn % 25 == 0) {
        const ViewStartTile start = d.World().GetViewStartTile();
        const CFixedVector at{start.X * 4096 + 2048, start.Y * 4096 + 2048, 1024};
        bridge.CreateEffect(2 + (turn / 25) % 5, local, at, at, 0, nullptr);
    }
    if (turn % 50 == 0) {
        bridge.ProcessEngineMessage(GameMessage{4, 0, local, 10});
        bridge.ProcessEngineMessage(GameMessage{10 * 4096, 10 * 4096, 40 | (5 << 16), 13});
    }
    bridge.SetHighlightBox(QvBox{turn % 7, turn % 5, turn % 7 + 1 + turn % 3, turn % 5 + 1}, SomeCreature(turn));
    if (!drawing)
        return;
    // As a game the game manager drew this turn's frame and these come on
    // top at the same clock time (the driver's clock moves one turn a
    // frame); otherwise the clock moves 1 to 100 ms before each.
    const uint32_t frames = frameDice.Next(4);
    for (uint32_t i = 0; i < frames; ++i) {
        if (clock)
            clock->AdvanceMilliseconds(1 + frameDice.Next(100));
        RenderTime time{turn, int32_t(frameDice.Next(256))};
        if (bridge.BeginFrame()) {
            bridge.RenderFrame(&time);
            bridge.Begin2D();
            bridge.End2D();
            bridge.EndFrame();
            ++run.frames;
        }
        for (CEffect* e = bridge.EffectList; e; e = e->Next)
            ++run.effectsSeen;
    }
}

Run RunSample(int32_t gameMode, bool windowed)
{
    ScenarioDriver::Options options;
    options.GameMode = gameMode;
    ScenarioDriver driver(std::move(options));
    platform::ManualClock clock(uint64_t(1000) * 1000);
    SoftwareEngine engine;
    CBridge bridge;
    Run run;
    std::string why;
    EXPECT_EQ(tools::WriteSampleEffects(driver.Environment().Folder(), &why), 0) << why;
    EXPECT_EQ(bridge.Connect(&engine), 1);
    EXPECT_EQ(driver.Manager().AttachEngine(&bridge, &GetSettings().Video), 1);
    Dice commandDice{7};
    Dice frameDice{99};
    driver.SetAfterTurn([&](ScenarioDriver& d) {
        const int32_t turn = int32_t(d.Records().size());
        const uint16_t local = d.World().GetLocalPlayerId();
        for (const PlayerCommand& command : CommandsOf(turn, local, commandDice))
            if (bridge.HandlesWorldMessage(command.Type))
                bridge.ProcessWorldMessage(command);
        PresentAfterTurn(bridge, d, frameDice, windowed, &clock, run);
    });
    if (!tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()) ||
        !driver.Load(tools::kSampleLevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    driver.Run(kTurns);
    run.records = driver.Records();
    // The camera is the one block that may differ: both runs save it reset.
    bridge.Camera.Reset();
    const std::string path = (std::filesystem::path(driver.Environment().Folder()) / "Frames.sav").string();
    EXPECT_EQ(driver.World().SaveGame(path.c_str()), 1);
    EXPECT_TRUE(fixtures::ReadFileBytes(path, run.saved));
    driver.Manager().DetachEngine();
    bridge.Disconnect();
    return run;
}

void ExpectSameRuns(int32_t gameMode)
{
    const Run headless = RunSample(gameMode, false);
    const Run windowed = RunSample(gameMode, true);
    ASSERT_EQ(headless.records.size(), size_t(kTurns));
    EXPECT_EQ(ScenarioDriver::FirstDivergence(headless.records, windowed.records), "");
    EXPECT_EQ(windowed.records, headless.records);
    EXPECT_FALSE(headless.saved.empty());
    EXPECT_TRUE(windowed.saved == headless.saved) << "the saved games differ beyond the camera block";
    EXPECT_GT(windowed.frames, kTurns) << "frames were drawn between the turns";
    EXPECT_GT(windowed.effectsSeen, 0) << "effects lived through the frames";
}

// The sample level played as a game with the bridge in front of the
// software engine: recorded live (the local player's camera, view and mark
// commands as input, frames drawn), or played back from a recording
// (recording non-null; no input), drawing frames or none.
Run PlayGame(int32_t gameMode, const std::string* recording, bool drawing, std::string* recorded)
{
    ScenarioDriver::Options options;
    options.GameMode = gameMode;
    ScenarioDriver driver(std::move(options));
    SoftwareEngine engine;
    engine.drawing = drawing;
    CBridge bridge;
    Run run;
    std::string why;
    EXPECT_EQ(tools::WriteSampleEffects(driver.Environment().Folder(), &why), 0) << why;
    if (!tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder())) {
        ADD_FAILURE() << "the sample level";
        return run;
    }
    EXPECT_EQ(bridge.Connect(&engine), 1);
    driver.SetEngine(&bridge);
    const std::string folder = driver.Environment().Folder() + "PacketRecord/";
    bool started = false;
    if (recording) {
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(fixtures::WriteFileBytes(folder + "frames.sav", recording->data(), recording->size()));
        started = driver.PlayBack("frames") && driver.StartLevel();
    } else {
        started = driver.RecordTo("frames") && driver.StartLevel(tools::kSampleLevelName);
        Dice commandDice{7};
        const uint16_t local = driver.World().GetLocalPlayerId();
        for (int32_t turn = 1; started && turn <= kTurns; ++turn)
            for (const PlayerCommand& command : CommandsOf(turn, local, commandDice))
                driver.AddInput(turn, command);
    }
    if (!started) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        bridge.Disconnect();
        return run;
    }
    Dice frameDice{99};
    driver.SetAfterTurn([&](ScenarioDriver& d) { PresentAfterTurn(bridge, d, frameDice, drawing, nullptr, run); });
    run.records = driver.RunFrames(kTurns);
    driver.EndGame();
    bridge.Disconnect();
    if (recorded) {
        EXPECT_TRUE(fixtures::ReadFileBytes(folder + "frames.sav", *recorded));
    }
    return run;
}

void ExpectSamePlayback(int32_t gameMode)
{
    std::string recording;
    const Run live = PlayGame(gameMode, nullptr, true, &recording);
    ASSERT_EQ(live.records.size(), size_t(kTurns));
    ASSERT_FALSE(recording.empty());
    const Run headless = PlayGame(gameMode, &recording, false, nullptr);
    const Run windowed = PlayGame(gameMode, &recording, true, nullptr);
    EXPECT_EQ(ScenarioDriver::FirstDivergence(live.records, headless.records), "");
    EXPECT_EQ(ScenarioDriver::FirstDivergence(live.records, windowed.records), "");
    EXPECT_EQ(headless.frames, 0);
    EXPECT_GT(windowed.frames, 0) << "frames were drawn between the turns";
    EXPECT_GT(live.effectsSeen, 0) << "effects lived through the frames";
}

} // namespace bridgeframedeterminism

TEST(BridgeFrameDeterminism, MultiplayerGameRunsTheSameTurnsWithAndWithoutFrames)
{
    bridgeframedeterminism::ExpectSameRuns(3);
}

TEST(BridgeFrameDeterminism, SinglePlayerGameRunsTheSameTurnsWithAndWithoutFrames)
{
    bridgeframedeterminism::ExpectSameRuns(1);
}

TEST(BridgeFrameDeterminism, PlaybackOfARecordedGameRunsItsTurnsWithAndWithoutFrames)
{
    bridgeframedeterminism::ExpectSamePlayback(1);
}

TEST(BridgeFrameDeterminism, PlaybackOfARecordedMultiplayerGameRunsItsTurnsWithAndWithoutFrames)
{
    bridgeframedeterminism::ExpectSamePlayback(3);
}
