// The training room (room type 7): creatures strike its dummies (object
// type 14) and sparring posts (type 29) for experience. The room chooses
// the attack, the object and the tile to stand on; the training job pays
// and grants the experience.
//
// Distances are squared world units / 4096 per axis, summed in 64 bits.
#include <cstdint>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomChain.h"
#include "game/rooms/RoomManager.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/world/CreatureSpellType.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/Random.h"

namespace {

// Refreshes the room after a change and answers three searches for a creature: which training room
// of its player to use, which dummy or post to strike, and which tile to strike from. Each search
// clears its out pointer first, returns 1 or 0, and leaves null when it finds nothing. The object
// search asks the creature for a ready training attack before it may put posts first. The object
// and tile searches draw from the world's GameSeed, so the number and order of their draws affect
// later random results; the room search draws nothing.
constexpr uint8_t kRoomTraining = 7;
constexpr uint8_t kDummy = 14;
constexpr uint8_t kPost = 29;
constexpr int32_t kStateTrainingRoomChanged = 113;
constexpr uint8_t kNoAttack = 255;
// A walk that chooses nothing is repeated; a search whose chance can never
// choose ends after this many walks.
constexpr int32_t kMostWalks = 64;

CWorld* TrainingWorld()
{
    return OpenRoomManager ? OpenRoomManager->World : nullptr;
}

// Without a world the answer is 0, which passes any chance test whose chance is above 0.
uint32_t Draw(uint32_t range, int line)
{
    CWorld* world = TrainingWorld();
    return world ? Random(range, &world->GameSeed, "TrainingRoom", line) : 0;
}

// Height is ignored. Each axis is shifted before the sum: one tile apart gives 4096 * 4096 >> 12 =
// 4096, while a difference below 64 units counts as 0.
uint64_t Measure(const CFixedVector& a, const CFixedVector& b)
{
    const int64_t dx = int64_t(a.x) - b.x;
    const int64_t dy = int64_t(a.y) - b.y;
    return (uint64_t(dx * dx) >> 12) + (uint64_t(dy * dy) >> 12);
}

// A spell marked for training in its flag word: creatures may strike the
// room's posts with it.
bool IsTrainingSpell(const CreatureSpellType* spell)
{
    return spell && (spell->Values[0] & kCreatureSpellTraining);
}

MapElement* TileAt(int32_t column, int32_t row)
{
    if (!OpenMap || !OpenMap->Opened || !OpenMap->IsTileOnMap(uint32_t(column), uint32_t(row)))
        return nullptr;
    return OpenMap->GetMapElement(uint32_t(column), uint32_t(row));
}

} // namespace

void CRoom::TrainingOnRelease()
{
    // The tags are gathered before any state changes, so a change that alters the creature list
    // cannot disturb the walk. Each tag is then checked again, since an earlier change may have
    // ended that creature.
    std::vector<uint16_t> tags;
    WalkTagList<CCreature>(CreatureList, &CCreature::RoomNode, [&](CCreature* c) { tags.push_back(c->TagId); });
    for (uint16_t tag : tags)
        if (IsTagAlive(tag))
            if (CCreature* creature = TagCast<CCreature>(ThingTagTable[tag]))
                creature->SetState(kStateTrainingRoomChanged);
}

void CRoom::UpdateTrainingRoom()
{
    TrainingOnRelease();
    // The walk can only set the flag, so it must be cleared first; a room that lost its last dummy
    // and post then ends at 0.
    Functional = 0;
    WalkTagList<CObject>(ThingList, &CObject::AutoPlacedObjectNode, [&](CObject* object) {
        if (object->TypeId == kDummy || object->TypeId == kPost)
            Functional = 1;
    });
}

int32_t CRoom::TrainingTurn()
{
    AngerMixedCompany();
    return 1;
}

// Returns the slot index (0 to 2), not the spell id. The lowest slot that qualifies wins, even if
// a later one is ready too.
int32_t CCreature::ChooseTrainingAttack()
{
    if (!TypeData)
        return kNoAttack;
    CWorld* world = TrainingWorld();
    for (int32_t slot = 0; slot < 3; ++slot) {
        const CreatureSpellSlot& entry = TypeData->SpellSlots[slot];
        if (entry.LevelNeeded > Level || entry.SpellId == 0 || !world)
            continue;
        if (IsTrainingSpell(world->GetCreatureSpellType(entry.SpellId)) && IsSpellReady(slot))
            return slot;
    }
    return kNoAttack;
}

int32_t CRoom::ChooseTrainingTarget(CCreature* creature, CObject** object, int32_t chance)
{
    if (object)
        *object = nullptr;
    if (!creature)
        return 0;
    uint8_t order[2] = {kDummy, kPost};
    // The draw is made only when an attack is ready. Posts then come first half the time;
    // otherwise dummies do, and the second type is tried only if the first yields nothing.
    if (creature->ChooseTrainingAttack() != kNoAttack && Draw(2, __LINE__) == 0) {
        order[0] = kPost;
        order[1] = kDummy;
    }
    CObject* chosen = nullptr;
    uint64_t best = UINT64_MAX;
    for (uint8_t type : order) {
        bool exists = false;
        // With one dummy and a chance of 10, a single walk misses 90 times in 100, but 64 walks
        // all miss only about once in 850.
        for (int32_t walk = 0; walk < kMostWalks && !chosen; ++walk) {
            WalkTagList<CObject>(ThingList, &CObject::AutoPlacedObjectNode, [&](CObject* candidate) {
                if (candidate->TypeId != type)
                    return;
                exists = true;
                // Every object of the type draws before its distance is looked at, so the result
                // is the nearest that passed, not the nearest of all. With a chance of 50, a dummy
                // one tile off drawing 70 loses to one two tiles off drawing 20.
                if (int32_t(Draw(100, __LINE__)) >= chance)
                    return;
                const uint64_t d = Measure(candidate->Position, creature->Position);
                if (d < best) {
                    best = d;
                    chosen = candidate;
                }
            });
            // Walk again only while some object of the type may be chosen.
            if (!exists || chance <= 0)
                break;
        }
        if (chosen)
            break;
    }
    if (object)
        *object = chosen;
    return chosen ? 1 : 0;
}

// The clear path is tested from the given point to the tile, but distance is measured from the
// thing, so the thing walks as little as possible.
int32_t CRoom::ChooseTrainingTile(CThing* thing, const CFixedVector& from, MapElement** tile, int32_t chance)
{
    if (tile)
        *tile = nullptr;
    CWorld* world = TrainingWorld();
    if (!thing || !world)
        return 0;
    const int32_t ownColumn = thing->Position.x >> 12;
    const int32_t ownRow = thing->Position.y >> 12;
    uint64_t best = UINT64_MAX;
    MapElement* chosen = nullptr;
    for (int32_t walk = 0; walk < kMostWalks && !chosen; ++walk) {
        bool candidate = false;
        int32_t bestChance = 0;
        ForEachRoomTile(*this, [&](int32_t column, int32_t row) {
            MapElement* element = TileAt(column, row);
            int32_t side = 0;
            if (!element || element->IsRoomPlacementTile() || element->GetRoomWallSides(&side))
                return;
            const CFixedVector centre{column * 4096 + 2048, row * 4096 + 2048, 0};
            if (!world->IsPathClear(from, centre, 0))
                return;
            const uint64_t d = Measure(centre, thing->Position);
            // Unlike the object search, this rejects by distance before drawing, so the number of
            // draws depends on the order in which tiles are visited.
            if (d >= best)
                return;
            candidate = true;
            // The thing's own tile gets half the chance, rounded down: 30 becomes 15, and 1
            // becomes 0, which ends the search after one walk if no other tile qualifies.
            const int32_t own = (column == ownColumn && row == ownRow) ? chance / 2 : chance;
            bestChance = own > bestChance ? own : bestChance;
            if (int32_t(Draw(100, __LINE__)) < own) {
                best = d;
                chosen = element;
            }
        });
        // Walk again only while a candidate could still be chosen.
        if (!candidate || bestChance <= 0)
            break;
    }
    if (tile)
        *tile = chosen;
    return chosen ? 1 : 0;
}

int32_t CPlayer::FindTrainingRoom(const CFixedVector& point, CRoom** out, CCreature* creature)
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
    WalkTagList<CRoom>(RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        if (room->TypeId != kRoomTraining || !creature->State.CanMoveToRoom(room, kMoveCheckAllDoors) ||
            !room->HasCapacityFor(size))
            return;
        // Distance is taken to the centre of the room's first tile, not to its closest tile.
        const CFixedVector centre{room->FirstSlab[0] * 4096 + 2048, room->FirstSlab[1] * 4096 + 2048, 0};
        const uint64_t measure = Measure(point, centre);
        // The null test must come first, because the measures start at 0 and no distance is below
        // that.
        if (!nearest || measure < nearestMeasure) {
            nearest = room;
            nearestMeasure = measure;
        }
        bool compatible = true;
        WalkTagList<CCreature>(room->CreatureList, &CCreature::RoomNode, [&](CCreature* occupant) {
            if (compatible && creature->IsIncompatibleWith(*occupant))
                compatible = false;
        });
        if (compatible && (!nearestCompatible || measure < compatibleMeasure)) {
            nearestCompatible = room;
            compatibleMeasure = measure;
        }
    });
    // A room without incompatible occupants wins even when it is farther away; the nearest room of
    // any company is the fallback.
    CRoom* chosen = nearestCompatible ? nearestCompatible : nearest;
    if (out)
        *out = chosen;
    // The training room search tells the player nothing.
    return chosen ? 1 : 0;
}
