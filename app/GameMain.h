#pragma once
// The program's main: it makes the program a single instance, measures the
// machine, fingerprints its own file, loads the settings, applies the
// command line, opens the text system, the display, sound, speech and the
// network session layer, initialises the components, chooses how the run
// starts and runs the component loop from the game component; then it
// shows the two splash screens and closes everything in the reverse order.
//
// Every layer opened is owned by a scoped owner for the rest of the call,
// so every path out (a failed step included) closes what was opened, in
// reverse order, and GameMain can run more than once in one process.
// Main thread only.
#include <cstdint>
#include <functional>

class CDisplay;
struct QvSurface;

// 0 after a normal run and when another instance is running; 1 when
// start-up fails or the run ends because the game it was asked for could
// not start. Each of those (and a second instance) is told to the user in
// one line on standard error beside the message log's line.
int GameMain(int argc, char** argv);

// True when the display's DirectX generation is at least 6.
bool IsDirectXRecentEnough(CDisplay& display);

// Where a splash picture goes on a screen surface: centred, or at the
// left or top edge where the picture is as large as the screen or larger.
void SplashOrigin(const QvSurface& screen, const QvSurface& picture, int32_t* x, int32_t* y);

// The single-instance mutex's name.
inline constexpr const char* kProgramMutexName = "VRNA MUTEX";
// The application icon's resource id.
inline constexpr uint16_t kApplicationIconId = 1000;
// The application name when text 42 is not available.
inline constexpr const char* kDefaultApplicationName = "Marlpike Productions Ltd";
// How long each splash screen stays, in ms of the library timer.
inline constexpr uint32_t kSplashMilliseconds = 5000;

// Seams through which tests stand in for the machine and for the layers
// that start-up opens; an empty entry uses the real one.
struct GameMainHooks {
    std::function<int32_t()> openDisplay;        // 1 when the display object opened
    std::function<bool()> processorHasMmx;       // the display object's processor record
    std::function<int32_t()> findUsable3DDevice; // a device index, or -1
    std::function<int32_t()> initSpeech;         // CSpeechSystem::Init
    std::function<int32_t()> openNetwork;        // NetworkSession::Open
    std::function<void()> closeNetwork;          // NetworkSession::Close
    std::function<uint32_t()> directXVersion;    // the DirectX generation
    std::function<uint8_t()> memoryClass;        // the machine's memory class
    std::function<const char*()> programFile;    // the program file's path
    // Runs once the single-instance lock is held, before anything is
    // logged: the program chooses its 3-D device here, so that a second
    // copy leaves the running copy's log alone. Empty: nothing.
    std::function<void()> afterSingleInstance;
    // True when the user asked for the hardware 3-D device (DEEPS_OPENGL=1):
    // when one is usable the run takes it (Engine Id 2) whatever engine the
    // settings hold, without storing that choice. Empty: not asked.
    std::function<bool()> hardware3DRequested;
};
GameMainHooks& GetGameMainHooks();
