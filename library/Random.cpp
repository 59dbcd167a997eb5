/*
 * Steps a caller-owned seed to give pseudo-random numbers below a range, and can log the seed's
 * value just before a draw changes it. The trace switch and window are reached through pointers,
 * which start at variables kept here and can be moved to the caller's, so a change made there
 * counts from the next draw. Neither the trace nor the sink affects the numbers drawn.
 */
#include "library/Random.h"

#include "library/Log.h"
#include "library/TextConvert.h"

#include <cstdio>

namespace {

// The generator's own switch and window, used until the settings connect
// theirs.
int32_t g_ownTraceRandom = 0;
int32_t g_ownFirstTurn = 0;
int32_t g_ownLastTurn = 0;

struct TraceSource {
    int32_t* traceRandom = &g_ownTraceRandom;
    int32_t* firstTurn = &g_ownFirstTurn;
    int32_t* lastTurn = &g_ownLastTurn;
};
// Constant initialisation makes the pointers valid before any constructor of a global object runs,
// so even a draw made that early can read them.
constinit TraceSource g_source;
const uint32_t* g_worldSeed = nullptr;
RandomLogSink g_sink = nullptr;

void WriteLine(const char* line)
{
    if (g_sink) {
        g_sink(line);
    } else {
        LogMessage("%s", line);
    }
}

bool TraceWanted(const uint32_t* seed)
{
    // Seeds are compared by address, so another seed that happens to hold the same number is not
    // traced.
    if (*g_source.traceRandom == 0 || !g_worldSeed || seed != g_worldSeed) return false;
    const int32_t first = *g_source.firstTurn;
    const int32_t last = *g_source.lastTurn;
    if (first == 0 && last == 0) return true;
    const int32_t turn = GetCurrentGameTurn();
    return turn >= first && turn <= last;
}

} // namespace

uint32_t Random(uint32_t range, uint32_t* seed, const char* file, int line)
{
    if (!seed) return 0;
    char text[512];
    if (range == 0) {
        std::snprintf(text, sizeof text, "Random called with mod of 0 [%s:%d]\n", file ? file : "", line);
        WriteLine(text);
        return 0;
    }
    if (TraceWanted(seed)) {
        // The seed is printed signed, as the trace has always shown it.
        std::snprintf(text, sizeof text, "R[%s:%d] %d\n", StripFolders(file), line,
                      static_cast<int32_t>(*seed));
        WriteLine(text);
    }
    const uint32_t next = *seed * 1664525u + 1013904223u;
    *seed = next;
    // Rotates right by 13 bits. The low bits of such a generator repeat in short cycles, and the
    // remainder below depends heavily on them, so higher bits are moved down first.
    const uint32_t rotated = (next >> 13) | (next << 19);
    return rotated % range;
}

void SetRandomTraceSource(int32_t* traceRandom, int32_t* traceFirstTurn, int32_t* traceLastTurn)
{
    // All three pointers or none: a partial set falls back to the own variables. The fields must
    // outlive their use here, since later draws read them.
    if (traceRandom && traceFirstTurn && traceLastTurn) {
        g_source.traceRandom = traceRandom;
        g_source.firstTurn = traceFirstTurn;
        g_source.lastTurn = traceLastTurn;
    } else {
        g_source = TraceSource{};
    }
}

void SetRandomTraceSwitch(bool traceRandom, int32_t traceFirstTurn, int32_t traceLastTurn)
{
    *g_source.traceRandom = traceRandom ? 1 : 0;
    *g_source.firstTurn = traceFirstTurn;
    *g_source.lastTurn = traceLastTurn;
}

void SetRandomTraceWorldSeed(const uint32_t* worldSeed) { g_worldSeed = worldSeed; }

RandomTraceState GetRandomTraceState()
{
    RandomTraceState state;
    state.traceRandom = *g_source.traceRandom != 0;
    state.traceFirstTurn = *g_source.firstTurn;
    state.traceLastTurn = *g_source.lastTurn;
    state.worldSeed = g_worldSeed;
    return state;
}

void SetRandomLogSink(RandomLogSink sink) { g_sink = sink; }
