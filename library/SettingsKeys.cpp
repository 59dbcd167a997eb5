#include "library/SettingsKeys.h"

#include <climits>
#include <mutex>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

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
    if (key.OpenSubKey(groupName, key) != 0) {
        key.Close();
        return 0;
    }
    return 1;
}

void BeginGroupDefaults(const char* groupName, int32_t groupVersion, int32_t& versionField)
{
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

std::string InstallPath()
{
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "./";
    std::string text(path, static_cast<size_t>(n));
    size_t slash = text.rfind('/');
    return slash == std::string::npos ? std::string("./") : text.substr(0, slash + 1);
}

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameNameNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (Lower(*a) != Lower(*b))
            return false;
    return *a == *b;
}

// The entry of folder named name: the exact name when it exists, else the
// first entry whose name differs only in case. Empty when there is none.
std::string FindEntry(const std::string& folder, const char* name)
{
    struct stat st {};
    if (stat((folder + name).c_str(), &st) == 0)
        return folder + name;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return std::string();
    std::string found;
    while (dirent* entry = readdir(dir)) {
        if (SameNameNoCase(entry->d_name, name)) {
            found = folder + entry->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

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
    ProcessorSpeedSource source;
    {
        std::lock_guard<std::mutex> lock(g_machineMutex);
        source = g_speedSource;
    }
    return source ? source() : 0.0f;
}

uint64_t GetSettingsPhysicalMemory()
{
    PhysicalMemorySource source;
    {
        std::lock_guard<std::mutex> lock(g_machineMutex);
        source = g_memorySource;
    }
    return source ? source() : 0;
}

// ---------------------------------------------------------------- markers

void SetMarkerFileFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(g_markerMutex);
    g_markerFolder = folder;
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
        base = InstallPath();
    std::string data = FindEntry(base, "Data");
    if (data.empty())
        return 0;
    std::string file = FindEntry(data + "/", fileName);
    return file.empty() ? 0 : 1;
}

int32_t IsBloodMarkerPresent()
{
    return MarkerFileExists(kBloodMarkerFile);
}

int32_t IsTortureMarkerPresent()
{
    return MarkerFileExists(kTortureMarkerFile);
}
