// The computer player's record: the defaults, the nine presets and a
// level's settings block as bytes of the 1,273-byte saved block at their
// offsets; the directions chosen at the start; the checksum by fields; the
// dump; save, load and the blocks a load refuses.
#include "game/players/ComputerPlayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/ComputerPlayerSettingsWriter.h"
#include "game/players/Player.h"
#include "game/rooms/RoomDefinition.h"
#include "game/world/MapTestSupport.h"
#include "game/world/WorldSave.h"
#include "library/ByteStream.h"
#include "library/Log.h"

namespace cprecord {

// Checks the computer player's record against expected bytes built by hand, not against a second
// run of the code under test. The fixture opens a small map with a known room table and skill cap,
// and the tests read the local player's record either through its fields or as the block that
// WriteBlock produces. Expected blocks start from DefaultBlock and are patched at fixed
// little-endian offsets, so a field that moves or changes width shows up as a differing byte. The
// same offsets are used to corrupt saved blocks, which the load must refuse without altering the
// record. Turning the computer player on resets the record, so tests do that before applying a
// preset or a settings block.
constexpr int32_t kPitCapVariable = 192;

// Gives each test a 40 by 30 map, six room types, a skill cap of 4 and short accessors to the
// local player and its record.
class ComputerPlayerRecord : public maptest::MapFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the grid, the room types and the local player
        // used below belong to the world it makes.
        MapFixture::SetUp();
        OpenGrid(40, 30);
        // Room types in the table's order: 1, 2, 3 (portal, not flagged), 4
        // (not player-built), 6, 7 player-built.
        for (uint8_t id : {1, 2, 3, 4, 6, 7})
            DefineRoomType(id, maptest::kRoomFloor).FlagByte = (id == 3 || id == 4) ? 0 : 0x80;
        // With the cap at 4, a preset or settings block that asks for creature skill 8 ends with
        // 4, which is the value the expected blocks carry. The skill level test overwrites this
        // variable for its own cases.
        GetGlobalVariables()->SetValue(kPitCapVariable, 4);
        // Leaves ample headroom above the start mana the tests add, where the largest total
        // expected is 260.
        Local().MaxMana = 100000;
    }
    CPlayer& Local() { return *PlayerOf(local); }
    // Dereferences the pointer unchecked, which works for the local player only because it owns a
    // record. The hero and neutral players hold a null pointer here, so their tests go through
    // PlayerOf instead.
    ComputerPlayer& Cp() { return *Local().ComputerPlayer; }
    // Serialises the record as it stands now and returns a copy, so a block taken earlier does not
    // follow later changes to the fields.
    std::vector<uint8_t> Block()
    {
        ByteWriter out;
        Cp().WriteBlock(out);
        return out.Data();
    }
};

// Stores the low 16 bits of the value, low byte first, and drops the rest: 300 becomes 0x2C, 0x01.
// The caller must leave room for both bytes, since the index is not checked.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// Stores all 32 bits, low byte first, so bit 31 of a word written at 1202 lands in the top bit of
// byte 1205.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (size_t i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// The first offset at which two blocks differ (the size when none).
size_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    // Stops at the end of the shorter block, so when one block is a prefix of the other the result
    // is the shorter size. It serves only to make a failed comparison of 1,273 bytes readable.
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return i;
}

// The block of a reset record attached to a world (Opened set).
std::vector<uint8_t> DefaultBlock()
{
    // Starts from zeros, so a field not patched below is expected to be 0. The job rooms are not
    // in the block: they hold types 6, 7, 10 and 12 after a reset, as the checksum and the dump
    // show, yet no byte here carries them.
    std::vector<uint8_t> b(1273, 0);
    Put32(b, 0, 1);   // Opened
    // TilesLeftBetweenRooms 1, BuildNewRoomWhenMoreSpaceRequired 1,
    // ProbabilityOfMovingCreatureForResearch 2, IACreatureSkillLevel 1,
    // IAAllRoomsPlaced, IAAllSpellsResearched.
    Put32(b, 1202, (1u << 2) | (1u << 7) | (2u << 17) | (1u << 19) | (1u << 23) | (1u << 24));
    b[1215] = 9;      // DefaultRoomSize
    b[1217] = 10;     // MaximumImps
    b[1218] = 50;     // TilesPerImpRatio
    Put16(b, 1240, 100);   // IAThreatSuperiority
    b[1251] = 1;      // TendancySpeed
    return b;
}


TEST_F(ComputerPlayerRecord, OnlyTheUmbrexPlayersHaveOneAndTurningOnResets)
{
    EXPECT_EQ(PlayerOf(hero)->ComputerPlayer, nullptr);
    EXPECT_EQ(PlayerOf(neutral)->ComputerPlayer, nullptr);
    // Without a record the call must do nothing, leaving the flag at 0, and the preset and start
    // calls must report 0 instead of reaching through the null pointer.
    PlayerOf(hero)->TurnComputerPlayerOn();
    EXPECT_EQ(PlayerOf(hero)->ComputerPlayerOn, 0);
    EXPECT_EQ(PlayerOf(hero)->SetComputerPlayerPreset(0), 0);
    EXPECT_EQ(PlayerOf(hero)->StartComputerPlayer(), 0);
    ASSERT_NE(Local().ComputerPlayer, nullptr);
    EXPECT_EQ(Cp().Opened, 1u);
    EXPECT_EQ(Cp().World, world.get());
    EXPECT_EQ(Cp().Player, &Local());
    // Dirties one field of the state word and one tuning byte, so the block comparison below
    // proves that turning on resets a used record and does not merely set the flag.
    Cp().Task = 7;
    Cp().TendancySpeed = 9;
    Local().TurnComputerPlayerOn();
    EXPECT_EQ(Local().ComputerPlayerOn, 1);
    EXPECT_EQ(Block(), DefaultBlock());
}

TEST_F(ComputerPlayerRecord, ResetKeepsOpenedAndTheUnusedTopBits)
{
    // The two top bits are expected to survive the reset, while BlibBlubBlob and the tunnel
    // coordinate must go back to 0. Setting both sorts together shows that the reset picks its
    // fields and does not clear whole words.
    Cp().TuningABit31 = 1;
    Cp().TuningBBit31 = 1;
    Cp().BlibBlubBlob = 0xF3;
    Cp().EnemyBreaches[5].Tunnels[2].End.Y = 9;
    Cp().Reset();
    std::vector<uint8_t> expected = DefaultBlock();
    // Bit 31 of the tuning words at 1202 and 1206 is the 0x80 bit of their last bytes, 1202 + 3
    // and 1206 + 3.
    expected[1205] |= 0x80;
    expected[1209] |= 0x80;
    EXPECT_EQ(Block(), expected);
}

// The columns of presets 0 and 3, at their offsets.
struct PresetBytes {
    // The fields below follow the block's own order, and the digits in a name give the offset of
    // its first byte. Each array is copied to consecutive offsets from there, so the order of its
    // values matters.
    int32_t preset;
    uint32_t tuningA;
    uint32_t tuningB;
    uint8_t bytes1214[8];    // MinimumRandomTime .. SpecialSearchChance
    uint8_t bytes1237[3];    // SpecialFindChance, Flexibility, IAMinimumCreatures
    // These take two bytes each, at 1240, 1242 and 1244.
    uint16_t words1240[3];   // IA and BA threat superiority, BACallToArmsValue
    uint8_t bytes1246[7];    // BuildLostRoom .. Openness
    uint16_t words1253[3];   // GoldValue, ManaValue, RemoveCallToArmsAfter
    uint8_t bytes1259[4];
    uint16_t tendancyMoney;
};

TEST_F(ComputerPlayerRecord, PresetsZeroAndThreeGiveTheirBlocks)
{
    const PresetBytes cases[] = {
        {0,
         // bigger lair, 2 tiles between rooms, trap preferences 2 and 2,
         // skill 8 capped to 4, spell side 2, boulder traps, remove if
         // cannot reinforce
         (1u << 1) | (2u << 2) | (2u << 9) | (2u << 12) | (4u << 19) | (2u << 26) | (1u << 29) | (1u << 30),
         // spells 2, first start 3, end 2, corridor 1, boulder on breach,
         // breach at 2, unhappy and angry made happy, method 1, unwanted
         // disposed of, sight of evil 2, lightning, spell preference 2,
         // call to arms 1
         2u | (3u << 3) | (2u << 5) | (1u << 8) | (1u << 10) | (2u << 11) | (1u << 15) | (1u << 16) | (1u << 18) |
             (1u << 19) | (2u << 20) | (1u << 22) | (2u << 23) | (1u << 26),
         {0, 25, 99, 20, 15, 5, 10, 0},
         {90, 0, 15},
         {20, 125, 2000},
         {0, 10, 25, 4, 50, 1, 50},
         {100, 100, 240},
         {1, 5, 10, 90},
         9000},
        {3,
         (1u << 2) | (2u << 9) | (2u << 12) | (4u << 19) | (2u << 26) | (1u << 29) | (1u << 30),
         2u | (0u << 3) | (2u << 5) | (1u << 8) | (1u << 10) | (2u << 11) | (1u << 15) | (1u << 16) | (1u << 18) |
             (1u << 19) | (2u << 20) | (1u << 22) | (2u << 23),
         {0, 25, 99, 15, 15, 15, 20, 0},
         {90, 0, 15},
         {100, 125, 2150},
         {0, 8, 25, 3, 50, 1, 20},
         {100, 100, 240},
         {2, 5, 10, 90},
         9000},
    };
    for (const PresetBytes& c : cases) {
        // The record is reset on each round so that preset 3 is measured from the defaults and not
        // from what preset 0 left behind. Mana is zeroed as well, because the start mana is added
        // to what the player already has.
        Local().TurnComputerPlayerOn();
        Local().CurrentMana = 0;
        ASSERT_EQ(Local().SetComputerPlayerPreset(c.preset), 1);
        std::vector<uint8_t> e = DefaultBlock();
        // The build area as four 32-bit values: from (1, 1) to (39, 29), the last tile of the 40
        // by 30 map.
        Put32(e, 18, 1);
        Put32(e, 22, 1);
        Put32(e, 26, 39);
        Put32(e, 30, 29);
        Put16(e, 150, 0xFFFF);
        // Each of the 16 breach records takes 65 bytes: eight tunnels of four 16-bit coordinates,
        // then the count at +64. The last count sits at 159 + 65 * 15 + 64 = 1198, directly before
        // the money field at 1199.
        for (size_t k = 0; k < 16; ++k)
            e[159 + 65 * k + 64] = 2;   // TunnelsLeft := BreachAtXPoints
        Put16(e, 1199, c.tendancyMoney);
        Put32(e, 1202, c.tuningA);
        Put32(e, 1206, c.tuningB);
        for (size_t i = 0; i < 8; ++i)
            e[1214 + i] = c.bytes1214[i];
        // The room list: the player-built types and the portal, in the
        // table's order; the rest stays empty.
        const uint8_t list[] = {1, 2, 3, 6, 7};
        // All 15 slots are written, zeros included, since the list fills 1222 to 1236 and the next
        // field starts at 1237. Type 4 is missing because it is not flagged as player-built, while
        // type 3 is listed without the flag.
        for (size_t i = 0; i < 15; ++i)
            e[1222 + i] = i < 5 ? list[i] : 0;
        for (size_t i = 0; i < 3; ++i) {
            e[1237 + i] = c.bytes1237[i];
            Put16(e, 1240 + 2 * i, c.words1240[i]);
            Put16(e, 1253 + 2 * i, c.words1253[i]);
        }
        for (size_t i = 0; i < 7; ++i)
            e[1246 + i] = c.bytes1246[i];
        for (size_t i = 0; i < 4; ++i)
            e[1259 + i] = c.bytes1259[i];
        const std::vector<uint8_t> got = Block();
        EXPECT_EQ(got, e) << "preset " << c.preset << " first differs at " << FirstDifference(got, e);
        EXPECT_EQ(Local().CurrentMana, 100) << "the start mana";
    }
    // There are nine presets, numbered 0 to 8, so 9 and -1 are the nearest numbers outside the
    // range on either side.
    EXPECT_EQ(Local().SetComputerPlayerPreset(9), 0);
    EXPECT_EQ(Local().SetComputerPlayerPreset(-1), 0);
}

TEST_F(ComputerPlayerRecord, ARoomTableOfOnlyTwoQualifyingTypesLeavesTheRestOfTheListEmpty)
{
    // Empties the table the fixture filled, so only the three types defined next can reach the
    // list. Type 3 gets in without the flag, 9 gets in by its flag, and 12 has neither claim and
    // is left out.
    world->RoomTypes.Used = 0;
    DefineRoomType(3, maptest::kRoomFloor);
    DefineRoomType(9, maptest::kRoomFloor).FlagByte = 0x80;
    DefineRoomType(12, maptest::kRoomFloor);
    Local().TurnComputerPlayerOn();
    ASSERT_EQ(Local().SetComputerPlayerPreset(5), 1);
    const uint8_t expected[15] = {3, 9};
    for (int32_t i = 0; i < 15; ++i)
        EXPECT_EQ(Cp().RoomList[i], expected[i]) << i;
}

TEST_F(ComputerPlayerRecord, ASettingsBlockGivesItsFieldsAtTheirOffsets)
{
    // Nearly every field gets a value of its own, so two fields swapped between the level's layout
    // and the record's would show. Some values are wider than their destination, to pin down which
    // bits are kept.
    fixtures::ComputerPlayerSettingsFields f;
    f.tendancySpeed = 3;
    f.openness = 41;
    f.removeCallToArmsOwnCreatures = 7;
    f.buildLostRoomAfterMinimumTime = 11;
    f.createEmptyRoomShapeAreasWhenIdle = 0xFFFFFFFEu;   // bit 0 clear: off
    f.automaticallyBuildBiggerLair = 3;                  // bit 0 set: on
    f.sellRecentlyTakenOverRoom = 1;
    f.minimumRandomTime = 12;
    f.defaultRoomSize = 16;
    f.tilesLeftBetweenRooms = 0x13;                      // low 4 bits: 3
    f.placeRoomsNextToIdeal = 1;
    f.corridorStyle = 2;
    f.buildNewRoomWhenMoreSpaceRequired = 2;
    f.neutralRoomRangeFromHeart = 21;
    for (uint8_t i = 0; i < 15; ++i)
        f.roomList[i] = uint8_t(i + 1);
    f.flexibility = 5;
    f.neutralRoomRangeFromClaimedArea = 6;
    f.removeCallToArmsAfter = 300;
    f.boulderTrapsOnLongCorridors = 1;
    f.aggressiveVsDefensiveTrapPreference = 5;
    f.trapVsDoorPreference = 6;
    f.doorPreference = 3;
    f.trapAndDoorUsage = 77;
    f.iaAllSpellsResearched = 1;
    f.neverAttack = 1;
    f.iaCreatureSkillLevel = 8;                          // capped to 4
    f.iaThreatSuperiority = 200;
    f.iaFirstEnd = 1;
    f.iaFirstStart = 2;
    f.breachAtXPoints = 2;
    f.iaUseCreatures = 60;
    f.manaValue = 1234;
    f.baCallToArmsValue = 4321;
    f.removeCallToArmsEnemyCreatures = 3;
    f.removeCallToArmsWithinRange = 4;
    f.baRemoveIfCantReinforce = 1;
    f.baThreatSuperiority = 150;
    f.attackingVsDefensiveSpellPreference = 1;
    f.imprisonPercentage = 33;
    f.baRetreatHealth = 44;
    f.goldValue = 555;
    f.angryCreaturesDisposeOf = 1;
    f.angryDisposalMethod = 1;
    f.maximumImps = 18;
    f.flags = 0;                                         // Flags still ends as 0xFFFF
    f.iaMinimumCreatures = 9;
    f.lightningInWater = 1;
    f.useSightOfEvil = 3;
    f.useUmbrexSpells = 5;
    f.spellPreference = 4;
    f.callToArmsUsage = 2;
    f.tendancyMoney = 7000;
    f.waitBeforeAttackingAgain = 60;
    f.startMana = 250;
    f.specialRange = 13;
    f.tilesPerImpRatio = 0;
    f.maxBuildArea[0] = 2;
    f.maxBuildArea[1] = 3;
    f.maxBuildArea[2] = 300;
    f.maxBuildArea[3] = 28;
    f.probabilityOfMovingCreatureForResearch = 1;
    f.specialSearchChance = 14;
    f.specialFindChance = 15;
    f.imprisonedCreatureAction = 3;
    const std::vector<uint8_t> level = fixtures::WriteComputerPlayerSettings(f);
    ASSERT_EQ(level.size(), 158u);
    // Starting from 10 tells adding from setting: a start mana of 250 must end as 260.
    Local().CurrentMana = 10;
    Local().TurnComputerPlayerOn();
    ASSERT_EQ(Local().SetComputerPlayerSettings(level.data()), 1);

    // Though the record was reset to these defaults, the settings overwrite most of them. The
    // speed of 1 at 1251, for example, becomes 3 through the 1246 group below.
    std::vector<uint8_t> e = DefaultBlock();
    Put32(e, 18, 2);
    Put32(e, 22, 3);
    // The 300 is stored as the level gives it, although the map is only 40 tiles wide.
    Put32(e, 26, 300);
    Put32(e, 30, 28);
    Put16(e, 150, 0xFFFF);
    for (size_t k = 0; k < 16; ++k)
        e[159 + 65 * k + 64] = 2;
    Put16(e, 1199, 7000);
    // Traces of the narrowed fields: 0xFFFFFFFE has bit 0 clear, so bit 0 stays 0; the 3 for the
    // bigger lair leaves just bit 1; 0x13 keeps 3 in bits 2 and 3; the skill of 8 is capped to 4
    // at bit 19.
    Put32(e, 1202, (1u << 1) | (3u << 2) | (1u << 6) | (2u << 7) | (5u << 9) | (6u << 12) | (3u << 15) | (1u << 17) |
                       (4u << 19) | (1u << 24) | (1u << 26) | (1u << 29) | (1u << 30));
    // The upper fields here are sight of evil 3 at bit 20, lightning at bit 22, spell preference 4
    // at bit 23, call to arms 2 at bit 26 and the action for imprisoned creatures, 3, at bit 28.
    Put32(e, 1206, 5u | (2u << 3) | (1u << 5) | (1u << 7) | (2u << 8) | (2u << 11) | (1u << 17) | (1u << 18) |
                       (3u << 20) | (1u << 22) | (4u << 23) | (2u << 26) | (3u << 28) | (1u << 30));
    const uint8_t b1214[] = {12, 16, 77, 18, 0, 33, 44, 14};
    for (size_t i = 0; i < 8; ++i)
        e[1214 + i] = b1214[i];
    for (size_t i = 0; i < 15; ++i)
        e[1222 + i] = uint8_t(i + 1);
    e[1237] = 15;
    e[1238] = 5;
    e[1239] = 9;
    Put16(e, 1240, 200);
    Put16(e, 1242, 150);
    Put16(e, 1244, 4321);
    const uint8_t b1246[] = {11, 13, 21, 6, 60, 3, 41};
    for (size_t i = 0; i < 7; ++i)
        e[1246 + i] = b1246[i];
    Put16(e, 1253, 555);
    Put16(e, 1255, 1234);
    Put16(e, 1257, 300);
    const uint8_t b1259[] = {3, 4, 7, 60};
    for (size_t i = 0; i < 4; ++i)
        e[1259 + i] = b1259[i];
    const std::vector<uint8_t> got = Block();
    EXPECT_EQ(got, e) << "first differs at " << FirstDifference(got, e);
    EXPECT_EQ(Local().CurrentMana, 260);
    // The level's block is 158 bytes, indexes 0 to 157, so index 158 is the first byte of the
    // player's copy that the level does not supply.
    EXPECT_EQ(Local().ComputerPlayerSettings[158], 0) << "the two bytes past the level's";
}

TEST_F(ComputerPlayerRecord, TheSkillLevelIsCappedByThePitLevelThenCutToFourBits)
{
    struct Case {
        uint8_t asked;
        uint32_t cap;
        uint32_t expected;
    };
    // The field has four bits, 19 to 22 of the first tuning word. A request of 200 under a cap of
    // 255 passes the cap and keeps 200 & 15 = 8; 17 under 20 keeps 1; a cap of 0 forces 0 whatever
    // is asked.
    for (const Case& c : {Case{8, 4, 4}, Case{3, 4, 3}, Case{200, 255, 200 & 15}, Case{17, 20, 1}, Case{9, 0, 0}}) {
        GetGlobalVariables()->SetValue(kPitCapVariable, c.cap);
        fixtures::ComputerPlayerSettingsFields f;
        f.iaCreatureSkillLevel = c.asked;
        const std::vector<uint8_t> level = fixtures::WriteComputerPlayerSettings(f);
        Local().TurnComputerPlayerOn();
        Local().SetComputerPlayerSettings(level.data());
        EXPECT_EQ(Cp().IACreatureSkillLevel, c.expected) << int(c.asked) << " cap " << c.cap;
    }
}

TEST_F(ComputerPlayerRecord, StartChoosesTheDirectionsFromTheMapCentre)
{
    // The map is 40 x 30: its centre is (20, 15).
    struct Case {
        uint16_t x, y;
        uint32_t defend;
    };
    // The axis with the larger distance from the centre decides. (30, 16) gives dx = 10 and dy =
    // 1, so x wins and the direction is 3; (5, 14) gives dx = -15 and so 1. When y decides, a
    // positive dy gives 2 and anything else 0, which also settles the centre itself.
    const Case cases[] = {
        {30, 16, 3}, {5, 14, 1}, {21, 25, 2}, {19, 2, 0},
        {25, 20, 2},   // on the diagonal (dx = dy = 5): the y rule
        {15, 10, 0},   // on the diagonal (dx = dy = -5)
        {25, 10, 0},   // dx = 5, dy = -5
        {20, 15, 0},   // the centre
    };
    for (const Case& c : cases) {
        Local().SetDungeonHeartPosition(c.x, c.y);
        // A leftover value, so the final check proves that starting clears it.
        Cp().gtDirection = 3;
        EXPECT_EQ(Local().StartComputerPlayer(), 1);
        EXPECT_EQ(Cp().DefendDirection, c.defend) << c.x << "," << c.y;
        // The open side is opposite the defended one: 3 gives (3 + 2) % 4 = 1, and 0 gives 2.
        EXPECT_EQ(Cp().OpenDirection, (c.defend + 2) % 4) << c.x << "," << c.y;
        EXPECT_EQ(Cp().gtDirection, 0u);
    }
}

TEST_F(ComputerPlayerRecord, TheChecksumAddsFieldsNotBytes)
{
    Local().TurnComputerPlayerOn();
    // The defaults (Opened 1, 1 + 1 + 2 + 1 + 1 + 1 tuning bits, speed 1,
    // room size 9, 10 workers, ratio 50, superiority 100) and the job
    // rooms' types (6, 7, 10, 12).
    const uint32_t defaults = 1 + 7 + 1 + 9 + 10 + 50 + 100;
    // The job rooms add 6 + 7 + 10 + 12 = 35 to the 178 of the defaults, so the sum starts at 213.
    EXPECT_EQ(Cp().GetChecksum(), defaults + 35u);
    Cp().gtDirection = 3;                    // 3, not 3 << 8
    Cp().TuningABit31 = 1;                   // not a field
    Cp().BlibBlubBlob = 0x35;                // its low 4 bits: 5
    Cp().DigDX = -1;                         // sign-extended
    Cp().UntagGoldCounter = -2;
    Cp().EventTask[1] = 2;                   // another kind: the kind alone
    Cp().EventTaskInfo[1].Threat = 500;
    Cp().EventTask[0] = 1;                   // kind 1: its data too
    Cp().EventTaskInfo[0] = EventTaskData{-3, 2, 7, 8};
    Cp().EnemyBreaches[15].Tunnels[7].End.Y = 40;
    Cp().GoldDeposits[3] = ComputerPlayerGoldDeposit{4, 5, -6};
    // The additions come to 65, taking 213 to 278. The unsigned arithmetic wraps, so the negative
    // fields simply subtract. The 500 given to slot 1 is absent because that slot's kind is 2.
    const uint32_t expected = defaults + 35u + 3 + 5 - 1 - 2 + 2 + (1 - 3 + 2 + 7 + 8) + 40 + (4 + 5 - 6);
    EXPECT_EQ(Cp().GetChecksum(), expected);
    // The player's checksum carries it only while the computer player is on.
    const uint32_t on = Local().GetChecksum();
    // Clears the flag alone and leaves the record untouched, so the difference between the two
    // sums is exactly the record's own checksum. The flag itself must not count, or the difference
    // would be one more.
    Local().ComputerPlayerOn = 0;
    EXPECT_EQ(on - Local().GetChecksum(), expected);
}

TEST_F(ComputerPlayerRecord, SaveLoadSaveGivesTheSameBlockAndKeepsThePointers)
{
    Local().TurnComputerPlayerOn();
    Local().SetComputerPlayerPreset(2);
    // The state has to be one that the load accepts: with CurrentEventTask at 2 and one task
    // active, slot 2 is the active slot and must hold kind 1. The negative values check that signs
    // survive the round trip.
    Cp().Task = 6;
    Cp().MaxX = 3;
    Cp().DigDY = -1;
    Cp().EventTask[2] = 1;
    Cp().CurrentEventTask = 2;
    Cp().NumberOfEventTasks = 1;
    Cp().EventTaskInfo[2] = EventTaskData{-9, 1, 11, 12};
    Cp().EnemyBreaches[4].Tunnels[1] = ComputerPlayerTunnel{{3, 4}, {5, 6}};
    Cp().BlibBlubBlob = 0xA0000003u;
    Cp().UntagGoldCounter = -7;
    Cp().TuningBBit31 = 1;
    SavedGameBuffer file;
    ASSERT_EQ(Cp().Save(&file), 1);
    std::vector<uint8_t> bytes = file.Bytes();
    ASSERT_EQ(bytes.size(), 1273u);
    EXPECT_EQ(bytes[10] | bytes[11] | bytes[12] | bytes[13] | bytes[14] | bytes[15] | bytes[16] | bytes[17], 0)
        << "the pointers are written 0";
    // Filling the pointer bytes with junk proves that the load ignores them and keeps the record
    // attached to its own world and player. Taking over such bytes would leave pointers to
    // nowhere.
    for (size_t i = 10; i < 18; ++i)
        bytes[i] = 0xEE;   // whatever a file holds there
    ComputerPlayer& cp = Cp();
    // Clears the record first, so that whatever matches after the load came from the file.
    cp.Reset();
    SavedGameBuffer in(bytes);
    ASSERT_EQ(cp.Load(&in), 1);
    EXPECT_EQ(cp.World, world.get());
    EXPECT_EQ(cp.Player, &Local());
    SavedGameBuffer again;
    ASSERT_EQ(cp.Save(&again), 1);
    EXPECT_EQ(again.Bytes(), file.Bytes());
    // And through the player's own block.
    ByteWriter playerBlock;
    Local().WriteBlock(playerBlock);
    // The record is the last 1,273 bytes of the player's block, which lets it be cut off from the
    // end without knowing the size of what precedes it.
    const std::vector<uint8_t> tail(playerBlock.Data().end() - 1273, playerBlock.Data().end());
    EXPECT_EQ(tail, file.Bytes());
}

TEST_F(ComputerPlayerRecord, ALoadRefusesBlocksWhoseWalksCouldNotEnd)
{
    Local().TurnComputerPlayerOn();
    SavedGameBuffer file;
    ASSERT_EQ(Cp().Save(&file), 1);
    const std::vector<uint8_t> good = file.Bytes();
    const uint32_t opened = 1;
    struct Case {
        const char* name;
        uint32_t state;   // the state word
        size_t offset;    // a byte set to value (0: none)
        uint8_t value;
        int32_t result;
    };
    // In the state word the current event task starts at bit 14, the number of tasks at bit 18,
    // the task at bit 22 and the next task at bit 26. The corridor case is task 7 with task 2 to
    // follow, so it must meet task 2's rules already.
    const uint32_t task2 = opened | (2u << 22);
    const uint32_t task6 = opened | (6u << 22);
    const uint32_t corridor = opened | (7u << 22) | (2u << 26);
    // A valid room walk: steps 1 and 1, sides 3 and 3.
    const Case cases[] = {
        {"current event task 3", opened | (3u << 14), 0, 0, 0},
        {"four event tasks", opened | (4u << 18), 0, 0, 0},
        {"an active slot of kind 0", opened | (1u << 18), 0, 0, 0},
        {"an active slot of kind 2", opened | (1u << 18), 34, 2, 0},
        {"an active slot of kind 1", opened | (1u << 18), 34, 1, 1},
        {"gold area 4", opened, 154, 4, 0},
        {"heading 4", opened, 142, 4, 0},
        {"task 2 with a step of 2", task2, 143, 2, 0},
        {"task 2 with a step of -2", task2, 144, 0xFE, 0},
        {"task 2 with a side of 0", task2, 147, 0, 0},
        {"task 2 with a side of -1", task2, 146, 0xFF, 0},
        {"task 3 with a side of 0", opened | (3u << 22), 146, 0, 0},
        {"a corridor back to task 2 with a side of 0", corridor, 146, 0, 0},
        {"task 6 with a leg of 9", task6, 146, 9, 0},
        {"task 6 with a leg of -1", task6, 147, 0xFF, 0},
        {"task 6 with legs of 0", task6, 0, 0, 1},
        {"task 6 with a leg of 8", task6, 147, 8, 1},
        {"task 9, the turn's to mend", opened | (9u << 22), 0, 0, 1},
        {"task 5 with any step", opened | (5u << 22), 143, 0x7F, 1},
    };
    // Each case starts from the same good block, gets its state word and a valid walk, and then
    // has at most one byte spoiled, so a refusal can be put down to that byte or to the state
    // word.
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        Put32(bytes, 0, c.state);
        // A valid room walk unless the case says otherwise.
        bytes[143] = 1;
        bytes[144] = 1;
        bytes[146] = 3;
        bytes[147] = 3;
        // Task 6 reads bytes 146 and 147 as legs, where 0 to 8 is accepted, so its cases start
        // from 0 and the one spoiled byte decides.
        if (c.state == task6) {
            bytes[146] = 0;
            bytes[147] = 0;
        }
        if (c.offset != 0)
            bytes[c.offset] = c.value;
        Cp().Reset();
        // A marker that none of the refused blocks carries. If a refused load had already copied
        // the state word, the task would no longer be 1.
        Cp().Task = 1;
        SavedGameBuffer in(bytes);
        EXPECT_EQ(Cp().Load(&in), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(Cp().Task, 1u) << c.name << ": a refused block changes nothing";
        }
    }
    std::vector<uint8_t> shortBlock = good;
    // One byte short, 1,272 in all, must be refused even though every byte present is good.
    shortBlock.pop_back();
    SavedGameBuffer in(shortBlock);
    EXPECT_EQ(Cp().Load(&in), 0);
}

TEST_F(ComputerPlayerRecord, ThePlayersLoadTakesTheBlockOrFailsWithIt)
{
    Local().TurnComputerPlayerOn();
    Local().SetComputerPlayerPreset(1);
    Cp().Task = 5;
    Cp().CurrentGoldArea = 2;
    ByteWriter out;
    Local().WriteBlock(out);
    // The block less its number byte and tag, as the manager hands it on.
    const std::vector<uint8_t> good(out.Data().begin() + 3, out.Data().end());
    // Resets the record and then switches it off, so the task of 5, the room size of 16 in place
    // of the default 9, and the flag itself can come only from the file.
    Local().TurnComputerPlayerOn();
    Local().ComputerPlayerOn = 0;
    {
        SavedGameBuffer file(good);
        ASSERT_EQ(Local().Load(&file), 1);
        EXPECT_EQ(Local().ComputerPlayerOn, 1);
        EXPECT_EQ(Cp().Task, 5u);
        EXPECT_EQ(Cp().DefaultRoomSize, 16);
        EXPECT_EQ(Cp().Player, &Local());
    }
    std::vector<uint8_t> bad = good;
    // The record is the tail of the player's block, so its byte 154 lies at size - 1273 + 154. A
    // record that is refused must make the player's whole load fail.
    bad[bad.size() - 1273 + 154] = 4;   // a gold area past the four
    SavedGameBuffer file(bad);
    EXPECT_EQ(Local().Load(&file), 0);
}

std::string g_dump;
void CollectDump(const char* text, void*)
{
    // Appends, because the dump's text may arrive over several calls; the test clears the string
    // before it starts.
    g_dump += text;
}

TEST_F(ComputerPlayerRecord, TheDumpWritesOneLinePerFieldInItsOrder)
{
    Local().TurnComputerPlayerOn();
    // Slot 1 has kind 1 and prints its name and data, while slot 2 has kind 5 and prints the bare
    // number. The other values set here mark the ends of arrays and the negative fields.
    Cp().EventTask[1] = 1;
    Cp().EventTaskInfo[1] = EventTaskData{-4, 3, 12, 13};
    Cp().EventTask[2] = 5;
    Cp().DigDX = -1;
    Cp().MaxBuildArea[2] = 39;
    Cp().EnemyBreaches[15].Tunnels[7].End.Y = 65535;
    Cp().RoomList[14] = 26;
    Cp().UntagGoldCounter = -240;
    g_dump.clear();
    const LogMessageSinkSlot previous = SetThreadLogMessageSink(&CollectDump, nullptr);
    Cp().Dump();
    // Puts the earlier sink back before any check runs, so a failed assertion cannot leave this
    // thread's log going into the string.
    SetThreadLogMessageSink(previous.sink, previous.user);
    const std::string start = "    Computer Player\n"
                              "      Opened 1\n"
                              "      WallHug 0\n"
                              "      WallHugLeft 0\n"
                              "      FightGoingOn 0\n"
                              "      NextRoomToBuildSet 0\n"
                              "      AllRoomsBuilt 0\n"
                              "      HaveBeenAttacked 0\n"
                              "      CallToArmsInUse 0\n"
                              "      gtDirection 0\n"
                              "      DefendDirection 0\n"
                              "      OpenDirection 0\n"
                              "      CurrentEventTask 0\n"
                              "      NumberOfEventTasks 0\n"
                              "      Task 0\n"
                              "      NextTask 0\n"
                              "      AttackingPlayerId 0\n"
                              "      MaxBuildArea (0, 0, 39, 0)\n"
                              "      CallToArmsPos (0, 0, 0)\n"
                              "      DigRoomAt (0, 0)\n"
                              "      DigRoomAtCurrent (0, 0)\n"
                              "      WallHugStart (0, 0)\n"
                              "      WallHugEnd (0, 0)\n"
                              "      JoinPathStart (0, 0)\n"
                              "      JoinPathEnd (0, 0)\n"
                              "      WallHugDistance 0\n"
                              "      WallHugHeading 0\n"
                              "      DigDX -1\n"
                              "      DigDY 0\n";
    ASSERT_GE(g_dump.size(), start.size());
    EXPECT_EQ(g_dump.substr(0, start.size()), start);
    for (const char* line : {
             "      TendancyType 0\n      CreateEmptyRoomShapeAreasWhenIdle 0\n",
             "      BARemoveIfCantReinforce 0\n      UseUmbrexSpells 0\n",
             "      NeverAttack 0\n      BlibBlubBlob 0\n      MinimumRandomTimeBeforePlacingReseachedRoom 0\n",
             "      SpecialSearchChance 0\n      SpecialFindChance 0\n",
             "      CannotAttackCounter 0\n      UntagGoldCounter -240\n"
             "\t\tTrapsStartFights 0\n\t\tTimesOut 0\n\t\tTaskTimeCounter 0\n"
             "      EventTask[ 0] = 0\n"
             "      EventTask[ 1] = 1(RespondToAttack) -4, 3 (12, 13)\n"
             "      EventTask[ 2] = 5\n"
             "      GoldDeposits[ 0] (0, 0) 0\n",
             "      JobRooms[ 3] 6\n      JobRooms[ 4] 7\n      JobRooms[ 5] 10\n      JobRooms[ 6] 0\n"
             "      JobRooms[ 7] 12\n",
             "      EnemyBreaches[  0].TunnelsLeft = 0\n      EnemyBreaches[  0].Tunnels[  0].Start.X = 0\n",
             "      EnemyBreaches[ 15].Tunnels[  7].End.Y = 65535\n      RoomList[ 0] = 0\n",
         })
        EXPECT_NE(g_dump.find(line), std::string::npos) << line;
    const std::string end = "      RoomList[14] = 26\n";
    EXPECT_EQ(g_dump.substr(g_dump.size() - end.size()), end);
    size_t lines = 0;
    for (char c : g_dump)
        lines += c == '\n' ? 1 : 0;
    // The total is 671 lines. It opens with the heading, the 16 fields of the state word and 8
    // positions; each of the 16 breaches takes 33 lines, one for its count and 8 * 4 for the
    // tunnel coordinates; the room list closes with 15. A new field in the dump changes this sum.
    EXPECT_EQ(lines, size_t(1 + 16 + 8 + 83 + 3 + 3 + 4 + 10 + 16 * 33 + 15));
}

} // namespace cprecord
