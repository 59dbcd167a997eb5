// The in-game window table's layout as a picture: every visible window's
// and gadget's screen rectangle and hit rectangle outlined into the headless
// display's memory surface at 1024 x 768 with the options page 22 shown,
// compared exactly with the committed picture (DEEPS_WRITE_GOLDEN=folder
// rewrites it); and the same picture in a real SDL2 window under a virtual
// X display.
#include "../gui/GuiTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/GoldenPicture.h"
#include "fixtures/TempDir.h"
#include "game/gui/Gadget.h"
#include "game/pc/InGameWindowTable.h"
#include "library/gfx/Draw.h"
#include "platform/Window.h"

namespace {

void InGameLayoutOutline(const QvRect& rect, StandardColour colour)
{
    const QvStandardColour& c = GetDisplay().Colour(colour);
    DrawRectOutline(&rect, c.Value(), c.index);
}

class InGameTablePictureTest : public guitest::GuiDisplayFixture {
protected:
    // Windows white over their hit rectangles in blue, gadgets green over
    // their hit rectangles in red, in list order on a cleared surface, as
    // ARGB rows; present shows the frame too.
    goldentest::Picture DrawLayout(bool present = false)
    {
        CGuiManager manager;
        manager.CreateFromTable(InGameWindowTable, nullptr);
        manager.FindWindow(22)->Visible = 1;
        manager.RefreshScreenSize();
        CDisplay& display = GetDisplay();
        display.ClearScreen();
        goldentest::Picture picture;
        if (display.LockScreen() != 1)
            return picture;
        for (const CWindow* window = manager.FirstWindow(); window; window = window->Next) {
            if (!window->Visible)
                continue;
            QvRect rect, screen;
            window->GetHitRect(rect);
            manager.VirtualToScreenRect(screen, rect);
            InGameLayoutOutline(screen, kColourBlue);
            window->GetRect(rect);
            manager.VirtualToScreenRect(screen, rect);
            InGameLayoutOutline(screen, kColourWhite);
            for (const CButton* gadget = window->FirstGadget; gadget; gadget = gadget->Next) {
                gadget->GetHitRect(rect);
                manager.VirtualToScreenRect(screen, rect);
                InGameLayoutOutline(screen, kColourRed);
                gadget->GetScreenRect(screen);
                InGameLayoutOutline(screen, kColourGreen);
            }
        }
        const QvSurface& surface = display.DrawSurfaceDesc();
        picture.width = surface.width;
        picture.height = surface.height;
        for (int32_t y = 0; y < surface.height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(surface.data + int64_t(y) * surface.pitch);
            for (int32_t x = 0; x < surface.width; ++x)
                picture.pixels.push_back(row[x] | 0xFF000000u);
        }
        display.UnlockScreen();
        if (present)
            display.SwapScreen();
        manager.DeleteGadgets();
        return picture;
    }
    static std::string GoldenFolder() { return fixtures::SourcePath("tests/game/pc/InGameTableGolden"); }

    fixtures::TempDir m_failures;
};

TEST_F(InGameTablePictureTest, LayoutWithTheOptionsPageAt1024x768)
{
    ASSERT_EQ(GetDisplay().SetScreenMode({1024, 768, 32, 0, 0, 0}), 1);
    const goldentest::Picture picture = DrawLayout();
    ASSERT_EQ(picture.width, 1024);
    ASSERT_EQ(picture.height, 768);
    goldentest::ExpectGoldenPicture(GoldenFolder(), m_failures.Path(), "layout_1024x768", picture);
}

// The X server's root window as ARGB rows, read back with xwd; false when
// xwd is missing or its picture has a layout this reader does not know.
bool InGameLayoutReadRoot(goldentest::Picture& out)
{
    std::FILE* pipe = popen("xwd -root -silent 2>/dev/null", "r");
    if (!pipe)
        return false;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    if (pclose(pipe) != 0 || bytes.size() < 100)
        return false;
    // The header: 25 big-endian 32-bit fields, then the window name.
    auto field = [&bytes](size_t index) {
        const uint8_t* p = bytes.data() + index * 4;
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    };
    const uint32_t headerSize = field(0), format = field(2), width = field(4), height = field(5);
    const uint32_t byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12);
    const uint32_t redMask = field(14), greenMask = field(15), blueMask = field(16), colours = field(19);
    const size_t start = size_t(headerSize) + size_t(colours) * 12;
    const uint32_t step = bitsPerPixel / 8;
    if (format != 2 || (bitsPerPixel != 24 && bitsPerPixel != 32) || redMask != 0xFF0000 || greenMask != 0xFF00 ||
        blueMask != 0xFF || size_t(bytesPerLine) < size_t(width) * step ||
        start + size_t(bytesPerLine) * height > bytes.size())
        return false;
    out.width = int32_t(width);
    out.height = int32_t(height);
    out.pixels.resize(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = bytes.data() + start + size_t(y) * bytesPerLine + size_t(x) * step;
            const uint32_t value = byteOrder == 0 ? (uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16))
                                                  : ((uint32_t(p[step - 3]) << 16) | (uint32_t(p[step - 2]) << 8) |
                                                     p[step - 1]);
            out.pixels[size_t(y) * width + x] = 0xFF000000u | (value & 0xFFFFFF);
        }
    return true;
}

bool InGameLayoutStandsAt(const goldentest::Picture& root, const goldentest::Picture& picture, int32_t left,
                          int32_t top)
{
    if (left + picture.width > root.width || top + picture.height > root.height)
        return false;
    for (int32_t y = 0; y < picture.height; ++y)
        if (std::memcmp(&root.pixels[size_t(top + y) * root.width + left], &picture.pixels[size_t(y) * picture.width],
                        size_t(picture.width) * 4) != 0)
            return false;
    return true;
}

// Runs only with DEEPS_TEST_DISPLAY=1 and a DISPLAY at least 1024 x 768,
// e.g.: DEEPS_TEST_DISPLAY=1 xvfb-run -a -s '-screen 0 1280x1024x24'
//   build/tests/deeps_tests_game --gtest_filter='InGameTablePictureXvfbTest.*'
class InGameTablePictureXvfbTest : public InGameTablePictureTest {};

TEST_F(InGameTablePictureXvfbTest, LayoutInARealWindowEqualsThePicture)
{
    const char* wanted = std::getenv("DEEPS_TEST_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    if (!wanted || std::strcmp(wanted, "1") != 0 || !x11 || !*x11)
        GTEST_SKIP() << "set DEEPS_TEST_DISPLAY=1 with a DISPLAY to run";
    goldentest::Picture golden;
    ASSERT_TRUE(goldentest::ReadArgb(GoldenFolder() + "/layout_1024x768.png", golden));
    GetDisplay().Close();
    ASSERT_TRUE(platform::SelectDisplayBackend(platform::DisplayBackend::Sdl));
    GetSettings().Video.ScreenWindowed = 1;
    GetSettings().Video.ScreenWidth = 1024;
    GetSettings().Video.ScreenHeight = 768;
    ASSERT_EQ(GetDisplay().Open(), 1);
    const goldentest::Picture drawn = DrawLayout(true);
    for (int32_t pump = 0; pump < 10; ++pump)
        PumpMessages();
    goldentest::Picture root;
    const bool read = InGameLayoutReadRoot(root);
    GetDisplay().Close();
    EXPECT_TRUE(platform::SelectDisplayBackend(platform::DisplayBackend::Headless));
    ASSERT_TRUE(read) << "xwd could not read the root window";
    EXPECT_EQ(drawn.pixels, golden.pixels);
    if (root.width < golden.width || root.height < golden.height)
        GTEST_SKIP() << "the X screen is smaller than the window";
    bool found = false;
    for (int32_t top = 0; !found && top + golden.height <= root.height; ++top)
        for (int32_t left = 0; !found && left + golden.width <= root.width; ++left)
            found = InGameLayoutStandsAt(root, golden, left, top);
    EXPECT_TRUE(found) << "the window's picture differs from the committed one";
}

} // namespace
