// Event records, pools, the queue and the input thread's command protocol.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "library/gfx/InputDevices.h"
#include "library/gfx/InputEvents.h"

namespace {

// A waitable that notes each service and tells the test about it.
class NoteWaitable : public QvWaitable {
public:
    // Keeps references to the log, lock and event, so their owner must outlive the waitable's last
    // service.
    NoteWaitable(std::vector<int>& log, std::mutex& lock, platform::Event& served, int id) :
        m_log(log), m_lock(lock), m_served(served), m_id(id)
    {
        int32_t result;
        Init(&result);
    }
    void OnSignalled() override
    {
        {
            // The lock is dropped before the gate wait, so the test can read the log meanwhile.
            // The entry is made before served is set, so a test woken by it finds the id in the
            // log.
            std::lock_guard<std::mutex> guard(m_lock);
            m_log.push_back(m_id);
        }
        m_served.Set();
        if (gate)
            gate->Wait(20000);
    }
    platform::Event* gate = nullptr; // when set, the service waits for it

private:
    std::vector<int>& m_log;
    std::mutex& m_lock;
    platform::Event& m_served;
    int m_id;
};

class EventWaitThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i)
            w[i] = new NoteWaitable(log, lock, served, i);
    }
    void TearDown() override
    {
        // Stopping comes first so that the thread no longer serves the waitables when their
        // references are dropped. It does no harm if the thread was never started.
        thread.Stop();
        for (NoteWaitable* waitable : w)
            waitable->Release();
    }
    // A command round trip: the thread has finished everything it was doing.
    void Barrier()
    {
        // Adding null is refused with an error and leaves the list as it is, which makes it usable
        // as a pure round trip.
        int32_t result;
        thread.Add(&result, nullptr);
    }
    std::vector<int> Served()
    {
        std::lock_guard<std::mutex> guard(lock);
        return log;
    }

    // Declared first and so destroyed last, after the log, lock and event that the services use.
    // The Stop in TearDown ends that use in time.
    QvEventWaitThread thread;
    std::vector<int> log;
    std::mutex lock;
    platform::Event served{false, false};
    NoteWaitable* w[3] = {};
};

TEST_F(EventWaitThreadTest, CommandsAndTheirResults)
{
    // Starts at 1 so that a 0 after Start must have been written by it.
    int32_t result = 1;
    thread.Stop(); // nothing runs: nothing happens
    EXPECT_EQ(*thread.Start(&result), 0);
    EXPECT_EQ(*thread.Start(&result), kInputAlreadyExists);
    EXPECT_EQ(*thread.Add(&result, nullptr), kInputPointerError);
    EXPECT_EQ(*thread.Remove(&result, nullptr), kInputPointerError);
    EXPECT_EQ(*thread.Add(&result, w[0]), 0);
    EXPECT_EQ(*thread.Remove(&result, w[1]), kInputNotFound);
    EXPECT_EQ(thread.Waitables(), std::vector<QvWaitable*>{w[0]});
    EXPECT_EQ(*thread.Remove(&result, w[0]), 0);
    EXPECT_TRUE(thread.Waitables().empty());
    thread.Stop();
    EXPECT_FALSE(thread.IsRunning());
    // It can start again.
    EXPECT_EQ(*thread.Start(&result), 0);
}

// The list starts as 0, 1, 2. Serving w[0] swaps it with its successor and gives 1, 0, 2; w[2] has
// no successor and keeps its place.
TEST_F(EventWaitThreadTest, AServedWaitableMovesOnePlaceBack)
{
    int32_t result;
    ASSERT_EQ(*thread.Start(&result), 0);
    for (NoteWaitable* waitable : w)
        ASSERT_EQ(*thread.Add(&result, waitable), 0);

    w[0]->Handle()->Set();
    ASSERT_TRUE(served.Wait(20000));
    // served is set from inside OnSignalled, so the move in the list may still be pending. The
    // round trip waits for it.
    Barrier();
    EXPECT_EQ(thread.Waitables(), (std::vector<QvWaitable*>{w[1], w[0], w[2]}));

    // The last one stays where it is.
    w[2]->Handle()->Set();
    ASSERT_TRUE(served.Wait(20000));
    Barrier();
    EXPECT_EQ(thread.Waitables(), (std::vector<QvWaitable*>{w[1], w[0], w[2]}));
    EXPECT_EQ(Served(), (std::vector<int>{0, 2}));
}

// The list starts as 2, 0, 1, and serving w[2] makes it 0, 2, 1. w[0] now stands before w[1] and
// is served first, although w[1] was signalled earlier.
TEST_F(EventWaitThreadTest, TwoSignalledAtOnceAreServedInListOrder)
{
    int32_t result;
    platform::Event gate(true, false);
    w[2]->gate = &gate;
    ASSERT_EQ(*thread.Start(&result), 0);
    ASSERT_EQ(*thread.Add(&result, w[2]), 0);
    ASSERT_EQ(*thread.Add(&result, w[0]), 0);
    ASSERT_EQ(*thread.Add(&result, w[1]), 0);
    // Keep the thread busy in w[2], signal w[1] before w[0], let it go: one
    // wait then sees both and serves the first in the list.
    w[2]->Handle()->Set();
    ASSERT_TRUE(served.Wait(20000));
    w[1]->Handle()->Set();
    w[0]->Handle()->Set();
    gate.Set();
    Barrier();
    Barrier();
    // Polls until three services are logged. The time limit turns a missing service into a failed
    // comparison instead of a hang.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Served().size() < 3 && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    EXPECT_EQ(Served(), (std::vector<int>{2, 0, 1}));
}

// Pools and stages without the thread.

TEST(InputEventPoolTest, GrowsOnlyWhenEveryRecordIsInUse)
{
    QvInputEventPool<QvKeyEvent> pool;
    EXPECT_EQ(pool.Size(), 1u);
    QvKeyEvent* first = pool.TakeFree();
    EXPECT_EQ(pool.TakeFree(), first); // not marked in use: handed out again
    first->inUse = 1;
    QvKeyEvent* second = pool.TakeFree();
    EXPECT_NE(second, first);
    EXPECT_EQ(pool.Size(), 2u);
    first->inUse = 0;
    second->inUse = 1;
    EXPECT_EQ(pool.TakeFree(), first);
    EXPECT_EQ(pool.Size(), 2u);
    EXPECT_EQ(second->x, 0);
}

TEST(InputQueueTest, KeepsKeysAndMessagesAndFreesMovement)
{
    QvInputQueue* queue = nullptr;
    int32_t result;
    ASSERT_EQ(*QvInputQueue::Create(&result, &queue), 0);
    EXPECT_EQ(*QvInputQueue::Create(&result, nullptr), kInputPointerError);
    QvKeyEvent key;
    key.inUse = 1;
    QvAxisEvent axis;
    axis.inUse = 1;
    QvMessageEvent message;
    message.inUse = 1;
    queue->OnKey(&key);
    queue->OnAxis(&axis);
    queue->OnMessage(&message);
    EXPECT_EQ(queue->Count(), 2u);
    EXPECT_EQ(axis.inUse.load(), 0);
    EXPECT_EQ(key.inUse.load(), 1);

    QvEventRecorder* recorder = nullptr;
    ASSERT_EQ(*QvEventRecorder::Create(&result, &recorder), 0);
    // Set after the key was queued: the recorder still sees 30, because the queue holds the record
    // itself and not a copy.
    key.code = 30;
    key.flags = 8;
    queue->Lock();
    queue->PopTo(&result, recorder);
    queue->Unlock();
    EXPECT_EQ(recorder->record.code, 30);
    EXPECT_EQ(key.inUse.load(), 0);
    queue->Lock();
    // With no stage to receive it the message is dropped, but its record is still freed for reuse.
    queue->PopTo(&result, nullptr);
    queue->PopTo(&result, nullptr); // empty: nothing happens
    queue->Unlock();
    EXPECT_EQ(queue->Count(), 0u);
    EXPECT_EQ(message.inUse.load(), 0);
    recorder->Release();
    queue->Release();
}

// Each object starts with one reference, held by the test. Replacing a by b in the slot takes a
// from 2 back to 1 and b from 1 to 2, and destroying the stage returns b to 1.
TEST(ReferenceCountTest, StoringIntoASlotTakesAndDropsReferences)
{
    QvInputQueue* a = nullptr;
    QvInputQueue* b = nullptr;
    int32_t result;
    QvInputQueue::Create(&result, &a);
    QvInputQueue::Create(&result, &b);
    QvEventRecorder* stage = nullptr;
    QvEventRecorder::Create(&result, &stage);
    stage->SetNext(a);
    EXPECT_EQ(a->ReferenceCount(), 2);
    stage->SetNext(b);
    EXPECT_EQ(a->ReferenceCount(), 1);
    EXPECT_EQ(b->ReferenceCount(), 2);
    EXPECT_EQ(stage->Release(), 0); // drops its next stage too
    EXPECT_EQ(b->ReferenceCount(), 1);
    EXPECT_EQ(a->AddRef(), 2);
    EXPECT_EQ(a->Release(), 1);
    a->Release();
    b->Release();
}

} // namespace
