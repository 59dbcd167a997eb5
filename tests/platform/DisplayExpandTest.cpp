// The present's widening of shown pixels to 0x00RRGGBB, eight pixels at a
// time for 565 and 555, four at a time for 24 bits, through a table for
// other 16-bit layouts, against the per-pixel rule: each channel's bits
// repeated from the top until 8 bits are filled.
#include <gtest/gtest.h>

#include <vector>

#include "platform/Display.h"

using namespace platform;

namespace {

uint32_t Widen(uint32_t value, uint32_t bits)
{
    uint32_t out = 0;
    for (int filled = 8; filled > 0; filled -= static_cast<int>(bits))
        out |= filled >= static_cast<int>(bits) ? value << (filled - bits) : value >> (bits - filled);
    return out & 0xFF;
}

uint32_t Channel(uint32_t pixel, uint32_t mask)
{
    if (mask == 0)
        return 0;
    const uint32_t shift = static_cast<uint32_t>(__builtin_ctz(mask));
    const uint32_t bits = static_cast<uint32_t>(__builtin_popcount(mask));
    return bits >= 8 ? ((pixel & mask) >> shift) >> (bits - 8) : Widen((pixel & mask) >> shift, bits);
}

uint32_t Rule(uint32_t pixel, const DisplayPixelFormat& f)
{
    return Channel(pixel, f.redMask) << 16 | Channel(pixel, f.greenMask) << 8 | Channel(pixel, f.blueMask);
}

DisplayPixelFormat Format16(uint32_t red, uint32_t green, uint32_t blue)
{
    DisplayPixelFormat f;
    f.bitsPerPixel = 16;
    f.redMask = red;
    f.greenMask = green;
    f.blueMask = blue;
    return f;
}

// Every 16-bit value, in rows of every width from 1 to 40 and one long row,
// with a guard after each row's output.
void CheckEvery16BitValue(const DisplayPixelFormat& f)
{
    std::vector<uint8_t> source(2 * 65536);
    for (uint32_t v = 0; v < 65536; ++v) {
        source[2 * v] = static_cast<uint8_t>(v);
        source[2 * v + 1] = static_cast<uint8_t>(v >> 8);
    }
    std::vector<uint32_t> out(65536 + 1, 0xDEADBEEF);
    ExpandRowToXrgb(source.data(), f, nullptr, 65536, out.data());
    for (uint32_t v = 0; v < 65536; ++v)
        ASSERT_EQ(out[v], Rule(v, f)) << std::hex << v << " red mask " << f.redMask;
    EXPECT_EQ(out[65536], 0xDEADBEEFu);
    for (int32_t width = 1; width <= 40; ++width) {
        const uint32_t start = static_cast<uint32_t>(width) * 977u % 60000u;
        std::vector<uint32_t> row(static_cast<size_t>(width) + 1, 0xDEADBEEF);
        ExpandRowToXrgb(source.data() + 2 * start, f, nullptr, width, row.data());
        for (int32_t x = 0; x < width; ++x)
            ASSERT_EQ(row[x], Rule(start + static_cast<uint32_t>(x), f)) << "width " << width;
        EXPECT_EQ(row[static_cast<size_t>(width)], 0xDEADBEEFu) << "width " << width;
    }
}

} // namespace

TEST(DisplayExpandTest, SixteenBitLayoutsWidenEveryValueByTheRule)
{
    CheckEvery16BitValue(Format16(0xF800, 0x07E0, 0x001F)); // 565, eight at a time
    CheckEvery16BitValue(Format16(0x7C00, 0x03E0, 0x001F)); // 555, eight at a time
    CheckEvery16BitValue(Format16(0x0F00, 0x00F0, 0x000F)); // through a table
    CheckEvery16BitValue(Format16(0x001F, 0x07E0, 0xF800)); // red and blue swapped
}

// More 16-bit layouts than tables kept: the rest are widened pixel by pixel.
TEST(DisplayExpandTest, LayoutsPastTheTablesStillWiden)
{
    const DisplayPixelFormat layouts[] = {Format16(0x0F00, 0x00F0, 0x000F), Format16(0x001F, 0x07E0, 0xF800),
                                          Format16(0x7C00, 0x03E0, 0x8000), Format16(0x0007, 0x0038, 0x01C0),
                                          Format16(0x00FF, 0x0F00, 0xF000), Format16(0xE000, 0x1C00, 0x0300)};
    const uint16_t pixels[5] = {0x0000, 0xFFFF, 0x1234, 0xA5C3, 0x8001};
    for (const DisplayPixelFormat& f : layouts) {
        uint32_t out[5];
        ExpandRowToXrgb(reinterpret_cast<const uint8_t*>(pixels), f, nullptr, 5, out);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(out[i], Rule(pixels[i], f)) << std::hex << f.redMask << " " << pixels[i];
    }
}

TEST(DisplayExpandTest, TwentyFourBitRowsOfEveryWidth)
{
    std::vector<uint8_t> source(3 * 100);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i * 37 + 5);
    const DisplayPixelFormat f = DisplayFormatForDepth(24);
    for (int32_t width = 1; width <= 100; ++width) {
        // The row ends at the end of the buffer: nothing past it may be read.
        const uint8_t* row = source.data() + source.size() - 3 * static_cast<size_t>(width);
        std::vector<uint32_t> out(static_cast<size_t>(width) + 1, 0xDEADBEEF);
        ExpandRowToXrgb(row, f, nullptr, width, out.data());
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = row + 3 * x;
            ASSERT_EQ(out[x], uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16) << width << " " << x;
        }
        EXPECT_EQ(out[static_cast<size_t>(width)], 0xDEADBEEFu);
    }
}
