// What shots hit and damage: the hit rows, the forced collision, the
// half-step look-ahead, the direct damage and the area damage kinds.
#include <gtest/gtest.h>

#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/ShotTestSupport.h"

using namespace shottest;

namespace {

// The tests that use one shot type register it under one of these two ids; tests that loop over
// several specs take other ids, for the reason given in ShotOf.
constexpr uint8_t kMissile = 1;
constexpr uint8_t kArea = 2;

// Each test makes a shot, places creatures around it, then calls one step of the shot directly or
// runs whole turns, and reads the result from Health. Damage shows as the drop from a starting
// 100, so 90 stands for a loss of 10.
class ShotHits : public ShotWorld {
protected:
    // A shot of a type made from spec at a point.
    CShot* ShotOf(fixtures::ShotDefinitionSpec spec, uint16_t owner, const CFixedVector& at)
    {
        // A type is registered once: if the id is already known, the passed spec is ignored and
        // the first one stays in force. A test that varies its spec in a loop must therefore give
        // each variant an id of its own.
        if (!world->GetShotType(spec.typeId))
            AddShotType(spec);
        return Shot(spec.typeId, owner, at);
    }
    // A caster that names the shot's caster tag, so that its searches run
    // (a shot whose target and caster tags are equal finds only that tag).
    CCreature* Caster(CShot* shot)
    {
        // Tile 15 is far from the tiles the tests shoot at, so the caster can't be taken for a
        // victim, even by a shot that hits its own side. It takes its owner from the shot, so the
        // shot must exist first.
        CCreature* caster = Creature(shot->PlayerId, Centre(15), Centre(15));
        shot->CastByThingId = caster->TagId;
        return caster;
    }
};

// An object made by hand (objects cannot be created before their issue),
// unlinked again when the test ends.
struct HandObject {
    CObject object;
    // The object points at this member, so the pair must not be copied or moved: the copy would
    // still point at the type inside the old one.
    ObjectTypeData type;
    HandObject(uint8_t typeId, uint16_t owner, const CFixedVector& at, uint32_t typeFlags)
    {
        type.TypeId = typeId;
        type.Flags = typeFlags;
        object.TypeId = typeId;
        object.TypeData = &type;
        object.Init(kThingObject);
        object.SetPlayer(owner);
        // The position is set before the object enters a tile list, so that it is listed on the
        // tile where it stands.
        object.MoveTo(at);
        object.AddToMapWho(kMapWhoOnTile);
        object.Health = 100;
    }
    // The object lives on the test's stack, while the player and map lists belong to the world.
    // Both links made in the constructor must be undone here, or those lists would keep pointing
    // at dead memory.
    ~HandObject()
    {
        object.RemoveFromPlayer();
        object.RemoveFromMapWho();
        // The qualified name calls the CThing version itself, with no virtual dispatch to a
        // derived one.
        object.CThing::Release();
    }
};

// Bit 21 of the type flags, 0x200000. Each hand object below is made with it, so an object that
// stays at 100 was spared by another rule.
constexpr uint32_t kObjectDamageable = 1u << 21;

} // namespace

// --- The hit rows ---

TEST_F(ShotHits, EachRowFindsItsKindOfThing)
{
    struct Case {
        uint8_t hitKind;
        bool hitsEnemy;
        bool hitsOwn;
    };
    // Row 1 hits only own creatures, row 2 only enemies and row 3 both. Rows 0, 4, 5 and 9 hit
    // neither, which also covers a number well beyond the used rows.
    const Case cases[] = {{0, false, false}, {1, false, true}, {2, true, false},
                          {3, true, true},   {4, false, false}, {5, false, false}, {9, false, false}};
    for (const Case& c : cases) {
        for (bool enemyThere : {true, false}) {
            // One id per row, 10 to 19, since ShotOf would otherwise keep the spec of the first
            // row for all the others.
            fixtures::ShotDefinitionSpec spec = Missile(uint8_t(10 + c.hitKind));
            spec.hitKind = c.hitKind;
            CShot* shot = ShotOf(spec, hero, At(5, 5));
            // Without this call both tags of the shot would be equal and every row would look as
            // if it hit nothing.
            CCreature* caster = Caster(shot);
            CCreature* victim = Creature(enemyThere ? enemy : hero, Centre(5), Centre(5));
            shot->TestHit();
            const bool expected = enemyThere ? c.hitsEnemy : c.hitsOwn;
            EXPECT_EQ(victim->Health, expected ? 90 : 100) << "row " << int(c.hitKind) << (enemyThere ? " enemy" : " own");
            EXPECT_EQ(shot->TargetThing, expected ? victim->TagId : 0);
            EXPECT_EQ(shot->Health <= 0, expected) << "flag bit 1 kills the shot on a hit";
            // All three must go before the next round: a victim left on tile 5,5 could be found by
            // the next shot in place of its own victim.
            things().DestroyThing(shot);
            things().DestroyThing(victim);
            things().DestroyThing(caster);
        }
    }
}

TEST_F(ShotHits, AShotWithoutTargetOrCasterHitsNothing)
{
    fixtures::ShotDefinitionSpec spec = Missile(kMissile);
    // Row 3 hits both sides, so the missing caster is the only thing that can stop this hit.
    spec.hitKind = 3;
    CShot* shot = ShotOf(spec, hero, At(5, 5));
    CCreature* victim = Creature(enemy, Centre(5), Centre(5));
    shot->TestHit();
    EXPECT_EQ(victim->Health, 100);
    EXPECT_EQ(shot->Health, 20);
}

TEST_F(ShotHits, TheCasterIsNeverHit)
{
    fixtures::ShotDefinitionSpec spec = Missile(kMissile);
    // Row 1 hits creatures of the shot's owner, so the caster would match by owner and by tile.
    // Only its tag in CastByThingId keeps it out. The Caster helper won't do here, as it would put
    // the creature on tile 15.
    spec.hitKind = 1;
    CShot* shot = ShotOf(spec, hero, At(5, 5));
    CCreature* caster = Creature(hero, Centre(5), Centre(5));
    shot->CastByThingId = caster->TagId;
    shot->TestHit();
    EXPECT_EQ(caster->Health, 100);
}

TEST_F(ShotHits, AForcedCollisionTakesALiveTargetWithoutSearching)
{
    struct Case {
        const char* name;
        bool alive;
        bool generator;   // a thing of another kind that is no physical thing
    };
    for (const Case& c : {Case{"live creature", true, false}, Case{"gone", false, false},
                          Case{"effect generator", true, true}}) {
        CShot* shot = ShotOf(Missile(kMissile), hero, At(2, 2));
        // Ten tiles lie between the shot and this creature, so a hit can only come from the tag in
        // TargetThing and not from a search around the shot.
        CCreature* far = Creature(enemy, Centre(12), Centre(12));
        uint16_t tag = far->TagId;
        CEffectGenerator* generator = nullptr;
        if (c.generator) {
            generator = Generator(1, 12, 12);
            tag = generator->TagId;
        }
        // The tag was copied before the creature is destroyed, so TargetThing names a thing that
        // is gone. Clearing the pointer keeps the checks and the clean-up below from touching it
        // again.
        if (!c.alive) {
            things().DestroyThing(far);
            far = nullptr;
        }
        shot->TargetThing = tag;
        shot->ForceCollision = 1;
        shot->TestHit();
        // The flag is used up by the test in all three cases, also when nothing was hit.
        EXPECT_EQ(shot->ForceCollision, 0) << c.name;
        if (far && !c.generator) {
            EXPECT_EQ(far->Health, 90) << c.name;
        }
        // An effect generator stands in no tile list: it is not hit.
        EXPECT_EQ(shot->Health <= 0, c.alive && !c.generator) << c.name;
        things().DestroyThing(shot);
        if (far)
            things().DestroyThing(far);
        if (generator)
            things().DestroyThing(generator);
    }
}

// --- The look-ahead ---

TEST_F(ShotHits, ALookAheadThatFindsAThingShortensTheVelocityToHalfAStep)
{
    CShot* shot = ShotOf(Missile(kMissile), hero, At(5, 5));
    Caster(shot);
    // Velocity counts sixteenths of a unit per turn, so this is 4096 units, one whole tile. Half a
    // step is 2048, which is exactly where the victim stands.
    shot->ForceVelocity = CFixedVector{4096 * 16, 0, 0};
    CCreature* victim = Creature(enemy, Centre(5) + 2048, Centre(5));
    shot->TestHit();
    EXPECT_EQ(victim->Health, 100) << "the look-ahead does not hit";
    // 65536 is cut to 32768, so the next move covers 2048 units and ends at the victim instead of
    // 2048 units behind it.
    EXPECT_EQ(shot->ForceVelocity, (CFixedVector{2048 * 16, 0, 0}));
    EXPECT_EQ(shot->Position, At(5, 5));
    // The damage is required only after two whole turns; nothing is checked between them.
    things().ProcessTurn();
    things().ProcessTurn();
    EXPECT_EQ(victim->Health, 90) << "the next turn's test hits it";
}

TEST_F(ShotHits, ALookAheadThatFindsNothingChangesNothing)
{
    fixtures::ShotDefinitionSpec spec = Missile(kMissile);
    spec.flags = kShotBounces;
    spec.mass = 1;
    CShot* shot = ShotOf(spec, hero, At(5, 5, 0));
    Caster(shot);
    // The probe point lies on the next tile, whose floor is higher: moving
    // the shot there would bounce it and re-link it.
    world->SetFloorHeight(6, 5, 3000);
    // This creature belongs to the shot's owner, so a search for enemies passes over it. It is
    // there for the list check below.
    CCreature* other = Creature(hero, Centre(5) + 100, Centre(5));
    shot->ForceVelocity = CFixedVector{4096 * 16, 0, -800};
    // An arbitrary mark that a bounce during the probe would overwrite. The downward -800 above
    // serves the same end, as a bounce would change it.
    shot->LastBounceSpeed = 55;
    const CFixedVector position = shot->Position;
    const int16_t floor = shot->FloorHeight;
    const std::vector<uint16_t> list = TileList(5, 5);
    // The newest thing stands at the head of the tile list, so the creature comes before the shot.
    // If the probe took the shot out and put it back, the shot would move to the front and the
    // comparison below would fail.
    ASSERT_EQ(list.front(), other->TagId);
    shot->TestHit();
    EXPECT_EQ(shot->Position, position);
    EXPECT_EQ(shot->FloorHeight, floor);
    EXPECT_EQ(shot->ForceVelocity, (CFixedVector{4096 * 16, 0, -800}));
    EXPECT_EQ(shot->LastBounceSpeed, 55);
    EXPECT_EQ(TileList(5, 5), list);
    EXPECT_TRUE(TileList(6, 5).empty());
}

// --- Direct damage ---

TEST_F(ShotHits, DirectDamageDoublesForSnipersAndSparesTheInvulnerable)
{
    struct Case {
        int32_t data1;
        int32_t sniper;
        uint16_t invulnerable;
        int32_t health;
    };
    // A damage of 10 leaves 90, and sniper mode doubles it to 20, leaving 80. A running
    // invulnerability timer stops even the doubled damage. Zero stays zero when doubled, and -4
    // must not heal to 104.
    for (const Case& c : {Case{10, 0, 0, 90}, Case{10, 1, 0, 80}, Case{10, 1, 5, 100}, Case{0, 1, 0, 100},
                          Case{-4, 0, 0, 100}}) {
        CShot* shot = ShotOf(Missile(kMissile), hero, At(5, 5));
        CCreature* victim = Creature(enemy, Centre(9), Centre(9));
        victim->InvulnerableTimer = c.invulnerable;
        shot->Data1 = c.data1;
        shot->SniperMode = c.sniper;
        // Called directly, so the four tiles between shot and victim don't matter; no search or
        // collision takes part.
        shot->DamageThing(victim, hero);
        EXPECT_EQ(victim->Health, c.health) << c.data1 << " " << c.sniper << " " << c.invulnerable;
        things().DestroyThing(shot);
        things().DestroyThing(victim);
    }
}

TEST_F(ShotHits, ABurningShotSetsACreatureBelow21PercentOnFire)
{
    // The limit is judged on the health before the hit. 20 burns and 21 does not, though the
    // damage of 10 leaves them at 10 and 11, both below the limit.
    for (int32_t health : {20, 21}) {
        fixtures::ShotDefinitionSpec spec = Missile(kMissile);
        spec.damageKind = 4;
        CShot* shot = ShotOf(spec, hero, At(5, 5));
        CCreature* victim = Creature(enemy, Centre(9), Centre(9));
        victim->Health = health;
        shot->DamageThing(victim, hero);
        EXPECT_EQ(victim->OnFireCounter, health == 20 ? 10 : 0) << health;
        EXPECT_EQ(victim->Health, health - 10);
        things().DestroyThing(shot);
        things().DestroyThing(victim);
    }
}

TEST_F(ShotHits, ABoulderTakesAQuarterOfBurningOrKindSixDamageAndNothingElse)
{
    struct Case {
        uint8_t damageKind;
        int32_t health;
    };
    // A quarter of 20 is 5, hence 95 for kinds 4 and 6. The other two kinds leave the boulder at
    // 100.
    for (const Case& c : {Case{4, 95}, Case{6, 95}, Case{0, 100}, Case{7, 100}}) {
        fixtures::ShotDefinitionSpec spec = Missile(uint8_t(20 + c.damageKind));
        spec.damageKind = c.damageKind;
        spec.data1 = 20;
        CShot* shot = ShotOf(spec, hero, At(5, 5));
        // The boulder has the same owner as the shot and is damaged all the same, so the rule that
        // spares a player's own objects, tested next, doesn't hold for it.
        HandObject boulder(kObjectTypeBoulder, hero, At(9, 9), kObjectDamageable);
        shot->DamageThing(&boulder.object, hero);
        EXPECT_EQ(boulder.object.Health, c.health) << int(c.damageKind);
        things().DestroyThing(shot);
    }
}

TEST_F(ShotHits, AnObjectOfTheShotsOwnPlayerTakesNoDirectDamage)
{
    CShot* shot = ShotOf(Missile(kMissile), hero, At(5, 5));
    // The two objects differ only in owner and tile, so the owner alone explains why one keeps its
    // 100.
    HandObject own(40, hero, At(9, 9), kObjectDamageable);
    HandObject other(40, enemy, At(10, 9), kObjectDamageable);
    shot->DamageThing(&own.object, hero);
    shot->DamageThing(&other.object, hero);
    EXPECT_EQ(own.object.Health, 100);
    EXPECT_EQ(other.object.Health, 90);
}

// --- Area damage ---

TEST_F(ShotHits, AreaKindOneWithRadiusOneCoversTheTwoByTwoTilesUpAndLeft)
{
    fixtures::ShotDefinitionSpec spec = Missile(kArea);
    spec.areaKind = 1;
    spec.data1 = 7;
    // For this kind the radius is in whole tiles. The area runs from 5 - 1 up to but not including
    // 5 + 1, so tiles 4 and 5 on both axes, and the damage is a flat 7 on each of them.
    spec.data2 = 1;
    CShot* shot = ShotOf(spec, hero, At(5, 5));
    struct Spot {
        int32_t x, y;
        bool hit;
    };
    const Spot spots[] = {{4, 4, true},  {5, 4, true},  {4, 5, true},  {5, 5, true},
                          {6, 5, false}, {5, 6, false}, {6, 6, false}, {3, 4, false}};
    std::vector<CCreature*> victims;
    for (const Spot& s : spots)
        victims.push_back(Creature(enemy, Centre(s.x), Centre(s.y)));
    CCreature* own = Creature(hero, Centre(5), Centre(5));
    // Stands on a covered tile next to a victim that does lose 7, so only the timer can have saved
    // it.
    CCreature* invulnerable = Creature(enemy, Centre(4), Centre(4));
    invulnerable->InvulnerableTimer = 3;
    shot->ApplyAreaDamage();
    for (size_t i = 0; i < victims.size(); ++i)
        EXPECT_EQ(victims[i]->Health, spots[i].hit ? 93 : 100) << spots[i].x << "," << spots[i].y;
    EXPECT_EQ(own->Health, 100);
    EXPECT_EQ(invulnerable->Health, 100);
}

TEST_F(ShotHits, AreaKindOneWithoutRadiusCoversNothing)
{
    for (int32_t radius : {0, -3}) {
        // Gives ids 30 and 33, so that the negative radius gets a type of its own.
        fixtures::ShotDefinitionSpec spec = Missile(uint8_t(30 - radius));
        spec.areaKind = 1;
        spec.data2 = radius;
        CShot* shot = ShotOf(spec, hero, At(5, 5));
        CCreature* victim = Creature(enemy, Centre(5), Centre(5));
        shot->ApplyAreaDamage();
        EXPECT_EQ(victim->Health, 100);
        things().DestroyThing(shot);
        things().DestroyThing(victim);
    }
}

TEST_F(ShotHits, AreaKindTwoFallsLinearlyToNothingAtItsRadius)
{
    fixtures::ShotDefinitionSpec spec = Missile(kArea);
    spec.areaKind = 2;
    spec.data1 = 60;
    spec.data2 = 2;   // r = 8192
    CShot* shot = ShotOf(spec, hero, At(5, 5));
    struct Spot {
        int32_t dx, dy;
        int32_t health;
    };
    // Damage is 60 x (8192 - d) / 8192: 60 at d = 0, 30 at 4096, 15 at 6144 and 0 at 8192. The
    // last spot is within 8192 on each axis but about 8485 away in a straight line, so it is out
    // of reach.
    const Spot spots[] = {{0, 0, 40}, {4096, 0, 70}, {0, -6144, 85}, {8192, 0, 100}, {6000, 6000, 100}};
    std::vector<CCreature*> victims;
    for (const Spot& s : spots)
        victims.push_back(Creature(enemy, Centre(5) + s.dx, Centre(5) + s.dy));
    shot->ApplyAreaDamage();
    for (size_t i = 0; i < victims.size(); ++i)
        EXPECT_EQ(victims[i]->Health, spots[i].health) << spots[i].dx << "," << spots[i].dy;
}

TEST_F(ShotHits, AreaKindThreeWeakensWithTheShotsLife)
{
    fixtures::ShotDefinitionSpec spec = Missile(kArea);
    spec.areaKind = 3;
    spec.life = 20;
    spec.data1 = 30;
    // The radius is given in position units here, 4096 to a tile, and not in tiles as for kinds 1
    // and 2.
    spec.data2 = 4096;   // R = 1: the shot's own tile and those up and left
    CShot* shot = ShotOf(spec, hero, At(5, 5));
    CCreature* victim = Creature(enemy, Centre(5), Centre(5));
    shot->ApplyAreaDamage();
    EXPECT_EQ(victim->Health, 70) << "full strength at full life";
    // The strength is 30 x health / life: 30 x 20 / 20 = 30 before and 30 x 10 / 20 = 15 now,
    // taken from the 70 that the first strike left.
    shot->Health = 10;
    shot->ApplyAreaDamage();
    EXPECT_EQ(victim->Health, 55) << "half at half the life";
}

TEST_F(ShotHits, AreaKindFourGrowsFromNothingOnTheFirstTurn)
{
    fixtures::ShotDefinitionSpec spec = Missile(kArea);
    spec.areaKind = 4;
    spec.life = 10;
    spec.data1 = 5;
    spec.data2 = 2 * 4096;   // full radius 2
    spec.flags = kShotLimitedLife;
    CShot* shot = ShotOf(spec, hero, At(5, 5));
    CCreature* near = Creature(enemy, Centre(5), Centre(5));
    // Two tiles up and left, so radius 1, which covers tiles 4 and 5, misses it and radius 2 just
    // reaches it.
    CCreature* far = Creature(enemy, Centre(3), Centre(3));
    shot->ApplyAreaDamage();
    EXPECT_EQ(near->Health, 100) << "radius 0 while the life is full";
    shot->Health = 5;   // radius (10 - 5) x 2 / 10 = 1
    shot->ApplyAreaDamage();
    EXPECT_EQ(near->Health, 95);
    EXPECT_EQ(far->Health, 100);
    shot->Health = 0;   // the full radius 2
    shot->ApplyAreaDamage();
    EXPECT_EQ(far->Health, 95);
}

TEST_F(ShotHits, AreaKindsThreeAndFourWithoutLifeDoNothing)
{
    for (uint8_t kind : {uint8_t(3), uint8_t(4)}) {
        fixtures::ShotDefinitionSpec spec = Missile(uint8_t(40 + kind));
        spec.areaKind = kind;
        // Both kinds scale by the share of life left or spent, and a life of 0 gives no share to
        // work with. The victim on the shot's own tile must stay unhurt.
        spec.life = 0;
        spec.data1 = 30;
        spec.data2 = 8192;
        CShot* shot = ShotOf(spec, hero, At(5, 5));
        CCreature* victim = Creature(enemy, Centre(5), Centre(5));
        shot->ApplyAreaDamage();
        EXPECT_EQ(victim->Health, 100) << int(kind);
        things().DestroyThing(shot);
        things().DestroyThing(victim);
    }
}

TEST_F(ShotHits, AreaKindFiveStrikesOnceAndKindSixWhenTheShotEnds)
{
    fixtures::ShotDefinitionSpec once = Missile(50);
    once.areaKind = 5;
    once.data1 = 4;
    once.data2 = 1;
    // Without the limited-life flag this shot outlasts both turns, and it is the one still counted
    // at the end.
    once.flags = 0;
    fixtures::ShotDefinitionSpec atEnd = Missile(51);
    atEnd.areaKind = 6;
    atEnd.data1 = 6;
    atEnd.data2 = 1;
    atEnd.flags = kShotLimitedLife;
    atEnd.life = 2;
    CShot* first = ShotOf(once, hero, At(5, 5));
    // One unit per turn: the shot moves but stays on its tile, so the area doesn't shift. Neither
    // shot names a caster, so no direct hit mixes into the health values.
    first->ForceVelocity = CFixedVector{16, 0, 0};
    CShot* second = ShotOf(atEnd, hero, At(10, 10));
    second->ForceVelocity = CFixedVector{16, 0, 0};
    CCreature* a = Creature(enemy, Centre(5), Centre(5));
    CCreature* b = Creature(enemy, Centre(10), Centre(10));
    things().ProcessTurn();
    EXPECT_EQ(a->Health, 96);
    EXPECT_EQ(b->Health, 100);
    // With a life of 2 the second shot is destroyed in this turn, so its pointer must not be used
    // afterwards.
    things().ProcessTurn();
    EXPECT_EQ(a->Health, 96) << "kind 5 strikes in the first turn only";
    EXPECT_EQ(b->Health, 94) << "kind 6 strikes as the shot is destroyed";
    EXPECT_EQ(things().GetCount(kThingShot), 1);
}

TEST_F(ShotHits, AreaDamageThatKillsDoesNotCutTheTileList)
{
    fixtures::ShotDefinitionSpec spec = Missile(kArea);
    spec.areaKind = 1;
    // Five times the victims' health, so one strike is enough to kill each of them.
    spec.data1 = 500;
    spec.data2 = 2;
    CShot* shot = ShotOf(spec, hero, At(5, 5));
    std::vector<CCreature*> victims;
    // All six stand on tile 4,4, since the last is only 500 units off its centre. They share one
    // tile list, so a walk that lost its place at the first death would leave some of them at 100.
    for (int32_t i = 0; i < 6; ++i)
        victims.push_back(Creature(enemy, Centre(4) + 100 * i, Centre(4)));
    shot->ApplyAreaDamage();
    for (CCreature* victim : victims)
        EXPECT_LE(victim->Health, 0);
}
