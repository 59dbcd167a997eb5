// The level catalogue: which maps each list holds, the list rows, the name
// checksums, the selection with its lobby limits, the random picks and the
// thumbnails. Maps are written with the header writer into a private
// install folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fixtures/LevelHeaderWriter.h"
#include "fixtures/PngWriter.h"
#include "fixtures/TempDir.h"
#include "frontend/FrontEndComponent.h"
#include "frontend/FrontEndNetwork.h"
#include "frontend/FrontEndScreens.h"
#include "frontend/LevelSelection.h"
#include "frontend/Lobby.h"
#include "frontend/LobbyPlayerList.h"
#include "game/loop/NetworkSession.h"
#include "net/NetTestSupport.h"
#include "game/support/WorldTestSupport.h"
#include "game/world/WorldSave.h"
#include "library/DiscFileStorage.h"
#include "library/Settings.h"
#include "platform/Clock.h"

namespace level_selection_test {

using fixtures::LevelHeaderSpec;

// Checks the level catalogue and the selection built on it. A test describes its maps with this
// helper, has their files written to a private folder, lets PrepareFrontEndData build the
// catalogue, and then reads lists, entries and selection back from that one shared object. The
// header stores the player count as slots + 2, so 1 slot is written as 3 and -1 as 1. Lobby limits
// come from callbacks, which some tests replace with a fake lobby. Tear-down frees the catalogue
// and puts the callbacks back, while tests that change the front end's screen number mostly reset
// it themselves.
LevelHeaderSpec Map(const std::string& name, uint16_t flags, int32_t slots, int32_t width = 8, int32_t height = 8)
{
    LevelHeaderSpec spec;
    spec.fileName = name;
    spec.flags = flags;
    spec.players = slots + 2;
    spec.width = width;
    spec.height = height;
    spec.description = u"About " + std::u16string(name.begin(), name.end());
    return spec;
}

constexpr uint16_t kPet = fixtures::kLevelFlagPetDungeon;
constexpr uint16_t kSkirmish = fixtures::kLevelFlagSkirmish;
constexpr uint16_t kMulti = fixtures::kLevelFlagMultiplayer;

// Writes the maps into a private install folder and builds the catalogue.
class LevelCatalogueTest : public ::testing::Test {
protected:
    // The files must be on disk before the catalogue is built from them. A failed write ends only
    // this helper, not the calling test, but still marks the test as failed.
    void Build(const std::vector<LevelHeaderSpec>& maps)
    {
        fixtures::LevelFileSet files;
        for (const LevelHeaderSpec& spec : maps)
            fixtures::AddLevelHeaderFiles(files, spec);
        ASSERT_TRUE(files.WriteAll(m_environment.Folder()));
        PrepareFrontEndData(GetFrontEndComponent());
    }
    // The lobby callbacks are shared by the process, so they are copied here before a test can
    // install its own.
    void SetUp() override { m_savedLobby = GetLevelLobby(); }
    void TearDown() override
    {
        FreeLevelCatalogue();
        SetLevelLobby(m_savedLobby);
    }

    // Fields are numbered straight through all rows, so a row's name is at kLevelListFields x row:
    // with four fields, row 1 starts at field 4.
    static std::vector<std::u16string> Names(LevelList list)
    {
        std::vector<std::u16string> names;
        for (int32_t row = 0; row < CountLevelListRows(list); ++row)
            names.emplace_back(GetLevelListField(list, kLevelListFields * row));
        return names;
    }
    // Finds the first entry with exactly this name, case included, or null. The pointer leads into
    // the catalogue's own table, so don't keep it across a rebuild or an added entry.
    const LevelEntry* Entry(const char16_t* name) const
    {
        for (const LevelEntry& entry : GetLevelCatalogue().Entries)
            if (std::u16string_view(entry.Name) == name)
                return &entry;
        return nullptr;
    }

    gametest::WorldEnvironment m_environment;
    LevelLobby m_savedLobby;
};

TEST_F(LevelCatalogueTest, PetDungeonNumbersUpToSixBelongToTheMenuButtons)
{
    // The prefix is matched in any case, so MPD3 and Mpd5 drop out. So do mpdx and mpd-4, which
    // carry no number above six, while pet has no such prefix and stays.
    Build({Map("MPD3", kPet, 1), Map("Mpd5", kPet, 1), Map("mpd7", kPet, 1), Map("mpdx", kPet, 1),
           Map("mpd12", kPet, 2), Map("mpd-4", kPet, 1), Map("pet", kPet, 1)});
    // The rows are in character order, not by number: mpd12 comes before mpd7.
    EXPECT_EQ(Names(LevelList::PetDungeon), (std::vector<std::u16string>{u"mpd12", u"mpd7", u"pet"}));
    ASSERT_NE(Entry(u"MPD3"), nullptr);
    // A map kept for the buttons is still in the catalogue. It only belongs to no kind, so no list
    // shows it.
    EXPECT_EQ(Entry(u"MPD3")->Kinds, 0);
    EXPECT_EQ(Entry(u"mpd7")->Kinds, kLevelKindPetDungeon);
}

TEST_F(LevelCatalogueTest, TheLobbyAsksTheCatalogueForItsMapsAndFollowsTheHostsLevel)
{
    Build({Map("Meadow", kMulti | kSkirmish, 2), Map("Cave", kSkirmish, 2)});
    frontend_screens::ResetLobby(GetFrontEndComponent());
    const LobbyActions& actions = GetFrontEndLobby().Actions;
    ASSERT_TRUE(actions.HasLevel);
    // Cave exists but is a skirmish map only, and meadow differs in case: the lobby needs an exact
    // multiplayer name.
    const struct {
        const char16_t* name;
        bool has;
    } cases[] = {{u"Meadow", true}, {u"Cave", false}, {u"meadow", false}, {u"Nowhere", false}, {u"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(actions.HasLevel(c.name), c.has) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));

    CGameSettings& game = GetSettings().Game;
    // Kept as a copy, because LevelChanged overwrites the setting that it has to be restored to.
    const std::u16string savedLevel = game.GetLevelName();
    ASSERT_TRUE(actions.LevelChanged);
    actions.LevelChanged(u"Meadow");
    EXPECT_EQ(std::u16string(GetLevelCatalogue().SelectedName), u"Meadow");
    EXPECT_EQ(std::u16string(game.GetLevelName()), u"Meadow");
    game.SetLevelName(savedLevel.c_str());
}

TEST_F(LevelCatalogueTest, TheSkirmishSetUpLosesTheComputerPlayersAMapHasNoRoomFor)
{
    Build({Map("trio", kSkirmish, 3), Map("big", kSkirmish, 8)});
    CFrontEndComponent& frontEnd = GetFrontEndComponent();
    frontend_screens::PrepareSkirmishSetup(frontEnd);
    frontEnd.FrontEndScreen = 7;
    CLobby& lobby = GetFrontEndLobby();
    ASSERT_EQ(lobby.ComputerCount, 4);
    // The order of the cases matters. On trio one human leaves room for 2 of the 4 computers, so
    // slots 3 and 4 are emptied. Going back to big doesn't bring them back.
    const struct {
        const char16_t* map;
        int32_t computers;
        bool slot3, slot4;
    } cases[] = {{u"big", 4, true, true}, {u"trio", 2, false, false}, {u"big", 2, false, false}};
    for (const auto& c : cases) {
        // SelectLevel takes a position in the catalogue's table and not a list row, so the
        // position is looked up by name.
        int32_t index = -1;
        for (size_t i = 0; i < GetLevelCatalogue().Entries.size(); ++i)
            if (std::u16string_view(GetLevelCatalogue().Entries[i].Name) == c.map)
                index = int32_t(i);
        ASSERT_GE(index, 0);
        SelectLevel(frontEnd, index);
        EXPECT_EQ(lobby.ComputerCount, c.computers);
        EXPECT_EQ(lobby.Slots[3].Computer(), c.slot3);
        EXPECT_EQ(lobby.Slots[4].Computer(), c.slot4);
        EXPECT_TRUE(lobby.Slots[0].Human());
    }
    // Drop the selection and reset the lobby, since both outlive this test.
    SelectLevel(frontEnd, -1);
    frontend_screens::ResetLobby(frontEnd);
}

TEST_F(LevelCatalogueTest, AOnePlayerMapIsListedOnlyForThePetDungeon)
{
    // Both maps carry all three flags, so only the slot count can keep solo out of the other two
    // lists.
    Build({Map("solo", kPet | kSkirmish | kMulti, 1), Map("duo", kPet | kSkirmish | kMulti, 2)});
    EXPECT_EQ(Names(LevelList::PetDungeon), (std::vector<std::u16string>{u"duo", u"solo"}));
    EXPECT_EQ(Names(LevelList::Skirmish), (std::vector<std::u16string>{u"duo"}));
    EXPECT_EQ(Names(LevelList::Multiplayer), (std::vector<std::u16string>{u"duo"}));
}

TEST_F(LevelCatalogueTest, SlotCountsOutsideOneToEightAreInNoList)
{
    // Players records of 0 and 1 would wrap below 2; 11 gives 9 slots.
    Build({Map("none", kSkirmish | kPet, -2), Map("wrap", kSkirmish | kPet, -1), Map("nine", kSkirmish | kPet, 9),
           Map("eight", kSkirmish | kPet, 8)});
    EXPECT_EQ(Names(LevelList::Skirmish), (std::vector<std::u16string>{u"eight"}));
    EXPECT_EQ(Names(LevelList::PetDungeon), (std::vector<std::u16string>{u"eight"}));
    // Maps with a bad slot count stay in the table. They are only kept out of the lists and out of
    // the largest player count, which is 8 and not 9.
    EXPECT_EQ(GetLevelCatalogue().Entries.size(), 4u);
    EXPECT_EQ(GetLevelCatalogue().LargestPlayerCount, 8u);
    EXPECT_NE(m_environment.ReadMessageLog().find("the map wrap has -1 player slots"), std::string::npos);
}

TEST_F(LevelCatalogueTest, RowsHoldNameCountSizeAndDescription)
{
    // beta is a multiplayer map placed between two skirmish maps, so that list rows and table
    // positions differ.
    Build({Map("alpha", kSkirmish, 3, 40, 24), Map("beta", kMulti, 2), Map("gamma", kSkirmish, 4, 64, 64)});
    const LevelList list = LevelList::Skirmish;
    ASSERT_EQ(CountLevelListRows(list), 2);
    const char16_t* expected[] = {u"alpha", u"3", u"40 x 24", u"About alpha", u"gamma", u"4", u"64 x 64",
                                  u"About gamma"};
    // Four fields per row: n = 5 is row 1, field 1, which is gamma's slot count.
    for (int32_t n = 0; n < 8; ++n)
        EXPECT_EQ(std::u16string(GetLevelListField(list, n)), expected[n]) << n;
    EXPECT_EQ(GetLevelListField(list, 8), nullptr);
    EXPECT_EQ(GetLevelListField(list, -1), nullptr);
    // Rows map to the table positions between entries of another kind.
    EXPECT_EQ(LevelListEntry(list, 0), 0);
    // Row 1 is table position 2, because beta takes position 1.
    EXPECT_EQ(LevelListEntry(list, 1), 2);
    EXPECT_EQ(LevelListEntry(list, 2), -1);
    EXPECT_EQ(GetLevelCatalogue().LargestPlayerCount, 4u);
}

TEST_F(LevelCatalogueTest, AnEmptyFolderGivesEmptyLists)
{
    Build({});
    for (LevelList list : {LevelList::Multiplayer, LevelList::Skirmish, LevelList::PetDungeon}) {
        EXPECT_EQ(CountLevelListRows(list), 0);
        // A list without maps is not an empty vector: it still holds its closing 0xFFFF.
        EXPECT_EQ(GetLevelCatalogue().Lists[int32_t(list)], std::vector<char16_t>{0xFFFF});
    }
    EXPECT_TRUE(GetLevelCatalogue().Entries.empty());
}

TEST_F(LevelCatalogueTest, AMissingHeaderFileLeavesWhatTheOthersGave)
{
    // The files are added by hand because Build would write the complete set for the map.
    fixtures::LevelFileSet files;
    const LevelHeaderSpec spec = Map("part", kSkirmish, 2, 12, 10);
    files.Add("data/editor/Maps/part.vwd", fixtures::LevelHeaderMainFile(spec));
    files.Add("data/editor/Maps/partMap.vld", fixtures::LevelHeaderMapFile(spec));
    ASSERT_TRUE(files.WriteAll(m_environment.Folder()));
    PrepareFrontEndData(GetFrontEndComponent());
    const LevelEntry* entry = Entry(u"part");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Width, 12u);
    // The size was read, but the player count stays 0, which is outside one to eight, so the map
    // is in no list.
    EXPECT_EQ(entry->PlayerCount, 0);
    EXPECT_EQ(CountLevelListRows(LevelList::Skirmish), 0);
}

TEST_F(LevelCatalogueTest, TheListedFileNameWinsOverTheRecordsName)
{
    LevelHeaderSpec spec = Map("filed", kSkirmish, 2);
    // The name inside the record differs from the file's name, so the row shows which of the two
    // was used.
    spec.recordName = u"recorded.vwd";
    Build({spec});
    EXPECT_EQ(Names(LevelList::Skirmish), (std::vector<std::u16string>{u"filed"}));
}

TEST_F(LevelCatalogueTest, ChecksumsIgnoreHighBytesAndTheFirstOfALengthWins)
{
    Build({Map("Abc", kSkirmish, 2), Map("level1", kSkirmish, 2), Map("mpd7", kPet, 1)});
    const LevelCatalogue& catalogue = GetLevelCatalogue();
    EXPECT_EQ(Entry(u"Abc")->NameCrc, 0x1B10);
    EXPECT_EQ(Entry(u"level1")->NameCrc, 0x1332);
    EXPECT_EQ(Entry(u"mpd7")->NameCrc, 0x3906);
    // A name whose characters differ only in their high bytes: same
    // checksum, resolved to the first entry of that length.
    LevelEntry twin;
    // The low bytes are 0x41, 0x62 and 0x63, the letters of Abc.
    const std::u16string twinName = u"\u0141\u0262\u7F63";
    twinName.copy(twin.Name, 3);
    GetLevelCatalogue().Entries.push_back(twin);
    // The added entry has no checksum until all of them are computed again.
    ComputeLevelNameCrcs();
    EXPECT_EQ(catalogue.Entries.back().NameCrc, 0x1B10);
    char16_t out[64] = {};
    EXPECT_EQ(FindLevelNameByCrc(0x1B10, 3, out, 64), 1);
    EXPECT_EQ(std::u16string(out), u"Abc");
    // The checksum matches but no entry with it has four characters, so nothing is found.
    EXPECT_EQ(FindLevelNameByCrc(0x1B10, 4, out, 64), 0);
    EXPECT_EQ(FindLevelNameByCrc(0x1332, 6, out, 64), 1);
    EXPECT_EQ(std::u16string(out), u"level1");
}

// A lobby of eight slots: which hold computers, how many humans, and the
// removal that never takes the last computer.
struct FakeLobby {
    // The state is static because the callbacks in Install capture nothing and read it from here.
    static inline bool host = true;
    static inline int32_t humans = 1;
    static inline bool computers[8] = {};
    static inline int32_t removals = 0;

    static int32_t ComputerCount()
    {
        int32_t n = 0;
        for (bool c : computers)
            n += c ? 1 : 0;
        return n;
    }
    // Sets every field again, so nothing is left from an earlier case. The slot numbers index the
    // array directly and must be 0 to 7.
    static void Install(bool isHost, int32_t humanCount, std::initializer_list<int32_t> computerSlots)
    {
        host = isHost;
        humans = humanCount;
        removals = 0;
        for (bool& c : computers)
            c = false;
        for (int32_t slot : computerSlots)
            computers[slot] = true;
        LevelLobby lobby;
        lobby.IsHost = [] { return host; };
        lobby.HumanCount = [] { return humans; };
        lobby.ComputerCount = ComputerCount;
        // The range test comes first, so a slot number outside the array is answered with false
        // and never used as an index.
        lobby.SlotHasComputer = [](int32_t slot) { return slot >= 0 && slot < 8 && computers[slot]; };
        // Each request is counted, even one that is refused because the slot is empty or holds the
        // last computer.
        lobby.RemoveComputer = [](int32_t slot) {
            ++removals;
            if (slot >= 0 && slot < 8 && computers[slot] && ComputerCount() > 1)
                computers[slot] = false;
        };
        SetLevelLobby(lobby);
    }
};

TEST_F(LevelCatalogueTest, TwoSlotMultiplayerMapsAgainstTheLobby)
{
    Build({Map("duel", kMulti, 2)});
    CFrontEndComponent& frontEnd = GetFrontEndComponent();
    frontEnd.FrontEndScreen = 16;
    struct Case {
        bool host;
        int32_t humans;
        std::initializer_list<int32_t> computers;
        bool accepted;
        int32_t computersAfter;
    };
    const Case cases[] = {
        {true, 2, {1}, false, 1},     // 3 players for 2 slots: refused
        {true, 1, {1}, true, 1},      // accepted; the last computer stays
        {true, 1, {1, 2}, false, 2},  // refused
        {false, 1, {}, false, 0},     // a client's choice does nothing
        {true, 1, {}, true, 0},
    };
    for (const Case& c : cases) {
        FakeLobby::Install(c.host, c.humans, c.computers);
        // Clear the selection and set a marker name, so that a refused choice can be told from one
        // left by the case before.
        GetLevelCatalogue().SelectedIndex = -1;
        GetLevelCatalogue().SelectedName[0] = 0;
        GetSettings().Game.SetLevelName(u"before");
        // With false as its second argument SelectListedLevel takes this row. The skirmish test
        // passes true and sets SelectedListRow instead.
        GetLevelCatalogue().SelectedMultiplayerRow = 0;
        EXPECT_EQ(SelectListedLevel(frontEnd, false), c.accepted ? 1 : 0) << c.humans;
        EXPECT_EQ(GetLevelCatalogue().SelectedIndex, c.accepted ? 0 : -1);
        EXPECT_EQ(std::u16string(GetSettings().Game.LevelName), c.accepted ? u"duel" : u"before");
        EXPECT_EQ(FakeLobby::ComputerCount(), c.computersAfter);
        if (c.accepted) {
            EXPECT_EQ(std::u16string(GetLevelCatalogue().LobbyLevelName), u"duel");
            EXPECT_EQ(IsSelectedLevelMultiplayer(), 1);
        }
    }
    frontEnd.FrontEndScreen = 0;
}

TEST_F(LevelCatalogueTest, TheSkirmishSetUpRemovesComputersFromTheHighestNumber)
{
    Build({Map("three", kSkirmish, 3)});
    CFrontEndComponent& frontEnd = GetFrontEndComponent();
    frontEnd.FrontEndScreen = 7;
    FakeLobby::Install(true, 1, {1, 2, 3, 4});
    GetLevelCatalogue().SelectedListRow = 0;
    ASSERT_EQ(SelectListedLevel(frontEnd, true), 1);
    // 4 computers + 1 > 3 slots: two removals, of slots 4 and 3.
    EXPECT_EQ(FakeLobby::removals, 2);
    EXPECT_TRUE(FakeLobby::computers[1] && FakeLobby::computers[2]);
    EXPECT_FALSE(FakeLobby::computers[3] || FakeLobby::computers[4]);
    EXPECT_EQ(IsSelectedLevelMultiplayer(), 0);
    EXPECT_EQ(GetLevelCatalogue().SelectedPlayerCount, 3);
    frontEnd.FrontEndScreen = 0;
}

TEST_F(LevelCatalogueTest, RandomPicksTakeOnlyQualifyingMaps)
{
    // The picks depend on the clock, so a clock set by hand makes them repeatable.
    platform::ManualClock clock(123456);
    // Only c3 fits a multiplayer pick of 3 to 8: a2 and d1 are too small and b4 is for skirmish.
    // For skirmish only b4 is left.
    Build({Map("a2", kMulti, 2), Map("b4", kSkirmish, 4), Map("c3", kMulti, 3), Map("d1", kMulti | kPet, 1)});
    CFrontEndComponent& frontEnd = GetFrontEndComponent();
    for (uint32_t step = 0; step < 20; ++step) {
        // The time moves on by 1, 8, 15 and so on, so the result is tried at many clock values.
        clock.AdvanceMilliseconds(step * 7 + 1);
        ASSERT_EQ(PickRandomMultiplayerLevel(frontEnd, 3, 8), 1);
        EXPECT_EQ(std::u16string(GetLevelCatalogue().SelectedName), u"c3");
        ASSERT_EQ(PickRandomSkirmishLevel(frontEnd, 2, 8), 1);
        EXPECT_EQ(std::u16string(GetLevelCatalogue().SelectedName), u"b4");
    }
    // The same clock, the same pick.
    ASSERT_EQ(PickRandomMultiplayerLevel(frontEnd, 2, 8), 1);
    // From 2 players up both a2 and c3 qualify, so an equal second pick comes from the unchanged
    // clock and not from a lack of choice.
    const std::u16string first = GetLevelCatalogue().SelectedName;
    ASSERT_EQ(PickRandomMultiplayerLevel(frontEnd, 2, 8), 1);
    EXPECT_EQ(std::u16string(GetLevelCatalogue().SelectedName), first);
}

TEST_F(LevelCatalogueTest, ARandomPickAboveEveryCountSelectsNothing)
{
    platform::ManualClock clock(5000);
    Build({Map("a2", kMulti | kSkirmish, 2), Map("b4", kMulti | kSkirmish, 4)});
    CFrontEndComponent& frontEnd = GetFrontEndComponent();
    // Select a map first, so that the pick below has something to clear.
    SelectLevel(frontEnd, 1);
    ASSERT_EQ(std::u16string(GetLevelCatalogue().SelectedName), u"b4");
    // The result is 1 although no map has 5 slots: the pick did run, and it left the selection
    // empty.
    EXPECT_EQ(PickRandomMultiplayerLevel(frontEnd, 5, 8), 1);
    EXPECT_EQ(GetLevelCatalogue().SelectedIndex, -1);
    EXPECT_EQ(GetLevelCatalogue().SelectedName[0], 0);
    EXPECT_EQ(GetLevelCatalogue().ThumbnailLoaded, 0);
    EXPECT_EQ(PickRandomSkirmishLevel(frontEnd, 5, 8), 1);
    EXPECT_EQ(GetLevelCatalogue().SelectedIndex, -1);
    // No maps: nothing happens.
    FreeLevelCatalogue();
    // Only the empty catalogue gives 0.
    EXPECT_EQ(PickRandomSkirmishLevel(frontEnd, 2, 8), 0);
}

TEST_F(LevelCatalogueTest, ASavedGamesLevelNameBecomesTheSelectedOne)
{
    Build({Map("duel", kMulti, 2)});
    ASSERT_NE(GetFrontEndLevelNameHook(), nullptr);
    // The name goes in through the hook, as a plain text, and must be matched with the catalogue
    // again to count as multiplayer.
    GetFrontEndLevelNameHook()(u"duel");
    EXPECT_EQ(std::u16string(GetLevelCatalogue().SelectedName), u"duel");
    EXPECT_EQ(IsSelectedLevelMultiplayer(), 1);
    // A name that no entry has is accepted as the selected one but is not multiplayer.
    SetSelectedLevelName(u"elsewhere");
    EXPECT_EQ(IsSelectedLevelMultiplayer(), 0);
}

TEST_F(LevelCatalogueTest, ThumbnailsLoadOnlyForCatalogueNames)
{
    Build({Map("duel", kMulti, 2)});
    fixtures::TempDir art;
    std::filesystem::create_directories(art.File("Maps/Thumbnails"));
    fixtures::PngImage image;
    image.width = 4;
    image.height = 3;
    image.colourType = 2;
    // 4 x 3 pixels with three samples each, as PNG colour type 2 is RGB: 36 bytes.
    image.samples.assign(4 * 3 * 3, 0x80);
    const std::vector<uint8_t> png = fixtures::EncodePng(image);
    ASSERT_TRUE(fixtures::WriteFileBytes(art.File("Maps/Thumbnails/duel144.png"), png.data(), png.size()));
    // This picture exists too, so a missing file can't be why the name is turned down.
    ASSERT_TRUE(fixtures::WriteFileBytes(art.File("Maps/Thumbnails/other144.png"), png.data(), png.size()));
    CFileManager& files = GetSettings().Paths.FrontEndFiles;
    // Remove earlier mounts, so that only the test's own art folder is searched.
    files.UnmountAll();
    QvDiscFileStorage storage;
    int32_t result = -1;
    ASSERT_EQ(storage.Open(&result, art.Path().c_str()), 0);
    files.Mount(&result, storage);
    // Without a display no surface can be made: the flag stays clear.
    EXPECT_EQ(LoadLevelThumbnail(u"duel"), 1);
    EXPECT_EQ(LoadLevelThumbnail(u"other"), 1);
    EXPECT_EQ(GetLevelCatalogue().ThumbnailLoaded, 0);
    // A name with a path in it is no catalogue name, even though it ends in one.
    EXPECT_EQ(LoadLevelThumbnail(u"../duel"), 1);
    EXPECT_EQ(GetLevelCatalogue().ThumbnailLoaded, 0);
    EXPECT_EQ(LoadLevelThumbnail(nullptr), 0);
    // Without a display the flag is clear for both names, so the name check is tested directly.
    EXPECT_FALSE(IsCatalogueLevelName(u"other"));
    EXPECT_TRUE(IsCatalogueLevelName(u"duel"));
    // Unmount while the storage and its folder still exist: both are locals that go away at the
    // end of the test.
    files.UnmountAll();
}

// The host's session description is marked when a level with two or more
// slots is chosen, outside the skirmish set-up only.
TEST_F(LevelCatalogueTest, TheHostsSessionWordMarksALevelWithRoom)
{
    Build({Map("duel", kMulti, 2), Map("solo", kPet, 1)});
    nettest::Machine host;
    host.Host(8, 0x10002, "Den");
    // The session uses the test's own machine. The pointer is cleared at the end, before that
    // machine is destroyed.
    NetworkSession::Instance().Library.store(&host.Play());
    CFrontEndComponent& frontEnd = GetFrontEndComponent();
    struct Case {
        uint8_t screen;
        int32_t entry;
        uint32_t word;
    };
    // Entry 1 has one slot and gets no mark. Entry 0 has two, but screen 7 is the skirmish set-up,
    // so only the last case sets the word to 4.
    for (const Case& c : {Case{16, 1, 0}, Case{7, 0, 0}, Case{16, 0, 4}}) {
        FrontEndSessionDesc clear;
        ASSERT_EQ(FrontEndGetSessionDesc(clear), uint32_t(ZKRPLAY_OK));
        // Start each case from a zero word, so that a mark can only come from this selection.
        clear.Word = 0;
        FrontEndSetSessionDesc(clear);
        frontEnd.FrontEndScreen = c.screen;
        SelectLevel(frontEnd, c.entry);
        // Read the description back from the session, because the local copy above doesn't follow
        // the change.
        FrontEndSessionDesc desc;
        ASSERT_EQ(FrontEndGetSessionDesc(desc), uint32_t(ZKRPLAY_OK));
        EXPECT_EQ(desc.Word, c.word) << int(c.screen) << " " << c.entry;
    }
    frontEnd.FrontEndScreen = 0;
    NetworkSession::Instance().Library.store(nullptr);
}

} // namespace level_selection_test
