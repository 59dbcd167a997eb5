// Fuzzes the settings groups' reading of the registry, whose file the user
// may edit by hand: the input is a set of values, written as the registry's
// file; then fresh player, game, sound, video and network groups read their
// keys (ReadValues), and what the player group read is used (key names and
// modifier texts, level tables, secret levels). A value of any type and
// size in place of any name is read as its group allows or replaced by the
// default; a crash, a hang, an overrun or a key binding the names table
// cannot hold is a fault.
//
// Input: byte 0 holds the options: bit 0 lets the groups write (their
// defaults written back; otherwise every change fails as on a disc that
// cannot be written), bit 1 a Japanese keyboard, bit 2 the blood marker
// file, bit 3 the torture marker file, bit 4 every group key present even
// without values. Then records, to the input's end:
//   byte   the key: value mod 7 (0 player, 1 game, 2 sound, 3 video,
//          4 network, 5 the product key of the current user, 6 that of the
//          local machine)
//   byte   the value's name: index mod the names that key's readers know
//   byte   the value's type
//   2      the value's size n (little-endian; at most 2048 used)
//   n      the value's bytes (cut at the input's end)
//
// Every registry change is flushed to the disc before it is renamed into
// place, so inputs with bit 0 set run at the disc's pace: fuzz with TMPDIR
// on a memory file system (TMPDIR=/dev/shm) to keep them fast.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/RegistryFileWriter.h"
#include "library/GameSettings.h"
#include "library/KeyBinding.h"
#include "library/KeyTable.h"
#include "library/NetworkSettings.h"
#include "library/PlayerSettings.h"
#include "library/RegistryKey.h"
#include "library/SettingsKeys.h"
#include "library/SoundSettings.h"
#include "library/VideoSettings.h"
#include "platform/Registry.h"

namespace {

constexpr size_t kMaxValueBytes = 2048;

const char* const kPlayerNames[] = {"Version Number", "Level Number", "MPD Level Number", "Transfer Creature ID",
    "Transfer Creature Level", "Invert Mouse", "Use Blood", "Alternative Scroll", "Mouse Sensitivity",
    "ScrollSpeed", "Message Tabs Enabled", "World Tooltips Enabled", "Key Table", "User Cameras",
    "Player Level Status", "Secret Levels", "Secret Levels Completed", "Special Levels Completed",
    "Pet Dungeon Levels Completed", "Secret Level Number", "Multiplayer Name", "Multiplayer Game Name",
    "Total Evil Rating", "Level Attempts"};
const char* const kGameNames[] = {"Version Number", "GameSpeed", "NewCampaign", "ShowIntro", "FogOfWar",
    "ImpenetrableWalls", "GoldDensity", "GameDuration", "LoseHeartType", "MaxCreatures", "ManaRegeneration"};
const char* const kSoundNames[] = {"Version Number", "SpeechVolume", "SoundEffectVolume", "MusicVolume",
    "MasterVolume", "MasterBalance", "EnvironmentalEffects", "SoundQuality", "Headphones", "FlipSpeakers",
    "QSound", "MusicSwitch", "SpeechSwitch", "SFXSwtich", "NumberOfVoices"};
const char* const kVideoNames[] = {"Version Number", "Screen Width", "Screen Height", "Screen Depth",
    "Screen Windowed", "Screen Swap", "Screen Hardware3D", "Gamma Level", "Ambient Light", "View Distance",
    "Shadow Level", "Translucent Water", "Torture Details", "Sine Wave Water", "HighWalls", "EnvironmentMapping",
    "Machine Spec Level", "High Res Textures", "Texture Reduction Level", "PMesh Reduction Level", "GUID Index",
    "GUID Index Is Default", "GUID Index Verified Working", "Cheap Lighting", "Solid Blueprints",
    "Res 1024*768 Enabled", "Res 1280*1024 Enable", "Res 1600*1200 Enable", "Should Draw Opt Background Alpha",
    "Engine Id", "D3D Device Guid", "Screen Mode Type", "StippleAlpha"};
const char* const kNetworkNames[] = {"Version Number", "Server Name"};
const char* const kProductNames[] = {"Language"};

struct KeyNames {
    const char* const* names;
    size_t count;
};
constexpr size_t kKeys = 7;
const KeyNames kKeyNames[kKeys] = {
    {kPlayerNames, std::size(kPlayerNames)}, {kGameNames, std::size(kGameNames)},
    {kSoundNames, std::size(kSoundNames)}, {kVideoNames, std::size(kVideoNames)},
    {kNetworkNames, std::size(kNetworkNames)}, {kProductNames, std::size(kProductNames)},
    {kProductNames, std::size(kProductNames)},
};

std::string KeyPath(size_t key)
{
    const std::string product = std::string(kMakerKeyPath) + "\\" + kProductKeyName;
    static const char* const kGroups[] = {kPlayerGroupKeyName, kGameGroupKeyName, kSoundGroupKeyName,
        kVideoGroupKeyName, kNetworkGroupKeyName};
    if (key < std::size(kGroups))
        return std::string("HKEY_CURRENT_USER\\") + product + "\\" + kConfigurationKeyName + "\\" + kGroups[key];
    return std::string(key == 5 ? "HKEY_CURRENT_USER\\" : "HKEY_LOCAL_MACHINE\\") + product;
}

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_settings: %s\n", what);
        std::abort();
    }
}

struct Fixture {
    std::string markers;
    bool japanese = false;

    Fixture()
    {
        // The run's private folder (the shared set-up's TMPDIR and registry
        // folder) holds the marker files' "Data" folder too.
        const char* base = std::getenv("TMPDIR");
        markers = std::string(base && *base ? base : "/tmp") + "/settings-markers/";
        std::error_code ec;
        std::filesystem::create_directories(markers + "Data", ec);
        SetMarkerFileFolder(markers);
        SetProcessorSpeedSource([] { return 450.0f; });
        SetPhysicalMemorySource([] { return uint64_t(128) << 20; });
        SetUserNameSource([](std::string& name) {
            name = "fuzz";
            return true;
        });
        SetMoonPhaseSource([] { return 0.5f; });
        SetKeyboardTypeSource([this] { return japanese ? KeyboardType{7, 2} : KeyboardType{}; });
        // Short names, and names longer than the shared text buffer.
        static const std::string kLong(kKeyTextBufferSize + 40, 'k');
        SetKeyTextSource([](uint32_t id) { return id % 3 ? "Key name" : kLong.c_str(); });
        platform::SetRegistryLogHook([](const char*) {});
    }

    void Marker(const char* name, bool present) const
    {
        const std::string path = markers + "Data/" + name;
        std::error_code ec;
        if (present) {
            if (std::FILE* file = std::fopen(path.c_str(), "wb"))
                std::fclose(file);
        } else {
            std::filesystem::remove(path, ec);
        }
    }
};

void UsePlayerSettings(CPlayerSettings& player)
{
    for (const KeyBinding& binding : player.KeyTable)
        Check(binding.Key < uint32_t(kKeyNameCount), "a key binding outside the names table");
    for (int32_t position = -1; position <= kKeyActionCount; ++position) {
        player.GetKeyName(position);
        player.GetKeyModifierText(position);
    }
    for (int32_t level = 0; level <= CPlayerSettings::kCampaignLevels + 1; ++level)
        (void)player.GetLevelStatus(level);
    for (int32_t i = -1; i <= CPlayerSettings::kSecretLevels; ++i) {
        (void)player.IsSecretLevelAvailable(i);
        (void)player.IsSecretLevelCompleted(i);
        (void)player.IsSpecialLevelCompleted(i);
    }
    for (int32_t i = -1; i <= CPlayerSettings::kPetDungeonLevels; ++i)
        (void)player.IsPetDungeonLevelCompleted(i);
    (void)player.CountSecretLevelsCompleted();
    (void)player.CountPetDungeonLevelsCompleted();
    (void)player.GetLanguageName();
    (void)player.GetLevelAttempts(1);
    (void)player.GetTotalEvilRating(CPlayerSettings::kCampaignLevels);
}

template <typename Group>
void ReadGroup(Group& group)
{
    QvRegistryKey key;
    if (group.OpenKey(key))
        group.ReadValues(key);
    else
        group.SetDefaults();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fixture* fixture = new Fixture;  // kept for the whole run
    if (size == 0)
        return 0;
    const uint8_t options = data[0];
    fixture->japanese = (options & 2) != 0;
    fixture->Marker(kBloodMarkerFile, (options & 4) != 0);
    fixture->Marker(kTortureMarkerFile, (options & 8) != 0);

    fixtures::RegistryFileWriter registry;
    if (options & 16)
        for (size_t key = 0; key < kKeys; ++key)
            registry.AddKey(KeyPath(key));
    size_t at = 1;
    while (at + 5 <= size) {
        const size_t key = data[at] % kKeys;
        const KeyNames& names = kKeyNames[key];
        const char* name = names.names[data[at + 1] % names.count];
        const uint32_t type = data[at + 2];
        const size_t length = std::min({size_t(data[at + 3] | (data[at + 4] << 8)), kMaxValueBytes, size - at - 5});
        at += 5;
        registry.AddValue(KeyPath(key), name, type, std::vector<uint8_t>(data + at, data + at + length));
        at += length;
    }
    platform::SetRegistryWritesFail(false);
    const bool written = registry.WriteTo(platform::RegistryFilePath());
    platform::SetRegistryWritesFail((options & 1) == 0);
    if (!written)
        return 0;

    {
        auto player = std::make_unique<CPlayerSettings>();
        ReadGroup(*player);
        UsePlayerSettings(*player);
        auto game = std::make_unique<CGameSettings>();
        ReadGroup(*game);
        auto sound = std::make_unique<CSoundSettings>();
        ReadGroup(*sound);
        auto video = std::make_unique<CVideoSettings>();
        ReadGroup(*video);
        auto network = std::make_unique<CNetworkSettings>();
        network->ReadValues();
        Check(network->ServerName[sizeof network->ServerName - 1] == 0, "the server name is not terminated");
    }
    platform::SetRegistryWritesFail(false);
    return 0;
}
