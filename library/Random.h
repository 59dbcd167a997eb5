#pragma once
// The one random source of the game logic: a linear congruential generator
// over a 32-bit seed that its user owns (the world keeps the game's seed).
#include <cstdint>

// Advances the seed and returns a value in 0..range-1. The file and line name
// the caller for the trace and do not change the result. A range of 0 gives 0,
// leaves the seed as it is and reports the call in the message log. A null
// seed gives 0.
uint32_t Random(uint32_t range, uint32_t* seed, const char* file, int line);

// The random trace: while it is on, every draw on the world's own seed within
// the window of game turns writes "R[file:line] seed" to the message log, so
// that two machines' draws can be compared. The switch and the window are
// the program settings' TraceRandom, TraceFirstTurn and TraceLastTurn,
// which the settings object connects when it is built
// (SetRandomTraceSource); until then the generator keeps its own, off. The
// world gives the address of its seed.
struct RandomTraceState {
    bool traceRandom = false;
    // Inclusive window of game turns; both 0 means every turn.
    int32_t traceFirstTurn = 0;
    int32_t traceLastTurn = 0;
    // Only draws on this seed are traced; null traces nothing.
    const uint32_t* worldSeed = nullptr;
};

// Where the switch and the window live: three 32-bit fields read at every
// draw (non-zero traceRandom: on). Null pointers give the generator's own.
void SetRandomTraceSource(int32_t* traceRandom, int32_t* traceFirstTurn, int32_t* traceLastTurn);
// Writes the switch and the window into wherever they live.
void SetRandomTraceSwitch(bool traceRandom, int32_t traceFirstTurn, int32_t traceLastTurn);
void SetRandomTraceWorldSeed(const uint32_t* worldSeed);
RandomTraceState GetRandomTraceState();

// Where Random's lines go: the message log unless a test sets a sink of its
// own (null restores the message log). The line is already formatted.
using RandomLogSink = void (*)(const char* line);
void SetRandomLogSink(RandomLogSink sink);
