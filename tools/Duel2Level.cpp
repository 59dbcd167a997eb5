#include "tools/Duel2Level.h"

#include <array>
#include <type_traits>

#include "fixtures/CreatureDefinitionWriter.h"
#include "tools/Duel1Level.h"
#include "tools/LevelFolder.h"

namespace tools {

namespace {

using fixtures::RecordBytes;
namespace wd = fixtures::worlddata;

constexpr const char* kMapsFolder = "data/editor/Maps/";
constexpr int32_t kPresetCount = 9;

// The room types a preset's room list takes on this level: the first 15
// of the world's room types (by type id) that players build or that are
// the portal; the heart (5) is neither, and the stone bridge (17) is the
// 16th.
constexpr uint8_t kPresetRoomList[15] = {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Duel1's level values, but a portal lets in as many creatures as a pool
// holds (level variable 73: the creatures one portal lets in).
constexpr int32_t kCreaturesLetIn = 20;

std::vector<std::vector<uint8_t>> Variables()
{
    std::vector<std::vector<uint8_t>> records = MakeDuel1Variables();
    records.push_back(fixtures::VariableRecord(73, kCreaturesLetIn));
    return records;
}

// Duel1's creature types, each with the sample types' arrival step (see
// kPortalArrivalStep), which Duel1's own types do not carry: a creature
// that comes through a portal steps off the portal's raised centre onto
// its flat floor.
std::vector<std::vector<uint8_t>> CreatureRecords()
{
    std::vector<std::vector<uint8_t>> records = MakeDuel1CreatureRecords();
    for (std::vector<uint8_t>& record : records)
        fixtures::SetCreatureDefinitionValue(record, fixtures::kCreatureArrivalY, fixtures::kPortalArrivalStep);
    return records;
}

// What each player may build, cast and lay (as in Duel1), and the
// creatures its portal attracts: the same for both. A preset's player
// decides to attack only with more creatures other than workers than its
// minimum (15 for presets 0, 3 and 4), so each pool holds more.
std::vector<std::vector<uint8_t>> PlayerVariables()
{
    std::vector<std::vector<uint8_t>> records;
    // Room types 1 to 17 (kind 1, code 3: available), Duel1's Umbrex
    // spells (kind 5), trap types (kind 3) and door types (kind 4), to
    // every player.
    for (int32_t room = 1; room <= 17; ++room)
        records.push_back(fixtures::VariableRecord(2, 1, room, 3));
    for (int32_t spell : {1, 3, 4, 13, 20, 21})
        records.push_back(fixtures::VariableRecord(2, 5, spell, 3));
    for (int32_t trap = 1; trap <= 3; ++trap)
        records.push_back(fixtures::VariableRecord(2, 3, trap, 3));
    for (int32_t door = 1; door <= 3; ++door)
        records.push_back(fixtures::VariableRecord(2, 4, door, 3));
    // Type and count, for each player.
    const int32_t pool[][2] = {{kDuel1Warlock, 5}, {kDuel1Trainee, 8}, {kDuel1Tinker, 4}, {kDuel1Tormentor, 3}};
    for (int32_t player : {kDuel1West, kDuel1East})
        for (const auto& p : pool)
            records.push_back(fixtures::VariableRecord(1, p[0], p[1], player));
    return records;
}

} // namespace

fixtures::ComputerPlayerSettingsFields MakeDuel2PresetSettings(int32_t preset)
{
    fixtures::ComputerPlayerSettingsFields s;
    if (preset < 0 || preset >= kPresetCount)
        return s;
    const size_t n = size_t(preset);
    // One row of the preset table each, presets 0 to 8.
    auto set = [n](auto& field, const std::array<int32_t, kPresetCount>& column) {
        field = static_cast<std::remove_reference_t<decltype(field)>>(column[n]);
    };
    set(s.minimumRandomTime, {0, 15, 30, 0, 15, 30, 0, 15, 30});
    set(s.createEmptyRoomShapeAreasWhenIdle, {0, 0, 0, 0, 0, 0, 0, 0, 0});
    set(s.automaticallyBuildBiggerLair, {1, 0, 0, 0, 0, 0, 0, 0, 0});
    set(s.defaultRoomSize, {25, 16, 9, 25, 16, 12, 25, 16, 12});
    set(s.tilesLeftBetweenRooms, {2, 1, 0, 1, 1, 1, 1, 1, 1});
    set(s.sellRecentlyTakenOverRoom, {0, 0, 0, 0, 0, 0, 0, 0, 0});
    set(s.placeRoomsNextToIdeal, {0, 0, 1, 0, 0, 1, 0, 1, 1});
    set(s.buildLostRoomAfterMinimumTime, {0, 0, 0, 0, 0, 0, 0, 0, 0});
    set(s.corridorStyle, {1, 0, 0, 1, 0, 2, 2, 2, 0});
    set(s.buildNewRoomWhenMoreSpaceRequired, {0, 0, 1, 0, 0, 1, 0, 0, 1});
    set(s.neutralRoomRangeFromHeart, {25, 20, 40, 25, 20, 15, 15, 14, 13});
    set(s.neutralRoomRangeFromClaimedArea, {4, 3, 5, 3, 3, 3, 2, 2, 1});
    set(s.flexibility, {0, 0, 0, 0, 0, 0, 0, 0, 0});
    set(s.aggressiveVsDefensiveTrapPreference, {2, 2, 2, 2, 2, 2, 2, 2, 2});
    set(s.trapVsDoorPreference, {2, 2, 2, 2, 2, 2, 2, 2, 2});
    set(s.doorPreference, {0, 0, 1, 0, 0, 1, 0, 2, 1});
    set(s.boulderTrapsOnLongCorridors, {1, 1, 0, 1, 1, 0, 1, 1, 0});
    set(s.boulderTrapOnBreachRoute, {1, 1, 0, 1, 0, 0, 1, 1, 0});
    set(s.trapAndDoorUsage, {99, 70, 30, 99, 50, 25, 99, 50, 25});
    set(s.iaMinimumCreatures, {15, 10, 5, 15, 15, 15, 4, 4, 4});
    set(s.iaCreatureSkillLevel, {8, 5, 0, 8, 5, 2, 0, 0, 0});
    set(s.iaThreatSuperiority, {20, 125, 0, 100, 100, 100, 200, 200, 200});
    set(s.iaAllRoomsPlaced, {0, 0, 0, 0, 0, 0, 0, 0, 0});
    set(s.iaAllSpellsResearched, {0, 0, 0, 0, 0, 0, 0, 0, 0});
    set(s.iaOnlyAttackAttackers, {0, 0, 0, 0, 0, 1, 1, 1, 1});
    set(s.iaFirstStart, {3, 3, 2, 0, 1, 2, 0, 3, 2});
    set(s.iaFirstEnd, {2, 0, 3, 2, 1, 3, 2, 1, 3});
    set(s.breachAtXPoints, {2, 1, 1, 2, 1, 1, 1, 1, 1});
    set(s.iaUseCreatures, {50, 75, 100, 50, 40, 30, 40, 20, 10});
    set(s.neverAttack, {0, 0, 0, 0, 0, 0, 0, 1, 1});
    set(s.baThreatSuperiority, {125, 100, 50, 125, 110, 90, 150, 150, 150});
    set(s.attackingVsDefensiveSpellPreference, {2, 2, 0, 2, 2, 2, 2, 2, 2});
    set(s.baCallToArmsValue, {2000, 1500, 1000, 2150, 2000, 2500, 2000, 2500, 3500});
    set(s.imprisonPercentage, {5, 5, 0, 15, 8, 25, 15, 20, 25});
    set(s.baRemoveIfCantReinforce, {1, 1, 0, 1, 1, 0, 1, 1, 1});
    set(s.baRetreatHealth, {10, 10, 10, 20, 20, 20, 30, 30, 30});
    set(s.removeCallToArmsAfter, {240, 240, 240, 240, 240, 240, 240, 240, 240});
    set(s.removeCallToArmsEnemyCreatures, {1, 1, 1, 2, 2, 2, 5, 5, 5});
    set(s.removeCallToArmsWithinRange, {5, 5, 5, 5, 5, 5, 5, 5, 5});
    set(s.removeCallToArmsOwnCreatures, {10, 5, 1, 10, 10, 10, 4, 4, 4});
    set(s.waitBeforeAttackingAgain, {90, 90, 90, 90, 90, 90, 90, 90, 90});
    set(s.unhappyCreaturesHappy, {1, 0, 0, 1, 0, 0, 1, 0, 0});
    set(s.angryCreaturesHappy, {1, 1, 0, 1, 1, 0, 1, 1, 0});
    set(s.angryCreaturesDisposeOf, {0, 0, 1, 0, 0, 1, 0, 0, 1});
    set(s.angryDisposalMethod, {1, 1, 0, 1, 1, 0, 1, 1, 0});
    set(s.unwantedCreatureDisposeOf, {1, 0, 0, 1, 0, 0, 1, 0, 0});
    set(s.maximumImps, {20, 15, 10, 15, 10, 5, 12, 8, 4});
    set(s.useSightOfEvil, {2, 1, 2, 2, 1, 2, 2, 1, 1});
    set(s.useUmbrexSpells, {2, 2, 2, 2, 2, 2, 2, 2, 2});
    set(s.lightningInWater, {1, 0, 0, 1, 0, 0, 1, 0, 0});
    set(s.spellPreference, {2, 2, 2, 2, 2, 2, 2, 2, 2});
    set(s.callToArmsUsage, {1, 1, 2, 0, 0, 2, 0, 1, 2});
    set(s.probabilityOfMovingCreatureForResearch, {0, 1, 2, 0, 1, 2, 0, 1, 2});
    set(s.tendancyMoney, {9000, 6000, 6000, 9000, 6000, 6000, 9000, 6000, 6000});
    set(s.specialRange, {10, 8, 15, 8, 5, 2, 5, 4, 3});
    set(s.specialSearchChance, {0, 0, 0, 0, 0, 0, 0, 0, 0});
    set(s.specialFindChance, {90, 50, 20, 90, 50, 20, 90, 50, 20});
    set(s.tilesPerImpRatio, {15, 25, 35, 15, 20, 25, 15, 15, 15});
    set(s.imprisonedCreatureAction, {0, 2, 1, 0, 2, 1, 0, 3, 1});
    set(s.startMana, {100, 100, 100, 100, 100, 100, 100, 100, 100});
    set(s.tendancySpeed, {1, 1, 1, 1, 1, 1, 1, 1, 1});
    set(s.openness, {50, 50, 50, 20, 20, 20, 15, 15, 15});
    set(s.manaValue, {100, 100, 100, 100, 100, 100, 100, 100, 100});
    set(s.goldValue, {100, 100, 100, 100, 100, 100, 100, 100, 100});
    for (size_t i = 0; i < sizeof kPresetRoomList; ++i)
        s.roomList[i] = kPresetRoomList[i];
    // The whole map but its rim of rock.
    s.maxBuildArea[0] = 1;
    s.maxBuildArea[1] = 1;
    s.maxBuildArea[2] = kDuel1LevelSize - 1;
    s.maxBuildArea[3] = kDuel1LevelSize - 1;
    return s;
}

fixtures::LevelFileSet MakeDuel2LevelFiles()
{
    // Duel1's level files under Duel2's names, but for the level itself and
    // its players, things and triggers, which are Duel2's own.
    const std::string duel1 = std::string(kMapsFolder) + kDuel1LevelName;
    const std::string maps = std::string(kMapsFolder) + kDuel2LevelName;
    const fixtures::LevelFileSet duel1Files = MakeDuel1LevelFiles();
    fixtures::LevelFileSet files;
    for (const auto& [path, bytes] : duel1Files.Files()) {
        if (path.compare(0, duel1.size(), duel1) != 0) {
            files.Add(path, bytes);
            continue;
        }
        const std::string suffix = path.substr(duel1.size());
        if (suffix != ".vwd" && suffix != "Creatures.vwd" && suffix != "Variables.vld" && suffix != "Players.vld" &&
            suffix != "PlayerVariables.vld" && suffix != "Things.vld" && suffix != "Triggers.vld")
            files.Add(maps + suffix, bytes);
    }

    const std::string listed = std::string("Maps\\") + kDuel2LevelName;
    RecordBytes west = fixtures::PlayerRecord(kDuel1West, kDuel1StartGold, 0, kDuel1Hearts[0].column,
                                              kDuel1Hearts[0].row, "", 1);
    const std::vector<uint8_t> settings = fixtures::WriteComputerPlayerSettings(MakeDuel2PresetSettings(kDuel2WestPreset));
    for (size_t i = 0; i < settings.size(); ++i)
        west.U8(8 + i, settings[i]);
    std::vector<std::vector<uint8_t>> players;
    players.push_back(fixtures::PlayerRecord(1, 0, 0, 0, 0, "").Bytes());
    players.push_back(fixtures::PlayerRecord(2, 0, 0, 0, 0, "").Bytes());
    players.push_back(west.Bytes());
    players.push_back(fixtures::PlayerRecord(kDuel1East, kDuel1StartGold, 0, kDuel1Hearts[1].column,
                                             kDuel1Hearts[1].row, "")
                          .Bytes());

    fixtures::LevelChunk level;
    RecordBytes information(wd::kLevelInformationSize);
    information.WideText(wd::kInfoNameAt, u"Duel2", 64);
    information.WideText(wd::kInfoTextAt, u"Two keepers, no heroes: one heart must fall.", 1024);
    information.U16(wd::kInfoTriggerRootAt, 0);
    information.U16(wd::kInfoTicksPerSecondAt, 4);
    information.U8(wd::kInfoLevelNumberAt, 0);
    information.WideText(wd::kInfoTitleAt, u"The Second Duel", 32);
    level.information = information.Bytes();
    // In Duel1's order: definitions first, the players before the map.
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
    files.Add(maps + "Creatures.vwd", fixtures::WorldDataWriter().AddRecords(wd::kCreature, CreatureRecords()).Build());
    files.Add(maps + "Variables.vld", fixtures::WorldDataWriter().AddRecords(wd::kVariables, Variables()).Build());
    files.Add(maps + "Players.vld", fixtures::WorldDataWriter().AddRecords(wd::kPlayer, players).Build());
    files.Add(maps + "PlayerVariables.vld",
              fixtures::WorldDataWriter().AddRecords(wd::kVariables, PlayerVariables()).Build());
    files.Add(maps + "Things.vld", fixtures::WorldDataWriter().AddThings(MakeDuel1Things(false)).Build());
    files.Add(maps + "Triggers.vld", fixtures::WorldDataWriter().AddTriggers(fixtures::TriggersChunk{}).Build());
    return files;
}

int WriteDuel2Level(const std::filesystem::path& installFolder, std::string* why)
{
    return WriteLevelFolder(MakeDuel2LevelFiles(), installFolder, "second duel level", why);
}

} // namespace tools
