#pragma once
// The template helpers of FightSupport.h.
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/world/World.h"

namespace fight {

template <class Visit>
void ForEachCreatureOfEveryPlayer(Visit&& visit)
{
    CWorld* world = World();
    if (!world)
        return;
    WalkTagList<CPlayer>(world->Players.AllocatedList, &CPlayer::PlayerManagerNode, [&](CPlayer* player) {
        WalkTagList<CThing>(player->ThingsOwnedList[kThingCreature], &CThing::PlayerNode,
                            [&](CThing* thing) { visit(*static_cast<CCreature*>(thing)); });
    });
}

} // namespace fight
