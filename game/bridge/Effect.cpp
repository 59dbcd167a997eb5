/*
 * Runs visual effects and the elements they give off, each set up from a descriptor and moved by
 * Step. An effect owns its elements through a doubly linked list headed by Elements: CreateElement
 * adds at the front, UpdateElements removes those that are done, and Destroy removes the rest. An
 * element knows its effect by index and asks it for follow-up elements on contact. An effect may
 * also follow a thing, found by tag and serial, and hold a light by handle; Update keeps the
 * effect with the thing and the light with the effect. Init must run before Update, which reads
 * what it sets.
 */
#include "game/bridge/Effect.h"

#include <algorithm>
#include <new>

#include "game/bridge/Bridge.h"
#include "game/bridge/EffectDescriptor.h"
#include "game/bridge/Light.h"
#include "game/creatures/Creature.h"
#include "game/world/Tag.h"
#include "game/world/TagSerial.h"
#include "game/players/PlayerManager.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"
#include "library/IntMath.h"
#include "library/SineTable.h"

namespace {

// minimum + Random(maximum - minimum + 1); the minimum, drawing nothing,
// when the maximum is not above it.
int32_t DrawBetween(int32_t minimum, int32_t maximum, const char* file, int line)
{
    return maximum > minimum ? minimum + BridgeThings::Draw(maximum - minimum + 1, file, line) : minimum;
}

// A macro, so that the file and line handed to Draw are those of the calling line and not of the
// helper.
#define DRAW_BETWEEN(lo, hi) DrawBetween((lo), (hi), __FILE__, __LINE__)

void AddHeading(int32_t velocity[3], int32_t speed, int32_t heading)
{
    // A full turn is 2048 and the table values are 16.16, hence the shift and the 64-bit product.
    // Heading 0 points to smaller y and 512 to larger x: speed 100 at heading 0 adds -100 to y.
    velocity[0] = int32_t(velocity[0] + ((int64_t(speed) * SineOf(heading)) >> 16));
    velocity[1] = int32_t(velocity[1] - ((int64_t(speed) * CosineOf(heading)) >> 16));
}

// The player's colour as render bytes (the flashing colour for the view
// player).
void PlayerTint(uint8_t tint[4], uint16_t player)
{
    CWorld* world = BridgeThings::World();
    CBridge* bridge = BridgeThings::Bridge();
    if (!world)
        return;
    // 0xFF804020 gives the bytes 0x80, 0x40, 0x20. The fourth tint byte is not written, so callers
    // keep their own alpha, and without a world the tint stays as it was.
    const uint32_t packed = bridge && player == bridge->GetViewPlayerId() ? world->GetFlashingColour(0)
                                                                          : world->GetPlayerColour(player, 0);
    // The world's colours are 0xAARRGGBB.
    tint[0] = uint8_t(packed >> 16);
    tint[1] = uint8_t(packed >> 8);
    tint[2] = uint8_t(packed);
}

// Limits a turn to half a circle either way, then wraps it into 0 to 2047 for the tables: -1
// becomes 2047 and -5000 becomes 1024.
int32_t ClampAngle(int64_t d)
{
    if (d < -1024)
        d = -1024;
    if (d >= 1024)
        d = 1023;
    return int32_t(d) & 0x7FF;
}

} // namespace

// ---------------------------------------------------------------------------
// Elements.

CEffect* CEffectElement::GetParent() const
{
    CBridgeThing* thing = BridgeThings::At(Parent);
    return thing && thing->Kind == kBridgeThingEffect ? static_cast<CEffect*>(thing) : nullptr;
}

void CEffectElement::Init(const EffectElementDescriptor& d, uint16_t player, const CFixedVector& point,
                          int32_t heading, CEffect& parent)
{
    Id = d.Id;
    Descriptor = &d;
    Player = player;
    Parent = parent.Index;
    Restitution = d.Restitution;
    Gravity = d.Gravity;
    if (d.Flags & kElementFinishOnContact)
        Flags |= kBridgeThingFinishOnContact;
    if (d.Flags & kElementHover)
        Flags |= kBridgeThingHover;
    SetPosition(point);
    Yaw = uint16_t(heading & 0x7FF);

    const int32_t speed = DRAW_BETWEEN(d.SpeedMin, d.SpeedMax);
    const int32_t vertical = DRAW_BETWEEN(d.VerticalMin, d.VerticalMax);
    int32_t direction = BRIDGE_RANDOM(2048);
    // Without a spread the element flies off in a random direction around the full circle. A
    // spread of 32 keeps it within -128 to +127 of the heading. The first draw is made in both
    // cases, so the number of draws does differ between them.
    const int32_t spread = parent.Descriptor ? parent.Descriptor->Parameter(67) : 0;
    if (spread != 0)
        direction = (heading + BRIDGE_RANDOM(8 * spread) - 4 * spread) & 0x7FF;
    AddHeading(Velocity, speed, direction);
    Velocity[2] = int32_t(Velocity[2] + int64_t(vertical));
    // Has to follow both velocity changes above, as the yaw is taken from the finished velocity.
    if (d.Flags & kElementFaceMotion)
        Yaw = uint16_t(IntArcTan2(Velocity[0], Velocity[1]) & 0x7FF);

    Drag = d.Drag;
    Life = DRAW_BETWEEN(d.LifeMin, d.LifeMax);
    // The value of Life below which Update lowers the alpha. A life of 200 with a FadePart of 25
    // gives 150; at 75 left the alpha is 75 * 255 / 150 = 127.
    FadeStart = Life - Life * d.FadePart / 100;

    if (d.Reference.Flags & 1) {
        Render.SetAnimation(&d.Reference, 0, 0, 1);
        // Unlike DRAW_BETWEEN, this draw leaves out the maximum itself.
        const int32_t scale = d.ScaleMax > d.ScaleMin ? d.ScaleMin + BRIDGE_RANDOM(d.ScaleMax - d.ScaleMin) : d.ScaleMin;
        Render.Scale = Render.SecondScale = scale;
        if (d.Flags & (kElementScaleA | kElementScaleB)) {
            // EndScale is a factor with 4096 as 1: 2048 on a scale of 2000 aims at 1000, to be
            // reached over the element's life.
            const int32_t target = int32_t((int64_t(d.EndScale) * scale) >> 12);
            Render.SetScaleTarget(target, Life);
            Render.SetSecondScaleTarget(target, Life);
        }
        if (d.Reference.Kind == 1) {
            Render.Tint[0] = Render.Tint[1] = Render.Tint[2] = 255;
        } else if (d.Reference.Flags & 2) {
            PlayerTint(Render.Tint, player);
        } else {
            Render.Tint[0] = d.Colour[0];
            Render.Tint[1] = d.Colour[1];
            Render.Tint[2] = d.Colour[2];
        }
        Render.Tint[3] = 255;
    }
    for (int32_t i = 0; i < 3; ++i)
        Render.DrawFlags[i] = parent.Render.DrawFlags[i];
}

int32_t CEffectElement::Update(int32_t n)
{
    Life -= n;
    const EffectElementDescriptor& d = *Descriptor;
    // The trail is laid at the position before this update's step.
    if (d.TrailEffect != 0)
        if (CBridge* bridge = BridgeThings::Bridge())
            bridge->CreateEffectAt(d.TrailEffect, Player, Position, int16_t(Yaw), nullptr);
    Yaw = uint16_t((Yaw + Spin[0]) & 0x7FF);
    Render.Rotation[0] = int16_t(Render.Rotation[0] + Spin[1]);
    Render.Rotation[1] = int16_t(Render.Rotation[1] + Spin[2]);
    if ((d.Flags & kElementFade) && Life > 0) {
        // Dims the colour in step with the life left, keeping the channels in proportion. With n =
        // 1, a channel of 200 at Life 100 becomes 198, then 196, and reaches 0 at Life 1. The test
        // for Life > 0 above also guards this division.
        const int32_t largest = std::max({Render.Tint[0], Render.Tint[1], Render.Tint[2]});
        if (largest >= Life)
            for (int32_t i = 0; i < 3; ++i)
                Render.Tint[i] = uint8_t(Render.Tint[i] * (Life - 1) / Life);
        if (FadeStart > 0 && Life < FadeStart) {
            Render.Tint[3] = uint8_t(Life * 255 / FadeStart);
            const uint8_t kind = d.Reference.Kind;
            if (kind == 2 || kind == 3 || kind == 5)
                Render.DrawFlags[2] |= kDrawAlphaEnabled;
        }
    }
    Render.Advance();
    // With TickStepping the element takes n steps and stops at the first that returns 0; otherwise
    // it takes one step whatever n is. A result of 0 makes UpdateElements remove it.
    if (TickStepping && !IsFinished()) {
        int32_t result = 1;
        for (int32_t i = 0; i < n && result; ++i)
            result = Step();
        return result;
    }
    return Step();
}

void CEffectElement::OnFloorContact(const CFixedVector& at)
{
    CEffect* parent = GetParent();
    if (!parent || !Descriptor)
        return;
    // The first id that is not 0 wins. The new element joins the parent's list, so it can outlive
    // this one.
    const uint16_t id = Descriptor->FloorElement1    ? Descriptor->FloorElement1
                        : Descriptor->FloorElement2  ? Descriptor->FloorElement2
                                                     : Descriptor->BounceElement;
    if (id != 0)
        parent->CreateElement(id, at, Yaw, nullptr);
}

void CEffectElement::OnWallContact(const CFixedVector& at)
{
    CEffect* parent = GetParent();
    if (parent && Descriptor && Descriptor->BounceElement != 0)
        parent->CreateElement(Descriptor->BounceElement, at, Yaw, nullptr);
}

// ---------------------------------------------------------------------------
// Effects.

void CEffect::Init(const EffectDescriptor& d, uint16_t player, const CFixedVector& position,
                   const CFixedVector& second, int32_t yaw)
{
    Id = d.Id;
    Descriptor = &d;
    Player = player;
    Target = second;
    // Elements copy TickStepping when they are created, so setting it later does not reach those
    // already in the list.
    LifeCounting = 1;
    TickStepping = 0;
    ExtraVelocity[0] = ExtraVelocity[1] = ExtraVelocity[2] = 0;
    Restitution = d.Restitution;
    Gravity = d.Gravity;
    if (d.Flags & kEffectFinishOnContact)
        Flags |= kBridgeThingFinishOnContact;
    if (d.Flags & kEffectHover)
        Flags |= kBridgeThingHover;
    Life = DRAW_BETWEEN(d.LifeMin, d.LifeMax);
    Age = 0;
    SetPosition(position);
    Yaw = uint16_t(yaw & 0x7FF);
    Drag = d.Drag;
    const int32_t speed = DRAW_BETWEEN(d.SpeedMin, d.SpeedMax);
    AddHeading(Velocity, speed, Yaw);
    Velocity[2] = int32_t(Velocity[2] + int64_t(DRAW_BETWEEN(d.VerticalMin, d.VerticalMax)));

    if (d.Reference.Flags & 1) {
        Render.SetAnimation(&d.Reference, 0, 0, 1);
        const int32_t a = d.ScaleA;
        const int32_t b = d.ScaleB;
        const int32_t life = std::max(Life, 0);
        // The first matching flag decides: down runs from b to a, up from a to b. Return reaches b
        // at half the life, after 30 of 60, and sets a draw flag for the way back. With none of
        // them the scale is fixed, drawn from a up to b - 1.
        if (d.Flags & kEffectScaleDown) {
            Render.Scale = Render.SecondScale = b;
            Render.SetScaleTarget(a, life);
            Render.SetSecondScaleTarget(a, life);
        } else if (d.Flags & kEffectScaleUp) {
            Render.Scale = Render.SecondScale = a;
            Render.SetScaleTarget(b, life);
            Render.SetSecondScaleTarget(b, life);
        } else if (d.Flags & kEffectScaleReturn) {
            Render.Scale = Render.SecondScale = a;
            Render.SetScaleTarget(b, life / 2);
            Render.SetSecondScaleTarget(b, life / 2);
            Render.DrawFlags[0] |= kDrawReturnScaleToZero;
        } else {
            Render.Scale = Render.SecondScale = b > a ? a + BRIDGE_RANDOM(b - a) : a;
        }
        if (d.Reference.Flags & 2)
            PlayerTint(Render.Tint, player);
    }
    for (const EffectSubElement& sub : d.SubElements) {
        CEffectElement* element = nullptr;
        const CFixedVector at{Position.x + sub.Offset.x, Position.y + sub.Offset.y, Position.z + sub.Offset.z};
        // CreateElement can refuse, for instance when the point is out of view, and the part is
        // then skipped. The changes below come after it because the element's own Init has already
        // set a yaw and an animation, which they adjust or replace.
        if (!CreateElement(d.GetFirstId(), at, Yaw, &element))
            continue;
        element->Yaw = uint16_t((element->Yaw + 1024) & 0x7FF);
        SetSpins(*element, d.Parameter(63));
        element->Render.SetAnimation(&sub.Animation, 0, 0, 1);
    }
    if (CBridge* bridge = BridgeThings::Bridge()) {
        if (CLight* light = bridge->CreateLightFromBlock(Position, d.Light, 128, player)) {
            Light = light->GetHandle();
            if (d.Flags & kEffectLightFadeIn)
                light->FadeIn(d.LightFade);
            else if (d.Flags & kEffectLightFadeOut)
                light->FadeOut(d.LightFade);
            else if (d.Flags & kEffectLightFadeInOut)
                light->FadeInOut(d.LightFade);
        }
    }
    Value = 0;
}

void CEffect::SetSpins(CBridgeThing& thing, int32_t spin) const
{
    if (spin == 0)
        return;
    // Each spin lies in -4 * spin to 4 * spin - 1 and wraps into 16 bits. Adding it to a yaw still
    // works, since 65536 is a multiple of 2048: -3 is stored as 65533, and yaw 10 becomes 65543 &
    // 0x7FF = 7.
    for (uint16_t& s : thing.Spin)
        s = uint16_t(BRIDGE_RANDOM(8 * spin) - 4 * spin);
}

void CEffect::Inherit(CBridgeThing& thing) const
{
    for (int32_t i = 0; i < 3; ++i)
        thing.Velocity[i] = int32_t(int64_t(thing.Velocity[i]) + Velocity[i]);
}

int32_t CEffect::ElementCount() const
{
    int32_t count = 0;
    for (const CEffectElement* e = Elements; e; e = e->Next)
        ++count;
    return count;
}

int32_t CEffect::CreateElement(uint16_t id, const CFixedVector& point, int32_t heading, CEffectElement** out)
{
    if (out)
        *out = nullptr;
    CBridge* bridge = BridgeThings::Bridge();
    if (!bridge)
        return 0;
    const EffectElementDescriptor* d = bridge->FindEffectElement(id);
    if (!d)
        return 0;
    // Elements out of view are not created unless their descriptor insists, so callers must be
    // ready for a result of 0 and a null out.
    if (!(d->Flags & kElementAlwaysCreate) && !bridge->IsSphereVisible(point, 4096))
        return 0;
    if (!IsPointFree(point) || BridgeThings::FreeCount() <= 0)
        return 0;
    // The memory belongs to the bridge, so the element is built in place, and RemoveElement runs
    // the destructor and hands the memory back instead of using delete.
    void* memory = bridge->AllocThing(sizeof(CEffectElement));
    if (!memory)
        return 0;
    CEffectElement* element = new (memory) CEffectElement();
    element->Init(*d, Player, point, heading, *this);
    element->TickStepping = TickStepping;
    element->Next = Elements;
    if (Elements)
        Elements->Previous = element;
    Elements = element;
    if (out)
        *out = element;
    return 1;
}

void CEffect::RemoveElement(CEffectElement* element, int32_t destroying)
{
    // The end element is made before the unlinking below, which needs the links as they are
    // afterwards: if this element was the head, the new one is now its Previous. Destroy passes 1
    // to make none, or its loop could keep refilling the list.
    if (!destroying && element->Descriptor && element->Descriptor->EndElement != 0) {
        CEffectElement* end = nullptr;
        if (CreateElement(element->Descriptor->EndElement, element->Position, element->Yaw, &end))
            for (int32_t i = 0; i < 3; ++i)
                end->Spin[i] = element->Spin[i];
    }
    if (element->Previous)
        element->Previous->Next = element->Next;
    else
        Elements = element->Next;
    if (element->Next)
        element->Next->Previous = element->Previous;
    element->~CEffectElement();
    if (CBridge* bridge = BridgeThings::Bridge())
        bridge->FreeThing(element);
}

void CEffect::UpdateElements(int32_t n)
{
    CEffectElement* element = Elements;
    while (element) {
        // Saved first, because RemoveElement frees the element. Elements created during the walk
        // go to the front, behind the walk, and get their first update in the next call.
        CEffectElement* next = element->Next;
        if (element->Update(n) == 0 || element->Life < 1)
            RemoveElement(element, 0);
        element = next;
    }
}

void CEffect::Destroy()
{
    CBridge* bridge = BridgeThings::Bridge();
    if (bridge && Light != 0)
        bridge->DestroyLightHandle(Light);
    Light = 0;
    // A creature that shows this effect lets go of it; one that has taken
    // up another effect since keeps that one.
    if (CThing* thing = GetAttachedThing(); thing && thing->Type == kThingCreature) {
        CCreature* creature = static_cast<CCreature*>(thing);
        // The creature's field is compared with this effect's handle, the value AttachTo wrote
        // there.
        if (creature->EffectId == GetHandle())
            creature->EffectId = 0;
    }
    CWorld* world = BridgeThings::World();
    // The end effect appears only while the player manager is open.
    if (bridge && world && world->GetPlayerManager() && world->GetPlayerManager()->Opened && Descriptor &&
        Descriptor->EndEffect != 0)
        bridge->CreateEffectIfVisible(Descriptor->EndEffect, Player, Position, Position, int16_t(Yaw), nullptr);
    while (Elements)
        RemoveElement(Elements, 1);
}

CThing* CEffect::GetAttachedThing() const
{
    // A tag that was set without AttachTo has no matching AttachedSerialTag. It passes on being
    // alive alone until FollowAttachedThing records its serial.
    if (AttachedThing == 0 || !IsTagAlive(AttachedThing))
        return nullptr;
    // The store hands a freed place back with its tag, so the object at the
    // tag can be a new thing at the old address: only the serial tells.
    if (AttachedSerialTag == AttachedThing && AttachedSerial != GetTagSerial(AttachedThing))
        return nullptr;
    return TagCast<CThing>(GetTaggedObject(AttachedThing));
}

void CEffect::AttachTo(uint16_t tag, int32_t meshPoint)
{
    AttachedThing = tag;
    AttachedSerialTag = tag;
    // Tag and serial must be stored before GetAttachedThing is called below, as it checks one
    // against the other.
    AttachedSerial = GetTagSerial(tag);
    MeshPoint = meshPoint;
    if (CThing* thing = GetAttachedThing(); thing && thing->Type == kThingCreature)
        static_cast<CCreature*>(thing)->EffectId = GetHandle();
}

void CEffect::FollowAttachedThing()
{
    if (AttachedThing == 0)
        return;
    if (AttachedSerialTag != AttachedThing && IsTagAlive(AttachedThing)) {
        AttachedSerialTag = AttachedThing;
        AttachedSerial = GetTagSerial(AttachedThing);
    }
    CThing* thing = GetAttachedThing();
    // Once the thing is gone the effect lets go and stays where it is.
    if (!thing) {
        AttachedThing = 0;
        return;
    }
    CBridge* bridge = BridgeThings::Bridge();
    if (!bridge)
        return;
    const int32_t fraction = bridge->CurrentFraction;
    const CFixedVector* last = thing->GetLastPosition();
    const CFixedVector seen =
        bridge->Camera.InterpolatePosition(last ? *last : thing->Position, thing->Position, fraction);
    // Behind a shot only the effect moves. This returns before the loop below, so its elements
    // stay behind, and a blocked point leaves the effect in place.
    if (thing->Type == kThingShot) {
        if (IsPointFree(seen))
            SetPosition(seen);
        return;
    }
    CFixedVector target = seen;
    if (MeshPoint != 0) {
        CFixedVector point;
        int32_t count = 0;
        CPhysicalThing* body = TagCast<CPhysicalThing>(thing);
        if (body && bridge->GetThingMeshPoint(&body->RenderInfo, MeshPoint, &point, &count)) {
            target = point;
            if (!IsPointFree(target)) {
                // Pulled back into the tile the effect stands on.
                const int32_t left = Position.x & ~4095;
                const int32_t top = Position.y & ~4095;
                target.x = std::clamp(target.x, left, left + 4095);
                target.y = std::clamp(target.y, top, top + 4095);
            }
        }
    }
    // Measured before SetPosition changes Position. The elements are then shifted by the same
    // amount, except those that would land on a blocked point.
    const int64_t dx = int64_t(target.x) - Position.x;
    const int64_t dy = int64_t(target.y) - Position.y;
    const int64_t dz = int64_t(target.z) - Position.z;
    SetPosition(target);
    CWorld* world = BridgeThings::World();
    for (CEffectElement* e = Elements; e; e = e->Next) {
        const CFixedVector moved{int32_t(e->Position.x + dx), int32_t(e->Position.y + dy),
                                 int32_t(e->Position.z + dz)};
        if (world && !world->IsPointBlocked(moved))
            e->SetPosition(moved);
    }
}

int32_t CEffect::Update(int32_t n)
{
    Age += n;
    FollowAttachedThing();
    Yaw = uint16_t((Yaw + Spin[0]) & 0x7FF);
    if (TickStepping) {
        // When the life runs out within these n steps, the effect ends before taking one.
        if (LifeCounting && n >= Life)
            return 0;
        for (int32_t i = 0; i < n; ++i) {
            // A failed step stops the effect's motion but does not end it; for an element the same
            // result means removal.
            if (!Step()) {
                Velocity[0] = Velocity[1] = Velocity[2] = 0;
                break;
            }
        }
    } else if (!Step()) {
        Velocity[0] = Velocity[1] = Velocity[2] = 0;
    }
    // Generation can end the effect, with a result of 0. It sees Life before this update's n is
    // taken off.
    if (!EffectGeneration::Run(*this, n))
        return 0;
    if (Life > 0 && LifeCounting)
        Life -= n;
    Render.Advance();
    if (CBridgeThing* thing = BridgeThings::FromHandle(Light))
        if (Descriptor)
                thing->SetPosition(CFixedVector{Position.x + Descriptor->Light.Offset[0],
                                                Position.y + Descriptor->Light.Offset[1],
                                                Position.z + Descriptor->Light.Offset[2]});
    return 1;
}

void CEffect::OnFloorContact(const CFixedVector& at)
{
    CBridge* bridge = BridgeThings::Bridge();
    if (!bridge || !Descriptor)
        return;
    uint32_t terrainFlags = 0;
    if (CWorld* world = BridgeThings::World())
        if (const TerrainDefinition* terrain = world->GetTerrainTypeAtPoint(at))
            terrainFlags = terrain->Flags;
    // Lava is tested before water. An id of 0 means no effect; it does not fall back to
    // FloorEffect, which is also the choice when no terrain is found.
    const uint16_t id = (terrainFlags & kTerrainLava)    ? Descriptor->LavaEffect
                        : (terrainFlags & kTerrainWater) ? Descriptor->WaterEffect
                                                         : Descriptor->FloorEffect;
    if (id != 0)
        bridge->CreateEffectAt(id, Player, at, int16_t(Yaw), nullptr);
}

void CEffect::OnWallContact(const CFixedVector& at)
{
    CBridge* bridge = BridgeThings::Bridge();
    if (bridge && Descriptor && Descriptor->FloorEffect != 0)
        bridge->CreateEffectAt(Descriptor->FloorEffect, Player, at, int16_t(Yaw), nullptr);
}

CFixedVector CEffect::RandomRingOffset(int32_t r0, int32_t r1, int32_t h0, int32_t h1)
{
    // Angle 0 lies towards larger x and 512 towards smaller y. The upper bounds are left out:
    // radii 100 and 200 give 100 to 199, and an upper bound not above the lower gives the lower.
    const int32_t angle = BRIDGE_RANDOM(2048);
    const int32_t radius = r1 > r0 ? r0 + BRIDGE_RANDOM(r1 - r0) : r0;
    const int32_t height = h1 > h0 ? h0 + BRIDGE_RANDOM(h1 - h0) : h0;
    return CFixedVector{int32_t((int64_t(radius) * CosineOf(angle)) >> 16),
                        int32_t(-(int64_t(radius) * SineOf(angle)) >> 16), height};
}

int32_t CEffect::RandomSpread(int32_t s)
{
    if (s == 0)
        return 0;
    // For s = 2 the draw covers -8 to 7, and the mask wraps a negative turn: -3 becomes 2045.
    return (BRIDGE_RANDOM(8 * s) - 4 * s) & 0x7FF;
}

void CEffect::Swirl(int32_t v)
{
    for (CEffectElement* e = Elements; e; e = e->Next) {
        const int64_t dx = int64_t(e->Position.x) - Position.x;
        const int64_t dy = int64_t(e->Position.y) - Position.y;
        // Turns elements less the farther out they are. Distances count in steps of 32 units, and
        // the 128 keeps the divisor above zero and makes the turn v at the centre. One tile away,
        // 128 * 128 + 128 = 16512, so v = 1000 turns by 128000 / 16512 = 7.
        const int64_t denominator = (dx >> 5) * (dx >> 5) + (dy >> 5) * (dy >> 5) + 128;
        const int32_t d = ClampAngle(int64_t(v) * 128 / denominator);
        const int64_t s = SineOf(d);
        const int64_t c = CosineOf(d);
        // Adds the rotated offset minus the present one, times 16. Position is left alone, so
        // several calls before the next move add up.
        e->Displacement[0] = int32_t(e->Displacement[0] + (((dx * c + dy * s) >> 16) - dx) * 16);
        e->Displacement[1] = int32_t(e->Displacement[1] + (((dy * c - dx * s) >> 16) - dy) * 16);
    }
}

void CEffect::RotateElements(int32_t c)
{
    const int32_t angle = ClampAngle(c);
    const int64_t sine = SineOf(angle);
    const int64_t cosine = CosineOf(angle);
    for (CEffectElement* e = Elements; e; e = e->Next) {
        const int64_t dx = int64_t(e->Position.x) - Position.x;
        const int64_t dy = int64_t(e->Position.y) - Position.y;
        // One angle serves the whole list, so the group turns as a rigid shape. With c = 512, an
        // element 100 to the right belongs at (0, -100), which adds -1600 to both displacements.
        e->Displacement[0] = int32_t(e->Displacement[0] + (((dx * cosine + dy * sine) >> 16) - dx) * 16);
        e->Displacement[1] = int32_t(e->Displacement[1] + (((dy * cosine - dx * sine) >> 16) - dy) * 16);
    }
}
