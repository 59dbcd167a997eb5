// The long texts of the in-game dialogs: window 40's message or event text,
// the objective page, the general and first-fight texts with the fight
// button, and the player information table. Each renders into its named
// text bitmap and draws the bitmap at its text box.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/creatures/Creature.h"
#include "game/gui/GuiSprites.h"
#include "game/gui/Sliders.h"
#include "game/gui/TextGadgets.h"
#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/pc/InGameCallbacks.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/rooms/RoomDefinition.h"
#include "game/things/Object.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "library/StringTable.h"
#include "library/TextConvert.h"
#include "library/TextFormat.h"
#include "library/TextSystem.h"
#include "library/gfx/Font.h"
#include "library/gfx/TextRender.h"

namespace {

constexpr uint32_t kHeadingColour = 0xFFFFB033;   // orange (255, 176, 51)
constexpr uint32_t kBodyColour = 0xFFBFBFBF;      // grey (191, 191, 191)
constexpr uint32_t kDefaultTextColour = 0xFFFFFFu;   // as the set-up's first texts
constexpr uint32_t kTextLayout = 17;              // left, top
constexpr int32_t kObjectiveBlockWidth = 614;     // pixels
constexpr int32_t kObjectivePageHeight = 250;     // pixels
constexpr int32_t kObjectiveGap = 10;             // pixels between blocks, and above the first
constexpr int32_t kMultiplayerMode = 3;
constexpr int32_t kPlayerNameCharacters = 32;
constexpr int32_t kInfoTextCharacters = 512;

// Null comes back both for a gadget that is not a CTextBox and, as far as the callers can tell,
// for a text box without a bar. They take null as scroll position 0, so a plain button can be
// given to the drawing methods too.
CVerticalSlider* BarOf(CButton& box)
{
    CTextBox* textBox = dynamic_cast<CTextBox*>(&box);
    return textBox ? textBox->ScrollBar() : nullptr;
}

// The box's top-left corner in screen pixels.
QvPoint BoxCorner(CButton& box)
{
    QvRect rect;
    box.GetScreenRect(rect);
    return QvPoint{rect.left, rect.top};
}

// The height in pixels of text laid out width pixels wide (0 without text).
int32_t MeasureHeight(const char* text, const QvFont& font, int32_t width)
{
    // Returning before the measuring keeps an empty block from counting as one line high.
    if (!text || !*text)
        return 0;
    static QvTextRenderer renderer;
    QvRect box;
    // The bottom bound lies far beyond a real text, so the wrapping at width alone decides the
    // height.
    renderer.MeasureTextInRect({0, 0, width, 0x3FFFFFFF}, text, font, &box);
    return box.bottom - box.top;
}

int32_t LineHeight(const QvFont& font)
{
    static QvTextRenderer renderer;
    QvRect box;
    // The sample joins a capital with a descending letter, so the box spans both above and below
    // the baseline. The table uses this as its row step.
    renderer.MeasureTextInRect({0, 0, 0x3FFFFFFF, 0x3FFFFFFF}, "Ag", font, &box);
    return box.bottom - box.top;
}

} // namespace

// ---- Window 40's text -------------------------------------------------------------------------

void CDefaultPlayerInterface::DrawEventMessageBox(CButton& box)
{
    // 1.
    if (IsMessageWindowCovered())
        return;
    TextBitmap* bitmap = FindGuiText("Event Message Text");
    const QvFont* font = GetGlobalFont(0);
    if (!bitmap || !font)
        return;
    CEngineInterface* engine = Engine();
    // 2.
    CVerticalSlider* bar = BarOf(box);
    const int32_t value = bar ? bar->GetValue() : 0;
    // MessageTextScroll holds the slider value at which the bitmap was last rendered, and
    // rendering is skipped while the two agree. A new message alone does not cause a redraw here:
    // whoever changes CurrentMessage must also leave MessageTextScroll different from the bar's
    // value.
    const bool again = value != MessageTextScroll;
    if (again)
        MessageTextScroll = value;
    if (MessageWindowMode == 0) {
        // 3.
        if (again && World) {
            // The text is drawn from y -value, so a slider at 30 pushes the first 30 pixels above
            // the bitmap's top edge. A disabled bar means that the text fits, and the offset is
            // then 0 whatever value the bar still holds.
            const char* text = World->MessageQueue.GetMessageText(&CurrentMessage);
            if (text && *text)
                RenderTextToBitmap(engine, *bitmap, 0, bar && bar->Enabled ? -value : 0, text, kDefaultTextColour,
                                   kTextLayout, 1, *font, 1);
        }
    } else {
        // 4. An event about a creature shows the creature's information,
        //    every frame; anything else returns the window to messages.
        CCreature* creature = (EventKind == 2 || EventKind == 3) ? LiveCreatureOfTag(EventThingTag) : nullptr;
        // Null covers an event of another kind as well as a creature that is no longer alive. The
        // return leaves the box undrawn for this call; the next one takes the message branch.
        if (!creature) {
            MessageWindowMode = 0;
            return;
        }
        char16_t wide[kInfoTextCharacters + 1] = {};
        creature->GetInfoText(wide);
        // The buffer has one element beyond the 512 characters, and setting it to zero after the
        // call makes sure that the conversion finds an end.
        wide[kInfoTextCharacters] = 0;
        // A conversion that fails or yields nothing leaves an empty string, so the previous
        // creature's text cannot stay on show.
        if (WideToNarrow(wide, MessageBoxText, int(sizeof MessageBoxText)) <= 0)
            MessageBoxText[0] = 0;
        MessageBoxText[sizeof MessageBoxText - 1] = 0;
        // The box gets the same text that is rendered below. This text is drawn from offset 0 and
        // does not follow the slider, unlike the messages.
        if (CTextBox* textBox = dynamic_cast<CTextBox*>(&box))
            textBox->SetText(MessageBoxText);
        RenderTextToBitmap(engine, *bitmap, 0, 0, MessageBoxText, kDefaultTextColour, kTextLayout, 1, *font, 1);
    }
    // 5.
    if (box.Enabled) {
        const QvPoint at = BoxCorner(box);
        DrawGuiText(*bitmap, at.x, at.y, 0);
    }
}

// ---- The objective page -----------------------------------------------------------------------

void CDefaultPlayerInterface::DrawObjectivePage(CButton& box)
{
    TextBitmap* bitmap = FindGuiText("Objective Text");
    const QvFont* font = GetGlobalFont(0);
    if (!bitmap || !font)
        return;
    CEngineInterface* engine = Engine();
    // 1.
    CVerticalSlider* bar = BarOf(box);
    // The page is rendered anew on each call, so no earlier scroll value has to be compared as in
    // DrawEventMessageBox.
    ObjectiveScroll = bar ? bar->GetValue() : 0;
    // 2. Six texts, each its own block, 10 pixels apart from y 10.
    struct Block {
        const char* text;
        uint32_t colour;
    };
    const Block blocks[] = {
        {GetText(1408), kHeadingColour},       {GetLevelInfoText(2), kBodyColour},
        {GetText(1409), kHeadingColour},       {GetLevelInfoText(3), kBodyColour},
        {GetLevelInfoText(4), kBodyColour},    {GetLevelInfoText(5), kBodyColour},
    };
    // The blocks share one bitmap, so it is cleared once before the loop and uploaded once after
    // it. Clearing inside the loop would wipe out the blocks already drawn.
    ClearTextBitmap(*bitmap, 0);
    // y runs in page coordinates, and the scroll is taken off only when a block is drawn. With
    // blocks 20 and 60 pixels high, the first is at 10, the second at 40, and y ends at 110; the
    // page height is then 100.
    int32_t y = kObjectiveGap;
    for (const Block& block : blocks) {
        // A missing text takes neither height nor gap, so the blocks after it move up.
        if (!block.text || !*block.text)
            continue;
        RenderTextToBitmap(engine, *bitmap, 0, y - ObjectiveScroll, block.text, block.colour, kTextLayout, 0, *font,
                           0);
        // The height is measured with the same font as the drawing and for a width of 614 pixels.
        // If the bitmap wrapped its text at another width, the blocks would overlap or drift
        // apart.
        y += MeasureHeight(block.text, *font, kObjectiveBlockWidth) + kObjectiveGap;
    }
    UploadTextBitmap(engine, *bitmap);
    // 3. The stacked height, the last gap left out.
    const int32_t height = y - kObjectiveGap;
    if (bar) {
        // The range is what does not fit on the page: a height of 400 gives 0 to 150, and at 150
        // the last 250 pixels fill the page. The new range is set with the bar's present value, so
        // the reader's place is handed on. A height of exactly 250 needs no bar.
        if (height > kObjectivePageHeight) {
            bar->SetRange(0, height - kObjectivePageHeight, bar->GetValue());
            bar->Enabled = 1;
        } else {
            bar->Enabled = 0;
        }
    }
    // 4.
    if (box.Enabled) {
        const QvPoint at = BoxCorner(box);
        DrawGuiText(*bitmap, at.x, at.y, 0);
    }
}

// ---- General and first-fight texts ------------------------------------------------------------

void CDefaultPlayerInterface::DrawDialogText(CButton& box, const char* bitmapName, int32_t textId, int32_t& scroll)
{
    TextBitmap* bitmap = FindGuiText(bitmapName);
    const QvFont* font = GetGlobalFont(0);
    if (!bitmap || !font)
        return;
    // 1.
    CVerticalSlider* bar = BarOf(box);
    const int32_t value = bar ? bar->GetValue() : 0;
    if (value != scroll) {
        scroll = value;
        // Ids of 0 and below mean no text. An empty string is rendered then, instead of skipping
        // the call, so that the old text does not remain in the bitmap.
        const char* text = textId > 0 ? GetText(uint32_t(textId)) : nullptr;
        RenderTextToBitmap(Engine(), *bitmap, 0, bar && bar->Enabled ? -value : 0, text ? text : "",
                           kDefaultTextColour, kTextLayout, 1, *font, 1);
    }
    // 2.
    if (box.Enabled) {
        const QvPoint at = BoxCorner(box);
        DrawGuiText(*bitmap, at.x, at.y, 0);
    }
}

void CDefaultPlayerInterface::DrawFightSign(CButton& button)
{
    static const uint8_t kWhite[4] = {255, 255, 255, 255};
    QvRect placed;
    button.GetRect(placed);   // virtual units
    // The two sprites share the button's rectangle and are looked up separately, so if one is
    // missing the other is still drawn.
    if (const ResourceReference* arrow = GuiSprite(38))
        DrawPanelSprite(*arrow, placed, kWhite, 0, 8);
    if (const ResourceReference* fight = GuiSprite(41))
        DrawPanelSprite(*fight, placed, kWhite, 0, 7);
}

// ---- The player information table -------------------------------------------------------------

void CDefaultPlayerInterface::DrawPlayerInfoTable(CButton& box)
{
    TextBitmap* bitmap = FindGuiText("Player Info Text");
    const QvFont* font = GetGlobalFont(0);
    if (!bitmap || !font || !World)
        return;
    CEngineInterface* engine = Engine();
    // 1. The table's column icons: the spare sprites take the pictures of
    //    room types 7 and 6 (the creature type's record names no picture
    //    of its own, so the third keeps what it has).
    if (GuiSprites) {
        // This writes into the shared sprite table on each draw, so any other reader of entries
        // 115 and 116 gets the room pictures as well. A room type that is not found leaves its
        // entry as it was.
        if (const RoomDefinition* room = World->GetRoomType(7))
            GuiSprites->Entries[115] = room->MainGraphic;
        if (const RoomDefinition* room = World->GetRoomType(6))
            GuiSprites->Entries[116] = room->MainGraphic;
    }
    // 2.
    CVerticalSlider* bar = BarOf(box);
    PlayerInfoScroll = bar ? bar->GetValue() : 0;
    const int32_t h = LineHeight(*font);
    // Virtual x to the bitmap's pixels.
    const auto column = [&](int32_t virtualX) {
        QvPoint p;
        Gui.VirtualToScreenPoint(p, QvPoint{virtualX, 0});
        return p.x;
    };
    // The header takes the table's first line, the players the lines below.
    ClearTextBitmap(*bitmap, 0);
    PlayerManager* players = World->GetPlayerManager();
    const bool ownNames = GetSettings().Game.GameMode == kMultiplayerMode;
    // The two arrays are read with the same index and must stay equally long; the loop below takes
    // its bound from kColumnX. Kind 1 stands in both the first and the last column.
    static const int32_t kColumnKinds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1};
    static const int32_t kColumnX[] = {280, 440, 600, 760, 920, 1080, 1240, 1400, 1560, 1720, 1880};
    // A row's place comes from the player's number, not from a running count, so a missing player
    // leaves a blank line. With a line height of 16 and no scroll, player 3 is at y 16 and player
    // 5 at 48. Numbers below 3 would land on the header or above it, so the good and neutral
    // players have to be skipped.
    for (int32_t number = 1; players && number <= 7; ++number) {
        CPlayer* player = players->FindLivePlayer(number);
        if (!player || player->TagId == GoodPlayerId || player->TagId == NeutralPlayerId)
            continue;
        // 3.
        const int32_t y = h * (int32_t(player->Number) - 3) + h - PlayerInfoScroll;
        char name[kInfoTextCharacters + 1] = {};
        if (ownNames) {
            // Exactly kPlayerNameLength characters are copied, whether or not the name ends
            // earlier. The extra zeroed element ends a name that fills its whole field.
            char16_t wide[kPlayerNameLength + 1] = {};
            std::copy(player->Name, player->Name + kPlayerNameLength, wide);
            if (WideToNarrow(wide, name, int(sizeof name)) <= 0)
                name[0] = 0;
        } else {
            const char* word = GetText(2121);
            // Player 3 is shown as number 1. The limit of 32 includes the terminator, so at most
            // 31 characters are kept.
            std::snprintf(name, kPlayerNameCharacters, "%s %d", word ? word : "", int32_t(player->Number) - 2);
        }
        RenderTextToBitmap(engine, *bitmap, 0, y, name, kBodyColour, kTextLayout, 0, *font, 0);
        // 4.
        for (size_t i = 0; i < sizeof kColumnX / sizeof kColumnX[0]; ++i)
            DrawPlayerInfoCell(kColumnKinds[i], *player, LocalPlayer, column(kColumnX[i]), y, *bitmap);
    }
    // 5.
    if (const char* header = GetText(142)) {
        char line[kInfoTextCharacters] = {};
        // The header passes through "%s", so percent signs in the translated text are not taken as
        // formats. It is cut at 511 characters, and below it is drawn at -PlayerInfoScroll so that
        // it moves with the rows.
        std::snprintf(line, sizeof line, "%s", header);
        RenderTextToBitmap(engine, *bitmap, column(200), -PlayerInfoScroll, line, kHeadingColour, kTextLayout, 0,
                           *font, 0);
    }
    UploadTextBitmap(engine, *bitmap);
    // The table is drawn without looking at box.Enabled, unlike the other text boxes of these
    // dialogs.
    const QvPoint at = BoxCorner(box);
    DrawGuiText(*bitmap, at.x, at.y, 9);
}

// ---- The callbacks ----------------------------------------------------------------------------

void DrawEventMessageText(CButton* gadget, void* owner)
{
    // owner must point to a CDefaultPlayerInterface: the cast from void* cannot check it. The same
    // holds for the other callbacks below.
    if (gadget && owner)
        static_cast<CDefaultPlayerInterface*>(owner)->DrawEventMessageBox(*gadget);
}

void DrawObjectiveText(CButton* gadget, void* owner)
{
    if (gadget && owner)
        static_cast<CDefaultPlayerInterface*>(owner)->DrawObjectivePage(*gadget);
}

void DrawGeneralText(CButton* gadget, void* owner)
{
    if (!gadget || !owner)
        return;
    CDefaultPlayerInterface* face = static_cast<CDefaultPlayerInterface*>(owner);
    // The scroll field goes in by reference, because DrawDialogText stores there the position it
    // last rendered. Each dialog needs a field of its own, or one would hide the other's need to
    // redraw.
    face->DrawDialogText(*gadget, "General Text", face->GeneralTextId, face->GeneralTextScroll);
}

void DrawFirstFightText(CButton* gadget, void* owner)
{
    if (!gadget || !owner)
        return;
    CDefaultPlayerInterface* face = static_cast<CDefaultPlayerInterface*>(owner);
    face->DrawDialogText(*gadget, "First Fight Text", face->FirstFightTextId, face->FirstFightScroll);
}

void DrawFightButton(CButton* gadget, void* owner)
{
    if (gadget && owner)
        static_cast<CDefaultPlayerInterface*>(owner)->DrawFightSign(*gadget);
}

void DrawPlayerInfo(CButton* gadget, void* owner)
{
    if (gadget && owner)
        static_cast<CDefaultPlayerInterface*>(owner)->DrawPlayerInfoTable(*gadget);
}
