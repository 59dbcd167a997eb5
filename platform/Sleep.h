#pragma once
// The program's one wait. Every pause (frame pacing, the pauses round the
// end of a game, the wait for other machines after loading, the splash
// screens) goes through SleepMilliseconds, so that a test's manual clock
// (platform::ManualClock, which installs itself here too) serves it by
// moving on by the wait's length at once instead of waiting.
#include <cstdint>
#include <functional>

namespace platform {

// Waits ms milliseconds on the calling thread (0 returns at once).
void SleepMilliseconds(uint32_t ms);

// Test hook: serves SleepMilliseconds in place of a real wait; an empty
// function restores real waits. Callable from any thread.
void SetSleepOverride(std::function<void(uint32_t ms)> sleep);

} // namespace platform
