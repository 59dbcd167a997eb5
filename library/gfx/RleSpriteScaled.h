#pragma once
// RLE sprites drawn at any size onto 8-bit targets through two placement
// tables: each source column (row) maps to a span of destination columns
// (rows), already cut to the clip window of SpriteDrawState.
#include <cstdint>

#include "library/gfx/RleSprite.h"

struct ScaleSpan {
    int32_t start = 0; // first destination column (row), from the destination base
    int32_t count = 0; // destination columns (rows) covered; 0 = dropped
};

inline constexpr int kSpriteScaleEntries = 256;

// Fills entries 0..srcWidth - 1 of the column table and 0..srcHeight - 1 of
// the row table for the target rectangle, clamped to SpriteDrawState's clip
// width and height, and sets the up-scaling flag. Source sizes must be 1 to
// 256 and destination sizes 0 or more: otherwise -1, a log line, and the
// tables are left as they were. 0 on success.
int BuildSpriteScaleTables(int32_t destX, int32_t destY, int32_t srcWidth, int32_t srcHeight, int32_t destWidth,
                           int32_t destHeight);

// Draws a sprite through the tables: source column j uses column entry
// tx + j, source row i row entry ty + i. Flags (SpriteDrawState): 0x01/0x02
// mirror, 0x20 remap through the remap table, else 0x08 blend source first,
// else 0x10 blend destination first, else copy; a mode whose table is
// missing copies. A sprite that would use entries outside those the last
// build filled is refused (-1, a log line); an empty sprite draws nothing.
int DrawRleSpriteScaled(int32_t tx, int32_t ty, const QvRleSprite* sprite);

const ScaleSpan* GetSpriteColumnSpans();
const ScaleSpan* GetSpriteRowSpans();
int32_t GetSpriteUpScaling();
