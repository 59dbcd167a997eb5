// The platform keyboard and mouse devices: buffering, notification,
// acquisition, focus loss and state; the SDL2 scan-code table and event
// mapping.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "platform/Clock.h"
#include "platform/Input.h"
#include "platform/Window.h"

#ifdef DEEPS_HAVE_SDL2
#include <SDL.h>
#endif

namespace {

using namespace platform;

// Feeds injected or SDL events to a keyboard and a mouse device and checks the records, state and
// signals that come out. An injected event updates the device state and, if the device is
// acquired, adds records and signals the event; GetDeviceData then takes the records out. Both
// devices share one window and one event, so a signal does not say which of them has data. Tests
// that set a cooperative level do so before Acquire, because an acquired device refuses the
// change.
class InputDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetInputState();
        WindowDesc desc;
        window = CreateAppWindow(desc);
        ASSERT_EQ(InputDevice::Create(InputDeviceKind::Keyboard, &keyboard), DI_OK);
        ASSERT_EQ(InputDevice::Create(InputDeviceKind::Mouse, &mouse), DI_OK);
        for (InputDevice* device : {keyboard, mouse}) {
            ASSERT_EQ(device->SetEventNotification(&event), DI_OK);
            // 32 records is the size from which mouse movement is summed, not a cap: keys and
            // buttons are still kept beyond it.
            ASSERT_EQ(device->SetBufferSize(32), DI_OK);
        }
    }
    void TearDown() override
    {
        keyboard->Release();
        mouse->Release();
        DestroyAppWindow(window);
        ResetInputState();
        // Messages still queued, such as posted characters, would be the first ones the next test
        // sees, so the queue is emptied here.
        WindowMessage m;
        while (PeekWindowMessage(m, true)) {
        }
    }
    // Takes up to 64 waiting records in one call. The count goes in as the capacity and comes out
    // as the number of records delivered. Callers expect an empty vector from a failed read, which
    // relies on the device setting the count to 0 on failure. Pass result to see the return code.
    std::vector<InputDeviceData> Read(InputDevice* device, int32_t* result = nullptr)
    {
        InputDeviceData records[64];
        uint32_t count = 64;
        const int32_t r = device->GetDeviceData(records, &count);
        if (result)
            *result = r;
        return std::vector<InputDeviceData>(records, records + count);
    }

    WindowHandle window = nullptr;
    InputDevice* keyboard = nullptr;
    InputDevice* mouse = nullptr;
    // Starts unsignalled, and a successful Wait uses the signal up. The reading loops depend on
    // this to end once the device stops signalling.
    Event event{false, false};
};

TEST_F(InputDeviceTest, AcquiredDevicesBufferRecordsAndSignal)
{
    // The clock counts microseconds and the records carry milliseconds: 5000000 becomes a time
    // stamp of 5000, and 7 ms later 5007.
    ManualClock clock(5000000);
    InjectKey(28, true); // not acquired: not buffered, but the state knows it
    EXPECT_FALSE(event.Wait(0));
    ASSERT_EQ(keyboard->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    EXPECT_EQ(keyboard->Acquire(), DI_OK);
    EXPECT_EQ(keyboard->Acquire(), DI_NOEFFECT);
    // The value 10 is nonexclusive (2) plus background (8), a valid pair, so the refusal comes
    // only from the device being acquired.
    EXPECT_EQ(keyboard->SetCooperativeLevel(window, 10), DIERR_ACQUIRED);

    InjectKey(14, true);
    clock.AdvanceMilliseconds(7);
    InjectKey(14, false);
    EXPECT_TRUE(event.Wait(0));
    const std::vector<InputDeviceData> records = Read(keyboard);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].offset, 14u);
    EXPECT_EQ(records[0].data, 0x80u);
    EXPECT_EQ(records[0].timeStamp, 5000u);
    EXPECT_EQ(records[1].data, 0u);
    EXPECT_EQ(records[1].timeStamp, 5007u);
    // The sequence number rises from record to record, which gives an order even where time stamps
    // are equal.
    EXPECT_LT(records[0].sequence, records[1].sequence);

    uint8_t state[256];
    ASSERT_EQ(keyboard->GetDeviceState(state, 256), DI_OK);
    // Key 28 was pressed before the device was acquired and left no record, yet the state shows it
    // down. Key 14 was pressed and released, so it reads as up.
    EXPECT_EQ(state[28], 0x80);
    EXPECT_EQ(state[14], 0);
    // The keyboard state is 256 bytes, one for each scan code, and a 16-byte request is refused.
    EXPECT_EQ(keyboard->GetDeviceState(state, 16), DIERR_INVALIDPARAM);
}

TEST_F(InputDeviceTest, AFullBufferKeepsEveryKeyAndSignalsForTheRest)
{
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    // Codes 1 to 40 go into a buffer of 32, so 8 presses lie beyond its size.
    for (int i = 0; i < 40; ++i)
        InjectKey(uint8_t(i + 1), true);
    EXPECT_TRUE(event.Wait(0));
    // A reader takes 32 at a time: the rest waits, and the event is
    // signalled again so that the reader comes back for it.
    InputDeviceData records[32];
    uint32_t count = 32;
    ASSERT_EQ(keyboard->GetDeviceData(records, &count), DI_OK);
    ASSERT_EQ(count, 32u);
    EXPECT_EQ(records[0].offset, 1u);
    EXPECT_EQ(records[31].offset, 32u);
    // The Wait above used up the signal from the injections, so this one comes from GetDeviceData,
    // which signals again when it leaves records behind.
    EXPECT_TRUE(event.Wait(0));
    const std::vector<InputDeviceData> rest = Read(keyboard);
    ASSERT_EQ(rest.size(), 8u);
    EXPECT_EQ(rest.front().offset, 33u);
    EXPECT_EQ(rest.back().offset, 40u);
    EXPECT_FALSE(event.Wait(0)); // nothing left: no further signal
    EXPECT_EQ(keyboard->DroppedRecordCount(), 0u);
}

// What a reader that takes 32 records per signal sees of a burst: every
// button record in order, and between two of them the movement injected
// there, possibly summed into fewer records.
struct BurstStep {
    // A step first makes its moves and then, unless button is -1, one button change. {3, 0, 100,
    // 0, true} means 100 moves of 3 to the right, then button 0 pressed.
    int32_t dx = 0, dy = 0; // one move, repeated
    int moves = 0;
    int button = -1;        // then this button (0..3), pressed or released
    bool down = false;
};

// Injects a whole burst before reading anything, then empties the device as a reader would, 32
// records per signal. Movement may have been summed, so single move records are not compared. What
// must match is the list of button records and the total movement in each stretch between them,
// which also shows that no movement was carried across a button.
TEST_F(InputDeviceTest, MovementFloodsNeverCostAButtonAndKeepTheirTotals)
{
    const std::vector<std::vector<BurstStep>> bursts = {
        // 16 moves make 32 records: the buffer is full before the click.
        {{1, 2, 16, 0, true}, {0, 0, 0, 0, false}},
        // Bursts far beyond the buffer around presses and releases.
        {{3, 0, 100, 0, true}, {0, -1, 200, 0, false}, {-2, 5, 60, 1, true}, {1, 1, 1, 1, false},
         {4, 4, 500, -1, false}},
        // Buttons back to back between floods, and the wheel.
        {{1, 1, 40, 2, true}, {0, 0, 0, 2, false}, {0, 0, 0, 3, true}, {0, 0, 0, 3, false}, {7, -7, 33, 0, true},
         {0, 0, 0, 0, false}},
    };
    for (size_t b = 0; b < bursts.size(); ++b) {
        SCOPED_TRACE(b);
        ASSERT_EQ(mouse->Acquire(), DI_OK);
        std::vector<std::pair<uint32_t, uint32_t>> expectedButtons;
        // One stretch is open from the start and each button opens another, so n buttons give n +
        // 1 stretches. The first burst expects (16, 32), (0, 0) and (0, 0).
        std::vector<std::pair<int64_t, int64_t>> expectedMoves(1, {0, 0}); // per stretch between buttons
        for (const BurstStep& step : bursts[b]) {
            for (int i = 0; i < step.moves; ++i)
                InjectMouseMove(step.dx, step.dy);
            expectedMoves.back().first += int64_t(step.dx) * step.moves;
            expectedMoves.back().second += int64_t(step.dy) * step.moves;
            if (step.button >= 0) {
                InjectMouseButton(step.button, step.down);
                expectedButtons.push_back({DIMOFS_BUTTON0 + uint32_t(step.button), step.down ? 0x80u : 0u});
                expectedMoves.push_back({0, 0});
            }
        }
        std::vector<std::pair<uint32_t, uint32_t>> buttons;
        std::vector<std::pair<int64_t, int64_t>> moves(1, {0, 0});
        uint32_t lastTime = 0;
        // Nothing but the event keeps this loop going. If GetDeviceData did not signal again for
        // records left behind, the loop would end early and the comparisons below would fail.
        while (event.Wait(0)) {
            InputDeviceData records[32];
            uint32_t count = 32;
            ASSERT_EQ(mouse->GetDeviceData(records, &count), DI_OK);
            for (uint32_t i = 0; i < count; ++i) {
                // Summing must not put a later time in front of an earlier one.
                EXPECT_GE(records[i].timeStamp, lastTime);
                lastTime = records[i].timeStamp;
                // The data field is unsigned, so it is cast back to a signed value before adding.
                // A move of -1 would otherwise count as about four billion.
                if (records[i].offset == DIMOFS_X)
                    moves.back().first += int32_t(records[i].data);
                else if (records[i].offset == DIMOFS_Y)
                    moves.back().second += int32_t(records[i].data);
                else if (records[i].offset >= DIMOFS_BUTTON0) {
                    buttons.push_back({records[i].offset, records[i].data});
                    moves.push_back({0, 0});
                }
            }
        }
        EXPECT_EQ(buttons, expectedButtons);
        EXPECT_EQ(moves, expectedMoves);
        EXPECT_EQ(mouse->HeldRecordCount(), 0u);
        EXPECT_EQ(mouse->DroppedRecordCount(), 0u);
        // The device must be given up here, because Acquire on a device still held returns
        // DI_NOEFFECT and the next burst asserts DI_OK.
        ASSERT_EQ(mouse->Unacquire(), DI_OK);
    }
}

TEST_F(InputDeviceTest, MovementWaitingBehindAButtonIsSummedOnlyOnceTheBufferIsFull)
{
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    // Below the buffer size every record stays as it came.
    for (int i = 0; i < 5; ++i)
        InjectMouseMove(1, 0);
    // An axis that did not move makes no record, so five moves along x alone give five records.
    EXPECT_EQ(Read(mouse).size(), 5u);
    // Full: further movement joins the movement of its axis at the end.
    for (int i = 0; i < 16; ++i)
        InjectMouseMove(1, -1);
    // Each move changes both axes and makes two records: 16 * 2 = 32, exactly the buffer size,
    // with nothing summed yet.
    ASSERT_EQ(mouse->HeldRecordCount(), 32u);
    // The last x record becomes 1 + 10 = 11 and the count stays at 32.
    InjectMouseMove(10, 0);
    // There is no wheel record to join yet, so the first turn is appended as record 33 even though
    // the buffer is full. The second joins it: 120 + 120 = 240.
    InjectMouseWheel(120);
    InjectMouseWheel(120);
    ASSERT_EQ(mouse->HeldRecordCount(), 33u); // x and y summed, the wheel appended once
    std::vector<InputDeviceData> records = Read(mouse);
    ASSERT_EQ(records.size(), 33u);
    // The moves came in as x, y, x, y, so the last pair was x at 30 and y at 31. The summed x
    // record has moved to the end, which leaves y at 30.
    EXPECT_EQ(records[30].offset, DIMOFS_Y);
    EXPECT_EQ(records[31].offset, DIMOFS_X);
    EXPECT_EQ(int32_t(records[31].data), 11);
    EXPECT_EQ(records[32].offset, DIMOFS_Z);
    EXPECT_EQ(int32_t(records[32].data), 240);
}

TEST_F(InputDeviceTest, OnlyAReaderThatStoppedLosesRecordsAtTheHardLimit)
{
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    // Key records are not summed, so every call adds one until the hard limit, even a release
    // without a press or a second press of the same code. The last 10 calls find the list full and
    // are counted as dropped.
    for (uint32_t i = 0; i < kMaxHeldRecords + 10; ++i)
        InjectKey(uint8_t(1 + i % 100), (i & 1) == 0);
    EXPECT_EQ(keyboard->HeldRecordCount(), kMaxHeldRecords);
    EXPECT_EQ(keyboard->DroppedRecordCount(), 10u);
}

TEST_F(InputDeviceTest, RecordsWaitingAtAnUnacquireAreReadAfterTheNextAcquire)
{
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    InjectKey(30, true);
    InjectKey(30, false);
    ASSERT_EQ(keyboard->Unacquire(), DI_OK);
    InjectKey(31, true); // unacquired: not buffered
    int32_t result = 0;
    // The failed read returns nothing but leaves the two earlier records in place for the read
    // after the next Acquire.
    EXPECT_TRUE(Read(keyboard, &result).empty());
    EXPECT_EQ(result, DIERR_NOTACQUIRED);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    const std::vector<InputDeviceData> records = Read(keyboard);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].data, 0x80u);
    EXPECT_EQ(records[1].data, 0u);
    // A loss of focus throws waiting records away.
    ASSERT_EQ(keyboard->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND), DIERR_ACQUIRED);
    // The level can change only while the device is not acquired. It has to be foreground here,
    // since a background device keeps its input when focus goes.
    ASSERT_EQ(keyboard->Unacquire(), DI_OK);
    ASSERT_EQ(keyboard->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    InjectKey(32, true);
    SetInputFocus(false);
    SetInputFocus(true);
    // DI_OK rather than DI_NOEFFECT shows that the focus loss really took the device. Regaining
    // focus did not acquire it again.
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    EXPECT_TRUE(Read(keyboard).empty());
}

TEST_F(InputDeviceTest, MouseRecordsAndState)
{
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    InjectMouseMove(5, -3);
    InjectMouseWheel(-120);
    InjectMouseButton(1, true);
    const std::vector<InputDeviceData> records = Read(mouse);
    // One move along both axes gives two records, x before y. With the wheel and the button that
    // makes four, in the order they were injected.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].offset, DIMOFS_X);
    EXPECT_EQ(int32_t(records[0].data), 5);
    EXPECT_EQ(records[1].offset, DIMOFS_Y);
    EXPECT_EQ(int32_t(records[1].data), -3);
    EXPECT_EQ(records[2].offset, DIMOFS_Z);
    EXPECT_EQ(int32_t(records[2].data), -120);
    // Button offsets start at 12, so button 1 is at 13, the same index its byte has in the state
    // below.
    EXPECT_EQ(records[3].offset, 13u);
    EXPECT_EQ(records[3].data, 0x80u);
    uint8_t state[16];
    ASSERT_EQ(mouse->GetDeviceState(state, 16), DI_OK);
    int32_t x;
    // The state begins with the x axis as a 32-bit integer. It is copied out because a byte array
    // need not be aligned for an int32_t.
    std::memcpy(&x, state, 4);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(state[12], 0);
    EXPECT_EQ(state[13], 0x80);
    // Keys never reach a mouse.
    InjectKey(30, true);
    EXPECT_TRUE(Read(mouse).empty());
}

TEST_F(InputDeviceTest, FocusLossTakesForegroundDevicesOnce)
{
    ASSERT_EQ(keyboard->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    ASSERT_EQ(mouse->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND), DI_OK);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    SetInputFocus(false);
    // No record was added. The signal is there to wake a waiting reader, whose next read then
    // learns of the loss.
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(keyboard->IsAcquired());
    EXPECT_TRUE(mouse->IsAcquired()); // a background device keeps its input
    int32_t result = 0;
    Read(keyboard, &result);
    // The loss is reported once. Later reads give the plain DIERR_NOTACQUIRED, so a reader that
    // wants to tell the two apart must act on the first result.
    EXPECT_EQ(result, DIERR_INPUTLOST);
    Read(keyboard, &result);
    EXPECT_EQ(result, DIERR_NOTACQUIRED);
    // A foreground device cannot be acquired while the focus is elsewhere, so acquiring again has
    // to wait for its return.
    EXPECT_EQ(keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);
    SetInputFocus(true);
    EXPECT_EQ(keyboard->Acquire(), DI_OK);
}

TEST_F(InputDeviceTest, CooperativeLevelsNeedOneOfEachPairAndALiveWindow)
{
    // The flags are exclusive 1, nonexclusive 2, foreground 4 and background 8. 3 | 4 has both of
    // the first pair, 2 | 12 both of the second, and 2 alone has none of the second. The accepted
    // 5 is exclusive plus foreground.
    EXPECT_EQ(keyboard->SetCooperativeLevel(window, 3 | 4), DIERR_INVALIDPARAM);
    EXPECT_EQ(keyboard->SetCooperativeLevel(window, 2 | 12), DIERR_INVALIDPARAM);
    EXPECT_EQ(keyboard->SetCooperativeLevel(window, 2), DIERR_INVALIDPARAM);
    EXPECT_EQ(keyboard->SetCooperativeLevel(InvalidWindowHandle(), 10), DIERR_HANDLE);
    EXPECT_EQ(keyboard->SetCooperativeLevel(nullptr, 10), DIERR_HANDLE);
    EXPECT_EQ(keyboard->SetCooperativeLevel(window, 5), DI_OK);
    EXPECT_EQ(keyboard->CooperativeFlags(), 5u);
    // Giving up a device that is not held is no error, only without effect.
    EXPECT_EQ(keyboard->Unacquire(), DI_NOEFFECT);
}

TEST_F(InputDeviceTest, CharactersArePostedAsWindowMessages)
{
    PostCharacterMessage(window, u'x');
    WindowMessage m;
    ASSERT_TRUE(PeekWindowMessage(m, true));
    EXPECT_EQ(m.message, WM_CHAR);
    EXPECT_EQ(m.wParam, uintptr_t(u'x'));
}

TEST(InputSettingsTest, SwapAndDoubleClickTime)
{
    EXPECT_EQ(GetDoubleClickTime(), 500u);
    // SwapMouseButton returns the setting it replaces: false, then the true just set, then false.
    // The last call leaves the buttons unswapped for other tests.
    EXPECT_FALSE(SwapMouseButton(true));
    EXPECT_TRUE(SwapMouseButton(false));
    EXPECT_FALSE(SwapMouseButton(false));
}

#ifdef DEEPS_HAVE_SDL2

// The keys of a standard 105-key keyboard: every one must have a scan code.
const SDL_Scancode kStandardKeys[] = {
    SDL_SCANCODE_ESCAPE, SDL_SCANCODE_F1, SDL_SCANCODE_F2, SDL_SCANCODE_F3, SDL_SCANCODE_F4, SDL_SCANCODE_F5,
    SDL_SCANCODE_F6, SDL_SCANCODE_F7, SDL_SCANCODE_F8, SDL_SCANCODE_F9, SDL_SCANCODE_F10, SDL_SCANCODE_F11,
    SDL_SCANCODE_F12, SDL_SCANCODE_PRINTSCREEN, SDL_SCANCODE_SCROLLLOCK, SDL_SCANCODE_PAUSE, SDL_SCANCODE_GRAVE,
    SDL_SCANCODE_1, SDL_SCANCODE_2, SDL_SCANCODE_3, SDL_SCANCODE_4, SDL_SCANCODE_5, SDL_SCANCODE_6, SDL_SCANCODE_7,
    SDL_SCANCODE_8, SDL_SCANCODE_9, SDL_SCANCODE_0, SDL_SCANCODE_MINUS, SDL_SCANCODE_EQUALS, SDL_SCANCODE_BACKSPACE,
    SDL_SCANCODE_INSERT, SDL_SCANCODE_HOME, SDL_SCANCODE_PAGEUP, SDL_SCANCODE_NUMLOCKCLEAR, SDL_SCANCODE_KP_DIVIDE,
    SDL_SCANCODE_KP_MULTIPLY, SDL_SCANCODE_KP_MINUS, SDL_SCANCODE_TAB, SDL_SCANCODE_Q, SDL_SCANCODE_W,
    SDL_SCANCODE_E, SDL_SCANCODE_R, SDL_SCANCODE_T, SDL_SCANCODE_Y, SDL_SCANCODE_U, SDL_SCANCODE_I, SDL_SCANCODE_O,
    SDL_SCANCODE_P, SDL_SCANCODE_LEFTBRACKET, SDL_SCANCODE_RIGHTBRACKET, SDL_SCANCODE_BACKSLASH,
    SDL_SCANCODE_DELETE, SDL_SCANCODE_END, SDL_SCANCODE_PAGEDOWN, SDL_SCANCODE_KP_7, SDL_SCANCODE_KP_8,
    SDL_SCANCODE_KP_9, SDL_SCANCODE_KP_PLUS, SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_A, SDL_SCANCODE_S,
    SDL_SCANCODE_D, SDL_SCANCODE_F, SDL_SCANCODE_G, SDL_SCANCODE_H, SDL_SCANCODE_J, SDL_SCANCODE_K, SDL_SCANCODE_L,
    SDL_SCANCODE_SEMICOLON, SDL_SCANCODE_APOSTROPHE, SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_4, SDL_SCANCODE_KP_5,
    SDL_SCANCODE_KP_6, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_NONUSBACKSLASH, SDL_SCANCODE_Z, SDL_SCANCODE_X,
    SDL_SCANCODE_C, SDL_SCANCODE_V, SDL_SCANCODE_B, SDL_SCANCODE_N, SDL_SCANCODE_M, SDL_SCANCODE_COMMA,
    SDL_SCANCODE_PERIOD, SDL_SCANCODE_SLASH, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_UP, SDL_SCANCODE_KP_1,
    SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_3, SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_LCTRL, SDL_SCANCODE_LGUI,
    SDL_SCANCODE_LALT, SDL_SCANCODE_SPACE, SDL_SCANCODE_RALT, SDL_SCANCODE_RGUI, SDL_SCANCODE_APPLICATION,
    SDL_SCANCODE_RCTRL, SDL_SCANCODE_LEFT, SDL_SCANCODE_DOWN, SDL_SCANCODE_RIGHT, SDL_SCANCODE_KP_0,
    SDL_SCANCODE_KP_PERIOD,
};

TEST(ScanCodeTableTest, CoversAStandardKeyboardWithDistinctCodes)
{
    for (SDL_Scancode key : kStandardKeys)
        EXPECT_NE(ScanCodeFromSdlScancode(key), 0) << SDL_GetScancodeName(key);

    // Every mapped SDL scancode has its own scan code below the mouse
    // buttons' codes.
    std::set<uint8_t> seen;
    int mapped = 0;
    // The sweep covers every SDL value, not just the standard keys, so a new table entry that
    // reuses a code is caught too.
    for (int sdl = 0; sdl < SDL_NUM_SCANCODES; ++sdl) {
        const uint8_t code = ScanCodeFromSdlScancode(sdl);
        // Zero means that no scan code is mapped.
        if (!code)
            continue;
        ++mapped;
        EXPECT_LT(code, 240) << sdl;
        EXPECT_TRUE(seen.insert(code).second) << "scan code " << int(code) << " twice, at SDL " << sdl;
    }
    EXPECT_GE(mapped, int(sizeof(kStandardKeys) / sizeof(kStandardKeys[0])));
    // Values just outside the SDL range must give 0 instead of reading beyond the table.
    EXPECT_EQ(ScanCodeFromSdlScancode(-1), 0);
    EXPECT_EQ(ScanCodeFromSdlScancode(SDL_NUM_SCANCODES), 0);

    // The codes the console and the game read.
    const struct {
        SDL_Scancode sdl;
        uint8_t code;
    } pinned[] = {{SDL_SCANCODE_ESCAPE, 1},  {SDL_SCANCODE_BACKSPACE, 14}, {SDL_SCANCODE_TAB, 15},
                  {SDL_SCANCODE_RETURN, 28}, {SDL_SCANCODE_LCTRL, 29},     {SDL_SCANCODE_A, 30},
                  {SDL_SCANCODE_LSHIFT, 42}, {SDL_SCANCODE_RSHIFT, 54},    {SDL_SCANCODE_LALT, 56},
                  {SDL_SCANCODE_F1, 59},     {SDL_SCANCODE_KP_ENTER, 156}, {SDL_SCANCODE_RCTRL, 157},
                  {SDL_SCANCODE_RALT, 184},  {SDL_SCANCODE_HOME, 199},     {SDL_SCANCODE_UP, 200},
                  {SDL_SCANCODE_LEFT, 203},  {SDL_SCANCODE_RIGHT, 205},    {SDL_SCANCODE_DOWN, 208},
                  {SDL_SCANCODE_DELETE, 211}};
    for (const auto& p : pinned)
        EXPECT_EQ(ScanCodeFromSdlScancode(p.sdl), p.code) << SDL_GetScancodeName(p.sdl);
}

// Copies the SDL event into the untyped form the platform layer takes; the byte array must be at
// least as large as SDL_Event. The result is a snapshot, so a test that changes its event has to
// wrap it again.
PlatformEventData Wrap(const SDL_Event& event)
{
    PlatformEventData data;
    std::memcpy(data.bytes, &event, sizeof(event));
    return data;
}

TEST_F(InputDeviceTest, SdlKeysBecomeRecordsAndRepeatsAreDropped)
{
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    SDL_Event e;
    // Clearing the event also sets repeat to 0, which makes the first key-down a real press.
    std::memset(&e, 0, sizeof(e));
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_DOWN;
    PlatformEventData data = Wrap(e);
    EXPECT_TRUE(HandleInputPlatformEvent(window, &data));
    e.key.repeat = 1;
    data = Wrap(e);
    HandleInputPlatformEvent(window, &data);
    e.type = SDL_KEYUP;
    e.key.repeat = 0;
    data = Wrap(e);
    HandleInputPlatformEvent(window, &data);
    const std::vector<InputDeviceData> records = Read(keyboard);
    // Three events went in and two records came out: the repeated key-down left none. The down
    // arrow arrives as scan code 208.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].offset, 208u);
    EXPECT_EQ(records[0].data, 0x80u);
    EXPECT_EQ(records[1].data, 0u);
}

TEST_F(InputDeviceTest, SdlTextBecomesUtf16CharacterMessages)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = SDL_TEXTINPUT;
    // The UTF-8 bytes hold three characters. The last is U+1F600, which needs a surrogate pair:
    // 0x1F600 - 0x10000 = 0xF600, whose upper ten bits give 0xD83D and lower ten 0xDE00. Four
    // messages are therefore expected.
    std::strcpy(e.text.text, "a\xC3\xA9\xF0\x9F\x98\x80"); // a, e acute, a face outside the BMP
    PlatformEventData data = Wrap(e);
    EXPECT_TRUE(HandleInputPlatformEvent(window, &data));
    std::vector<uintptr_t> units;
    WindowMessage m;
    while (PeekWindowMessage(m, true))
        if (m.message == WM_CHAR)
            units.push_back(m.wParam);
    const std::vector<uintptr_t> expected = {0x61, 0xE9, 0xD83D, 0xDE00};
    EXPECT_EQ(units, expected);
}

TEST_F(InputDeviceTest, AFrameOfSdlEventsAtOnceLosesNoClickOrKey)
{
    // What one message pump hands over after a fast mouse: many motion
    // events around clicks and keys, all injected before the reader runs.
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    int pressesIn = 0, releasesIn = 0;
    for (int round = 0; round < 6; ++round) {
        // The rounds make 16, 26, 36, 46, 56 and 66 moves, so from the first one on the mouse
        // buffer is already full when the click arrives.
        for (int i = 0; i < 16 + round * 10; ++i) {
            SDL_Event e;
            std::memset(&e, 0, sizeof(e));
            e.type = SDL_MOUSEMOTION;
            e.motion.xrel = 3;
            e.motion.yrel = -2;
            PlatformEventData data = Wrap(e);
            HandleInputPlatformEvent(window, &data);
        }
        for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
            SDL_Event e;
            std::memset(&e, 0, sizeof(e));
            e.type = type;
            e.button.button = SDL_BUTTON_LEFT;
            PlatformEventData data = Wrap(e);
            HandleInputPlatformEvent(window, &data);
        }
        for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
            SDL_Event e;
            std::memset(&e, 0, sizeof(e));
            e.type = type;
            e.key.keysym.scancode = SDL_SCANCODE_A;
            PlatformEventData data = Wrap(e);
            HandleInputPlatformEvent(window, &data);
        }
        // Each round has one press and one release from the mouse and one of each from the
        // keyboard.
        pressesIn += 2;
        releasesIn += 2;
    }
    int presses = 0, releases = 0;
    int64_t dx = 0;
    for (InputDevice* device : {mouse, keyboard}) {
        // Reads until nothing is left instead of waiting on the event, which both devices share.
        for (;;) {
            const std::vector<InputDeviceData> records = Read(device);
            if (records.empty())
                break;
            for (const InputDeviceData& r : records) {
                // Offsets mean different things on the two devices: on the keyboard they are scan
                // codes, which could equal a mouse axis offset. The device is therefore checked
                // along with the offset.
                if (r.offset == DIMOFS_X && device == mouse)
                    dx += int32_t(r.data);
                else if ((device == mouse && r.offset >= DIMOFS_BUTTON0) || device == keyboard)
                    (r.data ? presses : releases) += 1;
            }
        }
    }
    EXPECT_EQ(presses, pressesIn);
    EXPECT_EQ(releases, releasesIn);
    // The moves add up to 6 * 16 + 10 * (0 + 1 + 2 + 3 + 4 + 5) = 246, each 3 to the right, for a
    // total of 738 however the records were summed.
    EXPECT_EQ(dx, 3 * (6 * 16 + 10 * 15));
}

TEST_F(InputDeviceTest, SdlMouseEventsBecomeMouseRecords)
{
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    PlatformEventData data = Wrap(e);
    HandleInputPlatformEvent(window, &data);
    // SDL_Event is a union, so the button event's bytes would otherwise show through in the wheel
    // fields.
    std::memset(&e, 0, sizeof(e));
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = 2;
    data = Wrap(e);
    HandleInputPlatformEvent(window, &data);
    const std::vector<InputDeviceData> records = Read(mouse);
    ASSERT_EQ(records.size(), 2u);
    // SDL numbers the right button 3, but the device has it as button 1, at offset 12 + 1 = 13.
    EXPECT_EQ(records[0].offset, 13u);
    EXPECT_EQ(records[1].offset, DIMOFS_Z);
    // One SDL wheel step counts as 120 units, so 2 steps give 240.
    EXPECT_EQ(int32_t(records[1].data), 240);
}

#endif

} // namespace
