// The control panel's drawing and the small drawn pieces the in-game
// windows share: sprite buttons, item cells, tabs, the gold counter and
// pay-day clock, numbers of digit sprites, bars, framed boxes, scroll bars
// and sliders. Every picture is handed to the engine as a 2-D primitive of
// a layer 1 to 9 (a smaller layer drawn over a larger one); positions are
// given in the 2560 x 1920 virtual space and converted to pixels here.
#include <cstdint>
#include <cstdio>

#include "engine/EngineInterface.h"
#include "engine/EngineResources.h"
#include "game/gui/GadgetSounds.h"
#include "game/gui/GuiSprites.h"
#include "game/gui/ListBox.h"
#include "game/gui/Sliders.h"
#include "game/loop/GameManager.h"
#include "game/pc/ControlPanelInternal.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/pc/PieSector.h"
#include "game/pc/InGameCallbacks.h"
#include "game/players/ManufactureList.h"
#include "game/players/Player.h"
#include "game/players/ResearchOrder.h"
#include "game/rooms/RoomDefinition.h"
#include "game/things/DoorTypeData.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/RenderInfo.h"
#include "game/things/TrapTypeData.h"
#include "game/world/LevelEvents.h"
#include "game/world/UmbrexSpellType.h"
#include "game/world/World.h"
#include "library/gfx/Font.h"
#include "library/gfx/SystemServices.h"
#include "library/gfx/TextRender.h"

namespace {

// Tints are four bytes that DrawPanelSprite copies in order into the render info's Tint.
// DrawPanelTab also compares its colour pointer with this array's address, so white has to stay
// one shared array there, not a local copy with equal values.
constexpr uint8_t kWhite[4] = {255, 255, 255, 255};
constexpr uint8_t kDark[4] = {50, 50, 50, 255};
constexpr uint8_t kInactiveRed[4] = {100, 0, 0, 255};
constexpr uint8_t kInactiveGrey[4] = {100, 100, 100, 255};
constexpr uint8_t kNoWorkshopGrey[4] = {128, 128, 128, 255};
constexpr uint8_t kChargingGrey[4] = {102, 102, 102, 255};
constexpr uint8_t kManufacturePurple[4] = {120, 0, 120, 255};
constexpr uint32_t kAddSprite = 8;
constexpr uint32_t kDigitLoadFlags = 0x80000;
constexpr int32_t kSpriteKind = 2;
// The type number handed to GetNumberOfRoomsOfType. A count of zero turns the workshop cells and
// the workshop tab grey.
constexpr uint8_t kWorkshopRoom = 10;
constexpr int32_t kMinusSprite = 106;
// First of sixteen consecutive sprites: DrawSparkles adds the low four bits of an animation byte,
// so the range used is 243 to 258.
constexpr int32_t kSparkleFirst = 243;
constexpr int32_t kHoverSprite = 121;
constexpr int32_t kHoverUpgradedSprite = 262;
constexpr int32_t kUnavailableMark = 235;
// Measured in game turns and compared with a strict less-than, so the gold counter starts its
// warning at 99 turns to go, not at 100.
constexpr int32_t kPayDayWarningTurns = 100;

// The digit sets' names: normal, mana, low resolution, recharge time.
constexpr const char* kDigitNames[4] = {"Gui\\icons\\i-%d", "Gui\\icons\\mana\\s-%d", "Gui\\icons\\lo-%d",
                                        "Gui\\spells\\rt-%d"};
// These values are the first index into DigitSprites, so they must follow the order of
// kDigitNames, which LoadDigitSprites uses to fill that table.
enum DigitSet : int32_t { kDigitsNormal = 0, kDigitsMana = 1, kDigitsLow = 2 };

// Recovers the interface from the untyped owner that the gadget and window callbacks receive. The
// callbacks test the result for null before they use it.
CDefaultPlayerInterface* Face(void* owner)
{
    return panel::Owner(owner);
}

QvRect VirtualRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    QvRect rect;
    rect.Set(left, top, left + width, top + height);
    return rect;
}

// A gadget's rectangle in virtual units.
QvRect GadgetRect(const CButton& gadget)
{
    QvRect rect;
    gadget.GetRect(rect);
    return rect;
}

// The world's pending tutorial event, or none.
const PendingWorldEvent* TutorialEvent(CDefaultPlayerInterface& face)
{
    if (!face.World || !face.World->HasPendingWorldEvent())
        return nullptr;
    return face.World->GetPendingWorldEvent();
}

// Both the kind and the value must match. The callers here use kind 0 for a gadget's KeyId, 1 for
// a room type, 3 for a door type, 4 for a trap type and 5 for a spell type. Without a pending
// event the answer is false.
bool EventNames(CDefaultPlayerInterface& face, int32_t kind, int32_t value)
{
    const PendingWorldEvent* event = TutorialEvent(face);
    return event && event->Kind == kind && event->Value == value;
}

// The four sparkles over a flashing cell or tab, in a box of 88 x 44 units
// for large cells and 64 x 32 otherwise.
void DrawSparkles(CDefaultPlayerInterface& face, const QvRect& rect, bool large)
{
    const int32_t boxWidth = large ? 88 : 64;
    const int32_t boxHeight = large ? 44 : 32;
    for (int32_t i = 0; i < 4; ++i) {
        // Each sparkle takes three bytes of GuiAnimation: the sprite, then x, then y. The
        // remainder keeps its corner in the box: an x byte of 200 gives 200 % 64 = 8 in a small
        // box and 200 % 88 = 24 in a large one. The 32-unit sprite may still reach past the box's
        // edge.
        const uint8_t* sparkle = face.GuiAnimation + i * 3;
        const ResourceReference* sprite = face.GuiSprite(kSparkleFirst + (sparkle[0] & 15));
        if (!sprite)
            continue;
        const int32_t x = rect.left + sparkle[1] % boxWidth;
        const int32_t y = rect.top + sparkle[2] % boxHeight;
        face.DrawPanelSprite(*sprite, VirtualRect(x, y, 32, 32), kWhite, 0, 1);
    }
}

// A pie of an icon's own texture over a virtual rectangle, from 3 pi less
// the share of percent of a turn to 3 pi, at a depth (0..1).
void ChargePie(CDefaultPlayerInterface& face, const ResourceReference& icon, const QvRect& rect, int32_t percent,
               float depth)
{
    constexpr float kPi = 3.14159265f;
    QvRect screen;
    face.Gui.VirtualToScreenRect(screen, rect);
    // The end angle stays at 3 pi and the start moves back as the share grows. At 25 percent the
    // share is pi / 2, so the pie runs from 2.5 pi to 3 pi; at 100 percent it runs from pi to 3
    // pi, a full turn.
    const float share = 2.0f * kPi * float(percent) / 100.0f;
    static const float kWhiteTint[3] = {1.0f, 1.0f, 1.0f};
    // One size is passed, the width in pixels, so the height of the rectangle has no influence on
    // the pie.
    DrawPieSector(float(screen.left), float(screen.top), float(screen.right - screen.left), 3.0f * kPi - share,
                  3.0f * kPi, depth, GetEngineTextureIndex(icon.Handle), kWhiteTint, 0);
}

// The flash of cells and tabs: the phase of the timer, sample 826 on the
// turn from phase 1 to 0 while the game runs, the sparkles in both phases.
// Answers the phase.
int32_t Flash(CDefaultPlayerInterface& face, const CButton& gadget, bool large)
{
    const int32_t phase = CDefaultPlayerInterface::FlashPhase(GetTimerMilliseconds());
    // LastFlashPhase is shared by all flashing cells and tabs. The first one drawn after the turn
    // plays the sample and stores 0 below, so the others drawn later in that phase stay silent.
    if (phase == 0 && face.LastFlashPhase == 1 && !panel::IsPaused(face))
        panel::PlayRowSample(gadget.SoundIndex, 826);
    // The phase is stored while paused as well; otherwise a turn that passed during the pause
    // would sound late, when the game resumes.
    face.LastFlashPhase = phase;
    DrawSparkles(face, GadgetRect(gadget), large);
    return phase;
}

// The three icon lookups answer null for a type without a record, and DrawPanelItem then leaves
// the cell empty. The pointer leads into the world's own type record, so it must not be freed or
// kept beyond that record's life.
const ResourceReference* RoomIcon(CWorld& world, uint8_t type)
{
    const RoomDefinition* record = world.GetRoomType(type);
    return record ? &record->MainGraphic : nullptr;
}
const ResourceReference* DoorIcon(CWorld& world, uint8_t type)
{
    const DoorTypeData* record = world.GetDoorType(type);
    return record ? &record->Animations[0] : nullptr;
}
const ResourceReference* TrapIcon(CWorld& world, uint8_t type)
{
    const TrapTypeData* record = world.GetTrapType(type);
    return record ? &record->Animations[0] : nullptr;
}

} // namespace

// ---- Basic pieces ---------------------------------------------------------------------------

const ResourceReference* CDefaultPlayerInterface::GuiSprite(int32_t index) const
{
    // Index 0 is a valid sprite, the scroll bar's upper arrow, so it can't stand for "no picture".
    // Callers must handle null, which covers both a table that isn't there and an index outside
    // it; they skip that one piece and draw the rest.
    if (!GuiSprites || index < 0 || index >= kGuiSpriteCount)
        return nullptr;
    return &GuiSprites->Entries[index];
}

// The common end of the drawing code: it converts the virtual rectangle to pixels, then gives the
// engine a private copy of the sprite's record with size, flags and tint applied. Without an
// engine, or with a Kind outside 1 to 3, nothing is drawn.
void CDefaultPlayerInterface::DrawPanelSprite(const ResourceReference& sprite, const QvRect& rect,
                                              const uint8_t colour[4], uint32_t flags, int32_t layer)
{
    CEngineInterface* engine = GameManager ? GameManager->Engine : nullptr;
    if (!engine || sprite.Kind < 1 || sprite.Kind > 3)
        return;
    QvRect screen;
    Gui.VirtualToScreenRect(screen, rect);
    // The engine sizes a sprite by its record: a copy carries the size in
    // pixels at scale 1.0.
    AnimationRecord sized = sprite;
    // The size is the difference of the converted edges, in pixels. It is written to the copy
    // because the sprite's own record is shared by other draws at other sizes.
    sized.SetParameterU32(0, uint32_t(screen.right - screen.left));
    sized.SetParameterU32(4, uint32_t(screen.bottom - screen.top));
    // The caller's flags are added to those the sprite already has, so passing 0 keeps the
    // sprite's own flags.
    sized.Flags |= flags;
    CRenderInfo info;
    info.SetAnimation(&sized, 4096, 0, 1);
    for (int32_t i = 0; i < 4; ++i)
        info.Tint[i] = colour[i];
    engine->CreatePrimitive2D(screen.left, screen.top, float(layer), &info);
}

// Loads ten digits for each of the four name patterns and answers 1 when all forty are in place.
// The first failure, or having no engine, ends the loading with 0; digits set before that point
// remain in the table.
int32_t CDefaultPlayerInterface::LoadDigitSprites()
{
    CEngineInterface* engine = GameManager ? GameManager->Engine : nullptr;
    // Cleared before the first load, so that the early return leaves the flag at 0 even if an
    // earlier call had succeeded.
    DigitSpritesLoaded = 0;
    for (int32_t set = 0; set < 4; ++set) {
        for (int32_t digit = 0; digit < 10; ++digit) {
            char name[64];
            std::snprintf(name, sizeof name, kDigitNames[set], digit);
            uint32_t handle = 0;
            if (!engine || !engine->LoadResourceByName(name, kSpriteKind, kDigitLoadFlags, &handle, 1, 0))
                return 0;
            ResourceParameters parameters;
            // The same kind is used for the load and for the reference. Its value, 2, lies in the
            // range 1 to 3 that DrawPanelSprite accepts.
            parameters.Kind = uint8_t(kSpriteKind);
            parameters.Value1 = 4096;
            parameters.Value2 = 4096;
            DigitSprites[set][digit].Set(handle, parameters);
        }
    }
    DigitSpritesLoaded = 1;
    return 1;
}

// Splits the value into decimal digits, lowest first, then draws them from left to right at layer
// 2. The field width matters just for right alignment: a number wider than its field starts at x
// and runs over to the right instead of being cut.
void CDefaultPlayerInterface::DrawNumber(int64_t value, int32_t x, int32_t y, const uint8_t colour[4],
                                         int32_t rightAlign, int32_t fieldDigits, int32_t large)
{
    // The magnitude in 64 bits: the most negative value has no positive twin
    // in 32.
    const bool negative = value < 0;
    uint64_t magnitude = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    // The largest 64-bit magnitude has 20 decimal digits, so 24 places are enough. The loop below
    // runs at least once, which makes zero appear as a single 0.
    char digits[24];
    int32_t count = 0;
    do {
        digits[count++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    Gui.RefreshScreenSize();
    // Screens narrower than 640 pixels use the low resolution digits. The cell size in virtual
    // units is the same for both sets, so the layout doesn't depend on the choice.
    const int32_t set = Gui.ScreenWidth > 639 ? kDigitsNormal : kDigitsLow;
    const int32_t width = large ? 96 : 48;
    const int32_t height = large ? 60 : 40;
    const int32_t shown = count + (negative ? 1 : 0);
    int32_t left = x;
    // The minus sign takes up a digit's place. For -1234 in a field of 7, shown is 5 and the start
    // moves by 2 x 48 = 96 units: the minus stands at x + 96 and the first digit at x + 144.
    if (rightAlign && fieldDigits > shown)
        left += (fieldDigits - shown) * width;
    if (negative) {
        if (const ResourceReference* minus = GuiSprite(kMinusSprite))
            DrawPanelSprite(*minus, VirtualRect(left, y, width, height), colour, 0, 2);
        // The place is used up even when the minus sprite is missing, so the digits keep their
        // positions.
        left += width;
    }
    for (int32_t i = count - 1; i >= 0; --i, left += width)
        DrawPanelSprite(DigitSprites[set][digits[i] - '0'], VirtualRect(left, y, width, height), colour, 0, 2);
}

// Draws two small sprites chosen by signKind, then the magnitude in mana digits. The sign of the
// value itself isn't shown, so the caller has to express it through signKind. With 250 at x 100
// the two pieces stand at 100 and 116 and the digits at 132, 148 and 164.
void CDefaultPlayerInterface::DrawManaNumber(int32_t value, int32_t x, int32_t y, const uint8_t colour[4],
                                             int32_t signKind)
{
    constexpr int32_t kWidth = 16;
    constexpr int32_t kHeight = 24;
    const int32_t first = signKind == 1 ? 215 : 216;
    const int32_t second = signKind == 1 ? 214 : 213;
    if (const ResourceReference* piece = GuiSprite(first))
        DrawPanelSprite(*piece, VirtualRect(x, y, kWidth, kHeight), colour, 0, 1);
    if (const ResourceReference* piece = GuiSprite(second))
        DrawPanelSprite(*piece, VirtualRect(x + kWidth, y, kWidth, kHeight), colour, 0, 1);
    // Widened to 64 bits before the negation, since the most negative 32-bit value has no positive
    // counterpart in its own type.
    uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(int64_t(value)) : uint64_t(value);
    char digits[24];
    int32_t count = 0;
    do {
        digits[count++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    int32_t left = x + 2 * kWidth;
    for (int32_t i = count - 1; i >= 0; --i, left += kWidth)
        DrawPanelSprite(DigitSprites[kDigitsMana][digits[i] - '0'], VirtualRect(left, y, kWidth, kHeight), colour, 0,
                        1);
}

// Builds a bar from two end caps of 16 units and one centre piece sized to the gap between them.
// It lies at layer 9, the rearmost, so that text and gadgets appear over it.
void CDefaultPlayerInterface::DrawBar(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t marked)
{
    static constexpr uint8_t kMarked[4] = {255, 0, 0, 255};
    const uint8_t* colour = marked ? kMarked : kWhite;
    const int32_t height = bottom - top;
    // A bar 200 units wide gets a centre of 168. At 32 units or less no room is left and the
    // centre is omitted; below 32 the two caps overlap.
    const int32_t middle = right - left - 32;
    if (const ResourceReference* cap = GuiSprite(16))
        DrawPanelSprite(*cap, VirtualRect(left, top, 16, height), colour, 0, 9);
    if (const ResourceReference* centre = GuiSprite(17); centre && middle > 0)
        DrawPanelSprite(*centre, VirtualRect(left + 16, top, middle, height), colour, 0, 9);
    if (const ResourceReference* cap = GuiSprite(18))
        DrawPanelSprite(*cap, VirtualRect(right - 16, top, 16, height), colour, 0, 9);
}

// Takes the box in pixels, unlike the other pieces here, and converts it back to virtual units
// because DrawPanelSprite expects those. Sprites 19 to 27 form a grid of three by three, row by
// row, with 23 as the interior.
void CDefaultPlayerInterface::DrawFramedBox(const QvRect& screen, int32_t layer)
{
    // The box in virtual units: its corners of 16 x 16 stand outside it.
    QvPoint topLeft, bottomRight;
    Gui.ScreenToVirtualPoint(topLeft, {screen.left, screen.top});
    Gui.ScreenToVirtualPoint(bottomRight, {screen.right, screen.bottom});
    const int32_t l = topLeft.x, t = topLeft.y, r = bottomRight.x, b = bottomRight.y;
    // Each row holds a sprite index and the top left position of that corner. The right and lower
    // corners start exactly at r and b, so the frame adds 16 units on each side of the box.
    const int32_t corners[4][3] = {{19, l - 16, t - 16}, {21, r, t - 16}, {25, l - 16, b}, {27, r, b}};
    for (const auto& corner : corners)
        if (const ResourceReference* sprite = GuiSprite(corner[0]))
            DrawPanelSprite(*sprite, VirtualRect(corner[1], corner[2], 16, 16), kWhite, 0, layer);
    // Edges every 16 units, the last cut to fit.
    for (int32_t x = l; x < r; x += 16) {
        // A box 40 units wide gets pieces of 16, 16 and 8. A box without width or height gets no
        // pieces along that direction, as the loop doesn't start.
        const int32_t w = r - x < 16 ? r - x : 16;
        if (const ResourceReference* top = GuiSprite(20))
            DrawPanelSprite(*top, VirtualRect(x, t - 16, w, 16), kWhite, 0, layer);
        if (const ResourceReference* bottom = GuiSprite(26))
            DrawPanelSprite(*bottom, VirtualRect(x, b, w, 16), kWhite, 0, layer);
    }
    for (int32_t y = t; y < b; y += 16) {
        const int32_t h = b - y < 16 ? b - y : 16;
        if (const ResourceReference* left = GuiSprite(22))
            DrawPanelSprite(*left, VirtualRect(l - 16, y, 16, h), kWhite, 0, layer);
        if (const ResourceReference* right = GuiSprite(24))
            DrawPanelSprite(*right, VirtualRect(r, y, 16, h), kWhite, 0, layer);
    }
    // The interior in tiles of 32 x 32, each cut to the box.
    if (const ResourceReference* fill = GuiSprite(23))
        for (int32_t y = t; y < b; y += 32)
            for (int32_t x = l; x < r; x += 32)
                DrawPanelSprite(*fill, VirtualRect(x, y, r - x < 32 ? r - x : 32, b - y < 32 ? b - y : 32), kWhite,
                                0, layer);
}

// ---- Sprite buttons -------------------------------------------------------------------------

void DrawSpriteButton(CButton* gadget, void* owner)
{
    CDefaultPlayerInterface* face = Face(owner);
    if (!face || !gadget || gadget->Enabled == 0)
        return;
    const int32_t windowId = gadget->Window ? gadget->Window->Id : 0;
    int32_t art = gadget->Arg1;
    int32_t layer = 6;
    const uint32_t now = GetTimerMilliseconds();
    // Alert icons animate in 150 ms steps while active.
    if (windowId == 43 && gadget->Enabled == 1) {
        layer = 3;
        // With KeyId 1 or 3 four pictures follow each other, one per step; the others alternate
        // between two pictures, each held for two steps. At 1000 ms the step is 6, so the first
        // group shows art + 2 and the second art + 1.
        const uint32_t step = now / 150;
        if (gadget->KeyId == 1 || gadget->KeyId == 3)
            art += int32_t(step % 4);
        else
            art += int32_t((step / 2) % 2);
        if (gadget->KeyId == 1 && (step & 1))
            panel::PlayRowSample(15, 783);
    }
    if (windowId == 20) {
        // In window 20 the picture stands for a state: tool 10, tool 4 or the open options. While
        // the state holds, the second sprite replaces the first if there is one; while it doesn't,
        // the button appears just under the pointer.
        const bool shows = (art == 28 && face->ToolState == 10) || (art == 29 && face->ToolState == 4) ||
                           (art == 30 && face->OptionsOpen);
        if (shows && gadget->Arg2 != 0)
            art = gadget->Arg2;
        if (!shows && !gadget->Hover)
            return;
    }
    if ((windowId == 39 || windowId == 40) && gadget->Hover) {
        switch (art) {
        // For these pictures the next sprite in the table is the one shown under the pointer. The
        // pairs rest on the table's order, so a sprite inserted between two partners would break
        // them.
        case 133: case 139: case 142: case 153: case 167: case 271:
            ++art;
            break;
        default:
            break;
        }
    }
    const uint8_t* colour = kWhite;
    uint32_t flags = 0;
    switch (gadget->Enabled) {
    case 1:
        // A button that has a second sprite in Arg2 doesn't get the hover flag.
        if (gadget->Hover && gadget->Arg2 == 0)
            flags = kAddSprite;
        if (EventNames(*face, 0, gadget->KeyId) && CDefaultPlayerInterface::FlashPhase(now) == 1)
            colour = kDark;
        break;
    case 2:
        colour = kInactiveRed;
        break;
    default:
        colour = kInactiveGrey;
        break;
    }
    const QvRect rect = GadgetRect(*gadget);
    if (const ResourceReference* sprite = face->GuiSprite(art))
        face->DrawPanelSprite(*sprite, rect, colour, flags, layer);
    // Tests Arg1 and not art, because art may have been changed above. The mark goes one layer
    // lower than the button's own, which puts it over the button in whatever layer was chosen.
    if (gadget->Arg1 == 170 && face->World && face->World->IsContinualHeroInvasion())
        if (const ResourceReference* selected = face->GuiSprite(174))
            face->DrawPanelSprite(*selected, rect, kWhite, 0, layer - 1);
}

// ---- Item cells -----------------------------------------------------------------------------

void DrawPanelItem(CButton* gadget, void* owner)
{
    CDefaultPlayerInterface* face = Face(owner);
    if (!face || !gadget)
        return;
    // Runs before Enabled is read, so a change the callback makes to the gadget counts in this
    // same draw. It also runs for cells that are disabled.
    if (gadget->OnFrame)
        gadget->OnFrame(gadget, owner);
    CPlayer* player = panel::LocalPlayer(*face);
    if (gadget->Enabled == 0 || !player || !face->World)
        return;
    CWorld& world = *face->World;
    const int32_t page = gadget->Window ? gadget->Window->Id : 0;
    // The page number indexes the per-page arrays, so a window outside 0 to 5 is mapped to slot 0
    // before any of them is read.
    const int32_t slot = page >= 0 && page < 6 ? page : 0;
    // Item numbers start at 1, and 0 means no item. With scroll 2, 3 rows and Param1 4 the cell
    // shows item 2 x 3 + 4 = 10, provided the page lists at least 10. The product is taken in 64
    // bits so that it can't overflow before the range check.
    const int64_t index64 = int64_t(face->PageScroll[slot]) * face->PageRows[slot] + gadget->Param1;
    const int32_t index = index64 > 0 && index64 <= face->PageItemCount[slot] ? int32_t(index64) : 0;
    if (!index)
        return;
    const ResourceReference* sprite = face->GuiSprite(gadget->Arg1);
    bool selected = false;
    bool affordable = true;
    bool special = false;
    bool upgraded = false;
    bool researched = false;
    bool manufactured = false;
    bool noWorkshop = false;
    int32_t code = 3;
    // Only the spells page changes this. The other pages keep 100 and so never enter the charging
    // branch below.
    int32_t charge = 100;
    int32_t selectArt = gadget->Arg2;
    uint8_t type = 0;
    const ResearchItem* research = player->GetCurrentResearchItem();
    auto isResearched = [&](int32_t kind) {
        return research && research->ResearchType == kind && (research->TypeId & 0xFF) == type;
    };
    // If the lookup fails on the rooms page, neither of the next two conditions holds and the last
    // branch returns, leaving the cell empty.
    if (page == panel::kRoomsPage && face->FindRoomTypeAtPanelIndex(index, type)) {
        code = player->GetRoomAvailability(type);
        // Availability code 2 hides the real icon behind a general picture, a different one for
        // rooms, spells and workshop items.
        sprite = code == 2 ? face->GuiSprite(118) : RoomIcon(world, type);
        // The room stays marked in tool state 1 as well when that state will return to tool 3; the
        // type is then taken from SavedRoomType.
        selected = (face->ToolState == 3 && face->ToolRoomType == type) ||
                   (face->ToolState == 1 && face->ReturnTool == 3 && face->SavedRoomType == type);
        const RoomDefinition* record = world.GetRoomType(type);
        // A type without a record counts as not affordable, which gives it the grey tint and
        // avoids reading a cost through null.
        affordable = record && record->CostPerTile <= player->Money;
        researched = isResearched(1);
    } else if (page == panel::kSpellsPage) {
        if (face->FindSpellTypeAtPanelIndex(index, type)) {
            code = player->GetUmbrexSpellAvailability(type);
            const UmbrexSpellType* record = world.GetUmbrexSpellType(type);
            upgraded = record && player->GetUmbrexSpellUpgraded(type) != 0;
            sprite = code == 2 ? face->GuiSprite(120)
                               : record ? (upgraded ? &record->SecondResource : &record->FirstResource) : nullptr;
            // In the spell, door and trap tool states the low byte of DragStartColumn carries the
            // chosen type, so the mask is needed before comparing it with a type.
            selected = face->ToolState == 8 && (face->DragStartColumn & 0xFF) == type;
            affordable = player->HasEnoughMana(player->GetUmbrexSpellCost(type)) != 0;
            charge = player->GetUmbrexSpellRechargePercent(type);
            researched = isResearched(4);
        } else {
            // An index that names no spell is tried as a special. Its tag may refer to an object
            // that is no longer live; the sprite then stays null and the cell is left empty.
            special = true;
            const CObject* object = LiveObjectOfTag(face->FindSpecialAtPanelIndex(index));
            const ObjectTypeData* record = object ? world.GetObjectType(object->TypeId) : nullptr;
            sprite = record ? record->GetMainAnimation() : nullptr;
        }
    } else if (page == panel::kWorkshopPage) {
        // Doors come first in the list and traps follow, with their own count starting at 1. With
        // 3 doors listed, item 5 is trap number 2.
        const bool trap = index > face->DoorsListed;
        const int32_t found = trap ? face->FindTrapTypeAtPanelIndex(index - face->DoorsListed, type)
                                   : face->FindDoorTypeAtPanelIndex(index, type);
        if (!found)
            return;
        code = trap ? player->GetTrapAvailability(type) : player->GetDoorAvailability(type);
        sprite = code == 2 ? face->GuiSprite(119) : trap ? TrapIcon(world, type) : DoorIcon(world, type);
        selected = face->ToolState == (trap ? 7 : 6) && (face->DragStartColumn & 0xFF) == type;
        if (trap) {
            const TrapTypeData* record = world.GetTrapType(type);
            affordable = record && record->GoldCost <= player->Money;
            // Traps use the selection sprite that directly follows the one for doors.
            selectArt = gadget->Arg2 + 1;
        } else {
            const DoorTypeData* record = world.GetDoorType(type);
            affordable = record && record->BuildCost <= player->Money;
        }
        researched = isResearched(trap ? 3 : 2);
        ManufactureItem head;
        // Just the head of the manufacture list is looked at, so an item waiting further back
        // doesn't get the progress pie. The entry's Type is 1 for traps and 0 for doors, and must
        // match along with the type number because the two sets of numbers can overlap.
        manufactured = player->Manufacture.PeekItem(&head) && head.Type == (trap ? 1 : 0) && head.TypeId == type;
        noWorkshop = player->GetNumberOfRoomsOfType(kWorkshopRoom) == 0;
    } else {
        return;
    }
    if (!sprite)
        return;
    const QvRect rect = GadgetRect(*gadget);
    const bool pressed = gadget->State != 0;
    const bool large = rect.right - rect.left > 128;
    const bool flashing = (page == panel::kRoomsPage && EventNames(*face, 1, type)) ||
                          (page == panel::kSpellsPage && !special && EventNames(*face, 5, type)) ||
                          (page == panel::kWorkshopPage &&
                           EventNames(*face, index > face->DoorsListed ? 4 : 3, type));
    if (gadget->Enabled == 1) {
        if (charge < 100) {
            // Charging: the charged share as a pie of the icon, over the
            // icon in grey.
            ChargePie(*face, *sprite, rect, charge, 0.7f);
            face->DrawPanelSprite(*sprite, rect, kChargingGrey, 0, 8);
        } else {
            const uint8_t* colour = !affordable && !special ? kInactiveGrey : kWhite;
            // Flash is called for its sound and sparkles too, so it must run in both phases; the
            // comparison then decides just the dark tint.
            if (flashing && Flash(*face, *gadget, large) == 1)
                colour = kDark;
            QvRect drawn = rect;
            if (pressed) {
                // A pressed cell shrinks by one unit on each side. This test comes first, so the
                // manufacture pie and the workshop grey are left out while the cell is held down.
                drawn.Set(rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1);
            } else if (manufactured && player->GetManufactureProgressPercent() > 0) {
                ChargePie(*face, *sprite, rect, player->GetManufactureProgressPercent(), 0.6f);
                colour = kManufacturePurple;
            } else if (noWorkshop) {
                colour = kNoWorkshopGrey;
            }
            face->DrawPanelSprite(*sprite, drawn, colour, 0, 7);
        }
    } else {
        face->DrawPanelSprite(*sprite, rect, noWorkshop ? kNoWorkshopGrey : kWhite, 0, 7);
    }
    (void)researched;
    if (gadget->Enabled == 1 && gadget->Hover)
        if (const ResourceReference* hover = face->GuiSprite(upgraded ? kHoverUpgradedSprite : kHoverSprite))
            face->DrawPanelSprite(*hover, rect, kWhite, kAddSprite, 4);
    if (selected)
        if (const ResourceReference* mark = face->GuiSprite(selectArt))
            face->DrawPanelSprite(*mark, rect, kWhite, 0, 5);
    if (code == 4)
        if (const ResourceReference* mark = face->GuiSprite(kUnavailableMark))
            face->DrawPanelSprite(*mark, rect, kWhite, 0, 3);
}

// ---- Tabs, tab bar, gold counter ------------------------------------------------------------

void DrawPanelTab(CButton* gadget, void* owner)
{
    CDefaultPlayerInterface* face = Face(owner);
    if (!face || !gadget || gadget->Enabled == 0)
        return;
    const int32_t page = gadget->Param2;
    // Must come before PagePinned[page - 1] is read: Param2 is taken from the gadget, and a value
    // outside the four pages would index beyond the intended entries.
    if (page < panel::kRoomsPage || page > panel::kCreaturePage)
        return;
    const QvRect rect = GadgetRect(*gadget);
    CPlayer* player = panel::LocalPlayer(*face);
    const CWindow* pageWindow = face->Gui.FindWindow(page);
    const bool open = pageWindow && pageWindow->Visible;
    if (face->PagePinned[page - 1])
        if (const ResourceReference* lock = face->GuiSprite(8))
            face->DrawPanelSprite(*lock, rect, kWhite, 0, 3);
    bool flashing = EventNames(*face, 0, gadget->KeyId);
    // An event about the page's contents flashes the tab just while the page is closed, which
    // leads the player to open it. Once the page is open, DrawPanelItem flashes the matching room,
    // spell, door or trap cell instead.
    if (const PendingWorldEvent* event = TutorialEvent(*face); event && !open) {
        const int32_t kind = event->Kind;
        flashing = flashing || (page == panel::kRoomsPage && kind == 1) || (page == panel::kSpellsPage && kind == 5) ||
                   (page == panel::kWorkshopPage && (kind == 3 || kind == 4)) ||
                   (page == panel::kCreaturePage && kind == 2);
    }
    const uint8_t* colour = kWhite;
    if (flashing && Flash(*face, *gadget, false) == 1)
        colour = kDark;
    // This grey replaces the dark flash tint, so a tab with nothing behind it looks the same in
    // both phases, though its sparkles still appear.
    if (player && ((page == panel::kWorkshopPage && player->GetNumberOfRoomsOfType(kWorkshopRoom) == 0) ||
                   (page == panel::kCreaturePage && player->NumberOfCreatureTypes == 0)))
        colour = kNoWorkshopGrey;
    if (page == panel::kWorkshopPage && player && player->GetManufactureProgressPercent() > 0 &&
        colour == kWhite)
        colour = kManufacturePurple;
    QvRect drawn = rect;
    if (gadget->State != 0)
        drawn.Set(rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1);
    if (const ResourceReference* sprite = face->GuiSprite(gadget->Arg1))
        face->DrawPanelSprite(*sprite, drawn, colour, 0, 6);
    if (open)
        if (const ResourceReference* mark = face->GuiSprite(gadget->Arg2))
            face->DrawPanelSprite(*mark, rect, kWhite, 0, 4);
    if (gadget->Hover)
        if (const ResourceReference* hover = face->GuiSprite(kHoverSprite))
            face->DrawPanelSprite(*hover, rect, kWhite, kAddSprite, 2);
}

void DrawPanelTabBar(CWindow* window, void* owner)
{
    CDefaultPlayerInterface* face = Face(owner);
    if (!face || !window)
        return;
    QvRect rect;
    window->GetRect(rect);
    if (const ResourceReference* tile = face->GuiSprite(72))
        for (int32_t x = 0; x < kVirtualWidth; x += 512)
            face->DrawPanelSprite(*tile, VirtualRect(x, rect.top + 88 / 4, 512, 88), kWhite, 0, 9);
    // The end pieces fill x 2080 to the right edge, at every screen width.
    const int32_t pieceWidth = (kVirtualWidth - 2080) / 2;
    if (const ResourceReference* left = face->GuiSprite(217))
        face->DrawPanelSprite(*left, VirtualRect(2080, rect.top, pieceWidth, 128), kWhite, 0, 5);
    if (const ResourceReference* right = face->GuiSprite(218))
        face->DrawPanelSprite(*right, VirtualRect(2080 + pieceWidth, rect.top, pieceWidth, 128), kWhite, 0, 5);
}

void CDefaultPlayerInterface::DrawPayDayClock(int32_t x, int32_t y)
{
    // The face needs no player, so it is drawn before the player is looked up.
    if (const ResourceReference* face = GuiSprite(86))
        DrawPanelSprite(*face, VirtualRect(x, y, 160, 160), kWhite, 0, 2);
    CPlayer* player = panel::LocalPlayer(*this);
    if (!player)
        return;
    static constexpr uint8_t kBlack[4] = {0, 0, 0, 255};
    const int32_t turns = player->GetTurnsUntilPayDay();
    // The length of the whole pay period, from the last pay-day to the next. At turn 1000 with 200
    // turns to go and the last pay-day at 700 it is 500. Without a world it is 0, which the test
    // below treats as no span.
    const int64_t span = World ? int64_t(World->GetGameTurn()) + turns - player->LastPayDayTime : 0;
    // Under one turn to go, or a span that is no span: the clock is full.
    if (turns < 1 || span <= 0) {
        if (const ResourceReference* hand = GuiSprite(87))
            DrawPanelSprite(*hand, VirtualRect(x, y, 160, 160), kBlack, 0, 3);
    }
}

// Shows the player's gold, and near pay-day alternates it with the wages due. The number, the two
// halves of the clock's background and the clock are all placed from the gadget's corner.
void DrawGoldCounter(CButton* gadget, void* owner)
{
    CDefaultPlayerInterface* face = Face(owner);
    CPlayer* player = face ? panel::LocalPlayer(*face) : nullptr;
    if (!face || !gadget || !player)
        return;
    const uint32_t now = GetTimerMilliseconds();
    // The counter blinks off every other 250 ms while the tutorial names it.
    if (EventNames(*face, 0, 243) && (now / 250) % 2 == 1)
        return;
    static constexpr uint8_t kGold[4] = {238, 182, 0, 255};
    static constexpr uint8_t kShort[4] = {255, 75, 75, 255};
    static constexpr uint8_t kCovered[4] = {0, 178, 235, 255};
    int64_t shown = player->Money;
    const uint8_t* colour = kGold;
    // The warning threshold in turns (the level names none: 100). Once on,
    // the warning is latched for the play.
    const bool warning = player->GetTurnsUntilPayDay() < kPayDayWarningTurns;
    if (warning)
        face->PayDayWarningLatch = 1;
    // In flash phase 1 the wages appear as a negative number, red when the gold doesn't cover them
    // and blue when it does; in the other phase the gold itself is shown. Gold equal to the wages
    // counts as covered.
    if (warning && CDefaultPlayerInterface::FlashPhase(now) == 1) {
        const int32_t wages = player->GetTotalWages();
        // Widened before the negation so that the sign change takes place in 64 bits, the type
        // DrawNumber takes.
        shown = -int64_t(wages);
        colour = player->Money < wages ? kShort : kCovered;
    }
    const QvRect rect = GadgetRect(*gadget);
    // Right-aligned in 7 digits of 48 units, a field of 336. A sum of 1250 moves by 3 x 48 = 144
    // units, so its last digit keeps its place while the sum changes length.
    face->DrawNumber(shown, rect.left, rect.top + 20, colour, 1, 7, 0);
    const QvRect clock = VirtualRect(rect.left + 516, rect.top + 12, 740 - 516, 124 - 12);
    // The background is 224 units wide, so each half gets 112.
    const int32_t half = (clock.right - clock.left) / 2;
    if (const ResourceReference* left = face->GuiSprite(76))
        face->DrawPanelSprite(*left, VirtualRect(clock.left, clock.top, half, clock.bottom - clock.top), kWhite, 0, 8);
    if (const ResourceReference* right = face->GuiSprite(77))
        face->DrawPanelSprite(*right, VirtualRect(clock.left + half, clock.top, half, clock.bottom - clock.top),
                              kWhite, 0, 8);
    face->DrawPayDayClock(clock.left, clock.top);
}

// ---- Bars, boxes, scroll bars, sliders, minimap frame ---------------------------------------

void DrawDialogFrame(CWindow* window, void* owner)
{
    CDefaultPlayerInterface* face = Face(owner);
    if (!face || !window)
        return;
    QvRect rect, screen;
    window->GetRect(rect);
    // DrawFramedBox puts its edges 16 units outside the box it is given. Drawing the box 10 units
    // inside the window therefore leaves the frame reaching 6 units beyond the window's edge.
    rect.Set(rect.left + 10, rect.top + 10, rect.right - 10, rect.bottom - 10);
    face->Gui.VirtualToScreenRect(screen, rect);
    face->DrawFramedBox(screen, window->Arg1);
}

// Draws an arrow of 64 units at each end, the track between them and, for a slider, the thumb one
// layer nearer.
void DrawScrollBar(CButton* gadget, void* owner)
{
    CDefaultPlayerInterface* face = Face(owner);
    if (!face || !gadget || gadget->Enabled == 0)
        return;
    const QvRect rect = GadgetRect(*gadget);
    const int32_t width = rect.right - rect.left;
    if (const ResourceReference* up = face->GuiSprite(0))
        face->DrawPanelSprite(*up, VirtualRect(rect.left, rect.top, width, 64), kWhite, 0, 3);
    if (const ResourceReference* track = face->GuiSprite(2))
        for (int32_t y = rect.top + 64; y < rect.bottom - 64; y += 128)
            face->DrawPanelSprite(*track, VirtualRect(rect.left, y, width, rect.bottom - 64 - y < 128 ? rect.bottom - 64 - y : 128),
                                  kWhite, 0, 3);
    if (const ResourceReference* down = face->GuiSprite(1))
        face->DrawPanelSprite(*down, VirtualRect(rect.left, rect.bottom - 64, width, 64), kWhite, 0, 3);
    // The cast below is valid just for sliders, so this test must stay in front of it. Another
    // kind of gadget gets the bar without a thumb.
    if (gadget->IsSlider()) {
        QvRect thumb;
        static_cast<CVerticalSlider*>(gadget)->GetThumbRect(thumb);
        // The thumb's picture is smaller than the rectangle the slider reports. The insets differ
        // from side to side, and they affect just the drawing, not the slider's own rectangle.
        thumb.Set(thumb.left + 8, thumb.top + 28, thumb.right - 20, thumb.bottom - 4);
        if (const ResourceReference* sprite = face->GuiSprite(3))
            face->DrawPanelSprite(*sprite, thumb, kWhite, 0, 2);
    }
}

// Draws a horizontal track between two caps of 32 units, the thumb and the limits at both ends.
// With the left edge at 500 the minimum's field starts at 323; a minimum of 5 moves 96 units on to
// 419 and ends at 467, 33 units before the track.
void DrawSliderWithRange(CButton* gadget, void* owner)
{
    CDefaultPlayerInterface* face = Face(owner);
    if (!face || !gadget || gadget->Enabled == 0 || !gadget->IsSlider())
        return;
    const QvRect rect = GadgetRect(*gadget);
    const int32_t height = rect.bottom - rect.top;
    if (const ResourceReference* left = face->GuiSprite(12))
        face->DrawPanelSprite(*left, VirtualRect(rect.left, rect.top, 32, height), kWhite, 0, 3);
    if (const ResourceReference* track = face->GuiSprite(14))
        face->DrawPanelSprite(*track, VirtualRect(rect.left + 32, rect.top, rect.right - rect.left - 64, height), kWhite,
                              0, 3);
    if (const ResourceReference* right = face->GuiSprite(13))
        face->DrawPanelSprite(*right, VirtualRect(rect.right - 32, rect.top, 32, height), kWhite, 0, 3);
    CVerticalSlider* slider = static_cast<CVerticalSlider*>(gadget);
    QvRect thumb;
    slider->GetThumbRect(thumb);
    if (const ResourceReference* sprite = face->GuiSprite(15))
        face->DrawPanelSprite(*sprite, thumb, kWhite, 0, 3);
    // The minimum right-aligned in three digits 33 units to the left, the
    // maximum 3 units to the right.
    face->DrawNumber(slider->Minimum, rect.left - 33 - 3 * 48, rect.top, kWhite, 1, 3, 0);
    face->DrawNumber(slider->Maximum, rect.right + 3, rect.top, kWhite, 0, 0, 0);
}

void DrawMinimapFrame(CButton* gadget, void* owner)
{
    CDefaultPlayerInterface* face = Face(owner);
    if (!face || !gadget || !gadget->Window)
        return;
    QvRect window;
    gadget->Window->GetRect(window);
    // The frame's place comes from the window's top and a fixed x of 20; the gadget's own
    // rectangle isn't used.
    if (const ResourceReference* frame = face->GuiSprite(9))
        face->DrawPanelSprite(*frame, VirtualRect(20, window.top, 448, 440), kWhite, 0, 7);
}

void DrawAllyWindowButton(CButton* gadget, void* owner)
{
    // While the button is active the ally window's text goes to its
    // textures before the button is drawn.
    CDefaultPlayerInterface* face = Face(owner);
    if (face && gadget && gadget->Enabled == 1)
        if (TextBitmap* text = face->FindGuiText("Ally window Text"))
            UploadTextBitmap(face->GameManager ? face->GameManager->Engine : nullptr, *text);
    // Called whether or not the text was uploaded; DrawSpriteButton makes its own checks for null
    // and for a disabled gadget.
    DrawSpriteButton(gadget, owner);
}

// ---- Creature page --------------------------------------------------------------------------

void DrawCreatureCountCell(CButton* gadget, void* owner)
{
    CDefaultPlayerInterface* face = Face(owner);
    if (!face || !gadget || gadget->Enabled != 1)
        return;
    const QvRect rect = GadgetRect(*gadget);
    if (gadget->Hover) {
        static constexpr uint8_t kHighlight[4] = {201, 255, 0, 255};
        if (const ResourceReference* sprite = face->GuiSprite(162))
            face->DrawPanelSprite(*sprite, rect, kHighlight, 0, 3);
    }
    const bool fixed = gadget->Window && gadget->Window->Id == panel::kCreatureFixedWindow;
    // The fixed window stands for column 1 and ignores the scroll position. Elsewhere Param1 is
    // added to the scroll of the icon window, so the counts move together with the icons above
    // them.
    const int32_t column = fixed ? 1 : gadget->Param1 + face->PageScroll[panel::kCreatureIconWindow];
    const int32_t category = gadget->Param2;
    // Scroll and gadget parameters are combined unchecked above, so both indices are tested here
    // before the record table is read. Column 0 is rejected too.
    if (column < 1 || column > 255 || category < 0 || category >= panel::kCountCategories)
        return;
    const int32_t value = face->PanelCreatureRecords[column][category];
    int32_t digits = 1;
    for (int32_t v = value < 0 ? -value : value; v >= 10; v /= 10)
        ++digits;
    const int32_t x = (rect.left + rect.right) / 2 - 5 * digits;
    // Cells in the first count window put their number 93 units down, in the others 12.
    const int32_t y = rect.top + (gadget->Window && gadget->Window->Id == panel::kFirstCountWindow ? 93 : 12);
    face->DrawNumber(value, x, y, kWhite, 0, 0, 0);
}

void DrawCreaturePanelModeButton(CButton* gadget, void* owner)
{
    CDefaultPlayerInterface* face = Face(owner);
    if (!face || !gadget)
        return;
    const int32_t mode = gadget->Param1 >= 0 && gadget->Param1 <= 3 ? gadget->Param1 : 0;
    // The tab background over the m-th gadget after this one, moved 160
    // units left and 4 up.
    const CButton* target = gadget;
    // Mode 0 takes the gadget right after this one and mode 3 the fourth after it, so the tab's
    // position depends on the order of gadgets in the window. If the list ends early the target is
    // null and no tab is drawn.
    for (int32_t i = 0; i < mode + 1 && target; ++i)
        target = target->Next;
    if (target)
        if (const ResourceReference* tab = face->GuiSprite(238 + mode)) {
            QvRect rect = GadgetRect(*target);
            rect.Set(rect.left - 160, rect.top - 4, rect.right - 160, rect.bottom - 4);
            face->DrawPanelSprite(*tab, rect, kWhite, 0, 4);
        }
    // The button of the current mode gets sprite 162 over it, tinted by mode. The limit of 0 to 3
    // on mode above also keeps the index into kTints valid.
    if (face->CreaturePanelMode == mode) {
        static constexpr uint8_t kTints[4][4] = {
            {255, 255, 255, 255}, {20, 255, 10, 255}, {255, 30, 0, 255}, {240, 165, 0, 255}};
        if (const ResourceReference* sprite = face->GuiSprite(162))
            face->DrawPanelSprite(*sprite, GadgetRect(*gadget), kTints[mode], 0, 3);
    }
}

void DrawCreaturePanelModeIcon(CButton* gadget, void* owner)
{
    CDefaultPlayerInterface* face = Face(owner);
    if (!face || !gadget)
        return;
    const int32_t mode = face->CreaturePanelMode >= 0 && face->CreaturePanelMode <= 3 ? face->CreaturePanelMode : 0;
    // Arg1 must be set before the call, because DrawSpriteButton reads its picture from there.
    // Modes 0 to 3 give sprites 158 to 161, and the value stays in the gadget after the draw.
    gadget->Arg1 = 158 + mode;
    DrawSpriteButton(gadget, owner);
}

// Finds the list row under the pointer from the font's line height and the scroll position. The
// other kinds of gadget are left alone.
void OnListRowFrame(CButton* gadget, void*)
{
    CListBox* list = dynamic_cast<CListBox*>(gadget);
    if (!list)
        return;
    // Reset before the checks, so that each early return below leaves no row marked instead of the
    // one from the frame before.
    list->HoveredRow = -1;
    CGuiManager* manager = list->Manager();
    const QvFont* font = GetGlobalFont(0);
    if (!manager || !font)
        return;
    // The interface font's line height, in pixels.
    static QvTextRenderer renderer;
    QvRect line;
    // The sample text has a tall letter and one that goes below the line, and the rectangle is
    // wide enough that it can't wrap, so the measured height is that of one full line.
    renderer.MeasureTextInRect({0, 0, 0x3FFFFFFF, 0x3FFFFFFF}, "Ag", *font, &line);
    const int32_t rowHeight = line.bottom - line.top;
    // Also protects the division by the row height further down.
    if (rowHeight <= 0)
        return;
    QvRect screen;
    list->GetScreenRect(screen);
    const QvPoint pointer = manager->Pointer;
    // Pointer and rectangle are both in pixels here. The right and lower edges are outside, so
    // neighbouring gadgets can't both claim the same pixel.
    if (pointer.x < screen.left || pointer.x >= screen.right || pointer.y < screen.top || pointer.y >= screen.bottom)
        return;
    const CVerticalSlider* bar = list->ScrollBar();
    const int64_t scroll = bar && bar->Enabled ? bar->GetValue() : 0;
    // The scroll value is added in pixels. Scrolled by 40, with the pointer 30 below the top and
    // rows 20 high, the row is 70 / 20 = 3, counted from 0. Space below the last row fails the
    // count check and leaves -1.
    const int64_t row = (scroll + pointer.y - screen.top) / rowHeight;
    if (row >= 0 && row < list->GetCount())
        list->HoveredRow = int32_t(row);
}
