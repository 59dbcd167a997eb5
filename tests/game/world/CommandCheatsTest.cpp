// The cheat commands 66 to 85: each acts for the command's player only, on
// its own things or on the other players' as its row says; 66 and 82 run
// the others in their order.
#include <gtest/gtest.h>

#include "game/world/CommandTestSupport.h"
#include "game/world/UmbrexSpellType.h"

namespace {

using namespace commandtest;

constexpr uint8_t kFighter = 1;
constexpr uint8_t kHeartObject = 13;
// Defined just like the heart apart from its id, so it shows that command 83 picks hearts and not
// any object.
constexpr uint8_t kOtherObject = 14;

// Gives each test a small map owned by the local player and one or two types of each kind that the
// cheats hand out, including a trap and a door type that must be passed over.
class CommandCheats : public CommandFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first, since the lines below already use the world and the player
        // tags.
        CommandFixture::SetUp();
        OpenGrid(10, 10);
        FillRect(0, 0, 9, 9, kClaimed, local);
        DefineCreatureType(kFighter).MaxHealth = 100;   // 0 would be born dead
        DefineObjectType(kHeartObject).Health = 100;   // 0 would be made dead
        DefineObjectType(kOtherObject).Health = 100;
        DefineRoomType(1, kRoomFloor);
        DefineRoomType(7, kRoomFloor);
        DefineTrapType(1);
        DefineTrapType(2).Flags = 0x8000;   // never handed out by the cheat
        DefineDoorType(1);
        // Flag 0x80 keeps this door type out of the hand-out, as 0x8000 does for trap type 2.
        DefineDoorType(2, 0x80);
        world->UmbrexSpellTypes.Allocate(2);
        for (uint8_t i = 0; i < 2; ++i) {
            // The ids 3 and 4 differ from the slots 0 and 1, so handing out by slot instead of by
            // id would show. Used has to grow along with the filled records.
            world->UmbrexSpellTypes.Records[i].Id = uint8_t(i + 3);
            ++world->UmbrexSpellTypes.Used;
        }
    }
    CCreature* Creature(uint16_t owner) { return AddCreature(kFighter, owner, Centre(4), Centre(4)); }
    // The cheats walk their player's lists of traps, doors and objects:
    // these are made by the thing manager, as the game makes them.
    CTrap* MadeTrap(uint8_t type, uint16_t owner, int32_t tileX, int32_t tileY)
    {
        // A failed creation comes back as null, which the tests catch with their ASSERT lines.
        CTrap* trap = nullptr;
        return world->Things.CreateTrap(type, owner, Point(tileX, tileY), &trap) ? trap : nullptr;
    }
    CDoor* MadeDoor(uint8_t type, uint16_t owner, int32_t tileX, int32_t tileY)
    {
        CDoor* door = nullptr;
        return world->Things.CreateDoor(type, owner, Point(tileX, tileY), 0, &door) ? door : nullptr;
    }
    CObject* MadeObject(uint8_t type, uint16_t owner, int32_t tileX, int32_t tileY)
    {
        CObject* object = nullptr;
        return world->Things.CreateObject(type, owner, Point(tileX, tileY), &object) ? object : nullptr;
    }
    static CFixedVector Point(int32_t tileX, int32_t tileY) { return CFixedVector{Centre(tileX), Centre(tileY), 0}; }
};

TEST_F(CommandCheats, EverythingAtOnceAddsManaAndMakesEveryTypeAvailable)
{
    // No treasury: the gold finds no room and is lost.
    const int32_t money = Local().Money;
    Local().MaxMana = 100000;   // the heart's room for mana
    const int32_t unset = Local().GetTrapAvailability(2);
    // If the starting value were already 3, an untouched type could not be told from one the cheat
    // made available.
    ASSERT_NE(unset, 3);
    EXPECT_EQ(Execute(66, local), 1);
    EXPECT_EQ(Local().Money, money);
    // Command 66 gets no amount here and adds its own 10000, well below the room of 100000 set
    // above.
    EXPECT_EQ(Local().CurrentMana, 10000);
    EXPECT_EQ(Local().GetRoomAvailability(1), 3);
    EXPECT_EQ(Local().GetRoomAvailability(7), 3);
    EXPECT_EQ(Local().GetTrapAvailability(1), 3);
    EXPECT_EQ(Local().GetTrapAvailability(2), unset);
    EXPECT_EQ(Local().GetDoorAvailability(1), 3);
    EXPECT_EQ(Local().GetDoorAvailability(2), unset);
    EXPECT_EQ(Local().GetUmbrexSpellAvailability(3), 3);
    EXPECT_EQ(Local().GetUmbrexSpellAvailability(4), 3);
    // The map is revealed for the local player.
    EXPECT_TRUE(At(7, 7)->IsRevealed());
    // The other players are untouched.
    EXPECT_EQ(Enemy().CurrentMana, 0);
    // The untouched trap value serves for rooms as well, as both start out the same.
    EXPECT_EQ(Enemy().GetRoomAvailability(1), unset);
}

TEST_F(CommandCheats, ManaSaturatesAndTheRevealIsTheLocalPlayersOnly)
{
    // Five below the limit plus 100 does not fit in 32 bits; the sum has to stop at INT32_MAX
    // instead of turning negative. MaxMana is raised too, so that a lower limit does not cut in
    // first.
    Local().CurrentMana = INT32_MAX - 5;
    Local().MaxMana = INT32_MAX;
    EXPECT_EQ(Execute(68, local, 100), 1);
    EXPECT_EQ(Local().CurrentMana, INT32_MAX);
    // The enemy's reveal is accepted with 1 but leaves the tiles dark on this machine, where the
    // local player looks.
    EXPECT_EQ(Execute(75, enemy), 1);
    EXPECT_FALSE(At(7, 7)->IsRevealed());
    EXPECT_EQ(Execute(75, local), 1);
    EXPECT_TRUE(At(7, 7)->IsRevealed());
}

TEST_F(CommandCheats, BlueprintsOfThePlayerAreBuilt)
{
    CTrap* own = MadeTrap(1, local, 2, 2);
    CTrap* foreign = MadeTrap(1, enemy, 3, 2);
    CDoor* door = MadeDoor(1, local, 4, 2);
    ASSERT_TRUE(own && foreign && door);
    // A door has to be turned into a blueprint by hand here, while a trap from CreateTrap already
    // is one, as the enemy's trap shows below.
    door->Blueprint = 1;
    // Traps and doors have separate commands, 73 and 74.
    EXPECT_EQ(Execute(73, local), 1);
    EXPECT_EQ(own->Blueprint, 0);
    EXPECT_EQ(foreign->Blueprint, 1);
    EXPECT_EQ(Execute(74, local), 1);
    EXPECT_EQ(door->Blueprint, 0);
}

TEST_F(CommandCheats, FlagsLevelsAndInvulnerabilityOfTheOwnSide)
{
    CCreature* own = Creature(local);
    CCreature* top = Creature(local);
    CCreature* foe = Creature(enemy);
    ASSERT_TRUE(own && top && foe);
    own->InvulnerableTimer = 50;
    foe->InvulnerableTimer = 50;
    // Already at the top level, so command 78 must leave it at 10 and not count further.
    top->Level = 10;
    EXPECT_EQ(Execute(76, local), 1);
    EXPECT_NE(Local().PlayerFlags & kPlayerFlagProtectHeart, 0u);
    EXPECT_EQ(Execute(77, local), 1);
    // The timer is set to 0 for the player's own creatures; the enemy's keeps its 50.
    EXPECT_EQ(own->InvulnerableTimer, 0);
    EXPECT_EQ(foe->InvulnerableTimer, 50);
    EXPECT_EQ(Execute(78, local), 1);
    EXPECT_EQ(own->Level, 10);
    EXPECT_EQ(top->Level, 10);
    EXPECT_EQ(foe->Level, 1);
}

TEST_F(CommandCheats, KillingCheatsChooseTheirSides)
{
    struct Case {
        int32_t type;
        bool heroDies, neutralDies, enemyDies;
    };
    // Each row names the sides that must die. Command 82 covers all three, and the player's own
    // creature survives every row.
    const Case cases[] = {
        {79, true, false, false}, {80, false, true, false}, {81, false, false, true}, {82, true, true, true}};
    for (const Case& c : cases) {
        // Each row makes four new creatures, since the row before has killed some of its own.
        CCreature* heroSide = Creature(hero);
        CCreature* wild = Creature(neutral);
        CCreature* foe = Creature(enemy);
        CCreature* own = Creature(local);
        ASSERT_TRUE(heroSide && wild && foe && own);
        EXPECT_EQ(Execute(c.type, local), 1);
        EXPECT_EQ(heroSide->IsDead() != 0, c.heroDies) << c.type;
        EXPECT_EQ(wild->IsDead() != 0, c.neutralDies) << c.type;
        EXPECT_EQ(foe->IsDead() != 0, c.enemyDies) << c.type;
        EXPECT_EQ(own->IsDead(), 0) << c.type;
    }
}

TEST_F(CommandCheats, DestroyingHeartsKillsOneHeartOfEachOtherPlayer)
{
    CObject* first = MadeObject(kHeartObject, enemy, 1, 1);
    CObject* second = MadeObject(kHeartObject, enemy, 2, 1);
    CObject* other = MadeObject(kOtherObject, enemy, 3, 1);
    CObject* own = MadeObject(kHeartObject, local, 4, 1);
    CObject* heroHeart = MadeObject(kHeartObject, hero, 5, 1);
    ASSERT_TRUE(first && second && other && own && heroHeart);
    // Checked first, so that a death found later is the command's doing and not an object made
    // without health.
    ASSERT_EQ(first->IsDead() + second->IsDead() + other->IsDead() + own->IsDead() + heroHeart->IsDead(), 0);
    EXPECT_EQ(Execute(83, local), 1);
    // The sum leaves open which of the two hearts goes, as long as exactly one does.
    EXPECT_EQ(first->IsDead() + second->IsDead(), 1);
    EXPECT_EQ(other->IsDead(), 0);
    EXPECT_EQ(own->IsDead(), 0);
    EXPECT_EQ(heroHeart->IsDead(), 0);
}

TEST_F(CommandCheats, WinningAndLosingSetTheStatusOnce)
{
    EXPECT_EQ(Execute(84, local), 1);
    EXPECT_EQ(Local().Status, kPlayerStatusWon);
    // Losing after winning is still answered with 1, but the status does not change.
    EXPECT_EQ(Execute(85, local), 1);
    EXPECT_EQ(Local().Status, kPlayerStatusWon) << "a finished player stays finished";
    EXPECT_EQ(Execute(85, enemy), 1);
    EXPECT_EQ(Enemy().Status, kPlayerStatusLost);
}

TEST_F(CommandCheats, EveryCheatNeedsALivePlayer)
{
    const int32_t unset = Local().GetRoomAvailability(1);
    // Tag 0 and the highest tag name no player here, so the whole range must answer 0. The amount
    // of 100 would show up in the mana if a cheat ran anyway.
    for (int32_t type = 66; type <= 85; ++type) {
        EXPECT_EQ(Execute(type, 0, 100), 0) << type;
        EXPECT_EQ(Execute(type, uint16_t(kTagIdCount - 1), 100), 0) << type;
    }
    EXPECT_EQ(Local().CurrentMana, 0);
    EXPECT_EQ(Local().GetRoomAvailability(1), unset);
}

} // namespace
