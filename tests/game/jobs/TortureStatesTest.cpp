// Torture: the wall pose, the second device kind that kills, a victim nobody
// else whips, a victim without the tortured animation, the rescuer, the
// room's searches and messages, the confession and the effect timers.
#include <gtest/gtest.h>

#include "game/creatures/State.h"
#include "game/jobs/JobStates.h"
#include "game/players/PlayerManager.h"
#include "game/rooms/RoomRulesTestSupport.h"
#include "game/things/Object.h"
#include "tests/game/support/MessageTestSupport.h"

namespace {

// Drives the torture job by hand: a case places creatures, sets a state number and calls that
// state's handler directly, then checks the return value, the state left behind and the data
// changed. SetUp builds one torture room for the local player below a strip of rock, and the cases
// add devices, victims and torturers to it. States hand over to each other through the creature's
// own state fields, so a case that starts in the middle of the job must fill in what the earlier
// state would have left. The last part of the job, messages and timers, is tested on the room
// itself.
class TortureStates : public roomrules::RoomRulesFixture {
protected:
    void SetUp() override
    {
        // The base fixture must be set up first, because the lines below already use the world,
        // the manager and the players it provides.
        RoomRulesFixture::SetUp();
        DefineObjectType(8);
        DefineObjectType(61);
        manager.GameTurn = 100;
        // Rock along the top edge: the room's top row has a wall side (up).
        FillRect(1, 1, 7, 1, maptest::kRock);
        room = Rect(kTorture, 2, 2, 6, 4);
        // Capacity is set by hand so that space never decides a case by accident; the search test
        // lowers it again to 1 on purpose.
        room->TotalCapacity = 100;
        world->LevelOptionByte |= 0x02;
    }
    // Puts a device on the centre of a tile and enters it in the room's own list. Creating the
    // object alone would not link it to the room, so both the list entry and the AutoPlaced mark
    // are made here.
    CObject* Device(uint8_t type, int32_t x, int32_t y)
    {
        CObject* device = nullptr;
        EXPECT_TRUE(world->Things.CreateObject(type, local, CFixedVector{Centre(x), Centre(y), 0}, &device));
        room->AddAutoPlacedObject(device);
        device->AutoPlaced = 1;
        return device;
    }
    // Counts the messages with this id that are still live in the queue. Earlier ones still count,
    // so a later check in the same case sees them too.
    int32_t Told(int32_t id) { return int32_t(test::LiveMessages(world->MessageQueue, id).size()); }
    CRoom* room = nullptr;
};

} // namespace

TEST_F(TortureStates, AVictimBesideAWallFacesAwayFromItAndKeepsItsPlace)
{
    Device(8, 4, 2);
    CCreature* victim = Creature(kSoldier, enemy, 4, 2);
    // The place is off the tile's centre by 300 and 200, so a handler that snapped the victim to
    // the centre would fail the position checks.
    const CFixedVector place{Centre(4) + 300, Centre(2) + 200, 0};
    victim->MoveToWithoutFloorCheck(place);
    victim->State.CurrentState = 130;
    ASSERT_EQ(victim->State.spJobState<130>(), 1);
    EXPECT_EQ(victim->State.CurrentState, 131);
    EXPECT_EQ(victim->Angle, 1024) << "down, away from the wall above";
    EXPECT_EQ(victim->LastAngle, 1024);
    EXPECT_EQ(victim->Position.x, place.x);
    EXPECT_EQ(victim->Position.y, place.y);
    EXPECT_EQ(victim->PrisonOwner, local);
}

TEST_F(TortureStates, TheSecondDeviceKindKillsATypeThatMayNotLieOnIt)
{
    // Only row 3 is covered, so the marked tiles are (3, 3), (4, 3) and (5, 3): the two device
    // tiles and the one between them.
    for (int32_t y = 3; y <= 3; ++y)
        for (int32_t x = 3; x <= 5; ++x)
            MarkInterior(x, y);
    Device(61, 3, 3);
    Device(61, 5, 3);
    CCreature* plain = Creature(kSoldier, enemy, 3, 3);
    plain->State.CurrentState = 130;
    EXPECT_EQ(plain->State.spJobState<130>(), 0);
    EXPECT_EQ(plain->Health, 0);
    // This flag is what lets type 7 survive the same device and the same state that kill the
    // soldier above.
    DefineCreatureType(7).TypeFlags = 0x80000;
    DefineCreatureType(7).MaxHealth = 100;
    CCreature* fit = Creature(7, enemy, 5, 3);
    // A start angle other than 0 shows that mounting really turns the creature.
    fit->Angle = 300;
    fit->State.CurrentState = 130;
    EXPECT_EQ(fit->State.spJobState<130>(), 1);
    EXPECT_GT(fit->Health, 0);
    EXPECT_EQ(fit->Angle, 0);
    EXPECT_EQ(fit->Position.x, Centre(5));
}

TEST_F(TortureStates, AVictimWithoutTheTorturedAnimationStaysAsItIs)
{
    Device(8, 3, 3);
    CCreature* victim = Creature(kSoldier, enemy, 3, 3);
    victim->State.CurrentState = 131;
    victim->State.Data.SetU8(StateData::kJobFieldsStart + 8, 255);
    victim->Angle = 77;
    const CFixedVector before = victim->Position;
    EXPECT_EQ(victim->State.spJobState<131>(), 1);
    EXPECT_EQ(victim->State.CurrentState, 131);
    EXPECT_EQ(victim->Angle, 77);
    EXPECT_EQ(victim->Position.x, before.x);
}

// The whipper in state 129 claims a victim only through its target position, so the choice made in
// state 127 has to compare positions. Which victim is claimed follows the room's list order, and
// the case holds whichever way round the two were added.
TEST_F(TortureStates, ATorturerNeverPicksAVictimAnotherOfItsSideIsWhipping)
{
    Device(8, 3, 3);
    Device(8, 5, 3);
    CCreature* a = Creature(kSoldier, enemy, 3, 3);
    CCreature* b = Creature(kSoldier, enemy, 5, 3);
    ASSERT_EQ(room->AddCreature(a), 1);
    ASSERT_EQ(room->AddCreature(b), 1);
    a->RoomId = room->TagId;
    b->RoomId = room->TagId;
    a->State.CurrentState = 131;
    b->State.CurrentState = 131;
    // Whoever comes first in the room's list is taken already.
    CCreature* first = LiveCreatureOfTag(room->CreatureList);
    ASSERT_NE(first, nullptr);
    CCreature* other = first == a ? b : a;
    CCreature* whipper = Creature(kSoldier, local, 2, 3);
    whipper->State.CurrentState = 129;
    // Shifting by 12 turns a position into a tile column (4096 units to a tile), and Centre turns
    // it back into the middle of that tile, the form in which targets are stored.
    whipper->State.TorturingTargetPositionX = Centre(first->Position.x >> 12);
    whipper->State.TorturingTargetPositionY = Centre(3);
    CCreature* torturer = Creature(kSoldier, local, 4, 3);
    torturer->State.CurrentState = 127;
    ASSERT_EQ(torturer->State.spJobState<127>(), 1);
    EXPECT_EQ(torturer->State.TorturingTargetPositionX, Centre(other->Position.x >> 12));
}

TEST_F(TortureStates, ARescuerFreesTheAllyOnItsOwnTileFirst)
{
    CCreature* captive = Creature(kSoldier, enemy, 3, 3);
    captive->State.CurrentState = 131;
    CCreature* far = Creature(kSoldier, enemy, 6, 4);
    far->State.CurrentState = 131;
    CCreature* rescuer = Creature(kSoldier, enemy, 3, 3);
    rescuer->State.CurrentState = 134;
    // At four turns a second half a second is two turns: age 1 still waits, age 10 is past it.
    rescuer->State.Age = 1;
    EXPECT_EQ(rescuer->State.spJobState<134>(), 1) << "half a second of waiting first";
    rescuer->State.Age = 10;
    EXPECT_EQ(rescuer->State.spJobState<134>(), 0);
    // State 133 is the release state, whose handler clears the victim's pose; the last case runs
    // it.
    EXPECT_EQ(captive->State.CurrentState, 133);
    EXPECT_EQ(far->State.CurrentState, 131);
}

TEST_F(TortureStates, TheSearchForARoomWithSpaceTellsWhyThereIsNone)
{
    CCreature* c = Creature(kSoldier, local, 8, 8);
    P(local).RoomInfo[kTorture].Availability = 3;
    CRoom* out = nullptr;
    room->TotalCapacity = 1;          // not even the single size
    room->Functional = 1;
    room->GameTickLastOnChangeSize = 0;
    EXPECT_EQ(P(local).FindTortureRoomWithSpace(c->Position, &out, c), 0);
    EXPECT_EQ(Told(42), 1) << "full";
    // Capacity is still 1 here, so the search fails as before and only the message changes.
    room->Functional = 0;
    EXPECT_EQ(P(local).FindTortureRoomWithSpace(c->Position, &out, c), 0);
    EXPECT_EQ(Told(44), 1) << "not functional";
    // The room is found although Functional is still 0: that field picks the message, while the
    // capacity decides the search.
    room->TotalCapacity = 100;
    EXPECT_EQ(P(local).FindTortureRoomWithSpace(c->Position, &out, c), 1);
    EXPECT_EQ(out, room);
    CCreature* e = Creature(kSoldier, enemy, 8, 8);
    P(enemy).RoomInfo[kTorture].Availability = 3;
    EXPECT_EQ(P(enemy).FindTortureRoomWithSpace(e->Position, &out, e), 0);
    EXPECT_EQ(Told(41), 1) << "no torture room at all";
}

TEST_F(TortureStates, AHeroVictimCanOnlyRevealAndAKnownClassLeavesKindTenAndTheReveal)
{
    CCreature* heroic = Creature(kSoldier, hero, 3, 3);
    // What a confession brings varies from call to call, so it is repeated until the reveal is as
    // good as certain to have come up.
    for (int32_t i = 0; i < 20; ++i)
        room->TortureConfession(heroic);
    EXPECT_GE(Told(59), 1);
    EXPECT_EQ(Told(96), 0) << "a hero confesses no relation";
    EXPECT_GE(Told(97), 1);
    for (int32_t kind = 3; kind <= 10; ++kind)
        EXPECT_EQ(world->Players.GetPlayerRelation(kind, hero, local), 0) << kind;
    // An enemy of class 0 whose kinds 3 and 7 are known: kind 10 or the
    // reveal, never 3 or 7 again.
    DefineCreatureType(kSoldier).DisplayCategory = 1;
    world->Players.SetPlayerRelation(3, enemy, local);
    world->Players.SetPlayerRelation(7, enemy, local);
    CCreature* victim = Creature(kSoldier, enemy, 4, 3);
    // Stops as soon as kind 10 is known; 40 tries bound the loop if it never comes.
    for (int32_t i = 0; i < 40 && !world->Players.GetPlayerRelation(10, enemy, local); ++i)
        room->TortureConfession(victim);
    EXPECT_EQ(world->Players.GetPlayerRelation(10, enemy, local), 1);
    EXPECT_GE(Told(96), 1);
}

TEST_F(TortureStates, TheEffectTimersCountDownAndReload)
{
    room->Data[0] = 2;
    room->Data[1] = 0;
    EXPECT_EQ(room->OnProcessTurn(), 1);
    EXPECT_EQ(room->Data[0], 1);
    // The reload value varies, so only its upper bound is checked: 32 seconds at four turns each
    // are 128 turns.
    EXPECT_LT(room->Data[1], 32 * 4) << "reloaded within 32 seconds";
    room->Data[1] = 5;
    room->OnProcessTurn();
    EXPECT_EQ(room->Data[1], 4);
}

TEST_F(TortureStates, AWaitingVictimMountsTheDeviceBesideItAndAFarOneGivesUp)
{
    Device(8, 3, 3);
    CCreature* near = Creature(kSoldier, enemy, 3, 3);
    near->State.CurrentState = 136;
    EXPECT_EQ(near->State.spJobState<136>(), 1);
    EXPECT_EQ(near->State.CurrentState, 130) << "strapped, then mounting again on its own tile";
    EXPECT_EQ(near->PrisonOwner, local);
    CCreature* far = Creature(kSoldier, enemy, 6, 4);
    far->State.CurrentState = 136;
    // A value other than 0 is planted so that the clearing can be seen; the device is three
    // columns away, too far to mount.
    far->RenderInfo.Rotation[2] = 99;
    EXPECT_EQ(far->State.spJobState<136>(), 0);
    EXPECT_EQ(far->RenderInfo.Rotation[2], 0) << "the pose is cleared";
}

TEST_F(TortureStates, ATorturerTurnsToItsVictimThenWhipsAndAReleasedVictimLosesItsPose)
{
    DefineCreatureType(kSoldier).TurnRate = 512;   // a quarter turn a turn
    CCreature* victim = Creature(kSoldier, enemy, 3, 3);
    victim->State.CurrentState = 131;
    CCreature* torturer = Creature(kSoldier, local, 4, 3);
    torturer->State.CurrentState = 128;
    torturer->State.TorturingTargetPositionX = Centre(3);
    torturer->State.TorturingTargetPositionY = Centre(3);
    int32_t turns = 0;
    // The limit of 10 keeps a torturer that never finishes turning from hanging the test; the
    // state check after the loop then fails.
    while (torturer->State.CurrentState == 128 && turns++ < 10)
        ASSERT_EQ(torturer->State.spJobState<128>(), 1);
    EXPECT_EQ(torturer->State.CurrentState, 129);
    EXPECT_EQ(torturer->State.TorturingTargetPositionX, Centre(3));
    CCreature* nobody = Creature(kSoldier, local, 5, 3);
    nobody->State.CurrentState = 128;
    nobody->State.TorturingTargetPositionX = Centre(6);
    nobody->State.TorturingTargetPositionY = Centre(4);
    EXPECT_EQ(nobody->State.spJobState<128>(), 0) << "no victim on the target tile";
    // The loop variable is a reference, so the 5 is written into the victim's own rotation.
    for (int16_t& r : victim->RenderInfo.Rotation)
        r = 5;
    victim->State.CurrentState = 133;
    EXPECT_EQ(victim->State.spJobState<133>(), 0);
    // The OR of the three values is 0 only when each of them is 0.
    EXPECT_EQ(victim->RenderInfo.Rotation[0] | victim->RenderInfo.Rotation[1] | victim->RenderInfo.Rotation[2], 0);
}
