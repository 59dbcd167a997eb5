/*
 * Holds the display and 3-D engine options in memory and keeps them in step with their registry
 * group. Load takes the stored values, or applies machine-dependent defaults when the key cannot
 * be opened or its version differs. The class's setters change a field and write it at once, so
 * there is no separate save step; the destructor only passes on the group version. The choice of a
 * screen mode filters a fixed table by what the display device, its memory and the resolution
 * switches allow.
 */
#include "library/VideoSettings.h"

#include <atomic>

#include "library/DisplayDevice.h"
#include "library/SettingsKeys.h"
#include "library/gfx/Screen.h"

namespace {

constexpr uint32_t kMegabyte = 1048576;

// The index is the mode number itself, and other code here relies on it: modes 5 and 6 are tested
// by number, and 2 and 3 serve as fallbacks. Reordering the rows would change what those numbers
// mean. The text ids are not consecutive, so the way back from an id is a search.
constexpr ScreenModeSize kScreenModes[kScreenModeCount] = {
    {400, 300, 1451, 0},
    {512, 384, 1452, 0},
    {640, 480, 1453, 2 * kMegabyte},
    {800, 600, 1454, 3 * kMegabyte},
    {1024, 768, 1550, 6 * kMegabyte},
    {1280, 1024, 1455, 10 * kMegabyte},
    {1600, 1200, 1456, 14 * kMegabyte},
};

// Detail presets by machine class: gamma, ambient light, view distance,
// shadow level, translucent water, high walls, environment mapping, sine-
// wave water.
struct Preset {
    // The presets below are filled by position, so a change of order here must be made in each of
    // them too.
    int32_t gamma, ambient, viewDistance, shadow, translucent, highWalls, environment, sineWave;
};
constexpr Preset kPresetLow = {4096, 512, 10, 0, 0, 0, 0, 1};
constexpr Preset kPresetMedium = {4096, 512, 11, 1, 0, 1, 0, 1};
// The only preset with environment mapping, and the only one without sine-wave water.
constexpr Preset kPresetHigh = {4096, 512, 12, 3, 0, 1, 1, 0};

// The comparison is strictly greater: a machine reporting exactly this amount does not get
// high-resolution textures.
constexpr uint64_t kHighResMemory = 33554432; // bytes: 32 MB

// One value for the whole program, outside the settings object. Being atomic, it can be read on
// one thread while another stores it.
std::atomic<int32_t> g_engineTextureReduction {0};

// Negative values survive the unsigned registry type: -8 is stored as 0xFFFFFFF8, and the cast
// back in ReadValues gives -8 again.
void Write(const char* valueName, int32_t value)
{
    WriteGroupDword(kVideoGroupKeyName, valueName, static_cast<uint32_t>(value));
}

void WriteGuidText(const QvGuid& guid)
{
    QvRegistryKey key;
    // Opening a group key answers non-zero on success, the opposite of the read calls, where 0
    // means success.
    if (OpenGroupKey(kVideoGroupKeyName, key))
        key.WriteGuid("D3D Device Guid", guid);
}

int32_t HighResForMemory()
{
    return GetSettingsPhysicalMemory() > kHighResMemory ? 1 : 0;
}

} // namespace

const ScreenModeSize& GetScreenModeSize(int32_t mode)
{
    // Out-of-range modes are clamped, so -1 gives mode 0 and 9 gives mode 6. The reference is to
    // the static table and stays valid throughout.
    return kScreenModes[mode < 0 ? 0 : (mode >= kScreenModeCount ? kScreenModeCount - 1 : mode)];
}

int32_t ScreenModeToTextId(int32_t mode)
{
    if (mode < 0 || mode >= kScreenModeCount)
        return 0;
    return kScreenModes[mode].textId;
}

int32_t TextIdToScreenMode(int32_t textId)
{
    for (int32_t mode = 0; mode < kScreenModeCount; ++mode) {
        if (kScreenModes[mode].textId == textId)
            return mode;
    }
    // Mode 3 is 800 by 600. The two conversions are therefore not inverse for bad input: mode -1
    // gives text id 0, and text id 0 gives mode 3.
    return 3;
}

int32_t GetEngineTextureReduction()
{
    return g_engineTextureReduction.load();
}

void SetEngineTextureReduction(int32_t level)
{
    g_engineTextureReduction.store(level);
}

// Picks a row by speed band; each limit belongs to the band above it, so exactly 210 MHz falls in
// the second. The values are in the member order of VideoSpeedDefaults. The device matters only in
// the slowest band: at 200 MHz a machine with one gets 512 by 384, solid blueprints and texture
// reduction 1, while a machine without gets 400 by 300, no solid blueprints and reduction 2.
VideoSpeedDefaults VideoDefaultsForSpeed(float megahertz, bool hasDevice)
{
    if (megahertz < 210.0f) {
        return {1, 1, 10, 0, 0, 0, -8, 0, hasDevice ? 1 : 0, hasDevice ? 1 : 2,
                hasDevice ? 512 : 400, hasDevice ? 384 : 300, 0};
    }
    if (megahertz < 240.0f)
        return {0, 1, 10, 1, 0, 0, -4, 0, 0, 1, 512, 384, 5};
    if (megahertz < 340.0f)
        return {0, 1, 10, 2, 1, 1, 0, 1, 0, 0, 640, 480, 10};
    return {0, 0, 12, 3, 1, 1, 0, 1, 0, 0, 800, 600, 10};
}

// Stored values arrive only with Load. Until then the fields hold their initial values, with
// high-resolution textures chosen by the memory size.
CVideoSettings::CVideoSettings()
    : HighResTextures(HighResForMemory())
{
}

CVideoSettings::~CVideoSettings()
{
    // The setters have already written their values, so only the version is left. It matters at
    // the next load: ReadValues discards the whole group when the stored version is missing or
    // different.
    WriteVersion(kVideoGroupVersion);
}

int32_t CVideoSettings::OpenKey(QvRegistryKey& key)
{
    return OpenGroupKey(kVideoGroupKeyName, key);
}

// The defaults can be reached in two ways: here when the key does not open, and from inside
// ReadValues when the version does not match.
void CVideoSettings::Load()
{
    QvRegistryKey key;
    if (OpenKey(key))
        ReadValues(key);
    else
        SetDefaults();
}

void CVideoSettings::WriteVersion(int32_t version)
{
    WriteGroupVersion(kVideoGroupKeyName, version, Version);
}

// Takes the group from an open key. The fallbacks for single missing values are fixed numbers, not
// the machine-dependent ones of SetDefaults: a missing view distance becomes 12 whatever the
// processor speed.
void CVideoSettings::ReadValues(QvRegistryKey& key)
{
    uint32_t version = 0;
    if (key.ReadDword(kVersionValueName, &version) != 0 || version != static_cast<uint32_t>(kVideoGroupVersion)) {
        // Closed first, because SetDefaults reaches the same group again by its name.
        key.Close();
        SetDefaults();
        return;
    }
    Version = kVideoGroupVersion;

    // The stored screen mode; a missing value makes it incomplete.
    bool modeComplete = true;
    struct ModeValue {
        const char* name;
        int32_t CVideoSettings::*field;
    };
    static const ModeValue kModeValues[] = {
        {"Screen Width", &CVideoSettings::ScreenWidth},
        {"Screen Height", &CVideoSettings::ScreenHeight},
        {"Screen Depth", &CVideoSettings::ScreenDepth},
        {"Screen Windowed", &CVideoSettings::ScreenWindowed},
        {"Screen Swap", &CVideoSettings::ScreenSwap},
        {"Screen Hardware3D", &CVideoSettings::ScreenHardware3D},
    };
    // A missing value leaves its field alone for now. One gap is enough to clear modeComplete, and
    // the end of the function then replaces all six fields together, so a half-read mode does not
    // survive.
    for (const ModeValue& entry : kModeValues) {
        uint32_t value = 0;
        if (key.ReadDword(entry.name, &value) == 0)
            this->*entry.field = static_cast<int32_t>(value);
        else
            modeComplete = false;
    }
    // Only exactly 1 means windowed.
    ScreenWindowed = ScreenWindowed == 1 ? 1 : 0;

    // Each value that cannot be read gets its fallback, stored and written
    // back through its setter.
    auto read = [&key](const char* name, int32_t fallback) {
        uint32_t value = 0;
        if (key.ReadDword(name, &value) == 0)
            return std::pair<int32_t, bool>(static_cast<int32_t>(value), true);
        return std::pair<int32_t, bool>(fallback, false);
    };
    auto readInto = [&read](const char* name, int32_t fallback, int32_t& field) {
        auto [value, found] = read(name, fallback);
        field = value;
        if (!found)
            Write(name, value);
    };

    {
        auto [gamma, found] = read("Gamma Level", 4096);
        if (found)
            GammaLevel = gamma;
        else
            SetGammaLevel(&gamma);
    }
    {
        auto [ambient, found] = read("Ambient Light", 512);
        if (found)
            AmbientLight = ambient;
        else
            SetAmbientLight(&ambient);
    }
    readInto("View Distance", 12, ViewDistance);
    readInto("Shadow Level", 3, ShadowLevel);
    readInto("Translucent Water", 1, TranslucentWater);
    readInto("Torture Details", 1, TortureDetails);
    // The marker wins over the stored value. The 0 is also written back, so the details stay off
    // at later loads even when the marker has gone, until defaults are applied again.
    if (IsTortureMarkerPresent())
        SetTortureDetails(0);
    readInto("Sine Wave Water", 1, SineWaveWater);
    readInto("HighWalls", 1, HighWalls);
    readInto("EnvironmentMapping", 1, EnvironmentMapping);
    readInto("Machine Spec Level", 10, MachineSpecLevel);
    readInto("High Res Textures", 1, HighResTextures);
    readInto("Texture Reduction Level", 0, TextureReductionLevel);
    // readInto fills only the field, so the engine's copy has to be set separately here.
    SetEngineTextureReduction(TextureReductionLevel);
    readInto("PMesh Reduction Level", 0, PMeshReductionLevel);

    // The GUID index values are written back either way.
    GuidIndex = read("GUID Index", 0).first;
    Write("GUID Index", GuidIndex);
    GuidIndexIsDefault = read("GUID Index Is Default", 0).first;
    Write("GUID Index Is Default", GuidIndexIsDefault);
    // A default index never counts as verified: when the default flag is set, the stored
    // verification is not read and 0 is written over it.
    GuidIndexVerifiedWorking = GuidIndexIsDefault ? 0 : read("GUID Index Verified Working", 0).first;
    Write("GUID Index Verified Working", GuidIndexVerifiedWorking);

    readInto("Cheap Lighting", 0, CheapLighting);
    readInto("Solid Blueprints", 0, SolidBlueprints);
    readInto("Res 1024*768 Enabled", 0, Res1024x768Enabled);
    readInto("Res 1280*1024 Enable", 0, Res1280x1024Enabled);
    readInto("Res 1600*1200 Enable", 0, Res1600x1200Enabled);
    readInto("Should Draw Opt Background Alpha", 0, ShouldDrawOptBackgroundAlpha);
    readInto("Engine Id", 0, EngineId);
    // Not a registry value of its own; it starts equal to the engine id, as in SetEngineId.
    SavedEngineId = EngineId;

    // A default-constructed GUID stands for no chosen device. It is stored when none can be read,
    // and the comparison below turns it into a null pointer for OpenScreen.
    QvGuid guid;
    if (key.ReadGuid("D3D Device Guid", &guid) == 0) {
        D3DDeviceGuid = guid;
    } else {
        D3DDeviceGuid = QvGuid{};
        WriteGuidText(D3DDeviceGuid);
    }

    uint32_t modeType = 0;
    if (key.ReadDword("Screen Mode Type", &modeType) == 0) {
        ScreenModeType = static_cast<int32_t>(modeType);
    } else {
        // Choose from what the device offers; when the screen cannot be
        // opened the field keeps its value and nothing is written.
        const QvGuid none{};
        const bool opened = OpenScreen(D3DDeviceGuid == none ? nullptr : &D3DDeviceGuid, 0, nullptr, nullptr) == 0;
        if (opened) {
            // This has to come after the colour depth and the resolution switches have been read,
            // because FindAvailableScreenMode consults them.
            ScreenModeType = FindAvailableScreenMode(0);
            Write("Screen Mode Type", ScreenModeType);
            CloseScreen();
        }
    }
    readInto("StippleAlpha", 0, StippleAlpha);

    if (!modeComplete)
        SetScreenMode(640, 480, 16, 0, 0, 1);
}

// Works through the setters, so each default lands in the registry as well as in its field.
// DefaultsApplied stays 1 until ClearDefaultsApplied is called. The screen mode type, the stipple
// setting and the device GUID are not set here.
void CVideoSettings::SetDefaults()
{
    DefaultsApplied = 1;
    BeginGroupDefaults(kVideoGroupKeyName, kVideoGroupVersion, Version);
    SetGuidIndex(0);
    SetGuidIndexVerifiedWorking(0);
    SetGuidIndexIsDefault(1);
    const int32_t gamma = 4096;
    SetGammaLevel(&gamma);
    const int32_t ambient = 512;
    SetAmbientLight(&ambient);
    // High walls have no setter, so the field and the stored value must be changed side by side,
    // here and in ApplyMachineSpecPreset.
    HighWalls = 1;
    Write("HighWalls", 1);
    SetTortureDetails(1);
    if (IsTortureMarkerPresent())
        SetTortureDetails(0);
    // The value names end in Enable or Enabled exactly as ReadValues looks them up. Changing the
    // spelling in one place alone would lose the stored switch.
    SetResolutionSwitch(Res1600x1200Enabled, "Res 1600*1200 Enable", 0);
    SetResolutionSwitch(Res1280x1024Enabled, "Res 1280*1024 Enable", 0);
    SetResolutionSwitch(Res1024x768Enabled, "Res 1024*768 Enabled", 0);

    const bool hasDevice = FindUsable3DDevice() >= 0;
    SetEngineId(hasDevice ? kEngineDirect3D : kEngineSoftware3DMmx);

    const VideoSpeedDefaults d = VideoDefaultsForSpeed(GetSettingsProcessorSpeed(), hasDevice);
    SetCheapLighting(d.CheapLighting);
    SetSineWaveWater(d.SineWaveWater);
    SetViewDistance(d.ViewDistance);
    SetShadowLevel(d.ShadowLevel);
    SetEnvironmentMapping(d.EnvironmentMapping);
    SetTranslucentWater(d.TranslucentWater);
    SetPMeshReductionLevel(d.PMeshReductionLevel);
    SetShouldDrawOptBackgroundAlpha(d.ShouldDrawOptBackgroundAlpha);
    SetSolidBlueprints(d.SolidBlueprints);
    SetTextureReductionLevel(d.TextureReductionLevel);
    // Only the size comes from the speed band; the depth is 16 bits and the mode is full screen in
    // each case.
    SetScreenMode(d.ScreenWidth, d.ScreenHeight, 16, 0, 0, 1);
    SetMachineSpecLevel(d.MachineSpecLevel);

    SetHighResTextures(HighResForMemory());
}

// Marks each mode as available or not, then searches upward from the request and after that from
// mode 0. Example: with 8 MB of video memory, both switches on and a device that supports all
// sizes, modes 0 to 4 remain, as 8 MB is more than 6 but not more than 10. Request 3 gives 3;
// request 6 finds nothing from 6 up and gives 0, the lowest mode, not 4, the nearest.
int32_t CVideoSettings::FindAvailableScreenMode(int32_t requested) const
{
    const int32_t device = GetChosenDisplayDevice();
    const DisplayDeviceRecord* record = GetDisplayDevice(device);
    const uint64_t videoMemory = record ? record->videoMemory : 0;

    bool available[kScreenModeCount] = {};
    for (int32_t mode = 0; mode < kScreenModeCount; ++mode) {
        const ScreenModeSize& size = kScreenModes[mode];
        bool ok = IsModeAvailable(device, size.width, size.height, ScreenDepth);
        if (mode == 5 && !Res1280x1024Enabled)
            ok = false;
        if (mode == 6 && !Res1600x1200Enabled)
            ok = false;
        // A memory size of 0 means unknown, and a limit of 0 means no requirement; either one
        // skips the test. Exactly the limit is not enough: 640 by 480 needs more than 2 MB.
        if (videoMemory != 0 && size.videoMemoryAbove != 0 && videoMemory <= size.videoMemoryAbove)
            ok = false;
        available[mode] = ok;
    }
    if (videoMemory == 0) {
        // Without a known memory size the highest mode is not trusted.
        for (int32_t mode = kScreenModeCount - 1; mode > 0; --mode) {
            if (available[mode]) {
                available[mode] = false;
                break;
            }
        }
    }
    const int32_t start = requested < 0 ? 0 : requested;
    for (int32_t mode = start; mode < kScreenModeCount; ++mode) {
        if (available[mode])
            return mode;
    }
    // None at or above the request: the lowest one below it.
    for (int32_t mode = 0; mode < start && mode < kScreenModeCount; ++mode) {
        if (available[mode])
            return mode;
    }
    // 640 by 480, answered although it did not pass the tests above, so that the caller gets a
    // valid mode number.
    return 2;
}

// The pointer is read at once and not kept; it must not be null. The same goes for
// SetAmbientLight.
void CVideoSettings::SetGammaLevel(const int32_t* value)
{
    GammaLevel = *value;
    Write("Gamma Level", GammaLevel);
}

void CVideoSettings::SetAmbientLight(const int32_t* value)
{
    AmbientLight = *value;
    Write("Ambient Light", AmbientLight);
}

void CVideoSettings::SetViewDistance(int32_t value)
{
    ViewDistance = value;
    Write("View Distance", value);
}

void CVideoSettings::SetShadowLevel(int32_t value)
{
    ShadowLevel = value;
    Write("Shadow Level", value);
}

void CVideoSettings::SetEnvironmentMapping(int32_t value)
{
    EnvironmentMapping = value;
    Write("EnvironmentMapping", value);
}

void CVideoSettings::SetTranslucentWater(int32_t value)
{
    TranslucentWater = value;
    Write("Translucent Water", value);
}

void CVideoSettings::SetSineWaveWater(int32_t value)
{
    SineWaveWater = value;
    Write("Sine Wave Water", value);
}

void CVideoSettings::SetMachineSpecLevel(int32_t value)
{
    MachineSpecLevel = value;
    Write("Machine Spec Level", value);
}

void CVideoSettings::SetHighResTextures(int32_t value)
{
    HighResTextures = value;
    Write("High Res Textures", value);
}

void CVideoSettings::SetCheapLighting(int32_t value)
{
    CheapLighting = value;
    Write("Cheap Lighting", value);
}

void CVideoSettings::SetSolidBlueprints(int32_t value)
{
    SolidBlueprints = value;
    Write("Solid Blueprints", value);
}

void CVideoSettings::SetShouldDrawOptBackgroundAlpha(int32_t value)
{
    ShouldDrawOptBackgroundAlpha = value;
    Write("Should Draw Opt Background Alpha", value);
}

void CVideoSettings::SetPMeshReductionLevel(int32_t value)
{
    PMeshReductionLevel = value;
    Write("PMesh Reduction Level", value);
}

void CVideoSettings::SetGuidIndex(int32_t value)
{
    GuidIndex = value;
    Write("GUID Index", value);
}

void CVideoSettings::SetGuidIndexVerifiedWorking(int32_t value)
{
    GuidIndexVerifiedWorking = value;
    Write("GUID Index Verified Working", value);
}

void CVideoSettings::SetGuidIndexIsDefault(int32_t value)
{
    GuidIndexIsDefault = value;
    Write("GUID Index Is Default", value);
}

void CVideoSettings::SetTortureDetails(int32_t value)
{
    TortureDetails = value;
    Write("Torture Details", value);
}

// field and valueName must belong together; the pairing is up to the caller.
void CVideoSettings::SetResolutionSwitch(int32_t& field, const char* valueName, int32_t value)
{
    field = value;
    Write(valueName, value);
}

// Keeps three copies equal: the field, the engine's value and the registry.
void CVideoSettings::SetTextureReductionLevel(int32_t level)
{
    TextureReductionLevel = level;
    SetEngineTextureReduction(level);
    Write("Texture Reduction Level", level);
}

void CVideoSettings::SetEngineId(int32_t id)
{
    EngineId = id;
    SavedEngineId = id;
    Write("Engine Id", id);
}

// Null clears the choice by storing a default-constructed GUID.
void CVideoSettings::SetD3DDeviceGuid(const QvGuid* guid)
{
    D3DDeviceGuid = guid ? *guid : QvGuid{};
    WriteGuidText(D3DDeviceGuid);
}

// The fields are set before the key is opened, so the mode holds in memory even when it cannot be
// stored. One open key then serves all six writes.
void CVideoSettings::SetScreenMode(int32_t width, int32_t height, int32_t depth, int32_t windowed, int32_t swap,
                                   int32_t hardware3D)
{
    ScreenWidth = width;
    ScreenHeight = height;
    ScreenDepth = depth;
    ScreenWindowed = windowed;
    ScreenSwap = swap;
    ScreenHardware3D = hardware3D;
    QvRegistryKey key;
    if (!OpenKey(key))
        return;
    key.WriteDword("Screen Width", static_cast<uint32_t>(width));
    key.WriteDword("Screen Height", static_cast<uint32_t>(height));
    key.WriteDword("Screen Depth", static_cast<uint32_t>(depth));
    key.WriteDword("Screen Windowed", static_cast<uint32_t>(windowed));
    key.WriteDword("Screen Swap", static_cast<uint32_t>(swap));
    key.WriteDword("Screen Hardware3D", static_cast<uint32_t>(hardware3D));
}

int32_t CVideoSettings::SetScreenModeType(int32_t mode)
{
    ScreenModeType = FindAvailableScreenMode(mode);
    Write("Screen Mode Type", ScreenModeType);
    return ScreenModeType;
}

// Level 0 is the low preset, 1 the medium one, and 2 to 10 all share the high one.
// MachineSpecLevel itself is not changed; that takes SetMachineSpecLevel.
void CVideoSettings::ApplyMachineSpecPreset(int32_t level)
{
    if (level < 0 || level > 10)
        return;
    const Preset& p = level == 0 ? kPresetLow : (level == 1 ? kPresetMedium : kPresetHigh);
    SetGammaLevel(&p.gamma);
    SetAmbientLight(&p.ambient);
    SetViewDistance(p.viewDistance);
    SetShadowLevel(p.shadow);
    SetTranslucentWater(p.translucent);
    HighWalls = p.highWalls;
    Write("HighWalls", p.highWalls);
    SetEnvironmentMapping(p.environment);
    SetSineWaveWater(p.sineWave);
}
