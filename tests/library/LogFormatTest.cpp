// The message log's formatter writes what vsnprintf writes, byte for byte,
// and its hashing form hashes what it writes: the world log's hash, which
// the scenario goldens hold, depends on both.
#include "library/LogFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>

namespace logformattest {

std::string Ours(size_t size, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string Ours(size_t size, const char* format, ...)
{
    std::string out(size + 8, '#');
    va_list args;
    va_start(args, format);
    FormatLogText(out.data(), size, format, args);
    va_end(args);
    return out;
}

std::string Theirs(size_t size, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string Theirs(size_t size, const char* format, ...)
{
    std::string out(size + 8, '#');
    va_list args;
    va_start(args, format);
    std::vsnprintf(out.data(), size, format, args);
    va_end(args);
    return out;
}

// What a hash that had taken "before\n" holds after it: its sum, lines and
// bytes.
std::string HashAfter(const std::function<void(LogTextHash&)>& add)
{
    LogTextHash hash;
    HashLogText("before\n", hash);
    add(hash);
    return std::to_string(hash.Hash) + "," + std::to_string(hash.Lines) + "," + std::to_string(hash.Bytes);
}

// HashLogFormat for a buffer of size bytes: the hash.
std::string OursHashed(size_t size, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string OursHashed(size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string hash = HashAfter([&](LogTextHash& into) { HashLogFormat(size, format, args, into); });
    va_end(args);
    return hash;
}

// vsnprintf into a buffer of size bytes, then the hash of what a reader of
// the buffer sees (the text up to its first zero; none in a buffer of no
// bytes).
std::string TheirsHashed(size_t size, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string TheirsHashed(size_t size, const char* format, ...)
{
    std::string out(size + 8, '#');
    va_list args;
    va_start(args, format);
    std::vsnprintf(out.data(), size, format, args);
    va_end(args);
    return HashAfter([&](LogTextHash& into) {
        if (size > 0)
            HashLogText(out.c_str(), into);
    });
}

// FormatLogLine or snprintf into a buffer of size bytes: its answer, then
// the buffer with the bytes past its end.
#define LINE_OF(function, size, ...)                                      \
    [&] {                                                                 \
        std::string out(size + 8, '#');                                   \
        const int length = function(out.data(), size, __VA_ARGS__);      \
        return std::to_string(length) + ":" + out;                        \
    }()

// Both sides, with the same arguments, into 512-byte buffers (the log's) and
// into a 6-byte one that cuts nearly every line; the bytes past the end
// must be untouched too. The hashing formatter adds to its hash what the
// buffer's reader would hash. FormatLogLine answers what snprintf answers, the
// length of the whole text, also when it was cut or written nowhere.
#define EXPECT_SAME(...)                                                                            \
    do {                                                                                            \
        EXPECT_EQ(Ours(512, __VA_ARGS__), Theirs(512, __VA_ARGS__));                                \
        EXPECT_EQ(Ours(6, __VA_ARGS__), Theirs(6, __VA_ARGS__));                                    \
        EXPECT_EQ(Ours(1, __VA_ARGS__), Theirs(1, __VA_ARGS__));                                    \
        for (size_t size : {size_t(512), size_t(6), size_t(1), size_t(0)})                          \
            EXPECT_EQ(OursHashed(size, __VA_ARGS__), TheirsHashed(size, __VA_ARGS__)) << "size " << size; \
        for (size_t size : {size_t(512), size_t(6), size_t(1), size_t(0)})                          \
            EXPECT_EQ(LINE_OF(FormatLogLine, size, __VA_ARGS__), LINE_OF(std::snprintf, size, __VA_ARGS__)) \
                << "size " << size;                                                                 \
    } while (0)

TEST(LogFormat, IntegersWithFlagsWidthsAndLengthsMatchTheCLibrary)
{
    EXPECT_SAME("plain text, no conversion\n");
    EXPECT_SAME("%d|%d|%d|%d|%d", 0, -1, 7, INT_MIN, INT_MAX);
    EXPECT_SAME("%i %u %u", -42, 0u, UINT_MAX);
    EXPECT_SAME("[%7d][%-7d][%07d][%2d]", -5, -5, -42, 12345);
    // A '0' flag beside '-' is ignored (a format the compiler would warn of).
    const std::string leftZero = "[%-07d]";
    EXPECT_SAME(leftZero.c_str(), 42);
    EXPECT_SAME("[%5d][%05d][%05d]", INT_MIN, 0, -0);
    EXPECT_SAME("%x %X %08X %08x %-8x| %2x", 0u, 0xDEADBEEFu, 0xABCu, 0u, 0x1Fu, 0x12345u);
    EXPECT_SAME("%zu %zd %zx", SIZE_MAX, static_cast<ssize_t>(-3), size_t(4096));
    EXPECT_SAME("%llu %lld %lld %llx", ULLONG_MAX, LLONG_MIN, LLONG_MAX, 0x0123456789ABCDEFull);
    EXPECT_SAME("%lu %ld %lX", ULONG_MAX, LONG_MIN, 0xFFul);
    // The lengths h and hh cut an int argument to its low bits (again a
    // format the compiler would warn of).
    const std::string shortLengths = "%hd %hu %hhd %hhu %hx";
    EXPECT_SAME(shortLengths.c_str(), 70000, 70000, 300, 300, 0x12345);
    EXPECT_SAME("100%% done, %d%%", 99);
}

TEST(LogFormat, TextAndCharactersMatchTheCLibrary)
{
    const std::string long_(600, 'q');
    const char* volatile none = nullptr; // hidden from the compiler's format check
    EXPECT_SAME("%s|%s|%s", "abc", "", "  spaced  ");
    EXPECT_SAME("[%10s][%-10s][%2s]", "right", "left", "wider");
    EXPECT_SAME("%s", long_.c_str());
    EXPECT_SAME("%s and %s", none, "after");
    EXPECT_SAME("%c%c%c [%3c][%-3c]", 'a', 'b', 'c', 'x', 'y');
    // A zero character ends the text for its reader: the hash stops there,
    // though the buffer goes on.
    EXPECT_SAME("ab%cde %d\n", 0, 5);
    EXPECT_SAME("[%3c] %d", 0, 6);
    EXPECT_SAME("[%-3c] %c%d", 0, 0, 7);
    EXPECT_SAME("%s\n%c\n", "lines", 0);
    // Conversions this formatter leaves to the C library: a precision, a
    // float, a pointer, a '*' width, a '+' or ' ' or '#' flag, a 0 flag on
    // text.
    const double pi = 3.14159;
    int local = 0;
    EXPECT_SAME("%.64s|%7.2f|%p", long_.c_str(), pi, static_cast<void*>(&local));
    EXPECT_SAME("%*d|%+d|% d|%#x", 6, 5, 5, 5, 255u);
    EXPECT_SAME("%.3d|%5.1x", 7, 0xABu);
}

TEST(LogFormat, LinesLongerThanTheBufferAreCutAsTheCLibraryCutsThem)
{
    // 505 characters, then a conversion that crosses the log's 511.
    const std::string words(505, 'w');
    for (int value : {-123456, 0, 987654321}) {
        SCOPED_TRACE(value);
        EXPECT_SAME("%s%d", words.c_str(), value);
        EXPECT_SAME("%s%-9d|", words.c_str(), value);
        EXPECT_SAME("%s%09d", words.c_str(), value);
        EXPECT_SAME("%s%12s", words.c_str(), "tail");
    }
    // Nothing is written into a buffer of no bytes.
    EXPECT_EQ(Ours(0, "%d", 5), std::string(8, '#'));
}

TEST(LogFormat, FormatsAndTextAtEveryPlaceAndLengthMatchTheCLibrary)
{
    // The format's text and a %s are read sixteen bytes at a time from
    // aligned blocks: every start in a block, runs that end in the first
    // block, in the next or further on, with line ends before, at and
    // after a block's edge, and cut lines (a buffer of 20 cuts inside the
    // text, of 40 after its first conversion).
    const std::string words = "ab\ncd ef\n\ngh ij kl\nmn op qr st uv wx\n";
    std::string block(64 + words.size() + 1, '\0');
    for (size_t start = 0; start < 32; ++start) {
        for (size_t length = 0; length <= words.size(); length += 3) {
            SCOPED_TRACE(std::to_string(start) + " " + std::to_string(length));
            std::fill(block.begin(), block.end(), '\0');
            block.replace(start, length, words, 0, length);
            const char* text = block.c_str() + start;
            // As a format (its unused argument keeps the compiler from
            // taking it for a caller's text), then as a %s between
            // conversions.
            EXPECT_SAME(text, 0);
            const std::string format = std::string(text) + "%d%%\n%s|%c%s\n";
            for (size_t size : {size_t(20), size_t(40)}) {
                EXPECT_EQ(Ours(size, format.c_str(), -7, text, 'z', "end"), Theirs(size, format.c_str(), -7, text, 'z', "end"));
                EXPECT_EQ(OursHashed(size, format.c_str(), -7, text, 'z', "end"),
                          TheirsHashed(size, format.c_str(), -7, text, 'z', "end"));
            }
            EXPECT_SAME(format.c_str(), 123456, text, 'z', "end");
            EXPECT_SAME("[%s]%u\n", text, 42u);
        }
    }
}

TEST(LogFormat, AppendedNumbersMatchTheCLibrary)
{
    for (long long value : {0ll, -1ll, 9ll, 10ll, -99ll, 100ll, 65535ll, static_cast<long long>(INT_MIN),
                            static_cast<long long>(INT_MAX), LLONG_MIN, LLONG_MAX}) {
        for (size_t size : {size_t(512), size_t(6), size_t(3), size_t(1), size_t(0)}) {
            EXPECT_EQ(LINE_OF(AppendLogNumber, size, value), LINE_OF(std::snprintf, size, " %lld", value))
                << value << " size " << size;
        }
    }
}

TEST(LogFormat, RandomIntegerLinesMatchTheCLibrary)
{
    // The world log's most common shapes, with values from every range.
    std::mt19937_64 rng(20261216);
    for (int i = 0; i < 20000; ++i) {
        const uint64_t bits = rng();
        const int shift = int(rng() % 64);
        const long long wide = static_cast<long long>(bits >> shift) * ((rng() & 1) ? -1 : 1);
        const int narrow = static_cast<int>(wide);
        const unsigned un = static_cast<unsigned>(bits >> (shift % 32));
        ASSERT_EQ(Ours(512, "    Health %d Pos (%d,%d) id %u flags %08X %7d|%-5d|%x\n", narrow, narrow / 3, -narrow,
                       un, un, narrow % 100000, narrow % 1000, un),
                  Theirs(512, "    Health %d Pos (%d,%d) id %u flags %08X %7d|%-5d|%x\n", narrow, narrow / 3, -narrow,
                         un, un, narrow % 100000, narrow % 1000, un))
            << i;
        ASSERT_EQ(OursHashed(512, "  Item %d: Type(%u) Position(%d, %d, %x)\n", narrow, un, narrow % 97, -narrow, un),
                  TheirsHashed(512, "  Item %d: Type(%u) Position(%d, %d, %x)\n", narrow, un, narrow % 97, -narrow, un))
            << i;
        ASSERT_EQ(Ours(512, "%lld %llu %zu %2d", wide, static_cast<unsigned long long>(wide), size_t(bits), narrow),
                  Theirs(512, "%lld %llu %zu %2d", wide, static_cast<unsigned long long>(wide), size_t(bits), narrow))
            << i;
        // A dump line built value by value, as the task stack's.
        char ours[40];
        char theirs[40];
        int oursUsed = FormatLogLine(ours, sizeof ours, "Worker:");
        int theirsUsed = std::snprintf(theirs, sizeof theirs, "Worker:");
        for (int v = 0; v < 4; ++v) {
            oursUsed += AppendLogNumber(ours + oursUsed, sizeof ours - size_t(oursUsed), uint16_t(un >> v));
            theirsUsed += std::snprintf(theirs + theirsUsed, sizeof theirs - size_t(theirsUsed), " %d", uint16_t(un >> v));
        }
        ASSERT_EQ(oursUsed, theirsUsed) << i;
        ASSERT_STREQ(ours, theirs) << i;
    }
}

} // namespace logformattest
