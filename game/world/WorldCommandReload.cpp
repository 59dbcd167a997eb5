// The level reload (command 102) and the quick save and load (100, 101).
//
// The reload starts the running level again from its files on this game's
// definition tables: everything the level made (things, rooms, players, the
// map, the messages, the triggers, the research order) is shut down and
// made again, and the level's own state goes back to what a freshly
// attached world holds, so that nothing of the old run (battles whose
// members' tags now name new things, tremors, the game-over flag, the
// timers of the level-state block, the objectives) reaches the new one.
// The definition tables and the water and lava terrain ids they set stay.
#include "game/world/World.h"

#include <cstdio>
#include <cstring>

#include "game/bridge/Camera.h"
#include "game/bridge/EngineInterface.h"
#include "game/bridge/GameMessage.h"
#include "game/loop/CommunicationInterface.h"
#include "game/loop/GameManager.h"
#include "game/loop/TurnPacket.h"
#include "game/pc/PlayerInterface.h"
#include "library/FilePath.h"
#include "library/Log.h"
#include "library/Settings.h"
#include "library/TextConvert.h"
#include "sound/SpeechSystem.h"

namespace {

constexpr int32_t kMultiplayerGameMode = 3;
// The level name of the game settings: 64 wide characters.
constexpr int32_t kSettingsLevelNameLength = 64;

CPlayerInterface* PlayerInterfaceOf(CWorld& world)
{
    return world.GameManager ? world.GameManager->PlayerInterface : nullptr;
}

} // namespace

int32_t CWorld::CmdQuickSave(const PlayerCommand& command)
{
    return GetCommandPlayer(command) ? QuickSave() : 0;
}

int32_t CWorld::CmdQuickLoad(const PlayerCommand& command)
{
    return GetCommandPlayer(command) ? QuickLoad() : 0;
}

int32_t CWorld::CmdReloadLevel(const PlayerCommand& command)
{
    return GetCommandPlayer(command) ? ReloadLevel() : 0;
}

int32_t CWorld::ReloadLevel()
{
    CSettings& settings = GetSettings();
    if (settings.Game.GameMode == kMultiplayerGameMode)
        return 0;
    // The level name comes from the settings (a saved game or the command
    // line may have put it there): it must be a plain file name.
    char levelName[kSettingsLevelNameLength + 1] = {};
    if (WideToNarrow(settings.Game.GetLevelName(), levelName, int(sizeof levelName)) != 1 ||
        !IsPlainFileName(levelName)) {
        LogMessage("Unable to load level, %s: a level name is a plain file name\n", levelName);
        return 0;
    }
    char path[kMaxPath];
    if (std::snprintf(path, sizeof path, "%sMaps\\%s.vwd", settings.Paths.EditorPath, levelName) >=
        int(sizeof path)) {
        LogMessage("Unable to load level, %s: its path does not fit\n", levelName);
        return 0;
    }

    GetSpeechSystem().FlushAll();
    GetSoundSystem()->FlushBanks();
    if (GameManager) {
        GameManager->GameTurn = 1;
        GameManager->LevelChanged = 1;
    }
    Status |= kWorldLoadingLevel;
    CPlayerInterface* playerInterface = PlayerInterfaceOf(*this);
    if (playerInterface)
        playerInterface->SetFlagBit0(0);
    // The picture stays on the screen while the level reads; its surface
    // is not needed for that.
    ShowLoadingScreen();
    FreeLoadingScreen();
    if (ResearchOrder.IsOpen())
        ResearchOrder.Close();
    Things.Shutdown();
    Rooms.DestroyAllRooms();
    Players.Shutdown();
    Map.Close();
    MessageQueue.Shutdown();
    ReleaseTriggers();
    Status &= uint8_t(~kWorldOpened);
    ResetTagHint();
    GameSeed = 1;
    BuildCommandTable(WorldCommandList);
    BuildLevelVariableTable(LevelVariableList);
    LevelSoundCategory = 0;
    if (!Players.Init(this) || !Things.Init(this) || !Rooms.Init(this) || !MessageQueue.Init(this)) {
        Status &= uint8_t(~kWorldLoadingLevel);
        return 0;
    }

    // The level's own state, as a freshly attached world has it; the local
    // player's tag is kept.
    for (InvasionParty& party : InvasionParties)
        party = InvasionParty{};
    std::memset(InvasionPartyCount, 0, sizeof InvasionPartyCount);
    NumberOfSacrificeCombinations = 0;
    for (WorldSacrifice& combination : SacrificeCombinations)
        combination = WorldSacrifice{};
    for (int32_t i = 0; i < kTimedAreaCount; ++i) {
        TimedAreas[i] = TimedAreaRect{};
        TimedAreaKeys[i] = 0;
        TimedAreaCounters[i] = 0;
    }
    std::memset(CreatureOnLevelStorage, 0, sizeof CreatureOnLevelStorage);
    PendingEvent = PendingWorldEvent{};
    ResetBattles();
    for (CTremor& tremor : Tremors)
        tremor = CTremor{};
    GameOver = 0;
    TimeToPlaceNextGeneratedSpecial = 0;
    CurrentNoOfGeneratedSpecialsOnLevel = 0;
    HornedReaperTypeId = 0;
    LevelOptionByte = uint8_t((LevelOptionByte | kLevelOptionAnger | kLevelOptionAllMessages | kLevelOptionBit2) &
                              ~kLevelOptionTimeUp);
    LevelScore = 0;
    LevelScoreSet = 0;
    LevelTimeLimit = 0;
    NumberOfNonUniqueCreatureDescriptors = 0;
    bContinualHeroInvasion = 0;
    SpecialInfoPlayerId = 0;
    SpecialInfoMaximumSlaps = -1;
    SpecialInfoNextRoomTypeId = 0;
    for (LevelObjective& objective : LevelObjectives)
        objective = LevelObjective{};

    if (!ResearchOrder.Init(this)) {
        Status &= uint8_t(~kWorldLoadingLevel);
        return 0;
    }
    Status |= kWorldOpened;
    if (playerInterface)
        playerInterface->StartPlay();
    Status |= kWorldLoadingLevel;
    // The level checksum names the level's files, summed when the level was
    // first loaded; reading the same files again must not count them twice,
    // so the reloaded level checksums as the freshly loaded one did.
    const uint32_t levelChecksum = LevelChecksum;
    const int32_t loaded = LoadResourceLevel(path);
    LevelChecksum = levelChecksum;
    if (!loaded || !Map.Opened) {
        LogMessage("Unable to load level, %s\n", levelName);
        Status &= uint8_t(~kWorldLoadingLevel);
        return 0;
    }
    if (playerInterface)
        playerInterface->LocalPlayer = LocalPlayerId;
    Status &= uint8_t(~kWorldLoadingLevel);
    if (!FinishLevelLoad())
        return 0;
    CEngineInterface* engine = GameManager ? GameManager->Engine : nullptr;
    if (engine) {
        if (CCamera* camera = engine->GetCamera())
            camera->SetPosition(CFixedVector{});
    }
    GameMessage start;
    start.Param1 = 1;
    start.Id = kMessageLevelStart;
    SendEngineMessage(start);
    if (GameManager && GameManager->TurnSource)
        GameManager->TurnSource->ResetTurnClock();
    if (playerInterface)
        playerInterface->SetFlagBit0(1);
    return 1;
}
