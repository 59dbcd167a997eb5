#include "game/world/World.h"

#include "game/bridge/GameMessage.h"
#include "game/creatures/FightSupport.h"
#include "game/loop/GameManager.h"
#include "game/loop/TurnPacket.h"
#include "game/nav/NavigationSystem.h"
#include "game/pc/PlayerInterface.h"
#include "game/players/Player.h"
#include "library/Log.h"
#include "library/Settings.h"
#include "library/SystemInfo.h"
#include "library/gfx/SystemServices.h"

namespace {

// True when the turn lies in the diagnostic window (both bounds 0: every
// turn).
bool InDiagnosticWindow(const CSettings& settings, uint32_t turn)
{
    if (settings.TraceFirstTurn == 0 && settings.TraceLastTurn == 0)
        return true;
    int64_t t = turn;
    return t >= settings.TraceFirstTurn && t <= settings.TraceLastTurn;
}

} // namespace

void CWorld::RunPacketCommands(const TurnPacket& packet)
{
    // The count byte comes from outside (a peer, a recording): only the
    // commands the packet can hold are run.
    int32_t count = packet.CommandCount;
    if (count > kTurnPacketMaxCommands)
        count = kTurnPacketMaxCommands;
    for (int32_t i = 0; i < count; ++i)
        RunPacketCommand(packet.Commands[i]);
}

void CWorld::CountDownTimedAreas()
{
    for (int32_t i = 0; i < kTimedAreaCount; ++i) {
        // Only counters 1..32767 count down; 32768..65535 (65535: no time
        // limit) keep the area until it is cleared.
        if (int16_t(TimedAreaCounters[i]) <= 0)
            continue;
        if (--TimedAreaCounters[i] == 0) {
            TimedAreaKeys[i] = 0;
            const TimedAreaRect& area = TimedAreas[i];
            SendAreaChangedMessage(area.X0, area.Y0, area.X1, area.Y1);
        }
    }
}

void CWorld::ExpirePendingWorldEvent()
{
    if (PendingEvent.Kind == kNoPendingWorldEvent || PendingEvent.Duration == 0)
        return;
    // Elapsed real time, wrapping with the 32-bit clock; the duration is
    // compared in 64 bits so that a long one does not wrap either.
    uint32_t elapsed = GetTimerMilliseconds() - PendingEvent.StartTime;
    if (uint64_t(elapsed) > uint64_t(PendingEvent.Duration) * 1000u)
        ClearPendingWorldEvent();
}

void CWorld::RunLevelTimeLimit()
{
    if (LevelTimeLimit == 0)
        return;
    // Turns left; a saved game or a trigger may give any 32-bit value, so
    // the count wraps rather than overflowing below the smallest.
    LevelTimeLimit = int32_t(uint32_t(LevelTimeLimit) - 1u);
    if (LevelTimeLimit != 0)
        return;
    LevelOptionByte |= kLevelOptionTimeUp;
    int32_t mode = GetSettings().Game.GameMode;
    if (mode != 2 && mode != 3)
        return;
    WalkTagList<CPlayer>(Players.AllocatedList, &CPlayer::PlayerManagerNode, [](CPlayer* player) {
        if (player->Number >= 3)
            player->SetStatus(kPlayerStatusLost);
    });
}

void CWorld::RunTriggerTrees()
{
    if (TriggerRoot != 0)
        ProcessTriggers(TriggerRoot, TriggerRootRepeatCount);
    for (const InvasionParty& party : InvasionParties) {
        if (party.TriggerRoot != 0)
            ProcessTriggers(party.TriggerRoot, 1);
    }
}

void CWorld::RunPayDays()
{
    if (GetSettings().Game.FrontEndActive)
        return;
    WalkTagList<CPlayer>(Players.AllocatedList, &CPlayer::PlayerManagerNode, [](CPlayer* player) {
        if (player->TagId != GoodPlayerId && player->TagId != NeutralPlayerId)
            player->ProcessPayDay();
    });
}

int32_t CWorld::LocalPlayerStillInGame()
{
    // No local player (tag 0, or not a live player) means "still in the
    // game": there is nobody whose departure could end it.
    CPlayer* local = LivePlayer(LocalPlayerId);
    if (!local)
        return 1;
    return (local->PlayerFlags & kPlayerFlagLeftGame) ? 0 : 1;
}

int32_t CWorld::ProcessGameTurn(const TurnPacket& packet)
{
    SetFpuPrecision();
    // The victim searches' grid of creatures is made again from the
    // creatures' positions at the first search of every turn, whatever
    // moved them between turns.
    fight::ForgetCreatureGrid();
    const uint32_t turn = GetGameTurn();
    SetCurrentGameTurn(int32_t(turn));
    CSettings& settings = GetSettings();

    if (settings.Game.GameMode == 1 && turn == 2 && !TextWindowOpened) {
        TextWindowOpened = 1;
        if (GameManager && GameManager->PlayerInterface)
            GameManager->PlayerInterface->OpenTextWindow();
    }

    if (InDiagnosticWindow(settings, turn) &&
        (settings.TraceRandom || settings.TraceTurns || settings.TraceWorldLog)) {
        LogMessage("**** GameTurn %d ****\n", int32_t(turn));
        if (settings.TraceWorldLog)
            WriteWorldLog();
    }

    RunPacketCommands(packet);

    if (!GameOver) {
        CountDownTimedAreas();
        ExpirePendingWorldEvent();
        if (!(GameManager && GameManager->Paused)) {
            RunLevelTimeLimit();
            RunTriggerTrees();
            PostClockMessages();
            RunPayDays();
            Things.ProcessTurn();
            Map.UpdateAmbience();
            Rooms.ProcessTurn();
            Players.ProcessTurn();
            MessageQueue.ProcessTurn();
            PlaceGeneratedSpecial();
            ProcessTremors();
            ProcessBattles();
        }
    }
    // Domain rectangles as a reloaded game works them out from the tiles.
    WalkTagList<CPlayer>(Players.AllocatedList, &CPlayer::PlayerManagerNode, [](CPlayer* player) {
        if (player->OwnedAreaLostTile)
            player->RebuildOwnedArea();
    });
    // Room centres as a reloaded game works them out from the tiles.
    Rooms.RefreshChangedCentres();
    // The mesh as a reloaded game would build it from the tiles, before any
    // save (see RebuildIfEdited).
    if (Map.Navigation)
        Map.Navigation->RebuildIfEdited();
    // Tile lists in tag order before the turn's checksum and any save.
    Things.SortTileLists();

    return LocalPlayerStillInGame();
}
