// The in-game GUI's set-up and tear-down, the frame's GUI pass, the panel
// band, the camera no-go icon and the set-up's gadget callbacks (query
// button, confirmation page, creature portraits).
#include <cstdint>
#include <cstring>

#include "engine/EngineInterface.h"
#include "game/bridge/Camera.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/gui/GuiSprites.h"
#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/pc/InGameCallbacks.h"
#include "game/players/Player.h"
#include "game/things/Object.h"
#include "game/things/RenderInfo.h"
#include "game/world/World.h"
#include "library/GameSettings.h"
#include "library/Random.h"
#include "library/Settings.h"
#include "library/gfx/Font.h"

namespace {

// The seventeen text bitmaps in creation (and freeing) order with their
// sizes in virtual units and first texts (none: the owner writes first).
struct GuiTextRow {
    // The key FindGuiText compares, so a renamed row is no longer found under its former name.
    const char* Name;
    int32_t Width;
    int32_t Height;
    const char16_t* FirstText;
    // Handed unchanged to the text renderer with the first text; rows without a first text do not
    // use it.
    uint32_t Flags;
};

// A row's position is also its index in GuiTexts, so reordering rows means adjusting the index
// constants below.
constexpr GuiTextRow kGuiTextRows[CDefaultPlayerInterface::kGuiTextCount] = {
    {"KingOfTheHill", 260, 100, nullptr, 0},
    {"PointerInfo", 1440, 100, u"ERROR! POINTER INFO text displayed but not initialised", 0},
    {"ToolTip", 600, 400, nullptr, 0},
    {"Options", 2560, 1280, u"ERROR! OPTIONS text displayed but not initialised", 0},
    {"OptionsListBox", 1860, 608, nullptr, 0},
    {"OptionsLoadSaveBox", 920, 608, nullptr, 0},
    {"Objective Text", 2456, 1000, u" ", 17},
    {"General Text", 1600, 600, u"ERROR! GENERAL TEXT text displayed but not initialised", 17},
    {"First Fight Text", 1200, 600, u"ERROR! FIRST FIGHT text displayed but not initialised", 17},
    {"Player Info Text", 1992, 940, u"Hello! and Welcome to the player information buffer!", 17},
    {"Event Message Text", 1096, 288, u"This is the event message text", 17},
    {"Ally window Text", 2040, 1120, u"Ally window text, at your service!!", 17},
    {"Multiplayer message window Text", 2400, 120, u"This is a multiplayer message", 17},
    {"Chat message history window Text", 2400, 192, u"This is the chat message history", 17},
    {"Won MPD Text", 1096, 144, nullptr, 0},
    {"IME Text", 400, 600, nullptr, 0},
    {"Player Name Text", 800, 800, nullptr, 0},
};

// Positions in the table above, used by DrawGui to pick the two bitmaps it draws itself.
constexpr int32_t kOptionsText = 3;
constexpr int32_t kAllyWindowText = 11;

constexpr uint32_t kFirstTextColour = 0xFFFFFFu;   // the default palette's text entry
constexpr int32_t kPanelBandSprite = 71;
constexpr int32_t kCameraNoGoSprite = 236;
constexpr int32_t kSparkleRangeX = 2943;
constexpr int32_t kSparkleRangeY = 2851;
constexpr int32_t kQueryTool = 10;
constexpr int32_t kCameraModeFilterOnly = 11;
constexpr int32_t kCameraModePath = 18;
constexpr uint32_t kPlayerFlagChatOnly = 1u << 19;
constexpr uint32_t kPlayerFlagOwnCampaign = 1u << 22;
constexpr int32_t kConfirmWindow = 35;
constexpr int32_t kOptionsMainWindow = 22;
constexpr int32_t kQuitWindow = 34;
constexpr int32_t kChatWindow = 21;
constexpr int32_t kMessageTabWindow = 39;
// Also the index into PageScroll that the portrait window reads its scroll position from.
constexpr int32_t kPortraitAnchorWindow = 5;
constexpr int32_t kFirstPortraitWindow = 7;
constexpr int32_t kPortraitAnimation = 49;
constexpr int32_t kReaperSpell = 5;
// Bit 6 of the level's option byte: the level opens on its objective page
// (the same bit quiets creature arrivals in the world).
constexpr uint8_t kLevelOptionObjectivePage = 0x40;

// Gadget callbacks receive their owner untyped. The pointer must have been passed as a
// CDefaultPlayerInterface, since the cast does not check; null stays null and the callbacks test
// for it.
CDefaultPlayerInterface* Face(void* owner)
{
    return static_cast<CDefaultPlayerInterface*>(owner);
}

// DrawGui has already returned for mode 11 by the time it asks this.
bool IsFirstPersonMode(int32_t mode)
{
    return mode == 1 || mode == 2 || mode == 10 || mode == 11;
}

// A sprite at a screen rectangle (pixels) as a 2-D primitive, white.
void QueueScreenSprite(CEngineInterface* engine, const ResourceReference& sprite, const QvRect& screen,
                       int32_t layer)
{
    if (!engine || sprite.Kind < 1 || sprite.Kind > 3)
        return;
    // The size is written into a copy, so the shared sprite keeps its own parameters and can be
    // queued at other sizes in the same frame.
    AnimationRecord sized = sprite;
    sized.SetParameterU32(0, uint32_t(screen.right - screen.left));
    sized.SetParameterU32(4, uint32_t(screen.bottom - screen.top));
    CRenderInfo info;
    info.SetAnimation(&sized, 4096, 0, 1);
    for (int32_t i = 0; i < 4; ++i)
        info.Tint[i] = 255;
    // The primitive is placed by its top left corner only; width and height travel in the record's
    // parameters.
    engine->CreatePrimitive2D(screen.left, screen.top, float(layer), &info);
}

// The nth gadget of a window (0 the first), none past its end.
CButton* NthGadget(CWindow* window, int32_t n)
{
    // A null window is treated as one without gadgets, so a FindWindow result can be passed
    // straight in.
    CButton* gadget = window ? window->FirstGadget : nullptr;
    for (int32_t i = 0; gadget && i < n; ++i)
        gadget = gadget->Next;
    return gadget;
}

void SetWindowVisible(CDefaultPlayerInterface& face, int32_t id, int32_t visible)
{
    // An id with no window is ignored.
    if (CWindow* window = face.Gui.FindWindow(id))
        window->Visible = visible;
}

} // namespace

// --- Set-up and tear-down ---------------------------------------------------

int32_t CDefaultPlayerInterface::LoadGuiSpriteSet()
{
    // The block stays even when a row fails: the rows loaded before it are
    // kept, and a missing sprite draws nothing.
    return LoadGuiSprites(&GuiSprites, Engine());
}

// Looks for the first type with both flag bits 0x80 and 0x01 set; 0x80 alone does not match. Only
// the first id is asked for and the rest are taken to follow it one by one. When nothing matches,
// the id just past the last one tried comes back: first id 1 with 5 types gives 6.
uint8_t CDefaultPlayerInterface::FindLeadCreatureTypeId()
{
    if (!World)
        return 0;
    const int32_t count = World->GetNumberOfCreatureTypes();
    uint8_t id = count > 0 ? World->GetCreatureTypeIdAt(0) : 0;
    for (int32_t i = 0; i < count; ++i) {
        const CreatureTypeData* type = World->GetCreatureType(id);
        if (type && (type->TypeFlags & 0x81u) == 0x81u)
            return id;
        id = uint8_t(id + 1);
    }
    return id;
}

TextBitmap* CDefaultPlayerInterface::FindGuiText(const char* name)
{
    // The name table and GuiTexts run in parallel, so the matching row's index selects the bitmap.
    // An unknown name gives null.
    for (int32_t i = 0; i < kGuiTextCount; ++i)
        if (std::strcmp(kGuiTextRows[i].Name, name) == 0)
            return &GuiTexts[i];
    return nullptr;
}

void CDefaultPlayerInterface::CreateGuiObjects()
{
    // Building over live objects would lose their sprites and textures, so an earlier set is torn
    // down first.
    if (GuiObjectsBuilt)
        DestroyGuiObjects();
    CEngineInterface* engine = Engine();
    // 1. Panel arrays: fixed members sized for every byte id; the tags of
    //    the world's types start cleared.
    std::memset(LastPickedCreatureTags, 0, sizeof(LastPickedCreatureTags));
    std::memset(PanelCreatureTypeIds, 0, sizeof(PanelCreatureTypeIds));
    // 2. The lead type; the creature page starts on its totals.
    LeadCreatureTypeId = FindLeadCreatureTypeId();
    CreaturePanelMode = 0;
    // 3. Sprite sets: the GUI's, then the panel's icon-named digit sets
    //    (a failed one leaves its digits undrawn); the third set loads
    //    nothing.
    LoadGuiSpriteSet();
    LoadDigitSprites();
    // 4. The minimap's background; a missing one leaves the disc black.
    MinimapBackgroundSurface.Free();
    LoadPngToSurface("Gui\\Map\\Map-bg.png", MinimapBackgroundSurface, &PixelFormatRGB888);
    // The pointer is set only when the load produced pixels, so its being null is the sign of a
    // missing background.
    MinimapBackground = MinimapBackgroundSurface.data ? &MinimapBackgroundSurface : nullptr;
    // 5. Minimap reset: display state only (neither saved nor checksummed).
    MinimapClicked = 0;
    MinimapZoom = -1;
    if (World) {
        World->SetWorldFlag1(-1);
        World->SetWorldFlag2(0);
        // Recomputed after both flags are reset, so the codes match the state the flags now
        // describe.
        World->UpdateColourCodesInRect(0, 0, int32_t(World->GetMapWidth()), int32_t(World->GetMapHeight()));
    }
    // 6.
    LastFightParty = -1;
    HoveredItemKind = 6;
    // 7. The text bitmaps, sized in screen pixels.
    for (int32_t i = 0; i < kGuiTextCount; ++i) {
        const GuiTextRow& row = kGuiTextRows[i];
        QvPoint size;
        Gui.VirtualToScreenPoint(size, QvPoint{row.Width, row.Height});
        // Every bitmap is created before the first text is rendered in the loop that follows.
        CreateTextBitmap(engine, size.x, size.y, row.Name, GuiTexts[i]);
    }
    // 8. First texts, in the font the GUI draws with.
    if (const QvFont* guiFont = GetGlobalFont(0)) {
        // One copy of the global font serves all rows. Without a global font the bitmaps exist but
        // get no first text.
        const QvFont font(*guiFont);
        for (int32_t i = 0; i < kGuiTextCount; ++i) {
            const GuiTextRow& row = kGuiTextRows[i];
            if (row.FirstText)
                RenderWideTextToBitmap(engine, GuiTexts[i], 0, 0, row.FirstText, kFirstTextColour, row.Flags, 1,
                                       font, 1);
        }
    }
    // 9. Panel state.
    CountPanelCreatures();
    OptionsOpen = 0;
    OptionsPageWord = 0;
    AllyWindowOpen = 0;
    AllyPending = 0;
    OptionsByte = 0;
    PanelBandVisible = 1;
    PlacePanel();
    // Calls the tab's callback directly with this interface as owner, so the starting tab is set
    // up by the same code as a press.
    OnPanelTabPress(0, 4, this);
    // 10. Words the reaper-talisman window reads.
    ReaperWords[0] = 0;
    ReaperWords[1] = 0;
    // Each word has one source: in game mode 1 the level's option bit can set the first, and in
    // other modes the local player's spell availability can set the second. Both were cleared
    // above, so a rebuild carries nothing over.
    if (GetSettings().Game.GameMode == 1) {
        if (World && (World->GetLevelOptionByte() & kLevelOptionBit2))
            ReaperWords[0] = 1;
    } else if (CPlayer* player = LocalPlayerRecord()) {
        if (player->GetUmbrexSpellAvailability(kReaperSpell) != 1)
            ReaperWords[1] = 1;
    }
    // 11. The chat entry closed; the message tabs enable their own gadgets.
    GuiSpareWord = 0;
    SetChatEntryOpen(0);
    if (CWindow* tabs = Gui.FindWindow(kMessageTabWindow)) {
        // Starts at the second gadget; the window's first one keeps its state. An empty window
        // gives a null start and the loop does not run.
        for (CButton* gadget = tabs->FirstGadget ? tabs->FirstGadget->Next : nullptr; gadget; gadget = gadget->Next)
            gadget->Enabled = 0;
    }
    // 12. The objective page opens with levels that ask for it (the page is
    //     the information windows' own).
    if (World && (World->GetLevelOptionByte() & kLevelOptionObjectivePage))
        ToggleObjective();
    // 13.
    for (int32_t& word : PossessionWords)
        word = 0;
    // Set last, because DrawGui draws nothing until it is set and so does not meet a half-built
    // GUI.
    GuiObjectsBuilt = 1;
}

void CDefaultPlayerInterface::DestroyGuiObjects()
{
    // The pointer is cleared once the sprites are freed, so a second call finds nothing to free.
    if (GuiSprites) {
        FreeGuiSprites(GuiSprites);
        GuiSprites = nullptr;
    }
    // The pointer refers to the surface freed on the next line, so it is dropped first.
    MinimapBackground = nullptr;
    MinimapBackgroundSurface.Free();
    for (TextBitmap& bitmap : GuiTexts)
        FreeTextBitmap(bitmap);
    PanelBandVisible = 0;
    // From here DrawGui returns at once, until CreateGuiObjects has run again.
    GuiObjectsBuilt = 0;
}

// --- The frame pass -----------------------------------------------------------

void CDefaultPlayerInterface::AdvanceSparkles()
{
    // GuiAnimation holds four records of three bytes: a step counter followed by two position
    // bytes.
    for (int32_t i = 0; i < 4; ++i) {
        uint8_t* sparkle = GuiAnimation + i * 3;
        sparkle[0] = uint8_t(sparkle[0] + 1);
        // The counter runs from 0 to 15. The advance that would make it 16 sets it back to 0 and
        // gives the sparkle a new random place, so a position lasts sixteen steps.
        if (sparkle[0] > 15) {
            sparkle[0] = 0;
            sparkle[1] = uint8_t(Random(kSparkleRangeX, &AnimationSeed, __FILE__, __LINE__));
            sparkle[2] = uint8_t(Random(kSparkleRangeY, &AnimationSeed, __FILE__, __LINE__));
        }
    }
}

void CDefaultPlayerInterface::DrawGui()
{
    // 1.
    if (!GuiObjectsBuilt || !Camera())
        return;
    const int32_t mode = CameraMode();
    // 2. The stored first-person filter stays drawn; nothing else.
    if (mode == kCameraModeFilterOnly) {
        // Returns before the sparkles advance, so they stand still in this mode.
        SetFirstPersonFilter(0);
        return;
    }
    CPlayer* player = LocalPlayerRecord();
    // 3. Only the chat entry line.
    if (player && (player->PlayerFlags & kPlayerFlagChatOnly)) {
        // The line is drawn by calling its own draw callback, as the window pass is skipped for
        // such a player. The window, the gadget and the callback may each be missing.
        if (Gui.IsTextEntryActive() || ChatEntryOpen) {
            if (CButton* line = NthGadget(Gui.FindWindow(kChatWindow), 0); line && line->OnDraw)
                line->OnDraw(line, this);
        }
        return;
    }
    // 4.
    if (!GuiEnabled)
        return;
    // 5.
    AdvanceSparkles();
    // 6.
    if (mode == kCameraModePath)
        return;
    // Pausing matters in first person: a paused game falls through to the whole GUI, so the
    // windows can be seen.
    const bool paused = GameManager && GameManager->Paused != 0;
    // 7. First person: the head-up parts only.
    if (IsFirstPersonMode(mode) && !paused) {
        DrawManaPanel();
        DrawMinimapPass();
        DrawNorthPointer();
        // The possession display needs the possessed creature to be alive still, not just a tag in
        // the player's record.
        if (player && LiveCreatureOfTag(player->CreaturePossessed))
            DrawPossessionDisplay();
        return;
    }
    // 8. The whole GUI.
    DrawPanelBand();
    DrawGuiWindows();
    DrawTooltipPass();
    DrawManaPanel();
    DrawObjectiveArrows();
    DrawMinimapPass();
    DrawNorthPointer();
    QvPoint at;
    // Either word is enough to show the options text.
    if (OptionsOpen || OptionsPageWord) {
        Gui.VirtualToScreenPoint(at, QvPoint{0, 180});
        DrawGuiText(GuiTexts[kOptionsText], at.x, at.y, 8);
    }
    if (AllyWindowOpen) {
        Gui.VirtualToScreenPoint(at, QvPoint{280, 240});
        DrawGuiText(GuiTexts[kAllyWindowText], at.x, at.y, 8);
    }
    // Nothing further for the spell tool either.
}

void CDefaultPlayerInterface::DrawGuiWindows()
{
    Gui.Draw(this);
}

void CDefaultPlayerInterface::DrawMinimapPass()
{
    DrawMinimap();
}

void CDefaultPlayerInterface::DrawGuiText(const TextBitmap& bitmap, int32_t x, int32_t y, int32_t layer)
{
    // A bitmap is split into a grid of textures, each queued as a sprite of its own. A bitmap that
    // is not valid or has no textures draws nothing.
    CEngineInterface* engine = Engine();
    if (!engine || !bitmap.Valid || !bitmap.Textures)
        return;
    for (int32_t row = 0; row < bitmap.Rows; ++row) {
        for (int32_t column = 0; column < bitmap.Columns; ++column) {
            // Each tile is a plain sprite of its texture.
            ResourceReference tile;
            tile.Kind = 1;
            tile.Flags = 1;
            // Textures are stored row by row: with 3 columns, row 1, column 2 is texture 5.
            tile.Handle = bitmap.Textures[row * bitmap.Columns + column];
            const int32_t left = x + kTextBitmapTileWidth * column;
            const int32_t top = y + kTextBitmapTileHeight * row;
            QueueScreenSprite(engine, tile,
                              QvRect{left, top, left + kTextBitmapTileWidth, top + kTextBitmapTileHeight}, layer);
        }
    }
}

void CDefaultPlayerInterface::DrawPanelBand()
{
    if (PanelBandVisible != 1)
        return;
    const ResourceReference* sprite = GuiSprite(kPanelBandSprite);
    if (!sprite)
        return;
    QvPoint size;
    Gui.VirtualToScreenPoint(size, QvPoint{288, 288});
    QvPoint start;
    Gui.VirtualToScreenPoint(start, QvPoint{472, 1600});
    // The width is the loop's step, so a width of 0 would never reach the screen's edge.
    if (size.x <= 0)
        return;
    CEngineInterface* engine = Engine();
    // Pieces repeat until the right edge is covered, and the last may run past it. From 100 with a
    // width of 72 on a 640-pixel screen, eight are queued, the last from 604 to 676.
    for (int32_t left = start.x; left < Gui.ScreenWidth; left += size.x)
        QueueScreenSprite(engine, *sprite, QvRect{left, start.y, left + size.x, start.y + size.y}, 9);
}

void CDefaultPlayerInterface::DrawCameraNoGoIcon()
{
    const ResourceReference* sprite = GuiSprite(kCameraNoGoSprite);
    if (!sprite)
        return;
    QvRect screen;
    Gui.VirtualToScreenRect(screen, QvRect{2432, 0, 2560, 128});
    // The converted width serves for both sides, so the icon stays square when the screen scales
    // the two axes differently.
    const int32_t side = screen.right - screen.left;
    QueueScreenSprite(Engine(), *sprite, QvRect{screen.left, screen.top, screen.left + side, screen.top + side}, 6);
}

// --- Gadget callbacks ---------------------------------------------------------

void OnQueryButtonPress(int32_t, int32_t, void* owner)
{
    CDefaultPlayerInterface* face = Face(owner);
    if (!face)
        return;
    face->ToolState = kQueryTool;
    CButton* pressed = face->Gui.ActiveGadget;
    // Reports the key id of the gadget that is active during the callback, or 1 when none is.
    face->IssueGuiEventCommand(0, pressed ? pressed->KeyId : 1);
}

// Hands the pending action over to the page. The first parameter is written into the buttons that
// call OnConfirmYes or OnConfirmNo, which receive it back when pressed; the second is kept in the
// window. The buttons are recognised by their callbacks, so their order on the page does not
// matter.
void OnConfirmPageOpen(int32_t param1, int32_t param2, void* owner)
{
    CDefaultPlayerInterface* face = Face(owner);
    if (!face)
        return;
    CWindow* page = face->Gui.FindWindow(kConfirmWindow);
    if (!page)
        return;
    page->Extra = param2;
    // The yes and no buttons carry the action.
    for (CButton* gadget = page->FirstGadget; gadget; gadget = gadget->Next)
        if (gadget->OnLeftPress == &OnConfirmYes || gadget->OnLeftPress == &OnConfirmNo)
            gadget->Param1 = param1;
}

void OnConfirmYes(int32_t param1, int32_t, void* owner)
{
    CDefaultPlayerInterface* face = Face(owner);
    if (!face)
        return;
    switch (param1) {
    case 1: {
        face->IssueCommand(1, 0, 0, 0);
        // The player may be missing, in which case the choice below falls to the windows for a
        // player without the flag.
        const CPlayer* player = face->World ? face->World->GetPlayer(face->LocalPlayer) : nullptr;
        const bool own = player && (player->PlayerFlags & kPlayerFlagOwnCampaign);
        int32_t window = 0;
        switch (GetSettings().Game.GameMode) {
        case 1: window = own ? 26 : 37; break;
        case 2: window = own ? 45 : 9; break;
        // Without the flag, mode 3 keeps the return window that was already set.
        case 3: window = own ? 27 : face->FrontEndReturnWindow; break;
        case 4: window = own ? 42 : 38; break;
        // Other modes store 0 and so overwrite any earlier return window.
        default: window = 0; break;
        }
        face->FrontEndReturnWindow = window;
        break;
    }
    case 2:
        face->IssueCommand(102, 0, 0, 0);
        // The menu is toggled, not closed outright, so the result depends on its state at this
        // moment.
        ToggleOptionsMenu(0, 0, owner);
        break;
    case 3:
        face->IssueCommand(125, 0, 0, 0);
        break;
    default:
        break;
    }
}

void OnConfirmNo(int32_t param1, int32_t, void* owner)
{
    CDefaultPlayerInterface* face = Face(owner);
    if (!face)
        return;
    // The confirmation page is hidden before the page it came from is shown again: the options
    // window for action 2, the quit window for any other.
    SetWindowVisible(*face, kConfirmWindow, 0);
    SetWindowVisible(*face, param1 == 2 ? kOptionsMainWindow : kQuitWindow, 1);
}

void DrawCreaturePortraitWindow(CWindow*, void* owner)
{
    CDefaultPlayerInterface* face = Face(owner);
    if (!face || !face->World)
        return;
    CWorld& world = *face->World;
    const int32_t typeCount = world.GetNumberOfCreatureTypes();
    if (typeCount < 1)
        return;
    // May be null; QueueScreenSprite then queues nothing.
    CEngineInterface* engine = face->GameManager ? face->GameManager->Engine : nullptr;
    QvPoint offset;
    face->Gui.VirtualToScreenPoint(offset, QvPoint{360, 12});
    auto portrait = [&](int32_t typeId, const QvRect& rect) {
        // Slots in the panel array that hold 0 are empty, and an id outside 1 to 255 is rejected
        // before it is narrowed to a byte.
        const CreatureTypeData* type = typeId > 0 && typeId < 256 ? world.GetCreatureType(uint8_t(typeId)) : nullptr;
        if (!type)
            return;
        // The portrait keeps the gadget's size but is moved left and down by the converted offset,
        // so it sits beside the gadget's own rectangle.
        const QvRect at{rect.left - offset.x, rect.top + offset.y, rect.right - offset.x, rect.bottom + offset.y};
        QueueScreenSprite(engine, type->Animations[kPortraitAnimation], at, 7);
    };
    // Slot 1 has its own place at the anchor window and is not affected by the page scroll.
    if (face->PanelCreatureTypeIds[1] != 0) {
        if (CWindow* anchor = face->Gui.FindWindow(kPortraitAnchorWindow)) {
            QvRect rect;
            anchor->GetRect(rect);
            QvRect screen;
            face->Gui.VirtualToScreenRect(screen, rect);
            portrait(face->PanelCreatureTypeIds[1], screen);
        }
    }
    // Starts at this window and follows the Next links to the first visible one, whichever page
    // that is.
    CWindow* window = face->Gui.FindWindow(kFirstPortraitWindow);
    while (window && !window->Visible)
        window = window->Next;
    if (!window)
        return;
    // Slot 1 was handled above, so the page's gadgets start at slot 2.
    int32_t i = 2;
    // The first disabled gadget ends the walk, so enabled gadgets after it get no portrait.
    for (CButton* gadget = window->FirstGadget; gadget && gadget->Enabled; gadget = gadget->Next, ++i) {
        // With a scroll of 3, the page's third gadget (i = 4) shows slot 7.
        const int32_t index = face->PageScroll[kPortraitAnchorWindow] + i;
        // Slots count from 1, so typeCount itself is still valid. The 256 limit keeps the index
        // inside the array whatever the world reports.
        if (index < 0 || index > typeCount || index >= 256)
            continue;
        QvRect screen;
        gadget->GetScreenRect(screen);
        portrait(face->PanelCreatureTypeIds[index], screen);
    }
}
