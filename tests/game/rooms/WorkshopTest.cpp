// The workshop and manufacture: the order ring and blueprint list, doors
// and traps placed and sold through the world commands, crates made,
// stored and arranged, the manufacture points, the machine choice, and the
// saved lists read back with their checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "game/creatures/State.h"
#include "game/players/ManufactureList.h"
#include "game/things/Door.h"
#include "game/things/DoorTypeData.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/Trap.h"
#include "game/things/TrapTypeData.h"
#include "engine/EngineInterface.h"
#include "library/ByteStream.h"
#include "tests/game/rooms/RoomRulesTestSupport.h"
#include "tests/game/support/MessageTestSupport.h"

namespace workshoptest {

// The fixture defines one door type and one trap type, each with its crate object, and offers
// helpers to lay crates and to send world commands as the local player. Placing a door or trap
// leaves a blueprint and, if no crate can serve it, an order in the player's ring. Manufacture
// points complete the first order, which becomes a crate in a workshop. Some tests go through the
// commands, while others write the ring or the creature states by hand to reach a certain state
// directly.
class Workshop : public roomrules::RoomRulesFixture {
protected:
    static constexpr uint8_t kDoorType = 3;
    static constexpr uint8_t kTrapType = 5;
    static constexpr uint8_t kDoorCrate = 60;
    static constexpr uint8_t kTrapCrate = 61;
    static constexpr uint8_t kAnvil = 15;
    static constexpr uint8_t kCornerPiece = 80;

    // Later tests rely on these numbers: a trap order needs 80 points, and a door costs 100.
    // CrateObjectType ties each type to the object its finished order turns into. With StorageSize
    // 1 a stored crate uses one unit of the room's object capacity.
    void SetUp() override
    {
        RoomRulesFixture::SetUp();
        DoorTypeData& door = DefineDoorType(kDoorType);
        door.BuildCost = 100;
        door.MaxHealth = 100;
        door.ManufacturePoints = 50;
        door.CrateObjectType = kDoorCrate;
        TrapTypeData& trap = DefineTrapType(kTrapType);
        trap.GoldCost = 200;
        trap.MaxHealth = 100;
        trap.Health = 100;
        trap.ManufacturePoints = 80;
        trap.CrateObjectType = kTrapCrate;
        DefineObjectType(kDoorCrate, objectflag::kCrate).StorageSize = 1;
        DefineObjectType(kTrapCrate, objectflag::kCrate).StorageSize = 1;
        DefineObjectType(kAnvil);
        DefineObjectType(kCornerPiece);
    }
    CPlayer& Me() { return P(local); }
    // Kind 0 marks a door crate and kind 1 a trap crate. The id written beside it is the crate's
    // object type, which is also what the crate searches are given.
    CObject* MakeCrate(uint8_t type, uint32_t kind, int32_t tileX, int32_t tileY, uint16_t owner)
    {
        CObject* crate = nullptr;
        // ASSERT macros need a function that returns void, so a failed creation is reported by
        // EXPECT and the null check guards the writes that follow.
        EXPECT_TRUE(world->Things.CreateObject(type, owner, CFixedVector{Centre(tileX), Centre(tileY), 0}, &crate));
        if (crate) {
            crate->SetKindU32(objectdata::kCrateType, kind);
            crate->SetKindU8(objectdata::kCrateTypeId, type);
        }
        return crate;
    }
    // Types 50 and 51 place and sell a door, 52 and 53 do the same for a trap; selling needs no
    // type id.
    int32_t Command(int32_t type, int32_t column, int32_t row, int32_t typeId = 0)
    {
        PlayerCommand command;
        command.Type = type;
        command.Player = local;
        // The row goes into the upper 16 bits and the column into the lower: column 6, row 4 gives
        // 4 * 65536 + 6 = 262150. The cast to uint16_t keeps a negative column from spilling into
        // the row.
        command.Param1 = int32_t((uint32_t(uint16_t(row)) << 16) | uint16_t(column));
        command.Param2 = typeId;
        return world->ExecuteCommand(command);
    }
    ManufactureList& Orders() { return Me().Manufacture; }
};

TEST_F(Workshop, TheRingRefusesThe129thOrderAndQueuesAgainAtTheWrappedPlace)
{
    // With no blueprint waiting the call still returns 1, so success doesn't mean that an order
    // was queued.
    EXPECT_EQ(Orders().AddItem(1, kTrapType, 0, 0, 0, &Me()), 1);
    EXPECT_EQ(Orders().NumberOfUsedItems, 0) << "no blueprint waits: nothing is queued";
    // One trap more than the ring has places: the last order is then refused because the ring is
    // full, not for lack of a waiting blueprint. The traps fill rows of 16, so number 128 stands
    // at column 0, row 8.
    for (int32_t i = 0; i < 129; ++i) {
        CTrap* trap = nullptr;
        ASSERT_TRUE(world->Things.CreateTrap(kTrapType, local, CFixedVector{Centre(i % 16), Centre(i / 16), 0}, &trap));
        ASSERT_EQ(trap->Blueprint, 1);
    }
    // The running number is kept as the position, so an order can be recognised later by its place
    // in the ring.
    for (int32_t i = 0; i < 128; ++i)
        ASSERT_EQ(Orders().AddItem(1, kTrapType, i, 0, 0, &Me()), 1) << i;
    EXPECT_EQ(Orders().NumberOfUsedItems, 128);
    EXPECT_EQ(Orders().NextFreeIndex, 0) << "wrapped";
    EXPECT_EQ(Orders().Items[127].ManufactureRequired, 80);
    EXPECT_EQ(Orders().AddItem(1, kTrapType, 0, 0, 0, &Me()), 0) << "the 129th order";
    ManufactureItem first;
    // Popping moves StartIndex from 0 to 1 and frees place 0, which is where NextFreeIndex already
    // points.
    ASSERT_EQ(Orders().PopItem(&first), 1);
    EXPECT_EQ(first.Position[0], 0);
    EXPECT_EQ(Orders().StartIndex, 1);
    ASSERT_EQ(Orders().AddItem(1, kTrapType, 500, 0, 0, &Me()), 1);
    EXPECT_EQ(Orders().Items[0].Position[0], 500) << "queued at the wrapped place";
    EXPECT_EQ(Orders().NumberOfUsedItems, 128);
}

TEST_F(Workshop, RemovingALaterOrderClosesTheGapAndTheFirstOnlyMovesTheStart)
{
    // Writes an order straight into the ring, so no blueprint or trap is needed and the positions
    // 10 to 40 tell the orders apart.
    auto put = [&](uint8_t type, uint8_t id, int32_t x) {
        ManufactureItem& item = Orders().Items[Orders().NextFreeIndex];
        item.Type = type;
        item.TypeId = id;
        item.ManufactureRequired = 10;
        item.Position[0] = x;
        Orders().NextFreeIndex = uint8_t((Orders().NextFreeIndex + 1) % 128);
        ++Orders().NumberOfUsedItems;
    };
    // A ring that wraps: from 126 to 1.
    Orders().StartIndex = Orders().NextFreeIndex = 126;
    put(0, 1, 10);
    put(1, 2, 20);
    put(0, 3, 30);
    put(1, 2, 40);
    // The orders lie in places 126, 127, 0 and 1. The first match for type 1, id 2 is in place
    // 127, so the orders in 0 and 1 move back to 127 and 0, across the wrap, and NextFreeIndex
    // drops from 2 to 1. The other matching order, with position 40, stays.
    EXPECT_EQ(Orders().RemoveItem(1, 2), 0) << "a later order";
    EXPECT_EQ(Orders().NumberOfUsedItems, 3);
    EXPECT_EQ(Orders().NextFreeIndex, 1);
    EXPECT_EQ(Orders().Items[127].TypeId, 3);
    EXPECT_EQ(Orders().Items[0].Position[0], 40);
    EXPECT_EQ(Orders().Items[1].TypeId, 0) << "the place left is cleared";
    // The return value tells whether the first order went, which matters because the points
    // gathered so far belong to it. Here no order moves; StartIndex steps from 126 to 127.
    EXPECT_EQ(Orders().RemoveItem(0, 1), 1) << "the first order";
    EXPECT_EQ(Orders().StartIndex, 127);
    // No match also gives 0, so the result can't tell "not found" from "a later order removed".
    EXPECT_EQ(Orders().RemoveItem(0, 9), 0);
    Orders().RemoveItem(0, 3);
    Orders().RemoveItem(1, 2);
    EXPECT_EQ(Orders().NumberOfUsedItems, 0);
    // Stepping alone would leave both indices at 1; an emptied ring starts again at 0.
    EXPECT_EQ(Orders().StartIndex, 0);
    EXPECT_EQ(Orders().NextFreeIndex, 0);
}

TEST_F(Workshop, ProgressOfAnOrderNeedingNoPointsIsFull)
{
    EXPECT_EQ(Orders().GetProgressPercent(10), 0) << "empty";
    Orders().NumberOfUsedItems = 1;
    // A requirement of 0 can't be divided by, so it counts as finished even with no points.
    Orders().Items[0].ManufactureRequired = 0;
    EXPECT_EQ(Orders().GetProgressPercent(0), 100);
    EXPECT_EQ(Orders().IsItemComplete(0), 1);
    Orders().Items[0].ManufactureRequired = 200;
    // 50 of 200 points is 25 percent, and 199 of 200 isn't complete yet.
    EXPECT_EQ(Orders().GetProgressPercent(50), 25);
    EXPECT_EQ(Orders().IsItemComplete(199), 0);
}

TEST_F(Workshop, TheBlueprintListKeepsOrderAndRefusesTheSecondFullTag)
{
    BlueprintList& list = Me().Blueprints;
    for (uint16_t tag = 1; tag <= 128; ++tag)
        ASSERT_EQ(list.Add(tag), 1);
    // A tag already held succeeds even though the list is full, so the search for it must come
    // before the test for a free place.
    EXPECT_EQ(list.Add(5), 1) << "held already";
    EXPECT_EQ(list.Add(500), 0) << "full";
    // Tag 2 sat at index 1. The later tags close up, so index 1 now gives 3, the last place is
    // cleared, and index 127 lies beyond the 127 tags left.
    EXPECT_EQ(list.Remove(2), 1);
    uint16_t tag = 0;
    ASSERT_EQ(list.GetAt(1, &tag), 1);
    EXPECT_EQ(tag, 3);
    EXPECT_EQ(list.Tags[127], 0);
    EXPECT_EQ(list.GetAt(127, &tag), 0);
    EXPECT_EQ(list.Remove(2), 0);
}

TEST_F(Workshop, SavedListsOutsideTheRingAreRefusedAndGoodOnesComeBackWhole)
{
    Orders().Items[3].ManufactureRequired = 77;
    // A negative value shows that the sign survives writing and reading.
    Orders().Items[3].Position[2] = -5;
    Orders().StartIndex = 3;
    Orders().NextFreeIndex = 4;
    Orders().NumberOfUsedItems = 1;
    ByteWriter out;
    Orders().Write(out);
    Me().Blueprints.Add(99);
    Me().Blueprints.Write(out);
    ASSERT_EQ(out.Size(), kManufactureListSize + kBlueprintListSize);
    ManufactureList back;
    BlueprintList tags;
    {
        // Both lists share one stream without separators, so they must be read in the order they
        // were written and each must use up exactly its own size.
        ByteReader in(out.Data());
        back.Read(in);
        tags.Read(in);
        ASSERT_TRUE(in.Ok());
    }
    EXPECT_EQ(back.IsValid(), 1);
    EXPECT_EQ(back.GetChecksum(), Orders().GetChecksum());
    EXPECT_EQ(back.Items[3].Position[2], -5);
    EXPECT_EQ(tags.Tags[0], 99);
    struct Case {
        uint8_t start, next, count;
        int32_t valid;
    } cases[] = {{127, 0, 128, 1}, {128, 0, 1, 0}, {0, 200, 1, 0}, {0, 0, 129, 0}};
    for (const Case& c : cases) {
        back.StartIndex = c.start;
        back.NextFreeIndex = c.next;
        back.NumberOfUsedItems = c.count;
        EXPECT_EQ(back.IsValid(), c.valid) << int(c.start) << " " << int(c.next) << " " << int(c.count);
    }
    tags.NumberOfUsedItems = 129;
    EXPECT_EQ(tags.IsValid(), 0);
}

TEST_F(Workshop, DoorsFaceTheWallsTheyStandBetween)
{
    Me().Money = 10000;
    // Rock at columns 5 and 7 encloses column 6 from the sides and gives orientation 1; rock at
    // rows 3 and 5 encloses row 4 from the other two and gives 0.
    SetTile(5, 4, maptest::kRock);
    SetTile(7, 4, maptest::kRock);
    SetTile(10, 3, maptest::kRock);
    SetTile(10, 5, maptest::kRock);
    struct Case {
        int32_t column, row, orientation;
    } cases[] = {{6, 4, 1}, {10, 4, 0}};
    for (const Case& c : cases) {
        ASSERT_EQ(Command(50, c.column, c.row, kDoorType), 1) << c.column;
        CThing* found = nullptr;
        ASSERT_TRUE(At(c.column, c.row)->FindThingOfKindAndId(kThingDoor, local, &found));
        EXPECT_EQ(static_cast<CDoor*>(found)->Orientation, c.orientation) << c.column;
        EXPECT_EQ(static_cast<CDoor*>(found)->Blueprint, 1);
    }
    EXPECT_EQ(Me().Stats.MoneySpent, 200);
    // No crate is waiting, so both doors leave an order as well as a blueprint.
    EXPECT_EQ(Orders().NumberOfUsedItems, 2);
    EXPECT_EQ(Me().Blueprints.NumberOfUsedItems, 2);
    EXPECT_EQ(Command(50, 6, 4, kDoorType), 0) << "taken";
    // Row 200 fits the 16 bits of the packed parameter, so it arrives unchanged and is refused for
    // lying off the map.
    EXPECT_EQ(Command(50, 6, 200, kDoorType), 0) << "off the map";
    EXPECT_EQ(Command(50, 2, 2, 77), 0) << "an unknown type";
}

TEST_F(Workshop, APlayerInDebtCannotBuyAndIsTold)
{
    Me().Money = -50;
    // The refusal must come before anything is changed: one message goes out, but no gold is taken
    // and no order is queued.
    EXPECT_EQ(Command(52, 4, 4, kTrapType), 0);
    EXPECT_EQ(test::LiveMessages(world->MessageQueue, 55).size(), 1u);
    EXPECT_EQ(Me().Money, -50);
    EXPECT_EQ(Orders().NumberOfUsedItems, 0);
}

TEST_F(Workshop, SellingTheFirstOrdersBlueprintClearsItsPointsAndALaterOneKeepsThem)
{
    Me().Money = 10000;
    ASSERT_EQ(Command(52, 4, 4, kTrapType), 1);
    ASSERT_EQ(Command(52, 6, 4, kTrapType), 1);
    ASSERT_EQ(Orders().NumberOfUsedItems, 2);
    // The points are set by hand as progress on the first order, so the test can see whether a
    // sale clears them.
    Me().ManufactureCompleted = 30;
    const int32_t before = Me().Money;
    ASSERT_EQ(Command(53, 6, 4), 1) << "sold";
    // A later order of the same type: the first of that type goes, so the
    // points of the first order go with it.
    EXPECT_EQ(Orders().NumberOfUsedItems, 1);
    EXPECT_EQ(Me().Blueprints.NumberOfUsedItems, 1);
    // The refund isn't pinned to an amount, only to not costing the player anything.
    EXPECT_GE(Me().Money, before);
    EXPECT_EQ(Me().ManufactureCompleted, 0);
    ASSERT_EQ(Command(50, 9, 9, kDoorType), 0) << "not between walls";
    // The same command succeeds once rock stands on both sides. The door's order then queues
    // behind the trap order that is left, so selling the door mustn't touch the points.
    SetTile(8, 9, maptest::kRock);
    SetTile(10, 9, maptest::kRock);
    ASSERT_EQ(Command(50, 9, 9, kDoorType), 1);
    Me().ManufactureCompleted = 30;
    ASSERT_EQ(Command(51, 9, 9), 1) << "the door's order is not the first";
    EXPECT_EQ(Me().ManufactureCompleted, 30);
    EXPECT_EQ(Orders().NumberOfUsedItems, 1);
    EXPECT_EQ(Command(51, 9, 9), 0) << "nothing left to sell";
}

TEST_F(Workshop, AWaitingCrateQueuesNoOrder)
{
    Me().Money = 10000;
    // The crate lies on the floor and belongs to the player but is in no workshop; it still counts
    // as supply. One crate covers one blueprint, so the second trap is the first to need an order.
    MakeCrate(kTrapCrate, 1, 12, 8, local);
    ASSERT_EQ(Command(52, 4, 4, kTrapType), 1);
    EXPECT_EQ(Orders().NumberOfUsedItems, 0) << "the crate serves the blueprint";
    EXPECT_EQ(Me().Blueprints.NumberOfUsedItems, 1);
    ASSERT_EQ(Command(52, 5, 4, kTrapType), 1);
    EXPECT_EQ(Orders().NumberOfUsedItems, 1) << "a second blueprint needs an order";
}

TEST_F(Workshop, FourCratesStandThreeToTheFirstUsableTile)
{
    CRoom* shop = Rect(kWorkshop, 2, 2, 4, 4);
    // The capacity is set by hand, well above four, so the arrangement is tested and not the
    // limit.
    shop->TotalCapacity = 20;
    MarkInterior(3, 3);
    std::vector<CObject*> crates;
    for (int32_t i = 0; i < 4; ++i) {
        // The crates start neutral and far from the shop: StoreObject has to move them and give
        // them the room's owner.
        crates.push_back(MakeCrate(kTrapCrate, 1, 9, 9, neutral));
        ASSERT_EQ(shop->StoreObject(crates.back()), 1);
    }
    // The list is newest first: the fourth crate stored leads it.
    EXPECT_EQ(TileOf(crates[3]->Position), (std::pair<int32_t, int32_t>{2, 2}));
    EXPECT_EQ(TileOf(crates[1]->Position), (std::pair<int32_t, int32_t>{2, 2}));
    EXPECT_EQ(TileOf(crates[0]->Position), (std::pair<int32_t, int32_t>{3, 2}));
    for (CObject* crate : crates)
        EXPECT_EQ(crate->PlayerId, local);
    // The search returns the newest crate, as it leads the list. The same id asked for as a door
    // finds nothing, since the crates are of the trap kind.
    EXPECT_EQ(shop->FindTrapCrate(kTrapCrate), crates[3]->TagId);
    EXPECT_EQ(shop->FindDoorCrate(kTrapCrate), 0);
    // With three crates left they all fit on one tile, so the oldest moves from (3, 2) back to (2,
    // 2).
    shop->ReleaseObject(crates[3]);
    EXPECT_EQ(crates[3]->PlayerId, neutral);
    EXPECT_EQ(crates[3]->RoomId, 0);
    EXPECT_EQ(TileOf(crates[0]->Position), (std::pair<int32_t, int32_t>{2, 2})) << "re-arranged";
}

TEST_F(Workshop, ACrateTakenIntoTheHandLeavesTheWorkshopAndTheRestCloseUp)
{
    CRoom* shop = Rect(kWorkshop, 2, 2, 4, 4);
    shop->TotalCapacity = 20;
    MarkInterior(3, 3);
    std::vector<CObject*> crates;
    for (int32_t i = 0; i < 4; ++i) {
        crates.push_back(MakeCrate(kTrapCrate, 1, 9, 9, neutral));
        ASSERT_EQ(shop->StoreObject(crates.back()), 1);
    }
    ASSERT_EQ(TileOf(crates[0]->Position), (std::pair<int32_t, int32_t>{3, 2}));
    crates[3]->Health = 100;   // the hand takes no dead object
    // Picking a crate up must have the same effect on the room as ReleaseObject: the crate loses
    // its RoomId, the next newest leads the list and the rest are arranged again.
    ASSERT_EQ(Me().StartInstance(2, crates[3]->TagId, 0, 0), 1);
    EXPECT_EQ(crates[3]->RoomId, 0);
    EXPECT_EQ(shop->FindTrapCrate(kTrapCrate), crates[2]->TagId);
    EXPECT_EQ(TileOf(crates[0]->Position), (std::pair<int32_t, int32_t>{2, 2})) << "re-arranged";
}

TEST_F(Workshop, ANineTileWorkshopWithTwoFurniturePiecesHolds21Crates)
{
    CRoom* shop = Rect(kWorkshop, 2, 2, 4, 4);
    // Capacity 100 is out of the way, so the floor is what limits the crates.
    shop->TotalCapacity = 100;
    world->GetRoomType(kWorkshop)->WorkObjectTypes[0] = kAnvil;
    // Both anvils stand on the same tile, yet two places are lost: pieces are counted, not the
    // tiles they cover. Nine less two is 7, and at three crates a place that makes 21; counting
    // covered tiles would give 24.
    for (int32_t i = 0; i < 2; ++i) {
        CObject* anvil = nullptr;
        ASSERT_TRUE(world->Things.CreateObject(kAnvil, local, CFixedVector{Centre(3), Centre(3), 0}, &anvil));
        shop->AddAutoPlacedObject(anvil);
    }
    int32_t stored = 0;
    // StoreObject returns 0 when it refuses, so the sum is the number of crates taken out of 30.
    for (int32_t i = 0; i < 30; ++i)
        stored += shop->StoreObject(MakeCrate(kDoorCrate, 0, 9, 9, neutral));
    EXPECT_EQ(stored, 21);
    int32_t perTile = 0;
    EXPECT_EQ(shop->HasCrateSpace(&perTile), 0);
    EXPECT_EQ(perTile, 7);
    shop->UpdateWorkshopFunctional();
    EXPECT_EQ(shop->Functional, 1);
}

TEST_F(Workshop, AnOrderBecomesACrateOnlyWhenOneIsMadeAndPointsStopAtTheTop)
{
    CRoom* shop = Rect(kWorkshop, 2, 2, 4, 4);
    shop->TotalCapacity = 20;
    CCreature* worker = Creature(kSoldier, local, 3, 3);
    // The worker's room is where the finished crate goes, so the creature must be assigned before
    // points are added.
    ASSERT_EQ(shop->AssignCreature(worker), 1);
    // The reference stays on place 0 of the ring and is filled again for the later orders in this
    // test.
    ManufactureItem& first = Orders().Items[0];
    first.Type = 1;
    first.TypeId = kTrapType;
    first.ManufactureRequired = 80;
    Orders().NumberOfUsedItems = 1;
    Orders().NextFreeIndex = 1;
    EXPECT_EQ(Me().AddManufacturePoints(40, worker), 0);
    EXPECT_EQ(Me().ManufactureCompleted, 40);
    // 40 + 40 reaches the 80 needed: the crate is made, the order leaves the ring and the points
    // start again at 0. The return value 1 means a crate was made.
    EXPECT_EQ(Me().AddManufacturePoints(40, worker), 1);
    EXPECT_EQ(Me().ManufactureCompleted, 0);
    EXPECT_EQ(Orders().NumberOfUsedItems, 0);
    ASSERT_NE(shop->ObjectList, 0);
    // ObjectList holds a tag rather than a pointer, so the crate is looked up in the tag table.
    CObject* crate = static_cast<CObject*>(ThingTagTable[shop->ObjectList]);
    EXPECT_EQ(crate->TypeId, kTrapCrate);
    EXPECT_EQ(crate->KindU32(objectdata::kCrateType), 1u);
    EXPECT_EQ(crate->KindU8(objectdata::kCrateTypeId), kTrapCrate);
    EXPECT_EQ(crate->PlayerId, local);
    EXPECT_EQ(Me().Stats.ItemsManufactured, 1);

    // An order of a type the level lacks makes nothing and is dropped.
    first.TypeId = 99;
    // The start is put back to 0 so that the rewritten place 0 is again the first order.
    Orders().StartIndex = 0;
    Orders().NumberOfUsedItems = 1;
    EXPECT_EQ(Me().AddManufacturePoints(80, worker), 0);
    EXPECT_EQ(Orders().NumberOfUsedItems, 0);
    EXPECT_EQ(Me().ManufactureCompleted, 0);
    EXPECT_EQ(shop->UsedObjectCapacity, 1) << "no second object";

    // No workshop can take it: the points wait and saturate.
    first.TypeId = kTrapType;
    first.ManufactureRequired = 65535;
    Orders().NumberOfUsedItems = 1;
    shop->RemoveCreature(worker);
    // Three times 30000 is 90000, more than the 65535 required, so the third call completes the
    // order but finds no room for it. The count stops at 65535; a 16-bit count that wrapped would
    // show 24464 and lose the work done.
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Me().AddManufacturePoints(30000, worker), 0);
    EXPECT_EQ(Me().ManufactureCompleted, 65535);
    EXPECT_EQ(Orders().NumberOfUsedItems, 1);
}

TEST_F(Workshop, DecayStopsAtZeroAndWhileAnyoneManufactures)
{
    GetGlobalVariables()->SetValue(138, 25);
    Me().ManufactureCompleted = 40;
    // Turns 0 to 11 hold three turns divisible by four, the ones on which decay is due: 40 falls
    // to 15, then to 0, and the third step must not go below it.
    for (int32_t turn = 0; turn < 12; ++turn) {
        manager.GameTurn = uint32_t(turn);
        Me().DecayManufacturePoints();
    }
    EXPECT_EQ(Me().ManufactureCompleted, 0) << "three whole seconds: 40 - 25 - 15";
    Me().ManufactureCompleted = 40;
    Me().ChangeManufacturingCreatures(1);
    // Turn 16 is also divisible by four, so decay would be due; the one manufacturing creature is
    // what holds it back.
    manager.GameTurn = 16;
    Me().DecayManufacturePoints();
    EXPECT_EQ(Me().ManufactureCompleted, 40);
}

TEST_F(Workshop, TheMachineSearchEndsWhenEveryMachineIsHeld)
{
    CRoom* shop = Rect(kWorkshop, 2, 2, 4, 4);
    shop->TotalCapacity = 20;
    CObject* anvil = nullptr;
    ASSERT_TRUE(world->Things.CreateObject(kAnvil, local, CFixedVector{Centre(3), Centre(3), 0}, &anvil));
    shop->AddAutoPlacedObject(anvil);
    CCreature* a = Creature(kSoldier, local, 2, 2);
    CCreature* b = Creature(kSoldier, local, 4, 4);
    CCreature* c = Creature(kSoldier, local, 4, 2);
    for (CCreature* creature : {a, b, c})
        ASSERT_EQ(shop->AssignCreature(creature), 1);
    CObject* machine = nullptr;
    CFixedVector point;
    ASSERT_EQ(shop->FindManufactureSpot(a, &machine, &point), 1);
    EXPECT_EQ(machine, anvil);
    // The state bytes are written by hand as a worker would leave them: 1 at offset 18 claims the
    // machine itself, 2 the place beside it, and offsets 20 and 24 name the machine by its
    // position.
    a->State.Data.SetU8(18, 1);
    a->State.Data.SetI32(20, anvil->Position.x);
    a->State.Data.SetI32(24, anvil->Position.y);
    // The result 0 covers two outcomes, a place beside a machine and nothing at all, so a caller
    // must look at the machine pointer to tell them apart.
    EXPECT_EQ(shop->FindManufactureSpot(b, &machine, &point), 0);
    EXPECT_EQ(machine, anvil) << "beside it";
    b->State.Data.SetU8(18, 2);
    b->State.Data.SetI32(20, anvil->Position.x);
    b->State.Data.SetI32(24, anvil->Position.y);
    // The search must clear the pointer, which still holds the anvil from the call before, and
    // must end although no machine is free.
    EXPECT_EQ(shop->FindManufactureSpot(c, &machine, &point), 0);
    EXPECT_EQ(machine, nullptr) << "both ways held by others: the search ends";
}

TEST_F(Workshop, ALoneTileGetsACornerPieceInEachCorner)
{
    CRoom* shop = Rect(kWorkshop, 6, 6, 6, 6);
    // An empty mask means no neighbouring tiles, which makes all four corners outer ones.
    At(6, 6)->NeighbourMask = 0;
    shop->FurnishWorkshopCorners();
    std::vector<std::pair<int32_t, int32_t>> offsets;
    // The walk follows the list of auto-placed objects, so the pieces must be linked into the room
    // and not merely stand on its tile.
    WalkTagList<CObject>(shop->ThingList, &CObject::AutoPlacedObjectNode, [&](CObject* o) {
        EXPECT_EQ(o->TypeId, kCornerPiece);
        EXPECT_EQ(o->AutoPlaced, 1);
        offsets.emplace_back(o->Position.x - Centre(6), o->Position.y - Centre(6));
    });
    ASSERT_EQ(offsets.size(), 4u);
    for (const auto& [dx, dy] : offsets) {
        // From the centre of a tile to its edge is 2048 units. Beyond 1400 on both axes is a
        // corner; a piece at the middle of an edge would fail on one of them.
        EXPECT_GT(std::abs(dx), 1400);
        EXPECT_GT(std::abs(dy), 1400);
    }
}

} // namespace workshoptest
