// The victim searches' grid of creatures: whatever moved the creatures
// (SetPosition, MoveToWithoutFloorCheck, a new creature, a creeping flag),
// the indices it gives for a search from a point hold every creature the
// search could not skip as beyond its limit, and a search with the grid
// finds what a search over every creature finds.
#include <random>

#include "game/creatures/FightTestSupport.h"

using namespace fighttest;

namespace {

constexpr uint32_t kGridTestMap = 96;   // tiles: 12 x 12 cells of the grid

class CreatureGridTest : public FightWorld {
protected:
    void SetUp() override
    {
        FightWorld::SetUp();
        ASSERT_TRUE(thingtest::OpenFloorMap(*world, kGridTestMap, kGridTestMap));
    }
    void TearDown() override
    {
        fight::SetCreatureGridInUse(true);
        FightWorld::TearDown();
    }

    int32_t RandomPoint() { return int32_t(random() % (kGridTestMap * 4096)); }

    // Every index the grid leaves out of a search from `at` below `below`
    // must be surely beyond it: at or past `below` and not creeping.
    // Returns how many it left out (0 when it did not narrow the search).
    int32_t CheckGridFrom(const CFixedVector& at, int64_t below)
    {
        const std::vector<CCreature*>& creatures = fight::CreaturesOfEveryPlayer();
        const uint64_t* near = fight::CreaturesPossiblyWithin(at, below);
        if (!near)
            return 0;
        int32_t left = 0;
        for (size_t i = 0; i < creatures.size(); ++i) {
            if (near[i / 64] >> (i % 64) & 1)
                continue;
            ++left;
            const CCreature& c = *creatures[i];
            EXPECT_GE(fight::DistanceSquared(at, c.Position), below) << "index " << i << " at " << c.Position.x << ", "
                                                                     << c.Position.y;
            EXPECT_FALSE(c.Flags & kCreatureCreeping) << "index " << i;
        }
        return left;
    }

    std::mt19937 random{114u};
};

} // namespace

TEST_F(CreatureGridTest, LeavesOutOnlyCreaturesBeyondTheLimitWhateverMovedThem)
{
    std::vector<CCreature*> placed;
    for (int32_t i = 0; i < 150; ++i)
        placed.push_back(AtPoint(i % 2 ? local : enemy, RandomPoint(), RandomPoint()));
    int32_t leftOut = 0;
    for (int32_t round = 0; round < 40; ++round) {
        for (int32_t probe = 0; probe < 10; ++probe) {
            const CFixedVector at{RandomPoint(), RandomPoint(), 0};
            const int32_t tiles = 1 + int32_t(random() % 20);
            leftOut += CheckGridFrom(at, int64_t(tiles) * tiles * 4096);
        }
        // Moves inside a turn, by both ways a position changes, some
        // across cells and some within one; a few new creatures.
        for (int32_t k = 0; k < 20; ++k) {
            CCreature* c = placed[random() % placed.size()];
            const CFixedVector to{RandomPoint(), RandomPoint(), 0};
            if (k % 2)
                c->SetPosition(to);
            else
                c->MoveToWithoutFloorCheck(CFixedVector{c->Position.x + 300, c->Position.y - 200, 0});
        }
        if (round % 10 == 3)
            placed.push_back(AtPoint(local, RandomPoint(), RandomPoint()));
        if (round == 20) {
            // A creeping creature is never left out, wherever it is.
            placed[7]->Flags |= kCreatureCreeping;
            fight::ForgetCreatureGrid();
        }
    }
    EXPECT_GT(leftOut, 0) << "the grid never narrowed a search";
}

TEST_F(CreatureGridTest, SearchesFindWhatTheWholeWalkFinds)
{
    // Searchers of every category over a crowd of both sides, some moved
    // between the questions: each answer is the same with the grid and
    // with every creature walked.
    for (int32_t i = 0; i < 160; ++i)
        AtPoint(i % 3 ? local : enemy, RandomPoint(), RandomPoint(), uint8_t(kCategory1 + i % 4));
    const std::vector<CCreature*> creatures = fight::CreaturesOfEveryPlayer();
    int32_t found = 0;
    for (int32_t round = 0; round < 3; ++round) {
        for (CCreature* searcher : creatures) {
            uint16_t answers[2][5] = {};
            for (int32_t grid = 0; grid < 2; ++grid) {
                fight::SetCreatureGridInUse(grid == 1);
                answers[grid][0] = searcher->FindVictimForCategory1(INT64_MAX);
                answers[grid][1] = searcher->FindVictimForCategory2(INT64_MAX);
                answers[grid][2] = searcher->FindVictimForCategory3(INT64_MAX);
                answers[grid][3] = searcher->FindVictimForCategory4(INT64_MAX);
                answers[grid][4] = searcher->FindVictimForCategory2(kH / 4);
            }
            for (int32_t k = 0; k < 5; ++k) {
                EXPECT_EQ(answers[1][k], answers[0][k]) << "searcher " << searcher->TagId << ", question " << k;
                found += answers[0][k] != 0;
            }
        }
        for (int32_t k = 0; k < 40; ++k)
            creatures[random() % creatures.size()]->SetPosition(CFixedVector{RandomPoint(), RandomPoint(), 0});
    }
    fight::SetCreatureGridInUse(true);
    EXPECT_GT(found, 100);
}
