// The combat, spell and other instances' handlers. Each answers 0 (the
// instance is over) until its rule is built.
#include "game/creatures/Creature.h"

int32_t CCreature::InstanceWaitFiveTurns()
{
    return 0;
}

int32_t CCreature::InstanceCastSpell()
{
    return 0;
}

int32_t CCreature::InstanceCastSpellPossessed()
{
    return 0;
}

int32_t CCreature::InstanceRangedAttack()
{
    return 0;
}

int32_t CCreature::InstanceMeleeAttack()
{
    return 0;
}

int32_t CCreature::InstanceInHandSound()
{
    return 0;
}

int32_t CCreature::InstanceHitDevice()
{
    return 0;
}

int32_t CCreature::InstanceManufactureStrike()
{
    return 0;
}

int32_t CCreature::InstanceTorture()
{
    return 0;
}

int32_t CCreature::InstanceTurnTowardsTarget()
{
    return 0;
}

int32_t CCreature::InstanceDestroyObjectLater()
{
    return 0;
}

int32_t CCreature::InstancePrayHeal()
{
    return 0;
}

int32_t CCreature::InstanceKnockedDown()
{
    return 0;
}

int32_t CCreature::InstanceJumpToTarget()
{
    return 0;
}

int32_t CCreature::InstanceShowAfterOneTurn()
{
    return 0;
}

int32_t CCreature::InstanceDelayedEffect()
{
    return 0;
}

int32_t CCreature::InstanceTypeSpecialEffect()
{
    return 0;
}
