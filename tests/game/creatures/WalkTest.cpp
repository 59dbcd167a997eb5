// Creatures walking on small maps turn by turn, as the creature code drives
// their pilots: corridors, rooms with pillars, doors, a way that closes and
// opens again, a maze longer than a path record, and a crowd.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "game/creatures/SteeringTestSupport.h"
#include "game/nav/NavigationPath.h"
#include "library/ByteStream.h"

using namespace steertest;

namespace {

class WalkTest : public SteeringWorld {
protected:
    // A walker at the centre of a tile, with the speed and radius the
    // creature code gives it: speed x 16 and (width / 2) x 16.
    CCreature* Walker(int32_t tileX, int32_t tileY, int32_t speed = 768)
    {
        CCreature* creature = Place(Mid(tileX), Mid(tileY));
        creature->Pilot.max_speed = speed * 16;
        creature->Pilot.radius = uint16_t((creature->GetWidth() / 2) * 16);
        return creature;
    }
    int32_t PlanTo(CCreature* creature, int32_t tileX, int32_t tileY, int32_t flags = 0)
    {
        return creature->Pilot.PlanPathTo(creature, CFixedVector{Mid(tileX) >> 4, Mid(tileY) >> 4, 0}, flags);
    }
    // Walks until the path is finished; the turns taken, or -1.
    int32_t WalkUntilFinished(CCreature* creature, int32_t limit)
    {
        for (int32_t turn = 1; turn <= limit; ++turn) {
            WalkTurn(creature);
            if (creature->Pilot.path_finished) return turn;
        }
        return -1;
    }
    // Distance from the creature to a tile's centre, in world units.
    int32_t DistanceTo(CCreature* creature, int32_t tileX, int32_t tileY)
    {
        return steer::ApproxDistance({creature->Position.x - (Mid(tileX) >> 4), creature->Position.y - (Mid(tileY) >> 4)});
    }
};

} // namespace

TEST_F(WalkTest, ACorridorIsWalkedToItsEnd)
{
    OpenTextMap({
        "################",
        "#..............#",
        "##############.#",
        "#..............#",
        "#.##############",
        "#..............#",
        "################",
    });
    CCreature* creature = Walker(1, 1);
    ASSERT_EQ(PlanTo(creature, 14, 5), 1);
    // About 13 + 2 + 13 + 2 + 13 tiles at 0.19 a turn.
    const int32_t turns = WalkUntilFinished(creature, 600);
    EXPECT_GT(turns, 0);
    EXPECT_LT(DistanceTo(creature, 14, 5), 2048);
    EXPECT_EQ(creature->Pilot.escape_stuck_mode, 0);
}

TEST_F(WalkTest, ACreatureInADeadEndWalksOutAndRound)
{
    // It starts at the closed end of a pocket that points at its target:
    // the way leads back out of the pocket and round the wall.
    OpenTextMap({
        "##########",
        "#........#",
        "#.######.#",
        "#.#....#.#",
        "#.#.####.#",
        "#...#..#.#",
        "#####..#.#",
        "#####....#",
        "##########",
    });
    CCreature* creature = Walker(6, 3);
    ASSERT_EQ(PlanTo(creature, 5, 6), 1);
    EXPECT_GT(WalkUntilFinished(creature, 800), 0);
    EXPECT_LT(DistanceTo(creature, 5, 6), 2048);
    EXPECT_EQ(creature->Pilot.escape_stuck_mode, 0);
}

TEST_F(WalkTest, ARoomWithPillarsIsCrossed)
{
    OpenTextMap({
        "################",
        "#..............#",
        "#..#...#...#...#",
        "#..............#",
        "#....#...#...#.#",
        "#..............#",
        "#..#...#...#...#",
        "#..............#",
        "#....#...#...#.#",
        "#..............#",
        "################",
    });
    CCreature* creature = Walker(1, 1);
    ASSERT_EQ(PlanTo(creature, 14, 9), 1);
    EXPECT_GT(WalkUntilFinished(creature, 400), 0);
    EXPECT_LT(DistanceTo(creature, 14, 9), 2048);
    // And back, with flags that land it exactly on the last point.
    ASSERT_EQ(PlanTo(creature, 1, 1, kMoveSnapToLast | kMovePreciseArrival), 1);
    EXPECT_GT(WalkUntilFinished(creature, 400), 0);
    EXPECT_LT(DistanceTo(creature, 1, 1), 512);
}

TEST_F(WalkTest, DoorsLetThroughWhomTheirOwnersAllow)
{
    struct Case {
        const char* name;
        char door;
        bool passes;
    };
    const Case cases[] = {
        {"another player's door", 'D', true},
        {"its own player's locked door", 'L', false},
        {"another player's owner-only door", 'O', false},
    };
    for (const Case& c : cases) {
        std::string middle = "#......" + std::string(1, c.door) + "......#";
        OpenTextMap({"##############", middle.c_str(), "##############"});
        CCreature* creature = Walker(1, 1);
        EXPECT_EQ(PlanTo(creature, 12, 1), c.passes ? 1 : 0) << c.name;
        const int32_t turns = WalkUntilFinished(creature, 300);
        if (c.passes) {
            EXPECT_GT(turns, 0) << c.name;
            EXPECT_LT(DistanceTo(creature, 12, 1), 2048) << c.name;
        } else {
            // No path: finished at once, braking where it stands.
            EXPECT_EQ(turns, 1) << c.name;
            EXPECT_EQ(DistanceTo(creature, 1, 1), 0) << c.name;
        }
        things().DestroyCreature(creature->TagId);
    }
}

TEST_F(WalkTest, AWayThatClosesSendsThePilotIntoEscapeAndOpeningItEndsThat)
{
    OpenTextMap({
        "################",
        "#..............#",
        "################",
    });
    CCreature* creature = Walker(1, 1);
    ASSERT_EQ(PlanTo(creature, 14, 1), 1);
    for (int32_t turn = 0; turn < 10; ++turn) WalkTurn(creature);
    // A wall appears ahead before the navigation map is rebuilt: the plans
    // still lead through it.
    world->Map.Navigation->SetTileShape(8, 1, kShapeSolid);
    int32_t escapedAt = -1;
    for (int32_t turn = 0; turn < 200 && escapedAt < 0; ++turn) {
        WalkTurn(creature);
        if (creature->Pilot.escape_stuck_mode) escapedAt = turn;
    }
    ASSERT_GE(escapedAt, 0) << "stuck against the wall";
    EXPECT_LT(creature->Position.x, 8 * 4096);
    // Open again: the pilot goes on and leaves escape mode.
    world->Map.Navigation->SetTileShape(8, 1, kShapeFloor);
    int32_t freedAt = -1;
    for (int32_t turn = 0; turn < 400 && freedAt < 0; ++turn) {
        WalkTurn(creature);
        if (!creature->Pilot.escape_stuck_mode) freedAt = turn;
    }
    EXPECT_GE(freedAt, 0);
    EXPECT_GT(WalkUntilFinished(creature, 400), 0);
    EXPECT_LT(DistanceTo(creature, 14, 1), 2048);
}

TEST_F(WalkTest, AMazeLongerThanAPathRecordIsWalkedByPlanningAgain)
{
    // Blocks of two corridor rows between wall rows, joined at alternate
    // ends; pillars stand in the two rows in turn, so the way weaves
    // between them all along and every weave costs the path points.
    std::vector<std::string> rows;
    const int32_t width = 64, height = 34;
    for (int32_t y = 0; y < height; ++y) {
        std::string row(size_t(width), '.');
        for (int32_t x = 0; x < width; ++x) {
            bool wall = x == 0 || x == width - 1 || y == 0 || y == height - 1;
            if (y % 3 == 0 && y > 0) wall = wall || x != ((y / 3) % 2 == 1 ? width - 3 : 1);
            if (y % 3 == 1 && x % 4 == 0) wall = true;
            if (y % 3 == 2 && x % 4 == 2) wall = true;
            row[size_t(x)] = wall ? '#' : '.';
        }
        rows.push_back(row);
    }
    std::vector<const char*> text;
    for (const std::string& row : rows) text.push_back(row.c_str());
    OpenTextMap(text);
    CCreature* creature = Walker(1, 1);
    const int32_t goalX = (height / 3) % 2 == 1 ? width - 3 : 1;
    const int32_t goalY = height - 3;
    ASSERT_EQ(PlanTo(creature, goalX, goalY), 1);
    const NavigationPath& path = GetPilotPathRecord();
    ASSERT_EQ(path.Count, kNavPathMaxPoints) << "the path stops at the record's 256 points";
    EXPECT_EQ(creature->Pilot.path_total_count, 255) << "256 points are held as 255, not 0";
    EXPECT_EQ(creature->Pilot.path_buffer_count, 5);
    int32_t plans = 0;
    int32_t turns = 0;
    for (; turns < 20000 && !creature->Pilot.path_finished; ++turns) {
        const uint8_t before = creature->Pilot.path_count;
        WalkTurn(creature);
        if (creature->Pilot.path_count < before) ++plans;
    }
    EXPECT_EQ(creature->Pilot.path_finished, 1) << turns;
    EXPECT_LT(DistanceTo(creature, goalX, goalY), 2048);
    std::printf("maze: %d turns, %d plans\n", turns, plans);
    EXPECT_GT(plans, 50) << "planned again as the buffer emptied";
}

namespace {

// A small deterministic generator (the same numbers with every compiler).
struct Lcg {
    uint32_t state;
    uint32_t Next(uint32_t range)
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % range;
    }
};

// A 64 x 64 map of rooms joined by corridors one and two tiles wide.
std::vector<std::string> CrowdMap()
{
    const int32_t size = 64;
    std::vector<std::string> rows(size, std::string(size, '#'));
    Lcg lcg{12345};
    struct Room {
        int32_t x, y, w, h;
    };
    std::vector<Room> rooms;
    for (int32_t i = 0; i < 14; ++i) {
        Room room{1 + int32_t(lcg.Next(50)), 1 + int32_t(lcg.Next(50)), 4 + int32_t(lcg.Next(9)),
                  4 + int32_t(lcg.Next(9))};
        for (int32_t y = room.y; y < room.y + room.h && y < size - 1; ++y)
            for (int32_t x = room.x; x < room.x + room.w && x < size - 1; ++x) rows[size_t(y)][size_t(x)] = '.';
        rooms.push_back(room);
    }
    for (size_t i = 1; i < rooms.size(); ++i) {
        const int32_t wide = int32_t(i % 2) + 1;
        int32_t x = rooms[i - 1].x + 1, y = rooms[i - 1].y + 1;
        const int32_t tx = rooms[i].x + 1, ty = rooms[i].y + 1;
        for (; x != tx; x += x < tx ? 1 : -1)
            for (int32_t k = 0; k < wide; ++k) rows[size_t(y + k)][size_t(x)] = '.';
        for (; y != ty; y += y < ty ? 1 : -1)
            for (int32_t k = 0; k < wide; ++k) rows[size_t(y)][size_t(x + k)] = '.';
    }
    return rows;
}

uint64_t Fnv(uint64_t hash, const std::vector<uint8_t>& bytes)
{
    for (uint8_t byte : bytes) hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

} // namespace

TEST_F(WalkTest, ACrowdOf448WalksAThousandTurnsToTheSameRecords)
{
    const std::vector<std::string> rows = CrowdMap();
    std::vector<const char*> text;
    for (const std::string& row : rows) text.push_back(row.c_str());
    OpenTextMap(text);
    std::vector<std::pair<int32_t, int32_t>> floor;
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            if (rows[size_t(y)][size_t(x)] == '.') floor.emplace_back(x, y);
    Lcg lcg{2024};
    std::vector<CCreature*> crowd;
    for (int32_t i = 0; i < kCreaturePoolSize; ++i) {
        const auto [x, y] = floor[lcg.Next(uint32_t(floor.size()))];
        CCreature* creature = Walker(x, y, 500 + int32_t(lcg.Next(600)));
        ASSERT_NE(creature, nullptr);
        creature->SetOwner(i % 2 ? local : enemy);
        crowd.push_back(creature);
    }
    auto plan = [&](CCreature* creature) {
        for (int32_t attempt = 0; attempt < 8; ++attempt) {
            const auto [x, y] = floor[lcg.Next(uint32_t(floor.size()))];
            if (PlanTo(creature, x, y)) return;
        }
    };
    for (CCreature* creature : crowd) plan(creature);
    int32_t arrivals = 0;
    uint64_t hash = 14695981039346656037ull;
    for (int32_t turn = 1; turn <= 1000; ++turn) {
        for (CCreature* creature : crowd) {
            WalkTurn(creature);
            if (creature->Pilot.path_finished) {
                ++arrivals;
                plan(creature);
            }
        }
        if (turn % 100 == 0) {
            ByteWriter out;
            for (CCreature* creature : crowd) creature->Pilot.Write(out);
            hash = Fnv(hash, out.Data());
        }
    }
    std::printf("crowd: %d arrivals, hash %llu\n", arrivals, static_cast<unsigned long long>(hash));
    EXPECT_GT(arrivals, 448);
    int32_t inWalls = 0;
    for (CCreature* creature : crowd)
        if (rows[size_t(creature->Position.y >> 12)][size_t(creature->Position.x >> 12)] != '.') ++inWalls;
    EXPECT_EQ(inWalls, 0);
    EXPECT_EQ(hash, 4080337645281988234ull);
}
