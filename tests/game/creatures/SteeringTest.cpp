// The steering behaviours' forces, the vector operations and the world
// queries, against values worked by hand from the rules.
#include <gtest/gtest.h>

#include <cstring>

#include "game/creatures/SteeringTestSupport.h"
#include "game/creatures/SteeringVector.h"

using namespace steertest;

namespace {

using SteeringTest = SteeringWorld;

SteerVector Force(Behaviour& behaviour, Pilot& pilot, CCreature* creature)
{
    SteerVector force{123, 456};
    behaviour.GetSteeringForce(force, pilot, creature);
    return force;
}

Behaviour& Named(const char* name)
{
    Behaviour* behaviour = FindBehaviour(name);
    EXPECT_NE(behaviour, nullptr) << name;
    return *behaviour;
}

} // namespace

TEST(SteeringVector, LengthAndNormaliseWorkInThreeRanges)
{
    struct Case {
        SteerVector v;
        int32_t length;
        SteerVector unit;
    };
    const Case cases[] = {
        {{3000, 4000}, 5000, {39000, 52000}},            // exact below 4096: k = 0x80000 / 40000 = 13
        {{30000, 40000}, 49920, {39384, -52513}},        // (117, 156) -> 195 << 8; unit of (30000, -40000) below
        {{65536, 0}, 65536, {65536, 0}},
        {{0x500000, 0x500000}, 7340032, {46800, 46800}}, // shifted by 18: (20, 20) -> 28 << 18
        {{0, 0}, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(steer::Length(c.v), c.length) << c.v.x;
        const SteerVector in = c.v.x == 30000 ? SteerVector{30000, -40000} : c.v;
        EXPECT_EQ(steer::Normalise(in), c.unit) << c.v.x;
    }
    // The 2-D length's limits are not the 3-D length's (2048 and 2^21).
    EXPECT_EQ(steer::Length({3000, 0}), 3000);
    EXPECT_EQ(IntVectorLength(3000, 0, 0), 2816u);
}

TEST(SteeringVector, TruncateNeverDividesByZero)
{
    EXPECT_EQ(steer::Truncate({3000, 4000}, 2500), (SteerVector{1500, 2000}));
    EXPECT_EQ(steer::Truncate({3000, 4000}, 6000), (SteerVector{3000, 4000}));
    EXPECT_EQ(steer::Truncate({3000, 4000}, 0), (SteerVector{0, 0}));
    // A zero vector stays zero for any limit, 0 and below included.
    EXPECT_EQ(steer::Truncate({0, 0}, 0), (SteerVector{0, 0}));
    EXPECT_EQ(steer::Truncate({0, 0}, -5), (SteerVector{0, 0}));
    EXPECT_EQ(steer::Perpendicular({3, 4}), (SteerVector{-4, 3}));
    EXPECT_EQ(steer::ApproxDistance({-100, 40}), 120);
    EXPECT_EQ(steer::ApproxDistance({INT32_MIN, INT32_MIN}), INT32_MAX);
    EXPECT_EQ(steer::Add({INT32_MAX, 0}, {1, 0}).x, INT32_MIN) << "sums wrap, as on every machine";
}

TEST(SteeringTables, TheSeparationClassIsHeldToTheTable)
{
    struct Case {
        int32_t value;
        int32_t cls;
    };
    const Case cases[] = {{-4096, 1}, {0, 1}, {4095, 1}, {4096, 1}, {8192, 2}, {20480, 5}, {24576, 5}, {0x7FFFFFFF, 5}};
    for (const Case& c : cases) EXPECT_EQ(SeparationClassOf(c.value), c.cls) << c.value;
    EXPECT_EQ(SeparationTableEntry(5, 4), 49152) << "0.75, not 5/9";
    EXPECT_EQ(SeparationTableEntry(4, 5), 29097);
    EXPECT_EQ(SeparationTableEntry(1, 2), 21823);
    EXPECT_EQ(SeparationTableEntry(3, 3), 32768);
}

TEST(SteeringTables, TheWeightedListHoldsFourBehavioursAndRoomForSix)
{
    SetUpBehaviourWeights();
    SetUpBehaviourWeights();
    ASSERT_EQ(GetBehaviourWeightCount(), 4);
    const char* names[] = {"avoid_walls", "repel_obstacle", "follow_path", "separation"};
    const int32_t weights[] = {39321, 26214, 22937, 8519};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_STREQ(GetBehaviourWeights()[i].behaviour->GetName(), names[i]);
        EXPECT_EQ(GetBehaviourWeights()[i].weight, weights[i]);
    }
    EXPECT_EQ(AddBehaviourWeight("no such behaviour", 1), 0);
    EXPECT_EQ(AddBehaviourWeight("seek", 1), 1);
    EXPECT_EQ(AddBehaviourWeight("arrival", 1), 1);
    EXPECT_EQ(AddBehaviourWeight("formation", 1), 0) << "a full list refuses";
    EXPECT_EQ(GetBehaviourWeightCount(), 6);
    SetUpBehaviourWeights();
    EXPECT_EQ(GetBehaviourWeightCount(), 4);
    // The table's order and names.
    const char* table[] = {"seek",           "arrival",   "separation",  "avoid_obstacle",
                           "repel_obstacle", "formation", "avoid_walls", "follow_path"};
    for (int32_t i = 0; i < kBehaviourCount; ++i) EXPECT_STREQ(GetBehaviourTable()[i]->GetName(), table[i]);
}

TEST_F(SteeringTest, SeekArrivalAndFormationGiveNoForce)
{
    CCreature* creature = Place(Mid(5), Mid(5));
    creature->Pilot.vel = {1000, 2000};
    for (const char* name : {"seek", "arrival", "formation"})
        EXPECT_EQ(Force(Named(name), creature->Pilot, creature), (SteerVector{0, 0})) << name;
}

TEST_F(SteeringTest, SeparationPushesOverlappingCreaturesApart)
{
    struct Case {
        const char* name;
        int32_t dx;            // the other creature stands dx west of this one
        SteerVector vel;       // this one's velocity
        bool otherBlocks;
        bool ignoresBlockers;
        bool selfBlocks;
        SteerVector force;
    };
    // Both radii 0.2 tile (r = 26214). At 13107 apart: ratio 0.5, e =
    // IntSqrt(32768) = 181, f = 2^32 / 181 - 65536; the push along u =
    // (65791, 0) is scaled by (w + 0.2) x 0.5 with w = 0.5 standing.
    const Case cases[] = {
        {"on one point", 0, {}, false, false, false, {0, 0}},
        {"overlapping, standing", 13107, {}, false, false, false, {8314256, 0}},
        {"moving away from it", 13107, {20000, 0}, false, false, false, {14285789, 0}},
        {"nearly on it: the full force", 100, {}, false, false, false, {34386, 0}},
        {"the other blocks: 1 / ratio - 1", 13107, {}, true, false, false, {23026, 0}},
        {"the other blocks, ignored", 13107, {}, true, true, false, {8314256, 0}},
        {"a blocker feels nothing", 13107, {}, false, false, true, {0, 0}},
        {"not touching", 30000, {}, false, false, false, {0, 0}},
    };
    for (const Case& c : cases) {
        CCreature* self = Place(Mid(5), Mid(5));
        CCreature* other = Place(Mid(5) - c.dx, Mid(5));
        self->Pilot.vel = c.vel;
        self->Pilot.ignore_blocker = c.ignoresBlockers;
        self->Pilot.is_blocker = c.selfBlocks;
        other->Pilot.is_blocker = c.otherBlocks;
        EXPECT_EQ(Force(Named("separation"), self->Pilot, self), c.force) << c.name;
        things().DestroyCreature(self->TagId);
        things().DestroyCreature(other->TagId);
    }
}

TEST_F(SteeringTest, TheSeparationClassComesFromTheTypesProperty58)
{
    constexpr uint8_t kHeavy = 6;
    CreatureTypeData& heavy = world->AddCreatureType(kHeavy, 10);
    heavy.Width = 400;
    heavy.Height = 1000;
    heavy.TurnRate = 1024;
    struct Case {
        uint16_t property58;
        int32_t cls;
    };
    const Case cases[] = {{0, 1}, {4096, 1}, {8192, 2}, {12288, 3}, {20480, 5}};
    for (const Case& c : cases) {
        heavy.Property58 = c.property58;
        CCreature* creature = Place(Mid(5), Mid(5), 0, kHeavy);
        EXPECT_EQ(GetCreatureSeparationValue(*creature), int32_t(c.property58)) << c.property58;
        EXPECT_EQ(GetSeparationClass(*creature), c.cls) << c.property58;
        things().DestroyCreature(creature->TagId);
    }

    // A class-1 walker is pushed harder by a class-5 creature than by one
    // of its own class: the share is the other's class over the sum.
    world->creatureTypes[kWalker].Property58 = 4096;
    heavy.Property58 = 20480;
    SteerVector pushes[2];
    for (int32_t i = 0; i < 2; ++i) {
        CCreature* self = Place(Mid(5), Mid(5));
        CCreature* other = Place(Mid(5) - 13107, Mid(5), 0, i == 0 ? kWalker : kHeavy);
        pushes[i] = Force(Named("separation"), self->Pilot, self);
        things().DestroyCreature(self->TagId);
        things().DestroyCreature(other->TagId);
    }
    EXPECT_EQ(pushes[0], (SteerVector{8314256, 0})) << "equal classes: a half share";
    EXPECT_GT(pushes[1].x, pushes[0].x);
    EXPECT_EQ(pushes[1].y, 0);
}

TEST_F(SteeringTest, SeparationKeepsAwayFromTheCreatureToAvoid)
{
    CCreature* self = Place(Mid(5), Mid(5));
    CCreature* avoided = Place(Mid(5) + 32768, Mid(5), enemy);
    self->Fight.AvoidCreature = avoided->TagId;
    self->State.CurrentState = 8;   // a range of one tile
    EXPECT_EQ(self->GetAvoidCreaturePilot(), &avoided->Pilot);
    EXPECT_EQ(self->GetAvoidRange(), 1);
    // d = (-32768, 0), u = (-65536, 0), s = 32768, reach = 13107 + 65536;
    // ratio = 27306, f = 2^32 / 27306 - 65536 = 91754.
    EXPECT_EQ(Force(Named("separation"), self->Pilot, self), (SteerVector{-91754, 0}));
    // Out of its type's sight distance (0 tiles): nothing.
    self->State.CurrentState = 0;
    EXPECT_EQ(self->GetAvoidRange(), 0);
    EXPECT_EQ(Force(Named("separation"), self->Pilot, self), (SteerVector{0, 0}));
    // A tag that is no creature is no creature to avoid.
    self->Fight.AvoidCreature = local;
    EXPECT_EQ(self->GetAvoidCreaturePilot(), nullptr);
}

TEST_F(SteeringTest, SeparationStandsDownNearTheLastPointWithFlagBit3)
{
    CCreature* self = Place(Mid(5), Mid(5));
    Place(Mid(5) - 13107, Mid(5));
    Pilot& pilot = self->Pilot;
    pilot.path_flags = kPathNoSeparationNearLast;
    pilot.path_total_count = 1;
    pilot.path_buffer_count = 1;
    pilot.path_finished = 0;
    pilot.subpath_buffer[0] = {Mid(5) + 40000, Mid(5)};   // within radius + 0.5 tile
    EXPECT_EQ(Force(Named("separation"), pilot, self), (SteerVector{0, 0}));
    pilot.subpath_buffer[0] = {Mid(5) + 50000, Mid(5)};
    EXPECT_EQ(Force(Named("separation"), pilot, self), (SteerVector{8314256, 0}));
}

TEST_F(SteeringTest, AvoidObstacleSteersRoundTheNearestHitAhead)
{
    struct Case {
        const char* name;
        std::vector<SteeringObstacle> obstacles;
        SteerVector force;
    };
    // Heading east at 40000 a turn: reach = Length / 2 = 19968.
    const int32_t x = Mid(5), y = Mid(5);
    const Case cases[] = {
        // c = -43690: v = 4 x (29126 + 1024) = 120600, t = (43690 - 347) >> 1;
        // local force (0, -4096 x 65536 / 21845 - 65536).
        {"a third of a tile ahead", {{{x + 21845, y + 4096}, 8192, 0}}, {0, -77824}},
        // c^2 = 2,415,919,104 passes 31 bits: 64-bit products.
        {"three eighths of a tile ahead", {{{x + 24576, y + 4096}, 8192, 0}}, {0, -76458}},
        {"behind is never avoided", {{{x - 4096, y + 4096}, 8192, 0}}, {0, 0}},
        {"beside, out of reach", {{{x + 4096, y + 30000}, 8192, 0}}, {0, 0}},
        {"too far ahead", {{{x + 40000, y}, 8192, 0}}, {0, 0}},
        // A huge radius gives a negative t, which is no hit.
        {"a hit behind the start", {{{x + 100, y}, 1 << 20, 0}}, {0, 0}},
        {"the nearer of two wins", {{{x + 24576, y + 4096}, 8192, 0}, {{x + 21845, y + 4096}, 8192, 0}}, {0, -77824}},
    };
    CCreature* creature = Place(x, y);
    Pilot& pilot = creature->Pilot;
    pilot.vel = {40000, 0};
    pilot.local_xaxis = {65536, 0};
    pilot.local_yaxis = {0, 65536};
    for (const Case& c : cases) {
        ObstacleDouble obstacles(c.obstacles);
        EXPECT_EQ(Force(Named("avoid_obstacle"), pilot, creature), c.force) << c.name;
    }
    // The world itself reports no obstacle until objects carry widths.
    EXPECT_EQ(Force(Named("avoid_obstacle"), pilot, creature), (SteerVector{0, 0}));
}

TEST_F(SteeringTest, RepelObstacleRecordsSolidContactsAndPushesFromTheRest)
{
    CCreature* creature = Place(Mid(5), Mid(5));
    Pilot& pilot = creature->Pilot;
    // Touching at 0.25 tile east (radius 0.2 + 0.1); the normal points west.
    {
        ObstacleDouble obstacles({{{Mid(5) + 16384, Mid(5)}, 6554, kObstacleSolid | kObstacleHeart},
                                  {{Mid(5), Mid(5) - 16384}, 6554, 0},
                                  {{Mid(5), Mid(5) + 40000}, 6554, 0}});
        pilot.contact_count = 0;
        // The non-solid one north pushes south with the full force 1.5.
        EXPECT_EQ(Force(Named("repel_obstacle"), pilot, creature), (SteerVector{0, 98304}));
        ASSERT_EQ(pilot.contact_count, 1);
        EXPECT_EQ(pilot.contacts[0].normal, (SteerVector{-65536, 0}));
        EXPECT_EQ(pilot.contacts[0].flags, kContactSolid | kContactHeart);
    }
    {
        std::vector<SteeringObstacle> many(14, SteeringObstacle{{Mid(5) + 16384, Mid(5)}, 6554, kObstacleSolid});
        ObstacleDouble obstacles(many);
        pilot.contact_count = 0;
        Force(Named("repel_obstacle"), pilot, creature);
        EXPECT_EQ(pilot.contact_count, 12) << "at most twelve contacts";
        pilot.contact_count = 0;
        pilot.escape_stuck_mode = 1;
        EXPECT_EQ(Force(Named("repel_obstacle"), pilot, creature), (SteerVector{0, 0}));
        EXPECT_EQ(pilot.contact_count, 0) << "no obstacle forces while escaping";
    }
}

TEST_F(SteeringTest, AvoidWallsKeepsOffWallsAndTheMapsEdge)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> walls;
        SteerVector pos;
        SteerVector vel;
        uint16_t radius;
        SteerVector force;
    };
    const Case cases[] = {
        // A.x = -3616 against the edge at 0: (0 + 13107 + 3616) x 2.
        {"the map's west edge", {}, {16384, Mid(5)}, {-20000, 0}, 13107, {33446, 0}},
        // A.y = 16 x 65536 - 13107 + 4000 ... beyond the edge at 16 tiles.
        {"the map's south edge", {}, {Mid(5), 16 * kTile16 - 10000}, {0, 4000}, 13107, {0, -14214}},
        {"a wall to the east", {{6, 5}}, {6 * kTile16 - 20000, Mid(5)}, {10000, 0}, 13107, {-6214, 0}},
        {"the wall still a radius off", {{6, 5}}, {Mid(5), Mid(5)}, {10000, 0}, 13107, {0, 0}},
        {"open floor", {}, {Mid(5), Mid(5)}, {30000, 30000}, 13107, {0, 0}},
        // The corner of the diagonal tile (6, 6), both sides open: t = 23108,
        // H - K = (27, 27), N = (135, 135), (H - A) . N = -8: nearly a brake.
        {"a corner", {{6, 6}}, {376832, 376832}, {20000, 20000}, 13107, {-20001, -20001}},
        {"a corner, no radius", {{6, 6}}, {376832, 376832}, {20000, 20000}, 0, {0, 0}},
        {"the map's corner", {}, {16384, 16384}, {-20000, -20000}, 13107, {33446, 33446}},
    };
    for (const Case& c : cases) {
        SetTiles(c.walls, kShapeSolid);
        CCreature* creature = Place(c.pos.x, c.pos.y);
        creature->Pilot.vel = c.vel;
        creature->Pilot.radius = c.radius;
        SetNavigationMoverFromCreature(*creature);
        EXPECT_EQ(Force(Named("avoid_walls"), creature->Pilot, creature), c.force) << c.name;
        things().DestroyCreature(creature->TagId);
        SetTiles(c.walls, kShapeFloor);
    }
    EXPECT_EQ(GetTileShapeAt(-1, 3), kShapeSolid);
    EXPECT_EQ(GetTileShapeAt(16, 3), kShapeSolid);
    EXPECT_EQ(GetTileShapeAt(3, 3), kShapeFloor);
}

TEST_F(SteeringTest, AvoidWallsPushesSidewaysWhileEscaping)
{
    // Heading east to the next point; the north side (side 1) is walled, so
    // the push goes south: (-2b, 2a) with (a, b) = (1, 0).
    SetTiles({{5, 4}, {6, 4}}, kShapeSolid);
    CCreature* creature = Place(Mid(5), Mid(5));
    Pilot& pilot = creature->Pilot;
    pilot.escape_stuck_mode = 1;
    pilot.subpath_buffer[0] = {Mid(8), Mid(5)};
    SetNavigationMoverFromCreature(*creature);
    EXPECT_EQ(Force(Named("avoid_walls"), pilot, creature), (SteerVector{0, 2}));
    SetTiles({{5, 4}, {6, 4}}, kShapeFloor);
    EXPECT_EQ(Force(Named("avoid_walls"), pilot, creature), (SteerVector{0, -2}));
}

TEST_F(SteeringTest, FollowPathBrakesWithoutAPathAndArrivesSlowly)
{
    CCreature* creature = Place(Mid(5), Mid(5));
    Pilot& pilot = creature->Pilot;
    pilot.vel = {3000, -2000};
    EXPECT_EQ(Force(Named("follow_path"), pilot, creature), (SteerVector{-3000, 2000})) << "no path: brake";

    struct Case {
        const char* name;
        int32_t distance;   // east of the pilot
        uint8_t flags;
        SteerVector force;
    };
    const Case cases[] = {
        // L = 32768: half of it a turn.
        {"half a tile to go", 32768, 0, {16384, 0}},
        // Three tiles: the speed limit 26214.
        {"three tiles to go", 3 * kTile16, 0, {26214, 0}},
        // No slow-down: (goal - pos) x (66846 - the creature's own radius,
        // which stands within reach of the point).
        {"no arrival slow-down", 32768, kPathNoArrival, {26869, 0}},
    };
    for (const Case& c : cases) {
        pilot.vel = {};
        pilot.path_total_count = 1;
        pilot.path_buffer_count = 1;
        pilot.path_count = 0;
        pilot.path_finished = 0;
        pilot.path_flags = c.flags;
        pilot.path_target_pos = pilot.subpath_buffer[0] = {Mid(5) + c.distance, Mid(5)};
        EXPECT_EQ(Force(Named("follow_path"), pilot, creature), c.force) << c.name;
    }
}

TEST_F(SteeringTest, FollowPathFinishesNearTheTargetAndAdvancesThroughTheBuffer)
{
    CCreature* creature = Place(Mid(5), Mid(5));
    Pilot& pilot = creature->Pilot;
    // Within 0.5 radius (6553) and slow: finished.
    pilot.path_total_count = 1;
    pilot.path_buffer_count = 1;
    pilot.path_finished = 0;
    pilot.path_target_pos = pilot.subpath_buffer[0] = {Mid(5) + 6000, Mid(5)};
    Force(Named("follow_path"), pilot, creature);
    EXPECT_EQ(pilot.path_finished, 1);
    // Precise arrival asks for 0.1 radius (1310).
    pilot.path_finished = 0;
    pilot.path_flags = kPathPreciseArrival;
    Force(Named("follow_path"), pilot, creature);
    EXPECT_EQ(pilot.path_finished, 0);

    // Two buffered points of a longer path: within 1.2 radius of the first
    // the pilot takes the second.
    pilot.path_flags = 0;
    pilot.path_total_count = 9;
    pilot.path_buffer_count = 2;
    pilot.path_count = 0;
    pilot.subpath_buffer[0] = {Mid(5) + 10000, Mid(5)};
    pilot.subpath_buffer[1] = {Mid(7), Mid(5)};
    pilot.subpath_dist[0] = 999;
    pilot.path_subpath_dist = 1000;
    Force(Named("follow_path"), pilot, creature);
    EXPECT_EQ(pilot.path_count, 1);
    EXPECT_EQ(pilot.path_subpath_dist, 1);
}

TEST_F(SteeringTest, WorkersSteerStraightAtTheirPoints)
{
    CCreature* worker = Place(Mid(5), Mid(5), 0, steertest::kWorker);
    Pilot& pilot = worker->Pilot;
    pilot.path_total_count = 1;
    pilot.path_buffer_count = 1;
    pilot.path_finished = 0;
    pilot.path_target_pos = pilot.subpath_buffer[0] = {Mid(5) + 32768, Mid(5)};
    // (goal - pos) x (119602 - its own radius round the point, 13107).
    EXPECT_EQ(Force(Named("follow_path"), pilot, worker), (SteerVector{53247, 0}));
    EXPECT_EQ(pilot.path_finished, 0);
    pilot.path_target_pos = pilot.subpath_buffer[0] = {Mid(5) + 6000, Mid(5)};
    Force(Named("follow_path"), pilot, worker);
    EXPECT_EQ(pilot.path_finished, 1) << "within 0.1 tile";
}

TEST_F(SteeringTest, TheQueriesLookAtTheTilesAroundThePoint)
{
    CCreature* a = Place(Mid(5), Mid(5));
    CCreature* b = Place(Mid(6), Mid(5));
    CCreature* far = Place(Mid(9), Mid(5));
    b->Pilot.radius = 1000;
    far->Pilot.radius = 7;
    std::vector<CCreature*> seen;
    ForEachCreatureNear(a, 15728, [](CCreature*, CCreature* other, void* context) {
        static_cast<std::vector<CCreature*>*>(context)->push_back(other);
    }, &seen);
    // Columns and rows 5 .. 6 (the far edge rounded up).
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_NE(std::find(seen.begin(), seen.end(), a), seen.end()) << "the creature itself is reported";
    EXPECT_EQ(SumCreatureRadiiNear({Mid(5), Mid(5)}, 15728), 13107 + 1000);
    EXPECT_EQ(SumCreatureRadiiNear({Mid(9), Mid(5)}, 0), 7);
    // Off the map's edge only the tiles on it count.
    EXPECT_EQ(SumCreatureRadiiNear({-kTile16, -kTile16}, 4 * kTile16), 0);
}

TEST_F(SteeringTest, FindFreePositionNearStopsBesideTheLastThingInTheWay)
{
    CCreature* creature = Place(Mid(2), Mid(5));
    int32_t x = 0, y = 0;
    FindFreePositionNear(Mid(8) >> 4, Mid(5) >> 4, creature, x, y);
    EXPECT_EQ(x, Mid(8) >> 4);
    EXPECT_EQ(y, Mid(5) >> 4) << "nothing in the way: the target";
    // Two tiles on, within half the reach of the creature: met 1.6 tiles
    // ahead; the point beside it on the target's side, both radii off.
    Place(Mid(4), Mid(5));
    FindFreePositionNear(Mid(8) >> 4, Mid(5) >> 4, creature, x, y);
    EXPECT_EQ(x, (Mid(4) + 26214) >> 4);
    EXPECT_EQ(y, Mid(5) >> 4);
    EXPECT_FALSE(IsSteeringAvoidMode());
    // Beyond half the reach the search does not look.
    CCreature* nearer = Place(Mid(2), Mid(5));
    things().DestroyCreature(nearer->TagId);
}

TEST(SteeringCollision, JustTouchingIsNoCollision)
{
    int32_t t = 0;
    // e = 0 (the other touches) and l > 0: 0 / 0 would follow.
    EXPECT_FALSE(SteeringCollisionDistance({0, 0}, {-65536, 0}, {26214, 0}, 26214, t));
    // Head-on from two tiles: the circle is met 2 - 0.4 tiles ahead.
    ASSERT_TRUE(SteeringCollisionDistance({0, 0}, {65536, 0}, {2 * 65536, 0}, 26214, t));
    EXPECT_EQ(t, 104858);
    EXPECT_FALSE(SteeringCollisionDistance({0, 0}, {65536, 0}, {0, 5 * 65536}, 26214, t)) << "a miss";
}
