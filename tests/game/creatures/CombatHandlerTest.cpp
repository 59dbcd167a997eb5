// The tables of the combat handlers: the weapon hit pairs by material kind
// and the creature spell conditions.
#include <gtest/gtest.h>

#include "game/creatures/CreatureTurnTestSupport.h"
#include "game/creatures/WeaponSounds.h"
#include "game/world/CreatureSpellType.h"

namespace {

using namespace creatureturntest;

TEST(WeaponSounds, PairsFollowTheStoredMaterialOrder)
{
    const WeaponSoundEntry* metal = FindWeaponSound(1);
    ASSERT_NE(metal, nullptr);
    EXPECT_STREQ(metal->BankName, "WEAPON_METAL");
    struct Case {
        int32_t kind;
        uint16_t sample, effect;
    };
    // Kinds 6 and 7 are stored the other way round.
    const Case cases[] = {{1, 276, 0}, {4, 443, 313}, {5, 274, 313}, {6, 274, 0}, {7, 445, 0}, {0, 0, 0}, {8, 0, 0}};
    for (const Case& k : cases) {
        const WeaponHitPair pair = WeaponHitPairFor(*metal, k.kind);
        EXPECT_EQ(pair.Sample, k.sample) << k.kind;
        EXPECT_EQ(pair.Effect, k.effect) << k.kind;
    }
    EXPECT_EQ(WeaponHitPairFor(*FindWeaponSound(2), 4).Effect, 0);
    EXPECT_EQ(WeaponHitPairFor(*FindWeaponSound(15), 4).Effect, 313);
    EXPECT_EQ(FindWeaponSound(4), nullptr);
    EXPECT_EQ(FindWeaponSound(255), nullptr);
}

class SpellConditions : public CreatureTurnWorld {
protected:
    void SetUp() override
    {
        CreatureTurnWorld::SetUp();
        // Spells 1..7 with condition kinds 0..6.
        world->CreatureSpellTypes.Allocate(7);
        for (uint8_t i = 0; i < 7; ++i) {
            CreatureSpellType& s = world->CreatureSpellTypes.Records[i];
            s.Id = uint8_t(i + 1);
            s.Bytes[0] = i;
        }
        world->CreatureSpellTypes.Used = 7;
    }
};

TEST_F(SpellConditions, EachKindTestsItsOwnCondition)
{
    CCreature* c = Creature(local, Centre(3), Centre(3));
    c->Health = c->GetMaxHealth();
    EXPECT_EQ(IsCreatureSpellUsable(c, 1), 0) << "kind 0 is never usable";
    EXPECT_EQ(IsCreatureSpellUsable(c, 2), 1);
    c->SpeedChangeTimer = 3;
    EXPECT_EQ(IsCreatureSpellUsable(c, 2), 0);
    EXPECT_EQ(IsCreatureSpellUsable(c, 3), 0) << "at full health";
    c->Health = c->GetMaxHealth() / 2 - 1;
    EXPECT_EQ(IsCreatureSpellUsable(c, 3), 1);
    // Kinds 3 to 5 need a fight.
    EXPECT_EQ(IsCreatureSpellUsable(c, 4), 0);
    Put(c, 199);
    ASSERT_EQ(c->State.GetGroup(), kStateGroupFighting);
    EXPECT_EQ(IsCreatureSpellUsable(c, 4), 1);
    EXPECT_EQ(IsCreatureSpellUsable(c, 5), 1);
    EXPECT_EQ(IsCreatureSpellUsable(c, 6), 1);
    c->ArmourTimer = 1;
    c->InvulnerableTimer = 1;
    c->InvisibleTimer = 1;
    EXPECT_EQ(IsCreatureSpellUsable(c, 4), 0);
    EXPECT_EQ(IsCreatureSpellUsable(c, 5), 0);
    EXPECT_EQ(IsCreatureSpellUsable(c, 6), 0);
    EXPECT_EQ(IsCreatureSpellUsable(c, 7), 0) << "kinds above 5";
    EXPECT_EQ(IsCreatureSpellUsable(c, 99), 0) << "no such spell";
    EXPECT_EQ(IsCreatureSpellUsable(nullptr, 2), 0);
}

} // namespace
