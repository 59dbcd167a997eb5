#pragma once
// CCommunicationInterface: the turn source (local or network) that decides
// when the next game turn is due and hands the game manager one turn packet
// per due turn. The base holds the turn clock that paces the game at the
// game manager's TurnsPerSecond; the local source (CLocalCommunication)
// packs this machine's commands, the network source the host's packets.
//
// The clock reads the game turn and the turns per second through the game
// manager's back pointer, set on attach; the time comes from the library
// timer (GetTimerMilliseconds), which tests drive with platform::ManualClock.
#include <cstdint>

#include "game/loop/GameManagerInterface.h"
#include "game/loop/TurnClock.h"

struct PlayerCommand;
struct TurnPacket;
class PacketRecorder;

// Called while WaitForPlayers waits (user value from SetProgressCallback).
using TurnSourceProgressCallback = int32_t (*)(int32_t user);

class CCommunicationInterface : public CGameManagerInterface {
public:
    // Set-up for a game (the local source empties its command ring); 1 on
    // success. Detach ends the game's use of the source.
    virtual int32_t Attach() = 0;
    virtual void Detach() = 0;
    // A leaving player's command: the network source stores it and switches
    // the session to its leaving state (1), or refuses (0); the local
    // source answers 0, after which the world removes the player at once.
    virtual int32_t BeginLeaveGame(const PlayerCommand& command, int32_t quit)
    {
        (void)command;
        (void)quit;
        return 0;
    }
    // A command for a coming turn; 0 when it is refused (and lost).
    virtual int32_t QueueCommand(const PlayerCommand& command) = 0;
    // The next due turn's packet into packet; 0 when no turn is due.
    virtual int32_t GetNextTurnPacket(TurnPacket& packet) = 0;
    // Whether the packet of a due turn can be handed out.
    virtual int32_t IsTurnReady() = 0;
    // The network messages: this machine's turn and checksum (21), a player
    // value (31), a rendezvous join (12), the ready mask (11), a keep-alive
    // (32). The local source sends nothing.
    virtual void SendValue21(uint32_t gameTurn, uint32_t checksum) = 0;
    virtual void SendValue31(int32_t index, int32_t value) = 0;
    virtual void SendJoinInfo(int32_t point, int32_t code) = 0;
    virtual void SendReadyMask(int32_t point) = 0;
    virtual void SendKeepAlive() = 0;
    // Pacing: turns let through in a frame beyond the first, whether a
    // backlog is dropped at that limit, and whether the game runs while the
    // window is inactive.
    virtual int32_t GetMaxCatchUpTurns() = 0;
    virtual int32_t ResetClockWhenBehind() = 0;
    virtual int32_t RunsWhileInactive() = 0;
    // Waits until every machine has reached the rendezvous point; 1 when
    // all arrived, 0 when the session failed. The local source answers 1.
    virtual int32_t WaitForPlayers(int32_t point)
    {
        (void)point;
        return 1;
    }
    virtual void SetProgressCallback(TurnSourceProgressCallback callback, int32_t user)
    {
        (void)callback;
        (void)user;
    }
    // A line of the source's statistics, or null when it has none.
    virtual const char* GetStatsText(int32_t line)
    {
        (void)line;
        return nullptr;
    }
    // After a resynchronisation reloaded a save of gameTurn: the turn stream
    // restarts after it.
    virtual void ResetToTurn(uint32_t gameTurn) = 0;

    // The turn clock (not virtual: both sources share it).
    // Both times = now; once per game, just before the frame loop.
    void StartTurnClock();
    // Whether one more turn may run in this frame: in fast playback exactly
    // the recorder's turns per frame; otherwise the first turn of a game at
    // once, then one a period, at most GetMaxCatchUpTurns() + 1 a frame. A
    // due turn then waits for IsTurnReady. 0 without a game manager.
    int32_t IsTurnDue();
    // Once after each turn handed out.
    void AdvanceTurnClock();
    // The next turn is due at once (after a saved game was read, or a
    // command held the game outside the turn loop).
    void ResetTurnClock();
    // ms since the last turn, at most one period + 999; the game manager's
    // render fraction.
    uint32_t GetTimeSinceLastTurn() const;
    // 1000 / the game manager's TurnsPerSecond (250 without one).
    uint32_t GetTurnPeriod() const;

    // The recorder whose playback speed paces fast playback and whose
    // recording asks for checksums in local packets; null means the
    // program's recorder (GetPacketRecorder).
    PacketRecorder* Recorder = nullptr;
    // ScheduledTurnTime, TurnTime and TurnsThisFrame, in ms of the timer.
    CTurnClock Clock;

protected:
    PacketRecorder& TheRecorder() const;
};
