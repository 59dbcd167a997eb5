// The SDL2 back end of the keyboard and mouse devices: SDL scancodes to the
// DIK scan codes through one table, mouse events to mouse records, text
// input to character messages.
#include "platform/Input.h"

#ifdef DEEPS_HAVE_SDL2
#include <SDL.h>
#endif

#include <atomic>
#include <cstring>

namespace platform {

#ifdef DEEPS_HAVE_SDL2

namespace {

struct ScanCodePair {
    SDL_Scancode sdl;
    uint8_t dik;
};

// Every key of a standard 105-key keyboard plus the keypad, the media keys
// the buffered keyboard knows, and the Japanese and Brazilian extras.
constexpr ScanCodePair kScanCodes[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C}, {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18}, {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27}, {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_X, 0x2D}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33}, {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_F13, 0x64}, {SDL_SCANCODE_F14, 0x65}, {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_LANG3, 0x70},           // kana
    {SDL_SCANCODE_INTERNATIONAL1, 0x73},  // ro / Brazilian /?
    {SDL_SCANCODE_INTERNATIONAL4, 0x79},  // convert
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B},  // no convert
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D},  // yen
    {SDL_SCANCODE_KP_EQUALS, 0x8D},
    {SDL_SCANCODE_AUDIOPREV, 0x90}, {SDL_SCANCODE_AUDIONEXT, 0x99},
    {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_RCTRL, 0x9D},
    {SDL_SCANCODE_MUTE, 0xA0}, {SDL_SCANCODE_CALCULATOR, 0xA1}, {SDL_SCANCODE_AUDIOPLAY, 0xA2},
    {SDL_SCANCODE_AUDIOSTOP, 0xA4}, {SDL_SCANCODE_VOLUMEDOWN, 0xAE}, {SDL_SCANCODE_VOLUMEUP, 0xB0},
    {SDL_SCANCODE_AC_HOME, 0xB2}, {SDL_SCANCODE_KP_COMMA, 0xB3}, {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_RALT, 0xB8},
    {SDL_SCANCODE_PAUSE, 0xC5}, {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_PAGEUP, 0xC9}, {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_RIGHT, 0xCD},
    {SDL_SCANCODE_END, 0xCF}, {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_INSERT, 0xD2}, {SDL_SCANCODE_DELETE, 0xD3},
    {SDL_SCANCODE_LGUI, 0xDB}, {SDL_SCANCODE_RGUI, 0xDC}, {SDL_SCANCODE_APPLICATION, 0xDD},
    {SDL_SCANCODE_POWER, 0xDE}, {SDL_SCANCODE_SLEEP, 0xDF},
};

std::atomic<bool> g_relativeApplied{false};

// UTF-8 text to UTF-16 units; a malformed sequence is skipped byte by byte.
void PostText(WindowHandle window, const char* text)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        uint32_t c = *p;
        int extra = 0;
        if (c < 0x80)
            extra = 0;
        else if ((c & 0xE0) == 0xC0) {
            c &= 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            c &= 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            c &= 0x07;
            extra = 3;
        } else {
            ++p;
            continue;
        }
        int i = 1;
        for (; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                break;
            c = (c << 6) | (p[i] & 0x3F);
        }
        if (i <= extra) {
            ++p;
            continue;
        }
        p += extra + 1;
        if (c >= 0x10000) {
            c -= 0x10000;
            PostCharacterMessage(window, char16_t(0xD800 + (c >> 10)));
            PostCharacterMessage(window, char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            PostCharacterMessage(window, char16_t(c));
        }
    }
}

} // namespace

void ApplyRelativeMouseMode()
{
    if (ActiveDisplayBackend() != DisplayBackend::Sdl)
        return;
    const bool wanted = IsRelativeMouseModeWanted();
    if (wanted != g_relativeApplied.load()) {
        SDL_SetRelativeMouseMode(wanted ? SDL_TRUE : SDL_FALSE);
        g_relativeApplied = wanted;
    }
}

int ShowSystemCursor(bool show)
{
    static std::atomic<int> count{0};
    const int now = show ? ++count : --count;
    if (ActiveDisplayBackend() == DisplayBackend::Sdl)
        SDL_ShowCursor(now >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return now;
}

uint8_t ScanCodeFromSdlScancode(int sdlScancode)
{
    static const auto table = [] {
        struct Table {
            uint8_t codes[SDL_NUM_SCANCODES] = {};
        } t;
        for (const ScanCodePair& pair : kScanCodes)
            t.codes[pair.sdl] = pair.dik;
        return t;
    }();
    if (sdlScancode < 0 || sdlScancode >= SDL_NUM_SCANCODES)
        return 0;
    return table.codes[sdlScancode];
}

bool HandleInputPlatformEvent(WindowHandle window, const PlatformEventData* data)
{
    if (!data)
        return false;
    SDL_Event event;
    std::memcpy(&event, data->bytes, sizeof(event));
    bool handled = true;
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // The buffered keyboard reports presses and releases, never repeats.
        if (event.key.repeat)
            break;
        const uint8_t code = ScanCodeFromSdlScancode(event.key.keysym.scancode);
        if (code)
            InjectKey(code, event.type == SDL_KEYDOWN);
        break;
    }
    case SDL_TEXTINPUT:
        PostText(window, event.text.text);
        break;
    case SDL_MOUSEMOTION:
        InjectMouseMove(event.motion.xrel, event.motion.yrel);
        if (!SDL_GetRelativeMouseMode())
            PostWindowMessage(window, WM_MOUSEMOVE, 0,
                              intptr_t((uint32_t(event.motion.x) & 0xFFFF) | (uint32_t(event.motion.y & 0xFFFF) << 16)));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        int button = -1;
        switch (event.button.button) {
        case SDL_BUTTON_LEFT: button = 0; break;
        case SDL_BUTTON_RIGHT: button = 1; break;
        case SDL_BUTTON_MIDDLE: button = 2; break;
        case SDL_BUTTON_X1: button = 3; break;
        default: break;
        }
        if (button >= 0)
            InjectMouseButton(button, event.type == SDL_MOUSEBUTTONDOWN);
        break;
    }
    case SDL_MOUSEWHEEL: {
        // One notch is 120 units of wheel movement.
        int32_t y = event.wheel.y;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            y = -y;
        InjectMouseWheel(y * 120);
        break;
    }
    default:
        handled = false;
        break;
    }
    ApplyRelativeMouseMode();
    return handled;
}

#else

void ApplyRelativeMouseMode() {}

int ShowSystemCursor(bool show)
{
    static std::atomic<int> count{0};
    return show ? ++count : --count;
}

uint8_t ScanCodeFromSdlScancode(int)
{
    return 0;
}

bool HandleInputPlatformEvent(WindowHandle, const PlatformEventData*)
{
    return false;
}

#endif

} // namespace platform
