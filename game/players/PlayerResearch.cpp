// A player's research: the choice of the next item of the world's research
// order, the points its researchers add (with the casino, torture and slap
// bonuses once a second) and the completion of an item through a library.
//
// Points are research points; the bonus terms are computed in 64 bits and
// ResearchCompleted saturates at 2147483647.
#include <cstdint>

#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/players/ResearchOrder.h"
#include "game/rooms/Room.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/UmbrexSpellType.h"
#include "game/world/World.h"

namespace {

constexpr uint8_t kRoomLibrary = 6;
constexpr uint8_t kObjectResearchBook = 4;
constexpr int32_t kResearchable = 2;
constexpr int32_t kAvailable = 3;
constexpr int32_t kMessageNothingToResearch = 24;
// These are ids for Variable16, not amounts. The three bonus variables are read as percentages,
// while kVarSlapSeconds is a number of seconds that is multiplied by the turns per second before
// use.
constexpr int32_t kVarTortureBonus = 142;
constexpr int32_t kVarCasinoBonus = 143;
constexpr int32_t kVarSlapBonus = 164;
constexpr int32_t kVarSlapSeconds = 165;

// Null for a player without a manager, so callers test the result before using it.
CWorld* WorldOf(const CPlayer& player)
{
    return player.Manager ? player.Manager->World : nullptr;
}

const CResearchOrder* OrderOf(const CPlayer& player)
{
    const CWorld* world = WorldOf(player);
    return world ? &world->ResearchOrder : nullptr;
}

// Without global variables each setting reads as 0, which removes the casino bonus and leaves the
// slap bonus a window of no length.
uint32_t Variable16(int32_t id)
{
    const GlobalVariables* globals = GetGlobalVariables();
    return globals ? globals->GetU16(id) : 0;
}

} // namespace

// n is a position in the research order, counted from 1. A position without an item gives 0. An
// item whose type is none of the four listed has no availability to test and counts as
// researchable.
int32_t CPlayer::IsResearchable(int32_t n) const
{
    const CResearchOrder* order = OrderOf(*this);
    const ResearchItem* item = order ? order->GetItem(n) : nullptr;
    if (!item)
        return 0;
    const uint8_t id = uint8_t(item->TypeId);
    switch (item->ResearchType) {
    case kResearchRoom: return GetRoomAvailability(id) == kResearchable ? 1 : 0;
    case kResearchDoor: return GetDoorAvailability(id) == kResearchable ? 1 : 0;
    case kResearchTrap: return GetTrapAvailability(id) == kResearchable ? 1 : 0;
    case kResearchSpell: return GetUmbrexSpellAvailability(id) == kResearchable ? 1 : 0;
    default: return 1;
    }
}

// An upgrade is due only once the spell itself is available and not yet upgraded, so a spell in
// the order can be worked on twice: first to obtain it, then to upgrade it.
int32_t CPlayer::IsSpellUpgradeDue(int32_t n) const
{
    const CResearchOrder* order = OrderOf(*this);
    const ResearchItem* item = order ? order->GetItem(n) : nullptr;
    if (!item || item->ResearchType != kResearchSpell)
        return 0;
    const uint8_t id = uint8_t(item->TypeId);
    if (GetUmbrexSpellAvailability(id) != kAvailable || GetUmbrexSpellUpgraded(id) != 0)
        return 0;
    CWorld* world = WorldOf(*this);
    const UmbrexSpellType* spell = world ? world->GetUmbrexSpellType(id) : nullptr;
    // The definition's upgraded shot type: a spell without one has no
    // upgrade to research.
    return spell && spell->Byte275 != 0 ? 1 : 0;
}

// ResearchPoint is the 1-based position of the chosen item, and 0 stands for no choice.
const ResearchItem* CPlayer::GetCurrentResearchItem() const
{
    const CResearchOrder* order = OrderOf(*this);
    return order ? order->GetItem(ResearchPoint) : nullptr;
}

int32_t CPlayer::GetResearchProgressPercent() const
{
    const CResearchOrder* order = OrderOf(*this);
    if (ResearchPoint == 0 || !order)
        return 0;
    return order->GetProgressPercent(ResearchCompleted, ResearchPoint);
}

// Two passes give new items priority over spell upgrades. If item 1 is an available spell with an
// upgrade due and item 5 is still researchable, item 5 is chosen; the upgrade waits until no
// researchable item is left.
void CPlayer::ChooseNextResearch()
{
    const CResearchOrder* order = OrderOf(*this);
    const int32_t used = order ? order->NumberOfUsedItems() : 0;
    for (int32_t n = 1; n <= used; ++n)
        if (IsResearchable(n)) {
            ResearchPoint = n;
            return;
        }
    for (int32_t n = 1; n <= used; ++n) {
        const int32_t kind = order->GetItem(n)->ResearchType;
        if (kind < kResearchRoom || kind > kResearchSpell || IsSpellUpgradeDue(n)) {
            ResearchPoint = n;
            return;
        }
    }
    // The message goes out only when a choice is being lost. Later calls that still find nothing
    // start from 0 and stay silent.
    if (ResearchPoint != 0)
        if (CWorld* world = WorldOf(*this))
            world->MessageQueue.AddMessage(kMessageNothingToResearch, TagId, 0, 0, 1);
    ResearchPoint = 0;
}

// Returns 1 only when this call completes an item. Negative points take progress away, but never
// below 0.
int32_t CPlayer::AddResearchPoints(int32_t points, CCreature* creature)
{
    CWorld* world = WorldOf(*this);
    if (points < 0) {
        const int64_t left = int64_t(ResearchCompleted) + points;
        ResearchCompleted = int32_t(left < 0 ? 0 : left);
    } else {
        const uint32_t t = uint32_t(GetTurnsPerSecond());
        const uint32_t now = world ? world->GetGameTurn() : 0;
        uint64_t bonus = 0;
        if (t != 0 && now % t == 0) {
            // The bonus is added only on turns divisible by t. With t = 4, points = 10 and a
            // casino variable of 50, perPercent is 160 and the bonus is 50 * 160 / 100 = 80.
            const uint64_t perPercent = uint64_t(t) * t * uint32_t(points);
            if (CasinoBigWinnerGameTickRemaining != 0)
                bonus += Variable16(kVarCasinoBonus) * perPercent / 100;
            // Here t is added to the percentage itself: with a variable of 50 and t = 4 the rate
            // is 54 percent, and 54 * 160 / 100 gives 86 after truncation.
            if (creature && creature->GetOwner() && creature->IsTypeTorturedBy(creature->GetOwner()->TagId))
                bonus += (uint64_t(Variable16(kVarTortureBonus)) + t) * perPercent / 100;
            // A LastSlapTick of 0 means no slap to count. The window is strict: 5 seconds at 4
            // turns a second covers ages 0 to 19 turns.
            if (creature && creature->LastSlapTick != 0 &&
                now - uint32_t(creature->LastSlapTick) < Variable16(kVarSlapSeconds) * t)
                bonus += Variable16(kVarSlapBonus) * perPercent / 100;
        }
        const uint64_t total = uint64_t(uint32_t(ResearchCompleted < 0 ? 0 : ResearchCompleted)) + uint32_t(points) + bonus;
        ResearchCompleted = int32_t(total > uint64_t(INT32_MAX) ? INT32_MAX : total);
    }
    // The current item may have stopped being researchable since it was chosen. A spell with its
    // upgrade due is kept; an obtained item is replaced. ResearchCompleted is not reset here, so
    // the points carry over to the new choice.
    if (ResearchPoint != 0 && !IsResearchable(ResearchPoint)) {
        const ResearchItem* item = GetCurrentResearchItem();
        const int32_t kind = item ? item->ResearchType : 0;
        const bool obtained = kind == kResearchRoom || kind == kResearchDoor || kind == kResearchTrap ||
                              (kind == kResearchSpell && !IsSpellUpgradeDue(ResearchPoint));
        if (obtained || !item)
            ChooseNextResearch();
    }
    const CResearchOrder* order = OrderOf(*this);
    if (ResearchPoint == 0 || !order || !order->IsComplete(ResearchCompleted, ResearchPoint))
        return 0;
    // The library must have space for the research book. If none is found the points stay, and a
    // later call tries again.
    const ObjectTypeData* bookType = world ? world->GetObjectType(kObjectResearchBook) : nullptr;
    const int32_t space = bookType ? bookType->StorageSize : 0;
    CRoom* library = nullptr;
    if (!ChooseRandomWorkRoomOfType(kRoomLibrary, space, &library) || !library)
        return 0;
    if (!library->CompleteResearch(creature))
        return 0;
    // Progress and choice change only after the library has accepted the item. Points beyond what
    // the item needed are dropped, as the count restarts at 0.
    Stats.NumberOfThingsResearched += 1;
    ResearchCompleted = 0;
    ChooseNextResearch();
    return 1;
}
