#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/GuardedSurface.h"
#include "fixtures/RleSpriteWriter.h"
#include "library/gfx/Draw.h"
#include "library/gfx/SimpleText.h"

using fixtures::GuardedSurface;

namespace {

// A recording font: every character is `width` wide except the space,
// and all are `height` high; each draw is recorded.
struct Recorder {
    int32_t width = 8;
    int32_t spaceWidth = 5;
    int32_t height = 10;
    struct Draw {
        uint32_t c;
        int32_t x, y;
    };
    std::vector<Draw> draws;
};

void RecMeasure(uintptr_t user, QvSize& size, uint32_t c)
{
    const auto* r = reinterpret_cast<const Recorder*>(user);
    size.width = c == 32 ? r->spaceWidth : r->width;
    size.height = r->height;
}

int32_t RecDraw(uintptr_t user, int32_t x, int32_t y, uint32_t c, QvColour)
{
    auto* r = reinterpret_cast<Recorder*>(user);
    r->draws.push_back({c, x, y});
    return c == 32 ? r->spaceWidth : r->width;
}

const SimpleTextFontCallbacks kRecorderTable{nullptr, nullptr, RecMeasure, RecDraw};

class SimpleTextTest : public ::testing::Test {
protected:
    void SetUp() override { SetSimpleTextFont(&kRecorderTable, reinterpret_cast<uintptr_t>(&rec)); }
    void TearDown() override { SetSimpleTextFont(nullptr, 0); }
    // "c@x,y" for every draw.
    std::string Draws() const
    {
        std::string s;
        for (const auto& d : rec.draws)
            s += std::string(1, static_cast<char>(d.c)) + "@" + std::to_string(d.x) + "," + std::to_string(d.y) + " ";
        return s;
    }
    void InRect(QvRect rect, const std::u16string& text, uint32_t flags)
    {
        rec.draws.clear();
        DrawSimpleTextInRect(rect, text.c_str(), flags, QvColour{0xFFFFFF, 1});
    }
    Recorder rec;
};

TEST_F(SimpleTextTest, DrawSimpleTextMovesDownOnNewline)
{
    rec.height = 12;
    DrawSimpleText(10, 20, "AB\nC", QvColour{});
    EXPECT_EQ(Draws(), "A@10,20 B@18,20 C@10,32 ");
    EXPECT_EQ(GetGlyphWidth('A'), 8);
    EXPECT_EQ(GetGlyphHeight(32), 12);
}

TEST_F(SimpleTextTest, CentredBothWays)
{
    rec.width = 10;
    InRect({100, 200, 200, 240}, u"ABC", 0x44);
    EXPECT_EQ(Draws(), "A@135,215 B@145,215 C@155,215 ");
}

TEST_F(SimpleTextTest, WordsWrapAndAlign)
{
    // 16 + 5 + 16 = 37 > 30: the second word starts the next line.
    InRect({0, 0, 30, 100}, u"AB CD", 0x01);
    EXPECT_EQ(Draws(), "A@0,0 B@8,0 C@0,10 D@8,10 ");
    // Right: X0 = (30 + 5 - 21) px.
    InRect({0, 0, 30, 100}, u"AB", 0x02);
    EXPECT_EQ(Draws(), "A@14,0 B@22,0 ");
    // The first horizontal flag in the order 1, 2, 4, 8 decides.
    InRect({0, 0, 30, 100}, u"AB", 0x06);
    EXPECT_EQ(Draws(), "A@14,0 B@22,0 ");
}

TEST_F(SimpleTextTest, JustifiedLinesStretchTheGaps)
{
    // Sum 3 x 21 = 63: the gaps share 100 - 48 = 52, 26 each. The last line
    // is justified like a wrapped one.
    InRect({0, 0, 100, 100}, u"AB CD EF", 0x08);
    EXPECT_EQ(Draws(), "A@0,0 B@8,0 C@42,0 D@50,0 E@84,0 F@92,0 ");
    // A line ended by a newline keeps plain gaps.
    InRect({0, 0, 100, 100}, u"AB CD\nEF", 0x08);
    EXPECT_EQ(Draws(), "A@0,0 B@8,0 C@21,0 D@29,0 E@0,10 F@8,10 ");
}

TEST_F(SimpleTextTest, AWordWiderThanTheRectangleIsCut)
{
    InRect({0, 0, 20, 100}, u"ABCDE", 0x01);
    EXPECT_EQ(Draws(), "A@0,0 B@8,0 C@0,10 D@8,10 E@0,20 ");
}

TEST_F(SimpleTextTest, LeadingSpaceSkippedAndTrailingNewlineCounted)
{
    // Two lines (the empty one after the newline counts) at the bottom of
    // a 50-high rectangle: Y = 50 - 20.
    InRect({0, 0, 100, 50}, u"  AB\n", 0x21);
    EXPECT_EQ(Draws(), "A@0,30 B@8,30 ");
    // One pass: no vertical alignment.
    InRect({0, 0, 100, 50}, u"  AB\n", 0x30);
    EXPECT_EQ(Draws(), "A@0,0 B@8,0 ");
}

TEST_F(SimpleTextTest, SpreadLines)
{
    // Three lines over 100: A = 10 + 70 / 2 = 45 pixels.
    InRect({0, 0, 100, 100}, u"A\nB\nC", 0x80);
    EXPECT_EQ(Draws(), "A@0,0 B@0,45 C@0,90 ");
    // One line is centred.
    InRect({0, 0, 100, 100}, u"A", 0x80);
    EXPECT_EQ(Draws(), "A@0,45 ");
    // Taller than the rectangle: plain spacing, not a huge one.
    InRect({0, 0, 100, 20}, u"A\nB\nC", 0x80);
    EXPECT_EQ(Draws(), "A@0,0 B@0,10 C@0,20 ");
}

// A rectangle narrower than a character: one character a line, and the
// text ends.
TEST_F(SimpleTextTest, TooNarrowRectanglesEnd)
{
    InRect({0, 0, 5, 100}, u"AB CD", 0x01);
    EXPECT_EQ(Draws(), "A@0,0 B@0,10 C@0,20 D@0,30 ");
    InRect({0, 0, 0, 100}, u"A B", 0x04);
    EXPECT_EQ(rec.draws.size(), 2u);
    InRect({0, 0, -7, 100}, u"ABC", 0x88);
    EXPECT_EQ(rec.draws.size(), 3u);
}

TEST(SimpleTextNoFontTest, DrawsNothingWithoutAFont)
{
    SetSimpleTextFont(nullptr, 0);
    DrawSimpleText(0, 0, "AB", QvColour{});
    DrawSimpleTextInRect({0, 0, 10, 10}, u"AB", 0x44, QvColour{});
    EXPECT_EQ(GetGlyphWidth('A'), 0);
    EXPECT_EQ(GetGlyphHeight(32), 0);
}

TEST(SpriteFontTest, DrawsSpritesAndBoundsTheIndex)
{
    // Character 32: a 2 x 3 blank; character 33: a 2 x 3 block.
    const std::vector<uint8_t> blank = fixtures::WriteRleSprite(2, 3, std::vector<int>(6, fixtures::kTransparent));
    const std::vector<uint8_t> block = fixtures::WriteRleSprite(2, 3, std::vector<int>(6, 7));
    QvRleSprite sprites[2];
    ASSERT_EQ(MakeRleSprite(sprites[0], blank.data(), blank.size(), 2, 3), 0);
    ASSERT_EQ(MakeRleSprite(sprites[1], block.data(), block.size(), 2, 3), 0);
    SpriteFontGlyphs glyphs{sprites, 2};
    SetSimpleTextFont(&SpriteFontSolidCallbacks, reinterpret_cast<uintptr_t>(&glyphs));

    GuardedSurface target(10, 8, PixelFormatXRGB8888);
    SetDrawSurface(&target.surface);
    // Tab and 'A' have no sprite: nothing drawn, no advance.
    DrawSimpleText(1, 1, "!\t A!\n!", QvColour{0xFFFFFF, 0});
    EXPECT_EQ(target.Pattern(),
              "..........\n"
              ".##..##...\n"
              ".##..##...\n"
              ".##..##...\n"
              ".##.......\n"
              ".##.......\n"
              ".##.......\n"
              "..........\n");
    EXPECT_TRUE(target.GuardsIntact());
    EXPECT_EQ(GetGlyphWidth('A'), 0);
    EXPECT_EQ(GetGlyphHeight(33), 3);
    EXPECT_EQ(SpriteFontDrawGlyph(reinterpret_cast<uintptr_t>(&glyphs), 0, 0, 31, QvColour{}), 0);
    EXPECT_EQ(SpriteFontDrawGlyph(0, 0, 0, 33, QvColour{}), 0);
    SetDrawSurface(nullptr);
    SetSimpleTextFont(nullptr, 0);
}

} // namespace
