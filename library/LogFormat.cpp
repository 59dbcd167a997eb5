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
const char* ReadConversion(const char* p, Conversion& c)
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

// Appends to a buffer that keeps room for the final zero. Put is called for
// every character of the text between conversions and of every number: it
// is always inlined, as clang at -O1 (the sanitizer build) called it and the
// calls took an eighth of a long scenario's time there.
class Output {
public:
    Output(char* out, size_t size) : m_at(out), m_end(out + size - 1) {}
    [[gnu::always_inline]] void Put(char c)
    {
        ++m_length;
        if (m_at < m_end)
            *m_at++ = c;
    }
    void Put(const char* text, size_t n)
    {
        m_length += n;
        const size_t room = size_t(m_end - m_at);
        if (n > room)
            n = room;
        std::memcpy(m_at, text, n);
        m_at += n;
    }
    void Repeat(char c, int n)
    {
        if (n > 0)
            m_length += size_t(n);
        for (; n > 0 && m_at < m_end; --n)
            *m_at++ = c;
    }
    // Ends the text; answers the length of the whole text, cut or not.
    size_t Finish()
    {
        *m_at = 0;
        return m_length;
    }

private:
    char* m_at;
    char* m_end;
    size_t m_length = 0;
};

void PutPadded(Output& out, const Conversion& c, const char* text, size_t n)
{
    const int pad = c.width > int(n) ? c.width - int(n) : 0;
    if (!c.left)
        out.Repeat(' ', pad);
    out.Put(text, n);
    if (c.left)
        out.Repeat(' ', pad);
}

void PutNumber(Output& out, const Conversion& c, bool negative, unsigned long long magnitude)
{
    char digits[24];
    int n = 0;
    if (c.type == 'x' || c.type == 'X') {
        const char* hex = c.type == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
        do {
            digits[n++] = hex[magnitude & 15];
            magnitude >>= 4;
        } while (magnitude != 0);
    } else {
        do {
            digits[n++] = char('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
    }
    const int length = n + (negative ? 1 : 0);
    const int pad = c.width > length ? c.width - length : 0;
    if (!c.left && !c.zero)
        out.Repeat(' ', pad);
    if (negative)
        out.Put('-');
    if (!c.left && c.zero)
        out.Repeat('0', pad);
    while (n > 0)
        out.Put(digits[--n]);
    if (c.left)
        out.Repeat(' ', pad);
}

// FormatLogText, answering what vsnprintf answers. One pass over the
// format: a conversion this formatter does not write hands the whole format
// to vsnprintf with again, the arguments as they were at the start.
int Format(char* out, size_t size, const char* format, va_list args, va_list again)
{
    if (size == 0)
        return std::vsnprintf(out, size, format, again);
    Output text(out, size);
    for (const char* p = format; *p;) {
        if (*p != '%') {
            // Copied as it is read: the runs between conversions are a few
            // characters long, shorter than the set-up of a strchr and a
            // memcpy (and their checks under AddressSanitizer).
            do
                text.Put(*p++);
            while (*p && *p != '%');
            continue;
        }
        Conversion c;
        p = ReadConversion(p + 1, c);
        if (!p)
            return std::vsnprintf(out, size, format, again);
        switch (c.type) {
        case '%':
            text.Put('%');
            break;
        case 'c': {
            const char one = char(va_arg(args, int));
            PutPadded(text, c, &one, 1);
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
