// A whole game turn on a full level: the packet stamped with the world's
// seed and checksum as the game manager's turn source does, then
// CWorld::ProcessGameTurn.
//
// The level is written with the fixture writers (the sample and arena
// definition files: terrain, global values, creature types, objects,
// shots, traps, doors, the arena's spells and casters) and loaded with
// LoadLevel, so every definition comes from files. Its map is a grid of
// rooms of 15 x 15 floor tiles inside walls of rock, each wall crossed by a
// gap two tiles wide in its middle; 7 players (1 the heroes, 2 neutral,
// 3 to 7 keepers); the creature pool split over six sides (an eighth of it
// heroes, the rest the five keepers' armies, each with workers, sample
// fighters of every category and the arena's casters and fighters), each
// army in a room of its own on the map's edge; traps before each keeper's
// army, gold piles and chickens in the rooms between.
//
// Two scenarios, orders given at the start of each turn as a player's
// hand would (inside the timed part: the routes they plan are the turn's
// work too):
// - mixed: the armies stay at their bases; every third creature, when
//   idle, is sent walking to another room, picked by a fixed sequence;
// - battle: every idle fighter of the six sides is sent to the middle of
//   the map.
//
// The benchmark keeps the count it names: after each turn (outside the
// timed part) every creature of the level's armies that is gone is
// replaced by a new one of the same type and owner in its side's room, so
// that the named count stands at the start of every timed turn. The live
// count is reported beside the figures: "live_min", the fewest creatures
// on the map at the start of a timed turn, and "dying_mean", how many of
// them were dying after the turn (still on the map, no longer fighting).
//
// 100 turns of warm-up, then 2,000 timed turns. Counters: thread CPU time
// of one turn (median, p99, max, in ms), fights per turn (creatures in a
// fighting state after the turn), route searches per turn, triangles the
// searches expanded per route, gate routes copied from the kept ones per
// turn and creatures replaced per turn. The final
// checksum after the run is compared with the one this level and scenario
// gave when the benchmark was last recorded: any change to the work (or to
// a rule) is an error, not a figure.
//
// World_turn/<scenario>/<size>/<creatures>: sizes 64, 128 and 256 with the
// whole pool (448), and 128 with 56, 112 and 224 creatures.
//
// World_turn/duel1/<first turn>: the level Duel1 played by its two
// computer players with no command from outside (as its golden scenario
// plays it), run untimed to the first turn, then 1,000 turns timed: the
// early game (turn 100) and the late game (turn 30,000), whose turn should
// cost at most 1.5 times the early one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/nav/NavigationSystem.h"
#include "game/nav/NavigationSystemMap.h"
#include "game/things/ThingManager.h"
#include "game/world/Map.h"
#include "game/world/World.h"
#include "library/LogFile.h"
#include "tools/ArenaLevel.h"
#include "tools/SampleLevel.h"

// The scenario driver (level loading into a private install folder) lives
// with the tests, in the library both link (deeps_scenario_support).
#include "game/support/ScenarioDriver.h"
#include "game/support/WorldTestSupport.h"
#include "library/Settings.h"
#include "tools/Duel1Level.h"

namespace {

using fixtures::RecordBytes;
namespace wd = fixtures::worlddata;

constexpr int32_t kWarmUpTurns = 100;
constexpr int32_t kTimedTurns = 2000;

// DEEPS_WORLD_TURN_TURNS=N times N turns instead (for a profiler's short
// run); the final checksum is then not compared.
int32_t TimedTurns()
{
    const char* turns = std::getenv("DEEPS_WORLD_TURN_TURNS");
    const int32_t n = turns ? std::atoi(turns) : 0;
    return n > 0 ? n : kTimedTurns;
}
constexpr int32_t kCell = 16;   // room pitch: 15 floor tiles and a wall

// Sample terrain ids.
constexpr uint8_t kRock = 1;
constexpr uint8_t kFloor = 3;

constexpr const char* kLevelName = "Turns";

enum class Scenario { Mixed, Battle };

uint8_t TerrainAt(int32_t size, int32_t x, int32_t y)
{
    if (x == 0 || y == 0 || x == size - 1 || y == size - 1)
        return kRock;
    const int32_t ix = x % kCell;
    const int32_t iy = y % kCell;
    // Walls on the last line of every cell, a two-tile gap in the middle.
    if (ix == kCell - 1 && !(iy == 7 || iy == 8))
        return kRock;
    if (iy == kCell - 1 && !(ix == 7 || ix == 8))
        return kRock;
    return kFloor;
}

// The six sides' rooms (cell column, cell row): the corners and the middles
// of the north and south edges.
struct Cell {
    int32_t cx, cy;
};
void SideCells(int32_t size, Cell out[6])
{
    const int32_t g = size / kCell;
    out[0] = {0, 0};
    out[1] = {g - 1, 0};
    out[2] = {0, g - 1};
    out[3] = {g - 1, g - 1};
    out[4] = {g / 2, 0};
    out[5] = {g / 2 - 1, g - 1};
}

// Tile i of a room, filling its 14 x 14 inside from the north-west corner.
void RoomTile(const Cell& cell, int32_t i, int32_t* column, int32_t* row)
{
    *column = cell.cx * kCell + 1 + i % 14;
    *row = cell.cy * kCell + 1 + (i / 14) % 14;
}

fixtures::CreatureThingFields At(int32_t column, int32_t row, uint8_t type, uint8_t flags)
{
    fixtures::CreatureThingFields fields;
    fields.column = column;
    fields.row = row;
    fields.type = type;
    fields.flags = flags;
    return fields;
}

// The level's own files beside the sample and arena files.
fixtures::LevelFileSet MakeTurnLevelFiles(int32_t size, int32_t creatures)
{
    fixtures::LevelFileSet files = tools::MakeArenaLevelFiles();
    // Appended, not "std::string(...) + name": inlined that way g++ 12 warns
    // of a copy out of bounds that does not happen (-Warray-bounds).
    std::string maps = "data/editor/Maps/";
    maps += kLevelName;
    std::string listed = "data\\editor\\Maps\\";
    listed += kLevelName;
    auto shared = [](const char* name) { return std::string("data\\editor\\") + name; };

    std::vector<std::vector<uint8_t>> players;
    players.push_back(fixtures::PlayerRecord(1, 0, 0, 0, 0, "").Bytes());
    players.push_back(fixtures::PlayerRecord(2, 0, 0, 0, 0, "").Bytes());
    for (int32_t number = 3; number <= 7; ++number)
        players.push_back(fixtures::PlayerRecord(number, 5000, 0, 8, 8, "").Bytes());

    fixtures::MapChunk map;
    map.width = size;
    map.height = size;
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x)
            fixtures::AppendMapTile(map.tiles, TerrainAt(size, x, y), 2);

    // The armies: side 0 the heroes (an eighth of the pool), sides 1 to 5
    // players 3 to 7, the rest in turn.
    constexpr uint8_t kFighterFlags = 0x09;   // fighter, attackable
    constexpr uint8_t kWorkerFlags = 0x08;
    const uint8_t sample[5] = {tools::kSampleBrawler, tools::kSampleArcher, tools::kSampleGuard, tools::kSampleScout,
                               tools::kSampleBrute};
    Cell sides[6];
    SideCells(size, sides);
    fixtures::ThingsChunk things;
    auto add = [&](int32_t kind, const RecordBytes& record) {
        fixtures::ThingEntry entry;
        entry.kind = kind;
        entry.bytes = record.Bytes();
        things.things.push_back(entry);
    };
    const int32_t heroes = creatures / 8;
    int32_t placed[6] = {};
    for (int32_t i = 0; i < heroes; ++i) {
        int32_t column = 0, row = 0;
        RoomTile(sides[0], placed[0]++ * 2, &column, &row);
        add(wd::kThingHeroCreature,
            fixtures::HeroCreatureThing(At(column, row, sample[i % 5], kFighterFlags), 0, 0, 0, 2, 255, 0));
    }
    for (int32_t i = 0; i < creatures - heroes; ++i) {
        const int32_t side = 1 + i % 5;
        const int32_t n = placed[side]++;
        int32_t column = 0, row = 0;
        RoomTile(sides[side], n * 2 + (n / 7) % 2, &column, &row);
        uint8_t type = sample[n % 5];
        uint8_t flags = kFighterFlags;
        if (n % 8 == 0) {
            type = tools::kSampleWorker;
            flags = kWorkerFlags;
        } else if (n % 8 == 3) {
            type = uint8_t(50 + (n / 8) % 7);   // the arena's casters and fighters
        }
        add(wd::kThingPlayerCreature, fixtures::PlayerCreatureThing(At(column, row, type, flags), 0, uint8_t(2 + side)));
    }
    // Traps in front of each keeper's room, gold and food in the rooms
    // between.
    for (int32_t side = 1; side < 6; ++side) {
        const Cell& cell = sides[side];
        for (int32_t t = 0; t < 4; ++t) {
            const int32_t column = cell.cx * kCell + 3 + 3 * t;
            const int32_t row = cell.cy * kCell + (cell.cy == 0 ? 13 : 1);
            add(wd::kThingTrap, fixtures::TrapThing(column, row, uint8_t(t % 2 == 0 ? tools::kSampleSentryTrap
                                                                                  : tools::kSamplePressureTrap),
                                                    uint8_t(2 + side), 1));
        }
    }
    const int32_t g = size / kCell;
    for (int32_t cy = 1; cy < g - 1; ++cy) {
        for (int32_t cx = 0; cx < g; ++cx) {
            add(wd::kThingObject, fixtures::ObjectThing(cx * kCell + 4, cy * kCell + 4, uint8_t(1 + (cx + cy) % 3), 2, 0,
                                                        100 + 50 * ((cx + cy) % 3)));
            add(wd::kThingObject, fixtures::ObjectThing(cx * kCell + 10, cy * kCell + 10, 9, 2));
        }
    }

    fixtures::LevelChunk level;
    RecordBytes information(wd::kLevelInformationSize);
    information.WideText(wd::kInfoNameAt, u"Turns", 64);
    information.U16(wd::kInfoTicksPerSecondAt, 4);
    information.WideText(wd::kInfoTitleAt, u"Turns", 32);
    level.information = information.Bytes();
    level.files = {
        {0, shared("Terrain.vwd")},
        {0, shared("GlobalVariables.vwd")},
        {0, shared("Maps\\Sample1Variables.vld")},
        {0, shared("Maps\\Arena1Variables.vld")},
        {0, shared("Creatures.vwd")},
        {0, shared("Objects.vwd")},
        {0, shared("Shots.vwd")},
        {0, shared("Traps.vwd")},
        {0, shared("Doors.vwd")},
        {0, shared("Maps\\Sample1Shots.vwd")},
        {0, shared("Maps\\Arena1Shots.vwd")},
        {0, shared("Maps\\Arena1Spells.vwd")},
        {0, shared("Maps\\Arena1Creatures.vwd")},
        {0, listed + "Players.vld"},
        {0, listed + "Map.vld"},
        {0, listed + "Things.vld"},
        {0, listed + "Triggers.vld"},
    };
    files.Add(maps + ".vwd", fixtures::WorldDataWriter().AddLevel(level).Build());
    files.Add(maps + "Players.vld", fixtures::WorldDataWriter().AddRecords(wd::kPlayer, players).Build());
    files.Add(maps + "Map.vld", fixtures::WorldDataWriter().AddMap(map).Build());
    files.Add(maps + "Things.vld", fixtures::WorldDataWriter().AddThings(things).Build());
    files.Add(maps + "Triggers.vld", fixtures::WorldDataWriter().AddTriggers(fixtures::TriggersChunk{}).Build());
    return files;
}

double ThreadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

int32_t Centre(int32_t tile) { return tile * 4096 + 2048; }

// The orders between turns. Creatures are visited in the order of their
// tags, so the orders are the same on every run.
class Orders {
public:
    Orders(CWorld& world, int32_t size, Scenario scenario) : m_world(world), m_size(size), m_scenario(scenario) {}

    // The creatures in the order of their tags, listed before the timed
    // part (the listing is the benchmark's, not the game's work); nothing
    // changes between it and Give.
    void List()
    {
        m_creatures.clear();
        WalkTagList<CThing>(m_world.Things.ThingsList[kThingCreature], &CThing::TypeNode,
                            [&](CThing* thing) { m_creatures.push_back(static_cast<CCreature*>(thing)); });
        std::sort(m_creatures.begin(), m_creatures.end(),
                  [](const CCreature* a, const CCreature* b) { return a->TagId < b->TagId; });
    }

    void Give()
    {
        const int32_t g = m_size / kCell;
        for (CCreature* c : m_creatures) {
            if (c->State.GetGroup() != kStateGroupIdle || c->IsDying())
                continue;
            if (m_scenario == Scenario::Mixed) {
                if (c->TagId % 3 != 0)
                    continue;
                // The next room of a fixed sequence.
                m_next = m_next * 1103515245u + 12345u;
                const int32_t cx = int32_t((m_next >> 8) % uint32_t(g));
                const int32_t cy = int32_t((m_next >> 16) % uint32_t(g));
                const int32_t column = cx * kCell + 2 + int32_t((m_next >> 24) % 11u);
                const int32_t row = cy * kCell + 2 + int32_t((m_next >> 4) % 11u);
                c->State.InitMovementToPosition(Centre(column), Centre(row), kCreatureStateIdle, 0);
            } else {
                if (!(c->FlagsByte & kCreatureFighter))
                    continue;
                // Near the middle room's centre, spread over a few tiles.
                const int32_t middle = (g / 2) * kCell - 8;
                const int32_t column = middle + int32_t(c->TagId % 7) - 3;
                const int32_t row = middle + int32_t((c->TagId / 7) % 7) - 3;
                c->State.InitMovementToPosition(Centre(column), Centre(row), kCreatureStateIdle, 0);
            }
        }
    }

private:
    CWorld& m_world;
    int32_t m_size;
    Scenario m_scenario;
    uint32_t m_next = 1;
    std::vector<CCreature*> m_creatures;
};

int32_t CountFighting(CWorld& world)
{
    int32_t fighting = 0;
    WalkTagList<CThing>(world.Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
        fighting += static_cast<CCreature*>(thing)->State.GetGroup() == kStateGroupFighting;
    });
    return fighting;
}

// Keeps the level's armies at their count: each creature placed by the
// level is remembered with its type, owner, flags and side; after a turn,
// each one no longer on the map is replaced by a new one of the same kind
// in its side's room (the tiles taken in turn, so that replacements do not
// stack on one tile).
class Replacer {
public:
    Replacer(CWorld& world, int32_t size) : m_world(world) { SideCells(size, m_sides); }

    // Called once after the load: the creatures of the level, by tag, each
    // with the side whose room it stands in.
    void Remember()
    {
        for (CCreature* c : Creatures()) {
            Kind kind;
            kind.type = c->TypeId;
            kind.owner = c->PlayerId;
            kind.flags = c->FlagsByte;
            const int32_t cx = (c->Position.x >> 12) / kCell;
            const int32_t cy = (c->Position.y >> 12) / kCell;
            for (int32_t side = 0; side < 6; ++side)
                if (m_sides[side].cx == cx && m_sides[side].cy == cy)
                    kind.side = side;
            m_kinds[c->TagId] = kind;
        }
    }

    // Replaces every remembered creature no longer on the map; returns how
    // many were made.
    int32_t Replace()
    {
        std::set<uint16_t> present;
        for (CCreature* c : Creatures())
            present.insert(c->TagId);
        std::vector<Kind> gone;
        for (auto it = m_kinds.begin(); it != m_kinds.end();) {
            if (present.count(it->first) == 0) {
                gone.push_back(it->second);
                it = m_kinds.erase(it);
            } else {
                ++it;
            }
        }
        int32_t made = 0;
        for (const Kind& kind : gone) {
            int32_t column = 0, row = 0;
            RoomTile(m_sides[kind.side], m_next[kind.side]++ % 196, &column, &row);
            CCreature* creature = nullptr;
            const CFixedVector at{Centre(column), Centre(row), 0};
            if (!m_world.Things.NewCreature(kind.type, kind.owner, at, &creature) || !creature)
                continue;
            creature->SetFighter(kind.flags & 1);
            for (int32_t bit = 1; bit <= 6; ++bit)
                creature->SetFlagsBit(bit, (kind.flags >> bit) & 1);
            m_kinds[creature->TagId] = kind;
            ++made;
        }
        return made;
    }

private:
    struct Kind {
        uint8_t type = 0;
        uint16_t owner = 0;
        uint8_t flags = 0;
        int32_t side = 0;
    };

    std::vector<CCreature*> Creatures()
    {
        std::vector<CCreature*> creatures;
        WalkTagList<CThing>(m_world.Things.ThingsList[kThingCreature], &CThing::TypeNode,
                            [&](CThing* thing) { creatures.push_back(static_cast<CCreature*>(thing)); });
        std::sort(creatures.begin(), creatures.end(),
                  [](const CCreature* a, const CCreature* b) { return a->TagId < b->TagId; });
        return creatures;
    }

    CWorld& m_world;
    Cell m_sides[6];
    int32_t m_next[6] = {};
    std::map<uint16_t, Kind> m_kinds;
};

int32_t CountDying(CWorld& world)
{
    int32_t dying = 0;
    WalkTagList<CThing>(world.Things.ThingsList[kThingCreature], &CThing::TypeNode,
                        [&](CThing* thing) { dying += static_cast<CCreature*>(thing)->IsDying() ? 1 : 0; });
    return dying;
}

// The final checksum of every configuration, recorded when the benchmark
// last changed its work (the replacement of the dead and the orders inside
// the turn); a rule that moves it on purpose records it again.
struct Expected {
    Scenario scenario;
    int32_t size;
    int32_t creatures;
    uint32_t checksum;
};
constexpr Expected kExpected[] = {
    {Scenario::Mixed, 64, 448, 0x573ad71au},
    {Scenario::Mixed, 128, 56, 0x775ac6e6u},
    {Scenario::Mixed, 128, 112, 0xc52151b6u},
    {Scenario::Mixed, 128, 224, 0x2c50711eu},
    {Scenario::Mixed, 128, 448, 0xe6335c51u},
    {Scenario::Mixed, 256, 448, 0xfcb3cfefu},
    {Scenario::Battle, 64, 448, 0xa9bfe529u},
    {Scenario::Battle, 128, 56, 0xb302b727u},
    {Scenario::Battle, 128, 112, 0x68a6a2f6u},
    {Scenario::Battle, 128, 224, 0x03e780cfu},
    {Scenario::Battle, 128, 448, 0xcb362fd2u},
    {Scenario::Battle, 256, 448, 0x397344f8u},
};

void WorldTurn(benchmark::State& state, Scenario scenario, int32_t size, int32_t creatures)
{
    gametest::ScenarioDriver::Options options;
    options.HashWorldLog = false;
    gametest::ScenarioDriver driver(std::move(options));
    if (!MakeTurnLevelFiles(size, creatures).WriteAll(driver.Environment().Folder()) || !driver.Load(kLevelName)) {
        state.SkipWithError(("the level did not load: " + driver.Environment().ReadMessageLog()).c_str());
        return;
    }
    CWorld& world = driver.World();
    CGameManager& manager = driver.Manager();
    NavigationSystemMap* nav = world.Map.Navigation ? &world.Map.Navigation->GetMap() : nullptr;
    Orders orders(world, size, scenario);
    Replacer replacer(world, size);
    replacer.Remember();
    std::vector<double> ms;
    const int32_t timedTurns = TimedTurns();
    ms.reserve(size_t(timedTurns));
    int64_t fights = 0;
    int64_t replaced = 0;
    int64_t dying = 0;
    int32_t liveMin = kCreaturePoolSize;
    uint64_t searches = 0;
    uint64_t expanded = 0;
    uint64_t gatesReused = 0;
    for (auto _ : state) {
        for (int32_t turn = 0; turn < kWarmUpTurns + timedTurns; ++turn) {
            const int32_t made = replacer.Replace();
            const int32_t live = world.Things.GetCount(kThingCreature);
            const uint64_t searchesBefore = nav ? nav->Stats().RouteSearches : 0;
            const uint64_t expandedBefore = nav ? nav->Stats().TrianglesExpanded : 0;
            const uint64_t gatesBefore = nav ? nav->Stats().GateRoutesReused : 0;
            orders.List();
            const double t0 = ThreadMs();
            orders.Give();
            TurnPacket packet;
            packet.GameTurn = manager.GameTurn;
            packet.RandomSeed = world.GetGameSeed();
            packet.SeedPresent = 1;
            packet.Checksum = world.ComputeChecksum();
            packet.ChecksumPresent = 1;
            world.ProcessGameTurn(packet);
            const double t1 = ThreadMs();
            ++manager.GameTurn;
            if (turn < kWarmUpTurns)
                continue;
            ms.push_back(t1 - t0);
            replaced += made;
            liveMin = std::min(liveMin, live);
            searches += (nav ? nav->Stats().RouteSearches : 0) - searchesBefore;
            expanded += (nav ? nav->Stats().TrianglesExpanded : 0) - expandedBefore;
            gatesReused += (nav ? nav->Stats().GateRoutesReused : 0) - gatesBefore;
            fights += CountFighting(world);
            dying += CountDying(world);
        }
    }
    const uint32_t checksum = world.ComputeChecksum();
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["max_ms"] = ms.back();
    state.counters["fights_per_turn"] = double(fights) / double(ms.size());
    state.counters["routes_per_turn"] = double(searches) / double(ms.size());
    state.counters["expanded_per_route"] = searches ? double(expanded) / double(searches) : 0.0;
    state.counters["gates_kept_per_turn"] = double(gatesReused) / double(ms.size());
    state.counters["creatures"] = double(creatures);
    state.counters["live_min"] = double(liveMin);
    state.counters["dying_mean"] = double(dying) / double(ms.size());
    state.counters["replaced_per_turn"] = double(replaced) / double(ms.size());
    char label[32];
    std::snprintf(label, sizeof label, "checksum %08x", checksum);
    state.SetLabel(label);
    for (const Expected& e : kExpected) {
        if (e.scenario == scenario && e.size == size && e.creatures == creatures && timedTurns == kTimedTurns &&
            e.checksum != checksum) {
            char why[96];
            std::snprintf(why, sizeof why, "final checksum %08x, expected %08x", checksum, e.checksum);
            state.SkipWithError(why);
        }
    }
}

// Duel1 as its golden scenario plays it: a multiplayer game, player 4 by
// preset 0 of a custom game's slot.
void DuelTurn(benchmark::State& state, int32_t firstTurn)
{
    int32_t* kinds = GetSettings().Game.ComputerPlayerKinds;
    constexpr size_t kSlots = sizeof(CGameSettings::ComputerPlayerKinds) / sizeof(int32_t);
    std::vector<int32_t> saved(kinds, kinds + kSlots);
    kinds[tools::kDuel1East] = 0;
    gametest::ScenarioDriver::Options options;
    options.GameMode = 2;
    options.HashWorldLog = false;
    gametest::ScenarioDriver driver(std::move(options));
    if (!tools::MakeDuel1LevelFiles().WriteAll(driver.Environment().Folder()) ||
        !driver.Load(tools::kDuel1LevelName)) {
        std::copy(saved.begin(), saved.end(), kinds);
        state.SkipWithError(("the level did not load: " + driver.Environment().ReadMessageLog()).c_str());
        return;
    }
    CWorld& world = driver.World();
    for (int32_t turn = 0; turn < firstTurn; ++turn)
        driver.RunTurn();
    const int32_t timedTurns = std::min(TimedTurns(), 1000);
    std::vector<double> ms;
    ms.reserve(size_t(timedTurns));
    int64_t creatures = 0;
    int64_t things = 0;
    for (auto _ : state) {
        for (int32_t turn = 0; turn < timedTurns; ++turn) {
            creatures += world.Things.GetCount(kThingCreature);
            for (int32_t kind = 0; kind < kThingKindCount; ++kind)
                things += world.Things.GetCount(kind);
            const double t0 = ThreadMs();
            driver.RunTurn();
            ms.push_back(ThreadMs() - t0);
        }
    }
    std::copy(saved.begin(), saved.end(), kinds);
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["max_ms"] = ms.back();
    state.counters["live_mean"] = double(creatures) / double(ms.size());
    state.counters["things_mean"] = double(things) / double(ms.size());
    char label[32];
    std::snprintf(label, sizeof label, "checksum %08x", world.ComputeChecksum());
    state.SetLabel(label);
}

void Register(Scenario scenario, int32_t size, int32_t creatures)
{
    const std::string name = std::string("World_turn/") + (scenario == Scenario::Mixed ? "mixed/" : "battle/") +
                             std::to_string(size) + "/" + std::to_string(creatures);
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) { WorldTurn(s, scenario, size, creatures); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
}

const int kRegistered = [] {
    for (Scenario scenario : {Scenario::Mixed, Scenario::Battle}) {
        Register(scenario, 128, kCreaturePoolSize);
        Register(scenario, 64, kCreaturePoolSize);
        Register(scenario, 256, kCreaturePoolSize);
        Register(scenario, 128, kCreaturePoolSize / 4);
        Register(scenario, 128, kCreaturePoolSize / 2);
        Register(scenario, 128, kCreaturePoolSize / 8);
    }
    for (int32_t firstTurn : {100, 30000}) {
        const std::string name = "World_turn/duel1/" + std::to_string(firstTurn);
        benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) { DuelTurn(s, firstTurn); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    return 0;
}();

} // namespace
