// The enemy heart as a victim: the heart's objects (type 94) are placed by
// the heart room itself, so they stand in its auto-placed list; the victim
// search and the search for a specific target find them there (and in the
// room's object list), pass over a destroyed heart room, and walk a chain
// that holds other furniture first.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/creatures/FightTestSupport.h"
#include "game/rooms/Room.h"
#include "game/things/Object.h"

using namespace fighttest;

namespace {

constexpr uint8_t kHeartRoom = 5;
constexpr uint8_t kHeartGuard = 94;   // takes the blows aimed at the heart
constexpr uint8_t kGlow = 86;         // other furniture of the heart room
constexpr uint8_t kDestroyedBit = 0x01;

class HeartVictim : public FightWorld {
protected:
    void SetUp() override
    {
        FightWorld::SetUp();
        world->AddObjectType(kHeartGuard);
        world->AddObjectType(kGlow);
        player(local)->SetDungeonHeartPosition(1, 1);
        player(enemy)->SetDungeonHeartPosition(10, 10);
    }
    void TearDown() override
    {
        player(enemy)->RoomList = 0;
        rooms.clear();
        FightWorld::TearDown();
    }
    CRoom* AddHeartRoom(bool destroyed)
    {
        auto room = std::make_unique<CRoom>();
        room->TypeId = kHeartRoom;
        room->Owner = enemy;
        room->Size = 25;
        room->FirstSlab[0] = 8;
        room->FirstSlab[1] = 8;
        if (destroyed)
            room->FlagByte |= kDestroyedBit;
        InsertTagListHead(player(enemy)->RoomList, room.get(), &CRoom::PlayerNode);
        rooms.push_back(std::move(room));
        return rooms.back().get();
    }
    CObject* Furniture(CRoom* room, uint8_t type, int32_t x, int32_t y, bool autoPlaced)
    {
        CObject* object = nullptr;
        EXPECT_EQ(things().CreateObject(type, enemy, CFixedVector{Centre(x), Centre(y), 0}, &object), 1);
        if (!object)
            return nullptr;
        if (autoPlaced) {
            object->AutoPlaced = 1;
            room->AddAutoPlacedObject(object);
        } else {
            InsertTagListHead(room->ObjectList, object, &CObject::RoomNode);
        }
        return object;
    }

    std::vector<std::unique_ptr<CRoom>> rooms;
};

} // namespace

TEST_F(HeartVictim, TheHeartsObjectsAreFoundInTheRoomsOwnListAndItsObjectListButNotInADestroyedRoom)
{
    struct Case {
        const char* name;
        bool autoPlaced;
        bool glowFirst;   // another auto-placed object ahead of it in the chain
        bool destroyed;
        bool found;
    };
    const Case cases[] = {
        {"placed by the room", true, false, false, true},
        {"placed by the room behind other furniture", true, true, false, true},
        {"stored in the object list", false, false, false, true},
        {"in a destroyed heart room", true, false, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CRoom* room = AddHeartRoom(k.destroyed);
        CObject* guard = Furniture(room, kHeartGuard, 10, 9, k.autoPlaced);
        ASSERT_NE(guard, nullptr);
        if (k.glowFirst) {
            ASSERT_NE(Furniture(room, kGlow, 10, 10, true), nullptr);
        }

        // No enemy creature in sight: the victim search turns to the heart.
        CCreature* searcher = At(local, 10, 6, kCategory2);
        ASSERT_NE(searcher, nullptr);
        EXPECT_EQ(searcher->SelectAVictim(), k.found ? 1 : 0);
        EXPECT_EQ(searcher->Fight.Attacking, k.found ? guard->TagId : 0);

        // The specific-target search with hearts allowed.
        CCreature* ordered = At(local, 6, 10, kCategory2);
        ASSERT_NE(ordered, nullptr);
        EXPECT_EQ(ordered->ChooseSpecificTarget(1), k.found ? 1 : 0);
        EXPECT_EQ(ordered->AttackTarget, k.found ? guard->TagId : 0);

        things().DestroyCreature(searcher->TagId);
        things().DestroyCreature(ordered->TagId);
        room->RemoveAllAutoPlacedObjects();
        room->ObjectList = 0;
        if (!k.autoPlaced)
            things().DestroyObject(guard->TagId);
        player(enemy)->RoomList = 0;
    }
}
