#pragma once
// The steering tests' world: the things' test world (16 x 16 open floor,
// four players, a soldier type) with a walker type that turns at once, and
// helpers that place creatures with their pilots and edit the tiles.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "game/creatures/Behaviour.h"
#include "game/creatures/Pilot.h"
#include "game/creatures/Steering.h"
#include "game/nav/CreatureNavigation.h"
#include "game/nav/NavigationMover.h"
#include "game/things/ThingTestSupport.h"

namespace steertest {

inline constexpr int32_t kTile16 = 65536;     // one tile in 16.16
inline constexpr uint8_t kWalker = 4;         // turns a half turn in one game turn
inline constexpr uint8_t kWorker = 5;         // type flag bit 0

// The centre of a tile in 16.16.
inline int32_t Mid(int32_t tile)
{
    return tile * kTile16 + kTile16 / 2;
}

class SteeringWorld : public thingtest::ThingWorld {
protected:
    void SetUp() override
    {
        thingtest::ThingWorld::SetUp();
        CreatureTypeData& walker = world->AddCreatureType(kWalker, 10);
        walker.Width = 400;
        walker.Height = 1000;
        walker.TurnRate = 1024;
        CreatureTypeData& worker = world->AddCreatureType(kWorker, 10);
        worker.Width = 400;
        worker.Height = 600;
        worker.TurnRate = 1024;
        worker.TypeFlags = kCreatureTypeWorker;
        SetUpBehaviourWeights();
    }
    void TearDown() override
    {
        SetUpBehaviourWeights();
        thingtest::ThingWorld::TearDown();
    }

    // A creature of the walker type standing at a 16.16 point, its pilot
    // there with zero velocity and the default limits.
    CCreature* Place(int32_t x, int32_t y, uint16_t owner = 0, uint8_t type = kWalker)
    {
        CCreature* creature = Creature(owner ? owner : local, x >> 4, y >> 4, 0, type);
        if (creature) {
            creature->Pilot.pos = {x, y};
            creature->Pilot.vel = {};
            // The steering cases work with the pilot's default limits (0.4
            // tiles a turn, 0.2 tiles wide), whatever the test type's speed
            // and width give it.
            creature->Pilot.max_speed = 26214;
            creature->Pilot.radius = 13107;
        }
        return creature;
    }
    // Sets tiles' navigation bytes and rebuilds the mesh.
    void SetTiles(const std::vector<std::pair<int32_t, int32_t>>& tiles, uint8_t shape)
    {
        for (auto [x, y] : tiles) world->Map.Navigation->SetTileShape(x, y, shape);
        world->Map.Navigation->RetriangulateWholeMap();
    }
    // Opens a map of this size from rows of text: '#' wall, '.' floor,
    // 'D' a door of the enemy player, 'L' a locked door of the local
    // player, 'O' an owner-only door of the enemy player.
    void OpenTextMap(const std::vector<const char*>& rows)
    {
        const uint32_t height = uint32_t(rows.size());
        const uint32_t width = uint32_t(std::strlen(rows[0]));
        ASSERT_TRUE(thingtest::OpenFloorMap(*world, width, height));
        const int32_t enemyNumber = player(enemy)->Number;
        const int32_t localNumber = player(local)->Number;
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                uint8_t shape = kShapeFloor;
                switch (rows[y][x]) {
                case '#': shape = kShapeSolid; break;
                case 'D': shape = uint8_t(enemyNumber << 4); break;
                case 'L': shape = uint8_t((localNumber << 4) | kNavShapeLocked); break;
                case 'O': shape = uint8_t((enemyNumber << 4) | kNavShapeOwnerOnly); break;
                default: break;
                }
                world->Map.Navigation->SetTileShape(int32_t(x), int32_t(y), shape);
            }
        }
        world->Map.Navigation->RetriangulateWholeMap();
    }
    // One walking turn as the creature code does it: the pilot takes the
    // creature's position and its own velocity, runs, and the creature
    // moves to the pilot's new position.
    void WalkTurn(CCreature* creature)
    {
        Pilot& pilot = creature->Pilot;
        int32_t vx = 0, vy = 0;
        pilot.GetVelocity(vx, vy);
        pilot.SetPositionAndVelocity(creature->Position.x, creature->Position.y, vx, vy);
        pilot.SetMoverPermissions(creature);
        int32_t x = 0, y = 0;
        pilot.GetPosition(x, y);
        creature->MoveTo(CFixedVector{x, y, creature->Position.z});
    }
};

// Replaces the obstacle query with a list for the duration of a test.
class ObstacleDouble {
public:
    explicit ObstacleDouble(std::vector<SteeringObstacle> obstacles) : m_saved(GetSteeringQueries())
    {
        s_obstacles = std::move(obstacles);
        SteeringQueries queries = m_saved;
        queries.ForEachObstacleNear = [](const Pilot& pilot, int32_t, ObstacleNearCallback callback, void* context,
                                         CWorld*) {
            for (const SteeringObstacle& obstacle : s_obstacles) callback(pilot, obstacle, context);
        };
        SetSteeringQueries(queries);
    }
    ~ObstacleDouble() { SetSteeringQueries(m_saved); }

private:
    SteeringQueries m_saved;
    static inline std::vector<SteeringObstacle> s_obstacles;
};

} // namespace steertest
