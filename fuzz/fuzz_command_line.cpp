// Fuzzes the program's command line: the input is split at line ends into
// at most 32 arguments (after the program's name), which ApplyCommandLineOptions
// applies to the settings, the packet recorder and the start-up record, and
// each of which ParseOptionNumber reads as an option's number. A crash, an
// overrun, a text field left without its terminator, or a number that does
// not read back as itself is a fault.
//
// The settings write nothing (every registry change fails as on a disc that
// cannot be written) and the recordings that -PSAVE and -PLOAD name are
// made and looked for in the run's private folder.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/CommandLineOptions.h"
#include "app/StartupState.h"
#include "game/loop/PacketRecorder.h"
#include "library/ErrorReport.h"
#include "library/FilePath.h"
#include "library/Settings.h"
#include "platform/Registry.h"

namespace {

constexpr size_t kMaxArguments = 32;

void SetUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // The run's private folder (TMPDIR, set by the shared set-up) is the
    // program's folder: recordings and patch folders are looked for there.
    const char* folder = std::getenv("TMPDIR");
    SetBaseDirectory(folder && *folder ? folder : "/tmp");
    platform::SetRegistryWritesFail(true);
    platform::SetRegistryLogHook([](const char*) {});
}

bool Terminated(const char* text, size_t size)
{
    return std::memchr(text, 0, size) != nullptr;
}

bool Terminated(const char16_t* text, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        if (text[i] == 0)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetUpOnce();
    std::vector<std::string> arguments = {"deeps"};
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            arguments.push_back(current);
            current.clear();
            if (arguments.size() > kMaxArguments)
                break;
        } else if (data[i] != 0) {
            current.push_back(char(data[i]));
        }
    }
    if (!current.empty() && arguments.size() <= kMaxArguments)
        arguments.push_back(current);

    for (const std::string& argument : arguments) {
        const int32_t number = ParseOptionNumber(argument.c_str());
        // A number reads back as itself.
        if (ParseOptionNumber(std::to_string(number).c_str()) != number)
            std::abort();
    }

    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    StartupState state;
    ApplyCommandLineOptions(int(arguments.size()), argv.data(), state);

    CSettings& settings = GetSettings();
    if (!Terminated(settings.Game.LevelName, sizeof settings.Game.LevelName / sizeof settings.Game.LevelName[0]) ||
        !Terminated(settings.Player.LanguageName, sizeof settings.Player.LanguageName) ||
        !Terminated(settings.Paths.CDPath, sizeof settings.Paths.CDPath))
        std::abort();
    // A level that -LEVEL or a recording's header gave is a plain name.
    if (settings.Game.LevelFromCommandLine && !GetPacketRecorder().IsPlayingBack()) {
        char narrow[CGameSettings::kNameLength * 4];
        size_t used = 0;
        for (const char16_t* c = settings.Game.LevelName; *c && used + 1 < sizeof narrow; ++c)
            narrow[used++] = char(*c < 0x80 ? *c : '_');
        narrow[used] = 0;
        if (settings.Game.LevelName[0] != u'\0' && std::strcmp(narrow, "LEVEL") != 0 && !IsPlainFileName(narrow))
            std::abort();
    }

    // The next input starts from the same place.
    GetPacketRecorder().Close();
    GetPacketRecorder().QuitTurn = 0;
    GetPacketRecorder().TurnsPerFrame = 0;
    settings.Game.LevelFromCommandLine = 0;
    settings.Game.PetDungeonFromCommandLine = 0;
    settings.Game.SetLevelName(u"LEVEL");
    g_LibraryLogs.errorScreens = 1;
    return 0;
}
