#pragma once
// What every settings group shares: the registry layout and the rules for
// opening group keys and applying defaults, the machine measurements that
// choose some defaults, and the two marker files of the "Data" folder.
#include <cstdint>
#include <functional>
#include <string>

class QvRegistryKey;

// Registry layout below the maker's key.
inline constexpr const char* kProductKeyName = "Umbrex Deeps II Demo";
inline constexpr const char* kConfigurationKeyName = "Configuration";
inline constexpr const char* kVersionValueName = "Version Number";

inline constexpr int32_t kConfigurationVersion = 11;
inline constexpr int32_t kPathsGroupVersion = 0;
inline constexpr int32_t kGameGroupVersion = 1;
inline constexpr int32_t kNetworkGroupVersion = 0;
inline constexpr int32_t kPlayerGroupVersion = 1;
inline constexpr int32_t kSoundGroupVersion = 2;
inline constexpr int32_t kVideoGroupVersion = 4;

// The program's version pair, written under the local machine's product key
// and carried by the multiplayer session description.
inline constexpr uint32_t kProgramVersionMajor = 0;
inline constexpr uint32_t kProgramVersionMinor = 0;

// Opens the product key: under the current user (created when missing), or,
// only when that fails, under the local machine. 1 when open, else 0.
int32_t OpenProductKey(QvRegistryKey& key);

// Opens "Configuration" below the product key into key; never creates it and
// never falls back to the local machine once the current user's product key
// opened. 1 when open, else 0.
int32_t OpenConfigurationKey(QvRegistryKey& key);

// Opens the group key below "Configuration" into key (opened, never
// created). 1 when open, else 0.
int32_t OpenGroupKey(const char* groupName, QvRegistryKey& key);

// The first two steps of every group's defaults: store the group version
// (and write it as "Version Number" when the group key already exists), then
// create the current user's product key, "Configuration" and the group key
// where they are missing.
void BeginGroupDefaults(const char* groupName, int32_t groupVersion, int32_t& versionField);

// Stores version and writes it as the group's "Version Number" when the
// group key opens.
void WriteGroupVersion(const char* groupName, int32_t version, int32_t& versionField);

// Opens the group key and writes one 32-bit number; nothing when it does not
// open.
void WriteGroupDword(const char* groupName, const char* valueName, uint32_t value);

// Opens the group key and reads one 32-bit number; -1 (and *out unchanged)
// when the key or the value cannot be read.
int32_t ReadGroupDword(const char* groupName, const char* valueName, uint32_t* out);

// ---------------------------------------------------------------------------
// Machine measurements. Start-up installs the real sources (the processor
// clock measurement and the total physical memory) before the settings
// object is first used; tests install fixed values. An empty function
// restores the built-in answer, which is 0 for both (the slowest machine's
// defaults) until the real sources are installed.

using ProcessorSpeedSource = std::function<float()>;     // MHz
using PhysicalMemorySource = std::function<uint64_t()>;  // bytes

void SetProcessorSpeedSource(ProcessorSpeedSource source);
void SetPhysicalMemorySource(PhysicalMemorySource source);
float GetSettingsProcessorSpeed();
uint64_t GetSettingsPhysicalMemory();

// ---------------------------------------------------------------------------
// Marker files. "Data\BFile.bld" switches blood off and "Data\TFile.tld"
// torture details; only their existence counts. The folder they are looked
// up in is the install path (the folder of the running program), whose
// "Data" folder and file names are matched without regard to case.

inline constexpr const char* kBloodMarkerFile = "BFile.bld";
inline constexpr const char* kTortureMarkerFile = "TFile.tld";

// 1 when "Data\<fileName>" exists below the install path, else 0.
int32_t MarkerFileExists(const char* fileName);
int32_t IsBloodMarkerPresent();
int32_t IsTortureMarkerPresent();

// Test hook: the folder (with or without a trailing '/') in place of the
// install path; an empty text restores the install path.
void SetMarkerFileFolder(const std::string& folder);
