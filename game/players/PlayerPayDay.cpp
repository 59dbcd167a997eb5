// A player's pay day: a clock that starts with the player's first creature
// and, each time it runs out, makes every creature on the player's side owed
// its wage and sends it to collect it.
//
// Times are game turns; the level gives the intervals in seconds (level
// variable 19 turns each).
#include <cstdint>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/rooms/RoomManager.h"
#include "game/things/Thing.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Tag.h"
#include "game/world/World.h"

namespace {

constexpr int32_t kVarPayDayInterval = 33;  // seconds between pay days
constexpr int32_t kVarFirstPayDay = 51;     // seconds from the first creature to the first pay day
constexpr int32_t kMessagePayDay = 46;
constexpr int32_t kEventPayDay = 46;

CWorld* WorldOf(const CPlayer& player)
{
    if (player.Manager && player.Manager->World)
        return player.Manager->World;
    return OpenRoomManager ? OpenRoomManager->World : nullptr;
}

int64_t Now(const CPlayer& player)
{
    const CWorld* world = WorldOf(player);
    return world ? int64_t(world->GetGameTurn()) : 0;
}

int64_t SecondsVariable(int32_t id)
{
    const GlobalVariables* globals = GetGlobalVariables();
    return (globals ? int64_t(globals->GetI32(id)) : 0) * int64_t(GetTurnsPerSecond());
}

int32_t Clamp32(int64_t value)
{
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int32_t(value);
}

int32_t WageOf(const CCreature& creature)
{
    return creature.TypeData ? GetLevelScaled(creature.TypeData->Pay, kLevelTablePay, creature.Level) : 0;
}

} // namespace

void CPlayer::StartPayDayTimer()
{
    const int64_t now = Now(*this);
    WorldPayDayTime = Clamp32(now + SecondsVariable(kVarFirstPayDay));
    LastPayDayTime = Clamp32(now);
    PlayerFlags |= kPlayerFlagPayDayTimer;
}

int32_t CPlayer::GetTurnsUntilPayDay() const
{
    return Clamp32(int64_t(WorldPayDayTime) - Now(*this));
}

int32_t CPlayer::GetTotalWages()
{
    int64_t total = 0;
    WalkTagList<CThing>(ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        const CCreature* creature = TagCast<CCreature>(thing);
        if (creature && creature->IsNotHeldByEnemy() && creature->GetPaid == 0)
            total += WageOf(*creature);
    });
    return Clamp32(total);
}

void CPlayer::ProcessPayDay()
{
    const int64_t now = Now(*this);
    if (WorldPayDayTime == 0 || now < int64_t(WorldPayDayTime))
        return;
    if (CWorld* world = WorldOf(*this))
        world->MessageQueue.AddMessage(kMessagePayDay, TagId, 0, 0, 1);
    // The pay check may change a creature's state and so its links: the
    // creatures are listed first and each is looked up again by its tag.
    std::vector<uint16_t> tags;
    WalkTagList<CThing>(ThingsOwnedList[kThingCreature], &CThing::PlayerNode,
                        [&](CThing* thing) { tags.push_back(thing->TagId); });
    for (uint16_t tag : tags) {
        if (!IsTagAlive(tag))
            continue;
        CCreature* creature = TagCast<CCreature>(ThingTagTable[tag]);
        if (!creature || creature->PlayerId != TagId)
            continue;
        if (!creature->IsNotHeldByEnemy() || creature->IsInCallToArms())
            continue;
        if (creature->GetPaid != 0) {
            creature->GetPaid = 0;
            continue;
        }
        creature->AddWageToPaymentNeeded();
        creature->PaymentAttempts = 0;
        creature->State.TryToGetPaid();
    }
    FireEventTriggers(kEventPayDay, 0, 0);
    WorldPayDayTime = Clamp32(now + SecondsVariable(kVarPayDayInterval));
    LastPayDayTime = Clamp32(now);
}
