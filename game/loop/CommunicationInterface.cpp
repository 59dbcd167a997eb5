/*
 * Decides whether another game turn may run in this frame and reports how far the current one has
 * got, by feeding the library timer and the game manager's turn rate into the shared Clock.
 */
#include "game/loop/CommunicationInterface.h"

#include "game/loop/GameManager.h"
#include "game/loop/PacketRecorder.h"
#include "library/gfx/SystemServices.h"

PacketRecorder& CCommunicationInterface::TheRecorder() const
{
    return Recorder ? *Recorder : GetPacketRecorder();
}

uint32_t CCommunicationInterface::GetTurnPeriod() const
{
    // Worked out afresh on each call, so a changed TurnsPerSecond counts from the next call on.
    return TurnPeriodMilliseconds(GameManager ? GameManager->TurnsPerSecond : 4);
}

void CCommunicationInterface::StartTurnClock()
{
    Clock.Start(GetTimerMilliseconds());
}

int32_t CCommunicationInterface::IsTurnDue()
{
    if (!GameManager)
        return 0;
    const PacketRecorder& recorder = TheRecorder();
    // Outside playback the recorder's TurnsPerFrame is ignored, and 0 leaves the pacing to the
    // timer.
    const int32_t fastTurnsPerFrame = recorder.IsPlayingBack() ? recorder.TurnsPerFrame : 0;
    TurnPacing pacing;
    pacing.MaxCatchUpTurns = GetMaxCatchUpTurns();
    pacing.ResetClockWhenBehind = ResetClockWhenBehind();
    if (!Clock.IsTurnDue(GetTimerMilliseconds(), GetTurnPeriod(), GameManager->GameTurn, fastTurnsPerFrame, pacing))
        return 0;
    return IsTurnReady();
}

void CCommunicationInterface::AdvanceTurnClock()
{
    Clock.Advance(GetTimerMilliseconds(), GetTurnPeriod());
}

void CCommunicationInterface::ResetTurnClock()
{
    Clock.Reset(GetTimerMilliseconds(), GetTurnPeriod());
}

uint32_t CCommunicationInterface::GetTimeSinceLastTurn() const
{
    return Clock.TimeSinceLastTurn(GetTimerMilliseconds(), GetTurnPeriod());
}
