#include "tools/SampleLevel.h"

#include <algorithm>
#include <map>

#include "fixtures/CameraWriter.h"
#include "fixtures/DoorDefinitionWriter.h"
#include "fixtures/RoomDefinitionWriter.h"
#include "fixtures/ShotDefinitionWriter.h"
#include "fixtures/TrapDefinitionWriter.h"
#include "tools/LevelFolder.h"

namespace tools {

namespace {

using fixtures::RecordBytes;
namespace wd = fixtures::worlddata;

// Where the level's files go, relative to the install folder ('/' on
// disc), and how the main file lists them (relative to the install folder,
// as every path of the level data).
constexpr const char* kEditorFolder = "data/editor/";

// Terrain flags of the definition record (stored at 400).
constexpr uint32_t kSolid = 0x1;
constexpr uint32_t kIndestructible = 0x2;
constexpr uint32_t kOwnable = 0x4;
constexpr uint32_t kDiggable = 0x8;
constexpr uint32_t kClaimable = 0x20;
constexpr uint32_t kWater = 0x80;
constexpr uint32_t kLava = 0x100;
constexpr uint32_t kRoomFloor = 0x10;
constexpr uint32_t kColoured = 0x20000000;      // its pieces take its colour (presentation only)
constexpr uint32_t kJoinsNeighbours = 0x1000;  // water and lava: drawn joined to the same terrain round them

enum Terrain : uint8_t {
    kRock = 1,          // the ring round the map; every tile opens as it
    kEarth = 2,
    kFloor = 3,         // unowned, claimable
    kWaterPool = 4,
    kLavaPit = 5,
    kGold = 6,
    kWall = 7,          // a player's own wall
    kClaimedFloor = 8,  // a player's own floor
    // The floors of the room types (Sample1's own terrain file).
    kTreasuryFloor = 9,
    kLairFloor = 10,
    kHatcheryFloor = 11,
    kHeartFloor = 12,
    kLibraryFloor = 13,
    kBridgeFloor = 14,
    kWorkshopFloor = 15,
    kTrainingFloor = 16,
    // A wall below its full health (the level's own terrain file).
    kWornWall = 17,
    // The floors of the portal and the graveyard (the level's own terrain
    // file).
    kPortalFloor = 18,
    kGraveyardFloor = 19,
};

struct TerrainSpec {
    uint8_t id;
    const char* name;
    uint32_t flags;
    uint16_t initialHealth;
    uint16_t fullHealth;
    uint8_t atFullHealth;   // the terrain a tile becomes at full health (0: none)
    uint8_t atZeroHealth;   // ... at zero health
    int16_t specialValue;   // gold a valuable wall holds
    int16_t manaGain;       // mana a tile gives per second, and its maximum
    int16_t maxManaGain;
};

constexpr TerrainSpec kTerrains[] = {
    {kRock, "Rock", kSolid | kIndestructible, 32000, 32000, 0, 0, 0, 0, 0},
    {kEarth, "Earth", kSolid | kDiggable, 400, 400, 0, kFloor, 0, 0, 0},
    {kFloor, "Floor", kClaimable, 0, 200, kClaimedFloor, 0, 0, 0, 0},
    {kWaterPool, "Water", kWater | kJoinsNeighbours, 1, 1, 0, 0, 0, 0, 0},
    {kLavaPit, "Lava", kLava | kJoinsNeighbours, 1, 1, 0, 0, 0, 0, 0},
    {kGold, "Gold", kSolid | kDiggable, 800, 800, 0, kFloor, 1000, 0, 0},
    {kWall, "Wall", kSolid | kOwnable, 600, 600, 0, kEarth, 0, 0, 0},
    {kClaimedFloor, "Claimed Floor", kOwnable, 100, 100, 0, kFloor, 0, 1, 5},
};

// How the terrains are drawn: the pieces they name (meshes of the sample
// mesh archive, kind 6; water and lava surfaces are pictures, kind 1).
// A solid terrain shows a top and a face towards each open side (draw flag
// 0x2, pieces "SampleTop..." and "SampleSide..."); an open floor one piece;
// a pool the shore pieces "<name>0" to "<name>7" round it, and its rippling
// surface (wave flag), translucent or opaque ("<surface>SOLID"), lit by the
// glow of its tiles. The
// treasury's floor, terrain 9, also gives door tiles their frames. The
// room floors take no colour: a room floor's colour also tints the objects
// its room places, which the simulation keeps.
struct TerrainLookSpec {
    uint8_t id;
    uint8_t colour[3];      // red, green, blue added to the light a piece gets
    uint32_t drawFlags;     // stored at 396
    uint32_t waves;         // stored at 548, bit 0
    const char* first;      // resource 1: an open floor, or a pool's shore pieces
    const char* side;       // resource 2
    const char* surface;    // resource 3: a pool's surface picture
    const char* top;        // resource 4
    uint8_t light[3];       // the glow every tile of the terrain gives (0: none)
};
constexpr uint32_t kDrawTopAndSides = 0x2;
constexpr TerrainLookSpec kTerrainLooks[] = {
    {kRock, {70, 70, 80}, kDrawTopAndSides, 0, nullptr, "SampleSideRock", nullptr, "SampleTopRock", {}},
    {kEarth, {90, 70, 50}, kDrawTopAndSides, 0, nullptr, "SampleSideEarth", nullptr, "SampleTopEarth", {}},
    {kFloor, {90, 85, 80}, 0, 0, "SampleGroundFloor", nullptr, nullptr, nullptr, {}},
    {kWaterPool, {60, 80, 110}, 0, 1, "SampleWaterShore", nullptr, "Water", nullptr, {60, 110, 200}},
    {kLavaPit, {160, 90, 40}, 0, 1, "SampleLavaShore", nullptr, "Lava", nullptr, {255, 120, 40}},
    {kGold, {110, 100, 50}, kDrawTopAndSides, 0, nullptr, "SampleSideGold", nullptr, "SampleTopGold", {}},
    {kWall, {100, 80, 80}, kDrawTopAndSides, 0, nullptr, "SampleSideWall", nullptr, "SampleTopWall", {}},
    {kClaimedFloor, {100, 95, 90}, 0, 0, "SampleGroundClaimedFloor", nullptr, nullptr, nullptr, {}},
    {kTreasuryFloor, {0, 0, 0}, 0, 0, nullptr, "SampleDoorFrame", nullptr, nullptr, {}},
    {kWornWall, {100, 80, 80}, kDrawTopAndSides, 0, nullptr, "SampleSideWall", nullptr, "SampleTopWall", {}},
};

// The room floors: owned floor that a room stands on, with the claimed
// floor's health and mana. A room built in play keeps the mana of the
// floor it was built on (a floor change under a room leaves the owner's
// mana alone), while a level's room and a reloaded one count their own
// floor's: the same values give the same mana either way. A bridge stands
// on unowned water, which gives none, and gives none itself.
constexpr TerrainSpec kRoomTerrains[] = {
    {kTreasuryFloor, "Treasury", kOwnable | kRoomFloor, 100, 100, 0, kFloor, 0, 1, 5},
    {kLairFloor, "Lair", kOwnable | kRoomFloor, 100, 100, 0, kFloor, 0, 1, 5},
    {kHatcheryFloor, "Hatchery", kOwnable | kRoomFloor, 100, 100, 0, kFloor, 0, 1, 5},
    {kHeartFloor, "Dungeon Heart", kOwnable | kRoomFloor, 100, 100, 0, kFloor, 0, 1, 5},
    {kLibraryFloor, "Library", kOwnable | kRoomFloor, 100, 100, 0, kFloor, 0, 1, 5},
    {kBridgeFloor, "Wooden Bridge", kOwnable | kRoomFloor, 100, 100, 0, kFloor, 0, 0, 0},
    {kWorkshopFloor, "Workshop", kOwnable | kRoomFloor, 100, 100, 0, kFloor, 0, 1, 5},
    {kTrainingFloor, "Training Room", kOwnable | kRoomFloor, 100, 100, 0, kFloor, 0, 1, 5},
    {kPortalFloor, "Portal", kOwnable | kRoomFloor, 100, 100, 0, kFloor, 0, 1, 5},
    {kGraveyardFloor, "Graveyard", kOwnable | kRoomFloor, 100, 100, 0, kFloor, 0, 1, 5},
};

// The room types of the sample data: type id, name, floor, gold per tile
// built, flag word (0x1 across water, 0x4 on the owner's floor only, 0x80
// built by players and set up at level load, 0x20 furniture on its inner
// tiles), tile layout kind, health regained a turn, the light each tile
// carries (red, green, blue, height, intensity, radius in world units),
// the name's text id and the furniture's object types (the inner tiles
// take one of them each, chosen by the tile).
struct RoomTypeSpec {
    uint8_t type;
    const char* name;
    uint8_t floor;
    uint16_t cost;
    uint16_t flags;
    uint8_t layout;
    int16_t regeneration;
    uint8_t light[3];
    uint16_t lightHeight;
    uint8_t lightIntensity;
    uint32_t lightRadius;
    uint16_t nameText;
    uint8_t furniture[3] = {};
};
// The library's book cases (64), the workshop's anvils (15), forges (16)
// and presses (46), the training room's dummies (14), each on the inner
// tiles (flag 0x20).
constexpr RoomTypeSpec kRoomTypes[] = {
    {1, "Treasury", kTreasuryFloor, 50, 0x84, 2, 1, {255, 220, 100}, 3072, 60, 3 * 4096, 201},
    {2, "Lair", kLairFloor, 40, 0x84, 2, 1, {180, 140, 255}, 3072, 40, 3 * 4096, 202},
    {4, "Hatchery", kHatcheryFloor, 60, 0x84, 2, 1, {255, 160, 120}, 3072, 40, 3 * 4096, 204},
    {5, "Dungeon Heart", kHeartFloor, 0, 0x00, 8, 4, {255, 60, 60}, 4096, 90, 5 * 4096, 205},
    {6, "Library", kLibraryFloor, 80, 0xA4, 5, 1, {120, 200, 255}, 3072, 50, 3 * 4096, 206, {64}},
    {8, "Wooden Bridge", kBridgeFloor, 30, 0x81, 3, 1, {200, 200, 160}, 2048, 30, 2 * 4096, 208},
    {10, "Workshop", kWorkshopFloor, 100, 0xA4, 2, 1, {255, 180, 90}, 3072, 50, 3 * 4096, 210, {15, 16, 46}},
    {7, "Training Room", kTrainingFloor, 60, 0xA4, 2, 1, {220, 220, 200}, 3072, 40, 3 * 4096, 207, {14}},
    {3, "Portal", kPortalFloor, 0, 0x84, 2, 1, {160, 120, 255}, 3072, 60, 3 * 4096, 203},
    {14, "Graveyard", kGraveyardFloor, 60, 0x84, 2, 1, {140, 200, 140}, 3072, 30, 3 * 4096, 214},
};

std::vector<uint8_t> RoomTypeRecord(const RoomTypeSpec& spec, uint8_t order)
{
    fixtures::RoomDefinitionSpec d;
    d.TypeId = spec.type;
    d.FloorTerrain = spec.floor;
    d.CostPerTile = spec.cost;
    d.HealthRegeneration = spec.regeneration;
    d.Flags = spec.flags;
    d.LayoutKind = spec.layout;
    for (int32_t k = 0; k < 3; ++k)
        d.LightColour[k] = spec.light[k];
    d.LightHeight = spec.lightHeight;
    d.LightIntensity = spec.lightIntensity;
    d.LightRadius = spec.lightRadius;
    d.TextValues[2] = spec.nameText;
    d.OrderKey = order;
    d.KindByte = spec.type;
    d.Name = spec.name;
    for (int32_t k = 0; k < 3; ++k)
        d.ObjectIds[k] = spec.furniture[k];
    std::string base = std::string("SAMPLE_ROOM_") + spec.name;
    std::replace(base.begin(), base.end(), ' ', '_');
    d.BaseGraphic = base;
    // The tile pieces "<base>_TILE0" and on: meshes of the sample archive.
    d.TileGraphic = {base + "_TILE", 0, 6};
    return fixtures::WriteRoomDefinitionRecord(d);
}

std::vector<uint8_t> TerrainRecord(const TerrainSpec& spec)
{
    RecordBytes record(wd::kTerrainSize);
    record.Text(0, spec.name, 32);
    record.U32(400, spec.flags);
    record.U16(410, uint16_t(spec.specialValue));
    record.U16(412, uint16_t(spec.manaGain));
    record.U16(414, uint16_t(spec.maxManaGain));
    record.U8(wd::kTerrainIdAt, spec.id);
    record.U16(471, spec.initialHealth);
    record.U8(473, spec.atFullHealth);
    record.U8(474, spec.atZeroHealth);
    record.U16(511, spec.fullHealth);
    for (const TerrainLookSpec& look : kTerrainLooks) {
        if (look.id != spec.id)
            continue;
        // A coloured terrain (flag 0x20000000) has its colour at 475.
        if (look.colour[0] || look.colour[1] || look.colour[2]) {
            record.U32(400, spec.flags | kColoured);
            for (int32_t c = 0; c < 3; ++c)
                record.U8(size_t(475 + c), look.colour[c]);
        }
        // The glow: a light at the tile's centre, half a tile up, reaching
        // two tiles (world units), and its colour.
        if (look.light[0] || look.light[1] || look.light[2]) {
            record.I32(368, 2048).I32(372, 2048).I32(376, 2048).I32(380, 2 * 4096);
            for (int32_t c = 0; c < 3; ++c)
                record.U8(size_t(388 + c), look.light[c]);
        }
        record.U32(396, look.drawFlags);
        record.U32(548, look.waves);
        // The four resource descriptions (64-character name, 20-byte
        // parameter block) at 32, 116, 200 and 284.
        const char* names[4] = {look.first, look.side, look.surface, look.top};
        for (int32_t r = 0; r < 4; ++r)
            if (names[r])
                record.Resource(size_t(32 + 84 * r), names[r], 0, r == 2 ? 1 : 6);
    }
    return record.Bytes();
}

// The level's global values, turns per second first: the time values
// after it are given in seconds.
struct VariableSpec {
    int32_t id;
    int32_t value;
};
constexpr VariableSpec kVariables[] = {
    {19, 4},       // game turns per second
    {10, -40},     // digging another player's wall, per second (health taken off)
    {128, 3},      // generated specials at most
    {167, 16},     // things a hand holds
    {174, 10000},  // the dungeon heart's health
    {215, 200},    // enemy strength of the three battle-music levels
    {216, 500},
    {217, 1000},
    {222, 120},    // seconds between two generated specials
    {235, 100},    // tremor damage
};

// The tile at (column, row): terrain and owner's player number.
struct Tile {
    uint8_t terrain;
    uint8_t owner;
};

Tile SampleTile(int32_t x, int32_t y)
{
    constexpr int32_t last = kSampleLevelSize - 1;
    auto in = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
    if (x == 0 || y == 0 || x == last || y == last)
        return {kRock, 2};
    // Player 3's rooms on its floor: a treasury and a lair (its heart and
    // the rooms round it stand outside the ring: AddSampleKeep); a neutral
    // library in the chamber.
    if (in(9, 6, 10, 8))
        return {kTreasuryFloor, uint8_t(kSampleLocalPlayer)};
    if (in(6, 11, 8, 12))
        return {kLairFloor, uint8_t(kSampleLocalPlayer)};
    if (in(18, 15, 19, 16))
        return {kLibraryFloor, 2};
    // Player 3's floor (6..12 each way), walled; the corridor's way out is
    // a claimed tile between two of the walls, where its door stands.
    if (in(6, 6, 12, 12) || (x == kSampleDoorColumn && y == kSampleDoorRow))
        return {kClaimedFloor, uint8_t(kSampleLocalPlayer)};
    if (in(5, 5, 13, 13))
        return {kWall, uint8_t(kSampleLocalPlayer)};
    // The corridor east and the chamber it leads to.
    if (y == kSampleViewRow && x >= 13 && x <= 21)
        return {kFloor, 2};
    if (in(18, 10, 24, 16))
        return {kFloor, 2};
    if (in(26, 4, 28, 8))
        return {kGold, 2};
    if (in(21, 22, 23, 24))
        return {kWaterPool, 2};
    if (in(8, 24, 9, 25))
        return {kLavaPit, 2};
    return {kEarth, 2};
}

// The brawler's lair object: a lair (object flag 0x20) of type 23, which
// swallows its creature while it sleeps.
constexpr uint8_t kSampleSwallowingLair = 23;

// Creature type flag bits of the definitions.
constexpr uint32_t kTypeWorker = 1u << 0;
constexpr uint32_t kTypePickUp = 1u << 1;
constexpr uint32_t kTypeSelect = 1u << 2;
constexpr uint32_t kTypeFlies = 1u << 13;
constexpr uint32_t kTypeReaper = 1u << 14;
constexpr uint32_t kTypeBody = 1u << 15;

struct CreatureTypeSpec {
    uint8_t id;
    const char* name;
    uint32_t flags;
    uint8_t fightCategory;   // 0..4
    uint8_t displayCategory;
    int32_t walk;            // world units a second; running is twice as fast
    uint16_t health;
    uint16_t width;
    uint16_t height;
    uint16_t threat;
    uint16_t pay;
};

constexpr CreatureTypeSpec kCreatureTypes[] = {
    {kSampleWorker, "Worker", kTypeWorker | kTypePickUp | kTypeSelect, 0, 1, 4096, 75, 500, 700, 5, 0},
    {kSampleBrawler, "Brawler", kTypePickUp | kTypeSelect | kTypeBody, 0, 2, 3072, 300, 700, 1200, 40, 60},
    {kSampleArcher, "Archer", kTypePickUp | kTypeSelect | kTypeBody, 1, 2, 3584, 180, 600, 1100, 30, 50},
    {kSampleGuard, "Guard", kTypePickUp | kTypeSelect | kTypeBody, 2, 3, 2560, 400, 800, 1300, 50, 80},
    {kSampleScout, "Scout", kTypePickUp | kTypeSelect, 3, 1, 5120, 120, 500, 900, 15, 30},
    {kSampleBrute, "Brute", kTypePickUp | kTypeSelect | kTypeBody, 4, 2, 2048, 700, 1000, 1600, 90, 150},
    {kSampleBat, "Bat", kTypePickUp | kTypeSelect | kTypeFlies, 1, 1, 6144, 90, 400, 400, 10, 20},
    {kSampleHusk, "Husk", kTypePickUp | kTypeSelect | kTypeBody, 0, 2, 2048, 250, 700, 1200, 25, 40},
    {kSampleReaper, "Reaper", kTypeReaper, 4, 3, 4096, 2000, 900, 1800, 200, 0},
    {kSampleTool, "Tool", kTypePickUp | kTypeBody, 0, 1, 1024, 150, 800, 800, 0, 0},
};

// Needs that come round within a short game: the fighters grow hungry
// every 30 seconds and grow angry when no job of theirs can start; the
// brawler also needs 10 seconds of sleep every 2 minutes (and heals on its
// own floor what the unmet need costs it).
void AddNeedValues(std::map<int32_t, int64_t>& values, uint8_t id)
{
    if (id == kSampleWorker || id == kSampleReaper || id == kSampleTool)
        return;
    values[83] = 1;              // hunger a meal time adds
    values[82] = 30 * 4096;      // seconds between meal times, x 4096
    values[113] = 1000;          // anger a second when no job starts
    if (id == kSampleBrawler) {
        values[fixtures::kCreatureSleepInterval] = 120;
        values[fixtures::kCreatureSleepTime] = 10;
        values[87] = 4;              // health a second on its own floor
        values[96] = kSampleSwallowingLair;   // its lair object swallows it while it sleeps
    }
}

fixtures::CreatureDefinitionSpec CreatureTypeDefinition(const CreatureTypeSpec& spec)
{
    fixtures::CreatureDefinitionSpec d;
    d.baseId = spec.id;
    d.ownId = spec.id;
    d.orderKey = spec.id;
    d.name = spec.name;
    d.values = {
        {146, spec.flags},
        {60, uint32_t(spec.walk)},
        {61, uint32_t(spec.walk * 2)},
        {62, uint32_t(spec.walk / 2)},
        {70, spec.health},
        {54, spec.width},
        {55, spec.height},
        {56, spec.height},
        {73, spec.threat},
        {76, spec.pay},
        {77, 500},
        {78, 512},          // a quarter turn a second
        {97, 50},           // unhappy at half anger
        {103, spec.health / 10},
        {105, 1024},
        {106, 4096},        // a melee blow a second
        {118, spec.displayCategory},
        {119, spec.fightCategory},
        {131, 4096},
        {59, 100},
        {fixtures::kCreatureSightDistance, 5 * 4096},
        {fixtures::kCreatureSightRadius, 4},
        {fixtures::kCreatureArrivalY, fixtures::kPortalArrivalStep},   // off the portal's raised centre
    };
    AddNeedValues(d.values, spec.id);
    const std::string base = std::string("SAMPLE_") + spec.name;
    d.animations[1] = {base + "_IDLE", 6, 0, 16};
    d.animations[2] = {base + "_WALK", 6, 0, 12};
    d.animations[9] = {base + "_DIE", 6, 0, 20};
    if (spec.flags & kTypeWorker) {
        // A possessed worker works twice as fast (4096ths of a second's
        // work a turn, times turns a second).
        d.values[104] = 2048;
        d.jobs = {{27, 4, 8, 100}};
    } else {
        d.jobs = {{1, 4, 8, 40}, {2, 4, 8, 30}, {6, 4, 8, 30}};
        d.secondJobs = {{15, 4, 8, 100}};
        d.thirdJobs = {{16, 4, 8, 100}};
    }
    return d;
}

std::vector<uint8_t> CreatureTypeRecord(const CreatureTypeSpec& spec)
{
    return fixtures::CreatureDefinitionBytes(CreatureTypeDefinition(spec));
}

// The creatures on the map: the local player's workers and brawler on its
// floor, a neutral bat in the chamber, a hero guard by the gold seam.
fixtures::ThingsChunk SampleThings()
{
    namespace wd = fixtures::worlddata;
    auto at = [](int32_t column, int32_t row, uint8_t type) {
        fixtures::CreatureThingFields fields;
        fields.column = column;
        fields.row = row;
        fields.type = type;
        return fields;
    };
    fixtures::ThingsChunk things;
    auto add = [&](int32_t kind, const fixtures::RecordBytes& record) {
        fixtures::ThingEntry entry;
        entry.kind = kind;
        entry.bytes = record.Bytes();
        things.things.push_back(entry);
    };
    // The workers' level-data flag byte has bit 3 (attackable) set: a
    // worker with neither bit 0 nor bit 3 is one hauling a prisoner, which
    // its owner's hand may not take.
    fixtures::CreatureThingFields worker = at(8, 8, kSampleWorker);
    worker.flags = 0x08;
    add(wd::kThingPlayerCreature, fixtures::PlayerCreatureThing(worker, 0, 3));
    worker.column = 10;
    add(wd::kThingPlayerCreature, fixtures::PlayerCreatureThing(worker, 0, 3));
    add(wd::kThingPlayerCreature, fixtures::PlayerCreatureThing(at(10, 11, kSampleBrawler), 0, 3));
    add(wd::kThingNeutralCreature, fixtures::NeutralCreatureThing(at(20, 12, kSampleBat), 3));
    add(wd::kThingHeroCreature, fixtures::HeroCreatureThing(at(24, 8, kSampleGuard), 0, 0, 0, 2, 255, 0));
    return things;
}

// The camera's view of each mode the game enters (world units, 4096 a
// tile; projection 4096 = 1.0; angles 2048 a turn): the map views (3, 4, 5
// and 9, which 13 to 15 share) look down from eight tiles away over forty
// tiles; the ground and death views (1, 2, 10 and 11) stand at the eye
// with no distance and see twenty-four tiles. Without these the camera
// keeps a zero distance, projection and view radius and draws nothing.
void AddCameraModes(SampleLevelContent& content)
{
    fixtures::CameraModeDefinitionSpec map;
    map.defaultHeight = 0;
    map.minHeight = 0;
    map.maxHeight = 8 * 4096;
    map.viewRadius = 40 * 4096;
    map.minViewRadius = 4 * 4096;
    map.maxViewRadius = 64 * 4096;
    map.distance = 8 * 4096;
    map.minDistance = 2 * 4096;
    map.maxDistance = 20 * 4096;
    map.projection = 4096;
    map.minProjection = 2048;
    map.maxProjection = 8192;
    map.angle = 300;
    fixtures::CameraModeDefinitionSpec ground = map;
    ground.defaultHeight = 2048;
    ground.viewRadius = 24 * 4096;
    ground.distance = 0;
    ground.minDistance = 0;
    ground.maxDistance = 1;
    ground.angle = 0;
    auto add = [&](fixtures::CameraModeDefinitionSpec spec, uint8_t mode) {
        spec.mode = mode;
        fixtures::ThingEntry entry;
        entry.kind = wd::kThingCameraMode;
        entry.bytes = fixtures::CameraModeDefinitionBytes(spec);
        content.things.things.push_back(entry);
    };
    for (uint8_t mode : {3, 4, 5, 9})
        add(map, mode);
    for (uint8_t mode : {1, 2, 10, 11})
        add(ground, mode);
}

// The level's objects: its object definitions ("Objects.vwd", listed after
// the creature definitions) and the objects on the map: gold piles and a
// chicken on player 3's floor with its call-to-arms banner, a candle in
// the corridor, a gold special and the level dial in the chamber.
void AddSampleObjects(SampleLevelContent& content)
{
    content.objectTypes = MakeSampleObjectTypes();
    auto& files = content.level.files;
    auto creatures = std::find_if(files.begin(), files.end(),
                                  [](const auto& file) { return file.name == Listed("Creatures.vwd"); });
    files.insert(creatures == files.end() ? files.end() : creatures + 1, fixtures::FileEntry{0, Listed("Objects.vwd")});
    struct Placed {
        int32_t column;
        int32_t row;
        uint8_t type;
        uint8_t owner;
        int32_t gold;
    };
    // The chicken comes last: it is the only thing that moves, and the
    // newest thing on every tile it enters, so that a tile's list of things
    // (whose head the map checksum counts, and which a saved game does not
    // carry) is rebuilt in the same order by a load.
    constexpr Placed kObjects[] = {
        {7, 7, 1, kSampleLocalPlayer, 1500}, {8, 10, 2, kSampleLocalPlayer, 300}, {11, 7, 3, kSampleLocalPlayer, 6000},
        {12, 12, 10, kSampleLocalPlayer, 0}, {14, 9, 110, 2, 0},                   {20, 13, 121, 2, 0},
        {22, 15, 130, 2, 0},                 {9, 11, 9, kSampleLocalPlayer, 0},
    };
    for (const Placed& p : kObjects) {
        fixtures::ThingEntry entry;
        entry.kind = wd::kThingObject;
        entry.bytes = fixtures::ObjectThing(p.column, p.row, p.type, p.owner, 0, p.gold).Bytes();
        content.things.things.push_back(entry);
    }
}

// A second ruling player whose scout stands by a neutral creature in the
// chamber (and claims it), a second neutral creature in the corridor, a
// second hero, and the level values of the needs: a creature with an
// unmet sleep need loses a health point a turn; below half its health it
// goes to rest.
void AddCreatureLife(SampleLevelContent& content)
{
    namespace wd = fixtures::worlddata;
    content.players.push_back(fixtures::PlayerRecord(kSampleRival, 2000, 0, 22, 14, ""));
    content.variables.push_back(fixtures::VariableRecord(82, -4));
    content.variables.push_back(fixtures::VariableRecord(88, 50));
    auto at = [](int32_t column, int32_t row, uint8_t type) {
        fixtures::CreatureThingFields fields;
        fields.column = column;
        fields.row = row;
        fields.type = type;
        return fields;
    };
    auto add = [&](int32_t kind, const fixtures::RecordBytes& record) {
        fixtures::ThingEntry entry;
        entry.kind = kind;
        entry.bytes = record.Bytes();
        content.things.things.push_back(entry);
    };
    add(wd::kThingPlayerCreature, fixtures::PlayerCreatureThing(at(22, 12, kSampleScout), 0, kSampleRival));
    add(wd::kThingPlayerCreature, fixtures::PlayerCreatureThing(at(21, 15, kSampleBrute), 0, kSampleRival));
    add(wd::kThingNeutralCreature, fixtures::NeutralCreatureThing(at(16, 9, kSampleHusk), 2));
    add(wd::kThingHeroCreature, fixtures::HeroCreatureThing(at(24, 15, kSampleArcher), 0, 0, 0, 2, 255, 0));
}

// Traps, doors and the rolling boulder: the trap and door types, the
// boulder trap's shot and the boulder's object type, the boulder's level
// values and player 3's wooden door in its wall ring. The level places no
// trap: a trap that fires makes shots, and a game read back from a saved
// game gives the things it makes after the load other tags (the tag
// table's search hint is not saved), so the level's own saved-and-reloaded
// runs would no longer match their plain runs checksum for checksum. The
// trap scenario places the traps and the enemies they fire at.
void AddSampleTrapsAndDoors(SampleLevelContent& content)
{
    namespace wd = fixtures::worlddata;
    // The definition files hold the stored records: the callback records
    // the writers make, without their leading presence words (42 for a
    // trap, 29 for a door).
    auto stored = [](std::vector<uint8_t> record, size_t presenceWords) {
        record.erase(record.begin(), record.begin() + std::ptrdiff_t(4 * presenceWords));
        return record;
    };
    struct TrapSpec {
        uint8_t id;
        uint8_t triggerKind;
        int32_t range;        // tiles
        uint8_t shot;
        uint8_t kind;
        uint32_t chargeTime;  // seconds x 4096
        uint16_t cost;        // gold a sale of the armed trap counts from
        uint16_t points;      // manufacture points of its crate
    };
    // Kind 26 marks the boulder trap (what a boulder-trap objective counts).
    // Every trap comes in the trap crate.
    constexpr TrapSpec kTraps[] = {
        {kSampleSentryTrap, 1, 4, kSampleBolt, 1, 2048, 300, 1200},
        {kSamplePressureTrap, 2, 0, kSampleFireball, 2, 1024, 200, 900},
        {kSampleTripwire, 3, 1, kSampleBolt, 3, 1024, 100, 600},
        {kSampleBoulderTrap, 1, 5, kSampleBoulderShot, 26, 1024, 500, 2000},
    };
    for (const TrapSpec& t : kTraps) {
        fixtures::TrapDefinitionSpec spec;
        spec.TypeId = t.id;
        spec.OrderKey = t.id;
        spec.TriggerKind = t.triggerKind;
        spec.Range = t.range;
        spec.MaxHealth = 300;
        spec.HealthGain = 2;
        spec.ChargeTime = t.chargeTime;
        spec.RechargeTime = 3 * 4096;
        spec.ShotTypeId = t.shot;
        spec.Kind = t.kind;
        spec.ShotOffset = {0, 0, t.shot == kSampleBoulderShot ? 0 : 1024};
        spec.ThreatTime = 4096;
        spec.ThreatAmount = 200;
        spec.GoldCost = t.cost;
        spec.ManufacturePoints = t.points;
        spec.CrateObjectType = kSampleTrapCrate;
        content.trapTypes.push_back(stored(fixtures::WriteTrapDefinition(spec), 42));
    }
    struct DoorSpec {
        uint8_t id;
        uint16_t health;
        uint8_t material;
        uint8_t trap;     // whose shot the door fires, 0 for none
        uint16_t cost;    // gold
        uint16_t points;  // manufacture points of its crate
    };
    // Every door comes in the door crate.
    constexpr DoorSpec kDoors[] = {{kSampleWoodenDoor, 600, 1, 0, 100, 800},
                                   {kSampleIronDoor, 1500, 4, kSampleSentryTrap, 250, 1600}};
    for (const DoorSpec& d : kDoors) {
        fixtures::DoorDefinitionSpec spec;
        spec.TypeId = d.id;
        spec.OrderKey = d.id;
        spec.MaxHealth = d.health;
        spec.HealthGain = 2;
        spec.MaterialKind = d.material;
        spec.TrapType = d.trap;
        spec.BuildCost = d.cost;
        spec.ManufacturePoints = d.points;
        spec.CrateObjectType = kSampleDoorCrate;
        content.doorTypes.push_back(stored(fixtures::WriteDoorDefinition(spec), 29));
    }

    // The boulder trap's shot: at its first turn it sets a boulder rolling
    // towards its target (process 22) and ends.
    fixtures::ShotDefinitionSpec shot;
    shot.name = "BoulderRelease";
    shot.typeId = kSampleBoulderShot;
    shot.life = 1;
    shot.size = 120;
    shot.processId = 22;
    shot.processEvents = 64;
    shot.flags = 0x4;   // limited life
    content.levelShotTypes.push_back(fixtures::ShotDefinitionRecord(shot));
    // The boulder: two thirds of a tile wide, no obstruction of its own.
    fixtures::ObjectDefinitionSpec boulder;
    boulder.typeId = 74;
    boulder.name = "Boulder";
    boulder.values = {{13, 2730}, {14, 2730}, {15, 100}, {16, 512}, {19, 600}, {27, 0}, {31, 0x10000}};
    boulder.animations[3] = {"SAMPLE_OBJECT_74", 1, 0};
    content.objectTypes.push_back(fixtures::ObjectDefinitionBytes(boulder));

    // The boulder's values: 600 strength, two tiles a second, a creature
    // struck loses a quarter of its maximum health, half the speed falls
    // with the strength, fear 100 within three tiles.
    const int32_t values[][2] = {{157, 600}, {158, 8192}, {159, 200}, {160, 50}, {161, 100}, {162, 3}};
    for (const auto& v : values)
        content.levelVariables.push_back(fixtures::VariableRecord(v[0], v[1]));
    for (std::vector<uint8_t>& record : MakeSamplePlayVariables())
        content.levelVariables.push_back(std::move(record));

    auto add = [&](int32_t kind, const fixtures::RecordBytes& record) {
        fixtures::ThingEntry entry;
        entry.kind = kind;
        entry.bytes = record.Bytes();
        content.things.things.push_back(entry);
    };
    add(wd::kThingDoor, fixtures::DoorThing(kSampleDoorColumn, kSampleDoorRow, kSampleWoodenDoor,
                                            uint8_t(kSampleLocalPlayer), 0));

    // The files: the definitions after the shots, the level's own values
    // after the players (its availability and creature pool records act on
    // the players that exist when they are read) and before the map (whose
    // rooms read the level's values as they are made).
    auto& files = content.level.files;
    auto after = [&](const std::string& listed, const std::string& name) {
        auto found = std::find_if(files.begin(), files.end(),
                                  [&](const fixtures::FileEntry& e) { return e.name == Listed(listed); });
        files.insert(found == files.end() ? files.end() : found + 1, fixtures::FileEntry{0, Listed(name)});
    };
    after("Shots.vwd", "Doors.vwd");
    after("Shots.vwd", "Traps.vwd");
    after("Shots.vwd", std::string("Maps\\") + kSampleLevelName + "Shots.vwd");
    after(std::string("Maps\\") + kSampleLevelName + "Players.vld",
          std::string("Maps\\") + kSampleLevelName + "Variables.vld");
}

// The trap, door, level shot and level-value files of AddSampleTrapsAndDoors.
void AddSampleTrapAndDoorFiles(const SampleLevelContent& content, fixtures::LevelFileSet& files)
{
    namespace wd = fixtures::worlddata;
    const std::string editor = kEditorFolder;
    files.Add(editor + "Traps.vwd", fixtures::WorldDataWriter().AddRecords(wd::kTrap, content.trapTypes).Build());
    files.Add(editor + "Doors.vwd", fixtures::WorldDataWriter().AddRecords(wd::kDoor, content.doorTypes).Build());
    files.Add(editor + "Maps/" + kSampleLevelName + "Shots.vwd",
              fixtures::WorldDataWriter().AddRecords(wd::kShot, content.levelShotTypes).Build());
    files.Add(editor + "Maps/" + kSampleLevelName + "Variables.vld",
              fixtures::WorldDataWriter().AddRecords(wd::kVariables, content.levelVariables).Build());
}

// Rooms: the room types ("Rooms.vwd") and their floors (the level's own
// terrain file, after the shared one) and the rooms' level values; the map
// (SampleTile) builds player 3's treasury and lair and a neutral library at
// load (AddSampleKeep the hearts and the rooms beside them).
void AddSampleRooms(SampleLevelContent& content)
{
    for (const TerrainSpec& spec : kRoomTerrains)
        content.roomTerrains.push_back(TerrainRecord(spec));
    uint8_t order = 0;
    for (const RoomTypeSpec& spec : kRoomTypes)
        content.roomTypes.push_back(RoomTypeRecord(spec, ++order));
    // Gold per treasury tile, the percentage of a tile's price that a sale
    // gives back, gold per heart tile.
    const int32_t values[][2] = {{24, 1000}, {104, 50}, {178, 1000}};
    for (const auto& v : values)
        content.levelVariables.push_back(fixtures::VariableRecord(v[0], v[1]));
    // Player 3 may build every room type a player builds (availability
    // kind 1, code 3), so that its panel lists them; the heart and the
    // portal are the level's own.
    for (const RoomTypeSpec& spec : kRoomTypes)
        if (spec.type != 5 && spec.type != 3)
            content.levelVariables.push_back(
                fixtures::VariableRecord(2, (kSampleLocalPlayer << 16) | 1, spec.type, 3));

    auto& files = content.level.files;
    auto terrain = std::find_if(files.begin(), files.end(),
                                [](const fixtures::FileEntry& e) { return e.name == Listed("Terrain.vwd"); });
    const auto at = files.insert(terrain == files.end() ? files.end() : terrain + 1,
                                 fixtures::FileEntry{0, Listed(std::string("Maps\\") + kSampleLevelName + "Terrain.vwd")});
    files.insert(at + 1, fixtures::FileEntry{0, Listed("Rooms.vwd")});
}

// What keeps creatures: the level values of the portal, the hatchery, the
// lair's rest and the heart, and player 3's creature pool (a level value
// of kind 1: creature type, count, player number).
void AddSampleNeeds(SampleLevelContent& content)
{
    const int32_t values[][2] = {
        {3, 10},     // seconds a portal waits before its first creature
        {18, 12},    // seconds between two layings of a one-tile hatchery
        {73, 6},     // creatures one portal lets in
        {177, 3},    // and each further portal
        {75, 2},     // health a second of a creature resting in its lair
        {76, -20},   // anger a second of a creature resting in its lair
        {86, 4},     // food laid on coops while less of it roams free
        {130, 20},   // the push of food laid on a coop (256ths)
        {131, 40},   // health the heart regains a second
        {180, 8},    // tiles the heart's start-up reveals
        {183, 6},    // tiles round the heart in which intruders are noticed
        {189, 8},    // tiles round the heart from which defenders come
        {218, 3},    // seconds before the start-up of a heart of the first turn
    };
    for (const auto& v : values)
        content.levelVariables.push_back(fixtures::VariableRecord(v[0], v[1]));
    const int32_t pool[][2] = {{kSampleBrawler, 4}, {kSampleArcher, 3}, {kSampleScout, 2}};
    for (const auto& entry : pool)
        content.levelVariables.push_back(fixtures::VariableRecord(1, entry[0], entry[1], kSampleLocalPlayer));
}

// Room work: the level's own creature types that work in rooms (a scholar
// who researches, a smith who manufactures, both of whom train; none is
// placed: the level's scenarios that read back saved games do not yet hold
// with them), player 3's trap and door
// availability, the research order and the level values of research,
// manufacture and training. The creature types are the level's own
// ("Maps/Sample1Creatures.vwd", after the shared ones), so that the other
// levels that list the shared creature file keep their types.
void AddSampleRoomWork(SampleLevelContent& content)
{
    CreatureTypeSpec base{kSampleScholar, "Scholar", kTypePickUp | kTypeSelect | kTypeBody, 1, 2, 3072, 200, 600, 1100,
                          30, 40};
    for (const uint8_t id : {kSampleScholar, kSampleSmith}) {
        base.id = id;
        base.name = id == kSampleScholar ? "Scholar" : "Smith";
        fixtures::CreatureDefinitionSpec d = CreatureTypeDefinition(base);
        // Experience a second of training (67), research points (68) and
        // manufacture points (69) a second of work, experience per level
        // (65) and the room space one of them takes (95).
        d.values[65] = 4000;
        d.values[67] = 200;
        d.values[68] = id == kSampleScholar ? 8 : 0;
        d.values[69] = id == kSampleSmith ? 8 : 0;
        d.values[95] = 1;
        d.jobs = {{id == kSampleScholar ? 3u : 5u, 4, 8, 60}, {4, 4, 8, 40}};
        // The work animations: researching (14), striking (5, 6),
        // hammering (22), cheering (8) and the rest the instances name.
        const std::string name = std::string("SAMPLE_") + base.name;
        for (int32_t a = 3; a <= 26; ++a)
            if (!d.animations.count(a))
                d.animations[a] = {name + "_WORK" + std::to_string(a), 6, 0, 12};
        content.levelCreatureTypes.push_back(fixtures::CreatureDefinitionBytes(d));
    }

    const int32_t values[][2] = {
        {126, 4},     // training takes a creature up to level 4
        {132, 1},     // experience a creature out of training loses a turn
        {138, 2},     // manufacture points lost a second while no one works
        {142, 10},    // research bonus (percent) of a creature its player tortures
        {143, 20},    // ... while the player's casino has a big winner
        {164, 50},    // ... of a creature slapped lately
        {165, 10},    // seconds a slap spurs
        {149, -5},    // gold a second of training
        {192, 8},     // the level up to which the combat pit trains
    };
    for (const auto& v : values)
        content.levelVariables.push_back(fixtures::VariableRecord(v[0], v[1]));
    // Availability (kind in the low half, player in the high half; 3
    // available, 2 to research): the sentry trap and the wooden door are
    // made at once, the pressure trap, the tripwire and the iron door are
    // researched first.
    const int32_t local = kSampleLocalPlayer << 16;
    const int32_t availability[][3] = {
        {local | 3, kSampleSentryTrap, 3},  {local | 3, kSamplePressureTrap, 2}, {local | 3, kSampleTripwire, 2},
        {local | 4, kSampleWoodenDoor, 3}, {local | 4, kSampleIronDoor, 2},
    };
    for (const auto& a : availability)
        content.levelVariables.push_back(fixtures::VariableRecord(2, a[0], a[1], a[2]));
    // The research order: research type (2 door, 3 trap), type, points.
    const int32_t order[][3] = {
        {3, kSamplePressureTrap, 2000}, {2, kSampleIronDoor, 4000}, {3, kSampleTripwire, 6000}};
    for (const auto& item : order)
        content.levelVariables.push_back(fixtures::VariableRecord(17, item[0], item[1], item[2]));

    auto& files = content.level.files;
    auto creatures = std::find_if(files.begin(), files.end(),
                                  [](const fixtures::FileEntry& e) { return e.name == Listed("Creatures.vwd"); });
    files.insert(creatures == files.end() ? files.end() : creatures + 1,
                 fixtures::FileEntry{0, Listed(std::string("Maps\\") + kSampleLevelName + "Creatures.vwd")});
}

// Umbrex spells: the spell types player 3 casts (the level's own file
// "Maps/Sample1Spells.vwd", listed after the shots), the shots they fire
// (in the level's own shot file), their availability and the level
// values of the worker spell's price and the call to arms' upkeep.
void AddSampleSpells(SampleLevelContent& content)
{
    // The spells' shots: each acts at its first turn and ends.
    struct SpellShotSpec {
        uint8_t id;
        const char* name;
        uint8_t process;   // 1 summons creatures, 2 makes an object, 3 heals, 30 burns round it, 33 summons the reaper
        uint32_t size;
    };
    constexpr SpellShotSpec kSpellShots[] = {
        {kSampleCallShot, "CallToArms", 2, 120},
        {kSampleSummonShot, "Summon", 1, 120},
        {kSampleReaperShot, "SummonReaper", 33, 120},
        {kSampleHealShot, "Heal", 3, 120},
        {kSampleStormShot, "FireStorm", 30, 120},
    };
    for (const SpellShotSpec& spec : kSpellShots) {
        fixtures::ShotDefinitionSpec shot;
        shot.name = spec.name;
        shot.typeId = spec.id;
        shot.life = 1;
        shot.size = spec.size;
        shot.processId = spec.process;
        shot.processEvents = 64;
        shot.flags = 0x4;   // limited life
        content.levelShotTypes.push_back(fixtures::ShotDefinitionRecord(shot));
    }
    struct SpellSpec {
        uint8_t id;
        const char* name;
        int32_t cost;        // mana
        int32_t recharge;    // seconds
        uint16_t upkeep;     // mana a second
        uint8_t shot;
        int32_t data1;
        int32_t data2;
        uint8_t checkA;      // the point check: 1 own, 3 enemy, 4 open, 5 any
        uint8_t checkB;      // the thing check: 1 own creature, 5 any
    };
    constexpr SpellSpec kSpells[] = {
        // The call to arms: its banner (object 10) where it is cast. No
        // upkeep: the banner the level places would end its call at once
        // for want of mana.
        {kSampleSpellCallToArms, "Call To Arms", 100, 2, 0, kSampleCallShot, 10, 0, 1, 5},
        // One worker on the caster's own ground.
        {kSampleSpellWorker, "Summon Worker", 150, 4, 0, kSampleSummonShot, kSampleWorker, 1, 1, 5},
        // The reaper for 30 seconds, anywhere; one at a time.
        {kSampleSpellReaper, "Summon Reaper", 1000, 60, 0, kSampleReaperShot, 30, 0, 5, 5},
        // Once a game: 40 damage and fire within 2 tiles of the point.
        {kSampleSpellOnce, "Fire Storm", 2000, 0, 0, kSampleStormShot, 40, 2, 5, 5},
        // 100 health to one of the caster's own creatures.
        {kSampleSpellHeal, "Heal", 120, 5, 0, kSampleHealShot, 100, 0, 5, 1},
    };
    uint8_t order = 0;
    for (const SpellSpec& spec : kSpells) {
        RecordBytes record(wd::kUmbrexSpellSize);
        record.Text(0, spec.name, 32);
        record.I32(200, spec.cost);
        record.I32(204, spec.recharge * 4096);
        record.U8(240, spec.shot);
        record.I32(208, spec.data1);
        record.I32(212, spec.data2);
        record.U16(226, spec.upkeep);
        record.U8(218, spec.checkB);
        record.U8(239, spec.checkA);
        record.U8(wd::kUmbrexSpellOrderAt, ++order);
        record.U8(wd::kUmbrexSpellIdAt, spec.id);
        content.umbrexSpells.push_back(record.Bytes());
        content.levelVariables.push_back(
            fixtures::VariableRecord(2, (kSampleLocalPlayer << 16) | 5, spec.id, 3));
    }
    const int32_t values[][2] = {
        {242, 20000}, // the mana a player holds at most
        {94, 4},      // workers the worker spell summons at its own price
        {95, 60},     // seconds between the free workers a player short of them gets
        {227, 50},    // percent of the call to arms' upkeep once upgraded
    };
    for (const auto& v : values)
        content.levelVariables.push_back(fixtures::VariableRecord(v[0], v[1]));

    auto& files = content.level.files;
    auto shots = std::find_if(files.begin(), files.end(), [](const fixtures::FileEntry& e) {
        return e.name == Listed(std::string("Maps\\") + kSampleLevelName + "Shots.vwd");
    });
    files.insert(shots == files.end() ? files.end() : shots + 1,
                 fixtures::FileEntry{0, Listed(std::string("Maps\\") + kSampleLevelName + "Spells.vwd")});
}

// The files of AddSampleRooms.
void AddSampleRoomFiles(const SampleLevelContent& content, fixtures::LevelFileSet& files)
{
    namespace wd = fixtures::worlddata;
    const std::string editor = kEditorFolder;
    files.Add(editor + "Maps/" + kSampleLevelName + "Terrain.vwd",
              fixtures::WorldDataWriter().AddRecords(wd::kTerrain, content.roomTerrains).Build());
    files.Add(editor + "Rooms.vwd", fixtures::WorldDataWriter().AddRecords(wd::kRoom, content.roomTypes).Build());
    files.Add(editor + "Maps/" + kSampleLevelName + "Creatures.vwd",
              fixtures::WorldDataWriter().AddRecords(wd::kCreature, content.levelCreatureTypes).Build());
    files.Add(editor + "Maps/" + kSampleLevelName + "Spells.vwd",
              fixtures::WorldDataWriter().AddRecords(wd::kUmbrexSpell, content.umbrexSpells).Build());
    files.Add(editor + "Maps/" + kSampleLevelName + "CreatureSpells.vwd",
              fixtures::WorldDataWriter().AddRecords(wd::kCreatureSpell, content.levelCreatureSpells).Build());
}

// The casting workers: Sample1's own creature spells (chunk 160, 266 bytes;
// the id at 230): the flag word at 200 (0x40 a timed change of speed, 0x20
// a teleport), a speed spell's percentage and seconds (at 204 and 212, and
// again as 16-bit values at 222 and 220, which the workers' move reads) and
// the recharge in seconds x 4096 at 234; Sample1's own copy of the shared
// creature types (other levels keep the shared file) whose worker has the
// speed spell in slot 0 and the teleport in slot 1, both from level 1.
void AddSampleCastingWorkers(SampleLevelContent& content)
{
    struct CreatureSpellSpec {
        uint8_t id;
        const char* name;
        uint32_t flags;
        int32_t percent;
        int32_t seconds;
        uint32_t recharge;   // seconds x 4096
    };
    constexpr CreatureSpellSpec kSpells[] = {
        {kSampleSpeedSpell, "Hasten", 0x40, 150, 4, 20 * 4096},
        {kSampleTeleportSpell, "Teleport", 0x20, 0, 0, 30 * 4096},
    };
    for (const CreatureSpellSpec& spec : kSpells) {
        RecordBytes r(wd::kCreatureSpellSize);
        r.Text(0, spec.name, 32);
        r.U32(200, spec.flags);
        r.I32(204, spec.percent);
        r.I32(212, spec.seconds);
        r.U16(222, uint16_t(spec.percent));
        r.U16(220, uint16_t(spec.seconds));
        r.U8(wd::kCreatureSpellIdAt, spec.id);
        r.U32(234, spec.recharge);
        content.levelCreatureSpells.push_back(r.Bytes());
    }
    // Sample1 lists its own creature file in place of the shared one: the
    // shared types, its worker with the spells, then its own types (a type
    // id is defined once in a level).
    std::vector<std::vector<uint8_t>> types;
    for (const CreatureTypeSpec& spec : kCreatureTypes) {
        fixtures::CreatureDefinitionSpec d = CreatureTypeDefinition(spec);
        if (spec.id == kSampleWorker)
            d.spells = {{kSampleSpeedSpell, 1, 2048}, {kSampleTeleportSpell, 1, 2048}};
        types.push_back(fixtures::CreatureDefinitionBytes(d));
    }
    content.levelCreatureTypes.insert(content.levelCreatureTypes.begin(), types.begin(), types.end());

    auto& files = content.level.files;
    auto creatures = std::find_if(files.begin(), files.end(), [](const fixtures::FileEntry& e) {
        return e.name == Listed(std::string("Maps\\") + kSampleLevelName + "Creatures.vwd");
    });
    files.insert(creatures == files.end() ? files.end() : creatures,
                 fixtures::FileEntry{0, Listed(std::string("Maps\\") + kSampleLevelName + "CreatureSpells.vwd")});
    files.erase(std::remove_if(files.begin(), files.end(),
                               [](const fixtures::FileEntry& e) { return e.name == Listed("Creatures.vwd"); }),
                files.end());
}

// The workers' level values: the work a second on tiles (digging, mining
// and room attacks take health away; claiming, converting, reinforcing and
// repairing give it), the gold of a hit on an indestructible seam, the
// gold-pile limit and the gold margin of a full worker, the stun a hit
// adds to a knocked-down creature (percent) and the pet-dungeon score of
// a mined-out seam.
void AddSampleWorkerValues(SampleLevelContent& content)
{
    const int32_t values[][2] = {
        {4, 120}, {5, 40}, {7, -160}, {8, -400}, {9, -400}, {12, 40}, {13, 40}, {14, -30}, {136, -80},
        {20, 25}, {32, 200}, {74, 10}, {181, 100}, {230, 100},
    };
    for (const auto& v : values)
        content.variables.push_back(fixtures::VariableRecord(v[0], v[1]));
}

// Player 4's domain: its heart (a room the map builds at load), its floor
// round it, its two workers, and player 3's worn walls. Sample1's own
// copy of the claimed floor is claimable, so that one player's floor is
// enemy floor to the other's workers, which convert it (down to unowned
// floor, then claim it), and Sample1's own conversion value takes health
// away (the global one is positive, which would never bring an enemy floor
// down to unowned floor). The worn wall is a terrain of its own, as a map
// tile holds no health: half the wall's health at load, the wall once
// reinforced to full.
void AddSampleRivalDomain(SampleLevelContent& content)
{
    constexpr TerrainSpec kRivalTerrains[] = {
        {kWornWall, "Wall", kSolid | kOwnable, 300, 600, kWall, kEarth, 0, 0, 0},
        {kClaimedFloor, "Claimed Floor", kOwnable | kClaimable, 100, 100, 0, kFloor, 0, 1, 5},
    };
    for (const TerrainSpec& spec : kRivalTerrains)
        content.roomTerrains.push_back(TerrainRecord(spec));

    auto put = [&](int32_t x, int32_t y, uint8_t terrain, uint8_t owner) {
        std::vector<uint8_t> tile;
        fixtures::AppendMapTile(tile, terrain, owner);
        const size_t at = size_t(y * kSampleLevelSize + x) * tile.size();
        std::copy(tile.begin(), tile.end(), content.map.tiles.begin() + std::ptrdiff_t(at));
    };
    const auto in = [](const int32_t (&box)[4], int32_t x, int32_t y) {
        return x >= box[0] && x <= box[2] && y >= box[1] && y <= box[3];
    };
    const uint8_t rival = uint8_t(kSampleRival);
    for (int32_t y = kSampleRivalFloorTiles[1]; y <= kSampleRivalFloorTiles[3]; ++y)
        for (int32_t x = kSampleRivalFloorTiles[0]; x <= kSampleRivalFloorTiles[2]; ++x)
            put(x, y, in(kSampleRivalHeartTiles, x, y) ? kHeartFloor : kClaimedFloor, rival);
    for (const auto& wall : kSampleWornWalls)
        put(wall[0], wall[1], kWornWall, uint8_t(kSampleLocalPlayer));

    content.levelVariables.push_back(fixtures::VariableRecord(5, -40));   // converting, per second

    // Its workers on its floor, attackable as player 3's are.
    fixtures::CreatureThingFields worker;
    worker.type = kSampleWorker;
    worker.flags = 0x08;
    for (const auto& at : {std::pair{26, 12}, std::pair{30, 17}}) {
        worker.column = at.first;
        worker.row = at.second;
        fixtures::ThingEntry entry;
        entry.kind = wd::kThingPlayerCreature;
        entry.bytes = fixtures::PlayerCreatureThing(worker, 0, rival).Bytes();
        content.things.things.push_back(entry);
    }
}

// What keeps creatures: player 3's furnished 5 x 5 heart with a portal, a
// graveyard and a hatchery beside it on new ground north and west of its
// wall ring (two gaps in the ring join them to its floor), and player 4's
// heart grown to 5 x 5 (AddSampleRivalDomain) with a treasury and a lair
// below it. Each heart is
// furnished by a room settings record (kind 14: the room's level value,
// the heart's health in percent) on its centre tile, which turns its
// player's starting money into the heart's gold. The level values, the
// creature types that eat, sleep and earn and player 3's creature pool
// come from AddSampleNeeds, AddNeedValues and the pay-day values.
void AddSampleKeep(SampleLevelContent& content)
{
    auto put = [&](int32_t x, int32_t y, uint8_t terrain, uint8_t owner) {
        std::vector<uint8_t> tile;
        fixtures::AppendMapTile(tile, terrain, owner);
        const size_t at = size_t(y * kSampleLevelSize + x) * tile.size();
        std::copy(tile.begin(), tile.end(), content.map.tiles.begin() + std::ptrdiff_t(at));
    };
    auto fill = [&](const int32_t (&box)[4], uint8_t terrain, uint8_t owner) {
        for (int32_t y = box[1]; y <= box[3]; ++y)
            for (int32_t x = box[0]; x <= box[2]; ++x)
                put(x, y, terrain, owner);
    };
    const uint8_t local = uint8_t(kSampleLocalPlayer);
    const uint8_t rival = uint8_t(kSampleRival);
    for (const auto& box : kSampleKeepFloorTiles)
        fill(box, kClaimedFloor, local);
    for (const auto& gap : kSampleRingGaps)
        put(gap[0], gap[1], kClaimedFloor, local);
    fill(kSampleHeartTiles, kHeartFloor, local);
    fill(kSamplePortalTiles, kPortalFloor, local);
    fill(kSampleGraveyardTiles, kGraveyardFloor, local);
    fill(kSampleHatcheryTiles, kHatcheryFloor, local);
    fill(kSampleRivalTreasuryTiles, kTreasuryFloor, rival);
    fill(kSampleRivalLairTiles, kLairFloor, rival);

    constexpr uint8_t kSettingLevelValue = 14;
    constexpr uint16_t kFullHealth = 100;   // percent
    for (const int32_t (*heart)[4] : {&kSampleHeartTiles, &kSampleRivalHeartTiles}) {
        fixtures::ThingEntry entry;
        entry.kind = wd::kThingRoomSettings;
        entry.bytes = fixtures::RoomSettingsThing(((*heart)[0] + (*heart)[2]) / 2, ((*heart)[1] + (*heart)[3]) / 2, 0,
                                                  kFullHealth, kSettingLevelValue, 1)
                          .Bytes();
        content.things.things.push_back(entry);
    }
}

} // namespace

std::vector<std::vector<uint8_t>> MakeSampleObjectTypes()
{
    struct ObjectTypeSpec {
        uint8_t id;
        const char* name;
        uint32_t flags;
        uint8_t initialState;
        int64_t mass;
        int64_t speed;      // world units a second
        int64_t turnStep;
        int64_t effect;
    };
    // Gold 0x40, hand 0x100, ownable 0x200, special 0x4, sparkles 0x8,
    // crate 0x10.
    constexpr uint8_t objecttypeBook = 4;
    constexpr ObjectTypeSpec kObjectTypes[] = {
        {1, "Gold", 0x40 | 0x100 | 0x200, 0, 100, 0, 0, 0},
        {2, "Gold Heap", 0x40 | 0x100 | 0x200, 0, 100, 0, 0, 0},
        {3, "Gold Bag", 0x40 | 0x100 | 0x200, 0, 100, 0, 0, 0},
        {9, "Chicken", 0x100 | 0x200, 10, 100, 1024, 128, 0},
        {10, "Call To Arms", 0x100, 13, 0, 0, 0, 0},
        {13, "Dungeon Heart", 0, 0, 0, 0, 0, 0},
        {kSampleSwallowingLair, "Lair", 0x20, 0, 0, 0, 0, 0},
        {35, "Coop", 0, 0, 0, 0, 0, 0},
        {47, "Egg", 0, 0, 100, 0, 0, 0},
        {78, "Hatchery Post", 0, 0, 0, 0, 0, 0},
        {86, "Heart Glow", 0, 0, 0, 0, 0, 0},
        {88, "Heart Light", 0, 0, 0, 0, 0, 0},
        {94, "Heart Guard", 0, 0, 0, 0, 0, 0},
        {100, "Heart Plinth", 0, 0, 0, 0, 0, 0},
        {110, "Candle", 0, 33, 0, 0, 0, 40},
        {121, "Gold Special", 0x4 | 0x8 | 0x100, 21, 100, 0, 0, 41},
        {130, "Level Dial", 0, 0, 0, 0, 0, 0},
        // Room work: a research book, the training room's dummy, the
        // workshop's machines and corner pieces, the library's book case,
        // and the crates the workshop makes (trap and door).
        {objecttypeBook, "Research Book", 0x100, 0, 100, 0, 0, 0},
        {14, "Training Dummy", 0, 0, 0, 0, 0, 0},
        {15, "Anvil", 0, 0, 0, 0, 0, 0},
        {16, "Forge", 0, 0, 0, 0, 0, 0},
        {46, "Press", 0, 0, 0, 0, 0, 0},
        {64, "Book Case", 0, 0, 0, 0, 0, 0},
        {80, "Workshop Corner", 0, 0, 0, 0, 0, 0},
        {kSampleTrapCrate, "Trap Crate", 0x10 | 0x100, 0, 100, 0, 0, 0},
        {kSampleDoorCrate, "Door Crate", 0x10 | 0x100, 0, 100, 0, 0, 0},
    };
    std::vector<std::vector<uint8_t>> records;
    for (const ObjectTypeSpec& spec : kObjectTypes) {
        fixtures::ObjectDefinitionSpec d;
        d.typeId = spec.id;
        d.name = spec.name;
        d.values = {{13, 1024}, {14, 1024}, {15, spec.mass}, {16, 512}, {17, spec.speed},
                    {18, spec.turnStep}, {19, 100}, {25, spec.effect}, {27, spec.initialState}, {31, spec.flags}};
        // A gold pile takes one unit of its room's space: a treasury holds
        // one a tile.
        if (spec.id == 3)
            d.values[28] = 1;
        // A book or a crate takes one unit of a library's or workshop's
        // space, and a chicken one unit of its hatchery's: a hatchery whose
        // floor is full lays no more food on it (with no size its floor was
        // never full, and chickens piled up for as long as the game ran).
        if (spec.id == objecttypeBook || spec.id == kSampleTrapCrate || spec.id == kSampleDoorCrate || spec.id == 9)
            d.values[28] = 1;
        d.animations[3] = {std::string("SAMPLE_OBJECT_") + std::to_string(spec.id), 1, 0};
        records.push_back(fixtures::ObjectDefinitionBytes(d));
    }
    return records;
}

std::vector<std::vector<uint8_t>> MakeSampleCreatureTypes()
{
    std::vector<std::vector<uint8_t>> records;
    for (const CreatureTypeSpec& spec : kCreatureTypes)
        records.push_back(CreatureTypeRecord(spec));
    return records;
}

namespace {

// Shot type flag bits and events of the definitions.
constexpr uint32_t kShotKilledWhenBlocked = 0x1;
constexpr uint32_t kShotKilledOnHit = 0x2;
constexpr uint32_t kShotLimitedLife = 0x4;
constexpr uint32_t kShotBounces = 0x8;
constexpr uint32_t kShotLobbed = 0x10;
constexpr uint32_t kShotOnTurn = 2;
constexpr uint32_t kShotOnHit = 4;

fixtures::ShotDefinitionSpec SampleShot(uint8_t id, const char* name, uint16_t life, uint32_t speed, int32_t data1,
                                        uint8_t areaKind, uint32_t flags)
{
    fixtures::ShotDefinitionSpec spec;
    spec.name = name;
    spec.typeId = id;
    spec.life = life;
    spec.speed = speed;
    spec.size = 120;
    spec.hitKind = 2;   // enemies
    spec.areaKind = areaKind;
    spec.data1 = data1;
    spec.flags = flags;
    spec.soundBank = "SHOTS";
    return spec;
}

// The shot definitions, and the file that lists them after the creatures.
void AddSampleShotTypes(SampleLevelContent& content)
{
    content.shotTypes = MakeSampleShotTypes();
    auto& files = content.level.files;
    auto creatures = std::find_if(files.begin(), files.end(),
                                  [](const fixtures::FileEntry& e) { return e.name == Listed("Creatures.vwd"); });
    files.insert(creatures == files.end() ? files.end() : creatures + 1, {0, Listed("Shots.vwd")});
}

} // namespace

std::vector<std::vector<uint8_t>> MakeSampleShotTypes()
{
    const uint32_t missile = kShotKilledWhenBlocked | kShotKilledOnHit | kShotLimitedLife;
    fixtures::ShotDefinitionSpec bolt = SampleShot(kSampleBolt, "Bolt", 40, 1024, 20, 7, missile);
    fixtures::ShotDefinitionSpec fireball = SampleShot(kSampleFireball, "Fireball", 30, 768, 30, 2, missile);
    fireball.data2 = 2;
    fireball.damageKind = 4;
    fixtures::ShotDefinitionSpec stone =
        SampleShot(kSampleLobbedStone, "LobbedStone", 24, 512, 15, 6, kShotBounces | kShotLobbed | kShotLimitedLife);
    stone.mass = 1;
    stone.data2 = 1;
    fixtures::ShotDefinitionSpec seeker =
        SampleShot(kSampleSeeker, "Seeker", 60, 640, 12, 7, kShotKilledOnHit | kShotLimitedLife);
    seeker.processId = 28;
    seeker.processEvents = kShotOnTurn;
    fixtures::ShotDefinitionSpec lightning = SampleShot(kSampleLightning, "Lightning", 30, 1536, 25, 0, missile);
    lightning.processId = 9;
    lightning.processEvents = kShotOnHit;
    std::vector<std::vector<uint8_t>> records;
    for (const fixtures::ShotDefinitionSpec* spec : {&bolt, &fireball, &stone, &seeker, &lightning})
        records.push_back(fixtures::ShotDefinitionRecord(*spec));
    return records;
}

std::vector<std::vector<uint8_t>> MakeSamplePlayVariables()
{
    const int32_t values[][2] = {
        {243, 4},     // gravity
        {244, 20},    // wall-hit damage
        {245, 10},    // knocked-out health, seconds
        {252, 256},   // slap force
        {33, 300},    // seconds between pay days
        {51, 300},    // seconds from the first creature to the first pay day
    };
    std::vector<std::vector<uint8_t>> records;
    for (const auto& v : values)
        records.push_back(fixtures::VariableRecord(v[0], v[1]));
    return records;
}

namespace {

// Gold and water for placing and selling rooms: 2,500 loose gold on player
// 3's treasury (9..10 x 6..8), which has room to spare, so the treasury
// takes it in when it changes size or every sixteen turns; and a strip of
// water inside player 3's south wall (row 12, columns 9 to 11) for a
// bridge to cross from the claimed floor on either side. The gold goes in
// before the door, the last thing of the list.
void AddSampleGoldAndWater(SampleLevelContent& content)
{
    constexpr int32_t kGoldColumn = 10;
    constexpr int32_t kGoldRow = 7;
    constexpr int32_t kLooseGold = 2500;
    fixtures::ThingEntry gold;
    gold.kind = wd::kThingObject;
    gold.bytes = fixtures::ObjectThing(kGoldColumn, kGoldRow, 1, uint8_t(kSampleLocalPlayer), 0, kLooseGold).Bytes();
    auto& things = content.things.things;
    auto door = std::find_if(things.begin(), things.end(),
                             [](const fixtures::ThingEntry& e) { return e.kind == wd::kThingDoor; });
    things.insert(door, gold);

    constexpr int32_t kWaterRow = 12;
    for (int32_t x = 9; x <= 11; ++x) {
        std::vector<uint8_t> water;
        fixtures::AppendMapTile(water, kWaterPool, 2);
        const size_t at = size_t(kWaterRow * kSampleLevelSize + x) * water.size();
        std::copy(water.begin(), water.end(), content.map.tiles.begin() + std::ptrdiff_t(at));
    }
}

} // namespace

SampleLevelContent MakeSampleLevelContent()
{
    SampleLevelContent content;
    for (const TerrainSpec& spec : kTerrains)
        content.terrains.push_back(TerrainRecord(spec));
    for (const VariableSpec& variable : kVariables)
        content.variables.push_back(fixtures::VariableRecord(variable.id, variable.value));

    // Player 3 plays here; the hero side and the neutral player take their
    // default names.
    content.players.push_back(fixtures::PlayerRecord(1, 0, 0, 0, 0, ""));
    content.players.push_back(fixtures::PlayerRecord(2, 0, 0, 0, 0, ""));
    content.players.push_back(
        fixtures::PlayerRecord(kSampleLocalPlayer, 3000, 0, kSampleViewColumn, kSampleViewRow, ""));

    content.creatureTypes = MakeSampleCreatureTypes();
    content.things = SampleThings();
    AddCreatureLife(content);
    AddCameraModes(content);

    content.map.width = kSampleLevelSize;
    content.map.height = kSampleLevelSize;
    for (int32_t y = 0; y < kSampleLevelSize; ++y) {
        for (int32_t x = 0; x < kSampleLevelSize; ++x) {
            const Tile tile = SampleTile(x, y);
            fixtures::AppendMapTile(content.map.tiles, tile.terrain, tile.owner);
        }
    }

    RecordBytes information(wd::kLevelInformationSize);
    information.WideText(wd::kInfoNameAt, u"Sample1", 64);
    information.WideText(wd::kInfoTextAt, u"A small cavern: dig out the earth and mine the gold seam.", 1024);
    information.U16(wd::kInfoTriggerRootAt, 0);
    information.U16(wd::kInfoTicksPerSecondAt, 4);
    information.U8(wd::kInfoLevelNumberAt, 0);
    information.WideText(wd::kInfoTitleAt, u"First Cavern", 32);
    content.level.information = information.Bytes();
    // Definitions before the level's own files; the players before the map,
    // whose tiles name them.
    const std::string name = kSampleLevelName;
    content.level.files = {
        {0, Listed("Terrain.vwd")},
        {0, Listed("GlobalVariables.vwd")},
        {0, Listed("Creatures.vwd")},
        {0, Listed("Maps\\" + name + "Players.vld")},
        {0, Listed("Maps\\" + name + "Map.vld")},
        {0, Listed("Maps\\" + name + "Things.vld")},
        {0, Listed("Maps\\" + name + "Triggers.vld")},
    };
    AddSampleShotTypes(content);
    AddSampleObjects(content);
    AddSampleTrapsAndDoors(content);
    AddSampleRooms(content);
    AddSampleNeeds(content);
    AddSampleRoomWork(content);
    AddSampleSpells(content);
    AddSampleWorkerValues(content);
    AddSampleCastingWorkers(content);
    AddSampleGoldAndWater(content);
    AddSampleRivalDomain(content);
    AddSampleKeep(content);
    return content;
}

void AddSampleRoomWorkers(SampleLevelContent& content)
{
    // The ground: the lair (6..8, 11..12) and the treasury's east column
    // (10, 6..8) become player 3's claimed floor (4 bytes a tile: terrain,
    // owner's number, flags, 0).
    auto claim = [&](int32_t x, int32_t y) {
        const size_t at = (size_t(y) * size_t(kSampleLevelSize) + size_t(x)) * 4;
        content.map.tiles[at] = kClaimedFloor;
        content.map.tiles[at + 1] = uint8_t(kSampleLocalPlayer);
    };
    for (int32_t y = 11; y <= 12; ++y)
        for (int32_t x = 6; x <= 8; ++x)
            claim(x, y);
    for (int32_t y = 6; y <= 8; ++y)
        claim(10, y);
    // The things that stood in the way: the gold piles on the rooms' ground
    // and the call-to-arms banner.
    auto& things = content.things.things;
    for (const auto& gone : {fixtures::ObjectThing(7, 7, 1, kSampleLocalPlayer, 0, 1500),
                             fixtures::ObjectThing(8, 10, 2, kSampleLocalPlayer, 0, 300),
                             fixtures::ObjectThing(11, 7, 3, kSampleLocalPlayer, 0, 6000),
                             fixtures::ObjectThing(10, 7, 1, kSampleLocalPlayer, 0, 2500),
                             fixtures::ObjectThing(12, 12, 10, kSampleLocalPlayer, 0, 0)}) {
        const std::vector<uint8_t> bytes = gone.Bytes();
        things.erase(std::remove_if(things.begin(), things.end(),
                                    [&](const fixtures::ThingEntry& e) {
                                        return e.kind == wd::kThingObject && e.bytes == bytes;
                                    }),
                     things.end());
    }
    const uint8_t types[4] = {kSampleScholar, kSampleScholar, kSampleSmith, kSampleSmith};
    for (int32_t i = 0; i < 4; ++i) {
        fixtures::CreatureThingFields fields;
        fields.column = kSampleRoomWorkerTiles[i][0];
        fields.row = kSampleRoomWorkerTiles[i][1];
        fields.type = types[i];
        fixtures::ThingEntry entry;
        entry.kind = wd::kThingPlayerCreature;
        entry.bytes = fixtures::PlayerCreatureThing(fields, 0, uint8_t(kSampleLocalPlayer)).Bytes();
        content.things.things.push_back(entry);
    }
}

fixtures::LevelFileSet MakeSampleLevelFiles()
{
    return MakeSampleLevelFiles(MakeSampleLevelContent());
}

fixtures::LevelFileSet MakeSampleLevelFiles(const SampleLevelContent& content)
{
    const std::string editor = kEditorFolder;
    const std::string maps = editor + "Maps/" + kSampleLevelName;
    fixtures::LevelFileSet files;

    files.Add(maps + ".vwd", fixtures::WorldDataWriter().AddLevel(content.level).Build());
    files.Add(editor + "Terrain.vwd", fixtures::WorldDataWriter().AddRecords(wd::kTerrain, content.terrains).Build());
    files.Add(editor + "GlobalVariables.vwd",
              fixtures::WorldDataWriter().AddRecords(wd::kVariables, content.variables).Build());
    files.Add(maps + "Players.vld", fixtures::WorldDataWriter().AddRecords(wd::kPlayer, content.players).Build());
    files.Add(maps + "Map.vld", fixtures::WorldDataWriter().AddMap(content.map).Build());
    files.Add(editor + "Creatures.vwd",
              fixtures::WorldDataWriter().AddRecords(wd::kCreature, content.creatureTypes).Build());
    files.Add(editor + "Shots.vwd", fixtures::WorldDataWriter().AddRecords(wd::kShot, content.shotTypes).Build());
    files.Add(maps + "Things.vld", fixtures::WorldDataWriter().AddThings(content.things).Build());
    files.Add(editor + "Objects.vwd", fixtures::WorldDataWriter().AddRecords(wd::kObject, content.objectTypes).Build());
    files.Add(maps + "Triggers.vld", fixtures::WorldDataWriter().AddTriggers(fixtures::TriggersChunk{}).Build());
    AddSampleTrapAndDoorFiles(content, files);
    AddSampleRoomFiles(content, files);
    return files;
}

int WriteSampleLevel(const std::filesystem::path& installFolder, std::string* why)
{
    return WriteLevelFolder(MakeSampleLevelFiles(), installFolder, "sample level", why);
}

} // namespace tools
