// Getting paid: a creature owed its wage walks to the nearest treasury or
// heart of its player that holds gold, stands beside a pile and takes what
// it is owed from the pile's tile, keeping half of it as carried gold.
//
// Positions in world units (4096 a tile); distances compared squared in
// 4096ths (each square a 64-bit product shifted right by 12).
#include <cstdint>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/jobs/JobStates.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomChain.h"
#include "game/things/Thing.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "library/Random.h"

namespace {

constexpr int32_t kStateChoosePayRoom = 187;
constexpr int32_t kStateFacePile = 188;
constexpr int32_t kStateTakeWage = 189;
constexpr int32_t kStateArriving = 193;
constexpr int32_t kGroupPay = 20;
constexpr uint8_t kRoomTreasury = 1;
constexpr uint8_t kRoomHeart = 5;
constexpr uint8_t kObjectGoldPile = 3;
constexpr int32_t kThingObject = 2;
constexpr int32_t kAngerPay = 4;
constexpr int32_t kJobCasino = 9;
constexpr int32_t kSamplePaid = 202;
constexpr int32_t kMoveToPile = 0xE8;

// The points round a tile's centre (corner offsets), as pairs.
constexpr int32_t kEightPoints[8][2] = {{682, 682},   {2047, 682},  {3412, 682},  {682, 2047},
                                        {3412, 2047}, {682, 3412},  {2047, 3412}, {3412, 3412}};

uint64_t PlanarDistance(const CFixedVector& a, const CFixedVector& b)
{
    const int64_t dx = int64_t(a.x) - b.x;
    const int64_t dy = int64_t(a.y) - b.y;
    return uint64_t((dx * dx) >> 12) + uint64_t((dy * dy) >> 12);
}

// The treasury or heart of the creature's own player under it, or null.
CRoom* OwnPayRoomUnder(CWorld* world, const CCreature& creature)
{
    MapElement* under = world ? world->GetMapElementAtPoint(creature.Position) : nullptr;
    if (!under)
        return nullptr;
    if (!under->IsPlayersRoomOfType(kRoomTreasury, creature.PlayerId, 0) &&
        !under->IsPlayersRoomOfType(kRoomHeart, creature.PlayerId, 0))
        return nullptr;
    return under->GetRoom();
}

bool HoldsGoldPileOrNothing(const MapElement& tile)
{
    CObject* pile = nullptr;
    if (tile.FindObjectOfType(kObjectGoldPile, &pile))
        return true;
    CThing* any = nullptr;
    return tile.FindThingOfKind(kThingObject, &any) == 0;
}

} // namespace

int32_t CState::TryToGetPaid()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    if (c.IsDying() || c.PrisonOwner != 0)
        return 0;
    if ((c.Flags2 & kCreatureSkipNextPayment) || c.PaymentAttempts > 1 || c.PaymentNeeded == 0) {
        c.Flags2 &= ~kCreatureSkipNextPayment;
        return 0;
    }
    if (GetGroup() == kGroupPay || CurrentState == kStateArriving)
        return 0;
    SetState(kStateChoosePayRoom);
    return 0;
}

// State 187: the nearest reachable gold room, a tile with a pile (or an
// empty one) on it, and a walk to a point beside its centre.
template <>
int32_t CState::spJobState<187>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    CPlayer* owner = c.GetOwner();
    if (!owner)
        return 0;
    CRoom* best = nullptr;
    uint64_t bestDistance = 0;
    WalkTagList<CRoom>(owner->RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        // A treasury whatever its destroyed bit, a heart only while it
        // stands; either only with gold in it.
        const bool candidate = room->TypeId == kRoomTreasury || (room->TypeId == kRoomHeart && !room->IsDestroyed());
        if (!candidate || room->GetGoldTally() <= 0)
            return;
        const CFixedVector centre{room->NavigationPos[0] * 4096 + 2048, room->NavigationPos[1] * 4096 + 2048, 0};
        if (!CanMoveToPosition(centre, kMoveCheckAllDoors))
            return;
        const uint64_t d = PlanarDistance(c.Position, centre);
        if (!best || d < bestDistance) {
            best = room;
            bestDistance = d;
        }
    });
    if (!best || !OpenMap)
        return 0;

    CFixedVector start{};
    if (!best->GetRandomTilePosition(&start))
        return 0;
    const int32_t startColumn = start.x >> 12;
    const int32_t startRow = start.y >> 12;
    int32_t column = startColumn;
    int32_t row = startRow;
    bool found = false;
    for (int32_t step = 0; step <= best->Size; ++step) {
        const MapElement* tile = OpenMap->IsTileOnMap(uint32_t(column), uint32_t(row))
                                     ? OpenMap->GetMapElement(uint32_t(column), uint32_t(row))
                                     : nullptr;
        if (!tile)
            return 0;
        if (HoldsGoldPileOrNothing(*tile)) {
            found = true;
            break;
        }
        int32_t nextColumn = tile->NextRoomTile[0];
        int32_t nextRow = tile->NextRoomTile[1];
        if (nextColumn == 0 && nextRow == 0) {
            nextColumn = best->FirstSlab[0];
            nextRow = best->FirstSlab[1];
        }
        column = nextColumn;
        row = nextRow;
        if (column == startColumn && row == startRow)
            return 0;
    }
    if (!found)
        return 0;
    const uint32_t k = Random(8, &World->GameSeed, "PayStates", __LINE__);
    const int32_t x = column * 4096 + kEightPoints[k][0];
    const int32_t y = row * 4096 + kEightPoints[k][1];
    return InitMovementToPosition(x, y, kStateFacePile, kMoveToPile) ? 1 : 0;
}

// State 188: beside the pile, face the centre of the tile.
template <>
int32_t CState::spJobState<188>()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    if (!OwnPayRoomUnder(World, c))
        return 1;
    const CFixedVector centre{(c.Position.x >> 12) * 4096 + 2048, (c.Position.y >> 12) * 4096 + 2048, 0};
    if (c.TurnTowards(centre) == 0)
        SetState(kStateTakeWage);
    return 1;
}

// State 189: take what is owed from the tile's piles.
template <>
int32_t CState::spJobState<189>()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    CRoom* room = OwnPayRoomUnder(World, c);
    if (!room || c.PaymentNeeded == 0)
        return 0;
    const int32_t taken = room->TakeGoldFromTile(c.Position.x >> 12, c.Position.y >> 12, c.PaymentNeeded);
    if (taken == 0) {
        ++c.PaymentAttempts;
        return 0;
    }
    if (World)
        World->ShowValueEffect(c.PlayerId, c.Position, taken, 0);
    c.AddGold(taken / 2);
    c.AddPaymentNeeded(-taken);
    if (c.PaymentNeeded == 0)
        Anger.Clear(kAngerPay);
    c.PlaySample(kSamplePaid);
    if (c.TypeData)
        for (int32_t i = 0; i < c.TypeData->JobPreferenceCount; ++i)
            if (c.TypeData->GetJobEntry(i).JobId == kJobCasino)
                return TryJobCasino();
    return 0;
}
