/*
 * Drives the display layer through a headless window and checks modes, flips, object lifetimes,
 * blits, the widening of rows and message box answers. The fixture supplies a window and an
 * exclusive device, and tests make further surfaces from that device. The larger blit tests write
 * a source through Lock, blit it, then read the raw bytes of both surfaces and work out the
 * expected pixels by a plain rule. The desktop mode and the 16-bit layout are settings outside the
 * device, so they are put back after use.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/Display.h"
#include "platform/Window.h"

namespace {

using namespace platform;

// A device in exclusive mode on a hidden headless window, with a mode set.
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The desktop size limits which modes are listed, and its depth of 16 is what the device
        // reports again at the normal level.
        SetDesktopDisplayModeOverride(1024, 768, 16);
        WindowDesc desc;
        desc.width = 640;
        desc.height = 480;
        window = CreateAppWindow(desc);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(CreateDisplayDevice(nullptr, &device), DD_OK);
        ASSERT_EQ(device->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
    }
    void TearDown() override
    {
        // A test that releases the device early must set the pointer to null, or it would be
        // released again here.
        if (device)
            device->Release();
        DestroyAppWindow(window);
        SetDesktopDisplayModeOverride(0, 0, 0);
        SetDisplay16BitLayout555(false);
    }

    // Makes a plain offscreen surface at the given depth; the caller owns the reference and must
    // release it. A failed creation is recorded but does not end the test, so the longer blit
    // tests assert the pointers before using them.
    DisplaySurface* Offscreen(uint32_t w, uint32_t h, uint32_t bits)
    {
        DisplaySurfaceDesc desc;
        desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.width = w;
        desc.height = h;
        desc.caps = DDSCAPS_OFFSCREENPLAIN;
        desc.format = DisplayFormatForDepth(bits);
        DisplaySurface* s = nullptr;
        EXPECT_EQ(device->CreateSurface(desc, &s), DD_OK);
        return s;
    }

    // Answers the top left pixel, which is the whole pixel only at 8 bits.
    static uint8_t FirstByte(DisplaySurface* s) { return s->Pixels()[0]; }

    WindowHandle window = nullptr;
    DisplayDevice* device = nullptr;
};

TEST_F(DisplayTest, ModesAreListedUpToTheDesktopAndOnlyListedModesSet)
{
    // The callback captures nothing, so its tallies travel through the context pointer. It returns
    // true to go on to the next mode.
    struct Seen {
        int count = 0;
        bool has1024 = false;
        bool has1280 = false;
    } seen;
    device->EnumDisplayModes(
        [](const DisplayModeDesc& m, void* context) {
            auto* s = static_cast<Seen*>(context);
            ++s->count;
            s->has1024 |= m.width == 1024 && m.bitsPerPixel == 32;
            s->has1280 |= m.width == 1280;
            return true;
        },
        &seen);
    EXPECT_EQ(seen.count, 5 * 4); // 400, 512, 640, 800, 1024 at 8, 16, 24, 32 bits
    EXPECT_TRUE(seen.has1024);
    EXPECT_FALSE(seen.has1280);
    EXPECT_EQ(device->SetDisplayMode(1024, 768, 24), DD_OK);
    // 1280x1024 is larger than the desktop, and 15 is not a listed depth, though 640x480 is a
    // listed size.
    EXPECT_EQ(device->SetDisplayMode(1280, 1024, 16), DDERR_INVALIDMODE);
    EXPECT_EQ(device->SetDisplayMode(640, 480, 15), DDERR_INVALIDMODE);
    // Back to the normal level: the desktop has its mode again.
    EXPECT_EQ(device->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    DisplayModeDesc mode;
    device->GetDisplayMode(mode);
    EXPECT_EQ(mode.bitsPerPixel, 16u);
    // This mode is listed, so the refusal comes from the lost exclusive level alone.
    EXPECT_EQ(device->SetDisplayMode(640, 480, 16), DDERR_NOEXCLUSIVEMODE);
}

TEST_F(DisplayTest, FlipRotatesTheBuffersOfAChain)
{
    // The fixture sets no display mode. At 8 bits a pixel is one byte, so FirstByte reads a fill
    // colour back unchanged.
    ASSERT_EQ(device->SetDisplayMode(640, 480, 8), DD_OK);
    DisplaySurfaceDesc desc;
    desc.flags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    desc.backBufferCount = 2;
    DisplaySurface* front = nullptr;
    ASSERT_EQ(device->CreateSurface(desc, &front), DD_OK);
    DisplaySurface* back = nullptr;
    ASSERT_EQ(front->GetAttachedSurface(DDSCAPS_BACKBUFFER, &back), DD_OK);
    // One reference belongs to the chain and one to this caller, as GetAttachedSurface adds its
    // own.
    EXPECT_EQ(back->RefCount(), 2u);

    // Mark the three buffers 1 (front), 2 (back), 3 (the third).
    DisplayBltFx fx;
    fx.fillColour = 1;
    ASSERT_EQ(front->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    fx.fillColour = 2;
    ASSERT_EQ(back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    // The surface pointers keep their places while the pixels move along the chain. Before this
    // flip the buffers hold 1, 2 and 0; after it the front has 2, the back 0 and the third 1.
    // Filling the back with 3 and flipping again leaves 3, 1 and 2.
    ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK); // front 2, back 3, third 1
    EXPECT_EQ(FirstByte(front), 2);
    EXPECT_EQ(FirstByte(back), 0); // the third buffer was never filled
    fx.fillColour = 3;
    ASSERT_EQ(back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    // The back buffer is already next in line, so naming it as the target rotates the chain just
    // as null does.
    ASSERT_EQ(front->Flip(back, DDFLIP_WAIT), DD_OK); // front 3, back 1, third 2
    EXPECT_EQ(FirstByte(front), 3);
    EXPECT_EQ(FirstByte(back), 1);
    EXPECT_EQ(GetPresentCount(window), 3u); // the fill of the front and the two flips
    // A locked buffer cannot flip; a surface outside the chain is no target.
    DisplaySurfaceDesc locked;
    // The lock is on the back buffer but the flip is asked of the front: one locked buffer is
    // enough to refuse it.
    ASSERT_EQ(back->Lock(nullptr, locked, DDLOCK_WAIT), DD_OK);
    EXPECT_EQ(front->Flip(nullptr, 0), DDERR_SURFACEBUSY);
    back->Unlock(nullptr);
    DisplaySurface* other = Offscreen(4, 4, 8);
    EXPECT_EQ(front->Flip(other, 0), DDERR_NOTFLIPPABLE);
    EXPECT_EQ(other->Flip(nullptr, 0), DDERR_NOTFLIPPABLE);
    other->Release();

    // Releasing the front first leaves the held back buffer safe to release.
    EXPECT_EQ(front->Release(), 0u);
    // The front's release ended the chain, although this test still held the back buffer. What
    // remains is a lost surface that lives until its last reference goes.
    EXPECT_EQ(back->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(back->Release(), 0u);
}

TEST_F(DisplayTest, ReleasingTheDeviceReleasesWhatItMade)
{
    DisplaySurface* s = Offscreen(8, 8, 16);
    DisplayClipper* clipper = nullptr;
    ASSERT_EQ(device->CreateClipper(&clipper), DD_OK);
    // The surface and the clipper are cut off from the device here but not freed. Their holders
    // can still call them, get errors, and must still release them.
    device->Release();
    device = nullptr;
    DisplaySurfaceDesc desc;
    EXPECT_EQ(s->Lock(nullptr, desc, 0), DDERR_SURFACELOST);
    EXPECT_EQ(s->Restore(), DDERR_GENERIC);
    EXPECT_EQ(clipper->SetWindow(window), DDERR_GENERIC);
    EXPECT_EQ(s->Release(), 0u);
    EXPECT_EQ(clipper->Release(), 0u);
}

TEST_F(DisplayTest, OverlappingBlitWithinOneSurfaceReadsBeforeWriting)
{
    DisplaySurface* s = Offscreen(4, 1, 8);
    DisplaySurfaceDesc desc;
    ASSERT_EQ(s->Lock(nullptr, desc, 0), DD_OK);
    auto* p = static_cast<uint8_t*>(desc.surface);
    p[0] = 1, p[1] = 2, p[2] = 3, p[3] = 4;
    s->Unlock(nullptr);
    // The right and bottom edges are exclusive, so this takes pixels 0 to 2 and the blit moves
    // them one place right. Copying byte by byte from the left would read pixels already
    // overwritten and give 1, 1, 1, 1 instead of 1, 1, 2, 3.
    DisplayRect src{0, 0, 3, 1};
    ASSERT_EQ(s->BltFast(1, 0, s, &src, 0), DD_OK);
    const uint8_t* q = s->Pixels();
    EXPECT_EQ(q[0], 1);
    EXPECT_EQ(q[1], 1);
    EXPECT_EQ(q[2], 2);
    EXPECT_EQ(q[3], 3);
    s->Release();
}

TEST_F(DisplayTest, BlitsBetweenDifferentFormatsAreRefused)
{
    DisplaySurface* a = Offscreen(4, 4, 16);
    DisplaySurface* b = Offscreen(4, 4, 32);
    EXPECT_EQ(a->BltFast(0, 0, b, nullptr, 0), DDERR_UNSUPPORTED);
    // The surface is its own source, so the formats agree and only the missing key is left to
    // refuse.
    EXPECT_EQ(a->Blt(nullptr, a, nullptr, DDBLT_KEYSRC, nullptr), DDERR_INVALIDPARAMS); // no key set
    a->Release();
    b->Release();
}

// Unstretched keyed blits at every depth against the per-pixel rule: a
// source pixel whose channel bits lie within the key range leaves the
// destination pixel alone (at 32 bits the X byte takes no part).
TEST_F(DisplayTest, KeyedBlitsAtEveryDepthSkipExactlyThePixelsInTheKeyRange)
{
    for (const uint32_t bits : {8u, 16u, 24u, 32u}) {
        SCOPED_TRACE(bits);
        // A width of 37 is no multiple of 4, 8 or 16, so a blit working in groups of pixels also
        // has a remainder to handle. The larger target lets the copy land away from the edges.
        const uint32_t bytes = bits / 8, width = 37, height = 3;
        DisplaySurface* source = Offscreen(width, height, bits);
        DisplaySurface* target = Offscreen(width + 5, height + 2, bits);
        ASSERT_TRUE(source && target);
        // The bits that take part in the key comparison. At 32 bits they are the same 24 as at 24
        // bits, which leaves the X byte out.
        const uint32_t channels = bits == 8 ? 0xFFu : bits == 16 ? 0xFFFFu : 0xFFFFFFu;
        const uint32_t keyLow = 0x40 & channels, keyHigh = 0x47 & channels;
        DisplaySurfaceDesc desc;
        ASSERT_EQ(source->Lock(nullptr, desc, 0), DD_OK);
        uint32_t seed = 99;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                // A fixed seed gives the same pixels on each run. The values near the key run from
                // 0x3C to 0x4B: four below the range 0x40 to 0x47, eight inside it and four above,
                // so both ends are tested.
                seed = seed * 1103515245u + 12345u;
                // Half the pixels near the key range, some with the X byte set.
                uint32_t v = (seed >> 8) & 1 ? (0x3C + ((seed >> 12) & 15)) | ((seed >> 16) & 0xFF000000u)
                                             : seed >> 3;
                if (bits < 32)
                    v &= (bits == 24 ? 0xFFFFFFu : channels);
                // Rows are stepped by the pitch, which may be larger than width times bytes. The
                // pixel is stored lowest byte first.
                uint8_t* at = static_cast<uint8_t*>(desc.surface) + y * desc.pitch + x * bytes;
                for (uint32_t i = 0; i < bytes; ++i)
                    at[i] = uint8_t(v >> (8 * i));
            }
        source->Unlock(nullptr);
        ASSERT_EQ(source->SetColorKey(DDCKEY_SRCBLT, keyLow, keyHigh), DD_OK);
        DisplayBltFx fill;
        // The fill is cut to the depth, 0xE1 at 8 bits and 0xC3E1 at 16, and stays outside the key
        // range, so a keyed pixel copied by mistake would show. 32 bits is a case of its own
        // because shifting a 32-bit value by 32 is undefined.
        fill.fillColour = 0x00A5C3E1u & (bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1);
        ASSERT_EQ(target->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fill), DD_OK);
        DisplaySurfaceDesc targetDesc;
        ASSERT_EQ(target->GetSurfaceDesc(targetDesc), DD_OK);
        const uint32_t sourcePitch = desc.pitch, targetPitch = targetDesc.pitch;
        // The null rectangle takes the whole source, which lands on columns 3 to 39 and rows 1 to
        // 3 of the target; the comparison below adds the same offsets.
        ASSERT_EQ(target->BltFast(3, 1, source, nullptr, DDBLTFAST_SRCCOLORKEY), DD_OK);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t* s = source->Pixels() + y * sourcePitch + x * bytes;
                const uint8_t* d = target->Pixels() + (y + 1) * targetPitch + (x + 3) * bytes;
                uint32_t v = 0;
                for (uint32_t i = 0; i < bytes; ++i)
                    v |= uint32_t(s[i]) << (8 * i);
                const uint32_t keyed = v & channels;
                // Both ends belong to the key: 0x40 and 0x47 are skipped, 0x3F and 0x48 are
                // copied.
                const bool skipped = keyed >= keyLow && keyed <= keyHigh;
                for (uint32_t i = 0; i < bytes; ++i)
                    ASSERT_EQ(d[i], skipped ? uint8_t(fill.fillColour >> (8 * i)) : s[i]) << x << "," << y;
            }
        source->Release();
        target->Release();
    }
}

// Stretched blits, growing and shrinking, plain and keyed, at every depth
// against the nearest-pixel rule: destination pixel (x, y) of a w x h
// rectangle shows source pixel ((2x + 1) sw / 2w, (2y + 1) sh / 2h).
TEST_F(DisplayTest, StretchedBlitsAtEveryDepthTakeTheNearestSourcePixel)
{
    // The target's right and bottom are exclusive, so {2, 1, 33, 24} is 31 by 23 pixels.
    struct StretchCase {
        uint32_t sourceWidth, sourceHeight;
        DisplayRect target;
        bool keyed;
    };
    const StretchCase cases[] = {
        {7, 5, DisplayRect{2, 1, 33, 24}, false},   // grown: repeated rows and columns
        {7, 5, DisplayRect{2, 1, 33, 24}, true},
        {40, 30, DisplayRect{0, 0, 13, 9}, false},  // shrunk: skipped rows and columns
        {40, 30, DisplayRect{5, 3, 18, 12}, true},
    };
    for (const uint32_t bits : {8u, 16u, 24u, 32u})
        for (const StretchCase& c : cases) {
            SCOPED_TRACE(testing::Message() << bits << " bits, " << c.sourceWidth << "x" << c.sourceHeight
                                            << (c.keyed ? " keyed" : ""));
            const uint32_t bytes = bits / 8;
            DisplaySurface* source = Offscreen(c.sourceWidth, c.sourceHeight, bits);
            DisplaySurface* target = Offscreen(40, 30, bits);
            ASSERT_TRUE(source && target);
            DisplaySurfaceDesc desc;
            ASSERT_EQ(source->Lock(nullptr, desc, 0), DD_OK);
            uint32_t seed = 7 + bits;
            for (uint32_t y = 0; y < c.sourceHeight; ++y)
                for (uint32_t x = 0; x < c.sourceWidth; ++x) {
                    seed = seed * 1103515245u + 12345u;
                    uint8_t* at = static_cast<uint8_t*>(desc.surface) + y * desc.pitch + x * bytes;
                    // The test does not depend on i, so it chooses whole pixels: about one in five
                    // becomes exactly 0x41 with its other bytes zero, which is the key colour.
                    for (uint32_t i = 0; i < bytes; ++i)
                        at[i] = (seed >> 9) % 5 == 0 ? uint8_t(i == 0 ? 0x41 : 0) : uint8_t(seed >> (8 + 3 * i));
                }
            source->Unlock(nullptr);
            // The key is set in the plain cases too, where 0x41 must still be copied: only the
            // blit's flag brings the key into play.
            ASSERT_EQ(source->SetColorKey(DDCKEY_SRCBLT, 0x41, 0x41), DD_OK);
            DisplayBltFx fill;
            fill.fillColour = 0x00A5C3E1u & (bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1);
            ASSERT_EQ(target->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fill), DD_OK);
            DisplayRect to = c.target;
            ASSERT_EQ(target->Blt(&to, source, nullptr, c.keyed ? DDBLT_KEYSRC : 0, nullptr), DD_OK);
            DisplaySurfaceDesc targetDesc;
            ASSERT_EQ(target->GetSurfaceDesc(targetDesc), DD_OK);
            const int32_t w = to.right - to.left, h = to.bottom - to.top;
            // The whole target is walked, not just the rectangle, so a write outside it is caught
            // as a changed fill colour.
            for (int32_t y = 0; y < 30; ++y)
                for (int32_t x = 0; x < 40; ++x) {
                    const uint8_t* d = target->Pixels() + size_t(y) * targetDesc.pitch + size_t(x) * bytes;
                    const bool inside = x >= to.left && x < to.right && y >= to.top && y < to.bottom;
                    uint32_t expected = fill.fillColour;
                    if (inside) {
                        // Samples at the centre of the destination pixel. Growing 7 to 31, offsets
                        // 0 to 3 give column 0 and offset 4 gives 63 / 62 = 1. Shrinking 40 to 13,
                        // offsets 0 and 1 give 40 / 26 = 1 and 120 / 26 = 4. The last offset gives
                        // 1000 / 26 = 38, so the result stays inside the source.
                        const int64_t sx = ((int64_t(x - to.left) * 2 + 1) * c.sourceWidth) / (int64_t(w) * 2);
                        const int64_t sy = ((int64_t(y - to.top) * 2 + 1) * c.sourceHeight) / (int64_t(h) * 2);
                        const uint8_t* s = source->Pixels() + size_t(sy) * desc.pitch + size_t(sx) * bytes;
                        uint32_t v = 0;
                        for (uint32_t i = 0; i < bytes; ++i)
                            v |= uint32_t(s[i]) << (8 * i);
                        // The key is compared without the X byte at 32 bits, but a copied pixel is
                        // expected with all of its bytes. A keyed pixel keeps the fill colour
                        // already in expected.
                        const uint32_t channels = bits == 32 ? 0xFFFFFFu : bits == 24 ? 0xFFFFFFu : (1u << bits) - 1;
                        if (!(c.keyed && (v & channels) == 0x41))
                            expected = v;
                    }
                    for (uint32_t i = 0; i < bytes; ++i)
                        ASSERT_EQ(d[i], uint8_t(expected >> (8 * i))) << x << "," << y;
                }
            source->Release();
            target->Release();
        }
}

TEST(DisplayExpandTest, EveryDepthExpandsToXrgb)
{
    // Only entry 7 is set. Its 10, 20, 30 are red, green and blue, which give 0x0A, 0x14 and 0x1E
    // in the result.
    DisplayPaletteEntry palette[256] = {};
    palette[7] = DisplayPaletteEntry{10, 20, 30, 0};
    const uint8_t indices[1] = {7};
    uint32_t out[2] = {};
    ExpandRowToXrgb(indices, DisplayFormatForDepth(8), palette, 1, out);
    EXPECT_EQ(out[0], 0x0A141Eu);

    const uint16_t px565[2] = {0xF800, 0x07FF};
    ExpandRowToXrgb(reinterpret_cast<const uint8_t*>(px565), DisplayFormatForDepth(16), nullptr, 2, out);
    EXPECT_EQ(out[0], 0xFF0000u);
    EXPECT_EQ(out[1], 0x00FFFFu);

    // The switch changes what DisplayFormatForDepth(16) answers from here on. This test has no
    // fixture to undo it, so it is turned back below.
    SetDisplay16BitLayout555(true);
    // 16 is 10000 in five bits; repeating its top bits fills eight as 10000100, which is 0x84.
    const uint16_t px555[1] = {0x4210}; // 16, 16, 16 of 31
    ExpandRowToXrgb(reinterpret_cast<const uint8_t*>(px555), DisplayFormatForDepth(16), nullptr, 1, out);
    EXPECT_EQ(out[0], 0x848484u);
    SetDisplay16BitLayout555(false);

    // The bytes lie in memory as blue, green, red, so 0x33, 0x22, 0x11 reads as 0x112233.
    const uint8_t px24[6] = {0x33, 0x22, 0x11, 0xFF, 0x00, 0x80};
    ExpandRowToXrgb(px24, DisplayFormatForDepth(24), nullptr, 2, out);
    EXPECT_EQ(out[0], 0x112233u);
    EXPECT_EQ(out[1], 0x8000FFu);

    // The X byte 0xAB must not reach the output.
    const uint32_t px32[1] = {0xAB445566};
    ExpandRowToXrgb(reinterpret_cast<const uint8_t*>(px32), DisplayFormatForDepth(32), nullptr, 1, out);
    EXPECT_EQ(out[0], 0x445566u);
}

TEST(WindowTest, HeadlessMessageBoxGivesItsDefaultAnswer)
{
    // Makes sure no real box can open, since that would wait for someone to answer it.
    EXPECT_EQ(ActiveDisplayBackend(), DisplayBackend::Headless);
    // The count runs on across tests, so only the difference is checked.
    const uint32_t before = MessageBoxCount();
    EXPECT_EQ(ShowMessageBox(nullptr, "text", "caption", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(MessageBoxCount(), before + 1);
    EXPECT_STREQ(LastMessageBoxText(), "text");
    EXPECT_EQ(DefaultMessageBoxAnswer(MB_OK), IDOK);
    // Without a default button flag the first button answers; the other flags pick by position, so
    // the third of Abort, Retry and Ignore is Ignore.
    EXPECT_EQ(DefaultMessageBoxAnswer(MB_YESNO), IDYES);
    EXPECT_EQ(DefaultMessageBoxAnswer(MB_ABORTRETRYIGNORE | MB_DEFBUTTON3), IDIGNORE);
    EXPECT_EQ(DefaultMessageBoxAnswer(MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
}

TEST(WindowTest, WindowsGiveTheirClientAreaAndPosition)
{
    WindowDesc desc;
    desc.x = 30;
    desc.y = 40;
    desc.width = 320;
    desc.height = 200;
    WindowHandle w = CreateAppWindow(desc);
    ASSERT_NE(w, nullptr);
    // x and y go in as a point in the client area and come back as a screen point: 30 + 5 = 35 and
    // 40 + 6 = 46. The headless window adds no border or title height.
    int32_t cw = 0, ch = 0, x = 5, y = 6;
    EXPECT_TRUE(GetAppWindowClientRect(w, cw, ch));
    EXPECT_EQ(cw, 320);
    EXPECT_EQ(ch, 200);
    EXPECT_TRUE(AppWindowClientToScreen(w, x, y));
    EXPECT_EQ(x, 35);
    EXPECT_EQ(y, 46);
    // A window without width is refused with null, so only w has to be destroyed.
    desc.width = 0;
    EXPECT_EQ(CreateAppWindow(desc), nullptr);
    DestroyAppWindow(w);
    EXPECT_FALSE(GetAppWindowClientRect(w, cw, ch));
}

} // namespace
