// The generation routines: what an effect emits each tick batch, by its
// descriptor's generation type. Every routine gets the effect and the tick
// count n; to process is to update the effect's elements; emission happens
// only while the effect's life is above 0; N is the descriptor's emission
// count.
#include <algorithm>

#include "game/bridge/Bridge.h"
#include "game/bridge/Effect.h"
#include "game/bridge/EffectDescriptor.h"
#include "library/SineTable.h"

namespace {

// The code below counts on a draw of 0 .. range - 1, so DRAW(2048) gives one heading out of a full
// circle of 2048 steps.
#define DRAW(range) BRIDGE_RANDOM(range)

// Both ends can come up: 5 and 7 draw from a range of 3 and give 5, 6 or 7. Equal or reversed
// bounds give the minimum without a draw, so the random source never gets a range of 0 or less
// from here.
int32_t Between(int32_t minimum, int32_t maximum)
{
    return maximum > minimum ? minimum + BRIDGE_RANDOM(maximum - minimum + 1) : minimum;
}

CFixedVector Offset(const CFixedVector& p, int32_t x, int32_t y, int32_t z)
{
    return CFixedVector{p.x + x, p.y + y, p.z + z};
}

// The last id is included: 40 and 43 draw from a range of 4. A last id of 0, or one not above the
// first, means the first id alone.
uint16_t IdInRange(const EffectDescriptor& d)
{
    const int32_t first = d.GetFirstId();
    const int32_t last = d.GetLastId();
    return uint16_t(last > first ? first + BRIDGE_RANDOM(last - first + 1) : first);
}

// An element, or null when refused.
CEffectElement* Emit(CEffect& e, uint16_t id, const CFixedVector& at, int32_t heading)
{
    CEffectElement* element = nullptr;
    // The mask wraps headings into 0 .. 2047, so callers may pass negative ones: -32 becomes 2016.
    e.CreateElement(id, at, heading & 0x7FF, &element);
    return element;
}

// The effect goes through CreateEffectAt and so must pass the visibility tests there; null is a
// normal answer. A new effect is linked at the head of the bridge's list, so a walk of that list
// already under way does not reach it.
CEffect* EmitEffect(CEffect& e, uint16_t id, const CFixedVector& at, int32_t heading)
{
    CBridge* bridge = BridgeThings::Bridge();
    CEffect* made = nullptr;
    // An id of 0 stands for no effect, as in an unset parameter or list slot.
    if (bridge && id != 0)
        bridge->CreateEffectAt(id, e.Player, at, int16_t(heading & 0x7FF), &made);
    return made;
}

// A speed of 111 .. 113 in a random direction and a vertical speed of
// 115 .. 117 added to a thing.
void AddEffectSpeed(const EffectDescriptor& d, CBridgeThing& thing, bool vertical)
{
    const int32_t speed = Between(d.SpeedMin, d.SpeedMax);
    // The direction is drawn even when the speed came out as 0, so the number of draws does not
    // depend on that speed.
    const int32_t direction = DRAW(2048);
    if (speed != 0) {
        // The sine carries 16 fraction bits: a speed of 100 at a sine of 32768 adds 50. The
        // product is taken in 64 bits because it can outgrow 32. Heading 0 points towards lower y,
        // which is why the cosine below is subtracted.
        thing.Velocity[0] = int32_t(thing.Velocity[0] + ((int64_t(speed) * SineOf(direction)) >> 16));
        thing.Velocity[1] = int32_t(thing.Velocity[1] - ((int64_t(speed) * CosineOf(direction)) >> 16));
    }
    if (vertical)
        thing.Velocity[2] = int32_t(thing.Velocity[2] + int64_t(Between(d.VerticalMin, d.VerticalMax)));
}

// What emitting something leaves on it: the effect's velocity (flag bit 8)
// and the spin S.
void AfterEmit(const CEffect& e, CBridgeThing* thing, int32_t spin)
{
    // Callers hand over the result of Emit or EmitEffect unchecked, so a refused creation ends
    // here.
    if (!thing)
        return;
    const EffectDescriptor& d = *e.Descriptor;
    if (d.Flags & kEffectInherit)
        for (int32_t i = 0; i < 3; ++i)
            thing->Velocity[i] = int32_t(int64_t(thing->Velocity[i]) + e.Velocity[i] + e.ExtraVelocity[i]);
    e.SetSpins(*thing, spin);
}

bool Alive(const CEffect& e)
{
    return e.Life > 0;
}

// UpdateElements runs before the emission here and in the routines below that do both, so the
// elements made in a batch are not touched by that batch's own update. Once the life is used up
// the existing elements still get their updates.
int32_t Type1(CEffect& e, int32_t n)
{
    e.UpdateElements(n);
    if (!Alive(e))
        return 1;
    const EffectDescriptor& d = *e.Descriptor;
    for (int32_t i = 0; i < d.Count; ++i)
        if (CEffectElement* el = Emit(e, d.GetFirstId(), e.Position, DRAW(2048)))
            e.Inherit(*el);
    return 1;
}

// Emits around the four points one cell (4096 units) away along x and y, not at the effect itself.
// A point that is not free is left out for this batch and tested again in the next.
int32_t Type2(CEffect& e, int32_t n)
{
    e.UpdateElements(n);
    if (!Alive(e))
        return 1;
    const EffectDescriptor& d = *e.Descriptor;
    const bool effects = (d.Flags & kEffectEmitEffects) != 0;
    const bool pick = (d.Flags & kEffectPickOne) != 0;
    // Picking an element needs a first id; without one the routine answers 0 before it tests a
    // point.
    if (pick && !effects && d.GetFirstId() == 0)
        return 0;
    static const int32_t kSides[4][2] = {{4096, 0}, {-4096, 0}, {0, 4096}, {0, -4096}};
    for (const auto& side : kSides) {
        const CFixedVector point = Offset(e.Position, side[0], side[1], 0);
        if (!CBridgeThing::IsPointFree(point))
            continue;
        // Makes one thing near the current point. The ring offset is drawn before the heading, and
        // both are drawn anew for each id, so the things of one round do not lie on top of each
        // other by design of a shared offset.
        auto one = [&](uint16_t id) {
            const CFixedVector ring = e.RandomRingOffset(d.Parameter(71) * 23, d.Parameter(55) * 23,
                                                         d.Parameter(57) * 16, d.Parameter(59) * 16);
            const CFixedVector at = Offset(point, ring.x, ring.y, ring.z);
            const int32_t heading = CEffect::RandomSpread(d.Parameter(61) * 8);
            CBridgeThing* made = effects ? static_cast<CBridgeThing*>(EmitEffect(e, id, at, heading))
                                         : static_cast<CBridgeThing*>(Emit(e, id, at, heading));
            AfterEmit(e, made, d.Parameter(63));
        };
        // The count applies to each free point. With a count of 2 and 3 filled list slots, a free
        // point gets 6 things and the four points together up to 24; with pick-one a free point
        // gets 2.
        for (int32_t i = 0; i < d.Count; ++i) {
            if (pick) {
                one(d.PickElementId(BridgeThings::EffectSeed()));
            } else {
                for (int32_t slot = 7; slot >= 0; --slot)
                    if (d.List[slot] != 0)
                        one(d.List[slot]);
            }
        }
    }
    return 1;
}

// Works inside the square cell that begins at the effect's position, 4096 units up: a steady
// emission of the first id, a denser one of the last id for part of the life, and now and then a
// whole effect.
int32_t Type3(CEffect& e, int32_t n)
{
    e.UpdateElements(n);
    if (!Alive(e))
        return 1;
    const EffectDescriptor& d = *e.Descriptor;
    for (int32_t i = 0; i < d.Count; ++i) {
        // Gives 1024 .. 3071, the middle half of the cell, while the second emission below spreads
        // over all of it.
        const int32_t x = DRAW(2048) + 1024;
        const int32_t y = DRAW(2048) + 1024;
        if (CEffectElement* el = Emit(e, d.GetFirstId(), Offset(e.Position, x, y, 4096), DRAW(2048)))
            AddEffectSpeed(d, *el, true);
    }
    // Ages 9 and 71 both count. In this span the last id comes eight times as often as the first:
    // a count of 3 gives 24 elements a batch.
    if (e.Age >= 9 && e.Age <= 71) {
        for (int32_t i = 0; i < 8 * d.Count; ++i) {
            const int32_t x = DRAW(4096);
            const int32_t y = DRAW(4096);
            if (CEffectElement* el = Emit(e, d.GetLastId(), Offset(e.Position, x, y, 4096), DRAW(2048)))
                AddEffectSpeed(d, *el, true);
        }
    }
    // The draw is made only inside the age span and succeeds in one of 15 cases. The effect is
    // placed at the middle of the cell, and an unset parameter gives id 0, which EmitEffect
    // ignores.
    if (e.Age >= 13 && e.Age <= 55 && DRAW(15) == 0)
        EmitEffect(e, uint16_t(d.Parameter(55)), Offset(e.Position, 2048, 2048, 4096), DRAW(2048));
    return 1;
}

// Turns the existing elements, updates them, and then perhaps emits effects or elements. Effects
// and elements have separate paths because only elements can be turned and thinned out by the
// effect rate.
int32_t Type4(CEffect& e, int32_t n)
{
    const EffectDescriptor& d = *e.Descriptor;
    const bool effects = (d.Flags & kEffectEmitEffects) != 0;
    const int16_t p65 = d.Parameter(65);
    const int16_t p69 = d.Parameter(69);
    // Only the low byte counts, read as signed: 200 becomes -56 and the swirl gets -896. It comes
    // before UpdateElements, so the update of this batch already works on the swirled elements.
    if (!effects && p65 != 0)
        e.Swirl(int8_t(uint8_t(p65)) * 16);
    if (p69 != 0 && !effects)
        e.RotateElements(int8_t(uint8_t(p69)));
    e.UpdateElements(n);
    const int32_t chance = std::max<int32_t>(d.Parameter(73), 0) + 1;
    // A parameter of 0 or less makes the range 1, so each batch emits; 4 makes it 5, so about one
    // batch in five does. The elements were updated above either way.
    if (DRAW(chance) != 0 || !Alive(e))
        return 1;
    const int32_t spread = effects ? d.Parameter(67) : d.Parameter(61);
    const int32_t spin = d.Parameter(63);
    // Called once for each thing emitted, so each gets its own place in the ring.
    auto ring = [&]() {
        const CFixedVector r = e.RandomRingOffset(d.Parameter(71) * 23, d.Parameter(55) * 23, d.Parameter(57) * 16,
                                                  d.Parameter(59) * 16);
        return Offset(e.Position, r.x, r.y, r.z);
    };
    const bool pick = (d.Flags & kEffectPickOne) != 0;
    if (effects) {
        for (int32_t i = 0; i < d.Count; ++i) {
            if (pick) {
                const uint16_t id = d.PickElementId(BridgeThings::EffectSeed());
                const CFixedVector at = ring();
                // The sum can leave 0 .. 2047; the mask in EmitEffect brings it back, so 2000 +
                // 100 becomes 52.
                const int32_t heading = CEffect::RandomSpread(spread) + e.Yaw;
                AfterEmit(e, EmitEffect(e, id, at, heading), spin);
            } else {
                for (int32_t slot = 7; slot >= 0; --slot) {
                    if (d.List[slot] == 0)
                        continue;
                    const CFixedVector at = ring();
                    const int32_t heading = CEffect::RandomSpread(spread);
                    AfterEmit(e, EmitEffect(e, d.List[slot], at, heading), spin);
                }
            }
        }
        return 1;
    }
    int32_t count = d.Count;
    if (d.Flags & kEffectRateScaled) {
        CBridge* bridge = BridgeThings::Bridge();
        // Without a bridge the full rate of 255 applies.
        const int32_t rate = bridge ? bridge->EffectRate : 255;
        // The division rounds down: a count of 10 at rate 128 gives 1280 / 255 = 5.
        count = count * rate / 255;
        // A low rate thins an effect out but does not remove it: a count of 1 at rate 100 comes to
        // 0 and is raised to 1. A descriptor count of 0 stays 0.
        if (count == 0 && d.Count != 0)
            count = 1;
    }
    if (pick) {
        if (d.GetFirstId() == 0)
            return 0;
        for (int32_t i = 0; i < count; ++i) {
            const uint16_t id = d.PickElementId(BridgeThings::EffectSeed());
            const CFixedVector at = ring();
            const int32_t heading = CEffect::RandomSpread(spread);
            AfterEmit(e, Emit(e, id, at, heading), spin);
        }
        return 1;
    }
    for (int32_t i = 0; i < count; ++i) {
        // Each filled slot emits once per round, so a count of 2 with 3 filled slots makes up to 6
        // elements.
        for (int32_t slot = 7; slot >= 0; --slot) {
            if (d.List[slot] == 0)
                continue;
            const CFixedVector at = ring();
            const int32_t heading = CEffect::RandomSpread(spread) + e.Yaw;
            AfterEmit(e, Emit(e, d.List[slot], at, heading), spin);
        }
    }
    return 1;
}

int32_t Type5(CEffect& e, int32_t n)
{
    e.UpdateElements(n);
    if (!Alive(e))
        return 1;
    const EffectDescriptor& d = *e.Descriptor;
    for (int32_t i = 0; i < d.Count; ++i) {
        const uint16_t id = IdInRange(d);
        Emit(e, id, e.Position, DRAW(2048));
    }
    return 1;
}

// Elements leave in a narrow fan around heading 0, from 32 steps below it to 31 above; Emit wraps
// the negative half.
int32_t Type6(CEffect& e, int32_t n)
{
    e.UpdateElements(n);
    if (!Alive(e))
        return 1;
    const EffectDescriptor& d = *e.Descriptor;
    for (int32_t i = 0; i < d.Count; ++i) {
        const uint16_t id = IdInRange(d);
        Emit(e, id, e.Position, DRAW(64) - 32);
    }
    // An age of 0 passes this test too.
    if (e.Age % 3 == 0)
        EmitEffect(e, uint16_t(d.Parameter(55)), e.Position, 0);
    return 1;
}

int32_t Type7(CEffect& e, int32_t n)
{
    e.UpdateElements(n);
    if (!Alive(e))
        return 1;
    const EffectDescriptor& d = *e.Descriptor;
    for (int32_t i = 0; i < d.Count; ++i) {
        const uint16_t id = IdInRange(d);
        if (CEffectElement* el = Emit(e, id, e.Position, DRAW(2048))) {
            // A spin of -128 .. 127 is kept in an unsigned field, where -1 is stored as 65535.
            el->Spin[0] = uint16_t(DRAW(256) - 128);
            AddEffectSpeed(d, *el, false);
        }
    }
    return 1;
}

// Emits an evenly spaced star that turns as the effect ages. The speed is drawn once, outside the
// loop, so the elements of one batch spread at the same rate.
int32_t Type8(CEffect& e, int32_t n)
{
    e.UpdateElements(n);
    if (!Alive(e))
        return 1;
    const EffectDescriptor& d = *e.Descriptor;
    // 64 steps for each unit of age make a full turn in 32.
    const int32_t start = (e.Age * 64) & 0x7FF;
    const int32_t speed = Between(d.SpeedMin, d.SpeedMax);
    for (int32_t k = 0; k < d.Count; ++k) {
        // A count of 4 puts the headings 512 steps apart. The division by the count is reached
        // only inside the loop, where the count is at least 1.
        const int32_t heading = (start + k * 2048 / d.Count) & 0x7FF;
        const uint16_t id = IdInRange(d);
        if (CEffectElement* el = Emit(e, id, e.Position, heading)) {
            el->Velocity[0] = int32_t(el->Velocity[0] + ((int64_t(speed) * SineOf(heading)) >> 16));
            el->Velocity[1] = int32_t(el->Velocity[1] - ((int64_t(speed) * CosineOf(heading)) >> 16));
        }
    }
    return 1;
}

int32_t Type9(CEffect& e, int32_t n)
{
    e.UpdateElements(n);
    if (!Alive(e))
        return 1;
    const EffectDescriptor& d = *e.Descriptor;
    CBridge* bridge = BridgeThings::Bridge();
    if (!bridge)
        return 1;
    // Only the ids the element table holds can make anything, so the walk
    // goes over the table's records of the range (in id order).
    const uint16_t first = d.GetFirstId();
    const uint16_t last = d.GetLastId();
    const std::vector<EffectElementDescriptor>& records = bridge->EffectElements.Records;
    // The walk ends early when no thing slot is free, since further elements could not be made.
    for (size_t r = 0; r < records.size() && BridgeThings::FreeCount() > 0; ++r) {
        const uint16_t id = records[r].Id;
        // The last id is left out here, unlike in IdInRange: 10 and 13 emit 10, 11 and 12. Records
        // are sorted, so equal ids are neighbours and the look at the previous record keeps an id
        // from emitting twice.
        if (id < first || id >= last || (r > 0 && records[r - 1].Id == id))
            continue;
        for (int32_t i = 0; i < d.Count; ++i)
            if (CEffectElement* el = Emit(e, id, e.Position, DRAW(2048)))
                AddEffectSpeed(d, *el, false);
    }
    return 1;
}

int32_t Type10(CEffect& e, int32_t n)
{
    e.UpdateElements(n);
    if (!Alive(e))
        return 1;
    const EffectDescriptor& d = *e.Descriptor;
    for (int32_t i = 0; i < d.Count; ++i) {
        if (CEffectElement* el = Emit(e, d.GetFirstId(), e.Position, DRAW(2048))) {
            e.Inherit(*el);
            el->Spin[0] = uint16_t(DRAW(256) - 128);
        }
    }
    // Half as many of the last id, rounded down and without the random spin: a count of 5 gives 2,
    // a count of 1 none.
    for (int32_t i = 0; i < d.Count / 2; ++i)
        if (CEffectElement* el = Emit(e, d.GetLastId(), e.Position, DRAW(2048)))
            e.Inherit(*el);
    return 1;
}

int32_t Type11(CEffect& e, int32_t n)
{
    e.UpdateElements(n);
    if (!Alive(e))
        return 1;
    const EffectDescriptor& d = *e.Descriptor;
    for (int32_t i = 0; i < d.Count; ++i) {
        const int32_t x = DRAW(2048) - 1024;
        const int32_t y = DRAW(2048) - 1024;
        const int32_t z = DRAW(2048);
        const CFixedVector at = Offset(e.Position, x, y, z);
        // With a last index of 0 only the first id is used, and its elements stay upright; the
        // others below get a random tilt and a spin on each axis.
        if (d.LastIndex == 0) {
            if (CEffectElement* el = Emit(e, d.GetFirstId(), at, DRAW(2048)))
                e.Inherit(*el);
            continue;
        }
        const uint16_t id = IdInRange(d);
        if (CEffectElement* el = Emit(e, id, at, DRAW(2048))) {
            e.Inherit(*el);
            el->Render.Rotation[0] = int16_t(DRAW(2048) - 1024);
            el->Render.Rotation[1] = int16_t(DRAW(2048) - 1024);
            for (uint16_t& spin : el->Spin)
                spin = uint16_t(DRAW(512) - 256);
        }
    }
    return 1;
}

int32_t Type12(CEffect& e, int32_t n)
{
    e.UpdateElements(n);
    if (!Alive(e))
        return 1;
    const EffectDescriptor& d = *e.Descriptor;
    for (int32_t i = 0; i < d.Count; ++i)
        if (CEffectElement* el = Emit(e, d.GetFirstId(), e.Position, DRAW(2048)))
            el->Spin[0] = uint16_t(DRAW(256) - 128);
    return 1;
}

int32_t ProcessOnly(CEffect& e, int32_t n)
{
    e.UpdateElements(n);
    return 1;
}

// Shows the effect's value as a decimal number, one element per digit. It needs ten element ids in
// a row, the first id being the digit 0. Negative values are left out, as their remainders would
// give ids below the first.
int32_t Type14(CEffect& e, int32_t n)
{
    e.UpdateElements(n);
    if (!Alive(e) || e.Value < 0)
        return 1;
    const EffectDescriptor& d = *e.Descriptor;
    CBridge* bridge = BridgeThings::Bridge();
    const uint16_t base = d.GetFirstId();
    const EffectElementDescriptor* baseElement = bridge ? bridge->FindEffectElement(base) : nullptr;
    const int32_t w = baseElement ? baseElement->ScaleMax : 0;
    int32_t digits = 1;
    for (int32_t v = e.Value; v >= 10; v /= 10)
        ++digits;
    // Starts at the right, since the lowest digit comes first, and each further digit moves one
    // width left. For 137 and a width of 100 there are 3 digits: 7 goes to 100, 3 to 0 and 1 to
    // -100.
    int32_t offset = int32_t((int64_t(digits / 2) * 4096 * w) >> 12);
    int32_t value = e.Value;
    for (int32_t i = 0; i < digits; ++i) {
        CEffectElement* el = Emit(e, uint16_t(base + value % 10), e.Position, 0);
        // The digits already made stay when a later one is refused.
        if (!el)
            return 0;
        el->RenderOffsetX = int16_t(offset);
        offset -= w;
        value /= 10;
    }
    return 1;
}

int32_t Type15(CEffect& e, int32_t n)
{
    e.UpdateElements(n);
    if (!Alive(e))
        return 1;
    const EffectDescriptor& d = *e.Descriptor;
    for (int32_t i = 0; i < d.Count; ++i) {
        const uint16_t id = IdInRange(d);
        const int32_t x = DRAW(4096) - 2048;
        const int32_t y = DRAW(4096) - 2048;
        const int32_t z = DRAW(4096);
        Emit(e, id, Offset(e.Position, x, y, z), 0);
    }
    return 1;
}

int32_t Type16(CEffect&, int32_t)
{
    return 1;
}

// Makes effects only and has no elements to update. The count is used in groups of four: 10 gives
// 2 rounds over the first four list slots, so up to 8 effects, and fewer than 4 gives none.
int32_t Type18(CEffect& e, int32_t)
{
    if (!Alive(e))
        return 1;
    const EffectDescriptor& d = *e.Descriptor;
    if (d.Count <= 3)
        return 1;
    for (int32_t round = 0; round < d.Count / 4; ++round)
        for (int32_t slot = 3; slot >= 0; --slot)
            if ((d.Flags & kEffectEmitEffects) && d.List[slot] != 0)
                EmitEffect(e, d.List[slot], e.Position, DRAW(2048));
    return 1;
}

} // namespace

// Run indexes this table by the type itself, so an entry's place must match its number.
const EffectGeneration::Entry EffectGeneration::kTable[kEffectGenerationTypes] = {
    {0, nullptr},      {1, Type1},   {2, Type2},   {3, Type3},        {4, Type4},   {5, Type5},  {6, Type6},
    {7, Type7},        {8, Type8},   {9, Type9},   {10, Type10},      {11, Type11}, {12, Type12},
    {13, ProcessOnly}, {14, Type14}, {15, Type15}, {16, Type16},      {17, ProcessOnly},
    {18, Type18},
};

int32_t EffectGeneration::Run(CEffect& effect, int32_t n)
{
    // The routines read the descriptor without a test of their own and rely on this one.
    if (!effect.Descriptor)
        return 0;
    const uint8_t type = effect.Descriptor->Generation;
    // A type beyond the table falls back to entry 0, which has no routine: nothing is emitted or
    // updated, and the answer is 1.
    const Entry& entry = kTable[type < kEffectGenerationTypes ? type : 0];
    return entry.Run ? entry.Run(effect, n) : 1;
}
