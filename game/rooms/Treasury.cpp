// The gold store that the treasury (room type 1) and the Dungeon Heart
// (type 5) share: gold lies as piles (object type 3, at most one a tile,
// each linked into the room's object list), GoldTally is their sum, and
// every change of a pile moves its owner's Money by the same amount (the
// direct form of CPlayer::AddMoney), so the money shown and the gold on the
// floor move together. A heart keeps piles on the 16 tiles of its outer
// ring only.
//
// Units: gold amounts; world units (4096 a tile); angles 2048 a turn.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomChain.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/rooms/TreasuryStore.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/Random.h"

namespace {

constexpr uint8_t kRoomHeart = 5;
constexpr uint8_t kPile = objecttype::kGoldBag;   // 3
constexpr uint8_t kLooseGold = objecttype::kGold; // 1
constexpr int32_t kVarTreasuryGoldPerTile = 24;
constexpr int32_t kVarHeartGoldPerTile = 178;
constexpr int32_t kDataSuckGold = 8;             // the heart's third data word

// The eight points of a tile where dropped gold lies (world units from the
// tile's corner), picked by Random(8).
constexpr int32_t kDropPoints[8][2] = {{1023, 3071}, {2047, 3071}, {3071, 3071}, {1023, 2047},
                                       {1023, 1023}, {2047, 1023}, {3071, 1023}, {3071, 2047}};

CWorld* RoomWorld()
{
    return OpenRoomManager ? OpenRoomManager->World : nullptr;
}

bool ReadingSavedGame(const CWorld* world)
{
    return world && (world->Status & kWorldReadingSavedGame) != 0;
}

// A draw from the world's seed; none while a saved game is read (the
// saved state already holds what the draws chose), which answers 0.
uint32_t Draw(uint32_t range, int line)
{
    CWorld* world = RoomWorld();
    if (!world || ReadingSavedGame(world))
        return 0;
    return Random(range, &world->GameSeed, "Treasury", line);
}

int32_t Clamp32(int64_t value)
{
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int32_t(value);
}

CFixedVector TileCentre(int32_t column, int32_t row)
{
    return CFixedVector{column * 4096 + 2048, row * 4096 + 2048, 0};
}

// The room type's presentation effects (1 to 5; 0 for none). A type
// without an effect shows none, and the draws that only come with an
// effect are not made.
int32_t RoomTypeEffect(const CRoom& room, int32_t which)
{
    if (!room.TypeData || which < 1 || which > 5)
        return 0;
    return room.TypeData->EffectIds[which - 1];
}

void ShowEffect(int32_t effect, uint16_t player, const CFixedVector& at)
{
    CWorld* world = RoomWorld();
    if (world && effect != 0)
        world->CreateEffectAt(effect, player, at, 0, nullptr);
}

// The objects on a tile, in the tile's list order (collected first, so the
// caller may kill or create things on the tile).
std::vector<CObject*> ObjectsOnTile(int32_t column, int32_t row)
{
    std::vector<CObject*> objects;
    if (!OpenMap || !OpenMap->Opened || !OpenMap->IsTileOnMap(uint32_t(column), uint32_t(row)))
        return objects;
    const MapElement* element = OpenMap->GetMapElement(uint32_t(column), uint32_t(row));
    uint16_t tag = element->MapWhoHead;
    for (int32_t guard = 0; tag != 0 && guard < kTagIdCount; ++guard) {
        CThing* thing = IsTagAlive(tag) ? TagCast<CThing>(GetTaggedObject(tag)) : nullptr;
        if (!thing)
            break;
        if (thing->Type == kThingObject)
            objects.push_back(static_cast<CObject*>(thing));
        tag = thing->MapWhoNode.Next;
    }
    return objects;
}

bool IsAlive(CObject* object)
{
    return object && object->Health > 0;
}

// This room's pile on a tile (the first one), or null. The store and the
// take visit every tile of a chain on each pass of a money gain, so this
// walks the tile's list in place.
CObject* RoomPileOnTile(const CRoom& room, int32_t column, int32_t row)
{
    const MapElement* element = OpenMap->GetMapElement(uint32_t(column), uint32_t(row));
    uint16_t tag = element->MapWhoHead;
    for (int32_t guard = 0; tag != 0 && guard < kTagIdCount; ++guard) {
        CThing* thing = IsTagAlive(tag) ? TagCast<CThing>(GetTaggedObject(tag)) : nullptr;
        if (!thing)
            break;
        if (thing->Type == kThingObject) {
            CObject* object = static_cast<CObject*>(thing);
            if (object->TypeId == kPile && object->RoomId == room.TagId && IsAlive(object))
                return object;
        }
        tag = thing->MapWhoNode.Next;
    }
    return nullptr;
}

// Gold that leaves the floor for good: emptied, then killed (the thing
// manager's sweep destroys it), so nothing counts it twice.
void RemoveGoldObject(CObject* object)
{
    object->GoldHeld = 0;
    object->Kill();
}

CObject* CreateLooseGold(const CFixedVector& at, int32_t amount)
{
    CWorld* world = RoomWorld();
    CObject* gold = nullptr;
    if (!world || !world->Things.CreateObject(kLooseGold, NeutralPlayerId, at, &gold) || !gold)
        return nullptr;
    gold->AddGoldHeld(amount);
    return gold;
}

// The chain walk of a store or a take: from the start tile (FirstSlab when
// the start is no tile of this room), each tile's next link, (0, 0)
// wrapping to FirstSlab, until the start comes round again or visit
// answers false. Bounded by the room's size, and by the map for a broken
// chain. A resume point (a tile of the same walk and its step count) lets
// a caller that repeats a walk begin where the last one left the tiles it
// need not visit again; the walk still ends at the start tile.
template <class Visit>
void WalkChainFrom(const CRoom& room, int32_t column, int32_t row, Visit&& visit,
                   const GoldStoreCursor* resume = nullptr)
{
    if (!OpenMap || !OpenMap->Opened)
        return;
    const auto ours = [&room](int32_t x, int32_t y) {
        return (x != 0 || y != 0) && OpenMap->IsTileOnMap(uint32_t(x), uint32_t(y)) &&
               OpenMap->GetMapElement(uint32_t(x), uint32_t(y))->GetRoomTag() == room.TagId;
    };
    if (!ours(column, row)) {
        column = room.FirstSlab[0];
        row = room.FirstSlab[1];
        if (!ours(column, row))
            return;
    }
    const int32_t startColumn = column;
    const int32_t startRow = row;
    const int64_t limit = std::min<int64_t>(int64_t(room.Size) + 1, int64_t(OpenMap->Width) * OpenMap->Height);
    int64_t step = 0;
    if (resume && resume->valid) {
        // The walk that left this point ended there when it was the start
        // again or no tile of the room.
        if ((resume->column == startColumn && resume->row == startRow) || !ours(resume->column, resume->row))
            return;
        column = resume->column;
        row = resume->row;
        step = resume->step;
    }
    for (; step < limit; ++step) {
        const MapElement* element = OpenMap->GetMapElement(uint32_t(column), uint32_t(row));
        int32_t nextColumn = element->NextRoomTile[0];
        int32_t nextRow = element->NextRoomTile[1];
        if (nextColumn == 0 && nextRow == 0) {
            nextColumn = room.FirstSlab[0];
            nextRow = room.FirstSlab[1];
        }
        if (!visit(column, row, step, nextColumn, nextRow))
            return;
        if ((nextColumn == startColumn && nextRow == startRow) || !ours(nextColumn, nextRow))
            return;
        column = nextColumn;
        row = nextRow;
    }
}

} // namespace

uint32_t CRoom::GetGoldPerTile() const
{
    const GlobalVariables* globals = GetGlobalVariables();
    if (!globals)
        return 0;
    return globals->GetU32(TypeId == kRoomHeart && !IsDestroyed() ? kVarHeartGoldPerTile : kVarTreasuryGoldPerTile);
}

uint32_t CRoom::GetGoldCapacity() const
{
    if (TypeId == kRoomHeart && !IsDestroyed())
        return 16u * GetGoldPerTile();
    return uint32_t(Size) * GetGoldPerTile();
}

namespace {

// The store of both forms: the amount left. With a cursor, the walk
// begins after the leading tiles that an earlier store of the same money
// gain left full (their piles hold the cap and already show it, so a visit
// would change nothing), and the cursor moves past the tiles this store
// leaves full.
uint32_t Store(CRoom& room, int32_t column, int32_t row, uint32_t amount, GoldStoreCursor* cursor = nullptr)
{
    CWorld* world = RoomWorld();
    if (!world || amount == 0)
        return amount;
    // A pile never holds more than a signed 32-bit amount.
    const uint32_t cap = std::min<uint32_t>(room.GetGoldPerTile(), uint32_t(INT32_MAX));
    const bool heart = room.TypeId == kRoomHeart;
    CPlayer* owner = room.GetOwner();
    // Whether every tile visited so far is full (or holds no pile by rule).
    bool prefixFull = cursor != nullptr;
    const auto passed = [&](bool full, int64_t step, int32_t nextColumn, int32_t nextRow) {
        if (!prefixFull)
            return;
        if (!full) {
            prefixFull = false;
            return;
        }
        *cursor = GoldStoreCursor{true, nextColumn, nextRow, step + 1};
    };
    WalkChainFrom(
        room, column, row,
        [&](int32_t x, int32_t y, int64_t step, int32_t nextColumn, int32_t nextRow) {
            if (heart && !room.IsOutsideInnerSquare(x, y)) {
                passed(true, step, nextColumn, nextRow);
                return true;
            }
            CObject* pile = RoomPileOnTile(room, x, y);
            if (!pile) {
                if (!world->Things.CreateObject(kPile, room.Owner, TileCentre(x, y), &pile) || !pile)
                    return false;
                ShowEffect(RoomTypeEffect(room, 3), room.Owner, TileCentre(x, y));
                const uint16_t angle = uint16_t(Draw(2048, __LINE__) & 0x7FF);
                pile->Angle = angle;
                pile->LastAngle = angle;
                // A room without space for another pile ends the store: the
                // pile would hold gold that no tally counts.
                if (!room.AddObject(pile)) {
                    RemoveGoldObject(pile);
                    return false;
                }
            }
            const uint32_t held = uint32_t(std::max<int32_t>(pile->GoldHeld, 0));
            uint32_t now = held;
            if (held < cap) {
                const uint32_t put = std::min(amount, cap - held);
                now = held + put;
                pile->GoldHeld = int32_t(now);
                room.SetGoldTally(Clamp32(int64_t(room.GetGoldTally()) + put));
                if (owner)
                    owner->AddMoney(int32_t(put), 1, 0, 0);
                amount -= put;
            }
            room.UpdateGoldPileLook(pile);
            passed(now >= cap, step, nextColumn, nextRow);
            return amount != 0;
        },
        cursor);
    return amount;
}

} // namespace

int32_t CRoom::StoreGoldOnTile(int32_t column, int32_t row, int32_t amount)
{
    if (amount <= 0 || IsDestroyed())
        return amount;
    return int32_t(Store(*this, column, row, uint32_t(amount)));
}

int32_t StoreGoldAlongChain(CRoom& room, int32_t amount, GoldStoreCursor& cursor)
{
    if (amount <= 0 || room.IsDestroyed())
        return amount;
    return int32_t(Store(room, room.FirstSlab[0], room.FirstSlab[1], uint32_t(amount), &cursor));
}

void CRoom::StoreGold(int32_t column, int32_t row, int32_t amount)
{
    if (amount <= 0 || IsDestroyed())
        return;
    const uint32_t left = Store(*this, column, row, uint32_t(amount));
    if (left == 0)
        return;
    const uint32_t point = Draw(8, __LINE__);
    const CFixedVector at{column * 4096 + kDropPoints[point][0], row * 4096 + kDropPoints[point][1], 0};
    CreateLooseGold(at, int32_t(left));
}

int32_t CRoom::TakeGoldFromTile(int32_t column, int32_t row, int32_t amount)
{
    if (amount <= 0)
        return 0;
    int64_t left = amount;
    int64_t taken = 0;
    CPlayer* owner = GetOwner();
    WalkChainFrom(*this, column, row, [&](int32_t x, int32_t y, int64_t, int32_t, int32_t) {
        CObject* pile = RoomPileOnTile(*this, x, y);
        if (!pile)
            return true;
        const int64_t held = std::max<int32_t>(pile->GoldHeld, 0);
        const int64_t take = std::min(left, held);
        SetGoldTally(Clamp32(int64_t(GetGoldTally()) - take));
        if (owner)
            owner->AddMoney(-int32_t(take), 1, 0, 0);
        taken += take;
        left -= take;
        if (take < held) {
            pile->AddGoldHeld(-int32_t(take));
            UpdateGoldPileLook(pile);
        } else {
            RemoveObject(pile);
            RemoveGoldObject(pile);
        }
        return left > 0;
    });
    return int32_t(taken);
}

void CRoom::RecountGoldTally()
{
    int64_t sum = 0;
    ForEachRoomTile(*this, [&](int32_t x, int32_t y) {
        for (CObject* object : ObjectsOnTile(x, y))
            if (object->TypeId == kPile && object->RoomId == TagId && IsAlive(object))
                sum += std::max<int32_t>(object->GoldHeld, 0);
    });
    SetGoldTally(Clamp32(sum));
}

void CRoom::UpdateGoldPileLook(CObject* pile) const
{
    if (!pile || !pile->TypeData || !(pile->TypeData->Flags & objectflag::kGoldFlag))
        return;
    const uint64_t cap = GetGoldPerTile();
    const uint64_t held = uint64_t(std::max<int32_t>(pile->GoldHeld, 0));
    const AnimationRecord* record = held < cap / 3         ? pile->TypeData->GetAnimation(0)
                                    : held < (2 * cap) / 3 ? pile->TypeData->GetAnimation(1)
                                                           : pile->TypeData->GetMainAnimation();
    if (IsAnimationPresent(record))
        pile->RenderInfo.SetAnimation(record, 0, 0, 1);
}

// The glints are presentation, but their draws are made whether or not an
// engine shows them, so that every machine's seed moves alike.
void CRoom::ShowTreasuryGlints()
{
    if (Draw(100, __LINE__) >= 30)
        return;
    ForEachRoomTile(*this, [&](int32_t x, int32_t y) {
        for (CObject* object : ObjectsOnTile(x, y)) {
            if (object->TypeId != kPile || !object->TypeData || !(object->TypeData->Flags & objectflag::kGoldFlag))
                continue;
            if (Draw(100, __LINE__) < 10)
                ShowEffect(object->TypeData->EffectId, Owner, object->Position);
        }
    });
}

void CRoom::ShowTreasuryGlintsNear(CCreature* creature)
{
    if (!creature || !OpenMap || !OpenMap->Opened)
        return;
    const int32_t effect = RoomTypeEffect(*this, 2);
    // Without the effect no pile draws or shows anything: nothing to walk.
    if (effect == 0)
        return;
    const int32_t cx = creature->Position.x >> 12;
    const int32_t cy = creature->Position.y >> 12;
    for (int32_t x = cx - 3; x <= cx + 3; ++x) {
        for (int32_t y = cy - 3; y <= cy + 3; ++y) {
            if (x < 0 || y < 0 || !OpenMap->IsTileOnMap(uint32_t(x), uint32_t(y)))
                continue;
            for (CObject* object : ObjectsOnTile(x, y)) {
                if (object->TypeId != kPile || !object->TypeData || !(object->TypeData->Flags & objectflag::kGoldFlag))
                    continue;
                if (Draw(100, __LINE__) < 10)
                    ShowEffect(effect, Owner, object->Position);
            }
        }
    }
}

namespace {

// Loose gold a room may take in: alive, on the floor (not held or
// carried), and holding gold.
bool IsAbsorbable(CObject* object)
{
    return IsAlive(object) && !(object->ObjectFlagWord & (kObjectInHand | kObjectBeingCarried)) && object->RoomId == 0;
}

template <class Wanted>
void Absorb(CRoom& room, Wanted&& wanted)
{
    std::vector<std::pair<int32_t, int32_t>> tiles;
    ForEachRoomTile(room, [&](int32_t x, int32_t y) { tiles.emplace_back(x, y); });
    for (const auto& [x, y] : tiles) {
        // The tile's gold is taken as it lay before the store: gold the store
        // drops back on a full room stays for a later pass.
        for (CObject* object : ObjectsOnTile(x, y)) {
            if (!wanted(*object) || !IsAbsorbable(object))
                continue;
            const int32_t gold = object->GoldHeld;
            RemoveGoldObject(object);
            room.StoreGold(x, y, gold);
        }
    }
}

} // namespace

void CRoom::AbsorbDroppedGold()
{
    Absorb(*this, [](const CObject& object) { return object.TypeId == kLooseGold; });
}

void CRoom::AbsorbLooseGold()
{
    if (TypeId == kRoomHeart && GetData32(kDataSuckGold) == 0)
        return;
    Absorb(*this, [](const CObject& object) {
        return object.TypeId != kPile && (object.TypeFlags() & objectflag::kGoldFlag);
    });
}

void CRoom::ConvertGoldPilesToLoose()
{
    SetData32(kDataSuckGold, 0);
    std::vector<uint16_t> piles;
    for (uint16_t tag = ObjectList, guard = 0; tag != 0 && guard < kTagIdCount; ++guard) {
        CObject* object = LiveObjectOfTag(tag);
        if (!object)
            break;
        if (object->TypeId == kPile)
            piles.push_back(tag);
        tag = object->RoomNode.Next;
    }
    for (uint16_t tag : piles) {
        CObject* pile = LiveObjectOfTag(tag);
        if (!pile || pile->RoomId != TagId)
            continue;
        const int32_t gold = std::max<int32_t>(pile->GoldHeld, 0);
        const CFixedVector at = TileCentre(pile->Position.x >> 12, pile->Position.y >> 12);
        if (!CreateLooseGold(at, gold))
            return;
        CWorld* world = RoomWorld();
        if (CPlayer* owner = world && IsTagAlive(pile->PlayerId) ? world->GetPlayer(pile->PlayerId) : nullptr)
            owner->AddMoney(-gold, 1, 0, 0);
        RemoveObject(pile);
        RemoveGoldObject(pile);
    }
}

// ---------------------------------------------------------------------------
// The treasury's handlers.

void CRoom::TreasuryOnCreate()
{
    SetGoldTally(0);
    Functional = 1;
}

void CRoom::ReleaseGoldStore()
{
    ConvertGoldPilesToLoose();
    SetGoldTally(0);
}

void CRoom::TreasuryOnChangeOwner()
{
    ConvertGoldPilesToLoose();
    SetGoldTally(0);
    AbsorbDroppedGold();
}

int32_t CRoom::TreasuryTurn()
{
    ShowTreasuryGlints();
    CWorld* world = RoomWorld();
    const uint32_t turn = world ? world->GetGameTurn() : 0;
    if (uint32_t(GetGoldTally()) != GetGoldCapacity() && turn % 16 == 0)
        AbsorbLooseGold();
    return 1;
}
