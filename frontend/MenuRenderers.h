#pragma once
// The front end's menu item renderers: the saved-game list of the load
// screen, the seven slider and scroll-bar families with their animated
// highlights, pointer zones and drag sound, the glow strip and the layout
// routines the art building uses, and the input method's candidate list.
#include <cstdint>

#include "game/gui/GuiDescriptions.h"
#include "library/gfx/Surface.h"

class CButton;
class CFrontEndComponent;
class CListBox;
class CWindow;

// The slider families, each with its own counters and pictures.
enum SliderFamily : int32_t {
    kLabelledSlider,        // windows 15-17 and 35's 606-609; horizontal
    kCreatureSlider,        // 638-645; horizontal
    kFirstListScrollBar,    // lists 203, 220, 580, 469, 477, 696 and slider 662
    kLevelScreenSlider,     // slider 52 of window 5
    kSecondListScrollBar,   // list 150, text boxes 180, 185, 195
    kThirdListScrollBar,    // list 72 of window 8
    kChatScrollBar,         // chat box 461, the candidate list
    kSliderFamilyCount
};
// Slots of a family's counters (a slider's second draw word).
inline constexpr int32_t kSliderSlots = 16;
// Frames a part's highlight lasts after the pointer leaves it.
inline constexpr int8_t kSliderHighlightFrames = 8;
// Pointer zones of a slider.
inline constexpr uint8_t kZoneOutside = 0, kZoneFirstArrow = 6, kZoneSecondArrow = 7, kZoneKnob = 8, kZoneTrack = 9;
// The slider sample of the FRONT_END bank.
inline constexpr int32_t kSliderSample = 797;

// One family's pictures (32-bit ARGB, null: not loaded). The highlights
// are chosen by the frames left: picture n - 1 for 1 to 4, picture 3 above.
struct SliderPictures {
    const QvSurface* FirstArrow = nullptr;
    const QvSurface* SecondArrow = nullptr;
    const QvSurface* Track = nullptr;
    const QvSurface* Knob = nullptr;
    const QvSurface* Highlights[3][4] = {};   // first arrow, second arrow, knob part
    // Pixels the highlights reach beyond their part on each side (a glow's
    // margin): they are drawn that far up and left of the part.
    int32_t HighlightMargin = 0;
};
// The pictures the renderers draw, filled by the front end's art loading
// (left empty, the slider families draw plain outlines instead).
struct MenuRendererArt {
    SliderPictures Sliders[kSliderFamilyCount];
    const QvSurface* SavedGameFrame = nullptr;      // at (70, 74)
    const QvSurface* SavedGameHighlight = nullptr;  // the selected row's bar
};
MenuRendererArt& GetMenuRendererArt();

// Draw callbacks of the slider families.
void DrawLabelledSlider(CButton* gadget, void* owner);
void DrawCreatureSlider(CButton* gadget, void* owner);
void DrawFirstListScrollBar(CButton* gadget, void* owner);
void DrawLevelScreenSlider(CButton* gadget, void* owner);
void DrawSecondListScrollBar(CButton* gadget, void* owner);
void DrawThirdListScrollBar(CButton* gadget, void* owner);
void DrawChatScrollBar(CButton* gadget, void* owner);
// The family renderer of a gadget key (a slider's, or a list's or text
// box's scroll bar), null for a key no family draws.
GadgetDrawCallback SliderRendererFor(int32_t key);

// Zone routines (OnFrame): the slider's zone (its owner flag) from the
// pointer.
void GetSliderZone(CButton* gadget, void* owner);
void GetVerticalSliderZone(CButton* gadget, void* owner);
// The zone, then the drag sound: sample 797 while a drag runs (vertical: a
// drag of the knob), stopped when it ends.
void PlaySliderSound(CButton* gadget, void* owner);
void PlayVerticalSliderSound(CButton* gadget, void* owner);

// The load screen's list (window 8, gadget 72): its drawing, its rows'
// count and text (the shared saved-game list).
void DrawLoadScreenSavedGames(CButton* gadget, void* owner);

// Layout routines of the art building. The gadget that follows gadget key
// in window id gets GetVerticalSliderZone as its zone routine; ... gets
// four times width and height (its hit box too); ... moves 80 up and grows
// 120 taller (its hit box too).
void SetVerticalZoneCallback(CFrontEndComponent& frontEnd, int32_t gadget, int32_t window);
void ResizeNextGadget(CFrontEndComponent& frontEnd, int32_t window, int32_t gadget, int32_t width, int32_t height);
void MoveNextGadgetUp(CFrontEndComponent& frontEnd, int32_t gadget, int32_t window);
// Gives the scroll bars of the front end's list and text boxes their
// renderers and zone routines.
void AttachListRenderers(CFrontEndComponent& frontEnd);

// A label's five glow frames side by side in destination (made here, ARGB,
// 5 x (width + 12) by height + 12): the picture in frame 4 with a margin of
// 6, its glow in frame 3, and frame 3 at a quarter, half and three
// quarters of its alpha in frames 0-2. 0, or -1 when the destination cannot
// be made (nothing made) or a frame cannot be cut (the work ends there).
int32_t BuildGlowStrip(const QvSurface& source, QvSurface& destination);

// The candidate list of window 47: the input method's candidates while it
// is attached.
int32_t CountCandidates(CListBox* list, void* owner);
const char16_t* GetCandidate(CListBox* list, int32_t n, void* owner);
