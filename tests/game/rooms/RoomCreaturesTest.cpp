// Creatures in rooms: who may enter, enmity, dropped creatures, workers
// restarted after a wall changed, crowding, mixed company and fights.
#include <gtest/gtest.h>

#include <vector>

#include "game/creatures/State.h"
#include "game/world/World.h"
#include "tests/game/rooms/RoomRulesTestSupport.h"

namespace roomcreatures {

// Adds to the shared room rules fixture one helper that counts recorded effects. The tests build
// small rooms, put creatures on or beside them, set the game turn by hand and then call one room
// or creature method directly, so no game loop runs in between.
class RoomCreatures : public roomrules::RoomRulesFixture {
protected:
    // Walks the whole list of recorded effects and counts the matches. The count is a running
    // total, so a test that expects exact numbers clears engine.effects first.
    int32_t EffectsOf(int32_t id)
    {
        int32_t n = 0;
        for (const auto& effect : engine.effects)
            n += effect.id == id ? 1 : 0;
        return n;
    }
};

TEST_F(RoomCreatures, OpenToOwnCreaturesAndToAnyoneInFiveTypes)
{
    CCreature* mine = Creature(kSoldier, local, 1, 1);
    CCreature* theirs = Creature(kSoldier, enemy, 1, 1);
    // Each row gives a room type and the answer expected for the enemy's creature; the local
    // player's own creature is expected to get 1 in all rows.
    struct Case {
        uint8_t type;
        int32_t openToOthers;
    };
    int32_t x = 1;
    for (const Case& c : {Case{kLair, 0}, Case{kLibrary, 0}, Case{kPrison, 1}, Case{kTorture, 1}, Case{13, 1},
                          Case{kPit, 1}, Case{kCrypt, 1}, Case{kTreasury, 0}}) {
        // Type 13 needs its definition in place before Rect can build with it, so it is made
        // inside the loop, on the room floor terrain.
        if (c.type == 13)
            DefineRoomType(13, maptest::kRoomFloor);
        CRoom* room = Rect(c.type, x, 8, x, 8);
        EXPECT_EQ(room->IsOpenToCreature(mine), 1) << int(c.type);
        EXPECT_EQ(room->IsOpenToCreature(theirs), c.openToOthers) << int(c.type);
        // Each room is a single tile in row 8, and the next case moves one column to the right, so
        // the eight rooms take columns 1 to 8 and none is built over another.
        x += 1;
    }
}

TEST_F(RoomCreatures, EnemiesAreOfAnotherTypeAndTheOtherSide)
{
    // The flag is set on the type, so it holds for both soldiers. The enmity tested here runs
    // between type flags; all creatures in this test belong to the local player.
    world->GetCreatureType(kSoldier)->TypeFlags = 0x100;
    CRoom* library = Rect(kLibrary, 2, 2, 6, 2);
    library->TotalCapacity = 20;
    CCreature* soldier = Creature(kSoldier, local, 2, 2);
    CCreature* another = Creature(kSoldier, local, 3, 2);
    CCreature* beast = Creature(kBeast, local, 4, 2);
    // The soldier that asks is never assigned to the library. First the room holds just another
    // soldier, then a beast joins, so the change from 0 to 1 is due to the beast.
    ASSERT_EQ(library->AssignCreature(another), 1);
    EXPECT_EQ(library->ContainsEnemyOfCreature(soldier), 0) << "the same type never";
    ASSERT_EQ(library->AssignCreature(beast), 1);
    EXPECT_EQ(library->ContainsEnemyOfCreature(soldier), 1) << "0x100 meets 0x80";
    EXPECT_EQ(library->ContainsEnemyOfCreature(beast), 1) << "0x80 meets 0x100";
    CCreature* imp = Creature(kImp, local, 5, 2);
    // Taking out the other soldier removes the one 0x100 creature from the room. The beast with
    // 0x80 stays, and the imp, which carries neither flag, does not count it as an enemy.
    library->RemoveCreature(another);
    EXPECT_EQ(library->ContainsEnemyOfCreature(imp), 0) << "neither flag on its side: only 0x100 types are enemies";
}

TEST_F(RoomCreatures, DroppedCreaturesTakeTheRoomsWorkOrTheDroppedState)
{
    CRoom* library = Rect(kLibrary, 2, 2, 4, 2);
    library->TotalCapacity = 20;
    CRoom* bridge = Rect(kBridge, 6, 2, 6, 2);
    (void)bridge;
    // The x column decides what lies under the creature in row 2: 6 is the bridge and 9 is outside
    // both rooms. The result column is for the real call, not for the test mode.
    struct Case {
        const char* name;
        uint16_t owner;
        int32_t x;
        bool callToArms;
        int32_t result;
        bool dropped;   // in state 250 with fight counter 10
    };
    const Case cases[] = {
        {"off rooms", local, 9, false, 1, true},
        {"on a bridge (no drop state)", local, 6, false, 1, true},
        {"off rooms during a call to arms", local, 9, true, 0, false},
        {"a hero off rooms", hero, 9, false, 0, false},
        {"a neutral creature off rooms", neutral, 9, false, 0, false},
    };
    for (const Case& c : cases) {
        manager.GameTurn = 77;
        // Set before the creature is created and tried, and cleared again at the end of each pass,
        // so that a later row does not inherit the call to arms.
        if (c.callToArms)
            P(c.owner).PlayerFlags |= CPlayer::kFlagCallToArmsOn;
        CCreature* creature = Creature(kSoldier, c.owner, c.x, 2);
        // With argument 1 the call answers 1 in all five rows, even in those where the real call
        // below returns 0. It runs first, while the creature has not yet been put into a dropped
        // state.
        EXPECT_EQ(creature->TryStartRoomWork(1), 1) << c.name;
        EXPECT_EQ(creature->TryStartRoomWork(0), c.result) << c.name;
        EXPECT_EQ(creature->State.CurrentState == 250, c.dropped) << c.name;
        if (c.dropped) {
            EXPECT_EQ(creature->GetFightProcessCounter(), 10u) << c.name;
        }
        // The turn is expected in the timer for each local row, including the call to arms where
        // the start is refused, so the stamp does not hang on the result.
        if (c.owner == local) {
            EXPECT_EQ(creature->State.DataTimerTick, 77) << c.name;
        }
        P(c.owner).PlayerFlags &= ~CPlayer::kFlagCallToArmsOn;
    }
    // A big winner of the casino is left alone.
    CCreature* winner = Creature(kSoldier, local, 9, 9);
    // The tile is off both rooms, where an ordinary creature of this owner would be accepted as in
    // the first row. The remaining casino ticks make the difference.
    winner->CasinoBigWinnerGameTickRemaining = 5;
    EXPECT_EQ(winner->TryStartRoomWork(0), 0);
    // On the library: its drop state and work job.
    CCreature* reader = Creature(kSoldier, local, 3, 2);
    const int32_t dropState = library->GetCreatureDropStateId();
    if (dropState != 0) {
        const int32_t result = reader->TryStartRoomWork(0);
        if (result) {
            // The job is compared with what the room itself reports, so the test needs no fixed
            // job number for the library.
            EXPECT_EQ(reader->State.DroppedToDoJobId, library->GetWorkJobId());
        }
    }
}

TEST_F(RoomCreatures, TheTestModeReportsTheSpecialTiles)
{
    CRoom* pit = Rect(kPit, 2, 2, 4, 4);
    // Only the centre of the three by three pit is marked as interior. The same call in test mode
    // then gives 0 for the creature at (3, 3) and 1 for the one on the unmarked tile (2, 2).
    MarkInterior(3, 3);
    (void)pit;
    CCreature* inPit = Creature(kSoldier, local, 3, 3);
    CCreature* onEdge = Creature(kSoldier, local, 2, 2);
    EXPECT_EQ(inPit->TryStartRoomWork(1), 0);
    EXPECT_EQ(onEdge->TryStartRoomWork(1), 1);
}

TEST_F(RoomCreatures, RestartWorkersOnlyForWallFurnishedRoomsOutsideALoad)
{
    CRoom* library = Rect(kLibrary, 2, 2, 6, 2);
    library->TotalCapacity = 20;
    std::vector<CCreature*> readers;
    for (int32_t x = 2; x <= 4; ++x) {
        readers.push_back(Creature(kSoldier, local, x, 2));
        // Entering state 56 also ties the reader to the room under it, which the next check proves
        // through RoomId. Without that tie the room would have no workers to restart.
        ASSERT_TRUE(readers.back()->SetState(56));
        ASSERT_EQ(readers.back()->RoomId, library->TagId);
    }
    // The same call is made three times with one condition changed each time: first without the
    // type's flag, then with the flag but during a load, then with the flag and no load. Just the
    // last may move the readers to state 62.
    library->OnNeighbourTileChanged();
    EXPECT_EQ(readers[0]->State.CurrentState, 56) << "the type lacks the wall-furniture flag";
    world->GetRoomType(kLibrary)->Flags |= kRoomFlagWallFurniture;
    world->Status |= kWorldLoadingLevel;
    library->OnNeighbourTileChanged();
    EXPECT_EQ(readers[0]->State.CurrentState, 56) << "nothing while a level loads";
    // The complement of the flag is an int, so it is cast back to the width of Status before the
    // bit is cleared; the other status bits stay as they are.
    world->Status &= uint8_t(~kWorldLoadingLevel);
    library->OnNeighbourTileChanged();
    // Every reader, even when the state change took the first out of the
    // room's list.
    for (CCreature* reader : readers)
        EXPECT_EQ(reader->State.CurrentState, 62);
}

TEST_F(RoomCreatures, APrisonPullsInTheFriendsOfItsPrisoners)
{
    CRoom* prison = Rect(kPrison, 2, 2, 4, 4);
    prison->TotalCapacity = 65535;
    MarkInterior(3, 3);
    CCreature* prisoner = Creature(kSoldier, enemy, 3, 3);
    // The prisoner is assigned directly and belongs to the enemy. It is the reason why the other
    // enemy soldier, the rescuer, has a friend inside.
    ASSERT_EQ(prison->AssignCreature(prisoner), 1);
    CCreature* rescuer = Creature(kSoldier, enemy, 2, 2);
    CCreature* worker = Creature(kImp, enemy, 2, 3);
    CCreature* unflagged = Creature(kSoldier, enemy, 4, 2);
    CCreature* guard = Creature(kSoldier, local, 4, 4);
    // The soldier at (4, 2) is left out on purpose of the comparison: it has the rescuer's type
    // and owner and lacks just this bit.
    for (CCreature* c : {rescuer, worker, guard})
        c->FlagsByte |= 0x20;
    // The starting state is remembered because the unflagged creature must keep exactly that
    // state; for the worker and the guard it is enough that they do not reach 122.
    const int32_t before = unflagged->State.CurrentState;
    prison->ProcessCreatureInRoom(rescuer);
    prison->ProcessCreatureInRoom(worker);
    prison->ProcessCreatureInRoom(unflagged);
    prison->ProcessCreatureInRoom(guard);
    EXPECT_EQ(rescuer->State.CurrentState, 122);
    EXPECT_NE(worker->State.CurrentState, 122) << "a worker type";
    EXPECT_EQ(unflagged->State.CurrentState, before) << "without the level flag";
    EXPECT_NE(guard->State.CurrentState, 122) << "the owner's own creature";
}

TEST_F(RoomCreatures, MixedCompanyAngersAllButTheCalmTypes)
{
    // Must be set before the room is processed. The checks further down ask only for a rise above
    // 0, so they do not fix the amount.
    GetGlobalVariables()->SetValue(78, 5);
    CRoom* library = Rect(kLibrary, 2, 2, 6, 2);
    library->TotalCapacity = 20;
    CCreature* beast = Creature(kBeast, local, 2, 2);
    CCreature* beast2 = Creature(kBeast, local, 3, 2);
    ASSERT_EQ(library->AssignCreature(beast), 1);
    ASSERT_EQ(library->AssignCreature(beast2), 1);
    // The turn whose sum with the room's tag is a multiple of 32.
    const uint32_t turn = (32u - library->TagId % 32u) % 32u + 64u;
    // For a tag of 5 the turn is 27 + 64 = 91, and 91 + 5 = 96 is three times 32. For a tag of 32
    // the inner value is 32, which the outer remainder turns into 0, giving turn 64 and again the
    // sum 96.
    manager.GameTurn = turn;
    library->AngerMixedCompany();
    EXPECT_EQ(beast->State.Anger.Get(5), 0) << "one kind only";
    CCreature* soldier = Creature(kSoldier, local, 4, 2);
    ASSERT_EQ(library->AssignCreature(soldier), 1);
    // One turn later the sum leaves a remainder of 1, so the room skips its check although two
    // kinds are now present.
    manager.GameTurn = turn + 1;
    library->AngerMixedCompany();
    EXPECT_EQ(beast->State.Anger.Get(5), 0) << "not a turn of this room";
    manager.GameTurn = turn;
    // Added with OR so that the soldier's other type flags survive. The beasts have no such bit
    // and become angry, while the soldier that caused the mixture stays at 0.
    world->GetCreatureType(kSoldier)->TypeFlags |= 0x1000000;
    library->AngerMixedCompany();
    EXPECT_GT(beast->State.Anger.Get(5), 0);
    EXPECT_GT(beast2->State.Anger.Get(5), 0);
    EXPECT_EQ(soldier->State.Anger.Get(5), 0) << "a type that mixed company leaves calm";
}

TEST_F(RoomCreatures, AHatcheryReactsToFightsOnceEveryThreeSeconds)
{
    // A distinct id in the first effect slot lets EffectsOf tell the fight effect from others. It
    // is set before the room is built.
    world->GetRoomType(kHatchery)->EffectIds[0] = 91;
    CRoom* hatchery = Rect(kHatchery, 2, 2, 3, 2);
    CRoom* lair = Rect(kLair, 5, 2, 5, 2);
    CCreature* fighter = Creature(kSoldier, local, 2, 2);
    CCreature* lairFighter = Creature(kSoldier, local, 5, 2);
    engine.effects.clear();
    struct Case {
        uint32_t turn;
        int32_t effects;
    };
    // 4 turns a second: more than 12 turns since the last effect.
    for (const Case& c : {Case{13, 1}, Case{20, 1}, Case{25, 1}, Case{26, 2}}) {
        // Traced from a last effect at 0: turn 13 is 13 turns later and fires; 20 is 7 and 25 is
        // 12 turns after that, both too soon; 26 is 13 turns after and fires again. The effects
        // column is the running total.
        manager.GameTurn = c.turn;
        hatchery->ReactToFight(fighter);
        EXPECT_EQ(EffectsOf(91), c.effects) << c.turn;
    }
    EXPECT_EQ(hatchery->GameTickLastFightEffect, 26);
    manager.GameTurn = 27;
    lair->ReactToFight(lairFighter);
    EXPECT_EQ(lair->GameTickLastFightEffect, 0) << "a lair only sounds";
}

TEST_F(RoomCreatures, AWorkshopFightCalmsItsEffects)
{
    CRoom* workshop = Rect(kWorkshop, 2, 2, 3, 2);
    // The four values show three treatments: 100 becomes 50 and 7 becomes 3, a half with the
    // fraction dropped; 50 at offset 8 stays; 81 becomes 10, an eighth with the fraction dropped.
    workshop->SetData32(0, 100);
    workshop->SetData32(4, 7);
    workshop->SetData32(8, 50);
    workshop->SetData32(12, 81);
    CCreature* fighter = Creature(kSoldier, local, 2, 2);
    workshop->ReactToFight(fighter);
    EXPECT_EQ(workshop->GetData32(0), 50);
    EXPECT_EQ(workshop->GetData32(4), 3);
    EXPECT_EQ(workshop->GetData32(8), 50);
    EXPECT_EQ(workshop->GetData32(12), 10);
}

TEST_F(RoomCreatures, DisturbedReadersGetAngryOrLeave)
{
    // A limit of 100 puts the threshold for leaving at 10. The disturbance of 7 stays below it, so
    // the first effective call angers the reader without driving it out.
    world->GetCreatureType(kSoldier)->AngerLimit = 100;
    world->GetCreatureType(kSoldier)->DisturbanceAnger = 7;
    CRoom* library = Rect(kLibrary, 2, 2, 8, 2);
    library->TotalCapacity = 20;
    CCreature* reader = Creature(kSoldier, local, 2, 2);
    CCreature* far = Creature(kSoldier, local, 8, 2);
    ASSERT_TRUE(reader->SetState(56));
    ASSERT_TRUE(far->SetState(56));
    // The visitor stands one tile from the reader in column 2 and five from the one in column 8,
    // so one call covers both the near and the far case.
    CCreature* visitor = Creature(kBeast, enemy, 3, 2);
    manager.GameTurn = 9;
    library->DisturbWorkersNear(visitor);
    EXPECT_EQ(reader->State.Anger.Get(3), 0) << "only on whole seconds";
    // At 4 turns a second, 8 is a whole second and 9 is not. The turn then stays at 8 for the last
    // call as well.
    manager.GameTurn = 8;
    library->DisturbWorkersNear(visitor);
    EXPECT_EQ(reader->State.Anger.Get(3), 7);
    EXPECT_EQ(far->State.Anger.Get(3), 0) << "three tiles or more away";
    // Written to a slot other than the disturbance one: 11 is above the threshold of 10, while
    // slot 3 still holds 7. The next call therefore moves the reader to state 59.
    reader->State.Anger.Values[5] = 11;
    library->DisturbWorkersNear(visitor);
    EXPECT_EQ(reader->State.CurrentState, 59) << "anger above a tenth of the limit";
}

} // namespace roomcreatures
