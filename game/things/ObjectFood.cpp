// Food and eggs: the chicken's life (fleeing, pecking, wandering over its
// owner's land, finding a spot in the hatchery) and the egg thrown from a
// coop that hatches into a chicken. Every walk goes through
// CObject::StartMoveTo (state 9). An off-map tile never qualifies as a
// target or a neighbour.
#include <cstdlib>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/things/ObjectInternal.h"
#include "game/things/ThingManager.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/IntMath.h"
#include "library/SineTable.h"

using namespace objectrules;

namespace {

// North, east, south, west.
constexpr int32_t kDirections[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};

// Index of an object word. A chicken that holds 0 here does not flee, and WanderOutside kills it
// once it is off a type 4 room tile.
constexpr int32_t kFreeRangeWord = 0;
// Index of the turns PeckAndIdle still has to run; at 0 that state picks the next one.
constexpr int32_t kPeckingWord = 1;
// Index of a word that, while nonzero, blocks fleeing and makes the idle chicken play A5 instead
// of A4.
constexpr int32_t kStayWord = 2;

bool IsChicken(const CObject& o)
{
    return o.TypeId == kObjectTypeChicken;
}

// Index 3 means the main animation and higher ones count from the type's animation 0, so A4 is
// GetAnimation(0) and A5 is GetAnimation(1). Without type data nothing plays.
void PlayA(CObject& o, int32_t index)
{
    if (!o.TypeData)
        return;
    Play(o, index == 3 ? o.TypeData->GetMainAnimation() : o.TypeData->GetAnimation(index - 4));
}

// A null element answers false, so callers can pass the result of an off-map lookup straight in.
bool IsPlayersRoomOfType(const MapElement* element, uint8_t type, uint16_t player)
{
    return element && element->IsPlayersRoomOfType(type, player, 0);
}

// Null when the owner's tag is no longer alive or does not name a player; callers must test it.
CPlayer* OwnerOf(const CObject& o)
{
    return IsTagAlive(o.PlayerId) ? TagCast<CPlayer>(GetTaggedObject(o.PlayerId)) : nullptr;
}

// The first creature of a tile's list.
CCreature* FirstCreatureOn(const MapElement* element)
{
    // The element must not be null. The guard ends the walk if the links form a loop, and a dead
    // tag ends it early with no creature found.
    uint16_t tag = element->MapWhoHead;
    for (int32_t guard = 0; tag != 0 && guard < kTagIdCount; ++guard) {
        CThing* thing = IsTagAlive(tag) ? TagCast<CThing>(GetTaggedObject(tag)) : nullptr;
        if (!thing)
            return nullptr;
        if (thing->Type == kThingCreature)
            return static_cast<CCreature*>(thing);
        tag = thing->MapWhoNode.Next;
    }
    return nullptr;
}

// Off the map or without a map the shape is 0.
uint8_t NavigationShape(int32_t column, int32_t row)
{
    CMap* map = Map();
    return map && map->IsTileOnMap(column, row) ? map->GetTileShape(uint32_t(column), uint32_t(row)) : 0;
}

} // namespace

// Looks for a creature on the eight tiles around the chicken and last on its own, and starts a
// walk directly away from the first one that leaves a free tile to run to. Returns 1 only when a
// walk has started; PeckAndIdle then leaves its counter alone for that turn.
int32_t CObject::FleeFromCreature()
{
    if (!IsChicken(*this) || Word(kFreeRangeWord) == 0 || !(MoveFlags & kObjectMoveInterruptable) ||
        Word(kStayWord) != 0)
        return 0;
    static constexpr int32_t kAround[9][2] = {{0, -1}, {1, -1}, {1, 0},  {1, 1}, {0, 1},
                                              {-1, 1}, {-1, 0}, {-1, -1}, {0, 0}};
    const int32_t tx = TileOf(Position.x);
    const int32_t ty = TileOf(Position.y);
    for (const auto& d : kAround) {
        const int32_t column = tx + d[0];
        const int32_t row = ty + d[1];
        MapElement* element = ElementAt(column, row);
        if (!element || !IsTileFree(column, row))
            continue;
        CCreature* creature = FirstCreatureOn(element);
        // A creature above its floor height does not scare the chicken, nor does one whose type
        // has flag 1, the flag WorkerTypeId searches for. Only the first creature of each tile is
        // tested.
        if (!creature || creature->Position.z > creature->FloorHeight ||
            (creature->TypeData && (creature->TypeData->TypeFlags & 1)))
            continue;
        // The difference runs from the creature to the chicken, so the angle points away from the
        // threat. Angles have 2048 steps a turn, and 0 is north because y takes the negated
        // cosine.
        const int32_t a = IntArcTan2(Position.x - creature->Position.x, Position.y - creature->Position.y) & 2047;
        // The shift by 16 takes out the scale of the sine, which leaves a target 2048 units away,
        // half of a 4096 unit tile.
        const CFixedVector flight{Position.x + int32_t((int64_t(SineOf(a)) * 2048) >> 16),
                                  Position.y - int32_t((int64_t(CosineOf(a)) * 2048) >> 16), Position.z};
        if (flight.x < 0 || flight.y < 0 || !IsTileFree(TileOf(flight.x), TileOf(flight.y)))
            continue;
        // A refused walk does not end the search: the remaining tiles may hold another creature
        // with a usable way out.
        if (StartMoveTo(flight, 8, TypeData ? TypeData->Speed : 0, 1))
            return 1;
    }
    return 0;
}

// Any room walker inside a type 11 room is reported to the room, but only a chicken then walks on
// to a random tile of it. All other outcomes, a failed walk included, put the object in state 0
// and return 0.
int32_t objectfood::WalkAboutRoom(CObject& o)
{
    MapElement* element = ElementUnder(o.Position);
    CRoom* room = element ? element->GetRoom() : nullptr;
    if (room && room->TypeId == 11 && element->IsInterior() && (o.TypeFlags() & objectflag::kRoomWalker)) {
        room->OnObjectVisit(&o);
        if (IsChicken(o)) {
            CFixedVector point;
            if (room->GetRandomTilePosition(&point) && o.StartMoveTo(point, 8, 0, 1))
                return 1;
        }
    }
    o.SetState(0);
    return 0;
}

// Moves a chicken to a random point on a neighbouring tile of its owner's type 4 room, or within
// its own tile when no neighbour will do. In any other room it switches to state 10; on a tile
// without a room it gives up with 0.
int32_t objectfood::FindSpotInHatchery(CObject& o)
{
    if (!IsChicken(o))
        return 0;
    const int32_t tx = TileOf(o.Position.x);
    const int32_t ty = TileOf(o.Position.y);
    MapElement* element = ElementAt(tx, ty);
    if (!IsPlayersRoomOfType(element, 4, o.PlayerId)) {
        if (element && element->GetRoom()) {
            o.SetState(10);
            return 1;
        }
        return 0;
    }
    // A chicken that belongs to no room yet joins this one before it walks.
    if (o.RoomId == 0)
        if (CRoom* room = element->GetRoom())
            room->AddObject(&o);
    int32_t targetX = tx;
    int32_t targetY = ty;
    // A random first direction, wrapped with & 3, keeps chickens from favouring north. A start of
    // 2 tries south, west, north, east.
    const int32_t start = int32_t(OBJECT_RANDOM(4));
    for (int32_t k = 0; k < 4; ++k) {
        const auto& d = kDirections[(start + k) & 3];
        MapElement* next = ElementAt(tx + d[0], ty + d[1]);
        CThing* blocker = nullptr;
        if (IsPlayersRoomOfType(next, 4, o.PlayerId) && !next->FindPlacementBlocker(&blocker)) {
            targetX = tx + d[0];
            targetY = ty + d[1];
            break;
        }
    }
    // The element cannot be null here: the target is either the chicken's own tile or a neighbour,
    // and both have passed the room test.
    const uint8_t e = ElementAt(targetX, targetY)->NeighbourMask;
    const uint8_t open = uint8_t(~e);
    // A cleared bit among 0xE0 raises the lower x limit from 256 to 1280, and one among 0x0E cuts
    // the upper limit from 3840 to 2816, which keeps the chicken further from that side of the
    // tile.
    const int32_t loX = (open & 0xE0) ? 1280 : 256;
    const int32_t hiX = (open & 0x0E) ? 2816 : 3840;
    const int32_t loY = (open & 0xC1) ? 1280 : 256;
    const int32_t hiY = (open & 0x38) ? 2816 : 3840;
    // The limits are offsets inside the tile. With 1280 and 2816 the draw spans 1536 units,
    // counted from the tile's corner at targetX * 4096 plus 1280.
    const int32_t x = targetX * 4096 + loX + int32_t(OBJECT_RANDOM(hiX - loX));
    const int32_t y = targetY * 4096 + loY + int32_t(OBJECT_RANDOM(hiY - loY));
    return o.StartMoveTo(CFixedVector{x, y, o.Position.z}, 8, 0, 1);
}

// Counts the pecking word down by one a turn while the object idles, turns now and then and
// watches for creatures. At zero the tile underneath decides what comes next: state 6 in the
// owner's type 4 room, state 3 in his type 11 room, else state 10.
int32_t objectfood::PeckAndIdle(CObject& o)
{
    // The count is set on the first turn of the state only; a later draw would keep the object
    // here longer.
    if (o.StateAge == 1)
        o.SetWord(kPeckingWord, 8 + int32_t(OBJECT_RANDOM(16)));
    if (o.Word(kPeckingWord) != 0) {
        if (IsChicken(o))
            PlayA(o, o.Word(kStayWord) ? 5 : 4);
        // A room walker told to stay gets a fixed 32 turns in place of the random count, and skips
        // turning and counting on this first turn.
        if ((o.TypeFlags() & objectflag::kRoomWalker) && o.Word(kStayWord) && o.StateAge == 1) {
            o.SetWord(kPeckingWord, 32);
            return 1;
        }
        // On every fourth count the object turns one step left or right at random. The mask wraps
        // negative angles: 10 with a step of 64 gives -54, which becomes 1994.
        if (o.Word(kPeckingWord) % 4 == 0) {
            const int32_t s = OBJECT_RANDOM(2) == 1 ? -1 : 1;
            const int32_t turnStep = o.TypeData ? o.TypeData->TurnStep : 0;
            o.TurnToAngle((o.Angle + s * turnStep) & 2047);
        }
        // The counter may come from a saved game: it wraps, never overflows.
        if (!(IsChicken(o) && o.FleeFromCreature()))
            o.SetWord(kPeckingWord, int32_t(uint32_t(o.Word(kPeckingWord)) - 1u));
        return 1;
    }
    // The stay order lasts for one idle period; clearing it lets the chicken flee again in the
    // next.
    o.SetWord(kStayWord, 0);
    if (IsChicken(o))
        PlayA(o, 3);
    MapElement* element = ElementUnder(o.Position);
    if (IsPlayersRoomOfType(element, 4, o.PlayerId))
        o.SetState(6);
    else if (IsPlayersRoomOfType(element, 11, o.PlayerId))
        o.SetState(3);
    else
        o.SetState(10);
    return 1;
}

namespace {

// The neighbour tile test of states 10 and 11.
bool WanderTileQualifies(CObject& o, int32_t column, int32_t row, bool allowRoom)
{
    MapElement* element = ElementAt(column, row);
    if (!element || !IsTileFree(column, row))
        return false;
    // The tile must have the same navigation shape as the one the object stands on.
    if (NavigationShape(column, row) != NavigationShape(TileOf(o.Position.x), TileOf(o.Position.y)))
        return false;
    if (element->GetOwnerTag() != o.PlayerId)
        return false;
    CThing* found = nullptr;
    // The thing found is not used; a door, a trap or a placement blocker of any kind rules the
    // tile out.
    if (element->FindThingOfKind(kThingDoor, &found) || element->FindThingOfKind(kThingTrap, &found) ||
        element->FindPlacementBlocker(&found))
        return false;
    return allowRoom || element->GetRoomTag() == 0;
}

} // namespace

// Steps to a random neighbouring tile of the owner's land. The order of the tests matters: a
// penned chicken dies first, then an object told to stay gives up, and only after that do a beaten
// owner or harmful terrain kill.
int32_t objectfood::WanderOutside(CObject& o)
{
    MapElement* element = ElementUnder(o.Position);
    if (IsChicken(o) && o.Word(kFreeRangeWord) == 0 && !(element && element->IsRoomOfType(4))) {
        o.Kill();
        return 1;
    }
    if (o.GetStayThere())
        return 0;
    CPlayer* owner = OwnerOf(o);
    const bool hurts = element && (element->GetTerrain().Flags & 0x100);
    if ((owner && owner->KilledByPlayerId) || hurts) {
        o.Kill();
        return 0;
    }
    const int32_t tx = TileOf(o.Position.x);
    const int32_t ty = TileOf(o.Position.y);
    const int32_t start = int32_t(OBJECT_RANDOM(4));
    // Only the fourth direction tried may lead into a room. With a start of 1, east, south and
    // west must be roomless, while north may be a room tile.
    for (int32_t k = 0; k < 4; ++k) {
        const auto& d = kDirections[(start + k) & 3];
        const int32_t column = tx + d[0];
        const int32_t row = ty + d[1];
        if (!WanderTileQualifies(o, column, row, k == 3))
            continue;
        // The offsets begin at 1365 and span 1365, about a third of 4096, so the target lies in
        // the middle third of the tile.
        const int32_t x = column * 4096 + 1365 + int32_t(OBJECT_RANDOM(1365));
        const int32_t y = row * 4096 + 1365 + int32_t(OBJECT_RANDOM(1365));
        if (o.StartMoveTo(CFixedVector{x, y, o.Position.z}, 10, 0, 1))
            return 1;
    }
    return 0;
}

// Kills the object once it is off its owner's land, else starts a walk to a neighbouring tile of
// the same owner. Returns 0 when none of the four directions works.
int32_t objectfood::RoamOwnersLand(CObject& o)
{
    MapElement* element = ElementUnder(o.Position);
    if (!element || element->GetOwnerTag() != o.PlayerId) {
        o.Kill();
        return 0;
    }
    const int32_t tx = TileOf(o.Position.x);
    const int32_t ty = TileOf(o.Position.y);
    const int32_t start = int32_t(OBJECT_RANDOM(4));
    for (int32_t k = 0; k < 4; ++k) {
        const auto& d = kDirections[(start + k) & 3];
        const int32_t column = tx + d[0];
        const int32_t row = ty + d[1];
        MapElement* next = ElementAt(column, row);
        if (!next || next->GetOwnerTag() != o.PlayerId || !IsTileFree(column, row))
            continue;
        CRoom* room = next->GetRoom();
        // Interior tiles of a room whose type has tile kind 7 are passed over, though they belong
        // to the owner.
        if (room && next->IsInterior() && room->TypeData && room->TypeData->TileKind == 7)
            continue;
        const int32_t x = column * 4096 + int32_t(OBJECT_RANDOM(4096));
        const int32_t y = row * 4096 + int32_t(OBJECT_RANDOM(4096));
        if (o.StartMoveTo(CFixedVector{x, y, o.Position.z}, 11, 0, 1))
            return 1;
    }
    return 0;
}

// The first turn pushes the chicken away from the nearest fighter; later turns wait until the push
// has died down and then settle whether it lives. Without a room or a fighter there is no push and
// it goes straight to state 10.
int32_t objectfood::ThrownOutOfRoom(CObject& o)
{
    MapElement* element = ElementUnder(o.Position);
    if (o.StateAge == 1) {
        CRoom* room = element ? element->GetRoom() : nullptr;
        CFixedVector point;
        if (room && room->FindNearestFighter(o.Position, &point)) {
            const int32_t a = IntArcTan2(o.Position.x - point.x, o.Position.y - point.y) & 2047;
            o.AddForceVelocity(CFixedVector{int32_t((int64_t(32768) * SineOf(a)) >> 16),
                                            -int32_t((int64_t(32768) * CosineOf(a)) >> 16), 256});
            PlayA(o, 5);
        } else {
            o.SetState(10);
        }
        return 1;
    }
    // Widened to 64 bits because the absolute value of the lowest 32-bit number does not fit in 32
    // bits. The chicken counts as still flying while either axis exceeds 4096.
    if (std::abs(int64_t(o.ForceVelocity.x)) > 4096 || std::abs(int64_t(o.ForceVelocity.y)) > 4096)
        return 1;
    // It survives only on a free tile of its own player's land.
    if (element && IsTileFree(TileOf(o.Position.x), TileOf(o.Position.y)) && element->GetOwnerTag() == o.PlayerId)
        o.SetState(10);
    else
        o.Kill();
    PlayA(o, 3);
    return 1;
}

// Runs in three phases by state age: the egg rests in its room until turn t, is launched on turn
// t, and then flies until it is slow enough to hatch in state 32. If the room stops keeping it
// before the launch, it dies.
int32_t objectfood::EggThrown(CObject& o)
{
    // Four seconds in game turns; at 4 turns a second that is 16.
    const int32_t t = 4 * GetTurnsPerSecond();
    MapElement* element = ElementUnder(o.Position);
    CRoom* room = element ? element->GetRoom() : nullptr;
    const bool kept = room && room->KeepsEgg(&o);
    if (o.StateAge < t) {
        if (kept)
            return 1;
        o.Kill();
        return 0;
    }
    if (o.StateAge == t) {
        if (!kept) {
            o.Kill();
            return 0;
        }
        o.RenderInfo.StateByte |= 1;
        CObject* coop = nullptr;
        // A kept egg implies a room and so an element, which is why it is used unchecked here.
        // Without a coop on the tile the angle is 0.
        const int32_t c = element->FindObjectOfType(objecttype::kCoop, &coop) && coop ? coop->Angle : 0;
        // Spreads the throw over 256 steps, an eighth of a turn, centred on the coop's angle. For
        // a coop at 0 a draw of 0 gives -128, wrapped to 1920.
        const int32_t a = (int32_t(OBJECT_RANDOM(256)) + c - 128) & 2047;
        o.Angle = uint16_t(a);
        o.MoveTo(CFixedVector{o.Position.x, o.Position.y, 5096});
        o.AddForceVelocity(CFixedVector{int32_t((int64_t(24576) * SineOf(a)) >> 16),
                                        -int32_t((int64_t(24576) * CosineOf(a)) >> 16), 12288});
        return 1;
    }
    const int64_t across = std::abs(int64_t(o.ForceVelocity.x)) + std::abs(int64_t(o.ForceVelocity.y));
    if (across < 4097) {
        o.SetState(32);
        return 1;
    }
    PlayA(o, 3);
    // Resetting both frames each turn holds the main animation at its start during the flight, so
    // it is left to play out in EggHatching. The angles turn by 64 a turn meanwhile, a full circle
    // in 32 turns.
    o.RenderInfo.LastFrame = o.RenderInfo.CurrentFrame = 0;
    for (uint16_t& angle : o.RenderInfo.JitterAngle)
        angle = uint16_t((angle + 64) & 2047);
    return 1;
}

int32_t objectfood::EggHatching(CObject& o)
{
    // The egg hatches once its main animation A3 has played out: through
    // its hatching animation A4 when the type has one, else as soon as A3
    // ends (an egg type without A4 would otherwise never see another
    // animation play and lie there for good, one tag the fewer each egg).
    const AnimationRecord* main = o.TypeData ? o.TypeData->GetMainAnimation() : nullptr;
    // Once A4 has replaced the main animation this test fails, so the next call goes on to make
    // the chicken.
    if (main && o.RenderInfo.Animation == main) {
        if (!AnimationEnded(o))
            return 1;
        if (IsAnimationPresent(o.TypeData->GetAnimation(0))) {
            PlayA(o, 4);
            return 1;
        }
    }
    CWorld* world = World();
    CObject* chicken = nullptr;
    // The chicken takes the egg's owner and place. If it cannot be made, the egg still dies below
    // and nothing is tried again.
    if (world && world->Things.CreateObject(kObjectTypeChicken, o.PlayerId, o.Position, &chicken) && chicken) {
        MapElement* element = ElementUnder(o.Position);
        MapElement* under = ElementUnder(chicken->Position);
        // Tested at the chicken's own position after creation; a chicken on a blocked tile or on
        // land its player does not own is killed at once.
        const bool livable = under && IsTileFree(TileOf(chicken->Position.x), TileOf(chicken->Position.y)) &&
                             under->GetOwnerTag() == chicken->PlayerId;
        if (IsPlayersRoomOfType(element, 4, o.PlayerId)) {
            if (livable)
                chicken->SetState(6);
            else
                chicken->Kill();
        } else {
            chicken->Angle = uint16_t(OBJECT_RANDOM(2048));
            if (livable)
                chicken->SetState(10);
            else
                chicken->Kill();
        }
    }
    o.Kill();
    return 1;
}
