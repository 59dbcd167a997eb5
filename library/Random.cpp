#include "library/Random.h"

#include "library/Log.h"
#include "library/TextConvert.h"

#include <cstdio>

namespace {

RandomTraceState g_trace;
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
    if (!g_trace.traceRandom || !g_trace.worldSeed || seed != g_trace.worldSeed) return false;
    if (g_trace.traceFirstTurn == 0 && g_trace.traceLastTurn == 0) return true;
    const int32_t turn = GetCurrentGameTurn();
    return turn >= g_trace.traceFirstTurn && turn <= g_trace.traceLastTurn;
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
    const uint32_t rotated = (next >> 13) | (next << 19);
    return rotated % range;
}

void SetRandomTraceSwitch(bool traceRandom, int32_t traceFirstTurn, int32_t traceLastTurn)
{
    g_trace.traceRandom = traceRandom;
    g_trace.traceFirstTurn = traceFirstTurn;
    g_trace.traceLastTurn = traceLastTurn;
}

void SetRandomTraceWorldSeed(const uint32_t* worldSeed) { g_trace.worldSeed = worldSeed; }

RandomTraceState GetRandomTraceState() { return g_trace; }

void SetRandomLogSink(RandomLogSink sink) { g_sink = sink; }
