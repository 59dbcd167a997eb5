// The end of a player's game: the result set once with its statistics, the
// campaign progress written to the player settings (the branches of the
// campaign table), the evil rating summed in 64 bits and saturated, the
// level score that is always 0, the skirmish resolution by alliances both
// ways, the victory sequences, the fold of the result into the flags, and
// the world's win and lose cheats, which go through the same path.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "fixtures/TempDir.h"
#include "game/rooms/GoldRoomTestSupport.h"
#include "library/RegistryKey.h"
#include "library/Settings.h"
#include "library/SettingsKeys.h"
#include "platform/Registry.h"

namespace {

using namespace goldtest;

// These ids come from three separate tables: 2 and 3 are creature types, 12 is a room type, and 28
// and 120 are object types. SetUp defines each of them before a test uses it.
constexpr uint8_t kFighter = 2;
constexpr uint8_t kReaper = 3;
constexpr uint8_t kTorture = 12;
constexpr uint8_t kGem = 28;
constexpr uint8_t kSpecial = 120;
// Masks for single bits of PlayerFlags. They repeat the positions the player code uses, so a bit
// moved there has to be moved here too.
constexpr uint32_t kFlagSequence = 1u << 6;
constexpr uint32_t kFlagReaperMade = 1u << 11;
constexpr uint32_t kFlagGameWon = 1u << 18;
constexpr uint32_t kFlagEliminated = 1u << 19;
constexpr uint32_t kFlagFinished = 1u << 22;

// An engine that claims the camera and end-screen commands and keeps them.
class CommandEngine : public maptest::MapRecordingEngine {
public:
    // The return value decides who gets a command: 1 claims it for ProcessWorldMessage below, 0
    // turns it down. A test that expects a further type in the recorded list has to add it here
    // first.
    int32_t HandlesWorldMessage(int32_t type) override
    {
        return type == 4 || type == 6 || type == 15 || type == 116 ? 1 : 0;
    }
    int32_t ProcessWorldMessage(const PlayerCommand& command) override
    {
        // Only the type and two parameters are kept, so the comparisons below say nothing about
        // which player a command was sent for.
        commands.push_back({command.Type, command.Param1, command.Param2});
        return 1;
    }
    std::vector<std::array<int32_t, 3>> commands;
};

// Keeps the player settings a test changes and puts them back.
class SettingsKeeper {
public:
    // Runs while gtest constructs the fixture, before SetUp, and so sees the settings before the
    // test touches them. The destructor runs after TearDown and restores them even when an ASSERT
    // ended the test early.
    SettingsKeeper()
    {
        CPlayerSettings& p = GetSettings().Player;
        std::memcpy(m_status, p.LevelStatus, sizeof m_status);
        std::memcpy(m_secret, p.SecretLevelsCompleted, sizeof m_secret);
        std::memcpy(m_special, p.SpecialLevelsCompleted, sizeof m_special);
        std::memcpy(m_pet, p.PetDungeonLevelsCompleted, sizeof m_pet);
        m_level = p.LevelNumber;
        m_mpd = p.MpdLevelNumber;
        m_secretNumber = p.SecretLevelNumber;
        m_secretCount = p.SecretLevelCount;
        m_transfer = p.TransferCreatureId;
    }
    ~SettingsKeeper()
    {
        CPlayerSettings& p = GetSettings().Player;
        std::memcpy(p.LevelStatus, m_status, sizeof m_status);
        std::memcpy(p.SecretLevelsCompleted, m_secret, sizeof m_secret);
        std::memcpy(p.SpecialLevelsCompleted, m_special, sizeof m_special);
        std::memcpy(p.PetDungeonLevelsCompleted, m_pet, sizeof m_pet);
        p.LevelNumber = m_level;
        p.MpdLevelNumber = m_mpd;
        p.SecretLevelNumber = m_secretNumber;
        p.SecretLevelCount = m_secretCount;
        p.TransferCreatureId = m_transfer;
        // These are not saved beforehand but simply cleared, so a later test starts without a
        // replay, a rating or slot records left by this one.
        p.PetDungeonReplay = 0;
        p.LastPetDungeonEvilRating = 0;
        p.ClearSlotRecords();
    }

private:
    // The copies take their length from these arrays, so element type and size have to follow the
    // tables in CPlayerSettings. A longer array here would read and write past the table.
    int32_t m_status[CPlayerSettings::kCampaignLevels];
    int32_t m_secret[CPlayerSettings::kSecretLevels];
    int32_t m_special[CPlayerSettings::kSecretLevels];
    int32_t m_pet[CPlayerSettings::kPetDungeonLevels];
    uint8_t m_level, m_mpd, m_secretCount, m_transfer;
    int32_t m_secretNumber;
};

class EndOfGame : public GoldFixture {
protected:
    void SetUp() override
    {
        GoldFixture::SetUp();
        // The player settings' tables are written to a registry of the
        // test's own.
        platform::SetRegistryFolderOverride(registry.Path());
        // The nested keys are created one inside the other, product, Configuration, then the
        // player group, so that the group exists before any result is stored. The folder override
        // has to be in place first, or the keys would be made in the real registry.
        QvRegistryKey product;
        ASSERT_EQ(product.OpenMakerKey(kProductKeyName, 1), 0);
        QvRegistryKey configuration;
        ASSERT_EQ(product.CreateSubKey("Configuration", configuration), 0);
        QvRegistryKey group;
        ASSERT_EQ(configuration.CreateSubKey(kPlayerGroupKeyName, group), 0);
        // Takes the place of the base fixture's engine until TearDown puts that one back.
        manager.Engine = &commandEngine;
        DefineCreatureType(kFighter).TypeFlags = 0;
        DefineCreatureType(kReaper).TypeFlags = kCreatureTypeOneShotReaper;
        for (uint8_t id : {kFighter, kReaper})
            world->GetCreatureType(id)->MaxHealth = 100;
        world->HornedReaperTypeId = kReaper;
        DefineRoomType(kTorture, maptest::kRoomFloor);
        for (uint8_t id : {kGem, kSpecial})
            DefineObjectType(id).Health = 100;
        // At 4 turns a second, turn 400 gives a time taken of 100 seconds. The firework times
        // below are also counted from this turn.
        manager.GameTurn = 400;
        world->GameSeed = 4242;
        // The sequence tests depend on this tile: the camera command carries it as 10 + 8 * 65536,
        // and the entrance without a gem is two tiles less on both axes, at 8 and 6.
        Local().SetDungeonHeartPosition(10, 8);
    }
    void TearDown() override
    {
        // The base fixture gets its own engine back before it tears down. The registry override is
        // lifted only after that, so a write during the teardown still lands in the test's folder.
        manager.Engine = &engine;
        GoldFixture::TearDown();
        platform::SetRegistryFolderOverride("");
    }
    CPlayerSettings& Settings() { return GetSettings().Player; }
    void Mode(int32_t mode) { GetSettings().Game.GameMode = mode; }
    CPlayer& Enemy() { return *PlayerOf(enemy); }
    CPlayer& Hero() { return *PlayerOf(hero); }
    // Further Umbrex players for the skirmish tables.
    CPlayer& MakePlayer(int32_t number)
    {
        uint16_t tag = 0;
        EXPECT_TRUE(world->Players.CreatePlayer(number, &tag));
        return *PlayerOf(tag);
    }
    // One direction only: a's table, indexed by b's number, says that a offers the alliance. The
    // skirmish rules ask for both directions, which is why the two helpers are kept apart.
    static void Ally(CPlayer& a, const CPlayer& b) { a.Ally[b.Number] = 1; }
    static void AllyBothWays(CPlayer& a, CPlayer& b)
    {
        Ally(a, b);
        Ally(b, a);
    }
    CCreature* Fighter(uint16_t owner, int32_t level = 1, int32_t x = 5, int32_t y = 5)
    {
        CCreature* c = AddCreature(kFighter, owner, Centre(x), Centre(y));
        if (c)
            c->Level = uint8_t(level);
        return c;
    }

    // Members are destroyed in reverse order, so the temporary folder outlives the settings
    // keeper, and the engine lives until after TearDown has taken it out of the manager.
    fixtures::TempDir registry;
    SettingsKeeper keeper;
    CommandEngine commandEngine;
};

} // namespace

TEST_F(EndOfGame, ASecondResultChangesNothingNotEvenTheStatistics)
{
    // Each statistic gets a value that can be told apart. Training is the average level in 20.12
    // fixed point, so a single creature of level 3 gives 3 * 4096 = 12288.
    Local().CurrentMana = 300;
    Fighter(local, 3);
    Local().SetStatus(kPlayerStatusLost);
    EXPECT_EQ(Local().Status, kPlayerStatusLost);
    EXPECT_EQ(Local().ObjectiveTextId, 703);
    EXPECT_EQ(Local().Stats.ManaStored, 300);
    EXPECT_EQ(Local().Stats.CreaturesCommanded, 1);
    EXPECT_EQ(Local().Stats.CreatureTraining, 3 * 4096);
    EXPECT_EQ(Local().Stats.TimeTaken, 100) << "400 turns at 4 a second";
    const Statistics before = Local().Stats;
    const int32_t statusOfLevel = Settings().GetLevelStatus(Settings().LevelNumber);

    // Everything the statistics are taken from changes here. Taken again they would show 999 mana,
    // two creatures of average level 6 and 1000 seconds, so a repeated count could not pass for
    // the first one.
    Local().CurrentMana = 999;
    Fighter(local, 9);
    manager.GameTurn = 4000;
    for (int32_t status : {kPlayerStatusWon, kPlayerStatusLost, kPlayerStatusBeaten}) {
        Local().SetStatus(status);
        EXPECT_EQ(Local().Status, kPlayerStatusLost);
        EXPECT_EQ(Local().ObjectiveTextId, 703);
        EXPECT_EQ(Local().Stats.ManaStored, before.ManaStored);
        EXPECT_EQ(Local().Stats.CreaturesCommanded, before.CreaturesCommanded);
        EXPECT_EQ(Local().Stats.CreatureTraining, before.CreatureTraining);
        EXPECT_EQ(Local().Stats.TimeTaken, before.TimeTaken);
        EXPECT_EQ(Local().Stats.LevelWon, 0);
        EXPECT_EQ(Settings().GetLevelStatus(Settings().LevelNumber), statusOfLevel);
    }
}

TEST_F(EndOfGame, CampaignWinsOpenAndPassOverTheBranches)
{
    struct Case {
        int32_t level;
        std::vector<std::pair<int32_t, int32_t>> before;   // level, status
        std::vector<std::pair<int32_t, int32_t>> after;
    };
    // Status 1 is won, 2 open and 3 passed over. Winning 11 opens the branches 12, 13 and 14;
    // winning one of them passes over those not yet won and opens 15. In the third row 12 was won
    // before, so winning 14 leaves it at 1 and only 13 goes to 3. The pairs 6 and 7, then 18 and
    // 19, work alike, leading to 8 and 20. Level 3 shows that a later level already won is not put
    // back to open.
    const Case cases[] = {
        // Winning 12 after 13 was passed over: 13 stays passed over.
        {12, {{13, 3}}, {{12, 1}, {13, 3}, {14, 3}, {15, 2}}},
        {13, {}, {{12, 3}, {13, 1}, {14, 3}, {15, 2}}},
        {14, {{12, 1}}, {{12, 1}, {13, 3}, {15, 2}}},
        {11, {}, {{12, 2}, {13, 2}, {14, 2}}},
        {5, {}, {{6, 2}, {7, 2}}},
        {6, {}, {{7, 3}, {8, 2}}},
        {7, {{6, 1}}, {{6, 1}, {8, 2}}},
        {17, {}, {{18, 2}, {19, 2}}},
        {18, {}, {{19, 3}, {20, 2}}},
        {19, {}, {{18, 3}, {20, 2}}},
        {3, {{4, 1}}, {{3, 1}, {4, 1}}},
        {9, {}, {{9, 1}, {10, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // Levels count from 1 and the table from 0, hence the l - 1. Clearing it keeps one case's
        // wins from being taken for the next one's.
        for (int32_t l = 1; l <= 40; ++l)
            Settings().LevelStatus[l - 1] = 0;
        for (const auto& [level, status] : c.before)
            Settings().LevelStatus[level - 1] = status;
        Settings().LevelNumber = uint8_t(c.level);
        // A result is taken only while the player is still playing, so without this the second
        // case would already do nothing.
        Local().Status = kPlayerStatusPlaying;
        Local().SetStatus(kPlayerStatusWon);
        EXPECT_EQ(Local().ObjectiveTextId, 704);
        EXPECT_EQ(Local().Stats.LevelWon, 1);
        for (const auto& [level, status] : c.after)
            EXPECT_EQ(Settings().GetLevelStatus(level), status) << "level " << level;
    }
}

TEST_F(EndOfGame, ALocalLossReopensTheLevelCountsTheAttemptAndDropsTheTransfer)
{
    Settings().LevelNumber = 8;
    // Index 7 is level 8. It starts at 0, so the 2 found afterwards must come from the loss.
    Settings().LevelStatus[7] = 0;
    Settings().TransferCreatureId = 12;
    const int32_t attempts = Settings().GetLevelAttempts(8);
    Local().SetStatus(kPlayerStatusLost);
    EXPECT_EQ(Settings().GetLevelStatus(8), 2);
    EXPECT_EQ(Settings().TransferCreatureId, 0);
    const int32_t now = Settings().GetLevelAttempts(8);
    EXPECT_EQ(now, attempts + 1);

    // A secret level counts its attempts at 25 above its number and leaves
    // the campaign level and the transfer alone.
    Settings().SecretLevelNumber = 3;
    Settings().TransferCreatureId = 12;
    const int32_t secretAttempts = Settings().GetLevelAttempts(28);
    Enemy().Status = kPlayerStatusPlaying;
    // The first player already has a result and would ignore another, so the enemy is made the
    // local player and loses in its place. Secret level 3 is counted under 3 + 25 = 28.
    world->LocalPlayerId = enemy;
    Enemy().SetStatus(kPlayerStatusLost);
    EXPECT_EQ(Settings().TransferCreatureId, 12);
    const int32_t secretNow = Settings().GetLevelAttempts(28);
    EXPECT_EQ(secretNow, secretAttempts + 1);
}

// The average is the sum of the levels times 4096, divided by the count and cut off: 7 * 4096 / 3
// = 28672 / 3 = 9557. Without creatures the result is 0, so the division must not be reached. Had
// the enemy's level 10 been counted, the average would be 17 * 4096 / 4 = 17408.
TEST_F(EndOfGame, AverageLevelIsTwentyTwelveAndZeroWithoutCreatures)
{
    EXPECT_EQ(Local().GetAverageCreatureLevel(), 0);
    for (int32_t level : {1, 2, 4})
        Fighter(local, level);
    EXPECT_EQ(Local().GetAverageCreatureLevel(), 9557) << "7/3 in 20.12";
    Fighter(enemy, 10);
    EXPECT_EQ(Local().GetAverageCreatureLevel(), 9557) << "only the player's own";
}

TEST_F(EndOfGame, EvilRatingIsWeightedSummedInSixtyFourBitsAndSaturated)
{
    Settings().LevelNumber = 4;
    for (int32_t level : {1, 2, 4})
        Fighter(local, level);   // training 9557: 2 x 50 + ((1365 x 100 / 4096) x 50) / 100 = 116
    struct Case {
        int32_t hearts, kills, heroes, taken, extra, gold, items, converted, mana, area;
        int32_t rating;
    };
    // The first row gives every term its own share: 1 heart for 1000, 2 kills for 80, 3 heroes for
    // 150, 4 rooms for 20, 7 items for 35, 8 conversions for 320, 9 mana for 18 and 10 tiles for
    // 50, with extra points and gold counted as they are. With 60 for three creatures and 116 for
    // their training it comes to 1860. The empty row leaves 60 + 116 = 176.
    const Case cases[] = {
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1000 + 80 + 150 + 20 + 5 + 6 + 35 + 320 + 18 + 50 + 3 * 20 + 116},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3 * 20 + 116},
        // Sums past 32 bits stop at the limit instead of wrapping.
        {INT32_MAX, INT32_MAX, 0, 0, 0, INT32_MAX, 0, 0, 0, 0, INT32_MAX},
        {INT32_MIN, 0, 0, 0, 0, 0, 0, 0, 0, 0, INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rating);
        // Status and statistics are both reset for each case: the first so that a new result is
        // accepted, the second because the result writes into the statistics itself.
        Local().Status = kPlayerStatusPlaying;
        Local().Stats = Statistics{};
        Local().Stats.DungeonHeartsDestroyed = c.hearts;
        Local().Stats.EnemyCreaturesKilled = c.kills;
        Local().Stats.HeroesDestroyed = c.heroes;
        Local().Stats.RoomsTakenOver = c.taken;
        Local().Stats.RoomExtraPoints = c.extra;
        Local().Stats.GoldMined = c.gold;
        Local().Stats.ItemsManufactured = c.items;
        Local().Stats.CreaturesConverted = c.converted;
        Local().CurrentMana = c.mana;
        Local().DungeonArea = c.area;
        Mode(4);   // the pet dungeon keeps the rating in memory
        Local().SetStatus(kPlayerStatusBeaten);
        EXPECT_EQ(Settings().LastPetDungeonEvilRating, c.rating);
        EXPECT_EQ(Local().Stats.LandOwned, c.area);
        EXPECT_EQ(Settings().HasSlotRecord(Local().Number), 1);
        // The bytes are compared directly, so this check also fixes the layout: the hearts
        // destroyed have to stay the first four bytes of the record.
        EXPECT_EQ(std::memcmp(Settings().GetSlotRecord(Local().Number), &c.hearts, 4), 0)
            << "the statistics record starts with the hearts destroyed";
    }
    // A campaign level keeps it as the level's total evil rating.
    Mode(1);
    Local().Status = kPlayerStatusPlaying;
    Local().Stats = Statistics{};
    Local().CurrentMana = 0;
    Local().DungeonArea = 0;
    Local().SetStatus(kPlayerStatusBeaten);
    const int32_t stored = Settings().GetTotalEvilRating(4);
    EXPECT_EQ(stored, 3 * 20 + 116);
    // Skirmish and multiplayer games rate nothing.
    Mode(2);
    // A value that none of the ratings above gives. Finding it unchanged shows that nothing was
    // written, which a 0 could not show as clearly.
    Settings().LastPetDungeonEvilRating = -5;
    Enemy().SetStatus(kPlayerStatusBeaten);
    EXPECT_EQ(Settings().LastPetDungeonEvilRating, -5);
}

TEST_F(EndOfGame, TheLevelScoreIsAlwaysZero)
{
    Local().Stats.DungeonHeartsDestroyed = 4;
    Local().Stats.CreatureTraining = 10 * 4096;
    Local().Stats.LevelWon = 1;
    EXPECT_EQ(Local().GetLevelScore(), 0);
    Local().Stats = Statistics{};
    Local().Stats.CreaturesCommanded = INT32_MAX;
    Local().Stats.OwnCreaturesKilled = INT32_MAX;
    EXPECT_EQ(Local().GetLevelScore(), 0);
    // A marker: the 0 read afterwards can only be there because the result stored the score over
    // it.
    Settings().SetSlotValue(Local().Number, 77);
    Local().SetStatus(kPlayerStatusLost);
    EXPECT_EQ(Settings().GetSlotValue(Local().Number), 0) << "the stored score";
}

TEST_F(EndOfGame, DyingCreaturesStruckLastCountAsKillsAndHeroesScoreInThePetDungeon)
{
    Mode(4);
    Settings().PetDungeonReplay = 1;   // no progress stored
    // Each hero counted adds this value to the level score: 2 * 15 = 30. The creature killed for
    // the other enemy adds nothing.
    Globals().SetValue(228, 15);
    CCreature* hero1 = Fighter(hero);
    CCreature* hero2 = Fighter(hero);
    CCreature* rival = Fighter(enemy);
    CCreature* alive = Fighter(enemy);
    CCreature* other = Fighter(enemy);
    // A kill needs both marks, dying and struck last by this player. Of the five creatures two
    // heroes and one rival have both; one was struck but is not dying, and one is dying by another
    // player's hand. The heroes go to their own count and not to the kills.
    for (CCreature* c : {hero1, hero2, rival, other})
        c->CreatureDying = 1;
    for (CCreature* c : {hero1, hero2, rival, alive})
        c->ModifyingPlayerId = local;
    other->ModifyingPlayerId = enemy;
    world->LevelScore = 0;
    Local().SetStatus(kPlayerStatusWon);
    EXPECT_EQ(Local().Stats.HeroesDestroyed, 2);
    EXPECT_EQ(Local().Stats.EnemyCreaturesKilled, 1);
    EXPECT_EQ(world->LevelScore, 30);
}

TEST_F(EndOfGame, SpecialsFoundAndMissedNeverGoBelowZero)
{
    CObject* special = nullptr;
    ASSERT_TRUE(world->Things.CreateObject(kSpecial, local, CFixedVector{Centre(3), Centre(3), 0}, &special));
    CObject* gem = nullptr;
    ASSERT_TRUE(world->Things.CreateObject(kGem, local, CFixedVector{Centre(4), Centre(3), 0}, &gem));
    // Found rises from 2 to 3 although two objects lie on the map, and missed stops at 0. Missed
    // secret levels lose the 2 that were completed: 5 - 2 = 3.
    Local().Stats.SpecialsFound = 2;
    Local().Stats.SpecialsMissed = 1;
    Local().Stats.SecretLevelsMissed = 5;
    Settings().SecretLevelCount = 2;
    Mode(2);
    Local().SetStatus(kPlayerStatusLost);
    EXPECT_EQ(Local().Stats.SpecialsFound, 3);
    EXPECT_EQ(Local().Stats.SpecialsMissed, 0);
    EXPECT_EQ(Local().Stats.SecretLevelsMissed, 3);
}

TEST_F(EndOfGame, SkirmishResultsFollowAlliancesBothWays)
{
    Mode(2);
    CPlayer& p3 = Local();
    CPlayer& p4 = Enemy();
    CPlayer& p5 = MakePlayer(5);
    CPlayer& p6 = MakePlayer(6);

    // Players 3 and 4 allied both ways: once 5 and 6 have lost, both win.
    AllyBothWays(p3, p4);
    // Three players are still in the game after this loss, and player 6 is allied with neither of
    // the others, so nothing is decided yet. Only when 6 is out as well are all those left allied
    // both ways.
    p5.SetStatus(kPlayerStatusLost);
    EXPECT_EQ(p3.Status, kPlayerStatusPlaying);
    EXPECT_EQ(p4.Status, kPlayerStatusPlaying);
    p6.SetStatus(kPlayerStatusBeaten);
    EXPECT_EQ(p3.Status, kPlayerStatusWon);
    EXPECT_EQ(p4.Status, kPlayerStatusWon);
    EXPECT_EQ(p6.Status, kPlayerStatusBeaten);
    EXPECT_EQ(Hero().Status, kPlayerStatusPlaying) << "only players 3 and above take part";

    // A winner: a player allied one way only loses, one allied both ways
    // plays on, a result already set stays.
    for (CPlayer* p : {&p3, &p4, &p5, &p6}) {
        // Written straight into the field, since SetStatus would refuse to change a result and
        // would start a resolution of its own.
        p->Status = kPlayerStatusPlaying;
        std::fill(std::begin(p->Ally), std::end(p->Ally), uint8_t(0));
    }
    Ally(p4, p3);          // 4 offers, 3 does not return it
    AllyBothWays(p3, p5);
    p6.Status = kPlayerStatusBeaten;
    // This win works in two steps. Player 4, whose offer is not returned, is given a loss; that
    // loss is resolved in turn, finds 3 settled and 5 allied with it both ways, and gives 5 the
    // win. Player 6 keeps its earlier result throughout.
    p3.SetStatus(kPlayerStatusWon);
    EXPECT_EQ(p4.Status, kPlayerStatusLost);
    EXPECT_EQ(p5.Status, kPlayerStatusWon) << "4's loss leaves 3 and 5, allied both ways: 5 shares the win";
    EXPECT_EQ(p6.Status, kPlayerStatusBeaten);

    // The last player standing wins; once the level's time has run out a
    // loss decides nothing.
    for (bool timeUp : {false, true}) {
        for (CPlayer* p : {&p3, &p4, &p5, &p6}) {
            p->Status = kPlayerStatusLost;
            std::fill(std::begin(p->Ally), std::end(p->Ally), uint8_t(0));
        }
        p3.Status = kPlayerStatusPlaying;
        p4.Status = kPlayerStatusPlaying;
        // The bit is set or cleared explicitly in both passes, so the outcome does not depend on
        // what the level started with.
        world->LevelOptionByte = uint8_t(timeUp ? (world->LevelOptionByte | kLevelOptionTimeUp)
                                                : (world->LevelOptionByte & ~kLevelOptionTimeUp));
        p4.SetStatus(kPlayerStatusLost);
        EXPECT_EQ(p3.Status, timeUp ? kPlayerStatusPlaying : kPlayerStatusWon) << timeUp;
    }

    // A campaign level resolves nobody else.
    Mode(1);
    for (CPlayer* p : {&p3, &p4, &p5, &p6})
        p->Status = kPlayerStatusPlaying;
    // The loop above ended with the time run out, which by itself stops a loss from deciding
    // anything. It has to be cleared, or this part would pass without testing the campaign mode.
    world->LevelOptionByte = uint8_t(world->LevelOptionByte & ~kLevelOptionTimeUp);
    p4.SetStatus(kPlayerStatusLost);
    p5.SetStatus(kPlayerStatusLost);
    p6.SetStatus(kPlayerStatusLost);
    EXPECT_EQ(p3.Status, kPlayerStatusPlaying);
}

TEST_F(EndOfGame, TheResultFoldsIntoTheFlagsAndTheCreaturesGoIdle)
{
    struct Case {
        int32_t status;
        uint32_t set, clear;
    };
    // The two masks of a row share no bit. Comparing the flags under both masks with the first one
    // therefore checks in one step that the wanted bits are set and the others are clear.
    const Case cases[] = {
        {kPlayerStatusWon, kFlagGameWon | kFlagFinished, kFlagEliminated},
        {kPlayerStatusLost, kFlagFinished, kFlagGameWon | kFlagEliminated},
        {kPlayerStatusBeaten, kFlagFinished | kFlagEliminated, kFlagGameWon},
    };
    CCreature* free = Fighter(local);
    CCreature* prisoner = Fighter(local);
    CCreature* reaper = AddCreature(kReaper, local, Centre(6), Centre(6));
    ASSERT_TRUE(free && prisoner && reaper);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Starting with the won bit set makes its removal visible in the lost and beaten cases.
        // The status goes back to playing once it has been folded into the flags.
        Local().PlayerFlags = kFlagGameWon;
        Local().Status = c.status;
        // State 44 is only a starting value other than idle, which is 1. The free creature must
        // leave it, while the reaper must keep it in this mode.
        for (CCreature* cr : {free, reaper})
            cr->State.CurrentState = 44;
        prisoner->State.CurrentState = 126;   // imprisoned
        commandEngine.commands.clear();
        Mode(2);
        Local().ApplyGameResult();
        EXPECT_EQ(Local().Status, kPlayerStatusPlaying);
        EXPECT_EQ(Local().PlayerFlags & (c.set | c.clear), c.set);
        EXPECT_EQ(free->State.CurrentState, 1);
        EXPECT_EQ(prisoner->State.CurrentState, 126);
        EXPECT_EQ(reaper->State.CurrentState, 44) << "the reaper is left to itself outside a campaign";
        ASSERT_EQ(commandEngine.commands.size(), 1u);
        EXPECT_EQ(commandEngine.commands[0], (std::array<int32_t, 3>{116, 2, 0}));
    }
}

TEST_F(EndOfGame, TheShortSequenceCelebratesOutsideTheTortureRoom)
{
    struct Case {
        int32_t mode;
        bool possessed;
        int32_t fireworks;
    };
    // The turn stays at 400, so the fireworks are due 6 turns later in the first case and 14 in
    // the second, which changes both the mode and the possession. The multiplayer case leaves the
    // time at 0.
    const Case cases[] = {{1, false, 406}, {4, true, 414}, {3, false, 0}};
    CCreature* cheering = Fighter(local, 1, 3, 3);
    Build(kTorture, 12, 12, 13, 13);
    CCreature* torturer = Fighter(local, 1, 12, 12);
    ASSERT_TRUE(cheering && torturer);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Mode(c.mode);
        // The bit and the time are left over from the case before; they are cleared so that each
        // start is seen on its own.
        Local().PlayerFlags &= ~kFlagSequence;
        Local().FireworksTime = 0;
        Local().CreaturePossessed = c.possessed ? cheering->TagId : 0;
        torturer->State.CurrentState = 131;
        commandEngine.commands.clear();
        // Kept to tell whether anything was drawn: the celebrating creature must move the seed on,
        // and a multiplayer game, where nothing starts, must leave it alone.
        const uint32_t seed = world->GameSeed;
        Local().StartShortWonSequence();
        EXPECT_EQ(Local().FireworksTime, c.fireworks);
        if (c.mode == 3) {
            EXPECT_EQ(Local().PlayerFlags & kFlagSequence, 0u) << "never in a multiplayer game";
            EXPECT_TRUE(commandEngine.commands.empty());
            EXPECT_EQ(world->GameSeed, seed);
            continue;
        }
        EXPECT_NE(Local().PlayerFlags & kFlagSequence, 0u);
        ASSERT_EQ(commandEngine.commands.size(), 2u);
        // The heart's tile is packed into one parameter, x in the low 16 bits and y above them.
        // The camera command has to come before the end screen.
        EXPECT_EQ(commandEngine.commands[0], (std::array<int32_t, 3>{4, 10 + 8 * 65536, 0}));
        EXPECT_EQ(commandEngine.commands[1], (std::array<int32_t, 3>{116, 1, 0}));
        EXPECT_EQ(torturer->State.CurrentState, 131) << "a creature in a torture room keeps at its work";
        EXPECT_NE(world->GameSeed, seed) << "one delay drawn per celebrant";
    }
}

TEST_F(EndOfGame, TheWonSequenceSendsTheReaperToTheGem)
{
    Mode(1);
    // Without a gem only the entrance corner and the end screen.
    Local().StartWonSequence();
    // Positions are in 1/4096 of a tile, so this is the corner of tile 8, 6, counted from the
    // heart at 10, 8.
    EXPECT_EQ(Local().HornyWorldEntrancePosition[0], 8 * 4096);
    EXPECT_EQ(Local().HornyWorldEntrancePosition[1], 6 * 4096);
    EXPECT_EQ(Local().PlayerFlags & (kFlagSequence | kFlagReaperMade), 0u);
    ASSERT_EQ(commandEngine.commands.size(), 1u);
    EXPECT_EQ(commandEngine.commands[0], (std::array<int32_t, 3>{116, 1, 0}));

    // A gem (any player's): its tile and tag are kept and a reaper is made
    // for the sequence near it.
    CObject* gem = nullptr;
    ASSERT_TRUE(world->Things.CreateObject(kGem, enemy, CFixedVector{Centre(9), Centre(7), 0}, &gem));
    commandEngine.commands.clear();
    Local().StartWonSequence();
    EXPECT_EQ(Local().GemX, 9);
    EXPECT_EQ(Local().GemY, 7);
    EXPECT_EQ(Local().GemId, gem->TagId);
    EXPECT_NE(Local().PlayerFlags & kFlagReaperMade, 0u);
    EXPECT_NE(Local().PlayerFlags & kFlagSequence, 0u);
    EXPECT_EQ(Local().GetNumberOfCreaturesOfType(kReaper), 1);
    const int32_t ex = Local().HornyWorldEntrancePosition[0];
    const int32_t ey = Local().HornyWorldEntrancePosition[1];
    // The entrance near the gem is chosen at random, so two outcomes are accepted: the corner of
    // the gem's own tile, or the centre of a tile at most 8 away on each axis. An x of 47104 is 11
    // * 4096 + 2048, the centre of column 11, two from the gem's column 9.
    const bool onGem = ex == 9 * 4096 && ey == 7 * 4096;
    const bool nearGem = (ex & 4095) == 2048 && (ey & 4095) == 2048 && std::abs((ex >> 12) - 9) <= 8 &&
                         std::abs((ey >> 12) - 7) <= 8;
    EXPECT_TRUE(onGem || nearGem) << ex << "," << ey;
    ASSERT_FALSE(commandEngine.commands.empty());
    EXPECT_EQ(commandEngine.commands.back(), (std::array<int32_t, 3>{116, 1, 0}));

    // The player's own reaper is used again.
    Local().PlayerFlags &= ~(kFlagSequence | kFlagReaperMade);
    CCreature* reaper = nullptr;
    WalkTagList<CThing>(Local().ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* t) {
        if (auto* c = dynamic_cast<CCreature*>(t); c && c->TypeId == kReaper)
            reaper = c;
    });
    ASSERT_NE(reaper, nullptr);
    // Marks of a reaper with limited time. The sequence has to remove both when it takes over an
    // existing reaper, and the count of 1 shows that it did not make a second.
    reaper->ReaperTimer = 40;
    reaper->Flags |= kCreatureIsOneShotReaper;
    Local().StartWonSequence();
    EXPECT_EQ(Local().GetNumberOfCreaturesOfType(kReaper), 1);
    EXPECT_EQ(Local().PlayerFlags & kFlagReaperMade, 0u);
    EXPECT_EQ(reaper->ReaperTimer, 0);
    EXPECT_EQ(reaper->Flags & kCreatureIsOneShotReaper, 0u);

    // Never in a multiplayer game.
    Mode(3);
    commandEngine.commands.clear();
    Local().StartWonSequence();
    EXPECT_TRUE(commandEngine.commands.empty());
}

TEST_F(EndOfGame, TheWinAndLoseCheatsEndTheGameOnce)
{
    Mode(2);
    PlayerCommand command;
    command.Player = local;
    // Command 85 is the loss and 84 the win. The loss also ends the enemy's game, as only two
    // players of 3 and above are left in this skirmish.
    command.Type = 85;
    world->ExecuteCommand(command);
    EXPECT_EQ(Local().Status, kPlayerStatusLost);
    EXPECT_EQ(Local().ObjectiveTextId, 703);
    EXPECT_EQ(Enemy().Status, kPlayerStatusWon) << "the last player standing";
    command.Type = 84;
    world->ExecuteCommand(command);
    EXPECT_EQ(Local().Status, kPlayerStatusLost) << "a second result changes nothing";

    // The command still has type 84, so this time the enemy wins. Its earlier win has already
    // filled the text and the statistics; they are cleared so that the checks see this result and
    // not the old one.
    command.Player = enemy;
    Enemy().Status = kPlayerStatusPlaying;
    Enemy().ObjectiveTextId = 0;
    Enemy().Stats = Statistics{};
    Local().Status = kPlayerStatusPlaying;
    world->ExecuteCommand(command);
    EXPECT_EQ(Enemy().Status, kPlayerStatusWon);
    EXPECT_EQ(Enemy().ObjectiveTextId, 704);
    EXPECT_EQ(Enemy().Stats.LevelWon, 1);
    EXPECT_EQ(Local().Status, kPlayerStatusLost) << "not allied with the winner";
}

// The result message is queued after the status is set, and a player whose
// game has ended hears nothing else.
TEST_F(EndOfGame, TheResultMessageReachesThePlayerWhoseGameHasJustEnded)
{
    Mode(2);
    world->LevelOptionByte |= kLevelOptionAllMessages;
    Local().SetStatus(kPlayerStatusLost);
    ASSERT_EQ(Enemy().Status, kPlayerStatusWon) << "the last player standing";

    // The queue is copied into pairs of player and message id, so the checks do not depend on the
    // order in which the two results were queued or on other messages among them.
    std::vector<std::pair<uint16_t, int32_t>> queued;
    for (int32_t i = 0; i < world->MessageQueue.GetCount(); ++i) {
        const PlayerMessage* m = world->MessageQueue.GetMessage(i);
        queued.emplace_back(m->PlayerId, m->MessageId);
    }
    EXPECT_NE(std::find(queued.begin(), queued.end(), std::make_pair(local, kResultMessageLost)), queued.end());
    EXPECT_NE(std::find(queued.begin(), queued.end(), std::make_pair(enemy, kResultMessageWon)), queued.end());

    // The player's status alone blocks an ordinary message. The result message is let through in
    // that state, but it still needs a player: a tag that leads to none gives null even for this
    // id.
    EXPECT_EQ(world->MessageQueue.AddMessage(14, local, 0, 0, 1), nullptr) << "nothing else once the game ended";
    EXPECT_EQ(world->MessageQueue.AddMessage(kResultMessageLost, uint16_t(0xFFF0), 0, 0, 1), nullptr)
        << "no live player";
}
