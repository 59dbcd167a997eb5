/*
 * Exercises the player group of the settings by saving and reloading it. Run hands a CSettings to
 * a lambda, and what one Run stores is checked in a later one or read straight from the registry
 * with the Stored helpers. In between, tests plant missing, short, overlong or foreign values to
 * show what a load repairs, keeps or replaces. Objects built outside Run have no registry key
 * behind them, so they show what works from memory alone.
 */
#include "library/PlayerSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlayerSettingsTestSupport.h"

namespace {

const char kPlayer[] = "Configuration\\Player";
// The type number under which the registry files plain binary data; used to check stored types and
// to plant tables.
constexpr uint32_t kBinary = 3;

// Adds nothing to its base, whose m_userName, m_hasUserName and m_moonPhase the tests set to steer
// the login name and the moon.
class PlayerSettingsTest : public PlayerSettingsTestBase {};

// An empty registry: the defaults are stored and written; the tables the
// defaults leave alone stay out of the registry until exit writes the key
// table, the cameras and the version.
TEST_F(PlayerSettingsTest, FirstRunDefaultsAndExitWrites)
{
    Run([&](CSettings& s) {
        const CPlayerSettings& p = s.Player;
        EXPECT_EQ(p.Version, 1);
        EXPECT_EQ(p.LevelNumber, 1);
        EXPECT_EQ(p.MpdLevelNumber, 1);
        EXPECT_EQ(p.MouseSensitivity, 2);
        EXPECT_EQ(p.ScrollSpeed, 10);
        EXPECT_EQ(p.UseBlood, 1);
        EXPECT_EQ(p.Language, 9);
        EXPECT_EQ(std::u16string(p.GetMultiplayerName()), u"tester");
        EXPECT_EQ(p.PetDungeonLevelsCompleted[0], 1);

        struct Value {
            const char* name;
            int64_t stored;
        } values[] = {
            {"Level Number", 1}, {"MPD Level Number", 1}, {"Transfer Creature ID", 0},
            {"Transfer Creature Level", 0}, {"Invert Mouse", 0}, {"Use Blood", 1}, {"Alternative Scroll", 0},
            {"Mouse Sensitivity", 2}, {"ScrollSpeed", 10}, {"Message Tabs Enabled", 1},
            {"World Tooltips Enabled", 1}, {"Secret Level Number", 0},
        };
        for (const Value& v : values)
            EXPECT_EQ(StoredDword(kPlayer, v.name), v.stored) << v.name;
        uint32_t type = 0;
        // Tables are stored as little-endian 32-bit entries: 64 bytes hold the 16 secret levels,
        // and the seven pet-dungeon entries below take 28.
        EXPECT_EQ(StoredBytes(kPlayer, "Secret Levels", &type), std::vector<uint8_t>(64, 0));
        EXPECT_EQ(type, kBinary);
        EXPECT_EQ(StoredBytes(kPlayer, "Pet Dungeon Levels Completed"), Le32Bytes({1, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(StoredBytes(kPlayer, "Key Table", &type).size(), 512u);
        EXPECT_EQ(type, kRaw);
        EXPECT_EQ(StoredText(kPlayer, "Multiplayer Name"), "tester");
        // The installer's language is missing: 9 goes to the user's product key.
        EXPECT_EQ(StoredDword("", "Language"), 9);
        for (const char* untouched : {"User Cameras", "Player Level Status", "Level Attempts", "Total Evil Rating"})
            EXPECT_TRUE(StoredBytes(kPlayer, untouched).empty()) << untouched;
        // The version is still absent while the first run goes on, so a test that reloads inside
        // one Run has to store it itself.
        EXPECT_EQ(StoredDword(kPlayer, "Version Number"), kMissing);
    });
    // Run has returned by now, so these checks see what the exit wrote.
    EXPECT_EQ(StoredDword(kPlayer, "Version Number"), 1);
    EXPECT_EQ(StoredBytes(kPlayer, "User Cameras"), std::vector<uint8_t>(30, 0));
    EXPECT_EQ(StoredBytes(kPlayer, "Key Table").size(), 512u);
}

// A value that cannot be read gets its default, written back at once;
// every other value keeps what was stored.
TEST_F(PlayerSettingsTest, MissingValueIsRepairedAlone)
{
    // None of these values is a default, so a load that reset the whole group would be noticed:
    // scroll speed would fall from 20 to 10.
    Run([](CSettings& s) {
        s.Player.SetMouseSensitivity(5);
        s.Player.SetScrollSpeed(20);
        s.Player.SetLevelNumber(7);
        s.Player.SetSecretLevelCompleted(2, 1);
    });
    DeleteValue(kPlayer, "Mouse Sensitivity");
    StoreBytes(kPlayer, "Invert Mouse", 1, {'x', 0}); // not a number
    Run([&](CSettings& s) {
        EXPECT_EQ(s.Player.MouseSensitivity, 2);
        EXPECT_EQ(StoredDword(kPlayer, "Mouse Sensitivity"), 2);
        // The text planted under this name is replaced by a proper number, not just ignored in
        // memory.
        EXPECT_EQ(StoredDword(kPlayer, "Invert Mouse"), 0);
        EXPECT_EQ(s.Player.ScrollSpeed, 20);
        EXPECT_EQ(s.Player.LevelNumber, 7);
        EXPECT_EQ(s.Player.IsSecretLevelCompleted(2), 1);
    });
}

TEST_F(PlayerSettingsTest, AnotherGroupVersionGetsTheDefaults)
{
    Run([](CSettings& s) { s.Player.SetScrollSpeed(20); });
    StoreDword(kPlayer, "Version Number", 2);
    Run([&](CSettings& s) {
        EXPECT_EQ(s.Player.ScrollSpeed, 10);
        // Unlike in a first run, the version is already corrected here, while the run is still
        // going on.
        EXPECT_EQ(StoredDword(kPlayer, "Version Number"), 1);
    });
}

TEST_F(PlayerSettingsTest, EightBitSettersKeepTheLowByte)
{
    Run([&](CSettings& s) {
        // Only the low byte survives: 0x1FF becomes 0xFF and 0x102 becomes 2. The registry
        // receives the cut number, not the argument.
        s.Player.SetLevelNumber(0x1FF);
        s.Player.SetTransferCreatureId(0x102);
        EXPECT_EQ(s.Player.LevelNumber, 0xFF);
        EXPECT_EQ(s.Player.TransferCreatureId, 2);
        EXPECT_EQ(StoredDword(kPlayer, "Level Number"), 0xFF);
        EXPECT_EQ(StoredDword(kPlayer, "Transfer Creature ID"), 2);
    });
    // Loading cuts in the same way, so a stored 0x305 arrives as 5.
    StoreDword(kPlayer, "MPD Level Number", 0x305);
    Run([](CSettings& s) { EXPECT_EQ(s.Player.MpdLevelNumber, 5); });
}

TEST_F(PlayerSettingsTest, BloodMarkerForcesBloodOff)
{
    // An empty run stores Use Blood as 1, so the marker has to win over a stored value and not
    // merely over a default.
    Run([](CSettings&) {});
    MakeMarker("Data/BFile.bld");
    Run([&](CSettings& s) {
        EXPECT_EQ(s.Player.UseBlood, 0);
        EXPECT_EQ(StoredDword(kPlayer, "Use Blood"), 0);
        // Going back to the defaults must respect the marker too; otherwise blood would return as
        // 1.
        s.Player.SetDefaults();
        EXPECT_EQ(s.Player.UseBlood, 0);
        EXPECT_EQ(StoredDword(kPlayer, "Use Blood"), 0);
    });
}

// Levels 1 to 40 are kept and read back, level 40 included; others are
// refused. Each change writes the whole 160-byte table.
TEST_F(PlayerSettingsTest, LevelStatusCoversLevelsOneToForty)
{
    Run([&](CSettings& s) {
        CPlayerSettings& p = s.Player;
        p.SetLevelStatus(1, 2);
        p.SetLevelStatus(40, 3);
        // Levels count from 1, so 0 and 41 lie just outside the table; setting them changes
        // nothing and reading them gives 0.
        p.SetLevelStatus(0, 9);
        p.SetLevelStatus(41, 9);
        EXPECT_EQ(p.GetLevelStatus(1), 2);
        EXPECT_EQ(p.GetLevelStatus(40), 3);
        EXPECT_EQ(p.GetLevelStatus(0), 0);
        EXPECT_EQ(p.GetLevelStatus(41), 0);
        EXPECT_EQ(p.GetLevelStatus(-1), 0);
        uint32_t type = 0;
        std::vector<uint8_t> stored = StoredBytes(kPlayer, "Player Level Status", &type);
        ASSERT_EQ(stored.size(), 160u);
        EXPECT_EQ(type, kRaw);
        EXPECT_EQ(Le32At(stored, 0), 2u);
        // Level n starts at byte (n - 1) * 4, which puts level 1 at 0 and level 40 at 156, the
        // last entry of the 160 bytes.
        EXPECT_EQ(Le32At(stored, 156), 3u);
    });
    Run([](CSettings& s) { EXPECT_EQ(s.Player.GetLevelStatus(40), 3); });
}

TEST_F(PlayerSettingsTest, MarkLevelStatusKeepsOneAndThree)
{
    Run([](CSettings& s) {
        CPlayerSettings& p = s.Player;
        // Status 1 and 3 hold against a mark of 2, while 0, 2 and 4 take the mark: 2 marked with 1
        // becomes 1, and 4 marked with 3 becomes 3.
        struct Case {
            int32_t current, mark, result;
        } cases[] = {{0, 2, 2}, {1, 2, 1}, {3, 2, 3}, {2, 1, 1}, {4, 3, 3}};
        for (const Case& c : cases) {
            // SetLevelStatus has no such guard, so it can put level 5 back to any starting status,
            // even after a 3.
            p.SetLevelStatus(5, c.current);
            p.MarkLevelStatus(5, c.mark);
            EXPECT_EQ(p.GetLevelStatus(5), c.result) << c.current << " " << c.mark;
        }
    });
}

// Raw values are read as far as they go: a shorter value fills the front
// and the rest keeps memory; a longer one is not read at all.
TEST_F(PlayerSettingsTest, ShortRawValuesReadAsFarAsTheyGo)
{
    Run([&](CSettings& s) {
        CPlayerSettings& p = s.Player;
        // Each entry gets its own number, so an untouched one can be recognised later: entry 2
        // holds 52 and entry 39 holds 89.
        for (int i = 0; i < 40; ++i)
            p.LevelStatus[i] = 50 + i;
        // Four different bytes show how far the read goes: the six stored bytes fill entry 0 and
        // then only the low half of this one.
        p.LevelStatus[1] = 0x11223344;
        for (int i = 0; i < 30; ++i)
            p.UserCameras[i] = static_cast<uint8_t>(100 + i);
        // Load answers a version that does not fit with the defaults, so the number must be in
        // place before the reload.
        StoreDword(kPlayer, "Version Number", 1); // written at exit otherwise
        StoreBytes(kPlayer, "Player Level Status", kRaw, {7, 0, 0, 0, 8, 0});
        StoreBytes(kPlayer, "User Cameras", kRaw, {1, 2, 3});
        p.Load();
        EXPECT_EQ(p.LevelStatus[0], 7);
        EXPECT_EQ(p.LevelStatus[1], 0x11220008); // the low two bytes replaced
        EXPECT_EQ(p.LevelStatus[2], 52);
        EXPECT_EQ(p.UserCameras[0], 1);
        EXPECT_EQ(p.UserCameras[2], 3);
        EXPECT_EQ(p.UserCameras[3], 103);

        StoreBytes(kPlayer, "Player Level Status", kRaw, std::vector<uint8_t>(200, 1));
        // Three bytes for thirty cameras: the first three are replaced, and camera 3 keeps its
        // 103.
        StoreBytes(kPlayer, "User Cameras", kRaw, std::vector<uint8_t>(31, 1));
        p.Load();
        // 200 bytes exceed the table's 160, and 31 exceed the cameras' 30. Both values are passed
        // over, so entry 0 still has the 7 from the first load and the tail its original fill.
        EXPECT_EQ(p.LevelStatus[0], 7);
        EXPECT_EQ(p.LevelStatus[39], 89);
        EXPECT_EQ(p.UserCameras[29], 129);
    });
}

// The registry holds the attempts: each call reads the table again, so a
// change made behind memory's back counts.
TEST_F(PlayerSettingsTest, LevelAttemptsLiveInTheRegistry)
{
    Run([&](CSettings& s) {
        CPlayerSettings& p = s.Player;
        p.IncrementLevelAttempts(3);
        p.IncrementLevelAttempts(3);
        p.IncrementLevelAttempts(40);
        // Attempts use the same range as the level status, so 41 and 0 are refused.
        p.IncrementLevelAttempts(41);
        p.IncrementLevelAttempts(0);
        EXPECT_EQ(p.GetLevelAttempts(3), 2);
        EXPECT_EQ(p.GetLevelAttempts(40), 1);
        EXPECT_EQ(p.GetLevelAttempts(41), 0);
        std::vector<uint8_t> stored = StoredBytes(kPlayer, "Level Attempts");
        ASSERT_EQ(stored.size(), 160u);
        // Level 3 is the third entry and so starts at byte 8.
        EXPECT_EQ(Le32At(stored, 8), 2u);

        std::vector<uint32_t> table(40, 0);
        // Index 4 is level 5. The new table replaces the old one completely, which is why level 3
        // drops from 2 to 0 below.
        table[4] = 9;
        StoreBytes(kPlayer, "Level Attempts", kBinary, Le32Bytes(table));
        EXPECT_EQ(p.GetLevelAttempts(5), 9);
        EXPECT_EQ(p.GetLevelAttempts(3), 0);
        p.ClearLevelAttempts(5);
        EXPECT_EQ(p.GetLevelAttempts(5), 0);

        DeleteValue(kPlayer, "Level Attempts");
        p.LevelAttempts[6] = 4; // memory does not count
        EXPECT_EQ(p.GetLevelAttempts(7), 0);
        // Asking for the attempts of a missing table does more than answer 0: it also stores a
        // fresh table of forty zero entries.
        EXPECT_EQ(StoredBytes(kPlayer, "Level Attempts"), std::vector<uint8_t>(160, 0));

        p.SetTotalEvilRating(40, 1234);
        EXPECT_EQ(p.GetTotalEvilRating(40), 1234);
        EXPECT_EQ(Le32At(StoredBytes(kPlayer, "Total Evil Rating"), 156), 1234u);
    });
}

TEST_F(PlayerSettingsTest, WithoutTheKeyAttemptsDoNothing)
{
    // This object never gets a key. Attempts and evil ratings live in the registry, so changes to
    // them are lost and reading gives 0.
    CPlayerSettings player;
    player.IncrementLevelAttempts(3);
    EXPECT_EQ(player.GetLevelAttempts(3), 0);
    player.SetTotalEvilRating(3, 5);
    EXPECT_EQ(player.GetTotalEvilRating(3), 0);
    player.SetLevelStatus(3, 2); // memory still works
    EXPECT_EQ(player.GetLevelStatus(3), 2);
    QvRegistryKey product;
    // That the key cannot be opened shows that none of the calls above created it on the way.
    EXPECT_FALSE(OpenUserKey("Configuration", product));
}

TEST_F(PlayerSettingsTest, SecretAndSpecialLevels)
{
    Run([&](CSettings& s) {
        CPlayerSettings& p = s.Player;
        // Secret and special levels count from 0 to 15, unlike the ordinary levels, so 16 and -1
        // are the first numbers outside.
        p.SetSecretLevel(3, 1);
        p.SetSecretLevel(16, 1);
        p.SetSecretLevelCompleted(0, 1);
        p.SetSecretLevelCompleted(15, 5);
        p.SetSecretLevelCompleted(-1, 1);
        p.SetSpecialLevelCompleted(15, 1);
        EXPECT_EQ(p.IsSecretLevelAvailable(3), 1);
        EXPECT_EQ(p.IsSecretLevelAvailable(16), 0);
        // Entries 0 and 15 are set. The one holding 5 counts once, so the answer is 2 and not the
        // sum 6, though reading that entry still gives 5.
        EXPECT_EQ(p.CountSecretLevelsCompleted(), 2);
        EXPECT_EQ(p.IsSecretLevelCompleted(15), 5);
        EXPECT_EQ(p.IsSecretLevelCompleted(16), 0);
        EXPECT_EQ(p.IsSpecialLevelCompleted(15), 1);
        // With numbers from 0 the offset is simply four times the level: 12 for level 3 and 60 for
        // level 15.
        EXPECT_EQ(Le32At(StoredBytes(kPlayer, "Secret Levels"), 12), 1u);
        EXPECT_EQ(Le32At(StoredBytes(kPlayer, "Secret Levels Completed"), 60), 5u);
        EXPECT_EQ(Le32At(StoredBytes(kPlayer, "Special Levels Completed"), 60), 1u);
        p.ClearSecretLevelsCompleted();
        EXPECT_EQ(p.CountSecretLevelsCompleted(), 0);
        EXPECT_EQ(StoredBytes(kPlayer, "Secret Levels Completed"), std::vector<uint8_t>(64, 0));
    });
}

// Secret level 4 is open near a new moon, whatever its entry holds.
TEST_F(PlayerSettingsTest, SecretLevelFourFollowsTheMoon)
{
    CPlayerSettings p;
    // Stored entries are chosen to contradict the moon: at -0.9 a stored 1 still gives 0, and at
    // 0.95 a stored 0 still gives 1.
    struct Case {
        float phase;
        int32_t stored;
        int32_t available;
    } cases[] = {{-1.0f, 0, 1}, {-0.96f, 0, 1}, {-0.9f, 1, 0}, {0.0f, 1, 0}, {0.95f, 0, 1}, {0.99f, 0, 1}};
    for (const Case& c : cases) {
        m_moonPhase = c.phase;
        p.SecretLevels[4] = c.stored;
        EXPECT_EQ(p.IsSecretLevelAvailable(4), c.available) << c.phase;
    }
}

// The setter and the count take entry 6 of the pet-dungeon table; reading
// and clearing stop at entry 5.
TEST_F(PlayerSettingsTest, PetDungeonTable)
{
    Run([&](CSettings& s) {
        CPlayerSettings& p = s.Player;
        EXPECT_EQ(p.IsPetDungeonLevelCompleted(0), 1);
        p.SetPetDungeonLevelCompleted(6, 1);
        p.SetPetDungeonLevelCompleted(5, 1);
        p.SetPetDungeonLevelCompleted(7, 1);
        // Entry 5 is the last one this call reports; entry 6 was set as well but reads as 0.
        EXPECT_EQ(p.IsPetDungeonLevelCompleted(5), 1);
        EXPECT_EQ(p.IsPetDungeonLevelCompleted(6), 0);
        // The count covers entries 0, 5 and 6, and the attempt to set 7 left no trace.
        EXPECT_EQ(p.CountPetDungeonLevelsCompleted(), 3);
        EXPECT_EQ(StoredBytes(kPlayer, "Pet Dungeon Levels Completed"), Le32Bytes({1, 0, 0, 0, 0, 1, 1}));
        p.ClearPetDungeonLevelsCompleted();
        // Clearing passes over entry 6, so one completed level remains in the count and in the
        // stored table.
        EXPECT_EQ(p.CountPetDungeonLevelsCompleted(), 1);
        EXPECT_EQ(StoredBytes(kPlayer, "Pet Dungeon Levels Completed"), Le32Bytes({0, 0, 0, 0, 0, 0, 1}));
    });
    // An unreadable table: entries 0 to 5 cleared, entry 0 set, written back.
    StoreBytes(kPlayer, "Pet Dungeon Levels Completed", kBinary, std::vector<uint8_t>(40, 1));
    Run([&](CSettings& s) {
        EXPECT_EQ(s.Player.IsPetDungeonLevelCompleted(0), 1);
        // The planted 40 bytes are more than the 28 of the table and are not read. Entry 6 is 0
        // because nothing in this run has set it.
        EXPECT_EQ(StoredBytes(kPlayer, "Pet Dungeon Levels Completed"), Le32Bytes({1, 0, 0, 0, 0, 0, 0}));
    });
}

TEST_F(PlayerSettingsTest, SlotRecordsAndValues)
{
    CPlayerSettings p;
    // The bytes run from 1 to 68 with no zero among them, so a record that was copied cannot be
    // mistaken for a cleared one.
    uint8_t record[68];
    for (int i = 0; i < 68; ++i)
        record[i] = static_cast<uint8_t>(i + 1);
    // Slots run from 1 to 7. The neighbours 0 and 8 are tried as well, and what is set there must
    // be dropped.
    for (int slot : {0, 1, 7, 8}) {
        p.SetSlotRecord(slot, record);
        p.SetSlotValue(slot, 100 + slot);
    }
    EXPECT_EQ(p.HasSlotRecord(0), 0);
    EXPECT_EQ(p.HasSlotRecord(1), 1);
    EXPECT_EQ(p.HasSlotRecord(2), 0);
    EXPECT_EQ(p.HasSlotRecord(7), 1);
    EXPECT_EQ(p.HasSlotRecord(8), 0);
    // Checking the last byte shows that all 68 were taken over, not just the front.
    EXPECT_EQ(p.GetSlotRecord(7)[67], 68);
    // A slot out of range still gives a pointer that can be read, and it shows a zero byte.
    EXPECT_EQ(p.GetSlotRecord(8)[0], 0);
    EXPECT_EQ(p.GetSlotValue(7), 107);
    EXPECT_EQ(p.GetSlotValue(8), 0);
    EXPECT_EQ(p.GetSlotValue(0), 0);
    p.ClearSlotRecords();
    EXPECT_EQ(p.HasSlotRecord(1), 0);
    // Clearing wipes the record's bytes as well as its mark of being present.
    EXPECT_EQ(p.GetSlotRecord(1)[0], 0);
}

// The login name is shown to other players: control characters go, the
// rest is cut to 31 characters; no name at all gives "???".
TEST_F(PlayerSettingsTest, MultiplayerNameFromTheLoginName)
{
    // A name made up only of control characters counts as no name. A tab or line break inside a
    // name vanishes without leaving a space, and each two-byte UTF-8 letter here becomes one
    // code-page byte, such as c3 a9 to e9.
    struct Case {
        bool has;
        std::string login;
        std::string name;
    } cases[] = {
        {false, "", "???"},
        {true, "", "???"},
        {true, "\x01\x1f\x7f", "???"},
        {true, "ann\tb\nc", "annbc"},
        {true, std::string(40, 'x'), std::string(31, 'x')},
        {true, "j\xc3\xa9r\xc3\xb4me", "j\xe9r\xf4me"},   // UTF-8 to the code page
    };
    for (const Case& c : cases) {
        m_hasUserName = c.has;
        m_userName = c.login;
        EXPECT_EQ(DefaultMultiplayerName(), c.name) << c.login;
    }
    m_hasUserName = false;
    Run([&](CSettings& s) {
        EXPECT_EQ(std::u16string(s.Player.GetMultiplayerName()), u"???");
        EXPECT_EQ(StoredText(kPlayer, "Multiplayer Name"), "???");
    });
}

TEST_F(PlayerSettingsTest, MultiplayerNamesAreCutToTheirFields)
{
    Run([&](CSettings& s) {
        CPlayerSettings& p = s.Player;
        std::u16string longName(40, u'n');
        longName[0] = u'\u20AC';  // the euro sign has a code-page byte
        longName[1] = u'\u4E00';  // this one has none
        p.SetMultiplayerName(longName.c_str());
        // Memory keeps the UTF-16 text, cut to 31 characters and a terminating zero, so the second
        // character survives here although the registry can only hold a question mark for it.
        EXPECT_EQ(std::u16string(p.GetMultiplayerName()), longName.substr(0, 31));
        EXPECT_EQ(StoredText(kPlayer, "Multiplayer Name"), "\x80?" + std::string(29, 'n'));
        // Null is ignored and the earlier name stays.
        p.SetMultiplayerName(nullptr);
        EXPECT_EQ(std::u16string(p.GetMultiplayerName()), longName.substr(0, 31));
        p.SetMultiplayerGameName(u"Deep game");
        EXPECT_EQ(StoredText(kPlayer, "Multiplayer Game Name"), "Deep game");
    });
    Run([&](CSettings& s) {
        EXPECT_EQ(std::u16string(s.Player.GetMultiplayerGameName()), u"Deep game");
        // The euro sign makes the round trip: stored as the byte 0x80, it comes back as the same
        // character.
        EXPECT_EQ(s.Player.GetMultiplayerName()[0], u'\u20AC');
    });
    // A stored name too long for its 32 bytes is replaced by the login name.
    StoreBytes(kPlayer, "Multiplayer Name", 1, std::vector<uint8_t>(40, 'a'));
    StoreBytes(kPlayer, "Multiplayer Game Name", 1, std::vector<uint8_t>(40, 'a'));
    Run([&](CSettings& s) {
        EXPECT_EQ(std::u16string(s.Player.GetMultiplayerName()), u"tester");
        EXPECT_EQ(StoredText(kPlayer, "Multiplayer Name"), "tester");
        // The game name has no login name to fall back on, so it ends up empty.
        EXPECT_EQ(s.Player.GetMultiplayerGameName()[0], 0);
    });
}

TEST_F(PlayerSettingsTest, LanguageFromTheInstallerValue)
{
    // Both 8 and the fallback 9 are called English, so the loop checks the number as well as the
    // name.
    struct Case {
        int64_t installed; // -1: missing
        const char* name;
    } cases[] = {{-1, "English"}, {8, "English"}, {7, "German"}, {29, "Swedish"}, {18, "Korean"}};
    for (const Case& c : cases) {
        QvRegistryKey machine;
        ASSERT_EQ(machine.OpenMakerKey(kProductKeyName, 0), 0);
        if (c.installed >= 0)
            ASSERT_EQ(machine.WriteDword("Language", static_cast<uint32_t>(c.installed)), 0);
        else
            platform::RegistryDeleteValue(machine.Handle(), "Language");
        // From the second case on, a language from an earlier run is already stored for the user,
        // and the installer's value has to win over it.
        Run([&](CSettings& s) {
            EXPECT_EQ(s.Player.Language, c.installed >= 0 ? c.installed : 9);
            EXPECT_STREQ(s.Player.GetLanguageName(), c.name) << c.installed;
        });
    }
}

TEST_F(PlayerSettingsTest, LanguageNameSetDirectlyIsKeptAndCut)
{
    CPlayerSettings p;
    p.SetLanguageName("Klingon");
    EXPECT_STREQ(p.GetLanguageName(), "Klingon");
    p.SetLanguageName("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // The letters A to W, 23 in all, are kept, and index 23 holds the terminating zero.
    EXPECT_STREQ(p.GetLanguageName(), "ABCDEFGHIJKLMNOPQRSTUVW");
    EXPECT_EQ(p.LanguageName[23], 0);
}

} // namespace
