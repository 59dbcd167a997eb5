// The in-game interface's input method: attached to the main window while a
// GUI text entry runs, and its candidate page shown in window 52's list.
#include <cstdio>

#include "engine/EngineInterface.h"
#include "game/gui/ListBox.h"
#include "game/gui/Sliders.h"
#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/pc/InGameCallbacks.h"
#include "library/LibraryCore.h"
#include "library/gfx/Font.h"

namespace {

constexpr uint32_t kCandidateColour = 0xFFFFFFFFu;
constexpr uint32_t kSelectedCandidateColour = 0xFF3232FFu;   // (50, 50, 255)
constexpr int32_t kCandidateTextLayer = 0;

// Does no check of its own: null stays null and each caller tests for it. The pointer must have
// entered the GUI as a CDefaultPlayerInterface*, because a cast from void* makes no base-class
// adjustment.
CDefaultPlayerInterface* InterfaceOf(void* owner)
{
    return static_cast<CDefaultPlayerInterface*>(owner);
}

} // namespace

int32_t CDefaultPlayerInterface::AttachInputMethod()
{
    // Turns Attach's 0 or -1 into 1 or 0. A second call while attached also gives 0, so 0 does not
    // prove that the window is free. InputMethodAttached, which the callbacks below test, is not
    // set here.
    return InputMethod.Attach(GetMainWindow()) == 0 ? 1 : 0;
}

void CDefaultPlayerInterface::DetachInputMethod()
{
    InputMethod.Detach();
}

int32_t CDefaultPlayerInterface::CountInputMethodCandidates()
{
    return InputMethod.GetCandidateCount();
}

int32_t CountImeCandidates(CListBox*, void* owner)
{
    CDefaultPlayerInterface* ui = InterfaceOf(owner);
    if (!ui || !ui->InputMethodAttached)
        return 0;
    return ui->CountInputMethodCandidates();
}

const char16_t* GetImeCandidateText(CListBox*, int32_t row, void* owner)
{
    CDefaultPlayerInterface* ui = InterfaceOf(owner);
    if (!ui || !ui->InputMethodAttached)
        return nullptr;
    // A row with no candidate gives an empty string; null is returned only without an interface or
    // while not attached.
    const std::u16string& text = ui->InputMethod.GetCandidate(row);
    // One unit of the limit is kept for the terminator, which copy does not write.
    const size_t n = text.size() < size_t(kTextBitmapWideLimit - 1) ? text.size() : size_t(kTextBitmapWideLimit - 1);
    text.copy(ui->GuiTextBuffer, n);
    ui->GuiTextBuffer[n] = u'\0';
    // The buffer belongs to the interface and is shared, so the next call overwrites this text.
    return ui->GuiTextBuffer;
}

void DrawImeCandidateList(CButton* gadget, void* owner)
{
    CDefaultPlayerInterface* ui = InterfaceOf(owner);
    if (!ui || !gadget || !ui->InputMethodAttached)
        return;
    CEngineInterface* engine = ui->GameManager ? ui->GameManager->Engine : nullptr;
    TextBitmap* bitmap = ui->FindGuiText("IME Text");
    const QvFont* font = GetGlobalFont(0);
    // Tested before the viewport changes, so an early return leaves drawing state as it was.
    if (!engine || !bitmap || !bitmap->Valid || !font)
        return;
    QvRect screen;
    gadget->GetScreenRect(screen);
    engine->Set2DViewport(screen);
    ClearTextBitmap(*bitmap, 0);
    // The type is checked before the downcast; another gadget gets 16-pixel rows and no scrolling.
    auto* list = gadget->Type == kGadgetListBox ? static_cast<CListBox*>(gadget) : nullptr;
    const int32_t rowHeight = list ? list->GetEffectiveRowHeight() : 16;
    const int32_t scroll = list && list->ScrollBar() ? list->ScrollBar()->GetValue() : 0;
    const int32_t count = ui->InputMethod.GetCandidateCount();
    const int32_t selected = ui->InputMethod.GetSelectedCandidate();
    for (int32_t i = 0; i < count; ++i) {
        const std::u16string& text = ui->InputMethod.GetCandidate(i);
        // With scroll 2 and rows of 16, candidate 0 lands at y -32, candidate 2 at 0 and candidate
        // 3 at 16.
        RenderWideTextToBitmap(engine, *bitmap, 0, (i - scroll) * rowHeight, text.c_str(),
                               i == selected ? kSelectedCandidateColour : kCandidateColour, 0, 0, *font, 0);
    }
    UploadTextBitmap(engine, *bitmap);
    ui->DrawGuiText(*bitmap, screen.left, screen.top, kCandidateTextLayer);
    // Puts the full-screen viewport back for whatever is drawn next.
    engine->Set2DViewport(QvRect{0, 0, ui->Gui.ScreenWidth, ui->Gui.ScreenHeight});
}
