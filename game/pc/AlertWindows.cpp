// The small windows around the panel: the event message dialog's buttons
// (window 40), the reaper talisman (41), the alert buttons (43), the level
// script's buttons (44) and the won-level dialog (51). Everything they
// change in the game goes out as a player command; what they read of the
// world is looked up and checked at each use.
#include <algorithm>

#include "engine/EngineInterface.h"
#include "engine/EngineResources.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/pc/InGameCallbacks.h"
#include "game/pc/PieSector.h"
#include "game/players/Player.h"
#include "game/things/ActionPoint.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/things/Trap.h"
#include "game/things/TrapTypeData.h"
#include "game/world/Battle.h"
#include "game/world/LevelEvents.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "library/TextSystem.h"
#include "library/gfx/Font.h"
#include "library/gfx/SystemServices.h"

namespace {

// Button, frame and draw callbacks receive the player interface as an untyped owner pointer and
// pass the work to its methods. Frame callbacks set a gadget's enabled state or tooltip from the
// current world, while press callbacks look the world up again before they move the view, change
// the tool or issue a command. The talisman's methods share ReaperWords, ReaperByte and the
// player's flags, so its readiness, tooltip and picture follow the same state. Picking up the
// talisman only selects a spell tool, through ToolState and DragStartColumn.
constexpr int32_t kEventWindow = 40;
constexpr uint16_t kMessageDismissed = 1u << 2;   // the message's tab flags
// Upper bound on steps in a message walk, so a list whose links form a loop cannot hang the game.
constexpr int32_t kMessageWalkLimit = 4096;
// These numbers are compared with ToolState. The door, trap and spell values also take part in
// arithmetic in ClearMatchingWorldEvent, so they cannot be renumbered on their own.
constexpr int32_t kQueryTool = 10;
constexpr int32_t kSpellTool = 8;
constexpr int32_t kRoomTool = 3;
constexpr int32_t kSellTool = 4;
constexpr int32_t kDoorTool = 6;
constexpr int32_t kTrapTool = 7;
constexpr int32_t kSpellCursorState = 12;
constexpr uint8_t kTalismanSpell = 14;            // the level grants the talisman
constexpr uint8_t kReaperSpell = 5;
constexpr uint32_t kReaperTypeFlag = 0x4000;
constexpr uint32_t kReaperPresence = 0x20000;    // the creature's second flag word
// Tested in PlayerFlags. It blocks the talisman only in mode 1; a ReaperWords[1] of 1 makes it
// ready regardless of this bit.
constexpr uint32_t kTalismanFlag = 1u << 12;      // player flag: the level's talisman is spent
constexpr int32_t kTalismanFrame = 122;
constexpr int32_t kTalismanReadyTool = 125;
constexpr int32_t kTalismanReady = 124;
constexpr int32_t kTalismanWaiting = 123;
constexpr int32_t kTipUsed = 2238;
constexpr int32_t kTipUnavailable = 2244;
constexpr int32_t kTipReady = 2239;
constexpr int32_t kDigitOffset = 72;              // virtual units
constexpr int32_t kCreatureWalkLimit = 1024;      // more than the creature pool
constexpr int32_t kTrapWalkLimit = 4096;
constexpr uint8_t kAlarmTrapKind = 13;
constexpr int32_t kCommandLeaveLevel = 1;
constexpr int32_t kCommandCallToArms = 129;
constexpr int32_t kCommandFinishLevel = 134;
constexpr int32_t kWonTextId = 142;
constexpr uint32_t kWonTextColour = 0xFFFFFFu;
constexpr uint32_t kWonTextLayout = 0x11;
constexpr float kPi = 3.14159265f;
constexpr uint8_t kWhite[4] = {255, 255, 255, 255};
constexpr uint8_t kWaitingGrey[4] = {170, 170, 170, 255};

// The cast is unchecked, so a callback must be registered with a CDefaultPlayerInterface pointer
// as its owner. Null stays null, which lets callers test either before or after the cast.
CDefaultPlayerInterface* Face(void* owner)
{
    return static_cast<CDefaultPlayerInterface*>(owner);
}

CFixedVector TileCentre(int32_t column, int32_t row)
{
    // A tile is 4096 position units wide, and adding 2048 reaches its middle: column 3 gives 3 *
    // 4096 + 2048 = 14336.
    CFixedVector point;
    point.x = column * 4096 + 2048;
    point.y = row * 4096 + 2048;
    point.z = 0;
    return point;
}

QvRect GadgetRect(const CButton& gadget)
{
    QvRect rect;
    gadget.GetRect(rect);
    return rect;
}

// The engine texture of a GUI sprite, -1 when there is none.
int32_t SpriteTexture(CDefaultPlayerInterface& face, int32_t index)
{
    const ResourceReference* sprite = face.GuiSprite(index);
    // Only kinds 1 to 3 are resolved to a texture; a sprite of another kind gives -1, just like a
    // missing one.
    return sprite && sprite->Kind >= 1 && sprite->Kind <= 3 ? GetEngineTextureIndex(sprite->Handle) : -1;
}

// The first of the player's alarm traps (type kind 13) that recharges.
CTrap* RechargingAlarmTrap(CWorld* world, CPlayer* player)
{
    if (!world || !player)
        return nullptr;
    uint16_t tag = player->ThingsOwnedList[kThingTrap];
    for (int32_t step = 0; tag != 0 && step < kTrapWalkLimit; ++step) {
        // A tag that no longer names a live trap ends the search, because there is no object from
        // which to read the next link.
        CTrap* trap = IsTagAlive(tag) ? TagCast<CTrap>(GetTaggedObject(tag)) : nullptr;
        if (!trap)
            return nullptr;
        const TrapTypeData* type = world->GetTrapType(trap->TypeId);
        if (type && type->Kind == kAlarmTrapKind && trap->IsRecharging())
            return trap;
        tag = trap->PlayerNode.Next;
    }
    return nullptr;
}

} // namespace

// ---- Event dialog --------------------------------------------------------------------------

void CDefaultPlayerInterface::ShowEventWindow(int32_t value, int32_t kind, uint16_t tag)
{
    // The three fields are stored even when the window is not found. The same value serves as the
    // mode and as the window's visibility, so 0 hides it.
    MessageWindowMode = value;
    EventKind = kind;
    EventThingTag = tag;
    if (CWindow* window = Gui.FindWindow(kEventWindow))
        window->Visible = value;
}

void CDefaultPlayerInterface::EventClosePress()
{
    if (!World)
        return;
    // Only the message's interface flags change: they stay on this machine
    // and out of the checksum.
    int32_t step = 0;
    for (PlayerMessage* message = World->FindFirstMessageOfPlayer(LocalPlayer); message && step < kMessageWalkLimit;
         message = World->FindNextMessageOfPlayer(message), ++step) {
        // The flag must land on the world's own message, so the entry is found by its unique id
        // instead of marking CurrentMessage. If the message has left the list, nothing changes.
        if (message->UniqueId == CurrentMessage.UniqueId) {
            message->InterfaceFlags |= kMessageDismissed;
            return;
        }
    }
}

void CDefaultPlayerInterface::EventGotoPress()
{
    if (!World)
        return;
    PlayerMessageLocation location;
    World->MessageQueue.GetMessageLocation(&CurrentMessage, &location);
    // A message without a valid location leaves the view where it is.
    if (!location.IsValid())
        return;
    CFixedVector point;
    location.GetPosition(&point);
    MoveViewToPoint(point);
}

// Clears the world's pending event once the player has picked the tool and item it names. Kind and
// value must both match; otherwise the event stays pending.
void CDefaultPlayerInterface::ClearMatchingWorldEvent()
{
    if (!World || !World->HasPendingWorldEvent())
        return;
    const PendingWorldEvent* event = World->GetPendingWorldEvent();
    if (!event)
        return;
    // DragStartColumn doubles as the selected item for door, trap and spell tools, and only its
    // low byte is the item: 0x0105 selects 5.
    const uint8_t selection = uint8_t(DragStartColumn & 0xFF);
    bool matches = false;
    switch (ToolState) {
    case kRoomTool:
        matches = event->Kind == 1 && event->Value == ToolRoomType;
        break;
    case kDoorTool:
    case kTrapTool:
    case kSpellTool:
        // Subtracting 3 maps the tool to the event kind: door 6 to 3, trap 7 to 4 and spell 8 to
        // 5.
        matches = event->Kind == ToolState - 3 && event->Value == selection;
        break;
    case kSellTool:
        // Selling has no item to choose, so its event is recognised by the fixed value 255.
        matches = event->Kind == 0 && event->Value == 255;
        break;
    default:
        break;
    }
    if (matches)
        World->ClearPendingWorldEvent();
}

void OnEventClosePress(int32_t, int32_t, void* owner)
{
    if (owner)
        Face(owner)->EventClosePress();
}

void OnEventHandButtonPress(int32_t, int32_t, void* owner)
{
    CDefaultPlayerInterface* face = Face(owner);
    // Only the query tool is dropped here; any other tool in hand stays selected.
    if (face && face->ToolState == kQueryTool)
        face->CancelTool();
}

void OnEventGotoPress(int32_t, int32_t, void* owner)
{
    if (owner)
        Face(owner)->EventGotoPress();
}

// ---- Reaper talisman -----------------------------------------------------------------------

CCreature* CDefaultPlayerInterface::FirstReaperCreature()
{
    CPlayer* player = LocalPlayerRecord();
    if (!player || !World)
        return nullptr;
    uint16_t tag = player->ThingsOwnedList[kThingCreature];
    for (int32_t step = 0; tag != 0 && step < kCreatureWalkLimit; ++step) {
        CCreature* creature = LiveCreatureOfTag(tag);
        if (!creature)
            return nullptr;
        const CreatureTypeData* type = World->GetCreatureType(creature->TypeId);
        // The reaper is recognised by a flag of its creature type, not by a type id, so any type
        // carrying the flag counts.
        if (type && (type->TypeFlags & kReaperTypeFlag))
            return creature;
        tag = creature->PlayerNode.Next;
    }
    return nullptr;
}

int32_t CDefaultPlayerInterface::IsReaperTalismanReady()
{
    CPlayer* player = LocalPlayerRecord();
    // A reaper already owned by the player makes the talisman unavailable, whatever the stored
    // words say.
    if (!player || FirstReaperCreature())
        return 0;
    const int32_t mode = ReaperWords[0];
    const int32_t used = ReaperWords[1];
    // Either condition is enough. Mode 1 with the player flag clear gives 1; mode 1 with the flag
    // set gives 0, unless the second word is 1.
    return (mode == 1 && !(player->PlayerFlags & kTalismanFlag)) || used == 1 ? 1 : 0;
}

void CDefaultPlayerInterface::ReaperTalismanPress()
{
    if (!IsReaperTalismanReady())
        return;
    // The old tool is cancelled before the new state is written; cancelling afterwards would act
    // on the spell just selected.
    CancelTool();
    ToolState = kSpellTool;
    ToolCursor.SetState(kSpellCursorState, 0);
    // Mode 1 selects spell 14, any other mode spell 5. The number is kept in DragStartColumn,
    // where the spell tool's selection is read.
    DragStartColumn = ReaperWords[0] == 1 ? kTalismanSpell : kReaperSpell;
}

void CDefaultPlayerInterface::ReaperTalismanFrame(CButton* gadget)
{
    CPlayer* player = LocalPlayerRecord();
    if (!gadget || !player)
        return;
    // Availability 3 latches the second word to 1. Nothing in this method resets it, so the
    // talisman stays in that state even if the availability later changes.
    if (player->GetUmbrexSpellAvailability(kReaperSpell) == 3)
        ReaperWords[1] = 1;
    // The order decides the tooltip: the latched word wins over an empty dial, and an empty dial
    // wins over the mode. Only mode 1 with a nonzero dial and the player flag clear shows the
    // ready tip.
    if (ReaperWords[1] == 1)
        gadget->TooltipId = kTipUsed;
    else if (ReaperByte == 0)
        gadget->TooltipId = kTipUnavailable;
    else if (ReaperWords[0] == 1)
        gadget->TooltipId = (player->PlayerFlags & kTalismanFlag) ? kTipUnavailable : kTipReady;
    else
        gadget->TooltipId = kTipUnavailable;
}

void CDefaultPlayerInterface::DrawReaperTalismanGadget(CButton* gadget)
{
    CPlayer* player = LocalPlayerRecord();
    if (!gadget || !player)
        return;
    const QvRect rect = GadgetRect(*gadget);
    if (const ResourceReference* frame = GuiSprite(kTalismanFrame))
        DrawPanelSprite(*frame, rect, kWhite, 0, 6);
    const bool ready = IsReaperTalismanReady() != 0;
    const bool selected = ToolState == kSpellTool && (DragStartColumn & 0xFF) == kReaperSpell;
    // The latched state draws one whole sprite in place of the dial. With neither the latch nor a
    // dial count, only the frame appears.
    if (ReaperWords[1] == 1) {
        const int32_t sprite = !ready ? kTalismanWaiting : selected ? kTalismanReadyTool : kTalismanReady;
        if (const ResourceReference* art = GuiSprite(sprite))
            DrawPanelSprite(*art, rect, ready ? kWhite : kWaitingGrey, 0, 5);
    } else if (ReaperByte != 0) {
        // A dial of n quarters from the bottom, anticlockwise.
        const float n = float(ReaperByte);
        QvRect screen;
        Gui.VirtualToScreenRect(screen, rect);
        const float x = float(screen.left);
        const float y = float(screen.top);
        const float size = float(screen.right - screen.left);
        static const float kReadyTint[3] = {1.0f, 1.0f, 1.0f};
        static const float kWaitingTint[3] = {0.6f, 0.6f, 0.6f};
        const float* tint = ready ? kReadyTint : kWaitingTint;
        const float end = 1.5f * kPi;
        // Each count adds a quarter turn back from the fixed end of 1.5 pi: 1 starts at pi, 4 at
        // -0.5 pi, which is a full circle.
        const float start = end - n * kPi / 2.0f;
        // The flash covers only the newest quarter. With a count of 3 the dial runs from 0 to 1.5
        // pi, and the flashing part from 0 to 0.5 pi.
        if (ReaperWords[0] == 1 && !(player->PlayerFlags & kTalismanFlag) && FlashPhase(GetTimerMilliseconds()))
            DrawPieSector(x, y, size, start, end - (n - 1.0f) * kPi / 2.0f, 0.4f,
                          SpriteTexture(*this, kTalismanReadyTool), tint, 0);
        // While either mouse button holds the gadget down, the dial shrinks by one pixel on each
        // side.
        if (gadget->State == 1 || gadget->RightState == 1)
            DrawPieSector(x + 1.0f, y + 1.0f, size - 2.0f, start, end, 0.5f, SpriteTexture(*this, kTalismanWaiting),
                          tint, 0);
        else
            DrawPieSector(x, y, size, start, end, 0.5f,
                          SpriteTexture(*this, selected ? kTalismanReadyTool : kTalismanWaiting), tint, 0);
    }
    // The reaper's time left in whole seconds, at most two digits.
    CCreature* reaper = FirstReaperCreature();
    const int32_t perSecond = GetTurnsPerSecond();
    // No digits appear without a flagged reaper, and the rate test also protects the division
    // below from zero.
    if (!reaper || !(reaper->Flags2 & kReaperPresence) || perSecond <= 0)
        return;
    // The timer counts game turns, so 100 turns at 4 per second show as 25. The cap of 99 keeps
    // the number within the two digits drawn below.
    const int32_t seconds = std::min(int32_t(reaper->ReaperTimer) / perSecond, 99);
    const int32_t top = rect.top + kDigitOffset;
    if (seconds < 10) {
        DrawNumber(seconds, rect.left + kDigitOffset, top, kWhite, 0, 1, 0);
    } else {
        // Two digits straddle the place of a single one, which sits at 72: 47 draws its 4 at 36
        // and its 7 at 108 units from the left edge.
        DrawNumber(seconds / 10, rect.left + kDigitOffset / 2, top, kWhite, 0, 1, 0);
        DrawNumber(seconds % 10, rect.left + 3 * kDigitOffset / 2, top, kWhite, 0, 1, 0);
    }
}

void OnReaperTalismanPress(int32_t, int32_t, void* owner)
{
    if (owner)
        Face(owner)->ReaperTalismanPress();
}

void OnReaperTalismanRightPress(int32_t, int32_t, void* owner)
{
    CDefaultPlayerInterface* face = Face(owner);
    // The type id comes from the world here, whereas FirstReaperCreature goes by the type flag.
    if (face && face->World)
        face->ViewNextCreatureOfType(face->World->GetHornedReaperTypeId());
}

void OnReaperTalismanFrame(CButton* gadget, void* owner)
{
    if (owner)
        Face(owner)->ReaperTalismanFrame(gadget);
}

void DrawReaperTalisman(CButton* gadget, void* owner)
{
    if (owner)
        Face(owner)->DrawReaperTalismanGadget(gadget);
}

// ---- Alert buttons -------------------------------------------------------------------------

void CDefaultPlayerInterface::FightAlertFrame(CButton* gadget)
{
    // The -1 plays two parts: as the argument it starts the search from the beginning, and as the
    // result it means that no battle has a local member.
    if (gadget)
        gadget->Enabled = World && World->GetNextBattleWithLocalMember(-1) != -1 ? 1 : 0;
}

void CDefaultPlayerInterface::FightAlertRightPress()
{
    if (!World)
        return;
    // The search resumes after the battle visited last, so repeated presses step through the
    // battles. With battles 2 and 5, the presses show 2, 5 and then 2 again.
    int32_t next = World->GetNextBattleWithLocalMember(LastFightParty);
    if (next == -1)
        next = World->GetNextBattleWithLocalMember(-1);   // round to the first again
    const Battle* battle = next >= 0 ? World->GetBattle(next) : nullptr;
    if (!battle)
        return;
    // Stored only once the battle is known to exist, so a failed lookup does not disturb the place
    // in the cycle.
    LastFightParty = next;
    MoveViewToPoint(battle->Centre);
}

void CDefaultPlayerInterface::CallToArmsFrame(CButton* gadget)
{
    CPlayer* player = LocalPlayerRecord();
    if (gadget)
        gadget->Enabled = player && player->IsCallToArmsPulsing() ? 1 : 0;
}

void CDefaultPlayerInterface::CallToArmsPress()
{
    CPlayer* player = LocalPlayerRecord();
    // The stored tag may outlive its object, so the command is sent only while the object is
    // alive.
    if (player && LiveObjectOfTag(player->CallToArmsTag))
        IssueCommand(kCommandCallToArms, player->CallToArmsTag);
}

void CDefaultPlayerInterface::CallToArmsRightPress()
{
    CPlayer* player = LocalPlayerRecord();
    // The stored position is a tile column and row, so it is converted to position units before
    // the view moves.
    if (player && player->IsCallToArmsOn())
        MoveViewToPoint(TileCentre(player->CallToArmsPosition[0], player->CallToArmsPosition[1]));
}

void CDefaultPlayerInterface::AlarmAlertFrame(CButton* gadget)
{
    if (gadget)
        gadget->Enabled = RechargingAlarmTrap(World, LocalPlayerRecord()) ? 1 : 0;
}

void CDefaultPlayerInterface::AlarmAlertRightPress()
{
    // The trap is searched for again instead of being remembered from the frame step, since it may
    // have finished recharging or gone since then.
    if (CTrap* trap = RechargingAlarmTrap(World, LocalPlayerRecord()))
        MoveViewToPoint(trap->Position);
}

void OnFightAlertFrame(CButton* gadget, void* owner)
{
    if (owner)
        Face(owner)->FightAlertFrame(gadget);
}

void OnFightAlertRightPress(int32_t, int32_t, void* owner)
{
    if (owner)
        Face(owner)->FightAlertRightPress();
}

void OnCallToArmsFrame(CButton* gadget, void* owner)
{
    if (owner)
        Face(owner)->CallToArmsFrame(gadget);
}

void OnCallToArmsPress(int32_t, int32_t, void* owner)
{
    if (owner)
        Face(owner)->CallToArmsPress();
}

void OnCallToArmsRightPress(int32_t, int32_t, void* owner)
{
    if (owner)
        Face(owner)->CallToArmsRightPress();
}

void OnAlarmAlertFrame(CButton* gadget, void* owner)
{
    if (owner)
        Face(owner)->AlarmAlertFrame(gadget);
}

void OnAlarmAlertRightPress(int32_t, int32_t, void* owner)
{
    if (owner)
        Face(owner)->AlarmAlertRightPress();
}

// ---- Level-script buttons ------------------------------------------------------------------

void CDefaultPlayerInterface::ScriptButtonViewPress(int32_t keyId)
{
    // The level names its flagged point by id; the view goes to the centre
    // tile of the point's rectangle.
    if (World) {
        // An id of 0 means that no point has been flagged.
        if (const uint8_t id = World->GetLastFlaggedActionPointId()) {
            if (const CActionPoint* point = World->FindActionPointById(id))
                MoveViewToPoint(TileCentre((int32_t(point->X1) + point->X2) / 2, (int32_t(point->Y1) + point->Y2) / 2));
        }
    }
    // Sent whether or not the view moved, so the level script still learns of the press when no
    // point is found.
    IssueGuiEventCommand(0, keyId);
}

void OnScriptButtonPress(int32_t, int32_t, void* owner)
{
    CDefaultPlayerInterface* face = Face(owner);
    // The button's key id tells the level script which button was pressed, so one callback can
    // serve several buttons. It is read from the active gadget, because the callback's own numbers
    // are ignored.
    if (face && face->Gui.ActiveGadget)
        face->IssueGuiEventCommand(0, face->Gui.ActiveGadget->KeyId);
}

void OnScriptButtonViewPress(int32_t, int32_t, void* owner)
{
    CDefaultPlayerInterface* face = Face(owner);
    if (face && face->Gui.ActiveGadget)
        face->ScriptButtonViewPress(face->Gui.ActiveGadget->KeyId);
}

// ---- Won-level dialog ----------------------------------------------------------------------

void CDefaultPlayerInterface::DrawWonLevelTextGadget(CButton* gadget)
{
    TextBitmap* bitmap = FindGuiText("Won MPD Text");
    if (!gadget || gadget->Enabled == 0 || !bitmap)
        return;
    const QvFont* font = GetGlobalFont(0);
    const char* text = GetText(kWonTextId);
    // Text is rendered at the bitmap's own corner, and the bitmap is then placed at the gadget's.
    // If the font or text is missing, the bitmap is still drawn with whatever it holds.
    if (font && text)
        RenderTextToBitmap(GameManager ? GameManager->Engine : nullptr, *bitmap, 0, 0, text, kWonTextColour,
                           kWonTextLayout, 1, *font, 1);
    QvPoint at;
    const QvRect rect = GadgetRect(*gadget);
    // Gadget rectangles are in virtual units, while the bitmap is placed in screen pixels, so the
    // corner has to be converted first.
    Gui.VirtualToScreenPoint(at, QvPoint{rect.left, rect.top});
    DrawGuiText(*bitmap, at.x, at.y, 7);
}

void DrawWonLevelText(CButton* gadget, void* owner)
{
    if (owner)
        Face(owner)->DrawWonLevelTextGadget(gadget);
}

void OnWonLevelLeavePress(int32_t, int32_t, void* owner)
{
    if (owner)
        Face(owner)->IssueCommand(kCommandLeaveLevel);
}

void OnWonLevelStayPress(int32_t, int32_t, void* owner)
{
    // The result is applied by the world in the turn, on every machine.
    if (owner)
        Face(owner)->IssueCommand(kCommandFinishLevel);
}
