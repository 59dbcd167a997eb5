/*
 * Checks that text conversion uses one fixed table, Windows-1252, whatever the C locale is. Single
 * characters are tested first, then UTF-8 strings, then the buffer functions, which take a size
 * that includes the terminator and return 1 or 0. A last test covers the helper that cuts the
 * folders off a path.
 */
#include "library/CodePage.h"
#include "library/TextConvert.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

TEST(CodePage, EveryByteRoundTrips)
{
    // The counter is an int, as a uint8_t would wrap at 255 and never end the loop. A full round
    // trip also means that no two bytes share a wide character.
    for (int b = 0; b < 256; ++b) {
        const char16_t wide = CodePageToWide(static_cast<uint8_t>(b));
        uint8_t back = 0;
        ASSERT_TRUE(WideToCodePage(wide, &back)) << b;
        EXPECT_EQ(back, b);
    }
}

TEST(CodePage, Windows1252Characters)
{
    EXPECT_EQ(CodePageToWide(0x80), u'\u20AC');  // euro sign
    EXPECT_EQ(CodePageToWide(0x99), u'\u2122');  // trade mark
    EXPECT_EQ(CodePageToWide(0x9F), u'\u0178');  // Y with diaeresis
    EXPECT_EQ(CodePageToWide(0x81), u'\u0081');  // undefined: its own value
    EXPECT_EQ(CodePageToWide(0xE9), u'\u00E9');
    EXPECT_EQ(CodePageToWide('A'), u'A');
    uint8_t b = 0;
    EXPECT_FALSE(WideToCodePage(u'\u0100', &b));
    EXPECT_FALSE(WideToCodePage(u'\u0080', &b));  // 0x80 is the euro sign, not U+0080
    EXPECT_EQ(WideToCodePageOrDefault(u'\u3042'), '?');
    EXPECT_EQ(WideToCodePageOrDefault(u'\u20AC'), '\x80');
}

TEST(CodePage, Utf8BothWays)
{
    EXPECT_EQ(CodePageToUtf8("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(Utf8ToCodePage("caf\xC3\xA9 \xE2\x82\xAC"), "caf\xE9 \x80");
    // A character beyond the code page, an overlong form, a cut sequence.
    EXPECT_EQ(Utf8ToCodePage("a\xE3\x81\x82z"), "a?z");
    EXPECT_EQ(Utf8ToCodePage("a\xC0\xAFz"), "a?z");
    EXPECT_EQ(Utf8ToCodePage("a\xE2\x82"), "a?");
    // The four-byte character gives a single question mark, not one for each byte.
    EXPECT_EQ(Utf8ToCodePage("\xF0\x9F\x98\x80"), "?");
    // The literal is split because "\xFFb" would be read as one longer escape.
    EXPECT_EQ(Utf8ToCodePage("\xFF" "b"), "?b");
}

TEST(TextConvert, WideToNarrowCutRules)
{
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // Room for four means three characters and the zero, and a cut text still returns 1; 0 is kept
    // for a size of zero or a null pointer.
    EXPECT_EQ(WideToNarrow(u"0123456789", buffer, 4), 1);
    EXPECT_STREQ(buffer, "012");
    EXPECT_EQ(buffer[4], 'x');  // nothing past the size

    EXPECT_EQ(WideToNarrow(u"abc", buffer, 4), 1);  // exactly fits
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(WideToNarrow(u"abc", buffer, 1), 1);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(WideToNarrow(u"caf\u00E9\u20AC\u3042", buffer, 8), 1);
    EXPECT_STREQ(buffer, "caf\xE9\x80?");

    EXPECT_EQ(WideToNarrow(u"abc", buffer, 0), 0);
    EXPECT_EQ(WideToNarrow(nullptr, buffer, 8), 0);
    EXPECT_EQ(WideToNarrow(u"abc", nullptr, 8), 0);
}

TEST(TextConvert, NarrowToWideCutRules)
{
    char16_t buffer[8];
    for (char16_t& c : buffer) c = u'x';
    EXPECT_EQ(NarrowToWide("0123456789", buffer, 4), 1);
    EXPECT_EQ(std::u16string(buffer), u"012");
    EXPECT_EQ(buffer[4], u'x');
    EXPECT_EQ(NarrowToWide("caf\xE9\x80", buffer, 8), 1);
    EXPECT_EQ(std::u16string(buffer), u"caf\u00E9\u20AC");
    EXPECT_EQ(NarrowToWide("abc", buffer, 0), 0);
    EXPECT_EQ(NarrowToWide(nullptr, buffer, 8), 0);
}

TEST(TextConvert, ConversionIgnoresTheLocale)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied, because the next setlocale call may overwrite the returned text.
    const std::string saved = previous ? previous : "C";
    std::setlocale(LC_ALL, "C.UTF-8");
    char16_t wide[4];
    char narrow[4];
    // These two bytes are not valid UTF-8, so a conversion that went through a UTF-8 locale would
    // fail here.
    EXPECT_EQ(NarrowToWide("\x80\xE9", wide, 4), 1);
    EXPECT_EQ(std::u16string(wide), u"\u20AC\u00E9");
    EXPECT_EQ(WideToNarrow(wide, narrow, 4), 1);
    EXPECT_STREQ(narrow, "\x80\xE9");
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(TextConvert, StripFolders)
{
    EXPECT_STREQ(StripFolders("c:\\src\\game\\World.cpp"), "World.cpp");
    EXPECT_STREQ(StripFolders("/work/game/world/World.cpp"), "World.cpp");
    EXPECT_STREQ(StripFolders("World.cpp"), "World.cpp");
    // Nothing follows the last separator, so the result is empty, as it is for null.
    EXPECT_STREQ(StripFolders("folder\\"), "");
    EXPECT_STREQ(StripFolders(""), "");
    EXPECT_STREQ(StripFolders(nullptr), "");
}
