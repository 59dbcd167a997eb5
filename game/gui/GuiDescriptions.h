#pragma once
// The static tables a GUI is built from: a WindowTable lists windows, each
// WindowDescription lists its gadgets as consecutive GadgetDescription
// records. The tables are C++ records with typed callbacks, never read as
// bytes; every position and size is in the 2560 x 1920 virtual space.
//
// A table ends at the first window whose Id is -1, a gadget list at the first
// record whose KeyId is -1; neither end record is built.
#include <cstdint>

class CButton;
class CListBox;
class CWindow;

// Press callbacks get the gadget's Param1 and Param2 (the description's
// Value1 and Value2; a list box gives its Selected row and 0) and the owner.
using GadgetPressCallback = void (*)(int32_t param1, int32_t param2, void* owner);
// Run for a gadget at every update, and to draw it in place of its kind's
// default drawing.
using GadgetFrameCallback = void (*)(CButton* gadget, void* owner);
using GadgetDrawCallback = void (*)(CButton* gadget, void* owner);
using WindowDrawCallback = void (*)(CWindow* window, void* owner);
// The number of gadgets a repeating window wants (the second argument is 0).
using WindowCountCallback = int32_t (*)(CWindow* window, int32_t zero, void* owner);
// A list box's rows: their count, and the wide text of one row (null draws
// an empty row).
using ListCountCallback = int32_t (*)(CListBox* list, void* owner);
using ListItemTextCallback = const char16_t* (*)(CListBox* list, int32_t row, void* owner);

enum GadgetKind : int8_t {
    kGadgetClickButton = 0,
    kGadgetRadioButton = 1,
    kGadgetVerticalSlider = 2,
    kGadgetHorizontalSlider = 3,
    kGadgetDragButton = 4,
    kGadgetHoldButton = 5,
    kGadgetCheckBox = 6,
    kGadgetTextBox = 7,
    kGadgetTextInput = 8,
    kGadgetSpinButton = 9,
    kGadgetListBox = 10,
    kGadgetProgressBar = 11,
    kGadgetClickTextButton = 12,
    kGadgetKindCount = 13,
};

// Anchor bits: X measured from the window's right edge, Y from its bottom.
inline constexpr uint16_t kAnchorRight = 2;
inline constexpr uint16_t kAnchorBottom = 4;
// Window flag: the last gadget is repeated (CGuiManager::RepeatLastGadget).
inline constexpr uint16_t kWindowRepeating = 1;
// Slider option: a fixed thumb length of 64 units.
inline constexpr int32_t kSliderFixedThumb = 64;
// Text input options: low half 1 restores the old text when the entry ends
// empty, high half 1 keeps the focus after the entry, bit 1 a modal
// file-name entry.
inline constexpr int32_t kTextInputRestoreIfEmpty = 0x00000001;
inline constexpr int32_t kTextInputKeepFocus = 0x00010000;
inline constexpr int32_t kTextInputModal = 0x00000002;
// A text box's Group that builds no scroll bar.
inline constexpr uint8_t kNoScrollBar = 255;
// The longest text an entry field holds, its terminator included.
inline constexpr int32_t kGuiTextCapacity = 128;

struct GadgetDescription {
    int8_t Type = 0;                // GadgetKind; another value builds nothing
    int32_t KeyId = 0;              // the owner's key; -1 ends the list
    uint8_t Group = 0;              // radio group; text box: scroll-bar gap (255 none)
    GadgetPressCallback OnLeftPress = nullptr;
    GadgetPressCallback OnRightPress = nullptr;
    int32_t ShowWindowId = 0;       // window shown by a press; 0 none
    int32_t HidesWindow = 0;        // non-zero: a press hides the gadget's window
    int32_t Value1 = 0;             // by kind
    int32_t Value2 = 0;
    uint16_t Anchor = 0;            // kAnchorRight, kAnchorBottom
    int16_t X = 0;                  // inside the window, virtual units
    int16_t Y = 0;
    uint16_t Width = 0;
    uint16_t Height = 0;
    int16_t HitX = 0;               // hit box, relative to the gadget's rectangle
    int16_t HitY = 0;
    uint16_t HitWidth = 0;
    uint16_t HitHeight = 0;
    int32_t TooltipId = 0;          // text id; 0 none
    GadgetFrameCallback OnFrame = nullptr;
    GadgetDrawCallback OnDraw = nullptr;   // none: the kind's default drawing
    int32_t Arg1 = 0;               // words for the drawing callback (sprite or text index)
    int32_t Arg2 = 0;               // list box: scroll-bar gap when above 0
    int32_t Arg3 = 0;
    int32_t Options = 0;            // text input and slider options
    int32_t SoundIndex = 0;         // row of the gadget sound table; 0 none
    // The functions that the list and text boxes take in place of numbers:
    // a list box's row count and row text, and the drawing callback of a text
    // or list box's scroll bar.
    ListCountCallback CountCallback = nullptr;
    ListItemTextCallback ItemTextCallback = nullptr;
    GadgetDrawCallback ScrollBarOnDraw = nullptr;
};

struct WindowDescription {
    int32_t Id = 0;                 // FindWindow's key; -1 ends a table
    int32_t Visible = 0;            // initial visibility
    uint16_t Flags = 0;             // kWindowRepeating
    int16_t X = 0;                  // inside the parent rectangle, virtual units
    int16_t Y = 0;
    uint16_t Width = 0;
    uint16_t Height = 0;
    int16_t HitX = 0;               // hit box, relative to the window's rectangle
    int16_t HitY = 0;
    uint16_t HitWidth = 0;
    uint16_t HitHeight = 0;
    int32_t PassThrough = 0;        // non-zero: takes the pointer only over a gadget
    WindowDrawCallback OnDraw = nullptr;
    WindowCountCallback OnCount = nullptr;
    int32_t Arg1 = 0;               // words for the drawing callback
    int32_t Arg2 = 0;
    int32_t Arg3 = 0;
    int32_t Arg4 = 0;
    int32_t Arg5 = 0;
    int32_t Extra = 0;              // kept for the owner
    const GadgetDescription* Gadgets = nullptr;
    uint16_t Extra2 = 0;            // kept for the owner
};

// An array of window pointers ended by a window whose Id is -1.
using WindowTable = const WindowDescription* const*;
