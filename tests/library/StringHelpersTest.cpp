/*
 * Pins down the bounded string helpers for char and char16_t text: length, copy, append, integer
 * parsing and formatting. Capacities count characters and include the terminator, so a cut result
 * still ends in one. Copy and append report a cut with -1, while StringFormat returns the length
 * the whole text would have, whatever the buffer holds. The tests are independent, but one changes
 * the process locale and has to put it back.
 */
#include "library/StringHelpers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

TEST(StringHelpers, Lengths)
{
    EXPECT_EQ(StringLength("abc"), 3u);
    EXPECT_EQ(StringLength(u"abcd"), 4u);
    EXPECT_EQ(StringLength(static_cast<const char*>(nullptr)), 0u);
    EXPECT_EQ(StringLength(static_cast<const char16_t*>(nullptr)), 0u);
}

TEST(StringHelpers, CopyAndAppendStayInsideTheDestination)
{
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // Capacity 5 holds four characters and the terminator. The 'x' fill makes a write past that
    // visible.
    EXPECT_EQ(StringCopy(buffer, 5, "abcdefgh"), -1);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(buffer[5], 'x');
    EXPECT_EQ(StringCopy(buffer, 8, "abc"), 0);
    EXPECT_EQ(StringAppend(buffer, 8, "de"), 0);
    EXPECT_STREQ(buffer, "abcde");
    // Five of the eight places are taken, so only "fg" fits before the terminator.
    EXPECT_EQ(StringAppend(buffer, 8, "fghij"), -1);
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_EQ(StringCopyN(buffer, 8, "uvwxyz", 2), 0);
    EXPECT_STREQ(buffer, "uv");
    EXPECT_EQ(StringAppendN(buffer, 8, "123456", 3), 0);
    EXPECT_STREQ(buffer, "uv123");
    EXPECT_EQ(StringCopy(buffer, 8, nullptr), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(StringCopy(buffer, 0, "a"), -1);
    EXPECT_EQ(StringCopy(nullptr, 8, "a"), -1);
    // A destination with no terminator inside its capacity is left alone.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(StringAppend(buffer, 8, "a"), -1);
    EXPECT_EQ(std::string(buffer, 8), "xxxxxxxx");

    char16_t wide[6] = {};
    EXPECT_EQ(StringCopy(wide, 6, u"ab"), 0);
    EXPECT_EQ(StringAppend(wide, 6, u"cdefg"), -1);
    EXPECT_EQ(std::u16string(wide), u"abcde");
}

TEST(StringHelpers, NumbersAndDigits)
{
    struct Case {
        const char* text;
        int32_t value;
    };
    // Parsing skips leading blanks, takes one sign and stops at the first other character; without
    // digits it gives 0, and values outside the 32-bit range stop at its nearest end.
    for (const Case& c : {Case{"42", 42}, Case{"  -17abc", -17}, Case{"+8", 8}, Case{"abc", 0}, Case{"", 0},
                          Case{"2147483647", 2147483647}, Case{"-2147483648", INT32_MIN},
                          Case{"99999999999", INT32_MAX}, Case{"-99999999999", INT32_MIN}}) {
        EXPECT_EQ(StringToInt(c.text), c.value) << c.text;
    }
    EXPECT_EQ(StringToInt(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(StringToInt(u" 123x"), 123);
    EXPECT_EQ(StringToInt(u"-9"), -9);

    EXPECT_TRUE(IsDigitChar('0'));
    EXPECT_TRUE(IsDigitChar('9'));
    EXPECT_FALSE(IsDigitChar('a'));
    EXPECT_FALSE(IsDigitChar('\xB2'));  // superscript two: negative as a char
    EXPECT_FALSE(IsDigitChar(static_cast<char>(-1)));
    EXPECT_TRUE(IsDigitChar(u'5'));
    EXPECT_FALSE(IsDigitChar(u'\uFF15'));
}

TEST(StringHelpers, NoPosition)
{
    int32_t position = 5;
    EXPECT_EQ(NoPosition(&position), &position);
    EXPECT_EQ(position, -1);
}

TEST(StringHelpers, FormatIsBoundedAndMeasures)
{
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    // The whole text "12345-abc" is 9 long; capacity 6 keeps five characters of it.
    EXPECT_EQ(StringFormat(buffer, 6, "%d-%s", 12345, "abc"), 9u);
    EXPECT_STREQ(buffer, "12345");
    EXPECT_EQ(buffer[6], 'x');
    // A null buffer of capacity 0 lets a caller measure first.
    EXPECT_EQ(StringFormat(nullptr, 0, "%08.3f", -3.14159), 8u);
    EXPECT_EQ(StringFormat(buffer, 16, "%08.3f", -3.14159), 8u);
    EXPECT_STREQ(buffer, "-003.142");
    EXPECT_EQ(StringFormat(buffer, 16, nullptr), 0u);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(StringFormat(buffer, 1, "abc"), 3u);
    EXPECT_STREQ(buffer, "");
}

TEST(StringHelpers, FormatConversions)
{
    char b[128];
    struct Case {
        std::string got, expected;
    };
    // Every call reuses b, so the result is copied out before the next one.
    auto f = [&](const char* fmt, auto... args) {
        StringFormat(b, sizeof b, fmt, args...);
        return std::string(b);
    };
    // The h conversions wrap to the smaller type: 70000 - 65536 = 4464 and 300 - 256 = 44. Wide
    // text in a narrow buffer turns into code page bytes, such as 0x80 for U+20AC, and U+3042,
    // which has none, becomes '?'. A negative precision counts as none.
    const Case cases[] = {
        {f("%5d|%-5d|%05d|%+d|% d", 42, 42, 42, 42, 42), "   42|42   |00042|+42| 42"},
        {f("%x %X %#x %o %u", 255u, 255u, 255u, 8u, 4000000000u), "ff FF 0xff 10 4000000000"},
        {f("%hd %hu %hhu", 70000, 70000, 300), "4464 4464 44"},
        {f("%ld %lu", -5L, 5UL), "-5 5"},
        {f("%.2s|%4s|%-4s|", "abc", "ab", "ab"), "ab|  ab|ab  |"},
        {f("%c%C%hc%lc", 'a', u'\u20AC', 'b', u'\u00E9'), "a\x80" "b\xE9"},
        {f("%S|%ls|%ws", u"w\u00FC", u"x", u"\u3042"), "w\xFC|x|?"},
        {f("%.3e %g %G", 12345.678, 0.0001, 1e20), "1.235e+04 0.0001 1E+20"},
        {f("%*.*d|", 6, 3, 7), "   007|"},
        {f("%.*s|", -1, "abc"), "abc|"},
        {f("100%%"), "100%"},
        {f("%y%d", 5), "%y5"},  // unknown conversion: kept, no argument taken
        {f("%k%s", "z"), "%kz"},
        {f("end%"), "end%"},
        {f("end%-5"), "end%-5"},
        {f("%s", static_cast<const char*>(nullptr)), "(null)"},
        {f("%S", static_cast<const char16_t*>(nullptr)), "(null)"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);

    int stored = 1234;
    StringFormat(b, sizeof b, "ab%ncd", &stored);
    EXPECT_STREQ(b, "abcd");
    EXPECT_EQ(stored, 1234);  // %n never stores

    StringFormat(b, sizeof b, "%p", static_cast<void*>(nullptr));
    EXPECT_GT(std::strlen(b), 0u);
}

TEST(StringHelpers, FormatNumbersIgnoreTheLocale)
{
    // With null, setlocale only asks. The answer is copied because a later setlocale call may
    // overwrite it.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    // A locale with a decimal comma, where the machine has one.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
        // A failed setlocale changes nothing, so there is nothing to restore here.
        GTEST_SKIP() << "needs a locale with a decimal comma, de_DE.UTF-8 or fr_FR.UTF-8, and this machine has "
                        "neither (./test.sh compiles de_DE.UTF-8 when the locales package is installed)";
    }
    char b[32];
    StringFormat(b, sizeof b, "%.2f", 1.5);
    // Restored before the check, so the decimal comma cannot reach other tests.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_STREQ(b, "1.50");
}

TEST(StringHelpers, FormatWideBuffer)
{
    char16_t b[8];
    for (char16_t& c : b) c = u'x';
    // Three digits and three letters make 6; capacity 5 keeps four of them. In a wide format %s
    // takes wide text.
    EXPECT_EQ(StringFormat(b, 5, u"%d%s", 123, u"\u00E9\u00E9\u00E9"), 6u);
    EXPECT_EQ(std::u16string(b), u"123\u00E9");
    EXPECT_EQ(b[5], u'x');
    // The two conversions swap roles in a wide format: %C takes a char and %c a char16_t.
    EXPECT_EQ(StringFormat(b, 8, u"%C%c", 'A', u'\u3042'), 2u);
    EXPECT_EQ(std::u16string(b), u"A\u3042");
}
