// The player's Umbrex spells: what a spell costs, how far its recharge has
// run, whether the player may cast it (availability, mana, recharge, the
// spells' own limits, then the world's target checks) and the cast itself,
// which fires the spell's shot, pays the mana and starts the recharge.
//
// Mana in whole points; recharge times in game turns; positions in world
// units (4096 a tile).
#include <cstdint>
#include <limits>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/things/Object.h"
#include "game/things/Shot.h"
#include "game/things/ShotTypeData.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Tag.h"
#include "game/world/UmbrexSpellType.h"
#include "game/world/World.h"
#include "sound/SoundSystem.h"

namespace {

// Casts at a point and casts on things run the same common checks, then ask the world's handler A
// and handler B about the target. A cast creates its shot first and only then takes the mana and
// stamps the turn in UmbrexSpellInfo. The recharge methods measure from that stamp, which closes
// the loop: a paid cast holds back the next until its recharge has run. Casts on creatures and
// objects meet in CastOnThing, while a cast at a point does its own work.
constexpr uint8_t kSpellSummonWorker = 4;
constexpr uint8_t kSpellReaper = 5;
constexpr uint8_t kSpellOncePerGame = 14;
constexpr int32_t kVarFreeWorkers = 94;         // 8-bit: workers that cost nothing extra
constexpr int32_t kAvailable = 3;
constexpr uint8_t kShotKindSummonsCreature = 1;
constexpr uint8_t kShotKindHeals = 3;
constexpr uint8_t kShotTypeRaised = 21;         // cast on a creature from above it
constexpr int32_t kRaisedHeight = 8192;
constexpr int32_t kSampleCast = 239;

// Falls back to the current world for a player without a manager or a manager without a world. The
// result can still be null, so callers test it.
CWorld* WorldOf(const CPlayer& player)
{
    if (player.Manager && player.Manager->World)
        return player.Manager->World;
    return GetCurrentWorld();
}

// Null for tag 0, a dead tag or a thing of another kind. The kind test is what lets CastOnThing
// cast the result down to CCreature.
CThing* LiveThingOfKind(uint16_t tag, int32_t kind)
{
    if (tag == 0 || !IsTagAlive(tag))
        return nullptr;
    CThing* thing = TagCast<CThing>(ThingTagTable[tag]);
    return thing && thing->Type == kind ? thing : nullptr;
}

// Clamps to the int32_t range, so a large product or difference computed in 64 bits stops at the
// limit instead of wrapping to the other sign.
int32_t Saturate(int64_t value)
{
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

// Shot type 0 and types the world does not define give 0, which matches neither of the shot kinds
// tested here.
uint8_t ShotKind(CWorld& world, uint8_t shotType)
{
    const ShotTypeData* shot = shotType ? world.GetShotType(shotType) : nullptr;
    return shot ? shot->ProcessId : 0;
}

void PlayCastSample(const UmbrexSpellType& spell, const CFixedVector& at)
{
    if (CSoundSystemInterface* sound = GetSoundSystem()) {
        const int32_t point[3] = {at.x, at.y, at.z};
        sound->PlaySoundAt(0, spell.SoundBank, kSampleCast, point);
    }
}

} // namespace

int32_t CPlayer::GetUmbrexSpellCost(uint8_t spell)
{
    CWorld* world = WorldOf(*this);
    const UmbrexSpellType* type = world ? world->GetUmbrexSpellType(spell) : nullptr;
    if (!type)
        return 0;
    int64_t cost = type->ManaCost;
    const uint8_t shot = type->GetShotType(0);
    // Only a definition whose base shot really summons a creature gets the rising price; otherwise
    // spell 4 costs its plain ManaCost.
    if (spell == kSpellSummonWorker && shot != 0 && ShotKind(*world, shot) == kShotKindSummonsCreature) {
        const GlobalVariables* globals = GetGlobalVariables();
        const int64_t free = globals ? globals->GetU8(kVarFreeWorkers) : 0;
        const int64_t workers = GetNumberOfCreaturesOfType(uint8_t(type->GetShotData1(0)));
        // The price grows by one ManaCost for each worker from the free count on. With ManaCost
        // 100 and 4 free, 3 or 4 workers give 100, 5 give 200 and 6 give 300.
        if (workers >= free)
            cost *= workers - free + 1;
    }
    return Saturate(cost);
}

// Turns left until the spell is ready, 0 when it is. TimeLastCast 0 stands for not cast yet, and
// an unknown spell also answers 0.
int32_t CPlayer::GetUmbrexSpellRechargeTime(uint8_t spell)
{
    CWorld* world = WorldOf(*this);
    const UmbrexSpellType* type = world ? world->GetUmbrexSpellType(spell) : nullptr;
    const PlayerTypeInfo& info = UmbrexSpellInfo[spell];
    if (!type || info.TimeLastCast == 0)
        return 0;
    // Widened before subtracting, so the difference cannot overflow 32 bits.
    const int64_t elapsed = int64_t(world->GetGameTurn()) - info.TimeLastCast;
    const int64_t recharge = type->GetRechargeTurns();
    return recharge <= 0 || elapsed >= recharge ? 0 : Saturate(recharge - elapsed);
}

int32_t CPlayer::GetUmbrexSpellRechargePercent(uint8_t spell)
{
    // A nonzero answer proves that the world and the spell type exist and that the recharge is
    // above 0. The lookup and the division below rely on this and make no tests of their own.
    if (GetUmbrexSpellRechargeTime(spell) == 0)
        return 100;
    CWorld* world = WorldOf(*this);
    const int64_t recharge = world->GetUmbrexSpellType(spell)->GetRechargeTurns();
    const int64_t elapsed = int64_t(world->GetGameTurn()) - UmbrexSpellInfo[spell].TimeLastCast;
    // 100 / r in 20.12, times the turns passed.
    const int64_t percent = ((409600 / recharge) * elapsed) >> 12;
    return percent < 0 ? 0 : percent > 100 ? 100 : int32_t(percent);
}

// ---------------------------------------------------------------------------
// Checks.

namespace {

// The checks every cast shares: the world has the spell, the player has it
// (unless the cast is free of checks), can pay for it and it is ready.
bool PassesCommonChecks(CPlayer& player, CWorld& world, uint8_t spell, int32_t flags)
{
    if (!world.HasUmbrexSpellType(spell))
        return false;
    // kCastFree lifts only this test. Mana and recharge below still count for a free cast that
    // comes through here.
    if (!(flags & CPlayer::kCastFree) && player.GetUmbrexSpellAvailability(spell) != kAvailable)
        return false;
    if (!player.HasEnoughMana(player.GetUmbrexSpellCost(spell)))
        return false;
    return player.GetUmbrexSpellRechargeTime(spell) == 0;
}

// Handler A sees only the thing's position; the tag is filled in after it agrees. Handler B then
// gets both, and its answer is the result.
int32_t CheckThing(CPlayer& player, CWorld& world, uint8_t spell, CThing& thing, int32_t flags)
{
    UmbrexSpellTarget target;
    target.Point = thing.Position;
    if (!world.CallUmbrexSpellHandlerA(spell, player.TagId, flags, target))
        return 0;
    target.Thing = thing.TagId;
    return world.CallUmbrexSpellHandlerB(spell, player.TagId, flags, target);
}

} // namespace

int32_t CPlayer::CanCastUmbrexSpellAtPoint(uint8_t spell, const CFixedVector& point, int32_t flags)
{
    CWorld* world = WorldOf(*this);
    if (!world || !PassesCommonChecks(*this, *world, spell, flags))
        return 0;
    // Refused for as long as FindReaper returns something other than 0.
    if (spell == kSpellReaper && FindReaper() != 0)
        return 0;
    // CastUmbrexSpellAtPoint sets this flag when the spell's shot has been made, on free casts as
    // well.
    if (spell == kSpellOncePerGame && (PlayerFlags & kFlagUnlimitedSpellUsed))
        return 0;
    UmbrexSpellTarget target;
    target.Point = point;
    if (!world->CallUmbrexSpellHandlerA(spell, TagId, flags, target))
        return 0;
    return world->CallUmbrexSpellHandlerB(spell, TagId, flags, target);
}

int32_t CPlayer::CanCastUmbrexSpellOnCreature(uint8_t spell, uint16_t creature, int32_t flags)
{
    CWorld* world = WorldOf(*this);
    if (!world || !PassesCommonChecks(*this, *world, spell, flags))
        return 0;
    CThing* thing = LiveThingOfKind(creature, kThingCreature);
    return thing ? CheckThing(*this, *world, spell, *thing, flags) : 0;
}

int32_t CPlayer::CanCastUmbrexSpellOnObject(uint8_t spell, uint16_t object, int32_t flags)
{
    CWorld* world = WorldOf(*this);
    if (!world || !PassesCommonChecks(*this, *world, spell, flags))
        return 0;
    CThing* thing = LiveThingOfKind(object, kThingObject);
    return thing ? CheckThing(*this, *world, spell, *thing, flags) : 0;
}

// ---------------------------------------------------------------------------
// Casts.

int32_t CPlayer::CastUmbrexSpellAtPoint(uint8_t spell, const CFixedVector& point, int32_t flags)
{
    CWorld* world = WorldOf(*this);
    const UmbrexSpellType* type = world ? world->GetUmbrexSpellType(spell) : nullptr;
    if (!type)
        return 0;
    const bool free = (flags & kCastFree) != 0;
    // Read before the shot exists, so the amount tested is also the amount paid, even if the cast
    // changes the worker count that prices spell 4.
    const int32_t cost = GetUmbrexSpellCost(spell);
    // A free cast at a point skips every check, unlike a free cast on a creature or object, which
    // still goes through its CanCast method.
    if (!free && (!CanCastUmbrexSpellAtPoint(spell, point, flags) || !HasEnoughMana(cost)))
        return 0;
    const int32_t upgraded = GetUmbrexSpellUpgraded(spell);
    const uint8_t shotType = type->GetShotType(upgraded);
    // A definition without a shot counts as a successful cast, but nothing is paid and no recharge
    // starts.
    if (shotType == 0)
        return 1;
    CShot* shot = nullptr;
    // Leaving here on failure comes before the payment, so a shot that could not be made costs no
    // mana and no recharge.
    if (!world->Things.CreateShot(shotType, TagId, point, 0, &shot, 0) || !shot)
        return 0;
    // The cast sample fills in only for shots whose type has no sound bank of its own.
    if (!shot->TypeData || shot->TypeData->SoundBank == 0)
        PlayCastSample(*type, point);
    shot->Data1 = type->GetShotData1(upgraded);
    shot->Data2 = type->GetShotData2(upgraded);
    shot->SetTargetPosition(point);
    if (!free) {
        AddMana(-cost);
        AddOneShotManaLoss(cost);
        const int32_t turn = int32_t(world->GetGameTurn());
        UmbrexSpellInfo[spell].TimeLastCast = turn;
        UmbrexSpellInfo[spell].TimeLastChecked = turn;
    }
    if (spell == kSpellOncePerGame)
        PlayerFlags |= kFlagUnlimitedSpellUsed;
    return 1;
}

namespace {

// A cast on a creature or an object: the shot of the definition's base
// type goes at the thing and the player pays once it exists (also for a
// free cast).
int32_t CastOnThing(CPlayer& player, uint8_t spell, CThing& target, bool onCreature)
{
    CWorld* world = WorldOf(player);
    const UmbrexSpellType* type = world ? world->GetUmbrexSpellType(spell) : nullptr;
    if (!type)
        return 0;
    const int32_t upgraded = player.GetUmbrexSpellUpgraded(spell);
    // The upgraded type decides the healing test and its data goes into the shot, but the shot
    // created is of the base type. Both must exist.
    const uint8_t chosen = type->GetShotType(upgraded);
    const uint8_t base = type->GetShotType(0);
    if (chosen == 0 || base == 0)
        return 0;
    const int32_t data1 = type->GetShotData1(upgraded);
    // Healing a creature already at full health is refused before the shot is made, so the player
    // keeps the mana.
    if (onCreature && ShotKind(*world, chosen) == kShotKindHeals && data1 >= 1) {
        const CCreature& creature = static_cast<CCreature&>(target);
        if (creature.Health >= creature.GetMaxHealth())
            return 0;
    }
    // A copy, so raising it by 8192 (two tiles) moves only the shot's start; the creature stays
    // put and the cast sample plays at its real position.
    CFixedVector at = target.Position;
    if (onCreature && base == kShotTypeRaised)
        at.z += kRaisedHeight;
    CShot* shot = nullptr;
    if (!world->Things.CreateShot(base, player.TagId, at, 0, &shot, 0) || !shot)
        return 0;
    shot->Data1 = data1;
    shot->Data2 = type->GetShotData2(upgraded);
    shot->TargetThing = target.TagId;
    switch (type->HandlerIndexB) {
    case 1:
    case 2:
    case 3:
    case 6:
        shot->ForceCollision = 1;
        break;
    default:
        break;
    }
    const int32_t cost = player.GetUmbrexSpellCost(spell);
    player.AddMana(-cost);
    player.AddOneShotManaLoss(cost);
    const int32_t turn = int32_t(world->GetGameTurn());
    player.UmbrexSpellInfo[spell].TimeLastCast = turn;
    player.UmbrexSpellInfo[spell].TimeLastChecked = turn;
    PlayCastSample(*type, target.Position);
    return 1;
}

} // namespace

int32_t CPlayer::CastUmbrexSpellOnCreature(uint8_t spell, uint16_t creature, int32_t flags)
{
    CWorld* world = WorldOf(*this);
    if (!world || !world->HasUmbrexSpellType(spell))
        return 0;
    if (!(flags & kCastFree) && !HasEnoughMana(GetUmbrexSpellCost(spell)))
        return 0;
    // Runs for free casts too, so these also need the mana, a finished recharge and the handlers'
    // consent.
    if (!CanCastUmbrexSpellOnCreature(spell, creature, flags))
        return 0;
    // The check returns only a number, so the tag is resolved again here, with the same tests for
    // life and kind.
    CThing* thing = LiveThingOfKind(creature, kThingCreature);
    return thing ? CastOnThing(*this, spell, *thing, true) : 0;
}

// Works like the cast on a creature, but passing false turns off the full-health refusal and the
// raised start.
int32_t CPlayer::CastUmbrexSpellOnObject(uint8_t spell, uint16_t object, int32_t flags)
{
    CWorld* world = WorldOf(*this);
    if (!world || !world->HasUmbrexSpellType(spell))
        return 0;
    if (!(flags & kCastFree) && !HasEnoughMana(GetUmbrexSpellCost(spell)))
        return 0;
    if (!CanCastUmbrexSpellOnObject(spell, object, flags))
        return 0;
    CThing* thing = LiveThingOfKind(object, kThingObject);
    return thing ? CastOnThing(*this, spell, *thing, false) : 0;
}
