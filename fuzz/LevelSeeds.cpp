// Seeds of fuzz_level made from Scripted1's content: its definitions in one
// file and its players, map, things and triggers files, packed as the
// target reads its input (a count of listed files, the lengths, the files).
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzWorld.h"
#include "SeedFormats.h"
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
}

} // namespace fuzzing
