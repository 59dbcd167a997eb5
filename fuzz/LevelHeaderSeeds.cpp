// Seeds of fuzz_level_header: a map's three header files as the fixture
// writer makes them, and damaged forms of the main file.
#include <cstdint>
#include <vector>

#include "SeedFormats.h"
#include "fixtures/LevelHeaderWriter.h"

namespace fuzzing {

void AddLevelHeaderSeeds(std::vector<Seed>& seeds)
{
    const std::string format = "level_header";
    fixtures::LevelHeaderSpec spec;
    spec.fileName = "fuzzed";
    spec.description = u"A seeded map.";
    spec.flags = fixtures::kLevelFlagSkirmish | fixtures::kLevelFlagMultiplayer | fixtures::kLevelFlagPetDungeon;
    spec.players = 4;
    spec.width = 3;
    spec.height = 2;
    spec.speeches = {1, 2, 3, 4, 5};
    const std::vector<uint8_t> main = fixtures::LevelHeaderMainFile(spec);
    seeds.push_back({format, "main_file", main});
    seeds.push_back({format, "map_file", fixtures::LevelHeaderMapFile(spec)});
    seeds.push_back({format, "players_file", fixtures::LevelHeaderPlayersFile(spec)});
    seeds.push_back({format, "main_file_cut", std::vector<uint8_t>(main.begin(), main.begin() + 400)});
    // The name and description filled to their ends with no terminator.
    fixtures::LevelHeaderSpec full = spec;
    full.recordName = std::u16string(64, u'n');
    full.description = std::u16string(1024, u'd');
    seeds.push_back({format, "unterminated_texts", fixtures::LevelHeaderMainFile(full)});
    fixtures::LevelHeaderSpec none = spec;
    none.players = 0;
    seeds.push_back({format, "no_players", fixtures::LevelHeaderPlayersFile(none)});
}

} // namespace fuzzing
