// Possession: the commands (types 20 to 39) with which a player steers the
// creature it possesses in the first person, and the three targeting
// queries they use (FindThingNearPoint, FindTargetInSight,
// FindTargetInSightSimple).
//
// Every command acts on the thing whose tag is in the player's
// CreaturePossessed field; when that names no live creature (or, for the
// end of a possession and the move, no live object either) nothing happens.
// Views come packed: the view point's x and y in 20 bits each, its z in 14,
// and three 11-bit angles (2048 units a turn).
//
// Vector arithmetic follows the game's fixed-point rules exactly, so every
// machine picks the same target: directions are normalised to a length of
// about 4096 with 32-bit products (taken modulo 2^32, as the simulation's
// 32-bit arithmetic has it), dot products are in 4096ths, squared plane
// distances are (dx x dx) / 4096 + (dy x dy) / 4096 with 64-bit products.
#include "game/world/World.h"

#include <cstdint>
#include <cstdlib>

#include "game/bridge/Effect.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/FightSupport.h"
#include "game/loop/GameManager.h"
#include "game/loop/TurnPacket.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/TrapTypeData.h"
#include "game/world/CreatureSpellType.h"
#include "game/world/GlobalVariables.h"
#include "game/world/WorldCommandSupport.h"
#include "library/IntMath.h"
#include "library/SineTable.h"
#include "sound/SoundSystem.h"

using namespace worldcommand;

namespace {

// The view cone: 341 units of 2048 to each side (a third of a half turn).
constexpr int32_t kViewConeHalfWidth = 341;
// Squared plane distances (in 4096ths of a square world unit) of the
// spell targets from the possessed creature.
constexpr int32_t kCreatureTargetRange = 0x5B000;
// These limits are compared with PlaneDistanceSquared, in which n tiles come to n x n x 4096. So
// 0x31000, which is 49 x 4096, is 7 tiles, the 0x5B000 above is 91 x 4096 or about 9.5 tiles, and
// the 4096 below is one tile. Doubling a reach means multiplying its limit by four.
constexpr int32_t kTrapDoorTargetRange = 0x31000;
constexpr int32_t kFollowerRange = 0x31000;
constexpr int32_t kHeldCreatureRange = 4096;

// Global values read by the commands.
constexpr int32_t kVariableTargetingAngle = 187;   // degrees
constexpr int32_t kVariableMaxFollowers = 223;

// Object types.
constexpr uint8_t kObjectTypeGoldFirst = 1;
constexpr uint8_t kObjectTypeGoldLast = 3;
constexpr uint8_t kObjectTypeFood = 9;
constexpr uint8_t kObjectTypeSwitch = 14;
constexpr uint8_t kObjectTypeGiftA = 15;
constexpr uint8_t kObjectTypeGiftB = 16;
constexpr uint8_t kObjectTypeGiftC = 46;
constexpr uint8_t kObjectTypeThrowable = 64;
constexpr uint8_t kObjectTypeTarget = 94;
// An object whose type has this bit can be used only by a creature of the same player.
constexpr uint32_t kObjectTypeOwnOnly = 1u << 20;
constexpr int32_t kObjectStateSwitched = 18;
constexpr uint8_t kObjectFlagEaten = 0x01;

// Creature types, type flags and states.
constexpr uint8_t kCreatureTypeAlwaysHungry = 3;
constexpr uint32_t kCreatureTypeResistsHypnosis = 1u << 9;
constexpr uint32_t kCreatureTypeHypnotisable = 1u << 16;
constexpr int32_t kStateEndFrozen = 218;
constexpr int32_t kStateStunned = 131;

// Creature instances (timed actions).
constexpr int32_t kInstanceDigWall = 1;
constexpr int32_t kInstanceDigSpecialWall = 2;
constexpr int32_t kInstanceClaimFloor = 4;
constexpr int32_t kInstanceClaimEnemyFloor = 6;
constexpr int32_t kInstanceSpellAtPoint = 15;
constexpr int32_t kInstanceSpellAtThing = 16;
constexpr int32_t kInstanceMelee = 17;
constexpr int32_t kInstanceEat = 26;
constexpr int32_t kAnimationEat = 13;

// Effects and samples.
constexpr int32_t kEffectBatForm = 201;
constexpr int32_t kEffectThrownObject = 222;
constexpr int32_t kEffectLeaveHome = 321;
constexpr int32_t kEffectArriveHome = 322;
constexpr int32_t kSampleEat = 205;
constexpr int32_t kSampleEaten = 273;
constexpr int32_t kSampleSolidWall = 821;

// Creature spell record: the flag word and the values the possession
// commands read. Bit 2: a support spell (its targets are not enemies);
// bit 5: the caster returns home; bit 6: a timed change of speed; bit 7:
// the caster is its own target.
constexpr uint32_t kSpellSupport = 1u << 2;
constexpr uint32_t kSpellReturnHome = 1u << 5;
constexpr uint32_t kSpellSpeed = 1u << 6;
constexpr uint32_t kSpellOnSelf = 1u << 7;
constexpr uint8_t kSpellKindNoMiss = 30;
constexpr int32_t kSpellAimedFlags = 0x3000;
constexpr uint8_t kRoomTypeHome = 5;

// Which stored values of a creature spell record these are: the flag word
// is the first 32-bit value (stored 200), the two values of a speed spell
// the second and third (204, 212), the aiming value the one at 208 and the
// kind the byte at 231.
uint32_t SpellFlags(const CreatureSpellType& spell)
{
    return spell.Values[0];
}
int32_t SpellSpeedValue(const CreatureSpellType& spell, int32_t which)
{
    return int32_t(spell.Values[1 + which]);
}
int32_t SpellAimingValue(const CreatureSpellType& spell)
{
    return int32_t(spell.Value208);
}
uint8_t SpellKind(const CreatureSpellType& spell)
{
    return spell.Bytes[0];
}

// The neighbour offsets in the order the searches visit them.
constexpr int32_t kNeighbourOffsets[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};

// ---- Fixed-point vectors ----------------------------------------------------

// A 32-bit product, modulo 2^32.
int32_t Mul32(int32_t a, int32_t b)
{
    // Multiplying as unsigned makes the wrap well defined, where an overflowing signed product
    // would be undefined behaviour. 65536 x 65536 gives 0.
    return int32_t(uint32_t(a) * uint32_t(b));
}

int32_t Add32(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) + uint32_t(b));
}

int32_t Sub32(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) - uint32_t(b));
}

// Scales a vector to a length of about 4096; a zero-length one stays.
CFixedVector Normalise(CFixedVector v)
{
    // Each square is brought back to 4096ths before the sum. A component of up to 46340, about 11
    // tiles, has a square that fits 32 signed bits; beyond that the product wraps. Using wider
    // products here would change the targets picked at long range.
    const int32_t sum = Add32(Add32(Mul32(v.x, v.x) >> 12, Mul32(v.y, v.y) >> 12), Mul32(v.z, v.z) >> 12);
    // For (8192, 0, 0) the sum is 16384, times 16 is 262144, its root 512, and q is 32; x then
    // becomes 8192 x 16 / 32 = 4096. A vector shorter than 256 also gives q = 0 and is returned
    // unscaled: 255 gives a sum of 15, a root of 15 and q = 0.
    const int32_t q = int32_t(IntSqrt(uint32_t(Mul32(sum, 16))) >> 4);
    if (q == 0)
        return v;
    // INT32_MIN / -1 cannot occur: q is positive.
    v.x = Mul32(v.x, 16) / q;
    v.y = Mul32(v.y, 16) / q;
    v.z = Mul32(v.z, 16) / q;
    return v;
}

CFixedVector DirectionBetween(const CFixedVector& from, const CFixedVector& to)
{
    // Two equal points give the zero vector, whose dot product with any view is 0, as if the
    // target lay at a right angle to it.
    return Normalise(CFixedVector{Sub32(to.x, from.x), Sub32(to.y, from.y), Sub32(to.z, from.z)});
}

int32_t Dot(const CFixedVector& a, const CFixedVector& b)
{
    // For two normalised vectors the result is about 4096 when they point the same way, 0 at a
    // right angle and -4096 when they are opposed.
    return Add32(Add32(Mul32(a.x, b.x) >> 12, Mul32(a.y, b.y) >> 12), Mul32(a.z, b.z) >> 12);
}

// The view direction of a yaw and a pitch.
CFixedVector ViewDirection(int32_t yaw, int32_t pitch)
{
    // Yaw 0 looks along negative y and yaw 512 along positive x. Pitch 512, a quarter turn, gives
    // z = 0, a level view. The plane part keeps its full length whatever the pitch is, so the view
    // slopes by 45 degrees at most.
    return Normalise(CFixedVector{SineOf(yaw) >> 4, -CosineOf(yaw) >> 4, -CosineOf(pitch) >> 4});
}

int32_t PlaneDistanceSquared(const CFixedVector& a, const CFixedVector& b)
{
    // The coordinates are widened before they are subtracted, so the difference cannot overflow.
    // Height plays no part. Points 3 and 4 tiles apart along the axes give 36864 + 65536 = 102400,
    // which is 25 x 4096, or 5 tiles squared.
    const int64_t dx = std::llabs(int64_t(a.x) - b.x);
    const int64_t dy = std::llabs(int64_t(a.y) - b.y);
    return int32_t(uint32_t(uint64_t((dx * dx) >> 12) + uint64_t((dy * dy) >> 12)));
}

// The 11-bit angle of the direction from one point to another. Points far
// apart are brought closer, keeping the direction, so that the difference
// fits IntArcTan2's 32-bit arguments.
int32_t AngleBetween(const CFixedVector& from, const CFixedVector& to)
{
    int64_t dx = int64_t(to.x) - from.x;
    int64_t dy = int64_t(to.y) - from.y;
    while (dx > INT32_MAX / 2 || dx < -(INT32_MAX / 2) || dy > INT32_MAX / 2 || dy < -(INT32_MAX / 2)) {
        dx /= 2;
        dy /= 2;
    }
    return IntArcTan2(int32_t(dx), int32_t(dy)) & 2047;
}

// ---- Views --------------------------------------------------------------------

struct PackedView {
    CFixedVector Point;
    int16_t Angles[3] = {};   // yaw, pitch, third angle
};

PackedView UnpackView(const PlayerCommand& command)
{
    const uint32_t p1 = uint32_t(command.Param1);
    const uint32_t p2 = uint32_t(command.Param2);
    const uint32_t p3 = uint32_t(command.Param3);
    PackedView view;
    // Twenty bits reach 1048575, so a view point cannot lie beyond tile 255, and its z stays below
    // 16384. With Param1 = 0x20001800 the low bits give x = 6144, the middle of tile 1, and the
    // bits from 20 up give yaw 512. Param3's bits from 27 up are not read here: CmdPossessedAction
    // takes its melee bit and slot from them.
    view.Point = CFixedVector{int32_t(p1 & 0xFFFFFu), int32_t(p2 & 0xFFFFFu), int32_t(p3 & 0x3FFFu)};
    view.Angles[0] = int16_t((p1 >> 20) & 2047u);
    view.Angles[1] = int16_t((p2 >> 20) & 2047u);
    view.Angles[2] = int16_t((p3 >> 14) & 2047u);
    return view;
}

int32_t YawOf(const int16_t angles[3])
{
    // A missing angle array counts as yaw 0, and in PitchOf as pitch 0.
    return angles ? angles[0] & 2047 : 0;
}

int32_t PitchOf(const int16_t angles[3])
{
    return angles ? angles[1] & 2047 : 0;
}

// ---- Creatures ----------------------------------------------------------------

uint32_t CurrentTurn(const CWorld& world)
{
    return world.GetGameTurn();
}

// A creature value of level 1 scaled to the creature's level by a row of
// the global level percentages.
int32_t LevelScaled(const CCreature& creature, int32_t value, int32_t row)
{
    const GlobalVariables* globals = GetGlobalVariables();
    if (creature.Level <= 1 || !globals)
        return value;
    // The percentage rows begin at level 2, so level 2 reads column 0; levels past the end of a
    // row use its last column. Level 1 returned above with the plain value. A value of 200 at 150
    // percent becomes 300.
    const int32_t column = creature.Level - 2 < kLevelPercentageColumns ? creature.Level - 2 : kLevelPercentageColumns - 1;
    return value * globals->LevelPercentages[row][column] / 100;
}

int32_t MaxGoldOf(const CCreature& creature)
{
    // Row 6 scales the gold limit; elsewhere in these commands row 1 scales health and row 9 the
    // hunger value. Without type data the limit is 0 and the creature can take up no gold.
    return creature.TypeData ? LevelScaled(creature, creature.TypeData->MaxGold, 6) : 0;
}

uint32_t CreatureTypeFlags(const CCreature& creature)
{
    // Without type data no flag is set, so such a creature is neither a worker nor open to
    // hypnosis.
    return creature.TypeData ? creature.TypeData->TypeFlags : 0;
}

int32_t GlobalValue(int32_t id)
{
    const GlobalVariables* globals = GetGlobalVariables();
    return globals ? globals->GetI32(id) : 0;
}

int32_t MaxFollowers()
{
    const GlobalVariables* globals = GetGlobalVariables();
    // With no global values the limit is 0, and no call for a follower succeeds.
    return globals ? globals->GetU8(kVariableMaxFollowers) : 0;
}

// Visits the things on a tile of the open map; the next link is read before
// a visit. A damaged chain cannot loop: a walk is never longer than the tag
// table.
template <class Visit>
void ForEachThingOnTile(const CMap& map, int32_t x, int32_t y, Visit&& visit)
{
    // The tile is checked here, so searches may pass neighbour tiles that lie off the map without
    // a test of their own.
    if (!IsTileOnOpenMap(map, x, y))
        return;
    uint16_t tag = map.GetMapElement(uint32_t(x), uint32_t(y))->MapWhoHead;
    for (int32_t guard = 0; tag != 0 && guard < kTagTableSize; ++guard) {
        CThing* thing = TagCast<CThing>(GetTaggedObject(tag));
        // A tag that names no thing ends the walk, since the next link could only be read from
        // that thing.
        if (!thing)
            return;
        tag = thing->MapWhoNode.Next;
        visit(thing);
    }
}

template <class T, class Visit>
void ForEachOwned(CPlayer& player, int32_t kind, Visit&& visit)
{
    // The player's list for one kind is walked through the things' PlayerNode links; an entry that
    // is not a T is passed over.
    WalkTagList<CThing>(player.ThingsOwnedList[kind], &CThing::PlayerNode, [&](CThing* thing) {
        if (T* typed = TagCast<T>(thing))
            visit(typed);
    });
}

void PlaySample(uint32_t bank, int32_t sample, const CFixedVector& at)
{
    const int32_t position[3] = {at.x, at.y, at.z};
    GetSoundSystem()->PlaySoundAt(0, bank, sample, position);
}

} // namespace

// ---- Queries -----------------------------------------------------------------------

int32_t CWorld::InViewCone(int32_t angle, const CFixedVector& from, const CFixedVector& to)
{
    // Only the plane direction counts, not height. The target's angle is shifted by a whole turn
    // until it lies within half a turn of the view, so the cone works across angle 0: a view of 10
    // and a target at 2000 give b = -48, which lies between -331 and 351. Both bounds are
    // exclusive, and the cone reaches about 60 degrees to each side.
    angle &= 2047;
    int32_t b = AngleBetween(from, to);
    if (angle - b > 1024)
        b += 2048;
    if (b - angle > 1024)
        b -= 2048;
    return angle - kViewConeHalfWidth < b && b < angle + kViewConeHalfWidth ? 1 : 0;
}

CCreature* CWorld::GetPossessedCreature(CPlayer* player)
{
    // Null stands for no player as well as for a tag that names no live creature, so the commands
    // test only the result.
    return player ? LiveCreature(player->CreaturePossessed) : nullptr;
}

int32_t CWorld::CanPossessedInteract(CCreature* creature, CThing* thing)
{
    if (!creature || !thing || thing == creature)
        return 0;
    if (CObject* object = TagCast<CObject>(thing)) {
        // A thing can cast to CObject and still carry another Type. Such a thing is refused here
        // and does not go on to the striking rules further down.
        if (object->Type != kThingObject)
            return 0;
        // Close by and facing it: within a fifth of a turn's sixteenth of
        // the direction to it (no wrap-around), and nearer than 6/5 of the
        // two widths.
        const int32_t toward = AngleBetween(creature->Position, object->Position);
        // 128 units of 2048 are a sixteenth of a turn, 22.5 degrees to either side.
        if (std::abs(int32_t(creature->Angle & 2047) - toward) >= 128)
            return 0;
        const int32_t widths = creature->GetWidth() + object->GetWidth();
        if (widths + widths / 5 < PlaneDistanceSquared(creature->Position, object->Position))
            return 0;
        const bool foreign = object->PlayerId != creature->PlayerId;
        const uint32_t flags = object->TypeData ? object->TypeData->Flags : 0;
        if (foreign && (flags & kObjectTypeOwnOnly))
            return 0;
        switch (object->TypeId) {
        case kObjectTypeGoldFirst:
        case kObjectTypeGoldFirst + 1:
        case kObjectTypeGoldLast:
            // Gold counts as a target only while the creature has room for more. With a full purse
            // it is passed over, so FindThingNearPoint can settle on something else.
            return creature->GoldHeld < MaxGoldOf(*creature) ? 1 : 0;
        case kObjectTypeFood:
        case kObjectTypeSwitch:
        case kObjectTypeGiftA:
        case kObjectTypeGiftB:
        case kObjectTypeGiftC:
        case kObjectTypeThrowable:
            return 1;
        case kObjectTypeTarget:
            // A target object can be struck only by another player's creature.
            return foreign ? 1 : 0;
        default:
            return 0;
        }
    }
    // Anything else of another player: only the physical kinds can be
    // struck, never a trap that possessed creatures ignore or a creature
    // that dies.
    if (thing->PlayerId == creature->PlayerId || !TagCast<CPhysicalThing>(thing))
        return 0;
    if (CTrap* trap = TagCast<CTrap>(thing))
        return trap->TypeData && (trap->TypeData->Flags & 0x10) ? 0 : 1;
    if (CCreature* other = TagCast<CCreature>(thing))
        return other->IsDyingOrDead() ? 0 : 1;
    // Other physical things of another player, doors among them, can be struck.
    return 1;
}

// Searches the nine tiles around the view point for something the creature can use or strike and
// answers its tag, or 0. Both the blow of CmdPossessedAction and the taking up of CmdPossessedUse
// choose through it, so a change to CanPossessedInteract alters the two commands together.
uint16_t CWorld::FindThingNearPoint(CCreature* creature, const CFixedVector& viewPoint, const int16_t angles[3])
{
    if (!creature)
        return 0;
    const int32_t yaw = YawOf(angles);
    const CFixedVector view = ViewDirection(yaw, PitchOf(angles));
    const int32_t viewX = viewPoint.x >> 12;
    const int32_t viewY = viewPoint.y >> 12;
    CThing* choice = nullptr;
    int32_t choiceDistance = 0;
    int32_t choiceDot = 0;
    auto consider = [&](CThing* thing) {
        if (thing == creature || !CanPossessedInteract(creature, thing) || !InViewCone(yaw, viewPoint, thing->Position))
            return;
        const int32_t distance = PlaneDistanceSquared(thing->Position, viewPoint);
        const int32_t dot = Dot(view, DirectionBetween(viewPoint, thing->Position));
        // A later thing must be nearer and not much further off the line of sight: its dot
        // product, raised by 300/256, has to exceed that of the choice. Against a choice of 4000,
        // a nearer thing with 3500 wins (4101), one with 3400 does not (3984).
        if (!choice || (distance < choiceDistance && Mul32(dot, 300) / 256 > choiceDot)) {
            choice = thing;
            choiceDistance = distance;
            choiceDot = dot;
        }
    };
    // The eight neighbours come before the centre tile. The rule above is not a plain nearest
    // wins, so another visiting order can give another choice, and machines that visit differently
    // would fall out of step.
    for (const auto& offset : kNeighbourOffsets)
        ForEachThingOnTile(Map, viewX + offset[0], viewY + offset[1], consider);
    ForEachThingOnTile(Map, viewX, viewY, consider);
    return choice ? choice->TagId : 0;
}

namespace {

// The best spell target: the lowest score 4096 - (view · direction) below
// the limit; a later candidate must score strictly lower.
struct TargetChoice {
    int32_t Limit = 0;
    int32_t Best = 0;
    // Tag 0 means that nothing has been chosen yet; Best holds a score only once Tag is set.
    uint16_t Tag = 0;

    void Offer(uint16_t tag, const CFixedVector& view, const CFixedVector& viewPoint, const CFixedVector& at)
    {
        // A target straight ahead scores about 0, one at 60 degrees 4096 - 2048 = 2048, and one at
        // a right angle 4096.
        const int32_t score = Sub32(4096, Dot(view, DirectionBetween(viewPoint, at)));
        if (score < Limit && (Tag == 0 || score < Best)) {
            Best = score;
            Tag = tag;
        }
    }
};

int32_t TargetingLimit()
{
    // A global value of 45 gives 45 x 2048 / 360 = 256. Offer compares this with 4096 minus the
    // dot product, so the dot product must then be above 3840.
    return int32_t(int64_t(GlobalValue(kVariableTargetingAngle)) * 2048 / 360);
}

} // namespace

// Offers the creatures, traps, doors and target objects of the players on the wanted side to one
// TargetChoice, so the best aligned wins whatever its kind, and distance only decides who may be
// offered. With enemies set to 0 it looks among players who are not the owner's enemies, as a
// support spell needs. The answer is a tag, 0 for no target.
uint16_t CWorld::FindTargetInSight(CCreature* creature, const CFixedVector& viewPoint, const int16_t angles[3],
                                   int32_t enemies)
{
    CPlayer* owner = creature ? LivePlayerTag(creature->PlayerId) : nullptr;
    if (!owner)
        return 0;
    const int32_t yaw = YawOf(angles);
    const CFixedVector view = ViewDirection(yaw, PitchOf(angles));
    TargetChoice choice;
    choice.Limit = TargetingLimit();
    const CFixedVector& from = creature->Position;
    // Two origins are in play: the range is measured from the creature itself, the cone from the
    // view point the command sent.
    auto visible = [&](const CFixedVector& at, int32_t range) {
        return PlaneDistanceSquared(at, from) < range && InViewCone(yaw, viewPoint, at);
    };
    WalkTagList<CPlayer>(Players.AllocatedList, &CPlayer::PlayerManagerNode, [&](CPlayer* player) {
        // Both sides are brought to 0 or 1 first, because enemies may be any nonzero value.
        if ((owner->IsEnemyOf(player->TagId) ? 1 : 0) != (enemies ? 1 : 0))
            return;
        ForEachOwned<CCreature>(*player, kThingCreature, [&](CCreature* other) {
            if (!other->IsDyingOrDead() && visible(other->Position, kCreatureTargetRange) &&
                Map.IsLineClear(from, other->Position, 0, 1))
                choice.Offer(other->TagId, view, viewPoint, other->Position);
        });
        ForEachOwned<CTrap>(*player, kThingTrap, [&](CTrap* trap) {
            // Either of these two bits keeps a trap out. A trap without type data is still
            // considered.
            if (trap->TypeData && (trap->TypeData->Flags & 0x30))
                return;
            if (visible(trap->Position, kTrapDoorTargetRange) && Map.IsLineClear(from, trap->Position, 0, 1))
                choice.Offer(trap->TagId, view, viewPoint, trap->Position);
        });
        ForEachOwned<CDoor>(*player, kThingDoor, [&](CDoor* door) {
            if (door->Blueprint || !visible(door->Position, kTrapDoorTargetRange))
                return;
            const Tile tile = TileOfPoint(door->Position);
            if (!IsTileOnOpenMap(Map, tile.X, tile.Y) ||
                Map.GetMapElement(uint32_t(tile.X), uint32_t(tile.Y))->HasDoorFlag())
                return;
            // The line ends a step short of the door, on the viewer's side.
            const CFixedVector step = DirectionBetween(viewPoint, door->Position);
            // The step is about 4096 long, one tile: for a door 5 tiles ahead the line is tested
            // over 4 tiles. The score is still taken from the door's own position.
            const CFixedVector before{Sub32(door->Position.x, step.x), Sub32(door->Position.y, step.y),
                                      Sub32(door->Position.z, step.z)};
            if (Map.IsLineClear(from, before, 0, 1))
                choice.Offer(door->TagId, view, viewPoint, door->Position);
        });
        ForEachOwned<CObject>(*player, kThingObject, [&](CObject* object) {
            if (object->TypeId == kObjectTypeTarget && visible(object->Position, kCreatureTargetRange) &&
                Map.IsLineClear(from, object->Position, 0, 1))
                choice.Offer(object->TagId, view, viewPoint, object->Position);
        });
    });
    return choice.Tag;
}

// Finds the creature to call as a follower. It works like FindTargetInSight but offers only
// creatures that can follow, belonging to players who are not enemies, within the shorter range of
// 7 tiles.
uint16_t CWorld::FindTargetInSightSimple(CCreature* creature, const CFixedVector& viewPoint, const int16_t angles[3])
{
    CPlayer* owner = creature ? LivePlayerTag(creature->PlayerId) : nullptr;
    if (!owner)
        return 0;
    const int32_t yaw = YawOf(angles);
    const CFixedVector view = ViewDirection(yaw, PitchOf(angles));
    TargetChoice choice;
    choice.Limit = TargetingLimit();
    const CFixedVector& from = creature->Position;
    WalkTagList<CPlayer>(Players.AllocatedList, &CPlayer::PlayerManagerNode, [&](CPlayer* player) {
        if (owner->IsEnemyOf(player->TagId))
            return;
        ForEachOwned<CCreature>(*player, kThingCreature, [&](CCreature* other) {
            // The test for following comes first, so range, cone and line are worked out only for
            // creatures that could obey.
            if (other->CanFollowPossessed() && PlaneDistanceSquared(other->Position, from) < kFollowerRange &&
                InViewCone(yaw, viewPoint, other->Position) && Map.IsLineClear(from, other->Position, 0, 1))
                choice.Offer(other->TagId, view, viewPoint, other->Position);
        });
    });
    return choice.Tag;
}

// ---- Commands 20 to 25 ----------------------------------------------------------------

int32_t CWorld::CmdSetPossessionView(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    // The commands here answer 0 when they cannot be carried out as sent, for want of a player or
    // with a point off the map, and 1 when they were accepted, even if nothing was possessed and
    // nothing changed.
    if (!player)
        return 0;
    // Only the lowest bit of the parameter counts: 1 sets the third person view, 0 clears it.
    if (command.Param1 & 1)
        player->PlayerFlags |= kPlayerFlagThirdPersonPossess;
    else
        player->PlayerFlags &= ~kPlayerFlagThirdPersonPossess;
    return 1;
}

namespace {

// Lets go of the creature a possessed creature holds by hypnosis: it stops
// fighting and goes back to its owner.
void ReleaseHypnotised(CCreature& creature)
{
    CCreature* held = LiveCreature(creature.HypnotisedCreature);
    if (held) {
        held->StopAttacking();
        held->ResetAttackCreatureHits();
        // The former owner has to be read before the next line clears it; CmdPossessedHypnotise
        // stored it when the creature was taken.
        held->SetOwner(held->HypnotisedPrevOwner);
        held->HypnotisedPrevOwner = 0;
        held->Flags2 &= ~kCreatureIsHypnotised;
    }
    // Also cleared when the held creature no longer lives. Otherwise the stale tag would make the
    // next hypnosis command a release instead of a new attempt.
    creature.HypnotisedCreature = 0;
}

} // namespace

int32_t CWorld::CmdEndPossession(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    if (CCreature* creature = LiveCreature(player->CreaturePossessed)) {
        // A possession that ends must not leave a hypnotised creature with the wrong owner, so it
        // is let go first.
        ReleaseHypnotised(*creature);
        GetSoundSystem()->SetView(0);
        creature->SetPossessed(0);
        // A creature still frozen drops its running instance, if it has one, before the new state
        // is set, so the old timed action does not run on under it.
        if (creature->FreezeTimer != 0) {
            if (creature->IsInstanceActive())
                creature->CancelInstance();
            creature->SetState(kStateEndFrozen);
        }
    } else if (CObject* object = LiveObject(player->CreaturePossessed)) {
        GetSoundSystem()->SetView(0);
        CObject::SetPossessed(object, 0);
    } else {
        return 1;
    }
    // Reached from both branches, with a creature or an object. When the tag named nothing live,
    // the function has returned above and the player's field stays as it was.
    player->SetCreaturePossessed(0, 0);
    return 1;
}

int32_t CWorld::CmdMovePossessed(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    CCreature* creature = LiveCreature(player->CreaturePossessed);
    CThing* thing = creature ? static_cast<CThing*>(creature) : LiveObject(player->CreaturePossessed);
    if (!thing)
        return 1;
    const uint32_t p3 = uint32_t(command.Param3);
    // This layout differs from the packed view: x and y fill whole parameters, Param3 holds z in
    // its low 16 bits and the angle in bits 16 to 26. Param3 = 0x02000800 means z = 2048 and angle
    // 512.
    const CFixedVector point{command.Param1, command.Param2, int32_t(p3 & 0xFFFFu)};
    // x and y come from the command as full 32-bit values, so they are checked before anything
    // moves.
    if (!IsPointOnOpenMap(Map, point))
        return 0;
    const CFixedVector before = thing->Position;
    // A Param3 of 0 marks a move that carries neither height nor angle. It works for creatures
    // only and leaves the angle alone; the spell that returns its caster home uses it. A possessed
    // object is not moved by it.
    if (p3 != 0) {
        thing->MoveTo(point);
        if (CPhysicalThing* physical = TagCast<CPhysicalThing>(thing))
            physical->Angle = uint16_t((p3 >> 16) & 2047u);
    } else if (creature) {
        creature->MoveTo(point);
        // The last position is brought along, so no distance remains between it and the place the
        // creature jumped to.
        creature->LastPosition = creature->Position;
    } else {
        return 1;
    }
    // The map is revealed only when the move crossed into another tile. This needs the position
    // saved before MoveTo, because the thing's own position has changed by now.
    if (creature && ((before.x >> 12) != (point.x >> 12) || (before.y >> 12) != (point.y >> 12)))
        creature->RevealMapAround();
    return 1;
}

// ---- Command 26: spells and blows -----------------------------------------------------

namespace {

// The sneaking creature gives itself away when it acts against a thing whose
// owner is allied with the player it sneaks as.
void CheckSneakingGivenAway(CCreature& creature, uint16_t target)
{
    if (creature.SneakingAs == 0 || target == 0)
        return;
    CThing* thing = LiveThing(target);
    CPlayer* disguise = LivePlayerTag(creature.SneakingAs);
    if (thing && disguise && disguise->IsAlliedWith(thing->PlayerId))
        creature.SneakingAs = 0;
}

} // namespace

int32_t CWorld::CmdPossessedAction(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    CCreature* creature = GetPossessedCreature(player);
    if (!creature)
        return 1;
    const PackedView packed = UnpackView(command);
    const uint32_t p3 = uint32_t(command.Param3);
    const bool melee = (p3 >> 27) & 1u;
    // Slots 0 to 2 are spells, slot 3 calls a follower and the rest of the four-bit range, 4 to
    // 15, is refused. The slot is read but not used for a blow.
    const int32_t slot = int32_t(p3 >> 28);
    const uint32_t now = CurrentTurn(*this);

    if (!melee) {
        if (slot == kCreatureSpellSlots) {
            // The fourth slot calls a follower.
            CCreature* follower = LiveCreature(FindTargetInSightSimple(creature, packed.Point, packed.Angles));
            // StartFollowingPossessed changes the follower, so it must stay last: it may run only
            // when there is room for one more, and the count rises only when it succeeds.
            if (follower && creature->PossessedNumberOfFollowers < MaxFollowers() &&
                follower->State.StartFollowingPossessed(creature->TagId))
                ++creature->PossessedNumberOfFollowers;
            return 1;
        }
        // A creature has three spell slots.
        if (slot > kCreatureSpellSlots)
            return 0;
        if (!creature->IsSpellReady(slot))
            return 1;
        // Without type data the spell id is 0; whether the command goes on then depends on a
        // record being found for it.
        const uint8_t spellId = creature->TypeData ? creature->TypeData->GetSpellSlot(slot).SpellId : 0;
        const CreatureSpellType* spell = GetCreatureSpellType(spellId);
        if (!spell)
            return 0;
        const uint32_t flags = SpellFlags(*spell);
        const int32_t enemies = (flags & kSpellSupport) ? 0 : 1;
        // A spell on the caster needs no search: its target is the caster's own tag, so it cannot
        // fail for want of something in sight.
        const uint16_t target =
            (flags & kSpellOnSelf) ? creature->TagId : FindTargetInSight(creature, packed.Point, packed.Angles, enemies);
        CheckSneakingGivenAway(*creature, target);
        // The kinds are tested in a fixed order: return home, change of speed, a found target,
        // then a shot into the open. A spell with several flags acts by the first that fits.
        if (flags & kSpellReturnHome) {
            if (CRoom* home = player->FindNearestRoomOfType(kRoomTypeHome, creature->Position)) {
                // The old position is kept because the move changes it, and the first effect
                // belongs where the creature left.
                const CFixedVector old = creature->Position;
                PlayerCommand move;
                move.Type = 25;
                move.Player = command.Player;
                // The room's first tile becomes a point at its centre: tile 10 gives 10 x 4096 +
                // 2048 = 43008.
                move.Param1 = home->FirstSlab[0] * 4096 + 2048;
                move.Param2 = home->FirstSlab[1] * 4096 + 2048;
                move.Param3 = 0;
                // The jump goes through ExecuteCommand like a move sent by the player, so it is
                // subject to the same check of the point.
                ExecuteCommand(move);
                CreateEffectAt(kEffectLeaveHome, command.Player, old, 0, nullptr);
                CreateEffectAt(kEffectArriveHome, command.Player, creature->Position, 0, nullptr);
                creature->LastPosition = creature->Position;
            }
        } else if (flags & kSpellSpeed) {
            const int32_t first = SpellSpeedValue(*spell, 0);
            creature->ChangeSpeedTemporarily(first, SpellSpeedValue(*spell, 1));
            // The timer has 16 bits, so the value is capped: 70000 is stored as 65535, where a
            // plain cast would leave 4464. Values up to 100 set no blur.
            if (first > 100)
                creature->SpeedBlurTimer = uint16_t(first > 0xFFFF ? 0xFFFF : first);
        } else if (target != 0) {
            creature->StartInstance(kInstanceSpellAtThing, target, slot, target, 0);
        } else if (SpellKind(*spell) != kSpellKindNoMiss) {
            // Without a target the spell flies at the point one tile ahead.
            const CFixedVector ahead = ViewDirection(packed.Angles[0], packed.Angles[1]);
            const CFixedVector point{Add32(packed.Point.x, ahead.x), Add32(packed.Point.y, ahead.y),
                                     Add32(packed.Point.z, ahead.z)};
            // The sum is tested, so sniper mode turns aiming on for a spell whose own aiming value
            // is 0.
            const bool aimed = Add32(SpellAimingValue(*spell), (creature->Flags & kCreatureSniperMode) ? 1 : 0) != 0;
            creature->StartInstanceAt(kInstanceSpellAtPoint, point, slot, packed.Angles[0], aimed ? kSpellAimedFlags : 0);
        }
        // The time is stamped whatever happened above. A spell that found no target, or a return
        // without a home room, uses up its slot just like one that was cast.
        creature->TimeLastFiredSpell[slot] = now;
        return 1;
    }

    if (!creature->IsMeleeReady())
        return 1;
    // The chosen thing decides the blow. Some objects are used instead of struck, other targets
    // are hit, and with no target a worker turns to the floor or wall before it.
    const uint16_t target = FindThingNearPoint(creature, packed.Point, packed.Angles);
    CheckSneakingGivenAway(*creature, target);
    if (CObject* object = LiveObject(target)) {
        bool handled = true;
        switch (object->TypeId) {
        case kObjectTypeGoldFirst:
        case kObjectTypeGoldFirst + 1:
        case kObjectTypeGoldLast: {
            const int32_t maxGold = MaxGoldOf(*creature);
            if (maxGold > creature->GoldHeld) {
                // The object loses twice what the creature gains, so the amount taken may be
                // double the room left. With a limit of 500 and 470 held, 2 x 30 = 60 leave the
                // pile and 30 arrive. The cap of 100 below means at most 50 gained in one blow.
                int32_t amount = 2 * (maxGold - creature->GoldHeld);
                if (object->GoldHeld < amount)
                    amount = object->GoldHeld;
                if (amount > 100)
                    amount = 100;
                if (amount > 0) {
                    // When nothing is left in the object it is removed.
                    if (CObject::AddGoldHeld(object, -amount) == 0)
                        object->Kill();
                    creature->AddGold(amount / 2);
                    ShowValueEffect(command.Player, packed.Point, amount, 0);
                }
            }
            break;
        }
        case kObjectTypeFood: {
            const CreatureTypeData* type = creature->TypeData;
            if (creature->State.HungerNeed != 0 || creature->TypeId == kCreatureTypeAlwaysHungry) {
                if (type && creature->TypeId != kCreatureTypeAlwaysHungry) {
                    const int32_t food = LevelScaled(*creature, type->HungerValue, 9);
                    // A hunger value of 0 must be skipped, as the next line divides by it.
                    if (food != 0) {
                        creature->State.AddAnger(1, AngerRecord::Get(1, 9) / food, 0);
                        creature->State.ReduceHungerNeed(food);
                    }
                }
                if (type) {
                    const int32_t maxHealth = LevelScaled(*creature, type->MaxHealth, 1);
                    int32_t heal = type->FoodHealth;
                    // Healing stops at the level's full health: with 950 of 1000, food worth 100
                    // heals 50. The food's own worth is not scaled by level.
                    if (heal > maxHealth - creature->Health)
                        heal = maxHealth - creature->Health;
                    if (heal > 0)
                        creature->ChangeHealth(heal, object->PlayerId, 0);
                    PlaySample(type->SoundBank, kSampleEat, creature->Position);
                }
                PlaySample(object->TypeData ? object->TypeData->SoundBank : 0, kSampleEaten, object->Position);
                object->ObjectFlags &= uint8_t(~kObjectFlagEaten);
                object->Kill();
                // The eating instance is started only for types that have its animation. The food
                // has taken effect by now in either case.
                if (type && type->HasAnimation(kAnimationEat))
                    creature->StartInstanceAt(kInstanceEat, creature->Position, 0, 0, 0);
            } else {
                object->ObjectFlags |= kObjectFlagEaten;
                object->Kill();
            }
            break;
        }
        case kObjectTypeSwitch:
            CObject::SetState(object, kObjectStateSwitched);
            break;
        case kObjectTypeGiftA:
        case kObjectTypeGiftB:
        case kObjectTypeGiftC:
            creature->TakeObjectGift(creature->TypeData ? creature->TypeData->GiftValue : 0,
                                     object->TypeData ? object->TypeData->GiftValue : 0, packed.Point);
            break;
        default:
            // Other objects, a throwable one included, are struck like any target; taking up a
            // throwable is left to CmdPossessedUse.
            handled = false;
            break;
        }
        if (handled) {
            // An object that was handled ends the command here, so it is not struck as well.
            creature->TimeLastUsedMelee = now;
            return 1;
        }
    }
    if (target != 0) {
        CCreature* victim = LiveCreature(target);
        // A stunned creature is not hit, yet the blow's time is spent below all the same.
        if (!(victim && victim->State.CurrentState == kStateStunned)) {
            // The blow is started for any target; only when it starts and the target is a live
            // creature does the rest follow. The order of the two conditions matters, because with
            // victim first a door or trap would never be struck.
            if (creature->StartInstance(kInstanceMelee, target, target, 0, 0) && victim) {
                if (CCreature* held = LiveCreature(creature->HypnotisedCreature)) {
                    // The hypnotised creature joins in: it has to drop its present target before
                    // it is set on the new one and picks its victim again.
                    held->StopAttackingSpecificCreature(held->AttackTarget);
                    held->AttackSpecificCreature(target);
                    held->SelectAVictim();
                    ++held->NHypnotisedAttacks;
                }
                creature->PossessedTargetTag = target;
                creature->PossessedTargetAttackTime = now;
            }
        }
        creature->TimeLastUsedMelee = now;
        return 1;
    }

    // No target: a worker digs or claims what lies before it.
    if (!(CreatureTypeFlags(*creature) & kCreatureTypeWorker))
        return 1;
    bool started = false;
    const Tile under = TileOfPoint(packed.Point);
    if (IsTileOnOpenMap(Map, under.X, under.Y)) {
        const MapElement& element = *Map.GetMapElement(uint32_t(under.X), uint32_t(under.Y));
        const uint16_t tileOwner = element.GetOwnerTag();
        // Only floor that borders the creature's own ground and is not yet its player's can be
        // claimed.
        if (element.IsBesideOwnedFloor(creature->PlayerId) && tileOwner != creature->PlayerId) {
            CPlayer* owner = LivePlayerTag(creature->PlayerId);
            // Floor of an ally is refused outright, without trying the wall ahead. Neutral floor
            // is excepted, so the alliance is not asked about the neutral player.
            if (owner && tileOwner != NeutralPlayerId && owner->IsAlliedWith(tileOwner))
                return 0;
            if (element.IsNeutralFloorSpecial()) {
                started = creature->StartInstanceAt(kInstanceClaimFloor, packed.Point, 0, 0, 0) != 0;
                creature->ClaimingFloorMarker = 1;
            } else if (element.IsEnemyFloorSpecial(creature->PlayerId)) {
                started = creature->StartInstanceAt(kInstanceClaimEnemyFloor, packed.Point, 0, 0, 0) != 0;
            }
        }
    }
    if (!started) {
        // Adding half a quarter rounds the yaw to the nearest of four directions: 300 gives 556 /
        // 512 = 1, a step along positive x, and 1900 gives 4, which the mask folds back to 0,
        // negative y. The two tables below match ViewDirection, so they must change together with
        // it.
        const int32_t quarter = ((packed.Angles[0] + 256) / 512) & 3;
        const int32_t stepX[4] = {0, 1, 0, -1};
        const int32_t stepY[4] = {-1, 0, 1, 0};
        const int32_t x = under.X + stepX[quarter];
        const int32_t y = under.Y + stepY[quarter];
        if (!IsTileOnOpenMap(Map, x, y))
            return 1;
        const MapElement& ahead = *Map.GetMapElement(uint32_t(x), uint32_t(y));
        CFixedVector corner;
        // Digging is aimed at the corner of the wall's tile, while claiming uses the view point
        // itself.
        corner.SetTileCorner(x, y);
        if (ahead.IsNeutralSpecialWall())
            started = creature->StartInstanceAt(kInstanceDigSpecialWall, corner, 0, 0, 0) != 0;
        else if (ahead.IsDestructibleSolid())
            started = creature->StartInstanceAt(kInstanceDigWall, corner, 0, 0, 0) != 0;
        // Nothing began, so TimeLastUsedMelee stays untouched and the worker may strike again at
        // once. A solid wall that cannot be dug answers with a sound.
        if (!started) {
            if (IsSolidTerrain(ahead.GetTerrain()) && creature->TypeData)
                PlaySample(creature->TypeData->SoundBank, kSampleSolidWall, packed.Point);
            return 1;
        }
    }
    creature->TimeLastUsedMelee = now;
    return 1;
}

// ---- Command 27: hypnosis ---------------------------------------------------------------

int32_t CWorld::CmdPossessedHypnotise(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    CCreature* creature = GetPossessedCreature(player);
    if (!creature)
        return 1;
    // The command is a switch: while a creature is held it lets it go and looks for no new one.
    if (creature->HypnotisedCreature != 0) {
        ReleaseHypnotised(*creature);
        return 1;
    }
    const PackedView packed = UnpackView(command);
    CCreature* nearest = nullptr;
    int32_t nearestDistance = 0;
    // Every creature in the world is considered, with no limit on distance, as long as it is an
    // enemy, can be hypnotised and stands in the cone with a clear line. On equal distances the
    // earlier one in the list stays.
    WalkTagList<CThing>(Things.GetListHead(kThingCreature), &CThing::TypeNode, [&](CThing* thing) {
        CCreature* other = TagCast<CCreature>(thing);
        if (!other || other == creature || !player->IsEnemyOf(other->PlayerId) ||
            !(CreatureTypeFlags(*other) & kCreatureTypeHypnotisable) ||
            !InViewCone(packed.Angles[0], packed.Point, other->Position) ||
            !Map.IsLineClear(packed.Point, other->Position, 0, 1))
            return;
        const int32_t distance = PlaneDistanceSquared(other->Position, packed.Point);
        if (!nearest || distance < nearestDistance) {
            nearest = other;
            nearestDistance = distance;
        }
    });
    // The resistance is tested after the choice. A resisting creature that is nearest makes the
    // attempt fail, and the next one is not tried in its place.
    if (!nearest || (CreatureTypeFlags(*nearest) & kCreatureTypeResistsHypnosis))
        return 1;
    // The owner must be stored before SetOwner replaces it, because ReleaseHypnotised gives the
    // creature back to the player named here.
    nearest->HypnotisedPrevOwner = nearest->PlayerId;
    nearest->SetOwner(command.Player);
    nearest->State.StartFollowingPossessed(creature->TagId);
    nearest->Flags2 |= kCreatureIsHypnotised;
    nearest->ResetAttackCreatureHits();
    creature->HypnotisedCreature = nearest->TagId;
    return 1;
}

// ---- Command 28: throwing and taking up ------------------------------------------------

int32_t CWorld::CmdPossessedUse(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    CCreature* creature = GetPossessedCreature(player);
    if (!creature)
        return 1;
    const uint32_t p3 = uint32_t(command.Param3);
    // Param3 is laid out as in CmdMovePossessed, not as a packed view: z in the low 16 bits, the
    // angle from bit 16.
    const int32_t angle = int32_t((p3 >> 16) & 2047u);
    const CFixedVector point{command.Param1, command.Param2, int32_t(p3 & 0xFFFFu)};
    if (!IsPointOnOpenMap(Map, point))
        return 0;
    const uint32_t now = CurrentTurn(*this);

    // One command both throws and takes up. A held creature is thrown first, then a held object;
    // only with empty hands does the search for something to take begin.
    if (player->CreatureHeldInPossession != 0) {
        if (CCreature* held = LiveCreature(player->CreatureHeldInPossession)) {
            // The two flags are exchanged together, so a creature is not marked as held and thrown
            // at once; the values of an earlier throw are reset for the new flight.
            held->Flags &= ~kCreatureHeldByPossessed;
            held->Flags |= kCreatureThrownByPossessed;
            held->ThrownDirection = uint16_t(angle);
            held->DamageFromWallHit = 0;
            held->WallHitFlipIt = 0;
            player->CreatureHeldInPossession = 0;
            creature->TimeLastUsedMelee = now;
            return 1;
        }
        // The creature held is gone: the hand is free again.
        player->CreatureHeldInPossession = 0;
    }
    if (player->PlayerFlags & kPlayerFlagHoldsThrowable) {
        // The object flies off along the angle: the effect takes a quarter
        // of the direction's table values (rounded down) and a lift
        // (presentation; nothing of it returns to the world).
        CEffect* thrown = nullptr;
        if (CreateEffectAt(kEffectThrownObject, command.Player, point, int16_t(angle), &thrown) && thrown) {
            thrown->Velocity[0] += SineOf(angle) >> 2;
            // The minus applies before the shift, so the negated value is rounded down: a cosine
            // of 5 gives -5 >> 2 = -2, not -1.
            thrown->Velocity[1] += -CosineOf(angle) >> 2;
            thrown->Velocity[2] += 8192;
        }
        // The hand is emptied whether or not an effect was created, since without an engine
        // CreateEffectAt gives none and the world must change in the same way.
        player->PlayerFlags &= ~kPlayerFlagHoldsThrowable;
        creature->TimeLastUsedMelee = now;
        return 1;
    }
    // Pitch 512 makes the view level. The search starts at the creature's own position, not at the
    // point of the command, which serves the throw and the search for a worker.
    const int16_t angles[3] = {int16_t(angle), 512, 0};
    CObject* object = LiveObject(FindThingNearPoint(creature, creature->Position, angles));
    if (object && object->TypeId == kObjectTypeThrowable) {
        player->PlayerFlags |= kPlayerFlagHoldsThrowable;
        creature->TimeLastUsedMelee = now;
        return 1;
    }
    // The nearest own worker at the point, facing it, is taken up.
    CCreature* nearest = nullptr;
    int32_t nearestDistance = 0;
    ForEachOwned<CCreature>(*player, kThingCreature, [&](CCreature* other) {
        if (other == creature || !(CreatureTypeFlags(*other) & kCreatureTypeWorker))
            return;
        const int32_t distance = PlaneDistanceSquared(other->Position, point);
        // A worker exactly one tile away is already too far, as the limit is exclusive.
        if (distance >= kHeldCreatureRange || !InViewCone(angle, point, other->Position))
            return;
        if (!nearest || distance < nearestDistance) {
            nearest = other;
            nearestDistance = distance;
        }
    });
    // The worker can refuse. Then no field changes and no time is stamped, so the player may try
    // again at once.
    if (nearest && nearest->State.StartBeingHeld()) {
        player->CreatureHeldInPossession = nearest->TagId;
        nearest->Flags |= kCreatureHeldByPossessed;
        nearest->Flags &= ~kCreatureThrownByPossessed;
        creature->TimeLastUsedMelee = now;
    }
    return 1;
}

// ---- Commands 29 to 39 ---------------------------------------------------------------

int32_t CWorld::CmdPossessedSneakCheck(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    CCreature* creature = GetPossessedCreature(player);
    if (!creature)
        return 1;
    // The parameters are tile numbers here, not positions in 4096ths, so they are not shifted.
    if (!IsTileOnOpenMap(Map, command.Param1, command.Param2))
        return 0;
    creature->CheckSneakDetection(command.Param1, command.Param2);
    return 1;
}

int32_t CWorld::CmdPossessedToggleBatForm(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    if (CCreature* creature = GetPossessedCreature(player)) {
        // The bit is flipped, so the same command enters and leaves the form, and the effect is
        // shown both ways.
        creature->Flags ^= kCreatureVampireIsBat;
        CreateEffectAt(kEffectBatForm, creature->PlayerId, creature->Position, int16_t(creature->Angle & 2047), nullptr);
    }
    return 1;
}

int32_t CWorld::CmdPossessedTogglePraying(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    if (CCreature* creature = GetPossessedCreature(player))
        creature->Flags ^= kCreaturePraying;
    return 1;
}

int32_t CWorld::CmdPossessedSetMovement(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    if (CCreature* creature = GetPossessedCreature(player))
        creature->SetMovementMode(command.Param1 ? 1 : 0, 0);
    return 1;
}

namespace {

void SetFlag(uint32_t& flags, uint32_t bit, int32_t on)
{
    if (on)
        flags |= bit;
    else
        flags &= ~bit;
}

// The nearest thing that a filter accepts on the centre tile, each tested
// with the view cone; when there is none, on the eight neighbours on the
// map whose centres lie in the cone, without a cone test of their own. A
// later thing wins only when strictly nearer.
template <class Accept>
CThing* FindNearestAround(CWorld& world, const CFixedVector& from, int32_t angle, Accept&& accept)
{
    CThing* best = nullptr;
    int32_t bestDistance = 0;
    auto offer = [&](CThing* thing) {
        const int32_t distance = PlaneDistanceSquared(thing->Position, from);
        if (!best || distance < bestDistance) {
            best = thing;
            bestDistance = distance;
        }
    };
    const int32_t x = from.x >> 12;
    const int32_t y = from.y >> 12;
    ForEachThingOnTile(world.Map, x, y, [&](CThing* thing) {
        // The filter runs before the cone test, so angles are worked out only for things that
        // could be chosen.
        if (accept(thing) && CWorld::InViewCone(angle, from, thing->Position))
            offer(thing);
    });
    // Anything found on the centre tile wins outright, even if a thing on a neighbour tile is
    // nearer.
    if (best)
        return best;
    for (const auto& offset : kNeighbourOffsets) {
        const int32_t nx = x + offset[0];
        const int32_t ny = y + offset[1];
        if (!IsTileOnOpenMap(world.Map, nx, ny))
            continue;
        // The tile's centre stands for all that is on it: tile 3 gives 3 x 4096 + 2048 = 14336.
        // Its z only fills the vector, since InViewCone ignores height.
        const CFixedVector centre{nx * 4096 + 2048, ny * 4096 + 2048, from.z};
        if (!CWorld::InViewCone(angle, from, centre))
            continue;
        ForEachThingOnTile(world.Map, nx, ny, [&](CThing* thing) {
            if (accept(thing))
                offer(thing);
        });
    }
    return best;
}

} // namespace

int32_t CWorld::CmdPossessedSetCreeping(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    if (CCreature* creature = GetPossessedCreature(player)) {
        SetFlag(creature->Flags, kCreatureCreeping, command.Param1 & 1);
        // The victim searches' grid lists the creeping creatures.
        fight::ForgetCreatureGrid();
    }
    return 1;
}

int32_t CWorld::CmdPossessedDisarm(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    CCreature* creature = GetPossessedCreature(player);
    if (!creature)
        return 1;
    const PackedView packed = UnpackView(command);
    if (!IsPointOnOpenMap(Map, packed.Point))
        return 0;
    // Only the player's own traps and doors are left out; an ally's can be found as well.
    CThing* found = FindNearestAround(*this, packed.Point, packed.Angles[0], [&](CThing* thing) {
        return (thing->Type == kThingTrap || thing->Type == kThingDoor) && thing->PlayerId != command.Player;
    });
    if (CTrap* trap = TagCast<CTrap>(found)) {
        const int32_t health = trap->TypeData ? trap->TypeData->Health : 0;
        // The loss is a fifth of the health the type starts from, not of what the trap has left: a
        // type value of 1000 costs 200 each time.
        trap->ChangeHealth(-(health / 5), command.Player, 0);
    } else if (CDoor* door = TagCast<CDoor>(found)) {
        // A timer that is running is not started again, so repeated commands do not prolong it.
        if (door->LockPickedTimer == 0)
            CDoor::StartLockPickedTimer(door);
    }
    return 1;
}

int32_t CWorld::CmdPossessedGather(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    CCreature* creature = GetPossessedCreature(player);
    // The leader's tag comes from the command and need not be that of the possessed creature, so
    // it is checked as well.
    CCreature* leader = LiveCreature(TagOf(command.Param1));
    if (!creature || !leader)
        return 1;
    CThing* found = FindNearestAround(*this, creature->Position, creature->Angle & 2047, [&](CThing* thing) {
        CCreature* other = TagCast<CCreature>(thing);
        // Creatures that already follow someone are passed over, so none is counted twice.
        return other && other != creature && other->Type == kThingCreature && other->PlayerId == creature->PlayerId &&
               other->PossessedCreatureFollowing == 0;
    });
    CCreature* follower = TagCast<CCreature>(found);
    // As with the follower slot of CmdPossessedAction, the call that changes the follower comes
    // after the test for room.
    if (follower && creature->PossessedNumberOfFollowers < MaxFollowers() &&
        follower->State.StartFollowingPossessed(leader->TagId))
        ++creature->PossessedNumberOfFollowers;
    return 1;
}

int32_t CWorld::CmdPossessedDismiss(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    CCreature* creature = GetPossessedCreature(player);
    if (!creature)
        return 1;
    ForEachOwned<CCreature>(*player, kThingCreature, [&](CCreature* other) {
        if (other->PossessedCreatureFollowing == 0)
            return;
        // All of the player's creatures that follow someone are released, whomever they follow.
        other->PossessedCreatureFollowing = 0;
        // There may be more followers than were counted, so the test keeps the count from falling
        // below 0.
        if (creature->PossessedNumberOfFollowers > 0)
            --creature->PossessedNumberOfFollowers;
    });
    return 1;
}

int32_t CWorld::CmdPossessedSetSniperMode(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    if (CCreature* creature = GetPossessedCreature(player))
        SetFlag(creature->Flags, kCreatureSniperMode, command.Param1 & 1);
    return 1;
}
