/*
 * Renders single characters of a TrueType font to 8-bit coverage through FreeType and packs them
 * into a font face, one glyph record per used code. The calls build on each other: Open loads the
 * font, SetPixelSize fixes the scale and the line metrics, and MakeFontFace then renders each
 * character at that size. FreeType keeps one glyph slot per face, which each render overwrites, so
 * the pixels are copied out at once. Failures return false, with a reason where the caller passed
 * a string for it.
 */
#include "tools/FontMaker.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tools {

namespace {

void SetWhy(std::string* why, const std::string& text)
{
    if (why)
        *why = text;
}

// 26.6 fixed point to whole pixels, rounded.
int RoundPixels(long value) { return int((value + 32) >> 6); }

std::string CharName(char16_t c)
{
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", unsigned(c));
    return text;
}

// Bytes that a glyph's pixel data takes in one packing, measured through
// the writer itself on a face of that one glyph.
size_t PackedBytes(fixtures::F4pmGlyph glyph, fixtures::F4pmPacking packing)
{
    // The glyph is a copy, so the code and packing set here never reach the caller's glyph.
    glyph.code = 0;
    glyph.packing = packing;
    fixtures::F4pmFont font;
    font.glyphs.push_back(std::move(glyph));
    return fixtures::WriteF4pm(font).size();
}

} // namespace

GlyphRasteriser::~GlyphRasteriser()
{
    // The face goes first: closing the library also frees its faces, and m_face would then dangle.
    if (m_face)
        FT_Done_Face(m_face);
    if (m_library)
        FT_Done_FreeType(m_library);
}

bool GlyphRasteriser::Open(const std::string& path, std::string* why)
{
    if (!m_library && FT_Init_FreeType(&m_library) != 0) {
        m_library = nullptr;
        SetWhy(why, "FreeType does not start");
        return false;
    }
    // The old face is closed before the new one opens, so a failed open leaves no face. The
    // ascender and line height keep their old values, so SetPixelSize has to follow each Open.
    if (m_face) {
        FT_Done_Face(m_face);
        m_face = nullptr;
    }
    if (FT_New_Face(m_library, path.c_str(), 0, &m_face) != 0) {
        m_face = nullptr;
        SetWhy(why, "cannot open the font " + path);
        return false;
    }
    if (FT_Select_Charmap(m_face, FT_ENCODING_UNICODE) != 0) {
        SetWhy(why, "the font " + path + " has no Unicode character map");
        return false;
    }
    return true;
}

bool GlyphRasteriser::SetPixelSize(int pixels, std::string* why)
{
    // Width 0 tells FreeType to use the height for both directions.
    if (!m_face || pixels < 1 || pixels > 100 || FT_Set_Pixel_Sizes(m_face, 0, FT_UInt(pixels)) != 0) {
        SetWhy(why, "cannot set the pixel size " + std::to_string(pixels));
        return false;
    }
    // FreeType's descender is negative below the baseline, so subtracting it adds its depth. An
    // ascender of 960 and a descender of -256, in 64ths of a pixel, give 15 and 19 pixels.
    const FT_Size_Metrics& metrics = m_face->size->metrics;
    m_ascender = RoundPixels(metrics.ascender);
    m_lineHeight = RoundPixels(metrics.ascender - metrics.descender);
    return true;
}

bool GlyphRasteriser::HasChar(char16_t character) const
{
    return m_face && FT_Get_Char_Index(m_face, FT_ULong(character)) != 0;
}

bool GlyphRasteriser::Render(char16_t character, RasterGlyph& out) const
{
    out = RasterGlyph{};
    if (!m_face)
        return false;
    // Index 0 is the font's missing-glyph box, which must not pass for a real character.
    const FT_UInt index = FT_Get_Char_Index(m_face, FT_ULong(character));
    if (index == 0)
        return false;
    // Embedded bitmaps are skipped so that the outline is rendered to grey levels, the one pixel
    // mode accepted below.
    if (FT_Load_Glyph(m_face, index, FT_LOAD_RENDER | FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0)
        return false;
    const FT_GlyphSlot slot = m_face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows != 0)
        return false;
    out.width = int(bitmap.width);
    out.height = int(bitmap.rows);
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    out.advance = RoundPixels(slot->advance.x);
    out.coverage.resize(size_t(out.width) * size_t(out.height));
    // 256 greys give 255 levels, which leaves the values unchanged. The fallback keeps the divisor
    // above zero.
    const int levels = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
    for (int y = 0; y < out.height; ++y) {
        const unsigned char* row = bitmap.buffer + ptrdiff_t(y) * bitmap.pitch;
        // With a negative pitch the bottom row is read from the start of the buffer: of 10 rows,
        // row 0 lies 9 strides in.
        if (bitmap.pitch < 0)
            row = bitmap.buffer + ptrdiff_t(out.height - 1 - y) * -bitmap.pitch;
        for (int x = 0; x < out.width; ++x)
            out.coverage[size_t(y) * out.width + x] = uint8_t(row[x] * 255 / levels);
    }
    return true;
}

bool MakeFontFace(const GlyphRasteriser& rasteriser, const std::vector<char16_t>& codeTable,
                  fixtures::F4pmFont& out, std::string* why)
{
    out = fixtures::F4pmFont{};
    // A rasteriser without a chosen size has line height 0 and stops here. The limit of 0x10000
    // codes keeps the last code, 65535, within 16 bits.
    if (rasteriser.GetLineHeight() < 1 || rasteriser.GetLineHeight() > 255 || codeTable.empty() ||
        codeTable.size() > 0x10000) {
        SetWhy(why, "the face's line height or code count is out of range");
        return false;
    }
    out.lineHeight = uint8_t(rasteriser.GetLineHeight());
    out.lastCode = uint16_t(codeTable.size() - 1);

    // Rendered before the loop because a tab needs the space's advance, wherever the two stand in
    // the table.
    RasterGlyph space;
    if (!rasteriser.Render(u' ', space)) {
        SetWhy(why, "the font has no space");
        return false;
    }

    for (size_t code = 0; code < codeTable.size(); ++code) {
        const char16_t c = codeTable[code];
        if (c == 0)
            continue;
        fixtures::F4pmGlyph glyph;
        glyph.code = uint16_t(code);
        glyph.character = uint16_t(c);
        glyph.coverageBits = 8;
        if (c == u'\n' || c == u'\uFFFC') {
            out.glyphs.push_back(glyph);
            continue;
        }
        if (c == u'\t') {
            glyph.character = 32;
            glyph.advance = uint16_t(4 * space.advance);
            out.glyphs.push_back(glyph);
            continue;
        }
        RasterGlyph raster;
        if (!rasteriser.Render(c, raster)) {
            SetWhy(why, "the font has no glyph for " + CharName(c));
            return false;
        }
        // An empty bitmap counts as blank too, since all_of is true for no elements.
        const bool blank = std::all_of(raster.coverage.begin(), raster.coverage.end(), [](uint8_t v) { return v == 0; });
        if (blank) {
            glyph.character = 32;
            glyph.advance = uint16_t(std::max(raster.advance, 0));
            out.glyphs.push_back(glyph);
            continue;
        }
        // With an ascender of 15 and a top of 11, the glyph starts 4 rows below the top of the
        // line. One that rises above the ascender gets a negative offset.
        const int yOffset = rasteriser.GetAscender() - raster.top;
        // Checked before the casts below, which would otherwise wrap: a left of 130 would become
        // -126.
        if (raster.width > 255 || raster.left < -128 || raster.left > 127 || yOffset < -128 || yOffset > 127 ||
            raster.advance < 0 || raster.advance > 0xFFFF) {
            SetWhy(why, "the glyph of " + CharName(c) + " does not fit a glyph record");
            return false;
        }
        glyph.width = uint16_t(raster.width);
        glyph.height = uint16_t(raster.height);
        glyph.xOffset = int8_t(raster.left);
        glyph.yOffset = int8_t(yOffset);
        glyph.advance = uint16_t(raster.advance);
        glyph.coverage = std::move(raster.coverage);
        // The coverage must already be in the glyph, as both sizes are measured from copies of it.
        // A tie goes to plain.
        const bool packedSmaller = PackedBytes(glyph, fixtures::F4pmPacking::RunLength) <
                                   PackedBytes(glyph, fixtures::F4pmPacking::Plain);
        glyph.packing = packedSmaller ? fixtures::F4pmPacking::RunLength : fixtures::F4pmPacking::Plain;
        out.glyphs.push_back(std::move(glyph));
    }
    return true;
}

} // namespace tools
