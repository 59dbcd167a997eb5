// The camera keeps the engine's view in step with its mode: the ground-view
// flag in the video settings and the engine's tile cache flush (sent to the
// bridge's next engine as its flush command) when the view enters or leaves
// a ground mode, command 21's flush, and mode blends that finish out of the
// thing-bound views 1 and 2 as in every other mode.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "fixtures/CameraWriter.h"
#include "game/bridge/Bridge.h"
#include "game/bridge/Camera.h"
#include "game/creatures/Creature.h"
#include "library/Settings.h"
#include "library/VideoSettings.h"
#include "library/gfx/SystemServices.h"
#include "platform/Clock.h"

namespace cameraviewchangetest {

// Counts the tile cache flushes the engine is sent.
class FlushCountingEngine : public CEngineInterface {
public:
    int32_t HandlesWorldMessage(int32_t type) override { return type == kEngineCommandFlushTiles ? 1 : 0; }
    int32_t ProcessWorldMessage(const PlayerCommand& command) override
    {
        flushes += command.Type == kEngineCommandFlushTiles ? 1 : 0;
        return 1;
    }
    int32_t flushes = 0;
};

fixtures::CameraModeDefinitionSpec ViewChangeDefinition(uint8_t mode, bool ground)
{
    fixtures::CameraModeDefinitionSpec d;
    d.mode = mode;
    d.defaultHeight = ground ? 2048 : 4096;
    d.minHeight = 0;
    d.maxHeight = 12288;
    d.viewRadius = 8192;
    d.maxViewRadius = 40000;
    d.distance = ground ? 0 : 8192;
    d.minDistance = ground ? 0 : 1024;
    d.maxDistance = ground ? 1 : 20000;
    d.projection = 4096;
    d.minProjection = 1024;
    d.maxProjection = 8192;
    d.angle = ground ? 0 : 300;
    return d;
}

class CameraViewChange : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.emplace(1000000000ull);
        InitTimer();
        savedSpec = GetSettings().Video.MachineSpecLevel;
        savedGameMode = GetSettings().Game.GameMode;
        savedGroundView = GetSettings().Video.GroundView;
        GetSettings().Video.MachineSpecLevel = 10;
        GetSettings().Game.GameMode = 1;
        bridge = std::make_unique<CBridge>();
        ASSERT_EQ(bridge->Connect(&engine), 1);
        bridge->MapWidth = 32;
        bridge->MapHeight = 32;
        for (uint8_t mode : {3, 4, 5, 9})
            Define(ViewChangeDefinition(mode, false));
        for (uint8_t mode : {1, 2, 10, 11})
            Define(ViewChangeDefinition(mode, true));
        cam().SetModeImmediate(3, 0);
        Frame();
        engine.flushes = 0;
    }
    void TearDown() override
    {
        bridge->Disconnect();
        bridge.reset();
        GetSettings().Video.MachineSpecLevel = savedSpec;
        GetSettings().Game.GameMode = savedGameMode;
        GetSettings().Video.GroundView = savedGroundView;
        clock.reset();
        InitTimer();
    }
    CCamera& cam() { return bridge->Camera; }
    void Define(const fixtures::CameraModeDefinitionSpec& spec)
    {
        const std::vector<uint8_t> record = fixtures::CameraModeDefinitionCallback(spec);
        cam().SetModeDefinition(record.data(), int32_t(record.size()));
    }
    // Frames of 40 ms for the given time, as the bridge's frame update
    // runs the camera.
    void Run(uint32_t ms)
    {
        for (uint32_t t = 0; t < ms; t += 40) {
            clock->AdvanceMilliseconds(40);
            Frame();
        }
    }
    void Frame() { cam().Update(1, 0); }
    int32_t GroundView() const { return GetSettings().Video.GroundView; }

    std::optional<platform::ManualClock> clock;
    FlushCountingEngine engine;
    std::unique_ptr<CBridge> bridge;
    int32_t savedSpec = 0;
    int32_t savedGameMode = 0;
    int32_t savedGroundView = 0;
};

TEST_F(CameraViewChange, TheGroundViewFlushesTheTilesAndRaisesTheFlag)
{
    // Into the ground view: the mode stays 3 through the 2000 ms blend, and
    // its end flushes the tiles and raises the flag.
    cam().SetMode(10, 0);
    Run(1960);
    EXPECT_EQ(cam().Mode, 3);
    EXPECT_EQ(GroundView(), 0);
    EXPECT_EQ(engine.flushes, 0);
    Run(80);
    EXPECT_EQ(cam().Mode, 10);
    EXPECT_EQ(GroundView(), 1);
    EXPECT_GE(engine.flushes, 1);

    // Out to the map view: the flag falls at once, and the tiles built for
    // the ground view (which shows unrevealed tiles) are flushed by the
    // next frame.
    engine.flushes = 0;
    cam().SetMode(3, 0);
    EXPECT_EQ(GroundView(), 0);
    Frame();
    EXPECT_EQ(cam().Mode, 3);
    EXPECT_GE(engine.flushes, 1);
    engine.flushes = 0;
    Run(2400);
    EXPECT_EQ(GroundView(), 0);
    EXPECT_EQ(engine.flushes, 0) << "no flush while the view stays a map view";
}

TEST_F(CameraViewChange, AnImmediateGroundViewFlushesAtOnce)
{
    cam().SetModeImmediate(10, 0);
    EXPECT_EQ(cam().Mode, 10);
    EXPECT_EQ(GroundView(), 1);
    EXPECT_GE(engine.flushes, 1);
    // A camera read back in a ground mode: the next frame flushes for it.
    cam().SetModeImmediate(3, 0);
    Frame();
    engine.flushes = 0;
    cam().Mode = 10;
    Frame();
    EXPECT_EQ(engine.flushes, 1);
}

TEST_F(CameraViewChange, CommandTwentyOneFlushesTheTiles)
{
    PlayerCommand end;
    end.Type = 21;
    end.Param1 = 0;
    end.Param3 = bridge->GetLocalPlayerId();
    EXPECT_EQ(bridge->ProcessWorldMessage(end), 1);
    EXPECT_EQ(engine.flushes, 1);
    // Another player's command is not this machine's view.
    end.Param3 = bridge->GetLocalPlayerId() + 1;
    EXPECT_EQ(bridge->ProcessWorldMessage(end), 1);
    EXPECT_EQ(engine.flushes, 1);
}

TEST_F(CameraViewChange, BlendsOutOfTheThingViewsFinish)
{
    // Possession (the first-person view, 2) of one creature, then of
    // another, then the view that follows a thing (1), then the free close
    // view (10): each class-1 change keeps the mode until its 500 ms blend
    // ends, which it must reach whatever the mode.
    auto first = std::make_unique<CCreature>();
    first->Position = CFixedVector{5 * 4096, 6 * 4096, 0};
    first->Angle = 700;
    auto second = std::make_unique<CCreature>();
    second->Position = CFixedVector{9 * 4096, 4 * 4096, 0};
    second->Angle = 100;
    cam().SetMode(2, first->TagId);
    Run(2040);
    ASSERT_EQ(cam().Mode, 2);
    ASSERT_FALSE(cam().IsBlending());

    const struct {
        int32_t mode;
        uint16_t thing;
        int32_t x;
    } steps[] = {{2, second->TagId, 9 * 4096}, {1, first->TagId, 5 * 4096}, {2, second->TagId, 9 * 4096},
                 {10, 0, 9 * 4096}};
    int32_t from = 2;
    for (const auto& step : steps) {
        cam().SetMode(step.mode, step.thing);
        EXPECT_EQ(cam().Mode, from) << step.mode;
        EXPECT_TRUE(cam().IsBlending()) << step.mode;
        Run(480);
        EXPECT_TRUE(cam().IsBlending()) << step.mode;
        Run(40);
        EXPECT_FALSE(cam().IsBlending()) << "from " << from << " to " << step.mode;
        EXPECT_EQ(cam().Mode, step.mode);
        EXPECT_EQ(cam().Position.x, step.x) << step.mode;
        from = step.mode;
    }
}

} // namespace cameraviewchangetest
