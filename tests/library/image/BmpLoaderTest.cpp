/*
 * Encodes small BMP images in memory, opens them through the common graphic file loader and
 * compares result, pixels and palette with what was encoded. BmpLoadInto carries most cases: it
 * writes the bytes to a folder, opens them by name and kind, reads into a guarded surface filled
 * with 0xEE and copies the rows out, so a byte that is still 0xEE was never written. The loader is
 * a single shared object whose Palette and PalettePresent describe the last file read, so a test
 * looks at them right after the load they belong to.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "fixtures/BmpWriter.h"
#include "fixtures/GuardedSurface.h"
#include "library/DiscFile.h"
#include "library/image/BMPLoader.h"
#include "library/image/GraphicFileLoader.h"

namespace {

using fixtures::BmpImage;

// Loads bytes as "pic.bmp" into a guarded destination of the given size
// and format whose bytes start as fill; the result of the read.
struct BmpLoad {
    // Stays -1 if the file is not accepted on opening, so callers see a refused file and a failed
    // read alike.
    int32_t result = -1;
    std::vector<uint8_t> rows; // the destination's pixel bytes, row by row
    bool guardsIntact = false;
};

BmpLoad BmpLoadInto(const std::vector<uint8_t>& bytes, int width, int height, const QvPixelFormat& format,
                    uint8_t fill = 0xEE)
{
    // Declared before the file, so that it is destroyed after it.
    imagetest::ImageFolder folder;
    folder.Write("pic.bmp", bytes);
    QvDiscFile file;
    BmpLoad load;
    QvGraphicFileLoader* loader = OpenGraphicFile(file, folder.files, "pic", kArtKindBmp);
    // Without the BMP loader there is nothing to read: rows stays empty and guardsIntact false.
    if (loader != &GetBMPLoader())
        return load;
    fixtures::GuardedSurface destination(width, height, format);
    destination.Clear(fill);
    loader->ReadImage(&load.result, &destination.surface, &file, nullptr);
    // Counts pixel bytes only. The rows are found by the surface's pitch, so padding between them
    // stays out of the copy.
    const int rowBytes = width * int(format.BytesPerPixel());
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = destination.surface.data + size_t(y) * size_t(destination.surface.pitch);
        load.rows.insert(load.rows.end(), row, row + rowBytes);
    }
    load.guardsIntact = destination.GuardsIntact();
    return load;
}

// Builds an indexed image with a full palette: 16 colours for 4 bits, 256 for any other depth.
BmpImage BmpPaletteImage(int width, int height, int bits)
{
    BmpImage image;
    image.width = width;
    image.height = height;
    image.bitsPerPixel = uint16_t(bits);
    // Entry 1 is red 1, green 2, blue 3, so channels in the wrong order would show.
    for (uint32_t i = 0; i < (bits == 4 ? 16u : 256u); ++i)
        image.palette.push_back(i * 0x010203u);
    // Steps of 7 share no factor with 16 or 256, so neighbouring pixels differ and a shifted or
    // swapped row is noticed. With 4 bits a row of 5 starts 1, 8, 15, 6, 13.
    for (int i = 0; i < width * height; ++i)
        image.pixels.push_back(uint32_t(i * 7 + 1) % (bits == 4 ? 16u : 256u));
    return image;
}

// The bytes an 8-bit surface should hold after the load. The pixels of a BmpImage run from the top
// row down, as on the surface, while the file stores the bottom row first.
std::vector<uint8_t> BmpIndices(const BmpImage& image)
{
    std::vector<uint8_t> indices;
    for (uint32_t p : image.pixels)
        indices.push_back(uint8_t(p));
    return indices;
}

TEST(BmpLoader, HeaderAndSignature)
{
    imagetest::ImageFolder folder;
    folder.Write("pic.bmp", fixtures::EncodeBmp(BmpPaletteImage(5, 3, 8)));
    QvDiscFile file;
    QvGraphicFileLoader* loader = OpenGraphicFile(file, folder.files, "pic", kArtKindBmp);
    ASSERT_EQ(loader, &GetBMPLoader());
    // Asked between opening and ReadHeader, so it must leave the file in a state from which the
    // header can still be read.
    EXPECT_TRUE(loader->IsOwnFormat(&file));
    QvSurface info;
    int32_t result = -1;
    loader->ReadHeader(&result, &file, &info);
    ASSERT_EQ(result, 0);
    EXPECT_TRUE(info.format.Equals(PixelFormat8Palette));
    EXPECT_EQ(info.width, 5);
    EXPECT_EQ(info.height, 3);
    // The pitch reported is that of the pixels alone, not the 8 bytes a row takes in the file.
    EXPECT_EQ(info.pitch, 5);
    EXPECT_EQ(loader->PalettePresent, 1);
}

TEST(BmpLoader, UncompressedStrides)
{
    // 24 bits, 3 wide: rows of 9 bytes padded to 12.
    BmpImage rgb;
    rgb.width = 3;
    rgb.height = 2;
    rgb.bitsPerPixel = 24;
    rgb.pixels = {0x112233, 0x445566, 0x778899, 0xAABBCC, 0xDDEEFF, 0x010203};
    // 14 + 40 bytes of headers, then two rows of 12.
    ASSERT_EQ(fixtures::EncodeBmp(rgb).size(), 54u + 24u);
    BmpLoad load = BmpLoadInto(fixtures::EncodeBmp(rgb), 3, 2, PixelFormatRGB888);
    ASSERT_EQ(load.result, 0);
    std::vector<uint8_t> expected;
    // In memory a 24-bit pixel is blue, green, red, from the lowest byte up.
    for (uint32_t p : rgb.pixels)
        expected.insert(expected.end(), {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16)});
    EXPECT_EQ(load.rows, expected);

    // 4 bits, 5 wide: 3 bytes padded to 4 per row, high nibble first.
    const BmpImage nibbles = BmpPaletteImage(5, 3, 4);
    // The palette takes 16 entries of 4 bytes, and the pixels three rows of 4.
    ASSERT_EQ(fixtures::EncodeBmp(nibbles).size(), 54u + 64u + 12u);
    load = BmpLoadInto(fixtures::EncodeBmp(nibbles), 5, 3, PixelFormat8Palette);
    ASSERT_EQ(load.result, 0);
    // Each nibble ends up as a byte of its own on the 8-bit surface.
    EXPECT_EQ(load.rows, BmpIndices(nibbles));
    EXPECT_TRUE(load.guardsIntact);

    // 8 bits, 6 wide, converted to ARGB8888 through the palette.
    const BmpImage indexed = BmpPaletteImage(6, 2, 8);
    load = BmpLoadInto(fixtures::EncodeBmp(indexed), 6, 2, PixelFormatARGB8888);
    ASSERT_EQ(load.result, 0);
    for (size_t i = 0; i < indexed.pixels.size(); ++i) {
        uint32_t pixel;
        // Copied, because the byte vector promises no alignment for a 32-bit read.
        std::memcpy(&pixel, load.rows.data() + i * 4, 4);
        // The top byte is masked off, so the alpha the loader stores is left open here.
        EXPECT_EQ(pixel & 0xFFFFFF, indexed.palette[indexed.pixels[i]]) << i;
    }
}

TEST(BmpLoader, ColourTable)
{
    QvGraphicFileLoader& loader = GetBMPLoader();
    BmpImage sixteen = BmpPaletteImage(4, 2, 8);
    sixteen.palette.resize(16);
    // Brings the indexes back into the shortened table; without this some would point past its 16
    // colours.
    for (uint32_t& p : sixteen.pixels)
        p %= 16;
    // An earlier file filled every entry.
    ASSERT_EQ(BmpLoadInto(fixtures::EncodeBmp(BmpPaletteImage(4, 2, 8)), 4, 2, PixelFormat8Palette).result, 0);
    ASSERT_EQ(BmpLoadInto(fixtures::EncodeBmp(sixteen), 4, 2, PixelFormat8Palette).result, 0);
    EXPECT_EQ(loader.PalettePresent, 1);
    for (int i = 0; i < 256; ++i) {
        // The entries from 16 up must be zero, not what the 256-colour file loaded just before had
        // put there.
        const uint32_t colour = i < 16 ? sixteen.palette[size_t(i)] : 0;
        EXPECT_EQ(loader.Palette[i].red, uint8_t(colour >> 16)) << i;
        EXPECT_EQ(loader.Palette[i].green, uint8_t(colour >> 8)) << i;
        EXPECT_EQ(loader.Palette[i].blue, uint8_t(colour)) << i;
    }
    // No colour table: no palette, and none left from the file before.
    BmpImage none = sixteen;
    none.palette.clear();
    const BmpLoad load = BmpLoadInto(fixtures::EncodeBmp(none), 4, 2, PixelFormat8Palette);
    ASSERT_EQ(load.result, 0);
    // The indexes are still read without a colour table; only the palette is absent.
    EXPECT_EQ(load.rows, BmpIndices(none));
    EXPECT_EQ(loader.PalettePresent, 0);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(loader.Palette[i].red | loader.Palette[i].green | loader.Palette[i].blue, 0) << i;
}

TEST(BmpLoader, Rle8)
{
    // Runs and absolute runs from the writer's coder.
    BmpImage image = BmpPaletteImage(9, 4, 8);
    image.compression = 1;
    for (int i = 0; i < 9; ++i)
        image.pixels[size_t(i)] = 5; // a run in the top row
    BmpLoad load = BmpLoadInto(fixtures::EncodeBmp(image), 9, 4, PixelFormat8Palette);
    ASSERT_EQ(load.result, 0);
    EXPECT_EQ(load.rows, BmpIndices(image));

    struct Case {
        const char* name;
        // A pair (n, v) writes v n times. After a 0 comes 0 for the end of the row, 1 for the end
        // of the image, 2 for a step given as columns and rows, or a count from 3 up of plain
        // bytes, padded to an even number.
        std::vector<uint8_t> codes; // bottom row first
        std::vector<uint8_t> expected; // 4 x 3, top row first; 0xEE untouched
    } cases[] = {
        {"end of bitmap before the last row",
         {4, 1, 0, 0, 4, 2, 0, 1},
         {0xEE, 0xEE, 0xEE, 0xEE, 2, 2, 2, 2, 1, 1, 1, 1}},
        {"delta (3, 2) skips a row that repeats the row before",
         {1, 7, 0, 2, 3, 2, 1, 9, 0, 1},
         // bottom row: 7 then zeroes (the buffer starts at zero); middle: a
         // repeat; top: column 1 + 3 is past the 4 pixels, so nothing new.
         {7, 0, 0, 0, 7, 0, 0, 0, 7, 0, 0, 0}},
        {"delta (1, 2) continues at the column reached plus 1",
         {1, 7, 0, 2, 1, 2, 1, 9, 0, 1},
         {7, 0, 9, 0, 7, 0, 0, 0, 7, 0, 0, 0}},
        {"delta without a row step",
         {1, 3, 0, 2, 2, 0, 1, 4, 0, 0, 4, 5, 0, 0, 4, 6, 0, 1},
         {6, 6, 6, 6, 5, 5, 5, 5, 3, 0, 0, 4}},
        {"runs and absolute runs are cut at the row's end",
         {9, 1, 0, 0, 0, 5, 2, 3, 4, 5, 6, 0, 0, 0, 4, 6, 0, 1},
         {6, 6, 6, 6, 2, 3, 4, 5, 1, 1, 1, 1}},
        {"codes past the data end the image",
         {4, 1, 0, 0, 0, 6, 8, 8},
         {0xEE, 0xEE, 0xEE, 0xEE, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    // Two traces. In the cut runs, 9 ones fill only four pixels; then five plain bytes and their
    // pad byte are all consumed, though the 6 is dropped, so the next code is read from the right
    // place. In the last case six plain bytes are announced and two are left: the middle row shows
    // the ones still in the row buffer, and the top row stays 0xEE.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpImage coded;
        coded.width = 4;
        coded.height = 3;
        coded.compression = 1;
        // Only indexes are compared, so the colours can all be black.
        coded.palette.assign(16, 0);
        coded.rleData = c.codes;
        load = BmpLoadInto(fixtures::EncodeBmp(coded), 4, 3, PixelFormat8Palette);
        // Streams that stop early or run over still count as loaded.
        EXPECT_EQ(load.result, 0);
        EXPECT_EQ(load.rows, c.expected);
        EXPECT_TRUE(load.guardsIntact);
    }
}

TEST(BmpLoader, RefusedFiles)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough, since none of the lambdas captures anything.
        void (*change)(BmpImage&);
        // Adds a byte after encoding, so the size field in the header no longer matches the file.
        bool trailingByte = false;
    } cases[] = {
        {"type word", [](BmpImage& b) { b.type = 0x4142; }},
        {"file size field", [](BmpImage& b) { b.fileSizeField = 10; }},
        {"trailing bytes", [](BmpImage&) {}, true},
        {"12-byte info header", [](BmpImage& b) { b.infoHeaderSize = 12; }},
        {"top-down", [](BmpImage& b) { b.height = -b.height; }},
        {"width 0", [](BmpImage& b) { b.width = 0; }},
        {"two planes", [](BmpImage& b) { b.planes = 2; }},
        {"1 bit", [](BmpImage& b) { b.bitsPerPixel = 1; }},
        {"16 bits", [](BmpImage& b) { b.bitsPerPixel = 16; }},
        {"32 bits", [](BmpImage& b) { b.bitsPerPixel = 32; }},
        {"bit-field masks", [](BmpImage& b) { b.compression = 3; }},
        {"run-length coded 4 bits",
         [](BmpImage& b) {
             b.bitsPerPixel = 4;
             b.compression = 1;
             // These codes only end the image, so the case does not depend on decoding pixels.
             b.rleData = {0, 1};
         }},
        {"257 colours", [](BmpImage& b) { b.palette.resize(257); }},
        {"short colour table", [](BmpImage& b) { b.coloursUsed = 100000; }},
        {"width above 16,384", [](BmpImage& b) { b.width = 16385; b.pixels.clear(); }},
        {"run-length image size 0",
         [](BmpImage& b) {
             b.compression = 1;
             b.imageSizeField = 0;
         }},
        {"run-length image size past the file",
         [](BmpImage& b) {
             b.compression = 1;
             // The headers and the 256 colours take 54 + 1024 bytes and the codes for 12 pixels
             // little more, so 4096 is well past the end.
             b.imageSizeField = 4096;
         }},
        {"data offset past the file", [](BmpImage& b) { b.dataOffsetField = 5000; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new image for each case, so that changes do not add up.
        BmpImage image = BmpPaletteImage(4, 3, 8);
        c.change(image);
        std::vector<uint8_t> bytes = fixtures::EncodeBmp(image);
        if (c.trailingByte)
            bytes.push_back(0);
        EXPECT_EQ(BmpLoadInto(bytes, 4, 3, PixelFormat8Palette).result, -1);
    }
    // Short pixel data: the size field matches, the rows are missing.
    std::vector<uint8_t> bytes = fixtures::EncodeBmp(BmpPaletteImage(4, 3, 8));
    // Takes away all three rows of 4 bytes.
    bytes.resize(bytes.size() - 12);
    // The size is stored low byte first from offset 2. It stays below 65,536, so the two upper
    // bytes are already 0 and need no change.
    bytes[2] = uint8_t(bytes.size());
    bytes[3] = uint8_t(bytes.size() >> 8);
    EXPECT_EQ(BmpLoadInto(bytes, 4, 3, PixelFormat8Palette).result, -1);
}

TEST(BmpLoader, ShortDataAfterTheFirstRowEndsTheImage)
{
    BmpImage image = BmpPaletteImage(4, 3, 8);
    std::vector<uint8_t> bytes = fixtures::EncodeBmp(image);
    bytes.resize(bytes.size() - 8); // the top two rows are missing
    bytes[2] = uint8_t(bytes.size());
    bytes[3] = uint8_t(bytes.size() >> 8);
    const BmpLoad load = BmpLoadInto(bytes, 4, 3, PixelFormat8Palette);
    // One complete row is enough for success, whereas the same file without any row is refused in
    // RefusedFiles.
    EXPECT_EQ(load.result, 0);
    const std::vector<uint8_t> indices = BmpIndices(image);
    // The bottom row comes first in the file, so it is the one that was read: pixels 8 to 11.
    EXPECT_TRUE(std::equal(indices.begin() + 8, indices.end(), load.rows.begin() + 8));
    EXPECT_EQ(load.rows[0], 0xEE);
}

} // namespace
