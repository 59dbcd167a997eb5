// A saved game read back gives each player the count of its free-range
// chickens that play had: a chicken laid in a room was released from the
// count in play and stays released after the read.
#include <gtest/gtest.h>

#include <vector>

#include "fixtures/ThingBlockWriter.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/ThingTestSupport.h"
#include "game/world/Tag.h"

using namespace thingtest;
using fixtures::MemoryFile;

namespace {

constexpr uint8_t kReloadedChicken = 9;

class ChickenReload : public ThingWorld {
protected:
    void SetUp() override
    {
        ThingWorld::SetUp();
        world->AddObjectType(kReloadedChicken);
        world->objectTypes[kReloadedChicken].Flags = 0x100;
    }
    CObject* Chicken(uint16_t owner, int32_t tile)
    {
        CObject* object = nullptr;
        EXPECT_EQ(things().CreateObject(kReloadedChicken, owner, CFixedVector{Centre(tile), Centre(tile), 0}, &object), 1);
        return object;
    }
    // The things' block saved and read back the way a saved game's read
    // does: the players' block has set every count to 0 before it.
    void SaveAndReadBack()
    {
        MemoryFile saved;
        ASSERT_EQ(things().Save(&saved), 1);
        ASSERT_EQ(things().RemoveAll(), 1);
        for (uint16_t tag : {local, enemy})
            player(tag)->FreeRangeChickenCount = 0;
        ResetTagHint();
        MemoryFile file(saved.Bytes());
        world->Status |= kWorldReadingSavedGame;
        const int32_t result = things().Load(&file);
        world->Status &= uint8_t(~kWorldReadingSavedGame);
        ASSERT_EQ(result, 1);
        ASSERT_EQ(things().RestoreLinks(), 1);
        ClearForcedTagId();
    }
};

} // namespace

TEST_F(ChickenReload, EachOwnerKeepsTheFreeRangeCountPlayGaveIt)
{
    struct Case {
        const char* what;
        std::vector<bool> localReleased;   // per local chicken: laid in a room
        std::vector<bool> enemyReleased;
        int localCount;
        int enemyCount;
    };
    const Case cases[] = {
        {"one free-range chicken", {false}, {}, 1, 0},
        {"one released chicken", {true}, {}, 0, 0},
        {"released and free mixed", {true, false, true}, {false, false}, 1, 2},
        {"every chicken released", {true, true}, {true}, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t tile = 1;
        for (bool released : c.localReleased) {
            CObject* chicken = Chicken(local, tile++);
            if (released)
                player(local)->ReleaseFreeRangeChicken(chicken);
        }
        for (bool released : c.enemyReleased) {
            CObject* chicken = Chicken(enemy, tile++);
            if (released)
                player(enemy)->ReleaseFreeRangeChicken(chicken);
        }
        ASSERT_EQ(int(player(local)->FreeRangeChickenCount), c.localCount) << c.what << ": in play";
        ASSERT_EQ(int(player(enemy)->FreeRangeChickenCount), c.enemyCount) << c.what << ": in play";
        SaveAndReadBack();
        EXPECT_EQ(int(player(local)->FreeRangeChickenCount), c.localCount) << c.what;
        EXPECT_EQ(int(player(enemy)->FreeRangeChickenCount), c.enemyCount) << c.what;
        ASSERT_EQ(things().RemoveAll(), 1);
        EXPECT_EQ(int(player(local)->FreeRangeChickenCount), 0) << c.what << ": removing them all";
        EXPECT_EQ(int(player(enemy)->FreeRangeChickenCount), 0) << c.what << ": removing them all";
    }
}
