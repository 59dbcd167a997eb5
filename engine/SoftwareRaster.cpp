// The software triangle rasteriser: one scalar set-up for every triangle,
// then the selected span filler walks the rows.
//
// Fixed point, fixed once for every filler (the pixels of a triangle are a
// pure function of its three vertices, the bound page, the buffers' old
// contents and the parity; they do not depend on how much of the triangle
// is clipped away):
// - Positions are 28.4 (pixels x 16). A triangle whose vertices lie more
//   than 32767 units (2047 pixels) apart in x or y draws nothing.
// - Rows: a vertex's row is floor((Y - 8) / 16), a true floor; the rows
//   drawn are those whose centre lies in (y_top, y_bottom], bottom row
//   first, the lower part (below the middle vertex) before the upper one.
// - Columns: a pixel is drawn when its centre lies in [x_left, x_right).
//   Each edge's first pixel is ceil((x(y) - 8) / 16) at the row centre y,
//   computed exactly in 64-bit integers (an exact quotient-and-remainder
//   walk from row to row, started by one division at the first row drawn),
//   so triangles that share an edge draw each pixel along it once.
// - Doubled signed area D = (xb - xa)(yc - ya) - (xc - xa)(yb - ya) in
//   units of 1/256 square pixel, from the vertices in the order given.
//   D > 128: every attribute A gets per-pixel gradients
//     gx = floor(K x ((Ab - Aa)(yc - ya) - (Ac - Aa)(yb - ya)) / D),
//     gy = floor(K x ((Ac - Aa)(xb - xa) - (Ab - Aa)(xc - xa)) / D),
//   with 64-bit intermediates and divisions toward minus infinity (a
//   quotient and remainder split where K x numerator would not fit).
//   D <= 128 (slivers and the back-facing winding): every gradient is 0.
// - A pixel's value is taken from the plane through the reference vertex R
//   of its part (the vertex where the part's left edge starts: the bottom
//   vertex for the lower part and for an upper part whose left edge is the
//   long one, else the middle vertex):
//     A(pixel) = A_R + floor((gx x (16 px + 8 - X_R) + gy x (16 py + 8 - Y_R)) / 16),
//   evaluated at the first pixel drawn of each row; along the row A steps by
//   gx. With zero gradients a part is filled with its reference vertex's
//   values.
// - Units and widths:
//   colour: four signed 16-bit lanes, channel x 128 (K = 16), gx clamped to
//     16 bits; along a row a lane starts at the saturated plane value of the
//     row's first pixel (computed even when that pixel is clipped away) and
//     steps by gx with saturating adds;
//   u and v: 32 bits, the whole page = 2^32 (texel = top 8 bits), a
//     vertex's value shifted left by 20, differences between vertices taken
//     as signed 32-bit differences of the vertex values (K = 2^24); they
//     wrap modulo 2^32;
//   depth: 16.16 (K = 2^20), the vertex's 16-bit value as the integer part;
//     it wraps modulo 2^32, i.e. the integer part at 65536.
#include "engine/SoftwareRaster.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "engine/SoftwareRasterState.h"

using namespace software_raster;

namespace {

int64_t FloorDiv(int64_t n, int64_t d) // d > 0
{
    int64_t q = n / d;
    if (n % d != 0 && n < 0)
        --q;
    return q;
}

// floor(numerator x scale / d) modulo 2^64, for d > 0, d < 2^32,
// |numerator| < 2^62 and scale <= 2^24.
uint64_t ScaledQuotient(int64_t numerator, int64_t scale, int64_t d)
{
    const int64_t q = FloorDiv(numerator, d);
    const int64_t r = numerator - q * d; // 0 .. d - 1
    return uint64_t(q) * uint64_t(scale) + uint64_t((r * scale) / d);
}

int32_t Saturate16(int64_t value) { return int32_t(std::clamp<int64_t>(value, -32768, 32767)); }

// Per-pixel starting values and steps of one span.
struct SpanStart {
    uint32_t U = 0, V = 0, Z = 0;
    alignas(8) int16_t Lane[4] = {}; // blue, green, red, alpha: channel x 128
};
struct SpanSteps {
    uint32_t DU = 0, DV = 0, DZ = 0;
    alignas(8) int16_t DL[4] = {};
    // 0, 1, 2 and 3 steps of u, v and depth (the four-pixel loop's).
    alignas(16) uint32_t U4[4] = {}, V4[4] = {}, Z4[4] = {};
};

using RowFiller = void (*)(uint32_t* colour, uint16_t* depth, int32_t count, const SpanStart& start,
                           const SpanSteps& steps, const uint32_t* page);

enum BlendMode { kOpaque, kAlphaBlend, kAdditive };
enum DepthMode { kNoDepth, kTestOnly, kTestWrite };

inline uint32_t PointSample(const uint32_t* page, uint32_t u, uint32_t v)
{
    return page[((v >> 24) << 8) | (u >> 24)];
}

// Half a texel back, then the texel and its right, lower and diagonal
// neighbours (wrapping inside the page), blended across u and then v with
// 14-bit weights.
inline uint32_t BilinearSample(const uint32_t* page, uint32_t u, uint32_t v)
{
    u -= 1u << 23;
    v -= 1u << 23;
    const uint32_t x0 = u >> 24, y0 = v >> 24;
    const uint32_t x1 = (x0 + 1) & 255u, y1 = (y0 + 1) & 255u;
    const int32_t wu = int32_t((u >> 10) & 0x3FFFu), wv = int32_t((v >> 10) & 0x3FFFu);
    const uint32_t t00 = page[(y0 << 8) | x0], t10 = page[(y0 << 8) | x1];
    const uint32_t t01 = page[(y1 << 8) | x0], t11 = page[(y1 << 8) | x1];
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t top = ((4 * Channel(t00, shift) * (16384 - wu)) >> 16) + ((4 * Channel(t10, shift) * wu) >> 16);
        const int32_t bottom =
            ((4 * Channel(t01, shift) * (16384 - wu)) >> 16) + ((4 * Channel(t11, shift) * wu) >> 16);
        const int32_t c = ((4 * top * (16384 - wv)) >> 16) + ((4 * bottom * wv) >> 16);
        result |= uint32_t(c) << shift;
    }
    return result;
}

template <bool Bilinear, int Blend, int Depth, int Parity>
void FillRow(uint32_t* colour, uint16_t* depth, int32_t count, const SpanStart& start, const SpanSteps& steps,
             const uint32_t* page)
{
    uint32_t u = start.U, v = start.V, z = start.Z;
    int32_t lane[4] = {start.Lane[0], start.Lane[1], start.Lane[2], start.Lane[3]};
    for (int32_t i = 0; i < count; ++i) {
        bool draw = true;
        const uint16_t newDepth = uint16_t(z >> 16);
        if constexpr (Depth != kNoDepth) {
            const uint16_t stored = depth[i];
            draw = Parity == 0 ? stored >= newDepth : stored <= newDepth;
        }
        if (draw) {
            const uint32_t texel = Bilinear ? BilinearSample(page, u, v) : PointSample(page, u, v);
            int32_t modulated[4];
            for (int c = 0; c < 4; ++c)
                modulated[c] = (2 * Channel(texel, 8 * c) * lane[c]) >> 16;
            if constexpr (Blend == kOpaque) {
                colour[i] = ClampChannel(modulated[0]) | ClampChannel(modulated[1]) << 8 |
                            ClampChannel(modulated[2]) << 16 | ClampChannel(modulated[3]) << 24;
                if constexpr (Depth == kTestWrite)
                    depth[i] = newDepth;
            } else if constexpr (Blend == kAdditive) {
                const uint32_t old = colour[i];
                uint32_t out = 0;
                for (int c = 0; c < 4; ++c)
                    out |= ClampChannel(Channel(old, 8 * c) + modulated[c]) << (8 * c);
                colour[i] = out;
            } else {
                const int32_t a = int32_t(texel >> 26);
                if (a == 63) {
                    colour[i] = ClampChannel(modulated[0]) | ClampChannel(modulated[1]) << 8 |
                                ClampChannel(modulated[2]) << 16 | ClampChannel(modulated[3]) << 24;
                } else if (a != 0) {
                    const int32_t factor = kBlendFactor[size_t(a)];
                    const uint32_t old = colour[i];
                    uint32_t out = 0;
                    for (int c = 0; c < 4; ++c)
                        out |= ClampChannel(BlendChannel(4 * modulated[c], Channel(old, 8 * c), factor)) << (8 * c);
                    colour[i] = out;
                }
            }
        }
        u += steps.DU;
        v += steps.DV;
        z += steps.DZ;
        for (int c = 0; c < 4; ++c)
            lane[c] = std::clamp(lane[c] + steps.DL[c], -32768, 32767);
    }
}

// The same row with SSE2 (part of every x86-64 processor), one pixel a
// step, the four lanes in one register: pmulhw is (a x b) >> 16 with an
// arithmetic shift, paddsw the saturating lane step and packuswb the clamp
// to 0..255, so every pixel equals the plain loop's (a test compares them).
// For each 6-bit alpha: F(a) in four words, then 16384 - F(a) in four.
struct BlendFactorWords {
    alignas(16) int16_t Words[64][8];
    BlendFactorWords()
    {
        for (int a = 0; a < 64; ++a)
            for (int w = 0; w < 4; ++w) {
                Words[a][w] = int16_t(kBlendFactor[size_t(a)]);
                Words[a][w + 4] = int16_t(16384 - kBlendFactor[size_t(a)]);
            }
    }
};
const BlendFactorWords g_blendFactorWords;

inline __m128i Unpack(uint32_t pixel) { return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(pixel)), _mm_setzero_si128()); }
inline uint32_t Pack(__m128i words) { return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, words))); }

inline __m128i BilinearSampleWords(const uint32_t* page, uint32_t u, uint32_t v)
{
    u -= 1u << 23;
    v -= 1u << 23;
    const uint32_t x0 = u >> 24, y0 = v >> 24;
    const uint32_t x1 = (x0 + 1) & 255u, y1 = (y0 + 1) & 255u;
    // Both weights from one move: words [wu, wv, ...], each broadcast.
    const __m128i weights = _mm_cvtsi32_si128(int32_t(((u >> 10) & 0x3FFFu) | ((v >> 10) & 0x3FFFu) << 16));
    const __m128i wu = _mm_shuffle_epi32(_mm_shufflelo_epi16(weights, 0x00), 0x00);
    const __m128i wv = _mm_shuffle_epi32(_mm_shufflelo_epi16(weights, 0x55), 0x00);
    const __m128i whole = _mm_set1_epi16(16384);
    const __m128i zero = _mm_setzero_si128();
    // Each row's texel and its right neighbour side by side (one load but at
    // the page's right edge, where the neighbour wraps to column 0).
    __m128i upperPair, lowerPair;
    if (x0 != 255) {
        upperPair = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(page + ((y0 << 8) | x0)));
        lowerPair = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(page + ((y1 << 8) | x0)));
    } else {
        upperPair = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int32_t(page[(y0 << 8) | x0])),
                                       _mm_cvtsi32_si128(int32_t(page[(y0 << 8) | x1])));
        lowerPair = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int32_t(page[(y1 << 8) | x0])),
                                       _mm_cvtsi32_si128(int32_t(page[(y1 << 8) | x1])));
    }
    // Across u: [texel | neighbour] x [16384 - wu | wu], halves summed.
    const __m128i uShares = _mm_unpacklo_epi64(_mm_sub_epi16(whole, wu), wu);
    const __m128i upperMix = _mm_mulhi_epi16(_mm_slli_epi16(_mm_unpacklo_epi8(upperPair, zero), 2), uShares);
    const __m128i lowerMix = _mm_mulhi_epi16(_mm_slli_epi16(_mm_unpacklo_epi8(lowerPair, zero), 2), uShares);
    // [upper row | lower row], then across v likewise.
    const __m128i rows = _mm_add_epi16(_mm_unpacklo_epi64(upperMix, lowerMix), _mm_unpackhi_epi64(upperMix, lowerMix));
    const __m128i vMix = _mm_mulhi_epi16(_mm_slli_epi16(rows, 2), _mm_unpacklo_epi64(_mm_sub_epi16(whole, wv), wv));
    return _mm_add_epi16(vMix, _mm_srli_si128(vMix, 8));
}

// Four pixels a step for the opaque point-sampled fillers (the bulk of a
// scene): u, v and depth in four 32-bit lanes, the colour lanes of pixels
// 0 and 1 in one register and of 2 and 3 in another, each advanced by four
// saturating steps (four saturating adds of one step equal the four single
// steps the plain loop takes, since a lane that saturates stays there).
// The depth test runs on four 16-bit values at once (unsigned compare by
// flipping the sign bits); pixels that fail keep their colour and depth.
// The last one to three pixels of a row go through a copy of four, with
// the pixels past the row counted as failing, so that nothing past the
// row is read or written.
// Four pixels a step for the opaque point-sampled fillers (the bulk of a
// scene): u, v and depth in four 32-bit lanes, the colour lanes of pixels
// 0 and 1 in one register and of 2 and 3 in another, each advanced by four
// saturating steps (four saturating adds of one step equal the four single
// steps the plain loop takes, since a lane that saturates stays there).
// The depth test runs on four 16-bit values at once (unsigned compare by
// flipping the sign bits); pixels that fail keep their colour and depth.
// The last one to three pixels of a row are gathered into registers, the
// lanes past the row counted as failing, so that nothing past the row is
// read or written.
template <int Depth, int Parity>
void FillOpaquePointFour(uint32_t* colour, uint16_t* depth, int32_t count, const SpanStart& start,
                         const SpanSteps& steps, const uint32_t* page)
{
    auto load4 = [](const uint32_t* values) { return _mm_load_si128(reinterpret_cast<const __m128i*>(values)); };
    __m128i u4 = _mm_add_epi32(_mm_set1_epi32(int32_t(start.U)), load4(steps.U4));
    __m128i v4 = _mm_add_epi32(_mm_set1_epi32(int32_t(start.V)), load4(steps.V4));
    __m128i z4 = _mm_add_epi32(_mm_set1_epi32(int32_t(start.Z)), load4(steps.Z4));
    const __m128i du4 = _mm_set1_epi32(int32_t(4 * steps.DU)), dv4 = _mm_set1_epi32(int32_t(4 * steps.DV)),
                  dz4 = _mm_set1_epi32(int32_t(4 * steps.DZ));
    const __m128i laneStep = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(steps.DL));
    const __m128i laneSteps = _mm_unpacklo_epi64(laneStep, laneStep);
    const __m128i lane0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(start.Lane));
    const __m128i lane1 = _mm_adds_epi16(lane0, laneStep);
    const __m128i lane2 = _mm_adds_epi16(lane1, laneStep);
    const __m128i lane3 = _mm_adds_epi16(lane2, laneStep);
    __m128i lanes01 = _mm_unpacklo_epi64(lane0, lane1), lanes23 = _mm_unpacklo_epi64(lane2, lane3);
    const __m128i rowMask = _mm_set1_epi32(0xFF00), signs = _mm_set1_epi16(int16_t(0x8000));
    const __m128i zero = _mm_setzero_si128();

    // Four pixels over their old colours and depths (low four words);
    // outside: words that count as failing. False when every one failed
    // (nothing to store).
    auto four = [&](__m128i& colours, __m128i& depths, __m128i outside) {
        __m128i newDepth = _mm_srai_epi32(z4, 16);
        newDepth = _mm_packs_epi32(newDepth, newDepth); // the high halves, exactly
        __m128i fail = outside;
        if constexpr (Depth != kNoDepth) {
            const __m128i s = _mm_xor_si128(depths, signs), n = _mm_xor_si128(newDepth, signs);
            fail = _mm_or_si128(fail, Parity == 0 ? _mm_cmpgt_epi16(n, s) : _mm_cmpgt_epi16(s, n));
        }
        const int failBits = _mm_movemask_epi8(fail) & 0xFF;
        if (failBits == 0xFF)
            return false;
        const __m128i index = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v4, 16), rowMask), _mm_srli_epi32(u4, 24));
        const __m128i texels =
            _mm_setr_epi32(int32_t(page[_mm_extract_epi16(index, 0)]), int32_t(page[_mm_extract_epi16(index, 2)]),
                           int32_t(page[_mm_extract_epi16(index, 4)]), int32_t(page[_mm_extract_epi16(index, 6)]));
        const __m128i m01 = _mm_mulhi_epi16(_mm_slli_epi16(_mm_unpacklo_epi8(texels, zero), 1), lanes01);
        const __m128i m23 = _mm_mulhi_epi16(_mm_slli_epi16(_mm_unpackhi_epi8(texels, zero), 1), lanes23);
        const __m128i out = _mm_packus_epi16(m01, m23);
        if (failBits == 0) {
            colours = out;
            depths = newDepth;
        } else {
            const __m128i failWide = _mm_unpacklo_epi16(fail, fail);
            colours = _mm_or_si128(_mm_and_si128(failWide, colours), _mm_andnot_si128(failWide, out));
            depths = _mm_or_si128(_mm_and_si128(fail, depths), _mm_andnot_si128(fail, newDepth));
        }
        return true;
    };

    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i* colourAt = reinterpret_cast<__m128i*>(colour + i);
        __m128i* depthAt = reinterpret_cast<__m128i*>(depth + i);
        __m128i colours = _mm_loadu_si128(colourAt);
        __m128i depths = Depth != kNoDepth ? _mm_loadl_epi64(depthAt) : zero;
        if (four(colours, depths, zero)) {
            _mm_storeu_si128(colourAt, colours);
            if constexpr (Depth == kTestWrite)
                _mm_storel_epi64(depthAt, depths);
        }
        u4 = _mm_add_epi32(u4, du4);
        v4 = _mm_add_epi32(v4, dv4);
        z4 = _mm_add_epi32(z4, dz4);
        for (int step = 0; step < 4; ++step) {
            lanes01 = _mm_adds_epi16(lanes01, laneSteps);
            lanes23 = _mm_adds_epi16(lanes23, laneSteps);
        }
    }
    const int32_t left = count - i;
    if (left > 0) {
        uint32_t* c = colour + i;
        uint16_t* d = Depth != kNoDepth ? depth + i : nullptr;
        __m128i colours, depths = zero;
        if (left == 1) {
            colours = _mm_cvtsi32_si128(int32_t(c[0]));
            if constexpr (Depth != kNoDepth)
                depths = _mm_cvtsi32_si128(d[0]);
        } else if (left == 2) {
            colours = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c));
            if constexpr (Depth != kNoDepth)
                depths = _mm_cvtsi32_si128(int32_t(uint32_t(d[0]) | uint32_t(d[1]) << 16));
        } else {
            colours = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c)),
                                         _mm_cvtsi32_si128(int32_t(c[2])));
            if constexpr (Depth != kNoDepth)
                depths = _mm_insert_epi16(_mm_cvtsi32_si128(int32_t(uint32_t(d[0]) | uint32_t(d[1]) << 16)), d[2], 2);
        }
        // Words 0 .. left - 1 inside (0), the rest outside (all ones).
        const __m128i outside =
            _mm_cmpgt_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), _mm_set1_epi16(int16_t(left - 1)));
        if (four(colours, depths, outside)) {
            c[0] = uint32_t(_mm_cvtsi128_si32(colours));
            if (left >= 2)
                c[1] = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(colours, 4)));
            if (left == 3)
                c[2] = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(colours, 8)));
            if constexpr (Depth == kTestWrite) {
                d[0] = uint16_t(_mm_extract_epi16(depths, 0));
                if (left >= 2)
                    d[1] = uint16_t(_mm_extract_epi16(depths, 1));
                if (left == 3)
                    d[2] = uint16_t(_mm_extract_epi16(depths, 2));
            }
        }
    }
}

// Opaque filtered rows that map one texel to one pixel along a page row
// (u steps by exactly one texel, v and the colour stay): the usual 2-D
// sprite drawn at its own size. u's fraction, and so both weights, are the
// same for every pixel, and four pixels read four neighbouring pairs of
// texels from the same two page rows, so four are blended at once with the
// very steps of BilinearSampleWords and FillRowSse2 (the same products,
// shifts and sums in the same order): every pixel equals theirs. Four
// pixels whose texels wrap past the page's right edge go one by one.
void FillOpaqueBilinearAligned(uint32_t* colour, int32_t count, const SpanStart& start, const uint32_t* page)
{
    const __m128i lane = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(start.Lane));
    const __m128i lanes = _mm_unpacklo_epi64(lane, lane);
    const uint32_t u = start.U - (1u << 23);
    const uint32_t v = start.V - (1u << 23);
    const uint32_t y0 = v >> 24, y1 = (y0 + 1) & 255u;
    const int16_t wu = int16_t((u >> 10) & 0x3FFFu), wv = int16_t((v >> 10) & 0x3FFFu);
    const __m128i uLeft = _mm_set1_epi16(int16_t(16384 - wu)), uRight = _mm_set1_epi16(wu);
    const __m128i vUpper = _mm_set1_epi16(int16_t(16384 - wv)), vLower = _mm_set1_epi16(wv);
    const __m128i zero = _mm_setzero_si128();
    const uint32_t* upper = page + (y0 << 8);
    const uint32_t* lower = page + (y1 << 8);
    // Two pixels' words: texels t and their right neighbours r of both rows.
    auto two = [&](__m128i upperT, __m128i upperR, __m128i lowerT, __m128i lowerR) {
        const __m128i top = _mm_add_epi16(_mm_mulhi_epi16(_mm_slli_epi16(upperT, 2), uLeft),
                                          _mm_mulhi_epi16(_mm_slli_epi16(upperR, 2), uRight));
        const __m128i bottom = _mm_add_epi16(_mm_mulhi_epi16(_mm_slli_epi16(lowerT, 2), uLeft),
                                             _mm_mulhi_epi16(_mm_slli_epi16(lowerR, 2), uRight));
        const __m128i texel = _mm_add_epi16(_mm_mulhi_epi16(_mm_slli_epi16(top, 2), vUpper),
                                            _mm_mulhi_epi16(_mm_slli_epi16(bottom, 2), vLower));
        return _mm_mulhi_epi16(_mm_slli_epi16(texel, 1), lanes);
    };
    auto load = [](const uint32_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    // On texel centres both weights are 0: the blend gives back the texel
    // itself ((4t x 16384) >> 16 is t, the neighbours count 0), so only the
    // colour's product is left.
    const bool centred = wu == 0 && wv == 0;
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const uint32_t x = ((u >> 24) + uint32_t(i)) & 255u;
        if (centred && x <= 252) {
            const __m128i t = load(upper + x);
            const __m128i low = _mm_mulhi_epi16(_mm_slli_epi16(_mm_unpacklo_epi8(t, zero), 1), lanes);
            const __m128i high = _mm_mulhi_epi16(_mm_slli_epi16(_mm_unpackhi_epi8(t, zero), 1), lanes);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(colour + i), _mm_packus_epi16(low, high));
            continue;
        }
        if (x > 251) {
            for (int32_t k = i; k < i + 4; ++k) {
                const __m128i texel = BilinearSampleWords(page, start.U + (uint32_t(k) << 24), start.V);
                colour[k] = Pack(_mm_mulhi_epi16(_mm_slli_epi16(texel, 1), lane));
            }
            continue;
        }
        const __m128i upperT = load(upper + x), upperR = load(upper + x + 1);
        const __m128i lowerT = load(lower + x), lowerR = load(lower + x + 1);
        const __m128i low = two(_mm_unpacklo_epi8(upperT, zero), _mm_unpacklo_epi8(upperR, zero),
                                _mm_unpacklo_epi8(lowerT, zero), _mm_unpacklo_epi8(lowerR, zero));
        const __m128i high = two(_mm_unpackhi_epi8(upperT, zero), _mm_unpackhi_epi8(upperR, zero),
                                 _mm_unpackhi_epi8(lowerT, zero), _mm_unpackhi_epi8(lowerR, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(colour + i), _mm_packus_epi16(low, high));
    }
    for (; i < count; ++i) {
        const __m128i texel = BilinearSampleWords(page, start.U + (uint32_t(i) << 24), start.V);
        colour[i] = Pack(_mm_mulhi_epi16(_mm_slli_epi16(texel, 1), lane));
    }
}

template <bool Bilinear, int Blend, int Depth, int Parity>
void FillRowSse2(uint32_t* colour, uint16_t* depth, int32_t count, const SpanStart& start, const SpanSteps& steps,
                 const uint32_t* page)
{
    uint32_t u = start.U, v = start.V, z = start.Z;
    __m128i lane = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(start.Lane));
    const __m128i laneStep = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(steps.DL));
    const uint32_t du = steps.DU, dv = steps.DV, dz = steps.DZ;
    if constexpr (!Bilinear && Blend == kOpaque) {
        FillOpaquePointFour<Depth, Parity>(colour, depth, count, start, steps, page);
        return;
    }
    if constexpr (Bilinear && Blend == kOpaque && Depth == kNoDepth) {
        uint64_t laneSteps;
        std::memcpy(&laneSteps, steps.DL, sizeof laneSteps);
        if (du == 1u << 24 && dv == 0 && laneSteps == 0) {
            FillOpaqueBilinearAligned(colour, count, start, page);
            return;
        }
    }
    for (int32_t i = 0; i < count; ++i, u += du, v += dv, z += dz, lane = _mm_adds_epi16(lane, laneStep)) {
        const uint16_t newDepth = uint16_t(z >> 16);
        if constexpr (Depth != kNoDepth) {
            const uint16_t stored = depth[i];
            if (Parity == 0 ? stored < newDepth : stored > newDepth)
                continue;
        }
        __m128i texel;
        uint32_t alpha = 0;
        if constexpr (Bilinear) {
            texel = BilinearSampleWords(page, u, v);
            if constexpr (Blend == kAlphaBlend)
                alpha = uint32_t(_mm_extract_epi16(texel, 3));
        } else {
            const uint32_t t = PointSample(page, u, v);
            texel = Unpack(t);
            alpha = t >> 24;
        }
        const __m128i modulated = _mm_mulhi_epi16(_mm_slli_epi16(texel, 1), lane);
        if constexpr (Blend == kOpaque) {
            colour[i] = Pack(modulated);
            if constexpr (Depth == kTestWrite)
                depth[i] = newDepth;
        } else if constexpr (Blend == kAdditive) {
            colour[i] = Pack(_mm_add_epi16(Unpack(colour[i]), modulated));
        } else {
            const uint32_t a = alpha >> 2;
            if (a == 63) {
                colour[i] = Pack(modulated);
            } else if (a != 0) {
                // Source and destination side by side against [F | 16384 - F].
                const __m128i both = _mm_slli_epi16(_mm_unpacklo_epi64(modulated, Unpack(colour[i])), 2);
                const __m128i shares = _mm_mulhi_epi16(
                    both, _mm_load_si128(reinterpret_cast<const __m128i*>(g_blendFactorWords.Words[a])));
                colour[i] = Pack(_mm_add_epi16(shares, _mm_srli_si128(shares, 8)));
            }
        }
    }
}

// A part of a triangle, rows bottom-up, filled by one filler.
struct PartJob;
using PartFiller = void (*)(PartJob& job);
template <RowFiller Row>
void FillPart(PartJob& job);

struct FillerPair {
    PartFiller Parity[2] = {nullptr, nullptr};
    PartFiller Sse2[2] = {nullptr, nullptr};
};

template <bool Bilinear, int Blend, int Depth>
constexpr FillerPair DepthTested()
{
    return FillerPair{{FillPart<FillRow<Bilinear, Blend, Depth, 0>>, FillPart<FillRow<Bilinear, Blend, Depth, 1>>},
                      {FillPart<FillRowSse2<Bilinear, Blend, Depth, 0>>, FillPart<FillRowSse2<Bilinear, Blend, Depth, 1>>}};
}
template <bool Bilinear, int Blend>
constexpr FillerPair Plain()
{
    return FillerPair{{FillPart<FillRow<Bilinear, Blend, kNoDepth, 0>>, nullptr},
                      {FillPart<FillRowSse2<Bilinear, Blend, kNoDepth, 0>>, nullptr}};
}

// Positions 3 and 7 to 11 are never selected.
const FillerPair kDepthTestedFillers[12] = {
    DepthTested<false, kOpaque, kTestWrite>(),   DepthTested<false, kAlphaBlend, kTestOnly>(),
    DepthTested<false, kAdditive, kTestOnly>(),  FillerPair{},
    DepthTested<true, kAdditive, kTestOnly>(),   DepthTested<true, kOpaque, kTestWrite>(),
    DepthTested<true, kAlphaBlend, kTestOnly>(), FillerPair{},
    FillerPair{},                                FillerPair{},
    FillerPair{},                                FillerPair{},
};
// Position 0 is the texture-page view's; 3, 7 and 8 are never selected.
const FillerPair kPlainFillers[9] = {
    Plain<false, kOpaque>(),   Plain<false, kAlphaBlend>(), Plain<false, kAdditive>(),
    FillerPair{},              Plain<true, kAdditive>(),    Plain<true, kOpaque>(),
    Plain<true, kAlphaBlend>(), FillerPair{},               FillerPair{},
};

struct FillerChoice {
    bool DepthTested = true;
    int32_t Position = 0;
    bool HaveFlags = false;
    uint32_t Flags = 0;
    bool Filter = false;
};
FillerChoice g_choice;

// An edge walked from its lower end upward: the first pixel column whose
// centre is at or right of the edge, at the centre of the current row.
// first = ceil(N / Q) with N = (X_top - 8) x dy + dx x (16 row + 8 - Y_top),
// Q = 16 dy; Remainder = First x Q - N, in [0, Q).
struct EdgeWalk {
    int64_t First = 0;
    int64_t Remainder = 0;
    int64_t StepWhole = 0;  // floor(-16 dx / Q)
    int64_t StepRemain = 0; // -16 dx - StepWhole x Q, in [0, Q)
    int64_t Q = 1;

    void Start(int64_t xTop, int64_t yTop, int64_t xBottom, int64_t yBottom, int64_t row)
    {
        const int64_t dy = yBottom - yTop; // > 0
        const int64_t dx = xBottom - xTop;
        Q = 16 * dy;
        const int64_t n = (xTop - 8) * dy + dx * (16 * row + 8 - yTop);
        First = -FloorDiv(-n, Q);
        Remainder = First * Q - n;
        StepWhole = FloorDiv(-16 * dx, Q);
        StepRemain = -16 * dx - StepWhole * Q;
    }
    // One row up; answers all ones when First moved by StepWhole + 1,
    // else 0. Without a branch: the carry is as likely as not.
    uint64_t Step()
    {
        Remainder -= StepRemain;
        const int64_t borrow = Remainder >> 63; // -1 when negative
        Remainder += Q & borrow;
        First += StepWhole - borrow;
        return uint64_t(borrow);
    }
};

struct Plane {
    uint64_t Gx = 0; // per pixel (two's complement, modulo 2^64)
    uint64_t Gy = 0; // per row
};

enum Attribute { kBlue, kGreen, kRed, kAlpha, kU, kV, kZ, kAttributes };

int64_t VertexValue(const SoftwareVertex& vertex, int attribute)
{
    switch (attribute) {
    case kU:
        return int64_t(vertex.U);
    case kV:
        return int64_t(vertex.V);
    case kZ:
        return int64_t(vertex.Depth & 0xFFFFu);
    default:
        return int64_t((vertex.Colour >> (8 * attribute)) & 0xFFu) * 128;
    }
}

int64_t Difference(const SoftwareVertex& to, const SoftwareVertex& from, int attribute)
{
    if (attribute == kU || attribute == kV) // signed 32-bit difference
        return int64_t(int32_t(uint32_t(VertexValue(to, attribute)) - uint32_t(VertexValue(from, attribute))));
    return VertexValue(to, attribute) - VertexValue(from, attribute);
}

struct PartJob {
    EdgeWalk Left, Right;      // started at FirstRow
    int64_t FirstRow = 0;      // the bottom row drawn
    int64_t LastRow = 0;       // the top row drawn (<= FirstRow)
    int64_t Width = 0;         // the target's
    uint32_t* Colour = nullptr;
    int64_t ColourStride = 0;  // pixels
    uint16_t* Depth = nullptr;
    int64_t DepthStride = 0;   // values
    const uint32_t* Page = nullptr;
    // The plane through the part's reference vertex R, per attribute:
    // A(px, row) = floor(T / 16) with
    // T = 16 Base_R + Gx x (16 px + 8 - X_R) + Gy x (16 row + 8 - Y_R)
    // (modulo 2^64), kept at the left edge's first pixel of the current
    // row: a row up it moves by Advance (one row up plus StepWhole pixels)
    // and by Gx16 more when the edge's carry moves it one pixel further.
    // (Every entry is set before a part is filled.)
    uint64_t T[kAttributes];
    uint64_t Gx16[kAttributes];
    uint64_t Advance[kAttributes];
    SpanSteps Steps;
};

template <RowFiller Row>
void FillPart(PartJob& job)
{
    for (int64_t row = job.FirstRow; row >= job.LastRow; --row) {
        const int64_t xs = job.Left.First;
        const int64_t x0 = std::max<int64_t>(xs, 0);
        const int64_t x1 = std::min<int64_t>(job.Right.First, job.Width);
        if (x0 < x1) {
            SpanStart start;
            // A lane walks from the span's own first pixel (left of the
            // buffer when clipped), saturating; its value at x0 is that
            // walk's, so clipping changes no visible pixel.
            uint64_t lanes = 0;
            for (int c = 0; c < 4; ++c) {
                const int32_t first = Saturate16(int64_t(job.T[c]) >> 4);
                const int32_t lane = x0 == xs ? first : Saturate16(first + (x0 - xs) * int64_t(job.Steps.DL[c]));
                lanes |= uint64_t(uint16_t(lane)) << (16 * c);
            }
            // One store of all four, so that the filler's 8-byte load of
            // them is forwarded from it.
            std::memcpy(start.Lane, &lanes, sizeof lanes);
            if (x0 == xs) {
                start.U = uint32_t(job.T[kU] >> 4);
                start.V = uint32_t(job.T[kV] >> 4);
                start.Z = uint32_t(job.T[kZ] >> 4);
            } else {
                const uint64_t skip = uint64_t(x0 - xs);
                start.U = uint32_t((job.T[kU] + job.Gx16[kU] * skip) >> 4);
                start.V = uint32_t((job.T[kV] + job.Gx16[kV] * skip) >> 4);
                start.Z = uint32_t((job.T[kZ] + job.Gx16[kZ] * skip) >> 4);
            }
            Row(job.Colour + row * job.ColourStride + x0, job.Depth ? job.Depth + row * job.DepthStride + x0 : nullptr,
                int32_t(x1 - x0), start, job.Steps, job.Page);
        }
        const uint64_t carry = job.Left.Step();
        job.Right.Step();
        for (int attribute = 0; attribute < kAttributes; ++attribute)
            job.T[attribute] += job.Advance[attribute] + (job.Gx16[attribute] & carry);
    }
}

void Rasterise(const SoftwareVertex* a, const SoftwareVertex* b, const SoftwareVertex* c, bool withDepth)
{
    const RasterState& target = g_raster;
    if (!a || !b || !c || !target.TexelBase || !target.Colour || target.Width <= 0 || target.Height <= 0)
        return;
    PartFiller filler;
    if (g_choice.DepthTested) {
        if (!target.Depth)
            return;
        const FillerPair& pair = kDepthTestedFillers[g_choice.Position];
        filler = (g_raster.PlainLoops ? pair.Parity : pair.Sse2)[target.DepthParity & 1];
    } else {
        const FillerPair& pair = kPlainFillers[g_choice.Position];
        filler = g_raster.PlainLoops ? pair.Parity[0] : pair.Sse2[0];
    }
    if (!filler)
        return;

    const int64_t xs[3] = {a->X, b->X, c->X}, ys[3] = {a->Y, b->Y, c->Y};
    if (*std::max_element(xs, xs + 3) - *std::min_element(xs, xs + 3) > 32767 ||
        *std::max_element(ys, ys + 3) - *std::min_element(ys, ys + 3) > 32767)
        return;

    // Top (smallest Y), middle, bottom; ties keep the order given.
    const SoftwareVertex* sorted[3] = {a, b, c};
    if (sorted[1]->Y < sorted[0]->Y)
        std::swap(sorted[0], sorted[1]);
    if (sorted[2]->Y < sorted[1]->Y) {
        std::swap(sorted[1], sorted[2]);
        if (sorted[1]->Y < sorted[0]->Y)
            std::swap(sorted[0], sorted[1]);
    }
    const SoftwareVertex& top = *sorted[0];
    const SoftwareVertex& middle = *sorted[1];
    const SoftwareVertex& bottom = *sorted[2];
    const int64_t rowTop = FloorDiv(int64_t(top.Y) - 8, 16);
    const int64_t rowMiddle = FloorDiv(int64_t(middle.Y) - 8, 16);
    const int64_t rowBottom = FloorDiv(int64_t(bottom.Y) - 8, 16);
    if (rowBottom == rowTop || rowBottom < 0 || rowTop >= target.Height - 1)
        return;

    // Gradients.
    Plane planes[kAttributes];
    const int64_t dx1 = int64_t(b->X) - a->X, dy1 = int64_t(b->Y) - a->Y;
    const int64_t dx2 = int64_t(c->X) - a->X, dy2 = int64_t(c->Y) - a->Y;
    const int64_t area = dx1 * dy2 - dx2 * dy1;
    if (area > 128) {
        for (int attribute = 0; attribute < kAttributes; ++attribute) {
            if (attribute == kZ && !withDepth)
                continue;
            const int64_t d1 = Difference(*b, *a, attribute), d2 = Difference(*c, *a, attribute);
            if (d1 == 0 && d2 == 0)
                continue;
            const int64_t numX = d1 * dy2 - d2 * dy1;
            const int64_t numY = d2 * dx1 - d1 * dx2;
            Plane& plane = planes[attribute];
            if (attribute < 4) {
                plane.Gx = uint64_t(int64_t(Saturate16(FloorDiv(16 * numX, area))));
                plane.Gy = uint64_t(FloorDiv(16 * numY, area));
            } else {
                const int64_t scale = attribute == kZ ? int64_t(1) << 20 : int64_t(1) << 24;
                plane.Gx = ScaledQuotient(numX, scale, area);
                plane.Gy = ScaledQuotient(numY, scale, area);
            }
        }
    }
    SpanSteps steps;
    for (int lane = 0; lane < 4; ++lane)
        steps.DL[lane] = int16_t(int64_t(planes[lane].Gx));
    steps.DU = uint32_t(planes[kU].Gx);
    steps.DV = uint32_t(planes[kV].Gx);
    steps.DZ = uint32_t(planes[kZ].Gx);
    for (uint32_t k = 0; k < 4; ++k) {
        steps.U4[k] = k * steps.DU;
        steps.V4[k] = k * steps.DV;
        steps.Z4[k] = k * steps.DZ;
    }

    // Is the middle vertex left of the long edge (bottom to top)?
    const bool middleLeft = (int64_t(middle.X) - bottom.X) * (int64_t(bottom.Y) - top.Y) <
                            (int64_t(top.X) - bottom.X) * (int64_t(bottom.Y) - middle.Y);

    auto fillPart = [&](int64_t lowRow, int64_t highRow, const SoftwareVertex& shortTop,
                        const SoftwareVertex& shortBottom, const SoftwareVertex& reference) {
        // Rows highRow (bottom) up to lowRow, clipped to the target.
        PartJob job;
        job.FirstRow = std::min<int64_t>(highRow, target.Height - 1);
        job.LastRow = std::max<int64_t>(lowRow, 0);
        if (job.FirstRow < job.LastRow)
            return;
        EdgeWalk longEdge, shortEdge;
        longEdge.Start(top.X, top.Y, bottom.X, bottom.Y, job.FirstRow);
        shortEdge.Start(shortTop.X, shortTop.Y, shortBottom.X, shortBottom.Y, job.FirstRow);
        job.Left = middleLeft ? shortEdge : longEdge;
        job.Right = middleLeft ? longEdge : shortEdge;
        job.Width = target.Width;
        job.Colour = target.Colour;
        job.ColourStride = target.ColourPitch / 4;
        job.Depth = target.Depth;
        job.DepthStride = target.DepthPitch / 2;
        job.Page = target.TexelBase;
        job.Steps = steps;
        // T at the left edge's first pixel of the first row.
        const uint64_t dx = uint64_t(16 * job.Left.First + 8 - int64_t(reference.X));
        const uint64_t dy = uint64_t(16 * job.FirstRow + 8 - int64_t(reference.Y));
        uint64_t base[kAttributes];
        for (int c = 0; c < 4; ++c)
            base[c] = uint64_t(VertexValue(reference, c));
        base[kU] = uint64_t(uint32_t(reference.U << 20));
        base[kV] = uint64_t(uint32_t(reference.V << 20));
        base[kZ] = uint64_t((reference.Depth & 0xFFFFu) << 16);
        for (int attribute = 0; attribute < kAttributes; ++attribute) {
            const Plane& plane = planes[attribute];
            job.T[attribute] = 16 * base[attribute] + plane.Gx * dx + plane.Gy * dy;
            job.Gx16[attribute] = plane.Gx * 16;
            job.Advance[attribute] = job.Gx16[attribute] * uint64_t(job.Left.StepWhole) - plane.Gy * 16;
        }
        filler(job);
    };
    if (rowBottom > rowMiddle)
        fillPart(rowMiddle + 1, rowBottom, middle, bottom, bottom);
    if (rowMiddle > rowTop)
        fillPart(rowTop + 1, rowMiddle, top, middle, middleLeft ? middle : bottom);
}

} // namespace

void SetSoftwareTexelBase(const uint32_t* page) { g_raster.TexelBase = page; }

void SelectSpanFiller(uint32_t renderFlags, bool softwareFilter)
{
    if (g_choice.HaveFlags && g_choice.Flags == renderFlags && g_choice.Filter == softwareFilter)
        return;
    const bool depthTested = (renderFlags & 0x100u) != 0;
    int32_t position;
    if (renderFlags & 0x1u)
        position = softwareFilter ? 4 : 2;
    else if (renderFlags & 0x20u)
        position = softwareFilter ? 6 : 1;
    else
        position = softwareFilter || !depthTested ? 5 : 0;
    g_choice = FillerChoice{depthTested, position, true, renderFlags, softwareFilter};
}

void ResetSpanFiller() { g_choice = FillerChoice{}; }

void SelectSpanFillerAt(bool depthTested, int32_t position)
{
    g_choice = FillerChoice{};
    g_choice.DepthTested = depthTested;
    g_choice.Position = position;
    const int32_t size = depthTested ? 12 : 9;
    if (position < 0 || position >= size)
        g_choice.Position = 3; // an empty slot in both tables
}

void SetSoftwarePlainLoops(bool plain) { g_raster.PlainLoops = plain; }

int32_t SelectedSpanFiller(bool* depthTested)
{
    if (depthTested)
        *depthTested = g_choice.DepthTested;
    return g_choice.Position;
}

void RasteriseTriangleZ(const SoftwareVertex* a, const SoftwareVertex* b, const SoftwareVertex* c)
{
    Rasterise(a, b, c, true);
}

void RasteriseTriangle(const SoftwareVertex* a, const SoftwareVertex* b, const SoftwareVertex* c)
{
    Rasterise(a, b, c, false);
}
