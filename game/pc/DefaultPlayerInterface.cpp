/*
 * Sets up and takes down the player's in-game interface and holds the state of play that goes with
 * it. Attach acquires resources in a fixed order and records steps in m_built; when a required one
 * fails, ReleaseAll undoes what was reached, the same path that Detach, the destructor and a
 * repeated Attach use. StartPlay then resets the play state without loading anything. Input
 * callbacks find the object through g_attachedInterface, while display and chat notices carry it
 * as their user pointer. The GUI can also be destroyed and created again between Attach and
 * Detach, with GuiBuilt telling whether it exists.
 */
#include "game/pc/DefaultPlayerInterface.h"

#include <cstring>
#include <new>

#include "game/bridge/Camera.h"
#include "game/loop/GameManager.h"
#include "game/loop/NetworkSession.h"
#include "game/pc/InGameWindowTable.h"
#include "game/players/Player.h"
#include "game/things/Object.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "library/Console.h"
#include "library/Display.h"
#include "library/Random.h"
#include "library/Settings.h"
#include "library/gfx/SystemServices.h"
#include "sound/SoundSystem.h"
#include "sound/SysCommand.h"

namespace {

// The one interface object the input callbacks reach: their 32-bit user
// word cannot carry a pointer.
CDefaultPlayerInterface* g_attachedInterface = nullptr;

// Does nothing while no interface is attached, as do the other two input callbacks.
void KeyCallback(uint32_t key, uint32_t pressed, uint32_t modifiers, uint32_t)
{
    if (g_attachedInterface)
        g_attachedInterface->OnKey(key, pressed, modifiers);
}

void MouseButtonCallback(uint32_t button, uint32_t pressed, int32_t x, int32_t y, uint32_t)
{
    if (g_attachedInterface)
        g_attachedInterface->OnMouseButton(button, pressed, x, y);
}

void GuiKeyCallback(uint32_t event, uint32_t value, uint32_t, uint32_t)
{
    if (g_attachedInterface)
        g_attachedInterface->OnGuiKey(event, value);
}

// The full-screen map's surfaces and the cursors go and come back with the
// display's.
void DisplayMessage(int32_t event, int32_t, int32_t, void* user)
{
    if (user)
        static_cast<CDefaultPlayerInterface*>(user)->OnDisplayMessage(event);
}

// The network thread's chat records (the slot's clearing waits for a call
// that runs).
void ChatRecordHandler(const ZKRPlayGuaranteedResult* record, uint32_t size, uint32_t, void* user)
{
    if (user)
        static_cast<CDefaultPlayerInterface*>(user)->ReceiveChatMessage(record, size);
}

int32_t GuiCommand(int32_t, const CommandArgument*, void* user)
{
    (void)user;
    CDefaultPlayerInterface& face = GetDefaultPlayerInterface();
    // With nothing attached, the switch acts on the shared interface object; StartPlay sets
    // GuiEnabled anew at the next Attach.
    CDefaultPlayerInterface* target = g_attachedInterface ? g_attachedInterface : &face;
    CConsole& console = GetConsole();
    if (target->GuiEnabled) {
        target->GuiEnabled = 0;
        console.Print("Disabled Gui");
    } else {
        target->GuiEnabled = 1;
        console.Print("Enabled Gui");
    }
    console.NewLine();
    return target->GuiEnabled;
}

constexpr const char* kBankFolder = "GLOBAL\\";
// The order fixes the slots: Attach loads these into SoundBanks 2, 3 and 4, and ReleaseAll flushes
// them by those numbers.
constexpr const char* kBankNames[3] = {"OPTIONS_MUSIC", "OPTIONS_SPEECH", "OBJECT_FE_PARCHMENT"};

}  // namespace

CDefaultPlayerInterface::CDefaultPlayerInterface()
{
    HandCursor.DefaultState = kCursorPoint;
    HandCursor.State = kCursorPoint;
    HandCursor.NextState = kCursorPoint;
    // The animators point back at this object, so a plain copy of it would have animators that
    // still refer to the first one.
    for (CursorAnimator* animator : {&HandCursor, &ToolCursor, &OverrideCursor})
        animator->Interface = this;
}

CDefaultPlayerInterface::~CDefaultPlayerInterface()
{
    // ReleaseAll clears Attached, so an interface that was detached earlier is not released a
    // second time here.
    if (Attached)
        ReleaseAll();
}

// Answers null instead of throwing when memory runs out, which lets Attach back out in order. The
// buffer is released with delete[].
uint8_t* CDefaultPlayerInterface::AllocateBuffer(int32_t bytes)
{
    return new (std::nothrow) uint8_t[size_t(bytes)];
}

CEngineInterface* CDefaultPlayerInterface::Engine() const
{
    return GameManager ? GameManager->Engine : nullptr;
}

// Returns 1 when all required steps succeeded. On a failure it returns 0 with everything released
// again, so the caller has nothing to undo. Attaching an attached interface releases it first.
int32_t CDefaultPlayerInterface::Attach(uint16_t localPlayerId)
{
    if (Attached)
        ReleaseAll();
    // 1. World, player; the input method starts detached.
    World = GameManager ? GameManager->World : nullptr;
    if (InputMethodAttached)
        DetachInputMethod();
    InputMethodAttached = 0;
    InputMethodTried = 0;
    LocalPlayer = localPlayerId;
    // Must be cleared before the first step: ReleaseAll trusts these bits to tell what there is to
    // undo.
    m_built = 0;
    // 2. Display notices.
    GetDisplay().AddMessageHandler(&DisplayMessage, this);
    m_built |= kStepDisplayHandler;
    // 3. Input callbacks and the interface's own seed.
    Callbacks = InputCallbacks{};
    Callbacks.OnKeyEx = &KeyCallback;
    Callbacks.OnMouseButton = &MouseButtonCallback;
    Callbacks.OnMessage = &GuiKeyCallback;
    // The seed has to be set before StartPlay, which draws the GUI animation values from it.
    AnimationSeed = GetTimerMilliseconds();
    // From here the input callbacks reach this object, although the GUI and the later resources do
    // not exist yet.
    g_attachedInterface = this;
    Attached = 1;
    // 4. Console commands.
    CConsole& console = GetConsole();
    // The replaced list is kept so that ReleaseAll can put it back.
    PreviousCommandList = console.SetCommandList(&Commands);
    Commands.Add("GUI", &GuiCommand, this);
    m_built |= kStepConsole;
    console.Print("Default Player Interface attached");
    console.NewLine();
    // 5. The GUI (fonts and set-up come with their own parts), the cursors.
    Gui.CreateFromTable(GetInGameWindowTable(), this);
    CreateGuiObjects();
    GuiBuilt = 1;
    m_built |= kStepGui;
    CursorImagesLoaded = 0;
    SetUpCursors();
    // 6. Work buffer.
    WorkBuffer = AllocateBuffer(kWorkBufferBytes);
    if (!WorkBuffer)
        return ReleaseAll(), 0;
    // 7. The full-screen map's picture (not required), its overlay texture
    //    and sprites.
    CreateFullScreenMapSurfaces();
    // 8. The map texture.
    CEngineInterface* engine = Engine();
    uint32_t handle = 0;
    // The first step that needs an engine to succeed: without a game manager or an engine, Attach
    // fails here at the latest.
    if (!engine || !engine->LoadResourceByName("map_texture", 9, 0, &handle, 0, 0))
        return ReleaseAll(), 0;
    MapTexture = handle;
    MapTextureWidth = 4096;
    MapTextureHeight = 4096;
    // 9. Minimap colours.
    MinimapColours = AllocateBuffer(kMinimapColourBytes);
    if (!MinimapColours)
        return ReleaseAll(), 0;
    // Entries that LoadMapColours does not write keep the value 0xFF.
    std::memset(MinimapColours, 0xFF, kMinimapColourBytes);
    LoadMapColours();
    // 10. Subtitle buffer: the screen's width by an eighth of its height.
    const CVideoSettings& video = GetSettings().Video;
    // An unset screen size falls back to 640 by 480, which gives a subtitle strip 60 high.
    const int32_t width = video.ScreenWidth > 0 ? video.ScreenWidth : 640;
    const int32_t height = video.ScreenHeight > 0 ? video.ScreenHeight : 480;
    if (!CreateTextBitmap(engine, width, height / 8, "FollowPathSubtitleTextBuffer", Subtitle))
        return ReleaseAll(), 0;
    LastSubtitleId = 0xFFFF;
    // 11. Attack overlays, then the tablets' resources (of those only the
    //     alarm's mesh is required).
    if (!LoadAttackOverlays(engine) || !LoadRewardResources())
        return ReleaseAll(), 0;
    // 12. Chat from the other machines.
    NetworkSession::SetGuaranteedHandler(&ChatRecordHandler, this);
    m_built |= kStepSession;
    // 13. Sound banks.
    if (CSoundSystemInterface* sound = GetSoundSystem()) {
        for (int32_t i = 0; i < 3; ++i)
            SoundBanks[2 + i] = sound->LoadSoundBank(kBankFolder, kBankNames[i]);
    }
    // Set even without a sound system; ReleaseAll asks for the system again before it flushes
    // anything.
    m_built |= kStepBanks;
    // 14.
    StartPlay();
    return 1;
}

void CDefaultPlayerInterface::Detach()
{
    if (Attached)
        ReleaseAll();
}

// Also runs after a partial Attach. The map surfaces, reward resources, cursor images, subtitle
// bitmap and attack overlays have no bit in m_built, so their release functions are called even
// when nothing was created and must cope with that.
void CDefaultPlayerInterface::ReleaseAll()
{
    // Detach's order; each step only when Attach got that far.
    ReleaseFullScreenMapSurfaces();
    FreeRewardResources();
    if (m_built & kStepDisplayHandler)
        GetDisplay().RemoveMessageHandler(&DisplayMessage, this);
    if (m_built & kStepConsole)
        Commands.RemoveByUser(this);
    FreeCursorImages();
    // The highlight belongs to the engine and would outlast this interface if it were not emptied
    // here.
    if (CEngineInterface* engine = Engine()) {
        engine->SetHighlightBox(QvBox{}, 0);
        engine->SetHighlightBox2(QvBox{}, 0);
        engine->HighlightStyle = 0;
    }
    if (m_built & kStepGui) {
        DestroyGuiObjects();
        Gui.DeleteGadgets();
        GuiBuilt = 0;
    }
    // delete[] accepts null, so the buffers need no step bit; setting them to null keeps a later
    // release from freeing them twice.
    delete[] WorkBuffer;
    WorkBuffer = nullptr;
    delete[] MinimapColours;
    MinimapColours = nullptr;
    FreeTextBitmap(Subtitle);
    ReleaseAttackOverlays();
    if (m_built & kStepConsole) {
        GetConsole().SetCommandList(PreviousCommandList);
        PreviousCommandList = nullptr;
    }
    if (m_built & kStepSession)
        NetworkSession::SetGuaranteedHandler(nullptr, nullptr);
    if (m_built & kStepBanks) {
        if (CSoundSystemInterface* sound = GetSoundSystem()) {
            // The parchment's bank first, then the music's and the speech's.
            for (const int32_t i : {4, 2, 3}) {
                // The flush needs the bank's id, so the slots are zeroed only after this loop.
                QvSysCommand::FlushCatagory flush(SoundBanks[i]);
                int32_t result = 0;
                sound->ExecuteCommand(&result, flush);
            }
        }
        for (uint32_t& bank : SoundBanks)
            bank = 0;
    }
    m_built = 0;
    Attached = 0;
    // Another interface may have attached itself since; its registration is left alone.
    if (g_attachedInterface == this)
        g_attachedInterface = nullptr;
}

// Resets play state only and acquires nothing. It relies on the cursors and the animation seed
// being set up, which is why Attach calls it last.
void CDefaultPlayerInterface::StartPlay()
{
    InputSuspended = 0;
    LevelEndLock = 0;
    PathEndFlag = 1;
    // The GUI starts switched off under the 2D software engine; the GUI console command can still
    // turn it on.
    GuiEnabled = GetSettings().Video.EngineId == kEngineSoftware2D ? 0 : 1;
    CountListedPanelItems(ShownRoomCount, ShownItemCount);
    DragFlag = 0;
    KeyCaptureAction = 0;
    KeyCaptureFlag = 0;
    HighlightedThing = 0;
    Pick = PickResult{};
    AbilityByte = 0;
    for (ChatLine& line : ChatLines)
        line = ChatLine{};
    EscResume = 0;
    ToolState = 0;
    DragMode = 0;
    ToolValue = 0;
    PendingHandCount = 0;
    TimedBarEnd = 0;
    TimedBarStart = 0;
    TimedBarKind = 0;
    LoadRequested = 0;
    HighlightRect = QvBox{};
    HoverThing = 0;
    HoverTime = 0;
    HoverKind = 0;
    for (CursorAnimator* animator : {&HandCursor, &ToolCursor, &OverrideCursor})
        animator->SetState(animator->DefaultState, 0);
    // Both times start at the present moment, so time spent loading is not taken for idle time.
    const uint32_t now = GetTimerMilliseconds();
    LastActivityTime = now;
    LastPassTime = now;
    IdleHintGiven = 0;
    IdleLookArmed = 0;
    IdleLookTime = 0;
    ScrollX = 0;
    ScrollY = 0;
    MouseLookArmed = 0;
    // Sets bit 0x01, clears 0x02, 0x04 and 0x20 and keeps the others: 0x36 becomes 0x11.
    Flags = uint8_t((Flags | 0x01) & ~(0x02 | 0x04 | 0x20));
    LastSubtitleId = 0xFFFF;
    // One range for each member of a triple. Draws are cut to their low byte, so 300 is stored as
    // 44.
    static constexpr int32_t kRanges[3] = {14, 2753, 2537};
    for (int32_t triple = 0; triple < 4; ++triple)
        for (int32_t i = 0; i < 3; ++i)
            GuiAnimation[triple * 3 + i] = uint8_t(Random(uint32_t(kRanges[i]), &AnimationSeed, __FILE__, __LINE__));
    ChatRedraw = 1;
}

// The refusals come first and hold whatever tool is active. After them the tool state may allow
// the action outright, and otherwise the thing under the pointer decides.
int32_t CDefaultPlayerInterface::CanPlayerAct()
{
    if (OptionsOpen == 1)
        return 0;
    const int32_t mode = CameraMode();
    if (mode == 1 || mode == 2 || mode == 10)
        return 0;
    // A drag under way may pass over the GUI without being refused.
    if (PointerOverGui && !DragFlag)
        return 0;
    if (!CameraAcceptsInput())
        return 0;
    switch (ToolState) {
    case 1:
    case 3:
    case 4:
    case 6:
    case 7:
        return 1;
    // Without a tool, holding something is enough; with an empty hand the pick test at the end
    // decides.
    case 0:
        if (World && World->HasThingsInHand(LocalPlayer))
            return 1;
        break;
    default:
        break;
    }
    // Only a map tile whose tag has its lowest bit set counts.
    return (Pick.HitKind == kPickMapTile && (Pick.Tag & 1)) ? 1 : 0;
}

int32_t CDefaultPlayerInterface::RebuildGui()
{
    DestroyGui();
    CreateGui();
    return 1;
}

int32_t CDefaultPlayerInterface::DestroyGui()
{
    if (GuiBuilt) {
        DestroyGuiObjects();
        Gui.DeleteGadgets();
        GuiBuilt = 0;
    }
    return 1;
}

// With the GUI already built, this only refreshes the hand cursor and drops the tool.
int32_t CDefaultPlayerInterface::CreateGui()
{
    if (!GuiBuilt) {
        Gui.CreateFromTable(GetInGameWindowTable(), this);
        CreateGuiObjects();
        Gui.Update(this);
        GuiBuilt = 1;
    }
    // The hand cursor shows what is held.
    if (World && World->HasThingsInHand(LocalPlayer)) {
        const CObject* object = nullptr;
        uint16_t thing = 0;
        const int32_t count = World->GetNumberOfThingsInHand(LocalPlayer);
        // The last thing in the hand decides the cursor: of three held, index 2. When it is
        // missing or no longer alive, object stays null and the plain holding cursor is used.
        if (count > 0 && World->GetThingInHand(LocalPlayer, count - 1, &thing) && IsTagAlive(thing))
            object = TagCast<CObject>(ThingTagTable[thing]);
        // The default stays the pointer: a held default would show the
        // hold cursor on after the hand empties.
        const int32_t state = object && (object->TypeFlags() & objectflag::kGoldFlag) ? kCursorHoldGold : kCursorHoldThing;
        HandCursor.SetState(state, 1);
    }
    ToolState = 0;
    return 1;
}

// Only the lowest bit of value counts, so 2 clears the flag. The answer is the whole former Flags
// byte, not just that bit.
int32_t CDefaultPlayerInterface::SetFlagBit0(int32_t value)
{
    const uint8_t old = Flags;
    Flags = uint8_t((Flags & ~1u) | (uint32_t(value) & 1u));
    return old;
}

void CDefaultPlayerInterface::ShowMessageText(uint16_t colour, const char16_t* text)
{
    CPlayerInterface::ShowMessageText(colour, text);
    // The lines move up one place and the oldest is lost. The shift has to come before the new
    // text is written, as the newest line is always index 2.
    ChatLines[0] = ChatLines[1];
    ChatLines[1] = ChatLines[2];
    ChatLine& line = ChatLines[2];
    line = ChatLine{};
    line.Colour = colour;
    // At most 127 characters, always NUL-ended, whatever the text's length.
    for (int32_t i = 0; text && i < kChatTextCharacters - 1 && text[i]; ++i)
        line.Text[i] = text[i];
    line.Expiry = GetTimerMilliseconds() + kChatLineLifeMs;
    ChatRedraw = 1;
}

CDefaultPlayerInterface& GetDefaultPlayerInterface()
{
    // Built at the first call and destroyed at program exit, when the destructor releases it if it
    // is still attached.
    static CDefaultPlayerInterface playerInterface;
    return playerInterface;
}
