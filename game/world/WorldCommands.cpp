#include "game/world/World.h"

#include "game/bridge/EngineInterface.h"
#include "game/loop/GameManager.h"
#include "game/loop/TurnPacket.h"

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

int32_t CWorld::ExecuteCommand(const PlayerCommand& command)
{
    // The engine side acts first on the types it claims (camera and view
    // commands on this machine); its answer does not change the world's.
    if (GameManager && GameManager->Engine && GameManager->Engine->HandlesWorldMessage(command.Type))
        GameManager->Engine->ProcessWorldMessage(command);
    if (uint32_t(command.Type) >= uint32_t(kWorldCommandCount))
        return 0;
    WorldCommandHandler handler = CommandTable[command.Type];
    if (!handler)
        return 0;
    return (this->*handler)(command);
}

void CWorld::OnLevelVariable(const LevelVariableRecord& record)
{
    if (uint32_t(record.Id) >= uint32_t(kLevelVariableCount))
        return;
    LevelVariableSetter setter = LevelVariableTable[record.Id];
    if (setter)
        (this->*setter)(record);
}
