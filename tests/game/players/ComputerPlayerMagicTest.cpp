// The computer player's magic and defences: corridor tiles and the spacing
// of doors and traps, the choice of door and trap types, the box walk round
// the rooms, the spells cast into fights (the draw per fighting creature,
// the spell preference, the wounded target), the call to arms, the
// sight-of-evil probes and the specials taken on the player's own land.
#include "game/players/ComputerPlayer.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/players/Player.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/rooms/Room.h"
#include "game/things/Door.h"
#include "game/things/DoorTypeData.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/ThingManager.h"
#include "game/things/Trap.h"
#include "game/things/TrapTypeData.h"
#include "game/world/CommandTestSupport.h"
#include "game/world/GlobalVariables.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/UmbrexSpellType.h"
#include "game/world/World.h"
#include "library/Random.h"

namespace cpmagic {

constexpr uint8_t kFighterType = 12;
constexpr uint32_t kFlagAttack = 1u << 2;
constexpr uint32_t kFlagDefend = 1u << 3;
constexpr uint32_t kFlagNotInFights = 1u << 4;
// Spell check handlers: index 5 of both tables lets any point pass (and is
// cast at a point); index 0 refuses.
constexpr uint8_t kCheckAlways = 5;

uint32_t NextSeed(uint32_t seed)
{
    return seed * 1664525u + 1013904223u;
}

int32_t DrawsBetween(uint32_t before, uint32_t after)
{
    for (int32_t n = 0; n <= 200; ++n) {
        if (before == after)
            return n;
        before = NextSeed(before);
    }
    return -1;
}

int32_t FightingState()
{
    for (int32_t state = 0; state < 279; ++state)
        if (CState::GetGroup(state) == kStateGroupFighting)
            return state;
    return -1;
}

class ComputerPlayerMagic : public commandtest::CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        ASSERT_EQ(world->MessageQueue.Init(world.get()), 1);
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
        OpenGrid(24, 24);
        FillRect(0, 0, 23, 23, maptest::kRock);
        Local().TurnComputerPlayerOn();
        Local().Money = 100000;
        Local().CurrentMana = 100000;
        world->GameSeed = 4242;
        CreatureTypeData& type = DefineCreatureType(kFighterType);
        type.MaxHealth = 100;
        type.ThreatValue = 50;
        for (uint8_t id = 1; id <= 4; ++id) {
            DefineDoorType(id);
            DefineTrapType(id).TriggerKind = 2;
        }
        world->DoorTypes.Records[1].Flags = 0x40;   // door type 2 is never placed
        world->TrapTypes.Records[2].TriggerKind = 1;   // trap type 3 fires on sight
    }
    ComputerPlayer& Cp() { return *Local().ComputerPlayer; }
    int32_t Draws(const std::function<void()>& call)
    {
        const uint32_t before = world->GameSeed;
        call();
        return DrawsBetween(before, world->GameSeed);
    }
    // A claimed corridor of the local player from (x0, y) to (x1, y), rock
    // above and below.
    void Corridor(int32_t x0, int32_t x1, int32_t y) { FillRect(x0, y, x1, y, maptest::kClaimed, local); }
    UmbrexSpellType& Spell(uint8_t id, uint32_t flags, int32_t cost, bool castable)
    {
        // The spell table is kept in id order.
        WorldTypeTable<UmbrexSpellType>& table = world->UmbrexSpellTypes;
        if (table.Allocated == 0)
            table.Allocate(16);
        uint32_t at = 0;
        while (at < table.Used && table.Records[at].Id < id)
            ++at;
        if (at == table.Used || table.Records[at].Id != id) {
            for (uint32_t i = table.Used; i > at; --i)
                table.Records[i] = table.Records[i - 1];
            table.Records[at] = UmbrexSpellType{};
            table.Records[at].Id = id;
            ++table.Used;
        }
        UmbrexSpellType& spell = table.Records[at];
        spell.Value220 = flags;
        spell.ManaCost = cost;
        spell.HandlerIndexA = castable ? kCheckAlways : 0;
        spell.HandlerIndexB = kCheckAlways;
        Local().SetUmbrexSpellAvailability(id, 3);
        return spell;
    }
    CCreature* Fighter(uint16_t owner, int32_t tileX, int32_t tileY, bool fighting = true)
    {
        CCreature* c = AddCreature(kFighterType, owner, Centre(tileX), Centre(tileY));
        if (c) {
            c->Health = c->GetMaxHealth();
            if (fighting)
                c->State.CurrentState = FightingState();
        }
        return c;
    }
    CThing* OwnThingAt(int32_t kind, int32_t x, int32_t y)
    {
        CThing* found = nullptr;
        WalkTagList<CThing>(Local().ThingsOwnedList[kind], &CThing::PlayerNode, [&](CThing* t) {
            if ((t->Position.x >> 12) == x && (t->Position.y >> 12) == y)
                found = t;
        });
        return found;
    }
    CTrap* TrapAt(int32_t x, int32_t y) { return static_cast<CTrap*>(OwnThingAt(kThingTrap, x, y)); }
    CDoor* DoorAt(int32_t x, int32_t y) { return static_cast<CDoor*>(OwnThingAt(kThingDoor, x, y)); }
    std::vector<uint8_t> OwnTypes(int32_t kind)
    {
        std::vector<uint8_t> types;
        WalkTagList<CThing>(Local().ThingsOwnedList[kind], &CThing::PlayerNode, [&](CThing* thing) {
            types.push_back(kind == kThingDoor ? static_cast<CDoor*>(thing)->TypeId
                                               : static_cast<CTrap*>(thing)->TypeId);
        });
        return types;
    }
};

TEST_F(ComputerPlayerMagic, CorridorTiles)
{
    Corridor(2, 12, 5);                                   // a corridor along row 5
    FillRect(2, 8, 6, 12, maptest::kClaimed, local);      // an open area
    FillRect(0, 15, 0, 17, maptest::kClaimed, local);     // floor on the border column
    FillRect(9, 14, 9, 20, maptest::kClaimed, local);     // a corridor along column 9
    Local().Tasks.AddTask(kTaskDig, 7, 4);                // tagged rock above (7, 5)
    Local().Tasks.AddTask(kTaskDigValuable, 8, 6);        // tagged gold below (8, 5)
    Local().Tasks.AddTask(3, 10, 4);                      // a task of another type
    Local().Tasks.AddTask(kTaskDig, 10, 16);              // tagged rock beside (9, 16)
    struct Case {
        int32_t x, y, corridor;
    };
    const Case cases[] = {
        {4, 5, 1},    // rock above and below
        {9, 17, 1},   // rock left and right
        {7, 5, 0},    // beside a tile tagged for digging
        {8, 5, 0},    // beside one tagged for gold
        {10, 5, 1},   // another task type does not count
        {9, 16, 0},   // tagged beside, across the column
        {4, 10, 0},   // the middle of an open area
        {4, 8, 0},    // an area's edge is no corridor
        {0, 16, 0},   // the map's border
        {3, 3, 0},    // rock
        {-1, 5, 0},   // off the map
        {24, 5, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cp().IsCorridorTile(c.x, c.y), c.corridor) << c.x << ", " << c.y;
}

TEST_F(ComputerPlayerMagic, DoorsAndTrapsKeepThreeTilesApart)
{
    Corridor(1, 22, 5);
    Corridor(1, 22, 15);
    CDoor* door = nullptr;
    ASSERT_TRUE(world->Things.CreateDoor(1, local, CFixedVector{Centre(10), Centre(5), 0}, 0, &door));
    CTrap* trap = nullptr;
    ASSERT_TRUE(world->Things.CreateTrap(1, local, CFixedVector{Centre(10), Centre(15), 0}, &trap));
    CTrap* enemyTrap = nullptr;
    ASSERT_TRUE(world->Things.CreateTrap(1, enemy, CFixedVector{Centre(20), Centre(5), 0}, &enemyTrap));
    struct Case {
        int32_t x, y, away;
    };
    const Case cases[] = {
        {10, 5, 0}, {12, 5, 0}, {13, 5, 1},   // three tiles off is far enough
        {7, 5, 1},  {8, 5, 0},  {10, 8, 1},
        {12, 7, 0},                            // 8 squared tiles is below 9
        {12, 15, 0}, {7, 15, 1},               // traps count as doors do
        {20, 5, 1},                            // another player's trap does not
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cp().IsAwayFromTrapsAndDoors(c.x, c.y, 3), c.away) << c.x << ", " << c.y;
    EXPECT_EQ(Cp().IsAwayFromTrapsAndDoors(13, 5, 4), 0) << "a wider range";
}

TEST_F(ComputerPlayerMagic, DoorPreferences)
{
    // Door types 1, 3 and 4 can be placed (type 2 never is). Each case
    // places its door on a tile of its own.
    for (uint8_t id = 1; id <= 4; ++id)
        Local().SetDoorAvailability(id, 3);
    for (int32_t row : {3, 5, 7, 9})
        Corridor(1, 22, row);
    Cp().TrapVsDoorPreference = 4;   // always a door
    int32_t lasts = 0;
    for (uint32_t preference : {0u, 1u, 2u, 3u}) {
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            const int32_t x = int32_t(1 + seed);
            const int32_t y = int32_t(3 + 2 * preference);
            Cp().DoorPreference = preference;
            world->GameSeed = seed;
            // The door draw, then one per placeable type until one stops
            // the search: 1 always stops, 2 at 50 or below, 0 and 3 only
            // at 0.
            uint32_t copy = seed;
            Random(4, &copy, "", 0);
            uint8_t expected = 0;
            const uint32_t stop = preference == 1 ? 100 : preference == 2 ? 50 : 0;
            for (uint8_t type : {uint8_t(1), uint8_t(3), uint8_t(4)}) {
                expected = type;
                if (Random(100, &copy, "", 0) <= stop)
                    break;
            }
            EXPECT_EQ(Cp().PlaceTrapOrDoor(5, x, y), 4);
            EXPECT_EQ(world->GameSeed, copy) << "no further draw";
            CDoor* door = DoorAt(x, y);
            ASSERT_NE(door, nullptr) << seed << " " << preference;
            EXPECT_EQ(door->TypeId, expected) << seed << " " << preference;
            if (preference == 1) {
                EXPECT_EQ(expected, 1) << "the first placeable type";
            }
            if (preference == 0 || preference == 3)
                lasts += expected == 4 ? 1 : 0;
        }
    }
    EXPECT_GE(lasts, 34) << "0 and 3 mostly take the last type";
    EXPECT_TRUE(OwnTypes(kThingTrap).empty());
}

TEST_F(ComputerPlayerMagic, TrapOrDoorByPreferenceAndBudgetSpentWhateverThePlacementGives)
{
    for (uint8_t id = 1; id <= 4; ++id) {
        Local().SetDoorAvailability(id, 3);
        Local().SetTrapAvailability(id, 3);
    }
    Corridor(1, 22, 5);
    struct Case {
        uint32_t trapVsDoor;
        int32_t doors, traps;
    };
    const Case cases[] = {
        {0, 0, 10},   // never a door
        {4, 10, 0},   // never a trap
        {7, 10, 0},
    };
    int32_t x = 1;
    for (const Case& c : cases) {
        const size_t doors = OwnTypes(kThingDoor).size();
        const size_t traps = OwnTypes(kThingTrap).size();
        Cp().TrapVsDoorPreference = c.trapVsDoor;
        for (int32_t n = 0; n < 5; ++n, ++x) {
            world->GameSeed = uint32_t(100 + x);
            EXPECT_EQ(Cp().PlaceTrapOrDoor(3, x, 5), 2);
        }
        EXPECT_EQ(OwnTypes(kThingDoor).size() - doors, size_t(c.doors / 2));
        EXPECT_EQ(OwnTypes(kThingTrap).size() - traps, size_t(c.traps / 2));
    }
    // A refused placement (no money) still costs the budget; a tile where
    // nothing may stand does not.
    Local().Money = 0;
    Cp().TrapVsDoorPreference = 4;
    EXPECT_EQ(Cp().PlaceTrapOrDoor(3, 20, 5), 2);
    EXPECT_EQ(Cp().PlaceTrapOrDoor(3, 3, 3), 3) << "rock";
    Cp().TrapVsDoorPreference = 0;
    EXPECT_EQ(Cp().PlaceTrapOrDoor(3, 21, 5), 2);
    EXPECT_EQ(Cp().PlaceTrapOrDoor(3, 1, 5), 3) << "a trap's tile";
}

TEST_F(ComputerPlayerMagic, BoulderTrapsOnLongCorridors)
{
    // Trap types 1 (pressure), 2 (the boulder) and 3 (sight) can be placed.
    // With the preference at 0 a pressure trap never stops the search and a
    // sight trap stops on any draw above 0, so type 3 is taken unless the
    // boulder stops the search first.
    for (uint8_t id = 1; id <= 3; ++id)
        Local().SetTrapAvailability(id, 3);
    Corridor(2, 10, 5);
    Corridor(14, 17, 9);
    FillRect(20, 2, 20, 8, maptest::kClaimed, local);
    Cp().TrapVsDoorPreference = 0;
    Cp().BoulderTrapsOnLongCorridors = 1;
    Cp().AggressiveVsDefensiveTrapPreference = 0;
    struct Case {
        int32_t x, y;
        uint8_t expected;
        int32_t draws;
    };
    const Case cases[] = {
        {4, 5, 2, 2},  {5, 5, 2, 2},  {6, 5, 2, 2},    // four corridor tiles run east
        {20, 6, 2, 2}, {20, 7, 2, 2}, {20, 8, 2, 2},   // and north
        {14, 9, 3, 3}, {15, 9, 3, 3}, {16, 9, 3, 3},   // at most three: the boulder is passed over
        {8, 5, 2, 2},                                  // two east, but four west
    };
    for (const Case& c : cases) {
        world->GameSeed = uint32_t(c.x * 31 + c.y);
        int32_t budget = -1;
        EXPECT_EQ(Draws([&] { budget = Cp().PlaceTrapOrDoor(1, c.x, c.y); }), c.draws) << c.x << ", " << c.y;
        EXPECT_EQ(budget, 0);
        CTrap* trap = TrapAt(c.x, c.y);
        ASSERT_NE(trap, nullptr) << c.x << ", " << c.y;
        EXPECT_EQ(trap->TypeId, c.expected) << c.x << ", " << c.y;
    }
    // Without the setting the boulder draws like any trap; at preference 3
    // its Random(4) never stops the search.
    Local().SetTrapAvailability(1, 1);
    Cp().BoulderTrapsOnLongCorridors = 0;
    Cp().AggressiveVsDefensiveTrapPreference = 3;
    world->GameSeed = 9;
    EXPECT_EQ(Draws([&] { Cp().PlaceTrapOrDoor(1, 10, 5); }), 3);
    CTrap* last = TrapAt(10, 5);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->TypeId, 3);
}

TEST_F(ComputerPlayerMagic, TrapsAndDoorsAlongTheBoxRoundTheRooms)
{
    DefineRoomType(10, maptest::kRoomFloor);
    Corridor(1, 22, 1);   // every tile of row 1 is a corridor tile
    for (uint8_t id = 1; id <= 4; ++id) {
        Local().SetDoorAvailability(id, 3);
        Local().SetTrapAvailability(id, 3);
    }
    Cp().TrapAndDoorUsage = 100;
    Cp().TrapVsDoorPreference = 2;
    // No workshop: nothing is placed.
    EXPECT_EQ(Cp().PlaceTrapsAndDoors(9), 9);
    EXPECT_TRUE(OwnTypes(kThingDoor).empty() && OwnTypes(kThingTrap).empty());

    CRoom* workshop = AddRoom(10, local, Square(4, 3, 6, 5));
    ASSERT_NE(workshop, nullptr);
    workshop->CentrePos[0] = 5;
    workshop->CentrePos[1] = 4;
    CRoom* other = AddRoom(10, local, Square(14, 3, 15, 4));
    ASSERT_NE(other, nullptr);
    other->CentrePos[0] = 14;
    other->CentrePos[1] = 3;

    // A usage of 0 never places anything.
    Cp().TrapAndDoorUsage = 0;
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        world->GameSeed = seed;
        EXPECT_EQ(Cp().PlaceTrapsAndDoors(9), 9);
    }
    EXPECT_TRUE(OwnTypes(kThingDoor).empty() && OwnTypes(kThingTrap).empty());

    // Whatever the box's margin, each placement spends one unit, lies on
    // the corridor of row 1 and keeps three tiles from the others.
    Cp().TrapAndDoorUsage = 100;
    size_t placedBefore = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        world->GameSeed = seed;
        const uint8_t left = Cp().PlaceTrapsAndDoors(3);
        std::vector<CThing*> placed;
        for (int32_t kind : {kThingDoor, kThingTrap})
            WalkTagList<CThing>(Local().ThingsOwnedList[kind], &CThing::PlayerNode,
                                [&](CThing* t) { placed.push_back(t); });
        EXPECT_EQ(size_t(3 - left), placed.size() - placedBefore) << seed;
        placedBefore = placed.size();
        for (CThing* a : placed) {
            EXPECT_EQ(a->Position.y >> 12, 1);
            for (CThing* b : placed)
                if (a != b) {
                    const int32_t d = (a->Position.x >> 12) - (b->Position.x >> 12);
                    EXPECT_GE(d * d, 9) << seed;
                }
        }
    }
    EXPECT_GT(placedBefore, 0u);
    EXPECT_LE(placedBefore, 8u) << "22 tiles hold at most eight things three apart";
}

TEST_F(ComputerPlayerMagic, UseUmbrexSpellsFourDrawsOncePerFighterAndCastsNothing)
{
    FillRect(1, 1, 22, 10, maptest::kClaimed, local);
    Spell(1, kFlagAttack, 0, true);
    Spell(2, kFlagDefend, 0, true);
    Cp().BACallToArmsValue = 65535;
    Cp().UseUmbrexSpells = 4;
    CCreature* foe = Fighter(enemy, 6, 5);
    ASSERT_NE(foe, nullptr);
    struct Case {
        int32_t fighters, idle;
    };
    const Case cases[] = {{0, 0}, {0, 2}, {1, 0}, {3, 2}};
    int32_t x = 2;
    int32_t fighters = 0;
    for (const Case& c : cases) {
        for (int32_t i = 0; i < c.idle; ++i)
            ASSERT_NE(Fighter(local, x++, 3, false), nullptr);
        for (int32_t i = 0; i < c.fighters; ++i, ++fighters) {
            CCreature* f = Fighter(local, x++, 5);
            ASSERT_NE(f, nullptr);
            f->Fight.Attacking = foe->TagId;
            f->Health = 10;
        }
        Cp().FightGoingOn = 1;
        uint8_t left = 0;
        EXPECT_EQ(Draws([&] { left = Cp().SupportFights(7); }), fighters) << fighters;
        EXPECT_EQ(left, 7);
        EXPECT_EQ(Cp().FightGoingOn, fighters > 0 ? 1u : 0u);
    }
}

TEST_F(ComputerPlayerMagic, SpellPreferenceFourTakesTheFirstSpellAndAboveFourTheLast)
{
    FillRect(1, 1, 22, 10, maptest::kClaimed, local);
    Cp().BACallToArmsValue = 65535;
    Cp().UseUmbrexSpells = 0;                      // the first fighter always gets the attempt
    Cp().AttackingVsDefensiveSpellPreference = 0;  // only spells against the enemy
    Spell(1, kFlagAttack, 2000, true);
    Spell(2, kFlagDefend, 0, true);                // for the own side: never taken here
    Spell(3, kFlagAttack, 9000, false);
    Spell(4, kFlagAttack, 0, false);
    Spell(5, kFlagAttack | kFlagNotInFights, 0, true);
    CCreature* foe = Fighter(enemy, 6, 5);
    CCreature* own = Fighter(local, 5, 5);
    ASSERT_TRUE(foe && own);
    own->Fight.Attacking = foe->TagId;
    struct Case {
        uint32_t preference;
        uint8_t left;   // 6: the castable spell 1 was chosen
    };
    const Case cases[] = {{4, 6}, {5, 7}, {6, 7}, {7, 7}};
    for (const Case& c : cases)
        for (uint32_t seed = 1; seed <= 8; ++seed) {
            world->GameSeed = seed;
            Cp().SpellPreference = c.preference;
            // The walk's draw, the side's, one per spell tried (one, or
            // the three qualifying ones) and one for the one enemy.
            uint8_t left = 0;
            EXPECT_EQ(Draws([&] { left = Cp().SupportFights(7); }), c.preference == 4 ? 4 : 6) << seed;
            EXPECT_EQ(left, c.left) << c.preference << " " << seed;
        }
}

TEST_F(ComputerPlayerMagic, ANegativeManaCostDrawsAsACostOfZero)
{
    FillRect(1, 1, 22, 10, maptest::kClaimed, local);
    Cp().BACallToArmsValue = 65535;
    Cp().UseUmbrexSpells = 0;
    Cp().AttackingVsDefensiveSpellPreference = 0;
    Cp().SpellPreference = 2;   // a spell stops the search on a draw of 2 or more
    // Spell 1 draws from Random(0 / 2499 + 2) and never stops the search,
    // so the uncastable spell 2 is the one chosen.
    for (int32_t cost : {-1, -2499, -5000, -10000, INT32_MIN}) {
        Spell(1, kFlagAttack, cost, true);
        Spell(2, kFlagAttack, 0, false);
        CCreature* foe = Fighter(enemy, 6, 5);
        CCreature* own = Fighter(local, 5, 5);
        ASSERT_TRUE(foe && own);
        own->Fight.Attacking = foe->TagId;
        for (uint32_t seed = 1; seed <= 8; ++seed) {
            world->GameSeed = seed;
            uint8_t left = 0;
            const int32_t draws = Draws([&] { left = Cp().SupportFights(7); });
            EXPECT_EQ(left, 7) << cost << " " << seed;
            EXPECT_GE(draws, 5) << cost;
        }
        own->State.CurrentState = 0;
    }
}

TEST_F(ComputerPlayerMagic, ADefensiveSpellGoesToAWoundedCreatureNearTheFight)
{
    FillRect(1, 1, 22, 22, maptest::kClaimed, local);
    Cp().BACallToArmsValue = 65535;
    Cp().UseUmbrexSpells = 0;
    Cp().AttackingVsDefensiveSpellPreference = 4;   // only spells for the own side
    Cp().SpellPreference = 4;
    Spell(1, kFlagDefend, 0, true);
    CCreature* foe = Fighter(enemy, 6, 5);
    CCreature* own = Fighter(local, 5, 5);
    CCreature* near = Fighter(local, 8, 5, false);    // three tiles off
    CCreature* far = Fighter(local, 5, 10, false);    // five tiles off: too far
    ASSERT_TRUE(foe && own && near && far);
    own->Fight.Attacking = foe->TagId;
    struct Case {
        int32_t ownHealth, nearHealth, farHealth;
        bool nearDying;
        bool cast;
    };
    const Case cases[] = {
        {100, 100, 100, false, false},
        {49, 100, 100, false, true},    // the fighter itself
        {50, 100, 100, false, false},   // half is not below half
        {100, 20, 100, false, true},
        {100, 20, 100, true, false},    // a dying creature is passed over
        {100, 100, 1, false, false},
    };
    for (const Case& c : cases) {
        own->Health = c.ownHealth;
        near->Health = c.nearHealth;
        far->Health = c.farHealth;
        near->CreatureDying = c.nearDying ? 1 : 0;
        EXPECT_EQ(Cp().SupportFights(7), c.cast ? 6 : 7) << c.ownHealth << " " << c.nearHealth << " " << c.farHealth;
    }
}

TEST_F(ComputerPlayerMagic, CallToArmsOnlyOnMultiplesOfFortyAndNeverOnLava)
{
    FillRect(1, 1, 22, 10, maptest::kClaimed, local);
    Local().SetDungeonHeartPosition(3, 5);
    UmbrexSpellType& call = Spell(3, 0, 100, true);
    (void)call;
    Cp().BACallToArmsValue = 10;   // one enemy of threat 50 passes it
    Cp().RemoveCallToArmsAfter = 77;
    Cp().UseUmbrexSpells = 4;
    CCreature* foe = Fighter(enemy, 16, 5);
    CCreature* own = Fighter(local, 15, 5);
    ASSERT_TRUE(foe && own);
    own->Fight.Attacking = foe->TagId;
    struct Case {
        uint32_t turn;
        bool lava;
        uint16_t threshold;
        bool posSet, raised;
    };
    const Case cases[] = {
        {41, false, 10, true, false},   // the position is kept though no call follows
        {40, true, 10, false, false},
        {40, false, 50, false, false},  // the threat must pass the value
        {80, false, 10, true, true},
    };
    for (const Case& c : cases) {
        manager.GameTurn = c.turn;
        SetTile(15, 5, c.lava ? maptest::kLava : maptest::kClaimed, c.lava ? 0 : local);
        own->MoveToWithoutFloorCheck(own->Position);
        Cp().CallToArmsPos[0] = Cp().CallToArmsPos[1] = 0;
        Cp().CallToArmsInUse = 0;
        Cp().CallToArmsCounter = 0;
        Cp().BACallToArmsValue = c.threshold;
        const uint8_t left = Cp().SupportFights(7);
        EXPECT_EQ(Cp().CallToArmsPos[0], c.posSet ? own->Position.x : 0) << c.turn;
        EXPECT_EQ(Cp().CallToArmsPos[1], c.posSet ? own->Position.y : 0) << c.turn;
        EXPECT_EQ(Cp().CallToArmsInUse, c.raised ? 1u : 0u) << c.turn;
        EXPECT_EQ(Cp().CallToArmsCounter, c.raised ? 77 : 0) << c.turn;
        EXPECT_EQ(left, c.raised ? 6 : 7) << c.turn;
    }
    // A call already in use or an attack pause stops the step.
    manager.GameTurn = 120;
    Cp().CallToArmsPos[0] = 0;
    Cp().CannotAttackCounter = 5;
    EXPECT_EQ(Cp().SupportFights(7), 7);
    EXPECT_EQ(Cp().CallToArmsPos[0], 0);
}

TEST_F(ComputerPlayerMagic, SightOfEvil)
{
    FillRect(0, 0, 23, 23, maptest::kClaimed, enemy);
    Spell(1, 0, 10, true);
    struct Case {
        uint32_t setting;
        int32_t draws;
    };
    const Case cases[] = {{0, 2}, {1, 3}, {2, 3}, {3, 2}};
    for (const Case& c : cases) {
        Cp().UseSightOfEvil = c.setting;
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            world->GameSeed = seed;
            uint8_t left = 0;
            EXPECT_EQ(Draws([&] { left = Cp().CastSightOfEvil(5); }), c.draws) << c.setting;
            if (c.setting == 0 || c.setting == 3) {
                EXPECT_EQ(left, 5);
            }
        }
    }
    // Setting 2: a draw below 20 casts on an enemy's tile, never on the
    // player's own.
    Cp().UseSightOfEvil = 2;
    uint32_t seed = 1;
    for (;; ++seed) {
        uint32_t copy = seed;
        Random(24 * 4096, &copy, "", 0);
        Random(24 * 4096, &copy, "", 0);
        if (Random(100, &copy, "", 0) < 20)
            break;
    }
    world->GameSeed = seed;
    EXPECT_EQ(Cp().CastSightOfEvil(5), 4);
    FillRect(0, 0, 23, 23, maptest::kClaimed, local);
    world->GameSeed = seed;
    EXPECT_EQ(Cp().CastSightOfEvil(5), 5);
    Local().SetUmbrexSpellAvailability(1, 2);
    FillRect(0, 0, 23, 23, maptest::kClaimed, enemy);
    world->GameSeed = seed;
    EXPECT_EQ(Cp().CastSightOfEvil(5), 5) << "not available";
}

TEST_F(ComputerPlayerMagic, OnlyTheLastSpecialOnTheOwnLandIsTaken)
{
    FillRect(1, 1, 10, 10, maptest::kClaimed, local);
    FillRect(11, 1, 20, 10, maptest::kClaimed, enemy);
    for (uint8_t type : {uint8_t(5), uint8_t(8), uint8_t(118), uint8_t(121), uint8_t(127), uint8_t(129)})
        DefineObjectType(type, objectflag::kSpecial);
    DefineObjectType(120, 0);   // a listed id without the special flag
    auto make = [&](uint8_t type, int32_t x, int32_t y) {
        CObject* object = nullptr;
        EXPECT_TRUE(world->Things.CreateObject(type, local, CFixedVector{Centre(x), Centre(y), 0}, &object));
        return object;
    };
    struct Case {
        uint8_t type;
        int32_t x;
        bool taken;
    };
    const Case cases[] = {
        {118, 3, true}, {8, 3, true}, {121, 3, true}, {129, 3, true},
        {127, 3, false},                  // a special of a type not used
        {118, 15, false},                 // on the enemy's land
        {120, 3, false},                  // not a special
    };
    for (const Case& c : cases) {
        CObject* object = make(c.type, c.x, 4);
        ASSERT_NE(object, nullptr);
        const int32_t before = Local().SpecialsTaken;
        Cp().UseSpecials();
        EXPECT_EQ(Local().SpecialsTaken - before, c.taken ? 1 : 0) << int(c.type);
        // Out of the next case's way (a taken one stays in the list until
        // the things' turn removes it): an object off the map is passed
        // over.
        object->Position.x = -4096;
    }
}

TEST_F(ComputerPlayerMagic, ALaterSpecialOfAnotherTypeHidesAnEarlierOne)
{
    FillRect(1, 1, 10, 10, maptest::kClaimed, local);
    DefineObjectType(118, objectflag::kSpecial);
    DefineObjectType(5, objectflag::kSpecial);
    CObject* a = nullptr;
    CObject* b = nullptr;
    ASSERT_TRUE(world->Things.CreateObject(118, local, CFixedVector{Centre(3), Centre(3), 0}, &a));
    ASSERT_TRUE(world->Things.CreateObject(5, local, CFixedVector{Centre(5), Centre(3), 0}, &b));
    std::vector<CObject*> order;
    WalkTagList<CThing>(Local().ThingsOwnedList[kThingObject], &CThing::PlayerNode,
                        [&](CThing* t) { order.push_back(static_cast<CObject*>(t)); });
    ASSERT_EQ(order.size(), 2u);
    CObject* listed = order[0] == a ? a : b;   // earlier in the list
    CObject* later = order[1];
    ASSERT_NE(listed, later);
    const int32_t before = Local().SpecialsTaken;
    Cp().UseSpecials();
    EXPECT_EQ(Local().SpecialsTaken - before, later == a ? 1 : 0);
    // The later one dragged, off the player's land or off the map: the
    // earlier one is looked at instead.
    if (later == b) {
        b->ObjectFlagWord |= kObjectBeingDragged;
        Cp().UseSpecials();
        EXPECT_EQ(Local().SpecialsTaken - before, 1) << "dragged";
    }
}

TEST_F(ComputerPlayerMagic, AnObjectOffTheMapIsPassedOver)
{
    FillRect(1, 1, 10, 10, maptest::kClaimed, local);
    DefineObjectType(118, objectflag::kSpecial);
    CObject* a = nullptr;
    CObject* b = nullptr;
    ASSERT_TRUE(world->Things.CreateObject(118, local, CFixedVector{Centre(3), Centre(3), 0}, &a));
    ASSERT_TRUE(world->Things.CreateObject(118, local, CFixedVector{Centre(5), Centre(3), 0}, &b));
    std::vector<CObject*> order;
    WalkTagList<CThing>(Local().ThingsOwnedList[kThingObject], &CThing::PlayerNode,
                        [&](CThing* t) { order.push_back(static_cast<CObject*>(t)); });
    ASSERT_EQ(order.size(), 2u);
    CObject* later = order[1];
    const CFixedVector kept = later->Position;
    later->Position = CFixedVector{-4096, Centre(3), 0};
    const int32_t before = Local().SpecialsTaken;
    Cp().UseSpecials();
    EXPECT_EQ(Local().SpecialsTaken - before, 1) << "the earlier one is taken";
    EXPECT_TRUE(IsTagAlive(later->TagId)) << "the one off the map stays";
    later->Position = kept;
}

} // namespace cpmagic
