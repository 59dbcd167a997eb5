#pragma once
// CCommunicationInterface: the turn source (local or network) that hands
// the game manager one turn packet per due game turn. Declared here with the
// operations the world calls; the turn-source classes complete it.
#include <cstdint>

#include "game/loop/GameManagerInterface.h"

struct PlayerCommand;

// Called while WaitForPlayers waits (user value from SetProgressCallback).
using TurnSourceProgressCallback = int32_t (*)(int32_t user);

class CCommunicationInterface : public CGameManagerInterface {
public:
    // Restarts the turn clock from now, so that the next turn is due at once.
    virtual void ResetTurnClock() {}
    // A leaving player's command: the network source stores it and switches
    // the session to its leaving state (1), or refuses (0); the local
    // source answers 0, after which the world removes the player at once.
    virtual int32_t BeginLeaveGame(const PlayerCommand& command, int32_t quit)
    {
        (void)command;
        (void)quit;
        return 0;
    }
    // Sends a 9-byte message of type 31 with the two values to every other
    // machine (the loading stage while a level loads).
    virtual void SendValue31(int32_t kind, int32_t value)
    {
        (void)kind;
        (void)value;
    }
    // Waits until every machine has reached the barrier (1 or 2); 1 when all
    // arrived, 0 when the session failed. The local source answers 1.
    virtual int32_t WaitForPlayers(int32_t barrier)
    {
        (void)barrier;
        return 1;
    }
    virtual void SetProgressCallback(TurnSourceProgressCallback callback, int32_t user)
    {
        (void)callback;
        (void)user;
    }
};
