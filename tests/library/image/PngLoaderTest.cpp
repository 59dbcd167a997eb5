/*
 * Checks the PNG loader against pixels computed from the samples that went into the files.
 * Pictures are made from seeded random samples, encoded, written to a mounted temporary folder and
 * loaded by name, either into a surface the load allocates or into a guarded one of the test's
 * own. The same samples then pass through a plain model of the colour rules, and the two must
 * agree bit for bit. Further tests cover transparency, damaged files, the palette and flag that
 * the shared loader keeps between reads, the signature and the fuzzing seeds.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "ImageTestSupport.h"
#include "fixtures/GuardedSurface.h"
#include "fixtures/LogCapture.h"
#include "library/DiscFile.h"
#include "library/image/GraphicFileLoader.h"
#include "library/image/PNGLoader.h"

namespace {

using fixtures::PngImage;
using imagetest::ColourIn;
using imagetest::ExpectedColour;

// The seed fixes the picture, so a failure can be repeated. Samples cover the full range of the
// depth, 0 to 15 at 4 bits for example.
PngImage MakeImage(int colourType, int depth, int width, int height, bool interlaced, uint32_t seed)
{
    PngImage image;
    image.width = width;
    image.height = height;
    image.colourType = colourType;
    image.bitDepth = depth;
    image.interlaced = interlaced;
    std::mt19937 random(seed);
    const int channels = fixtures::PngChannels(colourType);
    const uint32_t top = (1u << depth) - 1;
    for (int i = 0; i < width * height * channels; ++i)
        image.samples.push_back(uint16_t(random() % (top + 1)));
    // A palette gets as many entries as the depth can index, three bytes apiece: 16 entries or 48
    // bytes at 4 bits. No sample can therefore point past its end.
    if (colourType == 3)
        for (uint32_t i = 0; i <= top; ++i)
            for (int c = 0; c < 3; ++c)
                image.palette.push_back(uint8_t(random()));
    return image;
}

// Copies only the bytes of one pixel into a zeroed value, so the bytes 01 02 03 of an RGB888 pixel
// read as 0x030201 on a little-endian machine. Copying also avoids a misaligned read, as pixel 1
// of such a row starts at byte 3.
uint32_t Pixel(const QvSurface& surface, int x, int y)
{
    uint32_t value = 0;
    std::memcpy(&value, surface.data + size_t(y) * surface.pitch + size_t(x) * surface.BytesPerPixel(),
                surface.BytesPerPixel());
    return value;
}

// The colour types are PNG's own numbers: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGB with
// alpha.
struct TypeCase {
    int colourType;
    int depth;
    bool interlaced;
};

// The 15 pairs of type and depth that PNG allows, and six interlaced ones with at least one for
// each colour type.
const TypeCase kTypes[] = {
    {0, 1, false}, {0, 2, false}, {0, 4, false}, {0, 8, false}, {0, 16, false}, {0, 8, true},
    {2, 8, false}, {2, 16, false}, {2, 8, true},
    {3, 1, false}, {3, 2, false}, {3, 4, false}, {3, 8, false}, {3, 4, true},
    {4, 8, false}, {4, 16, false}, {4, 8, true},
    {6, 8, false}, {6, 16, false}, {6, 8, true}, {6, 16, true},
};

// The format a file has when no conversion is asked for. It depends on the colour type alone: grey
// widens to RGB888 at all depths, and grey with alpha to ARGB8888.
QvPixelFormat ReportedFormat(int colourType)
{
    if (colourType == 3)
        return PixelFormat8Palette;
    return colourType == 0 || colourType == 2 ? PixelFormatRGB888 : PixelFormatARGB8888;
}

// Every type and depth, interlaced or not, into each predefined format and
// 565: the golden pixels follow from the samples.
TEST(PngLoader, EveryTypeAndDepthInEveryFormat)
{
    imagetest::ImageFolder folder;
    const QvPixelFormat formats[] = {PixelFormatARGB8888, PixelFormatRGB888, PixelFormatRGB555, PixelFormatRGB565};
    uint32_t seed = 1;
    for (const TypeCase& type : kTypes) {
        SCOPED_TRACE(testing::Message() << "type " << type.colourType << " depth " << type.depth
                                        << (type.interlaced ? " interlaced" : ""));
        // Neither 11 nor 9 is a multiple of 8, so rows of packed samples end inside a byte and
        // interlaced passes have uneven sizes.
        const PngImage image = MakeImage(type.colourType, type.depth, 11, 9, type.interlaced, seed++);
        folder.Write("image.png", fixtures::EncodePng(image));
        // The file's own format.
        QvSurface own;
        int32_t result = -1;
        // A null format asks for the file's own.
        LoadArtToBuffer(&result, own, nullptr, folder.files, "image", 1);
        ASSERT_EQ(result, 0);
        EXPECT_TRUE(own.format.Equals(ReportedFormat(type.colourType)));
        EXPECT_EQ(own.width, 11);
        EXPECT_EQ(own.height, 9);
        for (int i = 0; i < 11 * 9; ++i) {
            const uint32_t pixel = Pixel(own, i % 11, i / 11);
            // Palette pixels stay indices, one to a byte, even where the file packs eight to a
            // byte.
            if (type.colourType == 3)
                ASSERT_EQ(pixel, image.samples[size_t(i)]) << i;
            else
                ASSERT_EQ(pixel, ColourIn(own.format, ExpectedColour(image, i))) << i;
        }
        own.Free();
        for (const QvPixelFormat& format : formats) {
            SCOPED_TRACE(format.bitsPerPixel);
            QvSurface converted;
            // The name now carries its extension and the mask allows a second kind; both ways must
            // reach the same file.
            LoadArtToBuffer(&result, converted, &format, folder.files, "image.png", 3);
            ASSERT_EQ(result, 0);
            ASSERT_TRUE(converted.format.Equals(format));
            for (int i = 0; i < 11 * 9; ++i) {
                uint32_t colour = ExpectedColour(image, i);
                // A source without alpha has to come out opaque, not with alpha 0.
                if (format.alphaMask && ReportedFormat(type.colourType).alphaMask == 0)
                    colour |= 0xFF000000u;
                // Channels are cut to their top bits, not rounded: 0xFF804020 in 565 is 16 << 11 |
                // 16 << 5 | 4 = 0x8204.
                ASSERT_EQ(Pixel(converted, i % 11, i / 11), ColourIn(format, colour)) << i;
            }
            converted.Free();
        }
    }
}

// The loader reads into a caller's surface: a smaller one of the same
// format takes the converting path and is cut; a larger one is written
// straight and keeps its pixels right of and below the image.
TEST(PngLoader, DestinationsSmallerAndLargerThanTheImage)
{
    imagetest::ImageFolder folder;
    for (const TypeCase& type : {TypeCase{2, 8, false}, TypeCase{2, 8, true}, TypeCase{3, 8, false},
                                 TypeCase{3, 2, true}, TypeCase{6, 8, true}}) {
        SCOPED_TRACE(testing::Message() << "type " << type.colourType << (type.interlaced ? " interlaced" : ""));
        const PngImage image = MakeImage(type.colourType, type.depth, 13, 11, type.interlaced, 40);
        folder.Write("cut.png", fixtures::EncodePng(image));
        const QvPixelFormat format = ReportedFormat(type.colourType);
        // The destinations are 5 by 4 and 20 by 19 around an image of 13 by 11, so one cuts it in
        // both directions and the other leaves a margin. Interlaced images matter here because
        // their pixels arrive over several passes, and a cut cannot be made by stopping after the
        // last row needed.
        for (int size : {5, 20}) {
            SCOPED_TRACE(size);
            fixtures::GuardedSurface destination(size, size - 1, format);
            destination.Clear(0x3C);
            // The file is opened afresh for each size, so the second read does not depend on where
            // the first one stopped.
            QvDiscFile file;
            QvGraphicFileLoader* loader = OpenGraphicFile(file, folder.files, "cut", 1);
            ASSERT_EQ(loader, &GetPNGLoader());
            int32_t result = -1;
            loader->ReadImage(&result, &destination.surface, &file, nullptr);
            ASSERT_EQ(result, 0);
            EXPECT_TRUE(destination.GuardsIntact());
            uint32_t filler = 0;
            // Filler for one pixel: 0x3C for a palette index, 0x3C3C3C for RGB888.
            std::memset(&filler, 0x3C, format.BytesPerPixel());
            for (int y = 0; y < size - 1; ++y)
                for (int x = 0; x < size; ++x) {
                    uint32_t expected = filler;
                    if (x < 13 && y < 11)
                        expected = type.colourType == 3 ? image.samples[size_t(y) * 13 + x]
                                                        : ColourIn(format, ExpectedColour(image, y * 13 + x));
                    ASSERT_EQ(destination.Get(x, y), expected) << x << "," << y;
                }
        }
    }
}

TEST(PngLoader, TransparencyRules)
{
    imagetest::ImageFolder folder;
    // Grey below 8 bits with tRNS: refused. Palette and 8-bit grey with
    // tRNS: loaded, the transparency ignored.
    struct Case {
        int colourType;
        int depth;
        int32_t result;
    } cases[] = {{0, 1, -1}, {0, 4, -1}, {0, 8, 0}, {3, 4, 0}, {2, 8, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.colourType << "/" << c.depth);
        PngImage image = MakeImage(c.colourType, c.depth, 4, 3, false, 5);
        // For a palette, tRNS lists alpha values by index, here clear, half and opaque for the
        // first three entries. For grey and RGB it names one colour that is to be transparent.
        image.transparency = c.colourType == 3 ? std::vector<uint16_t>{0, 128, 255} : std::vector<uint16_t>{1, 1, 1};
        folder.Write("t.png", fixtures::EncodePng(image));
        fixtures::LogCapture log;
        QvSurface surface;
        // 7 is neither outcome, so a load that never sets the result shows.
        int32_t result = 7;
        LoadArtToBuffer(&result, surface, &PixelFormatARGB8888, folder.files, "t", 1);
        EXPECT_EQ(result, c.result);
        if (c.result == 0) {
            // Alpha must be full throughout, also for palette indices 0 and 1, to which tRNS gives
            // 0 and 128.
            for (int i = 0; i < 12; ++i)
                ASSERT_EQ(Pixel(surface, i % 4, i / 4), ExpectedColour(image, i) | 0xFF000000u);
        } else {
            EXPECT_EQ(surface.data, nullptr);
            EXPECT_EQ(log.CountLines("PNG:"), 1);
        }
        surface.Free();
    }
}

// Bad files: -1, one log line, no pixels left behind (and nothing leaked,
// which the sanitizer build checks).
TEST(PngLoader, BadFilesFailWithOneLogLine)
{
    imagetest::ImageFolder folder;
    // Random samples hardly compress: 30 rows of 161 bytes make some 4800 bytes of image data, so
    // the middle of the file falls inside it.
    PngImage base = MakeImage(6, 8, 40, 30, false, 9);
    // Puts in the text chunk that a case below damages.
    base.comment = "made for a test";
    const std::vector<uint8_t> good = fixtures::EncodePng(base);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"truncated in the image data", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2))});
    // The signature takes 8 bytes and the header chunk's length and type 8 more, so byte 20 is
    // just after the width.
    cases.push_back({"truncated in the header", std::vector<uint8_t>(good.begin(), good.begin() + 20)});
    {
        std::vector<uint8_t> bad = good;
        fixtures::CorruptPngChunk(bad, "IDAT");
        cases.push_back({"bad CRC in the image data", bad});
    }
    {
        // The pixels are intact in this one; a mere warning from libpng has to fail the load all
        // the same.
        std::vector<uint8_t> bad = good;
        fixtures::CorruptPngChunk(bad, "tEXt"); // ancillary: libpng warns
        cases.push_back({"warning on a damaged text chunk", bad});
    }
    cases.push_back({"not a PNG", std::vector<uint8_t>{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0}});
    {
        // One column past the limit. At one bit per pixel the row is still only 2049 bytes.
        PngImage wide = MakeImage(0, 1, 16385, 1, false, 2);
        cases.push_back({"wider than 16,384", fixtures::EncodePng(wide)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        folder.Write("bad.png", c.bytes);
        fixtures::LogCapture log;
        QvSurface surface;
        int32_t result = 0;
        LoadArtToBuffer(&result, surface, &PixelFormatARGB8888, folder.files, "bad", 1);
        EXPECT_EQ(result, -1);
        EXPECT_EQ(surface.data, nullptr);
        // Exactly one line: a failure must neither pass in silence nor be reported twice on its
        // way out.
        EXPECT_EQ(log.CountLines("PNG:"), 1);
    }
    // The good file itself loads.
    folder.Write("good.png", good);
    // Shows that the damage made the cases above fail and not something in the base picture, and
    // that the shared loader still works after a run of failures.
    QvSurface surface;
    int32_t result = -1;
    LoadArtToBuffer(&result, surface, nullptr, folder.files, "good", 1);
    EXPECT_EQ(result, 0);
    surface.Free();
}

TEST(PngLoader, PaletteEntriesPastTheFilesPlteAreCleared)
{
    imagetest::ImageFolder folder;
    folder.Write("full.png", fixtures::EncodePng(MakeImage(3, 8, 4, 4, false, 21)));
    PngImage small = MakeImage(3, 1, 4, 4, false, 22);
    folder.Write("small.png", fixtures::EncodePng(small));
    // The loader is one shared object, and its palette and flag outlive a read. The order matters:
    // the full file fills 256 entries first, so leftovers would show after the small file, which
    // has two.
    QvGraphicFileLoader& loader = GetPNGLoader();
    for (const char* name : {"full", "small"}) {
        QvDiscFile file;
        ASSERT_NE(OpenGraphicFile(file, folder.files, name, 1), nullptr);
        int32_t result = -1;
        loader.ReadHeader(&result, &file, nullptr);
        ASSERT_EQ(result, 0);
    }
    EXPECT_EQ(loader.PalettePresent, 1);
    // Entry 1 starts at byte 3 of the fixture's palette.
    EXPECT_EQ(loader.Palette[1].red, small.palette[3]);
    for (int i = 2; i < 256; ++i)
        ASSERT_EQ(loader.Palette[i].red | loader.Palette[i].green | loader.Palette[i].blue, 0) << i;
    // An RGB header clears the flag.
    folder.Write("rgb.png", fixtures::EncodePng(MakeImage(2, 8, 2, 2, false, 23)));
    QvDiscFile file;
    OpenGraphicFile(file, folder.files, "rgb", 1);
    int32_t result = -1;
    QvSurface info;
    loader.ReadHeader(&result, &file, &info);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(loader.PalettePresent, 0);
    EXPECT_TRUE(info.format.Equals(PixelFormatRGB888));
    // Two pixels of three bytes. A header read describes the image but allocates no pixels, hence
    // the null data below.
    EXPECT_EQ(info.pitch, 6);
    EXPECT_EQ(info.data, nullptr);
}

TEST(PngLoader, SignatureTest)
{
    imagetest::ImageFolder folder;
    folder.Write("a.png", fixtures::EncodePng(MakeImage(2, 8, 2, 2, false, 1)));
    // The first 7 of the signature's 8 bytes: a file that ends early must not count as a match. It
    // still opens, because opening goes by name.
    folder.Write("b.png", std::vector<uint8_t>{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A});
    QvDiscFile a;
    QvDiscFile b;
    OpenGraphicFile(a, folder.files, "a", 1);
    OpenGraphicFile(b, folder.files, "b", 1);
    EXPECT_TRUE(GetPNGLoader().IsOwnFormat(&a));
    EXPECT_FALSE(GetPNGLoader().IsOwnFormat(&b));
}

} // namespace

#include "fixtures/ImageCorpus.h"

namespace {

// The fuzz seeds load, but for the truncated one.
TEST(PngLoader, FuzzSeedsBehave)
{
    imagetest::ImageFolder folder;
    for (const auto& [name, bytes] : fixtures::MakePngSeeds()) {
        SCOPED_TRACE(name);
        folder.Write(name + ".png", bytes);
        QvSurface surface;
        int32_t result = 0;
        LoadArtToBuffer(&result, surface, &PixelFormatRGB565, folder.files, name.c_str(), 1);
        // The seed's name decides what is expected, so a new seed that is meant to fail needs
        // "truncated" in its name.
        EXPECT_EQ(result, name.find("truncated") != std::string::npos ? -1 : 0);
        // Runs for the failed seed too, whose surface may hold nothing.
        surface.Free();
    }
}

} // namespace
