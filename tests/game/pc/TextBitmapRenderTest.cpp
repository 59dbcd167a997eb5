// Text rendered into a text bitmap with each alignment of the layout flags,
// with the layout test font: the box of the drawn pixels per flag value.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/pc/TextBitmap.h"
#include "library/gfx/FontTestFont.h"

namespace {

class TextBitmapEngine : public CEngineInterface {
public:
    int32_t CreateTexture(const char*, int32_t, int32_t, uint32_t, uint32_t* index) override
    {
        if (index)
            *index = ++made;
        return 1;
    }
    int32_t UpdateTexture(uint32_t, const QvSurface*, int32_t) override
    {
        ++uploads;
        return 1;
    }
    uint32_t made = 0;
    int32_t uploads = 0;
};

// The drawn pixels' box as "left,top,right,bottom" (exclusive), "" for none.
std::string InkBox(const TextBitmap& bitmap)
{
    int32_t left = bitmap.RoundedWidth, top = bitmap.RoundedHeight, right = 0, bottom = 0;
    for (int32_t y = 0; y < bitmap.RoundedHeight; ++y) {
        const uint8_t* row = bitmap.Surface.data + size_t(y) * size_t(bitmap.Surface.pitch);
        for (int32_t x = 0; x < bitmap.RoundedWidth; ++x) {
            const uint8_t* p = row + 4 * x;
            if ((p[0] | p[1] | p[2]) == 0)
                continue;
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x + 1);
            bottom = std::max(bottom, y + 1);
        }
    }
    if (right == 0)
        return "";
    return std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(right) + "," +
           std::to_string(bottom);
}

TEST(TextBitmapRender, EachAlignmentPlacesTheTextInTheBitmap)
{
    QvFontFace* face = fonttest::LoadFace(fixtures::WriteF4pm(fonttest::LayoutFontDescription()));
    ASSERT_NE(face, nullptr);
    QvFont font = fonttest::MakeFont(face, 0xFFFFFF, false);
    TextBitmapEngine engine;
    TextBitmap bitmap;
    ASSERT_EQ(CreateTextBitmap(&engine, 300, 40, "PointerInfo", bitmap), 1);
    struct Case {
        uint32_t flags;
        const char* box;
    };
    const Case cases[] = {
        {0x00, "5,3,33,11"},      // no layout: at (4, 2)
        {0x11, "5,3,33,11"},      // left, top
        {0x14, "138,3,166,11"},   // centred across (4, 300)
        {0x12, "271,3,299,11"},   // right
        {0x18, "5,3,33,11"},      // left (8)
        {0x21, "5,31,33,39"},     // bottom
        {0x41, "5,17,33,25"},     // middle
        {0x81, "5,3,33,11"},      // top (0x80)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        RenderTextToBitmap(&engine, bitmap, 4, 2, "abc", 0xFFFFFF, c.flags, 1, font, 0);
        EXPECT_EQ(InkBox(bitmap), c.box);
    }
    EXPECT_EQ(engine.uploads, 0);
    RenderTextToBitmap(&engine, bitmap, 4, 2, "abc", 0xFFFFFF, 0, 1, font, 1);
    EXPECT_EQ(engine.uploads, 6);
    font.SetFace(nullptr);
    face->Release();
}

// The tiles are alpha-blended, so the drawn text must carry its coverage
// in alpha: anti-aliased orange text over a cleared bitmap gives every inked
// pixel the text's colour with alpha from its coverage, leaves the rest
// transparent black, and leaves a pixel that already had alpha alone.
TEST(TextBitmapRender, DrawnTextCarriesItsCoverageInAlpha)
{
    QvFontFace* face = fonttest::LoadFace(fixtures::WriteF4pm(fonttest::LayoutFontDescription()));
    ASSERT_NE(face, nullptr);
    const uint32_t orange = 0xFF8000;
    QvFont font = fonttest::MakeFont(face, orange, true);
    TextBitmapEngine engine;
    TextBitmap bitmap;
    ASSERT_EQ(CreateTextBitmap(&engine, 300, 40, "PointerInfo", bitmap), 1);
    ClearTextBitmap(bitmap, 0);
    const uint32_t opaque = 0xFF123456u;
    std::memcpy(bitmap.Surface.data + 4 * 6 + 4 * size_t(bitmap.Surface.width) * 0, &opaque, 4);
    RenderTextToBitmap(&engine, bitmap, 4, 2, "abc", orange, 0, 0, font, 0);
    int32_t inked = 0;
    for (int32_t y = 0; y < bitmap.Surface.height; ++y)
        for (int32_t x = 0; x < bitmap.Surface.width; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, bitmap.Surface.data + size_t(y) * size_t(bitmap.Surface.pitch) + 4 * size_t(x), 4);
            if (x == 6 && y == 0) {
                EXPECT_EQ(pixel, opaque);
                continue;
            }
            const uint32_t alpha = pixel >> 24;
            if (alpha == 0) {
                EXPECT_EQ(pixel, 0u) << x << "," << y;
                continue;
            }
            ++inked;
            // Red full, green half of the alpha-scaled blend, blue none,
            // within the rounding of a 4-bit coverage.
            EXPECT_EQ((pixel >> 16) & 0xFF, 0xFFu) << x << "," << y;
            EXPECT_NEAR(double((pixel >> 8) & 0xFF), 128.0, 10.0) << x << "," << y;
            EXPECT_EQ(pixel & 0xFF, 0u) << x << "," << y;
        }
    EXPECT_GT(inked, 20);
    font.SetFace(nullptr);
    face->Release();

    // A pixel the glyph writer blended from black at a coverage of 7 of 15
    // gets alpha 7/15 of 255 and the text's own colour back.
    ClearTextBitmap(bitmap, 0);
    const uint32_t blended = ((0xFFu * 7 / 15) << 16) | ((0x80u * 7 / 15) << 8);
    std::memcpy(bitmap.Surface.data, &blended, 4);
    SetGlyphCoverageAlpha(bitmap, 0, orange);
    uint32_t pixel;
    std::memcpy(&pixel, bitmap.Surface.data, 4);
    EXPECT_EQ(pixel >> 24, 119u);
    EXPECT_NEAR(double((pixel >> 16) & 0xFF), 255.0, 2.0);
    EXPECT_NEAR(double((pixel >> 8) & 0xFF), 128.0, 3.0);
    EXPECT_EQ(pixel & 0xFF, 0u);
}

}  // namespace
