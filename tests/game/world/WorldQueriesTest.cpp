/*
 * Checks the small questions and setters of the world: players and their colours, level state kept
 * in tables, lists with a fixed capacity, texts, things found by id, the hand, and angles. A
 * BareInterface shows what the base interface answers by itself, while the WorldQueries fixture
 * asks a real world attached through a ScenarioDriver. Much of the checking is at the edges: the
 * last valid index and the one after it, a full list, a null pointer, or a live tag that belongs
 * to something other than a player.
 */
#include "game/world/World.h"

#include <gtest/gtest.h>

#include "game/players/Player.h"
#include "game/support/ScenarioDriver.h"
#include "game/things/ActionPoint.h"
#include "game/things/EffectGenerator.h"

using gametest::ScenarioDriver;

namespace {

// The smallest world interface: only the abstract operations answered.
class BareInterface : public CWorldInterface {
public:
    int32_t Attach() override { return 1; }
    void Detach() override {}
    void RemovePlayerFromGame(const PlayerCommand&, int32_t) override {}
    int32_t HandlesCommand(int32_t) override { return 0; }
    int32_t ProcessGameTurn(const TurnPacket&) override { return 1; }
    int32_t LoadLevel(const char*) override { return 0; }
    int32_t QuickSave() override { return 0; }
    int32_t QuickLoad() override { return 0; }
    int32_t SaveGame(const char*) override { return 0; }
    int32_t LoadSavedGame(const char*) override { return 0; }
    int32_t IsGameOver() override { return 0; }
    void SetGameOver(int32_t) override {}
    uint32_t GetPlayerColour(uint16_t, int32_t) override { return 0; }
    uint32_t GetFlashingColour(int32_t) override { return 0; }
    const LevelObjective* GetLevelObjective(int32_t) override { return nullptr; }
    LevelObjective* GetLevelObjectiveForUpdate(int32_t) override { return nullptr; }
    const PendingWorldEvent* GetPendingWorldEvent() override { return nullptr; }
    ViewStartTile GetViewStartTile() override { return {}; }
};

// Each test gets its own driver and world. Attach is asserted in SetUp, so a failure there keeps
// the test body from running on a world that is not attached.
class WorldQueries : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(driver.Attach()); }
    CWorld& world() { return driver.World(); }
    ScenarioDriver driver;
};

} // namespace

TEST(WorldInterfaceDefaults, AnswerNothingNullOrAClearedRecord)
{
    BareInterface bare;
    EXPECT_EQ(bare.GameManager, nullptr);
    EXPECT_EQ(bare.GetPlayerManager(), nullptr);
    EXPECT_EQ(bare.GetGameSeed(), 0u);
    EXPECT_EQ(bare.GetTerrainType(3), nullptr);
    EXPECT_EQ(bare.GetMapElement(1, 1), nullptr);
    EXPECT_EQ(bare.IsTileMarked(1, 1), 1) << "position 177 answers 1";
    EXPECT_EQ(bare.IsTileOnMap(1, 1), 0);
    // Starts at a value other than 0, as do the rectangle and the route below, so that a zero
    // afterwards shows the default cleared the caller's record and did not just return its
    // address.
    int32_t value = 55;
    EXPECT_EQ(bare.GetWorldParameterValue(&value), &value);
    EXPECT_EQ(value, 0);
    TimedAreaRect area{1, 2, 3, 4};
    EXPECT_EQ(bare.GetTimedArea(&area, 0), &area);
    EXPECT_EQ(area.X1, 0);
    CFixedVector route{5, 6, 7};
    EXPECT_EQ(bare.FindRoute(&route, CFixedVector{}, 3), &route);
    EXPECT_EQ(route.x, 0);
    EXPECT_EQ(bare.GetWorldParameterValue(nullptr), nullptr);
}

TEST_F(WorldQueries, GetPlayerAnswersOnlyLivePlayers)
{
    uint16_t tag = driver.CreatePlayer(3);
    ASSERT_NE(tag, 0);
    EXPECT_EQ(world().GetPlayer(tag), world().Players.GetPlayerByNumber(3));
    CActionPoint* point = nullptr;
    ASSERT_EQ(world().Things.CreateActionPoint(4, 1, 1, 2, 2, &point), 1);
    EXPECT_EQ(world().GetPlayer(point->TagId), nullptr) << "a live tag that is not a player";
    EXPECT_EQ(world().GetPlayer(0), nullptr);
    EXPECT_EQ(world().GetPlayer(4000), nullptr);
}

TEST_F(WorldQueries, PlayerColourFallsBackToPlayerOneShadeZero)
{
    // PlayerColours is shared by the whole test program, so it is saved here and copied back at
    // the end. The checks in between are EXPECTs: an ASSERT that failed would return early and
    // leave the changed table to later tests.
    uint32_t saved[8][3];
    std::copy(&PlayerColours[0][0], &PlayerColours[0][0] + 24, &saved[0][0]);
    // Every cell names its own place: 42 is player 4, shade 2.
    for (int n = 0; n < 8; ++n)
        for (int s = 0; s < 3; ++s)
            PlayerColours[n][s] = uint32_t(n * 10 + s);
    uint16_t tag = driver.CreatePlayer(4);
    CActionPoint* point = nullptr;
    world().Things.CreateActionPoint(4, 1, 1, 2, 2, &point);
    EXPECT_EQ(world().GetPlayerColour(tag, 2), 42u);
    // The fallback drops the requested shade too: asking for shade 2 gives 10, which is player 1
    // shade 0, and not 12.
    EXPECT_EQ(world().GetPlayerColour(0, 2), 10u);
    EXPECT_EQ(world().GetPlayerColour(point->TagId, 1), 10u) << "a live tag that is not a player";
    EXPECT_EQ(world().GetPlayerColour(tag, 3), 0u) << "shade outside the table";
    uint32_t flashing = world().GetFlashingColour(1);
    // Which player's colour flashes at this moment is left open. The last digit must be the shade
    // asked for, and the row must be 1 to 7, so row 0 is excluded.
    EXPECT_TRUE(flashing % 10 == 1 && flashing / 10 >= 1 && flashing / 10 <= 7) << flashing;
    std::copy(&saved[0][0], &saved[0][0] + 24, &PlayerColours[0][0]);
}

TEST_F(WorldQueries, IndexedLevelStateOutsideItsTableReadsZeroAndIgnoresWrites)
{
    world().LevelTextId[6] = 9;
    EXPECT_EQ(world().GetLevelTextId(6), 9);
    // For the text ids these are one below the table, one past its end, since 6 worked just above,
    // and one far outside.
    for (int32_t index : {-1, 7, 1000}) {
        EXPECT_EQ(world().GetLevelTextId(index), 0);
        EXPECT_EQ(world().GetWorldParameter(index + 9), 0);
        EXPECT_EQ(world().GetLevelObjective(index), nullptr);
        EXPECT_EQ(world().GetPreviousRewardId(index), 0);
        EXPECT_EQ(world().GetLevelIntroOverrideValue(index + 1), 0);
        EXPECT_EQ(world().IsTimedAreaActive(index), 0);
        world().SetWorldParameter(index + 9, 5);
        world().SetWorldSetting(index + 5, 5);
        world().SetLevelObjective(index, 1, 2);
    }
    EXPECT_EQ(world().GetBattle(-1), nullptr);
    EXPECT_EQ(world().GetBattle(8), nullptr);
    world().SetWorldParameter(8, 3);
    EXPECT_EQ(world().GetWorldParameter(8), 3);
    // The objective comes back whole, but of the value 0x1FF only 0xFF is left: it has room for
    // eight bits.
    world().SetLevelObjective(5, 0x1234, 0x1FF);
    EXPECT_EQ(world().GetLevelObjective(5)->Objective, 0x1234);
    EXPECT_EQ(world().GetLevelObjective(5)->Value, 0xFF);
    InvasionParty party;
    party.PartyIndex = 24;
    party.TriggerRoot = 7;
    world().SetInvasionParty(party);  // outside the 24 parties: nothing
    for (const InvasionParty& p : world().InvasionParties)
        EXPECT_EQ(p.TriggerRoot, 0);
    // The same record is sent again with an index inside the table, so the index alone decides
    // whether it is stored. A byte deep inside Members shows that the member data is copied as
    // well.
    party.PartyIndex = 23;
    party.Members[15][31] = 0xAB;
    world().SetInvasionParty(party);
    EXPECT_EQ(world().InvasionParties[23].TriggerRoot, 7);
    EXPECT_EQ(world().InvasionParties[23].Members[15][31], 0xAB);
    EXPECT_EQ(world().GetInvasionPartyCount(24), 0);
}

TEST_F(WorldQueries, LevelScoreNeverGoesNegative)
{
    world().LevelScore = 200;
    // The answer is the amount asked for, not the change made: 200 - 500 would be -300, the score
    // stops at 0, and the call still returns -500.
    EXPECT_EQ(world().AddToLevelScore(-500), -500);
    EXPECT_EQ(world().GetLevelScore(), 0);
    // Counts up from 0, so nothing of the earlier shortfall of 300 is remembered.
    EXPECT_EQ(world().AddToLevelScore(30), 30);
    EXPECT_EQ(world().GetLevelScore(), 30);
}

TEST_F(WorldQueries, ContinualHeroInvasionToggles)
{
    // Any value other than 0 counts as on. Toggling 5 gives 0, and toggling again gives 1, not the
    // old 5.
    world().SetContinualHeroInvasion(5);
    world().ToggleContinualHeroInvasion();
    EXPECT_EQ(world().IsContinualHeroInvasion(), 0);
    world().ToggleContinualHeroInvasion();
    EXPECT_EQ(world().IsContinualHeroInvasion(), 1);
}

TEST_F(WorldQueries, CreaturesOnLevelListAndItsPadByte)
{
    world().AddCreatureOnLevel(5);
    world().AddCreatureOnLevel(9);
    uint8_t* list = world().GetCreaturesOnLevel();
    EXPECT_EQ(list[1], 5) << "entry 1 is the first id";
    EXPECT_EQ(list[2], 9);
    EXPECT_EQ(world().CountCreaturesOnLevel(), 2);
    // Repeated ids are not merged. Two entries are already there, so 254 of these 300 fit before
    // the list holds 256.
    for (int i = 0; i < 300; ++i)
        world().AddCreatureOnLevel(1);
    EXPECT_EQ(world().CountCreaturesOnLevel(), 256) << "a full list drops further ids";
}

TEST_F(WorldQueries, SacrificeCombinationsStopAt128)
{
    WorldSacrifice combination;
    combination.NumberOfItems = 1;
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(world().AddSacrificeCombination(combination), 1);
    // The 129th combination is refused with 0, and the count stays at 128.
    EXPECT_EQ(world().AddSacrificeCombination(combination), 0);
    EXPECT_EQ(world().NumberOfSacrificeCombinations, 128);
    EXPECT_EQ(WorldSacrifice{}.GetChecksum(), 0u);
}

TEST_F(WorldQueries, LevelChecksumAddsSignedBytes)
{
    const uint8_t bytes[] = {1, 0xFF, 0x80, 0x7F};
    world().AddToLevelChecksum(bytes, 4);
    // The bytes count as 1, -1, -128 and 127, so the sum is -1, stored as 0xFFFFFFFF. Read as
    // unsigned bytes they would give 511.
    EXPECT_EQ(world().LevelChecksum, uint32_t(1 - 1 - 128 + 127));
}

TEST_F(WorldQueries, LoadingCallbackGetsItsUserValue)
{
    EXPECT_EQ(world().CallLoadingCallback(1, 2), 0);
    // Each argument lands in its own decimal digit, so 123 proves both the order of the two
    // arguments and that the user value comes last.
    world().LoadingCallback = [](int32_t a, int32_t b, int32_t user) { return a * 100 + b * 10 + user; };
    world().LoadingCallbackUser = 3;
    EXPECT_EQ(world().CallLoadingCallback(1, 2), 123);
}

TEST_F(WorldQueries, LevelNameAndTitleAreCut)
{
    world().SetLevelName("A very long level name that does not fit in the field");
    // The text kept is 32 characters long and still ends in a zero, which the std::string built
    // from it relies on.
    EXPECT_EQ(std::string(world().GetLevelName()), std::string("A very long level name that does"));
    world().SetLevelTitle(u"Title");
    EXPECT_EQ(std::u16string(world().LevelTitle), u"Title");
    // Null is accepted and empties the name instead of keeping the old one.
    world().SetLevelName(nullptr);
    EXPECT_EQ(world().GetLevelName()[0], 0);
}

TEST_F(WorldQueries, ActionPointsAndEffectGeneratorsById)
{
    // Both points cover the same rectangle, so only the id can tell them apart.
    CActionPoint* a = nullptr;
    CActionPoint* b = nullptr;
    world().Things.CreateActionPoint(3, 1, 2, 3, 4, &a);
    world().Things.CreateActionPoint(5, 1, 2, 3, 4, &b);
    EXPECT_EQ(world().FindActionPointById(3), a);
    EXPECT_EQ(world().FindActionPointById(5), b);
    EXPECT_EQ(world().FindActionPointById(6), nullptr);
    EXPECT_EQ(world().GetLastFlaggedActionPointId(), 0);
    a->Flags |= 0x20;
    b->Flags |= 0x20;
    // The list runs newest first, so the last flagged one in it is a.
    EXPECT_EQ(world().GetLastFlaggedActionPointId(), 3);
    CEffectGenerator* generator = nullptr;
    world().Things.CreateEffectGenerator(8, CFixedVector{}, 2, 2, &generator);
    EXPECT_EQ(world().FindEffectGeneratorById(8), generator);
    // An action point with id 3 exists, yet it is not found here: the two kinds of thing are
    // looked up separately even where their ids could meet.
    EXPECT_EQ(world().FindEffectGeneratorById(3), nullptr);
}

TEST_F(WorldQueries, HandQueries)
{
    uint16_t tag = driver.CreatePlayer(3);
    CPlayer* player = world().GetPlayer(tag);
    GetGlobalVariables()->HandCapacity = 2;
    EXPECT_EQ(world().HasThingsInHand(tag), 0);
    EXPECT_EQ(world().CanPickUpMore(tag), 1);
    // The hand is filled directly, so the slots and the count have to be set together: the queries
    // below rely on both.
    player->ThingInHand[0] = 77;
    player->ThingInHand[1] = 78;
    player->NumberOfThingsInHand = 2;
    EXPECT_EQ(world().HasThingsInHand(tag), 1);
    EXPECT_EQ(world().GetNumberOfThingsInHand(tag), 2);
    uint16_t thing = 0;
    EXPECT_EQ(world().GetThingInHand(tag, 1, &thing), 78);
    EXPECT_EQ(thing, 78);
    // Index 2 equals the number of things held and is past the last one. The output is set to 0 as
    // well, so the 78 from the call before does not linger.
    EXPECT_EQ(world().GetThingInHand(tag, 2, &thing), 0);
    EXPECT_EQ(thing, 0);
    EXPECT_EQ(world().IsThingInPlayersHand(tag, 77), 1);
    EXPECT_EQ(world().IsThingInPlayersHand(tag, 79), 0);
    EXPECT_EQ(world().CanPickUpMore(tag), 0);
    // A tag without a player answers 0, as a full hand does, so a caller cannot tell the two
    // apart.
    EXPECT_EQ(world().CanPickUpMore(0), 0);
}

TEST(WorldAngles, DifferenceAndPositiveTurn)
{
    struct Case {
        int32_t a, b, difference, positive;
    };
    // A full circle is 2048 units and the difference is the shorter way round: from 0 to 1025 it
    // is 2048 - 1025 = 1023, going backwards. From 2000 to 10 the way leads forwards through 0 and
    // is 48 + 10 = 58. Equal angles and an exact half turn of 1024 both count as positive.
    const Case cases[] = {
        {0, 0, 0, 1},       {0, 100, 100, 1},   {100, 0, 100, 0},     {0, 1024, 1024, 1},
        {0, 1025, 1023, 0}, {2000, 10, 58, 1},  {10, 2000, 58, 0},    {512, 1536, 1024, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetAngleDifference(c.a, c.b), c.difference) << c.a << " " << c.b;
        EXPECT_EQ(IsPositiveTurn(c.a, c.b), c.positive) << c.a << " " << c.b;
    }
}
