#pragma once
// CGameManager: the hub of a running game. It connects four interfaces, the
// turn source, the engine interface, the world and the local player's
// interface, owns the command ring through which all player input travels,
// owns the game turn counter and the pause switch, forwards the world's
// notices to the engine interface, and runs one frame step per pass of the
// game component's loop:
//   1. the camera's view position goes to the sound system as the listener;
//   2. (the 2-D front end alone runs no game: stop here)
//   3. the player interface turns input into commands on the ring;
//   4. with the window inactive the local game holds here;
//   5. the ring is drained: commands the engine claims act at once on this
//      machine, world commands go to the turn source;
//   6. every turn packet the turn source hands out is recorded (or replaced
//      by a recorded one), checked for synchronisation and run by the world
//      for one game turn;
//   7. the frame is drawn once: begin-frame, the 3-D view for the game turn
//      and the fraction of a turn since it began, the interface's 2-D
//      overlay, end-frame; the frame's time goes to the performance
//      counters.
//
// Synchronisation: every packet may carry its sender's world seed and
// checksum; while the settings' UseChecksum is set they are compared with
// this world's, and a machine that differs marks itself out of sync and
// tells the others with a type-117 marker every turn. A packet that says a
// resync is needed makes every machine reload one of its two resync saves
// (written in multiplayer every 30 seconds of game time, alternately) and
// restart from that turn; a machine that cannot leaves the game.
//
// The manager lives for the whole run and is reset by StartGame at the
// start of every game. None of the interfaces is owned; each is null while
// not attached. Everything runs on the main thread; nothing is locked.
#include <cstdint>

#include "game/bridge/EngineInterface.h"
#include "game/loop/TurnPacket.h"
#include "game/loop/TurnPacketQueue.h"

struct GameMessage;
class CWorld;
class CPlayerInterface;
class CCommunicationInterface;
class CVideoSettings;
class PacketRecorder;

class CGameManager {
public:
    CGameManager();
    CGameManager(const CGameManager&) = delete;
    CGameManager& operator=(const CGameManager&) = delete;

    // Resets the manager for a new game, before any attach: running, turn
    // 1, the four interfaces null, not paused, the synchronisation state
    // and the performance counters cleared; in multiplayer (game mode 3)
    // this machine's two resync saves are deleted; in game mode 5 (the
    // front end's scene) 4 turns a second. Returns 1.
    int32_t StartGame();

    // Attach: stores the manager in the interface's back pointer and calls
    // the interface's own Attach; 1 and the interface kept on success, 0
    // with the back pointer cleared and the manager's pointer left null on
    // failure. Detach: the interface's own Detach, then both pointers
    // cleared; nothing when that interface is not attached. A game
    // attaches the turn source, the engine, the world and the player
    // interface in that order and detaches the player interface, the turn
    // source, the world and the engine.
    int32_t AttachPlayerInterface(CPlayerInterface* playerInterface, uint16_t localPlayerId);
    int32_t AttachEngine(CEngineInterface* engine, CVideoSettings* video);
    int32_t AttachWorld(CWorld* world);
    int32_t AttachTurnSource(CCommunicationInterface* turnSource);
    void DetachPlayerInterface();
    void DetachEngine();
    void DetachWorld();
    void DetachTurnSource();

    // Pushes a copy of the command onto the ring; 1, or 0 when 32 commands
    // are waiting (the command is dropped). The player interface and the
    // out-of-sync marker use it.
    int32_t QueueCommand(const PlayerCommand& command);

    // With an engine interface: counted, and its ProcessEngineMessage
    // answer; without one the notice is dropped and the answer is 1.
    int32_t ForwardEngineMessage(const GameMessage& message);

    // on nonzero: when not paused, PausedTurn = GameTurn and Paused = 1
    // (pausing twice keeps the first saved turn); on 0: when paused,
    // Paused = 0 and GameTurn = PausedTurn.
    void SetPaused(int32_t on);

    // Takes every command off the ring in queue order. A command whose
    // type the engine interface claims acts at once on this machine; a
    // command goes on to the turn source when the world handles its type
    // (or the type is the out-of-sync marker), or when no world is
    // attached. One command can do both; one that neither side takes is
    // dropped, and so is one the turn source refuses.
    void DrainCommandRing();

    // One frame step (above); active is the window's active state. 1 to go
    // on, 0 to end the game: the interface's input or the end of the frame
    // failed, the local player left, the game is over, the game reached the
    // recorder's quit turn (-PQUIT), or a resync failed.
    int32_t RunFrame(int32_t active);

    // At the end of a game: Running = 0, then the timing counters of the
    // game to the message log (calls, total, highest and average times of
    // the navigation, the workers, the computer player, the world turns
    // and the engine frames; the workers' and computer player's shares of
    // the world time). An average of nothing counts as over 1.
    void WritePerformanceReport();

    // The camera's view position (world units), (0, 0, 0) without an
    // engine interface or camera: the sound listener and the view position
    // recorded with each turn.
    CFixedVector GetCameraPosition();

    // The recorder the turn loop records with and plays back from; null
    // means the program's recorder (GetPacketRecorder).
    PacketRecorder* Recorder = nullptr;

    // --- Fields, in order ---
    int32_t Running = 0;          // set by StartGame; cleared by the performance report
    uint32_t GameTurn = 1;        // the current game turn, 1 at the start of a game
    int32_t TurnsPerSecond = 4;   // the world sets 2..16 at level and saved-game load
    CPlayerInterface* PlayerInterface = nullptr;
    CEngineInterface* Engine = nullptr;
    CWorld* World = nullptr;
    CCommunicationInterface* TurnSource = nullptr;
    PlayerCommandRing CommandRing;
    int32_t ScreenshotRequested = 0;     // set by the interface's screenshot key
    // Statistics only: notices passed to the engine, ring commands the
    // engine claimed, ring commands handed to the turn source.
    int32_t ForwardedMessageCount = 0;
    int32_t EngineCommandCount = 0;
    int32_t QueuedCommandCount = 0;
    // The turn and fraction the last frame was drawn for (frozen while
    // paused); its address goes to CEngineInterface::RenderFrame.
    RenderTime Render;
    int32_t PausedTurn = 0;       // GameTurn when the pause began
    int32_t Paused = 0;
    // Synchronisation.
    int32_t NextResyncTurn = 120;   // a periodic resync save runs in the first turn above it
    int32_t LastResyncTurn = 0;     // the turn of the last resync save written or loaded
    uint16_t ResyncIndex = 0;       // 0 or 1: the save last written is file ResyncIndex + 1
    int32_t ResyncSaveCount = 0;    // periodic saves written in this game
    int32_t UseOlderResync = 0;     // the next resync loads the other file
    int32_t OlderResyncTried = 0;   // the other file was chosen since the last periodic save
    int32_t OutOfSync = 0;          // this machine's world differs from a packet
    int32_t OutOfSyncTurn = 0;      // the turn at which that was found
    int32_t LastTurnReportTime = 0; // ms of the timer: this machine's last turn report
    // Per resync file (index = file number - 1): 1 when this game's latest
    // save to it succeeded or it was loaded since. A file that this game
    // never wrote, or whose latest save failed, may hold a save of another
    // game or a much older turn, and is never loaded.
    int32_t ResyncSaveValid[2] = {};
    int32_t LevelChanged = 0;       // raised by the level reload

private:
    // The turn loop of the frame step; 0 ends the game.
    int32_t RunTurns();
    // The synchronisation check of one packet (this machine not yet out
    // of sync): seed first, then the checksum.
    void CheckSynchronisation(const TurnPacket& packet);
    // Every 30 seconds of game time in multiplayer, before the turn runs.
    void WritePeriodicResyncSave();
    // A packet asked for a resync; 1 when the save was reloaded (the turn
    // loop stops for this frame), 0 when this machine left the game.
    int32_t Resynchronise(const TurnPacket& packet);
    // Gives up a resync: the local player leaves and the game is over.
    int32_t LeaveAfterFailedResync();
    void ReportTurn();
    PacketRecorder& TheRecorder() const;
};
