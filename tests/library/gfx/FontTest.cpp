/*
 * Checks fonts, the reference-counted faces they share, the loader that builds a face from bytes,
 * and the unpacking of packed glyphs. Font files are made in memory from descriptions, loaded, and
 * queried through the face or drawn into a small surface. The later tests damage or shorten a good
 * file first: damage to the file as a whole refuses the face, while damage to one glyph only
 * removes that glyph. Glyph codes are the byte value minus one, so 'a' is code 96. Whoever loads a
 * face owns one reference and has to release it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "FontTestFont.h"
#include "fixtures/GuardedSurface.h"
#include "fixtures/LogCapture.h"
#include "library/gfx/Draw.h"
#include "library/gfx/TextRender.h"
#include "library/ByteStream.h"

using namespace fonttest;

namespace {

// Takes over the caller's reference and releases it at the end of the scope, also when an ASSERT
// leaves the test early. A null face is allowed, so the result of a failed load can be put in
// before it is checked.
struct FaceHolder {
    explicit FaceHolder(QvFontFace* f) : face(f) {}
    ~FaceHolder()
    {
        if (face != nullptr)
            face->Release();
    }
    QvFontFace* face;
};

std::vector<uint8_t> LayoutBytes() { return fixtures::WriteF4pm(LayoutFontDescription()); }

TEST(FontTest, NewFontHasNoFaceAndAnUnsetMode)
{
    QvFont font;
    EXPECT_EQ(font.PeekFace(), nullptr);
    EXPECT_EQ(font.GetColourMode(), kFontModeUnset);
    EXPECT_EQ(font.GetAntialiasing(), 1u);
    EXPECT_EQ(font.GetFaceKind(), kFontFaceKindNone);
    // Without a face the setters return -1 and change nothing: the mode is still unset after the
    // refused colour.
    EXPECT_EQ(font.SetColour(QvFontColour{0xFFFFFF, 0}), -1);
    EXPECT_EQ(font.GetColourMode(), kFontModeUnset);
    EXPECT_EQ(font.EnableAntialiasing(), -1);
    EXPECT_EQ(font.DisableAntialiasing(), -1);
    EXPECT_EQ(font.GetFace(), nullptr);
}

TEST(FontTest, SettingAFaceAfterTheColourResetsTheMode)
{
    FaceHolder face(LoadFace(LayoutBytes()));
    ASSERT_NE(face.face, nullptr);
    QvFont font;
    EXPECT_EQ(font.SetFace(face.face), 0);
    EXPECT_EQ(font.GetCapabilities(), 14u);
    EXPECT_EQ(font.SetColour(QvFontColour{0x112233, 7}), 0);
    EXPECT_EQ(font.GetColourMode(), kFontModeColour);
    EXPECT_EQ(font.GetColour().paletteIndex, 7);
    // Setting the face resets the colour mode even when it is the same face again. Callers
    // therefore have to set the face first and the colour after it.
    EXPECT_EQ(font.SetFace(face.face), 0);
    EXPECT_EQ(font.GetColourMode(), kFontModeUnset);
    EXPECT_EQ(font.GetFaceKind(), kFontFaceKindFourBit);
    // A null face keeps the capabilities it had.
    font.SetFace(nullptr);
    EXPECT_EQ(font.GetCapabilities(), 14u);
    EXPECT_EQ(font.GetFaceKind(), kFontFaceKindNone);
}

TEST(FontTest, CopiesShareTheFaceByReference)
{
    FaceHolder face(LoadFace(LayoutBytes()));
    ASSERT_NE(face.face, nullptr);
    {
        QvFont font = MakeFont(face.face, 0xFFFFFF, true);
        // One reference belongs to the holder and one to the font. The temporaries in MakeFont
        // leave none behind.
        EXPECT_EQ(face.face->GetRefCount(), 2);
        {
            QvFont copy(font);
            QvFont assigned;
            assigned = font;
            QvFont& same = assigned;
            // Goes through a reference to the same object. The count must not move, so the
            // assignment may neither lose the face nor take a second reference.
            assigned = same; // to itself: nothing changes
            EXPECT_EQ(face.face->GetRefCount(), 4);
            EXPECT_EQ(assigned.GetColourMode(), kFontModeColour);
            // GetFace adds a reference for the caller, which takes the count from 4 to 5 and makes
            // the Release below necessary.
            QvFontFace* got = copy.GetFace();
            EXPECT_EQ(got, face.face);
            EXPECT_EQ(face.face->GetRefCount(), 5);
            got->Release();
        }
        // The copy, the assigned font and the extra reference are gone, leaving the holder and the
        // outer font.
        EXPECT_EQ(face.face->GetRefCount(), 2);
    }
    EXPECT_EQ(face.face->GetRefCount(), 1);
}

TEST(FontTest, EmptyFaceReportsKindFiveAndNoAntialiasing)
{
    // A face that was never loaded has no glyph table, yet each query has to return a harmless
    // zero or the kind for no face. The new object starts with one reference, which the holder
    // takes over.
    QvFontFace* empty = new QvFourBitFontFace();
    FaceHolder holder(empty);
    EXPECT_EQ(empty->GetKind(), kFontFaceKindNone);
    EXPECT_EQ(empty->GetCapabilities(), 3u);
    EXPECT_EQ(empty->GetLastCode(), 0);
    EXPECT_EQ(empty->GetLineHeight(), 0);
    EXPECT_EQ(empty->GetGlyphMetrics(0).advance, 0);
    QvFont font;
    font.SetFace(empty);
    // An empty face is enough for a colour to be accepted, unlike a font with no face at all.
    // Antialiasing can be turned off but not on.
    EXPECT_EQ(font.SetColour(QvFontColour{1, 0}), 0);
    EXPECT_EQ(font.EnableAntialiasing(), -1);
    EXPECT_EQ(font.DisableAntialiasing(), 0);
}

TEST(FontTest, FaceMetricsAndRecords)
{
    FaceHolder face(LoadFace(LayoutBytes()));
    ASSERT_NE(face.face, nullptr);
    // The cast is needed because the record and pixel queries used below belong to the four-bit
    // class. The next line confirms the kind.
    auto* fourBit = static_cast<QvFourBitFontFace*>(face.face);
    EXPECT_EQ(fourBit->GetKind(), kFontFaceKindFourBit);
    EXPECT_EQ(fourBit->GetLastCode(), 130);
    EXPECT_EQ(fourBit->GetLineHeight(), kLineHeight);
    EXPECT_EQ(fourBit->GetSingleByteCount(), kSingleByteCount);
    const QvGlyphMetrics a = fourBit->GetGlyphMetrics('a' - 1);
    EXPECT_EQ(a.advance, kLetterAdvance);
    EXPECT_EQ(a.height, kLineHeight);
    // Above the highest code: no room and no glyph.
    EXPECT_EQ(fourBit->GetGlyphMetrics(131).advance, 0);
    EXPECT_EQ(fourBit->GetGlyphMetrics(131).height, 0);
    EXPECT_EQ(fourBit->GetGlyphPixels(131), nullptr);
    QvGlyphRecord record;
    ASSERT_TRUE(fourBit->GetGlyphRecord(11, record));
    // The character is a field of the record and does not follow from the code: code 11 carries
    // character 32.
    EXPECT_EQ(record.character, 32);
    ASSERT_TRUE(fourBit->GetGlyphRecord('a' - 1, record));
    EXPECT_EQ(record.width, 8);
    EXPECT_EQ(record.xOffset, 1);
    EXPECT_EQ(record.packing, kGlyphPackRunLength);
    // Both calls give the same address, so the pixels returned are still packed and have to go
    // through UnpackGlyphPixels.
    EXPECT_EQ(fourBit->GetGlyphPixels('a' - 1), record.pixels);
}

TEST(FontTest, FaceWithoutConverterTreatsEveryByteAsOneCode)
{
    const std::vector<uint8_t> bytes = LayoutBytes();
    QvFontFace* face = nullptr;
    // Null converter: no byte can start a two-byte character, so 230 becomes code 229 and the
    // cursor moves by a single byte.
    ASSERT_EQ(LoadFontFaceResource(bytes.data(), bytes.size(), nullptr, &face), 0);
    const uint8_t text[] = {230, 5, 0};
    const uint8_t* cursor = text;
    EXPECT_EQ(face->DecodeChar(cursor), 229);
    EXPECT_EQ(cursor, text + 1);
    face->Release();
}

TEST(FontTest, FaceKeepsItsConverter)
{
    const std::vector<uint8_t> bytes = LayoutBytes();
    QvWideTable* converter = MakeWideConverter(200);
    ASSERT_NE(converter, nullptr);
    QvFontFace* face = nullptr;
    ASSERT_EQ(LoadFontFaceResource(bytes.data(), bytes.size(), converter, &face), 0);
    // The face holds its own reference to the converter, so the caller may release its one at any
    // time after loading.
    EXPECT_EQ(converter->GetRefCount(), 2);
    const uint8_t text[] = {202, 1, 0};
    const uint8_t* cursor = text;
    // A single byte gives at most code 254, so 455 can only come from the converter joining both
    // bytes.
    EXPECT_EQ(face->DecodeChar(cursor), 455);
    face->Release();
    EXPECT_EQ(converter->GetRefCount(), 1);
    converter->Release();
}

TEST(FontTest, EveryPackingUnpacksToTheSamePixels)
{
    // An odd number of pixels, 35, so the last byte of the unpacked glyph is only half used.
    std::vector<uint8_t> coverage(7 * 5);
    for (size_t i = 0; i < coverage.size(); ++i)
        coverage[i] = (i % 3 == 0) ? 15 : 0; // one-bit packing keeps only 0 and 15
    fixtures::F4pmFont font;
    font.lineHeight = 8;
    font.glyphs.push_back(Glyph(0, 7, 5, 0, 0, 8, coverage, fixtures::F4pmPacking::Plain));
    font.glyphs.push_back(Glyph(1, 7, 5, 0, 0, 8, coverage, fixtures::F4pmPacking::RunLength));
    font.glyphs.push_back(Glyph(2, 7, 5, 0, 0, 8, coverage, fixtures::F4pmPacking::OneBit));
    FaceHolder face(LoadFace(fixtures::WriteF4pm(font)));
    ASSERT_NE(face.face, nullptr);
    auto* fourBit = static_cast<QvFourBitFontFace*>(face.face);
    std::vector<uint8_t> unpacked[3];
    for (uint16_t code = 0; code < 3; ++code) {
        QvGlyphRecord record;
        ASSERT_TRUE(fourBit->GetGlyphRecord(code, record));
        // Two pixels share a byte and the size is rounded up: 35 pixels need 18 bytes.
        EXPECT_EQ(record.unpackedSize, 18u);
        // The filler is a value that pixels of 0 and 15 cannot produce, so a byte one packing
        // leaves unwritten differs from the others.
        unpacked[code].assign(record.unpackedSize, 0xEE);
        EXPECT_TRUE(UnpackGlyphPixels(record, unpacked[code].data(), unpacked[code].size()));
    }
    EXPECT_EQ(unpacked[0], unpacked[1]);
    EXPECT_EQ(unpacked[0], unpacked[2]);
    // The first pixel of a pair is in the high four bits: 15 and then 0 gives 0xF0.
    EXPECT_EQ(unpacked[0][0], 0xF0);
}

TEST(FontTest, RunLengthUnpackingStopsAtTheBuffer)
{
    // 0, 15, 7: fifteen pixels of 7, three times, then the end marker.
    const uint8_t stream[] = {0x0F, 0x70, 0xF7, 0x0F, 0x70, 0x00};
    QvGlyphRecord record;
    record.packing = kGlyphPackRunLength;
    // Four bytes hold eight pixels, so the very first run of fifteen is already too long.
    record.unpackedSize = 4;
    record.pixels = stream;
    record.pixelBytes = sizeof stream;
    // The array is two bytes longer than the size passed in. Those bytes would show a write past
    // the end.
    uint8_t out[6] = {0, 0, 0, 0, 0xAB, 0xAB};
    EXPECT_FALSE(UnpackGlyphPixels(record, out, 4));
    EXPECT_EQ(out[3], 0x00); // the overflowing run is not written
    EXPECT_EQ(out[4], 0xAB);
}

// Damages a good file in one way.
struct Damage {
    const char* name;
    void (*apply)(std::vector<uint8_t>&);
};

uint32_t OffsetOf(const std::vector<uint8_t>& f, uint16_t code)
{
    // The file has an 8-byte header and then one 4-byte offset per code. For 'a', code 96, the
    // entry is at 8 + 96 * 4 = 392. The code has to be within the table.
    ByteReader in(f);
    in.Seek(8 + size_t(code) * 4);
    return in.U32();
}

void Put16(std::vector<uint8_t>& f, size_t at, uint16_t v)
{
    // The low byte comes first, as in Put32 below. Both overwrite bytes in place and never grow
    // the file.
    f[at] = uint8_t(v);
    f[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& f, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        f[at + i] = uint8_t(v >> (8 * i));
}

// What a face draws of a text: the pixels of a 64 x 16 RGB565 surface after
// drawing it at the top-left.
std::vector<uint32_t> DrawnPixels(QvFontFace* face, const std::string& text)
{
    // Drawing goes through the global draw target, which is pointed at this local surface and
    // cleared again before it is destroyed.
    fixtures::GuardedSurface target(64, 16, PixelFormatRGB565);
    SetDrawSurface(&target.surface);
    QvFont font = MakeFont(face, 0xFFFFFF, true);
    QvTextRenderer renderer;
    QvRect box;
    EXPECT_EQ(renderer.DrawTextInRect(QvRect{0, 0, 64, 16}, text.c_str(), font, &box), 0);
    SetDrawSurface(nullptr);
    font.SetFace(nullptr);
    EXPECT_TRUE(target.GuardsIntact());
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x)
            pixels.push_back(target.Get(x, y));
    return pixels;
}

TEST(FontTest, AFaceThatBreaksTheFormatAsAWholeIsRefusedWithOneLine)
{
    const std::vector<uint8_t> good = fixtures::WriteF4pm(GoldenFontDescription());
    // Both cases break what every glyph depends on. A highest code of 5000 would need 8 + 5001 * 4
    // = 20012 bytes for the header and the table alone.
    const Damage damages[] = {
        {"bad magic", [](std::vector<uint8_t>& f) { f[3] = 'N'; }},
        {"highest code past the table", [](std::vector<uint8_t>& f) { Put16(f, 6, 5000); }},
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> bad = good;
        d.apply(bad);
        // Has to exist before the load, since it catches the line the loader writes while refusing
        // the file.
        fixtures::LogCapture log;
        QvFontFace* face = nullptr;
        EXPECT_EQ(LoadFontFaceResource(bad.data(), bad.size(), nullptr, &face, "Text/English/Face.f4p"), -1)
            << d.name;
        // A refused load leaves the pointer null, so there is nothing to release.
        EXPECT_EQ(face, nullptr);
        EXPECT_EQ(log.CountLines("Font face Text/English/Face.f4p: "), 1) << d.name;
    }
}

TEST(FontTest, ABadGlyphDrawsAsAbsentAndTheFaceKeepsTheOthers)
{
    // Codes 96 ('a', run-length), 97 ('b', one-bit) and 98 ('c', plain).
    const std::vector<uint8_t> good = fixtures::WriteF4pm(GoldenFontDescription());
    // The undamaged face is the reference for the drawing comparison at the end.
    FaceHolder whole(LoadFace(good));
    ASSERT_NE(whole.face, nullptr);
    struct Case {
        const char* name;
        uint16_t code; // the glyph the damage breaks
        void (*apply)(std::vector<uint8_t>&);
    };
    // Each case damages one glyph and leaves the rest of the file readable. Seen from the start of
    // a record, the unpacked size is at 8, the packing byte at 12, the width at 16, the height at
    // 18 and the pixels at 24.
    const Case cases[] = {
        {"offset 0", 'a' - 1, [](std::vector<uint8_t>& f) { Put32(f, 8 + 4 * ('a' - 1), 0); }},
        {"offset into the header", 'b' - 1, [](std::vector<uint8_t>& f) { Put32(f, 8 + 4 * ('b' - 1), 4); }},
        {"offset past the end", 'c' - 1,
         [](std::vector<uint8_t>& f) { Put32(f, 8 + 4 * ('c' - 1), static_cast<uint32_t>(f.size())); }},
        {"header cut by the end", 'c' - 1,
         [](std::vector<uint8_t>& f) { Put32(f, 8 + 4 * ('c' - 1), static_cast<uint32_t>(f.size() - 10)); }},
        {"huge offset", 'a' - 1, [](std::vector<uint8_t>& f) { Put32(f, 8 + 4 * ('a' - 1), 0xFFFFFFF0u); }},
        {"width above 255", 'c' - 1, [](std::vector<uint8_t>& f) { Put16(f, OffsetOf(f, 'c' - 1) + 16, 256); }},
        {"unpacked size too small", 'c' - 1, [](std::vector<uint8_t>& f) { Put32(f, OffsetOf(f, 'c' - 1) + 8, 2); }},
        {"unpacked size larger than needed", 'b' - 1,
         [](std::vector<uint8_t>& f) { Put32(f, OffsetOf(f, 'b' - 1) + 8, 7); }},
        {"unpacked size huge", 'a' - 1,
         [](std::vector<uint8_t>& f) { Put32(f, OffsetOf(f, 'a' - 1) + 8, 0x7FFFFFFF); }},
        {"height grows past the pixels", 'c' - 1,
         [](std::vector<uint8_t>& f) {
             // The unpacked size is raised together with the height, so that the glyph fails for
             // its missing pixel data and not for a size that disagrees with its height.
             Put16(f, OffsetOf(f, 'c' - 1) + 18, 200);
             Put32(f, OffsetOf(f, 'c' - 1) + 8, 200);
         }},
        {"packing byte 3", 'c' - 1, [](std::vector<uint8_t>& f) { f[OffsetOf(f, 'c' - 1) + 12] = 3; }},
        {"packing byte 4", 'a' - 1, [](std::vector<uint8_t>& f) { f[OffsetOf(f, 'a' - 1) + 12] = 4; }},
        {"run-length overflows the glyph", 'a' - 1,
         [](std::vector<uint8_t>& f) {
             const size_t p = OffsetOf(f, 'a' - 1) + 24;
             f[p] = 0x0F; // 0, 15, 1 twice: thirty pixels into a sixteen-pixel glyph
             f[p + 1] = 0x10;
             f[p + 2] = 0xF1;
         }},
        {"last glyph run-length without an end", 'c' - 1,
         [](std::vector<uint8_t>& f) {
             const size_t at = OffsetOf(f, 'c' - 1);
             // Switches the plain glyph to run-length packing. The fill of 0x11 contains no zero,
             // so there is neither a run nor an end marker before the file ends.
             f[at + 12] = 1;
             for (size_t i = at + 24; i < f.size(); ++i)
                 f[i] = 0x11;
         }},
    };
    const std::string text = "abc";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bad = good;
        c.apply(bad);
        // Checks the test data itself: only a case aimed at 'c' may move the offset of 'c' out of
        // the file.
        ASSERT_EQ(OffsetOf(bad, 'c' - 1) < bad.size() || c.code == 'c' - 1, true);
        fixtures::LogCapture log;
        QvWideTable* converter = MakeWideConverter(kSingleByteCount);
        QvFontFace* loaded = nullptr;
        // One bad glyph does not fail the load. The result is 0 and the damage is reported only
        // through the log.
        ASSERT_EQ(LoadFontFaceResource(bad.data(), bad.size(), converter, &loaded, "Text/English/Face.f4p"), 0);
        // The face keeps its own reference, so the test's one can go at once.
        converter->Release();
        FaceHolder face(loaded);
        EXPECT_EQ(log.CountLines("Font face Text/English/Face.f4p: 1 of its 101 glyphs cannot be drawn and are "
                                 "left out (code " +
                                 std::to_string(c.code) + ": "),
                  1)
            << log.Messages();
        auto* fourBit = static_cast<QvFourBitFontFace*>(face.face);
        QvGlyphRecord record;
        // Covers the three letters of the text. The damaged one must look absent in all three
        // queries, and its neighbours must be untouched.
        for (uint16_t code = 'a' - 1; code <= 'c' - 1; ++code) {
            const bool good = code != c.code;
            EXPECT_EQ(fourBit->GetGlyphRecord(code, record), good) << code;
            EXPECT_EQ(fourBit->GetGlyphMetrics(code).advance, good ? 5 : 0) << code;
            EXPECT_EQ(fourBit->GetGlyphPixels(code) != nullptr, good) << code;
        }
        // The good glyphs draw as they do from the undamaged face; the bad
        // one takes no room.
        std::string goodText;
        // Leaves out the letter whose code is broken. If 'b' is damaged this gives "ac", and "abc"
        // drawn with the damaged face must match it pixel for pixel.
        for (char ch : text)
            if (uint16_t(uint8_t(ch) - 1) != c.code)
                goodText.push_back(ch);
        EXPECT_EQ(DrawnPixels(face.face, text), DrawnPixels(whole.face, goodText));
    }
}

TEST(FontTest, ATruncatedFaceKeepsTheGlyphsWhoseRecordsItHolds)
{
    const std::vector<uint8_t> good = fixtures::WriteF4pm(GoldenFontDescription());
    // The header and the offsets of codes 0 to 100 take 8 + 404 = 412 bytes. A shorter file is
    // refused, while one of exactly that length loads even if no glyph can be drawn.
    const size_t table = 8 + 4 * 101;
    // Starts below zero so that the first face that loads passes the comparison with no drawable
    // glyph at all.
    int lastDrawable = -1;
    for (size_t n = 0; n <= good.size(); ++n) {
        SCOPED_TRACE(n);
        fixtures::LogCapture log;
        QvFontFace* face = nullptr;
        const int result = LoadFontFaceResource(good.data(), n, nullptr, &face);
        if (n < table) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(face, nullptr);
            continue;
        }
        ASSERT_EQ(result, 0);
        FaceHolder holder(face);
        int drawable = 0;
        QvGlyphRecord record;
        for (uint16_t code = 0; code <= 100; ++code)
            drawable += static_cast<QvFourBitFontFace*>(face)->GetGlyphRecord(code, record) ? 1 : 0;
        // More bytes never lose a glyph; the whole file keeps all 101 (the
        // writer gives the codes without a glyph of their own an empty one).
        EXPECT_GE(drawable, lastDrawable);
        // Carried to the next length, which makes the check above compare each file with the one a
        // byte shorter.
        lastDrawable = drawable;
        // However many glyphs are missing, the loader writes one summary line, and none when all
        // are present.
        EXPECT_EQ(log.CountLines("glyphs cannot be drawn"), drawable == 101 ? 0 : 1);
    }
    // The loop includes the full length, so the last round has to reach all 101 glyphs. This also
    // fails if no round got as far as loading a face.
    EXPECT_EQ(lastDrawable, 101);
}

} // namespace
