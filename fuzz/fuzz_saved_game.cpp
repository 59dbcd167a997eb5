// Fuzzes the saved-game reader: the input is a whole saved-game file, read
// into a world that holds the sample level "Sample1" (installed once below
// a private folder), so a file that names it is read block by block over
// the level read again. The build text of the inputs is the fixed test
// text below. Any result is fine; a crash, hang or overrun is not, and a
// refused file leaves no forced tag id behind.
#include "game/loop/GameManager.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "game/world/WorldSave.h"
#include "library/ErrorReport.h"
#include "library/FilePath.h"
#include "library/LogFile.h"
#include "library/Settings.h"
#include "library/StringHelpers.h"
#include "tools/SampleLevel.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// The build text the seed corpus was written with.
constexpr const char* kCorpusBuildText = "Jan  2 2026"
                                         "03:04:05";

class InstallFolder {
public:
    InstallFolder()
    {
        const char* base = std::getenv("TMPDIR");
        m_root = std::filesystem::path(base && *base ? base : "/tmp") /
                 ("deeps-fuzz-saved-game-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_root / "Data");
        const std::string root = m_root.string() + "/";
        SetBaseDirectory(root.c_str());
        g_LibraryLogs.CloseLogs();
        SetLogDirectory(root.c_str());
        const std::string editor = root + "data\\editor\\";
        StringCopy(GetSettings().Paths.EditorPath, sizeof GetSettings().Paths.EditorPath, editor.c_str());
        GetSettings().Game.LocalPlayerNumber = 3;
        tools::MakeSampleLevelFiles().WriteAll(root);
        SetSavedGameBuildText(kCorpusBuildText);
    }
    ~InstallFolder()
    {
        g_LibraryLogs.CloseLogs();
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    std::string File() const { return (m_root / "input.sav").string(); }

private:
    std::filesystem::path m_root;
};

InstallFolder& Folder()
{
    static InstallFolder folder;
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InstallFolder& folder = Folder();
    {
        std::ofstream out(folder.File(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    static CWorld world;
    static CGameManager manager;
    ResetTagHint();
    manager.GameTurn = 1;
    if (manager.AttachWorld(&world) == 1) {
        if (world.ReadSavedGame(folder.File().c_str())) {
            volatile uint32_t checksum = world.ComputeChecksum();
            (void)checksum;
        }
        if (ThingTagForcedFlag != 0)
            std::abort();
        manager.DetachWorld();
    }
    return 0;
}
