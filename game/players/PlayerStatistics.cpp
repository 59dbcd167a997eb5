// What the information panel and other players read about a player: its
// statistic values, and whether a level's party has a member of the player.
#include <cstdint>

#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/world/Tag.h"

namespace {

// Answers questions about a player named by tag, from its counters and from walks over its
// creature list. Both queries resolve the tag through LivePlayer first and answer 0 when no live
// player is found.
constexpr uint8_t kWorkerType = 1;
constexpr int64_t kAngerScale = 65534;   // the largest average anger

CPlayer* LivePlayer(uint16_t tag)
{
    if (tag == 0 || !IsTagAlive(tag))
        return nullptr;
    return TagCast<CPlayer>(ThingTagTable[tag]);
}

// The cast to CCreature relies on this list holding creatures only.
template <class Visit>
void ForEachCreature(CPlayer& player, Visit visit)
{
    WalkTagList<CThing>(player.ThingsOwnedList[kThingCreature], &CThing::PlayerNode,
                        [&](CThing* thing) { visit(*static_cast<CCreature*>(thing)); });
}

// Keeps the low 32 bits, so a sum one past 2147483647 comes out as -2147483648 rather than
// overflowing in signed arithmetic.
int32_t Wrap(int64_t value)
{
    return int32_t(uint32_t(uint64_t(value)));
}

} // namespace

// Reads the player behind playerTag, not the object it is called on. Unknown kinds give 0.
int32_t CPlayer::GetStatisticValue(int32_t kind, uint16_t playerTag)
{
    CPlayer* player = LivePlayer(playerTag);
    if (!player)
        return 0;
    const Statistics& st = player->Stats;
    switch (kind) {
    case 1:
        return Wrap(int64_t(st.EnemyCreaturesKilled) + st.HeroesDestroyed);
    case 2:
        return st.OwnCreaturesKilled;
    case 3:
        return Wrap(int64_t(st.MoneySpent) + player->Money);
    case 4:
        return player->MaxMana;
    case 5:
        return player->TotalNumberOfOwnedThings[kThingCreature] - player->GetNumberOfCreaturesOfType(kWorkerType);
    case 6:
        return player->GetNumberOfCreaturesOfType(kWorkerType);
    case 7:
        return player->TotalNumberOfOwnedThings[kThingTrap];
    case 8:
    // One walk serves the average level (8) and the contentment figure (10); workers are counted
    // in both.
    case 10: {
        int64_t count = 0;
        int64_t sum = 0;
        ForEachCreature(*player, [&](CCreature& creature) {
            ++count;
            sum += kind == 8 ? int64_t(creature.Level) : int64_t(creature.State.Anger.GetAverage());
        });
        // Without creatures the average is 0, so kind 8 gives 0 and kind 10 gives 100.
        const int64_t average = count ? sum / count : 0;
        if (kind == 8)
            return int32_t(average);
        // Turns anger around: average 0 gives 100, 32767 gives 50 and 65534 gives 0.
        return int32_t(100 - average * 100 / kAngerScale);
    }
    case 9:
        return st.NumberOfThingsResearched;
    default:
        return 0;
    }
}

int32_t Party::HasMemberOfPlayer(int32_t party, uint16_t playerTag)
{
    CPlayer* player = LivePlayer(playerTag);
    if (!player || party < 0 || party >= int32_t(kNoParty))
        return 0;
    int32_t found = 0;
    ForEachCreature(*player, [&](CCreature& creature) {
        // Party numbers alone do not decide; the creature's PlayerId must match the tag too.
        if (creature.PartyId == party && creature.PlayerId == playerTag)
            found = 1;
    });
    return found;
}
