// The fight record and the attacker bookkeeping: the two lists of eight
// attackers every creature keeps, registering with a target and leaving
// it, who may fight at all, the per-turn fight check, the answer to a new
// attacker, and the recharge and order-attack operations the fight reads.
//
// A creature that attacks a creature target with a ranged spell (AttackType
// 0) or in melee (1) stands in one of the target's lists; a support spell
// (3) and attacks on doors, traps and objects (2, 4) never do. Every stored
// tag is tested alive and of its kind before use, so a list place naming a
// released creature is skipped (and cleared where the rules clear places).
#include <algorithm>
#include <cmath>

#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/FightSupport.h"
#include "game/creatures/FightWalks.h"
#include "game/nav/CreatureNavigation.h"
#include "game/players/Player.h"
#include "game/world/CreatureSpellType.h"
#include "game/world/GlobalVariables.h"
#include "game/world/MapInternal.h"
#include "engine/EngineInterface.h"
#include "game/world/World.h"
#include "game/bridge/Fixed.h"
#include "library/Random.h"

namespace {

constexpr int32_t kStateSneakingUnavailable = 76;
constexpr int32_t kStateMoveTo = 6;
constexpr int32_t kStateRetreatToAlarm = 251;
constexpr int32_t kStateRetreatArrived = 202;
constexpr int32_t kStateStartFighting = 199;
constexpr int32_t kStateBackOff = 203;
constexpr int32_t kStateFightWatch = 77;
constexpr int32_t kVariableCallToArmsRadius = 182;   // tiles, a byte
constexpr int32_t kTriggerEventAttacked = 6;
constexpr uint32_t kSpellRangedAttack = 1u << 0;

// The spell record of a type's slot, or null.
const CreatureSpellType* SlotSpell(const CreatureTypeData* type, int32_t slot)
{
    if (!type || slot < 0 || slot > 2)
        return nullptr;
    const uint8_t id = type->SpellSlots[slot].SpellId;
    CWorld* world = fight::World();
    return id != 0 && world ? world->GetCreatureSpellType(id) : nullptr;
}

// The melee range against a target: (reach + width / 2)^2 >> 12, 64-bit.
int64_t MeleeRange(const CCreature& attacker, const CCreature& target)
{
    const int64_t reach = attacker.GetReach();
    const int64_t width = target.TypeData ? target.TypeData->Width : 0;
    const int64_t sum = reach + width / 2;
    return (sum * sum) >> 12;
}

// How the creature stands to possession, for the spell recharge.
SpellCasterPossession CasterPossession(const CCreature& creature)
{
    if (creature.Flags & kCreaturePossessed)
        return SpellCasterPossession::Possessed;
    if (creature.Flags2 & kCreatureInfluencedByPossessed)
        return SpellCasterPossession::InfluencedByPossessed;
    return SpellCasterPossession::None;
}

// R = WorkModifier + WorkEnhancement (4096 = 1.0); negative work bonuses
// can bring it to 0 or below, where the recharge would divide by zero or
// turn negative: it counts as 1 there.
int64_t WorkRate(const CCreature& creature)
{
    const int64_t rate = int64_t(CFixed::Add(creature.WorkModifier, creature.WorkEnhancement));
    return rate < 1 ? 1 : rate;
}

// Recharge ready when last + time x 4096 / R is before the turn (unsigned).
int32_t IsRechargeOver(int32_t lastTurn, int64_t time, const CCreature& creature)
{
    if (lastTurn == 0)
        return 1;
    const uint32_t ready = uint32_t(int64_t(lastTurn) + time * 4096 / WorkRate(creature));
    return ready < fight::CurrentTurn() ? 1 : 0;
}

int32_t RechargePercent(int32_t lastTurn, int64_t time)
{
    const int64_t elapsed = int64_t(fight::CurrentTurn()) - int64_t(uint32_t(lastTurn));
    if (time <= 0 || elapsed >= time)
        return 100;
    if (elapsed <= 0)
        return 0;
    return int32_t(elapsed * 100 / time);
}

} // namespace

// --- Live tags ---

int32_t IsThingTagOfType(uint16_t tag, int32_t kind)
{
    return fight::LiveThingOfKind(tag, kind) ? 1 : 0;
}

namespace {

// Counts the census array's remakes, so that what was made from an earlier
// array is known stale.
uint32_t g_censusGeneration = 0;

} // namespace

namespace fight {

CThing* LiveThing(uint16_t tag)
{
    if (tag == 0 || !IsTagAlive(tag))
        return nullptr;
    CThing* thing = TagCast<CThing>(ThingTagTable[tag]);
    return thing && thing->Type >= 0 && thing->Type < kThingKindCount ? thing : nullptr;
}

CThing* LiveThingOfKind(uint16_t tag, int32_t kind)
{
    CThing* thing = LiveThing(tag);
    return thing && thing->Type == kind ? thing : nullptr;
}

CWorld* World()
{
    return GetCurrentWorld();
}

int32_t MeshPointOf(CPhysicalThing& thing, int32_t pointId, CFixedVector& point)
{
    CEngineInterface* engine = mapdetail::EngineOf(World());
    if (!engine)
        return 0;
    CFixedVector answer;
    int32_t count = 0;
    // The engine finds a thing by its render info's owner tag, which a
    // creature being released has already given up: lend it for the call.
    const uint16_t owner = thing.RenderInfo.OwnerTag;
    thing.RenderInfo.OwnerTag = thing.TagId;
    const int32_t found = engine->GetThingMeshPoint(&thing.RenderInfo, pointId, &answer, &count);
    thing.RenderInfo.OwnerTag = owner;
    if (!found)
        return 0;
    point = answer;
    return 1;
}

uint32_t CurrentTurn()
{
    CWorld* world = World();
    return world ? world->GetGameTurn() : 0;
}

uint8_t VariableU8(int32_t id)
{
    const GlobalVariables* globals = GetGlobalVariables();
    return globals ? globals->GetU8(id) : 0;
}

int32_t TurnsPerSecond()
{
    const GlobalVariables* globals = GetGlobalVariables();
    return globals ? globals->GameTicksPerSecond() : 0;
}

int32_t IsLineClear(const CFixedVector& from, const CFixedVector& to, int32_t doorMode)
{
    CWorld* world = World();
    if (!world || world->Map.Width == 0)
        return 0;
    return world->Map.IsLineClear(from, to, doorMode, 1);
}

CPlayer* PlayerOf(uint16_t tag)
{
    CWorld* world = World();
    return world && tag != 0 ? world->GetPlayer(tag) : nullptr;
}

int32_t IsEnemySide(uint16_t side, uint16_t other)
{
    CPlayer* player = PlayerOf(side);
    return player && player->IsEnemyOf(other) ? 1 : 0;
}

const std::vector<CCreature*>& CreaturesOfEveryPlayer()
{
    // What the array was made from: the world, the edit count of the
    // creature lists, and each live player with its list's head in order.
    struct Census {
        const CWorld* World = nullptr;
        uint32_t Edits = 0;
        std::vector<std::pair<const CPlayer*, uint16_t>> Players;
        std::vector<CCreature*> Creatures;
    };
    static Census census;   // the turn runs on one thread
    static_assert(sizeof(census.Edits) == sizeof(PlayerCreatureListEdits));
    CWorld* world = World();
    bool same = world && world == census.World && PlayerCreatureListEdits == census.Edits;
    if (same) {
        size_t i = 0;
        WalkTagList<CPlayer>(world->Players.AllocatedList, &CPlayer::PlayerManagerNode, [&](CPlayer* player) {
            same = same && i < census.Players.size() && census.Players[i].first == player &&
                   census.Players[i].second == player->ThingsOwnedList[kThingCreature];
            ++i;
        });
        same = same && i == census.Players.size();
    }
    if (same)
        return census.Creatures;
    census.World = world;
    census.Edits = PlayerCreatureListEdits;
    ++g_censusGeneration;
    census.Players.clear();
    census.Creatures.clear();
    if (world) {
        WalkTagList<CPlayer>(world->Players.AllocatedList, &CPlayer::PlayerManagerNode, [&](CPlayer* player) {
            census.Players.emplace_back(player, player->ThingsOwnedList[kThingCreature]);
        });
    }
    ForEachCreatureOfEveryPlayer([&](CCreature& c) { census.Creatures.push_back(&c); });
    return census.Creatures;
}

// --- The creature grid ---
//
// Cells of 8 x 8 tiles over the map; each holds a bit for every index of
// the census array whose creature stands in it (a position off the map
// counts in the nearest cell). A search from a point through a box of
// cells gets every creature within the box's reach, and the creeping ones
// (whose weighed distance may be below their plain one), as the bits of
// their indices: ascending, so in the order the array visits them.
//
// The grid is made from the census array and the creatures' positions
// when a search first asks after the array was made again, after the turn
// began (ForgetCreatureGrid) or after a creature's creeping flag was set;
// in between, every move of a creature to another cell comes through
// NoteCreatureMoved (CThing::SetPosition and MoveToWithoutFloorCheck, the
// only ways a creature's position changes during a turn).

namespace {

constexpr int32_t kGridCellShift = 15;   // 8 tiles of 4096

struct CreatureGrid {
    bool InUse = true;
    bool Valid = false;
    uint32_t Generation = 0;   // of the census array it was made from
    const std::vector<CCreature*>* Creatures = nullptr;
    int32_t Columns = 0;
    int32_t Rows = 0;
    size_t Words = 0;                    // 64-bit words of one cell's bits
    std::vector<uint64_t> Bits;          // Columns x Rows x Words
    std::vector<uint64_t> Creeping;      // Words
    std::vector<uint64_t> Gathered;      // Words: a search's scratch
    std::vector<int32_t> CellOf;         // per array index
    std::vector<int32_t> IndexOfTag;     // per tag id, -1 when none
    std::vector<uint16_t> TagsSet;       // the tags IndexOfTag holds
};

CreatureGrid& Grid()
{
    static CreatureGrid grid;   // the turn runs on one thread
    return grid;
}

int32_t GridCell(const CreatureGrid& grid, int32_t x, int32_t y)
{
    const int32_t cx = std::clamp(x >> kGridCellShift, 0, grid.Columns - 1);
    const int32_t cy = std::clamp(y >> kGridCellShift, 0, grid.Rows - 1);
    return cx + cy * grid.Columns;
}

void MakeGrid(CreatureGrid& grid, const CWorld& world, const std::vector<CCreature*>& creatures)
{
    grid.Valid = true;
    grid.Generation = g_censusGeneration;
    grid.Creatures = &creatures;
    const int32_t tilesPerCell = 1 << (kGridCellShift - 12);
    grid.Columns = std::max(1, int32_t((world.Map.Width + tilesPerCell - 1) / tilesPerCell));
    grid.Rows = std::max(1, int32_t((world.Map.Height + tilesPerCell - 1) / tilesPerCell));
    grid.Words = (creatures.size() + 63) / 64;
    grid.Bits.assign(size_t(grid.Columns) * size_t(grid.Rows) * grid.Words, 0);
    grid.Creeping.assign(grid.Words, 0);
    grid.Gathered.assign(grid.Words, 0);
    grid.CellOf.resize(creatures.size());
    if (grid.IndexOfTag.empty())
        grid.IndexOfTag.assign(size_t(kTagIdCount) + 1, -1);
    for (uint16_t tag : grid.TagsSet)
        grid.IndexOfTag[tag] = -1;
    grid.TagsSet.clear();
    for (size_t i = 0; i < creatures.size(); ++i) {
        const CCreature& c = *creatures[i];
        const int32_t cell = GridCell(grid, c.Position.x, c.Position.y);
        grid.CellOf[i] = cell;
        grid.Bits[size_t(cell) * grid.Words + i / 64] |= uint64_t{1} << (i % 64);
        if (c.Flags & kCreatureCreeping)
            grid.Creeping[i / 64] |= uint64_t{1} << (i % 64);
        if (c.TagId <= kTagIdCount) {
            grid.IndexOfTag[c.TagId] = int32_t(i);
            grid.TagsSet.push_back(c.TagId);
        }
    }
}

} // namespace

void ForgetCreatureGrid()
{
    Grid().Valid = false;
}

void SetCreatureGridInUse(bool inUse)
{
    Grid().InUse = inUse;
    Grid().Valid = false;
}

void NoteCreatureMoved(const CCreature& c)
{
    CreatureGrid& grid = Grid();
    if (!grid.Valid || c.TagId > kTagIdCount)
        return;
    // An array made again since the grid was made (its indices are no
    // longer the grid's): the grid is made again at the next search.
    if (grid.Generation != g_censusGeneration) {
        grid.Valid = false;
        return;
    }
    const int32_t index = grid.IndexOfTag[c.TagId];
    if (index < 0 || size_t(index) >= grid.Creatures->size() || (*grid.Creatures)[size_t(index)] != &c)
        return;
    const int32_t cell = GridCell(grid, c.Position.x, c.Position.y);
    const int32_t old = grid.CellOf[size_t(index)];
    if (cell == old)
        return;
    const uint64_t bit = uint64_t{1} << (index % 64);
    grid.Bits[size_t(old) * grid.Words + size_t(index / 64)] &= ~bit;
    grid.Bits[size_t(cell) * grid.Words + size_t(index / 64)] |= bit;
    grid.CellOf[size_t(index)] = cell;
}

const uint64_t* CreaturesPossiblyWithin(const CFixedVector& at, int64_t below)
{
    CWorld* world = World();
    if (!world || !Grid().InUse)
        return nullptr;
    // A plain distance below `below` has (dx^2 >> 12) below it, so |dx|
    // below the root of below x 4096: the box reaches that far each way.
    // Larger limits than a map holds go without the grid.
    constexpr int64_t kLargestBelow = int64_t{1} << 40;
    if (below > kLargestBelow)
        return nullptr;
    const std::vector<CCreature*>& creatures = CreaturesOfEveryPlayer();
    CreatureGrid& grid = Grid();
    if (!grid.Valid || grid.Generation != g_censusGeneration || grid.Creatures != &creatures)
        MakeGrid(grid, *world, creatures);
    // (A root by doubles, two units wider: only whether a box holds every
    // such creature matters, not its exact edge.)
    const int64_t reach = int64_t(std::sqrt(double(std::max<int64_t>(below, 0)) * 4096.0)) + 2;
    const int64_t x0 = std::clamp<int64_t>((int64_t(at.x) - reach) >> kGridCellShift, 0, grid.Columns - 1);
    const int64_t x1 = std::clamp<int64_t>((int64_t(at.x) + reach) >> kGridCellShift, 0, grid.Columns - 1);
    const int64_t y0 = std::clamp<int64_t>((int64_t(at.y) - reach) >> kGridCellShift, 0, grid.Rows - 1);
    const int64_t y1 = std::clamp<int64_t>((int64_t(at.y) + reach) >> kGridCellShift, 0, grid.Rows - 1);
    // A box over half the cells or more saves too little.
    if ((x1 - x0 + 1) * (y1 - y0 + 1) * 2 >= int64_t(grid.Columns) * grid.Rows)
        return nullptr;
    const size_t words = grid.Words;
    uint64_t* gathered = grid.Gathered.data();
    std::copy(grid.Creeping.begin(), grid.Creeping.end(), gathered);
    for (int64_t cy = y0; cy <= y1; ++cy) {
        for (int64_t cx = x0; cx <= x1; ++cx) {
            const uint64_t* bits = grid.Bits.data() + size_t(cx + cy * grid.Columns) * words;
            for (size_t w = 0; w < words; ++w)
                gathered[w] |= bits[w];
        }
    }
    return gathered;
}

uint32_t* Seed()
{
    static uint32_t scratch = 0;
    CWorld* world = World();
    return world ? &world->GameSeed : &scratch;
}

} // namespace fight

// --- The attacker lists ---

int32_t CCreature::AddAttacker(uint16_t attackerTag, int32_t melee)
{
    uint16_t* list = melee ? Fight.MeleeAttackers : Fight.RangeAttackers;
    for (int32_t i = 0; i < 8; ++i) {
        if (list[i] == 0) {
            list[i] = attackerTag;
            UpdateIsAttackable();
            return 1;
        }
    }
    return 0;
}

void CCreature::RemoveAttacker(uint16_t attackerTag)
{
    for (int32_t i = 0; i < 8; ++i) {
        if (Fight.MeleeAttackers[i] == attackerTag) {
            Fight.MeleeAttackers[i] = 0;
            return;
        }
        if (Fight.RangeAttackers[i] == attackerTag) {
            Fight.RangeAttackers[i] = 0;
            return;
        }
    }
}

void CCreature::UpdateIsAttackable()
{
    const int32_t stateFlags = StateTable[std::clamp(State.CurrentState, 0, kCreatureStateCount - 1)].Flags;
    const bool never = MapWhoType == kMapWhoOffMap || (Flags & kCreatureCombatPitFighter) ||
                       State.CurrentState == kStateSneakingUnavailable || IsDying() || Health < 1 || IsImprisoned() ||
                       (IsBeingTortured() && !(Flags2 & kCreatureTortureVoluntary)) || (Flags & kCreatureLeaving) ||
                       InvisibleTimer != 0 || !(FlagsByte & kCreatureWorkerFlag) ||
                       (stateFlags & kStateFlagNotAttackable);
    bool free = false;
    for (int32_t i = 0; i < 8 && !free; ++i)
        free = Fight.MeleeAttackers[i] == 0 || Fight.RangeAttackers[i] == 0;
    if (!never && free)
        Flags2 |= kCreatureIsAttackable;
    else
        Flags2 &= ~kCreatureIsAttackable;
}

void CCreature::StopAttacking()
{
    if (Fight.Attacking == 0)
        return;
    const int32_t type = Fight.GetAttackType();
    if (type == kAttackRangedCreature || type == kAttackMeleeCreature || type == kAttackSupport) {
        if (CCreature* target = fight::LiveCreature(Fight.Attacking))
            target->RemoveAttacker(TagId);
    }
    Fight.Attacking = 0;
    if ((Flags & kCreatureAttackAbnormalTargets) && AttackTarget != 0)
        StopAttackingSpecificCreature();
}

void CCreature::ForgetTarget(uint16_t tag)
{
    if (tag == 0 || Fight.Attacking != tag)
        return;
    // The target is being released: its table entry still names it.
    const CPhysicalThing* target = TagCast<const CPhysicalThing>(GetTaggedObject(tag));
    if (target && target->Health < 1)
        Fight.SetAttackType(kAttackTargetDied);
    Fight.Attacking = 0;
    if (Flags & kCreatureAttackAbnormalTargets)
        StopAttackingSpecificCreature();
}

namespace {

// The sixteen places, melee before ranged at each index: every attacker
// still attacking this creature loses it (AttackType 15 when the creature
// is dead); the places are cleared either way.
void ReleaseEveryAttacker(CCreature& creature)
{
    for (int32_t i = 0; i < 8; ++i) {
        for (uint16_t* place : {&creature.Fight.MeleeAttackers[i], &creature.Fight.RangeAttackers[i]}) {
            if (*place != 0) {
                CCreature* attacker = fight::LiveCreature(*place);
                if (attacker && attacker->Fight.Attacking == creature.TagId) {
                    if (creature.Health <= 0)
                        attacker->Fight.SetAttackType(CCreature::kAttackTargetDied);
                    attacker->Fight.Attacking = 0;
                    if (attacker->Flags & kCreatureAttackAbnormalTargets)
                        attacker->StopAttackingSpecificCreature();
                }
            }
            *place = 0;
        }
    }
}

} // namespace

void CCreature::ClearAttackerLists()
{
    ReleaseEveryAttacker(*this);
    UpdateIsAttackable();
}

void CCreature::LeaveFight()
{
    StopAttackingSpecificCreature();
    StopAttacking();
    ReleaseEveryAttacker(*this);
    Pilot.is_blocker = 0;
    Pilot.ignore_blocker = 0;
}

void CCreature::EngageTarget()
{
    CCreature* target = fight::LiveCreature(Fight.Attacking);
    if (!target) {
        Fight.Attacking = 0;
        return;
    }
    const int32_t before = Fight.GetAttackType();
    bool engaged = target->AddAttacker(TagId, before) != 0;
    if (!engaged && before == kAttackRangedCreature) {
        const bool category4 = TypeData && TypeData->FightCategory == 4;
        if (!category4 || IsSurrounded()) {
            Fight.SetAttackType(kAttackMeleeCreature);
            engaged = target->AddAttacker(TagId, 1) != 0;
        }
    }
    target->FireTriggerEvent(kTriggerEventAttacked, 0, 0);
    if (!engaged) {
        Fight.Attacking = 0;
        Fight.SetAttackType(before);
        return;
    }
    if (Fight.GetAttackType() == kAttackRangedCreature) {
        const CreatureSpellType* spell = SlotSpell(TypeData, Fight.GetSpellNo());
        if (spell && (spell->Values[0] & kSpellRangedAttack))
            Fight.AttackRangeSquared = fight::SaturateRange(fight::RangeSquared(int32_t(spell->Value208)));
    } else {
        Fight.AttackRangeSquared = fight::SaturateRange(MeleeRange(*this, *target));
    }
    if (State.GetGroup() != kStateGroupFighting)
        SetState(kStateStartFighting);
}

int32_t CCreature::IsTargetInRange()
{
    CThing* target = fight::LiveThing(Fight.Attacking);
    if (!target || target->MapWhoType == kMapWhoOffMap)
        return 0;
    if (GetDistanceSquaredTo(target->Position) >= Fight.AttackRangeSquared)
        return 0;
    int32_t doorsIgnored = 0;
    if (CWorld* world = fight::World()) {
        const uint32_t column = uint32_t(target->Position.x >> 12);
        const uint32_t row = uint32_t(target->Position.y >> 12);
        if (world->Map.IsTileOnMap(column, row)) {
            WalkTagList<CThing>(world->Map.GetMapElement(column, row)->MapWhoHead, &CThing::MapWhoNode,
                                [&](CThing* thing) {
                                    if (thing->Type == kThingDoor)
                                        doorsIgnored = 1;
                                });
        }
    }
    return fight::IsLineClear(Position, target->Position, doorsIgnored);
}

int32_t CCreature::IsRetreating() const
{
    return State.CurrentState == kStateMoveTo &&
                   (State.UtilityNewState == kStateRetreatToAlarm || State.UtilityNewState == kStateRetreatArrived)
               ? 1
               : 0;
}

int32_t CCreature::IsIncompatibleWith(const CCreature& other) const
{
    if (!TypeData || !other.TypeData)
        return 0;
    const uint32_t bit = (TypeData->TypeFlags & kTypeIncompatibleSeeker) ? kTypeIncompatibleMark
                                                                           : kTypeIncompatibleSeeker;
    return (other.TypeData->TypeFlags & bit) ? 1 : 0;
}

uint16_t CCreature::GetFightSide() const
{
    return TurncoatTimer != 0 ? TurncoatPlayer : PlayerId;
}

int64_t CCreature::GetDistanceSquaredTo(const CFixedVector& point) const
{
    return fight::DistanceSquared(Position, point);
}

// --- Availability and the per-turn check ---

int32_t CCreature::IsAvailableToFight(int32_t forced) const
{
    const int32_t state = State.CurrentState;
    if (StateTable[std::clamp(state, 0, kCreatureStateCount - 1)].Flags & kStateFlagNotAvailableToFight)
        return 0;
    if (IsImprisoned() || (IsBeingTortured() && !(Flags2 & kCreatureTortureVoluntary)) ||
        state == kStateSneakingUnavailable || IsInLairState())
        return 0;
    if ((Flags & kCreatureLeaving) && !forced)
        return 0;
    if (MapWhoType == kMapWhoOffMap || FreezeTimer != 0 || ChickenTimer != 0)
        return 0;
    if (!(FlagsByte & kCreatureFighter) && !forced)
        return 0;
    if ((Flags & kCreaturePossessed) || IsDying())
        return 0;
    if (!forced && IsRetreating())
        return 0;
    if (Flags2 & kCreatureIsHypnotised)
        return 0;
    if (!forced) {
        const CPlayer* owner = GetOwner();
        if (owner && owner->IsCallToArmsOn()) {
            const int64_t radius = fight::VariableU8(kVariableCallToArmsRadius);
            int32_t column = 0, row = 0;
            owner->GetCallToArmsTile(&column, &row);
            const CFixedVector centre{column * 4096 + 2048, row * 4096 + 2048, 0};
            if (uint64_t(GetDistanceSquaredTo(centre)) > uint64_t(radius * radius * 4096))
                return 0;
        }
    }
    if (TypeData && (TypeData->TypeFlags & kTypeSpecificTargets) &&
        ((state >= 235 && state <= 237) || State.Data.I32(0) != 0))
        return 0;
    return 1;
}

int32_t CCreature::ProcessFight()
{
    if (MapWhoType == kMapWhoOffMap || PlayerId == NeutralPlayerId)
        return 0;
    if (!(Flags & kCreatureAttackAbnormalTargets) && !IsAvailableToFight(0))
        return 0;
    if (State.CurrentState == kStateFightWatch || State.GetGroup() == kStateGroupFighting)
        return 1;
    uint32_t counter = (GetFightProcessCounter() + 1) & 15;
    Flags = (Flags & ~kCreatureFightProcessCounter) | (counter << kCreatureFightProcessCounterShift);
    const CFixedVector& last = LastPosition;
    if ((last.x >> 12) == (Position.x >> 12) && (last.y >> 12) == (Position.y >> 12)) {
        const uint32_t every = TypeId == kWorkerTypeId ? 4 : 10;
        if (counter < every)
            return 0;
    }
    Flags &= ~kCreatureFightProcessCounter;
    return SelectAVictim() ? 1 : 0;
}

void CCreature::RespondToAttack(uint16_t attackerTag, int32_t melee)
{
    CThing* trap = fight::LiveThingOfKind(attackerTag, kThingTrap);
    const bool fighting = State.GetGroup() == kStateGroupFighting;
    if (!fighting || trap) {
        if (fighting)
            return;
        if (trap && IsAvailableToFight(0) && TypeId != kWorkerTypeId) {
            const int32_t flags = TypeId == kWorkerTypeId ? 128 : 0;
            if (IsCreatureRouteAvailable(this, trap->Position, 0)) {
                SetState(kCreatureStateIdle);
                fightwalk::InitMovementToPosition(*this, trap->Position, kCreatureStateIdle, flags);
            }
        }
        return;
    }
    if (State.CurrentState == kStateBackOff || !IsAvailableToFight(0))
        return;
    CCreature* attacker = fight::LiveCreature(attackerTag);
    if (!attacker)
        return;
    if (CCreature* current = fight::LiveCreature(Fight.Attacking)) {
        if (current == attacker)
            return;
        int32_t occupied = 0;
        for (int32_t i = 0; i < 8; ++i)
            occupied += (current->Fight.MeleeAttackers[i] != 0) + (current->Fight.RangeAttackers[i] != 0);
        if (occupied < 2)
            return;
    }
    StopAttacking();
    Fight.Attacking = attackerTag;
    int32_t answerMelee = melee && !(TypeData && TypeData->FightCategory == 4);
    int32_t slot = -1;
    if (!answerMelee) {
        for (int32_t i = 0; i < 3 && TypeData; ++i) {
            const CreatureSpellSlot& s = TypeData->SpellSlots[i];
            const CreatureSpellType* spell = SlotSpell(TypeData, i);
            if (spell && s.LevelNeeded <= Level && (spell->Values[0] & kSpellRangedAttack))
                slot = i;
        }
        if (slot < 0)
            answerMelee = 1;
    }
    if (!attacker->AddAttacker(TagId, answerMelee)) {
        Fight.Attacking = 0;
    } else if (answerMelee) {
        Fight.SetAttackType(kAttackMeleeCreature);
        Fight.AttackRangeSquared = fight::SaturateRange(MeleeRange(*this, *attacker));
    } else {
        Fight.SetAttackType(kAttackRangedCreature);
        Fight.SetSpellNo(slot);
        Fight.AttackRangeSquared = fight::SaturateRange(fight::RangeSquared(int32_t(SlotSpell(TypeData, slot)->Value208)));
    }
    if (State.CurrentState == kStateMoveTo && State.UtilityNewState == kStateStartFighting)
        SetState(kStateStartFighting);
}

// --- Recharges ---

int32_t CCreature::IsSpellReady(int32_t slot) const
{
    const CreatureSpellType* spell = SlotSpell(TypeData, slot);
    if (!spell)
        return 0;
    return IsRechargeOver(TimeLastFiredSpell[slot], spell->GetRechargeTurns(CasterPossession(*this)), *this);
}

int32_t CCreature::GetSpellRechargePercent(int32_t slot) const
{
    const CreatureSpellType* spell = SlotSpell(TypeData, slot);
    if (!spell)
        return 0;
    return RechargePercent(TimeLastFiredSpell[slot], spell->GetRechargeTurns(CasterPossession(*this)));
}

int32_t CCreature::IsMeleeReady() const
{
    const int64_t time = TypeData ? TypeData->GetPossessedWorkRate(*this) : 0;
    return IsRechargeOver(TimeLastUsedMelee, time, *this);
}

int32_t CCreature::GetMeleeRechargePercent() const
{
    const int64_t time = TypeData ? TypeData->GetPossessedWorkRate(*this) : 0;
    return RechargePercent(TimeLastUsedMelee, time);
}

// --- Attacks by order and small queries ---

void CCreature::AttackSpecificCreature(uint16_t target)
{
    if (AttackTarget != 0)
        StopAttacking();
    Flags |= kCreatureAttackAbnormalTargets;
    AttackTarget = target;
}

void CCreature::StopAttackingSpecificCreature()
{
    AttackTarget = 0;
    Flags &= ~kCreatureAttackAbnormalTargets;
    StopAttacking();
}

void CCreature::GetFightMidpoint(CFixedVector& out) const
{
    out = Position;
    const CThing* target = fight::LiveThing(Fight.Attacking);
    if (!target)
        return;
    // Summed in 64 bits so that far-apart points do not wrap.
    out.x = int32_t((int64_t(Position.x) + target->Position.x) / 2);
    out.y = int32_t((int64_t(Position.y) + target->Position.y) / 2);
    out.z = int32_t((int64_t(Position.z) + target->Position.z) / 2);
}

int32_t CCreature::CanFollowPossessed() const
{
    if (PossessedCreatureFollowing != 0 || PrisonOwner != 0 || (Flags & kCreatureRebelActive))
        return 0;
    if (TypeData && (TypeData->TypeFlags & kCreatureTypeOneShotReaper))
        return 0;
    if (StateTable[std::clamp(State.CurrentState, 0, kCreatureStateCount - 1)].StateClass == 1)
        return 0;
    return State.Anger.State == 0 ? 1 : 0;
}
