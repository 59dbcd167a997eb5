#pragma once
// The start of RenderInfoPhaseSeed, the seed of the render infos' random
// start phases. Phases are presentation only (neither saved nor
// checksummed), so the seed is no part of the world's; it starts afresh at
// every game's start and every saved game's load, so that a game draws the
// same phases whatever ran before it in the process.
#include <cstdint>

inline constexpr uint32_t kRenderInfoPhaseSeedStart = 1;

void ResetRenderInfoPhaseSeed();
