// The multiplayer windows: the message bar's ally tab, the ally window
// (window 42: one row per other player with the alliance and chat buttons,
// and the mana, gold and map shares) and the chat entry line of the top
// bar (window 21). Every change to the game goes out as a player command;
// rows and the selected player are looked up again at each press, since a
// player may have left since the window was last drawn.
#include <cstdio>

#include "game/gui/Sliders.h"
#include "game/gui/TextGadgets.h"
#include "game/loop/GameManager.h"
#include "game/pc/ControlPanelInternal.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/pc/InGameCallbacks.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "library/TextSystem.h"
#include "library/gfx/Font.h"

namespace {

constexpr int32_t kMultiplayerMode = 3;        // game mode
constexpr int32_t kChatWindow = 21;
constexpr int32_t kObjectivePageWindow = 33;
constexpr int32_t kAllyWindow = 42;
constexpr int32_t kAllyWindowX = 280;          // virtual units: where the window's text is drawn
constexpr int32_t kAllyWindowY = 240;
constexpr int32_t kOtherPlayerRows = 4;
constexpr int32_t kPlayerListLimit = 64;       // steps of a list walk (seven players at most)
constexpr uint32_t kFlagFinished = 1u << 22;
constexpr uint32_t kFlagEliminated = 1u << 19;
constexpr uint16_t kOnePlayerChat = 0x8181;
constexpr int32_t kShareMana = 1;
constexpr int32_t kShareGold = 2;
constexpr int32_t kCommandOfferAlliance = 118;
constexpr int32_t kCommandGiveMoney = 119;
constexpr int32_t kCommandGiveMana = 120;
constexpr int32_t kCommandRevealTiles = 121;
constexpr int32_t kCommandBreakAlliance = 122;
constexpr int32_t kCommandAcceptAlliance = 123;
constexpr int32_t kRailSprite = 156;
constexpr int32_t kOwnSideLit = 149;
constexpr int32_t kOwnSideUnlit = 150;
constexpr int32_t kOtherSideLit = 151;
constexpr int32_t kOtherSideUnlit = 152;
constexpr int32_t kRowStateWidth = 200;        // the row state's hit box, virtual units
constexpr int32_t kRowStateHeight = 80;
constexpr int32_t kChatTextLeft = 80;          // virtual units
constexpr int32_t kCompositionRoom = 64;       // characters of text and composition together
constexpr int32_t kChatLineRoom = 192;         // the composed line, its terminator included
static_assert(kGuiTextCapacity - 1 + kCompositionRoom < kChatLineRoom);
constexpr uint32_t kLabelColour = 0xFFFFFFu;
constexpr uint32_t kLabelLayout = 0x11;        // left, top
constexpr uint8_t kWhite[4] = {255, 255, 255, 255};
const char kAllyText[] = "Ally window Text";
const char kChatText[] = "Multiplayer message window Text";

CDefaultPlayerInterface* Face(void* owner)
{
    return static_cast<CDefaultPlayerInterface*>(owner);
}

bool IsMultiplayer()
{
    return GetSettings().Game.GameMode == kMultiplayerMode;
}

CPlayer* LivePlayerOfTag(uint32_t tag)
{
    return tag != 0 && IsTagAlive(tag) ? TagCast<CPlayer>(GetTaggedObject(tag)) : nullptr;
}

// The chat line's text input (window 21's first gadget), or none.
CTextInput* ChatInput(CGuiManager& gui)
{
    CWindow* window = gui.FindWindow(kChatWindow);
    return window ? dynamic_cast<CTextInput*>(window->FirstGadget) : nullptr;
}

QvRect GadgetRect(const CButton& gadget)
{
    QvRect rect;
    gadget.GetRect(rect);
    return rect;
}

QvRect VirtualRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    QvRect rect;
    rect.Set(left, top, left + width, top + height);
    return rect;
}

} // namespace

// ---- Message bar ---------------------------------------------------------------------------

void CDefaultPlayerInterface::ToggleAllyWindowPress()
{
    CWindow* ally = Gui.FindWindow(kAllyWindow);
    const bool allyOpen = ally && ally->Visible;
    const CWindow* objective = Gui.FindWindow(kObjectivePageWindow);
    const bool menuOpen = OptionsOpen || OptionsPageWord || (objective && objective->Visible);
    if (menuOpen && !allyOpen)
        return;
    // The information window goes first: its own close toggles the ally
    // window when that is shown, which would undo an opening made before it.
    if (PlayerInfoOpen)
        PlayerInfoButtonPress();
    if (IsMultiplayer() && ally) {
        ally->Visible = ally->Visible ? 0 : 1;
        AllyWindowOpen = ally->Visible;
        SuppressEventWindow(AllyWindowOpen);
    }
}

void ToggleAllyWindow(int32_t, int32_t, void* owner)
{
    if (owner)
        Face(owner)->ToggleAllyWindowPress();
}

void OnAllyTabPress(int32_t, int32_t, void* owner)
{
    if (owner)
        Face(owner)->ToggleAllyWindowPress();
}

void OnAllyTabFrame(CButton* gadget, void*)
{
    if (gadget)
        gadget->Enabled = IsMultiplayer() ? 1 : 0;
}

// ---- Ally window ---------------------------------------------------------------------------

CPlayer* CDefaultPlayerInterface::NthOtherPlayer(int32_t n)
{
    if (!World || n < 1 || n > kOtherPlayerRows)
        return nullptr;
    PlayerManager* players = World->GetPlayerManager();
    if (!players)
        return nullptr;
    int32_t count = 0;
    uint16_t tag = players->AllocatedList;
    for (int32_t step = 0; tag != 0 && step < kPlayerListLimit; ++step) {
        CPlayer* player = LivePlayerOfTag(tag);
        if (!player)
            return nullptr;   // a broken list ends the walk
        if (player->TagId != GoodPlayerId && player->TagId != NeutralPlayerId && player->TagId != LocalPlayer) {
            if (++count == n)
                return player;
        }
        tag = player->PlayerManagerNode.Next;
    }
    return nullptr;
}

void CDefaultPlayerInterface::AllyRowFrame(CButton* row)
{
    if (!row)
        return;
    const int32_t enabled = NthOtherPlayer(row->Param1) ? 1 : 0;
    CButton* gadget = row;
    for (int32_t i = 0; i < 3 && gadget; ++i, gadget = gadget->Next)
        gadget->Enabled = enabled;
}

void CDefaultPlayerInterface::AllyRowSelect(int32_t n)
{
    // A row whose player left after the last frame selects nobody.
    CPlayer* player = NthOtherPlayer(n);
    SelectedAllyPlayer = player ? player->TagId : 0;
}

void CDefaultPlayerInterface::AllyButtonPress(int32_t n)
{
    CPlayer* local = LocalPlayerRecord();
    if (!local || (local->PlayerFlags & kFlagFinished))
        return;
    CPlayer* other = NthOtherPlayer(n);
    if (!other || other->Number >= 8 || local->Number >= 8)
        return;
    const int32_t tag = other->TagId;
    if (local->IsAlliedWith(other->TagId))
        IssueCommand(kCommandBreakAlliance, tag);
    else if (other->OfferedAllyTo[local->Number])
        IssueCommand(kCommandAcceptAlliance, tag);
    else if (local->OfferedAllyTo[other->Number])
        IssueCommand(kCommandOfferAlliance, tag, 0);
    else
        IssueCommand(kCommandOfferAlliance, tag, 1);
}

void CDefaultPlayerInterface::AllyChatPress(int32_t n)
{
    CPlayer* other = NthOtherPlayer(n);
    if (!other || other->Number >= 31)
        return;
    ToggleAllyWindowPress();
    ChatColour = kOnePlayerChat;
    ChatRecipients = int32_t(1u << other->Number);
    ChatOpenDeferred = 1;
}

int32_t CDefaultPlayerInterface::ShareAmount(int32_t kind, int32_t percent)
{
    CPlayer* local = LocalPlayerRecord();
    if (!local)
        return 0;
    // 100 x a balance overflows 32 bits from 21 million on.
    int64_t amount = 0;
    if (kind == kShareMana)
        amount = int64_t(percent) * local->CurrentMana / 100;
    else if (kind == kShareGold && local->Money > 0)
        amount = int64_t(percent) * local->Money / 100;
    if (amount > INT32_MAX)
        amount = INT32_MAX;
    if (amount < INT32_MIN)
        amount = INT32_MIN;
    return int32_t(amount);
}

int32_t CDefaultPlayerInterface::ShareSliderValue(CButton* gadget)
{
    CButton* slider = gadget && gadget->Next ? gadget->Next->Next : nullptr;
    auto* value = dynamic_cast<CVerticalSlider*>(slider);
    return value ? value->GetValue() : 0;
}

void CDefaultPlayerInterface::SharePress(int32_t kind, CButton* gadget)
{
    // The selection is checked again: its player may have left.
    if (!LivePlayerOfTag(uint32_t(SelectedAllyPlayer))) {
        SelectedAllyPlayer = 0;
        return;
    }
    if (kind == kShareMana)
        IssueCommand(kCommandGiveMana, SelectedAllyPlayer, ShareAmount(kShareMana, ShareSliderValue(gadget)));
    else if (kind == kShareGold)
        IssueCommand(kCommandGiveMoney, SelectedAllyPlayer, ShareAmount(kShareGold, ShareSliderValue(gadget)));
    else
        IssueCommand(kCommandRevealTiles, SelectedAllyPlayer);
}

void OnAllyRowFrame(CButton* gadget, void* owner)
{
    if (owner)
        Face(owner)->AllyRowFrame(gadget);
}

void OnAllyRowSelect(int32_t param1, int32_t, void* owner)
{
    if (owner)
        Face(owner)->AllyRowSelect(param1);
}

void OnAllyButtonPress(int32_t param1, int32_t, void* owner)
{
    if (owner)
        Face(owner)->AllyButtonPress(param1);
}

void OnAllyChatPress(int32_t param1, int32_t, void* owner)
{
    if (owner)
        Face(owner)->AllyChatPress(param1);
}

void OnShareButtonFrame(CButton* gadget, void* owner)
{
    CDefaultPlayerInterface* face = Face(owner);
    if (!face || !gadget)
        return;
    if (face->SelectedAllyPlayer != 0 && !LivePlayerOfTag(uint32_t(face->SelectedAllyPlayer)))
        face->SelectedAllyPlayer = 0;
    gadget->Enabled = face->SelectedAllyPlayer != 0 ? 1 : 3;
}

void OnShareManaPress(int32_t, int32_t, void* owner)
{
    if (CDefaultPlayerInterface* face = Face(owner))
        face->SharePress(kShareMana, face->Gui.ActiveGadget);
}

void OnShareGoldPress(int32_t, int32_t, void* owner)
{
    if (CDefaultPlayerInterface* face = Face(owner))
        face->SharePress(kShareGold, face->Gui.ActiveGadget);
}

void OnShareMapPress(int32_t, int32_t, void* owner)
{
    if (CDefaultPlayerInterface* face = Face(owner))
        face->SharePress(0, nullptr);
}

// ---- Ally window drawing -------------------------------------------------------------------

void CDefaultPlayerInterface::DrawAllyLabelGadget(CButton* gadget)
{
    TextBitmap* bitmap = FindGuiText(kAllyText);
    if (!gadget || !bitmap)
        return;
    CEngineInterface* engine = GameManager ? GameManager->Engine : nullptr;
    const QvRect rect = GadgetRect(*gadget);
    if (gadget->Arg3)
        DrawBar(rect.left, rect.top, rect.right, rect.bottom, 0);
    // The bitmap covers the window from its corner.
    QvPoint at;
    Gui.VirtualToScreenPoint(at, QvPoint{rect.left - kAllyWindowX, rect.top - kAllyWindowY});
    const QvFont* font = GetGlobalFont(0);
    if (gadget->Arg2 != 0) {
        if (gadget->Arg1 != 0)
            ClearTextBitmap(*bitmap, 0);
        if (!font)
            return;
        if (gadget->Options == kShareMana || gadget->Options == kShareGold) {
            // The slider follows its label.
            auto* slider = dynamic_cast<CVerticalSlider*>(gadget->Next);
            char text[16];
            std::snprintf(text, sizeof text, "%d", ShareAmount(gadget->Options, slider ? slider->GetValue() : 0));
            RenderTextToBitmap(engine, *bitmap, at.x, at.y, text, kLabelColour, kLabelLayout, 0, *font, 0);
        } else if (const char* text = GetText(uint32_t(gadget->Arg2))) {
            RenderTextToBitmap(engine, *bitmap, at.x, at.y, text, kLabelColour, kLabelLayout, 0, *font, 0);
        }
        return;
    }
    CPlayer* player = NthOtherPlayer(gadget->Param1);
    if (player && font)
        RenderWideTextToBitmap(engine, *bitmap, at.x, at.y, player->Name, kLabelColour, kLabelLayout, 0, *font, 0);
}

void CDefaultPlayerInterface::DrawAllyRowStateGadget(CButton* gadget)
{
    if (!gadget || gadget->Enabled == 0)
        return;
    CPlayer* local = LocalPlayerRecord();
    CPlayer* other = NthOtherPlayer(gadget->Param1);
    if (!local || !other || local->Number >= 8 || other->Number >= 8)
        return;
    const QvRect rect = GadgetRect(*gadget);
    if (const ResourceReference* rail = GuiSprite(kRailSprite))
        DrawPanelSprite(*rail, VirtualRect(rect.left, rect.top, kRowStateWidth, kRowStateHeight), kWhite, 0, 7);
    // Each half is lit while its side's table flags the other player:
    // offered or allied.
    const bool ownLit = local->Ally[other->Number] || local->OfferedAllyTo[other->Number];
    const bool otherLit = other->Ally[local->Number] || other->OfferedAllyTo[local->Number];
    const int32_t half = kRowStateWidth / 2;
    if (const ResourceReference* own = GuiSprite(ownLit ? kOwnSideLit : kOwnSideUnlit))
        DrawPanelSprite(*own, VirtualRect(rect.left, rect.top, half, kRowStateHeight), kWhite, 0, 6);
    if (const ResourceReference* side = GuiSprite(otherLit ? kOtherSideLit : kOtherSideUnlit))
        DrawPanelSprite(*side, VirtualRect(rect.left + half, rect.top, half, kRowStateHeight), kWhite, 0, 6);
}

void DrawAllyLabel(CButton* gadget, void* owner)
{
    if (owner)
        Face(owner)->DrawAllyLabelGadget(gadget);
}

void DrawAllyRowState(CButton* gadget, void* owner)
{
    if (owner)
        Face(owner)->DrawAllyRowStateGadget(gadget);
}

namespace {

// The chat button and the gem of a row whose player exists: sprite Arg1
// over the gadget.
void DrawRowSprite(CButton* gadget, void* owner)
{
    CDefaultPlayerInterface* face = Face(owner);
    if (!face || !gadget || !face->NthOtherPlayer(gadget->Param1))
        return;
    if (const ResourceReference* sprite = face->GuiSprite(gadget->Arg1))
        face->DrawPanelSprite(*sprite, GadgetRect(*gadget), kWhite, 0, 6);
}

} // namespace

void DrawAllyChatButton(CButton* gadget, void* owner)
{
    DrawRowSprite(gadget, owner);
}

void DrawAllyRowGem(CButton* gadget, void* owner)
{
    DrawRowSprite(gadget, owner);
}

// ---- Chat line -----------------------------------------------------------------------------

void CDefaultPlayerInterface::SetChatEntryOpen(int32_t open)
{
    CTextInput* input = ChatInput(Gui);
    if (open) {
        // Without the GUI there is no line to type into: the manager's
        // entry is left alone, or it would run with no field to end it.
        if (input) {
            Gui.SetText(u"");
            Gui.TextEntryActive = 1;
            Gui.ModalTextEntry = 1;
            Gui.AllowAnyCharacter = 1;
            Gui.TextGadget = input;
            Gui.ActiveGadget = input;
            input->Enabled = 1;
            input->State = 1;
            input->Editing = 1;
        }
        ChatEntryOpen = 1;
        return;
    }
    // Only the chat's own entry is ended (the key step's Esc release may
    // come first): another field's modal entry, a saved game's name, keeps
    // its file-name filter.
    if (input && Gui.TextGadget == input) {
        if (Gui.TextEntryActive)
            Gui.EndEntry();
        Gui.ModalTextEntry = 0;
        Gui.AllowAnyCharacter = 0;
    }
    if (input)
        input->Enabled = 0;
    ChatEntryOpen = 0;
}

int32_t CDefaultPlayerInterface::ComposeChatLine(char16_t* out, const char16_t* typed, const char16_t* composition)
{
    int32_t length = 0;
    for (; typed && typed[length] && length < kGuiTextCapacity - 1; ++length)
        out[length] = typed[length];
    // The room left of 64 characters; a longer text leaves none.
    int32_t room = kCompositionRoom - length;
    for (int32_t i = 0; composition && room > 0 && composition[i]; ++i, --room)
        out[length++] = composition[i];
    out[length] = 0;
    return length;
}

void CDefaultPlayerInterface::DrawChatLineGadget(CButton* gadget)
{
    // The line shows only while a chat is typed; the window's drawing
    // calls it every frame.
    if (!ChatEntryOpen)
        return;
    // Enter and Esc end the entry, which clears the manager's any-character
    // word.
    if (!Gui.AllowAnyCharacter) {
        SetChatEntryOpen(0);
        return;
    }
    auto* input = dynamic_cast<CTextInput*>(gadget);
    TextBitmap* bitmap = FindGuiText(kChatText);
    if (!input || !bitmap)
        return;
    const QvRect rect = GadgetRect(*gadget);
    if (gadget->Arg3)
        DrawBar(rect.left, rect.top, rect.right, rect.bottom, 0);
    const char16_t* typed = (Gui.TextEntryActive && Gui.TextGadget == input) ? Gui.EditBuffer : input->Text;
    char16_t line[kChatLineRoom] = {};
    ComposeChatLine(line, typed, InputMethodAttached ? InputMethodComposition() : nullptr);
    const QvFont* font = GetGlobalFont(0);
    CEngineInterface* engine = GameManager ? GameManager->Engine : nullptr;
    QvPoint left;
    Gui.VirtualToScreenPoint(left, QvPoint{kChatTextLeft, 0});
    if (font)
        RenderWideTextToBitmap(engine, *bitmap, left.x, 0, line, kLabelColour, kLabelLayout, 1, *font, 1);
    QvPoint at;
    Gui.VirtualToScreenPoint(at, QvPoint{rect.left, rect.top});
    DrawGuiText(*bitmap, at.x, at.y, 6);
}

void CDefaultPlayerInterface::ChatLineCommit()
{
    CPlayer* local = LocalPlayerRecord();
    if (local && (local->PlayerFlags & kFlagEliminated))
        ObserverChat = 1;
    if (CTextInput* input = ChatInput(Gui))
        SendChatMessage(ChatRecipients, ChatColour, input->GetText());
    SetChatEntryOpen(0);
}

void OnChatLineCommit(int32_t, int32_t, void* owner)
{
    if (owner)
        Face(owner)->ChatLineCommit();
}

void DrawChatLine(CButton* gadget, void* owner)
{
    if (owner)
        Face(owner)->DrawChatLineGadget(gadget);
}
