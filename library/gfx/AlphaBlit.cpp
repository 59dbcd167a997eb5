/*
 * Draws an ARGB8888 picture onto a 16- or 32-bit surface, copying, blending or stippling each
 * pixel according to its alpha. AlphaBlendBlit checks its arguments, clips the drawn area, fills
 * an Area that the row loops can walk without further clipping, and picks a routine from the
 * destination format. RGB565 and XRGB8888 have SSE2 loops; the other formats go through ScalarRows
 * with a copy rule and a blend rule. Vector and scalar code use the same integer arithmetic, so a
 * pixel's result does not depend on which loop reaches it. The shared state is the atomic stipple
 * reader, consulted at most once per call.
 */
#include "library/gfx/AlphaBlit.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

namespace {

// Stands in while no reader is installed, so the pointer can be called without a null test.
int ReadsZero() { return 0; }

std::atomic<StippleAlphaReader> g_stippleAlphaReader{&ReadsZero};

// The mask keeps the count in 0..31 before it becomes the signed int that std::rotl takes, where a
// negative count would rotate the other way.
uint32_t RotateLeft(uint32_t v, uint32_t n) { return std::rotl(v, int(n & 31)); }
uint32_t RotateRight(uint32_t v, uint32_t n) { return std::rotr(v, int(n & 31)); }

// memcpy makes no assumption about the alignment of p or the type of the object stored there.
inline uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Zero-extends to 32 bits, so the channel shifts and masks work on one type for both pixel sizes.
inline uint32_t Load16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

inline void Store16(uint8_t* p, uint32_t v)
{
    const auto h = static_cast<uint16_t>(v);
    std::memcpy(p, &h, 2);
}

// D + floor((S - D) x a / 256), on 8-bit channel values. Written as
// (D x (256 - a) + S x a) >> 8, the same value without negative
// intermediates (it fits 16 unsigned bits, which the SIMD loops rely on).
inline uint32_t BlendChannel(uint32_t s, uint32_t d, uint32_t a) { return (d * (256 - a) + s * a) >> 8; }

// Per-format pixel rules. Copy: alpha 255 or the opaque mode. Blend: alpha
// 1..254 (alpha 0 leaves the pixel alone and never reaches these).

inline uint32_t Copy565(uint32_t s) { return ((s >> 8) & 0xF800) | ((s >> 5) & 0x7E0) | ((s >> 3) & 0x1F); }

// Destination channels are widened to 8 bits with zeros below, blended, then cut back. Red 200
// over a stored 10 at alpha 64: 10 becomes 80, (80 x 192 + 200 x 64) >> 8 = 110, and 110 >> 3
// stores 13.
inline uint32_t Blend565(uint32_t s, uint32_t d, uint32_t a)
{
    const uint32_t r = BlendChannel((s >> 16) & 0xFF, (d >> 8) & 0xF8, a);
    const uint32_t g = BlendChannel((s >> 8) & 0xFF, (d >> 3) & 0xFC, a);
    const uint32_t b = BlendChannel(s & 0xFF, (d & 0x1F) << 3, a);
    return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
}

// Bit 15 is carried over from the destination, which lets RGB555 and ARGB1555 share this rule.
inline uint32_t Copy555(uint32_t s, uint32_t d)
{
    return (d & 0x8000) | ((s >> 9) & 0x7C00) | ((s >> 6) & 0x3E0) | ((s >> 3) & 0x1F);
}

// All three channels have 5 bits here, so green uses the 0xF8 mask and a shift of 3, unlike
// Blend565. Bit 15 again comes from the destination.
inline uint32_t Blend555(uint32_t s, uint32_t d, uint32_t a)
{
    const uint32_t r = BlendChannel((s >> 16) & 0xFF, (d >> 7) & 0xF8, a);
    const uint32_t g = BlendChannel((s >> 8) & 0xFF, (d >> 2) & 0xF8, a);
    const uint32_t b = BlendChannel(s & 0xFF, (d & 0x1F) << 3, a);
    return (d & 0x8000) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
}

// The source's top byte is ORed with the destination's, not substituted for it; at alpha 255 the
// result is 0xFF. Rows8888 forms its copy value the same way.
inline uint32_t Copy8888(uint32_t s, uint32_t d) { return s | (d & 0xFF000000); }

// The top byte is kept from the destination and takes no part in the blend.
inline uint32_t Blend8888(uint32_t s, uint32_t d, uint32_t a)
{
    const uint32_t r = BlendChannel((s >> 16) & 0xFF, (d >> 16) & 0xFF, a);
    const uint32_t g = BlendChannel((s >> 8) & 0xFF, (d >> 8) & 0xFF, a);
    const uint32_t b = BlendChannel(s & 0xFF, d & 0xFF, a);
    return (d & 0xFF000000) | (r << 16) | (g << 8) | b;
}

// Keeps the destination's alpha nibble and takes the top four bits of each source colour channel.
inline uint32_t Copy4444(uint32_t s, uint32_t d)
{
    return (d & 0xF000) | ((s >> 12) & 0xF00) | ((s >> 8) & 0xF0) | ((s >> 4) & 0xF);
}

// Each 4-bit channel is moved to the high nibble for blending, so a stored 15 counts as 240, and
// the low nibble of the result is dropped.
inline uint32_t Blend4444(uint32_t s, uint32_t d, uint32_t a)
{
    const uint32_t r = BlendChannel((s >> 16) & 0xFF, (d >> 4) & 0xF0, a);
    const uint32_t g = BlendChannel((s >> 8) & 0xFF, d & 0xF0, a);
    const uint32_t b = BlendChannel(s & 0xFF, (d & 0xF) << 4, a);
    return (d & 0xF000) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
}

// Any other 16-bit truecolour destination: each channel mask's top bit is
// rotated to and from bit 7 of an 8-bit channel value.
struct General16 {
    uint32_t mask[4];     // red, green, blue, alpha
    uint32_t rotation[4]; // left rotation from bit 7 to the mask's top bit

    // Precomputes the rotations once per blit so that the pixel rules need no bit scan.
    explicit General16(const QvPixelFormat& f)
    {
        const uint32_t masks[4] = {f.redMask, f.greenMask, f.blueMask, f.alphaMask};
        for (int ch = 0; ch < 4; ++ch) {
            mask[ch] = masks[ch];
            // Mask 0xF800 has its top bit at 15, giving 15 - 7 = 8. Mask 0x1F has it at 4, giving
            // -3, which & 31 turns into 29, a rotation right by 3. An empty mask is handled apart
            // because __builtin_clz is undefined for 0.
            rotation[ch] = masks[ch] == 0 ? 0 : (31u - static_cast<uint32_t>(__builtin_clz(masks[ch])) - 7u) & 31u;
        }
    }

    uint32_t Copy(uint32_t s) const
    {
        // A copied pixel gets every alpha bit set, whatever the source alpha was in opaque mode.
        uint32_t out = mask[3];
        for (int ch = 0; ch < 3; ++ch)
            out |= RotateLeft((s >> (16 - 8 * ch)) & 0xFF, rotation[ch]) & mask[ch];
        return out;
    }

    uint32_t Blend(uint32_t s, uint32_t d, uint32_t a) const
    {
        // The stored alpha is the source's, cut to the mask; the destination's old alpha bits are
        // not used.
        uint32_t out = RotateLeft(a, rotation[3]) & mask[3];
        for (int ch = 0; ch < 3; ++ch) {
            if (mask[ch] == 0)
                continue;
            // Undoes the rotation, so the channel's top bit lands on bit 7 and BlendChannel sees a
            // 0..255 value. Bits that wrap round on the way back are removed by the mask below.
            const uint32_t dc = RotateRight(d & mask[ch], rotation[ch]) & 0xFF;
            out |= RotateLeft(BlendChannel((s >> (16 - 8 * ch)) & 0xFF, dc, a), rotation[ch]) & mask[ch];
        }
        return out;
    }
};

// A clipped blit: both pointers already stand on the first drawn pixel, width and height are at
// least 1, and pitches are in bytes.
struct Area {
    uint8_t* destination;
    const uint8_t* source;
    int32_t destinationPitch;
    int32_t sourcePitch;
    int32_t width;
    int32_t height;
    // Stipple counters of the first drawn row and pixel: they count down to
    // 0 at the bottom-right of the unclipped area, so clipping never moves
    // the pattern.
    int64_t firstRowCounter;
    // Both counters keep 64 bits because the unclipped area may reach far beyond the surface; the
    // stipple needs just their lowest bit.
    int64_t firstPixelCounter;
};

// One row through a per-pixel rule, 16- or 32-bit destination.
template <uint32_t Bytes, typename CopyFn, typename BlendFn>
void ScalarRows(const Area& area, bool opaque, CopyFn copy, BlendFn blend)
{
    uint8_t* dRow = area.destination;
    const uint8_t* sRow = area.source;
    for (int32_t row = 0; row < area.height; ++row) {
        for (int32_t i = 0; i < area.width; ++i) {
            const uint32_t s = Load32(sRow + 4 * i);
            const uint32_t a = s >> 24;
            uint8_t* dp = dRow + Bytes * i;
            // Read before the alpha test because copy rules may need it too: Copy555 and Copy4444
            // keep destination bits.
            const uint32_t d = Bytes == 2 ? Load16(dp) : Load32(dp);
            uint32_t out;
            // Opaque mode has to be tested first, otherwise its alpha 0 pixels would be skipped.
            if (opaque || a == 255)
                out = copy(s, d);
            else if (a == 0)
                continue;
            else
                out = blend(s, d, a);
            if (Bytes == 2)
                Store16(dp, out);
            else
                Store32(dp, out);
        }
        dRow += area.destinationPitch;
        sRow += area.sourcePitch;
    }
}

// 2 x 2 screen-door on RGB565: coverage 0, 1/4, 1/4, 2/4, 2/4, 3/4, 3/4, 4/4
// by alpha / 32.
void Stipple565(const Area& area)
{
    // Indexed by the top three alpha bits; each entry holds one bit per cell of the 2 x 2 tile.
    // Alpha 100 gives index 3, pattern 0x09, so cells 0 and 3, a diagonal, are drawn.
    static constexpr uint8_t kPattern[8] = {0x00, 0x08, 0x08, 0x09, 0x09, 0x07, 0x07, 0x0F};
    uint8_t* dRow = area.destination;
    const uint8_t* sRow = area.source;
    int64_t rowCounter = area.firstRowCounter;
    for (int32_t row = 0; row < area.height; ++row, --rowCounter) {
        int64_t pixelCounter = area.firstPixelCounter;
        for (int32_t i = 0; i < area.width; ++i, --pixelCounter) {
            const uint32_t s = Load32(sRow + 4 * i);
            // Cell number 0..3: row parity in bit 1, column parity in bit 0. The bottom-right
            // pixel of the unclipped area is cell 0.
            const uint32_t bit = static_cast<uint32_t>(2 * (rowCounter & 1) + (pixelCounter & 1));
            // Chosen pixels are copied at full strength and the others left untouched, so the
            // destination is never read.
            if ((kPattern[s >> 29] >> bit & 1u) != 0)
                Store16(dRow + 2 * i, Copy565(s));
        }
        dRow += area.destinationPitch;
        sRow += area.sourcePitch;
    }
}

// SSE2 has no blend instruction, so lanes are picked with and, andnot and or. Each mask lane must
// be all ones or all zeros, as the compares produce.
inline __m128i Select(__m128i mask, __m128i ifSet, __m128i ifClear)
{
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
}

// RGB565, eight pixels per step in 16-bit lanes, then the rest one by one.
void Rows565(const Area& area, bool opaque)
{
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    const __m128i f8 = _mm_set1_epi16(0xF8), fc = _mm_set1_epi16(0xFC), x1f = _mm_set1_epi16(0x1F);
    const __m128i k256 = _mm_set1_epi16(256), k255 = _mm_set1_epi16(255), zero = _mm_setzero_si128();
    uint8_t* dRow = area.destination;
    const uint8_t* sRow = area.source;
    for (int32_t row = 0; row < area.height; ++row) {
        int32_t i = 0;
        // The bound keeps both 16-byte loads and the 16-byte store within the row.
        for (; i + 8 <= area.width; i += 8) {
            const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sRow + 4 * i));
            const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sRow + 4 * i + 16));
            // Narrows eight 32-bit alphas to 16-bit lanes. The signed saturation of the pack has
            // no effect, as values stop at 255.
            const __m128i a = _mm_packs_epi32(_mm_srli_epi32(s0, 24), _mm_srli_epi32(s1, 24));
            const __m128i isZero = _mm_cmpeq_epi16(a, zero);
            // Eight fully transparent pixels need neither a read nor a write of the destination.
            if (!opaque && _mm_movemask_epi8(isZero) == 0xFFFF)
                continue;
            const __m128i r = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(s0, 16), byteMask),
                                              _mm_and_si128(_mm_srli_epi32(s1, 16), byteMask));
            const __m128i g = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(s0, 8), byteMask),
                                              _mm_and_si128(_mm_srli_epi32(s1, 8), byteMask));
            const __m128i b = _mm_packs_epi32(_mm_and_si128(s0, byteMask), _mm_and_si128(s1, byteMask));
            const __m128i copy = _mm_or_si128(
                _mm_or_si128(_mm_slli_epi16(_mm_and_si128(r, f8), 8), _mm_slli_epi16(_mm_and_si128(g, fc), 3)),
                _mm_srli_epi16(b, 3));
            __m128i* dp = reinterpret_cast<__m128i*>(dRow + 2 * i);
            const __m128i isOpaque = _mm_cmpeq_epi16(a, k255);
            // With all eight pixels copied, the destination need not be loaded.
            if (opaque || _mm_movemask_epi8(isOpaque) == 0xFFFF) {
                _mm_storeu_si128(dp, copy);
                continue;
            }
            const __m128i d = _mm_loadu_si128(dp);
            const __m128i dr = _mm_and_si128(_mm_srli_epi16(d, 8), f8);
            const __m128i dg = _mm_and_si128(_mm_srli_epi16(d, 3), fc);
            const __m128i db = _mm_slli_epi16(_mm_and_si128(d, x1f), 3);
            // Ranges from 1 to 256, which is why the lanes are 16 bits wide.
            const __m128i ia = _mm_sub_epi16(k256, a);
            // mullo keeps the low 16 bits, which is enough: the weighted sum is at most 255 x 256
            // = 65280. The shift must be logical, since sums above 32767 would look negative.
            const __m128i br = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(dr, ia), _mm_mullo_epi16(r, a)), 8);
            const __m128i bg = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(dg, ia), _mm_mullo_epi16(g, a)), 8);
            const __m128i bb = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(db, ia), _mm_mullo_epi16(b, a)), 8);
            const __m128i blend = _mm_or_si128(
                _mm_or_si128(_mm_slli_epi16(_mm_and_si128(br, f8), 8), _mm_slli_epi16(_mm_and_si128(bg, fc), 3)),
                _mm_srli_epi16(bb, 3));
            // Alpha 255 must take the copy value: blending 248 over 0 gives (248 x 255) >> 8 =
            // 247, one red step lower after the cut to 5 bits. Alpha 0 lanes write back what was
            // read.
            _mm_storeu_si128(dp, Select(isZero, d, Select(isOpaque, copy, blend)));
        }
        // At most seven pixels remain, handled by the same rules as the vector lanes.
        for (; i < area.width; ++i) {
            const uint32_t s = Load32(sRow + 4 * i);
            const uint32_t alpha = s >> 24;
            uint8_t* dp = dRow + 2 * i;
            if (opaque || alpha == 255)
                Store16(dp, Copy565(s));
            else if (alpha != 0)
                Store16(dp, Blend565(s, Load16(dp), alpha));
        }
        dRow += area.destinationPitch;
        sRow += area.sourcePitch;
    }
}

// XRGB8888, four pixels per step, channels in 16-bit lanes.
void Rows8888(const Area& area, bool opaque)
{
    const __m128i top = _mm_set1_epi32(static_cast<int>(0xFF000000u)), low = _mm_set1_epi32(0xFFFFFF);
    const __m128i k256 = _mm_set1_epi16(256), zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi32(255);
    uint8_t* dRow = area.destination;
    const uint8_t* sRow = area.source;
    for (int32_t row = 0; row < area.height; ++row) {
        int32_t i = 0;
        for (; i + 4 <= area.width; i += 4) {
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sRow + 4 * i));
            __m128i* dp = reinterpret_cast<__m128i*>(dRow + 4 * i);
            const __m128i a32 = _mm_srli_epi32(s, 24);
            const __m128i isZero = _mm_cmpeq_epi32(a32, zero);
            const int zeroBits = _mm_movemask_epi8(isZero);
            if (!opaque && zeroBits == 0xFFFF)
                continue;
            // Loaded ahead of the opaque case, unlike in Rows565, because the copy value includes
            // the destination's top byte.
            const __m128i d = _mm_loadu_si128(dp);
            const __m128i copy = _mm_or_si128(s, _mm_and_si128(d, top));
            const __m128i isOpaque = _mm_cmpeq_epi32(a32, full);
            if (opaque || _mm_movemask_epi8(isOpaque) == 0xFFFF) {
                _mm_storeu_si128(dp, copy);
                continue;
            }
            // Interleaving with zero widens bytes to 16-bit lanes, two pixels per register, in the
            // order blue, green, red, alpha.
            const __m128i sLo = _mm_unpacklo_epi8(s, zero), sHi = _mm_unpackhi_epi8(s, zero);
            const __m128i dLo = _mm_unpacklo_epi8(d, zero), dHi = _mm_unpackhi_epi8(d, zero);
            // Each pixel's alpha (lane 3 of its four) in all four lanes.
            const __m128i aLo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sLo, 0xFF), 0xFF);
            const __m128i aHi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sHi, 0xFF), 0xFF);
            const __m128i bLo = _mm_srli_epi16(
                _mm_add_epi16(_mm_mullo_epi16(dLo, _mm_sub_epi16(k256, aLo)), _mm_mullo_epi16(sLo, aLo)), 8);
            const __m128i bHi = _mm_srli_epi16(
                _mm_add_epi16(_mm_mullo_epi16(dHi, _mm_sub_epi16(k256, aHi)), _mm_mullo_epi16(sHi, aHi)), 8);
            // The alpha lanes were blended along with the colours; the low mask discards that byte
            // and the destination's own is put back.
            const __m128i blend =
                _mm_or_si128(_mm_and_si128(_mm_packus_epi16(bLo, bHi), low), _mm_and_si128(d, top));
            _mm_storeu_si128(dp, Select(isZero, d, Select(isOpaque, copy, blend)));
        }
        for (; i < area.width; ++i) {
            const uint32_t s = Load32(sRow + 4 * i);
            const uint32_t alpha = s >> 24;
            uint8_t* dp = dRow + 4 * i;
            if (opaque || alpha == 255)
                Store32(dp, Copy8888(s, Load32(dp)));
            else if (alpha != 0)
                Store32(dp, Blend8888(s, Load32(dp), alpha));
        }
        dRow += area.destinationPitch;
        sRow += area.sourcePitch;
    }
}

enum class Routine { None, R565, R555, R8888, R4444, General };

// The order matters: General overwrites alpha bits while the named 16-bit rules keep them, so
// exact formats are matched before the bit-depth range. None makes the blit refuse.
Routine ChooseRoutine(const QvPixelFormat& f)
{
    if (f.Equals(PixelFormatRGB565))
        return Routine::R565;
    if (f.Equals(PixelFormatRGB555) || f.Equals(PixelFormatARGB1555))
        return Routine::R555;
    if (f.Equals(PixelFormatXRGB8888))
        return Routine::R8888;
    if (f.Equals(PixelFormatARGB4444))
        return Routine::R4444;
    if (f.palettised == 0 && f.bitsPerPixel >= 9 && f.bitsPerPixel <= 16)
        return Routine::General;
    return Routine::None;
}

} // namespace

// Null is replaced by ReadsZero, which keeps the stored pointer callable.
void SetStippleAlphaReader(StippleAlphaReader reader) { g_stippleAlphaReader.store(reader != nullptr ? reader : &ReadsZero); }

int AlphaBlendBlit(QvSurface& destination, int32_t x, int32_t y, const QvSurface& source, const QvRect* sourceRect,
                   int32_t mode)
{
    if (source.width <= 0 || source.height <= 0)
        return -1;
    if (!source.format.Equals(PixelFormatARGB8888))
        return -1;
    if (source.data == nullptr || destination.data == nullptr)
        return -1;
    QvRect area{0, 0, source.width, source.height};
    if (sourceRect != nullptr) {
        // Equal edges are not inverted and pass this test.
        if (sourceRect->right < sourceRect->left || sourceRect->bottom < sourceRect->top)
            return -1;
        if (area.Contains(*sourceRect) == 0)
            return -1;
        area = *sourceRect;
    }
    const Routine routine = ChooseRoutine(destination.format);
    if (routine == Routine::None)
        return -1;
    // Explicit opaque and stipple requests are not affected by the setting.
    if (mode == AlphaBlitBlend && g_stippleAlphaReader.load()() != 0)
        mode = AlphaBlitStipple;

    // The area in destination coordinates, clipped to the destination; in
    // 64 bits so that a far-off position cannot wrap.
    const int64_t left = x, top = y;
    const int64_t right = left + area.Width(), bottom = top + area.Height();
    const int64_t clipLeft = std::max<int64_t>(left, 0), clipTop = std::max<int64_t>(top, 0);
    const int64_t clipRight = std::min<int64_t>(right, destination.width);
    const int64_t clipBottom = std::min<int64_t>(bottom, destination.height);
    // Entirely off the destination, or empty: counts as success with nothing written.
    if (clipLeft >= clipRight || clipTop >= clipBottom)
        return 0;

    const int64_t bytes = destination.BytesPerPixel();
    Area a;
    a.destination = destination.data + clipTop * destination.pitch + clipLeft * bytes;
    // Whatever was clipped off the left or top is skipped in the source too: with x = -3 and
    // area.left = 10, drawing starts at source column 13.
    a.source = source.data + (area.top + (clipTop - top)) * source.pitch + (area.left + (clipLeft - left)) * 4;
    a.destinationPitch = destination.pitch;
    a.sourcePitch = source.pitch;
    a.width = static_cast<int32_t>(clipRight - clipLeft);
    a.height = static_cast<int32_t>(clipBottom - clipTop);
    // Distance to the last unclipped row and column. A width of 8 at x = -3 ends at right = 5, so
    // column 0 starts with counter 4, the value it would have had without clipping.
    a.firstRowCounter = bottom - 1 - clipTop;
    a.firstPixelCounter = right - 1 - clipLeft;

    const bool opaque = mode == AlphaBlitOpaque;
    switch (routine) {
    case Routine::R565:
        // Stipple exists for RGB565 alone; elsewhere the mode leaves opaque false, so those
        // formats blend.
        if (mode == AlphaBlitStipple)
            Stipple565(a);
        else
            Rows565(a, opaque);
        break;
    case Routine::R555:
        ScalarRows<2>(a, opaque, [](uint32_t s, uint32_t d) { return Copy555(s, d); }, Blend555);
        break;
    case Routine::R8888:
        Rows8888(a, opaque);
        break;
    case Routine::R4444:
        ScalarRows<2>(a, opaque, [](uint32_t s, uint32_t d) { return Copy4444(s, d); }, Blend4444);
        break;
    case Routine::General: {
        // Lives until ScalarRows returns, so the lambdas may hold it by reference.
        const General16 general(destination.format);
        ScalarRows<2>(
            a, opaque, [&](uint32_t s, uint32_t) { return general.Copy(s); },
            [&](uint32_t s, uint32_t d, uint32_t alpha) { return general.Blend(s, d, alpha); });
        break;
    }
    case Routine::None:
        break;
    }
    return 0;
}
