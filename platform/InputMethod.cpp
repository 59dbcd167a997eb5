/*
 * Simulates a system input method in memory, so that text entry can be driven with chosen
 * compositions, results and candidate lists. The Imm functions read and change one shared state,
 * while the fakeime functions fill it, post the matching window messages and report what the
 * program did. Selecting a back end wipes that state, so it comes before any other setup. With a
 * back end other than the fake one no context is ever found and the Imm calls answer 0, false or
 * an error. The two text conversions work either way, but use double-byte characters only with the
 * fake back end and its page switched on. No lock guards the state, so callers must not use it
 * from several threads at once.
 */
#include "platform/InputMethod.h"

#include <cstring>
#include <map>

namespace platform {
namespace {

// Windows-1252 bytes 0x80 to 0x9F; every other byte stands for the
// character of its own value. The five undefined bytes stand for the
// control characters of the same value, so every byte converts both ways.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The fake double-byte page: lead bytes 0x81..0x9F, trail bytes
// 0x40..0xFF, characters U+4E00 on, in lead-major order.
constexpr uint8_t kFirstLead = 0x81;
constexpr uint8_t kLastLead = 0x9F;
constexpr uint8_t kFirstTrail = 0x40;
// 0x100 - 0x40 gives 192 characters for each lead byte.
constexpr uint32_t kTrailsPerLead = 0x100 - kFirstTrail;
constexpr char16_t kFirstDoubleByteCharacter = 0x4E00;
// 31 leads of 192 trails make 5952 characters, U+4E00 to U+653F. Both conversions rely on these
// constants, so a change to the layout reaches both directions together.
constexpr uint32_t kDoubleByteCharacters = (kLastLead - kFirstLead + 1) * kTrailsPerLead;

// A reportedSize of 0 means the real length of bytes. Another value is what the size query
// answers, so a list can claim more or less than it holds.
struct CandidateListBytes {
    std::vector<uint8_t> bytes;
    uint32_t reportedSize = 0;
};

// What one context holds. The composition changes from both sides, by the tests and by the
// program, whereas lastSet, sets and cancels record only the program's calls, so a cancel empties
// composition but leaves lastSet readable.
struct FakeContext {
    bool open = false;
    std::string composition;
    std::string result;
    std::map<uint32_t, CandidateListBytes> lists;
    uint32_t cancels = 0;
    uint32_t sets = 0;
    std::string lastSet;
    CompositionForm window;
};

struct FakeState {
    InputMethodBackend backend = InputMethodBackend::Absent;
    bool doubleByte = false;
    bool failReads = false;
    bool failCreate = false;
    std::string description;
    // Starts above 0 because 0 stands for no context throughout.
    InputContext nextContext = 0x100;
    std::map<InputContext, FakeContext> contexts;
    // A window may map to 0, which reads the same as having no entry.
    std::map<WindowHandle, InputContext> associations;
};

// Kept to the program's end: objects destroyed at exit may still ask.
FakeState& State()
{
    static FakeState* state = new FakeState();
    return *state;
}

// Null for 0, for an unknown or destroyed handle, and whenever the fake back end is not selected.
// The pointer stays good while other contexts are added or removed, since map entries do not move,
// but not past the destruction of this context or a new back end selection.
FakeContext* Find(InputContext context)
{
    FakeState& s = State();
    if (s.backend != InputMethodBackend::Fake || context == 0)
        return nullptr;
    auto found = s.contexts.find(context);
    return found == s.contexts.end() ? nullptr : &found->second;
}

char16_t SingleByteToWide(uint8_t byte)
{
    if (byte >= 0x80 && byte < 0xA0)
        return kHighControls[byte - 0x80];
    return char16_t(byte);
}

// Leaves byte untouched when it answers false. The table is searched for whatever lies outside the
// two ranges that map to themselves: U+20AC is entry 0 and gives 0x80, U+0178 is entry 31 and
// gives 0x9F.
bool WideToSingleByte(char16_t c, uint8_t& byte)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        byte = uint8_t(c);
        return true;
    }
    for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] == c) {
            byte = uint8_t(0x80 + i);
            return true;
        }
    }
    return false;
}

// Low byte first, whatever the host's order: 0x0102 is stored as 02 01 00 00. The vector must
// already reach at + 4 bytes.
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

} // namespace

InputMethodBackend ActiveInputMethodBackend()
{
    return State().backend;
}

void SelectInputMethodBackend(InputMethodBackend backend)
{
    FakeState& s = State();
    // Drops contexts, associations, description, page and failure switches in one go. Handles
    // count from 0x100 again, so those from before the call must not be used after it.
    s = FakeState{};
    s.backend = backend;
}

InputContext ImmCreateContext()
{
    FakeState& s = State();
    if (s.backend != InputMethodBackend::Fake || s.failCreate)
        return 0;
    const InputContext context = s.nextContext++;
    s.contexts[context] = FakeContext{};
    return context;
}

bool ImmDestroyContext(InputContext context)
{
    if (!Find(context))
        return false;
    FakeState& s = State();
    s.contexts.erase(context);
    // Windows that still had this context fall back to none, so ImmGetContext does not hand out a
    // dead handle.
    for (auto& [window, associated] : s.associations)
        if (associated == context)
            associated = 0;
    return true;
}

InputContext ImmAssociateContext(WindowHandle window, InputContext context)
{
    FakeState& s = State();
    if (s.backend != InputMethodBackend::Fake || !window)
        return 0;
    // A window seen for the first time gets a slot holding 0, so its previous context reads as
    // none. Passing context 0 detaches the window without destroying anything.
    InputContext& slot = s.associations[window];
    const InputContext previous = slot;
    slot = context;
    return previous;
}

InputContext ImmGetContext(WindowHandle window)
{
    FakeState& s = State();
    if (s.backend != InputMethodBackend::Fake)
        return 0;
    auto found = s.associations.find(window);
    return found == s.associations.end() ? 0 : found->second;
}

// Contexts are not counted by user, so there is nothing to give back; the answer only tells
// whether the handle is live.
bool ImmReleaseContext(WindowHandle, InputContext context)
{
    return Find(context) != nullptr;
}

bool ImmGetOpenStatus(InputContext context)
{
    const FakeContext* c = Find(context);
    return c && c->open;
}

bool ImmSetOpenStatus(InputContext context, bool open)
{
    FakeContext* c = Find(context);
    if (!c)
        return false;
    c->open = open;
    return true;
}

// A null buffer or zero bytes asks for the length. Otherwise as much as fits is copied, without a
// terminator, and the copied count is returned: 5 bytes of text into a 3-byte buffer gives 3. The
// cut goes by bytes and can fall inside a double-byte character.
int32_t ImmGetCompositionStringA(InputContext context, uint32_t index, void* buffer, uint32_t bytes)
{
    FakeContext* c = Find(context);
    if (!c || State().failReads)
        return IMM_ERROR_GENERAL;
    const std::string* text = index == GCS_COMPSTR ? &c->composition : index == GCS_RESULTSTR ? &c->result : nullptr;
    if (!text)
        return IMM_ERROR_GENERAL;
    if (bytes == 0 || !buffer)
        return int32_t(text->size());
    const size_t n = text->size() < bytes ? text->size() : bytes;
    std::memcpy(buffer, text->data(), n);
    return int32_t(n);
}

bool ImmSetCompositionStringA(InputContext context, uint32_t index, const void* composition,
                              uint32_t compositionBytes, const void*, uint32_t)
{
    FakeContext* c = Find(context);
    if (!c || index != SCS_SETSTR)
        return false;
    // A null composition counts as empty text whatever length came with it, and is still recorded
    // as a set.
    c->composition.assign(static_cast<const char*>(composition), composition ? compositionBytes : 0);
    c->lastSet = c->composition;
    ++c->sets;
    return true;
}

bool ImmNotifyIME(InputContext context, uint32_t action, uint32_t index, uint32_t)
{
    FakeContext* c = Find(context);
    if (!c)
        return false;
    // Other requests on a live context are accepted and change nothing. A cancel is counted even
    // when the composition was already empty.
    if (action == NI_COMPOSITIONSTR && index == CPS_CANCEL) {
        c->composition.clear();
        ++c->cancels;
    }
    return true;
}

uint32_t ImmGetCandidateListA(InputContext context, uint32_t index, void* buffer, uint32_t bytes)
{
    FakeContext* c = Find(context);
    if (!c)
        return 0;
    auto found = c->lists.find(index);
    if (found == c->lists.end())
        return 0;
    const CandidateListBytes& list = found->second;
    // This size governs both the query and the buffer check below. With 40 bytes held and 100
    // reported, the caller must offer 100, gets 40 copied and is told 100.
    const uint32_t size = list.reportedSize ? list.reportedSize : uint32_t(list.bytes.size());
    if (!buffer || bytes == 0)
        return size;
    if (bytes < size)
        return 0;
    // Never more than the list holds: a reported size past the bytes
    // leaves the rest of the caller's buffer as it was.
    const size_t n = list.bytes.size() < size ? list.bytes.size() : size;
    std::memcpy(buffer, list.bytes.data(), n);
    return size;
}

bool ImmSetCompositionWindow(InputContext context, const CompositionForm& form)
{
    FakeContext* c = Find(context);
    if (!c)
        return false;
    c->window = form;
    return true;
}

uint32_t ImmGetDescriptionA(KeyboardLayout layout, char* buffer, uint32_t bytes)
{
    FakeState& s = State();
    if (s.backend != InputMethodBackend::Fake || layout == 0 || s.description.empty())
        return 0;
    if (!buffer || bytes == 0)
        return uint32_t(s.description.size());
    // One byte is kept for the terminator, which neither answer counts. For an 8-character
    // description the query gives 8, and a buffer of just 8 receives 7 characters, so a caller has
    // to allocate one more than the query says.
    const size_t n = s.description.size() < bytes - 1 ? s.description.size() : bytes - 1;
    std::memcpy(buffer, s.description.data(), n);
    buffer[n] = '\0';
    return uint32_t(n);
}

KeyboardLayout GetKeyboardLayout(uint32_t)
{
    // The absent back end's layout has no input method.
    return State().backend == InputMethodBackend::Fake ? KeyboardLayout(0x04110411) : KeyboardLayout(0x04090409);
}

bool IsDBCSLeadByte(uint8_t byte)
{
    const FakeState& s = State();
    return s.backend == InputMethodBackend::Fake && s.doubleByte && byte >= kFirstLead && byte <= kLastLead;
}

// With a null out the characters are only counted and outCount is ignored. Negative lengths are
// refused, so the caller must pass a real byte count. An output that is too small gives 0, though
// the characters that fitted have already been written.
int32_t MultiByteToWideChar(const char* text, int32_t bytes, char16_t* out, int32_t outCount)
{
    if (!text || bytes < 0)
        return 0;
    int32_t written = 0;
    for (int32_t i = 0; i < bytes; ++i) {
        const uint8_t byte = uint8_t(text[i]);
        char16_t c = 0;
        if (IsDBCSLeadByte(byte)) {
            // Only the lead is skipped, and the byte after it is then read by itself: 0x81 0x20
            // gives a single space.
            if (i + 1 >= bytes || uint8_t(text[i + 1]) < kFirstTrail)
                continue;  // a lead byte without its trail stands for nothing
            const uint8_t trail = uint8_t(text[++i]);
            // For 0x82 0x41 this is 0x4E00 + 1 * 192 + 1, which is U+4EC1.
            c = char16_t(kFirstDoubleByteCharacter + (byte - kFirstLead) * kTrailsPerLead + (trail - kFirstTrail));
        } else {
            c = SingleByteToWide(byte);
        }
        if (out) {
            if (written >= outCount)
                return 0;
            out[written] = c;
        }
        ++written;
    }
    return written;
}

// The reverse conversion, with the same counting pass for a null out. A character the page cannot
// express becomes a question mark, so each half of a surrogate pair yields one.
int32_t WideCharToMultiByte(const char16_t* text, int32_t count, char* out, int32_t outBytes)
{
    if (!text || count < 0)
        return 0;
    const bool doubleByte = State().backend == InputMethodBackend::Fake && State().doubleByte;
    int32_t written = 0;
    for (int32_t i = 0; i < count; ++i) {
        const char16_t c = text[i];
        uint8_t bytes[2] = {'?', 0};
        int32_t n = 1;
        if (doubleByte && c >= kFirstDoubleByteCharacter &&
            uint32_t(c - kFirstDoubleByteCharacter) < kDoubleByteCharacters) {
            // The last character, U+653F, has k = 5951: 5951 / 192 is 30 and the remainder 191,
            // giving 0x9F 0xFF.
            const uint32_t k = uint32_t(c - kFirstDoubleByteCharacter);
            bytes[0] = uint8_t(kFirstLead + k / kTrailsPerLead);
            bytes[1] = uint8_t(kFirstTrail + k % kTrailsPerLead);
            n = 2;
        } else if (!WideToSingleByte(c, bytes[0]) || (doubleByte && bytes[0] >= kFirstLead && bytes[0] <= kLastLead)) {
            // Also taken when the single byte would be a lead byte on the double-byte page. U+201A
            // maps to 0x82, which would join with the following byte when read back.
            bytes[0] = '?';
        }
        if (out) {
            // Checked for the whole character, so a pair is never split at the end of the output.
            if (written + n > outBytes)
                return 0;
            std::memcpy(out + written, bytes, size_t(n));
        }
        written += n;
    }
    return written;
}

namespace fakeime {

void SetDescription(const char* description)
{
    // Null or empty text makes ImmGetDescriptionA answer 0, as if the layout had no input method.
    State().description = description ? description : "";
}

void SelectDoubleBytePage(bool on)
{
    State().doubleByte = on;
}

// Measures first, then converts into a string of that size. The bytes follow the page in force at
// the call, so the page has to be selected beforehand.
std::string Narrow(const std::u16string& text)
{
    const int32_t n = WideCharToMultiByte(text.data(), int32_t(text.size()), nullptr, 0);
    std::string out(size_t(n), '\0');
    if (n > 0)
        WideCharToMultiByte(text.data(), int32_t(text.size()), out.data(), n);
    return out;
}

void SetComposition(InputContext context, const std::string& bytes)
{
    if (FakeContext* c = Find(context))
        c->composition = bytes;
}

void SetResult(InputContext context, const std::string& bytes)
{
    if (FakeContext* c = Find(context))
        c->result = bytes;
}

void FailCompositionReads(bool fail)
{
    // Makes length queries fail as well as copies, for every context, until switched off.
    State().failReads = fail;
}

void FailContextCreation(bool fail)
{
    State().failCreate = fail;
}

// Lays the list out as one block: header, one 32-bit offset per candidate, then the texts. For
// "ab" and "c" that is the header plus 8 bytes of offsets and 3 + 2 bytes of text, with the texts
// at header + 8 and header + 11.
void SetCandidateList(InputContext context, uint32_t index, const std::vector<std::string>& candidates,
                      uint32_t selection, uint32_t pageStart, uint32_t pageSize)
{
    const uint32_t count = uint32_t(candidates.size());
    uint32_t size = kCandidateListHeaderBytes + 4 * count;
    for (const std::string& text : candidates)
        size += uint32_t(text.size()) + 1;
    // The zero fill supplies the terminator after each text, which the copies below do not write.
    std::vector<uint8_t> bytes(size, 0);
    PutU32(bytes, 0, size);
    PutU32(bytes, 4, 1);  // the style: read, not used
    PutU32(bytes, 8, count);
    PutU32(bytes, 12, selection);
    PutU32(bytes, 16, pageStart);
    PutU32(bytes, 20, pageSize);
    uint32_t at = kCandidateListHeaderBytes + 4 * count;
    for (uint32_t i = 0; i < count; ++i) {
        PutU32(bytes, kCandidateListHeaderBytes + 4 * i, at);
        std::memcpy(bytes.data() + at, candidates[i].data(), candidates[i].size());
        at += uint32_t(candidates[i].size()) + 1;
    }
    SetRawCandidateList(context, index, bytes, 0);
}

// Stores the bytes unchecked in place of any list at that index, so malformed lists can be
// presented too.
void SetRawCandidateList(InputContext context, uint32_t index, const std::vector<uint8_t>& bytes,
                         uint32_t reportedSize)
{
    if (FakeContext* c = Find(context))
        c->lists[index] = CandidateListBytes{bytes, reportedSize};
}

void ClearCandidateList(InputContext context, uint32_t index)
{
    if (FakeContext* c = Find(context))
        c->lists.erase(index);
}

uint32_t CancelCount(InputContext context)
{
    const FakeContext* c = Find(context);
    return c ? c->cancels : 0;
}

// The reference is to the context's own string: a later set changes it, and destroying the context
// or selecting a back end ends it. Copy it to compare across such calls.
const std::string& LastSetComposition(InputContext context)
{
    static const std::string none;
    const FakeContext* c = Find(context);
    return c ? c->lastSet : none;
}

uint32_t SetCompositionCount(InputContext context)
{
    const FakeContext* c = Find(context);
    return c ? c->sets : 0;
}

CompositionForm LastCompositionWindow(InputContext context)
{
    const FakeContext* c = Find(context);
    return c ? c->window : CompositionForm{};
}

uint32_t LiveContextCount()
{
    return uint32_t(State().contexts.size());
}

void PostComposition(WindowHandle window, InputContext context, const std::string& bytes)
{
    // Stored before posting, so a handler that reads the composition on the message finds the new
    // text.
    SetComposition(context, bytes);
    PostWindowMessage(window, WM_IME_STARTCOMPOSITION, 0, 0);
    PostWindowMessage(window, WM_IME_COMPOSITION, 0, intptr_t(GCS_COMPSTR));
}

void PostResult(WindowHandle window, InputContext context, const std::string& bytes)
{
    SetResult(context, bytes);
    PostWindowMessage(window, WM_IME_COMPOSITION, 0, intptr_t(GCS_RESULTSTR));
    // The result also goes out as one WM_CHAR per byte, so a double-byte character arrives as two
    // messages. The cast to uint8_t keeps bytes from 0x80 up from being sign-extended into huge
    // values.
    for (char c : bytes)
        PostWindowMessage(window, WM_CHAR, uintptr_t(uint8_t(c)), 0);
    PostWindowMessage(window, WM_IME_ENDCOMPOSITION, 0, 0);
}

void PostNotify(WindowHandle window, uintptr_t command, intptr_t lists)
{
    PostWindowMessage(window, WM_IME_NOTIFY, command, lists);
}

} // namespace fakeime
} // namespace platform
