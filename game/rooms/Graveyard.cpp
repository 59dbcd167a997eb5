// The graveyard (room type 14): it keeps dead bodies; each body that rots
// away in it adds its decomposition to the room's store, and once the store
// reaches the level's threshold a creature of the room type's own creature
// type rises from a grave for the room's owner, while the owner's
// graveyards have capacity for more such creatures.
//
// Per-type data: DecomposeValue (unsigned 32-bit sum of decomposition
// points), EffectCounter (8-bit, turns until the next ambient effect).
// Positions in world units (4096 a tile).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/players/Player.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomChain.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/rooms/RoomTypeSupport.h"
#include "game/things/DeadBody.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/Random.h"

namespace {

constexpr uint8_t kRoomGraveyard = 14;
constexpr int32_t kDataDecompose = 0;
constexpr int32_t kDataEffectCounter = 4;
constexpr uint8_t kObjectGrave = 75;
constexpr int32_t kGraveHeight = 3584;
constexpr int32_t kGraveScale = 512;
constexpr int32_t kEffectRise = 312;
constexpr int32_t kStateRisen = 198;
constexpr int32_t kMessageRisen = 72;
constexpr uint32_t kTypeFlagGraveyardLimit = 1u << 23;
constexpr int32_t kVarDecomposeThreshold = 25;
constexpr int32_t kMaxScaledDecomposition = 65534;

// The eight neighbours of a grave spot: N, NE, E, SE, S, SW, W, NW.
constexpr int32_t kAround[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};

using roomtype::TileAt;

CWorld* GraveyardWorld()
{
    return roomtype::World();
}

uint32_t WorldDraw(uint32_t range, int line)
{
    return roomtype::Draw(range, "Graveyard", line);
}

// The dead bodies on a tile, by tag, so that a change of owner (which moves
// a body between lists) does not disturb the walk.
std::vector<uint16_t> BodyTagsOn(const MapElement& tile)
{
    std::vector<uint16_t> tags;
    uint16_t tag = tile.MapWhoHead;
    for (int32_t guard = 0; tag != 0 && guard < kTagIdCount; ++guard) {
        CThing* thing = IsTagAlive(tag) ? TagCast<CThing>(ThingTagTable[tag]) : nullptr;
        if (!thing)
            break;
        if (thing->Type == kThingDeadBody)
            tags.push_back(tag);
        tag = thing->MapWhoNode.Next;
    }
    return tags;
}

CDeadBody* LiveBody(uint16_t tag)
{
    return IsTagAlive(tag) ? TagCast<CDeadBody>(ThingTagTable[tag]) : nullptr;
}

std::vector<uint16_t> KeptBodyTags(const CRoom& room)
{
    std::vector<uint16_t> tags;
    WalkTagList<CDeadBody>(room.DeadBodyList, &CDeadBody::RoomNode,
                           [&](CDeadBody* body) { tags.push_back(body->TagId); });
    return tags;
}

bool IsGraveyardInterior(const MapElement* tile, uint16_t owner)
{
    return tile && tile->IsPlayersRoomOfType(kRoomGraveyard, owner, 0) && tile->IsRoomPlacementTile();
}

} // namespace

// --- Handlers ---

void CRoom::InitGraveyard()
{
    Data[kDataEffectCounter] = 0;
    Functional = 0;
}

void CRoom::ReleaseGraveyardBodies()
{
    // The list is read once: a body that cannot be taken out (a stale link)
    // must not keep the loop going.
    for (uint16_t tag : KeptBodyTags(*this)) {
        CDeadBody* body = LiveBody(tag);
        if (!body || body->RoomId != TagId)
            continue;
        RemoveDeadBody(body);
        body->SetOwner(NeutralPlayerId);
    }
}

void CRoom::OnGraveyardChangeSize()
{
    AdoptGraveyardBodies();
    int32_t interior = 0;
    ForEachRoomTile(*this, [&](int32_t x, int32_t y) {
        const MapElement* tile = TileAt(x, y);
        interior |= tile && tile->IsRoomPlacementTile() ? 1 : 0;
    });
    Functional = interior;
}

void CRoom::OnGraveyardChangeOwner()
{
    for (uint16_t tag : KeptBodyTags(*this)) {
        CDeadBody* body = LiveBody(tag);
        if (!body || body->RoomId != TagId || body->PlayerId == Owner)
            continue;
        // A body's change of owner would take it out of its room: it keeps
        // its place in the list and its capacity.
        body->RoomId = 0;
        body->SetOwner(Owner);
        body->RoomId = TagId;
    }
}

int32_t CRoom::ProcessGraveyardTurn()
{
    if (Data[kDataEffectCounter] != 0) {
        --Data[kDataEffectCounter];
        return 1;
    }
    Data[kDataEffectCounter] = uint8_t(GetTurnsPerSecond());
    const uint16_t effect = TypeData ? TypeData->EffectIds[0] : 0;
    if (effect != 0) {
        CFixedVector at{};
        GetRandomTilePosition(at, 1, 0);
        if (CWorld* world = GraveyardWorld())
            world->CreateEffectAt(effect, Owner, at, 0, nullptr);
    }
    return 1;
}

// --- Bodies ---

void CRoom::AdoptGraveyardBodies()
{
    std::vector<uint16_t> tags;
    ForEachRoomTile(*this, [&](int32_t x, int32_t y) {
        if (const MapElement* tile = TileAt(x, y))
            for (uint16_t tag : BodyTagsOn(*tile))
                tags.push_back(tag);
    });
    for (uint16_t tag : tags) {
        CDeadBody* body = LiveBody(tag);
        if (!body || body->PlayerId == Owner)
            continue;
        body->SetOwner(Owner);
        if (body->RoomId == 0 && !body->IsBeingDragged())
            AddDeadBody(body);
    }
}

void CRoom::DecomposeBody(CDeadBody* body)
{
    if (!body || TypeId != kRoomGraveyard)
        return;
    CWorld* world = GraveyardWorld();
    const CreatureTypeData* type = world ? world->GetCreatureType(body->CreatureTypeId) : nullptr;
    int32_t value = type ? type->Property86 : 0;
    if (body->Level != 1) {
        const int32_t scaled = GetLevelScaled(value, kLevelTableProperty86, body->Level);
        value = scaled < 1 ? 0 : std::min(scaled, kMaxScaledDecomposition);
    }
    // The store never wraps: a graveyard whose owner may raise nobody keeps
    // gathering.
    const uint32_t store = uint32_t(GetData32(kDataDecompose));
    const uint64_t sum = uint64_t(store) + uint32_t(value);
    SetData32(kDataDecompose, int32_t(uint32_t(std::min<uint64_t>(sum, UINT32_MAX))));
    CPlayer* owner = GetOwner();
    const GlobalVariables* globals = GetGlobalVariables();
    const uint32_t threshold = globals ? globals->GetU32(kVarDecomposeThreshold) : 0;
    if (owner && owner->CanRaiseGraveyardCreature() &&
        uint32_t(GetData32(kDataDecompose)) >= threshold) {
        SetData32(kDataDecompose, 0);
        RaiseGraveyardCreature();
    }
}

void CRoom::RaiseGraveyardCreature()
{
    const uint8_t type = TypeData ? TypeData->FurtherByte : 0;
    CWorld* world = GraveyardWorld();
    if (type == 0 || !world)
        return;
    std::vector<CObject*> graves;
    WalkTagList<CObject>(ThingList, &CObject::AutoPlacedObjectNode, [&](CObject* object) {
        if (object->TypeId == kObjectGrave)
            graves.push_back(object);
    });
    CFixedVector at{};
    if (!graves.empty())
        at = graves[WorldDraw(uint32_t(graves.size()), __LINE__)]->Position;
    else
        GetRandomTilePosition(at, 1, 0);
    CCreature* creature = nullptr;
    if (!world->Things.NewCreature(type, Owner, at, &creature) || !creature)
        return;
    world->CreateEffectAt(kEffectRise, creature->PlayerId, creature->Position, 0, nullptr);
    creature->SetState(kStateRisen);
    world->MessageQueue.AddMessage(kMessageRisen, Owner, creature->TagId, 0, 1);
}

int32_t CPlayer::CanRaiseGraveyardCreature()
{
    int64_t capacity = 0;
    WalkTagList<CRoom>(RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        if (room->TypeId == kRoomGraveyard)
            capacity += room->TotalCapacity;
    });
    int64_t risen = 0;
    WalkTagList<CThing>(ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        const CCreature* creature = TagCast<CCreature>(thing);
        if (creature && creature->TypeData && (creature->TypeData->TypeFlags & kTypeFlagGraveyardLimit) &&
            !thing->IsDead())
            ++risen;
    });
    return risen < capacity ? 1 : 0;
}

// --- Graves ---

void CRoom::FurnishGraveyard()
{
    CWorld* world = GraveyardWorld();
    if (!world)
        return;
    for (int32_t n = Size / 10; n > 0; --n) {
        CFixedVector spot{};
        if (!FindGraveSpot(spot))
            continue;
        const MapElement* tile = TileAt(spot.x >> 12, spot.y >> 12);
        if (!tile || !tile->IsRoomPlacementTile())
            continue;
        CObject* grave = nullptr;
        const CFixedVector at{spot.x, spot.y, kGraveHeight};
        if (!world->Things.CreateObject(kObjectGrave, Owner, at, &grave) || !grave)
            continue;
        AddAutoPlacedObject(grave);
        grave->AutoPlaced = 1;
        grave->RenderInfo.Scale = kGraveScale;
        grave->RenderInfo.SecondScale = kGraveScale;
    }
}

int32_t CRoom::FindGraveSpot(CFixedVector& out)
{
    std::vector<std::pair<int32_t, int32_t>> spots;
    ForEachRoomTile(*this, [&](int32_t x, int32_t y) {
        const MapElement* tile = TileAt(x, y);
        if (!tile || !tile->IsRoomPlacementTile())
            return;
        for (const auto& d : kAround)
            if (!IsGraveyardInterior(TileAt(x + d[0], y + d[1]), Owner))
                return;
        spots.emplace_back(x, y);
    });
    if (spots.empty())
        return 0;
    // A saved game's read draws nothing from the world's seed: the graves
    // it furnishes give way to the saved ones.
    const CWorld* world = GraveyardWorld();
    const bool reading = world && (world->Status & kWorldReadingSavedGame) != 0;
    const auto& [column, row] = spots[reading ? 0 : WorldDraw(uint32_t(spots.size()), __LINE__)];
    out = CFixedVector{column * 4096 + 2048, row * 4096 + 2048, 0};
    return 1;
}
