#include "library/LogFormat.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <emmintrin.h>
#include <string>
#include <sys/types.h>

namespace {

enum class Length { None, Char, Short, Long, LongLong, Size };

struct Conversion {
    bool left = false;
    bool zero = false;
    int width = 0;
    Length length = Length::None;
    char type = 0;
};

// Widths past this go to vsnprintf: a line is cut at 511 characters anyway.
constexpr int kLargestWidth = 4096;

// Reads the conversion after a '%' at p; answers the character after it, or
// null when this formatter does not write it.
[[gnu::always_inline]] inline const char* ReadConversion(const char* p, Conversion& c)
{
    c = Conversion{};
    for (;; ++p) {
        if (*p == '-')
            c.left = true;
        else if (*p == '0')
            c.zero = true;
        else
            break;
    }
    while (*p >= '0' && *p <= '9') {
        c.width = c.width * 10 + (*p - '0');
        if (c.width > kLargestWidth)
            return nullptr;
        ++p;
    }
    if (*p == 'h') {
        ++p;
        c.length = Length::Short;
        if (*p == 'h') {
            ++p;
            c.length = Length::Char;
        }
    } else if (*p == 'l') {
        ++p;
        c.length = Length::Long;
        if (*p == 'l') {
            ++p;
            c.length = Length::LongLong;
        }
    } else if (*p == 'z') {
        ++p;
        c.length = Length::Size;
    }
    switch (*p) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
        c.type = *p;
        return p + 1;
    case 's':
    case 'c':
        // A '0' flag on text is undefined in C; a wide character or text
        // is the C library's to convert.
        if (c.zero || c.length != Length::None)
            return nullptr;
        c.type = *p;
        return p + 1;
    case '%':
        if (c.left || c.zero || c.width != 0 || c.length != Length::None)
            return nullptr;
        c.type = '%';
        return p + 1;
    default:
        return nullptr;
    }
}

// "00" to "99": a number's digits are written two at a time, which halves
// the chain of divisions a number waits on.
constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                               "8081828384858687888990919293949596979899";

// The number of decimal digits of value: comparisons, not a loop, so that
// the number's length costs no mispredicted branch.
[[gnu::always_inline]] inline int DecimalDigits(uint32_t value)
{
    return 1 + (value >= 10u) + (value >= 100u) + (value >= 1000u) + (value >= 10000u) + (value >= 100000u) +
           (value >= 1000000u) + (value >= 10000000u) + (value >= 100000000u) + (value >= 1000000000u);
}

[[gnu::always_inline]] inline int DecimalDigits(uint64_t value)
{
    if (value <= UINT32_MAX)
        return DecimalDigits(uint32_t(value));
    int n = 10;
    for (uint64_t bound = 10000000000ull; n < 20 && value >= bound; bound *= 10)
        ++n;
    return n;
}

// Writes the digits of value to end at end (there are exactly as many as
// DecimalDigits answers); a 32-bit value divides in 32 bits, which is
// cheaper.
template <class Unsigned>
[[gnu::always_inline]] inline void WriteDecimal(char* end, Unsigned value)
{
    while (value >= 100) {
        const unsigned pair = unsigned(value % 100) * 2;
        value /= 100;
        end -= 2;
        end[0] = kDigitPairs[pair];
        end[1] = kDigitPairs[pair + 1];
    }
    if (value >= 10) {
        end[-2] = kDigitPairs[value * 2];
        end[-1] = kDigitPairs[value * 2 + 1];
    } else {
        end[-1] = char('0' + value);
    }
}

[[gnu::always_inline]] inline void WriteDecimal64(char* end, uint64_t value)
{
    if (value <= UINT32_MAX)
        WriteDecimal(end, uint32_t(value));
    else
        WriteDecimal(end, value);
}

// A number's digits before they are written or hashed, when they are not
// written straight into the buffer: not on the stack, where the sanitizer
// build would guard and clear them at every line.
thread_local char t_digits[24];

// Appends to a buffer that keeps room for the final zero. Each method takes
// the buffer's place into locals and writes a whole run (the text between
// two conversions, a number's digits) in one loop: the place is a member,
// and the text is chars, which may alias it, so a loop over the members
// would load and store them at every character (and under
// AddressSanitizer check each access too). Every method, and Format itself,
// is always inlined: clang at -O1 (the sanitizer build) inlines little, and
// only inlined does the output stay in registers for the line.
// The length of the whole text is where the output is plus what did not
// fit (m_cut), so a character that fits costs no count.
class Output {
public:
    [[gnu::always_inline]] Output(char* out, size_t size) : m_start(out), m_at(out), m_end(out + size - 1) {}
    // Writes the format's text from p up to its next '%' or its end;
    // answers where it stopped.
    [[gnu::always_inline]] const char* PutRun(const char* p)
    {
        char* at = m_at;
        char* const end = m_end;
        char c;
        while ((c = *p) != 0 && c != '%') {
            if (at == end) [[unlikely]]
                return CutRun(p);
            *at++ = c;
            ++p;
        }
        m_at = at;
        return p;
    }
    [[gnu::always_inline]] void Put(char c)
    {
        if (m_at < m_end) [[likely]]
            *m_at++ = c;
        else
            ++m_cut;
    }
    [[gnu::always_inline]] void Put(const char* text, size_t n)
    {
        const size_t room = size_t(m_end - m_at);
        if (n > room) [[unlikely]] {
            m_cut += n - room;
            n = room;
        }
        std::memcpy(m_at, text, n);
        m_at += n;
    }
    // Writes text up to its zero (a %s with no width).
    [[gnu::always_inline]] void PutText(const char* text)
    {
        char* at = m_at;
        char* const end = m_end;
        char c;
        while ((c = *text) != 0) {
            if (at == end) [[unlikely]] {
                m_cut += std::strlen(text);
                break;
            }
            *at++ = c;
            ++text;
        }
        m_at = at;
    }
    [[gnu::always_inline]] void Repeat(char c, int n)
    {
        if (n <= 0)
            return;
        const size_t room = size_t(m_end - m_at);
        size_t kept = size_t(n);
        if (kept > room) {
            m_cut += kept - room;
            kept = room;
        }
        std::memset(m_at, c, kept);
        m_at += kept;
    }
    // Writes a decimal number with no width, sign first. Straight into the
    // buffer when it fits, the common case; cut as vsnprintf cuts it else.
    [[gnu::always_inline]] void PutDecimal(bool negative, uint64_t magnitude)
    {
        const int digits = DecimalDigits(magnitude);
        const int n = digits + (negative ? 1 : 0);
        char* at = m_at;
        if (m_end - at >= n) [[likely]] {
            if (negative)
                *at = '-';
            at += n;
            WriteDecimal64(at, magnitude);
            m_at = at;
            return;
        }
        char* const text = t_digits;
        text[0] = '-';
        WriteDecimal64(text + n, magnitude);
        Put(text, size_t(n));
    }
    // A zero character is written next: the text's reader stops there,
    // but the buffer goes on.
    void EndsHere() {}
    // Ends the text; answers the length of the whole text, cut or not.
    [[gnu::always_inline]] size_t Finish()
    {
        *m_at = 0;
        return size_t(m_at - m_start) + m_cut;
    }

private:
    // The rest of a run that does not fit: counted, not written.
    [[gnu::noinline]] const char* CutRun(const char* p)
    {
        m_at = m_end;
        const char* const from = p;
        while (*p != 0 && *p != '%')
            ++p;
        m_cut += size_t(p - from);
        return p;
    }

    char* const m_start;
    char* m_at;
    char* const m_end;
    size_t m_cut = 0;
};

template <class Out>
[[gnu::always_inline]] inline void PutPadded(Out& out, const Conversion& c, const char* text, size_t n)
{
    const int pad = c.width > int(n) ? c.width - int(n) : 0;
    if (!c.left)
        out.Repeat(' ', pad);
    out.Put(text, n);
    if (c.left)
        out.Repeat(' ', pad);
}

template <class Out>
[[gnu::always_inline]] inline void PutNumber(Out& out, const Conversion& c, bool negative, unsigned long long magnitude)
{
    if (c.width == 0 && c.type != 'x' && c.type != 'X') {
        out.PutDecimal(negative, magnitude);
        return;
    }
    // The digits from the last, at the end of the buffer.
    char* const last = t_digits + sizeof t_digits;
    char* first = last;
    if (c.type == 'x' || c.type == 'X') {
        const char* hex = c.type == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
        do {
            *--first = hex[magnitude & 15];
            magnitude >>= 4;
        } while (magnitude != 0);
    } else {
        first = last - DecimalDigits(uint64_t(magnitude));
        WriteDecimal64(last, magnitude);
    }
    const int n = int(last - first);
    const int length = n + (negative ? 1 : 0);
    const int pad = c.width > length ? c.width - length : 0;
    if (!c.left && !c.zero)
        out.Repeat(' ', pad);
    if (negative)
        out.Put('-');
    if (!c.left && c.zero)
        out.Repeat('0', pad);
    out.Put(first, size_t(n));
    if (c.left)
        out.Repeat(' ', pad);
}

// Writes format with args through text, an Output made for the buffer; false
// at the first conversion this formatter does not write, the arguments
// then partly read and the buffer holding a beginning of the text (which
// vsnprintf, writing the same beginning, writes over). One pass over the
// format.
template <class Out>
[[gnu::always_inline]] inline bool Format(Out& text, const char* format, va_list args)
{
    for (const char* p = format; *p;) {
        if (*p != '%') {
            // Copied as it is read: the runs between conversions are a few
            // characters long, shorter than the set-up of a strchr and a
            // memcpy (and their checks under AddressSanitizer).
            p = text.PutRun(p);
            continue;
        }
        // The world log's common conversions, a plain %d or %s, skip the
        // reading of flags, width and length.
        if (p[1] == 'd') {
            const int value = va_arg(args, int);
            const bool negative = value < 0;
            text.PutDecimal(negative, negative ? 0u - uint32_t(value) : uint32_t(value));
            p += 2;
            continue;
        }
        if (p[1] == 's') {
            const char* s = va_arg(args, const char*);
            text.PutText(s ? s : "(null)");
            p += 2;
            continue;
        }
        Conversion c;
        p = ReadConversion(p + 1, c);
        if (!p)
            return false;
        switch (c.type) {
        case '%':
            text.Put('%');
            break;
        case 'c': {
            const char one = char(va_arg(args, int));
            const int pad = c.width > 1 ? c.width - 1 : 0;
            if (!c.left)
                text.Repeat(' ', pad);
            if (one == 0)
                text.EndsHere();
            text.Put(one);
            if (c.left)
                text.Repeat(' ', pad);
            break;
        }
        case 's': {
            const char* s = va_arg(args, const char*);
            if (!s)
                s = "(null)";
            PutPadded(text, c, s, std::strlen(s));
            break;
        }
        case 'd':
        case 'i': {
            long long value;
            switch (c.length) {
            case Length::Char: value = static_cast<signed char>(va_arg(args, int)); break;
            case Length::Short: value = static_cast<short>(va_arg(args, int)); break;
            case Length::Long: value = va_arg(args, long); break;
            case Length::LongLong: value = va_arg(args, long long); break;
            case Length::Size: value = va_arg(args, ssize_t); break;
            default: value = va_arg(args, int); break;
            }
            const bool negative = value < 0;
            const unsigned long long magnitude =
                negative ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
            PutNumber(text, c, negative, magnitude);
            break;
        }
        default: {
            unsigned long long value;
            switch (c.length) {
            case Length::Char: value = static_cast<unsigned char>(va_arg(args, unsigned)); break;
            case Length::Short: value = static_cast<unsigned short>(va_arg(args, unsigned)); break;
            case Length::Long: value = va_arg(args, unsigned long); break;
            case Length::LongLong: value = va_arg(args, unsigned long long); break;
            case Length::Size: value = va_arg(args, size_t); break;
            default: value = va_arg(args, unsigned); break;
            }
            PutNumber(text, c, false, value);
            break;
        }
        }
    }
    return true;
}

// The length of the text at p up to its first zero (and, when Percent,
// its first '%'), and the number of line ends ("\n") in it: sixteen bytes
// at a time, a line's literal text in one or two steps instead of a branch
// or two at every character. The blocks are aligned, so a read past the
// text's zero never crosses into another page; it may read bytes past the
// end of the text's object, which the sanitizers must not check here.
struct Scan {
    size_t length;
    size_t lines;
};

[[gnu::always_inline]] inline unsigned CountBits16(unsigned bits)
{
    bits = bits - ((bits >> 1) & 0x5555u);
    bits = (bits & 0x3333u) + ((bits >> 2) & 0x3333u);
    bits = (bits + (bits >> 4)) & 0x0F0Fu;
    return (bits + (bits >> 8)) & 0x1Fu;
}

template <bool Percent>
__attribute__((no_sanitize("address", "thread"))) inline Scan ScanText(const char* p)
{
    const size_t skip = uintptr_t(p) & 15;
    const __m128i* block = reinterpret_cast<const __m128i*>(p - skip);
    const __m128i zero = _mm_setzero_si128();
    const __m128i percent = _mm_set1_epi8('%');
    const __m128i lineEnd = _mm_set1_epi8('\n');
    // Bits of the bytes before p are shifted out of the first block's masks.
    size_t length = 0;
    size_t lines = 0;
    unsigned shift = unsigned(skip);
    for (;; ++block) {
        const __m128i bytes = _mm_load_si128(block);
        __m128i stops = _mm_cmpeq_epi8(bytes, zero);
        if (Percent)
            stops = _mm_or_si128(stops, _mm_cmpeq_epi8(bytes, percent));
        const unsigned stop = unsigned(_mm_movemask_epi8(stops)) >> shift;
        unsigned ends = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lineEnd))) >> shift;
        if (stop != 0) {
            const unsigned at = unsigned(__builtin_ctz(stop));
            // Most runs hold no line end, and a line's last holds one.
            ends &= (1u << at) - 1u;
            if (ends != 0)
                lines += ends & (ends - 1) ? CountBits16(ends) : 1;
            return Scan{length + at, lines};
        }
        if (ends != 0)
            lines += CountBits16(ends);
        length += 16 - shift;
        shift = 0;
    }
}

// Adds n bytes to a hash: FNV-1a, a chain in which each byte waits some 4
// cycles for the multiply of the one before. The loop does nothing else, so
// that the rest of the line's formatting runs ahead in the chain's shadow.
[[gnu::always_inline]] inline uint64_t HashBytes(uint64_t hash, const char* text, size_t n)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    for (; n >= 4; n -= 4, p += 4) {
        hash = (hash ^ p[0]) * LogTextHash::kPrime;
        hash = (hash ^ p[1]) * LogTextHash::kPrime;
        hash = (hash ^ p[2]) * LogTextHash::kPrime;
        hash = (hash ^ p[3]) * LogTextHash::kPrime;
    }
    for (; n > 0; --n, ++p)
        hash = (hash ^ *p) * LogTextHash::kPrime;
    return hash;
}

[[gnu::always_inline]] inline size_t CountLineEnds(const char* text, size_t n)
{
    size_t lines = 0;
    for (size_t i = 0; i < n; ++i)
        lines += text[i] == '\n' ? 1 : 0;
    return lines;
}

// An output that writes nothing: it adds to a hash the characters a reader
// of the text would see (those that fit in size - 1, up to a %c of 0), and
// counts their bytes and line ends. For the world log's hash, which no one
// reads the text of.
class HashOutput {
public:
    [[gnu::always_inline]] HashOutput(size_t size, LogTextHash& into)
        : m_into(into), m_hash(into.Hash), m_room(size - 1), m_fits(size - 1)
    {
    }
    [[gnu::always_inline]] const char* PutRun(const char* p)
    {
        const Scan run = ScanText<true>(p);
        Add(p, run);
        return p + run.length;
    }
    [[gnu::always_inline]] void Put(char c)
    {
        if (m_room != 0) {
            --m_room;
            m_hash = (m_hash ^ uint8_t(c)) * LogTextHash::kPrime;
            m_lines += c == '\n' ? 1 : 0;
        }
    }
    [[gnu::always_inline]] void Put(const char* text, size_t n) { Add(text, Scan{n, CountLineEnds(text, n)}); }
    [[gnu::always_inline]] void PutText(const char* text) { Add(text, ScanText<false>(text)); }
    [[gnu::always_inline]] void Repeat(char c, int n)
    {
        if (n <= 0)
            return;
        size_t kept = m_room < size_t(n) ? m_room : size_t(n);
        m_room -= kept;
        uint64_t hash = m_hash;
        for (; kept > 0; --kept)
            hash = (hash ^ uint8_t(c)) * LogTextHash::kPrime;
        m_hash = hash;
    }
    [[gnu::always_inline]] void PutDecimal(bool negative, uint64_t magnitude)
    {
        const int digits = DecimalDigits(magnitude);
        const int n = digits + (negative ? 1 : 0);
        char* const text = t_digits;
        text[0] = '-';
        WriteDecimal64(text + n, magnitude);
        const size_t kept = m_room < size_t(n) ? m_room : size_t(n);
        m_room -= kept;
        m_hash = HashBytes(m_hash, text, kept);
    }
    // The reader stops at the zero written next: nothing after it counts.
    [[gnu::always_inline]] void EndsHere()
    {
        m_fits -= m_room;
        m_room = 0;
    }
    [[gnu::always_inline]] void Finish()
    {
        m_into.Hash = m_hash;
        m_into.Lines += m_lines;
        m_into.Bytes += m_fits - m_room;
    }

private:
    // Adds text that scanned as run, as far as it fits.
    [[gnu::always_inline]] void Add(const char* text, const Scan& run)
    {
        if (run.length <= m_room) [[likely]] {
            m_room -= run.length;
            m_lines += run.lines;
            m_hash = HashBytes(m_hash, text, run.length);
            return;
        }
        m_lines += CountLineEnds(text, m_room);
        m_hash = HashBytes(m_hash, text, m_room);
        m_room = 0;
    }

    LogTextHash& m_into;
    uint64_t m_hash;
    size_t m_lines = 0;
    // Characters that still fit; size - 1 at first. The bytes hashed are
    // m_fits - m_room.
    size_t m_room;
    size_t m_fits;
};

[[gnu::always_inline]] inline int Fallback(char* out, size_t size, const char* format, va_list args)
{
    return std::vsnprintf(out, size, format, args);
}

} // namespace

bool TryFormatLogText(char* out, size_t size, const char* format, va_list args)
{
    if (size == 0)
        return false;
    Output text(out, size);
    if (!Format(text, format, args))
        return false;
    text.Finish();
    return true;
}

bool TryHashLogFormat(size_t size, const char* format, va_list args, LogTextHash& hash)
{
    if (size == 0)
        return true;
    HashOutput text(size, hash);
    if (!Format(text, format, args))
        return false;
    text.Finish();
    return true;
}

void FormatLogText(char* out, size_t size, const char* format, va_list args)
{
    va_list again;
    va_copy(again, args);
    if (!TryFormatLogText(out, size, format, args))
        Fallback(out, size, format, again);
    va_end(again);
}

void HashLogFormat(size_t size, const char* format, va_list args, LogTextHash& hash)
{
    va_list again;
    va_copy(again, args);
    if (!TryHashLogFormat(size, format, args, hash)) {
        // The text vsnprintf writes into a buffer of the size, hashed as
        // its reader sees it.
        char line[512];
        std::string longer;
        char* out = line;
        if (size > sizeof line) {
            longer.resize(size);
            out = longer.data();
        }
        Fallback(out, size, format, again);
        HashLogText(out, hash);
    }
    va_end(again);
}

int FormatLogLine(char* out, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int length = -1;
    if (size != 0) {
        Output text(out, size);
        if (Format(text, format, args))
            length = int(text.Finish());
    }
    if (length < 0) {
        // Started again: the list cannot be rewound, and a copy taken
        // beforehand would be paid by every line.
        va_end(args);
        va_start(args, format);
        length = Fallback(out, size, format, args);
    }
    va_end(args);
    return length;
}

int AppendLogNumber(char* out, size_t size, long long value)
{
    const bool negative = value < 0;
    const uint64_t magnitude = negative ? 0ull - static_cast<unsigned long long>(value) : uint64_t(value);
    if (size == 0)
        return 1 + (negative ? 1 : 0) + DecimalDigits(magnitude);
    Output text(out, size);
    text.Put(' ');
    text.PutDecimal(negative, magnitude);
    return int(text.Finish());
}

void HashLogText(const char* text, LogTextHash& hash)
{
    const size_t n = std::strlen(text);
    hash.Hash = HashBytes(hash.Hash, text, n);
    hash.Lines += CountLineEnds(text, n);
    hash.Bytes += n;
}



