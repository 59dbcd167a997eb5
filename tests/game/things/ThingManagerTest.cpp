/*
 * Exercises how things are made, listed, counted and destroyed. Creatures come from a fixed pool
 * whose members hold their tags for as long as the pool exists, while action points and effect
 * generators take heap memory and a tag from the shared table and return both when destroyed. A
 * new creature joins the list of its kind, its owner's list and its tile's list; killing it merely
 * marks it, and the turn's sweep takes it out of them. The tag table and its free count are
 * global, so the exact tags expected here depend on the order in which the world attaches.
 */
#include "game/things/ThingManager.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/rooms/RoomManager.h"
#include "game/things/ActionPoint.h"
#include "game/things/DeadBody.h"
#include "game/things/Door.h"
#include "game/things/Object.h"
#include "game/things/Shot.h"
#include "game/things/ThingTestSupport.h"
#include "game/things/Trap.h"
#include "library/MemAlloc.h"

using namespace thingtest;

namespace {

// Uses the shared world fixture as it is; the separate class gives these tests a suite name of
// their own.
class ThingManagerTest : public ThingWorld {};

// The players take tags 1 to 7 when the world attaches, the creature pool 8
// to 455, the room pool the 672 after it (456 to 1127).
constexpr uint16_t kLastPoolTag = 7 + kCreaturePoolSize;

} // namespace

TEST_F(ThingManagerTest, ThePoolHandsOutItsLastCreatureFirstAndKeepsItsTags)
{
    EXPECT_EQ(things().FreeCreatureList, kLastPoolTag);
    // Players, creature pool and room pool have taken 7 + 448 + 672 = 1127 tags by now. Making a
    // creature must leave this number alone, since its tag was reserved with the pool.
    EXPECT_EQ(ThingTagFreeCount, kTagIdCount - 7 - kCreaturePoolSize - kRoomPoolSize);
    CCreature* first = Creature(local, Centre(1), Centre(1));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->TagId, kLastPoolTag);
    EXPECT_EQ(first->TypeId, kSoldier);
    EXPECT_EQ(first->Health, 100) << "the type's level-1 maximum";
    EXPECT_EQ(first->Type, kThingCreature);
    // The free list is chained by tag in descending order, so handing out 455 leaves 454 at its
    // head.
    EXPECT_EQ(things().FreeCreatureList, kLastPoolTag - 1);
    EXPECT_EQ(ThingTagFreeCount, kTagIdCount - 7 - kCreaturePoolSize - kRoomPoolSize) << "no tag is taken";
    EXPECT_EQ(player(local)->ThingsOwnedList[kThingCreature], first->TagId);
    EXPECT_EQ(TileList(1, 1), std::vector<uint16_t>{first->TagId});
}

TEST_F(ThingManagerTest, TheFourHundredAndFortyNinthCreatureIsRefusedAndTheLastFreedIsReused)
{
    std::vector<CCreature*> made;
    // Fills the whole pool. The coordinates wrap at 16 to stay on the map: number 256 lands on
    // tile (0, 0) again and the last, number 447, on tile (15, 11).
    for (int32_t i = 0; i < kCreaturePoolSize; ++i) {
        CCreature* creature = nullptr;
        ASSERT_EQ(things().NewCreature(kSoldier, local, CFixedVector{Centre(i % 16), Centre(i / 16 % 16), 0},
                                       &creature),
                  1)
            << i;
        made.push_back(creature);
    }
    // Preset to a real creature rather than null, so that a refusal which cleared the pointer
    // would be noticed.
    CCreature* refused = made[0];
    EXPECT_EQ(things().NewCreature(kSoldier, local, CFixedVector{}, &refused), 0);
    EXPECT_EQ(refused, made[0]) << "a refusal leaves the out parameter as it was";
    EXPECT_EQ(things().GetCount(kThingCreature), kCreaturePoolSize);
    // Tag 0 marks the end of the free list, so it can't belong to a thing.
    EXPECT_EQ(things().FreeCreatureList, 0);
    EXPECT_EQ(player(local)->TotalNumberOfOwnedThings[kThingCreature], kCreaturePoolSize);
    EXPECT_EQ(player(local)->CreatureInfo[kSoldier].Count, kCreaturePoolSize);
    EXPECT_EQ(player(local)->NumberOfCreatureTypes, 1);

    // Two die this turn: the one destroyed last is handed out first.
    made[10]->Kill();
    made[20]->Kill();
    driver->RunTurn();
    EXPECT_EQ(things().GetCount(kThingCreature), kCreaturePoolSize - 2);
    EXPECT_EQ(IsTagAlive(made[10]->TagId), 1) << "a pool creature keeps its tag";
    EXPECT_EQ(made[10]->Type, kThingInNoList);
    CCreature* again = nullptr;
    ASSERT_EQ(things().NewCreature(kSoldier, enemy, CFixedVector{Centre(3), Centre(3), 0}, &again), 1);
    // The sweep walks the kind list from its head (newest first): made[20]
    // is destroyed before made[10], so made[10] is the last freed.
    EXPECT_EQ(again, made[10]);
    // The slot last belonged to the local player and was dead, so owner and health must both be
    // set afresh on reuse.
    EXPECT_EQ(again->PlayerId, enemy);
    EXPECT_EQ(again->Health, 100);
}

TEST_F(ThingManagerTest, ATypeWithTheSubstituteFlagMakesACreatureOfItsSubstitute)
{
    CreatureTypeData& disguised = world->AddCreatureType(40, 10);
    // With this flag the new creature takes the alternate type's id, and its owner counts it under
    // that id, but its type data still points to the record of the type that was asked for.
    disguised.TypeFlags = kCreatureTypeSubstitute;
    disguised.AlternateTypeId = 41;
    CCreature* creature = Creature(local, Centre(2), Centre(2), 0, 40);
    ASSERT_NE(creature, nullptr);
    EXPECT_EQ(creature->TypeId, 41);
    EXPECT_EQ(creature->TypeData, &disguised);
    EXPECT_EQ(player(local)->CreatureInfo[41].Count, 1);

    CCreature* none = nullptr;
    // An unknown type id is turned down in the same way as a full pool: the result is 0 and the
    // out parameter isn't written.
    EXPECT_EQ(things().NewCreature(99, local, CFixedVector{}, &none), 0) << "no type of that id";
    EXPECT_EQ(none, nullptr);
}

TEST_F(ThingManagerTest, KindsNotBuiltYetAnswerZeroAndChangeNothing)
{
    // Object type 5 is not defined: its creation is refused like the kinds
    // not built yet.
    const int32_t freeTags = ThingTagFreeCount;
    const uint32_t checksum = things().GetChecksum();
    CObject* object = nullptr;
    CDoor* door = nullptr;
    CTrap* trap = nullptr;
    CShot* shot = nullptr;
    CDeadBody* body = nullptr;
    const CFixedVector at{Centre(2), Centre(2), 0};
    EXPECT_EQ(things().CreateObject(5, local, at, &object), 0);
    EXPECT_EQ(things().CreateDoor(1, local, at, 1, &door), 0);
    EXPECT_EQ(things().CreateTrap(1, local, at, &trap), 0);
    EXPECT_EQ(things().CreateShot(1, local, at, 0, &shot, 0), 0);
    EXPECT_EQ(things().CreateDeadBody(99, at, 0, neutral, 1, &body), 0);  // no creature type 99
    // The pointers began as null, so this shows that no refused call wrote to its out parameter.
    EXPECT_TRUE(object == nullptr && door == nullptr && trap == nullptr && shot == nullptr && body == nullptr);
    EXPECT_EQ(ThingTagFreeCount, freeTags);
    EXPECT_EQ(things().GetChecksum(), checksum);
}

TEST_F(ThingManagerTest, EachHeapKindFillsUntilTheTagsRunOutAndEndsAtZeroBytes)
{
    // make returns null once creation is refused, which is what ends the filling loop. A kind of
    // -1 stands for a mixture, for which no single kind's count can be compared.
    struct Case {
        const char* name;
        std::function<CThing*(ThingManager&, int32_t)> make;
        int32_t kind;
    };
    const Case cases[] = {
        {"action points",
         [](ThingManager& m, int32_t i) -> CThing* {
             CActionPoint* p = nullptr;
             m.CreateActionPoint(uint8_t(i), 1, 1, 2, 2, &p);
             return p;
         },
         kThingActionPoint},
        {"effect generators",
         [](ThingManager& m, int32_t i) -> CThing* {
             CEffectGenerator* g = nullptr;
             m.CreateEffectGenerator(uint8_t(i), CFixedVector{i % 16 * kTile, 0, 0}, 1, 1, &g);
             return g;
         },
         kThingEffectGenerator},
        {"both, alternating",
         [](ThingManager& m, int32_t i) -> CThing* {
             // Odd numbers become action points and even ones effect generators, so blocks of both
             // kinds lie interleaved in the heap.
             if (i % 2) {
                 CActionPoint* p = nullptr;
                 m.CreateActionPoint(uint8_t(i), 1, 1, 2, 2, &p);
                 return p;
             }
             CEffectGenerator* g = nullptr;
             m.CreateEffectGenerator(uint8_t(i), CFixedVector{}, 1, 1, &g);
             return g;
         },
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t freeTags = ThingTagFreeCount;
        std::vector<uint16_t> tags;
        // The loop has no bound of its own: it ends because every success uses up one of a finite
        // number of tags.
        for (int32_t i = 0;; ++i) {
            CThing* thing = c.make(things(), i);
            if (!thing)
                break;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(thing) % 8, 0u) << "every thing is 8-aligned";
            tags.push_back(thing->TagId);
        }
        // As many things as there were free tags must fit. A smaller number would mean the heap
        // gave out before the tags did.
        EXPECT_EQ(int32_t(tags.size()), freeTags);
        EXPECT_EQ(ThingTagFreeCount, 0) << "the tags ran out, not the heap";
        EXPECT_GT(things().GetHeap().UsedBytes(), 0u);
        if (c.kind >= 0) {
            EXPECT_EQ(things().GetCount(c.kind), freeTags);
        }
        // Things are looked up by tag and destroyed in the order they were made, so the earliest
        // blocks are freed while later ones are still in use.
        for (uint16_t tag : tags)
            things().DestroyThing(static_cast<CThing*>(ThingTagTable[tag]));
        // Zero bytes and the original free count show that nothing leaked. The next case relies on
        // this, as it fills the same heap with the same tags.
        EXPECT_EQ(things().GetHeap().UsedBytes(), 0u);
        EXPECT_EQ(things().GetCount(kThingActionPoint), 0);
        EXPECT_EQ(things().GetCount(kThingEffectGenerator), 0);
        EXPECT_EQ(ThingTagFreeCount, freeTags);
    }
    // The heap holds twice the largest kind's block per thing that can exist.
    EXPECT_GE(things().GetHeap().Size(),
              2u * uint32_t(kOtherThingLimit) * (ThingManager::HeapRequestSize<CObject>() + 12));
}

TEST_F(ThingManagerTest, TheTurnDestroysTheDeadAfterEveryThingRan)
{
    CCreature* a = Creature(local, Centre(1), Centre(1));
    CCreature* b = Creature(local, Centre(2), Centre(1));
    CEffectGenerator* generator = Generator(1, 3, 3);
    // Marks b as dead at once, while its removal from the lists is left to the sweep at the end of
    // the turn.
    b->Kill();
    EXPECT_EQ(b->IsDead(), 1);
    driver->RunTurn();
    EXPECT_EQ(things().GetCount(kThingCreature), 1);
    EXPECT_EQ(things().GetListHead(kThingCreature), a->TagId);
    // b may still be read here because its memory belongs to the pool; a pointer to a destroyed
    // heap thing couldn't be used like this.
    EXPECT_EQ(b->Type, kThingInNoList);
    EXPECT_TRUE(TileList(2, 1).empty()) << "off the map";
    EXPECT_EQ(player(local)->ThingsOwnedList[kThingCreature], a->TagId);
    EXPECT_EQ(generator->IsDead(), 0) << "things that are not physical never die";
    EXPECT_EQ(things().GetCount(kThingEffectGenerator), 1);
}

TEST_F(ThingManagerTest, RemoveAllEmptiesEveryListAndPutsThePoolBack)
{
    Creature(local, Centre(1), Centre(1));
    Creature(enemy, Centre(2), Centre(1));
    Generator(1, 3, 3);
    CActionPoint* point = nullptr;
    ASSERT_EQ(things().CreateActionPoint(4, 1, 1, 3, 3, &point), 1);
    // Taken with two creatures and two heap things alive. The creatures don't affect the free
    // count, so clearing everything must raise it by exactly 2.
    const int32_t freeTags = ThingTagFreeCount;
    EXPECT_EQ(things().RemoveAll(), 1);
    for (int32_t kind = 0; kind < kThingKindCount; ++kind) {
        EXPECT_EQ(things().GetListHead(kind), 0) << kind;
        EXPECT_EQ(things().GetCount(kind), 0) << kind;
    }
    // The pool is whole again and starts at the same tag as after the attach, so creatures made
    // from here on get the same tags as in a new world.
    EXPECT_EQ(things().FreeCreatureList, kLastPoolTag);
    EXPECT_EQ(things().GetFreeCreatureCount(), kCreaturePoolSize);
    EXPECT_EQ(ThingTagFreeCount, freeTags + 2) << "the heap things gave their tags back";
    EXPECT_EQ(player(local)->ThingsOwnedList[kThingCreature], 0);
    EXPECT_TRUE(TileList(1, 1).empty());
    EXPECT_EQ(things().GetHeap().UsedBytes(), 0u);
}

TEST_F(ThingManagerTest, TheChecksumCountsFieldsHeadsCountersAndPositions)
{
    const uint32_t empty = things().GetChecksum();
    // With nothing made yet, the sum is 1 + 455 = 456; the empty lists and counters add 0.
    EXPECT_EQ(empty, 1u + kLastPoolTag) << "Opened + FreeCreatureList";
    CCreature* creature = Creature(local, Centre(1), Centre(1), 0);
    // Opened + free-list head + one creature counted + its list head + x + y + z.
    const uint32_t expected = 1u + (kLastPoolTag - 1) + 1u + creature->TagId + Centre(1) + Centre(1);
    EXPECT_EQ(things().GetChecksum(), expected);
    struct Case {
        const char* name;
        std::function<void()> change;
        uint32_t delta;
    };
    // The changes pile up on one creature, so each is measured against a checksum taken just
    // before it rather than against the first value.
    const Case cases[] = {
        {"position", [&] { creature->MoveTo(CFixedVector{Centre(1) + 5, Centre(1), 0}); }, 5},
        {"height", [&] { creature->Position.z += 7; }, 7},
        {"health is not counted", [&] { creature->Health -= 10; }, 0},
        {"counter", [&] { ++things().Counters[kCounterDoors]; }, 1},
    };
    for (const Case& c : cases) {
        const uint32_t before = things().GetChecksum();
        c.change();
        // The subtraction is unsigned and wraps, so the difference stays right even if the sum
        // passes the top of 32 bits.
        EXPECT_EQ(things().GetChecksum() - before, c.delta) << c.name;
    }
    // Takes back the door that was counted by hand, since no such door exists.
    --things().Counters[kCounterDoors];
}

TEST_F(ThingManagerTest, TheDumpWritesTheManagerThenEveryThing)
{
    // The arguments are the id, the tile and the size. Tile (2, 3) becomes position (8192, 12288),
    // the tile's corner at 4096 units a tile, not its centre.
    Generator(6, 2, 3, 4, 5);
    const std::string log = Logged([&] { things().Dump(); });
    // Compared character by character, so field order, indentation and the blank after the last
    // effect value all matter. Tag 1128 is the first one free after the 1127 taken by the attach.
    const std::string expected = "  ThingManager 1\n"
                                 "    Opened 1\n"
                                 "    FreeCreatureList 455\n"
                                 "    NumberOfCreaturesCreated 0\n"
                                 "    NumberOfObjectsCreated 0\n"
                                 "    NumberOfDoorsCreated 0\n"
                                 "    NumberOfTrapsCreated 0\n"
                                 "    NumberOfShotsCreated 0\n"
                                 "    NumberOfActionPointsCreated 0\n"
                                 "    NumberOfDeadBodysCreated 0\n"
                                 "    NumberOfEffectGeneratorsCreated 1\n"
                                 "  Thing TagId 1128\n"
                                 "    Type 7\n"
                                 "    MapWhoType 2\n"
                                 "    TypeNode (0, 0)\n"
                                 "    MapWhoNode (0, 0)\n"
                                 "    PlayerNode (0, 0)\n"
                                 "    Position (8192,12288,0)\n"
                                 "    FloorHeight 0\n"
                                 "    PlayerId 0\n"
                                 "    TickLastEffectGenerated 0\n"
                                 "    Frequency 0\n"
                                 "    Active 1\n"
                                 "    Flags 0\n"
                                 "    Width 4\n"
                                 "    Height 5\n"
                                 "    Id 6\n"
                                 "    Effect: 0 0 0 0 \n";
    EXPECT_EQ(log, expected);
}

TEST(ThingManagerInit, AHeapThatCannotBeMadeFailsTheAttachAndGivesEveryTagBack)
{
    // A plain TEST with its own driver, because the attach itself has to fail here and its result
    // is what gets checked.
    gametest::ScenarioDriver driver;
    // One byte less than the heap needs is enough to make its allocation fail. The limit is lifted
    // straight after the attach, ahead of the checks, so that it doesn't affect later allocations.
    SetMemAllocLimit(ThingManager::HeapSize() - 1);
    const bool attached = driver.Attach();
    SetMemAllocLimit(SIZE_MAX);
    EXPECT_FALSE(attached);
    EXPECT_EQ(driver.World().Things.Opened, 0);
    // The full number of tags is free again, including those taken for players and pools before
    // the failure.
    EXPECT_EQ(ThingTagFreeCount, kTagIdCount);
    EXPECT_EQ(GetThingManager(), nullptr);
}

// The end-of-turn sort puts every tile's list in ascending tag order; only a
// list that a thing joined out of order since its last sort needs it, and
// such a list is sorted however often that happened.
TEST_F(ThingManagerTest, TileListsJoinedOutOfOrderAreSortedAtTheEndOfTheTurn)
{
    // Pool creatures take descending tags: a is above b.
    CCreature* a = Creature(local, Centre(5), Centre(5));
    // A thing joins its tile's list at the head. b has the lower tag and comes second, so it lands
    // in front of a and the list is ascending without a sort.
    CCreature* b = Creature(local, Centre(5), Centre(5));
    ASSERT_GT(a->TagId, b->TagId);
    const std::vector<uint16_t> ordered{b->TagId, a->TagId};
    EXPECT_EQ(TileList(5, 5), ordered) << "joined in order";
    // Leaving the tile and returning puts the thing at the head of the list for tile (5, 5),
    // whatever its tag.
    auto stepAwayAndBack = [](CCreature* c) {
        c->MoveTo(CFixedVector{Centre(6), Centre(5), 0});
        c->MoveTo(CFixedVector{Centre(5), Centre(5), 0});
    };
    // Repeated because a sort has to leave the list ready to be noticed again: a mark that worked
    // just once would pass the first round and fail the second.
    for (int round = 0; round < 3; ++round) {
        stepAwayAndBack(a);
        EXPECT_EQ(TileList(5, 5), (std::vector<uint16_t>{a->TagId, b->TagId})) << round;
        things().SortTileLists();
        EXPECT_EQ(TileList(5, 5), ordered) << round;
        // b joining at the head keeps the order.
        stepAwayAndBack(b);
        EXPECT_EQ(TileList(5, 5), ordered) << round;
        things().SortTileLists();
        EXPECT_EQ(TileList(5, 5), ordered) << round;
    }
    // A third thing joining between turns is sorted in at the next end.
    CCreature* c = Creature(local, Centre(6), Centre(5));
    // a returns to the head and breaks the order, then c, with the lowest tag, joins properly in
    // front of it, giving c, a, b. That orderly join must not cancel the need for a sort caused by
    // a.
    stepAwayAndBack(a);
    c->MoveTo(CFixedVector{Centre(5), Centre(5), 0});
    things().SortTileLists();
    EXPECT_EQ(TileList(5, 5), (std::vector<uint16_t>{c->TagId, b->TagId, a->TagId}));
}
