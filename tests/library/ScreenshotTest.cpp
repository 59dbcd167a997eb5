/*
 * Checks the BMP encoder by comparing its output with bytes laid out by hand. GoldenBmp builds the
 * expected file from top-down rows, and the tests run 24-bit, palette and 16-bit surfaces through
 * QvBmpWriter::Encode. The last test covers a surface with no pixels, which must give an error and
 * no file.
 */
#include "library/Screenshot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/TempDir.h"
#include "library/FilePath.h"

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
// Low half first, so the four bytes end up little-endian.
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// The BMP bytes laid out by hand: headers, the palette at 8 bits, then the
// rows bottom-up, each padded with zeros to a multiple of 4.
std::vector<uint8_t> GoldenBmp(int32_t width, int32_t height, uint32_t bits,
                               const std::vector<std::vector<uint8_t>>& rowsTopDown,
                               const std::vector<uint8_t>& paletteBgr0)
{
    const uint32_t row = (bits / 8) * uint32_t(width);
    // Rounds up to a multiple of 4: 9 bytes become 12, and 16 stay 16.
    const uint32_t padded = (row + 3) / 4 * 4;
    // 54 is the 14-byte file header plus the 40-byte info header; at 8 bits, 256 palette entries
    // of 4 bytes add 1024.
    const uint32_t offset = bits == 8 ? 1078 : 54;
    std::vector<uint8_t> out = {'B', 'M'};
    Put32(out, padded * uint32_t(height) + offset);
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, 40);
    Put32(out, uint32_t(width));
    Put32(out, uint32_t(height));
    Put16(out, 1);
    Put16(out, bits);
    Put32(out, 0);
    Put32(out, 0);
    // Pixels per metre, across and down.
    Put32(out, 3000);
    Put32(out, 3000);
    Put32(out, bits == 8 ? 256 : 0);
    Put32(out, 0);
    out.insert(out.end(), paletteBgr0.begin(), paletteBgr0.end());
    for (int32_t y = height - 1; y >= 0; --y) {
        out.insert(out.end(), rowsTopDown[size_t(y)].begin(), rowsTopDown[size_t(y)].end());
        out.insert(out.end(), padded - row, 0);
    }
    return out;
}

TEST(BmpWriter, TwentyFourBitRowsPadded)
{
    // 3 x 2 pixels at 24 bits: 9 bytes per row, padded to 12.
    std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xAA, 0xBB, 0xCC, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0xDD, 0xEE, 0xFF};
    QvSurface surface;
    // The source bytes 0xAA to 0xCC and 0xDD to 0xFF only fill the pitch and must not reach the
    // file, where padding is zero.
    surface.Init(QvSize{3, 2}, PixelFormatRGB888, pixels.data(), 12); // pitch wider than the row
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(QvBmpWriter::Encode(surface, nullptr, bytes));
    const auto golden = GoldenBmp(3, 2, 24, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}}, {});
    EXPECT_EQ(bytes, golden);
    EXPECT_EQ(bytes.size(), 54u + 24u);
}

TEST(BmpWriter, EightBitWithPalette)
{
    std::vector<uint8_t> pixels = {0, 1, 2, 255, 254, 253};
    QvPaletteEntry palette[256];
    std::vector<uint8_t> paletteBytes;
    for (int i = 0; i < 256; ++i) {
        // An entry holds red, green, blue and a fourth byte, while the file stores blue, green,
        // red and 0, so the 0x77 must be dropped.
        palette[i] = QvPaletteEntry{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0x77};
        paletteBytes.insert(paletteBytes.end(), {uint8_t(i / 2), uint8_t(255 - i), uint8_t(i), 0});
    }
    QvSurface surface;
    const QvPixelFormat indexed{0, 0, 0, 0, 8, 1};
    surface.Init(QvSize{3, 2}, indexed, pixels.data(), 3);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(QvBmpWriter::Encode(surface, palette, bytes));
    EXPECT_EQ(bytes, GoldenBmp(3, 2, 8, {{0, 1, 2}, {255, 254, 253}}, paletteBytes));
}

TEST(BmpWriter, SixteenBitBecomesTwentyFour)
{
    // 565 pixels: pure red, green, blue, white, black.
    std::vector<uint16_t> pixels = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000};
    QvSurface surface;
    surface.Init(QvSize{5, 1}, PixelFormatRGB565, reinterpret_cast<uint8_t*>(pixels.data()), 10);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(QvBmpWriter::Encode(surface, nullptr, bytes));
    ASSERT_EQ(bytes.size(), 54u + 16u); // 15 bytes padded to 16
    // Byte 28 is the bits-per-pixel field, 14 bytes into the info header.
    EXPECT_EQ(bytes[28], 24);
    // Each pixel takes three bytes, so red starts at 0, green at 3 and blue at 6.
    const std::vector<uint8_t> row(bytes.begin() + 54, bytes.end());
    EXPECT_EQ(row[2], 0xFF);  // red's R (stored B, G, R)
    EXPECT_EQ(row[0], 0x00);
    EXPECT_EQ(row[4], 0xFF);  // green's G
    EXPECT_EQ(row[6], 0xFF);  // blue's B
    EXPECT_EQ(row[15], 0);    // padding
}

TEST(BmpWriter, RefusesEmptySurfaceAndLeavesNoFile)
{
    QvSurface empty;
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(QvBmpWriter::Encode(empty, nullptr, bytes));
    fixtures::TempDir dir;
    EXPECT_EQ(QvBmpWriter::WriteFile(dir.File("x.bmp").c_str(), empty, nullptr), -1);
    std::string content;
    // A failed read here means no file was left behind.
    EXPECT_FALSE(fixtures::ReadFileBytes(dir.File("x.bmp"), content));
}

} // namespace
