// The combat pit: its hatch tile, the end-of-fight message, opponents and
// the level cap, the room on its floor.
#include <gtest/gtest.h>

#include "game/creatures/State.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/rooms/RoomRulesTestSupport.h"
#include "game/support/MessageTestSupport.h"

namespace {

class CombatPit : public roomrules::RoomRulesFixture {
protected:
    void SetUp() override
    {
        RoomRulesFixture::SetUp();
        // This is the level cap: in the opponent test below a fighter of level 5 is already passed
        // over.
        GetGlobalVariables()->SetValue(192, 5);
    }
    // A 5 x 5 pit whose inner 3 x 3 is the floor.
    CRoom* Pit(int32_t x0, int32_t y0)
    {
        CRoom* room = Rect(kPit, x0, y0, x0 + 4, y0 + 4);
        for (int32_t y = y0 + 1; y <= y0 + 3; ++y)
            for (int32_t x = x0 + 1; x <= x0 + 3; ++x)
                MarkInterior(x, y);
        return room;
    }
    // The creature is only flagged and placed on a tile, not assigned to the room. The pit still
    // counts it, so it finds its fighters by where they stand.
    CCreature* Fighter(uint16_t owner, int32_t x, int32_t y, uint8_t level = 1)
    {
        CCreature* c = Creature(kSoldier, owner, x, y);
        c->Flags |= kCreatureCombatPitFighter;
        c->Level = level;
        return c;
    }
    size_t Messages(int32_t id) { return test::LiveMessages(world->MessageQueue, id).size(); }
};

} // namespace

TEST_F(CombatPit, TheHatchIsAboveTheFirstFloorTileWithNoFloorAboveIt)
{
    // The floor covers columns and rows 3 to 5. Its first tile is (3, 3), so the hatch is one row
    // up at (3, 2).
    CRoom* pit = Pit(2, 2);
    pit->OnCombatPitChangeSize();
    int32_t column = -1, row = -1;
    ASSERT_EQ(pit->GetPitHatchTile(&column, &row), 1);
    EXPECT_EQ(column, 3);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(pit->Functional, 1);

    CRoom* flat = Rect(kPit, 9, 2, 11, 4);   // no interior tile
    flat->OnCombatPitChangeSize();
    EXPECT_EQ(flat->Functional, 0);
    flat->GetPitHatchTile(&column, &row);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(row, 0);
    flat->SetData32(2, 5000);   // a hatch off the map counts as none
    EXPECT_EQ(flat->GetPitHatchTile(&column, &row), 0);
}

TEST_F(CombatPit, MessageNineComesOnlyOnTheTurnTheFightersDropToOneWithSomeoneDying)
{
    CRoom* pit = Pit(2, 2);
    CCreature* a = Fighter(local, 3, 3);
    CCreature* b = Fighter(enemy, 4, 4);
    // The first turn only notes the number of fighters in Data[16]. Later turns compare with that
    // number, so without this call there would be no drop to report.
    pit->ProcessCombatPitTurn();
    EXPECT_EQ(pit->Data[16], 2);
    // A dying creature no longer counts as a fighter, so the count falls from 2 to 1 while someone
    // is dying. On the turn after, it stays at 1 and nothing is sent.
    b->CreatureDying = 1;
    pit->ProcessCombatPitTurn();
    EXPECT_EQ(Messages(9), 1u);
    pit->ProcessCombatPitTurn();
    EXPECT_EQ(Messages(9), 1u) << "once";
    (void)a;
    CCreature* c = Fighter(local, 5, 5);
    pit->ProcessCombatPitTurn();   // two fighters again
    c->Kill();
    // Fighter c is gone altogether, so b, still dying on the floor, is what meets the second
    // condition this time.
    world->Things.DestroyCreature(c->TagId);
    pit->ProcessCombatPitTurn();   // one again, b still dying
    EXPECT_EQ(Messages(9), 2u);
}

TEST_F(CombatPit, AnOpponentIsAnEnemyFirstAndNeverAtTheLevelCap)
{
    CRoom* pit = Pit(2, 2);
    CCreature* me = Fighter(local, 3, 3);
    CCreature* friendNear = Fighter(local, 4, 3);
    CCreature* enemyFar = Fighter(enemy, 5, 5);
    // The capped enemy stands right next to the searcher, so choosing the farther one shows that
    // the cap matters more than distance.
    CCreature* capped = Fighter(enemy, 3, 4, 5);
    EXPECT_EQ(pit->FindPitOpponent(me), enemyFar);
    enemyFar->Level = 6;
    EXPECT_EQ(pit->FindPitOpponent(me), friendNear) << "capped enemies are skipped";
    friendNear->ChickenTimer = 10;
    EXPECT_EQ(pit->FindPitOpponent(me), nullptr);
    me->ChickenTimer = 3;
    friendNear->ChickenTimer = 0;
    EXPECT_EQ(pit->FindPitOpponent(me), nullptr) << "none while the creature itself is chicken";
    (void)capped;
}

TEST_F(CombatPit, TheFloorHasRoomWhileItHasMoreTilesThanThingsOnOccupiedTiles)
{
    CRoom* pit = Pit(2, 2);   // nine floor tiles
    EXPECT_EQ(pit->HasPitSpace(2, 2), 1) << "off the floor";
    // Eight fighters fill (3, 3) to (4, 5), one to a tile: 9 tiles against 8 things leaves room. A
    // ninth on (3, 3) makes it 9 against 9, which is full even though (5, 5) is empty.
    for (int32_t i = 0; i < 8; ++i)
        Fighter(local, 3 + i % 3, 3 + i / 3);
    EXPECT_EQ(pit->HasPitSpace(3, 3), 1);
    Fighter(local, 3, 3);
    EXPECT_EQ(pit->HasPitSpace(3, 3), 0);
}

TEST_F(CombatPit, AFightOnTheFloorIsFoundAndNoted)
{
    CRoom* pit = Pit(2, 2);
    manager.GameTurn = 77;
    CFixedVector at{};
    EXPECT_EQ(pit->FindPitFightPosition(&at), 0);
    CCreature* fighter = Fighter(local, 4, 4);
    fighter->State.SetState(200);
    // The position and the noted turn are compared only when state 200 belongs to the fighting
    // group in the state data in use.
    if (fighter->State.GetGroup() == kStateGroupFighting) {
        EXPECT_EQ(pit->FindPitFightPosition(&at), 1);
        EXPECT_EQ(at.x, fighter->Position.x);
        EXPECT_EQ(pit->GetData32(10), 77);
    }
}

TEST_F(CombatPit, AFighterReleasedOnThePitShowsThePitsEffectAndNoOtherDoes)
{
    Pit(2, 2);
    // A number of its own for this effect lets the count below pick it out from any other effects.
    world->GetRoomType(kPit)->EffectIds[1] = 77;
    struct Case {
        const char* what;
        int32_t x, y;
        bool fighter;
        bool noTrace;
        bool shows;
    } cases[] = {
        {"a fighter on the pit", 3, 3, true, false, true},
        {"a watcher on the pit", 3, 3, false, false, false},
        {"a fighter off the pit", 10, 10, true, false, false},
        {"a fighter that leaves no trace", 3, 3, true, true, false},
    };
    for (const Case& c : cases) {
        CCreature* creature = Creature(kSoldier, local, c.x, c.y);
        ASSERT_NE(creature, nullptr);
        if (c.fighter)
            creature->Flags |= kCreatureCombatPitFighter;
        if (c.noTrace)
            creature->Flags |= kCreatureLeaveNoTrace;
        // Cleared after the creature is made, so that only the effects of its release are counted.
        engine.effects.clear();
        world->Things.DestroyCreature(creature->TagId);
        size_t seen = 0;
        for (const auto& effect : engine.effects)
            seen += effect.id == 77 ? 1 : 0;
        EXPECT_EQ(seen, c.shows ? 1u : 0u) << c.what;
    }
}
