#include "frontend/FrontEndScreens.h"

#include "frontend/Credits.h"
#include "frontend/FrontEndComponent.h"
#include "frontend/HighScores.h"
#include "game/gui/ListBox.h"
#include "game/gui/TextGadgets.h"

int32_t FrontEndListCount(CListBox*, void*)
{
    return 0;
}

const char16_t* FrontEndListItemText(CListBox*, int32_t, void*)
{
    return nullptr;
}

void FrontEndListSelect(int32_t row, int32_t, void* owner)
{
    if (owner)
        static_cast<CFrontEndComponent*>(owner)->SelectedRow = row;
}

namespace frontend_screens {

void DrawCandidateList(CFrontEndComponent&) {}

void PlaceCandidateWindow(CFrontEndComponent& frontEnd)
{
    // The window's id, and where it goes from the entry's top (virtual
    // units): below the entry in the upper part of the screen, else above.
    constexpr int32_t kCandidateWindow = 47;
    constexpr int32_t kBelowUpTo = 800, kBelowGap = 160, kAboveGap = 760;
    CWindow* window = frontEnd.Gui.FindWindow(kCandidateWindow);
    if (!window)
        return;
    CTextInput* input = frontEnd.Gui.TextEntryActive ? frontEnd.Gui.TextGadget : nullptr;
    if (!input) {
        window->Visible = 0;
        return;
    }
    const int32_t candidates = (frontEnd.ImeAttached && frontEnd.InputMethodCandidateCount)
                                   ? frontEnd.InputMethodCandidateCount()
                                   : 0;
    if (window->Visible) {
        if (candidates <= 0)
            window->Visible = 0;
        return;
    }
    if (candidates <= 0)
        return;
    QvRect rect;
    input->GetRect(rect);
    window->X = rect.left;
    window->Y = rect.top < kBelowUpTo ? rect.top + kBelowGap : rect.top - kAboveGap;
    window->Visible = 1;
}

void RefreshSavedGameList(CFrontEndComponent&) {}
void RestartCredits(CFrontEndComponent&)
{
    ::RestartCredits();
}
void LoadHighScores(CFrontEndComponent& frontEnd)
{
    ::LoadHighScores(frontEnd);
}
// Command 104: the typed name goes into the entry of the level whose result
// started it, and the table is saved once more.
void EndHighScoreEntry(CFrontEndComponent& frontEnd)
{
    DisableHighScoreInputs(frontEnd);
    StoreHighScoreName(frontEnd, frontEnd.ResultLevel);
    SaveHighScores(HighScores(), HighScoreFilePath().c_str());
}
int32_t StartHighScoreEntry(CFrontEndComponent& frontEnd, int32_t level)
{
    return ::StartHighScoreEntry(frontEnd, level);
}

} // namespace frontend_screens
