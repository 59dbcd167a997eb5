/*
 * Tests the engine's pixel formats, its surface kinds and the copies between them. Blit is the
 * common entry: plain surfaces copy clipped rows, compressed ones encode what is blitted into them
 * and decode when used as a source, and device surfaces try the device's blitter before falling
 * back to rows. ConvertImageToTexture is tested directly on raw buffers with pitches wider than
 * the rows. Device tests install a fake device in the global device state, which the fixture
 * resets before it releases the heap.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/EngineDevice.h"
#include "engine/EngineHeap.h"
#include "engine/EngineSurface.h"
#include "fixtures/LogCapture.h"
#include "library/image/CompressedImage.h"

namespace surfacetest {

EnginePixelFormat Format(uint32_t a, uint32_t r, uint32_t g, uint32_t b, uint32_t bits)
{
    EnginePixelFormat f;
    f.SetFromMasks(a, r, g, b, bits);
    return f;
}

// Built during static initialisation, before a fixture has started the engine heap. Surfaces take
// these by address, so they live at namespace scope and outlast each surface.
const EnginePixelFormat kArgb = Format(0xFF000000u, 0xFF0000, 0xFF00, 0xFF, 32);
const EnginePixelFormat k565 = Format(0, 0xF800, 0x7E0, 0x1F, 16);
const EnginePixelFormat k4444 = Format(0xF000, 0xF00, 0xF0, 0xF, 16);

// Works on 32-bit surfaces only. Rows are stepped by Pitch, which may be wider than Width * 4. A
// failed ASSERT leaves this helper but not the calling test.
void FillArgb(CEngineSurfaceBase& s, uint32_t colour)
{
    uint8_t* p = s.Lock();
    ASSERT_NE(p, nullptr);
    for (int32_t y = 0; y < s.Height; ++y)
        for (int32_t x = 0; x < s.Width; ++x)
            std::memcpy(p + y * s.Pitch + x * 4, &colour, 4);
    s.Unlock(p);
}

// Copies just the pixel's own bytes into a zeroed value, so on a little-endian machine a 16-bit
// pixel comes back in the low half with zeros above. Pass only a surface whose Lock succeeds.
uint32_t PixelAt(CEngineSurfaceBase& s, int32_t x, int32_t y)
{
    uint8_t* p = s.Lock();
    uint32_t v = 0;
    std::memcpy(&v, p + y * s.Pitch + x * int32_t(s.Format->BytesPerPixel), s.Format->BytesPerPixel);
    s.Unlock(p);
    return v;
}

// A device surface whose blitter copy fails as told.
class FailingSurface : public platform::Device3DMemorySurface {
public:
    FailingSurface(int32_t w, int32_t h, int32_t result) : Device3DMemorySurface(w, h, 4, 1), Result(result) {}
    // No pixel is copied even when Result reports success. That lets a test tell the paths apart:
    // unchanged pixels mean the blitter was trusted, changed ones mean the row copy ran.
    int32_t BltFast(platform::Device3DSurface&) override
    {
        ++Calls;
        return Result;
    }
    int32_t Result;
    int Calls = 0;
};

class FailingDevice : public platform::Device3D {
public:
    int32_t Result = 0;
    std::vector<FailingSurface*> Made;
    void GetCaps(platform::Device3DCaps&) override {}
    void SetRenderState(uint32_t, uint32_t) override {}
    void SetTextureStageState(uint32_t, uint32_t, uint32_t) override {}
    void SetTexture(uint32_t, platform::Device3DTexture) override {}
    void SetViewport(int32_t, int32_t, int32_t, int32_t, float, float) override {}
    void DrawIndexedPrimitive(uint32_t, uint32_t, const void*, uint32_t, const uint16_t*, uint32_t, uint32_t) override
    {
    }
    platform::Device3DSurface* CreateSurface(int32_t w, int32_t h, const platform::DDPixelFormat&, uint32_t,
                                             uint32_t) override
    {
        // Made keeps surfaces in creation order so a test can reach one by position and change its
        // Result later. It only observes them and deletes nothing. The requested pixel format is
        // ignored.
        Made.push_back(new FailingSurface(w, h, Result));
        return Made.back();
    }
};

class EngineSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(EngineHeapInit(8 * 1024 * 1024)); }
    void TearDown() override
    {
        // The fake device is a local of the test body and is already gone here, so the global
        // pointer must not survive into the next test.
        GetEngineDeviceState().Device = nullptr;
        GetEngineDeviceState().DeviceLost = 0;
        EngineHeapRelease();
    }
};

TEST_F(EngineSurfaceTest, FormatsCountTheirMasksAndKeepTheBumpFlag)
{
    EXPECT_EQ(k565.BytesPerPixel, 2u);
    EXPECT_EQ(k565.GreenCount, 6u);
    EXPECT_EQ(k4444.AlphaCount, 4u);
    EXPECT_EQ(k565.Bump, 0);
    EXPECT_EQ(k565.DD.RGBBitCount, 16u);
    platform::DDPixelFormat dd;
    // Du and Dv arrive in the red and green masks, so their widths land in RedCount and
    // GreenCount; the flag is what marks the format as bump.
    dd.Flags = platform::kDDPFBumpDuDv;
    dd.RGBBitCount = 16;
    dd.RBitMask = 0xFF;
    dd.GBitMask = 0xFF00;
    EnginePixelFormat bump;
    bump.SetFromDDPixelFormat(dd);
    EXPECT_EQ(bump.Bump, 1);
    EXPECT_EQ(bump.Valid, 1u);
    EXPECT_EQ(bump.RedCount, 8u);
    EXPECT_EQ(bump.DD.Flags, platform::kDDPFBumpDuDv);
}

TEST_F(EngineSurfaceTest, KindsAndDataSizes)
{
    CEngineSurface plain(64, 64, &k565);
    size_t size = 0;
    EXPECT_NE(plain.GetData(size), nullptr);
    // 64 * 64 pixels of 2 bytes.
    EXPECT_EQ(size, 8192u);
    EXPECT_EQ(plain.GetKind(), 0);
    EXPECT_EQ(plain.Pitch, 128);
    CEngineCompressedSurface empty(16, 16, &k565, 0);
    // A compressed surface has no data until something is encoded into it. The size still holds
    // 8192 from the call above, so reading 0 shows that it is written on this path too.
    EXPECT_EQ(empty.GetData(size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(empty.GetKind(), 2);
    EXPECT_EQ(empty.CanLock(), 0);
    // A 16-bit surface keeps the low half of the fill value.
    plain.Fill(0x12345);
    EXPECT_EQ(PixelAt(plain, 63, 63), 0x2345u);
}

TEST_F(EngineSurfaceTest, ConversionTable)
{
    // 24-bit into 1555 sets the alpha bit; an odd width converts its last
    // pixel, and width 1 converts too.
    const EnginePixelFormat k1555 = Format(0x8000, 0x7C00, 0x3E0, 0x1F, 16);
    for (int32_t width : {1, 3}) {
        uint8_t src[2][12] = {};
        // 0xF8 has its top five bits set, so every 5-bit channel becomes 31: 0x7FFF, plus the
        // alpha bit 0x8000.
        for (int i = 0; i < 9; ++i)
            src[0][i] = src[1][i] = uint8_t(0xF8);
        uint16_t dst[2][4] = {};
        QvSurface s, d;
        s.Init({width, 2}, PixelFormatRGB888, &src[0][0], 12);
        d.Init({width, 2}, k1555.Format, reinterpret_cast<uint8_t*>(dst), 8);
        ConvertImageToTexture(d, s);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < width; ++x)
                EXPECT_EQ(dst[y][x], 0xFFFF) << width << " " << x;
        // The pixel after the row stays zero, which catches a loop that always writes in pairs.
        EXPECT_EQ(dst[0][width], 0);
    }
    // 32-bit with alpha 0x7F into 4444: alpha field 7.
    uint32_t argb[3] = {0x7FFF8040u, 0x7FFF8040u, 0x7FFF8040u};
    uint16_t out[3] = {};
    QvSurface s, d;
    s.Init({3, 1}, PixelFormatARGB8888, reinterpret_cast<uint8_t*>(argb), 12);
    d.Init({3, 1}, k4444.Format, reinterpret_cast<uint8_t*>(out), 6);
    ConvertImageToTexture(d, s);
    for (uint16_t v : out)
        EXPECT_EQ(v, 0x7F84);
    // 24 into 32 honours both pitches.
    uint8_t rgb[2][8] = {{1, 2, 3, 4, 5, 6, 0xEE, 0xEE}, {7, 8, 9, 10, 11, 12, 0xEE, 0xEE}};
    uint32_t wide[2][3] = {};
    s.Init({2, 2}, PixelFormatRGB888, &rgb[0][0], 8);
    d.Init({2, 2}, PixelFormatARGB8888, reinterpret_cast<uint8_t*>(wide), 12);
    ConvertImageToTexture(d, s);
    EXPECT_EQ(wide[1][0], 0xFF090807u);
    EXPECT_EQ(wide[1][1], 0xFF0C0B0Au);
    EXPECT_EQ(wide[0][2], 0u);
    // 8-bit alpha into 32 and into 4444; an unknown pair writes nothing.
    uint8_t alpha[2] = {0x80, 0xFF};
    // Only the alpha mask is set. The colour comes out as zero: 0x80 gives 0x80000000, or 0x8000
    // in 4444, where just the top four bits remain.
    QvPixelFormat alphaFormat{0, 0, 0, 0xFF, 8, 0};
    s.Init({2, 1}, alphaFormat, alpha, 2);
    d.Init({2, 1}, PixelFormatARGB8888, reinterpret_cast<uint8_t*>(wide), 12);
    ConvertImageToTexture(d, s);
    EXPECT_EQ(wide[0][0], 0x80000000u);
    d.Init({2, 1}, k4444.Format, reinterpret_cast<uint8_t*>(out), 6);
    ConvertImageToTexture(d, s);
    EXPECT_EQ(out[0], 0x8000);
    EXPECT_EQ(out[1], 0xF000);
    // The target is still the 4444 buffer, so only the source format changes; the marker value
    // shows that nothing was written.
    s.Init({2, 1}, PixelFormat8Palette, alpha, 2);
    out[0] = 0x1234;
    ConvertImageToTexture(d, s);
    EXPECT_EQ(out[0], 0x1234);
}

TEST_F(EngineSurfaceTest, WideRowsConvertEveryPixelByTheChannelsTopBits)
{
    // Rows long enough for the many-pixel steps, with a remainder.
    const int32_t width = 19;
    std::vector<uint32_t> argb(size_t(width) * 2);
    uint32_t seed = 7;
    for (uint32_t& v : argb) {
        // A fixed seed gives the same pixels on each run, with overflow wrapping as unsigned
        // arithmetic defines.
        seed = seed * 1664525u + 1013904223u;
        v = seed;
    }
    for (const EnginePixelFormat* f : {&k4444, &k565}) {
        std::vector<uint16_t> out(size_t(width) * 2, 0xAAAA);
        QvSurface s, d;
        s.Init({width, 2}, PixelFormatARGB8888, reinterpret_cast<uint8_t*>(argb.data()), width * 4);
        d.Init({width, 2}, f->Format, reinterpret_cast<uint8_t*>(out.data()), width * 2);
        ConvertImageToTexture(d, s);
        for (size_t i = 0; i < argb.size(); ++i) {
            const uint32_t v = argb[i];
            const uint32_t a = v >> 24, r = v >> 16 & 0xFF, g = v >> 8 & 0xFF, b = v & 0xFF;
            // Low bits are cut off, not rounded: a red of 0x9F becomes 9 in 4444 and 0x13 in 565.
            // The 565 result ignores alpha.
            const uint16_t expected = f == &k4444 ? uint16_t((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4)
                                                  : uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
            EXPECT_EQ(out[i], expected) << i;
        }
    }
}

TEST_F(EngineSurfaceTest, CompressedBlitsDecodeAndEncode)
{
    CEngineSurface source(16, 16, &kArgb);
    FillArgb(source, 0xFF2080C0u);
    CEngineCompressedSurface compressed(16, 16, &k565, 0);
    compressed.Blit(source, 0, 0);
    size_t size = 0;
    ASSERT_NE(compressed.GetData(size), nullptr);
    EXPECT_GT(size, 8u);
    // Somewhere else than (0, 0) nothing is copied.
    CEngineCompressedSurface untouched(16, 16, &k565, 0);
    untouched.Blit(source, 1, 0);
    EXPECT_EQ(untouched.GetData(size), nullptr);

    CEngineSurface target(32, 16, &kArgb);
    FillArgb(target, 0);
    // Decodes into the right half, columns 16 to 31, so column 15 has to stay zero.
    target.Blit(compressed, 16, 0);
    EXPECT_EQ(PixelAt(target, 15, 5), 0u);
    const uint32_t decoded = PixelAt(target, 16, 5);
    // The encoding is lossy, so channels are compared within 3 steps, while a single-colour source
    // must still decode to one uniform colour.
    EXPECT_NEAR(int(decoded >> 16 & 0xFF), 0x20, 3);
    EXPECT_NEAR(int(decoded >> 8 & 0xFF), 0x80, 3);
    EXPECT_NEAR(int(decoded & 0xFF), 0xC0, 3);
    EXPECT_EQ(PixelAt(target, 31, 15), decoded);
}

TEST_F(EngineSurfaceTest, ADecodeThatDoesNotFitIsRefused)
{
    fixtures::LogCapture log;
    CEngineSurface source(16, 16, &kArgb);
    FillArgb(source, 0xFFFFFFFFu);
    CEngineCompressedSurface compressed(16, 16, &k565, 0);
    compressed.Blit(source, 0, 0);
    CEngineSurface target(24, 24, &kArgb);
    FillArgb(target, 0);
    // A 16 x 16 picture fits in 24 x 24 at offsets 0 to 8, so 9 is one too far on either axis and
    // -1 starts outside. Unlike the row copy, a decode is not clipped but refused whole, with one
    // log line each time.
    for (auto [x, y] : {std::pair{9, 0}, std::pair{0, 9}, std::pair{-1, 0}}) {
        target.Blit(compressed, x, y);
        EXPECT_EQ(PixelAt(target, 23, 23), 0u);
        EXPECT_EQ(PixelAt(target, 0, 0), 0u);
    }
    EXPECT_EQ(log.CountLines("does not fit"), 3);
}

// The raw picture is 128 * 128 * 4 = 65536 bytes, and noise in all four channels makes the encoded
// form larger still, so the encoder's output must not be limited to 64 KB.
TEST_F(EngineSurfaceTest, ANoisyLevelWithAlphaEncodesPastSixtyFourKilobytes)
{
    CEngineSurface source(128, 128, &kArgb);
    uint8_t* p = source.Lock();
    uint32_t seed = 12345;
    // Running one index over the whole picture relies on the pitch being exactly 128 * 4.
    for (int32_t i = 0; i < 128 * 128 * 4; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Bit 16 is used because the lowest bits of such a generator repeat quickly; bit 0 would
        // simply alternate.
        p[i] = (seed >> 16) & 1 ? 255 : 0;
    }
    CEngineCompressedSurface compressed(128, 128, &k565, 0);
    EXPECT_EQ(compressed.EncodeFrom(source, 0, 0), 1);
    size_t size = 0;
    ASSERT_NE(compressed.GetData(size), nullptr);
    EXPECT_GT(size, 65536u);
    CEngineSurface back(128, 128, &k565);
    back.Blit(compressed, 0, 0);
}

TEST_F(EngineSurfaceTest, RowCopyClipsToTheDestination)
{
    CEngineSurface source(8, 8, &kArgb);
    FillArgb(source, 0xFF00FF00u);
    CEngineSurface target(10, 10, &kArgb);
    FillArgb(target, 0);
    // Columns 6 to 9 and rows 0 to 3 are covered. The rows come from source rows 4 to 7, since the
    // first four lie above the target.
    target.Blit(source, 6, -4);
    EXPECT_EQ(PixelAt(target, 6, 0), 0xFF00FF00u);
    EXPECT_EQ(PixelAt(target, 9, 3), 0xFF00FF00u);
    EXPECT_EQ(PixelAt(target, 9, 4), 0u);
    EXPECT_EQ(PixelAt(target, 5, 0), 0u);
}

TEST_F(EngineSurfaceTest, DirectDrawSurfacesUseTheBlitterOnlyForEqualPairs)
{
    // Declared before the surfaces, so it is destroyed after them. They are created in the order
    // a, b, small, which makes Made[1] the target b.
    FailingDevice device;
    GetEngineDeviceState().Device = &device;
    CEngineDDSurface a(16, 16, &kArgb, 0);
    CEngineDDSurface b(16, 16, &kArgb, kEngineDDSurfaceTexture);
    CEngineDDSurface small(8, 8, &kArgb, 0);
    ASSERT_EQ(a.CreationFailed, 0);
    ASSERT_EQ(device.Made.size(), 3u);
    FillArgb(a, 0xFF112233u);
    FillArgb(small, 0xFF445566u);
    // Equal size and format: the target's blitter is called once and its success is believed,
    // though the fake copies nothing.
    b.Blit(a, 0, 0);
    EXPECT_EQ(device.Made[1]->Calls, 1);
    // Different sizes: rows are copied through the locks.
    b.Blit(small, 0, 0);
    EXPECT_EQ(device.Made[1]->Calls, 1);
    EXPECT_EQ(PixelAt(b, 7, 7), 0xFF445566u);
    EXPECT_EQ(PixelAt(b, 8, 8), 0u);
    // A lost surface raises the device-lost flag and counts as done.
    device.Made[1]->Result = platform::kDDErrSurfaceLost;
    b.Blit(a, 0, 0);
    EXPECT_EQ(GetEngineDeviceState().DeviceLost, 1);
    // Still zero: after a lost surface the row copy is not tried, as the contents have to be
    // restored anyway.
    EXPECT_EQ(PixelAt(b, 8, 8), 0u);
    // Any other failure falls back to the row copy.
    device.Made[1]->Result = platform::kDDErrGeneric;
    b.Blit(a, 0, 0);
    EXPECT_EQ(PixelAt(b, 8, 8), 0xFF112233u);
}

TEST_F(EngineSurfaceTest, WithoutADeviceCreationFails)
{
    CEngineDDSurface s(16, 16, &kArgb, 0);
    // A constructor cannot return an error, so failure is kept in this field, and Lock then
    // answers null.
    EXPECT_EQ(s.CreationFailed, 1);
    EXPECT_EQ(s.Lock(), nullptr);
}

TEST_F(EngineSurfaceTest, BitLength)
{
    // The length is the position of the highest set bit counted from 1, so 255 gives 8 and 256
    // gives 9. Values with the top bit set give 0, as a negative signed number would.
    const std::pair<uint32_t, int32_t> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {255, 8}, {256, 9},
                                                  {0x7FFFFFFFu, 31}, {0x80000000u, 0}, {0xFFFFFFFFu, 0}};
    for (auto [value, length] : cases)
        EXPECT_EQ(BitLength(value), length) << value;
}

} // namespace surfacetest
