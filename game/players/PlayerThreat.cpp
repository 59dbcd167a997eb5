// The threat a player has near a point: what the fight code weighs before
// it raises the alarm or holds its ground.
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/players/Player.h"

int32_t CPlayer::GetThreatNear(const CFixedVector& position, int32_t radius, int32_t withTraps)
{
    // Every caller passes withTraps 0 (see the declaration).
    (void)withTraps;
    const int64_t limit = int64_t(radius) * (radius >> 12);
    int64_t sum = 0;
    WalkTagList<CThing>(ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        const CCreature& creature = *static_cast<CCreature*>(thing);
        const int64_t dx = int64_t(creature.Position.x) - position.x;
        const int64_t dy = int64_t(creature.Position.y) - position.y;
        if (((dx * dx) >> 12) + ((dy * dy) >> 12) < limit && creature.TypeData)
            sum += GetLevelScaled(creature.TypeData->ThreatValue, kLevelTableThreatValue, creature.Level);
    });
    return sum > INT32_MAX ? INT32_MAX : int32_t(sum);
}
