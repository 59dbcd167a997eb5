// Fear and threat: every turn a fighting creature spreads its threat among
// its opponents as fear; the fear gathered in a turn, weighted by the
// distance from the creature's own heart, is compared with its type's fear
// threshold, and three turns in a row above it make the creature scared.
//
// Units: fear and threat are plain amounts (16-bit fear per turn,
// saturating); distances from home in tiles; times in game turns.
#include <algorithm>
#include <cstdlib>

#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/FightSupport.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/world/World.h"

namespace {

constexpr int32_t kVariableBackOffStrongest = 211;   // turns, a byte
constexpr int32_t kVariableBackOffWeakest = 212;     // turns, a byte
constexpr int32_t kVariableGuardAreaMargin = 190;    // tiles, a byte
constexpr uint8_t kGuardRoomType = 9;
constexpr int32_t kThreatRadius = 20480;             // world units (five tiles)

// The fear a receiver takes from an amount: its owner's fear-reduction
// count b (signed) takes a tenth off per point. A count of 10 or more
// leaves no fear at all (the plain formula would turn negative and wrap
// the 16-bit fear to nearly its maximum).
int64_t ReducedFear(const CCreature& receiver, int64_t amount)
{
    const CPlayer* owner = receiver.GetOwner();
    const int32_t b = owner ? int8_t(owner->FearReductionCount) : 0;
    if (b >= 10)
        return 0;
    if (b > 0)
        amount = (10 - b) * amount * 10 / 100;
    return amount;
}

// TempFear += amount, saturating at 0 and 65535; the source becomes the
// ThreatThing when the amount is above the threshold.
void ReceiveFear(CCreature& receiver, int64_t amount, uint16_t source)
{
    amount = ReducedFear(receiver, amount);
    const int64_t sum = std::clamp<int64_t>(int64_t(receiver.Fight.TempFear) + amount, 0, 65535);
    receiver.Fight.TempFear = uint16_t(sum);
    if (amount > int64_t(receiver.Fight.ThreatThingThreshold))
        receiver.Fight.ThreatThing = source;
}

int32_t LevelScaledThreat(const CCreature& creature)
{
    return creature.TypeData ? creature.TypeData->GetThreatAtLevel(creature.Level) : 0;
}

int32_t LevelScaledFearThreshold(const CCreature& creature)
{
    return creature.TypeData
               ? GetLevelScaled(creature.TypeData->FearThreshold, kLevelTableFearThreshold, creature.Level)
               : 0;
}

bool IsFearless(const CCreature& creature)
{
    if (creature.TypeData && (creature.TypeData->TypeFlags & CCreature::kTypeFearless))
        return true;
    return int64_t(fight::CurrentTurn()) < int64_t(creature.FearlessUntil);
}

} // namespace

void CCreature::AddFear(int32_t amount, uint16_t source)
{
    ReceiveFear(*this, amount, source);
}

int32_t CCreature::GetHomeDistance() const
{
    const CPlayer* owner = GetOwner();
    if (!owner)
        return 0;
    uint16_t column = 0, row = 0;
    owner->GetDungeonHeartPosition(&column, &row);
    const int32_t dx = std::abs((Position.x >> 12) - int32_t(column));
    const int32_t dy = std::abs((Position.y >> 12) - int32_t(row));
    return std::max(dx, dy);
}

void CCreature::SpreadThreat()
{
    if (IsKnockedDown() || ChickenTimer != 0)
        return;
    const int32_t h = std::min(GetHomeDistance(), 10);
    Fight.CurrentFear = uint16_t(int32_t(Fight.TempFear) * h / 10);
    Fight.TempFear = 0;

    int32_t n = Fight.Attacking != 0 ? 1 : 0;
    for (int32_t i = 0; i < 8; ++i)
        n += (Fight.RangeAttackers[i] != 0) + (Fight.MeleeAttackers[i] != 0);
    if (n == 0)
        return;
    int64_t g = LevelScaledThreat(*this) / n;
    if (const CPlayer* owner = GetOwner()) {
        const int64_t b1 = owner->ThreatBoostCounts[0];
        const int64_t b2 = owner->ThreatBoostCounts[1];
        if (b1 > 0)
            g = g * (30 * b1 + 100) / 100;
        if (b2 > 0)
            g = g * (40 * b2 + 100) / 100;
    }
    auto give = [&](uint16_t tag) {
        CCreature* receiver = fight::LiveCreature(tag);
        if (receiver && fight::IsLineClear(Position, receiver->Position, 0))
            ReceiveFear(*receiver, g, TagId);
    };
    give(Fight.Attacking);
    for (int32_t i = 0; i < 8; ++i) {
        give(Fight.RangeAttackers[i]);
        give(Fight.MeleeAttackers[i]);
    }
}

int32_t CCreature::IsAttackedByNonWorker() const
{
    for (int32_t i = 0; i < 8; ++i) {
        for (uint16_t tag : {Fight.RangeAttackers[i], Fight.MeleeAttackers[i]}) {
            const CCreature* attacker = fight::LiveCreature(tag);
            if (attacker && attacker->TypeId != kWorkerTypeId)
                return 1;
        }
    }
    return 0;
}

int32_t CCreature::IsScared()
{
    if (Flags & kCreatureCombatPitFighter)
        return 0;
    uint8_t& counter = Fight.OverThreatCounter;
    if (counter > 5)
        counter = 0;
    if (counter > 3)
        counter = 3;
    if (IsFearless(*this)) {
        counter = 0;
        return 0;
    }
    if (int32_t(Fight.CurrentFear) > LevelScaledFearThreshold(*this))
        ++counter;
    else
        counter = 0;
    if (TypeData && TypeData->FightCategory == 0 && IsAttackedByNonWorker())
        counter = 3;
    return counter >= 3 ? 1 : 0;
}

uint8_t CCreature::GetBackOffTimeFromFear() const
{
    const int64_t threshold = LevelScaledFearThreshold(*this);
    if (threshold == 0)
        return 0;
    // The stronger the fear (r up to 4 thresholds), the closer the time is
    // to the strongest fear's; computed signed and kept within a byte.
    const int64_t r = std::clamp<int64_t>(int64_t(Fight.CurrentFear) / threshold, 0, 4);
    const int64_t strongest = fight::VariableU8(kVariableBackOffStrongest);
    const int64_t weakest = fight::VariableU8(kVariableBackOffWeakest);
    return uint8_t(std::clamp<int64_t>(strongest + (4 - r) * (weakest - strongest), 0, 255));
}

int32_t CCreature::WantsToRetreatHome() const
{
    if ((Flags & kCreatureCombatPitFighter) || IsFearless(*this))
        return 0;
    int32_t distance = GetHomeDistance();
    if (PlayerId == GoodPlayerId)
        distance = (FlagsByte & 0x10) ? 6 : 0;
    return distance > 5 && IsBelowMinimumHealth() ? 1 : 0;
}

int32_t CCreature::IsTargetInGuardArea() const
{
    if (PlayerId == NeutralPlayerId || PlayerId == GoodPlayerId)
        return 0;
    const CCreature* target = fight::LiveCreature(Fight.Attacking);
    const CPlayer* owner = GetOwner();
    if (!target || !owner)
        return 0;
    const int32_t margin = fight::VariableU8(kVariableGuardAreaMargin);
    const int32_t x = target->Position.x >> 12;
    const int32_t y = target->Position.y >> 12;
    int32_t inside = 0;
    WalkTagList<CRoom>(owner->RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        int32_t area[4] = {};
        if (inside || room->TypeId != kGuardRoomType || !room->GetGuardArea(area))
            return;
        if (area[0] - margin < x && x < area[1] + margin && area[2] - margin < y && y < area[3] + margin)
            inside = 1;
    });
    return inside;
}

int32_t CCreature::IsOutnumberedBy(const CCreature& c, int32_t* excess) const
{
    CPlayer* enemy = c.GetOwner();
    CPlayer* own = GetOwner();
    const int64_t e = enemy ? enemy->GetThreatNear(Position, kThreatRadius, 0) : 0;
    const int64_t m = own ? own->GetThreatNear(Position, kThreatRadius, 0) : 0;
    const int64_t threequarters = m * 3 / 4;
    if (excess)
        *excess = int32_t(std::clamp<int64_t>((e - threequarters) * 3 / 2, INT32_MIN, INT32_MAX));
    return e >= threequarters ? 1 : 0;
}
