// Player 3 plays Sample1 for 3,000 turns by packets alone: its hand picks
// up the brawler and a gold pile and drops them, grabs both workers at
// once and drops them one by one, slaps the brawler and the level's
// call-to-arms banner (which lifts the call to arms), and it casts its
// Umbrex spells at points (a worker twice, the once-a-game fire storm on
// its own brawler, the reaper, the call to arms) and on a creature (the
// heal, first at full health, when it costs nothing, then of the burnt
// brawler); the call to arms it raised gathers its fighters and is lifted
// again by a slap of its banner. The per-turn seeds, checksums and
// world-log hashes are golden, as a fingerprint of every 100-turn block,
// samples and the whole run; the same run saved and read into a fresh
// world (after every turn up to turn 500, then every 100th) saves the same
// bytes again after each load and holds golden values of its own (a reload
// makes every spell ready again).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/support/ScenarioDriver.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/world/World.h"
#include "tools/SampleLevel.h"

namespace handspellsscenario {

using gametest::ScenarioDriver;
using gametest::TurnRecord;

constexpr int32_t kTurns = 3000;
constexpr int32_t kBlock = 100;

// The turns of the packets.
enum : uint32_t {
    kPickUpBrawler = 10,
    kDropBrawler = 14,
    kPickUpGold = 20,
    kDropGold = 24,
    kGrabWorkers = 30,
    kDropFirstWorker = 34,
    kDropSecondWorker = 36,
    kSlapBrawler = 40,
    kSlapBanner = 44,
    kCastWorker = 400,
    kCastHeal = 420,
    kCastOnce = 440,
    kHealBurnt = 450,
    kCastReaper = 1000,
    kCastCall = 1200,
    kLiftCall = 1800,
    kCastWorkerAgain = 2000,
};

struct Outcome {
    std::vector<TurnRecord> records;
    std::vector<std::string> faults;
    bool brawlerInHand = false;
    bool goldInHand = false;
    int32_t mostInHand = 0;
    int32_t slaps = 0;
    int32_t workersAtStart = 0;
    int32_t mostWorkers = 0;
    bool reaperSeen = false;
    bool onceUsed = false;
    int32_t manaSpent = 0;        // the mana the casts took, summed over the turns
    int32_t gatheringTurns = 0;   // turns with a fighter in states 190-192
    bool callOnAfterCast = false;
    bool callOffAfterLift = false;
    bool levelCallLifted = false;
    // The turn each paid cast started its spell's recharge (0: not cast),
    // read the turn after its packet, and the brawler's health round the heal.
    int32_t castTurn[5] = {};
    int32_t healthBeforeHeal = 0;
    int32_t healthAfterHeal = 0;
    int32_t maxHealthAtHeal = 0;
    int32_t workersAfterCast = 0;
    int32_t healthAtFullHeal = 0;   // the brawler's health before the heal at full health
    int32_t healAtFullTurn = -1;    // the heal's recharge clock after the heal at full health
};

// The spells the scenario casts, by their index in castTurn.
constexpr uint8_t kCastSpells[5] = {tools::kSampleSpellWorker, tools::kSampleSpellHeal, tools::kSampleSpellOnce,
                                    tools::kSampleSpellReaper, tools::kSampleSpellCallToArms};
constexpr uint32_t kCastTurns[5] = {kCastWorker, kHealBurnt, kCastOnce, kCastReaper, kCastCall};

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

int32_t Centre(int32_t tile) { return tile * 4096 + 2048; }

template <class Visit>
void ForEachOfKind(CWorld& world, int32_t kind, Visit visit)
{
    WalkTagList<CThing>(world.Things.ThingsList[kind], &CThing::TypeNode, [&](CThing* thing) { visit(thing); });
}

// The tag of the first thing of a kind that answers match, 0 for none.
template <class Match>
uint16_t FindTag(CWorld& world, int32_t kind, Match match)
{
    uint16_t tag = 0;
    ForEachOfKind(world, kind, [&](CThing* thing) {
        if (tag == 0 && match(thing))
            tag = thing->TagId;
    });
    return tag;
}

int32_t CountWorkers(CWorld& world, uint16_t owner)
{
    int32_t count = 0;
    ForEachOfKind(world, kThingCreature, [&](CThing* thing) {
        const CCreature* c = static_cast<CCreature*>(thing);
        count += c->PlayerId == owner && c->TypeId == tools::kSampleWorker ? 1 : 0;
    });
    return count;
}

const CCreature* LiveCreature(CWorld& world, uint16_t tag)
{
    const CCreature* found = nullptr;
    ForEachOfKind(world, kThingCreature, [&](CThing* thing) {
        if (thing->TagId == tag && !thing->IsDead())
            found = static_cast<CCreature*>(thing);
    });
    return found;
}

Outcome RunScenario(bool saveAndReload, int32_t turns = kTurns)
{
    ScenarioDriver::Options options;
    options.ReloadEveryTurnUntil = 500;
    options.ReloadEveryNAfter = 100;
    ScenarioDriver driver(std::move(options));
    Outcome run;
    if (!tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()) ||
        !driver.Load(tools::kSampleLevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    CWorld& world = driver.World();
    const uint16_t me = world.Players.GetPlayerByNumber(tools::kSampleLocalPlayer)->TagId;
    const uint16_t brawler = FindTag(world, kThingCreature, [&](CThing* thing) {
        return thing->PlayerId == me && static_cast<CCreature*>(thing)->TypeId == tools::kSampleBrawler;
    });
    std::vector<uint16_t> workers;
    ForEachOfKind(world, kThingCreature, [&](CThing* thing) {
        if (thing->PlayerId == me && static_cast<CCreature*>(thing)->TypeId == tools::kSampleWorker)
            workers.push_back(thing->TagId);
    });
    const uint16_t gold = FindTag(world, kThingObject, [](CThing* thing) {
        return (thing->Position.x >> 12) == 7 && (thing->Position.y >> 12) == 7;
    });
    const uint16_t banner = FindTag(world, kThingObject, [](CThing* thing) {
        return static_cast<CObject*>(thing)->TypeId == objecttype::kCallToArms;
    });
    EXPECT_NE(brawler, 0);
    EXPECT_EQ(workers.size(), size_t(2));
    EXPECT_NE(gold, 0);
    EXPECT_NE(banner, 0);
    run.workersAtStart = int32_t(workers.size());
    const int32_t twoWorkers = workers.size() >= 2 ? int32_t(uint32_t(workers[0]) | uint32_t(workers[1]) << 16) : 0;
    const auto at = [](int32_t spell) { return spell; };   // no cast flags: checked and paid
    // Gold and mana come as cheat packets on the first turn, beside the
    // level's starting gold in the treasury.
    driver.AddCommand(1, Command(67, me, 5000));
    driver.AddCommand(1, Command(68, me, 20000));
    driver.AddCommand(kPickUpBrawler, Command(57, me, brawler));
    driver.AddCommand(kDropBrawler, Command(61, me, Centre(8), Centre(8), 512 << 16));
    driver.AddCommand(kPickUpGold, Command(59, me, gold));
    driver.AddCommand(kDropGold, Command(61, me, Centre(10), Centre(7), 0));
    driver.AddCommand(kGrabWorkers, Command(58, me, twoWorkers));
    driver.AddCommand(kDropFirstWorker, Command(61, me, Centre(7), Centre(9), 0));
    driver.AddCommand(kDropSecondWorker, Command(61, me, Centre(8), Centre(9), 0));
    driver.AddCommand(kSlapBrawler, Command(62, me, brawler, 1024));
    driver.AddCommand(kSlapBanner, Command(63, me, banner, 0));
    driver.AddCommand(kCastWorker, Command(54, me, at(tools::kSampleSpellWorker), Centre(7), Centre(10)));
    driver.AddCommand(kCastHeal, Command(55, me, at(tools::kSampleSpellHeal), brawler));
    driver.AddCommand(kHealBurnt, Command(55, me, at(tools::kSampleSpellHeal), brawler));
    driver.AddCommand(kCastReaper, Command(54, me, at(tools::kSampleSpellReaper), Centre(19), Centre(12)));
    driver.AddCommand(kCastCall, Command(54, me, at(tools::kSampleSpellCallToArms), Centre(8), Centre(8)));
    driver.AddCommand(kCastWorkerAgain, Command(54, me, at(tools::kSampleSpellWorker), Centre(8), Centre(10)));

    int32_t lastMana = 0;
    driver.SetAfterTurn([&](ScenarioDriver& d) {
        CWorld& w = d.World();
        const uint32_t turn = w.GetGameTurn();
        CPlayer* local = w.Players.GetPlayerByNumber(tools::kSampleLocalPlayer);
        if (!local)
            return;
        run.brawlerInHand = run.brawlerInHand || local->IsThingInHand(brawler);
        run.goldInHand = run.goldInHand || local->IsThingInHand(gold);
        run.mostInHand = std::max<int32_t>(run.mostInHand, local->NumberOfThingsInHand);
        run.slaps = local->NumberOfSlaps;
        run.mostWorkers = std::max(run.mostWorkers, CountWorkers(w, me));
        run.onceUsed = (local->PlayerFlags & CPlayer::kFlagUnlimitedSpellUsed) != 0;
        bool gathering = false;
        ForEachOfKind(w, kThingCreature, [&](CThing* thing) {
            const CCreature* c = static_cast<CCreature*>(thing);
            run.reaperSeen = run.reaperSeen || (c->PlayerId == me && c->TypeId == tools::kSampleReaper);
            gathering = gathering || (c->State.CurrentState >= 190 && c->State.CurrentState <= 192);
        });
        run.gatheringTurns += gathering ? 1 : 0;
        for (int32_t i = 0; i < 5; ++i)
            if (turn == kCastTurns[i] + 1)
                run.castTurn[i] = local->UmbrexSpellInfo[kCastSpells[i]].TimeLastCast;
        if (turn == kCastWorker + 10)
            run.workersAfterCast = CountWorkers(w, me);
        if (const CCreature* b =
                turn == kHealBurnt - 1 || turn == kHealBurnt + 2 ? LiveCreature(w, brawler) : nullptr) {
            (turn == kHealBurnt - 1 ? run.healthBeforeHeal : run.healthAfterHeal) = b->Health;
            run.maxHealthAtHeal = b->GetMaxHealth();
        }
        if (turn == kCastHeal - 1)
            run.healthAtFullHeal = LiveCreature(w, brawler) ? LiveCreature(w, brawler)->Health : -1;
        if (turn == kCastHeal + 1)
            run.healAtFullTurn = local->UmbrexSpellInfo[tools::kSampleSpellHeal].TimeLastCast;
        if (turn == kCastOnce - 1) {
            // The fire storm falls where the brawler stands, to burn it for
            // the next heal.
            if (const CCreature* b = LiveCreature(w, brawler))
                d.AddCommand(kCastOnce, Command(54, me, at(tools::kSampleSpellOnce), b->Position.x, b->Position.y));
        }
        if (turn == kSlapBanner + 40)
            run.levelCallLifted = !local->IsCallToArmsOn();
        if (turn == kCastCall + 20)
            run.callOnAfterCast = local->IsCallToArmsOn() != 0;
        if (turn == kLiftCall - 1) {
            // The banner the cast raised: slapped on the next turn.
            const uint16_t raised = FindTag(w, kThingObject, [](CThing* thing) {
                return static_cast<CObject*>(thing)->TypeId == objecttype::kCallToArms;
            });
            d.AddCommand(kLiftCall, Command(63, me, raised, 0));
        }
        if (turn == kLiftCall + 40)
            run.callOffAfterLift = !local->IsCallToArmsOn();
        if (local->CurrentMana < lastMana && turn >= kCastWorker)
            run.manaSpent += lastMana - local->CurrentMana;
        lastMana = local->CurrentMana;
    });
    driver.SetSaveAndReload(saveAndReload);
    run.records = driver.Run(turns);
    run.faults = driver.SaveReloadFaults();
    return run;
}

} // namespace handspellsscenario

TEST(HandAndSpellsScenario, PacketsPickUpDropSlapCastAndRaiseAndLiftTheCallToArmsGolden)
{
    using namespace handspellsscenario;
    const Outcome plain = RunScenario(false);
    ASSERT_EQ(plain.records.size(), size_t(kTurns));
    EXPECT_TRUE(plain.brawlerInHand);
    EXPECT_TRUE(plain.goldInHand);
    EXPECT_GE(plain.mostInHand, 2);
    EXPECT_GE(plain.slaps, 2);
    EXPECT_TRUE(plain.levelCallLifted) << "the slap of the level's banner left the call to arms on";
    EXPECT_GT(plain.gatheringTurns, 0);
    EXPECT_TRUE(plain.callOffAfterLift);
    // Every cast is paid: its recharge starts in the turn of its packet
    // (the packets of a turn run as it begins, so the clock reads that
    // turn or the one before), and the casts took at least their costs.
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_GE(plain.castTurn[i], int32_t(kCastTurns[i]) - 1) << "spell " << int32_t(kCastSpells[i]);
        EXPECT_LE(plain.castTurn[i], int32_t(kCastTurns[i]) + 1) << "spell " << int32_t(kCastSpells[i]);
    }
    EXPECT_GE(plain.manaSpent, 150 + 120 + 2000 + 1000 + 100 + 150);
    // The first heal finds the brawler at full health: it does nothing and
    // costs nothing, so its clock does not start.
    EXPECT_EQ(plain.healthAtFullHeal, plain.maxHealthAtHeal);
    EXPECT_EQ(plain.healAtFullTurn, 0);
    // Their effects: a worker more, the brawler healed (the fire storm
    // burnt it), the once-a-game spell used, the reaper summoned, the call
    // raised.
    EXPECT_GT(plain.workersAfterCast, plain.workersAtStart);
    EXPECT_LT(plain.healthBeforeHeal, plain.maxHealthAtHeal);
    EXPECT_GT(plain.healthAfterHeal, plain.healthBeforeHeal);
    EXPECT_TRUE(plain.onceUsed);
    EXPECT_TRUE(plain.reaperSeen);
    EXPECT_TRUE(plain.callOnAfterCast);
    // The grab of the two workers holds both: Sample1's workers carry the
    // flag bit that lets their owner's hand take them.
    // Golden values: they move when a rule of the hand, the spells, the
    // call to arms or what they set going changes, or Sample1's data.
    const std::vector<uint64_t> blocks = ScenarioDriver::BlockFingerprints(plain.records, kBlock);
    const std::vector<uint64_t> expected = {
    12499036204248449190ull, 12912133606843465198ull, 4807638144908665557ull,
    10210591703330756557ull, 5928044468169162889ull, 5956308231225072229ull,
    15375837346350114554ull, 16445089351513352295ull, 15258034427110748514ull,
    6617485685957143815ull, 6272409589284342878ull, 9618561403453844291ull,
    11004421555375638959ull, 7091074261709461929ull, 9752994113793669611ull,
    9264565542435846242ull, 240568194347269485ull, 16845951639688152350ull,
    6105916752515569999ull, 15752132246907230403ull, 9963871604812478445ull,
    8783154545571465037ull, 6516315864369765784ull, 7368591651976500383ull,
    9473016921435148527ull, 4032228561866861264ull, 1118566610732208699ull,
    12714993148778784403ull, 8666169404672478738ull, 16503182120526514305ull,
    };
    EXPECT_EQ(blocks, expected) << ScenarioDriver::BlocksLiteral(blocks);
    // Samples of the per-turn checksums.
    EXPECT_EQ(plain.records[0].Checksum, 1435083876u);
    EXPECT_EQ(plain.records[499].Checksum, 2973082491u);
    EXPECT_EQ(plain.records[999].Checksum, 3322809433u);
    EXPECT_EQ(plain.records[1999].Checksum, 1658187353u);
    EXPECT_EQ(plain.records.back().Seed, 962413177u);
    EXPECT_EQ(plain.records.back().Checksum, 3121842088u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(plain.records), 14223772940060253731ull);
}

TEST(HandAndSpellsScenario, SavedAndReadBackSavesTheSameBytesAndHoldsItsOwnGoldenTurns)
{
    using namespace handspellsscenario;
    const Outcome saved = RunScenario(true);
    ASSERT_EQ(saved.records.size(), size_t(kTurns));
    // Every save reads back to the same bytes, those made while dropped
    // gold is still falling among them.
    EXPECT_TRUE(saved.faults.empty()) << (saved.faults.empty() ? "" : saved.faults.front());
    EXPECT_TRUE(saved.brawlerInHand);
#ifndef DEEPS_SCENARIO_SANITIZED
    EXPECT_EQ(saved.records.back().Seed, 962413177u);
    // The spells' recharge clocks come back with the saved game: the last
    // checksum is the plain run's.
    EXPECT_EQ(saved.records.back().Checksum, 3121842088u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(saved.records), 208555266809584560ull);
#endif
}

// The level's own values file is read after its players, so its
// availability, research and pool records reach player 3: the level's
// spell is available, the sentry trap and the wooden door are made at once
// and the others researched, research has an item to work on, and the pool
// holds the level's creatures. The records name player 3 alone.
TEST(HandAndSpellsScenario, TheLevelsAvailabilityResearchAndPoolRecordsReachItsPlayer)
{
    gametest::ScenarioDriver driver;
    ASSERT_TRUE(tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()));
    ASSERT_TRUE(driver.Load(tools::kSampleLevelName)) << driver.Environment().ReadMessageLog();
    const CPlayer* local = driver.World().Players.GetPlayerByNumber(tools::kSampleLocalPlayer);
    const CPlayer* rival = driver.World().Players.GetPlayerByNumber(tools::kSampleRival);
    ASSERT_NE(local, nullptr);
    ASSERT_NE(rival, nullptr);
    EXPECT_EQ(local->GetUmbrexSpellAvailability(tools::kSampleSpellCallToArms), 3);
    EXPECT_EQ(rival->GetUmbrexSpellAvailability(tools::kSampleSpellCallToArms), 1);
    EXPECT_EQ(local->GetTrapAvailability(tools::kSampleSentryTrap), 3);
    EXPECT_EQ(local->GetTrapAvailability(tools::kSamplePressureTrap), 2);
    EXPECT_EQ(local->GetTrapAvailability(tools::kSampleTripwire), 2);
    EXPECT_EQ(local->GetDoorAvailability(tools::kSampleWoodenDoor), 3);
    EXPECT_EQ(local->GetDoorAvailability(tools::kSampleIronDoor), 2);
    EXPECT_EQ(rival->GetTrapAvailability(tools::kSampleSentryTrap), 1);
    // The first turn chooses the first researchable item of the order.
    driver.Run(1);
    EXPECT_NE(local->ResearchPoint, 0);
    EXPECT_EQ(local->CreaturePool.GetCount(tools::kSampleBrawler), 4);
    EXPECT_EQ(local->CreaturePool.GetCount(tools::kSampleArcher), 3);
    EXPECT_EQ(local->CreaturePool.GetCount(tools::kSampleScout), 2);
    EXPECT_EQ(rival->CreaturePool.GetCount(tools::kSampleBrawler), 0);
}

TEST(HandAndSpellsScenario, ReadBackRunFirstInItsProcessEqualsThePlainRun)
{
    // The read-back runs before the plain run, so that nothing a plain run
    // leaves in the process can make the two agree; only the list orders
    // no saved game holds are carried over.
    using namespace handspellsscenario;
    constexpr int32_t turns = 120;
    const Outcome saved = RunScenario(true, turns);
    const Outcome plain = RunScenario(false, turns);
    ASSERT_EQ(saved.records.size(), size_t(turns));
    EXPECT_TRUE(saved.faults.empty()) << (saved.faults.empty() ? "" : saved.faults.front());
    EXPECT_EQ(ScenarioDriver::FirstDivergence(plain.records, saved.records), "");
}
