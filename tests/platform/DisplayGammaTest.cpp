// The display's gamma support: the driver's caps, the primary surface's
// gamma control and its lookup table at the present, and the surfaces'
// change counts.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/Display.h"
#include "platform/Window.h"

namespace {

using namespace platform;

// A fullscreen device at 640x480 and 32 bits whose primary has one back buffer. At 32 bits a fill
// colour already holds eight bits per channel, so presented pixels can be compared with it
// directly.
class DisplayGammaTest : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body but still runs TearDown, so the pointers start as
    // null and are tested before release.
    void SetUp() override
    {
        SetDesktopDisplayModeOverride(1024, 768, 16);
        WindowDesc desc;
        desc.width = 64;
        desc.height = 32;
        window = CreateAppWindow(desc);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(CreateDisplayDevice(nullptr, &device), DD_OK);
        // The exclusive level has to come before the mode, which is refused without it.
        ASSERT_EQ(device->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
        ASSERT_EQ(device->SetDisplayMode(640, 480, 32), DD_OK);
        DisplaySurfaceDesc primaryDesc;
        primaryDesc.flags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        primaryDesc.caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
        primaryDesc.backBufferCount = 1;
        ASSERT_EQ(device->CreateSurface(primaryDesc, &primary), DD_OK);
    }
    void TearDown() override
    {
        // The switch belongs to no device, so it is turned off here even when a test stops early;
        // the next test would otherwise find no gamma control.
        SimulateNoPrimaryGamma(false);
        if (primary)
            primary->Release();
        // Tests that release the device or the primary themselves set the pointer to null, which
        // keeps this from releasing it twice.
        if (device)
            device->Release();
        DestroyAppWindow(window);
        SetDesktopDisplayModeOverride(0, 0, 0);
    }

    // Fills the primary with one 0x00RRGGBB colour (which presents it) and
    // answers the first presented pixel.
    uint32_t PresentColour(uint32_t colour)
    {
        DisplayBltFx fx;
        fx.fillColour = colour;
        EXPECT_EQ(primary->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
        PresentedFrame frame;
        EXPECT_TRUE(GetPresentedFrame(window, frame));
        // The X byte is masked off, so a real pixel is at most 0xFFFFFF and can never equal the
        // value given for an empty frame.
        return frame.pixels.empty() ? 0xDEADBEEFu : frame.pixels[0] & 0xFFFFFFu;
    }

    WindowHandle window = nullptr;
    DisplayDevice* device = nullptr;
    DisplaySurface* primary = nullptr;
};

TEST_F(DisplayGammaTest, TheDriverReportsPrimaryGammaUnlessATestTakesIt)
{
    DisplayCaps driver;
    DisplayCaps emulation;
    // Set to all ones first, so that the zero expected below proves GetCaps wrote the emulation
    // caps.
    emulation.caps2 = 0xFFFFFFFFu;
    ASSERT_EQ(device->GetCaps(&driver, &emulation), DD_OK);
    EXPECT_EQ(driver.caps2 & DDCAPS2_PRIMARYGAMMA, DDCAPS2_PRIMARYGAMMA);
    EXPECT_EQ(emulation.caps2, 0u);
    EXPECT_EQ(device->GetCaps(nullptr, nullptr), DDERR_INVALIDPARAMS);

    // The primary already exists at this point, so the query below has to look at the switch when
    // called, not when the surface was made.
    SimulateNoPrimaryGamma(true);
    ASSERT_EQ(device->GetCaps(&driver, nullptr), DD_OK);
    EXPECT_EQ(driver.caps2 & DDCAPS2_PRIMARYGAMMA, 0u);
    DisplayGammaControl* control = nullptr;
    EXPECT_EQ(primary->QueryGammaControl(&control), DD_E_NOINTERFACE);
    EXPECT_EQ(control, nullptr);
}

TEST_F(DisplayGammaTest, OnlyThePrimaryHasAGammaControl)
{
    DisplaySurface* back = nullptr;
    ASSERT_EQ(primary->GetAttachedSurface(DDSCAPS_BACKBUFFER, &back), DD_OK);
    DisplayGammaControl* control = nullptr;
    EXPECT_EQ(back->QueryGammaControl(&control), DD_E_NOINTERFACE);
    EXPECT_EQ(primary->QueryGammaControl(nullptr), DDERR_INVALIDPARAMS);
    back->Release();
}

TEST_F(DisplayGammaTest, TheRampMapsEveryPresentAndTheIdentityChangesNothing)
{
    DisplayGammaControl* control = nullptr;
    ASSERT_EQ(primary->QueryGammaControl(&control), DD_OK);
    // Before any ramp is set the control reads the identity, entry 255 =
    // 65280.
    DisplayGammaRamp ramp;
    ASSERT_EQ(control->GetGammaRamp(0, ramp), DD_OK);
    EXPECT_EQ(ramp.red[255], 65280);
    EXPECT_EQ(ramp.blue[1], 256);
    EXPECT_EQ(PresentColour(0x405060), 0x405060u);

    // Red doubled (saturating), green inverted, blue through only its top
    // byte (the low byte of an entry is below the output's precision).
    for (int i = 0; i < 256; ++i) {
        // For 0x405060, red 64 doubles to 128 (0x80), green 80 becomes 255 - 80 = 175 (0xAF), and
        // blue 96 gives 0x60FF, whose top byte is 0x60. For 0xF00010, red 480 is held at 255 and
        // green 0 becomes 255.
        ramp.red[i] = uint16_t(std::min(i * 2, 255) * 256);
        ramp.green[i] = uint16_t((255 - i) * 256);
        ramp.blue[i] = uint16_t(i * 256 + 255);
    }
    const uint64_t before = GetPresentCount(window);
    ASSERT_EQ(control->SetGammaRamp(0, ramp), DD_OK);
    EXPECT_EQ(GetPresentCount(window), before + 1);  // shown at once
    EXPECT_EQ(PresentColour(0x405060), 0x80AF60u);
    EXPECT_EQ(PresentColour(0xF00010), 0xFFFF10u);
    DisplayGammaRamp read;
    ASSERT_EQ(control->GetGammaRamp(0, read), DD_OK);
    EXPECT_EQ(read.green[0], 65280);
    // The ramp is read back whole: the low byte 255 is kept although the present drops it.
    EXPECT_EQ(read.blue[3], 3 * 256 + 255);

    // Back to the identity: the pixels are presented as they are.
    for (int i = 0; i < 256; ++i)
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = uint16_t(i * 256);
    ASSERT_EQ(control->SetGammaRamp(0, ramp), DD_OK);
    EXPECT_EQ(PresentColour(0x405060), 0x405060u);
    control->Release();
}

TEST_F(DisplayGammaTest, TheControlKeepsItsSurfaceAndAnswersLostAfterTheDevice)
{
    DisplayGammaControl* control = nullptr;
    ASSERT_EQ(primary->QueryGammaControl(&control), DD_OK);
    // One reference is the fixture's and the other is held by the control, which is why releasing
    // the primary below answers 1 and not 0.
    EXPECT_EQ(primary->RefCount(), 2u);
    device->Release();
    device = nullptr;
    DisplayGammaRamp ramp;
    // The control and the primary outlive the device as objects, but every gamma call on them now
    // reports a lost surface.
    EXPECT_EQ(control->SetGammaRamp(0, ramp), DDERR_SURFACELOST);
    EXPECT_EQ(control->GetGammaRamp(0, ramp), DDERR_SURFACELOST);
    DisplayGammaControl* another = nullptr;
    EXPECT_EQ(primary->QueryGammaControl(&another), DDERR_SURFACELOST);
    EXPECT_EQ(primary->Release(), 1u);
    primary = nullptr;
    EXPECT_EQ(control->Release(), 0u);
}

TEST_F(DisplayGammaTest, LocksBlitsAndFlipsCountAsChanges)
{
    DisplaySurface* back = nullptr;
    ASSERT_EQ(primary->GetAttachedSurface(DDSCAPS_BACKBUFFER, &back), DD_OK);
    // The counts are compared only as greater than before, so a change may raise the count by more
    // than one.
    uint64_t count = back->ChangeCount();
    DisplaySurfaceDesc desc;
    ASSERT_EQ(back->Lock(nullptr, desc, DDLOCK_WAIT), DD_OK);
    back->Unlock(nullptr);
    EXPECT_GT(back->ChangeCount(), count);
    count = back->ChangeCount();
    DisplayBltFx fx;
    ASSERT_EQ(back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    EXPECT_GT(back->ChangeCount(), count);
    count = back->ChangeCount();
    // The flip is asked of the primary, yet the back buffer's count must rise too, since its
    // pixels are exchanged.
    ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    EXPECT_GT(back->ChangeCount(), count);
    count = back->ChangeCount();
    EXPECT_EQ(back->ChangeCount(), count);  // reading changes nothing
    back->Release();
}

} // namespace
