// The message tabs: a row of up to eight icon tabs (window 39) for the
// local player's messages that want one, sliding in from the right with a
// sound, flashing while unread; a tab opens the message window (window 40)
// sized to its text, a right press dismisses the message. The read and
// dismissed bits are the message's interface flags, written on this machine
// only and kept out of the queue's checksum.
#include <algorithm>
#include <cstdio>

#include "game/gui/GadgetSounds.h"
#include "game/gui/TextGadgets.h"
#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/pc/InGameCallbacks.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "library/gfx/Font.h"
#include "library/gfx/TextRender.h"
#include "library/gfx/SystemServices.h"
#include "sound/SoundSystem.h"

namespace {

constexpr int32_t kTabWindow = 39;
constexpr int32_t kMultiplayerGame = 3;   // game mode
constexpr int32_t kMessageWindow = 40;
constexpr int32_t kOptionsWindow = 22;
constexpr int32_t kAllyWindow = 42;
// The offset TabGadget adds to a slot number; the two gadgets before it are not tabs and must stay
// in front in the window's chain.
constexpr int32_t kFirstTabGadget = 2;       // 0-based: gadgets 3 to 18
constexpr int32_t kTabGadgets = 16;
constexpr int32_t kMaxTabs = 8;
constexpr uint16_t kTabDismissed = 1u << 2;
constexpr uint16_t kTabRead = 1u << 3;
constexpr int32_t kSlideStartSample = 800;
constexpr int32_t kSlideSample = 801;
constexpr int32_t kSlideEndSample = 802;
constexpr int32_t kHoveredMessageTab = 5;
constexpr int32_t kHoveredNothing = 6;
constexpr int32_t kTabSpacing = 88;          // virtual units
constexpr int32_t kSlideFrom = 1020;
constexpr int32_t kSlideTime = 64;           // hundredths of a second
constexpr int32_t kMessageBoxWidth = 1096;   // the text box, virtual units
constexpr int32_t kMessageBoxHeight = 288;
constexpr int32_t kMessageFrame = 172;
constexpr int32_t kMessageWindowFull = 440;
constexpr int32_t kTabSpriteBase[7] = {127, 127, 130, 136, 139, 274, 271};   // by icon kind, 0 as 1

// Follows 2 + slot links from the window's first gadget, so slot 0 is the third gadget and slot 15
// the eighteenth. A missing window or a chain that ends early gives nullptr, which callers have to
// test.
CButton* TabGadget(CWindow* window, int32_t slot)
{
    if (!window)
        return nullptr;
    CButton* gadget = window->FirstGadget;
    for (int32_t i = 0; i < kFirstTabGadget + slot && gadget; ++i)
        gadget = gadget->Next;
    return gadget;
}

// FindTabMessage and UpdateMessageTabs both filter through this test. They must keep agreeing, or
// a press on tab n would reach a different message from the one drawn there.
bool ShowsTab(const PlayerMessage& message)
{
    return message.NeedsTab == 1 && (message.InterfaceFlags & kTabDismissed) == 0;
}

// The handle goes in with the request and is replaced by the result, so one handle follows one tab
// from sample to sample. With no sound system or no loaded bank the handle stays as it was.
void PlayTabSample(uint32_t& handle, int32_t sample)
{
    CSoundSystemInterface* sound = GetSoundSystem();
    const uint32_t bank = GetGadgetSoundTable()[1].BankHandle;
    if (sound && bank != 0)
        handle = sound->PlaySound(handle, bank, sample);
}

} // namespace

// MessageTabPress refuses to open the message window while this holds; a right press does not ask,
// so dismissing still works.
bool CDefaultPlayerInterface::IsMessageWindowCovered()
{
    auto shown = [&](int32_t id) {
        const CWindow* window = Gui.FindWindow(id);
        return window && window->Visible;
    };
    return OptionsOpen || shown(kOptionsWindow) || shown(kAllyWindow) || PlayerInfoOpen;
}

// Returns the n-th shown message counted from 0, or nullptr. Hidden messages use up the limit of
// eight without taking a tab number: with messages dismissed, shown, shown, n = 1 returns the
// third. The walk and its limit mirror UpdateMessageTabs and have to change together with it.
PlayerMessage* CDefaultPlayerInterface::FindTabMessage(int32_t n)
{
    if (!World || n < 0)
        return nullptr;
    int32_t considered = 0;
    int32_t tab = 0;
    for (PlayerMessage* message = World->FindFirstMessageOfPlayer(LocalPlayer); message && considered < kMaxTabs;
         message = World->FindNextMessageOfPlayer(message), ++considered) {
        if (!ShowsTab(*message))
            continue;
        if (tab == n)
            return message;
        ++tab;
    }
    return nullptr;
}

// Starts at the second gadget, so the first keeps its state while the rest of the chain is
// disabled, not just the tab slots.
void CDefaultPlayerInterface::HideMessageTabs()
{
    CWindow* window = Gui.FindWindow(kTabWindow);
    if (!window || !window->FirstGadget)
        return;
    for (CButton* gadget = window->FirstGadget->Next; gadget; gadget = gadget->Next)
        gadget->Enabled = 0;
}

// Rebuilds the row from the message queue on each call: shown messages take the slots in queue
// order, then the slots left over are disabled. Position, sound and flashing follow from the
// message's age, its flags and the game turn; only the sound state is carried between calls.
void CDefaultPlayerInterface::UpdateMessageTabs()
{
    CWindow* window = Gui.FindWindow(kTabWindow);
    if (!window)
        return;
    if (!GetSettings().Player.MessageTabsEnabled) {
        for (int32_t slot = 0; slot < kTabGadgets; ++slot)
            if (CButton* gadget = TabGadget(window, slot))
                gadget->Enabled = 0;
        return;
    }
    const uint32_t now = GetTimerMilliseconds();
    const uint32_t turn = GameManager ? GameManager->GameTurn : 0;
    // The row is one tab spacing of 88 units further right in a multiplayer game.
    const int32_t row = GetSettings().Game.GameMode == kMultiplayerGame ? 2 : 1;
    int32_t slot = 0;
    int32_t considered = 0;
    for (PlayerMessage* message = World ? World->FindFirstMessageOfPlayer(LocalPlayer) : nullptr;
         message && considered < kMaxTabs; message = World->FindNextMessageOfPlayer(message), ++considered) {
        if (!ShowsTab(*message))
            continue;
        // The slot advances only for shown messages, so a dismissed one leaves no gap in the row.
        // A window with too few gadgets ends the layout here.
        CButton* gadget = TabGadget(window, slot);
        if (!gadget)
            break;
        ++slot;
        gadget->Enabled = 1;
        // Unsigned milliseconds: a message made before the timer wrapped, or
        // loaded with no time, is simply old.
        const uint32_t age = (now - message->CreatedAtMs) / 10;
        // Clamped because it subscripts the sound state and handle arrays; it also sets the tab's
        // resting place.
        const int32_t index = std::clamp(gadget->Param1, 0, kTabGadgets - 1);
        uint8_t& state = TabSoundState[index];
        // The tab moves 16 units per hundredth of a second. With row 1 and index 0 it rests at 88:
        // age 0 puts it at 1108, age 30 at 628 and age 63 at 100, and from age 64 it takes the
        // resting place exactly.
        if (age < uint32_t(kSlideTime)) {
            gadget->X = (row + index) * kTabSpacing - 16 * int32_t(age) + kSlideFrom;
            // State 0 is at rest, 1 has just started and 2 is under way. The start sample is asked
            // for once per slide and the sliding sample on the updates that follow.
            if (state == 0) {
                PlayTabSample(TabSoundHandle[index], kSlideStartSample);
                state = 1;
            } else {
                PlayTabSample(TabSoundHandle[index], kSlideSample);
                state = 2;
            }
        } else {
            gadget->X = (row + index) * kTabSpacing;
            // The end sample plays only after a slide this machine has sounded; a message that is
            // already old when first seen appears silently, since its state is still 0.
            if (state != 0) {
                PlayTabSample(TabSoundHandle[index], kSlideEndSample);
                state = 0;
            }
        }
        const bool hovered = Gui.HoveredGadget == gadget;
        if (hovered) {
            HoveredItemKind = kHoveredMessageTab;
            HoveredItemIndex = gadget->Param1;
        }
        // Hover wins over flashing, and an unread tab shows its third sprite on odd turns. Kind 3
        // gives 136 at rest, 137 hovered and 138 flashing. A kind outside 0 to 6 leaves the
        // gadget's sprite unchanged.
        const int32_t spriteState = hovered ? 1 : ((turn & 1) && !(message->InterfaceFlags & kTabRead)) ? 2 : 0;
        const int32_t kind = message->MessageGuiGraphicId;
        if (kind >= 0 && kind <= 6)
            gadget->Arg1 = kTabSpriteBase[kind] + spriteState;
    }
    for (; slot < kTabGadgets; ++slot)
        if (CButton* gadget = TabGadget(window, slot))
            gadget->Enabled = 0;
}


void CDefaultPlayerInterface::MessageTabPress(int32_t n)
{
    if (IsMessageWindowCovered())
        return;
    PlayerMessage* message = FindTabMessage(n);
    if (!message)
        return;   // gone since the tab was drawn
    // Marked before the copy is taken, so CurrentMessage carries the read bit too, and the tab
    // stops flashing even if the window is not found.
    message->InterfaceFlags |= kTabRead;
    CurrentMessage = *message;
    // Mode 0 is what the button updaters below read: close enabled, acknowledge disabled, and the
    // goto button dependent on the message's location.
    MessageWindowMode = 0;
    CWindow* window = Gui.FindWindow(kMessageWindow);
    if (!window)
        return;
    window->Visible = 1;
    // The text box is expected as the fifth gadget. If the chain is shorter, the cast of a null
    // pointer below yields null and the text is not set.
    CButton* box = window->FirstGadget;
    for (int32_t i = 0; i < 4 && box; ++i)
        box = box->Next;
    // The text box keeps a pointer: it gets the interface's copy, since the
    // queue's buffer is rewritten by its next text.
    std::snprintf(MessageBoxText, sizeof MessageBoxText, "%s",
                  World ? World->MessageQueue.GetMessageText(message) : "");
    const char* text = MessageBoxText;
    if (CTextBox* textBox = dynamic_cast<CTextBox*>(box))
        textBox->SetText(text);
    MessageTextScroll = -1;
    // The window fits the text: the text's height in virtual units plus the
    // frame's 172, or the full 440 when the text fills the box.
    Gui.RefreshScreenSize();
    QvRect screenBox;
    // The right edge gives the wrapping width in screen pixels and the bottom the height at which
    // the text counts as filling the box.
    Gui.VirtualToScreenRect(screenBox, {0, 0, kMessageBoxWidth, kMessageBoxHeight});
    int32_t textHeight = 0;
    if (const QvFont* font = GetGlobalFont(0)) {
        static QvTextRenderer renderer;
        QvRect measured;
        // The huge bottom edge keeps the measurement from being cut at the box, so a long text
        // reports its full height.
        renderer.MeasureTextInRect({0, 0, screenBox.right, 0x3FFFFFFF}, text, *font, &measured);
        textHeight = measured.bottom - measured.top;
    }
    int32_t height = kMessageWindowFull;
    // A text 100 virtual units high gives a window of 272. Without a font the height stays 0 and
    // the window shrinks to the frame's 172.
    if (textHeight < screenBox.bottom) {
        QvPoint virtualHeight;
        Gui.ScreenToVirtualPoint(virtualHeight, {0, textHeight});
        height = virtualHeight.y + kMessageFrame;
    }
    // Y plus Height comes to PanelTop - 40, or PanelTop - 168 with the status boxes shown,
    // whatever the height: a longer text moves the top edge, not the bottom. The hit area has to
    // follow the same height.
    window->Y = PanelTop - (StatusBoxesShown ? 128 : 0) - height - 40;
    window->Height = height;
    window->HitX = 0;
    window->HitY = 0;
    window->HitHeight = height;
}

// Sets only the dismissed bit; the tab itself goes at the next UpdateMessageTabs. The hover is
// cleared even when no message is found.
void CDefaultPlayerInterface::MessageTabRightPress(int32_t n)
{
    PlayerMessage* message = FindTabMessage(n);
    if (message) {
        message->InterfaceFlags |= kTabDismissed;
        // CurrentMessage is a copy, so the open message is recognised by its id and not by its
        // address.
        if (message->UniqueId == CurrentMessage.UniqueId)
            if (CWindow* window = Gui.FindWindow(kMessageWindow))
                window->Visible = 0;
    }
    HoveredItemKind = kHoveredNothing;
}

void OnMessageTabPress(int32_t param1, int32_t, void* owner)
{
    if (owner)
        static_cast<CDefaultPlayerInterface*>(owner)->MessageTabPress(param1);
}

void OnMessageTabRightPress(int32_t param1, int32_t, void* owner)
{
    if (owner)
        static_cast<CDefaultPlayerInterface*>(owner)->MessageTabRightPress(param1);
}

// Needs a world, a mode other than 1 and a message whose location is valid; in any other case the
// button is disabled.
void UpdateGotoButton(CButton* gadget, void* owner)
{
    auto* face = static_cast<CDefaultPlayerInterface*>(owner);
    if (!face || !gadget)
        return;
    int32_t valid = 0;
    if (face->MessageWindowMode != 1 && face->World) {
        PlayerMessageLocation location;
        face->World->MessageQueue.GetMessageLocation(&face->CurrentMessage, &location);
        valid = location.IsValid() ? 1 : 0;
    }
    gadget->Enabled = valid;
}

void UpdateCloseButton(CButton* gadget, void* owner)
{
    auto* face = static_cast<CDefaultPlayerInterface*>(owner);
    if (face && gadget)
        gadget->Enabled = face->MessageWindowMode != 1 ? 1 : 0;
}

// The counterpart of UpdateCloseButton: mode 0 enables only close and mode 1 only acknowledge,
// while any other mode enables both.
void UpdateAcknowledgeButton(CButton* gadget, void* owner)
{
    auto* face = static_cast<CDefaultPlayerInterface*>(owner);
    if (face && gadget)
        gadget->Enabled = face->MessageWindowMode != 0 ? 1 : 0;
}
