/*
 * Checks pixel conversion between truecolour and palette formats in two ways: against simple
 * reference code written here, and against pinned values. A test gives the converter a destination
 * format, a source format, an optional palette and a pixel count; the choice of conversion kind
 * rests on these, and the pixels are converted afterwards. Random input comes from fixed seeds, so
 * a failure repeats on the next run. Filler bytes around the output show writes outside the
 * expected pixels. The later tests cover the nearest-colour table and its reuse, whole surfaces,
 * in-place widening, and what happens without a table, a converter or any bits per pixel.
 */
#include "library/gfx/PixelConverter.h"

#include "library/InverseColourMap.h"
#include "library/MemAlloc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// The position in this array is a shared key: the names in Name() and the rows and columns of the
// pinned tables below follow the same order. Adding or moving a format means changing all of them,
// along with the literal 10 in their loops.
const QvPixelFormat kTrueColourFormats[] = {
    PixelFormatARGB1555, PixelFormatRGB555,   PixelFormatRGB565,   PixelFormatARGB4444, PixelFormatRGB888,
    PixelFormatBGR888,   PixelFormatARGB8888, PixelFormatABGR8888, PixelFormatXRGB8888, PixelFormatXBGR8888,
};

// The lookup compares format contents, not addresses, so it also works on the copies held in the
// test case structs. It serves only the failure messages.
const char* Name(const QvPixelFormat& f)
{
    static const char* names[] = {"ARGB1555", "RGB555",   "RGB565",   "ARGB4444", "RGB888",
                                  "BGR888",   "ARGB8888", "ABGR8888", "XRGB8888", "XBGR8888"};
    for (int i = 0; i < 10; ++i)
        if (kTrueColourFormats[i].Equals(f))
            return names[i];
    return "other";
}

// Builds the value from the lowest byte up, so three-byte pixels can be read without touching a
// fourth byte, and the address needs no alignment. Bytes 56 34 12 give 0x123456.
uint32_t Load(const uint8_t* p, uint32_t bytes)
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < bytes; ++i)
        v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}

// Reference channel rule, written plainly: a narrower destination keeps the
// top bits; a wider one repeats the source bits until it is full.
uint32_t ResizeChannel(uint32_t value, int from, int to)
{
    if (from >= to)
        return value >> (from - to);
    // Example for 5 to 8 bits with value 1: one repeat gives 1 << 5 | 1 = 33 in 10 bits, and
    // dropping the 2 surplus bits gives 8. A single set bit widened to 8 repeats until it is 255.
    uint64_t acc = value;
    int width = from;
    // The width grows by the source width, so a source width of 0 would loop forever.
    // ReferenceTrueColour skips empty source masks before it gets here.
    while (width < to) {
        acc = acc << from | value;
        width += from;
    }
    return static_cast<uint32_t>(acc >> (width - to));
}

uint32_t ReferenceTrueColour(const QvPixelFormat& src, const QvPixelFormat& dst, uint32_t p)
{
    const uint32_t sm[4] = {src.redMask, src.greenMask, src.blueMask, src.alphaMask};
    const uint32_t dm[4] = {dst.redMask, dst.greenMask, dst.blueMask, dst.alphaMask};
    uint32_t out = 0;
    for (int ch = 0; ch < 4; ++ch) {
        // A channel the destination lacks leaves its bits at zero, which is why the top byte of an
        // XRGB8888 result is 0. The skip is also needed because __builtin_ctz is undefined for 0.
        if (dm[ch] == 0)
            continue;
        // The lowest set bit gives the shift and the number of set bits gives the width. This
        // holds only for masks whose bits are contiguous.
        const int dl = __builtin_ctz(dm[ch]), dw = __builtin_popcount(dm[ch]);
        if (sm[ch] == 0) {
            if (ch == 3)
                out |= dm[ch]; // no source alpha: opaque
            continue;
        }
        const int sl = __builtin_ctz(sm[ch]), sw = __builtin_popcount(sm[ch]);
        out |= ResizeChannel((p & sm[ch]) >> sl, sw, dw) << dl;
    }
    return out;
}

// The flags byte is random too, so a converter that let it leak into a colour or into alpha would
// disagree with the expected values.
std::vector<QvPaletteEntry> RandomPalette(std::mt19937& rng)
{
    std::vector<QvPaletteEntry> palette(256);
    for (auto& e : palette) {
        e.red = static_cast<uint8_t>(rng());
        e.green = static_cast<uint8_t>(rng());
        e.blue = static_cast<uint8_t>(rng());
        e.flags = static_cast<uint8_t>(rng());
    }
    return palette;
}

// An 8-bit format with no channel masks; the final argument marks it as palettised. The colours
// come from the palette passed to SetFormats, not from the format.
QvPixelFormat Palettised()
{
    QvPixelFormat f;
    f.Set(0, 0, 0, 0, 8, 1);
    return f;
}

uint8_t NearestToCell(const std::vector<QvPaletteEntry>& palette, uint32_t r5, uint32_t g5, uint32_t b5)
{
    // Each 5-bit cell covers 8 values per channel and is represented by its centre: cell 0 stands
    // for 4 and cell 31 for 252.
    const int r = static_cast<int>(r5 * 8 + 4), g = static_cast<int>(g5 * 8 + 4), b = static_cast<int>(b5 * 8 + 4);
    int best = 0, bestDistance = INT32_MAX;
    for (int i = 0; i < 256; ++i) {
        const int d = (r - palette[i].red) * (r - palette[i].red) + (g - palette[i].green) * (g - palette[i].green) +
                      (b - palette[i].blue) * (b - palette[i].blue);
        // The strict comparison keeps the first of several equally near entries, so ties go to the
        // lowest index, as the converter's table must also do.
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return static_cast<uint8_t>(best);
}

// Lengths just below, at and just above 8, 16 and 32 exercise whole blocks as well as leftovers,
// and the mix of odd and even counts matters because the fast pair is chosen only for some of
// them.
constexpr int32_t kWidths[] = {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 64, 67};

} // namespace

// Every pair of truecolour formats, every kind the pair can take, forward
// and backward, over random pixels and odd widths, against the plain rule.
// Guard bytes after the row catch writes past the count.
TEST(PixelConverter, EveryTrueColourPairMatchesThePlainRule)
{
    std::mt19937 rng(1234);
    for (const QvPixelFormat& src : kTrueColourFormats) {
        for (const QvPixelFormat& dst : kTrueColourFormats) {
            const uint32_t sb = src.BytesPerPixel(), db = dst.BytesPerPixel();
            for (int32_t count : kWidths) {
                std::vector<uint8_t> in(count * sb);
                for (auto& b : in)
                    b = static_cast<uint8_t>(rng());
                for (int direction = 0; direction < 2; ++direction) {
                    PixelConverter converter;
                    // The destination format comes before the source format. The count is passed
                    // here as well as to the conversion because it takes part in choosing the
                    // kind, so both must be given the same value for the fast pair.
                    converter.SetFormats(dst, src, nullptr, count);
                    ASSERT_NE(converter.GetObject(), nullptr);
                    const bool fast = converter.GetKind() == PixelConverter::FastPair;
                    if (fast && direction == 1)
                        continue; // the fast pair only narrows forward
                    // Sixteen filler bytes follow the row. They are checked after the pixels to
                    // show that neither direction writes beyond count pixels.
                    std::vector<uint8_t> out(count * db + 16, 0xA5);
                    if (direction == 0)
                        converter.GetObject()->ConvertForward(out.data(), in.data(), count);
                    else
                        converter.GetObject()->ConvertBackward(out.data(), in.data(), count);
                    for (int32_t i = 0; i < count; ++i) {
                        const uint32_t expected = ReferenceTrueColour(src, dst, Load(&in[i * sb], sb));
                        // The mask trims the expected value to the destination size. Four-byte
                        // pixels need their own case because shifting a 32-bit value by 32 is
                        // undefined.
                        ASSERT_EQ(Load(&out[i * db], db), expected & (db == 4 ? ~0u : (1u << 8 * db) - 1))
                            << Name(src) << " -> " << Name(dst) << " count " << count << " pixel " << i
                            << " direction " << direction;
                    }
                    for (size_t i = count * db; i < out.size(); ++i)
                        ASSERT_EQ(out[i], 0xA5) << Name(src) << " -> " << Name(dst) << " wrote past the row";
                }
            }
        }
    }
}

TEST(PixelConverter, GoldenPixels)
{
    struct Case {
        QvPixelFormat src, dst;
        int32_t count; // even counts from the decoder formats into 16 bits take the fast pair
        uint32_t in, out;
    };
    // The first row traced: red 0xFF >> 3 = 31, green 0x80 >> 2 = 32 and blue 0x40 >> 3 = 8,
    // giving 0xF800 | 0x0400 | 0x0008 = 0xFC08. The second row repeats it with an odd count, so
    // the general converter must agree with the fast one.
    const Case cases[] = {
        {PixelFormatARGB8888, PixelFormatRGB565, 2, 0x80FF8040, 0xFC08},
        {PixelFormatARGB8888, PixelFormatRGB565, 7, 0x80FF8040, 0xFC08},
        {PixelFormatRGB888, PixelFormatRGB565, 2, 0x123456, 0x11AA},
        {PixelFormatRGB888, PixelFormatARGB1555, 2, 0x000000, 0x8000},    // opaque from a source without alpha
        {PixelFormatARGB8888, PixelFormatARGB1555, 2, 0x7FFFFFFF, 0x7FFF}, // alpha's top bit only
        {PixelFormatARGB8888, PixelFormatARGB1555, 2, 0x80000000, 0x8000},
        {PixelFormatARGB8888, PixelFormatARGB4444, 2, 0xC3A5F00F, 0xCAF0},
        {PixelFormatRGB565, PixelFormatRGB888, 1, 0xF800, 0xFF0000}, // red 31 -> 255
        {PixelFormatRGB565, PixelFormatRGB888, 1, 0x0800, 0x080000}, // red 1 -> 8
        {PixelFormatRGB565, PixelFormatARGB8888, 1, 0x07E0, 0xFF00FF00},
        {PixelFormatRGB565, PixelFormatXRGB8888, 1, 0x001F, 0x000000FF},
        {PixelFormatARGB1555, PixelFormatARGB8888, 1, 0x8000, 0xFF000000}, // the alpha bit fills the byte
        {PixelFormatARGB1555, PixelFormatARGB8888, 1, 0x7C00, 0x00FF0000},
        {PixelFormatARGB4444, PixelFormatARGB8888, 1, 0x5A3C, 0x55AA33CC},
        {PixelFormatRGB555, PixelFormatRGB565, 1, 0x7FFF, 0xFFFF},
        {PixelFormatRGB565, PixelFormatRGB555, 1, 0xFFFF, 0x7FFF},
        {PixelFormatRGB888, PixelFormatARGB8888, 1, 0x123456, 0xFF123456},
        {PixelFormatXRGB8888, PixelFormatABGR8888, 1, 0x00123456, 0xFF563412},
        {PixelFormatARGB8888, PixelFormatBGR888, 1, 0x80123456, 0x563412},
        {PixelFormatABGR8888, PixelFormatARGB4444, 1, 0xF0E0D0C0, 0xFCDE},
    };
    for (const Case& c : cases) {
        PixelConverter converter;
        converter.SetFormats(c.dst, c.src, nullptr, c.count);
        const uint32_t sb = c.src.BytesPerPixel(), db = c.dst.BytesPerPixel();
        std::vector<uint8_t> in(c.count * sb), out(c.count * db);
        // The same pixel is repeated across the row, stored low byte first to match Load(), so
        // every position must give the same result.
        for (int32_t i = 0; i < c.count; ++i)
            for (uint32_t b = 0; b < sb; ++b)
                in[i * sb + b] = static_cast<uint8_t>(c.in >> (8 * b));
        converter.ConvertPixels(out.data(), in.data(), c.count);
        for (int32_t i = 0; i < c.count; ++i)
            EXPECT_EQ(Load(&out[i * db], db), c.out)
                << Name(c.src) << " -> " << Name(c.dst) << " count " << c.count << " pixel " << i;
    }
}

// One pinned pixel per format pair, in the order of kTrueColourFormats;
// counts 1 and 2, so the decoder formats go through both the general and
// the fast pair converters into 16 bits.
TEST(PixelConverter, GoldenPixelOfEveryPair)
{
    // Row s uses sources[s], whose value fits the size of that source format. The 16-bit rows
    // share one bit pattern and differ only in how the masks divide it.
    const uint32_t sources[10] = {0xB5A3, 0xB5A3, 0xB5A3, 0xB5A3, 0xC3A55A, 0xC3A55A, 0x80C3A51F, 0x80C3A51F, 0x80C3A51F, 0x80C3A51F};
    // Rows are sources and columns are destinations. Example, ARGB1555 to RGB565: 0xB5A3 holds red
    // 13, green 13 and blue 3. Green widens to (13 << 5 | 13) >> 4 = 26, so the result is 0x6800 |
    // 0x0340 | 0x0003 = 0x6B43. The first two rows are equal because the set alpha bit of 0xB5A3
    // widens to full opacity, just what a source without alpha gets.
    const uint32_t expected[10][10] = {
        {0xB5A3, 0x35A3, 0x6B43, 0xF661, 0x6B6B18, 0x186B6B, 0xFF6B6B18, 0xFF186B6B, 0x6B6B18, 0x186B6B}, // from ARGB1555
        {0xB5A3, 0x35A3, 0x6B43, 0xF661, 0x6B6B18, 0x186B6B, 0xFF6B6B18, 0xFF186B6B, 0x6B6B18, 0x186B6B}, // from RGB555
        {0xDAC3, 0x5AC3, 0xB5A3, 0xFBB1, 0xB5B618, 0x18B6B5, 0xFFB5B618, 0xFF18B6B5, 0xB5B618, 0x18B6B5}, // from RGB565
        {0xAAA6, 0x2AA6, 0x5546, 0xB5A3, 0x55AA33, 0x33AA55, 0xBB55AA33, 0xBB33AA55, 0x55AA33, 0x33AA55}, // from ARGB4444
        {0xE28B, 0x628B, 0xC52B, 0xFCA5, 0xC3A55A, 0x5AA5C3, 0xFFC3A55A, 0xFF5AA5C3, 0xC3A55A, 0x5AA5C3}, // from RGB888
        {0xAE98, 0x2E98, 0x5D38, 0xF5AC, 0x5AA5C3, 0xC3A55A, 0xFF5AA5C3, 0xFFC3A55A, 0x5AA5C3, 0xC3A55A}, // from BGR888
        {0xE283, 0x6283, 0xC523, 0x8CA1, 0xC3A51F, 0x1FA5C3, 0x80C3A51F, 0x801FA5C3, 0xC3A51F, 0x1FA5C3}, // from ARGB8888
        {0x8E98, 0xE98, 0x1D38, 0x81AC, 0x1FA5C3, 0xC3A51F, 0x801FA5C3, 0x80C3A51F, 0x1FA5C3, 0xC3A51F}, // from ABGR8888
        {0xE283, 0x6283, 0xC523, 0xFCA1, 0xC3A51F, 0x1FA5C3, 0xFFC3A51F, 0xFF1FA5C3, 0xC3A51F, 0x1FA5C3}, // from XRGB8888
        {0x8E98, 0xE98, 0x1D38, 0xF1AC, 0x1FA5C3, 0xC3A51F, 0xFF1FA5C3, 0xFFC3A51F, 0x1FA5C3, 0xC3A51F}, // from XBGR8888
    };
    for (int s = 0; s < 10; ++s) {
        for (int d = 0; d < 10; ++d) {
            const QvPixelFormat& src = kTrueColourFormats[s];
            const QvPixelFormat& dst = kTrueColourFormats[d];
            const uint32_t sb = src.BytesPerPixel(), db = dst.BytesPerPixel();
            for (int32_t count : {1, 2}) {
                std::vector<uint8_t> in(count * sb), out(count * db);
                for (int32_t i = 0; i < count; ++i)
                    for (uint32_t b = 0; b < sb; ++b)
                        in[i * sb + b] = static_cast<uint8_t>(sources[s] >> (8 * b));
                PixelConverter converter;
                converter.SetFormats(dst, src, nullptr, count);
                converter.ConvertPixels(out.data(), in.data(), count);
                for (int32_t i = 0; i < count; ++i)
                    EXPECT_EQ(Load(&out[i * db], db), expected[s][d])
                        << Name(src) << " -> " << Name(dst) << " count " << count << " kind " << converter.GetKind();
            }
        }
    }
}

// The palette pairs, pinned: an entry into every truecolour format (the same
// values as the RGB888 row above), and one colour of every truecolour
// format into its nearest palette index.
TEST(PixelConverter, GoldenPaletteConversions)
{
    std::vector<QvPaletteEntry> palette(256, QvPaletteEntry{0, 0, 0, 0});
    palette[1] = {255, 255, 255, 0};
    palette[2] = {255, 0, 0, 0};
    palette[3] = {0, 255, 0, 0};
    palette[4] = {0, 0, 255, 0};
    // The flags value 0x77 must not appear in any result: the formats with alpha expect a fully
    // opaque pixel.
    palette[9] = {0xC3, 0xA5, 0x5A, 0x77};
    const uint32_t fromEntry[10] = {0xE28B, 0x628B, 0xC52B, 0xFCA5, 0xC3A55A, 0x5AA5C3, 0xFFC3A55A, 0xFF5AA5C3, 0xC3A55A, 0x5AA5C3};
    const uint8_t index = 9;
    for (int d = 0; d < 10; ++d) {
        const QvPixelFormat& dst = kTrueColourFormats[d];
        uint8_t out[4] = {};
        PixelConverter converter;
        converter.SetFormats(dst, Palettised(), palette.data(), 1);
        converter.ConvertPixels(out, &index, 1);
        EXPECT_EQ(Load(out, dst.BytesPerPixel()), fromEntry[d]) << Name(dst);
    }

    // Each colour lies close to one palette entry, with enough margin to survive the rounding of
    // the 4-bit and 5-bit channels. The dark grey maps to 0 although most entries are black,
    // because ties go to the lowest index.
    const uint32_t colours[] = {0xFFF01010, 0xFF10F010, 0xFF1010F0, 0xFFE8E8E8, 0xFF202020};
    const uint8_t nearest[] = {2, 3, 4, 1, 0};
    for (const QvPixelFormat& src : kTrueColourFormats) {
        PixelConverter converter;
        converter.SetFormats(Palettised(), src, palette.data(), 1);
        for (size_t c = 0; c < std::size(colours); ++c) {
            const uint32_t pixel = ColourToPixel(src, colours[c]);
            uint8_t in[4];
            // Four bytes are copied whatever the format. A narrower source uses only the leading
            // ones, which hold the pixel on a little-endian machine.
            std::memcpy(in, &pixel, 4);
            uint8_t out = 0xEE;
            converter.ConvertPixels(&out, in, 1);
            EXPECT_EQ(out, nearest[c]) << Name(src) << " colour " << std::hex << colours[c];
        }
    }
}

TEST(PixelConverter, KindChoice)
{
    PixelConverter converter;
    EXPECT_EQ(converter.GetKind(), PixelConverter::None);
    // Only the count differs between this call and the next: 7 is odd and gets the general
    // converter, 8 gets the fast pair. XRGB8888 stays general even with a count of 8.
    converter.SetFormats(PixelFormatRGB565, PixelFormatARGB8888, nullptr, 7);
    EXPECT_EQ(converter.GetKind(), PixelConverter::TrueColour);
    converter.SetFormats(PixelFormatRGB565, PixelFormatARGB8888, nullptr, 8);
    EXPECT_EQ(converter.GetKind(), PixelConverter::FastPair);
    converter.SetFormats(PixelFormatRGB565, PixelFormatXRGB8888, nullptr, 8);
    EXPECT_EQ(converter.GetKind(), PixelConverter::TrueColour);

    // Palette kinds need a palette; palettised to palettised changes nothing.
    converter.SetFormats(PixelFormatRGB565, Palettised(), nullptr, 8);
    EXPECT_EQ(converter.GetKind(), PixelConverter::TrueColour);
    converter.SetFormats(Palettised(), Palettised(), nullptr, 8);
    EXPECT_EQ(converter.GetKind(), PixelConverter::TrueColour);

    // After Reset the converter is back in its initial state, and both conversion calls must
    // accept that state and leave the output alone. ConvertRect is given 4-byte pitches, two rows
    // and one pixel per row.
    converter.Reset();
    EXPECT_EQ(converter.GetKind(), PixelConverter::None);
    EXPECT_EQ(converter.GetObject(), nullptr);
    uint8_t in[8] = {1, 2, 3, 4, 5, 6, 7, 8}, out[8] = {};
    converter.ConvertPixels(out, in, 2);
    converter.ConvertRect(out, in, 4, 4, 2, 1);
    for (uint8_t b : out)
        EXPECT_EQ(b, 0); // no converter: nothing is written
}

TEST(PixelConverter, PaletteToTrueColour)
{
    std::mt19937 rng(99);
    const auto palette = RandomPalette(rng);
    for (const QvPixelFormat& dst : kTrueColourFormats) {
        PixelConverter converter;
        // The count of 0 shows that this kind is chosen from the formats and the palette alone.
        // The same converter then handles rows of 1 to 67 pixels.
        converter.SetFormats(dst, Palettised(), palette.data(), 0);
        ASSERT_EQ(converter.GetKind(), PixelConverter::PaletteToTrueColour);
        const uint32_t db = dst.BytesPerPixel();
        for (int32_t count : kWidths) {
            std::vector<uint8_t> in(count);
            for (auto& b : in)
                b = static_cast<uint8_t>(rng());
            for (int direction = 0; direction < 2; ++direction) {
                std::vector<uint8_t> out(count * db + 8, 0xA5);
                if (direction == 0)
                    converter.GetObject()->ConvertForward(out.data(), in.data(), count);
                else
                    converter.GetObject()->ConvertBackward(out.data(), in.data(), count);
                for (int32_t i = 0; i < count; ++i) {
                    const QvPaletteEntry& e = palette[in[i]];
                    // The entry as an opaque XRGB colour, then the plain rule
                    // (flags byte unused).
                    const uint32_t colour = static_cast<uint32_t>(e.red) << 16 | e.green << 8 | e.blue;
                    // XRGB8888 has no alpha mask, so the reference fills the destination's alpha,
                    // if it has one, with ones.
                    const uint32_t expected = ReferenceTrueColour(PixelFormatXRGB8888, dst, colour);
                    ASSERT_EQ(Load(&out[i * db], db), expected) << Name(dst) << " pixel " << i;
                }
                for (size_t i = count * db; i < out.size(); ++i)
                    ASSERT_EQ(out[i], 0xA5);
            }
        }
    }

    // Pinned: entry 7 = {255, 128, 64} into 565 and ARGB8888.
    std::vector<QvPaletteEntry> fixed(256);
    fixed[7] = {255, 128, 64, 0x55};
    const uint8_t index = 7;
    PixelConverter converter;
    uint16_t pixel16 = 0;
    converter.SetFormats(PixelFormatRGB565, Palettised(), fixed.data(), 1);
    converter.ConvertPixels(reinterpret_cast<uint8_t*>(&pixel16), &index, 1);
    EXPECT_EQ(pixel16, 0xFC08);
    uint32_t pixel32 = 0;
    converter.SetFormats(PixelFormatARGB8888, Palettised(), fixed.data(), 1);
    converter.ConvertPixels(reinterpret_cast<uint8_t*>(&pixel32), &index, 1);
    EXPECT_EQ(pixel32, 0xFFFF8040u);

    // Channels wider than 8 bits (2-10-10-10) take the entry's bits at
    // their top: 255 is 1020 of 1023, not 255.
    QvPixelFormat wide;
    // Widening a palette entry to 10 bits shifts it and does not repeat its bits, unlike
    // ResizeChannel(), which would make 1023 of 255. Here 255, 128 and 64 become 1020, 512 and
    // 256, and both alpha bits are set.
    wide.Set(0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, 32, 0);
    converter.SetFormats(wide, Palettised(), fixed.data(), 1);
    converter.ConvertPixels(reinterpret_cast<uint8_t*>(&pixel32), &index, 1);
    EXPECT_EQ(pixel32, 0xC0000000u | 1020u << 20 | 512u << 10 | 256u);
}

TEST(PixelConverter, TrueColourToPaletteUsesTheNearestColourTable)
{
    std::mt19937 rng(7);
    const auto palette = RandomPalette(rng);
    const QvPixelFormat sources[] = {PixelFormatARGB8888, PixelFormatXRGB8888, PixelFormatRGB888,
                                     PixelFormatRGB565,   PixelFormatABGR8888, PixelFormatRGB555};
    for (const QvPixelFormat& src : sources) {
        PixelConverter converter;
        converter.SetFormats(Palettised(), src, palette.data(), 0);
        ASSERT_EQ(converter.GetKind(), PixelConverter::TrueColourToPalette);
        const uint32_t sb = src.BytesPerPixel();
        for (int32_t count : {1, 7, 33, 64}) {
            std::vector<uint8_t> in(count * sb);
            for (auto& b : in)
                b = static_cast<uint8_t>(rng());
            std::vector<uint8_t> out(count + 8, 0xA5);
            converter.ConvertPixels(out.data(), in.data(), count);
            for (int32_t i = 0; i < count; ++i) {
                // The expected index follows the table's two steps: reduce the pixel to 5 bits per
                // channel, then search from the centre of that cell. Comparing the full 8-bit
                // colour instead could pick another entry: red 200 falls in cell 25, whose centre
                // is 204.
                const uint32_t as555 = ReferenceTrueColour(src, PixelFormatRGB555, Load(&in[i * sb], sb));
                const uint8_t expected = NearestToCell(palette, as555 >> 10 & 31, as555 >> 5 & 31, as555 & 31);
                ASSERT_EQ(out[i], expected) << Name(src) << " pixel " << i;
            }
            for (size_t i = count; i < out.size(); ++i)
                ASSERT_EQ(out[i], 0xA5);
        }
    }
}

TEST(PixelConverter, NearestColourTableFollowsThePaletteContents)
{
    std::vector<QvPaletteEntry> palette(256, QvPaletteEntry{0, 0, 0, 0});
    palette[1] = {250, 250, 250, 0};
    PixelConverter converter;
    converter.SetFormats(Palettised(), PixelFormatARGB8888, palette.data(), 4);
    // The cast relies on this format pair yielding the truecolour-to-palette kind. The pointer is
    // used again after later SetFormats calls, so the test also depends on the converter keeping
    // the same object while the kind is unchanged.
    auto* object = static_cast<TrueColourToPaletteConverter*>(converter.GetObject());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->TableBuilds(), 1);
    converter.SetFormats(Palettised(), PixelFormatARGB8888, palette.data(), 4);
    EXPECT_EQ(object->TableBuilds(), 1); // same palette: built once

    // Red reduces to the cell centre (252, 4, 4). Its squared distance is 63536 to black and
    // 121036 to the (250, 250, 250) entry, so black wins. Once entry 200 is pure red, its distance
    // is only 41.
    const uint32_t red = 0xFFFF0000;
    uint8_t out = 0xEE;
    converter.ConvertPixels(&out, reinterpret_cast<const uint8_t*>(&red), 1);
    EXPECT_EQ(out, 0); // black and white only: black is nearer

    // An entry edited in place, same address: the table must follow.
    palette[200] = {255, 0, 0, 0};
    converter.SetFormats(Palettised(), PixelFormatARGB8888, palette.data(), 4);
    EXPECT_EQ(object->TableBuilds(), 2);
    converter.ConvertPixels(&out, reinterpret_cast<const uint8_t*>(&red), 1);
    EXPECT_EQ(out, 200);

    // A different address with the same colours needs no rebuild.
    std::vector<QvPaletteEntry> copy = palette;
    // The copy differs in a flags byte as well as in address, and neither may count as a change.
    // Only the colours decide whether the table is rebuilt.
    copy[3].flags = 9;
    converter.SetFormats(Palettised(), PixelFormatARGB8888, copy.data(), 4);
    EXPECT_EQ(object->TableBuilds(), 2);
}

TEST(PixelConverter, InverseColourMapAndNearestIndexPreferTheLowestIndex)
{
    std::vector<QvPaletteEntry> palette(256, QvPaletteEntry{10, 10, 10, 0});
    palette[5] = {4, 4, 4, 0};
    palette[6] = {4, 4, 4, 0};
    // Five bits for each of three channels make 32 * 32 * 32 = 32768 cells, and both buffers are
    // given one element per cell.
    std::vector<uint32_t> work(32768);
    std::vector<uint8_t> table(32768);
    BuildInverseColourMap(0, 256, reinterpret_cast<const uint8_t*>(palette.data()), 5, work.data(), table.data());
    EXPECT_EQ(table[0], 5);        // cell centre (4, 4, 4): entries 5 and 6 tie
    EXPECT_EQ(table[32767], 0);    // (252, 252, 252): all the 10s tie, lowest wins
    // The direct search takes full 8-bit channels with no rounding to cells, yet must break ties
    // the same way as the table.
    EXPECT_EQ(FindNearestPaletteIndex(palette.data(), 4, 4, 4), 5);
    EXPECT_EQ(FindNearestPaletteIndex(palette.data(), 200, 200, 200), 0);
}

TEST(CopySurfaceConverted, SameFormatCopiesTheOverlap)
{
    std::vector<uint8_t> a(4 * 3 * 2), b(6 * 2 * 2, 0xEE);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = static_cast<uint8_t>(i);
    QvSurface src, dst;
    // A pitch of 0 makes Init derive it from the width: 4 pixels of 2 bytes give the 8-byte rows
    // used in the check below. The destination has its own pitch of 12, so its 3 pixels leave 6
    // bytes per row that must keep their filler.
    src.Init({4, 3}, PixelFormatRGB565, a.data(), 0);
    dst.Init({3, 2}, PixelFormatRGB565, b.data(), 12);
    EXPECT_EQ(CopySurfaceConverted(dst, src, nullptr), 0);
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(b[row * 12 + i], i < 6 ? a[row * 8 + i] : 0xEE);

    // Same format and the same pixels: nothing to do.
    const std::vector<uint8_t> before = a;
    QvSurface alias = src;
    EXPECT_EQ(CopySurfaceConverted(alias, src, nullptr), 0);
    EXPECT_EQ(a, before);

    // A surface that was never initialised is refused with -1 on either side, whereas the copy
    // onto identical pixels above counts as success.
    QvSurface empty;
    EXPECT_EQ(CopySurfaceConverted(empty, src, nullptr), -1);
    EXPECT_EQ(CopySurfaceConverted(dst, empty, nullptr), -1);
}

TEST(CopySurfaceConverted, ConvertsBetweenFormats)
{
    const uint32_t pixels[2 * 3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80FFFFFF, 0x00000000, 0xFF808080};
    QvSurface src;
    src.Init({3, 2}, PixelFormatARGB8888, const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(pixels)), 0);
    // The destination is one pixel wider than the source, so the fourth value of each row must
    // keep 0xEEEE. Of the others, grey 0x808080 becomes 16, 32 and 16, or 0x8410, and the
    // half-transparent white simply loses its alpha.
    std::vector<uint16_t> out(4 * 2, 0xEEEE);
    QvSurface dst;
    dst.Init({4, 2}, PixelFormatRGB565, reinterpret_cast<uint8_t*>(out.data()), 8);
    EXPECT_EQ(CopySurfaceConverted(dst, src, nullptr), 0);
    const std::vector<uint16_t> expected = {0xF800, 0x07E0, 0x001F, 0xEEEE, 0xFFFF, 0x0000, 0x8410, 0xEEEE};
    EXPECT_EQ(out, expected);
}

TEST(CopySurfaceConverted, InPlaceWideningConvertsWhatFitsThePitch)
{
    // 8 pixels of 565 per 16-byte row: widened to 32 bits only 4 fit.
    const uint16_t row[8] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0800, 0x1111, 0x2222, 0x3333};
    std::vector<uint8_t> buffer(16 * 2 + 4, 0xA5);
    std::memcpy(buffer.data(), row, 16);
    std::memcpy(buffer.data() + 16, row, 16);
    QvSurface src, dst;
    src.Init({8, 2}, PixelFormatRGB565, buffer.data(), 16);
    // Both surfaces share one buffer and pitch, so a 16-byte row has room for 16 / 4 = 4 widened
    // pixels. The call reports this by lowering dst.width from 8 to 4, which callers must read
    // back.
    dst.Init({8, 2}, PixelFormatARGB8888, buffer.data(), 16);
    EXPECT_EQ(CopySurfaceConverted(dst, src, nullptr), 0);
    EXPECT_EQ(dst.width, 4);
    const uint32_t expected[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Load(&buffer[r * 16 + i * 4], 4), expected[i]) << "row " << r << " pixel " << i;
    for (size_t i = 32; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], 0xA5);
}

TEST(PixelConverter, BackwardWideningInPlaceIsSafeForLongRows)
{
    std::mt19937 rng(5);
    for (int32_t count : {9, 16, 23, 64}) {
        std::vector<uint8_t> buffer(count * 4);
        // The source pixels are overwritten by the conversion, so the expected values need this
        // separate copy. The buffer is sized for the widened row, with the 16-bit pixels packed
        // into its first half.
        std::vector<uint16_t> original(count);
        for (int32_t i = 0; i < count; ++i) {
            original[i] = static_cast<uint16_t>(rng());
            std::memcpy(&buffer[i * 2], &original[i], 2);
        }
        PixelConverter converter;
        converter.SetFormats(PixelFormatARGB8888, PixelFormatRGB565, nullptr, count);
        // A null destination means converting inside the source buffer. Widening there has to run
        // from the last pixel to the first: going forward, pixel 0 would fill bytes 0 to 3 and
        // destroy pixel 1, stored in bytes 2 and 3, before it was read.
        converter.ConvertRect(nullptr, buffer.data(), 0, 0, 1, count);
        for (int32_t i = 0; i < count; ++i)
            ASSERT_EQ(Load(&buffer[i * 4], 4), ReferenceTrueColour(PixelFormatRGB565, PixelFormatARGB8888, original[i]))
                << count << " " << i;
    }
}

TEST(PixelConverter, WithoutATableSearchesThePalettePerPixel)
{
    std::mt19937 rng(11);
    const auto palette = RandomPalette(rng);
    SetMemAllocLimit(1024); // the 32 KB table cannot be had
    PixelConverter converter;
    converter.SetFormats(Palettised(), PixelFormatARGB8888, palette.data(), 16);
    // The limit has to cover only SetFormats, where the table is allocated. It is lifted before
    // the ASSERT below, which leaves the test on failure and would otherwise skip the restore.
    SetMemAllocLimit(SIZE_MAX);
    auto* object = static_cast<TrueColourToPaletteConverter*>(converter.GetObject());
    ASSERT_NE(object, nullptr);
    EXPECT_FALSE(object->HasTable());
    std::vector<uint32_t> in(16);
    for (auto& p : in)
        p = rng();
    std::vector<uint8_t> out(16);
    converter.ConvertPixels(out.data(), reinterpret_cast<const uint8_t*>(in.data()), 16);
    // Without a table the search uses the full 8-bit channels, so the expected index comes from
    // the direct search and not from NearestToCell(), whose cell centres can give a different
    // entry.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], FindNearestPaletteIndex(palette.data(), in[i] >> 16 & 0xFF, in[i] >> 8 & 0xFF, in[i] & 0xFF));
}

TEST(PixelConverter, FormatWithoutBitsTouchesNothing)
{
    QvPixelFormat none;
    // The channel masks are set but the bit count is 0, so the pixel size must come from the bit
    // count and not from the masks.
    none.Set(0xFF, 0xFF00, 0xFF0000, 0, 0, 0);
    uint8_t in[4] = {1, 2, 3, 4};
    uint8_t out[8] = {};
    PixelConverter converter;
    converter.SetFormats(PixelFormatARGB8888, none, nullptr, 1);
    converter.ConvertPixels(out, in, 1); // reads no source bytes
    // The source has no alpha mask, so alpha is filled with ones; in a little-endian ARGB8888
    // pixel that is the last byte.
    EXPECT_EQ(out[3], 0xFF);            // only the alpha fill
    converter.SetFormats(none, PixelFormatARGB8888, nullptr, 1);
    // With the zero-bit format as destination a pixel takes up no space, so the filler must
    // survive.
    uint8_t untouched[2] = {0xEE, 0xEE};
    converter.ConvertPixels(untouched, in, 1);
    EXPECT_EQ(untouched[0], 0xEE);
}
