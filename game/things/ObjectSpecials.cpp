// Specials: the bonus boxes (object types 117 to 129 and 140) a player
// takes. The take-special command comes in a turn packet, so the creature
// it names is checked (alive, a creature, and for the transfer special the
// player's own) before anything acts on it. Walks over creature lists
// collect the tags first: the effects change the lists they walk.
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/rooms/Room.h"
#include "game/things/ObjectInternal.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "library/SineTable.h"

using namespace objectrules;

namespace {

// The tags of a player's creatures, or of every creature but the
// player's, in list order.
std::vector<uint16_t> CreatureTags(CWorld& world, const CPlayer* player, bool others)
{
    // A tag that no longer names a live creature ends the walk, so the result holds only what came
    // before it.
    std::vector<uint16_t> tags;
    uint16_t tag = world.Things.GetListHead(kThingCreature);
    for (int32_t guard = 0; tag != 0 && guard < kCreaturePoolSize; ++guard) {
        CCreature* creature = LiveCreatureOfTag(tag);
        if (!creature)
            break;
        // Keeps the player's own creatures when others is false and everyone else's when it is
        // true, allies and neutrals included.
        if ((creature->PlayerId == player->TagId) != others)
            tags.push_back(tag);
        tag = creature->TypeNode.Next;
    }
    return tags;
}

// Without the global variables every value reads as 0, so callers must cope with a zero.
uint32_t Global(int32_t id)
{
    const GlobalVariables* globals = GetGlobalVariables();
    return globals ? globals->GetU32(id) : 0;
}

void HealToFull(CCreature& creature, uint16_t player)
{
    // A creature already at or above its maximum is left as it is; nothing is taken away.
    const int32_t missing = creature.GetMaxHealth() - creature.Health;
    if (missing > 0)
        creature.ChangeHealth(missing, player, 0);
}

// Pours the gold into the player's rooms of types 1 and 5 in list order until it runs out. What
// finds no space is dropped as a pile where the box stands.
void GoldSpecial(CObject& special, CWorld& world, CPlayer& player)
{
    int64_t amount = Global(27);
    uint16_t tag = player.RoomList;
    for (int32_t guard = 0; tag != 0 && amount > 0 && guard < kTagIdCount; ++guard) {
        CRoom* room = IsTagAlive(tag) ? TagCast<CRoom>(GetTaggedObject(tag)) : nullptr;
        if (!room)
            break;
        // The tag must move on before the type test, because the continue for other room types
        // would otherwise visit the same room until the guard runs out.
        tag = room->PlayerNode.Next;
        int64_t capacity;
        if (room->TypeId == 1)
            capacity = int64_t(room->Size) * Global(24);
        else if (room->TypeId == 5)
            capacity = 16 * int64_t(Global(178));
        else
            continue;
        // Compared unsigned: a room over its capacity takes everything.
        const uint64_t space = uint64_t(capacity - room->GetGoldTally());
        // With 1000 gold and space for 300, the room takes 300 and 700 goes on to the next room;
        // with space for 1000 or more, it takes all and the loop ends.
        if (space >= uint64_t(amount)) {
            room->StoreGold(room->FirstSlab[0], room->FirstSlab[1], int32_t(amount));
            amount = 0;
        } else {
            room->StoreGold(room->FirstSlab[0], room->FirstSlab[1], int32_t(space));
            amount -= int64_t(space);
        }
    }
    // The pile takes a 32-bit amount, so a larger remainder is capped.
    if (amount > 0)
        world.Map.AddToPileAt(special.Position, int32_t(amount > INT32_MAX ? INT32_MAX : amount));
}

// Goes once round the level's creature types and returns the first with flag 1. The search stops
// when the ids come back to the first, and falls back to type 1.
uint8_t WorkerTypeId(CWorld& world)
{
    const uint8_t first = world.GetFirstCreatureTypeId();
    uint8_t id = first;
    for (int32_t guard = 0; guard < 256; ++guard) {
        const CreatureTypeData* type = world.GetCreatureType(id);
        if (type && (type->TypeFlags & 1))
            return id;
        id = world.GetNextCreatureTypeId(id);
        if (id == first)
            break;
    }
    return 1;
}

void WorkerSpecial(CWorld& world, CPlayer& player)
{
    // Only the low byte counts, so n is at most 255, and a value of 256 reads as 0 and makes no
    // workers.
    const int32_t n = uint8_t(Global(188));
    if (n == 0)
        return;   // a level without a worker count makes no workers
    // Spaces the workers evenly round a circle of 2048 steps. Five workers get a step of 409 and
    // stand at 0, 409, 818, 1227 and 1636. A zero n must have been turned away before this
    // division.
    const uint16_t step = uint16_t(2048 / n);
    const uint8_t worker = WorkerTypeId(world);
    // The centre of the heart's tile: 2048 is half of 4096.
    const int32_t cx = player.DungeonHeartPosition[0] * 4096 + 2048;
    const int32_t cy = player.DungeonHeartPosition[1] * 4096 + 2048;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t a = (i * step) & 0xFFFF;
        // With a sine scaled to 65536, as the shifts by 16 in ObjectFood.cpp imply, the shift by 3
        // gives a ring of radius 8192, two tiles.
        const CFixedVector at{cx + (SineOf(a) >> 3), cy - (CosineOf(a) >> 3), 0};
        CCreature* creature = nullptr;
        // A worker that cannot be made is skipped, and the others keep their places in the ring.
        if (!world.Things.NewCreature(worker, player.TagId, at, &creature) || !creature)
            continue;
        for (int32_t k = 0; k < 4; ++k)
            creature->LevelUp();
        creature->Angle = uint16_t(OBJECT_RANDOM(2048));
        creature->SetState(214);
    }
}

} // namespace

// Carries out the special of this box for the player. Most cases set an effect, a message and a
// sample and then break to the shared ending that presents them; a refused special or an unknown
// type returns 0 before that, so nothing is shown. creatureTag matters only to types 127 and 140.
int32_t CObject::ActivateSpecial(CPlayer* player, uint16_t creatureTag)
{
    CWorld* world = World();
    if (!player || !world)
        return 0;
    ++player->SpecialsTaken;
    int32_t effect = 0;
    int32_t message = 0;
    int32_t sample = 0;
    CCreature* victim = nullptr;
    switch (TypeId) {
    case 117:
        // Each tag is looked up again just before use, since an earlier step of the loop may have
        // ended a creature collected before.
        for (uint16_t tag : CreatureTags(*world, player, false))
            if (CCreature* c = LiveCreatureOfTag(tag)) {
                // The level goes up first so that the health added is the maximum of the new
                // level.
                c->LevelUp();
                c->ChangeHealth(c->GetMaxHealth(), player->TagId, 0);
            }
        effect = 186, message = 2, sample = 128;
        break;
    case 118:
        // The map is refreshed only where the taker is the local player.
        if (player->TagId == world->GetLocalPlayerId())
            world->Map.RefreshAll();
        effect = 188, message = 6, sample = 132;
        break;
    case 119: {
        // Goes over the player's unblocked tiles and repairs the solid tiles around each one, if
        // they are the player's or neutral.
        CMap& map = world->Map;
        for (int32_t row = 0; row < int32_t(map.Height); ++row)
            for (int32_t column = 0; column < int32_t(map.Width); ++column) {
                const MapElement* tile = ElementAt(column, row);
                if (!tile || tile->GetOwnerTag() != player->TagId || map.IsTileBlocked(column, row))
                    continue;
                for (int32_t dy = -1; dy <= 1; ++dy)
                    for (int32_t dx = -1; dx <= 1; ++dx) {
                        MapElement* wall = (dx || dy) ? ElementAt(column + dx, row + dy) : nullptr;
                        if (!wall || !wall->IsDestructibleSolid())
                            continue;
                        const uint16_t owner = wall->GetOwnerTag();
                        if (owner != player->TagId && owner != Neutral())
                            continue;
                        // Worked out anew for each visit, so a wall that borders several tiles is
                        // not given its missing health twice.
                        const int32_t missing = int32_t(wall->GetTerrain().FullHealth) - wall->Health;
                        if (missing > 0)
                            wall->ChangeHealth(&missing, player->TagId);
                    }
            }
        effect = 189, message = 7, sample = 133;
        break;
    }
    case 120: {
        CMap& map = world->Map;
        for (int32_t row = 0; row < int32_t(map.Height); ++row)
            for (int32_t column = 0; column < int32_t(map.Width); ++column) {
                MapElement* tile = ElementAt(column, row);
                if (!tile || !tile->IsDestructibleSolid() || !(tile->GetTerrain().Flags & 0x800) ||
                    !player->IsEnemyOf(tile->GetOwnerTag()))
                    continue;
                // A negative change equal to the tile's whole health, which takes it to zero. It
                // applies to enemy solid tiles whose terrain has flag 0x800.
                const int32_t amount = -int32_t(tile->Health);
                tile->ChangeHealth(&amount, player->TagId);
            }
        effect = 190, message = 8, sample = 134;
        break;
    }
    case 121:
        GoldSpecial(*this, *world, *player);
        effect = 191, message = 10, sample = 136;
        break;
    case 122: {
        const int32_t mana = int32_t(Global(28));
        player->AddMana(mana);
        player->AddOneShotManaGain(mana);
        effect = 192, message = 11, sample = 137;
        break;
    }
    case 123:
        // Reaches creatures of every other player, but acts only on types with flag 1 that are
        // able to enter state 209 now.
        for (uint16_t tag : CreatureTags(*world, player, true))
            if (CCreature* c = LiveCreatureOfTag(tag))
                if (c->TypeData && (c->TypeData->TypeFlags & 1) && c->State.CanSetState(209))
                    c->SetState(209);
        effect = 193, message = 12, sample = 138;
        break;
    case 124:
        WorkerSpecial(*world, *player);
        effect = 194, message = 13, sample = 139;
        break;
    case 125:
        for (uint16_t tag : CreatureTags(*world, player, false))
            if (CCreature* c = LiveCreatureOfTag(tag))
                c->State.Anger.ClearAll();
        effect = 195, message = 14, sample = 140;
        break;
    case 126:
        for (uint16_t tag : CreatureTags(*world, player, true))
            if (CCreature* c = LiveCreatureOfTag(tag)) {
                c->Enrage();
                c->AngrySpecialTimer = 100;
            }
        effect = 196, message = 15, sample = 141;
        break;
    case 127:
        // The tag comes from the command, so it must name a live creature of someone else. The
        // victim is only chosen here; it loses its health after the effect has been placed.
        victim = LiveCreatureOfTag(creatureTag);
        if (!victim || victim->PlayerId == player->TagId)
            return 0;
        effect = 197, message = 16, sample = 142;
        break;
    case 128:
        for (uint16_t tag : CreatureTags(*world, player, false))
            if (CCreature* c = LiveCreatureOfTag(tag))
                HealToFull(*c, player->TagId);
        effect = 199, message = 18, sample = 784;
        break;
    case 129: {
        CPlayerSettings& settings = GetSettings().Player;
        // Four levels each open one secret slot: 5, 8, 11 and 16 give slots 0, 1, 2 and 3.
        switch (settings.LevelNumber) {
        case 5: settings.SetSecretLevel(0, 1); break;
        case 8: settings.SetSecretLevel(1, 1); break;
        case 11: settings.SetSecretLevel(2, 1); break;
        case 16: settings.SetSecretLevel(3, 1); break;
        default: break;
        }
        ++settings.SecretLevelCount;
        effect = 198, message = 17, sample = 143;
        break;
    }
    case 140: {
        CCreature* c = LiveCreatureOfTag(creatureTag);
        // Works only in game mode 1 and on a live creature of the player's own.
        if (GetSettings().Game.GameMode != 1 || !c || c->PlayerId != player->TagId || c->IsDead())
            return 0;
        CPlayerSettings& settings = GetSettings().Player;
        // Type and level are stored before the creature is killed. Its dead body flag is cleared
        // first so that the kill leaves no body, and the direct return skips the shared effect,
        // message and sample.
        settings.SetTransferCreatureId(c->TypeId);
        settings.SetTransferCreatureLevel(c->Level);
        c->Flags &= ~kCreatureDeadBodyOnDestroy;
        c->Kill();
        return 1;
    }
    default:
        return 0;
    }
    // Shown at the victim for type 127, else at the box. This has to come before the victim's
    // health is taken, while its position can still be read.
    Effect(effect, PlayerId, victim ? victim->Position : Position, 0);
    world->MessageQueue.AddMessage(49, player->TagId, message, 0, 1);
    Sample(*this, sample);
    if (victim)
        victim->ChangeHealth(-victim->Health, PlayerId, 0);
    return 1;
}
