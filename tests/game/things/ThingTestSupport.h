#pragma once
// A small attached world for the thing tests: a test world (creature types
// from a table, floor heights and blocked tiles set per tile) with a 16 x 16
// map, the hero (1), neutral (2), local (3) and enemy (4) players, four game
// turns a second and two creature types.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/players/Player.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/TestWorld.h"
#include "game/things/EffectGenerator.h"
#include "game/nav/NavigationSystem.h"
#include "game/things/ThingManager.h"
#include "game/world/Map.h"

namespace thingtest {

inline constexpr int32_t kTile = 4096;
inline constexpr uint8_t kSoldier = 2;   // 100 hit points, 600 wide, 1000 high
inline constexpr uint8_t kFlyer = 3;     // flies

inline int32_t Centre(int32_t tile)
{
    return tile * kTile + 2048;
}

// Opens a map whose tiles are all open floor for the navigation (a map
// opens solid); the terrains stay those the test world defines (none).
inline bool OpenFloorMap(CWorld& world, uint32_t width, uint32_t height)
{
    if (world.Map.Open(&world, width, height) != 1 || !world.Map.Navigation)
        return false;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            world.Map.Navigation->SetTileShape(int32_t(x), int32_t(y), kShapeFloor);
    world.Map.Navigation->RetriangulateWholeMap();
    return true;
}

class ThingWorld : public ::testing::Test {
protected:
    ThingWorld()
    {
        gametest::ScenarioDriver::Options options;
        auto made = std::make_unique<gametest::TestWorld>();
        world = made.get();
        options.World = std::move(made);
        driver = std::make_unique<gametest::ScenarioDriver>(std::move(options));
    }
    void SetUp() override
    {
        ASSERT_TRUE(driver->Attach());
        hero = driver->CreatePlayer(1);
        neutral = driver->CreatePlayer(2);
        local = driver->CreatePlayer(3);
        enemy = driver->CreatePlayer(4);
        driver->SetLocalPlayer(local);
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
        ASSERT_TRUE(OpenFloorMap(*world, 16, 16));
        CreatureTypeData& soldier = world->AddCreatureType(kSoldier, 10);
        soldier.Width = 600;
        soldier.Height = 1000;
        soldier.TurnRate = 100;
        CreatureTypeData& flyer = world->AddCreatureType(kFlyer, 10);
        flyer.TypeFlags = kCreatureTypeFlies;
        flyer.Width = 400;
        flyer.Height = 400;
    }
    void TearDown() override { driver.reset(); }

    ThingManager& things() { return world->Things; }
    CPlayer* player(uint16_t tag) { return world->GetPlayer(tag); }

    CCreature* Creature(uint16_t owner, int32_t x, int32_t y, int32_t z = 0, uint8_t type = kSoldier)
    {
        CCreature* creature = nullptr;
        EXPECT_EQ(things().NewCreature(type, owner, CFixedVector{x, y, z}, &creature), 1);
        return creature;
    }
    CEffectGenerator* Generator(uint8_t id, int32_t tileX, int32_t tileY, int32_t width = 2, int32_t height = 2)
    {
        CEffectGenerator* generator = nullptr;
        EXPECT_EQ(things().CreateEffectGenerator(id, CFixedVector{tileX * kTile, tileY * kTile, 0}, width, height,
                                                 &generator),
                  1);
        return generator;
    }
    // The tags of a tile's map-who list, head first.
    std::vector<uint16_t> TileList(int32_t tileX, int32_t tileY)
    {
        std::vector<uint16_t> tags;
        uint16_t tag = world->Map.GetMapElement(uint32_t(tileX), uint32_t(tileY))->MapWhoHead;
        while (tag != 0 && tags.size() < 64) {
            tags.push_back(tag);
            tag = static_cast<CThing*>(ThingTagTable[tag])->MapWhoNode.Next;
        }
        return tags;
    }
    // What the message log received while action ran (the log is written
    // through at once; an action that ran a turn may have started it anew).
    template <class Action>
    std::string Logged(Action&& action)
    {
        const std::string before = driver->Environment().ReadMessageLog();
        action();
        const std::string after = driver->Environment().ReadMessageLog();
        std::string text = after.compare(0, before.size(), before) == 0 ? after.substr(before.size()) : after;
        const std::string header = "LOG CREATED";
        for (size_t at = text.find(header); at != std::string::npos; at = text.find(header)) {
            const size_t end = text.find("\n\n", at);
            text.erase(at, end == std::string::npos ? std::string::npos : end + 2 - at);
        }
        return text;
    }

    gametest::TestWorld* world = nullptr;
    std::unique_ptr<gametest::ScenarioDriver> driver;
    uint16_t hero = 0;
    uint16_t neutral = 0;
    uint16_t local = 0;
    uint16_t enemy = 0;
};

} // namespace thingtest
