// The hatchery (room type 4): it lays food on its floor at a rate that
// rises with its size, keeps coops on which food is laid once the floor is
// full, and tells hungry creatures which hatchery to walk to.
//
// Per-type data: GameTickLastGenerated (game turn), GenerationSpeed (turns
// between two layings), ChickensGenerated (food laid, counting up).
// Positions in world units (4096 a tile).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/State.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/rooms/HatcheryRate.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomChain.h"
#include "game/rooms/RoomManager.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/Random.h"

namespace {

// Byte offsets into the room's per-type data; each field is 32 bits wide and goes through
// GetData32 and SetData32.
constexpr int32_t kDataLastLaid = 0;
constexpr int32_t kDataSpeed = 4;
constexpr int32_t kDataLaid = 8;

// Laying creates type 47, while AdoptHatcheryFood takes in type 9 and the capacity test uses the
// size of type 9.
constexpr uint8_t kRoomHatchery = 4;
constexpr uint8_t kObjectChicken = 9;
constexpr uint8_t kObjectCoop = 35;
constexpr uint8_t kObjectNewFood = 47;
constexpr uint8_t kObjectNoLaying = 78;
constexpr int32_t kStateLaid = 32;
constexpr int32_t kStateCoopLaying = 29;
constexpr int32_t kStateEgg = 24;
constexpr int32_t kGroupEating = 8;
constexpr int32_t kMaxCoops = 36;
constexpr int32_t kCoopHeight = 3584;
// Measure gives squared tiles times 4096, so this stands for a squared distance of 3: a diagonal
// neighbour (2 x 4096 = 8192) is too close, a tile two steps away in a line (4 x 4096 = 16384) is
// allowed.
constexpr int32_t kCoopSpacing = 12288;      // 3 tiles squared, in 4096ths
constexpr int32_t kFoodOnCoopHeight = 5096;
constexpr int32_t kMoveIgnoreLocked = 2;
constexpr int32_t kAvailable = 3;
constexpr int32_t kMessageNoRoom = 41;
constexpr int32_t kMessageRoomsFull = 42;
constexpr int32_t kMessageRoomUnreachable = 43;

constexpr int32_t kVarLayingSeconds = 18;
constexpr int32_t kVarFreeRangeFood = 86;    // 8-bit
constexpr int32_t kVarCoopPush = 130;        // 8-bit

CWorld* HatcheryWorld()
{
    return OpenRoomManager ? OpenRoomManager->World : nullptr;
}

// Draws from the world's own seed, so the number and order of these calls matter to later draws;
// without a world the answer is 0 and no seed is touched.
uint32_t WorldDraw(uint32_t range, int line)
{
    CWorld* world = HatcheryWorld();
    return world ? Random(range, &world->GameSeed, "Hatchery", line) : 0;
}

// Falls back to a default-made set, so callers can read a variable without testing for null.
const GlobalVariables& Globals()
{
    static const GlobalVariables kNone{};
    const GlobalVariables* globals = GetGlobalVariables();
    return globals ? *globals : kNone;
}

// Null when no map is open or the tile lies off it. A negative coordinate becomes a huge unsigned
// number before the on-map test.
MapElement* TileAt(int32_t column, int32_t row)
{
    if (!OpenMap || !OpenMap->Opened || !OpenMap->IsTileOnMap(uint32_t(column), uint32_t(row)))
        return nullptr;
    return OpenMap->GetMapElement(uint32_t(column), uint32_t(row));
}

bool HasObject(int32_t column, int32_t row, uint8_t type)
{
    const MapElement* tile = TileAt(column, row);
    CObject* found = nullptr;
    return tile && tile->FindObjectOfType(type, &found) != 0;
}

CFixedVector Centre(int32_t column, int32_t row)
{
    return CFixedVector{column * 4096 + 2048, row * 4096 + 2048, 0};
}

// Squared flat distance from the tile's centre, divided by 4096; height plays no part. Two tiles
// apart gives 8192 x 8192 / 4096 = 16384. The squares are taken in 64 bits because they would
// overflow 32.
uint32_t Measure(int32_t column, int32_t row, const CFixedVector& from)
{
    const int64_t dx = int64_t(column) * 4096 + 2048 - from.x;
    const int64_t dy = int64_t(row) * 4096 + 2048 - from.y;
    return uint32_t(uint64_t(dx * dx) >> 12) + uint32_t(uint64_t(dy * dy) >> 12);
}

// The room's auto-placed coops, in list order.
std::vector<CObject*> Coops(const CRoom& room)
{
    std::vector<CObject*> coops;
    uint16_t tag = room.ThingList;
    // The guard ends the walk after as many steps as there are tags, so a list that loops back on
    // itself cannot hang the game.
    for (int32_t guard = 0; tag != 0 && guard < kTagIdCount; ++guard) {
        CObject* object = IsTagAlive(tag) ? TagCast<CObject>(ThingTagTable[tag]) : nullptr;
        if (!object)
            break;
        if (object->TypeId == kObjectCoop)
            coops.push_back(object);
        tag = object->AutoPlacedObjectNode.Next;
    }
    return coops;
}

// The things on a tile, collected by tag first.
std::vector<uint16_t> ThingTagsOn(const MapElement& tile)
{
    std::vector<uint16_t> tags;
    uint16_t tag = tile.MapWhoHead;
    // Only tags found alive are collected, and the guard bounds the walk as in Coops.
    for (int32_t guard = 0; tag != 0 && guard < kTagIdCount; ++guard) {
        CThing* thing = IsTagAlive(tag) ? TagCast<CThing>(ThingTagTable[tag]) : nullptr;
        if (!thing)
            break;
        tags.push_back(tag);
        tag = thing->MapWhoNode.Next;
    }
    return tags;
}

} // namespace

// --- Handlers ---

void CRoom::InitHatchery()
{
    const CWorld* world = HatcheryWorld();
    // Counting starts at the present turn, so the first food comes one whole interval after the
    // room is made.
    SetData32(kDataLastLaid, world ? int32_t(world->GetGameTurn()) : 0);
    // The plain base interval, which is also what HatcheryIntervalSeconds gives for a single tile.
    SetData32(kDataSpeed, Globals().GetI32(kVarLayingSeconds) * GetTurnsPerSecond());
    SetData32(kDataLaid, 0);
    Functional = 1;
}

// Works out the interval for the new size, then takes in food lying on the tiles. With a base of
// 15 seconds, 4 tiles give 15 / 1.549 = 9.69, cut to 9 seconds. The time of the last laying stays,
// so a shorter interval can make the next one due at once.
void CRoom::OnHatcheryChangeSize()
{
    // A room without tiles keeps its interval.
    if (Size > 0)
        SetData32(kDataSpeed, HatcheryIntervalSeconds(Globals().GetI32(kVarLayingSeconds), Size) * GetTurnsPerSecond());
    AdoptHatcheryFood();
}

void CRoom::OnHatcheryChangeOwner()
{
    // Takes the head off again and again; the loop relies on RemoveObject moving ObjectList on to
    // the next object.
    for (int32_t guard = 0; ObjectList != 0 && guard < kTagIdCount; ++guard) {
        CObject* object = IsTagAlive(ObjectList) ? TagCast<CObject>(ThingTagTable[ObjectList]) : nullptr;
        // A dead head, or one that names another room, means the list can't be followed further,
        // so it is dropped whole.
        if (!object || object->RoomId != TagId) {
            ObjectList = 0;
            break;
        }
        RemoveObject(object);
    }
    // Must follow the emptying, because adoption adds only objects whose RoomId is 0.
    AdoptHatcheryFood();
}

int32_t CRoom::ProcessHatcheryTurn()
{
    const CWorld* world = HatcheryWorld();
    const uint32_t now = world ? world->GetGameTurn() : 0;
    // With the last laying at turn 100 and a speed of 60, the next is due at turn 160.
    if (now >= uint32_t(GetData32(kDataLastLaid)) + uint32_t(GetData32(kDataSpeed))) {
        LayFood();
        // The clock restarts even when LayFood made nothing, so a full hatchery tries again only
        // after another whole interval.
        SetData32(kDataLastLaid, int32_t(now));
    }
    return 1;
}

void CRoom::UpdateSizeValue()
{
    SetHatcheryRateBySize();
}

// Sets the interval from fixed size steps. It writes the same field as OnHatcheryChangeSize, so
// whichever ran last decides the pace.
void CRoom::SetHatcheryRateBySize()
{
    if (Size == 0)
        return;
    // The value for 20 tiles or more, which none of the branches below covers.
    int32_t seconds = 3;
    if (Size <= 3)
        seconds = 15;
    else if (Size <= 6)
        seconds = 13;
    else if (Size <= 9)
        seconds = 12;
    else if (Size <= 16)
        seconds = 11 - (Size - 10);   // 10: 11 ... 16: 5
    else if (Size <= 19)
        seconds = 4;
    SetData32(kDataSpeed, seconds * GetTurnsPerSecond());
}

// --- Laying ---

void CRoom::LayFood()
{
    // A laying takes one of two ways: while the room has capacity, food appears on a random tile
    // of the floor; once it is full, an egg is laid on a random coop, if the owner's free-range
    // count allows.
    CWorld* world = HatcheryWorld();
    if (!world)
        return;
    const ObjectTypeData* chicken = world->GetObjectType(kObjectChicken);
    // A missing type counts as 0 units.
    const uint16_t units = chicken ? chicken->StorageSize : 0;
    if (HasCapacityFor(units)) {
        int32_t free = 0;
        // The first walk counts the tiles without a type 78 object and the second picks number e
        // among them, so both must apply the same test. With 5 such tiles and e = 2, the third one
        // met is used.
        ForEachRoomTile(*this, [&](int32_t x, int32_t y) { free += HasObject(x, y, kObjectNoLaying) ? 0 : 1; });
        // With every tile covered the draw of 0 answers 0 (no draw is made)
        // and the first tile is used.
        const int32_t e = free > 0 ? int32_t(WorldDraw(uint32_t(free), __LINE__)) : 0;
        int32_t column = FirstSlab[0];
        int32_t row = FirstSlab[1];
        int32_t seen = 0;
        bool chosen = false;
        ForEachRoomTile(*this, [&](int32_t x, int32_t y) {
            if (chosen || HasObject(x, y, kObjectNoLaying))
                return;
            if (seen++ == e) {
                column = x;
                row = y;
                chosen = true;
            }
        });
        CFixedVector at = Centre(column, row);
        // An offset of -1024 to 1023 on each axis keeps the food in the middle half of the tile,
        // so it cannot land on a neighbour.
        at.x += int32_t(WorldDraw(2048, __LINE__)) - 1024;
        at.y += int32_t(WorldDraw(2048, __LINE__)) - 1024;
        CObject* food = nullptr;
        if (world->Things.CreateObject(kObjectNewFood, Owner, at, &food) && food) {
            // Counted only once the object exists. FindHatcheryForCreature reads this count to
            // tell whether the room has ever laid.
            SetData32(kDataLaid, GetData32(kDataLaid) + 1);
            food->SetState(kStateLaid);
            if (food->TypeData && IsAnimationPresent(food->TypeData->GetMainAnimation())) {
                food->RenderInfo.StateByte &= uint8_t(~1u);
                food->RenderInfo.SetAnimation(food->TypeData->GetMainAnimation(), 0, 0, 1);
            }
        }
        // A room with capacity never goes on to the coops, even if the object could not be
        // created.
        return;
    }
    const CPlayer* owner = GetOwner();
    // The limit is tested before any draw, so a refused laying leaves the world's seed alone.
    if (!owner || owner->FreeRangeChickenCount >= Globals().GetU8(kVarFreeRangeFood))
        return;
    const std::vector<CObject*> coops = Coops(*this);
    if (coops.empty())
        return;
    CObject* coop = coops[WorldDraw(uint32_t(coops.size()), __LINE__)];
    CFixedVector at = coop->Position;
    const MapElement* tile = world->GetMapElementAtPoint(at);
    // Half a tile above the floor under the coop; the floor counts as 0 where there is no tile.
    at.z = (tile ? tile->GetFloorHeight(at) : 0) + 2048;
    CObject* food = nullptr;
    if (!world->Things.CreateObject(kObjectNewFood, Owner, at, &food) || !food)
        return;
    SetData32(kDataLaid, GetData32(kDataLaid) + 1);
    // The coop and the egg change state together, and only after the egg was created, so a failed
    // creation leaves the coop as it was.
    coop->SetState(kStateCoopLaying);
    food->SetState(kStateEgg);
    food->ObjectFlagWord &= ~kObjectEnableDeathEffect;
}

// --- Coops ---

void CRoom::FurnishHatchery()
{
    CWorld* world = HatcheryWorld();
    if (!world)
        return;
    // One coop for every 6 full tiles, up to 36: 13 tiles want 2, and 216 or more want 36.
    const int32_t wanted = std::min(Size / 6, kMaxCoops);
    std::vector<CFixedVector> placed;
    for (int32_t n = 0; n < wanted; ++n) {
        int32_t column = -1;
        int32_t row = -1;
        // Each coop searches again from the first tile and takes the first that fits. The spacing
        // is measured only to coops placed in this call; for older ones the test is merely that
        // the tile itself holds none.
        ForEachRoomTile(*this, [&](int32_t x, int32_t y) {
            if (column >= 0)
                return;
            const MapElement* tile = TileAt(x, y);
            if (!tile || !tile->IsRoomPlacementTile() || HasObject(x, y, kObjectCoop))
                return;
            for (const CFixedVector& other : placed)
                if (Measure(x, y, other) < uint32_t(kCoopSpacing))
                    return;
            column = x;
            row = y;
        });
        // No tile fits any more, so the room ends up with fewer coops than wanted.
        if (column < 0)
            break;
        CFixedVector at = Centre(column, row);
        at.z = kCoopHeight;
        CObject* coop = nullptr;
        if (!world->Things.CreateObject(kObjectCoop, Owner, at, &coop) || !coop)
            break;
        AddAutoPlacedObject(coop);
        coop->AutoPlaced = 1;
        placed.push_back(at);
        // A saved game's read draws nothing from the world's seed: the
        // coops it furnishes give way to the saved ones.
        const bool reading = (world->Status & kWorldReadingSavedGame) != 0;
        // The kind is 0, 512, 1024 or 1536.
        coop->SetKindU32(0, reading ? 0 : WorldDraw(4, __LINE__) * 512);
        // The facing comes from the tile alone (local seeds, not the
        // world's).
        uint32_t rowSeed = uint32_t(row);
        uint32_t columnSeed = uint32_t(column);
        // Column and row are copied into local seeds that Random may change, and the two results
        // are joined into the seed of the last draw. The same tile therefore gets the same facing
        // each time, one of 0, 512, 1024 and 1536.
        const uint32_t a = Random(8838, &rowSeed, "Hatchery", __LINE__);
        uint32_t seed = a ^ Random(5874, &columnSeed, "Hatchery", __LINE__);
        const uint16_t angle = uint16_t(Random(4, &seed, "Hatchery", __LINE__) * 512);
        coop->Angle = angle;
        *coop->GetLastAngle() = angle;
    }
}

// --- Food ---

void CRoom::AdoptHatcheryFood()
{
    // All tags are gathered before any object is touched, so SetOwner and AddObject cannot disturb
    // the walk over the tiles.
    std::vector<uint16_t> tags;
    ForEachRoomTile(*this, [&](int32_t x, int32_t y) {
        if (const MapElement* tile = TileAt(x, y))
            for (uint16_t tag : ThingTagsOn(*tile))
                tags.push_back(tag);
    });
    for (uint16_t tag : tags) {
        CObject* object = IsTagAlive(tag) ? TagCast<CObject>(ThingTagTable[tag]) : nullptr;
        if (!object || object->TypeId != kObjectChicken)
            continue;
        // Ownership follows the floor even for food that belongs to another room; only food
        // without a room joins this one.
        if (object->PlayerId != Owner)
            object->SetOwner(Owner);
        if (object->RoomId == 0)
            AddObject(object);
    }
}

// Throws new food that lies on a coop's tile upwards. Returns 1 if it did so and 0 if the object
// or tile does not qualify.
int32_t CRoom::PutFoodOnCoop(CObject* object)
{
    if (!object || object->TypeId != kObjectNewFood || ThingList == 0)
        return 0;
    // Shifting by 12 divides by 4096 and gives the tile: 10240 becomes 2.
    if (!HasObject(object->Position.x >> 12, object->Position.y >> 12, kObjectCoop))
        return 0;
    object->MoveTo(CFixedVector{object->Position.x, object->Position.y, kFoodOnCoopHeight});
    const int32_t mass = object->TypeData ? object->TypeData->Mass : 0;
    // The push is the variable times 256 less the object's mass: 2 and a mass of 100 give 512 -
    // 100 = 412 upwards.
    object->AddTransitiveVelocity(CFixedVector{0, 0, int32_t(Globals().GetU8(kVarCoopPush)) * 256 - mass});
    return 1;
}

int32_t CRoom::KeepsEgg(CObject* egg)
{
    // A hatchery keeps a new food object that lies on one of its coops.
    if (!egg || TypeId != kRoomHatchery || egg->TypeId != kObjectNewFood || ThingList == 0)
        return 0;
    return HasObject(egg->Position.x >> 12, egg->Position.y >> 12, kObjectCoop) ? 1 : 0;
}

// Allows one eater a tile: 9 tiles with 9 eaters still answer 1, a tenth makes it 0.
int32_t CRoom::HasRoomForEaters() const
{
    int32_t eaters = 0;
    ForEachRoomTile(*this, [&](int32_t x, int32_t y) {
        const MapElement* tile = TileAt(x, y);
        if (!tile)
            return;
        for (uint16_t tag : ThingTagsOn(*tile)) {
            // The tag needs no second test for life, as ThingTagsOn has just collected only live
            // ones.
            const CCreature* creature = TagCast<CCreature>(ThingTagTable[tag]);
            if (creature && creature->State.GetGroup() == kGroupEating)
                ++eaters;
        }
    });
    return Size >= eaters ? 1 : 0;
}

// --- The player's choice of hatchery ---

int32_t CPlayer::FindHatcheryForCreature(const CFixedVector& position, CRoom** out, CCreature* creature)
{
    // Picks the nearest hatchery that holds food and that the creature can reach. If there is
    // none, it returns 0 and may tell the player why.
    if (out)
        *out = nullptr;
    if (!creature)
        return 0;
    const CWorld* world = HatcheryWorld();
    const int64_t now = world ? int64_t(world->GetGameTurn()) : 0;
    CRoom* best = nullptr;
    uint32_t bestMeasure = 0;
    bool any = false;
    bool layingOnceResized = false;
    WalkTagList<CRoom>(RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        if (room->TypeId != kRoomHatchery)
            return;
        any = true;
        // The room has laid before and was last resized more than 4 seconds ago. This only serves
        // the choice of message below.
        if (room->GetData32(kDataLaid) > 0 &&
            int64_t(room->GameTickLastOnChangeSize) + 4 * int64_t(GetTurnsPerSecond()) < now)
            layingOnceResized = true;
        if (room->ObjectList == 0 || !creature->State.CanMoveToRoom(room, kMoveCheckAllDoors))
            return;
        // Distance runs to the room's first tile, not to its nearest one.
        const uint32_t d = Measure(room->FirstSlab[0], room->FirstSlab[1], position);
        // On a tie the room met first in the list stays.
        if (!best || d < bestMeasure) {
            best = room;
            bestMeasure = d;
        }
    });
    if (best) {
        if (out)
            *out = best;
        return 1;
    }
    // The player hears nothing while the hatchery is not available to him or while he is placing
    // or removing rooms.
    if (GetRoomAvailability(kRoomHatchery) != kAvailable || IsPlacingRoom() || IsRemovingRoom())
        return 0;
    int32_t message = 0;
    if (!any) {
        message = kMessageNoRoom;
    } else {
        bool unreachable = false;
        WalkTagList<CRoom>(RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
            // Asked again with another movement flag: a single stocked hatchery that still cannot
            // be reached is enough for the message.
            if (!unreachable && room->TypeId == kRoomHatchery && room->ObjectList != 0 &&
                !creature->State.CanMoveToRoom(room, kMoveIgnoreLocked))
                unreachable = true;
        });
        if (unreachable)
            message = kMessageRoomUnreachable;
        else if (layingOnceResized)
            message = kMessageRoomsFull;
    }
    // The message is still 0 when, for example, the only hatchery is new and has laid nothing yet;
    // then nothing is sent.
    if (message != 0 && Manager && Manager->World)
        Manager->World->MessageQueue.AddMessage(message, TagId, 0, 0, 1);
    return 0;
}

void CPlayer::SetFreeRangeChickenCount(int32_t count)
{
    // Kept in 8 bits, like the limit LayFood compares it with, so the count must stay within 0 to
    // 255.
    FreeRangeChickenCount = uint8_t(count);
}
