// Computer player timings. No library keeps these structures, so there are
// no reference pairs.
//
// - FindGoldDeposits on a 256 x 256 map of rock with 600 gold seams of 1 to
//   40 tiles (about 6 % of the map) and eight rooms of the player: the whole
//   search (flood fills, points, the nearest room of each area). Goal:
//   under 2 ms.
// - ChooseWallHugSide on a 256 x 256 maze of indestructible rock (a perfect
//   maze of 127 x 127 cells, corridors one tile wide): both simulated walks
//   follow the maze's walls from a start at one corner to an end at the
//   other, so each walks most of the maze. Goal: under 2 ms.
// - The computer players' turn in a 7-player game on a 128 x 128 map (the
//   hero side, the neutral player and players 3 to 7, each Umbrex player
//   run by a computer player of preset number - 3 (its room list the
//   lair, hatchery, treasury, library, training room and portal), with a 3 x 3 heart room
//   between a 3 x 3 lair and a 3 x 3 treasury dug out of the rock, money,
//   80 creatures): rock with gold seams, a water strip, indestructible blocks
//   and three neutral portals. One iteration is one game turn: the five
//   ProcessTurns, over 10,000 turns; the counters give the median and the
//   99th percentile of a turn (goal: median under 0.3 ms, p99 under
//   1.5 ms), the players' rooms and their rock tags at the end. Outside the timing, two tagged tiles of
//   each player are dug out a turn in the workers' place.
// - The same game in a fight: every creature of players 3 to 7 fights a
//   creature of the next player, so each turn runs the fight support of
//   all five players (a threat test and a Random(4) per fighting creature);
//   median and 99th percentile of the five ProcessTurns as above.
// - The same fight as whole game turns (the world's turn: things with the
//   400 creatures' own turn, rooms, players with the five computer players,
//   messages, battles), the fights set again between turns: the thread's
//   CPU time of a turn as median, 99th percentile and longest (goal: p99
//   under 2.5 ms, the project's whole-turn goal). The final checksum and a
//   hash of every turn's checksum must equal the recorded ones.
//   The games also report, per turn, the hand moves the computer players
//   made (things dropped from the hand) and the route tests they asked of
//   the navigation (mean and most in one turn).
// - The whole game turn (the world's turn from a packet: rooms, things,
//   creatures, players with their computer players, navigation) on the
//   level "Duel1" (96 x 96, two computer players from a heart and four
//   workers each, their portals bringing creatures), 10,000 turns from its
//   start: the thread's CPU time of a turn as median, 99th percentile and
//   longest (goal: p99 under 2.5 ms), with the computer players' hand
//   moves and route tests per turn and the creatures at the end.
// - GetThreatNear over a player's 448 creatures on a 64 x 64 map (radius 12
//   tiles, half of them inside it). Goal: under 5 us.
// - SupportFights with 100 fighting creatures of the player, each attacking
//   one of 100 enemy creatures: every creature walked, each with the call
//   to arms' threat test over the enemy's creatures (its threshold out of
//   reach) and a Random(4) (UseUmbrexSpells 4: no spell). Goal: under
//   50 us.
// - PlaceTrapsAndDoors over a box of about 200 edge tiles (two workshops
//   50 tiles apart on a 64 x 64 map whose open tiles form a checkerboard,
//   so every second edge tile is a corridor tile) with 64 doors and traps of
//   the player inside the box: every corridor tile of the edges tests all 64
//   and then draws for a door or trap; no type is available, so nothing is
//   placed and every call does the same work. The box's margin is drawn per
//   call (-2 to 7 tiles). Goal: under 0.2 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchFolder.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/loop/GameManager.h"
#include "game/nav/NavigationSystem.h"
#include "game/players/ComputerPlayer.h"
#include "game/players/ComputerPlayerCounters.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/things/Door.h"
#include "game/things/DoorTypeData.h"
#include "game/things/ThingManager.h"
#include "game/things/Trap.h"
#include "game/things/TrapTypeData.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"
#include "game/nav/NavigationSystemMap.h"
#include "library/Settings.h"

// The scenario driver (level loading into a private install folder) lives
// with the tests, in the library both link (deeps_scenario_support).
#include "game/support/ScenarioDriver.h"
#include "game/support/WorldTestSupport.h"

#include "bench/Duel1Slot.h"
#include "bench/SampleLevelBench.h"

namespace computerbench {

constexpr int32_t kSide = 256;
constexpr uint8_t kRock = 1;
constexpr uint8_t kFloor = 2;
constexpr uint8_t kGold = 3;
constexpr uint8_t kImpenetrable = 4;
constexpr uint8_t kRoomFloor = 5;
constexpr uint8_t kLair = 2;

// A small deterministic generator for the maps (not the game's Random).
class Lcg {
public:
    explicit Lcg(uint32_t seed) : m_state(seed) {}
    uint32_t Next(uint32_t range)
    {
        m_state = m_state * 1664525u + 1013904223u;
        return (m_state >> 8) % range;
    }

private:
    uint32_t m_state;
};

class ComputerBench {
public:
    ComputerBench() : m_folder("computer")
    {
        world = std::make_unique<CWorld>();
        ResetTagHint();
        m_manager.GameTurn = 1;
        if (m_manager.AttachWorld(world.get()) != 1)
            return;
        uint16_t tags[4] = {};
        for (int32_t number = 1; number <= 3; ++number)
            if (world->Players.CreatePlayer(number, &tags[number]) != 1)
                return;
        NeutralPlayerId = tags[2];
        player = world->GetPlayer(tags[3]);
        world->TerrainTypes.Allocate(256);
        benchworld::DefineTerrain(*world, kRock, kTerrainSolid | kTerrainDiggable, 100, 100);
        benchworld::DefineTerrain(*world, kFloor, kTerrainOwnable, 100, 100);
        benchworld::DefineTerrain(*world, kGold, kTerrainSolid | kTerrainDiggable, 100, 100).SpecialValue = 200;
        benchworld::DefineTerrain(*world, kImpenetrable, kTerrainSolid | kTerrainIndestructible, 0, 0);
        benchworld::DefineTerrain(*world, kRoomFloor, kTerrainRoomFloor | kTerrainOwnable, 100, 100);
        world->RoomTypes.Allocate(4);
        world->RoomTypes.Records[0].TypeId = kLair;
        world->RoomTypes.Records[0].FloorTerrainId = kRoomFloor;
        world->RoomTypes.Used = 1;
        if (world->Map.Open(world.get(), kSide, kSide) != 1)
            return;
        cp.Attach(world.get(), player);
        cp.Reset();
        ok = player != nullptr;
    }
    ~ComputerBench()
    {
        benchworld::CloseWorld(m_manager);
        world.reset();
        NeutralPlayerId = 0;
    }

    void Fill(uint8_t terrain)
    {
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x)
                Set(x, y, terrain);
    }
    void Set(int32_t x, int32_t y, uint8_t terrain)
    {
        world->Map.GetMapElement(uint32_t(x), uint32_t(y))->TerrainType = terrain;
    }

    // Rock with gold seams (random walks of 1 to 40 tiles) and eight 5 x 5
    // rooms of the player.
    void MakeGoldMap()
    {
        Fill(kRock);
        Lcg random(62);
        for (int32_t seam = 0; seam < 600; ++seam) {
            int32_t x = int32_t(random.Next(kSide));
            int32_t y = int32_t(random.Next(kSide));
            const int32_t length = 1 + int32_t(random.Next(40));
            for (int32_t i = 0; i < length; ++i) {
                Set(x, y, kGold);
                const uint32_t d = random.Next(4);
                x = std::min(kSide - 1, std::max(0, x + (d == 0 ? 1 : d == 1 ? -1 : 0)));
                y = std::min(kSide - 1, std::max(0, y + (d == 2 ? 1 : d == 3 ? -1 : 0)));
            }
        }
        for (int32_t r = 0; r < 8; ++r) {
            const int32_t x0 = 20 + (r % 4) * 60;
            const int32_t y0 = 60 + (r / 4) * 120;
            for (int32_t y = y0; y < y0 + 5; ++y)
                for (int32_t x = x0; x < x0 + 5; ++x) {
                    world->Map.ChangeTerrain(x, y, kFloor, player->TagId, 0, 0);
                    int32_t change = 0;
                    world->Rooms.AddRoomTile(x, y, kLair, player->TagId, 96, &change, 8);
                }
        }
    }

    // A perfect maze: cells at odd coordinates 1..253, walls elsewhere, carved
    // by a depth-first walk with an explicit stack.
    void MakeMaze()
    {
        Fill(kImpenetrable);
        constexpr int32_t kCells = (kSide - 2) / 2;   // 127
        std::vector<uint8_t> seen(size_t(kCells * kCells), 0);
        std::vector<std::pair<int32_t, int32_t>> stack;
        Lcg random(7);
        stack.emplace_back(0, 0);
        seen[0] = 1;
        Set(1, 1, kFloor);
        const int32_t dx[4] = {1, -1, 0, 0};
        const int32_t dy[4] = {0, 0, 1, -1};
        while (!stack.empty()) {
            const auto [cx, cy] = stack.back();
            int32_t options[4];
            int32_t count = 0;
            for (int32_t d = 0; d < 4; ++d) {
                const int32_t nx = cx + dx[d];
                const int32_t ny = cy + dy[d];
                if (nx >= 0 && ny >= 0 && nx < kCells && ny < kCells && !seen[size_t(nx + ny * kCells)])
                    options[count++] = d;
            }
            if (count == 0) {
                stack.pop_back();
                continue;
            }
            const int32_t d = options[random.Next(uint32_t(count))];
            const int32_t nx = cx + dx[d];
            const int32_t ny = cy + dy[d];
            seen[size_t(nx + ny * kCells)] = 1;
            Set(1 + 2 * cx + dx[d], 1 + 2 * cy + dy[d], kFloor);
            Set(1 + 2 * nx, 1 + 2 * ny, kFloor);
            stack.emplace_back(nx, ny);
        }
    }

    std::unique_ptr<CWorld> world;
    CPlayer* player = nullptr;
    ComputerPlayer cp;
    bool ok = false;

private:
    benchworld::BenchFolder m_folder;   // before the manager: the world is detached first
    CGameManager m_manager;
};

void FindGoldDeposits256(benchmark::State& state)
{
    ComputerBench bench;
    if (!bench.ok) {
        state.SkipWithError("the world could not be set up");
        return;
    }
    bench.MakeGoldMap();
    for (auto _ : state) {
        bench.cp.FindGoldDeposits();
        benchmark::DoNotOptimize(bench.cp.GoldDeposits[0].Value);
    }
    state.counters["value0"] = double(bench.cp.GoldDeposits[0].Value);
}
BENCHMARK(FindGoldDeposits256)->Unit(benchmark::kMicrosecond);

void ChooseWallHugSideMaze256(benchmark::State& state)
{
    ComputerBench bench;
    if (!bench.ok) {
        state.SkipWithError("the world could not be set up");
        return;
    }
    bench.MakeMaze();
    // From the top-left cell, heading west into the outer wall, to the
    // bottom-right cell.
    const ComputerPlayerTile start{1, 1};
    const ComputerPlayerTile end{253, 253};
    const ComputerPlayerTile target{254, 254};
    int32_t side = 0;
    for (auto _ : state) {
        side = bench.cp.ChooseWallHugSide(start, end, target, 1 << 20, 3);
        benchmark::DoNotOptimize(side);
    }
    state.counters["left"] = double(side);
}
BENCHMARK(ChooseWallHugSideMaze256)->Unit(benchmark::kMicrosecond);


// ===========================================================================
// The 7-player game.
// ===========================================================================
constexpr int32_t kGameSide = 128;
constexpr uint8_t kGameClaimed = 6;
constexpr uint8_t kWater = 7;
constexpr uint8_t kLava = 8;
constexpr uint8_t kBridgeFloor = 9;
constexpr uint8_t kCreatureType = 2;
constexpr int32_t kCreaturesEach = 80;
constexpr int32_t kTurns = 10000;

// The creature type of the game benches.
void SetCreatureType(CreatureTypeData& type, uint8_t id)
{
    type.TypeId = id;
    type.MaxHealth = 200;
    type.Width = 400;
    type.Height = 1000;
}

// Attaches the world at game turn 1 and creates players 1 to count (the
// hero side and the neutral player named as such); four turns a second.
bool AttachWithPlayers(CWorld& world, CGameManager& manager, int32_t count, uint16_t* tags)
{
    ResetTagHint();
    manager.GameTurn = 1;
    if (manager.AttachWorld(&world) != 1)
        return false;
    for (int32_t number = 1; number <= count; ++number)
        if (world.Players.CreatePlayer(number, &tags[number]) != 1)
            return false;
    GoodPlayerId = tags[1];
    NeutralPlayerId = tags[2];
    GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
    return true;
}

class GameWorld : public CWorld {
public:
    GameWorld() : m_folder("computer-game")
    {
        SetCreatureType(m_type, kCreatureType);
        if (!AttachWithPlayers(*this, m_manager, 7, tags))
            return;
        GetGlobalVariables()->SetValue(104, 50);
        TerrainTypes.Allocate(256);
        benchworld::DefineTerrain(*this, kRock, kTerrainSolid | kTerrainDiggable, 100, 100).TerrainAtZeroHealth =
            kFloor;
        benchworld::DefineTerrain(*this, kFloor, kTerrainOwnable, 0, 100).TerrainAtFullHealth = kGameClaimed;
        benchworld::DefineTerrain(*this, kGameClaimed, kTerrainOwnable | kTerrainClaimable, 100, 100);
        benchworld::DefineTerrain(*this, kGold, kTerrainSolid | kTerrainDiggable, 100, 100).SpecialValue = 200;
        benchworld::DefineTerrain(*this, kImpenetrable, kTerrainSolid | kTerrainIndestructible, 0, 0);
        benchworld::DefineTerrain(*this, kRoomFloor, kTerrainRoomFloor | kTerrainOwnable, 100, 100);
        benchworld::DefineTerrain(*this, kWater, kTerrainWater, 0, 0);
        benchworld::DefineTerrain(*this, kLava, kTerrainLava, 0, 0);
        benchworld::DefineTerrain(*this, kBridgeFloor, kTerrainRoomFloor | kTerrainOwnable, 100, 100);
        WaterTerrainTypeId = kWater;
        RoomTypes.Allocate(32);
        for (uint8_t type = 1; type <= 17; ++type) {
            RoomDefinition& room = RoomTypes.Records[RoomTypes.Used++];
            room.TypeId = type;
            room.FloorTerrainId = type == 8 || type == 17 ? kBridgeFloor : kRoomFloor;
            room.Flags = type == 8 ? kRoomFlagOnWater : type == 17 ? kRoomFlagOnWater | kRoomFlagOnLava : kRoomFlagOnOwnFloor;
            room.CostPerTile = 20;
        }
        if (Map.Open(this, kGameSide, kGameSide) != 1 || !Map.Navigation)
            return;
        MakeMap();
        for (int32_t number = 3; number <= 7; ++number)
            if (!MakePlayer(number))
                return;
        Map.Navigation->RetriangulateWholeMap();
        ok = true;
    }
    ~GameWorld() override
    {
        benchworld::CloseWorld(m_manager);
        NeutralPlayerId = 0;
        GoodPlayerId = 0;
    }
    CreatureTypeData* GetCreatureTypeByBaseId(uint8_t id) override { return id == kCreatureType ? &m_type : nullptr; }
    CreatureTypeData* GetCreatureType(uint8_t id) override { return id == kCreatureType ? &m_type : nullptr; }
    int32_t HasCreatureType(uint8_t id) override { return id == kCreatureType ? 1 : 0; }

    // One game turn of the five computer players.
    void Turn()
    {
        for (int32_t number = 3; number <= 7; ++number)
            GetPlayer(tags[number])->ComputerPlayer->ProcessTurn();
        ++m_manager.GameTurn;
    }

    // One whole game turn from a packet: things, rooms, players (with the
    // five computer players), messages and battles.
    void WholeTurn()
    {
        TurnPacket packet;
        packet.GameTurn = m_manager.GameTurn;
        ProcessGameTurn(packet);
        ++m_manager.GameTurn;
    }

    // The workers' part, outside the timing: two tagged tiles of each player
    // dug out a turn (claimed floor of the player), and the navigation
    // brought up to date as the game's turn does.
    void Dig()
    {
        for (int32_t number = 3; number <= 7; ++number) {
            CPlayer& player = *GetPlayer(tags[number]);
            for (int32_t n = 0; n < 2; ++n) {
                WorkerTask task;
                if (!player.Tasks.GetFirstTask(1, &task) && !player.Tasks.GetFirstTask(2, &task))
                    break;
                player.Tasks.RemoveTaskById(task.Id);
                Tile(task.X, task.Y, kGameClaimed, player.TagId);
            }
        }
        Map.Navigation->RebuildIfEdited();
    }

    uint16_t tags[8] = {};
    bool ok = false;

private:
    static constexpr int32_t kBase[5][2] = {{20, 20}, {107, 20}, {20, 107}, {107, 107}, {64, 96}};

    void Tile(int32_t x, int32_t y, uint8_t terrain, uint16_t owner = 0)
    {
        Map.ChangeTerrain(x, y, terrain, owner, 0, 0);
    }
    void MakeMap()
    {
        Lcg random(1203);
        for (int32_t y = 0; y < kGameSide; ++y)
            for (int32_t x = 0; x < kGameSide; ++x) {
                const bool rim = x == 0 || y == 0 || x == kGameSide - 1 || y == kGameSide - 1;
                Tile(x, y, rim ? kImpenetrable : kRock);
            }
        for (int32_t y = 30; y < 98; ++y)
            Tile(62, y, kWater);
        for (int32_t x = 30; x < 98; ++x)
            Tile(x, 62, kLava);
        for (int32_t block = 0; block < 12; ++block) {
            const int32_t x0 = 8 + int32_t(random.Next(110));
            const int32_t y0 = 8 + int32_t(random.Next(110));
            for (int32_t y = y0; y < std::min(y0 + 4, kGameSide - 1); ++y)
                for (int32_t x = x0; x < std::min(x0 + 6, kGameSide - 1); ++x)
                    Tile(x, y, kImpenetrable);
        }
        for (int32_t seam = 0; seam < 120; ++seam) {
            int32_t x = 2 + int32_t(random.Next(kGameSide - 4));
            int32_t y = 2 + int32_t(random.Next(kGameSide - 4));
            for (int32_t i = 0, length = 1 + int32_t(random.Next(12)); i < length; ++i) {
                Tile(x, y, kGold);
                const uint32_t d = random.Next(4);
                x = std::min(kGameSide - 2, std::max(1, x + (d == 0 ? 1 : d == 1 ? -1 : 0)));
                y = std::min(kGameSide - 2, std::max(1, y + (d == 2 ? 1 : d == 3 ? -1 : 0)));
            }
        }
        // Neutral portals between the bases.
        for (auto [px, py] : {std::pair<int32_t, int32_t>{40, 30}, {88, 30}, {40, 80}}) {
            for (int32_t y = py; y < py + 3; ++y)
                for (int32_t x = px; x < px + 3; ++x) {
                    Tile(x, y, kGameClaimed, NeutralPlayerId);
                    int32_t change = 0;
                    Rooms.AddRoomTile(x, y, 3, NeutralPlayerId, 96, &change, 8);
                }
        }
    }
    void Room(CPlayer& player, uint8_t type, int32_t x0, int32_t y0)
    {
        for (int32_t y = y0; y < y0 + 3; ++y)
            for (int32_t x = x0; x < x0 + 3; ++x) {
                int32_t change = 0;
                Rooms.AddRoomTile(x, y, type, player.TagId, 96, &change, 8);
            }
    }
    bool MakePlayer(int32_t number)
    {
        CPlayer& player = *GetPlayer(tags[number]);
        const int32_t cx = kBase[number - 3][0];
        const int32_t cy = kBase[number - 3][1];
        // A heart room with a lair west of it and a treasury east, each
        // joined by one tile of claimed floor; rock round them.
        for (int32_t y = cy - 1; y <= cy + 1; ++y)
            for (int32_t x = cx - 5; x <= cx + 5; ++x)
                Tile(x, y, kGameClaimed, player.TagId);
        player.SetDungeonHeartPosition(cx, cy);
        Room(player, 5, cx - 1, cy - 1);
        Room(player, 2, cx - 5, cy - 1);
        Room(player, 1, cx + 3, cy - 1);
        player.Money = 20000;
        for (uint8_t type = 1; type <= 17; ++type)
            player.SetRoomAvailability(type, type <= 7 || type == 8 || type == 17 ? 3 : 2);
        for (int32_t i = 0; i < kCreaturesEach; ++i) {
            const CFixedVector at{(cx - 5 + i % 11) * 4096 + 2048, (cy - 1 + (i / 11) % 3) * 4096 + 2048, 0};
            CCreature* creature = nullptr;
            if (Things.NewCreature(kCreatureType, player.TagId, at, &creature) != 1)
                return false;
        }
        if (!player.ComputerPlayer)
            return false;
        player.TurnComputerPlayerOn();
        player.SetComputerPlayerPreset(number - 3);
        // A building order of the bench's own: the preset's comes from the
        // world's table and puts the portal first, and no creature claims a
        // portal here, so the builder would only ever dig towards portals.
        ComputerPlayer& cp = *player.ComputerPlayer;
        const uint8_t order[] = {2, 4, 1, 6, 7, 3};
        for (size_t i = 0; i < std::size(cp.RoomList); ++i)
            cp.RoomList[i] = i < std::size(order) ? order[i] : 0;
        return player.StartComputerPlayer() == 1;
    }

    CreatureTypeData m_type;
    benchworld::BenchFolder m_folder;
    CGameManager m_manager;
};

// Times one game turn of the five computer players per iteration, with the
// workers' digging and the caller's own step outside the timing; the median,
// 99th percentile and longest turn as counters.
// The hand moves and the route tests of the computer players so far.
uint64_t HandMoves()
{
    return GetComputerPlayerCounters().HandMoves;
}

uint64_t RouteTests()
{
    return GetComputerPlayerCounters().RouteTests;
}

// Counts per turn: the mean and the most in one turn.
struct PerTurn {
    uint64_t total = 0;
    uint64_t most = 0;
    void Add(uint64_t n)
    {
        total += n;
        most = std::max(most, n);
    }
    void Report(benchmark::State& state, const char* name, size_t turns) const
    {
        state.counters[std::string(name) + "_per_turn"] = turns ? double(total) / double(turns) : 0.0;
        state.counters[std::string(name) + "_most"] = double(most);
    }
};

void TimeTurns(benchmark::State& state, GameWorld& world, const std::function<void()>& between)
{
    std::vector<double> turns;
    turns.reserve(kTurns);
    PerTurn handMoves;
    PerTurn routeTests;
    for (auto _ : state) {
        const uint64_t moves0 = HandMoves();
        const uint64_t routes0 = RouteTests();
        const auto start = std::chrono::steady_clock::now();
        world.Turn();
        const auto end = std::chrono::steady_clock::now();
        turns.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        state.PauseTiming();
        handMoves.Add(HandMoves() - moves0);
        routeTests.Add(RouteTests() - routes0);
        world.Dig();
        between();
        state.ResumeTiming();
    }
    std::sort(turns.begin(), turns.end());
    if (!turns.empty()) {
        state.counters["median_us"] = turns[turns.size() / 2];
        state.counters["p99_us"] = turns[std::min(turns.size() - 1, turns.size() * 99 / 100)];
        state.counters["max_us"] = turns.back();
    }
    handMoves.Report(state, "hand_moves", turns.size());
    routeTests.Report(state, "route_tests", turns.size());
}

void ComputerPlayersTurn(benchmark::State& state)
{
    auto world = std::make_unique<GameWorld>();
    if (!world->ok) {
        state.SkipWithError("the game could not be set up");
        return;
    }
    TimeTurns(state, *world, [] {});
    // What the builders got done: the players' rooms and the tiles tagged.
    int32_t rooms = 0;
    int32_t tags = 0;
    for (int32_t number = 3; number <= 7; ++number) {
        CPlayer& player = *world->GetPlayer(world->tags[number]);
        WalkTagList<CRoom>(player.RoomList, &CRoom::PlayerNode, [&](CRoom*) { ++rooms; });
        tags += player.Tasks.GetTaskCount(1) + player.Tasks.GetTaskCount(2);
    }
    state.counters["rooms"] = rooms;
    state.counters["dig_tags"] = tags;
}
BENCHMARK(ComputerPlayersTurn)->Iterations(kTurns)->Unit(benchmark::kMicrosecond);

// The fight state of the creature state table: the first state of the
// fighting group.
int32_t FightingState()
{
    for (int32_t state = 0; state < 279; ++state)
        if (CState::GetGroup(state) == kStateGroupFighting)
            return state;
    return 0;
}

// Each creature of player n attacks the creature of the same place in
// player n + 1's list (player 7's those of player 3); Engage sets the fights
// again, between live creatures, and each player's fight flag.
class Fights {
public:
    explicit Fights(GameWorld& world) : m_world(world), m_fighting(FightingState())
    {
        for (int32_t number = 3; number <= 7; ++number)
            WalkTagList<CThing>(world.GetPlayer(world.tags[number])->ThingsOwnedList[kThingCreature],
                                &CThing::PlayerNode,
                                [&](CThing* t) { m_creatures[size_t(number)].push_back(static_cast<CCreature*>(t)); });
    }
    void Engage()
    {
        for (int32_t number = 3; number <= 7; ++number) {
            const auto& own = m_creatures[size_t(number)];
            const auto& foes = m_creatures[size_t(number == 7 ? 3 : number + 1)];
            for (size_t i = 0; i < own.size() && !foes.empty(); ++i) {
                CCreature* foe = foes[i % foes.size()];
                if (own[i]->IsDead() || foe->IsDead())
                    continue;
                own[i]->State.CurrentState = m_fighting;
                own[i]->Fight.Attacking = foe->TagId;
            }
            m_world.GetPlayer(m_world.tags[number])->ComputerPlayer->FightGoingOn = 1;
        }
    }

private:
    GameWorld& m_world;
    int32_t m_fighting;
    std::vector<CCreature*> m_creatures[8];
};

void ComputerPlayersFightTurn(benchmark::State& state)
{
    auto world = std::make_unique<GameWorld>();
    if (!world->ok) {
        state.SkipWithError("the game could not be set up");
        return;
    }
    Fights fights(*world);
    auto engage = [&] { fights.Engage(); };
    engage();
    // The creatures' own turn, which would end or go on with their fights,
    // does not run here: the fights are set again after each turn.
    TimeTurns(state, *world, engage);
    int32_t calls = 0;
    for (int32_t number = 3; number <= 7; ++number)
        calls += world->GetPlayer(world->tags[number])->ComputerPlayer->CallToArmsInUse ? 1 : 0;
    state.counters["calls_to_arms"] = calls;
}
BENCHMARK(ComputerPlayersFightTurn)->Iterations(kTurns)->Unit(benchmark::kMicrosecond);

// The same fight as whole game turns: the creatures' own turn now runs
// and ends or goes on with the fights, which are set again between turns,
// outside the timing, as are the workers' digging. Thread CPU time.
void ComputerPlayersWholeFightTurn(benchmark::State& state)
{
    auto world = std::make_unique<GameWorld>();
    if (!world->ok) {
        state.SkipWithError("the game could not be set up");
        return;
    }
    Fights fights(*world);
    std::vector<double> ms;
    ms.reserve(kTurns);
    PerTurn handMoves;
    PerTurn routeTests;
    uint32_t runHash = 0;
    for (auto _ : state) {
        fights.Engage();
        const uint64_t moves0 = HandMoves();
        const uint64_t routes0 = RouteTests();
        const double t0 = samplebench::ThreadUs();
        world->WholeTurn();
        const double t1 = samplebench::ThreadUs();
        ms.push_back((t1 - t0) / 1e3);
        state.PauseTiming();
        handMoves.Add(HandMoves() - moves0);
        routeTests.Add(RouteTests() - routes0);
        runHash = (runHash * 1000003u) ^ world->ComputeChecksum();
        world->Dig();
        state.ResumeTiming();
    }
    const size_t turns = ms.size();
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
        state.counters["max_ms"] = ms.back();
    }
    handMoves.Report(state, "hand_moves", turns);
    routeTests.Report(state, "route_tests", turns);
    state.counters["creatures"] = double(world->Things.GetCount(kThingCreature));
    // The final checksum and a hash of every turn's checksum, as the game
    // gave them when they were recorded: any change to the work (or to a
    // rule) is an error, not a figure.
    const uint32_t checksum = world->ComputeChecksum();
    char label[48];
    std::snprintf(label, sizeof label, "checksum %08x run %08x", checksum, runHash);
    state.SetLabel(label);
    if (checksum != 0xc4e43009u || runHash != 0x499a8932u)
        state.SkipWithError("the final or a turn's checksum differs from the recorded one (c4e43009, 499a8932)");
}
BENCHMARK(ComputerPlayersWholeFightTurn)->Iterations(kTurns)->Unit(benchmark::kMicrosecond);

// ===========================================================================
// The magic and defence steps on a 64 x 64 map.
// ===========================================================================
constexpr int32_t kMagicSide = 64;
constexpr uint8_t kFighter = 2;
constexpr uint8_t kWorkshop = 10;

class MagicWorld : public CWorld {
public:
    MagicWorld() : m_folder("computer-magic")
    {
        SetCreatureType(m_type, kFighter);
        m_type.ThreatValue = 40;
        if (!AttachWithPlayers(*this, m_manager, 4, tags))
            return;
        TerrainTypes.Allocate(256);
        benchworld::DefineTerrain(*this, kRock, kTerrainSolid | kTerrainDiggable, 100, 100);
        benchworld::DefineTerrain(*this, kGameClaimed, kTerrainOwnable | kTerrainClaimable, 100, 100);
        benchworld::DefineTerrain(*this, kRoomFloor, kTerrainRoomFloor | kTerrainOwnable, 100, 100);
        RoomTypes.Allocate(4);
        RoomDefinition& room = RoomTypes.Records[RoomTypes.Used++];
        room.TypeId = kWorkshop;
        room.FloorTerrainId = kRoomFloor;
        room.Flags = kRoomFlagOnOwnFloor;
        DoorTypes.Allocate(4);
        DoorTypes.Records[DoorTypes.Used++].TypeId = 1;
        TrapTypes.Allocate(4);
        TrapTypes.Records[TrapTypes.Used++].TypeId = 1;
        if (Map.Open(this, kMagicSide, kMagicSide) != 1 || !Map.Navigation)
            return;
        own = GetPlayer(tags[3]);
        enemy = GetPlayer(tags[4]);
        if (!own || !enemy || !own->ComputerPlayer)
            return;
        own->TurnComputerPlayerOn();
        cp = own->ComputerPlayer.get();
        ok = true;
    }
    ~MagicWorld() override
    {
        benchworld::CloseWorld(m_manager);
        NeutralPlayerId = 0;
        GoodPlayerId = 0;
    }
    CreatureTypeData* GetCreatureTypeByBaseId(uint8_t id) override { return id == kFighter ? &m_type : nullptr; }
    CreatureTypeData* GetCreatureType(uint8_t id) override { return id == kFighter ? &m_type : nullptr; }
    int32_t HasCreatureType(uint8_t id) override { return id == kFighter ? 1 : 0; }

    // count creatures of the player in rows from the tile (x0, y0), 32 to a
    // row.
    std::vector<CCreature*> Creatures(CPlayer& player, int32_t count, int32_t x0, int32_t y0)
    {
        std::vector<CCreature*> made;
        for (int32_t i = 0; i < count; ++i) {
            const CFixedVector at{(x0 + i % 32) * 4096 + 2048, (y0 + i / 32) * 4096 + 2048, 0};
            CCreature* creature = nullptr;
            if (Things.NewCreature(kFighter, player.TagId, at, &creature) == 1 && creature)
                made.push_back(creature);
        }
        return made;
    }

    uint16_t tags[5] = {};
    CPlayer* own = nullptr;
    CPlayer* enemy = nullptr;
    ComputerPlayer* cp = nullptr;
    bool ok = false;

private:
    CreatureTypeData m_type;
    benchworld::BenchFolder m_folder;
    CGameManager m_manager;
};

void GetThreatNear448(benchmark::State& state)
{
    MagicWorld world;
    if (!world.ok || world.Creatures(*world.enemy, 448, 16, 10).size() != 448) {
        state.SkipWithError("the world could not be set up");
        return;
    }
    // Twelve tiles round the middle of the creatures' block.
    const CFixedVector at{32 * 4096, 17 * 4096, 0};
    int32_t threat = 0;
    for (auto _ : state) {
        threat = world.enemy->GetThreatNear(at, 49152, 0);
        benchmark::DoNotOptimize(threat);
    }
    state.counters["threat"] = threat;
}
BENCHMARK(GetThreatNear448)->Unit(benchmark::kMicrosecond);

void SupportFights100(benchmark::State& state)
{
    MagicWorld world;
    if (!world.ok) {
        state.SkipWithError("the world could not be set up");
        return;
    }
    const std::vector<CCreature*> own = world.Creatures(*world.own, 100, 10, 20);
    const std::vector<CCreature*> foes = world.Creatures(*world.enemy, 100, 10, 24);
    if (own.size() != 100 || foes.size() != 100) {
        state.SkipWithError("the creatures could not be made");
        return;
    }
    const int32_t fighting = FightingState();
    for (size_t i = 0; i < own.size(); ++i) {
        own[i]->State.CurrentState = fighting;
        own[i]->Fight.Attacking = foes[i]->TagId;
    }
    ComputerPlayer& cp = *world.cp;
    cp.UseUmbrexSpells = 4;
    cp.BACallToArmsValue = 65535;
    cp.CallToArmsInUse = 0;
    cp.CannotAttackCounter = 0;
    uint8_t left = 0;
    for (auto _ : state) {
        left = cp.SupportFights(10);
        benchmark::DoNotOptimize(left);
    }
    state.counters["fight_going_on"] = cp.FightGoingOn;
}
BENCHMARK(SupportFights100)->Unit(benchmark::kMicrosecond);

void PlaceTrapsAndDoors200(benchmark::State& state)
{
    MagicWorld world;
    if (!world.ok) {
        state.SkipWithError("the world could not be set up");
        return;
    }
    CPlayer& player = *world.own;
    // Rock with every tile whose column and row add up to an even number
    // open floor of the player: each open tile lies between two rock tiles.
    for (int32_t y = 0; y < kMagicSide; ++y)
        for (int32_t x = 0; x < kMagicSide; ++x) {
            const bool open = x > 0 && y > 0 && x < kMagicSide - 1 && y < kMagicSide - 1 && (x + y) % 2 == 0;
            world.Map.ChangeTerrain(x, y, open ? kGameClaimed : kRock, open ? player.TagId : 0, 0, 0);
        }
    // Two 1-tile workshops 50 tiles apart: the box's edges run about 200
    // tiles.
    for (int32_t at : {7, 57}) {
        world.Map.ChangeTerrain(at, at, kGameClaimed, player.TagId, 0, 0);
        int32_t change = 0;
        world.Rooms.AddRoomTile(at, at, kWorkshop, player.TagId, 96, &change, 8);
    }
    world.Map.Navigation->RetriangulateWholeMap();
    // 64 doors and traps inside the box, away from its edges.
    int32_t made = 0;
    for (int32_t i = 0; i < 64; ++i) {
        const CFixedVector at{(20 + (i % 8) * 3) * 4096 + 2048, (20 + (i / 8) * 3) * 4096 + 2048, 0};
        if (i % 2 == 0) {
            CDoor* door = nullptr;
            made += world.Things.CreateDoor(1, player.TagId, at, 0, &door) == 1 && door ? 1 : 0;
        } else {
            CTrap* trap = nullptr;
            made += world.Things.CreateTrap(1, player.TagId, at, &trap) == 1 && trap ? 1 : 0;
        }
    }
    ComputerPlayer& cp = *world.cp;
    cp.TrapAndDoorUsage = 100;
    cp.TrapVsDoorPreference = 2;
    uint8_t left = 0;
    for (auto _ : state) {
        left = cp.PlaceTrapsAndDoors(255);
        benchmark::DoNotOptimize(left);
    }
    int32_t rooms = 0;
    WalkTagList<CRoom>(player.RoomList, &CRoom::PlayerNode, [&](CRoom*) { ++rooms; });
    // What the set-up gives along one edge row: its corridor tiles and
    // those away from the doors and traps.
    int32_t corridors = 0;
    int32_t away = 0;
    for (int32_t x = 0; x < kMagicSide; ++x) {
        corridors += cp.IsCorridorTile(x, 7);
        away += cp.IsAwayFromTrapsAndDoors(x, 7, 3);
    }
    CRoom* workshop = nullptr;
    state.counters["workshop"] = player.ChooseRandomRoomOfType(kWorkshop, &workshop);
    state.counters["row7_corridors"] = corridors;
    state.counters["row7_away"] = away;
    state.counters["doors_and_traps"] = made;
    state.counters["rooms"] = rooms;
    state.counters["budget_left"] = left;
}
BENCHMARK(PlaceTrapsAndDoors200)->Unit(benchmark::kMicrosecond);

// ===========================================================================
// The whole game turn on Duel1.
// ===========================================================================

void Duel1WholeTurn(benchmark::State& state)
{
    samplebench::Duel1Game game;
    if (!game.Loaded()) {
        state.SkipWithError("the level did not load");
        return;
    }
    gametest::ScenarioDriver& driver = game.Driver();
    CWorld& world = driver.World();
    std::vector<double> ms;
    ms.reserve(kTurns);
    PerTurn handMoves;
    PerTurn routeTests;
    for (auto _ : state) {
        for (int32_t turn = 0; turn < kTurns; ++turn) {
            const uint64_t moves0 = HandMoves();
            const uint64_t routes0 = RouteTests();
            const double t0 = samplebench::ThreadUs();
            samplebench::RunTurn(driver);
            const double t1 = samplebench::ThreadUs();
            ms.push_back((t1 - t0) / 1e3);
            handMoves.Add(HandMoves() - moves0);
            routeTests.Add(RouteTests() - routes0);
        }
    }
    const size_t turns = ms.size();
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
        state.counters["max_ms"] = ms.back();
    }
    handMoves.Report(state, "hand_moves", turns);
    routeTests.Report(state, "route_tests", turns);
    state.counters["creatures"] = double(world.Things.GetCount(kThingCreature));
}
BENCHMARK(Duel1WholeTurn)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace computerbench
