// The graveyard: decomposition of the bodies it keeps, the limit and the
// raising of its creatures, its graves, the adoption of bodies and its
// handlers.
#include <gtest/gtest.h>

#include <vector>

#include "game/creatures/CreatureTypeData.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/support/MessageTestSupport.h"
#include "game/rooms/RoomRulesTestSupport.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"

namespace {

// The fixture builds graveyards of a chosen capacity and gives them bodies, either linked into the
// room or rotting there for a single call. A rotted body adds its type's value to the room's
// store. Once the store meets the threshold and the player is below the limit, a creature rises
// and the store starts again from zero. The helpers read that store and list the risen creatures,
// so both ends of the path can be checked.
class Graveyard : public roomrules::RoomRulesFixture {
protected:
    static constexpr uint8_t kGrave = 75;
    static constexpr uint8_t kRisen = 5;   // the graveyard's creature type, type flag bit 23
    void SetUp() override
    {
        RoomRulesFixture::SetUp();
        DefineObjectType(kGrave).Health = 100;
        CreatureTypeData& risen = DefineCreatureType(kRisen);
        risen.MaxHealth = 100;
        risen.RoomValue = 1;
        risen.TypeFlags = 1u << 23;
            // The room type's byte names the creature type that rises; with 0 nothing can.
            world->GetRoomType(kGraveyard)->FurtherByte = kRisen;
        // A soldier's body is worth 40 and the threshold in variable 25 is 100, so two bodies (80)
        // fall short and a third (120) passes it.
        world->GetCreatureType(kSoldier)->Property86 = 40;
        GetGlobalVariables()->SetValue(25, 100);
    }
    CRoom* Yard(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t capacity = 10)
    {
        CRoom* room = Rect(kGraveyard, x0, y0, x1, y1);
        // The capacity is written over whatever the tiles gave, because it serves as the limit on
        // risen creatures and the tests need exact values.
        room->TotalCapacity = capacity;
        return room;
    }
    void Interior(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                MarkInterior(x, y);
    }
    CDeadBody* KeptBody(CRoom* room, uint8_t type, int32_t tileX, int32_t tileY, uint8_t level = 1)
    {
        CDeadBody* body = Body(type, Centre(tileX), Centre(tileY));
        body->Level = level;
        // Linking the body through the room makes it count against the yard's capacity, and lets
        // its later destruction feed the store.
        EXPECT_EQ(room->AddDeadBody(body), 1);
        return body;
    }
    std::vector<CCreature*> CreaturesOf(uint8_t type)
    {
        std::vector<CCreature*> out;
        // This walks the world's list of creatures without looking at their health, so one that is
        // dead but not yet destroyed is still returned.
        WalkTagList<CThing>(world->Things.GetListHead(kThingCreature), &CThing::TypeNode, [&](CThing* thing) {
            CCreature* creature = dynamic_cast<CCreature*>(thing);
            if (creature && creature->TypeData && creature->TypeData->TypeId == type)
                out.push_back(creature);
        });
        return out;
    }
    // The store is the first 32 bits of the room data. It is read as unsigned, since a nearly full
    // store would otherwise compare as a negative number.
    uint32_t Store(const CRoom* room) { return uint32_t(room->GetData32(0)); }
    // A body that rots away while it lies in the yard without taking its
    // capacity (so that a capacity of 0 can be tried).
    void RotIn(CRoom* yard, uint8_t type, uint8_t level = 1)
    {
        CDeadBody* body = Body(type, Centre(2), Centre(2));
        body->Level = level;
        body->RoomId = yard->TagId;
        yard->DecomposeBody(body);
        // The body leaves the yard before it is destroyed. Destroying a body that still belongs to
        // a graveyard decomposes it, which would add its value a second time.
        body->RoomId = 0;
        world->Things.DestroyDeadBody(body->TagId);
    }
};

} // namespace

TEST_F(Graveyard, ABodyAddsItsTypesDecompositionScaledByLevelAndNeverAbove65534)
{
    CRoom* yard = Yard(1, 1, 3, 3, 0);   // capacity 0: nobody rises, the store keeps growing
    // The table starts at level 2, so entry 0 is level 2, and level 1 uses the plain value. The
    // entry is a percentage of that value: 40 at 250 gives 100.
    GetGlobalVariables()->LevelPercentages[kLevelTableProperty86][0] = 250;    // level 2
    GetGlobalVariables()->LevelPercentages[kLevelTableProperty86][1] = -50;    // level 3
    struct Case {
        uint16_t value;
        uint8_t level;
        uint32_t added;
    } cases[] = {{40, 1, 40}, {40, 2, 100}, {40000, 1, 40000}, {40000, 2, 65534}, {40, 3, 0}, {1, 4, 1}};
    uint32_t expected = 0;
    for (const Case& c : cases) {
        world->GetCreatureType(kSoldier)->Property86 = c.value;
        RotIn(yard, kSoldier, c.level);
        // The sum runs 40, 140, 40140, 105674, 105674, 105675. It is past the threshold from the
        // second body on, so only the capacity of 0 keeps it from being reset.
        expected += c.added;
        EXPECT_EQ(Store(yard), expected) << c.value << " at level " << int(c.level);
    }
    EXPECT_TRUE(CreaturesOf(kRisen).empty()) << "a capacity of 0 never raises";
}

TEST_F(Graveyard, TheStoreSaturatesInsteadOfWrapping)
{
    CRoom* yard = Yard(1, 1, 3, 3, 0);
    // This is 255 below the largest 32-bit value, so adding 60000 would wrap to a small number if
    // the sum weren't held at the top.
    yard->SetData32(0, int32_t(0xFFFFFF00u));
    world->GetCreatureType(kSoldier)->Property86 = 60000;
    RotIn(yard, kSoldier);
    EXPECT_EQ(Store(yard), 0xFFFFFFFFu);
}

TEST_F(Graveyard, ABodyThatRotsAwayInTheYardRaisesACreatureOnceTheThresholdIsMet)
{
    CRoom* yard = Yard(1, 1, 3, 3);
    CDeadBody* first = KeptBody(yard, kSoldier, 1, 1);
    CDeadBody* second = KeptBody(yard, kSoldier, 2, 1);
    CDeadBody* third = KeptBody(yard, kSoldier, 3, 1);
    world->Things.DestroyDeadBody(first->TagId);
    world->Things.DestroyDeadBody(second->TagId);
    EXPECT_EQ(Store(yard), 80u);
    EXPECT_TRUE(CreaturesOf(kRisen).empty());
    world->Things.DestroyDeadBody(third->TagId);
    // The surplus of 20 is not carried over: the store goes to 0, not to 120 - 100.
    EXPECT_EQ(Store(yard), 0u) << "120 >= 100: the store starts again";
    const std::vector<CCreature*> risen = CreaturesOf(kRisen);
    ASSERT_EQ(risen.size(), 1u);
    EXPECT_EQ(risen[0]->PlayerId, local);
    EXPECT_EQ(risen[0]->State.CurrentState, 198);
    // Each destroyed body gives back the room it took, so nothing remains in use after the third.
    EXPECT_EQ(yard->UsedDeadBodyCapacity, 0);
    // Raising sends a single message 72, whose first value is the new creature's tag.
    ASSERT_EQ(test::LiveMessages(world->MessageQueue, 72).size(), 1u);
    EXPECT_EQ(test::FirstMessage(world->MessageQueue, 72)->Data1, risen[0]->TagId);
}

TEST_F(Graveyard, ARoomTypeWithoutACreatureTypeResetsTheStoreButRaisesNothing)
{
    world->GetRoomType(kGraveyard)->FurtherByte = 0;
    CRoom* yard = Yard(1, 1, 3, 3);
    // One body worth 150 meets the threshold alone, so the emptied store shows that the raise was
    // reached even though no creature came of it.
    world->GetCreatureType(kSoldier)->Property86 = 150;
    world->Things.DestroyDeadBody(KeptBody(yard, kSoldier, 1, 1)->TagId);
    EXPECT_EQ(Store(yard), 0u);
    EXPECT_TRUE(CreaturesOf(kRisen).empty());
}

TEST_F(Graveyard, TheLimitIsTheSummedCapacityOfThePlayersGraveyards)
{
    CRoom* a = Yard(1, 1, 2, 2, 1);
    CRoom* b = Yard(5, 1, 6, 2, 1);
    // The limit is 1 + 1 = 2, and the player's living creatures of the risen type must be strictly
    // fewer.
    EXPECT_EQ(P(local).CanRaiseGraveyardCreature(), 1);
    CCreature* one = Creature(kRisen, local, 8, 8);
    EXPECT_EQ(P(local).CanRaiseGraveyardCreature(), 1) << "1 < 2";
    Creature(kRisen, local, 9, 8);
    EXPECT_EQ(P(local).CanRaiseGraveyardCreature(), 0) << "2 < 2 fails";
    Creature(kSoldier, local, 10, 8);
    Creature(kRisen, enemy, 11, 8);
    b->TotalCapacity = 3;
    EXPECT_EQ(P(local).CanRaiseGraveyardCreature(), 1) << "others' creatures and other types do not count";
    // The limit is 2 again with two creatures made, so the permission below can only come from the
    // dead one being left out: 1 < 2.
    b->TotalCapacity = 1;
    one->Health = 0;
    EXPECT_EQ(P(local).CanRaiseGraveyardCreature(), 1) << "a dead creature does not count";
    a->TotalCapacity = 0;
    b->TotalCapacity = 0;
    // The enemy owns no graveyard, so its limit is 0, and its one creature can't be below that.
    EXPECT_EQ(P(enemy).CanRaiseGraveyardCreature(), 0);
}

TEST_F(Graveyard, AtTheLimitTheStoreKeepsGrowingAndRaisesAtOnceWhenACreatureIsLost)
{
    CRoom* yard = Yard(1, 1, 3, 3, 1);
    CCreature* held = Creature(kRisen, local, 8, 8);
    world->GetCreatureType(kSoldier)->Property86 = 150;
    // 150 is above the threshold of 100, but one creature against a capacity of 1 leaves no place,
    // so the store is kept instead of being reset.
    RotIn(yard, kSoldier);
    EXPECT_EQ(Store(yard), 150u);
    EXPECT_EQ(CreaturesOf(kRisen).size(), 1u);
    held->Health = 0;
    // A body worth only 1 is far too little by itself. That a creature rises at once shows that
    // the 150 were still there, making 151.
    world->GetCreatureType(kSoldier)->Property86 = 1;
    RotIn(yard, kSoldier);
    EXPECT_EQ(Store(yard), 0u);
    // The two are the dead creature, which is still in the world's list, and the one that just
    // rose.
    EXPECT_EQ(CreaturesOf(kRisen).size(), 2u);
}

TEST_F(Graveyard, ACreatureRisesAtTheDrawnGraveOrAtARandomTileWithoutGraves)
{
    CRoom* yard = Yard(1, 1, 5, 3);
    std::vector<CObject*> graves;
    for (int32_t x : {1, 3, 5}) {
        CObject* grave = nullptr;
        ASSERT_TRUE(world->Things.CreateObject(kGrave, local, CFixedVector{Centre(x), Centre(2), 3584}, &grave));
        yard->AddAutoPlacedObject(grave);
        graves.push_back(grave);
    }
    // The list holds the newest first.
    uint32_t seed = world->GameSeed;
    // The draw is made on a copy of the world's seed, so it foretells the grave without disturbing
    // the game. It holds as long as choosing the grave is the first draw the raise makes.
    const uint32_t r = Random(3, &seed, "test", 0);
    yard->RaiseGraveyardCreature();
    std::vector<CCreature*> risen = CreaturesOf(kRisen);
    ASSERT_EQ(risen.size(), 1u);
    std::vector<CObject*> inListOrder(graves.rbegin(), graves.rend());
    EXPECT_EQ(risen[0]->Position.x, inListOrder[r]->Position.x);
    EXPECT_EQ(risen[0]->Position.y, inListOrder[r]->Position.y);

    CRoom* bare = Yard(8, 8, 9, 9);
    bare->RaiseGraveyardCreature();
    risen = CreaturesOf(kRisen);
    ASSERT_EQ(risen.size(), 2u);
    // The first yard ends at column 5 and the bare one starts at column 8, so the column tells
    // which yard a creature rose from, whatever the order of the list.
    const CCreature* fromBare = (risen[0]->Position.x >> 12) >= 8 ? risen[0] : risen[1];
    EXPECT_GE(fromBare->Position.x >> 12, 8);
    // Masking with 4095 leaves the offset within the tile, and 2048 is half its width.
    EXPECT_EQ(fromBare->Position.x & 4095, 2048) << "a tile centre";
}

TEST_F(Graveyard, GravesStandOnlyWhereAllEightNeighboursAreInteriorAndOnePerTenTiles)
{
    CRoom* small = Yard(1, 1, 3, 3);
    Interior(1, 1, 3, 3);
    small->FurnishGraveyard();
    // 9 / 10 gives 0 graves. The search below does find a place, so it is the size and not the
    // lack of a spot that keeps this yard bare.
    EXPECT_EQ(small->ThingList, 0) << "9 tiles: no grave";
    CFixedVector spot{};
    ASSERT_EQ(small->FindGraveSpot(spot), 1) << "the centre tile qualifies";
    EXPECT_EQ(spot.x, Centre(2));
    EXPECT_EQ(spot.y, Centre(2));

    CRoom* big = Yard(6, 1, 10, 5);   // 25 tiles: two graves
    Interior(6, 1, 10, 5);
    big->FurnishGraveyard();
    int32_t graves = 0;
    WalkTagList<CObject>(big->ThingList, &CObject::AutoPlacedObjectNode, [&](CObject* grave) {
        ++graves;
        EXPECT_EQ(grave->TypeId, kGrave);
        EXPECT_EQ(grave->AutoPlaced, 1);
        EXPECT_EQ(grave->RenderInfo.Scale, 512);
        // In a yard from (6, 1) to (10, 5) only the tiles (7, 2) to (9, 4) have all eight
        // neighbours inside, so a grave on the rim would be wrong.
        const int32_t x = grave->Position.x >> 12;
        const int32_t y = grave->Position.y >> 12;
        EXPECT_TRUE(x >= 7 && x <= 9 && y >= 2 && y <= 4) << x << "," << y;
    });
    EXPECT_GE(graves, 1);
    EXPECT_LE(graves, 2);

    CRoom* edge = Yard(1, 6, 3, 8);
    Interior(1, 6, 3, 8);
    // The middle tile (2, 7) is the only candidate in a 3 x 3 yard, so spoiling a single corner
    // leaves no spot at all.
    At(3, 8)->NeighbourMask = 0;   // one neighbour not interior
    EXPECT_EQ(edge->FindGraveSpot(spot), 0);
}

TEST_F(Graveyard, AGrowingYardTakesInOtherPlayersLooseBodiesButNotItsOwnersOrDraggedOnes)
{
    CRoom* yard = Yard(1, 1, 3, 3);
    CDeadBody* loose = Body(kSoldier, Centre(1), Centre(1));
    CDeadBody* mine = Body(kSoldier, Centre(2), Centre(1));
    mine->SetOwner(local);
    CDeadBody* dragged = Body(kSoldier, Centre(3), Centre(1));
    // Being dragged keeps a body from being adopted even though it lies on the yard's tile; its
    // owner and room must stay as they were.
    dragged->StartBeingDragged();
    yard->OnGraveyardChangeSize();
    EXPECT_EQ(loose->RoomId, yard->TagId);
    EXPECT_EQ(loose->PlayerId, local);
    EXPECT_EQ(mine->RoomId, 0) << "the owner's own body stays as it is";
    EXPECT_EQ(dragged->PlayerId, local);
    EXPECT_EQ(dragged->RoomId, 0);
    EXPECT_EQ(yard->Functional, 0) << "no interior tile";
    // A single interior tile is enough to make the yard functional, but the change is only seen
    // when the size handler runs again.
    MarkInterior(2, 2);
    yard->OnGraveyardChangeSize();
    EXPECT_EQ(yard->Functional, 1);
}

TEST_F(Graveyard, ANewOwnerKeepsTheBodiesAndAReleaseGivesThemToTheNeutralPlayer)
{
    CRoom* yard = Yard(1, 1, 3, 3);
    CDeadBody* a = KeptBody(yard, kSoldier, 1, 1);
    CDeadBody* b = KeptBody(yard, kSoldier, 2, 1);
    yard->SetData32(0, 77);
    yard->ChangeOwner(enemy);
    EXPECT_EQ(a->PlayerId, enemy);
    EXPECT_EQ(b->PlayerId, enemy);
    EXPECT_EQ(a->RoomId, yard->TagId);
    // Each kept body takes 2 of the capacity, so two bodies must still account for 4 after the
    // change of owner, neither lost nor counted twice.
    EXPECT_EQ(yard->UsedDeadBodyCapacity, 2 * 2);
    EXPECT_EQ(Store(yard), 77u) << "a change of owner keeps the store";
    // A release undoes the adoption completely: the list is emptied, each body loses its room, and
    // the capacity in use returns to 0.
    yard->ReleaseGraveyardBodies();
    EXPECT_EQ(yard->DeadBodyList, 0);
    EXPECT_EQ(a->PlayerId, neutral);
    EXPECT_EQ(a->RoomId, 0);
    EXPECT_EQ(yard->UsedDeadBodyCapacity, 0);
}

TEST_F(Graveyard, TheAmbientEffectComesEveryTurnsPerSecondPlusOneTurns)
{
    CRoom* yard = Yard(1, 1, 3, 3);
    world->GetRoomType(kGraveyard)->EffectIds[0] = 77;
    int32_t created = 0;
    for (int32_t turn = 0; turn < 15; ++turn) {
        // The effect is noticed through its random draws. A turn that draws from the world's seed
        // counts as one that created it, so no effect has to be recorded.
        DrawCounter draws(&world->GameSeed);
        EXPECT_EQ(yard->ProcessGraveyardTurn(), 1);
        created += draws.Total() > 0 ? 1 : 0;
    }
    // The countdown in byte 4 starts at 0, so turn 0 fires and loads 4. Turns 1 to 4 bring it back
    // to 0 and turn 5 fires again, a period of five.
    EXPECT_EQ(created, 3) << "turns 0, 5 and 10";
    EXPECT_EQ(yard->Data[4], 0) << "reloaded with 4 at turn 10, four turns later 0";
}

TEST_F(Graveyard, AGraveSpotIsDrawnFromTheWorldsSeedInPlayButNotWhileASavedGameIsRead)
{
    // A saved game's read furnishes the yard again; a draw there would put
    // the world's seed of the game read back out of step with the game that
    // saved it.
    CRoom* big = Yard(6, 1, 10, 5);
    Interior(6, 1, 10, 5);
    const struct {
        bool reading;
        bool draws;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.reading);
        // The other status bits are kept, as only the reading flag is switched between the two
        // cases.
        if (k.reading)
            world->Status |= kWorldReadingSavedGame;
        else
            world->Status = uint8_t(world->Status & ~kWorldReadingSavedGame);
        const uint32_t seed = world->GameSeed;
        CFixedVector spot{};
        ASSERT_EQ(big->FindGraveSpot(spot), 1);
        // A draw moves the seed on, so an unchanged seed proves that the search made none.
        EXPECT_EQ(world->GameSeed != seed, k.draws);
        if (k.reading) {
            // The first spot of the room's chain.
            EXPECT_EQ(spot.x, Centre(7));
            EXPECT_EQ(spot.y, Centre(2));
        }
    }
    // The last case leaves the reading flag set, so it is cleared before the world is torn down.
    world->Status = uint8_t(world->Status & ~kWorldReadingSavedGame);
}
