/*
 * Decides from the caller's millisecond times whether a game turn is due, and moves the turn time
 * on after a turn so that lateness is made up gradually.
 */
#include "game/loop/TurnClock.h"

uint32_t TurnPeriodMilliseconds(int32_t turnsPerSecond)
{
    const uint32_t rate = turnsPerSecond < 1 ? 1u : static_cast<uint32_t>(turnsPerSecond);
    const uint32_t period = 1000u / rate;
    // Rates above 1000 divide to 0, so the period is held at 1.
    return period < 1u ? 1u : period;
}

void CTurnClock::Start(uint32_t now)
{
    ScheduledTurnTime = now;
    TurnTime = now;
    TurnsThisFrame = 0;
}

bool CTurnClock::IsTurnDue(uint32_t now, uint32_t period, uint32_t gameTurn, int32_t fastTurnsPerFrame,
                           const TurnPacing& pacing)
{
    if (fastTurnsPerFrame > 0) {
        if (TurnsThisFrame < static_cast<uint32_t>(fastTurnsPerFrame)) {
            ++TurnsThisFrame;
            return true;
        }
        TurnsThisFrame = 0;
        return false;
    }
    if (gameTurn < 2) {
        Reset(now, period);
        return true;
    }
    // The test is "greater than", so a limit of 3 lets 4 turns through in a row.
    if (static_cast<int32_t>(TurnsThisFrame) > pacing.MaxCatchUpTurns) {
        TurnsThisFrame = 0;
        if (pacing.ResetClockWhenBehind != 0)
            Reset(now, period);
        return false;
    }
    if (now > TurnTime + period) {
        ++TurnsThisFrame;
        return true;
    }
    TurnsThisFrame = 0;
    return false;
}

void CTurnClock::Advance(uint32_t now, uint32_t period)
{
    // With an ideal time of 1000 and now at 1040, TurnTime becomes 1020, keeping half the
    // lateness.
    const uint32_t ideal = TurnTime + period;
    ScheduledTurnTime += period;
    // Signed halving of the lateness, rounding toward zero.
    TurnTime = ideal + static_cast<uint32_t>(static_cast<int32_t>(now - ideal) / 2);
}

void CTurnClock::Reset(uint32_t now, uint32_t period)
{
    ScheduledTurnTime = now - period;
    TurnTime = now - period;
}

uint32_t CTurnClock::TimeSinceLastTurn(uint32_t now, uint32_t period) const
{
    // Unsigned subtraction stays right when the timer wraps.
    const uint32_t since = now - TurnTime;
    const uint32_t cap = period + 999u;
    return since > cap ? cap : since;
}
