/*
 * Builds a level for several players in memory and writes its files into an install folder.
 * NetDomainOf gives the centre of each domain, and the terrain, the workers and the player records
 * are all worked out from it, so moving a centre moves everything that belongs to it.
 * MakeNetLevelFiles puts the parts together. The level's file table also lists three definition
 * files that are not added to the set here.
 */
#include "tools/NetLevel.h"

#include <algorithm>

#include "tools/LevelFolder.h"
#include "tools/SampleLevel.h"

namespace tools {

namespace {

using fixtures::RecordBytes;
namespace wd = fixtures::worlddata;

// Used for the paths the files are written to, while Listed gives the file table the same folder
// with backslashes. The two have to name the same place.
constexpr const char* kEditorFolder = "data/editor/";

// Sample1's terrain ids (its "Terrain.vwd").
constexpr uint8_t kRock = 1;
constexpr uint8_t kEarth = 2;
constexpr uint8_t kGold = 6;
constexpr uint8_t kWall = 7;
constexpr uint8_t kClaimedFloor = 8;
// An owner number, not a terrain id: it matches the neutral player's record, number 2.
constexpr uint8_t kNeutral = 2;

// Each domain's floor is the 5 x 5 square round its centre, its walls the
// ring round that; the centres lie 10 tiles in from two edges.
constexpr int32_t kInset = 10;
constexpr int32_t kFloorReach = 2;
constexpr int32_t kSeamOffset = 5;   // from the centre towards the middle
constexpr int32_t kStartingGold = 3000;

struct NetTile {
    uint8_t terrain;
    uint8_t owner;
};

// The first match decides: the rock border, then each domain's floor, walls and seam, then plain
// earth.
NetTile NetTerrain(int32_t x, int32_t y)
{
    constexpr int32_t last = kNetLevelSize - 1;
    if (x == 0 || y == 0 || x == last || y == last)
        return {kRock, kNeutral};
    for (int32_t i = 0; i < kNetPlayers; ++i) {
        const NetDomain d = NetDomainOf(i);
        const int32_t dx = x - d.column, dy = y - d.row;
        // The larger of the two offsets, which makes the rings square. Offsets of 2 and -3 give 3,
        // a wall tile; 2 and -2 give 2, a floor tile.
        const int32_t reach = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
        const uint8_t owner = uint8_t(kNetFirstPlayer + i);
        if (reach <= kFloorReach)
            return {kClaimedFloor, owner};
        if (reach == kFloorReach + 1)
            return {kWall, owner};
        // A seam of three tiles, diagonally towards the middle.
        const int32_t sx = d.column < kNetLevelSize / 2 ? 1 : -1;
        const int32_t sy = d.row < kNetLevelSize / 2 ? 1 : -1;
        // The run goes along one row. For the centre (10, 10) it is (15, 15), (16, 15) and (17,
        // 15), which leaves a tile of earth between the wall ring and the gold.
        for (int32_t k = 0; k < 3; ++k)
            if (x == d.column + sx * (kSeamOffset + k) && y == d.row + sy * kSeamOffset)
                return {kGold, kNeutral};
    }
    return {kEarth, kNeutral};
}

// The level-data flag byte of a worker: attackable.
constexpr uint8_t kWorkerFlags = 0x08;

fixtures::ThingsChunk NetThings()
{
    fixtures::ThingsChunk things;
    for (int32_t i = 0; i < kNetPlayers; ++i) {
        const NetDomain d = NetDomainOf(i);
        for (int32_t w = 0; w < kNetWorkersPerPlayer; ++w) {
            fixtures::CreatureThingFields fields;
            // Workers stand two columns apart, one row past the centre: for a centre at column 10
            // the first two are at 9 and 11. A third would be at 13, inside the wall ring.
            fields.column = d.column - 1 + 2 * w;
            fields.row = d.row + 1;
            fields.type = kSampleWorker;
            fields.flags = kWorkerFlags;
            fixtures::ThingEntry entry;
            entry.kind = wd::kThingPlayerCreature;
            entry.bytes = fixtures::PlayerCreatureThing(fields, 0, uint8_t(kNetFirstPlayer + i)).Bytes();
            things.things.push_back(entry);
        }
    }
    return things;
}

} // namespace

// The lowest bit of index picks the column and its half the row, so 0 to 3 cover the four corners.
// Index 1 has the far column and the near row. Higher numbers would fall on corners already taken.
NetDomain NetDomainOf(int32_t index)
{
    const int32_t far = kNetLevelSize - 1 - kInset;
    NetDomain d;
    d.column = (index % 2) == 0 ? kInset : far;
    d.row = index < 2 ? kInset : far;
    return d;
}

fixtures::LevelFileSet MakeNetLevelFiles()
{
    fixtures::LevelFileSet files;
    const std::string name = kNetLevelName;
    const std::string maps = std::string(kEditorFolder) + "Maps/" + name;

    // The hero side and the neutral player first, then the four domains.
    std::vector<std::vector<uint8_t>> players;
    players.push_back(fixtures::PlayerRecord(1, 0, 0, 0, 0, "").Bytes());
    players.push_back(fixtures::PlayerRecord(2, 0, 0, 0, 0, "").Bytes());
    for (int32_t i = 0; i < kNetPlayers; ++i) {
        const NetDomain d = NetDomainOf(i);
        // The number kNetFirstPlayer + i is also the owner in NetTerrain and NetThings, so the
        // three must change together.
        players.push_back(
            fixtures::PlayerRecord(kNetFirstPlayer + i, kStartingGold, 0, d.column, d.row, "").Bytes());
    }

    fixtures::MapChunk map;
    map.width = kNetLevelSize;
    map.height = kNetLevelSize;
    // Tiles are appended without coordinates, so their order alone places them: row by row, with x
    // running fastest.
    for (int32_t y = 0; y < kNetLevelSize; ++y) {
        for (int32_t x = 0; x < kNetLevelSize; ++x) {
            const NetTile tile = NetTerrain(x, y);
            fixtures::AppendMapTile(map.tiles, tile.terrain, tile.owner);
        }
    }

    fixtures::LevelChunk level;
    RecordBytes information(wd::kLevelInformationSize);
    information.WideText(wd::kInfoNameAt, u"Net4", 64);
    information.WideText(wd::kInfoTextAt, u"Four domains, one in each corner of the cavern.", 1024);
    information.U16(wd::kInfoTriggerRootAt, 0);
    information.U16(wd::kInfoTicksPerSecondAt, 4);
    information.U8(wd::kInfoLevelNumberAt, 0);
    information.WideText(wd::kInfoTitleAt, u"Four Corners", 32);
    level.information = information.Bytes();
    // Definitions first; the players before the map, whose tiles name them.
    level.files = {
        {0, Listed("Terrain.vwd")},
        {0, Listed("GlobalVariables.vwd")},
        {0, Listed("Creatures.vwd")},
        {0, Listed("Maps\\" + name + "Players.vld")},
        {0, Listed("Maps\\" + name + "Map.vld")},
        {0, Listed("Maps\\" + name + "Things.vld")},
        {0, Listed("Maps\\" + name + "Triggers.vld")},
    };
    // Apart from the separators, these names must match the ones listed above.
    files.Add(maps + ".vwd", fixtures::WorldDataWriter().AddLevel(level).Build());
    files.Add(maps + "Players.vld", fixtures::WorldDataWriter().AddRecords(wd::kPlayer, players).Build());
    files.Add(maps + "Map.vld", fixtures::WorldDataWriter().AddMap(map).Build());
    files.Add(maps + "Things.vld", fixtures::WorldDataWriter().AddThings(NetThings()).Build());
    // The level has no triggers, but the file table lists the file, so an empty chunk is written.
    files.Add(maps + "Triggers.vld", fixtures::WorldDataWriter().AddTriggers(fixtures::TriggersChunk{}).Build());
    return files;
}

int WriteNetLevel(const std::filesystem::path& installFolder, std::string* why)
{
    return WriteLevelFolder(MakeNetLevelFiles(), installFolder, "network level", why);
}

} // namespace tools
