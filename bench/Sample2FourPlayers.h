#pragma once
// Whole game turns of a 64 x 64 level of four full domains, made with the
// second sample level's definitions (its room types, floors, objects and
// creature types; Sample2's own players, map and things give way to these).
// Players 3 to 6 each rule a 30 x 30 quarter of claimed floor with a heart,
// a treasury, a lair and a hatchery, and the rooms of one bench:
//  - Rooms::Captivity: a guard post with 10 sentries, a 6 x 6 prison
//    holding 20 creatures of the next player, a 6 x 4 torture room, a
//    5 x 5 temple and 20 pilgrims (the prisoners are the next player's
//    gamblers, who take no room in a prison and need no sleep) and 4 more
//    on the torture room's devices;
//  - Rooms::Leisure: a 6 x 8 casino with 30 gamblers, a 6 x 6 combat pit
//    with 10 brawlers fighting in it and 20 more gamblers who may watch, a
//    5 x 8 graveyard with 40 bodies and a 5 x 5 crypt.
// Prisoners, victims, pit fighters and a crypt's creature are put to their rooms
// after the load as a drop from the hand puts them
// (CCreature::TryStartRoomWork); a pit fighter whose fight ended is dropped
// in again after each turn, outside the timing. Then 200 turns
// of warm-up and 1,000 timed turns: the thread CPU time of one turn as
// median, p99 and max in ms, route searches a turn, and what the rooms hold
// on average and at the end. Include once per bench program, after the scenario driver's
// sources.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bench/SampleLevelBench.h"
#include "game/creatures/Creature.h"
#include "game/creatures/State.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/world/MapElement.h"
#include "tools/Sample2Level.h"

namespace fourplayerbench {

namespace wd = fixtures::worlddata;

enum class Rooms { Captivity, Leisure };

constexpr int32_t kSide = 64;
constexpr int32_t kQuarter = 30;
constexpr int32_t kFirstPlayer = 3;
constexpr int32_t kPlayers = 4;

// Shared terrains of the sample set.
constexpr uint8_t kRock = 1;
constexpr uint8_t kFloor = 3;
constexpr uint8_t kClaimed = 8;

struct Rect {
    int32_t x0, y0, x1, y1;
    uint8_t floor;
    bool Holds(int32_t x, int32_t y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

inline int32_t OriginX(int32_t number) { return 1 + ((number - kFirstPlayer) % 2) * 32; }
inline int32_t OriginY(int32_t number) { return 1 + ((number - kFirstPlayer) / 2) * 32; }

// A quarter's rooms, relative to its corner.
inline std::vector<Rect> QuarterRooms(Rooms rooms)
{
    using namespace tools;
    std::vector<Rect> rects = {
        {1, 1, 5, 5, kSample2HeartFloor},
        {8, 1, 10, 3, kSample2TreasuryFloor},
        {12, 1, 16, 3, kSample2LairFloor},
        {18, 1, 20, 3, kSample2HatcheryFloor},
    };
    if (rooms == Rooms::Captivity) {
        rects.push_back({1, 9, 4, 12, kSample2GuardPostFloor});
        rects.push_back({8, 8, 13, 13, kSample2PrisonFloor});
        rects.push_back({16, 8, 21, 11, kSample2TortureFloor});
        rects.push_back({23, 8, 27, 12, kSample2TempleFloor});
    } else {
        rects.push_back({1, 8, 6, 15, kSample2CasinoFloor});
        rects.push_back({9, 8, 14, 13, kSample2PitFloor});
        rects.push_back({17, 8, 21, 15, kSample2GraveyardFloor});
        rects.push_back({24, 8, 28, 12, kSample2CryptFloor});
    }
    return rects;
}

inline fixtures::LevelFileSet Files(Rooms rooms)
{
    const std::vector<Rect> quarterRooms = QuarterRooms(rooms);
    auto terrainAt = [&](int32_t x, int32_t y, uint8_t* owner) -> uint8_t {
        *owner = 2;
        if (x == 0 || y == 0 || x == kSide - 1 || y == kSide - 1)
            return kRock;
        for (int32_t number = kFirstPlayer; number < kFirstPlayer + kPlayers; ++number) {
            const int32_t dx = x - OriginX(number);
            const int32_t dy = y - OriginY(number);
            if (dx < 0 || dy < 0 || dx >= kQuarter || dy >= kQuarter)
                continue;
            *owner = uint8_t(number);
            for (const Rect& r : quarterRooms)
                if (r.Holds(dx, dy))
                    return r.floor;
            return kClaimed;
        }
        return kFloor;
    };
    std::vector<samplebench::UmbrexPlayer> umbrex;
    for (int32_t number = kFirstPlayer; number < kFirstPlayer + kPlayers; ++number)
        umbrex.push_back({number, OriginX(number) + 3, OriginY(number) + 3});

    fixtures::ThingsChunk things;
    auto creature = [&](int32_t x, int32_t y, uint8_t type, int32_t owner, uint16_t goldPercent = 0) {
        fixtures::CreatureThingFields fields;
        fields.goldPercent = goldPercent;
        fields.column = x;
        fields.row = y;
        fields.type = type;
        fields.flags = type == tools::kSampleWorker ? 0x08 : 0x09;   // a fighter unless a worker; attackable
        samplebench::AddThing(things, wd::kThingPlayerCreature, fixtures::PlayerCreatureThing(fields, 0, uint8_t(owner)));
    };
    for (int32_t number = kFirstPlayer; number < kFirstPlayer + kPlayers; ++number) {
        const int32_t ox = OriginX(number);
        const int32_t oy = OriginY(number);
        const int32_t next = kFirstPlayer + (number - kFirstPlayer + 1) % kPlayers;
        samplebench::AddThing(things, wd::kThingRoomSettings,
                              fixtures::RoomSettingsThing(ox + 3, oy + 3, 0, 100, 14, 1));
        samplebench::AddThing(things, wd::kThingObject, fixtures::ObjectThing(ox + 9, oy + 2, 3, uint8_t(number), 0, 3000));
        for (int32_t k = 0; k < 4; ++k)
            creature(ox + 22 + k, oy + 2, tools::kSampleWorker, number);
        if (rooms == Rooms::Captivity) {
            for (int32_t k = 0; k < 10; ++k)
                creature(ox + 1 + k % 5, oy + 15 + k / 5, tools::kSample2Sentry, number);
            for (int32_t k = 0; k < 20; ++k)
                creature(ox + 8 + k % 10, oy + 18 + k / 10, tools::kSample2Pilgrim, number);
            // The next player's creatures inside this prison's walls.
            for (int32_t k = 0; k < 20; ++k)
                creature(ox + 9 + k % 4, oy + 9 + (k / 4) % 4, tools::kSample2Gambler, next);
            // Four more to strap onto the torture room's devices.
            for (int32_t k = 0; k < 4; ++k)
                creature(ox + 17 + k, oy + 9, tools::kSample2Gambler, next);
        } else {
            // Gamblers with their purses full, so that they can stake.
            for (int32_t k = 0; k < 50; ++k)
                creature(ox + 1 + k % 25, oy + 19 + k / 25 * 2, tools::kSample2Gambler, number, 100);
            for (int32_t k = 0; k < 10; ++k)
                creature(ox + 10 + k % 4, oy + 9 + k / 4, tools::kSampleBrawler, number);
            creature(ox + 26, oy + 10, tools::kSampleBrawler, number);   // laid in the crypt
            for (int32_t k = 0; k < 40; ++k)
                samplebench::AddThing(things, wd::kThingDeadBody,
                                      fixtures::DeadBodyThing(ox + 17 + k % 5, oy + 8 + k / 5,
                                                              k % 2 ? tools::kSample2Sentry : tools::kSample2Pilgrim, 1));
        }
    }

    fixtures::LevelFileSet files = tools::MakeSample2LevelFiles();
    // Appended, not "std::string(...) + name": inlined that way g++ 12 warns
    // of a copy out of bounds that does not happen (-Warray-bounds).
    std::string maps = "data/editor/Maps/";
    maps += tools::kSample2LevelName;
    files.Add(maps + "Players.vld",
              fixtures::WorldDataWriter().AddRecords(wd::kPlayer, samplebench::PlayerRecords(umbrex)).Build());
    files.Add(maps + "Map.vld", fixtures::WorldDataWriter().AddMap(samplebench::SquareMap(kSide, terrainAt)).Build());
    files.Add(maps + "Things.vld", fixtures::WorldDataWriter().AddThings(things).Build());
    return files;
}

template <class Visit>
void ForEachCreature(CWorld& world, Visit visit)
{
    WalkTagList<CThing>(world.Things.ThingsList[kThingCreature], &CThing::TypeNode,
                        [&](CThing* thing) { visit(static_cast<CCreature*>(thing)); });
}

// The room types the hand drops creatures into here: prison, torture room,
// pit and crypt. Answers the creatures dropped.
inline std::vector<uint16_t> PutToRooms(CWorld& world)
{
    std::vector<CCreature*> dropped;
    ForEachCreature(world, [&](CCreature* c) {
        MapElement* tile = world.GetMapElementAtPoint(c->Position);
        const CRoom* room = tile && tile->GetRoomTag() != 0 ? tile->GetRoom() : nullptr;
        if (room && (room->TypeId == 11 || room->TypeId == 12 || room->TypeId == 16 || room->TypeId == 26))
            dropped.push_back(c);
    });
    std::vector<uint16_t> tags;
    for (CCreature* c : dropped) {
        // A victim goes onto a free device of its torture room.
        CRoom* room = world.Rooms.GetRoom(world.GetMapElementAtPoint(c->Position)->GetRoomTag());
        uint16_t device = 0;
        if (room->TypeId == 12 && room->FindFreeTortureDevice(c, &device) && device != 0)
            c->MoveToWithoutFloorCheck(TagCast<CThing>(GetTaggedObject(device))->Position);
        c->TryStartRoomWork(0);
        tags.push_back(c->TagId);
    }
    return tags;
}

// A pit fighter whose fight ended (not knocked out) is dropped into its
// pit again, as a player keeps a pit busy.
inline void RedropPitFighters(const std::vector<uint16_t>& tags, std::vector<CFixedVector>& at)
{
    for (size_t i = 0; i < tags.size(); ++i) {
        CCreature* c = IsTagAlive(tags[i]) ? TagCast<CCreature>(GetTaggedObject(tags[i])) : nullptr;
        if (!c || c->IsDead() || c->IsDying() || c->Flags & kCreatureInHand)
            continue;
        const int32_t s = c->State.CurrentState == 6 ? c->State.UtilityNewState : c->State.CurrentState;
        if (s >= 137 && s <= 141)
            continue;
        c->StopNavigation();
        c->MoveToWithoutFloorCheck(at[i]);
        c->State.SetState(1);
        c->TryStartRoomWork(0);
    }
}

// What the rooms hold: creatures in the given states, objects of the given
// types in rooms of a type.
inline int32_t CountInStates(CWorld& world, int32_t first, int32_t last)
{
    int32_t n = 0;
    ForEachCreature(world, [&](CCreature* c) {
        n += !c->IsDead() && c->State.CurrentState >= first && c->State.CurrentState <= last ? 1 : 0;
    });
    return n;
}

inline int32_t CountRoomObjects(CWorld& world, uint8_t roomType, std::initializer_list<uint8_t> types)
{
    int32_t n = 0;
    WalkTagList<CPlayer>(world.Players.AllocatedList, &CPlayer::PlayerManagerNode, [&](CPlayer* player) {
        WalkTagList<CRoom>(player->RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
            if (room->TypeId != roomType)
                return;
            WalkTagList<CObject>(room->ThingList, &CObject::AutoPlacedObjectNode, [&](CObject* object) {
                n += std::find(types.begin(), types.end(), object->TypeId) != types.end() ? 1 : 0;
            });
        });
    });
    return n;
}

// A counter of creatures in states first to last, averaged over the timed
// turns (counted outside the timing).
struct StateCount {
    const char* name;
    int32_t first, last;
};

// Loads the level, puts the creatures to their rooms, and times the turns;
// report(world, state) adds the bench's own counters at the end.
inline void TimeTurns(benchmark::State& state, Rooms rooms, const std::vector<StateCount>& counts,
                      const std::function<void(CWorld&, benchmark::State&)>& report)
{
    constexpr int32_t kWarmUp = 200;
    constexpr int32_t kTimed = 1000;
    gametest::ScenarioDriver driver(samplebench::QuietOptions());
    if (!Files(rooms).WriteAll(driver.Environment().Folder()) || !driver.Load(tools::kSample2LevelName)) {
        state.SkipWithError("the level did not load");
        return;
    }
    CWorld& world = driver.World();
    std::vector<uint16_t> pitFighters;
    std::vector<CFixedVector> pitTiles;
    for (uint16_t tag : PutToRooms(world)) {
        CCreature* c = TagCast<CCreature>(GetTaggedObject(tag));
        const MapElement* tile = world.GetMapElementAtPoint(c->Position);
        const CRoom* room = tile ? world.Rooms.GetRoom(tile->GetRoomTag()) : nullptr;
        if (room && room->TypeId == 16) {
            pitFighters.push_back(tag);
            pitTiles.push_back(c->Position);
        }
    }
    std::vector<double> ms;
    std::vector<int64_t> sums(counts.size(), 0);
    uint64_t routes = 0;
    for (auto _ : state) {
        for (int32_t turn = 0; turn < kWarmUp + kTimed; ++turn) {
            if (turn == kWarmUp)
                routes = samplebench::RouteSearches(world);
            const double t0 = samplebench::ThreadUs();
            samplebench::RunTurn(driver);
            const double t1 = samplebench::ThreadUs();
            RedropPitFighters(pitFighters, pitTiles);
            if (turn < kWarmUp)
                continue;
            ms.push_back((t1 - t0) / 1e3);
            for (size_t i = 0; i < counts.size(); ++i)
                sums[i] += CountInStates(world, counts[i].first, counts[i].last);
        }
    }
    for (size_t i = 0; i < counts.size(); ++i)
        state.counters[counts[i].name] = double(sums[i]) / double(kTimed);
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["max_ms"] = ms.back();
    state.counters["routes_per_turn"] = double(samplebench::RouteSearches(world) - routes) / double(kTimed);
    state.counters["creatures"] = double(world.Things.GetCount(kThingCreature));
    report(world, state);
}

} // namespace fourplayerbench
