/*
 * Turns the process number of a shot into an effect on the game: creatures are summoned, healed,
 * struck, slowed, possessed or thrown down, and objects are placed. BuildTable runs during static
 * initialisation and fills g_table, from which GetHandler picks a handler by its number, counted
 * from 1. A handler takes its input from the shot, mainly Data1, Data2, TargetThing and Position,
 * and the meaning of the two data values differs between handlers. Area handlers gather tags
 * through CreaturesOn first and look each one up again before changing the creature. Health
 * changes are worked out in 64 bits and saturated on the way out.
 */
#include "game/things/ShotProcess.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "game/bridge/GameMessage.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/players/Player.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/Shot.h"
#include "game/things/ShotMath.h"
#include "game/things/ShotTypeData.h"
#include "game/things/ThingManager.h"
#include "game/things/ThingMapAccess.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/World.h"
#include "library/IntMath.h"
#include "library/Random.h"
#include "library/SineTable.h"
#include "sound/SoundSystem.h"

namespace {

using shotmath::DistanceSquared;

// The record at index i carries id i + 1; the last record is left blank, so an id is always one
// more than its index.
ShotProcessRecord g_table[kShotProcessTableSize];

// Creature states, groups and type flags the processes name.
constexpr int32_t kStateIdle = 1;
constexpr int32_t kStateChicken = 96;
constexpr int32_t kStateThrownDown = 210;
constexpr int32_t kStateSummoned = 214;
constexpr int32_t kStateReaperArrives = 235;
constexpr int32_t kStateGettingUp = 263;
constexpr int32_t kStateLyingDown = 264;
constexpr int32_t kStateTrapBreaker = 273;
constexpr int32_t kGroupFighting = 22;
constexpr int32_t kGroupNoKnockDown = 23;
constexpr uint32_t kTypeWorker = 1u << 0;
constexpr uint32_t kTypeNavigationFlag = 1u << 5;
constexpr uint32_t kTypeNoTurncoat = 1u << 9;
constexpr uint32_t kTypeFlies = 1u << 13;
constexpr uint32_t kTypeReaper = 1u << 14;
constexpr uint32_t kTypeNoChicken = 1u << 17;
constexpr uint32_t kTerrainNoBurning = 0x80;

constexpr uint8_t kCreatureTypeSkeleton = 9;
constexpr uint8_t kCreatureTypeSkeletonCaller = 23;
constexpr uint8_t kCreatureTypeTrapBreaker = 46;
constexpr uint8_t kObjectTypeGold = 1;
constexpr uint8_t kObjectTypeCallToArms = 10;

constexpr int32_t kMessageCameraShake = kMessageShake;
constexpr int32_t kMessagePossessFirstPerson = kMessageFirstPersonView;
constexpr int32_t kMessagePossessThirdPerson = kMessageFirstPersonViewSilent;
constexpr int32_t kMessageSightOfEvil = 13;
constexpr int32_t kPlayerMessageReport = 47;
constexpr int32_t kPlayerMessageWorkerLimit = 89;

// Radii beyond this many tiles reach past any map; bounding them keeps the
// 64-bit squares of (R x 4096) exact.
constexpr int64_t kRadiusLimit = 65536;

CWorld* World()
{
    return GetCurrentWorld();
}

// The seed is the world's own GameSeed, passed by address, so adding, dropping or reordering a
// call shifts the draws that follow it. Without a world the result is 0.
uint32_t Draw(uint32_t range, int line)
{
    CWorld* world = World();
    return world ? Random(range, &world->GameSeed, "ShotProcess", line) : 0;
}

// A timer value of Data x turns per second, kept to the 16-bit field.
uint16_t Seconds(int32_t value)
{
    // The product is formed in 64 bits and then reduced modulo 65536. With 4 turns per second a
    // value of 30 becomes 120 turns.
    return uint16_t(uint32_t(int64_t(value) * GetTurnsPerSecond()));
}

// The tag is looked up on every call, and the result is null once it no longer names a live
// creature, so handlers test it before use.
CCreature* Target(CShot& shot)
{
    return CShot::LiveCreature(shot.TargetThing);
}

// A creature without type data reads as having no flags, so exemptions that depend on a flag do
// not apply to it.
uint32_t TypeFlagsOf(const CCreature* creature)
{
    return creature->TypeData ? creature->TypeData->TypeFlags : 0;
}

// The sign decides the direction: a positive amount heals and a negative one hurts. The player is
// the one the change is credited to.
void ChangeHealth(CPhysicalThing* thing, int64_t amount, uint16_t player)
{
    thing->ChangeHealth(SaturateToInt32(amount), player, 0);
}

void CreateEffect(int32_t effect, uint16_t player, const CFixedVector& at)
{
    if (CWorld* world = World())
        world->CreateEffectAt(effect, player, at, 0, nullptr);
}

void SendMessage(int32_t id, int32_t p1, int32_t p2, int32_t p3)
{
    GameMessage message;
    message.Param1 = p1;
    message.Param2 = p2;
    message.Param3 = p3;
    message.Id = id;
    if (CWorld* world = World())
        world->SendEngineMessage(message);
}

// Plays a sample of a bank at a point into a handle (presentation).
void PlayAt(uint32_t& handle, SoundBankHandle bank, int32_t sample, const CFixedVector& at)
{
    // The old handle goes in and the new one replaces it, so the caller's field follows the latest
    // sound. With no sound system the handle keeps its value.
    if (CSoundSystemInterface* sound = GetSoundSystem()) {
        const int32_t p[3] = {at.x, at.y, at.z};
        handle = sound->PlaySoundAt(handle, bank, sample, p);
    }
}

SoundBankHandle BankOf(const CShot& shot)
{
    return shot.TypeData ? shot.TypeData->SoundBank : 0;
}

// Both tests must pass before something is summoned here; without a world no point qualifies.
bool IsPlacePoint(const CFixedVector& p)
{
    CWorld* world = World();
    return world && IsPositionUnblocked(p) && !world->IsPointBlocked(p);
}

// The creatures on the tiles x0..x1 by y0..y1 (clamped to the map, tiles
// the world calls blocked left out when skipBlocked), collected before any
// of them is changed.
std::vector<uint16_t> CreaturesOn(int64_t x0, int64_t y0, int64_t x1, int64_t y1, bool skipBlocked)
{
    std::vector<uint16_t> tags;
    CWorld* world = World();
    CMap* map = thingmap::OpenMap();
    if (!world || !map)
        return tags;
    // The bounds stay in 64 bits until they are clamped. An area wholly off the map ends up with
    // its low bound above its high one, and the loops then do not run.
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, int64_t(map->Width) - 1);
    y1 = std::min<int64_t>(y1, int64_t(map->Height) - 1);
    for (int64_t y = y0; y <= y1; ++y) {
        for (int64_t x = x0; x <= x1; ++x) {
            if (skipBlocked && world->IsTileBlocked(int32_t(x), int32_t(y)))
                continue;
            uint16_t tag = map->GetMapElement(uint32_t(x), uint32_t(y))->MapWhoHead;
            // The things on a tile are chained by tag through MapWhoNode.Next, and tag 0 ends the
            // chain. The guard stops the walk after kTagTableSize steps, so a chain that loops
            // back on itself cannot hang the game.
            for (int32_t guard = 0; tag != 0 && guard < kTagTableSize; ++guard) {
                CThing* thing = CShot::LiveThing(tag);
                if (!thing)
                    break;
                if (thing->Type == kThingCreature)
                    tags.push_back(tag);
                tag = thing->MapWhoNode.Next;
            }
        }
    }
    // Tags rather than pointers are handed back because changing one creature may end another; the
    // caller must resolve each tag again and skip those that are gone.
    return tags;
}

// Only the upper end is bounded. Zero and negative radii pass through, so callers must reject r <=
// 0 themselves.
int64_t Radius(int32_t value)
{
    return std::min<int64_t>(value, kRadiusLimit);
}

// The result is the horizontal squared distance divided by 4096, and height plays no part. Two
// tiles along x are 8192 units, giving 8192 x 8192 / 4096 = 16384, so a limit compared with it
// must be scaled the same way.
int64_t DistanceSquaredTo(const CShot& shot, const CThing* thing)
{
    return DistanceSquared(int64_t(thing->Position.x) - shot.Position.x, int64_t(thing->Position.y) - shot.Position.y);
}

// The creature's state and group.
int32_t StateOf(const CCreature* creature)
{
    return creature->State.CurrentState;
}

// LevelUp count times, at most 9: no creature rises past level 10.
void LevelUpTimes(CCreature* creature, int64_t count)
{
    // A count of zero or less raises nothing, which lets callers pass a wanted level minus 1
    // without testing it.
    for (int64_t i = 0; i < std::min<int64_t>(count, 9); ++i)
        creature->LevelUp();
}

int32_t ScaledMaxHealth(const CCreature* creature)
{
    return creature->GetMaxHealth();
}

// The height of the tile floor under a point.
int32_t FloorHeightAt(const CFixedVector& p)
{
    CWorld* world = World();
    return world ? world->GetFloorHeightAtPoint(p) : 0;
}

// The level a reaper summoned for a time rises to without an attached
// level (the level's value otherwise).
constexpr int32_t kTimedReaperLevel = 10;

} // namespace

namespace ShotProcess {

// The position in the list is the process number: SummonCreatures is 1 and SpawnTrapBreaker is 39,
// stored at index 38. Inserting or removing an entry renumbers all those behind it.
void BuildTable()
{
    static constexpr ShotProcessHandler kHandlers[kShotProcessTableSize - 1] = {
        &SummonCreatures, &CreateObjectAtTarget, &HealCreature,       &ChangeCreatureSpeed, &SetArmour,
        &TransferManaAndHeal, &ChangeExperience, &AddHunger,          &StrikeTarget,        &MakeInvulnerable,
        &FreezeCreature,  &ReportToPlayer,       &MakeTurncoat,       &ConcealCreature,     &TurnIntoChicken,
        &MakeScapegoat,   &Whirlwind,            &RaiseDead,          &MakeObedient,        &MakeInvisible,
        &DoNothing,       &RollBoulder,          &ScaleCreatureSpeed, &ConvertCreature,     &SightOfEvil,
        &Possess,         &CreateDisturbance,    &HomeOnTarget,       &KnockDownCreature,   &Shockwave,
        &Tremor,          &ScareOnly,            &SummonReaper,       &FollowTarget,        &DrainHealth,
        &SummonCreature,  &SlowArea,             &PoisonCreature,     &SpawnTrapBreaker,
    };
    for (int32_t i = 0; i < kShotProcessTableSize - 1; ++i) {
        g_table[i].Id = uint8_t(i + 1);
        g_table[i].Handler = kHandlers[i];
    }
    g_table[kShotProcessTableSize - 1] = ShotProcessRecord{};
}

const ShotProcessRecord* GetTable()
{
    return g_table;
}

ShotProcessHandler GetHandler(uint8_t id)
{
    // Id 0 means no process, and the upper bound keeps the lookup off the blank last record.
    // Callers must expect null.
    if (id == 0 || id > kShotProcessTableSize - 1)
        return nullptr;
    return g_table[id - 1].Handler;
}

// --- 1 to 10 ---

int32_t SummonCreatures(CShot& shot)
{
    const uint8_t type = uint8_t(shot.Data1);
    const int64_t count = shot.Data2;
    ThingManager* manager = GetThingManager();
    CWorld* world = World();
    if (count < 1 || !manager || !world)
        return 0;
    // A count of at least 1 already gives 8192, so the radius comes out as 2048. With a sine of
    // full scale 65536, the shift by 16 and the later division by 16 leave an offset of 128
    // position units, 1/32 of a tile.
    const int64_t radius = std::min<int64_t>(count * 8192, 2048);
    // Angles run from 0 to 2047 for a full circle. A count of 5 gives a step of 2048 / 4 = 512, a
    // quarter turn. A count of 1 must skip the division, whose divisor would be 0, and that
    // creature stands on the point itself.
    const int32_t step = count > 1 ? int32_t((2048 / (count - 1)) & 2047) : 0;
    const CFixedVector p = shot.Position;
    // Only the shot's own point is tested, not the points around it; if it is blocked, nobody is
    // summoned.
    if (!IsPlacePoint(p))
        return 0;
    const uint16_t owner = shot.PlayerId;
    CCreature* caster = CShot::LiveCreature(shot.CastByThingId);
    int32_t a = 0;
    // A count past the free pool stops once the pool is full.
    for (int64_t k = 0; k < count && manager->GetFreeCreatureCount() > 0; ++k) {
        CFixedVector point = p;
        if (count > 1) {
            const int32_t ox = int32_t((radius * SineOf(a)) >> 16);
            const int32_t oy = -int32_t((radius * CosineOf(a)) >> 16);
            a = (a + step) & 2047;
            point.x = p.x + ox / 16;
            point.y = p.y + oy / 16;
        }
        point.z = SaturateToInt32(int64_t(p.z) + 32);
        CCreature* creature = nullptr;
        // A failed creation still uses up its k and its angle, which has already moved on, so the
        // loop ends after count attempts whatever happens.
        if (!manager->NewCreature(type, owner, point, &creature) || !creature)
            continue;
        const uint32_t flags = TypeFlagsOf(creature);
        if (flags & kTypeWorker) {
            creature->Angle = uint16_t(Draw(2048, __LINE__) & 2047);
            creature->SetState(kStateSummoned);
            creature->SetScale(4096);
            // A worker leaves its place on the circle and is put over the centre, 2048 units (half
            // a tile) above the shot's point.
            creature->MoveTo(CFixedVector{p.x, p.y, SaturateToInt32(int64_t(p.z) + 2048)});
            CPlayer* player = creature->GetOwner();
            // The test is for exactly 20 of type 1, counted with the new worker included, so the
            // 21st adds no further message.
            if (player && player->GetNumberOfCreaturesOfType(1) == 20)
                world->MessageQueue.AddMessage(kPlayerMessageWorkerLimit, creature->PlayerId, 27, 0, 1);
        } else {
            bool showEffect = false;
            // Only skeletons whose caster is still alive and of type 23 join the army and get the
            // sample and the effect; skeletons from another source are summoned plainly.
            if (type == kCreatureTypeSkeleton && caster && caster->TypeId == kCreatureTypeSkeletonCaller) {
                creature->SetSkeletonArmyMember();
                PlayAt(creature->SoundHandle, BankOf(shot), 298, shot.Position);
                showEffect = true;
            }
            creature->Angle = uint16_t(Draw(2048, __LINE__) & 2047);
            creature->SetState((flags & kTypeReaper) ? kStateReaperArrives : kStateSummoned);
            creature->SetScale(4096);
            if (showEffect)
                CreateEffect(147, owner, p);
        }
        creature->RevealMapAround();
    }
    return 0;
}

// Data1 names the object type, of which the low byte is used, and the object goes to
// TargetPosition rather than to the shot's own place.
int32_t CreateObjectAtTarget(CShot& shot)
{
    const uint8_t type = uint8_t(shot.Data1);
    CFixedVector point = shot.TargetPosition;
    CWorld* world = World();
    ThingManager* manager = GetThingManager();
    if (!world || !manager)
        return 0;
    // The point must be known to lie on the map before its tile is read, hence the test inside
    // this condition as well as the one further down.
    if (type == kObjectTypeCallToArms && world->IsPointOnMap(point)) {
        // A banner in a room of type 5 on a tile whose shape leans is put
        // one tile further along x.
        const MapElement* tile = world->Map.GetMapElement(uint32_t(point.x >> 12), uint32_t(point.y >> 12));
        if (tile->IsRoomOfType(5) && (thingmap::TileShape(point.x >> 12, point.y >> 12) & 3))
            point.x = SaturateToInt32(int64_t(point.x) + 4096);
        // While the banner of an active call to arms is in the hand, no
        // second banner is made.
        CPlayer* owner = shot.GetOwner();
        if (owner && owner->IsCallToArmsActive() && owner->IsThingInHand(owner->CallToArmsTag))
            return 0;
    }
    // This second test is needed because the banner may just have been moved one tile along x,
    // which can carry it over the map's edge.
    if (!world->IsPointOnMap(point))
        return 0;
    CObject* object = nullptr;
    if (!manager->CreateObject(type, shot.PlayerId, point, &object) || !object)
        return 0;
    // Data2 is the amount of gold. The heap is handed to the neutral player, while the effect is
    // still made for the shot's player.
    if (type == kObjectTypeGold) {
        CObject::AddGoldHeld(object, shot.Data2);
        CObject::SetState(object, 1);
        object->SetOwner(NeutralPlayerId);
        CreateEffect(104, shot.PlayerId, point);
    } else if (type == kObjectTypeCallToArms) {
        CreateEffect(38, shot.PlayerId, point);
    }
    return 0;
}

int32_t HealCreature(CShot& shot)
{
    CCreature* creature = Target(shot);
    if (!creature || (TypeFlagsOf(creature) & kTypeReaper))
        return 1;
    // The maximum is read once and serves the burning test, the five percent rule and the limit on
    // healing alike.
    const int64_t m = ScaledMaxHealth(creature);
    // The share is taken from the health before this shot's change and rounds down: 209 of 1000
    // counts as 20 percent and burns, 210 counts as 21 and does not. The test m > 0 guards the
    // division.
    if (shot.TypeData && shot.TypeData->DamageKind == 4 &&
        !(thingmap::TerrainFlagsAt(creature->Position) & kTerrainNoBurning) && m > 0 &&
        int64_t(creature->Health) * 100 / m < 21)
        creature->SetOnFire(5, shot.PlayerId);
    // Shots of type 43 bring the target down to five percent of its maximum instead of healing.
    // With a maximum of 1000 and health 300, f is 50 and the change is -250. A creature already
    // below f, or one whose maximum is under 20 so that f rounds to 0, is killed.
    if (shot.TypeId == 43) {
        const int64_t f = m * 5 / 100;
        if (f != 0 && f <= creature->Health)
            ChangeHealth(creature, f - creature->Health, shot.PlayerId);
        else
            creature->Kill();
        return 1;
    }
    // The change is limited to the room left: at 900 of 1000 a Data1 of 300 heals 100. A health
    // above the maximum gives a negative room and is brought back to the maximum, and a negative
    // Data1 passes through as damage.
    int64_t h = shot.Data1;
    if (m - creature->Health < shot.Data1)
        h = m - creature->Health;
    // Only real healing sends the creature to idle. One that is frozen, held in a prison or marked
    // by either of the two flags keeps its state but still receives the health.
    if (h > 0 && creature->FreezeTimer == 0 && creature->PrisonOwner == 0 &&
        !(creature->Flags & (kCreatureCombatPitFighter | kCreatureAttackAbnormalTargets)))
        creature->SetState(kStateIdle);
    ChangeHealth(creature, h, shot.PlayerId);
    return 1;
}

int32_t ChangeCreatureSpeed(CShot& shot)
{
    CCreature* creature = Target(shot);
    if (!creature)
        return 0;
    creature->ChangeSpeedTemporarily(shot.Data1, shot.Data2);
    const int32_t normal = creature->TypeData ? creature->TypeData->MovementSpeeds[0] : 0;
    // The speed is read after the change has been applied, and its comparison with the type's base
    // speed decides between the hasted and the slowed flag. The two flags exclude each other; an
    // equal speed leaves flags and blur timer as they were.
    const int32_t speed = creature->GetSpeed();
    if (speed > normal) {
        creature->SpeedBlurTimer = uint16_t(shot.Data2);
        creature->Flags2 = (creature->Flags2 | kCreatureIsHasted) & ~kCreatureIsSlowed;
    } else if (speed < normal) {
        creature->SpeedBlurTimer = 0;
        creature->Flags2 = (creature->Flags2 | kCreatureIsSlowed) & ~kCreatureIsHasted;
    }
    return 0;
}

int32_t SetArmour(CShot& shot)
{
    // Data1 goes into the timer as it stands, without the conversion from seconds that other
    // timers get.
    if (CCreature* creature = Target(shot))
        creature->ArmourTimer = uint16_t(shot.Data1);
    return 0;
}

int32_t TransferManaAndHeal(CShot& shot)
{
    CCreature* creature = Target(shot);
    if (!creature)
        return 0;
    // The target's owner gains the mana that the shot's owner loses, and each side's one-shot
    // tally is kept as a positive amount. If both are the same player, both bookings are made on
    // that player.
    if (CPlayer* gainer = creature->GetOwner()) {
        gainer->AddMana(shot.Data1);
        gainer->AddOneShotManaGain(shot.Data1);
    }
    if (CPlayer* loser = shot.GetOwner()) {
        loser->AddMana(SaturateToInt32(-int64_t(shot.Data1)));
        loser->AddOneShotManaLoss(shot.Data1);
    }
    // Data2 heals at most up to the maximum: with 950 of 1000, a Data2 of 200 heals 50. Zero or
    // negative results are dropped, so this path cannot hurt the target.
    const int64_t room = int64_t(ScaledMaxHealth(creature)) - creature->Health;
    const int64_t heal = std::min<int64_t>(shot.Data2, room);
    if (heal > 0)
        ChangeHealth(creature, heal, shot.PlayerId);
    return 0;
}

int32_t ChangeExperience(CShot& shot)
{
    CCreature* creature = Target(shot);
    if (!creature || !creature->TypeData)
        return 0;
    // The size of the change is the experience of the creature's level, scaled and clamped only
    // above level 1. Data1 merely picks the direction: 2 or more adds it, anything less takes it
    // away.
    int32_t value = creature->TypeData->ExperiencePerLevel;
    if (creature->Level > 1)
        value = std::clamp(GetLevelScaled(value, kLevelTableExperiencePerLevel, creature->Level), 0, 65534);
    creature->AddExperiencePoints(shot.Data1 >= 2 ? value : -value);
    return 0;
}

int32_t AddHunger(CShot& shot)
{
    CCreature* creature = Target(shot);
    // The amount is five times the type's hunger value at the creature's level; neither data value
    // of the shot enters into it.
    if (creature && creature->TypeData)
        creature->State.AddHungerNeed(
            5 * GetLevelScaled(creature->TypeData->HungerValue, kLevelTableHungerValue, creature->Level));
    return 0;
}

int32_t StrikeTarget(CShot& shot)
{
    CThing* thing = CShot::LiveThing(shot.TargetThing);
    if (!thing || !thing->IsPhysical())
        return 0;
    if (thing->Type == kThingObject) {
        // Objects with AutoPlaced set are spared, except for the type kObjectTypeOwnersHeart,
        // which can be struck in either case.
        const CObject* object = static_cast<const CObject*>(thing);
        if (object->AutoPlaced != 0 && object->TypeId != kObjectTypeOwnersHeart)
            return 0;
    }
    CCreature* creature = thing->Type == kThingCreature ? static_cast<CCreature*>(thing) : nullptr;
    if (creature && creature->TypeData && (creature->TypeData->Property147 & 1))
        return 0;
    // The sign of Data1 does not matter. It is widened before the absolute value is taken, so even
    // the lowest 32-bit number has one. On terrain with the 0x80 flag the damage doubles, for
    // example from 500 to 1000.
    int64_t damage = std::llabs(int64_t(shot.Data1));
    if (thingmap::TerrainFlagsAt(thing->Position) & kTerrainNoBurning)
        damage *= 2;
    ChangeHealth(static_cast<CPhysicalThing*>(thing), -damage, shot.PlayerId);
    if (creature) {
        creature->LightningTimer = 20;
        // Prisoners, creatures of the group kGroupNoKnockDown, reapers and possessed creatures
        // take the damage and the lightning timer but stay on their feet.
        if (creature->PrisonOwner == 0 && creature->State.GetGroup() != kGroupNoKnockDown &&
            !(TypeFlagsOf(creature) & kTypeReaper) && !(creature->Flags & kCreaturePossessed))
            creature->KnockDown(255);
    }
    return 0;
}

int32_t MakeInvulnerable(CShot& shot)
{
    // While this timer runs, DamageThing and the area damage pass the creature over. The handlers
    // in this table do not test it themselves.
    if (CCreature* creature = Target(shot))
        creature->InvulnerableTimer = Seconds(shot.Data1);
    return 0;
}

// --- 11 to 20 ---

int32_t FreezeCreature(CShot& shot)
{
    CCreature* creature = Target(shot);
    if (creature && !(TypeFlagsOf(creature) & kTypeReaper))
        creature->Freeze(Seconds(shot.Data1));
    return 0;
}

int32_t ReportToPlayer(CShot& shot)
{
    if (CWorld* world = World())
        world->MessageQueue.AddMessage(kPlayerMessageReport, shot.PlayerId, shot.Position.x >> 12,
                                       shot.Position.y >> 12, 1);
    return 0;
}

int32_t MakeTurncoat(CShot& shot)
{
    // The timer and the new allegiance are stored before a fighting creature is sent to idle, so
    // they are already in place when it leaves the fight.
    CCreature* creature = Target(shot);
    if (!creature || (TypeFlagsOf(creature) & kTypeNoTurncoat))
        return 0;
    creature->TurncoatTimer = Seconds(shot.Data1);
    creature->TurncoatPlayer = shot.PlayerId;
    if (creature->State.GetGroup() == kGroupFighting)
        creature->SetState(kStateIdle);
    return 0;
}

int32_t ConcealCreature(CShot& shot)
{
    if (CCreature* creature = Target(shot))
        creature->ConcealedTimer = Seconds(shot.Data1);
    return 0;
}

int32_t TurnIntoChicken(CShot& shot)
{
    CCreature* creature = Target(shot);
    if (!creature || (TypeFlagsOf(creature) & kTypeNoChicken))
        return 0;
    creature->ChickenTimer = Seconds(shot.Data1);
    creature->SetState(kStateChicken);
    return 0;
}

int32_t MakeScapegoat(CShot& shot)
{
    if (CCreature* creature = Target(shot))
        creature->ScapegoatTimer = Seconds(shot.Data1);
    return 0;
}

int32_t Whirlwind(CShot& shot)
{
    // Data1 is the radius in tiles and Data2 a percentage for the damage. A radius of zero or less
    // must end here, since r and reach are divided by below.
    const int64_t r = Radius(shot.Data1);
    if (r <= 0)
        return 1;
    const int64_t tx = shot.Position.x >> 12;
    const int64_t ty = shot.Position.y >> 12;
    const int64_t reach = r * 4096;
    for (uint16_t tag : CreaturesOn(tx - r, ty - r, tx + r - 1, ty + r - 1, false)) {
        CCreature* creature = CShot::LiveCreature(tag);
        if (!creature || tag == shot.CastByThingId)
            continue;
        // The square of tiles is only a first choice; this cuts it to a circle around the shot.
        // The caster has already been left out by its tag.
        const int64_t d2 = DistanceSquaredTo(shot, creature);
        if (d2 >= reach * reach / 4096)
            continue;
        // Multiplying by 4096 before the root restores plain position units. s therefore runs from
        // reach at the centre to just under twice reach at the rim.
        const int64_t s = int64_t(shotmath::IntSqrt64(uint64_t(d2) * 4096)) + reach;
        // The turn is 1536 angle units at the centre, where s is r x 4096, and falls towards 768
        // at the rim.
        creature->Angle = uint16_t((creature->Angle + r * 6291456 / s) & 2047);
        if (creature->PlayerId != shot.PlayerId && creature->TypeData) {
            // Damage grows outwards, from half of the type's maximum health at the centre towards
            // all of it, before Data2 takes its percentage. With r = 2, a maximum of 1000 and
            // Data2 = 10, the centre gives 1000 x 8192 / 16384 = 500 and so 50 damage. Creatures
            // of the shot's player are turned and thrown without it.
            const int64_t share = int64_t(creature->TypeData->MaxHealth) * s / (r * 8192);
            ChangeHealth(creature, -(share * shot.Data2 / 100), shot.PlayerId);
        }
        // A creature already thrown, lying or getting up keeps its state, so the fall does not
        // start over, but its getting up is still delayed.
        const int32_t state = StateOf(creature);
        if (state != kStateThrownDown && state != kStateGettingUp && state != kStateLyingDown)
            creature->SetState(kStateThrownDown);
        creature->Flags |= kCreatureShouldDelayGetUp;
    }
    return 1;
}

int32_t RaiseDead(CShot& shot)
{
    CWorld* world = World();
    ThingManager* manager = GetThingManager();
    if (!world || !manager || !world->IsPointOnMap(shot.TargetPosition))
        return 0;
    // The bodies of the one tile under TargetPosition are collected before anything is raised,
    // because new creatures and ended bodies can change the list being walked.
    std::vector<uint16_t> bodies;
    uint16_t tag = world->Map.GetMapElement(uint32_t(shot.TargetPosition.x >> 12),
                                            uint32_t(shot.TargetPosition.y >> 12))->MapWhoHead;
    for (int32_t guard = 0; tag != 0 && guard < kTagTableSize; ++guard) {
        CThing* thing = CShot::LiveThing(tag);
        if (!thing)
            break;
        if (thing->Type == kThingDeadBody)
            bodies.push_back(tag);
        tag = thing->MapWhoNode.Next;
    }
    for (uint16_t bodyTag : bodies) {
        CThing* body = CShot::LiveThing(bodyTag);
        if (!body || body->Type != kThingDeadBody)
            continue;
        // The place is copied while the body exists. The body is ended whether or not a creature
        // could be made from it, so a full creature pool still uses up the bodies.
        const CFixedVector at = body->Position;
        CCreature* creature = nullptr;
        if (manager->NewCreature(uint8_t(shot.Data1), shot.PlayerId, at, &creature) && creature) {
            creature->SetState(kStateIdle);
            creature->SetScale(4096);
            creature->SkipScaleSetting = 1;
            CreateEffect(324, shot.PlayerId, at);
        }
        body->Kill();
    }
    return 0;
}

int32_t MakeObedient(CShot& shot)
{
    if (CCreature* creature = Target(shot))
        creature->SetObedient(Seconds(shot.Data1));
    return 0;
}

int32_t MakeInvisible(CShot& shot)
{
    if (CCreature* creature = Target(shot)) {
        // Besides starting the timer, the process empties the creature's attacker lists.
        creature->InvisibleTimer = Seconds(shot.Data1);
        creature->ClearAttackerLists();
    }
    return 0;
}

// --- 21 to 30 ---

int32_t DoNothing(CShot&)
{
    // Fills number 21, so that the numbers behind it keep their places in the table.
    return 0;
}

int32_t RollBoulder(CShot& shot)
{
    CWorld* world = World();
    ThingManager* manager = GetThingManager();
    const CFixedVector p = shot.Position;
    if (!world || !manager || !world->IsPointOnMap(p))
        return 0;
    CObject* boulder = nullptr;
    // The boulder comes first and the trap on the tile is ended only after that succeeded; a
    // failed creation leaves the trap standing.
    if (!manager->CreateObject(kObjectTypeBoulder, shot.PlayerId, p, &boulder) || !boulder)
        return 0;
    CThing* trap = nullptr;
    if (world->Map.GetMapElement(uint32_t(p.x >> 12), uint32_t(p.y >> 12))->FindThingOfKind(kThingTrap, &trap) &&
        trap)
        trap->Kill();
    // The boulder's health is the level's boulder health outright (objects
    // without the damage flag ignore ChangeHealth), credited to the owner.
    const GlobalVariables* globals = GetGlobalVariables();
    boulder->Health = globals ? globals->GetU16(157) : 0;
    boulder->ModifyingPlayerId = shot.PlayerId;
    // The variable is divided by the turns per second, which makes a rate per second one per turn:
    // 8192 at 4 turns per second gives 2048. The boulder is aimed from the shot's point to its
    // target before it enters state 17.
    boulder->AimBoulder(globals ? globals->GetI32(158) / GetTurnsPerSecond() : 0, p, shot.TargetPosition);
    CObject::SetState(boulder, 17);
    SendMessage(kMessageCameraShake, 20, 10, shot.PlayerId);
    return 0;
}

int32_t ScaleCreatureSpeed(CShot& shot)
{
    if (CCreature* creature = Target(shot))
        creature->SetAlert(shot.Data1, Seconds(shot.Data2));
    return 0;
}

int32_t ConvertCreature(CShot& shot)
{
    CCreature* creature = Target(shot);
    if (creature && creature->PlayerId != shot.PlayerId)
        creature->SetOwner(shot.PlayerId);
    return 0;
}

int32_t SightOfEvil(CShot& shot)
{
    CWorld* world = World();
    const bool local = world && world->GetLocalPlayerId() == shot.PlayerId;
    // The mark on the shot is set on every machine and only the message depends on the local
    // player, so the shot's state does not differ between machines. The third parameter packs
    // Health into the low 16 bits and Data1 above them: Health 100 and Data1 3 give 3 x 65536 +
    // 100 = 196708.
    if (!shot.SightOfEvilProcessed) {
        shot.SightOfEvilProcessed = 1;
        // The notice and the sample are for this machine's view only.
        if (local && shot.Data1 != 0)
            SendMessage(kMessageSightOfEvil, shot.Position.x, shot.Position.y,
                        int32_t((uint32_t(shot.Health) & 0xFFFF) + (uint32_t(shot.Data1) << 16)));
    } else if (local && shot.Health == 20) {
        // On runs after the first, the sample is played for the local caster when Health is
        // exactly 20.
        PlayAt(shot.SoundHandle, BankOf(shot), 232, shot.Position);
    }
    return 1;
}

int32_t Possess(CShot& shot)
{
    CThing* thing = CShot::LiveThing(shot.TargetThing);
    if (!thing)
        return 0;
    CPlayer* caster = shot.GetOwner();
    // The view is first person only if the caster exists and has not chosen third person; the same
    // choice selects the message and is passed to the possessed thing's owner.
    const int32_t firstPerson = caster && !(caster->PlayerFlags & kPlayerFlagThirdPersonPossess) ? 1 : 0;
    const int32_t id = firstPerson ? kMessagePossessFirstPerson : kMessagePossessThirdPerson;
    if (thing->Type == kThingObject) {
        CObject* object = static_cast<CObject*>(thing);
        // Among objects only a chicken can be possessed. The flag test below keeps one already
        // possessed from being announced twice, though the result is 1 in both cases.
        if (object->TypeId != kObjectTypeChicken)
            return 0;
        if (!(object->ObjectFlagWord & kObjectPossessed)) {
            CObject::SetPossessed(object, 1);
            if (CPlayer* player = object->GetOwner())
                player->SetCreaturePossessed(object->TagId, firstPerson);
            // For a chicken the message names the shot's player, whereas for a creature it names
            // the creature's own owner.
            SendMessage(id, object->TagId, shot.PlayerId, 0);
        }
        return 1;
    }
    if (thing->Type != kThingCreature)
        return 0;
    CCreature* creature = static_cast<CCreature*>(thing);
    if (creature->Flags & kCreaturePossessed)
        return 0;
    creature->SetPossessed(1);
    if (CPlayer* player = creature->GetOwner())
        player->SetCreaturePossessed(creature->TagId, firstPerson);
    SendMessage(id, creature->TagId, creature->PlayerId, 0);
    return 0;
}

int32_t CreateDisturbance(CShot& shot)
{
    // Data1 is a duration in seconds and Data2 a radius in tiles, turned into position units: 3
    // tiles become 12288.
    if (CWorld* world = World())
        world->AddTremor(shot.Position.x, shot.Position.y, Seconds(shot.Data1),
                         uint32_t(int64_t(shot.Data2) * 4096));
    return 0;
}

int32_t HomeOnTarget(CShot& shot)
{
    CThing* target = CShot::LiveThing(shot.TargetThing);
    CWorld* world = World();
    if (!target || !world)
        return 1;
    // ForceVelocity counts sixteenths of a position unit, as the look-ahead in TestHit shows by
    // dividing by 16, so the type's speed is scaled up to match.
    const int64_t speed = int64_t(shot.TypeData ? shot.TypeData->Speed : 0) * 16;
    const int64_t dx = int64_t(target->Position.x) - shot.Position.x;
    const int64_t dy = int64_t(target->Position.y) - shot.Position.y;
    const int32_t yaw = IntArcTan2(SaturateToInt32(dx), SaturateToInt32(dy)) & 2047;
    int32_t pitch = 0;
    if (target->Type == kThingCreature || target->Type == kThingObject) {
        int64_t height = 0;
        if (target->Type == kThingCreature) {
            const CCreature* creature = static_cast<const CCreature*>(target);
            if (creature->TypeData)
                height = GetLevelScaled(creature->TypeData->Height, kLevelTableHeight, creature->Level);
        } else if (const ObjectTypeData* type = static_cast<const CObject*>(target)->TypeData) {
            height = type->Height;
        }
        // The aim is at half the target's height above its position, not at its feet. For targets
        // other than creatures and objects the pitch stays 0.
        const int64_t dz = std::llabs(int64_t(shot.Position.z) - target->Position.z - height / 2);
        pitch = IntArcTan2(SaturateToInt32(DistanceSquared(dx, dy)), SaturateToInt32(dz));
    }
    // The velocity is renewed only on turns divisible by 8, and the shot flies on unsteered in
    // between, while Angle follows the target on every run. At yaw 0 the movement is towards
    // negative y.
    if ((world->GetGameTurn() & 7) == 0) {
        shot.ForceVelocity.x = int32_t((speed * SineOf(yaw)) >> 16);
        shot.ForceVelocity.y = -int32_t((speed * CosineOf(yaw)) >> 16);
        shot.ForceVelocity.z = -int32_t((speed * CosineOf(pitch)) >> 16);
    }
    shot.Angle = uint16_t(yaw);
    return 1;
}

int32_t KnockDownCreature(CShot& shot)
{
    CCreature* creature = Target(shot);
    if (creature && !creature->IsDying())
        creature->KnockDown(255);
    return 0;
}

int32_t Shockwave(CShot& shot)
{
    const int64_t r = Radius(shot.Data2);
    if (r > 0) {
        // The limit is in the unit of DistanceSquaredTo: r = 2 gives 8192 x 8192 / 4096 = 16384.
        // Halving it at age 1 halves the squared distance, so the first wave reaches about 71
        // percent of the radius, here some 5792 units instead of 8192.
        int64_t reach = (r * 4096) * (r * 4096) / 4096;
        if (shot.Age == 1)
            reach /= 2;
        const int64_t tx = shot.Position.x >> 12;
        const int64_t ty = shot.Position.y >> 12;
        for (uint16_t tag : CreaturesOn(tx - r, ty - r, tx + r, ty + r, true)) {
            CCreature* creature = CShot::LiveCreature(tag);
            if (!creature)
                continue;
            const uint32_t flags = TypeFlagsOf(creature);
            // Types with the navigation flag are spared unless they also fly. There is no test of
            // the owner, so creatures of the shot's own player burn too.
            if ((flags & kTypeNavigationFlag) && !(flags & kTypeFlies))
                continue;
            if (DistanceSquaredTo(shot, creature) >= reach)
                continue;
            creature->SetOnFire(1, shot.PlayerId);
            ChangeHealth(creature, -int64_t(shot.Data1), shot.PlayerId);
        }
    }
    // The shake is sent on every run, even when the radius is zero and nobody is touched.
    SendMessage(kMessageCameraShake, 1, 0, shot.PlayerId);
    return 1;
}

// --- 31 to 39 ---

int32_t Tremor(CShot& shot)
{
    // Runs only for shot types whose area kind is 0, the ones for which ApplyAreaDamage does
    // nothing.
    if (!shot.TypeData || shot.TypeData->GetAreaKind() != 0)
        return 1;
    const int64_t r = Radius(shot.Data2);
    if (r <= 0)
        return 1;
    const int64_t tx = shot.Position.x >> 12;
    const int64_t ty = shot.Position.y >> 12;
    for (uint16_t tag : CreaturesOn(tx - r, ty - r, tx + r, ty + r, true)) {
        CCreature* creature = CShot::LiveCreature(tag);
        if (!creature)
            continue;
        const bool worker = (TypeFlagsOf(creature) & kTypeWorker) != 0;
        // Both draws are made for each live creature before its type or state is looked at. How
        // far the seed is used therefore depends only on how many creatures were found; moving a
        // draw behind a condition would change the later draws of the game.
        const uint32_t fall = Draw(100, __LINE__);
        const int32_t state = StateOf(creature);
        if (fall < 50 && worker && state != kStateThrownDown && state != kStateGettingUp)
            creature->SetState(kStateThrownDown);
        const uint32_t cry = Draw(100, __LINE__);
        if (cry < 50 && worker && creature->TypeData)
            PlayAt(creature->SoundHandle, creature->TypeData->SoundBank, 822, creature->Position);
    }
    return 1;
}

int32_t ScareOnly(CShot&)
{
    // Its only effect would be a fear call whose radius reaches nobody.
    return 0;
}

int32_t SummonReaper(CShot& shot)
{
    CWorld* world = World();
    ThingManager* manager = GetThingManager();
    CFixedVector p = shot.Position;
    if (!world || !manager || !IsPlacePoint(p))
        return 0;
    // The place is tested with the shot's own height first; only then is the height replaced by
    // that of the floor.
    p.z = FloorHeightAt(p);
    CCreature* reaper = nullptr;
    if (!manager->NewCreature(world->GetHornedReaperTypeId(), shot.PlayerId, p, &reaper) || !reaper)
        return 0;
    reaper->SetState(kStateReaperArrives);
    int64_t levels = 10;
    // Data1 of 0 summons a reaper without a timer at level 10. Any other value is its time in
    // seconds, marks it as a one-shot reaper and takes the level from the level's variable.
    if (shot.Data1 != 0) {
        reaper->ReaperTimer = uint16_t(uint32_t(int64_t(GetTurnsPerSecond()) * shot.Data1));
        reaper->Flags2 |= kCreatureIsOneShotReaper;
        const GlobalVariables* globals = GetGlobalVariables();
        levels = globals ? globals->GetU8(kVariableReaperLevel) : kTimedReaperLevel;
    }
    // One less than the wanted level is passed: level 10 needs nine rises.
    LevelUpTimes(reaper, levels - 1);
    reaper->SetScale(4096);
    reaper->SetFighter(0);
    reaper->SetFlagsBit3(0);
    reaper->RenderInfo.StateByte &= uint8_t(~kRenderVisible);
    // The tick lies 50 seconds ahead, which is 200 turns at 4 turns per second. The sum is
    // unsigned, so it wraps cleanly for a very high turn number.
    reaper->HornyTick = int32_t(world->GetGameTurn() + uint32_t(GetTurnsPerSecond()) * 50u);
    return 0;
}

int32_t FollowTarget(CShot& shot)
{
    CThing* target = CShot::LiveThing(shot.TargetThing);
    if (!target) {
        shot.Kill();
        return 1;
    }
    // The shot is put on its target, and ForceCollision makes the next TestHit take TargetThing as
    // the hit without a search; TestHit clears the mark again, so it is set anew on every run.
    // Without a live target the shot ends itself.
    shot.MoveTo(target->Position);
    shot.ForceCollision = 1;
    return 1;
}

int32_t DrainHealth(CShot& shot)
{
    CCreature* target = Target(shot);
    CCreature* caster = CShot::LiveCreature(shot.CastByThingId);
    if (!target || !caster || target->IsDying())
        return 0;
    // The amount is a percentage of the caster's maximum, not the target's, and never more than
    // the target has. A caster with 800 and Data1 = 10 asks for 80, but a target with 50 left
    // gives 50, and the caster gains the same number.
    const int64_t amount =
        std::min<int64_t>(target->Health, int64_t(ScaledMaxHealth(caster)) * shot.Data1 / 100);
    ChangeHealth(target, -amount, shot.PlayerId);
    ChangeHealth(caster, amount, shot.PlayerId);
    return 0;
}

int32_t SummonCreature(CShot& shot)
{
    ThingManager* manager = GetThingManager();
    const CFixedVector p = shot.Position;
    if (!manager || !IsPlacePoint(p))
        return 0;
    const uint8_t type = uint8_t(shot.Data1);
    CCreature* creature = nullptr;
    if (!manager->NewCreature(type, shot.PlayerId, p, &creature) || !creature)
        return 0;
    if (TypeFlagsOf(creature) & kTypeWorker) {
        // As in SummonCreatures, a worker starts half a tile above the point; here the rest of the
        // setup is shared with the other types.
        creature->MoveTo(CFixedVector{p.x, p.y, SaturateToInt32(int64_t(p.z) + 2048)});
    } else if (type == kCreatureTypeSkeleton) {
        CCreature* caster = CShot::LiveCreature(shot.CastByThingId);
        if (caster && caster->TypeId == kCreatureTypeSkeletonCaller) {
            creature->SetSkeletonArmyMember();
            PlayAt(creature->SoundHandle, BankOf(shot), 298, shot.Position);
        }
        // Any skeleton gets this effect here, whoever cast the shot, while joining the army still
        // needs a living caster of type 23.
        CreateEffect(147, shot.PlayerId, p);
    }
    creature->SetScale(4096);
    creature->SetState(kStateSummoned);
    // The creature faces one of four directions: 0, 512, 1024 or 1536.
    creature->Angle = uint16_t((Draw(4, __LINE__) & 3) * 512);
    // Data2 is the level wanted, so 5 means four rises, and 0 or 1 leaves the creature as created.
    LevelUpTimes(creature, int64_t(shot.Data2) - 1);
    creature->RevealMapAround();
    return 0;
}

int32_t SlowArea(CShot& shot)
{
    const int64_t r = Radius(shot.Data2);
    if (r <= 0)
        return 1;
    const int64_t reach = (r * 4096) * (r * 4096) / 4096;
    const int64_t tx = shot.Position.x >> 12;
    const int64_t ty = shot.Position.y >> 12;
    for (uint16_t tag : CreaturesOn(tx - r, ty - r, tx + r, ty + r, true)) {
        CCreature* creature = CShot::LiveCreature(tag);
        if (!creature || tag == shot.CastBy || DistanceSquaredTo(shot, creature) >= reach)
            continue;
        // The speed change is fixed at -90 and Data1 is its duration. The slowed flag is set
        // without comparing speeds, unlike in ChangeCreatureSpeed, and friends in the circle are
        // slowed as well.
        creature->ChangeSpeedTemporarily(-90, shot.Data1);
        creature->SpeedBlurTimer = 0;
        creature->Flags2 = (creature->Flags2 | kCreatureIsSlowed) & ~kCreatureIsHasted;
    }
    return 1;
}

int32_t PoisonCreature(CShot& shot)
{
    CCreature* creature = Target(shot);
    if (!creature || creature->IsDying())
        return 0;
    // Data1 and Data2 are stored directly as duration and severity, with no conversion from
    // seconds, and replace the values of an earlier poisoning.
    creature->PoisonedTimer = uint16_t(shot.Data1);
    creature->PoisonedSeverity = uint16_t(shot.Data2);
    creature->PoisonedByPlayerId = shot.PlayerId;
    return 0;
}

int32_t SpawnTrapBreaker(CShot& shot)
{
    CWorld* world = World();
    ThingManager* manager = GetThingManager();
    const CFixedVector p = shot.Position;
    if (!world || !manager || !world->IsPointOnMap(p))
        return 0;
    const int64_t tx = p.x >> 12;
    const int64_t ty = p.y >> 12;
    CPlayer* owner = shot.GetOwner();
    uint16_t lastOwner = 0;
    // Both bounds are the same tile, so only enemies standing on the shot's own tile are struck.
    // This happens before the breaker is made and stands even if that fails.
    for (uint16_t tag : CreaturesOn(tx, ty, tx, ty, false)) {
        CCreature* creature = CShot::LiveCreature(tag);
        if (!creature || !owner || !owner->IsEnemyOf(creature->PlayerId))
            continue;
        ChangeHealth(creature, -int64_t(shot.Data1), shot.PlayerId);
        // If several enemies are struck, the owner of the last one is kept; with none the value
        // stays 0.
        lastOwner = creature->PlayerId;
    }
    CCreature* breaker = nullptr;
    if (!manager->NewCreature(kCreatureTypeTrapBreaker, shot.PlayerId, p, &breaker) || !breaker)
        return 0;
    CThing* trap = nullptr;
    // As with the boulder, the trap on the tile goes only once its replacement exists.
    if (world->Map.GetMapElement(uint32_t(tx), uint32_t(ty))->FindThingOfKind(kThingTrap, &trap) && trap)
        trap->Kill();
    breaker->SetFlagsBit3(0);
    breaker->SetFighter(0);
    breaker->SetState(kStateTrapBreaker);
    // The id found above is written into the state's data after the state has been entered.
    breaker->State.Data.SetU16(0, lastOwner);
    return 0;
}

} // namespace ShotProcess

namespace {

// The table is filled before main.
const bool g_tableBuilt = (ShotProcess::BuildTable(), true);

} // namespace
