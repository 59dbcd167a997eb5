// The one-shot reaper's own states and two reactions of other creatures to
// it. The won sequence (228 to 234) fades the reaper out, shows it again at
// its owner's world entrance, walks it to the gem and, thirteen seconds
// after it arrived, shows the end effect and opens the reward window. The
// loose reaper (235 to 240) fades in after it was dropped, plays its
// entrance and then attacks, hunts chickens or wanders; finding nothing to
// attack it vanishes (242, with the knocked-out body's states). States 258
// and 262 turn a creature that saw the reaper towards it and react.
//
// Positions in world units (4096 a tile); angles in 2048ths of a turn; the
// fade is 0 (invisible) to 255 (opaque); T is the turns of a second.
#include <algorithm>
#include <cstdint>

#include "engine/EngineInterface.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/jobs/JobStates.h"
#include "game/jobs/WorkerJobs.h"
#include "game/loop/GameManager.h"
#include "game/pc/PlayerInterface.h"
#include "game/players/Player.h"
#include "game/things/Door.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/RenderInfo.h"
#include "game/things/ThingManager.h"
#include "game/things/Trap.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/IntMath.h"
#include "library/Random.h"
#include "sound/SoundSystem.h"

namespace {

constexpr const char* kSource = "ReaperStates";

constexpr int32_t kStateWonCamera = 229;
constexpr int32_t kStateWonAppear = 230;
constexpr int32_t kStateWonEntrance = 231;
constexpr int32_t kStateWonPlan = 232;
constexpr int32_t kStateWonAtGem = 233;
constexpr int32_t kStateWonWalk = 234;
constexpr int32_t kStateFadeIn = 236;
constexpr int32_t kStateEntrance = 237;
constexpr int32_t kStateChoose = 238;
constexpr int32_t kStateChickens = 239;
constexpr int32_t kStateEatChicken = 240;
constexpr int32_t kStateVanishing = 242;

// The owner's flag: the reaper was made for the won sequence and never
// lived in the world.
constexpr uint32_t kPlayerFlagReaperCreatedForEndSequence = 1u << 11;

// Camera and view commands, run at once for the owner.
constexpr int32_t kCommandLookAtTile = 4;
constexpr int32_t kCommandFollowThing = 17;
constexpr int32_t kCommandCameraPath = 115;
constexpr int32_t kCommandEndView = 132;
constexpr int32_t kPathGem = 102;
constexpr int32_t kPathEntrance = 100;
constexpr int32_t kPathAtGem = 101;

constexpr int32_t kInstanceEat = 45;
constexpr int32_t kInstanceEntrance = 46;
constexpr int32_t kInstanceFinal = 47;
constexpr int32_t kInstanceReaction = 54;
constexpr int32_t kInstanceAppear = 59;

constexpr int32_t kEffectFadeOut = 30;
constexpr int32_t kEffectVanish = 122;
constexpr int32_t kEffectArrive = 126;
constexpr int32_t kEffectEnd = 258;
constexpr int32_t kMeshPointEnd = 8000;

constexpr int32_t kSampleEntrance = 300;
constexpr int32_t kSampleChickenCaught = 273;
constexpr int32_t kSampleEatChicken = 803;
constexpr int32_t kSampleArrive = 813;
constexpr int32_t kSampleAtGem = 814;

constexpr uint8_t kObjectChicken = 9;
constexpr int32_t kObjectStateHeld = 8;
constexpr int32_t kChickenRings = 4;
constexpr int32_t kMoveToGem = 38;
constexpr int32_t kGemSeconds = 13;
constexpr int32_t kLandedWaitTurns = 12;
constexpr int32_t kFadeOpaque = 255;
constexpr int32_t kFadeOutStep = 64;
constexpr int32_t kAppearFadeStep = 16;
constexpr int32_t kFadeInStep = 32;
// The camera is left to the machine: the sequence waits these turns for it
// instead of asking it, so every machine and a headless run go on alike.
constexpr int32_t kCameraWaitTurns = 3;

// The job data of these states. The fade lives here, in the saved state
// record, because it decides when a state goes on; the render info's tint
// alpha (not saved) only shows it. The arrival turn at the gem is the
// final instance's start, kept here because the instance record is cleared
// when the instance ends.
constexpr int32_t kFade = StateData::kJobFieldsStart;              // 8-bit
constexpr int32_t kArrivedAt = StateData::kJobFieldsStart + 4;     // game turn

CPlayer* OwnerOf(const CCreature& c) { return c.GetOwner(); }

void RunCommand(CWorld& world, uint16_t player, int32_t type, int32_t p1, int32_t p2, int32_t p3)
{
    PlayerCommand command;
    command.Type = type;
    command.Param1 = p1;
    command.Param2 = p2;
    command.Param3 = p3;
    command.Player = player;
    world.ExecuteCommand(command);
}

// A sample of the reaper's bank at its position that it does not keep.
void PlayLoose(const CCreature& c, int32_t sample)
{
    CSoundSystemInterface* sound = GetSoundSystem();
    if (!sound || !c.TypeData || !c.TypeData->SoundBank)
        return;
    const int32_t at[3] = {c.Position.x, c.Position.y, c.Position.z};
    sound->PlaySoundAt(0, c.TypeData->SoundBank, sample, at);
}

void SetFade(CState& state, CCreature& c, int32_t fade)
{
    state.Data.SetU8(kFade, uint8_t(fade));
    c.RenderInfo.Tint[3] = uint8_t(fade);
}

void EnableFade(CCreature& c, bool on)
{
    if (on)
        c.RenderInfo.DrawFlags[2] |= kDrawAlphaEnabled;
    else
        c.RenderInfo.DrawFlags[2] &= uint8_t(~kDrawAlphaEnabled);
}

bool InstanceRuns(const CCreature& c) { return c.IsInstanceActive() != 0; }

// The live thing a tag names, or null.
CThing* LiveThing(uint16_t tag)
{
    if (tag == 0 || !IsTagAlive(tag))
        return nullptr;
    CThing* thing = TagCast<CThing>(ThingTagTable[tag]);
    return thing && !thing->IsDead() ? thing : nullptr;
}

MapElement* TileOf(CWorld& world, int32_t column, int32_t row)
{
    if (column < 0 || row < 0 || !world.IsTileOnMap(column, row))
        return nullptr;
    return world.Map.GetMapElement(uint32_t(column), uint32_t(row));
}

// Traps are destroyed and doors opened on a tile the walking reaper passes.
void ClearTileForReaper(CCreature& c, MapElement& tile)
{
    CThing* thing = nullptr;
    if (tile.FindThingOfKind(kThingTrap, &thing) && thing) {
        CTrap* trap = static_cast<CTrap*>(thing);
        if (!trap->Blueprint)
            trap->Kill();
    }
    thing = nullptr;
    if (tile.FindThingOfKind(kThingDoor, &thing) && thing) {
        CDoor* door = static_cast<CDoor*>(thing);
        if (!door->Blueprint) {
            if (door->PlayerId != c.PlayerId)
                CDoor::StartLockPickedTimer(door);
            else if (door->DoorLock != 0)
                CDoor::SetLocked(door, 0);
        }
    }
}

} // namespace

int32_t CCreature::ReaperFindVictim(int32_t flag)
{
    if (!TypeData || !(TypeData->TypeFlags & kCreatureTypeOneShotReaper))
        return 0;
    return ChooseSpecificTarget(flag);
}

// --- The won sequence ---

// State 228: fade out where the reaper stands.
template <>
int32_t CState::spJobState<228>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    CPlayer* owner = OwnerOf(c);
    if (!owner)
        return 0;
    const int32_t t = GetTurnsPerSecond();
    if (!(owner->PlayerFlags & kPlayerFlagReaperCreatedForEndSequence)) {
        if (Age == 1) {
            c.CancelInstance();
            World->CreateEffectAt(kEffectVanish, c.PlayerId, c.Position, 0, nullptr);
            SetFade(*this, c, kFadeOpaque);
            EnableFade(c, true);
        } else if (Age > t) {
            const int32_t fade = Data.U8(kFade);
            SetFade(*this, c, fade < kFadeOutStep ? 0 : fade - kFadeOutStep);
            EnableFade(c, true);
        }
        if (Age == t)
            World->CreateEffectAt(kEffectFadeOut, c.PlayerId, c.Position, int16_t(c.Angle), nullptr);
    }
    if (int64_t(Age) < int64_t(t) * 2)
        return 1;
    c.RenderInfo.StateByte &= uint8_t(~kRenderVisible);
    RunCommand(*World, c.PlayerId, kCommandCameraPath, kPathGem, owner->GemX, owner->GemY);
    SetState(kStateWonCamera);
    return 1;
}

// State 229: the camera goes to the entrance after a few turns.
template <>
int32_t CState::spJobState<229>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    CPlayer* owner = OwnerOf(c);
    if (!owner)
        return 0;
    if (Age > kCameraWaitTurns) {
        const int32_t column = owner->HornyWorldEntrancePosition[0] >> 12;
        const int32_t row = owner->HornyWorldEntrancePosition[1] >> 12;
        RunCommand(*World, c.PlayerId, kCommandLookAtTile, int32_t(uint32_t(row) * 65536u + uint32_t(column)), 0, 0);
        SetState(kStateWonAppear);
    }
    return 1;
}

// State 230: appear at the owner's world entrance (the camera counts as
// still).
template <>
int32_t CState::spJobState<230>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    CPlayer* owner = OwnerOf(c);
    if (!owner)
        return 0;
    if (Age == 1) {
        const CFixedVector entrance{owner->HornyWorldEntrancePosition[0], owner->HornyWorldEntrancePosition[1],
                                    owner->HornyWorldEntrancePosition[2]};
        // An entrance off the map (a damaged save) is no place to go.
        if (!TileOf(*World, entrance.x >> 12, entrance.y >> 12))
            return 0;
        c.Flags2 &= ~kCreatureReaperComplete;
        c.MoveTo(entrance);
        World->CreateEffectAt(kEffectArrive, c.PlayerId, c.Position, 0, nullptr);
        PlayLoose(c, kSampleArrive);
        RunCommand(*World, c.PlayerId, kCommandCameraPath, kPathEntrance, c.Position.x >> 12, c.Position.y >> 12);
        RunCommand(*World, c.PlayerId, kCommandFollowThing, c.TagId, 0, 0);
        c.StartInstanceWithPlayCount(kInstanceAppear, 1);
        c.RenderInfo.StateByte |= kRenderVisible;
        EnableFade(c, true);
        SetFade(*this, c, 0);
        return 1;
    }
    const int32_t fade = Data.U8(kFade);
    if (fade < kFadeOpaque)
        SetFade(*this, c, std::min(kFadeOpaque, fade + kAppearFadeStep));
    if (InstanceRuns(c))
        return 1;
    SetFade(*this, c, kFadeOpaque);
    EnableFade(c, false);
    SetState(kStateWonEntrance);
    return 1;
}

// State 231: the entrance instance.
template <>
int32_t CState::spJobState<231>()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    if (Age == 1) {
        c.StartInstanceWithPlayCount(kInstanceEntrance, 1);
        PlayLoose(c, kSampleEntrance);
    } else if (!InstanceRuns(c)) {
        SetState(kStateWonPlan);
    }
    return 1;
}

// State 232: plan the walk to the gem; tried again every turn until a
// path is found.
template <>
int32_t CState::spJobState<232>()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    CPlayer* owner = OwnerOf(c);
    CThing* gem = owner ? LiveThing(owner->GemId) : nullptr;
    if (!gem || gem->Type != kThingObject)
        return 0;
    const CFixedVector target{gem->Position.x, gem->Position.y, 0};
    if (!IsPositionUnblocked(target) || !c.Pilot.PlanPathTo(&c, target, kMoveToGem))
        return 1;
    if (!SetState(kStateWonWalk))
        return 1;
    // The fields a walk keeps (as InitMovementToPosition fills them for the
    // movement state): the target, no failed moves, the arrival state.
    auto put = [this](int32_t offset, int32_t value) {
        for (int32_t i = 0; i < 4; ++i)
            UtilityStateData[offset + i] = uint8_t(uint32_t(value) >> (8 * i));
    };
    put(0, target.x);
    put(4, target.y);
    put(8, 0);
    UtilityNewState = kStateWonAtGem;
    c.MoveFromWorkCounter = 0;
    return 1;
}

// State 234: walk to the gem, destroying traps and opening doors on and
// beside the way.
template <>
int32_t CState::spJobState<234>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    const int32_t column = c.Position.x >> 12;
    const int32_t row = c.Position.y >> 12;
    const int32_t around[5][2] = {{column - 1, row}, {column, row - 1}, {column, row}, {column, row + 1},
                                  {column + 1, row}};
    for (const auto& at : around)
        if (MapElement* tile = TileOf(*World, at[0], at[1]))
            ClearTileForReaper(c, *tile);
    const int32_t result = spMoveTo();
    if (MapElement* tile = TileOf(*World, c.Position.x >> 12, c.Position.y >> 12))
        tile->MarkChanged();
    return result;
}

// State 233: at the gem; the reaper stays here until the level ends.
template <>
int32_t CState::spJobState<233>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    CPlayer* owner = OwnerOf(c);
    if (!owner)
        return 0;
    if (Age == 1) {
        c.Angle = 1024;
        RunCommand(*World, c.PlayerId, kCommandFollowThing, 0, 0, 0);
        RunCommand(*World, c.PlayerId, kCommandCameraPath, kPathAtGem, c.Position.x >> 12, c.Position.y >> 12);
        RunCommand(*World, c.PlayerId, kCommandEndView, 0, 0, 0);
        c.StartInstanceWithPlayCount(kInstanceFinal, 1);
        Data.SetI32(kArrivedAt, int32_t(World->GetGameTurn()));
        c.RenderInfo.FlagBits |= kRenderStopLooping;
        if (CThing* gem = LiveThing(owner->GemId); gem && gem->Type == kThingObject)
            gem->Kill();
        Data.SetI32(StateData::kReaperEffectShown, 0);
        c.PlaySample(kSampleAtGem);
        return 1;
    }
    if (Data.I32(StateData::kReaperEffectShown) == 0) {
        --Age;
        const int64_t due = int64_t(Data.I32(kArrivedAt)) + int64_t(kGemSeconds) * GetTurnsPerSecond();
        if (int64_t(World->GetGameTurn()) > due) {
            c.Flags2 |= kCreatureReaperComplete;
            CEngineInterface* engine = World->GameManager ? World->GameManager->Engine : nullptr;
            CFixedVector point;
            int32_t count = 0;
            if (engine && engine->GetThingMeshPoint(&c.RenderInfo, kMeshPointEnd, &point, &count))
                World->CreateEffectAt(kEffectEnd, c.PlayerId, point, 0, nullptr);
            Data.SetI32(StateData::kReaperEffectShown, 1);
        }
    }
    if (Data.I32(StateData::kReaperEffectShown) == 1 && InitiatedEndOfLevelGems == 0) {
        if (CPlayerInterface* ui = World->GameManager ? World->GameManager->PlayerInterface : nullptr)
            ui->OpenRewardWindow();
        InitiatedEndOfLevelGems = 1;
    }
    return 1;
}

// --- The loose reaper ---

// State 235: landed from the hand.
template <>
int32_t CState::spJobState<235>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    c.Flags2 &= ~kCreatureReaperComplete;
    if (Age == 1)
        World->CreateEffectAt(kEffectArrive, c.PlayerId, c.Position, 0, nullptr);
    else if (Age < kLandedWaitTurns)
        return 1;
    c.PlaySample(kSampleArrive);
    SetState(kStateFadeIn);
    return 1;
}

// State 236: fade in.
template <>
int32_t CState::spJobState<236>()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    if (Age == 1) {
        SetFade(*this, c, 0);
        c.RenderInfo.StateByte |= kRenderVisible;
    }
    const int32_t fade = Data.U8(kFade);
    if (fade == kFadeOpaque) {
        c.RenderInfo.Tint[3] = uint8_t(kFadeOpaque);
        EnableFade(c, false);
        SetState(kStateEntrance);
        return 1;
    }
    EnableFade(c, true);
    SetFade(*this, c, std::min(kFadeOpaque, fade + kFadeInStep));
    return 1;
}

// State 237: the entrance instance, then the reaper fights.
template <>
int32_t CState::spJobState<237>()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    if (Age == 1) {
        c.StartInstance(kInstanceEntrance, 0, 0, 0);
        c.PlaySample(kSampleEntrance);
    } else if (!InstanceRuns(c)) {
        c.SetFighter(1);
        c.SetFlagsBit3(1);
        SetState(kStateChoose);
    }
    return 1;
}

// State 238: attack, hunt chickens or vanish.
template <>
int32_t CState::spJobState<238>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    c.SetFighter(1);
    c.SetFlagsBit3(1);
    if (InstanceRuns(c))
        return 1;
    if (Random(3, &World->GameSeed, kSource, __LINE__) != 0) {
        if (!c.ReaperFindVictim(1)) {
            // Nothing to attack: an order left from before must not draw
            // the vanishing reaper back into a fight.
            c.StopAttackingSpecificCreature();
            SetState(kStateVanishing);
        }
    } else {
        SetState(kStateChickens);
    }
    return 1;
}

// State 239: walk to a chicken nearby, or wander.
template <>
int32_t CState::spJobState<239>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    const int32_t column = c.Position.x >> 12;
    const int32_t row = c.Position.y >> 12;
    if (Random(2, &World->GameSeed, kSource, __LINE__) != 0) {
        CObject* chicken = nullptr;
        const MapElement* tile = TileOf(*World, column, row);
        if (tile && tile->FindObjectOfTypeNearby(kObjectChicken, &chicken, kChickenRings) && chicken &&
            InitMovementToPosition(chicken->Position.x, chicken->Position.y, kStateEatChicken, 0)) {
            chicken->SetStayThere(1);
            chicken->SetState(kObjectStateHeld);
            return 1;
        }
    }
    int32_t n = int32_t(Random(4, &World->GameSeed, kSource, __LINE__)) + 4;
    CFixedVector point = c.Position;
    bool found = false;
    while (n > 0 && !found) {
        CFixedVector free;
        if (c.FindFreePositionNear(free, n)) {
            point = free;
            found = true;
        } else {
            --n;
        }
    }
    const uint32_t k = Random(9, &World->GameSeed, kSource, __LINE__);
    const int32_t x = (point.x >> 12) * 4096 + kNinePointOffsets[k % 3];
    const int32_t y = (point.y >> 12) * 4096 + kNinePointOffsets[k / 3];
    if (!InitMovementToPosition(x, y, kStateChoose, 0))
        SetState(kStateChoose);
    return 1;
}

// State 240: eat the chicken on the reaper's tile.
template <>
int32_t CState::spJobState<240>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    CObject* chicken = nullptr;
    if (const MapElement* tile = TileOf(*World, c.Position.x >> 12, c.Position.y >> 12))
        tile->FindObjectOfType(kObjectChicken, &chicken);
    if (Age == 1) {
        if (!chicken) {
            SetState(kStateChoose);
            return 1;
        }
        if (CSoundSystemInterface* sound = GetSoundSystem()) {
            const int32_t at[3] = {chicken->Position.x, chicken->Position.y, chicken->Position.z};
            if (c.TypeData && c.TypeData->SoundBank)
                c.SoundHandle = sound->PlaySoundAt(c.SoundHandle, c.TypeData->SoundBank, kSampleEatChicken, at);
            if (chicken->TypeData && chicken->TypeData->SoundBank)
                chicken->SoundHandle =
                    sound->PlaySoundAt(chicken->SoundHandle, chicken->TypeData->SoundBank, kSampleChickenCaught, at);
        }
        return 1;
    }
    if (InstanceRuns(c))
        return 1;
    if (chicken) {
        if (chicken->TypeData && chicken->TypeData->EffectId != 0)
            World->CreateEffectAt(chicken->TypeData->EffectId, chicken->PlayerId, chicken->Position,
                                  int16_t(chicken->Angle), nullptr);
        if (Random(3, &World->GameSeed, kSource, __LINE__) == 0)
            c.StartInstanceWithPlayCount(kInstanceEat, 1, chicken->TagId);
    } else {
        SetState(Random(3, &World->GameSeed, kSource, __LINE__) != 0 ? kStateChickens : kStateChoose);
    }
    return 1;
}

// --- Reactions to the reaper ---

namespace {

// States 258 and 262: look at LastReactionTarget and react while the line
// to it is clear.
int32_t ReactToTarget(CState& state, bool turnTowards)
{
    if (!state.Creature || !state.World)
        return 0;
    CCreature& c = *state.Creature;
    CThing* target = LiveThing(c.LastReactionTarget);
    if (!target || target->Type != kThingCreature)
        return 0;
    if (InstanceRuns(c)) {
        if (turnTowards) {
            c.RenderInfo.FlagBits |= kRenderStopLooping;
            // 64-bit differences: far-apart points must not wrap.
            const int64_t dx = int64_t(target->Position.x) - c.Position.x;
            const int64_t dy = int64_t(target->Position.y) - c.Position.y;
            c.TurnToAngle(IntArcTan2(int32_t(std::clamp<int64_t>(dx, INT32_MIN, INT32_MAX)),
                                     int32_t(std::clamp<int64_t>(dy, INT32_MIN, INT32_MAX))) &
                          2047);
        }
        return 1;
    }
    if (!state.World->Map.IsLineClear(c.Position, target->Position, 0, 1))
        return 0;
    c.StartInstance(kInstanceReaction, 0, 0, 0);
    c.Pilot.Stop(&c);
    return 1;
}

} // namespace

template <>
int32_t CState::spJobState<258>()
{
    return ReactToTarget(*this, true);
}

template <>
int32_t CState::spJobState<262>()
{
    return ReactToTarget(*this, false);
}
