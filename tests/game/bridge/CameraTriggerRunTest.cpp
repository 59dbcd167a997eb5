// The level script's camera actions on the sample level: the local
// player's trigger tree looks at a point, looks at it from an angle for a
// while, flies the sample camera path from it, locks and frees the
// camera, and adds 1 to the level score in every turn its camera is at
// rest (condition 72). In a multiplayer game the camera is always at
// rest, so a run that updates the camera in every frame between turns and
// one that draws none record the same per-turn seeds, checksums and
// world-log hashes. In a single-player game with a window the score
// stops while the path flies; headless no frame moves the camera and the
// score never stops.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/PCEngineInterface.h"
#include "fixtures/WorldDataWriter.h"
#include "game/bridge/Bridge.h"
#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/things/Shot.h"
#include "game/things/ThingManager.h"
#include "game/world/Tag.h"
#include "game/support/ScenarioDriver.h"
#include "library/GameSettings.h"
#include "library/Settings.h"
#include "library/DataPaths.h"
#include "library/gfx/Surface.h"
#include "platform/Clock.h"
#include "platform/Window.h"
#include "tools/SampleCameraPaths.h"
#include "tools/SampleEffects.h"
#include "tools/SampleLevel.h"

namespace cameratriggerrun {

using gametest::ScenarioDriver;
using gametest::TurnRecord;

#ifdef DEEPS_SCENARIO_SANITIZED
constexpr int32_t kCtTurns = 120;
#else
constexpr int32_t kCtTurns = 400;
#endif
constexpr uint8_t kCtPoint = 1;      // the action point the camera looks at
constexpr int32_t kCtPathAt = 20;    // seconds: the path starts
constexpr int32_t kCtScoreIndex = 128;

constexpr int32_t CtD(uint8_t b0, uint8_t b1 = 0, uint8_t b2 = 0, uint8_t b3 = 0)
{
    return int32_t(uint32_t(b0) | (uint32_t(b1) << 8) | (uint32_t(b2) << 16) | (uint32_t(b3) << 24));
}

// The sample level's files with an action point over tiles (10, 10) to
// (12, 12) and the local player's script (times in seconds, as stored):
//   When 1 turn >= 2 s, once:   look at point 1
//   When 2 turn >= 10 s, once:  look at point 1 from 90 degrees for 3 s
//   When 3 turn >= 20 s, once:  fly path 1 from point 1
//   When 4 turn >= 40 s, once:  lock the camera
//   When 5 turn >= 50 s, once:  free the camera
//   When 6 camera at rest, every turn: score += 1
fixtures::LevelFileSet ScriptedSampleFiles()
{
    tools::SampleLevelContent content = tools::MakeSampleLevelContent();
    fixtures::ThingEntry point;
    point.kind = fixtures::worlddata::kThingActionPoint;
    point.bytes = fixtures::ActionPointThing(10, 10, 12, 12, 0, 0, 0, kCtPoint, 0).Bytes();
    content.things.things.push_back(point);
    // The local player's record, as the sample writes it, now with the
    // script's root.
    const std::vector<uint8_t> plain =
        fixtures::PlayerRecord(tools::kSampleLocalPlayer, 3000, 0, tools::kSampleViewColumn, tools::kSampleViewRow, "")
            .Bytes();
    int32_t rooted = 0;
    for (std::vector<uint8_t>& player : content.players) {
        if (player == plain) {
            player = fixtures::PlayerRecord(tools::kSampleLocalPlayer, 3000, 1, tools::kSampleViewColumn,
                                            tools::kSampleViewRow, "")
                         .Bytes();
            ++rooted;
        }
    }
    EXPECT_EQ(rooted, 1) << "the sample's local player record";
    fixtures::TriggersChunk triggers;
    auto when = [&](int16_t id, uint8_t type, int32_t data1, int32_t data2, int16_t next, int16_t child,
                    uint8_t repeat) {
        triggers.entries.push_back({213, fixtures::TriggerNodeBytes(data1, data2, id, next, child, type, repeat), {}});
    };
    auto action = [&](int16_t id, uint8_t type, int32_t data1, int32_t data2) {
        triggers.entries.push_back({214, fixtures::TriggerNodeBytes(data1, data2, id, 0, 0, type, 0), {}});
    };
    when(1, 34, CtD(5), 2, 2, -1, 1);
    when(2, 34, CtD(5), 10, 3, -2, 1);
    when(3, 34, CtD(5), kCtPathAt, 4, -3, 1);
    when(4, 34, CtD(5), 40, 5, -4, 1);
    when(5, 34, CtD(5), 50, 6, -5, 1);
    when(6, 72, 0, 0, 0, -6, 255);
    action(-1, 26, CtD(kCtPoint), 0);
    action(-2, 27, CtD(kCtPoint, 8, 90, 0), 3);
    action(-3, 31, CtD(uint8_t(tools::kSampleCameraPathNumber), kCtPoint), 0);
    action(-4, 38, CtD(0), 0);
    action(-5, 38, CtD(1), 0);
    action(-6, 7, CtD(uint8_t(kCtScoreIndex), 0x12), 1);
    triggers.whenCount = 6;
    triggers.actionCount = 6;

    fixtures::LevelFileSet files = tools::MakeSampleLevelFiles();
    const std::string maps = std::string("data/editor/Maps/") + tools::kSampleLevelName;
    EXPECT_TRUE(files.Files().count(maps + "Players.vld")) << "the sample's file names";
    files.Add(maps + "Players.vld",
              fixtures::WorldDataWriter().AddRecords(fixtures::worlddata::kPlayer, content.players).Build());
    files.Add(maps + "Things.vld", fixtures::WorldDataWriter().AddThings(content.things).Build());
    files.Add(maps + "Triggers.vld", fixtures::WorldDataWriter().AddTriggers(triggers).Build());
    return files;
}

// Every 40 turns, in every run alike, a shot of one of the level's
// creatures at another that the engine draws as a three-bolt lightning
// (whose jags come from the process-wide generator, never the world's).
bool ShootLightning(CWorld& world)
{
    static AnimationRecord bolt;
    bolt.Kind = 7;
    bolt.Flags = kAnimationPresent;
    bolt.SetParameterU32(0, 7);
    CCreature* pair[2] = {};
    int32_t found = 0;
    for (int32_t tag = 1; tag < kTagTableSize && found < 2; ++tag) {
        if (!IsTagAlive(uint16_t(tag)))
            continue;
        CThing* thing = TagCast<CThing>(ThingTagTable[tag]);
        if (thing && thing->Type == kThingCreature)
            pair[found++] = static_cast<CCreature*>(thing);
    }
    if (found < 2 || world.GetNumberOfShotTypes() == 0)
        return false;
    CShot* shot = nullptr;
    CFixedVector launch = pair[0]->Position;
    launch.z += 1024;
    if (GetThingManager()->CreateShot(world.GetShotTypeIdAt(0), pair[0]->PlayerId, launch, 0, &shot, 0) != 1 || !shot)
        return false;
    shot->TargetThing = pair[1]->TagId;
    shot->CastByThingId = pair[0]->TagId;
    shot->RenderInfo.Animation = &bolt;
    shot->RenderInfo.StateByte |= kRenderVisible;
    return true;
}

// The software device over a 320 x 240, 16-bit memory back buffer; one
// that does not draw begins no frame.
class CtEngine : public CPCEngineInterface {
public:
    CtEngine() : pixels(size_t(320) * 240 * 2) {}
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

struct CtRun {
    std::vector<TurnRecord> records;
    std::vector<int32_t> scores;     // the level score after each turn
    int32_t frames = 0;
    int32_t pathTurns = 0;           // turns after which the camera flew its path
    int32_t bolts = 0;               // lightning shots made
    bool started = false;
};

// The sample level with the script for kCtTurns turns, the bridge in front
// of the software engine; drawing: 2 frames a turn, 125 ms apart, each
// updating the camera.
CtRun RunScripted(int32_t gameMode, bool drawing)
{
    ScenarioDriver::Options options;
    options.GameMode = gameMode;
    ScenarioDriver driver(std::move(options));
    platform::ManualClock clock(uint64_t(1000) * 1000);
    CtEngine engine;
    engine.drawing = drawing;
    CBridge bridge;
    CtRun run;
    const std::string folder = driver.Environment().Folder();
    std::string why;
    EXPECT_EQ(tools::WriteSampleEffects(folder, &why), 0) << why;
    EXPECT_EQ(tools::WriteSampleCameraPaths(folder, &why), 0) << why;
    int32_t result = 0;
    EXPECT_EQ(MountWadArchive(&result, GetSettings().Paths.PathFiles, "%sdata\\Paths.wad", folder.c_str()), 0);
    EXPECT_TRUE(ScriptedSampleFiles().WriteAll(folder));
    EXPECT_EQ(bridge.Connect(&engine), 1);
    EXPECT_EQ(driver.Manager().AttachEngine(&bridge, &GetSettings().Video), 1);
    driver.SetAfterTurn([&](ScenarioDriver& d) {
        run.scores.push_back(d.World().GetLevelScore());
        if (bridge.Camera.PathPoints != nullptr)
            ++run.pathTurns;
        if (d.Records().size() % 40 == 20 && ShootLightning(d.World()))
            ++run.bolts;
        if (!drawing)
            return;
        for (int32_t i = 0; i < 2; ++i) {
            clock.AdvanceMilliseconds(125);
            RenderTime time{int32_t(d.Records().size()), 128 * i};
            if (bridge.BeginFrame()) {
                bridge.RenderFrame(&time);
                bridge.Begin2D();
                bridge.End2D();
                bridge.EndFrame();
                ++run.frames;
            }
        }
    });
    run.started = driver.Load(tools::kSampleLevelName);
    if (!run.started) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
    } else {
        EXPECT_EQ(driver.World().GetPlayer(driver.World().GetLocalPlayerId())->TriggerRoot, 1);
        driver.Run(kCtTurns);
        run.records = driver.Records();
    }
    driver.Manager().DetachEngine();
    bridge.Disconnect();
    GetSettings().Paths.PathFiles.UnmountAll();
    return run;
}

// Chooses the display back end for one test and puts the headless one back.
class CtBackend {
public:
    explicit CtBackend(platform::DisplayBackend backend)
    {
        if (backend == platform::DisplayBackend::Sdl && !std::getenv("SDL_VIDEODRIVER"))
            setenv("SDL_VIDEODRIVER", "dummy", 1);
        chosen = platform::SelectDisplayBackend(backend);
    }
    ~CtBackend() { platform::SelectDisplayBackend(platform::DisplayBackend::Headless); }
    bool chosen = false;
};

} // namespace cameratriggerrun

TEST(CameraTriggerRun, AMultiplayerGameRunsTheSameTurnsWhetherFramesMoveTheCameraOrNot)
{
    using namespace cameratriggerrun;
    const int32_t mode = GetSettings().Game.GameMode;
    const CtRun headless = RunScripted(3, false);
    const CtRun windowed = RunScripted(3, true);
    GetSettings().Game.GameMode = mode;
    ASSERT_TRUE(headless.started && windowed.started);
    ASSERT_EQ(headless.records.size(), size_t(kCtTurns));
    EXPECT_EQ(ScenarioDriver::FirstDivergence(headless.records, windowed.records), "");
    EXPECT_EQ(windowed.records, headless.records);
    EXPECT_GT(windowed.frames, kCtTurns);
    EXPECT_EQ(headless.frames, 0);
    // The script ran: the path flew, and the camera counted at rest in
    // every turn (the score counts every turn of both runs).
    EXPECT_GT(windowed.pathTurns, 0);
    EXPECT_GT(windowed.bolts, 0);
    EXPECT_EQ(windowed.scores, headless.scores);
    EXPECT_EQ(headless.scores.back(), kCtTurns);
}

TEST(CameraTriggerRun, ASinglePlayerCameraPathHoldsConditionSeventyTwoOnlyWithAWindow)
{
    using namespace cameratriggerrun;
    // Headless: no frame moves the camera and it is always at rest.
    {
        CtBackend backend(platform::DisplayBackend::Headless);
        ASSERT_TRUE(backend.chosen);
        const CtRun headless = RunScripted(1, false);
        ASSERT_TRUE(headless.started);
        ASSERT_EQ(headless.scores.size(), size_t(kCtTurns));
        for (size_t i = 0; i < headless.scores.size(); ++i)
            EXPECT_EQ(headless.scores[i], int32_t(i) + 1) << i;
    }
    // With a window the path flies in the frames between turns; while it
    // flies condition 72 does not hold and the score stands still, and
    // once it has landed the score counts again.
    CtBackend backend(platform::DisplayBackend::Sdl);
    if (!backend.chosen)
        GTEST_SKIP() << "SDL2's video cannot start here, not even its dummy driver";
    const CtRun windowed = RunScripted(1, true);
    ASSERT_TRUE(windowed.started);
    ASSERT_EQ(windowed.scores.size(), size_t(kCtTurns));
    EXPECT_GT(windowed.pathTurns, 0);
    int32_t still = 0;
    for (size_t i = 1; i < windowed.scores.size(); ++i)
        still += windowed.scores[i] == windowed.scores[i - 1];
    EXPECT_GT(still, 0) << "the score stood still while the path flew";
    EXPECT_LT(windowed.scores.back(), kCtTurns);
    EXPECT_GT(windowed.scores.back(), kCtTurns / 2) << "and counted again once it had landed";
}
