#include "library/Settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/stat.h>

#include "SettingsTestSupport.h"
#include "library/gfx/InputSystem.h"

namespace {

class SettingsTest : public SettingsTestBase {
protected:
    // One run of the program: build, load, let the caller act, destroy.
    template <typename F>
    void Run(F&& during)
    {
        CSettings settings;
        LoadSettings(settings);
        during(settings);
    }
    void Run()
    {
        Run([](CSettings&) {});
    }
    bool RegistryFileExists()
    {
        struct stat st {};
        return stat(platform::RegistryFilePath().c_str(), &st) == 0;
    }
};

TEST_F(SettingsTest, ConstructionReadsNothing)
{
    CSettings settings;
    EXPECT_EQ(settings.UseChecksum, 1);
    EXPECT_EQ(settings.TraceRandom, 0);
    EXPECT_EQ(settings.TraceFirstTurn, 0);
    EXPECT_EQ(settings.TraceLastTurn, 0);
    EXPECT_EQ(settings.Version, 0);
    EXPECT_EQ(settings.Game.GameSpeed, 4);
    EXPECT_EQ(settings.Sound.NumberOfVoices, 10);
    EXPECT_FALSE(RegistryFileExists());
}

// An empty registry: every group gets its defaults, the keys are created,
// and the version numbers arrive when the object is destroyed at exit.
TEST_F(SettingsTest, FirstRunAppliesDefaultsAndWritesVersionsAtExit)
{
    Run([&](CSettings& s) {
        EXPECT_EQ(s.Version, 11);
        EXPECT_EQ(s.Paths.PathsVersion, 0);
        EXPECT_EQ(s.Game.Version, 1);
        EXPECT_EQ(s.Network.Version, 0);
        EXPECT_EQ(s.Sound.Version, 2);
        EXPECT_EQ(s.Game.GameSpeed, 4);
        EXPECT_STREQ(s.Network.ServerName, kDefaultServerName);
        EXPECT_EQ(s.Sound.NumberOfVoices, 12);
        // The keys exist with their values, but the versions are still missing.
        EXPECT_EQ(StoredDword("Configuration", "Version Number"), kMissing);
        EXPECT_EQ(StoredDword("Configuration\\Game", "Version Number"), kMissing);
        EXPECT_EQ(StoredDword("Configuration\\Game", "GameSpeed"), 4);
        EXPECT_EQ(StoredDword("Configuration\\Game", "NewCampaign"), 1);
        EXPECT_EQ(StoredDword("Configuration\\Game", "ShowIntro"), 1);
        EXPECT_EQ(StoredDword("Configuration\\Sound", "SFXSwtich"), 1);
        QvRegistryKey paths;
        EXPECT_TRUE(OpenUserKey("Configuration\\Paths", paths));
    });
    EXPECT_EQ(StoredDword("Configuration", "Version Number"), 11);
    EXPECT_EQ(StoredDword("Configuration\\Paths", "Version Number"), 0);
    EXPECT_EQ(StoredDword("Configuration\\Game", "Version Number"), 1);
    EXPECT_EQ(StoredDword("Configuration\\Network", "Version Number"), 0);
    EXPECT_EQ(StoredDword("Configuration\\Sound", "Version Number"), 2);

    QvRegistryKey machine;
    ASSERT_EQ(machine.OpenPath("HKEY_LOCAL_MACHINE\\software\\Marlpike Productions Ltd\\Umbrex Deeps II Demo"), 0);
    uint32_t major = 99, minor = 99;
    EXPECT_EQ(machine.ReadDword("Version Number Major", &major), 0);
    EXPECT_EQ(machine.ReadDword("Version Number Minor", &minor), 0);
    EXPECT_EQ(major, 0u);
    EXPECT_EQ(minor, 0u);
}

TEST_F(SettingsTest, SecondRunLoadsWhatTheFirstWrote)
{
    Run([](CSettings& s) {
        s.Game.SetGameSpeed(7);
        s.Game.WriteFogOfWar(0);
        s.Sound.SetMusicVolume(33);
    });
    StoreDword("Configuration\\Network", "Server Name", 0); // not a text: the default is used
    m_speed = 500.0f; // would change the sound defaults, were they applied
    Run([](CSettings& s) {
        EXPECT_EQ(s.Game.GameSpeed, 7);
        EXPECT_EQ(s.Game.FogOfWar, 0);
        EXPECT_EQ(s.Sound.MusicVolume, 33);
        EXPECT_EQ(s.Sound.SoundQuality, 2);
        EXPECT_STREQ(s.Network.ServerName, kDefaultServerName);
    });
}

TEST_F(SettingsTest, OlderConfigurationVersionDefaultsEveryGroup)
{
    Run([](CSettings& s) {
        s.Game.SetGameSpeed(7);
        s.Sound.SetMusicVolume(33);
    });
    StoreDword("Configuration", "Version Number", 10);
    Run([&](CSettings& s) {
        EXPECT_EQ(s.Version, 11);
        EXPECT_EQ(s.Game.GameSpeed, 4);
        EXPECT_EQ(s.Sound.MusicVolume, 50);
        // The group keys still existed, so the defaults wrote their versions at once.
        EXPECT_EQ(StoredDword("Configuration", "Version Number"), 11);
        EXPECT_EQ(StoredDword("Configuration\\Game", "GameSpeed"), 4);
    });
}

TEST_F(SettingsTest, GroupWithAnotherVersionAloneGetsItsDefaults)
{
    Run([](CSettings& s) {
        s.Game.SetGameSpeed(7);
        s.Sound.SetMusicVolume(33);
    });
    StoreDword("Configuration\\Game", "Version Number", 2);
    Run([&](CSettings& s) {
        EXPECT_EQ(s.Game.GameSpeed, 4);
        EXPECT_EQ(s.Game.Version, 1);
        EXPECT_EQ(s.Sound.MusicVolume, 33);
        EXPECT_EQ(StoredDword("Configuration\\Game", "Version Number"), 1);
    });
}

TEST_F(SettingsTest, RemovedProductKeyRestoresDefaults)
{
    Run([](CSettings& s) { s.Game.SetGameSpeed(7); });
    {
        QvRegistryKey maker;
        ASSERT_EQ(maker.OpenMakerKey(nullptr, 1), 0);
        ASSERT_EQ(platform::RegistryDeleteKey(maker.Handle(), kProductKeyName), platform::kRegistryOk);
    }
    Run([](CSettings& s) { EXPECT_EQ(s.Game.GameSpeed, 4); });
    EXPECT_EQ(StoredDword("Configuration", "Version Number"), 11);
}

TEST_F(SettingsTest, DamagedRegistryFileReadsAsEmpty)
{
    Run([](CSettings& s) { s.Game.SetGameSpeed(7); });
    std::string text;
    ASSERT_TRUE(fixtures::ReadFileBytes(platform::RegistryFilePath(), text));
    text.resize(text.size() / 2);
    text += "\n\"broken";
    ASSERT_TRUE(fixtures::WriteFileBytes(platform::RegistryFilePath(), text.data(), text.size()));
    Run([](CSettings& s) {
        EXPECT_EQ(s.Game.GameSpeed, 4);
        EXPECT_EQ(s.Sound.SoundQuality, 2);
    });
    Run([](CSettings& s) { EXPECT_EQ(s.Game.GameSpeed, 4); });
    EXPECT_EQ(StoredDword("Configuration\\Game", "Version Number"), 1);
}

TEST_F(SettingsTest, OneBadLineOfTheRegistryFileKeepsEveryOtherSetting)
{
    Run([](CSettings& s) {
        s.Game.SetGameSpeed(7);
        s.Sound.SetMusicVolume(33);
    });
    // A line the user broke, in the middle of the file.
    std::string text;
    ASSERT_TRUE(fixtures::ReadFileBytes(platform::RegistryFilePath(), text));
    const size_t speed = text.find("\"GameSpeed\"");
    ASSERT_NE(speed, std::string::npos) << text;
    text.insert(speed, "\"Broken\"=dword:12\n");
    ASSERT_TRUE(fixtures::WriteFileBytes(platform::RegistryFilePath(), text.data(), text.size()));
    Run([](CSettings& s) {
        EXPECT_EQ(s.Version, 11);
        EXPECT_EQ(s.Game.GameSpeed, 7);
        EXPECT_EQ(s.Sound.MusicVolume, 33);
    });
    // The file as it was is kept aside; the new one has every setting.
    std::string kept;
    EXPECT_TRUE(fixtures::ReadFileBytes(platform::RegistryFilePath() + ".damaged", kept));
    EXPECT_NE(kept.find("\"Broken\"=dword:12"), std::string::npos);
    Run([](CSettings& s) {
        EXPECT_EQ(s.Game.GameSpeed, 7);
        EXPECT_EQ(s.Sound.MusicVolume, 33);
    });
}

TEST_F(SettingsTest, RecorderClosesBeforeTheGroupsWriteTheirVersions)
{
    int closed = 0;
    Run([&](CSettings& s) {
        s.CloseRecorderAtExit = [&] {
            ++closed;
            EXPECT_EQ(StoredDword("Configuration", "Version Number"), 11);
            EXPECT_EQ(StoredDword("Configuration\\Game", "Version Number"), kMissing);
        };
    });
    EXPECT_EQ(closed, 1);
}

TEST_F(SettingsTest, NoRegistryFolderRunsOnDefaultsInMemory)
{
    ASSERT_TRUE(fixtures::WriteFileBytes(m_registry.File("plain"), "x", 1));
    platform::SetRegistryFolderOverride(m_registry.File("plain") + "/deeps");
    Run([](CSettings& s) {
        EXPECT_EQ(s.Version, 11);
        EXPECT_EQ(s.Game.GameSpeed, 4);
        s.Game.SetGameSpeed(9);
        EXPECT_EQ(s.Game.GameSpeed, 9);
        EXPECT_EQ(s.Sound.NumberOfVoices, 12);
    });
}

TEST_F(SettingsTest, MarkerFilesAreFoundWithoutRegardToCase)
{
    EXPECT_EQ(IsBloodMarkerPresent(), 0);
    EXPECT_EQ(IsTortureMarkerPresent(), 0);
    MakeMarker("Data/BFile.bld");
    EXPECT_EQ(IsBloodMarkerPresent(), 1);
    EXPECT_EQ(IsTortureMarkerPresent(), 0);
    MakeMarker("Data/tfile.TLD");
    EXPECT_EQ(IsTortureMarkerPresent(), 1);
    EXPECT_EQ(MarkerFileExists("Other.bld"), 0);
    EXPECT_EQ(MarkerFileExists(""), 0);
}

TEST_F(SettingsTest, MarkerFolderNamedInAnotherCase)
{
    MakeMarker("DATA/bfile.bld");
    EXPECT_EQ(IsBloodMarkerPresent(), 1);
}

} // namespace

namespace {

// Stores a dword below the local machine's product key.
void StoreMachineDword(const char* below, const char* name, uint32_t value)
{
    QvRegistryKey product;
    ASSERT_EQ(product.OpenMakerKey(kProductKeyName, 0), 0);
    QvRegistryKey key;
    ASSERT_EQ(product.CreateSubKey(below, key), 0);
    ASSERT_EQ(key.WriteDword(name, value), 0);
}

// The local machine's keys serve only when the current user's product key
// can be neither opened nor created.
TEST_F(SettingsTest, LocalMachineServesOnlyWhenTheUserKeyCannotBeMade)
{
    StoreMachineDword("Configuration", "Version Number", 11);
    StoreMachineDword("Configuration\\Game", "Version Number", 1);
    StoreMachineDword("Configuration\\Game", "GameSpeed", 9);
    platform::SetRegistryWritesFail(true);
    Run([](CSettings& s) { EXPECT_EQ(s.Game.GameSpeed, 9); });
    platform::SetRegistryWritesFail(false);

    // Once the user's product key exists, a missing "Configuration" there
    // does not fall back: every group gets its defaults.
    QvRegistryKey user;
    ASSERT_EQ(user.OpenMakerKey(kProductKeyName, 1), 0);
    Run([](CSettings& s) { EXPECT_EQ(s.Game.GameSpeed, 4); });
    EXPECT_EQ(StoredDword("Configuration\\Game", "GameSpeed"), 4);
}

} // namespace

namespace {

// The program's own object is built on first use and destroyed at exit,
// after which the next run loads. Run in a child process, whose exit
// destroys it.
TEST_F(SettingsTest, GlobalObjectWritesItsVersionsAtExit)
{
    // The child is a fork, which has none of this process's threads: the
    // input system that earlier tests of the program may have started is
    // made afresh (no thread yet), so that its shut-down at the child's exit
    // does not wait for a thread the child does not have.
    ResetInputSystem();
    EXPECT_EXIT(
        {
            LoadSettings();
            GetSettings().Game.SetGameSpeed(6);
            std::exit(&GetSettings() == &GetSettings() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(StoredDword("Configuration", "Version Number"), 11);
    EXPECT_EQ(StoredDword("Configuration\\Game", "Version Number"), 1);
    Run([](CSettings& s) { EXPECT_EQ(s.Game.GameSpeed, 6); });
}

} // namespace
