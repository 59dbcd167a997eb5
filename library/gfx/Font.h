#pragma once
// QvFont: how a text is to look. A shared face, a colour mode with
// a colour, an anti-aliasing switch, a texture (carried only) and an
// optional callback that draws inline items. Fonts copy freely; copies
// share the face by reference count.
#include <cstdint>

#include "library/gfx/FontFace.h"
#include "library/gfx/Surface.h"

class QvFontRenderCallback;

// A font colour: 0x??RRGGBB (the top byte is carried, never read by the
// glyph writers) and a palette index carried with it.
struct QvFontColour {
    uint32_t colour = 0;
    uint8_t paletteIndex = 0;
};

// Colour modes.
enum : uint32_t {
    kFontModeNone = 0,    // no glyph writer: drawing fails
    kFontModeColour = 1,  // solid colour
    kFontModeTexture = 2, // texture tiled over the glyphs
    kFontModeUnset = 3,   // after construction and after every SetFace
};

class QvFont {
public:
    QvFont() = default;
    QvFont(const QvFont& other);
    QvFont& operator=(const QvFont& other);
    virtual ~QvFont();

    // Colour mode becomes unset; the old face is released and the new one
    // shared (capabilities read from it when it is not null). Always 0.
    int SetFace(QvFontFace* face);
    // -1 without a face or without the colour capability; else mode 1, 0.
    int SetColour(const QvFontColour& colour);
    // -1 without a face or without the anti-alias capability; else on, 0.
    int EnableAntialiasing();
    // -1 without a face; else off, 0.
    int DisableAntialiasing();
    // The face with a reference added (the caller releases it), or null.
    QvFontFace* GetFace() const;
    // The face's kind; 5 without a face.
    uint32_t GetFaceKind() const;

    // The face without a reference added, for callers that hold the font.
    QvFontFace* PeekFace() const { return m_face; }
    uint32_t GetCapabilities() const { return m_capabilities; }
    uint32_t GetColourMode() const { return m_colourMode; }
    uint32_t GetAntialiasing() const { return m_antialiasing; }
    const QvFontColour& GetColour() const { return m_colour; }
    const QvSurface& GetTexture() const { return m_texture; }
    QvPoint GetTextureOrigin() const { return {m_textureOriginX, m_textureOriginY}; }

    // Draws inline items; not owned. Set directly by the owner of a copy.
    QvFontRenderCallback* renderCallback = nullptr;

private:
    QvFontFace* m_face = nullptr;
    uint32_t m_capabilities = 0;
    uint32_t m_colourMode = kFontModeUnset;
    uint32_t m_antialiasing = 1;
    QvSurface m_texture;
    int32_t m_textureOriginX = 0;
    int32_t m_textureOriginY = 0;
    QvFontColour m_colour;
};
