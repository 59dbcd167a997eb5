/*
 * Checks run-length-coded rows before a sprite record points at them, and draws such records onto
 * an 8-bit target. MakeRleSprite walks the codes once and fills the record only after the last row
 * passes; it copies no pixels, so the caller's buffer must outlive the record's use. Drawing takes
 * the target, clip window, flags and blend table from one shared state, which the caller fills
 * through GetSpriteDrawState first. The blend flags select a writer, which drawgeom::SpriteRows
 * receives along with the window and position.
 */
#include "library/gfx/RleSprite.h"

#include <cstring>

#include "library/Log.h"
#include "library/gfx/DrawGeometry.h"

namespace {

SpriteDrawState g_spriteState;

// Literal runs on 8-bit targets: copied, or blended through the table.
struct CopyWriter {
    void Run(uint8_t* dst, const uint8_t* src, int n, int step) const
    {
        // Only the sign of step matters here. When it is not positive, src is still read forward
        // while dst moves left, so source bytes 1 2 3 end up in memory as 3 2 1, with the 1 at
        // dst.
        if (step > 0) {
            std::memcpy(dst, src, static_cast<size_t>(n));
        } else {
            for (int i = 0; i < n; ++i)
                *(dst - i) = src[i];
        }
    }
};

struct BlendSourceWriter {
    const uint8_t* table;
    void Run(uint8_t* dst, const uint8_t* src, int n, int step) const
    {
        for (int i = 0; i < n; ++i, dst += step)
            *dst = table[src[i] * 256 + *dst];
    }
};

struct BlendDestWriter {
    const uint8_t* table;
    void Run(uint8_t* dst, const uint8_t* src, int n, int step) const
    {
        // The destination pixel picks the table row: source 3 over destination 5 reads entry 5 *
        // 256 + 3 = 1283, where BlendSourceWriter reads 3 * 256 + 5 = 773.
        for (int i = 0; i < n; ++i, dst += step)
            *dst = table[*dst * 256 + src[i]];
    }
};

} // namespace

int MakeRleSprite(QvRleSprite& sprite, const uint8_t* data, size_t size, int32_t width, int32_t height,
                  size_t* bytesUsed)
{
    if (width < 0 || width > 0xFFFF || height < 0 || height > 0xFFFF) {
        LogMessage("RLE sprite: size %d x %d out of range\n", width, height);
        return -1;
    }
    size_t pos = 0;
    if (width != 0 && height != 0) {
        if (data == nullptr) {
            LogMessage("RLE sprite: no row data\n");
            return -1;
        }
        for (int32_t row = 0; row < height; ++row) {
            int32_t pixels = 0; // counted in int: a row of more than 255 pixels must not wrap
            for (;;) {
                if (pos >= size) {
                    LogMessage("RLE sprite: row %d runs past the end of its %zu bytes\n", row, size);
                    return -1;
                }
                const uint8_t b = data[pos++];
                if (b == 0)
                    break;
                if (b < 0x80) {
                    // pos is at most size here, so the subtraction cannot wrap. A run may end
                    // exactly at the buffer's end; the next pass then reports the missing 0x00.
                    if (size - pos < b) {
                        LogMessage("RLE sprite: row %d literal run past the end of its %zu bytes\n", row, size);
                        return -1;
                    }
                    pos += b;
                    pixels += b;
                } else {
                    pixels += 256 - b;
                }
                if (pixels > width) {
                    LogMessage("RLE sprite: row %d holds more than its width of %d pixels\n", row, width);
                    return -1;
                }
            }
        }
    }
    sprite.data = data;
    sprite.width = static_cast<uint16_t>(width);
    sprite.height = static_cast<uint16_t>(height);
    // The cached conversion was made from the previous rows. Only this record drops it; copies
    // keep their reference.
    sprite.converted.reset();
    if (bytesUsed != nullptr)
        *bytesUsed = pos;
    return 0;
}

SpriteDrawState& GetSpriteDrawState()
{
    return g_spriteState;
}

void DrawRleSpriteWithPath(int32_t x, int32_t y, const QvRleSprite* sprite, RleSpritePath path)
{
    const SpriteDrawState& s = g_spriteState;
    if (sprite == nullptr || sprite->width == 0 || sprite->height == 0 || s.destinationBase == nullptr)
        return;
    // The window's top-left pixel; positions below are window-relative.
    uint8_t* window = s.destinationBase + static_cast<ptrdiff_t>(s.clipTop) * s.pitch + s.clipLeft;
    const drawgeom::Clip k{0, 0, s.clipWidth, s.clipHeight};
    const bool straight = path == RleSpritePath::Best;
    // A blend flag without a table draws plain pixels.
    if ((s.drawFlags & 0x08) != 0 && s.blendTable != nullptr) {
        BlendSourceWriter w{s.blendTable};
        // Tested first, so 0x08 wins when both blend bits are set.
        drawgeom::SpriteRows<1>(w, window, s.pitch, k, x, y, *sprite, s.drawFlags, straight);
    } else if ((s.drawFlags & 0x18) == 0x10 && s.blendTable != nullptr) {
        BlendDestWriter w{s.blendTable};
        drawgeom::SpriteRows<1>(w, window, s.pitch, k, x, y, *sprite, s.drawFlags, straight);
    } else {
        CopyWriter w;
        drawgeom::SpriteRows<1>(w, window, s.pitch, k, x, y, *sprite, s.drawFlags, straight);
    }
}

void DrawRleSprite(int32_t x, int32_t y, const QvRleSprite* sprite)
{
    DrawRleSpriteWithPath(x, y, sprite, RleSpritePath::Best);
}
