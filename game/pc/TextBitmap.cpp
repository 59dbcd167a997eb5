/*
 * Draws text in software into one memory surface whose sides are rounded up to whole 128 x 32
 * tiles, then copies the surface tile by tile into engine textures. CreateTextBitmap has to
 * succeed first: it sets Valid, which the clearing, rendering, uploading and drawing functions
 * test before they touch anything. A render points the global draw surface at the bitmap, draws,
 * restores the previous surface, repairs the alpha and may upload at once. DrawTextBitmap uses
 * only the texture handles, so it shows what was last uploaded, and it reaches the screen through
 * a replaceable drawer function.
 */
#include "game/pc/TextBitmap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/EngineInterface.h"
#include "engine/EngineResources.h"
#include "engine/ScreenPrimitives.h"
#include "library/TextSystem.h"
#include "library/gfx/Draw.h"
#include "library/gfx/Font.h"
#include "library/gfx/TextRender.h"

// FreeTextBitmap leaves the handle array alone, so it is deleted here. Only the array goes: no
// call tells the engine to drop the textures it names.
TextBitmap::~TextBitmap()
{
    FreeTextBitmap(*this);
    delete[] Textures;
}

const QvPixelFormat& TextBitmapPixelFormat()
{
    // Built once, on the first call, so callers may keep the returned reference.
    static const QvPixelFormat format = [] {
        QvPixelFormat f;
        f.redMask = 0x00FF0000u;
        f.greenMask = 0x0000FF00u;
        f.blueMask = 0x000000FFu;
        f.alphaMask = 0xFF000000u;
        f.bitsPerPixel = 32;
        return f;
    }();
    return format;
}

int32_t CreateTextBitmap(CEngineInterface* engine, int32_t width, int32_t height, const char* name,
                         TextBitmap& bitmap)
{
    FreeTextBitmap(bitmap);
    delete[] bitmap.Textures;
    bitmap.Textures = nullptr;
    // The size is checked after the old buffer and handles are released, so a refused size still
    // leaves the bitmap empty and invalid.
    if (width <= 0 || height <= 0 || width > 65536 || height > 65536)
        return 0;
    std::snprintf(bitmap.Name, sizeof bitmap.Name, "%s", name ? name : "");
    bitmap.Width = width;
    bitmap.Height = height;
    // Rounds up to whole tiles: 130 x 33 pixels gives (130 + 127) / 128 = 2 columns and (33 + 31)
    // / 32 = 2 rows, so a 256 x 64 surface.
    bitmap.Columns = (width + kTextBitmapTileWidth - 1) / kTextBitmapTileWidth;
    bitmap.Rows = (height + kTextBitmapTileHeight - 1) / kTextBitmapTileHeight;
    bitmap.RoundedWidth = bitmap.Columns * kTextBitmapTileWidth;
    bitmap.RoundedHeight = bitmap.Rows * kTextBitmapTileHeight;
    const QvPixelFormat& format = TextBitmapPixelFormat();
    bitmap.BitsPerPixel = int32_t(format.bitsPerPixel);
    // For the 256 x 64 surface at 32 bits: 256 x 32 / 8 = 1024 bytes a row, times 64 rows = 65536.
    bitmap.BufferSize = uint32_t(bitmap.RoundedWidth) * uint32_t(bitmap.BitsPerPixel) / 8u * uint32_t(bitmap.RoundedHeight);

    uint8_t* pixels = new (std::nothrow) uint8_t[bitmap.BufferSize];
    const int32_t tiles = bitmap.Columns * bitmap.Rows;
    uint32_t* textures = new (std::nothrow) uint32_t[size_t(tiles)];
    // The nothrow allocations give null on failure, so one test covers both and a missing engine;
    // deleting a null pointer does nothing.
    if (!pixels || !textures || !engine) {
        delete[] pixels;
        delete[] textures;
        return 0;
    }
    std::memset(pixels, 0, bitmap.BufferSize);
    for (int32_t row = 0; row < bitmap.Rows; ++row) {
        for (int32_t column = 0; column < bitmap.Columns; ++column) {
            char textureName[96];
            // The longest result fits: 63 characters of name plus " Page511_2047", since 65536
            // pixels make at most 512 columns and 2048 rows.
            std::snprintf(textureName, sizeof textureName, "%s Page%d_%d", bitmap.Name, column, row);
            uint32_t index = 0;
            if (!engine->CreateTexture(textureName, kTextBitmapTileWidth, kTextBitmapTileHeight,
                                       kTextBitmapTextureFlags, &index)) {
                delete[] pixels;
                delete[] textures;
                return 0;
            }
            textures[row * bitmap.Columns + column] = index;
        }
    }
    // The pixels and handles are handed to the bitmap only after each tile has its texture, so the
    // failure paths above can delete their local pointers without leaving the bitmap pointing at
    // them.
    bitmap.Surface.Init(QvSize{bitmap.RoundedWidth, bitmap.RoundedHeight}, format, pixels, 0);
    bitmap.Textures = textures;
    bitmap.Valid = 1;
    return 1;
}

void FreeTextBitmap(TextBitmap& bitmap)
{
    delete[] bitmap.Surface.data;
    bitmap.Surface.data = nullptr;
    bitmap.Valid = 0;
}

void ClearTextBitmap(TextBitmap& bitmap, int32_t transparent)
{
    if (!bitmap.Valid || !bitmap.Surface.data)
        return;
    uint8_t* bytes = bitmap.Surface.data;
    if (!transparent) {
        std::memset(bytes, 0, bitmap.BufferSize);
        return;
    }
    if (bitmap.BitsPerPixel == 16) {
        for (uint32_t at = 0; at + 1 < bitmap.BufferSize; at += 2) {
            bytes[at] = 0x00;
            bytes[at + 1] = 0x80;
        }
    } else if (bitmap.BitsPerPixel == 32) {
        // Byte 3 is the alpha byte of a little-endian 32-bit pixel, so this writes
        // half-transparent black.
        for (uint32_t at = 0; at + 3 < bitmap.BufferSize; at += 4) {
            bytes[at] = 0;
            bytes[at + 1] = 0;
            bytes[at + 2] = 0;
            bytes[at + 3] = 0x80;
        }
    }
}

void RenderTextToBitmap(CEngineInterface* engine, TextBitmap& bitmap, int32_t x, int32_t y, const char* text,
                        uint32_t colour, uint32_t layoutFlags, int32_t clear, const QvFont& font, int32_t upload)
{
    if (!bitmap.Valid || !bitmap.Surface.data || !text)
        return;
    QvSurface* previous = GetDrawState().surface;
    SetDrawSurface(&bitmap.Surface);
    // A bitmap named "Options" is cleared to alpha 0x80 instead of 0. SetGlyphCoverageAlpha skips
    // pixels that carry alpha, so text there keeps that background alpha.
    if (clear)
        ClearTextBitmap(bitmap, std::strcmp(bitmap.Name, "Options") == 0 ? 1 : 0);
    // The caller's font is const, so the colour is set on a copy.
    QvFont coloured(font);
    QvFontColour fontColour;
    fontColour.colour = colour;
    coloured.SetColour(fontColour);

    QvTextRenderer renderer;
    QvRect rect;
    // Within each group the first matching flag wins: 5 is left, not centre. 0x24 gives centre and
    // bottom; a group with no flag set keeps the renderer's own default.
    if (layoutFlags != 0) {
        // Horizontal: 0 left, 1 right, 2 centre in the renderer's terms.
        if (layoutFlags & 1)
            renderer.SetHorizontalAlignment(0);
        else if (layoutFlags & 4)
            renderer.SetHorizontalAlignment(2);
        else if (layoutFlags & 2)
            renderer.SetHorizontalAlignment(1);
        else if (layoutFlags & 8)
            renderer.SetHorizontalAlignment(0);
        // Vertical: 4 top, 5 bottom, 2 middle.
        if (layoutFlags & 0x10)
            renderer.SetVerticalAlignment(4);
        else if (layoutFlags & 0x20)
            renderer.SetVerticalAlignment(5);
        else if (layoutFlags & 0x40)
            renderer.SetVerticalAlignment(2);
        else if (layoutFlags & 0x80)
            renderer.SetVerticalAlignment(4);
        // The last two arguments are the right and bottom edges, as in UploadTextBitmap, so text
        // is aligned inside the size asked for and not the rounded one.
        rect.Set(x, y, bitmap.Width, bitmap.Height);
    } else {
        rect.Set(x, y, 32767, 32767);
    }
    renderer.DrawTextInRect(rect, text, coloured, nullptr);
    SetDrawSurface(previous);
    // Must follow the drawing, which leaves the alpha at 0, and precede the upload, which copies
    // the pixels as they stand.
    SetGlyphCoverageAlpha(bitmap, y, colour);
    if (upload)
        UploadTextBitmap(engine, bitmap);
}

void SetGlyphCoverageAlpha(TextBitmap& bitmap, int32_t firstRow, uint32_t colour)
{
    if (!bitmap.Valid || !bitmap.Surface.data || bitmap.BitsPerPixel != 32)
        return;
    const uint32_t colourMax = std::max({(colour >> 16) & 0xFFu, (colour >> 8) & 0xFFu, colour & 0xFFu});
    const uint32_t k = colourMax ? colourMax : 255u;
    const int32_t height = bitmap.Surface.height;
    const int32_t width = bitmap.Surface.width;
    for (int32_t row = std::max(firstRow, 0); row < height; ++row) {
        uint8_t* line = bitmap.Surface.data + size_t(row) * size_t(bitmap.Surface.pitch);
        for (int32_t column = 0; column < width; ++column) {
            uint32_t pixel;
            std::memcpy(&pixel, line + size_t(column) * 4, 4);
            // Skipping pixels with alpha makes a second pass change nothing. Skipping black ones
            // keeps m at 1 or more, and with k at most 255 alpha is then at least 1, so unblend
            // never divides by zero.
            if ((pixel & 0xFF000000u) != 0 || (pixel & 0x00FFFFFFu) == 0)
                continue;
            const uint32_t r = (pixel >> 16) & 0xFFu, g = (pixel >> 8) & 0xFFu, b = pixel & 0xFFu;
            const uint32_t m = std::max({r, g, b});
            // Example: colour 0x804020 has k = 128. A half-covered pixel 0x00402010 has m = 64, so
            // alpha = (64 x 255 + 64) / 128 = 128; unblending gives 128, 64 and 32, and the pixel
            // becomes 0x80804020.
            const uint32_t alpha = std::min(255u, (m * 255u + k / 2) / k);
            const auto unblend = [alpha](uint32_t c) { return std::min(255u, (c * 255u + alpha / 2) / alpha); };
            pixel = (alpha << 24) | (unblend(r) << 16) | (unblend(g) << 8) | unblend(b);
            std::memcpy(line + size_t(column) * 4, &pixel, 4);
        }
    }
}

void RenderWideTextToBitmap(CEngineInterface* engine, TextBitmap& bitmap, int32_t x, int32_t y,
                            const char16_t* text, uint32_t colour, uint32_t layoutFlags, int32_t clear,
                            const QvFont& font, int32_t upload)
{
    if (!text)
        return;
    char16_t limited[kTextBitmapWideLimit + 1];
    int32_t length = 0;
    // Stops at the terminator or after 512 characters, so a longer text is cut and limited always
    // has room for its zero.
    while (length < kTextBitmapWideLimit && text[length])
        ++length;
    std::memcpy(limited, text, size_t(length) * sizeof(char16_t));
    limited[length] = 0;
    // A wide character may take two bytes in the language's encoding.
    char narrow[kTextBitmapWideLimit * 2 + 1];
    if (!TextToNarrow(limited, narrow, sizeof narrow))
        return;
    RenderTextToBitmap(engine, bitmap, x, y, narrow, colour, layoutFlags, clear, font, upload);
}

void UploadTextBitmap(CEngineInterface* engine, TextBitmap& bitmap)
{
    if (!engine || !bitmap.Valid || !bitmap.Surface.data || !bitmap.Textures)
        return;
    for (int32_t row = 0; row < bitmap.Rows; ++row) {
        for (int32_t column = 0; column < bitmap.Columns; ++column) {
            QvSurface tile;
            QvRect area;
            area.Set(column * kTextBitmapTileWidth, row * kTextBitmapTileHeight,
                     (column + 1) * kTextBitmapTileWidth, (row + 1) * kTextBitmapTileHeight);
            // A non-zero answer means no tile surface was obtained; that texture keeps its old
            // contents and the loop goes on.
            if (bitmap.Surface.GetSubSurface(tile, area) != 0)
                continue;
            engine->UpdateTexture(bitmap.Textures[row * bitmap.Columns + column], &tile, 1);
        }
    }
}

namespace {

// The tile's texture is the engine interface's handle; the sprite factory
// takes the engine's own texture index, which the handle maps to.
void DrawTileSprite(int32_t x, int32_t y, int32_t width, int32_t height, float depth, uint32_t texture)
{
    // A negative index means the handle has no engine texture, so the tile is left out.
    const int32_t index = GetEngineTextureIndex(texture);
    if (index < 0)
        return;
    CreateEngine2DSprite(x, y, width, height, depth, index, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0);
}

TextBitmapTileDrawer g_tileDrawer = &DrawTileSprite;

// A 2-D layer's depth: a tenth of the layer.
constexpr float kLayerDepth = 0.1f;

} // namespace

TextBitmapTileDrawer SetTextBitmapTileDrawer(TextBitmapTileDrawer drawer)
{
    const TextBitmapTileDrawer previous = g_tileDrawer;
    // Null puts the normal sprite drawer back, so g_tileDrawer can be called without a test.
    g_tileDrawer = drawer ? drawer : &DrawTileSprite;
    return previous;
}

void DrawTextBitmap(const TextBitmap& bitmap, int32_t x, int32_t y, int32_t layer)
{
    if (!bitmap.Valid || !bitmap.Textures)
        return;
    const float depth = float(layer) * kLayerDepth;
    for (int32_t row = 0; row < bitmap.Rows; ++row)
        for (int32_t column = 0; column < bitmap.Columns; ++column)
            g_tileDrawer(x + kTextBitmapTileWidth * column, y + kTextBitmapTileHeight * row, kTextBitmapTileWidth,
                         kTextBitmapTileHeight, depth, bitmap.Textures[row * bitmap.Columns + column]);
}
