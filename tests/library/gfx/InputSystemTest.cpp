// The input system end to end over synthetic devices: records pushed into
// the platform devices travel the input thread, the capture stages and the
// queue to the callbacks.
#include "InputTestSupport.h"

#include "library/EventDispatcher.h"
#include "library/gfx/Screen.h"

#include <cstring>

#ifdef DEEPS_HAVE_SDL2
#include <SDL.h>
#endif

using namespace inputtest;

namespace {

class InputSystemTest : public InputFixture {};

constexpr uint8_t kShift = 42, kCtrl = 29, kAlt = 56, kTab = 15, kA = 30, kReturn = 28;

void DispatchScreen(const ScreenEvent& event)
{
    ScreenEvent copy = event;
    EventDispatcher::Dispatch(kEventChannelDisplay, &copy);
}

TEST_F(InputSystemTest, KeysReachTheCallbacksInOrderWithTheirModifiers)
{
    OpenDevices();
    platform::InjectKey(kShift, true);
    platform::InjectKey(kA, true);
    platform::InjectKey(kA, false);
    platform::InjectKey(kShift, false);
    platform::InjectKey(kCtrl, true);
    platform::InjectKey(kReturn, true);
    ASSERT_TRUE(WaitQueued(6));
    EXPECT_EQ(Poll(), 6);

    // Each key gives OnKeyEx first, then OnKey; down is 8 or 0.
    const std::vector<CallRecord>& calls = Calls();
    ASSERT_EQ(calls.size(), 12u);
    const struct {
        uint32_t code, down, modifiers;
    } expected[] = {{kShift, 8, 1}, {kA, 8, 1}, {kA, 0, 1}, {kShift, 0, 0}, {kCtrl, 8, 2}, {kReturn, 8, 2}};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[2 * i].kind, "keyex");
        EXPECT_EQ(calls[2 * i].code, expected[i].code);
        EXPECT_EQ(calls[2 * i].down, expected[i].down);
        EXPECT_EQ(calls[2 * i].modifiers, expected[i].modifiers);
        EXPECT_EQ(calls[2 * i].user, 77u);
        EXPECT_EQ(calls[2 * i + 1].kind, "key");
        EXPECT_EQ(calls[2 * i + 1].code, expected[i].code);
        EXPECT_EQ(calls[2 * i + 1].down, expected[i].down);
    }
    EXPECT_NE(IsKeyDown(kCtrl), 0);
    EXPECT_EQ(IsKeyDown(kShift), 0);
    EXPECT_EQ(GetModifierKeys(), 2u);
}

TEST_F(InputSystemTest, PollWithMaximumOneTakesOneEvent)
{
    OpenDevices();
    for (uint8_t code = 2; code < 7; ++code)
        platform::InjectKey(code, true);
    ASSERT_TRUE(WaitQueued(5));
    EXPECT_EQ(Poll(1), 1);
    EXPECT_EQ(GetPendingInputCount(), 4u);
    EXPECT_EQ(Calls().size(), 2u);
    EXPECT_EQ(Poll(0), 4);
    EXPECT_EQ(Poll(0), 0);
    EXPECT_EQ(Calls().size(), 10u);
}

TEST_F(InputSystemTest, AltTabIsDroppedButItsReleaseIsDelivered)
{
    OpenDevices();
    platform::InjectKey(kAlt, true);
    platform::InjectKey(kTab, true);
    platform::InjectKey(kTab, false);
    platform::InjectKey(kAlt, false);
    ASSERT_TRUE(WaitQueued(3));
    EXPECT_EQ(Poll(), 3);
    std::vector<std::pair<uint32_t, uint32_t>> keys;
    for (const CallRecord& c : Calls())
        if (c.kind == "keyex")
            keys.push_back({c.code, c.down});
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{kAlt, 8}, {kTab, 0}, {kAlt, 0}};
    EXPECT_EQ(keys, expected);
}

TEST_F(InputSystemTest, MouseButtonsCarryPositionAndModifiersAndMovementGivesNoCallback)
{
    OpenDevices();
    SetBounds(640, 480);
    platform::InjectKey(kCtrl, true);
    platform::InjectMouseMove(30, 20);
    platform::InjectMouseWheel(120);
    platform::InjectMouseButton(0, true);
    ASSERT_TRUE(WaitQueued(2));
    EXPECT_EQ(Poll(), 2);
    ASSERT_EQ(Calls().size(), 4u);
    EXPECT_EQ(Calls()[2].kind, "buttonex");
    EXPECT_EQ(Calls()[2].code, 240u);
    EXPECT_EQ(Calls()[2].down, 8u);
    EXPECT_EQ(Calls()[2].modifiers, 2u);
    EXPECT_EQ(Calls()[2].x, 30);
    EXPECT_EQ(Calls()[2].y, 20);
    EXPECT_EQ(Calls()[3].kind, "button");
    EXPECT_EQ(Calls()[3].x, 30);
    EXPECT_NE(IsKeyDown(240), 0);
    EXPECT_EQ(GetMousePosition()->x, 30);
    // The wheel changed neither position nor movement.
    const QvPoint movement = *GetMouseMovement();
    EXPECT_EQ(movement.x, 30);
    EXPECT_EQ(movement.y, 20);
    EXPECT_EQ(GetMouseMovement()->x, 0);
}

TEST_F(InputSystemTest, PositionStaysOnTheLastColumnAndRowAndAtZeroBeforeBounds)
{
    OpenDevices();
    // Before any bounds the rectangle is empty: the position stays at 0, 0.
    platform::InjectMouseMove(50, 50);
    platform::InjectMouseButton(1, true);
    ASSERT_TRUE(WaitQueued(1));
    EXPECT_EQ(GetMousePosition()->x, 0);
    EXPECT_EQ(GetMousePosition()->y, 0);
    Poll();

    // A mode set gives {0, 0, width, height}; the position never reaches
    // the width or the height, which lie one past the screen.
    ScreenEvent set;
    set.kind = kScreenEventModeSet;
    set.width = 640;
    set.height = 480;
    DispatchScreen(set);
    GetMouseMovement();
    platform::InjectMouseMove(1000, 1000);
    platform::InjectMouseButton(1, false);
    ASSERT_TRUE(WaitQueued(1));
    EXPECT_EQ(GetMousePosition()->x, 639);
    EXPECT_EQ(GetMousePosition()->y, 479);
    Poll();

    // Movement of -5 at x = 2 stops at 0 while the movement keeps -5.
    const QvPoint at{2, 2};
    SetMousePosition(&at);
    platform::InjectMouseMove(-5, 0);
    platform::InjectMouseButton(1, true);
    ASSERT_TRUE(WaitQueued(1));
    EXPECT_EQ(GetMousePosition()->x, 0);
    EXPECT_EQ(GetMouseMovement()->x, -5);
}

TEST_F(InputSystemTest, DoubleClicksWithinTheDoubleClickTime)
{
    OpenDevices();
    // Press, release, press within 500 ms: the second press is a double
    // click; so is a third press right after its release; a press after the
    // time has passed is not.
    const struct {
        bool down;
        uint32_t advance;
        bool doubleClick;
    } steps[] = {{true, 0, false},  {false, 100, false}, {true, 100, true}, {false, 10, false},
                 {true, 10, true},  {false, 10, false},  {true, 600, false}};
    for (const auto& step : steps) {
        clock->AdvanceMilliseconds(step.advance);
        platform::InjectMouseButton(0, step.down);
        ASSERT_TRUE(WaitQueued(1));
        InputEventRecord record;
        ASSERT_EQ(GetNextInputEvent(&record), 1);
        EXPECT_EQ(record.kind, 1);
        EXPECT_EQ(record.code, 240);
        EXPECT_EQ(record.downOrId, step.down ? 8 : 0);
        EXPECT_EQ((record.flags & kKeyDoubleClick) != 0, step.doubleClick);
    }
    EXPECT_TRUE(Calls().empty());
}

TEST_F(InputSystemTest, SwappedButtonsComeOutUnswapped)
{
    platform::SwapMouseButton(true);
    ResetInputSystem(); // the mouse stage reads the setting when it is made
    OpenDevices();
    EXPECT_TRUE(platform::SwapMouseButton(true)); // the system setting was put back
    platform::InjectMouseButton(1, true);
    platform::InjectMouseButton(0, true);
    ASSERT_TRUE(WaitQueued(2));
    InputEventRecord record;
    ASSERT_EQ(GetNextInputEvent(&record), 1);
    EXPECT_EQ(record.code, 240);
    ASSERT_EQ(GetNextInputEvent(&record), 1);
    EXPECT_EQ(record.code, 241);
    // The key-state table keeps the device's own order.
    EXPECT_NE(IsKeyDown(241), 0);
}

TEST_F(InputSystemTest, GetNextInputEventOnEmptyQueueLeavesTheRecord)
{
    OpenDevices();
    InputEventRecord record;
    record.kind = 9;
    record.position = 1234;
    EXPECT_EQ(GetNextInputEvent(&record), 0);
    EXPECT_EQ(record.kind, 9);
    EXPECT_EQ(record.position, 1234u);
    EXPECT_EQ(Poll(), 0);
    EXPECT_TRUE(Calls().empty());

    platform::InjectKey(kShift, true);
    platform::InjectKey(kA, true);
    ASSERT_TRUE(WaitQueued(2));
    ASSERT_EQ(GetNextInputEvent(&record), 1);
    ASSERT_EQ(GetNextInputEvent(&record), 1);
    EXPECT_EQ(record.kind, 1);
    EXPECT_EQ(record.code, kA);
    EXPECT_EQ(record.downOrId, 8);
    EXPECT_EQ(record.flags, 8u | 1u);
    EXPECT_NE(IsKeyDown(kA), 0);

    // Button events carry the position in the low and high halves.
    SetBounds(640, 480);
    platform::InjectMouseMove(7, 9);
    platform::InjectMouseButton(2, true);
    ASSERT_TRUE(WaitQueued(1));
    ASSERT_EQ(GetNextInputEvent(&record), 1);
    EXPECT_EQ(record.code, 242);
    EXPECT_EQ(record.position, 7u | (9u << 16));
    EXPECT_EQ(record.flags, 8u | 1u);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(InputSystemTest, PostedMessagesQueueInOrderWithDeviceEvents)
{
    OpenDevices();
    platform::InjectKey(kA, true);
    ASSERT_TRUE(WaitQueued(1));
    PostInputMessage(0x102, u'é');
    PostInputMessage(0x10102, 0x41); // only the low 16 bits of the id count
    ASSERT_TRUE(WaitQueued(3));
    EXPECT_EQ(Poll(), 3);
    ASSERT_EQ(Calls().size(), 4u);
    EXPECT_EQ(Calls()[0].kind, "keyex");
    EXPECT_EQ(Calls()[2].kind, "message");
    EXPECT_EQ(Calls()[2].code, 0x102u);
    EXPECT_EQ(Calls()[2].down, uint32_t(u'é'));
    EXPECT_EQ(Calls()[2].modifiers, 0u);
    EXPECT_EQ(Calls()[3].code, 0x102u);

    // A message record keeps the code of the event recorded before it.
    InputEventRecord record;
    platform::InjectKey(kReturn, true);
    ASSERT_TRUE(WaitQueued(1));
    ASSERT_EQ(GetNextInputEvent(&record), 1);
    PostInputMessage(0x102, 0x42);
    ASSERT_TRUE(WaitQueued(1));
    ASSERT_EQ(GetNextInputEvent(&record), 1);
    EXPECT_EQ(record.kind, 3);
    EXPECT_EQ(record.code, kReturn);
    EXPECT_EQ(record.downOrId, 0x102);
    EXPECT_EQ(record.position, 0x42u);
    EXPECT_EQ(record.flags, 0u);
}

TEST_F(InputSystemTest, SecondKeyboardIsRefusedAndTheFirstKeepsWorking)
{
    OpenDevices();
    int32_t result = 0;
    EXPECT_EQ(*InitKeyboard(&result), kInputAlreadyExists);
    platform::InjectKey(kA, true);
    ASSERT_TRUE(WaitQueued(1));
    EXPECT_EQ(Poll(), 1);
    EXPECT_EQ(*ReleaseKeyboard(&result), 0);
    EXPECT_EQ(*ReleaseKeyboard(&result), 0);
    EXPECT_EQ(*InitKeyboard(&result), 0);
}

TEST_F(InputSystemTest, ReleasingADeviceDropsItsWaitingEvents)
{
    // Keys and a click still waiting when their devices are released (the
    // display closing between polls) must not be delivered later: their
    // records belonged to the released devices.
    OpenDevices();
    platform::InjectKey(kA, true);
    platform::InjectKey(kA, false);
    ASSERT_TRUE(WaitQueued(2));
    PostInputMessage(0x102, 7);
    ASSERT_TRUE(WaitQueued(3));
    int32_t result = 0;
    EXPECT_EQ(*ReleaseKeyboard(&result), 0);
    EXPECT_EQ(*ReleaseMouse(&result), 0);
    EXPECT_EQ(GetPendingInputCount(), 1u); // the posted message stays
    EXPECT_EQ(*InitKeyboard(&result), 0);
    EXPECT_EQ(*InitMouse(&result), 0);
    EXPECT_EQ(Poll(), 1);
    platform::InjectKey(kTab, true);
    ASSERT_TRUE(WaitQueued(1));
    EXPECT_EQ(Poll(), 1);
    ASSERT_FALSE(Calls().empty());
    EXPECT_EQ(Calls().back().code, kTab);
}

TEST_F(InputSystemTest, ModeSetsChooseTheCooperativeLevels)
{
    OpenDevices();
    QvInputSystem& system = GetInputSystem();
    platform::InputDevice* keyboard = system.Keyboard()->Binding().Device();
    platform::InputDevice* mouse = system.Mouse()->Binding().Device();
    EXPECT_EQ(keyboard->CooperativeFlags(), 6u);
    EXPECT_EQ(mouse->CooperativeFlags(), 5u);
    EXPECT_EQ(keyboard->CooperativeWindow(), window);

    ScreenEvent set;
    set.kind = kScreenEventModeSet;
    set.width = 800;
    set.height = 600;
    set.windowed = 1;
    DispatchScreen(set);
    EXPECT_EQ(keyboard->CooperativeFlags(), 10u);
    EXPECT_EQ(mouse->CooperativeFlags(), 10u);
    EXPECT_TRUE(keyboard->IsAcquired());
    EXPECT_TRUE(mouse->IsAcquired());

    set.windowed = 0;
    DispatchScreen(set);
    EXPECT_EQ(keyboard->CooperativeFlags(), 6u);
    EXPECT_EQ(mouse->CooperativeFlags(), 5u);
    EXPECT_TRUE(mouse->IsAcquired());

    int32_t result = 0;
    EXPECT_EQ(*system.Keyboard()->Binding().SetCooperativeFlags(&result, 3), -1);
    EXPECT_EQ(*system.Keyboard()->Binding().SetCooperativeFlags(&result, 12 | 2), -1);
    EXPECT_EQ(keyboard->CooperativeFlags(), 6u);
    EXPECT_EQ(*system.Keyboard()->Binding().Acquire(&result), kInputUnchanged);
}

TEST_F(InputSystemTest, FocusLossTakesTheDevicesAndActivationBringsThemBack)
{
    OpenDevices();
    platform::InputDevice* keyboard = GetInputSystem().Keyboard()->Binding().Device();
    ScreenEvent activate;
    activate.kind = kScreenEventActivate;
    activate.active = 0;
    DispatchScreen(activate);
    EXPECT_FALSE(keyboard->IsAcquired());
    platform::InjectKey(kA, true); // nobody hears it
    // The input thread reads the loss, tries to acquire again and fails
    // while the focus is away.
    ASSERT_TRUE(SettleLoss());
    EXPECT_FALSE(keyboard->IsAcquired());
    activate.active = 1;
    platform::InjectKey(kA, false);
    DispatchScreen(activate);
    EXPECT_TRUE(keyboard->IsAcquired());
    platform::InjectKey(kReturn, true);
    ASSERT_TRUE(WaitQueued(1));
    EXPECT_EQ(Poll(), 1);
    EXPECT_EQ(Calls()[0].code, kReturn);
}

TEST_F(InputSystemTest, ActivationDuringAModeChangeWaitsForTheModeSet)
{
    OpenDevices();
    platform::InputDevice* keyboard = GetInputSystem().Keyboard()->Binding().Device();
    ScreenEvent event;
    event.kind = kScreenEventActivate;
    event.active = 0;
    DispatchScreen(event);
    ASSERT_TRUE(SettleLoss());
    event.kind = kScreenEventSetting;
    DispatchScreen(event);
    event.kind = kScreenEventActivate;
    event.active = 1;
    DispatchScreen(event);
    EXPECT_FALSE(keyboard->IsAcquired());
    event.kind = kScreenEventModeSet;
    event.width = 640;
    event.height = 480;
    DispatchScreen(event);
    EXPECT_TRUE(keyboard->IsAcquired());
}

TEST_F(InputSystemTest, ReacquisitionRereadsHeldKeysAndClearsTheModifierBits)
{
    OpenDevices();
    platform::InjectKey(kShift, true);
    ASSERT_TRUE(WaitQueued(1));
    Poll();
    EXPECT_EQ(GetInputSystem().ModifierFilter()->Modifiers(), 1u);

    // Lose the focus, press a key meanwhile, come back.
    ScreenEvent event;
    event.kind = kScreenEventActivate;
    event.active = 0;
    DispatchScreen(event);
    platform::InjectKey(kA, true);
    ASSERT_TRUE(SettleLoss());
    event.active = 1;
    DispatchScreen(event);

    // The key held meanwhile shows although no press was taken; shift is
    // still reported by the key-state table, but the filter's bits were
    // cleared by the mouse's notice.
    EXPECT_NE(IsKeyDown(kA), 0);
    EXPECT_EQ(GetModifierKeys(), 1u);
    EXPECT_EQ(GetInputSystem().ModifierFilter()->Modifiers(), 0u);
    platform::InjectKey(kReturn, true);
    ASSERT_TRUE(WaitQueued(1));
    Poll();
    EXPECT_EQ(Calls().back().modifiers, 0u);
}

TEST_F(InputSystemTest, FortyQueuedKeysGrowThePoolWhichIsThenReused)
{
    OpenDevices();
    // The device buffers 32 records: feed it in two halves.
    for (int half = 0; half < 2; ++half) {
        for (int i = 0; i < 20; ++i)
            platform::InjectKey(uint8_t(2 + i % 10), (i & 1) == 0);
        ASSERT_TRUE(WaitQueued(20u * uint32_t(half + 1)));
    }
    const size_t grown = GetInputSystem().Keyboard()->KeyPool().Size();
    EXPECT_GE(grown, 40u);
    EXPECT_EQ(Poll(), 40);
    for (int i = 0; i < 30; ++i)
        platform::InjectKey(uint8_t(2 + i % 10), (i & 1) == 0);
    ASSERT_TRUE(WaitQueued(30));
    EXPECT_EQ(GetInputSystem().Keyboard()->KeyPool().Size(), grown);
    EXPECT_EQ(Poll(), 30);
}

TEST_F(InputSystemTest, CallsBeforeTheFirstDeviceDoNothing)
{
    EXPECT_EQ(IsKeyDown(kA), 0);
    EXPECT_EQ(GetPendingInputCount(), 0u);
    EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(GetMousePosition()->x, 0);
    PostInputMessage(0x102, 65);
    int32_t result = 0;
    EXPECT_EQ(*SetCursorImage(&result, nullptr, nullptr, nullptr), kInputNoDevice);
}

using PressList = std::vector<std::pair<uint32_t, uint32_t>>; // {code, down}

// Presses and releases as the callbacks saw them, in order, keys and mouse
// buttons apart: each device keeps its own order, while the input thread
// may serve the keyboard and the mouse in either order.
PressList PressesAndReleases(bool buttons)
{
    PressList seen;
    for (const CallRecord& c : Calls())
        if (c.kind == (buttons ? "buttonex" : "keyex"))
            seen.push_back({c.code, c.down});
    return seen;
}

PressList Only(const PressList& list, bool buttons)
{
    PressList out;
    for (const auto& p : list)
        if ((p.first >= 240) == buttons)
            out.push_back(p);
    return out;
}

void ExpectPresses(const PressList& expected)
{
    EXPECT_EQ(PressesAndReleases(false), Only(expected, false));
    EXPECT_EQ(PressesAndReleases(true), Only(expected, true));
}

TEST_F(InputSystemTest, FloodsOfMovementAroundClicksAndKeysLoseNoPressOrRelease)
{
    OpenDevices();
    SetBounds(640, 480);
    std::vector<std::pair<uint32_t, uint32_t>> expected;
    int64_t dx = 0, dy = 0;
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 16 + 7 * round; ++i)
            platform::InjectMouseMove(2, 1);
        platform::InjectMouseButton(round % 2, true);
        for (int i = 0; i < 40; ++i)
            platform::InjectMouseMove(-1, 0);
        platform::InjectMouseButton(round % 2, false);
        platform::InjectKey(kA, true);
        platform::InjectKey(kA, false);
        dx += 2 * (16 + 7 * round) - 40;
        dy += 16 + 7 * round;
        const uint32_t button = 240 + uint32_t(round % 2);
        expected.insert(expected.end(), {{button, 8}, {button, 0}, {kA, 8}, {kA, 0}});
    }
    ASSERT_TRUE(WaitQueued(uint32_t(expected.size())));
    EXPECT_EQ(Poll(), int(expected.size()));
    ExpectPresses(expected);
    const QvPoint movement = *GetMouseMovement();
    EXPECT_EQ(movement.x, dx);
    EXPECT_EQ(movement.y, dy);
    EXPECT_EQ(IsKeyDown(kA), 0);
}

#ifdef DEEPS_HAVE_SDL2

platform::WindowMessage SdlMessage(platform::WindowHandle window, const SDL_Event& event)
{
    platform::WindowMessage m;
    m.window = window;
    m.message = platform::WM_PLATFORMEVENT;
    m.wParam = event.type;
    std::memcpy(m.event.bytes, &event, sizeof(event));
    return m;
}

SDL_Event SdlKey(Uint32 type, SDL_Scancode code)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = type;
    e.key.keysym.scancode = code;
    return e;
}

SDL_Event SdlButton(Uint32 type, Uint8 button)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = type;
    e.button.button = button;
    return e;
}

SDL_Event SdlMotion(int32_t dx, int32_t dy)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    return e;
}

TEST_F(InputSystemTest, AFrameOfBackEndEventsHandedOverAtOnceLosesNoClick)
{
    // One message pump after a fast mouse at 60 frames a second: every
    // event of the frame reaches the devices before the input thread reads.
    OpenDevices();
    SetBounds(2000, 2000);
    std::vector<std::pair<uint32_t, uint32_t>> expected;
    for (int frame = 0; frame < 8; ++frame) {
        std::vector<SDL_Event> events;
        for (int i = 0; i < 16 + 25 * frame; ++i)
            events.push_back(SdlMotion(1, 0));
        events.push_back(SdlButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
        for (int i = 0; i < 16 + 25 * frame; ++i)
            events.push_back(SdlMotion(0, 1));
        events.push_back(SdlKey(SDL_KEYDOWN, SDL_SCANCODE_A));
        events.push_back(SdlButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
        events.push_back(SdlKey(SDL_KEYUP, SDL_SCANCODE_A));
        for (const SDL_Event& e : events) {
            platform::WindowMessage m = SdlMessage(window, e);
            ASSERT_TRUE(HandleInputWindowMessage(window, m.message, m.wParam, reinterpret_cast<intptr_t>(&m.event)));
        }
        expected.insert(expected.end(), {{240, 8}, {kA, 8}, {240, 0}, {kA, 0}});
    }
    ASSERT_TRUE(WaitQueued(uint32_t(expected.size())));
    EXPECT_EQ(Poll(), int(expected.size()));
    ExpectPresses(expected);
    EXPECT_EQ(GetMousePosition()->x, 8 * 16 + 25 * 28);
    EXPECT_EQ(GetMousePosition()->y, 8 * 16 + 25 * 28);
}

TEST_F(InputSystemTest, InputWaitingDuringAModeChangeReachesTheInputLayer)
{
    platform::SetDesktopDisplayModeOverride(1280, 1024, 16);
    ASSERT_EQ(OpenScreen(nullptr, 1, window, nullptr), 0);
    OpenDevices();
    // Windowed first (as the display object announces its windowed mode),
    // so that the full-screen mode below changes the devices' cooperative
    // levels: they are unacquired and acquired again.
    ScreenEvent windowed;
    windowed.kind = kScreenEventModeSet;
    windowed.width = 640;
    windowed.height = 480;
    windowed.windowed = 1;
    DispatchScreen(windowed);
    ASSERT_EQ(GetInputSystem().Keyboard()->Binding().Device()->CooperativeFlags(), 10u);
    platform::InjectKey(kA, true);
    ASSERT_TRUE(WaitQueued(1));
    Poll();
    ASSERT_NE(IsKeyDown(kA), 0);
    Calls().clear();

    // Waiting when the mode changes: the key's release, a click, a typed
    // character and a window message.
    ASSERT_TRUE(platform::PostWindowMessage(SdlMessage(window, SdlKey(SDL_KEYUP, SDL_SCANCODE_A))));
    ASSERT_TRUE(platform::PostWindowMessage(SdlMessage(window, SdlButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT))));
    SDL_Event text;
    std::memset(&text, 0, sizeof(text));
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "q");
    ASSERT_TRUE(platform::PostWindowMessage(SdlMessage(window, text)));
    ASSERT_TRUE(platform::PostWindowMessage(window, platform::WM_CLOSE, 0, 0));
    SetCloseRequested(0);
    ASSERT_EQ(SetScreenMode(640, 480, 16, kScreenBlitPresent, nullptr), 0);
    EXPECT_EQ(GetInputSystem().Keyboard()->Binding().Device()->CooperativeFlags(), 6u);

    // The window message was discarded; the device input reached the
    // callbacks; the character waits for the next pump.
    EXPECT_EQ(IsCloseRequested(), 0);
    ASSERT_TRUE(WaitQueued(2));
    Poll();
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{kA, 0}, {241, 8}};
    ExpectPresses(expected);
    EXPECT_EQ(IsKeyDown(kA), 0);
    platform::WindowMessage waiting;
    ASSERT_TRUE(platform::PeekWindowMessage(waiting, true));
    EXPECT_EQ(waiting.message, platform::WM_CHAR);
    EXPECT_EQ(waiting.wParam, uintptr_t(u'q'));
    EXPECT_FALSE(platform::PeekWindowMessage(waiting, true));

    CloseScreen();
    platform::SetDesktopDisplayModeOverride(0, 0, 0);
}

#endif

} // namespace
