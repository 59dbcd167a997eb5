// The temple: the ring of offerings (slots 0, 2, 1, 0, ...), the recipe
// match with its newest-last order and average creature level, the rewards,
// the refused recipe counts, the saved ring's checks, the furniture and the
// handlers.
#include <gtest/gtest.h>

#include "game/creatures/State.h"
#include "game/rooms/RoomRulesTestSupport.h"
#include "game/things/Object.h"
#include "game/world/WorldSacrifice.h"
#include "tests/game/support/MessageTestSupport.h"

namespace {

constexpr uint8_t kTempleType = 13;

// The level defaults to 0 because recipe matching compares only the type and the id. Callers give
// a level where they want to show that it makes no difference.
WorldSacrificeItem Item(int32_t type, uint8_t id, uint8_t level = 0)
{
    return WorldSacrificeItem{type, id, level};
}

// Copies the items in order, so the last one listed is the one compared with the newest offering.
// The count is taken from the list itself. Nothing here checks it against the size of Items, so
// keep to three items at most, the number of slots in the ring. The kind and value are stored as
// given, with a creature's level packed above its type.
WorldSacrifice Recipe(std::initializer_list<WorldSacrificeItem> items, int32_t kind, int32_t value)
{
    WorldSacrifice recipe;
    int32_t i = 0;
    for (const WorldSacrificeItem& item : items)
        recipe.Items[i++] = item;
    recipe.NumberOfItems = i;
    recipe.Reward.Reward = kind;
    recipe.Reward.DataInfo.Data = value;
    return recipe;
}

// Each test starts with a 5 x 5 temple on tiles (2, 2) to (6, 6) and an empty ring. Most tests
// call the room's steps one at a time: AddSacrificeItem fills the ring, MatchSacrificeRecipe
// compares it with a recipe and fills in a reward, ApplySacrifice pays that out and empties the
// ring.
class Temple : public roomrules::RoomRulesFixture {
protected:
    void SetUp() override
    {
        RoomRulesFixture::SetUp();
        DefineRoomType(kTempleType, maptest::kRoomFloor);
        // The types must be defined before a reward or the furnishing can create objects of them.
        // Type 199 is left undefined, and the failed object reward below relies on that.
        DefineObjectType(111);
        DefineObjectType(66);
        DefineObjectType(40);
        world->LevelOptionByte |= 0x02;
        temple = Rect(kTempleType, 2, 2, 6, 6);
    }
    // Room-part bytes as the layout gives them: a bit per neighbour of the
    // same room (N first, clockwise), 255 inside.
    void MarkParts(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        // The position in this table is the bit number, and y grows southwards: bit 0 is north,
        // bit 2 east, bit 4 south and bit 6 west.
        static constexpr int32_t kOffsets[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x) {
                uint8_t mask = 0;
                for (int32_t k = 0; k < 8; ++k) {
                    const int32_t nx = x + kOffsets[k][0];
                    const int32_t ny = y + kOffsets[k][1];
                    // Tiles outside the rectangle leave their bit clear. The corner (2, 2) of the
                    // temple has only its east, south-east and south neighbours, so its mask is 4
                    // + 8 + 16 = 28, while a tile with all eight gets 255.
                    if (nx >= x0 && nx <= x1 && ny >= y0 && ny <= y1)
                        mask = uint8_t(mask | (1 << k));
                }
                At(x, y)->NeighbourMask = mask;
            }
    }
    // Counts through the room's own list of placed objects, so an object that merely lies on a
    // temple tile without being linked there is not counted.
    int32_t Objects(uint8_t type)
    {
        int32_t n = 0;
        WalkTagList<CObject>(temple->ThingList, &CObject::AutoPlacedObjectNode,
                             [&](CObject* o) { n += o->TypeId == type; });
        return n;
    }
    // Both the message id and its first data value must match, since message 71 is used for failed
    // offerings and for rewards alike and only Data1 tells them apart.
    int32_t Told(int32_t id, int32_t data1)
    {
        int32_t n = 0;
        for (const PlayerMessage* m : test::LiveMessages(world->MessageQueue, id))
            n += m->Data1 == data1;
        return n;
    }
    CRoom* temple = nullptr;
};

} // namespace

TEST_F(Temple, ACreatedTempleHasAnEmptyRing)
{
    // Data[18] is the head slot, with 255 standing for no offering yet. Data[19] is the tail slot
    // and Data[20] the length.
    EXPECT_EQ(temple->Data[18], 255);
    EXPECT_EQ(temple->Data[19], 0);
    EXPECT_EQ(temple->GetSacrificeQueueLength(), 0);
    EXPECT_EQ(temple->Functional, 0);
}

TEST_F(Temple, FourOfferingsKeepTheNewestThreeAndATwoItemRecipeMatchesTheNewestLast)
{
    // o1 .. o4 go to slots 0, 2, 1, 0: o4 overwrites o1.
    for (uint8_t id = 1; id <= 4; ++id)
        EXPECT_EQ(temple->AddSacrificeItem(2, id, 0), id < 3 ? id : 3);
    // A slot takes six bytes with the id at offset 4, so slot 2 keeps its id in byte 16 and slot 1
    // in byte 10. The three slots fill bytes 0 to 17, just below the head in byte 18.
    EXPECT_EQ(temple->Data[18], 0) << "head: o4 in slot 0";
    EXPECT_EQ(temple->Data[2 * 6 + 4], 2) << "o2 in slot 2";
    EXPECT_EQ(temple->Data[1 * 6 + 4], 3) << "o3 in slot 1";
    struct Case {
        std::initializer_list<WorldSacrificeItem> items;
        int32_t matches;
    };
    const Case cases[] = {
        {{Item(2, 3), Item(2, 4)}, 1},              // x = o3, y = o4
        {{Item(2, 4), Item(2, 3)}, 0},              // the order counts
        {{Item(2, 2), Item(2, 3), Item(2, 4)}, 1},  // o2, o3, o4
        {{Item(2, 1), Item(2, 3), Item(2, 4)}, 0},  // o1 is gone
        {{Item(1, 3), Item(2, 4)}, 0},              // the kind counts
        {{Item(2, 4, 9)}, 1},                       // the level does not
        {{}, 1},                                    // no items: always
    };
    for (const Case& c : cases) {
        // A new reward for each case, so that a kind left by an earlier match cannot pass for the
        // result of this one.
        SacrificeReward reward;
        EXPECT_EQ(temple->MatchSacrificeRecipe(Recipe(c.items, 3, 100), &reward), c.matches) << c.items.size();
        EXPECT_EQ(reward.Kind, c.matches ? 3 : 0);
    }
}

TEST_F(Temple, ARecipeIsNotTriedAgainstAShorterRingNorWithACountOutsideThree)
{
    // One offering against a recipe of two: both recipe items equal the offering, so only the
    // length of the ring can refuse it.
    temple->AddSacrificeItem(2, 7, 0);
    SacrificeReward reward;
    EXPECT_EQ(temple->MatchSacrificeRecipe(Recipe({Item(2, 7), Item(2, 7)}, 3, 1), &reward), 0);
    for (int32_t count : {-1, 4, 1000}) {
        WorldSacrifice recipe = Recipe({Item(2, 7)}, 3, 1);
        // Overwrites the count of 1 that Recipe has set. The single item would match the ring, so
        // the refusal comes from the count alone.
        recipe.NumberOfItems = count;
        EXPECT_EQ(temple->MatchSacrificeRecipe(recipe, &reward), 0) << count;
    }
}

// The levels 2 and 4 average to 3. The match writes that into bits 16 and up of the value, over
// the creature type, and the new creature is then raised from level 1 to 3.
TEST_F(Temple, ACreatureRewardOfAverageLevelThreeIsRaisedTwice)
{
    temple->AddSacrificeItem(1, kBeast, 2);
    temple->AddSacrificeItem(1, kBeast, 4);
    SacrificeReward reward;
    ASSERT_EQ(temple->MatchSacrificeRecipe(Recipe({Item(1, kBeast), Item(1, kBeast)}, 1, kSoldier), &reward), 1);
    EXPECT_EQ(reward.Value, kSoldier | (3 << 16));
    // A new creature goes to the head of its owner's list. Comparing the head's tag before and
    // after proves that a creature was made and not an older one found.
    const uint16_t before = P(local).ThingsOwnedList[kThingCreature];
    temple->ApplySacrifice(reward);
    CCreature* made = LiveCreatureOfTag(P(local).ThingsOwnedList[kThingCreature]);
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made->TagId, before);
    EXPECT_EQ(made->TypeId, kSoldier);
    EXPECT_EQ(made->Level, 3);
    EXPECT_EQ(made->State.CurrentState, 106);
    EXPECT_EQ(temple->GetSacrificeQueueLength(), 0) << "the next reward needs new offerings";
    EXPECT_EQ(temple->Data[18], 255);
}

// Without creature offerings there is no average, so the level byte of the recipe's value is
// passed on unchanged and is limited only when the creature is made: 0 becomes 1 and 200 becomes
// 10.
TEST_F(Temple, ACreatureRewardWithoutCreatureItemsKeepsTheRecipesLevelWithinOneToTen)
{
    struct Case {
        int32_t levelByte;
        int32_t level;
    };
    for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{5, 5}, Case{200, 10}}) {
        // Needed in every round, because paying out the previous reward emptied the ring and the
        // recipe would no longer match.
        temple->AddSacrificeItem(2, 40, 0);
        SacrificeReward reward;
        ASSERT_EQ(temple->MatchSacrificeRecipe(Recipe({Item(2, 40)}, 1, kSoldier | (c.levelByte << 16)), &reward), 1);
        EXPECT_EQ((reward.Value >> 16) & 255, c.levelByte) << "no creature items: the value stays";
        temple->ApplySacrifice(reward);
        CCreature* made = LiveCreatureOfTag(P(local).ThingsOwnedList[kThingCreature]);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->Level, c.level) << c.levelByte;
    }
}

TEST_F(Temple, GoldAndManaRewardsAndTheirMessage)
{
    // Lifts the limit far above the gain, so that the full 250 can be seen in the player's mana.
    P(local).MaxMana = 100000;
    const int32_t mana = P(local).CurrentMana;
    // The fields are the kind, the value and the number that message 71 carries as its Data1, here
    // 9.
    SacrificeReward reward{4, 250, 9};
    temple->ApplySacrifice(reward);
    EXPECT_EQ(P(local).CurrentMana, mana + 250);
    EXPECT_EQ(Told(71, 9), 1);
    reward = SacrificeReward{7, 1, 0};
    temple->ApplySacrifice(reward);
    EXPECT_EQ(Told(71, 0), 0) << "an unknown kind gives nothing and says nothing";
}

TEST_F(Temple, OnlyATempleTakesOfferings)
{
    CRoom* other = Rect(kLibrary, 8, 2, 9, 3);
    EXPECT_EQ(other->AddSacrificeItem(2, 1, 0), 0);
    SacrificeReward reward;
    // The recipe has no items and so would match a temple's offerings. The 0 therefore comes from
    // the type of the room.
    EXPECT_EQ(other->MatchSacrificeRecipe(Recipe({}, 3, 1), &reward), 0);
    EXPECT_EQ(other->OfferSacrifice(2, 1, 0), 0);
    EXPECT_EQ(Told(71, 1), 0);
}

TEST_F(Temple, AnOfferingWithoutAMatchTellsTheOwner)
{
    EXPECT_EQ(temple->OfferSacrifice(2, 40, 0), 0);
    EXPECT_EQ(Told(71, 1), 1);
    // An offering that matches nothing stays in the ring, where it can still count towards a later
    // recipe.
    EXPECT_EQ(temple->GetSacrificeQueueLength(), 1);
}

TEST_F(Temple, ASavedRingOutOfRangeIsRefused)
{
    struct Case {
        uint8_t head, tail, length;
        int32_t ok;
    };
    // The head may be 0 to 2, or 255 for an empty ring. The tail may be 0 to 2 but not 255, and
    // the length at most 3. Each refused case breaks just one of these limits.
    const Case cases[] = {{255, 0, 0, 1}, {2, 1, 3, 1}, {3, 0, 1, 0}, {254, 0, 1, 0},
                          {0, 3, 1, 0},   {0, 2, 4, 0}, {0, 255, 1, 0}};
    for (const Case& c : cases) {
        temple->Data[18] = c.head;
        temple->Data[19] = c.tail;
        temple->Data[20] = c.length;
        EXPECT_EQ(temple->CheckTempleData(), c.ok) << int(c.head) << " " << int(c.tail) << " " << int(c.length);
    }
}

TEST_F(Temple, FurnishingPutsACandlestickInEachOuterCornerAndOneHand)
{
    // The masks have to be set before furnishing, which picks its tiles by them. The tiles (3, 3)
    // to (5, 5) get 255 and are the interior, and only the middle one has interior on all eight
    // sides.
    MarkParts(2, 2, 6, 6);
    temple->FurnishTemple();
    EXPECT_EQ(Objects(111), 4);
    EXPECT_EQ(Objects(66), 1) << "(4, 4) alone has eight interior neighbours";
    EXPECT_EQ(temple->Functional, 1);
    EXPECT_EQ(temple->GetTempleInterior(), 1);
    WalkTagList<CObject>(temple->ThingList, &CObject::AutoPlacedObjectNode, [&](CObject* o) {
        if (o->TypeId == 66) {
            EXPECT_EQ(TileOf(o->Position), std::make_pair(4, 4));
        }
    });
}

TEST_F(Temple, ATempleWithoutInteriorIsNotFunctional)
{
    CRoom* thin = Rect(kTempleType, 8, 2, 12, 2);
    // 0x44 sets bits 2 and 6, east and west only. In a row one tile wide no mask reaches 255, so
    // there is no interior.
    for (int32_t x = 8; x <= 12; ++x)
        At(x, 2)->NeighbourMask = 0x44;
    thin->FurnishTemple();
    EXPECT_EQ(thin->Functional, 0);
}

TEST_F(Temple, AChangedTempleSendsItsCreaturesToStartAgain)
{
    CCreature* a = Creature(kSoldier, local, 3, 3);
    // The creature has to be in the room's own list, since standing on a temple tile does not by
    // itself make it one of the temple's creatures.
    ASSERT_EQ(temple->AddCreature(a), 1);
    temple->OnChangeSize();
    EXPECT_EQ(a->State.CurrentState, 107);
}

TEST_F(Temple, AnObjectRewardIsTheNeutralPlayersAndAFailedOneLeavesTheRingEmpty)
{
    const uint16_t before = P(neutral).ThingsOwnedList[kThingObject];
    temple->AddSacrificeItem(2, 40, 0);
    temple->ApplySacrifice(SacrificeReward{2, 40, 0});
    CObject* made = LiveObjectOfTag(P(neutral).ThingsOwnedList[kThingObject]);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made->TagId, before);
    EXPECT_EQ(made->TypeId, 40);
    EXPECT_EQ(temple->GetSacrificeQueueLength(), 0);
    // The ring is filled again so that the empty ring checked below is the work of the failed
    // reward and not left over from the first one.
    temple->AddSacrificeItem(2, 40, 0);
    temple->ApplySacrifice(SacrificeReward{2, 199, 0});   // a type the world does not have
    EXPECT_EQ(temple->GetSacrificeQueueLength(), 0);
}
