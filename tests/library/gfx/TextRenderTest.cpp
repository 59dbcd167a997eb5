#include <gtest/gtest.h>

#include <vector>

#include "FontTestFont.h"
#include "fixtures/GuardedSurface.h"
#include "library/gfx/Draw.h"
#include "library/gfx/TextRender.h"

using namespace fonttest;
using fixtures::GuardedSurface;

namespace {

::testing::AssertionResult BoxIs(const QvRect& box, int l, int t, int r, int b)
{
    if (box.left == l && box.top == t && box.right == r && box.bottom == b)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "box {" << box.left << ", " << box.top << ", " << box.right << ", "
                                         << box.bottom << "}, wanted {" << l << ", " << t << ", " << r << ", " << b
                                         << "}";
}

// Records the pen of every inline item it draws or measures.
class ItemCallback : public QvFontRenderCallback {
public:
    // Reports a 16 x 16 item at the pen with its ink one pixel in from each side. It touches no
    // pixels, and it is the only function that adds to drawn.
    int DrawInlineItem(uint8_t id, QvSurface*, const QvRect& position, QvRect& advance, QvRect& ink) override
    {
        drawn.push_back({id, position.left, position.top});
        advance = {position.left, position.top, position.left + 16, position.top + 16};
        ink = {position.left + 1, position.top + 1, position.left + 15, position.top + 15};
        return 0;
    }
    // Gives the same advance as DrawInlineItem, so that measured and drawn text lay out alike;
    // nothing is recorded.
    int MeasureInlineItem(uint8_t, QvSurface*, const QvRect& position, QvRect& advance) override
    {
        advance = {position.left, position.top, position.left + 16, position.top + 16};
        return 0;
    }
    struct Item {
        int id, x, y;
    };
    std::vector<Item> drawn;
};

class TextRenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        face = LoadFace(fixtures::WriteF4pm(LayoutFontDescription()));
        ASSERT_NE(face, nullptr);
        font = MakeFont(face, 0xFFFFFF, false);
        SetDrawSurface(&target.surface);
    }
    void TearDown() override
    {
        // The surface is unhooked while target still exists, and the font lets go of the face
        // before the fixture releases it.
        SetDrawSurface(nullptr);
        font.SetFace(nullptr);
        face->Release();
    }
    QvRect Measure(const QvRect& rect, const std::string& text)
    {
        // No layout here gives -1 in all four fields, so a call that returns 0 without writing the
        // box is caught.
        QvRect box{-1, -1, -1, -1};
        EXPECT_EQ(renderer.MeasureTextInRect(rect, text.c_str(), font, &box), 0);
        return box;
    }
    QvRect Draw(const QvRect& rect, const std::string& text)
    {
        QvRect box{-1, -1, -1, -1};
        EXPECT_EQ(renderer.DrawTextInRect(rect, text.c_str(), font, &box), 0);
        return box;
    }
    // '#' where a pixel of row y was drawn, over columns [0, 80).
    std::string Row(int y) const
    {
        std::string s;
        for (int x = 0; x < 80; ++x)
            s.push_back(target.Get(x, y) != 0 ? '#' : '.');
        return s;
    }

    QvFontFace* face = nullptr;
    QvFont font;
    QvTextRenderer renderer;
    GuardedSurface target{80, 60, PixelFormatRGB565};
};

TEST_F(TextRenderTest, EmptyText)
{
    // An empty text still measures one line, 0 wide and 10 high, but has no ink, so the drawn box
    // is all zeroes and not placed at the rectangle.
    EXPECT_TRUE(BoxIs(Measure({10, 20, 60, 200}, ""), 10, 20, 10, 30));
    EXPECT_TRUE(BoxIs(Draw({10, 20, 60, 200}, ""), 0, 0, 0, 0));
}

TEST_F(TextRenderTest, LineBreakAfterABreakSpaceGivesTwoLines)
{
    // The break space before the line break is not part of the line.
    EXPECT_TRUE(BoxIs(Measure({10, 20, 60, 200}, T("ab \ncd")), 10, 20, 30, 40));
    // Each letter is 8 x 8 at (1, 1) from its pen.
    EXPECT_TRUE(BoxIs(Draw({0, 0, 60, 60}, T("ab \ncd")), 1, 1, 19, 19));
    // The pens are at 0 and 10, so the ink covers columns 1 to 8 and 11 to 18. The second line
    // starts at 10 and its ink at row 11; row 21 would belong to a third line.
    EXPECT_EQ(Row(1).substr(0, 22), ".########..########...");
    EXPECT_EQ(Row(11).substr(0, 22), ".########..########...");
    EXPECT_EQ(Row(21).substr(0, 22), "......................");
}

TEST_F(TextRenderTest, TwoLineBreaksLeaveAnEmptyLine)
{
    // The empty line takes its full height: three lines reach from 20 to 50, and the ink of the
    // last starts at row 21.
    EXPECT_TRUE(BoxIs(Measure({10, 20, 60, 200}, T("ab\n\ncd")), 10, 20, 30, 50));
    Draw({0, 0, 60, 60}, T("ab\n\ncd"));
    EXPECT_EQ(Row(11).substr(0, 20), "....................");
    EXPECT_EQ(Row(21).substr(0, 20), ".########..########.");
}

TEST_F(TextRenderTest, AWordThatDoesNotFitMovesWholeAndDropsTheSpaces)
{
    // 30 + 5 + 30 > 50: the second word starts the next line at the left.
    EXPECT_TRUE(BoxIs(Measure({10, 20, 60, 200}, T("aaa bbb")), 10, 20, 40, 40));
    Draw({0, 0, 50, 60}, T("aaa bbb"));
    // Ink from column 1 shows that the space before the word is not carried over; otherwise it
    // would start at column 6.
    EXPECT_EQ(Row(11).substr(0, 32), ".########..########..########...");
}

TEST_F(TextRenderTest, AWordWiderThanTheRectangleIsSplit)
{
    // Seven letters need 70. Five fill the 50 exactly, which still counts as fitting, and two go
    // to the next line, so the box is 50 wide and 20 high.
    EXPECT_TRUE(BoxIs(Measure({10, 20, 60, 200}, "aaaaaaa"), 10, 20, 60, 40));
    Draw({0, 0, 50, 60}, "aaaaaaa");
    EXPECT_EQ(Row(1).substr(0, 52), ".########..########..########..########..########...");
    EXPECT_EQ(Row(11).substr(0, 22), ".########..########...");
}

TEST_F(TextRenderTest, HyphenationLeavesRoomForTheHyphen)
{
    renderer.SetHyphenation(true);
    // 50 - 4 leaves four letters, then the hyphen at 40..44; three letters follow.
    EXPECT_TRUE(BoxIs(Measure({10, 20, 60, 200}, "aaaaaaa"), 10, 20, 54, 40));
    Draw({0, 0, 50, 60}, "aaaaaaa");
    // Column 38 is the last ink of the fourth letter. The hyphen's ink starts right at its pen,
    // columns 40 to 42, without the one-pixel gap that letters have.
    EXPECT_EQ(Row(5).substr(38, 8), "#.###...");
    EXPECT_EQ(Row(11).substr(0, 32), ".########..########..########...");
}

TEST_F(TextRenderTest, HorizontalAlignment)
{
    // 1 aligns right: the line of 30 starts at 60 - 30 = 30.
    ASSERT_EQ(renderer.SetHorizontalAlignment(1), 0);
    EXPECT_TRUE(BoxIs(Measure({10, 20, 60, 200}, "aaa"), 30, 20, 60, 30));
    // The trailing break spaces of a wrapped line are not part of its width.
    EXPECT_TRUE(BoxIs(Measure({10, 20, 60, 200}, T("aaa bbb")), 30, 20, 60, 40));
    // 2 centres, and an odd rest is rounded down: (51 - 30) / 2 = 10, so the pen starts 10 in from
    // the left and the ink 11.
    ASSERT_EQ(renderer.SetHorizontalAlignment(2), 0);
    EXPECT_TRUE(BoxIs(Measure({10, 20, 61, 200}, "aaa"), 20, 20, 50, 30));
    EXPECT_TRUE(BoxIs(Draw({0, 0, 51, 60}, "aaa"), 11, 1, 39, 9));
    // A line wider than the rectangle starts left of it by half the excess.
    ASSERT_EQ(renderer.SetHorizontalAlignment(1), 0);
    // A refused value returns -1 and leaves the last accepted setting in force.
    EXPECT_EQ(renderer.SetHorizontalAlignment(3), -1);
    EXPECT_TRUE(BoxIs(Measure({10, 20, 60, 200}, "aaa"), 30, 20, 60, 30)); // still right
}

TEST_F(TextRenderTest, VerticalAlignment)
{
    // 5 aligns at the bottom: one line of 10 starts at 120 - 10 = 110.
    ASSERT_EQ(renderer.SetVerticalAlignment(5), 0);
    EXPECT_TRUE(BoxIs(Measure({10, 20, 60, 120}, "aa"), 10, 110, 30, 120));
    // 2 is the middle. Text taller than the rectangle sticks out at both ends: (10 - 30) / 2 =
    // -10.
    ASSERT_EQ(renderer.SetVerticalAlignment(2), 0);
    // Three lines (30) in a rectangle 10 high start 10 above its top.
    EXPECT_TRUE(BoxIs(Measure({10, 20, 60, 30}, T("a\nb\nc")), 10, 10, 20, 40));
    // The division truncates toward zero; rounding down would give -10 and a top of 10.
    EXPECT_TRUE(BoxIs(Measure({10, 20, 60, 31}, T("a\nb\nc")), 10, 11, 20, 41)); // -19 / 2 = -9
    EXPECT_EQ(renderer.SetVerticalAlignment(3), -1);
    EXPECT_EQ(renderer.SetVerticalAlignment(0), -1);
    EXPECT_TRUE(BoxIs(Measure({10, 20, 60, 30}, T("a\nb\nc")), 10, 10, 20, 40)); // still middle
}

TEST_F(TextRenderTest, SpacesOnlyDrawNothingButMeasure)
{
    EXPECT_TRUE(BoxIs(Draw({10, 20, 60, 200}, T("  ")), 0, 0, 0, 0));
    // Two spaces of 5 make 10, on a line of full height, even though this line has no ink.
    EXPECT_TRUE(BoxIs(Measure({10, 20, 60, 200}, T("  ")), 10, 20, 20, 30));
}

TEST_F(TextRenderTest, InlineItemTakesItsAdvance)
{
    ItemCallback items;
    font.renderCallback = &items;
    // The text is 10 + 16 + 10 = 36 wide, and the item raises the line from 10 to 16. The last
    // letter is a separate literal because \x05a would be read as a single hex escape.
    EXPECT_TRUE(BoxIs(Measure({0, 0, 80, 60}, T("a#\x05") + "a"), 0, 0, 36, 16));
    QvRect ink = Draw({0, 0, 80, 60}, T("a#\x05") + "a");
    ASSERT_EQ(items.drawn.size(), 1u);
    EXPECT_EQ(items.drawn[0].id, 5);
    EXPECT_EQ(items.drawn[0].x, 10);
    // The letter after the item has its pen at 26, so its ink covers columns 27 to 34.
    EXPECT_EQ(Row(1).substr(26, 10), ".########.");
    // The right edge comes from the last letter, 26 + 9, and the bottom from the item's ink.
    EXPECT_TRUE(BoxIs(ink, 1, 1, 35, 15));
    // Without a callback the item takes no room.
    font.renderCallback = nullptr;
    EXPECT_TRUE(BoxIs(Measure({0, 0, 80, 60}, T("a#\x05") + "a"), 0, 0, 20, 10));
}

TEST_F(TextRenderTest, FontWithoutAWriterDrawsNothing)
{
    QvFont unset;
    unset.SetFace(face);
    QvRect box{7, 7, 7, 7};
    // Drawing fails before it writes the box, so the sevens must survive.
    EXPECT_EQ(renderer.DrawTextInRect({0, 0, 80, 60}, "abc", unset, &box), -1);
    EXPECT_TRUE(BoxIs(box, 7, 7, 7, 7));
    // Measuring needs only the face.
    EXPECT_EQ(renderer.MeasureTextInRect({0, 0, 80, 60}, "abc", unset, &box), 0);
    EXPECT_TRUE(BoxIs(box, 0, 0, 30, 10));
    QvFont noFace;
    // Without a face measuring still succeeds, with an empty box.
    EXPECT_EQ(renderer.MeasureTextInRect({0, 0, 80, 60}, "abc", noFace, &box), 0);
    EXPECT_TRUE(BoxIs(box, 0, 0, 0, 0));
    EXPECT_EQ(target.Pattern().find('#'), std::string::npos);
}

// Rectangles narrower than a glyph place one character per line and end.
TEST_F(TextRenderTest, TooNarrowRectanglesEnd)
{
    // At least one letter is placed on each line even if it does not fit; without that rule the
    // layout would never advance. Three letters of 10 in a width of 5 give three lines, and the
    // box is as wide as a letter, not as the rectangle.
    EXPECT_TRUE(BoxIs(Measure({10, 20, 15, 200}, "aaa"), 10, 20, 20, 50));
    // With no width at all the four letters take four lines; the space between the words gets none
    // of its own.
    EXPECT_TRUE(BoxIs(Measure({10, 20, 10, 200}, T("aa aa")), 10, 20, 20, 60));
    // Here the right edge lies left of the left one, which is handled like a width of 0.
    EXPECT_TRUE(BoxIs(Measure({10, 20, 0, 200}, "ab"), 10, 20, 20, 40));
    renderer.SetHyphenation(true);
    // A letter and a hyphen need 14 and the rectangle has 12, yet both are placed: the box ends at
    // 10 + 14 = 24.
    EXPECT_TRUE(BoxIs(Measure({10, 20, 22, 200}, "aaa"), 10, 20, 24, 50));
    renderer.SetHorizontalAlignment(2);
    // Centring a line wider than the 3 pixels puts its start left of column 0, so glyphs have to
    // be cut at the surface's edge.
    Draw({0, 0, 3, 60}, T("ab cd\nef"));
    EXPECT_TRUE(target.GuardsIntact());
}

// Codes above the face's highest code take no room: a run of them fits
// anywhere and the layout goes on.
TEST_F(TextRenderTest, CodesWithoutGlyphsTakeNoRoom)
{
    // The literal is split before the b, which would otherwise be taken as a further digit of the
    // last hex escape.
    const std::string text = "a\xB4\xB4\xB4" "b"; // byte 180 is code 179, above 130
    EXPECT_TRUE(BoxIs(Measure({10, 20, 60, 200}, text), 10, 20, 30, 30));
    // The codes leave no gap, but both spaces count: 10 + 5 + 5 + 10 = 30.
    EXPECT_TRUE(BoxIs(Measure({10, 20, 60, 200}, T("a \xB4\xB4 b")), 10, 20, 40, 30));
}

// A text cut inside a character, or after an item escape, ends there.
TEST_F(TextRenderTest, CutCharactersStopAtTheTerminator)
{
    ItemCallback items;
    font.renderCallback = &items;
    // The terminator is followed by bytes that must never be read as text.
    const char cutLead[] = {'a', '\xC9', 0, 'a', 'a', 0};
    // The lead byte finds the terminator where its second byte should be, so the line holds one
    // letter, 10 wide. Skipping two bytes blindly would run on into the letters behind.
    EXPECT_TRUE(BoxIs(Measure({0, 0, 80, 60}, cutLead), 0, 0, 10, 10));
    const char cutItem[] = {'a', '\x14', 0, '\x05', 'a', 0};
    EXPECT_TRUE(BoxIs(Measure({0, 0, 80, 60}, cutItem), 0, 0, 10, 10));
    Draw({0, 0, 80, 60}, cutItem);
    // An item whose id is missing must not reach the callback, neither with id 0 nor with the 5
    // behind the terminator.
    EXPECT_TRUE(items.drawn.empty());
}

TEST_F(TextRenderTest, ClassifyCode)
{
    // The codes 10 and 14, on either side of the two break spaces and the line break, pin the
    // edges of the special range.
    EXPECT_EQ(ClassifyCode(0), kCharClassZero);
    EXPECT_EQ(ClassifyCode(1), kCharClassText);
    EXPECT_EQ(ClassifyCode(10), kCharClassText);
    EXPECT_EQ(ClassifyCode(11), kCharClassBreakSpace);
    EXPECT_EQ(ClassifyCode(12), kCharClassBreakSpace);
    EXPECT_EQ(ClassifyCode(13), kCharClassLineBreak);
    EXPECT_EQ(ClassifyCode(14), kCharClassText);
    EXPECT_EQ(ClassifyCode(19), kCharClassText);
}

TEST_F(TextRenderTest, DrawingClipsToTheClipRectangle)
{
    QvRect clip{0, 0, 15, 60};
    SetClipRect(&clip);
    // The returned ink box is cut as well: its right edge is the clip's 15, not the 29 of the
    // third letter.
    EXPECT_TRUE(BoxIs(Draw({0, 0, 80, 60}, "aaa"), 1, 1, 15, 9));
    // The second letter keeps columns 11 to 14, and the third is gone.
    EXPECT_EQ(Row(1).substr(0, 22), ".########..####.......");
}

} // namespace

namespace {

// Two-byte codes reach their glyphs: with L = 200, bytes 201 1 are code 200
// and bytes 202 1 code 455.
TEST(TextRenderMultiByteTest, TwoByteCodesIndexTheirGlyphs)
{
    // A second byte runs from 1 to 255, since 0 ends the text, so each lead byte covers 255 codes:
    // 200 + (202 - 201) * 255 + (1 - 1) = 455.
    fixtures::F4pmFont desc;
    desc.lineHeight = 8;
    desc.glyphs.push_back(Glyph(200, 2, 2, 0, 0, 7, {15, 15, 15, 15}));
    desc.glyphs.push_back(Glyph(455, 3, 2, 0, 0, 11, {15, 15, 15, 15, 15, 15}));
    QvFontFace* face = LoadFace(fixtures::WriteF4pm(desc));
    ASSERT_NE(face, nullptr);
    QvFont font = MakeFont(face, 0xFFFFFF, false);
    QvTextRenderer renderer;
    QvRect box{};
    EXPECT_EQ(renderer.MeasureTextInRect({0, 0, 100, 100}, "\xC9\x01\xCA\x01", font, &box), 0);
    // The advances 7 and 11 add up to 18, on one line of 8.
    EXPECT_TRUE(BoxIs(box, 0, 0, 18, 8));
    GuardedSurface target(20, 2, PixelFormatARGB8888);
    SetDrawSurface(&target.surface);
    EXPECT_EQ(renderer.DrawTextInRect({0, 0, 100, 100}, "\xC9\x01\xCA\x01", font, &box), 0);
    // The second glyph starts at column 7, the advance of the first, although the first is only 2
    // wide.
    EXPECT_EQ(target.Pattern(), "##.....###..........\n##.....###..........\n");
    SetDrawSurface(nullptr);
    font.SetFace(nullptr);
    face->Release();
}

} // namespace
