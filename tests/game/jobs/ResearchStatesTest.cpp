// The research job's states around the library, and the worker carrying a
// book into a library.
#include <gtest/gtest.h>

#include "game/creatures/State.h"
#include "game/jobs/JobStates.h"
#include "game/players/ResearchOrder.h"
#include "game/rooms/RoomRulesTestSupport.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"

namespace {

// Calls single state handlers for creatures in and around a small shelved library and checks their
// result and the state that follows. SetUp defines the book and shelf types and puts one room into
// the research order; the book test later names the same room in the book's kind fields. Run
// writes the state number directly and does not advance the age, so a test that depends on the age
// sets it first.
class ResearchJob : public roomrules::RoomRulesFixture {
protected:
    static constexpr uint8_t kResearchBookType = 4;
    static constexpr uint8_t kShelf = 64;

    void SetUp() override
    {
        RoomRulesFixture::SetUp();
        DefineObjectType(kResearchBookType, objectflag::kSparkles).StorageSize = 1;
        DefineObjectType(kShelf).Width = 800;
        world->GetObjectType(kResearchBookType)->Health = 100;
        world->GetObjectType(kShelf)->Health = 100;
        manager.GameTurn = 8;
        ASSERT_TRUE(world->ResearchOrder.Init(world.get()));
        world->ResearchOrder.NumberOfItems = 4;
        world->ResearchOrder.Add(kResearchRoom, 7, 100);
    }
    CRoom* ShelvedLibrary(int32_t x0)
    {
        CRoom* room = Rect(kLibrary, x0, 1, x0 + 3, 4);
        // Marks the middle four tiles as interior. For x0 = 1 these are 2, 2 to 3, 3, so a
        // creature placed at 2, 2 stands on an interior tile.
        for (int32_t y = 2; y <= 3; ++y)
            for (int32_t x = x0 + 1; x <= x0 + 2; ++x)
                MarkInterior(x, y);
        CObject* shelf = nullptr;
        EXPECT_TRUE(world->Things.CreateObject(kShelf, local, CFixedVector{Centre(x0), Centre(1), 0}, &shelf));
        room->AddAutoPlacedObject(shelf);
        return room;
    }
    static int32_t Run(CCreature* c, int32_t state)
    {
        c->State.CurrentState = state;
        return (c->State.*StateTable[state].Handler)();
    }
};

} // namespace

TEST_F(ResearchJob, TheChangedLibraryWaitsATurnThenResearchesOnOnlyOnItsOwnLibrary)
{
    ShelvedLibrary(1);
    CCreature* researcher = Creature(kSoldier, local, 2, 2);
    researcher->State.Age = 1;
    // At age 1 the handler just waits, and at age 2 it goes on to state 53. The second creature
    // has the same age but stands off the library, so it gets 0.
    EXPECT_EQ(Run(researcher, 62), 1);
    researcher->State.Age = 2;
    EXPECT_EQ(Run(researcher, 62), 1);
    EXPECT_EQ(researcher->State.CurrentState, 53);

    CCreature* outside = Creature(kSoldier, local, 10, 8);
    outside->State.Age = 2;
    EXPECT_EQ(Run(outside, 62), 0);
}

TEST_F(ResearchJob, AfterTheCheerResearchGoesOnOnlyWhileThereIsSomethingToResearch)
{
    ShelvedLibrary(1);
    CCreature* researcher = Creature(kSoldier, local, 2, 2);
    P(local).ResearchPoint = 0;
    EXPECT_EQ(Run(researcher, 61), 0);
    P(local).ResearchPoint = 1;
    EXPECT_EQ(Run(researcher, 61), 1);
    EXPECT_EQ(researcher->State.CurrentState, 53);
}

TEST_F(ResearchJob, WithNothingToResearchTheStarterRefuses)
{
    ShelvedLibrary(1);
    CCreature* researcher = Creature(kSoldier, local, 8, 8);
    // The library is present, so the refusal is tested with a room to work in but no research
    // point.
    P(local).ResearchPoint = 0;
    EXPECT_EQ(researcher->State.TryJobResearch(), 0);
}

TEST_F(ResearchJob, ACarriedBookIsStoredInTheLibraryUnderTheWorker)
{
    CRoom* library = ShelvedLibrary(1);
    CCreature* worker = Creature(kImp, local, 2, 2);
    CObject* book = nullptr;
    ASSERT_TRUE(world->Things.CreateObject(kResearchBookType, neutral, worker->Position, &book));
    // The kind fields name what the book unlocks: the category at offset 0 and the room number 7
    // at offset 4.
    book->SetKindU32(0, kResearchRoom);
    book->SetKindU8(4, 7);
    worker->StartDragging(book->TagId);
    Run(worker, 31);
    EXPECT_EQ(worker->DraggingId, 0);
    EXPECT_EQ(book->RoomId, library->TagId);
    // The book started out neutral, so storing it must also hand it to the worker's owner.
    EXPECT_EQ(book->PlayerId, local);
    EXPECT_EQ(P(local).GetRoomAvailability(7), 3);
}

TEST_F(ResearchJob, AWorkerDraggingNoLibraryItemGivesUp)
{
    ShelvedLibrary(1);
    CCreature* worker = Creature(kImp, local, 2, 2);
    // The worker stands inside the library with nothing dragged, so its place is not the reason
    // for the 0 from both states.
    EXPECT_EQ(Run(worker, 31), 0);
    EXPECT_EQ(Run(worker, 33), 0);
}
