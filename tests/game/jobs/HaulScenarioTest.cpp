// Player 3's workers haul on Sample1 for 2,000 turns: the gold seam is
// tagged at turn 500 (as in the tagging scenario), so they mine it, pile
// the gold and store it in the treasury; the test takes creatures into the
// hand and drops them by packets on the lair, the treasury and the floor;
// between two turns it knocks the brawler out on its own floor, where it
// lies and bleeds, and kills a rival creature on player 3's floor. The per-turn seeds, checksums and world-log hashes
// are golden, as a fingerprint of every 100-turn block, samples and the
// whole run; the same run saved and read into a fresh world after every
// turn saves the same bytes again after each load and holds golden values
// of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/support/ScenarioDriver.h"
#include "game/things/ThingManager.h"
#include "game/world/World.h"
#include "tools/SampleLevel.h"

namespace haulscenario {

using gametest::ScenarioDriver;
using gametest::TurnRecord;

constexpr int32_t kTurns = 2000;
constexpr int32_t kBlock = 100;
constexpr uint32_t kTagTurn = 500;
constexpr int32_t kSeamColumn = 27, kSeamRow = 6;
constexpr int32_t kPathTiles[4] = {25, 8, 25, 10};
// The hand's script: each pick-up is followed six turns later by its drop.
constexpr uint32_t kBrawlerToLair = 600;      // the brawler dropped on its lair
constexpr uint32_t kWorkerToFloor = 700;      // a worker dropped on claimed floor
constexpr uint32_t kBrawlerToTreasury = 800;  // the brawler dropped on the treasury
constexpr uint32_t kDropDelay = 6;
constexpr uint32_t kBrawlerToFloor = 40;     // the brawler dropped on claimed floor,
constexpr uint32_t kKnockOutTurn = 60;       // and knocked out there after it landed
constexpr uint32_t kKillTurn = 900;           // the rival's scout killed on player 3's floor
constexpr int32_t kStateDroppedLanding = 76;
constexpr int32_t kStateLyingKnockedOut = 217;

struct Outcome {
    std::vector<TurnRecord> records;
    std::vector<std::string> faults;
    int32_t goldMined = 0;
    int32_t mostStored = 0;        // the treasury's stored gold, most at once
    int32_t storedAtStart = 0;
    int32_t mostInHand = 0;
    int32_t landingTurns = 0;      // turns on which some creature was landing from the hand
    int32_t knockedOutTurns = 0;   // turns on which the brawler lay knocked out
};

PlayerCommand Command(int32_t type, uint16_t player, int32_t p1 = 0, int32_t p2 = 0, int32_t p3 = 0)
{
    PlayerCommand command;
    command.Type = type;
    command.Player = player;
    command.Param1 = p1;
    command.Param2 = p2;
    command.Param3 = p3;
    return command;
}

int32_t TileWord(int32_t x, int32_t y) { return int32_t((uint32_t(uint16_t(y)) << 16) | uint16_t(x)); }

constexpr int32_t Centre(int32_t tile) { return tile * 4096 + 2048; }

CCreature* FindCreature(CWorld& world, const std::function<bool(CCreature&)>& match)
{
    CCreature* found = nullptr;
    WalkTagList<CThing>(world.Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
        CCreature* c = static_cast<CCreature*>(thing);
        if (!found && !c->IsDead() && match(*c))
            found = c;
    });
    return found;
}

Outcome RunScenario(bool saveAndReload, int32_t turns = kTurns)
{
    ScenarioDriver::Options options;
    options.ReloadEveryTurnUntil = kTurns;
    ScenarioDriver driver(std::move(options));
    Outcome run;
    if (!tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()) ||
        !driver.Load(tools::kSampleLevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    CWorld& world = driver.World();
    CPlayer* local = world.Players.GetPlayerByNumber(tools::kSampleLocalPlayer);
    const uint16_t me = local->TagId;
    const uint16_t rival = world.Players.GetPlayerByNumber(tools::kSampleRival)->TagId;
    CCreature* brawler = FindCreature(world, [&](CCreature& c) { return c.PlayerId == me && c.TypeId == tools::kSampleBrawler; });
    CCreature* worker = FindCreature(world, [&](CCreature& c) { return c.PlayerId == me && c.TypeId == tools::kSampleWorker; });
    EXPECT_NE(brawler, nullptr);
    EXPECT_NE(worker, nullptr);
    if (!brawler || !worker)
        return run;
    const uint16_t brawlerTag = brawler->TagId;
    const uint16_t workerTag = worker->TagId;
    run.storedAtStart = local->Money;

    driver.AddCommand(kTagTurn, Command(42, me, TileWord(kSeamColumn, kSeamRow), 1));
    driver.AddCommand(kTagTurn, Command(40, me, TileWord(kPathTiles[0], kPathTiles[1]),
                                        TileWord(kPathTiles[2], kPathTiles[3])));
    driver.AddCommand(kBrawlerToLair, Command(57, me, brawlerTag));
    driver.AddCommand(kBrawlerToLair + kDropDelay, Command(61, me, Centre(7), Centre(11), 0));
    driver.AddCommand(kWorkerToFloor, Command(57, me, workerTag));
    driver.AddCommand(kWorkerToFloor + kDropDelay, Command(61, me, Centre(7), Centre(7), 0));
    driver.AddCommand(kBrawlerToTreasury, Command(57, me, brawlerTag));
    driver.AddCommand(kBrawlerToTreasury + kDropDelay, Command(61, me, Centre(9), Centre(7), 0));
    driver.AddCommand(kBrawlerToFloor, Command(57, me, brawlerTag));
    driver.AddCommand(kBrawlerToFloor + kDropDelay, Command(61, me, Centre(11), Centre(7), 0));

    driver.SetAfterTurn([&](ScenarioDriver& d) {
        CWorld& w = d.World();
        const uint32_t turn = w.GetGameTurn();
        CPlayer* player = w.Players.GetPlayerByNumber(tools::kSampleLocalPlayer);
        if (!player)
            return;
        run.goldMined = player->Stats.GoldMined;
        run.mostStored = std::max(run.mostStored, player->Money);
        run.mostInHand = std::max<int32_t>(run.mostInHand, player->NumberOfThingsInHand);
        bool landing = false;
        WalkTagList<CThing>(w.Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
            landing = landing || static_cast<CCreature*>(thing)->State.CurrentState == kStateDroppedLanding;
        });
        run.landingTurns += landing ? 1 : 0;
        CCreature* b = FindCreature(w, [&](CCreature& c) { return c.TagId == brawlerTag; });
        run.knockedOutTurns += b && b->State.CurrentState == kStateLyingKnockedOut ? 1 : 0;
        // Between turns the test knocks the brawler out where it stands
        // (its health kept above 0 so that it lives while it bleeds), and
        // later kills the rival's scout on player 3's floor.
        if (turn == kKnockOutTurn && b && !b->IsDying() && !(b->Flags & kCreatureInHand)) {
            b->Health = std::max(b->Health, 200);
            b->BeginDying();
        }
        if (turn == kKillTurn) {
            if (CCreature* scout = FindCreature(w, [&](CCreature& c) { return c.PlayerId == rival && c.TypeId == tools::kSampleScout; })) {
                scout->MoveTo(CFixedVector{Centre(8), Centre(8), 0});
                scout->Kill();
            }
        }
    });
    driver.SetSaveAndReload(saveAndReload);
    run.records = driver.Run(turns);
    run.faults = driver.SaveReloadFaults();
    return run;
}

} // namespace haulscenario

TEST(HaulScenario, WorkersHaulGoldAndAKnockedOutCreatureAndTheHandDropsCreaturesGolden)
{
    using namespace haulscenario;
#ifdef DEEPS_SCENARIO_SANITIZED
    const int32_t turns = 400;
#else
    const int32_t turns = kTurns;
#endif
    const Outcome plain = RunScenario(false, turns);
    ASSERT_EQ(plain.records.size(), size_t(turns));
    EXPECT_GE(plain.mostInHand, 1) << "the hand held the brawler and the worker";
    EXPECT_GT(plain.landingTurns, 0) << "the dropped creatures landed";
#ifndef DEEPS_SCENARIO_SANITIZED
    // The repeat is the plain build's (see DEEPS_SCENARIO_SANITIZED).
    const Outcome again = RunScenario(false, turns);
    EXPECT_EQ(ScenarioDriver::FirstDivergence(plain.records, again.records), "");
#endif
    const std::vector<uint64_t> blocks = ScenarioDriver::BlockFingerprints(plain.records, kBlock);
    const std::vector<uint64_t> expected = {
    3047452681716199151ull, 13243766155139719712ull, 8340386066193036195ull,
    3364422168615072133ull, 14236160047527234564ull, 7077109208314172157ull,
    2778946870290706962ull, 9731650857076573061ull, 9226491898460528137ull,
    13276546868200892540ull, 625277587824399764ull, 17576710576729809093ull,
    3128461636049304683ull, 9244480268192610188ull, 5908229047349905461ull,
    17280615894957489006ull, 3335363661921903453ull, 1174823896357222193ull,
    12623547596752074682ull, 6491531870954367593ull,
    };
    const std::vector<uint64_t> prefix(expected.begin(),
                                       expected.begin() + std::min(expected.size(), blocks.size()));
    EXPECT_EQ(blocks, prefix) << ScenarioDriver::BlocksLiteral(blocks);
    EXPECT_EQ(plain.records[0].Checksum, 2905190493u);
    EXPECT_EQ(plain.records[299].Checksum, 1229730041u);
#ifndef DEEPS_SCENARIO_SANITIZED
    EXPECT_GT(plain.goldMined, 0) << "the workers mine the seam";
    EXPECT_GT(plain.mostStored, plain.storedAtStart) << "and store the gold";
    EXPECT_GT(plain.knockedOutTurns, 0) << "the brawler lies knocked out";
    EXPECT_EQ(plain.records[999].Checksum, 2636737287u);
    EXPECT_EQ(plain.records.back().Seed, 2454724204u);
    EXPECT_EQ(plain.records.back().Checksum, 320008463u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(plain.records), 12290452518758872161ull);
#endif
}

TEST(HaulScenario, SavedAndReadBackEveryTurnSavesTheSameBytesAndHoldsItsOwnGoldenTurns)
{
    using namespace haulscenario;
#ifdef DEEPS_SCENARIO_SANITIZED
    const int32_t turns = 400;
#else
    const int32_t turns = kTurns;
#endif
    const Outcome saved = RunScenario(true, turns);
    ASSERT_EQ(saved.records.size(), size_t(turns));
    EXPECT_TRUE(saved.faults.empty()) << (saved.faults.empty() ? "" : saved.faults.front());
#ifndef DEEPS_SCENARIO_SANITIZED
    EXPECT_GT(saved.knockedOutTurns, 0);
    EXPECT_EQ(saved.records.back().Seed, 2454724204u);
    EXPECT_EQ(saved.records.back().Checksum, 320008463u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(saved.records), 1223860099415891926ull);
#endif
}
