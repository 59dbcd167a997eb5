// Bridge things: the thing table and its handles, tile lists, floor
// contact and bounces, and the wall walk.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/bridge/EffectRig.h"

namespace bridgethingtest {

using effectrig::At;
using effectrig::Rig;

// Exercises bridge things through a minimal concrete one whose Finish sets a flag that IsFinished
// reports. Constructing a Probe claims a slot in the shared thing table and destroying it frees
// the slot, while SetPosition links it into the list of its tile and settles floor contact. Step
// and WalkWalls then move it against blocked tiles. Each test builds its Rig before its things, so
// the things are destroyed first.
class Probe : public CBridgeThing {
public:
    Probe() : CBridgeThing(kBridgeThingElement, 1) {}
    int32_t IsFinished() const override { return finished; }
    void Finish() override { finished = 1; }
    int32_t finished = 0;
};

} // namespace bridgethingtest

using namespace bridgethingtest;

TEST(BridgeThing, TheTableHolds4095AndTheNextTakesTheLowestFreeSlot)
{
    Rig rig;
    std::vector<std::unique_ptr<Probe>> things;
    // Slot 0 is never handed out, because index 0 means "no thing" in the cells and tile links.
    // That leaves 4095 of the 4096 slots.
    for (int32_t i = 0; i < kBridgeThingSlots - 1; ++i)
        things.push_back(std::make_unique<Probe>());
    EXPECT_EQ(BridgeThings::FreeCount(), 0);
    EXPECT_EQ(things.front()->Index, 1);
    EXPECT_EQ(things.back()->Index, 4095);
    // A full table does not stop the construction; the thing exists but has no slot, so callers
    // have to ask IsRegistered.
    Probe refused;
    EXPECT_FALSE(refused.IsRegistered()) << "the 4096th thing gets no slot";

    // Indexes start at 1, so element 99 holds slot 100, the one the next Probe must get.
    const uint16_t oldHandle = things[99]->GetHandle();
    EXPECT_EQ(BridgeThings::FromHandle(oldHandle), things[99].get());
    things[99].reset();
    EXPECT_EQ(BridgeThings::FromHandle(oldHandle), nullptr) << "a freed slot reads as gone";
    auto again = std::make_unique<Probe>();
    EXPECT_EQ(again->Index, 100);
    // The slot is the same but the handle differs, so a handle carries more than the index. That
    // is how a stale one is told from the new owner.
    EXPECT_NE(again->GetHandle(), oldHandle);
    EXPECT_EQ(BridgeThings::FromHandle(oldHandle), nullptr) << "a reused slot reads as gone through the old handle";
    EXPECT_EQ(BridgeThings::FromHandle(again->GetHandle()), again.get());
}

TEST(BridgeThing, TileListsKeepOrderWithinATileAndTakeTheHeadOnCrossing)
{
    Rig rig;
    Probe a;
    Probe b;
    a.SetPosition(At(3, 3, 100));
    b.SetPosition(At(3, 3, 100));
    uint16_t* cell = rig.bridge.GetBridgeCell(3, 3);
    ASSERT_NE(cell, nullptr);
    // The later arrival becomes the head of the list: b was placed second, so the cell names b and
    // b leads on to a.
    EXPECT_EQ(*cell & kBridgeCellThingMask, b.Index);
    EXPECT_EQ(b.TileNext, a.Index);

    // Moving within a tile must not relink the thing, or a would jump to the head here.
    a.SetPosition(At(3, 3, 200));  // same tile: the order stays
    EXPECT_EQ(*cell & kBridgeCellThingMask, b.Index);
    EXPECT_EQ(b.TileNext, a.Index);

    *cell |= 0x8000;  // the cell's upper bits are kept
    // The head leaves, so the cell must pass to a and a must lose its previous link. Only the
    // index bits may change, which the 0x8000 set above checks.
    b.SetPosition(At(4, 3, 100));
    EXPECT_EQ(*cell & kBridgeCellThingMask, a.Index);
    EXPECT_EQ(*cell & 0xE000, 0x8000);
    EXPECT_EQ(a.TilePrevious, 0);
    EXPECT_EQ(*rig.bridge.GetBridgeCell(4, 3) & kBridgeCellThingMask, b.Index);

    b.SetPosition(CFixedVector{-5, 100, 0});  // off the map: unlinked
    EXPECT_FALSE(b.Flags & kBridgeThingLinked);
    EXPECT_EQ(*rig.bridge.GetBridgeCell(4, 3) & kBridgeCellThingMask, 0);
}

TEST(BridgeThing, BouncesOffTheFloor)
{
    struct Case {
        int32_t vz;
        int32_t expectedVz;
    };
    const Case cases[] = {
        {-8192, 2048},                  // up 4096 after the bounce, squared down
        {-32768, (16384 * 247) >> 8},   // up 16384: scaled by 247/256
        {-400000, 200000},              // a large speed stays
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.world.SetFloorHeight(5, 5, 1000);
        Probe p;
        // Restitution is a fraction of 65536, so 32768 keeps half: the horizontal 800 and -600
        // become 400 and -300.
        p.Restitution = 32768;
        p.Velocity[0] = 800;
        p.Velocity[1] = -600;
        p.Velocity[2] = c.vz;
        // The target height 0 lies below the floor at 1000, so placing the thing is enough to
        // cause the contact; no Step is needed.
        p.SetPosition(At(5, 5, 0));
        EXPECT_EQ(p.Velocity[0], 400) << c.vz;
        EXPECT_EQ(p.Velocity[1], -300);
        // Half of each fall speed comes back, and slower ones lose more: -8192 gives 4096 and then
        // 2048, -32768 gives 16384 and then 15808, while -400000 gives 200000 with no further
        // loss.
        EXPECT_EQ(p.Velocity[2], c.expectedVz) << c.vz;
        EXPECT_EQ(p.Position.z, 1000 + 500) << "z = f + (f - z) x restitution";
    }
}

TEST(BridgeThing, HoverSettlesAndFinishOnContactFinishes)
{
    Rig rig;
    rig.world.SetFloorHeight(5, 5, 1000);
    Probe p;
    p.Flags |= kBridgeThingHover | kBridgeThingFinishOnContact;
    p.Velocity[2] = -500;
    p.Spin[0] = 7;
    p.SetPosition(At(5, 5, 0));
    // With the hover flag the thing rests exactly on the floor, and its fall speed and spin are
    // cleared instead of reflected.
    EXPECT_EQ(p.Position.z, 1000);
    EXPECT_EQ(p.Velocity[2], 0);
    EXPECT_EQ(p.Spin[0], 0);
    EXPECT_EQ(p.finished, 1);
}

TEST(BridgeThing, StepReflectsOffABlockedTileAndStaysInItsOwn)
{
    Rig rig;
    rig.world.BlockTile(6, 5);
    Probe p;
    p.SetPosition(At(5, 5, 0));
    p.Velocity[0] = 16 * 3000;  // 3000 world units a tick, towards the blocked tile
    ASSERT_EQ(p.Step(), 1);
    EXPECT_LT(p.Velocity[0], 0) << "the x velocity reflects";
    // A tile is 4096 units wide, so shifting by 12 gives the tile number.
    EXPECT_EQ(p.Position.x >> 12, 5);
    EXPECT_EQ(p.Position.y, At(5, 5).y);

    // Set only now, because with this flag the first wall contact would have ended the thing
    // instead of reflecting it.
    p.Flags |= kBridgeThingFinishOnContact;
    rig.world.BlockTile(4, 5);
    p.Velocity[0] = -16 * 4000;
    EXPECT_EQ(p.Step(), 0) << "a wall contact ends a finish-on-contact thing";
}

TEST(BridgeThing, WalkWallsCornerReflectsBothOnlyWhenBothSidesAreFree)
{
    Rig rig;
    rig.world.BlockTile(6, 6);
    Probe p;
    p.SetPosition(At(5, 5, 0));
    // Positions here are in sixteenths of a unit. The start is 96 units from both far sides, and a
    // move of 200 on each axis passes exactly through the corner into tile (6, 6), while (6, 5)
    // and (5, 6) stay free.
    int32_t x16 = (5 * 4096 + 4000) << 4;
    int32_t y16 = (5 * 4096 + 4000) << 4;
    int32_t velocity[3] = {16 * 200, 16 * 200, 0};
    // The answer is 1 when a wall was met and 0 when the way was clear, as the open-floor walk in
    // the next test shows.
    EXPECT_EQ(p.WalkWalls(x16, y16, velocity[0], velocity[1], velocity), 1);
    EXPECT_LT(velocity[0], 0);
    EXPECT_LT(velocity[1], 0);
    EXPECT_EQ((x16 >> 4) >> 12, 5);
    EXPECT_EQ((y16 >> 4) >> 12, 5);
}

TEST(BridgeThing, WalkWallsCrossesAtMostThirtyTwoTileSidesAStep)
{
    // The fastest a damaged definition can ask: between two walls a tile
    // apart the walk would go back and forth 32,768 times; it stops at the
    // 32nd side, still in its own tile. On open floor the same move ends
    // 32 tile sides away.
    Rig rig(64, 16);
    rig.world.BlockTile(4, 5);
    rig.world.BlockTile(6, 5);
    Probe p;
    p.SetPosition(At(5, 5, 0));
    int32_t x16 = (5 * 4096 + 2048) << 4;
    int32_t y16 = (5 * 4096 + 2048) << 4;
    // A tile is 65,536 of these sixteenths, so INT32_MAX asks for about 32,768 tiles in one step.
    int32_t velocity[3] = {INT32_MAX, 0, 0};
    EXPECT_EQ(p.WalkWalls(x16, y16, velocity[0], velocity[1], velocity), 1);
    EXPECT_EQ((x16 >> 4) >> 12, 5);
    EXPECT_EQ((y16 >> 4) >> 12, 5);

    Probe q;
    q.SetPosition(At(1, 9, 0));
    x16 = (1 * 4096 + 2048) << 4;
    y16 = (9 * 4096 + 2048) << 4;
    // Set again because the first walk can have changed the velocity it was given.
    velocity[0] = INT32_MAX;
    EXPECT_EQ(q.WalkWalls(x16, y16, velocity[0], velocity[1], velocity), 0);
    // From tile 1, 32 crossings end on the near edge of tile 33. The map is 64 tiles wide, so the
    // limit stops the walk, not the map's edge.
    EXPECT_EQ(x16, (1 + 32) * 4096 * 16) << "on the 32nd side crossed";
    EXPECT_EQ(y16, (9 * 4096 + 2048) << 4);
}

TEST(BridgeThing, ConnectSetsTheEffectSeedToOne)
{
    Rig rig;
    EXPECT_EQ(*BridgeThings::EffectSeed(), 1u);
    // The free count leaves out slot 0, so an empty table reports 4095.
    EXPECT_EQ(BridgeThings::FreeCount(), kBridgeThingSlots - 1);
}
