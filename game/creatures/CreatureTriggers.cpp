// The creature's trigger scope: the tree a level script hangs on one
// creature, walked with the world's one guarded walk (a chain from level
// data or a saved game may lead back to itself), the conditions and actions
// that act on the creature itself, and the creature's events. The types the
// creature scope does not handle go to its owner player's scope.
#include "game/bridge/GameMessage.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/loop/TurnPacket.h"
#include "game/players/Player.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/world/World.h"

namespace {

class CreatureTriggerScope final : public TriggerScope {
public:
    explicit CreatureTriggerScope(CCreature& creature) : m_creature(creature) {}
    int32_t EvaluateWhen(const TriggerWhen& node) override { return m_creature.TestTriggerCondition(node); }
    int32_t ExecuteAction(const TriggerAction& node) override { return m_creature.ExecuteTriggerAction(node); }

private:
    CCreature& m_creature;
};

// Engine messages of action 21: the creature is possessed in first or third
// person view (creature tag, its player's tag).
constexpr int32_t kMessagePossessFirstPerson = kMessageFirstPersonView;
constexpr int32_t kMessagePossessThirdPerson = kMessageFirstPersonViewSilent;
// The command that action 43 runs: it moves the camera of this machine and
// has no world handler.
constexpr int32_t kCommandLookAtTile = 4;
// The object a creature is handed by action 20.
constexpr uint8_t kObjectTypeTriggerGift = 28;
constexpr uint8_t kDrawCarriedByTrigger = 0x04;   // first drawing-flag byte
// Jobs whose target is the creature's own attack player.
constexpr int32_t kGoodJobAttackPlayer1 = 22;
constexpr int32_t kGoodJobAttackPlayer2 = 23;

// value x 100 / maximum for conditions 36 and 37: a maximum of 0 or less,
// or a value below 0, gives 0 (the division is unsigned, and a negative
// value would read as a huge share).
int32_t Percentage(int32_t value, int32_t maximum)
{
    if (maximum <= 0 || value < 0)
        return 0;
    const int64_t share = int64_t(value) * 100 / maximum;
    return share > INT32_MAX ? INT32_MAX : int32_t(share);
}

} // namespace

void CCreature::SetTriggerRoot(int16_t id)
{
    TriggerRoot = id;
    if (id == 0)
        return;
    CWorld* world = GetCurrentWorld();
    // An id that names no When node (level data, a saved game) keeps no
    // repeat value.
    const TriggerWhen* node = (world && id > 0) ? world->FindTriggerWhen(id) : nullptr;
    TriggerRootRepeatCount = node ? node->RepeatCount : 0;
}

void CCreature::FireTriggerEvent(int32_t eventType, int32_t, int32_t)
{
    CWorld* world = GetCurrentWorld();
    if (!world || TriggerRoot <= 0)
        return;
    CreatureTriggerScope scope(*this);
    // The world's event form visits each When node of the top chain once,
    // however the chain leads back; its key test belongs to event 53, which
    // no creature fires.
    world->FireTriggerEvents(TriggerRoot, eventType, 0, 0, scope);
}

int32_t CCreature::RunTriggerChain(int16_t firstId, uint8_t repeat)
{
    CWorld* world = GetCurrentWorld();
    if (!world || firstId == 0)
        return 0;
    CreatureTriggerScope scope(*this);
    world->WalkTriggers(firstId, repeat, scope);
    return 0;
}

int32_t CCreature::TestTriggerCondition(const TriggerWhen& node)
{
    const TriggerParams p(node);
    const int32_t op = p.Op();
    switch (node.Type) {
    case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 13: case 14:
    case 15: case 16: case 50: case 54: case 55: case 63: case 65:
        // Event types: they fire, they are never tested true.
        return 0;
    case 36:
        return CompareTriggerValues(Percentage(Health, GetMaxHealth()), op, p.v);
    case 37: {
        const int32_t maximum =
            TypeData ? GetLevelScaled(TypeData->MaxGold, kLevelTableMaxGold, Level) : 0;
        return CompareTriggerValues(Percentage(GoldHeld, maximum), op, p.v);
    }
    case 49:
        return CompareTriggerValues(Level, op, p.v);
    default: {
        CPlayer* owner = GetOwner();
        return owner ? owner->EvaluateTriggerWhen(node) : 0;
    }
    }
}

int32_t CCreature::ExecuteTriggerAction(const TriggerAction& node)
{
    const TriggerParams p(node);
    CWorld* world = GetCurrentWorld();
    switch (node.Type) {
    case 15: {
        if (PlayerId != GoodPlayerId || PrisonOwner != 0 || IsDying())
            return 1;
        const int32_t job = p.b1;
        uint16_t target = 0;
        if (job == kGoodJobAttackPlayer1 || job == kGoodJobAttackPlayer2) {
            target = GoodAttackPlayerId;
        } else if (world) {
            const CPlayer* player = world->FindLivePlayerByNumber(p.b0);
            target = player ? player->TagId : 0;
        }
        SetGoodJob(job, target, p.v);
        SetState(kCreatureStateIdle);
        return 1;
    }
    case 20: {
        ThingManager* manager = GetThingManager();
        CObject* object = nullptr;
        if (manager && manager->CreateObject(kObjectTypeTriggerGift, PlayerId, Position, &object) && object) {
            PickUpThing(object);
            object->RenderInfo.DrawFlags[0] |= kDrawCarriedByTrigger;
        }
        return 1;
    }
    case 21: {
        if (Flags & kCreaturePossessed)
            return 1;
        SetPossessed(1);
        CPlayer* owner = GetOwner();
        if (!owner)
            return 1;
        GameMessage message;
        message.Param1 = TagId;
        message.Param2 = owner->TagId;
        if (owner->PlayerFlags & kPlayerFlagThirdPersonPossess) {
            owner->SetCreaturePossessed(TagId, 0);
            message.Id = kMessagePossessThirdPerson;
        } else {
            owner->SetCreaturePossessed(TagId, 1);
            message.Id = kMessagePossessFirstPerson;
        }
        if (world)
            world->SendEngineMessage(message);
        return 1;
    }
    case 29:
        if (TypeData)
            State.HungerNeed += uint32_t(GetLevelScaled(TypeData->HungerValue, kLevelTableHungerValue, Level));
        return 1;
    case 30: {
        // Turns, wrapping as the 32-bit turn counter does.
        const int64_t until = int64_t(world ? world->GetGameTurn() : 0) + int64_t(GetTurnsPerSecond()) * node.Data1;
        TriggerShowHealthUntil = int32_t(uint32_t(uint64_t(until)));
        return 1;
    }
    case 33:
        SetMovementMode(node.Data1 != 0 ? 1 : 0);
        return 1;
    case 35:
        if (p.b0 == 0) {
            Flags &= ~kCreatureDeadBodyOnDestroy;
            Flags |= kCreatureLeaveNoTrace;
            Kill();
        } else if (p.b0 == 1) {
            State.EnterDyingState();
        }
        return 1;
    case 36:
        SetFighter(p.b0 == 1 ? 1 : 0);
        return 1;
    case 42: {
        if (!world)
            return 1;
        const uint16_t wanted = p.b0 != 0 ? 0 : TagId;
        for (int32_t i = 0; i < kLevelObjectiveCount; ++i) {
            const LevelObjective* record = world->GetLevelObjectiveForUpdate(i);
            if (!record || record->Objective != wanted)
                continue;
            if (p.b0 != 0) {
                world->SetLevelObjective(i, TagId, p.b0);
            } else {
                world->SetLevelObjective(i, 0, 0);
                Flags2 &= ~kCreatureEnteredObjectiveTile;
            }
            break;
        }
        return 1;
    }
    case 43: {
        if (!world)
            return 1;
        PlayerCommand command;
        command.Type = kCommandLookAtTile;
        command.Param1 = int32_t((uint32_t(Position.y >> 12) << 16) | (uint32_t(Position.x >> 12) & 0xFFFFu));
        command.Player = TagId;
        world->ExecuteCommand(command);
        return 1;
    }
    default: {
        CPlayer* owner = GetOwner();
        return owner ? owner->ExecuteTriggerAction(node) : 0;
    }
    }
}
