// A creature's gold: the purse's cap, removal, wages and the piles it drops.
#include <gtest/gtest.h>

#include "game/things/Object.h"
#include "game/creatures/CreatureTurnTestSupport.h"
#include "library/Random.h"

namespace {

using namespace creatureturntest;

// Gives one soldier type a purse of 500 and a wage of 40, and follows gold through the purse and
// into piles. DropGold is checked from both sides: what it returns and leaves in the purse, and
// what GoldPiles finds lying in the world.
class GoldTest : public CreatureTurnWorld {
protected:
    void SetUp() override
    {
        CreatureTurnWorld::SetUp();
        Type(kSoldier).MaxGold = 500;
        Type(kSoldier).Pay = 40;
    }
    // Counts objects of type 1 and adds up their gold in 64 bits, so large piles don't overflow
    // the sum. The cast gives null for a thing that is no CObject, which is then skipped.
    int32_t GoldPiles(int64_t* total)
    {
        int32_t count = 0;
        *total = 0;
        WalkTagList<CThing>(things().ThingsList[kThingObject], &CThing::TypeNode, [&](CThing* thing) {
            const CObject* object = dynamic_cast<const CObject*>(thing);
            if (object && object->TypeId == 1) {
                ++count;
                *total += object->GoldHeld;
            }
        });
        return count;
    }
};

TEST_F(GoldTest, AddGoldStopsAtTheLevelsMaximumAndSaturates)
{
    CCreature* c = Creature(local, Centre(3), Centre(3));
    c->GoldHeld = 450;
    EXPECT_EQ(c->AddGold(100), 500);
    EXPECT_EQ(c->GoldHeld, 500);
    // A huge gift fills the purse instead of wrapping past zero.
    c->GoldHeld = 10;
    EXPECT_EQ(c->AddGold(INT32_MAX), 500);
    // The cap grows with the level's percentage.
    GetGlobalVariables()->LevelPercentages[kLevelTableMaxGold][0] = 200;
    // Table entry 0 is the one used for level 2. The cap becomes 500 x 200% = 1000, so the 500
    // already held and 300 more fit.
    c->Level = 2;
    EXPECT_EQ(c->AddGold(300), 800);
}

TEST_F(GoldTest, RemoveGoldNeverGoesBelowZero)
{
    CCreature* c = Creature(local, Centre(3), Centre(3));
    c->GoldHeld = 50;
    EXPECT_EQ(c->RemoveGold(80), 0);
    c->GoldHeld = 50;
    EXPECT_EQ(c->RemoveGold(20), 30);
}

TEST_F(GoldTest, WagesAddToWhatIsOwedAndTheDebtStaysAtOrAboveZero)
{
    CCreature* c = Creature(local, Centre(3), Centre(3));
    EXPECT_EQ(c->AddWageToPaymentNeeded(), 40);
    EXPECT_EQ(c->PaymentNeeded, 40);
    c->AddPaymentNeeded(-100);
    EXPECT_EQ(c->PaymentNeeded, 0);
    c->AddPaymentNeeded(INT32_MAX);
    // The first INT32_MAX already fills the debt; this one would overflow without the saturation.
    c->AddPaymentNeeded(INT32_MAX);
    EXPECT_EQ(c->PaymentNeeded, INT32_MAX);
}

TEST_F(GoldTest, NothingToDropDrawsNothing)
{
    CCreature* c = Creature(local, Centre(3), Centre(3));
    // An unchanged seed shows that no random number was drawn, so later draws keep their sequence.
    const uint32_t seed = Seed();
    EXPECT_EQ(c->DropGold(), 0);
    EXPECT_EQ(Seed(), seed);
}

// Without a gold type no pile can be made: the gold stays with the
// creature (what the division loses is lost), and the draws still happen.
TEST_F(GoldTest, GoldOfPilesThatCannotBeMadeStaysWithTheCreature)
{
    CCreature* c = Creature(local, Centre(3), Centre(3));
    // 3001 makes three piles of 3001 / 3 = 1000; 3000 come back and the odd 1 is gone. The six
    // draws replayed below on a copy of the seed are two for each pile.
    c->GoldHeld = 3001;
    uint32_t seed = Seed();
    EXPECT_EQ(c->DropGold(), 0);
    EXPECT_EQ(c->GoldHeld, 3000);
    for (int i = 0; i < 6; ++i)
        Random(4096, &seed, "", 0);
    EXPECT_EQ(Seed(), seed);
}

TEST_F(GoldTest, PilesSplitTheGold)
{
    world->AddObjectType(1);
    {
        // Gold piles need the objects' own creation.
        CObject* probe = nullptr;
        if (!things().CreateObject(1, neutral, CFixedVector{Centre(3), Centre(5), 0}, &probe) || !probe)
            GTEST_SKIP() << "gold objects cannot be made in this build";
        things().DestroyThing(probe);
    }
    struct Case {
        int32_t held, piles, share;
    };
    // The pile count steps up at 1000 and at 3000. Shares round down: 2999 gives 2 x 1499 = 2998,
    // and the 1 left over is not kept, as the purse ends at 0.
    const Case cases[] = {{999, 1, 999}, {1000, 2, 500}, {2999, 2, 1499}, {3000, 3, 1000}, {3001, 3, 1000}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.held);
        CCreature* c = Creature(local, Centre(3), Centre(5));
        // Piles from earlier cases stay in the world, so the test measures the difference.
        int64_t before = 0;
        const int32_t piles = GoldPiles(&before);
        c->GoldHeld = k.held;
        EXPECT_EQ(c->DropGold(), k.piles * k.share);
        EXPECT_EQ(c->GoldHeld, 0);
        int64_t after = 0;
        EXPECT_EQ(GoldPiles(&after), piles + k.piles);
        EXPECT_EQ(after - before, int64_t(k.piles) * k.share);
        // Every pile lies on the creature's tile.
        WalkTagList<CThing>(things().ThingsList[kThingObject], &CThing::TypeNode, [&](CThing* thing) {
            EXPECT_EQ(thing->Position.x >> 12, 3);
            EXPECT_EQ(thing->Position.y >> 12, 5);
        });
    }
}

TEST_F(GoldTest, AFullPoolKeepsTheGoldOfTheMissingPiles)
{
    world->AddObjectType(1);
    CCreature* c = Creature(local, Centre(3), Centre(5));
    // Fill the object pool.
    CObject* filler = nullptr;
    int32_t made = 0;
    while (made < 100000 && things().CreateObject(1, neutral, CFixedVector{Centre(8), Centre(8), 0}, &filler))
        ++made;
    // Tells a full pool from a loop that ran into its own limit.
    ASSERT_LT(made, 100000);
    c->GoldHeld = 3000;
    EXPECT_EQ(c->DropGold(), 0);
    EXPECT_EQ(c->GoldHeld, 3000);
}

} // namespace
