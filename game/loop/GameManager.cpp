#include "game/loop/GameManager.h"

#include "game/bridge/Camera.h"
#include "game/bridge/EngineInterface.h"
#include "game/bridge/GameMessage.h"
#include "game/loop/CommunicationInterface.h"
#include "game/loop/GameMessageText.h"
#include "game/loop/PacketRecorder.h"
#include "game/loop/PerformanceCounters.h"
#include "game/loop/ResyncSave.h"
#include "game/loop/TurnClock.h"
#include "game/pc/PlayerInterface.h"
#include "game/players/Player.h"
#include "game/world/World.h"
#include "library/DiscFile.h"
#include "library/Log.h"
#include "library/Settings.h"
#include "library/gfx/SystemServices.h"
#include "sound/SoundSystem.h"
#include "sound/SpeechSystem.h"
#include "sound/SysCommand.h"

namespace {

// A periodic resync save every 30 seconds of game time.
constexpr int32_t kResyncSaveSeconds = 30;
// In multiplayer this machine reports its turn and checksum after every
// turn and at least this often (ms).
constexpr uint32_t kTurnReportMs = 100;

constexpr int32_t kMultiplayerGameMode = 3;
constexpr int32_t kFrontEndSceneGameMode = 5;

void DeleteResyncSaves()
{
    for (int32_t file = 1; file <= kResyncSaveFiles; ++file) {
        char path[kMaxPath];
        int32_t result;
        if (BuildResyncSavePath(file, path) && DiscFileExists(path))
            DiscDeleteFile(&result, path);
    }
}

} // namespace

CGameManager::CGameManager() = default;

PacketRecorder& CGameManager::TheRecorder() const
{
    return Recorder ? *Recorder : GetPacketRecorder();
}

int32_t CGameManager::StartGame()
{
    Running = 1;
    PlayerInterface = nullptr;
    Engine = nullptr;
    World = nullptr;
    TurnSource = nullptr;
    PausedTurn = 0;
    Paused = 0;
    NextResyncTurn = 120;
    LastResyncTurn = 0;
    ResyncIndex = 0;
    UseOlderResync = 0;
    OlderResyncTried = 0;
    ResyncSaveCount = 0;
    OutOfSync = 0;
    OutOfSyncTurn = 0;
    ResyncSaveValid[0] = 0;
    ResyncSaveValid[1] = 0;
    // Input left on the ring when the last game ended (a frame held while
    // the window was inactive, an out-of-sync marker of its last turn)
    // belongs to that game and must not reach this one.
    CommandRing.Clear();
    GetPerformanceCounters().Clear();
    const int32_t mode = GetSettings().Game.GameMode;
    if (mode == kMultiplayerGameMode)
        DeleteResyncSaves();
    LastTurnReportTime = 0;
    GameTurn = 1;
    if (mode == kFrontEndSceneGameMode)
        TurnsPerSecond = 4;
    return 1;
}

// ---- Attach and detach ------------------------------------------------------

int32_t CGameManager::AttachPlayerInterface(CPlayerInterface* playerInterface, uint16_t localPlayerId)
{
    if (!playerInterface)
        return 0;
    playerInterface->GameManager = this;
    if (!playerInterface->Attach(localPlayerId)) {
        playerInterface->GameManager = nullptr;
        return 0;
    }
    PlayerInterface = playerInterface;
    return 1;
}

int32_t CGameManager::AttachEngine(CEngineInterface* engine, CVideoSettings* video)
{
    if (!engine)
        return 0;
    engine->GameManager = this;
    if (!engine->Attach(video)) {
        engine->GameManager = nullptr;
        return 0;
    }
    Engine = engine;
    return 1;
}

int32_t CGameManager::AttachWorld(CWorld* world)
{
    if (!world)
        return 0;
    world->GameManager = this;
    if (!world->Attach()) {
        world->GameManager = nullptr;
        return 0;
    }
    World = world;
    return 1;
}

int32_t CGameManager::AttachTurnSource(CCommunicationInterface* turnSource)
{
    if (!turnSource)
        return 0;
    turnSource->GameManager = this;
    if (!turnSource->Attach()) {
        turnSource->GameManager = nullptr;
        return 0;
    }
    TurnSource = turnSource;
    return 1;
}

void CGameManager::DetachPlayerInterface()
{
    if (!PlayerInterface)
        return;
    PlayerInterface->Detach();
    PlayerInterface->GameManager = nullptr;
    PlayerInterface = nullptr;
}

void CGameManager::DetachEngine()
{
    if (!Engine)
        return;
    Engine->Detach();
    Engine->GameManager = nullptr;
    Engine = nullptr;
}

void CGameManager::DetachWorld()
{
    if (!World)
        return;
    World->Detach();
    World->GameManager = nullptr;
    World = nullptr;
}

void CGameManager::DetachTurnSource()
{
    if (!TurnSource)
        return;
    TurnSource->Detach();
    TurnSource->GameManager = nullptr;
    TurnSource = nullptr;
}

// ---- Commands, notices, pause ---------------------------------------------

int32_t CGameManager::QueueCommand(const PlayerCommand& command)
{
    return CommandRing.Push(command);
}

int32_t CGameManager::ForwardEngineMessage(const GameMessage& message)
{
    if (!Engine)
        return 1;
    ++ForwardedMessageCount;
    return Engine->ProcessEngineMessage(message);
}

void CGameManager::SetPaused(int32_t on)
{
    if (on) {
        if (!Paused) {
            PausedTurn = int32_t(GameTurn);
            Paused = 1;
        }
    } else if (Paused) {
        Paused = 0;
        GameTurn = uint32_t(PausedTurn);
    }
}

void CGameManager::DrainCommandRing()
{
    PlayerCommand command;
    while (CommandRing.Pop(&command)) {
        // Camera and view commands act at once, on this machine only.
        if (Engine && Engine->HandlesWorldMessage(command.Type)) {
            ++EngineCommandCount;
            Engine->ProcessWorldMessage(command);
        }
        // World commands travel in a turn packet, so that every machine
        // runs them in the same turn. A refused one is lost.
        if (TurnSource && (!World || World->HandlesCommand(command.Type))) {
            ++QueuedCommandCount;
            TurnSource->QueueCommand(command);
        }
    }
}

CFixedVector CGameManager::GetCameraPosition()
{
    CCamera* camera = Engine ? Engine->GetCamera() : nullptr;
    return camera ? camera->GetViewPosition() : CFixedVector{};
}

// ---- The frame step ---------------------------------------------------------

int32_t CGameManager::RunFrame(int32_t active)
{
    const CFixedVector listener = GetCameraPosition();
    const int32_t position[3] = {listener.x, listener.y, listener.z};
    GetSoundSystem()->SetListenerPosition(position);

    // The 2-D front end runs without a game.
    if (GetSettings().Game.FrontEnd2D)
        return 1;

    if (PlayerInterface && !PlayerInterface->ProcessInput(active))
        return 0;

    // The local game holds while its window is inactive; a network game
    // cannot wait for one machine.
    if (!active && TurnSource && !TurnSource->RunsWhileInactive())
        return 1;

    DrainCommandRing();

    if (TurnSource && !RunTurns())
        return 0;

    if (!Engine)
        return 1;
    const uint32_t frameStart = GetTimerMilliseconds();
    if (Engine->BeginFrame()) {
        Render.RenderTurn = int32_t(GameTurn);
        if (!TurnSource) {
            Render.RenderFraction = 0;
        } else if (!Paused) {
            // 1/256 of a turn; the time since the last turn is capped at a
            // period + 999 ms, so this stays below 1300 and cannot overflow.
            const uint32_t period = TurnPeriodMilliseconds(TurnsPerSecond);
            Render.RenderFraction = int32_t(TurnSource->GetTimeSinceLastTurn() * 256u / period);
        }
        Engine->RenderFrame(&Render);
        if (PlayerInterface && Engine->Begin2D()) {
            PlayerInterface->Draw();
            if (!Engine->End2D())
                return 0;
        }
        if (!Engine->EndFrame())
            return 0;
    }
    GetPerformanceCounters().EngineFrames.Add(GetTimerMilliseconds() - frameStart);
    return 1;
}

// ---- The turn loop ----------------------------------------------------------

int32_t CGameManager::RunTurns()
{
    PacketRecorder& recorder = TheRecorder();
    const int32_t mode = GetSettings().Game.GameMode;
    TurnPacket packet;
    while (TurnSource->GetNextTurnPacket(packet)) {
        const int32_t wasPaused = Paused;
        const CFixedVector camera = GetCameraPosition();
        PacketRecorder::ViewPosition view;
        view.X = camera.x;
        view.Y = camera.y;
        view.Z = camera.z;
        recorder.ProcessTurn(packet, view);

        if (World) {
            int32_t soundResult = 0;
            GetSoundSystem()->ExecuteCommand(&soundResult, QvSysCommand::Process());

            if (packet.ResyncNeeded) {
                if (!Resynchronise(packet))
                    return 0;
                break;  // the reloaded game restarts at the next frame
            }
            const int32_t logOutOfSync = GetSettings().Game.LogOutOfSync;
            if (packet.SenderOutOfSync) {
                if (logOutOfSync)
                    World->WriteWorldLog();
                SetGameMessageText("GamePacket says we're OOS (GT %d) (Already Logged)", int(packet.GameTurn));
            }
            if (OutOfSync) {
                LogMessage("Out Of Sync(on GT %d) GT %d\n", OutOfSyncTurn, int(GameTurn));
                if (recorder.IsPlayingBack()) {
                    SetGameMessageText("Packet Load Out of Sync (on GT %d) GT %d [F10 to Log]\n", OutOfSyncTurn,
                                       int(GameTurn));
                    if (logOutOfSync)
                        World->WriteWorldLog();
                }
                // Told every turn until a resync clears it; the turn source
                // merges the markers of one packet.
                PlayerCommand marker;
                marker.Param1 = OutOfSyncTurn;
                marker.Param2 = OutOfSyncTurn;
                marker.Param3 = 0;
                marker.Type = kOutOfSyncCommandType;
                marker.Player = World->GetLocalPlayerId();
                CommandRing.Push(marker);
            } else if (GetSettings().UseChecksum) {
                CheckSynchronisation(packet);
            }

            if (mode == kMultiplayerGameMode && GameTurn > uint32_t(NextResyncTurn))
                WritePeriodicResyncSave();

            const uint32_t turnStart = GetTimerMilliseconds();
            const int32_t stillInGame = World->ProcessGameTurn(packet);
            GetPerformanceCounters().WorldTurns.Add(GetTimerMilliseconds() - turnStart, kLongWorldTurnMs);

            GetSoundSystem()->Update();
            GetSpeechSystem().Update(Paused ? 0 : 1);
            if (!stillInGame)
                return 0;  // the local player has left the game
        }

        // The quit turn ends every game, played back, recorded or neither,
        // after its turn is recorded; not the front end's own level. 0
        // never matches: game turns start at 1.
        if (mode != kFrontEndSceneGameMode && recorder.QuitTurn > 0 && uint32_t(recorder.QuitTurn) == GameTurn)
            return 0;
        // A turn that pauses still counts; while paused the turn stays put.
        if (!(wasPaused && Paused))
            ++GameTurn;
        if (mode == kMultiplayerGameMode)
            ReportTurn();
    }

    if (World && World->IsGameOver())
        return 0;
    if (mode == kMultiplayerGameMode &&
        (LastTurnReportTime == 0 || GetTimerMilliseconds() - uint32_t(LastTurnReportTime) > kTurnReportMs))
        ReportTurn();
    return 1;
}

void CGameManager::ReportTurn()
{
    TurnSource->SendValue21(GameTurn, World ? World->ComputeChecksum() : 0u);
    LastTurnReportTime = int32_t(GetTimerMilliseconds());
}

void CGameManager::CheckSynchronisation(const TurnPacket& packet)
{
    bool differs = false;
    if (packet.SeedPresent && packet.RandomSeed != World->GetGameSeed()) {
        LogMessage("Gone Out Of Sync (Seed) GT %d [%08X:%08X]\n", int(GameTurn), packet.RandomSeed,
                   World->GetGameSeed());
        differs = true;
    } else if (packet.ChecksumPresent) {
        // The checksum walks the whole world: only when the seed agreed.
        const uint32_t checksum = World->ComputeChecksum();
        if (packet.Checksum != checksum) {
            LogMessage("Gone Out Of Sync (Checksum) GT %d [%08X:%08X]\n", int(GameTurn), packet.Checksum, checksum);
            differs = true;
        }
    }
    if (differs) {
        OutOfSync = 1;
        OutOfSyncTurn = int32_t(GameTurn);
    }
}

void CGameManager::WritePeriodicResyncSave()
{
    LastResyncTurn = int32_t(GameTurn);
    ResyncIndex = uint16_t(1 - ResyncIndex);
    UseOlderResync = 0;
    OlderResyncTried = 0;
    const int32_t file = ResyncIndex + 1;
    char path[kMaxPath];
    // Written before this packet's turn runs, so the save holds the world
    // of the turn it is named for.
    const bool saved = BuildResyncSavePath(file, path) && World->SaveGame(path) != 0;
    ResyncSaveValid[ResyncIndex] = saved ? 1 : 0;
    if (!saved)
        LogMessage("Resync save %d could not be written at GT %d\n", file, int(GameTurn));
    ++ResyncSaveCount;
    NextResyncTurn += kResyncSaveSeconds * TurnsPerSecond;
}

int32_t CGameManager::Resynchronise(const TurnPacket& packet)
{
    LogMessage("Need To Resync GT %d\n", int(GameTurn));
    if (GetSettings().Game.LogOutOfSync)
        World->WriteWorldLog();

    OutOfSyncTurn = int32_t(GameTurn);
    const int32_t count = packet.CommandCount < kTurnPacketMaxCommands ? packet.CommandCount : kTurnPacketMaxCommands;
    for (int32_t i = 0; i < count; ++i) {
        if (packet.Commands[i].Type == kOutOfSyncCommandType) {
            OutOfSyncTurn = packet.Commands[i].Param1;
            break;
        }
    }
    // The newest save may already hold the divergence.
    if (uint32_t(LastResyncTurn) >= uint32_t(OutOfSyncTurn))
        UseOlderResync = 1;
    if (OlderResyncTried)
        return LeaveAfterFailedResync();
    if (UseOlderResync) {
        OlderResyncTried = 1;
        ResyncIndex = uint16_t(1 - ResyncIndex);
    }

    const int32_t file = ResyncIndex + 1;
    char path[kMaxPath];
    if (!ResyncSaveValid[ResyncIndex] || !BuildResyncSavePath(file, path)) {
        LogMessage("Resync save %d holds no save of this game, GT %d\n", file, int(GameTurn));
        return LeaveAfterFailedResync();
    }
    if (!World->LoadSavedGame(path)) {
        LogMessage("Resync save %d could not be loaded, GT %d\n", file, int(GameTurn));
        return LeaveAfterFailedResync();
    }

    // The load has set GameTurn to the saved turn.
    TurnSource->ResetToTurn(GameTurn);
    CommandRing.Clear();
    OutOfSync = 0;
    OutOfSyncTurn = 0;
    LastResyncTurn = int32_t(GameTurn);
    UseOlderResync = 1;
    NextResyncTurn = int32_t(GameTurn) + kResyncSaveSeconds * TurnsPerSecond;
    return 1;
}

int32_t CGameManager::LeaveAfterFailedResync()
{
    if (CPlayer* player = World->GetPlayer(World->GetLocalPlayerId()))
        player->PlayerFlags |= kPlayerFlagLeftGame;
    World->SetGameOver(1);
    return 0;
}
