// The thieving jobs: the gold thief's victim, take and way home, the raids
// of treasury, library and workshop, the party's followers and the raider's
// vanishing with its loot.
#include <gtest/gtest.h>

#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/jobs/JobStates.h"
#include "game/players/ResearchOrder.h"
#include "game/rooms/RoomRulesTestSupport.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"

namespace {

// Sets up the gold, book and crate objects and a soldier type with a purse of 2000, then plays
// single steps of the thieving jobs. Helpers build a stocked room and a thief in a chosen state;
// Run calls that state's handler once, and WalkingTo and Target read where the creature was sent
// and which state follows on arrival. The walk itself is not played: tests place the creature at
// the next stop and set the next state by hand.
class ThiefStates : public roomrules::RoomRulesFixture {
protected:
    static constexpr uint8_t kPile = 3;
    static constexpr uint8_t kBook = 4;
    static constexpr uint8_t kBookCase = 64;
    static constexpr uint8_t kTrapCrate = 61;
    static constexpr int32_t kCapacity = 2000;

    void SetUp() override
    {
        RoomRulesFixture::SetUp();
        ObjectTypeData& pile = DefineObjectType(kPile, objectflag::kGoldFlag);
        pile.Health = 100;
        pile.StorageSize = 1;
        DefineObjectType(kBook, objectflag::kSparkles).StorageSize = 1;
        DefineObjectType(kBookCase).Width = 800;
        DefineObjectType(kTrapCrate, objectflag::kCrate).StorageSize = 1;
        for (uint8_t type : {kBook, kBookCase, kTrapCrate})
            world->GetObjectType(type)->Health = 100;
        CreatureTypeData& soldier = *world->GetCreatureType(kSoldier);
        soldier.MaxGold = kCapacity;
        soldier.Width = 400;
        soldier.Height = 600;
        soldier.TurnRate = 2048;
        soldier.MovementSpeeds[0] = 300;
        GetGlobalVariables()->SetValue(24, 5000);
        manager.GameTurn = 8;
        world->GameSeed = 4321;
        ASSERT_TRUE(world->ResearchOrder.Init(world.get()));
        world->ResearchOrder.NumberOfItems = 8;
    }

    // The handler is looked up from the state the creature is in now, so a second Run after a
    // change of state runs the new state's handler.
    static int32_t Run(CCreature* c) { return (c->State.*StateTable[c->State.CurrentState].Handler)(); }
    // While a creature walks, its current state is 6 or 7 and the state it is bound for waits in
    // UtilityNewState. Both are checked, since the second may hold an old value when the creature
    // is not walking.
    static bool WalkingTo(const CCreature* c, int32_t arrival)
    {
        const int32_t state = c->State.CurrentState;
        return (state == 6 || state == 7) && c->State.UtilityNewState == arrival;
    }
    // A tile is 4096 units wide, so shifting by 12 turns a map position into a tile number: tile 2
    // covers 8192 to 12287.
    static std::pair<int32_t, int32_t> Target(const CCreature* c)
    {
        return {c->State.GetUtilityTargetX() >> 12, c->State.GetUtilityTargetY() >> 12};
    }
    CCreature* Thief(uint16_t owner, int32_t x, int32_t y, int32_t state = 1)
    {
        CCreature* c = Creature(kSoldier, owner, x, y);
        EXPECT_NE(c, nullptr);
        // Going through state 1 first gives each requested state the same starting point, which
        // matters because SetState can refuse a change depending on the state being left.
        c->State.SetState(1);
        if (state != 1) {
            EXPECT_EQ(c->State.SetState(state), 1) << state;
        }
        return c;
    }
    // A treasury of the owner over a rectangle with gold on its first tile.
    CRoom* Treasury(uint16_t owner, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t gold)
    {
        CRoom* room = Rect(kTreasury, x0, y0, x1, y1, owner);
        if (gold > 0) {
            EXPECT_EQ(room->StoreGoldOnTile(x0, y0, gold), 0);
        }
        return room;
    }
    // Empties the treasury, then stores gold on its first tile.
    void Refill(CRoom* treasury, int32_t gold)
    {
        // The amount asked for, 1 << 30, is far above what the tests store, so the tile is
        // emptied. Clearing this one tile is enough because Treasury and Refill both store on it.
        treasury->TakeGoldFromTile(treasury->FirstSlab[0], treasury->FirstSlab[1], 1 << 30);
        world->Things.ProcessTurn();
        if (gold > 0) {
            EXPECT_EQ(treasury->StoreGoldOnTile(treasury->FirstSlab[0], treasury->FirstSlab[1], gold), 0);
        }
    }
    // A 3 x 3 library of the owner at (x0, 1) with a bookcase and one book
    // stored on (x0 + 1, 2).
    CRoom* LibraryWithBook(uint16_t owner, int32_t x0, CObject** stored)
    {
        CRoom* room = Rect(kLibrary, x0, 1, x0 + 2, 3, owner);
        MarkInterior(x0 + 1, 2);
        // This equals the GameTurn of 8 set in SetUp, so the room counts as having changed size on
        // the current turn.
        room->GameTickLastOnChangeSize = 8;
        CObject* bookcase = nullptr;
        EXPECT_TRUE(world->Things.CreateObject(kBookCase, owner, CFixedVector{Centre(x0), Centre(1), 0}, &bookcase));
        bookcase->AutoPlaced = 1;
        room->AddAutoPlacedObject(bookcase);
        CObject* book = nullptr;
        EXPECT_TRUE(world->Things.CreateObject(kBook, neutral, CFixedVector{Centre(x0 + 1), Centre(2), 0}, &book));
        // The kind fields are filled in before the book is stored, so the library receives a
        // finished research item rather than a blank object.
        book->SetKindU32(0, uint32_t(kResearchRoom));
        book->SetKindU8(4, 7);
        EXPECT_EQ(room->StoreResearchItem(book), 1);
        if (stored)
            *stored = book;
        return room;
    }
    // A 3 x 3 workshop of the owner at (x0, 7) holding n trap crates.
    CRoom* WorkshopWithCrates(uint16_t owner, int32_t x0, int32_t n, std::vector<CObject*>* crates)
    {
        CRoom* room = Rect(kWorkshop, x0, 7, x0 + 2, 9, owner);
        room->TotalCapacity = 20;
        MarkInterior(x0 + 1, 8);
        for (int32_t i = 0; i < n; ++i) {
            CObject* crate = nullptr;
            // Crates are made on a tile outside the workshop; StoreObject moves them onto the
            // room's tiles, so their positions are only meaningful after that call.
            EXPECT_TRUE(world->Things.CreateObject(kTrapCrate, neutral, CFixedVector{Centre(14), Centre(11), 0}, &crate));
            crate->SetKindU32(objectdata::kCrateType, 1);
            crate->SetKindU8(objectdata::kCrateTypeId, kTrapCrate);
            EXPECT_EQ(room->StoreObject(crate), 1);
            if (crates)
                crates->push_back(crate);
        }
        return room;
    }
    // A hero party leader and its members.
    void MakeParty(CCreature* leader, uint8_t party) const
    {
        leader->PartyId = party;
        leader->FlagsByte |= kCreaturePartyLeader;
    }
    CCreature* Member(CCreature* leader, uint8_t party, int32_t state, bool memberBit)
    {
        CCreature* c = Thief(leader->PlayerId, 12, 10);
        c->PartyId = party;
        if (memberBit)
            c->FlagsByte |= kCreaturePartyMember;
        // The leader's tag is given even to members that must not join, so the party number, the
        // member bit and the state are what tell the cases apart.
        c->MyLeadersId = leader->TagId;
        if (state != 1) {
            EXPECT_EQ(c->State.SetState(state), 1);
        }
        return c;
    }
    void Clear(std::initializer_list<CCreature*> creatures)
    {
        for (CCreature* c : creatures)
            if (c)
                c->Kill();
        // The turn after the kills lets the dead creatures be dealt with before the next case puts
        // a new one on the same map.
        world->Things.ProcessTurn();
    }
};

} // namespace

TEST_F(ThiefStates, AThiefKeepsHalfOfWhatItTakesAndLosesThreeQuartersOfThatOnTheWayHome)
{
    struct Case {
        const char* name;
        int32_t held;    // gold held before the take
        int32_t pile;    // gold of the pile under it
        int32_t after;   // held after the take
        int32_t left;    // gold left in the treasury
        int32_t home;    // held once home
    };
    // The take is limited by the room left in the purse, and half of it, rounded down, is kept:
    // 1500 held leaves room for 500, of which 250 stay, giving 1750. At home 75 percent is lost,
    // also rounded down, so 150 loses 112 and keeps 38, and 1750 loses 1312 and keeps 438. A purse
    // at or over 2000 takes nothing but still pays the loss at home.
    const Case cases[] = {
        {"1000 taken: 500 kept, 125 home", 0, 1000, 500, 0, 125},
        {"an odd amount halves down", 0, 1001, 500, 0, 125},
        {"a small pile", 0, 300, 150, 0, 38},
        {"only what the purse holds", 1500, 1000, 1750, 500, 438},
        {"a full purse takes nothing", kCapacity, 1000, kCapacity, 1000, 500},
        {"a purse above its capacity takes nothing", 2500, 1000, 2500, 1000, 625},
    };
    // Home: the thief's owner keeps a treasury with gold of its own.
    Treasury(enemy, 10, 8, 11, 9, 100);
    CRoom* victim = Treasury(local, 2, 2, 3, 3, 0);
    for (const Case& k : cases) {
        Refill(victim, k.pile);
        const int32_t money = P(local).Money;
        CCreature* c = Thief(enemy, 2, 2, 171);
        c->GoldHeld = k.held;
        EXPECT_EQ(Run(c), 1) << k.name;
        EXPECT_EQ(c->GoldHeld, k.after) << k.name;
        EXPECT_EQ(int32_t(victim->GetGoldTally()), k.left) << k.name;
        // The victim loses the whole amount taken, not the half that the thief keeps: with 1000
        // taken its money falls by 1000 while the thief gains 500.
        EXPECT_EQ(P(local).Money, money - (k.pile - k.left)) << k.name << ": the victim's money falls with its gold";
        EXPECT_TRUE(WalkingTo(c, 172)) << k.name << ": it sets off home even with nothing taken";
        // Setting 172 directly stands in for the walk home, so the loss is tested even though the
        // thief is still in the victim's treasury.
        ASSERT_EQ(c->State.SetState(172), 1);
        EXPECT_EQ(Run(c), 0) << k.name;
        EXPECT_EQ(c->GoldHeld, k.home) << k.name;
        Clear({c});
    }
}

TEST_F(ThiefStates, TheLossAtHomeIsWorkedOutWithoutWrapping)
{
    // No treasury is built here, which also shows that state 172 takes its share wherever the
    // creature stands.
    CCreature* c = Thief(enemy, 5, 5, 172);
    c->GoldHeld = 100000000;   // 75 times this passes 32 bits
    EXPECT_EQ(Run(c), 0);
    EXPECT_EQ(c->GoldHeld, 25000000);
}

TEST_F(ThiefStates, ARaiderWithNoWayOutGoesBackToLookingAndAThiefWithNoWayHomeTriesAgain)
{
    CRoom* victim = Treasury(local, 2, 2, 3, 3, 1000);
    // No treasury of its own and a heart position off the map.
    P(enemy).DungeonHeartPosition[0] = 200;
    P(enemy).DungeonHeartPosition[1] = 200;
    CCreature* thief = Thief(enemy, 2, 2, 171);
    EXPECT_EQ(Run(thief), 1);
    EXPECT_EQ(thief->GoldHeld, 500) << "what it took stays with it";
    EXPECT_EQ(int32_t(victim->GetGoldTally()), 0);
    // The state rule keeps a creature from going back between two states of
    // its group 0: it stays at the pile and tries again next turn.
    EXPECT_EQ(thief->State.CurrentState, 171);
    // The treasury is empty by now, so the repeated turn must neither add gold nor halve the 500 a
    // second time.
    EXPECT_EQ(Run(thief), 1);
    EXPECT_EQ(thief->GoldHeld, 500);

    // A treasury raider made off the map cannot leave: back to 164.
    Refill(victim, 1000);
    CCreature* raider = Thief(hero, 2, 2, 165);
    // A raider leaves towards the tile where it was made, so a tile off the map leaves it with no
    // way out. The gold is taken before the way is looked for, which is why it still holds 500
    // afterwards.
    raider->CreatedAtMapX = 300;
    raider->CreatedAtMapY = 300;
    EXPECT_EQ(Run(raider), 1);
    EXPECT_EQ(raider->State.CurrentState, 164);
    EXPECT_EQ(raider->GoldHeld, 500);
}

TEST_F(ThiefStates, AGoldThiefsVictimIsAHostilePlayerWithATreasuryHoldingGold)
{
    struct Case {
        const char* name;
        int32_t gold;
        bool allied;
        int32_t taken;
    };
    const Case cases[] = {
        {"a hostile treasury with gold", 500, false, 1},
        {"an empty treasury", 0, false, 0},
        {"an ally's treasury", 500, true, 0},
    };
    CRoom* victim = Treasury(local, 2, 2, 3, 3, 0);
    for (const Case& k : cases) {
        Refill(victim, k.gold);
        // The alliance is written on the thief's side only, and it is written in every case so
        // that no case inherits the one before it.
        P(enemy).Ally[P(local).Number] = k.allied ? 1 : 0;
        CCreature* c = Thief(enemy, 8, 8);
        EXPECT_EQ(c->State.TryJobStealGold(), k.taken) << k.name;
        if (k.taken) {
            EXPECT_TRUE(WalkingTo(c, 170)) << k.name;
        }
        Clear({c});
    }
}

TEST_F(ThiefStates, InTheVictimsTreasuryTheThiefMakesForAPileAndElsewhereGivesUp)
{
    Treasury(local, 2, 2, 4, 4, 1000);
    struct Case {
        const char* name;
        int32_t x, y;
        int32_t result;
    };
    // The gold lies on (2, 2), while the first thief stands on (4, 4): any tile of the treasury
    // will do for state 170, which then picks the pile as the target. Tile (6, 6) is outside the
    // room, so there the state ends with 0.
    const Case cases[] = {
        {"on the treasury", 4, 4, 1},
        {"beside it", 6, 6, 0},
    };
    for (const Case& k : cases) {
        CCreature* c = Thief(enemy, k.x, k.y, 170);
        EXPECT_EQ(Run(c), k.result) << k.name;
        if (k.result) {
            EXPECT_TRUE(WalkingTo(c, 171)) << k.name;
            EXPECT_EQ(Target(c), std::make_pair(2, 2)) << k.name << ": the pile";
        }
        Clear({c});
    }
}

TEST_F(ThiefStates, ATreasuryRaiderMakesForPlayerThreesTreasuryWhateverItsTarget)
{
    CRoom* own = Treasury(local, 2, 2, 3, 3, 1000);
    Treasury(enemy, 10, 8, 11, 9, 1000);
    CCreature* raider = Thief(hero, 8, 5);
    // The raider's target also owns a treasury with gold, so heading for the other room shows that
    // state 163 does not use the target to choose where to go.
    raider->GoodAttackPlayerId = enemy;
    EXPECT_EQ(raider->State.TryJobRaidTreasury(), 1);
    EXPECT_EQ(raider->State.CurrentState, 163);
    EXPECT_EQ(Run(raider), 1);
    EXPECT_TRUE(WalkingTo(raider, 164));
    EXPECT_EQ(raider->State.GetUtilityRoomId(), own->TagId) << "player three's, not its target's";

    struct Case {
        const char* name;
        uint16_t owner;
        uint16_t target;
    };
    // The target still decides whether the job is taken at all: it must be someone other than the
    // raider's owner and must have a treasury, although the raid then goes to player three's.
    const Case refused[] = {
        {"its target is its owner", enemy, enemy},
        {"its target has no treasury", hero, neutral},
    };
    for (const Case& k : refused) {
        CCreature* c = Thief(k.owner, 8, 5);
        c->GoodAttackPlayerId = k.target;
        EXPECT_EQ(c->State.TryJobRaidTreasury(), 0) << k.name;
        Clear({c});
    }
    // State 163 is set directly, without asking TryJobRaidTreasury, so this refusal comes from the
    // handler itself.
    CCreature* mine = Thief(local, 8, 5, 163);
    EXPECT_EQ(Run(mine), 0) << "player three does not raid itself";
}

TEST_F(ThiefStates, ALeadersFollowersTakeItsJobAgainstItsTarget)
{
    Treasury(local, 2, 2, 4, 4, 1000);
    CCreature* leader = Thief(hero, 4, 4, 164);
    leader->GoodAttackPlayerId = local;
    MakeParty(leader, 1);
    CCreature* following = Member(leader, 1, 222, true);
    CCreature* walkingToFollow = Member(leader, 1, 1, true);
    // This member's current state is a walking one with 222 as its arrival state. It has to count
    // as following just like a member already in 222.
    ASSERT_EQ(walkingToFollow->State.InitMovementToPosition(Centre(12), Centre(9), 222, 0), 1);
    // The last three members each fail exactly one condition: the party number, the member bit, or
    // following in 222.
    CCreature* otherParty = Member(leader, 2, 222, true);
    CCreature* noMemberBit = Member(leader, 1, 222, false);
    CCreature* idle = Member(leader, 1, 1, true);

    // One turn of the leader does both jobs: it is sent on to the pile and its followers are
    // handed the raid.
    EXPECT_EQ(Run(leader), 1);
    EXPECT_TRUE(WalkingTo(leader, 165));
    EXPECT_EQ(Target(leader), std::make_pair(2, 2));
    struct Case {
        const char* name;
        CCreature* c;
        bool joins;
    };
    const Case cases[] = {
        {"following in 222", following, true},   {"walking to 222", walkingToFollow, true},
        {"another party", otherParty, false},    {"no follower bit", noMemberBit, false},
        {"not following", idle, false},
    };
    for (const Case& k : cases) {
        // Comparing with joins checks both directions: followers get state 226 and job 13, and the
        // others must end up with neither.
        EXPECT_EQ(k.c->State.CurrentState == 226, k.joins) << k.name;
        EXPECT_EQ(k.c->GoodJob == 13, k.joins) << k.name;
        if (k.joins) {
            EXPECT_EQ(k.c->GoodAttackPlayerId, local) << k.name;
        }
    }
}

TEST_F(ThiefStates, ATreasuryRaiderLeavesForWhereItWasMadeAndOnlyFromItsTargetsTreasury)
{
    Treasury(local, 2, 2, 4, 4, 1000);
    CCreature* raider = Thief(hero, 2, 2, 165);
    raider->CreatedAtMapX = 12;
    raider->CreatedAtMapY = 10;
    EXPECT_EQ(Run(raider), 1);
    EXPECT_EQ(raider->GoldHeld, 500);
    EXPECT_TRUE(WalkingTo(raider, 169));
    EXPECT_EQ(Target(raider), std::make_pair(12, 10));

    // A hero whose target is another player finds no treasury of its
    // target under it.
    CCreature* lost = Thief(hero, 3, 3, 164);
    // The creature stands in player three's treasury, yet its target is another player. State 164
    // looks for the target's treasury under it and gives up, unlike state 163, which heads for
    // player three's room whatever the target.
    lost->GoodAttackPlayerId = enemy;
    EXPECT_EQ(Run(lost), 0);
}

TEST_F(ThiefStates, PlayerThreesOwnCreaturesNeverRaidLibrariesOrWorkshops)
{
    LibraryWithBook(local, 2, nullptr);
    WorkshopWithCrates(local, 8, 1, nullptr);
    struct Case {
        const char* name;
        uint16_t owner;
        int32_t library, workshop;
    };
    const Case cases[] = {
        {"a hero", hero, 1, 1},
        {"player three's own", local, 0, 0},
    };
    for (const Case& k : cases) {
        CCreature* c = Thief(k.owner, 12, 5);
        EXPECT_EQ(c->State.TryJobRaidLibrary(), k.library) << k.name;
        if (k.library) {
            EXPECT_EQ(c->State.CurrentState, 160);
            // Taking the job only enters state 160; the handler's first turn then chooses the room
            // and starts the walk that ends in 161. The workshop raid below runs the same way
            // through 166 and 167.
            EXPECT_EQ(Run(c), 1);
            EXPECT_TRUE(WalkingTo(c, 161)) << k.name;
        }
        // Back to state 1, so the workshop job is not tried from the middle of the library raid.
        c->State.SetState(1);
        EXPECT_EQ(c->State.TryJobRaidWorkshop(), k.workshop) << k.name;
        if (k.workshop) {
            EXPECT_EQ(c->State.CurrentState, 166);
            EXPECT_EQ(Run(c), 1);
            EXPECT_TRUE(WalkingTo(c, 167)) << k.name;
        }
        Clear({c});
    }
}

TEST_F(ThiefStates, ARoomWithNothingToStealIsNoTarget)
{
    // Both rooms exist but hold no book and no crate, so the refusals come from the lack of loot
    // and not from the lack of a room.
    Rect(kLibrary, 2, 1, 4, 3, local);
    Rect(kWorkshop, 8, 7, 10, 9, local);
    CCreature* c = Thief(hero, 12, 5);
    EXPECT_EQ(c->State.TryJobRaidLibrary(), 0);
    EXPECT_EQ(c->State.TryJobRaidWorkshop(), 0);
    EXPECT_EQ(c->State.TryJobRaidTreasury(), 0) << "no player under attack with a treasury";
    EXPECT_EQ(c->State.TryJobStealGold(), 0);
}

TEST_F(ThiefStates, ALibraryRaiderPicksUpTheBookAndMakesForWhereItWasMade)
{
    CObject* book = nullptr;
    CRoom* library = LibraryWithBook(local, 2, &book);
    const uint16_t used = library->UsedCapacity;
    CCreature* raider = Thief(hero, 2, 1, 161);
    raider->CreatedAtMapX = 12;
    raider->CreatedAtMapY = 10;
    EXPECT_EQ(Run(raider), 1);
    EXPECT_TRUE(WalkingTo(raider, 162));
    EXPECT_EQ(Target(raider), std::make_pair(3, 2));

    // The raider is put on the book's own position, because state 162 looks for the book on the
    // tile under the creature.
    raider->MoveToWithoutFloorCheck(book->Position);
    ASSERT_EQ(raider->State.SetState(162), 1);
    EXPECT_EQ(Run(raider), 1);
    EXPECT_EQ(raider->CarryingId, book->TagId);
    EXPECT_EQ(book->RoomId, 0);
    // Taking the book gives its space in the library back, so the used capacity must fall below
    // the value noted at the start.
    EXPECT_LT(library->UsedCapacity, used);
    EXPECT_TRUE(WalkingTo(raider, 169));
    EXPECT_EQ(Target(raider), std::make_pair(12, 10));

    // Nothing left on the tile: back to looking.
    CCreature* late = Thief(hero, 3, 2, 162);
    EXPECT_EQ(Run(late), 1);
    EXPECT_EQ(late->State.CurrentState, 161);
    // A library of another player than player three is not raided.
    CCreature* astray = Thief(hero, 10, 2, 161);
    Rect(kLibrary, 9, 1, 11, 3, enemy);
    // The creature does stand in a library, so it is the owner of the room that makes state 161
    // give up.
    EXPECT_EQ(Run(astray), 0);
}

TEST_F(ThiefStates, AWorkshopRaiderTakesOneCrateWhileTheRestAreRearranged)
{
    std::vector<CObject*> crates;
    CRoom* shop = WorkshopWithCrates(local, 8, 4, &crates);
    // Three crates stand on the first tile, the fourth on the next.
    const CFixedVector at = crates[3]->Position;
    CCreature* raider = Thief(hero, 8, 7, 168);
    raider->MoveToWithoutFloorCheck(at);
    raider->CreatedAtMapX = 1;
    raider->CreatedAtMapY = 10;
    // Every crate gets a non-zero rotation, since which one will be taken is not known beforehand.
    // Finding only zeros on the taken crate then proves that the pick-up cleared them.
    for (CObject* crate : crates)
        crate->RenderInfo.Rotation[0] = 7;
    EXPECT_EQ(Run(raider), 1);
    ASSERT_NE(raider->CarryingId, 0);
    CObject* taken = LiveObjectOfTag(raider->CarryingId);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->RoomId, 0);
    for (int16_t word : taken->RenderInfo.Rotation)
        EXPECT_EQ(word, 0);
    // Membership is counted by room tag, not by position, because the crates left behind may be
    // moved: of four, three must still belong to the shop.
    int32_t inRoom = 0;
    for (CObject* crate : crates)
        inRoom += crate->RoomId == shop->TagId ? 1 : 0;
    EXPECT_EQ(inRoom, 3) << "one crate taken";
    EXPECT_TRUE(WalkingTo(raider, 169));

    // Tile (12, 10) is outside the workshop and has no crate, so the raider drops back to 167 to
    // look again.
    CCreature* late = Thief(hero, 12, 10, 168);
    EXPECT_EQ(Run(late), 1);
    EXPECT_EQ(late->State.CurrentState, 167);
}

TEST_F(ThiefStates, ARaiderVanishesWithItsLootLeavingNoBody)
{
    struct Case {
        const char* name;
        uint32_t typeFlags;
        size_t effects;
    };
    const Case cases[] = {
        {"with the escape effect", 0, 1},
        {"a type without it", 1u << 10, 0},
    };
    for (const Case& k : cases) {
        world->GetCreatureType(kSoldier)->TypeFlags = k.typeFlags;
        CObject* book = nullptr;
        EXPECT_TRUE(world->Things.CreateObject(kBook, neutral, CFixedVector{Centre(12), Centre(10), 0}, &book));
        CCreature* raider = Thief(hero, 12, 10, 169);
        raider->GoldHeld = 700;
        // The flag is set beforehand so that the check below shows the handler clearing it, rather
        // than finding it clear from the start.
        raider->Flags |= kCreatureDeadBodyOnDestroy;
        ASSERT_EQ(raider->PickUpThing(book->TagId), 1);
        // Effects recorded while the case was being set up are dropped, so the count covers the
        // vanishing alone: 1 normally, 0 for a type with bit 10 set.
        engine.effects.clear();
        EXPECT_EQ(Run(raider), 0) << k.name;
        EXPECT_EQ(raider->GoldHeld, 0) << k.name;
        EXPECT_EQ(raider->CarryingId, 0) << k.name;
        EXPECT_TRUE(book->IsDead()) << k.name << ": the loot goes with it";
        EXPECT_TRUE(raider->IsDead()) << k.name;
        EXPECT_FALSE(raider->Flags & kCreatureDeadBodyOnDestroy) << k.name;
        EXPECT_EQ(engine.effects.size(), k.effects) << k.name;
        if (k.effects) {
            EXPECT_EQ(engine.effects[0].id, 15);
        }
        // Raider and book are already dead after the handler, so a turn is enough here and Clear
        // is not needed.
        world->Things.ProcessTurn();
    }
}
