#include "tools/Duel1Level.h"

#include <optional>
#include <vector>

#include "fixtures/ComputerPlayerSettingsWriter.h"
#include "fixtures/CreatureDefinitionWriter.h"
#include "fixtures/DoorDefinitionWriter.h"
#include "fixtures/ObjectDefinitionWriter.h"
#include "fixtures/RoomDefinitionWriter.h"
#include "fixtures/ShotDefinitionWriter.h"
#include "fixtures/TrapDefinitionWriter.h"
#include "tools/LevelFolder.h"
#include "tools/SampleLevel.h"

namespace tools {

namespace {

using fixtures::RecordBytes;
namespace wd = fixtures::worlddata;

constexpr const char* kEditorFolder = "data/editor/";

// ---- Terrains ----------------------------------------------------------------

// The shared terrains ("Terrain.vwd").
constexpr uint8_t kRock = 1;      // indestructible
constexpr uint8_t kEarth = 2;
constexpr uint8_t kFloor = 3;
constexpr uint8_t kWater = 4;
constexpr uint8_t kLava = 5;
constexpr uint8_t kGold = 6;
constexpr uint8_t kClaimed = 8;

// The floor of room type t is terrain kFirstRoomFloor + t - 1 (the level's
// own terrain file): types 1 to 17, terrains 9 to 25.
constexpr uint8_t kFirstRoomFloor = 9;
constexpr uint8_t FloorOf(uint8_t roomType)
{
    return uint8_t(kFirstRoomFloor + roomType - 1);
}

// A room floor: owned, a room stands on it; sold, it falls back to unowned
// floor. The floors of the portal and the temple, which stand neutral on
// the map, are claimable: workers take those rooms over tile by tile (the
// other room floors are not, or a computer player would site a new room
// over one of its own). It gives its owner the mana of claimed floor (1 a
// second, at most 5); a bridge's floor gives none.
std::vector<uint8_t> FloorRecord(uint8_t id, const std::string& name, bool givesMana, bool claimable)
{
    constexpr uint32_t kOwnable = 0x4;
    constexpr uint32_t kRoomFloorFlag = 0x10;
    constexpr uint32_t kClaimable = 0x20;
    RecordBytes record(wd::kTerrainSize);
    record.Text(0, name, 32);
    record.U32(400, kOwnable | kRoomFloorFlag | (claimable ? kClaimable : 0));
    record.U16(412, givesMana ? 1 : 0);
    record.U16(414, givesMana ? 5 : 0);
    record.U8(wd::kTerrainIdAt, id);
    record.U16(471, 100);
    record.U8(474, kFloor);
    record.U16(511, 100);
    return record.Bytes();
}

// ---- Room types --------------------------------------------------------------

constexpr uint16_t kAcrossWater = 0x1;
constexpr uint16_t kOwnFloorOnly = 0x4;
constexpr uint16_t kFloorFurniture = 0x20;
constexpr uint16_t kPlayerBuilt = 0x80;   // built by players and set up at level load

struct RoomSpec {
    uint8_t type;
    const char* name;
    uint16_t cost;       // gold a tile
    uint16_t flags;
    uint8_t layout;
    uint8_t furniture[3];
};
// In the table's order, which is the order a preset's room list takes
// them in: the three rooms that keep creatures, the portal, the library
// and training room, then the rest; the heart and the bridges last. The
// training room's dummies (14) and the workshop's anvils, forges and
// presses (15, 16, 46) are shared object types.
constexpr RoomSpec kRooms[] = {
    {1, "Treasury", 40, kPlayerBuilt | kOwnFloorOnly, 2, {}},
    {2, "Lair", 30, kPlayerBuilt | kOwnFloorOnly, 2, {}},
    {4, "Hatchery", 40, kPlayerBuilt | kOwnFloorOnly, 2, {}},
    {3, "Portal", 0, kPlayerBuilt | kOwnFloorOnly, 2, {}},
    {6, "Library", 60, kPlayerBuilt | kOwnFloorOnly, 5, {}},
    {7, "Training Room", 50, kPlayerBuilt | kOwnFloorOnly | kFloorFurniture, 2, {14}},
    {10, "Workshop", 80, kPlayerBuilt | kOwnFloorOnly | kFloorFurniture, 2, {15, 16, 46}},
    {11, "Prison", 60, kPlayerBuilt | kOwnFloorOnly, 2, {}},
    {12, "Torture Room", 80, kPlayerBuilt | kOwnFloorOnly, 2, {}},
    {13, "Temple", 90, kPlayerBuilt | kOwnFloorOnly, 2, {}},
    {16, "Combat Pit", 70, kPlayerBuilt | kOwnFloorOnly, 2, {}},
    {9, "Guard Post", 30, kPlayerBuilt | kOwnFloorOnly, 2, {}},
    {14, "Graveyard", 60, kPlayerBuilt | kOwnFloorOnly, 2, {}},
    {15, "Casino", 80, kPlayerBuilt | kOwnFloorOnly, 2, {}},
    {8, "Wooden Bridge", 20, kPlayerBuilt | kAcrossWater, 3, {}},
    {17, "Stone Bridge", 50, kPlayerBuilt | kAcrossWater, 3, {}},
    {5, "Dungeon Heart", 0, 0, 8, {}},
};

std::vector<uint8_t> RoomRecord(const RoomSpec& spec, uint8_t order)
{
    fixtures::RoomDefinitionSpec d;
    d.TypeId = spec.type;
    d.FloorTerrain = FloorOf(spec.type);
    d.CostPerTile = spec.cost;
    d.HealthRegeneration = spec.type == 5 ? 4 : 1;
    d.Flags = spec.flags;
    d.LayoutKind = spec.layout;
    for (int32_t k = 0; k < 3; ++k)
        d.ObjectIds[k] = spec.furniture[k];
    d.LightColour[0] = 190;
    d.LightColour[1] = 170;
    d.LightColour[2] = 150;
    d.LightHeight = 3072;
    d.LightIntensity = 40;
    d.LightRadius = 3 * 4096;
    d.TextValues[2] = uint16_t(300 + spec.type);
    d.OrderKey = order;
    d.KindByte = spec.type;
    d.Name = spec.name;
    const std::string base = std::string("DUEL1_ROOM_") + std::to_string(spec.type);
    d.BaseGraphic = base;
    d.TileGraphic = {base + "_TILE", 0, 6};
    return fixtures::WriteRoomDefinitionRecord(d);
}

// ---- Creature types ----------------------------------------------------------

constexpr uint32_t kPickUpAndSelect = (1u << 1) | (1u << 2);
constexpr uint32_t kLeavesBody = 1u << 15;
constexpr uint32_t kThroughPortal = 1u << 10;
// The first attraction requirement of the stored record: its kind byte and
// its 32-bit value (kind 1, a room of a type: the lair, which a portal
// weighs the same for every creature that asks for it).
constexpr size_t kAttractionKindAt = 3910;
constexpr size_t kAttractionValueAt = 5353;
constexpr uint8_t kAttractionRoomOfType = 1;
constexpr uint8_t kLairType = 2;

// Jobs: 1 sleep, 2 eat, 3 research, 4 train, 5 manufacture, 7 torture,
// 15 sulk, 16 rebel.
struct CreatureSpec {
    uint8_t id;
    const char* name;
    uint8_t fightCategory;
    uint16_t health;
    uint16_t threat;   // what the computer players weigh it by
    uint16_t pay;
    std::vector<fixtures::CreatureDefinitionSpec::Job> jobs;
};

const std::vector<CreatureSpec>& CreatureSpecs()
{
    static const std::vector<CreatureSpec> specs = {
        {kDuel1Warlock, "Warlock", 1, 260, 90, 60, {{3, 4, 8, 60}, {1, 4, 8, 20}, {2, 4, 8, 20}}},
        {kDuel1Trainee, "Trainee", 0, 380, 140, 50, {{4, 4, 8, 60}, {1, 4, 8, 20}, {2, 4, 8, 20}}},
        {kDuel1Tinker, "Tinker", 2, 300, 70, 55, {{5, 4, 8, 60}, {1, 4, 8, 20}, {2, 4, 8, 20}}},
        {kDuel1Tormentor, "Tormentor", 4, 420, 180, 80, {{7, 4, 8, 50}, {4, 4, 8, 30}, {2, 4, 8, 20}}},
    };
    return specs;
}

// The heroes' own types: no portal brings them, no need of food, sleep
// or work makes them angry (they come for one job), and they never back
// off in a fight (flag bit 18, fearless). Flag bit 30 marks a hero type.
constexpr uint32_t kFearless = 1u << 18;
constexpr uint32_t kHeroType = 1u << 30;

struct HeroSpec {
    uint8_t id;
    const char* name;
    uint8_t fightCategory;
    uint16_t health;
    uint16_t threat;
    int32_t walk;   // world units a second
};
constexpr HeroSpec kHeroSpecs[] = {
    {kDuel1Knight, "Knight", 4, 3000, 300, 2048},
    {kDuel1Sentinel, "Sentinel", 2, 1500, 150, 2560},
};

std::vector<uint8_t> HeroRecord(const HeroSpec& spec)
{
    fixtures::CreatureDefinitionSpec d;
    d.baseId = spec.id;
    d.ownId = spec.id;
    d.orderKey = spec.id;
    d.name = spec.name;
    d.values = {
        {146, kPickUpAndSelect | kLeavesBody | kFearless | kHeroType},
        {60, uint32_t(spec.walk)}, {61, uint32_t(spec.walk * 2)}, {62, uint32_t(spec.walk / 2)},
        {70, spec.health},
        {54, 800}, {55, 1400}, {56, 1400},
        {73, spec.threat},
        {77, 500}, {78, 512}, {97, 50},
        {103, uint32_t(spec.health / 10)},    // melee damage
        {105, 1024}, {106, 4096},             // a melee blow a second
        {118, 2},
        {119, spec.fightCategory},
        {131, 4096}, {59, 100},
        {fixtures::kCreatureSightDistance, 5 * 4096},
        {fixtures::kCreatureSightRadius, 4},
    };
    const std::string base = std::string("DUEL1_") + spec.name;
    d.animations[1] = {base + "_IDLE", 6, 0, 16};
    d.animations[2] = {base + "_WALK", 6, 0, 12};
    for (int32_t id : {8, 9, 14, 19, 20, 28, 34, 37})
        d.animations[id] = {base + "_ANIM" + std::to_string(id), 6, 0, 12};
    return fixtures::CreatureDefinitionBytes(d);
}

std::vector<uint8_t> CreatureRecord(const CreatureSpec& spec)
{
    fixtures::CreatureDefinitionSpec d;
    d.baseId = spec.id;
    d.ownId = spec.id;
    d.orderKey = spec.id;
    d.name = spec.name;
    d.values = {
        {146, kPickUpAndSelect | kLeavesBody | kThroughPortal},
        {60, 3072}, {61, 6144}, {62, 1536},   // walk, run, creep (world units a second)
        {70, spec.health},
        {54, 700}, {55, 1200}, {56, 1200},
        {73, spec.threat},
        // Fear threshold: twice its own threat. A creature of the other
        // player's (threat 70 to 180) does not make it back off; a knight's
        // blows (threat 300) far from home do.
        {72, uint32_t(spec.threat) * 2},
        {76, spec.pay},
        {77, 500}, {78, 512}, {97, 50},
        {103, uint32_t(spec.health / 10)},    // melee damage
        {105, 1024}, {106, 4096},
        {118, 2},
        {119, spec.fightCategory},
        {131, 4096}, {59, 100},
        {86, 80},
        // Hungry every 240 seconds: a computer player's hatchery lays a
        // chicken every 12 seconds or so, and with a meal every 60 seconds
        // its ten creatures waited by the hatchery, never trained up to an
        // attack and never attacked the other player.
        {83, 1}, {82, 240 * 4096},
        {113, 500},                           // anger a second when no job starts
        // Experience: what a level takes, and what a second of training
        // gives (the other rates are left 0).
        {65, 1000}, {67, 20},
        {fixtures::kCreatureSightDistance, 5 * 4096},
        {fixtures::kCreatureSightRadius, 4},
        {fixtures::kCreatureSleepInterval, 200},
        {fixtures::kCreatureSleepTime, 10},
    };
    const std::string base = std::string("DUEL1_") + spec.name;
    d.animations[1] = {base + "_IDLE", 6, 0, 16};
    d.animations[2] = {base + "_WALK", 6, 0, 12};
    for (int32_t id : {8, 9, 14, 19, 20, 28, 34, 37})
        d.animations[id] = {base + "_ANIM" + std::to_string(id), 6, 0, 12};
    d.jobs = spec.jobs;
    d.secondJobs = {{15, 4, 8, 100}};
    d.thirdJobs = {{16, 4, 8, 100}};
    std::vector<uint8_t> bytes = fixtures::CreatureDefinitionBytes(d);
    bytes[kAttractionKindAt] = kAttractionRoomOfType;
    bytes[kAttractionValueAt] = kLairType;
    return bytes;
}

// ---- Special objects ---------------------------------------------------------

// Specials 117 to 126 (type flag bit 2: a player activates one lying on
// its land); 121 is the shared object file's gold special.
constexpr uint32_t kSpecialFlag = 0x4;
constexpr uint8_t kOwnSpecials[] = {117, 118, 119, 120, 122, 123, 124, 125, 126};

std::vector<uint8_t> SpecialRecord(uint8_t id)
{
    fixtures::ObjectDefinitionSpec d;
    d.typeId = id;
    d.name = "Special " + std::to_string(id);
    d.values = {{13, 1024}, {14, 1024}, {15, 0}, {16, 512}, {17, 0},
                {18, 0},    {19, 100},  {25, 0}, {27, 0},   {31, kSpecialFlag}};
    d.animations[3] = {std::string("DUEL1_SPECIAL_") + std::to_string(id), 1, 0};
    return fixtures::ObjectDefinitionBytes(d);
}

// ---- Shots, spells, traps and doors -----------------------------------------

// The level's own shots (the shared file holds 1 to 5: bolt, fireball,
// lobbed stone, seeker, lightning).
constexpr uint8_t kBoulderShot = 9;
constexpr uint8_t kCallShot = 10;
constexpr uint8_t kSummonShot = 11;
constexpr uint8_t kHealShot = 13;
constexpr uint8_t kSightShot = 14;
constexpr uint8_t kGoldShot = 15;
constexpr uint8_t kStrikeShot = 16;
constexpr uint8_t kSharedBolt = 1;
constexpr uint8_t kSharedFireball = 2;

std::vector<std::vector<uint8_t>> ShotRecords()
{
    // Each acts at its first turn and ends. Processes: 1 summons creatures,
    // 2 makes an object, 3 heals, 9 strikes the target, 22 sets a boulder
    // rolling, 25 reveals.
    struct ShotSpec {
        uint8_t id;
        const char* name;
        uint8_t process;
    };
    constexpr ShotSpec kShots[] = {
        {kBoulderShot, "Duel1Boulder", 22}, {kCallShot, "Duel1Call", 2},   {kSummonShot, "Duel1Summon", 1},
        {kHealShot, "Duel1Heal", 3},        {kSightShot, "Duel1Sight", 25}, {kGoldShot, "Duel1Gold", 2},
        {kStrikeShot, "Duel1Strike", 9},
    };
    std::vector<std::vector<uint8_t>> records;
    for (const ShotSpec& spec : kShots) {
        fixtures::ShotDefinitionSpec shot;
        shot.name = spec.name;
        shot.typeId = spec.id;
        shot.life = 1;
        shot.size = 120;
        shot.processId = spec.process;
        shot.processEvents = 64;
        shot.flags = 0x4;   // limited life
        records.push_back(fixtures::ShotDefinitionRecord(shot));
    }
    return records;
}

// Umbrex spells: 1 reveals a place, 3 raises the call to arms (at any open
// point: a computer player raises it by its enemy's heart), 4 summons
// a worker, 13 makes gold by the heart (the computer player's gold
// fallback), 20 heals one of the caster's creatures (flag bit 3) and 21
// strikes an enemy creature (flag bit 2).
constexpr uint8_t kSpellSight = 1;
constexpr uint8_t kSpellCallToArms = 3;
constexpr uint8_t kSpellWorker = 4;
constexpr uint8_t kSpellGold = 13;
constexpr uint8_t kSpellHeal = 20;
constexpr uint8_t kSpellStrike = 21;
constexpr uint32_t kSpellAttacks = 1u << 2;
constexpr uint32_t kSpellHeals = 1u << 3;

struct SpellSpec {
    uint8_t id;
    const char* name;
    int32_t cost;       // mana
    int32_t recharge;   // seconds
    uint8_t shot;
    int32_t data1;
    int32_t data2;      // the worker spell: workers a cast summons; the gold spell: the gold it makes
    uint8_t checkA;     // the point check: 1 own, 3 enemy, 4 open, 5 any
    uint8_t checkB;     // the thing check: 0 none, 1 own creature, 2 other creature, 5 any
    uint32_t flags;
};
constexpr SpellSpec kSpells[] = {
    {kSpellSight, "Sight", 200, 10, kSightShot, 1, 0, 5, 5, 0},
    {kSpellCallToArms, "Call To Arms", 100, 2, kCallShot, 10, 0, 4, 5, 0},
    {kSpellWorker, "Summon Worker", 150, 4, kSummonShot, kSampleWorker, 1, 1, 5, 0},
    {kSpellGold, "Gold", 300, 30, kGoldShot, 1, 500, 1, 5, 0},
    {kSpellHeal, "Heal", 120, 5, kHealShot, 100, 0, 5, 1, kSpellHeals},
    {kSpellStrike, "Strike", 250, 8, kStrikeShot, 60, 0, 5, 2, kSpellAttacks},
};

std::vector<uint8_t> SpellRecord(const SpellSpec& spec, uint8_t order)
{
    RecordBytes record(wd::kUmbrexSpellSize);
    record.Text(0, spec.name, 32);
    record.I32(200, spec.cost);
    record.I32(204, spec.recharge * 4096);
    record.I32(208, spec.data1);
    record.I32(212, spec.data2);
    record.U8(218, spec.checkB);
    record.U32(220, spec.flags);
    record.U8(wd::kUmbrexSpellOrderAt, order);
    record.U8(wd::kUmbrexSpellIdAt, spec.id);
    record.U8(239, spec.checkA);
    record.U8(240, spec.shot);
    return record.Bytes();
}

// The stored definition records: the callback records the writers make,
// without their leading presence words.
std::vector<uint8_t> Stored(std::vector<uint8_t> record, size_t presenceWords)
{
    record.erase(record.begin(), record.begin() + std::ptrdiff_t(4 * presenceWords));
    return record;
}

// Trap types: 1 a sentry (trigger kind 1: it sees an enemy in range), 2
// the boulder trap (trigger kind 1), 3 a pressure plate (trigger kind 2).
// Every trap comes in the shared trap crate (105).
std::vector<std::vector<uint8_t>> TrapRecords()
{
    struct TrapSpec {
        uint8_t id;
        uint8_t triggerKind;
        int32_t range;   // tiles
        uint8_t shot;
        uint8_t kind;    // 26: a boulder trap
        uint16_t threat;
        uint16_t cost;
    };
    constexpr TrapSpec kTraps[] = {
        {1, 1, 4, kSharedBolt, 1, 150, 250},
        {2, 1, 5, kBoulderShot, 26, 300, 450},
        {3, 2, 0, kSharedFireball, 2, 200, 200},
    };
    std::vector<std::vector<uint8_t>> records;
    for (const TrapSpec& t : kTraps) {
        fixtures::TrapDefinitionSpec spec;
        spec.TypeId = t.id;
        spec.OrderKey = t.id;
        spec.TriggerKind = t.triggerKind;
        spec.Range = t.range;
        spec.MaxHealth = 300;
        spec.HealthGain = 2;
        spec.ChargeTime = 1024;
        spec.RechargeTime = 3 * 4096;
        spec.ShotTypeId = t.shot;
        spec.Kind = t.kind;
        spec.ShotOffset = {0, 0, t.shot == kBoulderShot ? 0 : 1024};
        spec.ThreatTime = 4096;
        spec.ThreatAmount = t.threat;
        spec.GoldCost = t.cost;
        spec.ManufacturePoints = 1000;
        spec.CrateObjectType = 105;
        records.push_back(Stored(fixtures::WriteTrapDefinition(spec), 42));
    }
    return records;
}

// A door type of the level's own beside the shared wooden and iron doors:
// a hidden door (flag bit 6), which the computer players never lay.
std::vector<std::vector<uint8_t>> DoorRecords()
{
    fixtures::DoorDefinitionSpec spec;
    spec.TypeId = 3;
    spec.OrderKey = 3;
    spec.Flags = 0x40;
    spec.MaxHealth = 900;
    spec.HealthGain = 2;
    spec.MaterialKind = 2;
    spec.BuildCost = 180;
    spec.ManufacturePoints = 1200;
    spec.CrateObjectType = 106;
    return {Stored(fixtures::WriteDoorDefinition(spec), 29)};
}

// ---- The map -----------------------------------------------------------------

struct Area {
    int32_t x0, y0, x1, y1;
    uint8_t terrain;
    uint8_t owner;
};

constexpr uint8_t kNeutral = 2;
constexpr uint8_t kWest = uint8_t(kDuel1West);
constexpr uint8_t kEast = uint8_t(kDuel1East);

// Later areas lie over earlier ones; earth wherever none lies.
const std::vector<Area>& Areas()
{
    constexpr int32_t w = kDuel1LevelSize;
    static const std::vector<Area> areas = {
        // The wall of indestructible rock between the halves, open in the
        // middle, and a block of it by each domain.
        {46, 1, 49, 38, kRock, kNeutral},
        {46, 58, 49, w - 2, kRock, kNeutral},
        {8, 58, 14, 62, kRock, kNeutral},
        {81, 34, 87, 38, kRock, kNeutral},
        // Gold seams: two for each player.
        {9, 44, 11, 52, kGold, kNeutral},
        {30, 60, 34, 62, kGold, kNeutral},
        {76, 24, 80, 26, kGold, kNeutral},
        {61, 34, 65, 36, kGold, kNeutral},
        // Water between each heart and its portal; lava strips beyond.
        {kDuel1WestWater[0], kDuel1WestWater[1], kDuel1WestWater[2], kDuel1WestWater[3], kWater, kNeutral},
        {kDuel1EastWater[0], kDuel1EastWater[1], kDuel1EastWater[2], kDuel1EastWater[3], kWater, kNeutral},
        {36, 64, 37, 86, kLava, kNeutral},
        {58, 10, 59, 32, kLava, kNeutral},
        // The neutral portals, each on a patch of unowned floor.
        {21, 25, 27, 31, kFloor, kNeutral},
        {23, 27, 25, 29, FloorOf(3), kNeutral},
        {68, 65, 74, 71, kFloor, kNeutral},
        {70, 67, 72, 69, FloorOf(3), kNeutral},
        // Neutral temples on unowned floor.
        {33, 51, 37, 55, kFloor, kNeutral},
        {34, 52, 36, 54, FloorOf(13), kNeutral},
        {58, 41, 62, 45, kFloor, kNeutral},
        {59, 42, 61, 44, FloorOf(13), kNeutral},
        // The hearts, each in a ring of its player's claimed floor.
        {21, 45, 27, 51, kClaimed, kWest},
        {22, 46, 26, 50, FloorOf(5), kWest},
        {68, 45, 74, 51, kClaimed, kEast},
        {69, 46, 73, 50, FloorOf(5), kEast},
    };
    return areas;
}

struct Tile {
    uint8_t terrain;
    uint8_t owner;
};

Tile TileAt(int32_t x, int32_t y)
{
    constexpr int32_t last = kDuel1LevelSize - 1;
    if (x == 0 || y == 0 || x == last || y == last)
        return {kRock, kNeutral};
    Tile tile{kEarth, kNeutral};
    for (const Area& a : Areas())
        if (x >= a.x0 && x <= a.x1 && y >= a.y0 && y <= a.y1)
            tile = {a.terrain, a.owner};
    return tile;
}

// ---- Things ------------------------------------------------------------------

void Add(fixtures::ThingsChunk& things, int32_t kind, const std::vector<uint8_t>& bytes)
{
    fixtures::ThingEntry entry;
    entry.kind = kind;
    entry.bytes = bytes;
    things.things.push_back(entry);
}

fixtures::ThingsChunk Things(bool withHeroes)
{
    fixtures::ThingsChunk things;
    // Four workers on the claimed ring round each heart (below it).
    for (int32_t side = 0; side < 2; ++side) {
        const Duel1Tile heart = kDuel1Hearts[side];
        const uint8_t owner = side == 0 ? kWest : kEast;
        for (int32_t i = 0; i < kDuel1StartWorkers; ++i) {
            fixtures::CreatureThingFields fields;
            fields.column = heart.column - 2 + i;
            fields.row = heart.row + 3;
            fields.type = kSampleWorker;
            fields.flags = 0x08;   // attackable
            Add(things, wd::kThingPlayerCreature, fixtures::PlayerCreatureThing(fields, 0, owner).Bytes());
        }
        // The heart at full health (room settings kind 14: the room's
        // level value).
        Add(things, wd::kThingRoomSettings,
            fixtures::RoomSettingsThing(heart.column, heart.row, 0, 100, 14, 1).Bytes());
    }
    // Specials: one on each player's land, the rest on unowned floor by
    // the portals and temples.
    const struct {
        int32_t x, y;
        uint8_t type;
    } kSpecials[] = {
        {21, 45, 118}, {74, 51, 124}, {21, 25, 117}, {27, 31, 119}, {68, 65, 120},
        {74, 71, 122}, {33, 51, 123}, {37, 55, 125}, {58, 41, 126}, {62, 45, 121},
    };
    for (const auto& s : kSpecials) {
        const uint8_t owner = TileAt(s.x, s.y).owner;
        Add(things, wd::kThingObject, fixtures::ObjectThing(s.x, s.y, s.type, owner).Bytes());
    }
    if (!withHeroes)
        return things;
    // The heroes' gate: an action point on the claimed ring east of player
    // 4's heart, where the level's trigger brings the hero party in.
    const Duel1Tile gate = kDuel1HeroGate;
    Add(things, wd::kThingActionPoint,
        fixtures::ActionPointThing(gate.column, gate.row, gate.column, gate.row, 0, 0, 0, kDuel1HeroGateId, 0));
    // The party: heart breakers who walk to player 4's heart and strike it
    // (hero job 19), a knight leading, the others following. Flag bit 0 a
    // fighter, bit 1 the leader, bit 2 a follower, bit 3 attackable.
    constexpr uint8_t kJobAttackHeart = 19;
    const struct {
        uint8_t type;
        bool leader;
    } kMembers[] = {{kDuel1Knight, true}, {kDuel1Knight, false}, {kDuel1Sentinel, false}, {kDuel1Sentinel, false}};
    std::vector<std::vector<uint8_t>> members;
    for (const auto& m : kMembers) {
        fixtures::CreatureThingFields fields;
        fields.type = m.type;
        fields.level = kDuel1HeroLevel;
        fields.flags = uint8_t(0x01 | 0x08 | (m.leader ? 0x02 : 0x04));
        members.push_back(
            fixtures::HeroCreatureThing(fields, 0, kEast, kJobAttackHeart, 0, kDuel1HeroPartyIndex, 0).Bytes());
    }
    Add(things, wd::kThingInvasionParty,
        fixtures::InvasionPartyThing("Heart Breakers", 0, kDuel1HeroPartyIndex, members).Bytes());
    return things;
}

// ---- Triggers ----------------------------------------------------------------

constexpr int16_t kTriggerRoot = 1;

// One condition on the game time, once, whose action brings the hero
// party in at the heroes' gate.
fixtures::TriggersChunk Triggers()
{
    constexpr uint8_t kGameTimeAtLeast = 34;   // with operator 5 (>=), in seconds
    constexpr int32_t kAtLeast = 5;
    constexpr uint8_t kInvadeParty = 14;       // party index in byte 0, action point id in the value
    fixtures::TriggersChunk chunk;
    chunk.entries.push_back({wd::kWhenEntry,
                             fixtures::TriggerNodeBytes(kAtLeast, kDuel1HeroSeconds, kTriggerRoot, 0,
                                                        int16_t(-kTriggerRoot), kGameTimeAtLeast, 1),
                             std::nullopt});
    chunk.entries.push_back({wd::kActionEntry,
                             fixtures::TriggerNodeBytes(kDuel1HeroPartyIndex, kDuel1HeroGateId,
                                                        int16_t(-kTriggerRoot), 0, 0, kInvadeParty, 1),
                             std::nullopt});
    return chunk;
}

// ---- Level values ------------------------------------------------------------

std::vector<std::vector<uint8_t>> Variables()
{
    std::vector<std::vector<uint8_t>> records = MakeSamplePlayVariables();
    const int32_t values[][2] = {
        {24, 1000}, {104, 50}, {178, 1000},   // gold a treasury and a heart tile hold; sale percentage
        {3, 10}, {73, 12}, {177, 3},          // the portal: first wait (s), creatures let in
        {18, 12}, {86, 4}, {130, 20},         // the hatchery
        {75, 2}, {76, -20},                   // resting in a lair: health and anger a second
        {131, 40}, {180, 8}, {183, 6}, {189, 8}, {218, 3},   // the hearts
        {94, 4},                              // workers the worker spell summons at its own price
        {242, 20000},                         // the mana a player holds at most
        // Work a second (tile health; digging and attacks take it away):
        // claim neutral floor, convert enemy floor, mine gold, dig a
        // neutral, own and enemy tile, reinforce a wall, repair an own
        // tile, attack an enemy room, destroy a room tile, repair an own
        // room, attack a neutral room; and a work hit's experience.
        {4, 120}, {5, 40}, {7, -160}, {8, -400}, {9, -400}, {10, -40}, {12, 40}, {13, 40},
        {14, -30}, {15, -30}, {16, 30}, {136, -80}, {179, 1},
        {126, 4},                             // the level a training room trains to at most
        {192, 4},                             // the level a combat pit trains to at most
        // The boulder: 600 strength, two tiles a second, a creature struck
        // loses a quarter of its maximum health, half the speed falls with
        // the strength, fear 100 within three tiles.
        {157, 600}, {158, 8192}, {159, 200}, {160, 50}, {161, 100}, {162, 3},
    };
    for (const auto& v : values)
        records.push_back(fixtures::VariableRecord(v[0], v[1]));
    return records;
}

// What each player may build, cast and lay, and the creatures its portal
// attracts: records that name players, so read after the players file.
std::vector<std::vector<uint8_t>> PlayerVariables()
{
    std::vector<std::vector<uint8_t>> records;
    // Room types 1 to 17 available to every player (kind 1, code 3).
    for (int32_t room = 1; room <= 17; ++room)
        records.push_back(fixtures::VariableRecord(2, 1, room, 3));
    // The Umbrex spells (kind 5), the trap types (kind 3) and the door
    // types (kind 4), to every player.
    for (const SpellSpec& spell : kSpells)
        records.push_back(fixtures::VariableRecord(2, 5, spell.id, 3));
    for (int32_t trap = 1; trap <= 3; ++trap)
        records.push_back(fixtures::VariableRecord(2, 3, trap, 3));
    for (int32_t door = 1; door <= 3; ++door)
        records.push_back(fixtures::VariableRecord(2, 4, door, 3));
    // The creatures each player's portal attracts (type, count, player).
    // Player 3's pool holds more than the ten creatures it attacks with:
    // some of its creatures leave it during play.
    const int32_t pool[][3] = {
        {kDuel1Warlock, 4, kDuel1West}, {kDuel1Trainee, 6, kDuel1West}, {kDuel1Tinker, 3, kDuel1West},
        {kDuel1Tormentor, 2, kDuel1West}, {kDuel1Warlock, 3, kDuel1East}, {kDuel1Trainee, 4, kDuel1East},
        {kDuel1Tinker, 3, kDuel1East},
    };
    for (const auto& p : pool)
        records.push_back(fixtures::VariableRecord(1, p[0], p[1], p[2]));
    return records;
}

} // namespace

std::vector<uint8_t> MakeDuel1WestSettings()
{
    fixtures::ComputerPlayerSettingsFields s;
    s.tendancySpeed = 2;
    s.openness = 50;
    s.defaultRoomSize = 9;
    s.tilesLeftBetweenRooms = 1;
    s.corridorStyle = 1;
    s.buildNewRoomWhenMoreSpaceRequired = 1;
    s.neutralRoomRangeFromHeart = 30;
    s.neutralRoomRangeFromClaimedArea = 4;
    const uint8_t rooms[] = {1, 2, 4, 3, 6, 7, 10, 11, 12, 13, 16, 14, 15};
    for (size_t i = 0; i < sizeof rooms; ++i)
        s.roomList[i] = rooms[i];
    s.removeCallToArmsAfter = 240;
    s.boulderTrapsOnLongCorridors = 1;
    s.boulderTrapOnBreachRoute = 1;
    s.aggressiveVsDefensiveTrapPreference = 2;
    s.trapVsDoorPreference = 2;
    s.doorPreference = 1;
    s.trapAndDoorUsage = 50;
    s.iaAllRoomsPlaced = 0;
    s.iaAllSpellsResearched = 0;
    s.iaCreatureSkillLevel = 2;
    s.iaThreatSuperiority = 100;
    s.iaFirstEnd = 2;
    s.iaFirstStart = 3;
    s.breachAtXPoints = 2;
    s.iaUseCreatures = 60;
    s.manaValue = 100;
    s.baCallToArmsValue = 400;
    s.removeCallToArmsEnemyCreatures = 2;
    s.removeCallToArmsWithinRange = 5;
    s.baRemoveIfCantReinforce = 1;
    s.baThreatSuperiority = 110;
    s.attackingVsDefensiveSpellPreference = 2;
    s.imprisonPercentage = 20;
    s.baRetreatHealth = 20;
    s.goldValue = 100;
    s.unhappyCreaturesHappy = 1;
    s.angryCreaturesHappy = 1;
    s.unwantedCreatureDisposeOf = 1;
    s.angryDisposalMethod = 1;
    s.maximumImps = 10;
    s.iaMinimumCreatures = 8;
    s.useSightOfEvil = 2;
    s.useUmbrexSpells = 2;
    s.spellPreference = 2;
    s.callToArmsUsage = 1;
    // Below this the player goes for gold: the start gold, which the
    // level's set-up stores in the heart, falls under it once the first
    // rooms are paid for.
    s.tendancyMoney = 9000;
    s.waitBeforeAttackingAgain = 90;
    s.startMana = 500;
    s.specialRange = 10;
    s.tilesPerImpRatio = 20;
    s.maxBuildArea[0] = 1;
    s.maxBuildArea[1] = 1;
    s.maxBuildArea[2] = kDuel1LevelSize - 2;
    s.maxBuildArea[3] = kDuel1LevelSize - 2;
    s.probabilityOfMovingCreatureForResearch = 1;
    s.specialSearchChance = 50;
    s.specialFindChance = 90;
    s.imprisonedCreatureAction = 2;
    return fixtures::WriteComputerPlayerSettings(s);
}

fixtures::LevelFileSet MakeDuel1LevelFiles()
{
    fixtures::LevelFileSet files = MakeSampleLevelFiles();
    const std::string name = kDuel1LevelName;
    const std::string maps = std::string(kEditorFolder) + "Maps/" + name;
    const std::string listed = "Maps\\" + name;

    std::vector<std::vector<uint8_t>> floors;
    std::vector<std::vector<uint8_t>> rooms;
    uint8_t order = 0;
    for (const RoomSpec& spec : kRooms) {
        const bool bridge = spec.type == 8 || spec.type == 17;
        const bool neutralOnMap = spec.type == 3 || spec.type == 13;
        floors.push_back(FloorRecord(FloorOf(spec.type), spec.name, !bridge, neutralOnMap));
        rooms.push_back(RoomRecord(spec, ++order));
    }
    const std::vector<std::vector<uint8_t>> creatures = MakeDuel1CreatureRecords();
    std::vector<std::vector<uint8_t>> objects;
    for (uint8_t id : kOwnSpecials)
        objects.push_back(SpecialRecord(id));
    std::vector<std::vector<uint8_t>> spells;
    order = 0;
    for (const SpellSpec& spec : kSpells)
        spells.push_back(SpellRecord(spec, ++order));

    // Player 3 by its record's settings block; player 4 by the game's slot.
    RecordBytes west = fixtures::PlayerRecord(kDuel1West, kDuel1StartGold, 0, kDuel1Hearts[0].column,
                                              kDuel1Hearts[0].row, "", 1);
    const std::vector<uint8_t> settings = MakeDuel1WestSettings();
    for (size_t i = 0; i < settings.size(); ++i)
        west.U8(8 + i, settings[i]);
    std::vector<std::vector<uint8_t>> players;
    players.push_back(fixtures::PlayerRecord(1, 0, 0, 0, 0, "").Bytes());
    players.push_back(fixtures::PlayerRecord(2, 0, 0, 0, 0, "").Bytes());
    players.push_back(west.Bytes());
    players.push_back(fixtures::PlayerRecord(kDuel1East, kDuel1StartGold, 0, kDuel1Hearts[1].column,
                                             kDuel1Hearts[1].row, "")
                          .Bytes());

    fixtures::MapChunk map;
    map.width = kDuel1LevelSize;
    map.height = kDuel1LevelSize;
    for (int32_t y = 0; y < kDuel1LevelSize; ++y)
        for (int32_t x = 0; x < kDuel1LevelSize; ++x) {
            const Tile tile = TileAt(x, y);
            fixtures::AppendMapTile(map.tiles, tile.terrain, tile.owner, 0);
        }

    fixtures::LevelChunk level;
    RecordBytes information(wd::kLevelInformationSize);
    information.WideText(wd::kInfoNameAt, u"Duel1", 64);
    information.WideText(wd::kInfoTextAt, u"Two keepers, two portals, one gap in the rock.", 1024);
    information.U16(wd::kInfoTriggerRootAt, kTriggerRoot);
    information.U16(wd::kInfoTicksPerSecondAt, 4);
    information.U8(wd::kInfoLevelNumberAt, 0);
    information.WideText(wd::kInfoTitleAt, u"The Duel", 32);
    level.information = information.Bytes();
    // Definitions first (the room floors before the room types, the shots
    // before the spells and traps), the level's values after the global
    // ones; the players before the map, whose tiles name them.
    level.files = {
        {0, Listed("Terrain.vwd")},
        {0, Listed(listed + "Terrain.vwd")},
        {0, Listed(listed + "Rooms.vwd")},
        {0, Listed("GlobalVariables.vwd")},
        {0, Listed(listed + "Variables.vld")},
        {0, Listed("Creatures.vwd")},
        {0, Listed(listed + "Creatures.vwd")},
        {0, Listed("Objects.vwd")},
        {0, Listed(listed + "Objects.vwd")},
        {0, Listed("Shots.vwd")},
        {0, Listed(listed + "Shots.vwd")},
        {0, Listed(listed + "Spells.vwd")},
        {0, Listed(listed + "Traps.vwd")},
        {0, Listed("Doors.vwd")},
        {0, Listed(listed + "Doors.vwd")},
        {0, Listed(listed + "Players.vld")},
        {0, Listed(listed + "PlayerVariables.vld")},
        {0, Listed(listed + "Map.vld")},
        {0, Listed(listed + "Things.vld")},
        {0, Listed(listed + "Triggers.vld")},
    };

    files.Add(maps + ".vwd", fixtures::WorldDataWriter().AddLevel(level).Build());
    files.Add(maps + "Terrain.vwd", fixtures::WorldDataWriter().AddRecords(wd::kTerrain, floors).Build());
    files.Add(maps + "Rooms.vwd", fixtures::WorldDataWriter().AddRecords(wd::kRoom, rooms).Build());
    files.Add(maps + "Variables.vld", fixtures::WorldDataWriter().AddRecords(wd::kVariables, Variables()).Build());
    files.Add(maps + "PlayerVariables.vld",
              fixtures::WorldDataWriter().AddRecords(wd::kVariables, PlayerVariables()).Build());
    files.Add(maps + "Creatures.vwd", fixtures::WorldDataWriter().AddRecords(wd::kCreature, creatures).Build());
    files.Add(maps + "Objects.vwd", fixtures::WorldDataWriter().AddRecords(wd::kObject, objects).Build());
    files.Add(maps + "Shots.vwd", fixtures::WorldDataWriter().AddRecords(wd::kShot, ShotRecords()).Build());
    files.Add(maps + "Spells.vwd", fixtures::WorldDataWriter().AddRecords(wd::kUmbrexSpell, spells).Build());
    files.Add(maps + "Traps.vwd", fixtures::WorldDataWriter().AddRecords(wd::kTrap, TrapRecords()).Build());
    files.Add(maps + "Doors.vwd", fixtures::WorldDataWriter().AddRecords(wd::kDoor, DoorRecords()).Build());
    files.Add(maps + "Players.vld", fixtures::WorldDataWriter().AddRecords(wd::kPlayer, players).Build());
    files.Add(maps + "Map.vld", fixtures::WorldDataWriter().AddMap(map).Build());
    files.Add(maps + "Things.vld", fixtures::WorldDataWriter().AddThings(Things(true)).Build());
    files.Add(maps + "Triggers.vld", fixtures::WorldDataWriter().AddTriggers(Triggers()).Build());
    return files;
}

std::vector<std::vector<uint8_t>> MakeDuel1CreatureRecords()
{
    std::vector<std::vector<uint8_t>> creatures;
    for (const CreatureSpec& spec : CreatureSpecs())
        creatures.push_back(CreatureRecord(spec));
    for (const HeroSpec& spec : kHeroSpecs)
        creatures.push_back(HeroRecord(spec));
    return creatures;
}

std::vector<std::vector<uint8_t>> MakeDuel1Variables()
{
    return Variables();
}

fixtures::ThingsChunk MakeDuel1Things(bool withHeroes)
{
    return Things(withHeroes);
}

int WriteDuel1Level(const std::filesystem::path& installFolder, std::string* why)
{
    return WriteLevelFolder(MakeDuel1LevelFiles(), installFolder, "duel level", why);
}

} // namespace tools
