// The crypt (room type 26): one creature lies beside its centre object and
// gives its owner the crypt power of its creature type; decorations are laid
// around the centre while it lies there.
//
// Per-type data (little-endian): 0 CryptObjectId, 2 CryptTileX, 4
// CryptTileY (16-bit each), 6 CryptReady (32-bit), 10 CryptCreatureId
// (16-bit), 12 CryptDecorationCount (32-bit), then what the laid creature
// raised, so that exactly that is taken back: 16 the player tag (16-bit, 0
// for nothing raised) and 18 the power index (8-bit).
// Positions in world units (4096 a tile); angles in 2048ths of a turn.
#include <cstdint>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomChain.h"
#include "game/rooms/RoomManager.h"
#include "game/rooms/RoomTypeSupport.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "game/world/WorldCommandSupport.h"
#include "library/Random.h"

namespace {

constexpr uint8_t kRoomCrypt = 26;
constexpr int32_t kDataObject = 0;
constexpr int32_t kDataTileX = 2;
constexpr int32_t kDataTileY = 4;
constexpr int32_t kDataReady = 6;
constexpr int32_t kDataCreature = 10;
constexpr int32_t kDataDecorations = 12;
constexpr int32_t kDataRaisedPlayer = 16;
constexpr int32_t kDataRaisedPower = 18;
constexpr uint8_t kObjectCentre = 142;
constexpr uint8_t kObjectDecoration = 143;
constexpr int32_t kObjectStateDecoration = 57;
constexpr int32_t kStateIdle = 1;
constexpr int32_t kStateTryCrypt = 277;
constexpr int32_t kCryptPowerCount = 18;

// The eight neighbours of a centre tile: N, NE, E, SE, S, SW, W, NW.
constexpr int32_t kAround[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};

using roomtype::TileAt;

CWorld* CryptWorld()
{
    return roomtype::World();
}

uint32_t WorldDraw(uint32_t range, int line)
{
    return roomtype::Draw(range, "Crypt", line);
}

uint16_t U16(const CRoom& room, int32_t offset)
{
    return uint16_t(room.Data[offset] | (room.Data[offset + 1] << 8));
}

void SetU16(CRoom& room, int32_t offset, uint16_t value)
{
    room.Data[offset] = uint8_t(value);
    room.Data[offset + 1] = uint8_t(value >> 8);
}

CCreature* LivingCreature(uint16_t tag)
{
    CCreature* creature = tag ? LiveCreatureOfTag(tag) : nullptr;
    return creature && !creature->IsDead() ? creature : nullptr;
}

std::vector<uint16_t> CreatureTags(const CRoom& room)
{
    std::vector<uint16_t> tags;
    WalkTagList<CCreature>(room.CreatureList, &CCreature::RoomNode,
                           [&](CCreature* creature) { tags.push_back(creature->TagId); });
    return tags;
}

} // namespace

int32_t GetCryptPowerIndex(uint8_t creatureType)
{
    static constexpr int8_t kPowers[46] = {
        -1, 9,  12, 17, 0,  17, 17, 4,  17, 17,   // 1..10
        17, 17, 8,  -1, 12, 10, 16, 14, 11, 2,    // 11..20
        9,  17, 6,  14, 16, 9,  -1, -1, 9,  16,   // 21..30
        9,  17, 17, 1,  17, 17, 8,  17, 17, 15,   // 31..40
        13, 5,  17, 7,  3,  -1,                   // 41..46
    };
    if (creatureType == 0 || creatureType > 45)
        return -1;
    return kPowers[creatureType - 1];
}

void CPlayer::ChangeCryptPower(int32_t index, int32_t change)
{
    if (index < 0 || index >= kCryptPowerCount)
        return;
    const int8_t value = int8_t(uint8_t(CryptPowersPeopleActive[index] + change));
    CryptPowersPeopleActive[index] = value < 0 ? 0 : value;
}

// --- Handlers ---

void CRoom::InitCrypt()
{
    for (uint8_t& byte : Data)
        byte = 0;
}

void CRoom::ResetCrypt()
{
    for (uint16_t tag : CreatureTags(*this))
        if (CCreature* creature = LiveCreatureOfTag(tag))
            creature->SetState(kStateTryCrypt);
    SetCryptCreature(0);
    ClearCryptDecorations();
}

void CRoom::FurnishCrypt()
{
    Functional = 0;
    CWorld* world = CryptWorld();
    bool found = false;
    ForEachRoomTile(*this, [&](int32_t x, int32_t y) {
        if (found)
            return;
        for (const auto& d : kAround) {
            const MapElement* tile = TileAt(x + d[0], y + d[1]);
            if (!tile || !tile->IsPlayersRoomOfType(kRoomCrypt, Owner, 0) || !tile->IsRoomPlacementTile())
                return;
        }
        found = true;
        CObject* centre = nullptr;
        if (world && world->Things.CreateObject(kObjectCentre, Owner, CFixedVector{x * 4096 + 2048, y * 4096 + 2048, 0},
                                                &centre) &&
            centre) {
            AddAutoPlacedObject(centre);
            centre->AutoPlaced = 1;
            SetU16(*this, kDataObject, centre->TagId);
            SetU16(*this, kDataTileX, uint16_t(x));
            SetU16(*this, kDataTileY, uint16_t(y));
            SetData32(kDataReady, 1);
        }
    });
    Functional = 1;
}

// --- The laid creature ---

uint16_t CRoom::GetOccupantTag() const
{
    return TypeId == kRoomCrypt ? U16(*this, kDataCreature) : 0;
}

CObject* CRoom::GetCryptCentreObject() const
{
    if (TypeId != kRoomCrypt)
        return nullptr;
    CObject* centre = LiveObjectOfTag(U16(*this, kDataObject));
    return centre && !centre->IsDead() && centre->TypeId == kObjectCentre ? centre : nullptr;
}

void CRoom::SetCryptCreature(int32_t newTag)
{
    if (TypeId != kRoomCrypt)
        return;
    const uint16_t previous = U16(*this, kDataCreature);
    const uint16_t raisedFor = U16(*this, kDataRaisedPlayer);
    const int32_t raisedPower = Data[kDataRaisedPower];
    // The new tag first: the clearing below sends the room's creatures away,
    // and their exits come back here.
    SetU16(*this, kDataCreature, uint16_t(newTag));
    SetU16(*this, kDataRaisedPlayer, 0);
    Data[kDataRaisedPower] = 0;
    if (previous != 0)
        ClearCryptDecorations();
    // Exactly what was raised is taken back, whether or not the creature
    // still lives.
    if (raisedFor != 0)
        if (CPlayer* player = worldcommand::LivePlayerTag(raisedFor))
            player->ChangeCryptPower(raisedPower, -1);
    CCreature* laid = LivingCreature(uint16_t(newTag));
    if (!laid || !laid->TypeData)
        return;
    const int32_t power = GetCryptPowerIndex(laid->TypeId);
    CPlayer* owner = laid->GetOwner();
    if (power < 0 || !owner)
        return;
    owner->ChangeCryptPower(power, +1);
    SetU16(*this, kDataRaisedPlayer, owner->TagId);
    Data[kDataRaisedPower] = uint8_t(power);
}

void CRoom::ClearDeadCryptCreature()
{
    const uint16_t tag = GetOccupantTag();
    if (tag != 0 && !LivingCreature(tag))
        SetCryptCreature(0);
}

// --- Decorations ---

void CRoom::AddCryptDecorations(int32_t n)
{
    CWorld* world = CryptWorld();
    const int32_t baseX = int32_t(U16(*this, kDataTileX)) * 4096 - 4096;
    const int32_t baseY = int32_t(U16(*this, kDataTileY)) * 4096 - 4096;
    for (int32_t i = 0; i < n; ++i) {
        int32_t dx = 0;
        int32_t dy = 0;
        // Redrawn while the point lies on the centre tile or the tile east
        // of it, where the laid creature is.
        do {
            dx = int32_t(WorldDraw(12288, __LINE__));
            dy = int32_t(WorldDraw(12288, __LINE__));
        } while (!(dx < 4096 || dy < 4096 || dy > 8192));
        CObject* decoration = nullptr;
        if (!world || !world->Things.CreateObject(kObjectDecoration, Owner, CFixedVector{baseX + dx, baseY + dy, 0},
                                                  &decoration) ||
            !decoration)
            continue;
        decoration->Angle = uint16_t(WorldDraw(2047, __LINE__) & 2047);
        decoration->SetState(kObjectStateDecoration);
        AddAutoPlacedObject(decoration);
        decoration->AutoPlaced = 1;
    }
    SetData32(kDataDecorations, GetData32(kDataDecorations) + n);
}

void CRoom::ClearCryptDecorations()
{
    CWorld* world = CryptWorld();
    std::vector<uint16_t> decorations;
    WalkTagList<CObject>(ThingList, &CObject::AutoPlacedObjectNode, [&](CObject* object) {
        if (object->TypeId == kObjectDecoration)
            decorations.push_back(object->TagId);
    });
    for (uint16_t tag : decorations) {
        CObject* object = LiveObjectOfTag(tag);
        if (!object || object->RoomId != TagId)
            continue;
        RemoveAutoPlacedObject(object);
        if (world)
            world->Things.DestroyObject(tag);
    }
    SetData32(kDataDecorations, 0);
    for (uint16_t tag : CreatureTags(*this)) {
        CCreature* creature = LiveCreatureOfTag(tag);
        if (!creature)
            continue;
        creature->SetState(kStateIdle);
        if (creature->RoomId != 0)
            if (CRoom* room = worldcommand::LiveRoom(creature->RoomId))
                room->RemoveCreature(creature);
    }
}
