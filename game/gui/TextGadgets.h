#pragma once
// The text gadgets: a text box that shows an owner's text with a scroll bar,
// a text entry field and a number entry field with a spin square.
#include "game/gui/Gadget.h"

class CVerticalSlider;

// Shows a narrow text kept by the owner (not copied, not freed), scrolled
// by its scroll bar when the text is taller than the box.
class CTextBox : public CButton {
public:
    int32_t Draw(void* owner) override;
    CButton* MouseInput(void* owner) override;
    void InitFromDescription(const GadgetDescription& description) override;

    // Lays the text out in the box less the bar's width and sizes the bar.
    void SetText(const char* text);
    // Sizes the bar for content of count lines of lineHeight pixels.
    void SetContentHeight(int32_t lineHeight, int32_t count);
    CVerticalSlider* ScrollBar() const { return m_bar; }

    const char* Text = nullptr;

private:
    CVerticalSlider* m_bar = nullptr;
};

// A text entry field: a left press starts an entry in the manager's edit
// buffer; Enter hands the buffer to SetText, Escape drops it.
class CTextInput : public CButton {
public:
    int32_t Draw(void* owner) override;
    CButton* MouseInput(void* owner) override;
    void InitFromDescription(const GadgetDescription& description) override;

    // Copies at most 127 characters and a terminator into Text.
    virtual void SetText(const char16_t* text);
    virtual const char16_t* GetText() const { return Text; }

    char16_t SavedText[kGuiTextCapacity] = {};
    char16_t Text[kGuiTextCapacity] = {};
    int32_t LengthLimit = 0;         // characters the entry takes, terminator included; at most 128
    int32_t Editing = 0;
    int32_t RestoreIfEmpty = 0;
    int32_t KeepFocus = 0;

protected:
    // Draws text clipped to the box, shifted left when it is wider.
    void DrawClippedText(const char16_t* text, bool keepEndVisible) const;
};

// A number between Minimum and Maximum: typed into its text part, or stepped
// by holding the upper or lower half of the square at its right.
class CSpinButton : public CTextInput {
public:
    int32_t Draw(void* owner) override;
    CButton* MouseInput(void* owner) override;
    void InitFromDescription(const GadgetDescription& description) override;
    // Reads the text as a decimal (saturated), clamps it and formats it again.
    void SetText(const char16_t* text) override;

    int32_t Value = 0;
    int32_t Minimum = 0;
    int32_t Maximum = 0;

private:
    void FormatValue();
};

// Builds the scroll bar of a text or list box: a vertical slider 64 units
// wide at gap units right of the box, linked after it, disabled.
CVerticalSlider* BuildScrollBar(CButton* box, const GadgetDescription& description, int32_t gap, int32_t options);

// The entry limit of a text input whose description asks for the default
// (-1): 11 characters for language 17, else 16.
int32_t DefaultTextLengthLimit();
