// The bridge's frame update: turn jumps, the effect-rate byte, the hand
// light, bump and shake, the reveal circle, tremors, the highlighted
// thing's look, and that a frame changes nothing of the world.
#include <gtest/gtest.h>

#include "game/bridge/BridgeFrameRig.h"
#include "game/support/WorldDoubles.h"
#include "game/world/LevelEvents.h"

namespace bridgeframetest {

using bridgeframerig::Rig;

// The next interface of a bare bridge: what the bridge's turn fields held
// when the engine's frame ran.
class TurnProbeEngine : public CEngineInterface {
public:
    // Keeps the turn field as it stands at the moment the bridge calls on, and answers 7, a value
    // the test can recognise when it comes back through the bridge.
    int32_t RenderFrame(const RenderTime*) override
    {
        // The cast is unchecked, so this probe belongs only behind a CBridge. With no outer
        // interface it records -1, which none of the cases expects.
        const CBridge* bridge = static_cast<const CBridge*>(OuterInterface);
        seenLastTurn = bridge ? bridge->LastRenderTurn : -1;
        return 7;
    }
    int32_t seenLastTurn = -1;
};

TEST(BridgeFrameTurns, AJumpOfFiveTurnsStartsAfresh)
{
    // A step of 4 turns (10 to 14) leaves the old turn in place for the engine's frame, so the
    // engine sees 10. From a step of 5 on (10 to 15) the field already holds the current turn when
    // the engine runs.
    struct Case {
        int32_t last, current, seen;
    } cases[] = {{10, 14, 10}, {10, 15, 15}, {10, 100, 100}, {10, 10, 10}};
    for (const Case& c : cases) {
        TurnProbeEngine engine;
        CBridge bridge;
        ASSERT_EQ(bridge.Connect(&engine), 1);
        bridge.LastRenderTurn = c.last;
        RenderTime time{c.current, 0};
        EXPECT_EQ(bridge.RenderFrame(&time), 7) << "the engine's answer";
        EXPECT_EQ(engine.seenLastTurn, c.seen) << c.last << " -> " << c.current;
        // Whichever way the step was handled, the field holds the drawn turn once the frame is
        // over, ready for the next comparison.
        EXPECT_EQ(bridge.LastRenderTurn, c.current);
        EXPECT_EQ(bridge.FrameCounter, 1);
        bridge.Disconnect();
    }
}

TEST(BridgeFrameTurns, EffectRateByte)
{
    // The rates fit 50 + fps * 205 / 14, rounded down and held between 50 and 255: 1 gives 64, 10
    // gives 196 and 14 reaches 255. A negative rate counts as 0. A billion times 205 does not fit
    // 32 bits, so that case also guards the order of limiting and multiplying.
    struct Case {
        int32_t fps;
        uint8_t rate;
    } cases[] = {{60, 255}, {0, 50}, {10, 196}, {-5, 50}, {1000000000, 255}, {14, 255}, {1, 64}};
    for (const Case& c : cases)
        EXPECT_EQ(CBridge::EffectRateFor(c.fps), c.rate) << c.fps;
}

// Gives the camera bounds of 65536 tiles each way and no locks, so that the positions the tests
// place lie well inside them.
class BridgeFrame : public Rig {
protected:
    void SetUp() override
    {
        Rig::SetUp();
        CCamera& c = bridge.Camera;
        c.MinBounds = CFixedVector{-(1 << 28), -(1 << 28), -(1 << 28)};
        c.MaxBounds = CFixedVector{1 << 28, 1 << 28, 1 << 28};
        c.LockFlags = 0;
    }
};

TEST_F(BridgeFrame, HandLightInTheFirstRowIsHiddenAndDark)
{
    CLight* light = bridge.FindLight(BridgeThings::FromHandle(bridge.HandLight));
    ASSERT_NE(light, nullptr);
    bridge.Camera.Mode = 2;
    // A y of 1000 is less than one tile of 4096, so the focus lies in row 0, at column 5.
    bridge.Camera.Position = CFixedVector{5 * 4096 + 100, 1000, 0};
    // Starts from a lit colour and a visible state, so that the dark and hidden result must come
    // from the frame.
    light->Colour[0] = light->Colour[1] = light->Colour[2] = 300;
    light->Render.StateByte |= kRenderVisible;
    Frame();
    EXPECT_FALSE(light->Render.StateByte & kRenderVisible);
    EXPECT_EQ(light->Colour[0], 0);
    // Inside the map it follows the focus, lit where the tile is marked
    // known.
    At(5, 5)->OwnerWord |= kOwnerRevealed;
    // Mode and position are set again before the frame, so that the result does not depend on what
    // the earlier frame did to the camera.
    bridge.Camera.Mode = 2;
    bridge.Camera.Position = CFixedVector{5 * 4096 + 100, 5 * 4096 + 200, 0};
    Frame();
    EXPECT_EQ(light->Position.x >> 12, 5);
    EXPECT_EQ(light->Position.y >> 12, 5);
    EXPECT_EQ(light->Colour[0], 511);
}

TEST_F(BridgeFrame, HandIsHiddenWhileTheLocalPlayerIsOutOrItsResultIsSettled)
{
    CLight* light = bridge.FindLight(BridgeThings::FromHandle(bridge.HandLight));
    CPlayer* player = world->GetPlayer(local);
    ASSERT_NE(light, nullptr);
    ASSERT_NE(player, nullptr);
    OpenFloor(4, 4, 8, 8);
    // Flag bit 19 or a settled status hides the hand; bit 18 alone does not.
    struct Case {
        uint32_t flags;
        int32_t status;
        bool hidden;
    } cases[] = {
        {0, kPlayerStatusPlaying, false},   {1u << 19, kPlayerStatusPlaying, true},
        {0, kPlayerStatusBeaten, true},     {0, kPlayerStatusWon, true},
        {0, kPlayerStatusLost, true},       {1u << 18, kPlayerStatusPlaying, false},
    };
    for (const Case& c : cases) {
        player->PlayerFlags = c.flags;
        player->Status = c.status;
        // A box away from 0 is set for each case, since a frame that hides the hand also clears
        // the box, and that is how the loop tells the two outcomes apart.
        bridge.SetHighlightBox(QvBox{5, 5, 6, 6}, 0);
        light->Render.StateByte |= kRenderVisible;
        bridge.Camera.Mode = 2;
        bridge.Camera.Position = CFixedVector{6 * 4096 + 100, 6 * 4096 + 200, 0};
        Frame();
        const bool reset = bridge.Highlight.Box.left == 0 && bridge.Highlight.Box.right == 0;
        EXPECT_EQ(reset, c.hidden) << c.flags << " " << c.status;
        if (c.hidden)
            EXPECT_FALSE(light->Render.StateByte & kRenderVisible);
        else
            EXPECT_EQ(light->Position.x >> 12, 6) << "the light follows the focus";
    }
    player->PlayerFlags = 0;
    player->Status = kPlayerStatusPlaying;
}

TEST_F(BridgeFrame, BumpDecaysOverEightFrames)
{
    bridge.StartCameraBump();
    // The offset falls by 200 a frame: 1500 - 7 * 200 = 100 on the eighth frame. The ninth stops
    // at 0 instead of passing to -100.
    const int32_t expected[] = {1500, 1300, 1100, 900, 700, 500, 300, 100, 0, 0};
    for (int32_t z : expected) {
        Frame();
        EXPECT_EQ(bridge.Camera.ViewOffset.z, z);
    }
}

TEST_F(BridgeFrame, ThreeShakesShakeThreeFrames)
{
    // Each call adds one frame of shaking, so the fourth and fifth frames below must be still.
    for (int32_t i = 0; i < 3; ++i)
        bridge.AddShake(1);
    const uint32_t worldSeed = world->GameSeed;
    int32_t shaken = 0;
    for (int32_t i = 0; i < 5; ++i) {
        Frame();
        const CFixedVector o = bridge.Camera.ViewOffset;
        EXPECT_GE(o.x, -100);
        EXPECT_LT(o.x, 100);
        EXPECT_GE(o.y, -100);
        EXPECT_LT(o.y, 100);
        shaken += (o.x != 0 || o.y != 0) ? 1 : 0;
        if (i >= 3) {
            EXPECT_EQ(o.x, 0);
            EXPECT_EQ(o.y, 0);
        }
    }
    // Two and not three, because a drawn offset can happen to be 0 on both axes.
    EXPECT_GE(shaken, 2) << "the draws come from the bridge's seed";
    EXPECT_EQ(bridge.CameraShake, 0);
    EXPECT_EQ(world->GameSeed, worldSeed) << "never the world's seed";
}

TEST_F(BridgeFrame, RevealCircleGrowsToFiveTilesAndShrinks)
{
    manager.GameTurn = 100;
    bridge.SetRevealCircle(100, 8, 8, 7);
    // The circle lasts 100 turns. At its first and last turn not even the centre is inside; at 42,
    // 50 and 58 a tile 4 away is. At 42 the tile at 13, 5 away, is already outside, as are those
    // across the map.
    struct Case {
        int32_t elapsed;
        int32_t x, y;
        int32_t inside;
    } cases[] = {
        {0, 8, 8, 0},    {0, 12, 8, 0},   {20, 12, 8, 0}, {42, 12, 8, 1}, {50, 12, 8, 1},
        {58, 12, 8, 1},  {80, 12, 8, 0},  {100, 8, 8, 0}, {42, 8, 8, 1},  {42, 13, 8, 0},
        {42, 14, 8, 0},  {42, 0, 8, 0},   {42, 15, 8, 0}, {42, 8, 14, 0},
    };
    for (const Case& c : cases) {
        manager.GameTurn = uint32_t(100 + c.elapsed);
        EXPECT_EQ(bridge.IsTileInRevealCircle(c.x, c.y), c.inside) << c.elapsed << ": " << c.x << "," << c.y;
    }
    // A radius of 0 reveals nothing beyond its own tile's rectangle.
    bridge.SetRevealCircle(100, 8, 8, 0);
    manager.GameTurn = 150;
    EXPECT_EQ(bridge.IsTileInRevealCircle(9, 8), 0);
    // A circle too short to grow shows its full size while it lasts, and
    // ends after its end turn.
    manager.GameTurn = 300;
    // The circle starts at turn 300 and its end turn is 317, so 318 is the first turn on which a
    // frame clears it.
    bridge.SetRevealCircle(17, 8, 8, 7);
    EXPECT_EQ(bridge.IsTileInRevealCircle(12, 8), 1);
    manager.GameTurn = 318;
    Frame(318);
    EXPECT_EQ(bridge.RevealCircle, 0);
    EXPECT_EQ(bridge.IsTileInRevealCircle(12, 8), 0);
}

TEST_F(BridgeFrame, TremorSixTilesAwayIsFoundButTooFar)
{
    // The tremor stands 6 tiles east of the centre of tile 2, 2, and its radius of 40960 is 10
    // tiles. The answer is still 0, so nearness is judged apart from the radius, while the entry
    // is filled in all the same.
    world->Tremors[0].WorldX = 2 * 4096 + 2048 + 6 * 4096;
    world->Tremors[0].WorldY = 2 * 4096 + 2048;
    world->Tremors[0].Radius = 40960;
    int32_t entry = -1;
    EXPECT_EQ(bridge.FindNearestWorldPoint(2, 2, &entry), 0);
    EXPECT_EQ(entry, 0);
    world->Tremors[3] = world->Tremors[0];
    // Two tiles closer leaves 4 tiles, which is near enough; the entry moves to the nearer tremor,
    // 3.
    world->Tremors[3].WorldX -= 2 * 4096;
    EXPECT_EQ(bridge.FindNearestWorldPoint(2, 2, &entry), 1);
    EXPECT_EQ(entry, 3);
    // Coordinates far off the map must give 0; 1 << 30 tiles in world units would not fit 32 bits.
    EXPECT_EQ(bridge.FindNearestWorldPoint(-70000, 1 << 30, &entry), 0);
}

TEST_F(BridgeFrame, TremorsThrowDustOnFreeTilesFromTheBridgeSeeds)
{
    ASSERT_TRUE(LoadEffects({44}));
    OpenFloor(4, 4, 10, 10);
    world->Tremors[0].WorldX = 7 * 4096;
    world->Tremors[0].WorldY = 7 * 4096;
    // Two tiles round 7, 7 keep the tremor within the floor opened from 4 to 10.
    world->Tremors[0].Radius = 2 * 4096;
    const uint32_t worldSeed = world->GameSeed;
    for (int32_t i = 0; i < 40; ++i) {
        // The turn stays at 1 for all the frames, so it is the clock, 40 * 60 ms = 2.4 s, that
        // moves the dust on.
        clock->AdvanceMilliseconds(60);
        Frame();
    }
    EXPECT_GT(EffectsOf(44), 0);
    for (CEffect* e = bridge.EffectList; e; e = e->Next)
        EXPECT_FALSE(world->IsTileBlocked(e->Position.x >> 12, e->Position.y >> 12));
    EXPECT_EQ(world->GameSeed, worldSeed);
    int32_t x = -1, y = -1;
    // Tile 7, 7 is open floor, yet a third argument of -1 finds nothing.
    EXPECT_EQ(bridge.FindFreeTileNear(7, 7, -1, &x, &y), 0);
    EXPECT_EQ(bridge.FindFreeTileNear(0, 0, 0, &x, &y), 0) << "rock all round the corner";
}

TEST_F(BridgeFrame, HighlightedThingIsRestoredExactlyAndStamped)
{
    DefineTrapType(1);
    CTrap* trap = AddTrap(1, enemy, 6, 6);
    ASSERT_NE(trap, nullptr);
    trap->RenderInfo.Tint[0] = 12;
    trap->RenderInfo.Tint[1] = 34;
    trap->RenderInfo.EffectValue[0] = 5;
    // Copied after the values were made non-zero, so that a frame which merely cleared the look
    // would fail as well.
    const CRenderInfo before = trap->RenderInfo;
    bridge.HighlightThing = trap->TagId;
    manager.GameTurn = 40;
    Frame(40);
    EXPECT_EQ(trap->RenderInfo.Tint[0], before.Tint[0]);
    EXPECT_EQ(trap->RenderInfo.Tint[1], before.Tint[1]);
    EXPECT_EQ(trap->RenderInfo.EffectValue[0], before.EffectValue[0]);
    EXPECT_EQ(trap->RenderInfo.GetChecksum(), before.GetChecksum());
    // The stamp lies three quarters of a second past the drawn turn, rounded down to whole turns.
    EXPECT_EQ(trap->HighlightStamp, 40 + (3 * GetTurnsPerSecond()) / 4);
    // A thing that went is forgotten.
    bridge.HighlightThing = 4000;
    Frame(41);
    EXPECT_EQ(bridge.HighlightThing, 0);
}

TEST_F(BridgeFrame, FramesChangeNothingOfTheWorld)
{
    ASSERT_TRUE(LoadEffects({44, 45, 117, 137}));
    OpenFloor(2, 2, 12, 12);
    world->Tremors[1].WorldX = 6 * 4096;
    world->Tremors[1].WorldY = 6 * 4096;
    world->Tremors[1].Radius = 3 * 4096;
    // Taken after the floor and the tremor are set up, because those do change the world; from
    // here on only the bridge acts.
    const uint32_t checksum = world->ComputeChecksum();
    const uint32_t seed = world->GameSeed;
    Message(kMessageReveal, 6 * 4096, 6 * 4096, 30 | (4 << 16));
    Message(kMessageShake, 10, 0, local);
    Message(kMessageCameraBump, 0, 0, local);
    Command(40, PackTileWord(0, 0), PackTileWord(15, 15));
    bridge.Highlight.Box = QvBox{2, 2, 5, 5};
    for (int32_t mode : {2, 3, 7, 1, 10}) {
        bridge.Camera.Mode = mode;
        for (int32_t i = 0; i < 10; ++i) {
            clock->AdvanceMilliseconds(37);
            // The turn starts again at 1 for each mode, so the frames also cover a step back from
            // 10 to 1.
            Frame(1 + i, i * 25);
        }
    }
    EXPECT_EQ(world->ComputeChecksum(), checksum);
    EXPECT_EQ(world->GameSeed, seed);
}

// The torch sound's volumes as they are set.
class VolumeSound : public gametest::RecordingSound {
public:
    SoundHandle SetSoundParameter(SoundHandle handle, int32_t parameter, int32_t value) override
    {
        if (parameter == 15)
            volumes.push_back(value);
        return handle;
    }
    std::vector<int32_t> volumes;
};

TEST_F(BridgeFrame, TorchSoundVolumeFallsWithDistanceAndNeverBelowZero)
{
    VolumeSound sound;
    // Declared after the sound, so it is destroyed first: the global sound system lets go of the
    // local object before that dies, even when an ASSERT leaves the test early.
    struct Restore {
        ~Restore() { SetSoundSystem(nullptr); }
    } restore;
    SetSoundSystem(&sound);
    bridge.Camera.Mode = 2;
    bridge.Camera.Position = CFixedVector{5 * 4096 + 10, 5 * 4096 + 10, 0};
    // The volumes fit 100 less 100 * d * d / (8192 * 8192), rounded down. At 4096 that takes off
    // 25 and leaves 75; at 8176 it takes off 99 and leaves 1. The diagonal torch is 8086 away on
    // both axes, which would take off about 194, so the volume is held at 0.
    struct Case {
        int32_t x, y;      // the torch, world units
        int32_t volume;
    } cases[] = {
        {5 * 4096 + 10 + 4096, 5 * 4096 + 10, 75},        // a tile away
        {6 * 4096 + 4090, 5 * 4096 + 10, 1},              // nearly two tiles
        {6 * 4096 + 4000, 6 * 4096 + 4000, 0},            // beyond two tiles in the 3 x 3
        {5 * 4096 + 10, 5 * 4096 + 10, 100},              // at the focus
    };
    for (const Case& c : cases) {
        CLight* torch = bridge.MakeLight(CFixedVector{c.x, c.y, 0}, 255, 255, 255, 128, 4096, kLightTile);
        ASSERT_NE(torch, nullptr);
        torch->LightFlags |= kLightTile;
        // Cleared after the torch is made, so that only what this frame sets is counted; even the
        // torch out of earshot must set its 0 once.
        sound.volumes.clear();
        bridge.Camera.Mode = 2;
        bridge.Camera.Position = CFixedVector{5 * 4096 + 10, 5 * 4096 + 10, 0};
        Frame();
        EXPECT_EQ(sound.volumes.size(), 1u) << c.x << "," << c.y;
        if (!sound.volumes.empty()) {
            EXPECT_EQ(sound.volumes[0], c.volume) << c.x << "," << c.y;
        }
        // Removed before the next case, so that each frame has a single torch to choose.
        bridge.DestroyLight(torch);
    }
    // No torch near: the sound stops.
    Frame();
    EXPECT_EQ(bridge.TorchSound, 0u);
}

} // namespace bridgeframetest
