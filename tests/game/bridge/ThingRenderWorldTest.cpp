// The world's questions about the points of a thing's mesh: a melee blow
// lands at the attacker's point 0 and a creature's body effect rises at
// its point 5000; without an answer from the engine both keep their
// positions. Only effects are placed by them, so the world stays the same.
#include <gtest/gtest.h>

#include <vector>

#include "game/creatures/CreatureInstance.h"
#include "game/creatures/FightTestSupport.h"
#include "game/loop/GameManager.h"
#include "game/support/WorldDoubles.h"
#include "game/things/RenderInfo.h"

namespace thingrenderworld_test {

// The melee instance number picks the handler from InstanceTable in Strike; the other two are the
// effect ids searched for in what the engine recorded.
constexpr int32_t kInstanceMelee = 17;
constexpr int32_t kHitEffect = 237;
constexpr int32_t kBodyEffect = 140;

// Answers one point of one thing (found by its render info's owner tag)
// and records what it is asked and the effects made.
class PointingEngine : public gametest::RecordingEngine {
public:
    // With Point at -1 neither point 0 nor point 5000 matches, so the engine gives no answer until
    // a test sets these fields.
    uint16_t Owner = 0;
    int32_t Point = -1;
    CFixedVector At;
    std::vector<uint16_t> AskedOwners;
    std::vector<int32_t> AskedPoints;

    // Every question is recorded before it is judged, so the tests can check what was asked even
    // when the answer is no. A null thing is recorded as owner 0.
    int32_t GetThingMeshPoint(CRenderInfo* thing, int32_t pointId, CFixedVector* position, int32_t* count) override
    {
        AskedOwners.push_back(thing ? thing->OwnerTag : 0);
        AskedPoints.push_back(pointId);
        if (thing && thing->OwnerTag == Owner && pointId == Point) {
            *position = At;
            *count = 1;
            return 1;
        }
        // A refusal still writes both outputs, a cleared position and a count of 0, so the caller
        // is not left with unset values.
        position->Clear();
        *count = 0;
        return 0;
    }
    // Where the last effect of an id was made; false when none was.
    bool PlaceOf(int32_t effectId, CFixedVector& out) const
    {
        // Walks backwards so the latest effect wins. The index drops after the test: with three
        // effects it visits 2, 1, 0, and with none the body is skipped. The same index serves both
        // lists, so they must stay the same length.
        for (size_t i = effects.size(); i-- > 0;) {
            if (effects[i] == effectId) {
                out = effectPlaces[i].position;
                return true;
            }
        }
        return false;
    }
};

// Swaps the game manager's engine for the pointing one for the length of a test, and sets up a
// known melee blow.
class ThingRenderWorld : public fighttest::FightWorld {
protected:
    void SetUp() override
    {
        FightWorld::SetUp();
        ASSERT_NE(world->GameManager, nullptr);
        // Kept so that TearDown can put it back before the base fixture shuts down; the pointing
        // engine is a member of this fixture and must not stay behind in the manager.
        saved = world->GameManager->Engine;
        world->GameManager->Engine = &engine;
        CreatureTypeData& type = Type(fighttest::kCategory0);
        type.MeleeDamage = 20;
        type.MeleeRechargeTurns = 4;
        type.MeleeHitEffectId = 1;
    }
    void TearDown() override
    {
        world->GameManager->Engine = saved;
        FightWorld::TearDown();
    }
    // Lands one blow without running the game loop. It starts a melee instance against the victim,
    // dates it ten turns back and calls its handler once: for turn 200 the start is 190. Returns
    // what the handler returns.
    int32_t Strike(CCreature* attacker, CCreature* victim, uint32_t at)
    {
        attacker->ClearInstance();
        EXPECT_EQ(attacker->StartInstance(kInstanceMelee, victim->TagId, 0, 0), 1);
        attacker->Instance.StartTime = int32_t(at) - 10;
        SetTurn(at);
        // The table holds pointers to member functions, hence the call through the attacker.
        return (attacker->*InstanceTable[kInstanceMelee].Handler)();
    }
    PointingEngine engine;
    CEngineInterface* saved = nullptr;
};

TEST_F(ThingRenderWorld, ABlowLandsAtTheAttackersMeshPointZero)
{
    CCreature* attacker = AtPoint(local, Centre(5), Centre(5) - 700, fighttest::kCategory0);
    CCreature* victim = At(enemy, 5, 5);
    engine.Owner = attacker->TagId;
    engine.Point = 0;
    // Differs from the positions of both attacker and victim, so an effect found here can only
    // have come from the engine's answer.
    engine.At = CFixedVector{Centre(5) + 11, Centre(5) - 300, 900};
    const int32_t health = victim->Health;
    EXPECT_EQ(Strike(attacker, victim, 200), 0);
    // The 20 is the MeleeDamage given to the type in SetUp.
    EXPECT_EQ(victim->Health, health - 20) << "the point moves no damage";
    CFixedVector hit;
    ASSERT_TRUE(engine.PlaceOf(kHitEffect, hit));
    EXPECT_EQ(hit.x, engine.At.x);
    EXPECT_EQ(hit.y, engine.At.y);
    EXPECT_EQ(hit.z, engine.At.z);
    ASSERT_FALSE(engine.AskedOwners.empty());
    EXPECT_EQ(engine.AskedOwners.back(), attacker->TagId);
    EXPECT_EQ(engine.AskedPoints.back(), 0);
}

TEST_F(ThingRenderWorld, WithoutAMeshPointTheBlowLandsAtTheVictim)
{
    CCreature* attacker = AtPoint(local, Centre(5), Centre(5) - 700, fighttest::kCategory0);
    CCreature* victim = At(enemy, 5, 5);
    // The blow asks about the attacker, so an answer kept for the victim's tag does not match and
    // the effect falls back to the victim's position.
    engine.Owner = victim->TagId;  // answers for another thing only
    engine.Point = 0;
    EXPECT_EQ(Strike(attacker, victim, 200), 0);
    CFixedVector hit;
    ASSERT_TRUE(engine.PlaceOf(kHitEffect, hit));
    EXPECT_EQ(hit.x, victim->Position.x);
    EXPECT_EQ(hit.y, victim->Position.y);
    EXPECT_EQ(hit.z, victim->Position.z);
}

TEST_F(ThingRenderWorld, ABodysEffectRisesAtMeshPoint5000OnTheFloor)
{
    Type(fighttest::kCategory2).TypeFlags |= kCreatureTypeKnockOut;
    const struct {
        const char* name;
        bool answers;
    } cases[] = {{"the engine's point", true}, {"no point: the creature's position", false}};
    // Each case makes a creature of its own, because Destroy ends the one before.
    for (const auto& c : cases) {
        CCreature* dying = At(local, 4, 6);
        ASSERT_NE(dying, nullptr);
        dying->Flags |= kCreatureDeadBodyOnDestroy;
        // Tag and position are copied now, since the creature is not to be read once Destroy has
        // run.
        const uint16_t tag = dying->TagId;
        const CFixedVector position = dying->Position;
        // An owner of 0 matches no creature's tag, which makes the second case go unanswered.
        engine.Owner = c.answers ? tag : 0;
        engine.Point = 5000;
        // Lies 3000 above the creature, so the height check below shows that only x and y are
        // taken from the point, while z comes from the floor.
        engine.At = CFixedVector{position.x + 100, position.y - 200, position.z + 3000};
        // Both lists are emptied together to keep their indexes matched, and so that the second
        // case cannot find the first one's effect.
        engine.effects.clear();
        engine.effectPlaces.clear();
        dying->Destroy();
        CFixedVector place;
        ASSERT_TRUE(engine.PlaceOf(kBodyEffect, place)) << c.name;
        const CFixedVector expected = c.answers ? engine.At : position;
        EXPECT_EQ(place.x, expected.x) << c.name;
        EXPECT_EQ(place.y, expected.y) << c.name;
        EXPECT_EQ(place.z, world->GetFloorHeightAtPoint(expected)) << c.name;
        ASSERT_FALSE(engine.AskedOwners.empty());
        // The question is asked during Destroy, when the render info must still carry the
        // creature's tag.
        EXPECT_EQ(engine.AskedOwners.back(), tag) << "the engine finds the thing it asks about";
    }
}

TEST_F(ThingRenderWorld, NoBodyNoBodyEffect)
{
    CCreature* dying = At(local, 4, 6);
    // Without this flag the creature leaves no body, and no body effect is recorded at all.
    dying->Flags &= ~kCreatureDeadBodyOnDestroy;
    dying->Destroy();
    CFixedVector place;
    EXPECT_FALSE(engine.PlaceOf(kBodyEffect, place));
}

} // namespace thingrenderworld_test
