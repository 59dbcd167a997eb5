// The possession commands (20 to 39): what each does to the possessed
// creature and the player, the refusals (no possessed creature, a tag of
// the wrong class, points off the map, spell slots past the creature's
// three) and the view cone.
#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

#include "game/world/CommandTestSupport.h"
#include "game/world/CreatureSpellType.h"

// Points compared and printed whole (found by argument lookup).
static bool operator==(const CFixedVector& a, const CFixedVector& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
static std::ostream& operator<<(std::ostream& out, const CFixedVector& v)
{
    return out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

namespace {

using namespace commandtest;

constexpr uint8_t kWorkerType = 1;
constexpr uint8_t kFighterType = 2;
constexpr uint8_t kTrapType = 1;
constexpr int32_t kEffectBatForm = 201;
constexpr int32_t kEffectThrownObject = 222;
constexpr int32_t kVariableMaxFollowers = 223;

// A packed view: x and yaw, y and pitch, z, the third angle and the action
// bits.
struct View {
    int32_t x, y, z;
    int32_t yaw = 0, pitch = 512, third = 0;
};
inline int32_t ViewP1(const View& v) { return int32_t((uint32_t(v.yaw & 2047) << 20) | (uint32_t(v.x) & 0xFFFFFu)); }
inline int32_t ViewP2(const View& v) { return int32_t((uint32_t(v.pitch & 2047) << 20) | (uint32_t(v.y) & 0xFFFFFu)); }
inline int32_t ViewP3(const View& v, uint32_t action = 0)
{
    return int32_t(action | (uint32_t(v.third & 2047) << 14) | (uint32_t(v.z) & 0x3FFFu));
}
// The action bits of type 26: bit 27 melee, bits 28-31 the spell slot.
inline uint32_t SpellAction(uint32_t slot) { return slot << 28; }

class Possession : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        OpenGrid(12, 12);
        FillRect(0, 0, 11, 11, kClaimed, local);
        // A creature starts with its type's level-1 health: 0 would be dead.
        DefineCreatureType(kWorkerType).TypeFlags |= 1u;
        world->GetCreatureType(kWorkerType)->MaxHealth = 100;
        DefineCreatureType(kFighterType).MaxHealth = 100;
        // Content while no anger builds: a threshold of 0 would make every
        // fighter unhappy from the start, and an unhappy creature follows
        // nobody.
        world->GetCreatureType(kFighterType)->UnhappyThreshold = 1000;
        DefineTrapType(kTrapType).Health = 503;
        possessed = AddCreature(kFighterType, local, Centre(5), Centre(5));
        ASSERT_NE(possessed, nullptr);
        Local().CreaturePossessed = possessed->TagId;
    }

    int32_t Run(int32_t type, int32_t p1 = 0, int32_t p2 = 0, int32_t p3 = 0)
    {
        return Execute(type, local, p1, p2, p3);
    }
    int32_t RunView(int32_t type, const View& v, uint32_t action = 0)
    {
        return Run(type, ViewP1(v), ViewP2(v), ViewP3(v, action));
    }
    View AtCreature(int32_t yaw = 0) const
    {
        return View{possessed->Position.x, possessed->Position.y, 0, yaw};
    }
    CCreature* Follower()
    {
        CCreature* follower = AddCreature(kFighterType, local, Centre(2), Centre(2));
        if (follower)
            follower->PossessedCreatureFollowing = possessed->TagId;
        return follower;
    }

    CCreature* possessed = nullptr;
};

// ---- No possessed creature, or a tag of the wrong class ------------------------------------

TEST_F(Possession, WithoutAPossessedCreatureEveryCommandChangesNothing)
{
    CCreature* other = AddCreature(kWorkerType, local, Centre(6), Centre(5));
    ASSERT_NE(other, nullptr);
    other->PossessedCreatureFollowing = possessed->TagId;
    const std::vector<uint16_t> tags = {0, local, enemy, uint16_t(kTagIdCount - 1)};
    for (uint16_t tag : tags) {
        Local().CreaturePossessed = tag;
        const uint32_t flags = Local().PlayerFlags;
        const uint32_t creatureFlags = possessed->Flags;
        const CFixedVector position = possessed->Position;
        for (int32_t type = 21; type <= 39; ++type) {
            if ((type >= 22 && type <= 24) || type == 35)
                continue;   // no commands of the table
            EXPECT_EQ(RunView(type, AtCreature(), SpellAction(1)), 1) << type << " tag " << tag;
            EXPECT_EQ(Run(type, 1, 1, 1), 1) << type;
        }
        EXPECT_EQ(Local().CreaturePossessed, tag);
        EXPECT_EQ(Local().PlayerFlags, flags);
        EXPECT_EQ(possessed->Flags, creatureFlags);
        EXPECT_EQ(possessed->Position, position);
        EXPECT_EQ(other->PossessedCreatureFollowing, possessed->TagId);
        EXPECT_TRUE(engine.effects.empty());
    }
}

TEST_F(Possession, TheViewPreferenceIsSetWithOrWithoutAPossessedCreature)
{
    for (uint16_t tag : {possessed->TagId, uint16_t(0)}) {
        Local().CreaturePossessed = tag;
        EXPECT_EQ(Run(20, 1), 1);
        EXPECT_NE(Local().PlayerFlags & kPlayerFlagThirdPersonPossess, 0u);
        EXPECT_EQ(Run(20, 2), 1);
        EXPECT_EQ(Local().PlayerFlags & kPlayerFlagThirdPersonPossess, 0u);
    }
}

// ---- The view cone ------------------------------------------------------------------

TEST_F(Possession, TheViewConeIs341UnitsToEachSideExclusive)
{
    const CFixedVector from{Centre(5), Centre(5), 0};
    const CFixedVector targets[] = {
        {Centre(5), Centre(2), 0}, {Centre(9), Centre(5), 0}, {Centre(7), Centre(8), 0}, {Centre(1), Centre(4), 0}};
    for (const CFixedVector& to : targets) {
        // The angles that see the target form one run of 681 around its
        // direction, wrapping through 0.
        int32_t inside = 0;
        int32_t centre = -1;
        for (int32_t angle = 0; angle < 2048; ++angle) {
            const int32_t in = CWorld::InViewCone(angle, from, to);
            inside += in;
            if (in && !CWorld::InViewCone(angle - 1, from, to))
                centre = (angle + 340) & 2047;
        }
        ASSERT_EQ(inside, 681);
        ASSERT_GE(centre, 0);
        EXPECT_EQ(CWorld::InViewCone(centre + 340, from, to), 1);
        EXPECT_EQ(CWorld::InViewCone(centre + 341, from, to), 0);
        EXPECT_EQ(CWorld::InViewCone(centre - 341, from, to), 0);
        EXPECT_EQ(CWorld::InViewCone(centre + 2048, from, to), 1) << "angles wrap at 2048";
    }
    // Straight ahead at yaw 0 is towards smaller y, as the view direction.
    EXPECT_EQ(CWorld::InViewCone(0, from, targets[0]), 1);
    EXPECT_EQ(CWorld::InViewCone(1024, from, targets[0]), 0);
}

// ---- Targets in sight -----------------------------------------------------------------

TEST_F(Possession, TheSpellTargetIsTheCreatureNearestTheViewLineWithinRangeAndCone)
{
    constexpr int32_t kTargetingAngle = 187;
    GetGlobalVariables()->SetValue(kTargetingAngle, 90);   // a limit of 512
    possessed->MoveTo(CFixedVector{Centre(0), Centre(5), 0});
    const int16_t east[3] = {512, 512, 0};   // yaw towards larger x, level
    const CFixedVector eye = possessed->Position;
    CCreature* ahead = AddCreature(kFighterType, enemy, Centre(4), Centre(5));
    CCreature* aside = AddCreature(kFighterType, enemy, Centre(4), Centre(6));   // 14 degrees off
    CCreature* wide = AddCreature(kFighterType, enemy, Centre(3), Centre(7));   // 34 degrees: scores past the limit
    CCreature* behind = AddCreature(kFighterType, enemy, Centre(0), Centre(9));
    CCreature* far = AddCreature(kFighterType, enemy, Centre(11), Centre(5));
    CCreature* own = AddCreature(kFighterType, local, Centre(2), Centre(5));
    ASSERT_TRUE(ahead && aside && wide && behind && far && own);
    EXPECT_EQ(world->FindTargetInSight(possessed, eye, east, 1), ahead->TagId);
    // Friends are the targets of support spells: the own creature in line.
    EXPECT_EQ(world->FindTargetInSight(possessed, eye, east, 0), own->TagId);
    // A dying target is passed over for the next best.
    ahead->CreatureDying = 1;
    EXPECT_EQ(world->FindTargetInSight(possessed, eye, east, 1), aside->TagId);
    // Past the limit, out of range (11 tiles) or outside the cone: nothing
    // else qualifies.
    aside->CreatureDying = 1;
    EXPECT_EQ(world->FindTargetInSight(possessed, eye, east, 1), 0);
    // No targeting angle, no target.
    ahead->CreatureDying = 0;
    GetGlobalVariables()->SetValue(kTargetingAngle, 0);
    EXPECT_EQ(world->FindTargetInSight(possessed, eye, east, 1), 0);
    EXPECT_EQ(world->FindTargetInSight(nullptr, eye, east, 1), 0);
    (void)behind;
    (void)far;
}

TEST_F(Possession, TheThingToStrikeIsAForeignCreatureInFrontNotAnOwnOne)
{
    const int16_t north[3] = {0, 512, 0};
    const CFixedVector eye{Centre(5), Centre(5) - 1024, 0};
    CCreature* own = AddCreature(kFighterType, local, Centre(5), Centre(4));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(world->FindThingNearPoint(possessed, eye, north), 0) << "own creatures are never struck";
    CCreature* foe = AddCreature(kFighterType, enemy, Centre(5), Centre(4) + 500);
    ASSERT_NE(foe, nullptr);
    EXPECT_EQ(world->FindThingNearPoint(possessed, eye, north), foe->TagId);
    foe->CreatureDying = 1;
    EXPECT_EQ(world->FindThingNearPoint(possessed, eye, north), 0) << "nor dying ones";
    // A view point off the map finds nothing there and reads no tile off it.
    EXPECT_EQ(world->FindThingNearPoint(possessed, CFixedVector{-4096, -4096, 0}, north), 0);
}

// ---- Flags and modes ------------------------------------------------------------------

TEST_F(Possession, TogglesAndModesChangeThePossessedCreature)
{
    EXPECT_EQ(Run(30), 1);
    EXPECT_NE(possessed->Flags & kCreatureVampireIsBat, 0u);
    ASSERT_EQ(engine.effects.size(), 1u);
    EXPECT_EQ(engine.effects[0].id, kEffectBatForm);
    EXPECT_EQ(engine.effects[0].player, local);
    EXPECT_EQ(Run(30), 1);
    EXPECT_EQ(possessed->Flags & kCreatureVampireIsBat, 0u);

    EXPECT_EQ(Run(31), 1);
    EXPECT_NE(possessed->Flags & kCreaturePraying, 0u);
    EXPECT_EQ(Run(31), 1);
    EXPECT_EQ(possessed->Flags & kCreaturePraying, 0u);

    struct Case {
        int32_t type;
        uint32_t flag;
    };
    for (const Case& c : {Case{34, kCreatureCreeping}, Case{39, kCreatureSniperMode}}) {
        EXPECT_EQ(Run(c.type, 3), 1);
        EXPECT_NE(possessed->Flags & c.flag, 0u) << c.type;
        EXPECT_EQ(Run(c.type, 2), 1) << "only bit 0 counts";
        EXPECT_EQ(possessed->Flags & c.flag, 0u) << c.type;
    }
    EXPECT_EQ(Run(33, 7), 1);
    EXPECT_EQ(possessed->MovementMode, 1);
    EXPECT_EQ(Run(33, 0), 1);
    EXPECT_EQ(possessed->MovementMode, 0);
}

TEST_F(Possession, TheSneakCheckNeedsATileOnTheMap)
{
    EXPECT_EQ(Run(29, 3, 4), 1);
    EXPECT_EQ(Run(29, 12, 4), 0);
    EXPECT_EQ(Run(29, 3, -1), 0);
}

// ---- Moving ----------------------------------------------------------------------

TEST_F(Possession, MovingTakesThePointAndTheAngleOrSetsTheLastPosition)
{
    const int32_t x = Centre(7) + 100;
    const int32_t y = Centre(3) - 300;
    // The height lands on the floor as every move does; x, y and the angle
    // are the command's.
    EXPECT_EQ(Run(25, x, y, int32_t((700u << 16) | 1500u)), 1);
    EXPECT_EQ(possessed->Position.x, x);
    EXPECT_EQ(possessed->Position.y, y);
    EXPECT_EQ(possessed->Angle, 700);
    EXPECT_EQ(Run(25, Centre(8), Centre(8), 0), 1);
    EXPECT_EQ(possessed->Position.x, Centre(8));
    EXPECT_EQ(possessed->Position.y, Centre(8));
    EXPECT_EQ(possessed->LastPosition, possessed->Position);
    // The angle is 11 bits.
    EXPECT_EQ(Run(25, Centre(8), Centre(8), int32_t(0xFFFF0001u)), 1);
    EXPECT_EQ(possessed->Angle, 2047);
}

TEST_F(Possession, AMoveOffTheMapIsRefused)
{
    const CFixedVector before = possessed->Position;
    for (const auto& [x, y] : std::vector<std::pair<int32_t, int32_t>>{
             {12 * 4096, Centre(3)}, {-1, Centre(3)}, {Centre(3), 12 * 4096}, {INT32_MAX, INT32_MIN}}) {
        EXPECT_EQ(Run(25, x, y, 1), 0) << x << "," << y;
        EXPECT_EQ(Run(25, x, y, 0), 0) << x << "," << y;
    }
    EXPECT_EQ(possessed->Position, before);
}

// ---- Spells and blows -------------------------------------------------------------------

TEST_F(Possession, SpellSlotsPastTheCreaturesThreeAreRefused)
{
    for (uint32_t slot = 4; slot < 16; ++slot)
        EXPECT_EQ(RunView(26, AtCreature(), SpellAction(slot)), 0) << slot;
    // Slot 3 calls a follower (whether or not one comes).
    EXPECT_EQ(RunView(26, AtCreature(), SpellAction(3)), 1);
}

TEST_F(Possession, GoldIsTakenFromAPileInFrontHalfOfWhatItLoses)
{
    // Facing north with room for 500 gold; two piles just ahead, one rich,
    // one nearly empty (taken one after the other: the nearer first).
    world->GetCreatureType(kFighterType)->MaxGold = 500;
    world->GetCreatureType(kFighterType)->Width = 600;
    DefineObjectType(1);
    possessed->Angle = 0;
    CObject* rich = AddObjectAt(1, neutral, possessed->Position.x, possessed->Position.y - 1000);
    ASSERT_NE(rich, nullptr);
    rich->GoldHeld = 150;
    manager.GameTurn = 60;
    EXPECT_EQ(RunView(26, AtCreature(0), 1u << 27), 1);
    // At most 100 a blow: the pile loses 100 and the creature gains half.
    EXPECT_EQ(rich->GoldHeld, 50);
    EXPECT_EQ(possessed->GoldHeld, 50);
    EXPECT_EQ(possessed->TimeLastUsedMelee, world->GetGameTurn());
    // Within the same turn the blow is still recharging: nothing is taken.
    EXPECT_EQ(RunView(26, AtCreature(0), 1u << 27), 1);
    EXPECT_EQ(rich->GoldHeld, 50);
    EXPECT_EQ(possessed->GoldHeld, 50);
    // The fixture's type recharges at once: the next turn it strikes again.
    manager.GameTurn = 61;
    EXPECT_EQ(RunView(26, AtCreature(0), 1u << 27), 1);
    // A pile holding less than the amount is emptied and killed.
    EXPECT_EQ(rich->GoldHeld, 0);
    EXPECT_NE(rich->IsDead(), 0);
    EXPECT_EQ(possessed->GoldHeld, 75);
}

TEST_F(Possession, ASpellIsCastAtTheBestTargetInSight)
{
    constexpr uint8_t kSpell = 7;
    world->CreatureSpellTypes.Allocate(1);
    world->CreatureSpellTypes.Records[0].Id = kSpell;
    world->CreatureSpellTypes.Used = 1;
    world->GetCreatureType(kFighterType)->SpellSlots[0].SpellId = kSpell;
    world->GetCreatureType(kFighterType)->SpellSlotCount = 1;
    GetGlobalVariables()->SetValue(187, 90);
    CCreature* foe = AddCreature(kFighterType, enemy, Centre(5), Centre(3));
    ASSERT_NE(foe, nullptr);
    possessed->SneakingAs = hero;
    PlayerOf(hero)->Ally[Enemy().Number] = 1;
    manager.GameTurn = 80;
    EXPECT_EQ(RunView(26, AtCreature(0), SpellAction(0)), 1);
    EXPECT_EQ(possessed->TimeLastFiredSpell[0], world->GetGameTurn());
    // Striking at a friend of the disguise gives the sneak away.
    EXPECT_EQ(possessed->SneakingAs, 0);
}

TEST_F(Possession, TheFourthSlotCallsAFriendlyCreatureToFollow)
{
    GetGlobalVariables()->SetValue(kVariableMaxFollowers, 1);
    GetGlobalVariables()->SetValue(187, 90);
    CCreature* friendAhead = AddCreature(kFighterType, local, Centre(5), Centre(4));
    CCreature* second = AddCreature(kFighterType, local, Centre(6), Centre(3));   // 27 degrees off
    ASSERT_TRUE(friendAhead && second);
    EXPECT_EQ(RunView(26, AtCreature(0), SpellAction(3)), 1);
    EXPECT_EQ(possessed->PossessedNumberOfFollowers, 1);
    EXPECT_EQ(friendAhead->PossessedCreatureFollowing, possessed->TagId);
    // The limit is reached: nobody else is called.
    EXPECT_EQ(RunView(26, AtCreature(0), SpellAction(3)), 1);
    EXPECT_EQ(possessed->PossessedNumberOfFollowers, 1);
    EXPECT_EQ(second->PossessedCreatureFollowing, 0);
}

// ---- Followers ----------------------------------------------------------------------

TEST_F(Possession, DismissingReleasesEveryFollowerAndNeverCountsBelowZero)
{
    CCreature* followers[3] = {Follower(), Follower(), Follower()};
    possessed->PossessedNumberOfFollowers = 3;
    EXPECT_EQ(Run(38), 1);
    for (CCreature* follower : followers)
        EXPECT_EQ(follower->PossessedCreatureFollowing, 0);
    EXPECT_EQ(possessed->PossessedNumberOfFollowers, 0);

    for (CCreature* follower : followers)
        follower->PossessedCreatureFollowing = possessed->TagId;
    possessed->PossessedNumberOfFollowers = 1;
    EXPECT_EQ(Run(38), 1);
    EXPECT_EQ(possessed->PossessedNumberOfFollowers, 0);
}

TEST_F(Possession, GatheringNeedsALiveLeaderAndRoomUnderTheLimit)
{
    GetGlobalVariables()->SetValue(kVariableMaxFollowers, 2);
    CCreature* candidate = AddCreature(kFighterType, local, Centre(5), Centre(4));
    ASSERT_NE(candidate, nullptr);
    possessed->Angle = 0;
    // A leader tag that names no live creature: nothing.
    for (int32_t leader : {0, int32_t(local), int32_t(kTagIdCount - 1)})
        EXPECT_EQ(Run(37, leader), 1);
    EXPECT_EQ(possessed->PossessedNumberOfFollowers, 0);
    EXPECT_EQ(candidate->PossessedCreatureFollowing, 0);
    // The limit reached: nothing either.
    possessed->PossessedNumberOfFollowers = 2;
    EXPECT_EQ(Run(37, possessed->TagId), 1);
    EXPECT_EQ(possessed->PossessedNumberOfFollowers, 2);
    EXPECT_EQ(candidate->PossessedCreatureFollowing, 0);
}

TEST_F(Possession, GatheringAddsTheNearestFollowerInView)
{
    GetGlobalVariables()->SetValue(kVariableMaxFollowers, 1);
    possessed->Angle = 0;
    CCreature* near = AddCreature(kFighterType, local, Centre(5), Centre(5) - 600);
    CCreature* other = AddCreature(kFighterType, local, Centre(5), Centre(4));
    ASSERT_TRUE(near && other);
    EXPECT_EQ(Run(37, possessed->TagId), 1);
    EXPECT_EQ(possessed->PossessedNumberOfFollowers, 1);
    EXPECT_EQ(near->PossessedCreatureFollowing, possessed->TagId);
    // The limit is reached: the next gathers nobody.
    EXPECT_EQ(Run(37, possessed->TagId), 1);
    EXPECT_EQ(possessed->PossessedNumberOfFollowers, 1);
    EXPECT_EQ(other->PossessedCreatureFollowing, 0);
}

// ---- Ending a possession, hypnosis -----------------------------------------------------

TEST_F(Possession, EndingAPossessionReleasesTheHypnotisedCreatureAndClearsThePlayer)
{
    CCreature* captive = AddCreature(kFighterType, local, Centre(6), Centre(6));
    ASSERT_NE(captive, nullptr);
    captive->HypnotisedPrevOwner = enemy;
    captive->Flags2 |= kCreatureIsHypnotised;
    possessed->HypnotisedCreature = captive->TagId;
    EXPECT_EQ(Run(21), 1);
    EXPECT_EQ(Local().CreaturePossessed, 0);
    EXPECT_EQ(possessed->HypnotisedCreature, 0);
    EXPECT_EQ(captive->PlayerId, enemy);
    EXPECT_EQ(captive->HypnotisedPrevOwner, 0);
    EXPECT_EQ(captive->Flags2 & kCreatureIsHypnotised, 0u);
}

TEST_F(Possession, HypnotiseAgainReleasesTheCaptive)
{
    CCreature* captive = AddCreature(kFighterType, local, Centre(6), Centre(6));
    ASSERT_NE(captive, nullptr);
    captive->HypnotisedPrevOwner = enemy;
    captive->Flags2 |= kCreatureIsHypnotised;
    possessed->HypnotisedCreature = captive->TagId;
    EXPECT_EQ(RunView(27, AtCreature()), 1);
    EXPECT_EQ(possessed->HypnotisedCreature, 0);
    EXPECT_EQ(captive->PlayerId, enemy);
    EXPECT_EQ(Local().CreaturePossessed, possessed->TagId);
}

TEST_F(Possession, HypnosisTakesTheNearestSusceptibleEnemyInViewUnlessItResists)
{
    const uint8_t kSusceptible = 3;
    const uint8_t kResistant = 4;
    DefineCreatureType(kSusceptible).TypeFlags |= 1u << 16;
    DefineCreatureType(kResistant).TypeFlags |= (1u << 16) | (1u << 9);
    world->GetCreatureType(kSusceptible)->MaxHealth = world->GetCreatureType(kResistant)->MaxHealth = 100;
    CCreature* far = AddCreature(kSusceptible, enemy, Centre(5), Centre(1));
    CCreature* near = AddCreature(kSusceptible, enemy, Centre(5), Centre(3));
    CCreature* behind = AddCreature(kSusceptible, enemy, Centre(5), Centre(7));
    CCreature* plain = AddCreature(kFighterType, enemy, Centre(5), Centre(4));
    ASSERT_TRUE(far && near && behind && plain);
    // Looking towards smaller y.
    EXPECT_EQ(RunView(27, AtCreature(0)), 1);
    EXPECT_EQ(possessed->HypnotisedCreature, near->TagId);
    EXPECT_EQ(near->PlayerId, local);
    EXPECT_EQ(near->HypnotisedPrevOwner, enemy);
    EXPECT_NE(near->Flags2 & kCreatureIsHypnotised, 0u);
    EXPECT_EQ(far->PlayerId, enemy);
    EXPECT_EQ(behind->PlayerId, enemy);
    // Released, and then one that resists: nothing happens.
    EXPECT_EQ(RunView(27, AtCreature(0)), 1);
    EXPECT_EQ(near->PlayerId, enemy);
    CCreature* resistant = AddCreature(kResistant, enemy, Centre(5), Centre(4) + 1000);
    ASSERT_NE(resistant, nullptr);
    EXPECT_EQ(RunView(27, AtCreature(0)), 1);
    EXPECT_EQ(possessed->HypnotisedCreature, 0);
    EXPECT_EQ(resistant->PlayerId, enemy);
}

// ---- Throwing and disarming ------------------------------------------------------------

TEST_F(Possession, AHeldCreatureIsThrownAlongTheAngle)
{
    manager.GameTurn = 40;
    CCreature* held = AddCreature(kWorkerType, local, Centre(5), Centre(4));
    ASSERT_NE(held, nullptr);
    held->Flags |= kCreatureHeldByPossessed;
    held->DamageFromWallHit = 9;
    Local().CreatureHeldInPossession = held->TagId;
    EXPECT_EQ(Run(28, Centre(5), Centre(5), int32_t(1300u << 16)), 1);
    EXPECT_EQ(held->Flags & (kCreatureHeldByPossessed | kCreatureThrownByPossessed), kCreatureThrownByPossessed);
    EXPECT_EQ(held->ThrownDirection, 1300);
    EXPECT_EQ(held->DamageFromWallHit, 0);
    EXPECT_EQ(Local().CreatureHeldInPossession, 0);
    EXPECT_EQ(possessed->TimeLastUsedMelee, world->GetGameTurn());
}

TEST_F(Possession, AHeldObjectIsThrownAsAnEffect)
{
    Local().PlayerFlags |= kPlayerFlagHoldsThrowable;
    EXPECT_EQ(Run(28, Centre(5), Centre(5), int32_t(256u << 16)), 1);
    ASSERT_EQ(engine.effects.size(), 1u);
    EXPECT_EQ(engine.effects[0].id, kEffectThrownObject);
    EXPECT_EQ(Local().PlayerFlags & kPlayerFlagHoldsThrowable, 0u);
    // Off the map nothing is thrown and the object stays held.
    Local().PlayerFlags |= kPlayerFlagHoldsThrowable;
    EXPECT_EQ(Run(28, -5, Centre(5), 0), 0);
    EXPECT_NE(Local().PlayerFlags & kPlayerFlagHoldsThrowable, 0u);
}

TEST_F(Possession, TakingUpAWorkerNeedsItsStateToAccept)
{
    manager.GameTurn = 30;
    CCreature* worker = AddCreature(kWorkerType, local, Centre(5), Centre(4) + 1500);
    CCreature* fighter = AddCreature(kFighterType, local, Centre(5), Centre(4) + 1400);
    ASSERT_TRUE(worker && fighter);
    // Looking north from just below the two: only the worker is taken up.
    EXPECT_EQ(Run(28, Centre(5), Centre(4) + 1900, 0), 1);
    EXPECT_EQ(Local().CreatureHeldInPossession, worker->TagId);
    EXPECT_EQ(worker->Flags & (kCreatureHeldByPossessed | kCreatureThrownByPossessed), kCreatureHeldByPossessed);
    EXPECT_EQ(possessed->TimeLastUsedMelee, world->GetGameTurn());
}

TEST_F(Possession, DisarmingWearsDownTheNearestForeignTrapInView)
{
    CTrap* foreign = AddTrap(kTrapType, enemy, 5, 4);
    CTrap* own = AddTrap(kTrapType, local, 5, 4);
    CTrap* behind = AddTrap(kTrapType, enemy, 5, 6);
    ASSERT_TRUE(foreign && own && behind);
    foreign->Health = own->Health = behind->Health = 1000;
    // From the creature's tile, looking towards smaller y: nothing on its
    // own tile, so the neighbours in view are searched.
    EXPECT_EQ(RunView(36, AtCreature(0)), 1);
    EXPECT_EQ(foreign->Health, 1000 - 503 / 5);
    EXPECT_EQ(own->Health, 1000);
    EXPECT_EQ(behind->Health, 1000);
    EXPECT_EQ(RunView(36, View{-1, Centre(5), 0}), 0);
}

} // namespace
