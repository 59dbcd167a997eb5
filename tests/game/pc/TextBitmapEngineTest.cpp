// A text bitmap through the real software engine: rendered, uploaded to its
// tile textures and drawn with DrawTextBitmap over a black screen, its
// glyphs must reach the presented back buffer where the bitmap's own pixels
// hold them, each tile showing its own texture (the tiles hold the engine
// interface's handles, not the engine's texture indexes). The layout test
// font writes its glyphs opaque.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/EngineResources.h"
#include "engine/EngineWorldView.h"
#include "engine/PCEngineInterface.h"
#include "game/pc/TextBitmap.h"
#include "library/Settings.h"
#include "library/gfx/FontTestFont.h"
#include "library/gfx/Surface.h"
#include "platform/Clock.h"

namespace {

// A 640 x 480 memory back buffer of 32-bit pixels.
class TextTileEngine : public CPCEngineInterface {
public:
    TextTileEngine() : backPixels(size_t(kWidth) * kHeight, 0xABABABABu) {}
    ~TextTileEngine() override
    {
        if (Started)
            Detach();
    }
    static constexpr int32_t kWidth = 640;
    static constexpr int32_t kHeight = 480;
    std::vector<uint32_t> backPixels;

    uint32_t Shown(int32_t x, int32_t y) const { return backPixels[size_t(y) * kWidth + size_t(x)] & 0xFFFFFFu; }

protected:
    void GetScreenSize(int32_t& w, int32_t& h) override
    {
        w = kWidth;
        h = kHeight;
    }
    bool LockBackBuffer(QvSurface& surface) override
    {
        surface.Init(QvSize{kWidth, kHeight}, PixelFormatXRGB8888, reinterpret_cast<uint8_t*>(backPixels.data()),
                     kWidth * 4);
        return true;
    }
    void UnlockBackBuffer() override {}
    bool IsAppActive() override { return true; }
    bool ScreenModeChanged() override { return false; }
    bool FrameImageExists(const char*) override { return false; }
};

// A camera over a map it does not see: the 3-D view clears to black.
class TextTileView : public CEngineWorldView {
public:
    bool GetCameraView(EngineCameraView& out) override
    {
        out = EngineCameraView{};
        out.Mode = 3;
        out.ViewRight = TextTileEngine::kWidth;
        out.ViewBottom = TextTileEngine::kHeight;
        out.Target = CFixedVector{-100 * 4096, -100 * 4096, 8 * 4096};
        out.Orientation.SetIdentity(1);
        out.Zoom = 4096;
        out.ViewRange = 20 * 4096;
        return true;
    }
    int32_t GetMapWidth() override { return 8; }
    int32_t GetMapHeight() override { return 8; }
    bool IsTileOnMap(int32_t x, int32_t y) override { return x >= 0 && y >= 0 && x < 8 && y < 8; }
    bool IsTileBlocked(int32_t, int32_t) override { return false; }
    bool GetTileFlags(int32_t, int32_t, uint8_t& flags, uint16_t& owner) override
    {
        flags = 0;
        owner = 0;
        return false;
    }
    uint16_t GetWorldLocalPlayerId() override { return 0; }
    int32_t IsTextWindowAllowed() override { return 1; }  // every frame cleared in full
    void GetMapPanelSize(int32_t& w, int32_t& h) override { w = h = 0; }
};

struct TextTileClock {
    TextTileClock() { platform::SetClockOverride([] { return uint64_t(5000000); }); }
    ~TextTileClock() { platform::SetClockOverride(nullptr); }
};

// The pixels of the bitmap's surface that hold a colour, as screen pixels
// of a bitmap drawn at (left, top).
std::vector<std::pair<int32_t, int32_t>> InkPixels(const TextBitmap& bitmap, int32_t left, int32_t top)
{
    std::vector<std::pair<int32_t, int32_t>> ink;
    for (int32_t y = 0; y < bitmap.RoundedHeight; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(bitmap.Surface.data + size_t(y) * bitmap.Surface.pitch);
        for (int32_t x = 0; x < bitmap.RoundedWidth; ++x)
            if (row[x] & 0xFFFFFFu)
                ink.emplace_back(left + x, top + y);
    }
    return ink;
}

TEST(TextBitmapEngine, TheRenderedGlyphsShowWhereTheBitmapIsDrawn)
{
    TextTileClock clock;
    ReleaseEngineResources();
    GetSettings().Paths.TextureCachePath[0] = '\0';
    TextTileView view;
    TextTileEngine engine;
    engine.WorldView = &view;
    ASSERT_EQ(engine.Attach(nullptr), 1);

    QvFontFace* face = fonttest::LoadFace(fixtures::WriteF4pm(fonttest::LayoutFontDescription()));
    ASSERT_NE(face, nullptr);
    QvFont font = fonttest::MakeFont(face, 0xFFFFFF, false);
    // Two tiles across, so that each tile's own texture must be drawn.
    TextBitmap bitmap;
    ASSERT_EQ(CreateTextBitmap(&engine, 200, 32, "General Text", bitmap), 1);
    RenderTextToBitmap(&engine, bitmap, 4, 2, "abc", 0xFFFF00, 0, 1, font, 0);
    RenderTextToBitmap(&engine, bitmap, 132, 12, "abc", 0xFFFF00, 0, 0, font, 1);
    constexpr int32_t kLeft = 100;
    constexpr int32_t kTop = 200;
    const auto ink = InkPixels(bitmap, kLeft, kTop);
    ASSERT_FALSE(ink.empty());
    ASSERT_TRUE(std::any_of(ink.begin(), ink.end(), [](const auto& p) { return p.first >= kLeft + 128; }))
        << "the second tile holds text";

    RenderTime time{1, 0};
    ASSERT_TRUE(engine.BeginFrame());
    ASSERT_TRUE(engine.RenderFrame(&time));
    ASSERT_TRUE(engine.Begin2D());
    DrawTextBitmap(bitmap, kLeft, kTop, 1);
    ASSERT_TRUE(engine.End2D());
    ASSERT_TRUE(engine.EndFrame());

    // Every screen pixel of the bitmap's rectangle: lit exactly where the
    // bitmap holds a glyph (the empty pixels add nothing to the black).
    std::vector<uint8_t> inked(size_t(bitmap.RoundedWidth) * size_t(bitmap.RoundedHeight), 0);
    for (const auto& [x, y] : ink)
        inked[size_t(y - kTop) * size_t(bitmap.RoundedWidth) + size_t(x - kLeft)] = 1;
    int32_t wrong = 0;
    for (int32_t y = 0; y < bitmap.RoundedHeight; ++y)
        for (int32_t x = 0; x < bitmap.RoundedWidth; ++x) {
            const bool lit = engine.Shown(kLeft + x, kTop + y) != 0;
            const bool glyph = inked[size_t(y) * size_t(bitmap.RoundedWidth) + size_t(x)] != 0;
            if (lit != glyph && ++wrong <= 5)
                ADD_FAILURE() << "bitmap pixel " << x << "," << y << (glyph ? " holds a glyph" : " is empty")
                              << " but shows " << std::hex << engine.Shown(kLeft + x, kTop + y);
        }
    EXPECT_EQ(wrong, 0);
    // Yellow text stays yellow: red and green, no blue.
    const auto [gx, gy] = ink.front();
    EXPECT_GT(engine.Shown(gx, gy) >> 16 & 0xFF, 0xF0u);
    EXPECT_GT(engine.Shown(gx, gy) >> 8 & 0xFF, 0xF0u);
    EXPECT_EQ(engine.Shown(gx, gy) & 0xFF, 0u);
    EXPECT_EQ(engine.Shown(kLeft - 1, kTop), 0u);
    engine.Detach();
    font.SetFace(nullptr);
    face->Release();
}

} // namespace
