// Captivity through a saved game, on Sample2: a torture room's creatures
// put their types back on the owner's list of tortured types, which no
// saved game holds.
#include <gtest/gtest.h>

#include <memory>

#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomManager.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/WorldDoubles.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "tools/Sample2Level.h"

using gametest::ScenarioDriver;

namespace captivityreload {

class CaptivityReload : public ::testing::Test {
protected:
    void SetUp() override
    {
        ScenarioDriver::Options options;
        options.LocalPlayerNumber = tools::kSample2West;
        m_driver = std::make_unique<ScenarioDriver>(std::move(options));
        ASSERT_EQ(m_driver->Manager().AttachEngine(&m_engine, &GetSettings().Video), 1);
        ASSERT_TRUE(tools::MakeSample2LevelFiles().WriteAll(m_driver->Environment().Folder()));
        ASSERT_TRUE(m_driver->Load(tools::kSample2LevelName));
    }

    CWorld& World() { return m_driver->World(); }
    CPlayer* West() { return World().Players.GetPlayerByNumber(tools::kSample2West); }

    CRoom* TortureRoom()
    {
        const MapElement* tile =
            World().GetMapElement(tools::kSample2TortureInside.column, tools::kSample2TortureInside.row);
        return tile ? World().Rooms.GetRoom(tile->GetRoomTag()) : nullptr;
    }

    // The first creature of a player that is in no room.
    CCreature* FreeCreatureOf(int32_t number)
    {
        const CPlayer* player = World().Players.GetPlayerByNumber(number);
        CCreature* found = nullptr;
        WalkTagList<CThing>(World().Things.GetListHead(kThingCreature), &CThing::TypeNode, [&](CThing* thing) {
            CCreature* c = static_cast<CCreature*>(thing);
            if (!found && player && c->PlayerId == player->TagId && c->RoomId == 0 && !c->IsDyingOrDead())
                found = c;
        });
        return found;
    }

    gametest::RecordingEngine m_engine;
    std::unique_ptr<ScenarioDriver> m_driver;
};

// Without the list the owner's torturers would not go to an occupied room
// after a load, and the player's checksum (which sums the list's head)
// would differ from the saved game's.
TEST_F(CaptivityReload, ATortureRoomsCreatureTypesAreListedAgainAfterALoad)
{
    m_driver->Run(1);
    CRoom* room = TortureRoom();
    ASSERT_NE(room, nullptr);
    ASSERT_EQ(room->Owner, West()->TagId);
    CCreature* victim = FreeCreatureOf(tools::kSample2East);
    ASSERT_NE(victim, nullptr);
    const uint16_t tag = victim->TagId;
    const uint8_t type = victim->TypeId;
    ASSERT_EQ(room->AssignCreature(victim), 1);
    ASSERT_EQ(West()->TorturedCreatureTypeList, tag);
    const uint32_t checksum = West()->GetChecksum();

    // Sample2's saved game does not yet give the same bytes when saved
    // again after a load (elsewhere in the file, with or without a victim),
    // so the player's own checksum is compared, not the world's.
    m_driver->SaveAndReload();
    EXPECT_EQ(West()->TorturedCreatureTypeList, tag);
    const CCreature* listed = LiveCreatureOfTag(West()->TorturedCreatureTypeList);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->TypeId, type);
    EXPECT_EQ(West()->GetChecksum(), checksum);
    // No other player lists a type.
    EXPECT_EQ(World().Players.GetPlayerByNumber(tools::kSample2East)->TorturedCreatureTypeList, 0);
}

} // namespace captivityreload
