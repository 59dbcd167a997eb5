/*
 * Builds a small square level in memory as a set of files and hands it to the folder writer. Rock
 * surrounds an open floor, in which a square patch forms the gate, with a floor type, a room type
 * and object types of its own. The parts find each other by number: the gate's terrain id appears
 * in its terrain record, in the room record and in the map tiles, so it has to change in all three
 * together. The level's main file lists the other files in the order they depend on each other.
 */
#include "tools/FrontEndLevel.h"

#include <vector>

#include "fixtures/ObjectDefinitionWriter.h"
#include "fixtures/RoomDefinitionWriter.h"
#include "tools/LevelFolder.h"

namespace tools {

namespace {

using fixtures::RecordBytes;
namespace wd = fixtures::worlddata;

constexpr const char* kEditorFolder = "data/editor/";

// Sample1's terrain ids (its "Terrain.vwd"), and the gate's own floor.
constexpr uint8_t kRock = 1;
constexpr uint8_t kFloor = 3;
constexpr uint8_t kGateFloor = 9;    // the next free id: the table holds as many places as records
constexpr uint8_t kNeutral = 2;
constexpr uint8_t kGateRoomType = 21;

// The terrain record behind the gate's tiles. Its id has to equal the one that the room record and
// the map use, which is why all three take kGateFloor.
std::vector<uint8_t> GateFloorRecord()
{
    constexpr uint32_t kOwnable = 0x4;
    constexpr uint32_t kRoomFloorFlag = 0x10;
    RecordBytes record(wd::kTerrainSize);
    record.Text(0, "Front-End Gate", 32);
    record.U32(400, kOwnable | kRoomFloorFlag);
    record.U8(wd::kTerrainIdAt, kGateFloor);
    record.U16(471, 100);
    record.U8(474, kFloor);
    record.U16(511, 100);
    return record.Bytes();
}

std::vector<uint8_t> GateRoomRecord()
{
    // FloorTerrain ties the room type to the gate's floor record. The room costs nothing per tile
    // and regenerates no health.
    fixtures::RoomDefinitionSpec d;
    d.TypeId = kGateRoomType;
    d.FloorTerrain = kGateFloor;
    d.CostPerTile = 0;
    d.HealthRegeneration = 0;
    d.Flags = 0;
    d.LayoutKind = 0;
    d.OrderKey = 1;
    d.KindByte = kGateRoomType;
    d.Name = "Front-End Gate";
    d.BaseGraphic = "FRONTEND_GATE";
    d.TileGraphic = {"FRONTEND_GATE_TILE", 0, 6};
    return fixtures::WriteRoomDefinitionRecord(d);
}

// The gate's furniture: chains, the gem holder, two pillar pairs and the
// two decorative rows; still pieces of scenery.
std::vector<uint8_t> GateObjectRecord(uint8_t id, const char* name)
{
    fixtures::ObjectDefinitionSpec d;
    d.typeId = id;
    d.name = name;
    d.values = {{13, 1024}, {14, 1024}, {15, 0}, {16, 512}, {17, 0},
                {18, 0},    {19, 100},  {25, 0}, {27, 0},   {31, 0}};
    // The animation's name comes from the id, not from the display name: object 89 uses
    // "FRONTEND_GATE_89". A new id therefore needs a resource of the matching name, while a new
    // display name does not.
    d.animations[3] = {std::string("FRONTEND_GATE_") + std::to_string(id), 1, 0};
    return fixtures::ObjectDefinitionBytes(d);
}

struct GateObject {
    uint8_t id;
    const char* name;
};
constexpr GateObject kGateObjects[] = {
    {89, "Gate Pillar A"},   {102, "Gate Lantern"},   {131, "Gem Holder"},     {132, "Gate Chain"},
    {133, "Gate Banner"},    {134, "Gate Pillar B"},  {135, "Gate Pillar C"},  {136, "Gate Pillar D"},
};

// The far edges are exclusive: a gate at column c with side n covers columns c to c + n - 1, and
// the rows likewise.
bool OnGate(int32_t x, int32_t y)
{
    return x >= kFrontEndGateColumn && x < kFrontEndGateColumn + kFrontEndGateSide && y >= kFrontEndGateRow &&
           y < kFrontEndGateRow + kFrontEndGateSide;
}

} // namespace

fixtures::LevelFileSet MakeFrontEndLevelFiles()
{
    fixtures::LevelFileSet files;
    const std::string name = kFrontEndLevelName;
    // The level's name is a prefix, not a folder: the suffixes below follow it directly, as in
    // name + "Map.vld". The path for writing uses forward slashes from the install folder, while
    // the listed form starts at "Maps" with a backslash.
    const std::string maps = std::string(kEditorFolder) + "Maps/" + name;
    const std::string listed = "Maps\\" + name;

    std::vector<std::vector<uint8_t>> players;
    players.push_back(fixtures::PlayerRecord(1, 0, 0, 0, 0, "").Bytes());
    players.push_back(fixtures::PlayerRecord(2, 0, 0, 0, 0, "").Bytes());
    // The gate's owner gets a position one column and one row in from the gate's first corner, so
    // moving the gate moves it too.
    players.push_back(
        fixtures::PlayerRecord(kFrontEndGateOwner, 0, 0, kFrontEndGateColumn + 1, kFrontEndGateRow + 1, "").Bytes());

    fixtures::MapChunk map;
    map.width = kFrontEndLevelSize;
    map.height = kFrontEndLevelSize;
    constexpr int32_t last = kFrontEndLevelSize - 1;
    // Tiles are appended without coordinates, so the loop order is the layout: x runs fastest, and
    // tile (x, y) has index y * size + x. The border is tested first, so a gate that reached the
    // edge would lose those tiles to rock.
    for (int32_t y = 0; y < kFrontEndLevelSize; ++y)
        for (int32_t x = 0; x < kFrontEndLevelSize; ++x) {
            if (x == 0 || y == 0 || x == last || y == last)
                fixtures::AppendMapTile(map.tiles, kRock, kNeutral);
            else if (OnGate(x, y))
                fixtures::AppendMapTile(map.tiles, kGateFloor, kFrontEndGateOwner);
            else
                fixtures::AppendMapTile(map.tiles, kFloor, kNeutral);
        }

    // These records only define the object types; the Things file below is written from an empty
    // chunk and places none of them.
    std::vector<std::vector<uint8_t>> objects;
    for (const GateObject& o : kGateObjects)
        objects.push_back(GateObjectRecord(o.id, o.name));

    fixtures::LevelChunk level;
    // The number after each text is the size passed for its field, so a longer name or title has
    // to be checked against it.
    RecordBytes information(wd::kLevelInformationSize);
    information.WideText(wd::kInfoNameAt, u"FrontEnd3DLevel", 64);
    information.WideText(wd::kInfoTextAt, u"The gate behind the menus.", 1024);
    information.U16(wd::kInfoTriggerRootAt, 0);
    information.U16(wd::kInfoTicksPerSecondAt, 4);
    information.U8(wd::kInfoLevelNumberAt, 0);
    information.WideText(wd::kInfoTitleAt, u"Front End", 32);
    level.information = information.Bytes();
    // Definitions first (the gate's floor before its room type); the
    // players before the map, whose tiles name them.
    level.files = {
        {0, Listed("Terrain.vwd")},
        {0, Listed(listed + "Terrain.vwd")},
        {0, Listed(listed + "Rooms.vwd")},
        {0, Listed("GlobalVariables.vwd")},
        {0, Listed("Creatures.vwd")},
        {0, Listed(listed + "Objects.vwd")},
        {0, Listed(listed + "Players.vld")},
        {0, Listed(listed + "Map.vld")},
        {0, Listed(listed + "Things.vld")},
        {0, Listed(listed + "Triggers.vld")},
    };
    // Each listed file that carries the level's name is added here under the same suffix, so a
    // rename has to be made in both places. The three listed without that name, such as
    // "Creatures.vwd", are shared and not part of this set.
    files.Add(maps + ".vwd", fixtures::WorldDataWriter().AddLevel(level).Build());
    files.Add(maps + "Terrain.vwd", fixtures::WorldDataWriter().AddRecords(wd::kTerrain, {GateFloorRecord()}).Build());
    files.Add(maps + "Rooms.vwd", fixtures::WorldDataWriter().AddRecords(wd::kRoom, {GateRoomRecord()}).Build());
    files.Add(maps + "Objects.vwd", fixtures::WorldDataWriter().AddRecords(wd::kObject, objects).Build());
    files.Add(maps + "Players.vld", fixtures::WorldDataWriter().AddRecords(wd::kPlayer, players).Build());
    files.Add(maps + "Map.vld", fixtures::WorldDataWriter().AddMap(map).Build());
    // Things and triggers are empty, but their files are still written because the level lists
    // them.
    files.Add(maps + "Things.vld", fixtures::WorldDataWriter().AddThings(fixtures::ThingsChunk{}).Build());
    files.Add(maps + "Triggers.vld", fixtures::WorldDataWriter().AddTriggers(fixtures::TriggersChunk{}).Build());
    return files;
}

// The file set is built anew on each call, and the folder writer's result and reason are passed on
// unchanged.
int WriteFrontEndLevel(const std::filesystem::path& installFolder, std::string* why)
{
    return WriteLevelFolder(MakeFrontEndLevelFiles(), installFolder, "front-end level", why);
}

} // namespace tools
