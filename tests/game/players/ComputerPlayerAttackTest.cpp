// The computer player's attack and defence: the threat near a point, the
// reactions to attack messages and the event ring they fill, bringing
// creatures to a fight and pulling them out by hand, the choice of an
// attack (first, second, through an old breach, only against attackers),
// the rally point and the end of the call to arms; and a saved block whose
// active event lies off the map.
#include "game/players/ComputerPlayer.h"

#include <gtest/gtest.h>

#include <functional>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/players/Player.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/rooms/Room.h"
#include "game/things/Trap.h"
#include "game/things/TrapTypeData.h"
#include "game/world/CommandTestSupport.h"
#include "game/world/GlobalVariables.h"
#include "game/world/World.h"
#include "library/ByteStream.h"

namespace cpattack {

// These tests drive a computer player through single calls and check the state left behind,
// instead of running whole game turns. The fixture builds a 32 x 32 map with two territories.
// Attack messages go in, events come out in a small ring, and RespondToAttack spends a budget on
// the event at the head. A derived fixture adds rooms and warriors for choosing an attack. Random
// behaviour is checked by how far the world's seed advances, so an added or dropped draw fails a
// test even when the outcome is the same.
constexpr uint8_t kWarrior = 2;
constexpr uint8_t kImp = 1;
constexpr uint8_t kStubborn = 3;     // may not be picked up
constexpr uint8_t kGiant = 4;        // a threat beyond 16 bits
constexpr uint8_t kSpike = 1;        // trap type
constexpr uint16_t kWarriorThreat = 100;

// One step of the linear congruential generator, wrapping modulo 2^32 by unsigned arithmetic: seed
// 0 becomes 1013904223. It has to match the step by which the world advances GameSeed, or
// DrawsBetween no longer finds the later seed.
uint32_t NextSeed(uint32_t seed)
{
    return seed * 1664525u + 1013904223u;
}

// Replays the generator from the earlier seed until it meets the later one and returns the number
// of steps. More than 256 draws, or a seed changed in some other way, gives -1, which no test
// expects.
int32_t DrawsBetween(uint32_t before, uint32_t after)
{
    for (int32_t n = 0; n <= 256; ++n) {
        // Comparing before stepping makes an untouched seed count as 0 draws.
        if (before == after)
            return n;
        before = NextSeed(before);
    }
    return -1;
}

// The common ground for the attack tests. Several table tests call SetUp and TearDown themselves
// for each case, so SetUp must be able to run again on an object that is already set up, and must
// restore every value a case may have changed.
class ComputerPlayerAttack : public commandtest::CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        ASSERT_EQ(world->MessageQueue.Init(world.get()), 1);
        // With 4 ticks a second, the wait of 90 set in the derived fixture becomes the 360 turns
        // expected in CannotAttackCounter.
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
        // Valid tiles run from 0 to 31, so the tests use 32 as the first coordinate off the map.
        // All land starts as neutral, and the two territories are then painted over it.
        OpenGrid(32, 32);
        FillRect(0, 0, 31, 31, maptest::kClaimed, neutral);
        // The local player's land in the top left corner, the enemy's in
        // the bottom right.
        FillRect(2, 2, 9, 9, maptest::kClaimed, local);
        FillRect(20, 20, 29, 29, maptest::kClaimed, enemy);
        for (uint8_t id : {kImp, kWarrior, kStubborn, kGiant}) {
            // The worker flag goes to the imp alone. The stubborn type lacks both hand bits, so it
            // can be considered for a fight but never lifted.
            CreatureTypeData& type = DefineCreatureType(id);
            // Bits 1 and 2: may be picked up and selected.
            type.TypeFlags = (id == kImp ? kCreatureTypeWorker : 0) | (id == kStubborn ? 0 : (1u << 1) | (1u << 2));
            type.MaxHealth = 100;
            type.Width = 400;
            type.Height = 600;
            type.TurnRate = 2048;
            type.MovementSpeeds[0] = 300;
            // Round threats keep the sums readable: two warriors make 200. The giant's 60000 does
            // not fit a signed 16-bit event threat and so forces clamping.
            type.ThreatValue = id == kGiant ? 60000 : id == kImp ? 10 : kWarriorThreat;
        }
        DefineTrapType(kSpike).ThreatAmount = 70;
        Local().TurnComputerPlayerOn();
        // A roomy hand, so that a move fails only in the test that sets this limit to 0.
        Local().MaxNumberOfThingsInHand = 64;
        // Creatures pulled out of a fight are expected at this heart tile, (4, 4).
        Local().SetDungeonHeartPosition(4, 4);
        Enemy().SetDungeonHeartPosition(25, 25);
        // A fixed seed makes the random choices repeatable from run to run.
        world->GameSeed = 777;
        manager.GameTurn = 1000;
        // The superiority is a percentage of the enemy threat. At 100 the need equals that threat;
        // at 150 one warrior of 100 asks for 150.
        Cp().BAThreatSuperiority = 100;
    }
    ComputerPlayer& Cp() { return *Local().ComputerPlayer; }
    // Runs the call and returns how many random numbers it drew. Expectations inside the lambda
    // still count, so a test can check result and draws together.
    int32_t Draws(const std::function<void()>& call)
    {
        const uint32_t before = world->GameSeed;
        call();
        return DrawsBetween(before, world->GameSeed);
    }
    // Queues a message and then overwrites its id and data, so the reactions can be called
    // directly with any values, including ones off the map. A failed add is reported and returns
    // null.
    PlayerMessage* Message(int32_t id, int32_t data1 = 0, int32_t data2 = 0)
    {
        PlayerMessage* m = world->MessageQueue.AddMessage(2, local, 0, 0, 1);
        EXPECT_NE(m, nullptr);
        if (m) {
            m->MessageId = id;
            m->Data1 = data1;
            m->Data2 = data2;
        }
        return m;
    }
    // Puts a creature on the centre of a tile, ready to be sent to a fight. Imps get the fighter
    // flag too, so when one stays behind it is the worker flag that kept it out.
    CCreature* Creature(uint8_t type, uint16_t owner, int32_t tileX, int32_t tileY)
    {
        CCreature* c = AddCreature(type, owner, Centre(tileX), Centre(tileY));
        if (c) {
            c->State.SetState(1);
            c->FlagsByte |= kCreatureFighter;
            // This counts the turns since the last drop. 1000 is well past the 300 turns for which
            // a dropped creature is left alone.
            c->LastDroppedCounter = 1000;
        }
        return c;
    }
    // Adds a rectangular room and fills in its centre and its owner's room count by hand. The
    // centre is rounded down: tiles 7 to 8 by 2 to 3 give (7, 2).
    CRoom* Room(uint8_t type, uint16_t owner, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        CRoom* room = AddRoom(type, owner, Square(x0, y0, x1, y1));
        room->CentrePos[0] = uint16_t((x0 + x1) / 2);
        room->CentrePos[1] = uint16_t((y0 + y1) / 2);
        PlayerOf(owner)->ChangeRoomCount(1);
        return room;
    }
    // The event handled next. Finishing an event moves CurrentEventTask on, so tests that look at
    // a finished event index its slot directly.
    const EventTaskData& Head() { return Cp().EventTaskInfo[Cp().CurrentEventTask]; }
    // One event at the head of the ring.
    void Event(int16_t threat, uint16_t x, uint16_t y)
    {
        // Slot 1 rather than 0, so that a finished event visibly moves the head from 1 to 2. A
        // positive threat asks for reinforcements, a negative one for creatures to be pulled out.
        Cp().CurrentEventTask = 1;
        Cp().NumberOfEventTasks = 1;
        Cp().EventTask[1] = 1;
        Cp().EventTaskInfo[1] = EventTaskData{threat, 0, x, y};
    }
};

// ---------------------------------------------------------------------------
// Threat.

TEST_F(ComputerPlayerAttack, ThreatCountsCreaturesOnTheMapAndTrapsWithManaWhenAsked)
{
    // The radius 16384 is 4 tiles of 4096. Two warriors lie inside it for 200, and the trap adds
    // 70 when traps are asked for.
    CCreature* near = Creature(kWarrior, local, 5, 5);
    Creature(kWarrior, local, 6, 5);
    Creature(kWarrior, local, 15, 15);   // beyond 4 tiles
    ASSERT_NE(near, nullptr);
    CTrap* trap = nullptr;
    ASSERT_TRUE(world->Things.CreateTrap(kSpike, local, CFixedVector{Centre(5), Centre(6), 0}, &trap));
    const CFixedVector point{Centre(5), Centre(5), 0};
    EXPECT_EQ(Local().GetThreatNear(point, 16384, 0), 200);
    EXPECT_EQ(Local().GetThreatNear(point, 16384, 1), 270) << "a blueprint trap has the mana it needs";
    // A trap that pays per shot and lacks the mana is left out.
    trap->Blueprint = 0;
    trap->TypeData->Flags |= kTrapFlagPaysPerShot;
    trap->TypeData->ManaCost = 50;
    Local().CurrentMana = 10;
    EXPECT_EQ(Local().GetThreatNear(point, 16384, 1), 200);
    Local().CurrentMana = 100;
    EXPECT_EQ(Local().GetThreatNear(point, 16384, 1), 270);
    // A creature in the hand is nowhere near.
    ASSERT_TRUE(Local().TakeCreatureInHand(near));
    ASSERT_TRUE(Local().AddThingToHand(1, near->TagId));
    EXPECT_EQ(Local().GetThreatNear(point, 16384, 0), 100);
    // Only the asking player's own creatures and traps count, and the enemy has none here.
    EXPECT_EQ(Enemy().GetThreatNear(point, 16384, 1), 0);
}

// ---------------------------------------------------------------------------
// The reactions.

TEST_F(ComputerPlayerAttack, ThreeQueuedEventsLeaveTheMessageForNextTurn)
{
    // Three events fill the ring. A result of 0 keeps the message for later, while 1 means it has
    // been dealt with. The prison and the enemy warrior would otherwise cause a draw, so zero
    // draws shows that the full ring is tested first.
    Cp().NumberOfEventTasks = 3;
    Room(11, local, 3, 3, 4, 4);
    Creature(kWarrior, enemy, 5, 5);
    EXPECT_EQ(Draws([&] { EXPECT_EQ(Cp().ReactToAttack(Message(1, 5, 5)), 0); }), 0);
    EXPECT_EQ(Draws([&] { EXPECT_EQ(Cp().ReactToRoomAttack(Message(34, 11, 0)), 0); }), 0);
    EXPECT_EQ(Cp().NumberOfEventTasks, 3u);
}

TEST_F(ComputerPlayerAttack, AnAttackOffTheMapOrOnARoomThatIsGoneIsDealtWith)
{
    Creature(kWarrior, enemy, 5, 5);
    for (auto [x, y] : {std::pair{500, 5}, std::pair{5, -1}, std::pair{32, 0}})
        EXPECT_EQ(Cp().ReactToAttack(Message(1, x, y)), 1);
    // None of these tags names a room: zero, a negative, one beyond 16 bits, and the tag of a
    // player. The message still counts as dealt with, or it would come back each turn.
    for (int32_t tag : {0, -5, 70000, int32_t(local)})
        EXPECT_EQ(Cp().ReactToRoomAttack(Message(34, 2, tag)), 1);
    EXPECT_EQ(Cp().NumberOfEventTasks, 0u);
}

TEST_F(ComputerPlayerAttack, TheReactionsQueueWhatTheNeedAsks)
{
    // One attack and the event it should leave. The need is the enemy threat times the superiority
    // percentage, less the player's own threat on the spot.
    struct Case {
        const char* name;
        bool room;           // message 34 on a room at the tile, else message 1
        int32_t x;           // the attacked tile (own land at 2..9)
        int32_t y;
        bool removeIfCant;
        uint16_t superiority;
        int32_t enemies;     // enemy warriors on the tile
        int32_t own;         // own warriors on the tile
        uint8_t ownType;
        uint32_t queued;
        int16_t threat;
        uint16_t placeX;
        uint16_t placeY;
    };
    // A room attack queues an event even when nothing is needed, with threat 0; a plain attack
    // then queues none. A pull-out carries the player's own threat negated, not the shortage: in
    // the last row the need is 65535 against 60000, and it is -60000 that clamps to -32768, where
    // the shortage of 5535 would have fitted. In "own tile beside" the attack at (12, 5) is
    // answered from (9, 5), the nearest own land.
    const Case cases[] = {
        {"no own tile, keep out", false, 16, 16, false, 100, 1, 0, kWarrior, 0, 0, 0, 0},
        {"no own tile, room, keep out", true, 16, 16, false, 100, 1, 0, kWarrior, 1, 0, 16, 16},
        {"no own tile, pull out", false, 16, 16, true, 100, 2, 1, kWarrior, 1, -100, 16, 16},
        {"no own tile, room, pull out", true, 16, 16, true, 100, 2, 1, kWarrior, 1, -100, 16, 16},
        {"own tile beside", false, 12, 5, false, 150, 1, 0, kWarrior, 1, 150, 9, 5},
        {"own room", true, 12, 5, false, 150, 1, 0, kWarrior, 1, 150, 12, 5},
        {"strong enough", false, 5, 5, false, 100, 1, 2, kWarrior, 0, 0, 0, 0},
        {"room, strong enough", true, 5, 5, false, 100, 1, 2, kWarrior, 1, 0, 5, 5},
        {"need beyond 16 bits", false, 5, 5, false, 65535, 1, 0, kWarrior, 1, 32767, 5, 5},
        {"pull-out beyond 16 bits", false, 16, 16, true, 65535, 1, 1, kGiant, 1, -32768, 16, 16},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh world, since creatures, rooms and events would otherwise carry
        // over into the next.
        SetUp();
        Cp().BARemoveIfCantReinforce = c.removeIfCant;
        Cp().BAThreatSuperiority = c.superiority;
        for (int32_t i = 0; i < c.enemies; ++i)
            Creature(kWarrior, enemy, c.x, c.y);
        for (int32_t i = 0; i < c.own; ++i)
            Creature(c.ownType, local, c.x, c.y);
        int32_t result = 0;
        if (c.room) {
            // The player's own room, or one on neutral land far from it.
            CRoom* room = Room(2, c.x < 16 ? local : neutral, c.x, c.y, c.x, c.y);
            result = Cp().ReactToRoomAttack(Message(34, 2, room->TagId));
        } else {
            result = Cp().ReactToAttack(Message(1, c.x, c.y));
        }
        EXPECT_EQ(result, 1) << c.name;
        // The fight and the attacker are recorded even in the cases that queue nothing.
        EXPECT_EQ(Cp().FightGoingOn, 1u) << c.name;
        EXPECT_EQ(Cp().HaveBeenAttacked, 1u) << c.name;
        EXPECT_EQ(Cp().AttackingPlayerId, enemy) << c.name;
        ASSERT_EQ(Cp().NumberOfEventTasks, c.queued) << c.name;
        if (c.queued) {
            EXPECT_EQ(Cp().EventTask[0], 1) << c.name;
            EXPECT_EQ(Head().Threat, c.threat) << c.name;
            EXPECT_EQ(Head().Count, 0) << c.name;
            EXPECT_EQ(Head().X, c.placeX) << c.name;
            EXPECT_EQ(Head().Y, c.placeY) << c.name;
        }
        TearDown();
    }
    // The test framework calls TearDown once more after the body, so a live fixture has to be left
    // for it.
    SetUp();
}

TEST_F(ComputerPlayerAttack, ANewEventGoesIntoTheNextSlotOfTheRing)
{
    Creature(kWarrior, enemy, 5, 5);
    // The new slot is the head plus the number of queued events, wrapped at three: (2 + 2) % 3 =
    // 1.
    Cp().CurrentEventTask = 2;
    Cp().NumberOfEventTasks = 2;
    EXPECT_EQ(Cp().ReactToAttack(Message(1, 5, 5)), 1);
    EXPECT_EQ(Cp().NumberOfEventTasks, 3u);
    EXPECT_EQ(Cp().EventTask[1], 1);
    EXPECT_EQ(Cp().EventTaskInfo[1].Threat, 100);
}

TEST_F(ComputerPlayerAttack, PrisonerMarksDrawOncePerEnemyCreature)
{
    // Three enemies here and the marked one make the 4 draws expected below, one for each wherever
    // it stands.
    for (int32_t i = 0; i < 3; ++i)
        Creature(kWarrior, enemy, 22, 22);
    CCreature* marked = Creature(kWarrior, enemy, 23, 22);
    Creature(kWarrior, local, 5, 5);   // own creatures draw nothing
    CRoom* room = Room(2, local, 3, 3, 3, 3);
    // Message 1 draws only with a prison.
    EXPECT_EQ(Draws([&] { Cp().ReactToAttack(Message(1, 5, 5)); }), 0);
    EXPECT_EQ(Draws([&] { Cp().ReactToRoomAttack(Message(34, 2, room->TagId)); }), 4);
    // Emptying the ring keeps it from filling up, which would end the next reaction before any
    // draw.
    Cp().NumberOfEventTasks = 0;
    Room(11, local, 7, 7, 8, 8);
    Cp().ImprisonPercentage = 100;
    EXPECT_EQ(Draws([&] { Cp().ReactToAttack(Message(1, 5, 5)); }), 4);
    // The mark is kept per player in bit id - 1. With a percentage of 100 every draw sets it, and
    // with 0 the next reaction clears it again.
    EXPECT_EQ(marked->HighPriorityBody, 1u << 2) << "player 3 marks bit 2";
    Cp().NumberOfEventTasks = 0;
    Cp().ImprisonPercentage = 0;
    Cp().ReactToAttack(Message(1, 5, 5));
    EXPECT_EQ(marked->HighPriorityBody, 0u);
}

// ---------------------------------------------------------------------------
// Bringing creatures in and pulling them out.

TEST_F(ComputerPlayerAttack, ReinforcingDropsFightersUntilTheThreatIsMet)
{
    Creature(kImp, local, 3, 3);   // workers never go
    CCreature* first = Creature(kWarrior, local, 3, 3);
    CCreature* second = Creature(kWarrior, local, 3, 4);
    CCreature* third = Creature(kWarrior, local, 3, 5);
    // The third warrior leaves 50 of the 150 and the second takes it below zero, which finishes
    // the event. The result is 0 although the budget of 5 was not used up.
    Event(150, 8, 8);
    EXPECT_EQ(Cp().RespondToAttack(5), 0);
    EXPECT_EQ(Cp().NumberOfEventTasks, 0u);
    EXPECT_EQ(Cp().CurrentEventTask, 2u);
    // Drops land 256 units off the tile centre on both axes, a sixteenth of a tile.
    const int32_t dropX = Centre(8) + 256;
    const int32_t dropY = Centre(8) + 256;
    // The creature list runs newest first.
    EXPECT_EQ(third->Position.x, dropX);
    EXPECT_EQ(third->Position.y, dropY);
    EXPECT_EQ(second->Position.x, dropX);
    EXPECT_EQ(first->Position.x, Centre(3)) << "150 was met by two";
}

TEST_F(ComputerPlayerAttack, ReinforcingSpendsOneBudgetAPassAndKeepsWhatIsLeft)
{
    Creature(kWarrior, local, 3, 3);
    Creature(kWarrior, local, 3, 4);
    Creature(kWarrior, local, 3, 5);
    Event(250, 8, 8);
    // A budget of 2 allows two drops: 250 - 200 leaves 50, and the event stays at the head with
    // that remainder for the next pass.
    EXPECT_EQ(Cp().RespondToAttack(2), 0);
    EXPECT_EQ(Cp().NumberOfEventTasks, 1u);
    EXPECT_EQ(Head().Threat, 50);
    EXPECT_EQ(Cp().RespondToAttack(1), 0);
    EXPECT_EQ(Cp().NumberOfEventTasks, 0u);
}

TEST_F(ComputerPlayerAttack, ACreatureThatCannotBeMovedStillCountsAgainstTheThreat)
{
    CCreature* stubborn = Creature(kStubborn, local, 3, 3);
    Event(100, 8, 8);
    EXPECT_EQ(Cp().RespondToAttack(3), 0);
    // Its 100 is taken off the need although it stays put, so an event does not wait for a
    // creature that can never come.
    EXPECT_EQ(Cp().NumberOfEventTasks, 0u);
    EXPECT_EQ(stubborn->Position.x, Centre(3));
}

TEST_F(ComputerPlayerAttack, AFullHandMovesNobodyAndLeavesTheCreatureAsItWas)
{
    CCreature* warrior = Creature(kWarrior, local, 3, 3);
    // A limit of 0 makes the hand full while empty. The attempt must leave no trace: position,
    // state and hand count are checked.
    Local().MaxNumberOfThingsInHand = 0;
    Event(100, 8, 8);
    Cp().RespondToAttack(1);
    EXPECT_EQ(warrior->Position.x, Centre(3));
    EXPECT_EQ(warrior->State.CurrentState, 1);
    EXPECT_EQ(Local().NumberOfThingsInHand, 0);
}

TEST_F(ComputerPlayerAttack, AnEventTileLostToTheEnemyMovesTheDropToTheNearestOwnTile)
{
    CCreature* warrior = Creature(kWarrior, local, 3, 3);
    // From the tile right of the place: right (11, 5), down (11, 6), then
    // left to (10, 6) and (9, 6), the player's.
    Event(100, 10, 5);
    Cp().RespondToAttack(1);
    // The new place is written back into the event, so later drops for it would use the same tile.
    // Slot 1 is read directly because the head has moved on.
    EXPECT_EQ(Cp().EventTaskInfo[1].X, 9);
    EXPECT_EQ(Cp().EventTaskInfo[1].Y, 6);
    EXPECT_EQ(warrior->Position.x, Centre(9) + 256);
    EXPECT_EQ(warrior->Position.y, Centre(6) + 256);
}

TEST_F(ComputerPlayerAttack, AZeroThreatEventFinishesAtOnceMovingNobody)
{
    CCreature* warrior = Creature(kWarrior, local, 3, 3);
    // A room attack on a player who is already strong enough queues just such an event.
    Event(0, 8, 8);
    EXPECT_EQ(Cp().RespondToAttack(4), 0);
    EXPECT_EQ(Cp().NumberOfEventTasks, 0u);
    EXPECT_EQ(warrior->Position.x, Centre(3));
}

TEST_F(ComputerPlayerAttack, PullingOutLeavesRecentlyDroppedCreaturesAlone)
{
    struct Case {
        uint32_t turn;
        uint16_t lastDropped;
        bool moved;
    };
    // Both limits are tested on either side: 300 against 301 turns since the drop, and game turn
    // 300 against 301.
    const Case cases[] = {
        {1000, 300, false},   // dropped 300 turns ago
        {1000, 301, true},
        {300, 5, true},       // in the first 300 turns nobody counts as dropped
        {301, 5, false},
    };
    for (const Case& c : cases) {
        SetUp();
        manager.GameTurn = c.turn;
        CCreature* warrior = Creature(kWarrior, local, 16, 16);
        warrior->LastDroppedCounter = c.lastDropped;
        // Six tiles away, so it takes no part in the pull-out.
        Creature(kWarrior, local, 16, 22);   // beyond 5 tiles
        Event(-100, 16, 16);
        EXPECT_EQ(Cp().RespondToAttack(3), 0);
        // The event ends in every case, even when the only creature in reach was left alone.
        EXPECT_EQ(Cp().NumberOfEventTasks, 0u) << c.turn << " " << c.lastDropped;
        if (c.moved) {
            EXPECT_EQ(warrior->Position.x, Centre(4) + 256) << c.turn << " " << c.lastDropped;
            EXPECT_EQ(warrior->Position.y, Centre(4) + 256);
        } else {
            EXPECT_EQ(warrior->Position.x, Centre(16)) << c.turn << " " << c.lastDropped;
        }
        TearDown();
    }
    SetUp();
}

// ---------------------------------------------------------------------------
// Deciding on an attack.

class ComputerPlayerAttackChoice : public ComputerPlayerAttack {
protected:
    // A setting in which an attack is possible straight away: 300 own threat against 100, no
    // hold-back, and breaches left. Each test then changes the one thing it is about.
    void SetUp() override
    {
        ComputerPlayerAttack::SetUp();
        ownHeart = Room(5, local, 3, 3, 5, 5);
        ownLair = Room(2, local, 7, 2, 8, 3);
        enemyHeart = Room(5, enemy, 24, 24, 26, 26);
        enemyLair = Room(2, enemy, 21, 27, 22, 28);
        for (int32_t i = 0; i < 3; ++i)
            Creature(kWarrior, local, 6, 6);
        // By the enemy's heart, beyond 5 tiles of its lair's centre.
        Creature(kWarrior, enemy, 27, 24);
        Cp().IAAllRoomsPlaced = 0;
        Cp().IAAllSpellsResearched = 0;
        Cp().IAThreatSuperiority = 100;
        Cp().CallToArmsUsage = 1;
        Cp().WaitBeforeAttackingAgain = 90;
        // Every player slot gets two tunnels, so one attack leaves 1 and the ordinary route stays
        // open.
        for (ComputerPlayerBreach& breach : Cp().EnemyBreaches)
            breach.TunnelsLeft = 2;
    }

public:
    // These are public because the tests form pointers to them as members of this class. From a
    // derived test class, C++ refuses that for protected members.
    CRoom* ownHeart = nullptr;
    CRoom* ownLair = nullptr;
    CRoom* enemyHeart = nullptr;
    CRoom* enemyLair = nullptr;
};

TEST_F(ComputerPlayerAttackChoice, NoAttackWhileHeldBack)
{
    // Each reason is set alone and cleared before the next, so every one of them must hold the
    // attack back by itself.
    Cp().NeverAttack = 1;
    EXPECT_EQ(Cp().DecideAttack(), 0);
    Cp().NeverAttack = 0;
    Cp().CannotAttackCounter = 1;
    EXPECT_EQ(Cp().DecideAttack(), 0);
    Cp().CannotAttackCounter = 0;
    Cp().CallToArmsInUse = 1;
    EXPECT_EQ(Cp().DecideAttack(), 0);
    Cp().CallToArmsInUse = 0;
    Cp().IAAllRoomsPlaced = 1;
    EXPECT_EQ(Cp().DecideAttack(), 0);
    Cp().IAAllRoomsPlaced = 0;
    EXPECT_EQ(Cp().PlayersAttackedFlags, 0u);
}

TEST_F(ComputerPlayerAttackChoice, OnlyAttackersAreAttackedWhenSoTuned)
{
    Cp().IAOnlyAttackAttackers = 1;
    EXPECT_EQ(Cp().DecideAttack(), 0) << "no attack received";
    EXPECT_EQ(Cp().PlayersAttackedFlags, 0u);
    Cp().HaveBeenAttacked = 1;
    Cp().AttackingPlayerId = enemy;
    EXPECT_EQ(Cp().DecideAttack(), 1);
    // The attack received is used up by the answer, so one provocation does not justify a second
    // attack.
    EXPECT_EQ(Cp().HaveBeenAttacked, 0u);
    EXPECT_EQ(Cp().AttackingPlayerId, 0);
    // The attacker's room nearest the heart (by first tile: its heart at
    // (24, 24) before its lair at (21, 27)) and the own room nearest that
    // room's first tile (the lair at (7, 2)); the target is the first tile.
    EXPECT_EQ(Cp().DigRoomAt.X, enemyHeart->FirstSlab[0]);
    EXPECT_EQ(Cp().DigRoomAt.Y, enemyHeart->FirstSlab[1]);
    EXPECT_EQ(Cp().DigRoomAtCurrent.X, ownLair->CentrePos[0]);
    EXPECT_EQ(Cp().DigRoomAtCurrent.Y, ownLair->CentrePos[1]);
    EXPECT_EQ(Cp().EnemyBreaches[4].TunnelsLeft, 1);
    // An answer to an attacker does not count as the first attack on that enemy.
    EXPECT_EQ(Cp().FirstAttackFlag, 0u);
}

TEST_F(ComputerPlayerAttackChoice, TheFirstAttackTunnelsFromTheChosenRoomToTheChosenTarget)
{
    // Member pointers rather than room pointers, because SetUp builds new rooms for each case and
    // an address taken before the loop would be stale.
    struct Case {
        uint32_t firstEnd;
        uint32_t firstStart;
        CRoom* ComputerPlayerAttackChoice::*target;
        CRoom* ComputerPlayerAttackChoice::*start;
    };
    const Case cases[] = {
        {0, 2, &ComputerPlayerAttackChoice::enemyHeart, &ComputerPlayerAttackChoice::ownHeart},
        {0, 0, &ComputerPlayerAttackChoice::enemyHeart, &ComputerPlayerAttackChoice::ownLair},
        // The own lair's first tile (7, 2) is nearer the heart's (24, 24).
        {0, 3, &ComputerPlayerAttackChoice::enemyHeart, &ComputerPlayerAttackChoice::ownLair},
        // The enemy's warrior stands by its heart: the lair has the least.
        {2, 2, &ComputerPlayerAttackChoice::enemyLair, &ComputerPlayerAttackChoice::ownHeart},
        {3, 2, &ComputerPlayerAttackChoice::enemyHeart, &ComputerPlayerAttackChoice::ownHeart},
    };
    for (const Case& c : cases) {
        SetUp();
        Cp().IAFirstEnd = c.firstEnd;
        Cp().IAFirstStart = c.firstStart;
        // The first attack follows its settings alone, hence no draws.
        EXPECT_EQ(Draws([&] { EXPECT_EQ(Cp().DecideAttack(), 1); }), 0);
        const CRoom* target = this->*c.target;
        const CRoom* start = this->*c.start;
        EXPECT_EQ(Cp().Task, 7u);
        EXPECT_EQ(Cp().NextTask, 4u);
        EXPECT_EQ(Cp().DigRoomAt.X, target->CentrePos[0]) << c.firstEnd << " " << c.firstStart;
        EXPECT_EQ(Cp().DigRoomAt.Y, target->CentrePos[1]);
        EXPECT_EQ(Cp().DigRoomAtCurrent.X, start->CentrePos[0]) << c.firstEnd << " " << c.firstStart;
        EXPECT_EQ(Cp().DigRoomAtCurrent.Y, start->CentrePos[1]);
        // The enemy has bit 4 in both flag words, the same index as its entry in EnemyBreaches.
        EXPECT_EQ(Cp().PlayersAttackedFlags, 1u << 4);
        EXPECT_EQ(Cp().FirstAttackFlag, 1u << 4);
        EXPECT_EQ(Cp().EnemyBreaches[4].TunnelsLeft, 1);
        EXPECT_EQ(Cp().BlibBlubBlob, 5u);
        TearDown();
    }
    SetUp();
}

TEST_F(ComputerPlayerAttackChoice, ASecondAttackUsesRandomRoomsAtBothEnds)
{
    // With the enemy's bit already set, this is no longer a first attack, and each end of the
    // tunnel costs one draw.
    Cp().FirstAttackFlag = 1u << 4;
    EXPECT_EQ(Draws([&] { EXPECT_EQ(Cp().DecideAttack(), 1); }), 2);
    EXPECT_EQ(Cp().EnemyBreaches[4].TunnelsLeft, 1);
}

TEST_F(ComputerPlayerAttackChoice, WithNoBreachLeftTheAttackGoesThroughARecordedOne)
{
    ComputerPlayerBreach& breach = Cp().EnemyBreaches[4];
    // No new tunnel may be dug, so only the two recorded ones can be used. They are taken in slot
    // order, each cleared after use, with a start X of 0 marking an empty slot.
    breach.TunnelsLeft = 0;
    breach.Tunnels[2] = ComputerPlayerTunnel{{18, 19}, {25, 25}};
    breach.Tunnels[5] = ComputerPlayerTunnel{{19, 18}, {21, 27}};
    Cp().BlibBlubBlob = 0x35;
    EXPECT_EQ(Cp().DecideAttack(), 1);
    EXPECT_EQ(Cp().DigRoomAtCurrent.X, 18);
    EXPECT_EQ(Cp().DigRoomAtCurrent.Y, 19);
    EXPECT_EQ(Cp().DigRoomAt.X, 25);
    EXPECT_EQ(breach.Tunnels[2].Start.X, 0);
    EXPECT_EQ(Cp().BlibBlubBlob, 0x30u) << "the bits above the low four are kept";
    EXPECT_EQ(Cp().CannotAttackCounter, 0) << "another tunnel is recorded";
    EXPECT_EQ(Cp().Task, 7u);
    EXPECT_EQ(Cp().DecideAttack(), 1);
    EXPECT_EQ(Cp().DigRoomAtCurrent.X, 19);
    // This is 90 times 4 ticks. It is set only once the last recorded tunnel is gone, which is why
    // the second attack could follow at once.
    EXPECT_EQ(Cp().CannotAttackCounter, 360) << "held back after the last tunnel";
    EXPECT_EQ(breach.Tunnels[5].Start.X, 0);
    EXPECT_EQ(Cp().DecideAttack(), 0);
    Cp().CannotAttackCounter = 0;
    EXPECT_EQ(Cp().DecideAttack(), 0) << "no tunnel left: the enemy is passed over";
    EXPECT_EQ(Cp().PlayersAttackedFlags, 0u);
}

TEST_F(ComputerPlayerAttackChoice, AWeakerPlayerDoesNotAttack)
{
    Cp().IAThreatSuperiority = 400;   // 300 against 4 x 100
    EXPECT_EQ(Cp().DecideAttack(), 0);
    // Exactly meeting the requirement is enough: 300 against 300% of 100.
    Cp().IAThreatSuperiority = 300;
    EXPECT_EQ(Cp().DecideAttack(), 1);
}

TEST_F(ComputerPlayerAttackChoice, TheFarthestRoomIsTheFirstOfEquals)
{
    EXPECT_EQ(Cp().FindFarthestRoom(), ownLair);
    Room(2, local, 2, 8, 2, 8);   // centre (2, 8) as far as the lair's (7, 2)? 4 + 16 vs 9 + 4
    CRoom* far = Room(2, local, 9, 9, 9, 9);
    // Squared distances from the heart at (4, 4) are 13 for the lair, 20 for (2, 8) and 50 for (9,
    // 9). The enemy's rooms lie farther still but are not considered.
    EXPECT_EQ(Cp().FindFarthestRoom(), far);
}

// ---------------------------------------------------------------------------
// The call to arms.

TEST_F(ComputerPlayerAttackChoice, AnEnemyThatLostItsHeartDropsOutOfTheAttack)
{
    Cp().PlayersAttackedFlags = 1u << 4;
    // The room stays in place and is only flagged as destroyed, so the same heart can be brought
    // back below. Without it the enemy is dropped before any corner is drawn.
    enemyHeart->SetDestroyed(1);
    EXPECT_EQ(Draws([&] { EXPECT_EQ(Cp().ChooseAttackRallyPoint(), 0); }), 0);
    EXPECT_EQ(Cp().PlayersAttackedFlags, 0u);
    enemyHeart->SetDestroyed(0);
    Cp().PlayersAttackedFlags = 1u << 4;
    // With a heart two draws pick the corner two tiles off its centre,
    // which becomes the rally point while the call is in use.
    EXPECT_EQ(Draws([&] { EXPECT_EQ(Cp().ChooseAttackRallyPoint(), 1); }), 2);
    EXPECT_EQ(Cp().PlayersAttackedFlags, 1u << 4);
    // The heart's centre is (25, 25), and each axis has its own draw of two tiles less or more.
    for (int32_t axis = 0; axis < 2; ++axis) {
        const int32_t at = Cp().CallToArmsPos[axis];
        EXPECT_TRUE(at == Centre(23) || at == Centre(27)) << at;
    }
}

TEST_F(ComputerPlayerAttackChoice, TheCallToArmsEndsWhenItsTimeIsUpOrItsFightIsOver)
{
    struct Case {
        int32_t counter;
        uint8_t enemiesNeeded;
        uint8_t ownNeeded;
        bool removed;
    };
    // Near the call: the enemy's warrior and its heart; three own
    // warriors.
    const Case cases[] = {
        {0, 0, 0, true},
        {10, 2, 3, false},
        {10, 3, 3, true},
        {10, 2, 4, true},
    };
    for (const Case& c : cases) {
        SetUp();
        Cp().CallToArmsInUse = 1;
        Cp().CallToArmsPos[0] = Centre(24);
        Cp().CallToArmsPos[1] = Centre(23);
        Cp().CallToArmsCounter = c.counter;
        Cp().RemoveCallToArmsWithinRange = 5;
        Cp().RemoveCallToArmsEnemyCreatures = c.enemiesNeeded;
        Cp().RemoveCallToArmsOwnCreatures = c.ownNeeded;
        Cp().UpdateCallToArms();
        EXPECT_EQ(Cp().CallToArmsInUse, c.removed ? 0u : 1u) << c.counter << " " << int(c.enemiesNeeded);
        // Ending the call also starts the wait of 90 times 4 turns before another attack.
        EXPECT_EQ(Cp().CannotAttackCounter, c.removed ? 360 : 0);
        TearDown();
    }
    SetUp();
}

TEST_F(ComputerPlayerAttackChoice, AttackProcessingWaitsForTheCounterAndARallyPoint)
{
    Cp().PlayersAttackedFlags = 1u << 4;
    Cp().CannotAttackCounter = 5;
    // While the counter runs nothing is done, so the budget of 3 comes back whole for other work.
    EXPECT_EQ(Draws([&] { EXPECT_EQ(Cp().ProcessAttack(3), 3); }), 0);
    Cp().CannotAttackCounter = 0;
    Cp().CallToArmsInUse = 1;
    Cp().CallToArmsCounter = 0;
    EXPECT_EQ(Cp().ProcessAttack(3), 3) << "the call is looked after, the budget kept";
    EXPECT_EQ(Cp().CallToArmsInUse, 0u);
}

// ---------------------------------------------------------------------------
// The saved block.

TEST_F(ComputerPlayerAttack, ASavedActiveEventOffTheMapIsRefused)
{
    struct Case {
        uint16_t x;
        uint16_t y;
        uint32_t active;
        int32_t accepted;
    };
    // An event count of 0 makes slot 2 inactive even though its EventTask entry is still 1: the
    // head and the count decide which slots are checked.
    const Case cases[] = {
        {5, 5, 1, 1},
        {31, 31, 1, 1},
        {32, 5, 1, 0},
        {5, 40000, 1, 0},
        {32, 5, 0, 1},   // an inactive slot is not looked at
    };
    for (const Case& c : cases) {
        // The block is written from a separate player and read into the fixture's, so each case
        // goes through the real byte format. Reset comes first so that the fields not set here
        // have defined values.
        ComputerPlayer saved;
        saved.Reset();
        saved.CurrentEventTask = 2;
        saved.NumberOfEventTasks = c.active;
        saved.EventTask[2] = 1;
        // A negative threat is a valid pull-out event, so only the place can cause a refusal.
        saved.EventTaskInfo[2] = EventTaskData{-30, 0, c.x, c.y};
        ByteWriter out;
        saved.WriteBlock(out);
        ByteReader in(out.Data().data(), out.Data().size());
        EXPECT_EQ(Cp().ReadBlock(in), c.accepted) << c.x << " " << c.y;
    }
}

} // namespace cpattack
