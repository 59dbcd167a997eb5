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
