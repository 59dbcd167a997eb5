#pragma once
// CGameComponent: the run mode that plays one game: a level, a saved game,
// a multiplayer game, or the front end over its own 3-D level. Run sets the
// display up, connects the engine bridge, attaches the turn source, engine,
// world and player interface through the embedded game manager, loads the
// level or saved game, runs the frame loop until the game ends, detaches
// everything, writes the performance report and chooses what runs next.
//
// A start that fails anywhere returns none after undoing what it did:
// whatever was attached is detached in the end-of-game order, the bridge is
// disconnected, the sprite bank released and an entered front end left, so
// nothing (the network source's thread, the world's window handler) runs
// on into shut-down. Each failed start logs one line.
//
// The frame loop runs at most MaxFramesPerSecond passes a second, the
// window inactive or not, waiting out the rest of each pass through the
// platform sleep (which a test's manual clock serves by moving on).
//
// Main thread only.
#include <cstdint>

#include "game/loop/GameManager.h"
#include "library/Component.h"
#include "library/image/SpriteBank.h"

class CBridge;
class CPCEngineInterface;
class CCommunicationInterface;
class CWorld;
class CPlayerInterface;

class CGameComponent : public CComponent {
public:
    // 1.
    int Init() override;
    void Shutdown() override;
    // Clears the exit and QuitRequested; 1.
    int Enter() override;
    // Ends any packet recording or playback.
    void Leave() override;
    // One whole game; the component to run next (this one again for the
    // front end over its level, the front end's choice) or none, and none
    // at once when the start fails.
    CComponent* Run() override;

    // The screen mode for the video settings: a pending engine id becomes
    // the current one (else the current one is kept as the pending one);
    // the software engine (id 4) clears *hardware3D and asks for swap mode
    // 0. A refused mode steps down by its width (1600, 1280, 1024, 800,
    // 640, 512 to the next size) and any other width ends with one last try
    // at 640 x 480 x 16. 1 when a mode was set, 0 when the last try failed.
    int32_t SetUpDisplay(int32_t* hardware3D);

    // The parts of Run, for tests and benchmarks. StartGame: everything
    // before the frame loop; 1, or 0 with everything undone. RunFrameStep:
    // one pass of the frame loop (no waiting). PaceFrame: waits out the
    // rest of the pass begun at frameStart (ms of the library timer).
    // EndGame: detaches, reports and, after a multiplayer game, shows the
    // end text. ChooseNext: the component to run next.
    int32_t StartGame();
    void RunFrameStep();
    void PaceFrame(uint32_t frameStart);
    void EndGame();
    CComponent* ChooseNext();

    // Ends the frame loop when set.
    int32_t QuitRequested = 0;
    // The hub of the game, for the whole run.
    CGameManager Manager;
    // Released at the end of every run.
    _QvSnarvelSpriteBank SpriteBank;

    // What a game connects; null uses the program's own object (the one
    // bridge, 3-D engine, local and network turn sources, world and player
    // interface). Tests put doubles in their place.
    struct Connections {
        CBridge* Bridge = nullptr;
        CPCEngineInterface* Engine3D = nullptr;
        CCommunicationInterface* LocalTurnSource = nullptr;
        CCommunicationInterface* NetworkTurnSource = nullptr;
        CWorld* World = nullptr;
        CPlayerInterface* PlayerInterface = nullptr;
    };
    Connections Parts;
    // Frame loop passes a second at most; 0 does not wait.
    int32_t MaxFramesPerSecond = 60;

    CBridge& Bridge() const;
    CPCEngineInterface& Engine3D() const;
    CWorld& World() const;
    CPlayerInterface& PlayerInterface() const;
    // The turn source of the current game (null before the first start).
    CCommunicationInterface* TurnSource() const { return m_turnSource; }

    // Why the latest start failed, one line for the user naming what could
    // not be used and why ("cannot start the level X: its file ... does not
    // exist"); "" after a start that succeeded. The program's main tells
    // the user when the run ends on it.
    const char* GetStartFailure() const { return m_startFailure; }
    void ClearStartFailure() { m_startFailure[0] = 0; }

private:
    // Logs "Game start failed: " and the reason, undoes the start; 0.
    int32_t FailStart(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void UndoStart();
    // Steps 9: the level or saved game; 0 after its own log line.
    int32_t LoadGame();
    void ShowGameEndText();
    // Keeps the user's line of a failed start.
    void SetStartFailure(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The level's start: 0 after its own log line and the user's line.
    int32_t LoadLevel(const char* name);

    CCommunicationInterface* m_turnSource = nullptr;
    bool m_frontEndEntered = false;
    char m_startFailure[512] = "";
    // Pacing: the pass that started the current run of passes, and how
    // many passes since (the next deadline is start + count / rate).
    uint32_t m_paceStart = 0;
    uint32_t m_paceFrames = 0;
    bool m_paceStarted = false;
};

// The program's game component, registered as kGameComponent.
CGameComponent& GetGameComponent();
