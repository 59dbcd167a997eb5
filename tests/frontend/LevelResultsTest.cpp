// The level results: the record's fields, the value texts (time, fixed
// point), the rating line, the score's weights on fixture records, the
// blocks per game mode, and the table's scroll range in the front end's own
// windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FrontEndSupport.h"
#include "fixtures/ResultRecordWriter.h"
#include "frontend/LevelResults.h"
#include "game/gui/Sliders.h"

namespace level_results_test {

// Checks the results screen's data from raw record bytes up to the finished table. Each record is
// written by the fixture writer and read back through this helper, so the text, score and row
// checks all rest on the reader whose offsets one test pins. The windowed tests put such records
// into player slots, choose a game mode and level player count, rebuild the blocks and read their
// rows. Slots, blocks and player count are shared by the whole process, so the fixture resets them
// after each test.
LevelResultRecord ReadFixture(const fixtures::ResultRecordFields& fields)
{
    const std::vector<uint8_t> bytes = fixtures::WriteResultRecord(fields);
    return ReadLevelResultRecord(bytes.data(), bytes.size());
}

// Builds a fixed point number with 12 fraction bits: Fixed(5, 2048) is 5 x 4096 + 2048 = 22528,
// which stands for 5.5. A fraction of 4096 or more would carry into the whole part.
constexpr uint32_t Fixed(uint32_t whole, uint32_t fraction4096)
{
    return whole * 4096u + fraction4096;
}

TEST(LevelResultTexts, TimesShowMinutesAndSecondsUnderAnHourElseHoursAndMinutes)
{
    // 3599 and 3600 sit on either side of the switch: the first field holds minutes up to 59 : 59,
    // then hours from 01 : 00.
    const struct {
        uint32_t seconds;
        const char* shown;
    } cases[] = {
        {59 * 60 + 30, "59 : 30"}, {2 * 3600 + 5 * 60, "02 : 05"}, {0, "00 : 00"},
        {3599, "59 : 59"},         {3600, "01 : 00"},             {7 * 60 + 3, "07 : 03"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatResultTime(c.seconds), c.shown) << c.seconds;
}

TEST(LevelResultTexts, FixedPointShowsTwoDecimalsWithALeadingZero)
{
    EXPECT_EQ(FormatResultFixed(Fixed(5, 2048)), "5.50");
    // 5.05: the hundredths keep their leading zero (not "5.5").
    EXPECT_EQ(FormatResultFixed(Fixed(5, 205)), "5.05");
    EXPECT_EQ(FormatResultFixed(0), "0.00");
    // 4095 / 4096 is 0.9998, yet the text stays at .99: the hundredths are cut, since rounding
    // would carry into 13.00.
    EXPECT_EQ(FormatResultFixed(Fixed(12, 4095)), "12.99");
}

TEST(LevelResultTexts, RatingLinesByPercentage)
{
    // Both ends of each rating's range are listed, so moving a limit by one percent fails: 17
    // still gives 2895 and 18 already gives 2896.
    const struct {
        int32_t percent;
        int32_t text;
    } cases[] = {{0, 2895},  {17, 2895}, {18, 2896}, {33, 2896}, {34, 2897}, {50, 2897}, {51, 2898},
                 {67, 2898}, {68, 2899}, {82, 2899}, {83, 2900}, {100, 2900}};
    for (const auto& c : cases)
        EXPECT_EQ(ResultRatingText(c.percent), c.text) << c.percent;
}

TEST(LevelResultRecords, FieldsAreReadAtTheirOffsets)
{
    fixtures::ResultRecordFields fields;
    // A different repeated byte for each statistic makes a shifted or swapped field visible: index
    // 0 holds 0x01010101, index 11 holds 0x0C0C0C0C.
    for (uint32_t i = 0; i < 12; ++i)
        fields.stats[i] = 0x01010101u * (i + 1);
    fields.won = 1;
    // Four different bytes, so a wrong byte order shows here, which the repeated bytes above can't
    // reveal.
    fields.seconds = 0x12345678u;
    fields.byte65 = 7;
    fields.byte66 = 9;
    const LevelResultRecord record = ReadFixture(fields);
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(record.Stat[i], 0x01010101u * (i + 1)) << i;
    EXPECT_EQ(record.Won, 1);
    EXPECT_EQ(record.Seconds, 0x12345678u);
    EXPECT_EQ(record.Byte65, 7);
    EXPECT_EQ(record.Byte66, 9);
    // A short record reads as zeros.
    const std::vector<uint8_t> bytes = fixtures::WriteResultRecord(fields);
    // The same bytes cut to 40 give zero seconds, although the full record holds 0x12345678.
    EXPECT_EQ(ReadLevelResultRecord(bytes.data(), 40).Seconds, 0u);
    // A null pointer also gives zeros, whatever length comes with it.
    EXPECT_EQ(ReadLevelResultRecord(nullptr, 68).Won, 0);
}

TEST(LevelResultRecords, TheScoreWeighsEveryStatistic)
{
    fixtures::ResultRecordFields fields;
    for (uint32_t i = 0; i < 11; ++i)
        fields.stats[i] = i + 1;
    fields.stats[11] = Fixed(5, 2048);   // 5.5: 26 x 5 + (26 x 50) / 100
    // 40 + 100 + 15 + 20 + 5 + 6 + 14 + 40 + 180 + 400 + 550 + 130 + 13
    EXPECT_EQ(ComputeResultScore(ReadFixture(fields)), 1513);

    fixtures::ResultRecordFields one;
    // Indexed by statistic number. Stat11 is missing because it is fixed point and is weighed by
    // 26 separately.
    const int32_t weights[11] = {40, 50, 5, 5, 1, 1, 2, 5, 20, 40, 50};
    for (int32_t i = 0; i < 11; ++i) {
        // Start from an empty record each time, so that the score comes from one statistic alone.
        one = {};
        one.stats[i] = 3;
        EXPECT_EQ(ComputeResultScore(ReadFixture(one)), 3 * weights[i]) << "Stat" << i;
    }
    // Stat7 is signed: a negative balance lowers the score.
    one = {};
    one.stats[0] = 10;
    // -4 x 5 takes 20 away from the 10 x 40 of Stat0. Read as unsigned, it would give a huge score
    // instead.
    one.stats[7] = uint32_t(-4);
    EXPECT_EQ(ComputeResultScore(ReadFixture(one)), 400 - 20);
    // The fraction counts in hundredths, rounded down: 0.05 x 26 = 1.3.
    one = {};
    // 205 x 100 / 4096 is 5 hundredths, and 26 x 5 / 100 leaves 1 after whole division.
    one.stats[11] = Fixed(0, 205);
    EXPECT_EQ(ComputeResultScore(ReadFixture(one)), 1);
}

TEST(LevelResultRecords, FillPlayerResultWritesRowsZeroToThirteen)
{
    fixtures::ResultRecordFields fields;
    // Each value names its own index, so the rows below show which statistic they were filled
    // from.
    for (uint32_t i = 0; i < 11; ++i)
        fields.stats[i] = 100 + i;
    fields.stats[7] = uint32_t(-12);
    fields.stats[11] = Fixed(5, 205);
    fields.won = 1;
    fields.seconds = 125;
    ResultBlock block;
    FillPlayerResult(block, ReadFixture(fields), 4);
    EXPECT_EQ(block.Rows[1].Value, "02 : 05");
    // Stat4 has no row: 104 is absent, so rows 2 to 5 show Stat0 to Stat3 and rows 6 to 11 show
    // Stat5 to Stat10.
    const char* stats[] = {"100", "101", "102", "103", "105", "106", "-12", "108", "109", "110"};
    for (int32_t row = 2; row <= 11; ++row)
        EXPECT_EQ(block.Rows[row].Value, stats[row - 2]) << row;
    EXPECT_EQ(block.Rows[12].Value, "5.05");
    EXPECT_EQ(block.Rows[13].Value, "5");   // won + 4 attempts
    // The fill stops at row 13, so the row after it must still be empty.
    EXPECT_TRUE(block.Rows[14].Value.empty());
}

class LevelResultsTest : public fetest::FrontEndFixture {
protected:
    // The player count is read after the base set-up, so what is put back later is the value each
    // test starts from.
    void SetUp() override
    {
        fetest::FrontEndFixture::SetUp();
        m_players = ResultLevelPlayerCount();
    }
    // Undoes the test's own changes first and closes the front end last, the reverse of the
    // set-up.
    void TearDown() override
    {
        CPlayerSettings& player = GetSettings().Player;
        player.ClearSlotRecords();
        ResultLevelPlayerCount() = m_players;
        LevelResults().clear();
        fetest::FrontEndFixture::TearDown();
    }
    // Stat0 carries the slot number, so row 2 of a block tells which slot the block was built
    // from.
    static void StoreRecord(int32_t slot, uint32_t seconds, uint8_t won = 0)
    {
        fixtures::ResultRecordFields fields;
        fields.seconds = seconds;
        fields.won = won;
        fields.stats[0] = uint32_t(slot);
        const std::vector<uint8_t> bytes = fixtures::WriteResultRecord(fields);
        // No length is passed along, so the buffer must hold a whole record, as the writer's does.
        GetSettings().Player.SetSlotRecord(slot, bytes.data());
    }
    int32_t m_players = 0;
};

TEST_F(LevelResultsTest, BlocksPerGameModeEachFromItsSlot)
{
    for (int32_t slot = 3; slot <= 6; ++slot)
        StoreRecord(slot, uint32_t(60 * slot));
    // Mode 2 gives one block per level player, mode 3 gives four even with two players, and modes
    // 1 and 4 give one even with three.
    const struct {
        int32_t mode;
        int32_t levelPlayers;
        size_t blocks;
    } cases[] = {{2, 3, 3}, {2, 2, 2}, {3, 2, 4}, {1, 3, 1}, {4, 3, 1}};
    for (const auto& c : cases) {
        GetSettings().Game.PreviousGameMode = c.mode;
        ResultLevelPlayerCount() = c.levelPlayers;
        BuildLevelResults(frontEnd());
        ASSERT_EQ(LevelResults().size(), c.blocks) << "mode " << c.mode;
        for (size_t j = 0; j < c.blocks; ++j) {
            const ResultBlock& block = LevelResults()[j];
            EXPECT_EQ(block.Rows[0].LabelText, 1516);
            EXPECT_EQ(block.Rows[13].LabelText, 1636);
            if (c.mode == 2 || c.mode == 3 || j == 0)
                EXPECT_EQ(block.Rows[2].Value, std::to_string(3 + j)) << "mode " << c.mode << " block " << j;
            else
                EXPECT_TRUE(block.Rows[2].Value.empty()) << "mode " << c.mode << " block " << j;
        }
    }
}

TEST_F(LevelResultsTest, TheCampaignAttemptsAndScoreAreTheLevels)
{
    CPlayerSettings& player = GetSettings().Player;
    GetSettings().Game.PreviousGameMode = 1;
    const uint8_t level = player.LevelNumber;
    const int32_t secret = player.SecretLevelNumber;
    // Level 9 with no secret level makes level 9's attempts and rating the ones the results must
    // use.
    player.LevelNumber = 9;
    player.SecretLevelNumber = 0;
    const int32_t savedRating = player.GetTotalEvilRating(9);
    player.ClearLevelAttempts(9);
    player.IncrementLevelAttempts(9);
    player.IncrementLevelAttempts(9);
    player.SetTotalEvilRating(9, 4321);
    StoreRecord(3, 10, 1);
    BuildLevelResults(frontEnd());
    ASSERT_EQ(LevelResults().size(), 1u);
    ASSERT_EQ(player.GetLevelAttempts(9), 2);
    EXPECT_EQ(LevelResults()[0].Rows[13].Value, "3");   // won + 2 attempts
    EXPECT_EQ(LevelResultScore(), player.GetTotalEvilRating(9));

    // A pet-dungeon game shows the last pet-dungeon rating; others the
    // weighted score of the local slot.
    GetSettings().Game.PreviousGameMode = 4;
    player.LastPetDungeonEvilRating = 777;
    EXPECT_EQ(LevelResultScore(), 777);
    GetSettings().Game.PreviousGameMode = 2;
    // Slot 3's record has Stat0 = 3 and no other statistic, so the weighted score is 120. Its time
    // and its win add nothing.
    EXPECT_EQ(LevelResultScore(), 40 * 3);

    player.ClearLevelAttempts(9);
    player.SetTotalEvilRating(9, savedRating);
    player.LevelNumber = level;
    player.SecretLevelNumber = secret;
}

TEST_F(LevelResultsTest, TheTablesScrollRangeByMode)
{
    ShowMainMenu();
    const struct {
        int32_t mode;
        int32_t window;
        int32_t table;
        int32_t maximum;
    } cases[] = {{1, 26, 180, 9}, {4, 26, 180, 9}, {2, 45, 195, 8}, {3, 27, 185, 8}};
    for (const auto& c : cases) {
        GetSettings().Game.PreviousGameMode = c.mode;
        SetLevelResultScrollRange(frontEnd());
        CButton* table = Gadget(c.window, c.table);
        ASSERT_NE(table, nullptr);
        ASSERT_NE(table->Next, nullptr);
        ASSERT_EQ(table->Next->Type, kGadgetVerticalSlider);
        // The cast relies on the type check above. The table's slider is found as the gadget that
        // directly follows it in the window's list.
        auto* bar = static_cast<CVerticalSlider*>(table->Next);
        EXPECT_EQ(bar->GetMinimum(), 0) << c.mode;
        EXPECT_EQ(bar->GetMaximum(), c.maximum) << c.mode;
    }
}

} // namespace level_results_test
