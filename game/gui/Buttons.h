#pragma once
// The plain gadget kinds: click, radio, drag, hold and check buttons, the
// progress bar and the click-text button.
#include "game/gui/Gadget.h"

// Both callbacks fire on the press, once per press.
class CClickButton : public CButton {
public:
    CButton* MouseInput(void* owner) override;
};

// Draws a placeholder label from a built-in table (by Param2) unless its
// description gives a drawing callback.
class CClickTextButton : public CClickButton {
public:
    int32_t Draw(void* owner) override;
};
// The placeholder labels: 18 rows.
inline constexpr int32_t kClickTextLabelCount = 18;
const char16_t* ClickTextLabel(int32_t row);

// State 1 selected, 2 pressed; one selected button per Group of a window.
class CRadioButton : public CButton {
public:
    CButton* MouseInput(void* owner) override;
    void InitFromDescription(const GadgetDescription& description) override;
};

// Moves its window by the pointer's movement while held.
class CDragButton : public CButton {
public:
    CButton* MouseInput(void* owner) override;
    QvPoint LastPointer;             // virtual units
};

// OnLeftPress at every update while the left button is held.
class CHoldButton : public CButton {
public:
    CButton* MouseInput(void* owner) override;
};

class CCheckBoxButton : public CButton {
public:
    int32_t Draw(void* owner) override;
    CButton* MouseInput(void* owner) override;
    void InitFromDescription(const GadgetDescription& description) override;
    int32_t CheckState = 0;
};

// Never takes the pointer; only its drawing callback shows it.
class CProgressBar : public CButton {
public:
    CButton* MouseInput(void* owner) override;
};
