// Fuzzes the level catalogue's header reads: any bytes as each of a map's
// three header files ("<name>.vwd", "<name>Map.vld", "<name>Players.vld")
// in a private maps folder, read by ReadLevelHeaderFile into one entry and
// by the briefing's ReadLevelHeader; then the whole catalogue is built from
// the folder. Every text read must end within its field, and every list
// must end with its end mark.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frontend/FrontEndComponent.h"
#include "frontend/LevelBriefing.h"
#include "frontend/LevelSelection.h"
#include "library/DiscFile.h"
#include "library/Settings.h"

namespace {

template <size_t N>
bool Ended(const char16_t (&field)[N])
{
    for (char16_t c : field)
        if (c == 0)
            return true;
    return false;
}

const std::string& MapsFolder()
{
    static const std::string folder = [] {
        // The private run folder of the fuzz set-up stands for the editor
        // folder.
        const char* temp = std::getenv("TMPDIR");
        std::string editor = std::string(temp && *temp ? temp : "/tmp") + "/";
        std::snprintf(GetSettings().Paths.EditorPath, sizeof GetSettings().Paths.EditorPath, "%s", editor.c_str());
        const std::string maps = editor + "Maps/";
        int32_t result = 0;
        DiscCreateDirectory(&result, maps.c_str());
        return maps;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CFrontEndComponent* frontEnd = new CFrontEndComponent;
    const std::string& maps = MapsFolder();
    for (const char* suffix : {".vwd", "Map.vld", "Players.vld"}) {
        int32_t result = 0;
        const std::string path = maps + "fuzzed" + suffix;
        if (SaveWholeFile(&result, path.c_str(), data, int32_t(size)) != 0)
            return 0;
    }
    LevelEntry entry;
    for (const char* suffix : {"Map.vld", "Players.vld", ".vwd"})
        ReadLevelHeaderFile((maps + "fuzzed" + suffix).c_str(), entry);
    if (!Ended(entry.Name) || !Ended(entry.Description))
        std::abort();
    ReadLevelHeader("fuzzed");
    PrepareFrontEndData(*frontEnd);
    for (const LevelEntry& listed : GetLevelCatalogue().Entries)
        if (!Ended(listed.Name) || !Ended(listed.Description))
            std::abort();
    for (const std::vector<char16_t>& list : GetLevelCatalogue().Lists)
        if (list.empty() || list.back() != 0xFFFF)
            std::abort();
    for (LevelList list : {LevelList::Multiplayer, LevelList::Skirmish, LevelList::PetDungeon})
        for (int32_t row = 0; row < CountLevelListRows(list); ++row)
            if (!GetLevelListField(list, kLevelListFields * row + 3))
                std::abort();
    FreeLevelCatalogue();
    return 0;
}
