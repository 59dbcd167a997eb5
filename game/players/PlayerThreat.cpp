// The threat a player has near a point: what the fight code weighs before
// it raises the alarm or holds its ground, and what the computer player
// weighs before it reinforces, pulls out or attacks.
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/players/Player.h"
#include "game/things/Trap.h"
#include "game/things/TrapTypeData.h"

int32_t CPlayer::GetThreatNear(const CFixedVector& position, int32_t radius, int32_t withTraps)
{
    // World units. Each square is taken in 64 bits and kept to its low 32
    // bits after the shift; the sum and the limit compare in 64 bits.
    const int64_t limit = (int64_t(radius) * radius) >> 12;
    auto within = [&](const CFixedVector& at) {
        const int64_t dx = int64_t(at.x) - position.x;
        const int64_t dy = int64_t(at.y) - position.y;
        return int64_t(uint32_t((dx * dx) >> 12)) + int64_t(uint32_t((dy * dy) >> 12)) < limit;
    };
    int64_t sum = 0;
    // A creature in a hand, or otherwise off the map, is nowhere near.
    WalkTagList<CThing>(ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        const CCreature& creature = *static_cast<CCreature*>(thing);
        if ((creature.Flags & kCreatureInHand) || creature.MapWhoType == kMapWhoOffMap || !creature.TypeData)
            return;
        if (within(creature.Position))
            sum += creature.TypeData->GetThreatAtLevel(creature.Level);
    });
    // A trap short of mana for its shot threatens nobody.
    if (withTraps) {
        WalkTagList<CThing>(ThingsOwnedList[kThingTrap], &CThing::PlayerNode, [&](CThing* thing) {
            CTrap& trap = *static_cast<CTrap*>(thing);
            if (trap.TypeData && trap.GetStatus() != kTrapNoMana && within(trap.Position))
                sum += trap.TypeData->ThreatAmount;
        });
    }
    return sum > INT32_MAX ? INT32_MAX : int32_t(sum);
}
