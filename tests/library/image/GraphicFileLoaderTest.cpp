/*
 * Checks the step from a picture's name to its pixels: a kind mask and a name pick a loader and
 * open the file, the loader decodes it, and the result lands in a memory or screen surface. The
 * file tests write small PNGs into a mounted temporary folder, load them by name and compare
 * single pixels with values worked out from the samples. The row reader tests use no files: a fake
 * loader supplies only a header and a fake reader makes up rows that carry their own coordinates,
 * so a misplaced row or column shows. The last part pins how ties are broken when a colour is
 * matched to a palette.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../gfx/ScreenTestSupport.h"
#include "ImageTestSupport.h"
#include "fixtures/GuardedSurface.h"
#include "library/DiscFile.h"
#include "library/Display.h"
#include "library/gfx/ScreenSurface.h"
#include "library/image/GraphicFileLoader.h"

namespace {

using fixtures::PngImage;

// Green rises by 40 per pixel, from 0 at the top left to 200 at the bottom right, so a test can
// tell the first pixel from the last while red stays the caller's choice.
std::vector<uint8_t> SmallPng(uint8_t red)
{
    PngImage image;
    image.width = 3;
    image.height = 2;
    image.colourType = 2;
    for (int i = 0; i < 6; ++i) {
        image.samples.push_back(red);
        image.samples.push_back(uint16_t(i * 40));
        image.samples.push_back(200);
    }
    return fixtures::EncodePng(image);
}

// ---- The loader table ------------------------------------------------------------------------

TEST(GraphicFileLoader, TableSearchOrder)
{
    // The same PNG bytes go under all the names, so the loader a case gets follows from the
    // extension and the mask alone: "g.444" goes to the TQI loader though it holds a PNG.
    imagetest::ImageFolder folder;
    const std::vector<uint8_t> png = SmallPng(1);
    for (const char* name : {"pic.png", "b.444", "b.444.png", "c.444", "c.png", "d.png", "e.png.444", "f.bmp",
                             "g.444"})
        folder.Write(name, png);
    QvGraphicFileLoader* png1 = &GetPNGLoader();
    QvGraphicFileLoader* tqi = &GetTQILoader();
    QvGraphicFileLoader* bmp = &GetBMPLoader();
    // Together the cases fix the order of the rows: with mask 3 "c" gives the PNG loader, so bit 1
    // is tried before bit 2, and with mask 10 it gives the TQI loader, so bit 2 comes before bit
    // 8. "d" with mask 10 shows that bit 8 also leads to the PNG loader.
    struct Case {
        const char* name;
        uint32_t kinds;
        QvGraphicFileLoader* loader;
    } cases[] = {
        {"pic", 3, png1},
        {"pic.png", 3, png1},
        {"b.444", 3, png1},   // "b.444.png" is tried before the name as it stands
        {"g.444", 3, tqi},    // no "g.444.png": the TQI row opens the name
        {"c", 10, tqi},       // mask 10 tries ".444" first
        {"c", 3, png1},
        {"d", 10, png1},
        {"e.png", 3, nullptr}, // holds a selected row's extension: no other row
        {"f", 4, bmp},
        {"f", 3, nullptr},
        {"pic", 16, nullptr},
        {"pic", 0x10001, png1}, // only the low 16 bits count
        {"pic", 0x10000, nullptr},
        {"missing", 15, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " mask " << c.kinds);
        QvDiscFile file;
        EXPECT_EQ(OpenGraphicFile(file, folder.files, c.name, c.kinds), c.loader);
        // A stream is open exactly when a loader was found; a failed search must not leave the
        // last file it tried open.
        EXPECT_EQ(file.GetStream() != nullptr, c.loader != nullptr);
    }
    // A name too long for the name buffer with an extension fails its rows.
    const std::string longName(300, 'x');
    QvDiscFile file;
    EXPECT_EQ(OpenGraphicFile(file, folder.files, longName.c_str(), 15), nullptr);
}

// Both files are found by name, so the failure has to come from decoding: 64 zero bytes for one,
// and for the other a run of "B" that lacks the "BM" a bitmap starts with.
TEST(GraphicFileLoader, MalformedTqiAndBmpFilesFail)
{
    imagetest::ImageFolder folder;
    folder.Write("pic.444", std::vector<uint8_t>(64, 0));
    folder.Write("pic.bmp", std::vector<uint8_t>(64, 'B'));
    for (uint32_t kinds : {2u, 4u}) {
        QvSurface surface;
        int32_t result = 0;
        LoadArtToBuffer(&result, surface, &PixelFormatARGB8888, folder.files, "pic", kinds);
        EXPECT_EQ(result, -1);
        EXPECT_EQ(surface.data, nullptr);
    }
}

// The surface starts out owning 40 by 40 pixels of four bytes. The load has to replace size,
// format and pitch together, or later code would step through the new pixels with the old row
// length.
TEST(GraphicFileLoader, LoadArtToBufferReplacesOwnedPixels)
{
    imagetest::ImageFolder folder;
    folder.Write("a.png", SmallPng(10));
    folder.Write("bad.png", std::vector<uint8_t>(30, 0));
    QvSurface surface;
    surface.Init(QvSize{40, 40}, PixelFormatARGB8888, nullptr, 0);
    ASSERT_EQ(surface.Allocate(), 0);
    int32_t result = -1;
    LoadArtToBuffer(&result, surface, &PixelFormatRGB565, folder.files, "a", 3);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(surface.width, 3);
    EXPECT_EQ(surface.height, 2);
    // Three pixels of two bytes, with no padding at the end of the row.
    EXPECT_EQ(surface.pitch, 6);
    uint16_t first = 0;
    std::memcpy(&first, surface.data, 2);
    // Red 10 keeps its top five bits, 1, and blue 200 becomes 25, so the pixel is 0x0800 | 0x0019
    // = 0x0819.
    EXPECT_EQ(first, (10 >> 3) << 11 | 0 << 5 | (200 >> 3));
    // A failed load frees what the surface held and leaves no pixels.
    LoadArtToBuffer(&result, surface, nullptr, folder.files, "bad", 3);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(surface.data, nullptr);
}

// One open file serves three reads with no seek by the test in between, so a refused destination
// must not spoil the file for the next read.
TEST(GraphicFileLoader, ReadImageNeedsAUsableDestination)
{
    imagetest::ImageFolder folder;
    folder.Write("a.png", SmallPng(10));
    QvDiscFile file;
    QvGraphicFileLoader* loader = OpenGraphicFile(file, folder.files, "a", 1);
    ASSERT_NE(loader, nullptr);
    // A surface that was never set up has no pixels to write to.
    QvSurface none;
    int32_t result = 0;
    loader->ReadImage(&result, &none, &file, nullptr);
    EXPECT_EQ(result, -1);
    uint8_t pixels[64] = {};
    QvSurface narrowPitch;
    narrowPitch.Init(QvSize{4, 2}, PixelFormatARGB8888, pixels, 8); // rows of 16 bytes in 8
    loader->ReadImage(&result, &narrowPitch, &file, nullptr);
    EXPECT_EQ(result, -1);
    QvSurface good;
    QvSurface info;
    // Four by two pixels of four bytes take 32 of the 64 bytes. The surface is one column wider
    // than the image and in another format, which is no reason to refuse it.
    good.Init(QvSize{4, 2}, PixelFormatARGB8888, pixels, 0);
    loader->ReadImage(&result, &good, &file, &info);
    EXPECT_EQ(result, 0);
    // The info surface describes the file, not the destination: 3 wide and RGB888, although the
    // pixels went into a 4 wide ARGB8888 surface.
    EXPECT_EQ(info.width, 3);
    EXPECT_TRUE(info.format.Equals(PixelFormatRGB888));
    // The file stays usable after the wrapped read.
    EXPECT_EQ(file.Seek(0, 0), 0);
    uint8_t signature[4] = {};
    EXPECT_EQ(file.Read(signature, 4), 4);
    // The second byte of a PNG signature is "P", so the seek really went back to the start of the
    // file.
    EXPECT_EQ(signature[1], 'P');
}

// ---- LoadArtToSurface ----------------------------------------------------------------------------

class LoadArtToSurfaceTest : public screentest::ScreenFixture {};

// No format is passed here: the pixels must come out in the 16-bit format of the screen mode,
// which therefore has to be set before the load.
TEST_F(LoadArtToSurfaceTest, LoadsInTheDisplaysFormat)
{
    ASSERT_EQ(SetScreenMode(640, 480, 16, kScreenBlitPresent, nullptr), 0);
    imagetest::ImageFolder folder;
    folder.Write("a.png", SmallPng(255));
    // The first byte matches a PNG signature and the second does not.
    folder.Write("bad.png", std::vector<uint8_t>(40, 0x89));
    QvScreenSurface surface;
    int32_t result = -1;
    LoadArtToSurface(&result, surface, folder.files, "a", 3);
    ASSERT_EQ(result, 0);
    ASSERT_NE(surface.surface, nullptr);
    uint8_t* pixels = nullptr;
    ASSERT_EQ(LockScreenSurface(surface, &pixels), 0);
    EXPECT_EQ(surface.desc.width, 3);
    EXPECT_EQ(surface.desc.height, 2);
    uint16_t last = 0;
    // One row down and two pixels of two bytes along is the image's last pixel, x = 2, y = 1. The
    // pitch is the surface's own and may be more than 6, so it is read from the description once
    // the surface is locked.
    std::memcpy(&last, pixels + surface.desc.pitch + 4, 2);
    // Red 255, green 200 and blue 200 give 0xF800 | 50 << 5 | 25 = 0xFE59.
    EXPECT_EQ(last, 0xF800 | (200 >> 2) << 5 | (200 >> 3));
    UnlockScreenSurface(surface);
    ReleaseScreenSurface(surface);

    // A file that fails to decode leaves no surface behind.
    QvScreenSurface failed;
    LoadArtToSurface(&result, failed, folder.files, "bad", 3);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(failed.surface, nullptr);
    LoadArtToSurface(&result, failed, folder.files, "missing", 3);
    EXPECT_EQ(result, -1);
}

// A plain test without the screen fixture: no mode is set, so the surface cannot be created even
// though the file is good.
TEST(LoadArtToSurfaceWithoutScreen, ReportsTheCreateFailure)
{
    imagetest::ImageFolder folder;
    folder.Write("a.png", SmallPng(1));
    QvScreenSurface surface;
    int32_t result = 0;
    // The error text is global; emptying it first keeps a message from an earlier test from
    // passing for this one.
    LastErrorText[0] = 0;
    LoadArtToSurface(&result, surface, folder.files, "a", 3);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(surface.surface, nullptr);
    const std::string text = LastErrorText;
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix. The picture's name must then close the bracket.
    EXPECT_EQ(text.rfind("LoadArtToSurface failed on CreateSurface!! (", 0), 0u) << text;
    EXPECT_NE(text.find("a)"), std::string::npos) << text;
}

// ---- The row reader -------------------------------------------------------------------------

// A loader whose header the row tests set.
class HeaderOnlyLoader final : public QvGraphicFileLoader {
public:
    // The reading methods just fail, so what a row test needs from the loader has to come from the
    // Header it fills in by hand.
    int32_t ReadHeaderFrom(int32_t* result, FileSystem::QvFile*, QvSurface*) override { return *result = -1; }
    int32_t ReadImageFrom(int32_t* result, QvSurface*, FileSystem::QvFile*, QvSurface*) override
    {
        return *result = -1;
    }
    bool IsOwnFormat(FileSystem::QvFile*) override { return false; }
};

// Rows of 3-byte RGB888 pixels whose blue byte is the image row, green the
// column; stored bottom-up or top-down. Reads fail after failAfter rows,
// or never (endless repeats the last row).
class MemoryRowReader final : public QvImageRowReader {
public:
    MemoryRowReader(int width, int height, bool bottomUp, int failAfter)
        : m_width(width), m_height(height), m_bottomUp(bottomUp), m_failAfter(failAfter)
    {
    }
    // Begin also delivers the first row, so the buffer must already be there when it is called,
    // and a reader with failAfter 0 fails here. The row direction is set here too and can be
    // relied on only afterwards.
    int32_t Begin(int32_t* result, FileSystem::QvFile*) override
    {
        BottomUp = m_bottomUp ? 1 : 0;
        m_next = 0;
        return ReadRow(result, nullptr);
    }
    int32_t ReadRow(int32_t* result, FileSystem::QvFile*) override
    {
        // The check comes before the buffer is touched, so a failed read leaves the previous row
        // and the count as they were.
        if (m_failAfter >= 0 && m_next >= m_failAfter)
            return *result = -1;
        // Reads past the end keep giving the last stored row. For a bottom-up image of 6 rows the
        // first read gives image row 5 and the sixth, like those after it, row 0.
        const int stored = std::min(m_next, m_height - 1);
        const int row = m_bottomUp ? m_height - 1 - stored : stored;
        for (int x = 0; x < m_width; ++x) {
            RowBuffer[3 * x] = uint8_t(row);
            RowBuffer[3 * x + 1] = uint8_t(x);
            RowBuffer[3 * x + 2] = 0x77;
        }
        ++m_next;
        return *result = 0;
    }
    // The size in bytes of one unpadded row, which is exactly what ReadRow fills.
    int32_t GetRowBufferSize() override { return 3 * m_width; }

private:
    int m_width;
    int m_height;
    bool m_bottomUp;
    int m_failAfter;
    int m_next = 0;
};

TEST(ImageRowReader, RowsLandWhereTheImageHasThem)
{
    // A bottom-up image taller than the destination has its lower rows first in the file: of 6
    // rows, 5 to 3 must be read and dropped before rows 2 to 0 land. A shorter image must stop
    // after its own rows, since the endless reads would go on filling the rest.
    struct Case {
        const char* name;
        int width, height;         // source
        int destWidth, destHeight; // destination
        bool bottomUp;
        int failAfter;             // -1: reads never fail
        QvPixelFormat format;
        int rowsWritten;           // image rows 0 .. rowsWritten - 1 land
    } cases[] = {
        {"top-down, same size", 4, 3, 4, 3, false, -1, PixelFormatRGB888, 3},
        {"bottom-up, same size", 4, 3, 4, 3, true, -1, PixelFormatRGB888, 3},
        {"bottom-up, taller image", 4, 6, 4, 3, true, -1, PixelFormatRGB888, 3},
        {"bottom-up, shorter image, endless reads", 4, 2, 4, 5, true, -1, PixelFormatRGB888, 2},
        {"top-down, shorter image, endless reads", 4, 2, 4, 5, false, -1, PixelFormatRGB888, 2},
        {"narrower destination", 6, 3, 4, 3, false, -1, PixelFormatRGB888, 3},
        {"wider destination", 3, 3, 6, 3, true, -1, PixelFormatRGB888, 3},
        {"converted to ARGB8888", 4, 3, 4, 3, true, -1, PixelFormatARGB8888, 3},
        {"top-down read fails after 2 rows", 4, 4, 4, 4, false, 2, PixelFormatRGB888, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeaderOnlyLoader loader;
        loader.Header.Init(QvSize{c.width, c.height}, PixelFormatRGB888, nullptr, 0);
        fixtures::GuardedSurface destination(c.destWidth, c.destHeight, c.format);
        destination.Clear(0xEE);
        MemoryRowReader reader(c.width, c.height, c.bottomUp, c.failAfter);
        int32_t result = -1;
        reader.ReadRows(&result, &destination.surface, nullptr, &loader);
        // This holds for the case whose read fails after two rows as well: a picture cut short
        // while rows are landing keeps what it has and counts as loaded.
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(destination.GuardsIntact());
        uint32_t untouched = 0;
        // Only the bytes of one pixel are filled: 0xEEEEEE for RGB888, 0xEEEEEEEE for ARGB8888.
        std::memset(&untouched, 0xEE, c.format.BytesPerPixel());
        for (int y = 0; y < c.destHeight; ++y)
            for (int x = 0; x < c.destWidth; ++x) {
                uint32_t expected = untouched;
                if (y < c.rowsWritten && x < c.width) {
                    // Column 2 of row 1 is 0x770201, and 0xFF770201 once converted to a format
                    // with alpha.
                    expected = uint32_t(y) | uint32_t(x) << 8 | 0x770000u;
                    if (c.format.alphaMask)
                        expected |= 0xFF000000u;
                }
                ASSERT_EQ(destination.Get(x, y), expected) << x << "," << y;
            }
    }
}

TEST(ImageRowReader, FailedBeginOrSkipFails)
{
    HeaderOnlyLoader loader;
    loader.Header.Init(QvSize{4, 6}, PixelFormatRGB888, nullptr, 0);
    fixtures::GuardedSurface destination(4, 3, PixelFormatRGB888);
    // With failAfter 2, Begin gives row 5, the next read row 4, and the read of row 3 fails.
    // Nothing has landed by then, so unlike a failure among the landing rows this one is an error.
    for (int failAfter : {0, 2}) { // Begin fails; skipping the bottom rows fails
        MemoryRowReader reader(4, 6, true, failAfter);
        int32_t result = 0;
        reader.ReadRows(&result, &destination.surface, nullptr, &loader);
        EXPECT_EQ(result, -1);
        // The row buffer must be gone on the failure paths too.
        EXPECT_EQ(reader.RowBuffer, nullptr);
    }
}

// ---- Nearest palette colour ----------------------------------------------------------------

TEST(FindNearestPaletteColour, TiesGoByAbsoluteDistanceThenBrightness)
{
    // The index is the palette slot, not the place in the list, so a case can name the higher slot
    // first and show that the order of listing has no part in it.
    struct Entry {
        int index;
        uint8_t red, green, blue;
    };
    // The rules apply in turn: smallest squared distance, then smallest sum of absolute
    // differences, then the lower brightness sum, then the lower index. Where a rule before the
    // last decides a tie, the winner has the higher index, so falling back on the index too early
    // would show.
    struct Case {
        const char* name;
        std::vector<Entry> entries; // others are far away (255, 255, 255)
        uint8_t red, green, blue;
        int expected;
    } cases[] = {
        {"two exact matches: the lower index", {{9, 10, 20, 30}, {4, 10, 20, 30}}, 10, 20, 30, 4},
        {"nearest by squared distance", {{3, 12, 20, 30}, {5, 10, 23, 30}}, 10, 20, 30, 3},
        // 49 + 1 + 0 against 25 + 25 + 0: absolute 8 against 10.
        {"squared tie, absolute decides", {{2, 15, 25, 30}, {7, 17, 21, 30}}, 10, 20, 30, 7},
        // 2R^2 + 2G^2 + B^2: 162 + 800 + 900 against 242 + 800 + 900.
        {"squared and absolute tie, brightness decides", {{6, 11, 20, 30}, {8, 9, 20, 30}}, 10, 20, 30, 8},
        {"full tie: the lower index", {{12, 10, 21, 30}, {10, 10, 21, 30}}, 10, 20, 30, 10},
        // 200 + 882 + 900 against 200 + 800 + 961.
        {"blue weighs less in brightness", {{20, 10, 21, 30}, {21, 10, 20, 31}}, 10, 20, 30, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QvPaletteEntry palette[256];
        // White is 165875 away from (10, 20, 30) in squared distance, so the unused slots cannot
        // win.
        for (QvPaletteEntry& entry : palette)
            entry = QvPaletteEntry{255, 255, 255, 0};
        for (const Entry& e : c.entries)
            palette[e.index] = QvPaletteEntry{e.red, e.green, e.blue, 0};
        EXPECT_EQ(FindNearestPaletteColour(palette, c.red, c.green, c.blue), c.expected);
    }
}

} // namespace
