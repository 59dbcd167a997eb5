// The frame of the worker jobs: the entry state 11, the idle state 12, the
// group's exit handler that gives a held place back, the worker's move with
// its spell use and teleport (states 51 and 52), and the two states that end
// a worker (49 and 273).
//
// Positions in world units (4096 a tile); game turns.
#include <cstdlib>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/jobs/JobStates.h"
#include "game/players/Player.h"
#include "game/world/CreatureSpellType.h"
#include "game/world/World.h"
#include "library/Random.h"

namespace {

constexpr int32_t kStateFindWork = 10;
constexpr int32_t kStateVanish = 51;
constexpr int32_t kStateReappear = 52;
constexpr int32_t kStateWanderNearby = 87;
constexpr int32_t kStateWalkToHeart = 273;

constexpr int32_t kInstanceIdleFirst = 43;
constexpr int32_t kInstanceIdleSecond = 44;
constexpr int32_t kInstanceVanish = 60;
constexpr int32_t kInstanceReappear = 61;
constexpr int32_t kEffectVanish = 321;
constexpr int32_t kEffectReappear = 322;
constexpr int32_t kSampleVanish = 835;
constexpr int32_t kSampleReappear = 834;

// Creature spell flag word bits the worker's move reads.
constexpr uint32_t kSpellTeleport = 0x20;
constexpr uint32_t kSpellSpeed = 0x40;

// The next idle animation waits this many turns after a stroll.
constexpr int32_t kIdleAnimationWait = 32;

// The task type whose place a state holds, and whether the place is
// [surface][slot], [surface][0] or [0][0].
enum class PlaceKind { None, SurfaceSlot, SurfaceZero, Zero };

struct HeldPlace {
    int32_t Type;
    int32_t AlternativeType;   // 0 = none
    PlaceKind Kind;
};

HeldPlace PlaceOfState(int32_t state)
{
    switch (state) {
    case 13: case 14: return {1, 0, PlaceKind::SurfaceSlot};
    case 15: case 16: case 17: case 18: case 19: case 20: return {3, 14, PlaceKind::Zero};
    case 21: case 22: return {6, 0, PlaceKind::SurfaceZero};
    case 23: case 24: return {16, 0, PlaceKind::SurfaceZero};
    case 25: case 26: return {2, 0, PlaceKind::SurfaceSlot};
    case 27: return {7, 0, PlaceKind::Zero};
    case 30: return {8, 0, PlaceKind::Zero};
    case 34: case 35: return {9, 0, PlaceKind::Zero};
    case 36: case 37: return {10, 0, PlaceKind::Zero};
    case 38: case 39: return {11, 0, PlaceKind::SurfaceSlot};
    case 40: case 41: return {12, 0, PlaceKind::Zero};
    case 42: return {13, 0, PlaceKind::Zero};
    default: return {0, 0, PlaceKind::None};
    }
}

} // namespace

// The worker's place in its task goes back, only when the word still names
// this worker and the task still lies at the job tile: task ids are reused
// slots, so a type test alone would free a place of an unrelated task.
void CState::ImpClearPlace(int32_t type, int32_t slot, int32_t field)
{
    TaskStack* tasks = ImpTasks();
    if (!tasks || !Creature || slot < 0 || slot > 3 || field < 0 || field > 2)
        return;
    WorkerTask task;
    if (!tasks->GetTask(ImpTaskID, &task) || task.Type != type || task.X != ImpTaskPositionX ||
        task.Y != ImpTaskPositionY)
        return;
    if (tasks->GetTaskWorker(ImpTaskID, slot, field) != Creature->TagId)
        return;
    tasks->SetTaskWorker(ImpTaskID, slot, field, 0);
}

int32_t CState::ImpReleaseTask()
{
    if (!Creature)
        return 1;
    CCreature& c = *Creature;
    if (c.IsInstanceActive())
        c.CancelInstance();
    const int32_t state = CurrentState == 6 || CurrentState == 7 ? UtilityNewState : CurrentState;
    if (c.CarryingId != 0)
        c.PutDownThing();
    if (c.DraggingId != 0)
        c.StopDragging();
    const HeldPlace held = PlaceOfState(state);
    // While a saved game is read the creatures are replaced by their saved
    // copies: the task stack keeps the places as saved.
    const bool reading = World && (World->Status & kWorldReadingSavedGame) != 0;
    if (held.Kind != PlaceKind::None && ImpTaskID != 0 && !reading) {
        TaskStack* tasks = ImpTasks();
        int32_t type = held.Type;
        if (tasks && held.AlternativeType != 0 && !tasks->IsTaskOfType(ImpTaskID, type))
            type = held.AlternativeType;
        if (tasks && tasks->IsTaskOfType(ImpTaskID, type)) {
            switch (held.Kind) {
            case PlaceKind::SurfaceSlot: ImpClearPlace(type, ImpTaskSurface, ImpTaskSlot); break;
            case PlaceKind::SurfaceZero: ImpClearPlace(type, ImpTaskSurface, 0); break;
            default: ImpClearPlace(type, 0, 0); break;
            }
        }
    }
    if (state == 43 || state == 44 || state == 46 || state == 49) {
        c.SetFlagsBit(3, 1);
        c.SetFighter(1);
    }
    return 1;
}

int32_t CState::ImpMoveTo(const CFixedVector& target, int32_t arrival, int32_t flags, int32_t noTeleport)
{
    if (!Creature || !World || !Creature->TypeData)
        return 0;
    CCreature& c = *Creature;
    const int32_t now = int32_t(CurrentTurn());
    int32_t teleportSlot = -1;
    for (int32_t i = 0; i < 3; ++i) {
        const CreatureSpellSlot& slot = c.TypeData->SpellSlots[i];
        if (slot.SpellId == 0 || c.Level < slot.LevelNeeded || !c.IsSpellReady(i))
            continue;
        const CreatureSpellType* spell = World->GetCreatureSpellType(slot.SpellId);
        if (!spell)
            continue;
        if (spell->Values[0] & kSpellTeleport) {
            teleportSlot = i;
            break;
        }
        if (spell->Values[0] & kSpellSpeed) {
            c.TimeLastFiredSpell[i] = now;
            const int32_t speed = spell->Values16[0];
            c.ChangeSpeedTemporarily(speed, spell->Values16[1]);
            if (speed > 100)
                c.SpeedBlurTimer = uint16_t(speed);
        }
    }
    const int32_t dx = std::abs((target.x >> 12) - (c.Position.x >> 12));
    const int32_t dy = std::abs((target.y >> 12) - (c.Position.y >> 12));
    if (teleportSlot >= 0 && noTeleport == 0 && (dx > 2 || dy > 2) && CanMoveToPosition(target, flags)) {
        UtilityNewState = arrival;
        if (SetState(kCreatureStateIdle)) {
            c.SetFlagsBit(3, 0);
            c.SetFighter(0);
            c.TimeLastFiredSpell[teleportSlot] = now;
            if (!c.StartInstanceAt(kInstanceVanish, target, 0, 0, 0))
                return 0;
            // Entering state 1 put UtilityNewState back; the arrival state
            // travels with the teleport.
            UtilityNewState = arrival;
            if (!SetState(kStateVanish))
                return 0;
            UtilityNewState = arrival;
            World->CreateEffectAt(kEffectVanish, c.PlayerId, c.Position, 0, nullptr);
            c.PlaySample(kSampleVanish);
            return 1;
        }
    }
    return InitMovementToPosition(target.x, target.y, arrival, flags);
}

// Start deciding after a drop or an interruption.
template <>
int32_t CState::spJobState<11>()
{
    if (!Creature)
        return 0;
    Creature->Idle = 0;
    if (!SetState(kStateFindWork))
        return 0;
    LastTaskType = 0;
    JustDropped = 1;
    ScanningJob = 0;
    return 1;
}

// Idle: stroll and play idle animations until the idle timer runs out.
template <>
int32_t CState::spJobState<12>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    c.Idle = 1;
    if (c.IsInstanceActive())
        return 1;
    if (int64_t(CurrentTurn()) < int64_t(DataTimerTick)) {
        if (Data.GetIdleActionTurn() != 0) {
            const uint32_t draw = Random(100, &World->GameSeed, "WorkerCycle", __LINE__);
            if (draw >= 25) {
                const int32_t instance = draw < 75 ? kInstanceIdleFirst : kInstanceIdleSecond;
                if (c.HasInstanceAnimation(instance)) {
                    c.StartInstanceWithPlayCount(instance, 1);
                    Data.SetIdleActionTurn(0);
                    return 1;
                }
            }
        }
        if (SetState(kStateWanderNearby))
            Data.SetIdleActionTurn(int32_t(CurrentTurn()) + kIdleAnimationWait);
        return 1;
    }
    if (!SetState(kStateFindWork))
        return 0;
    c.Idle = 0;
    return 1;
}

// End the worker.
template <>
int32_t CState::spJobState<49>()
{
    if (Creature)
        Creature->Kill();
    return 1;
}

// Vanished: reappear once the vanishing has played.
template <>
int32_t CState::spJobState<51>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    if (c.IsInstanceActive())
        return 1;
    if (!c.StartInstance(kInstanceReappear, 0, 0, 0))
        return 0;
    const int32_t arrival = UtilityNewState;
    if (!SetState(kStateReappear))
        return 0;
    UtilityNewState = arrival;
    World->CreateEffectAt(kEffectReappear, c.PlayerId, c.Position, 0, nullptr);
    c.PlaySample(kSampleReappear);
    return 1;
}

// Reappeared: go on in the arrival state of the move.
template <>
int32_t CState::spJobState<52>()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    if (c.IsInstanceActive())
        return 1;
    c.SetFlagsBit(3, 1);
    c.SetFighter(1);
    return SetState(UtilityNewState);
}

// Walk to the heart, losing one health a turn.
template <>
int32_t CState::spJobState<273>()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    c.ChangeHealth(-1, c.PlayerId, 0);
    uint16_t column = 1, row = 1;
    if (CPlayer* owner = c.GetOwner())
        owner->GetDungeonHeartPosition(&column, &row);
    InitMovementToPosition(column * 4096 + 6144, row * 4096 + 6144, kStateWalkToHeart, 0);
    return 1;
}
