/*
 * Checks the TQI image loader from file lookup to finished pixels. Most tests build a stream with
 * the fixture encoder or bit by bit, and pass it to TqiLoadInto, which stores it in a test folder,
 * opens it through the general graphic file lookup and decodes it into a surface with guards
 * around it. The returned pixels are then compared with the source image, with exact packed values
 * or with a separately computed inverse DCT. Damaged streams and unsuitable destinations must give
 * -1 with the guards still intact.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "fixtures/CompressedImageWriter.h"
#include "fixtures/GuardedSurface.h"
#include "fixtures/TqiWriter.h"
#include "library/DiscFile.h"
#include "library/RuntimeRandom.h"
#include "library/image/GraphicFileLoader.h"
#include "library/image/TQILoader.h"

namespace {

using fixtures::TqiImage;

// The defaults describe a load that never reached the decoder. Pixels is empty then, so tests
// assert the result before they index it.
struct TqiLoad {
    int32_t result = -1;
    std::vector<uint32_t> pixels; // every destination pixel, row by row
    bool guardsIntact = false;
};

// Decodes the bytes into a surface of the given size and format, which need not match the image.
// The fill byte is written everywhere first, so pixels the loader leaves alone can be recognised
// afterwards.
TqiLoad TqiLoadInto(const std::vector<uint8_t>& bytes, int width, int height, const QvPixelFormat& format,
                    uint8_t fill = 0xEE)
{
    imagetest::ImageFolder folder;
    folder.Write("pic.444", bytes);
    QvDiscFile file;
    TqiLoad load;
    QvGraphicFileLoader* loader = OpenGraphicFile(file, folder.files, "pic", kArtKindTqi);
    // Returning here leaves guardsIntact false. Tests that expect a refusal also expect intact
    // guards, so picking the wrong loader cannot pass for a refusal.
    if (loader != &GetTQILoader())
        return load;
    fixtures::GuardedSurface destination(width, height, format);
    destination.Clear(fill);
    loader->ReadImage(&load.result, &destination.surface, &file, nullptr);
    const int bytesPerPixel = int(format.BytesPerPixel());
    for (int y = 0; y < height; ++y) {
        // Rows are stepped by the surface's pitch, which need not equal the width times the pixel
        // size.
        const uint8_t* row = destination.surface.data + size_t(y) * size_t(destination.surface.pitch);
        for (int x = 0; x < width; ++x) {
            // Starting from 0 keeps the upper bits clear when fewer than 4 bytes are copied; on a
            // little-endian machine a 16-bit pixel then reads as its plain value.
            uint32_t pixel = 0;
            std::memcpy(&pixel, row + x * bytesPerPixel, size_t(bytesPerPixel));
            load.pixels.push_back(pixel);
        }
    }
    load.guardsIntact = destination.GuardsIntact();
    return load;
}

// Slow ramps that stay inside a byte: at 24 x 16 red ends at 109, green at 90 and blue at 138, so
// no channel spills into its neighbour when the pixel is packed.
TqiImage TqiGradient(int width, int height)
{
    TqiImage image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.pixels.push_back(0xFF000000u | uint32_t(40 + 3 * x) << 16 | uint32_t(60 + 2 * y) << 8 |
                                   uint32_t(100 + x + y));
    return image;
}

TqiImage TqiFlat(int width, int height, uint32_t colour)
{
    TqiImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(size_t(width) * size_t(height), colour);
    return image;
}

TEST(TqiLoader, RuntimeRandomSequence)
{
    // These are the first three values the Microsoft C runtime's rand gives after srand(1).
    SeedRuntimeRandom(1);
    EXPECT_EQ(RuntimeRandom(), 41);
    EXPECT_EQ(RuntimeRandom(), 18467);
    EXPECT_EQ(RuntimeRandom(), 6334);
}

// Width and height are signed 16-bit little-endian values at bytes 0 and 2, so F8 FF is a height
// of -8. The 15-byte case has a good 20 x 12 size and is one byte shorter than the cases after it,
// so only its length can be at fault.
TEST(TqiLoader, Header)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t result;
        int32_t width;
        int32_t height;
    } cases[] = {
        {"20 x 12", fixtures::EncodeTqi(TqiFlat(20, 12, 0xFF808080)), 0, 20, 12},
        {"15 bytes", std::vector<uint8_t>{20, 0, 12, 0, 0x65, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, -1, 0, 0},
        {"width 0", std::vector<uint8_t>{0, 0, 12, 0, 0x65, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, -1, 0, 0},
        {"negative height", std::vector<uint8_t>{8, 0, 0xF8, 0xFF, 0x65, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        imagetest::ImageFolder folder;
        folder.Write("pic.444", c.bytes);
        QvDiscFile file;
        QvGraphicFileLoader* loader = OpenGraphicFile(file, folder.files, "pic", kArtKindTqi);
        // The loader is found even for the damaged headers; the refusal has to come from
        // ReadHeader.
        ASSERT_EQ(loader, &GetTQILoader());
        QvSurface info;
        int32_t result = 99;
        loader->ReadHeader(&result, &file, &info);
        EXPECT_EQ(result, c.result);
        if (c.result == 0) {
            EXPECT_TRUE(info.format.Equals(PixelFormatARGB8888));
            EXPECT_EQ(info.width, c.width);
            EXPECT_EQ(info.height, c.height);
            EXPECT_EQ(info.pitch, 4 * c.width);
        }
    }
}

TEST(TqiLoader, DecodesCloseToTheSourceIn8888)
{
    const TqiImage image = TqiGradient(24, 16);
    const TqiLoad load = TqiLoadInto(fixtures::EncodeTqi(image), 24, 16, PixelFormatARGB8888);
    ASSERT_EQ(load.result, 0);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        EXPECT_EQ(load.pixels[i] >> 24, 0xFFu) << i;
        // Blue, green and red in turn. The coding is lossy, so each may be off by up to 4, while
        // alpha must be exact.
        for (int shift : {0, 8, 16}) {
            const int expected = int((image.pixels[i] >> shift) & 0xFF);
            const int got = int((load.pixels[i] >> shift) & 0xFF);
            EXPECT_NEAR(got, expected, 4) << i << " shift " << shift;
        }
    }
    // 32-bit output draws no noise: a second decode is identical.
    EXPECT_EQ(TqiLoadInto(fixtures::EncodeTqi(image), 24, 16, PixelFormatARGB8888).pixels, load.pixels);
}

TEST(TqiLoader, FlatGreyIn565)
{
    const TqiLoad load = TqiLoadInto(fixtures::EncodeTqi(TqiFlat(16, 16, 0xFF808080)), 16, 16, PixelFormatRGB565);
    ASSERT_EQ(load.result, 0);
    // 128 is 16 x 8 and 32 x 4, so no bits are lost in 5 or 6 bits and the dither has nothing to
    // carry: every pixel must be the same.
    for (uint32_t pixel : load.pixels)
        EXPECT_EQ(pixel, (16u << 11) | (32u << 5) | 16u);
}

TEST(TqiLoader, DitherSpreadsTheDroppedBits)
{
    // Red 100 in 5 bits is 12.5: the dropped half carries into every other
    // pixel of a row.
    const TqiLoad load = TqiLoadInto(fixtures::EncodeTqi(TqiFlat(64, 16, 0xFF640000)), 64, 16, PixelFormatRGB565);
    ASSERT_EQ(load.result, 0);
    int total = 0;
    for (uint32_t pixel : load.pixels) {
        const int red = int(pixel >> 11);
        EXPECT_TRUE(red == 12 || red == 13) << red;
        total += red;
    }
    // 1024 pixels averaging 12.5 add up to 12800. Doubling both sides keeps the comparison in
    // whole numbers.
    EXPECT_EQ(total * 2, 25 * int(load.pixels.size()));
}

TEST(TqiLoader, MacroblocksAndDestinations)
{
    // 20 x 12 is 3 x 2 macroblocks; the right and bottom ones write 4
    // columns and 4 rows, and a taller destination keeps its rows below.
    const TqiImage image = TqiGradient(20, 12);
    for (const QvPixelFormat& format : {PixelFormatARGB8888, PixelFormatRGB565}) {
        const TqiLoad load = TqiLoadInto(fixtures::EncodeTqi(image), 20, 19, format);
        ASSERT_EQ(load.result, 0);
        EXPECT_TRUE(load.guardsIntact);
        const uint32_t untouched = format.bitsPerPixel == 32 ? 0xEEEEEEEEu : 0xEEEEu;
        // The comparison works both ways: rows 0 to 11 must all have been written, and rows 12 to
        // 18 must still hold the fill.
        for (int y = 0; y < 19; ++y)
            for (int x = 0; x < 20; ++x)
                EXPECT_EQ(load.pixels[size_t(y) * 20 + size_t(x)] == untouched, y >= 12) << x << ", " << y;
    }
    // The 20-pixel-wide image is refused by both a wider and a narrower surface, although a taller
    // one was accepted above. The last format has 32 bits per pixel like ARGB8888, so only its
    // 10-bit channel masks can give it away.
    struct Case {
        const char* name;
        int width;
        QvPixelFormat format;
    } refused[] = {
        {"8 pixels wider", 28, PixelFormatARGB8888},
        {"narrower", 16, PixelFormatARGB8888},
        {"24 bits", 20, PixelFormatRGB888},
        {"8-bit palette", 20, PixelFormat8Palette},
        {"channels over 8 bits", 20, QvPixelFormat{0x3FF00000, 0xFFC00, 0x3FF, 0, 32, 0}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        const TqiLoad load = TqiLoadInto(fixtures::EncodeTqi(image), c.width, 12, c.format);
        EXPECT_EQ(load.result, -1);
        EXPECT_TRUE(load.guardsIntact);
    }
}

TEST(TqiLoader, KeyPixels)
{
    TqiImage image = TqiFlat(8, 8, 0xFF204060);
    image.keyMasks = true;
    image.keyPixel.assign(64, 0);
    // Pixel 9 is column 1 of row 1 and pixel 63 the last of the block, so a mask read in the wrong
    // order or cut short shows up.
    image.keyPixel[9] = 1;
    image.keyPixel[63] = 1;
    const std::vector<uint8_t> bytes = fixtures::EncodeTqi(image);
    const TqiLoad argb = TqiLoadInto(bytes, 8, 8, PixelFormatARGB8888);
    const TqiLoad rgb1555 = TqiLoadInto(bytes, 8, 8, PixelFormatARGB1555);
    ASSERT_EQ(argb.result, 0);
    ASSERT_EQ(rgb1555.result, 0);
    for (size_t i = 0; i < 64; ++i) {
        SCOPED_TRACE(i);
        if (image.keyPixel[i]) {
            // Key pixels turn magenta in both formats, but with alpha 0 in ARGB8888 and the alpha
            // bit set in ARGB1555. In the latter only the colour marks them, as ordinary pixels
            // carry that bit too.
            EXPECT_EQ(argb.pixels[i], 0x00FF00FFu);
            EXPECT_EQ(rgb1555.pixels[i], 0x8000u | 0x7C00u | 0x1Fu);
        } else {
            EXPECT_EQ(argb.pixels[i], 0xFF204060u);
            EXPECT_EQ(rgb1555.pixels[i] & 0x8000u, 0x8000u);
        }
    }
}

TEST(TqiLoader, AlphaPlane)
{
    TqiImage image = TqiFlat(8, 8, 0x80102030);
    image.alphaPlane = true;
    const std::vector<uint8_t> bytes = fixtures::EncodeTqi(image);
    TqiLoad load = TqiLoadInto(bytes, 8, 8, PixelFormatARGB8888);
    ASSERT_EQ(load.result, 0);
    EXPECT_EQ(load.pixels[0], 0x80102030u);
    load = TqiLoadInto(bytes, 8, 8, PixelFormatARGB4444);
    ASSERT_EQ(load.result, 0);
    // Alpha 0x80 keeps its top four bits, which gives 8.
    EXPECT_EQ(load.pixels[0] >> 12, 8u);
}

// Each stream is for a single 8 x 8 block per plane and has one fault. Both output depths are
// tried, and each must report -1 without writing outside the surface.
TEST(TqiLoader, DamagedStreamsStop)
{
    auto header = [] { return fixtures::CompressedImageWriter(8, 8, 0x65); };
    std::vector<std::pair<const char*, std::vector<uint8_t>>> cases;
    {
        auto writer = header();
        writer.PlainDc(10).EndOfBlock().PlainDc(10); // the stream ends in the second plane
        cases.emplace_back("bits past the data", writer.Finish());
    }
    {
        auto writer = header();
        writer.PlainDc(10).Pattern("0000000000000000");
        cases.emplace_back("a code that matches nothing", writer.Finish());
    }
    {
        auto writer = header();
        // With the DC at scan position 0, skipping 63 coefficients uses up positions 1 to 63, so
        // the levels that follow have no place in the block.
        writer.PlainDc(10).Escape(63, 5).Coefficient(0, 1).EndOfBlock();
        // The other two planes are well formed, which leaves the overlong run as the only reason
        // to refuse.
        for (int plane = 0; plane < 2; ++plane)
            writer.PlainDc(10).EndOfBlock();
        cases.emplace_back("a run past the block's end", writer.Finish());
    }
    for (auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        fixtures::PadTqi(bytes);
        for (const QvPixelFormat& format : {PixelFormatARGB8888, PixelFormatRGB565}) {
            const TqiLoad load = TqiLoadInto(bytes, 8, 8, format);
            EXPECT_EQ(load.result, -1);
            EXPECT_TRUE(load.guardsIntact);
        }
    }
}

TEST(TqiLoader, TransformMatchesTheInverseDct)
{
    // Red plane: DC 120 and a few AC levels at scan positions; green and
    // blue flat. Each red sample is within one unit of the exact inverse
    // 2-D DCT of 8 x the levels.
    const int scan[6] = {1, 2, 4, 9, 20, 63};
    const int levels[6] = {-12, 9, 5, -7, 3, 2};
    // Maps a scan position to 8 x row + column: position 2 is entry 8, the first column of row 1.
    const uint8_t zigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    fixtures::CompressedImageWriter writer(8, 8, 0x65);
    writer.PlainDc(120);
    int previous = 0;
    double coefficient[64] = {};
    // The factor 8 makes a lone DC equal to the sample value: 960 x 1/2 from the two
    // zero-frequency weights, divided by 4, is 120.
    coefficient[0] = 8 * 120;
    for (int i = 0; i < 6; ++i) {
        writer.Coefficient(scan[i] - previous - 1, levels[i]);
        previous = scan[i];
        coefficient[zigzag[scan[i]]] = 8.0 * levels[i];
    }
    writer.EndOfBlock().PlainDc(50).EndOfBlock().PlainDc(60).EndOfBlock();
    std::vector<uint8_t> bytes = writer.Finish();
    fixtures::PadTqi(bytes);
    const TqiLoad load = TqiLoadInto(bytes, 8, 8, PixelFormatARGB8888);
    ASSERT_EQ(load.result, 0);
    const double pi = 3.14159265358979323846;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // The textbook double sum, with u and v as horizontal and vertical frequency. A
            // frequency of 0 is weighted by 1/sqrt(2), and the final division by 4 completes the
            // scaling.
            double sum = 0;
            for (int v = 0; v < 8; ++v)
                for (int u = 0; u < 8; ++u)
                    sum += (u ? 1 : 1 / std::sqrt(2.0)) * (v ? 1 : 1 / std::sqrt(2.0)) * coefficient[8 * v + u] *
                           std::cos((2 * x + 1) * u * pi / 16) * std::cos((2 * y + 1) * v * pi / 16);
            const double expected = std::clamp(sum / 4, 0.0, 255.0);
            const uint32_t pixel = load.pixels[size_t(8 * y + x)];
            EXPECT_NEAR(double((pixel >> 16) & 0xFF), expected, 1.0) << x << ", " << y;
            // Green and blue have only a DC, so they must come out exactly as 50 and 60, untouched
            // by the red plane's levels.
            EXPECT_EQ(pixel & 0xFFFF, 50u << 8 | 60u);
        }
}

} // namespace
