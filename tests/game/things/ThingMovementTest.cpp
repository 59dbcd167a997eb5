// The movement step of moving things.
#include <gtest/gtest.h>

#include <memory>

#include "game/things/Door.h"
#include "game/things/ThingTestSupport.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"

using namespace thingtest;

namespace {

// Pins how Move carries a thing through one turn in a 16 x 16 tile world. Each test puts a flying
// creature, or a soldier where gravity matters, at a known spot, writes its velocities directly
// and compares position and force after Move, so no full game turn runs. Positions count 4096
// units to a tile, and a velocity is worth a sixteenth of its value in units per move. MapMovement
// adds solid terrain, barrier tiles and a door to the same setup, and has to undo its global and
// list entries before the world goes away.
class ThingMovement : public ThingWorld {
protected:
    // A flying creature (no gravity) in the middle of the map.
    CCreature* Flyer(int32_t z = 0) { return Creature(local, Centre(8), Centre(8), z, kFlyer); }
};

} // namespace

TEST_F(ThingMovement, WithoutVelocityNothingMoves)
{
    CCreature* creature = Flyer();
    const CFixedVector before = creature->Position;
    // Moving is set beforehand so the test shows that Move clears the flag itself when there is no
    // velocity, rather than leaving it as it was.
    creature->Moving = 1;
    EXPECT_EQ(creature->Move(), 0);
    EXPECT_EQ(creature->Moving, 0);
    EXPECT_EQ(creature->Position.x, before.x);
}

TEST_F(ThingMovement, TheVelocityIsWalkedInSixteenthsAndTheOneTurnPartIsUsedUp)
{
    struct Case {
        const char* name;
        CFixedVector force;
        CFixedVector transitive;
        int32_t dx;
        int32_t dy;
    };
    // The expected offsets are the summed velocities divided by 16, with the fraction cut: 1000 /
    // 16 gives 62, 300000 / 16 gives 18750, and -1600 with another -1600 gives -200.
    const Case cases[] = {
        {"a quarter tile in one step", {16384, 0, 0}, {}, 1024, 0},
        {"one sub-step for 1,000", {1000, 0, 0}, {}, 62, 0},
        {"300,000 in 16 sub-steps", {300000, 0, 0}, {}, 18750, 0},
        {"both velocities", {16000, -1600, 0}, {0, -1600, 0}, 1000, -200},
    };
    for (const Case& c : cases) {
        CCreature* creature = Flyer();
        creature->ForceVelocity = c.force;
        creature->TransitiveVelocity = c.transitive;
        EXPECT_EQ(creature->Move(), 1) << c.name;
        EXPECT_EQ(creature->Moving, 1) << c.name;
        EXPECT_EQ(creature->Position.x, Centre(8) + c.dx) << c.name;
        EXPECT_EQ(creature->Position.y, Centre(8) + c.dy) << c.name;
        EXPECT_EQ(creature->TransitiveVelocity.y, 0) << c.name;
        // The pilot keeps its own copy of the position in units 16 times finer; Move must update
        // both, or steering would work from a stale place.
        EXPECT_EQ(creature->Pilot.pos.x, creature->Position.x * 16) << c.name;
        things().DestroyCreature(creature->TagId);
    }
}

TEST_F(ThingMovement, AirFrictionDampsTheHorizontalForce)
{
    struct Case {
        uint16_t friction;
        int32_t after;
    };
    // Friction counts in 4096ths of the force: with 1024 the force keeps 3072 / 4096, so 10000
    // becomes 7500, and 4096 removes it. For 5000, above the full scale, the expected result is
    // half the force.
    const Case cases[] = {{0, 10000}, {1024, 7500}, {4096, 0}, {5000, 5000}};
    for (const Case& c : cases) {
        // The flyer starts at height 1000 so that it is in the air; the sink of -160 takes it down
        // by just 10 units, well clear of the floor.
        CCreature* creature = Flyer(1000);
        creature->AirFriction = c.friction;
        creature->ForceVelocity = CFixedVector{10000, -10000, -160};
        creature->Move();
        EXPECT_EQ(creature->ForceVelocity.x, c.after) << c.friction;
        EXPECT_EQ(creature->ForceVelocity.y, -c.after) << c.friction;
        EXPECT_EQ(creature->ForceVelocity.z, -160) << "the vertical force is not damped";
        things().DestroyCreature(creature->TagId);
    }
}

TEST_F(ThingMovement, AThingWhoseForceDecayedBelow128StopsWithoutMoving)
{
    CCreature* creature = Flyer();
    // Both parts lie below 128, so they are set to zero before any walking. Otherwise 100 / 16
    // would still have moved the creature 6 units.
    creature->ForceVelocity = CFixedVector{100, 20, 0};
    EXPECT_EQ(creature->Move(), 0);
    EXPECT_EQ(creature->Position.x, Centre(8));
    EXPECT_EQ(creature->ForceVelocity.x, 0);
    EXPECT_EQ(creature->ForceVelocity.y, 0);
}

TEST_F(ThingMovement, AFallingThingGainsSpeedUntilItLands)
{
    GetGlobalVariables()->Gravity = 4;
    CCreature* creature = Creature(local, Centre(8), Centre(8), 3000);   // a soldier does not fly
    EXPECT_EQ(creature->IsFlying(), 0);
    // Gravity acts before the walk: 4 becomes a downward force of 1024, and the same move already
    // drops the creature by 1024 / 16 = 64.
    creature->Move();
    EXPECT_EQ(creature->ForceVelocity.z, -1024);
    EXPECT_EQ(creature->Position.z, 3000 - 64);
    creature->Move();
    EXPECT_EQ(creature->ForceVelocity.z, -2048);
    // With 64 more per move the drops add up to 2880 after nine moves and pass 3000 in the tenth,
    // so the limit of 20 merely keeps a failing fall from looping forever.
    for (int32_t turn = 0; turn < 20 && creature->Position.z > 0; ++turn)
        creature->Move();
    EXPECT_EQ(creature->Position.z, 0);
    EXPECT_EQ(creature->ForceVelocity.z, 0) << "landing stops the fall";
    creature->Move();
    EXPECT_EQ(creature->ForceVelocity.z, 0) << "on the floor nothing pulls";
}

TEST_F(ThingMovement, AFlyerWithOnlyASmallSinkTakesAllOfIt)
{
    CCreature* creature = Flyer(5000);
    creature->ForceVelocity = CFixedVector{0, 0, -10};
    creature->Move();
    EXPECT_EQ(creature->Position.z, 4990) << "below a sixteenth per sub-step the whole velocity is taken";
    // -32 is large enough for the usual sixteenth, so the creature sinks 2 units, from 4990 to
    // 4988, while the -10 above was taken whole.
    creature->ForceVelocity = CFixedVector{0, 0, -32};
    creature->Move();
    EXPECT_EQ(creature->Position.z, 4988);
}

TEST_F(ThingMovement, AThingBouncesOffTheMapsEdgeAlongX)
{
    // The walk would cover 1000 units with 500 left to the edge at 65536, so its single sub-step
    // ends outside the map. Move still returns 1, because a bounce counts as moving.
    CCreature* creature = Creature(local, 16 * kTile - 500, Centre(8), 0, kFlyer);
    creature->ForceVelocity = CFixedVector{16000, 3200, 0};
    EXPECT_EQ(creature->Move(), 1);
    EXPECT_EQ(creature->ForceVelocity.x, -8000) << "reversed and halved";
    EXPECT_EQ(creature->ForceVelocity.y, 3200) << "kept";
    EXPECT_EQ(creature->Position.x, 16 * kTile - 500) << "the walk's one sub-step was blocked";
    EXPECT_EQ(creature->Moving, 1);
}

TEST_F(ThingMovement, AThingBouncesOffTheMapsEdgeAlongY)
{
    // 300 units from the edge at y 0, a step of -1000 would end at -700. The blocked axis turns
    // from -16000 to 8000 and x keeps its force.
    CCreature* creature = Creature(local, Centre(8), 300, 0, kFlyer);
    creature->ForceVelocity = CFixedVector{3200, -16000, 0};
    creature->Move();
    EXPECT_EQ(creature->ForceVelocity.y, 8000);
    EXPECT_EQ(creature->ForceVelocity.x, 3200);
}

TEST_F(ThingMovement, WillReachFloor)
{
    world->SetFloorHeight(8, 8, 100);
    CCreature* creature = Flyer(500);
    // The gap to the floor is 500 - 100 = 400 units, and a sink of 16 * 400 covers exactly that in
    // one turn, so touching the floor counts as reaching it.
    creature->ForceVelocity = CFixedVector{0, 0, -16 * 400};
    EXPECT_EQ(creature->WillReachFloor(), 1);
    creature->ForceVelocity.z = -16 * 399;
    EXPECT_EQ(creature->WillReachFloor(), 0);
    // The force alone falls one unit short; the transitive -16 supplies that unit, which shows
    // that the two velocities are added before the test.
    creature->TransitiveVelocity.z = -16;
    EXPECT_EQ(creature->WillReachFloor(), 1);
}

namespace {

// A map with a solid terrain (9), a tile creatures do not walk onto (shape
// 4) and a closed door (orientation 0: its frame spans x 512 .. 3584 of its
// tile).
class MapMovement : public ThingMovement {
protected:
    void SetUp() override
    {
        ThingMovement::SetUp();
        ASSERT_EQ(world->TerrainTypes.Allocate(16), 1);
        TerrainDefinition& rock = world->TerrainTypes.Records[9];
        rock.Id = 9;
        rock.Flags = kTerrainSolid;
        // The terrain table is global but points at a record owned by this world, so TearDown has
        // to clear the entry before the world is destroyed.
        TerrainTypeTable[9] = &rock;
    }
    void TearDown() override
    {
        TerrainTypeTable[9] = nullptr;
        if (m_door) {
            // The door was made outside the thing manager, so the fixture must unlink it from the
            // tile's list before freeing it, and while the map still exists. The tile here has to
            // match the one used in Door().
            RemoveFromTagList<CThing>(world->Map.GetMapElement(10, 8)->MapWhoHead, m_door.get(), &CThing::MapWhoNode);
            m_door.reset();
        }
        ThingMovement::TearDown();
    }
    // A solid tile blocks movers too, as the map makes it.
    void SolidTile(int32_t x, int32_t y)
    {
        world->Map.GetMapElement(uint32_t(x), uint32_t(y))->TerrainType = 9;
        world->Map.Navigation->SetTileShape(x, y, kShapeSolid);
        world->BlockTile(x, y);
    }
    CDoor* Door()
    {
        m_door = std::make_unique<CDoor>();
        m_door->Type = kThingDoor;
        m_door->Position = CFixedVector{Centre(10), Centre(8), 0};
        InsertTagListHead<CThing>(world->Map.GetMapElement(10, 8)->MapWhoHead, m_door.get(), &CThing::MapWhoNode);
        return m_door.get();
    }
    std::unique_ptr<CDoor> m_door;
};

} // namespace

TEST_F(MapMovement, ASolidTileTurnsTheThingBack)
{
    SolidTile(9, 8);
    CCreature* creature = Creature(local, 9 * kTile - 100, Centre(8), 0, kFlyer);
    // 8000 / 16 = 500 units from a spot 100 units before tile 9, so the step would end inside the
    // solid tile. Just the blocked axis is reversed and halved.
    creature->ForceVelocity = CFixedVector{8000, 1600, 0};
    EXPECT_EQ(creature->Move(), 1);
    EXPECT_EQ(creature->ForceVelocity.x, -4000) << "x was blocked";
    EXPECT_EQ(creature->ForceVelocity.y, 1600);
    EXPECT_LT(creature->Position.x, 9 * kTile);
    SolidTile(8, 9);
    creature->ForceVelocity = CFixedVector{0, 16000, 0};
    creature->MoveTo(CFixedVector{Centre(8), 9 * kTile - 100, 0});
    creature->Move();
    EXPECT_EQ(creature->ForceVelocity.y, -8000) << "y was blocked";
}

TEST_F(MapMovement, ACreatureDoesNotStepOntoABarrierTileButMovesOnIt)
{
    world->Map.Navigation->SetTileShape(9, 8, 4);
    world->Map.Navigation->SetTileShape(8, 8, 0);
    CCreature* creature = Creature(local, 9 * kTile - 100, Centre(8), 0, kFlyer);
    creature->ForceVelocity = CFixedVector{8000, 0, 0};
    creature->Move();
    EXPECT_LT(creature->Position.x, 9 * kTile) << "the barrier counts as the map's edge";
    EXPECT_EQ(creature->ForceVelocity.x, -4000);
    world->Map.Navigation->SetTileShape(10, 8, 4);
    creature->MoveTo(CFixedVector{Centre(9), Centre(8), 0});
    // Already standing on shape 4, the creature is not turned back and gets its full 32000 / 16 =
    // 2000 units.
    creature->ForceVelocity = CFixedVector{32000, 0, 0};
    creature->Move();
    EXPECT_EQ(creature->Position.x, Centre(9) + 2000) << "from one barrier tile to the next";
}

TEST_F(MapMovement, AClosedDoorsFrameStopsThingsThatStartOutsideIt)
{
    CDoor* door = Door();
    CCreature* outside = Creature(local, Centre(9), Centre(8), 0, kFlyer);
    // From 38912 the step would end at 41912, past the frame's near side at 41472 (tile 10 starts
    // at 40960, plus 512).
    outside->ForceVelocity = CFixedVector{48000, 0, 0};   // 3000 units: into the frame
    outside->Move();
    EXPECT_LT(outside->Position.x, 10 * kTile + 512);
    EXPECT_LT(outside->ForceVelocity.x, 0);

    // A creature that starts in the frame walks through it.
    CCreature* inside = Creature(local, Centre(10), Centre(8), 0, kFlyer);
    // The start at 43008 and the end at 44008 both lie within the frame, which runs from 41472 to
    // 44544.
    inside->ForceVelocity = CFixedVector{16000, 0, 0};
    inside->Move();
    EXPECT_EQ(inside->Position.x, Centre(10) + 1000);

    door->DoorOpen = 1;
    outside->MoveTo(CFixedVector{Centre(9), Centre(8), 0});
    outside->ForceVelocity = CFixedVector{48000, 0, 0};
    outside->Move();
    EXPECT_EQ(outside->Position.x, Centre(9) + 3000) << "an open door stops nothing";
}
