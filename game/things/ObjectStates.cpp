// The object state machine: the table of 59 states (0 none, 1..58), the
// dispatch, and the handlers other than food and eggs (ObjectFood.cpp).
// Each handler answers nonzero to stay in its state and 0 to give it up;
// an object without a state takes its type's initial state on its next
// turn without running a handler.
#include <algorithm>
#include <cstdlib>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/bridge/BridgeThingFollow.h"
#include "game/bridge/GameMessage.h"
#include "game/players/Player.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/rooms/Room.h"
#include "game/things/ObjectInternal.h"
#include "game/things/Shot.h"
#include "game/things/ThingManager.h"
#include "game/things/Trap.h"
#include "game/things/Door.h"
#include "game/things/DoorTypeData.h"
#include "game/things/TrapTypeData.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/SineTable.h"

using namespace objectrules;

namespace {

using Handler = int32_t (*)(CObject&);

// Stay keeps an object in a state that needs no work on its turn. Leave gives the state up at
// once, so the object takes its type's initial state on the following turn.
int32_t Stay(CObject&) { return 1; }
int32_t Leave(CObject&) { return 0; }

int32_t Tps()
{
    return GetTurnsPerSecond();
}

// PlayerId is a tag, not a pointer, and the player behind it may be gone. The result is then null,
// so callers must test it before use.
CPlayer* OwnerOf(const CObject& object)
{
    return IsTagAlive(object.PlayerId) ? TagCast<CPlayer>(GetTaggedObject(object.PlayerId)) : nullptr;
}

// An in-tile offset's third: its bounds (exclusive when testing a pile).
void ThirdBounds(int32_t coordinate, int32_t& low, int32_t& high)
{
    // The offset keeps the sign of the coordinate, so a negative coordinate gives zero or less and
    // falls in the first third. For example, 9000 leaves 808, which gives the bounds 0 to 1364.
    const int32_t magnitude = (coordinate < 0 ? -coordinate : coordinate) & 4095;
    const int32_t offset = coordinate < 0 ? -magnitude : magnitude;
    if (offset < 1365) {
        low = 0;
        high = 1364;
    } else if (offset < 2730) {
        low = 1365;
        high = 2729;
    } else {
        low = 2730;
        high = 4095;
    }
}

// Works on the magnitude and puts the sign back, so -100 stays -100, where a plain mask of the
// negative number would give 3996. It must reduce a coordinate in the same way as ThirdBounds,
// because FindMergingGoldPile compares the two results.
int32_t InTileOffset(int32_t coordinate)
{
    const int32_t magnitude = (coordinate < 0 ? -coordinate : coordinate) & 4095;
    return coordinate < 0 ? -magnitude : magnitude;
}

// ---- 1: falling and landing ----

int32_t Falling(CObject& o)
{
    // While the object is above its floor it stays in this state. On the first turn at or below
    // the floor the landing is settled in a fixed order: the room's drop state, the creature it
    // was dropped for, then the rules for gold, chickens, the call to arms and crates. The first
    // that applies wins, and anything left over returns 0.
    const uint32_t flags = o.TypeFlags();
    if (o.Position.z > o.FloorHeight) {
        // Gold in the air has bit 0 of StateByte cleared. The bit is set again further down when
        // the gold lands and finds no pile to join.
        if (o.TypeId == objecttype::kGold || o.TypeId == objecttype::kGoldBag)
            o.RenderInfo.StateByte &= uint8_t(~1u);
        if (o.TypeId == kObjectTypeChicken && o.TypeData && AnimationEnded(o))
            Play(o, o.TypeData->GetAnimation(1));
        // Snaps the object to the middle of its tile: an x of 9000 becomes 8192 + 2048 = 10240.
        if (flags & objectflag::kLair)
            o.MoveTo(CFixedVector{(o.Position.x & ~4095) + 2048, (o.Position.y & ~4095) + 2048, 0});
        return 1;
    }
    // The intended receiver may have died during the fall. Its tag is then cleared and the object
    // lands as if nobody had been named.
    CCreature* c = LiveCreatureOfTag(o.WhoGetsThisFromADrop);
    if (!c)
        o.WhoGetsThisFromADrop = 0;
    o.ObjectFlagWord &= ~kObjectInHand;
    Sample(o, 246);
    MapElement* element = ElementUnder(o.Position);
    CRoom* room = element ? element->GetRoom() : nullptr;
    // A room's drop state counts only when no creature is there to receive the object.
    if (!c && room) {
        int32_t r = room->GetDropState();
        // Gold ignores the room's drop state unless the room is of type 13 or the state is 5,
        // which is StoreGold. In other rooms r becomes 0 and the gold goes on to the pile rules
        // below.
        if ((flags & objectflag::kGoldFlag) && !(room->TypeId == 13 || r == 5))
            r = 0;
        if (r != 0) {
            o.SetState(r);
            return 1;
        }
    }
    if (c) {
        const int32_t property116 = c->TypeData ? c->TypeData->Property116 : 0;
        if (o.IsGoldPile()) {
            // The creature is given half of the gold, rounded down for a positive amount: 301 held
            // gives 150. The rest is lost when the object is killed below.
            c->AddGold(int32_t(uint32_t(int32_t(o.GoldHeld)) >> 1));
            if (c->RoomId == 0 && c->State.CurrentState != 193)
                c->State.SetState(211);
            // Asks for the whole outstanding payment to be taken off. The test two lines on reads
            // the field again, so anger 4 is cleared only if nothing is still owed.
            c->AddPaymentNeeded(-c->PaymentNeeded);
            c->Flags2 |= kCreatureSkipNextPayment;
            if (c->PaymentNeeded == 0)
                c->State.Anger.Clear(4);
            // The amount is negated, so a positive Property116 lowers this anger. Without type
            // data the change is 0.
            c->State.AddAnger(5, -property116, 2);
            o.Kill();
            return 1;
        }
        if (o.TypeId == kObjectTypeChicken) {
            // The food is handed over before Kill, while the object is still live. The death
            // effect flag must also be cleared before Kill for it to have any bearing on this
            // death.
            c->State.EatLandedFood(&o);
            c->State.Anger.Clear(1);
            c->State.AddAnger(5, -property116, 2);
            o.ObjectFlagWord &= ~kObjectEnableDeathEffect;
            o.Kill();
            return 1;
        }
        // A creature has no special use for other kinds of object, so they take their initial
        // state on the next turn and skip the landing rules below.
        return 0;
    }
    if (o.IsGoldPile()) {
        // The pile already on the ground survives and takes the amount, and the newly landed one
        // dies. Dead piles are skipped, since gold added to one would be lost. Either way the
        // surviving gold becomes neutral.
        if (CObject* pile = FindMergingGoldPile(o, true)) {
            pile->AddGoldHeld(o.GoldHeld);
            o.Kill();
            pile->SetOwner(Neutral());
        } else {
            o.RenderInfo.StateByte |= 1;
            o.SetOwner(Neutral());
        }
        // State 16 is Stay, so landed gold simply lies where it is.
        o.SetState(16);
        return 1;
    }
    if (o.TypeId == kObjectTypeChicken) {
        o.SetState(10);
        return 1;
    }
    // State 13 is CallStart. A dropped call to arms enters there directly, without the rising
    // animation of state 12.
    if (o.TypeId == objecttype::kCallToArms) {
        o.SetState(13);
        return 1;
    }
    // Traps are tried before doors, and only those on this tile that carry the crate's PlayerId.
    // The crate type value must be 1 for a trap and 0 for a door, and its type id must match as
    // well. A crate used on a trap returns at once, so it can't also serve a door on the same
    // tile.
    if ((flags & objectflag::kCrate) && element) {
        CThing* found = nullptr;
        if (element->FindThingOfKindAndId(kThingTrap, o.PlayerId, &found) && found) {
            CTrap* trap = static_cast<CTrap*>(found);
            // A crate carries its own object type, which the trap type
            // names as the crate that arms it.
            if (trap->Blueprint && o.KindU32(objectdata::kCrateType) == 1 && trap->TypeData &&
                o.KindU8(objectdata::kCrateTypeId) == trap->TypeData->CrateObjectType) {
                o.Kill();
                CTrap::Arm(trap);
                return 0;
            }
        }
        found = nullptr;
        if (element->FindThingOfKindAndId(kThingDoor, o.PlayerId, &found) && found) {
            CDoor* door = static_cast<CDoor*>(found);
            if (door->Blueprint && o.KindU32(objectdata::kCrateType) == 0 && door->TypeData &&
                o.KindU8(objectdata::kCrateTypeId) == door->TypeData->CrateObjectType) {
                o.Kill();
                CDoor::SetBlueprint(door, 0);
            }
        }
    }
    return 0;
}

// ---- 4, 5: rooms ----

int32_t Sacrifice(CObject& o)
{
    // Does its work in a single turn and returns 0 on every path. It needs an interior tile of a
    // type 13 room. Gold is refused with a message to the room's owner and is not destroyed.
    MapElement* element = ElementUnder(o.Position);
    CRoom* room = element ? element->GetRoom() : nullptr;
    CWorld* world = World();
    if (!room || room->TypeId != 13 || !element->IsInterior() || !world)
        return 0;
    if (o.TypeFlags() & objectflag::kGoldFlag) {
        world->MessageQueue.AddMessage(71, room->Owner, 7, 0, 1);
        return 0;
    }
    // The effect is created only when the object is less than one tile height (4096) above its
    // floor. The subtraction is done in 64 bits so that extreme heights can't overflow.
    if (int64_t(o.Position.z) - o.FloorHeight < 4096)
        room->CreateSacrificeEffect(&o);
    o.ObjectFlagWord &= ~kObjectEnableDeathEffect;
    // Kill must leave the object's fields readable, because TypeId is still passed to
    // OfferSacrifice after it.
    o.Kill();
    room->OfferSacrifice(2, o.TypeId, 0);
    return 0;
}

int32_t StoreGold(CObject& o)
{
    MapElement* element = ElementUnder(o.Position);
    CRoom* room = element ? element->GetRoom() : nullptr;
    // Gold that already belongs to a room (RoomId not 0) is left alone, so it can't be counted
    // twice. Only room types 1 and 5 with bit 0 of FlagByte clear accept it.
    if (o.RoomId == 0 && (o.TypeFlags() & objectflag::kGoldFlag) && room && (room->TypeId == 1 || room->TypeId == 5) &&
        !(room->FlagByte & 1)) {
        room->StoreGold(TileOf(o.Position.x), TileOf(o.Position.y), o.GoldHeld);
        o.Kill();
    }
    return 0;
}

// ---- 9: move to ----

// Counts the chickens' arrivals for the whole run (every second one is
// heard); presentation only.
uint32_t ChickenArrivals = 0;

int32_t MoveTo(CObject& o)
{
    // One tick left means that the countdown below reaches 0 on this turn, so this is the arrival.
    if (o.TypeData && o.TypeData->TypeId == kObjectTypeChicken && o.GameTicksToDestination == 1) {
        if (ChickenArrivals++ & 1)
            Sample(o, 272);
    }
    // The object turns on the spot first. While TurnTowards answers nonzero the tick count is not
    // touched, so turning doesn't use up travelling time.
    if (o.MoveFlags & kObjectMoveTurning) {
        if (o.TurnTowards(CFixedVector{o.MoveToEndX, o.MoveToEndY, 0}) != 0)
            return 1;
        o.MoveFlags &= uint8_t(~kObjectMoveTurning);
    }
    if (o.GameTicksToDestination > 0)
        --o.GameTicksToDestination;
    // The last tick goes straight to the end point instead of adding a step, so rounding in
    // MoveToDX and MoveToDY can't leave the object beside its goal. With 3 ticks there are two
    // steps and then this jump. UtilityNewState must have been set beforehand, as it names the
    // state that follows.
    if (o.GameTicksToDestination == 0) {
        o.MoveTo(CFixedVector{o.MoveToEndX, o.MoveToEndY, o.Position.z});
        o.SetState(o.UtilityNewState);
        return 1;
    }
    // The step may come from a saved game: the sum wraps (and the move
    // keeps the point on the map).
    o.MoveTo(CFixedVector{int32_t(uint32_t(o.Position.x) + uint32_t(o.MoveToDX)),
                          int32_t(uint32_t(o.Position.y) + uint32_t(o.MoveToDY)), 0});
    if (o.TypeId == kObjectTypeChicken)
        o.FleeFromCreature();
    return 1;
}

// ---- 12 to 15, 19, 20: call to arms ----

void PlaceCallToArms(CObject& o)
{
    // Tells the owner the tile and the tag of this object. CallRising repeats it on each turn and
    // CallActive on each run of its timer, so the owner's record follows the object if it moves.
    if (CPlayer* owner = OwnerOf(o))
        owner->SetCallToArms(TileOf(o.Position.x), TileOf(o.Position.y), o.TagId);
}

int32_t CallRising(CObject& o)
{
    PlaceCallToArms(o);
    // The call is already registered while the object rises. Only the animation and the change to
    // CallStart wait for the end.
    if (AnimationEnded(o)) {
        if (o.TypeData)
            Play(o, o.TypeData->GetAnimation(0));
        o.SetState(13);
    }
    return 1;
}

int32_t CallStart(CObject& o)
{
    // Lasts one turn: it either passes a destroyed call on to CallEnding or sets the counter and
    // the first deadline that CallActive relies on.
    if (o.KindU8(objectdata::kCallDestroyed)) {
        o.SetState(15);
        return 1;
    }
    o.SetKindU8(objectdata::kCallEffectCounter, 0);
    o.SetKindU32(objectdata::kCallTick, Turn() + uint32_t(Tps()));
    o.SetState(14);
    return 1;
}

int32_t CallActive(CObject& o)
{
    // There is no return here, so a call marked as destroyed still finishes this turn's work below
    // and ends from the next turn.
    if (o.KindU8(objectdata::kCallDestroyed))
        o.SetState(15);
    const uint32_t turn = Turn();
    // The comparison is strict, so a refresh comes on the turn after the deadline. Each refresh
    // adds one to the counter, which runs 1, 2, 3. At 3 the effect is shown and the counter
    // returns to 0, so one refresh in three is visible.
    if (turn > o.KindU32(objectdata::kCallTick)) {
        PlaceCallToArms(o);
        o.SetKindU32(objectdata::kCallTick, turn + uint32_t(Tps()));
        uint8_t counter = uint8_t(o.KindU8(objectdata::kCallEffectCounter) + 1);
        if (counter >= 3) {
            Effect(330, o.PlayerId, o.Position, o.Angle);
            counter = 0;
        }
        o.SetKindU8(objectdata::kCallEffectCounter, counter);
    }
    return 1;
}

int32_t CallEnding(CObject& o)
{
    o.SetKindU8(objectdata::kCallDestroyed, 1);
    // A call held in the hand is kept until it is released, even if its animation has ended. The
    // owner's call is ended before the object dies.
    if (!(o.ObjectFlagWord & kObjectInHand) && AnimationEnded(o)) {
        if (CPlayer* owner = OwnerOf(o))
            owner->EndCallToArms();
        o.Kill();
    }
    return 1;
}

int32_t FadingAway(CObject& o)
{
    // StartFading begins the animation that this state waits for. The object is killed once it has
    // ended.
    o.SetKindU8(5, 1);
    if (AnimationEnded(o))
        o.Kill();
    return 1;
}

int32_t StartFading(CObject& o)
{
    if (o.TypeData)
        Play(o, o.TypeData->GetAnimation(1));
    o.SetKindU8(5, 1);
    o.SetState(19);
    return 1;
}

// ---- 18, 28: spinning ----

int32_t SpinDirection(const CObject& o)
{
    // The direction is kept in an unsigned byte, where 255 stands for -1. Any other value,
    // including 0, counts as 1.
    return o.KindU8(objectdata::kSpinDirection) == 255 ? -1 : 1;
}

void StartSpin(CObject& o)
{
    // Stores the starting turn, the starting speed and a random direction. Spinning and
    // SpinningToRest work out the speed afresh from these each turn, so nothing else has to be
    // carried between turns.
    o.SetKindU32(0, Turn());
    o.SetKindU16(objectdata::kSpinSpeed, 512);
    o.SetKindU8(objectdata::kSpinDirection, OBJECT_RANDOM(2) == 1 ? 255 : 1);
}

int32_t Spinning(CObject& o)
{
    // ProcessState raises StateAge before it runs a handler, so 1 marks the first turn in a state.
    // The other handlers use the same test for their setup.
    if (o.StateAge == 1) {
        StartSpin(o);
        if (o.TypeData && o.TypeData->EffectId)
            Effect(o.TypeData->EffectId, o.PlayerId, o.Position, 0);
        if (o.TypeData && IsAnimationPresent(o.TypeData->GetAnimation(0))) {
            o.RenderInfo.FlagBits &= uint8_t(~kRenderLoop);
            Play(o, o.TypeData->GetAnimation(0));
        }
        if (o.TypeId == objecttype::kSpinSample)
            Sample(o, 785);
    }
    if (AnimationEnded(o) && o.TypeData)
        Play(o, o.TypeData->GetMainAnimation());
    const int32_t direction = SpinDirection(o);
    // The speed falls with the turns t since the start: 512 * 9 / (3 * (t + 3)). That gives 512 at
    // t = 0, 128 at t = 9 and 64 at t = 21, where the spin stops. A stored turn that lies ahead of
    // the current one can make the divisor zero or negative, and the state is then given up before
    // the division.
    const int64_t divisor = 3 * (int64_t(Turn()) - int64_t(o.KindU32(0)) + 3);
    if (divisor <= 0)
        return 0;
    const int32_t spin = int32_t(int64_t(direction) * o.KindU16(objectdata::kSpinSpeed) * 9 / divisor);
    if (std::abs(spin) > 64) {
        // Taking 64 off the speed makes the turning fade out smoothly: the first step is 448, and
        // the last ones are close to 0. The mask keeps the angle within the 2048 units of a full
        // circle.
        o.Angle = uint16_t((o.Angle + spin - direction * 64) & 2047);
        return 1;
    }
    o.RenderInfo.LastFrame = o.RenderInfo.CurrentFrame = 0;
    return 0;
}

int32_t SpinningToRest(CObject& o)
{
    // The first four turns are left to pass, and the spin is set up on the fifth.
    if (o.StateAge < 5)
        return 1;
    if (o.StateAge == 5)
        StartSpin(o);
    const int32_t direction = SpinDirection(o);
    // The same decay as in Spinning, but slower: 512 * 25 / (5 * (t + 5)) is 512 at t = 0 and
    // reaches 64 only at t = 35.
    const int64_t divisor = 5 * (int64_t(Turn()) - int64_t(o.KindU32(0)) + 5);
    if (divisor <= 0)
        return 0;
    const int32_t spin = int32_t(int64_t(direction) * o.KindU16(objectdata::kSpinSpeed) * 25 / divisor);
    if (std::abs(spin) > 64)
        o.Angle = uint16_t((o.Angle + spin - direction * 64) & 2047);
    // The state ends when the push on the object has dropped to 12288 or less on both axes,
    // whether or not the spin has run out. Widening to 64 bits keeps abs valid for the lowest
    // 32-bit value.
    if (std::abs(int64_t(o.ForceVelocity.x)) <= 12288 && std::abs(int64_t(o.ForceVelocity.y)) <= 12288) {
        o.ForceVelocity = CFixedVector{};
        o.SetState(0);
    }
    return 1;
}

// ---- 21, 53: sparkle ----

int32_t Sparkle(CObject& o)
{
    // Types without the flag stay in the state and do nothing.
    if (!(o.TypeFlags() & objectflag::kSparkles))
        return 1;
    // An eighth of a half circle each turn, so a full circle of 2048 takes 16 turns.
    o.Angle = uint16_t((o.Angle + 128) & 2047);
    o.RenderInfo.JitterAngle[1] = 256;
    o.RenderInfo.Advance();
    // The first wait is random, so that objects which enter the state together don't all sparkle
    // on the same turn.
    if (o.StateAge == 1)
        o.SetKindU32(objectdata::kBookSparkleTimer, OBJECT_RANDOM(2 * Tps() + 1));
    const uint32_t timer = o.KindU32(objectdata::kBookSparkleTimer);
    // The timer is reset on the turn it is found at 0 and then counted down, so effects come 2 *
    // Tps() + 1 turns apart.
    if (timer == 0) {
        o.SetKindU32(objectdata::kBookSparkleTimer, uint32_t(2 * Tps()));
        if (o.TypeData && o.TypeData->EffectId)
            Effect(o.TypeData->EffectId, o.PlayerId, o.Position, 0);
    } else {
        o.SetKindU32(objectdata::kBookSparkleTimer, timer - 1);
    }
    return 1;
}

// ---- Furniture ----

int32_t SlideAlongWall(CObject& o)
{
    MapElement* element = ElementUnder(o.Position);
    // The wall side is looked up once and kept in word 0 for the rest of the state. A side of -1
    // matches neither axis below, so an object without a wall stays where it is.
    if (o.StateAge == 1) {
        int32_t side = -1;
        if (!element || !element->GetRoomWallSides(&side))
            side = -1;
        o.SetWord(0, side);
        o.SetKindU16(objectdata::kSlidePhase, 0);
    }
    // The phase grows by 256 of 2048, so a swing repeats every 8 turns. The 16-bit value wraps at
    // 65536, a multiple of 2048, so the wrap causes no jump. Sides 0 and 2 swing along x, sides 1
    // and 3 along y.
    const uint16_t phase = uint16_t(o.KindU16(objectdata::kSlidePhase) + 256);
    o.SetKindU16(objectdata::kSlidePhase, phase);
    const int32_t swing = CosineOf(phase & 2047) / 256;
    const int32_t side = o.Word(0);
    if (side == 0 || side == 2)
        o.MoveTo(CFixedVector{o.Position.x + swing, o.Position.y, o.Position.z});
    else if (side == 1 || side == 3)
        o.MoveTo(CFixedVector{o.Position.x, o.Position.y + swing, o.Position.z});
    return 1;
}

int32_t InUse(CObject& o)
{
    if (o.StateAge == 1)
        o.RenderInfo.FrameChange = 2560;
    // Whoever uses the object must set the flag again for each turn. It is cleared at the end of
    // every run here, so the first turn that finds it clear stops the animation and ends the
    // state.
    if (!(o.ObjectFlagWord & kObjectInUse)) {
        o.RenderInfo.FrameChange = o.RenderInfo.LastFrame = o.RenderInfo.CurrentFrame = 0;
        o.StateId = 0;
    }
    o.ObjectFlagWord &= ~kObjectInUse;
    return 1;
}

int32_t StoreCrate(CObject& o)
{
    // Works only on the first turn of the game. Later the state is given up without touching the
    // crate.
    if (Turn() != 1)
        return 0;
    MapElement* element = ElementUnder(o.Position);
    CRoom* room = element ? element->GetRoom() : nullptr;
    if (room && room->TypeId == 10 && (o.TypeFlags() & objectflag::kCrate)) {
        // The crate is made neutral before the type 10 room takes it in.
        o.SetOwner(Neutral());
        room->StoreObject(&o);
    }
    return 0;
}

int32_t Coop(CObject& o)
{
    if (o.TypeId != objecttype::kCoop || !o.TypeData)
        return 0;
    if (o.StateAge == 1 && IsAnimationPresent(o.TypeData->GetAnimation(0))) {
        Play(o, o.TypeData->GetAnimation(0));
        return 1;
    }
    if (AnimationEnded(o))
        Play(o, o.TypeData->GetMainAnimation());
    return 0;
}

int32_t TurnWithFloor(CObject& o)
{
    MapElement* element = ElementUnder(o.Position);
    if (!element)
        return 1;
    // The rooms issue gives tiles their rotation; until then 0.
    const int32_t angle = 0;
    if (element->IsRoomPlacementTile())
        o.Angle = uint16_t(angle & 2047);
    else
        o.RenderInfo.JitterAngle[2] = uint16_t(angle & 2047);
    return 1;
}

int32_t SwingBack(CObject& o)
{
    // Brings the tilt back to 0 by the shorter way round, 5 units a run: 1024 and above goes up to
    // 2048, smaller values go down. A step past zero is cut to 0, so 2046 gives 2051 and then 0,
    // and 3 gives 2046 and then 0. The handler returns 0 each time, so the next step waits until
    // the state is entered again.
    int32_t v = o.RenderInfo.JitterAngle[1];
    if (v == 0)
        return 0;
    if (v >= 1024) {
        v += 5;
        v = v > 2048 ? 0 : v & 2047;
    } else {
        v = (v - 5) & 2047;
        if (v > 1024)
            v = 0;
    }
    o.RenderInfo.JitterAngle[1] = uint16_t(v);
    return 0;
}

int32_t Flame(CObject& o)
{
    int32_t height;
    switch (o.TypeId) {
    case objecttype::kGuardPost: height = 2176; break;
    case objecttype::kFECandleStick: height = 0; break;
    case objecttype::kTempleCandleStick: height = 1024; break;
    default: return 1;
    }
    // A counter of 0 lights the flame at once and starts a wait of 4 * Tps() turns. The height
    // chosen above is used as the effect's z in place of the object's own.
    const uint16_t counter = o.KindU16(0);
    if (counter != 0) {
        o.SetKindU16(0, uint16_t(counter - 1));
        return 1;
    }
    o.SetKindU16(0, uint16_t(4 * Tps()));
    // The flame's parameter word, 2048 (presentation).
    if (o.TypeData && o.TypeData->EffectId)
        BridgeFollow::SetEffectValue(
            Effect(o.TypeData->EffectId, o.PlayerId, CFixedVector{o.Position.x, o.Position.y, height}, 0), 2048);
    return 1;
}

int32_t Grow(CObject& o)
{
    if (o.StateAge == 1)
        o.SetWord(0, 1);
    CRenderInfo& r = o.RenderInfo;
    r.ScaleStep = r.SecondScaleStep = 0;
    // Steps of 800 up to 6144, one and a half times 4096. A scale within 600 of the goal is set to
    // it directly: 4096 goes to 4896, then 5696, then 6144, where the state ends.
    if (r.Scale + 600 < 6144) {
        r.Scale = r.SecondScale = std::min(r.Scale + 800, 6144);
        return 1;
    }
    r.Scale = r.SecondScale = 6144;
    return 0;
}

int32_t Shrink(CObject& o)
{
    if (o.StateAge == 1)
        o.SetWord(0, 0);
    CRenderInfo& r = o.RenderInfo;
    if (r.Scale - 600 <= 4096)
        return 0;
    // A scale just above the limit of the test could step too far, so it is held at 4096: 4700
    // passes the test, and 3900 is raised to 4096.
    r.Scale = r.SecondScale = std::max(r.Scale - 800, 4096);
    r.ScaleStep = r.SecondScaleStep = 0;
    return 1;
}

int32_t Smoulder(CObject& o)
{
    const MapElement* element = ElementUnder(o.Position);
    const uint32_t terrainFlags = element ? element->GetTerrain().Flags : 0;
    // On terrain with flag 0x100 an object that isn't being dragged has bit 0 cleared and gives
    // off no effect. While it is dragged the bit is left as it was and the effect goes on.
    if (!o.IsBeingDragged() && (terrainFlags & 0x100)) {
        o.RenderInfo.StateByte &= uint8_t(~1u);
        return 1;
    }
    if (!o.IsBeingDragged())
        o.RenderInfo.StateByte |= 1;
    // Adding the tag spreads the effects over 16 turns, so that objects with neighbouring tags
    // show them on different turns.
    if ((Turn() + o.TagId) % 16 == 0)
        Effect(204, o.PlayerId, o.Position, 0);
    return 1;
}

int32_t HeartPlug(CObject& o)
{
    // Waits for exactly the third second of the state. The object then dies, its effect is shown
    // and its owner is marked.
    if (o.StateAge != 3 * Tps())
        return 1;
    o.Kill();
    if (o.TypeData)
        Effect(o.TypeData->EffectId, o.PlayerId, o.Position, 0);
    if (CPlayer* owner = OwnerOf(o))
        owner->PlayerFlags |= kPlayerFlagHeartPlugRemoved;
    return 0;
}

// ---- 38: destructor ----

bool DestructorCellQualifies(CObject& o, int32_t column, int32_t row)
{
    // A tile serves only if it has the object's owner and holds no destructor yet. The line is
    // tested to the tile's corner, not its middle. A tile also passes when either end of that line
    // is itself blocked.
    CWorld* world = World();
    MapElement* element = ElementAt(column, row);
    if (!world || !element || element->GetOwnerTag() != o.PlayerId)
        return false;
    CObject* other = nullptr;
    if (element->FindObjectOfType(objecttype::kDestructor, &other) && other)
        return false;
    const CFixedVector corner{column * 4096, row * 4096, 0};
    return world->Map.IsLineClear(o.Position, corner, 1, 1) || world->IsPointBlocked(o.Position) ||
           world->IsPointBlocked(corner);
}

int32_t Destructor(CObject& o)
{
    CWorld* world = World();
    if (!world)
        return 0;
    CPlayer* owner = OwnerOf(o);
    const int32_t tx = TileOf(o.Position.x);
    const int32_t ty = TileOf(o.Position.y);
    MapElement* here = ElementAt(tx, ty);
    // On rooms of type 3 or 5 no further tiles are sought and the tile's health is left alone.
    const bool roomTile = here && (here->IsRoomOfType(3) || here->IsRoomOfType(5));
    if (o.StateAge == 1) {
        if (owner)
            ++owner->DestructorEffectCount;
        // The wait before the shots is random, from half a second to just under one and a half: 10
        // to 29 turns at 20 turns a second.
        o.SetKindU8(objectdata::kDestructorDelay, uint8_t(OBJECT_RANDOM(Tps()) + uint32_t(Tps() / 2)));
        for (int32_t child = 0; child < 2; ++child) {
            // Looks through the 7 by 7 tiles around the object from a random start, wrapping at
            // 49, so each tile is tried at most once. Cell 0 is three tiles back on both axes and
            // cell 24 is the object's own tile. The search stops at the first tile that qualifies.
            const int32_t start = int32_t(OBJECT_RANDOM(49));
            for (int32_t k = 0; k < 49 && !roomTile; ++k) {
                const int32_t cell = (start + k) % 49;
                const int32_t column = tx + cell % 7 - 3;
                const int32_t row = ty + cell / 7 - 3;
                if (!DestructorCellQualifies(o, column, row))
                    continue;
                CObject* made = nullptr;
                if (world->Things.CreateObject(objecttype::kDestructor, o.PlayerId,
                                               CFixedVector{column * 4096 + 2048, row * 4096 + 2048, 0}, &made) &&
                    made) {
                    made->SetState(0);
                    // The children are remembered by tag, two bytes apart. A tag can be checked
                    // later for whether its object still lives, as both loops below do.
                    o.SetKindU16(objectdata::kDestructorChild + 2 * child, made->TagId);
                }
                break;
            }
        }
        // With no child made the chain ends here: the object dies and its tile loses all of its
        // health.
        if (o.KindU16(0) == 0 && o.KindU16(2) == 0) {
            o.Kill();
            if (here && !roomTile && here->Health != 0) {
                // The engine is told of the tile and its four neighbours.
                const int32_t offsets[5][2] = {{0, 0}, {0, -1}, {1, 0}, {0, 1}, {-1, 0}};
                for (const auto& d : offsets) {
                    GameMessage message{};
                    message.Id = kMessageRemoveTileLight;
                    message.Param1 = tx + d[0];
                    message.Param2 = ty + d[1];
                    world->SendEngineMessage(message);
                }
                const int32_t amount = -int32_t(here->Health);
                here->ChangeHealth(&amount, owner ? owner->KilledByPlayerId : 0);
            }
        }
    }
    const int32_t delay = o.KindU8(objectdata::kDestructorDelay);
    // The shots are fired on this one turn, from height 6144, one at each child that is still
    // alive. If a shot can't be created, that child is skipped and the other still gets its own.
    if (o.StateAge == delay) {
        for (int32_t child = 0; child < 2; ++child) {
            CObject* target = LiveObjectOfTag(o.KindU16(objectdata::kDestructorChild + 2 * child));
            if (!target)
                continue;
            CShot* shot = nullptr;
            if (!world->Things.CreateShot(63, o.PlayerId, CFixedVector{o.Position.x, o.Position.y, 6144}, 0, &shot, 0) ||
                !shot)
                continue;
            const TerrainDefinition* terrain = TerrainTypeTable[14];
            if (terrain)
                if (CSoundSystemInterface* sound = GetSoundSystem()) {
                    const int32_t at[3] = {o.Position.x, o.Position.y, o.Position.z};
                    sound->PlaySoundAt(0, terrain->SoundBank, 761, at);
                }
            // The shot knows its maker and its target; the shots' own
            // rules launch it towards the target at height 4096.
            shot->CastByThingId = o.TagId;
            shot->TargetThing = target->TagId;
            shot->TargetPosition = target->Position;
        }
    }
    if (o.StateAge > delay) {
        o.Kill();
        for (int32_t child = 0; child < 2; ++child) {
            CObject* target = LiveObjectOfTag(o.KindU16(objectdata::kDestructorChild + 2 * child));
            if (!target)
                continue;
            // The count rises on each destructor's first turn. From a count of 0, the first one
            // raises it to 1 and its children go on in state 38. Those raise it further, so their
            // own children are killed and the spread stops. Without an owner the children always
            // go on.
            if (owner && owner->DestructorEffectCount > 1)
                target->Kill();
            else
                target->SetState(38);
        }
        return 0;
    }
    return 1;
}

// ---- 39 to 42: periodic effects ----

int32_t PeriodicEffect(CObject& o)
{
    // StateAge is 1 on the first run, so the first effect comes only after three full seconds.
    if (o.StateAge % (3 * Tps()) == 0)
        Effect(288, o.PlayerId, o.Position, 0);
    return 1;
}

int32_t PeriodicOwnEffect(CObject& o)
{
    if (o.StateAge % (3 * Tps()) == 0 && o.TypeData && o.TypeData->EffectId)
        Effect(o.TypeData->EffectId, o.PlayerId, o.Position, 0);
    return 1;
}

// The radius of the threat a burning object spreads: three tiles.
constexpr int32_t kThreatBurnRadius = 3 * 4096;

int32_t ThreatBurn(CObject& o)
{
    // Word 0 holds the lifetime in turns, word 1 the amount spread over that lifetime, and word 2
    // the present strength of the threat.
    o.ScareEnemiesInRange(o.PlayerId, o.Word(2), kThreatBurnRadius);
    const int32_t timer = o.Word(0);
    // A timer of 0 has run out whatever the age a saved game gave.
    if (o.StateAge >= timer || timer == 0) {
        o.Kill();
        return 0;
    }
    // Takes an equal share off each turn. With a lifetime of 100 and 1000 in words 1 and 2, the
    // strength falls by 10 a turn. If it would go below 0, both strength and timer are set to 0
    // and the object dies on its next run.
    const int32_t current = int32_t(int64_t(o.Word(2)) - int64_t(uint32_t(o.Word(1)) / uint32_t(timer)));
    if (current < 0) {
        o.SetWord(2, 0);
        o.SetWord(0, 0);
    } else {
        o.SetWord(2, current);
    }
    return 1;
}

int32_t VaultEffect(CObject& o)
{
    if (o.TypeId != objecttype::kManaVault && o.TypeId != objecttype::kClaimedManaVault &&
        o.TypeId != objecttype::kHeroGate2By2)
        return 1;
    const int64_t repeat = o.Word(0);
    // Word 0 is the interval in turns. A value of 0 means no effect and must be tested before the
    // remainder is taken.
    if (repeat != 0 && int64_t(o.StateAge) % repeat == 0 && o.TypeData)
        BridgeFollow::AttachEffect(Effect(o.TypeData->EffectId, o.PlayerId, o.Position, 0), o.TagId, 0);
    return 1;
}

int32_t Sink(CObject& o)
{
    // Moves the object down 8 units a turn for as long as its height differs from the target: from
    // 64 to a target of 0 takes 8 turns. Setting SinkFlags[1] stops it.
    if (o.SinkKind >= 1 && o.SinkKind <= 30 && o.SinkKind != 25 && o.SinkFlags[1] == 0 &&
        o.SinkTargetHeight != o.Position.z) {
        o.SinkFlags[0] = 1;
        o.MoveTo(CFixedVector{o.Position.x, o.Position.y, int32_t(uint32_t(o.Position.z) - 8u)});
    }
    return 1;
}

// ---- 44 to 49: animations played once ----

int32_t PlayOnce(CObject& o, const AnimationRecord* record)
{
    // The animation is started once, with looping turned off so that it can come to an end. The
    // state is given up when it has ended.
    if (o.StateAge == 1) {
        Play(o, record, 4096);
        o.RenderInfo.FlagBits |= kRenderStopLooping;
    }
    return AnimationEnded(o) ? 0 : 1;
}

int32_t PlayOnceMain(CObject& o)
{
    return PlayOnce(o, o.TypeData ? o.TypeData->GetMainAnimation() : nullptr);
}

int32_t PlayOnceSecond(CObject& o)
{
    return PlayOnce(o, o.TypeData ? o.TypeData->GetAnimation(0) : nullptr);
}

int32_t RoomSound(CObject& o, int32_t sample, bool clearFrames)
{
    // All the work is done on the first turn. After that the object just stays in the state.
    if (o.StateAge != 1)
        return 1;
    Play(o, o.TypeData ? o.TypeData->GetMainAnimation() : nullptr, 4096);
    if (clearFrames)
        o.RenderInfo.LastFrame = o.RenderInfo.CurrentFrame = o.RenderInfo.FrameChange = 0;
    o.RenderInfo.FlagBits |= kRenderStopLooping;
    CRoom* room = IsTagAlive(o.RoomId) ? TagCast<CRoom>(GetTaggedObject(o.RoomId)) : nullptr;
    CSoundSystemInterface* sound = GetSoundSystem();
    if (room && sound && room->TypeData) {
        const int32_t at[3] = {o.Position.x, o.Position.y, o.Position.z};
        // The room's old sound handle is passed in and replaced by the new one. The handle belongs
        // to the room, so objects in the same room share it.
        room->SoundHandle = sound->PlaySoundAt(room->SoundHandle, 0, sample, at);
    }
    return 1;
}

int32_t RoomSoundFirst(CObject& o) { return RoomSound(o, 231, true); }
int32_t RoomSoundSecond(CObject& o) { return RoomSound(o, 232, false); }

int32_t PlayToEnd(CObject& o, const AnimationRecord* record)
{
    if (o.StateAge == 1) {
        Play(o, record, 4096);
        o.RenderInfo.FlagBits |= kRenderStopLooping;
    }
    // Tests for frame 4096 itself, where PlayOnce asks AnimationEnded.
    return o.RenderInfo.CurrentFrame == 4096 ? 0 : 1;
}

int32_t PlayToEndFirst(CObject& o) { return PlayToEnd(o, o.TypeData ? o.TypeData->GetAnimation(0) : nullptr); }
int32_t PlayToEndSecond(CObject& o) { return PlayToEnd(o, o.TypeData ? o.TypeData->GetAnimation(1) : nullptr); }

int32_t Hover(CObject& o)
{
    // The bobbing follows the game turn and not StateAge, so all hovering objects rise and sink
    // together. The height target circles around 5120 in 16 turns.
    const uint32_t turn = Turn();
    const int32_t target = 5120 + SineOf(int32_t((turn & 15) * 128)) / 256;
    int64_t z = o.Position.z;
    // The object moves at most 128 towards the target, so one that starts far away climbs
    // gradually: from 4096 with a target of 5120 it goes to 4224.
    if (std::abs(target - z) <= 128)
        z = target;
    else
        z += target > z ? 128 : -128;
    o.MoveTo(CFixedVector{o.Position.x, o.Position.y, int32_t(z)});
    o.Angle = uint16_t((o.Angle + 64) & 2047);
    if (!o.IsBeingCarried() && turn % uint32_t(Tps()) == 0 && o.TypeData)
        BridgeFollow::AttachEffect(Effect(o.TypeData->EffectId, o.PlayerId, o.Position, 0), o.TagId, 0);
    return 1;
}

int32_t DissolveInRoom(CObject& o)
{
    MapElement* element = ElementUnder(o.Position);
    // Returns 0 in any case, so the test is made once each time the state is entered.
    if (element && element->IsPlayersRoomOfType(3, o.PlayerId, 1) && element->NeighbourMask == 4)
        o.Kill();
    return 0;
}

// ---- 54, 55: the level dial ----

int32_t Dial(CObject& o, bool up)
{
    if (o.StateAge == 1) {
        Play(o, o.TypeData ? o.TypeData->GetMainAnimation() : nullptr, 4096);
        o.RenderInfo.FlagBits |= kRenderStopLooping;
    }
    // The value changes only after the animation has reached its last frame, so each entry to the
    // state moves the dial by one step.
    if (o.RenderInfo.CurrentFrame != 4096)
        return 1;
    const uint8_t b = o.KindU8(0);
    const uint8_t next = up ? uint8_t((b + 1) % 30) : uint8_t(b == 0 ? 9 : b - 1);
    o.SetKindU8(0, next);
    // Each value is 408 phase units from the next, so 3 gives 136 + 1224 = 1360. LastPhase is set
    // as well and the step cleared, so the dial has no movement left over between the old phase
    // and the new.
    o.RenderInfo.LastPhase = o.RenderInfo.Phase = 136 + 408 * next;
    o.RenderInfo.PhaseStep = 0;
    return 0;
}

int32_t DialUp(CObject& o) { return Dial(o, true); }
int32_t DialDown(CObject& o) { return Dial(o, false); }

// The rolling boulder (ObjectBoulder.cpp).
int32_t Boulder(CObject& o) { return o.ProcessBoulder(); }

// One row of the state table. ProcessState finds a row by its position and doesn't read Id, so Id
// must agree with the position.
struct ObjectStateDescriptor {
    int32_t Id;
    Handler Run;
};

// Rows must stay in order without gaps. A row out of place would run the wrong handler, and one
// left out at the end would have a null Run.
const ObjectStateDescriptor ObjectStateTable[kObjectStateCount] = {
    {0, Leave},
    {1, Falling},
    {2, Leave},
    {3, objectfood::WalkAboutRoom},
    {4, Sacrifice},
    {5, StoreGold},
    {6, objectfood::FindSpotInHatchery},
    {7, Leave},
    {8, objectfood::PeckAndIdle},
    {9, MoveTo},
    {10, objectfood::WanderOutside},
    {11, objectfood::RoamOwnersLand},
    {12, CallRising},
    {13, CallStart},
    {14, CallActive},
    {15, CallEnding},
    {16, Stay},
    {17, Boulder},
    {18, Spinning},
    {19, FadingAway},
    {20, StartFading},
    {21, Sparkle},
    {22, Stay},
    {23, SlideAlongWall},
    {24, objectfood::EggThrown},
    {25, objectfood::ThrownOutOfRoom},
    {26, InUse},
    {27, StoreCrate},
    {28, SpinningToRest},
    {29, Coop},
    {30, TurnWithFloor},
    {31, SwingBack},
    {32, objectfood::EggHatching},
    {33, Flame},
    {34, Grow},
    {35, Shrink},
    {36, Smoulder},
    {37, HeartPlug},
    {38, Destructor},
    {39, PeriodicEffect},
    {40, PeriodicOwnEffect},
    {41, ThreatBurn},
    {42, VaultEffect},
    {43, Sink},
    {44, PlayOnceMain},
    {45, PlayOnceSecond},
    {46, RoomSoundFirst},
    {47, RoomSoundSecond},
    {48, PlayToEndFirst},
    {49, PlayToEndSecond},
    {50, Hover},
    {51, Stay},
    {52, DissolveInRoom},
    {53, Sparkle},
    {54, DialUp},
    {55, DialDown},
    {56, Stay},
    {57, Leave},
    {58, Leave},
};

} // namespace

// Looks for a gold pile in the same ninth of the tile, a third on each axis, and returns the first
// match or null. The bounds are exclusive: for an offset of 808, piles from 1 to 1363 match, but 0
// and 1364 don't. With skipDead false the result may be a dead pile.
CObject* objectrules::FindMergingGoldPile(CObject& gold, bool skipDead)
{
    MapElement* element = ElementUnder(gold.Position);
    if (!element)
        return nullptr;
    int32_t lowX, highX, lowY, highY;
    ThirdBounds(gold.Position.x, lowX, highX);
    ThirdBounds(gold.Position.y, lowY, highY);
    uint16_t tag = element->MapWhoHead;
    // The list is linked by tags. The guard limits the walk to the number of tags there are, so a
    // list that loops back on itself can't hang the game.
    for (int32_t guard = 0; tag != 0 && guard < kTagIdCount; ++guard) {
        CThing* thing = IsTagAlive(tag) ? TagCast<CThing>(GetTaggedObject(tag)) : nullptr;
        if (!thing)
            break;
        // The next tag is read before the tests, so that each continue below moves on along the
        // list.
        tag = thing->MapWhoNode.Next;
        if (thing == &gold || thing->Type != kThingObject)
            continue;
        CObject* pile = static_cast<CObject*>(thing);
        if (pile->TypeId != objecttype::kGold || (skipDead && pile->IsDead()))
            continue;
        const int32_t px = InTileOffset(pile->Position.x);
        const int32_t py = InTileOffset(pile->Position.y);
        if (px > lowX && px < highX && py > lowY && py < highY)
            return pile;
    }
    return nullptr;
}

// Runs one turn of the state machine. A handler that picks a new state with SetState must answer
// nonzero, because an answer of 0 sets StateId to 0 afterwards and would wipe out the choice.
int32_t CObject::ProcessState()
{
    // The range check also protects the table lookup below. Setting the age to 0 here means that
    // the first handler run, one turn later, sees an age of 1.
    if (StateId <= 0 || StateId >= kObjectStateCount) {
        StateId = 0;
        if (TypeData && TypeData->InitialState != 0) {
            StateId = TypeData->InitialState;
            StateAge = 0;
        }
        return 1;
    }
    // The age may come from a saved game: it wraps, never overflows.
    StateAge = int32_t(uint32_t(StateAge) + 1u);
    if (ObjectStateTable[StateId].Run(*this) == 0)
        StateId = 0;
    return 1;
}
