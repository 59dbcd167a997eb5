// A player's room searches: counts and areas, the strict nearer-than rule
// (ties to the earlier room in the list), the space, reachability and
// compatibility tests, the random picks with their one draw (none without
// a candidate, bridges in the whole-list pick), the spare lair space and
// the round-up into state 158.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/rooms/GoldRoomTestSupport.h"
#include "library/Random.h"
#include "game/things/ObjectTypeData.h"

namespace {

using namespace goldtest;

constexpr uint8_t kSearchLair = 2;
constexpr uint8_t kSearchBridge = 8;
constexpr uint8_t kSearchPrison = 11;
constexpr uint8_t kSearchFlagged = 13;
constexpr uint8_t kSearchSeeker = 4;      // cannot share a room with a marked creature
constexpr uint8_t kSearchMarked = 5;
constexpr uint8_t kSearchLairObject = 40;

// The number of draws between two values of a seed (at most 16).
int32_t DrawsBetween(uint32_t before, uint32_t after)
{
    // Replays the generator from the first value and counts the steps until it meets the second;
    // an unchanged seed gives 0. The multiplier is 1 above a multiple of 4 and the increment is
    // odd, so the sequence runs through all 32-bit values before it repeats, and a count found
    // here cannot stand for a different small number of draws.
    for (int32_t n = 0; n <= 16; ++n) {
        if (before == after)
            return n;
        // These constants must equal those of the library's own step, otherwise even a single draw
        // would end in -1. The unsigned product wraps modulo 2^32, on which the replay relies.
        before = before * 1664525u + 1013904223u;
    }
    // More than 16 steps, or a seed set by other means; -1 equals no count the tests expect, so
    // the comparison fails.
    return -1;
}

// Adds a bridge, a prison and a flagged room type and a pair of creature types that cannot share a
// room to the gold fixture. Tile builds the small rooms the searches choose from, and Draws
// measures the random numbers a call takes by comparing the seed before and after it.
class PlayerRoomSearch : public GoldFixture {
protected:
    void SetUp() override
    {
        GoldFixture::SetUp();
        using namespace maptest;
        DefineRoomType(kSearchBridge, kRoomFloor);
        DefineRoomType(kSearchPrison, kRoomFloor);
        DefineRoomType(kSearchFlagged, kRoomFloor, 0x80);
        for (uint8_t id : {kSearchSeeker, kSearchMarked}) {
            CreatureTypeData& type = DefineCreatureType(id);
            type.MaxHealth = 100;
            type.Width = 400;
            type.Height = 1000;
        }
        // The two flags work as a pair: in the best-room test the seeker is the creature that
        // searches and the marked one is the occupant it avoids. The assignment replaces all the
        // type's flags.
        world->GetCreatureType(kSearchSeeker)->TypeFlags = CCreature::kTypeIncompatibleSeeker;
        world->GetCreatureType(kSearchMarked)->TypeFlags = CCreature::kTypeIncompatibleMark;
        world->GameSeed = 12345;
    }
    // A one-tile room of a type on (x, y) with free space for 10 units.
    CRoom* Tile(uint8_t type, int32_t x, int32_t y, uint16_t owner = 0)
    {
        CRoom* room = Build(type, x, y, x, y, owner);
        // Written over whatever Build worked out, so that the space tests depend on plain numbers:
        // a room with 3 used has 7 left.
        room->TotalCapacity = 10;
        room->UsedCapacity = 0;
        // Build leaves NumberOfRooms alone, and ChooseRandomRoom draws its index below that
        // number, so the count is kept up here. Only the local player's rooms count; for another
        // owner the change is 0.
        Local().ChangeRoomCount(owner == 0 || owner == local ? 1 : 0);
        return room;
    }
    static CFixedVector Point(int32_t x, int32_t y) { return CFixedVector{Centre(x), Centre(y), 0}; }
    int32_t Draws(const std::function<void()>& call)
    {
        const uint32_t before = world->GameSeed;
        call();
        return DrawsBetween(before, world->GameSeed);
    }
    // Puts the creature in the room by hand: it heads the room's occupant list and carries the
    // room's tag. Both ends must agree, and a test that uses this clears both again before it
    // ends, which works because each room here gets a single occupant.
    void LinkOccupant(CRoom* room, CCreature* creature)
    {
        InsertTagListHead(room->CreatureList, creature, &CCreature::RoomNode);
        creature->RoomId = room->TagId;
    }
};

TEST_F(PlayerRoomSearch, APlayerWithoutRoomsFindsNothingCountsZeroAndDrawsNothing)
{
    CPlayer& p = Local();
    // Serves only as an address to compare with and is not dereferenced. A null start value could
    // not tell a search that leaves the result alone from one that clears it.
    CRoom* sentinel = reinterpret_cast<CRoom*>(&p);   // left as it was
    CRoom* out = sentinel;
    const CFixedVector at = Point(5, 5);
    const uint32_t seed = world->GameSeed;
    EXPECT_EQ(p.GetNumberOfRoomsOfType(kTreasury), 0);
    EXPECT_EQ(p.CountRoomsOfType(kTreasury), 0);
    EXPECT_EQ(p.GetRoomAreaOfType(kTreasury), 0);
    EXPECT_EQ(p.FindNearestRoom(at, &out), 0);
    EXPECT_EQ(p.FindNearestFlaggedRoom(at, &out), 0);
    EXPECT_EQ(p.FindNearestRoomOfType(kTreasury, at, &out, 0), 0);
    EXPECT_EQ(p.FindNearestRoomOfTypeWithSpace(kTreasury, 1, at, &out), 0);
    EXPECT_EQ(p.FindNearestReachableRoomWithSpace(nullptr, kTreasury, 1, at, &out, 0), 0);
    EXPECT_EQ(p.FindNearestReachableRoomOfType(nullptr, kTreasury, at, &out, 0), 0);
    EXPECT_EQ(p.FindNearestTreasuryWithGold(at, &out), 0);
    EXPECT_EQ(p.FindNearestRoomOfTypeWithCapacity(kTreasury, 0, at, &out), 0);
    EXPECT_EQ(p.FindBestRoomForCreature(kTreasury, 1, at, &out, nullptr), 0);
    EXPECT_EQ(p.ChooseRandomRoom(&out), 0);
    EXPECT_EQ(p.ChooseRandomRoomOfType(kTreasury, &out), 0);
    EXPECT_EQ(p.ChooseRandomRoomOfTypeWithSpace(kTreasury, 1, &out), 0);
    EXPECT_EQ(p.ChooseRandomWorkRoomOfType(kTreasury, 1, &out), 0);
    EXPECT_EQ(p.GetSpareLairCapacity(), 0);
    EXPECT_EQ(out, sentinel);
    EXPECT_EQ(world->GameSeed, seed) << "no draw without a candidate";
}

TEST_F(PlayerRoomSearch, CountsAndAreaByType)
{
    Build(kTreasury, 2, 2, 4, 3);    // 6 tiles
    Build(kTreasury, 8, 2, 8, 2);    // 1
    Build(kLair, 12, 2, 13, 2);      // 2
    CPlayer& p = Local();
    EXPECT_EQ(p.GetNumberOfRoomsOfType(kTreasury), 2);
    EXPECT_EQ(p.CountRoomsOfType(kTreasury), 2);
    EXPECT_EQ(p.GetRoomAreaOfType(kTreasury), 7);
    EXPECT_EQ(p.GetRoomAreaOfType(kLair), 2);
    EXPECT_EQ(p.GetNumberOfRoomsOfType(kHeart), 0);
}

// The nearest-room searches, each with two rooms equally near the point
// (the earlier in the list wins) and a third farther one.
TEST_F(PlayerRoomSearch, EquallyNearRoomsGoToTheEarlierInTheList)
{
    // The newest room heads the list: build the far one first, then the
    // two at distance 3 (left, then right, so right is first in the list).
    CRoom* far = Tile(kTreasury, 10, 12);
    CRoom* left = Tile(kTreasury, 2, 5);
    CRoom* right = Tile(kTreasury, 8, 5);
    // The searches do not all measure from the same position, so the navigation point and the
    // centre are both set to the first tile; a difference in one of them would break the tie.
    for (CRoom* room : {far, left, right}) {
        room->NavigationPos[0] = room->FirstSlab[0];
        room->NavigationPos[1] = room->FirstSlab[1];
        room->CentrePos[0] = room->FirstSlab[0];
        room->CentrePos[1] = room->FirstSlab[1];
        room->SetGoldTally(5);
        room->UsedCapacity = 3;
    }
    ASSERT_EQ(Local().RoomList, right->TagId);
    const CFixedVector at = Point(5, 5);
    CPlayer& p = Local();
    CRoom* out = nullptr;
    struct Case {
        const char* name;
        std::function<int32_t()> search;
    } cases[] = {
        {"FindNearestRoom", [&] { return p.FindNearestRoom(at, &out); }},
        {"FindNearestRoomOfType", [&] { return p.FindNearestRoomOfType(kTreasury, at, &out, 0); }},
        {"all players", [&] { return p.FindNearestRoomOfType(kTreasury, at, &out, 1); }},
        {"WithSpace", [&] { return p.FindNearestRoomOfTypeWithSpace(kTreasury, 7, at, &out); }},
        {"TreasuryWithGold", [&] { return p.FindNearestTreasuryWithGold(at, &out); }},
        {"WithCapacity", [&] { return p.FindNearestRoomOfTypeWithCapacity(kTreasury, 3, at, &out); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each search, as otherwise the answer of the one before would pass for this
        // one's.
        out = nullptr;
        EXPECT_EQ(c.search(), 1);
        // Right is met first and left is equally near. A comparison that accepted equal distances
        // would have ended with left.
        EXPECT_EQ(out, right);
    }
    // Past each one's limit only the tests decide: no space for 8, none
    // with 4 used, no gold.
    out = nullptr;
    // Each room has 10 - 3 = 7 units free, so 7 was found above and 8 fits nowhere. The capacity
    // search compares with the used amount instead: 3 is met, 4 is not.
    EXPECT_EQ(p.FindNearestRoomOfTypeWithSpace(kTreasury, 8, at, &out), 0);
    EXPECT_EQ(p.FindNearestRoomOfTypeWithCapacity(kTreasury, 4, at, &out), 0);
    right->SetGoldTally(0);
    EXPECT_EQ(p.FindNearestTreasuryWithGold(at, &out), 1);
    EXPECT_EQ(out, left);
}

TEST_F(PlayerRoomSearch, TheWholeListSearchSkipsBridgesAndTheFlaggedSearchMeasuresFromTheCentre)
{
    CRoom* lair = Tile(kSearchLair, 10, 5);
    CRoom* bridge = Tile(kSearchBridge, 5, 5);
    CRoom* flagged = Tile(kSearchFlagged, 14, 14);
    // Had the whole-list search measured from the centre, this room at 1 tile would beat the lair
    // at 5; its first tile is 9 columns and 9 rows off.
    flagged->CentrePos[0] = 6;   // its centre lies beside the point
    flagged->CentrePos[1] = 5;
    (void)bridge;
    CRoom* out = nullptr;
    EXPECT_EQ(Local().FindNearestRoom(Point(5, 5), &out), 1);
    EXPECT_EQ(out, lair) << "the bridge under the point is no answer; the flagged room's first tile is farther";
    EXPECT_EQ(Local().FindNearestFlaggedRoom(Point(5, 5), &out), 1);
    EXPECT_EQ(out, flagged);
}

TEST_F(PlayerRoomSearch, TheAllPlayersSearchTakesEveryLivePlayersRooms)
{
    CRoom* own = Tile(kTreasury, 2, 2);
    // One tile from the point on each axis, against five for the own room: the search over all
    // players must prefer it, and the own search must not see it.
    CRoom* theirs = Tile(kTreasury, 6, 6, enemy);
    CRoom* out = nullptr;
    EXPECT_EQ(Local().FindNearestRoomOfType(kTreasury, Point(7, 7), &out, 0), 1);
    EXPECT_EQ(out, own);
    EXPECT_EQ(Local().FindNearestRoomOfType(kTreasury, Point(7, 7), &out, 1), 1);
    EXPECT_EQ(out, theirs);
    EXPECT_EQ(Local().FindNearestRoomOfType(kTreasury, Point(7, 7)), own) << "the pointer form: own rooms";
}

TEST_F(PlayerRoomSearch, APrisonWithoutActivationIsNoAnswerOfTheReachableSearches)
{
    CRoom* prison = Tile(kSearchPrison, 8, 5);
    prison->NavigationPos[0] = 8;
    prison->NavigationPos[1] = 5;
    // The safe capacity takes the place of the room's total of 10: 4 - 2 used leaves 2, so a
    // request for 2 succeeds and one for 3 fails although 10 - 2 would leave 8.
    prison->Data[2] = 4;   // SafeCreatureCapacity 4
    prison->UsedCapacity = 2;
    prison->SetActivated(0);   // a one-tile prison switches its lever on when built
    CCreature* walker = AddCreature(kSearchMarked, local, Centre(3), Centre(5));
    ASSERT_NE(walker, nullptr);
    CRoom* out = nullptr;
    const CFixedVector at = Point(3, 5);
    EXPECT_EQ(Local().FindNearestRoomOfTypeWithSpace(kSearchPrison, 2, at, &out), 1);
    EXPECT_EQ(out, prison);
    EXPECT_EQ(Local().FindNearestRoomOfTypeWithSpace(kSearchPrison, 3, at, &out), 0) << "the safe capacity";
    out = nullptr;
    // One unit would fit, so the refusal comes from the missing activation and not from space;
    // switching it on below is the only change before the same call succeeds.
    EXPECT_EQ(Local().FindNearestReachableRoomWithSpace(walker, kSearchPrison, 1, at, &out, 0), 0);
    EXPECT_EQ(Local().FindNearestReachableRoomOfType(walker, kSearchPrison, at, &out, 0), 0);
    prison->SetActivated(1);
    EXPECT_EQ(Local().FindNearestReachableRoomWithSpace(walker, kSearchPrison, 1, at, &out, 0), 1);
    EXPECT_EQ(out, prison);
    out = nullptr;
    EXPECT_EQ(Local().FindNearestReachableRoomOfType(walker, kSearchPrison, at, &out, 0), 1);
    EXPECT_EQ(out, prison);
}

TEST_F(PlayerRoomSearch, TheReachableSearchPassesOverARoomBehindRock)
{
    using namespace maptest;
    // A rock wall across column 10 cuts off the near room.
    CRoom* near = Tile(kLair, 12, 5);
    CRoom* far = Tile(kLair, 2, 12);
    for (CRoom* room : {near, far}) {
        room->NavigationPos[0] = room->FirstSlab[0];
        room->NavigationPos[1] = room->FirstSlab[1];
    }
    // Rows 0 to 15 are filled so that no gap is left. The walker in column 6 and the far room stay
    // on the left, the near room in column 12 is on the right.
    FillRect(10, 0, 10, 15, kRock);
    CCreature* walker = AddCreature(kSearchMarked, local, Centre(6), Centre(5));
    ASSERT_NE(walker, nullptr);
    CRoom* out = nullptr;
    EXPECT_EQ(Local().FindNearestReachableRoomOfType(walker, kLair, Point(9, 5), &out, 0), 1);
    EXPECT_EQ(out, far);
    EXPECT_EQ(Local().FindNearestReachableRoomWithSpace(walker, kLair, 1, Point(9, 5), &out, 0), 1);
    EXPECT_EQ(out, far);
    EXPECT_EQ(Local().FindNearestRoomOfType(kLair, Point(9, 5), &out, 0), 1);
    EXPECT_EQ(out, near) << "the plain search asks for no route";
}

TEST_F(PlayerRoomSearch, TheBestRoomPrefersAFartherRoomWithoutIncompatibleOccupants)
{
    using namespace maptest;
    CRoom* near = Tile(kLair, 6, 5);
    CRoom* far = Tile(kLair, 14, 12);
    for (CRoom* room : {near, far}) {
        room->NavigationPos[0] = room->CentrePos[0] = room->FirstSlab[0];
        room->NavigationPos[1] = room->CentrePos[1] = room->FirstSlab[1];
    }
    CCreature* seeker = AddCreature(kSearchSeeker, local, Centre(3), Centre(5));
    CCreature* marked = AddCreature(kSearchMarked, local, Centre(6), Centre(5));
    ASSERT_TRUE(seeker && marked);
    LinkOccupant(near, marked);
    CRoom* out = nullptr;
    EXPECT_EQ(Local().FindBestRoomForCreature(kLair, 1, Point(3, 5), &out, seeker), 1);
    EXPECT_EQ(out, far);
    // With the far room cut off, the near one with the marked occupant.
    FillRect(11, 0, 11, 15, kRock);
    // A room with an incompatible occupant is a second choice, not ruled out: it is taken when no
    // compatible room can be reached.
    EXPECT_EQ(Local().FindBestRoomForCreature(kLair, 1, Point(3, 5), &out, seeker), 1);
    EXPECT_EQ(out, near);
    // No space in it: nothing.
    near->UsedCapacity = 10;
    // 10 of 10 used leaves no space for the 1 unit asked. The result is cleared first, as it still
    // holds near from the call before.
    out = nullptr;
    EXPECT_EQ(Local().FindBestRoomForCreature(kLair, 1, Point(3, 5), &out, seeker), 0);
    EXPECT_EQ(out, nullptr);
    near->UsedCapacity = 0;
    // Undoes LinkOccupant before the fixture tears the world down.
    near->CreatureList = 0;
    marked->RoomId = 0;
}

// ChooseRandomRoom over a bridge and a lair: one draw, and either the lair
// or a failure, by the index drawn.
TEST_F(PlayerRoomSearch, TheWholeListPickSpendsABridgesIndexAndDrawsOnce)
{
    CRoom* lair = Tile(kSearchLair, 10, 5);
    Tile(kSearchBridge, 5, 5);   // heads the list
    ASSERT_EQ(Local().NumberOfRooms, 2);
    int32_t lairs = 0;
    int32_t failures = 0;
    for (uint32_t seed = 0; seed < 64; ++seed) {
        world->GameSeed = seed;
        // Random steps the seed it is given, so the prediction works on a copy and leaves the
        // world's seed for the call itself. The bound 2 is NumberOfRooms, giving the same index
        // the pick will draw.
        uint32_t copy = seed;
        const uint32_t k = ::Random(2, &copy, "test", 0);
        CRoom* out = nullptr;
        int32_t answer = 0;
        EXPECT_EQ(Draws([&] { answer = Local().ChooseRandomRoom(&out); }), 1);
        if (k == 0) {
            EXPECT_EQ(answer, 0) << "index 0 is the bridge";
            ++failures;
        } else {
            EXPECT_EQ(answer, 1);
            EXPECT_EQ(out, lair);
            ++lairs;
        }
    }
    // Both outcomes must have occurred among the 64 seeds, or one of the branches above was not
    // tested.
    EXPECT_GT(lairs, 0);
    EXPECT_GT(failures, 0);
    // A count above the list's length: an index past the end fails.
    Local().NumberOfRooms = 5;
    // With 5 as the bound the indexes 0 to 4 are drawn over a list of two. Index 1 is the lair; 0
    // is the bridge and 2 to 4 lie past the end, so about four of five picks fail, some 51 of 64.
    int32_t pastEnd = 0;
    for (uint32_t seed = 0; seed < 64; ++seed) {
        world->GameSeed = seed;
        CRoom* out = nullptr;
        pastEnd += Local().ChooseRandomRoom(&out) == 0 ? 1 : 0;
    }
    EXPECT_GT(pastEnd, 32);
    Local().NumberOfRooms = 2;
}

// Every random pick draws exactly once with a candidate and never without;
// the answer is the candidate at the drawn place in list order.
TEST_F(PlayerRoomSearch, EachPickDrawsOnceAndTakesTheDrawnCandidateInListOrder)
{
    CRoom* a = Tile(kSearchLair, 2, 2);
    CRoom* destroyed = Tile(kSearchLair, 4, 2);
    CRoom* b = Tile(kSearchLair, 6, 2);
    // Bit 0 of the flag byte marks a destroyed room. It lies between the other two in the list, so
    // a pick that counted it would shift the index of a.
    destroyed->FlagByte |= 1;
    destroyed->UsedCapacity = 10;   // no space either
    // Work rooms need creatures at work and object space.
    CCreature* worker = AddCreature(kSearchMarked, local, Centre(6), Centre(2));
    ASSERT_NE(worker, nullptr);
    // Only b gets an occupant, so it is the single candidate for the work-room pick, which still
    // has to make its one draw.
    LinkOccupant(b, worker);
    a->UsedObjectCapacity = 0;
    const std::vector<CRoom*> listOrder = {b, a};   // without the destroyed room
    struct Case {
        const char* name;
        std::function<int32_t(CRoom**)> pick;
        std::vector<CRoom*> candidates;
    } cases[] = {
        {"OfType", [&](CRoom** out) { return Local().ChooseRandomRoomOfType(kSearchLair, out); }, listOrder},
        {"OfTypeWithSpace", [&](CRoom** out) { return Local().ChooseRandomRoomOfTypeWithSpace(kSearchLair, 1, out); },
         listOrder},
        {"WorkRoom", [&](CRoom** out) { return Local().ChooseRandomWorkRoomOfType(kSearchLair, 1, out); }, {b}},
        {"no candidate", [&](CRoom** out) { return Local().ChooseRandomRoomOfType(kTreasury, out); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t seed = 1; seed < 9; ++seed) {
            world->GameSeed = seed * 7919u;
            uint32_t copy = world->GameSeed;
            const uint32_t k = c.candidates.empty() ? 0 : ::Random(uint32_t(c.candidates.size()), &copy, "test", 0);
            CRoom* out = nullptr;
            int32_t answer = 0;
            EXPECT_EQ(Draws([&] { answer = c.pick(&out); }), c.candidates.empty() ? 0 : 1);
            EXPECT_EQ(answer, c.candidates.empty() ? 0 : 1);
            EXPECT_EQ(out, c.candidates.empty() ? nullptr : c.candidates[k]);
        }
    }
    b->CreatureList = 0;
    worker->RoomId = 0;
}

// The counting seed over one call of every search: only the picks draw.
TEST_F(PlayerRoomSearch, ACountingSeedShowsEachSearchsDraws)
{
    CRoom* lair = Tile(kSearchLair, 4, 4);
    lair->NavigationPos[0] = lair->CentrePos[0] = 4;
    lair->NavigationPos[1] = lair->CentrePos[1] = 4;
    CCreature* walker = AddCreature(kSearchMarked, local, Centre(2), Centre(4));
    ASSERT_NE(walker, nullptr);
    // The occupant makes the lair a candidate for the work-room pick too; without one that pick
    // would draw nothing.
    LinkOccupant(lair, walker);
    CPlayer& p = Local();
    CRoom* out = nullptr;
    const CFixedVector at = Point(2, 4);
    struct Case {
        const char* name;
        std::function<void()> call;
        int32_t draws;
    } cases[] = {
        {"GetNumberOfRoomsOfType", [&] { p.GetNumberOfRoomsOfType(kSearchLair); }, 0},
        {"FindNearestRoom", [&] { p.FindNearestRoom(at, &out); }, 0},
        {"FindNearestReachableRoomOfType", [&] { p.FindNearestReachableRoomOfType(walker, kSearchLair, at, &out, 0); }, 0},
        {"FindBestRoomForCreature", [&] { p.FindBestRoomForCreature(kSearchLair, 1, at, &out, walker); }, 0},
        {"GetSpareLairCapacity", [&] { p.GetSpareLairCapacity(); }, 0},
        {"ChooseRandomRoom", [&] { p.ChooseRandomRoom(&out); }, 1},
        {"ChooseRandomRoomOfType", [&] { p.ChooseRandomRoomOfType(kSearchLair, &out); }, 1},
        {"ChooseRandomRoomOfTypeWithSpace", [&] { p.ChooseRandomRoomOfTypeWithSpace(kSearchLair, 1, &out); }, 1},
        {"ChooseRandomWorkRoomOfType", [&] { p.ChooseRandomWorkRoomOfType(kSearchLair, 1, &out); }, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Draws(c.call), c.draws) << c.name;
    lair->CreatureList = 0;
    walker->RoomId = 0;
}

TEST_F(PlayerRoomSearch, SpareLairSpaceGoesNegativeAndAMissingLairTypeTakesNone)
{
    maptest::MapFixture::DefineObjectType(kSearchLairObject).StorageSize = 3;
    world->GetCreatureType(kSearchSeeker)->LairKind = kSearchLairObject;
    world->GetCreatureType(kSearchMarked)->LairKind = 41;   // a type the world lacks
    CRoom* lair = Tile(kSearchLair, 4, 4);
    lair->TotalCapacity = 5;
    lair->UsedCapacity = 1;
    // 5 - 1 = 4 with no creatures; the first seeker brings it to 4 - 3 = 1 and the second to 1 - 3
    // = -2, a shortage that is reported and not cut off at 0.
    EXPECT_EQ(Local().GetSpareLairCapacity(), 4);
    AddCreature(kSearchSeeker, local, Centre(2), Centre(2));
    EXPECT_EQ(Local().GetSpareLairCapacity(), 1);
    AddCreature(kSearchSeeker, local, Centre(3), Centre(2));
    EXPECT_EQ(Local().GetSpareLairCapacity(), -2);
    AddCreature(kSearchMarked, local, Centre(5), Centre(2));
    EXPECT_EQ(Local().GetSpareLairCapacity(), -2) << "a lair type the world lacks has size 0";
    // A lair with more used than total counts its difference in 16 bits.
    lair->UsedCapacity = 6;
    // 5 - 6 wraps to 65535 in 16 bits where plain arithmetic gives -1. The two seekers then take 2
    // x 3, which leaves 65529.
    EXPECT_EQ(Local().GetSpareLairCapacity(), 65535 - 6);
}

TEST_F(PlayerRoomSearch, TheRoomCountNeverFallsBelowZeroAndHoldsMoreThan255)
{
    CPlayer& p = Local();
    p.NumberOfRooms = 0;
    // The count stops at 0, so a later increase starts from there: 0 + 300 = 300, not 299.
    p.ChangeRoomCount(-1);
    EXPECT_EQ(p.NumberOfRooms, 0);
    p.ChangeRoomCount(300);
    EXPECT_EQ(p.NumberOfRooms, 300);
    p.ChangeRoomCount(-299);
    EXPECT_EQ(p.NumberOfRooms, 1);
    p.NumberOfRooms = 0;
}

TEST_F(PlayerRoomSearch, TheRoundUpSendsEveryCreatureButPriorityOneOnesIntoState158)
{
    CCreature* first = AddCreature(kSearchMarked, local, Centre(2), Centre(2));
    CCreature* second = AddCreature(kSearchMarked, local, Centre(3), Centre(2));
    ASSERT_TRUE(first && second);
    int32_t priorityOne = -1;
    // Looks up a fitting state instead of naming one, so the test does not depend on a fixed
    // number. It starts at 2, takes the first class-1 state with a handler and stops there.
    for (int32_t s = 2; s < kCreatureStateCount && priorityOne < 0; ++s)
        if (StateTable[s].StateClass == 1 && StateTable[s].Handler)
            priorityOne = s;
    ASSERT_GE(priorityOne, 0);
    second->State.CurrentState = priorityOne;
    Local().PutCreaturesInState158();
    EXPECT_EQ(first->State.CurrentState, 158);
    EXPECT_EQ(second->State.CurrentState, priorityOne);
}

} // namespace
