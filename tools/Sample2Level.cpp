#include "tools/Sample2Level.h"

#include <map>
#include <vector>

#include "fixtures/CreatureDefinitionWriter.h"
#include "fixtures/ObjectDefinitionWriter.h"
#include "fixtures/RoomDefinitionWriter.h"
#include "fixtures/TrapDefinitionWriter.h"
#include "tools/LevelFolder.h"
#include "tools/SampleLevel.h"

namespace tools {

namespace {

using fixtures::RecordBytes;
namespace wd = fixtures::worlddata;

constexpr const char* kEditorFolder = "data/editor/";

// ---- Terrains ----------------------------------------------------------------

// Sample1's shared terrains ("Terrain.vwd").
constexpr uint8_t kRock = 1;
constexpr uint8_t kEarth = 2;
constexpr uint8_t kFloor = 3;
constexpr uint8_t kWater = 4;
constexpr uint8_t kLava = 5;
constexpr uint8_t kGold = 6;
constexpr uint8_t kClaimed = 8;
constexpr uint8_t kOwnWall = 7;   // a player's own wall

// The room floors of this level (its own terrain file).
constexpr uint8_t kTreasuryFloor = kSample2TreasuryFloor;
constexpr uint8_t kLairFloor = kSample2LairFloor;
constexpr uint8_t kHatcheryFloor = kSample2HatcheryFloor;
constexpr uint8_t kHeartFloor = kSample2HeartFloor;
constexpr uint8_t kWoodenBridgeFloor = kSample2WoodenBridgeFloor;
constexpr uint8_t kPortalFloor = kSample2PortalFloor;
constexpr uint8_t kGuardPostFloor = kSample2GuardPostFloor;
constexpr uint8_t kPrisonFloor = kSample2PrisonFloor;
constexpr uint8_t kTortureFloor = kSample2TortureFloor;
constexpr uint8_t kTempleFloor = kSample2TempleFloor;
constexpr uint8_t kGraveyardFloor = kSample2GraveyardFloor;
constexpr uint8_t kCasinoFloor = kSample2CasinoFloor;
constexpr uint8_t kPitFloor = kSample2PitFloor;
constexpr uint8_t kStoneBridgeFloor = kSample2StoneBridgeFloor;
constexpr uint8_t kCryptFloor = kSample2CryptFloor;

// A room floor: owned, a room stands on it; sold, it falls back to
// unowned floor. It gives its owner the mana of claimed floor (a second
// and at most), bridges none.
std::vector<uint8_t> FloorRecord(uint8_t id, const char* name, bool givesMana)
{
    constexpr uint32_t kOwnable = 0x4;
    constexpr uint32_t kRoomFloor = 0x10;
    RecordBytes record(wd::kTerrainSize);
    record.Text(0, name, 32);
    record.U32(400, kOwnable | kRoomFloor);
    record.U16(412, givesMana ? 1 : 0);
    record.U16(414, givesMana ? 5 : 0);
    record.U8(wd::kTerrainIdAt, id);
    record.U16(471, 100);
    record.U8(474, kFloor);
    record.U16(511, 100);
    return record.Bytes();
}

// ---- Room types --------------------------------------------------------------

constexpr uint16_t kBuiltAtLoad = 0x80;     // built by players and set up at level load
constexpr uint16_t kOwnFloorOnly = 0x4;
constexpr uint16_t kAcrossWater = 0x1;
constexpr uint16_t kFloorFurniture = 0x20;
constexpr uint16_t kWallFurniture = 0x100;

// Object types of the level's own (its object file), beside Sample1's.
constexpr uint8_t kToyBall = 49;
constexpr uint8_t kToyBone = 50;
constexpr uint8_t kToySkull = 51;
constexpr uint8_t kTortureWheel = 8;
constexpr uint8_t kTortureRack = 61;
constexpr uint8_t kCasinoBar = 68;
constexpr uint8_t kHeadstones[4] = {31, 32, 33, 34};
constexpr uint8_t kDiceTable = 150;    // the casino's own games
constexpr uint8_t kCardTable = 151;
constexpr uint8_t kGem = 28;           // what a victorious reaper walks to
constexpr uint8_t kBreakableTrap = 6;  // the level's own trap type that heroes can take apart
constexpr uint8_t kPrisonRations = 152;  // food laid in player 3's prison (type flag 0x80)

struct RoomSpec {
    uint8_t type;
    const char* name;
    uint8_t floor;
    uint16_t cost;
    uint16_t flags;
    uint8_t layout;
    uint8_t work[6];       // the work objects: floor (first three), walls (last three)
    uint8_t furtherByte;   // a graveyard's risen creature type
    uint8_t extraByte;     // a prison's skeleton type
};
constexpr RoomSpec kRooms[] = {
    {1, "Treasury", kTreasuryFloor, 50, kBuiltAtLoad | kOwnFloorOnly, 2, {}, 0, 0},
    {2, "Lair", kLairFloor, 40, kBuiltAtLoad | kOwnFloorOnly, 2, {}, 0, 0},
    {3, "Portal", kPortalFloor, 0, kBuiltAtLoad | kOwnFloorOnly, 2, {}, 0, 0},
    {4, "Hatchery", kHatcheryFloor, 60, kBuiltAtLoad | kOwnFloorOnly, 2, {}, 0, 0},
    {5, "Dungeon Heart", kHeartFloor, 0, 0, 8, {}, 0, 0},
    {8, "Wooden Bridge", kWoodenBridgeFloor, 30, kBuiltAtLoad | kAcrossWater, 3, {}, 0, 0},
    {9, "Guard Post", kGuardPostFloor, 40, kBuiltAtLoad | kOwnFloorOnly, 2, {}, 0, 0},
    {11, "Prison", kPrisonFloor, 70, kBuiltAtLoad | kOwnFloorOnly | kFloorFurniture, 2,
     {kToyBall, kToyBone, kToySkull, 0, 0, 0}, 0, kSample2Skeleton},
    {12, "Torture Room", kTortureFloor, 90, kBuiltAtLoad | kOwnFloorOnly | kFloorFurniture, 2,
     {kTortureWheel, kTortureRack, 0, 0, 0, 0}, 0, 0},
    {13, "Temple", kTempleFloor, 100, kBuiltAtLoad | kOwnFloorOnly, 2, {}, 0, 0},
    {14, "Graveyard", kGraveyardFloor, 60, kBuiltAtLoad | kOwnFloorOnly | kFloorFurniture, 2,
     {kHeadstones[0], kHeadstones[1], kHeadstones[2], kHeadstones[3], 0, 0}, kSample2Ghoul, 0},
    {15, "Casino", kCasinoFloor, 80, kBuiltAtLoad | kOwnFloorOnly | kFloorFurniture | kWallFurniture, 2,
     {kDiceTable, kCardTable, 0, kCasinoBar, 0, 0}, 0, 0},
    {16, "Combat Pit", kPitFloor, 80, kBuiltAtLoad | kOwnFloorOnly, 2, {}, 0, 0},
    {17, "Stone Bridge", kStoneBridgeFloor, 60, kBuiltAtLoad | kAcrossWater, 3, {}, 0, 0},
    {26, "Crypt", kCryptFloor, 120, kBuiltAtLoad | kOwnFloorOnly, 2, {}, 0, 0},
};

std::vector<uint8_t> RoomRecord(const RoomSpec& spec, uint8_t order)
{
    fixtures::RoomDefinitionSpec d;
    d.TypeId = spec.type;
    d.FloorTerrain = spec.floor;
    d.CostPerTile = spec.cost;
    d.HealthRegeneration = 1;
    d.Flags = spec.flags;
    d.LayoutKind = spec.layout;
    d.FurtherByte = spec.furtherByte;
    d.ExtraBytes[0] = spec.extraByte;
    for (int32_t k = 0; k < 6; ++k)
        d.ObjectIds[k] = spec.work[k];
    d.LightColour[0] = 200;
    d.LightColour[1] = 180;
    d.LightColour[2] = 160;
    d.LightHeight = 3072;
    d.LightIntensity = 40;
    d.LightRadius = 3 * 4096;
    d.TextValues[2] = uint16_t(200 + spec.type);
    d.OrderKey = order;
    d.KindByte = spec.type;
    d.Name = spec.name;
    std::string base = std::string("SAMPLE2_ROOM_") + std::to_string(spec.type);
    d.BaseGraphic = base;
    d.TileGraphic = {base + "_TILE", 0, 6};
    return fixtures::WriteRoomDefinitionRecord(d);
}

// ---- Object types ------------------------------------------------------------

struct ObjectSpec {
    uint8_t id;
    const char* name;
    uint32_t flags;
    uint8_t initialState;
    int64_t size;   // width and height, world units
};
// Toys a prisoner kicks (moved by the hand), the food a hungry prisoner
// eats (flag 0x80), the torture devices, the
// graveyard's headstones, the guard post's corner flags, graves, the casino's switch, bar, chips and
// own games, the prison's door and lever, the crypt's centre and its
// decorations.
constexpr ObjectSpec kObjects[] = {
    {kTortureWheel, "Torture Wheel", 0, 0, 2048},
    {30, "Chips", 0, 0, 512},
    {kHeadstones[0], "Headstone", 0, 0, 1024},
    {kHeadstones[1], "Broken Headstone", 0, 0, 1024},
    {kHeadstones[2], "Grave Cross", 0, 0, 1024},
    {kHeadstones[3], "Grave Urn", 0, 0, 1024},
    {kToyBall, "Toy Ball", 0x100, 0, 512},
    {kToyBone, "Toy Bone", 0x100, 0, 512},
    {kToySkull, "Toy Skull", 0x100, 0, 512},
    {kTortureRack, "Torture Rack", 0, 0, 2048},
    {kCasinoBar, "Casino Bar", 0, 0, 2048},
    {70, "Guard Flag", 0, 0, 512},
    {75, "Grave", 0, 0, 2048},
    {95, "Casino Switch", 0, 0, 1024},
    {109, "Prison Door", 0, 0, 2048},
    {116, "Prison Lever", 0, 0, 1024},
    {142, "Crypt Centre", 0, 0, 2048},
    {143, "Crypt Candle", 0, 0, 512},
    {kDiceTable, "Dice Table", 0, 0, 2048},
    {kCardTable, "Card Table", 0, 0, 2048},
    {kGem, "Gem", 0, 0, 1024},
    {kPrisonRations, "Prison Rations", 0x80, 0, 512},
};

std::vector<uint8_t> ObjectRecord(const ObjectSpec& spec)
{
    fixtures::ObjectDefinitionSpec d;
    d.typeId = spec.id;
    d.name = spec.name;
    d.values = {{13, spec.size}, {14, spec.size}, {15, 0},  {16, 512}, {17, 0},
                {18, 0},         {19, 100},       {25, 0},  {27, spec.initialState}, {31, spec.flags}};
    d.animations[3] = {std::string("SAMPLE2_OBJECT_") + std::to_string(spec.id), 1, 0};
    return fixtures::ObjectDefinitionBytes(d);
}

// ---- Creature types ----------------------------------------------------------

constexpr uint32_t kPickUpAndSelect = (1u << 1) | (1u << 2);
constexpr uint32_t kLeavesBody = 1u << 15;
constexpr uint32_t kCountedByGraveyards = 1u << 23;
constexpr uint32_t kWorker = 1u << 0;
constexpr uint8_t kLairObject = 23;   // Sample1's lair object type
constexpr uint32_t kNeverPushed = 1u << 7;   // with kWorker: a heart does not throw it off its core
constexpr uint32_t kDisarmsTraps = 1u << 6;
constexpr uint32_t kHeroType = 1u << 30;

struct CreatureSpec {
    uint8_t id;
    const char* name;
    uint32_t flags;
    uint8_t displayCategory;   // 3: the alarm class
    uint8_t fightCategory;
    uint16_t health;
    uint16_t threat;           // also its strength as a guard
    uint16_t pay;
    uint16_t decomposition;    // what its body gives a graveyard
    std::vector<fixtures::CreatureDefinitionSpec::Job> jobs;
};

// Jobs: 1 sleep, 2 eat, 6 guard, 8 pray, 9 casino, 15 sulk, 16 rebel,
// 26 watch pit fights.
const std::vector<CreatureSpec>& CreatureSpecs()
{
    static const std::vector<CreatureSpec> specs = {
        // Fight category 0: away from home it takes on no hero but runs to
        // the guard post and raises the alarm (or withdraws).
        {kSample2Sentry, "Sentry", kPickUpAndSelect | kLeavesBody, 3, 0, 350, 60, 70, 120,
         {{6, 4, 8, 50}, {1, 4, 8, 25}, {2, 4, 8, 25}}},
        {kSample2Gambler, "Gambler", kPickUpAndSelect | kLeavesBody, 2, 0, 260, 30, 60, 90,
         {{9, 4, 8, 40}, {26, 4, 8, 40}, {2, 4, 8, 20}}},
        {kSample2Skeleton, "Skeleton", kPickUpAndSelect, 2, 0, 200, 25, 0, 0, {{6, 4, 8, 100}}},
        {kSample2Ghoul, "Ghoul", kPickUpAndSelect | kLeavesBody | kCountedByGraveyards, 2, 1, 240, 35, 40, 60,
         {{6, 4, 8, 60}, {2, 4, 8, 40}}},
        {kSample2Pilgrim, "Pilgrim", kPickUpAndSelect | kLeavesBody, 1, 1, 220, 25, 50, 80,
         {{8, 4, 8, 60}, {2, 4, 8, 40}}},
        {kSample2Digger, "Digger", kWorker | kNeverPushed | kPickUpAndSelect, 1, 0, 90, 5, 0, 0, {}},
        // The invading heroes' own: a sapper digs the party's way through
        // rock and earth; a trap breaker works enemy traps apart (it never
        // sets one off: its set-off chance is 0).
        {kSample2Sapper, "Sapper", kWorker | kHeroType | kLeavesBody, 2, 1, 300, 30, 0, 60, {}},
        {kSample2TrapBreaker, "Trap Breaker", kDisarmsTraps | kHeroType | kLeavesBody, 2, 1, 280, 30, 0, 60, {}},
    };
    return specs;
}

std::vector<uint8_t> CreatureRecord(const CreatureSpec& spec)
{
    fixtures::CreatureDefinitionSpec d;
    d.baseId = spec.id;
    d.ownId = spec.id;
    d.orderKey = spec.id;
    d.name = spec.name;
    d.values = {
        {146, spec.flags},
        {60, 3072}, {61, 6144}, {62, 1536},   // walk, run, creep (world units a second)
        {70, spec.health},
        {54, 700}, {55, 1200}, {56, 1200},
        {73, spec.threat},
        {76, spec.pay},
        {77, 500}, {78, 512}, {97, 50},
        {103, uint32_t(spec.health / 10)},    // melee damage
        {105, 1024}, {106, 4096},
        {118, spec.displayCategory},
        {119, spec.fightCategory},
        {131, 4096}, {59, 100},
        {86, spec.decomposition},
        // Hungry every 160 seconds: a 9-tile hatchery lays a chicken every
        // 12 seconds, and with a meal every 40 seconds a player's eaters
        // waited by the hatchery instead of guarding, gambling and the rest.
        {83, 1}, {82, 160 * 4096},
        {113, 1000},                          // anger a second when no job starts
        {137, uint32_t(-3) & 0xFFFF},         // health a second of torture
        {138, 400},                           // anger a second of torture
        // 30 seconds on a device before a victim converts or dies, time
        // enough for a torturer to walk in and whip it.
        {108, 30 * 4096},
        {fixtures::kCreatureSightDistance, 5 * 4096},
        {fixtures::kCreatureSightRadius, 4},
        {fixtures::kCreatureArrivalY, fixtures::kPortalArrivalStep},   // off the portal's raised centre
    };
    // All but the gambler and the digger sleep 10 seconds every 150 (and
    // so may sulk by their lairs).
    if (spec.id != kSample2Gambler && spec.id != kSample2Digger && !(spec.flags & kHeroType)) {
        d.values[fixtures::kCreatureSleepInterval] = 150;
        d.values[fixtures::kCreatureSleepTime] = 10;
        d.values[96] = kLairObject;   // the lair it makes to sleep in
    }
    const std::string base = std::string("SAMPLE2_") + spec.name;
    d.animations[1] = {base + "_IDLE", 6, 0, 16};
    d.animations[2] = {base + "_WALK", 6, 0, 12};
    // The animations the casino, the pit, the crypt, prayer and sulking
    // play: dance, drink, cheer, lie, wait and the rest.
    for (int32_t id : {8, 9, 14, 19, 20, 28, 34, 37})
        d.animations[id] = {base + "_ANIM" + std::to_string(id), 6, 0, 12};
    d.jobs = spec.jobs;
    d.secondJobs = {{15, 4, 8, 100}};
    d.thirdJobs = {{16, 4, 8, 100}};
    return fixtures::CreatureDefinitionBytes(d);
}

// ---- The map -----------------------------------------------------------------

struct Area {
    int32_t x0, y0, x1, y1;
    uint8_t terrain;
    uint8_t owner;
    uint8_t flags = 0;   // map tile flags: 0x2 lava under a room tile
};

constexpr uint8_t kNeutral = 2;
constexpr uint8_t kWest = uint8_t(kSample2West);
constexpr uint8_t kEast = uint8_t(kSample2East);
constexpr uint8_t kPortalless = uint8_t(kSample2Portalless);

// Later areas lie over earlier ones.
const std::vector<Area>& Areas()
{
    static const std::vector<Area> areas = {
        // Unowned floor everywhere inside the ring, earth between the two
        // northern domains and a few earth blocks and a gold seam in the
        // south-east.
        {1, 1, 62, 62, kFloor, kNeutral},
        {31, 1, 33, 30, kEarth, kNeutral},
        {50, 50, 54, 54, kEarth, kNeutral},
        {57, 44, 60, 47, kGold, kNeutral},
        // The lava and water channels the bridges cross.
        {1, 40, 30, 41, kLava, kNeutral},
        {1, 46, 30, 47, kWater, kNeutral},
        // Player 3's domain and rooms.
        {2, 2, 30, 30, kClaimed, kWest},
        {5, 5, 9, 9, kHeartFloor, kWest},
        {11, 5, 13, 7, kTreasuryFloor, kWest},
        {15, 5, 18, 7, kLairFloor, kWest},
        {20, 5, 22, 7, kHatcheryFloor, kWest},
        {24, 5, 26, 7, kPortalFloor, kWest},
        {25, 13, 28, 16, kGuardPostFloor, kWest},
        {5, 14, 11, 18, kPrisonFloor, kWest},
        {12, 15, 15, 18, kTortureFloor, kWest},
        {17, 15, 20, 18, kTempleFloor, kWest},
        {3, 22, 7, 25, kGraveyardFloor, kWest},
        {11, 24, 15, 28, kCryptFloor, kWest},
        {17, 22, 21, 26, kCasinoFloor, kWest},
        {23, 22, 27, 26, kPitFloor, kWest},
        {16, 40, 17, 41, kWoodenBridgeFloor, kWest, 0x2},
        {16, 46, 17, 47, kStoneBridgeFloor, kWest},
        // Player 4's domain and rooms.
        {34, 2, 61, 30, kClaimed, kEast},
        {54, 5, 58, 9, kHeartFloor, kEast},
        {49, 5, 51, 7, kTreasuryFloor, kEast},
        {44, 5, 47, 7, kLairFloor, kEast},
        {40, 5, 42, 7, kHatcheryFloor, kEast},
        {36, 5, 38, 7, kPortalFloor, kEast},
        {36, 14, 39, 17, kGuardPostFloor, kEast},
        {42, 15, 46, 18, kPrisonFloor, kEast},
        {48, 15, 51, 18, kTortureFloor, kEast},
        {53, 15, 56, 18, kTempleFloor, kEast},
        // Player 5: a heart and a lair, no portal.
        {34, 44, 46, 56, kClaimed, kPortalless},
        {38, 48, 42, 52, kHeartFloor, kPortalless},
        {43, 45, 45, 46, kLairFloor, kPortalless},
    };
    return areas;
}

// The invasion's own: player 5's wall east of its lair, for the heroes who
// break walls, and a pocket of floor shut in the south-eastern earth
// block, where the sappers' party arrives and must dig its way out.
const std::vector<Area>& InvasionAreas()
{
    static const std::vector<Area> areas = {
        {46, 45, 46, 46, kOwnWall, kPortalless},
        {51, 51, 53, 53, kFloor, kNeutral},
    };
    return areas;
}

struct Tile {
    uint8_t terrain;
    uint8_t owner;
    uint8_t flags;
};

Tile TileAt(int32_t x, int32_t y, Sample2Invasion invasion)
{
    constexpr int32_t last = kSample2LevelSize - 1;
    if (x == 0 || y == 0 || x == last || y == last)
        return {kRock, kNeutral, 0};
    Tile tile{kEarth, kNeutral, 0};
    for (const Area& a : Areas())
        if (x >= a.x0 && x <= a.x1 && y >= a.y0 && y <= a.y1)
            tile = {a.terrain, a.owner, a.flags};
    if (invasion == Sample2Invasion::kWith)
        for (const Area& a : InvasionAreas())
            if (x >= a.x0 && x <= a.x1 && y >= a.y0 && y <= a.y1)
                tile = {a.terrain, a.owner, a.flags};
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

fixtures::CreatureThingFields At(int32_t column, int32_t row, uint8_t type, uint8_t flags = 0x08)
{
    fixtures::CreatureThingFields fields;
    fields.column = column;
    fields.row = row;
    fields.type = type;
    fields.flags = flags;   // bit 3 attackable, bit 0 a fighter
    return fields;
}

// Hero good jobs.
constexpr uint8_t kJobRaidRooms = 11;
constexpr uint8_t kJobRaidWalls = 12;
constexpr uint8_t kJobRaidTreasury = 13;
constexpr uint8_t kJobAttackHeart = 19;
constexpr uint8_t kJobStealGold = 25;
constexpr uint8_t kJobWait = 22;
constexpr uint8_t kJobPatrol = 23;
constexpr uint8_t kJobExplore = 24;

fixtures::ThingsChunk Things(Sample2Invasion invasion)
{
    fixtures::ThingsChunk things;
    // The action points: chain 1 (1 -> 2 -> 3 -> 1) along player 3's
    // southern border and into its domain by the guard post; chain 2
    // (4 -> 5 -> 4) on the eastern plain.
    struct Point {
        int32_t left, top, right, bottom;
        uint16_t waitSeconds;
        uint8_t id, next;
    };
    constexpr Point kPoints[] = {
        {3, 33, 5, 35, 2, 1, 2},  {26, 33, 28, 35, 3, 2, 3}, {29, 18, 30, 20, 2, 3, 1},
        {50, 34, 52, 36, 4, 4, 5}, {58, 38, 60, 40, 2, 5, 4},
    };
    for (const Point& p : kPoints)
        Add(things, wd::kThingActionPoint,
            fixtures::ActionPointThing(p.left, p.top, p.right, p.bottom, p.waitSeconds, 0, 0, p.id, p.next));

    // Player 3: workers by the heart, sentries on the guard post, guards,
    // gamblers by the casino, pilgrims by the temple, a brawler for the
    // crypt, an angry archer and an unhappy pilgrim.
    const struct {
        int32_t x, y;
        uint8_t type;
        uint8_t owner;
        int32_t anger;
    } kCreatures[] = {
        {11, 9, kSampleWorker, kWest, 0},      {12, 9, kSampleWorker, kWest, 0},
        {13, 9, kSampleWorker, kWest, 0},      {14, 9, kSampleWorker, kWest, 0},
        {25, 12, kSample2Sentry, kWest, 0},    {27, 12, kSample2Sentry, kWest, 0},
        {29, 15, kSample2Sentry, kWest, 0},    {23, 11, kSampleGuard, kWest, 0},
        {24, 11, kSampleGuard, kWest, 0},      {18, 21, kSample2Gambler, kWest, 0},
        {20, 21, kSample2Gambler, kWest, 0},   {22, 21, kSample2Gambler, kWest, 0},
        {17, 13, kSample2Pilgrim, kWest, 0},   {19, 13, kSample2Pilgrim, kWest, 0},
        {10, 11, kSampleBrawler, kWest, 0},    {8, 20, kSampleArcher, kWest, 40000},
        {16, 9, kSample2Pilgrim, kWest, 25000},   // unhappy: sulks by its lair
        {11, 11, kSample2Digger, kWest, 0},    {12, 11, kSample2Digger, kWest, 0},
        // Player 4.
        {52, 10, kSampleWorker, kEast, 0},     {53, 10, kSampleWorker, kEast, 0},
        {54, 11, kSampleWorker, kEast, 0},     {37, 12, kSample2Sentry, kEast, 0},
        {38, 12, kSample2Sentry, kEast, 0},    {47, 12, kSampleBrute, kEast, 0},
        {49, 12, kSample2Pilgrim, kEast, 0},
        {50, 12, kSample2Gambler, kEast, 0},   // never sleeps: as a prisoner only the prison takes its health
        // Player 5: angry, with no portal to leave by.
        {36, 50, kSampleBrawler, kPortalless, 60000}, {37, 54, kSample2Gambler, kPortalless, 60000},
        {44, 50, kSampleWorker, kPortalless, 0},
    };
    for (const auto& c : kCreatures) {
        const uint8_t flags = c.type == kSampleWorker || c.type == kSample2Digger ? 0x08 : 0x09;
        Add(things, wd::kThingPlayerCreature,
            fixtures::PlayerCreatureThing(At(c.x, c.y, c.type, flags), c.anger, c.owner).Bytes());
    }

    // Heroes: patrols on both chains, two waiting on the southern plain,
    // two explorers. Two brutes start chain 1 at its point by player 3's
    // guard post: with them the patrol passing the post outweighs the
    // guards and sentries there often enough that a sentry raises the alarm.
    const struct {
        int32_t x, y;
        uint8_t type;
        uint8_t job;
        int32_t data;
    } kHeroes[] = {
        {4, 34, kSampleGuard, kJobPatrol, 1},  {5, 35, kSampleArcher, kJobPatrol, 1},
        {29, 19, kSampleBrute, kJobPatrol, 3}, {30, 18, kSampleBrute, kJobPatrol, 3},
        {27, 34, kSampleBrawler, kJobPatrol, 2}, {51, 35, kSampleScout, kJobPatrol, 4},
        {59, 39, kSampleArcher, kJobPatrol, 5}, {24, 56, kSampleGuard, kJobWait, 0},
        {26, 56, kSampleBrute, kJobWait, 0},   {10, 58, kSampleScout, kJobExplore, 0},
        {56, 58, kSampleArcher, kJobExplore, 0},
    };
    for (const auto& h : kHeroes)
        Add(things, wd::kThingHeroCreature,
            fixtures::HeroCreatureThing(At(h.x, h.y, h.type, 0x09), h.data, 0, h.job, 2, 0, 0).Bytes());

    // Bodies in player 3's graveyard, of types whose bodies feed it, each
    // on a tile with a headstone, where the level's load lays it to rest.
    const struct {
        int32_t x, y;
        uint8_t type;
    } kBodies[] = {{4, 23, kSample2Sentry}, {5, 23, kSample2Gambler}, {6, 23, kSample2Pilgrim}, {4, 24, kSample2Sentry}};
    for (const auto& b : kBodies)
        Add(things, wd::kThingDeadBody, fixtures::DeadBodyThing(b.x, b.y, b.type, 1).Bytes());

    // Gold in player 3's treasury and the hearts' settings (full health).
    Add(things, wd::kThingObject, fixtures::ObjectThing(12, 6, 3, kWest, 0, 4000).Bytes());
    Add(things, wd::kThingObject, fixtures::ObjectThing(50, 6, 3, kEast, 0, 3000).Bytes());
    constexpr uint8_t kSettingValue = 14;   // room settings kind: the room's level value
    for (const Sample2Tile& heart : kSample2Hearts)
        Add(things, wd::kThingRoomSettings,
            fixtures::RoomSettingsThing(heart.column, heart.row, 0, 100, kSettingValue, 1).Bytes());
    // Two meals in player 3's prison, on interior tiles either side.
    for (int32_t column : {6, 10})
        Add(things, wd::kThingObject, fixtures::ObjectThing(column, 16, kPrisonRations, kWest).Bytes());
    // A guard spot beside player 3's guard post.
    Add(things, wd::kThingTrap, fixtures::TrapThing(29, 13, 5, kWest, 1).Bytes());
    if (invasion == Sample2Invasion::kWithout)
        return things;

    // Where the invading parties arrive: south of player 3's domain (6 and
    // 7) and in the sappers' pocket (9).
    constexpr Point kArrivals[] = {{19, 34, 21, 36, 0, 6, 0}, {9, 35, 11, 37, 0, 7, 0}, {51, 51, 53, 53, 0, 9, 0}};
    for (const Point& p : kArrivals)
        Add(things, wd::kThingActionPoint,
            fixtures::ActionPointThing(p.left, p.top, p.right, p.bottom, p.waitSeconds, 0, 0, p.id, p.next));
    // Traps that can be taken apart inside player 3's domain, on the trap
    // breakers' way north to its heart (out of reach of the patrols on the
    // border). They stand seven tiles apart, beyond a trap's four-tile
    // sight of the next: a breaker at work on one is not shot by another,
    // which would draw it into a fight with that trap and end the work.
    for (int32_t row : {28, 21, 12})
        Add(things, wd::kThingTrap, fixtures::TrapThing(9, row, kBreakableTrap, kWest, 1).Bytes());
    // Player 3's gem, in its treasury.
    Add(things, wd::kThingObject, fixtures::ObjectThing(13, 7, kGem, kWest).Bytes());

    // The invasion parties the level's triggers bring in (index, action
    // point): raiders of player 3's rooms, thieves of its gold, trap
    // breakers walking to its heart, and sappers who break player 5's
    // wall. Each leader does the party's job; its followers follow.
    struct Member {
        uint8_t type;
        uint8_t job;
        uint8_t target;   // player number
        bool leader;
        bool fighter = true;
    };
    const struct {
        const char* name;
        std::vector<Member> members;
    } kParties[] = {
        {"Raiders", {{kSampleBrute, kJobRaidRooms, kWest, true}, {kSampleBrawler, kJobRaidRooms, kWest, false},
                     {kSampleGuard, kJobRaidRooms, kWest, false}}},
        {"Thieves", {{kSampleScout, kJobStealGold, kWest, true}, {kSampleScout, kJobRaidTreasury, kWest, false}}},
        // The trap breakers are no fighters: a fighter walking up to a
        // trap takes it for an enemy to strike and leaves its work.
        {"Trap Breakers", {{kSample2TrapBreaker, kJobAttackHeart, kWest, true, false},
                           {kSample2TrapBreaker, kJobAttackHeart, kWest, false, false}}},
        {"Sappers",
         {{kSample2Sapper, kJobRaidWalls, kPortalless, true}, {kSampleBrute, kJobRaidWalls, kPortalless, false}}},
    };
    // Indices from 1: the level's own heroes above carry party 0.
    uint8_t index = 1;
    for (const auto& party : kParties) {
        std::vector<std::vector<uint8_t>> members;
        for (const Member& m : party.members) {
            // Flag bit 0 a fighter, bit 1 the leader, bit 2 a follower,
            // bit 3 attackable: like the level's own heroes, the invaders
            // can be fought, and traps see them (a trap breaker sets to
            // work on a trap that has seen it).
            const uint8_t flags = uint8_t((m.fighter ? 0x01 : 0) | 0x08 | (m.leader ? 0x02 : 0x04));
            members.push_back(
                fixtures::HeroCreatureThing(At(0, 0, m.type, flags), 0, m.target, m.job, 0, index, 0).Bytes());
        }
        Add(things, wd::kThingInvasionParty, fixtures::InvasionPartyThing(party.name, 0, index, members).Bytes());
        ++index;
    }
    return things;
}

// ---- Level values ------------------------------------------------------------

std::vector<std::vector<uint8_t>> Variables()
{
    std::vector<std::vector<uint8_t>> records = MakeSamplePlayVariables();
    const int32_t values[][2] = {
        // Rooms and what keeps creatures.
        {24, 1000}, {104, 50}, {178, 1000},   // gold a treasury and a heart tile hold; sale percentage
        {3, 10}, {73, 6}, {177, 3},           // the portal: first wait (s), creatures let in
        {18, 12}, {86, 4}, {130, 20},         // the hatchery
        {75, 2}, {76, -20},                   // resting in a lair: health and anger a second
        {131, 40}, {180, 8}, {183, 6}, {189, 8}, {218, 3},   // the hearts
        // Fights: back-off times, call to arms, guard area, chases.
        {182, 6}, {190, 2}, {211, 8}, {212, 40}, {213, 10}, {214, 15},
        // Guards, prisons, torture and temples.
        {21, 20},      // seconds between a prisoner's meals
        {30, 40},      // turns a guard looks round at most beyond its 75
        {55, -1},      // a prisoner's health a second
        {102, -30},    // anger a second of a praying creature
        {112, 20},     // extra mana percent of a converted creature
        {115, 5},      // health a second of a praying creature
        {151, 5},      // chance of a jail break
        {152, 40},     // turns a guard arrives at most beyond its 75
        {233, 100},    // the score at which a tortured creature converts
        {234, 0},      // percent of tortured creatures that die: none, each converts
        // Graveyards, casinos and pits.
        {25, 200},     // decomposition a graveyard gathers before a creature rises
        {134, -10},    // anger a second of a pit fighter
        {192, 4},      // the level a pit trains to at most
        {199, 5},      // gold a second a gambler wins in the first mode
        {200, 20},     // a gambler's stake
        {205, 50},     // one draw in n wins in each mode (the draw that wins is 42)
        {206, 200},
        {207, 20},     // seconds a jackpot winner waits to be paid
        {208, 200},    // anger of an unpaid winner
        {209, 300},    // the least jackpot
        {246, 4},      // pit damage factor (128ths): a pit fight lasts until watchers have walked to it
        {253, 30},     // a gamble's duration
        {259, 50},     // pit percentage
    };
    for (const auto& v : values)
        records.push_back(fixtures::VariableRecord(v[0], v[1]));
    // Every room type available to every player (kind 1, code 3).
    for (uint8_t room : {1, 2, 3, 4, 5, 8, 9, 11, 12, 13, 14, 15, 16, 17, 26})
        records.push_back(fixtures::VariableRecord(2, 1, room, 3));
    // The portals' creature pools.
    const int32_t pool[][3] = {
        {kSampleBrawler, 2, kSample2West}, {kSample2Gambler, 2, kSample2West}, {kSample2Pilgrim, 1, kSample2West},
        {kSampleArcher, 2, kSample2East},  {kSample2Sentry, 1, kSample2East},
    };
    for (const auto& p : pool)
        records.push_back(fixtures::VariableRecord(1, p[0], p[1], p[2]));
    // Offerings (items of kind 3, a creature type by id): a brawler alone
    // is rewarded with reward 1, a sentry with a gambler with reward 2.
    records.push_back(fixtures::VariableRecord(43, 3 | (kSampleBrawler << 8), 1 << 16, 0));
    records.push_back(fixtures::VariableRecord(43, (3 | (kSample2Sentry << 8)) | ((3 | (kSample2Gambler << 8)) << 16),
                                               2 << 16, 0));
    return records;
}

// ---- Triggers ----------------------------------------------------------------

constexpr int16_t kTriggerRoot = 1;

// The level's trigger chain: conditions on the game time, each once. The
// first, at once, allies the hero side with player 5 both ways (the heroes
// pass its domain by: the rebels of its angry creatures join them); with
// the invasion, each further one brings one party in at its action point.
fixtures::TriggersChunk Triggers(bool invaded)
{
    constexpr int32_t kWhenKind = wd::kWhenEntry;
    constexpr int32_t kActionKind = wd::kActionEntry;
    constexpr uint8_t kGameTimeAtLeast = 34;   // with operator 5 (>=), in seconds
    constexpr int32_t kAtLeast = 5;
    constexpr uint8_t kInvadeParty = 14;       // party index in byte 0, action point id in the value
    constexpr uint8_t kSetAlliance = 18;       // players' numbers in bytes 0 and 1; byte 2 0: allied
    struct Entry {
        int32_t seconds;
        uint8_t action;
        int32_t data1;
        int32_t data2;
    };
    std::vector<Entry> entries = {{0, kSetAlliance, 1 | (kSample2Portalless << 8), 0}};
    if (invaded) {
        const struct {
            int32_t seconds;
            uint8_t party;
            uint8_t actionPoint;
        } kInvasions[] = {{30, 1, 6}, {60, 2, 6}, {90, 3, 7}, {45, 4, 9}};
        for (const auto& invasion : kInvasions)
            entries.push_back({invasion.seconds, kInvadeParty, invasion.party, invasion.actionPoint});
    }
    fixtures::TriggersChunk chunk;
    const int16_t count = int16_t(entries.size());
    for (int16_t i = 0; i < count; ++i) {
        const Entry& entry = entries[size_t(i)];
        const int16_t when = int16_t(kTriggerRoot + i);
        const int16_t next = i + 1 < count ? int16_t(when + 1) : 0;
        chunk.entries.push_back({kWhenKind, fixtures::TriggerNodeBytes(kAtLeast, entry.seconds, when, next,
                                                                      int16_t(-when), kGameTimeAtLeast, 1),
                                  std::nullopt});
        chunk.entries.push_back({kActionKind, fixtures::TriggerNodeBytes(entry.data1, entry.data2, int16_t(-when), 0,
                                                                        0, entry.action, 1),
                                  std::nullopt});
    }
    return chunk;
}

} // namespace

fixtures::LevelFileSet MakeSample2LevelFiles(Sample2Invasion invasion)
{
    const bool invaded = invasion == Sample2Invasion::kWith;
    fixtures::LevelFileSet files = MakeSampleLevelFiles();
    const std::string name = kSample2LevelName;
    const std::string maps = std::string(kEditorFolder) + "Maps/" + name;
    const std::string listed = "Maps\\" + name;

    std::vector<std::vector<uint8_t>> floors;
    const struct {
        uint8_t id;
        const char* name;
        bool mana;
    } kFloors[] = {
        {kTreasuryFloor, "Treasury", true}, {kLairFloor, "Lair", true},         {kHatcheryFloor, "Hatchery", true},
        {kHeartFloor, "Dungeon Heart", true}, {kWoodenBridgeFloor, "Wooden Bridge", false},
        {kPortalFloor, "Portal", true},     {kGuardPostFloor, "Guard Post", true}, {kPrisonFloor, "Prison", true},
        {kTortureFloor, "Torture Room", true}, {kTempleFloor, "Temple", true},  {kGraveyardFloor, "Graveyard", true},
        {kCasinoFloor, "Casino", true},     {kPitFloor, "Combat Pit", true},
        {kStoneBridgeFloor, "Stone Bridge", false}, {kCryptFloor, "Crypt", true},
    };
    for (const auto& f : kFloors)
        floors.push_back(FloorRecord(f.id, f.name, f.mana));
    std::vector<std::vector<uint8_t>> rooms;
    uint8_t order = 0;
    for (const RoomSpec& spec : kRooms)
        rooms.push_back(RoomRecord(spec, ++order));
    std::vector<std::vector<uint8_t>> objects;
    for (const ObjectSpec& spec : kObjects)
        if (invaded || spec.id != kGem)
            objects.push_back(ObjectRecord(spec));
    std::vector<std::vector<uint8_t>> creatures;
    for (const CreatureSpec& spec : CreatureSpecs())
        if (invaded || !(spec.flags & kHeroType))
            creatures.push_back(CreatureRecord(spec));
    // The guard spot: a trap type whose traps guards stand on (flag 0x800);
    // it shoots nothing.
    fixtures::TrapDefinitionSpec spot;
    spot.TypeId = 5;
    spot.OrderKey = 5;
    spot.MaxHealth = 200;
    spot.HealthGain = 1;
    spot.Flags = 0x800;
    std::vector<uint8_t> spotRecord = fixtures::WriteTrapDefinition(spot);
    spotRecord.erase(spotRecord.begin(), spotRecord.begin() + 4 * 42);   // the stored record: no presence words
    // A trap that sees an enemy within four tiles and shoots bolts at it;
    // heroes that disarm can take it apart (flag 0x10).
    fixtures::TrapDefinitionSpec breakable;
    breakable.TypeId = kBreakableTrap;
    breakable.OrderKey = kBreakableTrap;
    breakable.TriggerKind = 1;
    breakable.Range = 4;
    breakable.MaxHealth = 300;
    breakable.HealthGain = 2;
    breakable.ChargeTime = 2048;
    breakable.RechargeTime = 3 * 4096;
    breakable.ShotTypeId = kSampleBolt;
    breakable.Kind = 1;
    breakable.ShotOffset = {0, 0, 1024};
    breakable.ThreatTime = 4096;
    breakable.ThreatAmount = 200;
    breakable.Flags = 0x10;
    std::vector<uint8_t> breakableRecord = fixtures::WriteTrapDefinition(breakable);
    breakableRecord.erase(breakableRecord.begin(), breakableRecord.begin() + 4 * 42);

    std::vector<std::vector<uint8_t>> players;
    players.push_back(fixtures::PlayerRecord(1, 0, 0, 0, 0, "").Bytes());
    players.push_back(fixtures::PlayerRecord(2, 0, 0, 0, 0, "").Bytes());
    players.push_back(fixtures::PlayerRecord(kSample2West, 5000, 0, 7, 7, "").Bytes());
    players.push_back(fixtures::PlayerRecord(kSample2East, 4000, 0, 56, 7, "").Bytes());
    players.push_back(fixtures::PlayerRecord(kSample2Portalless, 1000, 0, 40, 50, "").Bytes());

    fixtures::MapChunk map;
    map.width = kSample2LevelSize;
    map.height = kSample2LevelSize;
    for (int32_t y = 0; y < kSample2LevelSize; ++y)
        for (int32_t x = 0; x < kSample2LevelSize; ++x) {
            const Tile tile = TileAt(x, y, invasion);
            fixtures::AppendMapTile(map.tiles, tile.terrain, tile.owner, tile.flags);
        }

    fixtures::LevelChunk level;
    RecordBytes information(wd::kLevelInformationSize);
    information.WideText(wd::kInfoNameAt, u"Sample2", 64);
    information.WideText(wd::kInfoTextAt, u"Guards, prisoners, gamblers and the dead.", 1024);
    information.U16(wd::kInfoTriggerRootAt, kTriggerRoot);
    information.U16(wd::kInfoTicksPerSecondAt, 4);
    information.U8(wd::kInfoLevelNumberAt, 0);
    information.WideText(wd::kInfoTitleAt, u"Second Cavern", 32);
    level.information = information.Bytes();
    // Definitions first (the room floors before the room types, the
    // shared files before the level's own), the level's values after the
    // global ones; the players before the map, whose tiles name them.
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
        {0, Listed("Traps.vwd")},
        {0, Listed(listed + "Traps.vwd")},
        {0, Listed("Doors.vwd")},
        {0, Listed(listed + "Players.vld")},
        {0, Listed(listed + "Map.vld")},
        {0, Listed(listed + "Things.vld")},
        {0, Listed(listed + "Triggers.vld")},
    };

    files.Add(maps + ".vwd", fixtures::WorldDataWriter().AddLevel(level).Build());
    files.Add(maps + "Terrain.vwd", fixtures::WorldDataWriter().AddRecords(wd::kTerrain, floors).Build());
    files.Add(maps + "Rooms.vwd", fixtures::WorldDataWriter().AddRecords(wd::kRoom, rooms).Build());
    files.Add(maps + "Variables.vld", fixtures::WorldDataWriter().AddRecords(wd::kVariables, Variables()).Build());
    files.Add(maps + "Creatures.vwd", fixtures::WorldDataWriter().AddRecords(wd::kCreature, creatures).Build());
    files.Add(maps + "Objects.vwd", fixtures::WorldDataWriter().AddRecords(wd::kObject, objects).Build());
    std::vector<std::vector<uint8_t>> traps = {spotRecord};
    if (invaded)
        traps.push_back(breakableRecord);
    files.Add(maps + "Traps.vwd", fixtures::WorldDataWriter().AddRecords(wd::kTrap, traps).Build());
    files.Add(maps + "Players.vld", fixtures::WorldDataWriter().AddRecords(wd::kPlayer, players).Build());
    files.Add(maps + "Map.vld", fixtures::WorldDataWriter().AddMap(map).Build());
    files.Add(maps + "Things.vld", fixtures::WorldDataWriter().AddThings(Things(invasion)).Build());
    files.Add(maps + "Triggers.vld",
              fixtures::WorldDataWriter().AddTriggers(Triggers(invaded)).Build());
    return files;
}

int WriteSample2Level(const std::filesystem::path& installFolder, std::string* why)
{
    return WriteLevelFolder(MakeSample2LevelFiles(Sample2Invasion::kWith), installFolder, "second sample level", why);
}

} // namespace tools
