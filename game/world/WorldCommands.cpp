#include "game/world/World.h"

#include "game/bridge/EngineInterface.h"
#include "game/loop/GameManager.h"
#include "game/loop/TurnPacket.h"
#include "game/players/Player.h"
#include "library/Settings.h"

namespace {

constexpr int32_t kMultiplayerGameMode = 3;
// The lowest player number of an Umbrex player (1 is the hero side, 2 the
// neutral player).
constexpr int32_t kFirstUmbrexPlayer = 3;

// The types a multiplayer turn packet may not carry: terrain changes, the
// cheats (but the reveal of 75, which acts only on its own machine) and the
// quick save and load. Nothing issues them in a multiplayer game.
bool IsRefusedInMultiplayer(int32_t type)
{
    return type == 43 || (type >= 66 && type <= 74) || (type >= 76 && type <= 85) || type == 100 || type == 101;
}

} // namespace

void CWorld::BuildCommandTable(const WorldCommandEntry* list)
{
    for (WorldCommandHandler& entry : CommandTable)
        entry = nullptr;
    if (!list)
        return;
    for (const WorldCommandEntry* record = list; record->Type != 0; ++record) {
        // A list record outside the table is a fault of the list; it is
        // skipped rather than written past the table.
        if (uint32_t(record->Type) < uint32_t(kWorldCommandCount))
            CommandTable[record->Type] = record->Handler;
    }
}

void CWorld::BuildLevelVariableTable(const LevelVariableEntry* list)
{
    for (LevelVariableSetter& entry : LevelVariableTable)
        entry = nullptr;
    if (!list)
        return;
    for (const LevelVariableEntry* record = list; record->Id != 0; ++record) {
        if (uint32_t(record->Id) < uint32_t(kLevelVariableCount))
            LevelVariableTable[record->Id] = record->Setter;
    }
}

int32_t CWorld::HandlesCommand(int32_t type)
{
    if (type == kOutOfSyncCommandType)
        return 1;
    if (uint32_t(type) >= uint32_t(kWorldCommandCount))
        return 0;
    return CommandTable[type] != nullptr ? 1 : 0;
}

CPlayer* CWorld::GetCommandPlayer(const PlayerCommand& command)
{
    // Only a player the level made live acts: the tag must be alive and be
    // one of the manager's list (at most seven), whatever else it names.
    if (!IsTagAlive(command.Player))
        return nullptr;
    CPlayer* found = nullptr;
    WalkTagList<CPlayer>(Players.AllocatedList, &CPlayer::PlayerManagerNode, [&](CPlayer* player) {
        if (player->TagId == command.Player)
            found = player;
    });
    return found;
}

int32_t CWorld::IsPacketCommandAllowed(const PlayerCommand& command)
{
    if (GetSettings().Game.GameMode != kMultiplayerGameMode)
        return 1;
    if (IsRefusedInMultiplayer(command.Type))
        return 0;
    // A command without a live player is refused by its handler.
    const CPlayer* player = GetCommandPlayer(command);
    return player && player->Number < kFirstUmbrexPlayer ? 0 : 1;
}

int32_t CWorld::RunPacketCommand(const PlayerCommand& command)
{
    // Compared unsigned: a negative type names no handler.
    if (uint32_t(command.Type) >= uint32_t(kWorldCommandCount))
        return 0;
    WorldCommandHandler handler = CommandTable[command.Type];
    if (!handler || !IsPacketCommandAllowed(command))
        return 0;
    return (this->*handler)(command);
}

int32_t CWorld::ExecuteCommand(const PlayerCommand& command)
{
    // The engine side acts first on the types it claims (camera and view
    // commands on this machine); its answer does not change the world's.
    if (GameManager && GameManager->Engine && GameManager->Engine->HandlesWorldMessage(command.Type))
        GameManager->Engine->ProcessWorldMessage(command);
    if (uint32_t(command.Type) >= uint32_t(kWorldCommandCount))
        return 0;
    WorldCommandHandler handler = CommandTable[command.Type];
    // Game logic runs alike on every machine, so this route knows no
    // multiplayer refusals.
    if (!handler)
        return 0;
    return (this->*handler)(command);
}

int32_t StampCommandSender(CWorld& world, PlayerCommand& command, int32_t position)
{
    if (position < 0 || position > kPlayerCount - kFirstUmbrexPlayer)
        return 0;
    CPlayer* player = world.FindLivePlayerByNumber(position + kFirstUmbrexPlayer);
    if (!player)
        return 0;
    command.Player = player->TagId;
    return 1;
}

void CWorld::OnLevelVariable(const LevelVariableRecord& record)
{
    if (uint32_t(record.Id) >= uint32_t(kLevelVariableCount))
        return;
    LevelVariableSetter setter = LevelVariableTable[record.Id];
    if (setter)
        (this->*setter)(record);
}
