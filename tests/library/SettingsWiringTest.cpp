// The program's settings object and the display object are the sources the
// lower layers read when no test installs its own: the alpha blit's
// StippleAlpha, the random trace, the moon phase of the player settings and
// the processor speed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SettingsTestSupport.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/Log.h"
#include "library/LogFile.h"
#include "library/PlayerSettings.h"
#include "library/Random.h"
#include "library/Settings.h"
#include "library/SystemInfo.h"
#include "library/gfx/AlphaBlit.h"
#include "platform/Clock.h"
#include "platform/Display.h"

namespace {

// A 4 x 4 RGB565 destination after one half-transparent white blit in mode.
std::vector<uint16_t> BlitHalfWhite(int32_t mode)
{
    std::vector<uint32_t> sourcePixels(16, 0x80FFFFFFu);
    QvSurface source;
    source.Init({4, 4}, PixelFormatARGB8888, reinterpret_cast<uint8_t*>(sourcePixels.data()), 0);
    std::vector<uint16_t> pixels(16, 0);
    QvSurface destination;
    destination.Init({4, 4}, PixelFormatRGB565, reinterpret_cast<uint8_t*>(pixels.data()), 8);
    EXPECT_EQ(AlphaBlendBlit(destination, 0, 0, source, nullptr, mode), 0);
    return pixels;
}

// A private registry for the program's settings object.
class SettingsWiring : public SettingsTestBase {};

TEST_F(SettingsWiring, AlphaBlitReadsTheVideoSettingsStippleAlpha)
{
    CSettings& settings = GetSettings();
    const std::vector<uint16_t> blended = BlitHalfWhite(AlphaBlitBlend);
    const std::vector<uint16_t> stippled = BlitHalfWhite(AlphaBlitStipple);
    ASSERT_NE(blended, stippled);

    settings.Video.StippleAlpha = 1;
    EXPECT_EQ(BlitHalfWhite(AlphaBlitBlend), stippled);
    settings.Video.StippleAlpha = 0;
    EXPECT_EQ(BlitHalfWhite(AlphaBlitBlend), blended);
}

std::vector<std::string> g_traceLines;
void CaptureTrace(const char* line) { g_traceLines.push_back(line); }

TEST_F(SettingsWiring, RandomTraceIsTheSettingsSwitch)
{
    CSettings& settings = GetSettings();
    g_traceLines.clear();
    SetRandomLogSink(&CaptureTrace);
    uint32_t seed = 5;
    SetRandomTraceWorldSeed(&seed);

    settings.TraceRandom = 1;
    settings.TraceFirstTurn = 3;
    settings.TraceLastTurn = 4;
    SetCurrentGameTurn(2);
    Random(10, &seed, "a.cpp", 1);
    SetCurrentGameTurn(3);
    Random(10, &seed, "a.cpp", 2);
    settings.TraceRandom = 0;
    Random(10, &seed, "a.cpp", 3);
    ASSERT_EQ(g_traceLines.size(), 1u);
    EXPECT_EQ(g_traceLines[0].rfind("R[a.cpp:2] ", 0), 0u);

    // The switch setter writes the settings' fields, so both stay one.
    SetRandomTraceSwitch(true, 7, 9);
    EXPECT_EQ(settings.TraceRandom, 1);
    EXPECT_EQ(settings.TraceFirstTurn, 7);
    EXPECT_EQ(settings.TraceLastTurn, 9);
    EXPECT_TRUE(GetRandomTraceState().traceRandom);
    SetRandomTraceSwitch(false, 0, 0);

    SetCurrentGameTurn(0);
    SetRandomTraceWorldSeed(nullptr);
    SetRandomLogSink(nullptr);
}

TEST_F(SettingsWiring, ProcessorSpeedIsMeasuredOnceForDisplayAndSettings)
{
    SetProcessorSpeedSource(nullptr); // the real measurement
    // A 400 MHz counter on a manual clock whose busy wait moves it on.
    platform::ManualClock clock(1000000);
    int waits = 0;
    SetCycleCounterOverride([&clock] { return clock.NowMicroseconds() * 400; });
    SetBusyWaitOverride([&](uint32_t ms) {
        ++waits;
        clock.AdvanceMilliseconds(ms);
    });
    const float display = GetDisplay().GetProcessorSpeed();
    const int measuringWaits = waits;
    EXPECT_EQ(GetSettingsProcessorSpeed(), display);
    EXPECT_EQ(MeasureProcessorSpeed(), display);
    EXPECT_EQ(GetDisplay().GetProcessorSpeed(), display);
    EXPECT_EQ(waits, measuringWaits); // nothing measured again
    if (GetLibrarySystemInfo().processor.hasTimeStampCounter) {
        EXPECT_EQ(measuringWaits, 2);
        EXPECT_FLOAT_EQ(display, 400.0f);
    }
    SetBusyWaitOverride({});
    SetCycleCounterOverride({});
}

class MoonWiringTest : public SettingsTestBase {
protected:
    void SetUp() override
    {
        SettingsTestBase::SetUp();
        m_savedLogDirectory = GetLogDirectory(); // the test program's own log folder
        SetLogDirectory(m_work.Path().c_str());
        platform::SetDesktopDisplayModeOverride(1280, 1024, 16);
        ResetDisplayDeviceTable();
        CVideoSettings& video = GetSettings().Video;
        video.ScreenWidth = 640;
        video.ScreenHeight = 480;
        video.ScreenDepth = 16;
        video.ScreenWindowed = 0;
    }
    void TearDown() override
    {
        GetDisplay().Close();
        platform::SetLocalTimeOverride({});
        ResetDisplayDeviceTable();
        platform::SetDesktopDisplayModeOverride(0, 0, 0);
        SetLogDirectory(m_savedLogDirectory.c_str());
        SettingsTestBase::TearDown();
    }
    static void SetDate(int year, int month, int day, int hour)
    {
        platform::LocalDateTime when;
        when.year = year;
        when.month = month;
        when.day = day;
        when.hour = hour;
        platform::SetLocalTimeOverride([when] { return when; });
    }
    fixtures::TempDir m_work;
    std::string m_savedLogDirectory;
};

TEST_F(MoonWiringTest, SecretLevelFourAsksTheDisplaysMoonPhase)
{
    CPlayerSettings& player = GetSettings().Player;
    // Just after the new moon of 6 January 2000.
    SetDate(2000, 1, 6, 20);
    ASSERT_EQ(GetDisplay().Open(), 1);
    EXPECT_TRUE(GetDisplay().IsNearNewMoon());
    EXPECT_EQ(GetMoonPhaseNow(), GetDisplay().MoonPhase());
    EXPECT_EQ(player.IsSecretLevelAvailable(4), 1);

    // The phase is the one of the moment the display opened: a later date
    // changes nothing until it opens again (at full moon).
    SetDate(2000, 1, 21, 12);
    EXPECT_EQ(player.IsSecretLevelAvailable(4), 1);
    GetDisplay().Close();
    ASSERT_EQ(GetDisplay().Open(), 1);
    EXPECT_FALSE(GetDisplay().IsNearNewMoon());
    EXPECT_EQ(GetMoonPhaseNow(), GetDisplay().MoonPhase());
    EXPECT_EQ(player.IsSecretLevelAvailable(4), 0);
}

} // namespace
