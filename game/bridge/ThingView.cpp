// What the 3-D engine reads of the things it draws: a render info handed
// to it (a world thing's, a bridge thing's, or a copy the interface keeps)
// as plain values, and what the overhead icons of a creature, trap or door
// show. Reading only: nothing here changes the world.
#include <algorithm>

#include "engine/EnginePrimitive.h"
#include "engine/OverheadIcons.h"
#include "engine/ThingRendering.h"
#include "game/bridge/Bridge.h"
#include "game/bridge/BridgeThing.h"
#include "game/bridge/Light.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/players/Player.h"
#include "game/things/DeadBody.h"
#include "game/things/Door.h"
#include "game/things/DoorTypeData.h"
#include "game/things/Object.h"
#include "game/things/Shot.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/Trap.h"
#include "game/things/TrapTypeData.h"
#include "game/world/MapInternal.h"
#include "game/world/World.h"

namespace {

using mapdetail::LivePlayer;

// Object type flags that keep an object out of the pick.
constexpr uint32_t kUnpickableObjectFlags = 0x400300;
// Creature type flag: the creature can be picked.
constexpr uint32_t kCreatureTypePickable = 0x2;
// The creature state of being taken into a player's hand.
constexpr int32_t kStateTakenIntoHand = 75;

// The live physical thing of a tag whose render info this is, or null.
CPhysicalThing* PhysicalOwner(uint16_t tag, CRenderInfo* info)
{
    if (tag == 0 || !IsTagAlive(tag))
        return nullptr;
    CThing* thing = TagCast<CThing>(ThingTagTable[tag]);
    if (!thing || !thing->IsPhysical())
        return nullptr;
    CPhysicalThing* physical = static_cast<CPhysicalThing*>(thing);
    return &physical->RenderInfo == info ? physical : nullptr;
}

// The bridge thing that owns a render info, or null.
CBridgeThing* BridgeOwnerOf(CRenderInfo* info)
{
    for (int32_t i = 1; i < kBridgeThingSlots; ++i) {
        CBridgeThing* thing = BridgeThings::At(uint16_t(i));
        if (thing && thing->GetRenderInfo() == info)
            return thing;
    }
    return nullptr;
}

// The world thing that owns a render info, or null: by the render info's
// owner tag, else (kinds that do not set it) by a walk of the tag table.
CPhysicalThing* OwnerOf(CRenderInfo* info)
{
    if (CPhysicalThing* owner = PhysicalOwner(info->OwnerTag, info))
        return owner;
    for (int32_t tag = 1; tag < kTagTableSize; ++tag)
        if (CPhysicalThing* owner = PhysicalOwner(uint16_t(tag), info))
            return owner;
    return nullptr;
}

void DescribeRenderInfo(const CRenderInfo& info, EngineThingFacts& out)
{
    if (const AnimationRecord* record = info.Animation) {
        out.RecordKind = record->Kind;
        out.RecordFlags = record->Flags;
        out.Handle = record->Handle;
        if (record->Kind >= 1 && record->Kind <= 3) {
            out.SizeX = int32_t(record->ParameterU32(0));
            out.SizeY = int32_t(record->ParameterU32(4));
        } else if (record->Kind == 7) {
            out.ProceduralKind = int32_t(record->ParameterU32(0));
            out.SideByte = info.CursorSides;
        }
        out.PartMesh = info.GetAnimationResource(kPartPlaying);
        for (int32_t part = kPartStart; part <= kPartEnd; ++part)
            out.PartMeshes[part] = info.GetAnimationResource(part);
    }
    out.PartCrossing = info.StradlingAnims;
    out.Visible = (info.StateByte & kRenderVisible) != 0;
    out.ScaleX = info.Scale;
    out.ScaleY = info.SecondScale;
    std::copy(info.Tint, info.Tint + 4, out.Colour);
    if (info.Tint[3] != 255)
        out.RenderFlags |= kPrimitiveTranslucent;
    out.Facing = out.LastFacing = info.Rotation[0];
    out.Pitch = info.Rotation[1];
    out.Roll = info.Rotation[2];
    out.Phase = info.Phase;
    out.LastFrame = info.LastFrame;
    out.CurrentFrame = info.CurrentFrame;
}

bool IsPickable(CPhysicalThing& thing)
{
    switch (thing.Type) {
    case kThingObject: {
        const ObjectTypeData* type = static_cast<CObject&>(thing).TypeData;
        return !(type && (type->Flags & kUnpickableObjectFlags));
    }
    case kThingCreature: {
        const CCreature& creature = static_cast<CCreature&>(thing);
        const uint32_t typeFlags = creature.TypeData ? creature.TypeData->TypeFlags : 0;
        return (typeFlags & kCreatureTypePickable) && !(creature.Flags & kCreatureFlagDying);
    }
    case kThingDeadBody:
        return false;
    default:
        return true;
    }
}

// A live thing of a tag, or null.
CThing* LiveThingOfTag(uint16_t tag)
{
    return tag != 0 && IsTagAlive(tag) ? TagCast<CThing>(ThingTagTable[tag]) : nullptr;
}

// What a lightning thing's bolt reads of its owner: the owner's kind, and
// for a shot its target and the creature it carries. Reading only: a
// target or creature that is gone is reported gone, and the shot keeps its
// tags.
void DescribeLightningOwner(CThing* owner, LightningOwnerFacts& out)
{
    out = LightningOwnerFacts{};
    out.OwnerAlive = true;
    out.OwnerKind = owner->Type;
    if (owner->Type != kThingShot)
        return;
    const CShot& shot = static_cast<const CShot&>(*owner);
    if (CThing* target = LiveThingOfTag(shot.TargetThing)) {
        out.TargetAlive = true;
        out.TargetKind = target->Type;
        out.TargetX = target->Position.x;
        out.TargetY = target->Position.y;
        out.TargetZ = target->Position.z;
    }
    CThing* carrier = LiveThingOfTag(shot.CastByThingId);
    if (carrier && carrier->Type == kThingCreature) {
        out.CreatureAlive = true;
        const CFixedVector* last = carrier->GetLastPosition();
        out.CreaturePreviousX = last ? last->x : carrier->Position.x;
        out.CreaturePreviousY = last ? last->y : carrier->Position.y;
        out.CreatureX = carrier->Position.x;
        out.CreatureY = carrier->Position.y;
    }
}

void CopyColour(uint32_t colour, uint8_t out[3])
{
    out[0] = uint8_t(colour >> 16);
    out[1] = uint8_t(colour >> 8);
    out[2] = uint8_t(colour);
}

} // namespace

bool CBridge::DescribeThing(CRenderInfo* thing, EngineThingFacts& out)
{
    out = EngineThingFacts{};
    if (!thing)
        return false;
    DescribeRenderInfo(*thing, out);
    // Bridge things (the most of the scene) never set an owner tag: they
    // are looked for first when it is 0.
    CBridgeThing* bridgeOwner = thing->OwnerTag == 0 ? BridgeOwnerOf(thing) : nullptr;
    if (CPhysicalThing* owner = bridgeOwner ? nullptr : OwnerOf(thing)) {
        out.ThingKind = owner->Type;
        out.Tag = owner->TagId;
        out.Placed = true;
        out.Physical = owner->IsPhysical() != 0;
        out.Pickable = IsPickable(*owner);
        out.Position = owner->Position;
        const CFixedVector* last = owner->GetLastPosition();
        out.LastPosition = last ? *last : owner->Position;
        out.Facing = owner->Angle;
        const uint16_t* lastAngle = owner->GetLastAngle();
        out.LastFacing = lastAngle ? *lastAngle : owner->Angle;
        if (CWorld* world = GetCurrentWorld())
            out.FloorHeight = world->GetFloorHeightAtPoint(owner->Position);
        out.FloorShadow = out.RecordKind >= 4 && out.RecordKind <= 6;
        if (out.RecordKind == 7)
            DescribeLightningOwner(owner, out.Lightning);
        return true;
    }
    if (CBridgeThing* owner = bridgeOwner) {
        // A bridge thing lives while it is drawn: its bolt goes up.
        out.Lightning.OwnerAlive = true;
        out.Placed = true;
        out.Position = out.LastPosition = owner->Position;
        out.Facing = out.LastFacing = owner->Yaw;
        if (owner->Kind == kBridgeThingLight) {
            const CLight* light = static_cast<const CLight*>(owner);
            out.LightKind = kThingLightKindPoint;
            out.LightRadius = light->Radius;
            out.LightFlags = light->LightFlags;
            for (int32_t i = 0; i < 3; ++i)
                out.LightColour[i] = std::min<int32_t>(light->Colour[i], 255);
            out.LightIntensity = light->Intensity;
        }
        return true;
    }
    // A render info of its own (the interface's views): drawn as it is; a
    // bolt needs the thing its owner tag names alive.
    if (out.RecordKind == 7 && thing->OwnerTag != 0 && IsTagAlive(thing->OwnerTag))
        if (CThing* named = TagCast<CThing>(ThingTagTable[thing->OwnerTag]))
            DescribeLightningOwner(named, out.Lightning);
    return true;
}

bool CBridge::DescribeOverheadIcons(CRenderInfo* thing, EngineIconFacts& out)
{
    out = EngineIconFacts{};
    if (!thing)
        return false;
    CPhysicalThing* owner = OwnerOf(thing);
    if (!owner || (owner->Type != kThingCreature && owner->Type != kThingTrap && owner->Type != kThingDoor))
        return false;
    out.ShowHealth = owner->ShouldShowHealth() != 0;
    out.ThingKind = owner->Type;
    out.Tag = owner->TagId;
    out.Position = owner->Position;
    const CFixedVector* last = owner->GetLastPosition();
    out.LastPosition = last ? *last : owner->Position;
    out.Health = owner->Health;
    CWorld* world = GetCurrentWorld();
    const CPlayer* player = LivePlayer(owner->PlayerId);
    if (player && player->Number < 8)
        CopyColour(PlayerColours[player->Number][0], out.OwnerColour);
    // The view player's things pulse through the players' colours, as its
    // owner-coloured effects flash.
    out.CyclingColours = owner->PlayerId != 0 && owner->PlayerId == GetViewPlayerId();
    if (out.CyclingColours)
        for (int32_t n = 1; n < 8; ++n)
            CopyColour(PlayerColours[n][0], out.CycleColours[n]);
    switch (owner->Type) {
    case kThingTrap: {
        const TrapTypeData* type = static_cast<CTrap*>(owner)->TypeData;
        out.MaxHealth = type ? type->MaxHealth : 1;
        // The type's height above the trap (its touch height too).
        out.Height = type ? type->IdleEffectHeight : 0;
        return true;
    }
    case kThingDoor: {
        const DoorTypeData* type = static_cast<CDoor*>(owner)->TypeData;
        out.MaxHealth = type ? type->MaxHealth : 1;
        return true;
    }
    default:
        break;
    }
    CCreature& creature = static_cast<CCreature&>(*owner);
    const CreatureTypeData* type = creature.TypeData;
    out.Height = creature.GetHeight();
    out.Level = creature.Level;
    out.MaxHealth = type ? GetLevelScaled(type->MaxHealth, kLevelTableMaxHealth, creature.Level) : 1;
    out.State = creature.State.CurrentState;
    out.JobKind = creature.State.GetGroup();
    out.RoomJobState = creature.State.CurrentState;
    // Every creature has a mood to show: content, unhappy or angry.
    out.HasMood = true;
    out.Mood = std::clamp<int32_t>(creature.State.Anger.State, 0, 2);
    out.Flash = creature.IsBlinkPhase() != 0;
    out.OutOfWorld = (creature.Flags & kCreatureFlagDying) != 0;
    out.StateFlag4000 = (creature.Flags & kCreatureLeaving) != 0;
    out.Unconscious = creature.IsKnockedDown() != 0;
    out.SlapCount = creature.GetCountDownStep();
    out.HeroSide = creature.PlayerId != 0 && creature.PlayerId == GoodPlayerId;
    out.Worker = type && (type->TypeFlags & kCreatureTypeWorker);
    out.OfPlayerOne = player && player->Number == 1;
    // The most pressing need is the strongest cause of discontent (the
    // needs table runs in the anger causes' order); a need shows while
    // that cause holds any anger.
    const int32_t strongest = creature.State.Anger.GetStrongestIndex();
    out.HasNeed = creature.State.Anger.Get(strongest) > 0;
    out.Need = out.HasNeed ? strongest : 0;
    // Afraid: fear above the type's level-scaled threshold, unless the type
    // knows no fear.
    out.Afraid = type && !(type->TypeFlags & CCreature::kTypeFearless) &&
                 int64_t(creature.Fight.CurrentFear) >
                     GetLevelScaled(type->FearThreshold, kLevelTableFearThreshold, creature.Level);
    if (world) {
        for (const LevelObjective& objective : world->LevelObjectives) {
            if (objective.Objective == creature.TagId) {
                out.ObjectiveRole = objective.Value;
                break;
            }
        }
    }
    out.ObjectiveTest = out.OfPlayerOne && out.ObjectiveRole >= 0;
    // Being taken into the hand (its state while the pick-up runs) but not
    // in the hand yet: no health flower.
    out.PickedUpNotInHand =
        creature.State.CurrentState == kStateTakenIntoHand && !(creature.Flags & kCreatureInHand);
    // Marked by this machine's player for its prison: the player's bit
    // (number - 1) of the creature's per-player mask.
    if (const CPlayer* viewer = world ? LivePlayer(world->GetLocalPlayerId()) : nullptr)
        out.FlaggedByLocalPlayer = viewer->Number >= 1 && viewer->Number <= 16 &&
                                   ((creature.HighPriorityBody >> (viewer->Number - 1)) & 1) != 0;
    return true;
}
