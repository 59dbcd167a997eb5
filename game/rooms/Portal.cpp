// The portal (room type 3) and the hero portal (type 25, which shares every
// handler): when a creature may come, which type comes, the limits that stop
// arrivals and the arrival itself; and the player's side of it (the creature
// limit, the attraction requirements, newly attractive and sacked types).
//
// Weights are 20.12 fixed point (4096 = 1.0) held in 64 bits, so that the
// x 200 boost, the sums and the x 100.0 of the normalisation cannot wrap;
// times are game turns.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomChain.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/GameSettings.h"
#include "library/Random.h"
#include "library/Settings.h"
#include "sound/SoundSystem.h"

namespace {

// Slot in the room's 32-bit data. Both the wait for the next attempt and the moment of the
// pre-arrival effect are measured from the turn held here.
constexpr int32_t kDataLastGenerated = 0;   // game turn of the last attempt
// CreaturesGeneratedSinceLastClaimed lives at kRoomDataPortalCreatures.

constexpr uint8_t kRoomLair = 2;
constexpr uint8_t kRoomPortal = 3;
constexpr uint8_t kRoomHeroPortal = 25;
constexpr uint8_t kRoomPrison = 11;
constexpr uint8_t kRoomTemple = 13;
constexpr uint8_t kRoomPit = 16;
constexpr uint8_t kTempleInteriorObject = 66;
constexpr uint8_t kBigLairObject = 22;
constexpr uint8_t kCountedTwiceType = 7;
constexpr uint8_t kMessageCountedType = 4;
constexpr int32_t kCandidateCount = 44;
constexpr int64_t kOne = 4096;
// The attraction pass compares marks with this exact value: a mark still at 10.0 gets the special
// treatment (x 200, or weight 0), while an aged one from 9.0 down acts as a plain factor or
// divisor.
constexpr int64_t kMark = 10 * kOne;        // a fresh boost or penalty: 10.0
constexpr int32_t kStateArriving = 193;
constexpr int32_t kStateHeroArriving = 278;
constexpr int32_t kInstanceArrival = 49;
constexpr uint32_t kTypeNeverThroughPortal = 1u << 27;
constexpr uint32_t kTypeThroughPortal = 1u << 10;
constexpr uint32_t kTypeThroughHeroPortal = 1u << 3;   // second flag word
constexpr int32_t kPetDungeonMode = 4;
constexpr int32_t kMultiplayerMode = 3;
constexpr int32_t kMessageFirstArrival = 13;
constexpr int32_t kMessageIntroArrival = 14;
constexpr int32_t kMessageLimitOnePortal = 15;
constexpr int32_t kMessageLimitPortals = 16;
constexpr int32_t kMessageTenOfType = 89;
constexpr int32_t kPreArrivalEffect = 3;    // room type effect 3
constexpr int32_t kCentreNavigationShape = 4;
constexpr int32_t kEffectsFromSpec = 3;

constexpr int32_t kVarBaseWait = 3;         // seconds
constexpr int32_t kVarLimitOnePortal = 73;  // 8-bit
constexpr int32_t kVarLimitPerPortal = 177; // 8-bit
constexpr int32_t kVarPetArrivalScore = 232;

// Weight changes meaning during a pass: first the type's own weight, then its share of 100.0, and
// last the running total up to and including its slot.
struct AttractionCandidate {
    uint8_t TypeId = 0;
    int64_t Weight = 0;
    int64_t RawWeight = 0;
};

// Null while there is no room manager, so each caller tests the result before using it.
CWorld* PortalWorld()
{
    return OpenRoomManager ? OpenRoomManager->World : nullptr;
}

const GlobalVariables& Globals()
{
    // The fallback is a static default-built table, so callers can read a variable without testing
    // for null.
    static const GlobalVariables kNone{};
    const GlobalVariables* globals = GetGlobalVariables();
    return globals ? *globals : kNone;
}

int64_t FixedMultiply(int64_t a, int64_t b)
{
    // The raw product of two 20.12 values has 24 fraction bits, and the shift drops 12 of them:
    // 8192 x 12288 (2.0 x 3.0) gives 24576, which is 6.0.
    return (a * b) >> 12;
}

int64_t FixedDivide(int64_t a, int64_t b)
{
    // Scaling the dividend first keeps 12 fraction bits in the quotient: 1.0 / 9.0 is 4096 x 4096
    // / 36864 = 455, about 0.111. A zero divisor gives 0.
    return b == 0 ? 0 : (a * kOne) / b;
}

// (base wait + n x n) seconds.
int64_t WaitTurns(const CRoom& room)
{
    // The square makes each arrival lengthen the next wait more than the last one did: after 2
    // creatures it adds 4 seconds to the base, after 5 it adds 25.
    const int64_t n = room.GetCreaturesProduced();
    return (int64_t(Globals().GetI32(kVarBaseWait)) + n * n) * GetTurnsPerSecond();
}

bool EffectsShown()
{
    return GetSettings().Video.MachineSpecLevel >= kEffectsFromSpec;
}

::CreatureEntranceInfo* EntranceRecordOf(CPlayer& player, uint8_t type)
{
    // Searches by type id, not by position. Null means that the player has no record for the type,
    // which the attraction pass treats as neither boosted nor sacked.
    for (int32_t k = 0; k < kEntranceRecordsUsed; ++k)
        if (player.CreatureEntranceInfo[k].TypeId == type)
            return &player.CreatureEntranceInfo[k];
    return nullptr;
}

template <class Visit>
void ForEachOwnedCreature(CPlayer& player, Visit&& visit)
{
    WalkTagList<CThing>(player.ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        if (CCreature* creature = TagCast<CCreature>(thing))
            visit(*creature);
    });
}

// The 16-bit requirement value: its low byte, then bits 16..23 of the
// definition's word.
uint16_t RequirementValue(const CreatureAttractionRequirement& r)
{
    // Kinds 2 and 3 read the result as one 16-bit amount, kinds 1 and 4 as two separate bytes. A
    // low byte of 0xE8 with a high byte of 3 gives 1000.
    return uint16_t(r.Value | (uint16_t(r.ValueHigh) << 8));
}

// The rooms of a type's attraction value summed, lowered by one for each of
// the player's creatures of the type while above 0 (in the unit given).
int64_t RoomAttraction(CPlayer& player, uint8_t roomType, uint8_t creatureType, int64_t unit)
{
    int64_t value = 0;
    WalkTagList<CRoom>(player.RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        if (room->TypeId == roomType)
            value += int64_t(room->GetAttractionValue()) * unit;
    });
    // This must follow the room sum, because the lowering stops at 0. Rooms worth 9 with 4
    // creatures of the type already owned leave 5 units; with 12 owned they leave 0, not a
    // negative weight.
    ForEachOwnedCreature(player, [&](CCreature& creature) {
        if (creature.TypeId == creatureType && value > 0)
            value -= unit;
    });
    return value;
}

} // namespace

// --- Handlers ---

void CRoom::InitPortal()
{
    const CWorld* world = PortalWorld();
    // Starting the clock at the current turn puts the first attempt a full base wait after the
    // portal is set up.
    SetData32(kDataLastGenerated, world ? int32_t(world->GetGameTurn()) : 0);
    SetData32(kRoomDataPortalCreatures, 0);
    Functional = 1;
}

void CRoom::ResetPortal()
{
    const CWorld* world = PortalWorld();
    SetData32(kDataLastGenerated, world ? int32_t(world->GetGameTurn()) : 0);
    // Clearing the count also brings the wait back to its base length, since the count is squared
    // into it. Unlike InitPortal, this leaves Functional as it was.
    SetData32(kRoomDataPortalCreatures, 0);
}

void CRoom::OnPortalChangeSize()
{
    // Comes before the size test, so a portal of any other size loses its placed objects too.
    RemoveAllAutoPlacedObjects();
    if (Size != 9)
        return;
    // The centre of the 3 x 3 block is the fifth tile of the chain (the
    // engine light there is presentation).
    int32_t index = 0;
    ForEachRoomTile(*this, [&](int32_t x, int32_t y) {
        if (index++ == 4)
            SetNavigationTileShape(x, y, kCentreNavigationShape);
    });
}

int32_t CRoom::ProcessPortalTurn()
{
    CPlayer* owner = GetOwner();
    CWorld* world = PortalWorld();
    // Leaving here does not move the stored turn. Unless the portal is reset meanwhile, a wait
    // that ran out during such a spell leads to an attempt on the first turn that gets past this
    // test.
    if (!owner || !world || Owner == NeutralPlayerId || owner->KilledByPlayerId != 0)
        return 1;
    const int64_t now = world->GetGameTurn();
    if (now >= int64_t(GetData32(kDataLastGenerated)) + WaitTurns(*this)) {
        AttractCreature(1);
        // The turn is stored whether or not a creature came, so a failed attempt also costs a full
        // wait. The test below then uses the new turn and the possibly raised creature count.
        SetData32(kDataLastGenerated, int32_t(now));
    }
    // The pre-arrival effect three seconds before the next attempt; the
    // count it asks for changes nothing.
    if (EffectsShown() && now == int64_t(GetData32(kDataLastGenerated)) + WaitTurns(*this) - 3 * GetTurnsPerSecond()) {
        const int32_t effect = TypeData ? TypeData->EffectIds[kPreArrivalEffect - 1] : 0;
        // A positive count does not promise an arrival: a type whose weight a fresh sack penalty
        // has brought to 0 is still counted.
        if (effect != 0 && AttractCreature(0) > 0)
            world->CreateEffectAt(effect, Owner,
                                  CFixedVector{FirstSlab[0] * 4096 + 6144, FirstSlab[1] * 4096 + 6144, 0}, 0, nullptr);
    }
    return 1;
}

int32_t CRoom::GetAttractionValue() const
{
    // These two rooms attract by their number of placement tiles instead of by their capacity.
    if (TypeId == kRoomPrison || TypeId == kRoomPit) {
        int32_t interior = 0;
        ForEachRoomTile(*this, [&](int32_t x, int32_t y) {
            interior += OpenMap->GetMapElement(uint32_t(x), uint32_t(y))->IsRoomPlacementTile() ? 1 : 0;
        });
        return interior;
    }
    if (TypeId == kRoomTemple) {
        // Follows the tags that link the room's objects. The guard ends the walk even if the links
        // form a loop, and a dead tag or a thing that is not an object ends it early.
        uint16_t tag = ObjectList;
        for (int32_t guard = 0; tag != 0 && guard < kTagIdCount; ++guard) {
            CObject* object = IsTagAlive(tag) ? TagCast<CObject>(ThingTagTable[tag]) : nullptr;
            if (!object)
                break;
            // One such object is enough: the value is 2 however many there are, and 0 without one,
            // whatever the size of the temple.
            if (object->TypeId == kTempleInteriorObject)
                return 2;
            tag = object->RoomNode.Next;
        }
        return 0;
    }
    return TotalCapacity;
}

// --- The attraction pass ---

int32_t CRoom::AttractCreature(int32_t create)
{
    // With create 0 this only counts the candidate types; otherwise it also draws one by weight
    // and tries to bring it in. The result is the number of candidates in both cases, so it does
    // not tell whether a creature arrived.
    CPlayer* owner = GetOwner();
    CWorld* world = PortalWorld();
    if (!owner || !world)
        return 0;
    // Has to run before the weights are built, so that a type that has just become attractive gets
    // its boost in this same pass.
    if (create)
        owner->UpdateCreatureAttraction();
    // Only a negative spare capacity stops the pass; exactly 0 still lets it go on.
    if (owner->GetSpareLairCapacity() < 0)
        return 0;
    AttractionCandidate candidates[kCandidateCount];
    int32_t j = 0;
    const int32_t limit = owner->GetPortalCreatureLimit();
    for (int32_t k = 0; k < kCandidateCount; ++k) {
        const uint8_t type = world->GetCreatureTypeIdAt(k);
        const CreatureTypeData* data = type ? world->GetCreatureType(type) : nullptr;
        if (!data || !owner->CreaturePool.HasCreaturesOfType(type))
            continue;
        // A type needs the flag that matches this kind of portal, and the two flags sit in
        // different words. The never flag overrides both.
        if ((data->TypeFlags & kTypeNeverThroughPortal) ||
            !(((data->TypeFlags & kTypeThroughPortal) && TypeId == kRoomPortal) ||
              ((data->Property147 & kTypeThroughHeroPortal) && TypeId == kRoomHeroPortal)))
            continue;
        if (!owner->MeetsAttractionRequirements(type))
            continue;
        // Tested after the pool, flag and requirement checks, so the message is sent only when a
        // type that could otherwise come is held back by the limit. The counting form stays
        // silent.
        if (owner->CountPortalLimitCreatures() >= limit) {
            if (create) {
                const int32_t portals = owner->CountRoomsOfType(kRoomPortal) + owner->CountRoomsOfType(kRoomHeroPortal);
                world->MessageQueue.AddMessage(portals <= 1 ? kMessageLimitOnePortal : kMessageLimitPortals,
                                               owner->TagId, 0, 0, 1);
            }
            continue;
        }
        // The low byte of the first requirement names the room that draws the type. The lair gives
        // a flat weight, while other rooms give one that shrinks with each creature of the type
        // already owned.
        const uint8_t roomType = data->GetAttractionRequirement(0).Value;
        int64_t w = 0;
        if (roomType == kRoomLair)
            w = data->LairKind == kBigLairObject ? 3 * kOne : kOne;
        else
            w = RoomAttraction(*owner, roomType, type, kOne);
        // The slot is filled before the weight is tested, but j moves on only for a positive
        // weight, so the next type overwrites a rejected one. As j never passes k, the array
        // cannot overrun.
        candidates[j] = AttractionCandidate{type, w, w};
        if (w <= 0)
            continue;
        const ::CreatureEntranceInfo* record = EntranceRecordOf(*owner, type);
        const int64_t boost = record ? record->AttractionBoost : 0;
        // An aged boost multiplies by its own value, so a weight of 2.0 with a boost of 9.0
        // becomes 18.0. The floor of 1.0 makes a missing record or a spent mark neutral.
        w = boost == kMark ? w * 200 : FixedMultiply(w, std::max<int64_t>(boost, kOne));
        const int64_t penalty = record ? record->SackPenalty : 0;
        // A fresh penalty rules the type out of the draw, though it keeps its slot and is counted
        // in j. Later the penalty divides: at 4.0 a quarter of the weight is left.
        w = penalty == kMark ? 0 : FixedDivide(w, std::max<int64_t>(penalty, kOne));
        candidates[j].Weight = w;
        ++j;
    }
    // Leaving here skips the ageing below, so marks age only in a creating pass that found at
    // least one candidate.
    if (j == 0 || !create)
        return j;

    int64_t sum = 0;
    for (int32_t i = 0; i < j; ++i)
        sum += candidates[i].Weight;
    // Turns weights into shares of 100.0: 1.0 and 3.0 become 25.0 and 75.0 (102400 and 307200). If
    // every weight is 0 the total stays 0 and nobody is drawn, but the marks still age.
    if (sum > 0)
        for (int32_t i = 0; i < j; ++i)
            if (candidates[i].Weight > 0)
                candidates[i].Weight = FixedDivide(FixedMultiply(100 * kOne, candidates[i].Weight), sum);
    // Running totals turn the shares into adjoining ranges: 102400 and 307200 become 102400 and
    // 409600.
    for (int32_t i = 1; i < j; ++i)
        candidates[i].Weight += candidates[i - 1].Weight;
    const int64_t total = candidates[j - 1].Weight;
    if (total > 0) {
        const int64_t r = Random(uint32_t(std::min<int64_t>(total, UINT32_MAX)), &world->GameSeed, "Portal", __LINE__);
        int32_t chosen = 0;
        // Takes the first slot whose running total reaches r. With totals of 102400 and 409600, r
        // = 200000 passes the first and picks the second. The bound keeps the index on the last
        // candidate at most.
        while (chosen < j - 1 && candidates[chosen].Weight < r)
            ++chosen;
        CCreature* creature = nullptr;
        // Only a real arrival raises the count, so a failed creation does not lengthen the next
        // wait.
        if (CreateArrivingCreature(candidates[chosen].TypeId, &creature))
            AddCreatureProduced();
    }
    // The marks age by 1.0 a pass: boosts first, then penalties.
    for (int32_t pass = 0; pass < 2; ++pass)
        for (int32_t k = 0; k < kCandidateCount; ++k) {
            ::CreatureEntranceInfo* record = EntranceRecordOf(*owner, world->GetCreatureTypeIdAt(k));
            if (!record)
                continue;
            // A mark of 10.0 is back at 0 after ten passes and then stays there. Records of types
            // that were not candidates in this pass age as well.
            int32_t& mark = pass == 0 ? record->AttractionBoost : record->SackPenalty;
            if (mark != 0)
                mark -= int32_t(kOne);
        }
    return j;
}

// The arrival of a creature of a type through this portal (the name the
// trigger action uses): 1 and the creature, or 0.
int32_t CRoom::CreateArrivingCreature(uint8_t creatureType, CCreature** out)
{
    // Cleared before any test, so the caller's pointer is null on every failure path.
    if (out)
        *out = nullptr;
    CPlayer* owner = GetOwner();
    CWorld* world = PortalWorld();
    // A creature type the world does not define makes nothing.
    const CreatureTypeData* data = world && creatureType ? world->GetCreatureType(creatureType) : nullptr;
    if (!owner || !data || !(owner->PlayerFlags & kPlayerFlagPortalsOpen))
        return 0;
    // 6144 is one and a half tiles of 4096, so the point is the middle of a 3 x 3 block whose
    // corner is FirstSlab: tile 10 gives 47104, or 11.5 tiles.
    const CFixedVector at{FirstSlab[0] * 4096 + 6144, FirstSlab[1] * 4096 + 6144, 0};
    CCreature* creature = nullptr;
    if (!world->Things.NewCreature(creatureType, Owner, at, &creature) || !creature)
        return 0;
    creature->Angle = 0;
    // Taken only once the creature exists, so a failed creation uses up nothing from the pool.
    owner->CreaturePool.TakeCreatures(creatureType, 1);
    // CountPortalLimitCreatures counts by this flag; without it the arrival would not use up any
    // of the limit.
    creature->Flags |= kCreatureContributesToPortalLimit;

    const int32_t mode = GetSettings().Game.GameMode;
    // The type is marked as arrived at once, which keeps the announcement to the first one for
    // this player. Pet dungeon mode neither announces nor marks.
    if (mode != kPetDungeonMode && owner->HasCreatureTypeArrived(creatureType) == 0) {
        owner->SetCreatureTypeArrived(creatureType);
        bool announced = false;
        // Multiplayer skips the level's own intro entries and always uses the general message.
        // Otherwise the first matching entry replaces that message.
        if (mode != kMultiplayerMode)
            for (int32_t i = 0; i < 8 && !announced; ++i)
                if (world->GetLevelIntroOverrideKind(i) == creatureType) {
                    if (CSoundSystemInterface* sound = GetSoundSystem())
                        sound->FlushBanks();
                    world->MessageQueue.AddMessage(kMessageIntroArrival, Owner, creature->TagId,
                                                   world->GetLevelIntroOverrideValue(i), 1);
                    announced = true;
                }
        if (!announced)
            world->MessageQueue.AddMessage(kMessageFirstArrival, Owner, creature->TagId, 0, 1);
    }
    if (mode == kPetDungeonMode && owner->Number >= 3)
        world->AddToLevelScore(Globals().GetI32(kVarPetArrivalScore));
    if (data->ArrivalEffectId != 0 && EffectsShown())
        world->CreateEffectAt(data->ArrivalEffectId, Owner, at, 0, nullptr);
    creature->StartInstanceAt(kInstanceArrival, creature->Position, 0, 0, 0);
    creature->Angle = 1024;
    if (TypeId == kRoomHeroPortal) {
        creature->SetState(kStateHeroArriving);
        creature->MoveToWithoutFloorCheck(CFixedVector{creature->Position.x, creature->Position.y, 0});
        creature->PortalGeneratedFromId = TagId;
        creature->PhysicalFlags |= 1;
    } else {
        creature->SetState(kStateArriving);
        creature->PortalGeneratedFromId = TagId;
        // Tests for exactly 10, so the eleventh arrival does not repeat the message. Arrivals
        // through a hero portal never reach this test.
        if (owner->GetNumberOfCreaturesOfType(kMessageCountedType) == 10)
            world->MessageQueue.AddMessage(kMessageTenOfType, Owner, 10, 0, 1);
    }
    if (out)
        *out = creature;
    return 1;
}

// --- The player's side ---

int32_t CPlayer::GetPortalCreatureLimit() const
{
    const int32_t portals = CountRoomsOfType(kRoomPortal) + CountRoomsOfType(kRoomHeroPortal);
    // With no portal the limit is 0, which holds back every type, as even a count of 0 reaches it.
    if (portals == 0)
        return 0;
    // The first portal gives one allowance and each further one, of either kind, a second one:
    // with values of 15 and 5, three portals would allow 25.
    return int32_t(Globals().GetU8(kVarLimitOnePortal)) + (portals - 1) * int32_t(Globals().GetU8(kVarLimitPerPortal));
}

int32_t CPlayer::CountPortalLimitCreatures()
{
    int32_t count = 0;
    ForEachOwnedCreature(*this, [&](CCreature& creature) {
        count += (creature.Flags & kCreatureContributesToPortalLimit) ? 1 : 0;
    });
    return count;
}

int32_t CPlayer::MeetsAttractionRequirements(uint8_t creatureType)
{
    CWorld* world = PortalWorld();
    const CreatureTypeData* data = world ? world->GetCreatureType(creatureType) : nullptr;
    // An undefined type passes. Both callers in the attraction code have already looked the type
    // up and skipped undefined ones.
    if (!data)
        return 1;
    // All requirements must hold, so the first one that fails settles the answer. A type with
    // none, or only with kinds not listed here, passes.
    for (int32_t i = 0; i < data->AttractionRequirementCount; ++i) {
        const CreatureAttractionRequirement& r = data->GetAttractionRequirement(i);
        const uint16_t v = RequirementValue(r);
        const uint8_t low = uint8_t(v);
        const uint8_t high = uint8_t(v >> 8);
        switch (r.Kind) {
        // The low byte is a room type and the high byte the least area of it: low 2 and high 9 ask
        // for an area of 9 of lair.
        case 1:
            if (uint32_t(GetRoomAreaOfType(low)) < high)
                return 0;
            break;
        case 2:
            // Signed: a player in debt has no gold to show.
            if (int64_t(Money) < int64_t(v))
                return 0;
            break;
        case 3:
            if (int64_t(CurrentMana) < int64_t(v))
                return 0;
            break;
        // Split like kind 1, but the low byte is a creature type and the high byte the least
        // number of them the player must have.
        case 4:
            if (GetNumberOfCreaturesOfType(low) < high)
                return 0;
            break;
        default:
            break;
        }
    }
    return 1;
}

void CPlayer::UpdateCreatureAttraction()
{
    CWorld* world = PortalWorld();
    if (!world || GetSpareLairCapacity() < 0)
        return;
    const int32_t limit = GetPortalCreatureLimit();
    for (int32_t k = 0; k < kEntranceRecordsUsed; ++k) {
        ::CreatureEntranceInfo& record = CreatureEntranceInfo[k];
        // Nothing here clears Attracted, so a type is handled once. A type turned away by a later
        // test keeps it at 0 and is looked at again in the next creating pass.
        if (record.Attracted != 0)
            continue;
        // Record k is taken to belong to the world's creature type at the same index, whereas
        // EntranceRecordOf looks for the type id.
        const uint8_t type = world->GetCreatureTypeIdAt(k);
        const CreatureTypeData* data = type ? world->GetCreatureType(type) : nullptr;
        if (!data || (data->TypeFlags & kTypeNeverThroughPortal) || !CreaturePool.HasCreaturesOfType(type) ||
            !MeetsAttractionRequirements(type))
            continue;
        if (CountPortalLimitCreatures() >= limit)
            continue;
        const uint8_t roomType = data->GetAttractionRequirement(0).Value;
        // Counted in whole units, not 20.12, because only whether it is above 0 matters here.
        int64_t count = 0;
        if (roomType == kRoomLair)
            count = type == kCountedTwiceType ? 3 : 1;
        else
            count = RoomAttraction(*this, roomType, type, 1);
        if (count <= 0)
            continue;
        record.Attracted = 1;
        // Types that are attractive from the very start, or drawn by the lair alone, are marked as
        // attracted but get no boost.
        if (world->GetGameTurn() > 1 && roomType != kRoomLair)
            record.AttractionBoost = int32_t(kMark);
    }
}

// The next creating pass that considers the type gives it weight 0, and later ones divide by 9.0,
// 8.0 and so on. Sacking the type again sets the penalty back to 10.0 and does not add to it.
void CPlayer::SackCreatureType(uint8_t creatureType)
{
    EntranceLastSackedCreatureTypeId = creatureType;
    for (int32_t k = 0; k < kEntranceRecordsUsed; ++k)
        if (CreatureEntranceInfo[k].TypeId == creatureType)
            CreatureEntranceInfo[k].SackPenalty = int32_t(kMark);
}
