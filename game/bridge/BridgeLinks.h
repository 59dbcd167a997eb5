#pragma once
// Small look-ups the bridge's frame update, command handlers and message
// handlers share: the world, live things and players by tag, and the cell
// bits those handlers write. Presentation only: nothing here changes the
// world.
#include <cstdint>

#include "game/bridge/Bridge.h"
#include "game/bridge/GameMessage.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/things/Door.h"
#include "game/things/DoorTypeData.h"
#include "game/things/Object.h"
#include "game/creatures/Creature.h"
#include "game/loop/GameManager.h"
#include "game/players/Player.h"
#include "game/things/Thing.h"
#include "game/world/Tag.h"
#include "game/world/World.h"

namespace bridgelinks {

inline CWorld* WorldOf(const CBridge& bridge)
{
    return bridge.GameManager ? bridge.GameManager->World : nullptr;
}

// The live object of a tag as a T, or null.
template <class T>
T* Live(uint16_t tag)
{
    return tag != 0 && IsTagAlive(tag) ? TagCast<T>(GetTaggedObject(tag)) : nullptr;
}

// The live creature a player possesses, or null (no player, or the tag
// names nothing alive or no creature).
inline CCreature* PossessedCreature(uint16_t playerTag)
{
    CPlayer* player = Live<CPlayer>(playerTag);
    return player ? Live<CCreature>(player->CreaturePossessed) : nullptr;
}

// The tile centre in world units, in 32 bits for any 16-bit tile.
inline int32_t TileCentre(int32_t tile)
{
    return int32_t(uint32_t(tile) * 4096u + 2048u);
}

} // namespace bridgelinks
