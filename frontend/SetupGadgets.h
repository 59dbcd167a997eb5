#pragma once
// Gadget records of the set-up screens' windows in the front end's table
// (options, connection, address book, game options): check boxes, sliders
// with their range, two-way buttons, text boxes and inputs. Positions and
// sizes in the 2560 x 1920 virtual space.
#include "frontend/SetupText.h"
#include "game/gui/GuiDescriptions.h"

namespace setup_gadgets {

inline GadgetDescription Plain(int8_t type, int32_t key, int16_t x, int16_t y, uint16_t width, uint16_t height)
{
    GadgetDescription record;
    record.Type = type;
    record.KeyId = key;
    record.X = x;
    record.Y = y;
    record.Width = width;
    record.Height = height;
    record.HitWidth = width;
    record.HitHeight = height;
    return record;
}

// A check box; its press gets (0, key).
inline GadgetDescription CheckBox(int32_t key, int16_t x, int16_t y, GadgetPressCallback press = nullptr)
{
    GadgetDescription record = Plain(kGadgetCheckBox, key, x, y, 96, 96);
    record.OnLeftPress = press;
    record.Value2 = key;
    return record;
}

// A horizontal slider of minimum to maximum, watched by its frame callback.
inline GadgetDescription RangeSlider(int32_t key, int16_t x, int16_t y, int32_t minimum, int32_t maximum,
                                     GadgetFrameCallback frame = nullptr)
{
    GadgetDescription record = Plain(kGadgetHorizontalSlider, key, x, y, 900, 80);
    record.Value1 = minimum;
    record.Value2 = maximum;
    record.OnFrame = frame;
    return record;
}

// A button with a left and a right press, both given (0, key); its label's
// text id in the second draw word.
inline GadgetDescription TwoWay(int32_t key, int16_t x, int16_t y, GadgetPressCallback left,
                                GadgetPressCallback right, int32_t label = 0, uint16_t width = 900)
{
    GadgetDescription record = Plain(kGadgetClickButton, key, x, y, width, 120);
    record.OnLeftPress = left;
    record.OnRightPress = right;
    record.Value2 = key;
    record.Arg2 = label;
    record.OnDraw = DrawSetupButton;
    return record;
}

// A caption or value box: text id in the second draw word.
inline GadgetDescription Caption(int32_t key, int16_t x, int16_t y, uint16_t width, uint16_t height,
                                 int32_t textId = 0)
{
    GadgetDescription record = Plain(kGadgetClickButton, key, x, y, width, height);
    record.Arg2 = textId;
    record.HitWidth = 0;
    record.HitHeight = 0;
    return record;
}

inline GadgetDescription ValueBox(int32_t key, int16_t x, int16_t y, uint16_t width, uint16_t height)
{
    GadgetDescription record = Plain(kGadgetTextBox, key, x, y, width, height);
    record.Group = kNoScrollBar;
    record.HitWidth = 0;
    record.HitHeight = 0;
    return record;
}

// A text input taking at most limit - 1 characters (its press gets
// (0, limit)).
inline GadgetDescription Input(int32_t key, int16_t x, int16_t y, uint16_t width, int32_t limit,
                               GadgetPressCallback press = nullptr)
{
    GadgetDescription record = Plain(kGadgetTextInput, key, x, y, width, 100);
    record.Value2 = limit;
    record.OnLeftPress = press;
    return record;
}

} // namespace setup_gadgets
