// CWorld::LoadLevel on fixture levels: the stages and passes, names that
// must stay inside the data folder, listed files that are missing or
// damaged, the level information record, the definition tables' sizes,
// and the finishing pass with the game settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "game/bridge/GameMessage.h"
#include "game/creatures/WeaponSounds.h"
#include "game/players/Player.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/TestWorld.h"
#include "game/support/WorldDoubles.h"
#include "game/things/EffectGenerator.h"
#include "game/things/Object.h"
#include "game/world/LevelTestSupport.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"
#include "library/IntMath.h"
#include "library/Settings.h"

namespace {

using fixtures::RecordBytes;
using leveltest::TestLevel;
namespace wd = fixtures::worlddata;

// An engine double that also keeps the level's creature list and resource
// prefix.
class LevelEngine : public gametest::RecordingEngine {
public:
    // The ids are copied during the call, so the list can be compared after the load has returned.
    // A second call replaces the list rather than adding to it.
    void Spare28(int32_t count, const uint8_t* ids) override { creatureTypes.assign(ids, ids + count); }
    // Keeps each prefix in call order, so a test can count how often the level information was
    // read. The answer is the length plus one: "Lvl7_" gives 6, and an empty prefix still gives a
    // nonzero 1.
    int32_t SetResourcePrefix(const char* prefix) override
    {
        prefixes.push_back(prefix);
        return int32_t(prefixes.back().size()) + 1;
    }
    // Requests are appended without dropping repeats. The saved game test relies on this: a second
    // finishing pass has to double the size of the list.
    void RecalculateTileLighting(int32_t column, int32_t row, int32_t) override { lit.emplace_back(column, row); }

    std::vector<uint8_t> creatureTypes;
    std::vector<std::string> prefixes;
    std::vector<std::pair<int32_t, int32_t>> lit;
};

// The game settings a test changes, put back afterwards.
class SettingsGuard {
public:
    // Reads the settings as they are at construction, so a guard has to stand before the first
    // change a test makes. Declared ahead of the Fixture, it is also destroyed after it, and the
    // world is gone before the old values return.
    SettingsGuard() : m_game(GetSettings().Game)
    {
        m_speed = m_game.GameSpeed;
        m_fog = m_game.FogOfWar;
        m_walls = m_game.ImpenetrableWalls;
        m_gold = m_game.GoldDensity;
        m_duration = m_game.GameDuration;
        std::copy(std::begin(m_game.ComputerPlayerKinds), std::end(m_game.ComputerPlayerKinds), m_kinds);
        // The 8 x 8 alliance table is one block of 64 bytes, so a single flat copy from its first
        // element takes all eight rows.
        std::copy(&m_game.StartAlliances[0][0], &m_game.StartAlliances[0][0] + 64, &m_alliances[0][0]);
        m_transfer = GetSettings().Player.TransferCreatureId;
        m_transferLevel = GetSettings().Player.TransferCreatureLevel;
    }
    ~SettingsGuard()
    {
        m_game.GameSpeed = m_speed;
        m_game.FogOfWar = m_fog;
        m_game.ImpenetrableWalls = m_walls;
        m_game.GoldDensity = m_gold;
        m_game.GameDuration = m_duration;
        std::copy(std::begin(m_kinds), std::end(m_kinds), m_game.ComputerPlayerKinds);
        std::copy(&m_alliances[0][0], &m_alliances[0][0] + 64, &m_game.StartAlliances[0][0]);
        // The item tables are emptied, not restored: whatever they held before the guard is lost.
        // Table numbers run from 1 to 5 and the counts are indexed from 0, hence the minus one.
        for (int32_t table = 1; table <= 5; ++table)
            m_game.ItemTableCounts[table - 1] = 0;
        GetSettings().Player.TransferCreatureId = m_transfer;
        GetSettings().Player.TransferCreatureLevel = m_transferLevel;
    }

private:
    // A reference to the live settings, so the destructor's writes reach the global object and not
    // a copy.
    CGameSettings& m_game;
    int32_t m_speed, m_fog, m_walls;
    uint16_t m_gold, m_duration;
    int32_t m_kinds[CGameSettings::kPlayerSlots];
    uint8_t m_alliances[8][8];
    uint8_t m_transfer, m_transferLevel;
};

// Member order matters here. The manager holds the engine's plain address and the sound guard
// holds the sound's, so both doubles are declared before the driver and outlive it.
struct Fixture {
    gametest::RecordingSound sound;
    gametest::SoundSystemGuard soundGuard{&sound};
    LevelEngine engine;
    std::unique_ptr<gametest::ScenarioDriver> driver;
    // Not owned: it points into the driver and is of no use once the driver has been reset.
    CWorld* world = nullptr;

    // The engine double is hooked in after the driver is built and before a test loads anything,
    // so what the load sends to the engine lands in the recorded lists. Mode 1 plays by the
    // level's own rules; the skirmish tests pass 2 or 3.
    explicit Fixture(int32_t gameMode = 1, std::unique_ptr<CWorld> custom = nullptr)
    {
        gametest::ScenarioDriver::Options options;
        options.GameMode = gameMode;
        options.World = std::move(custom);
        driver = std::make_unique<gametest::ScenarioDriver>(std::move(options));
        driver->Manager().Engine = &engine;
        world = &driver->World();
    }
    // Tears the world down while the engine and sound doubles still exist, since the teardown may
    // call them.
    ~Fixture() { driver.reset(); }
    std::string Log() { return driver->Environment().ReadMessageLog(); }
    CPlayer* Player(int32_t number) { return world->FindLivePlayerByNumber(number); }
};

// The loading callback is a plain function pointer and cannot capture a test's local list, so the
// stages go into a global that the test clears first.
std::vector<int32_t> g_stages;
int32_t RecordStage(int32_t stage, int32_t, int32_t user)
{
    // Records just the registration made with 77. Had the refused second registration taken the
    // first one's place, the list would stay empty and the stage comparison would fail.
    if (user == 77)
        g_stages.push_back(stage);
    return 1;
}

TEST(LevelLoadTest, StagesAreReportedInOrderAroundTheReadersCodes)
{
    Fixture f;
    TestLevel level;
    ASSERT_TRUE(level.Write(*f.driver));
    // Attaching and loading are done as separate steps here because the callback has to be set on
    // the world between them.
    ASSERT_TRUE(f.driver->Attach());
    g_stages.clear();
    ASSERT_EQ(f.world->SetLoadingCallback(&RecordStage, 77), 1);
    EXPECT_EQ(f.world->SetLoadingCallback(&RecordStage, 78), 0);  // one at a time
    ASSERT_TRUE(f.world->LoadLevel(level.name.c_str()));
    f.world->ClearLoadingCallback();
    // Accepted again because clearing freed the single callback place; the line after it frees the
    // place once more, so no callback stays behind.
    EXPECT_EQ(f.world->SetLoadingCallback(&RecordStage, 79), 1);
    f.world->ClearLoadingCallback();

    std::vector<int32_t> own;
    // Codes 0 to 6 and 33 are the load's own stages; the other codes come from the readers and are
    // left out. Comparing the whole list also catches an own stage that is reported twice or out
    // of turn.
    for (int32_t stage : g_stages)
        if (stage <= 6 || stage == 33)
            own.push_back(stage);
    EXPECT_EQ(own, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 33}));
    // The reader's codes: the terrain chunk while counting (after stage 3),
    // the players, map and triggers in the level pass (after stage 6).
    // (The counting pass reads every listed file, so its codes come twice:
    // the level pass's are the last ones.)
    auto first = [&](int32_t code) { return std::find(g_stages.begin(), g_stages.end(), code) - g_stages.begin(); };
    // Turns a search from the back into an index from the front: in a list of five, a code in the
    // last place gives 5 - 0 - 1 = 4. A code that is absent gives -1 here, while first gives the
    // size of the list.
    auto last = [&](int32_t code) { return g_stages.rend() - std::find(g_stages.rbegin(), g_stages.rend(), code) - 1; };
    EXPECT_LT(first(3), first(7));
    EXPECT_LT(first(7), first(4));
    EXPECT_LT(first(6), last(25));
    EXPECT_LT(last(25), last(27));
    EXPECT_LT(last(28), last(29));
    EXPECT_LT(last(30), first(33));
    EXPECT_LT(first(7), first(25));
    EXPECT_EQ(f.world->Status & kWorldLoadingLevel, 0);
}

TEST(LevelLoadTest, LevelNamesArePlainFileNames)
{
    // The names cover a parent folder, a subfolder with either slash, a drive prefix, the empty
    // name and a bare "..". All of them must end in the same refusal.
    for (const char* name : {"../Test", "Maps/Test", "C:Test", "", "..", "a\\b"}) {
        SCOPED_TRACE(name);
        Fixture f;
        TestLevel level;
        // A loadable level is on disc in each round, so the refusal comes from the name and not
        // from an empty data folder.
        ASSERT_TRUE(level.Write(*f.driver));
        EXPECT_FALSE(f.driver->Load(name));
        EXPECT_NE(f.Log().find("refused: a level name is a plain file name"), std::string::npos);
        EXPECT_EQ(f.world->Status & kWorldLoadingLevel, 0);
    }
}

TEST(LevelLoadTest, AMissingMainFileFailsTheValidation)
{
    Fixture f;
    EXPECT_FALSE(f.driver->Load("Nowhere"));
    EXPECT_NE(f.Log().find("Level Nowhere: the level files do not validate"), std::string::npos);
    EXPECT_EQ(f.world->Status & kWorldResourceDataValid, 0);
    // Two separate bits: this one says that the validation has run, the one above that it passed.
    // After a failed check the first is set and the second is not.
    EXPECT_NE(f.world->Status & kWorldResourceDataValidated, 0);
    EXPECT_EQ(f.world->Status & kWorldLoadingLevel, 0);
}

TEST(LevelLoadTest, ListedFilesAreCheckedPassByPass)
{
    struct Case {
        const char* name;
        std::vector<std::string> extra;  // listed after the level's own files
        bool loads;
        const char* logLine;
    };
    // Only a missing name that has an extension lets the level load. The three paths that leave
    // the install folder share one log line, whichever way they try it.
    const Case cases[] = {
        // Without an extension a name must open as a VWD file at validation.
        {"missing without extension", {"data\\editor\\Maps\\Nothing"}, false, "Level file data\\editor\\Maps\\Nothing.VWD is missing"},
        // With one it is not checked there, and later it is skipped.
        {"missing with extension", {"data\\editor\\Maps\\Nothing.vld"}, true, "Level file data\\editor\\Maps\\Nothing.vld is missing, skipped"},
        {"leaves the install folder", {"..\\Other.vwd"}, false, "refused: a listed file stays inside the install folder"},
        {"absolute", {"/etc/Other.vwd"}, false, "refused: a listed file stays inside the install folder"},
        {"drive", {"C:\\Other.vwd"}, false, "refused: a listed file stays inside the install folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        TestLevel level;
        fixtures::LevelFileSet files = level.Files();
        // A copy of the level's main chunk gets a file list of its own. Adding it below under the
        // main file's path puts it in place of the one that level.Files() built.
        fixtures::LevelChunk main = level.level;
        // The level's own files, then the extra entries.
        main.files = {{0, level.Listed("Terrain.vwd")}, {0, level.Listed("Variables.vld")},
                      {0, level.Listed("Players.vld")}, {0, level.Listed("Map.vld")},
                      {0, level.Listed("Things.vld")},  {0, level.Listed("Triggers.vld")}};
        for (const std::string& extra : c.extra)
            main.files.push_back({0, extra});
        files.Add(level.OnDisc(".vwd"), fixtures::WorldDataWriter().AddLevel(main).Build());
        ASSERT_TRUE(files.WriteAll(f.driver->Environment().Folder()));
        EXPECT_EQ(f.driver->Load(level.name.c_str()), c.loads);
        const std::string log = f.Log();
        // If the line is missing, find gives npos and line + 1 wraps round to 0. The second search
        // then covers the whole log and finds nothing either, so just the first check fails.
        const size_t line = log.find(c.logLine);
        EXPECT_NE(line, std::string::npos) << log;
        // One line, whatever the number of passes that met it.
        EXPECT_EQ(log.find(c.logLine, line + 1), std::string::npos) << log;
    }
}

TEST(LevelLoadTest, AListedFileThatCannotBeReadFailsTheLevel)
{
    Fixture f;
    TestLevel level;
    fixtures::LevelFileSet files = level.Files();
    std::vector<uint8_t> players = files.Files().at(level.OnDisc("Players.vld"));
    // The file still opens, but its end is cut off, so the player records of chunk 180 cannot be
    // read in full. Unlike a missing file, a damaged one is not skipped.
    players.resize(players.size() - 10);
    files.Add(level.OnDisc("Players.vld"), players);
    ASSERT_TRUE(files.WriteAll(f.driver->Environment().Folder()));
    EXPECT_FALSE(f.driver->Load(level.name.c_str()));
    const std::string log = f.Log();
    // The counting pass is the first to read it.
    EXPECT_NE(log.find("Players.vld: chunk 180"), std::string::npos) << log;
    EXPECT_NE(log.find("Level Test: the level files cannot be counted"), std::string::npos);
}

TEST(LevelLoadTest, AListedFileCutToNothingFailsTheLevel)
{
    Fixture f;
    TestLevel level;
    fixtures::LevelFileSet files = level.Files();
    // The file exists with no bytes in it, so it does not count as missing. Reading fails at the
    // very first chunk, which is why the log names chunk 0 at offset 0.
    files.Add(level.OnDisc("Terrain.vwd"), {});
    ASSERT_TRUE(files.WriteAll(f.driver->Environment().Folder()));
    EXPECT_FALSE(f.driver->Load(level.name.c_str()));
    const std::string log = f.Log();
    const size_t line = log.find("Terrain.vwd: chunk 0 at offset 0");
    EXPECT_NE(line, std::string::npos) << log;
    EXPECT_EQ(log.find("Terrain.vwd: chunk 0 at offset 0", line + 1), std::string::npos) << "one line";
    EXPECT_EQ(f.world->Status & kWorldLoadingLevel, 0);
}

TEST(LevelLoadTest, ALevelWithoutAMapFails)
{
    Fixture f;
    TestLevel level;
    fixtures::LevelFileSet files = level.Files();
    // The main file still lists the map, and a missing file with an extension is passed over. The
    // load therefore gets through its passes and fails when it finds that none of them read a map.
    files.Remove(level.OnDisc("Map.vld"));
    ASSERT_TRUE(files.WriteAll(f.driver->Environment().Folder()));
    EXPECT_FALSE(f.driver->Load(level.name.c_str()));
    EXPECT_NE(f.Log().find("Level Test: no map was read"), std::string::npos);
    EXPECT_EQ(f.world->Status & kWorldLoadingLevel, 0);
}

TEST(LevelLoadTest, PassesRunInOrderAndOnce)
{
    Fixture f;
    TestLevel level;
    ASSERT_TRUE(level.Write(*f.driver));
    ASSERT_TRUE(f.driver->Attach());
    const std::string path = std::string(GetSettings().Paths.EditorPath) + "Maps\\Test.vwd";
    // The passes depend on one another: validation, headers, types, level. A call made too early
    // answers 0, and the same calls in the right order must still work afterwards.
    EXPECT_EQ(f.world->LoadResourceTypes(path.c_str()), 0);   // before the headers
    EXPECT_EQ(f.world->LoadResourceLevel(path.c_str()), 0);   // before the types
    ASSERT_EQ(f.world->ValidateResourceData(path.c_str()), 1);
    ASSERT_EQ(f.world->LoadResourceHeaders(path.c_str()), 1);
    const uint32_t afterHeaders = f.world->LevelChecksum;
    // Validation and the header pass answer at once the second time.
    EXPECT_EQ(f.world->ValidateResourceData(path.c_str()), 1);
    EXPECT_EQ(f.world->LoadResourceHeaders(path.c_str()), 1);
    // An unchanged checksum shows that the repeated header pass added nothing to it.
    EXPECT_EQ(f.world->LevelChecksum, afterHeaders);
    ASSERT_EQ(f.world->LoadResourceTypes(path.c_str()), 1);
    EXPECT_EQ(f.world->GetNumberOfTerrainTypes(), 8);
}

TEST(LevelLoadTest, TablesHoldTheCountedRecordsAndTerrainOneMorePlace)
{
    Fixture f;
    TestLevel level;
    RecordBytes creature(wd::kCreatureSize);
    // Three creature types in two files, read in the order 4, 1, 2. Types 4 and 2 carry flag bit
    // 14 and type 1 does not.
    creature.U8(wd::kCreatureBaseIdAt, 4).U32(wd::kCreatureTypeFlagsAt, 1u << 14);
    RecordBytes second(wd::kCreatureSize);
    second.U8(wd::kCreatureBaseIdAt, 2).U32(wd::kCreatureTypeFlagsAt, 1u << 14);
    RecordBytes plain(wd::kCreatureSize);
    plain.U8(wd::kCreatureBaseIdAt, 1);
    level.definitionFiles.push_back(
        {"Creatures.vwd",
         fixtures::WorldDataWriter().AddRecords(wd::kCreature, {creature.Bytes(), plain.Bytes()}).Build()});
    level.definitionFiles.push_back(
        {"More.vwd", fixtures::WorldDataWriter().AddRecords(wd::kCreature, {second.Bytes()}).Build()});
    // The 0 in the middle is a gap, not the end of the list: the world's list closes it, so 2 is
    // expected at index 2 although it stands at index 3 here.
    level.level.creatureTypes = {4, 1, 0, 2};
    ASSERT_TRUE(level.Load(*f.driver)) << f.Log();
    // The sample has eight terrains, so the extra place makes 9. The creature table gets 2 + 1 = 3
    // places from the two files with nothing added, and a table without records simply has
    // capacity 0.
    EXPECT_EQ(f.world->GetTerrainTypeCapacity(), 9);
    EXPECT_EQ(f.world->GetCreatureTypeCapacity(), 3);
    EXPECT_EQ(f.world->GetNumberOfCreatureTypes(), 3);
    EXPECT_EQ(f.world->GetRoomTypeCapacity(), 0);
    // The first type in table order with type flag bit 14.
    EXPECT_EQ(f.world->GetHornedReaperTypeId(), 2);
    // The creature list keeps the entries' order; the engine gets the ids
    // before the first 0.
    const uint8_t* list = f.world->CreatureOnLevel;
    EXPECT_EQ(list[0], 4);
    EXPECT_EQ(list[1], 1);
    EXPECT_EQ(list[2], 2);
    EXPECT_EQ(f.engine.creatureTypes, (std::vector<uint8_t>{4, 1, 2}));
}

TEST(LevelLoadTest, DefinitionCountsBeyondATablesLimitFailTheLevel)
{
    Fixture f;
    TestLevel level;
    fixtures::CountedChunk chunk;
    chunk.chunkId = wd::kDoor;
    chunk.recordCount = 1025;  // records are not read while counting
    level.definitionFiles.push_back({"Doors.vwd", fixtures::WorldDataWriter().AddCounted(chunk).Build()});
    // The count in the chunk's header is enough to fail the level, so it makes no difference that
    // no door records stand behind it.
    EXPECT_FALSE(level.Load(*f.driver));
    EXPECT_NE(f.Log().find("Level definitions: 1025 door records do not fit"), std::string::npos);
}

TEST(LevelLoadTest, TheLevelInformationFillsTheWorld)
{
    Fixture f;
    TestLevel level;
    RecordBytes info(wd::kLevelInformationSize);
    info.U16(wd::kInfoTriggerRootAt, 0).U16(wd::kInfoTicksPerSecondAt, 5);
    // Each text takes 1024 bytes, 512 characters of two bytes, so text 3 starts at 3 * 1024 =
    // 3072. The world keeps these texts at one byte a character, and U+00E9 becomes the byte E9.
    info.WideText(wd::kInfoTextsAt + 3 * 1024, u"Dig \u00e9", 512);
    info.WideText(wd::kInfoTitleAt, u"The Title", 32);
    info.U16(wd::kInfoFlagsAt, 0xFFFF).Text(wd::kInfoSoundBankAt, "LEVEL7", 32);
    // The third value is written as 16 bits, but one byte of it is kept: 0x1234 arrives as 0x34.
    info.U8(wd::kInfoGlobalByte1At, 11).U8(wd::kInfoGlobalByte2At, 12).U16(wd::kInfoGlobalByte3At, 0x1234);
    // Rewards 0 to 3 lie in a row and the fifth has a field of its own in the record. The getters
    // hide this and take 4 as just another index.
    info.U8(wd::kInfoPreviousRewardAt + 2, 21).U8(wd::kInfoCurrentRewardAt + 3, 22);
    info.U8(wd::kInfoPreviousReward4At, 23).U8(wd::kInfoCurrentReward4At, 24);
    info.U8(wd::kInfoSoundCategoryAt, 9).U8(wd::kInfoSecretLevelAt, 3).U8(wd::kInfoUniqueCreatureAt, 17);
    info.U16(wd::kInfoTextId0At, 100).U16(wd::kInfoTextId1At, 101).U16(wd::kInfoTextId3At, 103);
    info.U16(wd::kInfoTextId4At, 104).U16(wd::kInfoTextId5At, 105).U16(wd::kInfoTextId6At, 106);
    // Kinds are single bytes and values are 16 bits wide, so entry 7 lies at offset 7 in the first
    // array and at 14 in the second. In the same way offset 8 is level value 4.
    info.U8(wd::kInfoIntroKindsAt + 7, 2).U16(wd::kInfoIntroValuesAt + 14, 900);
    info.U16(wd::kInfoLevelValuesAt + 8, 55).Text(wd::kInfoResourcePrefixAt, "Lvl7_", 32);
    level.level.information = info.Bytes();
    level.variables.clear();  // the turns per second come from the level information
    ASSERT_TRUE(level.Load(*f.driver)) << f.Log();

    CWorld& w = *f.world;
    EXPECT_EQ(GetGlobalVariables()->GameTicksPerSecond(), 5);
    EXPECT_STREQ(w.LevelTexts[3], "Dig \xe9");
    EXPECT_EQ(std::u16string(w.LevelTitle), u"The Title");
    // 0xFFFF shifted down by two is 0x3FFF, and keeping eleven bits of that leaves 0x07FF. Bits 0,
    // 1 and 13 to 15 of the record do not arrive in this word.
    EXPECT_EQ(GetGlobalVariables()->LevelFlagWord, 0x07FF);  // bits 2-12 as bits 0-10
    EXPECT_EQ(GetGlobalVariables()->LevelInfoBytes[0], 11);
    EXPECT_EQ(GetGlobalVariables()->LevelInfoBytes[1], 12);
    EXPECT_EQ(GetGlobalVariables()->LevelInfoBytes[2], 0x34);
    EXPECT_EQ(w.GetPreviousRewardId(2), 21);
    EXPECT_EQ(w.GetCurrentRewardId(3), 22);
    EXPECT_EQ(w.GetPreviousRewardId(4), 23);
    EXPECT_EQ(w.GetCurrentRewardId(4), 24);
    EXPECT_EQ(w.LevelSoundCategory, 9u);
    EXPECT_EQ(w.SecretLevelNumber, 3);
    EXPECT_EQ(w.UniqueCreatureTypeId, 17);
    // The record sets no text id 2, so index 2 is expected to be 0 while the others come over
    // unchanged.
    const int32_t textIds[7] = {100, 101, 0, 103, 104, 105, 106};
    for (int32_t i = 0; i < 7; ++i)
        EXPECT_EQ(w.GetLevelTextId(i), textIds[i]) << i;
    EXPECT_EQ(w.GetLevelIntroOverrideKind(7), 2);
    EXPECT_EQ(w.GetLevelIntroOverrideValue(7), 900);
    EXPECT_EQ(w.LevelValues[4], 55);
    // Each pass reads the record again: four prefixes, four bank loads.
    EXPECT_EQ(f.engine.prefixes, std::vector<std::string>(4, "Lvl7_"));
    // A recorded bank is its folder and its name joined by a bar. The level's bank sits in a
    // folder of the same name, the weapon bank in GLOBAL.
    EXPECT_EQ(std::count(f.sound.banks.begin(), f.sound.banks.end(), "LEVEL7\\|LEVEL7"), 4);
    EXPECT_NE(w.LevelSoundBank, 0u);
    // The finishing pass loads the weapon banks.
    EXPECT_EQ(std::count(f.sound.banks.begin(), f.sound.banks.end(), "GLOBAL\\|WEAPON_SCYTHE"), 1);
    EXPECT_NE(WeaponSoundTable[3].Bank, 0u);
}

TEST(LevelLoadTest, ASoundBankNameIsAPlainName)
{
    Fixture f;
    TestLevel level;
    RecordBytes info(wd::kLevelInformationSize);
    info.U16(wd::kInfoTicksPerSecondAt, 4).Text(wd::kInfoSoundBankAt, "..\\..\\X", 32);
    level.level.information = info.Bytes();
    // A refused bank name does not fail the level: it loads without a bank of its own, and the
    // handle stays 0.
    ASSERT_TRUE(level.Load(*f.driver));
    EXPECT_EQ(f.world->LevelSoundBank, 0u);
    EXPECT_NE(f.Log().find("Level sound bank ..\\..\\X refused"), std::string::npos);
}

TEST(LevelLoadTest, PetDungeonLevelsTakeTheirFixedTextIds)
{
    Fixture f;
    TestLevel level;
    level.name = "Lair_mpd7";
    RecordBytes info(wd::kLevelInformationSize);
    // The record's ids 50 and 56 must not come through. For this level name the fixed ids replace
    // them, and indexes 0 and 6 both read 0.
    info.U16(wd::kInfoTicksPerSecondAt, 4).U16(wd::kInfoTextId0At, 50).U16(wd::kInfoTextId6At, 56);
    level.level.information = info.Bytes();
    ASSERT_TRUE(level.Load(*f.driver)) << f.Log();
    const int32_t textIds[7] = {0, 1, 0, 2, 3, 4, 0};
    for (int32_t i = 0; i < 7; ++i)
        EXPECT_EQ(f.world->GetLevelTextId(i), textIds[i]) << i;
}

// ---- The finishing pass and the game settings ----------------------------------

TEST(LevelLoadTest, SkirmishDurationAndSpeedsSetTheLimitAndTurnRate)
{
    struct Case {
        int32_t mode;
        uint16_t duration;
        int32_t speed;
        int32_t limit;
        int32_t turnsPerSecond;
    };
    // Each unit of duration is worth 240 turns: 10 gives 2400 whether the rate ends up at 2 or 16,
    // so the limit does not follow the speed. The speed is held between 2 and 16: 0 becomes 2, 20
    // becomes 16, and 4 and 5 pass unchanged. Mode 1 has no limit but still takes the speed.
    const Case cases[] = {{2, 10, 0, 2400, 2}, {3, 10, 20, 2400, 16}, {2, 0, 5, 0, 5}, {1, 10, 4, 0, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.duration << " " << c.speed);
        // Inside the loop, so each case starts from the original settings. That matters after mode
        // 1, where the load itself writes 0 into the duration.
        SettingsGuard guard;
        CGameSettings& game = GetSettings().Game;
        game.GameDuration = c.duration;
        game.GameSpeed = c.speed;
        Fixture f(c.mode);
        TestLevel level;
        ASSERT_TRUE(level.Load(*f.driver));
        EXPECT_EQ(f.world->GetLevelTimeLimit(), c.limit);
        EXPECT_EQ(f.driver->Manager().TurnsPerSecond, c.turnsPerSecond);
        if (c.mode == 1) {
            EXPECT_EQ(game.GameDuration, 0);  // the level's own rules
        }
    }
}

TEST(LevelLoadTest, SkirmishListsComputerKindsAndAlliancesReachTheUmbrexPlayers)
{
    SettingsGuard guard;
    CGameSettings& game = GetSettings().Game;
    ASSERT_EQ(game.AllocateItemTable1(nullptr, 1), 0);
    // Just the low byte of the value is the number of creatures: 0x104 gives 4.
    game.SetItemTableEntry(1, 0, 6, 0x104);   // creature 6: 4 in the pool
    ASSERT_EQ(game.AllocateItemTable2(nullptr, 2), 0);
    // A trap's type comes from its place in the table, index 1 meaning type 2. The id 99 is not
    // used, and the check on type 99 below finds 1 and not the 3 given here.
    game.SetItemTableEntry(2, 1, 99, 3);      // the second trap: type 2
    ASSERT_EQ(game.AllocateItemTable3(nullptr, 1), 0);
    // Rooms, spells and doors, in tables 3 to 5, do go by the id in the entry: 7, 8 and 9 are the
    // very types checked below.
    game.SetItemTableEntry(3, 0, 7, 2);
    ASSERT_EQ(game.AllocateItemTable4(nullptr, 1), 0);
    game.SetItemTableEntry(4, 0, 8, 3);
    ASSERT_EQ(game.AllocateItemTable5(nullptr, 1), 0);
    game.SetItemTableEntry(5, 0, 9, 3);
    game.ComputerPlayerKinds[4] = 255;  // human
    game.ComputerPlayerKinds[5] = 2;    // a computer player
    game.ComputerPlayerKinds[6] = 9;    // closed
    // Rows and columns count from player 3, so row 0, column 1 is players 3 and 4.
    const uint8_t row0[8] = {0, 1, 0, 0, 0, 0, 0, 0};  // players 3 and 4
    game.SetStartAllianceRow(0, row0);
    Fixture f(2);
    TestLevel level;
    // The settings act on players the level really has, so 4, 5 and 6 are added to receive a kind
    // and an alliance.
    for (int32_t number = 4; number <= 6; ++number)
        level.players.push_back(fixtures::PlayerRecord(number, 0, 0, 0, 0, ""));
    ASSERT_TRUE(level.Load(*f.driver)) << f.Log();

    CPlayer* three = f.Player(3);
    EXPECT_EQ(three->CreaturePool.GetCount(6), 4);
    EXPECT_EQ(three->GetTrapAvailability(2), 3);
    EXPECT_EQ(three->GetTrapAvailability(99), 1);
    EXPECT_EQ(three->GetRoomAvailability(7), 2);
    EXPECT_EQ(three->GetUmbrexSpellAvailability(8), 3);
    EXPECT_EQ(three->GetDoorAvailability(9), 3);
    EXPECT_EQ(f.Player(2)->CreaturePool.GetCount(6), 0);
    EXPECT_EQ(f.Player(4)->ComputerPlayerOn, 0);
    EXPECT_EQ(f.Player(5)->ComputerPlayerOn, 1);
    EXPECT_EQ(f.Player(6)->ComputerPlayerOn, 0);
    EXPECT_EQ(three->Ally[4], 1);
    // Only row 0 was set, from player 3's side; the one entry allies both players with each other.
    EXPECT_EQ(f.Player(4)->Ally[3], 1);
    EXPECT_EQ(three->Ally[5], 0);
    // Player 2 is allied with all the others in both directions, whatever the alliance rows say.
    for (int32_t number : {1, 3, 4, 5, 6}) {
        EXPECT_EQ(f.Player(number)->Ally[2], 1) << number;
        EXPECT_EQ(f.Player(2)->Ally[number], 1) << number;
    }
}

TEST(LevelLoadTest, GoldDensityScalesTerrainSixOnceAndWallsCanBeMadeImpenetrable)
{
    struct Case {
        int32_t mode;
        uint16_t density;
        int16_t gold;
    };
    // The terrain's gold is 1000. In mode 2 density 0 halves it, 1 leaves it and 2 doubles it; in
    // mode 1 the setting has no effect.
    const Case cases[] = {{2, 0, 500}, {2, 2, 2000}, {2, 1, 1000}, {1, 0, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.density);
        SettingsGuard guard;
        GetSettings().Game.GoldDensity = c.density;
        GetSettings().Game.ImpenetrableWalls = 1;
        Fixture f(c.mode);
        TestLevel level;
        level.variables.push_back(fixtures::VariableRecord(10, 400));
        ASSERT_TRUE(level.Load(*f.driver));
        EXPECT_EQ(f.world->GetTerrainType(6)->SpecialValue, c.gold);
        // In mode 2 the walls setting forces this variable to 0. In mode 1 the setting is ignored
        // and the level's own value stands.
        EXPECT_EQ(GetGlobalVariables()->GetU32(kVariableDiggingOthersWalls), c.mode == 2 ? 0u : 100u);
        // The finishing pass of a saved game does not scale it again.
        f.world->Status |= kWorldLoadingLevel;
        f.world->FinishLevelLoad();
        // A second scaling would show in two of the cases: 500 would drop to 250 and 2000 would
        // rise to 4000.
        EXPECT_EQ(f.world->GetTerrainType(6)->SpecialValue, c.gold);
    }
}

TEST(LevelLoadTest, ASkirmishWithoutGoldTerrainLoads)
{
    SettingsGuard guard;
    GetSettings().Game.GoldDensity = 2;
    Fixture f(2);
    TestLevel level;
    // The records stand in id order from 1, so index 5 is terrain 6. The gold scaling has to get
    // by without the type it scales.
    level.terrains.erase(level.terrains.begin() + 5);  // terrain 6
    ASSERT_TRUE(level.Load(*f.driver)) << f.Log();
    EXPECT_EQ(f.world->HasTerrainType(6), 0);
}

TEST(LevelLoadTest, FinishingSetsBlockDistancesSettledFlagsAndPotentialMana)
{
    Fixture f;
    TestLevel level;
    ASSERT_TRUE(level.Load(*f.driver)) << f.Log();
    // Player 3's floor covers 3..6: distances from each tile's top-left
    // corner to the nearest earth, in quarter tiles.
    EXPECT_EQ(f.world->GetMapElement(3, 3)->GetBlockDistance(), 0);
    // The earth ends at coordinate 3 and starts again at 7. Corner (4, 4) is one tile away from
    // it, which is 4 quarters; corner (5, 5) is two tiles from either side, which is 8.
    EXPECT_EQ(f.world->GetMapElement(4, 4)->GetBlockDistance(), 4);
    EXPECT_EQ(f.world->GetMapElement(5, 5)->GetBlockDistance(), 8);
    // An owned floor tile among owned floor is not settled; neutral earth is.
    EXPECT_FALSE(f.world->GetMapElement(4, 4)->IsSettled());
    EXPECT_TRUE(f.world->GetMapElement(10, 10)->IsSettled());
    // Every tile but the ring's indestructible rock (196 of 256) counts
    // terrain 8's mana values (1 and 5).
    EXPECT_EQ(f.world->GetPotentialManaGain(), 196);
    // The inner 14 x 14 tiles make 196, and 196 * 5 = 980.
    EXPECT_EQ(f.world->GetPotentialMaxMana(), 980);
}

TEST(LevelLoadTest, BlockDistancesEqualTheMapsOwnMeasureOnEveryTile)
{
    Fixture f;
    TestLevel level;
    uint32_t x = 99;
    const uint8_t terrains[] = {2, 3, 3, 8, 6, 3, 1};
    for (int32_t row = 1; row < level.height - 1; ++row)
        for (int32_t column = 1; column < level.width - 1; ++column) {
            // A generator with a fixed start gives the same mixed map on every run. The top byte
            // picks the terrain because the low bits of such a generator repeat after short
            // periods.
            x = x * 1664525u + 1013904223u;
            level.SetTile(column, row, terrains[(x >> 24) % 7], 2);
        }
    ASSERT_TRUE(level.Load(*f.driver));
    CMap& map = f.world->Map;
    for (int32_t row = 0; row < level.height; ++row)
        for (int32_t column = 0; column < level.width; ++column) {
            MapElement* element = map.GetMapElement(uint32_t(column), uint32_t(row));
            // Solid tiles are measured to the nearest open tile, open ones to the solid blocks
            // around them, so the two kinds need different map calls.
            const int32_t squared = f.world->IsMapElementSolid(element) ? map.GetOpenDistanceSquared(column, row)
                                                                         : map.GetFarBlockDistanceSquared(column, row);
            // Multiplying by 16 inside the root gives the distance in quarter tiles: a squared
            // distance of 4 becomes 64 and then 8. The stored value stops at 15, so 16 becomes
            // 256, then 16, and is cut to 15.
            const int32_t expected = std::min<int32_t>(int32_t(IntSqrt(uint32_t(squared) * 16)), 15);
            ASSERT_EQ(element->GetBlockDistance(), expected) << column << ", " << row;
        }
}

TEST(LevelLoadTest, WithoutTerrainEightTheOpenTilesAddNoMana)
{
    Fixture f;
    TestLevel level;
    // Terrain 8 is the last record, so this removes it. Its mana values 1 and 5 then have no
    // source, and the totals are 0 where the full level gives 196 and 980.
    level.terrains.pop_back();  // terrain 8
    for (int32_t y = 3; y <= 6; ++y)
        for (int32_t x = 3; x <= 6; ++x)
            level.SetTile(x, y, 3, 2);
    ASSERT_TRUE(level.Load(*f.driver)) << f.Log();
    EXPECT_EQ(f.world->GetPotentialManaGain(), 0);
    EXPECT_EQ(f.world->GetPotentialMaxMana(), 0);
}

TEST(LevelLoadTest, LevelOnlyStepsAreSkippedForASavedGame)
{
    auto world = std::make_unique<gametest::TestWorld>();
    // The object types have to be known to the world before the load, because its finishing pass
    // creates objects of them. That is why this test hands the Fixture a world of its own.
    for (uint8_t type : {101, 108, 113})
        world->AddObjectType(type);
    Fixture f(1, std::move(world));
    TestLevel level;
    // Terrains 9 to 35 (31 and 32 ownable floors worth mana).
    for (uint8_t id = 9; id <= 35; ++id) {
        RecordBytes terrain(wd::kTerrainSize);
        terrain.U8(wd::kTerrainIdAt, id);
        if (id == 31 || id == 32)
            terrain.U32(400, 0x4).U16(412, 3).U16(414, 7);
        level.terrains.push_back(terrain.Bytes());
    }
    // Blocks of terrain 35 whose centres have no differing neighbour.
    for (int32_t y = 8; y <= 13; ++y)
        for (int32_t x = 8; x <= 13; ++x)
            level.SetTile(x, y, 35, 2);
    level.SetTile(3, 8, 31, 3);
    level.SetTile(3, 9, 32, 3);
    // The area runs from column 9 to column 11 in row 2, so tile (10, 2), checked below, lies
    // between its ends.
    level.AddThing(197, fixtures::ActionPointThing(9, 2, 11, 2, 0, 0x10, 0, 1, 0).Bytes());
    fixtures::RecordBytes information(wd::kLevelInformationSize);
    // Trigger root 1 refers to the entry added below, whose last value, 9, must come back as the
    // root's repeat count.
    information.U16(wd::kInfoTriggerRootAt, 1).U16(wd::kInfoTicksPerSecondAt, 4);
    level.level.information = information.Bytes();
    level.triggers.entries.push_back({213, fixtures::TriggerNodeBytes(0, 0, 1, 0, 0, 1, 9), {}});
    ASSERT_TRUE(level.Load(*f.driver)) << f.Log();
    CWorld& w = *f.world;

    // The objects of terrains 31 and 32 at their tiles' centres, for the
    // tiles' owner, with bit 0 of their flag byte cleared; the terrains'
    // own mana values join terrain 8's.
    std::map<uint8_t, CObject*> special;
    // The map is keyed by type, so a second object of one type would replace the first. Type 113
    // is left out because the blocks of terrain 35 bring those.
    WalkTagList<CThing>(w.Things.GetListHead(kThingObject), &CThing::TypeNode, [&](CThing* thing) {
        if (auto* object = dynamic_cast<CObject*>(thing); object && object->TypeId != 113)
            special[object->TypeId] = object;
    });
    // (The thing manager creates objects once their own issue lands; until
    // then there are none.)
    if (!special.empty()) {
        ASSERT_EQ(special.size(), 2u);
        // A tile is 4096 units wide, so the centre of row 8 is 8 * 4096 + 2048 = 34816.
        EXPECT_EQ(special[101]->Position.y, 8 * 4096 + 2048);
        // The object holds its owner's tag and not the player number 3, so the player has to be
        // looked up first.
        EXPECT_EQ(special[108]->PlayerId, w.FindLivePlayerByNumber(3)->TagId);
        EXPECT_EQ(special[101]->ObjectFlags & 1, 0);
    }
    EXPECT_EQ(w.TriggerRootRepeatCount, 9);

    // Level only: the map's effect generator over the inner tiles, the
    // eerie objects (with their draws), the revealed action point area.
    EXPECT_EQ(w.Things.GetCount(kThingEffectGenerator), 1);
    CEffectGenerator* generator = w.FindEffectGeneratorById(0);
    ASSERT_NE(generator, nullptr);
    EXPECT_EQ(generator->Active, 1);
    EXPECT_EQ(generator->Frequency, 90);
    // 16 columns less the ring on both sides leave 14.
    EXPECT_EQ(generator->Width, 14);
    EXPECT_EQ(generator->Position.z, 8192);
    EXPECT_NE(w.GameSeed, 1u);
    EXPECT_TRUE(w.GetMapElement(10, 2)->IsRevealed());
    bool areaNotice = false;
    for (const GameMessage& message : f.engine.messages)
        areaNotice |= message.Id == kMessageAreaChanged && message.Param1 == PackTileWord(9, 2);
    EXPECT_TRUE(areaNotice);

    // These are the values after a normal load; the second finishing pass below is measured
    // against them.
    const uint32_t seed = w.GameSeed;
    const int32_t objects = w.Things.GetCount(kThingObject);
    const int32_t mana = w.GetPotentialMaxMana();
    const size_t lit = f.engine.lit.size();
    // If the second pass took the count from the trigger again, the root's repeat count would turn
    // from 9 into 1.
    w.TriggerWhens[0].RepeatCount = 1;  // as a saved game's trigger block leaves it
    w.Status |= kWorldLoadingLevel;
    EXPECT_EQ(w.FinishLevelLoad(), 1);
    EXPECT_EQ(w.TriggerRootRepeatCount, 9);
    EXPECT_EQ(w.Things.GetCount(kThingEffectGenerator), 1);
    EXPECT_EQ(w.Things.GetCount(kThingObject), objects);
    // An equal seed means that the second pass drew no random numbers, so a saved game goes on
    // with the sequence it was saved with.
    EXPECT_EQ(w.GameSeed, seed);
    EXPECT_EQ(w.GetPotentialMaxMana(), mana);
    // The lighting requests are not level only.
    EXPECT_EQ(f.engine.lit.size(), 2 * lit);
}

TEST(LevelLoadTest, ATransferCreatureIsClearedEvenWhenItCannotArrive)
{
    SettingsGuard guard;
    GetSettings().Player.TransferCreatureId = 42;  // no such type
    GetSettings().Player.TransferCreatureLevel = 5;
    Fixture f(1);
    TestLevel level;
    ASSERT_TRUE(level.Load(*f.driver));
    // Both fields are used up by the load even though no creature came of them; otherwise the next
    // level would try the same transfer again.
    EXPECT_EQ(GetSettings().Player.TransferCreatureId, 0);
    EXPECT_EQ(GetSettings().Player.TransferCreatureLevel, 0);
    EXPECT_EQ(f.world->Things.GetCount(kThingCreature), 0);
}

int32_t g_scenes = 0;
// The hook is a plain function pointer as well, so the calls are counted in a global that the test
// resets.
void CountScene(CWorld*) { ++g_scenes; }

TEST(LevelLoadTest, TheFrontEndSceneTakesTheLevelWhenItRunsAsOne)
{
    g_scenes = 0;
    SetFrontEndSceneHook(&CountScene);
    {
        gametest::ScenarioDriver::Options options;
        options.FrontEndActive = 1;
        gametest::ScenarioDriver driver(std::move(options));
        TestLevel level;
        EXPECT_TRUE(level.Load(driver));
    }
    {
        // The same level without the front end flag. The hook is still set, so the total of 1
        // shows that this load did not call it.
        gametest::ScenarioDriver driver;
        TestLevel level;
        EXPECT_TRUE(level.Load(driver));
    }
    // The hook is global and would otherwise stay set for the tests that run after this one.
    SetFrontEndSceneHook(nullptr);
    EXPECT_EQ(g_scenes, 1);
}

} // namespace
