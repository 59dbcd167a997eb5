// The Umbrex spell target checks: the two tables and their category flags,
// the point checks with ownership, alliances, blocked and unrevealed tiles
// and the room rule, and the thing checks on live creatures and objects.
#include <gtest/gtest.h>

#include "game/world/CommandTestSupport.h"
#include "game/world/UmbrexSpellType.h"

namespace {

using namespace commandtest;

// Checks which targets the spell handlers of two tables accept: table A is asked about points,
// table B about things and, through one entry, a point. The fixture builds a small map split
// between the local player, an enemy and neutral ground, and defines spells whose selectors walk
// through the table entries. Each test places rooms, creatures or objects, calls the handlers
// through the world and expects 1 for an accepted target and 0 for a refused one. Tables of cases
// put several entries' answers side by side, so that a rule which holds for one entry and not for
// its neighbour is visible.
constexpr uint8_t kCreatureImp = 1;
constexpr uint8_t kCreatureSpecial = 2;   // its type carries flag bit 14
constexpr uint8_t kSlappableObject = 9;
constexpr uint8_t kOtherObject = 10;

class SpellCheck : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        OpenGrid(16, 16);
        // Later fills overwrite earlier ones, so their order matters. The local player ends up
        // with x 0 to 7 in rows 0 to 11, the enemy with x 8 to 15 in every row, and neutral floor
        // fills x 0 to 7 from row 12 down. The wall at (2, 2) is the local player's.
        FillRect(0, 0, 15, 15, kClaimed, local);
        FillRect(8, 0, 15, 15, kClaimed, enemy);
        FillRect(0, 12, 7, 15, kFloor, neutral);
        SetTile(2, 2, kWall, local);
        // A creature starts with its type's level-1 health: 0 would be dead.
        DefineCreatureType(kCreatureImp).MaxHealth = 100;
        DefineCreatureType(kCreatureSpecial).TypeFlags |= 1u << 14;
        world->GetCreatureType(kCreatureSpecial)->MaxHealth = 100;
        DefineObjectType(kSlappableObject);
        DefineObjectType(kOtherObject);
        for (uint8_t type : {3, 5, 6, 11, 13, 16})
            DefineRoomType(type, kRoomFloor);
        // Spell i + 1 selects entry i of table A and of table B; spell 8
        // selects entries past both tables.
        world->UmbrexSpellTypes.Allocate(8);
        for (uint8_t i = 0; i < 8; ++i) {
            UmbrexSpellType& spell = world->UmbrexSpellTypes.Records[i];
            spell.Id = uint8_t(i + 1);
            spell.HandlerIndexA = i == 7 ? 200 : i;
            spell.HandlerIndexB = i == 7 ? 200 : i;
            ++world->UmbrexSpellTypes.Used;
        }
    }

    static UmbrexSpellTarget PointAt(int32_t tileX, int32_t tileY)
    {
        UmbrexSpellTarget target;
        target.Point = CFixedVector{Centre(tileX), Centre(tileY), 0};
        return target;
    }
    static UmbrexSpellTarget ThingTarget(uint16_t tag)
    {
        UmbrexSpellTarget target;
        target.Thing = tag;
        return target;
    }
    // Takes a table entry and adds 1 to get the spell that selects it, so A(7, ...) casts spell 8
    // with selector 200. A player of 0 stands for the local player, so a caster tag of 0 cannot be
    // tried through this helper.
    int32_t A(uint8_t entry, int32_t x, int32_t y, int32_t flags = 0, uint16_t player = 0)
    {
        return world->CallUmbrexSpellHandlerA(uint8_t(entry + 1), player ? player : local, flags, PointAt(x, y));
    }
    int32_t B(uint8_t entry, uint16_t thing, int32_t flags = 0, uint16_t player = 0)
    {
        return world->CallUmbrexSpellHandlerB(uint8_t(entry + 1), player ? player : local, flags, ThingTarget(thing));
    }
    // Spell 5 selects entry 4 of table B, which judges a point instead of a thing.
    int32_t BPoint(int32_t x, int32_t y)
    {
        return world->CallUmbrexSpellHandlerB(5, local, 0, PointAt(x, y));
    }
    void Reveal(int32_t x, int32_t y) { At(x, y)->OwnerWord |= kOwnerRevealed; }
    CCreature* Creature(uint16_t owner, int32_t tileX = 4, int32_t tileY = 4, uint8_t type = kCreatureImp)
    {
        return AddCreature(type, owner, Centre(tileX), Centre(tileY));
    }
};

TEST_F(SpellCheck, TheTablesDispatchByTheSpellsSelectorsAndCarryTheirCategories)
{
    // Entry 0 of either table and a selector past it answer 0; so does a
    // spell type the world does not have.
    EXPECT_EQ(A(0, 4, 4), 0);
    EXPECT_EQ(A(7, 4, 4), 0);
    EXPECT_EQ(world->CallUmbrexSpellHandlerA(99, local, 0, PointAt(4, 4)), 0);
    EXPECT_EQ(A(5, 2, 2), 1) << "CheckAlways, even on a wall";
    EXPECT_EQ(B(5, 0), 1);
    EXPECT_EQ(B(0, 0), 0);
    EXPECT_EQ(B(7, 0), 0);
    // Indexed by entry, not by spell id: entries 1, 2, 3 and 6 have value 1, which belongs to
    // spells 2, 3, 4 and 7. The last spell's selector lies past the tables and gives 0.
    const int32_t categories[8] = {0, 1, 1, 1, 0, 0, 1, 0};
    for (uint8_t i = 0; i < 8; ++i)
        EXPECT_EQ(world->GetUmbrexSpellCategoryValue(uint8_t(i + 1)), categories[i]) << int(i);
    EXPECT_EQ(world->GetUmbrexSpellCategoryValue(99), 0);
}

TEST_F(SpellCheck, PointChecksAnswerByOwnerAllianceAndBlocking)
{
    // The alliance is set from the local player's side alone, and that is enough for the enemy's
    // floor to count as allied.
    Local().Ally[Enemy().Number] = 1;
    Reveal(4, 4);
    struct Case {
        const char* what;
        int32_t x, y;
        int32_t flags;
        int32_t ownOrAllied, allied, enemyPoint, open;
    };
    // The last four columns are the answers of entries 1 to 4 of table A. Flag 2 asks for a
    // revealed tile: on unrevealed own floor entry 1 still answers 1, while entries 2 and 4 drop
    // to 0. Without the flag the same tile passes all three. Neutral floor is accepted by entry 3
    // just as an enemy's is.
    const Case cases[] = {
        {"own floor, revealed", 4, 4, 2, 1, 1, 0, 1},
        {"own floor, not revealed", 5, 4, 2, 1, 0, 0, 0},
        {"own floor, no reveal asked", 5, 4, 0, 1, 1, 0, 1},
        {"own wall", 2, 2, 0, 0, 0, 0, 0},
        {"neutral floor", 3, 13, 0, 0, 0, 1, 1},
        {"allied floor", 10, 4, 0, 1, 1, 0, 1},
        {"off the map", 20, 4, 0, 0, 0, 0, 0},
        {"off the map, negative", -1, 4, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(A(1, c.x, c.y, c.flags), c.ownOrAllied) << c.what;
        EXPECT_EQ(A(2, c.x, c.y, c.flags), c.allied) << c.what;
        EXPECT_EQ(A(3, c.x, c.y, c.flags), c.enemyPoint) << c.what;
        EXPECT_EQ(A(4, c.x, c.y, c.flags), c.open) << c.what;
    }
    // Without the alliance the other side's floor is an enemy's.
    Local().Ally[Enemy().Number] = 0;
    EXPECT_EQ(A(1, 10, 4), 0);
    EXPECT_EQ(A(3, 10, 4), 1);
    // A caster tag that names no player answers 0.
    EXPECT_EQ(A(1, 4, 4, 0, uint16_t(kTagIdCount - 1)), 0);
}

TEST_F(SpellCheck, TheRoomRuleRefusesPortalCentresHeartCentresAndTheInteriorOfSomeRooms)
{
    struct Case {
        uint8_t roomType;
        uint8_t mask;
        int32_t expected;
    };
    const Case cases[] = {
        {3, 4, 0}, {3, 255, 1}, {11, 255, 0}, {11, 31, 1}, {13, 255, 0}, {16, 255, 0}, {6, 255, 1},
    };
    // Each case on a tile of its own.
    int32_t x = 0;
    // The mask is written by hand after the room is added, so the case controls it exactly. For
    // type 3 mask 4 is refused and 255 accepted, while type 11 is refused at 255 and accepted at
    // 31; type 6 is accepted even at 255.
    for (const Case& c : cases) {
        AddRoom(c.roomType, local, {{x, 10}});
        At(x, 10)->NeighbourMask = c.mask;
        EXPECT_EQ(A(1, x, 10), c.expected) << int(c.roomType) << " mask " << int(c.mask);
        EXPECT_EQ(A(2, x, 10), c.expected) << int(c.roomType);
        EXPECT_EQ(BPoint(x, 10), c.expected) << int(c.roomType);
        ++x;
    }
    // A heart room (5): its inner square of 3 x 3 is refused, its rim is not.
    AddRoom(5, local, Square(1, 3, 5, 7));
    // The room spans (1, 3) to (5, 7), so its inner square is (2, 4) to (4, 6). The checks take
    // its centre and one inner corner, then two outer corners of the rim.
    EXPECT_EQ(A(1, 3, 5), 0);
    EXPECT_EQ(A(1, 2, 4), 0);
    EXPECT_EQ(A(1, 1, 3), 1);
    EXPECT_EQ(A(1, 5, 7), 1);
}

TEST_F(SpellCheck, APointOutsideOwnRoomPartsIsAnyTileWithoutAnOwnRoom)
{
    AddRoom(11, local, Square(1, 4, 3, 6));
    AddRoom(11, enemy, Square(9, 4, 11, 6));
    // Both rooms have the same type and the same mask at their centres, so the different answers
    // at (2, 5) and (10, 5) come from who owns the room.
    At(2, 5)->NeighbourMask = kInteriorMask;
    At(10, 5)->NeighbourMask = kInteriorMask;
    EXPECT_EQ(BPoint(5, 5), 1) << "no room";
    EXPECT_EQ(BPoint(10, 5), 1) << "the enemy's room";
    EXPECT_EQ(BPoint(2, 5), 0) << "the interior of an own prison";
    EXPECT_EQ(BPoint(1, 4), 1) << "its rim";
    EXPECT_EQ(BPoint(40, 5), 0) << "off the map";
}

TEST_F(SpellCheck, OwnAndOtherCreatureChecks)
{
    CCreature* own = Creature(local);
    CCreature* foe = Creature(enemy);
    CCreature* wild = Creature(neutral);
    CCreature* special = Creature(local, 4, 4, kCreatureSpecial);
    ASSERT_TRUE(own && foe && wild && special);
    struct Case {
        const char* what;
        uint16_t tag;
        int32_t own, ownSwapped, other, otherSwapped, nonNeutral;
    };
    // The columns are entries 1 and 2 of table B, each without and with the swap flag, then entry
    // 3. The flag exchanges the sides: the own creature goes from 1 to 0 in entry 1 and from 0 to
    // 1 in entry 2. A neutral creature fails either way, and type flag bit 14 rules a creature out
    // of entries 1 and 2 but not 3.
    const Case cases[] = {
        {"own", own->TagId, 1, 0, 0, 1, 1},
        {"enemy", foe->TagId, 0, 1, 1, 0, 1},
        {"neutral", wild->TagId, 0, 0, 0, 0, 0},
        {"own, type flag 14", special->TagId, 0, 0, 0, 0, 1},
        {"a player's tag", local, 0, 0, 0, 0, 0},
        {"a dead tag", uint16_t(kTagIdCount - 1), 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(B(1, c.tag), c.own) << c.what;
        EXPECT_EQ(B(1, c.tag, kSpellCheckSwap), c.ownSwapped) << c.what;
        EXPECT_EQ(B(2, c.tag), c.other) << c.what;
        EXPECT_EQ(B(2, c.tag, kSpellCheckSwap), c.otherSwapped) << c.what;
        EXPECT_EQ(B(3, c.tag), c.nonNeutral) << c.what;
    }
}

TEST_F(SpellCheck, ACreatureInARoomCountsAsTheRoomOwnersAndAPitFighterAsItsTilesRoomOwners)
{
    CRoom* enemyRoom = AddRoom(6, enemy, Square(9, 4, 10, 5));
    CRoom* ownRoom = AddRoom(6, local, Square(1, 8, 2, 9));
    CCreature* own = Creature(local);
    CCreature* foe = Creature(enemy, 1, 8);
    ASSERT_TRUE(own && foe);
    // The creature stays on its tile; changing the room id alone moves it to the other side.
    own->RoomId = enemyRoom->TagId;
    EXPECT_EQ(B(1, own->TagId), 0);
    own->RoomId = ownRoom->TagId;
    EXPECT_EQ(B(1, own->TagId), 1);
    // The enemy's fighter in this player's pit.
    EXPECT_EQ(B(1, foe->TagId), 0);
    // The fighter stands on (1, 8), inside the local player's room. Without this flag its own
    // owner counts, with it the owner of the room under its tile.
    foe->Flags |= kCreatureCombatPitFighter;
    EXPECT_EQ(B(1, foe->TagId), 1);
}

TEST_F(SpellCheck, SlappableThingsAreOwnFreeCreaturesAndOwnObjectsOfTypeNine)
{
    CObject* slappable = AddObject(kSlappableObject, local, 5, 5);
    CObject* foreign = AddObject(kSlappableObject, enemy, 5, 6);
    CObject* other = AddObject(kOtherObject, local, 5, 7);
    ASSERT_TRUE(slappable && foreign && other);
    EXPECT_EQ(B(6, slappable->TagId), 1);
    EXPECT_EQ(B(6, foreign->TagId), 0);
    EXPECT_EQ(B(6, other->TagId), 0);

    struct Case {
        const char* what;
        void (*apply)(CCreature&);
    };
    const Case refused[] = {
        {"imprisoned", [](CCreature& c) { c.PrisonOwner = 5; }},
        {"held", [](CCreature& c) { c.State.CurrentState = 193; }},
        {"a pit fighter", [](CCreature& c) { c.Flags |= kCreatureCombatPitFighter; }},
        {"a chicken", [](CCreature& c) { c.ChickenTimer = 30; }},
        {"a rebel", [](CCreature& c) { c.RebelActive = 1; }},
    };
    // Each case gets a new creature that is accepted first, so the refusal afterwards comes from
    // the one change applied and not from an earlier case.
    for (const Case& c : refused) {
        CCreature* creature = Creature(local);
        ASSERT_NE(creature, nullptr);
        EXPECT_EQ(B(6, creature->TagId), 1) << c.what;
        c.apply(*creature);
        EXPECT_EQ(B(6, creature->TagId), 0) << c.what;
    }
    CCreature* special = Creature(local, 4, 4, kCreatureSpecial);
    CCreature* foe = Creature(enemy);
    EXPECT_EQ(B(6, special->TagId), 0);
    EXPECT_EQ(B(6, foe->TagId), 0);
    EXPECT_EQ(B(6, local), 0) << "a player is no thing";
}

TEST_F(SpellCheck, TheCastQueriesAskOnlyALivePlayer)
{
    CCreature* creature = Creature(local);
    ASSERT_NE(creature, nullptr);
    // Each tag takes the caster's place: none, a live creature that is not a player, and a tag
    // nothing holds. The target stays a valid creature, so it gives no reason of its own for a
    // missing thing.
    for (uint16_t tag : {uint16_t(0), creature->TagId, uint16_t(kTagIdCount - 1)}) {
        EXPECT_EQ(world->CanCastUmbrexSpellAtPoint(1, tag, Centre(4), Centre(4)), 0) << tag;
        EXPECT_EQ(world->CanCastUmbrexSpellOnCreature(1, tag, creature->TagId, 0), 0) << tag;
        EXPECT_EQ(world->CanCastUmbrexSpellOnObject(1, tag, creature->TagId, 0), 0) << tag;
    }
}

} // namespace
