// The crypt job: a creature walks to its owner's crypt and lies on the tile
// east of the centre object, which gives its owner the crypt power of its
// type; another one that finds the crypt taken waits while the crypt holds
// decorations.
//
// Positions in world units (4096 a tile); angles in 2048ths of a turn.
#include <cstdint>

#include "game/creatures/Creature.h"
#include "game/jobs/JobStates.h"
#include "game/rooms/Room.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "game/world/WorldCommandSupport.h"

namespace {

constexpr uint8_t kRoomCrypt = 26;
constexpr int32_t kStateGoToCrypt = 274;
constexpr int32_t kStateLieInCrypt = 275;
constexpr int32_t kStateWaitAtCrypt = 276;
constexpr int32_t kInstanceLie = 80;
constexpr int32_t kInstanceWait = 76;
constexpr int32_t kLyingAngle = 1536;
constexpr int32_t kDataTileX = 2;
constexpr int32_t kDataTileY = 4;
constexpr int32_t kDataDecorations = 12;

int32_t TileX(const CRoom& room) { return room.Data[kDataTileX] | (room.Data[kDataTileX + 1] << 8); }
int32_t TileY(const CRoom& room) { return room.Data[kDataTileY] | (room.Data[kDataTileY + 1] << 8); }

// Decorations a creature of the type lays out.
int32_t DecorationsOf(uint8_t type)
{
    switch (type) {
    case 2:
    case 26:
    case 31:
        return 20;
    case 13:
    case 37:
        return 1;
    case 21:
        return 40;
    case 29:
        return 10;
    default:
        return 0;
    }
}

// The owner's crypt under the creature, or null.
CRoom* CryptUnder(CWorld* world, const CCreature& creature)
{
    MapElement* tile = world ? world->GetMapElementAtPoint(creature.Position) : nullptr;
    if (!tile || !tile->IsPlayersRoomOfType(kRoomCrypt, creature.PlayerId, 0))
        return nullptr;
    CRoom* room = tile->GetRoom();
    return room && room->TypeId == kRoomCrypt ? room : nullptr;
}

// The walk to a free crypt's stand tile, which makes the creature the
// crypt's own: 1 when it set off.
int32_t MoveToFreeCrypt(CState& state, CRoom* crypt)
{
    if (!state.Creature || !crypt)
        return 0;
    // A laid creature that died without leaving keeps nobody out.
    crypt->ClearDeadCryptCreature();
    if (!crypt->GetCryptCentreObject() || crypt->GetOccupantTag() != 0)
        return 0;
    const int32_t x = (TileX(*crypt) + 1) * 4096 + 2048;
    const int32_t y = TileY(*crypt) * 4096 + 2048;
    if (!state.InitMovementToPosition(x, y, kStateLieInCrypt, kMoveCheckAllDoors))
        return 0;
    crypt->SetCryptCreature(state.Creature->TagId);
    return 1;
}

} // namespace

int32_t CState::TryJobCrypt()
{
    return SetState(kStateGoToCrypt) ? 1 : 0;
}

// State 274: to the crypt's stand tile, or wait while the crypt is taken.
int32_t CState::GoToCrypt()
{
    if (!Creature)
        return 0;
    CRoom* crypt = CryptUnder(World, *Creature);
    if (!crypt)
        return 0;
    if (MoveToFreeCrypt(*this, crypt))
        return 1;
    return crypt->GetData32(kDataDecorations) != 0 && SetState(kStateWaitAtCrypt) ? 1 : 0;
}

// State 275: lie beside the centre object.
int32_t CState::LieInCrypt()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    if (c.IsInstanceActive())
        return 1;
    CRoom* crypt = c.RoomId ? worldcommand::LiveRoom(c.RoomId) : nullptr;
    if (!crypt || crypt->TypeId != kRoomCrypt || !crypt->GetCryptCentreObject())
        return 0;
    if ((c.Position.x >> 12) != TileX(*crypt) + 1 || (c.Position.y >> 12) != TileY(*crypt))
        return SetState(kStateGoToCrypt) ? 1 : 0;
    if (c.Angle != kLyingAngle) {
        c.TurnToAngle(kLyingAngle);
        return 1;
    }
    const int32_t n = DecorationsOf(c.TypeId);
    if (n != crypt->GetData32(kDataDecorations))
        crypt->AddCryptDecorations(n);
    c.StartInstance(kInstanceLie, 0, 0, 0);
    return 1;
}

// State 276: wait at a taken crypt.
int32_t CState::WaitAtCrypt()
{
    if (!Creature)
        return 0;
    CRoom* crypt = CryptUnder(World, *Creature);
    if (!crypt)
        return 0;
    if (MoveToFreeCrypt(*this, crypt))
        return 1;
    if (!Creature->IsInstanceActive())
        Creature->StartInstance(kInstanceWait, 0, 0, 0);
    return 1;
}

// State 277: the crypt job again (a crypt's reset sends its creatures here).
template <>
int32_t CState::spJobState<277>()
{
    return TryJobCrypt();
}
