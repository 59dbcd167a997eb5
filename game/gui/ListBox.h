#pragma once
// A list of rows that the owner's callbacks count and name, with a scroll
// bar when the rows are taller than the box; a release selects a row.
#include "game/gui/Gadget.h"

class CVerticalSlider;

class CListBox : public CButton {
public:
    int32_t Draw(void* owner) override;
    CButton* MouseInput(void* owner) override;
    void InitFromDescription(const GadgetDescription& description) override;

    // Sets the row height (pixels) and shows the bar when the rows need it,
    // narrowing the list by 16 units to make room for it.
    void SetRowHeight(int32_t height);
    // The row count from the owner's callback; 0 without one.
    int32_t GetCount() const;
    // RowHeight, or the height of a space when it is 0 (pixels).
    int32_t GetEffectiveRowHeight() const;
    CVerticalSlider* ScrollBar() const { return m_bar; }

    ListCountCallback CountCallback = nullptr;
    ListItemTextCallback ItemTextCallback = nullptr;
    int32_t Selected = 0;
    int32_t RowHeight = 0;           // pixels; 0: the height of a space
    // The row under the pointer, -1 for none; kept by the owner's frame
    // callback for its row drawing.
    int32_t HoveredRow = -1;

private:
    CVerticalSlider* m_bar = nullptr;
};
