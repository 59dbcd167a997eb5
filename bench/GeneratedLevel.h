/*
 * Builds a complete level as a set of named files and returns that set. The terrains, variables,
 * players and base level chunk come from the sample level, while the other definitions, map,
 * things and triggers are worked out from loop counters, so the layout holds no randomness. The
 * parts refer to each other by number: the map uses terrain ids, things use type ids, and the
 * level record names the first trigger. The level chunk comes last and lists the six other files
 * by name.
 */
#pragma once
// The generated level the level-load and saved-game benchmarks share:
// "Big", 256 x 256 tiles with all nine definition kinds (16 records of
// each), 200 objects, 50 creatures, 40 doors, 40 traps, action points and
// 200 trigger nodes, listed below "data/editor/Maps/" as the sample level
// lists its own files.
#include "fixtures/WorldDataWriter.h"
#include "tools/SampleLevel.h"

#include <string>
#include <vector>

namespace benchlevels {

using fixtures::RecordBytes;
namespace wd = fixtures::worlddata;

// Objects reach column 207 (8 + 199), so a smaller map would have to keep that column inside its
// rim.
inline constexpr int32_t kBigSize = 256;
// The things below pick their types with a literal 1 + i % 16, so a lower count here would leave
// some of them naming a type that has no definition.
inline constexpr int32_t kTypesPerKind = 16;

inline fixtures::LevelFileSet BigLevelFiles()
{
    const tools::SampleLevelContent sample = tools::MakeSampleLevelContent();
    fixtures::LevelFileSet files;
    const std::string maps = "data/editor/Maps/Big";
    const std::string listed = "data\\editor\\Maps\\Big";

    // Nine definition kinds, each record only its id (and a room's floor
    // terrain, which must be defined).
    fixtures::WorldDataWriter definitions;
    // Rooms and the map refer to terrains 1, 2, 3, 6 and 8 by number, so the sample's terrain
    // records must go on supplying those ids.
    definitions.AddRecords(wd::kTerrain, sample.terrains);
    struct Kind {
        int32_t chunk;
        int32_t idAt;
    };
    const Kind kinds[] = {{wd::kRoom, wd::kRoomIdAt},           {wd::kCreature, wd::kCreatureBaseIdAt},
                          {wd::kDoor, wd::kDoorIdAt},           {wd::kTrap, wd::kTrapIdAt},
                          {wd::kObject, wd::kObjectIdAt},       {wd::kUmbrexSpell, wd::kUmbrexSpellIdAt},
                          {wd::kCreatureSpell, wd::kCreatureSpellIdAt}, {wd::kShot, wd::kShotIdAt}};
    for (const Kind& kind : kinds) {
        std::vector<std::vector<uint8_t>> records;
        for (int32_t id = 1; id <= kTypesPerKind; ++id) {
            RecordBytes record(size_t(wd::RecordSizeOf(kind.chunk)));
            record.U8(size_t(kind.idAt), uint8_t(id));
            if (kind.chunk == wd::kRoom)
                record.U8(wd::kRoomTerrainAt, 3);
            records.push_back(record.Bytes());
        }
        definitions.AddRecords(kind.chunk, records);
    }
    files.Add(maps + "Definitions.vwd", definitions.Build());
    files.Add(maps + "Variables.vld", fixtures::WorldDataWriter().AddRecords(wd::kVariables, sample.variables).Build());
    files.Add(maps + "Players.vld", fixtures::WorldDataWriter().AddRecords(wd::kPlayer, sample.players).Build());

    // Rock round the edge, earth with veins of gold, open floor and
    // player 3's floor in bands.
    fixtures::MapChunk map;
    map.width = kBigSize;
    map.height = kBigSize;
    for (int32_t y = 0; y < kBigSize; ++y) {
        for (int32_t x = 0; x < kBigSize; ++x) {
            uint8_t terrain = 2;
            uint8_t owner = 2;
            // The first match wins, so the rim beats every band, and terrains 3 and 6 also cut
            // through player 3's square. At (100, 100), 12 + 12 = 24 leaves 4 and 1000 % 23 leaves
            // 11, so the tile becomes terrain 8; at (104, 100), 13 + 12 = 25 leaves 0, giving
            // terrain 3 and owner 2.
            if (x == 0 || y == 0 || x == kBigSize - 1 || y == kBigSize - 1)
                terrain = 1;
            else if ((x / 8 + y / 8) % 5 == 0)
                terrain = 3;
            else if ((x * 7 + y * 3) % 23 == 0)
                terrain = 6;
            else if (x >= 100 && x < 140 && y >= 100 && y < 140)
                terrain = 8, owner = 3;
            // No coordinates are passed: a tile's place follows from the order of appending, row
            // by row.
            fixtures::AppendMapTile(map.tiles, terrain, owner);
        }
    }
    files.Add(maps + "Map.vld", fixtures::WorldDataWriter().AddMap(map).Build());

    fixtures::ThingsChunk things;
    for (int32_t i = 0; i < 200; ++i)
        things.things.push_back({wd::kThingObject, fixtures::ObjectThing(8 + i % 200, 16 + i / 40, uint8_t(1 + i % 16), 3).Bytes(), {}});
    for (int32_t i = 0; i < 50; ++i) {
        fixtures::CreatureThingFields creature;
        creature.column = 110 + i % 20;
        creature.row = 110 + i / 20;
        creature.type = uint8_t(1 + i % 16);
        creature.level = uint8_t(1 + i % 10);
        things.things.push_back({wd::kThingNeutralCreature, fixtures::NeutralCreatureThing(creature, 3).Bytes(), {}});
    }
    for (int32_t i = 0; i < 40; ++i) {
        things.things.push_back({wd::kThingDoor, fixtures::DoorThing(120 + i % 10, 130 + i / 10, 1, 3, 0).Bytes(), {}});
        things.things.push_back({wd::kThingTrap, fixtures::TrapThing(100 + i % 10, 135 + i / 10, 1, 3, 1).Bytes(), {}});
    }
    for (int32_t i = 0; i < 10; ++i)
        things.things.push_back({wd::kThingActionPoint,
                                 fixtures::ActionPointThing(20 * i + 10, 20, 0, 3, 10, 0x10, 0, uint8_t(i + 1), 0).Bytes(), {}});
    files.Add(maps + "Things.vld", fixtures::WorldDataWriter().AddThings(things).Build());

    fixtures::TriggersChunk triggers;
    // Conditions are numbered 1 to 100 and chained, each carrying the next one's number and the
    // last carrying 0. Condition i also carries -i, the number of its own action, so the two
    // series cannot collide.
    for (int16_t i = 1; i <= 100; ++i) {
        triggers.entries.push_back({wd::kWhenEntry, fixtures::TriggerNodeBytes(0, 30, i, int16_t(i < 100 ? i + 1 : 0), int16_t(-i), 34, 1), {}});
        triggers.entries.push_back({wd::kActionEntry, fixtures::TriggerNodeBytes(0, 5, int16_t(-i), 0, 0, 16, 0), {}});
    }
    files.Add(maps + "Triggers.vld", fixtures::WorldDataWriter().AddTriggers(triggers).Build());

    fixtures::LevelChunk level = sample.level;
    RecordBytes information(wd::kLevelInformationSize);
    // Trigger 1 is the head of the chain built above.
    information.U16(wd::kInfoTriggerRootAt, 1).U16(wd::kInfoTicksPerSecondAt, 4);
    level.information = information.Bytes();
    // The copied chunk still lists the sample's files, which must go before this level's own are
    // added.
    level.files.clear();
    for (const char* file : {"Definitions.vwd", "Variables.vld", "Players.vld", "Map.vld", "Things.vld", "Triggers.vld"})
        level.files.push_back({0, listed + file});
    files.Add(maps + ".vwd", fixtures::WorldDataWriter().AddLevel(level).Build());
    return files;
}

} // namespace benchlevels
