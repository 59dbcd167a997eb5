// Fuzzes the entry console's typed commands: the input is split at line
// ends into lines of at most 200 characters, each typed into the console
// of an entered entry component (on a headless 640 x 480 display) and
// executed with Enter, then one frame is drawn. The commands choose levels,
// video modes, 3-D devices and engines and drive the packet recorder; the
// components they switch to are stand-ins that only note it. A crash, a
// hang, an overrun or a level name that is not a plain file name is a fault.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/EntryComponent.h"
#include "game/loop/PacketRecorder.h"
#include "library/Component.h"
#include "library/Console.h"
#include "library/Display.h"
#include "library/FilePath.h"
#include "library/LibraryCore.h"
#include "library/Settings.h"
#include "library/TextConvert.h"
#include "platform/Display.h"
#include "platform/Registry.h"

namespace {

constexpr size_t kMaxLines = 16;
constexpr size_t kMaxLineLength = 200;

class StandInComponent : public CComponent {
public:
    int Init() override { return 1; }
    void Shutdown() override {}
    int Enter() override { return 1; }
    void Leave() override {}
    CComponent* Run() override { return nullptr; }
};

CEntryComponent* g_entry = nullptr;

void SetUpOnce()
{
    if (g_entry)
        return;
    const char* folder = std::getenv("TMPDIR");
    SetBaseDirectory(folder && *folder ? folder : "/tmp");
    platform::SetRegistryWritesFail(true);
    platform::SetRegistryLogHook([](const char*) {});
    platform::SetDesktopDisplayModeOverride(1280, 1024, 32);
    CVideoSettings& video = GetSettings().Video;
    video.ScreenWidth = 640;
    video.ScreenHeight = 480;
    video.ScreenDepth = 16;
    video.ScreenWindowed = 1;
    if (GetDisplay().Open() != 1)
        std::abort();
    static StandInComponent game;
    static StandInComponent network;
    static StandInComponent frontEnd;
    RegisterComponent(kGameComponent, &game);
    RegisterComponent(kNetworkComponent, &network);
    RegisterComponent(kFrontEndComponent, &frontEnd);
    static CEntryComponent entry;
    entry.ProcessorHasMmx = [] { return true; };
    if (entry.Init() != 1 || entry.Enter() != 1)
        std::abort();
    g_entry = &entry;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetUpOnce();
    CEntryComponent& entry = *g_entry;
    size_t lines = 0;
    size_t at = 0;
    while (at < size && lines < kMaxLines) {
        size_t end = at;
        while (end < size && data[end] != '\n' && end - at < kMaxLineLength)
            ++end;
        GetConsole().Clear();
        for (size_t i = at; i < end; ++i)
            GetConsole().HandleChar(int32_t(data[i]));
        entry.HandleKey(kEntryScanEnter, 8, 0);
        ++lines;
        at = end + 1;
    }
    entry.RunFrame();

    // Whatever was typed, the level to start is a plain name.
    char name[CGameSettings::kNameLength * 3];
    if (WideToNarrow(GetSettings().Game.LevelName, name, int(sizeof name)) == 1 && name[0] && !IsPlainFileName(name))
        std::abort();

    // The next input starts from the same place.
    entry.ClearExit();
    SetCloseRequested(0);
    GetPacketRecorder().Close();
    GetPacketRecorder().TurnsPerFrame = 0;
    GetSettings().Game.SetLevelName(u"LEVEL");
    return 0;
}
