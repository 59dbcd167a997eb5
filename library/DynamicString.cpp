/*
 * Implements the growable string for both character widths. Assignments and appends go through
 * Put, explicit length changes go through SetLength, and FormatV builds its result in a separate
 * buffer first; all three take new memory from NewBuffer and finish by writing a zero at the new
 * length. The object therefore has a non-null, terminated buffer at every step between calls,
 * which the comparisons and searches rely on. Left, Right and Mid copy nothing: they return views
 * into the buffer, which a later change to the string can move or free.
 */
#include "library/DynamicString.h"

#include "library/StringHelpers.h"

#include <cstring>
#include <new>
#include <type_traits>

template <typename CharT>
CharT* QvDynamicStringTemplate<CharT>::NewBuffer(uint32_t n, uint32_t* capacity)
{
    // The limit is tested before rounding up, so neither CapacityFor nor the extra terminator
    // character can wrap 32 bits.
    if (n > kMaxLength) return nullptr;
    // Lengths 0 to 7 give capacity 8, while 8 already gives 16: an exact multiple still gets a
    // whole spare step.
    const uint32_t c = CapacityFor(n);
    // Zeroed, so characters a caller exposes by growing the length without
    // writing them read as zeros rather than as stale memory.
    CharT* buffer = new (std::nothrow) CharT[static_cast<size_t>(c) + 1]();
    if (buffer) *capacity = c;
    return buffer;
}

namespace {

template <typename CharT>
uint32_t TextLength(const CharT* text)
{
    const size_t n = StringLength(text);
    // Saturating instead of truncating keeps an overlong text above kMaxLength, so it is refused.
    // A plain cast would turn a length of 0x100000005 into 5.
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
}

} // namespace

template <typename CharT>
QvDynamicStringTemplate<CharT>::QvDynamicStringTemplate()
{
    m_data = NewBuffer(0, &m_capacity);
    // The fallback uses the throwing new, so construction either yields a real buffer or raises an
    // exception; m_data is never left null.
    if (!m_data) {
        m_data = new CharT[kGrowthStep + 1]();
        m_capacity = kGrowthStep;
    }
}

template <typename CharT>
QvDynamicStringTemplate<CharT>::QvDynamicStringTemplate(const CharT* text) : QvDynamicStringTemplate(View(text, TextLength(text)))
{
}

// The copy is sized from the other string's length, not its capacity: a 3-character string with
// capacity 64 is copied into a buffer of capacity 8.
template <typename CharT>
QvDynamicStringTemplate<CharT>::QvDynamicStringTemplate(const QvDynamicStringTemplate& other)
    : QvDynamicStringTemplate(View(other))
{
}

template <typename CharT>
QvDynamicStringTemplate<CharT>::QvDynamicStringTemplate(View view)
{
    m_data = NewBuffer(view.Length(), &m_capacity);
    if (m_data) {
        // An empty view may carry a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (view.Length()) std::memcpy(m_data, view.Data(), view.Length() * sizeof(CharT));
        m_length = view.Length();
    } else {
        // A view that is too long, or a failed allocation, ends as an empty string. The caller
        // gets no error and can only notice by checking Length().
        m_data = new CharT[kGrowthStep + 1]();
        m_capacity = kGrowthStep;
    }
}

template <typename CharT>
QvDynamicStringTemplate<CharT>::~QvDynamicStringTemplate()
{
    delete[] m_data;
}

template <typename CharT>
int QvDynamicStringTemplate<CharT>::SetLength(uint32_t n)
{
    if (n > kMaxLength) return -1;
    if (n > m_capacity) {
        uint32_t capacity = 0;
        CharT* buffer = NewBuffer(n, &capacity);
        if (!buffer) return -1;
        // Only m_length characters are copied, without the terminator; the new buffer is zeroed
        // and the write at index n below ends the text.
        std::memcpy(buffer, m_data, m_length * sizeof(CharT));
        delete[] m_data;
        m_data = buffer;
        m_capacity = capacity;
    }
    m_length = n;
    m_data[n] = 0;
    return 0;
}

// Shared by the assign and append methods. On refusal or lack of memory it returns -1 with the
// string untouched, but those methods return nothing, so their callers must compare lengths to
// detect it.
template <typename CharT>
int QvDynamicStringTemplate<CharT>::Put(bool append, const CharT* source, uint32_t count)
{
    const uint32_t at = append ? m_length : 0;
    // Written as a subtraction because at + count could wrap; at never exceeds kMaxLength, so the
    // right side cannot.
    if (count > kMaxLength - at) return -1;
    const uint32_t n = at + count;
    if (n > m_capacity) {
        // The old buffer stays alive until the source, which may lie in it,
        // has been copied.
        uint32_t capacity = 0;
        CharT* buffer = NewBuffer(n, &capacity);
        if (!buffer) return -1;
        if (at) std::memcpy(buffer, m_data, at * sizeof(CharT));
        if (count) std::memcpy(buffer + at, source, count * sizeof(CharT));
        delete[] m_data;
        m_data = buffer;
        m_capacity = capacity;
    } else if (count) {
        // Source and target may overlap, so this must be memmove: assigning Mid(2) of "abcdef" to
        // the same string slides "cdef" down to index 0.
        std::memmove(m_data + at, source, count * sizeof(CharT));
    }
    m_length = n;
    // The terminator goes in after the copy, since an earlier write could destroy a character of a
    // source inside this buffer.
    m_data[n] = 0;
    return 0;
}

template <typename CharT>
uint32_t QvDynamicStringTemplate<CharT>::FormatV(const CharT* format, va_list args)
{
    if (!format) {
        SetLength(0);
        return 0;
    }
    va_list measure;
    // A va_list can be walked only once, so the measuring pass and the writing pass each get their
    // own copy of args.
    va_copy(measure, args);
    const size_t needed = StringFormatV(static_cast<CharT*>(nullptr), 0, format, measure);
    va_end(measure);
    const uint32_t length = needed > kMaxFormattedLength ? kMaxFormattedLength : static_cast<uint32_t>(needed);
    // The arguments may point into this string's own buffer, so the text is
    // formatted into a buffer of its own and the old one is released only
    // afterwards.
    uint32_t capacity = 0;
    CharT* buffer = NewBuffer(length, &capacity);
    if (!buffer) {
        // Unlike Put, a failed allocation here empties the string instead of keeping the old text.
        SetLength(0);
        return 0;
    }
    va_list write;
    va_copy(write, args);
    StringFormatV(buffer, static_cast<size_t>(length) + 1, format, write);
    va_end(write);
    // With capacity 16, a 12-character result is copied into the present buffer, while a
    // 20-character one replaces it with a buffer of capacity 24.
    if (length <= m_capacity) {
        // Fits the present buffer, which shrinking never gives up.
        std::memcpy(m_data, buffer, (static_cast<size_t>(length) + 1) * sizeof(CharT));
        delete[] buffer;
    } else {
        delete[] m_data;
        m_data = buffer;
        m_capacity = capacity;
    }
    m_length = length;
    m_data[length] = 0;
    return m_length;
}

template <typename CharT>
uint32_t QvDynamicStringTemplate<CharT>::Format(const CharT* format, ...)
{
    va_list args;
    va_start(args, format);
    const uint32_t n = FormatV(format, args);
    va_end(args);
    return n;
}

template <typename CharT>
void QvDynamicStringTemplate<CharT>::AssignChar(CharT c)
{
    // Put would store the zero as a real character and leave a length of 1, so the empty case is
    // handled apart.
    if (c == 0) {
        SetLength(0);
        return;
    }
    Put(false, &c, 1);
}

template <typename CharT>
void QvDynamicStringTemplate<CharT>::AssignText(const CharT* text)
{
    if (!text) {
        SetLength(0);
        return;
    }
    Put(false, text, TextLength(text));
}

template <typename CharT>
void QvDynamicStringTemplate<CharT>::AssignView(View view)
{
    Put(false, view.Data(), view.Length());
}

template <typename CharT>
void QvDynamicStringTemplate<CharT>::AssignString(const QvDynamicStringTemplate& other)
{
    // Copying onto itself would change nothing. Otherwise the text is copied by length, so
    // embedded zeros survive and the two strings never share a buffer.
    if (&other == this) return;
    Put(false, other.m_data, other.m_length);
}

template <typename CharT>
void QvDynamicStringTemplate<CharT>::AppendText(const CharT* text)
{
    if (!text) return;
    Put(true, text, TextLength(text));
}

template <typename CharT>
void QvDynamicStringTemplate<CharT>::AppendChar(CharT c)
{
    if (c == 0) return;
    Put(true, &c, 1);
}

template <typename CharT>
void QvDynamicStringTemplate<CharT>::AppendString(View other)
{
    // Appending a string to itself works: 5 characters doubled to 10 exceed capacity 8, and the
    // old buffer is freed only after both halves are copied.
    Put(true, other.Data(), other.Length());
}

template <typename CharT>
CharT* QvDynamicStringTemplate<CharT>::GetBuffer(uint32_t n)
{
    // The pointer returned below holds until the buffer is next replaced. A caller who writes
    // fewer than n characters must call ReleaseBuffer to set the true length.
    if (SetLength(n) != 0) return nullptr;
    return m_data;
}

template <typename CharT>
void QvDynamicStringTemplate<CharT>::ReleaseBuffer(uint32_t n)
{
    // kMeasureBuffer lies above kMaxLength, so it can never be mistaken for a length SetLength
    // would accept.
    if (n == kMeasureBuffer) {
        uint32_t length = 0;
        while (length < m_capacity && m_data[length] != 0) ++length;
        SetLength(length);
    } else {
        SetLength(n);
    }
}

template <typename CharT>
bool QvDynamicStringTemplate<CharT>::Equals(View other) const
{
    if (other.Length() != m_length) return false;
    // The length test keeps memcmp away from the null pointer an empty view may hold.
    return m_length == 0 || std::memcmp(m_data, other.Data(), m_length * sizeof(CharT)) == 0;
}

template <typename CharT>
bool QvDynamicStringTemplate<CharT>::Equals(const CharT* text) const
{
    if (!text) return m_length == 0;
    for (uint32_t i = 0; i < m_length; ++i) {
        // The zero test stops at the end of a shorter text before anything past it is read. It
        // also means a string with an embedded zero equals no text.
        if (text[i] == 0 || text[i] != m_data[i]) return false;
    }
    return text[m_length] == 0;
}

template <typename CharT>
bool QvDynamicStringTemplate<CharT>::DiffersFromChar(CharT c) const
{
    // Reading m_data[0] is valid even when empty, as it is then the terminator; an empty string
    // thus differs from every character except zero.
    return m_length > 1 || m_data[0] != c;
}

template <typename CharT>
bool QvDynamicStringTemplate<CharT>::IsLessThan(View other) const
{
    using Unsigned = std::make_unsigned_t<CharT>;
    const uint32_t common = m_length < other.Length() ? m_length : other.Length();
    for (uint32_t i = 0; i < common; ++i) {
        // Plain char may be signed, which would sort 0xE9 (-23) before 'A'; as unsigned it is 233
        // and sorts after.
        const Unsigned a = static_cast<Unsigned>(m_data[i]);
        const Unsigned b = static_cast<Unsigned>(other[i]);
        if (a != b) return a < b;
    }
    return m_length < other.Length();
}

namespace {

template <typename CharT>
bool InSet(const CharT* set, CharT c)
{
    if (c == 0) return false;
    for (; *set; ++set) {
        if (*set == c) return true;
    }
    return false;
}

// Does no bounds check: callers must ensure that t characters remain from data. A t of 0 matches
// anywhere.
template <typename CharT>
bool MatchesAt(const CharT* data, const CharT* text, uint32_t t)
{
    for (uint32_t j = 0; j < t; ++j) {
        if (data[j] != text[j]) return false;
    }
    return true;
}

} // namespace

template <typename CharT>
int32_t QvDynamicStringTemplate<CharT>::Find(CharT c, uint32_t start) const
{
    if (c == 0) return -1;
    for (uint32_t i = start < m_length ? start : m_length; i < m_length; ++i) {
        if (m_data[i] == c) return static_cast<int32_t>(i);
    }
    return -1;
}

template <typename CharT>
int32_t QvDynamicStringTemplate<CharT>::Find(const CharT* text, uint32_t start) const
{
    if (!text) return -1;
    const uint32_t t = TextLength(text);
    const uint32_t from = start < m_length ? start : m_length;
    // Also keeps m_length - t in the loop from wrapping. An empty text passes and is found at
    // from, even when that is the end.
    if (t > m_length - from) return -1;
    for (uint32_t i = from; i <= m_length - t; ++i) {
        if (MatchesAt(m_data + i, text, t)) return static_cast<int32_t>(i);
    }
    return -1;
}

template <typename CharT>
int32_t QvDynamicStringTemplate<CharT>::ReverseFind(const CharT* text, int32_t start) const
{
    if (!text || m_length == 0) return -1;
    const uint32_t t = TextLength(text);
    // A text as long as the string is refused here, so searching "abc" for "abc" gives -1, whereas
    // Find gives 0.
    if (t >= m_length) return -1;
    const uint32_t last = m_length - t;
    uint32_t from = (start < 0 || static_cast<uint32_t>(start) > last) ? last : static_cast<uint32_t>(start);
    // Counts down through index 0 without an unsigned wrap. In "abcabc", "bc" is found at 4 by
    // default, and at 1 when start is 3.
    for (uint32_t i = from + 1; i-- > 0;) {
        if (MatchesAt(m_data + i, text, t)) return static_cast<int32_t>(i);
    }
    return -1;
}

template <typename CharT>
int32_t QvDynamicStringTemplate<CharT>::FindOneOf(const CharT* set, uint32_t start) const
{
    if (!set) return -1;
    for (uint32_t i = start < m_length ? start : m_length; i < m_length; ++i) {
        if (InSet(set, m_data[i])) return static_cast<int32_t>(i);
    }
    return -1;
}

template <typename CharT>
int32_t QvDynamicStringTemplate<CharT>::ReverseFindOneOf(const CharT* set, int32_t start) const
{
    // The empty test must come first, or m_length - 1 would wrap to a huge index.
    if (!set || m_length == 0) return -1;
    const uint32_t last = m_length - 1;
    const uint32_t from = (start < 0 || static_cast<uint32_t>(start) > last) ? last : static_cast<uint32_t>(start);
    for (uint32_t i = from + 1; i-- > 0;) {
        if (InSet(set, m_data[i])) return static_cast<int32_t>(i);
    }
    return -1;
}

template <typename CharT>
typename QvDynamicStringTemplate<CharT>::View QvDynamicStringTemplate<CharT>::Left(uint32_t n) const
{
    return View(m_data, n < m_length ? n : m_length);
}

template <typename CharT>
typename QvDynamicStringTemplate<CharT>::View QvDynamicStringTemplate<CharT>::Right(uint32_t n) const
{
    const uint32_t count = n < m_length ? n : m_length;
    // Right(2) of "abcde" starts at 5 - 2 = 3 and gives "de"; clamping count keeps the subtraction
    // from wrapping.
    return View(m_data + (m_length - count), count);
}

template <typename CharT>
typename QvDynamicStringTemplate<CharT>::View QvDynamicStringTemplate<CharT>::Mid(uint32_t start) const
{
    const uint32_t s = start < m_length ? start : m_length;
    return View(m_data + s, m_length - s);
}

template <typename CharT>
typename QvDynamicStringTemplate<CharT>::View QvDynamicStringTemplate<CharT>::Mid(uint32_t start, uint32_t count) const
{
    const uint32_t s = start < m_length ? start : m_length;
    const uint32_t rest = m_length - s;
    // Comparing count with rest avoids computing s + count, which could wrap for a very large
    // count.
    return View(m_data + s, count < rest ? count : rest);
}

// The member bodies are visible only here, so another character type needs its own instantiation
// beside these two.
template class QvDynamicStringTemplate<char>;
template class QvDynamicStringTemplate<char16_t>;
