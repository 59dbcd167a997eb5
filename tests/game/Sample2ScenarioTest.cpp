// The rooms that hold, keep and amuse creatures and the jobs that need no
// room, on the second sample level "Sample2": 4,000 turns in which heroes
// patrol chains of action points past player 3's guard post, wait and
// explore, player 3's sentries raise the alarm, prisoners are taken and
// tortured, gamblers play and win a jackpot, pit fights are watched, bodies
// decay into a graveyard, an unhappy creature sulks, player 5's angry
// creatures (it has no portal) rebel and a wooden bridge over lava burns.
// The scenario drops two of player 3's diggers on its heart's centre, its
// unhappy pilgrim into its lair, lays its brawler in its crypt, puts two
// fighters into its combat pit, has player 4 drop two of its creatures into
// player 3's prison and player 3 take one of them to a torture device (the
// other, a gambler, starves there and rises as player 3's skeleton), and
// starts two tremors. Its
// per-turn records (seed, checksum, world-log hash) are golden: a
// fingerprint of each block of 100 turns, the records of every 500th
// turn and the last, and a fingerprint of all (under the sanitizers the
// first 1,500 turns are held to theirs); the same run saved and read
// into a fresh world (every turn up to turn 500, then every 100th) reads
// back every time, saves the same bytes again after each load and holds
// golden values of its own.
//
// The golden values live in Sample2ScenarioGolden.inc. They change only
// when a rule these rooms and jobs follow changes on purpose, or Sample2's
// data. To re-record them, run the golden test with DEEPS_WRITE_GOLDEN set
// to the path of that file (in a plain build), and say in the commit why
// they moved.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/State.h"
#include "game/loop/TurnPacket.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomManager.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/ScenarioGolden.h"
#include "game/support/WorldDoubles.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/world/CommandTestSupport.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "tools/Sample2Level.h"
#include "tools/SampleLevel.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace sample2scenario {

using gametest::GoldenSample;

#include "Sample2ScenarioGolden.inc"

constexpr int32_t kTurns = 4000;
// Under the sanitizers the runs stop after the first 1,500 turns and are
// held to the golden values of those turns: a sanitized turn of this level
// costs many times a plain one.
#ifdef DEEPS_SCENARIO_SANITIZED
constexpr int32_t kRunTurns = 1500;
#else
constexpr int32_t kRunTurns = kTurns;
#endif
constexpr size_t kBlockRecords = 100;
constexpr size_t kSampleEvery = 500;

// The script, by the game turn whose packet carries the command.
constexpr uint32_t kFirstDropTurn = 40;       // a digger taken up, then dropped on the heart
constexpr uint32_t kSecondDropTurn = 120;
constexpr uint32_t kCaptiveTurns[] = {150, 170};   // player 4 drops a creature of its own into player 3's prison
// The brute is converted when its torture time is up: the level lets no
// tortured creature die (value 234 is 0), so no draw of the seed decides it.
constexpr uint32_t kTortureTurn = 380;
constexpr uint32_t kLairTurn = 60;             // player 3's unhappy pilgrim put into its lair, where it later sulks
constexpr tools::Sample2Tile kWestLair = {16, 6};         // player 3 takes a prisoner to a device of its torture room
constexpr uint32_t kCryptTurn = 80;           // the brawler taken up, then laid in the crypt
constexpr uint32_t kPitTurns[] = {500, 520};  // a sentry, then a guard, put into the pit to fight
constexpr uint32_t kDropDelay = 6;            // turns between taking up and dropping
constexpr uint32_t kTremorTurns[] = {600, 2400};

// Commands of the world (their packet form).
constexpr int32_t kCommandPickUpCreature = 57;
constexpr int32_t kCommandDropHand = 61;

constexpr uint8_t kRoomCrypt = 26;
constexpr uint8_t kRoomTorture = 12;
constexpr uint8_t kTortureWheel = 8;   // the level's two torture devices
constexpr uint8_t kTortureRack = 61;
constexpr uint8_t kRoomWoodenBridge = 8;

using commandtest::MakeCommand;

constexpr int32_t Centre(int32_t tile)
{
    return tile * 4096 + 2048;
}

// What happened over a run: for each creature state, the turns on which
// some creature was in it; owner changes; the rooms' marks.
struct Events {
    std::map<int32_t, int32_t> stateTurns;
    int32_t conversions = 0;      // a hero or another player's creature taken over by player 3 or 4
    int32_t rebels = 0;           // player 5's creatures turned hero
    int32_t skeletons = 0;        // creatures of the skeleton type alive at the end, most at once
    int32_t risen = 0;            // graveyard creatures, most at once
    int32_t cryptTurns = 0;       // turns on which player 3's crypt held its creature
    int32_t partyTurns = 0;       // turns on which a casino's party ran
    int32_t bridgeBurnStage = 0;  // the wooden bridge's highest burn stage (0..9)
    int32_t bridgeTilesAtEnd = 0; // its tiles left (4 at the start)
    int32_t drops = 0;            // drops the script gave
    int32_t fleeing = 0;          // creatures fleeing a tremor, most at once
    int32_t workersLost = 0;      // player 3's diggers gone (sacrificed on its heart), most at once
    int32_t westWorkersAtStart = -1;

    int32_t Turns(std::initializer_list<int32_t> states) const
    {
        int32_t sum = 0;
        for (int32_t s : states) {
            auto found = stateTurns.find(s);
            sum += found == stateTurns.end() ? 0 : found->second;
        }
        return sum;
    }
};

struct Run {
    std::vector<TurnRecord> records;
    std::vector<std::string> faults;
    Events events;
};

template <class Visit>
void ForEachCreature(CWorld& world, Visit visit)
{
    WalkTagList<CThing>(world.Things.ThingsList[kThingCreature], &CThing::TypeNode,
                        [&](CThing* thing) { visit(static_cast<CCreature*>(thing)); });
}

template <class Visit>
void ForEachRoomOf(CPlayer& player, Visit visit)
{
    WalkTagList<CRoom>(player.RoomList, &CRoom::PlayerNode, [&](CRoom* room) { visit(room); });
}

// The first creature of the type that player has, outside any hand.
CCreature* CreatureOf(CWorld& world, uint16_t player, uint8_t type)
{
    CCreature* found = nullptr;
    ForEachCreature(world, [&](CCreature* c) {
        if (!found && c->PlayerId == player && c->TypeId == type && !c->IsDead() && !(c->Flags & kCreatureInHand))
            found = c;
    });
    return found;
}

// The first device of the player's torture room.
const CObject* TortureDeviceOf(CWorld& world, CPlayer& player)
{
    (void)world;
    const CObject* found = nullptr;
    ForEachRoomOf(player, [&](CRoom* room) {
        if (room->TypeId != kRoomTorture || found)
            return;
        WalkTagList<CObject>(room->ThingList, &CObject::AutoPlacedObjectNode, [&](CObject* object) {
            if (!found && (object->TypeId == kTortureWheel || object->TypeId == kTortureRack))
                found = object;
        });
    });
    return found;
}

// Queues a take-up of the creature and, kDropDelay turns later, its drop
// on the tile.
void QueueCarry(ScenarioDriver& driver, uint32_t turn, uint16_t player, const CCreature& creature,
                tools::Sample2Tile at)
{
    driver.AddCommand(turn, MakeCommand(kCommandPickUpCreature, player, creature.TagId));
    driver.AddCommand(turn + kDropDelay, MakeCommand(kCommandDropHand, player, Centre(at.column), Centre(at.row), 0));
}

void Observe(CWorld& world, Events& events, std::map<uint16_t, uint16_t>& owners)
{
    std::set<int32_t> states;
    int32_t skeletons = 0;
    int32_t risen = 0;
    int32_t fleeing = 0;
    int32_t westWorkers = 0;
    const CPlayer* west = world.Players.GetPlayerByNumber(tools::kSample2West);
    const CPlayer* east = world.Players.GetPlayerByNumber(tools::kSample2East);
    const CPlayer* portalless = world.Players.GetPlayerByNumber(tools::kSample2Portalless);
    ForEachCreature(world, [&](CCreature* c) {
        if (c->IsDead())
            return;
        states.insert(c->State.CurrentState);
        skeletons += c->TypeId == tools::kSample2Skeleton ? 1 : 0;
        risen += c->TypeId == tools::kSample2Ghoul ? 1 : 0;
        fleeing += (c->Flags2 & kCreatureFleeing) ? 1 : 0;
        westWorkers += west && c->PlayerId == west->TagId && c->TypeId == tools::kSample2Digger ? 1 : 0;
        auto [at, fresh] = owners.try_emplace(c->TagId, c->PlayerId);
        if (!fresh && at->second != c->PlayerId) {
            const bool toRuler = (west && c->PlayerId == west->TagId) || (east && c->PlayerId == east->TagId);
            if (toRuler)
                ++events.conversions;
            if (portalless && at->second == portalless->TagId && c->PlayerId == GoodPlayerId)
                ++events.rebels;
            at->second = c->PlayerId;
        }
    });
    for (int32_t s : states)
        ++events.stateTurns[s];
    events.skeletons = std::max(events.skeletons, skeletons);
    events.risen = std::max(events.risen, risen);
    events.fleeing = std::max(events.fleeing, fleeing);
    if (events.westWorkersAtStart < 0)
        events.westWorkersAtStart = westWorkers;
    events.workersLost = std::max(events.workersLost, events.westWorkersAtStart - westWorkers);
    int32_t burnt = 0;
    int32_t bridgeTiles = 0;
    bool crypt = false;
    bool party = false;
    WalkTagList<CPlayer>(world.Players.AllocatedList, &CPlayer::PlayerManagerNode, [&](CPlayer* player) {
        ForEachRoomOf(*player, [&](CRoom* room) {
            if (room->TypeId == kRoomCrypt && room->GetOccupantTag() != 0)
                crypt = true;
            party = party || room->DiscoModeActive != 0;
            if (room->TypeId != kRoomWoodenBridge)
                return;
            for (int32_t y = 0; y < 2; ++y)
                for (int32_t x = 0; x < 2; ++x) {
                    const MapElement* tile = world.GetMapElement(uint32_t(tools::kSample2WoodenBridge.column + x),
                                                                 uint32_t(tools::kSample2WoodenBridge.row + y));
                    if (!tile || tile->GetRoomTag() != room->TagId)
                        continue;
                    ++bridgeTiles;
                    burnt = std::max(burnt, (tile->FlagByte & kTileRoomCounterMask) >> 1);
                }
        });
    });
    events.cryptTurns += crypt ? 1 : 0;
    events.partyTurns += party ? 1 : 0;
    events.bridgeBurnStage = std::max(events.bridgeBurnStage, burnt);
    events.bridgeTilesAtEnd = bridgeTiles;
}

Run RunScenario(bool saveAndReload, int32_t turns = kRunTurns)
{
    gametest::RecordingEngine engine;
    ScenarioDriver::Options options;
    options.ReloadEveryTurnUntil = 500;
    options.ReloadEveryNAfter = 100;
    ScenarioDriver driver(std::move(options));
    EXPECT_EQ(driver.Manager().AttachEngine(&engine, &GetSettings().Video), 1);
    Run run;
    if (!tools::MakeSample2LevelFiles().WriteAll(driver.Environment().Folder()) ||
        !driver.Load(tools::kSample2LevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    std::map<uint16_t, uint16_t> owners;
    driver.SetAfterTurn([&](ScenarioDriver& d) {
        CWorld& world = d.World();
        Observe(world, run.events, owners);
        // The script: each command goes into the packet of a later turn.
        const uint32_t next = world.GetGameTurn() + 1;
        CPlayer* west = world.Players.GetPlayerByNumber(tools::kSample2West);
        if (!west)
            return;
        const uint16_t player = west->TagId;
        if (next == kFirstDropTurn || next == kSecondDropTurn) {
            if (CCreature* worker = CreatureOf(world, player, tools::kSample2Digger)) {
                QueueCarry(d, next, player, *worker, tools::kSample2Hearts[0]);
                ++run.events.drops;
            }
        }
        for (uint32_t pitTurn : kPitTurns) {
            if (next != pitTurn)
                continue;
            const uint8_t type = pitTurn == kPitTurns[0] ? uint8_t(tools::kSample2Sentry) : uint8_t(tools::kSampleGuard);
            if (CCreature* fighter = CreatureOf(world, player, type)) {
                QueueCarry(d, next, player, *fighter, tools::kSample2PitInside);
                ++run.events.drops;
            }
        }
        CPlayer* east = world.Players.GetPlayerByNumber(tools::kSample2East);
        for (uint32_t captiveTurn : kCaptiveTurns) {
            if (next != captiveTurn || !east)
                continue;
            const uint8_t type = captiveTurn == kCaptiveTurns[0] ? uint8_t(tools::kSampleBrute)
                                                                 : uint8_t(tools::kSample2Gambler);
            if (CCreature* captive = CreatureOf(world, east->TagId, type)) {
                QueueCarry(d, next, east->TagId, *captive, tools::kSample2PrisonInside);
                ++run.events.drops;
            }
        }
        if (next == kTortureTurn) {
            CCreature* prisoner = nullptr;
            // The brute; the gambler stays in the prison.
            ForEachCreature(world, [&](CCreature* c) {
                if (!prisoner && c->PrisonOwner == player && c->TypeId == tools::kSampleBrute && !c->IsDead() &&
                    !c->IsDying())
                    prisoner = c;
            });
            if (const CObject* device = TortureDeviceOf(world, *west); prisoner && device) {
                QueueCarry(d, next, player, *prisoner,
                           tools::Sample2Tile{device->Position.x >> 12, device->Position.y >> 12});
                ++run.events.drops;
            }
        }
        if (next == kLairTurn) {
            CCreature* unhappy = nullptr;
            ForEachCreature(world, [&](CCreature* c) {
                if (c->PlayerId == player && c->TypeId == tools::kSample2Pilgrim && !c->IsDead() &&
                    (!unhappy || c->State.Anger.GetAverage() > unhappy->State.Anger.GetAverage()))
                    unhappy = c;
            });
            if (unhappy) {
                QueueCarry(d, next, player, *unhappy, kWestLair);
                ++run.events.drops;
            }
        }
        if (next == kCryptTurn) {
            if (CCreature* brawler = CreatureOf(world, player, tools::kSampleBrawler)) {
                QueueCarry(d, next, player, *brawler, tools::kSample2CryptCentre);
                ++run.events.drops;
            }
        }
    });
    // Tremors by the script, between turns: one under player 3's guard
    // post, where the heroes' patrol turns, and one on the southern plain
    // where heroes wait.
    driver.SetSaveAndReload(saveAndReload);
    for (int32_t turn = 0; turn < turns; ++turn) {
        const uint32_t now = driver.World().GetGameTurn();
        for (uint32_t at : kTremorTurns)
            if (now == at) {
                const bool first = at == kTremorTurns[0];
                driver.World().AddTremor(Centre(first ? 27 : 25), Centre(first ? 18 : 56), 40, 4 * 4096);
            }
        driver.RunTurn();
    }
    run.records = driver.Records();
    run.faults = driver.SaveReloadFaults();
    return run;
}

const gametest::GoldenFormat kGoldenFormat{"Sample2ScenarioTest", kBlockRecords, kSampleEvery};

bool WriteGolden(const char* path, const std::vector<TurnRecord>& records, const std::vector<TurnRecord>& reloaded)
{
    return gametest::WriteScenarioGolden(path, kGoldenFormat, records, &reloaded);
}

void ExpectGolden(const std::vector<TurnRecord>& records)
{
    gametest::ExpectScenarioGolden(
        records, gametest::MakeGoldenValues(kGoldenRecordCount, kGoldenBlocks, kGoldenSamples, kGoldenFingerprint),
        kGoldenFormat);
}

std::string Describe(const Events& e)
{
    std::string text;
    for (const auto& [state, turns] : e.stateTurns)
        text += std::to_string(state) + ":" + std::to_string(turns) + " ";
    text += "| conversions " + std::to_string(e.conversions) + " rebels " + std::to_string(e.rebels) +
            " skeletons " + std::to_string(e.skeletons) + " risen " + std::to_string(e.risen) + " crypt " +
            std::to_string(e.cryptTurns) + " party " + std::to_string(e.partyTurns) + " burn stage " +
            std::to_string(e.bridgeBurnStage) + " bridge tiles left " + std::to_string(e.bridgeTilesAtEnd) +
            " fleeing " + std::to_string(e.fleeing) + " workers lost " + std::to_string(e.workersLost);
    return text;
}

} // namespace sample2scenario

using sample2scenario::Events;
using sample2scenario::kTurns;

TEST(Sample2Scenario, GuardsGamblersPitFightersTheDeadAndTheWanderersGolden)
{
    if (const char* path = std::getenv("DEEPS_WRITE_GOLDEN")) {
        const sample2scenario::Run plain = sample2scenario::RunScenario(false, kTurns);
        const Events& e = plain.events;
        const sample2scenario::Run reloaded = sample2scenario::RunScenario(true, kTurns);
        ASSERT_TRUE(sample2scenario::WriteGolden(path, plain.records, reloaded.records)) << path;
        GTEST_SKIP() << "golden values written to " << path << "\n" << sample2scenario::Describe(e);
    }
    const sample2scenario::Run plain = sample2scenario::RunScenario(false);
    ASSERT_EQ(plain.records.size(), size_t(sample2scenario::kRunTurns));
    sample2scenario::ExpectGolden(plain.records);
    if (plain.records.size() != size_t(kTurns))
        return;
    // What the whole run shows.
    const Events& e = plain.events;
    SCOPED_TRACE(sample2scenario::Describe(e));
    // The script's drops took place.
    EXPECT_EQ(e.drops, 9);
    // Heroes patrol their chains (walk, arrive, wait at a point), wait
    // and stroll, and explore the unowned land.
    EXPECT_GT(e.Turns({173}), 0);
    EXPECT_GT(e.Turns({174, 175}), 0);
    EXPECT_GT(e.Turns({176}), 0);
    EXPECT_GT(e.Turns({225}), 0);
    // Player 3's guards stand their post; a sentry outnumbered by the
    // heroes' patrol runs to the post and calls the guards.
    EXPECT_GT(e.Turns({97, 98, 99, 100}), 0);
    EXPECT_GT(e.Turns({251, 252}), 0);
    // The two diggers dropped on the heart's core are sacrificed there.
    EXPECT_GT(e.Turns({71}), 0);
    EXPECT_EQ(e.workersLost, 2);
    // Player 4's creatures dropped into player 3's prison are its
    // prisoners; the brute, taken to a device of the torture room, is
    // tortured and converted.
    EXPECT_GT(e.Turns({114, 115, 116, 117, 118, 119}), 0);
    EXPECT_GT(e.Turns({127, 128, 129, 130, 131, 132, 133, 134, 135, 136}), 0);
    EXPECT_GT(e.conversions, 0);
    // The gambler left in the prison loses health there until the prison's
    // step kills it, and it rises as a skeleton of player 3.
    EXPECT_GT(e.skeletons, 0);
    // The unhappy pilgrim sulks by the lair it made.
    EXPECT_GT(e.Turns({85}), 0);
    // The tremors put creatures to flight.
    EXPECT_GT(e.fleeing, 0);
    // Pilgrims pray in the temples and make their offerings.
    EXPECT_GT(e.Turns({101}), 0);
    EXPECT_GT(e.Turns({103, 104, 105}), 0);
    // Gamblers choose games and play in the casino; a jackpot throws a
    // party and its winner is paid from a treasury.
    EXPECT_GT(e.Turns({145}), 0);
    EXPECT_GT(e.Turns({148, 149}), 0);
    EXPECT_GT(e.partyTurns, 0);
    EXPECT_GT(e.Turns({153}), 0);
    EXPECT_GT(e.Turns({152}), 0);
    EXPECT_GT(e.Turns({157}), 0);
    // The two put into the combat pit fight there, and others watch.
    EXPECT_GT(e.Turns({137, 138, 139, 140, 141}), 0);
    EXPECT_GT(e.Turns({142, 143, 144}), 0);
    // The brawler laid in the crypt gives its owner a crypt power.
    EXPECT_GT(e.cryptTurns, 0);
    // The bodies in the graveyard raise a creature of its type.
    EXPECT_GT(e.risen, 0);
    // Player 5's angry creatures, with no portal to leave by, turn hero.
    EXPECT_GT(e.Turns({271}), 0);
    EXPECT_GT(e.rebels, 0);
    // The wooden bridge over lava burns through and is sold tile by tile.
    EXPECT_GT(e.bridgeBurnStage, 0);
    EXPECT_LT(e.bridgeTilesAtEnd, 4);
}

TEST(Sample2Scenario, SavedAndReadBackReadsEveryTimeAndHoldsItsOwnGoldenTurns)
{
    const sample2scenario::Run saved = sample2scenario::RunScenario(true);
    ASSERT_EQ(saved.records.size(), size_t(sample2scenario::kRunTurns));
    // Every save is read back and saved again to the same bytes.
    EXPECT_TRUE(saved.faults.empty()) << (saved.faults.empty() ? "" : saved.faults.front());
#ifndef DEEPS_SCENARIO_SANITIZED
    EXPECT_EQ(saved.records.back().Seed, sample2scenario::kReloadedSeed);
    EXPECT_EQ(saved.records.back().Checksum, sample2scenario::kReloadedChecksum);
    EXPECT_EQ(ScenarioDriver::Fingerprint(saved.records), sample2scenario::kReloadedFingerprint);
#endif
}
