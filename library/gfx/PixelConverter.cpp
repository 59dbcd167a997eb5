/*
 * Converts rows of pixels between colour layouts described by channel masks, and between those
 * layouts and 256-colour palettes. SetFormats must come first: it picks one of four converter
 * objects for the pair of formats and lets it work out its masks, shifts or look-up tables.
 * ConvertPixels and ConvertRect then run that object over the pixels, forward when a pixel keeps
 * or loses bytes and backward when a row grows in place. CopySurfaceConverted copies equal formats
 * row by row and sends other pairs through one shared converter.
 */
#include "library/gfx/PixelConverter.h"

#include "library/InverseColourMap.h"
#include "library/MemAlloc.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Index of the highest set bit (mask must not be 0).
uint32_t TopBit(uint32_t mask) { return 31u - static_cast<uint32_t>(__builtin_clz(mask)); }

// Consecutive set bits from the highest set bit downward.
uint32_t WidthFromTop(uint32_t mask)
{
    if (mask == 0)
        return 0;
    const uint32_t top = TopBit(mask);
    uint32_t width = 0;
    // The test width <= top ends the loop for a mask that reaches bit 0, such as 0x1F, before top
    // - width would wrap below zero. For 0xF800 top is 15 and the result is 5.
    while (width <= top && (mask >> (top - width) & 1u) != 0)
        ++width;
    return width;
}

// Consecutive set bits from the lowest set bit upward.
uint32_t WidthFromBottom(uint32_t mask)
{
    if (mask == 0)
        return 0;
    // Moving the lowest set bit to bit 0 lets the loop count just the run that starts there: 0x7E0
    // becomes 0x3F and gives 6. A zero mask has to leave earlier because __builtin_ctz is
    // undefined for it.
    uint32_t v = mask >> __builtin_ctz(mask);
    uint32_t width = 0;
    while ((v & 1u) != 0) {
        ++width;
        v >>= 1;
    }
    return width;
}

// Puts the byte at the lowest address in the low bits and touches only the pixel's own bytes, so a
// 3-byte pixel at the very end of a buffer is read without going past it. Sizes above 4 are read
// as 4.
inline uint32_t LoadPixel(const uint8_t* p, uint32_t bytes)
{
    switch (bytes) {
    case 0:
        return 0; // a format without bits reads nothing
    case 1:
        return p[0];
    case 2:
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
    case 3:
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
    default:
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[3]) << 24;
    }
}

// Counterpart of LoadPixel: it writes no more than the given number of bytes, so the next pixel
// stays intact, and the bits of v above them are dropped.
inline void StorePixel(uint8_t* p, uint32_t bytes, uint32_t v)
{
    if (bytes == 0)
        return;
    p[0] = static_cast<uint8_t>(v);
    if (bytes >= 2)
        p[1] = static_cast<uint8_t>(v >> 8);
    if (bytes >= 3)
        p[2] = static_cast<uint8_t>(v >> 16);
    if (bytes >= 4)
        p[3] = static_cast<uint8_t>(v >> 24);
}

// memcpy makes the read valid at addresses that are not a multiple of four, which 24-bit rows
// regularly produce. The shifts applied to the result count on the little-endian order of the x86
// processors that the SSE2 code needs anyway.
inline uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint16_t Load16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline void Store16(uint8_t* p, uint32_t v)
{
    const auto h = static_cast<uint16_t>(v);
    std::memcpy(p, &h, 2);
}

inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// One ARGB/XRGB8888 pixel as RGB565: the top bits of each channel.
inline uint32_t Pixel8888To565(uint32_t p) { return ((p >> 8) & 0xF800) | ((p >> 5) & 0x7E0) | ((p >> 3) & 0x1F); }

// One RGB565 pixel as 8888 with each channel's bits repeated down to fill
// eight bits (31 -> 255, 1 -> 8).
inline uint32_t Pixel565To8888(uint32_t p, uint32_t alphaFill)
{
    // Full red 0xF800 gives 0xF80000 from the first term and 0x70000 from the second, together
    // 0xFF0000. Green has six bits, so only its top two are repeated: 0x7E0 gives 0xFC00 and
    // 0x300.
    return alphaFill | ((p & 0xF800) << 8) | ((p & 0xE000) << 3) | ((p & 0x7E0) << 5) | ((p & 0x600) >> 1) |
           ((p & 0x1F) << 3) | ((p & 0x1C) >> 2);
}

// Eight 8888 pixels (two registers) to eight 565 pixels.
inline __m128i Pack8888To565(__m128i a, __m128i b)
{
    const __m128i red = _mm_set1_epi32(0xF800), green = _mm_set1_epi32(0x7E0), blue = _mm_set1_epi32(0x1F);
    auto one = [&](__m128i p) {
        __m128i v = _mm_and_si128(_mm_srli_epi32(p, 8), red);
        v = _mm_or_si128(v, _mm_and_si128(_mm_srli_epi32(p, 5), green));
        v = _mm_or_si128(v, _mm_and_si128(_mm_srli_epi32(p, 3), blue));
        // Sign-extend the 16-bit value so the signed pack keeps its bits.
        return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
    };
    // White is 0xFFFF here. As the positive number 65535 it would be clamped to 0x7FFF by the
    // signed pack; as -1 it passes unchanged.
    return _mm_packs_epi32(one(a), one(b));
}

// Each block loads 32 bytes before it stores 16, and the write position 2 * i never overtakes the
// read position 4 * i, so a row may be narrowed in place. The second loop takes the up to seven
// pixels left over, which keeps the wide loads inside the row.
void Convert8888To565(uint8_t* destination, const uint8_t* source, int32_t count)
{
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * i + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 2 * i), Pack8888To565(a, b));
    }
    for (; i < count; ++i)
        Store16(destination + 2 * i, Pixel8888To565(Load32(source + 4 * i)));
}

void Convert888To565(uint8_t* destination, const uint8_t* source, int32_t count)
{
    int32_t i = 0;
    // Four pixels are twelve bytes: three 32-bit loads, two 32-bit stores.
    for (; i + 4 <= count; i += 4) {
        const uint8_t* s = source + 3 * i;
        const uint32_t w0 = Load32(s), w1 = Load32(s + 4), w2 = Load32(s + 8);
        const uint32_t p0 = w0 & 0xFFFFFF;
        // Pixel 1 straddles two words: its blue byte is the top byte of w0, its green and red are
        // the low half of w1. Pixel 2 is split in the same way between w1 and w2, and pixel 3 is
        // the upper three bytes of w2.
        const uint32_t p1 = (w0 >> 24) | ((w1 & 0xFFFF) << 8);
        const uint32_t p2 = (w1 >> 16) | ((w2 & 0xFF) << 16);
        const uint32_t p3 = w2 >> 8;
        // The earlier pixel takes the low half of the word because that half lands at the lower
        // address.
        Store32(destination + 2 * i, Pixel8888To565(p0) | Pixel8888To565(p1) << 16);
        Store32(destination + 2 * i + 4, Pixel8888To565(p2) | Pixel8888To565(p3) << 16);
    }
    for (; i < count; ++i)
        Store16(destination + 2 * i, Pixel8888To565(LoadPixel(source + 3 * i, 3)));
}

// Eight RGB565 pixels to eight 8888 pixels. Each channel is widened with
// one high multiply: (r5 << 11) x 264 >> 16 = r5 x 33 >> 2 = r5 << 3 | r5 >> 2,
// (g6 << 5) x 8320 >> 16 = g6 x 65 >> 4 = g6 << 2 | g6 >> 4.
inline void Widen565Block(uint8_t* destination, const uint8_t* source, __m128i alphaHigh)
{
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
    const __m128i topFive = _mm_set1_epi16(static_cast<short>(0xF800));
    const __m128i r = _mm_mulhi_epu16(_mm_and_si128(p, topFive), _mm_set1_epi16(264));
    const __m128i g = _mm_mulhi_epu16(_mm_and_si128(p, _mm_set1_epi16(0x7E0)), _mm_set1_epi16(8320));
    // Blue is first moved up to where red sits, so that one multiplier serves both channels: 31
    // becomes 0xF800, and 0xF800 x 264 >> 16 = 255.
    const __m128i b = _mm_mulhi_epu16(_mm_and_si128(_mm_slli_epi16(p, 11), topFive), _mm_set1_epi16(264));
    const __m128i blueGreen = _mm_or_si128(b, _mm_slli_epi16(g, 8));
    const __m128i redAlpha = _mm_or_si128(r, alphaHigh);
    // Interleaving the two registers gives blue, green, red and alpha in memory order for each
    // pixel. The low halves make pixels 0 to 3, the high halves pixels 4 to 7.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination), _mm_unpacklo_epi16(blueGreen, redAlpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 16), _mm_unpackhi_epi16(blueGreen, redAlpha));
}

void Convert565To8888Forward(uint8_t* destination, const uint8_t* source, int32_t count, uint32_t alphaFill)
{
    // Takes the top byte of alphaFill into the high byte of each 16-bit lane, where it sits above
    // red: 0xFF000000 gives 0xFF00, and 0 leaves alpha clear.
    const __m128i alpha = _mm_set1_epi16(static_cast<short>((alphaFill >> 16) & 0xFF00));
    int32_t i = 0;
    for (; i + 8 <= count; i += 8)
        Widen565Block(destination + 4 * i, source + 2 * i, alpha);
    for (; i < count; ++i)
        Store32(destination + 4 * i, Pixel565To8888(Load16(source + 2 * i), alphaFill));
}

// From the last pixel to the first, so that a row widened in place reads
// every source pixel before it is overwritten (each block loads all its
// sixteen source bytes before storing).
void Convert565To8888Backward(uint8_t* destination, const uint8_t* source, int32_t count, uint32_t alphaFill)
{
    const __m128i alpha = _mm_set1_epi16(static_cast<short>((alphaFill >> 16) & 0xFF00));
    int32_t i = count;
    // The odd pixels at the end go first, so that the blocks below finish exactly at pixel 0: with
    // a count of 11, pixels 10, 9 and 8 are done singly and one block does the rest. The count
    // must not be negative, since a value such as -3 would step on down to -8 and write before the
    // row; ConvertBackward checks this.
    while (i % 8 != 0) {
        --i;
        Store32(destination + 4 * i, Pixel565To8888(Load16(source + 2 * i), alphaFill));
    }
    while (i > 0) {
        i -= 8;
        Widen565Block(destination + 4 * i, source + 2 * i, alpha);
    }
}

// Both layouts can share the fast paths: from such a source only the colour bits are used, and for
// such a destination alphaFill carries the difference.
bool IsRGB8888Layout(const QvPixelFormat& f)
{
    return f.Equals(PixelFormatARGB8888) || f.Equals(PixelFormatXRGB8888);
}

} // namespace

// ---------------------------------------------------------------------------
// FastPairConverter

void FastPairConverter::SetUp(const QvPixelFormat& destination, bool source24Bit)
{
    m_source24 = source24Bit;
    const uint32_t masks[4] = {destination.redMask, destination.greenMask, destination.blueMask,
                               destination.alphaMask};
    for (int ch = 0; ch < 4; ++ch) {
        if (masks[ch] == 0) {
            // An absent channel gets a zero byte mask, so it adds nothing to the word whatever its
            // shift is.
            m_shift[ch] = 8;
            m_byteMask[ch] = 0;
            continue;
        }
        const uint32_t low = static_cast<uint32_t>(__builtin_ctz(masks[ch]));
        const uint32_t bits = WidthFromBottom(masks[ch]);
        // ConvertForward holds the first pixel's byte at bit 16 and the second's at bit 0. This
        // left rotation moves their top bits into the destination field of the low and the high
        // half respectively. For the blue mask 0x1F it is 8 + 0 + 5 = 13, which takes bits 19 to
        // 23 round to 0 to 4 and bits 3 to 7 to 16 to 20.
        m_shift[ch] = 8 + low + bits;
        // Keeps the highest bits of a source byte, as many as the field can hold: 5 bits give 0xF8
        // and 6 give 0xFC. The copy 16 bits higher covers the other pixel of the pair.
        const uint32_t byteMask = bits >= 8 ? 0xFFu : (0xFFu << (8 - bits)) & 0xFFu;
        m_byteMask[ch] = byteMask | byteMask << 16;
    }
    if (source24Bit) {
        // A 24-bit source has no alpha byte, so every destination alpha bit is set in both halves:
        // 0x8000 becomes 0x80008000. ConvertForward starts each word from this value and skips the
        // fourth channel.
        m_alphaValue = (destination.alphaMask & 0xFFFF) | (destination.alphaMask & 0xFFFF) << 16;
        m_shift[3] = 8;
        m_byteMask[3] = 0;
    } else {
        m_alphaValue = 0;
    }
    m_to565 = destination.Equals(PixelFormatRGB565);
}

void FastPairConverter::ConvertForward(uint8_t* destination, const uint8_t* source, int32_t count)
{
    if (count <= 0)
        return;
    // The last pixel of an odd count is not written. SetFormats chooses this converter for even
    // counts only, so the conversions that follow must use an even count as well.
    const int32_t even = count & ~1;
    if (m_to565) {
        if (m_source24)
            Convert888To565(destination, source, even);
        else
            Convert8888To565(destination, source, even);
        return;
    }
    const uint32_t bytes = m_source24 ? 3 : 4;
    const int channels = m_source24 ? 3 : 4;
    // Memory order of the source bytes: blue, green, red (, alpha).
    static constexpr int kOffset[4] = {2, 1, 0, 3};
    for (int32_t pair = 0; pair < even / 2; ++pair) {
        const uint8_t* first = source + 2 * pair * bytes;
        const uint8_t* second = first + bytes;
        uint32_t word = m_alphaValue;
        for (int ch = 0; ch < channels; ++ch) {
            const uint32_t v = (static_cast<uint32_t>(first[kOffset[ch]]) << 16 | second[kOffset[ch]]) & m_byteMask[ch];
            word |= std::rotl(v, int(m_shift[ch] & 31));
        }
        // One store writes both pixels. The whole pair has been read by now, so narrowing in place
        // does not destroy input that is still needed.
        Store32(destination + 4 * pair, word);
    }
}

// Narrowing three or four bytes to two needs no backward pass, because a forward write cannot get
// ahead of the read position.
void FastPairConverter::ConvertBackward(uint8_t*, const uint8_t*, int32_t) {}

// ---------------------------------------------------------------------------
// TrueColourConverter

void TrueColourConverter::SetUp(const QvPixelFormat& source, const QvPixelFormat& destination)
{
    const uint32_t sourceMasks[4] = {source.redMask, source.greenMask, source.blueMask, source.alphaMask};
    const uint32_t destinationMasks[4] = {destination.redMask, destination.greenMask, destination.blueMask,
                                          destination.alphaMask};
    for (int ch = 0; ch < 4; ++ch) {
        m_sourceMask[ch] = sourceMasks[ch];
        m_destinationMask[ch] = destinationMasks[ch];
        m_rotation[ch] = 0;
        m_sourceWidth[ch] = 0;
        m_repeatSteps[ch] = 0;
        if (sourceMasks[ch] == 0 || destinationMasks[ch] == 0) {
            // The channel yields nothing.
            m_sourceMask[ch] = 0;
            continue;
        }
        const uint32_t sourceWidth = WidthFromTop(sourceMasks[ch]);
        const uint32_t destinationWidth = WidthFromTop(destinationMasks[ch]);
        // Right rotation that lines up the top bits of the two fields; the & 31 turns a move to
        // the left into the equal rotation to the right. Red from 565 to 8888 is (15 - 23) & 31 =
        // 24, the same as 8 to the left.
        m_rotation[ch] = (TopBit(sourceMasks[ch]) - TopBit(destinationMasks[ch])) & 31;
        m_sourceWidth[ch] = sourceWidth;
        // A widened channel repeats its bits below themselves until the
        // destination field is full (1 bit -> 0 or all ones, 5 -> 8 bits
        // gives a << 3 | a >> 2): each step doubles the filled width.
        for (uint32_t filled = sourceWidth; filled < destinationWidth; filled *= 2)
            ++m_repeatSteps[ch];
    }
    m_destinationBytes = destination.BytesPerPixel();
    m_sourceBytes = source.BytesPerPixel();
    // Without source alpha the result is fully opaque. When the source has alpha the fill is 0,
    // and the channel is converted like the colours.
    m_alphaFill = source.alphaMask == 0 ? destination.alphaMask : 0;
    if (m_destinationBytes > 4)
        m_destinationBytes = 4;
    if (m_sourceBytes > 4)
        m_sourceBytes = 4;

    // The general path could handle the pairs below too and gives the same pixels; the special
    // paths only do it in bulk. A format matching none of them, such as a 16-bit layout other than
    // 565, stays on the general path.
    m_path = Path::General;
    if (source.Equals(PixelFormatRGB565) && IsRGB8888Layout(destination))
        m_path = Path::From565To8888;
    else if (IsRGB8888Layout(source) && destination.Equals(PixelFormatRGB565))
        m_path = Path::From8888To565;
    else if (source.Equals(PixelFormatRGB888) && destination.Equals(PixelFormatRGB565))
        m_path = Path::From888To565;
}

uint32_t TrueColourConverter::ConvertOne(uint32_t pixel) const
{
    uint32_t out = m_alphaFill;
    for (int ch = 0; ch < 4; ++ch) {
        if (m_sourceMask[ch] == 0)
            continue;
        // With a source field wider than the destination field, the surplus low bits fall below
        // the field or wrap to the top of the word. The destination mask removes them, and such a
        // channel has no repeat steps that could spread them.
        uint32_t c = std::rotr(pixel & m_sourceMask[ch], int(m_rotation[ch] & 31));
        uint32_t filled = m_sourceWidth[ch];
        for (uint32_t step = 0; step < m_repeatSteps[ch]; ++step) {
            // The five bits 10110 become 1011010110 after one step, of which an 8-bit field keeps
            // 10110101.
            c |= c >> filled;
            filled *= 2;
        }
        out |= c & m_destinationMask[ch];
    }
    return out;
}

void TrueColourConverter::ConvertForward(uint8_t* destination, const uint8_t* source, int32_t count)
{
    if (count <= 0)
        return;
    switch (m_path) {
    case Path::From565To8888:
        Convert565To8888Forward(destination, source, count, m_alphaFill);
        return;
    case Path::From8888To565:
        Convert8888To565(destination, source, count);
        return;
    case Path::From888To565:
        Convert888To565(destination, source, count);
        return;
    case Path::General:
        break;
    }
    for (int32_t i = 0; i < count; ++i)
        StorePixel(destination + i * m_destinationBytes, m_destinationBytes,
                   ConvertOne(LoadPixel(source + i * m_sourceBytes, m_sourceBytes)));
}

void TrueColourConverter::ConvertBackward(uint8_t* destination, const uint8_t* source, int32_t count)
{
    if (count <= 0)
        return;
    if (m_path == Path::From565To8888) {
        Convert565To8888Backward(destination, source, count, m_alphaFill);
        return;
    }
    // Going from the last pixel down, a write at pixel i covers only source bytes of pixels
    // already read, provided the destination pixel is at least as large as the source pixel.
    for (int32_t i = count - 1; i >= 0; --i)
        StorePixel(destination + i * m_destinationBytes, m_destinationBytes,
                   ConvertOne(LoadPixel(source + i * m_sourceBytes, m_sourceBytes)));
}

// ---------------------------------------------------------------------------
// PaletteToTrueColourConverter

void PaletteToTrueColourConverter::SetUp(const QvPaletteEntry* palette, const QvPixelFormat& destination)
{
    std::memcpy(m_palette, palette, sizeof m_palette);
    const uint32_t masks[3] = {destination.redMask, destination.greenMask, destination.blueMask};
    for (int ch = 0; ch < 3; ++ch) {
        m_destinationMask[ch] = masks[ch];
        if (masks[ch] == 0) {
            m_rightShift[ch] = 0;
            m_leftShift[ch] = 0;
            continue;
        }
        // An entry is treated as a 24-bit value with red in the low byte, so channel ch has its
        // top bit at 8 * ch + 7. For green in 565 that is 15: six bits are kept, the right shift
        // is 10 and the left shift 5, which turns 0xFF00 into 0x7E0.
        const uint32_t entryTop = 8 * static_cast<uint32_t>(ch) + 7;
        // A palette channel has just eight bits. A wider destination field receives them at its
        // top, with zeros below.
        const uint32_t width = std::min(8u, WidthFromTop(masks[ch]));
        m_rightShift[ch] = entryTop - width + 1;
        // The kept entry bits go to the top of the destination field.
        m_leftShift[ch] = TopBit(masks[ch]) - width + 1;
    }
    m_alphaFill = destination.alphaMask;
    m_destinationBytes = std::min(4u, destination.BytesPerPixel());
    for (int i = 0; i < 256; ++i) {
        const uint32_t e = static_cast<uint32_t>(m_palette[i].red) | static_cast<uint32_t>(m_palette[i].green) << 8 |
                           static_cast<uint32_t>(m_palette[i].blue) << 16;
        uint32_t pixel = m_alphaFill;
        for (int ch = 0; ch < 3; ++ch) {
            if (m_destinationMask[ch] == 0)
                continue;
            const uint32_t entryMask = 0xFFu << (8 * ch);
            pixel |= ((e & entryMask) >> m_rightShift[ch]) << m_leftShift[ch];
        }
        // All 256 results are worked out in advance, so converting a pixel is a single look-up. A
        // later change to the caller's palette has no effect until SetUp runs again.
        m_pixelOf[i] = pixel;
        m_pixel16[i] = static_cast<uint16_t>(pixel);
    }
}

void PaletteToTrueColourConverter::ConvertForward(uint8_t* destination, const uint8_t* source, int32_t count)
{
    if (count <= 0)
        return;
    const uint32_t* lut = m_pixelOf;
    switch (m_destinationBytes) {
    case 2: {
        const uint16_t* lut16 = m_pixel16;
        int32_t i = 0;
        // Eight look-ups gathered into one register, one 128-bit store.
        for (; i + 8 <= count; i += 8) {
            const uint8_t* in = source + i;
            __m128i v = _mm_cvtsi32_si128(lut16[in[0]]);
            v = _mm_insert_epi16(v, lut16[in[1]], 1);
            v = _mm_insert_epi16(v, lut16[in[2]], 2);
            v = _mm_insert_epi16(v, lut16[in[3]], 3);
            v = _mm_insert_epi16(v, lut16[in[4]], 4);
            v = _mm_insert_epi16(v, lut16[in[5]], 5);
            v = _mm_insert_epi16(v, lut16[in[6]], 6);
            v = _mm_insert_epi16(v, lut16[in[7]], 7);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 2 * i), v);
        }
        for (; i < count; ++i)
            Store16(destination + 2 * i, lut16[source[i]]);
        return;
    }
    case 4: {
        int32_t i = 0;
        for (; i + 4 <= count; i += 4) {
            const uint8_t* in = source + i;
            const __m128i v = _mm_setr_epi32(static_cast<int>(lut[in[0]]), static_cast<int>(lut[in[1]]),
                                             static_cast<int>(lut[in[2]]), static_cast<int>(lut[in[3]]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 4 * i), v);
        }
        for (; i < count; ++i)
            Store32(destination + 4 * i, lut[source[i]]);
        return;
    }
    // Three-byte pixels have to be stored byte by byte, as a 32-bit store would spill into the
    // next pixel and, at the last one, past the row.
    default:
        for (int32_t i = 0; i < count; ++i)
            StorePixel(destination + i * m_destinationBytes, m_destinationBytes, lut[source[i]]);
    }
}

void PaletteToTrueColourConverter::ConvertBackward(uint8_t* destination, const uint8_t* source, int32_t count)
{
    // Index i is read before its pixel is stored, and that pixel starts at or above the index, so
    // a row of 8-bit indices can grow over itself.
    for (int32_t i = count - 1; i >= 0; --i)
        StorePixel(destination + i * m_destinationBytes, m_destinationBytes, m_pixelOf[source[i]]);
}

// ---------------------------------------------------------------------------
// TrueColourToPaletteConverter

uint8_t FindNearestPaletteIndex(const QvPaletteEntry* palette, uint32_t red, uint32_t green, uint32_t blue)
{
    // Compares squared distances over all 256 entries, at most 3 x 255 x 255 = 195075 for channel
    // values of 0 to 255. The strict comparison gives a tie to the lower index, and an exact match
    // ends the search.
    uint32_t best = 0;
    uint32_t bestDistance = UINT32_MAX;
    for (uint32_t i = 0; i < 256; ++i) {
        const int32_t dr = static_cast<int32_t>(red) - palette[i].red;
        const int32_t dg = static_cast<int32_t>(green) - palette[i].green;
        const int32_t db = static_cast<int32_t>(blue) - palette[i].blue;
        const auto distance = static_cast<uint32_t>(dr * dr + dg * dg + db * db);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
            if (distance == 0)
                break;
        }
    }
    return static_cast<uint8_t>(best);
}

TrueColourToPaletteConverter::~TrueColourToPaletteConverter() { MemFree(m_table); }

void TrueColourToPaletteConverter::SetUp(const QvPixelFormat& source, const QvPaletteEntry* palette)
{
    std::memcpy(m_palette, palette, sizeof m_palette);
    m_sourceBytes = std::min(4u, source.BytesPerPixel());
    constexpr int32_t kBits = 5, kLevels = 32, kCells = kLevels * kLevels * kLevels;

    // The table has one byte for each of the 32 x 32 x 32 = 32768 reduced colours. It is kept from
    // one SetUp to the next, so using the same palette again does not build it anew.
    if (m_table == nullptr) {
        m_table = static_cast<uint8_t*>(MemAlloc(kCells));
        m_tableValid = false;
    }
    if (m_table != nullptr) {
        bool same = m_tableValid;
        // The comparison needs m_tablePalette, the colours the table was built from, because
        // m_palette has already been overwritten with the new ones.
        for (int i = 0; same && i < 256; ++i)
            same = m_tablePalette[i].red == palette[i].red && m_tablePalette[i].green == palette[i].green &&
                   m_tablePalette[i].blue == palette[i].blue;
        if (!same) {
            // The build needs 131072 bytes of work space, held only for the duration of the call.
            auto* work = static_cast<uint32_t*>(MemAlloc(sizeof(uint32_t) * kCells));
            if (work != nullptr) {
                BuildInverseColourMap(0, 256, reinterpret_cast<const uint8_t*>(m_palette), kBits, work, m_table);
                MemFree(work);
                std::memcpy(m_tablePalette, palette, sizeof m_tablePalette);
                m_tableValid = true;
                ++m_tableBuilds;
            } else {
                // Without its work area the table cannot be built: search
                // the palette per pixel instead.
                MemFree(m_table);
                // Convert takes a null table as the sign to search the palette. The next SetUp
                // tries to allocate the table again.
                m_table = nullptr;
                m_tableValid = false;
            }
        }
    }

    const uint32_t sourceMasks[3] = {source.redMask, source.greenMask, source.blueMask};
    const uint32_t targets[3] = {0x7C00, 0x3E0, 0x1F};
    for (int ch = 0; ch < 3; ++ch) {
        m_sourceMask[ch] = sourceMasks[ch];
        // With a table, the channels occupy separate fields of one 15-bit index. Without it each
        // channel becomes a value of its own from 0 to 255, so all three share the mask 0xFF and
        // must not be combined.
        m_targetMask[ch] = m_table != nullptr ? targets[ch] : 0xFF;
        m_rightShift[ch] = 0;
        m_leftShift[ch] = 0;
        if (sourceMasks[ch] == 0)
            continue;
        // Keeps as many top bits as both fields have. Green of a 565 source has six bits and the
        // table field five, so the shifts are 6 right and 5 left: 0x7E0 becomes 31 and then 0x3E0.
        // A narrower source leaves the low bits of the target zero.
        const uint32_t width = std::min(WidthFromTop(sourceMasks[ch]), WidthFromTop(m_targetMask[ch]));
        m_rightShift[ch] = TopBit(sourceMasks[ch]) - width + 1;
        m_leftShift[ch] = TopBit(m_targetMask[ch]) - width + 1;
    }
    // The bulk path looks up the table directly, so it is ruled out when the table could not be
    // made.
    m_from8888 = m_table != nullptr && IsRGB8888Layout(source);
}

uint8_t TrueColourToPaletteConverter::Convert(uint32_t pixel) const
{
    uint32_t v[3];
    // A channel missing from the source has a zero mask and counts as 0 in the look-up or search.
    for (int ch = 0; ch < 3; ++ch)
        v[ch] = ((pixel & m_sourceMask[ch]) >> m_rightShift[ch]) << m_leftShift[ch];
    if (m_table != nullptr)
        return m_table[v[0] | v[1] | v[2]];
    return FindNearestPaletteIndex(m_palette, v[0], v[1], v[2]);
}

void TrueColourToPaletteConverter::ConvertForward(uint8_t* destination, const uint8_t* source, int32_t count)
{
    if (count <= 0)
        return;
    if (m_from8888) {
        const uint8_t* table = m_table;
        const __m128i red = _mm_set1_epi32(0x7C00), green = _mm_set1_epi32(0x3E0), blue = _mm_set1_epi32(0x1F);
        // Moves the top five bits of each channel into the index fields and discards alpha:
        // 0xFF8040 gives 0x7C00 | 0x200 | 8 = 0x7E08. The single-pixel loop below has to use the
        // same shifts.
        auto indices = [&](__m128i p) {
            return _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 9), red),
                                             _mm_and_si128(_mm_srli_epi32(p, 6), green)),
                                _mm_and_si128(_mm_srli_epi32(p, 3), blue));
        };
        int32_t i = 0;
        // The 15-bit table indices of eight pixels at once (they fit the
        // signed 16-bit pack), then eight look-ups and one 64-bit store.
        for (; i + 8 <= count; i += 8) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * i + 16));
            const __m128i packed = _mm_packs_epi32(indices(a), indices(b));
            const uint64_t lo = static_cast<uint64_t>(_mm_cvtsi128_si64(packed));
            const uint64_t hi = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(packed, packed)));
            // The first pixel's index goes into the low byte of out, which the copy below places
            // at the lowest address, so the pixels keep their order.
            const uint64_t out = static_cast<uint64_t>(table[lo & 0xFFFF]) | static_cast<uint64_t>(table[(lo >> 16) & 0xFFFF]) << 8 |
                                 static_cast<uint64_t>(table[(lo >> 32) & 0xFFFF]) << 16 |
                                 static_cast<uint64_t>(table[lo >> 48]) << 24 | static_cast<uint64_t>(table[hi & 0xFFFF]) << 32 |
                                 static_cast<uint64_t>(table[(hi >> 16) & 0xFFFF]) << 40 |
                                 static_cast<uint64_t>(table[(hi >> 32) & 0xFFFF]) << 48 |
                                 static_cast<uint64_t>(table[hi >> 48]) << 56;
            std::memcpy(destination + i, &out, 8);
        }
        for (; i < count; ++i) {
            const uint32_t p = Load32(source + 4 * i);
            destination[i] = table[((p >> 9) & 0x7C00) | ((p >> 6) & 0x3E0) | ((p >> 3) & 0x1F)];
        }
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        destination[i] = Convert(LoadPixel(source + i * m_sourceBytes, m_sourceBytes));
}

void TrueColourToPaletteConverter::ConvertBackward(uint8_t* destination, const uint8_t* source, int32_t count)
{
    for (int32_t i = count - 1; i >= 0; --i)
        destination[i] = Convert(LoadPixel(source + i * m_sourceBytes, m_sourceBytes));
}

// ---------------------------------------------------------------------------
// PixelConverter

void PixelConverter::SetFormats(const QvPixelFormat& destination, const QvPixelFormat& source,
                                const QvPaletteEntry* palette, int32_t count)
{
    m_sourceBytes = source.BytesPerPixel();
    m_destinationBytes = destination.BytesPerPixel();

    // The kind is recorded even when the allocation failed and made is null. The null tests below
    // then leave out SetUp, conversions do nothing, and the next SetFormats tries to allocate
    // again.
    auto replace = [&](Kind kind, PixelConverterObject* made) {
        delete m_object;
        m_object = made;
        m_kind = kind;
    };

    const bool source24 = source.Equals(PixelFormatRGB888);
    // The pair converter writes two 16-bit pixels at a time, hence the even count and the two-byte
    // destination. With an odd count the same formats go to TrueColourConverter, which handles
    // single pixels.
    if ((source24 || source.Equals(PixelFormatARGB8888)) && count % 2 == 0 && m_destinationBytes == 2) {
        if (m_kind != FastPair || m_object == nullptr)
            replace(FastPair, new (std::nothrow) FastPairConverter);
        if (m_object != nullptr)
            static_cast<FastPairConverter*>(m_object)->SetUp(destination, source24);
        return;
    }

    const bool sourcePalettised = source.palettised != 0;
    const bool destinationPalettised = destination.palettised != 0;
    if (!sourcePalettised && !destinationPalettised) {
        if (m_kind != TrueColour || m_object == nullptr)
            replace(TrueColour, new (std::nothrow) TrueColourConverter);
        if (m_object != nullptr)
            static_cast<TrueColourConverter*>(m_object)->SetUp(source, destination);
    } else if (!sourcePalettised && destinationPalettised && palette != nullptr) {
        // An object of the right kind is kept rather than replaced, which saves its inverse table
        // when the palette is unchanged. Switching to another kind and back builds the table
        // again.
        if (m_kind != TrueColourToPalette || m_object == nullptr)
            replace(TrueColourToPalette, new (std::nothrow) TrueColourToPaletteConverter);
        if (m_object != nullptr)
            static_cast<TrueColourToPaletteConverter*>(m_object)->SetUp(source, palette);
    } else if (sourcePalettised && !destinationPalettised && palette != nullptr) {
        if (m_kind != PaletteToTrueColour || m_object == nullptr)
            replace(PaletteToTrueColour, new (std::nothrow) PaletteToTrueColourConverter);
        if (m_object != nullptr)
            static_cast<PaletteToTrueColourConverter*>(m_object)->SetUp(palette, destination);
    }
    // Palettised to palettised, and the palette kinds without a palette,
    // change nothing.
}

void PixelConverter::ConvertPixels(uint8_t* destination, const uint8_t* source, int32_t count)
{
    if (m_object == nullptr)
        return;
    // The direction depends on the pixel sizes alone, without asking whether the buffers overlap.
    // For separate buffers either direction gives the same pixels; for a row growing in place only
    // the backward one does.
    if (m_sourceBytes < m_destinationBytes)
        m_object->ConvertBackward(destination, source, count);
    else
        m_object->ConvertForward(destination, source, count);
}

void PixelConverter::ConvertRect(uint8_t* destination, const uint8_t* source, int32_t destinationPitch,
                                 int32_t sourcePitch, int32_t rows, int32_t count)
{
    if (m_object == nullptr || rows <= 0 || count <= 0)
        return;
    // A destination equal to the source is in place too: widening it
    // forward would overwrite pixels before they are read.
    const bool inPlace = destination == nullptr || destination == source;
    // A null destination means that the source buffer itself is written, so it must be writable in
    // spite of the const parameter.
    uint8_t* out = inPlace ? const_cast<uint8_t*>(source) : destination;
    // Only an equal or null destination counts as in place. Buffers that overlap in some other way
    // are converted forward.
    const bool backward = inPlace && m_destinationBytes > m_sourceBytes;
    for (int32_t row = 0; row < rows; ++row) {
        if (backward)
            m_object->ConvertBackward(out, source, count);
        else
            m_object->ConvertForward(out, source, count);
        // Rows are taken from the first to the last, so in-place use relies on a written row not
        // reaching into source rows that are still to be read.
        out += destinationPitch;
        source += sourcePitch;
    }
}

void PixelConverter::Reset()
{
    // Afterwards ConvertPixels and ConvertRect return without doing anything until SetFormats has
    // made a new object.
    if (m_object != nullptr) {
        delete m_object;
        m_object = nullptr;
        m_kind = None;
    }
}

namespace {
// The library's one converter for whole-surface copies; used from the main
// thread only.
PixelConverter g_surfaceConverter;
} // namespace

int CopySurfaceConverted(QvSurface& destination, const QvSurface& source, const QvPaletteEntry* palette)
{
    if (destination.data == nullptr || source.data == nullptr)
        return -1;
    // Only the area common to both surfaces is converted, and a negative height counts as no rows.
    const int32_t rows = std::max(0, std::min(destination.height, source.height));
    if (destination.format.Equals(source.format)) {
        // Equal formats in the same buffer leave nothing to do. The palette is not consulted for
        // equal formats, so palettised pixels are copied as plain indices.
        if (destination.data == source.data)
            return 0;
        // The product is formed in 64 bits so that a large width times the pixel size cannot
        // overflow.
        const int64_t rowBytes =
            static_cast<int64_t>(std::max(0, std::min(destination.width, source.width))) * source.BytesPerPixel();
        uint8_t* out = destination.data;
        const uint8_t* in = source.data;
        for (int32_t row = 0; row < rows; ++row) {
            // memmove rather than memcpy, since the two surfaces may start at different addresses
            // of one buffer and their rows can overlap.
            std::memmove(out, in, static_cast<size_t>(rowBytes));
            out += destination.pitch;
            in += source.pitch;
        }
        return 0;
    }
    const uint32_t destinationBytes = destination.BytesPerPixel();
    if (destination.data == source.data && destinationBytes != 0) {
        // In place: the widened row must still fit the destination's pitch.
        const int64_t sourceRowBytes = static_cast<int64_t>(source.width) * source.BytesPerPixel();
        destination.width =
            static_cast<int32_t>(std::min<int64_t>(destination.pitch, sourceRowBytes) / destinationBytes);
    }
    const int32_t count = std::max(0, std::min(destination.width, source.width));
    // The count given here must be the one ConvertRect uses, because SetFormats decides by its
    // parity whether the pair converter may be chosen.
    g_surfaceConverter.SetFormats(destination.format, source.format, palette, count);
    g_surfaceConverter.ConvertRect(destination.data, source.data, destination.pitch, source.pitch, rows, count);
    return 0;
}
