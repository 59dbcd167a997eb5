// The glow filter: its kernels, the grown and blurred halo, the scaled alpha
// and the refusals that leave the destination alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/Glow.h"
#include "library/Log.h"
#include "library/MemAlloc.h"

namespace {

// A 32-bit ARGB image in a vector, with a surface looking at it. The pitch
// may exceed the row so that padding shows whether a call writes past rows.
struct GlowFilterImage {
    std::vector<uint32_t> pixels;
    QvSurface surface;

    GlowFilterImage(int32_t width, int32_t height, uint32_t fill = 0, int32_t padding = 0)
        : pixels(static_cast<size_t>((width + padding) * height), fill)
    {
        surface.Init(QvSize{width, height}, PixelFormatARGB8888, reinterpret_cast<uint8_t*>(pixels.data()),
                     (width + padding) * 4);
    }
    uint32_t& At(int32_t x, int32_t y) { return pixels[static_cast<size_t>(y * surface.pitch / 4 + x)]; }
    uint32_t Alpha(int32_t x, int32_t y) { return At(x, y) >> 24; }
};

// Collects the message-log lines of the test's thread.
struct GlowFilterLogLines {
    std::vector<std::string> lines;
    LogMessageSinkSlot previous;
    GlowFilterLogLines() { previous = SetThreadLogMessageSink(&GlowFilterLogLines::Take, this); }
    ~GlowFilterLogLines() { RestoreThreadLogMessageSink(previous); }
    static void Take(const char* text, void* user) { static_cast<GlowFilterLogLines*>(user)->lines.emplace_back(text); }
};

// A small glyph-like fixture: two strokes of full alpha with soft edges,
// over colour bits the glow must not keep.
GlowFilterImage GlowFilterLetters()
{
    GlowFilterImage image(24, 12, 0x00123456u);
    for (int32_t y = 3; y < 9; ++y) {
        image.At(5, y) = 0xFF808080u;
        image.At(6, y) = 0x80808080u;
    }
    for (int32_t x = 8; x < 17; ++x)
        image.At(x, 6) = 0xC0FFFFFFu;
    image.At(20, 2) = 0x40000000u;
    image.At(0, 11) = 0xFF000000u; // a corner pixel, where the window is clipped
    return image;
}

// FNV-1a over the pixels' little-endian bytes.
uint64_t GlowFilterPixelHash(const GlowFilterImage& image)
{
    uint64_t hash = 1469598103934665603ull;
    for (uint32_t pixel : image.pixels) {
        for (int shift = 0; shift < 32; shift += 8) {
            hash ^= (pixel >> shift) & 0xFF;
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

const QvColour kGlowFilterColour{0xFF20A0F0u, 7};

TEST(GlowKernelTest, EverySumIsOneAndTheCentreWeightsMatchWithinOnePercent)
{
    struct Case {
        int32_t radius, size, centre;
        double centreWeight;
    };
    const Case cases[] = {{1, 5, 2, 0.16210}, {2, 8, 3, 0.04408}, {3, 10, 4, 0.02177}, {4, 13, 6, 0.01237}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        const GlowKernel* kernel = CGlow::GetKernel(c.radius);
        ASSERT_NE(kernel, nullptr);
        EXPECT_EQ(kernel->size, c.size);
        EXPECT_EQ(kernel->centre, c.centre);
        int64_t sum = 0;
        for (int32_t k = 0; k < kernel->size * kernel->size; ++k) {
            EXPECT_GT(kernel->weights[k], 0);
            sum += kernel->weights[k];
        }
        EXPECT_EQ(sum, 65536);
        const double centre = kernel->weights[c.centre * c.size + c.centre] / 65536.0;
        EXPECT_NEAR(centre, c.centreWeight, c.centreWeight * 0.01);
    }
    EXPECT_NEAR(CGlow::GetKernel(1)->weights[0] / 65536.0, 0.00297, 0.00297 * 0.01);
    EXPECT_EQ(CGlow::GetKernel(0), nullptr);
    EXPECT_EQ(CGlow::GetKernel(5), nullptr);
}

// Worked by hand: one opaque pixel grown by one is a 3 x 3 block; at its
// centre the blur keeps the kernel's middle 3 x 3, (0.24420 + 0.40262 +
// 0.24420)^2 = 0.79389 of 255 = 202.4; at the image's corner the window is
// clipped to rows and columns 0..2, which meet the block in the kernel's
// taps 3 and 4: (0.24420 + 0.05449)^2 = 0.08922 of 255 = 22.8.
TEST(GlowApplyTest, OnePixelGrownAndBlurredByHand)
{
    GlowFilterImage source(5, 5, 0x00FFFFFFu);
    source.At(2, 2) = 0xFF000000u;
    GlowFilterImage destination(5, 5);
    CGlow glow;
    int32_t result = 99;
    EXPECT_EQ(glow.Apply(&result, &destination.surface, &source.surface, 1, kGlowFilterColour), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(destination.Alpha(2, 2), 202u);
    EXPECT_EQ(destination.Alpha(0, 0), 22u);
    EXPECT_EQ(destination.Alpha(4, 4), 22u);
    EXPECT_EQ(destination.Alpha(0, 4), 22u);
    for (uint32_t pixel : destination.pixels)
        EXPECT_EQ(pixel & 0xFFFFFFu, 0x20A0F0u);
}

// Radius 0 grows nothing and blurs nothing: the source's alphas in the glow
// colour. A negative radius is radius 0.
TEST(GlowApplyTest, RadiusZeroAndBelowCopyTheShapeInTheColour)
{
    GlowFilterImage source = GlowFilterLetters();
    for (int32_t radius : {0, -1, -100}) {
        SCOPED_TRACE(radius);
        GlowFilterImage destination(24, 12, 0xDEADBEEFu);
        CGlow glow;
        ASSERT_EQ(glow.Apply(nullptr, &destination.surface, &source.surface, radius, kGlowFilterColour), 0);
        for (size_t i = 0; i < source.pixels.size(); ++i)
            EXPECT_EQ(destination.pixels[i], (source.pixels[i] & 0xFF000000u) | 0x20A0F0u);
    }
}

TEST(GlowApplyTest, RadiiAboveFourAreFour)
{
    GlowFilterImage source = GlowFilterLetters();
    GlowFilterImage four(24, 12), seven(24, 12), large(24, 12);
    CGlow glow;
    ASSERT_EQ(glow.Apply(nullptr, &four.surface, &source.surface, 4, kGlowFilterColour), 0);
    ASSERT_EQ(glow.Apply(nullptr, &seven.surface, &source.surface, 7, kGlowFilterColour), 0);
    ASSERT_EQ(glow.Apply(nullptr, &large.surface, &source.surface, 1000000, kGlowFilterColour), 0);
    EXPECT_EQ(seven.pixels, four.pixels);
    EXPECT_EQ(large.pixels, four.pixels);
}

TEST(GlowApplyTest, ATransparentSourceGivesATransparentGlowInTheColour)
{
    GlowFilterImage source(9, 7, 0x00FFFFFFu);
    CGlow glow;
    for (int32_t radius = 0; radius <= 4; ++radius) {
        SCOPED_TRACE(radius);
        GlowFilterImage destination(9, 7, 0xFFFFFFFFu);
        ASSERT_EQ(glow.Apply(nullptr, &destination.surface, &source.surface, radius, kGlowFilterColour), 0);
        for (uint32_t pixel : destination.pixels)
            EXPECT_EQ(pixel, 0x0020A0F0u);
    }
}

// The source may be its own destination: the halo is worked in a surface
// of its own.
TEST(GlowApplyTest, InPlaceEqualsASeparateDestination)
{
    GlowFilterImage source = GlowFilterLetters();
    GlowFilterImage separate(24, 12);
    CGlow glow;
    ASSERT_EQ(glow.Apply(nullptr, &separate.surface, &source.surface, 3, kGlowFilterColour), 0);
    ASSERT_EQ(glow.Apply(nullptr, &source.surface, &source.surface, 3, kGlowFilterColour), 0);
    EXPECT_EQ(source.pixels, separate.pixels);
}

// Rows step by each surface's own pitch; the padding beyond a row is never
// written.
TEST(GlowApplyTest, PaddedRowsKeepTheirPadding)
{
    GlowFilterImage source = GlowFilterLetters();
    GlowFilterImage plain(24, 12);
    GlowFilterImage padded(24, 12, 0xA5A5A5A5u, 3);
    CGlow glow;
    ASSERT_EQ(glow.Apply(nullptr, &plain.surface, &source.surface, 2, kGlowFilterColour), 0);
    ASSERT_EQ(glow.Apply(nullptr, &padded.surface, &source.surface, 2, kGlowFilterColour), 0);
    for (int32_t y = 0; y < 12; ++y) {
        for (int32_t x = 0; x < 24; ++x)
            EXPECT_EQ(padded.At(x, y), plain.At(x, y));
        for (int32_t x = 24; x < 27; ++x)
            EXPECT_EQ(padded.At(x, y), 0xA5A5A5A5u);
    }
    GlowFilterImage scaled(24, 12, 0xA5A5A5A5u, 3);
    ASSERT_EQ(glow.ScaleAlpha(nullptr, &scaled.surface, &plain.surface, 1.0f), 0);
    for (int32_t y = 0; y < 12; ++y) {
        for (int32_t x = 0; x < 24; ++x)
            EXPECT_EQ(scaled.At(x, y), plain.At(x, y));
        EXPECT_EQ(scaled.At(24, y), 0xA5A5A5A5u);
    }
}

// Exact goldens of the letter fixture, recorded once after the hand-worked
// test above held and checked against a separate straightforward model of
// the same arithmetic (every tap, every square); a moved value means the
// kernels or the window changed.
TEST(GlowApplyTest, GoldensForRadiiZeroToFour)
{
    const uint64_t goldens[5] = {0xdaa380b122fd733aull, 0x17c527bf08c9e959ull, 0x0389d03de7ed19a0ull,
                                 0x06d3b6499b4a9ee4ull, 0xb499c4b26f900e90ull};
    GlowFilterImage source = GlowFilterLetters();
    CGlow glow;
    for (int32_t radius = 0; radius <= 4; ++radius) {
        SCOPED_TRACE(radius);
        GlowFilterImage destination(24, 12);
        ASSERT_EQ(glow.Apply(nullptr, &destination.surface, &source.surface, radius, kGlowFilterColour), 0);
        EXPECT_EQ(GlowFilterPixelHash(destination), goldens[radius]);
    }
}

// Every refusal answers -1 in both the result and the return value, logs
// one line and leaves the destination as it was.
TEST(GlowApplyTest, RefusalsLeaveTheDestinationUntouched)
{
    GlowFilterImage source = GlowFilterLetters();
    GlowFilterImage wider(25, 12, 0x11223344u);
    GlowFilterImage taller(24, 13, 0x11223344u);
    GlowFilterImage sameSize(24, 12, 0x11223344u);
    std::vector<uint16_t> pixels565(24 * 12, 0x1234);
    QvSurface surface565;
    surface565.Init(QvSize{24, 12}, PixelFormatRGB565, reinterpret_cast<uint8_t*>(pixels565.data()), 0);
    QvSurface noPixels = sameSize.surface;
    noPixels.data = nullptr;

    struct Case {
        const char* what;
        QvSurface* destination;
        const QvSurface* source;
        size_t limit; // the allocation limit in force, SIZE_MAX for none
    };
    const Case cases[] = {
        {"no destination", nullptr, &source.surface, SIZE_MAX},
        {"a destination without pixels", &noPixels, &source.surface, SIZE_MAX},
        {"no source", &sameSize.surface, nullptr, SIZE_MAX},
        {"a wider destination", &wider.surface, &source.surface, SIZE_MAX},
        {"a taller destination", &taller.surface, &source.surface, SIZE_MAX},
        {"a 16-bit destination", &surface565, &source.surface, SIZE_MAX},
        {"a 16-bit pair", &surface565, &surface565, SIZE_MAX},
        // Room for the row buffers (under 400 bytes) but not the 1152-byte
        // working surface.
        {"no working surface", &sameSize.surface, &source.surface, 1000},
    };
    CGlow glow;
    for (const Case& c : cases) {
        for (int32_t call = 0; call < 2; ++call) {
            if (call == 1 && c.limit != SIZE_MAX)
                continue; // scaling needs no working surface
            SCOPED_TRACE(std::string(c.what) + (call == 0 ? ", Apply" : ", ScaleAlpha"));
            const std::vector<uint32_t> before = sameSize.pixels;
            const std::vector<uint32_t> widerBefore = wider.pixels;
            const std::vector<uint16_t> before565 = pixels565;
            GlowFilterLogLines log;
            int32_t result = 99;
            SetMemAllocLimit(c.limit);
            const int32_t answer = call == 0 ? glow.Apply(&result, c.destination, c.source, 3, kGlowFilterColour)
                                             : glow.ScaleAlpha(&result, c.destination, c.source, 0.5f);
            SetMemAllocLimit(SIZE_MAX);
            EXPECT_EQ(answer, -1);
            EXPECT_EQ(result, -1);
            EXPECT_EQ(log.lines.size(), 1u);
            EXPECT_EQ(sameSize.pixels, before);
            EXPECT_EQ(wider.pixels, widerBefore);
            EXPECT_EQ(pixels565, before565);
        }
    }
}

TEST(GlowScaleAlphaTest, FactorsScaleAlphaAndKeepTheColour)
{
    const uint32_t alphas[] = {0, 1, 3, 128, 255};
    struct Case {
        float factor;
        uint32_t expected[5];
    };
    const Case cases[] = {
        {0.25f, {0, 0, 0, 32, 63}},   {0.5f, {0, 0, 1, 64, 127}},    {0.75f, {0, 0, 2, 96, 191}},
        {1.0f, {0, 1, 3, 128, 255}},  {2.0f, {0, 2, 6, 255, 255}},   {1000.0f, {0, 255, 255, 255, 255}},
        {0.0f, {0, 0, 0, 0, 0}},      {-0.5f, {0, 0, 0, 0, 0}},
    };
    GlowFilterImage source(5, 2);
    for (int32_t x = 0; x < 5; ++x) {
        source.At(x, 0) = alphas[x] << 24 | 0x123456u;
        source.At(x, 1) = alphas[x] << 24 | 0xFEDCBAu;
    }
    CGlow glow;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        GlowFilterImage destination(5, 2, 0xFFFFFFFFu);
        int32_t result = 99;
        ASSERT_EQ(glow.ScaleAlpha(&result, &destination.surface, &source.surface, c.factor), 0);
        EXPECT_EQ(result, 0);
        for (int32_t x = 0; x < 5; ++x) {
            EXPECT_EQ(destination.At(x, 0), c.expected[x] << 24 | 0x123456u);
            EXPECT_EQ(destination.At(x, 1), c.expected[x] << 24 | 0xFEDCBAu);
        }
    }
}

} // namespace
