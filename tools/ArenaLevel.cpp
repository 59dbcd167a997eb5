#include "tools/ArenaLevel.h"

#include "fixtures/CreatureDefinitionWriter.h"
#include "fixtures/ShotDefinitionWriter.h"
#include "tools/LevelFolder.h"
#include "tools/SampleLevel.h"

namespace tools {

namespace {

using fixtures::RecordBytes;
namespace wd = fixtures::worlddata;

constexpr const char* kEditorFolder = "data/editor/";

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
    {8, -400},   // digging a neutral tile: health a second taken off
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

// ---- The casters and the struck materials ---------------------------------

// Creature spells of the arena (chunk 160, 266 bytes; the id at 230): the
// flag word at 200 (bit 0 a ranged attack, bit 1 carried by a shot, bit 2 a
// support spell, bit 4 used in training: the two plain attacks), the shot's
// two values at 204 and 212, the range in world
// units at 208, the sample at 216, the shot type at 231, the recharge in
// seconds x 4096 at 234 and the condition kind at 238.
struct SpellSpec {
    uint8_t id;
    const char* name;
    uint32_t flags;
    int32_t value1;
    int32_t value2;
    int32_t rangeTiles;
    uint8_t shotType;
    uint32_t recharge;   // seconds x 4096
    uint8_t condition;
};
constexpr uint32_t kSpellRanged = 1u << 0;
constexpr uint32_t kSpellByShot = 1u << 1;
constexpr uint32_t kSpellSupport = 1u << 2;
constexpr uint32_t kSpellTraining = 1u << 4;
enum ArenaSpell : uint8_t {
    kSpellArcaneBolt = 1,
    kSpellFireball = 2,
    kSpellMend = 3,
    kSpellRaise = 4,
    kSpellStun = 5,
};
// The arena's own shot types, beside the sample's five.
constexpr uint8_t kShotMend = 6;    // heals the friend it reaches (process 3)
constexpr uint8_t kShotRaise = 7;   // raises a dead body (process 18)
constexpr uint8_t kShotStun = 8;    // knocks down the creature it reaches (process 29)
constexpr SpellSpec kArenaSpells[] = {
    {kSpellArcaneBolt, "ArcaneBolt", kSpellRanged | kSpellByShot | kSpellTraining, 18, 0, 6, kSampleBolt, 2 * 4096, 0},
    {kSpellFireball, "Fireball", kSpellRanged | kSpellByShot | kSpellTraining, 25, 2, 7, kSampleFireball, 5 * 4096, 0},
    {kSpellMend, "Mend", kSpellSupport | kSpellByShot, 40, 0, 5, kShotMend, 4 * 4096, 2},
    {kSpellRaise, "Raise", kSpellByShot, 0, 0, 5, kShotRaise, 8 * 4096, 0},
    {kSpellStun, "Stun", kSpellRanged | kSpellByShot, 10, 0, 6, kShotStun, 6 * 4096, 0},
};

std::vector<uint8_t> SpellRecord(const SpellSpec& spec)
{
    RecordBytes r(wd::kCreatureSpellSize);
    r.Text(0, spec.name, 32);
    r.U32(200, spec.flags);
    r.I32(204, spec.value1);
    r.U32(208, uint32_t(spec.rangeTiles * 4096));
    r.I32(212, spec.value2);
    r.U8(wd::kCreatureSpellIdAt, spec.id);
    r.U8(231, spec.shotType);
    r.U32(234, spec.recharge);
    r.U8(238, spec.condition);
    return r.Bytes();
}

std::vector<uint8_t> ArenaShotRecord(uint8_t id, const char* name, uint8_t hitKind, uint8_t process)
{
    fixtures::ShotDefinitionSpec spec;
    spec.name = name;
    spec.typeId = id;
    spec.life = 40;
    spec.speed = 1024;
    spec.size = 120;
    spec.hitKind = hitKind;
    spec.processId = process;
    spec.processEvents = 4;   // on hit
    spec.flags = 0x1 | 0x2 | 0x4;   // ends at a wall, on a hit and with its life
    spec.soundBank = "SHOTS";
    return fixtures::ShotDefinitionRecord(spec);
}

// The arena's own creature types: three casters (a sorcerer with a bolt
// and a fireball, a healer whose spell mends hurt friends, a necromancer
// whose spells raise dead bodies and knock enemies down) and four fighters, the seven together
// striking with each weapon of the hit table and struck as each material
// kind 1 to 7. Ids above 43 carry no per-type effect.
struct ArenaTypeSpec {
    uint8_t id;
    const char* name;
    uint8_t fightCategory;
    uint16_t health;
    uint8_t weapon;       // MeleeHitEffectId
    uint8_t material;     // HitEffectKind, 1..7
    uint8_t spells[2];    // spell ids of slots 0 and 1 (0: none)
};
constexpr ArenaTypeSpec kArenaTypes[] = {
    {50, "Sorcerer", 1, 160, 2, 1, {kSpellArcaneBolt, kSpellFireball}},
    {51, "Healer", 1, 200, 3, 2, {kSpellMend, 0}},
    {52, "Necromancer", 1, 180, 15, 3, {kSpellStun, kSpellRaise}},
    {53, "Knight", 2, 420, 1, 4, {0, 0}},
    {54, "Ogre", 4, 650, 3, 5, {0, 0}},
    {55, "Skeleton", 0, 220, 1, 6, {0, 0}},
    {56, "Golem", 2, 500, 2, 7, {0, 0}},
};

// A type defined only on request and placed by no thing: a scenario
// summons it where a reaper of its own side will come upon it, to see it
// cower. Left out of the plain level, whose definitions (and so its
// checksums) stay as they were.
constexpr ArenaTypeSpec kTimidType = {kArenaTimidType, "Timid", 3, 90, 1, 1, {0, 0}};

std::vector<uint8_t> ArenaTypeRecord(const ArenaTypeSpec& spec)
{
    constexpr uint32_t kPickUpAndSelect = (1u << 1) | (1u << 2);
    constexpr uint32_t kBody = 1u << 15;
    fixtures::CreatureDefinitionSpec d;
    d.baseId = spec.id;
    d.ownId = spec.id;
    d.orderKey = spec.id;
    d.name = spec.name;
    d.values = {
        {146, kPickUpAndSelect | kBody},
        {60, 3072}, {61, 6144}, {62, 1536},   // walk, run, creep (world units a second)
        {70, spec.health},
        {54, 600}, {55, 1100}, {56, 1100},
        {73, uint32_t(spec.health / 8)},      // threat
        {76, 50}, {77, 500}, {78, 512}, {97, 50},
        {103, uint32_t(spec.health / 12)},    // melee damage
        {105, 1024},
        {106, 4096},                          // a melee blow a second
        {118, 2},
        {119, spec.fightCategory},
        {131, 4096},
        {59, 100},
        {65, 200},                            // experience a level
        {66, 40},                             // fight experience a second
        {102, spec.weapon},
        {130, spec.material},
        {fixtures::kCreatureSightDistance, 6 * 4096},
        {fixtures::kCreatureSightRadius, 4},
        {fixtures::kCreatureArrivalY, fixtures::kPortalArrivalStep},   // off the portal's raised centre
    };
    const std::string base = std::string("ARENA_") + spec.name;
    d.animations[1] = {base + "_IDLE", 6, 0, 16};
    d.animations[2] = {base + "_WALK", 6, 0, 12};
    d.animations[9] = {base + "_DIE", 6, 0, 20};
    d.jobs = {{1, 4, 8, 40}, {2, 4, 8, 30}, {6, 4, 8, 30}};
    // The slot's own time is the cast's wind-up (half a second); the spell's
    // recharge between casts is the spell record's.
    for (uint8_t spell : spec.spells)
        if (spell != 0)
            d.spells.push_back({spell, 1, 2048});
    return fixtures::CreatureDefinitionBytes(d);
}

// The casters' definition files, listed before the sample creatures and
// placed with their writers; one rank of the seven arena types before each
// army, a step nearer the ridge.
void AddArenaCasters(fixtures::LevelFileSet& files, fixtures::LevelChunk& level, fixtures::ThingsChunk& things,
                     bool withTimidType)
{
    const std::string maps = std::string(kEditorFolder) + "Maps/" + kArenaLevelName;
    const std::string listed = std::string("Maps\\") + kArenaLevelName;
    std::vector<std::vector<uint8_t>> spells, shots, types;
    for (const SpellSpec& spell : kArenaSpells)
        spells.push_back(SpellRecord(spell));
    shots.push_back(ArenaShotRecord(kShotMend, "Mend", 1, 3));
    shots.push_back(ArenaShotRecord(kShotRaise, "Raise", 4, 18));
    shots.push_back(ArenaShotRecord(kShotStun, "Stun", 2, 29));
    for (const ArenaTypeSpec& type : kArenaTypes)
        types.push_back(ArenaTypeRecord(type));
    if (withTimidType)
        types.push_back(ArenaTypeRecord(kTimidType));
    files.Add(maps + "Spells.vwd", fixtures::WorldDataWriter().AddRecords(wd::kCreatureSpell, spells).Build());
    files.Add(maps + "Shots.vwd", fixtures::WorldDataWriter().AddRecords(wd::kShot, shots).Build());
    files.Add(maps + "Creatures.vwd", fixtures::WorldDataWriter().AddRecords(wd::kCreature, types).Build());
    const std::vector<fixtures::FileEntry> definitions = {
        {0, Listed("Shots.vwd")},
        {0, Listed(listed + "Shots.vwd")},
        {0, Listed(listed + "Spells.vwd")},
        {0, Listed(listed + "Creatures.vwd")},
    };
    level.files.insert(level.files.begin() + 3, definitions.begin(), definitions.end());

    for (int32_t side = 0; side < 2; ++side) {
        const int32_t owner = side == 0 ? kWest : kEast;
        for (size_t i = 0; i < std::size(kArenaTypes); ++i) {
            const int32_t x = side == 0 ? 21 + int32_t(i) : 37 - int32_t(i);
            fixtures::ThingEntry entry;
            entry.kind = wd::kThingPlayerCreature;
            entry.bytes = fixtures::PlayerCreatureThing(At(x, 43, kArenaTypes[i].id), 0, uint8_t(owner)).Bytes();
            things.things.push_back(entry);
        }
    }
}

} // namespace

// The level's files, with or without the timid type's definition.
static fixtures::LevelFileSet BuildArenaLevelFiles(const std::vector<std::vector<uint8_t>>& extraVariables,
                                                   const fixtures::TriggersChunk& triggers, uint16_t triggerRoot,
                                                   bool withTimidType);

fixtures::LevelFileSet MakeArenaLevelFiles()
{
    return MakeArenaLevelFiles({});
}

fixtures::LevelFileSet MakeArenaLevelFiles(const std::vector<std::vector<uint8_t>>& extraVariables)
{
    return MakeArenaLevelFiles(extraVariables, fixtures::TriggersChunk{}, 0);
}

fixtures::LevelFileSet MakeArenaLevelFiles(const std::vector<std::vector<uint8_t>>& extraVariables,
                                           const fixtures::TriggersChunk& triggers, uint16_t triggerRoot)
{
    return BuildArenaLevelFiles(extraVariables, triggers, triggerRoot, false);
}

fixtures::LevelFileSet MakeArenaLevelFilesWithTimidType()
{
    return BuildArenaLevelFiles({}, fixtures::TriggersChunk{}, 0, true);
}

static fixtures::LevelFileSet BuildArenaLevelFiles(const std::vector<std::vector<uint8_t>>& extraVariables,
                                                   const fixtures::TriggersChunk& triggers, uint16_t triggerRoot,
                                                   bool withTimidType)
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
    for (std::vector<uint8_t>& record : MakeSamplePlayVariables())
        variables.push_back(std::move(record));
    variables.insert(variables.end(), extraVariables.begin(), extraVariables.end());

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
    information.U16(wd::kInfoTriggerRootAt, triggerRoot);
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

    fixtures::ThingsChunk things = ArenaThings();
    AddArenaCasters(files, level, things, withTimidType);
    files.Add(maps + ".vwd", fixtures::WorldDataWriter().AddLevel(level).Build());
    files.Add(maps + "Variables.vld", fixtures::WorldDataWriter().AddRecords(wd::kVariables, variables).Build());
    files.Add(maps + "Players.vld", fixtures::WorldDataWriter().AddRecords(wd::kPlayer, players).Build());
    files.Add(maps + "Map.vld", fixtures::WorldDataWriter().AddMap(map).Build());
    files.Add(maps + "Things.vld", fixtures::WorldDataWriter().AddThings(things).Build());
    files.Add(maps + "Triggers.vld", fixtures::WorldDataWriter().AddTriggers(triggers).Build());
    return files;
}

int WriteArenaLevel(const std::filesystem::path& installFolder, std::string* why)
{
    return WriteLevelFolder(MakeArenaLevelFiles(), installFolder, "arena level", why);
}

} // namespace tools
