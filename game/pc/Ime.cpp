/*
 * Takes over a window's text input so that the program can show the composition and candidate list
 * itself. Attach gives the window an input context and a replacement procedure, and records the
 * object in a map shared by all of them. ImeSubclassWindowProc finds the object there and hands it
 * each message; WindowProc then updates the strings and candidate slots or passes the message on.
 * The candidate getters build their page on demand, when a slot's change count has moved. Detach
 * restores the window and must come before the context is destroyed, as the destructor does.
 */
#include "game/pc/Ime.h"

#include <cstring>
#include <map>

#include "library/Log.h"

using namespace platform;

namespace IME {
namespace {

// The window's previous context when the object had none (nothing to put
// back at detach).
constexpr InputContext kNoPreviousContext = InputContext(-1);

// One entry for each attached window. The owner is a plain pointer, so an object must detach
// before it goes away; its destructor sees to that.
struct ImeWindowEntry {
    CIME* Owner = nullptr;
    InputContext PreviousContext = 0;
};

// Shared by every object: created on first use, lives to the program's end.
std::map<WindowHandle, ImeWindowEntry>& ImeWindowMap()
{
    // Allocated and not deleted, so no destructor runs on the map at exit and an object destroyed
    // late can still detach.
    static auto* map = new std::map<WindowHandle, ImeWindowEntry>();
    return *map;
}

uint32_t ReadU32(const uint8_t* bytes)
{
    // Least significant byte first, whatever the data's alignment: 2C 01 00 00 reads as 300.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

std::u16string ToWide(const char* text, int32_t bytes)
{
    // Counted first, then filled.
    const int32_t n = MultiByteToWideChar(text, bytes, nullptr, 0);
    // A count of 0 or less, from empty input or a failed conversion, yields an empty string.
    std::u16string out(size_t(n > 0 ? n : 0), u'\0');
    if (n > 0)
        MultiByteToWideChar(text, bytes, out.data(), n);
    return out;
}

} // namespace

CIME::CIME() = default;

CIME::~CIME()
{
    // The window must let go of the context before it is destroyed below.
    Detach();
    if (InputContext)
        ImmDestroyContext(InputContext);
    InputContext = 0;
    FreeCandidates();
}

// Returns 0 on success and -1 on failure. An object holds one window at a time, and a window has
// one object. Each failure after the context is associated puts the earlier context back; the
// created context is kept for another try.
int32_t CIME::Attach(WindowHandle window)
{
    if (Window)
        return -1;
    if (!InputContext) {
        InputContext = ImmCreateContext();
        if (!InputContext)
            return -1;
    }
    // The limit starts over here, so SetMaxCompositionLength has to be called after Attach to have
    // an effect.
    MaxCompositionLength = kMaxCompositionLength;
    Window = nullptr;
    const platform::InputContext previous = ImmAssociateContext(window, InputContext);
    auto& map = ImeWindowMap();
    if (map.count(window)) {
        // Another object holds the window: its context goes back.
        ImmAssociateContext(window, previous);
        return -1;
    }
    // The entry must exist before the procedure is replaced: a message arriving in between looks
    // for its owner here.
    map[window] = ImeWindowEntry{this, previous};
    platform::WindowProc old = nullptr;
    if (!ReplaceAppWindowProc(window, &ImeSubclassWindowProc, &old)) {
        map.erase(window);
        ImmAssociateContext(window, previous);
        return -1;
    }
    PreviousWindowProcedure = old;
    Window = window;
    return 0;
}

// Closes the input method while the object's own context is still on the window, then puts back
// the procedure and the earlier context, and removes the entry last. Without a window it does
// nothing, so repeated calls do no harm. InputContext stays for a later Attach.
void CIME::Detach()
{
    if (!Window)
        return;
    const WindowHandle window = Window;
    if (const platform::InputContext context = ImmGetContext(window)) {
        ImmSetOpenStatus(context, false);
        ImmReleaseContext(window, context);
    }
    ReplaceAppWindowProc(window, PreviousWindowProcedure, nullptr);
    auto& map = ImeWindowMap();
    auto found = map.find(window);
    if (found != map.end()) {
        if (found->second.PreviousContext != kNoPreviousContext)
            ImmAssociateContext(window, found->second.PreviousContext);
        map.erase(found);
    }
    Window = nullptr;
    PreviousWindowProcedure = nullptr;
}

void CIME::SetMaxCompositionLength(uint32_t n)
{
    MaxCompositionLength = n < kMaxCompositionLength ? n : kMaxCompositionLength;
}

// Uses the procedure the window had before Attach, or the default one while none is stored.
intptr_t CIME::PassOn(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (PreviousWindowProcedure)
        return PreviousWindowProcedure(window, message, wParam, lParam);
    return DefaultWindowProc(window, message, wParam, lParam);
}

// Joins the two bytes of a double-byte character, which arrive as separate messages, into one wide
// character message. Single bytes go on unchanged.
void CIME::OnChar(WindowHandle window, uintptr_t wParam, intptr_t lParam)
{
    const uint8_t lead = uint8_t(wParam & 0xFF);
    if (!IsDBCSLeadByte(lead)) {
        PassOn(window, WM_CHAR, wParam, lParam);
        return;
    }
    // The trail byte is the window's next character message; it is looked
    // for a few times only, never waited for.
    for (int32_t look = 0; look < kTrailByteLooks; ++look) {
        WindowMessage next;
        // The message is looked at without being removed, so one that belongs elsewhere stays in
        // the queue. It is taken out only after the window and the kind match.
        if (!PeekWindowMessage(next, false))
            continue;
        if (next.window != window || next.message != WM_CHAR)
            continue;
        PeekWindowMessage(next, true);
        const char bytes[2] = {char(lead), char(next.wParam & 0xFF)};
        char16_t wide[2] = {};
        // Only a pair that makes exactly one UTF-16 unit is sent on; for another result both bytes
        // are dropped.
        if (MultiByteToWideChar(bytes, 2, wide, 2) == 1)
            PassOn(window, kWideCharMessage, uintptr_t(wide[0]), lParam);
        return;
    }
    // No trail byte came: the lead byte is dropped.
}

// Returning 1 here ends a message's handling, which keeps it from the window's earlier procedure
// and the default one. What isn't picked out goes to PassOn.
intptr_t CIME::WindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case WM_CHAR:
        OnChar(window, wParam, lParam);
        return 0;
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_CONTROL:
    case WM_IME_COMPOSITIONFULL:
        return 1;
    case WM_IME_ENDCOMPOSITION:
        Composition.clear();
        return 1;
    case WM_IME_COMPOSITION:
        OnComposition(window, uint32_t(lParam));
        // Goes straight to the default handling and passes over the window's earlier procedure.
        return DefaultWindowProc(window, message, wParam, lParam);
    case WM_IME_SETCONTEXT:
        // With this message lParam says which input method windows may be shown; the mask removes
        // bits before the message goes on.
        return PassOn(window, message, wParam, intptr_t(uintptr_t(lParam) & kSetContextMask));
    case WM_IME_NOTIFY:
        switch (wParam) {
        case IMN_OPENCANDIDATE:
            OnOpenCandidate(window, uint32_t(lParam));
            return 1;
        case IMN_CHANGECANDIDATE:
            OnChangeCandidate(window, uint32_t(lParam));
            return 1;
        case IMN_CLOSECANDIDATE:
            OnCloseCandidate(uint32_t(lParam));
            return 1;
        case IMN_SETOPENSTATUS:
            OnSetOpenStatus(window);
            return 1;
        default:
            return PassOn(window, message, wParam, lParam);
        }
    default:
        return PassOn(window, message, wParam, lParam);
    }
}

// On an error it returns false and leaves the output as it was. One byte of the buffer is held
// back for the terminator, and the text is converted by its count.
bool CIME::ReadCompositionString(platform::InputContext context, uint32_t index, std::u16string& out)
{
    char buffer[kCompositionReadBytes] = {};
    const int32_t read = ImmGetCompositionStringA(context, index, buffer, kCompositionReadBytes - 1);
    if (read < 0)
        return false;
    const int32_t kept = read < int32_t(kCompositionReadBytes - 1) ? read : int32_t(kCompositionReadBytes - 1);
    buffer[kept] = '\0';
    out = ToWide(buffer, kept);
    return true;
}

// Reads one string per message, with the result taking precedence over the composition. Flags of 0
// mean the composition is gone, so it is cleared. The context is released on each path that
// obtained it.
void CIME::OnComposition(WindowHandle window, uint32_t flags)
{
    const platform::InputContext context = ImmGetContext(window);
    if (!context)
        return;
    if (flags & GCS_RESULTSTR) {
        ReadCompositionString(context, GCS_RESULTSTR, Result);
    } else if (flags & GCS_COMPSTR) {
        ReadCompositionString(context, GCS_COMPSTR, Composition);
    } else {
        if (flags == 0)
            Composition.clear();
        ImmReleaseContext(window, context);
        return;
    }
    char description[17] = {};
    ImmGetDescriptionA(GetKeyboardLayout(0), description, sizeof description);
    // Only the first 16 characters are compared; the buffer's 17th byte is for the terminator.
    const bool keeps = std::strncmp(description, kKeepCompositionDescription, 16) == 0;
    // The limit counts UTF-16 units: with a limit of 10, a text of 12 is cut to its first 10. The
    // shortened text is written back so that the input method holds the same string, after a
    // cancel unless the description matched.
    if (Composition.size() > MaxCompositionLength) {
        Composition.resize(MaxCompositionLength);
        if (!keeps)
            ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_CANCEL, 0);
        const int32_t n = WideCharToMultiByte(Composition.data(), int32_t(Composition.size()), nullptr, 0);
        std::string narrow(size_t(n > 0 ? n : 0), '\0');
        if (n > 0)
            WideCharToMultiByte(Composition.data(), int32_t(Composition.size()), narrow.data(), n);
        ImmSetCompositionStringA(context, SCS_SETSTR, narrow.data(), uint32_t(narrow.size()), nullptr, 0);
    }
    ImmReleaseContext(window, context);
}

void CIME::OnSetOpenStatus(WindowHandle window)
{
    const platform::InputContext context = ImmGetContext(window);
    if (!context)
        return;
    // Closing removes the slots themselves along with their change counts. Opening needs no work
    // here.
    if (!ImmGetOpenStatus(context)) {
        CandidateLists.clear();
        OpenList = -1;
        Composition.clear();
        CompositionForm form;
        form.style = CFS_POINT;
        ImmSetCompositionWindow(context, form);
    }
    ImmReleaseContext(window, context);
}

// Bit i of the mask stands for list i, so 4 means list 2. The first named list that can be read
// becomes the open one and the rest are not read.
void CIME::OnOpenCandidate(WindowHandle window, uint32_t lists)
{
    const platform::InputContext context = ImmGetContext(window);
    if (!context)
        return;
    // Resizing adds missing slots and leaves existing ones, with their change counts, alone.
    CandidateLists.resize(kCandidateListSlots);
    for (int32_t i = 0; i < kCandidateListSlots; ++i) {
        if ((lists & (1u << i)) && ReadCandidateList(context, i)) {
            OpenList = i;
            ChangeState = 2;
            break;
        }
    }
    ImmReleaseContext(window, context);
}

// Rereads every list named in the mask but leaves OpenList alone, so a change doesn't switch the
// list shown.
void CIME::OnChangeCandidate(WindowHandle window, uint32_t lists)
{
    const platform::InputContext context = ImmGetContext(window);
    if (!context)
        return;
    CandidateLists.resize(kCandidateListSlots);
    for (int32_t i = 0; i < kCandidateListSlots; ++i)
        if ((lists & (1u << i)) && ReadCandidateList(context, i))
            ChangeState = 2;
    ImmReleaseContext(window, context);
}

void CIME::OnCloseCandidate(uint32_t lists)
{
    // Only slots that exist are emptied: before the first list opens there
    // are none.
    for (size_t i = 0; i < CandidateLists.size() && i < size_t(kCandidateListSlots); ++i) {
        if (!(lists & (1u << i)))
            continue;
        // Emptying a slot doesn't raise its change count; the page disappears because OpenList
        // becomes -1.
        CandidateLists[i].Candidates.clear();
        if (OpenList == int32_t(i))
            OpenList = -1;
    }
    ChangeState = 1;
}

// Returns 1 only when the whole list has been checked and stored. The slot is emptied and its
// count raised first, so a failed read leaves an empty list that the next refresh notices, not
// stale text.
int32_t CIME::ReadCandidateList(platform::InputContext context, int32_t index)
{
    if (index < 0 || size_t(index) >= CandidateLists.size())
        return 0;
    CandidateListSlot& slot = CandidateLists[size_t(index)];
    slot.Candidates.clear();
    ++slot.ChangeCount;
    // Without a buffer the call reports the size needed; the second call fills it.
    const uint32_t size = ImmGetCandidateListA(context, uint32_t(index), nullptr, 0);
    if (size == 0)
        return 0;
    if (size < kCandidateListHeaderBytes) {
        LogMessage("IME: candidate list %d of %u bytes has no header\n", index, size);
        return 0;
    }
    std::vector<uint8_t> bytes(size, 0);
    if (ImmGetCandidateListA(context, uint32_t(index), bytes.data(), size) == 0)
        return 0;
    const uint8_t* data = bytes.data();
    const uint32_t count = ReadU32(data + 8);
    // Every offset must lie inside what was reported, and every string must
    // end before the list's end.
    if (count > (size - kCandidateListHeaderBytes) / 4) {
        LogMessage("IME: candidate list %d names %u candidates in %u bytes\n", index, count, size);
        return 0;
    }
    // The check above bounds count, so this sum can't wrap and lies no further than the end of the
    // data.
    const uint32_t stringsStart = kCandidateListHeaderBytes + 4 * count;
    std::vector<std::u16string> candidates;
    candidates.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = ReadU32(data + kCandidateListHeaderBytes + 4 * i);
        // A string may not start inside the offset table, and the search for its end covers only
        // the bytes left.
        const void* end = offset >= stringsStart && offset < size ? std::memchr(data + offset, 0, size - offset)
                                                                  : nullptr;
        if (!end) {
            LogMessage("IME: candidate %u of list %d lies outside its %u bytes\n", i, index, size);
            return 0;
        }
        const int32_t length = int32_t(static_cast<const uint8_t*>(end) - (data + offset));
        candidates.push_back(ToWide(reinterpret_cast<const char*>(data + offset), length));
    }
    // Stored after every string has passed, so a bad entry can't leave half a list behind.
    slot.Selection = ReadU32(data + 12);
    slot.PageStart = ReadU32(data + 16);
    slot.PageSize = ReadU32(data + 20);
    slot.Candidates = std::move(candidates);
    return 1;
}

// Rebuilds the page of the open list only if the list was read again since the last build, so the
// getters can call it each time. With no open list the page is emptied.
void CIME::RefreshCandidatePage()
{
    if (OpenList < 0 || size_t(OpenList) >= CandidateLists.size()) {
        CandidatePage.clear();
        PageSelection = 0;
        // Slots made afresh count from 0 again: the next open list builds
        // its page whatever its count.
        LastChangeCount = kNoChangeCount;
        return;
    }
    const CandidateListSlot& list = CandidateLists[size_t(OpenList)];
    if (list.ChangeCount == LastChangeCount)
        return;
    LastChangeCount = list.ChangeCount;
    CandidatePage.clear();
    const uint32_t count = uint32_t(list.Candidates.size());
    uint32_t start = 0;
    uint32_t end = count;
    if (list.PageSize != 0 && count != 0) {
        // A selection at or past the end shows the last page.
        const uint32_t selection = list.Selection < count ? list.Selection : count - 1;
        // The page is the one holding the selection: with 23 candidates, pages of 9 and selection
        // 12, it runs from 9 up to 18. For selection 20 it starts at 18 and ends at 23.
        start = list.PageSize * (selection / list.PageSize);
        end = count - start < list.PageSize ? count : start + list.PageSize;
    }
    // A page size of 0 shows the whole list as one page.
    CandidatePage.reserve(end - start);
    for (uint32_t i = start; i < end; ++i) {
        const uint32_t n = i - start;
        std::u16string entry;
        if (n < 10) {
            // The first ten entries are labelled 1 to 9 and then 0, like the number keys; later
            // ones have no label.
            entry.push_back(char16_t(u'0' + (n + 1) % 10));
            entry.push_back(u':');
        }
        entry += list.Candidates[i];
        CandidatePage.push_back(std::move(entry));
    }
    // Made relative to the page and kept inside it: selection 12 on a page from 9 is 3. Signed
    // 64-bit values let an empty page give a last index of -1, which ends as 0.
    int64_t selection = int64_t(list.Selection) - int64_t(start);
    const int64_t last = int64_t(end) - int64_t(start) - 1;
    if (selection > last)
        selection = last;
    if (selection < 0)
        selection = 0;
    PageSelection = int32_t(selection);
}

int32_t CIME::GetCandidateCount()
{
    RefreshCandidatePage();
    return int32_t(CandidatePage.size());
}

// An index outside the page gives a shared empty string. The reference is to the page itself, so
// it holds only until the page is rebuilt; copy the text to keep it.
const std::u16string& CIME::GetCandidate(int32_t n)
{
    static const std::u16string none;
    RefreshCandidatePage();
    if (n < 0 || size_t(n) >= CandidatePage.size())
        return none;
    return CandidatePage[size_t(n)];
}

int32_t CIME::GetSelectedCandidate()
{
    RefreshCandidatePage();
    return PageSelection;
}

// Gives up the built page only; the candidate slots are untouched.
void CIME::FreeCandidates()
{
    CandidatePage.clear();
    CandidatePage.shrink_to_fit();
}

// One procedure serves all attached windows, telling them apart by the map. A window with no entry
// gets the default handling.
intptr_t ImeSubclassWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    auto& map = ImeWindowMap();
    auto found = map.find(window);
    if (found == map.end() || !found->second.Owner)
        return DefaultWindowProc(window, message, wParam, lParam);
    return found->second.Owner->WindowProc(window, message, wParam, lParam);
}

size_t ImeWindowMapSize()
{
    return ImeWindowMap().size();
}

} // namespace IME
