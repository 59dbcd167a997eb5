// The input step's input method: attached to the main window while a GUI
// text entry runs (the fake input method), its candidates in window 52's
// list; and, with no input method, typed characters still reaching the
// running entry.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>
#include <string>

#include "fixtures/TempDir.h"
#include "game/gui/ListBox.h"
#include "game/gui/TextGadgets.h"
#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/pc/InGameCallbacks.h"
#include "game/pc/TextBitmap.h"
#include "game/world/CommandTestSupport.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/Settings.h"
#include "library/TextSystem.h"
#include "library/gfx/InputSystem.h"
#include "library/gfx/Screen.h"
#include "library/LibraryCore.h"
#include "library/gfx/SystemServices.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Input.h"
#include "platform/InputMethod.h"
#include "tools/LanguageFolder.h"

namespace {

// Stands in for the engine so that the interface can attach and draw without a device. It hands
// out handles and records the viewports and the number of sprites, which is what the candidate
// list's drawing is checked by.
class ImeStepEngine : public CEngineInterface {
public:
    int32_t LoadResourceByName(const char*, int32_t, uint32_t, uint32_t* handle, int32_t, int32_t) override
    {
        if (handle)
            *handle = 1;
        return 1;
    }
    int32_t CreateTexture(const char*, int32_t, int32_t, uint32_t, uint32_t* index) override
    {
        if (index)
            *index = ++made;
        return 1;
    }
    CCamera* GetCamera() override { return &camera; }
    int32_t GetCameraMode() override { return camera.Mode; }
    void Set2DViewport(const QvRect& rect) override { viewports.push_back(rect); }
    // The comma counts the sprite and then returns 1 for success.
    int32_t CreatePrimitive2D(int32_t, int32_t, float, CRenderInfo*) override { return ++sprites, 1; }
    int32_t sprites = 0;
    CCamera camera;
    uint32_t made = 100;
    std::vector<QvRect> viewports;
};


// Attaches the interface to a small world with a main window of its own, since the input step puts
// the input method on the main window. The clock is manual, so time in the game moves only when a
// test moves it.
class ImeInputStepTest : public commandtest::CommandFixture {
protected:
    void SetUp() override
    {
        clock.emplace(uint64_t(3000) * 1000);
        // The timer is started again after each change of clock, here and in the teardown, so that
        // it begins from the clock now in use.
        InitTimer();
        CommandFixture::SetUp();
        engine.camera.Mode = 3;
        manager.Engine = &engine;
        manager.World = world.get();
        previousMain = GetMainWindow();
        platform::WindowDesc desc;
        // The tests compare the window's procedure with this one to see whether the input method
        // is attached.
        desc.proc = &DisplayWindowHook;
        window = platform::CreateAppWindow(desc);
        SetMainWindow(window);
    }
    void TearDown() override
    {
        // The interface and the input method let go while the window still exists, because
        // attaching replaces the window's procedure. The earlier main window is put back before
        // this one is destroyed, so the main window is never a dead handle.
        manager.DetachPlayerInterface();
        ui.DetachInputMethod();
        SetMainWindow(previousMain);
        platform::DestroyAppWindow(window);
        platform::SelectInputMethodBackend(platform::InputMethodBackend::Absent);
        manager.Engine = nullptr;
        manager.World = nullptr;
        CommandFixture::TearDown();
        clock.reset();
        InitTimer();
    }
    // Starts a text entry by setting the GUI's fields directly instead of going through the chat
    // keys. The interface must already be attached, as window 21 is looked up in its GUI, and the
    // cast relies on that window's first gadget being the text input.
    void StartChatEntry()
    {
        CWindow* chat = ui.Gui.FindWindow(21);
        ASSERT_NE(chat, nullptr);
        ASSERT_NE(chat->FirstGadget, nullptr);
        ui.Gui.TextGadget = static_cast<CTextInput*>(chat->FirstGadget);
        ui.Gui.TextEntryActive = 1;
        ui.Gui.AllowAnyCharacter = 1;
    }
    // Posted messages reach the window's procedure only when they are dispatched, so a test calls
    // this between posting and the next input step.
    void Pump()
    {
        platform::WindowMessage m;
        while (platform::PeekWindowMessage(m, true))
            platform::DispatchWindowMessage(m);
    }

    std::optional<platform::ManualClock> clock;
    ImeStepEngine engine;
    CDefaultPlayerInterface ui;
    platform::WindowHandle window = nullptr;
    platform::WindowHandle previousMain = nullptr;
};

TEST_F(ImeInputStepTest, TheFakeInputMethodAttachesShowsItsCandidatesAndDetaches)
{
    commandtest::GameModeGuard mode(1);
    // The fake has to be in place before the input step below, which is where attaching happens.
    platform::SelectInputMethodBackend(platform::InputMethodBackend::Fake);
    OpenGrid(4, 4);
    ASSERT_EQ(manager.AttachPlayerInterface(&ui, local), 1);
    CWindow* list = ui.Gui.FindWindow(52);
    ASSERT_NE(list, nullptr);
    StartChatEntry();
    // The running entry makes this step attach the input method. The candidate window stays
    // hidden, since no list has been opened yet.
    ui.ProcessInput(1);
    ASSERT_EQ(ui.InputMethodAttached, 1);
    EXPECT_EQ(platform::GetAppWindowProc(window), &IME::ImeSubclassWindowProc);
    EXPECT_EQ(list->Visible, 0);

    // Three candidates with index 1 selected, a page starting at 0 and room for 9. The 1 in the
    // notification is a bit mask that names list 0.
    platform::fakeime::SetCandidateList(ui.InputMethod.InputContext, 0, {"ka", "ki", "ku"}, 1, 0, 9);
    platform::fakeime::PostNotify(window, platform::IMN_OPENCANDIDATE, 1);
    Pump();
    ui.ProcessInput(1);
    EXPECT_EQ(list->Visible, 1);
    CListBox* box = static_cast<CListBox*>(list->FirstGadget);
    EXPECT_EQ(CountImeCandidates(box, &ui), 3);
    // Row numbers count from 1, so the candidate at index 1 reads "2:ki".
    EXPECT_EQ(std::u16string(GetImeCandidateText(box, 1, &ui)), u"2:ki");
    EXPECT_EQ(ui.InputMethod.GetSelectedCandidate(), 1);
    // The list draws into its text bitmap inside its own rectangle (the
    // bitmap made here: without a display the GUI's screen has no size).
    TextBitmap* text = ui.FindGuiText("IME Text");
    ASSERT_NE(text, nullptr);
    FreeTextBitmap(*text);
    ASSERT_EQ(CreateTextBitmap(&engine, 100, 150, "IME Text", *text), 1);
    // Earlier steps may have drawn too; clearing both records leaves only the list's own drawing
    // to count.
    engine.viewports.clear();
    engine.sprites = 0;
    DrawImeCandidateList(box, &ui);
    QvRect rect;
    box->GetScreenRect(rect);
    // The first viewport limits drawing to the list's rectangle and the second opens it up to the
    // screen's width again. Without the second, whatever is drawn next would stay clipped to the
    // list.
    ASSERT_EQ(engine.viewports.size(), 2u);
    EXPECT_EQ(engine.viewports[0].left, rect.left);
    EXPECT_EQ(engine.viewports[0].bottom, rect.bottom);
    EXPECT_EQ(engine.viewports[1].right, ui.Gui.ScreenWidth);
    EXPECT_EQ(engine.sprites, 5 * 1);   // 100 x 150 pixels: one tile across, five down

    // With no entry running, the next step detaches: the window gets its own procedure back, the
    // list is hidden and its candidate count falls to 0.
    ui.Gui.TextEntryActive = 0;
    ui.Gui.TextGadget = nullptr;
    ui.ProcessInput(1);
    EXPECT_EQ(ui.InputMethodAttached, 0);
    EXPECT_EQ(list->Visible, 0);
    EXPECT_EQ(platform::GetAppWindowProc(window), &DisplayWindowHook);
    EXPECT_EQ(CountImeCandidates(box, &ui), 0);
}

TEST_F(ImeInputStepTest, WithoutAnInputMethodTypedCharactersStillReachTheEntry)
{
    commandtest::GameModeGuard mode(1);
    // The headless display: its window's procedure turns characters into
    // input events.
    platform::SetDesktopDisplayModeOverride(1280, 1024, 32);
    // Input and display tables are global and may hold state from earlier tests, so they are reset
    // after the desktop mode is set and before the display opens.
    platform::ResetInputState();
    ResetDisplayDeviceTable();
    ResetInputSystem();
    CVideoSettings& video = GetSettings().Video;
    // The video settings are global too, so the old values are kept for the end of the test.
    const int32_t saved[] = {video.ScreenWidth, video.ScreenHeight, video.ScreenDepth, video.ScreenWindowed};
    video.ScreenWidth = 640;
    video.ScreenHeight = 480;
    video.ScreenDepth = 32;
    video.ScreenWindowed = 0;
    ASSERT_EQ(GetDisplay().Open(), 1);
    // The entry takes the characters its fonts can show.
    fixtures::TempDir texts;
    std::string why;
    // Returns 0 on success; otherwise the reason is printed with the failure.
    ASSERT_EQ(tools::MakeEnglishLanguageFolder(std::filesystem::path(texts.Path()) / "English",
                                               tools::kDefaultFontFolder, &why),
              0)
        << why;
    // The text system reads from this folder and language, so both are set before it opens.
    SetTextFolder(texts.Path().c_str());
    SetTextLanguageNameSource([] { return "English"; });
    ASSERT_EQ(OpenTextSystem(), 1);
    platform::WindowHandle screen = GetScreenWindow();
    ASSERT_NE(screen, nullptr);
    // The input step works on the main window, so the display's own window has to take that place.
    // Its procedure is remembered next and must be the same after the step, as nothing was
    // attached.
    SetMainWindow(screen);
    const platform::WindowProc before = platform::GetAppWindowProc(screen);

    OpenGrid(4, 4);
    ASSERT_EQ(manager.AttachPlayerInterface(&ui, local), 1);
    StartChatEntry();
    ui.ProcessInput(1);
    EXPECT_EQ(ui.InputMethodAttached, 0);
    EXPECT_FALSE(ui.InputMethod.IsAttached());
    EXPECT_EQ(platform::GetAppWindowProc(screen), before);
    for (char c : std::string("ok"))
        platform::PostWindowMessage(screen, platform::WM_CHAR, uintptr_t(uint8_t(c)), 0);
    Pump();
    // Real time is used for the limit because the manual clock would never reach it. If the two
    // characters do not arrive within 20 seconds, the loop ends and the text check fails instead
    // of the test hanging.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (GetPendingInputCount() < 2 && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    ui.ProcessInput(1);
    ui.ProcessInput(1);
    EXPECT_EQ(std::u16string(ui.Gui.EditBuffer).substr(0, 2), u"ok");

    // Undone from the user down to what it uses: the interface goes before the text system, and
    // the main window is the fixture's again before the display closes. The fixture's teardown
    // expects that window to be the current one.
    manager.DetachPlayerInterface();
    CloseTextSystem();
    SetTextLanguageNameSource(nullptr);
    SetTextFolder(nullptr);
    SetMainWindow(window);
    GetDisplay().Close();
    ResetInputSystem();
    platform::ResetInputState();
    ResetDisplayDeviceTable();
    platform::SetDesktopDisplayModeOverride(0, 0, 0);
    video.ScreenWidth = saved[0];
    video.ScreenHeight = saved[1];
    video.ScreenDepth = saved[2];
    video.ScreenWindowed = saved[3];
}

} // namespace
