/*
 * Builds windows and gadgets from static tables into linked lists, then runs input and drawing
 * over those lists. Mouse events are only recorded when they arrive; the next Update hands them to
 * the gadget under the click or to the one holding the capture, and the gadget's answer decides
 * who holds it next. Windows are searched from the first of the table on and drawn in the opposite
 * order, so the one drawn last is the first to be hit. Typed characters go to a single edit buffer
 * shared by all entry fields. The sound banks are loaded at the end of a build.
 */
#include "game/gui/GuiManager.h"

#include <new>

#include "game/gui/Buttons.h"
#include "game/gui/GadgetSounds.h"
#include "game/gui/ListBox.h"
#include "game/gui/Sliders.h"
#include "game/gui/TextGadgets.h"
#include "library/Display.h"
#include "library/TextSystem.h"
#include "sound/SoundSystem.h"

namespace {

// The characters a file name cannot hold, refused in a modal entry.
bool IsFileNameCharacter(char16_t character)
{
    switch (character) {
    case u'"': case u'*': case u'/': case u':': case u'<': case u'>': case u'?': case u'\\': case u'|':
        return false;
    default:
        return true;
    }
}

// The number of characters an entry may hold before its terminator.
int32_t EntryRoom(const CTextInput* gadget)
{
    // One place is kept for the terminator: a limit of 20 leaves 19 characters, 200 is cut to 127,
    // and 0 or less leaves none.
    const int32_t limit = gadget->LengthLimit;
    if (limit > kGuiTextCapacity)
        return kGuiTextCapacity - 1;
    return limit > 0 ? limit - 1 : 0;
}

} // namespace

CGuiManager::CGuiManager()
{
    // The root window is a fixed list head, so the first real window is appended like any other,
    // with no case for an empty list.
    RootWindow.Manager = this;
    LastWindow = &RootWindow;
}

CGuiManager::~CGuiManager() { DeleteGadgets(); }

void CGuiManager::RefreshScreenSize()
{
    // The conversions use the stored size and do not refresh it themselves, so entry points such
    // as Update, Draw and MouseButtonEvent call this first to follow a change of display mode.
    const QvDisplayMode& mode = GetDisplay().CurrentMode();
    ScreenWidth = mode.width;
    ScreenHeight = mode.height;
}

// ---- building ---------------------------------------------------------------------------

int32_t CGuiManager::CreateFromTable(WindowTable table, void* owner)
{
    // The list is started afresh from the root window without deleting anything, so a GUI that is
    // already built must go through DeleteGadgets first.
    m_owner = owner;
    RefreshScreenSize();
    LastWindow = &RootWindow;
    ProcessedWindow = nullptr;
    Spare = 0;
    m_topLevelArea.Set(0, 0, 640, 480);
    // A null table, a null entry or an Id of -1 ends the loop.
    for (int32_t index = 0; table && table[index] && table[index]->Id != -1; ++index) {
        const WindowDescription& description = *table[index];
        CWindow* window = new (std::nothrow) CWindow;
        if (!window)
            continue;
        window->Init(description, this);
        window->Previous = LastWindow;
        LastWindow->Next = window;
        LastWindow = window;
        const GadgetDescription* records = description.Gadgets;
        if (!records)
            continue;
        CButton* last = nullptr;
        const GadgetDescription* lastRecord = nullptr;
        for (const GadgetDescription* record = records; record->KeyId != -1; ++record) {
            CButton* built = CreateGadget(window, *record, last);
            // A kind that builds nothing, or a failed allocation, leaves the chain's end where it
            // was, so the next record links to the last gadget that exists.
            if (built)
                last = built;
            lastRecord = record;
        }
        if ((description.Flags & kWindowRepeating) && lastRecord)
            RepeatLastGadget(window, last, *lastRecord, owner);
    }
    EditLength = 0;
    EditBuffer[0] = 0;
    TextEntryActive = NumberEntryActive = ModalTextEntry = AllowAnyCharacter = TextCommitted = 0;
    TextGadget = nullptr;
    PendingClick = 0;
    LeftButton = RightButton = MiddleButton = 0;
    LoadGadgetSoundBanks();
    return 1;
}

CButton* CGuiManager::CreateGadget(CWindow* window, const GadgetDescription& record, CButton* previous)
{
    CButton* gadget = nullptr;
    switch (record.Type) {
    case kGadgetClickButton: gadget = new (std::nothrow) CClickButton; break;
    case kGadgetRadioButton: gadget = new (std::nothrow) CRadioButton; break;
    case kGadgetVerticalSlider: gadget = new (std::nothrow) CVerticalSlider; break;
    case kGadgetHorizontalSlider: gadget = new (std::nothrow) CHorizontalSlider; break;
    case kGadgetDragButton: gadget = new (std::nothrow) CDragButton; break;
    case kGadgetHoldButton: gadget = new (std::nothrow) CHoldButton; break;
    case kGadgetCheckBox: gadget = new (std::nothrow) CCheckBoxButton; break;
    case kGadgetTextBox: gadget = new (std::nothrow) CTextBox; break;
    case kGadgetTextInput: gadget = new (std::nothrow) CTextInput; break;
    case kGadgetSpinButton: gadget = new (std::nothrow) CSpinButton; break;
    case kGadgetListBox: gadget = new (std::nothrow) CListBox; break;
    case kGadgetProgressBar: gadget = new (std::nothrow) CProgressBar; break;
    case kGadgetClickTextButton: gadget = new (std::nothrow) CClickTextButton; break;
    default: return nullptr;
    }
    if (!gadget)
        return nullptr;
    gadget->Init(window, record, previous);
    // Without a previous gadget this one starts the window's chain; Init has linked the others.
    if (!previous)
        window->FirstGadget = gadget;
    // Init may have appended a scroll bar. The caller needs the true end of the chain, or the next
    // gadget would be linked over the bar.
    while (gadget->Next)
        gadget = gadget->Next;
    return gadget;
}

void CGuiManager::RepeatLastGadget(CWindow* window, CButton* last, const GadgetDescription& record, void* owner)
{
    if (!window->OnCount || !last)
        return;
    int64_t count = window->OnCount(window, 0, owner);
    QvRect rect;
    window->GetRect(rect);
    // The window's area caps the count at one item per 128 x 128 units: 512 x 256 gives 131072 /
    // 16384 = 8. The 64-bit product keeps large sizes from overflowing.
    const int64_t area = int64_t(rect.right - rect.left) * int64_t(rect.bottom - rect.top);
    const int64_t limit = area / 16384;
    if (count > limit)
        count = limit;
    GadgetDescription copy = record;
    // Starts at 1 because the table's own record is already the first item. With Value1 10 and a
    // count of 4, the copies get 11, 12 and 13; a count of 1 or less adds none. Everything else,
    // the position included, stays the same in each copy.
    for (int64_t n = 1; n < count; ++n) {
        // An item index; a table's largest one wraps rather than overflows.
        copy.Value1 = int32_t(uint32_t(copy.Value1) + 1u);
        CButton* built = CreateGadget(window, copy, last);
        if (built)
            last = built;
    }
}

void CGuiManager::DeleteGadgets()
{
    CWindow* window = RootWindow.Next;
    while (window) {
        CButton* gadget = window->FirstGadget;
        while (gadget) {
            // The link is read before the delete, since it lies in the object being freed. Scroll
            // bars are in the same chain and go with it.
            CButton* next = gadget->Next;
            delete gadget;
            gadget = next;
        }
        CWindow* next = window->Next;
        delete window;
        window = next;
    }
    RootWindow.Next = nullptr;
    LastWindow = &RootWindow;
    ProcessedWindow = nullptr;
    // These pointers refer to gadgets just freed, so they must be cleared before another event or
    // update reads them.
    ActiveGadget = nullptr;
    HoveredGadget = nullptr;
    HoveredTooltipGadget = nullptr;
    TextGadget = nullptr;
    EndEntry();
    TextCommitted = 0;
    PendingClick = 0;
    LeftButton = RightButton = MiddleButton = 0;
}

// ---- conversions ------------------------------------------------------------------------

void CGuiManager::VirtualToScreenPoint(QvPoint& out, const QvPoint& point) const
{
    // The product is taken in 64 bits and the division drops the fraction, so a round trip can
    // lose a pixel: on a screen 800 wide, x 799 becomes 2556 and comes back as 798.
    out.x = int32_t(int64_t(point.x) * ScreenWidth / kVirtualWidth);
    out.y = int32_t(int64_t(point.y) * ScreenHeight / kVirtualHeight);
}

void CGuiManager::ScreenToVirtualPoint(QvPoint& out, const QvPoint& point) const
{
    // Before a screen mode is set there is no screen to measure against.
    out.x = ScreenWidth > 0 ? int32_t(int64_t(point.x) * kVirtualWidth / ScreenWidth) : 0;
    out.y = ScreenHeight > 0 ? int32_t(int64_t(point.y) * kVirtualHeight / ScreenHeight) : 0;
}

void CGuiManager::VirtualToScreenRect(QvRect& out, const QvRect& rect) const
{
    // The corners are converted rather than the size, so rectangles that share an edge in virtual
    // units still share it on the screen.
    QvPoint topLeft, bottomRight;
    VirtualToScreenPoint(topLeft, {rect.left, rect.top});
    VirtualToScreenPoint(bottomRight, {rect.right, rect.bottom});
    out.Set(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
}

void CGuiManager::GetPointerPosition(QvPoint& out)
{
    RefreshScreenSize();
    QvPoint screen;
    GetDisplay().GetMousePosition(screen.x, screen.y);
    ScreenToVirtualPoint(out, screen);
}

// ---- input ------------------------------------------------------------------------------

int32_t CGuiManager::UpdatePointerPosition()
{
    RefreshScreenSize();
    PointerOverGui = 0;
    QvPoint p;
    ScreenToVirtualPoint(p, Pointer);
    for (CWindow* window = RootWindow.Next; window; window = window->Next) {
        if (!window->Visible || !window->HitTest(p))
            continue;
        // An ordinary window takes the pointer at once and hides whatever lies behind it.
        if (!window->PassThrough)
            return 1;
        // A pass-through window without gadgets is skipped and the search goes on behind it; one
        // with gadgets settles the answer itself, even when it is 0.
        if (!window->FirstGadget)
            continue;
        int32_t hovered = 0;
        // The loop does not stop at the first hit, so the Hover of every enabled gadget in the
        // window is brought up to date.
        for (CButton* gadget = window->FirstGadget; gadget; gadget = gadget->Next)
            if (gadget->Enabled != 0 && gadget->UpdateHover(p))
                hovered = 1;
        return hovered;
    }
    return 0;
}

int32_t CGuiManager::Update(void* owner)
{
    m_owner = owner;
    RefreshScreenSize();
    PointerOverGui = 0;
    HoveredGadget = nullptr;
    HoveredTooltipGadget = nullptr;
    GetDisplay().GetMousePosition(Pointer.x, Pointer.y);
    const int32_t result = UpdatePointerPosition();
    QvPoint p;
    ScreenToVirtualPoint(p, Pointer);
    // Forcing the capture each frame sends all clicks to the entry's gadget and keeps them from
    // other windows.
    if (ModalTextEntry == 1)
        ActiveGadget = TextGadget;

    // A new press is tested at ClickPoint, where the button event happened, because the pointer
    // may have moved since.
    if (PendingClick && !ActiveGadget) {
        for (CWindow* window = RootWindow.Next; window; window = window->Next) {
            // PointerOverGui serves here as the mark that a window has taken the click, so the
            // windows behind it are passed over.
            if (!window->Visible || PointerOverGui || !window->HitTest(ClickPoint))
                continue;
            PointerOverGui = 1;
            ProcessedWindow = window;
            for (CButton* gadget = window->FirstGadget; gadget; gadget = gadget->Next) {
                if (gadget->Enabled == 0)
                    continue;
                gadget->UpdateHover(ClickPoint);
                // Only Enabled 1 is pressed. Once a gadget keeps the capture the rest get no
                // input, but one that answers none leaves the click open to later gadgets under
                // the same point.
                if (gadget->HitTest(ClickPoint) && gadget->Enabled == 1 && !ActiveGadget) {
                    if (!gadget->IsSlider())
                        PlayGadgetSound(1, gadget->SoundIndex, 0);
                    ActiveGadget = gadget->MouseInput(owner);
                }
            }
            PendingClick = 0;
        }
    } else if (ActiveGadget) {
        // The captured gadget gets input every frame, with or without a new event. It is
        // remembered here because its release sound is needed after ActiveGadget has been
        // overwritten.
        CButton* gadget = ActiveGadget;
        ActiveGadget = gadget->MouseInput(owner);
        if (PendingClick && !ActiveGadget && !gadget->IsSlider())
            PlayGadgetSound(0, gadget->SoundIndex, 0);
    }

    for (CWindow* window = RootWindow.Next; window; window = window->Next) {
        if (!window->Visible)
            continue;
        ProcessedWindow = window;
        if (window->HitTest(p)) {
            PointerOverGui = 1;
            window->Hover = 1;
            for (CButton* gadget = window->FirstGadget; gadget; gadget = gadget->Next) {
                // The frame callback runs before the hover test, so a change it makes to Enabled
                // counts in the same frame. It also runs for gadgets of visible windows away from
                // the pointer.
                if (gadget->OnFrame)
                    gadget->OnFrame(gadget, owner);
                if (gadget->Enabled != 0 && gadget->UpdateHover(p)) {
                    // Later matches replace earlier ones, so where gadgets overlap the one further
                    // along the lists is reported.
                    HoveredGadget = gadget;
                    if (gadget->TooltipId != 0)
                        HoveredTooltipGadget = gadget;
                }
            }
            PendingClick = 0;
        } else {
            window->Hover = 0;
            for (CButton* gadget = window->FirstGadget; gadget; gadget = gadget->Next) {
                if (gadget->OnFrame)
                    gadget->OnFrame(gadget, owner);
                // The captured gadget keeps its state, so a press or drag survives the pointer
                // leaving the window.
                if (gadget != ActiveGadget) {
                    gadget->Hover = 0;
                    gadget->State = 0;
                    gadget->RightState = 0;
                }
            }
        }
    }
    ProcessedWindow = nullptr;
    return result;
}

int32_t CGuiManager::MouseButtonEvent(int32_t x, int32_t y, int32_t button, int32_t state)
{
    RefreshScreenSize();
    QvPoint point;
    ScreenToVirtualPoint(point, {x, y});
    // Only one event is held: a second one before the next Update replaces the point, while each
    // button field keeps its own latest state.
    auto take = [&] {
        ClickPoint = point;
        PendingClick = 1;
        if (button == kGuiLeftButton)
            LeftButton = state;
        else if (button == kGuiRightButton)
            RightButton = state;
        else if (button == kGuiMiddleButton)
            MiddleButton = state;
        return 1;
    };
    // A captured gadget takes the event wherever the pointer is, so a release outside its window
    // still reaches it.
    if (ActiveGadget) {
        ActiveGadget->UpdateHover(point);
        return take();
    }
    // While an entry runs and nothing is captured, the event is reported as taken but not
    // recorded, so no gadget sees it.
    if (TextEntryActive || NumberEntryActive)
        return 1;
    for (CWindow* window = RootWindow.Next; window; window = window->Next) {
        if (!window->Visible || !window->HitTest(point))
            continue;
        if (window->PassThrough && window->FirstGadget) {
            for (CButton* gadget = window->FirstGadget; gadget; gadget = gadget->Next)
                if (gadget->Enabled != 0 && gadget->HitTest(point))
                    return take();
            return 0;
        }
        return take();
    }
    return 0;
}

void CGuiManager::EndEntry()
{
    // TextGadget and the edit buffer are left alone, so they can still be read after the entry has
    // ended.
    TextEntryActive = 0;
    NumberEntryActive = 0;
    ModalTextEntry = 0;
    AllowAnyCharacter = 0;
}

void CGuiManager::AppendCharacter(char16_t character)
{
    // The room is at most 127, so the terminator written after the character lands at index 127 at
    // the furthest.
    if (!TextGadget || EditLength >= EntryRoom(TextGadget))
        return;
    EditBuffer[EditLength++] = character;
    EditBuffer[EditLength] = 0;
}

void CGuiManager::KeyInput(char16_t character, void*)
{
    if (TextEntryActive) {
        // Escape drops the edit buffer: the gadget gets its saved text back when RestoreIfEmpty is
        // set and is otherwise left as it is. TextCommitted is not set, which tells this ending
        // from Enter.
        if (character == 27) {
            if (TextGadget && TextGadget->RestoreIfEmpty)
                TextGadget->SetText(TextGadget->SavedText);
            EndEntry();
        } else if (character == 13) {
            if (TextGadget) {
                if (TextGadget->RestoreIfEmpty && EditLength == 0)
                    TextGadget->SetText(TextGadget->SavedText);
                else
                    TextGadget->SetText(EditBuffer);
            }
            TextCommitted = 1;
            EndEntry();
        } else if (character == 8) {
            if (EditLength > 0)
                EditBuffer[--EditLength] = 0;
        } else {
            if (character < 20 || !IsCharacterAvailable(character))
                return;
            // File-name characters are checked only in a modal entry, and only while
            // AllowAnyCharacter is 0.
            if (ModalTextEntry && !AllowAnyCharacter && !IsFileNameCharacter(character))
                return;
            AppendCharacter(character);
        }
        return;
    }
    // A number entry takes digits only; Enter, Escape and backspace have no effect on it here.
    if (NumberEntryActive && character >= u'0' && character <= u'9')
        AppendCharacter(character);
}

void CGuiManager::SetText(const char16_t* text)
{
    int32_t length = 0;
    // A null text empties the buffer. The gadget's own LengthLimit is not applied, so a longer
    // text is kept and typing is refused until it has been shortened.
    while (text && text[length] && length < kGuiTextCapacity - 1) {
        EditBuffer[length] = text[length];
        ++length;
    }
    EditBuffer[length] = 0;
    EditLength = length;
}

CWindow* CGuiManager::FindWindow(int32_t id) const
{
    for (CWindow* window = RootWindow.Next; window; window = window->Next)
        if (window->Id == id)
            return window;
    return nullptr;
}

// ---- drawing and sound ------------------------------------------------------------------

int32_t CGuiManager::Draw(void* owner)
{
    m_owner = owner;
    RefreshScreenSize();
    // Walks back from the last window so that the first of the table is painted over the others.
    // Gadgets go in chain order, later ones over earlier ones.
    for (CWindow* window = LastWindow; window && window != &RootWindow; window = window->Previous) {
        if (!window->Visible)
            continue;
        ProcessedWindow = window;
        if (window->OnDraw)
            window->OnDraw(window, owner);
        else
            window->Draw();
        for (CButton* gadget = window->FirstGadget; gadget; gadget = gadget->Next) {
            if (gadget->OnDraw)
                gadget->OnDraw(gadget, owner);
            else
                gadget->Draw(owner);
        }
    }
    ProcessedWindow = nullptr;
    return 1;
}

void CGuiManager::PlayGadgetSound(int32_t pressed, int32_t soundIndex, int32_t partOffset)
{
    // Index 0 is refused before the offset is added; otherwise the parts of a silent slider would
    // play rows 1 to 4.
    if (soundIndex == 0)
        return;
    const int64_t row = int64_t(soundIndex) + partOffset;
    // The end row is refused as well: index 33 with offset 4 gives 37 and plays nothing.
    if (row < 0 || row >= kGadgetSoundRowCount)
        return;
    const GadgetSoundRow& entry = GetGadgetSoundTable()[row];
    const int32_t sample = pressed == 1 ? entry.PressSample : entry.ReleaseSample;
    if (sample == 0)
        return;
    if (CSoundSystemInterface* sound = GetSoundSystem())
        sound->PlaySound(0, entry.BankHandle, sample);
}

void CGuiManager::ClearPressedGadget()
{
    // A running entry is not ended by this, and a modal one captures its gadget again at the next
    // Update.
    ActiveGadget = nullptr;
    PendingClick = 0;
    LeftButton = RightButton = MiddleButton = 0;
}
