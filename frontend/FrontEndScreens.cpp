#include "frontend/FrontEndScreens.h"

#include "frontend/Credits.h"
#include "frontend/FrontEndInput.h"
#include "frontend/FrontEndComponent.h"
#include "frontend/HighScores.h"
#include "frontend/MenuRenderers.h"
#include "game/gui/SaveGameList.h"
#include "game/gui/Sliders.h"
#include "library/Settings.h"
#include "game/gui/ListBox.h"
#include "game/gui/TextGadgets.h"

namespace {

// The load screen's list and the candidate window's.
constexpr int32_t kSavedGameList = 72;
constexpr int32_t kCandidateWindow = 47;
// Where the saved games are, and their files.
constexpr const char* kSavedGamePattern = "*.sav";

bool IsSavedGameList(const CListBox* list)
{
    return list && list->KeyId == kSavedGameList;
}

bool IsCandidateList(const CListBox* list)
{
    return list && list->Window && list->Window->Id == kCandidateWindow;
}

} // namespace

int32_t FrontEndListCount(CListBox* list, void* owner)
{
    if (IsSavedGameList(list))
        return CountSavedGames();
    if (IsCandidateList(list))
        return CountCandidates(list, owner);
    return 0;
}

const char16_t* FrontEndListItemText(CListBox* list, int32_t row, void* owner)
{
    if (IsSavedGameList(list)) {
        const SaveGameList& saved = SharedSaveGameList();
        const char16_t* entry = row >= 0 && row < saved.GetCount() ? saved.GetEntryName(row) : nullptr;
        return entry ? SaveGameList::GetNameField(entry) : nullptr;
    }
    if (IsCandidateList(list))
        return GetCandidate(list, row, owner);
    return nullptr;
}

void FrontEndListSelect(int32_t row, int32_t, void* owner)
{
    if (!owner)
        return;
    auto& frontEnd = *static_cast<CFrontEndComponent*>(owner);
    // The list being released holds the pointer. The front end's bars count
    // rows (FitListScrollBar), so the row under the click is counted again
    // from the first row shown.
    CButton* active = frontEnd.Gui.ActiveGadget;
    CListBox* list = active && active->Type == kGadgetListBox ? static_cast<CListBox*>(active) : nullptr;
    if (list && list->RowHeight > 0 && list->ScrollBar() && list->ScrollBar()->Enabled) {
        QvRect screen;
        list->GetScreenRect(screen);
        QvPoint click;
        frontEnd.Gui.VirtualToScreenPoint(click, frontEnd.Gui.ClickPoint);
        const int32_t shown = (click.y - screen.top) / list->RowHeight;
        const int32_t candidate = FirstVisibleRow(list) + shown;
        if (click.y >= screen.top && candidate < list->GetCount()) {
            row = candidate;
            list->Selected = row;
        }
    }
    frontEnd.SelectedRow = row;
    if (IsSavedGameList(list))
        frontEnd.SelectedSavedGame = row;
}

namespace frontend_screens {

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

// Reads the saved-games folder again (dated, the newest first) and keeps the
// files' names for the start command.
void RefreshSavedGameList(CFrontEndComponent& frontEnd)
{
    SaveGameList& saved = SharedSaveGameList();
    saved.Load(GetSettings().Paths.SavePath, kSavedGamePattern, 1);
    frontEnd.SavedGames.clear();
    for (int32_t n = 0; n < saved.GetCount(); ++n) {
        const char16_t* entry = saved.GetEntryName(n);
        frontEnd.SavedGames.emplace_back(entry ? SaveGameList::GetNameField(entry) : u"");
    }
    frontEnd.SelectedSavedGame = 0;
    CWindow* window = frontEnd.Gui.FindWindow(8);
    for (CButton* gadget = window ? window->FirstGadget : nullptr; gadget; gadget = gadget->Next) {
        if (gadget->KeyId == kSavedGameList && gadget->Type == kGadgetListBox) {
            auto* list = static_cast<CListBox*>(gadget);
            if (CVerticalSlider* bar = list->ScrollBar())
                bar->SetValue(0);
            FitListScrollBar(list, list->RowHeight);
            break;
        }
    }
}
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
