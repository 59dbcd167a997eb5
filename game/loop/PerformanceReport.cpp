// The performance report of a game, written when the game ends.
#include "game/loop/GameManager.h"
#include "game/loop/PerformanceCounters.h"
#include "library/Log.h"

namespace {

// Integer average; a divisor of 0 counts as 1.
int32_t Average(int32_t total, int32_t count)
{
    // The division drops the fraction: 7 ms over 2 calls gives 3.
    return count ? int32_t(int64_t(total) / count) : total;
}

// The part as a percentage of the total; a total of 0 counts as 1.
double Share(int32_t part, int32_t total)
{
    // Computed in floating point, so 50 of 400 gives 12.5. With a total of 0 the result is the
    // part times 100, not a division by zero.
    return 100.0 * double(part) / double(total ? total : 1);
}

} // namespace

// Only reads the shared counters and does not clear them, so a second call prints the same figures
// unless they were fed or cleared in between.
void CGameManager::WritePerformanceReport()
{
    // Callers that want only the figures still get this change to the manager's state.
    Running = 0;
    const PerformanceCounters& c = GetPerformanceCounters();
    const TimingCounter& world = c.WorldTurns;
    const TimingCounter& engine = c.EngineFrames;
    LogMessage("Navigation:\n");
    LogMessage("  Calls:      %7d\n", c.NavigationCalls);
    LogMessage("  Average:    %7dms\n", Average(c.NavigationCalls, world.Count));
    LogMessage("Imps:\n");
    LogMessage("  Calls:      %7d\n", c.ImpCalls);
    LogMessage("  Total Time: %7dms\n", c.ImpTotalTime);
    LogMessage("  Highest:    %7dms\n", c.ImpHighestTime);
    LogMessage("  Average:    %7dms\n", Average(c.ImpTotalTime, c.ImpCalls));
    LogMessage("Computer Player:\n");
    LogMessage("  Calls:      %7d\n", c.ComputerPlayerCalls);
    LogMessage("  Total Time: %7dms\n", c.ComputerPlayerTotalTime);
    LogMessage("  Highest:    %7dms\n", c.ComputerPlayerHighestTime);
    LogMessage("  Average:    %7dms\n", Average(c.ComputerPlayerTotalTime, c.ComputerPlayerCalls));
    LogMessage("World Time:\n");
    LogMessage("  Frames      %7d\n", world.Count);
    // What counts as long was decided when each turn was passed to TimingCounter::Add; the report
    // applies no threshold itself.
    LogMessage("  Long Frames %7d\n", world.LongCount);
    LogMessage("  Total Time  %7dms\n", world.TotalTime);
    LogMessage("  Highest     %7dms\n", world.HighestTime);
    LogMessage("  Average     %7dms\n", Average(world.TotalTime, world.Count));
    // Both usage lines are measured against the total of the world turns, not against the engine
    // time.
    LogMessage("  Imp Usage:  %7.2f%%\n", Share(c.ImpTotalTime, world.TotalTime));
    LogMessage("  CP Usage:   %7.2f%%\n", Share(c.ComputerPlayerTotalTime, world.TotalTime));
    LogMessage("Engine Time:\n");
    LogMessage("  Frames     %7d\n", engine.Count);
    LogMessage("  Total Time %7dms\n", engine.TotalTime);
    LogMessage("  Highest    %7dms\n", engine.HighestTime);
    LogMessage("  Average    %7dms\n", Average(engine.TotalTime, engine.Count));
}
