#include "library/gfx/RleSpriteTrueColour.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

// One sprite's rows in one target format. Row r holds rowBytes bytes of
// pixels (0 where nothing is drawn) followed by rowBytes bytes of mask (0xFF
// under every byte of a drawn pixel, else 0). When every palette pixel is a
// 32-bit value with its top bit set (the routine tables draw 32-bit sprites
// opaque, alpha 0xFF), that bit marks the drawn pixels and the mask is left
// out: the rows take half the bytes, and a 64 x 64 sprite's rows and the
// target rows they cover fit the first-level cache together.
struct RleSpriteConversion {
    const uint8_t* data = nullptr; // the record it was made from
    uint16_t width = 0;
    uint16_t height = 0;
    int bytesPerPixel = 0;
    uint64_t generation = 0; // of the palette pixels it holds
    size_t rowBytes = 0;
    bool topBitMarks = false; // no mask: the top bit of each 32-bit pixel marks it drawn
    size_t rowStride = 0;     // rowBytes, or twice that with the mask
    std::vector<uint8_t> rows;
    std::vector<uint8_t> mirroredRows; // each row reversed pixel by pixel; made at the first mirrored draw
    std::vector<uint16_t> extents;     // per row: first drawn column and one past the last (0, 0 when none)
};

namespace {

// Conversions larger than this are not kept: such a sprite is drawn pixel by
// pixel instead (both directions' rows together).
constexpr size_t kMaximumConversionBytes = size_t(32) << 20;

int g_kernelLimit = 2; // the widest kernel that may be used; tests lower it

bool Matches(const RleSpriteConversion& c, const QvRleSprite& s, int bytesPerPixel, uint64_t generation)
{
    return c.data == s.data && c.width == s.width && c.height == s.height && c.bytesPerPixel == bytesPerPixel &&
           c.generation == generation;
}

// Reads the rows as drawgeom::SpriteRows does: a literal pixel past the box's
// width (a malformed row) is left out.
std::shared_ptr<RleSpriteConversion> Convert(const QvRleSprite& s, int n, const RleSpritePalettePixels& palette)
{
    const size_t w = s.width, h = s.height;
    const size_t rowBytes = w * static_cast<size_t>(n);
    if (rowBytes * h * 4 > kMaximumConversionBytes)
        return nullptr;
    try {
        auto c = std::make_shared<RleSpriteConversion>();
        c->data = s.data;
        c->width = s.width;
        c->height = s.height;
        c->bytesPerPixel = n;
        c->generation = palette.generation;
        c->rowBytes = rowBytes;
        c->topBitMarks =
            n == 4 && std::all_of(palette.pixels, palette.pixels + 256, [](uint32_t v) { return (v >> 31) != 0; });
        c->rowStride = c->topBitMarks ? rowBytes : 2 * rowBytes;
        c->rows.assign(c->rowStride * h, 0);
        c->extents.assign(2 * h, 0);
        const uint8_t* p = s.data;
        for (size_t r = 0; r < h; ++r) {
            uint8_t* pixels = c->rows.data() + r * c->rowStride;
            uint8_t* mask = c->topBitMarks ? nullptr : pixels + rowBytes;
            size_t col = 0, first = w, end = 0;
            for (uint8_t b; (b = *p++) != 0;) {
                if (b >= 0x80) {
                    col += 256u - b;
                    continue;
                }
                const size_t drawn = col < w ? std::min<size_t>(b, w - col) : 0;
                for (size_t i = 0; i < drawn; ++i) {
                    const uint32_t v = palette.pixels[p[i]];
                    for (int k = 0; k < n; ++k)
                        pixels[(col + i) * n + k] = static_cast<uint8_t>(v >> (8 * k));
                    if (mask)
                        std::memset(mask + (col + i) * n, 0xFF, static_cast<size_t>(n));
                }
                if (drawn > 0) {
                    first = std::min(first, col);
                    end = col + drawn;
                }
                col += b;
                p += b;
            }
            if (end > 0) {
                c->extents[2 * r] = static_cast<uint16_t>(first);
                c->extents[2 * r + 1] = static_cast<uint16_t>(end);
            }
        }
        return c;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool MakeMirroredRows(RleSpriteConversion& c)
{
    if (!c.mirroredRows.empty())
        return true;
    try {
        c.mirroredRows.resize(c.rows.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    const size_t n = static_cast<size_t>(c.bytesPerPixel), w = c.width;
    for (size_t r = 0; r < c.height; ++r) {
        const uint8_t* from = c.rows.data() + r * c.rowStride;
        uint8_t* to = c.mirroredRows.data() + r * c.rowStride;
        for (size_t part = 0; part < c.rowStride / c.rowBytes; ++part, from += c.rowBytes, to += c.rowBytes)
            for (size_t col = 0; col < w; ++col)
                std::memcpy(to + (w - 1 - col) * n, from + col * n, n);
    }
    return true;
}

// What a draw blends: rows [r0, r1) of the stored rows, each from the
// first drawn visible column to one past the last, landing at row + left.
struct DrawPlan {
    const RleSpriteConversion* c;
    const uint8_t* rows; // the stored rows, or their mirror images
    int64_t r0, r1;
    int64_t from, to;    // visible columns of a stored row
    bool mirrored;
    uint8_t* row;        // the target row of stored row r0
    ptrdiff_t rowStep;
    ptrdiff_t left;      // bytes from the target row to where column 0 lands
};

// dst = pixels | (dst & ~mask) on one word.
template <typename T> inline void BlendWord(uint8_t* d, const uint8_t* s, const uint8_t* m)
{
    T dv, sv, mv;
    std::memcpy(&dv, d, sizeof(T));
    std::memcpy(&sv, s, sizeof(T));
    std::memcpy(&mv, m, sizeof(T));
    dv = static_cast<T>((dv & static_cast<T>(~mv)) | sv);
    std::memcpy(d, &dv, sizeof(T));
}

// The same on a 32-bit pixel whose top bit marks it drawn.
inline void BlendMarkedPixel(uint8_t* d, const uint8_t* s)
{
    uint32_t dv, sv;
    std::memcpy(&dv, d, 4);
    std::memcpy(&sv, s, 4);
    const uint32_t drawn = 0u - (sv >> 31);
    dv = (dv & ~drawn) | sv;
    std::memcpy(d, &dv, 4);
}

// dst = pixels | (dst & ~mask), 16 bytes at a time.
struct Sse2 {
    static constexpr size_t kBlock = 16;
    static void Masked(uint8_t* d, const uint8_t* s, const uint8_t* m)
    {
        const __m128i keep = _mm_andnot_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m)),
                                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(d)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                         _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), keep));
    }
    static void Marked(uint8_t* d, const uint8_t* s)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i keep = _mm_andnot_si128(_mm_srai_epi32(v, 31), _mm_loadu_si128(reinterpret_cast<const __m128i*>(d)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(v, keep));
    }
};

// The same 32 bytes at a time, on processors with AVX2.
#define DEEPS_AVX2 __attribute__((target("avx2")))
struct Avx2 {
    static constexpr size_t kBlock = 32;
    DEEPS_AVX2 static void Masked(uint8_t* d, const uint8_t* s, const uint8_t* m)
    {
        const __m256i keep = _mm256_andnot_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(m)),
                                                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                            _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)), keep));
    }
    DEEPS_AVX2 static void Marked(uint8_t* d, const uint8_t* s)
    {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        const __m256i keep =
            _mm256_andnot_si256(_mm256_srai_epi32(v, 31), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_or_si256(v, keep));
    }
};

// Blocks of K over each row's visible bytes, then narrower pieces for the
// rest. The pieces never overlap: a load that overlaps a store still in
// flight waits for it.
template <class K, bool Marked> inline __attribute__((always_inline)) void BlendRowsWith(const DrawPlan& plan)
{
    const RleSpriteConversion& c = *plan.c;
    const size_t rowBytes = c.rowBytes, n = static_cast<size_t>(c.bytesPerPixel);
    const int64_t w = c.width;
    uint8_t* row = plan.row;
    for (int64_t r = plan.r0; r < plan.r1; ++r, row += plan.rowStep) {
        // Mirrored column j holds source column w - 1 - j.
        const int64_t first = c.extents[2 * r], end = c.extents[2 * r + 1];
        const int64_t from = std::max(plan.from, plan.mirrored ? w - end : first);
        const int64_t to = std::min(plan.to, plan.mirrored ? w - first : end);
        if (from >= to)
            continue;
        // Column 0 lands at row + left, which may lie left of the target:
        // only the first visible byte's address is formed.
        uint8_t* d = row + (plan.left + static_cast<ptrdiff_t>(from) * static_cast<ptrdiff_t>(n));
        const uint8_t* s = plan.rows + static_cast<size_t>(r) * c.rowStride + static_cast<size_t>(from) * n;
        const size_t bytes = static_cast<size_t>(to - from) * n;
        size_t i = 0;
        for (; i + K::kBlock <= bytes; i += K::kBlock) {
            if constexpr (Marked)
                K::Marked(d + i, s + i);
            else
                K::Masked(d + i, s + i, s + rowBytes + i);
        }
        if (K::kBlock > 16 && i + 16 <= bytes) {
            if constexpr (Marked)
                Sse2::Marked(d + i, s + i);
            else
                Sse2::Masked(d + i, s + i, s + rowBytes + i);
            i += 16;
        }
        if constexpr (Marked) {
            for (; i < bytes; i += 4)
                BlendMarkedPixel(d + i, s + i);
        } else {
            if (i + 8 <= bytes) {
                BlendWord<uint64_t>(d + i, s + i, s + rowBytes + i);
                i += 8;
            }
            if (i + 4 <= bytes) {
                BlendWord<uint32_t>(d + i, s + i, s + rowBytes + i);
                i += 4;
            }
            for (; i < bytes; ++i)
                d[i] = static_cast<uint8_t>((d[i] & ~s[rowBytes + i]) | s[i]);
        }
    }
}

void BlendRowsSse2(const DrawPlan& plan)
{
    if (plan.c->topBitMarks)
        BlendRowsWith<Sse2, true>(plan);
    else
        BlendRowsWith<Sse2, false>(plan);
}

DEEPS_AVX2 void BlendRowsAvx2(const DrawPlan& plan)
{
    if (plan.c->topBitMarks)
        BlendRowsWith<Avx2, true>(plan);
    else
        BlendRowsWith<Avx2, false>(plan);
}

// With AVX-512 (byte and word masks), a masked store writes only the drawn
// bytes, so the target is never read: 64 bytes at a time, the row's end as
// one masked block (masked loads read nothing past the row).
#define DEEPS_AVX512 __attribute__((target("avx512f,avx512bw")))

DEEPS_AVX512 void BlendRowsAvx512(const DrawPlan& plan)
{
    const RleSpriteConversion& c = *plan.c;
    const size_t rowBytes = c.rowBytes, n = static_cast<size_t>(c.bytesPerPixel);
    const int64_t w = c.width;
    const bool marked = c.topBitMarks;
    uint8_t* row = plan.row;
    for (int64_t r = plan.r0; r < plan.r1; ++r, row += plan.rowStep) {
        const int64_t first = c.extents[2 * r], end = c.extents[2 * r + 1];
        const int64_t from = std::max(plan.from, plan.mirrored ? w - end : first);
        const int64_t to = std::min(plan.to, plan.mirrored ? w - first : end);
        if (from >= to)
            continue;
        uint8_t* d = row + (plan.left + static_cast<ptrdiff_t>(from) * static_cast<ptrdiff_t>(n));
        const uint8_t* s = plan.rows + static_cast<size_t>(r) * c.rowStride + static_cast<size_t>(from) * n;
        const size_t bytes = static_cast<size_t>(to - from) * n;
        for (size_t i = 0; i < bytes; i += 64) {
            const size_t left = bytes - i;
            const __mmask64 inRow = left >= 64 ? ~__mmask64(0) : (__mmask64(1) << left) - 1;
            const __m512i v = _mm512_maskz_loadu_epi8(inRow, s + i);
            if (marked) {
                // Whole pixels: bytes is a multiple of 4.
                const __mmask16 drawn = _mm512_cmplt_epi32_mask(v, _mm512_setzero_si512()) &
                                        static_cast<__mmask16>(left >= 64 ? 0xFFFF : (1u << (left / 4)) - 1);
                _mm512_mask_storeu_epi32(d + i, drawn, v);
            } else {
                const __m512i m = _mm512_maskz_loadu_epi8(inRow, s + rowBytes + i);
                _mm512_mask_storeu_epi8(d + i, _mm512_test_epi8_mask(m, m) & inRow, v);
            }
        }
    }
}

// 0: 16-byte blends; 1: 32-byte blends (AVX2); 2: masked stores (AVX-512).
int KernelLevel()
{
    static const int level = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") ? 2
                             : __builtin_cpu_supports("avx2")                                           ? 1
                                                                                                      : 0;
    return std::min(level, g_kernelLimit);
}

} // namespace

int RleSpriteTrueColourLimitKernel(int level)
{
    const int was = g_kernelLimit;
    g_kernelLimit = level;
    return was;
}

int RleSpriteTrueColourKernelLevel()
{
    return KernelLevel();
}

bool DrawRleSpriteTrueColour(int bytesPerPixel, uint8_t* origin, ptrdiff_t pitch, const drawgeom::Clip& k, int32_t x32,
                             int32_t y32, const QvRleSprite& sprite, uint32_t flags, const RleSpritePalettePixels& palette)
{
    const int64_t w = sprite.width, h = sprite.height;
    if (w == 0 || h == 0 || sprite.data == nullptr || k.Empty())
        return true;
    const int64_t x = x32, y = y32;
    const bool flipX = (flags & 0x01) != 0, flipY = (flags & 0x02) != 0;
    // Visible stored rows [r0, r1) and visible source columns [c0, c1).
    int64_t r0, r1, c0, c1;
    if (!flipY) {
        r0 = std::max<int64_t>(0, k.T - y);
        r1 = std::min<int64_t>(h, k.B - y);
    } else {
        r0 = std::max<int64_t>(0, y + h - k.B);
        r1 = std::min<int64_t>(h, y + h - k.T);
    }
    if (!flipX) {
        c0 = std::max<int64_t>(0, k.L - x);
        c1 = std::min<int64_t>(w, k.R - x);
    } else {
        c0 = std::max<int64_t>(0, x + w - k.R);
        c1 = std::min<int64_t>(w, x + w - k.L);
    }
    if (r0 >= r1 || c0 >= c1)
        return true;

    std::shared_ptr<RleSpriteConversion>& held = sprite.converted;
    if (!held || !Matches(*held, sprite, bytesPerPixel, palette.generation)) {
        // A fresh object: copies of the record that share the old one keep it.
        held = Convert(sprite, bytesPerPixel, palette);
        if (!held)
            return false;
    }
    RleSpriteConversion& c = *held;
    if (flipX && !MakeMirroredRows(c))
        return false;

    const int64_t n = bytesPerPixel;
    DrawPlan plan;
    plan.c = &c;
    plan.rows = flipX ? c.mirroredRows.data() : c.rows.data();
    plan.r0 = r0;
    plan.r1 = r1;
    plan.from = flipX ? w - c1 : c0;
    plan.to = flipX ? w - c0 : c1;
    plan.mirrored = flipX;
    plan.row = origin + static_cast<ptrdiff_t>(flipY ? y + h - 1 - r0 : y + r0) * pitch;
    plan.rowStep = flipY ? -pitch : pitch;
    plan.left = static_cast<ptrdiff_t>(x * n);
    switch (KernelLevel()) {
    case 2:
        BlendRowsAvx512(plan);
        break;
    case 1:
        BlendRowsAvx2(plan);
        break;
    default:
        BlendRowsSse2(plan);
        break;
    }
    return true;
}
