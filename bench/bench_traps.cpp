// Traps, doors and dead bodies in a full turn:
//  - Traps/FullTurn: ThingManager::ProcessTurn and GetChecksum for 448
//    creatures of two ruling players on a 128 x 128 map of open floor, 200
//    shots in flight (renewed as they end), 100 armed line-of-sight traps
//    of a third player among them, 50 built doors, 100 dead bodies and
//    2,000 objects (1,000 resting gold piles, 400 wandering chickens, 290
//    sparkling specials, 300 candles and 10 rolling boulders that strike
//    the creatures, traps and doors they meet).
//    Counters: median, mean and 99th percentile in milliseconds of the
//    thread's processor time over 200 turns after 20 of warm-up. Budget:
//    median under 3.5 ms.
//  - Traps/LineOfSight: the trap pass alone (each trap's Process) for 100
//    line-of-sight traps among 448 enemy creatures. Budget: under 0.5 ms a
//    turn.
//  - Traps/Save and Traps/Load: the thing block of that game written to and
//    read from memory. Budget: under 10 ms each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <map>
#include <vector>

#include "bench/BenchFolder.h"
#include "fixtures/DoorDefinitionWriter.h"
#include "fixtures/ShotDefinitionWriter.h"
#include "fixtures/ThingBlockWriter.h"
#include "fixtures/TrapDefinitionWriter.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/loop/GameManager.h"
#include "game/nav/NavigationSystem.h"
#include "game/players/PlayerManager.h"
#include "game/things/DeadBody.h"
#include "game/things/Door.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/DoorTypeData.h"
#include "game/things/Shot.h"
#include "game/things/ShotTypeData.h"
#include "game/things/ThingManager.h"
#include "game/things/Trap.h"
#include "game/things/TrapTypeData.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "game/world/WorldTypeTable.h"

namespace {

// Builds one crowded game world per benchmark and times parts of its thing handling. Each
// benchmark makes its own TrapBenchWorld before its timed loop and gives up with an error if Ok()
// is false. The two turn benchmarks take their own processor-time samples and hand them to Report,
// while the save and load ones use the library's timing. Positions are fixed point with 4096 units
// to a tile, so + 2048 means the middle of a tile. They come from index arithmetic and a fixed
// seed, so each world starts from the same layout.
constexpr int32_t kMapSize = 128;
constexpr uint8_t kCreatureType = 2;
constexpr uint8_t kTrapType = 1;
constexpr uint8_t kDoorType = 1;
constexpr uint8_t kShotType = 1;
constexpr int32_t kTraps = 100;
constexpr int32_t kDoors = 50;
constexpr int32_t kBodies = 100;
constexpr int32_t kShots = 200;
constexpr int32_t kBoulders = 10;

// A world that serves as its own type catalogue: the overrides answer type queries from records
// held in members, and the constructor fills those records before it creates the things that use
// them. Shot types are the exception, as they go into the table of the CWorld base. m_ok carries
// the outcome of the setup from step to step.
class TrapBenchWorld : public CWorld {
public:
    TrapBenchWorld()
    {
        m_creature.TypeId = kCreatureType;
        m_creature.MaxHealth = 200;
        m_creature.Width = 400;
        m_creature.Height = 1000;
        m_creature.TurnRate = 1024;
        m_creature.SightDistance = 5;
        fixtures::TrapDefinitionSpec trap;
        trap.TypeId = kTrapType;
        trap.TriggerKind = kTriggerLineOfSight;
        trap.Range = 5;
        trap.MaxHealth = 500;
        trap.ChargeTime = 4096;
        trap.RechargeTime = 4 * 4096;
        const std::vector<uint8_t> trapRecord = fixtures::WriteTrapDefinition(trap);
        m_trap.Build(trapRecord.data(), nullptr);
        fixtures::DoorDefinitionSpec door;
        door.TypeId = kDoorType;
        door.MaxHealth = 500;
        door.HealthGain = 1;
        const std::vector<uint8_t> doorRecord = fixtures::WriteDoorDefinition(door);
        m_door.Build(doorRecord.data(), nullptr);

        AddObjectType(1, 0x40 | 0x100, 16, 100);   // gold pile, resting
        AddObjectType(9, 0x100, 10, 100);          // chicken, wandering
        m_objects[9].Speed = 64;
        m_objects[9].TurnStep = 64;
        AddObjectType(120, 0x4 | 0x8, 21, 0);      // special, sparkling
        AddObjectType(110, 0, 33, 0);              // candle
        m_objects[110].EffectId = 5;
        AddObjectType(kObjectTypeBoulder, 0x10000, 0, 100);
        m_objects[kObjectTypeBoulder].Width = 2048;
        m_objects[kObjectTypeBoulder].Health = 2000;

        // m_ok is false until this succeeds, and the creation loops below test it in their
        // conditions, so the first failure ends the setup and leaves Ok() false. The player tags
        // written to m_players here are needed by the later steps: slots 3 and 4 own the
        // creatures, slot 5 the traps, doors and objects, slot 2 the bodies and slot 3 the shots.
        m_ok = benchworld::OpenWorld(*this, m_manager, kMapSize, 5, m_players);
        if (m_ok)
            benchworld::OpenFloorInsideRim(*this, kMapSize);
        // A boulder strike takes a creature's maximum health / 8; a boulder
        // keeps its whole speed whatever its strength.
        GetGlobalVariables()->SetValue(159, 400);
        GetGlobalVariables()->SetValue(160, 0);
        if (m_ok) {
            // The table needs its room before the definition is added. The callback takes the
            // world as its second argument because it is called through the class, without an
            // object.
            m_ok = ShotTypes.Allocate(4) == 1;
            fixtures::ShotDefinitionSpec shot;
            shot.name = "Bolt";
            shot.typeId = kShotType;
            shot.life = 12;
            shot.speed = 4096 * 4;
            shot.size = 100;
            const std::vector<uint8_t> record = fixtures::ShotCallbackRecord(shot);
            CWorld::OnShotDefinition(record.data(), this);
        }
        // The traps' and doors' owner holds every tile.
        for (int32_t y = 0; m_ok && y < kMapSize; ++y)
            for (int32_t x = 0; x < kMapSize; ++x) {
                MapElement* tile = Map.GetMapElement(uint32_t(x), uint32_t(y));
                // Replaces just the owner tag bits; the other bits of the word keep their values.
                tile->OwnerWord = uint16_t((tile->OwnerWord & ~kOwnerTagMask) | m_players[5]);
            }
        for (int32_t i = 0; m_ok && i < kCreaturePoolSize; ++i) {
            // 7 and 13 share no factor with 120, so the tiles repeat only after 120 creatures:
            // creatures 0, 120, 240 and 360 all start on tile (4, 4). The pool's 448 creatures
            // thus start on 120 tiles, up to four on each, and those on one tile have the same
            // owner because 120 is even.
            CFixedVector at{(4 + (i * 7) % 120) * 4096 + 2048, (4 + (i * 13) % 120) * 4096 + 2048, 0};
            CCreature* creature = nullptr;
            m_ok = Things.NewCreature(kCreatureType, m_players[3 + i % 2], at, &creature) == 1;
            if (m_ok)
                creature->Flags2 |= kCreatureIsAttackable;
        }
        for (int32_t i = 0; m_ok && i < kTraps; ++i) {
            CTrap* trap = nullptr;
            // 11 and 17 share no factor with 118 and there are fewer than 118 traps, so no two
            // traps get the same column or row. Trap 11 stands at x = 5 + 121 % 118 = 8 and y = 5
            // + 187 % 118 = 74. Raising kTraps above 118 would put traps on top of each other.
            const CFixedVector at{(5 + (i * 11) % 118) * 4096 + 2048, (5 + (i * 17) % 118) * 4096 + 2048, 0};
            m_ok = Things.CreateTrap(kTrapType, m_players[5], at, &trap) == 1;
            if (m_ok) {
                CTrap::Arm(trap);
                m_traps.push_back(trap);
            }
        }
        // Doors in a row of wall pairs along the top of the map.
        for (int32_t i = 0; m_ok && i < kDoors; ++i) {
            // Doors stand on odd columns and neighbours share the wall between them: door 0 at x =
            // 3 has walls at 2 and 4, door 1 at x = 5 has walls at 4 and 6. The last door is at x
            // = 101 with its far wall at 102, so the row fits the map; more doors need a check
            // against kMapSize.
            const int32_t x = 3 + 2 * i;
            Map.Navigation->SetTileShape(x - 1, 2, kShapeSolid);
            Map.Navigation->SetTileShape(x + 1, 2, kShapeSolid);
            CDoor* door = nullptr;
            m_ok = Things.CreateDoor(kDoorType, m_players[5], CFixedVector{x * 4096 + 2048, 2 * 4096 + 2048, 0}, 1,
                                     &door) == 1;
            if (m_ok)
                CDoor::SetBlueprint(door, 0);
        }
        for (int32_t i = 0; m_ok && i < kBodies; ++i) {
            CDeadBody* body = nullptr;
            // The columns all differ, but 116 is 4 * 29, so the rows take just four values: 6, 35,
            // 64 and 93.
            const CFixedVector at{(6 + (i * 23) % 116) * 4096 + 1024, (6 + (i * 29) % 116) * 4096 + 1024, 0};
            m_ok = Things.CreateDeadBody(kCreatureType, at, uint16_t(i * 20), m_players[2], 3, &body) == 1;
            if (m_ok)
                body->Health = 1 << 30;   // lives through the run
        }
        // Objects and shots come last, and both calls do nothing once m_ok is false.
        AddObjects();
        RenewShots();
    }
    ~TrapBenchWorld() override
    {
        // Must happen in this body: the type records and the manager are members, which are
        // destroyed right after it and before the CWorld base.
        benchworld::CloseWorld(m_manager);
    }
    CreatureTypeData* GetCreatureTypeByBaseId(uint8_t id) override { return id == kCreatureType ? &m_creature : nullptr; }
    CreatureTypeData* GetCreatureType(uint8_t id) override { return id == kCreatureType ? &m_creature : nullptr; }
    int32_t HasCreatureType(uint8_t id) override { return id == kCreatureType ? 1 : 0; }
    TrapTypeData* GetTrapType(uint8_t id) override { return id == kTrapType ? &m_trap : nullptr; }
    int32_t HasTrapType(uint8_t id) override { return id == kTrapType ? 1 : 0; }
    DoorTypeData* GetDoorType(uint8_t id) override { return id == kDoorType ? &m_door : nullptr; }
    int32_t HasDoorType(uint8_t id) override { return id == kDoorType ? 1 : 0; }
    int32_t HasObjectType(uint8_t id) override { return m_objects.count(id) ? 1 : 0; }
    ObjectTypeData* GetObjectType(uint8_t id) override
    {
        // Uses find because operator[] would add an empty record for an unknown id, and
        // HasObjectType would then report that id as present. The returned pointer stays good when
        // more types are added, since a std::map does not move its elements.
        auto found = m_objects.find(id);
        return found == m_objects.end() ? nullptr : &found->second;
    }

    int32_t CountRollingBoulders()
    {
        int32_t count = 0;
        // Follows the object list by tag, where 0 marks the end. A tag without a live object also
        // ends the walk, so the count then covers only the objects before it.
        for (uint16_t tag = Things.GetListHead(kThingObject); tag != 0;) {
            CObject* object = LiveObjectOfTag(tag);
            if (!object)
                break;
            count += object->TypeId == kObjectTypeBoulder && object->GetState() == 17 ? 1 : 0;
            tag = object->TypeNode.Next;
        }
        return count;
    }

    // The 2,000 objects, each kind spread over the map inside its rim.
    void AddObjects()
    {
        // offset gives each kind its own starting cell and its own spot within the tile. For the
        // first chicken (offset 1) cell is 1031, which is column 39 and row 8 of the 124-wide
        // area, so tile (41, 10), at 1121 and 1077 units inside it. The step of 7 shares no factor
        // with 124 * 124, so a kind does not reuse a cell below 15,376 objects.
        auto add = [this](uint8_t type, int32_t count, int32_t offset) {
            for (int32_t i = 0; m_ok && i < count; ++i) {
                const int32_t cell = (i * 7 + offset * 1031) % (124 * 124);
                const CFixedVector at{(2 + cell % 124) * 4096 + 1024 + offset * 97 % 2048,
                                      (2 + cell / 124) * 4096 + 1024 + offset * 53 % 2048, 0};
                CObject* object = nullptr;
                m_ok = Things.CreateObject(type, m_players[5], at, &object) == 1 && object;
                // Each pile holds a different amount, from 100 to 1,099.
                if (m_ok && type == 1)
                    object->AddGoldHeld(100 + i);
            }
        };
        add(1, 1000, 0);
        add(9, 400, 1);
        add(120, 290, 2);
        add(110, 300, 3);
        for (int32_t i = 0; m_ok && i < kBoulders; ++i) {
            const CFixedVector at{(10 + 11 * i) * 4096 + 2048, (20 + 9 * i) * 4096 + 2048, 0};
            CObject* boulder = nullptr;
            m_ok = Things.CreateObject(kObjectTypeBoulder, m_players[5], at, &boulder) == 1 && boulder;
            if (!m_ok)
                break;
            // Replaces the 2,000 of the type record with 1,048,576 for this boulder.
            boulder->Health = 1 << 20;
            // Aims at a point one tile away: odd boulders along x, even ones along y. State 17 is
            // also what CountRollingBoulders looks for.
            boulder->AimBoulder(512, at, CFixedVector{at.x + (i % 2 ? 4096 : 0), at.y + (i % 2 ? 0 : 4096), 0});
            boulder->SetState(17);
        }
    }

    // Tops the shots in flight up to kShots.
    void RenewShots()
    {
        // The live count is read once, so the loop makes just the missing shots: all 200 on the
        // first call, later as many as have ended. A shot that can't be created is passed over
        // without touching m_ok, and the next call tries again.
        for (int32_t i = Things.GetCount(kThingShot); m_ok && i < kShots; ++i) {
            // The unsigned product wraps at 32 bits, and the state is kept in m_seed, so the
            // sequence goes on from call to call. From seed 77 the first n is 1142072648, which
            // gives tile x = 8 + 37 = 45, tile y = 8 + 66 = 74 and n & 2047 = 1352. Tiles stay
            // within 8 to 119, so the target three tiles further on is still on the map.
            const uint32_t n = m_seed = m_seed * 1664525u + 1013904223u;
            const CFixedVector at{int32_t(8 + (n >> 8) % 112) * 4096, int32_t(8 + (n >> 16) % 112) * 4096, 1024};
            CShot* shot = nullptr;
            if (Things.CreateShot(kShotType, m_players[3], at, uint16_t(n & 2047), &shot, 0) == 1 && shot)
                shot->LaunchTowards(CFixedVector{at.x + 4096 * 3, at.y + 4096, 1024});
        }
    }

    bool Ok() const { return m_ok; }
    CGameManager& Manager() { return m_manager; }
    // The pointers refer to things held by Things and must not be used after Things.RemoveAll.
    std::vector<CTrap*>& Traps() { return m_traps; }

private:
    void AddObjectType(uint8_t id, uint32_t flags, uint8_t state, uint16_t mass)
    {
        // operator[] creates the record on first use, so fields not set here keep their defaults
        // unless the constructor fills them in afterwards.
        ObjectTypeData& type = m_objects[id];
        type.TypeId = id;
        type.Flags = flags;
        type.InitialState = state;
        type.Mass = mass;
        type.Health = 1000;
    }

    CreatureTypeData m_creature;
    TrapTypeData m_trap;
    DoorTypeData m_door;
    std::map<uint8_t, ObjectTypeData> m_objects;
    // Declared before m_manager, so the folder is made before the manager and outlives it.
    benchworld::BenchFolder m_folder{"traps"};
    CGameManager m_manager;
    uint16_t m_players[8] = {};
    std::vector<CTrap*> m_traps;
    uint32_t m_seed = 77;
    bool m_ok = false;
};

// Counts processor time of the calling thread, so time spent waiting while other threads run is
// left out. Only differences between two calls are meaningful.
double ThreadMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Sorts the caller's samples in place and sets no counters when there are none. With 200 samples
// the median is element 100, the upper of the two middle ones, and the 99th percentile is element
// 198, the second largest.
void Report(benchmark::State& state, std::vector<double>& ms)
{
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double m : ms)
        sum += m;
    if (ms.empty())
        return;
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["mean_ms"] = sum / double(ms.size());
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

void BM_FullTurn(benchmark::State& state)
{
    TrapBenchWorld world;
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    std::vector<double> ms;
    uint32_t checksum = 0;
    for (auto _ : state) {
        for (int32_t turn = 0; turn < 220; ++turn) {
            const double start = ThreadMilliseconds();
            world.Things.ProcessTurn();
            checksum += world.Things.GetChecksum();
            // The sample is taken before the turn number moves on and the shots are renewed, so
            // neither is part of it.
            const double elapsed = ThreadMilliseconds() - start;
            if (turn >= 20)
                ms.push_back(elapsed);
            ++world.Manager().GameTurn;
            world.RenewShots();
        }
    }
    benchmark::DoNotOptimize(checksum);
    Report(state, ms);
    // Read after the last renewal, so the shot count includes the shots just added. These counters
    // show whether the world still held its intended load at the end.
    state.counters["traps"] = double(world.Things.GetCount(kThingTrap));
    state.counters["doors"] = double(world.Things.GetCount(kThingDoor));
    state.counters["bodies"] = double(world.Things.GetCount(kThingDeadBody));
    state.counters["shots"] = double(world.Things.GetCount(kThingShot));
    state.counters["objects"] = double(world.Things.GetCount(kThingObject));
    state.counters["boulders"] = double(world.CountRollingBoulders());
}

void BM_LineOfSight(benchmark::State& state)
{
    TrapBenchWorld world;
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        for (int32_t turn = 0; turn < 220; ++turn) {
            const double start = ThreadMilliseconds();
            // Things.ProcessTurn is not called here, so the creatures get no turn of their own
            // between trap passes. The turn number still has to be advanced by hand.
            for (CTrap* trap : world.Traps())
                trap->Process();
            const double elapsed = ThreadMilliseconds() - start;
            if (turn >= 20)
                ms.push_back(elapsed);
            ++world.Manager().GameTurn;
        }
    }
    Report(state, ms);
}

void BM_Save(benchmark::State& state)
{
    TrapBenchWorld world;
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        // A new file each time keeps the blocks from piling up, so bytes is the size of one save.
        fixtures::MemoryFile file;
        world.Things.Save(&file);
        bytes = file.Bytes().size();
    }
    state.counters["bytes"] = double(bytes);
}

void BM_Load(benchmark::State& state)
{
    TrapBenchWorld world;
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    fixtures::MemoryFile saved;
    world.Things.Save(&saved);
    // Each pass reads from its own file made from this copy, so it starts at the beginning of the
    // same block.
    const std::vector<uint8_t> block = saved.Bytes();
    int32_t ok = 1;
    for (auto _ : state) {
        state.PauseTiming();
        // The world has to be emptied and the tag search reset before each load; both are done
        // with the clock stopped.
        world.Things.RemoveAll();
        ResetTagHint();
        fixtures::MemoryFile file(block);
        state.ResumeTiming();
        // The flag is set for Load alone and cleared before RestoreLinks, which runs as a second
        // step once the things have been read. Both steps count towards the time.
        world.Status |= kWorldReadingSavedGame;
        // The bitwise and keeps ok at 1 only while each result has its lowest bit set, so one
        // failed pass marks the whole run as failed after the loop.
        ok &= world.Things.Load(&file);
        world.Status &= uint8_t(~kWorldReadingSavedGame);
        ok &= world.Things.RestoreLinks();
        ClearForcedTagId();
    }
    if (!ok)
        state.SkipWithError("load");
}

} // namespace

// One iteration already holds 220 turns, so the count is fixed at 1. The time the library prints
// covers all of them, warm-up included; compare the budgets with the median_ms counter instead.
// Save and load leave the number of iterations to the library.
BENCHMARK(BM_FullTurn)->Name("Traps/FullTurn")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineOfSight)->Name("Traps/LineOfSight")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Name("Traps/Save")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Name("Traps/Load")->Unit(benchmark::kMillisecond);
