// Creation and release of creatures.
#include <gtest/gtest.h>

#include <set>

#include "game/things/Object.h"
#include "game/support/WorldDoubles.h"
#include "game/things/ThingTestSupport.h"

using namespace thingtest;

namespace {

// Creates creatures through the fixture's world, releases them again and checks what each step
// leaves in the record, the owners' lists, the seed and the recorded sound. The tests share the
// world's kSoldier type entry, so a type value meant for a new creature is set before Make is
// called. Destroying a creature marked as a tool normally puts a replacement in the hero player's
// list, and several tests look for it at the head of that list. Records are still read after
// Destroy, to see what the release cleared.
class Lifecycle : public ThingWorld {
protected:
    CCreature* Make(uint16_t owner, int32_t tile = 3) { return Creature(owner, Centre(tile), Centre(tile)); }
    // Walks the player's own list instead of reading a counter, so a creature that was released
    // but left linked would still be counted.
    int32_t CountOf(uint16_t owner)
    {
        int32_t count = 0;
        WalkTagList<CThing>(player(owner)->ThingsOwnedList[kThingCreature], &CThing::PlayerNode,
                            [&](CThing*) { ++count; });
        return count;
    }
};

} // namespace

TEST_F(Lifecycle, InitFillsTheRecordFromItsType)
{
    // A reference into the world's table: edits made here reach the creatures made later, while
    // those already made keep the values copied into their records.
    CreatureTypeData& soldier = world->creatureTypes[kSoldier];
    soldier.UnhappyThreshold = 9830;
    soldier.TypeFlags = kCreatureTypeKnockOut;
    soldier.MovementSpeeds[0] = 300;
    soldier.Property59 = 77;
    // Turns pass first so that the fields taken from the turn can be told from zeroed ones;
    // LastReactionTime, for one, lies 20 turns back.
    driver->Run(30);
    const uint32_t turn = world->GetGameTurn();
    CCreature* c = Make(local, 5);
    EXPECT_EQ(c->Health, 100);
    EXPECT_EQ(c->Level, 1);
    EXPECT_EQ(c->WorkModifier, 3276);
    EXPECT_EQ(c->AirFriction, 77);
    EXPECT_EQ(c->GetSpeed(), 300) << "movement mode 0 at the type's first speed";
    EXPECT_EQ(c->ReloadSpeed, 0);
    EXPECT_EQ(c->State.Anger.UnhappyAt, 9830);
    EXPECT_EQ(c->FlagsByte, 9);
    EXPECT_EQ(c->PartyId, 255);
    EXPECT_EQ(c->CurrentElectrocuteArtDescriptorIndex, 255);
    EXPECT_EQ(c->GoodAttackPlayerId, local);
    EXPECT_EQ(c->CreatedAtMapX, 5);
    EXPECT_EQ(c->CreatedAtMapY, 5);
    EXPECT_EQ(c->LastReactionTime, int32_t(turn - 20));
    EXPECT_EQ(c->RebelDelay, int32_t(turn));
    EXPECT_EQ(c->GameTickInitialised, int32_t(turn));
    EXPECT_EQ(c->Scale, 4096);
    EXPECT_NE(c->Flags & kCreatureDeadBodyOnDestroy, 0u) << "the type leaves bodies";
    EXPECT_NE(c->Flags & kCreatureFlyingCreatureMovingUp, 0u);
    // The start value depends on the tag, so creatures begin at different counts: tag 23 starts at
    // 3, tag 30 at 0.
    EXPECT_EQ(c->GetFightProcessCounter(), uint32_t(c->TagId % 10));
    EXPECT_EQ(c->Flags2, kCreaturePlayInstanceAnimation);
    EXPECT_LT(c->NameIndex, 500);
    EXPECT_LT(c->BloodGroupIndex, 7);
    EXPECT_EQ(c->Angle, 0);
    // Assigns the whole flag word, which also drops kCreatureTypeKnockOut; that is why the reaper
    // below has no dead-body flag.
    soldier.TypeFlags = kCreatureTypeOneShotReaper;
    CCreature* reaper = Make(local, 6);
    EXPECT_EQ(reaper->Angle, 1024) << "one-shot reapers face the other way";
    EXPECT_EQ(reaper->Flags & kCreatureDeadBodyOnDestroy, 0u);
}

TEST_F(Lifecycle, AReusedRecordKeepsNothingOfItsEarlierLife)
{
    CCreature* c = Make(local);
    c->Level = 8;
    c->GoldHeld = 99;
    c->Fight.MeleeAttackers[3] = 12;
    c->State.Anger.Values[1] = 400;
    c->FreezeTimer = 5;
    // Kept so that the second creation can ask for the same tag. With another tag the values below
    // could be zero merely because that record was never used.
    const uint16_t tag = c->TagId;
    c->Destroy();
    CCreature* again = nullptr;
    ASSERT_EQ(things().CreateCreature(tag, kSoldier, enemy, CFixedVector{Centre(4), Centre(4), 0}, &again), 1);
    EXPECT_EQ(again->Level, 1);
    EXPECT_EQ(again->GoldHeld, 0);
    EXPECT_EQ(again->Fight.MeleeAttackers[3], 0);
    EXPECT_EQ(again->State.Anger.Values[1], 0);
    EXPECT_EQ(again->FreezeTimer, 0);
}

TEST_F(Lifecycle, NamesAndBloodColoursAreOwnedOncePerPlayer)
{
    // A set drops duplicates, so its size equals the number of creatures made only if no two of
    // them share a value.
    std::set<int32_t> names;
    for (int32_t i = 0; i < 40; ++i)
        names.insert(Make(local, 1 + i % 14)->NameIndex);
    EXPECT_EQ(names.size(), 40u) << "no two creatures of a player share a name";
    std::set<int32_t> bloods;
    // The other player is used here because the forty creatures above belong to local and colours
    // are counted per player.
    for (int32_t i = 0; i < 7; ++i)
        bloods.insert(Make(enemy, 1 + i)->BloodGroupIndex);
    EXPECT_EQ(bloods.size(), 7u) << "six draws and the wrap give seven colours";
    EXPECT_LT(Make(enemy, 9)->BloodGroupIndex, 7) << "all seven used: the draw is kept";
}

TEST_F(Lifecycle, ASavedGameReadDrawsNothing)
{
    // The seed serves as the detector: a random draw moves it, so an unchanged seed means that
    // creation drew nothing.
    const uint32_t seed = world->GameSeed;
    world->Status |= kWorldReadingSavedGame;
    Make(local);
    // The bit has to be cleared before the second Make, which must count as an ordinary creation
    // and draw.
    world->Status &= uint8_t(~kWorldReadingSavedGame);
    EXPECT_EQ(world->GameSeed, seed);
    Make(local);
    EXPECT_NE(world->GameSeed, seed) << "a new creature draws its name and blood colour";
}

TEST_F(Lifecycle, AReleasedToolIsReplacedForTheHeroes)
{
    CCreature* tool = Make(local, 7);
    tool->SetIsTool(1);
    // Counted before the release, so the check below sees just the creature that the release
    // added. The tool was local's, yet its replacement goes to the hero player.
    const int32_t heroes = CountOf(hero);
    tool->Health = 0;
    tool->Destroy();
    ASSERT_EQ(CountOf(hero), heroes + 1);
    CCreature* replacement = static_cast<CCreature*>(ThingTagTable[player(hero)->ThingsOwnedList[kThingCreature]]);
    EXPECT_NE(replacement->Flags2 & kCreatureIsTool, 0u);
    EXPECT_EQ(replacement->Position.x, Centre(7));
    EXPECT_EQ(replacement->Position.y, Centre(7));
}

TEST_F(Lifecycle, QuietReleasesOnlyUnlink)
{
    // Without a trace, while the game is over, and while the manager
    // removes every thing, a tool makes no replacement.
    CCreature* traceless = Make(local, 2);
    traceless->SetIsTool(1);
    traceless->Flags |= kCreatureLeaveNoTrace;
    traceless->Destroy();
    EXPECT_EQ(CountOf(hero), 0);

    CCreature* over = Make(local, 3);
    over->SetIsTool(1);
    // The game is over only around this one Destroy, so the result can be put down to that state
    // and the steps after it run in a normal game.
    world->SetGameOver(1);
    over->Destroy();
    world->SetGameOver(0);
    EXPECT_EQ(CountOf(hero), 0);
    EXPECT_EQ(over->Type, kThingInNoList) << "still unlinked";
    EXPECT_EQ(over->State.Opened, 0);

    // Five tools on tiles 4 to 8. If each removal made a replacement, the creature list would gain
    // a member for each one it lost.
    for (int32_t i = 0; i < 5; ++i)
        Make(local, 4 + i)->SetIsTool(1);
    EXPECT_EQ(things().RemoveAll(), 1) << "the list empties: no replacement refills it";
    EXPECT_EQ(things().GetCount(kThingCreature), 0);
}

TEST_F(Lifecycle, ReleaseClearsAttackersAndObjectives)
{
    CCreature* c = Make(local);
    CCreature* attacker = Make(enemy, 4);
    // Slots in the middle and at the end are used, so a release that cleared only the first slot
    // of each array would fail.
    c->Fight.MeleeAttackers[2] = attacker->TagId;
    c->Fight.RangeAttackers[5] = attacker->TagId;
    c->ReleaseAttackers();
    EXPECT_EQ(c->Fight.MeleeAttackers[2], 0);
    EXPECT_EQ(c->Fight.RangeAttackers[5], 0);
    // The objective names the creature by tag. Tags are used again, so an objective that outlived
    // the release could come to mean a different creature.
    world->SetLevelObjective(2, c->TagId, 1);
    c->Destroy();
    EXPECT_EQ(world->GetLevelObjective(2)->Objective, 0);
    EXPECT_EQ(c->RenderInfo.OwnerTag, 0);
}

TEST_F(Lifecycle, SmallAccessors)
{
    CCreature* c = Make(local);
    EXPECT_EQ(c->IsAtFullHealth(), 1);
    EXPECT_EQ(c->GetMinimumHealth(), 16);
    // One below the minimum of 16 that a creature with 100 health reports.
    c->Health = 15;
    EXPECT_EQ(c->IsBelowMinimumHealth(), 1);
    // Each row expects at most one of the four predicates to hold, so a state that falls into two
    // groups is caught too; state 1 belongs to none.
    const struct {
        int32_t state;
        int32_t knocked, prison, tortured, arms;
    } cases[] = {
        {209, 1, 0, 0, 0}, {256, 1, 0, 0, 0}, {115, 0, 1, 0, 0}, {126, 0, 1, 0, 0},
        {136, 0, 0, 1, 0}, {131, 0, 0, 1, 0}, {191, 0, 0, 0, 1}, {1, 0, 0, 0, 0},
    };
    for (const auto& k : cases) {
        // Written directly, not through SetState, so only the predicates' reading of the number is
        // tested.
        c->State.CurrentState = k.state;
        EXPECT_EQ(c->IsKnockedDown(), k.knocked) << k.state;
        EXPECT_EQ(c->IsImprisoned(), k.prison) << k.state;
        EXPECT_EQ(c->IsBeingTortured(), k.tortured) << k.state;
        EXPECT_EQ(c->IsInCallToArms(), k.arms) << k.state;
    }
    c->State.CurrentState = 6;
    // The current state, 6, is not a call-to-arms state; the answer has to come from the state the
    // creature is going to enter.
    c->State.UtilityNewState = 192;
    EXPECT_EQ(c->IsInCallToArms(), 1) << "walking to the call to arms";
    c->SetDieInstantly(2);
    EXPECT_EQ(c->WillDieInstantly(), 0) << "bit 0 of the argument only";
    c->SetDieInstantly(1);
    EXPECT_EQ(c->WillDieInstantly(), 1);
    c->SetFlagsBit7(5);
    EXPECT_EQ(c->FlagsByte & 0x80, 0x80);
    c->SetGoodJob(19, enemy, 44);
    EXPECT_EQ(c->GoodJob, 19);
    EXPECT_EQ(c->GoodJobData, 44);
    // Changed after the creature was made: SetMovementMode reads the speed from the type when it
    // is called, not from a copy taken at creation.
    world->creatureTypes[kSoldier].MovementSpeeds[1] = 640;
    c->SetMovementMode(1, 0);
    EXPECT_EQ(c->GetSpeed(), 640);
    EXPECT_EQ(c->ReloadSpeed, 1);
    c->SetMovementMode(3, 0);
    EXPECT_EQ(c->GetSpeed(), 640) << "other modes set no speed";
}

TEST_F(Lifecycle, LevelDialsRaiseTheToolsReplacement)
{
    // Two level dials in the manager's object list: one at 0 (the most a
    // creature can rise, not a count from four billion) and one at 3.
    CObject dialAtZero;
    CObject dialAtThree;
    // Both dials live on the stack but are linked into the manager's list, so they must be
    // released at the end of the test, before they go out of scope.
    for (CObject* dial : {&dialAtZero, &dialAtThree}) {
        dial->Init(kThingObject);
        dial->TypeId = 130;
    }
    dialAtThree.KindData[0] = 3;
    // A dial adds its count less one to the starting level 1: 1 adds nothing, 3 gives 1 + 2 = 3,
    // and 0 gives the full 9 levels, ending at 10.
    const struct {
        int32_t count;
        int32_t level;
    } cases[] = {{0, 10}, {1, 1}, {3, 3}};
    dialAtZero.TypeId = 0;   // only the second dial first
    for (const auto& k : cases) {
        dialAtThree.KindData[0] = uint8_t(k.count);
        CCreature* tool = Make(local, 7);
        tool->SetIsTool(1);
        tool->Destroy();
        CCreature* replacement =
            static_cast<CCreature*>(ThingTagTable[player(hero)->ThingsOwnedList[kThingCreature]]);
        EXPECT_EQ(replacement->Level, k.level) << "a dial at " << k.count;
        // The replacement is a tool itself. Without this flag its release would make another one,
        // which would stay in the hero list into the next case.
        replacement->Flags |= kCreatureLeaveNoTrace;
        replacement->Destroy();
    }
    // Both dials count now: 1 + 9 + 2 would be 12, and the level stops at 10.
    dialAtZero.TypeId = 130;
    dialAtThree.KindData[0] = 3;
    CCreature* tool = Make(local, 7);
    tool->SetIsTool(1);
    tool->Destroy();
    CCreature* replacement = static_cast<CCreature*>(ThingTagTable[player(hero)->ThingsOwnedList[kThingCreature]]);
    EXPECT_EQ(replacement->Level, 10) << "9 from the dial at 0, 2 more stop at 10";
    for (CObject* dial : {&dialAtZero, &dialAtThree})
        dial->Release();
}

// A hero made in play on a tile whose flag byte has bit 5 (the objective
// flag, the map's settled bit) is heard arriving: sample 224 at its place.
// Not in the first turn, not for another player, not off such a tile and
// not while the level option's bit 6 is set.
TEST_F(Lifecycle, AHeroMadeInPlayOnAnObjectiveTileIsHeardArriving)
{
    gametest::RecordingSound sound;
    // Declared after the recorder, so it is destroyed first and the recorder outlives its use as
    // the sound system.
    gametest::SoundSystemGuard guard(&sound);
    world->creatureTypes[kSoldier].SoundBank = 5;
    world->Map.GetMapElement(3, 3)->FlagByte |= kTileObjective;
    // Cleared explicitly, so the unflagged case does not depend on what the test map put there.
    world->Map.GetMapElement(4, 4)->FlagByte &= uint8_t(~kTileObjective);
    struct Case {
        const char* name;
        uint16_t owner;
        uint32_t turn;
        int32_t tile;
        bool quiet;
        bool heard;
    };
    // The first row meets every condition; each later row changes just one of them, so a failure
    // points to the condition that was not respected.
    const Case cases[] = {
        {"a hero in play", hero, 5, 3, false, true},
        {"in the first turn", hero, 1, 3, false, false},
        {"another player", local, 5, 3, false, false},
        {"an unflagged tile", hero, 5, 4, false, false},
        {"level option bit 6", hero, 5, 3, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        driver->Manager().GameTurn = k.turn;
        const uint8_t option = world->LevelOptionByte;
        if (k.quiet)
            world->LevelOptionByte = uint8_t(option | kLevelOptionQuiet);
        sound.played.clear();
        CCreature* c = Make(k.owner, k.tile);
        // Put back before the assertion, which would leave the test at once if it failed.
        world->LevelOptionByte = option;
        ASSERT_NE(c, nullptr);
        // Only the last sound is looked at, and the list was emptied just before Make, so a sound
        // from an earlier case cannot count.
        const bool heard = !sound.played.empty() && sound.played.back().sample == 224;
        EXPECT_EQ(heard, k.heard);
        if (heard) {
            EXPECT_EQ(sound.played.back().bank, 5u);
            EXPECT_EQ(sound.played.back().x, Centre(3));
        }
        things().DestroyThing(c);
    }
}
