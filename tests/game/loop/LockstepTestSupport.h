#pragma once
// Turn sources connected over the in-memory network, on a manual clock.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "fixtures/LockstepNetwork.h"
#include "game/loop/NetworkCommunication.h"
#include "library/gfx/SystemServices.h"
#include "platform/Clock.h"

namespace lockstep_test {

// The loading session a turn source installed last (null: removed).
inline CLoadingSession*& InstalledLoadingSession()
{
    static CLoadingSession* session = nullptr;
    return session;
}
inline void RecordLoadingSession(CLoadingSession* session)
{
    InstalledLoadingSession() = session;
}

// Waits are bounded and end as soon as the outcome is there.
inline bool WaitFor(const std::function<bool()>& predicate, int timeoutMs = 20000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= end)
            return predicate();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The manual clock, installed under the library timer for the object's
// life (built before and destroyed after the turn sources that read it).
class TestClock {
public:
    TestClock()
    {
        m_clock.emplace(uint64_t(1000) * 1000);
        InitTimer();
    }
    ~TestClock()
    {
        m_clock.reset();
        InitTimer();
    }
    void Advance(uint32_t ms) { m_clock->AdvanceMilliseconds(ms); }

private:
    std::optional<platform::ManualClock> m_clock;
};

// n machines, machine 0 the host, each with an attached turn source.
class Machines {
public:
    explicit Machines(int32_t count, bool attach = true, bool manualTimer = true) : Network(count)
    {
        for (int32_t n = 0; n < count; ++n) {
            Sources.push_back(std::make_unique<CNetworkCommunication>(Network.At(n), &RecordLoadingSession));
            Sources.back()->SetTimerManualWakeUps(manualTimer);
        }
        if (attach) {
            for (auto& source : Sources)
                EXPECT_EQ(source->Attach(), 1);
        }
        Network.ClearSent();
    }
    ~Machines()
    {
        Network.StopDelivery();
        for (auto& source : Sources)
            source->Detach();
    }
    CNetworkCommunication& operator[](int32_t n) { return *Sources[size_t(n)]; }

    TestClock Clock;
    fixtures::LockstepNetwork Network;
    std::vector<std::unique_ptr<CNetworkCommunication>> Sources;
};

} // namespace lockstep_test
