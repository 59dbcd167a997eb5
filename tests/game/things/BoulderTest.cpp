// The rolling boulder (object type 74, state 17): the turn table at walls,
// a reversal keeping its sideways part, the junction's draw, the step from
// centre line to centre line, the speed's share of the strength, the strike
// budget and its targets, the wear of the ground, and the boulder trap's
// shot that sets one rolling.
#include <gtest/gtest.h>

#include "fixtures/DoorDefinitionWriter.h"
#include "fixtures/TrapDefinitionWriter.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/Shot.h"
#include "game/things/ShotProcess.h"
#include "game/things/TrapTestSupport.h"
#include "game/world/GlobalVariables.h"
#include "game/world/MapElement.h"
#include "library/Random.h"

using namespace traptest;

namespace {

constexpr uint8_t kBoulder = kObjectTypeBoulder;
constexpr uint8_t kFragile = 60;    // type flag 0x20000: a boulder damages it
constexpr uint8_t kSturdy = 61;     // no flag: passed over
constexpr uint8_t kRockTerrain = 9;
constexpr uint8_t kWaterTerrain = 10;
constexpr uint8_t kLavaTerrain = 11;
constexpr uint8_t kSightTrap = 1;
constexpr uint8_t kTriggerTrap = 3;
constexpr uint8_t kDoorType = 1;

// Sides run clockwise from north. The numbers index the table of tiles ahead in the wall test, and
// are also what BoulderStepToCentre reports as the side travelled towards.
constexpr int32_t N = 0, E = 1, S = 2, W = 3;

// Adds three terrains, three object types and the level values a boulder reads to the trap world.
// Most tests then call one stage of the boulder's turn alone (wall turn, step, roll, strikes,
// ground), so its numbers can be checked without the others; ProcessBoulder runs the turn as a
// whole.
class Boulders : public TrapWorld {
protected:
    void SetUp() override
    {
        TrapWorld::SetUp();
        // Must come before the Terrain calls, which write into these records by index and keep
        // their addresses. Sixteen records cover the ids 9 to 11 used here.
        ASSERT_EQ(world->TerrainTypes.Allocate(16), 1);
        Terrain(kRockTerrain, kTerrainSolid);
        Terrain(kWaterTerrain, kTerrainWater);
        Terrain(kLavaTerrain, kTerrainLava);
        for (uint8_t id : {kBoulder, kFragile, kSturdy}) {
            world->AddObjectType(id);
            // Half of this width, 1024, is the boulder's own share of its striking reach.
            world->objectTypes[id].Width = 2048;
        }
        world->objectTypes[kBoulder].Flags = 0x10000;   // no obstruction of its own
        world->objectTypes[kBoulder].Health = 1000;
        // Struck by boulders (0x20000) and damageable (0x200000).
    world->objectTypes[kFragile].Flags = 0x20000 | 0x200000 | 0x10000;
        world->objectTypes[kFragile].Health = 300;
        world->objectTypes[kSturdy].Flags = 0x10000;
        // Starting values the tests rely on: 159 at 100 makes a strike worth half the target's
        // maximum health, and 160 at 100 makes the speed fall in full proportion to the strength
        // lost. Tests that need another rule overwrite them.
        SetValue(159, 100);
        SetValue(160, 100);
        SetValue(161, 0);
        SetValue(162, 0);
    }
    void TearDown() override
    {
        // The table entries point into the world's terrain records, so they are cleared while
        // those records still exist, before the base class tears down.
        for (uint8_t id : {kRockTerrain, kWaterTerrain, kLavaTerrain})
            TerrainTypeTable[id] = nullptr;
        TrapWorld::TearDown();
    }
    // A terrain needs both its record and its entry in the lookup table. Tiles hold only the id,
    // so Set and Rock rely on this having run for that id.
    void Terrain(uint8_t id, uint32_t flags)
    {
        TerrainDefinition& terrain = world->TerrainTypes.Records[id];
        terrain.Id = id;
        terrain.Flags = flags;
        TerrainTypeTable[id] = &terrain;
    }
    void Set(int32_t x, int32_t y, uint8_t terrain) { Tile(x, y)->TerrainType = terrain; }
    void Rock(int32_t x, int32_t y) { Set(x, y, kRockTerrain); }
    static void SetValue(int32_t id, uint32_t value) { GetGlobalVariables()->SetValue(id, value); }

    // A rolling boulder of the owner at a point.
    CObject* Boulder(int32_t x, int32_t y, int32_t vx, int32_t vy, int32_t health = 1000, int32_t speed = 1024,
                     uint16_t owner = 0)
    {
        // An owner of 0, the default, stands for the local player. Strength, speed, used damage
        // and direction are all set here, so the results do not hang on what creation put there.
        CObject* boulder = nullptr;
        EXPECT_EQ(things().CreateObject(kBoulder, owner ? owner : local, CFixedVector{x, y, 0}, &boulder), 1);
        if (!boulder)
            return nullptr;
        boulder->Health = health;
        boulder->SetBoulderSpeed(speed);
        boulder->SetBoulderDamage(0);
        boulder->SetBoulderDirection(vx, vy);
        // 0, 0 means no preferred way, which leaves an open junction to the random draw.
        boulder->SetBoulderPrefered(0, 0);
        boulder->SetState(17);
        return boulder;
    }
    CObject* Make(uint8_t type, int32_t x, int32_t y)
    {
        CObject* object = nullptr;
        EXPECT_EQ(things().CreateObject(type, neutral, CFixedVector{x, y, 0}, &object), 1);
        return object;
    }
    // Draws from a copy of the game seed, so it foretells the next draw of that range and leaves
    // the world's seed as it was. Call it directly before the code under test: any draw in between
    // makes the forecast wrong.
    uint32_t PeekRandom(uint32_t range) const
    {
        uint32_t seed = world->GameSeed;
        return Random(range, &seed, "test", 0);
    }
};

// ---- Walls ----

TEST_F(Boulders, TurnsAtAWallByTheTable)
{
    struct Case {
        const char* name;
        int32_t side;
        int32_t vx, vy;     // travelling
        bool a, b;          // side tiles obstructed (A west or north, B east or south)
        int32_t wantX, wantY;
    };
    // One blocked side sends the boulder to the other; two blocked sides send it back. For "north,
    // A only" the rocks are at (8, 7) ahead and (7, 8) to the west, so (0, -4096) becomes (4096,
    // 0), east.
    const Case cases[] = {
        {"north, A only", N, 0, -4096, true, false, 4096, 0},
        {"north, B only", N, 0, -4096, false, true, -4096, 0},
        {"north, both", N, 0, -4096, true, true, 0, 4096},
        {"south, A only", S, 0, 4096, true, false, 4096, 0},
        {"south, B only", S, 0, 4096, false, true, -4096, 0},
        {"south, both", S, 0, 4096, true, true, 0, -4096},
        {"west, A only", W, -4096, 0, true, false, 0, 4096},
        {"west, B only", W, -4096, 0, false, true, 0, -4096},
        {"west, both", W, -4096, 0, true, true, 4096, 0},
        {"east, A only", E, 4096, 0, true, false, 0, 4096},
        {"east, B only", E, 4096, 0, false, true, 0, -4096},
        {"east, both", E, 4096, 0, true, true, -4096, 0},
    };
    // Offsets of the tile ahead, indexed by side: N gives (0, -1), which from tile (8, 8) is (8,
    // 7).
    const int32_t ahead[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CObject* boulder = Boulder(Centre(8), Centre(8), c.vx, c.vy);
        ASSERT_NE(boulder, nullptr);
        // Travelling north or south the side tiles lie west and east, at (7, 8) and (9, 8);
        // travelling west or east they lie north and south, at (8, 7) and (8, 9).
        const bool vertical = c.side == N || c.side == S;
        Rock(8 + ahead[c.side][0], 8 + ahead[c.side][1]);
        if (c.a)
            vertical ? Rock(7, 8) : Rock(8, 7);
        if (c.b)
            vertical ? Rock(9, 8) : Rock(8, 9);
        EXPECT_EQ(boulder->BoulderTurnAtWall(c.side), 1);
        EXPECT_EQ(boulder->BoulderVX(), c.wantX);
        EXPECT_EQ(boulder->BoulderVY(), c.wantY);
        EXPECT_EQ(boulder->BoulderDamage(), 100) << "a tenth of the health";
        // The map is shared by the cases, so the tiles around the boulder go back to terrain 0; a
        // rock left over would block a side in the next case.
        for (int32_t y = 7; y <= 9; ++y)
            for (int32_t x = 7; x <= 9; ++x)
                Set(x, y, 0);
        boulder->Kill();
    }
}

TEST_F(Boulders, NoWallAheadNoTurnAndNoWear)
{
    CObject* boulder = Boulder(Centre(8), Centre(8), 0, -4096);
    Rock(7, 8);
    Rock(9, 8);
    // The tile ahead is what decides: with both sides blocked but the front open the call returns
    // 0 and changes neither direction nor damage.
    EXPECT_EQ(boulder->BoulderTurnAtWall(N), 0);
    EXPECT_EQ(boulder->BoulderVY(), -4096);
    EXPECT_EQ(boulder->BoulderDamage(), 0);
}

TEST_F(Boulders, AReversalKeepsTheSidewaysPartOfASlap)
{
    // The forward part is deliberately not 4096: the reversal sets it to the full 4096 the other
    // way instead of flipping it to 3900, while the 1200 sideways stays.
    CObject* boulder = Boulder(Centre(8), Centre(8), 1200, -3900);
    Rock(8, 7);
    Rock(7, 8);
    Rock(9, 8);
    EXPECT_EQ(boulder->BoulderTurnAtWall(N), 1);
    EXPECT_EQ(boulder->BoulderVX(), 1200);
    EXPECT_EQ(boulder->BoulderVY(), 4096);
}

TEST_F(Boulders, OffTheMapCountsAsAWall)
{
    // At the north-west corner: ahead (north) and A (west) lie off the map.
    CObject* boulder = Boulder(Centre(0), Centre(0), 0, -4096);
    // East, tile (1, 0), is the one open side left, so the result is that of the "north, A only"
    // case.
    EXPECT_EQ(boulder->BoulderTurnAtWall(N), 1);
    EXPECT_EQ(boulder->BoulderVX(), 4096);
    EXPECT_EQ(boulder->BoulderVY(), 0);
}

TEST_F(Boulders, AtAJunctionAPreferredWayIsAlwaysTakenElseTheSeedDraws)
{
    // A T-junction: a wall ahead, open both ways.
    Rock(8, 7);
    for (int8_t prefered : {int8_t(-1), int8_t(1)}) {
        CObject* boulder = Boulder(Centre(8), Centre(8), 0, -4096);
        // For a boulder travelling north the horizontal preference counts: -1 is west and 1 is
        // east, which is why the expected speed is simply the preference times 4096.
        boulder->SetBoulderPrefered(0, prefered);
        const uint32_t seed = world->GameSeed;
        EXPECT_EQ(boulder->BoulderTurnAtWall(N), 1);
        EXPECT_EQ(boulder->BoulderVX(), prefered * 4096);
        EXPECT_EQ(boulder->BoulderVY(), 0);
        EXPECT_EQ(world->GameSeed, seed) << "no draw with a preferred way";
        boulder->Kill();
    }
    // Each turn moves the seed on, so the six rounds compare six successive draws with their
    // forecasts.
    for (int32_t draw = 0; draw < 6; ++draw) {
        CObject* boulder = Boulder(Centre(8), Centre(8), 0, -4096);
        // Taken after the boulder is made and before it turns, so forecast and turn start from the
        // same seed. A draw of 0 means west, 1 means east.
        const int32_t expected = PeekRandom(2) == 0 ? -4096 : 4096;
        const uint32_t seed = world->GameSeed;
        EXPECT_EQ(boulder->BoulderTurnAtWall(N), 1);
        EXPECT_EQ(boulder->BoulderVX(), expected);
        EXPECT_NE(world->GameSeed, seed);
        boulder->Kill();
    }
    // Travelling east the vertical preference decides.
    Rock(9, 8);
    CObject* east = Boulder(Centre(8), Centre(8), 4096, 0);
    east->SetBoulderPrefered(1, 0);
    EXPECT_EQ(east->BoulderTurnAtWall(E), 1);
    EXPECT_EQ(east->BoulderVX(), 0);
    EXPECT_EQ(east->BoulderVY(), 4096);
}

// ---- Stepping ----

TEST_F(Boulders, AStepStopsAtTheFirstCentreLineAhead)
{
    // sx, sy is the step asked for and restX, restY the part left over. stopped is 1 when a centre
    // line was reached, and side is then the direction in which it was crossed.
    struct Case {
        const char* name;
        int32_t x, y, sx, sy;
        int32_t stopped, side;
        int32_t atX, atY, restX, restY;
    };
    const int32_t c8 = Centre(8);
    // Centre lines lie 4096 apart. Stepping 5000 from one line reaches the next with 5000 - 4096 =
    // 904 left. In the diagonal case the y line is 200 of 2000 away, a tenth of the step, so x
    // also moves 200, to c8 - 800, and 1800 remains on both axes.
    const Case cases[] = {
        {"short of the line", c8 - 1000, c8, 600, 0, 0, -1, c8 - 400, c8, 0, 0},
        {"onto the line", c8 - 1000, c8, 1000, 0, 1, E, c8, c8, 0, 0},
        {"across the line", c8 - 1000, c8, 1500, 0, 1, E, c8, c8, 500, 0},
        {"from a line east to the next", c8, c8, 5000, 0, 1, E, c8 + 4096, c8, 904, 0},
        // From a point on a line a step back finds the line behind, not the
        // one it stands on (else it would pass a line unchecked).
        {"from a line west to the next", c8, c8, -5000, 0, 1, W, c8 - 4096, c8, -904, 0},
        {"from a line north to the next", c8, c8, 0, -4500, 1, N, c8, c8 - 4096, 0, -404},
        {"west from just past a line", c8 + 1, c8, -10, 0, 1, W, c8, c8, -9, 0},
        // Diagonal: the x line is 1000 away, the y line 200: y comes first.
        {"the nearer crossing wins", c8 - 1000, c8 - 200, 2000, 2000, 1, S, c8 - 800, c8, 1800, 1800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The direction is east in all cases, though some steps go west, north or south: line and
        // side follow from the step passed in, not from the boulder's stored direction.
        CObject* boulder = Boulder(c.x, c.y, 4096, 0);
        // All three are passed by reference. The step comes back as the remainder, and side keeps
        // its -1 when no line is reached.
        int32_t sx = c.sx, sy = c.sy, side = -1;
        EXPECT_EQ(boulder->BoulderStepToCentre(sx, sy, side), c.stopped);
        EXPECT_EQ(side, c.side);
        EXPECT_EQ(boulder->Position.x, c.atX);
        EXPECT_EQ(boulder->Position.y, c.atY);
        EXPECT_EQ(sx, c.restX);
        EXPECT_EQ(sy, c.restY);
        boulder->Kill();
    }
}

TEST_F(Boulders, AStepNeverLeavesTheMap)
{
    // Already past the centre line of the last column, so no line lies ahead to stop at. The 9000
    // is cut at the map's last coordinate, 65535, and the remainder is dropped instead of carried
    // on.
    CObject* boulder = Boulder(Centre(15) + 100, Centre(8), 4096, 0);
    int32_t sx = 9000, sy = 0, side = -1;
    EXPECT_EQ(boulder->BoulderStepToCentre(sx, sy, side), 0);
    EXPECT_EQ(boulder->Position.x, 16 * 4096 - 1);
    EXPECT_EQ(sx, 0);
}

TEST_F(Boulders, RollsAlongACorridorAndTurnsAtItsEnd)
{
    // A corridor along row 8 ending in rock at column 12 with rock north;
    // south is open, so the boulder turns south.
    for (int32_t x = 3; x <= 13; ++x) {
        Rock(x, 7);
        // The gap at (11, 9) is the only way out to the south; without it the boulder would
        // reverse at the corridor's end.
        if (x != 11)
            Rock(x, 9);
    }
    Rock(12, 8);
    CObject* boulder = Boulder(Centre(9), Centre(8), 4096, 0, 1000, 1000);
    SetValue(160, 0);   // 5 x 1000 a turn at any strength
    // Across column 10's centre line: open ahead, so on.
    boulder->BoulderRoll();
    // 5000 from column 9 is 904 past column 10's line, so one roll can cross a line and go on
    // within the same turn.
    EXPECT_EQ(boulder->Position.x, Centre(9) + 5000);
    EXPECT_EQ(boulder->Angle, 512) << "facing east";
    // Column 11's centre line has rock ahead and north: the boulder turns
    // south, the rest of the step is dropped and a tenth of its strength
    // is gone.
    boulder->BoulderRoll();
    // From 904 past column 10 the line of column 11 is 3192 away; the other 1808 of the 5000 are
    // not walked.
    EXPECT_EQ(boulder->Position.x, Centre(11));
    EXPECT_EQ(boulder->BoulderVX(), 0);
    EXPECT_EQ(boulder->BoulderVY(), 4096);
    EXPECT_EQ(boulder->BoulderDamage(), 100);
    boulder->BoulderRoll();
    EXPECT_EQ(boulder->Position.x, Centre(11));
    // The turn cost no later speed because value 160 is 0. The 5000 south cross row 9's line,
    // where row 10 ahead is open, so no second turn follows.
    EXPECT_EQ(boulder->Position.y, Centre(8) + 5000);
    EXPECT_EQ(boulder->Angle, 1024) << "facing south";
}

TEST_F(Boulders, ATurnThatSpendsTheStrengthWalksOnInTheOldDirectionAndBreaksApart)
{
    // Rock ahead of tile (10, 8) and on both its sides leaves a reversal as the only turn.
    Rock(10, 7);
    Rock(10, 9);
    Rock(11, 8);
    // 90 of 100 used: the wall's tenth spends it.
    CObject* boulder = Boulder(Centre(10) - 1000, Centre(8), 4096, 0, 100, 1000);
    boulder->SetBoulderDamage(90);
    SetValue(160, 0);
    // Copied now because the object is gone after the next turn of the world, when only the tag
    // can still be asked about.
    const uint16_t tag = boulder->TagId;
    EXPECT_EQ(boulder->ProcessBoulder(), 1);
    EXPECT_EQ(boulder->BoulderVX(), -4096) << "turned back";
    // The line is 1000 into the step of 5000, and the other 4000 are walked in the old direction.
    // While strength remains after a turn, as in the corridor test, that rest is dropped.
    EXPECT_EQ(boulder->Position.x, Centre(10) + 4000) << "yet walked the rest east";
    EXPECT_TRUE(boulder->IsDead()) << "broke apart at the end of its turn";
    Turns(1);
    EXPECT_FALSE(IsTagAlive(tag)) << "and the manager destroyed it";
}

TEST_F(Boulders, TheSpeedFallsWithTheStrengthByLevelValue160)
{
    // share is the percentage of the speed that depends on strength; the rest of it counts as 5 x
    // Speed. For share 50 and damage 500: half of 1000 x 500 / 1000 is 250, half of 5000 is 2500,
    // so 2750 is walked.
    struct Case {
        uint32_t share;
        int32_t damage;
        int32_t walked;
    };
    // Speed 1000, Health 1000.
    const Case cases[] = {
        {100, 0, 1000}, {100, 500, 500}, {100, 900, 100},   // Speed x left / Health
        {0, 0, 5000},   {0, 900, 5000},                     // 5 x Speed at any strength
        {50, 500, 250 + 2500},
        {250, 500, 500},                                    // clamped to 100
        {100, 1200, 0},                                     // never below no strength
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "share " << c.share << " damage " << c.damage);
        SetValue(160, c.share);
        // Starts 100 past a centre line on open ground, so even the longest walk of 5000 meets no
        // wall and adds no wear that would change the figures.
        CObject* boulder = Boulder(Centre(2) + 100, Centre(8), 4096, 0, 1000, 1000);
        boulder->SetBoulderDamage(c.damage);
        boulder->BoulderRoll();
        EXPECT_EQ(boulder->Position.x - (Centre(2) + 100), c.walked);
        // The animation follows the distance really walked, not the nominal speed: 1000 gives
        // 4096000 / 12868 = 318 after the division cuts the fraction.
        EXPECT_EQ(boulder->RenderInfo.FrameChange, int32_t(int64_t(c.walked) * 4096 / 12868));
        boulder->Kill();
    }
}

TEST_F(Boulders, WithNoHealthAtTheRollItIsKilledBeforeItMoves)
{
    CObject* boulder = Boulder(Centre(8), Centre(8), 4096, 0, 0);
    // Well within reach, so only the lack of strength can spare it.
    CCreature* creature = Creature(enemy, Centre(8) + 200, Centre(8));
    creature->Health = 100;
    const CFixedVector before = boulder->Position;
    const uint16_t tag = boulder->TagId;
    // Killing marks the boulder dead but leaves the object in place until the manager's next turn,
    // so its fields can still be read below.
    EXPECT_EQ(boulder->ProcessBoulder(), 1);
    EXPECT_EQ(boulder->Position.x, before.x);
    EXPECT_EQ(boulder->Position.y, before.y);
    EXPECT_EQ(creature->Health, 100) << "its strikes had a budget of 0";
    EXPECT_TRUE(boulder->IsDead());
    Turns(1);
    EXPECT_FALSE(IsTagAlive(tag));
}

// ---- Strikes ----

TEST_F(Boulders, AStrikeDealsHalfTheMaximumHealthScaledByLevelValue159WithinTheBudget)
{
    // dealt is half the creature's maximum of 100, times 100 / divisor, but no more than the
    // boulder's health less its damage. Divisor 200 gives 25; with 980 of 1000 used, the 50 is cut
    // to the 20 that are left.
    struct Case {
        uint32_t divisor;
        int32_t health;   // the boulder's
        int32_t damage;   // already used
        int32_t dealt;    // to a creature of 100 hit points
    };
    const Case cases[] = {
        {100, 1000, 0, 50},
        {50, 1000, 0, 100},     // the whole creature
        {200, 1000, 0, 25},
        {100, 1000, 980, 20},   // what is left of the strength
        {0, 1000, 970, 30},     // divisor 0: the whole remaining strength
        {0, 1000, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "divisor " << c.divisor << " damage " << c.damage);
        SetValue(159, c.divisor);
        CObject* boulder = Boulder(Centre(8), Centre(8), 4096, 0, c.health);
        boulder->SetBoulderDamage(c.damage);
        CCreature* creature = Creature(enemy, Centre(8) + 300, Centre(8));
        ASSERT_NE(creature, nullptr);
        creature->Health = 100;
        boulder->BoulderHitThings();
        EXPECT_EQ(100 - creature->Health, c.dealt);
        // What is dealt is charged to the boulder one for one, which is how strikes use up its
        // strength.
        EXPECT_EQ(boulder->BoulderDamage(), c.damage + c.dealt);
        boulder->Kill();
        creature->Kill();
        // Lets the manager destroy both things before the next case puts new ones on the same
        // spot.
        Turns(1);
    }
}

TEST_F(Boulders, StrikesOverALifeNeverExceedItsStrength)
{
    // Ten creatures of 100 in reach; a boulder of 230 deals 50, 50, 50, 50,
    // 30 and then nothing.
    SetValue(159, 100);
    CObject* boulder = Boulder(Centre(8), Centre(8), 4096, 0, 230);
    std::vector<CCreature*> creatures;
    for (int32_t i = 0; i < 10; ++i) {
        // The offsets run from -900 to 900, so all ten stand within reach and only the budget
        // limits the strikes.
        creatures.push_back(Creature(enemy, Centre(8) - 900 + 200 * i, Centre(8) + 100));
        creatures.back()->Health = 100;
    }
    boulder->BoulderHitThings();
    int32_t dealt = 0;
    for (CCreature* creature : creatures)
        dealt += 100 - creature->Health;
    // The sum is checked instead of each creature, so the test does not depend on the order in
    // which they are struck.
    EXPECT_EQ(dealt, 230);
    EXPECT_EQ(boulder->BoulderDamage(), 230);
}

TEST_F(Boulders, AStruckCreatureIsKnockedDownOnlyOutsideReachItIsLeftAlone)
{
    CObject* boulder = Boulder(Centre(8), Centre(8), 4096, 0);
    // Reach: 1024 + 300 (half the soldier's width).
    CCreature* near = Creature(enemy, Centre(8) + 1300, Centre(8));
    CCreature* far = Creature(enemy, Centre(8) + 1330, Centre(8) + 4096);
    CCreature* own = Creature(local, Centre(8), Centre(8) - 1000);
    near->Health = far->Health = own->Health = 100;
    boulder->BoulderHitThings();
    EXPECT_EQ(near->Health, 50);
    EXPECT_EQ(near->State.CurrentState, 256);
    EXPECT_EQ(far->Health, 100);
    EXPECT_EQ(own->Health, 50) << "its own player's creatures are struck like any other";
    // A knocked-down creature is passed over.
    boulder->BoulderHitThings();
    // The second pass would have taken another 50 if state 256 did not exclude the creature.
    EXPECT_EQ(near->Health, 50);
}

TEST_F(Boulders, ObjectsTrapsAndDoorsTakeHitsOfTheirLimits)
{
    world->AddTrapType([] {
        fixtures::TrapDefinitionSpec spec;
        spec.TypeId = kSightTrap;
        spec.TriggerKind = kTriggerLineOfSight;
        spec.MaxHealth = 400;
        return spec;
    }());
    world->AddTrapType([] {
        fixtures::TrapDefinitionSpec spec;
        spec.TypeId = kTriggerTrap;
        spec.TriggerKind = kTriggerContact;
        spec.MaxHealth = 400;
        return spec;
    }());
    world->AddDoorType([] {
        fixtures::DoorDefinitionSpec spec;
        spec.TypeId = kDoorType;
        spec.MaxHealth = 150;
        return spec;
    }());
    // The hits below add up to 520, so with 1000 the budget never cuts one short and each target
    // shows its own limit.
    CObject* boulder = Boulder(Centre(8), Centre(8), 4096, 0, 1000);
    CObject* fragile = Make(kFragile, Centre(8) + 1000, Centre(8));
    CObject* sturdy = Make(kSturdy, Centre(8) - 1000, Centre(8));
    // More than the type's 300, so the fragile object survives its hit and the exact amount can be
    // read off.
    fragile->Health = sturdy->Health = 500;
    CTrap* enemyTrap = Trap(kSightTrap, enemy, 8, 8);
    CTrap* ownTrigger = Trap(kTriggerTrap, local, 8, 8);
    // The last argument leaves this trap unbuilt. It shares type, owner and tile with enemyTrap,
    // so being unbuilt is the only reason it is passed over.
    CTrap* blueprint = Trap(kSightTrap, enemy, 8, 8, false);
    CDoor* door = Door(kDoorType, enemy, 8, 8, 0);
    enemyTrap->Health = ownTrigger->Health = blueprint->Health = 400;
    door->Health = 120;
    boulder->BoulderHitThings();
    EXPECT_EQ(fragile->Health, 200) << "its type's health, 300";
    EXPECT_EQ(sturdy->Health, 500);
    EXPECT_EQ(enemyTrap->Health, 300) << "a quarter of its type's maximum";
    EXPECT_EQ(ownTrigger->Health, 400) << "the owner's trigger traps are not set off";
    EXPECT_EQ(blueprint->Health, 400);
    EXPECT_EQ(door->Health, 0) << "a hit above its health kills it";
    // The door adds the 120 health it had left, not the larger hit it was dealt; a strike is
    // charged at what it really takes.
    EXPECT_EQ(boulder->BoulderDamage(), 300 + 100 + 120);
}

// ---- Ground ----

TEST_F(Boulders, WaterAndLavaWearTheBoulder)
{
    // damage is what the boulder has used before and want what it has used after one call. For a
    // health of 1000 water adds 100 and lava 166; 900 + 166 would be 1066 and is held at 1000.
    struct Case {
        uint8_t terrain;
        int32_t damage;
        int32_t want;
    };
    const Case cases[] = {
        {0, 0, 0},
        {kWaterTerrain, 0, 100},
        {kLavaTerrain, 0, 166},
        {kLavaTerrain, 900, 1000},   // at most its health
    };
    for (const Case& c : cases) {
        Set(8, 8, c.terrain);
        CObject* boulder = Boulder(Centre(8), Centre(8), 4096, 0, 1000);
        boulder->SetBoulderDamage(c.damage);
        boulder->BoulderGround();
        EXPECT_EQ(boulder->BoulderDamage(), c.want) << int(c.terrain);
        // The draw flag must be set on lava and clear on water and plain ground, so it tells more
        // than that the boulder was worn.
        EXPECT_EQ((boulder->RenderInfo.DrawFlags[1] & 0x20) != 0, c.terrain == kLavaTerrain);
        boulder->Kill();
    }
}

// ---- The boulder trap's shot ----

TEST_F(Boulders, TheRollBoulderProcessSetsABoulderGoingTowardsItsTarget)
{
    struct Case {
        int32_t toX, toY;
        int32_t vx, vy;
        int8_t vertical, horizontal;
    };
    // The shot starts at tile (5, 5). The axis towards the target gets 4096 with its sign, and the
    // preferred way gets the same sign: (5, 1) lies north, so vy is -4096 and the vertical
    // preference -1.
    const Case cases[] = {
        {9, 5, 4096, 0, 0, 1},
        {5, 1, 0, -4096, -1, 0},
        {1, 5, -4096, 0, 0, -1},
    };
    constexpr uint8_t kShotType = 9;
    AddShotType(kShotType);
    // These two values feed the new boulder: 157 is its health, used instead of the type's 1000,
    // and 158 its speed, 4096 / 4 = 1024 a turn.
    GetGlobalVariables()->SetValue(157, 640);
    GetGlobalVariables()->SetValue(158, 4096);
    for (const Case& c : cases) {
        CShot* shot = nullptr;
        ASSERT_EQ(things().CreateShot(kShotType, enemy, CFixedVector{Centre(5), Centre(5), 0}, 0, &shot, 0), 1);
        shot->TargetPosition = CFixedVector{Centre(c.toX), Centre(c.toY), 0};
        // The handler is called directly, without running the shot's own turn, so nothing else
        // moves or ages the shot first.
        EXPECT_EQ(ShotProcess::GetHandler(22)(*shot), 0);
        shot->Kill();
        CThing* made = nullptr;
        // The handler hands back no pointer, so the boulder is looked up on the shot's tile, which
        // also proves where it was made.
        ASSERT_EQ(Tile(5, 5)->FindThingOfKind(kThingObject, &made), 1);
        CObject* boulder = static_cast<CObject*>(made);
        EXPECT_EQ(boulder->TypeId, kBoulder);
        EXPECT_EQ(boulder->GetState(), 17);
        EXPECT_EQ(boulder->Health, 640);
        EXPECT_EQ(boulder->BoulderSpeed(), 1024) << "the level's speed a second over four turns";
        EXPECT_EQ(boulder->BoulderDamage(), 0);
        EXPECT_EQ(boulder->BoulderVX(), c.vx);
        EXPECT_EQ(boulder->BoulderVY(), c.vy);
        EXPECT_EQ(boulder->BoulderPreferedVertical(), c.vertical);
        EXPECT_EQ(boulder->BoulderPreferedHorizontal(), c.horizontal);
        boulder->Kill();
        // Clears the killed boulder from tile (5, 5); otherwise the next case's search could find
        // the old one.
        Turns(1);
    }
}

} // namespace
