#include "library/gfx/GlyphWriter.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "library/gfx/Draw.h"

namespace {

// The unpack buffer shared by every writer (main thread only). It starts at
// 2048 bytes and only grows.
std::vector<uint8_t>& GlyphScratch()
{
    static std::vector<uint8_t> scratch;
    return scratch;
}

inline uint32_t Coverage(const uint8_t* pixels, uint32_t index)
{
    const uint8_t b = pixels[index >> 1];
    return (index & 1) ? (b & 0x0F) : (b >> 4);
}

// Calls op(pixel value, coverage) for every visible glyph pixel of non-zero
// coverage and stores the value back. P is the pixel type (uint16_t or
// uint32_t).
template <class P, class Op> void WalkRun(const GlyphRun& run, const QvDrawState& state, Op op)
{
    const int32_t pitch = state.surface->pitch;
    const int32_t w = run.source.right - run.source.left;
    for (int32_t gy = run.source.top; gy < run.source.bottom; ++gy) {
        uint8_t* row = state.origin + static_cast<ptrdiff_t>(run.destination.y + gy - run.source.top) * pitch +
                       static_cast<ptrdiff_t>(run.destination.x) * static_cast<ptrdiff_t>(sizeof(P));
        uint32_t index = static_cast<uint32_t>(gy) * run.width + static_cast<uint32_t>(run.source.left);
        for (int32_t i = 0; i < w; ++i, ++index) {
            // Coverage 0 leaves the pixel alone in every writer.
            const uint32_t n = Coverage(run.pixels, index);
            if (n == 0)
                continue;
            P value;
            std::memcpy(&value, row + i * sizeof(P), sizeof(P));
            op(value, n);
            std::memcpy(row + i * sizeof(P), &value, sizeof(P));
        }
    }
}

// The font colour's channels reduced to the target's widths.
struct Channels {
    int32_t r, g, b;
};
Channels Reduce(uint32_t colour, int rBits, int gBits, int bBits)
{
    return {static_cast<int32_t>(((colour >> 16) & 0xFF) >> (8 - rBits)),
            static_cast<int32_t>(((colour >> 8) & 0xFF) >> (8 - gBits)),
            static_cast<int32_t>((colour & 0xFF) >> (8 - bBits))};
}

// M + floor(trunc(S x (K - M) x n / 15) / S) with S = 1 << scaleShift.
inline int32_t BlendChannel(int32_t m, int32_t k, uint32_t n, int scaleShift)
{
    const int64_t d = (int64_t(k - m) * (int64_t(1) << scaleShift) * int64_t(n)) / 15;
    return m + static_cast<int32_t>(d >> scaleShift);
}

// A 16- or 32-bit layout: channel positions and widths and the scale of
// each channel's blend.
struct Layout {
    int rShift, rBits, rScale;
    int gShift, gBits, gScale;
    int bShift, bBits, bScale;
    uint32_t keep; // bits left unchanged by the blend
};

constexpr Layout k555{10, 5, 3, 5, 5, 5, 0, 5, 0, 0x8000};
constexpr Layout k565{11, 5, 3, 5, 6, 5, 0, 5, 0, 0};
constexpr Layout k4444{8, 4, 8, 4, 4, 4, 0, 4, 0, 0xF000};
constexpr Layout k8888{16, 8, 16, 8, 8, 8, 0, 8, 0, 0xFF000000};

// The blended value of every channel value M at every coverage n for one
// colour, so that a pixel costs three look-ups. One set per layout, kept
// for the colour last drawn (glyphs are drawn on the main thread only).
struct BlendTables {
    bool valid = false;
    Channels colour{};
    uint8_t r[16][256];
    uint8_t g[16][256];
    uint8_t b[16][256];
};

template <const Layout& l> const BlendTables& TablesFor(const Channels& k)
{
    static BlendTables t;
    if (t.valid && t.colour.r == k.r && t.colour.g == k.g && t.colour.b == k.b)
        return t;
    for (uint32_t n = 0; n < 16; ++n) {
        for (int32_t m = 0; m < (1 << l.rBits); ++m)
            t.r[n][m] = static_cast<uint8_t>(BlendChannel(m, k.r, n, l.rScale));
        for (int32_t m = 0; m < (1 << l.gBits); ++m)
            t.g[n][m] = static_cast<uint8_t>(BlendChannel(m, k.g, n, l.gScale));
        for (int32_t m = 0; m < (1 << l.bBits); ++m)
            t.b[n][m] = static_cast<uint8_t>(BlendChannel(m, k.b, n, l.bScale));
    }
    t.colour = k;
    t.valid = true;
    return t;
}

// The blend of one channel of eight pixels at once, in 16-bit lanes: the
// same integers as BlendChannel. With S = 2^scaleShift,
// M + floor(trunc(S x (K - M) x n / 15) / S) is floor(N / 15) with
// N = M x (15 - n) + K x n when K >= M, and floor((N + c) / 15) when K < M,
// where c = ceil(15 / S) - 1: 14 for S = 1 (the trunc then rounds toward M),
// 1 for S = 8, 0 from S = 16 on (a plain floor). N + c <= 3839, for which
// the multiply-high by 4370 (65536 / 15, rounded up) divides exactly.
constexpr int16_t NegativeBias(int scaleShift)
{
    const int64_t s = int64_t(1) << scaleShift;
    return static_cast<int16_t>((15 + s - 1) / s - 1);
}

// kn = K x n and rest = 15 - n, both per lane.
template <bool Biased> inline __m128i BlendLanes(__m128i m, __m128i k, __m128i kn, __m128i rest, __m128i bias)
{
    __m128i sum = _mm_add_epi16(_mm_mullo_epi16(m, rest), kn);
    if constexpr (Biased)
        sum = _mm_add_epi16(sum, _mm_and_si128(_mm_cmpgt_epi16(m, k), bias));
    return _mm_mulhi_epu16(sum, _mm_set1_epi16(4370));
}

// The colour and biases of one layout, as lanes.
struct BlendLanesOf {
    __m128i kr, kg, kb, br, bg, bb;
};

template <const Layout& l> BlendLanesOf LanesFor(const Channels& k)
{
    return {_mm_set1_epi16(static_cast<int16_t>(k.r)),  _mm_set1_epi16(static_cast<int16_t>(k.g)),
            _mm_set1_epi16(static_cast<int16_t>(k.b)),  _mm_set1_epi16(NegativeBias(l.rScale)),
            _mm_set1_epi16(NegativeBias(l.gScale)),     _mm_set1_epi16(NegativeBias(l.bScale))};
}

// Eight 16-bit pixels.
template <const Layout& l> inline __m128i Blend8(__m128i p, __m128i n, const BlendLanesOf& c)
{
    const __m128i rMask = _mm_set1_epi16(static_cast<int16_t>((1 << l.rBits) - 1));
    const __m128i gMask = _mm_set1_epi16(static_cast<int16_t>((1 << l.gBits) - 1));
    const __m128i bMask = _mm_set1_epi16(static_cast<int16_t>((1 << l.bBits) - 1));
    const __m128i rest = _mm_sub_epi16(_mm_set1_epi16(15), n);
    const __m128i r = BlendLanes<NegativeBias(l.rScale) != 0>(_mm_and_si128(_mm_srli_epi16(p, l.rShift), rMask), c.kr,
                                                               _mm_mullo_epi16(c.kr, n), rest, c.br);
    const __m128i g = BlendLanes<NegativeBias(l.gScale) != 0>(_mm_and_si128(_mm_srli_epi16(p, l.gShift), gMask), c.kg,
                                                               _mm_mullo_epi16(c.kg, n), rest, c.bg);
    const __m128i b = BlendLanes<NegativeBias(l.bScale) != 0>(_mm_and_si128(_mm_srli_epi16(p, l.bShift), bMask), c.kb,
                                                               _mm_mullo_epi16(c.kb, n), rest, c.bb);
    const __m128i keep = _mm_and_si128(p, _mm_set1_epi16(static_cast<int16_t>(l.keep)));
    return _mm_or_si128(_mm_or_si128(keep, _mm_slli_epi16(r, l.rShift)),
                        _mm_or_si128(_mm_slli_epi16(g, l.gShift), _mm_slli_epi16(b, l.bShift)));
}

// Eight 32-bit pixels, in two registers; the channels go through 16-bit lanes.
inline void Blend8x32(__m128i& p0, __m128i& p1, __m128i n, const BlendLanesOf& c)
{
    const __m128i byte = _mm_set1_epi32(0xFF);
    auto channel = [&](int shift) {
        return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(p0, shift), byte), _mm_and_si128(_mm_srli_epi32(p1, shift), byte));
    };
    const __m128i rest = _mm_sub_epi16(_mm_set1_epi16(15), n);
    const __m128i r = BlendLanes<NegativeBias(k8888.rScale) != 0>(channel(16), c.kr, _mm_mullo_epi16(c.kr, n), rest, c.br);
    const __m128i g = BlendLanes<NegativeBias(k8888.gScale) != 0>(channel(8), c.kg, _mm_mullo_epi16(c.kg, n), rest, c.bg);
    const __m128i b = BlendLanes<NegativeBias(k8888.bScale) != 0>(channel(0), c.kb, _mm_mullo_epi16(c.kb, n), rest, c.bb);
    // Back to 32-bit lanes: green over blue in the low halves, red in the high.
    const __m128i gb = _mm_or_si128(_mm_slli_epi16(g, 8), b);
    const __m128i keep = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    p0 = _mm_or_si128(_mm_and_si128(p0, keep), _mm_unpacklo_epi16(gb, r));
    p1 = _mm_or_si128(_mm_and_si128(p1, keep), _mm_unpackhi_epi16(gb, r));
}

// Coverage nibbles index .. index + 7 of a glyph's pixels (bytes in all) as
// eight 16-bit lanes, read straight from the packed nibbles: spreading them
// through a byte buffer first would make each eight-byte read wait for the
// single-byte stores before it.
inline __m128i LoadCoverage(const uint8_t* pixels, uint32_t index, size_t bytes)
{
    const size_t at = index >> 1;
    uint64_t packed = 0;
    if (bytes - at >= 8)
        std::memcpy(&packed, pixels + at, 8);
    else
        std::memcpy(&packed, pixels + at, bytes - at); // the glyph's last bytes
    const __m128i b = _mm_cvtsi64_si128(static_cast<int64_t>(packed));
    const __m128i low = _mm_set1_epi8(0x0F);
    // Even nibbles are the high halves: interleaved, the nibbles are in order.
    __m128i n = _mm_unpacklo_epi8(_mm_and_si128(_mm_srli_epi16(b, 4), low), _mm_and_si128(b, low));
    if (index & 1)
        n = _mm_srli_si128(n, 1);
    return _mm_unpacklo_epi8(n, _mm_setzero_si128());
}

template <class P, const Layout& l> struct EightPixels {
    __m128i a, b; // b used by 32-bit pixels only
    static EightPixels Load(const uint8_t* p)
    {
        EightPixels e;
        e.a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        e.b = sizeof(P) == 4 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)) : _mm_setzero_si128();
        return e;
    }
    void Blend(__m128i n, const BlendLanesOf& c)
    {
        if constexpr (sizeof(P) == 2)
            a = Blend8<l>(a, n, c);
        else
            Blend8x32(a, b, n, c);
    }
    void Store(uint8_t* p) const
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a);
        if constexpr (sizeof(P) == 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), b);
    }
};

// Where a glyph's visible rows go, for the row loops.
struct BlendRows {
    uint8_t* firstRow;     // target pixel of the first visible glyph pixel
    ptrdiff_t pitch;
    uint32_t firstIndex;   // nibble index of that glyph pixel
    uint32_t glyphWidth;   // nibbles from one glyph row to the next
    int32_t rows, width;   // visible rows, and visible pixels of a row (8 or more)
    size_t bytes;          // bytes of packed coverage that may be read
};

// Each row eight pixels at a time. The last eight end at the row's end and
// may overlap the group before: they are loaded and blended before anything
// is stored, so every pixel is blended once from its old value.
template <class P, const Layout& l> void BlendRowsSse2(const GlyphRun& run, const BlendRows& g, const BlendLanesOf& lanes)
{
    const int32_t last = g.width - 8;
    for (int32_t y = 0; y < g.rows; ++y) {
        uint8_t* row = g.firstRow + y * g.pitch;
        const uint32_t index = g.firstIndex + static_cast<uint32_t>(y) * g.glyphWidth;
        EightPixels<P, l> tail = EightPixels<P, l>::Load(row + last * sizeof(P));
        tail.Blend(LoadCoverage(run.pixels, index + static_cast<uint32_t>(last), g.bytes), lanes);
        for (int32_t x = 0; x < last; x += 8) {
            EightPixels<P, l> group = EightPixels<P, l>::Load(row + x * sizeof(P));
            group.Blend(LoadCoverage(run.pixels, index + static_cast<uint32_t>(x), g.bytes), lanes);
            group.Store(row + x * sizeof(P));
        }
        tail.Store(row + last * sizeof(P));
    }
}

// The same with AVX2, on processors that have it: 16-bit targets blend two
// rows at once, one in each half of a 256-bit register; 32-bit targets blend
// eight pixels as blue-and-red and green-and-alpha pairs of 16-bit lanes
// (alpha through with weight 15 and colour 0, so it stays).
#define DEEPS_AVX2 __attribute__((target("avx2")))

struct WideLanes {
    __m256i kr, kg, kb, br, bg, bb;
};

template <bool Biased>
DEEPS_AVX2 inline __m256i BlendLanesWide(__m256i m, __m256i k, __m256i kn, __m256i rest, __m256i bias)
{
    __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(m, rest), kn);
    if constexpr (Biased)
        sum = _mm256_add_epi16(sum, _mm256_and_si256(_mm256_cmpgt_epi16(m, k), bias));
    return _mm256_mulhi_epu16(sum, _mm256_set1_epi16(4370));
}

template <const Layout& l> DEEPS_AVX2 inline __m256i Blend16Wide(__m256i p, __m256i n, const WideLanes& c)
{
    const __m256i rMask = _mm256_set1_epi16(static_cast<int16_t>((1 << l.rBits) - 1));
    const __m256i gMask = _mm256_set1_epi16(static_cast<int16_t>((1 << l.gBits) - 1));
    const __m256i bMask = _mm256_set1_epi16(static_cast<int16_t>((1 << l.bBits) - 1));
    const __m256i rest = _mm256_sub_epi16(_mm256_set1_epi16(15), n);
    const __m256i r = BlendLanesWide<NegativeBias(l.rScale) != 0>(_mm256_and_si256(_mm256_srli_epi16(p, l.rShift), rMask),
                                                                   c.kr, _mm256_mullo_epi16(c.kr, n), rest, c.br);
    const __m256i g = BlendLanesWide<NegativeBias(l.gScale) != 0>(_mm256_and_si256(_mm256_srli_epi16(p, l.gShift), gMask),
                                                                   c.kg, _mm256_mullo_epi16(c.kg, n), rest, c.bg);
    const __m256i b = BlendLanesWide<NegativeBias(l.bScale) != 0>(_mm256_and_si256(_mm256_srli_epi16(p, l.bShift), bMask),
                                                                   c.kb, _mm256_mullo_epi16(c.kb, n), rest, c.bb);
    const __m256i keep = _mm256_and_si256(p, _mm256_set1_epi16(static_cast<int16_t>(l.keep)));
    return _mm256_or_si256(_mm256_or_si256(keep, _mm256_slli_epi16(r, l.rShift)),
                           _mm256_or_si256(_mm256_slli_epi16(g, l.gShift), _mm256_slli_epi16(b, l.bShift)));
}

DEEPS_AVX2 inline __m256i Pair(__m128i low, __m128i high)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// Eight 16-bit pixels at x of rows a and b, in the two halves.
DEEPS_AVX2 inline __m256i LoadRowPair(const uint8_t* a, const uint8_t* b, int32_t x)
{
    return Pair(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 2 * x)),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 2 * x)));
}

DEEPS_AVX2 inline void StoreRowPair(uint8_t* a, uint8_t* b, int32_t x, __m256i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a + 2 * x), _mm256_castsi256_si128(v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b + 2 * x), _mm256_extracti128_si256(v, 1));
}

DEEPS_AVX2 inline __m256i CoveragePair(const uint8_t* pixels, uint32_t ia, uint32_t ib, int32_t x, size_t bytes)
{
    return Pair(LoadCoverage(pixels, ia + static_cast<uint32_t>(x), bytes),
                LoadCoverage(pixels, ib + static_cast<uint32_t>(x), bytes));
}

template <const Layout& l> DEEPS_AVX2 void BlendRows16Wide(const GlyphRun& run, const BlendRows& g, const Channels& k)
{
    const WideLanes c{_mm256_set1_epi16(static_cast<int16_t>(k.r)), _mm256_set1_epi16(static_cast<int16_t>(k.g)),
                      _mm256_set1_epi16(static_cast<int16_t>(k.b)), _mm256_set1_epi16(NegativeBias(l.rScale)),
                      _mm256_set1_epi16(NegativeBias(l.gScale)),    _mm256_set1_epi16(NegativeBias(l.bScale))};
    const int32_t last = g.width - 8;
    int32_t y = 0;
    for (; y + 1 < g.rows; y += 2) {
        uint8_t* a = g.firstRow + y * g.pitch;
        uint8_t* b = a + g.pitch;
        const uint32_t ia = g.firstIndex + static_cast<uint32_t>(y) * g.glyphWidth, ib = ia + g.glyphWidth;
        const __m256i tail = Blend16Wide<l>(LoadRowPair(a, b, last), CoveragePair(run.pixels, ia, ib, last, g.bytes), c);
        for (int32_t x = 0; x < last; x += 8)
            StoreRowPair(a, b, x, Blend16Wide<l>(LoadRowPair(a, b, x), CoveragePair(run.pixels, ia, ib, x, g.bytes), c));
        StoreRowPair(a, b, last, tail);
    }
    if (y < g.rows) {
        BlendRows one = g;
        one.firstRow += y * g.pitch;
        one.firstIndex += static_cast<uint32_t>(y) * g.glyphWidth;
        one.rows = 1;
        BlendRowsSse2<uint16_t, l>(run, one, LanesFor<l>(k));
    }
}

DEEPS_AVX2 inline __m256i Blend32Wide(__m256i p, __m128i n8, const WideLanes& c)
{
    // Coverage twice per pixel, and its complement, for the lane pairs.
    const __m256i n = Pair(_mm_unpacklo_epi16(n8, n8), _mm_unpackhi_epi16(n8, n8));
    const __m256i rest = _mm256_sub_epi16(_mm256_set1_epi16(15), n);
    const __m256i low = _mm256_set1_epi32(0x0000FFFF);
    const __m256i pairMask = _mm256_set1_epi32(0x00FF00FF);
    const __m256i br = _mm256_and_si256(p, pairMask);
    const __m256i ga = _mm256_and_si256(_mm256_srli_epi16(p, 8), pairMask);
    // c.kr holds the blue-red colour pairs, c.br their biases, c.kg green
    // over a zero alpha colour.
    const __m256i newBr = BlendLanesWide<true>(br, c.kr, _mm256_mullo_epi16(c.kr, n), rest, c.br);
    const __m256i restGa = _mm256_or_si256(_mm256_and_si256(rest, low), _mm256_set1_epi32(15 << 16));
    const __m256i newGa = BlendLanesWide<false>(ga, c.kg, _mm256_mullo_epi16(c.kg, n), restGa, c.bg);
    return _mm256_or_si256(newBr, _mm256_slli_epi16(newGa, 8));
}

DEEPS_AVX2 void BlendRows32Wide(const GlyphRun& run, const BlendRows& g, const Channels& k)
{
    static_assert(NegativeBias(k8888.rScale) == 0 && NegativeBias(k8888.gScale) == 0);
    WideLanes c;
    c.kr = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(k.b) | (static_cast<uint32_t>(k.r) << 16)));
    c.br = _mm256_set1_epi32(NegativeBias(k8888.bScale));
    c.kg = _mm256_set1_epi32(k.g);
    c.bg = _mm256_setzero_si256();
    c.kb = c.bb = _mm256_setzero_si256();
    const int32_t last = g.width - 8;
    for (int32_t y = 0; y < g.rows; ++y) {
        uint8_t* row = g.firstRow + y * g.pitch;
        const uint32_t index = g.firstIndex + static_cast<uint32_t>(y) * g.glyphWidth;
        const __m256i tail = Blend32Wide(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 4 * last)),
                                         LoadCoverage(run.pixels, index + static_cast<uint32_t>(last), g.bytes), c);
        for (int32_t x = 0; x < last; x += 8)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + 4 * x),
                                Blend32Wide(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 4 * x)),
                                            LoadCoverage(run.pixels, index + static_cast<uint32_t>(x), g.bytes), c));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + 4 * last), tail);
    }
}

// With AVX-512 (word masks and 128- and 256-bit forms), a row of up to 16
// pixels is one masked load, blend and masked store, with nothing to overlap:
// 16-bit targets two rows at once in the halves of a 512-bit register,
// 32-bit targets one row of 16 pixels.
#define DEEPS_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))

template <bool Biased>
DEEPS_AVX512 inline __m512i BlendLanes512(__m512i m, __m512i k, __m512i kn, __m512i rest, __m512i bias)
{
    __m512i sum = _mm512_add_epi16(_mm512_mullo_epi16(m, rest), kn);
    if constexpr (Biased)
        sum = _mm512_mask_add_epi16(sum, _mm512_cmpgt_epi16_mask(m, k), sum, bias);
    return _mm512_mulhi_epu16(sum, _mm512_set1_epi16(4370));
}

// Coverage nibbles index .. index + 15 as sixteen 16-bit lanes, reading no
// byte past the glyph's.
DEEPS_AVX512 inline __m256i LoadCoverage16(const uint8_t* pixels, uint32_t index, size_t bytes)
{
    const size_t at = index >> 1, available = bytes - at;
    const __mmask16 inGlyph = available >= 16 ? __mmask16(0xFFFF) : static_cast<__mmask16>((1u << available) - 1);
    const __m128i b = _mm_maskz_loadu_epi8(inGlyph, pixels + at);
    const __m128i low = _mm_set1_epi8(0x0F);
    const __m128i high = _mm_and_si128(_mm_srli_epi16(b, 4), low), lowNibbles = _mm_and_si128(b, low);
    // Even nibbles are the high halves: interleaved, the nibbles are in order.
    const __m128i first = _mm_unpacklo_epi8(high, lowNibbles), next = _mm_unpackhi_epi8(high, lowNibbles);
    return _mm256_cvtepu8_epi16((index & 1) ? _mm_alignr_epi8(next, first, 1) : first);
}

// Two 256-bit values as the halves of one 512-bit value. (The zeroing forms
// of the intrinsics throughout: g++ 12 warns of the undefined upper lanes
// that the plain forms start from.)
DEEPS_AVX512 inline __m512i Halves(__m256i low, __m256i high)
{
    return _mm512_maskz_inserti64x4(0xFF, _mm512_maskz_inserti64x4(0xFF, _mm512_setzero_si512(), low, 0), high, 1);
}

template <const Layout& l> DEEPS_AVX512 inline __m512i Blend16Of512(__m512i p, __m512i n, const Channels& k)
{
    const __m512i kr = _mm512_set1_epi16(static_cast<int16_t>(k.r)), kg = _mm512_set1_epi16(static_cast<int16_t>(k.g)),
                  kb = _mm512_set1_epi16(static_cast<int16_t>(k.b));
    const __m512i rest = _mm512_sub_epi16(_mm512_set1_epi16(15), n);
    const __m512i r = BlendLanes512<NegativeBias(l.rScale) != 0>(
        _mm512_and_si512(_mm512_srli_epi16(p, l.rShift), _mm512_set1_epi16(static_cast<int16_t>((1 << l.rBits) - 1))), kr,
        _mm512_mullo_epi16(kr, n), rest, _mm512_set1_epi16(NegativeBias(l.rScale)));
    const __m512i g = BlendLanes512<NegativeBias(l.gScale) != 0>(
        _mm512_and_si512(_mm512_srli_epi16(p, l.gShift), _mm512_set1_epi16(static_cast<int16_t>((1 << l.gBits) - 1))), kg,
        _mm512_mullo_epi16(kg, n), rest, _mm512_set1_epi16(NegativeBias(l.gScale)));
    const __m512i b = BlendLanes512<NegativeBias(l.bScale) != 0>(
        _mm512_and_si512(_mm512_srli_epi16(p, l.bShift), _mm512_set1_epi16(static_cast<int16_t>((1 << l.bBits) - 1))), kb,
        _mm512_mullo_epi16(kb, n), rest, _mm512_set1_epi16(NegativeBias(l.bScale)));
    const __m512i keep = _mm512_and_si512(p, _mm512_set1_epi16(static_cast<int16_t>(l.keep)));
    return _mm512_or_si512(_mm512_or_si512(keep, _mm512_slli_epi16(r, l.rShift)),
                           _mm512_or_si512(_mm512_slli_epi16(g, l.gShift), _mm512_slli_epi16(b, l.bShift)));
}

template <const Layout& l> DEEPS_AVX512 void BlendRows16Of512(const GlyphRun& run, const BlendRows& g, const Channels& k)
{
    for (int32_t y = 0; y < g.rows; y += 2) {
        const bool pair = y + 1 < g.rows;
        uint8_t* a = g.firstRow + y * g.pitch;
        uint8_t* b = pair ? a + g.pitch : a;
        const uint32_t ia = g.firstIndex + static_cast<uint32_t>(y) * g.glyphWidth;
        const uint32_t ib = pair ? ia + g.glyphWidth : ia;
        for (int32_t x = 0; x < g.width; x += 16) {
            const int32_t count = std::min(16, g.width - x);
            const __mmask16 inRow = static_cast<__mmask16>((1u << count) - 1);
            const __m512i p = Halves(_mm256_maskz_loadu_epi16(inRow, a + 2 * x), _mm256_maskz_loadu_epi16(inRow, b + 2 * x));
            const __m512i n = Halves(LoadCoverage16(run.pixels, ia + static_cast<uint32_t>(x), g.bytes),
                                     LoadCoverage16(run.pixels, ib + static_cast<uint32_t>(x), g.bytes));
            const __m512i v = Blend16Of512<l>(p, n, k);
            _mm256_mask_storeu_epi16(a + 2 * x, inRow, _mm512_maskz_extracti64x4_epi64(0xFF, v, 0));
            if (pair)
                _mm256_mask_storeu_epi16(b + 2 * x, inRow, _mm512_maskz_extracti64x4_epi64(0xFF, v, 1));
        }
    }
}

DEEPS_AVX512 void BlendRows32Of512(const GlyphRun& run, const BlendRows& g, const Channels& k)
{
    static_assert(NegativeBias(k8888.rScale) == 0 && NegativeBias(k8888.gScale) == 0);
    // Blue-red and green-alpha pairs of 16-bit lanes, as the AVX2 form.
    const __m512i kBr = _mm512_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(k.b) | (static_cast<uint32_t>(k.r) << 16)));
    const __m512i biasBr = _mm512_set1_epi32(NegativeBias(k8888.bScale));
    const __m512i kGa = _mm512_set1_epi32(k.g);
    const __m512i pairMask = _mm512_set1_epi32(0x00FF00FF);
    for (int32_t y = 0; y < g.rows; ++y) {
        uint8_t* row = g.firstRow + y * g.pitch;
        const uint32_t index = g.firstIndex + static_cast<uint32_t>(y) * g.glyphWidth;
        for (int32_t x = 0; x < g.width; x += 16) {
            const int32_t count = std::min(16, g.width - x);
            const __mmask16 inRow = static_cast<__mmask16>((1u << count) - 1);
            const __m512i p = _mm512_maskz_loadu_epi32(inRow, row + 4 * x);
            // Coverage twice per pixel, and its complement.
            const __m512i n32 =
                _mm512_maskz_cvtepu16_epi32(0xFFFF, LoadCoverage16(run.pixels, index + static_cast<uint32_t>(x), g.bytes));
            const __m512i n = _mm512_or_si512(n32, _mm512_maskz_slli_epi32(0xFFFF, n32, 16));
            const __m512i rest = _mm512_sub_epi16(_mm512_set1_epi16(15), n);
            const __m512i br = _mm512_and_si512(p, pairMask);
            const __m512i ga = _mm512_and_si512(_mm512_srli_epi16(p, 8), pairMask);
            const __m512i newBr = BlendLanes512<true>(br, kBr, _mm512_mullo_epi16(kBr, n), rest, biasBr);
            const __m512i restGa =
                _mm512_or_si512(_mm512_and_si512(rest, _mm512_set1_epi32(0x0000FFFF)), _mm512_set1_epi32(15 << 16));
            const __m512i newGa = BlendLanes512<false>(ga, kGa, _mm512_mullo_epi16(kGa, n), restGa, _mm512_setzero_si512());
            _mm512_mask_storeu_epi32(row + 4 * x, inRow, _mm512_or_si512(newBr, _mm512_slli_epi16(newGa, 8)));
        }
    }
}

int g_glyphKernelLimit = 2; // the widest kernel that may be used; tests lower it

// 0: 16-byte lanes; 1: AVX2; 2: AVX-512.
int GlyphKernelLevel()
{
    static const int level = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                     __builtin_cpu_supports("avx512vl")
                                 ? 2
                             : __builtin_cpu_supports("avx2") ? 1
                                                              : 0;
    return std::min(level, g_glyphKernelLimit);
}

template <class P, const Layout& l> int Blend(const GlyphRun& run, const QvDrawState& state)
{
    const Channels k = Reduce(run.font->GetColour().colour, l.rBits, l.gBits, l.bBits);
    constexpr uint32_t rMax = (1u << l.rBits) - 1, gMax = (1u << l.gBits) - 1, bMax = (1u << l.bBits) - 1;
    const int32_t w = run.source.right - run.source.left;
    if (w < 8) {
        // Narrower than one group of eight: three table look-ups a pixel.
        const BlendTables& t = TablesFor<l>(k);
        WalkRun<P>(run, state, [&t](P& value, uint32_t n) {
            const uint32_t v = value;
            const uint32_t r = t.r[n][(v >> l.rShift) & rMax];
            const uint32_t g = t.g[n][(v >> l.gShift) & gMax];
            const uint32_t b = t.b[n][(v >> l.bShift) & bMax];
            value = static_cast<P>((v & l.keep) | (r << l.rShift) | (g << l.gShift) | (b << l.bShift));
        });
        return 0;
    }
    BlendRows g;
    g.pitch = state.surface->pitch;
    g.firstRow = state.origin + static_cast<ptrdiff_t>(run.destination.y) * g.pitch +
                 static_cast<ptrdiff_t>(run.destination.x) * static_cast<ptrdiff_t>(sizeof(P));
    g.firstIndex = static_cast<uint32_t>(run.source.top) * run.width + static_cast<uint32_t>(run.source.left);
    g.glyphWidth = run.width;
    g.rows = run.source.bottom - run.source.top;
    g.width = w;
    g.bytes = (static_cast<size_t>(run.width) * static_cast<size_t>(run.source.bottom) + 1) / 2;
    const int level = GlyphKernelLevel();
    if (level == 2) {
        if constexpr (sizeof(P) == 2)
            BlendRows16Of512<l>(run, g, k);
        else
            BlendRows32Of512(run, g, k);
    } else if (level == 1) {
        if constexpr (sizeof(P) == 2)
            BlendRows16Wide<l>(run, g, k);
        else
            BlendRows32Wide(run, g, k);
    } else {
        BlendRowsSse2<P, l>(run, g, LanesFor<l>(k));
    }
    return 0;
}

} // namespace

int QvGlyphWriterBase::WriteOther(const GlyphRun&, const QvDrawState&) const { return -1; }

int QvGlyphWriterBase::RenderGlyph(QvPoint position, uint16_t code, QvRect* outBox, const QvFont& font) const
{
    const QvDrawState& state = GetDrawState();
    const QvSurface* target = state.surface;
    QvFontFace* face = font.PeekFace();
    if (face == nullptr || face->GetKind() != kFontFaceKindFourBit)
        return -1;
    if (target == nullptr || target->format.palettised != 0 || state.origin == nullptr)
        return -1;
    const auto* fourBit = static_cast<const QvFourBitFontFace*>(face);
    QvGlyphRecord record;
    if (!fourBit->GetGlyphRecord(code, record))
        return -1;
    if (record.character == 32) {
        if (outBox != nullptr)
            outBox->Set(position.x, position.y, position.x, position.y);
        return 0;
    }

    // Place and clip (the glyph's ClipGlyph step), in 64 bits so that no far
    // pen wraps.
    const int64_t px = int64_t(position.x) + record.xOffset;
    const int64_t py = int64_t(position.y) + record.yOffset;
    const QvRect& clip = state.clip;
    const int64_t left = std::max<int64_t>(px, clip.left);
    const int64_t top = std::max<int64_t>(py, clip.top);
    const int64_t right = std::max<int64_t>(std::min<int64_t>(px + record.width, clip.right), left);
    const int64_t bottom = std::max<int64_t>(std::min<int64_t>(py + record.height, clip.bottom), top);
    if (right == left || bottom == top)
        return -1;

    const uint8_t* pixels = record.pixels;
    if (record.packing != 0) {
        std::vector<uint8_t>& scratch = GlyphScratch();
        if (scratch.size() < std::max<size_t>(2048, record.unpackedSize))
            scratch.resize(std::max<size_t>(2048, record.unpackedSize));
        UnpackGlyphPixels(record, scratch.data(), record.unpackedSize);
        pixels = scratch.data();
    }

    GlyphRun run;
    run.destination = {static_cast<int32_t>(left), static_cast<int32_t>(top)};
    run.pixels = pixels;
    run.bytesPerRow = (record.width + 1u) / 2;
    run.source.Set(static_cast<int32_t>(left - px), static_cast<int32_t>(top - py),
                   static_cast<int32_t>(right - px), static_cast<int32_t>(bottom - py));
    run.font = &font;
    run.width = static_cast<uint8_t>(record.width);
    if (outBox != nullptr)
        outBox->Set(static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                    static_cast<int32_t>(bottom));

    const QvPixelFormat& f = target->format;
    if (f.bitsPerPixel == 32) {
        if (f.Equals(PixelFormatARGB8888) || f.Equals(PixelFormatXRGB8888))
            return Write32(run, state);
    } else if (f.bitsPerPixel == 16) {
        if (f.Equals(PixelFormatRGB565))
            return Write565(run, state);
        if (f.Equals(PixelFormatARGB1555) || f.Equals(PixelFormatRGB555))
            return Write555(run, state);
        if (f.Equals(PixelFormatARGB4444))
            return Write4444(run, state);
    }
    return WriteOther(run, state);
}

int QvBlendColourWriter::Write555(const GlyphRun& run, const QvDrawState& state) const
{
    return Blend<uint16_t, k555>(run, state);
}
int QvBlendColourWriter::Write565(const GlyphRun& run, const QvDrawState& state) const
{
    return Blend<uint16_t, k565>(run, state);
}
int QvBlendColourWriter::Write4444(const GlyphRun& run, const QvDrawState& state) const
{
    return Blend<uint16_t, k4444>(run, state);
}
int QvBlendColourWriter::Write32(const GlyphRun& run, const QvDrawState& state) const
{
    return Blend<uint32_t, k8888>(run, state);
}

int QvSolidColourWriter::Write555(const GlyphRun& run, const QvDrawState& state) const
{
    const Channels k = Reduce(run.font->GetColour().colour, 5, 5, 5);
    const uint16_t pixel = static_cast<uint16_t>(0x8000 | (k.r << 10) | (k.g << 5) | k.b);
    WalkRun<uint16_t>(run, state, [pixel](uint16_t& v, uint32_t n) {
        if (n >= 8)
            v = pixel;
    });
    return 0;
}

int QvSolidColourWriter::Write565(const GlyphRun& run, const QvDrawState& state) const
{
    const Channels k = Reduce(run.font->GetColour().colour, 5, 6, 5);
    const uint16_t pixel = static_cast<uint16_t>((k.r << 11) | (k.g << 5) | k.b);
    WalkRun<uint16_t>(run, state, [pixel](uint16_t& v, uint32_t n) {
        if (n >= 8)
            v = pixel;
    });
    return 0;
}

int QvSolidColourWriter::Write4444(const GlyphRun& run, const QvDrawState& state) const
{
    const Channels k = Reduce(run.font->GetColour().colour, 4, 4, 4);
    const uint16_t rgb = static_cast<uint16_t>((k.r << 8) | (k.g << 4) | k.b);
    WalkRun<uint16_t>(run, state, [rgb](uint16_t& v, uint32_t n) {
        if (n != 0)
            v = static_cast<uint16_t>(rgb | (n << 12));
    });
    return 0;
}

int QvSolidColourWriter::Write32(const GlyphRun& run, const QvDrawState& state) const
{
    const uint32_t rgb = run.font->GetColour().colour & 0xFFFFFF;
    WalkRun<uint32_t>(run, state, [rgb](uint32_t& v, uint32_t n) {
        if (n != 0)
            v = rgb | ((n * 17) << 24);
    });
    return 0;
}

namespace {
const QvSolidColourWriter g_solidColourWriter;
const QvBlendColourWriter g_blendColourWriter;
} // namespace

const QvGlyphWriter* const GlyphWriterTable[kGlyphWriterTableSize] = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, &g_solidColourWriter, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &g_blendColourWriter, nullptr,
};

int QvFontWriter::SetFont(const QvFont& font)
{
    m_writer = nullptr;
    const uint32_t mode = font.GetColourMode();
    const uint32_t kind = font.GetFaceKind();
    if (mode >= kFontModeUnset || kind >= kFontFaceKindNone)
        return -1;
    m_font = font;
    const uint32_t aa = font.GetAntialiasing() != 0 ? 1 : 0;
    m_writer = GlyphWriterTable[(aa * 5 + kind) * 3 + mode];
    return m_writer != nullptr ? 0 : -1;
}

int QvFontWriter::RenderGlyph(QvPoint position, uint16_t code, QvRect* outBox) const
{
    if (m_writer == nullptr)
        return -1;
    return m_writer->RenderGlyph(position, code, outBox, m_font);
}

int GlyphWriterLimitKernel(int level)
{
    const int was = g_glyphKernelLimit;
    g_glyphKernelLimit = level;
    return was;
}

int GlyphWriterKernelLevel()
{
    return GlyphKernelLevel();
}
