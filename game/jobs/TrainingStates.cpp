// Training: a creature below the training room's top level walks to a
// training room its player can pay for, chooses a dummy or a sparring post,
// walks to it and strikes it, then chooses again; the training group grants
// the experience and takes the fee. Outside the group experience decays.
//
// Positions in world units (4096 a tile); angles in 2048ths of a turn.
#include <cstdint>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/jobs/JobStates.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/Object.h"
#include "game/world/GlobalVariables.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/Random.h"
#include "library/SineTable.h"
#include "sound/SoundSystem.h"

namespace {

constexpr int32_t kStateChooseObject = 108;
constexpr int32_t kStateTooExperienced = 110;
constexpr int32_t kStateStrike = 111;
constexpr int32_t kStateStriking = 112;
constexpr int32_t kGroupTraining = 13;
constexpr uint8_t kRoomTraining = 7;
constexpr uint8_t kDummy = 14;
constexpr uint8_t kPost = 29;
constexpr int32_t kInstanceStrike = 30;
constexpr int32_t kInstanceSpar = 31;
constexpr int32_t kInstanceTooExperienced = 44;
constexpr int32_t kAnimationStrikeDummy = 5;
constexpr int32_t kAnimationAttackPost = 6;
constexpr int32_t kSampleStrike = 211;
constexpr uint8_t kNoAttack = 255;
constexpr int64_t kHalfTile = 2047;

constexpr int32_t kVarTopLevel = 126;       // 8-bit
constexpr int32_t kVarDecay = 132;          // signed 16-bit, experience per turn
constexpr int32_t kVarFee = 149;            // signed 16-bit, gold per second (negative)
constexpr int32_t kVarPitLevel = 192;       // 8-bit

// The job data of the training states.
constexpr int32_t kTargetX = StateData::kJobFieldsStart;
constexpr int32_t kTargetY = StateData::kJobFieldsStart + 4;
constexpr int32_t kLastX = StateData::kJobFieldsStart + 8;
constexpr int32_t kLastY = StateData::kJobFieldsStart + 12;

const GlobalVariables& Globals()
{
    static const GlobalVariables kNone{};
    const GlobalVariables* globals = GetGlobalVariables();
    return globals ? *globals : kNone;
}

int32_t TopLevel()
{
    return Globals().GetU8(kVarTopLevel);
}

// Money may be a debt: compared signed against the fee of a second.
bool CanPayFee(const CPlayer* owner)
{
    return owner && int64_t(owner->Money) >= -int64_t(Globals().GetI16(kVarFee));
}

CRoom* OwnTrainingRoomUnder(CWorld* world, const CCreature& c)
{
    MapElement* under = world ? world->GetMapElementAtPoint(c.Position) : nullptr;
    if (!under || !under->IsPlayersRoomOfType(kRoomTraining, c.PlayerId, 0))
        return nullptr;
    return under->GetRoom();
}

CObject* TrainingObjectAt(CWorld* world, const CFixedVector& point)
{
    MapElement* tile = world ? world->GetMapElementAtPoint(point) : nullptr;
    CObject* object = nullptr;
    if (tile && tile->FindObjectOfType(kPost, &object) && object)
        return object;
    object = nullptr;
    if (tile && tile->FindObjectOfType(kDummy, &object) && object)
        return object;
    return nullptr;
}

} // namespace

void CCreature::DecayExperience()
{
    if (State.GetGroup() == kGroupTraining)
        return;
    AddExperienceCapped(-int32_t(Globals().GetI16(kVarDecay)));
}

int32_t CState::TryJobTrain()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    CPlayer* owner = c.GetOwner();
    const int32_t top = TopLevel();
    if (CanPayFee(owner) && c.Level < top) {
        CRoom* room = nullptr;
        if (owner->FindTrainingRoom(c.Position, &room, &c) && room &&
            CreatureInitMovement(room, kStateChooseObject, kMoveCheckAllDoors))
            return 1;
    } else if (owner && c.Level >= top && c.Level < Globals().GetU8(kVarPitLevel)) {
        CRoom* pit = nullptr;
        owner->FindCombatPitToTrain(c.Position, &pit, &c);
    }
    return 0;
}

// State 108: choose a training object and walk to it.
template <>
int32_t CState::spJobState<108>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    c.StopNavigation();
    if (c.Level >= TopLevel())
        return c.StartInstanceWithPlayCount(kInstanceTooExperienced, 1) && SetState(kStateTooExperienced) ? 1 : 0;
    CRoom* room = OwnTrainingRoomUnder(World, c);
    if (!CanPayFee(c.GetOwner()) || !room)
        return 1;
    CObject* object = nullptr;
    CFixedVector target;
    if (room->ChooseTrainingTarget(&c, &object, 100) && object) {
        Data.SetI32(kTargetX, object->Position.x);
        Data.SetI32(kTargetY, object->Position.y);
        target = object->Position;
        if (object->TypeId == kDummy) {
            const int32_t a = int32_t(Random(2048, &World->GameSeed, "TrainingStates", __LINE__));
            target.x += int32_t((CosineOf(a) * kHalfTile) >> 16);
            target.y += int32_t((SineOf(a) * kHalfTile) >> 16);
        } else if (object->TypeId == kPost) {
            MapElement* tile = nullptr;
            if (room->ChooseTrainingTile(&c, object->Position, &tile, 100) && tile)
                target = CFixedVector{tile->GetColumn() * 4096 + 2048, tile->GetRow() * 4096 + 2048, 0};
        }
    } else {
        room->GetRandomTilePosition(&target);
        // A quarter tile in a random direction: the full 16.16 values.
        const int32_t a = int32_t(Random(2048, &World->GameSeed, "TrainingStates", __LINE__));
        target.x += CosineOf(a) >> 6;
        target.y += SineOf(a) >> 6;
    }
    InitMovementToPosition(target.x, target.y, kStateStrike, kMoveCheckAllDoors);
    return 1;
}

// State 109: disturbed by a room mate; then on to a random tile of the
// room, or straight back to choosing when that tile is blocked.
template <>
int32_t CState::spJobState<109>()
{
    if (!Creature || !World)
        return 0;
    if (SpurRoomMate())
        return 1;
    CCreature& c = *Creature;
    MapElement* under = World->GetMapElementAtPoint(c.Position);
    CRoom* room = under ? under->GetRoom() : nullptr;
    if (!room)
        return 1;
    CFixedVector target;
    room->GetRandomTilePosition(&target);
    MapElement* tile = World->GetMapElementAtPoint(target);
    CThing* blocker = nullptr;
    if (tile && tile->FindPlacementBlocker(&blocker))
        SetState(kStateChooseObject);
    else
        InitMovementToPosition(target.x, target.y, kStateChooseObject, 0);
    return 1;
}

// State 110: too experienced: wait while the action plays.
template <>
int32_t CState::spJobState<110>()
{
    if (!Creature)
        return 0;
    return Creature->Level < TopLevel() && Creature->IsInstanceActive() ? 1 : 0;
}

// State 111: face the object and strike it.
template <>
int32_t CState::spJobState<111>()
{
    if (!Creature || !World || !Creature->TypeData)
        return 0;
    CCreature& c = *Creature;
    if (c.Level >= TopLevel())
        return 0;
    CObject* object = TrainingObjectAt(World, CFixedVector{Data.I32(kTargetX), Data.I32(kTargetY), 0});
    if (!object) {
        if (!SetState(kStateChooseObject))
            return 0;
        return c.StartInstanceWithPlayCount(kInstanceStrike, 1) ? 1 : 0;
    }
    if (c.TurnTowards(object->Position) != 0)
        return 1;
    const int32_t slot = c.ChooseTrainingAttack();
    if (slot == kNoAttack || object->TypeId == kDummy) {
        if (object->TypeId == kDummy && c.TypeData->HasAnimation(kAnimationStrikeDummy) &&
            c.StartInstanceWithPlayCount(kInstanceStrike, 1, object->TagId)) {
            SetState(kStateStriking);
            if (CSoundSystemInterface* sound = GetSoundSystem()) {
                const int32_t at[3] = {c.Position.x, c.Position.y, c.Position.z};
                c.SoundHandle = sound->PlaySoundAt(c.SoundHandle, c.TypeData->SoundBank, kSampleStrike, at);
            }
            return 1;
        }
        return 0;
    }
    if (c.TypeData->HasAnimation(kAnimationAttackPost) &&
        c.StartInstanceWithPlayCount(kInstanceSpar, 1, slot, object->TagId)) {
        c.TimeLastFiredSpell[slot] = int32_t(World->GetGameTurn());
        return SetState(kStateStriking) ? 1 : 0;
    }
    return 0;
}

// State 112: striking.
template <>
int32_t CState::spJobState<112>()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    if (c.Level >= TopLevel())
        return 0;
    if (Age > 1 && c.IsInstanceActive() && (Data.I32(kLastX) != c.Position.x || Data.I32(kLastY) != c.Position.y))
        c.CancelInstance();
    Data.SetI32(kLastX, c.Position.x);
    Data.SetI32(kLastY, c.Position.y);
    if (c.IsInstanceActive())
        return 1;
    return SetState(kStateChooseObject) ? 1 : 0;
}

// State 113: the training room changed.
template <>
int32_t CState::spJobState<113>()
{
    if (!Creature || !World)
        return 0;
    if (Age == 1)
        return 1;
    if (OwnTrainingRoomUnder(World, *Creature)) {
        SetState(kStateChooseObject);
        return 1;
    }
    return 0;
}
