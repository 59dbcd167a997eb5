// The program's entry: the close request on SIGINT and SIGTERM (as closing
// the window raises it), a refusal with one line when no display can be
// opened and the headless mode was not asked for, then GameMain, which
// installs the hardware 3-D device (OpenGL; DEEPS_OPENGL=1 takes it even on
// a software renderer such as llvmpipe, and in a headless run, whatever
// engine the settings hold) once it holds the single-instance lock.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/GameMain.h"
#include "engine/EngineDevice.h"
#include "library/LibraryCore.h"
#include "platform/Window.h"

namespace {

void RequestClose(int)
{
    // One word written: the frame loops read it every pass.
    SetCloseRequested(1);
}

bool IsSet(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && value[0] != '\0';
}

bool HeadlessRequested()
{
    const char* value = std::getenv("DEEPS_HEADLESS");
    return value && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

// Without an X or Wayland display SDL would still start its off-screen
// driver, and the program would run with nothing to see and no way to
// close it but a signal.
bool DisplayAvailable()
{
    if (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY"))
        return false;
    return platform::ActiveDisplayBackend() == platform::DisplayBackend::Sdl;
}

} // namespace

int main(int argc, char** argv)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = &RequestClose;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    if (!HeadlessRequested() && !DisplayAvailable()) {
        std::fprintf(stderr,
                     "deeps: no display could be opened (no X or Wayland display); "
                     "run with DEEPS_HEADLESS=1 to play without one\n");
        return 1;
    }
    const bool openGLAsked = IsSet("DEEPS_OPENGL") && std::strcmp(std::getenv("DEEPS_OPENGL"), "0") != 0;
    // The device is chosen (and logged) once this copy holds the
    // single-instance lock: a second copy must not touch the first one's log.
    GameMainHooks& hooks = GetGameMainHooks();
    hooks.afterSingleInstance = [openGLAsked] { InstallProgramDevice3D(HeadlessRequested(), openGLAsked); };
    hooks.hardware3DRequested = [openGLAsked] { return openGLAsked; };
    const int result = GameMain(argc, argv);
    RemoveProgramDevice3D();
    return result;
}
