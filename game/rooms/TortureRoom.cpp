// The torture room: its free devices, its victims sent away when it
// changes, the conversion of a broken victim, and the tile rotation that
// makes neighbouring devices turn in opposite senses.
//
// Positions in world units (4096 a tile); angles in 2048ths of a turn.
#include <cstdint>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomChain.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/rooms/TortureLoad.h"
#include "game/things/Object.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/MapInternal.h"
#include "game/world/World.h"
#include "game/world/WorldCommandSupport.h"
#include "library/Random.h"
#include "library/Settings.h"
#include "engine/EngineInterface.h"
#include "game/things/ThingManager.h"

namespace {

// Runs the torture room from finding a device to the victim's conversion or confession. FindDevice
// serves both device searches and treats a device as taken by the states of the creatures on its
// tile, so no separate reservation is kept. ConvertTortureVictim hands the victim to the room's
// owner, while TortureConfession draws one outcome and either records a player relation or reveals
// something on the local machine. The owner's list of tortured types is rebuilt on load and read
// by IsTypeTorturedBy. Two data bytes time the room's effects, and the CPlayer searches pick a
// room or tell a player why there is none.
constexpr uint8_t kRoomTorture = 12;
constexpr uint8_t kDeviceWheel = 8;
constexpr uint8_t kDeviceSecond = 61;
constexpr int32_t kStateIdle = 1;
constexpr int32_t kStateOnDevice = 131;
constexpr int32_t kStateWaitingForDevice = 136;
constexpr int32_t kMessageLostToTorture = 57;
constexpr int32_t kMessageConverted = 58;
constexpr int32_t kTriggerConverted = 9;
constexpr int32_t kGameModePetDungeon = 4;
constexpr uint8_t kLastNonScoringPlayerNumber = 2;
constexpr int32_t kVarConversionScore = 233;

CWorld* TortureWorld()
{
    return OpenRoomManager ? OpenRoomManager->World : nullptr;
}

bool IsDevice(const CObject& o)
{
    return o.TypeId == kDeviceWheel || o.TypeId == kDeviceSecond;
}

// 1 when a creature (other than the one excepted) on the device's tile is
// in one of the states that hold a device.
bool DeviceTaken(const CObject& device, const CCreature* except, bool waitingCounts)
{
    const int32_t x = device.Position.x >> 12;
    const int32_t y = device.Position.y >> 12;
    if (!OpenMap || !OpenMap->Opened || !OpenMap->IsTileOnMap(x, y))
        return false;
    // The flag is set anew for each creature looked at, so the search must end at the first true;
    // the lambda returns the flag for that reason. A creature merely passing over the tile does
    // not take the device.
    bool taken = false;
    mapdetail::FindThing(*OpenMap->GetMapElement(uint32_t(x), uint32_t(y)), [&](CThing* thing) {
        if (thing->Type != kThingCreature || thing == except)
            return false;
        const int32_t state = static_cast<CCreature*>(thing)->State.CurrentState;
        taken = state == kStateOnDevice || (waitingCounts && state == kStateWaitingForDevice);
        return taken;
    });
    return taken;
}

// Squared distance scaled down by 4096, for comparisons only: two tiles apart along one axis gives
// 8192 * 8192 / 4096 = 16384.
int64_t Measure(const CFixedVector& a, const CFixedVector& b)
{
    const int64_t dx = int64_t(a.x) - b.x;
    const int64_t dy = int64_t(a.y) - b.y;
    return dx * dx / 4096 + dy * dy / 4096;
}

// The shift by 12 drops the position within the tile, so x = 4096 and x = 8191 both lie in column
// 1.
bool SameTile(const CFixedVector& a, const CFixedVector& b)
{
    return (a.x >> 12) == (b.x >> 12) && (a.y >> 12) == (b.y >> 12);
}

} // namespace

// ---------------------------------------------------------------------------
// Handlers.

void CRoom::ReleaseTortureVictims()
{
    // The calls below may change the room's creature list, so the tags are copied first and each
    // is looked up again. A creature that has gone in the meantime is skipped.
    std::vector<uint16_t> tags;
    WalkTagList<CCreature>(CreatureList, &CCreature::RoomNode, [&](CCreature* c) { tags.push_back(c->TagId); });
    for (uint16_t tag : tags)
        if (CCreature* c = LiveCreatureOfTag(tag)) {
            // What the creature is doing and its movement are stopped before the new state is set,
            // so that neither carries over into the wait for a device.
            c->CancelInstance();
            c->StopNavigation();
            c->SetState(kStateWaitingForDevice);
        }
}

void CRoom::UpdateTortureRoom()
{
    ReleaseTortureVictims();
    // Worked out afresh at each change: the room works as soon as it has one device, whether or
    // not that device is taken.
    Functional = 0;
    WalkTagList<CObject>(ThingList, &CObject::AutoPlacedObjectNode, [&](CObject* object) {
        if (IsDevice(*object))
            Functional = 1;
    });
}

// ---------------------------------------------------------------------------
// Devices.

int32_t CRoom::FindDevice(const CFixedVector& from, const CCreature* except, bool waitingCounts, uint16_t* device)
{
    *device = 0;
    CObject* best = nullptr;
    int64_t bestMeasure = 0;
    CObject* onTile = nullptr;
    WalkTagList<CObject>(ThingList, &CObject::AutoPlacedObjectNode, [&](CObject* object) {
        // The walk has no early exit, so a device already found on the creature's tile makes the
        // rest return at once. The test for a taken device comes last because it has to search the
        // things on a tile.
        if (onTile || !IsDevice(*object) || DeviceTaken(*object, except, waitingCounts))
            return;
        if (SameTile(object->Position, from)) {
            onTile = object;
            return;
        }
        const int64_t d = Measure(object->Position, from);
        if (!best || d < bestMeasure) {
            best = object;
            bestMeasure = d;
        }
    });
    // A free device on the starting tile wins over one that measures nearer, for example one just
    // across the tile's edge. Otherwise the nearest is taken, and on a tie the one earlier in the
    // list.
    CObject* found = onTile ? onTile : best;
    if (!found)
        return 0;
    *device = found->TagId;
    return 1;
}

int32_t CRoom::FindFreeTortureDevice(CCreature* creature, uint16_t* device)
{
    if (!device)
        return 0;
    *device = 0;
    if (!creature || TypeId != kRoomTorture)
        return 0;
    // The creature itself is excepted, so the device it already stands at still counts as free for
    // it. Others waiting for a device do block theirs.
    return FindDevice(creature->Position, creature, true, device);
}

int32_t CRoom::FindFreeTortureDeviceNear(int32_t x, int32_t y, uint16_t* device)
{
    if (!device)
        return 0;
    *device = 0;
    if (TypeId != kRoomTorture)
        return 0;
    // There is no creature to except here, and one that only waits on the tile does not block the
    // device; only one in the on-device state does.
    return FindDevice(CFixedVector{x, y, 0}, nullptr, false, device);
}

// ---------------------------------------------------------------------------
// Load.

void RestoreTorturedTypeLink(CRoom& room, CCreature* creature)
{
    // Play lists a creature's type when the creature joins the room and no
    // creature of its type is listed yet; the saved game keeps neither the
    // list nor the order of joining, so the first creature of each type
    // that the load links stands for its type. Without it the owner's
    // torturers would not go to an occupied room until a new victim came.
    CPlayer* owner = creature && room.TypeId == kRoomTorture ? worldcommand::LivePlayerTag(room.Owner) : nullptr;
    // Reached for a null creature, for another room type and for an owner who is no longer alive;
    // in these cases there is no list to restore.
    if (!owner)
        return;
    // Keeps the list to one creature for each type: a second creature of a listed type is not
    // linked, whichever came first.
    bool listed = false;
    WalkTagList<CCreature>(owner->TorturedCreatureTypeList, &CCreature::PlayerTorturedCreatureTypeListNode,
                           [&](CCreature* other) { listed = listed || other->TypeId == creature->TypeId; });
    if (!listed)
        InsertTagListHead(owner->TorturedCreatureTypeList, creature, &CCreature::PlayerTorturedCreatureTypeListNode);
}

// ---------------------------------------------------------------------------
// Conversion.

void CRoom::ConvertTortureVictim(CCreature* victim)
{
    CWorld* world = TortureWorld();
    if (!victim || !world)
        return;
    // Must come before SetOwner, while PlayerId still names the player who loses the creature. The
    // message after the change goes to the room's owner instead.
    world->MessageQueue.AddMessage(kMessageLostToTorture, victim->PlayerId, victim->TagId, 0, 1);
    victim->SetOwner(Owner);
    victim->State.Anger.ClearAll();
    CPlayer* owner = GetOwner();
    // The field has 16 bits, one for each player number from 1 to 16, and the range test keeps the
    // shift inside them. For player number 3 the mask clears bit 2, the value 4.
    if (owner && owner->Number >= 1 && owner->Number <= 16)
        victim->HighPriorityBody = uint16_t(victim->HighPriorityBody & ~(1u << (owner->Number - 1)));
    world->MessageQueue.AddMessage(kMessageConverted, Owner, victim->TagId, 0, 1);
    victim->FireTriggerEvent(kTriggerConverted);
    // The score counts only in this game mode and only for owners numbered 3 or higher; without
    // the global variables nothing is added.
    if (owner && GetSettings().Game.GameMode == kGameModePetDungeon && owner->Number > kLastNonScoringPlayerNumber)
        if (const GlobalVariables* globals = GetGlobalVariables())
            world->AddToLevelScore(globals->GetI32(kVarConversionScore));
    victim->SetState(kStateIdle);
    // Taken by reference so that the stored angles themselves return to zero and no turn from the
    // device stays on the creature.
    for (int16_t& angle : victim->RenderInfo.Rotation)
        angle = 0;
    // The owner is asked for again after the change, so the conversion is counted for the player
    // who now has the creature.
    if (CPlayer* now = victim->GetOwner())
        now->Stats.CreaturesConverted += 1;
}

int32_t CCreature::IsTypeTorturedBy(uint16_t player) const
{
    CWorld* world = TortureWorld();
    // Tag 0 and dead tags are rejected before the lookup, so an absent player simply counts as
    // torturing nobody.
    CPlayer* torturer = world && player != 0 && IsTagAlive(player) ? world->GetPlayer(player) : nullptr;
    if (!torturer)
        return 0;
    bool found = false;
    // Type and owner must both match: a player who tortures this type from another owner does not
    // count for this creature.
    WalkTagList<CCreature>(torturer->TorturedCreatureTypeList, &CCreature::PlayerTorturedCreatureTypeListNode,
                           [&](CCreature* c) { found = found || (c->TypeId == TypeId && c->PlayerId == PlayerId); });
    return found ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Tile rotation.

int32_t GetTileParityDirection(int32_t column, int32_t row)
{
    // The lowest bit of the exclusive or tells whether column and row differ in parity, so tiles
    // that share a side get opposite signs and diagonal ones the same. Tile (3, 4) gives 1 and
    // tile (3, 5) gives -1.
    return ((column ^ row) & 1) ? 1 : -1;
}

int32_t GetTileRotationRate(int32_t column, int32_t row)
{
    // The low two bits vary from tile to tile and the added 4 keeps the rate between 4 and 7, so
    // no device stands still. Tile (3, 4) gives 7 and tile (3, 5) gives 4.
    return ((column + row) & 3) | 4;
}

int32_t GetTileRotationAngle(int32_t column, int32_t row)
{
    CWorld* world = TortureWorld();
    const int64_t turn = world ? world->GetGameTurn() : 0;
    // The mask wraps the angle into 0..2047, for negative products too. On turn 300, tile (3, 4)
    // gives 300 * 7 = 2100, which wraps to 52, and tile (3, 5) gives -1200, which wraps to 848.
    // The angle follows from the turn alone, so nothing has to be stored.
    return int32_t((turn * GetTileRotationRate(column, row) * GetTileParityDirection(column, row)) & 2047);
}

// ---------------------------------------------------------------------------
// The room's turn: the drip and the flies.

namespace {

// Offsets into the room's data bytes, each holding the turns left until its effect shows again.
constexpr int32_t kDripCounter = 0;
constexpr int32_t kFliesCounter = 1;
constexpr int32_t kMoveIgnoreLocked = 0x02;
constexpr int32_t kAvailable = 3;
constexpr int32_t kGraceSeconds = 4;
constexpr uint8_t kWorkerType = 4;
constexpr int32_t kHeroNumber = 1;
constexpr int32_t kRevealOutcome = 11;
constexpr int32_t kKnownOutcome = 10;
constexpr int32_t kRevealTurns = 16;
constexpr int32_t kEngineAreaChanged = 6;
enum : int32_t {
    kMessageNoRoom = 41,
    kMessageRoomsFull = 42,
    kMessageUnreachable = 43,
    kMessageNotFunctional = 44,
    kMessageRevealed = 59,
    kMessageConfessed = 96,
    kMessageTortured = 97,
    kMessageNoRoomForWorker = 99,
};

// Draws with the world's own seed rather than a private one. Without a world, or with a range of
// 0, the result is 0, which the callers can use as a count or as an index.
uint32_t TortureDraw(uint32_t range, int line)
{
    CWorld* world = TortureWorld();
    return world && range != 0 ? Random(range, &world->GameSeed, "TortureRoom", line) : 0;
}

void TellPlayer(int32_t message, uint16_t player, int32_t data1, int32_t data2)
{
    if (CWorld* world = TortureWorld())
        world->MessageQueue.AddMessage(message, player, data1, data2, 1);
}

CFixedVector FirstSlabCentre(const CRoom& room)
{
    return CFixedVector{room.FirstSlab[0] * 4096 + 2048, room.FirstSlab[1] * 4096 + 2048, 0};
}

MapElement* TortureTileAt(int32_t column, int32_t row)
{
    return OpenMap && OpenMap->Opened && OpenMap->IsTileOnMap(column, row)
               ? OpenMap->GetMapElement(uint32_t(column), uint32_t(row))
               : nullptr;
}

} // namespace

// The result does not depend on the effects, so a turn in which none could be placed still counts
// as done.
int32_t CRoom::TortureTurn()
{
    UpdateTortureRoomEffects();
    return 1;
}

void CRoom::UpdateTortureRoomEffects()
{
    CWorld* world = TortureWorld();
    if (!world)
        return;
    const uint32_t perSecond = uint8_t(GetTurnsPerSecond());
    // The wait is drawn anew each time, so that the drips do not fall in a steady beat. At 20
    // turns a second the draw is 0 to 79, which puts the next drip 1 to 80 turns later.
    if (Data[kDripCounter] != 0) {
        --Data[kDripCounter];
    } else {
        Data[kDripCounter] = uint8_t(TortureDraw(4 * perSecond, __LINE__));
        if (const int32_t drip = TypeData ? TypeData->EffectIds[0] : 0) {
            CFixedVector at;
            if (FindRandomTilePosition(1, 1, at, nullptr)) {
                // The effect is set on the floor at the position found; without a tile there the
                // height from the search stays.
                if (const MapElement* tile = world->GetMapElementAtPoint(at))
                    at.z = tile->GetFloorHeight(at);
                world->CreateEffectAt(drip, Owner, at, 0, nullptr);
            }
        }
    }
    if (Data[kFliesCounter] != 0) {
        --Data[kFliesCounter];
        // The flies are the last step, so the method can end here; a step added below would be
        // skipped on most turns.
        return;
    }
    Data[kFliesCounter] = uint8_t(TortureDraw(32 * perSecond, __LINE__));
    if (const int32_t flies = TypeData ? TypeData->EffectIds[1] : 0) {
        CFixedVector at;
        if (FindRandomTilePosition(1, 0, at, nullptr)) {
            if (const MapElement* tile = world->GetMapElementAtPoint(at))
                at.z = tile->GetFloorHeight(at);
            world->CreateEffectAt(flies, Owner, at, 0, nullptr);
        }
    }
}

// ---------------------------------------------------------------------------
// The confession.

void CRoom::TortureConfession(CCreature* victim)
{
    CWorld* world = TortureWorld();
    if (!victim || !world)
        return;
    // Both tags are fixed at the start, since the outcome, the relation and the messages all speak
    // of this same pair of players.
    const uint16_t torturer = Owner;
    const uint16_t victimOwner = victim->PlayerId;
    CPlayer* owner = victimOwner != 0 && IsTagAlive(victimOwner) ? world->GetPlayer(victimOwner) : nullptr;
    std::vector<int32_t> outcomes;
    // A victim of player number 1 knows no secrets, so only the reveal is left for it. A victim
    // without a living owner is treated like those of the other players.
    if (!owner || owner->Number != kHeroNumber) {
        // The type's class (display category 1..3 as 0..2) chooses which
        // secrets it knows.
        static constexpr int32_t kKinds[3][2] = {{3, 7}, {4, 9}, {5, 8}};
        // Missing type data gives -1 and a category outside 1..3 falls out of range, so such a
        // victim adds nothing from the table. Category 2 gives kind 1, the relations 4 and 9.
        const int32_t kind = victim->TypeData ? int32_t(victim->TypeData->DisplayCategory) - 1 : -1;
        if (kind >= 0 && kind < 3)
            for (int32_t relation : kKinds[kind])
                if (!world->Players.GetPlayerRelation(relation, victimOwner, torturer))
                    outcomes.push_back(relation);
        if (!world->Players.GetPlayerRelation(kKnownOutcome, victimOwner, torturer))
            outcomes.push_back(kKnownOutcome);
    }
    // The reveal is a candidate in every case, so the list is never empty and the draw always has
    // a valid index. With the relations 4, 9 and 10 still open there are four outcomes.
    outcomes.push_back(kRevealOutcome);
    // Drawn before the test for the local player, so the seed is used in the same way whichever
    // machine runs the turn.
    const int32_t outcome = outcomes[TortureDraw(uint32_t(outcomes.size()), __LINE__)];
    if (outcome == kRevealOutcome) {
        // The reveal marks are this machine's own: only the local player's
        // torture shows anything.
        if (owner && torturer == world->LocalPlayerId) {
            bool revealed = false;
            WalkTagList<CRoom>(owner->RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
                const MapElement* first = TortureTileAt(room->FirstSlab[0], room->FirstSlab[1]);
                // The walk cannot stop early, so the flag limits the reveal to one room. A room
                // counts as known by its first slab alone.
                if (revealed || !first || first->IsRevealed())
                    return;
                revealed = true;
                ForEachRoomTile(*room, [](int32_t x, int32_t y) {
                    if (MapElement* tile = TortureTileAt(x, y))
                        tile->MarkChanged();
                });
                GameMessage notice;
                notice.Id = kEngineAreaChanged;
                // Column and row share one number, the column in the low 16 bits. Each is cut to
                // 16 bits first, so a -1 from column 0 cannot spill into the row. First slab (10,
                // 20) gives 9 + 19 * 65536 = 1245193.
                notice.Param1 = int32_t(uint32_t(uint16_t(room->FirstSlab[0] - 1)) |
                                        (uint32_t(uint16_t(room->FirstSlab[1] - 1)) << 16));
                // Packed in the same way. With the corner one tile before the first slab in both
                // directions, 3 by 3 tiles have that slab in the middle.
                notice.Param2 = 3 | (3 << 16);
                notice.Param3 = 0;
                world->SendEngineMessage(notice);
            });
            // The second choice when the first slabs of all the owner's rooms are known: one
            // creature standing on a tile not yet revealed is marked for 16 turns.
            if (!revealed) {
                bool marked = false;
                WalkTagList<CThing>(owner->ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
                    if (marked)
                        return;
                    const MapElement* tile = world->GetMapElementAtPoint(thing->Position);
                    if (!tile || tile->IsRevealed())
                        return;
                    // The cast holds because the list walked is the owner's list for creatures.
                    CCreature* c = static_cast<CCreature*>(thing);
                    c->RevealCounter = kRevealTurns;
                    c->RevealPlayerId = torturer;
                    marked = true;
                });
            }
        }
    } else {
        // Stored in the order the test above asks for it, the victim's owner first, so the next
        // confession finds this relation set and leaves it out.
        world->Players.SetPlayerRelation(outcome, victimOwner, torturer);
    }
    // Both messages are sent even when the reveal found nothing left to show.
    TellPlayer(kMessageTortured, torturer, 0, 0);
    TellPlayer(outcome == kRevealOutcome ? kMessageRevealed : kMessageConfessed, torturer, 0, 0);
}

// ---------------------------------------------------------------------------
// The torture job's searches.

int32_t CPlayer::FindOccupiedTortureRoom(const CFixedVector& point, CRoom** out, CCreature* creature)
{
    if (out)
        *out = nullptr;
    if (!creature)
        return 0;
    CRoom* nearest = nullptr;
    uint64_t nearestMeasure = 0;
    bool any = false;
    WalkTagList<CRoom>(RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        if (room->TypeId != kRoomTorture)
            return;
        // Set for empty rooms too: it tells whether the player has a torture room at all, which
        // the warning below depends on.
        any = true;
        if (room->CreatureList == 0 || !creature->State.CanMoveToRoom(room, kMoveCheckAllDoors))
            return;
        const uint64_t d = uint64_t(Measure(point, FirstSlabCentre(*room)));
        if (!nearest || d < nearestMeasure) {
            nearest = room;
            nearestMeasure = d;
        }
    });
    if (nearest) {
        if (out)
            *out = nearest;
        return 1;
    }
    // No warning while the room type is not available, while the player has no such room, or while
    // one is being placed or removed.
    if (GetRoomAvailability(kRoomTorture) != kAvailable || !any || IsPlacingRoom() || IsRemovingRoom())
        return 0;
    bool unreachable = false;
    WalkTagList<CRoom>(RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        // The second walk asks again with locked doors ignored. A room that only a locked door
        // closes off gives no message, and neither does a player whose torture rooms are all
        // empty.
        if (!unreachable && room->TypeId == kRoomTorture && room->CreatureList != 0 &&
            !creature->State.CanMoveToRoom(room, kMoveIgnoreLocked))
            unreachable = true;
    });
    if (unreachable)
        TellPlayer(kMessageUnreachable, creature->PlayerId, kRoomTorture, 0);
    return 0;
}

int32_t CPlayer::FindTortureRoomWithSpace(const CFixedVector& point, CRoom** out, CCreature* creature)
{
    if (out)
        *out = nullptr;
    if (!creature)
        return 0;
    CWorld* world = TortureWorld();
    const int64_t now = world ? int64_t(world->GetGameTurn()) : 0;
    // At 20 turns a second this is 80 turns, counted from the room's last change of size.
    const int64_t grace = int64_t(kGraceSeconds) * GetTurnsPerSecond();
    const uint16_t size = creature->TypeData ? creature->TypeData->RoomValue : 0;
    CRoom* nearest = nullptr;
    int64_t nearestMeasure = 0;
    bool any = false;
    bool full = false;
    bool unreachable = false;
    CRoom* notFunctional = nullptr;
    WalkTagList<CRoom>(RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        if (room->TypeId != kRoomTorture)
            return;
        any = true;
        // The room must have space for twice the creature's size. One with space for a single size
        // but not for two is passed over without being noted for a warning.
        if (!room->HasCapacityFor(uint16_t(2 * size))) {
            // A room that changed size within the grace time is not reported. Later it counts as
            // full if it works; otherwise the first such room is kept for the message that names
            // it.
            if (!room->HasCapacityFor(size) && now - room->GameTickLastOnChangeSize > grace) {
                if (room->Functional)
                    full = true;
                else if (!notFunctional)
                    notFunctional = room;
            }
            return;
        }
        if (!creature->State.CanMoveToRoom(room, kMoveCheckAllDoors)) {
            // Only a room out of reach even with locked doors ignored counts as unreachable; one
            // behind a locked door is skipped silently.
            if (!creature->State.CanMoveToRoom(room, kMoveIgnoreLocked))
                unreachable = true;
            return;
        }
        const CFixedVector centre = FirstSlabCentre(*room);
        // The squares are compared unscaled here: widening to 64 bits first leaves ample space, as
        // 255 tiles squared in world units is about 1.1 * 10^12.
        const int64_t dx = int64_t(point.x) - centre.x;
        const int64_t dy = int64_t(point.y) - centre.y;
        const int64_t d = dx * dx + dy * dy;
        if (!nearest || d < nearestMeasure) {
            nearest = room;
            nearestMeasure = d;
        }
    });
    if (nearest) {
        if (out)
            *out = nearest;
        return 1;
    }
    if (GetRoomAvailability(kRoomTorture) != kAvailable || IsPlacingRoom() || IsRemovingRoom())
        return 0;
    // At most one message is sent, for the first reason that holds: no room at all, then out of
    // reach, then full, then not working.
    if (!any) {
        // A creature of type 4 that belongs to this player gets a message of its own; all others
        // share the general one.
        const bool ownWorker = creature->TypeId == kWorkerType && creature->PlayerId == TagId;
        TellPlayer(ownWorker ? kMessageNoRoomForWorker : kMessageNoRoom, TagId, kRoomTorture, 0);
    } else if (unreachable) {
        TellPlayer(kMessageUnreachable, TagId, kRoomTorture, 0);
    } else if (full) {
        TellPlayer(kMessageRoomsFull, TagId, kRoomTorture, 0);
    } else if (notFunctional) {
        TellPlayer(kMessageNotFunctional, TagId, kRoomTorture, notFunctional->TagId);
    }
    return 0;
}
