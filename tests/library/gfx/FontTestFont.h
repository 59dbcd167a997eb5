#pragma once
// Fonts for the font, glyph and text tests, written with the F4PM fixture
// writer.
//
// Encoding: the converter's single-byte count is 200, so byte b (1..200) is
// code b - 1: 'a' (97) is code 96, byte 12 is the break space (code 11),
// byte 14 the line break (code 13), byte 19 the hyphen (code 18), byte 20
// the inline-item escape (code 19).
#include <string>
#include <vector>

#include "fixtures/F4pmWriter.h"
#include "library/gfx/Font.h"
#include "library/gfx/FontFace.h"
#include "library/gfx/MultiByte.h"

namespace fonttest {

inline constexpr uint8_t kSingleByteCount = 200;
inline constexpr int kLineHeight = 10;
inline constexpr int kLetterAdvance = 10;
inline constexpr int kSpaceAdvance = 5;
inline constexpr int kHyphenAdvance = 4;

// Readable text: ' ' becomes the break space, '\n' the line break, '-' the
// hyphen code, '#' the inline-item escape; other characters stay.
inline std::string T(const std::string& s)
{
    std::string out;
    for (char ch : s) {
        if (ch == ' ')
            out.push_back('\x0C');
        else if (ch == '\n')
            out.push_back('\x0E');
        else if (ch == '-')
            out.push_back('\x13');
        else if (ch == '#')
            out.push_back('\x14');
        else
            out.push_back(ch);
    }
    return out;
}

inline fixtures::F4pmGlyph Glyph(uint16_t code, uint16_t w, uint16_t h, int8_t dx, int8_t dy, uint16_t advance,
                                 std::vector<uint8_t> coverage,
                                 fixtures::F4pmPacking packing = fixtures::F4pmPacking::Plain)
{
    fixtures::F4pmGlyph g;
    g.code = code;
    g.character = code;
    g.width = w;
    g.height = h;
    g.xOffset = dx;
    g.yOffset = dy;
    g.advance = advance;
    g.coverage = std::move(coverage);
    g.packing = packing;
    return g;
}

inline fixtures::F4pmGlyph Space(uint16_t code, uint16_t advance)
{
    fixtures::F4pmGlyph g = Glyph(code, 0, 0, 0, 0, advance, {});
    g.character = 32;
    return g;
}

// The layout font: letters a..z 8 x 8 solid at offset (1, 1), advance 10;
// break spaces advance 5; hyphen 3 x 1 advance 4; codes up to 130.
inline fixtures::F4pmFont LayoutFontDescription()
{
    fixtures::F4pmFont font;
    font.lineHeight = kLineHeight;
    font.lastCode = 130;
    for (uint16_t code = 'a' - 1; code <= 'z' - 1; ++code)
        font.glyphs.push_back(Glyph(code, 8, 8, 1, 1, kLetterAdvance, std::vector<uint8_t>(64, 15),
                                    fixtures::F4pmPacking::RunLength));
    font.glyphs.push_back(Space(11, kSpaceAdvance));
    font.glyphs.push_back(Space(12, kSpaceAdvance));
    font.glyphs.push_back(Glyph(18, 3, 1, 0, 5, kHyphenAdvance, {15, 15, 15}));
    return font;
}

// The golden font: 'a' 4 x 4 with coverage 0..15 (run-length), 'b' 3 x 4
// of full and empty pixels (one-bit), 'c' 2 x 3 plain with coverage 5 and
// 10; advance 5, offsets (0, 1).
inline fixtures::F4pmFont GoldenFontDescription()
{
    fixtures::F4pmFont font;
    font.lineHeight = 6;
    font.lastCode = 100;
    std::vector<uint8_t> ramp(16);
    for (int i = 0; i < 16; ++i)
        ramp[i] = static_cast<uint8_t>(i);
    font.glyphs.push_back(Glyph('a' - 1, 4, 4, 0, 1, 5, ramp, fixtures::F4pmPacking::RunLength));
    font.glyphs.push_back(Glyph('b' - 1, 3, 4, 0, 1, 5, {15, 0, 15, 15, 15, 0, 0, 15, 15, 15, 0, 15},
                                fixtures::F4pmPacking::OneBit));
    font.glyphs.push_back(Glyph('c' - 1, 2, 3, 0, 1, 5, {5, 10, 10, 5, 15, 0}));
    return font;
}

// Loads a face; the test owns the reference.
inline QvFontFace* LoadFace(const std::vector<uint8_t>& bytes, uint8_t singleByteCount = kSingleByteCount)
{
    auto* converter = new QvSingleByteCountLink(singleByteCount);
    QvFontFace* face = nullptr;
    LoadFontFaceResource(bytes.data(), bytes.size(), converter, &face);
    converter->Release();
    return face;
}

// A font over face with colour and anti-aliasing set.
inline QvFont MakeFont(QvFontFace* face, uint32_t colour, bool antialias)
{
    QvFont font;
    font.SetFace(face);
    font.SetColour(QvFontColour{colour, 0});
    if (antialias)
        font.EnableAntialiasing();
    else
        font.DisableAntialiasing();
    return font;
}

} // namespace fonttest
