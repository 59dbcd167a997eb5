#pragma once
// Shared fixture of the screen tests: an open headless screen and a record
// of every screen and present event.
#include <gtest/gtest.h>

#include <vector>

#include "library/EventDispatcher.h"
#include "library/LibraryCore.h"
#include "library/gfx/Screen.h"
#include "platform/Display.h"

namespace screentest {

struct EventRecord {
    int channel = 0;
    ScreenEvent screen;
    PresentEvent present;
};

class ScreenFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        events.clear();
        platform::SetDesktopDisplayModeOverride(1280, 1024, 16);
        platform::SetDisplay16BitLayout555(false);
        EventDispatcher::Add(kEventChannelDisplay, &Record, this);
        EventDispatcher::Add(kEventChannelPresent, &Record, this);
        ASSERT_EQ(OpenScreen(nullptr, 1, nullptr, nullptr), 0);
    }

    void TearDown() override
    {
        CloseScreen();
        EventDispatcher::Remove(kEventChannelDisplay, &Record, this);
        EventDispatcher::Remove(kEventChannelPresent, &Record, this);
        platform::SetDesktopDisplayModeOverride(0, 0, 0);
        platform::SetDisplay16BitLayout555(false);
        SetCloseRequested(0);
    }

    static int32_t Record(int channel, void* data, void* user)
    {
        auto* self = static_cast<ScreenFixture*>(user);
        EventRecord r;
        r.channel = channel;
        if (channel == kEventChannelDisplay)
            r.screen = *static_cast<ScreenEvent*>(data);
        else
            r.present = *static_cast<PresentEvent*>(data);
        self->events.push_back(r);
        return 0;
    }

    // Screen event kinds (channel 0) and present kinds (channel 1, +100).
    std::vector<int> Kinds() const
    {
        std::vector<int> kinds;
        for (const EventRecord& r : events)
            kinds.push_back(r.channel == kEventChannelDisplay ? r.screen.kind : 100 + r.present.kind);
        return kinds;
    }

    // The pixel at (x, y) of the last frame shown in the screen window.
    uint32_t ShownPixel(int32_t x, int32_t y)
    {
        platform::PresentedFrame frame;
        if (!platform::GetPresentedFrame(GetScreenWindow(), frame) || x >= frame.width || y >= frame.height)
            return 0xDEADBEEF;
        return frame.pixels[size_t(y) * size_t(frame.width) + size_t(x)];
    }

    std::vector<EventRecord> events;
};

} // namespace screentest
