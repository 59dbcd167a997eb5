// The temple (room type 13): its handlers and effects, its candlesticks and
// hand, the ring of the last three offerings, the match against the world's
// sacrifice recipes and the rewards, and the player's search for a temple.
//
// The per-type data, in order: three offering records of 6 bytes (Type
// 32-bit: 1 creature, 2 object, 3 offered by command; TypeId 8-bit; Level
// 8-bit), QueueHeadIndex (signed 8-bit, the newest record, -1 none),
// QueueTailIndex (8-bit, the slot the next offering goes to), QueueLength
// (8-bit, 0..3), the mist and hand effect counters (turns), the low byte of
// the turn of the last splash and the 32-bit interior flag.
//
// Positions in world units (4096 a tile).
#include <cstdint>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomChain.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/ThingManager.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "game/world/WorldSacrifice.h"
#include "library/Log.h"
#include "sound/SoundSystem.h"

namespace {

// Keeps a ring of the last three offerings in the temple's data bytes and turns them into a reward
// when the newest ones fit a recipe of the world. OfferSacrifice drives this: AddSacrificeItem
// writes the ring, MatchSacrificeRecipe compares it with one recipe after another, and
// ApplySacrifice empties it and pays out. TempleOnCreate has to set the data bytes before the
// other methods read them. FurnishTemple places the candlesticks and the hand and decides
// Functional; UpdateTempleEffects later finds that hand among the auto-placed objects.
// CPlayer::FindTemple only reads rooms, to choose one for a creature.
constexpr uint8_t kRoomTemple = 13;
constexpr uint8_t kObjectCandleStick = 111;
constexpr uint8_t kObjectHand = 66;
constexpr int32_t kCandleStickLit = 33;
constexpr int32_t kStateTempleChanged = 107;
constexpr int32_t kStateRewardLeaves = 106;
constexpr int32_t kMessageSacrifice = 71;
constexpr int32_t kNoRewardData = 1;
constexpr int32_t kSampleSplash = 226;
constexpr int32_t kEffectSplash = 98;
constexpr int32_t kOfferingHeight = 4096;
constexpr int32_t kCornerOffset = 1024;
constexpr int32_t kHandEffectOffset = 2048;

// The data bytes.
constexpr int32_t kRecordSize = 6;
// Three records of 6 bytes fill bytes 0 to 17, so the bookkeeping starts at 18. A change to the
// record size or the number of records moves all the offsets below.
constexpr int32_t kHead = 18;
constexpr int32_t kTail = 19;
constexpr int32_t kLength = 20;
constexpr int32_t kMistCounter = 21;
constexpr int32_t kHandCounter = 22;
constexpr int32_t kSplashTurn = 23;
// The byte form of -1. It lies outside the slots 0 to 2, so a test for a head above 2 also catches
// the empty ring.
constexpr uint8_t kNoHead = 255;

// Candlestick corners NE, SE, SW, NW: the room-part masks that allow one
// and the offsets of the corner.
constexpr uint8_t kCornerMasks[4] = {248, 227, 143, 62};
constexpr int32_t kCornerDirection[4][2] = {{1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
// Neighbours N, NE, E, SE, S, SW, W, NW.
constexpr int32_t kNeighbours[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};

CWorld* TempleWorld()
{
    return OpenRoomManager ? OpenRoomManager->World : nullptr;
}

MapElement* TileAt(int32_t column, int32_t row)
{
    return OpenMap && OpenMap->Opened && OpenMap->IsTileOnMap(column, row)
               ? OpenMap->GetMapElement(uint32_t(column), uint32_t(row))
               : nullptr;
}

CFixedVector TileCentre(int32_t column, int32_t row)
{
    return CFixedVector{column * 4096 + 2048, row * 4096 + 2048, 0};
}

// Squared distance divided by 4096, good for comparing but not a length: one tile apart gives
// 4096, two tiles give 16384. The widening to 64 bits comes before the subtraction, so neither the
// differences nor their squares overflow.
uint64_t Measure(const CFixedVector& a, const CFixedVector& b)
{
    const int64_t dx = int64_t(a.x) - b.x;
    const int64_t dy = int64_t(a.y) - b.y;
    return uint64_t(dx * dx / 4096) + uint64_t(dy * dy / 4096);
}

uint8_t TurnsPerSecondByte()
{
    return uint8_t(GetTurnsPerSecond());
}

// Effect numbers count from 1, so number 3 reads EffectIds[2] and 0 must not be passed. A result
// of 0 means no effect, which the callers test before they create anything.
int32_t RoomEffect(const CRoom& room, int32_t number)
{
    return room.TypeData ? room.TypeData->EffectIds[number - 1] : 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Handlers.

void CRoom::TempleOnCreate()
{
    // Head none, tail 0 and length 0 together are the empty ring; ApplySacrifice restores the same
    // three values after a reward.
    Data[kHead] = kNoHead;
    Data[kTail] = 0;
    Data[kLength] = 0;
    Data[kMistCounter] = 0;
    Data[kHandCounter] = 0;
    CWorld* world = TempleWorld();
    Data[kSplashTurn] = uint8_t(world ? world->GetGameTurn() : 0);
    // A new temple does not work until FurnishTemple has found an interior tile.
    Functional = 0;
}

// The offerings in the ring are left alone here, so a change of the room's shape does not cost the
// player a half-finished recipe.
void CRoom::TempleOnChange()
{
    SetCreaturesState(kStateTempleChanged);
}

int32_t CRoom::TempleTurn()
{
    UpdateTempleEffects();
    return 1;
}

void CRoom::UpdateTempleEffects()
{
    CWorld* world = TempleWorld();
    if (!world)
        return;
    // The counter is reloaded before the effect is tried, so a missing effect id or a failed tile
    // search also waits a full interval. At 20 turns a second it is set to 80, counts down for 80
    // turns and fires on the next one.
    if (Data[kMistCounter] != 0) {
        --Data[kMistCounter];
    } else {
        Data[kMistCounter] = uint8_t(4 * TurnsPerSecondByte());
        if (const int32_t mist = RoomEffect(*this, 3)) {
            CFixedVector at;
            if (FindRandomTilePosition(1, 0, at, nullptr))
                world->CreateEffectAt(mist, Owner, at, 0, nullptr);
        }
    }
    // One idle counter serves every hand of the temple.
    std::vector<CObject*> hands;
    // The hands are collected first, so that no effect is created while the room's object list is
    // being walked.
    WalkTagList<CObject>(ThingList, &CObject::AutoPlacedObjectNode, [&](CObject* o) {
        if (o->TypeId == kObjectHand)
            hands.push_back(o);
    });
    for (CObject* hand : hands) {
        // Each hand takes one off the shared counter, so more hands shorten the wait: from 80, one
        // hand needs 80 turns to reach 0 and two hands need 40. The hand that finds 0 reloads the
        // counter and shows the effect.
        if (Data[kHandCounter] != 0) {
            --Data[kHandCounter];
            continue;
        }
        Data[kHandCounter] = uint8_t(4 * TurnsPerSecondByte());
        if (const int32_t idle = RoomEffect(*this, 4)) {
            CFixedVector at = hand->Position;
            at.y -= kHandEffectOffset;
            world->CreateEffectAt(idle, Owner, at, 0, nullptr);
        }
    }
}

// Adds furniture without looking for pieces that already stand there, so earlier ones must be gone
// before a call or they are doubled. Without a world or an open map nothing changes, not even
// Functional.
void CRoom::FurnishTemple()
{
    CWorld* world = TempleWorld();
    if (!world || !OpenMap || !OpenMap->Opened)
        return;
    std::vector<std::pair<int32_t, int32_t>> tiles;
    ForEachRoomTile(*this, [&](int32_t x, int32_t y) { tiles.emplace_back(x, y); });
    int32_t interior = 0;
    for (const auto& [x, y] : tiles) {
        const uint8_t part = OpenMap->GetMapElement(uint32_t(x), uint32_t(y))->NeighbourMask;
        if (part == kInteriorMask)
            interior = 1;
        for (int32_t k = 0; k < 4; ++k) {
            // A corner is allowed only when the tile's mask has no bit outside the corner's mask.
            // With 248 the bits 0 to 2 must be clear, which in the order of kNeighbours are N, NE
            // and E. A tile with mask 0 passes all four tests and gets four candlesticks.
            if (part & uint8_t(~kCornerMasks[k]))
                continue;
            // The tile's centre moved a quarter tile both ways: the NE corner of tile (5, 7) is x
            // = 20480 + 2048 + 1024 = 23552 and y = 28672 + 2048 - 1024 = 29696.
            const CFixedVector at{x * 4096 + 2048 + kCornerDirection[k][0] * kCornerOffset,
                                  y * 4096 + 2048 + kCornerDirection[k][1] * kCornerOffset, 0};
            CObject* candle = nullptr;
            if (!world->Things.CreateObject(kObjectCandleStick, Owner, at, &candle) || !candle)
                continue;
            AddAutoPlacedObject(candle);
            candle->AutoPlaced = 1;
            candle->SetState(kCandleStickLit);
        }
    }
    // One interior tile is enough to make the temple work; the hand below asks for more and may be
    // missing from a working temple.
    SetTempleInterior(interior);
    Functional = interior;
    // The hand stands on the first interior tile whose eight neighbours are
    // interior tiles of the owner's temples.
    for (const auto& [x, y] : tiles) {
        // The neighbours go through TileAt as well, so a tile at the map's border fails the test
        // instead of reading outside the map. A lone 3 by 3 temple has one interior tile with edge
        // tiles around it and gets no hand; in a lone 5 by 5 temple the middle tile qualifies.
        const MapElement* tile = TileAt(x, y);
        if (!tile || !tile->IsRoomPlacementTile())
            continue;
        bool surrounded = true;
        for (const auto& d : kNeighbours) {
            const MapElement* n = TileAt(x + d[0], y + d[1]);
            if (!n || !n->IsPlayersRoomOfType(kRoomTemple, Owner, 0) || !n->IsRoomPlacementTile()) {
                surrounded = false;
                break;
            }
        }
        if (!surrounded)
            continue;
        CObject* hand = nullptr;
        const CFixedVector at = TileCentre(x, y);
        if (world->Things.CreateObject(kObjectHand, Owner, at, &hand) && hand) {
            AddAutoPlacedObject(hand);
            hand->AutoPlaced = 1;
        }
        // Ends the search after the first suitable tile even when the object could not be created,
        // so there is at most one hand for each call.
        break;
    }
}

// ---------------------------------------------------------------------------
// Offerings.

int32_t CRoom::AddSacrificeItem(int32_t itemType, uint8_t typeId, uint8_t level)
{
    if (TypeId != kRoomTemple)
        return 0;
    // A tail outside the ring falls back to slot 0, which keeps the writes below inside the three
    // records.
    uint8_t tail = Data[kTail];
    if (tail > 2)
        tail = 0;
    SetData32(tail * kRecordSize, itemType);
    Data[tail * kRecordSize + 4] = typeId;
    Data[tail * kRecordSize + 5] = level;
    Data[kHead] = tail;
    // The ring fills downwards, in the order 0, 2, 1, 0. After three offerings the newest is in
    // slot 1, the one before in slot 2 and the oldest in slot 0, so counting up from the head goes
    // back in time. A fourth offering overwrites the oldest.
    Data[kTail] = uint8_t(tail == 0 ? 2 : tail - 1);
    Data[kLength] = uint8_t(Data[kLength] < 3 ? Data[kLength] + 1 : 3);
    return Data[kLength];
}

// The data bytes mean something else in other room types, so those report 0 rather than whatever
// byte 20 holds.
int32_t CRoom::GetSacrificeQueueLength() const
{
    return TypeId == kRoomTemple ? Data[kLength] : 0;
}

int32_t CRoom::MatchSacrificeRecipe(const WorldSacrifice& recipe, SacrificeReward* reward)
{
    if (reward)
        *reward = SacrificeReward{};
    if (TypeId != kRoomTemple)
        return 0;
    // A recipe names at most three items; another count is no recipe.
    const int32_t items = recipe.NumberOfItems;
    // Only the newest offerings, as many as the recipe names, are compared; older ones in the ring
    // do not prevent a match.
    if (items < 0 || items > 3 || Data[kLength] < items)
        return 0;
    const int32_t head = Data[kHead];
    // Stops an empty ring before its head of 255 is used to work out a slot. A recipe without
    // items needs no head and passes.
    if (items > 0 && head > 2)
        return 0;
    uint8_t levelSum = 0;
    int32_t creatures = 0;
    for (int32_t i = 0; i < items; ++i) {
        // The recipe lists its items oldest first while the ring is read newest first, hence the
        // reversed index. With two items and head 1, Items[1] is compared with slot 1, then
        // Items[0] with slot 2.
        const WorldSacrificeItem& wanted = recipe.Items[items - 1 - i];
        const int32_t slot = (head + i) % 3;
        const int32_t type = GetData32(slot * kRecordSize);
        if (wanted.Type != type || wanted.TypeId != Data[slot * kRecordSize + 4])
            return 0;
        if (type == 1) {
            // Levels do not decide the match; they are summed only for the reward.
            levelSum = uint8_t(levelSum + Data[slot * kRecordSize + 5]);
            ++creatures;
        }
    }
    if (reward) {
        // For a creature reward the average is a whole-number division added to the recipe's
        // value, not put in its place. Levels 4 and 7 give 11 / 2 = 5, so a value of 9 becomes 9 +
        // 5 * 65536 = 327689, which ApplySacrifice reads as type 9 at level 5.
        reward->Kind = recipe.Reward.Reward;
        reward->Value = recipe.Reward.DataInfo.Data;
        reward->MessageValue = recipe.SecondRewardValue;
        // The average level of the creatures offered rides in the high
        // half; without creature items the recipe's own level stays.
        if (reward->Kind == 1 && creatures > 0)
            reward->Value = int32_t(uint32_t(reward->Value) + uint32_t(levelSum / creatures) * 65536u);
    }
    return 1;
}

void CRoom::ApplySacrifice(const SacrificeReward& reward)
{
    CWorld* world = TempleWorld();
    if (TypeId != kRoomTemple || !world)
        return;
    CFixedVector at{};
    GetRandomTilePosition(&at);
    // The ring is emptied before the reward is made, so the offerings are spent even when a
    // creation fails and the method returns early without effect or message.
    Data[kHead] = kNoHead;
    Data[kTail] = 0;
    Data[kLength] = 0;
    switch (reward.Kind) {
    case 1: {
        CFixedVector floor = at;
        if (const MapElement* tile = world->GetMapElementAtPoint(at))
            floor.z = tile->GetFloorHeight(at);
        CCreature* creature = nullptr;
        if (!world->Things.NewCreature(uint8_t(reward.Value & 255), Owner, floor, &creature) || !creature)
            return;
        // Created at level 1: the reward's level counts from there, and
        // never past the tenth.
        int32_t raises = ((reward.Value >> 16) & 255) - 1;
        // A level of 5 gives 4 raises. A level byte of 0 would give -1 and is brought up to 0, so
        // the creature stays as it was created.
        raises = raises < 0 ? 0 : (raises > 9 ? 9 : raises);
        for (int32_t i = 0; i < raises; ++i)
            creature->LevelUp();
        creature->SetState(kStateRewardLeaves);
        break;
    }
    case 2: {
        CObject* object = nullptr;
        // The object goes to the neutral player, not to the temple's owner.
        if (!world->Things.CreateObject(uint8_t(reward.Value & 255), NeutralPlayerId, CFixedVector{at.x, at.y, 0},
                                       &object) ||
            !object)
            return;
        break;
    }
    case 3:
        // The shifts by 12 turn world units into the tile where the money is reported.
        if (CPlayer* owner = GetOwner())
            owner->AddMoney(reward.Value, 0, at.x >> 12, at.y >> 12);
        break;
    case 4:
        if (CPlayer* owner = GetOwner()) {
            owner->AddMana(reward.Value);
            owner->AddOneShotManaGain(reward.Value);
        }
        break;
    default:
        break;
    }
    if (const int32_t effect = RoomEffect(*this, 1))
        world->CreateEffectAt(effect, Owner, CFixedVector{at.x, at.y, kOfferingHeight}, 0, nullptr);
    if (reward.MessageValue != 0)
        world->MessageQueue.AddMessage(kMessageSacrifice, Owner, reward.MessageValue, 0, 1);
}

int32_t CRoom::OfferSacrifice(int32_t itemType, uint8_t typeId, uint8_t level)
{
    CWorld* world = TempleWorld();
    if (TypeId != kRoomTemple || !world)
        return 0;
    AddSacrificeItem(itemType, typeId, level);
    // The count is capped at the size of the array, so a larger number in the world's data cannot
    // lead the loop past the last recipe.
    const int32_t count = world->NumberOfSacrificeCombinations < kSacrificeCombinationCount
                              ? world->NumberOfSacrificeCombinations
                              : kSacrificeCombinationCount;
    for (int32_t i = 0; i < count; ++i) {
        SacrificeReward reward;
        // The first matching recipe in the table wins, so where two fit, their order decides.
        if (MatchSacrificeRecipe(world->SacrificeCombinations[i], &reward)) {
            ApplySacrifice(reward);
            return 1;
        }
    }
    // Without a match the ring keeps its offerings, and a later one can still complete a recipe.
    world->MessageQueue.AddMessage(kMessageSacrifice, Owner, kNoRewardData, 0, 1);
    return 0;
}

void CRoom::CreateSacrificeEffect(CPhysicalThing* thing)
{
    CWorld* world = TempleWorld();
    if (!world || !thing || TypeId != kRoomTemple || RoomEffect(*this, 5) == 0)
        return;
    CEffect* effect = nullptr;
    const CFixedVector at{thing->Position.x, thing->Position.y, kOfferingHeight};
    world->CreateEffectAt(kEffectSplash, Owner, at, int16_t(thing->Angle), &effect);
    // The splash's sound belongs to the effect; a headless game has none.
    if (!effect)
        return;
    // The type test has to come before the cast, since other physical things can be offered too;
    // those make the splash without a sample.
    if (thing->Type == kThingCreature)
        static_cast<CCreature*>(thing)->PlaySample(kSampleSplash);
}

// ---------------------------------------------------------------------------
// A saved temple's ring: the head names a record or none, the tail a
// record, the length at most three.

int32_t CRoom::CheckTempleData() const
{
    if (TypeId != kRoomTemple)
        return 1;
    const uint8_t head = Data[kHead];
    // The matcher and the writer use these bytes as slot numbers, so a value out of range makes
    // the check return 0. The value 255 is allowed for the head alone.
    if ((head > 2 && head != kNoHead) || Data[kTail] > 2 || Data[kLength] > 3) {
        LogMessage("CRoom::Load: room %d: temple queue head %d, tail %d or length %d is out of range\n", TagId,
                   head, Data[kTail], Data[kLength]);
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// The player's search.

int32_t CPlayer::FindTemple(const CFixedVector& point, CRoom** out, CCreature* creature)
{
    if (out)
        *out = nullptr;
    if (!creature || !creature->TypeData)
        return 0;
    const uint16_t size = creature->TypeData->RoomValue;
    CRoom* nearest = nullptr;
    CRoom* nearestCompatible = nullptr;
    uint64_t nearestMeasure = 0;
    uint64_t compatibleMeasure = 0;
    // Two candidates are kept in one walk: the nearest usable temple and the nearest one without
    // an incompatible occupant. Distance is taken to the centre of the room's first slab, and on a
    // tie the room earlier in the list stays.
    WalkTagList<CRoom>(RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        if (room->TypeId != kRoomTemple || !creature->State.CanMoveToRoom(room, kMoveCheckAllDoors) ||
            !room->HasCapacityFor(size))
            return;
        const uint64_t measure = Measure(point, TileCentre(room->FirstSlab[0], room->FirstSlab[1]));
        if (!nearest || measure < nearestMeasure) {
            nearest = room;
            nearestMeasure = measure;
        }
        bool compatible = true;
        WalkTagList<CCreature>(room->CreatureList, &CCreature::RoomNode, [&](CCreature* occupant) {
            // The walk cannot be left early, so the flag skips further comparisons after the first
            // conflict. The creature itself is left out in case it is already in the room.
            if (compatible && occupant != creature && creature->IsIncompatibleWith(*occupant))
                compatible = false;
        });
        if (compatible && (!nearestCompatible || measure < compatibleMeasure)) {
            nearestCompatible = room;
            compatibleMeasure = measure;
        }
    });
    // A compatible temple wins even when it is farther away; one with incompatible occupants is
    // chosen only when there is no other.
    CRoom* chosen = nearestCompatible ? nearestCompatible : nearest;
    if (out)
        *out = chosen;
    return chosen ? 1 : 0;
}
