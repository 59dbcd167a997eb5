#pragma once
// The turn clock of the turn sources: it paces the game at TurnsPerSecond
// turns a second (one turn every 1000 / TurnsPerSecond ms), lets at most a
// few turns through in one frame, and runs a fixed number of turns a frame
// in fast playback. Times are milliseconds of the library timer
// (GetTimerMilliseconds), compared with unsigned wrap-around like the
// timer itself.
//
// The clock is plain state; its owner (the turn source) passes the time,
// the period, the game turn and its own pacing rules in, so the clock runs
// the same under a test's hand-set times as under the real timer.
#include <cstdint>

// The length of a turn in ms: 1000 / turnsPerSecond, integer division
// (250 at 4 turns a second). A rate below 1 counts as 1 and the period is
// never below 1 ms, so no caller divides by zero.
uint32_t TurnPeriodMilliseconds(int32_t turnsPerSecond);

// How a turn source wants its turns paced.
struct TurnPacing {
    // Turns let through in a frame: at most MaxCatchUpTurns + 1.
    int32_t MaxCatchUpTurns = 1;
    // At the per-frame limit: drop the backlog (the game slows instead of
    // catching up) when nonzero, keep it when 0.
    int32_t ResetClockWhenBehind = 1;
};

class CTurnClock {
public:
    // Both times = now; no turn counted in this frame. Once per game,
    // before the first frame.
    void Start(uint32_t now);
    // Whether one more turn may run in this frame (the owner then answers
    // whether its packet is ready). fastTurnsPerFrame: while a recording
    // plays back at N turns a frame, exactly N turns run every frame
    // whatever the time (0, or a negative value, plays at normal speed).
    // The first turn of a game (gameTurn below 2) is always due at once and
    // not counted against the frame's limit.
    bool IsTurnDue(uint32_t now, uint32_t period, uint32_t gameTurn, int32_t fastTurnsPerFrame, const TurnPacing& pacing);
    // After each turn handed out: the ideal time moves one period on, and
    // the smoothed time moves from one period after the last turn halfway
    // towards now, so one late frame pulls the clock only half way.
    void Advance(uint32_t now, uint32_t period);
    // Makes the next turn due at once.
    void Reset(uint32_t now, uint32_t period);
    // ms since the last turn, at most period + 999.
    uint32_t TimeSinceLastTurn(uint32_t now, uint32_t period) const;

    uint32_t ScheduledTurnTime = 0;  // ms: the ideal time of the last turn
    uint32_t TurnTime = 0;           // ms: the smoothed time of the last turn
    uint32_t TurnsThisFrame = 0;     // turns handed out in the current frame
};
