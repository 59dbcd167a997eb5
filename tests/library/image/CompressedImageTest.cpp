/*
 * Tests the decoder, the encoder and their tables for a block-based compressed image format.
 * Hand-built streams from CompressedImageWriter go through Decode, and the pixels are compared
 * with literal values, with a plain floating-point DCT or with the codec's own transform
 * functions. Encoder output is compared byte for byte with streams built by the same writer, or
 * decoded again and measured against the source pixels. The codec keeps its colour tables between
 * calls, so the masks must be set before the output depth is read or an image is decoded, and
 * Decode does both in that order. Random inputs use fixed seeds, so a failure repeats.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "fixtures/CompressedImageWriter.h"
#include "fixtures/LogCapture.h"
#include "library/image/CompressedImage.h"
#include "library/image/CompressedImageTables.h"

namespace {

using fixtures::CompressedImageWriter;

// These are values of the fifth header byte, as the encoder tests confirm through data[4].
// Clearing the lowest bit turns key masks on, 0x10 separates YUV from RGB, and kAlpha is ORed in:
// 0x65 | 0x80 gives 0xE5.
constexpr uint8_t kRgbNoKeys = 0x65;  // RGB, no key masks
constexpr uint8_t kRgbKeys = 0x64;    // RGB with key masks
constexpr uint8_t kYuvNoKeys = 0x75;  // YUV, no key masks
constexpr uint8_t kAlpha = 0x80;

// The scan order, written out here rather than taken from the codec.
const int kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                         41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                         30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

struct Masks {
    uint32_t red, green, blue, alpha;
};
constexpr Masks kArgb8888{0xFF0000, 0xFF00, 0xFF, 0xFF000000};
// An alpha mask of 0 means the pixel format has no alpha bits, so expected values for it carry
// none.
constexpr Masks kRgb565{0xF800, 0x07E0, 0x001F, 0};
constexpr Masks kArgb1555{0x7C00, 0x03E0, 0x001F, 0x8000};

// Decodes into a width x height buffer of 32-bit cells (16-bit output in
// their low halves' storage, packed), every cell first set to a sentinel.
struct Decoded {
    // 0 after a complete decode, -1 when the data was refused or found damaged.
    int32_t result = 0;
    int32_t depth = 0;
    // The buffer's width in pixels, which can exceed the image's width; At uses it as the row
    // length.
    int32_t width = 0;
    std::vector<uint8_t> bytes;
    // Reads one pixel without a bounds check. A 16-bit pixel fills only the first two bytes of
    // value, so on a little-endian host the upper half stays 0 and the result compares directly
    // with a 16-bit literal.
    uint32_t At(int x, int y) const
    {
        const int pixelBytes = depth / 8;
        uint32_t value = 0;
        std::memcpy(&value, bytes.data() + (size_t(y) * width + x) * pixelBytes, size_t(pixelBytes));
        return value;
    }
};

constexpr uint8_t kSentinel = 0xA5;

// Sets the tables for the masks, then decodes into a fresh buffer. A bufferWidth or bufferHeight
// of 0 means the image's own size; larger values leave a margin in which a stray write shows up as
// a changed sentinel.
Decoded Decode(const std::vector<uint8_t>& data, const Masks& masks, int width, int height, int bufferWidth = 0,
               int bufferHeight = 0)
{
    SetupCompressedImageColourTables(masks.red, masks.green, masks.blue, masks.alpha);
    Decoded out;
    // Valid only after the table setup above, because the depth follows from the masks. The buffer
    // size and the pitch both depend on it.
    out.depth = CompressedImageOutputDepth();
    out.width = bufferWidth ? bufferWidth : width;
    const int rows = bufferHeight ? bufferHeight : height;
    out.bytes.assign(size_t(out.width) * rows * (out.depth / 8), kSentinel);
    // An exact-size copy, so that a read past the data shows under ASan.
    std::vector<uint8_t> exact(data.begin(), data.end());
    // The pitch is in bytes and comes from the buffer's width, while width and height stay those
    // of the image: a 13-pixel image in a 16-pixel buffer at 32 bits has a pitch of 64.
    out.result = DecodeCompressedImage(exact.data(), exact.size(), out.bytes.data(), out.width * (out.depth / 8), width,
                                       height);
    return out;
}

uint32_t SentinelPixel(int depth)
{
    // kSentinel repeated once for each byte of a pixel, matching what At returns for an untouched
    // cell.
    return depth == 16 ? 0xA5A5u : 0xA5A5A5A5u;
}

// The plain inverse DCT of a block of quantised coefficients c (8v + u),
// each standing for 8c: samples at 8y + x.
void ReferenceInverse(const double c[64], double samples[64])
{
    const double pi = 3.14159265358979323846;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            double sum = 0;
            for (int v = 0; v < 8; ++v)
                for (int u = 0; u < 8; ++u) {
                    const double cu = u ? 1.0 : 1.0 / std::sqrt(2.0);
                    const double cv = v ? 1.0 : 1.0 / std::sqrt(2.0);
                    // The factor 8 undoes the scaling of the stored coefficients. With only c[0]
                    // set, cu * cv is 1/2, so each sample is 8 * c[0] / 2 / 4 = c[0]: a DC of 128
                    // means a flat block of 128.
                    sum += cu * cv * 8 * c[8 * v + u] * std::cos((2 * x + 1) * u * pi / 16) *
                           std::cos((2 * y + 1) * v * pi / 16);
                }
            samples[8 * y + x] = sum / 4;
        }
}

// The plain forward DCT divided by 8 (8v + u).
void ReferenceForward(const double samples[64], double c[64])
{
    const double pi = 3.14159265358979323846;
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            double sum = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    sum += samples[8 * y + x] * std::cos((2 * x + 1) * u * pi / 16) *
                           std::cos((2 * y + 1) * v * pi / 16);
            const double cu = u ? 1.0 : 1.0 / std::sqrt(2.0);
            const double cv = v ? 1.0 : 1.0 / std::sqrt(2.0);
            // The exact inverse of ReferenceInverse. For u = v = 0 the scale is 1/2 / 4 / 8 =
            // 1/64, so the DC is the mean of the 64 samples.
            c[8 * v + u] = cu * cv * sum / 4 / 8;
        }
}

// Q(u, v) computed here from its definition.
int32_t Q(int u, int v)
{
    const double pi = 3.14159265358979323846;
    // The scale of one axis, 1 for the DC row or column. Q(0, 0) is therefore 8 * 8192 = 65536,
    // which is 1.0 with 16 fraction bits, the scale in which the inverse transform delivers its
    // samples.
    auto w = [&](int k) { return k == 0 ? 1.0 : 1.0 / (std::sqrt(2.0) * std::cos(k * pi / 16)); };
    return 8 * int32_t(std::lround(8192 * w(u) * w(v)));
}

// ---- Tables -------------------------------------------------------------------------------------

TEST(CompressedImageTables, DequantisationAndCodesMatchTheirDefinitions)
{
    const int32_t* q = CompressedDequantisationTable();
    EXPECT_EQ(q[0], 65536);
    // The largest scale factor, for u = v = 7, pinned as a number so that an error shared by Q and
    // the codec's table would still show.
    EXPECT_EQ(q[63], 8 * 107619);
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u)
            ASSERT_EQ(q[8 * v + u], Q(u, v)) << u << "," << v;
    for (int k = 0; k < 64; ++k)
        ASSERT_EQ(kCompressedZigZag[k], kZigZag[k]) << k;
    // Every code of the codec's table is the fixture table's code.
    ASSERT_EQ(kCompressedAcCodeCount, CompressedImageWriter::CodeCount());
    for (const CompressedAcCode& code : kCompressedAcCodes) {
        // The code sits right-aligned in code.bits, so the loop starts at bit length - 1 to spell
        // it in stream order. Leading zeros belong to the code and are kept.
        std::string bits;
        for (int i = code.length - 1; i >= 0; --i)
            bits += ((code.bits >> i) & 1) ? '1' : '0';
        EXPECT_EQ(bits, CompressedImageWriter::CodeOf(code.run, code.level)) << int(code.run) << "/" << int(code.level);
    }
}

TEST(CompressedImageColourTables, DepthAndAlphaFollowTheMasks)
{
    struct Case {
        Masks masks;
        int depth;
        // Each channel keeps its top bits, shifted to its mask. For the 4-bit masks, 200 >> 4 =
        // 12, 100 >> 4 = 6 and 50 >> 4 = 3, giving 0xC63 below a full alpha of 0xF. Where the
        // alpha mask is 0, as in the fourth case, the unused top byte stays 0.
        uint32_t pixel; // DC (200, 100, 50) without an alpha plane
    } cases[] = {
        {kRgb565, 16, (200u >> 3) << 11 | (100u >> 2) << 5 | (50u >> 3)},
        {kArgb1555, 16, 0x8000u | (200u >> 3) << 10 | (100u >> 3) << 5 | (50u >> 3)},
        {kArgb8888, 32, 0xFFC86432u},
        {Masks{0xFF, 0xFF00, 0xFF0000, 0}, 32, 0x003264C8u},
        {Masks{0xF00, 0xF0, 0xF, 0xF000}, 16, 0xFC63u},
    };
    const std::vector<uint8_t> data =
        CompressedImageWriter(1, 1, kRgbNoKeys).PlainDc(200).EndOfBlock().PlainDc(100).EndOfBlock().PlainDc(50).EndOfBlock().Finish();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        const Decoded d = Decode(data, c.masks, 1, 1);
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(d.depth, c.depth);
        EXPECT_EQ(d.At(0, 0), c.pixel);
    }
}

// ---- Decoding -----------------------------------------------------------------------------------

TEST(CompressedImageDecode, FlatBlocksCoverOnlyTheImage)
{
    // 13 x 10: two macroblocks per row, two rows; each a different colour.
    const uint8_t colours[4][3] = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}};
    // The blocks are written macroblock by macroblock, row by row, with red, green and blue in
    // turn. Sizes round up to whole blocks of 8, so 13 x 10 needs 2 x 2 macroblocks and 12 blocks.
    CompressedImageWriter writer(13, 10, kRgbNoKeys);
    for (const auto& colour : colours)
        for (uint8_t channel : colour)
            writer.PlainDc(channel).EndOfBlock();
    const std::vector<uint8_t> data = writer.Finish();
    for (const Masks& masks : {kArgb8888, kRgb565}) {
        // The 16 x 16 buffer has room for the whole of all four macroblocks, so a decoder that
        // failed to clip at column 13 or row 10 would overwrite sentinels here instead of running
        // out of the buffer.
        const Decoded d = Decode(data, masks, 13, 10, 16, 16);
        ASSERT_EQ(d.result, 0);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                if (x >= 13 || y >= 10) {
                    ASSERT_EQ(d.At(x, y), SentinelPixel(d.depth)) << x << "," << y;
                    continue;
                }
                // Pixel (9, 8), for example, falls in macroblock 1 * 2 + 1 = 3 and must have the
                // colour (100, 110, 120).
                const uint8_t* colour = colours[(y / 8) * 2 + x / 8];
                const uint32_t expected =
                    d.depth == 32 ? 0xFF000000u | uint32_t(colour[0]) << 16 | uint32_t(colour[1]) << 8 | colour[2]
                                  : uint32_t(colour[0] >> 3) << 11 | uint32_t(colour[1] >> 2) << 5 | (colour[2] >> 3);
                ASSERT_EQ(d.At(x, y), expected) << x << "," << y;
            }
    }
}

TEST(CompressedImageDecode, YuvDcPredictorsAndStudioRange)
{
    // Two macroblocks: black (Y 16, Cb = Cr = 128), then white (Y 235),
    // each DC a difference from the plane's last; size 0 keeps it.
    const std::vector<uint8_t> data = CompressedImageWriter(16, 1, kYuvNoKeys)
                                          .DcDifference(16).EndOfBlock()
                                          .DcDifference(128).EndOfBlock()
                                          .DcDifference(128).EndOfBlock()
                                          .DcDifference(235 - 16).EndOfBlock()
                                          .DcDifference(0).EndOfBlock()
                                          .DcDifference(0).EndOfBlock()
                                          .Finish();
    struct Case {
        Masks masks;
        uint32_t black, white;
    } cases[] = {
        {kArgb8888, 0xFF000000u, 0xFFFFFFFFu}, // 1.169 x 219 = 256.01 packs as 255
        {kRgb565, 0x0000u, 0xFFFFu},
        {kArgb1555, 0x8000u, 0xFFFFu}, // no alpha plane: the alpha bit everywhere
    };
    for (const Case& c : cases) {
        const Decoded d = Decode(data, c.masks, 16, 1);
        ASSERT_EQ(d.result, 0);
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(d.At(x, 0), c.black) << x;
            EXPECT_EQ(d.At(x + 8, 0), c.white) << x;
        }
    }
    const Decoded d = Decode(data, kArgb8888, 16, 1);
    // The predictors start at 0 for every image: the same data decodes the same.
    const Decoded again = Decode(data, kArgb8888, 16, 1);
    // The first decode ends with a luma predictor of 235. If that were carried over, the second
    // image would start at 235 + 16 = 251 instead of 16 and its black half would turn bright.
    EXPECT_EQ(again.bytes, d.bytes);
}

TEST(CompressedImageDecode, OneBitAlphaFromTheAlphaPlane)
{
    // Alpha samples 127 then 128: the 1555 alpha bit is set from 128 on.
    const std::vector<uint8_t> data = CompressedImageWriter(16, 1, kYuvNoKeys | kAlpha)
                                          .DcDifference(16).EndOfBlock()
                                          .DcDifference(128).EndOfBlock()
                                          .DcDifference(128).EndOfBlock()
                                          .DcDifference(127).EndOfBlock()
                                          .DcDifference(0).EndOfBlock()
                                          .DcDifference(0).EndOfBlock()
                                          .DcDifference(0).EndOfBlock()
                                          .DcDifference(1).EndOfBlock()
                                          .Finish();
    // The planes come in the order Y, Cb, Cr, alpha, each with its own predictor: the last
    // difference of 1 raises alpha from 127 to 128 and leaves the colour black. Pixels 0 and 8
    // then differ in the alpha bit alone.
    const Decoded d = Decode(data, kArgb1555, 16, 1);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.At(0, 0), 0x0000u);
    EXPECT_EQ(d.At(8, 0), 0x8000u);
    // The same stream at 32 bits shows the full alpha values, 0x7F and 0x80, so the 1555 result
    // above comes from the threshold and not from a wrong sample.
    const Decoded wide = Decode(data, kArgb8888, 16, 1);
    EXPECT_EQ(wide.At(7, 0), 0x7F000000u);
    EXPECT_EQ(wide.At(15, 0), 0x80000000u);
}

// One coefficient per plane after a DC: the samples follow the inverse
// transform; checked against the plain DCT within a small tolerance, and
// through the four routines.
TEST(CompressedImageDecode, RunLevelAndEscapeFormsPlaceTheirLevels)
{
    // run counts the zero coefficients skipped after the DC, and level is the value that follows
    // them. The escaped levels include one that fits a signed byte (-56) and two that do not (200
    // and -200), one for each sign.
    struct Case {
        const char* name;
        int run;
        int level;
        bool escape;
    } cases[] = {
        {"short code", 0, 1, false},   {"negative", 2, -5, false},  {"long code", 1, 18, false},
        {"run 31", 31, 1, false},      {"escape 8 bits", 3, -56, true}, {"escape 0x00", 0, 200, true},
        {"escape 0x80", 0, -200, true}, {"escape long run", 40, 100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompressedImageWriter writer(8, 8, kRgbNoKeys);
        for (int plane = 0; plane < 3; ++plane) {
            writer.PlainDc(128);
            // Only the red plane gets the extra coefficient. Green and blue stay flat at 128, so
            // the check for 0x8080 below fails if a level leaks into another plane or the reader
            // loses its place in the stream.
            if (plane == 0) {
                if (c.escape)
                    writer.Escape(c.run, c.level);
                else
                    ASSERT_TRUE(writer.RunLevel(c.run, c.level));
            }
            writer.EndOfBlock();
        }
        double coefficients[64] = {};
        coefficients[0] = 128;
        // The DC takes scan position 0, so a run of 0 lands on position 1 and a run of 40 on
        // position 41. The scan table then turns the position into a row and column index.
        coefficients[kZigZag[c.run + 1]] = c.level;
        double samples[64];
        ReferenceInverse(coefficients, samples);
        const Decoded d = Decode(writer.Finish(), kArgb8888, 8, 8);
        ASSERT_EQ(d.result, 0);
        for (int i = 0; i < 64; ++i) {
            // Large levels leave the byte range: a level of 200 at position 1 swings the samples
            // by about 277 either way around 128, so both ends must clamp. The tolerance of 1
            // allows for a sample near a half that rounds the other way in integer arithmetic.
            const double expected = std::clamp(std::floor(samples[i] + 0.5), 0.0, 255.0);
            const int red = int((d.At(i % 8, i / 8) >> 16) & 0xFF);
            ASSERT_NEAR(red, expected, 1.0) << i;
            ASSERT_EQ(d.At(i % 8, i / 8) & 0xFFFF, 0x8080u);
        }
    }
}

TEST(CompressedImageDecode, InverseTransformMatchesThePlainDct)
{
    std::mt19937 random(7);
    const int32_t* q = CompressedDequantisationTable();
    for (int trial = 0; trial < 50; ++trial) {
        double c[64] = {};
        int32_t block[64] = {};
        // A DC of 0 to 255 and up to eight levels of -60 to 60. The random positions may repeat or
        // hit index 0, in which case the later value replaces the earlier one, the DC included.
        c[0] = double(random() % 256);
        for (int n = 0; n < 8; ++n)
            c[random() % 64] = double(int(random() % 121) - 60);
        for (int i = 0; i < 64; ++i)
            block[i] = int32_t(c[i]) * q[i];
        int32_t intermediate[64];
        int32_t samples[64];
        // The column pass must run first, since the row pass takes its output as input.
        InverseDctColumns(block, intermediate);
        InverseDctRows(intermediate, samples);
        double expected[64];
        ReferenceInverse(c, expected);
        for (int i = 0; i < 64; ++i)
            ASSERT_NEAR(samples[i] / 65536.0, expected[i], 0.02) << trial << ":" << i;
    }
}

// Colour samples round, alpha samples truncate: both checked against the
// decoder's own transform of the same block.
TEST(CompressedImageDecode, AlphaTruncatesWhileColourRounds)
{
    CompressedImageWriter writer(8, 8, kRgbNoKeys | kAlpha);
    // All four planes hold the same block, so any difference between a pixel's alpha and its red
    // must come from the rounding rule. In column 1 the sample is about 130.53: colour gives 131,
    // alpha 130.
    for (int plane = 0; plane < 4; ++plane) {
        writer.PlainDc(127);
        writer.RunLevel(0, 3); // u = 1: samples fall between integers
        writer.EndOfBlock();
    }
    const Decoded d = Decode(writer.Finish(), kArgb8888, 8, 8);
    ASSERT_EQ(d.result, 0);
    const int32_t* q = CompressedDequantisationTable();
    int32_t block[64] = {};
    // The same block as in the stream, dequantised by hand. 127 * 65536 is the DC times q[0], and
    // index 1 is scan position 1, where a run of 0 puts its level.
    block[0] = 127 * 65536;
    block[1] = 3 * q[1];
    int32_t intermediate[64];
    int32_t samples[64];
    InverseDctColumns(block, intermediate);
    InverseDctRows(intermediate, samples);
    int differing = 0;
    for (int i = 0; i < 64; ++i) {
        const uint32_t pixel = d.At(i % 8, i / 8);
        // Adding 32768, half a unit at 16 fraction bits, before the shift rounds to nearest; the
        // bare shift below drops the fraction. Both results are clamped after the shift.
        const int rounded = std::clamp((samples[i] + 32768) >> 16, 0, 255);
        const int truncated = std::clamp(samples[i] >> 16, 0, 255);
        ASSERT_EQ(int((pixel >> 16) & 0xFF), rounded) << i;
        ASSERT_EQ(int(pixel >> 24), truncated) << i;
        differing += rounded != truncated;
    }
    EXPECT_GT(differing, 0); // the block does tell the two rules apart
}

TEST(CompressedImageDecode, KeyPixelsCarryAlphaOnlyAt16Bits)
{
    // One byte per row from the top, with the highest bit for the leftmost pixel.
    const uint8_t mask[8] = {0x80, 0, 0, 0, 0, 0, 0, 0x01}; // (0, 0) and (7, 7)
    // The last three constructor arguments are the key colour, magenta here. The key mask follows
    // the three colour blocks of its macroblock.
    const std::vector<uint8_t> data = CompressedImageWriter(8, 8, kRgbKeys, 255, 0, 255)
                                          .PlainDc(10).EndOfBlock()
                                          .PlainDc(20).EndOfBlock()
                                          .PlainDc(30).EndOfBlock()
                                          .KeyMask(mask)
                                          .Finish();
    struct Case {
        Masks masks;
        // The value expected where the mask bit is set. In 1555 it is the key colour with the
        // alpha bit on; in 8888 the alpha byte is 0, while ordinary pixels have 0xFF.
        uint32_t key;
        uint32_t other;
    } cases[] = {
        {kArgb1555, 0x7C1Fu | 0x8000u, 0x8000u | (10u >> 3) << 10 | (20u >> 3) << 5 | (30u >> 3)},
        {kArgb8888, 0x00FF00FFu, 0xFF0A141Eu},
    };
    for (const Case& c : cases) {
        const Decoded d = Decode(data, c.masks, 8, 8);
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(d.At(0, 0), c.key);
        EXPECT_EQ(d.At(7, 7), c.key);
        // Direct neighbours of the key pixels, so a mask read one bit or one row out of place is
        // caught.
        EXPECT_EQ(d.At(1, 0), c.other);
        EXPECT_EQ(d.At(7, 6), c.other);
    }
}

// Damaged data: -1, one log line, and nothing written from the damaged
// macroblock on; no byte past the data is read.
TEST(CompressedImageDecode, DamagedStreamsStopWithOneLogLine)
{
    // Writes an intact first macroblock with the colour (1, 2, 3), so that the damage in the cases
    // using it falls in the second one and pixel (0, 0) must read 0xFF010203.
    auto good = [](CompressedImageWriter& w) {
        w.PlainDc(1).EndOfBlock().PlainDc(2).EndOfBlock().PlainDc(3).EndOfBlock();
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        // True where the damage comes after a complete macroblock: those pixels stay in the buffer
        // even though the call returns -1.
        bool firstWritten;
    };
    std::vector<Case> cases;
    {
        CompressedImageWriter w(16, 8, kRgbNoKeys);
        good(w);
        w.PlainDc(1).Pattern("0000 0000 0000 0000 1").EndOfBlock(); // no code starts with twelve zeros
        cases.push_back({"unknown code", w.Finish(), true});
    }
    {
        CompressedImageWriter w(16, 8, kRgbNoKeys);
        good(w);
        // The DC is at position 0, so skipping 63 coefficients puts the level at 0 + 63 + 1 = 64,
        // one past the last valid position.
        w.PlainDc(1).Escape(63, 5).EndOfBlock(); // position 64
        cases.push_back({"run past the block", w.Finish(), true});
    }
    {
        CompressedImageWriter w(16, 8, kRgbNoKeys);
        good(w);
        // The blue block is missing altogether, and cutting a byte also leaves the data at a
        // length that is not a whole number of 32-bit words.
        w.PlainDc(1).EndOfBlock().PlainDc(2);
        std::vector<uint8_t> data = w.Finish();
        data.resize(data.size() - 1); // the last word cut short
        cases.push_back({"stream ends early", data, true});
    }
    {
        CompressedImageWriter w(16, 8, kYuvNoKeys);
        w.Pattern("111111111").EndOfBlock();
        cases.push_back({"DC size code of nine ones", w.Finish(), false});
    }
    // 0x74 is the YUV header with the lowest bit cleared. The decoder must refuse the combination
    // before it writes a pixel, just as the encoder refuses to produce it.
    cases.push_back({"YUV with key masks", CompressedImageWriter(16, 8, 0x74).DcDifference(0).EndOfBlock().Finish(), false});
    // Five bytes, where a full header takes eight.
    cases.push_back({"shorter than the header", std::vector<uint8_t>{1, 0, 1, 0, 0x65}, false});
    cases.push_back({"header only", CompressedImageWriter(16, 8, kRgbNoKeys).Finish(), false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew for each case and before the decode, so the count below covers this one
        // call.
        fixtures::LogCapture log;
        const Decoded d = Decode(c.data, kArgb8888, 16, 8);
        EXPECT_EQ(d.result, -1);
        EXPECT_EQ(log.CountLines("Compressed image"), 1);
        EXPECT_EQ(d.At(0, 0), c.firstWritten ? 0xFF010203u : 0xA5A5A5A5u);
        // Pixel (8, 0) is the first of the second macroblock. It must keep the sentinel even where
        // the damage lies in its last plane, so no part of a macroblock may be stored before all
        // its planes are read.
        EXPECT_EQ(d.At(8, 0), 0xA5A5A5A5u);
        EXPECT_EQ(d.At(15, 7), 0xA5A5A5A5u);
    }
}

// ---- Encoding -----------------------------------------------------------------------------------

std::vector<uint32_t> Solid(int width, int height, uint32_t argb)
{
    return std::vector<uint32_t>(size_t(width) * height, argb);
}

std::vector<uint8_t> Encode(const std::vector<uint32_t>& pixels, int width, int height, uint32_t flags)
{
    // The bound serves as the capacity, and the result is trimmed to the size returned. The
    // encoder returns 0 when it refuses, so callers see a refusal as an empty vector.
    const size_t capacity = CompressedImageMaxSize(width, height, flags);
    std::vector<uint8_t> out(capacity);
    const size_t size = EncodeCompressedImage(reinterpret_cast<const uint8_t*>(pixels.data()), out.data(), capacity,
                                              width, height, width * 4, 0, flags);
    out.resize(size);
    return out;
}

// Nearest integer, ties to even, of a value computed in double: the last
// bits of the cosines must not move an exact half.
int Nearest(double value)
{
    // The inner rounding to six decimals pulls a value such as 127.4999999999 back to 127.5;
    // nearbyint, in the default rounding mode, then takes the tie to the even 128. Without the
    // first step the result would depend on noise in the cosines.
    return int(std::nearbyint(std::round(value * 1e6) / 1e6));
}

// The expected stream of one RGB macroblock, from the plain DCT.
void ExpectedRgbBlock(CompressedImageWriter& writer, const double planes[3][64])
{
    // Walks each plane in scan order and writes a pair for each nonzero level: levels 0, 0, 5
    // become run 2, level 5. Zeros after the last nonzero level are not written, because the end
    // of block implies them.
    for (int p = 0; p < 3; ++p) {
        double c[64];
        ReferenceForward(planes[p], c);
        writer.PlainDc(uint8_t(Nearest(c[0])));
        int run = 0;
        for (int k = 1; k < 64; ++k) {
            const int level = Nearest(c[kZigZag[k]]);
            if (level == 0) {
                ++run;
                continue;
            }
            writer.Coefficient(run, level);
            run = 0;
        }
        writer.EndOfBlock();
    }
}

TEST(CompressedImageEncode, GoldenStreams)
{
    struct Case {
        const char* name;
        int width, height;
        std::vector<uint32_t> pixels;
    };
    std::vector<uint32_t> checker(64);
    for (int i = 0; i < 64; ++i)
        checker[size_t(i)] = ((i % 8 + i / 8) & 1) ? 0xFFFFFFFFu : 0xFF000000u;
    std::vector<uint32_t> gradient(64);
    for (int i = 0; i < 64; ++i)
        gradient[size_t(i)] = 0xFF000000u | uint32_t(i * 4) << 16 | uint32_t(255 - i * 3) << 8 | uint32_t((i % 8) * 30);
    // No image exceeds 8 x 8, because the expected stream is built from a single macroblock.
    const Case cases[] = {
        {"1 x 1 red 200", 1, 1, {0xFFC80000u}},
        {"flat 8 x 8", 8, 8, Solid(8, 8, 0xFF336699u)},
        {"checkerboard", 8, 8, checker},
        {"gradient", 8, 8, gradient},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cells outside the image stay 0, which is the padding the encoder must use too. The 1 x 1
        // case depends on it: its red DC is 200 / 64 = 3.125, stored as 3.
        double planes[3][64] = {};
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const uint32_t argb = c.pixels[size_t(y) * c.width + x];
                planes[0][8 * y + x] = (argb >> 16) & 0xFF;
                planes[1][8 * y + x] = (argb >> 8) & 0xFF;
                planes[2][8 * y + x] = argb & 0xFF;
            }
        CompressedImageWriter writer(uint16_t(c.width), uint16_t(c.height), kRgbNoKeys);
        ExpectedRgbBlock(writer, planes);
        EXPECT_EQ(Encode(c.pixels, c.width, c.height, 0), writer.Finish());
    }
}

TEST(CompressedImageEncode, DcValuesOfTheEdgeCases)
{
    int32_t coefficients[64];
    float plane[64] = {};
    plane[0] = 200; // a 1 x 1 image: the DC is 200 / 64 rounded
    ForwardDctQuantise(plane, coefficients);
    EXPECT_EQ(coefficients[0], 3);
    for (int i = 0; i < 64; ++i)
        plane[i] = ((i % 8 + i / 8) & 1) ? 255.0f : 0.0f;
    ForwardDctQuantise(plane, coefficients);
    EXPECT_EQ(coefficients[0], 128); // 127.5, to even
    // The highest frequency in both directions, where a checkerboard has its largest AC value:
    // about -104.7, rounded to -105. It is negative because the top left cell is the dark one.
    EXPECT_EQ(coefficients[63], -105);
}

TEST(CompressedImageEncode, YuvPlanesHeaderBytesAndSizes)
{
    // Black and white macroblocks: planes (16, 128, 128) and (234, 128, 128).
    std::vector<uint32_t> pixels(16 * 8);
    for (int i = 0; i < 16 * 8; ++i)
        pixels[size_t(i)] = (i % 16) < 8 ? 0xFF000000u : 0xFFFFFFFFu;
    const std::vector<uint8_t> expected = CompressedImageWriter(16, 8, 0x75)
                                              .DcDifference(16).EndOfBlock()
                                              .DcDifference(128).EndOfBlock()
                                              .DcDifference(128).EndOfBlock()
                                              .DcDifference(234 - 16).EndOfBlock()
                                              .DcDifference(0).EndOfBlock()
                                              .DcDifference(0).EndOfBlock()
                                              .Finish();
    // White gives a luma of 234 from the encoder, not the 235 used in the decoder test, so the
    // second difference is 218. Chroma does not change, hence the zeros.
    EXPECT_EQ(Encode(pixels, 16, 8, kEncodeYuv), expected);

    struct Flags {
        uint32_t flags;
        uint8_t header;
        size_t size; // a flat 8 x 8 block
    } flags[] = {
        {0, 0x65, 8 + 4},                 // 3 x 10 bits: one word
        {kEncodeAlpha, 0xE5, 8 + 8},      // 40 bits: two words
        {kEncodeKeyMasks, 0x64, 8 + 4},   // 31 bits
        {kEncodeAlpha | kEncodeKeyMasks, 0xE4, 8 + 8},
        {kEncodeYuv, 0x75, 0},            // size not pinned
        {kEncodeYuv | kEncodeAlpha, 0xF5, 0},
    };
    for (const Flags& f : flags) {
        SCOPED_TRACE(f.flags);
        // The colour is not magenta, so with key masks on no pixel is marked and the mask adds
        // just one bit to the 30 bits of the three planes.
        const std::vector<uint8_t> data = Encode(Solid(8, 8, 0x80102030u), 8, 8, f.flags);
        ASSERT_GE(data.size(), 8u);
        EXPECT_EQ(data[4], f.header);
        // After the 8-byte header the stream is padded to whole 32-bit words, whatever the flags.
        EXPECT_EQ((data.size() - 8) % 4, 0u);
        if (f.size) {
            EXPECT_EQ(data.size(), f.size);
        }
        const bool keys = (f.flags & kEncodeKeyMasks) != 0;
        // Header bytes 5 to 7 hold the key colour: magenta when key masks are on, zeros otherwise.
        EXPECT_EQ(data[5], keys ? 255 : 0);
        EXPECT_EQ(data[6], 0);
        EXPECT_EQ(data[7], keys ? 255 : 0);
    }
    // YUV cannot be combined with key masks; the encoder returns 0, seen here as an empty result.
    EXPECT_TRUE(Encode(Solid(8, 8, 0), 8, 8, kEncodeYuv | kEncodeKeyMasks).empty());
}

TEST(CompressedImageEncode, KeyMaskFieldMarksMagentaPixels)
{
    std::vector<uint32_t> pixels = Solid(3, 2, 0xFF102030u);
    pixels[0] = 0x00FF00FFu; // (0, 0), alpha does not matter
    // Index 5 in rows of three is x = 2, y = 1. With this alpha of 0xFF against the 0 above, the
    // two pixels show that only the colour is compared.
    pixels[5] = 0xFFFF00FFu; // (2, 1)
    const std::vector<uint8_t> data = Encode(pixels, 3, 2, kEncodeKeyMasks);
    const Decoded d = Decode(data, kArgb8888, 3, 2);
    ASSERT_EQ(d.result, 0);
    // Exact equality holds despite the lossy transform, because a marked pixel takes the key
    // colour instead of its decoded samples.
    EXPECT_EQ(d.At(0, 0), 0x00FF00FFu);
    EXPECT_EQ(d.At(2, 1), 0x00FF00FFu);
    EXPECT_EQ(d.At(1, 0) >> 24, 0xFFu);
}

TEST(CompressedImageEncode, WarningsForValuesOutsideTheFormat)
{
    struct Case {
        const char* name;
        bool yuv;
        int32_t dc;
        int32_t ac; // at position 1
        const char* message;
    } cases[] = {
        {"RGB DC", false, 300, 0, "warning! DC out of range :300\n"},
        {"YUV DC", true, -300, 0, "warning:: DC value out of range (-300)\n"},
        {"AC", false, 10, 300, "warning:: AC value out of range (run=0, signed_level=300)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t coefficients[64] = {};
        coefficients[0] = c.dc;
        coefficients[1] = c.ac;
        uint8_t out[64] = {};
        // The block writer is called directly, since pixels of 0 to 255 could not produce a DC
        // such as 300. Output and capacity must be set before the first write.
        CompressedBitWriter writer;
        writer.output = out;
        writer.capacity = sizeof out;
        // Starts at 0, so in the YUV case the difference to be coded is the full -300.
        int32_t predictor = 0;
        testing::internal::CaptureStdout();
        WriteCompressedBlock(writer, coefficients, predictor, c.yuv);
        // The whole captured text is compared, so a second message or a missing one fails as well.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
        EXPECT_FALSE(writer.overflow);
    }
}

TEST(CompressedImageEncode, CapacityIsNeverExceeded)
{
    std::mt19937 random(3);
    // 17 rows need a third row of macroblocks that is mostly padding, so the bound is also tested
    // on partly filled blocks.
    std::vector<uint32_t> noise(24 * 17);
    for (uint32_t& pixel : noise)
        pixel = random();
    for (uint32_t flags : {0u, 1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(flags);
        const size_t bound = CompressedImageMaxSize(24, 17, flags);
        const std::vector<uint8_t> full = Encode(noise, 24, 17, flags);
        ASSERT_FALSE(full.empty());
        EXPECT_LE(full.size(), bound);
        // One byte short of the data: refused, and nothing past the buffer.
        std::vector<uint8_t> tight(full.size() - 1);
        EXPECT_EQ(EncodeCompressedImage(reinterpret_cast<const uint8_t*>(noise.data()), tight.data(), tight.size(), 24,
                                        17, 24 * 4, 0, flags),
                  0u);
    }
    // Width and height are stored in two bytes each, so 65536 does not fit and the answer is 0. An
    // empty image, by contrast, is valid and needs just the 8 header bytes.
    EXPECT_EQ(CompressedImageMaxSize(65536, 1, 0), 0u);
    EXPECT_EQ(CompressedImageMaxSize(-1, 1, 0), 0u);
    EXPECT_EQ(CompressedImageMaxSize(0, 0, 0), 8u);
}

// Random images (white noise, the hardest input for a block transform) come
// back within a fixed bound per channel: over these 200 images the worst is
// 16 in the RGB variant and 24 in the YUV variant (its chroma conversion
// adds to the quantiser's error); the bound leaves room for one step more.
TEST(CompressedImageRoundTrip, RandomImagesStayWithinTheBound)
{
    struct Case {
        uint32_t flags;
        int bound;
    } cases[] = {{kEncodeAlpha, 18}, {kEncodeYuv | kEncodeAlpha, 26}};
    std::mt19937 random(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        int worst = 0;
        for (int trial = 0; trial < 200; ++trial) {
            // Sizes from 1 to 40, so many images end in the middle of a block.
            const int width = 1 + int(random() % 40);
            const int height = 1 + int(random() % 40);
            std::vector<uint32_t> pixels(size_t(width) * height);
            for (uint32_t& pixel : pixels)
                pixel = random();
            const std::vector<uint8_t> data = Encode(pixels, width, height, c.flags);
            ASSERT_FALSE(data.empty());
            const Decoded d = Decode(data, kArgb8888, width, height);
            ASSERT_EQ(d.result, 0);
            for (int i = 0; i < width * height; ++i) {
                const uint32_t in = pixels[size_t(i)];
                const uint32_t out = d.At(i % width, i / width);
                // Covers all four bytes of the pixel. Both cases encode an alpha plane, so the
                // random alpha has to come back within the bound too.
                for (int shift = 0; shift < 32; shift += 8)
                    worst = std::max(worst, std::abs(int((in >> shift) & 0xFF) - int((out >> shift) & 0xFF)));
            }
        }
        // Puts the measured value in the test report, so a drift towards the bound can be seen
        // while the test still passes.
        RecordProperty("worst", worst);
        EXPECT_LE(worst, c.bound);
    }
}

} // namespace

#include "fixtures/ImageCorpus.h"

namespace {

// The fuzz seeds decode, but for the one cut short.
TEST(CompressedImageDecode, FuzzSeedsBehave)
{
    for (const auto& seed : fixtures::MakeCompressedImageSeeds()) {
        const std::string& name = seed.first;
        const std::vector<uint8_t>& bytes = seed.second;
        SCOPED_TRACE(name);
        // 16 bytes of masks and 8 of header come first. The check must precede the indexing below,
        // and it also demands at least one byte of block data.
        ASSERT_GT(bytes.size(), 24u);
        // Assembles the i-th mask from four little-endian bytes; the masks come in the order red,
        // green, blue, alpha.
        const auto mask = [&](int i) {
            return uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 | uint32_t(bytes[4 * i + 2]) << 16 |
                   uint32_t(bytes[4 * i + 3]) << 24;
        };
        const std::vector<uint8_t> data(bytes.begin() + 16, bytes.end());
        // The size is taken from the stream's own header, so the output buffer always matches what
        // the seed declares.
        const int width = data[0] | data[1] << 8;
        const int height = data[2] | data[3] << 8;
        const Decoded d = Decode(data, Masks{mask(0), mask(1), mask(2), mask(3)}, width, height);
        // Seeds are told apart by name: one whose name contains "cut" must fail, and the others
        // must decode completely.
        EXPECT_EQ(d.result, name.find("cut") != std::string::npos ? -1 : 0);
    }
}

} // namespace
