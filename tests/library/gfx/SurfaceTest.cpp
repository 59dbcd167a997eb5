/*
 * Checks the memory and arithmetic beneath drawing: surface buffers and views, rectangles, pixel
 * formats, and the conversion of a colour to a pixel. A surface is first described by Init and
 * then either allocates its own buffer or uses pixels handed to it. Sub-surfaces are views into
 * the same pixels and keep the parent's pitch. The conversion tests compare several routes to the
 * same pixel value, so a change in one of them has to keep the others in step.
 */
#include "library/gfx/Surface.h"

#include "library/MemAlloc.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

TEST(QvSurface, AllocateSetsPitchAndRefusesASecondBuffer)
{
    QvSurface s;
    s.Init({5, 3}, PixelFormatRGB888, nullptr, 0);
    // With a pitch of 0, Init works it out from the width: 5 pixels of 3 bytes are 15, with no
    // padding.
    EXPECT_EQ(s.pitch, 15);
    ASSERT_EQ(s.Allocate(), 0);
    ASSERT_NE(s.data, nullptr);
    EXPECT_EQ(s.pitch, 15);

    uint8_t* const first = s.data;
    s.width = 100; // a second Allocate must change nothing, even the pitch
    EXPECT_EQ(s.Allocate(), -1);
    EXPECT_EQ(s.data, first);
    EXPECT_EQ(s.pitch, 15);
    s.Free();
    EXPECT_EQ(s.data, nullptr);
    s.Free(); // harmless without data
}

// Each case must fail before the surface is changed. The pitch of 7 fits none of the sizes and
// serves as a marker that the refusal did not overwrite it.
TEST(QvSurface, AllocateRefusesSizesThatDoNotFit)
{
    struct Case {
        int32_t width, height;
        QvPixelFormat format;
    };
    const Case cases[] = {
        {0, 10, PixelFormatARGB8888},
        {10, 0, PixelFormatARGB8888},
        {-4, 10, PixelFormatRGB565},
        {10, -4, PixelFormatRGB565},
        // width x 4 bytes does not fit a 32-bit pitch; in 32 bits it would
        // wrap to a tiny buffer.
        {0x40000001, 1, PixelFormatARGB8888},
        {INT_MAX, 2, PixelFormatRGB565},
    };
    for (const Case& c : cases) {
        QvSurface s;
        s.Init({c.width, c.height}, c.format, nullptr, 7);
        // For the width 0x40000001, times 4 is 0x100000004, which would become 4 in 32 bits. The
        // size is added to the message because all cases share this line.
        EXPECT_EQ(s.Allocate(), -1) << c.width << "x" << c.height;
        EXPECT_EQ(s.data, nullptr);
        EXPECT_EQ(s.pitch, 7);
    }
}

TEST(QvSurface, FailedAllocationChangesNothing)
{
    QvSurface s;
    s.Init({64, 64}, PixelFormatARGB8888, nullptr, 3);
    // The surface needs 64 x 64 x 4 = 16384 bytes, well above this limit. The limit affects later
    // allocations too, so it is lifted right after the call and before the remaining checks.
    SetMemAllocLimit(1000);
    EXPECT_EQ(s.Allocate(), -1);
    SetMemAllocLimit(SIZE_MAX);
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(s.pitch, 3);
}

// A tightly packed row would take 3 x 2 = 6 bytes. The given 32 must be kept, since rows of
// foreign memory may lie further apart.
TEST(QvSurface, InitKeepsAGivenPitch)
{
    uint8_t pixels[64] = {};
    QvSurface s;
    s.Init({3, 2}, PixelFormatRGB565, pixels, 32);
    EXPECT_EQ(s.pitch, 32);
    EXPECT_EQ(s.data, pixels);
    EXPECT_TRUE(s.format.Equals(PixelFormatRGB565));
}

TEST(QvSurface, SubSurfaceClipsToTheSurface)
{
    std::vector<uint8_t> pixels(10 * 40);
    QvSurface s;
    // Eight rows of 48 bytes need 384 of the 400 bytes. A row's pixels take 40, so an offset
    // computed from the width instead of the pitch would give a wrong result.
    s.Init({10, 8}, PixelFormatARGB8888, pixels.data(), 48); // pitch wider than a row
    uint8_t* const base = pixels.data();

    struct Case {
        QvRect rect;
        int result;
        int32_t width, height;
        int64_t offset; // bytes from the surface's first pixel
    };
    const Case cases[] = {
        {{2, 3, 5, 7}, 0, 3, 4, 3 * 48 + 2 * 4},
        {{6, 1, 20, 2}, 0, 4, 1, 1 * 48 + 6 * 4},  // cut at the right edge
        {{-3, 0, 2, 8}, 0, 2, 8, 0},               // negative left starts at column 0
        {{0, 0, 10, 8}, 0, 10, 8, 0},
        {{4, 4, 4, 6}, -1, 0, 0, 4 * 48 + 4 * 4}, // empty as given
    };
    for (const Case& c : cases) {
        QvSurface view;
        // The view is filled in even when the result is -1. For the first case the size is 5 - 2
        // by 7 - 3, and the offset is 3 x 48 + 2 x 4 = 152 bytes. The empty case gets zero for
        // both sizes, although its rectangle is two rows high.
        EXPECT_EQ(s.GetSubSurface(view, c.rect), c.result);
        EXPECT_EQ(view.width, c.width);
        EXPECT_EQ(view.height, c.height);
        EXPECT_EQ(view.pitch, 48);
        EXPECT_EQ(view.data - base, c.offset);
        EXPECT_TRUE(view.format.Equals(PixelFormatARGB8888));
    }
}

TEST(QvSurface, SubSurfaceOutsideGivesAnEmptyViewInsideTheBuffer)
{
    std::vector<uint8_t> pixels(10 * 8 * 2);
    QvSurface s;
    s.Init({10, 8}, PixelFormatRGB565, pixels.data(), 0);
    // The third rectangle misses the surface only horizontally and the fourth only vertically, so
    // each axis has to be clipped by itself. The last one starts at the smallest integer.
    const QvRect outside[] = {
        {100, 100, 200, 200}, {-50, -50, -10, -10}, {20, 2, 30, 4}, {2, 20, 4, 30}, {INT_MIN, INT_MIN, -1, -1},
    };
    for (const QvRect& r : outside) {
        QvSurface view;
        EXPECT_EQ(s.GetSubSurface(view, r), -1);
        EXPECT_TRUE(view.width == 0 || view.height == 0);
        EXPECT_GE(view.data, pixels.data());
        // The end of the buffer itself is not accepted, so even an empty view has to point at a
        // byte that belongs to the surface.
        EXPECT_LT(view.data, pixels.data() + pixels.size());
    }
}

TEST(QvRect, Operations)
{
    QvRect a{0, 0, 10, 10};
    const QvRect touching{10, 0, 20, 10};
    // Right and bottom edges are exclusive, so rectangles that share an edge do not overlap. The
    // result is written to the first argument even then, here with left and right both 10.
    EXPECT_EQ(QvRect::Intersect(a, touching), 0);
    EXPECT_EQ(a.left, 10);
    EXPECT_EQ(a.right, 10);

    QvRect b{0, 0, 10, 10};
    // The larger left and top and the smaller right and bottom are kept: left 5, top 0, right 10,
    // bottom 5.
    EXPECT_EQ(QvRect::Intersect(b, QvRect{5, -5, 15, 5}), 1);
    EXPECT_EQ(b.left, 5);
    EXPECT_EQ(b.top, 0);
    EXPECT_EQ(b.right, 10);
    EXPECT_EQ(b.bottom, 5);
    EXPECT_EQ(b.Width(), 5);
    EXPECT_EQ(b.Height(), 5);

    QvRect n{8, 9, 2, 3};
    n.Normalise();
    EXPECT_EQ(n.left, 2);
    EXPECT_EQ(n.top, 3);
    EXPECT_EQ(n.right, 8);
    EXPECT_EQ(n.bottom, 9);
    // Emptying moves right and bottom onto left and top, so the rectangle keeps its position.
    n.MakeEmpty();
    EXPECT_EQ(n.right, 2);
    EXPECT_EQ(n.bottom, 3);

    QvRect o;
    o.FromOriginAndSize({-2, 4}, {6, 3});
    EXPECT_EQ(o.right, 4);
    EXPECT_EQ(o.bottom, 7);

    const QvRect outer{0, 0, 10, 10};
    // A rectangle contains itself, while one pixel beyond an edge is enough to fail.
    EXPECT_EQ(outer.Contains(QvRect{0, 0, 10, 10}), 1);
    EXPECT_EQ(outer.Contains(QvRect{0, 0, 11, 10}), 0);
    EXPECT_EQ(outer.Contains(QvRect{-1, 0, 5, 5}), 0);
}

// The values 1 and 2 both mean palettised and must compare as equal; only zero differs from them.
// Formats with the same colour masks but a different alpha mask are not equal.
TEST(QvPixelFormat, EqualsComparesPalettisedAsTrueOrFalse)
{
    QvPixelFormat a, b;
    a.Set(0, 0, 0, 0, 8, 1);
    b.Set(0, 0, 0, 0, 8, 2);
    EXPECT_EQ(a.Equals(b), 1);
    b.palettised = 0;
    EXPECT_EQ(a.Equals(b), 0);
    EXPECT_EQ(PixelFormatRGB555.Equals(PixelFormatARGB1555), 0);
    EXPECT_EQ(PixelFormatARGB8888.Equals(PixelFormatXRGB8888), 0);
    EXPECT_EQ(PixelFormatRGB888.BytesPerPixel(), 3u);
    QvPixelFormat copy;
    copy.Set(0xFF0000, 0xFF00, 0xFF, 0xFF000000, 32, 0);
    EXPECT_EQ(copy.Equals(PixelFormatARGB8888), 1);
}

TEST(ColourToPixel, StandardFormats)
{
    const uint32_t colour = 0x80FF8040; // alpha 128, red 255, green 128, blue 64
    struct Case {
        QvPixelFormat format;
        uint32_t pixel;
    };
    // Narrow channels keep the upper bits without rounding. Green 128 becomes 128 / 8 = 16 in five
    // bits and 128 / 4 = 32 in six, and blue 64 becomes 8. Formats without alpha leave those bits
    // zero.
    const Case cases[] = {
        {PixelFormatARGB1555, 1u << 15 | 31u << 10 | 16u << 5 | 8u},
        {PixelFormatRGB555, 31u << 10 | 16u << 5 | 8u},
        {PixelFormatRGB565, 31u << 11 | 32u << 5 | 8u},
        {PixelFormatARGB4444, 0x8F84},
        {PixelFormatARGB8888, 0x80FF8040},
        {PixelFormatABGR8888, 0x804080FF},
        {PixelFormatXRGB8888, 0x00FF8040},
        {PixelFormatRGB888, 0x00FF8040},
        {PixelFormatXBGR8888, 0x004080FF},
        {PixelFormatBGR888, 0x004080FF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColourToPixel(c.format, colour), c.pixel) << std::hex << c.format.redMask;

    const uint32_t pureRed = 0x00FF0000;
    EXPECT_EQ(ColourToPixel(PixelFormatABGR8888, pureRed), 0xFFu);
}

TEST(ColourToPixel, GeneralRuleAndChannelShiftsAgreeWithTheStandardFormats)
{
    // Formats not in the standard list take the general rule; with the same
    // masks as a standard format they must give its values.
    const QvPixelFormat standard[] = {PixelFormatARGB1555, PixelFormatRGB565, PixelFormatARGB4444,
                                      PixelFormatARGB8888, PixelFormatABGR8888, PixelFormatXBGR8888};
    const uint32_t colours[] = {0x80FF8040, 0xFFFFFFFF, 0x00000000, 0x7F123456, 0xC3A5F00F};
    for (const QvPixelFormat& f : standard) {
        QvPixelFormat general = f;
        // The masks stay the same and only the depth changes, which is enough to miss the standard
        // formats and take the general rule.
        general.bitsPerPixel = 31; // no longer equal to any standard format
        ChannelShift shifts[4];
        SetChannelShifts(f, shifts);
        for (uint32_t c : colours) {
            const uint32_t expected = ColourToPixel(f, c);
            EXPECT_EQ(ColourToPixel(general, c), expected) << std::hex << f.redMask << " " << c;
            // Each shift moves one channel into its place and leaves the other bits zero, so
            // joining the four with OR gives the whole pixel.
            EXPECT_EQ(shifts[0].Apply(c) | shifts[1].Apply(c) | shifts[2].Apply(c) | shifts[3].Apply(c), expected);
        }
    }
}

TEST(ColourToPixel, ZeroMaskContributesNothing)
{
    QvPixelFormat noBlue;
    noBlue.Set(0xF800, 0x7E0, 0, 0, 16, 0);
    EXPECT_EQ(ColourToPixel(noBlue, 0xFF0000FF), 0u);
    PixelColour pc;
    pc.colour = 0xFFFFFFFF;
    // White keeps its red and green parts, 0xF800 | 0x07E0 = 0xFFE0, and the blue bits stay zero.
    EXPECT_EQ(pc.ColourToPixel(noBlue), 0xFFE0u);
    EXPECT_EQ(pc.rotation[2], 0);
    EXPECT_EQ(pc.colourSideMask[2], 0u);
    ChannelShift none;
    // A zero mask has no position to shift to, so the result must be zero whatever the second
    // argument is.
    none.Set(0, 7);
    EXPECT_EQ(none.Apply(0xFFFFFFFF), 0u);
}
