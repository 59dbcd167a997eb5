#pragma once
// The input method manager (East-Asian composition) in the vocabulary of
// the calls the game was written against: input contexts associated with
// windows, open status, composition and result strings, notifications,
// candidate lists in their packed byte form, the composition window and
// the input method's description; with the double-byte character tests and
// conversions of the system's narrow code page.
//
// Two back ends stand behind it. The real one is absent: no context can be
// made, so the callers take their "no input method" paths, and narrow text
// is Windows-1252 (no lead bytes). The fake one, chosen by a test hook like
// the headless input, keeps contexts, compositions and candidate lists that
// a test sets, posts the WM_IME_* messages and the lead and trail bytes of
// a committed result, and can switch the code page to a double-byte one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Window.h"

namespace platform {

// An input context (0 none).
using InputContext = uintptr_t;
// A keyboard layout (its input method's identity).
using KeyboardLayout = uintptr_t;

// Messages.
constexpr uint32_t WM_IME_STARTCOMPOSITION = 0x010D;
constexpr uint32_t WM_IME_ENDCOMPOSITION = 0x010E;
constexpr uint32_t WM_IME_COMPOSITION = 0x010F;
constexpr uint32_t WM_IME_SETCONTEXT = 0x0281;
constexpr uint32_t WM_IME_NOTIFY = 0x0282;
constexpr uint32_t WM_IME_CONTROL = 0x0283;
constexpr uint32_t WM_IME_COMPOSITIONFULL = 0x0284;

// WM_IME_NOTIFY's first parameter.
constexpr uintptr_t IMN_CHANGECANDIDATE = 0x0003;
constexpr uintptr_t IMN_CLOSECANDIDATE = 0x0004;
constexpr uintptr_t IMN_OPENCANDIDATE = 0x0005;
constexpr uintptr_t IMN_SETOPENSTATUS = 0x0008;

// WM_IME_COMPOSITION's flags and the string indexes.
constexpr uint32_t GCS_COMPSTR = 0x0008;
constexpr uint32_t GCS_RESULTSTR = 0x0800;
// A failed read of a composition string.
constexpr int32_t IMM_ERROR_GENERAL = -2;

// ImmNotifyIME and ImmSetCompositionStringA.
constexpr uint32_t NI_COMPOSITIONSTR = 0x0015;
constexpr uint32_t CPS_CANCEL = 0x0004;
constexpr uint32_t SCS_SETSTR = 0x0009;

// The composition window's style.
constexpr uint32_t CFS_POINT = 0x0002;
struct CompositionForm {
    uint32_t style = 0;
    int32_t x = 0;
    int32_t y = 0;
};

// The packed candidate list: six 32-bit words (size, style, count,
// selection, page start, page size), then count 32-bit offsets from the
// list's start, then the zero-ended narrow strings.
constexpr uint32_t kCandidateListHeaderBytes = 24;

enum class InputMethodBackend { Absent, Fake };
InputMethodBackend ActiveInputMethodBackend();
// Test hook: chooses the back end and forgets every context, association,
// string and list the fake held (the code page goes back to Windows-1252).
void SelectInputMethodBackend(InputMethodBackend backend);

// Contexts. Create answers 0 when none can be made (always on the absent
// back end); Associate answers the context the window had (0 none).
InputContext ImmCreateContext();
bool ImmDestroyContext(InputContext context);
InputContext ImmAssociateContext(WindowHandle window, InputContext context);
InputContext ImmGetContext(WindowHandle window);
bool ImmReleaseContext(WindowHandle window, InputContext context);
bool ImmGetOpenStatus(InputContext context);
bool ImmSetOpenStatus(InputContext context, bool open);
// The bytes of the composition (GCS_COMPSTR) or result (GCS_RESULTSTR)
// string copied into buffer (no terminator), at most bytes; with bytes 0
// the size it needs. Negative on failure.
int32_t ImmGetCompositionStringA(InputContext context, uint32_t index, void* buffer, uint32_t bytes);
bool ImmSetCompositionStringA(InputContext context, uint32_t index, const void* composition,
                              uint32_t compositionBytes, const void* reading, uint32_t readingBytes);
bool ImmNotifyIME(InputContext context, uint32_t action, uint32_t index, uint32_t value);
// The packed candidate list i: its size with buffer null or bytes 0, else
// the bytes copied (0 when it does not fit or there is no list).
uint32_t ImmGetCandidateListA(InputContext context, uint32_t index, void* buffer, uint32_t bytes);
bool ImmSetCompositionWindow(InputContext context, const CompositionForm& form);
// The layout's input method description, zero-ended, cut to bytes - 1;
// answers its length (0 when the layout has no input method).
uint32_t ImmGetDescriptionA(KeyboardLayout layout, char* buffer, uint32_t bytes);
KeyboardLayout GetKeyboardLayout(uint32_t thread);

// The system's narrow code page.
bool IsDBCSLeadByte(uint8_t byte);
// Narrow to 16-bit characters: the characters written (or, with out null,
// needed); 0 when they do not fit. A lead byte without its trail converts
// to nothing.
int32_t MultiByteToWideChar(const char* text, int32_t bytes, char16_t* out, int32_t outCount);
// 16-bit characters to narrow: the bytes written (or needed with out null);
// a character with no narrow form becomes '?'.
int32_t WideCharToMultiByte(const char16_t* text, int32_t count, char* out, int32_t outBytes);

// ---- The fake back end's test hooks -----------------------------------------
namespace fakeime {

// The description the keyboard layout's input method reports ("" none).
void SetDescription(const char* description);
// The double-byte code page (lead bytes 0x81 to 0x9F, trail bytes 0x40 to
// 0xFF, the characters from U+4E00 on) instead of Windows-1252.
void SelectDoubleBytePage(bool on);
// The narrow form of a character on the page in use (one or two bytes).
std::string Narrow(const std::u16string& text);
// The context's strings, as narrow bytes.
void SetComposition(InputContext context, const std::string& bytes);
void SetResult(InputContext context, const std::string& bytes);
// Every composition read answers IMM_ERROR_GENERAL while set.
void FailCompositionReads(bool fail);
// ImmCreateContext fails while set.
void FailContextCreation(bool fail);
// Candidate list i of a context, packed from its fields.
void SetCandidateList(InputContext context, uint32_t index, const std::vector<std::string>& candidates,
                      uint32_t selection, uint32_t pageStart, uint32_t pageSize);
// Candidate list i as raw bytes (its size word as the bytes say), and the
// size ImmGetCandidateListA reports for it (the byte count when 0).
void SetRawCandidateList(InputContext context, uint32_t index, const std::vector<uint8_t>& bytes,
                         uint32_t reportedSize = 0);
void ClearCandidateList(InputContext context, uint32_t index);

// What the callers did.
uint32_t CancelCount(InputContext context);
const std::string& LastSetComposition(InputContext context);
uint32_t SetCompositionCount(InputContext context);
CompositionForm LastCompositionWindow(InputContext context);
uint32_t LiveContextCount();

// Posts to the window what the input method would: the composition's
// start and WM_IME_COMPOSITION with GCS_COMPSTR after storing bytes.
void PostComposition(WindowHandle window, InputContext context, const std::string& bytes);
// A committed result: WM_IME_COMPOSITION with GCS_RESULTSTR, then one
// WM_CHAR per byte of the result (lead and trail bytes apart), then the
// composition's end.
void PostResult(WindowHandle window, InputContext context, const std::string& bytes);
// WM_IME_NOTIFY (command, lists).
void PostNotify(WindowHandle window, uintptr_t command, intptr_t lists);

} // namespace fakeime
} // namespace platform
