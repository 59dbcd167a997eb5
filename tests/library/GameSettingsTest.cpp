/*
 * Tests the game options as two copies, the fields in memory and the values in the registry, and
 * which calls keep them in step. StoredDword reads the registry copy, so a test can tell a value
 * that was written from one that only changed in memory. SetDefaults leaves a stored set of
 * values, while Load and Reload bring stored values back into the fields. The later tests cover
 * state checked only in memory: item tables, alliances, names and art file kinds.
 */
#include "library/GameSettings.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>

#include "fixtures/LogCapture.h"
#include "platform/Registry.h"

#include "SettingsTestSupport.h"

namespace {

const char kGame[] = "Configuration\\Game";

class GameSettingsTest : public SettingsTestBase {};

TEST_F(GameSettingsTest, EngineHeapFollowsPhysicalMemory)
{
    // The limits are inclusive: up to 32 MB of memory gives 18, up to 64 MB gives 32, and anything
    // above gives 64. One byte past a limit moves to the next step.
    struct Case {
        uint64_t bytes;
        int32_t megabytes;
    } cases[] = {
        {0, 18}, {32ull << 20, 18}, {(32ull << 20) + 1, 32}, {64ull << 20, 32}, {(64ull << 20) + 1, 64},
        {8ull << 30, 64},
    };
    for (const Case& c : cases) {
        // Must be set before the object is built, because the heap size is already fixed when the
        // constructor returns.
        m_memory = c.bytes;
        CGameSettings game;
        EXPECT_EQ(game.EngineHeapMegabytes, c.megabytes) << c.bytes;
    }
}

// Every write-through setter has its value on disc when it returns; the
// memory-only setters leave the registry alone. 16-bit values keep their low
// 16 bits in memory and on disc.
TEST_F(GameSettingsTest, WriteThroughAndMemoryOnlySetters)
{
    CGameSettings game;
    game.SetDefaults();
    struct Case {
        const char* value;
        void (CGameSettings::*writeThrough)(uint32_t);
        void (CGameSettings::*memoryOnly)(uint32_t);
    } sixteen[] = {
        {"GoldDensity", &CGameSettings::WriteGoldDensity, &CGameSettings::SetGoldDensity},
        {"GameDuration", &CGameSettings::WriteGameDuration, &CGameSettings::SetGameDuration},
        {"MaxCreatures", &CGameSettings::WriteMaxCreatures, &CGameSettings::SetMaxCreatures},
        {"ManaRegeneration", &CGameSettings::WriteManaRegeneration, &CGameSettings::SetManaRegeneration},
    };
    for (const Case& c : sixteen) {
        (game.*c.writeThrough)(0x12345);
        // 0x12345 loses its top digit and is stored as 0x2345. The memory-only call then turns
        // 0x10007 into 7, which must not show up in the registry.
        EXPECT_EQ(StoredDword(kGame, c.value), 0x2345) << c.value;
        (game.*c.memoryOnly)(0x10007);
        EXPECT_EQ(StoredDword(kGame, c.value), 0x2345) << c.value;
    }
    EXPECT_EQ(game.GoldDensity, 7);
    EXPECT_EQ(game.MaxCreatures, 7);

    // Mind the names: SetGameSpeed writes to the registry, while for the other three options the
    // Set form changes memory only and the Write form stores.
    struct Case32 {
        const char* value;
        void (CGameSettings::*writeThrough)(int32_t);
        void (CGameSettings::*memoryOnly)(int32_t);
        int32_t CGameSettings::*field;
    } wide[] = {
        {"GameSpeed", &CGameSettings::SetGameSpeed, &CGameSettings::SetGameSpeedInMemory, &CGameSettings::GameSpeed},
        {"FogOfWar", &CGameSettings::WriteFogOfWar, &CGameSettings::SetFogOfWar, &CGameSettings::FogOfWar},
        {"ImpenetrableWalls", &CGameSettings::WriteImpenetrableWalls, &CGameSettings::SetImpenetrableWalls,
            &CGameSettings::ImpenetrableWalls},
        {"LoseHeartType", &CGameSettings::WriteLoseHeartType, &CGameSettings::SetLoseHeartType,
            &CGameSettings::LoseHeartType},
    };
    // 70000 does not fit in 16 bits and would come back as 4464 if cut, so this proves that the
    // full 32-bit value is stored.
    for (const Case32& c : wide) {
        (game.*c.writeThrough)(70000);
        EXPECT_EQ(StoredDword(kGame, c.value), 70000) << c.value;
        (game.*c.memoryOnly)(3);
        EXPECT_EQ(game.*c.field, 3) << c.value;
        EXPECT_EQ(StoredDword(kGame, c.value), 70000) << c.value;
    }
}

// A registry the user protected (a read-only file, a FIFO in its place)
// keeps every byte; the setting keeps its new value in memory for the run,
// and the message log says once why it was not written.
TEST_F(GameSettingsTest, AProtectedRegistryKeepsItsBytesAndTheValueStaysInMemory)
{
    struct Case {
        const char* what;
        const char* line;
    };
    const Case cases[] = {{"read-only file", "is read-only"}, {"FIFO", "is not a regular file"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::TempDir folder;
        // Each case gets its own registry folder, so the protected file of one cannot affect the
        // other.
        platform::SetRegistryFolderOverride(folder.Path());
        const std::string path = platform::RegistryFilePath();
        std::string before;
        {
            // The inner scope ends this object before the file is protected or replaced, so the
            // settings object under test starts from the finished state on disc.
            CGameSettings game;
            game.SetDefaults(); // the registry as a first run leaves it
        }
        // The FIFO branch leaves before empty, and the checks further down use that to tell the
        // two cases apart.
        if (std::string(c.what) == "FIFO") {
            ASSERT_EQ(std::remove(path.c_str()), 0);
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        } else {
            ASSERT_TRUE(fixtures::ReadFileBytes(path, before));
            ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        }
        // Capturing starts before the settings object exists, so a message logged during its
        // construction would be counted as well.
        fixtures::LogCapture log;
        CGameSettings game;
        game.SetGameSpeed(11);
        game.WriteFogOfWar(1);
        EXPECT_EQ(game.GameSpeed, 11);
        EXPECT_EQ(game.FogOfWar, 1);
        if (!before.empty()) {
            std::string after;
            ASSERT_TRUE(fixtures::ReadFileBytes(path, after));
            EXPECT_EQ(after, before);
            // 4 is the game speed that SetDefaults stored before the file became read-only.
            EXPECT_EQ(StoredDword(kGame, "GameSpeed"), 4); // the stored value, not the new one
        } else {
            struct stat st {};
            // lstat looks at the entry without opening it. Opening a FIFO for reading would block
            // until a writer appeared.
            ASSERT_EQ(lstat(path.c_str(), &st), 0);
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
        }
        // Two setters failed to write, yet the reason is logged a single time.
        EXPECT_EQ(log.CountLines(c.line), 1) << log.Messages();
        // folder is deleted at the end of this pass, so the override has to go back to the
        // fixture's registry first.
        platform::SetRegistryFolderOverride(m_registry.Path());
    }
}

TEST_F(GameSettingsTest, MaxCreaturesKeepsLowSixteenBits)
{
    CGameSettings game;
    // 65576 is 0x10028, and its low 16 bits are 0x28 = 40.
    game.SetMaxCreatures(65536 + 40);
    EXPECT_EQ(game.MaxCreatures, 40);
}

TEST_F(GameSettingsTest, NewCampaignWithoutKeyIsOne)
{
    CGameSettings game;
    // With nothing stored the answer is 1, so a missing value differs from a stored 0.
    EXPECT_EQ(game.GetNewCampaign(), 1);
    game.SetDefaults();
    game.SetNewCampaign(0);
    EXPECT_EQ(StoredDword(kGame, "NewCampaign"), 0);
    EXPECT_EQ(game.GetNewCampaign(), 0);
}

TEST_F(GameSettingsTest, LoadKeepsFieldsOfMissingValues)
{
    StoreDword(kGame, "Version Number", 1);
    StoreDword(kGame, "MaxCreatures", 0x30005);
    StoreDword(kGame, "GameSpeed", 2);
    CGameSettings game;
    game.Load();
    // No FogOfWar value was stored, so the field keeps the 1 it had before Load.
    EXPECT_EQ(game.FogOfWar, 1);
    // The 16-bit cut applies on loading too: 0x30005 becomes 5.
    EXPECT_EQ(game.MaxCreatures, 5);
    EXPECT_EQ(game.GameSpeed, 2);
    EXPECT_EQ(StoredDword(kGame, "NewCampaign"), kMissing); // loading writes nothing
}

TEST_F(GameSettingsTest, ReloadRestoresStoredCustomOptions)
{
    CGameSettings game;
    game.Reload(); // no key: nothing happens
    EXPECT_EQ(game.Version, 0);
    game.SetDefaults();
    game.WriteVersion(1);
    game.WriteGoldDensity(3);
    // Changes memory only, so the registry still holds 3 for Reload to bring back.
    game.SetGoldDensity(9);
    game.Reload();
    EXPECT_EQ(game.GoldDensity, 3);
}

TEST_F(GameSettingsTest, ItemTables)
{
    CGameSettings game;
    std::unique_ptr<uint8_t[]> copy;
    EXPECT_EQ(game.AllocateItemTable1(&copy, 3), 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(game.GetItemTableCount(1), 3u);
    EXPECT_EQ(game.SetItemTableEntry(1, 2, 17, 0x01020304), 0);
    // An entry is 5 bytes, a type byte and then a 32-bit value with its low byte first. Entry 2
    // starts at 2 * 5 = 10, so its value fills bytes 11 to 14, from 4 up to 1.
    EXPECT_EQ(game.GetItemTable(1)[10], 17);
    EXPECT_EQ(game.GetItemTable(1)[11], 4);
    EXPECT_EQ(game.GetItemTable(1)[14], 1);
    uint8_t type = 0;
    uint32_t value = 0;
    EXPECT_EQ(game.GetItemTableEntry(1, 2, &type, &value), 0);
    EXPECT_EQ(type, 17);
    EXPECT_EQ(value, 0x01020304u);
    // Entries count from 0, so index 3 is already past the end of a table of 3.
    EXPECT_EQ(game.GetItemTableEntry(1, 3, &type, &value), -1);
    EXPECT_EQ(copy[10], 0); // the caller's copy is separate and zeroed

    // Count 0 leaves the table and count alone and hands out no copy.
    std::unique_ptr<uint8_t[]> none;
    EXPECT_EQ(game.AllocateItemTable1(&none, 0), 0);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(game.GetItemTableCount(1), 3u);

    // The copy is optional: null allocates the table alone. Each table has its own count, so table
    // 1 still has 3 entries afterwards.
    EXPECT_EQ(game.AllocateItemTable4(nullptr, 2), 0);
    EXPECT_EQ(game.GetItemTableCount(4), 2u);
    EXPECT_EQ(game.GetItemTableCount(1), 3u);

    // A count beyond any definition list is refused without claiming entries.
    EXPECT_EQ(game.AllocateItemTable2(nullptr, 0xffffffffu), -1);
    EXPECT_EQ(game.GetItemTableCount(2), 0u);
    EXPECT_EQ(game.GetItemTable(2), nullptr);
    // Table numbers outside the range, such as 6 and 0, give null and a count of 0 instead of a
    // failure.
    EXPECT_EQ(game.GetItemTable(6), nullptr);
    EXPECT_EQ(game.GetItemTableCount(0), 0u);
}

TEST_F(GameSettingsTest, AlliancesAndNames)
{
    CGameSettings game;
    // Entry n is the stance towards player n. Just the value 1 is expected to read back as an ally
    // here; the 2 at index 2 gives 0.
    const uint8_t row[8] = {0, 1, 2, 1, 0, 0, 0, 1};
    game.SetStartAllianceRow(2, row);
    // A row number out of range is ignored, so row 2 keeps what was just set.
    game.SetStartAllianceRow(99, row);
    EXPECT_EQ(game.IsStartAlly(2, 1), 1);
    EXPECT_EQ(game.IsStartAlly(2, 2), 0);
    EXPECT_EQ(game.IsStartAlly(2, 7), 1);
    EXPECT_EQ(game.IsStartAlly(-1, 0), 0);
    EXPECT_EQ(game.IsStartAlly(0, 8), 0);

    const std::u16string longName(40, u'x');
    game.SetPlayerName(3, longName.c_str());
    // Names are cut to 31 characters, and the string still ends in a zero.
    EXPECT_EQ(std::u16string(game.GetPlayerName(3)), std::u16string(31, u'x'));
    game.SetPlayerName(0, u"zero");
    game.SetPlayerName(8, u"eight");
    // Slots 0 and 8 read back empty even after a set, and a negative slot does the same. The
    // getter returns an empty string there, never null, so callers can read it directly.
    EXPECT_EQ(game.GetPlayerName(0)[0], 0);
    EXPECT_EQ(game.GetPlayerName(8)[0], 0);
    EXPECT_EQ(game.GetPlayerName(-5)[0], 0);
}

TEST_F(GameSettingsTest, LevelAndSavedGameNames)
{
    CGameSettings game;
    const std::u16string longName(100, u'L');
    game.SetSavedGameName(u"Save1");
    // The two name setters also choose what is started: a saved game name sets LoadSavedGame and a
    // level name clears it, so the later call decides.
    EXPECT_EQ(game.LoadSavedGame, 1);
    EXPECT_EQ(std::u16string(game.GetSavedGameName()), u"Save1");
    game.SetLevelName(longName.c_str());
    EXPECT_EQ(game.LoadSavedGame, 0);
    EXPECT_EQ(std::u16string(game.GetLevelName()), std::u16string(63, u'L'));
    EXPECT_EQ(game.GetArtFileKinds(), 3);
    EXPECT_EQ(game.GetGameArtFileKinds(), 10);
    // With ArtPatching set, the game's art kinds drop from 10 to 3, the same answer as
    // GetArtFileKinds.
    game.ArtPatching = 1;
    EXPECT_EQ(game.GetGameArtFileKinds(), 3);
}

} // namespace
