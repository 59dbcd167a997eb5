// The combat pit (room type 16): creatures on its sunken floor fight each
// other for experience while others watch from the rim. The room keeps its
// hatch tile, makes drips and flies, announces the end of a fight and finds
// opponents, fight positions and free room for the jobs.
//
// Per-type data (little-endian): 0 DripEffectCounter and 1
// FliesEffectCounter (8-bit, turns), 2 HatchTileX and 6 HatchTileY (32-bit
// tile), 10 GameTickLastFight (32-bit turn), 14 PitLiftId (16-bit), 16
// LastFighterCount (8-bit).
// Positions in world units (4096 a tile).
#include <cstdint>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/players/Player.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomChain.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/rooms/RoomTypeSupport.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/Random.h"

namespace {

// Runs a pit room by walking its tiles and the creatures standing on them, and keeps only a few
// values in the room's Data bytes between turns. The turn handler runs two effect counters and
// compares this turn's count of living creatures on the floor with the last to announce a finished
// fight. A size change sends the creatures out and works out the hatch tile again. The player's
// searches walk the owner's pits, ask each for a running fight or for free floor, and offer
// suitable ones to a nearest-room chooser; when that yields nothing, they may warn the player.
constexpr uint8_t kRoomPit = 16;
constexpr int32_t kDataDrips = 0;
constexpr int32_t kDataFlies = 1;
constexpr int32_t kDataHatchX = 2;
constexpr int32_t kDataHatchY = 6;
constexpr int32_t kDataLastFight = 10;
constexpr int32_t kDataLift = 14;
constexpr int32_t kDataLastFighters = 16;
constexpr int32_t kStateIdle = 1;
constexpr int32_t kStateFight = 138;
constexpr int32_t kStateLeavePit = 141;
constexpr int32_t kMessageFightOver = 9;
constexpr int32_t kMessageNoRoom = 41;
constexpr int32_t kAvailable = 3;
constexpr int32_t kMoveIgnoreLocked = 2;
constexpr int32_t kVarPitLevelCap = 192;

using roomtype::Now;
using roomtype::TileAt;

CWorld* PitWorld()
{
    return roomtype::World();
}

uint32_t WorldDraw(uint32_t range, int line)
{
    return roomtype::Draw(range, "CombatPit", line);
}

// The pit floor: the interior placement tiles.
bool IsFloor(const MapElement* tile)
{
    // Accepts null, so callers can pass a TileAt result for a tile off the map straight in.
    return tile && tile->IsRoomPlacementTile();
}

// The type is tested before the cast because the tile's chain links things of other types too.
// Visitors here only count, compare or collect tags; state changes wait until the walk is over, as
// they could relink the chain being followed.
template <class Visit>
void ForEachCreatureOn(const MapElement& tile, Visit&& visit)
{
    WalkTagList<CThing>(tile.MapWhoHead, &CThing::MapWhoNode, [&](CThing* thing) {
        if (thing->Type == kThingCreature)
            visit(static_cast<CCreature*>(thing));
    });
}

// A snapshot of tags rather than pointers, so the caller can change creature states without
// walking the live list, and a creature that has gone meanwhile is skipped when its tag no longer
// resolves.
std::vector<uint16_t> RoomCreatureTags(const CRoom& room)
{
    std::vector<uint16_t> tags;
    WalkTagList<CCreature>(room.CreatureList, &CCreature::RoomNode,
                           [&](CCreature* creature) { tags.push_back(creature->TagId); });
    return tags;
}

// Squared distance divided by 4096, good for comparing but not a length: one tile apart gives
// 4096, two tiles 16384. The 64-bit differences matter, since a 32-bit square would overflow
// beyond about 11 tiles. Height is ignored.
uint64_t Measure(const CFixedVector& a, const CFixedVector& b)
{
    const int64_t dx = int64_t(a.x) - b.x;
    const int64_t dy = int64_t(a.y) - b.y;
    return uint64_t(dx * dx) / 4096 + uint64_t(dy * dy) / 4096;
}

// The added 2048 is half a tile, so slab column 5 gives x = 5 * 4096 + 2048 = 22528.
CFixedVector FirstSlabCentre(const CRoom& room)
{
    return CFixedVector{room.FirstSlab[0] * 4096 + 2048, room.FirstSlab[1] * 4096 + 2048, 0};
}

bool HasIncompatibleOccupant(const CRoom& room, const CCreature& creature)
{
    bool found = false;
    WalkTagList<CCreature>(room.CreatureList, &CCreature::RoomNode,
                           [&](CCreature* occupant) { found = found || creature.IsIncompatibleWith(*occupant); });
    return found;
}

// The effect of a counter: when it has run down it is drawn again from the
// range and the effect shows at a random tile of the room.
void RunEffectCounter(CRoom& room, int32_t offset, uint32_t range, uint16_t effect, int32_t wall)
{
    // A drawn value of 3 gives three quiet turns, and the effect comes on the fourth. A counter of
    // 0, as set at initialisation, fires on the first turn processed.
    if (room.Data[offset] != 0) {
        --room.Data[offset];
        return;
    }
    // Drawn before the checks below, so the counter restarts even when no effect is set or no tile
    // is found.
    room.Data[offset] = uint8_t(WorldDraw(range, __LINE__));
    CFixedVector at{};
    CWorld* world = PitWorld();
    if (effect == 0 || !world || !room.FindRandomTilePosition(1, wall, at, nullptr))
        return;
    at.z = world->GetFloorHeightAtPoint(at);
    world->CreateEffectAt(effect, room.Owner, at, 0, nullptr);
}

} // namespace

// --- Handlers ---

void CRoom::InitCombatPit()
{
    Data[kDataDrips] = 0;
    Data[kDataFlies] = 0;
    SetData32(kDataLastFight, int32_t(Now()));
    Data[kDataLift] = 0;
    Data[kDataLift + 1] = 0;
    Functional = 0;
}

void CRoom::EmptyCombatPit()
{
    // Works from a copied tag list because leaving the pit may take a creature out of the room's
    // own list.
    for (uint16_t tag : RoomCreatureTags(*this))
        if (CCreature* creature = LiveCreatureOfTag(tag))
            creature->SetState(kStateLeavePit);
}

void CRoom::OnCombatPitChangeSize()
{
    std::vector<uint16_t> fighters;
    // Every room tile is searched, not only the floor, because after a size change a fighter may
    // stand on a tile that is no longer floor.
    ForEachRoomTile(*this, [&](int32_t x, int32_t y) {
        if (const MapElement* tile = TileAt(x, y))
            ForEachCreatureOn(*tile, [&](CCreature* creature) {
                if (creature->Flags & kCreatureCombatPitFighter)
                    fighters.push_back(creature->TagId);
            });
    });
    for (uint16_t tag : fighters) {
        CCreature* creature = LiveCreatureOfTag(tag);
        if (!creature)
            continue;
        // The fighter is first moved clear of walls that the new shape may have put beside it,
        // then loses its fighter flag and is sent out.
        CFixedVector away = creature->Position;
        creature->GetPositionAwayFromWalls(away);
        creature->MoveTo(away);
        creature->Flags &= ~kCreatureCombatPitFighter;
        creature->SetState(kStateLeavePit);
    }
    // Cleared first, so a room without a single interior tile stays non-functional and keeps a
    // zero hatch.
    Functional = 0;
    SetData32(kDataHatchX, 0);
    SetData32(kDataHatchY, 0);
    bool done = false;
    ForEachRoomTile(*this, [&](int32_t x, int32_t y) {
        const MapElement* tile = TileAt(x, y);
        if (done || !tile || !tile->IsInterior())
            return;
        Functional = 1;
        // The hatch goes on the tile above an interior tile whose three upper neighbours are all
        // not interior. With interior tiles 5 to 7 by 10 to 12, tile (5, 10) qualifies and gives
        // hatch (5, 9), while (5, 11) fails because (5, 10) is interior. The return only moves on
        // to the next tile, and the first match wins.
        for (int32_t dx = -1; dx <= 1; ++dx) {
            const MapElement* above = TileAt(x + dx, y - 1);
            if (above && above->IsInterior())
                return;
        }
        SetData32(kDataHatchX, x);
        SetData32(kDataHatchY, y - 1);
        done = true;
    });
    // The pass above took fighters found on the tiles; this one also sends out the creatures on
    // the room's list, such as those without the fighter flag.
    EmptyCombatPit();
}

int32_t CRoom::ProcessCombatPitTurn()
{
    const uint32_t perSecond = uint32_t(GetTurnsPerSecond());
    RunEffectCounter(*this, kDataDrips, 4 * perSecond, TypeData ? TypeData->EffectIds[0] : 0, 1);
    RunEffectCounter(*this, kDataFlies, 32 * perSecond, TypeData ? TypeData->EffectIds[1] : 0, 0);
    int32_t fighters = 0;
    int32_t dying = 0;
    ForEachRoomTile(*this, [&](int32_t x, int32_t y) {
        const MapElement* tile = TileAt(x, y);
        if (!IsFloor(tile))
            return;
        // Living creatures count as fighters here whether or not they carry the fighter flag.
        ForEachCreatureOn(*tile, [&](CCreature* creature) { (creature->IsDying() ? dying : fighters) += 1; });
    });
    // Needs a drop to exactly one survivor with a dying creature still on the floor. Going from 2
    // to 1 announces once, as the stored count is then 1 and the test fails next turn. If both are
    // dying, the count is 0 and nothing is announced.
    if (fighters == 1 && fighters < Data[kDataLastFighters] && dying > 0)
        if (CWorld* world = PitWorld())
            world->MessageQueue.AddMessage(kMessageFightOver, Owner, 0, 0, 1);
    // Capped because the field is one byte: 300 would otherwise be stored as 44.
    Data[kDataLastFighters] = uint8_t(fighters > 255 ? 255 : fighters);
    return 1;
}

// --- Searches ---

int32_t CRoom::FindPitFightPosition(CFixedVector* out)
{
    CFixedVector found{};
    bool any = false;
    ForEachRoomTile(*this, [&](int32_t x, int32_t y) {
        const MapElement* tile = TileAt(x, y);
        if (any || !IsFloor(tile))
            return;
        // The position of the first creature found in the fighting state group is kept; later ones
        // are ignored.
        ForEachCreatureOn(*tile, [&](CCreature* creature) {
            if (!any && creature->State.GetGroup() == kStateGroupFighting) {
                found = creature->Position;
                any = true;
            }
        });
    });
    if (!any)
        return 0;
    // Finding a fight also stamps the current turn, even when the caller passes null and only
    // wants a yes or no.
    SetData32(kDataLastFight, int32_t(Now()));
    if (out)
        *out = found;
    return 1;
}

void CRoom::RestartPitFights()
{
    std::vector<uint16_t> fighters;
    ForEachRoomTile(*this, [&](int32_t x, int32_t y) {
        const MapElement* tile = TileAt(x, y);
        if (IsFloor(tile))
            ForEachCreatureOn(*tile, [&](CCreature* creature) {
                if (creature->Flags & kCreatureCombatPitFighter)
                    fighters.push_back(creature->TagId);
            });
    });
    // States change only after the walk, and each fighter passes through idle before it enters the
    // fight state again.
    for (uint16_t tag : fighters)
        if (CCreature* creature = LiveCreatureOfTag(tag)) {
            creature->SetState(kStateIdle);
            creature->SetState(kStateFight);
        }
}

CCreature* CRoom::FindPitOpponent(CCreature* creature)
{
    if (!creature || creature->ChickenTimer != 0)
        return nullptr;
    const GlobalVariables* globals = GetGlobalVariables();
    // Without global variables the cap is 0, which rules out opponents of level 0 and up. The cap
    // applies to the opponent, not to the creature that is searching.
    const int32_t cap = globals ? globals->GetU8(kVarPitLevelCap) : 0;
    CPlayer* owner = creature->GetOwner();
    CCreature* best[2] = {nullptr, nullptr};
    uint64_t bestMeasure[2] = {UINT64_MAX, UINT64_MAX};
    ForEachRoomTile(*this, [&](int32_t x, int32_t y) {
        const MapElement* tile = TileAt(x, y);
        if (!IsFloor(tile))
            return;
        ForEachCreatureOn(*tile, [&](CCreature* other) {
            if (other == creature || !(other->Flags & kCreatureCombatPitFighter) || other->Level >= cap ||
                other->IsDying() || other->ChickenTimer != 0)
                return;
            // Slot 0 holds enemies of the creature's owner, slot 1 everyone else, and creatures
            // without an owner use slot 1 alone. An enemy five tiles away (102400) is therefore
            // chosen over a non-enemy one tile away (4096).
            const int32_t kind = owner && owner->IsEnemyOf(other->PlayerId) ? 0 : 1;
            const uint64_t m = Measure(creature->Position, other->Position);
            // The strict comparison keeps the first one visited when two are equally near.
            if (m < bestMeasure[kind]) {
                bestMeasure[kind] = m;
                best[kind] = other;
            }
        });
    });
    return best[0] ? best[0] : best[1];
}

int32_t CRoom::HasPitSpace(int32_t column, int32_t row) const
{
    if (!IsFloor(TileAt(column, row)))
        return 1;
    int32_t floor = 0;
    int32_t crowd = 0;
    ForEachRoomTile(*this, [&](int32_t x, int32_t y) {
        const MapElement* tile = TileAt(x, y);
        if (!IsFloor(tile))
            return;
        ++floor;
        int32_t things = 0;
        bool creature = false;
        WalkTagList<CThing>(tile->MapWhoHead, &CThing::MapWhoNode, [&](CThing* thing) {
            ++things;
            creature = creature || thing->Type == kThingCreature;
        });
        // Once a creature stands on a tile, everything on that tile counts towards the crowd;
        // tiles holding only objects add nothing. With 9 floor tiles, one with two creatures and
        // an object and one with a single creature make a crowd of 4, so there is space. At 9 the
        // pit is full.
        if (creature)
            crowd += things;
    });
    return floor > crowd ? 1 : 0;
}

// Both outputs are written on either path, so neither pointer may be null.
int32_t CRoom::GetPitHatchTile(int32_t* column, int32_t* row) const
{
    const int32_t x = GetData32(kDataHatchX);
    const int32_t y = GetData32(kDataHatchY);
    // A hatch off the map counts as none.
    if (!TileAt(x, y)) {
        *column = 0;
        *row = 0;
        return 0;
    }
    *column = x;
    *row = y;
    return 1;
}

void CRoom::OnCreatureReleasedInPit(CCreature* creature)
{
    CWorld* world = PitWorld();
    // Uses the same effect as the flies counter, but for the creature's player rather than the
    // room's owner.
    const uint16_t effect = TypeData ? TypeData->EffectIds[1] : 0;
    if (creature && world && effect != 0)
        world->CreateEffectAt(effect, creature->PlayerId, creature->Position, 0, nullptr);
}

// --- The player's pit searches ---

int32_t CPlayer::FindCombatPitToWatch(const CFixedVector& position, CRoom** out, CCreature* creature)
{
    CWorld* world = PitWorld();
    if (out)
        *out = nullptr;
    if (!creature || !creature->TypeData || !world)
        return 0;
    const uint16_t units = creature->TypeData->RoomValue;
    const int64_t fourSeconds = 4 * int64_t(GetTurnsPerSecond());
    roomtype::NearestRoom nearest;
    CRoom* full = nullptr;
    CRoom* unusable = nullptr;
    bool anyPit = false;
    WalkTagList<CRoom>(RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        if (room->TypeId != kRoomPit)
            return;
        anyPit = true;
        if (!room->HasCapacityFor(units)) {
            // A pit resized within the last four seconds is not noted as a reason for failure, so
            // the player gets no warning about a room still being changed.
            if (int64_t(world->GetGameTurn()) - room->GameTickLastOnChangeSize > fourSeconds)
                (room->Functional ? full : unusable) = room;
            return;
        }
        // Only a pit with a fight in progress is worth watching. The fight test comes first, so it
        // stamps the last fight turn even if the creature cannot get there.
        if (!room->FindPitFightPosition(nullptr) || !creature->State.CanMoveToRoom(room, kMoveCheckAllDoors))
            return;
        // An incompatible occupant does not rule the pit out; it is handed to the chooser with the
        // distance, which is measured to the first slab's centre and not to the nearest tile.
        nearest.Offer(room, HasIncompatibleOccupant(*room, *creature) ? 1 : 0,
                      Measure(position, FirstSlabCentre(*room)));
    });
    if (CRoom* found = nearest.Result()) {
        if (out)
            *out = found;
        return 1;
    }
    // No warning while the player is placing or removing rooms, or owns no pit at all.
    if (GetRoomAvailability(kRoomPit) != kAvailable || !anyPit || IsPlacingRoom() || IsRemovingRoom())
        return 0;
    bool unreachable = false;
    // The route is asked for again with the other door mode, so a pit that fails only the check of
    // all doors is not reported as unreachable.
    WalkTagList<CRoom>(RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        unreachable = unreachable || (room->TypeId == kRoomPit && room->HasCapacityFor(units) &&
                                      room->FindPitFightPosition(nullptr) &&
                                      !creature->State.CanMoveToRoom(room, kMoveIgnoreLocked));
    });
    roomtype::WarnNoRoomForCreature(TagId, kRoomPit, unreachable, full, unusable);
    return 0;
}

int32_t CPlayer::FindCombatPitToTrain(const CFixedVector& position, CRoom** out, CCreature* creature)
{
    CWorld* world = PitWorld();
    if (out)
        *out = nullptr;
    if (!creature || !world)
        return 0;
    const int64_t fourSeconds = 4 * int64_t(GetTurnsPerSecond());
    roomtype::NearestRoom nearest;
    CRoom* full = nullptr;
    CRoom* unusable = nullptr;
    bool anyPit = false;
    WalkTagList<CRoom>(RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        if (room->TypeId != kRoomPit)
            return;
        anyPit = true;
        // Tested before space, so a pit the creature cannot get to is never noted as full or
        // unusable.
        if (!creature->State.CanMoveToRoom(room, kMoveCheckAllDoors))
            return;
        CFixedVector tile{};
        const bool stale = int64_t(world->GetGameTurn()) - room->GameTickLastOnChangeSize > fourSeconds;
        if (!room->FindRandomTilePosition(1, 0, tile, nullptr)) {
            if (stale)
                full = room;
            return;
        }
        // The shift by 12 turns world units into tiles: 22528 >> 12 is 5.
        if (!room->HasPitSpace(tile.x >> 12, tile.y >> 12)) {
            if (stale)
                (room->Functional ? full : unusable) = room;
            return;
        }
        nearest.Offer(room, HasIncompatibleOccupant(*room, *creature) ? 1 : 0,
                      Measure(position, FirstSlabCentre(*room)));
    });
    if (CRoom* found = nearest.Result()) {
        if (out)
            *out = found;
        return 1;
    }
    if (GetRoomAvailability(kRoomPit) != kAvailable || IsPlacingRoom() || IsRemovingRoom())
        return 0;
    // Unlike the search for a pit to watch, owning no pit gets a message of its own here.
    if (!anyPit) {
        world->MessageQueue.AddMessage(kMessageNoRoom, TagId, kRoomPit, 0, 1);
        return 0;
    }
    bool unreachable = false;
    WalkTagList<CRoom>(RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        unreachable = unreachable || (room->TypeId == kRoomPit && room->Functional &&
                                      !creature->State.CanMoveToRoom(room, kMoveIgnoreLocked));
    });
    roomtype::WarnNoRoomForCreature(TagId, kRoomPit, unreachable, full, unusable);
    return 0;
}
