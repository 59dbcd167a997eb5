// Seeds of fuzz_world_data with room definition records: every layout kind
// with a terrain the file defines, odd layout kinds (0, 14, 255), floors the
// file does not define, every flag bit and full colour values, and records
// without a base graphic.
#include "SeedFormats.h"

#include "fixtures/RoomDefinitionWriter.h"
#include "fixtures/WorldDataWriter.h"

namespace fuzzing {

namespace {

namespace wd = fixtures::worlddata;

// Sets nothing but the id in a record of kTerrainSize bytes; the room records name their floor by
// that id.
std::vector<uint8_t> TerrainWithId(uint8_t id)
{
    return fixtures::RecordBytes(wd::kTerrainSize).U8(wd::kTerrainIdAt, id);
}

// Baseline spec that the seeds below use as it is or alter field by field. The cost follows the
// type, so type 13 costs 130 a tile; even type 255 gives 2550, which fits 16 bits.
fixtures::RoomDefinitionSpec RoomSpec(uint8_t type, uint8_t kind, uint8_t floor)
{
    fixtures::RoomDefinitionSpec spec;
    spec.TypeId = type;
    spec.LayoutKind = kind;
    spec.FloorTerrain = floor;
    spec.CostPerTile = uint16_t(10 * type);
    spec.BaseGraphic = "Base";
    spec.TileGraphic = {"Piece1", 0x18, 2};
    spec.MainGraphic = {"Main", 0x18, 1};
    spec.FurtherGraphics[0] = {"Further", 0x18, 3};
    return spec;
}

} // namespace

void AddRoomRecordSeeds(std::vector<Seed>& seeds)
{
    std::vector<std::vector<uint8_t>> kinds;
    // Type id and layout kind run together from 1 to 13, so no two records of this seed share a
    // type id.
    for (uint8_t kind = 1; kind <= 13; ++kind)
        kinds.push_back(fixtures::WriteRoomDefinitionRecord(RoomSpec(kind, kind, 8)));
    seeds.push_back({"world_data", "room_every_layout_kind.vwd",
                     fixtures::WorldDataWriter()
                         .AddRecords(wd::kTerrain, {TerrainWithId(8)})
                         .AddRecords(wd::kRoom, kinds)
                         .Build()});

    std::vector<std::vector<uint8_t>> odd;
    // The type ids come out as 20, 20 and 23 (0 % 7 and 14 % 7 are 0, 255 % 7 is 3), so kinds 0
    // and 14 also make two records with one id in the same file.
    for (uint8_t kind : {uint8_t(0), uint8_t(14), uint8_t(255)})
        odd.push_back(fixtures::WriteRoomDefinitionRecord(RoomSpec(uint8_t(20 + kind % 7), kind, 8)));
    fixtures::RoomDefinitionSpec full = RoomSpec(13, 7, 8);
    full.Flags = 0xFFFF;
    full.LightColour[0] = full.LightColour[1] = full.LightColour[2] = 255;
    full.LightRadius = 0xFFFFFFFF;
    // The lowest 16-bit signed value, where the fields around it take their highest.
    full.HealthRegeneration = -32768;
    for (uint8_t& id : full.ObjectIds)
        id = 255;
    for (uint16_t& id : full.EffectIds)
        id = 0xFFFF;
    full.TileGraphic.Name = std::string(64, 'x');
    full.BaseGraphic = std::string(32, 'y');
    odd.push_back(fixtures::WriteRoomDefinitionRecord(full));
    // Terrain 8 is the only one written to this file, so floor 200 has no record to match, nor has
    // floor 0 of the next spec.
    fixtures::RoomDefinitionSpec unknownFloor = RoomSpec(1, 2, 200);
    odd.push_back(fixtures::WriteRoomDefinitionRecord(unknownFloor));
    fixtures::RoomDefinitionSpec noBase = RoomSpec(2, 1, 0);
    noBase.BaseGraphic.clear();
    noBase.TileGraphic.Name = "A";
    odd.push_back(fixtures::WriteRoomDefinitionRecord(noBase));
    seeds.push_back({"world_data", "room_odd_kinds_and_floors.vwd",
                     fixtures::WorldDataWriter()
                         .AddRecords(wd::kTerrain, {TerrainWithId(8)})
                         .AddRecords(wd::kRoom, odd)
                         .Build()});
}

} // namespace fuzzing
