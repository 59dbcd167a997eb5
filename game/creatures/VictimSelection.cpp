// Victim selection: what a creature attacks (an enemy creature, a friend
// to help with a support spell, an enemy trap, door or heart), how (melee,
// ranged or support spell) and at what range.
//
// Every search walks the players in the player manager's order and each
// creature list in its order; a candidate must be strictly better, so the
// first of equals wins. Distances are the planar squared distances of the
// fight code ((dx^2 >> 12) + (dy^2 >> 12), 64-bit): one tile is 4096, a
// sight of n tiles is n x n x 4096.
#include <algorithm>
#include <bit>
#include <cassert>
#include <climits>
#include <cstdlib>

#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/FightSupport.h"
#include "game/creatures/InstanceCombatRules.h"
#include "game/nav/CreatureNavigation.h"
#include "game/nav/NavigationPath.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/Door.h"
#include "game/things/DoorTypeData.h"
#include "game/things/Object.h"
#include "game/things/ShotTypeData.h"
#include "game/things/Trap.h"
#include "game/world/CreatureSpellType.h"
#include "game/world/World.h"

namespace {

constexpr int32_t kStateStartFighting = 199;
constexpr uint8_t kHeartRoomType = 5;
constexpr uint8_t kHeartObjectType = 94;
constexpr uint32_t kSpellRanged = 1u << 0;
constexpr uint32_t kSpellByShot = 1u << 1;
constexpr uint32_t kSpellSupport = 1u << 2;
constexpr uint32_t kSpellCreaturesOnly = 1u << 3;
constexpr uint32_t kSpellOnSelf = 1u << 7;
constexpr uint32_t kDoorTypeHidden = 0x20;
constexpr int64_t kNoDistance = INT64_MAX;
constexpr uint16_t kWithdrawing = 60000;
// The hit kind of a shot type whose hits find dead bodies.
constexpr uint8_t kShotHitsDeadBodies = 4;
// A worker type takes a trap only below this squared distance (world
// units, >> 12).
constexpr int64_t kWorkerTrapReach = 2048;

// The limits of a search, fixed from the searcher's type: H the sight
// limit, G the path limit; S and P the candidate tests' working limits (a
// worker sees one tile and plans no path).
struct Limits {
    int64_t H = 0;
    int64_t G = 0;
    int64_t S = 0;
    int64_t P = 0;
    uint16_t Side = 0;
    int32_t RouteFlags = 0;
};

Limits LimitsOf(const CCreature& c)
{
    Limits l;
    const int64_t sight = c.TypeData ? c.TypeData->SightDistance : 0;
    const int64_t second = c.TypeData ? c.TypeData->SecondDistance : 0;
    l.H = sight * sight * 4096;
    l.G = second * second * 4096;
    const bool worker = c.TypeId == CCreature::kWorkerTypeId;
    l.S = worker ? 4096 : l.H;
    l.P = worker ? 0 : l.G;
    l.Side = c.GetFightSide();
    l.RouteFlags = worker ? 128 : 0;
    return l;
}

// Calls fn for each heart object (type 94) of a heart room: those the room
// placed itself (its auto-placed list, where the heart's furnishing puts
// them) first, then any in its object list. The auto-placed walk is
// bounded by the tag count, so a damaged chain cannot hold it.
template <typename Fn>
void ForEachHeartObject(const CRoom& room, Fn&& fn)
{
    uint16_t tag = room.ThingList;
    for (int32_t guard = 0; tag != 0 && guard < kTagIdCount; ++guard) {
        CObject* object = static_cast<CObject*>(fight::LiveThingOfKind(tag, kThingObject));
        if (!object)
            break;
        tag = object->AutoPlacedObjectNode.Next;
        if (object->TypeId == kHeartObjectType)
            fn(object);
    }
    WalkTagList<CObject>(room.ObjectList, &CObject::RoomNode, [&](CObject* object) {
        if (object->TypeId == kHeartObjectType)
            fn(object);
    });
}

uint16_t SideOf(const CCreature& c)
{
    return c.GetFightSide();
}

int32_t Category(const CCreature& c)
{
    return c.TypeData ? c.TypeData->FightCategory : 0;
}

bool IsAttackable(const CCreature& c)
{
    return (c.Flags2 & kCreatureIsAttackable) != 0;
}

// The squared distance to a candidate as the searches weigh it: a creeping
// candidate looks farther by its type's level-scaled creeping factor
// (percent); an incompatible one nearer by 7/8.
int64_t AdjustedDistanceFrom(int64_t d, const CCreature& searcher, const CCreature& c, bool incompatibility = true)
{
    if ((c.Flags & kCreatureCreeping) && c.TypeData) {
        const uint64_t k = uint32_t(GetLevelScaled(c.TypeData->Property125, kLevelTableProperty125, c.Level));
        d = int64_t(uint64_t(d) * k / 100);
    }
    if (incompatibility && searcher.IsIncompatibleWith(c))
        d = d * 7 / 8;
    return d;
}

int64_t AdjustedDistance(const CCreature& searcher, const CCreature& c, bool incompatibility = true)
{
    return AdjustedDistanceFrom(searcher.GetDistanceSquaredTo(c.Position), searcher, c, incompatibility);
}

// Whether a candidate's adjusted distance is surely at or beyond a limit,
// from its plain distance alone: a candidate that does not creep is
// weighed at its distance or 7/8 of it, never nearer. The searches skip
// such a candidate before they weigh it, as the weighing would.
//
// The test runs for every creature in every search, so the limit is turned
// once into the smallest plain distance that is surely beyond it: for a
// distance d >= 0, d * 7 / 8 >= limit exactly when d >= ceil(8 limit / 7)
// (every distance when the limit is 0 or below). The distance is compared
// first: the creeping flag lies in another cache line of the candidate.
class BeyondTest {
public:
    explicit BeyondTest(int64_t limit) { Set(limit); }
    void Set(int64_t limit)
    {
        // Limits up to INT64_MAX / 8 convert exactly; a larger one (no
        // limit) leaves no distance of a point on a map beyond it.
        m_from = limit <= 0 ? 0 : limit > INT64_MAX / 8 ? INT64_MAX : (limit * 8 + 6) / 7;
    }
    bool Surely(int64_t distance, const CCreature& c) const
    {
        return distance >= m_from && !(c.Flags & kCreatureCreeping);
    }
    // The smallest plain distance surely beyond the limit.
    int64_t From() const { return m_from; }

private:
    int64_t m_from = 0;
};

// The searches read two cache lines of every creature (its position and
// its flags) and do little with most of them: asking for the lines of a
// creature a few places ahead hides most of the wait for them.
constexpr size_t kFetchAhead = 8;

void FetchAhead(const std::vector<CCreature*>& candidates, size_t i)
{
    if (i + kFetchAhead < candidates.size()) {
        const CCreature* c = candidates[i + kFetchAhead];
        __builtin_prefetch(&c->Position);
        __builtin_prefetch(&c->Flags);
    }
}

// Calls visit(i) for the indices i of `candidates` (the census array) in
// ascending order, until it answers false: every index, or, when the
// creature grid narrows the search, those of every creature a search from
// `at` could not skip as surely beyond `beyond` (a superset; each visit
// still makes its own tests). Nothing a visit does moves a creature.
template <class Visit>
void ForEachCandidate(const std::vector<CCreature*>& candidates, const CFixedVector& at, const BeyondTest& beyond,
                      Visit&& visit)
{
    const uint64_t* near = fight::CreaturesPossiblyWithin(at, beyond.From());
    if (!near) {
        for (size_t i = 0; i < candidates.size(); ++i) {
            FetchAhead(candidates, i);
            if (!visit(i))
                return;
        }
        return;
    }
#ifndef NDEBUG
    for (size_t i = 0; i < candidates.size(); ++i)
        assert((near[i / 64] >> (i % 64) & 1) || beyond.Surely(fight::DistanceSquared(at, candidates[i]->Position),
                                                                 *candidates[i]));
#endif
    const size_t words = (candidates.size() + 63) / 64;
    for (size_t w = 0; w < words; ++w) {
        for (uint64_t bits = near[w]; bits != 0; bits &= bits - 1) {
            if (!visit(w * 64 + size_t(std::countr_zero(bits))))
                return;
        }
    }
}

bool SightOrPath(CCreature& searcher, const Limits& l, const CFixedVector& position, int64_t d)
{
    if (d < l.S && fight::IsLineClear(searcher.Position, position, 0))
        return true;
    return d < l.P && searcher.IsWithinPathDistance(position, l.G);
}

// The rest of the ordinary enemy test after the score: attackable, not
// sneaking as the searcher's side, and in sight or within path distance.
bool PassesCandidateTests(CCreature& searcher, const Limits& l, const CCreature& c, int64_t d)
{
    return IsAttackable(c) && c.SneakingAs != l.Side && SightOrPath(searcher, l, c.Position, d);
}

int32_t LiveAttackersWhere(const CCreature& c, bool (*test)(const CCreature&))
{
    int32_t n = 0;
    for (int32_t i = 0; i < 8; ++i) {
        for (uint16_t tag : {c.Fight.RangeAttackers[i], c.Fight.MeleeAttackers[i]}) {
            const CCreature* a = tag ? fight::LiveCreature(tag) : nullptr;
            if (a && test(*a))
                ++n;
        }
    }
    return n;
}

const CreatureSpellType* SlotSpell(const CCreature& c, int32_t slot)
{
    if (!c.TypeData)
        return nullptr;
    const uint8_t id = c.TypeData->SpellSlots[slot].SpellId;
    CWorld* world = fight::World();
    return id != 0 && world ? world->GetCreatureSpellType(id) : nullptr;
}

// The turn a slot's spell is ready again: last cast + its recharge for
// this caster. The soonest ready ranged spell is preferred.
int64_t ReadyAt(const CCreature& c, int32_t slot, const CreatureSpellType& spell)
{
    SpellCasterPossession possession = SpellCasterPossession::None;
    if (c.Flags & kCreaturePossessed)
        possession = SpellCasterPossession::Possessed;
    else if (c.Flags2 & kCreatureInfluencedByPossessed)
        possession = SpellCasterPossession::InfluencedByPossessed;
    return int64_t(c.TimeLastFiredSpell[slot]) + spell.GetRechargeTurns(possession);
}

int64_t Squared(int64_t v)
{
    return (v * v) >> 12;
}

} // namespace

// --- Candidate helpers ---

int32_t CCreature::IsWithinPathDistance(const CFixedVector& position, int64_t limit)
{
    if (position.x == Position.x && position.y == Position.y)
        return 1;
    if (!IsCreatureRouteAvailable(this, position, TypeId == kWorkerTypeId ? 128 : 0))
        return 0;
    static NavigationPath path;   // 2 KB: kept off the stack; the turn runs on one thread
    if (!FindNavigationPath(path, Position.x >> 4, Position.y >> 4, position.x >> 4, position.y >> 4, kNavRouteMode) ||
        path.Count <= 0)
        return 1;
    int64_t length = 0;
    int64_t x = Position.x, y = Position.y;
    for (int32_t i = 0; i < path.Count && i < kNavPathMaxPoints; ++i) {
        const int64_t px = int64_t(path.Points[i].x) * 16;
        const int64_t py = int64_t(path.Points[i].y) * 16;
        const int64_t dx = std::abs(px - x), dy = std::abs(py - y);
        length += dx + dy - std::min(dx, dy) / 2;
        x = px;
        y = py;
    }
    return (length >> 12) * length < limit ? 1 : 0;
}

int32_t CCreature::CountFighterAttackers() const
{
    return LiveAttackersWhere(*this, [](const CCreature& a) { return Category(a) == 1 || Category(a) == 2; });
}

int32_t CCreature::CountCategory4Attackers() const
{
    return LiveAttackersWhere(*this, [](const CCreature& a) { return Category(a) == 4; });
}

int32_t CCreature::IsSurrounded()
{
    static constexpr int32_t kNeighbours[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
    CWorld* world = fight::World();
    if (!world)
        return 1;
    CPlayer* owner = GetOwner();
    const int32_t column = Position.x >> 12, row = Position.y >> 12;
    for (const auto& n : kNeighbours) {
        const int32_t x = column + n[0], y = row + n[1];
        if (x < 0 || y < 0 || !world->Map.IsTileOnMap(uint32_t(x), uint32_t(y)))
            continue;
        bool held = false;
        WalkTagList<CThing>(world->Map.GetMapElement(uint32_t(x), uint32_t(y))->MapWhoHead, &CThing::MapWhoNode,
                            [&](CThing* thing) {
                                if (held || thing->Type != kThingCreature)
                                    return;
                                const CCreature* c = static_cast<CCreature*>(thing);
                                if (c->Fight.Attacking == TagId && owner && owner->IsEnemyOf(c->PlayerId))
                                    held = true;
                            });
        // A tile with an attacker on it closes that side; an open side
        // counts only when the creature could step there.
        if (!held && IsCreatureRouteAvailable(this, CFixedVector{x * 4096 + 2048, y * 4096 + 2048, 0}, 128))
            return 0;
    }
    return 1;
}

uint16_t CCreature::ChooseAmongAttackers()
{
    const Limits l = LimitsOf(*this);
    uint16_t best = 0;
    int64_t bestDistance = kNoDistance;
    for (int32_t i = 0; i < 8; ++i) {
        for (uint16_t tag : {Fight.RangeAttackers[i], Fight.MeleeAttackers[i]}) {
            CCreature* c = fight::LiveCreature(tag);
            if (!c)
                continue;
            const int64_t d = AdjustedDistance(*this, *c);
            if (d < bestDistance && IsAttackable(*c) && c->SneakingAs != l.Side &&
                (TypeId == kWorkerTypeId || SightOrPath(*this, l, c->Position, d)) &&
                IsCreatureRouteAvailable(this, c->Position, l.RouteFlags)) {
                best = tag;
                bestDistance = d;
            }
        }
    }
    return best;
}

// --- Category searches ---

namespace {

// Which sides the searcher's side counts as enemies, asked once a side.
class EnemySides {
public:
    explicit EnemySides(uint16_t side) : m_side(side) {}
    bool IsEnemy(uint16_t other)
    {
        for (int32_t i = 0; i < m_count; ++i)
            if (m_tags[i] == other)
                return m_enemy[i];
        const bool enemy = fight::IsEnemySide(m_side, other) != 0;
        if (m_count < kCached) {
            m_tags[m_count] = other;
            m_enemy[m_count++] = enemy;
        }
        return enemy;
    }

private:
    static constexpr int32_t kCached = 8;
    uint16_t m_side;
    uint16_t m_tags[kCached] = {};
    bool m_enemy[kCached] = {};
    int32_t m_count = 0;
};

// The skeleton of categories 1 to 4: enemies only, the score below best,
// then the candidate tests on the adjusted distance.
template <class Score>
uint16_t SearchEnemies(CCreature& searcher, int64_t best, bool skipRetreaters, Score&& score)
{
    const Limits l = LimitsOf(searcher);
    const bool ignoreRetreating = skipRetreaters && searcher.Fight.RetreatingCreature != 0;
    // Every score is at least d, and sight-or-path needs d below S or P:
    // a candidate at or beyond both bounds can not pass, whatever else holds.
    const int64_t reach = std::max(l.S, l.P);
    EnemySides enemies(l.Side);
    uint16_t found = 0;
    BeyondTest beyond(std::min(best, reach));
    // Nothing below changes a creature list, so the kept array visits
    // exactly what walking the lists would.
    [[maybe_unused]] const uint32_t edits = PlayerCreatureListEdits;
    const std::vector<CCreature*>& candidates = fight::CreaturesOfEveryPlayer();
    ForEachCandidate(candidates, searcher.Position, beyond, [&](size_t i) {
        const CCreature& c = *candidates[i];
        const int64_t raw = fight::DistanceSquared(searcher.Position, c.Position);
        if (beyond.Surely(raw, c))
            return true;
        // Every test here only reads: the cheap ones that most candidates
        // fail (the searcher itself, a friend) come before the weighing.
        if (&c == &searcher || !enemies.IsEnemy(SideOf(c)))
            return true;
        const int64_t d = AdjustedDistanceFrom(raw, searcher, c);
        if (d >= best || d >= reach || (ignoreRetreating && c.IsRetreating()))
            return true;
        const int64_t s = score(c, d, l.H);
        if (s < best && PassesCandidateTests(searcher, l, c, d)) {
            best = s;
            found = c.TagId;
            beyond.Set(std::min(best, reach));
        }
        return true;
    });
    assert(PlayerCreatureListEdits == edits);
    return found;
}

} // namespace

uint16_t CCreature::FindVictimForCategory1(int64_t best)
{
    return SearchEnemies(*this, best, false,
                         [](const CCreature& c, int64_t d, int64_t h) { return Category(c) == 4 ? d : d + h; });
}

uint16_t CCreature::FindVictimForCategory2(int64_t best)
{
    return SearchEnemies(*this, best, true, [](const CCreature&, int64_t d, int64_t) { return d; });
}

uint16_t CCreature::FindVictimForCategory3(int64_t best)
{
    return SearchEnemies(*this, best, true, [](const CCreature& c, int64_t d, int64_t h) {
        const int64_t n = c.CountFighterAttackers();
        if (n > 0)
            return d + n * h;
        const int64_t k = c.CountCategory4Attackers();
        return k > 0 ? d + (k + 8) * h : d + 17 * h;
    });
}

uint16_t CCreature::FindVictimForCategory4(int64_t best)
{
    return SearchEnemies(*this, best, true, [](const CCreature& c, int64_t d, int64_t h) {
        const int64_t n = c.CountFighterAttackers();
        return n > 0 ? d + n * h : d + 9 * h;
    });
}

uint16_t CCreature::FindVictimForCategory0(int64_t best)
{
    const Limits l = LimitsOf(*this);
    bool home = false;
    if (const CPlayer* owner = GetOwner()) {
        uint16_t column = 0, row = 0;
        owner->GetDungeonHeartPosition(&column, &row);
        const CFixedVector heart{column * 4096 + 2048, row * 4096 + 2048, 0};
        home = uint64_t(GetDistanceSquaredTo(heart)) < uint64_t(13 * 4096);
    }
    uint16_t found = 0;
    bool started = false;
    // Both branches need a distance below S or P (the creeping-only one is
    // never below the adjusted one): farther candidates can not pass.
    const int64_t reach = std::max(l.S, l.P);
    EnemySides enemies(l.Side);
    // Until a withdrawal or an alarm run starts nothing changes a creature
    // list, and after it the search is over: the kept array visits what
    // walking the lists would.
    [[maybe_unused]] const uint32_t edits = PlayerCreatureListEdits;
    const std::vector<CCreature*>& candidates = fight::CreaturesOfEveryPlayer();
    const BeyondTest beyond(reach);
    for (size_t i = 0; i < candidates.size() && !started; ++i) {
        assert(PlayerCreatureListEdits == edits);
        FetchAhead(candidates, i);
        CCreature& c = *candidates[i];
        const int64_t raw = fight::DistanceSquared(Position, c.Position);
        if (beyond.Surely(raw, c) || &c == this)
            continue;
        const int64_t adjusted = AdjustedDistanceFrom(raw, *this, c);
        if (adjusted >= reach || !enemies.IsEnemy(SideOf(c)))
            continue;
        const uint8_t typeId = c.TypeData ? c.TypeData->GetTypeId() : c.TypeId;
        if (typeId == kWorkerTypeId || home) {
            const int64_t d = adjusted;
            if (d < best && PassesCandidateTests(*this, l, c, d)) {
                best = d;
                found = c.TagId;
            }
            continue;
        }
        // Away from home only heroes count, and they are not fought: the
        // creature withdraws or raises the alarm instead.
        if (c.PlayerId != GoodPlayerId)
            continue;
        const int64_t d = AdjustedDistance(*this, c, false);
        if (c.SneakingAs == l.Side || d >= l.S || d >= best || !fight::IsLineClear(Position, c.Position, 0) ||
            (c.Fight.Attacking != 0 && c.Fight.Attacking != TagId) || !IsAttackable(c))
            continue;
        const uint16_t old = Fight.Attacking;
        Fight.Attacking = c.TagId;
        bool inGuardArea = false;
        if (IsTargetInGuardArea()) {
            int32_t excess = 0;
            if (!IsOutnumberedBy(c, &excess)) {
                Fight.Attacking = old;
                continue;
            }
            inGuardArea = true;
            if (!State.RaiseAlarm(c.Position, excess) && !State.StartWithdraw()) {
                Fight.Attacking = old;
                continue;
            }
        } else if (!State.StartWithdraw()) {
            Fight.Attacking = old;
            continue;
        }
        Fight.Attacking = old;
        StopAttacking();
        if (inGuardArea) {
            Pilot.is_blocker = 0;
            Pilot.ignore_blocker = PlayerId == GoodPlayerId ? 0 : 1;
        }
        started = true;
    }
    assert(started || PlayerCreatureListEdits == edits);
    return started ? kWithdrawing : found;
}

// --- Ordered targets ---

int32_t CCreature::ChooseSpecificTarget(int32_t hearts)
{
    uint16_t found = 0;
    int64_t best = kNoDistance;
    fight::ForEachCreatureOfEveryPlayer([&](CCreature& c) {
        if (&c == this || !IsAttackable(c))
            return;
        CPlayer* player = c.GetOwner();
        if (!player || player->IsAlliedWith(PlayerId))
            return;
        const int64_t d = GetDistanceSquaredTo(c.Position);
        if (d < best && IsCreatureRouteAvailable(this, c.Position, 2)) {
            best = d;
            found = c.TagId;
        }
    });
    CWorld* world = fight::World();
    if (found == 0 && hearts && world) {
        uint64_t bestTiles = UINT64_MAX;
        WalkTagList<CPlayer>(world->Players.AllocatedList, &CPlayer::PlayerManagerNode, [&](CPlayer* player) {
            if (!player->IsEnemyOf(PlayerId))
                return;
            WalkTagList<CRoom>(player->RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
                if (room->TypeId != kHeartRoomType || room->IsDestroyed())
                    return;
                ForEachHeartObject(*room, [&](CObject* object) {
                    const int64_t dx = (object->Position.x >> 12) - (Position.x >> 12);
                    const int64_t dy = (object->Position.y >> 12) - (Position.y >> 12);
                    const uint64_t tiles = uint64_t(dx * dx + dy * dy);
                    if (tiles < bestTiles && IsCreatureRouteAvailable(this, object->Position, 2)) {
                        bestTiles = tiles;
                        found = object->TagId;
                    }
                });
            });
        });
    }
    if (found == 0)
        return 0;
    AttackSpecificCreature(found);
    return 1;
}

// --- The selection ---

int32_t CCreature::SelectAVictim()
{
    const Limits l = LimitsOf(*this);
    const uint32_t typeFlags = TypeData ? TypeData->TypeFlags : 0;
    const int32_t category = Category(*this);
    CWorld* world = fight::World();

    // 2. The spells: a ranged attack spell (v, range value u), a support
    // spell (t, m, on self), a dead-body spell (w, l).
    int32_t v = -1, t = -1, w = -1;
    int64_t u = 0, m = 0, lRange = 0;
    bool supportOnSelf = false;
    if (!(typeFlags & kCreatureTypeWorker) && TypeData) {
        int32_t surrounded = -1;   // worked out once, when first asked
        for (int32_t i = 0; i < 3; ++i) {
            const CreatureSpellSlot& slot = TypeData->SpellSlots[i];
            const CreatureSpellType* spell = SlotSpell(*this, i);
            if (slot.LevelNeeded > Level || !spell)
                continue;
            bool usable = false;
            if (category == 4) {
                if (surrounded < 0)
                    surrounded = IsSurrounded();
                usable = surrounded == 0;
            }
            if (!usable && !IsSpellReady(i))
                continue;
            const uint32_t flags = spell->Values[0];
            const int64_t range = fight::RangeSquared(int32_t(spell->Value208));
            if ((flags & kSpellSupport) && IsSpellReady(i)) {
                t = i;
                m = range;
                supportOnSelf = (flags & kSpellOnSelf) != 0;
            } else if (flags & kSpellRanged) {
                if ((flags & kSpellCreaturesOnly) && (Flags & kCreatureAttackAbnormalTargets) &&
                    !fight::LiveCreature(AttackTarget))
                    continue;
                if (v < 0 || ReadyAt(*this, i, *spell) < ReadyAt(*this, v, *SlotSpell(*this, v))) {
                    v = i;
                    u = range;
                }
            } else if (flags & kSpellByShot) {
                // A spell carried by a shot whose hits find dead bodies.
                const ShotTypeData* shot = world ? world->GetShotType(combatrules::SpellShotType(*spell)) : nullptr;
                if (shot && shot->GetHitKind() == kShotHitsDeadBodies) {
                    w = i;
                    lRange = range;
                }
            }
        }
    }

    // 3. An ordered target.
    uint16_t a = 0;
    int64_t h = kNoDistance;
    bool ordered = false;
    if ((typeFlags & kTypeSpecificTargets) && !(Flags & kCreatureAttackAbnormalTargets))
        ChooseSpecificTarget(0);
    if (Flags & kCreatureAttackAbnormalTargets) {
        if (fight::LiveThing(AttackTarget)) {
            a = AttackTarget;
            ordered = true;
        } else {
            StopAttackingSpecificCreature();
            fight::ForEachCreatureOfEveryPlayer([&](CCreature& c) {
                if (&c == this || !IsAttackable(c))
                    return;
                const int64_t d = GetDistanceSquaredTo(c.Position);
                if (d < h && SightOrPath(*this, l, c.Position, d)) {
                    h = d;
                    a = c.TagId;
                }
            });
            ordered = a != 0;
        }
    } else if (!(typeFlags & kTypeSpecificTargets) && !IsAvailableToFight(0)) {
        return 0;
    }

    if (!ordered) {
        // 4.1 A dead body for the dead-body spell: the nearest in sight of
        // the bodies the neutral player keeps.
        if (w >= 0 && world) {
            if (const CPlayer* neutral = world->GetPlayer(NeutralPlayerId)) {
                WalkTagList<CThing>(neutral->ThingsOwnedList[kThingDeadBody], &CThing::PlayerNode,
                                    [&](CThing* body) {
                                        const int64_t d = GetDistanceSquaredTo(body->Position);
                                        if (d < h && d <= l.H && fight::IsLineClear(Position, body->Position, 0)) {
                                            a = body->TagId;
                                            h = d;
                                        }
                                    });
            }
        }
        // 4.2 The creature's own attackers.
        uint16_t b = 0;
        for (int32_t i = 0; i < 8; ++i) {
            for (uint16_t tag : {Fight.RangeAttackers[i], Fight.MeleeAttackers[i]}) {
                CCreature* c = fight::LiveCreature(tag);
                if (!c)
                    continue;
                const int64_t d = AdjustedDistance(*this, *c);
                if (d < h && IsAttackable(*c) && fight::IsLineClear(Position, c->Position, 0) &&
                    c->SneakingAs != l.Side &&
                    (TypeId == kWorkerTypeId || SightOrPath(*this, l, c->Position, d)) &&
                    IsCreatureRouteAvailable(this, c->Position, l.RouteFlags)) {
                    b = tag;
                    h = d;
                }
            }
        }
        // 4.3 The target of the possessed creature it follows.
        if (const CCreature* leader = fight::LiveCreature(PossessedCreatureFollowing)) {
            if (fight::LiveThing(leader->PossessedTargetTag))
                b = leader->PossessedTargetTag;
        }
        // 4.4 The search of its fight category.
        if (b == 0) {
            switch (category) {
            case 0: b = FindVictimForCategory0(h); break;
            case 1: b = FindVictimForCategory1(h); break;
            case 2: b = FindVictimForCategory2(h); break;
            case 3: b = FindVictimForCategory3(h); break;
            case 4: b = FindVictimForCategory4(h); break;
            default: break;
            }
            if (b == kWithdrawing)
                return 1;
        }
        if (b != 0) {
            a = b;
            const CThing* target = fight::LiveThing(b);
            h = target ? GetDistanceSquaredTo(target->Position) : kNoDistance;
        }
    }

    // 5. A creature it cannot reach stays the target only for a ranged
    // spell with a clear line.
    if (const CCreature* c = fight::LiveCreature(a)) {
        if (!IsCreatureRouteAvailable(this, c->Position, l.RouteFlags) &&
            !(v >= 0 && fight::IsLineClear(Position, c->Position, 0)))
            a = 0;
    }
    // 6. The nearest enemy trap in sight that is neither hidden nor a
    // blueprint; a worker type only takes one within half a tile.
    if (!fight::LiveThing(a) && TurncoatTimer == 0 && world) {
        const bool workerType = (typeFlags & kCreatureTypeWorker) != 0;
        WalkTagList<CPlayer>(world->Players.AllocatedList, &CPlayer::PlayerManagerNode, [&](CPlayer* player) {
            if (!player->IsEnemyOf(l.Side))
                return;
            WalkTagList<CThing>(player->ThingsOwnedList[kThingTrap], &CThing::PlayerNode, [&](CThing* thing) {
                const CTrap* trap = static_cast<const CTrap*>(thing);
                if (trap->IsInvisible() || trap->Blueprint)
                    return;
                const int64_t d = GetDistanceSquaredTo(trap->Position);
                if (workerType && d >= kWorkerTrapReach)
                    return;
                if (d < h && d <= l.H && fight::IsLineClear(Position, trap->Position, 0)) {
                    a = trap->TagId;
                    h = d;
                }
            });
        });
    }
    // 7. Hearts.
    const CCreature* chosenCreature = fight::LiveCreature(a);
    if (TurncoatTimer == 0 && !(typeFlags & kTypeSpecificTargets) && TypeId != kWorkerTypeId && world &&
        (a == 0 ||
         (chosenCreature && chosenCreature->TypeData && (chosenCreature->TypeData->TypeFlags & kCreatureTypeWorker)))) {
        WalkTagList<CPlayer>(world->Players.AllocatedList, &CPlayer::PlayerManagerNode, [&](CPlayer* player) {
            if (!player->IsEnemyOf(l.Side))
                return;
            uint16_t column = 0, row = 0;
            player->GetDungeonHeartPosition(&column, &row);
            const CFixedVector centre{column * 4096 + 2048, row * 4096 + 2048, 0};
            if (GetDistanceSquaredTo(centre) > l.H || !fight::IsLineClear(centre, Position, 0))
                return;
            WalkTagList<CRoom>(player->RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
                if (room->TypeId != kHeartRoomType || room->IsDestroyed())
                    return;
                ForEachHeartObject(*room, [&](CObject* object) {
                    const int64_t d = GetDistanceSquaredTo(object->Position);
                    if (d < h) {
                        a = object->TagId;
                        h = d;
                    }
                });
            });
        });
    }
    // 8. A support spell: itself, or the nearest badly hurt fighting friend.
    if (t >= 0) {
        const CreatureSpellType* spell = SlotSpell(*this, t);
        const int32_t spellId = spell ? TypeData->SpellSlots[t].SpellId : 0;
        CCreature* c = nullptr;
        if (supportOnSelf) {
            if (State.GetGroup() == kStateGroupFighting && spell && IsCreatureSpellUsable(this, spellId))
                c = this;
        } else if (TurncoatTimer == 0 && spell) {
            int64_t best = kNoDistance;
            if (CPlayer* owner = GetOwner()) {
                WalkTagList<CThing>(owner->ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
                    CCreature& f = *static_cast<CCreature*>(thing);
                    const int64_t d = GetDistanceSquaredTo(f.Position);
                    if (d >= best || (f.Flags & kCreatureCombatPitFighter) || f.IsImprisoned() ||
                        f.IsBeingTortured() || !IsCreatureSpellUsable(&f, spellId) ||
                        f.State.GetGroup() != kStateGroupFighting || f.Health >= (f.GetMaxHealth() >> 2) ||
                        !SightOrPath(*this, l, f.Position, d))
                        return;
                    best = d;
                    c = &f;
                });
            }
        }
        if (c) {
            if (!IsCreatureRouteAvailable(this, c->Position, l.RouteFlags)) {
                Fight.Attacking = 0;
                return 0;
            }
            Fight.Attacking = c->TagId;
            Fight.AttackRangeSquared = fight::SaturateRange(m);
            Fight.SetAttackType(kAttackSupport);
            Fight.SetSpellNo(t);
            if (State.GetGroup() != kStateGroupFighting)
                SetState(kStateStartFighting);
            return 1;
        }
    }
    // 9, 10. Nothing, or too far: a target beyond three times the path
    // limit needs a clear line within three times the sight limit.
    CThing* target = fight::LiveThing(a);
    if (!target)
        return 0;
    if (!(Flags & kCreatureAttackAbnormalTargets)) {
        const int64_t d3 = GetDistanceSquaredTo(target->Position) / 3;
        if (d3 >= l.G && (d3 >= l.H || !fight::IsLineClear(Position, target->Position, 0)))
            return 0;
    }
    // 11. The attack.
    Fight.Attacking = a;
    Fight.SetSpellNo(v >= 0 ? v : 0);
    bool melee = (h < 4096 && category != 4) || v < 0;
    if (!melee && target->Type != kThingCreature) {
        const CreatureSpellType* spell = SlotSpell(*this, v);
        if (spell && (spell->Values[0] & kSpellCreaturesOnly))
            melee = true;
    }
    Fight.SetAttackType(melee ? kAttackMeleeCreature : kAttackRangedCreature);
    // 12. By the kind of the target.
    if (target->Type == kThingCreature) {
        if (WantsToRetreatHome()) {
            Fight.Attacking = 0;
            if (IsDying()) {
                Fight.AvoidCreature = 0;
                Fight.AvoidCounter = 0;
                StopAttackingSpecificCreature();
                return 0;
            }
            if (State.StartWithdraw())
                return 1;
            Fight.Attacking = a;
        }
        EngageTarget();
        return 1;
    }
    const int64_t reach = GetReach();
    if (target->Type == kThingDeadBody) {
        Fight.AttackRangeSquared = fight::SaturateRange(lRange);
        Fight.SetAttackType(kAttackSupport);
        Fight.SetSpellNo(w >= 0 ? w : 0);
        if (State.GetGroup() != kStateGroupFighting)
            SetState(kStateStartFighting);
        return 1;
    }
    int64_t meleeRange = Squared(reach + 2048);
    if (target->Type == kThingDoor) {
        const CDoor* door = static_cast<const CDoor*>(target);
        if (door->TypeData && (door->TypeData->Flags & kDoorTypeHidden))
            meleeRange = Squared(reach + 3072);
    } else if (target->Type == kThingTrap) {
        meleeRange = Squared(reach + 1024);
    }
    Fight.SetAttackType(melee ? kAttackMeleeThing : kAttackRangedThing);
    Fight.AttackRangeSquared = fight::SaturateRange(melee ? meleeRange : u);
    if (State.GetGroup() != kStateGroupFighting || IsRetreating())
        SetState(kStateStartFighting);
    return 1;
}
