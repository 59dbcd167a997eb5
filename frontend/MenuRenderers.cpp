/*
 * Draws the front end's sliders, its saved-game list and the input method's candidate list, and
 * supplies the routines that hook these callbacks onto gadgets and adjust their geometry. For a
 * slider, a frame callback finds the zone under the pointer and stores it in the slider's owner
 * flag; the draw callback reads that flag, runs the highlight counters kept in the front-end
 * component and blits pictures from one shared art table. Without a track picture a slider is
 * drawn with plain shapes. A separate routine builds a five-frame glow strip from a picture.
 */
#include "frontend/FrontEndArt.h"
#include "frontend/MenuRenderers.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/FrontEndComponent.h"
#include "frontend/FrontEndInput.h"
#include "frontend/FrontEndScreens.h"
#include "frontend/Glow.h"
#include "game/gui/ListBox.h"
#include "game/gui/SaveGameList.h"
#include "game/gui/Sliders.h"
#include "game/gui/TextGadgets.h"
#include "library/CodePage.h"
#include "library/Display.h"
#include "library/TextSystem.h"
#include "library/gfx/AlphaBlit.h"
#include "library/gfx/Draw.h"
#include "library/gfx/Font.h"
#include "library/gfx/TextRender.h"
#include "sound/SoundSystem.h"
#include "sound/SysCommand.h"

namespace {

// The candidate colours: the selected one, the others.
constexpr uint32_t kSelectedCandidate = 0xFF3232;
// Both candidate colours leave the top byte zero, the form DrawText expects.
constexpr uint32_t kCandidate = 0xFFFFFF;
// Front-end fonts.
constexpr int kNumberFont = 2;
constexpr int kSavedGameFont = 3;
constexpr int kCandidateFont = 2;
// The saved-game list: rows drawn, its frame's place, and its columns in
// pixels from the row's left edge.
constexpr int32_t kSavedGameRows = 8;
// The frame stands at a fixed place on the screen while the rows follow the gadget's rectangle, so
// moving the gadget alone would part the two.
constexpr int32_t kSavedGameFrameX = 70, kSavedGameFrameY = 74;
constexpr int32_t kRowNumberInset = 2, kColumnsFrom = 27;
// The ends count from kColumnsFrom and not from the row's edge: the name runs from 27 to 280
// pixels, the date to 395 and the time to 515.
constexpr int32_t kNameEnd = 253, kDateEnd = 368, kTimeEnd = 488;
// The glow strip: margin around the picture, frames, glow radius.
constexpr int32_t kStripMargin = 6;
constexpr int32_t kStripFrames = 5;
constexpr int32_t kStripGlowRadius = 3;
constexpr uint32_t kStripGlowColour = 0xFFFFA800;   // red 255, green 168, blue 0, opaque
constexpr float kStripFades[3] = {0.25f, 0.5f, 0.75f};
// The layout routines' steps in virtual units.
constexpr int32_t kMoveUp = 80, kGrowTaller = 120;
// Characters of a candidate as GetCandidate hands it out.
constexpr size_t kCandidateCharacters = 256;

struct FamilyLayout {
    bool horizontal;
    int32_t left, up;       // the origin moved left and up from the gadget's corner, pixels
    int32_t secondAt;       // the second arrow this far along; -1: 8 above the moved bottom
};
// Indexed by slider family, like the pictures and the counters, so the order here must follow the
// family numbers.
constexpr FamilyLayout kFamilies[kSliderFamilyCount] = {
    {true, 6, 8, 162}, {true, 5, 8, 94},  {false, 8, 6, 162}, {false, 8, 6, -1},
    {false, 8, 6, -1}, {false, 8, 6, -1}, {false, 8, 6, 94},
};
// Pixels from the first arrow to the track and the knob's highlight; the
// vertical knob picture starts this far below its top.
constexpr int32_t kTrackOffset = 10;
constexpr int32_t kVerticalKnobSkip = 8;
constexpr int32_t kSecondArrowFromBottom = 8;

CFrontEndComponent& FrontEndOf(void* owner)
{
    // A callback called without an owner works on the one global component, so callers need no
    // null test.
    return owner ? *static_cast<CFrontEndComponent*>(owner) : GetFrontEndComponent();
}

CVerticalSlider* AsSlider(CButton* gadget)
{
    // The IsSlider test is what makes the static_cast valid. Null and other gadgets both give
    // null, which callers treat as nothing to do.
    return gadget && gadget->IsSlider() ? static_cast<CVerticalSlider*>(gadget) : nullptr;
}

bool PointIn(const QvRect& rect, int32_t x, int32_t y)
{
    // Right and bottom are exclusive, so two rectangles that share an edge never both contain a
    // point.
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// Blits a picture (or the part of it in part) at (x, y) of the screen.
void Blit(const QvSurface* picture, int32_t x, int32_t y, const QvRect* part = nullptr)
{
    // A picture that is absent draws nothing, so callers may pass entries of the art table
    // untested.
    if (!picture || !picture->data)
        return;
    QvSurface& screen = const_cast<QvSurface&>(GetDisplay().DrawSurfaceDesc());
    if (!screen.data)
        return;
    AlphaBlendBlit(screen, x, y, *picture, part, AlphaBlitBlend);
}

QvTextRenderer& RendererText()
{
    // One renderer serves all texts here, so DrawText must put its alignment back after use or the
    // next user would inherit it.
    static QvTextRenderer renderer;
    return renderer;
}

// Draws narrow text in rect with front-end font number, in colour
// (0x00RRGGBB), then gives the font its colour back. horizontal: 0 left,
// 1 right, 2 centre; vertical: 4 top, 5 bottom, 2 middle.
void DrawText(int fontNumber, const QvRect& rect, const char* text, uint32_t colour, int horizontal, int vertical)
{
    QvFont* font = GetGlobalFont(fontNumber);
    if (!font || !font->PeekFace() || !text || !*text)
        return;
    const QvFontColour previous = font->GetColour();
    // Only the colour changes; the palette index the font had is carried over.
    font->SetColour(QvFontColour{colour, previous.paletteIndex});
    QvTextRenderer& renderer = RendererText();
    renderer.SetHorizontalAlignment(horizontal);
    renderer.SetVerticalAlignment(vertical);
    renderer.DrawTextInRect(rect, text, *font, nullptr);
    renderer.SetHorizontalAlignment(0);
    renderer.SetVerticalAlignment(4);
    if (font->GetColourMode() == kFontModeColour)
        font->SetColour(previous);
}

// The value texts of the sliders of windows 15-17, by gadget key.
void SliderNumbers(const CVerticalSlider& slider, char (&minimum)[32], char (&maximum)[32], char (&current)[32])
{
    long low = slider.GetMinimum(), high = slider.GetMaximum(), value = slider.GetValue();
    switch (slider.KeyId) {
    case 126:
        std::snprintf(minimum, sizeof minimum, "%ld", 1L);
        std::snprintf(maximum, sizeof maximum, "%ld", 6L);
        // Shown as a whole step without a percent sign: a value of 35 reads 3, on a scale labelled
        // 1 to 6.
        std::snprintf(current, sizeof current, "%ld", value / 10);
        return;
    case 154:
        // The slider counts in steps of 25 percent: position 4 reads 100% and position 16 reads
        // 400%.
        low = 25, high = 400, value = value * 25;
        break;
    case 156:
        // Steps of 10 percent: position 5 reads 50% and position 20 reads 200%.
        low = 50, high = 200, value = value * 10;
        break;
    case 158:
        // Steps of 25 percent with an offset of four positions: position 5 reads 25%, 8 reads 100%
        // and 20 reads 400%.
        low = 25, high = 400, value = value * 25 - 100;
        break;
    default:
        // Any other key shows the slider's own limits and value unscaled.
        std::snprintf(minimum, sizeof minimum, "%ld", low);
        std::snprintf(maximum, sizeof maximum, "%ld", high);
        std::snprintf(current, sizeof current, "%ld%%", value);
        return;
    }
    std::snprintf(minimum, sizeof minimum, "%ld", low);
    std::snprintf(maximum, sizeof maximum, "%ld", high);
    std::snprintf(current, sizeof current, "%ld%%", value);
}

// The text styles' grey and default label colour (0x00RRGGBB).
uint32_t GreyText()
{
    // The mask drops the alpha byte, because DrawText takes its colours without one.
    return GetFrontEndArt().TextColourGrey.colour & 0x00FFFFFFu;
}

void DrawSliderFamily(CButton* gadget, void* owner, int32_t family)
{
    CVerticalSlider* slider = AsSlider(gadget);
    if (!slider || slider->Enabled != 1)
        return;
    CFrontEndComponent& frontEnd = FrontEndOf(owner);
    const FamilyLayout& layout = kFamilies[family];
    const SliderPictures& art = GetMenuRendererArt().Sliders[family];
    QvRect screen;
    slider->GetScreenRect(screen);
    // The artwork starts up and to the left of the gadget's corner, so the whole rectangle is
    // shifted without changing its size. The knob is placed from the thumb's own rectangle
    // instead.
    QvRect moved{screen.left - layout.left, screen.top - layout.up, screen.right - layout.left,
                 screen.bottom - layout.up};
    const QvPoint origin{moved.left, moved.top};
    // A bar of fixed length has its second arrow at a fixed distance. With -1 the distance follows
    // the gadget's height: 200 pixels high puts the arrow at 192.
    const int32_t secondAt = layout.secondAt >= 0 ? layout.secondAt
                                                  : (moved.bottom - kSecondArrowFromBottom) - moved.top;
    // Turns a distance along the bar into a screen point, so the drawing below is the same for
    // both directions.
    const auto along = [&](int32_t distance) {
        return layout.horizontal ? QvPoint{origin.x + distance, origin.y} : QvPoint{origin.x, origin.y + distance};
    };

    // Counters: a zone lights its part for eight frames.
    const int32_t slot = slider->Arg2 >= 0 && slider->Arg2 < kSliderSlots ? slider->Arg2 : 0;
    // The counters live in the component because a highlight has to fade over several draws. A
    // slider whose Arg2 is out of range uses slot 0.
    int8_t* counters = frontEnd.SliderCounters[family][slot];
    // The zone was left here by the frame callback, so a slider without a zone callback never has
    // its flag refreshed for this test.
    const uint8_t zone = slider->GetOwnerFlag();
    // The counter is set again at each draw while the pointer stays in the zone, so the fading
    // starts only after it has left. Knob and track share the third counter.
    if (zone == kZoneFirstArrow)
        counters[0] = kSliderHighlightFrames;
    else if (zone == kZoneSecondArrow)
        counters[1] = kSliderHighlightFrames;
    else if (zone == kZoneKnob || zone == kZoneTrack)
        counters[2] = kSliderHighlightFrames;
    const int32_t partAt[3] = {0, secondAt, kTrackOffset};
    for (int32_t part = 0; part < 3; ++part) {
        --counters[part];
        if (counters[part] > 0) {
            // Counts above 4, and 4 itself, show picture 3; then 3, 2 and 1 show pictures 2, 1 and
            // 0, so the light dims step by step.
            const int32_t picture = counters[part] > 4 ? 3 : counters[part] - 1;
            const QvPoint at = along(partAt[part]);
            // The highlight picture has a border of HighlightMargin around the part, so it starts
            // that far up and left to line up with it.
            Blit(art.Highlights[part][picture], at.x - art.HighlightMargin, at.y - art.HighlightMargin);
        }
        // An idle counter is held at -1. Left to run down, the 8-bit value would pass -128, wrap
        // to a positive number and light the part by itself.
        if (counters[part] < 0)
            counters[part] = -1;
    }

    QvRect thumb;
    slider->GetThumbRect(thumb);
    QvRect thumbScreen;
    // GetThumbRect answers in virtual units, while everything drawn here is in screen pixels.
    frontEnd.Gui.VirtualToScreenRect(thumbScreen, thumb);
    // The track alone decides between pictures and plain shapes; a missing arrow or knob just
    // leaves its place empty.
    if (!art.Track || !art.Track->data) {
        // No pictures: the bar's outline and its knob.
        const CDisplay& display = GetDisplay();
        const QvStandardColour& white = display.Colour(kColourWhite);
        DrawRectOutline(&screen, white.Value(), white.index);
        FillRect(&thumbScreen, white.Value(), white.index);
    } else {
        const QvPoint first = along(0), track = along(kTrackOffset), second = along(secondAt);
        Blit(art.FirstArrow, first.x, first.y);
        Blit(art.Track, track.x, track.y);
        Blit(art.SecondArrow, second.x, second.y);
        if (art.Knob && art.Knob->data) {
            const int32_t skip = layout.horizontal ? 0 : kVerticalKnobSkip;
            // Cuts a piece as large as the thumb from the knob picture instead of scaling it. A
            // vertical thumb 12 wide and 40 high takes the part from (0, 8) to (12, 48).
            QvRect part{0, skip, thumbScreen.right - thumbScreen.left, skip + thumbScreen.bottom - thumbScreen.top};
            // A thumb larger than the picture gets only what the picture has, so the blit never
            // reads beyond it.
            if (part.right > art.Knob->width)
                part.right = art.Knob->width;
            if (part.bottom > art.Knob->height)
                part.bottom = art.Knob->height;
            if (part.right > part.left && part.bottom > part.top)
                Blit(art.Knob, thumbScreen.left, thumbScreen.top, &part);
        }
    }

    // The three numbers appear only when the gadget asks for them through Arg1: the minimum
    // right-aligned before the bar, the maximum after it and the current value centred above.
    if (family == kLabelledSlider && slider->Arg1 == 1) {
        char minimum[32], maximum[32], current[32];
        SliderNumbers(*slider, minimum, maximum, current);
        DrawText(kNumberFont, QvRect{moved.left - 58, moved.top + 16, moved.left + 5, moved.bottom}, minimum,
                 GreyText(), 1, 2);
        DrawText(kNumberFont, QvRect{moved.right + 8, moved.top + 16, moved.right + 58, moved.bottom}, maximum,
                 GreyText(), 0, 2);
        DrawText(kNumberFont, QvRect{moved.left, moved.top - 12, moved.right, moved.top - 7}, current, GreyText(), 2,
                 4);
    }
}

// The zone of a slider from the pointer, along its axis.
void UpdateZone(CButton* gadget, void* owner, bool horizontal)
{
    CVerticalSlider* slider = AsSlider(gadget);
    if (!slider)
        return;
    CFrontEndComponent& frontEnd = FrontEndOf(owner);
    QvRect bar;
    slider->GetScreenRect(bar);
    const QvPoint pointer = frontEnd.Gui.Pointer;
    uint8_t zone = kZoneOutside;
    if (PointIn(bar, pointer.x, pointer.y)) {
        // Each arrow is taken to be as long as the bar is thick. On a bar 200 long and 16 thick, 0
        // to 15 is the first arrow and 184 to 199 the second.
        const int32_t thickness = horizontal ? bar.bottom - bar.top : bar.right - bar.left;
        const int32_t at = horizontal ? pointer.x - bar.left : pointer.y - bar.top;
        const int32_t length = horizontal ? bar.right - bar.left : bar.bottom - bar.top;
        QvRect thumb, thumbScreen;
        slider->GetThumbRect(thumb);
        frontEnd.Gui.VirtualToScreenRect(thumbScreen, thumb);
        // The arrows are tested before the knob, so they win where the thumb's rectangle reaches
        // into them.
        if (at < thickness)
            zone = kZoneFirstArrow;
        else if (at >= length - thickness)
            zone = kZoneSecondArrow;
        else if (PointIn(thumbScreen, pointer.x, pointer.y))
            zone = kZoneKnob;
        else
            zone = kZoneTrack;
    }
    // Written on every call, also with the pointer outside; otherwise the last zone would stay lit
    // after the pointer had gone.
    slider->SetOwnerFlag(zone);
}

void DragSound(CButton* gadget, void* owner, bool knobOnly)
{
    CVerticalSlider* slider = AsSlider(gadget);
    if (!slider)
        return;
    CFrontEndComponent& frontEnd = FrontEndOf(owner);
    CSoundSystemInterface* sound = GetSoundSystem();
    const bool dragging = slider->Dragging != 0 && (!knobOnly || slider->GetOwnerFlag() == kZoneKnob);
    // A nonzero handle means the sound is already running, so a drag that lasts many frames starts
    // it once. If PlaySound gives 0, the next frame tries again.
    if (dragging && !frontEnd.SliderSoundHandle) {
        if (sound)
            frontEnd.SliderSoundHandle = sound->PlaySound(0, frontEnd.SoundBanks[kBankFrontEnd], kSliderSample);
    } else if (!slider->Dragging && frontEnd.SliderSoundHandle) {
        if (sound) {
            int32_t result = 0;
            sound->ExecuteCommand(&result, QvSysCommand::StopHandle(frontEnd.SliderSoundHandle));
        }
        // Cleared even when there is no sound system, so a later drag can start the sound again.
        frontEnd.SliderSoundHandle = 0;
    }
}

CButton* FindGadget(CFrontEndComponent& frontEnd, int32_t window, int32_t key)
{
    CWindow* found = frontEnd.Gui.FindWindow(window);
    for (CButton* gadget = found ? found->FirstGadget : nullptr; gadget; gadget = gadget->Next)
        if (gadget->KeyId == key && gadget->Window == found)
            return gadget;
    return nullptr;
}

CButton* NextGadget(CFrontEndComponent& frontEnd, int32_t window, int32_t key)
{
    CButton* gadget = FindGadget(frontEnd, window, key);
    // A list's scroll bar is the gadget right after it in the window's chain, and the layout
    // routines reach it this way. A gadget that is missing or last gives null.
    return gadget ? gadget->Next : nullptr;
}

// GetCandidate returns a pointer to this buffer, so its text lasts only until the next call.
char16_t g_candidateText[kCandidateCharacters];

// The list and text boxes whose scroll bars the renderers draw: (gadget,
// window).
struct BoxOfWindow {
    int32_t gadget, window;
};
// Each key names the list or text box and not its bar; SliderRendererFor is asked with the same
// key.
constexpr BoxOfWindow kRenderedBoxes[] = {
    {696, 48}, {72, 8}, {150, 17}, {469, 33}, {477, 34}, {580, 39},
    {220, 11}, {203, 10}, {180, 26}, {185, 27}, {195, 45},
};

} // namespace

MenuRendererArt& GetMenuRendererArt()
{
    // Created at the first call and the same object afterwards, so pictures put in by one caller
    // are seen by all the renderers.
    static MenuRendererArt art;
    return art;
}

// ---- Sliders -----------------------------------------------------------------------------------

void DrawLabelledSlider(CButton* gadget, void* owner) { DrawSliderFamily(gadget, owner, kLabelledSlider); }
// A draw callback has no parameter for the family, so each family gets a function of its own that
// passes the index on.
void DrawCreatureSlider(CButton* gadget, void* owner) { DrawSliderFamily(gadget, owner, kCreatureSlider); }
void DrawFirstListScrollBar(CButton* gadget, void* owner) { DrawSliderFamily(gadget, owner, kFirstListScrollBar); }
void DrawLevelScreenSlider(CButton* gadget, void* owner) { DrawSliderFamily(gadget, owner, kLevelScreenSlider); }
void DrawSecondListScrollBar(CButton* gadget, void* owner) { DrawSliderFamily(gadget, owner, kSecondListScrollBar); }
void DrawThirdListScrollBar(CButton* gadget, void* owner) { DrawSliderFamily(gadget, owner, kThirdListScrollBar); }
void DrawChatScrollBar(CButton* gadget, void* owner) { DrawSliderFamily(gadget, owner, kChatScrollBar); }

// Takes a gadget key and answers null for one without a slider family, in which case
// AttachListRenderers leaves the drawing as it is.
GadgetDrawCallback SliderRendererFor(int32_t key)
{
    switch (key) {
    case 126: case 128: case 139: case 141: case 143: case 144: case 154: case 156: case 158:
    case 606: case 607: case 608: case 609:
        return DrawLabelledSlider;
    case 638: case 639: case 640: case 641: case 642: case 643: case 644: case 645:
        return DrawCreatureSlider;
    case 203: case 220: case 580: case 469: case 477: case 696: case 662:
        return DrawFirstListScrollBar;
    case 52:
        return DrawLevelScreenSlider;
    case 150: case 180: case 185: case 195:
        return DrawSecondListScrollBar;
    case 72:
        return DrawThirdListScrollBar;
    case 461: case 1:
        return DrawChatScrollBar;
    default:
        return nullptr;
    }
}

void GetSliderZone(CButton* gadget, void* owner) { UpdateZone(gadget, owner, true); }
void GetVerticalSliderZone(CButton* gadget, void* owner) { UpdateZone(gadget, owner, false); }

void PlaySliderSound(CButton* gadget, void* owner)
{
    // The zone has to be found before the sound is decided, so that both go by the pointer of the
    // same frame.
    GetSliderZone(gadget, owner);
    DragSound(gadget, owner, false);
}

void PlayVerticalSliderSound(CButton* gadget, void* owner)
{
    GetVerticalSliderZone(gadget, owner);
    // With true, a vertical bar sounds only when the drag is on the knob, while a horizontal one
    // sounds for a drag in any zone.
    DragSound(gadget, owner, true);
}

// ---- Saved-game list ---------------------------------------------------------------------------

void DrawLoadScreenSavedGames(CButton* gadget, void* owner)
{
    if (!gadget || gadget->Type != kGadgetListBox)
        return;
    auto* list = static_cast<CListBox*>(gadget);
    CFrontEndComponent& frontEnd = FrontEndOf(owner);
    const MenuRendererArt& art = GetMenuRendererArt();
    // Drawn before the tests below, so an empty or disabled list still shows its frame.
    Blit(art.SavedGameFrame, kSavedGameFrameX, kSavedGameFrameY);
    const SaveGameList& saved = SharedSaveGameList();
    const int32_t count = saved.GetCount();
    if (list->Enabled != 1 || count <= 0)
        return;
    // A row height of zero or less would stack all rows on one line, so the default takes its
    // place.
    const int32_t height = list->RowHeight > 0 ? list->RowHeight : kDefaultListRowHeight;
    const int32_t first = FirstVisibleRow(list);
    // A pressed row becomes the selected one.
    if (list->State == 1 && list->HoveredRow >= 0 && list->HoveredRow < count)
        frontEnd.SelectedSavedGame = list->HoveredRow;
    QvRect screen;
    list->GetScreenRect(screen);
    const uint32_t labelColour = GetFrontEndArt().DefaultLabelColour.colour & 0x00FFFFFFu;
    // Stops at eight rows or at the end of the list: with 10 games and first = 5, rows 5 to 9 are
    // drawn.
    for (int32_t shown = 0; shown < kSavedGameRows && first + shown < count; ++shown) {
        const int32_t row = first + shown;
        const QvRect rowRect{screen.left, screen.top + shown * height, screen.right, screen.top + (shown + 1) * height};
        if (row == frontEnd.SelectedSavedGame) {
            if (art.SavedGameHighlight && art.SavedGameHighlight->data) {
                Blit(art.SavedGameHighlight, rowRect.left, rowRect.top);
            } else {
                const QvStandardColour& red = GetDisplay().Colour(kColourRed);
                DrawRectOutline(&rowRect, red.Value(), red.index);
            }
        }
        char number[16];
        std::snprintf(number, sizeof number, "%u", unsigned(row + 1));
        DrawText(kSavedGameFont,
                 QvRect{rowRect.left + kRowNumberInset, rowRect.top + kRowNumberInset, rowRect.left + kColumnsFrom,
                        rowRect.bottom},
                 number, GreyText(), 0, 4);
        const char* entry = saved.GetEntry(row);
        // The row's number is already drawn at this point, so a row without an entry shows only
        // that.
        if (!entry)
            continue;
        // Name, date and time, parted by the code 2.
        std::string fields[3];
        int32_t field = 0;
        for (const char* c = entry; *c; ++c) {
            if (*c == kSaveListFieldCode) {
                // A third code ends the reading before fields[3] could be touched; anything behind
                // it is ignored.
                if (++field > 2)
                    break;
                continue;
            }
            fields[field] += *c;
        }
        char16_t wide[kSaveListTextCharacters];
        char narrow[kSaveListTextCharacters * 2];
        const int32_t columnLeft = rowRect.left + kColumnsFrom;
        // Column c runs from ends[c] to ends[c + 1], so the leading 0 starts the name right at
        // kColumnsFrom.
        const int32_t ends[4] = {0, kNameEnd, kDateEnd, kTimeEnd};
        for (int32_t column = 0; column < 3; ++column) {
            // The entry is Windows-1252: converted to the language's encoding
            // through wide text.
            size_t n = 0;
            // The loop leaves one place for the terminator and cuts a longer field. The cast to
            // uint8_t keeps bytes above 127 from turning negative before the lookup.
            for (; n < fields[column].size() && n + 1 < kSaveListTextCharacters; ++n)
                wide[n] = CodePageToWide(uint8_t(fields[column][n]));
            wide[n] = 0;
            // A field that cannot be converted leaves its column blank, and the others are still
            // drawn.
            if (!TextToNarrow(wide, narrow, sizeof narrow))
                continue;
            const QvRect rect{columnLeft + ends[column], rowRect.top, columnLeft + ends[column + 1], rowRect.bottom};
            // The name is aligned left, the date and time are centred in their columns.
            DrawText(kSavedGameFont, rect, narrow, labelColour, column == 0 ? 0 : 2, 2);
        }
    }
}

// ---- Layout routines ---------------------------------------------------------------------------

void SetVerticalZoneCallback(CFrontEndComponent& frontEnd, int32_t gadget, int32_t window)
{
    // The gadget changed is the one after the given key, and this callback only tracks the zone;
    // it plays no sound.
    if (CButton* next = NextGadget(frontEnd, window, gadget))
        next->OnFrame = GetVerticalSliderZone;
}

void ResizeNextGadget(CFrontEndComponent& frontEnd, int32_t window, int32_t gadget, int32_t width, int32_t height)
{
    CButton* next = NextGadget(frontEnd, window, gadget);
    if (!next)
        return;
    // Width and height arrive in quarters of the gadget's units, so 16 is stored as 64. The hit
    // area gets the same size from its own left and top, which keeps clicks in line with the
    // picture.
    next->Width = 4 * width;
    next->Height = 4 * height;
    next->HitRight = next->HitLeft + 4 * width;
    next->HitBottom = next->HitTop + 4 * height;
}

void MoveNextGadgetUp(CFrontEndComponent& frontEnd, int32_t gadget, int32_t window)
{
    CButton* next = NextGadget(frontEnd, window, gadget);
    if (!next)
        return;
    // Moving up 80 and growing by 120 puts the bottom edge 40 units lower: from 400 with height
    // 200 the gadget goes to 320 with height 320, ending at 640 and not 600.
    next->Y -= kMoveUp;
    next->Height += kGrowTaller;
    next->HitBottom += kGrowTaller;
}

void AttachListRenderers(CFrontEndComponent& frontEnd)
{
    for (const BoxOfWindow& box : kRenderedBoxes) {
        CButton* bar = NextGadget(frontEnd, box.window, box.gadget);
        // A window that is not found, or a following gadget that is no slider, is passed over, so
        // the table may list boxes that do not exist at the moment.
        if (!bar || !bar->IsSlider())
            continue;
        if (GadgetDrawCallback renderer = SliderRendererFor(box.gadget))
            bar->OnDraw = renderer;
        bar->OnFrame = PlayVerticalSliderSound;
    }
}

// ---- Glow strip --------------------------------------------------------------------------------

int32_t BuildGlowStrip(const QvSurface& source, QvSurface& destination)
{
    // Each frame is the picture with the margin on all sides: a 20 by 10 picture gives frames of
    // 32 by 22 and a strip of 160 by 22.
    const int32_t frameWidth = source.width + 2 * kStripMargin;
    const int32_t frameHeight = source.height + 2 * kStripMargin;
    // These refusals come before destination is touched, so it keeps what it held; later failures
    // have already replaced it.
    if (!source.data || !source.format.Equals(PixelFormatARGB8888) || source.width <= 0 || source.height <= 0)
        return -1;
    destination = QvSurface{};
    destination.Init(QvSize{kStripFrames * frameWidth, frameHeight}, PixelFormatARGB8888, nullptr, 0);
    if (destination.Allocate() != 0) {
        destination = QvSurface{};
        return -1;
    }
    // Cleared row by row because the pitch may be larger than the row's pixels. The margins are
    // not written by the copy below and must be transparent for the glow.
    for (int32_t y = 0; y < destination.height; ++y)
        std::memset(destination.data + int64_t(y) * destination.pitch, 0, size_t(destination.width) * 4);
    QvSurface frames[kStripFrames];
    for (int32_t k = 0; k < kStripFrames; ++k) {
        const QvRect rect{k * frameWidth, 0, (k + 1) * frameWidth, frameHeight};
        // The frames are views into the strip, so whatever is written to them lands in destination
        // without a copy back.
        if (destination.GetSubSurface(frames[k], rect) != 0)
            return -1;
    }
    // The untouched picture goes into the last frame, moved in by the margin on both axes; 4 is
    // the bytes of one pixel.
    for (int32_t y = 0; y < source.height; ++y)
        std::memcpy(frames[4].data + int64_t(y + kStripMargin) * frames[4].pitch + kStripMargin * 4,
                    source.data + int64_t(y) * source.pitch, size_t(source.width) * 4);
    CGlow glow;
    const QvColour colour{kStripGlowColour, 0};
    // The glow in frame 3 is made from frame 4, so the picture has to be in place first.
    if (glow.Apply(nullptr, &frames[3], &frames[4], kStripGlowRadius, colour) != 0)
        return -1;
    // Frames 0 to 2 are the finished glow at a quarter, half and three quarters of its alpha, so
    // played in order the strip fades in.
    for (int32_t k = 0; k < 3; ++k)
        if (glow.ScaleAlpha(nullptr, &frames[k], &frames[3], kStripFades[k]) != 0)
            return -1;
    return 0;
}

// ---- Candidate list ----------------------------------------------------------------------------

int32_t CountCandidates(CListBox*, void* owner)
{
    const CFrontEndComponent& frontEnd = FrontEndOf(owner);
    // Without an attached input method the list has no rows, and the method is not asked.
    return frontEnd.ImeAttached ? GetFrontEndInputMethod().GetCandidateCount() : 0;
}

const char16_t* GetCandidate(CListBox*, int32_t n, void* owner)
{
    const CFrontEndComponent& frontEnd = FrontEndOf(owner);
    if (!frontEnd.ImeAttached)
        return nullptr;
    const std::u16string text = GetFrontEndInputMethod().GetCandidate(n);
    // A longer candidate is cut to 255 characters, which leaves the last place for the terminator.
    const size_t length = text.size() < kCandidateCharacters - 1 ? text.size() : kCandidateCharacters - 1;
    text.copy(g_candidateText, length);
    g_candidateText[length] = 0;
    return g_candidateText;
}

namespace frontend_screens {

void DrawCandidateList(CFrontEndComponent& frontEnd)
{
    CWindow* window = frontEnd.Gui.FindWindow(kCandidateWindowId);
    if (!window || !frontEnd.ImeAttached)
        return;
    CFrontEndInputMethod& method = GetFrontEndInputMethod();
    const int32_t count = method.GetCandidateCount();
    QvFont* font = GetGlobalFont(kCandidateFont);
    // Without a usable font the line height is 0, which also stops the background and the rows
    // below.
    const int32_t lineHeight = font && font->PeekFace() ? font->PeekFace()->GetLineHeight() : 0;
    QvRect rect, screen;
    window->GetRect(rect);
    frontEnd.Gui.VirtualToScreenRect(screen, rect);
    // The box is as high as its candidates, whatever the window's own height: 9 lines of 14 pixels
    // make 126.
    screen.bottom = screen.top + lineHeight * (count > 0 ? count : 0);
    const QvStandardColour& black = GetDisplay().Colour(kColourBlack);
    if (screen.bottom > screen.top)
        FillRect(&screen, black.Value(), black.index);
    // The list is expected as the first gadget of the window; its type is checked before the cast
    // further down.
    CButton* list = window->FirstGadget;
    if (!list || list->Type != kGadgetListBox || list->Enabled != 1 || lineHeight <= 0)
        return;
    const int32_t scroll = FirstVisibleRow(static_cast<CListBox*>(list));
    const int32_t selected = method.GetSelectedCandidate();
    for (int32_t n = 0; n < count; ++n) {
        const std::u16string text = method.GetCandidate(n);
        char narrow[kCandidateCharacters * 2];
        if (!TextToNarrow(text.c_str(), narrow, sizeof narrow))
            continue;
        // The position comes from n, so a candidate skipped by a failed conversion leaves its line
        // empty and the rest do not move up. With scroll = 3, candidate 3 stands on the top line.
        const int32_t top = screen.top + (n - scroll) * lineHeight;
        DrawText(kCandidateFont, QvRect{screen.left, top, screen.right, top + lineHeight}, narrow,
                 n == selected ? kSelectedCandidate : kCandidate, 0, 4);
    }
}

} // namespace frontend_screens
