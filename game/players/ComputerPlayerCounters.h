#pragma once
// Counts of the computer players' costly steps, for the benchmarks: things
// dropped from the hand and route tests asked of the navigation, over every
// computer player of the process since it started. They are no part of the
// game: never saved, summed or read by a rule.
#include <cstdint>

struct ComputerPlayerCounters {
    uint64_t HandMoves = 0;
    uint64_t RouteTests = 0;
};

ComputerPlayerCounters& GetComputerPlayerCounters();

// Counts one route test and passes its answer on.
template <typename Answer>
Answer CountedRouteTest(Answer answer)
{
    ++GetComputerPlayerCounters().RouteTests;
    return answer;
}
