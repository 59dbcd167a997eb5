// The library: storing and releasing books, item places, completing
// research, the researchers' furniture and the player's choice of library;
// the research order and the player's research progress.
#include <gtest/gtest.h>

#include <vector>

#include "game/players/PlayerMessageQueue.h"
#include "game/players/ResearchOrder.h"
#include "game/rooms/RoomRulesTestSupport.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"

namespace {

// Builds small libraries by hand in a test world and checks what storing, releasing, claiming and
// researching do to books, players and messages. The helpers lay the room, link furniture into it
// directly and read back the message queue and the object list. Where a book is to be stored, a
// bookcase goes in first, because a library without one refuses it. Results show mainly in the
// player's availability values: 2 for an item that can be researched, 3 for one the player has.
// The final test needs no world and works on a bare research order.
class LibraryRooms : public roomrules::RoomRulesFixture {
protected:
    static constexpr uint8_t kBook = 4;
    static constexpr uint8_t kDesk = 58;
    static constexpr uint8_t kBookCase = 64;
    static constexpr uint8_t kResearchedRoom = 7;

    void SetUp() override
    {
        // The base set-up has to come first, since the lines after it already define types in the
        // world and set the manager's turn.
        RoomRulesFixture::SetUp();
        DefineObjectType(kBook, objectflag::kSparkles).StorageSize = 1;
        DefineObjectType(kDesk).Width = 800;
        DefineObjectType(kBookCase).Width = 800;
        for (uint8_t type : {kBook, kDesk, kBookCase})
            world->GetObjectType(type)->Health = 100;
        world->GetCreatureType(kSoldier)->Width = 400;
        // The same turn that Library() writes as its last change of size, so a new library starts
        // with no time elapsed and inside the grace period of the missing-bookcase message.
        manager.GameTurn = 8;
        ASSERT_TRUE(world->ResearchOrder.Init(world.get()));
        // The capacity of the order, not its length: the items come from Add, which returns 0 once
        // this many are in.
        world->ResearchOrder.NumberOfItems = 8;
    }

    // A 5 x 5 library at (1, 1) whose inner 3 x 3 tiles are interior.
    CRoom* Library(uint16_t owner = 0, int32_t x0 = 1)
    {
        CRoom* room = Rect(kLibrary, x0, 1, x0 + 4, 5, owner);
        // With x0 = 1 this marks tiles 2 to 4 on both axes and leaves a ring one tile wide. Books
        // can lie on the marked tiles only; the tests put bookcases on the ring's corners, where
        // they use up no book tile.
        for (int32_t y = 2; y <= 4; ++y)
            for (int32_t x = x0 + 1; x <= x0 + 3; ++x)
                MarkInterior(x, y);
        room->GameTickLastOnChangeSize = 8;
        return room;
    }
    // Creates the object at an exact point and links it to the room by hand, so a test decides
    // which furniture exists and where. The creation is checked with EXPECT because googletest's
    // ASSERT macros cannot be used in a function that returns a value.
    CObject* Furniture(CRoom* room, uint8_t type, int32_t x, int32_t y, int32_t angle = 0, uint8_t kind = 0)
    {
        CObject* object = nullptr;
        EXPECT_TRUE(world->Things.CreateObject(type, room->Owner, CFixedVector{x, y, 0}, &object));
        object->Angle = uint16_t(angle);
        object->SetKindU8(0, kind);
        object->AutoPlaced = 1;
        room->AddAutoPlacedObject(object);
        return object;
    }
    // Makes a loose book that belongs to neutral and to no library. What it teaches is stored in
    // the object itself: the research kind as 32 bits at offset 0 and the item's id in the byte at
    // offset 4, right behind it.
    CObject* Book(int32_t kind, uint8_t id, int32_t x, int32_t y)
    {
        CObject* book = nullptr;
        EXPECT_TRUE(world->Things.CreateObject(kBook, neutral, CFixedVector{x, y, 0}, &book));
        book->SetKindU32(0, uint32_t(kind));
        book->SetKindU8(4, id);
        return book;
    }
    std::vector<PlayerMessage> MessagesOf(uint16_t player)
    {
        std::vector<PlayerMessage> out;
        for (PlayerMessage* m = world->MessageQueue.FindFirstMessageOfPlayer(player); m;
             m = world->MessageQueue.FindNextMessageOfPlayer(m))
            out.push_back(*m);
        return out;
    }
    // Searches the whole queue, not just the newest message. A test that expects false before a
    // step and true after it therefore shows that the step sent the message.
    bool Told(uint16_t player, int32_t id)
    {
        for (const PlayerMessage& m : MessagesOf(player))
            if (m.MessageId == id)
                return true;
        return false;
    }
    std::vector<CObject*> LiveBooks()
    {
        std::vector<CObject*> out;
        // Follows the tags of the world's object list until tag 0 or a tag that gives no object. A
        // destroyed book may still be linked here, so the dead ones are skipped and do not count.
        for (uint16_t tag = world->Things.ThingsList[kThingObject]; tag != 0;) {
            CObject* object = TagCast<CObject>(GetTaggedObject(tag));
            if (!object)
                break;
            if (object->TypeId == kBook && !object->IsDead())
                out.push_back(object);
            tag = object->TypeNode.Next;
        }
        return out;
    }
};

} // namespace

TEST_F(LibraryRooms, ALibraryWithoutBookcasesStoresNothingAndSaysSoOnceTheGraceHasPassed)
{
    CRoom* library = Library();
    CObject* book = Book(kResearchRoom, kResearchedRoom, Centre(2), Centre(2));
    EXPECT_EQ(library->StoreResearchItem(book), 0);
    EXPECT_EQ(book->PlayerId, neutral);
    EXPECT_FALSE(Told(local, 25)) << "within 4 seconds of the last change of size";
    // Four seconds at 4 turns a second are 16 turns, counted from the change of size at turn 8.
    // Turn 25 is the first one past them, and the same refused call now sends message 25.
    manager.GameTurn = 8 + 4 * 4 + 1;
    EXPECT_EQ(library->StoreResearchItem(book), 0);
    EXPECT_TRUE(Told(local, 25));
    // The refusal changes nothing for the player: a stored book would have raised this to 3.
    EXPECT_EQ(P(local).GetRoomAvailability(kResearchedRoom), 1);
}

TEST_F(LibraryRooms, TwoBooksOnATileStandApartAndAThirdIsRefusedThere)
{
    CRoom* library = Library();
    Furniture(library, kBookCase, Centre(1), Centre(1));
    Furniture(library, kBookCase, Centre(5), Centre(1));
    CObject* first = Book(kResearchRoom, kResearchedRoom, Centre(3), Centre(3));
    ASSERT_EQ(library->StoreResearchItem(first), 1);
    EXPECT_EQ(first->Position.x, Centre(3)) << "a single item keeps its place";
    EXPECT_EQ(first->PlayerId, local);
    EXPECT_EQ(first->GetState(), 21);
    EXPECT_EQ(P(local).GetRoomAvailability(kResearchedRoom), 3);
    CObject* second = Book(kResearchDoor, 2, Centre(3), Centre(3));
    ASSERT_EQ(library->StoreResearchItem(second), 1);
    EXPECT_EQ(P(local).GetDoorAvailability(2), 3);
    // The second book makes the pair share the tile, 1364 units apart on both axes, about a third
    // of a tile's 4096. The sign is left open, so the test does not fix which book lies on which
    // side.
    const int64_t dx = int64_t(first->Position.x) - second->Position.x;
    const int64_t dy = int64_t(first->Position.y) - second->Position.y;
    EXPECT_EQ(std::abs(dx), 1364);
    EXPECT_EQ(std::abs(dy), 1364);
    EXPECT_EQ(library->CanTakeResearchItemAt(CFixedVector{Centre(3), Centre(3), 0}), 0);
    EXPECT_EQ(library->CanTakeResearchItemAt(CFixedVector{Centre(2), Centre(3), 0}), 1);
    EXPECT_EQ(library->CanTakeResearchItemAt(CFixedVector{Centre(1), Centre(3), 0}), 0) << "not interior";
    CFixedVector nearest;
    // The search starts on the full tile itself, so it has to pass over the nearest tile and
    // answer with another one.
    ASSERT_EQ(library->FindNearestResearchItemTile(CFixedVector{Centre(3), Centre(3), 0}, &nearest), 1);
    EXPECT_NE(TileOf(nearest), std::make_pair(3, 3));

    // Releasing the last copy of an item makes it researchable again.
    library->ReleaseResearchItem(first);
    EXPECT_EQ(first->PlayerId, neutral);
    EXPECT_EQ(first->GetState(), 53);
    EXPECT_EQ(first->RoomId, 0);
    // Back to 2, not to 1: the player loses the room but can research it again. The second book is
    // still stored but teaches a door, so it does not count as a copy of this item.
    EXPECT_EQ(P(local).GetRoomAvailability(kResearchedRoom), 2);
}

TEST_F(LibraryRooms, ClaimingALibraryMovesItsItemsToTheNewOwner)
{
    CRoom* library = Library();
    Furniture(library, kBookCase, Centre(1), Centre(1));
    CObject* book = Book(kResearchTrap, 3, Centre(2), Centre(3));
    ASSERT_EQ(library->StoreResearchItem(book), 1);
    ASSERT_EQ(P(local).GetTrapAvailability(3), 3);
    // One call settles both sides: the old owner drops from 3 to 2, the new one rises to 3, and
    // the book changes player while it stays in the same room.
    library->ChangeOwner(enemy);
    EXPECT_EQ(P(local).GetTrapAvailability(3), 2) << "its last book was there";
    EXPECT_EQ(P(enemy).GetTrapAvailability(3), 3);
    EXPECT_EQ(book->PlayerId, enemy);
    EXPECT_EQ(book->RoomId, library->TagId);
}

TEST_F(LibraryRooms, ASecondBookOfAnAvailableSpellIsDestroyed)
{
    CRoom* library = Library();
    Furniture(library, kBookCase, Centre(1), Centre(1));
    // The spell is made available without any book, which shows that the player's availability
    // decides here and not a copy found in the library.
    P(local).SetUmbrexSpellAvailability(5, 3);
    CObject* book = Book(kResearchSpell, 5, Centre(2), Centre(2));
    // A result of 0 does not tell what became of the book. Without a bookcase it stays as it was;
    // as a duplicate it is destroyed, so a caller must not go on using it unchecked.
    EXPECT_EQ(library->StoreResearchItem(book), 0);
    EXPECT_TRUE(book->IsDead());
    EXPECT_EQ(library->ObjectList, 0);
}

TEST_F(LibraryRooms, CompletingResearchMakesABookThenAnUpgradeAndNothingWithoutAPlace)
{
    CRoom* library = Library();
    Furniture(library, kBookCase, Centre(1), Centre(1));
    world->ResearchOrder.Add(kResearchRoom, kResearchedRoom, 100);
    P(local).SetRoomAvailability(kResearchedRoom, 2);
    // Positions in the order count from 1, and 0 means that nothing is being researched. It is set
    // by hand here because the test calls CompleteResearch directly, without ChooseNextResearch.
    P(local).ResearchPoint = 1;
    CCreature* researcher = Creature(kSoldier, local, 2, 2);
    library->AddCreature(researcher);
    ASSERT_EQ(library->CompleteResearch(researcher), 1);
    EXPECT_EQ(LiveBooks().size(), 1u);
    EXPECT_EQ(P(local).GetRoomAvailability(kResearchedRoom), 3);
    EXPECT_EQ(researcher->State.CurrentState, 60);

    // Nothing is set anew between the two calls, so the same item is completed twice. Its
    // availability is now 3, and that turns the second completion into an upgrade.
    ASSERT_EQ(library->CompleteResearch(researcher), 1);
    EXPECT_EQ(LiveBooks().size(), 1u) << "an available room is upgraded, not copied";
    EXPECT_EQ(P(local).GetRoomUpgraded(kResearchedRoom), 1);

    // No interior tile: no place for a book, nothing made.
    CRoom* flat = Rect(kLibrary, 8, 1, 9, 2);
    EXPECT_EQ(flat->CompleteResearch(researcher), 0);
}

TEST_F(LibraryRooms, ResearchPointsCompleteAnItemOnlyInALibraryWithResearchers)
{
    world->ResearchOrder.Add(kResearchRoom, kResearchedRoom, 100);
    P(local).SetRoomAvailability(kResearchedRoom, 2);
    P(local).ChooseNextResearch();
    ASSERT_EQ(P(local).ResearchPoint, 1);
    manager.GameTurn = 9;   // not a multiple of 4: no bonus
    CCreature* researcher = Creature(kSoldier, local, 2, 2);
    EXPECT_EQ(P(local).AddResearchPoints(150, researcher), 0);
    EXPECT_EQ(P(local).ResearchCompleted, 150) << "no library: the points grow past the item";
    EXPECT_EQ(P(local).GetResearchProgressPercent(), 100);
    EXPECT_EQ(P(local).AddResearchPoints(-1000, researcher), 0);
    EXPECT_EQ(P(local).ResearchCompleted, 0) << "never below 0";
    // One below the largest value, so that adding 10 would overflow a signed 32-bit sum; the total
    // has to stop at the limit instead.
    P(local).ResearchCompleted = INT32_MAX - 1;
    P(local).AddResearchPoints(10, researcher);
    EXPECT_EQ(P(local).ResearchCompleted, INT32_MAX) << "saturates";

    CRoom* library = Library();
    Furniture(library, kBookCase, Centre(1), Centre(1));
    library->AddCreature(researcher);
    // The total is already far above the 100 needed, so a single point is enough once the
    // researcher belongs to a library with a bookcase. The surplus is not carried over: the total
    // restarts at 0.
    EXPECT_EQ(P(local).AddResearchPoints(1, researcher), 1);
    EXPECT_EQ(P(local).ResearchCompleted, 0);
    EXPECT_EQ(P(local).Stats.NumberOfThingsResearched, 1);
    EXPECT_EQ(P(local).ResearchPoint, 0) << "nothing left to research";
    EXPECT_TRUE(Told(local, 24));
}

TEST_F(LibraryRooms, TheSlapBonusComesOnceASecondWhileTheSlapIsFresh)
{
    world->ResearchOrder.Add(kResearchRoom, kResearchedRoom, 1000000);
    P(local).SetRoomAvailability(kResearchedRoom, 2);
    P(local).ChooseNextResearch();
    GetGlobalVariables()->SetValue(164, 50);   // percent
    GetGlobalVariables()->SetValue(165, 2);    // seconds
    CCreature* researcher = Creature(kSoldier, local, 2, 2);
    researcher->LastSlapTick = 10;
    // Slapped at turn 10 and fresh for 2 seconds, 8 turns. Turns 12 and 16 are fresh and multiples
    // of 4, so they gain 10 + 80 = 90. Turn 13 is fresh but no multiple of 4, and turn 20 is a
    // multiple but 10 turns after the slap, so both gain the plain 10.
    struct Case {
        uint32_t turn;
        int32_t gain;
    } cases[] = {{12, 10 + 50 * 4 * 4 * 10 / 100}, {13, 10}, {16, 90}, {20, 10}};   // fresh for 8 turns
    for (const Case& c : cases) {
        manager.GameTurn = c.turn;
        P(local).ResearchCompleted = 0;
        P(local).AddResearchPoints(10, researcher);
        EXPECT_EQ(P(local).ResearchCompleted, c.gain) << c.turn;
    }
}

TEST_F(LibraryRooms, AnEmptyOrderNeverTellsThatResearchIsOver)
{
    // The point ends at 0 just as it does after the last item is researched, but there message 24
    // is sent. An order that never held an item has to stay silent.
    P(local).ChooseNextResearch();
    EXPECT_EQ(P(local).ResearchPoint, 0);
    EXPECT_FALSE(Told(local, 24));
    EXPECT_EQ(P(local).GetResearchProgressPercent(), 0);
}

TEST_F(LibraryRooms, TheNearestFreeFurnitureIsChosenWithoutTheWorldsSeed)
{
    CRoom* library = Library();
    CObject* nearDesk = Furniture(library, kDesk, Centre(2), Centre(2));
    CObject* farCase = Furniture(library, kBookCase, Centre(4), Centre(4), 0, 2);
    CCreature* researcher = Creature(kSoldier, local, 1, 1);
    library->AddCreature(researcher);
    CObject* chosen = nullptr;
    CFixedVector point;
    DrawCounter draws(&world->GameSeed);
    ASSERT_EQ(library->FindResearchSpot(researcher, &chosen, &point), 1);
    EXPECT_EQ(chosen, nearDesk);
    // Another researcher heading for the desk leaves it taken.
    CCreature* other = Creature(kSoldier, local, 3, 1);
    library->AddCreature(other);
    // A piece of furniture counts as taken when another creature of the room holds its position as
    // a target, x at offset 20 and y at 24 of the state data. No flag on the furniture is
    // involved.
    other->State.Data.SetI32(20, nearDesk->Position.x);
    other->State.Data.SetI32(24, nearDesk->Position.y);
    ASSERT_EQ(library->FindResearchSpot(researcher, &chosen, &point), 1);
    EXPECT_EQ(chosen, farCase);
    EXPECT_EQ(draws.Count("Library"), 0) << "the double-sided bookcase's side comes from its tile";

    // Everything taken: a floor point, one draw for the tile and one for
    // the angle.
    other->State.Data.SetI32(20, farCase->Position.x);
    researcher->State.Data.SetI32(20, 0);
    CCreature* third = Creature(kSoldier, local, 3, 5);
    library->AddCreature(third);
    third->State.Data.SetI32(20, nearDesk->Position.x);
    third->State.Data.SetI32(24, nearDesk->Position.y);
    other->State.Data.SetI32(24, farCase->Position.y);
    // The pointer still holds the bookcase from the call before, so this also checks that a failed
    // search clears it.
    EXPECT_EQ(library->FindResearchSpot(researcher, &chosen, &point), 0);
    EXPECT_EQ(chosen, nullptr);
    EXPECT_EQ(draws.Count("Library"), 2);
}

TEST_F(LibraryRooms, WithoutALibraryThePlayerIsToldOnlyWhenLibrariesAreAvailable)
{
    CCreature* researcher = Creature(kSoldier, local, 2, 2);
    CRoom* found = nullptr;
    EXPECT_EQ(P(local).FindLibraryForResearch(researcher->Position, &found, researcher), 0);
    EXPECT_FALSE(Told(local, 41));
    // The message depends on whether the player could build a library at all: at 3 the same
    // failing search sends it, before that it stays silent.
    P(local).SetRoomAvailability(kLibrary, 3);
    EXPECT_EQ(P(local).FindLibraryForResearch(researcher->Position, &found, researcher), 0);
    EXPECT_TRUE(Told(local, 41));

    CRoom* library = Library();
    Furniture(library, kBookCase, Centre(1), Centre(1));
    ASSERT_EQ(P(local).FindLibraryForResearch(researcher->Position, &found, researcher), 1);
    EXPECT_EQ(found, library);
}

TEST(ResearchOrderBlock, SavesTwelveByteItemsAndLoadsWithinItsCapacity)
{
    CResearchOrder order;
    order.Opened = 1;
    order.NumberOfItems = 3;
    ASSERT_EQ(order.Add(1, 7, 100), 1);
    ASSERT_EQ(order.Add(4, 2, 300), 1);
    ASSERT_EQ(order.Add(2, 1, 50), 1);
    EXPECT_EQ(order.Add(3, 1, 50), 0) << "full";
    // The item terms are 108, 306 and 53; with the leading 1 + 3 + 3 the sum is 474. A field added
    // to the order or its items changes this value.
    EXPECT_EQ(order.GetChecksum(), 1u + 3 + 3 + (1 + 7 + 100) + (4 + 2 + 300) + (2 + 1 + 50));
    EXPECT_EQ(order.GetProgressPercent(150, 2), 50);
    EXPECT_EQ(order.GetProgressPercent(500, 2), 100);
    EXPECT_EQ(order.IsComplete(300, 2), 1);
    EXPECT_EQ(order.IsComplete(299, 2), 0);
    maptest::MemoryFile file;
    ASSERT_EQ(order.Save(&file), 1);
    // A 4-byte count and three items of 12 bytes make 40 bytes. The count is stored low byte
    // first, and the second item starts at offset 16.
    ASSERT_EQ(file.bytes.size(), 4u + 3 * 12);
    EXPECT_EQ(file.bytes[0], 3);
    EXPECT_EQ(file.bytes[4 + 12], 4) << "the second item's ResearchType";

    CResearchOrder smaller;
    smaller.Opened = 1;
    smaller.NumberOfItems = 2;
    maptest::MemoryFile in(file.bytes);
    ASSERT_EQ(smaller.Load(&in), 1);
    ASSERT_EQ(smaller.NumberOfUsedItems(), 2) << "the first ones are kept";
    EXPECT_EQ(smaller.GetItem(2)->ResearchRequired, 300);
    // Dropping the third item must still consume its 12 bytes, or whatever follows the order in a
    // file would be read from the wrong place.
    EXPECT_EQ(in.position, in.bytes.size()) << "the rest is read and dropped";

    // A negative count and a short item are refused.
    std::vector<uint8_t> negative = {0xFF, 0xFF, 0xFF, 0xFF};
    maptest::MemoryFile bad(negative);
    EXPECT_EQ(smaller.Load(&bad), 0);
    // One byte less leaves 11 bytes for the third item, although the count still promises three
    // whole ones.
    std::vector<uint8_t> shortItem(file.bytes.begin(), file.bytes.end() - 1);
    maptest::MemoryFile cut(shortItem);
    CResearchOrder again;
    again.Opened = 1;
    again.NumberOfItems = 3;
    EXPECT_EQ(again.Load(&cut), 0);

    CResearchOrder trivial;
    trivial.Opened = 1;
    trivial.NumberOfItems = 1;
    trivial.Add(1, 1, 0);
    // With a requirement of 0 the usual division has no result, so this case needs an answer of
    // its own.
    EXPECT_EQ(trivial.GetProgressPercent(0, 1), 100) << "an item that needs nothing is done";
}
