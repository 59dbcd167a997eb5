// The engine on the program's own display (headless): device set-up keeps
// the gamma bit when the display's driver reports a primary gamma control,
// and the engine's gamma ramp reaches that control, which maps what the
// screen shows.
#include <gtest/gtest.h>

#include "engine/EngineDevice.h"
#include "engine/EngineResources.h"
#include "engine/PCEngineInterface.h"
#include "library/Display.h"
#include "library/Settings.h"
#include "library/VideoSettings.h"
#include "library/gfx/Screen.h"
#include "platform/Display.h"

namespace {

uint32_t FirstShownPixel()
{
    platform::PresentedFrame frame;
    if (!platform::GetPresentedFrame(GetScreenWindow(), frame) || frame.pixels.empty())
        return 0xDEADBEEFu;
    return frame.pixels[0] & 0xFFFFFFu;
}

TEST(ProgramDisplayGammaTest, TheEnginesRampReachesThePrimarysGammaControl)
{
    CVideoSettings& video = GetSettings().Video;
    const int32_t savedId = video.EngineId;
    const int32_t savedGamma = video.GammaEnabled;
    video.EngineId = kEngineSoftware3DMmx;
    video.GammaEnabled = 1;
    CDisplay& display = GetDisplay();
    ASSERT_EQ(display.Open(), 1);
    ReleaseEngineResources();
    EngineInit(0.0f, -9.0f, "", 4u * 1024u * 1024u);
    {
        CPCEngineInterface engine;
        ASSERT_EQ(engine.InitialiseDevice(), 1);
        EXPECT_EQ(engine.IsGammaControlAvailable(), 1);
        const uint32_t before = FirstShownPixel();
        ASSERT_NE(before, 0xDEADBEEFu);
        // An inverting ramp: the screen shows every channel inverted.
        uint16_t ramp[kGammaRampEntries];
        for (int32_t i = 0; i < kGammaRampEntries; ++i)
            ramp[i] = uint16_t((255 - i % 256) * 256);
        ApplyGammaRamp(ramp);
        EXPECT_EQ(FirstShownPixel(), ~before & 0xFFFFFFu);
        // The identity again: as it was.
        for (int32_t i = 0; i < kGammaRampEntries; ++i)
            ramp[i] = uint16_t((i % 256) * 256);
        ApplyGammaRamp(ramp);
        EXPECT_EQ(FirstShownPixel(), before);

        // A driver without primary gamma: the bit goes and the ramp stays in
        // memory.
        platform::SimulateNoPrimaryGamma(true);
        ASSERT_EQ(engine.InitialiseDevice(), 1);
        EXPECT_EQ(engine.IsGammaControlAvailable(), 0);
        for (int32_t i = 0; i < kGammaRampEntries; ++i)
            ramp[i] = uint16_t((255 - i % 256) * 256);
        ApplyGammaRamp(ramp);
        EXPECT_EQ(FirstShownPixel(), before);
        EXPECT_EQ(GetEngineDeviceState().GammaRamp[0], 65280);
        platform::SimulateNoPrimaryGamma(false);
        engine.ReleaseDevice();
    }
    EngineShutdown();
    ReleaseEngineResources();
    display.Close();
    video.EngineId = savedId;
    video.SavedEngineId = savedId;
    video.GammaEnabled = savedGamma;
}

} // namespace
