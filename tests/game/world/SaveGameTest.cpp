// Saved games of the sample level: the file's fixed first 308 bytes and
// the level-state offsets against the format writer, identical saves,
// save-load-save, files that are refused (before the game is touched where
// the file says enough, and with the game emptied otherwise), the quick
// save names, and the level state the level load would otherwise overwrite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/SavedGameWriter.h"
#include "fixtures/TempDir.h"
#include "game/support/ScenarioDriver.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "game/world/WorldSave.h"
#include "library/DiscFile.h"
#include "library/Settings.h"
#include "library/SettingsBlock.h"
#include "library/StringHelpers.h"
#include "tools/SampleLevel.h"

namespace {

// Plays a sample level and checks that SaveGame and ReadSavedGame agree on every byte the tests
// can predict. The fixture writes the level's files, loads the level and pins the build text, so
// the start of a save is known in advance. The tests change the world, save it and read the file
// back as bytes, then load it whole, patched or cut short and look at the return value, the world
// and a further save. World, build text and settings carry over from step to step, so the order of
// changes, turns, saves and loads matters.
constexpr const char* kTestBuild = "Jan  2 2026"
                                   "03:04:05";

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::string text;
    fixtures::ReadFileBytes(path, text);
    return std::vector<uint8_t>(text.begin(), text.end());
}

bool WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    return fixtures::WriteFileBytes(path, bytes.data(), bytes.size());
}

// Gives each test its own driver with a freshly loaded sample level. The files must be written
// before Load can find them, and a fatal failure in SetUp keeps the test body from running on a
// level that did not load.
class SaveGameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A save carries this text and a load refuses a file whose text differs by one character,
        // so it is pinned to make the expected bytes predictable.
        SetSavedGameBuildText(kTestBuild);
        ASSERT_TRUE(tools::MakeSampleLevelFiles().WriteAll(m_driver.Environment().Folder()));
        ASSERT_TRUE(m_driver.Load(tools::kSampleLevelName));
    }
    void TearDown() override { SetSavedGameBuildText(nullptr); }

    std::string Path(const char* name) const { return m_driver.Environment().Folder() + name; }
    CWorld& World() { return m_driver.World(); }

    std::vector<uint8_t> Save(const char* name)
    {
        EXPECT_EQ(World().SaveGame(Path(name).c_str()), 1);
        return ReadAll(Path(name));
    }

    // What a refused file must leave alone.
    struct Snapshot {
        uint32_t Checksum, Seed, LevelChecksum, Turn;
        uint8_t Status;
        int32_t TimeLimit;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot Take()
    {
        // The values go to Snapshot's members by position, so their order must follow the
        // declaration. Several share a type, and a swap would still compile.
        return {World().ComputeChecksum(), World().GameSeed, World().LevelChecksum, m_driver.Manager().GameTurn,
                World().Status, World().LevelTimeLimit};
    }

    mutable gametest::ScenarioDriver m_driver;
};

TEST_F(SaveGameTest, PrologueMatchesTheFormatWriter)
{
    CWorld& world = World();
    // 70000 and -80000 do not fit in 16 bits and two of the corners are negative, so the area
    // shows that full signed 32-bit values are written.
    world.TimedAreas[1] = TimedAreaRect{-5, 6, 70000, -80000};
    world.TimedAreaKeys[1] = 7;
    world.TimedAreaCounters[1] = 300;
    world.TimeToPlaceNextGeneratedSpecial = 0x01020304u;
    world.LevelScore = -5;
    world.LevelScoreSet = 1;
    world.LevelTimeLimit = 1000;
    world.SpecialInfoPlayerId = 0x0A0B;
    world.SpecialInfoMaximumSlaps = -1;
    world.SpecialInfoNextRoomTypeId = 9;
    world.LevelObjectives[2] = LevelObjective{0x1234, 5, -7};
    // The three turns bring the turn number to 4 and count the area's counter down from 300. The
    // event is set after them, so that they cannot act on it before the save.
    m_driver.Run(3);
    world.PendingEvent = PendingWorldEvent{2, 3, 60, 12345};

    const std::vector<uint8_t> file = Save("a.sav");
    ASSERT_GE(file.size(), kSavedGamePrologueSize);

    fixtures::SavedGameContent expected;
    expected.BuildText = kTestBuild;
    fixtures::SavedLevelState& s = expected.LevelState;
    s.LocalPlayer = world.LocalPlayerId;
    s.Areas[1][0] = -5;
    s.Areas[1][1] = 6;
    s.Areas[1][2] = 70000;
    s.Areas[1][3] = -80000;
    s.Keys[1] = 7;
    s.Counters[1] = uint16_t(world.TimedAreaCounters[1]);  // counted down by the turns
    s.EventKind = 2;
    s.EventValue = 3;
    s.EventDuration = 60;
    s.EventStart = world.PendingEvent.StartTime;
    s.NextSpecialTime = 0x01020304u;
    // Values the test did not set are copied from the world, so the comparison pins their place in
    // the file and not what the sample level happens to hold.
    s.Specials = world.CurrentNoOfGeneratedSpecialsOnLevel;
    s.HornedReaper = world.HornedReaperTypeId;
    s.Options = world.LevelOptionByte;
    s.Score = -5;
    s.ScoreSet = 1;
    s.TimeLimit = world.LevelTimeLimit;
    s.NonUniqueDescriptors = world.NumberOfNonUniqueCreatureDescriptors;
    s.ContinualInvasion = world.bContinualHeroInvasion;
    s.SpecialInfoPlayer = 0x0A0B;
    s.MaximumSlaps = -1;
    s.NextRoomType = 9;
    expected.LevelName = tools::kSampleLevelName;
    expected.GameTurn = 4;
    expected.Seed = world.GameSeed;
    expected.Objectives[2] = {0x1234, 5, -7};
    const std::vector<uint8_t> prologue = fixtures::SavedGameBytes(expected);
    ASSERT_GE(prologue.size(), kSavedGamePrologueSize);
    EXPECT_TRUE(std::equal(prologue.begin(), prologue.begin() + kSavedGamePrologueSize, file.begin()));

    // The pinned places: the words, the build text and its padding, the
    // level-state fields at their offsets, the name, turn and seed.
    const uint8_t words[8] = {220, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(std::memcmp(file.data(), words, 8), 0);
    // The text is 11 characters of date and 8 of time with nothing between them. Its field runs
    // from 8 to 72, so 45 zero bytes must follow.
    EXPECT_EQ(std::memcmp(file.data() + 8, kTestBuild, 19), 0);
    for (size_t i = 8 + 19; i < 72; ++i)
        EXPECT_EQ(file[i], 0) << i;
    // The offsets below count from the start of the level state: a 2-byte player id, four areas of
    // 16 bytes (2 to 66), four 1-byte keys (66 to 70) and four 2-byte counters (70 to 78). Numbers
    // are stored low byte first, so -5 begins with 0xFB and 0x01020304 with 0x04.
    const size_t l = kSavedGameLevelStateAt;
    EXPECT_EQ(file[l + 2 + 16], 0xFB);       // area 1 x0 = -5
    EXPECT_EQ(file[l + 66 + 1], 7);          // key 1
    EXPECT_EQ(file[l + 78], 2);              // event kind
    EXPECT_EQ(file[l + 79], 3);
    EXPECT_EQ(file[l + 80], 60);
    EXPECT_EQ(file[l + 88], 0x04);
    EXPECT_EQ(file[l + 95], 0xFB);           // score -5
    EXPECT_EQ(file[l + 115], 0x0B);
    EXPECT_EQ(file[l + 117], 0xFF);          // slaps -1
    EXPECT_EQ(file[l + 121], 9);
    EXPECT_EQ(std::memcmp(file.data() + 194, "Sample1", 8), 0);
    EXPECT_EQ(file[258], 4);
    // An objective takes 7 bytes, so objective 2 starts 14 bytes in, and 0x34 is the low byte of
    // its 0x1234.
    EXPECT_EQ(file[266 + 14], 0x34);         // objective 2
    // The settings block follows at once.
    EXPECT_NE(SettingsBlockSize(file.data() + kSavedGamePrologueSize), 0u);
}

TEST_F(SaveGameTest, TwoSavesAreIdenticalAndALoadGivesTheSameBytesBack)
{
    m_driver.Run(5);
    CWorld& world = World();
    world.LevelTimeLimit = 77;
    // The tremor and the battle are put in so that their absence after the load means something;
    // without them the zero checks below could pass on values that were zero all along.
    world.AddTremor(4096 * 5, 4096 * 5, 20, 4096);
    world.Battles[0].MemberCount = 2;
    const uint32_t seed = world.GameSeed;
    const uint32_t turn = m_driver.Manager().GameTurn;
    const std::vector<uint8_t> first = Save("a.sav");
    EXPECT_EQ(Save("b.sav"), first);

    ASSERT_EQ(world.ReadSavedGame(Path("a.sav").c_str()), 1);
    EXPECT_EQ(world.GameSeed, seed);
    EXPECT_EQ(m_driver.Manager().GameTurn, turn);
    EXPECT_EQ(world.LevelTimeLimit, 77);        // not the level's own
    EXPECT_EQ(world.Battles[0].MemberCount, 0); // battles are not saved
    for (const CTremor& tremor : world.Tremors)
        EXPECT_EQ(tremor.Radius, 0);            // nor tremors
    EXPECT_EQ(world.Status & (kWorldLoadingLevel | kWorldReadingSavedGame), 0);
    EXPECT_EQ(ThingTagForcedFlag, 0);
    const std::vector<uint8_t> again = Save("c.sav");
    ASSERT_EQ(again.size(), first.size());
    size_t differs = 0;
    while (differs < first.size() && first[differs] == again[differs])
        ++differs;
    // On a failure this prints the offset of the first differing byte instead of two whole files.
    EXPECT_EQ(differs, first.size());
}

// The first load replaces a game that stands right at the save, the second one that has played
// three turns further, so anything left over from the running game would show as different sums.
TEST_F(SaveGameTest, TwoLoadsOfOneSaveGoOnAlike)
{
    m_driver.Run(4);
    Save("a.sav");
    auto runFromSave = [&] {
        EXPECT_EQ(World().ReadSavedGame(Path("a.sav").c_str()), 1);
        std::vector<uint32_t> sums;
        for (const gametest::TurnRecord& record : {m_driver.RunTurn(), m_driver.RunTurn(), m_driver.RunTurn()})
            sums.push_back(record.Checksum ^ record.Seed);
        return sums;
    };
    const std::vector<uint32_t> first = runFromSave();
    EXPECT_EQ(runFromSave(), first);
}

TEST_F(SaveGameTest, LoadKeepsTheLevelChecksumAndTheSavedTileHealth)
{
    // What the level load builds comes out as it did at the level's own
    // load: its tables are read afresh, not over the ones already there.
    struct LevelData {
        uint32_t terrains, terrainChecksum, rooms, creatures, combinations, creaturesOnLevel, whens, actions;
        bool operator==(const LevelData&) const = default;
    };
    auto levelData = [this] {
        CWorld& w = World();
        uint32_t onLevel = 0;
        // Counts the entries before the first zero. The bound is tested first, so a table without
        // a zero is not read past its end.
        while (onLevel < kCreatureOnLevelCount && w.CreatureOnLevel[onLevel] != 0)
            ++onLevel;
        return LevelData{w.TerrainTypes.Used,   w.TerrainTypes.DataChecksum,   w.RoomTypes.Used,
                         w.CreatureTypes.Used,  w.NumberOfSacrificeCombinations, onLevel,
                         w.NumberOfUsedTriggerWhens, w.NumberOfUsedTriggerActions};
    };
    const LevelData loaded = levelData();
    const uint32_t levelChecksum = World().LevelChecksum;
    MapElement* tile = World().GetMapElement(3, 4);
    ASSERT_NE(tile, nullptr);
    tile->Health = 1234;
    Save("a.sav");
    // Changed after the save, so that 1234 can come back from the file but not from a tile the
    // load left alone.
    tile->Health = 1;
    ASSERT_EQ(World().ReadSavedGame(Path("a.sav").c_str()), 1);
    EXPECT_EQ(World().GetMapElement(3, 4)->Health, 1234);
    // The level's files count once, whatever was read again for the save.
    EXPECT_EQ(World().LevelChecksum, levelChecksum);
    EXPECT_TRUE(levelData() == loaded);
    // Loading again would expose sums or counts that grow with each load.
    ASSERT_EQ(World().ReadSavedGame(Path("a.sav").c_str()), 1);
    EXPECT_EQ(World().LevelChecksum, levelChecksum);
    EXPECT_TRUE(levelData() == loaded);
}

TEST_F(SaveGameTest, RefusedFiles)
{
    m_driver.Run(2);
    const std::vector<uint8_t> good = Save("good.sav");
    const size_t settings = SettingsBlockSize(good.data() + kSavedGamePrologueSize);
    ASSERT_NE(settings, 0u);
    // The research order, players and rooms write nothing yet: the map
    // follows the settings; the things follow the map; the triggers, the
    // party counts, the camera and the (empty) messages end the file.
    const size_t map = kSavedGamePrologueSize + settings;
    // The map part is 8 bytes, 10 bytes for each tile and 4 more: a map of 10 by 10 tiles would
    // take 8 + 1000 + 4 = 1012 bytes.
    const size_t things = map + 8 + 10 * size_t(World().Map.Width) * World().Map.Height + 4;
    // The length of the things is not known here, so this place and the next are worked out
    // backwards from the end of the file.
    const size_t counts = good.size() - 274 - 24;
    // The triggers take one byte for each used when and four for each used action, on top of 8 +
    // 128 + 64 = 200 bytes. With 3 whens and 2 actions that would be 200 + 3 + 8 = 211.
    const size_t triggers = counts - (8 + World().NumberOfUsedTriggerWhens + 4 * World().NumberOfUsedTriggerActions +
                                      128 + 64);
    ASSERT_GT(triggers, things);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool untouched;  // refused before the game is touched
    };
    // Overwrites bytes in a copy and keeps the file's length. The copying has no bounds check, so
    // a patch must end inside the file.
    auto patched = [&](size_t at, const std::string& text) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + at, text.data(), text.size());
        return bytes;
    };
    auto cut = [&](size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + std::min(size, good.size())); };
    std::string longName(64, 'A');
    // The explicit string lengths keep the closing zero in each patched name. The build text patch
    // hits the 19th character, at 8 + 18 = 26, and turns its 5 into a 6. The 64 letters fill the
    // name's field from 194 to 258 and leave no room for a zero. Damage up to the settings must be
    // found before the world is replaced; a cut from the map onwards shows only during the load.
    const std::vector<Case> cases = {
        {"second word 2", patched(4, std::string("\x02", 1)), true},
        {"build text one character off", patched(8 + 18, "6"), true},
        {"level name with ..", patched(194, std::string("..\\Sample1\0", 11)), true},
        {"level name with a folder", patched(194, std::string("Maps/Sample1\0", 13)), true},
        {"level not installed", patched(194, std::string("Nowhere\0", 8)), true},
        {"level name without its zero", patched(194, longName), true},
        {"empty file", {}, true},
        {"cut in the words", cut(6), true},
        {"cut in the level state", cut(100), true},
        {"cut in the objectives", cut(300), true},
        {"cut in the settings", cut(kSavedGamePrologueSize + 100), true},
        {"cut in the map", cut(map + 20), false},
        {"cut in the things", cut(things + (triggers - things) / 2), false},
        {"cut in the triggers", cut(triggers + 4), false},
        {"cut in the party counts", cut(counts + 3), false},
        {"cut in the camera", cut(good.size() - 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteAll(Path("bad.sav"), c.bytes));
        const Snapshot before = Take();
        EXPECT_EQ(World().ReadSavedGame(Path("bad.sav").c_str()), 0);
        EXPECT_EQ(ThingTagForcedFlag, 0);
        EXPECT_EQ(World().Status & (kWorldLoadingLevel | kWorldReadingSavedGame), 0);
        if (c.untouched) {
            EXPECT_TRUE(Take() == before);
        }
        // No file is left open: the file can be replaced at once.
        EXPECT_TRUE(WriteAll(Path("bad.sav"), good));
        // The good file still loads over whatever the refusal left.
        if (!c.untouched) {
            // The refusal left an emptied game, so a running one is put back for the next case to
            // be compared with.
            ASSERT_EQ(World().ReadSavedGame(Path("good.sav").c_str()), 1);
        }
    }
    EXPECT_EQ(World().ReadSavedGame(Path("missing.sav").c_str()), 0);
}

// Cuts and byte flips across a whole saved game: a file that is refused
// leaves the running game as it was, or, once the load had replaced it,
// emptied (no map, players or things), never a part of the file that
// could go on playing.
TEST_F(SaveGameTest, ARefusedFileLeavesTheGameAsItWasOrEmptied)
{
    m_driver.Run(3);
    const std::vector<uint8_t> good = Save("good.sav");
    ASSERT_EQ(World().ReadSavedGame(Path("good.sav").c_str()), 1);
    auto emptied = [&] {
        int32_t things = 0;
        for (int32_t kind = 0; kind < kThingKindCount; ++kind)
            things += World().Things.GetCount(kind);
        return World().Map.Opened == 0 && things == 0 && World().Players.AllocatedList == 0 &&
               World().MessageQueue.GetCount() == 0;
    };
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // Some 48 places are tried whatever the file's size: 9600 bytes give a step of 200. The
    // minimum of 1 keeps the loop moving for a file shorter than 48 bytes.
    const size_t stride = std::max<size_t>(1, good.size() / 48);
    for (size_t at = 0; at < good.size(); at += stride) {
        cases.push_back({"cut to " + std::to_string(at), std::vector<uint8_t>(good.begin(), good.begin() + at)});
        std::vector<uint8_t> flipped = good;
        flipped[at] ^= 0xFF;
        cases.push_back({"flip at " + std::to_string(at), flipped});
    }
    cases.push_back({"short of its last byte", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    int32_t refused = 0, emptiedCount = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteAll(Path("bad.sav"), c.bytes));
        const Snapshot before = Take();
        // A flipped byte can land in data that still loads; such a file is not judged here, and
        // the checks apply to refused ones.
        if (World().ReadSavedGame(Path("bad.sav").c_str()) == 0) {
            ++refused;
            const bool untouched = Take() == before;
            const bool empty = emptied();
            emptiedCount += empty ? 1 : 0;
            EXPECT_TRUE(untouched || empty) << "a refused file left a half-loaded game";
            EXPECT_EQ(World().Status & (kWorldLoadingLevel | kWorldReadingSavedGame), 0);
            EXPECT_EQ(ThingTagForcedFlag, 0);
        }
        ASSERT_EQ(World().ReadSavedGame(Path("good.sav").c_str()), 1);
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(emptiedCount, 0) << "cuts after the prologue empty the game";
}

TEST_F(SaveGameTest, AFailedSaveKeepsTheOldFile)
{
    const std::vector<uint8_t> old = Save("a.sav");
    EXPECT_EQ(World().SaveGame(Path("no such folder/a.sav").c_str()), 0);
    EXPECT_EQ(ReadAll(Path("a.sav")), old);
}

TEST(SavedGameNames, QuickSavePathByGameMode)
{
    std::string path;
    // The mode picks the file name, which is appended straight to the folder, so the folder must
    // bring its own closing separator.
    ASSERT_TRUE(BuildQuickSavePath("C:\\Game\\data\\Save\\", 4, path));
    EXPECT_EQ(path, "C:\\Game\\data\\Save\\MPDQuickSave.QSAV");
    ASSERT_TRUE(BuildQuickSavePath("Save\\", 2, path));
    EXPECT_EQ(path, "Save\\SkirmishQuickSave.QSAV");
    ASSERT_TRUE(BuildQuickSavePath("Save\\", 1, path));
    EXPECT_EQ(path, "Save\\QuickSave.QSAV");
    EXPECT_FALSE(BuildQuickSavePath(std::string(300, 'x').c_str(), 1, path));
}

TEST_F(SaveGameTest, QuickSaveAndQuickLoadUseTheSaveFolder)
{
    // The settings are shared by the whole process, so the path and the mode are copied here and
    // put back at the end. The checks in between are non-fatal, so a failed one does not skip that
    // step.
    CSettings& settings = GetSettings();
    char savedPath[sizeof settings.Paths.SavePath];
    std::memcpy(savedPath, settings.Paths.SavePath, sizeof savedPath);
    const int32_t savedMode = settings.Game.GameMode;
    const std::string folder = Path("Save/");
    StringCopy(settings.Paths.SavePath, sizeof settings.Paths.SavePath, folder.c_str());
    settings.Game.GameMode = 2;
    m_driver.Run(2);
    EXPECT_EQ(World().QuickSave(), 1);
    EXPECT_FALSE(ReadAll(folder + "SkirmishQuickSave.QSAV").empty());
    // The save was made on turn 3 and these turns take the game to 5, so finding 3 after the quick
    // load shows that the saved turn came back.
    m_driver.Run(2);
    EXPECT_EQ(World().QuickLoad(), 1);
    EXPECT_EQ(m_driver.Manager().GameTurn, 3u);
    settings.Game.GameMode = 4;
    EXPECT_EQ(World().QuickLoad(), 0);  // no pet-dungeon quick save
    settings.Game.GameMode = savedMode;
    std::memcpy(settings.Paths.SavePath, savedPath, sizeof savedPath);
}

// A fresh install has no save folder (nor, here, the data folder above
// it): attaching the world makes the folder that the saves go to, so the
// first quick save finds it.
TEST(SaveFolder, AttachMakesTheFolderThatQuickSavesWriteTo)
{
    // This test uses its own driver because the fixture's SetUp would load the level before the
    // save path could be changed.
    gametest::ScenarioDriver driver;
    ASSERT_TRUE(tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()));
    CSettings& settings = GetSettings();
    const std::string saved = settings.Paths.SavePath;
    const std::string folder = driver.Environment().Folder() + "Fresh\\Save\\";
    StringCopy(settings.Paths.SavePath, sizeof settings.Paths.SavePath, folder.c_str());
    // The folder must be missing at this point, or finding it after Load would prove nothing.
    ASSERT_EQ(DiscIsDirectory(folder.c_str()), 0u);
    ASSERT_TRUE(driver.Load(tools::kSampleLevelName)) << driver.Environment().ReadMessageLog();
    EXPECT_NE(DiscIsDirectory(folder.c_str()), 0u);
    EXPECT_EQ(driver.World().QuickSave(), 1);
    EXPECT_FALSE(ReadAll(driver.Environment().Folder() + "Fresh/Save/QuickSave.QSAV").empty());
    StringCopy(settings.Paths.SavePath, sizeof settings.Paths.SavePath, saved.c_str());
}

} // namespace
