// Two computer players on the level "Duel1", headless from its first turn
// with no command from outside, played to a result: player 3 plays by the
// settings block of its level record, player 4 by preset 0 of a custom
// game's slot. Each starts with a heart, four workers and gold; the
// scenario follows what each builds and when (its treasury, lair and
// hatchery, the neutral portal it claims across a water strip, the
// creatures that arrive through it, its library and training room), the
// bridges it lays and the gold it mines, and holds each to its turn.
// Player 3 then trains its creatures and attacks player 4: it decides to
// attack, digs a breach tunnel into player 4's land, raises its call to
// arms at the rally point by player 4's heart, and its creatures fight in
// player 4's domain; each of these is held to its turn too. Once the game
// has run half an hour the level's trigger brings the heroes' party in at
// their gate by player 4's heart; they strike the heart until it falls.
// The game ends by the player turn's rules: the player whose heart fell
// is beaten (Status 3 when the heroes destroyed it, 1 when the other
// player did) and the other, the last standing, wins (2); the result is
// held to turn 30,000 (it comes much earlier). Its per-turn records
// (seed, checksum, world-log hash) are golden: a fingerprint of each block
// of 100 turns, the records of every 500th turn and the last, and a
// fingerprint of all; a second run gives the same records over its first
// 1,000 turns. The same run saved and read into a fresh world (every turn up
// to turn 500, then every 100th) reads back every time, each save read back
// saves the same bytes, it reaches the same result and holds golden values
// of its own.
// Under the sanitizers the runs stop after the first 400 turns and are
// held to the golden values of those turns, and the second run is left to
// the plain build: a sanitized turn of this level costs many times a plain
// one.
//
// The golden values live in Duel1ScenarioGolden.inc. They change only when
// a rule the computer players, their workers, rooms and creatures follow
// changes on purpose, or Duel1's data. To re-record them, run the golden
// test with DEEPS_WRITE_GOLDEN set to the path of that file (in a plain
// build), and say in the commit why they moved.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/players/ComputerPlayer.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/Object.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/ScenarioGolden.h"
#include "game/things/ThingManager.h"
#include "game/world/MapElement.h"
#include "game/world/Tag.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "tools/Duel1Level.h"
#include "tools/SampleLevel.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace duel1scenario {

using gametest::GoldenSample;

#include "Duel1ScenarioGolden.inc"

// The heroes come at turn 7,200 and the heart falls soon after; the run
// goes on to the bounds of the computer players' own steps.
constexpr int32_t kTurns = 8000;
// The result comes by this turn.
constexpr uint32_t kResultBy = 30000;
#ifdef DEEPS_SCENARIO_SANITIZED
constexpr int32_t kRunTurns = 400;
// The read-back reads every turn back (its own cadence), which the
// sanitizers make slow: half the plain run.
constexpr int32_t kReadBackTurns = 200;
#else
constexpr int32_t kRunTurns = kTurns;
constexpr int32_t kReadBackTurns = kTurns;
// The second run of the golden test, from the same level.
constexpr int32_t kRepeatTurns = 1000;
#endif
constexpr size_t kBlockRecords = 100;
constexpr size_t kSampleEvery = 500;

// Room types the scenario follows.
constexpr uint8_t kTreasury = 1;
constexpr uint8_t kLair = 2;
constexpr uint8_t kPortal = 3;
constexpr uint8_t kHatchery = 4;
constexpr uint8_t kLibrary = 6;
constexpr uint8_t kTraining = 7;
constexpr uint8_t kWoodenBridge = 8;
constexpr uint8_t kStoneBridge = 17;
constexpr uint8_t kGoldTerrain = 6;
// The state group of a creature in a fight.
constexpr int32_t kGroupFighting = 22;
constexpr uint8_t kFollowedRooms[] = {kTreasury, kLair, kPortal, kHatchery, kLibrary, kTraining, kWoodenBridge,
                                      kStoneBridge};

// What one player did: the first turn it held a room of each type (0:
// never), the first turn three creatures of its own other than workers
// stood in its domain, its gold tiles dug, and the most creatures it had.
struct Side {
    std::array<uint32_t, 32> firstRoomTurn{};
    uint32_t threeCreaturesTurn = 0;
    int32_t goldTilesDug = 0;
    int32_t mostCreatures = 0;
    int32_t mostWorkers = 0;
    int32_t roomsAtEnd = 0;
    int32_t moneyAtEnd = 0;
    // The first turn ten creatures of its own other than workers stood in
    // its domain.
    uint32_t tenCreaturesTurn = 0;
    // Its attack on the other player (0: never): the first turn it had
    // decided to attack (the other player's bit among those it attacks,
    // and a breach tunnel towards it begun); the first turn a breach tunnel
    // had reached the other's land (a recorded breach tunnel, whose head
    // touches a tile of the other player's); the first turn its call to arms stood at
    // the rally point within three tiles of the other's heart; the first
    // turn a creature of its own fought on a tile of the other player's.
    uint32_t decideAttackTurn = 0;
    uint32_t breachTurn = 0;
    uint32_t callToArmsTurn = 0;
    uint32_t fightInEnemyLandTurn = 0;
};

// The game's result: the first turn each player's heart was gone (no
// heart object of its own left), the player that destroyed it (its
// KilledByPlayerId), the first turn its Status was set and that Status;
// and the first turn a hero of the level's party stood on the map.
struct Result {
    uint32_t heartLostTurn[2] = {};
    uint16_t killedBy[2] = {};
    uint32_t statusTurn[2] = {};
    int32_t status[2] = {};
    uint32_t heroesTurn = 0;
};

struct Run {
    std::vector<TurnRecord> records;
    std::vector<std::string> faults;
    Side sides[2];
    Result result;
};

// The custom game's slot of player 4 asks for a computer player of preset
// 0; the slot is a setting of the whole program, restored afterwards.
class SlotGuard {
public:
    SlotGuard()
    {
        int32_t* kinds = GetSettings().Game.ComputerPlayerKinds;
        std::copy(kinds, kinds + kSlots, m_saved.begin());
        kinds[tools::kDuel1East] = 0;
    }
    ~SlotGuard()
    {
        int32_t* kinds = GetSettings().Game.ComputerPlayerKinds;
        std::copy(m_saved.begin(), m_saved.end(), kinds);
    }

private:
    static constexpr size_t kSlots = sizeof(CGameSettings::ComputerPlayerKinds) / sizeof(int32_t);
    std::array<int32_t, kSlots> m_saved{};
};

int32_t CountGoldTiles(CWorld& world, bool west)
{
    int32_t count = 0;
    const int32_t half = tools::kDuel1LevelSize / 2;
    for (int32_t y = 0; y < tools::kDuel1LevelSize; ++y)
        for (int32_t x = west ? 0 : half; x < (west ? half : tools::kDuel1LevelSize); ++x) {
            const MapElement* tile = world.GetMapElement(uint32_t(x), uint32_t(y));
            count += tile && tile->TerrainType == kGoldTerrain ? 1 : 0;
        }
    return count;
}

uint16_t OwnerOfTile(CWorld& world, int32_t column, int32_t row)
{
    const MapElement* tile = world.GetMapElement(uint32_t(column), uint32_t(row));
    return tile ? tile->GetOwnerTag() : 0;
}

// Whether a tile touches a tile of the owner (one of its eight neighbours).
bool IsNextToLandOf(CWorld& world, int32_t column, int32_t row, uint16_t owner)
{
    for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx)
            if ((dx != 0 || dy != 0) && column + dx >= 0 && row + dy >= 0 &&
                OwnerOfTile(world, column + dx, row + dy) == owner)
                return true;
    return false;
}

// The attack steps of one computer player against the other player.
void ObserveAttack(CWorld& world, CPlayer& player, ComputerPlayer& cp, CPlayer& enemy, Side& side)
{
    const uint32_t turn = world.GetGameTurn();
    const uint16_t bit = uint16_t(1u << enemy.Number);
    if (side.decideAttackTurn == 0 && (cp.PlayersAttackedFlags & bit) != 0 &&
        (cp.BlibBlubBlob & 0xFu) == uint32_t(enemy.Number + 1) && cp.Task == 7)
        side.decideAttackTurn = turn;
    if (side.breachTurn == 0) {
        for (const ComputerPlayerTunnel& tunnel : cp.EnemyBreaches[enemy.Number].Tunnels)
            if (tunnel.Start.X != 0 && IsNextToLandOf(world, tunnel.Start.X, tunnel.Start.Y, enemy.TagId))
                side.breachTurn = turn;
    }
    if (side.callToArmsTurn == 0 && cp.CallToArmsInUse && player.IsCallToArmsOn()) {
        CThing* call = player.CallToArmsTag != 0 && IsTagAlive(player.CallToArmsTag)
                           ? static_cast<CThing*>(ThingTagTable[player.CallToArmsTag])
                           : nullptr;
        const int32_t dx = (cp.CallToArmsPos[0] >> 12) - int32_t(enemy.DungeonHeartPosition[0]);
        const int32_t dy = (cp.CallToArmsPos[1] >> 12) - int32_t(enemy.DungeonHeartPosition[1]);
        if (call && (call->Position.x >> 12) == (cp.CallToArmsPos[0] >> 12) &&
            (call->Position.y >> 12) == (cp.CallToArmsPos[1] >> 12) && std::abs(dx) <= 3 && std::abs(dy) <= 3)
            side.callToArmsTurn = turn;
    }
    if (side.fightInEnemyLandTurn == 0) {
        WalkTagList<CThing>(player.ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
            CCreature* creature = static_cast<CCreature*>(thing);
            if (!creature->IsDead() && creature->State.GetGroup() == kGroupFighting &&
                OwnerOfTile(world, creature->Position.x >> 12, creature->Position.y >> 12) == enemy.TagId)
                side.fightInEnemyLandTurn = turn;
        });
    }
}

void Observe(CWorld& world, Side sides[2], const int32_t goldAtStart[2])
{
    const uint32_t turn = world.GetGameTurn();
    for (int32_t s = 0; s < 2; ++s) {
        CPlayer* player = world.Players.GetPlayerByNumber(s == 0 ? tools::kDuel1West : tools::kDuel1East);
        if (!player)
            continue;
        Side& side = sides[s];
        int32_t rooms = 0;
        WalkTagList<CRoom>(player->RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
            ++rooms;
            if (room->TypeId < side.firstRoomTurn.size() && side.firstRoomTurn[room->TypeId] == 0)
                side.firstRoomTurn[room->TypeId] = turn;
        });
        side.roomsAtEnd = rooms;
        int32_t creatures = 0;
        int32_t workers = 0;
        WalkTagList<CThing>(player->ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
            CCreature* creature = static_cast<CCreature*>(thing);
            if (creature->IsDead())
                return;
            if (creature->TypeId == tools::kSampleWorker)
                ++workers;
            else
                ++creatures;
        });
        side.mostCreatures = std::max(side.mostCreatures, creatures);
        side.mostWorkers = std::max(side.mostWorkers, workers);
        if (creatures >= 3 && side.threeCreaturesTurn == 0)
            side.threeCreaturesTurn = turn;
        if (creatures >= 10 && side.tenCreaturesTurn == 0)
            side.tenCreaturesTurn = turn;
        CPlayer* enemy = world.Players.GetPlayerByNumber(s == 0 ? tools::kDuel1East : tools::kDuel1West);
        if (enemy && player->ComputerPlayer)
            ObserveAttack(world, *player, *player->ComputerPlayer, *enemy, side);
        side.goldTilesDug = goldAtStart[s] - CountGoldTiles(world, s == 0);
        side.moneyAtEnd = player->Money;
    }
}

bool HasHeart(CPlayer& player)
{
    bool found = false;
    WalkTagList<CThing>(player.ThingsOwnedList[kThingObject], &CThing::PlayerNode, [&](CThing* thing) {
        found = found || static_cast<CObject*>(thing)->TypeId == objecttype::kHeart;
    });
    return found;
}

void ObserveResult(CWorld& world, Result& result)
{
    const uint32_t turn = world.GetGameTurn();
    for (int32_t s = 0; s < 2; ++s) {
        CPlayer* player = world.Players.GetPlayerByNumber(s == 0 ? tools::kDuel1West : tools::kDuel1East);
        if (!player)
            continue;
        if (result.heartLostTurn[s] == 0 && !HasHeart(*player)) {
            result.heartLostTurn[s] = turn;
            result.killedBy[s] = player->KilledByPlayerId;
        }
        if (result.statusTurn[s] == 0 && player->Status != kPlayerStatusPlaying) {
            result.statusTurn[s] = turn;
            result.status[s] = player->Status;
        }
    }
    CPlayer* heroes = world.GetPlayer(GoodPlayerId);
    if (result.heroesTurn == 0 && heroes) {
        WalkTagList<CThing>(heroes->ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
            if (static_cast<CCreature*>(thing)->PartyId == tools::kDuel1HeroPartyIndex)
                result.heroesTurn = turn;
        });
    }
}

// The result by the player turn's rules: one heart fell by kResultBy, its
// owner beaten (3 when the heroes destroyed it, 1 when the other player
// did) and the other winning (2), each Status set within a turn of the
// fall; the heroes took part.
void ExpectResult(const Result& result)
{
    EXPECT_NE(result.heroesTurn, 0u) << "the heroes never came";
    EXPECT_LT(result.heroesTurn, result.heartLostTurn[0] + result.heartLostTurn[1]) << "the heroes came before the end";
    const bool westFell = result.heartLostTurn[0] != 0;
    const bool eastFell = result.heartLostTurn[1] != 0;
    ASSERT_NE(westFell, eastFell) << "one heart, and only one, falls";
    const int32_t loser = westFell ? 0 : 1;
    const int32_t winner = 1 - loser;
    EXPECT_LE(result.heartLostTurn[loser], kResultBy);
    EXPECT_NE(result.killedBy[loser], 0) << "the fallen heart names who destroyed it";
    const bool byHeroes = result.killedBy[loser] == GoodPlayerId;
    EXPECT_EQ(result.status[loser], byHeroes ? kPlayerStatusLost : kPlayerStatusBeaten);
    EXPECT_EQ(result.status[winner], kPlayerStatusWon);
    for (int32_t s : {loser, winner}) {
        EXPECT_GE(result.statusTurn[s], result.heartLostTurn[loser]);
        EXPECT_LE(result.statusTurn[s], result.heartLostTurn[loser] + 1);
    }
}

std::string DescribeResult(const Result& result)
{
    std::string text = "heroes@" + std::to_string(result.heroesTurn);
    for (int32_t s = 0; s < 2; ++s)
        text += " player " + std::to_string(s + 3) + ": heart lost@" + std::to_string(result.heartLostTurn[s]) +
                " by " + std::to_string(result.killedBy[s]) + " status " + std::to_string(result.status[s]) + "@" +
                std::to_string(result.statusTurn[s]);
    return text + "\n";
}

Run RunScenario(bool saveAndReload, int32_t turns = kRunTurns)
{
    SlotGuard slot;
    ScenarioDriver::Options options;
    options.GameMode = 2;
    options.ReloadEveryTurnUntil = 500;
    options.ReloadEveryNAfter = 100;
    // The read-back departs from the plain run at turn 2, and its records
    // depend on when it was read back (with the sanitizers' shorter cadence,
    // from turn 99): a load rebuilds some orders that play left otherwise.
    options.CadenceFreeRecords = false;
    ScenarioDriver driver(std::move(options));
    Run run;
    if (!tools::MakeDuel1LevelFiles().WriteAll(driver.Environment().Folder()) ||
        !driver.Load(tools::kDuel1LevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    const int32_t goldAtStart[2] = {CountGoldTiles(driver.World(), true), CountGoldTiles(driver.World(), false)};
    const bool trace = std::getenv("DEEPS_DUEL1_TRACE") != nullptr;
    driver.SetAfterTurn([&](ScenarioDriver& d) {
        CWorld& world = d.World();
        Observe(world, run.sides, goldAtStart);
        ObserveResult(world, run.result);
        if (trace && world.GetGameTurn() % 250 == 0) {
            for (int32_t s = 0; s < 2; ++s) {
                CPlayer* p = world.Players.GetPlayerByNumber(s == 0 ? 3 : 4);
                if (!p || !p->ComputerPlayer)
                    continue;
                const Side& side = run.sides[s];
                std::printf("turn %u p%d money %d mana %d task %u room %u rooms %d creatures %d workers %d gold %d "
                            "area %d avail %d %d %d spell4 %d dig %d attacked %u call %u breach %u fight %u "
                            "head %u,%u target %u,%u hug %u next %u\n",
                            world.GetGameTurn(), s + 3, p->Money, p->CurrentMana, unsigned(p->ComputerPlayer->Task),
                            unsigned(p->ComputerPlayer->CurrentRoomToBuild), side.roomsAtEnd, side.mostCreatures,
                            side.mostWorkers, side.goldTilesDug, p->DungeonArea, p->GetRoomAvailability(1),
                            p->GetRoomAvailability(3), p->GetRoomAvailability(8), p->GetUmbrexSpellAvailability(4),
                            p->Tasks.GetTaskCount(kTaskDig), unsigned(p->ComputerPlayer->PlayersAttackedFlags),
                            unsigned(p->ComputerPlayer->CallToArmsInUse), unsigned(p->ComputerPlayer->BlibBlubBlob),
                            unsigned(p->ComputerPlayer->FightGoingOn), unsigned(p->ComputerPlayer->DigRoomAtCurrent.X),
                            unsigned(p->ComputerPlayer->DigRoomAtCurrent.Y), unsigned(p->ComputerPlayer->DigRoomAt.X),
                            unsigned(p->ComputerPlayer->DigRoomAt.Y), unsigned(p->ComputerPlayer->WallHug),
                            unsigned(p->ComputerPlayer->NextTask));
            }
        }
    });
    driver.SetSaveAndReload(saveAndReload);
    for (int32_t turn = 0; turn < turns; ++turn)
        driver.RunTurn();
    run.records = driver.Records();
    run.faults = driver.SaveReloadFaults();
    return run;
}

const gametest::GoldenFormat kGoldenFormat{"Duel1ScenarioTest", kBlockRecords, kSampleEvery, false, true};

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

std::string Describe(const Run& run)
{
    std::string text;
    for (int32_t s = 0; s < 2; ++s) {
        const Side& side = run.sides[s];
        text += "player " + std::to_string(s + 3) + ":";
        for (uint8_t type : kFollowedRooms)
            text += " room " + std::to_string(type) + "@" + std::to_string(side.firstRoomTurn[type]);
        text += " three creatures@" + std::to_string(side.threeCreaturesTurn) + " most creatures " +
                std::to_string(side.mostCreatures) + " most workers " + std::to_string(side.mostWorkers) +
                " gold tiles dug " + std::to_string(side.goldTilesDug) + " rooms " + std::to_string(side.roomsAtEnd) +
                " money " + std::to_string(side.moneyAtEnd) + " ten creatures@" +
                std::to_string(side.tenCreaturesTurn) + " attack decided@" + std::to_string(side.decideAttackTurn) +
                " breach@" + std::to_string(side.breachTurn) + " call to arms@" +
                std::to_string(side.callToArmsTurn) + " fight in the other's land@" +
                std::to_string(side.fightInEnemyLandTurn) + "\n";
    }
    return text + DescribeResult(run.result);
}

// The first turn at or before the bound, or a failure naming both.
void ExpectBy(uint32_t turn, uint32_t bound, const char* what, int32_t player)
{
    EXPECT_NE(turn, 0u) << "player " << player << " never: " << what;
    EXPECT_LE(turn, bound) << "player " << player << ": " << what;
}

} // namespace duel1scenario

TEST(Duel1Scenario, TwoComputerPlayersAndTheHeroesPlayToAResultWithinTheirBoundsGolden)
{
    if (const char* path = std::getenv("DEEPS_WRITE_GOLDEN")) {
        const duel1scenario::Run plain = duel1scenario::RunScenario(false, duel1scenario::kTurns);
        const duel1scenario::Run reloaded = duel1scenario::RunScenario(true, duel1scenario::kTurns);
        ASSERT_TRUE(duel1scenario::WriteGolden(path, plain.records, reloaded.records)) << path;
        GTEST_SKIP() << "golden values written to " << path << "\n" << duel1scenario::Describe(plain);
    }
    const duel1scenario::Run plain = duel1scenario::RunScenario(false);
    ASSERT_EQ(plain.records.size(), size_t(duel1scenario::kRunTurns));
    duel1scenario::ExpectGolden(plain.records);
#ifndef DEEPS_SCENARIO_SANITIZED
    // A second run from the same level in the same process gives the same
    // records: nothing the first run left behind changes the game. The
    // golden values already hold every turn of the run to one recorded in
    // another process, so the second run goes as far as its first turns
    // only (the whole run again took half this test's time).
    const duel1scenario::Run again = duel1scenario::RunScenario(false, duel1scenario::kRepeatTurns);
    EXPECT_EQ(ScenarioDriver::FirstDivergence(ScenarioDriver::Slice(plain.records, 0, again.records.size()),
                                              again.records),
              "");
    EXPECT_EQ(again.records.size(), size_t(duel1scenario::kRepeatTurns));
#endif
    if (plain.records.size() != size_t(duel1scenario::kTurns))
        return;
    SCOPED_TRACE(duel1scenario::Describe(plain));
    for (int32_t s = 0; s < 2; ++s) {
        const duel1scenario::Side& side = plain.sides[s];
        const int32_t number = s + 3;
        using namespace duel1scenario;
        ExpectBy(side.firstRoomTurn[kTreasury], 3000, "a treasury", number);
        ExpectBy(side.firstRoomTurn[kLair], 3000, "a lair", number);
        ExpectBy(side.firstRoomTurn[kHatchery], 3000, "a hatchery", number);
        ExpectBy(side.firstRoomTurn[kPortal], 6000, "the portal claimed", number);
        ExpectBy(side.threeCreaturesTurn, 6000, "three creatures arrived", number);
        ExpectBy(side.firstRoomTurn[kLibrary], 10000, "a library", number);
        ExpectBy(side.firstRoomTurn[kTraining], 10000, "a training room", number);
        const uint32_t bridge = std::max(side.firstRoomTurn[kWoodenBridge], side.firstRoomTurn[kStoneBridge]);
        EXPECT_NE(bridge, 0u) << "player " << number << " laid no bridge";
        EXPECT_GT(side.goldTilesDug, 0) << "player " << number << " mined no gold";
    }
    // Player 3 grows to ten creatures, trains them and attacks player 4.
    const duel1scenario::Side& west = plain.sides[0];
    const int32_t number = tools::kDuel1West;
    duel1scenario::ExpectBy(west.tenCreaturesTurn, 8000, "ten creatures", number);
    duel1scenario::ExpectBy(west.decideAttackTurn, 15000, "an attack decided on player 4", number);
    duel1scenario::ExpectBy(west.breachTurn, 15000, "a breach tunnel into player 4's land", number);
    duel1scenario::ExpectBy(west.callToArmsTurn, 15000, "the call to arms at the rally point", number);
    duel1scenario::ExpectBy(west.fightInEnemyLandTurn, 15000, "a fight in player 4's domain", number);
    // In that order: the tunnel follows the decision, the call the tunnel.
    EXPECT_LE(west.decideAttackTurn, west.breachTurn);
    EXPECT_LE(west.breachTurn, west.callToArmsTurn);
    // The heroes come and a heart falls: the game ends in a result.
    duel1scenario::ExpectResult(plain.result);
}

TEST(Duel1Scenario, SavedAndReadBackEveryTurnThenEveryHundredReachesTheResultAndHoldsItsOwnGoldenTurns)
{
    const duel1scenario::Run saved = duel1scenario::RunScenario(true, duel1scenario::kReadBackTurns);
    ASSERT_EQ(saved.records.size(), size_t(duel1scenario::kReadBackTurns));
    SCOPED_TRACE(duel1scenario::Describe(saved));
    // Every save reads back, and the save after each load gives the same
    // bytes as the save before it.
    for (const std::string& fault : saved.faults)
        ADD_FAILURE() << fault;
    gametest::ExpectGoldenBlocks(saved.records, duel1scenario::kReloadedBlocks,
                                 sizeof duel1scenario::kReloadedBlocks / sizeof duel1scenario::kReloadedBlocks[0],
                                 duel1scenario::kBlockRecords);
#ifndef DEEPS_SCENARIO_SANITIZED
    EXPECT_EQ(saved.records.back().Seed, duel1scenario::kReloadedSeed);
    EXPECT_EQ(saved.records.back().Checksum, duel1scenario::kReloadedChecksum);
    EXPECT_EQ(ScenarioDriver::Fingerprint(saved.records), duel1scenario::kReloadedFingerprint);
    // Read back along the way, the game reaches a result too.
    duel1scenario::ExpectResult(saved.result);
#endif
}
