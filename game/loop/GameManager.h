#pragma once
// CGameManager: the hub of a running game. It connects the four interfaces
// (player interface, engine interface, world, turn source), owns the game
// turn counter and the pause switch, and forwards the world's notices to the
// engine interface.
//
// Declared here with what the world reads and calls: the game turn, the
// turns per second, the pause switch, the level-change flag, the four
// interface pointers, the world's attach pair and the notice forwarding. The
// game-loop issue completes it (command ring, frame step, turn loop,
// synchronisation).
#include <cstdint>

struct GameMessage;
class CWorld;
class CEngineInterface;
class CPlayerInterface;
class CCommunicationInterface;

class CGameManager {
public:
    CGameManager() = default;
    CGameManager(const CGameManager&) = delete;
    CGameManager& operator=(const CGameManager&) = delete;

    // Stores the manager in the world's back pointer and calls its Attach:
    // 1 and the world kept on success; 0, the back pointer cleared and the
    // manager's pointer left null on failure.
    int32_t AttachWorld(CWorld* world);
    // The world's Detach, then both pointers cleared. Assumes it is attached.
    void DetachWorld();

    // With an engine interface: its ProcessEngineMessage answer; without
    // one the notice is dropped and the answer is 1.
    int32_t ForwardEngineMessage(const GameMessage& message);

    // on nonzero: when not paused, PausedTurn = GameTurn and Paused = 1
    // (pausing twice keeps the first saved turn); on 0: when paused,
    // Paused = 0 and GameTurn = PausedTurn.
    void SetPaused(int32_t on);

    int32_t Running = 0;
    uint32_t GameTurn = 1;        // the current game turn, 1 at the start of a game
    int32_t TurnsPerSecond = 4;   // 2..16 in play
    CPlayerInterface* PlayerInterface = nullptr;
    CEngineInterface* Engine = nullptr;
    CWorld* World = nullptr;
    CCommunicationInterface* TurnSource = nullptr;
    int32_t ForwardedMessageCount = 0;
    int32_t PausedTurn = 0;
    int32_t Paused = 0;
    int32_t LevelChanged = 0;     // raised by the level reload
};
