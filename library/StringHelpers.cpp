/*
 * Bounded copy, append, length and integer-parsing helpers, plus a printf-style formatter, for
 * both char and char16_t text. One set of templates does the work, and the plain overloads at the
 * end instantiate it for each width. Copy and append both end in one writer that cuts to the
 * capacity, terminates the result and answers -1 when anything was lost. The formatter parses each
 * conversion itself, takes the argument from its own copy of the list, lets snprintf print numbers
 * in the "C" locale, and passes the characters through a counting sink that converts between
 * widths. Capacities count characters, including the terminator.
 */
#include "library/StringHelpers.h"

#include "library/CodePage.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <string>

namespace {

template <typename CharT>
size_t LengthOf(const CharT* text)
{
    if (!text) return 0;
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

// The limit is tested before the character is read, so text[limit] is not touched and the text
// needs no terminator within the limit. A null text counts as empty.
template <typename CharT>
size_t LengthBounded(const CharT* text, size_t limit)
{
    if (!text) return 0;
    size_t n = 0;
    while (n < limit && text[n] != 0) ++n;
    return n;
}

// Writes up to n characters of source at destination[start], cut to the
// capacity, and terminates. memmove, so a source inside the destination is
// copied as it was.
template <typename CharT>
int PutAt(CharT* destination, size_t capacity, size_t start, const CharT* source, size_t n)
{
    // The start check also protects the subtraction below: with start at or past capacity, the
    // unsigned room would wrap to a huge value.
    if (!destination || capacity == 0 || start >= capacity) return -1;
    // One place is kept for the terminator. With capacity 6, start 3 and n 5, room is 2, so two
    // characters are stored, the zero lands at index 5 and the result is -1.
    const size_t room = capacity - 1 - start;
    const size_t count = n < room ? n : room;
    if (count) std::memmove(destination + start, source, count * sizeof(CharT));
    destination[start + count] = 0;
    return count == n ? 0 : -1;
}

// A null source measures as zero characters, so the destination becomes an empty string and the
// copy counts as a success.
template <typename CharT>
int CopyN(CharT* destination, size_t capacity, const CharT* source, size_t n)
{
    return PutAt(destination, capacity, 0, source, LengthBounded(source, n));
}

template <typename CharT>
int AppendN(CharT* destination, size_t capacity, const CharT* source, size_t n)
{
    if (!destination || capacity == 0) return -1;
    // The search for the old end stays inside the capacity. A destination with no terminator there
    // is refused unchanged, rather than scanned past its end.
    const size_t start = LengthBounded(destination, capacity);
    if (start >= capacity) return -1;
    // The source is measured before anything is written. Appending "ab" to itself depends on this:
    // the copy overwrites the terminator that ends the source, yet the count of 2 is already fixed
    // and the result is "abab".
    return PutAt(destination, capacity, start, source, LengthBounded(source, n));
}

template <typename CharT>
bool IsSpace(CharT c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Parses optional spaces, one optional sign and decimal digits, stopping at the first other
// character. Null text, or text with no digits, gives 0.
template <typename CharT>
int32_t ToInt(const CharT* text)
{
    if (!text) return 0;
    while (IsSpace(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    int64_t value = 0;
    // The limit applies to the magnitude, and the negative range reaches one further, so
    // "-2147483648" parses exactly.
    const int64_t limit = negative ? 2147483648LL : 2147483647LL;
    while (*text >= '0' && *text <= '9') {
        value = value * 10 + (*text - '0');
        // Clamping after each digit keeps the 64-bit product far from overflow however many digits
        // follow. Once at the limit the value stays there, so "99999999999" gives 2147483647.
        if (value > limit) value = limit;
        ++text;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

// ---------------------------------------------------------------------------
// The formatter. One pass both measures and writes: it counts every character
// of the result and stores only those that fit.

template <typename CharT>
class Sink {
public:
    // With a zero capacity or a null buffer nothing is stored and the sink only counts, which is
    // how a caller measures a result.
    Sink(CharT* buffer, size_t capacity) : m_buffer(capacity ? buffer : nullptr), m_capacity(capacity) {}

    void Put(CharT c)
    {
        // The +1 keeps the last place free for the terminator. With capacity 4, "hello" stores
        // "hel" while the total still reaches 5.
        if (m_buffer && m_total + 1 < m_capacity) m_buffer[m_total] = c;
        ++m_total;
    }
    void Repeat(CharT c, size_t n)
    {
        for (size_t i = 0; i < n; ++i) Put(c);
    }
    size_t Finish()
    {
        // Terminates after the last stored character: at the total when everything fitted,
        // otherwise in the last place. The returned total excludes the terminator, so a value of
        // at least the capacity means the text was cut.
        if (m_buffer) m_buffer[m_total < m_capacity ? m_total : m_capacity - 1] = 0;
        return m_total;
    }

private:
    CharT* m_buffer;
    size_t m_capacity;
    size_t m_total = 0;
};

// A character handed to a sink of either width.
inline char ToSinkChar(char c, char*) { return c; }
// The unnamed pointer parameter carries no data; its type selects the overload for the sink's
// character width.
inline char ToSinkChar(char16_t c, char*) { return WideToCodePageOrDefault(c); }
// The cast to unsigned char keeps bytes above 127 from being sign-extended into negative values
// before the lookup.
inline char16_t ToSinkChar(char c, char16_t*) { return CodePageToWide(static_cast<unsigned char>(c)); }
inline char16_t ToSinkChar(char16_t c, char16_t*) { return c; }

struct Args {
    va_list ap;
};

enum class Size { None, Char, Short, Long, LongLong, LongDouble, IntMax, SizeT, PtrDiff, Int32, Wide };

struct Spec {
    bool left = false, plus = false, space = false, alternate = false, zero = false;
    int width = -1;      // -1: none
    int precision = -1;  // -1: none
    Size size = Size::None;
};

// Numbers of every kind print in the "C" locale, whatever the process has set.
class CLocaleScope {
public:
    CLocaleScope()
    {
        // Created once, on first use, and shared by later scopes. uselocale changes only the
        // calling thread, so other threads keep their locale while a number is printed.
        static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        if (cLocale) m_previous = uselocale(cLocale);
    }
    ~CLocaleScope()
    {
        // If newlocale failed, nothing was switched and m_previous is still null, so there is
        // nothing to restore.
        if (m_previous) uselocale(m_previous);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_previous = static_cast<locale_t>(nullptr);
};

// Builds a narrow conversion from the spec, with the width and precision
// written out, the given length modifier and conversion character.
std::string NarrowSpec(const Spec& spec, const char* modifier, char conversion)
{
    std::string s = "%";
    if (spec.left) s += '-';
    if (spec.plus) s += '+';
    if (spec.space) s += ' ';
    if (spec.alternate) s += '#';
    if (spec.zero) s += '0';
    if (spec.width >= 0) s += std::to_string(spec.width);
    // A precision of 0 is written out because it differs from none: "%.0f" prints no decimals,
    // while "%f" prints six.
    if (spec.precision >= 0) {
        s += '.';
        s += std::to_string(spec.precision);
    }
    s += modifier;
    s += conversion;
    return s;
}

// Prints one value with the runtime's formatter, measured first so the text
// is never cut, and hands it to the sink.
template <typename CharT, typename T>
void PutNumber(Sink<CharT>& sink, const std::string& format, T value)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::snprintf(nullptr, 0, format.c_str(), value);
    // Covers a formatter error and also an empty result, such as zero printed with "%.0d".
    if (n <= 0) return;
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), format.c_str(), value);
#pragma GCC diagnostic pop
    for (int i = 0; i < n; ++i) sink.Put(ToSinkChar(text[static_cast<size_t>(i)], static_cast<CharT*>(nullptr)));
}

// Precision limits how many source characters are read, so "%.3s" works on text that has no
// terminator after its third character. It applies to the null substitute too, which then prints
// as "(nu".
template <typename CharT, typename TextT>
void PutText(Sink<CharT>& sink, const Spec& spec, const TextT* text)
{
    static const TextT kNull[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
    if (!text) text = kNull;
    const size_t length = spec.precision >= 0 ? LengthBounded(text, static_cast<size_t>(spec.precision))
                                              : LengthOf(text);
    // The test for a positive width must come first, since a width of -1 cast to size_t would look
    // enormous. Width 8 with "abc" gives 5 spaces.
    const size_t pad = spec.width > 0 && static_cast<size_t>(spec.width) > length ? spec.width - length : 0;
    if (!spec.left) sink.Repeat(' ', pad);
    for (size_t i = 0; i < length; ++i) sink.Put(ToSinkChar(text[i], static_cast<CharT*>(nullptr)));
    if (spec.left) sink.Repeat(' ', pad);
}

// A zero character is stored and counted like any other, so the returned length can exceed what a
// scan for the terminator finds.
template <typename CharT, typename CharArg>
void PutCharacter(Sink<CharT>& sink, const Spec& spec, CharArg c)
{
    const size_t pad = spec.width > 1 ? static_cast<size_t>(spec.width) - 1 : 0;
    if (!spec.left) sink.Repeat(' ', pad);
    sink.Put(ToSinkChar(c, static_cast<CharT*>(nullptr)));
    if (spec.left) sink.Repeat(' ', pad);
}

template <typename CharT>
int ReadNumber(const CharT*& p)
{
    int value = 0;
    while (*p >= '0' && *p <= '9') {
        // Past the limit the value stops growing but the digits are still consumed, so p ends
        // after the whole number. With no digits the result is 0, which makes "%.f" mean precision
        // 0.
        if (value <= kMaxFormatField) value = value * 10 + (*p - '0');
        ++p;
    }
    return value > kMaxFormatField ? kMaxFormatField : value;
}

int Clamp(int v) { return v > kMaxFormatField ? kMaxFormatField : v; }

template <typename CharT>
size_t FormatInto(CharT* buffer, size_t capacity, const CharT* format, va_list list)
{
    Sink<CharT> sink(buffer, capacity);
    // A null format yields an empty string. Returning here, ahead of va_copy, leaves no va_end
    // owed.
    if (!format) return sink.Finish();
    constexpr bool kWideFormat = sizeof(CharT) == 2;
    Args args;
    // Arguments are taken from a copy, so the caller's list is not advanced here and its va_end
    // stays with the caller.
    va_copy(args.ap, list);
    CLocaleScope locale;

    const CharT* p = format;
    while (*p) {
        if (*p != '%') {
            sink.Put(*p++);
            continue;
        }
        const CharT* start = p++;
        Spec spec;
        // Flags may come in any order and may repeat. A leading 0 is taken here as a flag, so
        // "%05d" leaves 5 for the width.
        for (;; ++p) {
            if (*p == '-') spec.left = true;
            else if (*p == '+') spec.plus = true;
            else if (*p == ' ') spec.space = true;
            else if (*p == '#') spec.alternate = true;
            else if (*p == '0') spec.zero = true;
            else break;
        }
        if (*p == '*') {
            ++p;
            int w = va_arg(args.ap, int);
            if (w < 0) {
                spec.left = true;
                // A negative width argument means left-aligned with its magnitude. The smallest
                // int has no positive counterpart, so it is replaced by the largest before
                // clamping.
                w = w == -2147483647 - 1 ? 2147483647 : -w;
            }
            spec.width = Clamp(w);
        } else if (*p >= '0' && *p <= '9') {
            spec.width = ReadNumber(p);
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                ++p;
                const int pr = va_arg(args.ap, int);
                // A negative precision argument counts as no precision given, unlike 0.
                spec.precision = pr < 0 ? -1 : Clamp(pr);
            } else {
                spec.precision = ReadNumber(p);
            }
        }
        // Size prefixes.
        if (*p == 'h') {
            ++p;
            spec.size = Size::Short;
            if (*p == 'h') { ++p; spec.size = Size::Char; }
        } else if (*p == 'l') {
            ++p;
            spec.size = Size::Long;
            if (*p == 'l') { ++p; spec.size = Size::LongLong; }
        } else if (*p == 'L') {
            ++p; spec.size = Size::LongDouble;
        } else if (*p == 'q') {
            ++p; spec.size = Size::LongLong;
        } else if (*p == 'j') {
            ++p; spec.size = Size::IntMax;
        } else if (*p == 'z') {
            ++p; spec.size = Size::SizeT;
        } else if (*p == 't') {
            ++p; spec.size = Size::PtrDiff;
        } else if (*p == 'w') {
            ++p; spec.size = Size::Wide;
        } else if (*p == 'I') {
            // The tests run left to right and stop at the first mismatch, so a format ending right
            // after 'I' is not read past its terminator. 'I' alone takes a pointer-sized integer.
            if (p[1] == '6' && p[2] == '4') { p += 3; spec.size = Size::LongLong; }
            else if (p[1] == '3' && p[2] == '2') { p += 3; spec.size = Size::Int32; }
            else { ++p; spec.size = Size::PtrDiff; }
        }
        const CharT conversion = *p;
        if (conversion == 0) {
            // The format ends inside a conversion: keep what is there.
            for (const CharT* q = start; q < p; ++q) sink.Put(*q);
            break;
        }
        // Stepping past the conversion character comes after the end check, so p cannot move
        // beyond the terminator.
        ++p;
        switch (conversion) {
        case '%':
            sink.Put('%');
            break;
        case 'd':
        case 'i': {
            long long v;
            // Each argument must be fetched with the type the caller passed, or later arguments
            // would be misread. char and short arrive promoted to int and are cut back here: 300
            // under "%hhd" prints 44.
            switch (spec.size) {
            case Size::Char: v = static_cast<signed char>(va_arg(args.ap, int)); break;
            case Size::Short: v = static_cast<short>(va_arg(args.ap, int)); break;
            case Size::Long: v = va_arg(args.ap, long); break;
            case Size::LongLong: v = va_arg(args.ap, long long); break;
            case Size::IntMax: v = va_arg(args.ap, intmax_t); break;
            case Size::SizeT: v = static_cast<long long>(va_arg(args.ap, size_t)); break;
            case Size::PtrDiff: v = va_arg(args.ap, ptrdiff_t); break;
            default: v = va_arg(args.ap, int); break;
            }
            // The value is now a long long whatever prefix the format had, so the rebuilt
            // conversion uses "ll".
            PutNumber(sink, NarrowSpec(spec, "ll", static_cast<char>(conversion)), v);
            break;
        }
        case 'o':
        case 'u':
        case 'x':
        case 'X': {
            unsigned long long v;
            // The casts drop sign-extended high bits, so -1 under "%hhu" prints 255.
            switch (spec.size) {
            case Size::Char: v = static_cast<unsigned char>(va_arg(args.ap, unsigned)); break;
            case Size::Short: v = static_cast<unsigned short>(va_arg(args.ap, unsigned)); break;
            case Size::Long: v = va_arg(args.ap, unsigned long); break;
            case Size::LongLong: v = va_arg(args.ap, unsigned long long); break;
            case Size::IntMax: v = va_arg(args.ap, uintmax_t); break;
            case Size::SizeT: v = va_arg(args.ap, size_t); break;
            case Size::PtrDiff: v = static_cast<unsigned long long>(va_arg(args.ap, ptrdiff_t)); break;
            default: v = va_arg(args.ap, unsigned); break;
            }
            PutNumber(sink, NarrowSpec(spec, "ll", static_cast<char>(conversion)), v);
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (spec.size == Size::LongDouble) {
                PutNumber(sink, NarrowSpec(spec, "L", static_cast<char>(conversion)), va_arg(args.ap, long double));
            } else {
                // Without the L prefix the argument is read as double, which also covers float,
                // since variadic calls promote it.
                PutNumber(sink, NarrowSpec(spec, "", static_cast<char>(conversion)), va_arg(args.ap, double));
            }
            break;
        case 'p': {
            Spec pointerSpec = spec;
            // Only left alignment and width are kept; the C standard leaves '#', '0' and a
            // precision undefined for 'p'.
            pointerSpec.plus = pointerSpec.space = pointerSpec.alternate = pointerSpec.zero = false;
            pointerSpec.precision = -1;
            PutNumber(sink, NarrowSpec(pointerSpec, "", 'p'), va_arg(args.ap, void*));
            break;
        }
        // The argument is still consumed, so the conversions after it stay matched to their own
        // arguments.
        case 'n':
            // Storing through an argument is never done: a format from outside
            // must not be able to write anywhere.
            (void)va_arg(args.ap, void*);
            break;
        case 'c':
        case 'C': {
            // Lower case means the format's own width and upper case the other one: in a char16_t
            // format 'c' is wide and 'C' narrow, in a char format the reverse. The prefixes h, l
            // and w then override this.
            bool wide = (conversion == 'c') == kWideFormat;
            if (spec.size == Size::Short) wide = false;
            if (spec.size == Size::Long || spec.size == Size::Wide) wide = true;
            // Both widths arrive promoted to int, so one fetch serves either.
            const int value = va_arg(args.ap, int);
            if (wide) PutCharacter(sink, spec, static_cast<char16_t>(value));
            else PutCharacter(sink, spec, static_cast<char>(value));
            break;
        }
        case 's':
        case 'S': {
            // Same width rule as for characters, but here it decides the pointer type, so a wrong
            // prefix makes the text be read in units of the wrong size.
            bool wide = (conversion == 's') == kWideFormat;
            if (spec.size == Size::Short) wide = false;
            if (spec.size == Size::Long || spec.size == Size::Wide) wide = true;
            if (wide) PutText(sink, spec, va_arg(args.ap, const char16_t*));
            else PutText(sink, spec, va_arg(args.ap, const char*));
            break;
        }
        default:
            // Unknown conversion: copied as it stands, no argument taken.
            for (const CharT* q = start; q < p; ++q) sink.Put(*q);
            break;
        }
    }
    va_end(args.ap);
    return sink.Finish();
}

} // namespace

size_t StringLength(const char* text) { return LengthOf(text); }
size_t StringLength(const char16_t* text) { return LengthOf(text); }

// SIZE_MAX as the count means no limit, so the source must be terminated.
int StringCopy(char* d, size_t c, const char* s) { return CopyN(d, c, s, SIZE_MAX); }
int StringCopy(char16_t* d, size_t c, const char16_t* s) { return CopyN(d, c, s, SIZE_MAX); }
int StringCopyN(char* d, size_t c, const char* s, size_t n) { return CopyN(d, c, s, n); }
int StringCopyN(char16_t* d, size_t c, const char16_t* s, size_t n) { return CopyN(d, c, s, n); }
int StringAppend(char* d, size_t c, const char* s) { return AppendN(d, c, s, SIZE_MAX); }
int StringAppend(char16_t* d, size_t c, const char16_t* s) { return AppendN(d, c, s, SIZE_MAX); }
int StringAppendN(char* d, size_t c, const char* s, size_t n) { return AppendN(d, c, s, n); }
int StringAppendN(char16_t* d, size_t c, const char16_t* s, size_t n) { return AppendN(d, c, s, n); }

int32_t StringToInt(const char* text) { return ToInt(text); }
int32_t StringToInt(const char16_t* text) { return ToInt(text); }

// Accepts only 0 to 9, independent of the locale.
bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }
bool IsDigitChar(char16_t c) { return c >= u'0' && c <= u'9'; }

size_t StringFormatV(char* buffer, size_t capacity, const char* format, va_list args)
{
    return FormatInto(buffer, capacity, format, args);
}

size_t StringFormatV(char16_t* buffer, size_t capacity, const char16_t* format, va_list args)
{
    return FormatInto(buffer, capacity, format, args);
}

// Returns the full length the result needs, even when the buffer held less of it.
size_t StringFormat(char* buffer, size_t capacity, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const size_t n = FormatInto(buffer, capacity, format, args);
    va_end(args);
    return n;
}

size_t StringFormat(char16_t* buffer, size_t capacity, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const size_t n = FormatInto(buffer, capacity, format, args);
    va_end(args);
    return n;
}

// Stores -1 through the pointer and hands the same pointer back, so the call can stand inside an
// argument list. Null passes through untouched.
int32_t* NoPosition(int32_t* value)
{
    if (value) *value = -1;
    return value;
}
