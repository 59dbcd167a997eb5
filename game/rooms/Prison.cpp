// The prison: its door on the top edge with its lever, the door's closing
// by itself, taking prisoners in, letting them out and the skeletons that
// rise in it.
//
// Positions in world units (4096 a tile); counts in game turns.
#include <cstdint>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/players/Player.h"
#include "game/rooms/PrisonLoad.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomChain.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/MapInternal.h"
#include "game/world/World.h"
#include "library/Log.h"
#include "library/Random.h"
#include "sound/SoundSystem.h"

namespace {

constexpr uint8_t kRoomPrison = 11;
constexpr uint8_t kObjectDoor = 109;
constexpr uint8_t kObjectLever = 116;
// The prison's data bytes.
constexpr int32_t kSafeCapacity = 2;       // 16-bit
// The five 32-bit fields from here to kDoorOpen fill bytes 4 to 23 of Data. The one-byte count
// follows at 24, so a field cannot be widened without moving its neighbours.
constexpr int32_t kJailBroken = 4;
constexpr int32_t kDoorTileX = 8;
constexpr int32_t kDoorTileY = 12;
constexpr int32_t kActivation = kRoomDataPrisonActivation;
constexpr int32_t kDoorOpen = kRoomDataPrisonDoorOpen;
constexpr int32_t kAutoCloseCount = 24;    // 8-bit turns
constexpr int32_t kDoorOpening = 44;
constexpr int32_t kDoorClosing = 45;
constexpr int32_t kLeverOn = 46;
constexpr int32_t kLeverOff = 47;
constexpr int32_t kSampleDoorOpen = 231;
constexpr int32_t kSampleDoorClose = 232;
constexpr int32_t kSampleLeverOff = 233;
constexpr int32_t kSampleLeverOn = 234;
constexpr int32_t kSampleJailBreak = 63;
constexpr int32_t kMessageLeverOff = 62;
constexpr int32_t kMessageLeverOn = 63;
constexpr int32_t kMessageSkeleton = 65;
constexpr int32_t kMessageJailBreak = 66;
constexpr int32_t kEffectSkeleton = 324;
constexpr int32_t kStateIdle = 1;
constexpr int32_t kStateCarrying = 43;
constexpr int32_t kStatePrisoner = 114;
constexpr int32_t kStateLookForFood = 117;
constexpr int32_t kStateReleased = 121;
constexpr int32_t kStateSkeleton = 123;
constexpr int32_t kStatePrisonChanged = 126;
constexpr uint8_t kWorkerType = 1;

CWorld* PrisonWorld()
{
    return OpenRoomManager ? OpenRoomManager->World : nullptr;
}

// Null when no map is open or the tile is off it. The bounds test must come before the unsigned
// casts, which would turn a column of -1 into a huge index.
MapElement* TileAt(int32_t column, int32_t row)
{
    return OpenMap && OpenMap->Opened && OpenMap->IsTileOnMap(column, row)
               ? OpenMap->GetMapElement(uint32_t(column), uint32_t(row))
               : nullptr;
}

// Tiles off the map count as not interior, so the neighbour tests in FurnishPrisonDoor need no
// bounds checks of their own. The tile's room is not compared.
bool IsInteriorTile(int32_t column, int32_t row)
{
    const MapElement* tile = TileAt(column, row);
    return tile && tile->IsRoomPlacementTile();
}

// Column 3 gives 3 * 4096 + 2048 = 14336. The height is 0; a caller that needs the floor sets z
// itself.
CFixedVector TileCentre(int32_t column, int32_t row)
{
    return CFixedVector{column * 4096 + 2048, row * 4096 + 2048, 0};
}

void QueuePrisonMessage(int32_t id, uint16_t player, int32_t data1)
{
    if (CWorld* world = PrisonWorld())
        world->MessageQueue.AddMessage(id, player, data1, 0, 1);
}

// The creatures on a tile, by tag (a state change may relink them).
std::vector<uint16_t> CreatureTagsOn(int32_t column, int32_t row)
{
    std::vector<uint16_t> tags;
    if (const MapElement* tile = TileAt(column, row))
        mapdetail::FindThing(*tile, [&tags](CThing* thing) {
            if (thing->Type == kThingCreature)
                tags.push_back(thing->TagId);
            // False keeps the search going, so it gathers every creature on the tile instead of
            // stopping at the first.
            return false;
        });
    return tags;
}

// The first object of the type in the room's auto-placed list, or null. Later matches are passed
// over because found is already set.
CObject* FirstAutoPlaced(const CRoom& room, uint8_t type)
{
    CObject* found = nullptr;
    WalkTagList<CObject>(room.ThingList, &CObject::AutoPlacedObjectNode, [&](CObject* object) {
        if (!found && object->TypeId == type)
            found = object;
    });
    return found;
}

} // namespace

// ---------------------------------------------------------------------------
// Handlers.

void CRoom::PrisonOnCreate()
{
    // A safe capacity of 0 makes ImprisonCreature refuse any creature that takes up space until
    // the field is filled. Activation is not set here but in PrisonOnChangeSize, at a size of 1.
    Data[kSafeCapacity] = Data[kSafeCapacity + 1] = 0;
    SetData32(kDoorTileX, 0);
    SetData32(kDoorTileY, 0);
    Data[kAutoCloseCount] = 0;
    Functional = 0;
    SetJailBroken(0);
    SetData32(kDoorOpen, 0);
}

void CRoom::SetCreaturesState(int32_t state)
{
    // The tags first: leaving the room's group takes a creature out of the
    // list the walk follows.
    std::vector<uint16_t> tags;
    WalkTagList<CCreature>(CreatureList, &CCreature::RoomNode, [&](CCreature* c) { tags.push_back(c->TagId); });
    // Each tag is looked up again just before use, so a creature that an earlier state change
    // removed is skipped.
    for (uint16_t tag : tags)
        if (CCreature* c = LiveCreatureOfTag(tag))
            c->SetState(state);
}

void CRoom::PrisonOnRelease()
{
    SetCreaturesState(kStatePrisonChanged);
    // The mark lives on the map tile, not in the room, and would outlast the room if it were not
    // cleared while the door's coordinates are still known.
    ClearPrisonDoorMark();
}

void CRoom::PrisonOnChangeSize()
{
    // A prison of one tile starts with its lever on. At other sizes the lever stays as the player
    // left it.
    if (Size == 1)
        SetData32(kActivation, 1);
    SetCreaturesState(kStatePrisonChanged);
    SetJailBroken(0);
    if (GetData32(kDoorOpen) == 1)
        TogglePrisonDoor();
    int32_t interior = 0;
    // The flags are or-ed together, so a single interior tile anywhere in the chain makes the
    // prison functional.
    ForEachRoomTile(*this, [&](int32_t x, int32_t y) { interior |= IsInteriorTile(x, y) ? 1 : 0; });
    Functional = interior;
}

void CRoom::PrisonOnChangeOwner()
{
    SetCreaturesState(kStatePrisonChanged);
    // Without a message, and only for creatures whose player is the room's Owner at the time of
    // this call; other players' creatures stay.
    ReleasePrisoners(0, Owner, 0);
}

// Counts down to the automatic closing. A count of 0 means no closing is due, so a door opened by
// TogglePrisonDoor alone, with no count running, stays open. With a count of 8, the eighth call
// that finds the door in state 0 closes it.
int32_t CRoom::UpdatePrisonDoor()
{
    if (Data[kAutoCloseCount] == 0 || GetData32(kDoorOpen) == 0)
        return 1;
    // A door still in its opening state is left out, so the count starts to fall only once that
    // state is over. The doors are gathered before any is toggled, so no state changes during the
    // walk.
    std::vector<CObject*> doors;
    WalkTagList<CObject>(ThingList, &CObject::AutoPlacedObjectNode, [&](CObject* object) {
        if (object->TypeId == kObjectDoor && object->GetState() == 0)
            doors.push_back(object);
    });
    for (size_t i = 0; i < doors.size() && Data[kAutoCloseCount] != 0; ++i) {
        Data[kAutoCloseCount] = uint8_t(Data[kAutoCloseCount] - 1);
        if (Data[kAutoCloseCount] == 0) {
            if (GetData32(kDoorOpen))
                TogglePrisonDoor();
            SetData32(kDoorOpen, 0);
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// The door and the lever.

int32_t CRoom::HasPrisonDoor() const
{
    // A door's column is never 0, so column 0 means no door.
    return TypeId == kRoomPrison && GetData32(kDoorTileX) != 0 ? 1 : 0;
}

// Either pointer may be null. Without a door both values are 0.
void CRoom::GetPrisonDoorTile(int32_t* column, int32_t* row) const
{
    if (column)
        *column = GetData32(kDoorTileX);
    if (row)
        *row = GetData32(kDoorTileY);
}

// Without a door this is the centre of tile (0, 0), so HasPrisonDoor has to be asked first.
CFixedVector CRoom::GetPrisonDoorPosition() const
{
    return TileCentre(GetData32(kDoorTileX), GetData32(kDoorTileY));
}

void CRoom::ClearPrisonDoorMark()
{
    if (!HasPrisonDoor())
        return;
    if (MapElement* tile = TileAt(GetData32(kDoorTileX), GetData32(kDoorTileY)))
        tile->OwnerWord = uint16_t(tile->OwnerWord & ~kOwnerDoor);
}

// A door outside the room would mark and open another room's tile.
int32_t CheckPrisonLoad(const CRoom& room)
{
    if (room.TypeId != kRoomPrison || room.GetData32(kDoorTileX) == 0)
        return 1;
    const int32_t x = room.GetData32(kDoorTileX);
    const int32_t y = room.GetData32(kDoorTileY);
    const MapElement* tile = TileAt(x, y);
    // The null test covers coordinates off the map, the tag test a tile that belongs to no room or
    // to another one.
    if (!tile || tile->GetRoomTag() != room.TagId) {
        LogMessage("CRoom::Load: room %d: prison door tile (%d, %d) is not a tile of the room\n", room.TagId, x, y);
        return 0;
    }
    return 1;
}

void CRoom::FurnishPrisonDoor()
{
    CWorld* world = PrisonWorld();
    // The old mark is found through the stored coordinates, so it must go before they are set to
    // 0.
    ClearPrisonDoorMark();
    SetData32(kDoorTileX, 0);
    SetData32(kDoorTileY, 0);
    bool found = false;
    ForEachRoomTile(*this, [&](int32_t x, int32_t y) {
        if (found || !IsInteriorTile(x, y))
            return;
        // All three tiles above must be non-interior, diagonals included. With interior tiles in
        // columns 5 to 7 and rows 5 to 7, tile (5, 5) passes and the door goes to (5, 4); tile (5,
        // 6) fails because (5, 5) is interior.
        if (IsInteriorTile(x, y - 1) || IsInteriorTile(x - 1, y - 1) || IsInteriorTile(x + 1, y - 1))
            return;
        // Column 0 is skipped because it would read as no door, and the tile above has to exist to
        // carry the door.
        if (x == 0 || !TileAt(x, y - 1))
            return;
        found = true;
        SetData32(kDoorTileX, x);
        SetData32(kDoorTileY, y - 1);
    });
    // Without a door tile the prison has neither door nor lever.
    if (!found || !world)
        return;
    const int32_t x = GetData32(kDoorTileX);
    const int32_t y = GetData32(kDoorTileY);
    // Not null here: the walk above accepted the tile only after TileAt found it.
    MapElement* tile = TileAt(x, y);
    CFixedVector at = TileCentre(x, y);
    at.z = tile->GetFloorHeight(at);
    CObject* door = nullptr;
    if (world->Things.CreateObject(kObjectDoor, Owner, at, &door) && door) {
        AddAutoPlacedObject(door);
        door->AutoPlaced = 1;
        // The mark is set only when the door object was made. The stored coordinates stay either
        // way, so HasPrisonDoor answers for the tile, not for the object.
        tile->OwnerWord = uint16_t(tile->OwnerWord | kOwnerDoor);
    }
    CObject* lever = nullptr;
    if (world->Things.CreateObject(kObjectLever, Owner, at, &lever) && lever) {
        // The auto-placed list is where FirstAutoPlaced looks, so a lever left out of it could not
        // be switched.
        AddAutoPlacedObject(lever);
        lever->AutoPlaced = 1;
    }
}

void CRoom::PlayPrisonSample(const CObject& at, int32_t sample)
{
    CSoundSystemInterface* sound = GetSoundSystem();
    if (!sound || !TypeData)
        return;
    const int32_t point[3] = {at.Position.x, at.Position.y, at.Position.z};
    // Door, lever and jail-break sounds share the room's one handle, which is passed in and
    // replaced on each call.
    SoundHandle = sound->PlaySoundAt(SoundHandle, TypeData->SoundBank, sample, point);
}

// Flips DoorOpen together with the door object's state and sound. Without a door object nothing
// changes, DoorOpen included. The closing count is left alone; callers that want the door to close
// by itself set it afterwards.
void CRoom::TogglePrisonDoor()
{
    CObject* door = FirstAutoPlaced(*this, kObjectDoor);
    if (!door)
        return;
    if (GetData32(kDoorOpen)) {
        door->SetState(kDoorClosing);
        SetData32(kDoorOpen, 0);
        PlayPrisonSample(*door, kSampleDoorClose);
    } else {
        door->SetState(kDoorOpening);
        SetData32(kDoorOpen, 1);
        PlayPrisonSample(*door, kSampleDoorOpen);
    }
}

void CRoom::TogglePrisonActivation()
{
    CObject* lever = FirstAutoPlaced(*this, kObjectLever);
    if (!lever)
        return;
    // Using the lever in either direction ends the jail-break condition.
    SetJailBroken(0);
    if (GetData32(kActivation) == 1) {
        lever->SetState(kLeverOff);
        // Switching off also shuts an open door. The reverse does not hold: switching on leaves
        // the door closed.
        if (GetData32(kDoorOpen))
            TogglePrisonDoor();
        SetData32(kActivation, 0);
        QueuePrisonMessage(kMessageLeverOff, Owner, 0);
        PlayPrisonSample(*lever, kSampleLeverOff);
    } else {
        lever->SetState(kLeverOn);
        SetData32(kActivation, 1);
        QueuePrisonMessage(kMessageLeverOn, Owner, 0);
        PlayPrisonSample(*lever, kSampleLeverOn);
    }
}

namespace {

// A negative state accepts a worker in any state.
bool OwnWorkerOn(int32_t column, int32_t row, uint16_t owner, int32_t state)
{
    bool found = false;
    for (uint16_t tag : CreatureTagsOn(column, row))
        if (const CCreature* c = LiveCreatureOfTag(tag))
            found = found || (c->TypeId == kWorkerType && c->PlayerId == owner &&
                              (state < 0 || c->State.CurrentState == state));
    return found;
}

} // namespace

void CRoom::OpenPrisonDoorForWorker()
{
    // A door in row 0 is ruled out here, though FurnishPrisonDoor can place one there. The lever
    // must be on.
    if (GetData32(kActivation) != 1 || !HasPrisonDoor() || GetData32(kDoorTileY) == 0 || GetData32(kDoorOpen))
        return;
    if (!OwnWorkerOn(GetData32(kDoorTileX), GetData32(kDoorTileY), Owner, kStateCarrying))
        return;
    TogglePrisonDoor();
    // Two seconds of turns: 4 turns a second give a count of 8. The value must fit one byte, which
    // it does up to 127 turns a second.
    Data[kAutoCloseCount] = uint8_t(2 * GetTurnsPerSecond());
}

void CRoom::OpenPrisonDoorFromOutside()
{
    if (!HasPrisonDoor() || GetData32(kDoorOpen))
        return;
    // The tile checked is the one below the door, the interior tile the door was chosen from. The
    // worker may be in any state, as -1 says.
    if (!OwnWorkerOn(GetData32(kDoorTileX), GetData32(kDoorTileY) + 1, Owner, -1))
        return;
    // A lever that is off is switched on directly, without the message, the sound and the
    // jail-break reset of TogglePrisonActivation.
    if (GetData32(kActivation) == 0) {
        if (CObject* lever = FirstAutoPlaced(*this, kObjectLever))
            lever->SetState(kLeverOn);
        SetData32(kActivation, 1);
    }
    TogglePrisonDoor();
    Data[kAutoCloseCount] = uint8_t(2 * GetTurnsPerSecond());
}

void CRoom::SetJailBroken(int32_t value)
{
    const int32_t old = GetData32(kJailBroken);
    // The sound plays only on the step from 0 to 1, so ReleasePrisoners may call this for each
    // prisoner and it is heard once.
    if (old == 0 && value == 1)
        if (CSoundSystemInterface* sound = GetSoundSystem(); sound && TypeData) {
            const int32_t point[3] = {CentrePos[0] * 4096 + 2048, CentrePos[1] * 4096 + 2048, 0};
            SoundHandle = sound->PlaySoundAt(SoundHandle, TypeData->SoundBank, kSampleJailBreak, point);
        }
    // The old value decides whether the tiles are marked changed, so it is read before the new one
    // is stored; an unchanged value marks none.
    if (old != value)
        ForEachRoomTile(*this, [](int32_t x, int32_t y) {
            if (MapElement* tile = TileAt(x, y))
                tile->MarkChanged();
        });
    SetData32(kJailBroken, value);
}

// ---------------------------------------------------------------------------
// Prisoners.

int32_t CRoom::ImprisonCreature(CCreature* creature)
{
    if (!creature || !creature->TypeData || TypeId != kRoomPrison)
        return 0;
    const int32_t size = creature->TypeData->RoomValue;
    // Low byte first: bytes 44 and 1 give 44 + 256 = 300.
    const int32_t safe = Data[kSafeCapacity] | (Data[kSafeCapacity + 1] << 8);
    // Both limits must hold. With 6 units used, a creature of 2, a total of 10 and a safe capacity
    // of 7, the sum 8 fits the total but not the safe limit, so the creature is refused.
    if (UsedCreatureCapacity + size > TotalCapacity || UsedCreatureCapacity + size > safe)
        return 0;
    // The idle state is set first, so a creature that then refuses the prisoner state has already
    // left its former state when 0 is returned.
    creature->SetState(kStateIdle);
    if (!creature->SetState(kStatePrisoner))
        return 0;
    // A type without health gains nothing.
    const int32_t most = creature->GetMaxHealth();
    // A tenth of the maximum, rounded down: 95 gives 9.
    if (most > 0)
        creature->ChangeHealth(int32_t(uint32_t(most) / 10u), Owner, 0);
    return 1;
}

void CRoom::ReleasePrisoners(int32_t withMessage, uint16_t owner, int32_t all)
{
    CWorld* world = PrisonWorld();
    if (!world || TypeId != kRoomPrison)
        return;
    // Tags are gathered from all interior tiles before anyone moves, since a state change may
    // relink the creatures on a tile.
    std::vector<uint16_t> tags;
    ForEachRoomTile(*this, [&](int32_t x, int32_t y) {
        if (!IsInteriorTile(x, y))
            return;
        for (uint16_t tag : CreatureTagsOn(x, y))
            tags.push_back(tag);
    });
    const bool door = HasPrisonDoor() != 0;
    const int32_t doorX = GetData32(kDoorTileX);
    // The door stands one row above the room's first suitable interior tile, so this is the row of
    // that tile. A door at (10, 6) sends prisoners to (10, 7).
    const int32_t belowY = GetData32(kDoorTileY) + 1;
    for (uint16_t tag : tags) {
        CCreature* c = LiveCreatureOfTag(tag);
        // With all set to 1 the owner argument is ignored.
        if (!c || c->IsDying() || !(all == 1 || c->PlayerId == owner))
            continue;
        if (door) {
            // Both draws come before the reach test, so each prisoner advances the world's seed
            // equally whether or not he can reach the door.
            const int32_t x = doorX * 4096 + int32_t(Random(4096, &world->GameSeed, "Prison", __LINE__));
            const int32_t y = belowY * 4096 + int32_t(Random(4096, &world->GameSeed, "Prison", __LINE__));
            if (c->CanReachTile(doorX, belowY, 0)) {
                if (!c->State.InitMovementToPosition(x, y, kStateReleased, 0x68))
                    c->State.InitMovementToPosition(x, y, kStateReleased, 0x6C);
            }
        } else {
            // Shifting by 12 divides by the 4096 units of a tile.
            const MapElement* tile = TileAt(c->Position.x >> 12, c->Position.y >> 12);
            CRoom* room = tile ? tile->GetRoom() : nullptr;
            int32_t column = 0;
            int32_t row = 0;
            // A prisoner with no free tile to go to is skipped, and causes neither message nor
            // jail break.
            if (!room || !room->GetRandomFreeTilePosition(&column, &row))
                continue;
            c->State.InitMovementToPosition(column * 4096 + 2048, row * 4096 + 2048, kStateReleased, 0x6C);
        }
        if (withMessage)
            QueuePrisonMessage(kMessageJailBreak, Owner, TagId);
        SetJailBroken(1);
    }
}

// The limit spans all the owner's prisons, not just this one. With safe capacities of 4 and 3 the
// sum is 7: six living skeletons allow another, seven do not. A room without an owner or a
// skeleton type raises none.
int32_t CRoom::RaiseSkeleton(const CFixedVector& position)
{
    CWorld* world = PrisonWorld();
    CPlayer* owner = GetOwner();
    const uint8_t skeleton = GetSkeletonTypeId();
    if (!world || !owner || skeleton == 0)
        return 0;
    int32_t sum = 0;
    WalkTagList<CRoom>(owner->RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        if (room->TypeId == kRoomPrison)
            sum += room->Data[kSafeCapacity] | (room->Data[kSafeCapacity + 1] << 8);
    });
    int32_t count = 0;
    WalkTagList<CThing>(owner->ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        // Every creature of the skeleton type that the owner has counts, wherever it came from.
        if (thing->Type == kThingCreature && static_cast<CCreature*>(thing)->TypeId == skeleton)
            ++count;
    });
    if (count >= sum)
        return 0;
    CCreature* risen = nullptr;
    if (!world->Things.NewCreature(skeleton, Owner, position, &risen) || !risen)
        return 0;
    // The effect takes the new creature's angle, so the creature has to exist first.
    world->CreateEffectAt(kEffectSkeleton, Owner, position, int16_t(risen->Angle), nullptr);
    risen->SetState(kStateIdle);
    risen->SetState(kStateSkeleton);
    QueuePrisonMessage(kMessageSkeleton, Owner, 0);
    return 1;
}

void CRoom::SendPrisonersToFood()
{
    SetCreaturesState(kStateLookForFood);
}

// The object is not examined; any visit the caller reports sends every listed prisoner to look for
// food.
void CRoom::OnObjectVisit(CObject* object)
{
    (void)object;
    if (TypeId == kRoomPrison)
        SendPrisonersToFood();
}

int32_t CRoom::GetModeWord() const
{
    return TypeId == kRoomPrison ? GetData32(kActivation) : 0;
}

// Without type data the answer is 0, which RaiseSkeleton takes as no creature to raise.
uint8_t CRoom::GetSkeletonTypeId() const
{
    return TypeData ? TypeData->ExtraBytes[0] : 0;
}
