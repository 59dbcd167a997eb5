// The status boxes of timed and scored levels (windows 45 to 50): the time
// left, the level score, the king of the hill, the kills, the slaps left and
// the next room to build. Each frame the boxes whose level values are set
// are shown, in a row just above the panel or, in first person, in a column
// up the left edge.
#include <algorithm>

#include "game/bridge/Camera.h"
#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/pc/InGameCallbacks.h"
#include "game/players/Player.h"
#include "game/rooms/RoomDefinition.h"
#include "game/things/ThingManager.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "library/TextSystem.h"
#include "library/gfx/Font.h"
#include "library/gfx/TextRender.h"

namespace {

constexpr int32_t kFirstBox = 45;
constexpr int32_t kBoxCount = 6;
constexpr int32_t kColumnX = 20;                  // virtual units
// The first box of the column stands lowest and later ones go up by 128: 1332, 1204, 1076 and so
// on, to 692 for a sixth.
constexpr int32_t kColumnFirstY = 1332;
constexpr int32_t kBoxStep = 128;
constexpr int32_t kFirstPersonClass = 1;
constexpr uint8_t kKillsBoxOption = 0x20;         // bit 5 of the level's option word
// Room types 1 to 25 can be announced. Type 0 and anything above count as no room.
constexpr int32_t kLastRoomType = 25;
constexpr int32_t kNextRoomSprite = 263;
constexpr int32_t kDigitTop = 44;                 // virtual units below the box's top
constexpr int32_t kNameInset = 160;               // virtual units
constexpr int32_t kNameDrop = 16;
constexpr int32_t kNameDropSmall = 2;             // on a 300-pixel-high screen
constexpr int32_t kNameWidth = 260;               // the bitmap's width, virtual units
constexpr uint32_t kNameColour = 0xFFFFFFu;
constexpr uint32_t kNameLayout = 0x11;
constexpr uint8_t kWhite[4] = {255, 255, 255, 255};

CDefaultPlayerInterface* Face(void* owner)
{
    return static_cast<CDefaultPlayerInterface*>(owner);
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

bool IsRoomTypeShown(uint8_t type)
{
    return type >= 1 && type <= kLastRoomType;
}

// Null for tag 0 and for a tag no longer alive. Both are ruled out before the object is looked up.
CPlayer* LivePlayerOfTag(uint32_t tag)
{
    return tag != 0 && IsTagAlive(tag) ? TagCast<CPlayer>(GetTaggedObject(tag)) : nullptr;
}

} // namespace

void CDefaultPlayerInterface::UpdateStatusBoxes()
{
    // Cleared ahead of the world test, so that without a world DrawStatusBoxes draws nothing.
    StatusBoxesShown = 0;
    if (!World)
        return;
    // The position in this list selects the window, from 45 for the time limit to 50 for the next
    // room. Reordering it would show the wrong boxes.
    const bool shown[kBoxCount] = {
        World->GetLevelTimeLimit() != 0,
        World->IsLevelScoreSet() != 0,
        World->GetSpecialInfoPlayerId() != 0,
        (World->GetLevelOptionByte() & kKillsBoxOption) != 0,
        World->GetSpecialInfoMaximumSlaps() != 0,
        IsRoomTypeShown(World->GetSpecialInfoNextRoomTypeId()),
    };
    // Without a camera the boxes fall back to the row above the panel.
    const bool column = Camera() && CCamera::GetModeClass(CameraMode()) == kFirstPersonClass;
    int32_t x = kColumnX;
    int32_t y = kColumnFirstY;
    for (int32_t i = 0; i < kBoxCount; ++i) {
        CWindow* box = Gui.FindWindow(kFirstBox + i);
        if (!box)
            continue;
        // Written for hidden boxes too, so a box disappears in the frame its level value is unset.
        box->Visible = shown[i] ? 1 : 0;
        if (!shown[i])
            continue;
        // The position advances for shown boxes alone, so no gaps appear. With just the timer and
        // the kills set, the column uses 1332 and 1204, and the row puts the kills directly after
        // the timer's width.
        StatusBoxesShown = 1;
        if (column) {
            box->X = kColumnX;
            box->Y = y;
            y -= kBoxStep;
        } else {
            box->X = x;
            box->Y = PanelTop - kBoxStep;
            x += box->Width;
        }
    }
}

void CDefaultPlayerInterface::DrawStatusBoxes()
{
    // Nothing before the first update has chosen the boxes.
    if (!StatusBoxesShown)
        return;
    for (int32_t i = 0; i < kBoxCount; ++i) {
        CWindow* box = Gui.FindWindow(kFirstBox + i);
        CButton* gadget = box && box->Visible ? box->FirstGadget : nullptr;
        // The callback is one of the plain functions at the end, which get this interface back as
        // their owner. A box has its first gadget drawn and no other.
        if (gadget && gadget->OnDraw)
            gadget->OnDraw(gadget, this);
    }
}

int32_t CDefaultPlayerInterface::StatusTimerSeconds(int32_t turns, int32_t turnsPerSecond)
{
    // Without a usable turn rate the answer is -1, which the timer box takes as a sign to draw no
    // digits.
    if (turnsPerSecond <= 0)
        return -1;
    // In 64 bits: a limit near the 32-bit top must not wrap while rounding.
    return int32_t((int64_t(turns) + turnsPerSecond - 1) / turnsPerSecond);
}

void CDefaultPlayerInterface::DrawStatusBoxFrame(CButton* gadget)
{
    if (const ResourceReference* frame = GuiSprite(gadget->Arg1))
        DrawPanelSprite(*frame, GadgetRect(*gadget), kWhite, 0, 7);
}

void CDefaultPlayerInterface::DrawTimerBoxGadget(CButton* gadget)
{
    if (!gadget || !World)
        return;
    DrawStatusBoxFrame(gadget);
    const int32_t seconds = StatusTimerSeconds(World->GetLevelTimeLimit(), GetTurnsPerSecond());
    if (seconds < 0)
        return;
    const QvRect rect = GadgetRect(*gadget);
    const int32_t top = rect.top + kDigitTop;
    const int32_t minutes = seconds / 60;
    const int32_t rest = seconds % 60;
    // Each digit alone, right-aligned in its field: mm:ss stands in places
    // 6, 7, 9 and 10 of the box.
    if (minutes >= 10)
        DrawNumber(minutes / 10, rect.left, top, kWhite, 1, 6, 0);
    if (minutes != 0)
        DrawNumber(minutes % 10, rect.left, top, kWhite, 1, 7, 0);
    // The tens of seconds are dropped only when they are zero and there are no minutes: 65 seconds
    // show 1:05, while 5 seconds show a lone 5.
    if (rest / 10 != 0 || minutes != 0)
        DrawNumber(rest / 10, rect.left, top, kWhite, 1, 9, 0);
    DrawNumber(rest % 10, rect.left, top, kWhite, 1, 10, 0);
}

// Shared by the score, the kills and the slaps. The value is 64 bits wide, so the slaps'
// difference is passed on without narrowing.
void CDefaultPlayerInterface::DrawCountBox(CButton* gadget, int64_t value, int32_t fieldDigits)
{
    DrawStatusBoxFrame(gadget);
    const QvRect rect = GadgetRect(*gadget);
    DrawNumber(value, rect.left, rect.top + kDigitTop, kWhite, 1, fieldDigits, 0);
}

void CDefaultPlayerInterface::DrawKingOfTheHillBoxGadget(CButton* gadget)
{
    if (!gadget || !World)
        return;
    DrawStatusBoxFrame(gadget);
    TextBitmap* bitmap = FindGuiText("KingOfTheHill");
    if (!bitmap)
        return;
    // An id that names no live player draws no name.
    CPlayer* king = LivePlayerOfTag(World->GetSpecialInfoPlayerId());
    const QvFont* font = GetGlobalFont(0);
    if (!king || !font) {
        // Rewinds the scroll, so the next king's name starts from its beginning.
        KingOfTheHillScroll = 0;
        return;
    }
    // The record's name need not end within its 32 characters.
    char16_t wide[kPlayerNameLength + 1] = {};
    std::copy(king->Name, king->Name + kPlayerNameLength, wide);
    // Room for three bytes a character and the terminator. If the conversion fails, the name is
    // treated as empty.
    char shown[3 * kPlayerNameLength + 1] = {};
    if (!TextToNarrow(wide, shown, sizeof shown))
        shown[0] = 0;
    // The name scrolls back and forth while it is wider than the bitmap.
    Gui.RefreshScreenSize();
    QvPoint room;
    Gui.VirtualToScreenPoint(room, QvPoint{kNameWidth, 0});
    static QvTextRenderer renderer;
    QvRect measured;
    // The huge rectangle keeps the text from being limited by its bounds, so the full width is
    // measured.
    renderer.MeasureTextInRect({0, 0, 0x3FFFFFFF, 0x3FFFFFFF}, shown, *font, &measured);
    // Both widths are in pixels. The excess is the furthest the name has to move for its end to
    // show.
    const int32_t excess = (measured.right - measured.left) - room.x;
    if (excess > 0) {
        // Moves by the direction once a draw and turns round at both ends. With an excess of 20
        // the offset runs from 0 to 20 and back. The clamp also catches an offset left over from a
        // longer name.
        KingOfTheHillScroll += KingOfTheHillScrollDirection;
        if (KingOfTheHillScroll >= excess) {
            KingOfTheHillScroll = excess;
            KingOfTheHillScrollDirection = -1;
        } else if (KingOfTheHillScroll <= 0) {
            KingOfTheHillScroll = 0;
            KingOfTheHillScrollDirection = 1;
        }
    } else {
        KingOfTheHillScroll = 0;
    }
    CEngineInterface* engine = GameManager ? GameManager->Engine : nullptr;
    // The negative offset shifts the text left inside the bitmap. The bitmap has to be filled
    // before it is drawn below.
    RenderTextToBitmap(engine, *bitmap, -KingOfTheHillScroll, 0, shown, kNameColour, kNameLayout, 1, *font, 1);
    const QvRect rect = GadgetRect(*gadget);
    const int32_t drop = Gui.ScreenHeight == 300 ? kNameDropSmall : kNameDrop;
    QvPoint at;
    Gui.VirtualToScreenPoint(at, QvPoint{rect.left + kNameInset, rect.top + drop});
    DrawGuiText(*bitmap, at.x, at.y, 6);
}

void CDefaultPlayerInterface::DrawNextRoomBoxGadget(CButton* gadget)
{
    if (!gadget || !World)
        return;
    const uint8_t type = World->GetSpecialInfoNextRoomTypeId();
    if (!IsRoomTypeShown(type))
        return;
    const QvRect rect = GadgetRect(*gadget);
    // The label is drawn first and the room's picture second, from the same top left corner but in
    // a narrower rectangle. Either is left out if it cannot be found.
    if (const ResourceReference* label = GuiSprite(kNextRoomSprite))
        DrawPanelSprite(*label, VirtualRect(rect.left, rect.top, 256, 128), kWhite, 0, 8);
    if (const RoomDefinition* room = World->GetRoomType(type))
        DrawPanelSprite(room->MainGraphic, VirtualRect(rect.left, rect.top, 188, 128), kWhite, 0, 8);
}

void DrawTimerBox(CButton* gadget, void* owner)
{
    if (owner)
        Face(owner)->DrawTimerBoxGadget(gadget);
}

void DrawScoreBox(CButton* gadget, void* owner)
{
    // A null owner stays null through the cast, so it can be tested afterwards.
    CDefaultPlayerInterface* face = Face(owner);
    if (face && gadget && face->World)
        face->DrawCountBox(gadget, face->World->GetLevelScore(), 10);
}

void DrawKingOfTheHillBox(CButton* gadget, void* owner)
{
    if (owner)
        Face(owner)->DrawKingOfTheHillBoxGadget(gadget);
}

void DrawKillsBox(CButton* gadget, void* owner)
{
    CDefaultPlayerInterface* face = Face(owner);
    // Any missing link, be it owner, world or player, ends in null, and then not even the frame is
    // drawn.
    CPlayer* player = face && face->World ? face->World->GetPlayer(face->LocalPlayer) : nullptr;
    if (gadget && player)
        face->DrawCountBox(gadget, player->Stats.EnemyCreaturesKilled, 10);
}

void DrawSlapsBox(CButton* gadget, void* owner)
{
    CDefaultPlayerInterface* face = Face(owner);
    CPlayer* player = face && face->World ? face->World->GetPlayer(face->LocalPlayer) : nullptr;
    // The slaps left are the level's maximum less those the local player has used: 20 allowed and
    // 5 used show 15. Widening before the subtraction keeps it from overflowing.
    if (gadget && player)
        face->DrawCountBox(gadget, int64_t(face->World->GetSpecialInfoMaximumSlaps()) - player->NumberOfSlaps, 6);
}

void DrawNextRoomBox(CButton* gadget, void* owner)
{
    if (owner)
        Face(owner)->DrawNextRoomBoxGadget(gadget);
}
