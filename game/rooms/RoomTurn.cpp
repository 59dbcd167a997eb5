// A room's turn: the room type's own turn first, then the work common to
// every room: the spark that runs along the border of an owned room, the
// turn stamp, the room's positioned sound and the slow regeneration of its
// health.
//
// Units: the spark's position is 0..4095 along one side of a tile, 800 a
// turn; world units are 4096 a tile.
#include <cstdint>

#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "sound/SoundSystem.h"

namespace {

constexpr int32_t kSparkEffect = 20;

// One entry of the spark walk: the tile tested (offsets from the spark's
// tile), the move taken and the edge the spark is on afterwards. Edges:
// 0 top, 1 right, 2 bottom, 3 left side of the tile.
struct SparkStep {
    int8_t TestColumn;
    int8_t TestRow;
    int8_t MoveColumn;
    int8_t MoveRow;
    int8_t NewEdge;
};

constexpr SparkStep kSparkWalk[4][4] = {
    {{1, 0, 0, 0, 1}, {1, -1, 1, 0, 0}, {0, -1, 1, -1, 3}, {0, 0, 1, 0, 0}},
    {{0, 1, 0, 0, 2}, {1, 1, 0, 1, 1}, {1, 0, 1, 1, 0}, {0, 0, 0, 1, 1}},
    {{-1, 0, 0, 0, 3}, {-1, 1, -1, 0, 2}, {0, 1, -1, 1, 1}, {0, 0, -1, 0, 2}},
    {{0, -1, 0, 0, 0}, {-1, -1, 0, -1, 3}, {-1, 0, -1, -1, 2}, {0, 0, 0, -1, 3}},
};

CWorld* TurnWorld()
{
    return OpenRoomManager ? OpenRoomManager->World : nullptr;
}

// A tile of this room owned by its owner; a tile off the map is not.
bool IsSparkTile(const CRoom& room, int32_t column, int32_t row)
{
    if (!OpenMap || !OpenMap->Opened || column < 0 || row < 0 || !OpenMap->IsTileOnMap(uint32_t(column), uint32_t(row)))
        return false;
    const MapElement* element = OpenMap->GetMapElement(uint32_t(column), uint32_t(row));
    return element->GetRoomTag() == room.TagId && element->GetOwnerTag() == room.Owner;
}

} // namespace

void CRoom::ResetSpark()
{
    SparkSlab[0] = FirstSlab[0];
    SparkSlab[1] = FirstSlab[1];
    SparkEdge = 3;
    SparkPosition = 0;
    SparkPositionUpdate = 800;
}

void CRoom::UpdateSpark()
{
    if (!TypeData || !(TypeData->Flags & kRoomFlagBorderSpark) || Owner == 0)
        return;
    SparkPosition += SparkPositionUpdate;
    if (SparkPosition >= 4096) {
        SparkPosition -= 4096;
        // Each repeat moves the spark one tile along a straight run of the
        // room, so a walk never takes more steps than the map is wide or
        // high.
        const int32_t limit = OpenMap ? int32_t(OpenMap->Width + OpenMap->Height) + 1 : 1;
        for (int32_t repeat = 0; repeat < limit; ++repeat) {
            const int32_t column = SparkSlab[0];
            const int32_t row = SparkSlab[1];
            const SparkStep* entries = kSparkWalk[SparkEdge & 3];
            int32_t taken = 3;
            for (int32_t i = 0; i < 3; ++i)
                if (!IsSparkTile(*this, column + entries[i].TestColumn, row + entries[i].TestRow)) {
                    taken = i;
                    break;
                }
            SparkSlab[0] = uint8_t(column + entries[taken].MoveColumn);
            SparkSlab[1] = uint8_t(row + entries[taken].MoveRow);
            SparkEdge = uint8_t(entries[taken].NewEdge);
            if (taken != 3)
                break;
        }
    }
    CWorld* world = TurnWorld();
    if (!world || (world->GetGameTurn() & 1) == 0)
        return;
    const int32_t along = SparkEdge < 2 ? SparkPosition : 4095 - SparkPosition;
    const int32_t p = along < 512 ? 512 : along > 3584 ? 3584 : along;
    const int32_t x = SparkSlab[0] * 4096;
    const int32_t y = SparkSlab[1] * 4096;
    CFixedVector at{0, 0, 4096};
    switch (SparkEdge & 3) {
    case 0:
        at.x = x + p;
        at.y = y + 512;
        break;
    case 1:
        at.x = x + 3584;
        at.y = y + p;
        break;
    case 2:
        at.x = x + p;
        at.y = y + 3584;
        break;
    default:
        at.x = x + 512;
        at.y = y + p;
        break;
    }
    world->CreateEffectAt(kSparkEffect, Owner, at, 0, nullptr);
}

int32_t CRoom::ProcessTurn()
{
    if (!OnProcessTurn())
        return 0;
    UpdateSpark();
    CWorld* world = TurnWorld();
    GameTickLastUpdated = world ? int32_t(world->GetGameTurn()) : GameTickLastUpdated;
    if (SoundHandle != 0)
        if (CSoundSystemInterface* sound = GetSoundSystem()) {
            const int32_t at[3] = {CentrePos[0] * 4096 + 2048, CentrePos[1] * 4096 + 2048, 0};
            SoundHandle = sound->MoveSound(SoundHandle, at);
        }
    const int32_t full = GetMaxHealthForSize(Size);
    if (Health < full && TypeData) {
        // The regeneration per turn, never past full health.
        const int64_t gap = int64_t(full) - Health;
        const int32_t amount = TypeData->HealthRegeneration > gap ? int32_t(gap) : TypeData->HealthRegeneration;
        ChangeHealth(Owner, amount);
    }
    return 1;
}
