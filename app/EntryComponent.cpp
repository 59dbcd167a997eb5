/*
 * Runs a console screen whose typed commands change settings, drive the packet recorder and the
 * display, and switch to other components. Enter registers the rows of kCommands with the
 * component as their user pointer, and Leave takes them away again. In between, Run repeats
 * RunFrame, which collects input through two callbacks, passes it to HandleKey or the console, and
 * then draws. The callbacks find the current list through the shared g_polled. Init has to run
 * before the first frame, as it fills the listener that is polled.
 */
#include "app/EntryComponent.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "game/loop/PacketRecorder.h"
#include "library/Console.h"
#include "library/DiscFile.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/FilePath.h"
#include "library/Settings.h"
#include "library/TextConvert.h"
#include "library/gfx/Draw.h"
#include "library/gfx/InputSystem.h"
#include "library/gfx/Screen.h"

namespace {

constexpr const char16_t* kFrontEndLevelName = u"FrontEnd3DLevel";
constexpr int32_t kLocalPlayerNumber = 3;
constexpr int32_t kMouseCircleRadius = 8;
constexpr int32_t kPaletteEntries = 256;

// ---- Input: gathered during the poll, handled after it ----------------------
// A key may change the screen mode, which reopens the input devices, and
// the input queue is locked while PollInput hands events out.

struct PolledInput {
    // A scan code for a key event, the character's value for a typed character.
    uint32_t code;
    uint32_t down;
    uint32_t modifiers;
    // Chooses the way after the poll: true goes to the console's HandleChar, false to HandleKey.
    // For characters down and modifiers are mere fillers and are not read.
    bool character;
};
// Points to RunFrame's local list while PollInput runs. The callbacks receive only numbers, so
// this is how they reach the list; when it is null they drop the event.
std::vector<PolledInput>* g_polled = nullptr;

// Key-up events are stored as well; HandleKey sorts them out later.
void OnKeyEx(uint32_t code, uint32_t down, uint32_t modifiers, uint32_t)
{
    if (g_polled)
        g_polled->push_back({code, down, modifiers, false});
}

// Only typed characters are kept; other window messages are dropped here.
void OnMessage(uint32_t id, uint32_t value, uint32_t, uint32_t)
{
    if (g_polled && id == kEntryCharMessage)
        g_polled->push_back({value, 1, 0, true});
}

// ---- Commands ---------------------------------------------------------------

CConsole& Console()
{
    return GetConsole();
}

CGameSettings& Game()
{
    return GetSettings().Game;
}

// user is the pointer given when the command was added, which is the component that registered it.
// Null falls back on the program's one instance.
CEntryComponent* Entry(void* user)
{
    return user ? static_cast<CEntryComponent*>(user) : &GetEntryComponent();
}

// The commands write their game settings before they call this, so that the next component finds
// them. The constant 1 serves as the command's own result.
int32_t SwitchToSlot(void* user, ComponentSlot slot)
{
    Entry(user)->SwitchTo(GetRegisteredComponent(slot));
    return 1;
}

// Does not touch the level name, so the one chosen with LEVEL stays. CommandGamePD differs only in
// the GameMode it stores.
int32_t CommandGame(int32_t, const CommandArgument*, void* user)
{
    Game().GameMode = 1;
    Game().LocalPlayerNumber = kLocalPlayerNumber;
    return SwitchToSlot(user, kGameComponent);
}

int32_t CommandGamePD(int32_t, const CommandArgument*, void* user)
{
    Game().GameMode = 4;
    Game().LocalPlayerNumber = kLocalPlayerNumber;
    return SwitchToSlot(user, kGameComponent);
}

// Replaces a level chosen earlier with LEVEL and switches off the loading of a saved game. twoD
// reaches only FrontEnd2DPreferred; CommandFE sets FrontEnd2D itself.
void ChooseFrontEnd(int32_t twoD)
{
    CGameSettings& game = Game();
    game.FrontEndActive = 1;
    game.GameMode = 1;
    game.SetLevelName(kFrontEndLevelName);
    game.LocalPlayerNumber = kLocalPlayerNumber;
    game.LoadSavedGame = 0;
    game.FrontEnd2DPreferred = twoD;
}

int32_t CommandFE(int32_t, const CommandArgument*, void* user)
{
    Game().FrontEnd2D = 1;
    ChooseFrontEnd(1);
    return SwitchToSlot(user, kGameComponent);
}

int32_t CommandFE3D(int32_t, const CommandArgument*, void* user)
{
    ChooseFrontEnd(0);
    return SwitchToSlot(user, kGameComponent);
}

int32_t CommandNetwork(int32_t, const CommandArgument*, void* user)
{
    return SwitchToSlot(user, kNetworkComponent);
}

int32_t CommandPLoad(int32_t, const CommandArgument* arguments, void*)
{
    PacketRecorder& recorder = GetPacketRecorder();
    // arguments[1] holds the value typed for the pattern's placeholder, as in the other commands
    // here that take one. The 0 asks for timed playback; PFREQ can change TurnsPerFrame
    // afterwards.
    if (!recorder.OpenForPlayback(arguments[1].text.c_str(), 0, recorder.QuitTurn)) {
        Console().Print("Packet Load setup failed - Check filename");
        return 0;
    }
    Console().Printf("PacketRecord: Loading from %s", recorder.GetFileName());
    return 1;
}

int32_t CommandPFreq(int32_t, const CommandArgument* arguments, void*)
{
    PacketRecorder& recorder = GetPacketRecorder();
    // A negative count would run no turn at all: timed playback instead.
    recorder.TurnsPerFrame = arguments[1].number < 0 ? 0 : arguments[1].number;
    // Prints the stored value, not the typed one: after "PFREQ -5" the line says 0.
    Console().Printf("PacketRecord: Render Frequency is %d", recorder.TurnsPerFrame);
    return 1;
}

int32_t CommandPSave(int32_t, const CommandArgument* arguments, void*)
{
    PacketRecorder& recorder = GetPacketRecorder();
    if (!recorder.OpenForRecording(arguments[1].text.c_str())) {
        Console().Print("Packet Save setup failed");
        return 0;
    }
    Console().Printf("PacketRecord: Saving to %s", recorder.GetFileName());
    return 1;
}

int32_t CommandPReset(int32_t, const CommandArgument*, void*)
{
    GetPacketRecorder().Close();
    Console().Print("Packet Recording Stopped");
    return 1;
}

int32_t CommandPList(int32_t, const CommandArgument*, void*)
{
    Console().Print("Packet Records:");
    char pattern[kMaxPath];
    std::snprintf(pattern, sizeof pattern, "%s\\*.sav", PacketRecorder::GetFolderName());
    QvDiscSearch search;
    int32_t result = 0;
    // With no recording found the heading stands alone and the command still counts as done.
    // DiscFindClose belongs only to a search whose first find succeeded, so this return leaves it
    // out.
    if (DiscFindFirst(&result, pattern, &search, kAttributeNormal | kAttributeReadOnly) != 0)
        return 1;
    // The first find has already filled search, so its name is printed before the next one is
    // asked for; testing first would lose that entry.
    do {
        Console().Print(search.name);
    } while (DiscFindNext(&result, &search) == 0);
    DiscFindClose(&result, &search);
    return 1;
}

struct VideoMode {
    int32_t width, height, depth, windowed;
    // A printf format with exactly one %c, which CommandVidModeList fills with '*' or a blank. Any
    // further conversion would read an argument that is not passed.
    const char* listing;
    const char* message;
};
// A row's position is the number the user types: the first row is VIDMODE 1. The numbers also
// stand in the listing texts, so a row inserted in the middle means renumbering those behind it.
const VideoMode kVideoModes[] = {
    {320, 200, 8, 0, "  %c1..320*200  8bbp", "Video Mode Set: 320*200 8bbp"},
    {640, 480, 8, 0, "  %c2..640*480  8bbp", "Video Mode Set: 640*480 8bbp"},
    {640, 480, 16, 0, "  %c3..640*480 16bbp", "Video Mode Set: 640*480 16bbp"},
    {640, 480, 16, 1, "  %c4..640*480 16bbp Windowed", "Video Mode Set: 640*480 16bbp Windowed"},
    {400, 300, 16, 0, "  %c5..400*300 16bbp", "Video Mode Set: 400*300 16bbp"},
    {400, 300, 16, 1, "  %c6..400*300 16bbp Windowed", "Video Mode Set: 400*300 16bbp Windowed"},
    {512, 384, 16, 0, "  %c7..512*384 16bbp", "Video Mode Set: 512*384 16bbp"},
    {512, 384, 16, 1, "  %c8..512*384 16bbp Windowed", "Video Mode Set: 512*384 16bbp Windowed"},
    {800, 600, 16, 0, "  %c9..800*600 16bbp", "Video Mode Set: 800*600 16bbp"},
    {800, 600, 16, 1, "  %c10..800*600 16bbp Windowed", "Video Mode Set: 800*600 16bbp Windowed"},
    {1024, 768, 16, 0, "  %c11..1024*768 16bbp", "Video Mode Set: 1024*768 16bbp"},
    {1024, 768, 16, 1, "  %c12..1024*768 16bbp Windowed", "Video Mode Set: 1024*768 16bbp Windowed"},
};
constexpr int32_t kVideoModeCount = int32_t(sizeof kVideoModes / sizeof kVideoModes[0]);

// Height is not compared: within one depth no two rows share a width but differ in height. The
// 8-bit rows are all full screen, so for them the windowed setting is left out too. At a depth of
// 32 no row is marked.
bool IsCurrentVideoMode(const VideoMode& mode)
{
    const CVideoSettings& video = GetSettings().Video;
    if (mode.depth == 8)
        return video.ScreenDepth == 8 && video.ScreenWidth == mode.width;
    return video.ScreenDepth == 16 && video.ScreenWidth == mode.width && video.ScreenWindowed == mode.windowed;
}

int32_t CommandVidModeList(int32_t, const CommandArgument*, void*)
{
    Console().Print("Available Video Modes:");
    for (const VideoMode& mode : kVideoModes) {
        char line[64];
        std::snprintf(line, sizeof line, mode.listing, IsCurrentVideoMode(mode) ? '*' : ' ');
        Console().Print(line);
    }
    return 1;
}

// Works in a fixed order: check the number, switch the display, set the palette, and only then
// store the mode. A number out of range or a refused switch returns 0 with the settings as they
// were.
int32_t CommandVidModeSet(int32_t, const CommandArgument* arguments, void* user)
{
    const int32_t n = arguments[1].number;
    if (n < 1 || n > kVideoModeCount) {
        Console().Print("Unknown Screen Mode");
        Console().Print("Change Screen Mode Failed");
        return 0;
    }
    // The typed number counts from 1: "VIDMODE 4" takes row 3, which is 640*480 at 16 bits in a
    // window. The range check above keeps the index within 0 to 11.
    const VideoMode& chosen = kVideoModes[n - 1];
    QvDisplayMode mode;
    mode.width = chosen.width;
    mode.height = chosen.height;
    mode.bitsPerPixel = chosen.depth;
    mode.windowed = chosen.windowed;
    mode.swap = 0;
    mode.hardware3D = 1;
    if (!GetDisplay().SetScreenMode(mode)) {
        Console().Print("Change Screen Mode Failed");
        return 0;
    }
    CEntryComponent* entry = Entry(user);
    // The loop below reads 4 * 256 = 1024 bytes, so an empty or shorter palette item is passed
    // over and the display's palette is left alone. Modes of 16 bits skip this step.
    if (chosen.depth == 8 && entry->Palette.GetData() &&
        entry->Palette.GetSize() >= uint32_t(kPaletteEntries * sizeof(QvPaletteEntry))) {
        QvPaletteEntry colours[kPaletteEntries];
        const uint8_t* data = entry->Palette.GetData();
        for (int32_t i = 0; i < kPaletteEntries; ++i) {
            // The item holds four bytes for each entry in the order red, green, blue, flags: entry
            // 1 comes from bytes 4 to 7, entry 255 from bytes 1020 to 1023.
            colours[i].red = data[4 * i];
            colours[i].green = data[4 * i + 1];
            colours[i].blue = data[4 * i + 2];
            colours[i].flags = data[4 * i + 3];
        }
        SetPaletteEntries(colours, 0, kPaletteEntries);
    }
    GetSettings().Video.SetScreenMode(chosen.width, chosen.height, chosen.depth, chosen.windowed, 0, 1);
    Console().Print(chosen.message);
    return 1;
}

int32_t CommandTest(int32_t, const CommandArgument*, void*)
{
    Console().Print("Started Test");
    Console().Print("Completed Test");
    return 1;
}

// Compares field by field, so padding in the structure, if there is any, cannot make equal GUIDs
// differ.
bool SameGuid(const QvGuid& a, const QvGuid& b)
{
    return std::memcmp(&a.Data1, &b.Data1, sizeof a.Data1) == 0 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

int32_t CommandD3DList(int32_t, const CommandArgument*, void*)
{
    CDisplay& display = GetDisplay();
    const CVideoSettings& video = GetSettings().Video;
    Console().Print("D3D Devices:");
    for (int32_t i = 0; i < display.GetD3DDeviceCount(); ++i) {
        QvD3DDeviceInfo info;
        // A device that gives no information is left out of the list, but i still counts it, so
        // the printed number is the index that "D3D <NUMBER>" expects.
        if (!display.GetD3DDeviceInfo(i, info))
            continue;
        Console().Printf("%c%2d: %s, %s", SameGuid(info.guid, video.D3DDeviceGuid) ? '*' : ' ', i, info.name,
                         info.description);
    }
    return 1;
}

// Has three outcomes: -1 clears the choice, a device that can be read is stored by its GUID, and
// anything else prints a refusal. It returns 1 each time, so a wrong number shows only in the
// text.
int32_t CommandD3DSelect(int32_t, const CommandArgument* arguments, void*)
{
    const int32_t n = arguments[1].number;
    CVideoSettings& video = GetSettings().Video;
    if (n == -1) {
        video.SetD3DDeviceGuid(nullptr);
        Console().Print("Cleared Selected D3D Device");
        return 1;
    }
    QvD3DDeviceInfo info;
    if (n >= 0 && GetDisplay().GetD3DDeviceInfo(n, info)) {
        video.SetD3DDeviceGuid(&info.guid);
        Console().Printf("Selected D3D Device: %s", info.name);
        return 1;
    }
    Console().Print("Invalid D3D Device Selected");
    return 1;
}

int32_t CommandEngineList(int32_t, const CommandArgument*, void* user)
{
    const int32_t current = GetSettings().Video.EngineId;
    auto mark = [current](int32_t id) { return current == id ? '*' : ' '; };
    Console().Print("Available Engines:");
    Console().Printf("  %c1..Software 2D", mark(1));
    Console().Printf("  %c2..Direct3D", mark(2));
    Console().Printf("  %c3..Software3D", mark(3));
    // The same test as in CommandEngineSet, so engine 4 is listed exactly when it can be chosen.
    if (Entry(user)->HasMmx())
        Console().Printf("  %c4..Software3D MMX", mark(4));
    return 1;
}

int32_t CommandEngineSet(int32_t, const CommandArgument* arguments, void* user)
{
    static const char* const kMessages[] = {"Engine, Software 2D selected", "Engine, Direct3D selected",
                                            "Engine, Software 3D selected", "Engine, Software 3D MMX selected"};
    const int32_t n = arguments[1].number;
    // The range 1 to 4 also keeps kMessages[n - 1] within its four texts. The processor is asked
    // only when n is 4.
    if (n < 1 || n > 4 || (n == 4 && !Entry(user)->HasMmx())) {
        Console().Print("Invalid Engine Id");
        return 0;
    }
    GetSettings().Video.SetEngineId(n);
    Console().Print(kMessages[n - 1]);
    return 1;
}

int32_t CommandZBuffer(int32_t, const CommandArgument*, void*)
{
    Console().Print(GetDisplay().HasZBuffer() ? "Z Buffer is attached" : "Z Buffer is NOT attached");
    return 1;
}

int32_t CommandLevelShow(int32_t, const CommandArgument*, void*)
{
    char name[CGameSettings::kNameLength];
    // A name that does not convert is shown as '' instead of whatever the buffer holds.
    if (WideToNarrow(Game().LevelName, name, int(sizeof name)) != 1)
        name[0] = 0;
    Console().Printf("Level Selected, '%s'", name);
    return 1;
}

// A refused name returns 0 and leaves the stored level unchanged. On success CommandLevelShow
// reads the name back from the settings, so the user sees what was really stored.
int32_t CommandLevelSet(int32_t count, const CommandArgument* arguments, void* user)
{
    const char* name = arguments[1].text.c_str();
    char16_t wide[CGameSettings::kNameLength];
    // Only a plain name: the level is looked for below the levels' folder.
    if (!IsPlainFileName(name) || NarrowToWide(name, wide, CGameSettings::kNameLength) != 1)
        return 0;
    Game().SetLevelName(wide);
    return CommandLevelShow(count, arguments, user);
}

int32_t CommandD3DDevices(int32_t, const CommandArgument*, void*)
{
    // Enumerates first, so the count and the records below come from the list just built. These
    // numbers belong to the display device list, not to the one CommandD3DList prints.
    EnumerateDisplayDevices();
    for (int32_t i = 0; i < GetDisplayDeviceCount(); ++i) {
        const DisplayDeviceRecord* device = GetDisplayDevice(i);
        if (device)
            Console().Printf("Device %d: %s, %s.", i, device->description, device->name);
    }
    return 1;
}

int32_t CommandSpec(int32_t, const CommandArgument* arguments, void*)
{
    GetSettings().Video.ApplyMachineSpecPreset(arguments[1].number);
    return 1;
}

// A handler that reads arguments[1] needs a pattern with a <STRING> or <NUMBER> placeholder. The
// handler's user pointer is not part of the row; Enter adds it.
struct EntryCommand {
    const char* pattern;
    CommandHandler handler;
};
// VIDMODE, D3D, ENGINE and LEVEL each stand here twice: the bare word lists or shows, the form
// with a placeholder sets.
const EntryCommand kCommands[] = {
    {"GAME", CommandGame},
    {"GAMEPD", CommandGamePD},
    {"FE", CommandFE},
    {"FE3D", CommandFE3D},
    {"NETWORK", CommandNetwork},
    {"PLOAD <STRING>", CommandPLoad},
    {"PFREQ <NUMBER>", CommandPFreq},
    {"PSAVE <STRING>", CommandPSave},
    {"PRESET", CommandPReset},
    {"PLIST", CommandPList},
    {"VIDMODE", CommandVidModeList},
    {"VIDMODE <NUMBER>", CommandVidModeSet},
    {"TEST", CommandTest},
    {"D3D", CommandD3DList},
    {"D3D <NUMBER>", CommandD3DSelect},
    {"ENGINE", CommandEngineList},
    {"ENGINE <NUMBER>", CommandEngineSet},
    {"ZBUFFER", CommandZBuffer},
    {"LEVEL", CommandLevelShow},
    {"LEVEL <STRING>", CommandLevelSet},
    {"D3D DEVICES", CommandD3DDevices},
    {"SPEC <NUMBER>", CommandSpec},
};
static_assert(sizeof kCommands / sizeof kCommands[0] == 22, "the entry console's commands");

} // namespace

int CEntryComponent::Init()
{
    // Resetting the whole structure first leaves the callbacks this screen does not use at their
    // defaults.
    m_listener = InputCallbacks{};
    m_listener.OnMessage = &OnMessage;
    m_listener.OnKeyEx = &OnKeyEx;
    return 1;
}

int CEntryComponent::Enter()
{
    // An exit left over from an earlier run would end Run's loop before its first frame.
    ClearExit();
    CCommandList* previous = Console().SetCommandList(&m_commands);
    // When Enter runs twice without a Leave, the list found is this component's own. Storing it
    // would make Leave hand the console back to this list and lose the earlier one.
    if (previous != &m_commands)
        m_previous = previous;
    Console().Print("Entered Entry Component");
    Console().NewLine();
    // Entered again without a Leave between: the commands stay registered once.
    m_commands.RemoveByUser(this);
    for (const EntryCommand& command : kCommands)
        m_commands.Add(command.pattern, command.handler, this);
    return 1;
}

void CEntryComponent::Leave()
{
    Palette.Free();
    m_commands.RemoveByUser(this);
    // If another list has been installed in the meantime, it stays; the previous one is put back
    // only while this component's list is still in use.
    if (Console().GetCommandList() == &m_commands)
        Console().SetCommandList(m_previous);
    m_previous = nullptr;
}

bool CEntryComponent::HasMmx() const
{
    return ProcessorHasMmx ? ProcessorHasMmx() : GetDisplay().GetProcessorInfo().HasMmx();
}

// Sees key-down events after the poll has ended; typed characters do not come through here but go
// straight to the console's HandleChar.
void CEntryComponent::HandleKey(uint32_t scanCode, uint32_t down, uint32_t modifiers)
{
    if (!down)
        return;
    if (scanCode == kEntryScanEscape) {
        RequestExit();
        return;
    }
    // Compared for equality, not as a bit test: Enter with a further modifier bit set goes to the
    // console just as a plain Enter does.
    if (scanCode == kEntryScanEnter && modifiers == kEntryResetModifiers) {
        GetDisplay().ResetScreenMode();
        return;
    }
    Console().HandleKey(int32_t(scanCode), this);
}

void CEntryComponent::RunFrame()
{
    std::vector<PolledInput> polled;
    // Kept and put back instead of simply clearing g_polled, so a RunFrame called from within
    // another one's poll leaves the outer list in force.
    std::vector<PolledInput>* const saved = g_polled;
    g_polled = &polled;
    PollInput(&m_listener, 0, 0, 0);
    g_polled = saved;
    // Handled in the order of arrival, keys and characters mixed. g_polled no longer points to
    // this list, so a handler that causes new input events cannot make it grow during the loop.
    for (const PolledInput& input : polled) {
        if (input.character)
            Console().HandleChar(int32_t(input.code));
        else
            HandleKey(input.code, input.down, input.modifiers);
    }

    CDisplay& display = GetDisplay();
    // When the screen cannot be locked, drawing and swapping are left out for this pass; input has
    // been handled already and the close request is still looked at.
    if (display.LockScreen()) {
        const uint32_t text = display.TextColour();
        const uint8_t textIndex = display.TextColourIndex();
        DrawDebugText(0, 0, "Entry Component", text, textIndex);
        DrawDebugText(0, 32, "ESC.Quit", text, textIndex);
        Console().Draw();
        int32_t x = 0;
        int32_t y = 0;
        display.GetMousePosition(x, y);
        const QvStandardColour& highlight = display.Colour(kColourRed);
        // Drawn after the console so that the pointer's circle lies on top of the text.
        DrawCircle(x, y, kMouseCircleRadius, highlight.Value(), highlight.index);
        display.UnlockScreen();
        // Drawing is finished and unlocked before the swap; clearing comes after it, so the next
        // pass starts on an empty picture instead of wiping the one about to be shown.
        display.SwapScreen();
        display.ClearScreen();
    }
    // Closing the window takes the same way out as ESC: the flag is set, and Run sees it after
    // this pass.
    if (IsCloseRequested())
        RequestExit();
}

// m_exit is tested only between passes, so a command that asks for a switch still lets its own
// frame be drawn before m_next is returned.
CComponent* CEntryComponent::Run()
{
    while (!m_exit)
        RunFrame();
    return m_next;
}

CEntryComponent& GetEntryComponent()
{
    // Built at the first call and kept until the program ends, so the reference and the user
    // pointers made from it stay valid throughout the run.
    static CEntryComponent component;
    return component;
}
