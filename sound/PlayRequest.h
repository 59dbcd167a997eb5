#pragma once
// PlayRequest: what a play asks of the audio engine, built on the caller's
// stack. Positions are world units relative to the listener.
#include <cstdint>

using SoundHandle = uint32_t; // 0 = none

struct PlayRequest {
    uint32_t bank = 0;            // bank handle
    uint32_t sampleId = 0;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float distanceOverride = 0.0f; // 0 = none
};
