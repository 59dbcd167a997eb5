/*
 * Drives off-screen surfaces and the back buffer at 8, 16, 24 and 32 bits, checking the pixels
 * that land in memory, the flags handed to the display surface and the return codes. Each test
 * sets a mode first, because a surface takes its format from the mode in force when its holder
 * creates it. Fills and blits then write to the surface, and a lock reads single pixels back in
 * the surface's own format. The later tests cover state over time: lost surfaces, reference
 * counts, creation that fails and surfaces that outlive their mode.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ScreenTestSupport.h"

namespace {

using namespace platform;

class ScreenSurfaceTest : public screentest::ScreenFixture {
protected:
    // Sets a full-screen mode of the depth so that off-screen surfaces take
    // its format.
    void Mode(int32_t bits) { ASSERT_EQ(SetScreenMode(640, 480, bits, kScreenBlitPresent, nullptr), 0); }

    // Returns the raw value in the surface's format, so 565 red reads as 0xF800 and an 8-bit pixel
    // as its palette index. The lock restores a lost surface, so check for loss before reading a
    // pixel. Coordinates are not checked against the size.
    static uint32_t PixelAt(QvScreenSurface& surface, int32_t x, int32_t y)
    {
        uint8_t* pixels = nullptr;
        if (LockScreenSurface(surface, &pixels) != 0)
            return 0xDEADBEEF;
        // Read after the lock, which refreshes the address and pitch kept in the description.
        const QvSurface& desc = surface.desc;
        const uint32_t bytes = desc.format.BytesPerPixel();
        uint32_t value = 0;
        // Only the pixel's own bytes are copied over a zeroed value, so the unused upper bytes
        // stay 0 and a 24-bit pixel compares as 0x112233.
        std::memcpy(&value, pixels + size_t(y) * size_t(desc.pitch) + size_t(x) * bytes, bytes);
        UnlockScreenSurface(surface);
        return value;
    }
};

TEST_F(ScreenSurfaceTest, FillValueFollowsTheDepth)
{
    // fillValue is what the blit receives, pixel what memory then holds. For 0xFF0080FF in 565,
    // green 0x80 >> 2 = 0x20 lands at bit 5 as 0x400 and blue 0xFF >> 3 = 0x1F, giving 0x041F,
    // repeated in both halves.
    struct Case {
        int32_t bits;
        bool use555;
        uint32_t colour;
        uint32_t fillValue;
        uint32_t pixel;
    } cases[] = {
        {16, false, 0xFFFF0000, 0xF800F800, 0xF800},   // 565 red in both halves
        {16, true, 0xFFFF0000, 0x7C007C00, 0x7C00},    // 555 red
        {16, false, 0xFF0080FF, 0x041F041F, 0x041F},   // green's top 6 bits, blue's top 5
        {24, false, 0x80112233, 0x112233, 0x112233},   // converted: no alpha
        {32, false, 0x80112233, 0x80112233, 0x80112233}, // unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        // Set for every case, so the 555 layout of the second row does not carry over into the
        // third.
        SetDisplay16BitLayout555(c.use555);
        Mode(c.bits);
        OffscreenSurfaceHolder holder;
        ASSERT_EQ(holder.Create(QvSize{33, 7}, 0), 0);
        ASSERT_EQ(FillScreenSurface(holder.surface, nullptr, c.colour, 0, 0), 0);
        EXPECT_EQ(holder.surface.surface->LastFillValue(), c.fillValue);
        // (32, 6) is the last pixel of the 33 x 7 surface, which shows that a null rectangle fills
        // all of it.
        EXPECT_EQ(PixelAt(holder.surface, 32, 6), c.pixel);
        EXPECT_EQ(holder.surface.surface->LastBltFlags(), DDBLT_COLORFILL | DDBLT_WAIT);
    }
}

TEST_F(ScreenSurfaceTest, EightBitFillUsesThePaletteIndexAndExtraWaitTurnsWaitingOff)
{
    Mode(8);
    OffscreenSurfaceHolder holder;
    ASSERT_EQ(holder.Create(QvSize{16, 16}, 0), 0);
    EXPECT_EQ(holder.surface.palette, GetLibraryPalette());
    QvRect rect{4, 4, 8, 8};
    // At 8 bits the index 77 is written and the colour is ignored. Passing DDBLT_WAIT removes the
    // wait that a fill with 0 here includes.
    ASSERT_EQ(FillScreenSurface(holder.surface, &rect, 0xFFFFFFFF, 77, DDBLT_WAIT), 0);
    EXPECT_EQ(holder.surface.surface->LastBltFlags(), DDBLT_COLORFILL);
    EXPECT_EQ(PixelAt(holder.surface, 4, 4), 77u);
    EXPECT_EQ(PixelAt(holder.surface, 7, 7), 77u);
    // Right and bottom edges are exclusive: 4 to 8 covers pixels 4 to 7.
    EXPECT_EQ(PixelAt(holder.surface, 8, 8), 0u);
    // A rectangle outside the surface is a display error: -1.
    QvRect outside{10, 10, 40, 40};
    EXPECT_EQ(FillScreenSurface(holder.surface, &outside, 0, 1, 0), -1);
}

TEST_F(ScreenSurfaceTest, KeyedBlitWithoutWaitingSkipsTheKeyColour)
{
    Mode(16);
    OffscreenSurfaceHolder source, destination;
    ASSERT_EQ(source.Create(QvSize{4, 1}, 0), 0);
    ASSERT_EQ(destination.Create(QvSize{8, 2}, 0), 0);
    ASSERT_EQ(FillScreenSurface(destination.surface, nullptr, 0xFF0000FF, 0, 0), 0);
    ASSERT_EQ(FillScreenSurface(source.surface, nullptr, 0xFFFF00FF, 0, 0), 0); // magenta = key
    QvRect middle{1, 0, 3, 1};
    // The source row is now key, green, green, key.
    ASSERT_EQ(FillScreenSurface(source.surface, &middle, 0xFF00FF00, 0, 0), 0);
    source.surface.keyColour = 0xFFFF00FF;

    // Bit 0x01 asks for keying and 0x10 takes the default wait away, so only the key flag is left.
    ASSERT_EQ(BlitScreenSurface(destination.surface, 2, 1, source.surface, nullptr, 0x11), 0);
    EXPECT_EQ(destination.surface.surface->LastBltFlags(), DDBLTFAST_SRCCOLORKEY);
    const uint32_t blue = 0x001F, green = 0x07E0;
    EXPECT_EQ(PixelAt(destination.surface, 2, 1), blue); // key: left alone
    EXPECT_EQ(PixelAt(destination.surface, 3, 1), green);
    EXPECT_EQ(PixelAt(destination.surface, 4, 1), green);
    EXPECT_EQ(PixelAt(destination.surface, 5, 1), blue);

    // Unkeyed, waiting: everything is copied.
    ASSERT_EQ(BlitScreenSurface(destination.surface, 2, 0, source.surface, nullptr, 0), 0);
    EXPECT_EQ(destination.surface.surface->LastBltFlags(), DDBLTFAST_WAIT);
    EXPECT_EQ(PixelAt(destination.surface, 2, 0), 0xF81Fu);
    // Past the destination's edge: -1.
    EXPECT_EQ(BlitScreenSurface(destination.surface, 6, 0, source.surface, nullptr, 0), -1);
}

TEST_F(ScreenSurfaceTest, EightBitKeyedBlitUsesTheKeyIndex)
{
    Mode(8);
    OffscreenSurfaceHolder source, destination;
    ASSERT_EQ(source.Create(QvSize{2, 1}, 0), 0);
    ASSERT_EQ(destination.Create(QvSize{2, 1}, 0), 0);
    ASSERT_EQ(FillScreenSurface(destination.surface, nullptr, 0, 9, 0), 0);
    ASSERT_EQ(FillScreenSurface(source.surface, nullptr, 0, 5, 0), 0);
    QvRect right{1, 0, 2, 1};
    ASSERT_EQ(FillScreenSurface(source.surface, &right, 0, 6, 0), 0);
    // A palettised surface is keyed by index; keyColour plays no part in this test.
    source.surface.keyIndex = 5;
    ASSERT_EQ(BlitScreenSurface(destination.surface, 0, 0, source.surface, nullptr, 1), 0);
    EXPECT_EQ(PixelAt(destination.surface, 0, 0), 9u);
    EXPECT_EQ(PixelAt(destination.surface, 1, 0), 6u);
}

TEST_F(ScreenSurfaceTest, ScaledBlitStretchesAndKeys)
{
    Mode(32);
    OffscreenSurfaceHolder source, destination;
    ASSERT_EQ(source.Create(QvSize{2, 2}, 0), 0);
    ASSERT_EQ(destination.Create(QvSize{8, 8}, 0), 0);
    const uint32_t colours[4] = {0xFF110000, 0xFF002200, 0xFF000033, 0xFF444444};
    for (int i = 0; i < 4; ++i) {
        // Cells run row by row: i = 2 gives {0, 1, 1, 2}, the lower left pixel.
        QvRect cell{i % 2, i / 2, i % 2 + 1, i / 2 + 1};
        ASSERT_EQ(FillScreenSurface(source.surface, &cell, colours[i], 0, 0), 0);
    }
    QvRect target{0, 0, 4, 4};
    ASSERT_EQ(BlitScreenSurfaceScaled(destination.surface, &target, source.surface, nullptr, DDBLT_DDFX), 0);
    EXPECT_EQ(destination.surface.surface->LastBltFlags(), DDBLT_DDFX | DDBLT_WAIT);
    // Each source pixel becomes a 2 x 2 block: (3, 1) gives (1 / 2) * 2 + 3 / 2 = 1, so
    // colours[1].
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(PixelAt(destination.surface, x, y), colours[(y / 2) * 2 + x / 2]) << x << "," << y;
    EXPECT_EQ(PixelAt(destination.surface, 4, 0), 0u);

    // Shrinking the 4x4 result back to 2x2 with the top-left colour as key.
    OffscreenSurfaceHolder small;
    ASSERT_EQ(small.Create(QvSize{2, 2}, 0), 0);
    ASSERT_EQ(FillScreenSurface(small.surface, nullptr, 0xFF999999, 0, 0), 0);
    // The key belongs to the surface being read, and the earlier destination is now the source.
    destination.surface.keyColour = colours[0];
    // Each small pixel maps to a block of one colour, so the result does not depend on which pixel
    // of the block is sampled.
    ASSERT_EQ(BlitScreenSurfaceScaled(small.surface, nullptr, destination.surface, &target, DDBLT_KEYSRC | DDBLT_WAIT),
              0);
    EXPECT_EQ(small.surface.surface->LastBltFlags(), DDBLT_KEYSRC);
    EXPECT_EQ(PixelAt(small.surface, 0, 0), 0xFF999999u); // keyed out
    EXPECT_EQ(PixelAt(small.surface, 1, 0), colours[1]);
    EXPECT_EQ(PixelAt(small.surface, 1, 1), colours[3]);
}

TEST_F(ScreenSurfaceTest, DescriptionKeepsTheLastLockAndEightBitMasks)
{
    Mode(8);
    OffscreenSurfaceHolder holder;
    ASSERT_EQ(holder.Create(QvSize{10, 3}, 0), 0);
    // An arbitrary marker: if the lock rewrote the masks at this depth, the value would be gone
    // below.
    holder.surface.desc.format.redMask = 0x1234; // masks of a palettised format are left alone
    uint8_t* pixels = nullptr;
    ASSERT_EQ(LockScreenSurface(holder.surface, &pixels), 0);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(UnlockScreenSurface(holder.surface), DD_OK);
    EXPECT_EQ(UnlockScreenSurface(holder.surface), DDERR_NOTLOCKED);
    const QvSurface& desc = GetScreenSurfaceDesc(holder.surface);
    // The address outlives the unlock in the description; here it is only compared, not read
    // through.
    EXPECT_EQ(desc.data, pixels);
    EXPECT_EQ(desc.width, 10);
    EXPECT_EQ(desc.height, 3);
    EXPECT_GE(desc.pitch, 10);
    EXPECT_EQ(desc.format.bitsPerPixel, 8u);
    EXPECT_NE(desc.format.palettised, 0u);
    EXPECT_EQ(desc.format.redMask, 0x1234u);

    QvSurface copy;
    FromScreenSurface(copy, holder.surface);
    EXPECT_EQ(copy.data, pixels);
    EXPECT_EQ(copy.pitch, desc.pitch);
    QvSurface other;
    EXPECT_EQ(&CopyScreenSurfaceDesc(other, holder.surface), &other);
    EXPECT_EQ(other.width, 10);
}

TEST_F(ScreenSurfaceTest, SixteenBitDescriptionCarriesTheDisplayMasks)
{
    Mode(16);
    OffscreenSurfaceHolder holder;
    ASSERT_EQ(holder.Create(QvSize{3, 3}, 0), 0);
    // The masks are there although this test has made no lock.
    const QvSurface& desc = GetScreenSurfaceDesc(holder.surface);
    EXPECT_TRUE(desc.format.Equals(PixelFormatRGB565));
    EXPECT_EQ(holder.surface.palette, nullptr);
}

TEST_F(ScreenSurfaceTest, LostSurfacesAreRestoredByLocksAndBlitsButNotByFills)
{
    Mode(16);
    OffscreenSurfaceHolder a, b;
    ASSERT_EQ(a.Create(QvSize{4, 4}, 0), 0);
    ASSERT_EQ(b.Create(QvSize{4, 4}, 0), 0);

    a.surface.surface->SimulateLoss();
    // A fill reports the loss and leaves the surface lost, so the caller has to restore it.
    EXPECT_EQ(FillScreenSurface(a.surface, nullptr, 0xFFFFFFFF, 0, 0), -1);
    EXPECT_EQ(a.surface.surface->IsLost(), DDERR_SURFACELOST);

    uint8_t* pixels = nullptr;
    EXPECT_EQ(LockScreenSurface(a.surface, &pixels), 0); // restored, locked on the retry
    EXPECT_EQ(a.surface.surface->IsLost(), DD_OK);
    UnlockScreenSurface(a.surface);

    b.surface.surface->SimulateLoss();
    // The first blit fails but restores its source, so the caller must issue it again, as the next
    // call does.
    EXPECT_EQ(BlitScreenSurface(a.surface, 0, 0, b.surface, nullptr, 0), -1);
    EXPECT_EQ(b.surface.surface->IsLost(), DD_OK); // restored, not retried
    EXPECT_EQ(BlitScreenSurface(a.surface, 0, 0, b.surface, nullptr, 0), 0);

    EXPECT_EQ(RestoreScreenSurface(a.surface), 1); // not lost
}

TEST_F(ScreenSurfaceTest, HolderReleasesOnlyWhatItOwns)
{
    Mode(16);
    OffscreenSurfaceHolder holder;
    ASSERT_EQ(holder.Create(QvSize{4, 4}, 0), 0);
    EXPECT_EQ(holder.created, 1);
    // The count of 2 is the holder's reference plus this one, which keeps the surface alive for
    // the checks after the holder lets go.
    DisplaySurface* surface = GetDirectDrawSurface(holder.surface, 1);
    EXPECT_EQ(surface->RefCount(), 2u);

    holder.notOwned = 1;
    // With notOwned set, Release changes nothing: the flag, the pointer and the count all stay.
    holder.Release();
    EXPECT_EQ(holder.created, 1);
    EXPECT_EQ(holder.surface.surface, surface);
    EXPECT_EQ(surface->RefCount(), 2u);

    holder.notOwned = 0;
    holder.Release();
    EXPECT_EQ(holder.created, 0);
    EXPECT_EQ(holder.surface.surface, nullptr);
    // The holder's release took the count from 2 to 1, so this one ends the surface.
    EXPECT_EQ(surface->Release(), 0u);
}

TEST_F(ScreenSurfaceTest, CreateWithoutAModeFailsAndLeavesTheHolderReleased)
{
    OffscreenSurfaceHolder holder;
    EXPECT_EQ(holder.Create(QvSize{4, 4}, 0), -1);
    EXPECT_EQ(holder.created, 0);
    Mode(16);
    EXPECT_EQ(holder.Create(QvSize{0, 4}, 0), -1);
    EXPECT_EQ(holder.Create(QvSize{4, 4}, 0), 0);
    // The holder already had a surface here; the failed Create leaves it with none.
    EXPECT_EQ(holder.Create(QvSize{100000, 4}, 0), -1); // too large for the display
    EXPECT_EQ(holder.created, 0);
}

TEST_F(ScreenSurfaceTest, SurfacesOfAReleasedModeAnswerErrorsAndReleaseSafely)
{
    Mode(16);
    OffscreenSurfaceHolder holder;
    ASSERT_EQ(holder.Create(QvSize{4, 4}, 0), 0);
    // The holder still counts as created after the mode goes, so it must still be released.
    ReleaseScreenMode();
    EXPECT_EQ(FillScreenSurface(holder.surface, nullptr, 0, 0, 0), -1);
    EXPECT_NE(LockScreenSurface(holder.surface, nullptr), 0);
    holder.Release();
    EXPECT_EQ(holder.created, 0);
}

TEST_F(ScreenSurfaceTest, BackBufferOfEachDepthIsPresentable)
{
    for (int32_t bits : {8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        Mode(bits);
        // White at index 3 lets one check serve all depths: the 8-bit fill writes the index, the
        // others the colour.
        QvPaletteEntry white{255, 255, 255, 0};
        SetPaletteEntries(&white, 3, 1);
        ASSERT_EQ(FillScreenSurface(GetBackBufferSurface(), nullptr, 0xFFFFFFFF, 3, 0), 0);
        ASSERT_EQ(PresentScreen(0), DD_OK);
        EXPECT_EQ(ShownPixel(320, 240), 0xFFFFFFu);
    }
}

} // namespace
