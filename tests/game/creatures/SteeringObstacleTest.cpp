// The steering's obstacle query on a real world: objects of obstacle types
// around the pilot (ahead and behind alike, the query does not look at the
// heading), and the dungeon heart found through a tile of terrain 14.
#include <gtest/gtest.h>

#include <vector>

#include "game/creatures/Pilot.h"
#include "game/creatures/Steering.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/ThingTestSupport.h"
#include "game/world/MapElement.h"

using namespace thingtest;

namespace {

constexpr uint8_t kPillar = 50;        // flag 0x4000, solid 0x2000000, 2048 wide
constexpr uint8_t kSoftObstacle = 51;  // flag 0x4000 only, 1024 wide
constexpr uint8_t kNarrow = 52;        // flag 0x4000, 1 wide: half of it is 0
constexpr uint8_t kAvoidOnly = 53;     // flag 0x1000000: an obstacle in avoid mode only
constexpr uint8_t kHeart = 100;
constexpr uint8_t kHeartTerrain = 14;

class SteeringObstacles : public ThingWorld {
protected:
    void SetUp() override
    {
        ThingWorld::SetUp();
        Type(kPillar, 0x4000 | 0x2000000, 2048);
        Type(kSoftObstacle, 0x4000, 1024);
        Type(kNarrow, 0x4000, 1);
        Type(kAvoidOnly, 0x1000000, 2048);
        Type(kHeart, 0x4000, 8192);
        RegisterSteeringQueries(world);
    }
    void Type(uint8_t id, uint32_t flags, uint16_t width)
    {
        world->AddObjectType(id);
        world->objectTypes[id].Flags = flags;
        world->objectTypes[id].Width = width;
    }
    CObject* Make(uint8_t type, uint16_t owner, int32_t x, int32_t y)
    {
        CObject* object = nullptr;
        EXPECT_EQ(things().CreateObject(type, owner, CFixedVector{x, y, 0}, &object), 1);
        return object;
    }
    std::vector<SteeringObstacle> Seen(int32_t x, int32_t y, int32_t reach = 65536 * 2)
    {
        Pilot pilot;
        pilot.pos = {x * 16, y * 16};
        std::vector<SteeringObstacle> seen;
        auto collect = [](const Pilot&, const SteeringObstacle& obstacle, void* context) {
            static_cast<std::vector<SteeringObstacle>*>(context)->push_back(obstacle);
        };
        ForEachObstacleNear(pilot, reach, collect, &seen);
        return seen;
    }
};

TEST_F(SteeringObstacles, ObjectsOfObstacleTypesAheadAndBehindAreReportedWithTheirHalfWidths)
{
    Make(kPillar, neutral, Centre(6), Centre(5));        // ahead of an east-bound pilot
    Make(kSoftObstacle, neutral, Centre(4), Centre(5));  // behind it
    Make(kNarrow, neutral, Centre(5), Centre(6));
    Make(kAvoidOnly, neutral, Centre(5), Centre(4));
    Make(kPillar, neutral, Centre(8), Centre(5));        // beyond one tile
    std::vector<SteeringObstacle> seen = Seen(Centre(5), Centre(5));
    ASSERT_EQ(seen.size(), 2u);
    // Tiles row by row, column by column: the one behind (column 4) first.
    EXPECT_EQ(seen[0].position.x, Centre(4) * 16);
    EXPECT_EQ(seen[0].radius, 512 << 4);
    EXPECT_EQ(seen[0].flags, 0);
    EXPECT_EQ(seen[1].position.x, Centre(6) * 16);
    EXPECT_EQ(seen[1].position.y, Centre(5) * 16);
    EXPECT_EQ(seen[1].radius, 1024 << 4);
    EXPECT_EQ(seen[1].flags, kObstacleSolid);

    SetSteeringAvoidMode(true);
    seen = Seen(Centre(5), Centre(5));
    SetSteeringAvoidMode(false);
    EXPECT_EQ(seen.size(), 3u) << "avoid mode adds the avoid-only type";
}

TEST_F(SteeringObstacles, ATileOfTerrain14ReportsItsOwnersHeartWhereverItStands)
{
    // The heart stands at (12, 12), far from the pilot; a heart tile of the
    // local player lies beside the pilot.
    player(local)->SetDungeonHeartPosition(12, 12);
    Make(kHeart, local, Centre(12), Centre(12));
    MapElement* tile = world->Map.GetMapElement(6, 5);
    tile->OwnerWord = uint16_t((tile->OwnerWord & ~kOwnerTagMask) | local);

    EXPECT_TRUE(Seen(Centre(5), Centre(5)).empty()) << "no heart tile in the area";

    tile->TerrainType = kHeartTerrain;
    std::vector<SteeringObstacle> seen = Seen(Centre(5), Centre(5));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].position.x, Centre(12) * 16);
    EXPECT_EQ(seen[0].position.y, Centre(12) * 16);
    EXPECT_EQ(seen[0].radius, 4096 << 4);
    EXPECT_EQ(seen[0].flags, kObstacleSolid | kObstacleHeart);

    // A heart standing in the area is reported once, by the heart pass
    // only; a heart type narrower than 2 is never reported.
    Make(kHeart, local, Centre(5), Centre(6));
    player(local)->SetDungeonHeartPosition(5, 6);
    EXPECT_EQ(Seen(Centre(5), Centre(5)).size(), 1u);
    world->objectTypes[kHeart].Width = 1;
    EXPECT_TRUE(Seen(Centre(5), Centre(5)).empty());
}

TEST_F(SteeringObstacles, AHeartTileOfNoLivePlayerReportsNothing)
{
    Make(kHeart, local, Centre(12), Centre(12));
    player(local)->SetDungeonHeartPosition(12, 12);
    MapElement* tile = world->Map.GetMapElement(6, 5);
    tile->TerrainType = kHeartTerrain;
    tile->OwnerWord = uint16_t((tile->OwnerWord & ~kOwnerTagMask) | 999);
    EXPECT_TRUE(Seen(Centre(5), Centre(5)).empty());
}

} // namespace
