/*
 * Keeps a value within a range and ties it to a thumb on a track between two square arrows. Input
 * changes the value by steps or by dragging, and PlaceThumb turns the value back into a thumb
 * position. Positions are computed along one axis, described by GetAxis and written through
 * SetThumbSpan, so the horizontal slider supplies its own versions of these and shares the rest.
 * Minimum must not exceed Maximum; both ways of setting the range enforce it. Geometry is in
 * virtual units until drawing converts it to pixels.
 */
#include "game/gui/Sliders.h"

#include <cstdio>

#include "game/gui/GuiManager.h"
#include "library/Display.h"
#include "library/gfx/Draw.h"

namespace {

constexpr int32_t kMinimumThumb = 16;   // virtual units
constexpr int32_t kThumbSound = 0;      // sound part of the thumb

QvColour SliderColour(StandardColour which)
{
    const QvStandardColour& colour = GetDisplay().Colour(which);
    return {colour.Value(), colour.index};
}

} // namespace

void CVerticalSlider::InitFromDescription(const GadgetDescription& description)
{
    Minimum = description.Value1;
    // A range whose maximum lies below its minimum is empty: one value.
    Maximum = description.Value2 < description.Value1 ? description.Value1 : description.Value2;
    OwnerFlag = 0;
    UserValue = 0;
    FixedThumbLength = description.Options == kSliderFixedThumb ? 64 : 0;
    // Value, the range and the fixed length must all be set before PlaceThumb, which reads them.
    Value = Minimum;
    PlaceThumb();
    Dragging = 0;
    OwnerFlag2 = 0;
    PressedPart = 0;
}

int32_t CVerticalSlider::Clamp(int32_t value) const
{
    if (value < Minimum)
        return Minimum;
    if (value > Maximum)
        return Maximum;
    return value;
}

// The arrows are squares, as long as the slider is wide. A rectangle 16 wide and 200 high has
// arrows of 16 and a track of 168 starting 16 below its top. A slider shorter than its two arrows
// gets a negative track, which callers must check before dividing by it.
CVerticalSlider::Axis CVerticalSlider::GetAxis() const
{
    QvRect rect;
    GetRect(rect);
    Axis axis;
    axis.arrow = rect.right - rect.left;
    axis.trackStart = rect.top + axis.arrow;
    axis.track = rect.bottom - rect.top - 2 * axis.arrow;
    return axis;
}

// The same measures with the axes exchanged: here the height sets the arrow length.
CVerticalSlider::Axis CHorizontalSlider::GetAxis() const
{
    QvRect rect;
    GetRect(rect);
    Axis axis;
    axis.arrow = rect.bottom - rect.top;
    axis.trackStart = rect.left + axis.arrow;
    axis.track = rect.right - rect.left - 2 * axis.arrow;
    return axis;
}

void CVerticalSlider::SetThumbSpan(int32_t start, int32_t length)
{
    QvRect rect;
    GetRect(rect);
    Thumb.Set(rect.left, start, rect.right, start + length);
}

void CHorizontalSlider::SetThumbSpan(int32_t start, int32_t length)
{
    QvRect rect;
    GetRect(rect);
    Thumb.Set(start, rect.top, start + length, rect.bottom);
}

int32_t CVerticalSlider::GetThumbLength(int32_t track) const
{
    if (FixedThumbLength != 0)
        return FixedThumbLength;
    // The thumb takes one value's share of the track, but at least 16 units. On a track of 168,
    // four values give 42, while a hundred give 1, raised to 16. The count is 64-bit because a
    // full int32 range does not fit 32 bits.
    const int64_t values = int64_t(Maximum) - Minimum + 1;
    const int64_t length = values > 0 ? track / values : track;
    return length < kMinimumThumb ? kMinimumThumb : int32_t(length);
}

void CVerticalSlider::PlaceThumb()
{
    const Axis axis = GetAxis();
    const int32_t length = GetThumbLength(axis.track);
    // The thumb travels over the track less its own length, so the maximum puts its far end at the
    // track's end. With track 168, thumb 16 and range 0 to 9, value 9 moves it 152 units and value
    // 3 moves it 50.
    int64_t start = axis.trackStart;
    // Without a range, or without a track longer than nothing, the thumb
    // stays at the start of the track.
    if (Maximum != Minimum && axis.track > 0)
        start += (int64_t(Value) - Minimum) * (int64_t(axis.track) - length) / (int64_t(Maximum) - Minimum);
    SetThumbSpan(int32_t(start), length);
}

void CVerticalSlider::ValueFromPointer()
{
    const Axis axis = GetAxis();
    if (axis.track <= 0)
        return;
    CGuiManager* manager = Manager();
    if (!manager)
        return;
    QvPoint pointer;
    manager->ScreenToVirtualPoint(pointer, manager->Pointer);
    const int64_t offset = int64_t(AlongAxis(pointer)) - axis.trackStart;
    // Divides the track into one equal part per value, hence the + 1. With track 168 and range 0
    // to 9, offset 84 gives 5; offset 168 would give 10 and is clamped to 9.
    const int64_t value = Minimum + offset * (int64_t(Maximum) - Minimum + 1) / axis.track;
    Value = value < Minimum ? Minimum : value > Maximum ? Maximum : int32_t(value);
}

void CVerticalSlider::DragThumb()
{
    const Axis axis = GetAxis();
    if (axis.track <= 0)
        return;
    CGuiManager* manager = Manager();
    if (!manager)
        return;
    QvPoint pointer;
    manager->ScreenToVirtualPoint(pointer, manager->Pointer);
    const int32_t length = GetThumbLength(axis.track);
    // Subtracting the grab offset keeps the thumb under the same spot of the pointer. Grab.x is
    // measured along the slider's axis, also when that axis is vertical.
    int32_t start = AlongAxis(pointer) - Grab.x;
    const int32_t last = axis.trackStart + axis.track - length;
    // The start of the track is checked last, so it wins when the thumb is longer than the track.
    if (start > last)
        start = last;
    if (start < axis.trackStart)
        start = axis.trackStart;
    SetThumbSpan(start, length);
    // The value follows the pointer, not the thumb. The thumb stays where it was dragged and
    // settles on the value's own position at release.
    ValueFromPointer();
}

void CVerticalSlider::Step(int32_t delta)
{
    // Compared in 64 bits first, so the 32-bit sum is evaluated only when it cannot overflow.
    Value = Clamp(int32_t(int64_t(Value) + delta < INT32_MIN   ? INT32_MIN
                          : int64_t(Value) + delta > INT32_MAX ? INT32_MAX
                                                               : Value + delta));
    PlaceThumb();
}

void CVerticalSlider::SetValue(int32_t value)
{
    Value = Clamp(value);
    PlaceThumb();
}

void CVerticalSlider::SetRange(int32_t minimum, int32_t maximum, int32_t value)
{
    Minimum = minimum;
    // A reversed range collapses to the minimum. The value is clamped after both limits are in
    // place, since Clamp reads them.
    Maximum = maximum < minimum ? minimum : maximum;
    Value = Clamp(value);
    PlaceThumb();
}

CButton* CVerticalSlider::MouseInput(void*) { return SliderInput(); }

// Runs one call of a press. State remembers what was pressed: 0 nothing, 1 the first arrow, 2 the
// second, 3 the thumb, 4 the bare track for a moment, 5 the track once its step is done.
// PressedPart is cleared on each call and so reports a part only in the call where its press
// begins.
CButton* CVerticalSlider::SliderInput()
{
    PressedPart = 0;
    CGuiManager* manager = Manager();
    if (!manager)
        return nullptr;
    // The click point decides which part was pressed, while the current pointer drives the drag,
    // so the thumb can leave the spot where it was grabbed.
    const QvPoint click = manager->ClickPoint;
    QvPoint pointer;
    manager->ScreenToVirtualPoint(pointer, manager->Pointer);

    // The regions along the hit rectangle: the first arrow, the track, the
    // second arrow, each arrow as long as the rectangle is wide.
    QvRect hit;
    GetHitRect(hit);
    const bool vertical = Type != kGadgetHorizontalSlider;
    const int32_t low = vertical ? hit.top : hit.left;
    const int32_t high = vertical ? hit.bottom : hit.right;
    const int32_t size = vertical ? hit.right - hit.left : hit.bottom - hit.top;
    const int32_t at = AlongAxis(click);
    const Axis axis = GetAxis();
    const int32_t thumbStart = ThumbStart();
    const int32_t thumbLength = GetThumbLength(axis.track);

    if (manager->LeftButton) {
        if (at >= low && at < low + size) {
            if (State == 0) {
                PressedPart = 1;
                State = 1;
                manager->PlayGadgetSound(1, SoundIndex, FirstPart());
            }
            // Outside the test for a new press, so a held arrow steps again on every call.
            if (State == 1)
                Step(-1);
        } else if (at >= high - size && at < high) {
            if (State == 0) {
                PressedPart = 2;
                State = 2;
                manager->PlayGadgetSound(1, SoundIndex, SecondPart());
            }
            if (State == 2)
                Step(+1);
        } else {
            const bool onThumb = at >= thumbStart && at < thumbStart + thumbLength;
            if (State == 0 && onThumb) {
                PressedPart = 3;
                State = 3;
                // DragThumb needs this distance from the thumb's start; it is taken once, when the
                // press begins.
                Grab.x = AlongAxis(pointer) - thumbStart;
                Grab.y = vertical ? pointer.x : pointer.y;
                manager->PlayGadgetSound(1, SoundIndex, kThumbSound);
                Dragging = 1;
            } else if (State == 0) {
                State = PressedPart = 4;
            }
            // Steps one value towards the click, then moves to state 5, so holding the button on
            // the track does not repeat.
            if (State == 4) {
                if (at < thumbStart) {
                    Step(-1);
                    manager->PlayGadgetSound(1, SoundIndex, FirstPart());
                } else {
                    Step(+1);
                    manager->PlayGadgetSound(1, SoundIndex, SecondPart());
                }
                State = PressedPart = 5;
            }
        }
        const int32_t along = AlongAxis(pointer);
        // Beyond the track the thumb stands still, but state 3 remains and the drag resumes when
        // the pointer comes back.
        if (State == 3 && along >= axis.trackStart && along < axis.trackStart + axis.track)
            DragThumb();
    } else {
        // State must still name the arrow here; it is cleared below.
        if (State == 1)
            manager->PlayGadgetSound(0, SoundIndex, FirstPart());
        else if (State == 2)
            manager->PlayGadgetSound(0, SoundIndex, SecondPart());
    }

    if (State != 0 && manager->LeftButton)
        return this;
    State = 0;
    // Returns a dragged thumb from its free position to the one that belongs to the value.
    PlaceThumb();
    // Dragging outlives the reset of State, so the thumb's release sound plays once per drag.
    if (Dragging) {
        Dragging = 0;
        manager->PlayGadgetSound(0, SoundIndex, kThumbSound);
    }
    return nullptr;
}

// ---- drawing ----------------------------------------------------------------------------

namespace {

// Enabled 1 draws a filled slider with a text label, 3 only the outlines, and other values draw
// nothing. The arrow length is taken again from the converted rectangle, so the dividing lines fit
// the scaled picture.
void DrawSlider(const CVerticalSlider& slider, bool vertical)
{
    CGuiManager* manager = slider.Manager();
    if (!manager || (slider.Enabled != 1 && slider.Enabled != 3))
        return;
    QvRect rect, screen, thumb;
    slider.GetRect(rect);
    manager->VirtualToScreenRect(screen, rect);
    QvRect thumbVirtual;
    slider.GetThumbRect(thumbVirtual);
    manager->VirtualToScreenRect(thumb, thumbVirtual);
    const QvColour line = SliderColour(kColourWhite);
    // The arrow squares' inner edges, in pixels.
    const int32_t arrow = vertical ? screen.right - screen.left : screen.bottom - screen.top;
    if (slider.Enabled == 1) {
        const QvColour fill = SliderColour(slider.State != 0 ? kColourRed : kColourBlue);
        FillRect(&screen, fill.colour, fill.index);
        const QvColour thumbColour = SliderColour(kColourGreen);
        FillRect(&thumb, thumbColour.colour, thumbColour.index);
    } else {
        DrawRectOutline(&screen, line.colour, line.index);
        DrawRectOutline(&thumb, line.colour, line.index);
    }
    if (vertical) {
        DrawHorizontalLine(screen.left, screen.top + arrow, screen.right - screen.left, line.colour, line.index);
        // The far edges are exclusive. With bottom 200 and arrow 16 the second arrow covers 184 to
        // 199, and its line lies at 183, just inside the track.
        DrawHorizontalLine(screen.left, screen.bottom - arrow - 1, screen.right - screen.left, line.colour,
                           line.index);
    } else {
        DrawVerticalLine(screen.left + arrow, screen.top, screen.bottom - screen.top, line.colour, line.index);
        DrawVerticalLine(screen.right - arrow - 1, screen.top, screen.bottom - screen.top, line.colour, line.index);
    }
    if (slider.Enabled == 1) {
        char label[64];
        std::snprintf(label, sizeof label, "VS: %d, %d, %d", int(slider.Minimum), int(slider.Maximum),
                      int(slider.Value));
        DrawDebugText(screen.left + 2, screen.top + 2, label, line.colour, line.index);
    }
}

} // namespace

int32_t CVerticalSlider::Draw(void*)
{
    DrawSlider(*this, true);
    return 1;
}

int32_t CHorizontalSlider::Draw(void*)
{
    DrawSlider(*this, false);
    return 1;
}
