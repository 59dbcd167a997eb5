#include "game/world/World.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "game/nav/NavigationSystem.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/TestWorld.h"
#include "library/Settings.h"

using gametest::ScenarioDriver;
using gametest::TestWorld;
using gametest::TurnRecord;

namespace {

class WorldChecksum : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(driver.Attach()); }
    CWorld& world() { return driver.World(); }
    ScenarioDriver driver;
};

} // namespace

// The checksum of a freshly attached world with no level: the players'
// part is Opened 1 + the free list's head (player 7, tag 7); the message
// queue adds its Opened 1, its unique-id counter 1, the Ids 1..255 of its
// records (32640) and the free list's links 2..255 (32639); the status byte adds Opened 1; GameSeed is 1 and
// SpecialInfoMaximumSlaps -1. The things' part is Opened 1 + the free
// creature list's head (the last of the 448 pool creatures, which take
// tags 8 to 455 after the players: 455). Every other part is 0 until a
// level fills it. The value moves when the players, rooms, map or message
// queue issues give those managers their full checksums.
TEST_F(WorldChecksum, AnAttachedEmptyWorldIsGolden)
{
    EXPECT_EQ(world().Things.GetChecksum(), 456u);
    EXPECT_EQ(world().ComputeChecksum(), 9u + 65281u + 456u + 1u);  // the room manager's Opened word
    EXPECT_EQ(world().Players.GetChecksum(), 8u);
}

TEST_F(WorldChecksum, EachListedFieldAddsItsValue)
{
    struct Case {
        const char* field;
        std::function<void(CWorld&)> change;
        uint32_t delta;
    };
    const Case cases[] = {
        {"LevelScore", [](CWorld& w) { w.LevelScore += 1; }, 1},
        {"LevelScoreSet", [](CWorld& w) { w.LevelScoreSet += 2; }, 2},
        {"LevelTimeLimit", [](CWorld& w) { w.LevelTimeLimit += 3; }, 3},
        {"TriggerRoot signed", [](CWorld& w) { w.TriggerRoot = -2; }, uint32_t(-2)},
        {"TriggerRootRepeatCount", [](CWorld& w) { w.TriggerRootRepeatCount = 255; }, 255},
        {"HornedReaperTypeId", [](CWorld& w) { w.HornedReaperTypeId = 200; }, 200},
        {"SpecialInfoPlayerId unsigned", [](CWorld& w) { w.SpecialInfoPlayerId = 0xFFFF; }, 0xFFFF},
        {"GameSeed", [](CWorld& w) { w.GameSeed += 10; }, 10},
        {"LevelChecksum", [](CWorld& w) { w.LevelChecksum += 7; }, 7},
        {"PotentialMaxMana", [](CWorld& w) { w.PotentialMaxMana += 100; }, 100},
        {"TimeToPlaceNextGeneratedSpecial", [](CWorld& w) { w.TimeToPlaceNextGeneratedSpecial += 9; }, 9},
        {"Data checksum", [](CWorld& w) { w.ShotTypes.DataChecksum += 11; }, 11},
        {"status LoadingLevel", [](CWorld& w) { w.Status |= kWorldLoadingLevel; }, 1},
        {"status bit 7 is left out", [](CWorld& w) { w.Status |= kWorldReadingSavedGame; }, 0},
        {"TriggerFlag", [](CWorld& w) { w.TriggerFlag[127] = 4; }, 4},
        {"TriggerTimer", [](CWorld& w) { w.TriggerTimer[15] = -1; }, uint32_t(-1)},
        {"CreatureOnLevel", [](CWorld& w) { w.CreatureOnLevel[255] = 6; }, 6},
        {"pad byte is left out", [](CWorld& w) { w.CreatureOnLevelStorage[0] = 6; }, 0},
        {"sacrifice slot", [](CWorld& w) { w.SacrificeCombinations[127].Items[2].Level = 5; }, 5},
        {"sacrifice second reward is left out", [](CWorld& w) { w.SacrificeCombinations[0].SecondRewardValue = 5; }, 0},
        {"tremor", [](CWorld& w) { w.Tremors[7].Duration = 12; }, 12},
        {"tremor sound is left out", [](CWorld& w) { w.Tremors[7].SoundHandle = 12; }, 0},
        {"invasion party count", [](CWorld& w) { w.InvasionPartyCount[23] = 3; }, 3},
        {"objective", [](CWorld& w) { w.LevelObjectives[5].Value = 2; }, 2},
        {"objective reached word is left out", [](CWorld& w) { w.LevelObjectives[5].Reached = 2; }, 0},
        {"level text id", [](CWorld& w) { w.LevelTextId[6] = 13; }, 13},
        {"reward ids", [](CWorld& w) { w.PreviousRewardId[4] = 1; w.CurrentRewardId[0] = 2; }, 3},
        {"intro override", [](CWorld& w) { w.LevelIntroOverrides[7] = LevelIntroOverride{1, 1000}; }, 1001},
        {"terrain ids", [](CWorld& w) { w.WaterTerrainTypeId = 3; w.LavaTerrainTypeId = 4; }, 7},
        {"player ids", [](CWorld&) { NeutralPlayerId += 1; GoodPlayerId += 1; }, 2},
        // Not in the checksum.
        {"timed area", [](CWorld& w) { w.TimedAreas[1] = TimedAreaRect{1, 2, 3, 4}; w.TimedAreaKeys[1] = 5; w.TimedAreaCounters[1] = 9; }, 0},
        {"local player", [](CWorld& w) { w.LocalPlayerId = 99; }, 0},
        {"pending event", [](CWorld& w) { w.PendingEvent.Kind = 3; w.PendingEvent.Duration = 5; }, 0},
        {"level option byte", [](CWorld& w) { w.LevelOptionByte ^= 0xFF; }, 0},
        {"battles", [](CWorld& w) { w.Battles[2].Age = 5; w.Battles[2].MemberCount = 3; }, 0},
        {"world parameters", [](CWorld& w) { w.WorldParameters[3] = 5; w.WorldSettings[1] = 6; }, 0},
        {"level name", [](CWorld& w) { w.SetLevelName("Level"); }, 0},
        {"view start", [](CWorld& w) { w.ViewStart = ViewStartTile{3, 4}; }, 0},
        {"game over", [](CWorld& w) { w.GameOver = 1; }, 0},
        {"clock notice", [](CWorld& w) { w.ClockNoticeByte = 1; }, 0},
    };
    for (const Case& c : cases) {
        const uint32_t before = world().ComputeChecksum();
        c.change(world());
        EXPECT_EQ(world().ComputeChecksum() - before, c.delta) << c.field;
    }
}

TEST_F(WorldChecksum, UsedTriggerNodesAddTheirChecksums)
{
    auto* whens = new TriggerWhen[3]();
    auto* actions = new TriggerAction[2]();
    whens[0].Data1 = 10;
    whens[0].Id = 1;
    whens[0].Next = -3;
    whens[0].RepeatCount = 1;
    whens[0].Flags = 3;
    whens[2].Data2 = 1000;  // allocated but not used
    actions[0].Id = int16_t(0x8001);
    actions[0].RepeatCount = 9;  // an Action's count is left out
    actions[0].Type = 4;
    const uint32_t before = world().ComputeChecksum();
    world().TriggerWhens = whens;
    world().TriggerActions = actions;
    world().NumberOfTriggerWhens = 3;
    world().NumberOfUsedTriggerWhens = 2;
    world().NumberOfTriggerActions = 2;
    world().NumberOfUsedTriggerActions = 1;
    const uint32_t counts = 3 + 2 + 2 + 1;
    const uint32_t when0 = 10u + 1u + uint32_t(-3) + 1u + 3u;
    const uint32_t action0 = uint32_t(int32_t(int16_t(0x8001))) + 4u;
    EXPECT_EQ(whens[0].GetChecksum(), when0);
    EXPECT_EQ(actions[0].GetChecksum(), action0);
    EXPECT_EQ(world().ComputeChecksum() - before, counts + when0 + action0);
}

TEST_F(WorldChecksum, TheChecksumLineOnlyWithItsSwitch)
{
    world().ComputeChecksum();
    EXPECT_EQ(driver.Environment().ReadMessageLog().find("Checksums:"), std::string::npos);
    GetSettings().TraceTurns = 1;
    world().LevelChecksum = 0xABC;
    world().ComputeChecksum();
    GetSettings().TraceTurns = 0;
    EXPECT_NE(driver.Environment().ReadMessageLog().find("Checksums: Exe 0, Level abc, Data 0, TM 1c8, Map 0, RM 1, PM 8\n"),
              std::string::npos);
}

TEST_F(WorldChecksum, TheMapAddsItsFieldsAndElements)
{
    const uint32_t before = world().ComputeChecksum();
    ASSERT_EQ(world().Map.Open(&world(), 4, 3), 1);
    // Width, height, opened; each of the 12 first tiles is terrain 1 and
    // settled; and the map's navigation.
    const uint32_t navigation = world().Map.Navigation->GetChecksum();
    EXPECT_EQ(world().ComputeChecksum() - before, 4u + 3u + 1u + 12u * 2u + navigation);
    MapElement* element = world().Map.GetMapElement(1, 2);
    element->Health = 500;
    element->OwnerWord = uint16_t(5 | MapElement::kRevealedBit | MapElement::kObstructedBit);
    element->FlagByte = uint8_t(0x40 | 0x20 | 0x01);
    // Health 500, owner 5, obstruction 1, door flag 1 (the tile was settled
    // already); the reveal and seen flags are per machine and left out.
    EXPECT_EQ(world().ComputeChecksum() - before, 8u + 24u + navigation + 500u + 5u + 1u + 1u);
    world().Map.Close();
}

// A short scenario over the world's own mechanisms: players, a map, a
// tremor that shakes walls, timed areas and a fight. Its per-turn seeds and
// checksums are golden: they change only when a rule of the world changes
// on purpose (or a manager gets its full checksum).
namespace {

std::vector<TurnRecord> RunGoldenScenario()
{
    ScenarioDriver::Options options;
    auto made = std::make_unique<TestWorld>();
    TestWorld* world = made.get();
    options.World = std::move(made);
    ScenarioDriver driver(std::move(options));
    const StateDescriptor saved = StateTable[50];
    StateTable[50].GroupId = kStateGroupFighting;
    EXPECT_TRUE(driver.Build([world](ScenarioDriver& d) {
        d.CreatePlayer(1);
        d.CreatePlayer(2);
        uint16_t local = d.CreatePlayer(3);
        uint16_t enemy = d.CreatePlayer(4);
        d.SetLocalPlayer(local);
        GlobalVariables* globals = GetGlobalVariables();
        globals->SetValue(kVariableGameTicksPerSecond, 4);
        globals->TremorDamage = 300;
        world->Map.Open(world, 32, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if ((x + y) % 3 == 0) {
                    world->BlockTile(x, y);
                    MapElement* e = world->Map.GetMapElement(uint32_t(x), uint32_t(y));
                    e->TerrainType = 9;
                    e->Health = 4000;
                    e->OwnerWord = enemy;
                }
        world->AddTremor(16 * 4096, 16 * 4096, 30, 12288);
        world->AddCreatureType(1, 40);
        CCreature* a = nullptr;
        CCreature* b = nullptr;
        world->Things.NewCreature(1, local, CFixedVector{5 * 4096, 5 * 4096, 0}, &a);
        world->Things.NewCreature(1, enemy, CFixedVector{6 * 4096, 5 * 4096, 0}, &b);
        a->State.CurrentState = b->State.CurrentState = 50;
        a->AttackTarget = b->TagId;
        b->AttackTarget = a->TagId;
        CActionPoint* point = nullptr;
        world->Things.CreateActionPoint(1, 2, 2, 6, 6, &point);
        world->SetTimedArea(1, 10);
        world->LevelTimeLimit = 25;
    }));
    driver.Run(40);
    StateTable[50] = saved;
    return driver.Records();
}

} // namespace

TEST(WorldGoldenScenario, RecordsAreTheSameOnEveryRun)
{
    const std::vector<TurnRecord> first = RunGoldenScenario();
    const std::vector<TurnRecord> second = RunGoldenScenario();
    ASSERT_EQ(first.size(), 40u);
    EXPECT_EQ(first, second) << "two worlds fed the same packets give equal records";
    EXPECT_NE(first.front().Seed, first.back().Seed) << "the tremor draws on the world's seed";
    // Golden values. The map opens its tiles as terrain 1 and settled: the
    // 683 tiles the scenario leaves add 2 each, its 341 walls 1 each; the
    // map's navigation adds its 1024 solid shape bytes (8 each), width and
    // height and its two opened flags: 8258. The things' part counts the
    // manager's fields, list heads and every thing's position (the pool
    // creatures hold tags 8 to 455, so the creatures are 455 and 454 and the
    // action point 456), and the map's part the two tiles' map-who heads:
    // 88270. The message queue's empty records add 65280 to its flag. Each creature made draws its personal name and blood colour
    // (two draws), so the tremor that follows shakes other walls, and the
    // world log holds each creature's whole record (its pilot's speed limit
    // and width from its type, and what its turns change, the fight check's
    // counter and the attackable bit among them).
    EXPECT_EQ(first.back().Seed, 1662511495u);
    // The live players' records add 500944, and the hero side's endless
    // mana 2147483647; the room manager adds 673 (its Opened word, and the
    // room pool's 672 tags, taken when the world is set up, move every later
    // tag). The players' mana step and the draws of their turns (the
    // neutral player's lava pick, the workers' rescan) move the rest:
    // 2416465433. Each player's manufacture list adds its Opened byte: 4.
    EXPECT_EQ(first.back().Checksum, 3542493837u + 683u * 2u + 341u + 8258u + 88270u + 65280u + 500944u + 673u +
                                         2147483647u + 2416465433u + 4u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(first), 13831893392606557195ull);
}
