#pragma once
// IME::CIME: East-Asian text entry through the system's input method. While
// attached to a window it takes the input method's composition and
// candidate messages away from the window's own procedure, keeps the
// composition and the candidate lists as 16-bit strings, limits the
// composition's length and hands finished characters on as message 1040
// (one 16-bit character), which the game's window procedure turns into an
// ordinary character. The text entries draw the composition and the
// numbered candidate page themselves from the queries here. Where the
// system has no input method Attach answers -1 and entries take ordinary
// characters.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/InputMethod.h"
#include "platform/Window.h"

namespace IME {

// The wide character of a double-byte result, passed on to the window.
inline constexpr uint32_t kWideCharMessage = 1040;
// The longest composition kept (characters).
inline constexpr uint32_t kMaxCompositionLength = 12;
// Candidate lists an input method may name (bits of a notification).
inline constexpr int32_t kCandidateListSlots = 32;
// WM_IME_SETCONTEXT's second parameter keeps these bits: the input
// method's own composition and candidate windows stay hidden.
inline constexpr uintptr_t kSetContextMask = 0x7ffffff0u;
// Queue looks for the trail byte of a double-byte character.
inline constexpr int32_t kTrailByteLooks = 10;
// The composition read's buffer; at most one byte less is kept.
inline constexpr uint32_t kCompositionReadBytes = 64;
// An input method whose description starts so keeps its composition when
// the composition is cut (16 characters compared).
inline constexpr const char* kKeepCompositionDescription = "Microsoft IME 98";
// A change count no list reaches (they count up from 0).
inline constexpr uint32_t kNoChangeCount = 0xfefefee;

// One candidate list as the input method last reported it.
struct CandidateListSlot {
    uint32_t ChangeCount = 0;   // +1 at every read
    uint32_t PageSize = 0;      // candidates
    uint32_t PageStart = 0;
    uint32_t Selection = 0;
    std::vector<std::u16string> Candidates;
};

class CIME {
public:
    CIME();
    virtual ~CIME();
    CIME(const CIME&) = delete;
    CIME& operator=(const CIME&) = delete;

    // 0 when attached, -1 when already attached, no context can be made,
    // the window is attached by another object or its procedure cannot be
    // replaced. A failure leaves the window's context as it was.
    int32_t Attach(platform::WindowHandle window);
    // Closes the input method and gives the window back its procedure and
    // context; nothing when not attached.
    void Detach();
    bool IsAttached() const { return Window != nullptr; }
    // n when below 12 (unsigned), else 12.
    void SetMaxCompositionLength(uint32_t n);
    const std::u16string& GetCompositionText() const { return Composition; }

    // The displayed page of the open list (each query first brings it up
    // to date): its strings, string n (empty when none) and the selection
    // within the page.
    int32_t GetCandidateCount();
    const std::u16string& GetCandidate(int32_t n);
    int32_t GetSelectedCandidate();
    // Drops the page's strings (the object's end).
    void FreeCandidates();

    intptr_t WindowProc(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    void OnComposition(platform::WindowHandle window, uint32_t flags);
    void OnSetOpenStatus(platform::WindowHandle window);
    void OnOpenCandidate(platform::WindowHandle window, uint32_t lists);
    void OnChangeCandidate(platform::WindowHandle window, uint32_t lists);
    void OnCloseCandidate(uint32_t lists);
    // Reads list i of the context into its slot; 1 when the input method
    // had a well-formed list.
    int32_t ReadCandidateList(platform::InputContext context, int32_t index);
    void RefreshCandidatePage();

    // The fields, in order.
    int32_t ChangeState = 0;            // 1 a list closed, 2 a list was read; the owner may clear it
    std::u16string Composition;
    std::u16string Result;
    std::u16string Spare;
    std::vector<CandidateListSlot> CandidateLists;   // none until a list opens, then 32
    platform::WindowHandle Window = nullptr;
    platform::WindowProc PreviousWindowProcedure = nullptr;
    int32_t OpenList = -1;
    uint32_t MaxCompositionLength = kMaxCompositionLength;
    platform::InputContext InputContext = 0;
    // The page as displayed.
    int32_t PageSelection = 0;
    std::vector<std::u16string> CandidatePage;
    uint32_t LastChangeCount = kNoChangeCount;  // the first query builds the page

private:
    intptr_t PassOn(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    // Reads a composition string; false (the old string kept) on failure.
    bool ReadCompositionString(platform::InputContext context, uint32_t index, std::u16string& out);
    void OnChar(platform::WindowHandle window, uintptr_t wParam, intptr_t lParam);
};

// The procedure attached windows run: the attaching object's WindowProc,
// or the default procedure for a window no object holds.
intptr_t ImeSubclassWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// How many windows are attached (test hook).
size_t ImeWindowMapSize();

} // namespace IME
