// The guard post and the hero gate: the post's corner flags, which stand
// raised while the post is guarded, the guards sent away when the post
// changes, the bounds the fight code reads; the gate's entrance tile and
// the navigation shape of its large form.
//
// Positions in world units (4096 a tile); angles in 2048ths of a turn.
#include <cstdint>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomChain.h"
#include "game/rooms/RoomManager.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/SineTable.h"

namespace {

constexpr uint8_t kObjectCornerFlag = 70;
constexpr int32_t kFlagRaised = 33;
constexpr int32_t kFlagLowered = 0;
constexpr int32_t kGuardJob = 6;
constexpr int32_t kStateGuardBlocked = 99;
constexpr int32_t kFlagRadius = 2090;   // world units from the tile's centre
// A tile's room-part bits lie inside the mask of a corner when it has no
// same-room neighour on that corner's two sides and diagonal: NE, SE, SW,
// NW.
constexpr uint8_t kCornerMasks[4] = {248, 227, 143, 62};
// The large gate's tiles (in chain order) that take navigation shape 3.
constexpr bool kGateShapeTile[16] = {true, false, true, true, false, true, true, false,
                                     true, true, false, true, true, false, true, false};

CWorld* GuardWorld()
{
    return OpenRoomManager ? OpenRoomManager->World : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// The guard post.

int32_t CRoom::IsGuarded() const
{
    if (CreatureList != 0)
        return 1;
    const CPlayer* owner = GetOwner();
    if (!owner)
        return 0;
    bool away = false;
    WalkTagList<CThing>(owner->ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        if (away || thing->Type != kThingCreature)
            return;
        const CCreature* creature = static_cast<CCreature*>(thing);
        away = creature->State.ReturnToJobId == kGuardJob && creature->State.ReturnRoomTagId == TagId;
    });
    return away ? 1 : 0;
}

int32_t CRoom::ProcessGuardPostTurn()
{
    CWorld* world = GuardWorld();
    if (world && ((uint32_t(TagId) + world->GetGameTurn()) & 3) == 0) {
        const int32_t state = IsGuarded() ? kFlagRaised : kFlagLowered;
        WalkTagList<CObject>(ThingList, &CObject::AutoPlacedObjectNode, [&](CObject* object) {
            if (object->TypeId == kObjectCornerFlag)
                object->SetState(state);
        });
    }
    AngerMixedCompany();
    return 1;
}

void CRoom::EmptyGuardPost()
{
    // Leaving the guards' group takes a creature out of the list; one that
    // stays listed (its state change refused, or a group that keeps it) is
    // taken out here, so that the loop ends.
    for (int32_t guard = 0; CreatureList != 0 && guard < kTagIdCount; ++guard) {
        CCreature* creature = LiveCreatureOfTag(CreatureList);
        if (!creature) {
            CreatureList = 0;
            break;
        }
        creature->SetState(kStateGuardBlocked);
        if (CreatureList == creature->TagId)
            RemoveCreature(creature);
    }
}

void CRoom::FurnishGuardPost()
{
    CWorld* world = GuardWorld();
    if (!world || !OpenMap || !OpenMap->Opened)
        return;
    std::vector<std::pair<int32_t, int32_t>> tiles;
    ForEachRoomTile(*this, [&](int32_t x, int32_t y) { tiles.emplace_back(x, y); });
    for (const auto& [x, y] : tiles) {
        const uint8_t part = OpenMap->GetMapElement(uint32_t(x), uint32_t(y))->NeighbourMask;
        for (int32_t k = 0; k < 4; ++k) {
            if (part & uint8_t(~kCornerMasks[k]))
                continue;
            const int32_t a = k * 512 + 268;
            const CFixedVector at{
                x * 4096 + 2048 + int32_t((int64_t(SineOf(a)) * kFlagRadius) >> 16),
                y * 4096 + 2048 - int32_t((int64_t(CosineOf(a)) * kFlagRadius) >> 16), 4096};
            CObject* flag = nullptr;
            if (!world->Things.CreateObject(kObjectCornerFlag, Owner, at, &flag) || !flag)
                continue;
            AddAutoPlacedObject(flag);
            flag->AutoPlaced = 1;
            flag->SetState(kFlagLowered);
        }
    }
}

int32_t CRoom::GetGuardArea(int32_t area[4]) const
{
    if (TypeId != 9)
        return 0;
    for (int32_t i = 0; i < 4; ++i)
        area[i] = Data[2 * i] | (Data[2 * i + 1] << 8);
    return 1;
}

// ---------------------------------------------------------------------------
// The hero gate.

void CRoom::InitHeroGate()
{
    Functional = 1;
    SetData32(kRoomDataEntranceTileX, 0);
    SetData32(kRoomDataEntranceTileY, 0);
}

void CRoom::OnHeroGateChangeSize()
{
    if (!OpenMap || !OpenMap->Opened)
        return;
    if (Size == 2) {
        if (!OpenMap->IsTileOnMap(FirstSlab[0], FirstSlab[1]))
            return;
        const MapElement* first = OpenMap->GetMapElement(FirstSlab[0], FirstSlab[1]);
        SetData32(kRoomDataEntranceTileX, first->NextRoomTile[0]);
        SetData32(kRoomDataEntranceTileY, first->NextRoomTile[1]);
        return;
    }
    if (Size != 16)
        return;
    int32_t i = 0;
    ForEachRoomTile(*this, [&](int32_t x, int32_t y) {
        if (i < 16 && kGateShapeTile[i])
            SetNavigationTileShape(x, y, 3);
        ++i;
    });
}

void CRoom::GetHeroGateEntrance(int32_t* column, int32_t* row) const
{
    if (column)
        *column = GetData32(kRoomDataEntranceTileX);
    if (row)
        *row = GetData32(kRoomDataEntranceTileY);
}
