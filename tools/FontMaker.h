#pragma once
// Makes 4-bit font faces ("F4PM") of a language from a TrueType font,
// rasterised by FreeType at a given pixel size.
//
// GlyphRasteriser is the FreeType side: it renders one character into 8-bit
// coverage with its placement. MakeFontFace turns the rendered characters of
// a language's code table into the face's glyphs: the glyph of code c shows
// the wide character table[c]. Pixel sizes are the em size in pixels; the
// pen of a glyph is the top-left corner of its line, so a glyph lies
// (ascender - bitmap top) rows below it.
#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/F4pmWriter.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace tools {

struct RasterGlyph {
    int width = 0;   // pixels
    int height = 0;  // pixels
    int left = 0;    // pixels from the pen to the first column
    int top = 0;     // pixels from the baseline up to the first row
    int advance = 0; // pixels
    std::vector<uint8_t> coverage; // width x height, 0..255, row after row
};

class GlyphRasteriser {
public:
    GlyphRasteriser() = default;
    ~GlyphRasteriser();
    GlyphRasteriser(const GlyphRasteriser&) = delete;
    GlyphRasteriser& operator=(const GlyphRasteriser&) = delete;

    // Opens a TrueType file; false with the reason.
    bool Open(const std::string& path, std::string* why);
    // Chooses the em size in pixels (1 to 100) for the calls below.
    bool SetPixelSize(int pixels, std::string* why);

    // Pixels from the top of a line to the baseline, and the line height,
    // at the current size.
    int GetAscender() const { return m_ascender; }
    int GetLineHeight() const { return m_lineHeight; }

    // Whether the font has a glyph of the character.
    bool HasChar(char16_t character) const;
    // Renders a character at the current size; false when the font has no
    // glyph for it or FreeType fails.
    bool Render(char16_t character, RasterGlyph& out) const;

private:
    FT_LibraryRec_* m_library = nullptr;
    FT_FaceRec_* m_face = nullptr;
    int m_ascender = 0;
    int m_lineHeight = 0;
};

// The face of every code of a language's code table (code c shows table[c];
// 0 entries stand for nothing and get no glyph), at the rasteriser's current
// size. Spaces (space, tab, no-break space and every character that renders
// no pixels) are space records (character value 32) that only advance; a tab
// advances as far as four spaces. A line feed and the object replacement
// character (the line break and the inline item, which the text layout
// handles before any glyph) are records of no size. Each glyph is stored
// run-length packed or plain, whichever is smaller. False with the reason
// when a character is missing from the font or a glyph does not fit the
// record's fields.
bool MakeFontFace(const GlyphRasteriser& rasteriser, const std::vector<char16_t>& codeTable,
                  fixtures::F4pmFont& out, std::string* why);

} // namespace tools
