/*
 * Reaches settings in the registry by opening the product key, then the configuration key, then a
 * group key, each step building on the one before. It also answers which processor speed, memory
 * size and marker files the settings see; a replacement installed through a setter wins over the
 * built-in answer and is copied out under a mutex before use. The key openers return 1 for
 * success, while the registry calls beneath them return 0.
 */
#include "library/SettingsKeys.h"

#include "library/DiscFile.h"
#include "library/FilePath.h"
#include "library/SystemInfo.h"

#include <mutex>
#include <string>

#include "library/RegistryKey.h"

int32_t OpenProductKey(QvRegistryKey& key)
{
    if (key.OpenMakerKey(kProductKeyName, 1) == 0)
        return 1;
    return key.OpenMakerKey(kProductKeyName, 0) == 0 ? 1 : 0;
}

int32_t OpenConfigurationKey(QvRegistryKey& key)
{
    QvRegistryKey product;
    if (!OpenProductKey(product))
        return 0;
    return product.OpenSubKey(kConfigurationKeyName, key) == 0 ? 1 : 0;
}

int32_t OpenGroupKey(const char* groupName, QvRegistryKey& key)
{
    if (!OpenConfigurationKey(key))
        return 0;
    // Here key is both the parent and the result. After a failure it could still be the
    // configuration key, so it is closed to keep a caller from using values one level too high.
    if (key.OpenSubKey(groupName, key) != 0) {
        key.Close();
        return 0;
    }
    return 1;
}

void BeginGroupDefaults(const char* groupName, int32_t groupVersion, int32_t& versionField)
{
    // Comes before the keys are created, so the version reaches the registry only if the group key
    // already opens; the field is set either way.
    WriteGroupVersion(groupName, groupVersion, versionField);
    QvRegistryKey product;
    if (product.OpenMakerKey(kProductKeyName, 1) != 0)
        return;
    QvRegistryKey configuration;
    if (product.CreateSubKey(kConfigurationKeyName, configuration) != 0)
        return;
    QvRegistryKey group;
    configuration.CreateSubKey(groupName, group);
}

void WriteGroupVersion(const char* groupName, int32_t version, int32_t& versionField)
{
    versionField = version;
    WriteGroupDword(groupName, kVersionValueName, static_cast<uint32_t>(version));
}

void WriteGroupDword(const char* groupName, const char* valueName, uint32_t value)
{
    QvRegistryKey key;
    if (OpenGroupKey(groupName, key))
        key.WriteDword(valueName, value);
}

int32_t ReadGroupDword(const char* groupName, const char* valueName, uint32_t* out)
{
    QvRegistryKey key;
    if (!OpenGroupKey(groupName, key))
        return -1;
    return key.ReadDword(valueName, out);
}

// ------------------------------------------------------------ machine values

namespace {

std::mutex g_machineMutex;
ProcessorSpeedSource g_speedSource;
PhysicalMemorySource g_memorySource;

std::mutex g_markerMutex;
std::string g_markerFolder;

} // namespace

void SetProcessorSpeedSource(ProcessorSpeedSource source)
{
    std::lock_guard<std::mutex> lock(g_machineMutex);
    g_speedSource = std::move(source);
}

void SetPhysicalMemorySource(PhysicalMemorySource source)
{
    std::lock_guard<std::mutex> lock(g_machineMutex);
    g_memorySource = std::move(source);
}

float GetSettingsProcessorSpeed()
{
    // The copy lets the source run without the mutex, so a slow measurement holds up no other
    // caller and a source may itself call the setter without deadlock.
    ProcessorSpeedSource source;
    {
        std::lock_guard<std::mutex> lock(g_machineMutex);
        source = g_speedSource;
    }
    return source ? source() : MeasureProcessorSpeed();
}

uint64_t GetSettingsPhysicalMemory()
{
    PhysicalMemorySource source;
    {
        std::lock_guard<std::mutex> lock(g_machineMutex);
        source = g_memorySource;
    }
    return source ? source() : GetTotalPhysicalMemory();
}

// ---------------------------------------------------------------- markers

void SetMarkerFileFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(g_markerMutex);
    g_markerFolder = folder;
    // An empty folder must stay empty, because MarkerFileExists takes that as the sign to use the
    // base directory; "saves" becomes "saves/".
    if (!g_markerFolder.empty() && g_markerFolder.back() != '/')
        g_markerFolder += '/';
}

int32_t MarkerFileExists(const char* fileName)
{
    if (!fileName || !*fileName)
        return 0;
    std::string base;
    {
        std::lock_guard<std::mutex> lock(g_markerMutex);
        base = g_markerFolder;
    }
    if (base.empty())
        base = GetBaseDirectory();
    // The file layer matches "Data" and the name without regard to case.
    return DiscFileExists((base + "Data\\" + fileName).c_str());
}

int32_t IsBloodMarkerPresent()
{
    return MarkerFileExists(kBloodMarkerFile);
}

int32_t IsTortureMarkerPresent()
{
    return MarkerFileExists(kTortureMarkerFile);
}
