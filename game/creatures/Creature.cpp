#include "game/creatures/Creature.h"

void CCreature::GetFightMidpoint(CFixedVector& out) const
{
    out = Position;
    if (AttackTarget == 0 || !IsTagAlive(AttackTarget))
        return;
    // The tag may name a room or a player after a bad link: only a thing
    // has a position.
    const CThing* target = dynamic_cast<const CThing*>(ThingTagTable[AttackTarget]);
    if (!target)
        return;
    // The halves are summed in 64 bits so that far-apart points do not wrap.
    out.x = int32_t((int64_t(Position.x) + target->Position.x) / 2);
    out.y = int32_t((int64_t(Position.y) + target->Position.y) / 2);
    out.z = int32_t((int64_t(Position.z) + target->Position.z) / 2);
}

void CCreature::FireTriggerEvent(int32_t) {}

void CCreature::SetTriggerRoot(int16_t id)
{
    TriggerRoot = id;
    TriggerRootRepeatCount = 0;
}

void CCreature::RevealMapAround() {}

void CCreature::LevelUp()
{
    if (Level < 10)
        ++Level;
}

void CCreature::LevelDown()
{
    if (Level > 1)
        --Level;
}

void CCreature::SetPossessed(int32_t) {}

int32_t CCreature::StartInstance(int32_t, uint16_t, int32_t, int32_t, int32_t)
{
    return 0;
}

void CCreature::CheckSneakDetection(int32_t, int32_t) {}

void CCreature::SetMovementMode(int32_t mode, int32_t)
{
    MovementMode = mode;
}

int32_t CCreature::PlanPathTo(const CFixedVector&, int32_t)
{
    return 0;
}

void CCreature::AddGold(int32_t amount)
{
    GoldHeld += amount;
}

void CCreature::SetGoodJob(int32_t job, uint16_t targetPlayer, int32_t data)
{
    GoodJob = job;
    GoodAttackPlayerId = targetPlayer;
    GoodJobData = data;
}

void CCreature::SetFlagsBit(int32_t bit, int32_t flag)
{
    if (bit < 0 || bit > 7)
        return;
    if (flag)
        FlagsByte = uint8_t(FlagsByte | (1u << bit));
    else
        FlagsByte = uint8_t(FlagsByte & ~(1u << bit));
}

int32_t CCreature::GetMinimumHealth() const
{
    return 0;
}

void CCreature::BeginDying()
{
    CreatureDying = 1;
}
