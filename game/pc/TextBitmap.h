#pragma once
// TextBitmap: a text area rendered in software into a memory surface and
// handed to the engine as a grid of 128 x 32 textures, drawn as one 2-D
// primitive per tile.
#include <cstdint>

#include "library/gfx/Surface.h"

class CEngineInterface;
class QvFont;

inline constexpr int32_t kTextBitmapTileWidth = 128;   // pixels
inline constexpr int32_t kTextBitmapTileHeight = 32;   // pixels
inline constexpr uint32_t kTextBitmapTextureFlags = 257;
// At most this many characters of a wide text are rendered.
inline constexpr int32_t kTextBitmapWideLimit = 512;

struct TextBitmap {
    TextBitmap() = default;
    ~TextBitmap();
    TextBitmap(const TextBitmap&) = delete;
    TextBitmap& operator=(const TextBitmap&) = delete;

    QvSurface Surface;              // owns Surface.data while valid
    int32_t Width = 0;              // pixels, as asked
    int32_t Height = 0;
    int32_t Columns = 0;            // tiles across: ceil(Width / 128)
    int32_t Rows = 0;               // tiles down: ceil(Height / 32)
    int32_t RoundedWidth = 0;       // Columns x 128
    int32_t RoundedHeight = 0;      // Rows x 32
    int32_t BitsPerPixel = 0;
    uint32_t BufferSize = 0;        // bytes
    uint32_t* Textures = nullptr;   // Columns x Rows engine interface texture handles, row by row
    int32_t Valid = 0;
    char Name[64] = {};
};

// The pixel format the tiles are made in (the engine's 32-bit texture
// format: 8 bits each of alpha, red, green, blue).
const QvPixelFormat& TextBitmapPixelFormat();

// Allocates the buffer and creates each tile's texture named
// "<name> Page<column>_<row>"; 1, or 0 when the buffer or any texture
// cannot be made (the buffer is then freed and the bitmap stays invalid).
int32_t CreateTextBitmap(CEngineInterface* engine, int32_t width, int32_t height, const char* name,
                         TextBitmap& bitmap);
// Frees the buffer (the textures stay with the engine); invalid afterwards.
void FreeTextBitmap(TextBitmap& bitmap);
// Every pixel 0, or with transparent every 16-bit pixel 0x8000 and every
// 32-bit one 0x80000000.
void ClearTextBitmap(TextBitmap& bitmap, int32_t transparent);
// Draws text at (x, y) in colour with the layout flags (horizontal 1 left,
// 4 centre, 2 right, 8 left; vertical 0x10 top, 0x20 bottom, 0x40 middle,
// 0x80 top; 0 none, drawn in (x, y, 32767, 32767)); clear first when asked,
// upload afterwards when asked. An invalid bitmap is left alone.
void RenderTextToBitmap(CEngineInterface* engine, TextBitmap& bitmap, int32_t x, int32_t y, const char* text,
                        uint32_t colour, uint32_t layoutFlags, int32_t clear, const QvFont& font, int32_t upload);
// The same for a wide text of at most 512 characters; a text that cannot
// be converted renders nothing.
void RenderWideTextToBitmap(CEngineInterface* engine, TextBitmap& bitmap, int32_t x, int32_t y,
                            const char16_t* text, uint32_t colour, uint32_t layoutFlags, int32_t clear,
                            const QvFont& font, int32_t upload);
// The glyph writer blends text into the pixels' colour and keeps their
// alpha, so text drawn over a cleared (transparent black) 32-bit bitmap
// would stay fully transparent in the alpha-blended tile textures. This
// turns every pixel from row firstRow down that is still transparent but
// not black into the text colour, its alpha the coverage the blend from
// black gave: m x 255 / k for m the pixel's and k the colour's largest
// channel (255 for a black colour); the colour channels are the pixel's
// own scaled back by that alpha. Pixels already carrying alpha are left.
void SetGlyphCoverageAlpha(TextBitmap& bitmap, int32_t firstRow, uint32_t colour);
// Copies each tile into its texture; nothing for an invalid bitmap.
void UploadTextBitmap(CEngineInterface* engine, TextBitmap& bitmap);

// Draws the bitmap over the view: one 2-D primitive per tile, 128 x 32
// pixels at (x + 128 x column, y + 32 x row) screen pixels, in white, at the
// layer's depth (layer 0 to 9, a tenth each; smaller is nearer). Nothing for
// an invalid bitmap.
void DrawTextBitmap(const TextBitmap& bitmap, int32_t x, int32_t y, int32_t layer);
// What each tile becomes: a textured 2-D sprite of the engine's frame, its
// texture the tile's handle (mapped to the engine's texture index). A test
// may put a recorder in its place; answers the previous one.
using TextBitmapTileDrawer = void (*)(int32_t x, int32_t y, int32_t width, int32_t height, float depth,
                                      uint32_t texture);
TextBitmapTileDrawer SetTextBitmapTileDrawer(TextBitmapTileDrawer drawer);
