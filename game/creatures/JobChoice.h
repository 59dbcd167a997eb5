#pragma once
// The weighted choice of a job from one of a creature type's job lists.
//
// Entry i of the list owns the range [S, S + weight] (both ends included),
// S being the sum of the weights before it. With draw (0..99, one Random
// (100) of the world's generator) a first pass tries, in list order, every
// entry with a job whose range holds the draw; where two ranges share the
// draw (a boundary, or a weight of 0) the earlier entry is tried first and
// the later one still gets its try. A second pass then tries every entry
// with a job in list order. The first try that succeeds ends the choice.
#include <algorithm>
#include <cstdint>

#include "game/creatures/CreatureTypeData.h"

// tryJob (job id) answers nonzero when the creature took the job. 1 when a
// job was taken, else 0.
template <class TryJob>
int32_t ChooseWeightedJob(const CreatureJobEntry* list, int32_t count, uint32_t draw, TryJob&& tryJob)
{
    count = std::clamp(count, 0, 3);
    int32_t start = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t end = start + list[i].Weight;
        if (list[i].JobId != 0 && int64_t(draw) >= start && int64_t(draw) <= end && tryJob(int32_t(list[i].JobId)))
            return 1;
        start = end;
    }
    for (int32_t i = 0; i < count; ++i)
        if (list[i].JobId != 0 && tryJob(int32_t(list[i].JobId)))
            return 1;
    return 0;
}
