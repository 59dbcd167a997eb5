#pragma once
// The audio engine's random numbers: seed = seed x 1664525 + 1013904223,
// the value the seed rotated right by 13 bits. Never the world's generator:
// sounds must not move the simulation. One generator per thread (game,
// voice-start, stream), each seeded from the clock on its first draw.
#include <cstdint>

namespace SoundRandom {

// One step of a generator kept by the caller.
inline uint32_t Step(uint32_t& seed)
{
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 13) | (seed << 19);
}

// A draw from the calling thread's generator.
uint32_t Next();
// Seeds the calling thread's generator (tests).
void Seed(uint32_t seed);
// Every thread's generator starts again from this seed at its next draw
// (tests that follow choices made on the stream thread).
void SeedAllThreads(uint32_t seed);

} // namespace SoundRandom
