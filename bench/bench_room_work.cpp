// The rooms where creatures work:
// - RoomWork/Turn: whole game turns of a 64 x 64 level made here with the
//   sample definitions: players 3 to 6 each rule a 30 x 30 quarter of
//   claimed floor with a heart, a treasury of 15 piles of 3,000 gold, 2
//   libraries, 2 workshops and 2 training rooms of 5 x 5 tiles (furnished
//   by their room types) and 60 creatures, 30 scholars and 30 smiths, with
//   20 trap blueprints each to make crates for. 200 turns of warm-up, then
//   1,000 timed turns: thread CPU time of one turn, median, p99 and max in
//   ms, and the creatures researching, manufacturing and training (in the
//   job's states or walking to one) on average (goal: a turn under
//   1.5 ms). The research order's items need 50 times their points here,
//   so that research lasts the whole run.
// - A researcher's choice of furniture in a library
//   (CRoom::FindResearchSpot) with 16 desks and bookcases and 20 creatures
//   in the room, 15 of them heading for a piece each so that only the
//   farthest is free (goal: under 10 us a search); the placing of 60
//   crates in a workshop (CRoom::ArrangeCrates, goal: under 30 us); the
//   withdrawal of an order from a full ring of 128 manufacture orders
//   (goal: under 2 us).
// No library does the same job, so there are no reference pairs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "bench/CreatureBenchWorld.h"
#include "bench/RoomBenchWorld.h"
#include "bench/SampleLevelBench.h"
#include "game/creatures/State.h"
#include "game/players/Player.h"
#include "game/players/ManufactureList.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"

// The scenario driver (level loading into a private install folder) lives
// with the tests, in the library both link (deeps_scenario_support).
#include "game/support/ScenarioDriver.h"
#include "game/support/WorldTestSupport.h"

namespace {

using roombench::Centre;
using roombench::kSideTiles;
using roombench::kX0;
using roombench::kY0;

constexpr uint8_t kLibrary = 6;
constexpr uint8_t kDesk = 58;
constexpr uint8_t kBookCase = 64;
constexpr uint8_t kWorkshop = 10;
constexpr uint8_t kTrapCrate = 105;
constexpr int32_t kCrates = 60;
constexpr int32_t kFurniture = 16;
constexpr int32_t kResearchers = 20;
void BM_FindResearchSpot(benchmark::State& state)
{
    roombench::RoomBenchWorld bench("room_work", {kLibrary}, kLibrary, [](creaturebench::CreatureBenchWorld& w) {
        for (uint8_t id : {kDesk, kBookCase}) {
            ObjectTypeData& type = w.ObjectTypes.Records[w.ObjectTypes.Used++];
            type.TypeId = id;
            type.Width = 800;
            type.Health = 100;
        }
    });
    CRoom* library = bench.room;
    if (!library) {
        state.SkipWithError("the library cannot be built");
        return;
    }
    creaturebench::CreatureBenchWorld& world = bench.world;
    const uint16_t owner = world.PlayerTag(3);
    // Four rows of four pieces, the nearest to the researcher first.
    CObject* furniture[kFurniture] = {};
    for (int32_t i = 0; i < kFurniture; ++i) {
        const CFixedVector at{Centre(kX0 + 1 + (i % 4) * 2), Centre(kY0 + 1 + (i / 4) * 2), 0};
        if (!world.Things.CreateObject(i % 2 ? kBookCase : kDesk, owner, at, &furniture[i]) || !furniture[i]) {
            state.SkipWithError("the furniture cannot be made");
            return;
        }
        furniture[i]->SetKindU8(0, 2);   // double-sided bookcases
        library->AddAutoPlacedObject(furniture[i]);
    }
    CCreature* researchers[kResearchers] = {};
    for (int32_t i = 0; i < kResearchers; ++i) {
        CCreature* c = world.Creatures()[size_t(i)];
        // On the top row, off every standing place.
        c->MoveToWithoutFloorCheck(CFixedVector{Centre(kX0 + i % kSideTiles), Centre(kY0), 0});
        library->AddCreature(c);
        if (i < kFurniture - 1) {
            c->State.Data.SetI32(20, furniture[i]->Position.x);
            c->State.Data.SetI32(24, furniture[i]->Position.y);
        }
        researchers[i] = c;
    }
    CCreature* asking = researchers[kResearchers - 1];
    asking->MoveToWithoutFloorCheck(CFixedVector{Centre(kX0), Centre(kY0), 0});
    CObject* chosen = nullptr;
    CFixedVector point;
    for (auto _ : state) {
        benchmark::DoNotOptimize(library->FindResearchSpot(asking, &chosen, &point));
        benchmark::DoNotOptimize(chosen);
    }
    if (chosen != furniture[kFurniture - 1])
        state.SkipWithError("the free piece was not chosen");
}
BENCHMARK(BM_FindResearchSpot)->Unit(benchmark::kMicrosecond);

// A workshop of 8 x 8 tiles holding 60 crates, placed again each time as
// the release of a crate does.
void BM_ArrangeCrates(benchmark::State& state)
{
    roombench::RoomBenchWorld bench("room_work_crates", {kWorkshop}, kWorkshop, [](creaturebench::CreatureBenchWorld& w) {
        ObjectTypeData& crate = w.ObjectTypes.Records[w.ObjectTypes.Used++];
        crate.TypeId = kTrapCrate;
        crate.Width = 800;
        crate.Health = 100;
    });
    CRoom* workshop = bench.room;
    if (!workshop) {
        state.SkipWithError("the workshop cannot be built");
        return;
    }
    creaturebench::CreatureBenchWorld& world = bench.world;
    const uint16_t owner = world.PlayerTag(3);
    for (int32_t i = 0; i < kCrates; ++i) {
        CObject* crate = nullptr;
        if (!world.Things.CreateObject(kTrapCrate, owner, CFixedVector{Centre(kX0), Centre(kY0), 0}, &crate) ||
            !crate || workshop->AddObject(crate) != 1) {
            state.SkipWithError("the crates cannot be made");
            return;
        }
    }
    int32_t placed = 0;
    for (auto _ : state) {
        placed = workshop->ArrangeCrates();
        benchmark::DoNotOptimize(placed);
    }
    if (placed != 1)
        state.SkipWithError("the crates did not all find a place");
}
BENCHMARK(BM_ArrangeCrates)->Unit(benchmark::kMicrosecond);

// A full ring that wraps (its first order at place 100) whose second order
// is the one withdrawn, so that the 126 later orders close the gap: the
// longest a withdrawal can take. Each iteration works on a fresh copy of
// the ring (2 KB), which the time includes.
void BM_RemoveItemFromAFullRing(benchmark::State& state)
{
    ManufactureList full;
    full.Construct();
    full.Opened = 1;
    full.StartIndex = 100;
    full.NextFreeIndex = 100;
    full.NumberOfUsedItems = uint8_t(kManufactureItems);
    for (int32_t i = 0; i < kManufactureItems; ++i) {
        full.Items[i].Type = kManufactureTrap;
        full.Items[i].TypeId = 1;
        full.Items[i].ManufactureRequired = 100;
    }
    full.Items[101].TypeId = 2;
    int32_t answer = 0;
    for (auto _ : state) {
        ManufactureList list = full;
        answer = list.RemoveItem(kManufactureTrap, 2);
        benchmark::DoNotOptimize(answer);
        benchmark::DoNotOptimize(list.Items);
    }
    if (answer != 0)
        state.SkipWithError("a later order answers 0");
}
BENCHMARK(BM_RemoveItemFromAFullRing)->Unit(benchmark::kMicrosecond);

// --- Whole turns of four domains at work ---

namespace work {

namespace wd = fixtures::worlddata;

constexpr const char* kLevelName = "RoomWork";
constexpr int32_t kSide = 64;
constexpr int32_t kQuarter = 30;
constexpr int32_t kCreaturesPerPlayer = 60;
constexpr int32_t kBlueprintsPerPlayer = 20;
constexpr int32_t kWarmUpTurns = 200;
constexpr int32_t kTimedTurns = 1000;
// Sample terrains: shared, then the room floors of Sample1's own file.
constexpr uint8_t kRock = 1;
constexpr uint8_t kFloor = 3;
constexpr uint8_t kClaimedFloor = 8;
constexpr uint8_t kTreasuryFloor = 9;
constexpr uint8_t kHeartFloor = 12;
constexpr uint8_t kGoldBag = 3;
constexpr int32_t kGoldPerPile = 3000;
constexpr uint8_t kLibraryFloor = 13;
constexpr uint8_t kWorkshopFloor = 15;
constexpr uint8_t kTrainingFloor = 16;
constexpr uint8_t kSettingValue = 14;
constexpr int32_t kPlaceTrap = 52;   // the world command

struct Rect {
    int32_t x0, y0, x1, y1;
    uint8_t floor;
};
// A quarter's rooms, relative to its corner.
constexpr Rect kRooms[] = {
    {1, 1, 5, 5, kHeartFloor},        {8, 1, 12, 3, kTreasuryFloor},
    {1, 8, 5, 12, kLibraryFloor},     {8, 8, 12, 12, kLibraryFloor},
    {15, 8, 19, 12, kWorkshopFloor},  {22, 8, 26, 12, kWorkshopFloor},
    {1, 15, 5, 19, kTrainingFloor},   {8, 15, 12, 19, kTrainingFloor},
};

int32_t OriginX(int32_t number) { return 1 + ((number - 3) % 2) * 32; }
int32_t OriginY(int32_t number) { return 1 + ((number - 3) / 2) * 32; }

uint8_t TerrainAt(int32_t x, int32_t y, uint8_t* owner)
{
    *owner = 2;
    if (x == 0 || y == 0 || x == kSide - 1 || y == kSide - 1)
        return kRock;
    for (int32_t number = 3; number <= 6; ++number) {
        const int32_t dx = x - OriginX(number);
        const int32_t dy = y - OriginY(number);
        if (dx < 0 || dy < 0 || dx >= kQuarter || dy >= kQuarter)
            continue;
        *owner = uint8_t(number);
        for (const Rect& r : kRooms)
            if (dx >= r.x0 && dx <= r.x1 && dy >= r.y0 && dy <= r.y1)
                return r.floor;
        return kClaimedFloor;
    }
    return kFloor;
}

fixtures::LevelFileSet Files()
{
    std::vector<samplebench::UmbrexPlayer> umbrex;
    for (int32_t number = 3; number <= 6; ++number)
        umbrex.push_back({number, OriginX(number) + 3, OriginY(number) + 3});
    fixtures::ThingsChunk things;
    for (int32_t number = 3; number <= 6; ++number) {
        const int32_t ox = OriginX(number);
        const int32_t oy = OriginY(number);
        samplebench::AddThing(things, wd::kThingRoomSettings,
                              fixtures::RoomSettingsThing(ox + 3, oy + 3, 0, 100, kSettingValue, 1));
        // The treasury's gold pays the training fee: a pile on each tile.
        for (int32_t y = 1; y <= 3; ++y)
            for (int32_t x = 8; x <= 12; ++x)
                samplebench::AddThing(things, wd::kThingObject,
                                      fixtures::ObjectThing(ox + x, oy + y, kGoldBag, uint8_t(number), 0, kGoldPerPile));
        for (int32_t k = 0; k < kCreaturesPerPlayer; ++k) {
            fixtures::CreatureThingFields fields;
            fields.column = ox + 1 + k % 20;
            fields.row = oy + 22 + (k / 20) * 2;
            fields.type = k % 2 ? tools::kSampleSmith : tools::kSampleScholar;
            fields.flags = 0x09;   // a fighter, attackable
            samplebench::AddThing(things, wd::kThingPlayerCreature,
                                  fixtures::PlayerCreatureThing(fields, 0, uint8_t(number)));
        }
    }
    return samplebench::LevelFiles(kLevelName, samplebench::PlayerRecords(umbrex),
                                   samplebench::SquareMap(kSide, TerrainAt), things);
}

// Creatures in a job's states, or walking (states 6 and 7) to one of them.
int32_t CountInStates(CWorld& world, int32_t first, int32_t last)
{
    int32_t n = 0;
    WalkTagList<CThing>(world.Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
        const CState& state = static_cast<CCreature*>(thing)->State;
        const int32_t s = state.CurrentState == 6 || state.CurrentState == 7 ? state.UtilityNewState : state.CurrentState;
        n += s >= first && s <= last ? 1 : 0;
    });
    return n;
}

int32_t CountObjectsOfTypes(CWorld& world, std::initializer_list<uint8_t> types)
{
    int32_t n = 0;
    WalkTagList<CThing>(world.Things.ThingsList[kThingObject], &CThing::TypeNode, [&](CThing* thing) {
        const uint8_t type = static_cast<CObject*>(thing)->TypeId;
        n += std::find(types.begin(), types.end(), type) != types.end() ? 1 : 0;
    });
    return n;
}

} // namespace work

void BM_RoomWorkTurn(benchmark::State& state)
{
    gametest::ScenarioDriver driver(samplebench::QuietOptions());
    if (!work::Files().WriteAll(driver.Environment().Folder()) || !driver.Load(work::kLevelName)) {
        state.SkipWithError(("the level did not load: " + driver.Environment().ReadMessageLog()).c_str());
        return;
    }
    CWorld& world = driver.World();
    // Every player as the sample's level values make player 3: the sentry
    // trap and wooden door made at once, the rest of the research order to
    // research, each item needing 50 times its points so that the scholars
    // research through the whole run. Then trap blueprints on each
    // quarter's free floor, each an order for the smiths.
    for (ResearchItem& item : world.ResearchOrder.Items)
        item.ResearchRequired *= 50;
    for (int32_t number = 3; number <= 6; ++number) {
        CPlayer* player = world.Players.GetPlayerByNumber(number);
        if (!player)
            continue;
        player->SetTrapAvailability(tools::kSampleSentryTrap, 3);
        player->SetTrapAvailability(tools::kSamplePressureTrap, 2);
        player->SetTrapAvailability(tools::kSampleTripwire, 2);
        player->SetDoorAvailability(tools::kSampleWoodenDoor, 3);
        player->SetDoorAvailability(tools::kSampleIronDoor, 2);
        player->ChooseNextResearch();
    }
    for (int32_t number = 3; number <= 6; ++number) {
        CPlayer* player = world.Players.GetPlayerByNumber(number);
        if (!player)
            continue;
        for (int32_t k = 0; k < work::kBlueprintsPerPlayer; ++k) {
            PlayerCommand command;
            command.Type = work::kPlaceTrap;
            command.Player = player->TagId;
            const int32_t x = work::OriginX(number) + 1 + k;
            const int32_t y = work::OriginY(number) + 28;
            command.Param1 = int32_t((uint32_t(uint16_t(y)) << 16) | uint16_t(x));
            command.Param2 = tools::kSampleSentryTrap;
            world.ExecuteCommand(command);
        }
    }
    std::vector<double> ms;
    int64_t research = 0, manufacture = 0, training = 0;
    for (auto _ : state) {
        for (int32_t turn = 0; turn < work::kWarmUpTurns + work::kTimedTurns; ++turn) {
            const double t0 = samplebench::ThreadUs();
            samplebench::RunTurn(driver);
            const double t1 = samplebench::ThreadUs();
            if (turn < work::kWarmUpTurns)
                continue;
            ms.push_back((t1 - t0) / 1e3);
            research += work::CountInStates(world, 53, 62);
            manufacture += work::CountInStates(world, 63, 70);
            training += work::CountInStates(world, 108, 113);
        }
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["max_ms"] = ms.back();
    state.counters["researching"] = double(research) / work::kTimedTurns;
    state.counters["manufacturing"] = double(manufacture) / work::kTimedTurns;
    state.counters["training"] = double(training) / work::kTimedTurns;
    state.counters["creatures"] = double(world.Things.GetCount(kThingCreature));
    state.counters["traps"] = double(world.Things.GetCount(kThingTrap));
    state.counters["furniture"] = work::CountObjectsOfTypes(world, {14, 15, 16, 46, 64});
    state.counters["crates"] = work::CountObjectsOfTypes(world, {tools::kSampleTrapCrate});
}
BENCHMARK(BM_RoomWorkTurn)->Name("RoomWork/Turn")->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
