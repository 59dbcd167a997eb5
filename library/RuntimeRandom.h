#pragma once
// The process-wide pseudo-random generator of the runtime, for what is
// drawn but never simulated (the dither noise of TQI pictures, lightning):
// state = state x 214013 + 2531011, each value bits 16 to 30 of the new
// state (0..32767). The state is 1 at start. Not the game logic's Random,
// whose seed the world owns, and not the C library's rand.
#include <cstdint>

int32_t RuntimeRandom();
// Sets the state (as the runtime's seeding does).
void SeedRuntimeRandom(uint32_t seed);
