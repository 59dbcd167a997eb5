// The pilot: its record, planning, progress and the per-turn update.
#include <gtest/gtest.h>

#include "fixtures/LogCapture.h"
#include "fixtures/PilotWriter.h"
#include "fixtures/ThingBlockWriter.h"
#include "game/creatures/SteeringTestSupport.h"
#include "game/nav/NavigationPath.h"
#include "library/ByteStream.h"

using namespace steertest;

namespace {

using PilotTest = SteeringWorld;

// Writes the pilot out as its saved record, so that two pilots can be compared whole, including
// fields a test does not name.
std::vector<uint8_t> Bytes(const Pilot& pilot)
{
    ByteWriter out;
    pilot.Write(out);
    return out.Take();
}

// A record with a different value in every field.
fixtures::PilotRecordFields Distinct()
{
    // The values differ so that a field read from its neighbour's place shows up. They must still
    // form a record that Read accepts: five buffered points with index 2 lie inside the buffer.
    fixtures::PilotRecordFields f;
    for (int32_t i = 0; i < 12; ++i) f.contacts[i] = {1000 + i, -2000 - i, uint16_t(i & 5)};
    f.contactCount = 3;
    f.pos[0] = 0x51234;
    f.pos[1] = 0x62345;
    f.vel[0] = -700;
    f.vel[1] = 800;
    f.xAxis[0] = -45000;
    f.xAxis[1] = 47000;
    f.yAxis[0] = -47000;
    f.yAxis[1] = -45000;
    f.target[0] = 0xA0000;
    f.target[1] = 0xB8000;
    f.projection[0] = 5;
    f.projection[1] = -6;
    for (int32_t i = 0; i < 5; ++i) {
        f.buffer[i][0] = 0x10000 * (i + 1);
        f.buffer[i][1] = 0x20000 * (i + 1) + 7;
        f.legs[i] = 16 * (i + 1);
    }
    f.radius = 4800;
    // One above the default and wider than 16 bits, so losing either the high part or the lowest
    // bit would be noticed.
    f.maxForce = 0x18001;
    f.maxSpeed = 1234 * 16;
    f.totalDist = 321;
    f.subpathDist = 160;
    f.tailDist = 100;
    f.lastProgress = 30000;
    f.stuck = 0xA5A5;
    f.totalCount = 9;
    f.pathFlags = 0x0D;
    f.bufferCount = 5;
    f.index = 2;
    f.finished = 0;
    f.blocker = 1;
    f.ignoreBlocker = 1;
    f.escaping = 1;
    f.tag = 77;
    return f;
}

} // namespace

TEST(PilotRecord, ANewPilotIsResetAndItsRecordIs274Bytes)
{
    Pilot pilot;
    EXPECT_EQ(pilot.max_force, 0x18000);
    EXPECT_EQ(pilot.max_speed, 26214);
    EXPECT_EQ(pilot.radius, 13107);
    EXPECT_EQ(pilot.path_finished, 1);
    EXPECT_EQ(pilot.path_buffer_count, 0);
    const std::vector<uint8_t> bytes = Bytes(pilot);
    ASSERT_EQ(bytes.size(), size_t(kPilotRecordSize));
    EXPECT_EQ(bytes, fixtures::PilotRecordBytes({}));
    // 64 is bit 6 alone, the finished flag. The number of buffered points shares this byte in its
    // low bits, and 0 leaves them clear.
    EXPECT_EQ(bytes[270], 64) << "finished, nothing buffered";
    // The radius is 16-bit at 220, so the force limit at 222 is unaligned.
    EXPECT_EQ(bytes[220] | (bytes[221] << 8), 13107);
    EXPECT_EQ(bytes[222] | (bytes[223] << 8) | (bytes[224] << 16), 0x18000);
}

TEST(PilotRecord, EveryFieldRoundTripsAtItsOffset)
{
    fixtures::PilotRecordFields f = Distinct();
    // Built before the address slots are filled, so it holds 0 there. It is what the pilot must
    // write back after reading the record that has addresses in it.
    const std::vector<uint8_t> golden = fixtures::PilotRecordBytes(f);
    // The address slots are meaningless in a saved game: read and dropped,
    // written as 0.
    f.contactListAddress = 0x12345678;
    f.contactCountAddress = 0x9ABCDEF0;
    const std::vector<uint8_t> withAddresses = fixtures::PilotRecordBytes(f);
    Pilot pilot;
    ByteReader in(withAddresses);
    ASSERT_TRUE(pilot.Read(in));
    EXPECT_EQ(in.Position(), size_t(kPilotRecordSize));
    // Fields are checked by name as well as by bytes: if Read and Write mixed up the same two
    // fields, the bytes would still come back equal.
    EXPECT_EQ(pilot.pos, (SteerVector{0x51234, 0x62345}));
    EXPECT_EQ(pilot.radius, 4800);
    EXPECT_EQ(pilot.max_force, 0x18001);
    EXPECT_EQ(pilot.path_stuck_buffer, 0xA5A5);
    EXPECT_EQ(pilot.path_count, 2);
    EXPECT_EQ(pilot.is_blocker, 1);
    EXPECT_EQ(pilot.escape_stuck_mode, 1);
    EXPECT_EQ(pilot.contacts[11].normal, (SteerVector{1011, -2011}));
    EXPECT_EQ(Bytes(pilot), golden);
}

TEST(PilotRecord, ARecordThatReachesPastTheBufferIsRefused)
{
    struct Case {
        const char* name;
        uint8_t bufferCount;
        uint8_t index;
        bool ok;
    };
    // The buffer has room for five points, so the highest count is 5 and the highest index 4. The
    // index is checked by itself too: 7 is refused even when nothing is buffered.
    const Case cases[] = {
        {"five points, the last current", 5, 4, true},
        {"six points", 6, 0, false},
        {"seven points", 7, 2, false},
        {"index 5", 5, 5, false},
        {"index 7 of nothing", 0, 7, false},
    };
    for (const Case& c : cases) {
        fixtures::LogCapture log;
        fixtures::PilotRecordFields f = Distinct();
        f.bufferCount = c.bufferCount;
        f.index = c.index;
        const std::vector<uint8_t> bytes = fixtures::PilotRecordBytes(f);
        Pilot pilot;
        // Taken from a fresh pilot before reading, to show that a refused record is not taken over
        // in part.
        const std::vector<uint8_t> before = Bytes(pilot);
        ByteReader in(bytes);
        EXPECT_EQ(pilot.Read(in), c.ok) << c.name;
        if (!c.ok) {
            EXPECT_EQ(Bytes(pilot), before) << c.name << ": the pilot stays as it was";
            EXPECT_EQ(log.CountLines("Pilot::Read"), 1) << c.name;
        }
    }
    fixtures::LogCapture log;
    const std::vector<uint8_t> bytes = fixtures::PilotRecordBytes({});
    // One byte less than a full record is enough for a refusal, and it is logged with a different
    // message from the range errors.
    ByteReader shortIn(bytes.data(), bytes.size() - 1);
    Pilot pilot;
    EXPECT_FALSE(pilot.Read(shortIn));
    EXPECT_EQ(log.CountLines("is short"), 1);
}

TEST(PilotRecord, PositionsAndVelocitiesCrossInWorldUnits)
{
    Pilot pilot;
    // The pilot keeps four more fraction bits than world units, so values are multiplied by 16 on
    // the way in: 4196 becomes 67136.
    pilot.SetPositionAndVelocity(4096 + 100, 8192, -37, 21);
    EXPECT_EQ(pilot.pos, (SteerVector{(4096 + 100) << 4, 8192 << 4}));
    EXPECT_EQ(pilot.vel, (SteerVector{-37 * 16, 21 * 16}));
    // -9605 shifted right by four gives -601, since the shift rounds down, where a division would
    // give -600. The positive 5343 gives 333 either way.
    pilot.vel = {-600 * 16 - 5, 333 * 16 + 15};
    int32_t x = 0, y = 0;
    pilot.GetVelocity(x, y);
    EXPECT_EQ(x, -601) << "the low four bits go on the way out";
    EXPECT_EQ(y, 333);
    pilot.GetPosition(x, y);
    EXPECT_EQ(x, 4196);
    EXPECT_EQ(y, 8192);
}

TEST_F(PilotTest, TheDumpJoinsTheCreaturesLines)
{
    CCreature* creature = Place(Mid(3), Mid(4));
    // A single odd value in the second place shows that the distances are printed in order.
    creature->Pilot.subpath_dist[1] = 5;
    const std::string text = Logged([&] { creature->Dump(); });
    // The middle of tile 3 is 3.5 x 65536 = 229376, and that of tile 4 is 294912. The last entry
    // runs on into RoomNode to prove that nothing is printed between the pilot's lines and the
    // next part.
    const char* lines[] = {
        "    Pilot Navigation:\n",
        "      pos (229376, 294912)\n",
        "      subpath_buffer: (0, 0) (0, 0) (0, 0) (0, 0) (0, 0) \n",
        "      radius 13107\n      max_force 98304\n      max_speed 26214\n      subpath_dist: 0 5 0 0 0 \n",
        ("      path_flags 0\n      path_buffer_count 0\n      path_count 0\n      path_finished 1\n"
         "      is_blocker 0\n      ignore_blocker 0\n      escape_stuck_mode 0\n      tag_id 0\n    RoomNode"),
    };
    for (const char* line : lines) EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_LT(text.find("    Moving "), text.find("Pilot Navigation")) << "after the moving part's lines";
}

TEST_F(PilotTest, TheCreatureRecordCarriesThePilotAndRefusesABadOne)
{
    CCreature* creature = Place(Mid(3), Mid(4));
    Pilot& pilot = creature->Pilot;
    // A planned path and five walked turns fill the record with values in real use, which a record
    // of defaults could not tell from a skipped block. Targets are given in world units, hence the
    // shift by four.
    ASSERT_EQ(pilot.PlanPathTo(creature, CFixedVector{Mid(12) >> 4, Mid(9) >> 4, 0}, 0), 1);
    pilot.max_speed = 0x3000;
    for (int32_t turn = 0; turn < 5; ++turn) WalkTurn(creature);
    const std::vector<uint8_t> pilotBytes = Bytes(pilot);
    fixtures::MemoryFile file;
    ASSERT_EQ(creature->Save(&file), 1);
    std::vector<uint8_t> record = file.Bytes();
    ASSERT_EQ(record.size(), size_t(kCreatureSavedRecordSize));
    // The pilot block: after the header, the position block, the physical
    // and moving parts, the state (273) and fight (65) blocks.
    const size_t at = size_t(kCreatureHeaderSize + kPositionBlockSize + kPhysicalPartSize + kMovingPartSize + 273 + 65);
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + long(at), record.begin() + long(at) + kPilotRecordSize), pilotBytes);

    pilot.Reset();
    // Load expects the stream to stand just past the header, so the header is cut off here and
    // again for the bad record.
    fixtures::MemoryFile again(std::vector<uint8_t>(record.begin() + kCreatureHeaderSize, record.end()));
    ASSERT_EQ(creature->Load(&again), 1);
    EXPECT_EQ(Bytes(pilot), pilotBytes);

    // The low bits of this byte hold the number of buffered points, and 7 is more than the five
    // that fit. The pilot's refusal must make the whole creature load return 0.
    record[at + 270] = 7;   // seven points buffered
    pilot.Reset();
    const CFixedVector before = creature->Position;
    fixtures::MemoryFile bad(std::vector<uint8_t>(record.begin() + kCreatureHeaderSize, record.end()));
    int32_t result = 1;
    const std::string log = Logged([&] { result = creature->Load(&bad); });
    EXPECT_EQ(result, 0);
    EXPECT_NE(log.find("Pilot::Read"), std::string::npos);
    EXPECT_EQ(Bytes(pilot), Bytes(Pilot{})) << "nothing of the bad record is taken";
    EXPECT_EQ(creature->Position.x, before.x);
}

TEST_F(PilotTest, PlanningFillsTheBufferAndMeasuresTheWay)
{
    CCreature* creature = Place(Mid(2), Mid(2));
    // A wall down column 8 from row 0 to row 11 stands between start and target, so the route
    // needs more than one point.
    SetTiles({{8, 0}, {8, 1}, {8, 2}, {8, 3}, {8, 4}, {8, 5}, {8, 6}, {8, 7}, {8, 8}, {8, 9}, {8, 10}, {8, 11}},
             kShapeSolid);
    Pilot& pilot = creature->Pilot;
    pilot.is_blocker = 1;
    const CFixedVector target{Mid(12) >> 4, Mid(2) >> 4, 0};
    ASSERT_EQ(pilot.PlanPathTo(creature, target, kMovePreciseArrival | kMoveSnapToLastToo | kMoveIgnoringDoors), 1);
    // Ignoring doors is kept on the creature, not on the path, while the path flags come out as
    // three bits, with separation switched off near the last point.
    EXPECT_EQ(creature->Flags & kCreatureIgnoringDoors, kCreatureIgnoringDoors);
    EXPECT_EQ(pilot.path_flags, kPathPreciseArrival | kPathSnapToLast | kPathNoSeparationNearLast);
    EXPECT_EQ(pilot.path_target_pos, (SteerVector{Mid(12), Mid(2)}));
    const NavigationPath& path = GetPilotPathRecord();
    ASSERT_GT(path.Count, 1) << "round the wall";
    EXPECT_EQ(pilot.path_total_count, path.Count);
    // The route may have more points than the pilot can hold. Only the first five are copied;
    // path_total_count keeps the full number and path_tail_dist the length beyond the buffer.
    EXPECT_EQ(pilot.path_buffer_count, std::min(path.Count, 5));
    EXPECT_EQ(pilot.path_count, 0);
    EXPECT_EQ(pilot.path_finished, 0);
    EXPECT_EQ(pilot.is_blocker, 1) << "planning keeps the blocker flag";
    int32_t legs = 0;
    for (int32_t i = 0; i < pilot.path_buffer_count; ++i) {
        // Path points have 256 steps to a tile and the pilot 65536, so they are shifted left by
        // eight.
        EXPECT_EQ(pilot.subpath_buffer[i], (SteerVector{path.Points[i].x << 8, path.Points[i].y << 8}));
        if (i + 1 < pilot.path_buffer_count) legs += pilot.subpath_dist[i];
    }
    EXPECT_EQ(pilot.path_subpath_dist, legs);
    // The total is the way to the first point, the buffered legs and the tail, in sixteenths of a
    // tile. The shift by 12 does that conversion: one tile, 65536, becomes 16.
    EXPECT_EQ(pilot.path_total_dist,
              (steer::ApproxDistance(steer::Subtract(pilot.subpath_buffer[0], pilot.pos)) >> 12) + legs +
                  pilot.path_tail_dist);
    EXPECT_EQ(pilot.ComputePathProgress(), 0) << "nothing walked yet";
    // The straight line would measure 160, and 16 x 14 = 224 leaves room for the detour without
    // fixing the exact route.
    EXPECT_GT(pilot.path_total_dist, 16 * 14) << "longer than the straight 10 tiles";

    // No way: nothing buffered, finished, the blocker flag kept.
    pilot.path_stuck_buffer = 5;
    // The target lies at negative coordinates, outside the map, so no route exists. Progress then
    // reads 65536, the value for a completed way, so a caller does not see an unfinished one.
    EXPECT_EQ(pilot.PlanPath({-kTile16, -kTile16}, kPathNoArrival), 0);
    EXPECT_EQ(pilot.path_total_count, 0);
    EXPECT_EQ(pilot.path_buffer_count, 0);
    EXPECT_EQ(pilot.path_finished, 1);
    EXPECT_EQ(pilot.is_blocker, 1);
    EXPECT_EQ(pilot.path_stuck_buffer, 0);
    EXPECT_EQ(pilot.path_flags, kPathNoArrival);
    EXPECT_EQ(pilot.ComputePathProgress(), 65536);
}

TEST_F(PilotTest, AOnePointPathMeasuresItsProgressToThePoint)
{
    CCreature* creature = Place(Mid(2), Mid(2));
    Pilot& pilot = creature->Pilot;
    // Start and target share one triangle, so the path is the target point alone and has no legs
    // or tail.
    ASSERT_EQ(pilot.PlanPathTo(creature, CFixedVector{Mid(2) >> 4, (Mid(2) + 4 * 65536) >> 4, 0}, 0), 1);
    ASSERT_EQ(pilot.path_total_count, 1) << "the start's triangle";
    EXPECT_EQ(pilot.path_buffer_count, 1);
    EXPECT_EQ(pilot.path_subpath_dist, 0);
    EXPECT_EQ(pilot.path_tail_dist, 0);
    EXPECT_EQ(pilot.path_total_dist, 64) << "four tiles in sixteenths";
    pilot.pos.y += 65536;
    // After one tile of four, 48 sixteenths of 64 remain, so progress is 65536 - 49152 = 16384, a
    // quarter.
    EXPECT_EQ(pilot.ComputePathProgress(), 65536 - 48 * 65536 / 64);
}

TEST_F(PilotTest, StopStandsThePilotAtTheCreature)
{
    CCreature* creature = Place(Mid(4), Mid(4));
    creature->Flags |= kCreatureCheckingAllDoors | kCreatureIgnoringDoors;
    Pilot& pilot = creature->Pilot;
    // The pilot is put five tiles away from its creature, so the check shows that Stop takes the
    // creature's position and not the pilot's own.
    pilot.pos = {Mid(9), Mid(9)};
    pilot.vel = {3000, 3000};
    pilot.Stop(creature);
    EXPECT_EQ(pilot.pos, (SteerVector{Mid(4), Mid(4)}));
    EXPECT_EQ(pilot.vel, (SteerVector{0, 0}));
    EXPECT_EQ(pilot.path_total_count, 1);
    EXPECT_EQ(creature->Flags & (kCreatureCheckingAllDoors | kCreatureIgnoringDoors), 0u);
}

TEST_F(PilotTest, AStoppedOrStillPilotDoesNotMove)
{
    CCreature* creature = Place(Mid(4), Mid(4));
    Pilot& pilot = creature->Pilot;
    pilot.vel = {20000, 0};
    // With a top speed of 0 the update leaves at once: even the velocity stays as it was, not cut
    // down to 0.
    pilot.max_speed = 0;
    pilot.SetMoverPermissions(creature);
    EXPECT_EQ(pilot.pos, (SteerVector{Mid(4), Mid(4)}));
    EXPECT_EQ(pilot.vel, (SteerVector{20000, 0}));
    // A still pilot has no heading.
    pilot.max_speed = 26214;
    pilot.vel = {};
    // A left-over heading, so that clearing both axes can be seen. Without a velocity there is no
    // direction to build them from.
    pilot.local_xaxis = {65536, 0};
    pilot.SetMoverPermissions(creature);
    EXPECT_EQ(pilot.local_xaxis, (SteerVector{0, 0}));
    EXPECT_EQ(pilot.local_yaxis, (SteerVector{0, 0}));
}

TEST_F(PilotTest, AStepIntoAWallBecomesASlideASidestepOrNothing)
{
    struct Case {
        const char* name;
        SteerVector vel;
        std::vector<std::pair<int32_t, int32_t>> walls;
        SteerVector move;       // of the position
        SteerVector velAfter;
        uint16_t stuck;
    };
    // From the middle of tile (5, 5), one turn at 40000 along each of the
    // eight directions (a little sideways for the four straight ones).
    const Case cases[] = {
        {"east: slides south", {40000, 3000}, {{6, 5}}, {0, 3000}, {0, 3000}, 0},
        {"south: slides west", {-3000, 40000}, {{5, 6}}, {-3000, 0}, {-3000, 0}, 0},
        {"west: slides north", {-40000, -3000}, {{4, 5}}, {0, -3000}, {0, -3000}, 0},
        {"north: slides east", {3000, -40000}, {{5, 4}}, {3000, 0}, {3000, 0}, 0},
        {"south-east: along x", {40000, 40000}, {{6, 6}}, {40000, 0}, {40000, 0}, 0},
        {"south-west: along x", {-40000, 40000}, {{4, 6}}, {-40000, 0}, {-40000, 0}, 0},
        {"north-west: along x", {-40000, -40000}, {{4, 4}}, {-40000, 0}, {-40000, 0}, 0},
        {"north-east: along x", {40000, -40000}, {{6, 4}}, {40000, 0}, {40000, 0}, 0},
        {"south-east, x side shut: along y", {40000, 40000}, {{6, 6}, {6, 5}}, {0, 40000}, {0, 40000}, 0},
        {"south-east, both sides shut: a quarter turn left", {40000, 40000}, {{6, 6}, {6, 5}, {5, 6}},
         {-40000, 40000}, {40000, 40000}, 0},
        {"and that shut too: a quarter turn right", {40000, 40000}, {{6, 6}, {6, 5}, {5, 6}, {4, 6}},
         {40000, -40000}, {40000, 40000}, 0},
        // The blocked step's bit, shifted again by the progress bit.
        {"nowhere to go", {40000, 40000}, {{6, 6}, {6, 5}, {5, 6}, {4, 6}, {6, 4}}, {0, 0}, {40000, 40000}, 2},
        {"open floor", {40000, 40000}, {}, {40000, 40000}, {40000, 40000}, 0},
    };
    // Without steering forces the velocity set in each case is the one the step is made with.
    ClearBehaviourWeights();
    for (const Case& c : cases) {
        SetTiles(c.walls, kShapeSolid);
        CCreature* creature = Place(Mid(5), Mid(5));
        Pilot& pilot = creature->Pilot;
        // Well above the diagonal speed of about 56569, so the speed limit does not shorten the
        // step.
        pilot.max_speed = 0x100000;
        pilot.vel = c.vel;
        pilot.SetMoverPermissions(creature);
        EXPECT_EQ(pilot.pos, (SteerVector{Mid(5) + c.move.x, Mid(5) + c.move.y})) << c.name;
        EXPECT_EQ(pilot.vel, c.velAfter) << c.name;
        EXPECT_EQ(pilot.path_stuck_buffer, c.stuck) << c.name;
        // The creature and the walls are removed so that the next case starts on open floor.
        things().DestroyCreature(creature->TagId);
        SetTiles(c.walls, kShapeFloor);
    }
}

TEST_F(PilotTest, WithFlagBit2APilotAboutToOvershootLandsOnItsLastPoint)
{
    for (const bool snap : {true, false}) {
        CCreature* creature = Place(Mid(5), Mid(5));
        Pilot& pilot = creature->Pilot;
        // The path is set by hand: one point, both current and last, 1000 ahead of a pilot moving
        // at 20000. The target and the first buffered point have to be the same place.
        pilot.path_total_count = 1;
        pilot.path_buffer_count = 1;
        pilot.path_finished = 0;
        pilot.path_flags = snap ? kPathSnapToLast : 0;
        pilot.path_target_pos = pilot.subpath_buffer[0] = {Mid(5) + 1000, Mid(5)};
        pilot.vel = {20000, 0};
        pilot.SetMoverPermissions(creature);
        // Both runs finish the path; the flag decides only where the pilot ends up.
        EXPECT_EQ(pilot.path_finished, 1) << snap;
        // Arrival wants 500 a turn: F = (500 - 20000) x 0.35 = -6825.
        if (snap) {
            EXPECT_EQ(pilot.pos, (SteerVector{Mid(5) + 1000, Mid(5)}));
            EXPECT_EQ(pilot.vel, (SteerVector{0, 0}));
        } else {
            // 20000 - 6825 = 13175, so without the flag the pilot runs past the point by 12175 and
            // keeps its speed.
            EXPECT_EQ(pilot.pos, (SteerVector{Mid(5) + 13175, Mid(5)}));
            EXPECT_EQ(pilot.vel, (SteerVector{13175, 0}));
        }
        things().DestroyCreature(creature->TagId);
    }
}

TEST_F(PilotTest, ASolidContactTurnsThePushIntoASlide)
{
    // A solid obstacle touching on the east; the pilot heads east and a
    // little south. The force and velocity lose their east part and gain a
    // full-force push along the wall (south, the way they already lean).
    ObstacleDouble obstacles({{{Mid(5) + 16384, Mid(5)}, 6554, kObstacleSolid}});
    CCreature* creature = Place(Mid(5), Mid(5));
    Pilot& pilot = creature->Pilot;
    pilot.vel = {20000, 2000};
    // Raised so that the limit does not cut the velocity while the slide is being measured.
    pilot.max_speed = 0x100000;
    pilot.SetMoverPermissions(creature);
    EXPECT_EQ(pilot.contact_count, 1);
    EXPECT_EQ(pilot.vel.x, 0) << "nothing goes into the wall";
    // The southward speed must grow, not merely survive: the push along the wall is added to the
    // 2000 the pilot already had.
    EXPECT_GT(pilot.vel.y, 2000);
    EXPECT_EQ(pilot.pos.x, Mid(5));
}
