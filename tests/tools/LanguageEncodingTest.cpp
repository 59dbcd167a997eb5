/*
 * Checks the English encoding from single characters up to a loaded font. The code table gives the
 * character of each code, and a code is written as the byte one above it, which leaves byte 0 free
 * to end a string. The first tests cover that mapping, then the texts, rows and tables built on
 * it. The font tests render glyphs with a rasteriser, write a face from the same code table and
 * load it through the library, so both sides must agree on the codes. A pixel size has to be set
 * before glyphs are rendered or a face is made.
 */
#include "tools/FontMaker.h"
#include "tools/LanguageEncoding.h"
#include "tools/LanguageFolder.h"

#include "library/gfx/FontFace.h"
#include "library/gfx/MultiByte.h"
#include "library/gfx/TextRender.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tools::EnglishCodeTable;

TEST(LanguageEncoding, SpecialCodesSitWhereTheLayoutLooksForThem)
{
    const std::vector<char16_t>& table = EnglishCodeTable();
    // One code for each byte from 1 to 255.
    ASSERT_EQ(table.size(), 255u);
    EXPECT_EQ(table[kCodeBreakSpace], u' ');
    EXPECT_EQ(table[kCodeBreakSpace2], u'\t');
    EXPECT_EQ(table[kCodeLineBreak], u'\n');
    EXPECT_EQ(table[kCodeHyphen], u'\u2010');
    EXPECT_EQ(table[kCodeInlineItem], u'\uFFFC');
    // The layout classes of the encoded characters.
    uint8_t b = 0;
    ASSERT_TRUE(tools::EncodeEnglishChar(u' ', &b));
    // ClassifyCode takes a code and not a byte, hence the b - 1: 'A' is byte 65 and code 64.
    EXPECT_EQ(ClassifyCode(uint16_t(b - 1)), kCharClassBreakSpace);
    ASSERT_TRUE(tools::EncodeEnglishChar(u'\n', &b));
    EXPECT_EQ(ClassifyCode(uint16_t(b - 1)), kCharClassLineBreak);
    ASSERT_TRUE(tools::EncodeEnglishChar(u'A', &b));
    EXPECT_EQ(b, 'A');
    EXPECT_EQ(ClassifyCode(uint16_t(b - 1)), kCharClassText);
}

TEST(LanguageEncoding, EveryCodeEncodesBackToItsByte)
{
    const std::vector<char16_t>& table = EnglishCodeTable();
    // Counts the codes that have a character. The sum expected below is 223, so 32 of the 255
    // codes hold 0 and are passed over.
    int mapped = 0;
    for (int code = 0; code < 255; ++code) {
        const char16_t c = table[code];
        if (c == 0)
            continue;
        ++mapped;
        uint8_t b = 0;
        ASSERT_TRUE(tools::EncodeEnglishChar(c, &b)) << code;
        // The space stands in the table twice, at code 31 (byte 0x20) and at the break space.
        // Encoding has to choose one, so this is the one code that does not come back as its own
        // byte.
        if (code == 0x20 - 1)
            EXPECT_EQ(b, tools::kByteSpace) << "a space always encodes as the break space";
        else
            EXPECT_EQ(b, code + 1) << code;
    }
    // The printable Windows-1252 characters and the five special codes.
    EXPECT_EQ(mapped, 95 + 27 + 96 + 5);
}

TEST(LanguageEncoding, TextsEncodeAndRefuseWhatTheyCannotWrite)
{
    std::u16string wide;
    ASSERT_TRUE(tools::Utf8ToWide("Caf\xC3\xA9 \xE2\x82\xAC\n", wide));
    EXPECT_EQ(wide, u"Caf\u00E9 \u20AC\n");
    std::string bytes;
    ASSERT_TRUE(tools::EncodeEnglish(wide, bytes));
    // The accented letter and the euro sign take their Windows-1252 bytes, E9 and 80, while the
    // space and the line break become the special bytes 0C and 0E.
    EXPECT_EQ(bytes, std::string("Caf\xE9\x0C\x80\x0E"));
    EXPECT_FALSE(tools::EncodeEnglish(u"\u03A9", bytes)) << "no Greek in this language";
    EXPECT_FALSE(tools::EncodeEnglish(u"\r", bytes));

    // In order: a sequence cut short, a wrong second byte, a three-byte sequence cut short, a
    // character too large for one char16_t, an overlong form, a surrogate, and a continuation byte
    // with no start.
    for (const char* bad : {"\xC3", "\xC3(", "\xE2\x82", "\xF0\x9F\x98\x80", "\xC0\xAF", "\xED\xA0\x80", "\x80"})
        EXPECT_FALSE(tools::Utf8ToWide(bad, wide)) << bad;
}

TEST(LanguageEncoding, RowsTurnBracesIntoTags)
{
    fixtures::StringRow row;
    std::string why;
    // A doubled opening brace writes one brace, and the "2}" after it is then plain text, so only
    // {1} becomes a tag.
    ASSERT_TRUE(tools::MakeStringRow("{1} has {{2}", row, &why)) << why;
    const fixtures::StringRow expected = fixtures::StringRow().Tag(1).Literal("\x0Chas\x0C{2}").End();
    EXPECT_EQ(row.Bytes(), expected.Bytes());

    ASSERT_TRUE(tools::MakeStringRow("", row, &why));
    EXPECT_EQ(row.Bytes(), fixtures::StringRow().End().Bytes());

    // A tag needs a closed, decimal number; 16777216 is 2 to the power 24, one more than 24 bits
    // can hold. The last text has sound braces but a Greek letter that the encoding lacks.
    for (const char* bad : {"{x}", "{1", "{}", "a {16777216} b", "\xCE\xA9"}) {
        EXPECT_FALSE(tools::MakeStringRow(bad, row, &why)) << bad;
        EXPECT_FALSE(why.empty());
    }
}

TEST(LanguageEncoding, TablesGiveEveryRowUpToTheLastWording)
{
    std::vector<uint8_t> bytes;
    std::string why;
    ASSERT_TRUE(tools::MakeStringTable(7, {{3, "x"}}, bytes, &why)) << why;
    // Wording for row 3 alone gives four rows: 0 to 2 are empty, and nothing follows the last one.
    const std::vector<uint8_t> expected = fixtures::WriteStringTable(
        7, {fixtures::StringRow().End(), fixtures::StringRow().End(), fixtures::StringRow().End(),
            fixtures::PlainRow("x")});
    EXPECT_EQ(bytes, expected);
    EXPECT_FALSE(tools::MakeStringTable(7, {{3, "x"}, {3, "y"}}, bytes, &why)) << "two texts for a row";
}

class FontMakerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        // A fatal failure in SetUp keeps the test body from running, so the tests can count on an
        // open font.
        ASSERT_TRUE(rasteriser.Open(std::string(tools::kDefaultFontFolder) + "DejaVuSans.ttf", &why)) << why;
    }
    tools::GlyphRasteriser rasteriser;
};

TEST_F(FontMakerTest, RendersCoverageWithItsPlacement)
{
    ASSERT_TRUE(rasteriser.SetPixelSize(16, nullptr));
    EXPECT_GT(rasteriser.GetLineHeight(), 16);
    EXPECT_GT(rasteriser.GetAscender(), 8);
    EXPECT_LT(rasteriser.GetAscender(), rasteriser.GetLineHeight());
    tools::RasterGlyph glyph;
    ASSERT_TRUE(rasteriser.Render(u'H', glyph));
    EXPECT_GT(glyph.width, 4);
    // The glyph's lowest row is reached by going down its height from top, so this lets it dip at
    // most one row below the baseline.
    EXPECT_GE(glyph.top, glyph.height - 1) << "H sits on the baseline";
    EXPECT_GT(glyph.advance, glyph.width);
    int full = 0;
    for (uint8_t v : glyph.coverage)
        full += v == 255;
    EXPECT_GT(full, 10);
    EXPECT_FALSE(rasteriser.Render(u'\uE000', glyph)) << "a private-use character the font lacks";
    EXPECT_FALSE(rasteriser.SetPixelSize(0, nullptr));
    std::string why;
    EXPECT_FALSE(tools::GlyphRasteriser().Open("/nonexistent/font.ttf", &why));
    EXPECT_FALSE(why.empty());
}

TEST_F(FontMakerTest, FaceDecodesEveryByteToTheGlyphOfItsCharacter)
{
    ASSERT_TRUE(rasteriser.SetPixelSize(10, nullptr));
    fixtures::F4pmFont font;
    std::string why;
    ASSERT_TRUE(tools::MakeFontFace(rasteriser, EnglishCodeTable(), font, &why)) << why;
    const std::vector<uint8_t> file = fixtures::WriteF4pm(font);

    QvSingleByteCountLink* converter = new QvSingleByteCountLink(tools::kEnglishSingleByteCount);
    QvFontFace* face = nullptr;
    ASSERT_EQ(LoadFontFaceResource(file.data(), file.size(), converter, &face), 0);
    // The test gives up its own reference once the face is loaded; from here on the converter is
    // used through the face.
    converter->Release();
    auto* fourBit = static_cast<QvFourBitFontFace*>(face);
    EXPECT_EQ(fourBit->GetLastCode(), 254);
    EXPECT_EQ(fourBit->GetLineHeight(), rasteriser.GetLineHeight());

    const std::vector<char16_t>& table = EnglishCodeTable();
    // Starts at 1 because byte 0 ends a string.
    for (int b = 1; b <= 255; ++b) {
        const uint8_t text[2] = {uint8_t(b), 0};
        const uint8_t* cursor = text;
        const uint16_t code = fourBit->DecodeChar(cursor);
        ASSERT_EQ(code, b - 1);
        const char16_t c = table[code];
        if (c == 0)
            continue;
        QvGlyphRecord record;
        ASSERT_TRUE(fourBit->GetGlyphRecord(code, record)) << b;
        if (c == u'\n' || c == u'\uFFFC') {
            EXPECT_EQ(record.advance, 0) << "handled by the layout, never drawn";
            continue;
        }
        EXPECT_GT(record.advance, 0) << "byte " << b;
        // The break space, the tab and the no-break space all use the glyph of character 32 and
        // may have no pixels. The soft hyphen is left out of the character and pixel checks too,
        // but must still have an advance.
        const bool space = c == u' ' || c == u'\t' || c == u'\u00A0';
        if (space) {
            EXPECT_EQ(record.character, 32) << b;
        } else if (c != u'\u00AD') {
            EXPECT_EQ(record.character, c) << b;
        }
        if (!space && c != u'\u00AD') {
            EXPECT_GT(record.width, 0) << b;
            std::vector<uint8_t> pixels(record.unpackedSize);
            EXPECT_TRUE(UnpackGlyphPixels(record, pixels.data(), pixels.size())) << b;
        }
    }
    QvGlyphMetrics tab = fourBit->GetGlyphMetrics(kCodeBreakSpace2);
    EXPECT_EQ(tab.advance, 4 * fourBit->GetGlyphMetrics(kCodeBreakSpace).advance);
    face->Release();
}

} // namespace
