/*
 * Builds small levels from a list of header specs and draws front-end pictures from the same list.
 * DomainOf places each player, and the players, map and things files all take their positions from
 * it, so a worker stands on its owner's floor. TerrainAt decides one tile at a time for both the
 * map file and the thumbnail, which therefore show the same cavern.
 */
#include "tools/CatalogueLevels.h"

#include <algorithm>

#include "tools/LevelFolder.h"
#include "tools/SampleLevel.h"

namespace tools {

namespace {

namespace wd = fixtures::worlddata;

constexpr const char* kMapsFolder = "data/editor/Maps/";

// Sample1's terrain ids (its "Terrain.vwd") and the neutral player.
constexpr uint8_t kRock = 1, kEarth = 2, kGold = 6, kWall = 7, kClaimedFloor = 8;
constexpr uint8_t kNeutral = 2;
// Players 1 and 2 come before the slots, so slot i is player 3 + i. Spec adds these two to its
// player count and MakeCatalogueLevelFiles takes them off again.
constexpr int32_t kFirstPlayer = 3;
constexpr int32_t kStartingGold = 3000;
// The level-data flag byte of a worker: attackable.
constexpr uint8_t kWorkerFlags = 0x08;

// Each player's floor centre: 4 tiles in from two edges, the first
// player's in the north-west.
struct Domain {
    int32_t column, row;
};

// Gives (4, 4), (11, 4), (4, 11) and (11, 11) for indices 0 to 3. Index 4 would land on index 2's
// place again, so slot counts must stay at four or fewer.
Domain DomainOf(int32_t index)
{
    constexpr int32_t inset = 4, far = kCatalogueLevelSize - 1 - inset;
    return Domain{(index % 2) == 0 ? inset : far, index < 2 ? inset : far};
}

struct Tile {
    uint8_t terrain, owner;
};

// The border is settled first, so a player's area can't open the ring of rock. The walled 5 x 5
// areas span 2 to 6 and 9 to 13 each way and so don't overlap, which makes the order of the
// players irrelevant.
Tile TerrainAt(int32_t x, int32_t y, int32_t slots)
{
    constexpr int32_t last = kCatalogueLevelSize - 1;
    if (x == 0 || y == 0 || x == last || y == last)
        return {kRock, kNeutral};
    for (int32_t i = 0; i < slots; ++i) {
        const Domain d = DomainOf(i);
        // The larger of the two distances, so equal values form squares: up to 1 is the 3 x 3
        // floor, exactly 2 the ring of 16 wall tiles round it.
        const int32_t reach = std::max(std::abs(x - d.column), std::abs(y - d.row));
        const uint8_t owner = uint8_t(kFirstPlayer + i);
        if (reach <= 1)
            return {kClaimedFloor, owner};
        if (reach == 2)
            return {kWall, owner};
        // Two gold tiles three steps towards the middle.
        const int32_t sx = d.column < kCatalogueLevelSize / 2 ? 1 : -1;
        // Columns 7 and 8 from either side: 4 + 3 and 4 + 4 for a western player, 11 - 4 and 11 -
        // 3 for an eastern one. Two players on the same row thus share one seam.
        if (y == d.row && (x == d.column + 3 * sx || x == d.column + 4 * sx))
            return {kGold, kNeutral};
    }
    return {kEarth, kNeutral};
}

fixtures::LevelHeaderSpec Spec(const char* name, const char16_t* description, uint16_t flags, int32_t slots,
                               uint8_t levelNumber)
{
    fixtures::LevelHeaderSpec spec;
    spec.fileName = name;
    spec.description = description;
    spec.flags = flags;
    spec.players = slots + 2;
    spec.width = kCatalogueLevelSize;
    spec.height = kCatalogueLevelSize;
    spec.levelNumber = levelNumber;
    return spec;
}

} // namespace

const std::vector<fixtures::LevelHeaderSpec>& CatalogueLevelSpecs()
{
    static const std::vector<fixtures::LevelHeaderSpec> specs = [] {
        std::vector<fixtures::LevelHeaderSpec> list;
        list.push_back(Spec("level1", u"Two keepers dig towards one seam.",
                            fixtures::kLevelFlagSkirmish | fixtures::kLevelFlagMultiplayer, 2, 1));
        const char16_t* const descriptions[] = {
            u"A first pet dungeon.",   u"A second pet dungeon.", u"A third pet dungeon.",
            u"A fourth pet dungeon.",  u"A fifth pet dungeon.",  u"A sixth pet dungeon.",
            u"A further pet dungeon.",
        };
        // The bound has to match the descriptions above, which are read at n - 1.
        for (int32_t n = 1; n <= 7; ++n) {
            const std::string name = "mpd" + std::to_string(n);
            list.push_back(Spec(name.c_str(), descriptions[n - 1], fixtures::kLevelFlagPetDungeon, 1, 0));
        }
        return list;
    }();
    return specs;
}

fixtures::LevelFileSet MakeCatalogueLevelFiles(const fixtures::LevelHeaderSpec& spec)
{
    fixtures::LevelFileSet files;
    const std::string& name = spec.fileName;
    const std::string maps = std::string(kMapsFolder) + name;
    // Undoes Spec's addition: level1's 4 players give 2 slots. The clamp keeps at least one player
    // and no more than DomainOf has places for.
    const int32_t slots = std::clamp(spec.players - 2, 1, 4);

    std::vector<std::vector<uint8_t>> players;
    // The two players without a slot get records with zero gold and a zero position, ahead of the
    // slots so that the ids run upwards from 1.
    players.push_back(fixtures::PlayerRecord(1, 0, 0, 0, 0, "").Bytes());
    players.push_back(fixtures::PlayerRecord(2, 0, 0, 0, 0, "").Bytes());
    for (int32_t i = 0; i < slots; ++i) {
        const Domain d = DomainOf(i);
        players.push_back(
            fixtures::PlayerRecord(kFirstPlayer + i, kStartingGold, 0, int16_t(d.column), int16_t(d.row), "").Bytes());
    }

    fixtures::MapChunk map;
    map.width = kCatalogueLevelSize;
    map.height = kCatalogueLevelSize;
    // Tiles are appended without coordinates, row by row, so swapping the loops would transpose
    // the map.
    for (int32_t y = 0; y < kCatalogueLevelSize; ++y)
        for (int32_t x = 0; x < kCatalogueLevelSize; ++x) {
            const Tile tile = TerrainAt(x, y, slots);
            fixtures::AppendMapTile(map.tiles, tile.terrain, tile.owner);
        }

    fixtures::ThingsChunk things;
    for (int32_t i = 0; i < slots; ++i) {
        const Domain d = DomainOf(i);
        fixtures::CreatureThingFields fields;
        fields.column = d.column;
        // One tile south of the centre is still on the 3 x 3 floor: the first player's worker
        // stands at (4, 5).
        fields.row = d.row + 1;
        fields.type = kSampleWorker;
        fields.flags = kWorkerFlags;
        fixtures::ThingEntry entry;
        entry.kind = wd::kThingPlayerCreature;
        entry.bytes = fixtures::PlayerCreatureThing(fields, 0, uint8_t(kFirstPlayer + i)).Bytes();
        things.things.push_back(entry);
    }

    fixtures::LevelChunk level;
    level.information = fixtures::LevelHeaderInformation(spec).Bytes();
    // Each entry under Maps must match the name of a file added below. The first three are not in
    // the returned set and come from the sample level. The triggers file is listed, so it is
    // written even though its chunk is empty.
    level.files = {
        {0, Listed("Terrain.vwd")},
        {0, Listed("GlobalVariables.vwd")},
        {0, Listed("Creatures.vwd")},
        {0, Listed("Maps\\" + name + "Players.vld")},
        {0, Listed("Maps\\" + name + "Map.vld")},
        {0, Listed("Maps\\" + name + "Things.vld")},
        {0, Listed("Maps\\" + name + "Triggers.vld")},
    };
    files.Add(maps + ".vwd", fixtures::WorldDataWriter().AddLevel(level).Build());
    files.Add(maps + "Players.vld", fixtures::WorldDataWriter().AddRecords(wd::kPlayer, players).Build());
    files.Add(maps + "Map.vld", fixtures::WorldDataWriter().AddMap(map).Build());
    files.Add(maps + "Things.vld", fixtures::WorldDataWriter().AddThings(things).Build());
    files.Add(maps + "Triggers.vld", fixtures::WorldDataWriter().AddTriggers(fixtures::TriggersChunk{}).Build());
    return files;
}

namespace {

constexpr int kPictureWidth = 144, kPictureHeight = 108;

// Clamps before narrowing, since a negative value would otherwise become a large unsigned sample.
void PushColour(fixtures::PngImage& image, int r, int g, int b)
{
    image.samples.push_back(uint16_t(std::clamp(r, 0, 255)));
    image.samples.push_back(uint16_t(std::clamp(g, 0, 255)));
    image.samples.push_back(uint16_t(std::clamp(b, 0, 255)));
}

} // namespace

const std::vector<std::string>& CataloguePictureNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const fixtures::LevelHeaderSpec& spec : CatalogueLevelSpecs()) {
            list.push_back("Maps\\Thumbnails\\" + spec.fileName + "144.png");
            list.push_back("Obj_Shots\\" + spec.fileName + "-0.png");
            list.push_back("Obj_Shots\\" + spec.fileName + "-1.png");
        }
        return list;
    }();
    return names;
}

bool IsCataloguePicture(const std::string& member)
{
    const std::vector<std::string>& names = CataloguePictureNames();
    return std::find(names.begin(), names.end(), member) != names.end();
}

fixtures::PngImage CataloguePicture(const std::string& member)
{
    fixtures::PngImage image;
    image.colourType = 2;
    image.bitDepth = 8;
    image.compression = 9;
    image.width = kPictureWidth;
    image.height = kPictureHeight;
    image.samples.reserve(size_t(kPictureWidth) * kPictureHeight * 3);
    int32_t slots = 1;
    int32_t index = 0;
    // Finds the level whose name occurs in the member name, for its slot count; a name that
    // matches none is drawn with one slot.
    for (const fixtures::LevelHeaderSpec& spec : CatalogueLevelSpecs()) {
        if (member.find(spec.fileName) != std::string::npos)
            slots = std::clamp(spec.players - 2, 1, 4);
        ++index;
    }
    // Tests for a name that starts with "Maps"; other names are drawn as briefing pictures.
    const bool thumbnail = member.rfind("Maps", 0) == 0;
    const int shot = member.find("-1.png") != std::string::npos ? 1 : 0;
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x) {
            if (thumbnail) {
                // The cavern's tiles, 9 x 6 pixels each.
                const Tile tile = TerrainAt(x / 9, y * kCatalogueLevelSize / kPictureHeight, slots);
                // 108 picture rows over 16 tiles come to 6.75 each, so a tile is six or seven
                // pixels high. Multiplying before dividing keeps the last row, 107 * 16 / 108, at
                // tile 15.
                switch (tile.terrain) {
                case kRock: PushColour(image, 40, 36, 34); break;
                case kGold: PushColour(image, 220, 180, 40); break;
                case kWall: PushColour(image, 120, 90, 70); break;
                case kClaimedFloor: PushColour(image, 150, 40, 30); break;
                default: PushColour(image, 90, 60, 35); break;
                }
            } else {
                // Bands in the picture's own hue.
                const int band = ((x + 2 * y) / (12 + 4 * shot)) % 2;
                // The first shot's bands are 12 pixels wide and the second's 16, slanting two
                // pixels left for each row down. Blue varies only in the second, between 30 and
                // 90.
                PushColour(image, 60 + 80 * band + 8 * index, 40 + 30 * shot, 30 + 60 * band * shot);
            }
        }
    return image;
}

// Stops at the first level that fails; the levels before it stay written.
int WriteCatalogueLevels(const std::filesystem::path& installFolder, std::string* why)
{
    for (const fixtures::LevelHeaderSpec& spec : CatalogueLevelSpecs()) {
        const std::string what = "catalogue level " + spec.fileName;
        if (WriteLevelFolder(MakeCatalogueLevelFiles(spec), installFolder, what.c_str(), why) != 0)
            return 1;
    }
    return 0;
}

} // namespace tools
