// Level variables: the 263-slot setter table built from the static list
// (229 ids with a setter, the rest ignored; ids 243-262 are values the
// level format gives no id), how each id stores its value
// (width, seconds into turns, 128ths), and the setters of their own.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "game/players/Player.h"
#include "game/support/ScenarioDriver.h"
#include "game/world/LevelVariables.h"
#include "game/world/World.h"

namespace {

// Both ends of a range are included, so {4, 16} gives thirteen ids and {44, 44} gives one. An id
// listed twice in the same call collapses silently, because the result is a set.
std::set<int32_t> Ids(std::initializer_list<std::pair<int32_t, int32_t>> ranges)
{
    std::set<int32_t> out;
    for (const auto& [first, last] : ranges)
        for (int32_t id = first; id <= last; ++id)
            out.insert(id);
    return out;
}

// The lists of the level variables, as the format gives them.
const std::set<int32_t> kNoSetter = Ids({{0, 0},     {44, 44},   {56, 60},   {69, 72},   {80, 81},  {89, 92},
                                         {99, 99},   {103, 103}, {107, 109}, {117, 124}, {137, 137}, {153, 153},
                                         {171, 172}});
// Id 174 is also of the Time kind but is listed with the 32-bit ids below, and the kind test picks
// it out by number.
const std::set<int32_t> kTimes = Ids({{4, 16}, {136, 136}, {175, 176}});
// These ids keep the whole record value, so -5 reads back as 0xFFFFFFFB.
const std::set<int32_t> kBits32 = Ids({{3, 3},     {18, 42},   {45, 54},   {67, 68},   {74, 74},   {84, 84},
                                       {93, 93},   {95, 95},   {100, 100}, {155, 155}, {158, 158}, {169, 170},
                                       {178, 178}, {185, 187}, {193, 193}, {199, 209}, {215, 217}, {220, 222},
                                       {228, 233}, {241, 242}, {174, 174}, {245, 245}, {247, 248},
                                       {254, 254}});
// Only the low 16 bits of the record value survive: 0x12345 is kept as 0x2345.
const std::set<int32_t> kBits16 = Ids({{55, 55},   {75, 76},   {78, 79},   {82, 83},   {87, 87},   {96, 98},
                                       {101, 102}, {111, 116}, {125, 125}, {127, 127}, {131, 135}, {138, 143},
                                       {149, 149}, {154, 154}, {156, 157}, {161, 168}, {179, 179}, {181, 181},
                                       {194, 197}, {218, 218}, {235, 238}, {240, 240}, {246, 246},
                                       {252, 253}, {255, 257}, {260, 261}});
// Only the low 8 bits survive: 300 is kept as 44. Id 239, the one value in 128ths, is in none of
// these width lists and needs its own case in the kind test.
const std::set<int32_t> kBits8 = Ids({{73, 73},   {85, 86},   {88, 88},   {94, 94},   {104, 106}, {110, 110},
                                      {126, 126}, {128, 130}, {144, 148}, {150, 152}, {159, 160}, {173, 173},
                                      {177, 177}, {180, 180}, {182, 184}, {188, 192}, {198, 198}, {210, 214},
                                      {219, 219}, {223, 223}, {225, 227}, {234, 234}, {243, 244},
                                      {249, 251}, {258, 259}, {262, 262}});
// Twelve ids whose records do more than fill one value, so the meaning of A, B and C differs from
// id to id. The tests further down show the layouts.
const std::set<int32_t> kOwnSetters = Ids({{1, 2}, {17, 17}, {43, 43}, {61, 66}, {77, 77}, {224, 224}});

// Builds a world with players 1 to 5 for each test and sends records in through OnLevelVariable,
// the world's own entry point, instead of calling setters directly. A test then reads the effect
// from the global values, the players or the world.
class LevelVariablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The assertions here are fatal: if the world can't be built, the test body is skipped and
        // never runs with a null globals pointer.
        ASSERT_TRUE(driver.Build([](gametest::ScenarioDriver& d) {
            for (int32_t number = 1; number <= 5; ++number)
                d.CreatePlayer(number);
        }));
        globals = GetGlobalVariables();
        ASSERT_NE(globals, nullptr);
    }

    // Sends one record. B and C default to 0, since a plain value is carried by A alone.
    void Set(int32_t id, int32_t a, int32_t b = 0, int32_t c = 0)
    {
        LevelVariableRecord record;
        record.Id = id;
        record.A = a;
        record.B = b;
        record.C = c;
        World().OnLevelVariable(record);
    }
    CWorld& World() { return driver.World(); }
    // The tests use the result without a null check, so ask only for the numbers 1 to 5 created in
    // SetUp.
    CPlayer* Player(int32_t number) { return World().FindLivePlayerByNumber(number); }

    gametest::ScenarioDriver driver;
    GlobalVariables* globals = nullptr;
};

// Checks the static list, the world's table and the expected ids against each other, so adding or
// removing a setter means changing kNoSetter and the count here too.
TEST_F(LevelVariablesTest, ListAndTableHoldTheSameTwoHundredAndTwentyNineIds)
{
    std::set<int32_t> listed;
    int32_t entries = 0;
    // An entry with Id 0 ends the list, which is why id 0 can never have a setter of its own.
    for (const LevelVariableEntry* entry = LevelVariableList; entry->Id != 0; ++entry) {
        ++entries;
        EXPECT_NE(entry->Setter, nullptr) << entry->Id;
        // insert reports false in second when the id is already there, which exposes a repeated
        // entry that the set alone would hide.
        EXPECT_TRUE(listed.insert(entry->Id).second) << "repeated " << entry->Id;
    }
    EXPECT_EQ(entries, 229);
    for (int32_t id = 0; id < kLevelVariableCount; ++id) {
        SCOPED_TRACE(id);
        const bool hasSetter = !kNoSetter.count(id);
        EXPECT_EQ(listed.count(id) == 1, hasSetter);
        EXPECT_EQ(World().LevelVariableTable[id] != nullptr, hasSetter);
    }
    // The 34 ids without a setter and the 229 listed ones must fill the 263 slots exactly.
    EXPECT_EQ(kNoSetter.size() + listed.size(), size_t(kLevelVariableCount));
}

TEST_F(LevelVariablesTest, EveryIdHasTheKindOfItsList)
{
    // Starts one below the table and ends one past it, so both out-of-range neighbours must answer
    // None.
    for (int32_t id = -1; id <= kLevelVariableCount; ++id) {
        SCOPED_TRACE(id);
        LevelVariableKind expected = LevelVariableKind::None;
        if (kOwnSetters.count(id))
            expected = LevelVariableKind::Special;
        else if (kTimes.count(id))
            expected = LevelVariableKind::Time;
        else if (id == 239)
            expected = LevelVariableKind::Percent128;
        else if (kBits32.count(id))
            expected = id == 174 ? LevelVariableKind::Time : LevelVariableKind::Bits32;
        else if (kBits16.count(id))
            expected = LevelVariableKind::Bits16;
        else if (kBits8.count(id))
            expected = LevelVariableKind::Bits8;
        EXPECT_EQ(GetLevelVariableKind(id), expected);
    }
}

TEST_F(LevelVariablesTest, PlainStoresKeepTheirWidth)
{
    struct Case {
        int32_t id;
        int32_t a;
        uint32_t stored;
    };
    // Id 239 turns a percentage into 128ths, dropping the fraction: 50 gives 64, and 99 gives
    // 126.72, kept as 126. -50 gives -64, which reads back as 0xFFC0 because 16 bits are kept and
    // not sign-extended.
    const Case cases[] = {
        {3, -5, 0xFFFFFFFBu},   {242, 0x12345678, 0x12345678u}, {55, 0x12345, 0x2345u},  {240, -1, 0xFFFFu},
        {73, 0x1FF, 0xFFu},     {234, 300, 44u},                {239, 50, 64u},         {239, 99, 126u},
        {239, -50, 0xFFC0u},    {174, 40, 40u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Set(c.id, c.a);
        EXPECT_EQ(globals->GetU32(c.id), c.stored);
    }
    // Ids 240, 241 and 242 are three fields.
    Set(240, 1);
    // All three ids are written before any is read, so a store that spilled into a neighbour
    // written earlier would show up below.
    Set(241, 2);
    Set(242, 3);
    EXPECT_EQ(globals->GetU32(240), 1u);
    EXPECT_EQ(globals->GetU32(241), 2u);
    EXPECT_EQ(globals->GetU32(242), 3u);
    // A later record overwrites an earlier one.
    Set(3, 9);
    EXPECT_EQ(globals->GetU32(3), 9u);
}

TEST_F(LevelVariablesTest, TimesAreTurnedIntoTurnsWithTheTurnsPerSecondSetBefore)
{
    // The rate has to arrive before the times, because a time is converted when its own record is
    // handled. The results match a division by the rate: 40 / 4 is 10.
    Set(19, 4);
    EXPECT_EQ(globals->GameTicksPerSecond(), 4);
    Set(4, 40);
    EXPECT_EQ(globals->GetI32(4), 10);
    Set(136, -41);  // truncated toward zero
    EXPECT_EQ(globals->GetI32(136), -10);
    Set(176, 3);
    EXPECT_EQ(globals->GetI32(176), 0);
    // With a rate of 0 there is nothing to divide by: the value ends up as 0 and the log gets a
    // message.
    Set(19, 0);
    Set(5, 40);
    EXPECT_EQ(globals->GetI32(5), 0);
    EXPECT_NE(driver.Environment().ReadMessageLog().find("Level variable 5: no turns per second yet"),
              std::string::npos);
}

TEST_F(LevelVariablesTest, NamedValuesFollowTheirIds)
{
    Set(215, 10);
    Set(216, 20);
    Set(217, 30);
    // Id 128 keeps 8 bits, so 0x102 arrives as 2. Id 235 keeps 16, so 0x10005 arrives as 5.
    Set(128, 0x102);
    Set(222, 90);
    Set(235, 0x10005);
    Set(167, 12);
    EXPECT_EQ(globals->BattleMusicLow, 10u);
    EXPECT_EQ(globals->BattleMusicMiddle, 20u);
    EXPECT_EQ(globals->BattleMusicHigh, 30u);
    EXPECT_EQ(globals->GeneratedSpecialsLimit, 2);
    EXPECT_EQ(globals->GeneratedSpecialsInterval, 90u);
    EXPECT_EQ(globals->TremorDamage, 5);
    EXPECT_EQ(globals->HandCapacity, 12);
}

// The values without an id of the level format: the width each keeps, the
// named field that mirrors it, and the default of a level that leaves it
// unset (today's behaviour).
TEST_F(LevelVariablesTest, ValuesWithoutAFormatIdKeepTheirWidthAndDefault)
{
    struct Case {
        int32_t id;
        uint32_t unset;
        int32_t a;
        uint32_t stored;
    };
    // The second column is what a fresh world reads before any record. The last one shows the cut
    // to the id's width: 0x104 in 8 bits is 4, and 70000 in 16 bits is 4464.
    const Case cases[] = {
        {kVariableGravity, 0, 0x104, 4u},
        {kVariableWallHitDamage, 0, 30, 30u},
        {kVariableKnockedOutHealth, 0, -10, 0xFFFFFFF6u},
        {kVariableCombatPitDamageFactor, 0, 0x100C0, 0xC0u},
        {kVariableLockPickTime, 10, 25, 25u},
        {kVariableDeadBodyLifetime, 120, 600, 600u},
        {kVariableSkeletonArmyLifetime, 0, 0x13C, 0x3Cu},
        {kVariableLeavingHealth, 0, -3, 0xFDu},
        {kVariableInjuryPercent, 0, 20, 20u},
        {kVariableSlapForce, 0, -100, 0xFF9Cu},
        {kVariableCasinoGamblingDuration, 0, 70000, 70000u & 0xFFFFu},
        {kVariableLateArrivalPayLimit, 0, 1200, 1200u},
        {kVariablePossessionLossMana, 0, 500, 500u},
        {kVariablePossessedAttackPercent, 0, -20, 0xFFECu},
        {kVariablePossessedWorkPercent, 0, 50, 50u},
        {kVariablePossessedWorkSecond, 100, 120, 120u},
        {kVariableCombatPitPercent, 0, 30, 30u},
        {kVariablePrayerHeal, 0, 8, 8u},
        {kVariableTypeEffectAnger, 0, -40, 0xFFD8u},
        {kVariableReaperLevel, 10, 7, 7u},
    };
    // One row for each of the twenty ids from 243 to 262.
    ASSERT_EQ(std::size(cases), 20u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Must be read before the Set below, which replaces the default.
        EXPECT_EQ(globals->GetU32(c.id), c.unset);
        Set(c.id, c.a);
        EXPECT_EQ(globals->GetU32(c.id), c.stored);
    }
    EXPECT_EQ(globals->Gravity, 4);
    EXPECT_EQ(globals->WallHitDamage, 30);
    // The named field is signed and gives -10, while GetU32 showed the same bits as 0xFFFFFFF6.
    EXPECT_EQ(globals->KnockedOutHealth, -10);
    EXPECT_EQ(globals->CombatPitDamageFactor, 0xC0);
    // The 16 stored bits 0xFF9C have to be read as a signed number to give -100 again.
    EXPECT_EQ(World().GetSlapForce(), -100);
}

TEST_F(LevelVariablesTest, IgnoredIdsChangeNothing)
{
    const GlobalVariables before = *globals;
    // Ids 0, 44 and 171 have no setter, and the last three lie outside the table. Ids 61 and 64 do
    // have setters, but these must leave both compared arrays as they were.
    for (int32_t id : {0, 44, 61, 64, 171, 263, -1, 100000})
        Set(id, 77, 77, 77);
    EXPECT_EQ(std::memcmp(globals->Values, before.Values, sizeof before.Values), 0);
    EXPECT_EQ(std::memcmp(globals->LevelPercentages, before.LevelPercentages, sizeof before.LevelPercentages), 0);
}

TEST_F(LevelVariablesTest, CreaturePoolGoesToTheNamedOrEveryUmbrexPlayer)
{
    // A is the creature type, B the amount and C the player, where 0 stands for everyone from
    // player 3 on. Amounts add up: player 4 gets 2 here and 5 from the next record, 7 in all.
    Set(1, 7, 2, 0);   // every player from 3 on
    Set(1, 7, 5, 4);   // player 4
    Set(1, 7, 9, 2);   // player 2 is neutral: nothing
    Set(1, 7, 9, 6);   // no player 6: nothing
    EXPECT_EQ(Player(1)->CreaturePool.GetCount(7), 0);
    EXPECT_EQ(Player(2)->CreaturePool.GetCount(7), 0);
    EXPECT_EQ(Player(3)->CreaturePool.GetCount(7), 2);
    EXPECT_EQ(Player(4)->CreaturePool.GetCount(7), 7);
    EXPECT_EQ(Player(5)->CreaturePool.GetCount(7), 2);
}

TEST_F(LevelVariablesTest, AvailabilityGoesToOnePlayerOrAll)
{
    // A packs two numbers: the player in the high 16 bits (0 for all) and the kind in the low 16,
    // here player 3 and kind 2. B is the type's id and C the availability.
    Set(2, 3 * 65536 + 2, 5, 3);  // creature 5 available for player 3
    EXPECT_EQ(Player(3)->GetCreatureAvailability(5), 3);
    EXPECT_EQ(Player(4)->GetCreatureAvailability(5), 1);
    Set(2, 1, 6, 2);               // room 6 researchable for everyone
    for (int32_t number = 1; number <= 5; ++number)
        EXPECT_EQ(Player(number)->GetRoomAvailability(6), 2) << number;
    Set(2, 3, 7, 3);               // kind 3: traps
    Set(2, 4, 8, 3);               // kind 4: doors
    Set(2, 5, 9, 3);               // kind 5: Umbrex spells
    EXPECT_EQ(Player(5)->GetTrapAvailability(7), 3);
    EXPECT_EQ(Player(5)->GetDoorAvailability(8), 3);
    EXPECT_EQ(Player(5)->GetUmbrexSpellAvailability(9), 3);
    Set(2, 6, 10, 3);              // other kinds: nothing
    Set(2, 7 * 65536 + 1, 11, 3);  // no player 7: nothing
    // Availability 1 is what an untouched type reads. The record for the absent player 7 must not
    // fall back to all players.
    EXPECT_EQ(Player(3)->GetRoomAvailability(10), 1);
    EXPECT_EQ(Player(3)->GetRoomAvailability(11), 1);
}

TEST_F(LevelVariablesTest, ResearchAndSacrificeRecipesAreAppended)
{
    ASSERT_TRUE(World().ResearchOrder.Init(&World()));
    World().ResearchOrder.NumberOfItems = 4;  // as if the level had four types to research
    Set(17, 1, 2, 3);
    ASSERT_EQ(World().ResearchOrder.Items.size(), 1u);

    // Offerings from the byte pairs of A and B whose first byte is set;
    // then the reward (byte 2 of B), its data (C) and byte 3 of B.
    Set(43, int32_t(0x0A00'0403u), int32_t(0x5507'0201u), 99);
    // In A the low pair (3, 4) is the first offering, and the high pair (0, 0x0A) is skipped
    // because its first byte is 0. B's low pair (1, 2) becomes the second offering, so the kept
    // ones are packed without a gap.
    ASSERT_EQ(World().NumberOfSacrificeCombinations, 1);
    const WorldSacrifice& recipe = World().SacrificeCombinations[0];
    EXPECT_EQ(recipe.NumberOfItems, 2);
    EXPECT_EQ(recipe.Items[0].Type, 3);
    EXPECT_EQ(recipe.Items[0].TypeId, 4);
    EXPECT_EQ(recipe.Items[1].Type, 1);
    EXPECT_EQ(recipe.Items[1].TypeId, 2);
    EXPECT_EQ(recipe.Reward.Reward, 7);
    EXPECT_EQ(recipe.Reward.DataInfo.Data, 99);
    EXPECT_EQ(recipe.SecondRewardValue, 0x55);
    // These 139 records each hold one valid offering, so with the recipe above 140 are sent and
    // the last 12 find the table full.
    for (int32_t i = 1; i < 140; ++i)
        Set(43, 0x0101, 0, 0);
    EXPECT_EQ(World().NumberOfSacrificeCombinations, 128);  // a full table ignores the rest
}

TEST_F(LevelVariablesTest, PercentageTablesAcceptOnlyTheirEntries)
{
    // For id 65, A is the table, B the percentage and C the entry. Id 224 has a single table, so A
    // is the index and B the percentage.
    Set(65, 1, 150, 3);
    EXPECT_EQ(globals->LevelPercentages[1][3], 150);
    Set(224, 31, 120);
    EXPECT_EQ(globals->ModifierPercentages[31], 120);
    // Taken after the two accepted writes, so the comparison below covers only the rejected ones.
    const GlobalVariables before = *globals;
    Set(65, 32, 1, 0);
    Set(65, 0, 1, 9);
    Set(65, -1, 1, 0);
    Set(224, 32, 1);
    Set(224, -1, 1);
    EXPECT_EQ(std::memcmp(globals->LevelPercentages, before.LevelPercentages, sizeof before.LevelPercentages), 0);
    EXPECT_EQ(std::memcmp(globals->ModifierPercentages, before.ModifierPercentages,
                          sizeof before.ModifierPercentages),
              0);
    const std::string log = driver.Environment().ReadMessageLog();
    EXPECT_NE(log.find("Level variable 65: table 32 entry 0"), std::string::npos);
    EXPECT_NE(log.find("Level variable 224: percentage 32"), std::string::npos);
}

TEST_F(LevelVariablesTest, AlliancesSetBothPlayersBytes)
{
    Set(66, 3, 4);
    // Repeating the record must leave the alliance set: the bytes are 1, not a count or a toggle.
    Set(66, 3, 4);
    EXPECT_EQ(Player(3)->Ally[4], 1);
    EXPECT_EQ(Player(4)->Ally[3], 1);
    EXPECT_EQ(Player(3)->Ally[5], 0);
    // Neither player 8 nor player 0 exists here, so player 3 must not be left with a one-sided
    // alliance.
    Set(66, 3, 8);
    Set(66, 0, 3);
    EXPECT_EQ(Player(3)->Ally[0], 0);
    EXPECT_NE(driver.Environment().ReadMessageLog().find("Level variable 66: players 3 and 8"), std::string::npos);
}

TEST_F(LevelVariablesTest, CreatureTypePropertyWithoutTheTypeDoesNothing)
{
    // No creature type was added to this world. The test asserts no result and passes as long as
    // both calls return.
    Set(77, 12, 5, 100);
    Set(77, 300, 5, 100);
    SUCCEED();
}

} // namespace
