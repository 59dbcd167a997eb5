// The prison: the door and lever on its top edge (and none without a top
// edge), the lever and door toggles, the door closing by itself, the
// workers opening it, taking a prisoner in, letting prisoners out and the
// skeleton limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/creatures/State.h"
#include "game/rooms/PrisonLoad.h"
#include "game/rooms/RoomRulesTestSupport.h"
#include "game/things/Object.h"
#include "tests/game/support/MessageTestSupport.h"

namespace {

class PrisonRoom : public roomrules::RoomRulesFixture {
protected:
    static constexpr uint8_t kDoorObject = 109;
    static constexpr uint8_t kLeverObject = 116;
    void SetUp() override
    {
        RoomRulesFixture::SetUp();
        DefineObjectType(kDoorObject);
        DefineObjectType(kLeverObject);
        manager.GameTurn = 100;
    }
    // A 5 x 5 prison with its inner 3 x 3 interior.
    CRoom* Prison(int32_t x0 = 2, int32_t y0 = 2)
    {
        CRoom* room = Rect(kPrison, x0, y0, x0 + 4, y0 + 4);
        for (int32_t y = y0 + 1; y <= y0 + 3; ++y)
            for (int32_t x = x0 + 1; x <= x0 + 3; ++x)
                MarkInterior(x, y);
        room->TotalCapacity = 65535;
        room->Data[2] = 10;   // safe capacity
        return room;
    }
    std::vector<CObject*> Furniture(CRoom* room, uint8_t type)
    {
        std::vector<CObject*> out;
        WalkTagList<CObject>(room->ThingList, &CObject::AutoPlacedObjectNode, [&](CObject* o) {
            if (o->TypeId == type)
                out.push_back(o);
        });
        return out;
    }
    int32_t Queued(int32_t id) const
    {
        return int32_t(test::LiveMessages(world->MessageQueue, id).size());
    }
};

} // namespace

TEST_F(PrisonRoom, TheDoorAndLeverStandAboveTheFirstTopInteriorTileAndAMovedDoorLosesItsMark)
{
    CRoom* prison = Prison();
    prison->FurnishPrisonDoor();
    int32_t column = 0;
    int32_t row = 0;
    prison->GetPrisonDoorTile(&column, &row);
    EXPECT_EQ(column, 3);
    EXPECT_EQ(row, 2);
    ASSERT_EQ(Furniture(prison, kDoorObject).size(), 1u);
    ASSERT_EQ(Furniture(prison, kLeverObject).size(), 1u);
    EXPECT_EQ(Furniture(prison, kDoorObject)[0]->Position.x, Centre(3));
    EXPECT_NE(At(3, 2)->OwnerWord & kOwnerDoor, 0);
    EXPECT_EQ(prison->GetPrisonDoorPosition().y, Centre(2));
    // The interior gone: no door, no lever, and the old mark cleared.
    for (int32_t y = 3; y <= 5; ++y)
        for (int32_t x = 3; x <= 5; ++x)
            At(x, y)->NeighbourMask = 0;
    prison->RemoveAllAutoPlacedObjects();
    prison->FurnishPrisonDoor();
    EXPECT_EQ(prison->HasPrisonDoor(), 0);
    EXPECT_TRUE(Furniture(prison, kDoorObject).empty());
    EXPECT_TRUE(Furniture(prison, kLeverObject).empty());
    EXPECT_EQ(At(3, 2)->OwnerWord & kOwnerDoor, 0);
    EXPECT_EQ(At(0, 0)->OwnerWord & kOwnerDoor, 0);
}

TEST_F(PrisonRoom, ASavedDoorTileMustBeATileOfTheRoom)
{
    CRoom* prison = Prison();
    CRoom* other = Rect(kPrison, 10, 2, 12, 4);
    EXPECT_EQ(CheckPrisonLoad(*prison), 1);   // no door yet
    prison->FurnishPrisonDoor();
    ASSERT_EQ(prison->HasPrisonDoor(), 1);
    EXPECT_EQ(CheckPrisonLoad(*prison), 1);
    const struct {
        int32_t column, row;
    } kOutside[] = {{11, 2}, {1, 1}, {200, 3}, {3, -1}};
    for (const auto& at : kOutside) {
        SCOPED_TRACE(std::to_string(at.column) + ", " + std::to_string(at.row));
        prison->SetData32(8, at.column);
        prison->SetData32(12, at.row);
        EXPECT_EQ(CheckPrisonLoad(*prison), 0);
    }
    // The other prison has no door.
    EXPECT_EQ(CheckPrisonLoad(*other), 1);
}

TEST_F(PrisonRoom, TheLeverSwitchesWithItsMessagesAndClosesAnOpenDoor)
{
    CRoom* prison = Prison();
    prison->FurnishPrisonDoor();
    prison->TogglePrisonActivation();
    EXPECT_EQ(prison->GetActivated(), 1);
    EXPECT_EQ(Queued(63), 1);
    prison->TogglePrisonDoor();
    EXPECT_EQ(prison->GetPrisonDoorOpen(), 1);
    EXPECT_EQ(Furniture(prison, kDoorObject)[0]->GetState(), 44);
    prison->TogglePrisonActivation();
    EXPECT_EQ(prison->GetActivated(), 0);
    EXPECT_EQ(prison->GetPrisonDoorOpen(), 0);
    EXPECT_EQ(Queued(62), 1);
    EXPECT_EQ(Furniture(prison, kLeverObject)[0]->GetState(), 47);
}

TEST_F(PrisonRoom, OnlyAnOwnCarryingWorkerOnTheDoorTileOpensItAndItClosesByItself)
{
    CRoom* prison = Prison();
    prison->FurnishPrisonDoor();
    prison->SetActivated(1);
    CCreature* other = Creature(kImp, local, 3, 2);
    other->State.CurrentState = 43;
    prison->OpenPrisonDoorForWorker();
    EXPECT_EQ(prison->GetPrisonDoorOpen(), 0) << "another creature type";
    CCreature* worker = Creature(kSoldier, local, 3, 2);
    worker->State.CurrentState = 43;
    prison->OpenPrisonDoorForWorker();
    EXPECT_EQ(prison->GetPrisonDoorOpen(), 1);
    EXPECT_EQ(prison->Data[24], 8) << "two seconds of four turns";
    Furniture(prison, kDoorObject)[0]->SetState(0);
    for (int32_t turn = 0; turn < 7; ++turn)
        prison->UpdatePrisonDoor();
    EXPECT_EQ(prison->GetPrisonDoorOpen(), 1);
    prison->UpdatePrisonDoor();
    EXPECT_EQ(prison->GetPrisonDoorOpen(), 0);
}

TEST_F(PrisonRoom, AOneTilePrisonIsActivatedAtOnce)
{
    CRoom* prison = Rect(kPrison, 8, 8, 8, 8);
    prison->PrisonOnChangeSize();
    EXPECT_EQ(prison->GetActivated(), 1);
    EXPECT_EQ(prison->Functional, 0);
}

TEST_F(PrisonRoom, ImprisoningHealsATenthWithinTheSafeCapacityAndNothingWithoutHealth)
{
    CRoom* prison = Prison();
    CCreature* captive = Creature(kSoldier, enemy, 4, 4);
    captive->Health = 10;
    ASSERT_EQ(prison->ImprisonCreature(captive), 1);
    EXPECT_EQ(captive->State.CurrentState, 114);
    EXPECT_EQ(captive->Health, 20);
    prison->Data[2] = 0;
    CCreature* second = Creature(kSoldier, enemy, 4, 5);
    EXPECT_EQ(prison->ImprisonCreature(second), 0) << "past the safe capacity";
    prison->Data[2] = 10;
    world->GetCreatureType(kGhost)->MaxHealth = 0;
    CCreature* ghost = Creature(kGhost, enemy, 5, 5);
    ghost->Health = 3;
    ASSERT_EQ(prison->ImprisonCreature(ghost), 1);
    EXPECT_EQ(ghost->Health, 3);
}

TEST_F(PrisonRoom, PrisonersOfADoorlessPrisonWalkToAFreeTileAndBreakTheJail)
{
    CRoom* prison = Prison();
    CCreature* captive = Creature(kSoldier, enemy, 4, 4);
    CCreature* own = Creature(kSoldier, local, 3, 3);
    prison->ReleasePrisoners(1, enemy, 0);
    EXPECT_EQ(captive->State.UtilityNewState, 121);
    EXPECT_NE(own->State.UtilityNewState, 121) << "another owner's creature stays";
    EXPECT_EQ(prison->GetData32(4), 1) << "jail broken";
    EXPECT_EQ(Queued(66), 1);
}

TEST_F(PrisonRoom, TheSkeletonLimitCountsSkeletonsAnywhereAgainstAllPrisonsSafeCapacity)
{
    world->GetRoomType(kPrison)->ExtraBytes[0] = kBeast;
    CRoom* a = Prison(1, 1);
    CRoom* b = Prison(8, 1);
    a->Data[2] = 1;
    b->Data[2] = 1;
    Creature(kBeast, local, 14, 10);   // a skeleton far away
    EXPECT_EQ(a->RaiseSkeleton(CFixedVector{Centre(3), Centre(3), 0}), 1);
    EXPECT_EQ(a->RaiseSkeleton(CFixedVector{Centre(3), Centre(4), 0}), 0);
    world->GetRoomType(kPrison)->ExtraBytes[0] = 0;
    b->Data[2] = 9;
    EXPECT_EQ(b->RaiseSkeleton(CFixedVector{Centre(9), Centre(3), 0}), 0) << "no skeleton type";
}

// A prisoner that starves to death (the imprisoned state's own health
// step) rises as a skeleton of the prison's owner and leaves no body; at
// the skeleton limit it leaves its body as before.
TEST_F(PrisonRoom, APrisonerStarvedToDeathRisesAsASkeletonUntilTheLimit)
{
    constexpr uint32_t kKnockOut = 1u << 15;
    world->GetRoomType(kPrison)->ExtraBytes[0] = kBeast;
    GetGlobalVariables()->SetValue(kVariablePrisonerHealthChange, uint32_t(-1) & 0xFFFF);
    world->GetCreatureType(kSoldier)->TypeFlags |= kKnockOut;
    CRoom* prison = Prison();
    prison->Data[2] = 1;   // room for one skeleton
    const auto starve = [&](int32_t x) {
        CCreature* prisoner = Creature(kSoldier, enemy, x, 3);
        prisoner->RoomId = prison->TagId;
        prisoner->State.CurrentState = 115;   // imprisoned
        prisoner->Health = 2;
        prisoner->ChangeHealth(-4, 0, 0);
        prisoner->RoomId = 0;
        return prisoner;
    };
    const auto skeletons = [&] {
        int32_t n = 0;
        WalkTagList<CThing>(P(local).ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* t) {
            n += static_cast<CCreature*>(t)->TypeId == kBeast ? 1 : 0;
        });
        return n;
    };
    const CCreature* first = starve(3);
    EXPECT_LE(first->Health, 0);
    EXPECT_EQ(first->Flags & kCreatureDeadBodyOnDestroy, 0u) << "a skeleton in place of the body";
    EXPECT_EQ(skeletons(), 1);
    EXPECT_EQ(Queued(65), 1);
    const CCreature* second = starve(4);
    EXPECT_NE(second->Flags & kCreatureDeadBodyOnDestroy, 0u) << "at the limit the body stays";
    EXPECT_EQ(skeletons(), 1);
    world->GetCreatureType(kSoldier)->TypeFlags &= ~kKnockOut;
    world->GetRoomType(kPrison)->ExtraBytes[0] = 0;
}
