// A creature at a fixed place for a moment: dropped on a dungeon heart
// (71: a worker in the inner square is sacrificed for mana, others go to be
// paid or back to work), walking to its heart to salute it (72-74), and a
// creature showing itself on a front-end hero gate (159).
//
// Positions in world units (4096 a tile); distances compared squared in
// 4096ths (64-bit products shifted right by 12).
#include <cstdint>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/jobs/JobStates.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/things/Object.h"
#include "game/world/GlobalVariables.h"
#include "game/world/MapElement.h"
#include "game/world/Tag.h"
#include "game/world/UmbrexSpellType.h"
#include "game/world/World.h"

namespace {

constexpr int32_t kStateIdle = 1;
constexpr int32_t kStateWander = 11;
constexpr int32_t kStateFaceHeart = 73;
constexpr int32_t kStateSalute = 74;
constexpr int32_t kStateFacePile = 188;
constexpr int32_t kInstanceSalute = 27;
constexpr int32_t kInstanceShowA = 57;
constexpr int32_t kInstanceShowB = 35;
constexpr int32_t kAnimationSalute = 23;
constexpr int32_t kAnimationShowA = 28;
constexpr int32_t kAnimationShowB = 8;
constexpr uint8_t kRoomHeart = 5;
constexpr uint8_t kRoomFrontEndGate = 21;
constexpr uint8_t kHeartObject = 13;
constexpr uint8_t kSpellSacrifice = 4;
constexpr int32_t kSaluteEffectSlot = 0;      // room type effect 1 of the heart
constexpr int32_t kSaluteHeight = 4096;
constexpr int32_t kMoveToHeart = 0xE8;
constexpr uint64_t kHeartReach = 16777216;    // the heart object's reach, squared in 4096ths

int32_t TileCentre(int32_t tile)
{
    return tile * 4096 + 2048;
}

uint64_t PlanarDistance(const CFixedVector& a, const CFixedVector& b)
{
    const int64_t dx = int64_t(a.x) - b.x;
    const int64_t dy = int64_t(a.y) - b.y;
    return uint64_t((dx * dx) >> 12) + uint64_t((dy * dy) >> 12);
}

CObject* HeartObjectWithin(const CRoom& room, const CFixedVector& point)
{
    CObject* found = nullptr;
    WalkTagList<CObject>(room.ThingList, &CObject::AutoPlacedObjectNode, [&](CObject* object) {
        if (!found && object->TypeId == kHeartObject && PlanarDistance(object->Position, point) < kHeartReach)
            found = object;
    });
    return found;
}

// The owner's heart tile; false without an owner.
bool HeartTileOf(const CCreature& creature, int32_t& column, int32_t& row)
{
    const CPlayer* owner = creature.GetOwner();
    if (!owner)
        return false;
    uint16_t hc = 0;
    uint16_t hr = 0;
    owner->GetDungeonHeartPosition(&hc, &hr);
    column = hc;
    row = hr;
    return true;
}

} // namespace

// Dropped on a heart.
template <>
int32_t CState::spJobState<71>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    MapElement* tile = World->GetMapElementAtPoint(c.Position);
    if (!tile || !tile->IsRoomOfType(kRoomHeart))
        return 0;
    const bool worker = c.TypeData && (c.TypeData->TypeFlags & kCreatureTypeWorker);
    if (worker) {
        CRoom* room = tile->GetRoom();
        if (room && room->IsOutsideInnerSquare(c.Position.x >> 12, c.Position.y >> 12) == 0 &&
            HeartObjectWithin(*room, c.Position)) {
            // Without the sacrifice spell's definition there is no mana to
            // give back; the worker still goes.
            const UmbrexSpellType* spell = World->GetUmbrexSpellType(kSpellSacrifice);
            CPlayer* tileOwner = tile->GetOwner();
            if (spell && tileOwner)
                tileOwner->AddMana(spell->ManaCost);
            c.Flags &= ~kCreatureDeadBodyOnDestroy;
            c.RemoveGold(c.GoldHeld);
            c.Kill();
            return 0;
        }
        if (SetState(kStateWander))
            return 1;
    }
    return SetState(kStateFacePile) ? 1 : 0;
}

// Walking to a point two tiles from the heart tile, on the creature's side.
template <>
int32_t CState::spJobState<72>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    int32_t hc = 0;
    int32_t hr = 0;
    if (!HeartTileOf(c, hc, hr))
        return 0;
    const int32_t column = c.Position.x >> 12;
    const int32_t row = c.Position.y >> 12;
    const int32_t x = column < hc ? hc - 2 : hc + 2;
    const int32_t y = row < hr ? hr - 2 : hr + 2;
    return InitMovementToPosition(TileCentre(x), TileCentre(y), kStateFaceHeart, kMoveToHeart) ? 1 : 0;
}

// Turning to face the heart.
template <>
int32_t CState::spJobState<73>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    int32_t hc = 0;
    int32_t hr = 0;
    if (!HeartTileOf(c, hc, hr))
        return 0;
    if (c.TurnTowards(CFixedVector{TileCentre(hc), TileCentre(hr), 0}) == 0) {
        SetState(kStateIdle);
        SetState(kStateSalute);
    }
    return 1;
}

// The salute, with the heart's effect one second in.
template <>
int32_t CState::spJobState<74>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    if (Age == 1 && c.TypeData && c.TypeData->HasAnimation(kAnimationSalute))
        c.StartInstanceAt(kInstanceSalute, c.Position, 0, 0, 0);
    const GlobalVariables* globals = GetGlobalVariables();
    const int32_t perSecond = globals ? globals->GameTicksPerSecond() : 0;
    if (Age == perSecond) {
        const RoomDefinition* heartType = World->GetRoomType(kRoomHeart);
        int32_t hc = 0;
        int32_t hr = 0;
        if (heartType && heartType->EffectIds[kSaluteEffectSlot] != 0 && HeartTileOf(c, hc, hr)) {
            World->CreateEffectAt(heartType->EffectIds[kSaluteEffectSlot], c.PlayerId,
                                  CFixedVector{TileCentre(hc), TileCentre(hr), kSaluteHeight}, int16_t(c.Angle),
                                  nullptr);
        }
    }
    if (!c.IsInstanceActive())
        SetState(kStateIdle);
    return 1;
}

// Showing itself on a front-end hero gate of its player.
template <>
int32_t CState::spJobState<159>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    const MapElement* tile = World->GetMapElementAtPoint(c.Position);
    if (!tile || !tile->IsPlayersRoomOfType(kRoomFrontEndGate, c.PlayerId, 0))
        return 1;
    if (Age == 1)
        c.CancelInstance();
    if (c.IsInstanceActive())
        return 1;
    int32_t instance = 0;
    if (c.TypeData && c.TypeData->HasAnimation(kAnimationShowA))
        instance = kInstanceShowA;
    else if (c.TypeData && c.TypeData->HasAnimation(kAnimationShowB))
        instance = kInstanceShowB;
    if (instance == 0)
        return 0;
    return c.StartInstanceWithPlayCount(instance, 1) ? 1 : 0;
}
