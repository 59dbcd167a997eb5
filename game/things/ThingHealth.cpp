// Health, fear and turning of physical things (CPhysicalThing).
//
// Health is in hit points; a creature's damage is scaled by a factor in
// 128ths (frozen 160, armoured or possessed 64 less, knocked down 128 more,
// ...). Every product and square that can exceed 32 bits is taken in 64
// bits, and Health saturates instead of wrapping.
#include <algorithm>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/ThingManager.h"
#include "game/things/ThingMapAccess.h"
#include "game/world/World.h"
#include "library/IntMath.h"

namespace {

constexpr int32_t kFactorOne = 128;          // damage factor 1.0
constexpr uint32_t kObjectTypeDamageable = 1u << 21;
constexpr uint8_t kCreatureTypeSpawnsShotOnDeath = 46;
constexpr uint8_t kShotTypeOfDeathSpawn = 65;
constexpr int32_t kStateNoDamageDeath = 242;
constexpr int32_t kStateIdle = 1;
constexpr uint8_t kCreatureTypeWorkerImp = 1;

// Whether one of the creature's 16 recorded attackers is a living creature
// other than a worker.
bool HasLivingAttacker(const CCreature& creature)
{
    // Tag 0 marks an empty slot, and a recorded tag may outlive its creature, so the table is read
    // just for live tags.
    auto living = [](uint16_t tag) {
        if (tag == 0 || !IsTagAlive(tag))
            return false;
        const CCreature* attacker = TagCast<const CCreature>(ThingTagTable[tag]);
        return attacker && attacker->Type == kThingCreature && attacker->Health > 0 &&
               attacker->TypeId != kCreatureTypeWorkerImp;
    };
    for (int32_t i = 0; i < 8; ++i) {
        if (living(creature.Fight.RangeAttackers[i]) || living(creature.Fight.MeleeAttackers[i]))
            return true;
    }
    return false;
}

// A knocked-out hero leaves its party, or, as its leader, hands the lead
// and its job to the first member (in its player's creature list order),
// and the members are numbered again behind the new leader.
void HandOverParty(CCreature& creature)
{
    // PlayerId 0 is ruled out first, so that an unowned creature cannot match while GoodPlayerId
    // is itself 0.
    if (creature.PlayerId == 0 || creature.PlayerId != GoodPlayerId || creature.PartyId == kNoParty)
        return;
    if (!(creature.FlagsByte & kCreaturePartyLeader)) {
        creature.PartyId = 0;
        creature.MyLeadersId = 0;
        creature.FlagsByte &= uint8_t(~(kCreaturePartyLeader | kCreaturePartyMember));
        return;
    }
    CPlayer* player = creature.GetOwner();
    if (!player)
        return;
    // The tags are collected first: entering a state may change lists.
    std::vector<uint16_t> members;
    WalkTagList<CThing>(player->ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        const CCreature* other = static_cast<const CCreature*>(thing);
        if (other->PartyId == creature.PartyId && (other->FlagsByte & kCreaturePartyMember))
            members.push_back(other->TagId);
    });
    if (members.empty())
        return;
    // Looks a collected tag up again before each use, because the SetState call below may have
    // destroyed a member or taken it out of the party. A follower that fails the test is skipped.
    auto member = [&creature](uint16_t tag) -> CCreature* {
        CCreature* other = tag != 0 && IsTagAlive(tag) ? TagCast<CCreature>(ThingTagTable[tag]) : nullptr;
        return other && other->Type == kThingCreature && other->PartyId == creature.PartyId &&
                       (other->FlagsByte & kCreaturePartyMember)
                   ? other
                   : nullptr;
    };
    CCreature* leader = member(members.front());
    if (!leader)
        return;
    // Without the member flag the new leader is passed over by a later search for this party's
    // members. The job fields are copied before SetState, so they are in place when the idle state
    // begins.
    leader->FlagsByte = uint8_t((leader->FlagsByte | kCreaturePartyLeader) & ~kCreaturePartyMember);
    leader->GoodJob = creature.GoodJob;
    leader->GoodAttackPlayerId = creature.GoodAttackPlayerId;
    leader->GoodJobData = creature.GoodJobData;
    leader->TriggerRoot = creature.TriggerRoot;
    leader->SetState(kStateIdle);
    // With four members collected, the first leads, the others get positions 1, 2 and 3, and the
    // leader's own position becomes 3, the number of its followers. A member that is gone leaves
    // no gap.
    uint8_t position = 0;
    for (size_t i = 1; i < members.size(); ++i) {
        if (CCreature* follower = member(members[i])) {
            follower->PositionInParty = ++position;
            follower->MyLeadersId = leader->TagId;
        }
    }
    leader->PositionInParty = position;
}

} // namespace

// Applies a signed amount and returns the resulting health. Objects, other non-creatures and
// creatures take separate paths. A creature first passes a row of tests that may refuse the
// change, then come the damage factor, the knock-out and the handling of death, in that order. A
// non-zero ignoreDying lets the change reach a creature that is already dying.
int32_t CPhysicalThing::ChangeHealth(int32_t amount, uint16_t player, int32_t ignoreDying)
{
    // Recorded even when the amount is zero or the change is refused below.
    ModifyingPlayerId = player;
    if (amount == 0)
        return Health;
    CWorld* world = GetCurrentWorld();
    const int32_t turnsPerSecond = GetTurnsPerSecond();
    auto showHealth = [&]() {
        if (Type == kThingCreature || Type == kThingDoor || Type == kThingTrap) {
            // The mark lasts three quarters of a second: at 4 turns per second it ends 3 turns
            // from now.
            const int64_t until = int64_t(world ? world->GetGameTurn() : 0) + (3 * int64_t(turnsPerSecond)) / 4;
            ShowHealthUntil = DamagedUntil = SaturateToInt32(until);
        }
    };

    if (Type == kThingObject) {
        const CObject* object = static_cast<const CObject*>(this);
        // Blows aimed at the heart's guard objects go to the owner's heart;
        // the guard's own health stays as it is.
        if (object->TypeId == kObjectTypeOwnersHeart) {
            CPlayer* owner = IsTagAlive(object->PlayerId) ? TagCast<CPlayer>(ThingTagTable[object->PlayerId]) : nullptr;
            return owner ? owner->ChangeHeartHealth(amount, player) : Health;
        }
        // Missing type data counts as no flags, so such an object takes no damage. Repair needs no
        // flag and has no upper limit here.
        const uint32_t flags = object->TypeData ? object->TypeData->Flags : 0;
        if (amount < 0 && !(flags & kObjectTypeDamageable))
            return Health;
        Health = SaturateToInt32(int64_t(Health) + amount);
        return Health;
    }
    if (Type != kThingCreature) {
        Health = SaturateToInt32(int64_t(Health) + amount);
        showHealth();
        return Health;
    }

    CCreature& creature = *static_cast<CCreature*>(this);
    const uint32_t typeFlags = creature.TypeData ? creature.TypeData->TypeFlags : 0;
    if (amount < 0 && (typeFlags & kCreatureTypeNoDamage))
        return Health;
    if (amount > 0) {
        const int64_t maximum = creature.GetMaxHealth();
        // Healing stops at the maximum: at 90 of 100 points, an amount of 25 is cut to 10.
        if (int64_t(Health) + amount > maximum) {
            amount = SaturateToInt32(maximum - Health);
            if (amount == 0)
                return Health;
        }
    }
    if (!ignoreDying && creature.IsDying())
        return Health;
    if (creature.IsBeingDragged())
        return Health;
    if (typeFlags & kCreatureTypeFixedHealth)
        return Health;
    // A creature in the hand loses nothing, though its health is still shown; healing goes on to
    // the steps below.
    if ((creature.Flags & kCreatureInHand) && amount <= 0) {
        showHealth();
        return Health;
    }
    const bool possessed = (creature.Flags & kCreaturePossessed) != 0;
    if (possessed && amount < 0)
        creature.SendHurtNotice();

    // Healing keeps the factor 128 and is applied in full. For damage, the freeze sets the factor
    // and the later cases add to it or take from it, so the freeze must be tested first. A frozen,
    // armoured creature gets 160 - 64 = 96, which makes a blow of -100 into -75.
    int32_t factor = kFactorOne;
    if (amount < 0) {
        if (creature.FreezeTimer != 0)
            factor = 160;
        if (creature.ArmourTimer != 0 || possessed)
            factor -= 64;
        if (const CPlayer* owner = creature.GetOwner())
            factor -= 8 * int32_t(owner->DamageReductionCount);
        if (creature.IsKnockedDown()) {
            factor += kFactorOne;
            if (HasLivingAttacker(creature))
                creature.State.ExtendStun();
        }
        if (creature.Flags & kCreatureCombatPitFighter) {
            const GlobalVariables* globals = GetGlobalVariables();
            // The pit's factor counts relative to 128: a value of 128 changes nothing, and 192
            // adds 64.
            factor += int32_t(globals ? globals->CombatPitDamageFactor : 0) - kFactorOne;
        }
        // Without this floor a blow could turn into healing: armour and ten damage reductions give
        // 128 - 64 - 80 = -16.
        if (factor < 0)
            factor = 0;
    }
    // The division rounds toward zero, so a small blow can vanish: -1 at factor 64 gives -64 / 128
    // = 0.
    const int64_t delta = int64_t(factor) * amount / kFactorOne;
    Health = SaturateToInt32(int64_t(Health) + delta);

    if (!creature.IsDying() && Health <= 0 && (typeFlags & kCreatureTypeKnockOut) && !possessed) {
        if (creature.CarryingId != 0)
            creature.PutDownThing();
        if (creature.DraggingId != 0)
            creature.StopDragging();
        // Spared means spared the knock-out: Health stays at zero or below for the IsDead test
        // that follows. A RoomId other than 0 that finds no room does not spare the creature.
        bool spared = false;
        if (const CRoom* room = creature.GetRoom())
            spared = room->TypeId == 11 || room->TypeId == 12;
        else if (creature.RoomId == 0)
            spared = creature.WillDieInstantly() != 0;
        if (!spared) {
            const GlobalVariables* globals = GetGlobalVariables();
            // The global is scaled by the turns per second: 30 at 4 turns per second gives 120
            // points.
            Health = SaturateToInt32(int64_t(globals ? globals->KnockedOutHealth : 0) * turnsPerSecond);
            creature.BeginDying();
            HandOverParty(creature);
        }
    }

    int32_t result = Health;
    if (IsDead()) {
        if (creature.TypeId == kCreatureTypeSpawnsShotOnDeath) {
            if (ThingManager* manager = GetThingManager()) {
                CShot* shot = nullptr;
                manager->CreateShot(kShotTypeOfDeathSpawn, PlayerId, Position, Angle, &shot, 1);
            }
        } else if (typeFlags & kCreatureTypeNoDamage) {
            Health = 1;
            if (creature.State.CurrentState != kStateNoDamageDeath)
                creature.SetState(kStateNoDamageDeath);
        } else if (typeFlags & kCreatureTypeDeathEscape) {
            creature.TryRoomRescue();
        } else if (creature.State.GetGroup() == kStateGroupImprisoned) {
            // A prisoner walking from one prison state to the next counts
            // too: the prison's step that kills it runs on the way.
            const GlobalVariables* globals = GetGlobalVariables();
            // The death is put down to the prison when the scaled change equals its step exactly:
            // with the variable at -5, a delta of -20.
            const int64_t prisonStep = 4 * int64_t(globals ? globals->GetI16(kVariablePrisonerHealthChange) : 0);
            if (delta == prisonStep) {
                // The room is taken before the state change, whose group
                // exit takes the creature out of it.
                CRoom* room = creature.GetRoom();
                // The body flag is cleared first and set again just when no skeleton rises, so a
                // skeleton and a body do not both appear.
                creature.Flags &= ~kCreatureDeadBodyOnDestroy;
                creature.SetState(kStateIdle);
                // A prisoner starved to death may rise as a skeleton of the
                // prison's owner; then it leaves no body.
                constexpr uint8_t kRoomPrison = 11;
                if (room && (typeFlags & kCreatureTypeKnockOut)) {
                    if (room->TypeId != kRoomPrison || !room->RaiseSkeleton(Position))
                        creature.Flags |= kCreatureDeadBodyOnDestroy;
                }
            }
        }
        result = Health;
    }
    showHealth();
    return result;
}

// Works in two walks: the first counts the enemy creatures in range and in a clear line, the
// second hands out equal shares of amount. The share is rounded toward zero, so 100 among 3 gives
// 33 each.
void CPhysicalThing::ScareEnemiesInRange(uint16_t player, int32_t amount, int32_t radius)
{
    CWorld* world = GetCurrentWorld();
    if (!world)
        return;
    // Squared planar distances in 1/4096 world units squared.
    auto distance = [this](const CThing& other) {
        const int64_t dx = std::abs(int64_t(other.Position.x) - Position.x);
        const int64_t dy = std::abs(int64_t(other.Position.y) - Position.y);
        return ((dx * dx) >> 12) + ((dy * dy) >> 12);
    };
    auto forEachEnemyCreature = [&](auto&& visit) {
        WalkTagList<CPlayer>(world->Players.AllocatedList, &CPlayer::PlayerManagerNode, [&](CPlayer* other) {
            if (!other->IsEnemyOf(player))
                return;
            WalkTagList<CThing>(other->ThingsOwnedList[kThingCreature], &CThing::PlayerNode,
                                [&](CThing* thing) { visit(*static_cast<CCreature*>(thing)); });
        });
    };
    // For a radius of 5 tiles (20480) this is 20480 * 5 = 102400, the square of 5 tiles in the
    // units of distance. The test is strict, so a creature exactly 5 tiles away is outside.
    const int64_t firstRange = int64_t(radius) * (radius >> 12);
    int32_t count = 0;
    forEachEnemyCreature([&](CCreature& creature) {
        if (distance(creature) < firstRange && thingmap::IsLineClear(Position, creature.Position))
            ++count;
    });
    if (count == 0)
        return;
    const int32_t share = amount / count;
    // The second range is one tile shorter, but at least one tile: for a radius of 5 tiles, r is 4
    // and the range 65536. A creature between 4 and 5 tiles away therefore counts in the division
    // but receives no fear.
    const int64_t r = std::max<int64_t>((radius >> 12) - 1, 1);
    const int64_t secondRange = r * r * 4096;
    forEachEnemyCreature([&](CCreature& creature) {
        if (distance(creature) < secondRange && thingmap::IsLineClear(Position, creature.Position))
            creature.AddFear(share, TagId);
    });
}

int32_t CPhysicalThing::TurnTowards(const CFixedVector& point)
{
    // Subtracting in 64 bits keeps points far apart from overflowing before the result is
    // narrowed.
    const int32_t target = IntArcTan2(int32_t(int64_t(point.x) - Position.x), int32_t(int64_t(point.y) - Position.y));
    return TurnToAngle(target & 2047);
}

// Turns by at most one step and returns the angle still missing, 0 once the thing faces the
// target. A full turn is 2048, so the mask wraps the sum: from 2000 toward 100 at a rate of 64,
// the angle becomes 2064 & 2047 = 16 and 84 is returned.
int32_t CPhysicalThing::TurnToAngle(int32_t angle)
{
    const int32_t target = angle & 2047;
    const int32_t difference = GetAngleDifference(Angle, target);
    if (difference == 0)
        return 0;
    int32_t rate = GetTurnRate();
    if (Type == kThingCreature) {
        const CCreature* creature = static_cast<const CCreature*>(this);
        // A creature turns at its type's rate; without type data the rate is 0 and it keeps its
        // angle.
        rate = creature->TypeData ? (creature->TypeData->TurnRate & 2047) : 0;
    }
    // Limiting the step to the difference keeps the thing from swinging past its target.
    const int32_t step = std::min(rate, difference);
    if (IsPositiveTurn(Angle, target))
        Angle = uint16_t((Angle + step) & 2047);
    else
        Angle = uint16_t((Angle - step) & 2047);
    return GetAngleDifference(Angle, target);
}

// No world or a point off the map counts as blocked. The map test comes first, so that
// IsTileBlocked gets the tile of a point on the map.
int32_t IsPositionUnblocked(const CFixedVector& point)
{
    CWorld* world = GetCurrentWorld();
    if (!world || !thingmap::IsOnMap(point))
        return 0;
    return world->IsTileBlocked(point.x >> 12, point.y >> 12) ? 0 : 1;
}
