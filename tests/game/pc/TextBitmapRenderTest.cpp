// Text rendered into a text bitmap with each alignment of the layout flags,
// with the layout test font: the box of the drawn pixels per flag value.
#include <gtest/gtest.h>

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

}  // namespace
