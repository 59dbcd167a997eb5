/*
 * Checks the component loop, the message pump, the library's global settings and the loading of
 * data items. Test components write each lifecycle call to a shared log, and a per-frame hook asks
 * for a switch or an exit; comparing the log with an expected list proves the order of calls.
 * Component slots and the close request are global, so the fixture resets them around each test.
 * Item loading is driven by an in-memory file whose answers can be overridden one at a time to
 * provoke each failure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "library/Component.h"
#include "library/DiscFile.h"
#include "library/Stream.h"
#include "library/LibraryCore.h"

namespace {

// Shared by all test components, so the entries of several components appear in the order in which
// they really happened.
std::vector<std::string> g_log;

// A component whose run loop follows the library pattern: pump messages,
// do one frame, and end on a close request. onFrame decides per frame.
class TestComponent : public CComponent {
public:
    explicit TestComponent(std::string name) : m_name(std::move(name)) {}

    int Init() override
    {
        g_log.push_back(m_name + ".Init");
        return initResult;
    }
    void Shutdown() override { g_log.push_back(m_name + ".Shutdown"); }
    int Enter() override
    {
        // Drops what an earlier SwitchTo or RequestExit left behind. With the exit flag still set,
        // Run would end after zero frames.
        ClearExit();
        g_log.push_back(m_name + ".Enter");
        frames = 0;
        return enterResult;
    }
    void Leave() override { g_log.push_back(m_name + ".Leave"); }
    CComponent* Run() override
    {
        g_log.push_back(m_name + ".Run");
        // The flag is tested between frames, so a frame that asks for an exit still finishes. The
        // limit of 100 ends a test whose exit request does not come.
        while (m_exit == 0 && frames < 100) {
            // Pumping comes before the hook, so a message posted by the hook in frame n is
            // dispatched in frame n + 1.
            PumpMessages();
            ++frames;
            if (onFrame)
                onFrame(*this, frames);
            // Turns the global close request into this component's own exit, in the same frame
            // whose pump or hook raised it.
            if (IsCloseRequested())
                RequestExit();
        }
        g_log.push_back(m_name + ".frames=" + std::to_string(frames));
        // Tells RunComponentLoop which component to enter next; null ends the loop.
        return m_next;
    }

    int initResult = 1;
    int enterResult = 1;
    int frames = 0;
    // A plain function pointer, so hooks cannot capture anything. They reach other objects through
    // self.target, static variables or global getters.
    void (*onFrame)(TestComponent&, int) = nullptr;
    CComponent* target = nullptr;

private:
    std::string m_name;
};

class ComponentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_log.clear();
        SetCloseRequested(0);
    }
    void TearDown() override
    {
        // The slots hold pointers to components local to a test body, which are gone by now, so
        // each slot is emptied before the next test.
        for (int slot = 0; slot < kComponentCount; ++slot)
            RegisterComponent(ComponentSlot(slot), nullptr);
        SetCloseRequested(0);
    }
};

TEST_F(ComponentTest, SwitchToHandsOverAfterTheCurrentIterationAndLeave)
{
    TestComponent a("A"), b("B");
    a.target = &b;
    a.onFrame = [](TestComponent& self, int frame) {
        if (frame == 3)
            self.SwitchTo(self.target);
    };
    b.onFrame = [](TestComponent& self, int frame) {
        if (frame == 2)
            self.RequestExit();
    };
    RunComponentLoop(&a);
    const std::vector<std::string> expected = {"A.Enter", "A.Run", "A.frames=3", "A.Leave",
                                               "B.Enter", "B.Run", "B.frames=2", "B.Leave"};
    EXPECT_EQ(g_log, expected);
    // Leaving does not reset the exit flag or the next component; they stay readable until the
    // component is entered again.
    EXPECT_EQ(a.GetExitFlag(), 1);
    EXPECT_EQ(a.GetNextComponent(), &b);
    EXPECT_EQ(b.GetNextComponent(), nullptr);
}

TEST_F(ComponentTest, HandOverRequestedInEnterIsClearedByEnter)
{
    // A stale switch from an earlier run must not leak into the next one.
    TestComponent a("A");
    // Sets the exit flag and a next component before the loop starts. Enter has to clear both: one
    // frame must run, and A must not be entered again.
    a.SwitchTo(&a);
    a.onFrame = [](TestComponent& self, int) { self.RequestExit(); };
    RunComponentLoop(&a);
    EXPECT_EQ(a.frames, 1);
}

TEST_F(ComponentTest, RefusedEnterEndsTheLoopWithoutRunOrLeave)
{
    TestComponent a("A"), b("B");
    a.target = &b;
    // B refuses after A has already left. The loop then ends with neither Run nor Leave for B, and
    // does not return to A.
    b.enterResult = 0;
    a.onFrame = [](TestComponent& self, int) { self.SwitchTo(self.target); };
    RunComponentLoop(&a);
    const std::vector<std::string> expected = {"A.Enter", "A.Run", "A.frames=1", "A.Leave", "B.Enter"};
    EXPECT_EQ(g_log, expected);
}

TEST_F(ComponentTest, ComponentsCanHandOverBackAndForth)
{
    TestComponent a("A"), b("B");
    a.target = &b;
    b.target = &a;
    static int s_entries = 0;
    // A static keeps its value between runs of the same test in one process, so it is reset by
    // hand.
    s_entries = 0;
    a.onFrame = [](TestComponent& self, int) {
        // Each entry of A lasts one frame, so this counts A's entries. The first and second switch
        // to B and the third exits, which gives A B A B A.
        if (++s_entries < 3)
            self.SwitchTo(self.target);
        else
            self.RequestExit();
    };
    b.onFrame = [](TestComponent& self, int) { self.SwitchTo(self.target); };
    RunComponentLoop(&a);
    int enters = 0;
    for (const auto& line : g_log)
        enters += line.find(".Enter") != std::string::npos;
    EXPECT_EQ(enters, 5); // A B A B A
    EXPECT_EQ(g_log.back(), "A.Leave");
}

TEST_F(ComponentTest, WindowCloseRequestEndsEveryRunLoop)
{
    // Only raises the close flag; the window itself stays alive until the test destroys it.
    auto proc = [](platform::WindowHandle, uint32_t message, uintptr_t, intptr_t) -> intptr_t {
        if (message == platform::WM_CLOSE)
            SetCloseRequested(1);
        return 0;
    };
    platform::WindowDesc desc;
    desc.proc = proc;
    platform::WindowHandle window = platform::CreateAppWindow(desc);
    ASSERT_NE(window, nullptr);

    TestComponent a("A"), b("B");
    a.target = &b;
    a.onFrame = [](TestComponent& self, int) { self.SwitchTo(self.target); };
    b.onFrame = [](TestComponent&, int frame) {
        if (frame == 4)
            platform::SimulateWindowCloseRequest(GetMainWindow());
    };
    // B's hook cannot capture the local handle and fetches it through GetMainWindow.
    SetMainWindow(window);
    RunComponentLoop(&a);
    // The close arrives in frame 4 and is dispatched by frame 5's pump.
    EXPECT_EQ(b.frames, 5);
    EXPECT_EQ(IsCloseRequested(), 1);
    EXPECT_EQ(g_log.back(), "B.Leave");
    SetMainWindow(nullptr);
    platform::DestroyAppWindow(window);
}

TEST_F(ComponentTest, InitComponentsRunsInSlotOrderAndStopsAtTheFirstFailure)
{
    TestComponent entry("Entry"), game("Game"), frontEnd("FrontEnd"), network("Network");
    RegisterComponent(kEntryComponent, &entry);
    RegisterComponent(kGameComponent, &game);
    RegisterComponent(kFrontEndComponent, &frontEnd);
    RegisterComponent(kNetworkComponent, &network);

    EXPECT_EQ(InitComponents(), 1);
    EXPECT_TRUE(AreComponentsInitialised());
    EXPECT_EQ(g_log, (std::vector<std::string>{"Entry.Init", "Game.Init", "FrontEnd.Init", "Network.Init"}));
    ShutdownComponents();
    EXPECT_FALSE(AreComponentsInitialised());

    // Removes the entries of the first run, including those that ShutdownComponents added.
    g_log.clear();
    // Entry succeeds and Game answers 0, so FrontEnd and Network are not initialised, and the
    // whole call reports 0.
    game.initResult = 0;
    EXPECT_EQ(InitComponents(), 0);
    EXPECT_FALSE(AreComponentsInitialised());
    EXPECT_EQ(g_log, (std::vector<std::string>{"Entry.Init", "Game.Init"}));
}

TEST(PumpMessagesTest, DispatchesAtMost2000MessagesPerCall)
{
    static int s_count = 0;
    s_count = 0;
    platform::WindowDesc desc;
    desc.proc = [](platform::WindowHandle, uint32_t message, uintptr_t, intptr_t) -> intptr_t {
        if (message == platform::WM_USER)
            ++s_count;
        return 0;
    };
    platform::WindowHandle window = platform::CreateAppWindow(desc);
    ASSERT_NE(window, nullptr);
    for (int i = 0; i < 2500; ++i)
        ASSERT_TRUE(platform::PostWindowMessage(window, platform::WM_USER, uintptr_t(i), 0));
    PumpMessages();
    // One call stops at 2000 of the 2500 posted messages and leaves 500 queued for the next. The
    // limit keeps a flood of messages from holding up a frame without end.
    EXPECT_EQ(s_count, 2000);
    EXPECT_EQ(platform::PendingWindowMessageCount(), 500u);
    PumpMessages();
    EXPECT_EQ(s_count, 2500);
    EXPECT_EQ(platform::PendingWindowMessageCount(), 0u);
    PumpMessages(); // an empty queue returns at once
    EXPECT_EQ(s_count, 2500);
    platform::DestroyAppWindow(window);
}

TEST(PumpMessagesTest, DestroyedWindowLosesItsWaitingMessages)
{
    platform::WindowDesc desc;
    platform::WindowHandle window = platform::CreateAppWindow(desc);
    ASSERT_NE(window, nullptr);
    platform::PostWindowMessage(window, platform::WM_USER, 0, 0);
    // Destroying the window discards its queued message, and posting to the old handle is refused
    // afterwards.
    platform::DestroyAppWindow(window);
    EXPECT_EQ(platform::PendingWindowMessageCount(), 0u);
    EXPECT_FALSE(platform::PostWindowMessage(window, platform::WM_USER, 0, 0));
}

TEST(LibraryCoreTest, AppNameIsCutTo63CharactersAndNullRestoresTheDefault)
{
    EXPECT_STREQ(GetAppName(), "Marlpike");
    // Starts at a value other than 0 so that the write through the pointer can be seen.
    int result = -1;
    const std::string longName(100, 'x');
    EXPECT_EQ(SetAppName(&result, longName.c_str()), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(std::string(GetAppName()), std::string(63, 'x'));
    SetAppName(&result, "Umbrex");
    EXPECT_STREQ(GetAppName(), "Umbrex");
    // The result pointer is optional, and a null name brings back the default, which also undoes
    // this test's change to the global name.
    SetAppName(nullptr, nullptr);
    EXPECT_STREQ(GetAppName(), "Marlpike");
}

TEST(LibraryCoreTest, GlobalsKeepWhatTheyAreGiven)
{
    int result = -1;
    EXPECT_EQ(SetAppIconId(&result, 1000), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GetAppIconId(), 1000);
    int marker = 0;
    SetAppInstance(&marker);
    EXPECT_EQ(GetAppInstance(), &marker);
    SetAppInstance(nullptr);
    auto hook = [](platform::WindowHandle, uint32_t, uintptr_t, intptr_t) -> intptr_t { return 7; };
    SetWindowProcHook(hook);
    // Calling the stored hook and getting 7 back shows that it is the function that was set.
    EXPECT_EQ(GetWindowProcHook()(nullptr, 0, 0, 0), 7);
    SetWindowProcHook(nullptr);
    EXPECT_EQ(GetWindowProcHook(), nullptr);
}

TEST(LibraryCoreTest, DesktopModeComesFromTheDisplay)
{
    DesktopMode mode;
    GetDesktopMode(mode);
    EXPECT_GE(mode.width, 640);
    EXPECT_GE(mode.height, 480);
    EXPECT_EQ(mode.bitsPerPixel, 16);
}

class TestItem : public QvWItemBase {
public:
    bool Check(FileSystem::QvFile*) override { return false; }
    int Load(int* result, FileSystem::QvFile*) override
    {
        // Ownership of the array passes to the item, so nothing here deletes it; Free or the
        // item's destructor does.
        Adopt(new uint8_t[16](), 16);
        if (result)
            *result = 0;
        return 0;
    }
};

TEST(LibraryCoreTest, ItemFreeEmptiesTheItem)
{
    TestItem item;
    item.Load(nullptr, nullptr);
    EXPECT_NE(item.GetData(), nullptr);
    EXPECT_EQ(item.GetSize(), 16u);
    item.Free();
    EXPECT_EQ(item.GetData(), nullptr);
    EXPECT_EQ(item.GetSize(), 0u);
    item.Free(); // twice is harmless
    item.Load(nullptr, nullptr); // the destructor frees what is left
}

// A file of fixed bytes whose size, reads and positions a test can bend.
class FakeFile : public FileSystem::QvFile {
public:
    explicit FakeFile(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    int32_t Close() override { return 0; }
    // Delivers the smallest of the requested count, the bytes left and readLimit. With 10 bytes
    // and readLimit 4, a request for 10 gets 4.
    int32_t Read(void* buffer, int32_t count) override
    {
        const int32_t left = static_cast<int32_t>(m_bytes.size()) - m_position;
        const int32_t n = std::min({count, left, readLimit});
        // Covers the end of the data and also keeps a negative count from turning into a huge size
        // in memcpy.
        if (n <= 0)
            return 0;
        std::memcpy(buffer, m_bytes.data() + m_position, static_cast<size_t>(n));
        m_position += n;
        return n;
    }
    int32_t Write(const void*, int32_t) override { return -1; }
    int32_t Seek(int32_t offset, int32_t origin) override
    {
        // An override answers without moving the position, so Seek and Tell can be made to
        // disagree.
        if (seekAnswer != kNoOverride)
            return seekAnswer;
        if (origin == kSeekCurrent)
            m_position += offset;
        return m_position;
    }
    int32_t GetSize() override { return sizeOverride != kNoOverride ? sizeOverride : static_cast<int32_t>(m_bytes.size()); }
    int32_t Tell() override { return tellAnswer != kNoOverride ? tellAnswer : m_position; }
    const void* Map() override { return nullptr; }
    int32_t Flush(int32_t*) override { return 0; }
    int32_t Open(int32_t*, const char*, uint32_t) override { return -1; }

    // Differs from -1 because the tests use -1 itself as an overriding answer for a failed size or
    // position.
    static constexpr int32_t kNoOverride = -2;
    int32_t readLimit = INT32_MAX;
    int32_t sizeOverride = kNoOverride;
    int32_t seekAnswer = kNoOverride;
    int32_t tellAnswer = kNoOverride;

private:
    std::vector<uint8_t> m_bytes;
    int32_t m_position = 0;
};

TEST(LibraryCoreTest, TypedItemLoadsTheWholeFileOrKeepsNothing)
{
    const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    QvPaletteItem item;
    // Neither 0 nor -1, so both outcomes show that Load wrote its result.
    int result = 99;
    FakeFile whole(bytes);
    EXPECT_EQ(item.Load(&result, &whole), 0);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(item.GetSize(), bytes.size());
    EXPECT_EQ(std::vector<uint8_t>(item.GetData(), item.GetData() + item.GetSize()), bytes);

    // A short read, an empty file and a file without a size each leave the
    // item empty, also when it held data before.
    FakeFile shortRead(bytes);
    // Only 4 of 10 bytes arrive. The item still holds the ten bytes from the load above, so this
    // also shows that a failed load drops the old data instead of keeping it.
    shortRead.readLimit = 4;
    EXPECT_EQ(item.Load(&result, &shortRead), -1);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(item.GetData(), nullptr);
    EXPECT_EQ(item.GetSize(), 0u);

    FakeFile empty({});
    EXPECT_EQ(item.Load(&result, &empty), -1);
    EXPECT_EQ(item.GetData(), nullptr);

    FakeFile noSize(bytes);
    // The bytes are there, but the size is reported as -1, so Load fails for want of a size rather
    // than of data.
    noSize.sizeOverride = -1;
    EXPECT_EQ(item.Load(&result, &noSize), -1);
    EXPECT_EQ(item.GetData(), nullptr);
    EXPECT_EQ(item.Load(&result, nullptr), -1);
}

TEST(LibraryCoreTest, TypedItemCheckWantsAStablePosition)
{
    QvPaletteItem item;
    FakeFile file({1, 2, 3});
    EXPECT_TRUE(item.Check(&file));
    file.tellAnswer = -1;
    EXPECT_FALSE(item.Check(&file));
    // Tell works normally again, so the next refusal can come only from the seek.
    file.tellAnswer = FakeFile::kNoOverride;
    // Tell reports 0 while Seek reports 2, and Check refuses a file whose two answers differ.
    file.seekAnswer = 2; // the seek reports another position than Tell
    EXPECT_FALSE(item.Check(&file));
    EXPECT_FALSE(item.Check(nullptr));
}

} // namespace
