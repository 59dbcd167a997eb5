// Umbrex spells and the call to arms over whole game turns, on a 64 x 64
// level made here with the sample definitions (the fixture writers, loaded
// with LoadLevel): player 3 owns a 60 x 60 square of claimed floor with a
// 5 x 5 heart (furnished by its room settings record) and rows of wall
// pillars across the middle, and 400 of the sample fighters stand in a
// block in its west half.
//
// - Spells/CanCastAtPoint: CPlayer::CanCastUmbrexSpellAtPoint for the call
//   to arms at a point of the player's own floor, checks and all. Budget:
//   under 1 us.
// - Spells/CallToArmsTurn: the call to arms cast (free of mana) at a point
//   in the east half, past the pillars; every creature enters the walk to
//   it (state 190, a route search each) and the next 40 turns are timed,
//   then the call is lifted and cast again on the other side, 6 times
//   after a first call that warms up.
//   Thread CPU time of one whole world turn (the cast counted in its first
//   turn), median, p99 and max in ms; the share of the creatures answering
//   the call (states 190-192 and the walks they start) and the route
//   searches a turn reported. Budget: a turn under 1.5 ms.
// No library does the same job, so there are no reference pairs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/SampleLevelBench.h"
#include "game/creatures/Creature.h"
#include "game/creatures/State.h"
#include "game/players/Player.h"
#include "game/things/ThingManager.h"

// The scenario driver (level loading into a private install folder) lives
// with the tests, in the library both link (deeps_scenario_support).
#include "game/support/ScenarioDriver.h"
#include "game/support/WorldTestSupport.h"

namespace {

namespace wd = fixtures::worlddata;

constexpr int32_t kSize = 64;
constexpr int32_t kCreatures = 400;
constexpr int32_t kTurnsPerCall = 40;
constexpr int32_t kCalls = 7;   // the first one the warm-up
constexpr const char* kLevelName = "Spells";

// Sample terrains.
constexpr uint8_t kRock = 1;
constexpr uint8_t kClaimedFloor = 8;
constexpr uint8_t kWall = 7;
constexpr uint8_t kHeartFloor = 12;
constexpr uint8_t kSettingValue = 14;
constexpr int32_t kHeartX = 30;   // its first tile; 5 x 5
constexpr int32_t kHeartY = 4;

uint8_t TerrainAt(int32_t x, int32_t y, uint8_t* owner)
{
    *owner = 3;
    if (x == 0 || y == 0 || x == kSize - 1 || y == kSize - 1) {
        *owner = 2;
        return kRock;
    }
    if (x >= kHeartX && x < kHeartX + 5 && y >= kHeartY && y < kHeartY + 5)
        return kHeartFloor;
    // Pillars across the middle: the walks to the call go round them.
    if (x >= 28 && x <= 35 && y >= 12 && y < kSize - 4 && (y % 6) < 3 && ((x + y / 6) % 3) == 0)
        return kWall;
    return kClaimedFloor;
}

fixtures::LevelFileSet SpellsLevelFiles()
{
    const auto players = samplebench::PlayerRecords({{3, kHeartX + 2, kHeartY + 2}});
    const fixtures::MapChunk map = samplebench::SquareMap(kSize, TerrainAt);
    fixtures::ThingsChunk things;
    samplebench::AddThing(things, wd::kThingRoomSettings,
                          fixtures::RoomSettingsThing(kHeartX + 2, kHeartY + 2, 0, 100, kSettingValue, 1));
    const uint8_t types[4] = {tools::kSampleBrawler, tools::kSampleArcher, tools::kSampleScout, tools::kSampleBrute};
    for (int32_t k = 0; k < kCreatures; ++k) {
        fixtures::CreatureThingFields fields;
        fields.column = 3 + k % 20;
        fields.row = 12 + k / 20 * 2;
        fields.type = types[k % 4];
        fields.flags = 0x09;   // a fighter, attackable
        samplebench::AddThing(things, wd::kThingPlayerCreature, fixtures::PlayerCreatureThing(fields, 0, 3));
    }
    return samplebench::LevelFiles(kLevelName, players, map, things);
}

bool LoadSpells(gametest::ScenarioDriver& driver, benchmark::State& state)
{
    if (!SpellsLevelFiles().WriteAll(driver.Environment().Folder()) || !driver.Load(kLevelName)) {
        state.SkipWithError(("the level did not load: " + driver.Environment().ReadMessageLog()).c_str());
        return false;
    }
    return true;
}

using samplebench::QuietOptions;
using samplebench::RouteSearches;
using samplebench::RunTurn;
using samplebench::ThreadUs;

// Player 3 after the level's first turn, with the call to arms available
// and mana for it; null (the benchmark skipped) when the level fails.
CPlayer* LoadedPlayer(gametest::ScenarioDriver& driver, benchmark::State& state)
{
    if (!LoadSpells(driver, state))
        return nullptr;
    RunTurn(driver);
    CPlayer* player = driver.World().Players.GetPlayerByNumber(3);
    if (!player) {
        state.SkipWithError("no player 3");
        return nullptr;
    }
    player->SetUmbrexSpellAvailability(tools::kSampleSpellCallToArms, 3);
    player->AddMaxMana(20000);
    player->AddMana(20000);
    return player;
}

CFixedVector TileCentre(int32_t column, int32_t row) { return CFixedVector{column * 4096 + 2048, row * 4096 + 2048, 0}; }

void BM_CanCastAtPoint(benchmark::State& state)
{
    gametest::ScenarioDriver driver(QuietOptions());
    CPlayer* player = LoadedPlayer(driver, state);
    if (!player)
        return;
    const CFixedVector point = TileCentre(45, 30);
    int64_t yes = 0;
    for (auto _ : state)
        yes += player->CanCastUmbrexSpellAtPoint(tools::kSampleSpellCallToArms, point, 0);
    state.counters["allowed"] = double(yes) / double(state.iterations());
}
BENCHMARK(BM_CanCastAtPoint)->Name("Spells/CanCastAtPoint")->Unit(benchmark::kNanosecond);

void BM_CallToArmsTurn(benchmark::State& state)
{
    gametest::ScenarioDriver driver(QuietOptions());
    CPlayer* player = LoadedPlayer(driver, state);
    if (!player)
        return;
    CWorld& world = driver.World();
    std::vector<double> ms;
    double gathering = 0;
    double turns = 0;
    uint64_t routes = 0;
    for (auto _ : state) {
        for (int32_t call = 0; call < kCalls; ++call) {
            // Alternately east and west of the pillars.
            const CFixedVector point = call % 2 == 0 ? TileCentre(50, 36) : TileCentre(10, 30);
            player->EndCallToArms();
            const uint64_t before = RouteSearches(world);
            const double c0 = ThreadUs();
            const int32_t cast = player->CastUmbrexSpellAtPoint(tools::kSampleSpellCallToArms, point, CPlayer::kCastFree);
            const double c1 = ThreadUs();
            if (!cast) {
                state.SkipWithError("the call to arms was not cast");
                return;
            }
            // The cast's own turn: the banner lands and the creatures set off.
            for (int32_t turn = 0; turn < kTurnsPerCall; ++turn) {
                const double t0 = ThreadUs();
                RunTurn(driver);
                const double t1 = ThreadUs();
                if (call == 0)
                    continue;   // the first call is the warm-up
                ms.push_back((t1 - t0 + (turn == 0 ? c1 - c0 : 0)) / 1e3);
                // Answering the call: in states 190-192, or walking for
                // them (the utility movement state).
                int32_t called = 0;
                WalkTagList<CThing>(world.Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
                    called += (static_cast<CCreature*>(thing)->Flags & kCreatureCallToArmsOn) ? 1 : 0;
                });
                gathering += double(called) / double(kCreatures);
                turns += 1;
            }
            if (call != 0)
                routes += RouteSearches(world) - before;
        }
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["max_ms"] = ms.back();
    state.counters["share_called"] = turns > 0 ? gathering / turns : 0;
    state.counters["routes_per_turn"] = turns > 0 ? double(routes) / turns : 0;
    state.counters["creatures"] = double(world.Things.GetCount(kThingCreature));
}
BENCHMARK(BM_CallToArmsTurn)->Name("Spells/CallToArmsTurn")->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
