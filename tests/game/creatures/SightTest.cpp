// What a creature reveals, sneak detection, the open directions and the
// change of owner.
#include <gtest/gtest.h>

#include <set>

#include "game/things/ThingTestSupport.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"

using namespace thingtest;

namespace {

// Puts creatures on a 16 by 16 map and checks what they reveal, whom they sneak past, which ways
// lie open to them and what a new owner does to them. The reveal tests share the map's revealed
// marks: they clear them with HideAll, let a creature reveal, then read the marks back through
// RevealedRadius or a count. Tests about walls shape tiles with Block first, and the region test
// must also retriangulate before it asks. The owner tests plant telling values in a creature, call
// SetOwner and look at which of them survive.
class Sight : public ThingWorld {
protected:
    void Block(int32_t x, int32_t y) { world->Map.Navigation->SetTileShape(x, y, 8); }
    MapElement* Tile(int32_t x, int32_t y) { return world->Map.GetMapElement(uint32_t(x), uint32_t(y)); }
    // The revealed tiles' half-width around (8, 8), or -1 for none.
    int32_t RevealedRadius()
    {
        // The half-width is the larger of the two axis distances, so 0 would mean the centre tile
        // alone; starting at -1 keeps that apart from no tile at all.
        int32_t radius = -1;
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x)
                if (Tile(x, y)->IsRevealed())
                    radius = std::max({radius, std::abs(x - 8), std::abs(y - 8)});
        return radius;
    }
    void HideAll()
    {
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x)
                Tile(x, y)->ClearRevealed();
    }
};

} // namespace

TEST_F(Sight, TheRevealRadiusIsTheSightDistanceClampedToTwoAndSeven)
{
    // The square of radius R around the tile, less what the map's sight
    // window does not show (its scan reaches five tiles on the axes).
    auto expected = [&](int32_t radius) {
        // The scan is begun at the creature's tile first, because IsInSight takes offsets from
        // that tile, not map coordinates.
        world->Map.BeginAreaScan(8, 8);
        int32_t count = 0;
        for (int32_t dy = -radius; dy <= radius; ++dy)
            for (int32_t dx = -radius; dx <= radius; ++dx)
                count += world->Map.IsInSight(dx, dy);
        return count;
    };
    struct Case {
        int32_t sight;
        int32_t radius;
    };
    // A sight distance of -1 comes out as the largest radius, 7, and not as the smallest, 2, so
    // the limit does not act like a plain signed clamp; 0 does rise to 2.
    for (const Case& c : {Case{9, 7}, Case{0, 2}, Case{4, 4}, Case{-1, 7}, Case{3, 3}}) {
        HideAll();
        world->creatureTypes[kSoldier].SightDistance = c.sight;
        CCreature* creature = Creature(local, Centre(8), Centre(8));
        creature->RevealMapAround();
        int32_t revealed = 0;
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x)
                revealed += Tile(x, y)->IsRevealed() ? 1 : 0;
        EXPECT_EQ(revealed, expected(c.radius)) << "sight " << c.sight;
        // With a radius of 7 the window still ends at 5, so 7 is measured as 5 here, while 2, 3
        // and 4 are measured as they are.
        EXPECT_EQ(RevealedRadius(), std::min(c.radius, 5)) << "sight " << c.sight;
        things().DestroyCreature(creature->TagId);
    }
}

TEST_F(Sight, OthersRevealOnlyWhileTheirCounterRuns)
{
    HideAll();
    CCreature* creature = Creature(enemy, Centre(8), Centre(8));
    creature->RevealMapAround();
    EXPECT_EQ(RevealedRadius(), -1);
    // This path reveals one tile around the creature, less than the minimum of 2 by sight, and
    // each call takes one off the counter: 2, 1, 0.
    creature->RevealCounter = 2;
    creature->RevealPlayerId = local;
    creature->RevealMapAround();
    EXPECT_EQ(RevealedRadius(), 1);
    EXPECT_EQ(creature->RevealCounter, 1);
    // The counter is saved: it counts down for every player's machine.
    HideAll();
    creature->RevealPlayerId = hero;
    creature->RevealMapAround();
    EXPECT_EQ(creature->RevealCounter, 0);
    EXPECT_EQ(RevealedRadius(), -1);

    // Being held is tested before the countdown, so the counter keeps its 2 instead of dropping to
    // 1.
    creature->PrisonOwner = local;
    creature->RevealCounter = 2;
    creature->RevealMapAround();
    EXPECT_EQ(creature->RevealCounter, 2) << "a prisoner reveals nothing";
}

// A call for an unwatched enemy tile sets SneakingAs to that tile's owner; a call while SneakingAs
// is already set clears it. The value left by one call therefore decides the next, and the order
// of the calls below matters.
TEST_F(Sight, SneakingIsLostOnTheNextCall)
{
    Tile(10, 8)->SetOwner(enemy);
    Tile(3, 3)->SetOwner(enemy);
    world->creatureTypes[kSoldier].SightDistance = 3;
    CCreature* sneaker = Creature(local, Centre(10), Centre(8));
    sneaker->CheckSneakDetection(3, 3);
    EXPECT_EQ(sneaker->SneakingAs, enemy) << "nobody of the enemy sees it";
    sneaker->CheckSneakDetection(3, 3);
    EXPECT_EQ(sneaker->SneakingAs, 0) << "already sneaking: lost, whatever the tile";

    CCreature* watcher = Creature(enemy, Centre(12), Centre(8));
    // SneakingAs is 0 from the call before, so this 0 comes from the watcher two tiles away and
    // not from the rule that a second call clears it.
    sneaker->CheckSneakDetection(10, 8);
    EXPECT_EQ(sneaker->SneakingAs, 0) << "seen within 3 tiles";
    // At (14, 14) the watcher is 4 tiles east and 6 south of the sneaker, beyond the sight
    // distance of 3.
    watcher->MoveTo(CFixedVector{Centre(14), Centre(14), 0});
    sneaker->CheckSneakDetection(10, 8);
    EXPECT_EQ(sneaker->SneakingAs, enemy);

    // Tiles from a command that lie off the map read nothing.
    for (auto [x, y] : {std::pair{-1, 0}, std::pair{16, 3}, std::pair{3, 100000}}) {
        // Without this reset the first call would clear the value left from above, and the check
        // would hold for the wrong reason.
        sneaker->SneakingAs = 0;
        sneaker->CheckSneakDetection(x, y);
        EXPECT_EQ(sneaker->SneakingAs, 0);
    }
    // The sneaker still stands on the enemy's (10, 8) unseen, so the answer follows the tile
    // passed in, not the tile it stands on.
    Tile(4, 4)->SetOwner(local);
    sneaker->CheckSneakDetection(4, 4);
    EXPECT_EQ(sneaker->SneakingAs, 0) << "its own tile";
}

TEST_F(Sight, ACorridorRunningNorthSouthOpensOnlyNorthAndSouth)
{
    for (int32_t y = 0; y < 16; ++y) {
        Block(7, y);
        Block(9, y);
    }
    CCreature* creature = Creature(local, Centre(8), Centre(8));
    std::set<int32_t> sectors;
    for (int32_t i = 0; i < 200; ++i) {
        const int32_t angle = creature->PickOpenDirection(1);
        // A full turn is 2048 and a sector 128; the 32 added lets angles just below a full turn
        // fall into sector 0. So 2040 gives 2072, wrapped to 24, sector 0, and 1030 gives 1062,
        // sector 8.
        sectors.insert(((angle + 32) & 2047) / 128);
    }
    EXPECT_EQ(sectors, (std::set<int32_t>{0, 8}));

    world->creatureTypes[kSoldier].DirectionOffset = 1;
    const int32_t turned = creature->PickOpenDirection(0);
    // One step of the type's offset is 256, an eighth of a turn, added back before the sector is
    // taken: 768 + 256 + 32 = 1056, sector 8.
    const int32_t sector = ((turned + 256 + 32) & 2047) / 128;
    EXPECT_TRUE(sector == 0 || sector == 8) << "the type's offset is taken off";

    // Closed on all four sides: the current angle.
    Block(8, 7);
    Block(8, 9);
    creature->Angle = 333;
    // With no way open there is nothing to choose between, so no random number may be drawn.
    const uint32_t seed = world->GameSeed;
    EXPECT_EQ(creature->PickOpenDirection(1), 333);
    EXPECT_EQ(world->GameSeed, seed);
}

TEST_F(Sight, APositionIsMovedAwayFromBlockedNeighbours)
{
    Block(7, 8);
    // The creature stands 50 units from the blocked tile's edge and is to end up 428 from it,
    // while y stays because north and south are open.
    CCreature* creature = Creature(local, 8 * kTile + 50, Centre(8));
    CFixedVector away;
    creature->GetPositionAwayFromWalls(away);
    EXPECT_EQ(away.x, 8 * kTile + 300 + 128) << "half the width + 128 from the west wall";
    EXPECT_EQ(away.y, Centre(8));
    creature->MoveTo(CFixedVector{9 * kTile - 50, Centre(8), 0});
    creature->GetPositionAwayFromWalls(away);
    EXPECT_EQ(away.x, 9 * kTile - 50) << "the east side is open";
}

TEST_F(Sight, CanReachTileFollowsTheRegions)
{
    for (int32_t y = 0; y < 16; ++y)
        Block(10, y);
    // Regions follow the new tile shapes only after this; the wall in column 10 then cuts (12, 3)
    // off from the creature's side.
    world->Map.Navigation->RetriangulateWholeMap();
    CCreature* creature = Creature(local, Centre(3), Centre(3));
    EXPECT_EQ(creature->CanReachTile(8, 12, 0), 1);
    EXPECT_EQ(creature->CanReachTile(12, 3, 0), 0);
    EXPECT_EQ(creature->CanReachTile(-1, 3, 0), 0);
    EXPECT_EQ(creature->CanReachTile(3, 16, 0), 0);
}

TEST_F(Sight, SetOwnerToTheSamePlayerChangesNothing)
{
    CCreature* creature = Creature(local, Centre(3), Centre(3));
    // State 2 and instance 5 are planted because a real change of owner resets them to 1 and 0, as
    // the next test shows.
    creature->State.CurrentState = 2;
    creature->Instance.Type = 5;
    creature->SetOwner(local);
    EXPECT_EQ(creature->State.CurrentState, 2);
    EXPECT_EQ(creature->Instance.Type, 5);
    EXPECT_EQ(creature->Flags2 & kCreatureHasBeenConverted, 0u);
    creature->SetOwner(4000);
    EXPECT_EQ(creature->PlayerId, local) << "no live player of that tag";
}

TEST_F(Sight, AConvertedCreatureJoinsItsNewPlayer)
{
    CCreature* creature = Creature(local, Centre(3), Centre(3));
    creature->State.CurrentState = 2;
    creature->Instance.Type = 5;
    creature->CasinoBigWinnerGameTickRemaining = 9;
    creature->SetOwner(enemy);
    EXPECT_EQ(creature->PlayerId, enemy);
    EXPECT_EQ(creature->State.CurrentState, 1);
    EXPECT_EQ(creature->Instance.Type, 0);
    EXPECT_EQ(creature->CasinoBigWinnerGameTickRemaining, 0);
    EXPECT_NE(creature->Flags2 & kCreatureHasBeenConverted, 0u);
    EXPECT_EQ(player(enemy)->HasCreatureTypeArrived(kSoldier), 1);
}

TEST_F(Sight, AToolLeavingTheHeroPlayerLeavesTwoReplacements)
{
    CCreature* tool = Creature(hero, Centre(3), Centre(3));
    tool->SetIsTool(1);
    // The replacements appear at this creation tile, not at (3, 3) where the tool changes hands.
    tool->CreatedAtMapX = 5;
    tool->CreatedAtMapY = 6;
    tool->PartyId = 2;
    tool->GoodJob = 4;
    const int32_t before = player(hero)->TotalNumberOfOwnedThings[kThingCreature];
    tool->SetOwner(local);
    EXPECT_EQ(tool->PlayerId, local);
    EXPECT_EQ(tool->GetIsTool(), 0);
    EXPECT_EQ(tool->PartyId, kNoParty);
    EXPECT_EQ(tool->GoodJob, 0);
    EXPECT_EQ(tool->GoodAttackPlayerId, hero);
    // Step 3 makes one, step 6 another (the second a tool itself).
    EXPECT_EQ(player(hero)->TotalNumberOfOwnedThings[kThingCreature], before - 1 + 2);
    // The walk visits every creature the hero player owns, so both replacements are checked for
    // their place and exactly one may be a tool.
    int32_t tools = 0;
    WalkTagList<CThing>(player(hero)->ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        const CCreature* made = static_cast<const CCreature*>(thing);
        EXPECT_EQ(made->Position.x, Centre(5));
        EXPECT_EQ(made->Position.y, Centre(6));
        tools += made->GetIsTool();
    });
    EXPECT_EQ(tools, 1);
}

TEST_F(Sight, BlinkPhaseAndObjective)
{
    CCreature* creature = Creature(local, Centre(3), Centre(3));
    EXPECT_EQ(creature->IsBlinkPhase(), 0) << "turn 0 of 4";
    driver->Run(2);
    EXPECT_EQ(creature->IsBlinkPhase(), 1);
    // 255 stands for no objective; otherwise the index is that of the entry holding the creature's
    // tag.
    EXPECT_EQ(creature->GetObjectiveIndex(), 255);
    world->LevelObjectives[3].Objective = creature->TagId;
    EXPECT_EQ(creature->GetObjectiveIndex(), 3);
}
