// Research: a creature walks to a library of its player while there is
// something to research, picks a free desk or bookcase (or a floor point),
// walks there, faces the furniture and plays its research action a random
// number of times, then picks again. The research points themselves come
// from the research group's per-turn handler.
//
// Job data: SpotX, SpotY (world units: the chosen furniture's position or
// floor point), LastX, LastY (the creature's position on the previous
// turn). Angles 2048 to a turn; 16.16 sines.
#include <cstdint>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/jobs/JobStates.h"
#include "game/jobs/WorkerJobs.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/Random.h"
#include "library/SineTable.h"

namespace {

constexpr uint8_t kRoomLibrary = 6;
constexpr uint8_t kObjectDesk = 58;
constexpr uint8_t kObjectBookCase = 64;
constexpr int32_t kStateIdle = 1;
constexpr int32_t kStateChooseSpot = 53;
constexpr int32_t kStateAtSpot = 54;
constexpr int32_t kStateResearchAtFurniture = 56;
constexpr int32_t kStateResearchElsewhere = 57;
constexpr int32_t kStateAfterCheer = 61;
constexpr int32_t kInstanceResearch = 29;
constexpr int32_t kInstanceCheer = 35;
constexpr int32_t kInstanceIdle = 43;
constexpr int32_t kAnimationCheer = 8;
constexpr int32_t kDeskStateWorking = 26;

constexpr int32_t kSpotX = StateData::kJobFieldsStart;        // 20
constexpr int32_t kSpotY = StateData::kJobFieldsStart + 4;    // 24
constexpr int32_t kLastX = StateData::kJobFieldsStart + 8;    // 28
constexpr int32_t kLastY = StateData::kJobFieldsStart + 12;   // 32

// The library of the creature's own player under it (no allies), or null.
CRoom* OwnLibraryUnder(CWorld* world, const CCreature& creature)
{
    MapElement* tile = world ? world->GetMapElementAtPoint(creature.Position) : nullptr;
    if (!tile || !tile->IsPlayersRoomOfType(kRoomLibrary, creature.PlayerId, 0))
        return nullptr;
    return tile->GetRoom();
}

CRoom* RoomUnderCreature(CWorld* world, const CCreature& creature)
{
    MapElement* tile = world ? world->GetMapElementAtPoint(creature.Position) : nullptr;
    return tile && tile->GetRoomTag() != 0 ? tile->GetRoom() : nullptr;
}

CObject* FurnitureOn(const MapElement* tile, uint8_t type)
{
    CObject* found = nullptr;
    return tile && tile->FindObjectOfType(type, &found) ? found : nullptr;
}

} // namespace

int32_t CState::TryJobResearch()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    CPlayer* owner = c.GetOwner();
    if (!owner || owner->ResearchPoint == 0)
        return 0;
    CRoom* library = nullptr;
    if (!owner->FindLibraryForResearch(c.Position, &library, &c) || !library)
        return 0;
    return CreatureInitMovement(library, kStateChooseSpot, kMoveCheckAllDoors) ? 1 : 0;
}

// State 53: choose a spot and walk to it.
template <>
int32_t CState::spJobState<53>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    if (Age == 1)
        c.StopNavigation();
    CPlayer* owner = c.GetOwner();
    if (!owner || owner->ResearchPoint == 0) {
        if (Age == 1)
            c.StartInstance(kInstanceIdle, 0, 0, 0);
        return c.IsInstanceActive() ? 1 : 0;
    }
    // The library under the creature: its RoomId is unset when the library
    // could not take it in.
    CRoom* library = OwnLibraryUnder(World, c);
    if (!library)
        return 1;
    CObject* furniture = nullptr;
    CFixedVector point;
    if (library->FindResearchSpot(&c, &furniture, &point) != 1 || !furniture) {
        if (InitMovementToPosition(point.x, point.y, kStateAtSpot, kMoveCheckAllDoors)) {
            Data.SetI32(kSpotX, point.x);
            Data.SetI32(kSpotY, point.y);
        }
        return 1;
    }
    CFixedVector target = furniture->Position;
    const int32_t column = furniture->Position.x >> 12;
    const int32_t row = furniture->Position.y >> 12;
    MapElement* tile = World->GetMapElement(column, row);
    int32_t side = 0;
    if (tile && tile->GetRoomWallSides(&side) && side >= 0 && side < 4) {
        // A quarter of a tile off the wall.
        target.x = column * 4096 + 2048 + kSideOffsets[side][0] * 4096 / 4;
        target.y = row * 4096 + 2048 + kSideOffsets[side][1] * 4096 / 4;
    } else {
        const uint32_t furnitureHalf = furniture->TypeData ? furniture->TypeData->Width / 2u : 0u;
        const uint32_t creatureHalf = c.TypeData ? c.TypeData->Width / 2u : 0u;
        const int64_t r = int64_t(furnitureHalf + creatureHalf);
        int32_t angle = furniture->Angle;
        if (furniture->TypeId == kObjectBookCase && furniture->KindU8(0) == 2 &&
            Random(2, &World->GameSeed, "ResearchStates", __LINE__) != 0)
            angle = (angle - 1024) & 2047;
        target.x = furniture->Position.x + int32_t((SineOf(angle) * r) >> 16);
        target.y = furniture->Position.y + int32_t((-(CosineOf(angle) * r)) >> 16);
    }
    if (InitMovementToPosition(target.x, target.y, kStateAtSpot, kMoveCheckAllDoors)) {
        Data.SetI32(kSpotX, furniture->Position.x);
        Data.SetI32(kSpotY, furniture->Position.y);
    }
    return 1;
}

void CState::GetResearchSpotTile(int32_t* column, int32_t* row) const
{
    *column = Data.I32(kSpotX) / 4096;
    *row = Data.I32(kSpotY) / 4096;
}

// State 54: at the spot, face the furniture and start researching.
template <>
int32_t CState::spJobState<54>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    const int32_t column = Data.I32(kSpotX) >> 12;
    const int32_t row = Data.I32(kSpotY) >> 12;
    MapElement* tile = World->GetMapElement(column, row);
    CObject* furniture = FurnitureOn(tile, kObjectBookCase);
    if (!furniture)
        furniture = FurnitureOn(tile, kObjectDesk);
    if (!furniture)
        return SetState(kStateChooseSpot) ? 1 : 0;
    if (c.TurnTowards(furniture->Position) != 0)
        return 1;
    int32_t side = 0;
    const bool edge = tile && (tile->IsRoomPlacementTile() || tile->GetRoomWallSides(&side));
    const int32_t next = edge ? kStateResearchAtFurniture : kStateResearchElsewhere;
    const int32_t n = edge ? 7 : 3;
    const int32_t count = n + int32_t(Random(uint32_t(n), &World->GameSeed, "ResearchStates", __LINE__));
    if (c.StartInstanceWithPlayCount(kInstanceResearch, count))
        SetState(next);
    return 1;
}

// States 56 and 57: researching.
int32_t CState::ResearchAtSpot(int32_t stateId)
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    const CFixedVector spot{Data.I32(kSpotX), Data.I32(kSpotY), 0};
    c.TurnTowards(spot);
    MapElement* tile = World->GetMapElement(spot.x >> 12, spot.y >> 12);
    CObject* desk = FurnitureOn(tile, kObjectDesk);
    if (desk && desk->GetState() == 0) {
        desk->ObjectFlagWord |= kObjectInUse;
        desk->SetState(kDeskStateWorking);
    } else if (CObject* bookcase = FurnitureOn(tile, kObjectBookCase)) {
        bookcase->ObjectFlagWord |= kObjectInUse;
    }
    // Pushed or slapped off the spot: the action stops at once.
    if (Age > 1 && c.IsInstanceActive() && (c.Position.x != Data.I32(kLastX) || c.Position.y != Data.I32(kLastY)))
        c.CancelInstance();
    Data.SetI32(kLastX, c.Position.x);
    Data.SetI32(kLastY, c.Position.y);
    CRoom* room = RoomUnderCreature(World, c);
    if (c.IsInstanceActive()) {
        if (stateId == kStateResearchElsewhere && room) {
            CObject* furniture = nullptr;
            CFixedVector point;
            if (room->FindResearchSpot(&c, &furniture, &point) == 1 && SetState(kStateChooseSpot) &&
                c.IsInstanceActive())
                c.CancelInstance();
        }
        return 1;
    }
    if (room && room->ContainsEnemyOfCreature(&c)) {
        CPlayer* owner = c.GetOwner();
        CRoom* other = nullptr;
        const int32_t units = c.TypeData ? c.TypeData->RoomValue : 0;
        if (owner && owner->FindBestRoomForCreature(kRoomLibrary, units, c.Position, &other, &c) && other &&
            other != room)
            return 0;
    }
    return SetState(kStateChooseSpot) ? 1 : 0;
}

template <>
int32_t CState::spJobState<56>()
{
    return ResearchAtSpot(kStateResearchAtFurniture);
}

template <>
int32_t CState::spJobState<57>()
{
    return ResearchAtSpot(kStateResearchElsewhere);
}

// State 59: disturbed in the library; spur the nearest idle room mate on,
// then walk to a random place of the room and choose a spot again.
template <>
int32_t CState::spJobState<59>()
{
    if (!Creature || !World)
        return 0;
    if (SpurRoomMate())
        return 1;
    CCreature& c = *Creature;
    if (CRoom* room = RoomUnderCreature(World, c)) {
        CFixedVector point;
        if (room->GetRandomTilePosition(&point))
            InitMovementToPosition(point.x, point.y, kStateChooseSpot, kMoveCheckAllDoors);
    }
    return 1;
}

// State 60: the cheer for a finished research item.
template <>
int32_t CState::spJobState<60>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    if (Age == 1 && c.IsInstanceActive())
        c.CancelInstance();
    if (!c.TypeData || !c.TypeData->HasAnimation(kAnimationCheer))
        return 0;
    if (c.IsInstanceActive())
        return 1;
    const int32_t count = 1 + int32_t(Random(2, &World->GameSeed, "ResearchStates", __LINE__));
    if (!c.StartInstanceWithPlayCount(kInstanceCheer, count))
        return 0;
    SetState(kStateIdle);
    SetState(kStateAfterCheer);
    return 1;
}

// State 61: after the cheer, back to research while there is some.
template <>
int32_t CState::spJobState<61>()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    if (c.IsInstanceActive())
        return 1;
    CPlayer* owner = c.GetOwner();
    if (!owner || owner->ResearchPoint == 0)
        return 0;
    SetState(kStateChooseSpot);
    return 1;
}

// State 62: the library changed under the researcher.
template <>
int32_t CState::spJobState<62>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    if (c.IsInstanceActive())
        c.CancelInstance();
    if (Age == 1)
        return 1;
    if (!OwnLibraryUnder(World, c))
        return 0;
    SetState(kStateChooseSpot);
    return 1;
}
