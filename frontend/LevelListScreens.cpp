/*
 * Draws the skirmish, multiplayer and pet-dungeon level lists and answers presses in them and in
 * the pet-dungeon menu. The row callbacks tell the lists apart by window id: 33 is multiplayer, 48
 * pet dungeon, anything else skirmish. A press stores its row in the level catalogue, and later
 * draws read it back for the red outline and the details box. A pet-dungeon row also sets the
 * front end's TypedLevelName, while the other lists load a thumbnail for DrawLevelThumbnail to
 * blit.
 */
#include "frontend/FrontEndArt.h"
#include "frontend/LevelSelection.h"

#include <algorithm>
#include <cstdio>

#include "frontend/FrontEndComponent.h"
#include "frontend/FrontEndLabels.h"
#include "frontend/FrontEndNavigation.h"
#include "frontend/LevelBriefing.h"
#include "frontend/LevelNameChecksums.h"
#include "game/gui/ListBox.h"
#include "game/gui/Sliders.h"
#include "library/Display.h"
#include "library/TextConvert.h"
#include "library/TextSystem.h"
#include "library/gfx/Draw.h"
#include "library/gfx/Font.h"
#include "library/gfx/ScreenSurface.h"
#include "library/gfx/TextRender.h"

// The level lists' boxes, their drawing and presses, and the pet-dungeon
// menu's buttons.
namespace {

// The pet-dungeon menu's fixed levels, "mpd1" to "mpd6".
constexpr int32_t kFixedPetDungeons = 6;

CFrontEndComponent& Owner(void* owner)
{
    // A callback registered without an owner falls back to the global component, so the handlers
    // below need no null check of their own.
    return owner ? *static_cast<CFrontEndComponent*>(owner) : GetFrontEndComponent();
}

} // namespace

// ---- List boxes and drawing -------------------------------------------------

namespace {

LevelList ListOfWindow(const CListBox* list)
{
    // A missing box or window counts as id 0 and so falls through to the skirmish list.
    const int32_t window = list && list->Window ? list->Window->Id : 0;
    switch (window) {
    case 33: return LevelList::Multiplayer;
    case 48: return LevelList::PetDungeon;
    default: return LevelList::Skirmish;
    }
}

LevelList ListOfGadget(const CButton* gadget)
{
    const int32_t window = gadget && gadget->Window ? gadget->Window->Id : 0;
    return window == 33 ? LevelList::Multiplayer : window == 48 ? LevelList::PetDungeon : LevelList::Skirmish;
}

int32_t SelectedRowOf(LevelList list)
{
    const LevelCatalogue& catalogue = GetLevelCatalogue();
    // Skirmish and pet dungeon share SelectedListRow, so a row chosen in one is still set when the
    // other opens; OnFurtherPetDungeons resets it to 0 for that reason.
    return list == LevelList::Multiplayer ? catalogue.SelectedMultiplayerRow : catalogue.SelectedListRow;
}

// Horizontal alignments of the text renderer.
constexpr int32_t kAlignLeft = 0, kAlignCentre = 2;


// Draws text (wide) in font slot into rect; grey forces the grey colour.
void DrawWideText(const QvRect& rect, const char16_t* text, int32_t fontSlot, int32_t alignment, bool grey = false)
{
    QvFont* font = GetGlobalFont(fontSlot);
    char narrow[512];
    // The text renderer is given narrow text, so nothing is drawn when the conversion fails, nor
    // when the slot has no font or the font no face.
    if (!font || !font->PeekFace() || !text || !WideToNarrow(text, narrow, int(sizeof narrow)))
        return;
    // The font in the slot is shared by other drawing; colouring a copy keeps the grey from
    // leaking into it.
    QvFont copy = *font;
    if (grey || copy.GetColourMode() != kFontModeColour)
        // The text styles' grey, also the rows' colour while their font
        // has none.
        copy.SetColour(QvFontColour{GetFrontEndArt().TextColourGrey.colour, 0});
    QvTextRenderer renderer;
    renderer.SetHorizontalAlignment(alignment);
    renderer.DrawTextInRect(rect, narrow, copy, nullptr);
}

} // namespace

int32_t LevelListCount(CListBox* list, void*)
{
    return CountLevelListRows(ListOfWindow(list));
}

const char16_t* LevelListItemText(CListBox* list, int32_t row, void*)
{
    return GetLevelListRowField(ListOfWindow(list), row, 0);
}

void OnLevelListPress(int32_t row, int32_t, void* owner)
{
    CFrontEndComponent& frontEnd = Owner(owner);
    // The list windows open over their return window: the press belongs to
    // the list window that shows.
    auto shown = [&](int32_t id) {
        CWindow* window = frontEnd.Gui.FindWindow(id);
        return window && window->Visible;
    };
    LevelCatalogue& catalogue = GetLevelCatalogue();
    const LevelList list = shown(33) ? LevelList::Multiplayer : shown(48) ? LevelList::PetDungeon
                                                                          : LevelList::Skirmish;
    const char16_t* name = GetLevelListRowField(list, row, 0);
    // The name is looked up before anything is stored, so a press on a row without one leaves the
    // previous selection as it was.
    if (!name)
        return;
    if (list == LevelList::Multiplayer)
        catalogue.SelectedMultiplayerRow = row;
    else
        catalogue.SelectedListRow = row;
    // The typed name is what a pet-dungeon briefing starts from, so the selected row and this name
    // have to change together.
    if (list == LevelList::PetDungeon)
        frontEnd.TypedLevelName = name;
    else
        LoadLevelThumbnail(name);
}

void DrawLevelList(CButton* gadget, void*)
{
    if (!gadget || gadget->Type != kGadgetListBox)
        return;
    CListBox* box = static_cast<CListBox*>(gadget);
    const LevelList list = ListOfGadget(gadget);
    QvRect screen;
    gadget->GetScreenRect(screen);
    const CDisplay& display = GetDisplay();
    const QvStandardColour& black = display.Colour(kColourBlack);
    const QvStandardColour& white = display.Colour(kColourWhite);
    const QvStandardColour& red = display.Colour(kColourRed);
    const int32_t rows = CountLevelListRows(list);
    // An empty list still paints its box, black with a white outline, so that the area is not left
    // undrawn.
    if (rows <= 0) {
        FillRect(&screen, black.Value(), black.index);
        DrawRectOutline(&screen, white.Value(), white.index);
        return;
    }
    const int32_t height = box->GetEffectiveRowHeight();
    // The height divides the slider value below, so zero must not get past this point.
    if (height <= 0)
        return;
    const CVerticalSlider* bar = box->ScrollBar();
    // The slider counts pixels, not rows: with rows 20 pixels high a value of 50 gives first row
    // 2. Without an enabled bar the list starts at row 0.
    const int32_t first = bar && bar->Enabled ? std::max(0, bar->GetValue() / height) : 0;
    constexpr int32_t kVisibleRows = 8;
    for (int32_t row = first; row < rows && row < first + kVisibleRows; ++row) {
        const int32_t top = screen.top + (row - first) * height;
        const QvRect line{screen.left, top, screen.right, top + height};
        // A row that would cross the lower edge is dropped whole, so a low box shows fewer than
        // eight rows.
        if (line.bottom > screen.bottom)
            break;
        if (row == SelectedRowOf(list))
            DrawRectOutline(&line, red.Value(), red.index);
        // The fields of the rows lie one after another: this is the index of the row's name, with
        // the player count at +1 and the size at +2.
        const int32_t field = kLevelListFields * row;
        if (list == LevelList::PetDungeon) {
            // The further list's text table, loaded when window 48 opened.
            char16_t title[kLevelNameChars] = {};
            const char* text = GetLevelInfoText(0);
            if (text && text[0])
                NarrowToWide(text, title, int(std::size(title)));
            DrawWideText(QvRect{line.left, top, line.left + 175, line.bottom},
                         title[0] ? title : GetLevelListField(list, field), 2, kAlignLeft);
        } else {
            DrawWideText(QvRect{line.left, top, line.left + 175, line.bottom}, GetLevelListField(list, field), 2,
                         kAlignLeft);
            DrawWideText(QvRect{line.left + 147, top, line.left + 226, line.bottom}, GetLevelListField(list, field + 1),
                         2, kAlignCentre);
        }
        DrawWideText(QvRect{line.left + 218, top, line.left + 317, line.bottom}, GetLevelListField(list, field + 2), 2,
                     kAlignCentre);
    }
}

void DrawSelectedLevelBox(CButton* gadget, void* owner)
{
    if (!gadget)
        return;
    (void)owner;
    LevelCatalogue& catalogue = GetLevelCatalogue();
    // Nothing is drawn when there is neither a catalogue index nor a name; either one alone is
    // enough to go on.
    if (catalogue.SelectedIndex < 0 && !catalogue.SelectedName[0])
        return;
    QvRect screen;
    gadget->GetScreenRect(screen);
    const QvStandardColour& grey = GetDisplay().Colour(kColourWhite);
    DrawRectOutline(&screen, grey.Value(), grey.index);
    if (gadget->Enabled) {
        DrawWideText(screen, catalogue.SelectedName, 5, kAlignCentre, true);
        // Drawing has a side effect here: while the gadget is enabled, the selected name is copied
        // into LobbyLevelName, so the lobby's name follows the selection from draw to draw.
        CopyLevelName(catalogue.SelectedName, LevelNameLength(catalogue.SelectedName, kLevelNameChars),
                      catalogue.LobbyLevelName, kLevelNameChars);
    }
}

void DrawLevelDetails(CButton* gadget, void*)
{
    if (!gadget)
        return;
    const LevelList list = ListOfGadget(gadget);
    const int32_t row = SelectedRowOf(list);
    // The selected row may lie outside the list, for instance when the list is empty; there is
    // then no name and the box stays undrawn.
    const char16_t* name = GetLevelListRowField(list, row, 0);
    if (!name)
        return;
    QvRect screen;
    gadget->GetScreenRect(screen);
    const QvStandardColour& grey = GetDisplay().Colour(kColourWhite);
    DrawRectOutline(&screen, grey.Value(), grey.index);
    DrawWideText(screen, name, 5, kAlignCentre, true);
    // The player count with its caption, then the size 222 pixels down.
    char16_t line[128] = {};
    char caption[64] = {};
    char count[16] = {};
    const char* label = GetText(1492);
    WideToNarrow(GetLevelListRowField(list, row, 1), count, int(sizeof count));
    // The line is put together in narrow text, because the caption comes narrow from the text
    // table, and widened again for DrawWideText. A missing caption leaves " : " and the count.
    std::snprintf(caption, sizeof caption, "%s : %s", label ? label : "", count);
    NarrowToWide(caption, line, int(std::size(line)));
    // This rectangle is in fixed screen coordinates, unlike the size line below, which moves with
    // the gadget.
    DrawWideText(QvRect{370, 115, 610, 145}, line, 4, kAlignCentre, true);
    const QvRect sizeLine{screen.left, screen.top + 222, screen.right, screen.top + 252};
    DrawWideText(sizeLine, GetLevelListRowField(list, row, 2), 5, kAlignCentre, true);
}

void DrawLevelThumbnail(CButton* gadget, void*)
{
    LevelCatalogue& catalogue = GetLevelCatalogue();
    if (!gadget || !catalogue.ThumbnailLoaded)
        return;
    CDisplay& display = GetDisplay();
    QvScreenSurface* target = display.GetDrawSurface();
    QvRect screen;
    gadget->GetScreenRect(screen);
    // The surface is tested before the unlock, so that an early return leaves the screen locked as
    // the GUI expects.
    if (!target)
        return;
    // The draw surface is locked while the GUI draws: a blit needs it free.
    display.UnlockScreen();
    BlitScreenSurface(*target, screen.left, screen.top, catalogue.Thumbnail, nullptr, 0);
    display.LockScreen();
}

// ---- The pet-dungeon menu ---------------------------------------------------

void OnPetDungeonButton(int32_t number, int32_t, void* owner)
{
    CFrontEndComponent& frontEnd = Owner(owner);
    if (number < 0 || number >= kFixedPetDungeons)
        return;
    // Buttons count from 0 and levels from 1: button 2 selects level 3, which the briefing starts
    // as "mpd3". The typed name is cleared because it would otherwise name the level instead.
    frontEnd.SelectedLevel = number + 1;
    frontEnd.TypedLevelName.clear();
    // The menu is hidden only once a briefing has started; on 0 it stays open for another choice.
    if (StartLevelBriefing(frontEnd, kBriefingPetDungeon)) {
        if (CWindow* menu = frontEnd.Gui.FindWindow(38))
            menu->Visible = 0;
    }
}

void OnFurtherPetDungeons(int32_t, int32_t, void* owner)
{
    CFrontEndComponent& frontEnd = Owner(owner);
    LevelCatalogue& catalogue = GetLevelCatalogue();
    // Row 0 and its name are preset together, so the further list opens with a valid choice before
    // any press. An empty list gives an empty name.
    catalogue.SelectedListRow = 0;
    const char16_t* first = GetLevelListField(LevelList::PetDungeon, 0);
    frontEnd.TypedLevelName = first ? first : u"";
    if (CWindow* menu = frontEnd.Gui.FindWindow(38))
        menu->Visible = 0;
    // The rows' titles come from the further list's text table.
    ReadLevelHeader("mpd7");
    ShowFrontEndWindow(frontEnd, 1, 48);
    CWindow* further = frontEnd.Gui.FindWindow(48);
    for (CButton* gadget = further ? further->FirstGadget : nullptr; gadget; gadget = gadget->Next) {
        // Gadget 565 is enabled only if the list has a first entry. It is set both ways, since the
        // window keeps the state of its last opening.
        if (gadget->KeyId == 565)
            gadget->Enabled = first ? 1 : 0;
    }
}

void DrawPetDungeonButton(CButton* gadget, void* owner)
{
    DrawMenuButton(gadget, owner);
}

