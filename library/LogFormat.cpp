#include "library/LogFormat.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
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

// Adds one character to a hash and its count of line ends.
[[gnu::always_inline]] inline void AddToHash(uint64_t& hash, size_t& lines, char c)
{
    hash = (hash ^ uint8_t(c)) * LogTextHash::kPrime;
    lines += c == '\n' ? 1 : 0;
}

// Appends to a buffer that keeps room for the final zero. Each call takes
// the buffer's place into locals and writes a whole run (the text between
// two conversions, a number's digits) in one loop: the place is a member,
// and the text is chars, which may alias it, so a loop over the members
// loaded and stored them at every character (and under AddressSanitizer
// checked each access too). The methods a line runs through, and Format
// itself, are always inlined: clang at -O1 (the sanitizer build) inlines
// little, and only inlined does the output stay in registers for the line.
class Output {
public:
    Output(char* out, size_t size) : m_at(out), m_end(out + size - 1) {}
    // Writes the format's text from p up to its next '%' or its end;
    // answers where it stopped.
    [[gnu::always_inline]] const char* PutRun(const char* p)
    {
        const char* const start = p;
        char* at = m_at;
        char* const end = m_end;
        for (char c; (c = *p) != 0 && c != '%'; ++p) {
            if (at < end)
                *at++ = c;
        }
        m_at = at;
        m_length += size_t(p - start);
        return p;
    }
    [[gnu::always_inline]] void Put(char c)
    {
        ++m_length;
        if (m_at < m_end)
            *m_at++ = c;
    }
    [[gnu::always_inline]] void Put(const char* text, size_t n)
    {
        m_length += n;
        const size_t room = size_t(m_end - m_at);
        if (n > room)
            n = room;
        std::memcpy(m_at, text, n);
        m_at += n;
    }
    [[gnu::always_inline]] void Repeat(char c, int n)
    {
        if (n <= 0)
            return;
        m_length += size_t(n);
        const size_t room = size_t(m_end - m_at);
        const size_t kept = size_t(n) < room ? size_t(n) : room;
        std::memset(m_at, c, kept);
        m_at += kept;
    }
    // A zero character is written next: the text's reader stops there.
    void EndsHere() {}
    // Ends the text; answers the length of the whole text, cut or not.
    [[gnu::always_inline]] size_t Finish()
    {
        *m_at = 0;
        return m_length;
    }

protected:
    char* m_at;
    char* m_end;
    size_t m_length = 0;
};

// An Output that adds every character it keeps to a hash as it writes it,
// the sums too in locals for the length of a run.
class HashingOutput : public Output {
public:
    HashingOutput(char* out, size_t size, LogTextHash& into)
        : Output(out, size), m_start(out), m_into(into), m_hash(into.Hash)
    {
    }
    [[gnu::always_inline]] const char* PutRun(const char* p)
    {
        const char* const start = p;
        char* at = m_at;
        char* const end = m_end;
        uint64_t hash = m_hash;
        size_t lines = m_lines;
        for (char c; (c = *p) != 0 && c != '%'; ++p) {
            if (at < end) {
                *at++ = c;
                AddToHash(hash, lines, c);
            }
        }
        m_at = at;
        m_hash = hash;
        m_lines = lines;
        m_length += size_t(p - start);
        return p;
    }
    [[gnu::always_inline]] void Put(char c) { Put(&c, 1); }
    void Put(const char* text, size_t n) { Emit(n, [text](size_t i) { return text[i]; }); }
    [[gnu::always_inline]] void Repeat(char c, int n)
    {
        if (n > 0)
            Emit(size_t(n), [c](size_t) { return c; });
    }
    [[gnu::always_inline]] void EndsHere()
    {
        if (!m_ended) {
            m_ended = true;
            m_endedHash = m_hash;
            m_endedLines = m_lines;
            m_endedAt = m_at;
        }
    }
    [[gnu::always_inline]] size_t Finish()
    {
        EndsHere();
        m_into.Hash = m_endedHash;
        m_into.Lines += m_endedLines;
        m_into.Bytes += size_t(m_endedAt - m_start);
        return Output::Finish();
    }

private:
    // Writes n characters, the i-th charAt(i), as far as they fit.
    template <class CharAt>
    [[gnu::always_inline]] void Emit(size_t n, CharAt charAt)
    {
        m_length += n;
        const size_t room = size_t(m_end - m_at);
        if (n > room)
            n = room;
        char* const at = m_at;
        uint64_t hash = m_hash;
        size_t lines = m_lines;
        for (size_t i = 0; i < n; ++i) {
            const char c = charAt(i);
            at[i] = c;
            AddToHash(hash, lines, c);
        }
        m_at = at + n;
        m_hash = hash;
        m_lines = lines;
    }

    char* const m_start;
    LogTextHash& m_into;
    uint64_t m_hash;
    size_t m_lines = 0;
    bool m_ended = false;
    uint64_t m_endedHash = 0;
    size_t m_endedLines = 0;
    char* m_endedAt = nullptr;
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
    // The digits from the last, at the end of the buffer.
    char digits[24];
    char* const last = digits + sizeof digits;
    char* first = last;
    if (c.type == 'x' || c.type == 'X') {
        const char* hex = c.type == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
        do {
            *--first = hex[magnitude & 15];
            magnitude >>= 4;
        } while (magnitude != 0);
    } else {
        do {
            *--first = char('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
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

// FormatLogText, answering what vsnprintf answers. One pass over the
// format: a conversion this formatter does not write hands the whole format
// to vsnprintf with again, the arguments as they were at the start.
// The text is written through text, an Output made for out and size;
// Fallback writes the whole format with vsnprintf instead.
template <class Out, class Fallback>
[[gnu::always_inline]] inline int Format(Out& text, const char* format, va_list args, Fallback fallback)
{
    for (const char* p = format; *p;) {
        if (*p != '%') {
            // Copied as it is read: the runs between conversions are a few
            // characters long, shorter than the set-up of a strchr and a
            // memcpy (and their checks under AddressSanitizer).
            p = text.PutRun(p);
            continue;
        }
        Conversion c;
        p = ReadConversion(p + 1, c);
        if (!p)
            return fallback();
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
    return int(text.Finish());
}

int Format(char* out, size_t size, const char* format, va_list args, va_list again)
{
    if (size == 0)
        return std::vsnprintf(out, size, format, again);
    Output text(out, size);
    return Format(text, format, args, [&] { return std::vsnprintf(out, size, format, again); });
}

} // namespace

void FormatLogText(char* out, size_t size, const char* format, va_list args)
{
    va_list again;
    va_copy(again, args);
    Format(out, size, format, args, again);
    va_end(again);
}

void FormatLogText(char* out, size_t size, const char* format, va_list args, va_list again)
{
    Format(out, size, format, args, again);
}

int FormatLogLine(char* out, size_t size, const char* format, ...)
{
    va_list args;
    va_list again;
    va_start(args, format);
    va_start(again, format);
    const int length = Format(out, size, format, args, again);
    va_end(again);
    va_end(args);
    return length;
}

void HashLogText(const char* text, LogTextHash& hash)
{
    // Kept in locals for the reason HashingOutput keeps its sums.
    uint64_t sum = hash.Hash;
    size_t lines = 0;
    const char* p = text;
    for (; *p; ++p)
        AddToHash(sum, lines, *p);
    hash.Hash = sum;
    hash.Lines += lines;
    hash.Bytes += size_t(p - text);
}

void FormatLogTextHashed(char* out, size_t size, const char* format, va_list args, va_list again, LogTextHash& hash)
{
    if (size == 0)
        return;
    HashingOutput text(out, size, hash);
    Format(text, format, args, [&] {
        // Nothing was added to the hash yet: Finish was not called.
        const int length = std::vsnprintf(out, size, format, again);
        HashLogText(out, hash);
        return length;
    });
}
