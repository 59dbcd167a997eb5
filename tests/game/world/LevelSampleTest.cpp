// The sample level "Sample1": it loads headless, the level checksum equals
// one rebuilt from the records the writer wrote, and its level and world
// checksums and a short scenario's per-turn records are pinned. Later
// issues add creatures, objects and traps to Sample1 and re-record these
// values on purpose.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/support/ScenarioDriver.h"
#include "game/things/EffectGenerator.h"
#include "game/world/LevelTestSupport.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "tools/SampleLevel.h"

namespace {

namespace wd = fixtures::worlddata;
using leveltest::AppendFlags;
using leveltest::SignedByteSum;

// The pinned values of Sample1.
// The level checksum counts the nine creature records and the eight object
// records of its things file (and the fourth player's record) and the five
// shot definitions; its door's record, the boulder trap's shot, the
// boulder's level values file (with the level's gravity, wall-hit damage,
// knocked-out health and slap force, and the rooms' gold per tile and
// sale percentage) and the six files more in its list; since its map
// builds rooms, their tiles; the level's pay-day values; the eight camera
// mode definitions of its things file; the players' mana cap; and the
// loose gold on its treasury (a ninth object record) and the three water
// tiles of its map; and its workers' level values; and the level's own
// copy of the creature types with its worker's two spells and its own
// creature spells; and the rooms that keep creatures (the hearts' new
// tiles, the portal, graveyard, hatchery and player 4's treasury and lair)
// with the two hearts' room settings records; and player 3's room
// availability.
constexpr uint32_t kSampleLevelChecksum = 0x0003c504u;
// The world checksum counts the thing manager's own part since the things
// landed: Opened, the free creature list's head and the level's effect
// generator (its tag, counter and position (6144, 6144, 8192)). Since the
// sample gained its creatures, the creature table's checksum, the nine
// creatures' positions and the seed after their name and blood-colour
// draws count too; and the shot table's checksum since its shot types.
// Since it gained its objects, the object table's
// checksum, the eight objects' positions and the seed after the chicken's
// size draw and its first wandering draws. Since it gained traps and
// doors, the trap and door tables, the boulder's shot and object types and
// its door. Since it gained room types, the room type table and the six
// room floors in the terrain table. Since its map builds rooms, the four
// rooms, their tiles and their floors' mana. Since the pay day, the clock
// that the first creature starts. Since the starting gold that no heart
// takes is stored at set-up, player 3's treasury piles; since the
// treasury has loose gold lying on it and a water strip lies inside player
// 3's walls, that gold object and three water tiles. Since Sample1 has its
// own creature and creature-spell files, their tables. Since it keeps
// creatures, the portal and graveyard types and floors, the ten rooms, and
// the two furnished hearts: their objects, their health and the starting
// money stored as their gold. Player 3 may build eight room types.
constexpr uint32_t kSampleWorldChecksum = 0xc0dae61fu;

bool LoadSample(gametest::ScenarioDriver& driver)
{
    return tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()) &&
           driver.Load(tools::kSampleLevelName);
}

// The callback record of a record kind whose layout is flags then the
// stored bytes, with the fields the format does not read cleared.
std::vector<uint8_t> CallbackRecord(int32_t flags, std::vector<uint8_t> stored,
                                    const std::vector<std::pair<size_t, size_t>>& cleared = {})
{
    for (const auto& [at, count] : cleared)
        std::memset(stored.data() + at, 0, count);
    std::vector<uint8_t> out;
    AppendFlags(out, flags);
    out.insert(out.end(), stored.begin(), stored.end());
    return out;
}

std::vector<uint8_t> Header(int32_t first, int32_t second = -1, size_t size = 28)
{
    fixtures::RecordBytes header(size);
    if (second < 0) {
        header.I32(0, first);
    } else {
        header.U16(0, uint16_t(first)).U16(2, uint16_t(second));
    }
    return header.Bytes();
}

// The level checksum as the format's tables make it: every level callback
// record (flags included) and header, each byte signed; the main file's
// header, level information and file entries in each of the four passes.
uint32_t RebuildLevelChecksum(const tools::SampleLevelContent& content)
{
    uint32_t sum = 0;
    const auto& level = content.level;
    // The level information: 77 flags; the reserved 520 bytes at 4484 and
    // 2 at 25537 are not read; every text ends in a 0 character.
    std::vector<uint8_t> information = CallbackRecord(
        77, level.information, {{wd::kInfoReservedAt, wd::kInfoReservedSize}, {wd::kInfoReserved2At, 2}});
    std::vector<std::vector<uint8_t>> entries;
    for (const fixtures::FileEntry& file : level.files) {
        fixtures::RecordBytes entry(wd::kFileEntrySize);
        entry.I32(0, file.value).Text(8, file.name, 63);
        entries.push_back(CallbackRecord(2, entry.Bytes()));
    }
    for (int32_t pass = 0; pass < 4; ++pass) {
        sum += SignedByteSum(Header(int32_t(level.files.size()), int32_t(level.creatureTypes.size())));
        sum += SignedByteSum(information);
        for (const auto& entry : entries)
            sum += SignedByteSum(entry);
    }
    // The level pass: the global values, players, map, things and triggers
    // files (the terrain file has no level records).
    sum += SignedByteSum(Header(int32_t(content.variables.size())));
    for (const auto& variable : content.variables)
        sum += SignedByteSum(CallbackRecord(4, variable));
    // The level's own values file.
    sum += SignedByteSum(Header(int32_t(content.levelVariables.size())));
    for (const auto& variable : content.levelVariables)
        sum += SignedByteSum(CallbackRecord(4, variable));
    sum += SignedByteSum(Header(int32_t(content.players.size())));
    for (const auto& player : content.players)
        sum += SignedByteSum(CallbackRecord(8, player, {{204, 1}}));
    fixtures::RecordBytes mapHeader(8);
    mapHeader.I32(0, content.map.width).I32(4, content.map.height);
    sum += SignedByteSum(mapHeader.Bytes());
    for (size_t at = 0; at + 4 <= content.map.tiles.size(); at += 4) {
        std::vector<uint8_t> tile(content.map.tiles.begin() + long(at), content.map.tiles.begin() + long(at) + 4);
        tile[3] = 0;
        sum += SignedByteSum(CallbackRecord(3, tile));
    }
    // The creatures' records: their flags, the 4 bytes at 8 not read; the
    // objects' records: 6 flags, the 4 bytes at 8 and 2 at 20 not read.
    sum += SignedByteSum(Header(int32_t(content.things.things.size())));
    for (const fixtures::ThingEntry& thing : content.things.things) {
        if (thing.kind == wd::kThingObject) {
            sum += SignedByteSum(CallbackRecord(6, thing.bytes, {{8, 4}, {20, 2}}));
            continue;
        }
        // Traps and doors: 5 flags; the 4 (6) bytes at 8 and the last 1 (3)
        // not read.
        if (thing.kind == wd::kThingTrap) {
            sum += SignedByteSum(CallbackRecord(5, thing.bytes, {{8, 4}, {15, 1}}));
            continue;
        }
        if (thing.kind == wd::kThingDoor) {
            sum += SignedByteSum(CallbackRecord(5, thing.bytes, {{8, 6}, {17, 3}}));
            continue;
        }
        // Room settings: 6 flags; the 4 bytes at 12 not read.
        if (thing.kind == wd::kThingRoomSettings) {
            sum += SignedByteSum(CallbackRecord(6, thing.bytes, {{12, 4}}));
            continue;
        }
        // Camera mode definitions: 17 flags; the last byte not read.
        if (thing.kind == wd::kThingCameraMode) {
            sum += SignedByteSum(CallbackRecord(17, thing.bytes, {{83, 1}}));
            continue;
        }
        const int32_t flags = thing.kind == wd::kThingNeutralCreature ? 8
                              : thing.kind == wd::kThingHeroCreature  ? 13
                                                                      : 9;
        sum += SignedByteSum(CallbackRecord(flags, thing.bytes, {{8, 4}}));
    }
    sum += SignedByteSum(Header(0, 0, 32));   // no trigger nodes: 32 bytes of zeros
    return sum;
}

TEST(LevelSampleTest, LoadsHeadlessWithItsPlayersMapAndValues)
{
    gametest::ScenarioDriver driver;
    ASSERT_TRUE(LoadSample(driver)) << driver.Environment().ReadMessageLog();
    CWorld& world = driver.World();
    EXPECT_EQ(world.Map.Width, 32u);
    EXPECT_EQ(world.Map.Height, 32u);
    EXPECT_EQ(world.Players.NumberOfPlayersCreated, 4) << "the heroes, the neutral player, players 3 and 4";
    CPlayer* local = world.GetPlayer(world.GetLocalPlayerId());
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->Number, 3);
    EXPECT_EQ(local->Money, 3000);
    EXPECT_EQ(std::u16string(local->Name), u"Umbrex 3");
    EXPECT_EQ(world.GetViewStartTile().X, tools::kSampleViewColumn);
    EXPECT_EQ(world.GetViewStartTile().Y, tools::kSampleViewRow);
    EXPECT_EQ(std::u16string(world.GetPlayer(GoodPlayerId)->Name), u"Good Player");
    EXPECT_EQ(std::u16string(world.GetPlayer(NeutralPlayerId)->Name), u"Neutral Player");
    EXPECT_EQ(std::u16string(world.LevelTitle), u"First Cavern");

    // Terrains 1 to 8, the ten room floors, the worn wall and the level's
    // own claimed floor (the same id again) in a table of twenty-one
    // places; the map as drawn.
    EXPECT_EQ(world.GetTerrainTypeCapacity(), 21);
    EXPECT_EQ(world.GetNumberOfTerrainTypes(), 20);
    EXPECT_EQ(world.GetMapElement(0, 0)->TerrainType, 1);
    EXPECT_EQ(world.GetMapElement(27, 6)->TerrainType, 6);
    EXPECT_EQ(world.GetMapElement(9, 9)->TerrainType, 8);
    EXPECT_EQ(world.GetMapElement(9, 9)->GetOwnerTag(), local->TagId);
    EXPECT_EQ(world.GetMapElement(20, 12)->TerrainType, 3);
    EXPECT_EQ(world.GetMapElement(20, 12)->GetOwnerTag(), NeutralPlayerId);
    EXPECT_EQ(world.GetWaterTerrainTypeId(), 4);
    EXPECT_EQ(world.GetLavaTerrainTypeId(), 5);

    // The global values the level sets.
    const GlobalVariables* globals = GetGlobalVariables();
    EXPECT_EQ(globals->GameTicksPerSecond(), 4);
    // -40 a second (health taken off), 4 turns a second.
    EXPECT_EQ(globals->GetI32(kVariableDiggingOthersWalls), -10);
    EXPECT_EQ(globals->HandCapacity, 16);
    EXPECT_EQ(globals->GeneratedSpecialsLimit, 3);
    EXPECT_EQ(globals->GeneratedSpecialsInterval, 120u);
    EXPECT_EQ(globals->TremorDamage, 100);
    EXPECT_EQ(globals->BattleMusicLow, 200u);
    EXPECT_EQ(globals->BattleMusicMiddle, 500u);
    EXPECT_EQ(globals->BattleMusicHigh, 1000u);
    EXPECT_EQ(globals->GetU32(kVariableHeartHealth), 10000u);
    EXPECT_EQ(local->MaxNumberOfThingsInHand, 16);
    // Its own values file gives the values that make things fall and land,
    // walls take hits, the knocked-out bleed and slaps push.
    EXPECT_EQ(globals->Gravity, 4);
    EXPECT_EQ(globals->WallHitDamage, 20);
    EXPECT_EQ(globals->KnockedOutHealth, 10);
    EXPECT_EQ(world.GetSlapForce(), 256);

    // The finishing pass made the map's effect generator over the inner
    // 30 x 30 tiles; every tile that is not indestructible, water or lava
    // counts terrain 8's mana values.
    EXPECT_EQ(world.Things.GetCount(kThingEffectGenerator), 1);
    EXPECT_GT(world.GetPotentialMaxMana(), 0);
    EXPECT_EQ(world.GetPotentialMaxMana(), 5 * world.GetPotentialManaGain());
    EXPECT_EQ(world.NumberOfNonUniqueCreatureDescriptors, 31);
    EXPECT_EQ(driver.Manager().TurnsPerSecond, GetSettings().Game.GameSpeed < 2 ? 2 : std::min(GetSettings().Game.GameSpeed, 16));
    // Nothing was wrong with it.
    EXPECT_EQ(driver.Environment().ReadMessageLog().find("Level"), std::string::npos)
        << driver.Environment().ReadMessageLog();
}

TEST(LevelSampleTest, ItsRoomTypesLoad)
{
    gametest::ScenarioDriver driver;
    ASSERT_TRUE(LoadSample(driver)) << driver.Environment().ReadMessageLog();
    CWorld& world = driver.World();
    // The ten room types, each on its own floor, with the level's sale
    // percentage (50) and the light of its tiles.
    EXPECT_EQ(world.GetNumberOfRoomTypes(), 10);
    const std::map<uint8_t, std::tuple<uint8_t, uint16_t, uint8_t>> types = {
        {1, {9, 50, 2}}, {2, {10, 40, 2}},  {4, {11, 60, 2}}, {5, {12, 0, 8}},
        {6, {13, 80, 5}}, {8, {14, 30, 3}}, {3, {18, 0, 2}},  {14, {19, 60, 2}},
    };
    for (const auto& [id, values] : types) {
        const RoomDefinition* type = world.GetRoomType(id);
        ASSERT_NE(type, nullptr) << int(id);
        EXPECT_EQ(type->FloorTerrainId, std::get<0>(values)) << int(id);
        EXPECT_EQ(type->CostPerTile, std::get<1>(values)) << int(id);
        EXPECT_EQ(type->TileKind, std::get<2>(values)) << int(id);
        EXPECT_EQ(type->GetSellValue(), std::get<1>(values) / 2) << int(id);
        EXPECT_EQ(world.FindRoomTypeIdByKey(std::get<0>(values)), id);
        EXPECT_NE(type->LightRadius, 0u) << int(id);
    }
    EXPECT_EQ(world.GetRoomType(8)->Flags & kRoomFlagOnWater, kRoomFlagOnWater);

    // The level's gold per treasury and heart tile.
    EXPECT_EQ(GetGlobalVariables()->GetU32(24), 1000u);
    EXPECT_EQ(GetGlobalVariables()->GetU32(178), 1000u);
    // The level's rooms: player 3's treasury (6 tiles), lair (6), heart
    // (25), portal (9), graveyard (6) and hatchery (9), the neutral library
    // (4) and player 4's heart (25), treasury (6) and lair (4).
    EXPECT_EQ(world.Rooms.NumberOfRooms, 10);
    const struct {
        int32_t column, row;
        uint8_t type;
        int32_t size;
        int32_t player;
    } rooms[] = {{9, 6, 1, 6, tools::kSampleLocalPlayer}, {6, 11, 2, 6, tools::kSampleLocalPlayer},
                 {1, 1, 5, 25, tools::kSampleLocalPlayer}, {7, 1, 3, 9, tools::kSampleLocalPlayer},
                 {11, 1, 14, 6, tools::kSampleLocalPlayer}, {1, 7, 4, 9, tools::kSampleLocalPlayer},
                 {18, 15, 6, 4, 2}, {26, 12, 5, 25, tools::kSampleRival}, {26, 17, 1, 6, tools::kSampleRival},
                 {29, 17, 2, 4, tools::kSampleRival}};
    for (const auto& expected : rooms) {
        const CRoom* room = world.Rooms.GetRoom(world.GetMapElement(expected.column, expected.row)->GetRoomTag());
        ASSERT_NE(room, nullptr) << expected.column << "," << expected.row;
        EXPECT_EQ(room->TypeId, expected.type);
        EXPECT_EQ(room->Size, expected.size);
        ASSERT_NE(room->GetOwner(), nullptr);
        EXPECT_EQ(room->GetOwner()->Number, expected.player);
    }
    // Nothing was wrong with them.
    EXPECT_EQ(driver.Environment().ReadMessageLog().find("Room"), std::string::npos)
        << driver.Environment().ReadMessageLog();
}

TEST(LevelSampleTest, LevelChecksumIsRebuiltFromTheWritersRecords)
{
    gametest::ScenarioDriver driver;
    ASSERT_TRUE(LoadSample(driver));
    EXPECT_EQ(driver.World().LevelChecksum, RebuildLevelChecksum(tools::MakeSampleLevelContent()));
}

TEST(LevelSampleTest, LevelAndWorldChecksumsAreGolden)
{
    gametest::ScenarioDriver driver;
    ASSERT_TRUE(LoadSample(driver));
    EXPECT_EQ(driver.World().LevelChecksum, kSampleLevelChecksum);
    EXPECT_EQ(driver.World().ComputeChecksum(), kSampleWorldChecksum);
}

TEST(LevelSampleTest, FilesAreTheSameOnEveryRun)
{
    const auto first = tools::MakeSampleLevelFiles().Files();
    const auto second = tools::MakeSampleLevelFiles().Files();
    EXPECT_EQ(first, second);
    ASSERT_EQ(first.count("data/editor/Maps/Sample1.vwd"), 1u);
    EXPECT_EQ(first.size(), 19u);
    ASSERT_EQ(first.count("data/editor/Creatures.vwd"), 1u);
    EXPECT_EQ(first.count("data/editor/Rooms.vwd"), 1u);
    EXPECT_EQ(first.count("data/editor/Maps/Sample1Terrain.vwd"), 1u);
    EXPECT_EQ(first.count("data/editor/Maps/Sample1CreatureSpells.vwd"), 1u);
}

} // namespace

namespace {

TEST(LevelSampleTest, ScenarioTurnsAreGolden)
{
    // With generated specials on, every turn draws where a special would
    // go (the world's generated specials are of types Sample1 does not
    // define, so none is placed): the seed
    // moves each turn while the world stays as loaded. The level's effect
    // generator draws its effect slot every turn too (its slots are empty,
    // so it tries again the next turn).
    // With saveAndReload the whole game is saved after every turn and
    // read into a fresh world.
    auto run = [](bool saveAndReload) {
        gametest::ScenarioDriver::Options options;
        options.GenerateSpecials = 1;
        gametest::ScenarioDriver driver(std::move(options));
        EXPECT_TRUE(LoadSample(driver));
        driver.SetSaveAndReload(saveAndReload);
        driver.Run(40);
        EXPECT_TRUE(driver.SaveReloadFaults().empty())
            << (driver.SaveReloadFaults().empty() ? "" : driver.SaveReloadFaults().front());
        return driver.Records();
    };
    const std::vector<gametest::TurnRecord> records = run(false);
    ASSERT_EQ(records.size(), 40u);
    // The creatures drew their names and blood colours at load and live
    // their turns: idle states, needs, the neutral claim. The chicken drew
    // its size at load and draws as it wanders.
    const gametest::TurnRecord first{1, 0xdf30570bu, 0x5fd5b1b7u, 0xc9cc85bdc4b7f5fbull, 1};
    const gametest::TurnRecord last{40, 0x2a896accu, 0xab30d602u, 0x0256d173ec201803ull, 1};
    EXPECT_EQ(records.front(), first);
    EXPECT_EQ(records.back(), last);
    EXPECT_EQ(gametest::ScenarioDriver::Fingerprint(records), 0x28d68025b6bf873full);
    // The same turns read into a fresh world after every turn record the
    // same values.
    EXPECT_EQ(gametest::ScenarioDriver::FirstDivergence(records, run(true)), "");
}

} // namespace
