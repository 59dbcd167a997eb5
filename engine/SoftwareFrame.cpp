// The software path's frame buffer: the colour and depth buffers, their
// clear, the screen-aligned quads and the present's conversions into the
// back buffer.
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/SoftwareRaster.h"
#include "engine/SoftwareRasterState.h"
#include "library/Log.h"
#include "platform/Display.h"
#include "platform/Input.h"

namespace software_raster {
RasterState g_raster;
}

using namespace software_raster;

namespace {

// The largest buffer side accepted (pixels).
constexpr int32_t kMaxSide = 16384;

struct HeldBuffers {
    uint32_t* Colour = nullptr;
    uint16_t* Depth = nullptr;
};
HeldBuffers g_held;

// 64-byte aligned, the size rounded up to whole 64-byte lines.
void* AllocateAligned(size_t bytes) { return std::aligned_alloc(64, (bytes + 63) & ~size_t(63)); }

// Bit count and shift (position of the lowest set bit) of a channel mask.
int BitCount(uint32_t mask) { return std::popcount(mask); }
int Shift(uint32_t mask) { return mask ? std::countr_zero(mask) : 0; }

// The 4 x 4 dither added to each channel before the 16-bit truncation.
constexpr uint8_t kDither[4][4] = {{0, 4, 1, 5}, {6, 2, 7, 3}, {1, 5, 0, 4}, {7, 3, 6, 2}};

// The quad's rectangle clipped to the page (256 x 256) and to the target;
// false when nothing is left. Pixels (x + i, y + j) take texel (u + i, v + j).
bool ClipQuad(int32_t& x, int32_t& y, int32_t& u, int32_t& v, int32_t& width, int32_t& height)
{
    const RasterState& t = g_raster;
    if (!t.TexelBase || !t.Colour || width <= 0 || height <= 0)
        return false;
    // Work in 64 bits: the values come from the caller unchecked.
    int64_t x0 = x, y0 = y, u0 = u, v0 = v, w = width, h = height;
    auto cut = [](int64_t& start, int64_t& other, int64_t& size, int64_t low, int64_t high) {
        if (start < low) {
            const int64_t skip = low - start;
            start += skip;
            other += skip;
            size -= skip;
        }
        if (start + size > high)
            size = high - start;
    };
    cut(u0, x0, w, 0, 256);
    cut(v0, y0, h, 0, 256);
    cut(x0, u0, w, 0, t.Width);
    cut(y0, v0, h, 0, t.Height);
    if (w <= 0 || h <= 0)
        return false;
    x = int32_t(x0);
    y = int32_t(y0);
    u = int32_t(u0);
    v = int32_t(v0);
    width = int32_t(w);
    height = int32_t(h);
    return true;
}

// Walks the clipped rectangle row by row: rowOp(destination row, texel
// row, pixel count).
template <typename RowOp>
void ForQuadRows(int32_t x, int32_t y, int32_t u, int32_t v, int32_t width, int32_t height, RowOp rowOp)
{
    if (!ClipQuad(x, y, u, v, width, height))
        return;
    const RasterState& t = g_raster;
    for (int32_t j = 0; j < height; ++j) {
        uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(t.Colour) +
                                                    int64_t(y + j) * t.ColourPitch) + x;
        rowOp(row, t.TexelBase + (v + j) * 256 + u, width);
    }
}

// Walks the clipped rectangle: op(destination pixel, texel).
template <typename Op>
void ForQuad(int32_t x, int32_t y, int32_t u, int32_t v, int32_t width, int32_t height, Op op)
{
    ForQuadRows(x, y, u, v, width, height, [op](uint32_t* row, const uint32_t* texels, int32_t count) {
        for (int32_t i = 0; i < count; ++i)
            op(row[i], texels[i]);
    });
}

// texel x colour / 256 per channel: ((2 x texel) x (colour x 128)) >> 16.
inline uint32_t Modulate(uint32_t texel, uint32_t colour)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= ClampChannel(((2 * Channel(texel, shift)) * (Channel(colour, shift) * 128)) >> 16) << shift;
    return out;
}

// A row of Modulate with SSE2, four pixels at a time: each channel widened
// to 16 bits, times the colour's channel (at most 255 x 255, which fits
// 16 bits unsigned), shifted down by 8 and packed back. (2t x 128c) >> 16
// is (t x c) >> 8, so the values are Modulate's.
void ModulateRowSse2(uint32_t* out, const uint32_t* texels, int32_t count, uint32_t colour)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i factors = _mm_unpacklo_epi8(_mm_set1_epi32(int32_t(colour)), zero);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + i));
        const __m128i low = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), factors), 8);
        const __m128i high = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), factors), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
    }
    for (; i < count; ++i)
        out[i] = Modulate(texels[i], colour);
}

// Eight pixels of a row with SSE2, the same values as the plain loop: the
// dither added with unsigned saturation (paddusb), then each channel's top
// bits shifted into place in 32-bit lanes and packed to 16 bits (the lanes
// sign-extended first, so that the signed pack keeps them). Starts at
// column x (a multiple of 4, so that the dither's columns line up) and
// answers where it stopped.
int32_t ConvertRow16Sse2(const uint32_t* source, uint16_t* out, int32_t x, int32_t width, const uint8_t* dither,
                         bool layout555)
{
    const __m128i ditherWords = _mm_setr_epi8(
        int8_t(dither[0]), int8_t(dither[0]), int8_t(dither[0]), int8_t(dither[0]), int8_t(dither[1]),
        int8_t(dither[1]), int8_t(dither[1]), int8_t(dither[1]), int8_t(dither[2]), int8_t(dither[2]),
        int8_t(dither[2]), int8_t(dither[2]), int8_t(dither[3]), int8_t(dither[3]), int8_t(dither[3]),
        int8_t(dither[3]));
    const __m128i blueMask = _mm_set1_epi32(0x1F);
    const __m128i greenMask = _mm_set1_epi32(layout555 ? 0x1F << 5 : 0x3F << 5);
    const __m128i redMask = _mm_set1_epi32(layout555 ? 0x1F << 10 : 0x1F << 11);
    auto four = [&](const uint32_t* p) {
        const __m128i pixels = _mm_adds_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), ditherWords);
        const __m128i blue = _mm_and_si128(_mm_srli_epi32(pixels, 3), blueMask);
        const __m128i green = _mm_and_si128(_mm_srli_epi32(pixels, layout555 ? 6 : 5), greenMask);
        const __m128i red = _mm_and_si128(_mm_srli_epi32(pixels, layout555 ? 9 : 8), redMask);
        const __m128i value = _mm_or_si128(_mm_or_si128(blue, green), red);
        return _mm_srai_epi32(_mm_slli_epi32(value, 16), 16);
    };
    for (; x + 8 <= width; x += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packs_epi32(four(source + x), four(source + x + 4)));
    return x;
}

#define DEEPS_AVX2 __attribute__((target("avx2")))

// Eight pixels as ConvertRow16Sse2's four, in 32-bit lanes.
DEEPS_AVX2 inline __m256i ConvertEight16Avx2(const uint32_t* p, __m256i dither, __m256i blueMask, __m256i greenMask,
                                              __m256i redMask, bool layout555)
{
    const __m256i pixels = _mm256_adds_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), dither);
    const __m256i blue = _mm256_and_si256(_mm256_srli_epi32(pixels, 3), blueMask);
    const __m256i green = _mm256_and_si256(_mm256_srli_epi32(pixels, layout555 ? 6 : 5), greenMask);
    const __m256i red = _mm256_and_si256(_mm256_srli_epi32(pixels, layout555 ? 9 : 8), redMask);
    const __m256i value = _mm256_or_si256(_mm256_or_si256(blue, green), red);
    return _mm256_srai_epi32(_mm256_slli_epi32(value, 16), 16);
}

// Sixteen pixels a step with AVX2 (where the processor has it), the same
// operations on twice the lanes; the in-lane pack is put back in order by
// one permutation. Answers where it stopped (a multiple of 16).
DEEPS_AVX2 int32_t ConvertRow16Avx2(const uint32_t* source, uint16_t* out, int32_t width, const uint8_t* dither,
                                    bool layout555)
{
    alignas(32) uint8_t pattern[32];
    for (int i = 0; i < 32; ++i)
        pattern[i] = dither[(i / 4) & 3];
    const __m256i ditherBytes = _mm256_load_si256(reinterpret_cast<const __m256i*>(pattern));
    const __m256i blueMask = _mm256_set1_epi32(0x1F);
    const __m256i greenMask = _mm256_set1_epi32(layout555 ? 0x1F << 5 : 0x3F << 5);
    const __m256i redMask = _mm256_set1_epi32(layout555 ? 0x1F << 10 : 0x1F << 11);
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m256i low = ConvertEight16Avx2(source + x, ditherBytes, blueMask, greenMask, redMask, layout555);
        const __m256i high = ConvertEight16Avx2(source + x + 8, ditherBytes, blueMask, greenMask, redMask, layout555);
        // packs works per 128-bit half: [low 0-3, high 0-3, low 4-7, high 4-7].
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(low, high), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), packed);
    }
    return x;
}

bool ProcessorHasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// Clears width values of a depth row to the clear value.
void ClearDepthRow(uint16_t* row, int32_t width)
{
    const __m128i clear = _mm_set1_epi16(int16_t(kSoftwareDepthClear));
    int32_t x = 0;
    for (; x + 8 <= width; x += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), clear);
    for (; x < width; ++x)
        row[x] = kSoftwareDepthClear;
}

bool g_plainConversions = false;
bool g_avx2Conversions = true;

} // namespace

uint32_t* InitSoftwareBuffers(platform::DisplaySurface* backSurface, uint16_t** depthBuffer, int32_t width,
                              int32_t height)
{
    if (depthBuffer)
        *depthBuffer = nullptr;
    if (backSurface) {
        platform::DisplaySurfaceDesc desc;
        if (backSurface->GetSurfaceDesc(desc) >= 0 && desc.format.bitsPerPixel != 8) {
            const platform::DisplayPixelFormat& f = desc.format;
            char line[96];
            std::snprintf(line, sizeof line, "(R,G,B) = (%d,%d,%d)\n", BitCount(f.redMask), BitCount(f.greenMask),
                          BitCount(f.blueMask));
            platform::OutputDebugText(line);
            std::snprintf(line, sizeof line, "(R,G,B) (shifts) = (%d,%d,%d)\n", Shift(f.redMask),
                          Shift(f.greenMask), Shift(f.blueMask));
            platform::OutputDebugText(line);
            g_raster.Layout555 = BitCount(f.greenMask) == 5;
        }
    }
    if (g_held.Colour || g_held.Depth) {
        LogMessage("Software buffers already held: a second set was refused\n");
        return nullptr;
    }
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        LogMessage("Software buffers of %d x %d pixels refused\n", width, height);
        return nullptr;
    }
    const size_t pixels = size_t(width) * size_t(height);
    g_held.Colour = static_cast<uint32_t*>(AllocateAligned(pixels * sizeof(uint32_t)));
    g_held.Depth = static_cast<uint16_t*>(AllocateAligned(pixels * sizeof(uint16_t)));
    if (!g_held.Colour || !g_held.Depth) {
        ReleaseSoftwareBuffers();
        LogMessage("Software buffers of %d x %d pixels could not be allocated\n", width, height);
        return nullptr;
    }
    std::memset(g_held.Colour, 0, pixels * sizeof(uint32_t));
    std::fill_n(g_held.Depth, pixels, kSoftwareDepthClear);
    SetSoftwareRenderTarget(g_held.Colour, width * 4, g_held.Depth, width * 2, width, height);
    if (depthBuffer)
        *depthBuffer = g_held.Depth;
    return g_held.Colour;
}

void ReleaseSoftwareBuffers()
{
    if (g_raster.Colour == g_held.Colour || g_raster.Depth == g_held.Depth)
        SetSoftwareRenderTarget(nullptr, 0, nullptr, 0, 0, 0);
    std::free(g_held.Colour);
    std::free(g_held.Depth);
    g_held = HeldBuffers{};
}

void SetSoftwareRenderTarget(uint32_t* colour, int32_t colourPitch, uint16_t* depth, int32_t depthPitch,
                             int32_t width, int32_t height)
{
    g_raster.Colour = colour;
    g_raster.ColourPitch = colourPitch;
    g_raster.Depth = depth;
    g_raster.DepthPitch = depthPitch;
    g_raster.Width = colour ? width : 0;
    g_raster.Height = colour ? height : 0;
}

bool SoftwareUses555() { return g_raster.Layout555; }
void SetSoftware555(bool layout555) { g_raster.Layout555 = layout555; }

void ClearSoftwareBuffers(int32_t width, int32_t height, uint32_t* colour, int32_t colourPitch, uint16_t* depth,
                          int32_t depthPitch)
{
    g_raster.DepthParity = 0;
    if (width <= 0 || height <= 0)
        return;
    for (int32_t row = 0; row < height; ++row) {
        if (colour)
            std::memset(reinterpret_cast<uint8_t*>(colour) + int64_t(row) * colourPitch, 0, size_t(width) * 4);
        if (depth)
            ClearDepthRow(reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(depth) + int64_t(row) * depthPitch),
                          width);
    }
}

void SetSoftwarePlainConversions(bool plain) { g_plainConversions = plain; }
void SetSoftwareAvx2Conversions(bool allowed) { g_avx2Conversions = allowed; }

void ConvertFrameTo16(const uint32_t* colourRow, void* backRow, int32_t width, int32_t height, int32_t colourPitch,
                      int32_t backPitch)
{
    if (!colourRow || !backRow || width <= 0 || height <= 0)
        return;
    const bool layout555 = g_raster.Layout555;
    for (int32_t row = 0; row < height; ++row) {
        const uint32_t* source =
            reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(colourRow) + int64_t(row) * colourPitch);
        uint16_t* out = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(backRow) + int64_t(row) * backPitch);
        const uint8_t* dither = kDither[row & 3];
        int32_t done = 0;
        if (!g_plainConversions) {
            if (g_avx2Conversions && ProcessorHasAvx2())
                done = ConvertRow16Avx2(source, out, width, dither, layout555);
            done = ConvertRow16Sse2(source, out, done, width, dither, layout555);
        }
        for (int32_t x = done; x < width; ++x) {
            const uint32_t pixel = source[x];
            const uint32_t d = dither[x & 3];
            const uint32_t r = std::min<uint32_t>(((pixel >> 16) & 0xFF) + d, 255);
            const uint32_t g = std::min<uint32_t>(((pixel >> 8) & 0xFF) + d, 255);
            const uint32_t b = std::min<uint32_t>((pixel & 0xFF) + d, 255);
            out[x] = layout555 ? uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3))
                               : uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
        }
    }
}

void ConvertFrameTo32(const uint32_t* colourRow, void* backRow, int32_t width, int32_t height, int32_t colourPitch,
                      int32_t backPitch)
{
    if (!colourRow || !backRow || width <= 0 || height <= 0)
        return;
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(static_cast<uint8_t*>(backRow) + int64_t(row) * backPitch,
                    reinterpret_cast<const uint8_t*>(colourRow) + int64_t(row) * colourPitch, size_t(width) * 4);
}

void DrawQuad(int32_t x, int32_t y, int32_t u, int32_t v, int32_t width, int32_t height, uint32_t colour)
{
    if (colour == 0xFFFFFFFFu)
        ForQuadRows(x, y, u, v, width, height, [](uint32_t* row, const uint32_t* texels, int32_t count) {
            std::memcpy(row, texels, size_t(count) * 4);
        });
    else if (g_raster.PlainLoops)
        ForQuad(x, y, u, v, width, height,
                [colour](uint32_t& pixel, uint32_t texel) { pixel = Modulate(texel, colour); });
    else
        ForQuadRows(x, y, u, v, width, height, [colour](uint32_t* row, const uint32_t* texels, int32_t count) {
            ModulateRowSse2(row, texels, count, colour);
        });
}

void DrawQuadAlphaTested(int32_t x, int32_t y, int32_t u, int32_t v, int32_t width, int32_t height,
                         uint32_t colour)
{
    const bool plain = colour == 0xFFFFFFFFu;
    ForQuad(x, y, u, v, width, height, [colour, plain](uint32_t& pixel, uint32_t texel) {
        if (texel > 0x00FFFFFFu)
            pixel = plain ? texel : Modulate(texel, colour);
    });
}

void DrawQuadBlended(int32_t x, int32_t y, int32_t u, int32_t v, int32_t width, int32_t height, uint32_t colour)
{
    ForQuad(x, y, u, v, width, height, [colour](uint32_t& pixel, uint32_t texel) {
        const int32_t a = int32_t(texel >> 26);
        if (a == 0)
            return;
        const int32_t factor = kBlendFactor[size_t(a)];
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            // texel x colour / 64
            const int32_t s = ((8 * Channel(texel, shift)) * (Channel(colour, shift) * 128)) >> 16;
            out |= ClampChannel(BlendChannel(s, Channel(pixel, shift), factor)) << shift;
        }
        pixel = out;
    });
}

void DrawQuadAdditive(int32_t x, int32_t y, int32_t u, int32_t v, int32_t width, int32_t height, uint32_t colour)
{
    const bool plain = colour == 0xFFFFFFFFu;
    ForQuad(x, y, u, v, width, height, [colour, plain](uint32_t& pixel, uint32_t texel) {
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            int32_t add = Channel(texel, shift);
            // Half the scale of DrawQuad's modulation on purpose: texel x colour / 512.
            if (!plain)
                add = (add * (Channel(colour, shift) * 128)) >> 16;
            out |= ClampChannel(Channel(pixel, shift) + add) << shift;
        }
        pixel = out;
    });
}

int32_t GetSoftwareDepthParity() { return g_raster.DepthParity; }
void ToggleSoftwareDepthParity() { g_raster.DepthParity ^= 1; }

uint32_t MakeSoftwareDepth(int64_t depth, int32_t parity)
{
    const uint32_t clamped = uint32_t(std::clamp<int64_t>(depth, 1, 32767));
    return (parity & 1) ? (65536u - clamped) & 0xFFFFu : clamped;
}
