// The stream thread's wait loop: its three ways to end, the order it serves
// pending events in, and a wait that cannot be made.
#include <gtest/gtest.h>

#include <vector>

#include "platform/Sync.h"
#include "platform/Thread.h"
#include "sound/StreamEventSet.h"

namespace {

// Test stream that records its calls. Refill resets its own event, so one Set leads to one entry
// in order and the loop does not serve the same signal again. With stopOnRefill the stop is
// requested from inside the loop, on the thread that runs it.
struct CountingStream final : QvStreamRefill {
    QvStreamEventSet* set = nullptr;
    uint32_t index = 0;
    int refills = 0;
    std::vector<uint32_t>* order = nullptr;
    bool stopOnRefill = false;
    void Refill() override
    {
        ++refills;
        if (order)
            order->push_back(index);
        set->Handle(index)->Reset();
        if (stopOnRefill)
            set->RequestStop();
    }
};

struct Fixture {
    QvStreamEventSet set;
    // Sized once in the constructor and not grown afterwards, because Setup is given the addresses
    // of its elements.
    std::vector<CountingStream> streams;
    explicit Fixture(uint32_t n) : streams(n)
    {
        std::vector<QvStreamRefill*> records;
        for (uint32_t i = 0; i < n; ++i) {
            streams[i].set = &set;
            streams[i].index = i;
            records.push_back(&streams[i]);
        }
        set.Setup(records.data(), n);
        // The bound is inclusive: events 0 to n - 1 belong to the streams and event n is the quit
        // event. With three streams that makes four handles.
        for (uint32_t i = 0; i <= n; ++i)
            set.SetHandle(i, new platform::Event(true, false));
    }
};

TEST(StreamEventSetTest, TheLoopEndsInEachOfItsThreeWays)
{
    enum Case { StopBeforeStart, QuitEventAlone, StopDuringRefill };
    for (Case c : {StopBeforeStart, QuitEventAlone, StopDuringRefill}) {
        SCOPED_TRACE(c);
        Fixture f(3);
        EXPECT_EQ(f.set.HandleCount(), 4u);
        std::vector<uint32_t> order;
        for (auto& s : f.streams)
            s.order = &order;
        // The higher index is signalled first, so an order of 0 then 2 can only come from the
        // index and not from the time of signalling.
        f.set.Handle(2)->Set();
        f.set.Handle(0)->Set();
        if (c == StopBeforeStart)
            f.set.RequestStop();
        if (c == QuitEventAlone)
            f.set.Handle(3)->Set(); // no stop flag: the quit event still ends it
        if (c == StopDuringRefill)
            f.streams[0].stopOnRefill = true;
        // The loop runs on the test's own thread, so whatever ends it must be in place before this
        // call or be done by a Refill.
        f.set.RunWaitLoop();
        EXPECT_FALSE(f.set.IsRunning());
        const std::vector<uint32_t> expected = c == StopBeforeStart ? std::vector<uint32_t>{}
                                             : c == QuitEventAlone  ? std::vector<uint32_t>{0, 2} // lowest first
                                                                    : std::vector<uint32_t>{0};   // no further refill
        EXPECT_EQ(order, expected);
    }
}

TEST(StreamEventSetTest, AWaitThatCannotBeMadeEndsTheLoop)
{
    QvStreamEventSet set;
    CountingStream stream;
    stream.set = &set;
    QvStreamRefill* records[] = {&stream};
    set.Setup(records, 1);
    set.SetHandle(0, new platform::Event(true, true));
    // The quit event was never stored: the loop returns instead of waiting.
    set.RunWaitLoop();
    EXPECT_EQ(stream.refills, 0);
    EXPECT_FALSE(set.IsRunning());
    set.RequestStop(); // harmless without a quit event
}

TEST(StreamEventSetTest, AThreadWaitingInTheLoopServesARefillAndStops)
{
    QvStreamEventSet set;
    platform::Event done(true, false);
    // The event is reset before done is set, so by the time the test thread wakes, this refill's
    // signal is already cleared.
    struct Signalling : QvStreamRefill {
        QvStreamEventSet* set = nullptr;
        platform::Event* done = nullptr;
        void Refill() override
        {
            set->Handle(0)->Reset();
            done->Set();
        }
    } stream;
    stream.set = &set;
    stream.done = &done;
    QvStreamRefill* records[] = {&stream};
    set.Setup(records, 1);
    set.SetHandle(0, new platform::Event(true, false));
    set.SetHandle(1, new platform::Event(true, false));
    platform::Thread thread;
    // The lambda captures nothing and gets the set through the user pointer. The set, its events
    // and the stream are locals of the test, so the thread has to be joined before they go out of
    // scope.
    ASSERT_TRUE(thread.Start([](void* user) -> uint32_t {
        static_cast<QvStreamEventSet*>(user)->RunWaitLoop();
        return 0;
    }, &set));
    set.Handle(0)->Set();
    // The stop is requested only after the refill has reported itself, otherwise the loop could
    // end without serving it. The time limit turns a lost wake-up into a failure instead of a
    // hang.
    EXPECT_TRUE(done.Wait(5000));
    set.RequestStop();
    ASSERT_TRUE(thread.Join());
    EXPECT_FALSE(set.IsRunning());
}

} // namespace
