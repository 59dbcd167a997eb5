/*
 * Turns the polled state of the mouse buttons into callbacks, window visibility and window
 * movement. Each MouseInput compares the manager's current buttons with the State kept from the
 * last call, so it must also be called after a release for that state to reset. Click and hold
 * buttons act while the button is down; radio buttons and check boxes wait for the release and
 * then test the click point. A handler returns its own gadget while it is engaged with the pointer
 * and null otherwise.
 */
#include "game/gui/Buttons.h"

#include <cstdio>

#include "game/gui/GuiManager.h"
#include "library/Display.h"
#include "library/gfx/Draw.h"
#include "library/gfx/SimpleText.h"

namespace {

const char16_t* const kClickTextLabels[kClickTextLabelCount] = {
    u"ERROR! ZERO TOOL TIP",
    u"Lair: where creatures sleep and heal.",
    u"Hatchery: where creatures eat.",
    u"Treasury: where gold is stored.",
    u"Library: where spells are researched.",
    u"Button 5:",
    u"Button 6:",
    u"Button 7:",
    u"Button 8:",
    u"Button 9:",
    u"This is a sample paragraph of formatted text.\nIt runs over more than one line to show the wrapping.",
    u"A second sample paragraph.\nLeft, centred and right lines are all laid out the same way.",
    u"NO TEXT",
    u"NO TEXT",
    u"NO TEXT",
    u"Single Player",
    u"Multi Player",
    u"Options",
};

// Layout flags of the click-text label: centred both ways.
constexpr uint32_t kClickTextFlags = 68;

// Carries both forms of a colour, the value and the palette index, because the drawing calls below
// take the two together.
QvColour DisplayColour(StandardColour which)
{
    const QvStandardColour& colour = GetDisplay().Colour(which);
    return {colour.Value(), colour.index};
}

} // namespace

// Null marks a row outside the table, and the caller then draws nothing. Row 0 is a real row, so a
// Param2 of 0 shows the error text.
const char16_t* ClickTextLabel(int32_t row)
{
    return row >= 0 && row < kClickTextLabelCount ? kClickTextLabels[row] : nullptr;
}

// ---- click buttons ----------------------------------------------------------------------

CButton* CClickButton::MouseInput(void* owner)
{
    // There is no hit test here: the press counts whenever this is called with a button down. Left
    // wins over right, which is looked at only once left is up.
    CGuiManager* manager = Manager();
    if (manager && manager->LeftButton) {
        // State is still 0 only on the first call of a press, so holding the button does not
        // repeat the actions.
        if (State == 0) {
            manager->ActiveGadget = this;
            if (OnLeftPress)
                OnLeftPress(Param1, Param2, owner);
            // Hiding comes before showing, so a button whose target is its own window leaves that
            // window visible.
            if (HidesWindow && Window)
                Window->Visible = 0;
            ShowTargetWindow(1);
        }
        State = 1;
        return this;
    }
    // Reached with left up, this rearms the left press.
    State = 0;
    if (manager && manager->RightButton) {
        if (OnRightPress && RightState == 0) {
            manager->ActiveGadget = this;
            OnRightPress(Param1, Param2, owner);
        }
        // Set even without a callback; it blocks repeats until a call finds both buttons up.
        RightState = 1;
        return this;
    }
    RightState = 0;
    return nullptr;
}

int32_t CClickTextButton::Draw(void*)
{
    QvRect screen;
    GetScreenRect(screen);
    if (Enabled == 1) {
        if (const char16_t* label = ClickTextLabel(Param2))
            DrawSimpleTextInRect(screen, label, kClickTextFlags, DisplayColour(kColourWhite));
    } else if (Enabled == 2) {
        const QvColour white = DisplayColour(kColourWhite);
        DrawDebugText(screen.left, screen.top, "?Player?", white.colour, white.index);
    }
    return 1;
}

// ---- hold buttons -----------------------------------------------------------------------

CButton* CHoldButton::MouseInput(void* owner)
{
    // Unlike the click button, the left branch has no State check, so the callback repeats on each
    // call. The right one is still latched by RightState and fires once per press.
    CGuiManager* manager = Manager();
    if (manager && manager->LeftButton) {
        if (OnLeftPress)
            OnLeftPress(Param1, Param2, owner);
        State = 1;
        return this;
    }
    State = 0;
    if (manager && manager->RightButton) {
        if (OnRightPress && RightState == 0)
            OnRightPress(Param1, Param2, owner);
        RightState = 1;
        return this;
    }
    RightState = 0;
    return nullptr;
}

// ---- radio buttons ----------------------------------------------------------------------

void CRadioButton::InitFromDescription(const GadgetDescription& description)
{
    // CButton::Init clears State before it calls this, so the low byte of Value1 can preselect the
    // button: 257 (0x101) gives State 1 while Param1 keeps 257.
    State = description.Value1 & 0xFF;
    Param1 = description.Value1;
    Param2 = description.Value2;
}

CButton* CRadioButton::MouseInput(void* owner)
{
    CGuiManager* manager = Manager();
    if (manager && manager->LeftButton) {
        // A button that is already selected stays at 1, so pressing it again never reaches the
        // release branch and fires no callback.
        if (State != 1)
            State = 2;
        return this;
    }
    if (State == 2) {
        // Selection happens on the first call after release, and only if the click point lies in
        // the hit box; otherwise the pressed state falls back to 0.
        if (manager && HitTest(manager->ClickPoint)) {
            // The walk also meets this button, whose State is 2, so it is cleared and its own
            // target window hidden. State and the window must therefore be set after the loop, not
            // before it.
            for (CButton* other = Window ? Window->FirstGadget : nullptr; other; other = other->Next) {
                if (other->Group == Group && other->State != 0) {
                    other->State = 0;
                    if (other->ShowWindowId != 0)
                        if (CWindow* shown = manager->FindWindow(other->ShowWindowId))
                            shown->Visible = 0;
                }
            }
            State = 1;
            ShowTargetWindow(1);
            if (OnLeftPress)
                OnLeftPress(Param1, Param2, owner);
        } else {
            State = 0;
        }
    }
    return nullptr;
}

// ---- drag buttons -----------------------------------------------------------------------

CButton* CDragButton::MouseInput(void*)
{
    CGuiManager* manager = Manager();
    if (!manager)
        return nullptr;
    QvPoint pointer;
    // The pointer is converted first because window positions are in virtual units; adding screen
    // distances would move the window at the wrong rate when the two scales differ.
    manager->ScreenToVirtualPoint(pointer, manager->Pointer);
    // The hit test matters only for starting a drag. Once State is 1 the drag goes on even if the
    // pointer leaves the gadget.
    if (manager->LeftButton && State == 0 && HitTest(manager->ClickPoint)) {
        State = 1;
        LastPointer = pointer;
    }
    if (State == 0)
        return nullptr;
    // Only the change since the last call is added: a pointer going from (100, 50) to (104, 47)
    // moves the window by 4 and -3. LastPointer must follow, or the same step would be added
    // again.
    if ((pointer.x != LastPointer.x || pointer.y != LastPointer.y) && Window) {
        Window->X += pointer.x - LastPointer.x;
        Window->Y += pointer.y - LastPointer.y;
        LastPointer = pointer;
    }
    // Tested after the move, so movement up to the release still counts.
    if (manager->LeftButton)
        return this;
    State = 0;
    return nullptr;
}

// ---- check boxes ------------------------------------------------------------------------

void CCheckBoxButton::InitFromDescription(const GadgetDescription& description)
{
    // The box starts unchecked whatever the description holds; Value1 goes to Param1 only.
    CheckState = 0;
    Param1 = description.Value1;
    Param2 = description.Value2;
}

CButton* CCheckBoxButton::MouseInput(void* owner)
{
    CGuiManager* manager = Manager();
    if (manager && manager->LeftButton) {
        State = 1;
        return this;
    }
    // State 1 here means the button was down at the previous call, so this runs once per release.
    if (State == 1) {
        State = 0;
        if (manager && HitTest(manager->ClickPoint)) {
            // Toggled before the callback, so code that reads CheckState from there sees the new
            // value.
            CheckState = !CheckState;
            if (OnLeftPress)
                OnLeftPress(Param1, Param2, owner);
            if (HidesWindow && Window)
                Window->Visible = 0;
        }
    }
    return nullptr;
}

int32_t CCheckBoxButton::Draw(void*)
{
    QvRect screen;
    GetScreenRect(screen);
    const QvColour frame = DisplayColour(kColourWhite);
    // Enabled 1 draws the full box with its label, 3 draws only the outline, and other values draw
    // nothing.
    if (Enabled == 1) {
        if (CheckState) {
            const QvColour fill = DisplayColour(kColourGreen);
            FillRect(&screen, fill.colour, fill.index);
        } else {
            DrawRectOutline(&screen, frame.colour, frame.index);
        }
        // Two 32-bit numbers need at most 11 characters each, so with the comma and terminator 24
        // bytes suffice.
        char label[32];
        std::snprintf(label, sizeof label, "%d,%d", int(KeyId), int(CheckState));
        DrawDebugText(screen.left + 2, screen.top + 2, label, frame.colour, frame.index);
    } else if (Enabled == 3) {
        DrawRectOutline(&screen, frame.colour, frame.index);
    }
    return 1;
}

// ---- progress bars ----------------------------------------------------------------------

CButton* CProgressBar::MouseInput(void*) { return nullptr; }
