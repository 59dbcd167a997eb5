// The dungeon heart: its furnishing, health and look, warnings,
// regeneration, defence, destruction and the dismantling of a beaten
// domain.
#include <gtest/gtest.h>

#include <vector>

#include "game/rooms/RoomRulesTestSupport.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "library/GameSettings.h"
#include "library/Settings.h"

namespace {

// Builds complete 5 by 5 hearts and looks at them through their linked objects, the message queue
// and the player's figures. LoseHeart plays one whole defeat, which the tests of the lose types
// share.
class DungeonHeart : public roomrules::RoomRulesFixture {
protected:
    static constexpr uint8_t kHeartObject = 13;
    static constexpr uint8_t kGuard = 94;
    static constexpr uint8_t kPlinth = 100;
    static constexpr int32_t kFullHealth = 1000;
    void SetUp() override
    {
        RoomRulesFixture::SetUp();
        // The casts give all the values one type, without which the loop could not deduce its
        // list.
        for (uint8_t type : {kHeartObject, kGuard, kPlinth, uint8_t(86), uint8_t(88), uint8_t(3), uint8_t(1)})
            DefineObjectType(type).Health = 100;
        // The twelve pickup types, 117 to 128, which a lost heart may leave behind.
        for (uint8_t type = 117; type < 129; ++type)
            DefineObjectType(type).Health = 100;
        GetGlobalVariables()->SetValue(kVariableHeartHealth, kFullHealth);
        // The health that a heart regains at each regeneration: 900 becomes 930 below.
        GetGlobalVariables()->SetValue(131, 30);
        GetGlobalVariables()->SetValue(24, 100);
        GetGlobalVariables()->SetValue(178, 100);
        // The settings are global and outlive the fixture, so TearDown puts this value back for
        // the tests that follow.
        m_savedLoseType = GetSettings().Game.LoseHeartType;
        manager.GameTurn = 100;
    }
    void TearDown() override
    {
        GetSettings().Game.LoseHeartType = m_savedLoseType;
        RoomRulesFixture::TearDown();
    }
    // A 5 x 5 heart from (x, y) for the player, furnished at the percent.
    CRoom* Heart(uint16_t owner, int32_t x, int32_t y, int32_t percent = 100)
    {
        CRoom* heart = Rect(kHeart, x, y, x + 4, y + 4, owner);
        heart->UpdateCentre();
        // Setting the level value is what furnishes the room: 60 gives a heart with 600 of 1,000
        // health, 0 a ruin without objects.
        heart->SetLevelValue(percent);
        return heart;
    }
    // Reads the room's own list by tags, so objects merely standing on its tiles are left out. A
    // tag without a live object ends the walk.
    std::vector<CObject*> AutoPlaced(const CRoom& room, uint8_t type)
    {
        std::vector<CObject*> out;
        for (uint16_t tag = room.ThingList; tag != 0;) {
            CObject* object = LiveObjectOfTag(tag);
            if (!object)
                break;
            if (object->TypeId == type)
                out.push_back(object);
            tag = object->AutoPlacedObjectNode.Next;
        }
        return out;
    }
    // Gives null for a ruin or for a room whose heart was unlinked, so a test that may meet either
    // must check first.
    CObject* HeartObject(const CRoom& room)
    {
        std::vector<CObject*> hearts = AutoPlaced(room, kHeartObject);
        return hearts.empty() ? nullptr : hearts.front();
    }
    // Counts without taking anything from the queue, so messages of earlier turns are included
    // until a test removes them.
    int32_t Messages(uint16_t player, int32_t id)
    {
        int32_t n = 0;
        for (PlayerMessage* m = world->MessageQueue.FindFirstMessageOfPlayer(player); m;
             m = world->MessageQueue.FindNextMessageOfPlayer(m))
            n += m->MessageId == id ? 1 : 0;
        return n;
    }
    // Runs the heart's turn after its start-up sequence.
    void Awake(CRoom& heart) { heart.SetData32(18, int32_t(manager.GameTurn) - 100); }
    // The enemy's heart dies by the local player's hand in a skirmish.
    void LoseHeart(int32_t loseType)
    {
        GetSettings().Game.GameMode = 2;
        GetSettings().Game.LoseHeartType = loseType;
        m_heart = Heart(enemy, 5, 3);
        m_treasury = Rect(kTreasury, 11, 3, 12, 4, enemy);
        P(enemy).CurrentMana = 500;
        // Raises the winner's limit far above 500, so that the mana handed over is not cut short.
        P(local).MaxMana = 100000;
        // The second argument is the player who gets the credit, the mana and the spoils. The
        // loser receives message 2 and the winner message 3.
        m_heart->OnHeartDestroyed(HeartObject(*m_heart), local);
        EXPECT_EQ(P(local).Stats.DungeonHeartsDestroyed, 1);
        EXPECT_EQ(P(local).CurrentMana, 500) << "the owner's mana goes over";
        EXPECT_EQ(P(enemy).CurrentMana, 0);
        EXPECT_EQ(Messages(enemy, 2), 1);
        EXPECT_EQ(Messages(local, 3), 1);
    }
    // Pickups (types 117 to 128) within two tiles of the heart's centre.
    size_t Pickups()
    {
        size_t n = 0;
        for (int32_t dy = -2; dy <= 2; ++dy)
            for (int32_t dx = -2; dx <= 2; ++dx)
                for (uint8_t type = 117; type < 129; ++type) {
                    CObject* found = nullptr;
                    // The area is fixed around tile (7, 5), the centre of the heart that LoseHeart
                    // builds from (5, 3). Each type counts once per tile, however many of it lie
                    // there.
                    n += At(7 + dx, 5 + dy)->FindObjectOfType(type, &found) ? 1 : 0;
                }
        return n;
    }
    // Both pointers are set by LoseHeart and stay null in tests that do not call it.
    CRoom* m_heart = nullptr;
    CRoom* m_treasury = nullptr;
    int32_t m_savedLoseType = 0;
};

} // namespace

TEST_F(DungeonHeart, FurnishingPlacesTheHeartItsGuardsAndTurnsTheMoneyIntoHeartGold)
{
    P(local).Money = 250;
    CRoom* heart = Heart(local, 3, 3, 60);
    EXPECT_EQ(AutoPlaced(*heart, kGuard).size(), 3u);
    EXPECT_EQ(AutoPlaced(*heart, kPlinth).size(), 1u);
    EXPECT_EQ(AutoPlaced(*heart, 86).size(), 1u);
    EXPECT_EQ(AutoPlaced(*heart, 88).size(), 1u);
    CObject* object = HeartObject(*heart);
    ASSERT_NE(object, nullptr);
    // Two full rows of five come first, so the 13th tile is the third of row 5, which is column 5.
    EXPECT_EQ(TileOf(object->Position), std::make_pair(5, 5)) << "the 13th tile of the chain";
    EXPECT_EQ(object->Health, 600) << "60 % of variable 174";
    EXPECT_EQ(P(local).DungeonHeartPosition[0], 5);
    EXPECT_EQ(P(local).DungeonHeartPosition[1], 5);
    // The 250 shows up as the heart's gold while the player's total stays at 250: it is moved, not
    // added a second time.
    EXPECT_EQ(heart->GetGoldTally(), 250);
    EXPECT_EQ(P(local).Money, 250) << "the money now lies in the heart";
    std::vector<CObject*> guards = AutoPlaced(*heart, kGuard);
    // The guard of tile 7 (column 5, row 4) stands 819 north of its centre.
    bool found = false;
    // Tile 7 is counted from 0: five tiles in row 3, then the third of row 4. Any guard may match,
    // so their order in the list does not matter.
    for (CObject* guard : guards)
        found = found || (guard->Position.x == Centre(5) && guard->Position.y == Centre(4) - 819);
    EXPECT_TRUE(found);

    CRoom* ruin = Heart(enemy, 9, 3, 0);
    EXPECT_EQ(ruin->IsDestroyed(), 1);
    EXPECT_EQ(ruin->ThingList, 0) << "a heart at 0 % is a ruin without objects";
}

TEST_F(DungeonHeart, BlowsOnTheGuardsHurtTheHeartUnlessItIsProtected)
{
    CRoom* heart = Heart(local, 3, 3);
    CObject* guard = AutoPlaced(*heart, kGuard).front();
    CObject* object = HeartObject(*heart);
    // The guard passes the blow on, and the result is the heart's remaining health: 1,000 - 200 =
    // 800. Taken by the guard itself, 200 would have used up its 100.
    EXPECT_EQ(guard->ChangeHealth(-200, enemy, 0), 800);
    EXPECT_EQ(object->Health, 800);
    EXPECT_EQ(guard->Health, 100) << "the guard's own health stays";
    EXPECT_EQ(Messages(local, 1), 1);
    P(local).CheatProtectHeart();
    // The protected heart takes no damage, and the call still answers with its present health. A
    // player without a heart gets 0.
    EXPECT_EQ(P(local).ChangeHeartHealth(-200, enemy), 800);
    EXPECT_EQ(P(enemy).ChangeHeartHealth(-200, local), 0) << "no heart";
}

TEST_F(DungeonHeart, TheWarningsComeAtExactlyHalfAndATenth)
{
    CRoom* heart = Heart(local, 3, 3);
    Awake(*heart);
    CObject* object = HeartObject(*heart);
    struct Case {
        int32_t health, half, tenth;
    };
    // Integer percent of a full health of 1,000.
    const Case cases[] = {{510, 0, 0}, {509, 1, 0}, {500, 1, 0}, {499, 0, 0},
                          {110, 0, 0}, {109, 0, 1}, {100, 0, 1}, {99, 0, 0}};
    for (const Case& c : cases) {
        // Clears both warnings first, so that each count belongs to this case alone.
        world->MessageQueue.RemoveMessages(local, 39, 0);
        world->MessageQueue.RemoveMessages(local, 40, 0);
        object->Health = c.health;
        heart->Data[13] = 2;   // no regeneration this turn
        heart->ProcessHeartTurn();
        EXPECT_EQ(Messages(local, 39), c.half) << c.health;
        EXPECT_EQ(Messages(local, 40), c.tenth) << c.health;
    }
}

TEST_F(DungeonHeart, RegenerationComesOnceASecondAndStopsAtFullHealth)
{
    CRoom* heart = Heart(local, 3, 3);
    Awake(*heart);
    CObject* object = HeartObject(*heart);
    object->Health = 900;
    // A countdown of 0 makes the next turn regenerate at once.
    heart->Data[13] = 0;
    heart->ProcessHeartTurn();
    EXPECT_EQ(object->Health, 930);
    EXPECT_EQ(heart->Data[13], 4) << "reloaded with the turns of a second";
    // Four turns bring the countdown from 4 to 0 without healing; the turn after them is the one
    // that heals.
    for (int32_t i = 0; i < 4; ++i)
        heart->ProcessHeartTurn();
    EXPECT_EQ(object->Health, 930) << "counting down";
    // 985 + 30 would be 1,015, so this step must stop at 1,000.
    object->Health = 985;
    heart->ProcessHeartTurn();
    EXPECT_EQ(object->Health, kFullHealth) << "capped at variable 174";
    heart->Data[13] = 0;
    heart->ProcessHeartTurn();
    EXPECT_EQ(object->Health, kFullHealth);
}

TEST_F(DungeonHeart, AHeartRoomWithoutItsHeartIsFlaggedDestroyed)
{
    CRoom* heart = Heart(local, 3, 3);
    Awake(*heart);
    CObject* object = HeartObject(*heart);
    // The object is only unlinked, not killed: the turn looks for the heart in the room's list,
    // and not finding it there is enough.
    heart->RemoveAutoPlacedObject(object);
    heart->ProcessHeartTurn();
    EXPECT_EQ(heart->IsDestroyed(), 1);
}

TEST_F(DungeonHeart, AFullHeartWithoutAHealthScaleStaysWhole)
{
    // Set before the heart is built, because furnishing takes its health from this variable. With
    // a full health of 0 there is no percentage to work out, and no warning may come.
    GetGlobalVariables()->SetValue(kVariableHeartHealth, 0);
    CRoom* heart = Heart(local, 3, 3);
    Awake(*heart);
    heart->ProcessHeartTurn();
    EXPECT_EQ(Messages(local, 39) + Messages(local, 40), 0);
}

TEST_F(DungeonHeart, LoseHeartTypeOneGivesTheAttackerFourPickups)
{
    LoseHeart(1);
    // With type 1 the spoils are pickups alone, so the treasury must stay with the loser.
    EXPECT_EQ(Pickups(), 4u);
    EXPECT_EQ(m_treasury->Owner, enemy);
}

TEST_F(DungeonHeart, LoseHeartTypeTwoGivesTheAttackerEveryRoomButTheHeart)
{
    LoseHeart(2);
    EXPECT_EQ(Pickups(), 0u);
    // With type 2 the rooms are the spoils: the treasury changes hands and no pickups appear.
    EXPECT_EQ(m_treasury->Owner, local);
    EXPECT_EQ(m_heart->Owner, enemy) << "the heart itself stays";
}

TEST_F(DungeonHeart, TheDefenceSendsAbleCreaturesNearTheHeartAtAnIntruder)
{
    GetGlobalVariables()->SetValue(183, 6);
    GetGlobalVariables()->SetValue(189, 6);
    CRoom* heart = Heart(local, 3, 3);
    CCreature* defender = Creature(kSoldier, local, 4, 9);
    defender->FlagsByte |= kCreatureFighter;
    CCreature* weak = Creature(kSoldier, local, 5, 9);
    weak->FlagsByte |= kCreatureFighter;
    // The weak soldier differs from the defender in health and column only, so his health is what
    // keeps him out.
    weak->Health = 25;   // a quarter of its maximum is not enough
    CCreature* intruder = Creature(kSoldier, enemy, 8, 8);
    intruder->Flags2 |= kCreatureIsAttackable;
    // Defence runs on turns where tag + turn is a multiple of 4.
    manager.GameTurn = uint32_t(4 - heart->TagId % 4) % 4 + 200;
    heart->ProcessHeartDefence();
    EXPECT_EQ(defender->State.CurrentState, 6);
    EXPECT_EQ(defender->State.UtilityNewState, 254);
    EXPECT_NE(weak->State.UtilityNewState, 254);
}

TEST_F(DungeonHeart, TheBeatenDomainGoesNeutralAndItsCreaturesLeave)
{
    CRoom* heart = Heart(enemy, 5, 3);
    CRoom* treasury = Rect(kTreasury, 11, 3, 12, 4, enemy);
    CCreature* worker = Creature(kImp, enemy, 12, 8);
    CPlayer& beaten = P(enemy);
    // The killer and the turn of death are entered by hand, so the defeat runs without a heart
    // being destroyed first.
    beaten.KilledByPlayerId = local;
    beaten.GameTickDied = int32_t(manager.GameTurn);
    // The area goes from column 1, row 1 to column 14, row 10 and takes in both rooms, the worker
    // and the bare tile at (2, 9).
    beaten.OwnedArea[0] = 1;
    beaten.OwnedArea[1] = 1;
    beaten.OwnedArea[2] = 14;
    beaten.OwnedArea[3] = 10;
    // Plain ground outside any room, to show that owned tiles go neutral as well as rooms. The top
    // four bits of the word are kept.
    At(2, 9)->OwnerWord = uint16_t((At(2, 9)->OwnerWord & 0xF000) | enemy);
    beaten.ProcessDefeat();
    EXPECT_EQ(treasury->Owner, neutral);
    EXPECT_EQ(heart->Owner, enemy);
    EXPECT_EQ(At(2, 9)->GetOwnerTag(), neutral);
    EXPECT_EQ(AutoPlaced(*heart, kPlinth).size(), 1u) << "only the ruin object is left";
    EXPECT_EQ(AutoPlaced(*heart, kGuard).size(), 0u);
    // The worker's death is checked only after this second call, five turns after the recorded
    // defeat; the rooms and tiles had already changed owner in the first.
    manager.GameTurn += 5;
    beaten.ProcessDefeat();
    EXPECT_LE(worker->Health, 0) << "workers die";
}
