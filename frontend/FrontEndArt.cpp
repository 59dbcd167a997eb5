/*
 * Loads the front end's pictures into one shared set at entry, prepares the scroll-bar pieces for
 * the slider renderers, and frees the pictures again on leaving. The set is a single static object
 * behind GetFrontEndArt, and the slider renderers' table holds pointers into it, so loading and
 * freeing also rebuild or empty that table. SetTextStyles has to run before LoadFrontEndArt, which
 * reads the highlight colour. A picture that fails to load is logged and leaves an empty record or
 * a loaded flag of 0, and loading goes on. Flat backgrounds are picked by number first and blitted
 * later, when the next frame is drawn.
 */
#include "frontend/FrontEndArt.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "frontend/FrontEndLabels.h"
#include "frontend/FrontEndNavigation.h"
#include "frontend/FrontEndScreens.h"
#include "frontend/MenuRenderers.h"
#include "frontend/OptionScreens.h"
#include "library/Display.h"
#include "library/Log.h"
#include "library/Settings.h"
#include "library/gfx/Font.h"
#include "library/gfx/InputSystem.h"
#include "library/gfx/Screen.h"
#include "library/image/GraphicFileLoader.h"

namespace {

constexpr int32_t kFrontEndGameMode = 5;

// The order has to match FrontEndButtonArt, because name i is loaded into Buttons[i]. Each button
// takes three entries: plain, over and click.
constexpr const char* kButtonNames[kButtonArtCount] = {
    "Confirm",       "Confirm-Over",       "Confirm-Click",       "Cancel", "Cancel-Over", "Cancel-Click",
    "Load_Skirmish", "Load_Skirmish-Over", "Load_Skirmish-Click", "Save",   "Save-Over",   "Save-Click",
};
constexpr const char* kTickNames[2] = {"Tick-0", "Tick-1"};
// Indexed by FrontEndToggleArt: kToggle1 is 3, so it gets "Tick_Toggle-1-0"'s counterpart in the
// second row, "Tick_Toggle-1-0" being no name here; the plain picture of each state comes first in
// its row.
constexpr const char* kToggleNames[kToggleArtCount] = {
    "Tick_Toggle-0", "Tick_Toggle-0-Over", "Tick_Toggle-0-Click",
    "Tick_Toggle-1", "Tick_Toggle-1-Over", "Tick_Toggle-1-Click",
};
// The three arrow-and-track sets (0-H, 1-V, 1-H) come first, three pieces
// each; the track backgrounds the list renderers repeat follow.
constexpr const char* kScrollPieceNames[kScrollPieceCount] = {
    "0-H-Left_Arrow",    "0-H-Scroll_Bar_BG", "0-H-Right_Arrow",   "1-V-Up_Arrow",      "1-V-Scroll_Bar_BG",
    "1-V-Down_Arrow",    "1-H-Down_Arrow",    "1-H-Scroll_Bar_BG", "1-H-Up_Arrow",      "2-H-Scroll_Bar_BG",
    "2-V-Scroll_Bar_BG", "3-V-Scroll_Bar_BG", "4-V-Scroll_Bar_BG", "5-V-Scroll_Bar_BG",
};
// These load as screen surfaces into Thumbs. The first two names are loaded a second time as
// 32-bit ARGB through kKnobNames, because the slider renderers blend their knobs.
constexpr const char* kThumbNames[kScrollThumbCount] = {
    "0-H-Scroll_Bar", "1-V-Scroll_Bar", "0-V-Scroll_Bar", "1-H-Scroll_Bar", "2-H-Scroll_Bar", "2-V-Scroll_Bar",
};
// SetFrontEndCursorMode takes entry 1 for the busy pointer and entry 0 for the plain one.
constexpr const char* kPointerNames[2] = {"Cursor\\C-Pointer", "Cursor\\C-Pointer-2"};
// The order matters twice: entry 0 is the picture the ally copies are made from, and LoadAllyIcons
// stops at the first name that does not load.
constexpr const char* kAllyNames[kAllyIconCount] = {
    "Ally", "Ally-00a", "Ally-00b", "Ally-01a", "Ally-01b", "Ally-02a", "Ally-02b", "Ally-03a", "Ally-03b",
};
// LoadFrontEndArt puts "BG_Tiles\BG-" in front of each name, so "Map-00" is looked up as
// "BG_Tiles\BG-Map-00".
constexpr const char* kTileNames[kBackgroundTileCount] = {
    "Objective-00",     "Objective-01",     "Objective-02",     "Objective-03",     "Objective-04",
    "MultiPlayer-00",   "MultiPlayer-01",   "MultiPlayer-02",   "MultiPlayer-03",   "Controls-00",
    "Controls-H0",      "Game_Settings-00", "Game_Settings-01", "Game_Settings-02", "Load-00",
    "Load-01",          "Map-00",           "Map-01",           "Sessions-00",      "Sessions-01",
    "Sessions-02",      "Sessions-03",      "Service-00",       "Skirmish-00",
};
// The index is the background number. Entry 0 is null because 0 means no background, so loops over
// this table start at 1; entries 5 to 10 are the ones FlatBackgroundFor picks by pet-dungeon
// progress.
constexpr const char* kBackgroundNames[kFlatBackgroundCount] = {
    nullptr,         "BackdropMain", "BackdropArch", "BackdropMap",  "BackdropMPDEmpty", "BackdropMPD1",
    "BackdropMPD2", "BackdropMPD3", "BackdropMPD4", "BackdropMPD5", "BackdropMPD6",
};

// Menu-label strips built at entry: window, hover slot, font.
struct StripPlan {
    int32_t window, slot, font;
};
// Each row needs a slot of its own, below kHoverSlots, or it would replace another window's strip.
// Window and slot numbers are unrelated: {11, 10, 5} builds window 11 into slot 10 with font 5.
constexpr StripPlan kStripPlans[] = {
    {1, 4, 6}, {2, 5, 6}, {4, 6, 6}, {6, 7, 6}, {11, 10, 5}, {10, 11, 5}, {39, 12, 5},
};

uint32_t ArtKinds()
{
    return uint32_t(GetSettings().Game.GetArtFileKinds());
}

void ReportMissing(const char* name)
{
    LogMessage("Unable to load FrontEnd '%s'\n", name);
}

// A 32-bit ARGB image; an empty record when it does not load.
bool LoadArgb(QvSurface& surface, const char* name)
{
    // The old picture goes first, so the same record can be loaded again at a later entry.
    surface.Free();
    surface = QvSurface();
    int32_t result = -1;
    if (LoadArtToBuffer(&result, surface, &PixelFormatARGB8888, GetSettings().Paths.FrontEndFiles, name, ArtKinds()) !=
        0) {
        // Callers recognise a missing picture by its null data pointer, so the record is emptied
        // whatever the failed load left in it.
        surface = QvSurface();
        ReportMissing(name);
        return false;
    }
    return true;
}

// The loaded flag decides: a surface already marked is kept and reported as a success without
// touching the archive. A failure leaves the flag at 0, so the next call tries again.
bool LoadScreen(QvScreenSurface& surface, int32_t& loaded, const char* name)
{
    if (loaded)
        return true;
    int32_t result = -1;
    if (LoadArtToSurface(&result, surface, GetSettings().Paths.FrontEndFiles, name, ArtKinds()) != 0) {
        ReportMissing(name);
        return false;
    }
    loaded = 1;
    return true;
}

// Releases the surface when its flag is set and then clears the flag, so a second call does
// nothing and a later LoadScreen loads afresh.
void ReleaseScreen(QvScreenSurface& surface, int32_t& loaded)
{
    if (loaded)
        ReleaseScreenSurface(surface);
    loaded = 0;
}

// Packs the channels below a full alpha and adds the nearest palette entry for palette-based
// drawing. Opaque(255, 168, 0) gives 0xFFFFA800.
QvColour Opaque(uint8_t red, uint8_t green, uint8_t blue)
{
    return QvColour{0xFF000000u | uint32_t(red) << 16 | uint32_t(green) << 8 | blue,
                    FindNearestPaletteColour(GetLibraryPalette(), red, green, blue)};
}

void FreeSurfaceOf(QvSurface& surface)
{
    surface.Free();
    surface = QvSurface();
}

// The three parts of an arrow-and-track set: each piece whole.
void CutScrollParts(FrontEndArtSet& art)
{
    // Relies on the first nine pieces being three sets of three in name order: set 1, part 2 is
    // piece 5, "1-V-Down_Arrow". A part whose piece did not load stays empty.
    for (int32_t set = 0; set < 3; ++set)
        for (int32_t part = 0; part < 3; ++part) {
            const QvSurface& piece = art.ScrollPieces[set * 3 + part];
            art.ScrollParts[set][part] = QvSurface();
            if (piece.data)
                piece.GetSubSurface(art.ScrollParts[set][part], QvRect{0, 0, piece.width, piece.height});
        }
}

// Scroll-bar pieces by their place in the names above.
enum ScrollPiece : int32_t {
    // These values index kScrollPieceNames, ScrollPieces and the glow arrays, so a new piece needs
    // the same place in the names and the enum. The first nine must remain the three cut sets,
    // since PiecePicture and CutScrollParts compute their positions from the number.
    kPiece0HLeft, kPiece0HTrack, kPiece0HRight, kPiece1VUp, kPiece1VTrack, kPiece1VDown,
    kPiece1HDown, kPiece1HTrack, kPiece1HUp, kPiece2HTrack, kPiece2VTrack, kPiece3VTrack,
    kPiece4VTrack, kPiece5VTrack,
};
// The knobs the slider families blend, of the thumbs' names.
constexpr const char* kKnobNames[2] = {"0-H-Scroll_Bar", "1-V-Scroll_Bar"};
constexpr int32_t kHorizontalKnob = 0, kVerticalKnob = 1;
// The margin of a glow strip's frames around their picture, pixels.
constexpr int32_t kGlowStripMargin = 6;

// The pictures of one slider family: its arrows, its track and its knob.
struct FamilyPieces {
    // The first three are ScrollPiece values; knob is an index into Knobs instead.
    int32_t firstArrow, track, secondArrow, knob;
};
// The horizontal families use the arrow-and-track sets 0-H (long) and 1-H
// (short); the vertical ones the arrows of set 1-V with their own track.
constexpr FamilyPieces kFamilyPieces[kSliderFamilyCount] = {
    {kPiece0HLeft, kPiece0HTrack, kPiece0HRight, kHorizontalKnob},   // labelled slider
    {kPiece1HDown, kPiece1HTrack, kPiece1HUp, kHorizontalKnob},      // creature slider
    {kPiece1VUp, kPiece1VTrack, kPiece1VDown, kVerticalKnob},        // first list scroll bar
    {kPiece1VUp, kPiece2VTrack, kPiece1VDown, kVerticalKnob},        // level-screen slider
    {kPiece1VUp, kPiece3VTrack, kPiece1VDown, kVerticalKnob},        // second list scroll bar
    {kPiece1VUp, kPiece4VTrack, kPiece1VDown, kVerticalKnob},        // third list scroll bar
    {kPiece1VUp, kPiece5VTrack, kPiece1VDown, kHorizontalKnob},      // chat scroll bar
};

// A piece as the renderers draw it: the part cut from its set for the sets
// 0-H, 1-V and 1-H, else the piece itself; null when it did not load.
const QvSurface* PiecePicture(const FrontEndArtSet& art, int32_t piece)
{
    // Piece 5 reads ScrollParts[1][2], while piece 10 lies past the cut sets and reads
    // ScrollPieces[10].
    const QvSurface& picture = piece < 9 ? art.ScrollParts[piece / 3][piece % 3] : art.ScrollPieces[piece];
    return picture.data ? &picture : nullptr;
}

// The glow frames of a piece (made once per entry); false when the piece is
// missing or its strip cannot be made.
bool BuildPieceGlow(FrontEndArtSet& art, int32_t piece)
{
    // Several families share pieces, the 1-V arrows for example, so a strip made for an earlier
    // family is reused.
    if (art.PieceGlowStrips[piece].data)
        return true;
    const QvSurface* picture = PiecePicture(art, piece);
    if (!picture || BuildGlowStrip(*picture, art.PieceGlowStrips[piece]) != 0) {
        // An empty strip marks the glow as not built, so another family that uses the piece will
        // try again.
        FreeSurfaceOf(art.PieceGlowStrips[piece]);
        return false;
    }
    // The strip holds five frames side by side and the first four become views. With a strip 160
    // pixels wide a frame is 32, the views start at x 0, 32, 64 and 96, and the last 32 pixels are
    // not cut. The views share the strip's pixels, so they must not outlive it.
    const int32_t frameWidth = art.PieceGlowStrips[piece].width / 5;
    for (int32_t k = 0; k < 4; ++k)
        if (art.PieceGlowStrips[piece].GetSubSurface(
                art.PieceGlows[piece][k],
                QvRect{k * frameWidth, 0, (k + 1) * frameWidth, art.PieceGlowStrips[piece].height}) != 0)
            art.PieceGlows[piece][k] = QvSurface();
    return true;
}

// The slider families' pictures: base pieces, knobs and, for the three
// lit parts (first arrow, second arrow, the knob's part along the track),
// the four glow frames of the piece drawn there.
void FillMenuRendererArt(FrontEndArtSet& art)
{
    // The table holds pointers into the art set. It is cleared before anything is rebuilt, so that
    // a picture missing this time leaves a null pointer and not one from the last entry.
    MenuRendererArt& renderers = GetMenuRendererArt();
    renderers = MenuRendererArt{};
    for (int32_t piece = 0; piece < kScrollPieceCount; ++piece) {
        // The frames are views into the strip, so they are reset before the strip's pixels are
        // freed.
        for (QvSurface& glow : art.PieceGlows[piece])
            glow = QvSurface();
        FreeSurfaceOf(art.PieceGlowStrips[piece]);
    }
    for (int32_t i = 0; i < 2; ++i)
        LoadArgb(art.Knobs[i], kKnobNames[i]);
    for (int32_t family = 0; family < kSliderFamilyCount; ++family) {
        const FamilyPieces& pieces = kFamilyPieces[family];
        SliderPictures& pictures = renderers.Sliders[family];
        // These point at records inside the static art set, so the addresses stay good, but the
        // pixels behind them last only until the pieces are freed.
        pictures.FirstArrow = PiecePicture(art, pieces.firstArrow);
        pictures.Track = PiecePicture(art, pieces.track);
        pictures.SecondArrow = PiecePicture(art, pieces.secondArrow);
        pictures.Knob = art.Knobs[pieces.knob].data ? &art.Knobs[pieces.knob] : nullptr;
        pictures.HighlightMargin = kGlowStripMargin;
        // Highlights are stored in the order first arrow, second arrow, track, which differs from
        // the field order of FamilyPieces.
        const int32_t lit[3] = {pieces.firstArrow, pieces.secondArrow, pieces.track};
        for (int32_t part = 0; part < 3; ++part) {
            // A part without a glow keeps the null Highlights from the reset above; the family's
            // other parts are still filled.
            if (!BuildPieceGlow(art, lit[part]))
                continue;
            for (int32_t k = 0; k < 4; ++k)
                if (art.PieceGlows[lit[part]][k].data)
                    pictures.Highlights[part][k] = &art.PieceGlows[lit[part]][k];
        }
    }
}

// Loads the icons in order up to the first failure, then gives each AllyCopies record its own
// pixel copy of icon 0. Without icon 0 the copies are left as they are.
void LoadAllyIcons(FrontEndArtSet& art)
{
    for (int32_t i = 0; i < kAllyIconCount; ++i)
        if (!LoadArgb(art.Ally[i], kAllyNames[i]))
            break;
    const QvSurface& ally = art.Ally[0];
    if (!ally.data)
        return;
    for (QvSurface& copy : art.AllyCopies) {
        copy.Free();
        copy = QvSurface();
        // Init sets the size and format with no pixels; Allocate then gives the copy memory of its
        // own. A copy that cannot be allocated is left empty and the next one is still tried.
        copy.Init(QvSize{ally.width, ally.height}, ally.format, nullptr, 0);
        if (copy.Allocate() != 0) {
            copy = QvSurface();
            continue;
        }
        // Rows are copied one by one because the two surfaces may differ in pitch. A 32-bit icon
        // 40 pixels wide copies 160 bytes per row, whatever padding follows.
        for (int32_t y = 0; y < ally.height; ++y)
            std::memcpy(copy.data + int64_t(y) * copy.pitch, ally.data + int64_t(y) * ally.pitch,
                        size_t(ally.width) * ally.BytesPerPixel());
    }
}

void FreeSurface(QvSurface& surface)
{
    surface.Free();
    surface = QvSurface();
}

} // namespace

// The set is created on the first call and lives until the program ends, so references and
// pointers to its records may be kept between entries.
FrontEndArtSet& GetFrontEndArt()
{
    static FrontEndArtSet art;
    return art;
}

const char* LogoName(int32_t language)
{
    return language == kJapaneseLanguageIndex ? "Logo-Japanese" : "Logo";
}

// A null or empty language name, or "english" in any letter case, gives the plain title screen;
// "German" gives "TitleScreen\TitleScreen-German". The Japanese index is tested first and ignores
// the name. snprintf cuts a result that does not fit into size.
void TitleScreenName(int32_t language, const char* languageName, char* out, size_t size)
{
    if (language == kJapaneseLanguageIndex)
        std::snprintf(out, size, "TitleScreen\\TitleScreen-Japanese");
    else if (languageName && *languageName && strcasecmp(languageName, "english") != 0)
        std::snprintf(out, size, "TitleScreen\\TitleScreen-%s", languageName);
    else
        std::snprintf(out, size, "TitleScreen\\TitleScreen");
}

// The order of the steps matters: pieces are loaded before they are cut, cut before the slider
// table is filled, and the windows are created before the label strips that are laid out in their
// gadgets' boxes.
void LoadFrontEndArt(CFrontEndComponent& frontEnd)
{
    FrontEndArtSet& art = GetFrontEndArt();
    CSettings& settings = GetSettings();
    settings.Game.GameMode = kFrontEndGameMode;
    settings.Game.FrontEndRequested = 0;
    frontEnd.SelectedLevel = 0;

    BuildTitleLabels();

    for (int32_t i = 0; i < kButtonArtCount; ++i)
        LoadArgb(art.Buttons[i], kButtonNames[i]);
    for (int32_t i = 0; i < 2; ++i)
        LoadArgb(art.Ticks[i], kTickNames[i]);
    for (int32_t i = 0; i < kScrollPieceCount; ++i)
        LoadArgb(art.ScrollPieces[i], kScrollPieceNames[i]);
    // Has to come before FillMenuRendererArt, which reads the cut parts through PiecePicture.
    CutScrollParts(art);

    for (int32_t i = 0; i < kToggleArtCount; ++i)
        LoadArgb(art.Toggles[i], kToggleNames[i]);
    for (int32_t i = 0; i < kScrollThumbCount; ++i)
        LoadScreen(art.Thumbs[i], art.ThumbLoaded[i], kThumbNames[i]);
    for (int32_t i = 0; i < 2; ++i)
        LoadScreen(art.Pointers[i], art.PointerLoaded[i], kPointerNames[i]);
    FillMenuRendererArt(art);
    LoadArgb(art.Logo, LogoName(settings.Player.Language));
    for (int32_t i = 0; i < kBackgroundTileCount; ++i) {
        // Tiles carry a flag of their own, since LoadArgb by itself would free and reload a tile
        // that is already there.
        if (art.TileLoaded[i])
            continue;
        char name[64];
        std::snprintf(name, sizeof name, "BG_Tiles\\BG-%s", kTileNames[i]);
        art.TileLoaded[i] = LoadArgb(art.Tiles[i], name) ? 1 : 0;
    }
    // FreeFrontEndArt tests the same flag, so FlatFrontEnd must keep its value from the load to
    // the free or the backgrounds would not be released.
    if (frontEnd.FlatFrontEnd) {
        for (int32_t i = 1; i < kFlatBackgroundCount; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "2D-BG\\%s", kBackgroundNames[i]);
            LoadScreen(art.Backgrounds[i], art.BackgroundLoaded[i], name);
        }
    }
    art.PointersPresent = 1;

    // The old gadgets go first, so that entering again does not add a second set of windows.
    frontEnd.Gui.DeleteGadgets();
    frontEnd.Gui.CreateFromTable(GetFrontEndWindowTable(), &frontEnd);

    // Fonts are numbered from 1 but GetGlobalFont counts from 0, so this is font 3.
    if (QvFont* font = GetGlobalFont(3 - 1))
        font->SetColour(QvFontColour{art.TextColourHighlight.colour, art.TextColourHighlight.index});
    ResetLabelFade();
    BuildOptionLabelStrips(frontEnd);

    for (const StripPlan& plan : kStripPlans)
        BuildMenuLabelStrips(frontEnd, plan.window, plan.slot, plan.font);

    for (int32_t& present : art.ArtPresent)
        present = 1;
    LoadAllyIcons(art);
    art.DefaultLabelColour = art.TextColourHighlight;
}

// Undoes LoadFrontEndArt and resets the loaded flags with the pictures, so that the next entry
// loads everything again. No slider may be drawn from here on, as the renderers' table points into
// the records being freed.
void FreeFrontEndArt(CFrontEndComponent& frontEnd)
{
    FrontEndArtSet& art = GetFrontEndArt();
    if (frontEnd.FlatFrontEnd) {
        for (int32_t i = 1; i < kFlatBackgroundCount; ++i)
            ReleaseScreen(art.Backgrounds[i], art.BackgroundLoaded[i]);
        ReleaseScreen(art.LevelPicture, art.LevelPictureLoaded);
    }
    for (QvSurface& surface : art.Buttons)
        FreeSurface(surface);
    for (QvSurface& surface : art.Ticks)
        FreeSurface(surface);
    for (QvSurface& surface : art.Toggles)
        FreeSurface(surface);
    for (QvSurface& surface : art.ScrollPieces)
        FreeSurface(surface);
    // Empties the slider table before the glow frames and knobs it points to are freed.
    GetMenuRendererArt() = MenuRendererArt{};
    for (int32_t piece = 0; piece < kScrollPieceCount; ++piece) {
        for (QvSurface& glow : art.PieceGlows[piece])
            glow = QvSurface();
        FreeSurface(art.PieceGlowStrips[piece]);
    }
    for (QvSurface& knob : art.Knobs)
        FreeSurface(knob);
    // The parts are views into ScrollPieces and own no pixels, so they are reset without a Free.
    for (auto& set : art.ScrollParts)
        for (QvSurface& part : set)
            part = QvSurface();
    FreeSurface(art.Logo);
    for (QvSurface& surface : art.Ally)
        FreeSurface(surface);
    for (QvSurface& surface : art.AllyCopies)
        FreeSurface(surface);
    // The flag has to fall with the tile; left at 1, it would make the next load skip the tile and
    // keep it empty.
    for (int32_t i = 0; i < kBackgroundTileCount; ++i) {
        FreeSurface(art.Tiles[i]);
        art.TileLoaded[i] = 0;
    }
    FreeTitleLabels();
    // Runs over all hover slots, not just those in kStripPlans, so strips from other builders go
    // too.
    for (int32_t slot = 0; slot < kHoverSlots; ++slot)
        FreeLabelStrips(slot);
    for (int32_t i = 0; i < kScrollThumbCount; ++i)
        ReleaseScreen(art.Thumbs[i], art.ThumbLoaded[i]);
    for (int32_t i = 0; i < 2; ++i)
        ReleaseScreen(art.Pointers[i], art.PointerLoaded[i]);
    art.PointersPresent = 0;
    for (int32_t& present : art.ArtPresent)
        present = 0;
}

void SetFrontEndCursorMode(CFrontEndComponent&, int32_t show, int32_t busy)
{
    FrontEndArtSet& art = GetFrontEndArt();
    int32_t result = 0;
    QvScreenSurface* image = nullptr;
    if (show) {
        if (busy && art.PointerLoaded[1])
            image = &art.Pointers[1];
        else if (art.PointerLoaded[0])
            image = &art.Pointers[0];
    }
    // Reached with show 0 and also when no usable pointer was loaded. The colour key is left
    // alone, since there is no picture to key.
    if (!image) {
        SetCursorImage(&result, nullptr, nullptr, nullptr);
        return;
    }
    const QvSurface& desc = GetScreenSurfaceDesc(*image);
    // The frame is the whole picture, and the zero hot spot puts the click point at its top left
    // pixel.
    const QvRect frame{0, 0, desc.width, desc.height};
    const QvPoint hotSpot{};
    SetCursorImage(&result, image, &frame, &hotSpot);
    const QvColour key = Opaque(0, 255, 0);
    SetCursorColourKey(&key);
}

int32_t FlatBackgroundFor(int32_t extra2)
{
    constexpr int32_t kPetDungeonBackdrop = 4;
    if (extra2 != kPetDungeonBackdrop)
        return extra2;
    // Two completed levels give background 5 and seven give 10. Counts of 0, 1 or above 7 stay at
    // 4, the empty dungeon.
    const int32_t completed = GetSettings().Player.CountPetDungeonLevelsCompleted();
    return completed >= 2 && completed <= 7 ? completed + 3 : kPetDungeonBackdrop;
}

// Draws nothing itself: DrawFrame sees BackgroundPending and blits before it locks the screen.
void SelectFlatBackground(CFrontEndComponent& frontEnd, int32_t extra2)
{
    frontEnd.CurrentBackground = FlatBackgroundFor(extra2);
    frontEnd.BackgroundPending = 1;
}

void DrawFlatBackground(CFrontEndComponent& frontEnd)
{
    const int32_t index = frontEnd.CurrentBackground;
    // FlatBackgroundFor passes values other than 4 through unchanged, so this test also keeps an
    // unexpected number from indexing past the arrays.
    if (index <= 0 || index >= kFlatBackgroundCount)
        return;
    CDisplay& display = GetDisplay();
    QvScreenSurface* back = display.GetDrawSurface();
    if (!back)
        return;
    FrontEndArtSet& art = GetFrontEndArt();
    if (art.BackgroundLoaded[index]) {
        BlitScreenSurface(*back, 0, 0, art.Backgrounds[index], nullptr, 0);
        return;
    }
    // Without its picture the background is black, so that the windows
    // shown before do not stay under this one.
    const QvStandardColour& black = display.Colour(kColourBlack);
    FillScreenSurface(*back, nullptr, black.Value() | 0xFF000000u, black.index, 0);
}

// The screen operations the component and the navigation call.
namespace frontend_screens {

void LoadArt(CFrontEndComponent& frontEnd)
{
    LoadFrontEndArt(frontEnd);
}

void FreeArt(CFrontEndComponent& frontEnd)
{
    FreeFrontEndArt(frontEnd);
}

// Sets the text colours and prepares the fonts the front end draws with. The palette indices are
// looked up at this moment, so they match the palette in force when it is called.
void SetTextStyles(CFrontEndComponent&)
{
    FrontEndArtSet& art = GetFrontEndArt();
    const CDisplay& display = GetDisplay();
    art.TextColourDefault = QvColour{display.TextColour() | 0xFF000000u, display.TextColourIndex()};
    const QvStandardColour& highlight = display.Colour(kColourRed);
    art.TextColourHighlight = QvColour{highlight.Value() | 0xFF000000u, highlight.index};
    art.TextColourGlow = Opaque(255, 168, 0);
    art.TextColourPale = Opaque(253, 242, 167);
    art.TextColourGrey = Opaque(191, 191, 191);
    art.TextColourWarm = Opaque(255, 84, 0);
    art.TextColourBright = Opaque(255, 251, 241);
    // GlyphHeights is indexed by font number and GetGlobalFont by number minus 1: font 6 is
    // fetched as 5 and its height stored in entry 6. Fonts not listed get no height here, and a
    // missing font is skipped.
    for (int32_t number : {1, 2, 3, 6, 8, 9}) {
        QvFont* font = GetGlobalFont(number - 1);
        if (!font)
            continue;
        font->SetColour(QvFontColour{art.TextColourHighlight.colour, art.TextColourHighlight.index});
        font->EnableAntialiasing();
        const QvFontFace* face = font->PeekFace();
        art.GlyphHeights[number] = face ? face->GetLineHeight() : 0;
    }
}

void ShowTitleScreen(CFrontEndComponent&)
{
    CSettings& settings = GetSettings();
    char name[96];
    TitleScreenName(settings.Player.Language, settings.Player.GetLanguageName(), name, sizeof name);
    // The picture belongs to this call alone. Its flag starts at 0 so that LoadScreen really loads
    // it, and it is released once it has been shown.
    QvScreenSurface picture;
    int32_t loaded = 0;
    // Without the picture the function returns before the swap, and the screen keeps what it
    // shows.
    if (!LoadScreen(picture, loaded, name))
        return;
    CDisplay& display = GetDisplay();
    if (QvScreenSurface* back = display.GetDrawSurface())
        BlitScreenSurface(*back, 0, 0, picture, nullptr, 0);
    display.SwapScreen();
    ReleaseScreen(picture, loaded);
}

} // namespace frontend_screens
