// Fuzz target: loads an F4PM font face and lays out and draws a text with
// it.
//
// Input: byte 0 options (bits 0-1 horizontal alignment, bits 2-3 vertical
// alignment, bit 4 hyphenation, bit 5 anti-aliasing, bits 6-7 target
// format), byte 1 the rectangle's width + 16 (so that narrow and negative
// widths occur), byte 2 its height, byte 3 the single-byte count, bytes 4-5
// the text length n (little-endian, at most 512 used), n text bytes, then
// the font file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "library/gfx/Draw.h"
#include "library/gfx/Font.h"
#include "library/gfx/FontFace.h"
#include "library/gfx/TextRender.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6)
        return 0;
    const uint8_t options = data[0];
    const int32_t width = int32_t(data[1]) - 16;
    const int32_t height = data[2];
    size_t textLength = size_t(data[4]) | (size_t(data[5]) << 8);
    size_t at = 6;
    if (textLength > size - at)
        textLength = size - at;
    std::string text(reinterpret_cast<const char*>(data + at), textLength < 512 ? textLength : 512);
    at += textLength;

    auto* converter = new QvSingleByteCountLink(data[3]);
    QvFontFace* face = nullptr;
    const int loaded = LoadFontFaceResource(data + at, size - at, converter, &face);
    converter->Release();
    if (loaded != 0)
        return 0;

    QvFont font;
    font.SetFace(face);
    font.SetColour(QvFontColour{0xFF40C080, 0});
    if (options & 0x20)
        font.EnableAntialiasing();
    else
        font.DisableAntialiasing();

    static const QvPixelFormat kFormats[4] = {PixelFormatRGB565, PixelFormatARGB1555, PixelFormatARGB4444,
                                              PixelFormatARGB8888};
    const QvPixelFormat& format = kFormats[options >> 6];
    QvSurface target;
    target.Init(QvSize{64, 48}, format, nullptr, 0);
    std::vector<uint8_t> pixels(size_t(target.pitch) * target.height, 0x5A);
    target.data = pixels.data();
    SetDrawSurface(&target);

    QvTextRenderer renderer;
    renderer.SetHorizontalAlignment(options & 3);
    renderer.SetVerticalAlignment(((options >> 2) & 3) == 0 ? 4 : ((options >> 2) & 3) == 1 ? 5 : 2);
    renderer.SetHyphenation((options & 0x10) != 0);
    const QvRect rect{4, 2, 4 + width, 2 + height};
    QvRect box;
    renderer.MeasureTextInRect(rect, text.c_str(), font, &box);
    renderer.DrawTextInRect(rect, text.c_str(), font, &box);

    SetDrawSurface(nullptr);
    font.SetFace(nullptr);
    face->Release();
    return 0;
}
