#pragma once
// The front end's art: the images it loads from the front-end archive at
// every entry (button art, check marks and toggles, scroll-bar pieces,
// pointers, the logo, alliance icons, background tiles and, in the flat
// front end, the flat backgrounds), its text colours, the pre-rendered title
// labels and menu-label strips, and the flat backgrounds' selection. A
// missing image leaves its record empty and every drawer skips an empty
// record, so the front end runs with any art missing.
#include <cstdint>

#include "frontend/FrontEndComponent.h"
#include "frontend/Glow.h"
#include "library/gfx/Draw.h"
#include "library/gfx/ScreenSurface.h"
#include "library/gfx/Surface.h"

// The front end's language index whose title screen and logo have their
// own pictures.
inline constexpr int32_t kJapaneseLanguageIndex = 17;
// Menu-button labels: frames per label (25, 50, 75 % glow, full glow, grey
// label, highlighted label).
inline constexpr int32_t kLabelFrames = 6;
inline constexpr int32_t kTitleLabelCount = 23;
inline constexpr int32_t kTitleLabelWidth = 640, kTitleLabelHeight = 70;
inline constexpr int32_t kBackgroundTileCount = 24;
// Flat backgrounds 1-10 (0: none).
inline constexpr int32_t kFlatBackgroundCount = 11;
inline constexpr int32_t kAllyIconCount = 9;
inline constexpr int32_t kAllyCopyCount = 8;
inline constexpr int32_t kArtPresentFlags = 7;
// The sample played on a menu label's first hover, of the FRONT_END bank.
inline constexpr int32_t kLabelHoverSample = 783;
// The gadget sound row whose bank is FRONT_END.
inline constexpr int32_t kFrontEndBankSoundRow = 32;

// Button art, in the order of their names.
enum FrontEndButtonArt : int32_t {
    kArtConfirm, kArtConfirmOver, kArtConfirmClick,
    kArtCancel, kArtCancelOver, kArtCancelClick,
    kArtLoadSkirmish, kArtLoadSkirmishOver, kArtLoadSkirmishClick,
    kArtSave, kArtSaveOver, kArtSaveClick,
    kButtonArtCount
};
// Check-box toggles: unchecked, its hover and press, checked, its hover and
// press.
enum FrontEndToggleArt : int32_t {
    kToggle0, kToggle0Over, kToggle0Click, kToggle1, kToggle1Over, kToggle1Click, kToggleArtCount
};
inline constexpr int32_t kScrollPieceCount = 14;
inline constexpr int32_t kScrollThumbCount = 6;

// One pre-rendered menu label: its frames cut from the slot's strip, where
// the frames stand on the screen and the label's hit box (the measured text
// grown by 8 pixels on each side), in screen pixels.
struct MenuLabel {
    int32_t Built = 0;
    // The gadget whose box the label is laid out in and its text id (0:
    // inline text).
    int32_t GadgetKey = 0;
    int32_t TextId = 0;
    QvSurface Frames[kLabelFrames];
    QvPoint Position;
    QvRect Hit;
};

// A text for BuildListLabelStrips beyond the window's own gadgets: a text id,
// or inline text when the id is 0, and the key of the gadget whose box it is
// laid out in.
struct ListLabelEntry {
    int32_t TextId = 0;
    const char* Text = nullptr;
    int32_t GadgetKey = 0;
};

// The input of RenderGlowLabel.
struct GlowLabelRecord {
    const char* Text = nullptr;     // the language's multi-byte encoding
    QvSurface* GlowSurface = nullptr;   // 32-bit ARGB; receives the label
    QvSurface* TextSurface = nullptr;   // 32-bit ARGB of the same size; working space
    QvRect Layout;                  // in the surfaces' pixels
    QvRect Out;                     // the label's box, grown by 6 pixels
    uint32_t TextColour = 0;        // 0xAARRGGBB
    uint32_t GlowColour = 0;        // 0: TextColourWarm
    int32_t Radius = 0;             // 0: 3
    int32_t Font = 0;               // 1-9
    int32_t Alignment = 0;          // 0 left, 1 right, 2 centred (all vertically centred)
};

struct FrontEndArtSet {
    QvSurface Buttons[kButtonArtCount];
    QvSurface Ticks[2];
    QvSurface Toggles[kToggleArtCount];
    QvSurface ScrollPieces[kScrollPieceCount];
    // The arrow-and-track sets 0-H, 1-V and 1-H cut into their three parts
    // (views into ScrollPieces).
    QvSurface ScrollParts[3][3];
    // The glow of each scroll-bar piece the slider renderers light (the
    // piece's glow strip and its frames at 25, 50, 75 and 100 %).
    QvSurface PieceGlowStrips[kScrollPieceCount];
    QvSurface PieceGlows[kScrollPieceCount][4];
    // The horizontal and vertical knobs ("0-H-Scroll_Bar", "1-V-Scroll_Bar")
    // in 32-bit ARGB, the form the slider renderers blend.
    QvSurface Knobs[2];
    QvScreenSurface Thumbs[kScrollThumbCount];
    int32_t ThumbLoaded[kScrollThumbCount] = {};
    QvScreenSurface Pointers[2];    // "Cursor\C-Pointer", "Cursor\C-Pointer-2"
    int32_t PointerLoaded[2] = {};
    int32_t PointersPresent = 0;
    QvSurface Logo;
    QvSurface Ally[kAllyIconCount];
    QvSurface AllyCopies[kAllyCopyCount];
    QvSurface Tiles[kBackgroundTileCount];
    int32_t TileLoaded[kBackgroundTileCount] = {};
    QvScreenSurface Backgrounds[kFlatBackgroundCount];
    int32_t BackgroundLoaded[kFlatBackgroundCount] = {};
    int32_t ArtPresent[kArtPresentFlags] = {};

    // Title labels: the label (glow and text) and a working surface each.
    QvSurface TitleGlow[kTitleLabelCount];
    QvSurface TitleText[kTitleLabelCount];
    QvRect TitleRect[kTitleLabelCount];
    // Menu-label strips per hover slot.
    QvSurface Strips[kHoverSlots];
    MenuLabel Labels[kHoverSlots][kHoverButtons];
    // The hover fade per button index, shared by all windows: the countdown
    // of drawn frames and whether the hover sample has played.
    int8_t FadeCountdown[kHoverButtons] = {};
    uint8_t SamplePlayed[kHoverButtons] = {};

    // Text colours, 0xAARRGGBB with a palette index.
    QvColour TextColourDefault, TextColourHighlight, TextColourGlow, TextColourPale, TextColourGrey,
        TextColourWarm, TextColourBright;
    // The colour the colour drawers go back to.
    QvColour DefaultLabelColour;
    // Glyph heights of fonts 1-9 (those set at entry), pixels.
    int32_t GlyphHeights[10] = {};

    // The start-up's status line: 1 text 2903 in yellow, 2 text 2904 in red,
    // else nothing.
    uint8_t StartupStatus = 0;
    // The selected level's picture of the set-up screens and the set-up
    // focus mode that shows it (1-3).
    QvScreenSurface LevelPicture;
    int32_t LevelPictureLoaded = 0;
    int32_t SetupFocusMode = 0;

    CGlow Glow;
};

FrontEndArtSet& GetFrontEndArt();

// The title label ids in their order: index i draws text kTitleLabelIds[i].
extern const int32_t kTitleLabelIds[kTitleLabelCount];
// The index of a title text id; -1 when it has no label.
int32_t TitleLabelIndex(int32_t textId);

// The front end's art at Enter and Leave (frontend_screens::LoadArt and
// FreeArt); its colours and the title screen are frontend_screens::
// SetTextStyles and ShowTitleScreen (FrontEndScreens.h).
void LoadFrontEndArt(CFrontEndComponent& frontEnd);
void FreeFrontEndArt(CFrontEndComponent& frontEnd);
// The picture name of the title screen for a language index and name.
void TitleScreenName(int32_t language, const char* languageName, char* out, size_t size);
// The logo's picture name for a language index.
const char* LogoName(int32_t language);

// show 0 removes the software pointer; otherwise the busy pointer when busy
// is set and loaded, else the plain one when loaded, else none; keyed on
// pure green.
void SetFrontEndCursorMode(CFrontEndComponent& frontEnd, int32_t show, int32_t busy);

// The flat background a window's Extra2 selects: 4 becomes 5-10 with 2-7
// completed pet-dungeon levels; 0 keeps the current one.
int32_t FlatBackgroundFor(int32_t extra2);
// Selects the background of extra2 (0: the current one stays) and marks it
// to be drawn before the next GUI draw.
void SelectFlatBackground(CFrontEndComponent& frontEnd, int32_t extra2);
// On the locked draw surface: the current background when it is loaded;
// black when a background is selected but its picture is missing; nothing
// when none is selected (what is on screen stays).
void DrawFlatBackground(CFrontEndComponent& frontEnd);
