// A worker hauling a library item (a special, or a research book) to a
// library that has no place left for it: a library holds two items a
// bookcase, and one that would refuse the item is never its destination,
// so the worker neither hauls it there nor keeps bringing it back.
#include <gtest/gtest.h>

#include "game/creatures/State.h"
#include "game/jobs/JobStates.h"
#include "game/rooms/RoomRulesTestSupport.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"

namespace {

class LibraryItemHauling : public roomrules::RoomRulesFixture {
protected:
    static constexpr uint8_t kSpecialType = 117;
    static constexpr uint8_t kShelf = objecttype::kBookCase;
    static constexpr int32_t kStateFindWork = 10;
    static constexpr int32_t kStateSpecialArrived = 33;

    void SetUp() override
    {
        RoomRulesFixture::SetUp();
        DefineObjectType(kSpecialType, objectflag::kSpecial).StorageSize = 1;
        DefineObjectType(kShelf).Width = 800;
        world->GetObjectType(kSpecialType)->Health = 100;
        world->GetObjectType(kShelf)->Health = 100;
        manager.GameTurn = 8;
    }
    // A 4 x 4 library at columns x0..x0+3, rows 1..4, with its four inner
    // tiles marked interior and the given number of bookcases.
    CRoom* Library(int32_t x0, int32_t shelves)
    {
        CRoom* room = Rect(kLibrary, x0, 1, x0 + 3, 4);
        for (int32_t y = 2; y <= 3; ++y)
            for (int32_t x = x0 + 1; x <= x0 + 2; ++x)
                MarkInterior(x, y);
        for (int32_t i = 0; i < shelves; ++i) {
            CObject* shelf = nullptr;
            EXPECT_TRUE(
                world->Things.CreateObject(kShelf, local, CFixedVector{Centre(x0 + i), Centre(1), 0}, &shelf));
            room->AddAutoPlacedObject(shelf);
        }
        return room;
    }
    CObject* Special(int32_t tileX, int32_t tileY)
    {
        CObject* object = nullptr;
        EXPECT_TRUE(world->Things.CreateObject(kSpecialType, neutral, CFixedVector{Centre(tileX), Centre(tileY), 0},
                                               &object));
        return object;
    }
    static int32_t Run(CCreature* c, int32_t state)
    {
        c->State.CurrentState = state;
        return (c->State.*StateTable[state].Handler)();
    }
};

} // namespace

TEST_F(LibraryItemHauling, AnItemReachingALibraryWithNoPlaceLeftIsLeftThereAndTheWorkerLooksForWork)
{
    // items already stored, bookcases, whether the arriving item is stored
    const struct {
        int32_t stored;
        int32_t shelves;
        bool takes;
    } cases[] = {
        {0, 1, true},   // two places a bookcase
        {1, 1, true},
        {2, 1, false},  // full: the worker would bring it back to the same tile for ever
        {0, 0, false},  // no bookcase: no place at all
        {3, 2, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << k.stored << " shelves " << k.shelves);
        TearDown();
        SetUp();
        CRoom* library = Library(1, k.shelves);
        for (int32_t i = 0; i < k.stored; ++i)
            ASSERT_TRUE(library->StoreResearchItem(Special(2 + i % 2, 2 + i / 2)));
        EXPECT_EQ(library->HasFreeResearchItemPlace(), k.takes ? 1 : 0);
        CCreature* worker = Creature(kImp, local, 3, 3);
        CObject* item = Special(3, 3);
        worker->StartDragging(item->TagId);
        Run(worker, kStateSpecialArrived);
        EXPECT_EQ(worker->DraggingId, 0);
        if (k.takes) {
            EXPECT_EQ(item->RoomId, library->TagId);
            EXPECT_EQ(item->PlayerId, local);
        } else {
            EXPECT_EQ(item->RoomId, 0);
            EXPECT_EQ(item->PlayerId, neutral);
            EXPECT_EQ(worker->State.CurrentState, kStateFindWork);
        }
    }
}

TEST_F(LibraryItemHauling, AWorkerStartsCarryingAnItemOnlyToALibraryWithAPlaceLeft)
{
    const struct {
        int32_t stored;
        bool carries;
    } cases[] = {{0, true}, {1, true}, {2, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << k.stored);
        TearDown();
        SetUp();
        CRoom* library = Library(1, 1);
        for (int32_t i = 0; i < k.stored; ++i)
            ASSERT_TRUE(library->StoreResearchItem(Special(2 + i, 2)));
        CCreature* worker = Creature(kImp, local, 8, 8);
        CObject* item = Special(8, 8);
        EXPECT_EQ(worker->State.ImpStartCarryingObject(item), k.carries ? 1 : 0);
        EXPECT_EQ(worker->DraggingId, k.carries ? item->TagId : 0);
    }
}
