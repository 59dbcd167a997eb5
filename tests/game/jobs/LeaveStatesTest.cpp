// Arriving, leaving through a portal, rebels; the heart drop, the walk to
// the heart and its salute, and the front-end gate creatures.
#include <gtest/gtest.h>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/jobs/JobStates.h"
#include "game/players/Player.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/rooms/Room.h"
#include "game/things/Object.h"
#include "game/support/MessageTestSupport.h"
#include "game/world/MapTestSupport.h"
#include "game/world/UmbrexSpellType.h"

namespace {

using namespace maptest;

constexpr uint8_t kLsWorker = 1;
constexpr uint8_t kLsWarrior = 3;
// The same number as kLsWarrior does no harm: one is used as a room type and the other as a
// creature type.
constexpr uint8_t kLsPortal = 3;
constexpr uint8_t kLsHeart = 5;
constexpr uint8_t kLsGate = 21;

// Here the whole inner area is claimed floor of the local player. Creatures start in state 1, and
// the rooms a test needs are laid over that floor.
class LeaveStates : public MapFixture {
protected:
    void SetUp() override
    {
        MapFixture::SetUp();
        OpenGrid(24, 24);
        FillRect(0, 0, 23, 23, kRock, neutral);
        FillRect(1, 1, 22, 22, kClaimed, local);
        for (uint8_t id : {kLsWorker, kLsWarrior}) {
            CreatureTypeData& type = DefineCreatureType(id);
            type.TypeFlags = id == kLsWorker ? kCreatureTypeWorker : 0;
            type.MaxHealth = 100;
            type.Width = 400;
            type.Height = 600;
            type.MaxGold = 500;
            type.TurnRate = 1024;
            type.MovementSpeeds[0] = 300;
        }
        for (uint8_t room : {kLsPortal, kLsHeart, kLsGate})
            DefineRoomType(room, kRoomFloor);
        DefineObjectType(13);
        // Four turns make a second, which is why the salute test expects its effect at age 4.
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
        // The rebel test counts from this turn: its stored time of 130 is 30 turns later.
        manager.GameTurn = 100;
        world->GameSeed = 777;
    }
    CPlayer& Local() { return *world->GetPlayer(local); }
    // Runs the current state's handler once without passing a turn, so tests set Age and GameTurn
    // themselves where these matter.
    static int32_t Run(CCreature* c) { return (c->State.*StateTable[c->State.CurrentState].Handler)(); }
    CCreature* Creature(uint8_t type, int32_t column, int32_t row, uint16_t owner = 0)
    {
        // Owner 0 means that the caller named none, and the local player is taken.
        CCreature* c = AddCreature(type, owner ? owner : local, Centre(column), Centre(row));
        if (c)
            c->State.SetState(1);
        return c;
    }
    // Lays a square room and sets its centre tile by hand: a start of 8 with size 3 gives 8 + 1 =
    // 9, and a start of 7 with size 5 gives 7 + 2 = 9.
    CRoom* Room3(uint8_t type, uint16_t owner, int32_t x0, int32_t y0, int32_t size = 3)
    {
        CRoom* room = AddRoom(type, owner, Square(x0, y0, x0 + size - 1, y0 + size - 1));
        room->CentrePos[0] = uint16_t(x0 + size / 2);
        room->CentrePos[1] = uint16_t(y0 + size / 2);
        return room;
    }
    int32_t MessagesQueued(int32_t id, uint16_t player)
    {
        int32_t n = 0;
        // Only messages to the given player count, so the same message sent to somebody else does
        // not hide a missing one.
        for (const PlayerMessage* m : test::LiveMessages(world->MessageQueue, id))
            if (m->PlayerId == player)
                ++n;
        return n;
    }
    static bool Walking(const CCreature* c) { return c->State.CurrentState == 6; }
    static int32_t TargetColumn(const CCreature* c) { return c->State.GetUtilityTargetX() >> 12; }
    static int32_t TargetRow(const CCreature* c) { return c->State.GetUtilityTargetY() >> 12; }
};

} // namespace

// --- Leaving ---

TEST_F(LeaveStates, WithNoPortalAnywhereALeavingCreatureDies)
{
    CCreature* c = Creature(kLsWarrior, 8, 8);
    ASSERT_EQ(c->State.TryJobLeave(), 1);
    EXPECT_EQ(c->State.CurrentState, 194);
    EXPECT_EQ(Run(c), 0);
    EXPECT_TRUE(c->Flags & kCreatureLeaving);
    // Either sign of death will do: the creature is already dying, or its health is used up.
    EXPECT_TRUE(c->IsDying() || c->Health <= 0);
}

TEST_F(LeaveStates, TheLeaveJobAnswersWhetherTheLeavingStateWasTaken)
{
    CCreature* c = Creature(kLsWarrior, 8, 8);
    // A creature in the hand refuses the new state, and TryJobLeave must pass that refusal on as
    // 0.
    c->Flags |= kCreatureInHand;
    EXPECT_EQ(c->State.TryJobLeave(), 0);
    EXPECT_NE(c->State.CurrentState, 194);
    c->Flags &= ~kCreatureInHand;
}

TEST_F(LeaveStates, TheLeaverWalksToTheTileEastOfTheNearestPortalsFirstTile)
{
    // The enemy's portal is right beside the creature and its own is far away, so the choice shows
    // that distance decides and not the owner.
    Room3(kLsPortal, enemy, 15, 15);
    Room3(kLsPortal, local, 3, 3);
    CCreature* c = Creature(kLsWarrior, 14, 14);
    ASSERT_EQ(c->State.TryJobLeave(), 1);
    EXPECT_EQ(Run(c), 1);
    ASSERT_TRUE(Walking(c));
    EXPECT_EQ(c->State.UtilityNewState, 195);
    // The portal's first tile is (15, 15) and the target lies one tile east of it, at (16, 15).
    EXPECT_EQ(TargetColumn(c), 16) << "any player's portal";
    EXPECT_EQ(TargetRow(c), 15);
}

TEST_F(LeaveStates, AnotherPlayersPortalTakesTheCreatureOnlyWhenItIsLeaving)
{
    struct Case {
        const char* name;
        uint16_t portalOwner;
        bool leaving;
        int32_t result;
        // Defaults to the portal, so only the last case, with a room of another type, has to name
        // it.
        uint8_t roomType = kLsPortal;
    };
    const Case cases[] = {
        {"own portal", 0, false, 1},
        {"own portal, leaving", 0, true, 1},
        {"enemy portal", 4, false, 0},
        {"enemy portal, leaving", 4, true, 1},
        {"another room, leaving", 0, true, 0, kLsHeart},
    };
    for (const Case& k : cases) {
        // Only zero or not zero matters in portalOwner: zero lays the room for the local player,
        // anything else for the enemy.
        CRoom* portal = Room3(k.roomType, k.portalOwner ? enemy : local, 8, 8);
        CCreature* c = Creature(kLsWarrior, 8, 8);
        if (k.leaving)
            c->Flags |= kCreatureLeaving;
        ASSERT_EQ(c->State.SetState(195), 1) << k.name;
        EXPECT_EQ(Run(c), k.result) << k.name;
        if (k.result) {
            ASSERT_TRUE(Walking(c)) << k.name;
            EXPECT_EQ(c->State.UtilityNewState, 196) << k.name;
            EXPECT_EQ(c->State.GetUtilityTargetX(), 9 * 4096 + 2048) << k.name;
            // The portal covers 8 to 10 and its middle tile is (9, 9). Coming from row 8 the
            // creature aims 1024 units into that tile, a quarter of its depth, while x is at the
            // tile's middle.
            EXPECT_EQ(c->State.GetUtilityTargetY(), 9 * 4096 + 1024) << k.name << ": from the north half";
        }
        c->Kill();
        world->Rooms.ReleaseRoom(portal->TagId);
        // The floor is laid again after the room is released, so the next case starts from plain
        // claimed tiles.
        FillRect(8, 8, 10, 10, kClaimed, local);
        world->Things.ProcessTurn();
    }
}

TEST_F(LeaveStates, ACreatureLeavingThroughAPortalTakesNoGoldLeavesNoBodyAndIsSacked)
{
    CCreature* c = Creature(kLsWarrior, 8, 8);
    c->GoldHeld = 300;
    // Set beforehand so that the check below can see the handler take it away.
    c->Flags |= kCreatureDeadBodyOnDestroy;
    const int32_t gold = Local().Money;
    // State 196 is entered directly and no portal is built, so the lost gold, the sacking and the
    // message all come from this one handler.
    ASSERT_EQ(c->State.SetState(196), 1);
    EXPECT_EQ(Run(c), 0);
    EXPECT_EQ(c->GoldHeld, 0);
    EXPECT_EQ(Local().Money, gold) << "no gold goes back";
    EXPECT_FALSE(c->Flags & kCreatureDeadBodyOnDestroy);
    EXPECT_LE(c->Health, 0);
    EXPECT_EQ(Local().EntranceLastSackedCreatureTypeId, kLsWarrior);
    EXPECT_EQ(MessagesQueued(20, local), 1);
}

TEST_F(LeaveStates, DroppedOnItsOwnPortalsMiddleTileTheCreatureLeaves)
{
    struct Case {
        const char* name;
        bool own;
        uint8_t part;
        int32_t result;
    };
    for (const Case k : {Case{"own middle", true, 4, 1}, Case{"own edge", true, 0, 0}, Case{"enemy middle", false, 4, 0}}) {
        CRoom* portal = Room3(kLsPortal, k.own ? local : enemy, 8, 8);
        // The creature stands on (9, 9) in all three cases. What makes the tile a middle or an
        // edge is this value, written over whatever laying the room left there.
        At(9, 9)->NeighbourMask = k.part;
        CCreature* c = Creature(kLsWarrior, 9, 9);
        ASSERT_EQ(c->State.SetState(197), 1) << k.name;
        c->State.Age = 1;
        EXPECT_EQ(Run(c), k.result) << k.name;
        // Death and the answer must agree: health is used up exactly when the handler answers 1.
        EXPECT_EQ(c->Health <= 0, k.result == 1) << k.name;
        c->Kill();
        world->Rooms.ReleaseRoom(portal->TagId);
        FillRect(8, 8, 10, 10, kClaimed, local);
        world->Things.ProcessTurn();
    }
}

// --- Arrival ---

TEST_F(LeaveStates, AnArrivalWaitsForItsInstanceThenSettlesOnTheFloorAndIdles)
{
    CCreature* c = Creature(kLsWarrior, 8, 8);
    ASSERT_EQ(c->State.SetState(193), 1);
    c->StartInstanceWithPlayCount(43, 1);
    // The wait can only be checked if the instance really started; if it did not, the test goes
    // straight on to the settling.
    if (c->IsInstanceActive()) {
        EXPECT_EQ(Run(c), 1);
        EXPECT_EQ(c->State.CurrentState, 193);
        c->CancelInstance();
    }
    // Lifted to 3000 without the floor check, so that there is a height for the handler to
    // correct.
    c->MoveToWithoutFloorCheck(CFixedVector{Centre(8), Centre(8), 3000});
    EXPECT_EQ(Run(c), 1);
    EXPECT_NE(c->State.CurrentState, 193);
    const int32_t floor = At(8, 8)->GetFloorHeight(c->Position);
    // Guards the next check: if the floor itself were at 3000, an equal z would prove nothing.
    EXPECT_NE(floor, 3000);
    EXPECT_EQ(c->Position.z, floor);
    // The last position has to follow too, or it would still hold the height from before the
    // creature settled.
    EXPECT_EQ(c->LastPosition.z, floor);
}

// --- Rebels ---

TEST_F(LeaveStates, ARebelWithoutAPortalTurnsHero31TurnsAfterItBegan)
{
    CCreature* c = Creature(kLsWarrior, 8, 8);
    ASSERT_EQ(c->State.TryJobRebel(), 1);
    EXPECT_EQ(c->State.CurrentState, 271);
    EXPECT_TRUE(c->Flags & kCreatureRebelActive);
    // The turn on which the rebellion began plus 30: 100 + 30 = 130. The creature turns only once
    // the game turn is greater than this, so 130 is too early and 131 is enough.
    EXPECT_EQ(c->State.Data.I32(20), 130);
    c->CancelInstance();
    manager.GameTurn = 130;
    EXPECT_EQ(Run(c), 1);
    EXPECT_EQ(c->PlayerId, local) << "not before the first turn past the rebel time";
    manager.GameTurn = 131;
    // Put on by hand to show that the change of side clears it.
    c->Flags |= kCreatureLeaving;
    EXPECT_EQ(Run(c), 1);
    EXPECT_EQ(c->PlayerId, hero);
    EXPECT_EQ(c->State.CurrentState, 1);
    EXPECT_EQ(c->GoodJob, 19);
    // The former owner becomes the player to attack, and the message checked below also goes to
    // that player, not to the hero side the creature now belongs to.
    EXPECT_EQ(c->GoodAttackPlayerId, local);
    EXPECT_FALSE(c->Flags & kCreatureLeaving);
    EXPECT_FALSE(c->Flags & kCreatureRebelLeader);
    EXPECT_EQ(MessagesQueued(19, local), 1);
}

TEST_F(LeaveStates, ARebelWithAPortalLeadsTheWayToIt)
{
    Room3(kLsPortal, local, 14, 14);
    CCreature* c = Creature(kLsWarrior, 8, 8);
    ASSERT_EQ(c->State.TryJobRebel(), 1);
    // No handler has run yet: with a portal to go to, TryJobRebel starts the walk itself and state
    // 271 is not used. Arrival in 194 then carries on as an ordinary leaver.
    ASSERT_TRUE(Walking(c));
    EXPECT_EQ(c->State.UtilityNewState, 194);
    // The target is the portal's first tile itself, not the tile east of it that a leaver in state
    // 194 walks to.
    EXPECT_EQ(TargetColumn(c), 14);
    EXPECT_EQ(TargetRow(c), 14);
    EXPECT_TRUE(c->Flags & kCreatureRebelLeader);
    EXPECT_TRUE(c->Flags & kCreatureRebelActive);
}

TEST_F(LeaveStates, ARefusedRebelAnswersZeroAndIsNoRebel)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*prepare)(CCreature&);
    };
    const Case cases[] = {
        {"a prisoner", [](CCreature& c) { c.PrisonOwner = 4; }},
        {"a pit fighter", [](CCreature& c) { c.Flags |= kCreatureCombatPitFighter; }},
        {"state 271 refused (in the hand)", [](CCreature& c) { c.Flags |= kCreatureInHand; }},
    };
    for (const Case& k : cases) {
        CCreature* c = Creature(kLsWarrior, 8, 8);
        k.prepare(*c);
        EXPECT_EQ(c->State.TryJobRebel(), 0) << k.name;
        // A refusal must leave no trace: the rebel flag may not stay on a creature that never
        // became one.
        EXPECT_FALSE(c->Flags & kCreatureRebelActive) << k.name;
        c->PrisonOwner = 0;
        c->Flags &= ~(kCreatureCombatPitFighter | kCreatureInHand);
        c->Kill();
        world->Things.ProcessTurn();
    }
}

// --- The heart ---

TEST_F(LeaveStates, AWorkerDroppedInTheHeartsInnerSquareIsSacrificedElseItGoesBackToWork)
{
    ASSERT_EQ(world->UmbrexSpellTypes.Allocate(4), 1);
    for (uint8_t id = 1; id <= 4; ++id)
        world->UmbrexSpellTypes.Records[id - 1].Id = id;
    world->UmbrexSpellTypes.Used = 4;
    // Index 3 holds the record with id 4, and its cost of 250 is the mana expected for a
    // sacrificed worker.
    world->UmbrexSpellTypes.Records[3].ManaCost = 250;
    // High enough that the 250 is not cut off by the player's limit.
    Local().MaxMana = 100000;
    struct Case {
        const char* name;
        uint8_t type;
        int32_t column, row;
        bool spell;
        int32_t result;
        int32_t state;   // the state entered; 0 when sacrificed
        int32_t mana;
    };
    const Case cases[] = {
        {"worker in the inner square", kLsWorker, 9, 9, true, 0, 0, 250},
        {"worker in the inner square, no spell", kLsWorker, 9, 9, false, 0, 0, 0},
        {"worker on the outer ring", kLsWorker, 7, 9, true, 1, 11, 0},
        {"warrior in the inner square", kLsWarrior, 9, 9, true, 1, 188, 0},
        {"warrior on the outer ring", kLsWarrior, 7, 7, true, 1, 188, 0},
    };
    for (const Case& k : cases) {
        // Giving the record id 9 leaves no spell with id 4. The worker is still sacrificed, but no
        // mana is paid.
        world->UmbrexSpellTypes.Records[3].Id = k.spell ? 4 : 9;
        // The heart covers 7 to 11 and its inner square 8 to 10, so (9, 9) is inside while column
        // 7 is on the outer ring.
        CRoom* heart = Room3(kLsHeart, local, 7, 7, 5);
        CObject* heartObject = nullptr;
        ASSERT_TRUE(world->Things.CreateObject(13, local, CFixedVector{Centre(9), Centre(9), 0}, &heartObject));
        heartObject->AutoPlaced = 1;
        heart->AddAutoPlacedObject(heartObject);
        // Starting from zero makes the mana after the run equal to the amount paid.
        Local().CurrentMana = 0;
        CCreature* c = Creature(k.type, k.column, k.row);
        c->GoldHeld = 40;
        c->Flags |= kCreatureDeadBodyOnDestroy;
        ASSERT_EQ(c->State.SetState(71), 1) << k.name;
        EXPECT_EQ(Run(c), k.result) << k.name;
        EXPECT_EQ(Local().CurrentMana, k.mana) << k.name;
        if (k.state == 0) {
            EXPECT_LE(c->Health, 0) << k.name;
            EXPECT_EQ(c->GoldHeld, 0) << k.name << ": the gold is lost";
            EXPECT_FALSE(c->Flags & kCreatureDeadBodyOnDestroy) << k.name;
        } else {
            // A worker on the ring goes to 11. A warrior goes to 188 wherever it was dropped, so
            // the inner square matters to workers alone.
            EXPECT_EQ(c->State.CurrentState, k.state) << k.name;
        }
        c->Kill();
        heart->RemoveAllAutoPlacedObjects();
        world->Rooms.ReleaseRoom(heart->TagId);
        FillRect(7, 7, 11, 11, kClaimed, local);
        world->Things.ProcessTurn();
    }
}

TEST_F(LeaveStates, TheWalkToTheHeartStopsTwoTilesOffOnTheCreaturesSide)
{
    Local().SetDungeonHeartPosition(10, 10);
    struct Case {
        const char* name;
        int32_t column, row, toColumn, toRow;
    };
    const Case cases[] = {
        {"from the north-west", 4, 5, 8, 8},
        {"from the heart's own column", 10, 4, 12, 8},
        {"from the heart's own row", 16, 10, 12, 12},
        {"from the south-east", 15, 16, 12, 12},
    };
    // Each axis is settled on its own: below 10 gives 10 - 2 = 8, otherwise 10 + 2 = 12. From (10,
    // 4) the equal column counts as the far side, so the target is (12, 8).
    for (const Case& k : cases) {
        CCreature* c = Creature(kLsWarrior, k.column, k.row);
        ASSERT_EQ(c->State.SetState(72), 1) << k.name;
        EXPECT_EQ(Run(c), 1) << k.name;
        ASSERT_TRUE(Walking(c)) << k.name;
        EXPECT_EQ(c->State.UtilityNewState, 73) << k.name;
        EXPECT_EQ(TargetColumn(c), k.toColumn) << k.name;
        EXPECT_EQ(TargetRow(c), k.toRow) << k.name;
        c->Kill();
        world->Things.ProcessTurn();
    }
}

TEST_F(LeaveStates, TheSaluteShowsTheHeartsEffectOneSecondIn)
{
    Local().SetDungeonHeartPosition(10, 10);
    world->GetRoomType(kLsHeart)->EffectIds[0] = 77;
    CCreature* c = Creature(kLsWarrior, 8, 8);
    ASSERT_EQ(c->State.SetState(73), 1);
    // Gives state 73 up to four runs to reach 74 and stops as soon as it does, so that the handler
    // of 74 is not run before the effects are cleared.
    for (int32_t turn = 0; turn < 4 && c->State.CurrentState == 73; ++turn)
        EXPECT_EQ(Run(c), 1);
    ASSERT_EQ(c->State.CurrentState, 74);
    engine.effects.clear();
    for (int32_t age = 1; age <= 4; ++age) {
        c->State.Age = age;
        // An instance is started before every run, so that each age is tried with the salute
        // freshly begun.
        c->StartInstanceWithPlayCount(43, 1);
        EXPECT_EQ(Run(c), 1);
        // At four turns a second, age 4 is one second; ages 1 to 3 must show nothing.
        EXPECT_EQ(engine.effects.size(), age == 4 ? 1u : 0u) << age;
    }
    ASSERT_EQ(engine.effects.size(), 1u);
    EXPECT_EQ(engine.effects[0].id, 77);
    EXPECT_EQ(engine.effects[0].position.x, Centre(10));
    EXPECT_EQ(engine.effects[0].position.y, Centre(10));
    // The effect appears over the middle of the stored heart tile, 4096 units up, which is as high
    // as a tile is wide. No heart room is built for it.
    EXPECT_EQ(engine.effects[0].position.z, 4096);
}

TEST_F(LeaveStates, AGateCreatureWithoutShowAnimationsLeavesAtOnce)
{
    Room3(kLsGate, local, 8, 8);
    CCreature* c = Creature(kLsWarrior, 9, 9);
    ASSERT_EQ(c->State.SetState(159), 1);
    c->State.Age = 1;
    EXPECT_EQ(Run(c), 0);
    // Off the gate it does nothing and stays.
    CCreature* off = Creature(kLsWarrior, 15, 15);
    // (15, 15) lies outside the gate room, which covers 8 to 10, so the answer is 1 and not the 0
    // that ends the stay on the gate.
    ASSERT_EQ(off->State.SetState(159), 1);
    EXPECT_EQ(Run(off), 1);
}
