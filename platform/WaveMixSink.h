#pragma once
// Where the mixer's output goes: a WAV file, nothing (headless), or SDL2
// audio. Internal to the mixer stand-in.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class WaveMixSink {
public:
    virtual ~WaveMixSink() = default;
    // True for the sinks that render on the pumping thread, up to the clock.
    virtual bool RendersOnPump() const = 0;
    // frames: stereo 16-bit at 44,100 Hz, interleaved.
    virtual void Write(const int16_t* frames, size_t count) = 0;
};

// Renders count frames into out (for a sink with a thread of its own).
using WaveMixRender = std::function<void(int16_t* out, size_t count)>;

// The sink the environment asks for (see WaveMix.h); null, with one log
// line, when it cannot be opened.
std::unique_ptr<WaveMixSink> OpenWaveMixSink(WaveMixRender render);

void WaveMixLog(const char* line);

} // namespace platform
