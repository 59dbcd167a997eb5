// The availability lists and game options: the definition files' filters,
// level defaults over the global ones, the game-settings screen's rows,
// scroll bar and presses, the duration box, the option word and the copy
// into the game settings.
#include "frontend/Availability.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "FrontEndSupport.h"
#include "fixtures/TempDir.h"
#include "fixtures/WorldDataWriter.h"
#include "frontend/FrontEndScreens.h"
#include "frontend/LevelSelection.h"
#include "frontend/Lobby.h"
#include "game/gui/Sliders.h"
#include "game/gui/TextGadgets.h"

namespace {

namespace wd = fixtures::worlddata;

// The text id goes in at offset 3876 and is what the loaded list keeps in Names, so the filter
// test can tell from 11 and 18 which records came through.
std::vector<uint8_t> AvailCreature(uint8_t type, uint32_t flags, const char* name, uint16_t text)
{
    fixtures::RecordBytes record(wd::kCreatureSize);
    record.Text(0, name, 32).U32(3836, flags).U8(3915, type).U16(3876, text);
    return record.Bytes();
}

// The text id is derived from the type, so room 1 carries 101 and a test can check Ids and Names
// against each other without passing the text id in.
std::vector<uint8_t> AvailRoom(uint8_t type, uint32_t flags, const char* name = "Room")
{
    fixtures::RecordBytes record(wd::kRoomSize);
    record.Text(0, name, 32).U32(880, flags).U8(914, type).U16(886, uint16_t(100 + type));
    return record.Bytes();
}

// Door flags are a single byte here, unlike the 32-bit flags of creatures, rooms and traps, so the
// highest flag a door record can carry is 0x80.
std::vector<uint8_t> AvailDoor(uint8_t type, uint8_t flags)
{
    fixtures::RecordBytes record(wd::kDoorSize);
    record.Text(0, "Door", 32).U8(552, flags).U8(580, type).U16(572, uint16_t(200 + type));
    return record.Bytes();
}

// Trap flags are 32 bits wide at offset 492, which leaves room for the bits 13 and 15 that the
// filter test sets.
std::vector<uint8_t> AvailTrap(uint8_t type, uint32_t flags)
{
    fixtures::RecordBytes record(wd::kTrapSize);
    record.Text(0, "Trap", 32).U32(492, flags).U8(524, type).U16(520, uint16_t(300 + type));
    return record.Bytes();
}

// This builder takes no flags: the filter test tells spells apart by type number alone.
std::vector<uint8_t> AvailSpell(uint8_t type, const char* name = "Spell")
{
    fixtures::RecordBytes record(wd::kUmbrexSpellSize);
    record.Text(0, name, 32).U8(238, type).U16(230, uint16_t(400 + type));
    return record.Bytes();
}

// Works on process-wide state: the editor path, the availability lists, the lobby's option word
// and nine game settings. SetUp saves these and TearDown puts them back, so a test may change them
// freely. A test that touches other shared state, such as the level catalogue, has to save and
// restore it itself.
class AvailabilityTest : public fetest::FrontEndDisplayFixture {
protected:
    void SetUp() override
    {
        fetest::FrontEndDisplayFixture::SetUp();
        // Copied into a string before the next statement overwrites the character buffer; a
        // pointer to the buffer would give back the temporary path in TearDown.
        m_editor = GetSettings().Paths.EditorPath;
        std::snprintf(GetSettings().Paths.EditorPath, sizeof GetSettings().Paths.EditorPath, "%s",
                      m_dir.Path().c_str());
        // Tests put level variables files under Maps, while the definition files and
        // GlobalVariables.vwd go directly into the temporary directory.
        std::filesystem::create_directories(m_dir.File("Maps"));
        m_state = GetAvailability();
        // Every test starts with empty lists and default tab and scroll; the tests then fill in
        // just the lists they need.
        GetAvailability() = AvailabilityState{};
        m_optionWord = GetFrontEndLobby().Options.OptionWord;
        // Starting from a zero word means that bits found later were put there by the test's own
        // setters, which the byte-by-byte comparison in DurationBoxAndOptionWord relies on.
        GetFrontEndLobby().Options.OptionWord = 0;
        const CGameSettings& game = GetSettings().Game;
        // The slot numbers 0 to 8 are the only link between a saved value and its setting.
        // TearDown reads them in the same order, so a setting added here needs the same slot there
        // and a larger m_game.
        m_game[0] = game.LoseHeartType;
        m_game[1] = game.FogOfWar;
        m_game[2] = game.ImpenetrableWalls;
        m_game[3] = game.GameDuration;
        m_game[4] = game.GameSpeed;
        m_game[5] = game.MaxCreatures;
        m_game[6] = game.GoldDensity;
        m_game[7] = game.ManaRegeneration;
        m_game[8] = game.WriteCustomGameOptions;
    }
    void TearDown() override
    {
        // Gadgets built by BuildScreen are deleted while the base fixture is still set up; the
        // base TearDown therefore comes last.
        m_frontEnd.Gui.DeleteGadgets();
        GetAvailability() = m_state;
        GetFrontEndLobby().Options.OptionWord = m_optionWord;
        CGameSettings& game = GetSettings().Game;
        game.SetLoseHeartType(m_game[0]);
        game.SetFogOfWar(m_game[1]);
        game.SetImpenetrableWalls(m_game[2]);
        game.SetGameDuration(uint32_t(m_game[3]));
        game.SetGameSpeedInMemory(m_game[4]);
        game.SetMaxCreatures(uint32_t(m_game[5]));
        game.SetGoldDensity(uint32_t(m_game[6]));
        game.SetManaRegeneration(uint32_t(m_game[7]));
        // Assigned directly and after the setters, so the saved value is what remains whatever the
        // calls above do.
        game.WriteCustomGameOptions = m_game[8];
        std::snprintf(GetSettings().Paths.EditorPath, sizeof GetSettings().Paths.EditorPath, "%s", m_editor.c_str());
        fetest::FrontEndDisplayFixture::TearDown();
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        // A failed ASSERT marks the test as failed but returns only from this helper, so the
        // calling test runs on without the file.
        ASSERT_TRUE(fixtures::WriteFileBytes(m_dir.File(name), bytes.data(), bytes.size()));
    }
    // Has to run before Gadget can find anything, because it creates the windows that Gadget
    // searches. The same ASSERT rule as in Write applies.
    void BuildScreen() { ASSERT_EQ(m_frontEnd.Gui.CreateFromTable(GetFrontEndWindowTable(), &m_frontEnd), 1); }
    // Finds a gadget of the game options window by its key, walking the window's linked list. The
    // result is null when the window was not built or no gadget has the key; tests that cast the
    // result check for that first.
    CButton* Gadget(int32_t key)
    {
        CWindow* window = m_frontEnd.Gui.FindWindow(kGameOptionsWindow);
        for (CButton* g = window ? window->FirstGadget : nullptr; g; g = g->Next)
            if (g->KeyId == key)
                return g;
        return nullptr;
    }
    // A list of count entries with ids 1, 2, ...
    static void FillList(int32_t list, int32_t count, int32_t value)
    {
        // Sets the same mark that LoadDefinitionLists leaves behind, so a list filled by hand
        // looks like one loaded from files.
        GetAvailability().Built = 1;
        // The list is replaced, not extended, so filling it twice leaves count entries and not the
        // sum.
        AvailabilityList& entries = GetAvailability().Lists[list];
        entries = AvailabilityList{};
        // Ids are one higher than positions: the value functions take the position, so position 1
        // is the entry with id 2.
        for (int32_t i = 0; i < count; ++i) {
            entries.Ids.push_back(uint8_t(i + 1));
            entries.Names.push_back(uint16_t(i + 1));
            entries.Values.push_back(value);
        }
    }

    fixtures::TempDir m_dir;
    std::string m_editor;
    AvailabilityState m_state;
    uint32_t m_optionWord = 0;
    int32_t m_game[9] = {};
    // The component the screen tests build their gadgets in. The lobby reset and level selection
    // tests use the shared one from GetFrontEndComponent instead.
    CFrontEndComponent m_frontEnd;
};

TEST_F(AvailabilityTest, DefinitionFiltersKeepOnlyOfferedRecords)
{
    // Bit 10 must be set for a creature to be listed, and other properties can still rule it out.
    // Of the eight records, 3, 4 and 5 fall out through bits 0, 8 and 27, 6 lacks bit 10, and 2
    // and 7 have names beginning with "Deleted". "Deletex" stays, which shows that the seventh
    // letter counts too.
    constexpr uint32_t kOffered = 1u << 10;
    Write("Creatures.vwd", fixtures::WorldDataWriter()
                               .AddRecords(wd::kCreature, {AvailCreature(1, kOffered, "Imp", 11),
                                                           AvailCreature(2, kOffered, "Deleted Troll", 12),
                                                           AvailCreature(3, kOffered | 1u, "Bit0", 13),
                                                           AvailCreature(4, kOffered | (1u << 8), "Bit8", 14),
                                                           AvailCreature(5, kOffered | (1u << 27), "Bit27", 15),
                                                           AvailCreature(6, 0, "NotOffered", 16),
                                                           AvailCreature(7, kOffered, "Deleted", 17),
                                                           AvailCreature(8, kOffered, "Deletex", 18)})
                               .Build());
    // Room 1 has the required bit 7 alone and is kept. Room 2 has it as well but is ruled out by
    // bit 13, and room 3 lacks it.
    Write("Rooms.vwd", fixtures::WorldDataWriter()
                           .AddRecords(wd::kRoom, {AvailRoom(1, 1u << 7), AvailRoom(2, (1u << 7) | (1u << 13)),
                                                   AvailRoom(3, 0)})
                           .Build());
    // For doors the test is the other way round: no flag is required, and 0x80 removes the record.
    Write("Doors.vwd", fixtures::WorldDataWriter().AddRecords(wd::kDoor, {AvailDoor(1, 0), AvailDoor(2, 0x80)}).Build());
    // Bits 13 and 15 remove traps 2 and 3. Bit 0, which rules out a creature, does not matter for
    // a trap, so trap 4 stays.
    Write("Traps.vwd",
          fixtures::WorldDataWriter()
              .AddRecords(wd::kTrap, {AvailTrap(1, 0), AvailTrap(2, 1u << 13), AvailTrap(3, 1u << 15), AvailTrap(4, 1)})
              .Build());
    Write("UmbrexSpells.vwd", fixtures::WorldDataWriter()
                                  .AddRecords(wd::kUmbrexSpell, {AvailSpell(13), AvailSpell(14), AvailSpell(15)})
                                  .Build());
    LoadDefinitionLists(m_frontEnd);
    const AvailabilityState& state = GetAvailability();
    EXPECT_EQ(state.Built, 1);
    EXPECT_EQ(state.Lists[kAvailabilityCreatures].Ids, (std::vector<uint8_t>{1, 8}));
    EXPECT_EQ(state.Lists[kAvailabilityCreatures].Names, (std::vector<uint16_t>{11, 18}));
    EXPECT_EQ(state.Lists[kAvailabilityRooms].Ids, (std::vector<uint8_t>{1}));
    EXPECT_EQ(state.Lists[kAvailabilityRooms].Names, (std::vector<uint16_t>{101}));
    EXPECT_EQ(state.Lists[kAvailabilityDoors].Ids, (std::vector<uint8_t>{1}));
    EXPECT_EQ(state.Lists[kAvailabilityTraps].Ids, (std::vector<uint8_t>{1, 4}));
    EXPECT_EQ(state.Lists[kAvailabilitySpells].Ids, (std::vector<uint8_t>{13, 15})) << "spell 14 is never listed";
    // Loading fills the game settings' item tables as well. Table 1 is the creatures' one and
    // holds the two that passed the filter, not the eight in the file.
    EXPECT_EQ(GetSettings().Game.GetItemTableCount(1), 2u);
    EXPECT_EQ(GetSettings().Game.GetItemTableCount(4), 2u);
}

// Covers both failures at once: Rooms.vwd exists but is three bytes long, and the other definition
// files are absent. Loading must get through both and leave no entries.
TEST_F(AvailabilityTest, AMissingOrDamagedFileLeavesItsListEmpty)
{
    Write("Rooms.vwd", std::vector<uint8_t>{1, 2, 3});
    LoadDefinitionLists(m_frontEnd);
    for (const AvailabilityList& list : GetAvailability().Lists)
        EXPECT_EQ(list.Count(), 0);
    // Neither a global nor a level variables file exists in the directory at this point.
    EXPECT_FALSE(ReadLevelVariables("Nowhere"));
}

TEST_F(AvailabilityTest, LevelDefaultsOverGlobalOnes)
{
    // The starting values differ from the expected ones wherever a reset is checked: the third
    // room starts as available and the first creature at 9, so finding 1 and 0 later proves that
    // reading clears old values first.
    FillList(kAvailabilityRooms, 3, kAvailable);
    FillList(kAvailabilitySpells, 2, kAvailable);
    FillList(kAvailabilityTraps, 1, kAvailable);
    FillList(kAvailabilityCreatures, 2, 9);
    // The first argument separates two record shapes. With 2, the second holds the list in its low
    // 16 bits (1 rooms, 3 traps, 5 spells) and a player in its high 16 bits, followed by id and
    // code. With 1, the arguments after it are creature id, count and player. Records for player 3
    // apply, as do list records whose player half is 0. File codes are translated: 4 becomes 1,
    // and for rooms 2 becomes 3.
    Write("GlobalVariables.vwd",
          fixtures::WorldDataWriter()
              .AddRecords(wd::kVariables, {fixtures::VariableRecord(2, 1, 1, 2),          // room 1 researchable: 3
                                          fixtures::VariableRecord(2, 1, 2, 2),           // room 2: 3
                                          fixtures::VariableRecord(2, 5, 1, 2),           // spell 1 stays 2
                                          fixtures::VariableRecord(2, 3 << 16 | 3, 1, 4), // trap 1 for player 3: 4 -> 1
                                          fixtures::VariableRecord(2, 4 << 16 | 1, 3, 3), // player 4: ignored
                                          fixtures::VariableRecord(1, 2, 7, 3)})          // creature 2: 7
              .Build());
    // The second record names player 0, so creature 2 must keep the 7 from the global file and not
    // take 5.
    Write("Maps/Lvl1Variables.vld",
          fixtures::WorldDataWriter()
              .AddRecords(wd::kVariables, {fixtures::VariableRecord(2, 1, 2, 4),    // room 2: 1
                                          fixtures::VariableRecord(1, 2, 5, 0)})   // not player 3: ignored
              .Build());
    ASSERT_TRUE(ReadLevelVariables("Lvl1Variables"));
    // The level file does not mention room 1, so the global record's 3 stands. Overriding works
    // entry by entry, not list by list.
    EXPECT_EQ(GetAvailabilityValue(kAvailabilityRooms, 0), kAvailable);
    EXPECT_EQ(GetAvailabilityValue(kAvailabilityRooms, 1), kUnavailable) << "the level's value wins";
    EXPECT_EQ(GetAvailabilityValue(kAvailabilityRooms, 2), kUnavailable) << "named by neither: reset";
    EXPECT_EQ(GetAvailabilityValue(kAvailabilitySpells, 0), kResearchable);
    EXPECT_EQ(GetAvailabilityValue(kAvailabilitySpells, 1), kUnavailable);
    EXPECT_EQ(GetAvailabilityValue(kAvailabilityTraps, 0), kUnavailable);
    EXPECT_EQ(GetAvailabilityValue(kAvailabilityCreatures, 0), 0);
    EXPECT_EQ(GetAvailabilityValue(kAvailabilityCreatures, 1), 7);
    EXPECT_EQ(GetAvailabilityValue(7, 0), kAvailable) << "an unknown list answers 3";

    // Without a level file the global values stay, and the read says so.
    EXPECT_FALSE(ReadLevelVariables("Lvl2Variables"));
    // Room 2 was 1 after the previous read. It is 3 again because a read starts over from the
    // global file, so nothing of the earlier level carries over.
    EXPECT_EQ(GetAvailabilityValue(kAvailabilityRooms, 1), kAvailable);
}

// The screen has eight rows, keys 654 to 661, with the scroll bar at 662. The bar's range is the
// number of entries beyond eight: 8 entries give 0 and a disabled bar, 9 entries give 1.
TEST_F(AvailabilityTest, EightEntriesNoBarNineABarOfRangeOne)
{
    BuildScreen();
    auto* bar = static_cast<CVerticalSlider*>(Gadget(662));
    ASSERT_NE(bar, nullptr);
    FillList(kAvailabilityRooms, 8, kUnavailable);
    FillList(kAvailabilityTraps, 9, kUnavailable);
    FillList(kAvailabilityDoors, 3, kUnavailable);
    SelectAvailabilityTab(m_frontEnd, kAvailabilityRooms);
    EXPECT_EQ(bar->Enabled, 0);
    EXPECT_EQ(bar->Maximum, 0);
    SelectAvailabilityTab(m_frontEnd, kAvailabilityTraps);
    EXPECT_EQ(bar->Enabled, 1);
    EXPECT_EQ(bar->Maximum, 1);
    SelectAvailabilityTab(m_frontEnd, kAvailabilityDoors);
    // Three doors occupy keys 654 to 656, so 656 is the last row in use and 657 the first one
    // hidden.
    EXPECT_EQ(Gadget(654 + 2)->Enabled, 1);
    EXPECT_EQ(Gadget(654 + 3)->Enabled, 0) << "rows past the list are hidden";
    EXPECT_EQ(Gadget(638)->Enabled, 0) << "no sliders outside the creatures tab";

    // Scrolled by one, the rows show entries 1 to 8.
    SelectAvailabilityTab(m_frontEnd, kAvailabilityTraps);
    // Position 8 is the ninth trap, out of view until the list scrolls. Making it the one
    // available entry lets the last row's Arg2 show which entry it stands for.
    SetAvailabilityValue(kAvailabilityTraps, 8, kAvailable);
    bar->SetValue(1);
    // Moving the bar changes just the bar; this call carries its value into Scroll and refills the
    // rows. Row 7 then shows position 1 + 7 = 8.
    AvailabilityScrollFrame(bar, &m_frontEnd);
    EXPECT_EQ(GetAvailability().Scroll, 1);
    EXPECT_EQ(Gadget(654 + 7)->Arg2, 1493);
}

// Rooms have two codes to switch between, so left and right do the same. Spells have three, and
// the two buttons go round them in opposite directions.
TEST_F(AvailabilityTest, RowPressesStepTheCodes)
{
    BuildScreen();
    FillList(kAvailabilityRooms, 1, kUnavailable);
    FillList(kAvailabilitySpells, 1, kUnavailable);
    SelectAvailabilityTab(m_frontEnd, kAvailabilityRooms);
    std::vector<int32_t> rooms;
    // Even rounds press left and odd ones right. Starting from 1 the room goes 3, 1, 3, 1, so it
    // ends unavailable, which the Arg2 check after the loop relies on.
    for (int i = 0; i < 4; ++i) {
        (i % 2 ? AvailabilityRowRight : AvailabilityRowLeft)(0, 654, &m_frontEnd);
        rooms.push_back(GetAvailabilityValue(kAvailabilityRooms, 0));
    }
    EXPECT_EQ(rooms, (std::vector<int32_t>{3, 1, 3, 1}));
    EXPECT_EQ(Gadget(654)->Arg2, 22);

    SelectAvailabilityTab(m_frontEnd, kAvailabilitySpells);
    std::vector<int32_t> left, right;
    for (int i = 0; i < 3; ++i) {
        AvailabilityRowLeft(0, 654, &m_frontEnd);
        left.push_back(GetAvailabilityValue(kAvailabilitySpells, 0));
    }
    for (int i = 0; i < 3; ++i) {
        AvailabilityRowRight(0, 654, &m_frontEnd);
        right.push_back(GetAvailabilityValue(kAvailabilitySpells, 0));
    }
    // Left counts up from 1 through 2 and 3 and wraps to 1. That leaves the spell at its starting
    // code, so the right presses begin at 1 as well and run 3, 2, 1.
    EXPECT_EQ(left, (std::vector<int32_t>{2, 3, 1}));
    EXPECT_EQ(right, (std::vector<int32_t>{3, 2, 1}));
    // A researchable room stays as it is.
    EXPECT_EQ(NextAvailabilityCode(kAvailabilityRooms, 2, 1), 2);
}

TEST_F(AvailabilityTest, CreatureSlidersSetCounts)
{
    BuildScreen();
    // The bit above the low byte is set on purpose: a slider that overwrote the whole value would
    // lose it.
    FillList(kAvailabilityCreatures, 2, 0x100);
    SelectAvailabilityTab(m_frontEnd, kAvailabilityCreatures);
    // Sliders start at key 638, so 639 belongs to the second row and, unscrolled, to position 1.
    auto* slider = static_cast<CVerticalSlider*>(Gadget(639));
    ASSERT_NE(slider, nullptr);
    slider->SetValue(12);
    AvailabilitySliderFrame(slider, &m_frontEnd);
    EXPECT_EQ(GetAvailabilityValue(kAvailabilityCreatures, 1), 0x100 | 12) << "only the low byte changes";
}

TEST_F(AvailabilityTest, DurationBoxAndOptionWord)
{
    BuildScreen();
    auto* input = static_cast<CTextInput*>(Gadget(616));
    ASSERT_NE(input, nullptr);
    // A negative entry is corrected in the box itself as well as in the stored option.
    input->SetText(u"-5");
    GameOptionDurationEntered(0, 5, &m_frontEnd);
    EXPECT_EQ(std::u16string(input->GetText()), u"0");
    EXPECT_EQ(OptionGameDuration(), 0);
    input->SetText(u"200");
    GameOptionDurationEntered(0, 5, &m_frontEnd);
    EXPECT_EQ(std::u16string(input->GetText()), u"200");
    // The duration has seven bits in the option word, so 200 is stored as 200 - 128 = 72, while
    // the box still shows what was typed.
    EXPECT_EQ(OptionGameDuration(), 72);

    SetOptionSlotCount(4);
    SetOptionGameSpeed(16);
    SetOptionManaRegeneration(2);
    SetOptionFogOfWar(1);
    SetOptionMaxCreatures(32);
    SetOptionGoldDensity(2);
    SetOptionLoseHeartType(2);
    SetOptionImpenetrableWalls(1);
    // The word is the lobby's, the one the host sends.
    const uint32_t word = GetFrontEndLobby().Options.OptionWord;
    // Lowest byte: the duration in bits 1 to 7 above the walls flag in bit 0, here 144 + 1 = 145.
    EXPECT_EQ(uint8_t(word), uint8_t(72 << 1 | 1));
    // Second byte: the creature limit from bit 1 upwards, 32 giving 64. No option set here touches
    // bit 0.
    EXPECT_EQ(uint8_t(word >> 8), uint8_t(32 << 1));
    // Third byte: speed from bit 3, a two-bit option in bits 1 and 2, and fog in bit 0, so 128 + 4
    // + 1 = 133.
    EXPECT_EQ(uint8_t(word >> 16), uint8_t(16 << 3 | 2 << 1 | 1));
    // Highest byte: the slot count from bit 4 above two more two-bit options, so 64 + 8 + 2 = 74.
    EXPECT_EQ(uint8_t(word >> 24), uint8_t(4 << 4 | 2 << 2 | 2));
    EXPECT_EQ(GetFrontEndLobby().Options.SlotCount(), 4);
    // 7 needs three bits and the field has two, so written unchecked it would spill into a
    // neighbour. The gold density is read back afterwards for that reason.
    SetOptionLoseHeartType(7);
    EXPECT_EQ(OptionLoseHeartType(), 0) << "an unknown type becomes 0";
    EXPECT_EQ(OptionGoldDensity(), 2) << "the neighbours keep their bits";
    // A press on the button moves the type on from 0 to 1 and updates the button's own Arg2.
    GameOptionLoseHeart(0, 637, &m_frontEnd);
    EXPECT_EQ(OptionLoseHeartType(), 1);
    EXPECT_EQ(Gadget(637)->Arg2, 1538);
}

TEST_F(AvailabilityTest, ApplyWritesOptionsAndListsIntoTheGameSettings)
{
    CGameSettings& game = GetSettings().Game;
    game.WriteCustomGameOptions = 0;
    FillList(kAvailabilityRooms, 2, kAvailable);
    FillList(kAvailabilityCreatures, 1, 5);
    SetAvailabilityValue(kAvailabilityRooms, 1, kResearchable);
    SetOptionGameDuration(30);
    SetOptionMaxCreatures(20);
    // Fog and gold density are set to 0 because zero is a real choice that has to be copied like
    // other values, not taken for "not set".
    SetOptionFogOfWar(0);
    SetOptionGameSpeed(8);
    SetOptionGoldDensity(0);
    SetOptionManaRegeneration(2);
    SetOptionLoseHeartType(1);
    SetOptionImpenetrableWalls(1);
    ApplyGameOptions(m_frontEnd);
    EXPECT_EQ(game.GameDuration, 30);
    EXPECT_EQ(game.MaxCreatures, 20);
    EXPECT_EQ(game.FogOfWar, 0);
    EXPECT_EQ(game.GameSpeed, 8);
    EXPECT_EQ(game.GoldDensity, 0);
    EXPECT_EQ(game.ManaRegeneration, 2);
    EXPECT_EQ(game.LoseHeartType, 1);
    EXPECT_EQ(game.ImpenetrableWalls, 1);
    // Item table 3 takes the rooms and table 1 the creatures. Entries are addressed by position
    // from 0 and a return of 0 means success, so position 1 gives room id 2 with the code 2 set
    // above.
    ASSERT_EQ(game.GetItemTableCount(3), 2u);
    uint8_t id = 0;
    uint32_t value = 0;
    ASSERT_EQ(game.GetItemTableEntry(3, 1, &id, &value), 0);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(value, 2u);
    ASSERT_EQ(game.GetItemTableEntry(1, 0, &id, &value), 0);
    EXPECT_EQ(value, 5u);
}

// One lobby list entry: the type id and the 32-bit value, low byte first.
void PutLobbyEntry(std::vector<uint8_t>& list, uint8_t id, uint32_t value)
{
    // An entry is five bytes long. Room 1 with code 3 becomes 1, 3, 0, 0, 0.
    list.push_back(id);
    for (int k = 0; k < 4; ++k)
        list.push_back(uint8_t(value >> (8 * k)));
}

TEST_F(AvailabilityTest, TheLobbysStartAppliesTheReceivedOptionsAndLists)
{
    CGameSettings& game = GetSettings().Game;
    game.WriteCustomGameOptions = 0;
    // Local values start as unavailable and 0, so whatever differs afterwards came from the
    // received options.
    FillList(kAvailabilityRooms, 2, kUnavailable);
    FillList(kAvailabilityCreatures, 1, 0);
    LobbyOptions received;
    received.OptionWord = 1u << 16 | 9u << 1 | 3u << 28;  // fog, 9 minutes, 3 slots
    PutLobbyEntry(received.Lists[kAvailabilityRooms], 1, kAvailable);
    PutLobbyEntry(received.Lists[kAvailabilityRooms], 7, kResearchable);  // a type this machine lists otherwise
    PutLobbyEntry(received.Lists[kAvailabilityCreatures], 1, 6);
    ASSERT_TRUE(GetFrontEndLobbyHooks().ApplyOptions);
    // One call through the hook has to do two things: take the received word and lists into the
    // front end's own options, and carry these on into the game settings. The checks below follow
    // both halves.
    GetFrontEndLobbyHooks().ApplyOptions(received);
    EXPECT_EQ(OptionFogOfWar(), 1);
    EXPECT_EQ(OptionGameDuration(), 9);
    EXPECT_EQ(OptionSlotCount(), 3);
    EXPECT_EQ(game.FogOfWar, 1);
    EXPECT_EQ(game.GameDuration, 9);
    EXPECT_EQ(GetAvailabilityValue(kAvailabilityRooms, 0), kAvailable);
    EXPECT_EQ(GetAvailabilityValue(kAvailabilityRooms, 1), kUnavailable) << "an entry of another type is skipped";
    EXPECT_EQ(GetAvailabilityValue(kAvailabilityCreatures, 0), 6);
    uint8_t id = 0;
    uint32_t value = 0;
    // The game's table already has the received code, so the lists must be read in before they are
    // copied to the settings.
    ASSERT_EQ(game.GetItemTableEntry(3, 0, &id, &value), 0);
    EXPECT_EQ(value, uint32_t(kAvailable));
    ASSERT_EQ(game.GetItemTableEntry(1, 0, &id, &value), 0);
    EXPECT_EQ(value, 6u);
}

TEST_F(AvailabilityTest, TheHostsListsTravelWholeAndComeBackUnchanged)
{
    FillList(kAvailabilityRooms, 2, kUnavailable);
    FillList(kAvailabilitySpells, 3, kResearchable);
    SetAvailabilityValue(kAvailabilityRooms, 1, kAvailable);
    SetCreatureCount(0, 4);
    LobbyOptions sent;
    WriteLobbyLists(sent);
    EXPECT_EQ(sent.Count(kAvailabilityRooms), 2u);
    EXPECT_EQ(sent.Count(kAvailabilitySpells), 3u);
    // Two entries of five bytes: id 1 with code 1, then id 2 with code 3. The id travels along,
    // which lets the receiver notice an entry that does not match its own list.
    EXPECT_EQ(sent.Lists[kAvailabilityRooms], (std::vector<uint8_t>{1, 1, 0, 0, 0, 2, 3, 0, 0, 0}));
    // Both values are changed after writing, so the read has to bring back the sent ones for the
    // checks to hold.
    SetAvailabilityValue(kAvailabilityRooms, 1, kUnavailable);
    SetAvailabilityValue(kAvailabilitySpells, 2, kAvailable);
    ReadLobbyLists(sent);
    EXPECT_EQ(GetAvailabilityValue(kAvailabilityRooms, 1), kAvailable);
    EXPECT_EQ(GetAvailabilityValue(kAvailabilitySpells, 2), kResearchable);
    // A short or cut list changes only the whole entries it has.
    sent.Lists[kAvailabilitySpells].resize(7);
    // Seven bytes hold one whole entry and two bytes of the next. The second spell must keep the 3
    // set here rather than take the 2 that was sent, since its value is cut off.
    SetAvailabilityValue(kAvailabilitySpells, 1, kAvailable);
    ReadLobbyLists(sent);
    EXPECT_EQ(GetAvailabilityValue(kAvailabilitySpells, 0), kResearchable);
    EXPECT_EQ(GetAvailabilityValue(kAvailabilitySpells, 1), kAvailable);
}

TEST_F(AvailabilityTest, ALobbyResetShowsTheCreaturesAndTakesTheOptionsFromTheSettings)
{
    CGameSettings& game = GetSettings().Game;
    game.SetFogOfWar(1);
    game.SetGameDuration(12);
    // Tab and LastFilled are moved away from what the reset should leave, so the tab check cannot
    // pass by accident.
    GetAvailability().Tab = kAvailabilityDoors;
    GetAvailability().LastFilled = 3;
    frontend_screens::ResetLobby(GetFrontEndComponent());
    EXPECT_EQ(GetAvailability().Tab, kAvailabilityCreatures);
    // This is the reverse of ApplyGameOptions: the word was 0 after SetUp, so fog and the 12
    // minutes can only have come from the game settings.
    EXPECT_EQ(OptionFogOfWar(), 1);
    EXPECT_EQ(OptionGameDuration(), 12);
}

TEST_F(AvailabilityTest, SelectingALevelTakesItsVariablesFilesDefaults)
{
    FillList(kAvailabilityRooms, 2, kAvailable);
    Write("GlobalVariables.vwd", fixtures::WorldDataWriter()
                                     .AddRecords(wd::kVariables, {fixtures::VariableRecord(2, 1, 1, 4)})  // room 1: 1
                                     .Build());
    // The file name is the level's name followed by "Variables", so selecting Meadow must lead
    // here without the test naming the file again.
    Write("Maps/MeadowVariables.vld", fixtures::WorldDataWriter()
                                          .AddRecords(wd::kVariables, {fixtures::VariableRecord(2, 1, 2, 3)})  // room 2: 3
                                          .Build());
    LevelCatalogue& catalogue = GetLevelCatalogue();
    const std::vector<LevelEntry> savedEntries = catalogue.Entries;
    LevelEntry meadow;
    // Seven characters: the six letters and the terminating zero.
    std::char_traits<char16_t>::copy(meadow.Name, u"Meadow", 7);
    meadow.PlayerCount = 4;
    meadow.Kinds = kLevelKindSkirmish;
    // Replaces the whole catalogue, so index 0 is certain to be Meadow.
    catalogue.Entries = {meadow};
    CFrontEndComponent& frontEnd = GetFrontEndComponent();
    const uint8_t savedScreen = frontEnd.FrontEndScreen;
    frontEnd.FrontEndScreen = 7;
    // Both rooms start with the opposite of their expected code: room 1 goes from 3 to 1 through
    // the global file and room 2 from 1 to 3 through the level's.
    SetAvailabilityValue(kAvailabilityRooms, 1, kUnavailable);
    SelectLevel(frontEnd, 0);
    EXPECT_EQ(GetAvailabilityValue(kAvailabilityRooms, 0), kUnavailable) << "the global file";
    EXPECT_EQ(GetAvailabilityValue(kAvailabilityRooms, 1), kAvailable) << "the level's file";
    // Passed while the one-entry catalogue is still in place; the screen and the saved entries are
    // put back after it because both are shared with other tests.
    SelectLevel(frontEnd, -1);
    frontEnd.FrontEndScreen = savedScreen;
    catalogue.Entries = savedEntries;
}

} // namespace
