// The interface's input step: keys, buttons, edge scrolling, level-end keys
// and idle time turned into player commands, and the chat sender.
#include <cstdio>
#include <cstring>

#include "game/bridge/Camera.h"
#include "game/creatures/Creature.h"
#include "game/rooms/Room.h"
#include "game/world/MapElement.h"
#include "game/world/Tag.h"
#include "game/loop/GameManager.h"
#include "game/loop/NetworkSession.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/players/Player.h"
#include "game/world/World.h"
#include "game/gui/GadgetSounds.h"
#include "game/gui/TextGadgets.h"
#include "game/pc/InGameCallbacks.h"
#include "game/creatures/CreatureTypeData.h"
#include "library/Display.h"
#include "library/Random.h"
#include "library/Settings.h"
#include "library/gfx/InputSystem.h"
#include "library/gfx/SystemServices.h"
#include "sound/SoundSystem.h"
#include "sound/SysCommand.h"

namespace {

constexpr uint32_t kScanEscape = 1;
constexpr uint32_t kScanSpace = 57;
// The same bit PlayerHand.cpp tests before it works on the pending list; each file keeps its own
// copy, so the two must change together.
constexpr uint32_t kFlagEliminated = 1u << 19;
constexpr uint32_t kFlagFinished = 1u << 22;
constexpr int32_t kMultiplayerMode = 3;
constexpr int32_t kPetLevelMode = 4;
constexpr int32_t kCameraModePath = 18;
constexpr int32_t kCameraModeMap = 7;
constexpr int32_t kCameraModeFree = 10;
constexpr uint32_t kGuiCharacterEvent = 258;
// The chat record: recipient word, colour code, 128 wide characters.
constexpr int32_t kChatRecordBytes = 262;
// The send is addressed to everybody; whom the message is meant for travels inside the record, in
// its first four bytes.
constexpr uint32_t kChatEverybody = 0xFFFF;
constexpr int32_t kCameraModeWalk = 2;
constexpr int32_t kRoomPageWindow = 1;
constexpr int32_t kSpellPageWindow = 2;
constexpr int32_t kCandidateWindow = 52;
// The candidate list's top below the running text entry's top (virtual units).
constexpr int32_t kCandidateDrop = 160;
// The load's sound: the options bank's row of the gadget sound table.
constexpr int32_t kOptionsSoundRow = 25;
constexpr int32_t kLoadSample = 833;

// Tag 0 means nobody is possessed. The tag is checked to be alive before it indexes the table, and
// the cast can still give null, so callers test the result.
const CCreature* PossessedCreature(const CPlayer& player)
{
    const uint16_t tag = player.CreaturePossessed;
    if (tag == 0 || !IsTagAlive(tag))
        return nullptr;
    return TagCast<CCreature>(ThingTagTable[tag]);
}

// The modes listed are the exceptions, so a mode not named here counts as a main view. That
// includes 0, which CameraMode gives when there is no engine.
bool IsMainView(int32_t mode)
{
    switch (mode) {
    case 1:
    case 2:
    case 7:
    case 10:
    case 11:
    case 18:
        return false;
    default:
        return true;
    }
}

}  // namespace

// ---- Commands ---------------------------------------------------------------

int32_t CDefaultPlayerInterface::IssueCommand(const PlayerCommand& command)
{
    // Counts attempts, not successes: a command that the queue refuses, or that finds no game
    // manager, has already been counted. Callers that must know look at the returned value, as
    // PickUpThing and SendDrop do.
    ++IssuedCommandCount;
    return GameManager ? GameManager->QueueCommand(command) : 0;
}

// Fills in the local player, so callers that pass loose parameters cannot issue a command in
// another player's name.
int32_t CDefaultPlayerInterface::IssueCommand(int32_t type, int32_t p1, int32_t p2, int32_t p3)
{
    PlayerCommand command;
    command.Type = type;
    command.Param1 = p1;
    command.Param2 = p2;
    command.Param3 = p3;
    command.Player = LocalPlayer;
    return IssueCommand(command);
}

// ---- Small reads ------------------------------------------------------------

CPlayer* CDefaultPlayerInterface::LocalPlayerRecord() const
{
    // World is read again at the start of each active ProcessInput, and the record can vanish when
    // a callback or a load ends the player. Callers therefore ask anew and test for null instead
    // of keeping the pointer.
    return World ? World->GetPlayer(LocalPlayer) : nullptr;
}

CCamera* CDefaultPlayerInterface::Camera() const
{
    CEngineInterface* engine = Engine();
    return engine ? engine->GetCamera() : nullptr;
}

int32_t CDefaultPlayerInterface::CameraMode() const
{
    CEngineInterface* engine = Engine();
    return engine ? engine->GetCameraMode() : 0;
}

bool CDefaultPlayerInterface::CameraAcceptsInput() const
{
    const CCamera* camera = Camera();
    return camera && camera->AcceptsPlayerInput();
}

bool CDefaultPlayerInterface::IsMultiplayer() const
{
    return GetSettings().Game.GameMode == kMultiplayerMode;
}

namespace {

// Actions 4, 5, 20 and 21 bound to a modifier key itself (Ctrl 29/157, Shift
// 42/54, Alt 56/184) answer by the modifier's state alone; -1 for every
// other action or key, which the binding's own test decides.
int32_t ModifierKeyBindingAnswer(int32_t action, uint32_t key, uint32_t modifiers)
{
    if (action != 4 && action != 5 && action != 20 && action != 21)
        return -1;
    switch (key) {
    case 29:
    case 157:
        return (modifiers & kKeyModifierCtrl) ? 1 : 0;
    case 42:
    case 54:
        return (modifiers & kKeyModifierShift) ? 1 : 0;
    case 56:
    case 184:
        return (modifiers & kKeyModifierAlt) ? 1 : 0;
    default:
        return -1;
    }
}

} // namespace

int32_t CDefaultPlayerInterface::IsActionKey(uint32_t key, int32_t action, uint32_t modifiers, int32_t anyModifiers)
{
    // Slot 0 and slots past the table answer no, and so does a slot whose key is 0, which means
    // unbound. Without that last test an unbound action would match key 0.
    if (action <= 0 || action >= kKeyTableSlots)
        return 0;
    const KeyBinding& binding = GetSettings().Player.KeyTable[action];
    if (binding.Key == 0)
        return 0;
    // For a binding to a modifier key the answer comes from the modifier bits alone, and the key
    // passed in plays no part. The value -1 means the rule does not apply, so 0 has to be taken as
    // a real answer.
    if (const int32_t held = ModifierKeyBindingAnswer(action, binding.Key, modifiers); held >= 0)
        return held;
    // Without anyModifiers the modifiers must be equal, not merely included: a key bound with no
    // modifier does not match while Shift is down.
    return (key == binding.Key && (anyModifiers || modifiers == binding.Modifiers)) ? 1 : 0;
}

int32_t CDefaultPlayerInterface::IsActionHeld(int32_t action, uint32_t modifiers, int32_t anyModifiers)
{
    if (action <= 0 || action >= kKeyTableSlots)
        return 0;
    const KeyBinding& binding = GetSettings().Player.KeyTable[action];
    if (binding.Key == 0)
        return 0;
    if (const int32_t held = ModifierKeyBindingAnswer(action, binding.Key, modifiers); held >= 0)
        return held;
    // Differs from IsActionKey in asking the keyboard's present state instead of comparing one key
    // event, which suits actions repeated each frame.
    return (IsKeyDown(binding.Key) && (anyModifiers || modifiers == binding.Modifiers)) ? 1 : 0;
}

// ---- The frame's input step -------------------------------------------------

int32_t CDefaultPlayerInterface::ProcessInput(int32_t active)
{
    // An inactive interface leaves its state untouched, the World pointer included, and polls
    // nothing.
    if (!active)
        return 1;
    // Taken afresh each frame, before the local player is looked up through it, because the game
    // manager may hold another world by now.
    World = GameManager ? GameManager->World : nullptr;
    CPlayer* player = LocalPlayerRecord();
    if (!player) {
        // A player the world removed issues nothing; its callbacks ignore
        // what the poll hands them.
        PollInput(&Callbacks, 0, 0, 0);
        return 1;
    }
    CCamera* camera = Camera();
    const int32_t mode = CameraMode();
    const bool multiplayer = IsMultiplayer();

    // 2. Camera path bookkeeping.
    if (mode == kCameraModePath) {
        PathEndFlag = 0;
    } else {
        // Outside a camera path the locks are lifted each frame. Step 3 must come later, since it
        // sets them again while the level end lasts.
        InputSuspended = 0;
        LevelEndLock = 0;
        PathEndFlag = 1;
    }
    // 3. Level end.
    if (player->Status != kPlayerStatusPlaying && !(player->PlayerFlags & kFlagFinished)) {
        // Repeated each frame until the finished flag is set, overriding what step 2 has just
        // cleared. A lost single-player level also issues command 1 here, which is why LevelEndKey
        // has nothing to do for it.
        LevelEndLock = 1;
        InputSuspended = 1;
        DisableGui();
        PathEndFlag = 0;
        Flags |= 1;
        if (player->Status != kPlayerStatusWon && !multiplayer && mode != kCameraModePath)
            IssueCommand(1);
    }
    // 4. Resume after the level-end Esc.
    if (EscResume && (player->PlayerFlags & kFlagFinished)) {
        // LevelEndKey sets EscResume when it sends its commands; the release waits here until the
        // world has put the finished flag on the player, which happens in a later turn. Clearing
        // EscResume makes this happen once.
        Flags &= uint8_t(~1u);
        InputSuspended = 0;
        LevelEndLock = 0;
        PathEndFlag = 1;
        EnableGui();
        EscResume = 0;
    }
    // 5. Pet-level win: the camera is locked.
    if (player->Status == kPlayerStatusWon && GetSettings().Game.GameMode == kPetLevelMode) {
        // Comes after step 3 and undoes it within the same frame: a won level in this game mode
        // ends the step with input open and the GUI enabled.
        Flags &= uint8_t(~1u);
        InputSuspended = 0;
        LevelEndLock = 0;
        EnableGui();
        PathEndFlag = 1;
        IssueCommand(116, 2);
    }
    // 6. Possession follow: once a turn, the possessed creature goes where
    //    the camera is.
    if (mode == kCameraModeWalk && GameManager && GameManager->GameTurn != LastFollowTurn) {
        // Several frames can fall into one game turn, so the turn number limits this to one
        // command a turn. The turn is recorded once a creature and a camera are found, so a frame
        // without them does not use up the turn.
        if (const CCreature* possessed = PossessedCreature(*player); possessed && camera) {
            LastFollowTurn = GameManager->GameTurn;
            const CFixedVector view = camera->GetViewPosition();
            const uint32_t eye = possessed->TypeData ? possessed->TypeData->ViewHeight : 0;
            const uint32_t yaw = uint32_t(camera->Angles[CCamera::kYaw]) & 0xFFFFu;
            // The third parameter carries two 16-bit values, yaw above and eye height below: yaw
            // 0x0400 and height 0x0200 give 0x04000200. The masks keep a negative or large value
            // from spilling into the other half.
            IssueCommand(25, view.x, view.y, int32_t((yaw << 16) | (eye & 0xFFFFu)));
        }
    }
    // 7. A moving camera ends the drags.
    if (camera && camera->IsBusy()) {
        // State 1 is given up together with its drag, while states 3 and 4 keep the tool and lose
        // just the drag.
        if (ToolState == 1) {
            ToolState = 0;
            DragFlag = 0;
        } else if (ToolState == 3 || ToolState == 4) {
            DragFlag = 0;
        }
    }
    // 8. The possession ability hold ends.
    if (TimedBarEnd != 0 && int32_t(GetTimerMilliseconds() - TimedBarEnd) >= 0) {
        // The signed difference above holds across the timer's wrap: an end of 0xFFFFFFF0 seen at
        // 0x10 gives 32 and counts as past. Both fields are cleared before the ability runs, so a
        // hold that the ability might start is not wiped out afterwards.
        const int32_t kind = TimedBarKind;
        TimedBarEnd = 0;
        TimedBarKind = 0;
        if (kind == 1)
            UseAbility();
        else if (kind == 2)
            UseSecondAbility();
    }
    // 9. The in-game windows' frame step, in the views where the panel is
    //    offered.
    const bool paused = GameManager && GameManager->Paused;
    // While the game is paused the panel is offered in modes 1, 2, 10 and 11 as well; the map (7)
    // and the camera path (18) stay without it.
    const bool panelView = IsMainView(mode) || (paused && (mode == 1 || mode == 2 || mode == 10 || mode == 11));
    if (GuiBuilt && panelView && GuiEnabled && (CameraAcceptsInput() || (player->PlayerFlags & kFlagEliminated)))
        UpdateInGameWindows();
    // The status boxes follow the level's values and the view (a column in
    // first person), the message tabs the local player's messages (sliding
    // in); a tutorial event met by the tool in hand is done.
    if (GuiBuilt) {
        UpdateStatusBoxes();
        UpdateMessageTabs();
    }
    ClearMatchingWorldEvent();
    InputPass = 0;

    // 10. Three passes.
    for (int32_t pass = 0; pass < 3; ++pass) {
        // The first pass always polls; the later two poll when input is still waiting, so input
        // that arrives during a slow frame is handled in it. Picking, the pending hand, the cursor
        // and the idle check run in each pass.
        InputPass = uint8_t(pass);
        const uint32_t now = GetTimerMilliseconds();
        if (mode == kCameraModeMap)
            PointerOverGui = 1;
        else
            PointerOverGui = (GuiEnabled && GuiBuilt && Gui.UpdatePointerPosition()) ? 1 : 0;
        // The pick must follow the pointer test and come before the poll, so that the callbacks
        // find a pick for the current pointer. OnMouseButton still picks again at the click's own
        // position.
        PickUnderPointer(1);
        const bool textEntry = Gui.IsTextEntryActive() != 0;
        if (pass == 0 || GetPendingInputCount() > 0)
            PollInput(&Callbacks, textEntry ? 0 : 1, 0, 0);
        // The callbacks may have ended the player.
        player = LocalPlayerRecord();
        if (!player)
            return 1;
        // Mode and paused are the values read before the passes, so a change made by a callback
        // reaches this test in the next frame, whereas CameraAcceptsInput asks the camera again.
        const bool mainView = IsMainView(mode) || (paused && (mode == 1 || mode == 2 || mode == 10 || mode == 11));
        if (mainView && GuiEnabled &&
            (CameraAcceptsInput() || (player->PlayerFlags & kFlagEliminated))) {
            if (GuiBuilt)
                Gui.Update(this);
            if (pass == 0)
                UpdateObjectiveArrows();
            if (ChatOpenDeferred && !IsKeyDown(0)) {
                ChatOpenDeferred = 0;
                SetChatEntryOpen(1);
            }
        }
        // Held keys run in the first pass alone; in all three passes the scroll accumulators would
        // grow, decay and be sent up to three times a frame. Text entry blocks them, or typing
        // would move the camera.
        if (pass == 0 && CameraAcceptsInput() && !Gui.IsTextEntryActive())
            HeldKeys(now);
        // After the callbacks, so that a drop requested by a click in this pass can be sent at
        // once if the world already reports the thing in the hand.
        MaintainPendingHand();
        ShowCursor();
        IdleCheck(now);
        // HeldKeys measures its elapsed time from here, that is from the last pass of the frame
        // before to the first pass of this one.
        LastPassTime = now;
    }

    // 11. The load page chose a saved game: the world replaces the game.
    if (LoadRequested) {
        // Cleared before the load, so one request loads once whatever the load itself does.
        LoadRequested = 0;
        if (World)
            World->LoadSavedGame(SaveGamePath);
        if (CSoundSystemInterface* sound = GetSoundSystem())
            sound->PlaySound(0, GetGadgetSoundTable()[kOptionsSoundRow].BankHandle, kLoadSample);
        // The load may have ended the local player.
        if (!LocalPlayerRecord())
            return 1;
    }
    // 12. The input method follows the GUI's text entry.
    if (Gui.IsTextEntryActive()) {
        // One attempt for each spell of text entry: if attaching fails, InputMethodTried keeps it
        // from being repeated every frame until the entry closes and the flag is reset.
        if (!InputMethodAttached && !InputMethodTried) {
            InputMethodTried = 1;
            InputMethodAttached = AttachInputMethod() ? 1 : 0;
        }
    } else {
        InputMethodTried = 0;
        if (InputMethodAttached) {
            DetachInputMethod();
            InputMethodAttached = 0;
        }
    }
    UpdateImeCandidateWindow();

    // 13. Where the hand is, for the sound system.
    if (camera) {
        if (CSoundSystemInterface* sound = GetSoundSystem()) {
            // The position given is the camera's minus the picked point's, so a camera at x 5000
            // over a pick at x 4000 gives 1000. Pick is the one left by the last pass.
            QvSysCommand::SetHandPosition hand(float(camera->Position.x - Pick.WorldX),
                                               float(camera->Position.y - Pick.WorldY), 0.0f);
            int32_t result = 0;
            sound->ExecuteCommand(&result, hand);
        }
    }
    return 1;
}

// ---- The in-game windows' frame step -----------------------------------------

void CDefaultPlayerInterface::CountListedPanelItems(uint8_t& rooms, uint8_t& items)
{
    // Cleared first, so an unbuilt GUI or a missing page counts as 0. The counts are narrowed to 8
    // bits to match the values they are compared with.
    rooms = 0;
    items = 0;
    if (!GuiBuilt)
        return;
    if (CWindow* page = Gui.FindWindow(kRoomPageWindow))
        rooms = uint8_t(CountPanelItems(page, 1, this));
    if (CWindow* page = Gui.FindWindow(kSpellPageWindow))
        items = uint8_t(CountPanelItems(page, 1, this));
}

void CDefaultPlayerInterface::UpdateInGameWindows()
{
    uint8_t rooms = 0;
    uint8_t items = 0;
    CountListedPanelItems(rooms, items);
    // The counts serve as the sign that something became available or was lost. Adding one type
    // while losing another on the same page leaves the count equal and causes no new layout.
    if (rooms == ShownRoomCount && items == ShownItemCount)
        return;
    ShownRoomCount = rooms;
    ShownItemCount = items;
    // The pages' cells cover every type (they are made once per GUI build);
    // a changed count only lays the open pages out again. A whole GUI
    // rebuild here would end the player's tool and move the pointer to the
    // panel's button each time something became available.
    LayoutPanel();
}

void CDefaultPlayerInterface::UpdateImeCandidateWindow()
{
    CWindow* list = GuiBuilt ? Gui.FindWindow(kCandidateWindow) : nullptr;
    if (!list)
        return;
    // Losing the input method hides the list at once, without asking for a candidate count.
    if (!InputMethodAttached) {
        list->Visible = 0;
        return;
    }
    const int32_t candidates = CountInputMethodCandidates();
    if (list->Visible && candidates == 0) {
        list->Visible = 0;
    } else if (!list->Visible && candidates > 0) {
        // The place is worked out at the moment the list appears, not while it stays open: an
        // entry whose top is 1000 puts the list at 1160. Without an active text gadget it keeps
        // its former height.
        list->Visible = 1;
        if (Gui.IsTextEntryActive() && Gui.TextGadget) {
            QvRect entry;
            Gui.TextGadget->GetRect(entry);
            list->Y = entry.top + kCandidateDrop;
        }
    }
}

// ---- Held keys --------------------------------------------------------------

void CDefaultPlayerInterface::Scroll(int32_t dx, int32_t dy, int32_t fast)
{
    // Command 126 goes out at once, while the accumulators build up the speed that HeldKeys sends
    // as command 3. A call adds 2 and each frame takes 1 off, so a held key gives 2, 3, 4 and so
    // on up to the limit; after release at 4 the view glides on with 3, 2, 1 and stops.
    IssueCommand(126, dx, dy, fast);
    ScrollX += dx * 2;
    ScrollY += dy * 2;
    if (ScrollX < -kScrollAccumulatorLimit)
        ScrollX = -kScrollAccumulatorLimit;
    if (ScrollX > kScrollAccumulatorLimit)
        ScrollX = kScrollAccumulatorLimit;
    if (ScrollY < -kScrollAccumulatorLimit)
        ScrollY = -kScrollAccumulatorLimit;
    if (ScrollY > kScrollAccumulatorLimit)
        ScrollY = kScrollAccumulatorLimit;
}

void CDefaultPlayerInterface::HeldKeys(uint32_t now)
{
    const int32_t mode = CameraMode();
    // 1. The free camera, and the possessed creature's walk (mode 2) or
    //    the pointer held still (mode 1).
    if (mode == kCameraModeFree) {
        FreeCameraControl();
        return;
    }
    if (mode == 1 || mode == 2) {
        const CPlayer* player = LocalPlayerRecord();
        // Modes 1 and 2 end here even when paused or without a live possessed creature, so the
        // scroll, zoom and rotate keys below do not act in them.
        if (!(GameManager && GameManager->Paused) && player && PossessedCreature(*player)) {
            if (mode == kCameraModeWalk)
                PossessionMove();
            else
                GetDisplay().SetMousePosition(100, 100);
        }
        return;
    }
    // 2. The accumulators decay one step toward 0.
    if (ScrollX > 0)
        --ScrollX;
    else if (ScrollX < 0)
        ++ScrollX;
    if (ScrollY > 0)
        --ScrollY;
    else if (ScrollY < 0)
        ++ScrollY;

    const CPlayerSettings& settings = GetSettings().Player;
    const uint32_t modifiers = GetModifierKeys();
    // Actions 20 and 21 may be bound to a modifier key itself, which ModifierKeyBindingAnswer then
    // decides. The first changes what the scroll keys do below, the second is passed on as the
    // fast flag.
    const int32_t ctrl = IsActionHeld(20, modifiers, 1);
    const int32_t fast = IsActionHeld(21, modifiers, 1);
    // The mask keeps the value non-negative, so that elapsed and -elapsed turn opposite ways.
    // Turning by milliseconds makes the speed independent of the frame rate: a 16 ms frame gives
    // 16, and two 8 ms frames give the same.
    const int32_t elapsed = int32_t((now - LastPassTime) & 0x3FFFFFFu);
    // 3. Edge and key scrolling.
    if (!IdleLookArmed) {
        int32_t x = 0;
        int32_t y = 0;
        GetDisplay().GetMousePosition(x, y);
        const QvSurface& screen = GetDisplay().DrawSurfaceDesc();
        // Falls back on the configured resolution while the draw surface reports no size; a width
        // of 0 would put the pointer past the right edge wherever it stood.
        const int32_t width = screen.width > 0 ? screen.width : GetSettings().Video.ScreenWidth;
        const int32_t height = screen.height > 0 ? screen.height : GetSettings().Video.ScreenHeight;
        // The four tests are independent, so a corner scrolls both ways. An edge and a held key
        // add up as well, giving 4 in a frame instead of 2.
        if (x < kEdgeScrollPixels)
            Scroll(-1, 0, 0);
        if (x > width - kEdgeScrollPixels)
            Scroll(1, 0, 0);
        if (y < kEdgeScrollPixels)
            Scroll(0, -1, 0);
        if (y > height - kEdgeScrollPixels)
            Scroll(0, 1, 0);
        if (!ctrl) {
            if (IsActionHeld(18, modifiers, 1)) {
                // AlternativeScroll exchanges the two uses of the sideways keys: they turn the
                // view here and scroll with Ctrl in step 4. Without it they scroll here and turn
                // with Ctrl.
                if (settings.AlternativeScroll)
                    IssueCommand(9, -64);
                else
                    Scroll(-1, 0, fast);
            }
            if (IsActionHeld(19, modifiers, 1)) {
                if (settings.AlternativeScroll)
                    IssueCommand(9, 64);
                else
                    Scroll(1, 0, fast);
            }
            if (IsActionHeld(16, modifiers, 1))
                Scroll(0, -1, fast);
            if (IsActionHeld(17, modifiers, 1))
                Scroll(0, 1, fast);
        }
        // The product is formed before the division to keep precision: an accumulator of 4 at
        // speed 5 gives 4 * 5 * 64 / 10 = 128. Division truncates toward zero, so both directions
        // move equally far.
        if (ScrollX != 0 || ScrollY != 0)
            IssueCommand(3, ScrollX * settings.ScrollSpeed * 64 / 10, ScrollY * settings.ScrollSpeed * 64 / 10);
    }
    // 4. With Ctrl.
    if (ctrl) {
        if (IsActionHeld(16, modifiers, 1))
            IssueCommand(7, -1024);
        if (IsActionHeld(17, modifiers, 1))
            IssueCommand(7, 1024);
        if (IsActionHeld(18, modifiers, 1)) {
            // This scroll comes after command 3 went out, so what it adds to the accumulator takes
            // effect in the next frame, once that frame's decay has taken its step.
            if (settings.AlternativeScroll)
                Scroll(-1, 0, fast);
            else
                IssueCommand(9, -elapsed);
        }
        if (IsActionHeld(19, modifiers, 1)) {
            if (settings.AlternativeScroll)
                Scroll(1, 0, fast);
            else
                IssueCommand(9, elapsed);
        }
    }
    // 5. Zoom and rotate keys.
    if (IsActionHeld(15, modifiers, 0))
        IssueCommand(7, 1024);
    if (IsActionHeld(14, modifiers, 0))
        IssueCommand(7, -1024);
    if (IsActionHeld(22, modifiers, 0))
        IssueCommand(9, -elapsed);
    if (IsActionHeld(23, modifiers, 0))
        IssueCommand(9, elapsed);
    // 6. Mouse look and mouse zoom: the first frame only arms.
    const int32_t look = IsActionHeld(43, modifiers, 0);
    const int32_t zoom = IsActionHeld(44, modifiers, 0);
    if (look || zoom) {
        int32_t x = 0;
        int32_t y = 0;
        GetDisplay().GetMousePosition(x, y);
        // Without an earlier position the first difference would make the view jump, so the first
        // frame just stores the pointer. Afterwards each frame uses the movement since the last:
        // 10 pixels to the right give -80. When both actions are held, look wins and zoom is
        // ignored.
        if (MouseLookArmed) {
            const int32_t dx = x - MouseLookX;
            const int32_t dy = y - MouseLookY;
            if (look) {
                if (dx)
                    IssueCommand(9, -dx * 8);
                if (dy)
                    IssueCommand(9, 0, 0, -dy * 8);
            } else if (dy) {
                IssueCommand(7, -dy * 8);
            }
        }
        MouseLookArmed = 1;
        MouseLookX = x;
        MouseLookY = y;
    } else {
        // Released keys disarm, so the pointer's travel until the next hold is not taken as
        // movement.
        MouseLookArmed = 0;
    }
    // 7. Rotate, tilt and roll while held.
    if (IsActionHeld(51, modifiers, 0))
        IssueCommand(9, -64);
    if (IsActionHeld(52, modifiers, 0))
        IssueCommand(9, 64);
    if (IsActionHeld(47, modifiers, 0))
        IssueCommand(9, 0, 0, -8);
    if (IsActionHeld(48, modifiers, 0))
        IssueCommand(9, 0, 0, 8);
    if (IsActionHeld(49, modifiers, 0))
        IssueCommand(9, 0, -8);
    if (IsActionHeld(50, modifiers, 0))
        IssueCommand(9, 0, 8);
}

// ---- Idle -------------------------------------------------------------------

void CDefaultPlayerInterface::IdleCheck(uint32_t now)
{
    int32_t x = 0;
    int32_t y = 0;
    GetDisplay().GetMousePosition(x, y);
    // Moving the pointer ends the idle spell just as OnKey does, so the hint may be given again
    // and edge scrolling resumes.
    if (x != LastMouseX || y != LastMouseY) {
        LastMouseX = x;
        LastMouseY = y;
        LastActivityTime = now;
        IdleHintGiven = 0;
        IdleLookArmed = 0;
    }
    // A key handled after the frame read its time is later than now: that
    // is no idle time at all, not a wrapped difference of nearly 2^32 ms.
    const int32_t since = int32_t(now - LastActivityTime);
    const uint32_t idle = since > 0 ? uint32_t(since) : 0;
    // The flag allows one hint for each idle spell, however long it lasts.
    if (!IsMultiplayer() && idle >= kIdleHintMs && !IdleHintGiven) {
        IdleHintGiven = 1;
        // The message queue is saved and checksummed: the hint travels as a
        // world command.
        IssueCommand(kIdleHintCommand, IsOverBusyTortureRoom() ? 9 : 3);
    }
    if (idle >= kIdleLookMs && !(GameManager && GameManager->Paused)) {
        if (!IdleLookArmed) {
            // Arming stops the edge scrolling in HeldKeys, so a pointer resting at the border does
            // not pull the view away. Time 0 means no look yet, which lets the next pass look at
            // once instead of waiting out the interval.
            IdleLookArmed = 1;
            IdleLookTime = 0;
        } else {
            IdleLook(now);
        }
    }
}

void CDefaultPlayerInterface::IdleLook(uint32_t now)
{
    const CCamera* camera = Camera();
    if (CameraMode() == kCameraModeFree || !camera || camera->LockCount > 0)
        return;
    if (IdleLookTime != 0 && now - IdleLookTime < kIdleLookEveryMs)
        return;
    // Since 0 stands for no look yet, a timer reading of 0 is stored as 1. The time is taken
    // before a creature is found, so a failed choice also waits the full interval.
    IdleLookTime = now == 0 ? 1 : now;
    CPlayer* player = LocalPlayerRecord();
    if (!player)
        return;
    // The list has no count of its own here, so one walk counts and a second finds the creature at
    // the drawn position. The test below lets four or more through: 3 creatures give 2 and stop, 4
    // give 3 and go on.
    int32_t count = 0;
    WalkTagList<CThing>(player->ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing*) { ++count; });
    // Too few creatures to choose among.
    if (count - 1 <= 2)
        return;
    const int32_t index = int32_t(Random(uint32_t(count - 1), &AnimationSeed, __FILE__, __LINE__));
    int32_t at = 0;
    CCreature* chosen = nullptr;
    WalkTagList<CThing>(player->ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        if (at++ == index)
            chosen = TagCast<CCreature>(thing);
    });
    if (!chosen || chosen->GetOwner() != player)
        return;
    LookedAtThing = chosen->TagId;
    // A tile is 4096 position units wide, hence the shift by 12: x 20480 is column 5.
    IssueCommand(4, PackTileWord(chosen->Position.x >> 12, chosen->Position.y >> 12));
}

bool CDefaultPlayerInterface::IsOverBusyTortureRoom() const
{
    const CCamera* camera = Camera();
    CPlayer* player = LocalPlayerRecord();
    if (!camera || !player || !World)
        return false;
    const MapElement* element = World->GetMapElementAtPoint(camera->Position);
    // The low 12 bits of the word are the room's tag and the rest is masked off: 0x3005 gives tag
    // 5. Tag 0 is no room.
    const uint16_t roomTag = element ? uint16_t(element->RoomWord & 0x0FFF) : 0;
    if (roomTag == 0 || !IsTagAlive(roomTag))
        return false;
    const CRoom* room = TagCast<CRoom>(ThingTagTable[roomTag]);
    if (!room || room->TypeId != 12)
        return false;
    // Counts the player's own creatures of type 4 under torture wherever they are, not just those
    // in the room below the camera; five or more make the answer true.
    int32_t tortured = 0;
    WalkTagList<CThing>(player->ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        const CCreature* creature = TagCast<CCreature>(thing);
        if (creature && creature->TypeId == 4 && creature->IsBeingTortured())
            ++tortured;
    });
    return tortured > 4;
}

// ---- Callbacks --------------------------------------------------------------

int32_t CDefaultPlayerInterface::AlliesMask() const
{
    CPlayer* player = LocalPlayerRecord();
    int32_t mask = 0;
    if (!player || !World)
        return 0;
    // Bit n stands for player number n, so bit 0 stays clear: allies 2 and 4 give 4 + 16 = 20. The
    // local player is left out.
    for (int32_t number = 1; number <= kPlayerCountInRecord; ++number) {
        CPlayer* other = World->Players.GetPlayerByNumber(number);
        if (other && other != player && player->IsAlliedWith(other->TagId))
            mask |= 1 << number;
    }
    return mask;
}

void CDefaultPlayerInterface::OpenChat(int32_t recipients, uint16_t colour)
{
    ChatRecipients = recipients;
    ChatColour = colour;
    SetChatEntryOpen(1);
}

int32_t CDefaultPlayerInterface::ToggleGui()
{
    GuiEnabled = GuiEnabled ? 0 : 1;
    const int32_t mode = CameraMode();
    // In these two modes the flag changes but the viewport is left alone, as the panel does not
    // frame the view there.
    if (mode == 1 || mode == 2) {
        PointerOverGui = 0;
        return GuiEnabled;
    }
    if (CEngineInterface* engine = Engine()) {
        QvRect area;
        area.Set(0, 0, kVirtualWidth, kVirtualHeight);
        // With the GUI hidden the world takes the whole virtual screen; with it shown, the view is
        // confined to the strip from 104 to 1792, then converted to real pixels.
        if (GuiEnabled) {
            // The control panel's layout below 4 with its top at 1772.
            area.Set(0, 104, kVirtualWidth, 1772 + 20);
        }
        QvRect screen;
        Gui.VirtualToScreenRect(screen, area);
        engine->SetAlternateViewport(screen);
    }
    return GuiEnabled;
}

void CDefaultPlayerInterface::OnKey(uint32_t key, uint32_t pressed, uint32_t modifiers)
{
    // Done before any test, so a release, or a key that is ignored further down, still counts as
    // activity.
    LastActivityTime = GetTimerMilliseconds();
    IdleHintGiven = 0;
    IdleLookArmed = 0;
    CPlayer* player = LocalPlayerRecord();
    if (!player)
        return;
    const bool multiplayer = IsMultiplayer();
    const int32_t mode = CameraMode();
    // 1. The chat entry takes everything; its Esc release closes it.
    if (ChatEntryOpen) {
        // Both the press and the release of Esc end here, so closing the chat does not also open
        // the options menu below.
        if (key == kScanEscape && !pressed)
            SetChatEntryOpen(0);
        return;
    }
    // 2. An eliminated multiplayer player watches.
    if (GetSettings().Game.GameMode == kMultiplayerMode && (player->PlayerFlags & kFlagEliminated)) {
        if (!pressed)
            return;
        if (key == kScanEscape) {
            IssueCommand(1);
            FrontEndReturnWindow = 27;
        } else if (IsActionKey(key, 63, modifiers, 0)) {
            Flags ^= 0x20;
        } else if (IsActionKey(key, 27, modifiers, 0)) {
            OpenChat(-1, 0x8080);
        } else if (IsActionKey(key, 58, modifiers, 0)) {
            OpenChat(AlliesMask(), 0x8282);
        } else {
            // Actions 59 to 62 give 8, 16, 32 and 64, single bits for players 3 to 6 in the
            // numbering AlliesMask uses.
            for (int32_t action = 59; action <= 62; ++action)
                if (IsActionKey(key, action, modifiers, 0))
                    OpenChat(8 << (action - 59), 0x8181);
        }
        return;
    }
    // 3. Space, or Esc outside a special level, ends paths and level ends.
    if (pressed && (key == kScanSpace || key == kScanEscape)) {
        // Space is passed over in mode 2, and Esc does not take this branch. Either key then cuts
        // a camera path short, and otherwise falls through to the steps below.
        if ((player->PlayerFlags & kFlagFinished) && mode != 2 && key == kScanSpace) {
            IssueCommand(1);
            return;
        }
        if (mode == kCameraModePath) {
            if (CCamera* camera = Camera())
                camera->RestorePreviousMode();
            return;
        }
    }
    // 4. Restart.
    if (pressed && IsActionKey(key, 57, modifiers, 0) && !multiplayer && !OptionsOpen) {
        IssueCommand(102);
        return;
    }
    if (mode == kCameraModeMap) {
        // The map view swallows its keys whether they match or not, so nothing below acts behind
        // it.
        if (pressed && IsActionKey(key, 41, modifiers, 0))
            LeaveFullScreenMap();
        return;
    }
    if (player->Status != kPlayerStatusPlaying) {
        if (pressed)
            LevelEndKey(key, modifiers, *player);
        return;
    }
    if (!CameraAcceptsInput())
        return;
    CtrlHeld = (modifiers & kKeyModifierCtrl) ? 1 : 0;
    if (Gui.IsTextEntryActive())
        return;
    if (KeyCaptureFlag) {
        // Capture stays on until BindKey accepts a key, so a refused key lets the player try
        // another. Releases are swallowed too.
        if (pressed && GetSettings().Player.BindKey(KeyCaptureAction, CPlayerSettings::GetKeyActionId(KeyCaptureAction),
                                                    key, modifiers))
            KeyCaptureFlag = 0;
        return;
    }
    if (InputSuspended)
        return;
    // Placed before the pause test so that Esc still reaches the menu in a paused game, and after
    // key capture so that Esc pressed there goes to the binding.
    if (pressed && key == kScanEscape && mode != kCameraModeFree) {
        ToggleOptionsMenu(0, 0, this);
        EnableGui();
    }
    if (GameManager && GameManager->Paused)
        return;
    if (mode == 1 || mode == 2) {
        if (pressed && !OptionsOpen)
            PossessionKey(key, modifiers);
        return;
    }
    if (mode == 11)
        return;
    // This action lasts while the key is held, so it needs the release as well as the press and
    // must be tested before releases are dropped below.
    if (IsActionKey(key, 26, modifiers, 0)) {
        if (CEngineInterface* engine = Engine())
            engine->SetPickFilter(pressed ? 1 : 0);
        PickFilter = pressed ? 1 : 0;
        return;
    }
    if (pressed)
        ViewKey(key, modifiers);
}

void CDefaultPlayerInterface::ViewKey(uint32_t key, uint32_t modifiers)
{
    const bool multiplayer = IsMultiplayer();
    struct Simple {
        int32_t action, type, p1;
    };
    // Each row is an action, a command type and its first parameter: action 28 issues command 87
    // with 512 and action 29 the same with -512. The first matching row ends the search.
    static constexpr Simple kSimple[] = {
        {28, 87, 512},  {29, 87, -512}, {30, 15, 3},      {31, 15, 5},  {32, 15, 4},  {33, 15, 13},
        {34, 15, 14},   {35, 15, 15},   {45, 104, 1024}, {46, 104, -1024},
    };
    for (const Simple& entry : kSimple) {
        if (IsActionKey(key, entry.action, modifiers, 0)) {
            IssueCommand(entry.type, entry.p1);
            return;
        }
    }
    if (IsActionKey(key, 41, modifiers, 0)) {
        EnterFullScreenMap();
        return;
    }
    if (PanelViewKey(key, modifiers))
        return;
    if (IsActionKey(key, 38, modifiers, 0)) {
        ToggleGui();
        return;
    }
    if (!multiplayer) {
        if (IsActionKey(key, 55, modifiers, 0)) {
            IssueCommand(101);
            return;
        }
        if (IsActionKey(key, 56, modifiers, 0)) {
            IssueCommand(100);
            return;
        }
        // A single-player game stops here, so the chat actions below are reached in multiplayer
        // alone.
        return;
    }
    if (IsActionKey(key, 27, modifiers, 0)) {
        OpenChat(-1, 0x8080);
    } else if (IsActionKey(key, 58, modifiers, 0)) {
        OpenChat(AlliesMask(), 0x8282);
    } else if (IsActionKey(key, 63, modifiers, 0)) {
        Flags ^= 0x20;
    } else {
        for (int32_t action = 59; action <= 62; ++action)
            if (IsActionKey(key, action, modifiers, 0))
                OpenChat(8 << (action - 59), 0x8181);
    }
}

void CDefaultPlayerInterface::LevelEndKey(uint32_t key, uint32_t, CPlayer& player)
{
    const bool multiplayer = IsMultiplayer();
    // No special level is played while the settings name none.
    const bool escAllowed = key == kScanEscape;
    if (multiplayer) {
        if (key == kScanSpace) {
            IssueCommand(1);
        } else if (key == kScanEscape) {
            // EscResume makes ProcessInput lift the level-end lock once the player's finished flag
            // arrives.
            IssueCommand(134);
            EscResume = 1;
            IssueCommand(75);
        }
        return;
    }
    if (player.Status != kPlayerStatusWon)
        return;
    // Once the current-reward show has run to its end, the keys leave.
    const bool rewardsShown = RewardCurrent && RewardsDone;
    // In this game mode the first Esc is stored in ContinueKey and sends command 75 alone. As
    // ContinueKey is then no longer 0, a second Esc goes past this block and takes the resume path
    // below, as does the first one once the rewards have been shown.
    if (GetSettings().Game.GameMode == 1 && !rewardsShown && ContinueKey == 0) {
        if (key == kScanSpace) {
            IssueCommand(1);
        } else if (escAllowed) {
            ContinueKey = int32_t(key);
            LevelEndFlag20 = 1;
            IssueCommand(75);
        }
        return;
    }
    if (key == kScanSpace) {
        IssueCommand(1);
    } else if (escAllowed) {
        IssueCommand(134);
        EscResume = 1;
        IssueCommand(75);
    }
}

void CDefaultPlayerInterface::OnMouseButton(uint32_t button, uint32_t pressed, int32_t x, int32_t y)
{
    if (!LocalPlayerRecord() || ChatEntryOpen)
        return;
    if (!CameraAcceptsInput() || InputSuspended)
        return;
    const int32_t mode = CameraMode();
    // The GUI has the first claim on a click, and one it takes goes no further. During a drag it
    // is passed over, so that releasing the button above the panel still reaches the tool and ends
    // the drag properly. Mode 2 gives it clicks just while the options are open.
    if (mode != kCameraModeMap && GuiEnabled && (mode != 2 || OptionsOpen) && !DragFlag && GuiBuilt &&
        Gui.MouseButtonEvent(x, y, int32_t(button), pressed ? 1 : 0))
        return;
    // Tested before the pause check, so the arrows answer clicks in a paused game too.
    if (pressed && ClickObjectiveArrow(x, y, int32_t(button), GuiEnabled))
        return;
    if (GameManager && GameManager->Paused)
        return;
    // A fresh pick at the click point; the middle button ends a drag.
    PickAt(x, y);
    if (button == uint32_t(kGuiLeftButton))
        LeftClick(pressed ? 1 : 0, Pick);
    else if (button == uint32_t(kGuiRightButton))
        RightClick(pressed ? 1 : 0, Pick);
    else if (button == uint32_t(kGuiMiddleButton))
        DragFlag = 0;
}

void CDefaultPlayerInterface::OnGuiKey(uint32_t event, uint32_t value)
{
    if (!LocalPlayerRecord() || InputSuspended)
        return;
    // Characters arrive here apart from the key codes OnKey handles; outside text entry they are
    // dropped.
    if (event == kGuiCharacterEvent && Gui.IsTextEntryActive())
        Gui.KeyInput(char16_t(value), this);
}

// ---- Chat -------------------------------------------------------------------

void CDefaultPlayerInterface::EncodeChatRecord(uint8_t* out, uint32_t recipients, uint16_t colour,
                                               const char16_t* text)
{
    // Clearing the record first ends the text with zeros and keeps leftover stack bytes from being
    // sent to the other players.
    std::memset(out, 0, kChatRecordBytes);
    // Written byte by byte, lowest first, so the layout does not depend on the machine: a mask of
    // 8 becomes 08 00 00 00.
    out[0] = uint8_t(recipients);
    out[1] = uint8_t(recipients >> 8);
    out[2] = uint8_t(recipients >> 16);
    out[3] = uint8_t(recipients >> 24);
    out[4] = uint8_t(colour);
    out[5] = uint8_t(colour >> 8);
    // Text starts at byte 6 with two bytes a character. Stopping one short of 128 leaves bytes 260
    // and 261 zero, so the receiver finds an end even for the longest text. A null text sends an
    // empty one.
    for (int32_t i = 0; text && i < kChatTextCharacters - 1 && text[i]; ++i) {
        out[6 + 2 * i] = uint8_t(text[i]);
        out[7 + 2 * i] = uint8_t(text[i] >> 8);
    }
}

void CDefaultPlayerInterface::FormatChatLine(char16_t* out, const char16_t* name, const char16_t* text)
{
    int32_t length = 0;
    // "%s: %s", never past 127 characters whatever a peer calls itself.
    const auto append = [&](const char16_t* part, int32_t limit) {
        // The limit bounds reading from a part that has no terminator, the length bounds writing,
        // and a null part adds nothing.
        for (int32_t i = 0; part && i < limit && part[i] && length < kChatTextCharacters - 1; ++i)
            out[length++] = part[i];
    };
    append(name, kPlayerNameLength);
    append(u": ", 2);
    append(text, kChatTextCharacters);
    // Zeroes the whole rest, not just one terminator: "Bo" and "hi" give "Bo: hi", six characters
    // followed by 122 zeros.
    for (int32_t i = length; i < kChatTextCharacters; ++i)
        out[i] = 0;
}

int32_t CDefaultPlayerInterface::SendChatMessage(int32_t recipientMask, uint16_t colour, const char16_t* text)
{
    const CPlayer* player = LocalPlayerRecord();
    char16_t line[kChatTextCharacters];
    // Without a local player the line starts with the colon. Name and text share the 127
    // characters, so a long message loses its end.
    FormatChatLine(line, player ? player->Name : nullptr, text);
    uint8_t record[kChatRecordBytes];
    EncodeChatRecord(record, EncodeChatRecipients(uint32_t(recipientMask)), colour, line);
    return NetworkSession::SendGuaranteedData(record, kChatRecordBytes, kChatEverybody);
}
