#include "library/gfx/RleSpriteScaled.h"

#include <algorithm>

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
    const int32_t limitX = std::max(0, s.clipWidth), limitY = std::max(0, s.clipHeight);
    const uint8_t* p = sprite->data;
    for (int32_t i = 0; i < h; ++i) {
        const ScaleSpan& rs = g_tables.rows[ty + (flipY ? h - 1 - i : i)];
        const int32_t rowFrom = std::clamp(rs.start, 0, limitY);
        const int32_t rowTo = std::clamp(rs.start + std::max(rs.count, 0), rowFrom, limitY);
        const uint8_t* rowCodes = p;
        // Step over the row's codes (also when nothing of it is drawn).
        for (uint8_t b; (b = *p++) != 0;)
            if (b < 0x80)
                p += b;
        // Copy and remap give the same bytes in each of the span's rows;
        // the blends read each row's own old pixels.
        for (int32_t row = rowFrom; row < rowTo; ++row) {
            uint8_t* line = s.destinationBase + static_cast<ptrdiff_t>(row) * s.pitch;
            int32_t j = 0;
            for (const uint8_t* q = rowCodes;;) {
                const uint8_t b = *q++;
                if (b == 0)
                    break;
                if (b >= 0x80) {
                    j += 256 - b;
                    continue;
                }
                for (int32_t n = 0; n < b; ++n, ++j) {
                    if (j >= w)
                        continue; // never past the box, whatever the row says
                    const ScaleSpan& cs = g_tables.columns[tx + (flipX ? w - 1 - j : j)];
                    const int32_t from = std::clamp(cs.start, 0, limitX);
                    const int32_t to = std::clamp(cs.start + std::max(cs.count, 0), from, limitX);
                    const uint8_t src = q[n];
                    for (int32_t c = from; c < to; ++c) {
                        uint8_t& d = line[c];
                        switch (mode) {
                        case Mode::Copy:
                            d = src;
                            break;
                        case Mode::Remap:
                            d = s.remapTable[src];
                            break;
                        case Mode::BlendSource:
                            d = s.blendTable[src * 256 + d];
                            break;
                        case Mode::BlendDest:
                            d = s.blendTable[d * 256 + src];
                            break;
                        }
                    }
                }
                q += b;
            }
        }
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
