#include "library/gfx/RleSpriteScaled.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include <emmintrin.h>

#include "library/Log.h"

namespace {

struct ScaleTables {
    int32_t upScaling = 0;
    ScaleSpan columns[kSpriteScaleEntries];
    ScaleSpan rows[kSpriteScaleEntries];
    int32_t builtColumns = 0; // entries that the last build filled
    int32_t builtRows = 0;
};

ScaleTables g_tables;

// One table: spans begin half a step after the target's edge; 16.16 fixed
// point computed in 64 bits so that large targets cannot overflow.
void BuildSpans(ScaleSpan* spans, int64_t dest, int64_t src, int64_t destSize, int64_t limit)
{
    const int64_t step = destSize * 65536 / src;
    int64_t acc = dest * 65536 + (step >> 1);
    int64_t prev = std::clamp<int64_t>(acc >> 16, 0, limit);
    for (int64_t i = 0; i < src; ++i) {
        acc += step;
        const int64_t end = std::clamp<int64_t>(acc >> 16, 0, limit);
        spans[i].start = static_cast<int32_t>(prev);
        spans[i].count = static_cast<int32_t>(end - prev);
        prev = end;
    }
}

enum class Mode { Copy, Remap, BlendSource, BlendDest };

// Where each source column of a draw lands: destination columns
// [from, to), in source column order (mirrored already), cut to the clip.
struct ColumnMap {
    int32_t from[kSpriteScaleEntries];
    int32_t to[kSpriteScaleEntries];
};

template <Mode M> inline uint8_t Pixel(uint8_t src, uint8_t old, const SpriteDrawState& s)
{
    if constexpr (M == Mode::Copy)
        return src;
    else if constexpr (M == Mode::Remap)
        return s.remapTable[src];
    else if constexpr (M == Mode::BlendSource)
        return s.blendTable[src * 256 + old];
    else
        return s.blendTable[old * 256 + src];
}

// count bytes of v. Spans are mostly 0, 1 or 2 wide: no call for those (a
// plain loop here is turned into a call of memset).
inline void Fill(uint8_t* d, uint8_t v, int32_t count)
{
    if (count == 1) {
        d[0] = v;
    } else if (count == 2) {
        d[0] = v;
        d[1] = v;
    } else if (count > 2) {
        std::memset(d, v, static_cast<size_t>(count));
    }
}

// One source row's codes into one destination line. With a mask, every
// destination column written is marked 0xFF there, and [low, high) grows
// to cover them.
template <Mode M, bool Marked>
inline void DrawCodes(const uint8_t* q, uint8_t* line, int32_t w, const ColumnMap& map, const SpriteDrawState& s,
                      uint8_t* mask, int32_t& low, int32_t& high)
{
    int32_t j = 0;
    for (;;) {
        const uint8_t b = *q++;
        if (b == 0)
            return;
        if (b >= 0x80) {
            j += 256 - b;
            continue;
        }
        // Never past the box, whatever the row says.
        const int32_t n = j >= w ? 0 : std::min<int32_t>(b, w - j);
        for (int32_t i = 0; i < n; ++i) {
            const int32_t from = map.from[j + i], to = map.to[j + i];
            const uint8_t src = q[i];
            if constexpr (M == Mode::Copy || M == Mode::Remap) {
                const int32_t count = to - from;
                Fill(line + from, Pixel<M>(src, 0, s), count);
                if constexpr (Marked) {
                    if (count > 0) {
                        Fill(mask + from, 0xFF, count);
                        low = std::min(low, from);
                        high = std::max(high, to);
                    }
                }
            } else {
                for (int32_t c = from; c < to; ++c)
                    line[c] = Pixel<M>(src, line[c], s);
            }
        }
        j += b;
        q += b;
    }
}

// dst = (src & mask) | (dst & ~mask) over bytes [0, count). A byte copied
// twice is copied the same, so the last block may overlap the one before.
void MaskedCopy(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t count)
{
    auto block = [&](int32_t at) {
        const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + at));
        const __m128i v = _mm_or_si128(_mm_and_si128(m, _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at))),
                                       _mm_andnot_si128(m, _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + at))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at), v);
    };
    if (count >= 16) {
        int32_t at = 0;
        for (; at + 16 <= count; at += 16)
            block(at);
        if (at < count)
            block(count - 16);
        return;
    }
    for (int32_t at = 0; at < count; ++at)
        dst[at] = static_cast<uint8_t>((src[at] & mask[at]) | (dst[at] & ~mask[at]));
}

// Marks of the columns a source row wrote, as wide as the widest clip seen
// (drawing is on the main thread only).
std::vector<uint8_t>& RowMask()
{
    static std::vector<uint8_t> mask;
    return mask;
}

template <Mode M>
void DrawScaledRows(int32_t ty, const QvRleSprite& sprite, const ColumnMap& map, bool flipY, int32_t limitX,
                    int32_t limitY, const SpriteDrawState& s)
{
    const int32_t w = sprite.width, h = sprite.height;
    const uint8_t* p = sprite.data;
    for (int32_t i = 0; i < h; ++i) {
        const ScaleSpan& rs = g_tables.rows[ty + (flipY ? h - 1 - i : i)];
        const int32_t rowFrom = std::clamp(rs.start, 0, limitY);
        const int32_t rowTo = std::clamp(rs.start + std::max(rs.count, 0), rowFrom, limitY);
        const uint8_t* rowCodes = p;
        // Step over the row's codes (also when nothing of it is drawn).
        for (uint8_t b; (b = *p++) != 0;)
            if (b < 0x80)
                p += b;
        if (rowFrom == rowTo)
            continue;
        uint8_t* first = s.destinationBase + static_cast<ptrdiff_t>(rowFrom) * s.pitch;
        int32_t low = INT32_MAX, high = INT32_MIN;
        if constexpr (M == Mode::Copy || M == Mode::Remap) {
            if (rowTo - rowFrom == 1) {
                DrawCodes<M, false>(rowCodes, first, w, map, s, nullptr, low, high);
                continue;
            }
            // The same bytes in each row of the span: drawn into the first
            // row with the written columns marked, then copied into the
            // others under the marks, so that what the row leaves clear
            // stays untouched in all of them.
            std::vector<uint8_t>& mask = RowMask();
            if (mask.size() < static_cast<size_t>(limitX))
                mask.resize(static_cast<size_t>(limitX), 0);
            DrawCodes<M, true>(rowCodes, first, w, map, s, mask.data(), low, high);
            if (low >= high)
                continue;
            for (int32_t row = rowFrom + 1; row < rowTo; ++row)
                MaskedCopy(s.destinationBase + static_cast<ptrdiff_t>(row) * s.pitch + low, first + low,
                           mask.data() + low, high - low);
            std::memset(mask.data() + low, 0, static_cast<size_t>(high - low));
        } else {
            // The blends read each row's own old pixels.
            for (int32_t row = rowFrom; row < rowTo; ++row)
                DrawCodes<M, false>(rowCodes, s.destinationBase + static_cast<ptrdiff_t>(row) * s.pitch, w, map, s,
                                    nullptr, low, high);
        }
    }
}

} // namespace

int BuildSpriteScaleTables(int32_t destX, int32_t destY, int32_t srcWidth, int32_t srcHeight, int32_t destWidth,
                           int32_t destHeight)
{
    if (srcWidth < 1 || srcWidth > kSpriteScaleEntries || srcHeight < 1 || srcHeight > kSpriteScaleEntries ||
        destWidth < 0 || destHeight < 0) {
        LogMessage("Scaled sprite: cannot place %d x %d source pixels on %d x %d\n", srcWidth, srcHeight, destWidth,
                   destHeight);
        return -1;
    }
    const SpriteDrawState& s = GetSpriteDrawState();
    g_tables.upScaling = (destWidth > srcWidth || destHeight > srcHeight) ? 1 : 0;
    BuildSpans(g_tables.columns, destX, srcWidth, destWidth, std::max(0, s.clipWidth));
    BuildSpans(g_tables.rows, destY, srcHeight, destHeight, std::max(0, s.clipHeight));
    g_tables.builtColumns = srcWidth;
    g_tables.builtRows = srcHeight;
    return 0;
}

int DrawRleSpriteScaled(int32_t tx, int32_t ty, const QvRleSprite* sprite)
{
    if (sprite == nullptr || sprite->width == 0 || sprite->height == 0)
        return 0;
    const int32_t w = sprite->width, h = sprite->height;
    if (tx < 0 || ty < 0 || static_cast<int64_t>(tx) + w > g_tables.builtColumns ||
        static_cast<int64_t>(ty) + h > g_tables.builtRows) {
        LogMessage("Scaled sprite: %d x %d at entry %d, %d is outside the %d x %d placement tables\n", w, h, tx, ty,
                   g_tables.builtColumns, g_tables.builtRows);
        return -1;
    }
    const SpriteDrawState& s = GetSpriteDrawState();
    if (s.destinationBase == nullptr)
        return 0;
    Mode mode = Mode::Copy;
    if ((s.drawFlags & 0x20) != 0) {
        if (s.remapTable != nullptr)
            mode = Mode::Remap;
    } else if ((s.drawFlags & 0x08) != 0) {
        if (s.blendTable != nullptr)
            mode = Mode::BlendSource;
    } else if ((s.drawFlags & 0x10) != 0 && s.blendTable != nullptr) {
        mode = Mode::BlendDest;
    }
    const bool flipX = (s.drawFlags & 0x01) != 0, flipY = (s.drawFlags & 0x02) != 0;
    // The spans were cut to the clip of the build; cut them again to the
    // current one so that a changed clip never reaches past the target.
    // Settled once per draw for every source column.
    const int32_t limitX = std::max(0, s.clipWidth), limitY = std::max(0, s.clipHeight);
    ColumnMap map;
    for (int32_t j = 0; j < w; ++j) {
        const ScaleSpan& cs = g_tables.columns[tx + (flipX ? w - 1 - j : j)];
        map.from[j] = std::clamp(cs.start, 0, limitX);
        map.to[j] = std::clamp(cs.start + std::max(cs.count, 0), map.from[j], limitX);
    }
    switch (mode) {
    case Mode::Copy:
        DrawScaledRows<Mode::Copy>(ty, *sprite, map, flipY, limitX, limitY, s);
        break;
    case Mode::Remap:
        DrawScaledRows<Mode::Remap>(ty, *sprite, map, flipY, limitX, limitY, s);
        break;
    case Mode::BlendSource:
        DrawScaledRows<Mode::BlendSource>(ty, *sprite, map, flipY, limitX, limitY, s);
        break;
    case Mode::BlendDest:
        DrawScaledRows<Mode::BlendDest>(ty, *sprite, map, flipY, limitX, limitY, s);
        break;
    }
    return 0;
}

const ScaleSpan* GetSpriteColumnSpans()
{
    return g_tables.columns;
}

const ScaleSpan* GetSpriteRowSpans()
{
    return g_tables.rows;
}

int32_t GetSpriteUpScaling()
{
    return g_tables.upScaling;
}
