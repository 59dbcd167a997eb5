// Seeds of fuzz_level made from Scripted1's content: its definitions in one
// file and its players, map, things and triggers files, packed as the
// target reads its input (a count of listed files, the lengths, the files).
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "FuzzWorld.h"
#include "SeedFormats.h"
#include "fixtures/ComputerPlayerSettingsWriter.h"
#include "library/ByteStream.h"

namespace fuzzing {

namespace wd = fixtures::worlddata;

namespace {

template <typename T>
std::vector<T> Joined(std::vector<T> a, const std::vector<T>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<uint8_t> Packed(const std::vector<std::vector<uint8_t>>& files)
{
    ByteWriter out;
    out.U8(uint8_t(files.size() - 1));
    for (const std::vector<uint8_t>& file : files)
        out.U32(uint32_t(file.size()));
    for (const std::vector<uint8_t>& file : files)
        out.Bytes(file.data(), file.size());
    return out.Take();
}

} // namespace

void AddLevelSeeds(std::vector<Seed>& seeds)
{
    const ScriptedLevelContent scripted = MakeScriptedLevelContent();
    const tools::SampleLevelContent& content = scripted.level;
    fixtures::LevelChunk main = content.level;
    main.files = {{0, "data\\editor\\Maps\\F1.vwd"},
                  {0, "data\\editor\\Maps\\F2.vld"},
                  {0, "data\\editor\\Maps\\F3.vld"},
                  {0, "data\\editor\\Maps\\F4.vld"},
                  {0, "data\\editor\\Maps\\F5.vld"}};
    const std::vector<uint8_t> definitions =
        fixtures::WorldDataWriter()
            .AddRecords(wd::kTerrain, content.terrains)
            .AddRecords(wd::kVariables, Joined(content.variables, content.levelVariables))
            .AddRecords(wd::kCreature, content.creatureTypes)
            .AddRecords(wd::kShot, Joined(content.shotTypes, content.levelShotTypes))
            .AddRecords(wd::kObject, content.objectTypes)
            .AddRecords(wd::kTrap, content.trapTypes)
            .AddRecords(wd::kDoor, content.doorTypes)
            .Build();
    const std::vector<std::vector<uint8_t>> files = {
        fixtures::WorldDataWriter().AddLevel(main).Build(),
        definitions,
        fixtures::WorldDataWriter().AddRecords(wd::kPlayer, content.players).Build(),
        fixtures::WorldDataWriter().AddMap(content.map).Build(),
        fixtures::WorldDataWriter().AddThings(content.things).Build(),
        fixtures::WorldDataWriter().AddTriggers(scripted.triggers).Build(),
    };
    seeds.push_back({"level", "scripted", Packed(files)});

    // The same level with player 3 played by a computer player whose
    // settings are odd: no room size, no worker ratio, unknown room types,
    // an inverted build area, every budget, a skill and breach count past
    // their widths and the least start mana; then a room side of 1.
    fixtures::ComputerPlayerSettingsFields odd;
    odd.tendancySpeed = 255;
    odd.defaultRoomSize = 0;
    odd.tilesPerImpRatio = 0;
    odd.tilesLeftBetweenRooms = 0xFF;
    odd.openness = 0;
    const uint8_t oddRooms[15] = {200, 255, 0x85, 229, 3, 0, 0x80, 1, 2, 4, 6, 7, 10, 13, 26};
    for (size_t i = 0; i < 15; ++i)
        odd.roomList[i] = oddRooms[i];
    odd.maxBuildArea[0] = 65535;
    odd.maxBuildArea[1] = 65535;
    odd.flags = 0x5A;
    odd.iaCreatureSkillLevel = 255;
    odd.breachAtXPoints = 255;
    odd.startMana = INT32_MIN;
    odd.tendancyMoney = 65535;
    odd.probabilityOfMovingCreatureForResearch = 0;
    odd.useSightOfEvil = 3;
    odd.automaticallyBuildBiggerLair = 1;
    fixtures::ComputerPlayerSettingsFields sideOfOne = odd;
    sideOfOne.defaultRoomSize = 1;
    sideOfOne.tilesLeftBetweenRooms = 0;
    sideOfOne.maxBuildArea[0] = 0;
    sideOfOne.maxBuildArea[1] = 0;
    sideOfOne.startMana = 0;
    // The magic and defences at the ends of their tuning: every spell,
    // trap and door setting past its width, calls to arms at any threat and
    // the most mana; then every chance at its least and the call's
    // threshold out of reach.
    fixtures::ComputerPlayerSettingsFields extremeMagic;
    extremeMagic.tendancySpeed = 255;
    extremeMagic.flags = 0xFF;
    extremeMagic.useUmbrexSpells = 255;
    extremeMagic.spellPreference = 255;
    extremeMagic.attackingVsDefensiveSpellPreference = 255;
    extremeMagic.useSightOfEvil = 2;
    extremeMagic.trapAndDoorUsage = 255;
    extremeMagic.trapVsDoorPreference = 255;
    extremeMagic.doorPreference = 255;
    extremeMagic.aggressiveVsDefensiveTrapPreference = 255;
    extremeMagic.boulderTrapsOnLongCorridors = 0xFFFFFFFF;
    extremeMagic.baCallToArmsValue = 0;
    extremeMagic.removeCallToArmsAfter = 65535;
    extremeMagic.callToArmsUsage = 255;
    extremeMagic.specialRange = 255;
    extremeMagic.specialSearchChance = 255;
    extremeMagic.specialFindChance = 255;
    extremeMagic.startMana = INT32_MAX;
    fixtures::ComputerPlayerSettingsFields leastMagic = extremeMagic;
    leastMagic.useUmbrexSpells = 0;
    leastMagic.spellPreference = 0;
    leastMagic.attackingVsDefensiveSpellPreference = 0;
    leastMagic.useSightOfEvil = 1;
    leastMagic.trapVsDoorPreference = 0;
    leastMagic.doorPreference = 0;
    leastMagic.aggressiveVsDefensiveTrapPreference = 0;
    leastMagic.boulderTrapsOnLongCorridors = 0;
    leastMagic.baCallToArmsValue = 65535;
    leastMagic.removeCallToArmsAfter = 0;
    leastMagic.startMana = INT32_MIN;
    for (const auto& [name, fields] : {std::pair{"computer_odd_settings", odd}, std::pair{"computer_side_of_one", sideOfOne},
                                       std::pair{"computer_extreme_magic", extremeMagic},
                                       std::pair{"computer_least_magic", leastMagic}}) {
        std::vector<std::vector<uint8_t>> players = content.players;
        const std::vector<uint8_t> settings = fixtures::WriteComputerPlayerSettings(fields);
        for (std::vector<uint8_t>& record : players) {
            if (record.size() < 8 + settings.size() || record[168] != 3)
                continue;
            record[4] = 1;   // the computer flag
            std::copy(settings.begin(), settings.end(), record.begin() + 8);
        }
        std::vector<std::vector<uint8_t>> computerFiles = files;
        computerFiles[2] = fixtures::WorldDataWriter().AddRecords(wd::kPlayer, players).Build();
        seeds.push_back({"level", name, Packed(computerFiles)});
    }
}

} // namespace fuzzing
