// Fuzzes the level load: one input is cut into a level's main file and up
// to six listed files, which are written below a private install folder;
// then a world is attached and loads the level through all four passes
// and the finishing pass, and its checksum is taken. Any result is fine; a
// crash, hang or overrun is not.
//
// Input: byte 0 gives the number of listed files (its value mod 7); then
// one little-endian 32-bit length for the main file and one for each listed
// file (lengths past the input's end are cut); then the files' bytes in
// that order. The main file is "data/editor/Maps/Fuzz.vwd"; listed file i
// (1 to 6) is "data/editor/Maps/F<i>.vwd" for i = 1 and "F<i>.vld" for the
// others, which the seed corpus's main files list as
// "data\editor\Maps\F<i>...". Listed files the input does not give are
// missing.
#include "game/loop/GameManager.h"
#include "game/players/Player.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "library/ErrorReport.h"
#include "library/FilePath.h"
#include "library/LogFile.h"
#include "library/Settings.h"
#include "library/StringHelpers.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int32_t kMaxListed = 6;

// The private install folder, made once and removed at exit.
class InstallFolder {
public:
    InstallFolder()
    {
        const char* base = std::getenv("TMPDIR");
        m_root = std::filesystem::path(base && *base ? base : "/tmp") /
                 ("deeps-fuzz-level-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_root / "data" / "editor" / "Maps");
        const std::string root = m_root.string() + "/";
        SetBaseDirectory(root.c_str());
        g_LibraryLogs.CloseLogs();
        SetLogDirectory(root.c_str());
        const std::string editor = root + "data\\editor\\";
        StringCopy(GetSettings().Paths.EditorPath, sizeof GetSettings().Paths.EditorPath, editor.c_str());
        GetSettings().Game.LocalPlayerNumber = 3;
    }
    ~InstallFolder()
    {
        g_LibraryLogs.CloseLogs();
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    std::filesystem::path File(const std::string& name) const { return m_root / "data" / "editor" / "Maps" / name; }

private:
    std::filesystem::path m_root;
};

InstallFolder& Folder()
{
    static InstallFolder folder;
    return folder;
}

std::string ListedName(int32_t i) { return "F" + std::to_string(i) + (i == 1 ? ".vwd" : ".vld"); }

void WriteOrRemove(const std::filesystem::path& path, const uint8_t* data, size_t size, bool present)
{
    std::error_code ec;
    if (!present) {
        std::filesystem::remove(path, ec);
        return;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InstallFolder& folder = Folder();
    if (size == 0)
        return 0;
    const int32_t listed = data[0] % (kMaxListed + 1);
    size_t at = 1;
    size_t lengths[kMaxListed + 1] = {};
    for (int32_t i = 0; i <= listed; ++i) {
        uint32_t length = 0;
        for (int32_t b = 0; b < 4; ++b)
            length |= uint32_t(at + size_t(b) < size ? data[at + size_t(b)] : 0) << (8 * b);
        at += 4;
        lengths[i] = length;
    }
    for (int32_t i = 0; i <= kMaxListed; ++i) {
        const bool present = i <= listed;
        const size_t start = std::min(at, size);
        const size_t length = present ? std::min(lengths[i], size - start) : 0;
        WriteOrRemove(folder.File(i == 0 ? "Fuzz.vwd" : ListedName(i)), data + start, length, present);
        at = start + length;
    }

    static CWorld world;
    static CGameManager manager;
    ResetTagHint();
    manager.GameTurn = 1;
    if (manager.AttachWorld(&world) == 1) {
        world.LoadLevel("Fuzz");
        // A level's computer players take a few turns on whatever settings
        // it gave them: none may hang or divide by zero.
        for (int32_t number = 3; number <= 7; ++number) {
            CPlayer* player = world.Players.FindLivePlayer(number);
            if (player && player->ComputerPlayerOn && player->ComputerPlayer)
                for (int32_t turn = 0; turn < 3; ++turn)
                    player->ComputerPlayer->ProcessTurn();
        }
        volatile uint32_t checksum = world.ComputeChecksum();
        (void)checksum;
        manager.DetachWorld();
    }
    return 0;
}
