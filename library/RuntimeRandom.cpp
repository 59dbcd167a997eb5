/*
 * Advances one shared 32-bit state, wrapping on overflow, and returns 15 of its bits.
 */
#include "library/RuntimeRandom.h"

namespace {

uint32_t g_runtimeRandomState = 1;

} // namespace

int32_t RuntimeRandom()
{
    // From state 1 this gives 2745024, so the first value is 41.
    g_runtimeRandomState = g_runtimeRandomState * 214013u + 2531011u;
    return int32_t((g_runtimeRandomState >> 16) & 0x7FFF);
}

void SeedRuntimeRandom(uint32_t seed)
{
    g_runtimeRandomState = seed;
}
