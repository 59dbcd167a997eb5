#pragma once
// The hatchery's laying interval by size: trunc(b / size ^ 0.315477776)
// seconds, worked out in integers so that every processor truncates alike.
#include <cstdint>

// trunc(seconds / tiles ^ 0.315477776) for tiles >= 1 (towards zero for a
// negative base); 0 for tiles < 1.
int32_t HatcheryIntervalSeconds(int32_t seconds, int32_t tiles);
