#include "game/rooms/RoomDefinition.h"

#include "game/world/DefinitionRecords.h"
#include "game/world/World.h"

void RoomDefinition::Build(const uint8_t* callbackRecord, CWorld* world, CEngineInterface* /*engine*/)
{
    const uint8_t* v = callbackRecord + 4 * kRoomFlagCount;
    TypeId = v[kRoomIdOffset];
    DefinitionChecksum = CallbackRecordChecksum(callbackRecord, size_t(kRoomCallbackSize));
    // A room whose floor terrain the level has not defined (yet) is built no
    // further: its record keeps little more than its id and checksum.
    const uint8_t floor = v[kRoomTerrainKeyOffset];
    if (!world || !world->HasTerrainType(floor))
        return;
    FloorTerrainId = floor;
    OrderKey = v[kRoomOrderOffset];
}
