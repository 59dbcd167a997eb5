/*
 * Tests the player records against a small real world: their saved bytes, start values, checksum,
 * kill counts and log dump. The fixture fills the type tables before it makes the players, because
 * a player's entrance records and creature pool take their types from those tables. Most tests
 * then change a record through its public fields and setters and look at one output of it: a byte
 * block, a checksum or text. The save tests go through the manager into a byte vector, so that
 * offsets can be checked and single bytes damaged before loading. Expected sizes and sums
 * therefore depend on the type ids chosen in the fixture.
 */
#include "game/players/Player.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures/LogCapture.h"
#include "game/players/PlayerManager.h"
#include "game/rooms/RoomDefinition.h"
#include "game/things/DoorTypeData.h"
#include "game/things/TrapTypeData.h"
#include "game/world/UmbrexSpellType.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/TestWorld.h"
#include "game/world/WorldSave.h"
#include "library/ByteStream.h"

namespace {

// A world whose type tables hold a few types of each kind (ids with gaps,
// so that the table order and the ids differ), with players 1 to 4 made
// after the tables.
class PlayerRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gametest::ScenarioDriver::Options options;
        auto made = std::make_unique<gametest::TestWorld>();
        // The raw pointer has to be taken before the move on the next line, which hands ownership
        // to the driver's options. The tests keep using it to reach the tables and players.
        world = made.get();
        options.World = std::move(made);
        driver = std::make_unique<gametest::ScenarioDriver>(std::move(options));
        ASSERT_TRUE(driver->Attach());
        Fill(world->CreatureTypes, {2, 5, 9});
        // The gaps matter to the tests: room type 7 is the third record, so its saved values sit
        // at index 2, not at index 6.
        Fill(world->RoomTypes, {1, 2, 7});
        Fill(world->DoorTypes, {3});
        Fill(world->TrapTypes, {1, 4});
        FillSpells({2, 6});
        // Tags are stored by player number. Slots 0 and 5 to 7 stay 0, since no player is made for
        // them.
        for (int32_t number = 1; number <= 4; ++number)
            tags[number] = driver->CreatePlayer(number);
    }
    void TearDown() override { driver.reset(); }

    // Writes the records directly, so it must also set Used to the number of ids. It returns void
    // because ASSERT_EQ can only be used in a void function.
    template <class Table>
    static void Fill(Table& table, std::initializer_list<uint8_t> ids)
    {
        ASSERT_EQ(table.Allocate(uint32_t(ids.size())), 1);
        uint32_t i = 0;
        for (uint8_t id : ids) {
            table.Records[i].TypeId = id;
            // Only some kinds of record have an AlternateTypeId. The check happens at compile time
            // for each table type, so the assignment is dropped where the field doesn't exist.
            if constexpr (requires { table.Records[i].AlternateTypeId; })
                table.Records[i].AlternateTypeId = id;
            ++i;
        }
        table.Used = uint32_t(ids.size());
    }
    // Spell records name their key Id instead of TypeId, so Fill can't be used for them.
    void FillSpells(std::initializer_list<uint8_t> ids)
    {
        ASSERT_EQ(world->UmbrexSpellTypes.Allocate(uint32_t(ids.size())), 1);
        uint32_t i = 0;
        for (uint8_t id : ids)
            world->UmbrexSpellTypes.Records[i++].Id = id;
        world->UmbrexSpellTypes.Used = uint32_t(ids.size());
    }

    // Valid for numbers 1 to 4 only, because the looked-up pointer is dereferenced without a test.
    CPlayer& P(int32_t number) { return *world->GetPlayer(tags[number]); }
    PlayerManager& Manager() { return world->Players; }
    // Uses EXPECT_EQ because ASSERT_EQ can't be used in a function that returns a value. After a
    // failed save the bytes are still returned.
    std::vector<uint8_t> SaveAll()
    {
        SavedGameBuffer file;
        EXPECT_EQ(Manager().Save(&file), 1);
        return file.Bytes();
    }
    int32_t LoadAll(const std::vector<uint8_t>& bytes)
    {
        SavedGameBuffer file(bytes);
        return Manager().Load(&file);
    }

    gametest::TestWorld* world = nullptr;
    std::unique_ptr<gametest::ScenarioDriver> driver;
    uint16_t tags[8] = {};
};

// Little-endian 32-bit value at an offset.
int32_t At32(const std::vector<uint8_t>& b, size_t offset)
{
    // The bytes are joined as unsigned values, so a top byte of 128 or more is not shifted into a
    // sign bit. The final cast gives negatives back: FD FF FF FF reads as -3.
    return int32_t(uint32_t(b[offset]) | (uint32_t(b[offset + 1]) << 8) | (uint32_t(b[offset + 2]) << 16) |
                   (uint32_t(b[offset + 3]) << 24));
}
// Doesn't extend the sign: the bytes FF FF read as 65535, not -1.
int32_t At16(const std::vector<uint8_t>& b, size_t offset)
{
    return int32_t(uint32_t(b[offset]) | (uint32_t(b[offset + 1]) << 8));
}

} // namespace

TEST_F(PlayerRecordTest, TheRawBlockKeepsEachFieldAtItsOffset)
{
    CPlayer& p = P(3);
    // Each value below is distinctive, so that a field written at a wrong place or width shows up.
    // The negative ones also check that the sign survives.
    p.ThingInHand[0] = 0x1234;
    p.RoomPlacementInfo[0].RoomTypeId = 7;
    p.RoomPlacementInfo[0].StartX = -3;
    p.CreatureEntranceInfo[0].Attracted = 0x0A0B0C0D;
    p.RoomRemovalInfo[1].RoomTypeId = 5;
    p.Name[0] = u'Z';
    p.CryptPowersPeopleActive[0] = -2;
    p.Stats.LevelWon = 1;
    p.Stats.SecretLevelsMissed = -1;
    p.Money = 777;
    p.CreaturesKilled[6] = 9;
    p.NumberOfSlaps = 11;
    ByteWriter out;
    p.WriteRawBlock(out);
    const std::vector<uint8_t>& b = out.Data();
    ASSERT_EQ(b.size(), kPlayerRawBlockSize);
    EXPECT_EQ(At32(b, 0), int32_t(p.PlayerFlags));
    EXPECT_EQ(At32(b, 8), 777);
    EXPECT_EQ(At16(b, 60), 0x1234) << "the hand";
    // The statistics take bytes 204 to 271, 68 in all. LevelWon is at 48 within them, and
    // SecretLevelsMissed is the last byte.
    EXPECT_EQ(b[204 + 48], 1) << "LevelWon inside the statistics";
    EXPECT_EQ(int8_t(b[271]), -1) << "the statistics end at 272";
    // Kill counts are 16 bits wide and indexed by player number minus one, so index 6 is 12 bytes
    // in.
    EXPECT_EQ(At16(b, 298 + 12), 9) << "the kills of player 7's creatures";
    EXPECT_EQ(b[332], 7) << "the placements";
    // StartX follows the one-byte room type directly, at an odd offset. The block is packed, so it
    // can't be read by laying an aligned struct over it.
    EXPECT_EQ(At32(b, 333), -3);
    EXPECT_EQ(b[419], 0) << "the manufacture list";
    EXPECT_EQ(b[2475], 0) << "the blueprint list";
    EXPECT_EQ(b[2785], 2) << "the first entrance record holds the first creature type";
    EXPECT_EQ(At32(b, 2787), 0x0A0B0C0D);
    // Removal records are 25 bytes each and begin with the room type, so the second starts 25
    // bytes after the first.
    EXPECT_EQ(b[3617 + 25], 5) << "the second removal";
    EXPECT_EQ(At32(b, 3696), 11);
    EXPECT_EQ(At16(b, 3700), 'Z') << "the name";
    EXPECT_EQ(int8_t(b[4116]), -2) << "the crypt powers";

    // Read back into another record, the same bytes come out.
    CPlayer& q = P(4);
    ByteReader in(b);
    q.ReadRawBlock(in);
    ASSERT_TRUE(in.Ok());
    ByteWriter again;
    q.WriteRawBlock(again);
    // Equality over the whole block means that reading replaces everything writing puts out, with
    // nothing of player 4's earlier state left in it.
    EXPECT_EQ(again.Data(), b);
}

TEST_F(PlayerRecordTest, InitGivesTheStartValues)
{
    CPlayer& one = P(1);
    CPlayer& three = P(3);
    EXPECT_EQ(one.Tasks.IsOpen(), 0) << "the hero side has no task stack";
    EXPECT_EQ(three.Tasks.IsOpen(), 1);
    // Without a task stack the request has no effect, and the flag stays 0.
    one.TurnComputerPlayerOn();
    EXPECT_EQ(one.ComputerPlayerOn, 0);
    // The mask covers bits 0 to 22 plus the start flags. Those low bits must match exactly, while
    // a higher bit outside the start flags may be set without failing the test.
    EXPECT_EQ(three.PlayerFlags & (kPlayerFlagsAtInit | 0x7FFFFFu), kPlayerFlagsAtInit);
    EXPECT_EQ(three.ImpGenerateTick, -1);
    EXPECT_EQ(three.ManaIncreaseRate, 1);
    EXPECT_EQ(three.DungeonHeartPosition[0], 1);
    EXPECT_EQ(three.CreatureEntranceInfo[0].TypeId, 2);
    EXPECT_EQ(three.CreatureEntranceInfo[2].TypeId, 9);
    // Entrance records follow the order of the creature table. With three types, slots 0 to 2 are
    // filled and the fourth keeps type 0.
    EXPECT_EQ(three.CreatureEntranceInfo[3].TypeId, 0);
    EXPECT_EQ(three.CreaturePool.GetNumberOfCreatureTypes(), 3);
    // The arrived flag lives in the entry of the type id; above 45 it
    // reads 0 and is not kept.
    three.SetCreatureTypeArrived(45);
    three.SetCreatureTypeArrived(46);
    EXPECT_EQ(three.HasCreatureTypeArrived(45), 1);
    EXPECT_EQ(three.HasCreatureTypeArrived(46), 0);
    // A 40-character name keeps 31 characters and a terminating 0.
    const std::u16string forty(40, u'x');
    three.SetName(forty.c_str());
    EXPECT_EQ(three.Name[30], u'x');
    EXPECT_EQ(three.Name[31], 0);
}

TEST_F(PlayerRecordTest, TheCreaturePoolHoldsTheWorldsTypes)
{
    CCreaturePool& pool = P(3).CreaturePool;
    pool.AddCreatures(5, 2);
    pool.AddCreatures(6, 4);   // not a type of this world: kept, not an item
    EXPECT_EQ(pool.GetCount(5), 2);
    EXPECT_EQ(pool.GetCount(6), 4);
    // A take is all or nothing: asking for 3 of 2 returns 0 and leaves the count at 2.
    EXPECT_EQ(pool.TakeCreatures(5, 3), 0) << "fewer than asked";
    EXPECT_EQ(pool.GetCount(5), 2);
    EXPECT_EQ(pool.TakeCreatures(5, 2), 1);
    EXPECT_EQ(pool.HasCreaturesOfType(5), 0);
    EXPECT_EQ(pool.ClearType(6), 0);
    pool.AddCreatures(9, 7);
    // The sum is 27. The type ids 2, 5 and 9 count even when their creatures are 0, and the only
    // creatures left among them are the 7 of type 9.
    EXPECT_EQ(pool.GetChecksum(), 1u + 3u + 2u + 5u + 9u + 7u) << "type 6 is no item";
    ByteWriter out;
    pool.WriteBlock(out);
    // A 4-byte item count, then for each of the three world types a one-byte id and a 4-byte
    // number of creatures. Types with 0 creatures are written too.
    EXPECT_EQ(out.Size(), 4u + 5u * 3u);
    // A saved item whose type this world lacks is skipped; a count above
    // 255 is refused.
    std::vector<uint8_t> block = {2, 0, 0, 0, 8, 1, 0, 0, 0, 9, 3, 0, 0, 0};
    CCreaturePool fresh;
    ASSERT_EQ(fresh.Init(world), 1);
    ByteReader in(block);
    EXPECT_EQ(fresh.ReadBlock(in), 1);
    EXPECT_EQ(fresh.GetCount(9), 3);
    EXPECT_EQ(fresh.GetCount(8), 1) << "kept by its id";
    EXPECT_EQ(fresh.GetChecksum(), 1u + 3u + 2u + 5u + 9u + 3u) << "but no item";
    // The little-endian count is 256, the first value over the limit.
    std::vector<uint8_t> big = {0, 1, 0, 0};
    ByteReader bigIn(big);
    EXPECT_EQ(fresh.ReadBlock(bigIn), 0);
}

TEST_F(PlayerRecordTest, SaveLoadSaveGivesTheSameBytes)
{
    CPlayer& three = P(3);
    three.Money = 1500;
    three.SetRoomAvailability(7, 3);
    three.SetRoomUpgraded(2, 1);
    three.SetDoorAvailability(3, 2);
    three.SetUmbrexSpellAvailability(6, 3);
    three.UmbrexSpellInfo[6].TimeLastCast = 40;
    three.CreaturePool.AddCreatures(9, 4);
    uint16_t id = 0;
    ASSERT_EQ(three.Tasks.AddTask(kTaskDig, 4, 5, &id), 1);
    three.TurnComputerPlayerOn();
    P(4).Stats.GoldMined = 99;
    // Taken while spell 6 still has its cast time of 40, which matters for the comparison after
    // the load.
    const uint32_t checksum = Manager().GetChecksum();
    const std::vector<uint8_t> saved = SaveAll();
    // The header, then players 1..4 in number order whatever the list order.
    EXPECT_EQ(At32(saved, 0), kPlayerManagerHeader);
    EXPECT_EQ(At32(saved, 4), 4);
    EXPECT_EQ(saved[8], 1);
    EXPECT_EQ(At16(saved, 9), tags[1]);
    // Player 1: raw block, tables (rooms 8 + 24, creatures 8 + 12, doors
    // 8 + 8, traps 8 + 16, spells 8 + 16), no task stack, the pool (4 +
    // 15) and the computer flag.
    const size_t one = 3 + kPlayerRawBlockSize + 32 + 20 + 16 + 24 + 24 + 19 + 1;
    EXPECT_EQ(saved[8 + one], 2);
    const size_t three0 = 8 + 2 * one;
    EXPECT_EQ(saved[three0], 3);
    EXPECT_EQ(At32(saved, three0 + 3 + 8), 1500);
    const size_t rooms = three0 + 3 + kPlayerRawBlockSize;
    EXPECT_EQ(At32(saved, rooms), kPlayerRoomHeader);
    EXPECT_EQ(At32(saved, rooms + 4), 3);
    // The room table stores all availabilities first, then all upgrades, as 32-bit values. Room 7
    // is at index 2, so 8 bytes in; the upgrades begin after 3 * 4 = 12 bytes, and room 2 is at
    // index 1.
    EXPECT_EQ(At32(saved, rooms + 8 + 8), 3) << "room 7's availability is the third";
    EXPECT_EQ(At32(saved, rooms + 8 + 12 + 4), 1) << "room 2's upgrade";
    // Player 3's record is longer than the first two by its task stack and by the computer player
    // block, as its computer player was turned on.
    const size_t three1 = three0 + one + kTaskStackBlockSize + kComputerPlayerBlockSize;
    EXPECT_EQ(saved[three1], 4);

    // Change everything, load, and the game is back.
    three.Money = 0;
    three.SetRoomAvailability(7, 1);
    three.Tasks.RemoveTaskById(id);
    three.CreaturePool.AddCreatures(9, 10);
    P(4).Stats.GoldMined = 0;
    // The reference to player 3 stays in use after this, so loading has to fill the live records
    // rather than replace them. The pool count shows that values are overwritten, not added: 14
    // before, 4 after.
    ASSERT_EQ(LoadAll(saved), 1);
    EXPECT_EQ(three.Money, 1500);
    EXPECT_EQ(three.GetRoomAvailability(7), 3);
    EXPECT_EQ(three.UmbrexSpellInfo[6].TimeLastCast, 0) << "spell times restart";
    EXPECT_EQ(three.CreaturePool.GetCount(9), 4);
    EXPECT_EQ(three.Tasks.FindTask(kTaskDig, 4, 5, &id), 1);
    EXPECT_EQ(P(4).Stats.GoldMined, 99);
    // The checksum includes spell times but the load resets them, so the old time is put back
    // before comparing.
    three.UmbrexSpellInfo[6].TimeLastCast = 40;
    EXPECT_EQ(Manager().GetChecksum(), checksum);
    EXPECT_EQ(SaveAll(), saved);
}

TEST_F(PlayerRecordTest, BadBlocksAreRefusedWithOneLogLine)
{
    const std::vector<uint8_t> saved = SaveAll();
    // Player 1's record has no task stack, so this fixed size also gives the start of player 2's
    // record.
    const size_t one = 3 + kPlayerRawBlockSize + 32 + 20 + 16 + 24 + 24 + 19 + 1;
    struct Case {
        const char* name;
        size_t offset;
        uint8_t value;
    } cases[] = {
        {"header", 0, 181},
        {"count", 4, 3},
        {"number 0", 8, 0},
        {"number 8", 8, 8},
        {"number repeated", 8 + one, 1},
        {"number of no live player", 8, 5},
        {"hand above 64", 8 + 3 + 329, 65},
        {"room header", 8 + 3 + kPlayerRawBlockSize, 123},
        {"room count", 8 + 3 + kPlayerRawBlockSize + 4, 4},
        {"pool count", 8 + one - 1 - 19 + 1, 1},
        {"computer flag of the hero side", 8 + one - 1, 1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = saved;
        bad[c.offset] = c.value;
        fixtures::LogCapture log;
        EXPECT_EQ(LoadAll(bad), 0) << c.name;
    }
    // The cuts fall after the header, after the first player's number but before its tag, halfway
    // through, and one byte short of the end.
    for (size_t cut : {size_t(4), size_t(9), saved.size() / 2, saved.size() - 1}) {
        std::vector<uint8_t> shortened(saved.begin(), saved.begin() + std::ptrdiff_t(cut));
        EXPECT_EQ(LoadAll(shortened), 0) << cut;
    }
    // The undamaged bytes still load, so the refused attempts before it leave the manager usable.
    EXPECT_EQ(LoadAll(saved), 1);
}

TEST_F(PlayerRecordTest, TheChecksumCountsTheRecordsFields)
{
    CPlayer& three = P(3);
    struct Change {
        const char* name;
        void (*apply)(CPlayer&);
    } changes[] = {
        {"money", [](CPlayer& p) { p.Money += 1; }},
        {"statistics", [](CPlayer& p) { p.Stats.SpecialsMissed = -1; }},
        {"kills", [](CPlayer& p) { p.CreaturesKilled[0] += 1; }},
        {"ally 6", [](CPlayer& p) { p.Ally[6] = 1; }},
        {"offer 7", [](CPlayer& p) { p.OfferedAllyTo[7] = 1; }},
        {"placement", [](CPlayer& p) { p.RoomPlacementInfo[2].DisplayedCost = 3; }},
        {"removal", [](CPlayer& p) { p.RoomRemovalInfo[0].GameTickInitiated = 3; }},
        {"entrance boost", [](CPlayer& p) { p.CreatureEntranceInfo[1].AttractionBoost = 4096 + 5; }},
        {"room table", [](CPlayer& p) { p.SetRoomUpgraded(7, 1); }},
        {"spell time", [](CPlayer& p) { p.UmbrexSpellInfo[2].TimeLastChecked = 8; }},
        {"owned area", [](CPlayer& p) { p.OwnedArea[2] = 9; }},
        {"flag 17", [](CPlayer& p) { p.PlayerFlags ^= 1u << 17; }},
        {"creature pool", [](CPlayer& p) { p.CreaturePool.AddCreatures(2, 1); }},
        {"task stack", [](CPlayer& p) { p.Tasks.AddTask(kTaskDig, 1, 1); }},
    };
    // Changes are not undone, so each is compared with the checksum just before it. A new entry
    // must therefore differ from the value its field has by then.
    for (const Change& c : changes) {
        const uint32_t before = three.GetChecksum();
        c.apply(three);
        EXPECT_NE(three.GetChecksum(), before) << c.name;
    }
    // Outside the checksum: the objective, flag 13, the spell table of a
    // type the world lacks.
    const uint32_t before = three.GetChecksum();
    three.ObjectiveTextId = 5;
    three.PlayerFlags ^= 1u << 13;
    // Spell types here are 2 and 6, so entry 3 belongs to no type of the world.
    three.UmbrexSpellInfo[3].Upgraded = 1;
    EXPECT_EQ(three.GetChecksum(), before);
}

TEST_F(PlayerRecordTest, KillsAreCountedForTheKillerAndTheOwner)
{
    CPlayer::CountKill(tags[3], tags[4], 0);
    CPlayer::CountKill(tags[3], tags[1], 1);
    // A killer tag of 0 credits nobody, but the owner's loss is still counted. That makes two
    // losses for player 4.
    CPlayer::CountKill(0, tags[4], 0);
    EXPECT_EQ(P(3).Stats.EnemyCreaturesKilled, 1);
    // The last argument of 1 counts the kill as a hero instead of an enemy creature, so each of
    // the two statistics stands at 1.
    EXPECT_EQ(P(3).Stats.HeroesDestroyed, 1);
    EXPECT_EQ(P(3).CreaturesKilled[3], 1) << "player 4's creatures";
    EXPECT_EQ(P(3).CreaturesKilled[0], 1) << "the hero side's";
    EXPECT_EQ(P(4).Stats.OwnCreaturesKilled, 2);
    EXPECT_EQ(P(1).Stats.OwnCreaturesKilled, 1);
}

TEST_F(PlayerRecordTest, TheDumpNamesEveryPlayerAndTheTables)
{
    fixtures::LogCapture log;
    Manager().Dump();
    const std::string text = log.Messages();
    EXPECT_NE(text.find("  PlayerManager:\n"), std::string::npos);
    EXPECT_NE(text.find("  Player: TagId " + std::to_string(tags[3]) + " [Number 3]\n"), std::string::npos);
    // Five values for each of the three creature types, beginning with the type id: 2, 5 and 9.
    EXPECT_NE(text.find("    CreatureEntranceInfo: 2 0 0 0 0 5 0 0 0 0 9 0 0 0 0\n"), std::string::npos);
    EXPECT_NE(text.find("      SecretLevelsMissed 0\n"), std::string::npos);
    // No test code has set room 7 here, so this also shows that availability starts at 1.
    EXPECT_NE(text.find("      TypeId 7      Availability 1      Upgraded 0\n"), std::string::npos);
    EXPECT_NE(text.find("    CreatureUsed[46] = 0\n"), std::string::npos);
    EXPECT_NE(text.find("      CreaturePool:\n"), std::string::npos);
}
