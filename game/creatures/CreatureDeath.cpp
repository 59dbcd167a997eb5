// Death, knock-down and vanishing of a creature, the raw health change that
// leads into dying, the room rescue, the hurt notice, enraging, the one-shot
// reaper's effect on its owner's creatures, the knocked-out body's states
// 216 (falling) and 217 (lying and bleeding), and the vanishing state 242.
//
// Health is in hit points; game turns are values of the world's game turn;
// positions in world units (4096 a tile); angles in 2048ths of a turn. Every
// square and product that can pass 32 bits is taken in 64 bits.
#include <algorithm>
#include <vector>

#include "game/bridge/GameMessage.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureInstance.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/jobs/JobStates.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/ThingManager.h"
#include "game/things/ThingMapAccess.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/Random.h"
#include "library/SineTable.h"

namespace {

constexpr int32_t kStateIdle = 1;
constexpr int32_t kStateSlapped = 77;
constexpr int32_t kStateFalling = 216;
constexpr int32_t kStateLying = 217;
constexpr int32_t kStateVanishing = 242;
constexpr int32_t kStateFleeReaper = 258;
constexpr int32_t kStateFearReaper = 262;
constexpr int32_t kInstanceKnockedDown = 52;
constexpr int32_t kInstanceDying = 62;
constexpr int32_t kSampleDying = 227;
constexpr int32_t kSampleReaperSeenByWorker = 786;
constexpr int32_t kSampleReaperSeenByType4 = 167;
constexpr int32_t kEngineHurtNotice = kMessageScreenTintPair;
constexpr int32_t kPitSinkEffect = 329;
constexpr uint8_t kRoomTypeRescueBlocker = 13;
constexpr uint8_t kRoomTypeRescue = 14;
constexpr uint8_t kRoomTypeCombatPit = 16;
constexpr uint32_t kTypeFlags2CannotBeEnraged = 1u << 2;
// Turns between two reaper scans, and between two reactions of a kind.
constexpr int32_t kReaperScanInterval = 20;
constexpr int32_t kReaperReactionInterval = 40;
// The knocked-out body's job data in the state data area.
constexpr int32_t kPitSinkStage = StateData::kJobFieldsStart;            // 0 lying, 1 sinking, 2 rising
constexpr int32_t kKnockedOutUntil = StateData::kJobFieldsStart + 4;     // game turn
constexpr int32_t kKnockedOutTurns = 10;
constexpr int32_t kPitSinkStep = 512;                                   // world units a turn
constexpr int32_t kBodyFloorHeight = 4096;
// Vanishing (state 242): the entrance instance plays unless the reaper's
// final instance already runs; after six seconds the creature fades out in
// steps of 32 (255 opaque) and is removed without a body.
constexpr int32_t kInstanceReaperEntrance = 46;
constexpr int32_t kInstanceReaperFinal = 47;
constexpr int32_t kSampleVanish = 300;
constexpr int32_t kEffectVanish = 122;
constexpr int32_t kVanishDelaySeconds = 6;
constexpr int32_t kVanishFadeStep = 32;
constexpr int32_t kFadeOpaque = 255;
// The fade value in the state's job data (one byte, 255 opaque). It decides
// the turn of the removal, so it lives in the saved state record; the render
// info's tint alpha, which a saved game does not keep, only shows it.
constexpr int32_t kVanishFade = StateData::kJobFieldsStart;

// The live creature a tag names, or null.
CCreature* LiveCreature(uint16_t tag)
{
    if (tag == 0 || !IsTagAlive(tag))
        return nullptr;
    CCreature* creature = TagCast<CCreature>(ThingTagTable[tag]);
    return creature && creature->Type == kThingCreature ? creature : nullptr;
}

int64_t PlanarDistanceSquared(const CFixedVector& a, const CFixedVector& b)
{
    const int64_t dx = int64_t(a.x) - b.x;
    const int64_t dy = int64_t(a.y) - b.y;
    return ((dx * dx) >> 12) + ((dy * dy) >> 12);
}

} // namespace

// --- Dying, knock-down and vanishing ---

void CCreature::BeginDying()
{
    PlaySample(kSampleDying);
    if (WillDieInstantly()) {
        Kill();
        return;
    }
    if (IsInBattleFlag) {
        if (CWorld* world = GetCurrentWorld())
            world->RemoveFromBattle(this);
    }
    if (State.CurrentState == kStateSlapped)
        SetState(kStateIdle);
    if (!State.EnterKnockedOutState())
        return;
    CancelInstance();
    StartInstanceWithPlayCount(kInstanceDying, 1);
    // The flag follows the dying state even when the dying instance could
    // not start: a body lying in states 216 and 217 that is not dying could
    // be picked up, fight and be healed as if alive.
    Flags |= kCreatureFlagDying;
    CreatureDying = 1;
    FireTriggerEvent(16);
}

void CCreature::ClearDying()
{
    Flags &= ~kCreatureFlagDying;
    CreatureDying = 0;
}

int32_t CCreature::KnockDown(int32_t state)
{
    if (!SetState(state))
        return 0;
    StartInstanceWithPlayCount(kInstanceKnockedDown, 1);
    FireTriggerEvent(15);
    return 1;
}

int32_t CCreature::BeginVanishing()
{
    SetState(kStateVanishing);
    // An ordered attack would draw the creature into a fight, out of the
    // vanishing state, and it would never go.
    StopAttackingSpecificCreature();
    FlagsByte &= uint8_t(~(kCreatureFighter | kCreatureWorkerFlag));
    Pilot.Stop(this);
    ForceVelocity = CFixedVector{};
    return 0;
}

template <>
int32_t CState::spJobState<242>()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    const int32_t running = c.IsInstanceActive() ? c.Instance.Type : kInstanceNone;
    if (Age == 1) {
        if (running != kInstanceNone && running != kInstanceReaperFinal)
            c.CancelInstance();
        if (running != kInstanceReaperFinal) {
            c.StartInstanceWithPlayCount(kInstanceReaperEntrance, 1);
            c.PlaySample(kSampleVanish);
        }
        if (CWorld* world = GetCurrentWorld())
            world->CreateEffectAt(kEffectVanish, c.PlayerId, c.Position, 0, nullptr);
    }
    // Drawing: the status timers clear the alpha bit every turn they find the
    // creature neither frozen nor invisible, so the fade sets it again.
    c.RenderInfo.DrawFlags[2] |= kDrawAlphaEnabled;
    const int64_t fadeFrom = int64_t(kVanishDelaySeconds) * GetTurnsPerSecond();
    if (Age < fadeFrom)
        return 1;
    // The fade starts from opaque: a reaper's drawing alpha is its own (the
    // status timers pass reapers by) and a loaded game does not keep it.
    int32_t fade = Age == fadeFrom ? kFadeOpaque : Data.U8(kVanishFade);
    if (fade == 0) {
        c.RenderInfo.Tint[3] = 0;
        return 1;
    }
    const bool more = fade > kVanishFadeStep;
    fade = more ? fade - kVanishFadeStep : 0;
    Data.SetU8(kVanishFade, uint8_t(fade));
    c.RenderInfo.Tint[3] = uint8_t(fade);
    if (more)
        return 1;
    c.Flags &= ~kCreatureDeadBodyOnDestroy;
    c.Kill();
    return 1;
}

int32_t CCreature::ApplyHealthChange(int32_t amount)
{
    auto add = [this](int64_t value) {
        Health = int32_t(std::clamp<int64_t>(int64_t(Health) + value, INT32_MIN, INT32_MAX));
    };
    add(amount);
    if (IsKnockedDown())
        add(amount);
    if ((ArmourTimer != 0 && amount < 0) || (Flags & kCreaturePossessed))
        add(amount / -2);
    if (IsDying() || Health >= 0)
        return Health;
    Health = GetMinimumHealth();
    BeginDying();
    return Health;
}

int32_t CCreature::TryRoomRescue()
{
    CWorld* world = GetCurrentWorld();
    if (!world)
        return 0;
    // The tests run in this order, and the room is chosen (a Random draw)
    // before the level and resurrection tests.
    if (const MapElement* element = world->GetMapElementAtPoint(Position)) {
        if (element->IsRoomOfType(kRoomTypeRescueBlocker) && element->IsRoomPlacementTile())
            return 0;
    }
    CPlayer* owner = GetOwner();
    if (!owner || !owner->PassesRoomRescueTest(this))
        return 0;
    CRoom* room = owner->ChooseRandomRoomOfType(kRoomTypeRescue);
    if (!room || Level == 1 || (Flags2 & kCreatureCantBeResurrected))
        return 0;
    int32_t column = 0;
    int32_t row = 0;
    room->GetEntranceTile(&column, &row);
    MoveTo(CFixedVector{column * 4096 + 2048, row * 4096 + 2048, 0});
    Health = GetMaxHealth();
    LevelDown();
    Flags &= ~kCreatureCombatPitFighter;
    SetState(kStateIdle);
    return 0;
}

void CCreature::SendHurtNotice()
{
    CWorld* world = GetCurrentWorld();
    if (!world)
        return;
    GameMessage message;
    message.Id = kEngineHurtNotice;
    message.Param1 = PlayerId;
    message.Param2 = 8;
    message.Param3 = TypeData ? TypeData->Property142 : 0;
    world->SendEngineMessage(message);
}

void CCreature::Enrage()
{
    if (TypeData && (TypeData->Property147 & kTypeFlags2CannotBeEnraged))
        return;
    State.MakeFurious();
    FireTriggerEvent(11);
}

void CCreature::ReactToReaper()
{
    CWorld* world = GetCurrentWorld();
    CPlayer* owner = GetOwner();
    if (!world || !owner)
        return;
    const int64_t turn = world->GetGameTurn();
    // A scan every kReaperScanInterval turns: the reactions themselves are
    // limited to one in kReaperReactionInterval turns.
    if (turn < int64_t(LastReactionTime) + kReaperScanInterval)
        return;
    std::vector<uint16_t> seen;
    WalkTagList<CThing>(owner->ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        CCreature* other = static_cast<CCreature*>(thing);
        if (other == this || !(other->Flags2 & kCreatureIsAttackable))
            return;
        if (PlanarDistanceSquared(Position, other->Position) >= (int64_t(1) << 28))
            return;
        if (!thingmap::IsLineClear(other->Position, Position))
            return;
        seen.push_back(other->TagId);
    });
    for (uint16_t tag : seen) {
        CCreature* other = LiveCreature(tag);
        if (!other)
            continue;
        const bool timeForReaction = int64_t(LastReactionTime) + kReaperReactionInterval < turn;
        switch (other->TypeId) {
        case 1:
            if (timeForReaction) {
                LastReactionTime = int32_t(turn);
                PlaySample(kSampleReaperSeenByWorker);
            }
            break;
        case 4:
            if (timeForReaction && LastReactionTarget != other->TagId) {
                LastReactionTime = int32_t(turn);
                LastReactionTarget = other->TagId;
                PlaySample(kSampleReaperSeenByType4);
            }
            break;
        case 9:
            if (other->SetState(kStateFleeReaper))
                other->LastReactionTarget = TagId;
            break;
        case 23:
            if (timeForReaction && LastReactionTarget != other->TagId) {
                LastReactionTime = int32_t(turn);
                if (other->SetState(kStateFearReaper))
                    other->LastReactionTarget = TagId;
            }
            break;
        default:
            break;
        }
    }
}

// --- The knocked-out body ---

int32_t CState::EnterDyingState()
{
    if (CurrentState == kStateFalling || CurrentState == kStateLying)
        return 1;
    if (!Creature || !SetState(kStateFalling))
        return 0;
    CCreature& c = *Creature;
    c.Angle = uint16_t(c.PickOpenDirection(0));
    c.LastAngle = uint16_t(c.PickOpenDirection(0));
    CFixedVector away = c.Position;
    c.GetPositionAwayFromWalls(away);
    c.MoveTo(away);
    c.LastPosition = c.Position;
    Data.SetI32(kPitSinkStage, 0);
    c.ForceVelocity = CFixedVector{};
    c.TransitiveVelocity = CFixedVector{};
    c.DropGold();
    c.TurncoatTimer = 0;
    c.TurncoatPlayer = 0;
    c.Flags2 |= kCreatureHasBeenKnockedOut;
    return 1;
}

int32_t CState::EnterKnockedOutState()
{
    return EnterDyingState();
}

template <>
int32_t CState::spJobState<216>()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    if (c.IsInstanceActive())
        return 1;
    if (!SetState(kStateLying))
        return 0;
    const int64_t d = c.TypeData ? c.TypeData->GetAnimationOffset(3).y : 0;
    const int32_t a = c.Angle;
    // The products fit 32 bits for every fall distance of a type; they are
    // taken in 64 bits so that no value can overflow.
    const CFixedVector point{int32_t(c.Position.x + ((int64_t(SineOf(a)) * -d) >> 16)),
                             int32_t(c.Position.y - ((int64_t(CosineOf(a)) * -d) >> 16)), c.Position.z};
    if (thingmap::IsOnMap(point) && !(thingmap::TerrainFlagsAt(point) & thingmap::kTerrainFlagSolid) &&
        thingmap::TileShape(point.x >> 12, point.y >> 12) == thingmap::TileShape(c.Position.x >> 12, c.Position.y >> 12)) {
        c.MoveTo(point);
        c.LastPosition = c.Position;
    }
    Data.SetI32(kKnockedOutUntil, int32_t(CurrentTurn() + kKnockedOutTurns));
    return 1;
}

template <>
int32_t CState::spJobState<217>()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    c.Flags &= ~kCreatureCombatPitFighter;
    CWorld* world = GetCurrentWorld();
    const MapElement* element = world ? world->GetMapElementAtPoint(c.Position) : nullptr;
    CRoom* room = element ? element->GetRoom() : nullptr;
    const bool inPit = room && room->TypeId == kRoomTypeCombatPit && element->IsRoomPlacementTile();

    if (int64_t(CurrentTurn()) > int64_t(Data.I32(kKnockedOutUntil))) {
        const int32_t stage = Data.I32(kPitSinkStage);
        if (stage == 1) {
            CFixedVector point = c.Position;
            point.z -= kPitSinkStep;
            if (point.z > 0) {
                c.MoveToWithoutFloorCheck(point);
                return 1;
            }
            point.z = 0;
            Data.SetI32(kPitSinkStage, 2);
            int32_t column = 0;
            int32_t row = 0;
            if (inPit && room->GetRandomFreeTilePosition(&column, &row)) {
                // The body comes up at the tile's corner + (1024, 1024).
                point = CFixedVector{column * 4096 + 1024, row * 4096 + 1024, 0};
                c.Angle = c.LastAngle = 768;
                c.LastPosition = point;
                world->CreateEffectAt(kPitSinkEffect, c.PlayerId, point, int16_t(c.Angle), nullptr);
            }
            c.MoveToWithoutFloorCheck(point);
            return 1;
        }
        if (stage == 2) {
            CFixedVector point = c.Position;
            point.z = std::min(point.z + kPitSinkStep, kBodyFloorHeight);
            if (point.z >= kBodyFloorHeight)
                Data.SetI32(kPitSinkStage, 0);
            c.MoveToWithoutFloorCheck(point);
            return 1;
        }
        if (!c.IsInstanceActive() && inPit) {
            Data.SetI32(kPitSinkStage, 1);
            world->CreateEffectAt(kPitSinkEffect, c.PlayerId, c.Position, int16_t(c.Angle), nullptr);
            return 1;
        }
    }
    if (!c.IsBeingDragged())
        c.ChangeHealth(-1, c.ModifyingPlayerId, 1);
    return 1;
}
