#include "tools/ArenaLevel.h"

#include "tools/SampleLevel.h"

namespace tools {

namespace {

using fixtures::RecordBytes;
namespace wd = fixtures::worlddata;

constexpr const char* kEditorFolder = "data/editor/";
constexpr const char* kListedEditorFolder = "data\\editor\\";

// Sample1's terrain ids (its "Terrain.vwd").
constexpr uint8_t kRock = 1;
constexpr uint8_t kEarth = 2;
constexpr uint8_t kFloor = 3;

constexpr int32_t kWest = 3;   // player numbers
constexpr int32_t kEast = 4;

// The fight's own level values: back-off times of the strongest and the
// weakest fear (turns), the call-to-arms radius and the guard-area margin
// (tiles), the seconds a hero and another creature chase a retreating enemy.
struct VariableSpec {
    int32_t id;
    int32_t value;
};
constexpr VariableSpec kFightVariables[] = {
    {182, 6}, {190, 2}, {211, 8}, {212, 40}, {213, 10}, {214, 15},
};

// Rock ring; open floor; a ridge of earth at columns 30 to 33 from the
// north wall to row 40, crossed by corridors two tiles wide at rows 14-15
// and 31-32, with open ground south of it; a few pillars.
uint8_t ArenaTerrain(int32_t x, int32_t y)
{
    constexpr int32_t last = kArenaLevelSize - 1;
    if (x == 0 || y == 0 || x == last || y == last)
        return kRock;
    if (x >= 30 && x <= 33 && y <= 40) {
        const bool corridor = (y >= 14 && y <= 15) || (y >= 31 && y <= 32);
        return corridor ? kFloor : kEarth;
    }
    if ((x == 20 || x == 43) && (y % 8) == 4)
        return kEarth;
    return kFloor;
}

std::string Listed(const std::string& relative)
{
    return std::string(kListedEditorFolder) + relative;
}

// The level-data flag byte: bit 0 fighter, bit 3 attackable.
constexpr uint8_t kFighterFlags = 0x09;
constexpr uint8_t kWorkerFlags = 0x08;

fixtures::CreatureThingFields At(int32_t column, int32_t row, uint8_t type, uint8_t flags = kFighterFlags)
{
    fixtures::CreatureThingFields fields;
    fields.column = column;
    fields.row = row;
    fields.type = type;
    fields.flags = flags;
    return fields;
}

// Each side: a block of eight columns by five rows south of the ridge, one
// row per fight category (Sample1's types 2 to 6), four tiles from the
// other side's block, and its workers behind it; the east side mirrors the
// west.
fixtures::ThingsChunk ArenaThings()
{
    fixtures::ThingsChunk things;
    auto add = [&](int32_t kind, const RecordBytes& record) {
        fixtures::ThingEntry entry;
        entry.kind = kind;
        entry.bytes = record.Bytes();
        things.things.push_back(entry);
    };
    const uint8_t categories[5] = {kSampleBrawler, kSampleArcher, kSampleGuard, kSampleScout, kSampleBrute};
    for (int32_t side = 0; side < 2; ++side) {
        const int32_t owner = side == 0 ? kWest : kEast;
        for (int32_t row = 0; row < 5; ++row) {
            for (int32_t column = 0; column < 8; ++column) {
                const int32_t x = side == 0 ? 20 + column : 38 - column;
                add(wd::kThingPlayerCreature,
                    fixtures::PlayerCreatureThing(At(x, 44 + row, categories[row]), 0, uint8_t(owner)));
            }
        }
        for (int32_t i = 0; i < kArenaWorkersPerPlayer; ++i) {
            const int32_t x = side == 0 ? 8 + 2 * i : 55 - 2 * i;
            add(wd::kThingPlayerCreature, fixtures::PlayerCreatureThing(At(x, 52, kSampleWorker, kWorkerFlags), 0,
                                                                        uint8_t(owner)));
        }
    }
    const uint8_t heroes[kArenaHeroes] = {kSampleGuard, kSampleGuard, kSampleArcher,
                                          kSampleArcher, kSampleBrute, kSampleScout};
    for (int32_t i = 0; i < kArenaHeroes; ++i)
        add(wd::kThingHeroCreature, fixtures::HeroCreatureThing(At(29 + i, 56, heroes[i]), 0, 0, 0, 2, 255, 0));
    return things;
}

} // namespace

fixtures::LevelFileSet MakeArenaLevelFiles()
{
    fixtures::LevelFileSet files = MakeSampleLevelFiles();
    const std::string editor = kEditorFolder;
    const std::string name = kArenaLevelName;
    const std::string maps = editor + "Maps/" + name;

    std::vector<std::vector<uint8_t>> players;
    players.push_back(fixtures::PlayerRecord(1, 0, 0, 0, 0, "").Bytes());
    players.push_back(fixtures::PlayerRecord(2, 0, 0, 0, 0, "").Bytes());
    players.push_back(fixtures::PlayerRecord(kWest, 3000, 0, 24, 46, "").Bytes());
    players.push_back(fixtures::PlayerRecord(kEast, 3000, 0, 34, 46, "").Bytes());

    std::vector<std::vector<uint8_t>> variables;
    for (const VariableSpec& variable : kFightVariables)
        variables.push_back(fixtures::VariableRecord(variable.id, variable.value));

    fixtures::MapChunk map;
    map.width = kArenaLevelSize;
    map.height = kArenaLevelSize;
    for (int32_t y = 0; y < kArenaLevelSize; ++y)
        for (int32_t x = 0; x < kArenaLevelSize; ++x)
            fixtures::AppendMapTile(map.tiles, ArenaTerrain(x, y), 2);

    fixtures::LevelChunk level;
    RecordBytes information(wd::kLevelInformationSize);
    information.WideText(wd::kInfoNameAt, u"Arena1", 64);
    information.WideText(wd::kInfoTextAt, u"Two armies meet across a ridge.", 1024);
    information.U16(wd::kInfoTriggerRootAt, 0);
    information.U16(wd::kInfoTicksPerSecondAt, 4);
    information.U8(wd::kInfoLevelNumberAt, 0);
    information.WideText(wd::kInfoTitleAt, u"The Arena", 32);
    level.information = information.Bytes();
    // Definitions first, the fight's values after the shared ones; the
    // players before the map, whose tiles name them.
    level.files = {
        {0, Listed("Terrain.vwd")},
        {0, Listed("GlobalVariables.vwd")},
        {0, Listed("Creatures.vwd")},
        {0, Listed("Maps\\" + name + "Variables.vld")},
        {0, Listed("Maps\\" + name + "Players.vld")},
        {0, Listed("Maps\\" + name + "Map.vld")},
        {0, Listed("Maps\\" + name + "Things.vld")},
        {0, Listed("Maps\\" + name + "Triggers.vld")},
    };

    files.Add(maps + ".vwd", fixtures::WorldDataWriter().AddLevel(level).Build());
    files.Add(maps + "Variables.vld", fixtures::WorldDataWriter().AddRecords(wd::kVariables, variables).Build());
    files.Add(maps + "Players.vld", fixtures::WorldDataWriter().AddRecords(wd::kPlayer, players).Build());
    files.Add(maps + "Map.vld", fixtures::WorldDataWriter().AddMap(map).Build());
    files.Add(maps + "Things.vld", fixtures::WorldDataWriter().AddThings(ArenaThings()).Build());
    files.Add(maps + "Triggers.vld", fixtures::WorldDataWriter().AddTriggers(fixtures::TriggersChunk{}).Build());
    return files;
}

int WriteArenaLevel(const std::filesystem::path& installFolder, std::string* why)
{
    if (!MakeArenaLevelFiles().WriteAll(installFolder.string())) {
        if (why)
            *why = "cannot write the arena level below " + installFolder.string();
        return 1;
    }
    return 0;
}

} // namespace tools
