#include "library/EventDispatcher.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

// Channels 2 to 4 carry nothing in the program, so these tests use them.
namespace {

constexpr int kTestChannel = 3;

// Each probe appends its name to a shared log when called and answers its
// own result.
struct Probe {
    std::string* log;
    char name;
    int32_t result;
};

int32_t Record(int channel, void* data, void* user)
{
    auto* probe = static_cast<Probe*>(user);
    *probe->log += probe->name;
    EXPECT_EQ(channel, kTestChannel);
    if (data)
        *static_cast<int*>(data) += 1;
    return probe->result;
}

struct EventDispatcherTest : ::testing::Test {
    std::string log;
    void TearDown() override { EventDispatcher::Remove(kTestChannel, Record, nullptr); }
};

} // namespace

TEST_F(EventDispatcherTest, CallsEntriesInOrderAndAnswersTheLastResult)
{
    Probe a{&log, 'a', 1}, b{&log, 'b', 2}, c{&log, 'c', 3};
    EXPECT_EQ(EventDispatcher::Dispatch(kTestChannel, nullptr), 0); // empty
    ASSERT_NE(EventDispatcher::Add(kTestChannel, Record, &a), nullptr);
    ASSERT_NE(EventDispatcher::Add(kTestChannel, Record, &b), nullptr);
    ASSERT_NE(EventDispatcher::Add(kTestChannel, Record, &c), nullptr);
    int calls = 0;
    EXPECT_EQ(EventDispatcher::Dispatch(kTestChannel, &calls), 3);
    EXPECT_EQ(log, "abc");
    EXPECT_EQ(calls, 3);

    // Other channels are untouched.
    EXPECT_EQ(EventDispatcher::Dispatch(kTestChannel + 1, nullptr), 0);
    EXPECT_EQ(log, "abc");
}

TEST_F(EventDispatcherTest, RemoveByUserOrByCallbackAlone)
{
    Probe a{&log, 'a', 1}, b{&log, 'b', 2};
    EventDispatcher::Add(kTestChannel, Record, &a);
    EventDispatcher::Add(kTestChannel, Record, &b);
    EventDispatcher::Add(kTestChannel, Record, &a); // twice: called twice
    EventDispatcher::Dispatch(kTestChannel, nullptr);
    EXPECT_EQ(log, "aba");

    EventDispatcher::Remove(kTestChannel, Record, &a); // both entries of a
    log.clear();
    EXPECT_EQ(EventDispatcher::Dispatch(kTestChannel, nullptr), 2);
    EXPECT_EQ(log, "b");

    EventDispatcher::Add(kTestChannel, Record, &a);
    EventDispatcher::Remove(kTestChannel, Record, nullptr); // every entry of the callback
    log.clear();
    EXPECT_EQ(EventDispatcher::Dispatch(kTestChannel, nullptr), 0);
    EXPECT_EQ(log, "");
}

TEST_F(EventDispatcherTest, ChannelsOutsideTheRangeAreRefused)
{
    Probe a{&log, 'a', 1};
    EXPECT_EQ(EventDispatcher::Add(-1, Record, &a), nullptr);
    EXPECT_EQ(EventDispatcher::Add(kEventChannelCount, Record, &a), nullptr);
    EXPECT_EQ(EventDispatcher::Add(kTestChannel, nullptr, &a), nullptr);
    EventDispatcher::Remove(kEventChannelCount, Record, &a);
    EXPECT_EQ(EventDispatcher::Dispatch(kEventChannelCount, nullptr), 0);
    EXPECT_EQ(EventDispatcher::Dispatch(-1, nullptr), 0);
    EXPECT_EQ(log, "");
}

namespace {

// A callback that runs a scripted action on the dispatcher when called.
struct Actor {
    std::string* log;
    char name;
    std::function<void()> action;
};

int32_t Act(int, void*, void* user)
{
    auto* actor = static_cast<Actor*>(user);
    *actor->log += actor->name;
    if (actor->action)
        actor->action();
    return actor->name;
}

} // namespace

TEST_F(EventDispatcherTest, RemovalDuringAWalkTakesEffectAtOnceAndCompletesAfterIt)
{
    Actor a{&log, 'a', {}}, b{&log, 'b', {}}, c{&log, 'c', {}}, d{&log, 'd', {}};
    // b removes a (already called), itself and c (not yet called).
    b.action = [&] {
        EventDispatcher::Remove(kTestChannel, Act, &a);
        EventDispatcher::Remove(kTestChannel, Act, &b);
        EventDispatcher::Remove(kTestChannel, Act, &c);
    };
    for (Actor* x : {&a, &b, &c, &d})
        EventDispatcher::Add(kTestChannel, Act, x);
    EXPECT_EQ(EventDispatcher::Dispatch(kTestChannel, nullptr), 'd');
    EXPECT_EQ(log, "abd");
    log.clear();
    EXPECT_EQ(EventDispatcher::Dispatch(kTestChannel, nullptr), 'd');
    EXPECT_EQ(log, "d");
    EventDispatcher::Remove(kTestChannel, Act, nullptr);
}

TEST_F(EventDispatcherTest, LastCalledResultCountsWhenTheTailWasRemoved)
{
    Actor a{&log, 'a', {}}, b{&log, 'b', {}};
    a.action = [&] { EventDispatcher::Remove(kTestChannel, Act, &b); };
    EventDispatcher::Add(kTestChannel, Act, &a);
    EventDispatcher::Add(kTestChannel, Act, &b);
    EXPECT_EQ(EventDispatcher::Dispatch(kTestChannel, nullptr), 'a');
    EXPECT_EQ(log, "a");
    EventDispatcher::Remove(kTestChannel, Act, nullptr);
}

TEST_F(EventDispatcherTest, EntryAddedDuringAWalkRunsFromTheNextDispatch)
{
    Actor a{&log, 'a', {}}, n{&log, 'n', {}};
    bool added = false;
    a.action = [&] {
        if (!added)
            EventDispatcher::Add(kTestChannel, Act, &n);
        added = true;
    };
    EventDispatcher::Add(kTestChannel, Act, &a);
    EventDispatcher::Dispatch(kTestChannel, nullptr);
    EXPECT_EQ(log, "a");
    EventDispatcher::Dispatch(kTestChannel, nullptr);
    EXPECT_EQ(log, "aan");
    EventDispatcher::Remove(kTestChannel, Act, nullptr);
}

TEST_F(EventDispatcherTest, CallbackMayDispatchAgainAndRemoveInTheInnerWalk)
{
    // a dispatches the same channel once more; in that inner walk c removes
    // b, so the outer walk, which has not reached b yet, skips it too.
    Actor a{&log, 'a', {}}, b{&log, 'b', {}}, c{&log, 'c', {}};
    int depth = 0;
    a.action = [&] {
        if (depth++ == 0)
            EventDispatcher::Dispatch(kTestChannel, nullptr);
    };
    c.action = [&] { EventDispatcher::Remove(kTestChannel, Act, &b); };
    for (Actor* x : {&a, &b, &c})
        EventDispatcher::Add(kTestChannel, Act, x);
    EventDispatcher::Dispatch(kTestChannel, nullptr);
    // outer a, inner a b c (c removes b), outer skips b, outer c
    EXPECT_EQ(log, "aabcc");
    log.clear();
    depth = 1;
    EventDispatcher::Dispatch(kTestChannel, nullptr);
    EXPECT_EQ(log, "ac");
    EventDispatcher::Remove(kTestChannel, Act, nullptr);
}

TEST_F(EventDispatcherTest, DispatchFromAnotherThreadIsSerialised)
{
    // The input thread dispatches while the main thread adds and removes;
    // the lock keeps the lists whole (the sanitizer build watches memory).
    struct Counter {
        int calls = 0;
    } counter;
    auto count = [](int, void*, void* user) -> int32_t {
        ++static_cast<Counter*>(user)->calls;
        return 1;
    };
    platform::Thread input;
    ASSERT_TRUE(input.Start([](void*) -> uint32_t {
        for (int i = 0; i < 2000; ++i)
            EventDispatcher::Dispatch(kTestChannel, nullptr);
        return 0;
    }, nullptr));
    for (int i = 0; i < 2000; ++i) {
        EventDispatcher::Add(kTestChannel, count, &counter);
        EventDispatcher::Remove(kTestChannel, count, &counter);
    }
    ASSERT_TRUE(input.Join());
    EXPECT_LE(counter.calls, 2000);
}
