#pragma once
// CVideoSettings: the display and 3-D engine options, in the registry key
// "Video": the screen mode, the 3-D device and engine, gamma and lighting,
// detail switches, the enabled high resolutions and the detail presets
// by machine class. Its defaults follow the processor speed and
// whether a usable 3-D device exists.
//
// Also here: the seven screen modes offered to the player and the rule that
// picks an available one.
#include <cstdint>

#include "library/RegistryKey.h"

class QvRegistryKey;

inline constexpr const char* kVideoGroupKeyName = "Video";

// Engine ids.
inline constexpr int32_t kEngineSoftware2D = 1;
inline constexpr int32_t kEngineDirect3D = 2;
inline constexpr int32_t kEngineSoftware3D = 3;
inline constexpr int32_t kEngineSoftware3DMmx = 4;

// The screen modes 0 to 6 offered to the player.
inline constexpr int32_t kScreenModeCount = 7;
struct ScreenModeSize {
    int32_t width;
    int32_t height;
    int32_t textId;              // the label's text id
    uint32_t videoMemoryAbove;   // bytes the device must have more than (0: none)
};
const ScreenModeSize& GetScreenModeSize(int32_t mode); // mode 0..6

// The label's text id, 0 for a mode outside 0..6.
int32_t ScreenModeToTextId(int32_t mode);
// The mode of a label's text id, 3 for an unknown text id.
int32_t TextIdToScreenMode(int32_t textId);

// The 3-D engine's texture reduction value, which the video settings keep
// in step with "Texture Reduction Level".
int32_t GetEngineTextureReduction();
void SetEngineTextureReduction(int32_t level);

class CVideoSettings {
public:
    CVideoSettings();
    ~CVideoSettings();
    CVideoSettings(const CVideoSettings&) = delete;
    CVideoSettings& operator=(const CVideoSettings&) = delete;

    int32_t OpenKey(QvRegistryKey& key);
    void Load();
    void ReadValues(QvRegistryKey& key);
    void SetDefaults();
    void WriteVersion(int32_t version);

    void SetGammaLevel(const int32_t* value);
    void SetAmbientLight(const int32_t* value);
    void SetViewDistance(int32_t value);
    void SetShadowLevel(int32_t value);
    void SetEnvironmentMapping(int32_t value);
    void SetTranslucentWater(int32_t value);
    void SetSineWaveWater(int32_t value);
    void SetMachineSpecLevel(int32_t value);
    void SetHighResTextures(int32_t value);
    void SetCheapLighting(int32_t value);
    void SetSolidBlueprints(int32_t value);
    void SetShouldDrawOptBackgroundAlpha(int32_t value);
    void SetPMeshReductionLevel(int32_t value);
    void SetGuidIndex(int32_t value);
    void SetGuidIndexVerifiedWorking(int32_t value);
    void SetGuidIndexIsDefault(int32_t value);

    void SetTextureReductionLevel(int32_t level);
    void SetEngineId(int32_t id);
    void SetD3DDeviceGuid(const QvGuid* guid);
    void SetScreenMode(int32_t width, int32_t height, int32_t depth, int32_t windowed, int32_t swap,
                       int32_t hardware3D);
    // Stores and writes FindAvailableScreenMode(mode); answers the mode stored.
    int32_t SetScreenModeType(int32_t mode);
    // Levels 0..10 set and write the preset's eight values; others do nothing.
    void ApplyMachineSpecPreset(int32_t level);
    void ClearDefaultsApplied() { DefaultsApplied = 0; }

    // The first available mode from requested upward, else the lowest
    // available one below it, else 2 when no mode is available at all.
    int32_t FindAvailableScreenMode(int32_t requested) const;

    int32_t Version = 0;
    int32_t ScreenWidth = 0;
    int32_t ScreenHeight = 0;
    int32_t ScreenDepth = 16;          // bits per pixel
    int32_t ZBufferDepth = 16;         // bits
    int32_t ScreenSwap = 0;
    int32_t ScreenWindowed = 0;
    int32_t ScreenHardware3D = 0;
    int32_t Textures32Bit = 0;
    int32_t SoftwareFilter = 0;
    int32_t EngineId = 0;              // kEngine*
    int32_t SavedEngineId = 0;
    int32_t SoftwareRendering = 0;
    QvGuid D3DDeviceGuid;
    int32_t GammaLevel = 4096;
    int32_t GammaEnabled = 1;
    int32_t AmbientLight = 512;
    int32_t ViewDistance = 12;         // tiles
    int32_t ShadowLevel = 1;           // 0..3
    int32_t HighWalls = 1;
    int32_t EnvironmentMapping = 0;
    int32_t TranslucentWater = 0;
    int32_t TortureDetails = 1;
    int32_t SineWaveWater = 0;
    int32_t ScreenModeType = 0;        // 0..6
    int32_t MachineSpecLevel = 0;      // 0..10
    int32_t HighResTextures = 0;
    int32_t TextureReductionLevel = 0;
    int32_t CheapLighting = 0;
    int32_t SolidBlueprints = 0;
    int32_t Res1024x768Enabled = 0;
    int32_t Res1280x1024Enabled = 0;
    int32_t Res1600x1200Enabled = 0;
    int32_t ShouldDrawOptBackgroundAlpha = 0;
    int32_t DefaultsApplied = 0;
    int32_t StippleAlpha = 0;
    int32_t PMeshReductionLevel = 0;   // negative values reduce mesh detail
    int32_t GuidIndex = 0;
    int32_t GuidIndexVerifiedWorking = 0;
    int32_t GuidIndexIsDefault = 1;
    // Not a registry value: 1 while the camera is in a ground mode (2, 10,
    // 11); the engine's wall lattices stand taller then.
    int32_t GroundView = 0;

private:
    void SetTortureDetails(int32_t value);
    void SetResolutionSwitch(int32_t& field, const char* valueName, int32_t value);
};

// The defaults that depend on the processor speed (MHz) and on whether a
// usable 3-D device exists.
struct VideoSpeedDefaults {
    int32_t CheapLighting;
    int32_t SineWaveWater;
    int32_t ViewDistance;
    int32_t ShadowLevel;
    int32_t EnvironmentMapping;
    int32_t TranslucentWater;
    int32_t PMeshReductionLevel;
    int32_t ShouldDrawOptBackgroundAlpha;
    int32_t SolidBlueprints;
    int32_t TextureReductionLevel;
    int32_t ScreenWidth;
    int32_t ScreenHeight;
    int32_t MachineSpecLevel;
};
VideoSpeedDefaults VideoDefaultsForSpeed(float megahertz, bool hasUsable3DDevice);
