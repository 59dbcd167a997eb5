#include "library/Settings.h"

#include "platform/Registry.h"

#include "library/Random.h"
#include "library/RegistryKey.h"
#include "library/gfx/AlphaBlit.h"

namespace {

// The program's settings object once it is built: the lower layers that read
// a setting at every call (the alpha blit's StippleAlpha, the random trace)
// read it here. Null before it is built and after it is destroyed.
CSettings* g_programSettings = nullptr;

int ReadProgramStippleAlpha()
{
    return g_programSettings ? g_programSettings->Video.StippleAlpha : 0;
}

void ConnectProgramSettings(CSettings& settings)
{
    g_programSettings = &settings;
    SetStippleAlphaReader(&ReadProgramStippleAlpha);
    SetRandomTraceSource(&settings.TraceRandom, &settings.TraceFirstTurn, &settings.TraceLastTurn);
}

const char kVersionMajorValue[] = "Version Number Major";
const char kVersionMinorValue[] = "Version Number Minor";

} // namespace

CPathsSettings::CPathsSettings()
{
    BuildDataPaths();
}

CPathsSettings::~CPathsSettings()
{
    WriteGroupVersion(kPathsGroupKeyName, kPathsGroupVersion, PathsVersion);
}

CSettings::CSettings() = default;

CSettings::~CSettings()
{
    if (g_programSettings == this) {
        SetRandomTraceSource(nullptr, nullptr, nullptr);
        g_programSettings = nullptr;
    }
    QvRegistryKey configuration;
    if (OpenConfigurationKey(configuration))
        configuration.WriteDword(kVersionValueName, static_cast<uint32_t>(kConfigurationVersion));
    configuration.Close();
    if (CloseRecorderAtExit)
        CloseRecorderAtExit();
    // The groups follow as members, in reverse order: game, sound, network,
    // player, video and last the paths; each writes its version.
}

int32_t CSettings::OpenConfigurationKey(QvRegistryKey& key)
{
    return ::OpenConfigurationKey(key);
}

int32_t CSettings::OpenPathsKey(QvRegistryKey& key)
{
    return OpenGroupKey(kPathsGroupKeyName, key);
}

void CSettings::LoadPaths()
{
    QvRegistryKey key;
    OpenPathsKey(key);
    key.Close();
    // Nothing but the version is stored; the paths are worked out at every start.
    SetPathDefaults();
}

void CSettings::SetPathDefaults()
{
    BeginGroupDefaults(kPathsGroupKeyName, kPathsGroupVersion, Paths.PathsVersion);
}

CSettings& GetSettings()
{
    static CSettings* const settings = [] {
        static CSettings built;
        ConnectProgramSettings(built);
        return &built;
    }();
    return *settings;
}

void LoadSettings()
{
    LoadSettings(GetSettings());
}

void LoadSettings(CSettings& settings)
{
    // A write killed between its temporary file and the rename leaves the
    // file behind; the program holds its single-instance lock by now.
    platform::RegistryRemoveStaleTemporaryFiles();
    {
        // The configuration version, as 4 raw bytes (a shorter value leaves
        // the high bytes 0); a failure counts as 0.
        QvRegistryKey configuration;
        uint8_t bytes[4] = {};
        if (!settings.OpenConfigurationKey(configuration) ||
            configuration.ReadValue(kVersionValueName, bytes, sizeof bytes) != 0) {
            bytes[0] = bytes[1] = bytes[2] = bytes[3] = 0;
        }
        settings.Version = static_cast<int32_t>(uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) |
            (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24));
    }

    if (settings.Version == kConfigurationVersion) {
        settings.LoadPaths();
        settings.Video.Load();
        settings.Player.Load();
        settings.Network.Load();
        settings.Sound.Load();
        settings.Game.Load();
    } else {
        settings.Version = kConfigurationVersion;
        {
            // On a first run "Configuration" does not exist yet; the
            // destructor writes the version at exit.
            QvRegistryKey configuration;
            if (settings.OpenConfigurationKey(configuration))
                configuration.WriteDword(kVersionValueName, static_cast<uint32_t>(kConfigurationVersion));
        }
        settings.SetPathDefaults();
        settings.Video.SetDefaults();
        settings.Player.SetDefaults();
        settings.Network.SetDefaults();
        settings.Sound.SetDefaults();
        settings.Game.SetDefaults();
    }

    QvRegistryKey machine;
    if (machine.OpenMakerKey(kProductKeyName, 0) == 0) {
        uint32_t value = 0;
        if (machine.ReadDword(kVersionMajorValue, &value) != 0)
            machine.WriteDword(kVersionMajorValue, kProgramVersionMajor);
        if (machine.ReadDword(kVersionMinorValue, &value) != 0)
            machine.WriteDword(kVersionMinorValue, kProgramVersionMinor);
    }
}
