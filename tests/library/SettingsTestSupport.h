#pragma once
// A private registry, marker-file folder and machine for one settings test.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/TempDir.h"
#include "library/RegistryKey.h"
#include "library/SettingsKeys.h"
#include "platform/Registry.h"

class SettingsTestBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetRegistryFolderOverride(m_registry.Path());
        SetMarkerFileFolder(m_install.Path());
        SetProcessorSpeedSource([this] { return m_speed; });
        SetPhysicalMemorySource([this] { return m_memory; });
    }
    void TearDown() override
    {
        platform::SetRegistryWritesFail(false);
        SetPhysicalMemorySource(nullptr);
        SetProcessorSpeedSource(nullptr);
        SetMarkerFileFolder("");
        platform::SetRegistryFolderOverride("");
    }

    // Opens a key by its path below the current user's product key
    // ("" for the product key itself); false when it does not exist.
    bool OpenUserKey(const std::string& below, QvRegistryKey& key)
    {
        std::string path = std::string("HKEY_CURRENT_USER\\") + kMakerKeyPath + "\\" + kProductKeyName;
        if (!below.empty())
            path += "\\" + below;
        return key.OpenPath(path.c_str()) == 0;
    }
    // What StoredDword answers for a value it cannot read (no stored 32-bit
    // number reads as it).
    static constexpr int64_t kMissing = -12345;
    // The stored 32-bit number, or kMissing when it cannot be read.
    int64_t StoredDword(const std::string& keyBelow, const char* name)
    {
        QvRegistryKey key;
        uint32_t value = 0;
        if (!OpenUserKey(keyBelow, key) || key.ReadDword(name, &value) != 0)
            return kMissing;
        return value;
    }
    void StoreDword(const std::string& keyBelow, const char* name, uint32_t value)
    {
        QvRegistryKey product;
        ASSERT_EQ(product.OpenMakerKey(kProductKeyName, 1), 0);
        QvRegistryKey key;
        ASSERT_EQ(product.CreateSubKey(keyBelow.c_str(), key), 0);
        ASSERT_EQ(key.WriteDword(name, value), 0);
    }
    void DeleteValue(const std::string& keyBelow, const char* name)
    {
        QvRegistryKey key;
        ASSERT_TRUE(OpenUserKey(keyBelow, key));
        ASSERT_EQ(platform::RegistryDeleteValue(key.Handle(), name), platform::kRegistryOk);
    }
    void MakeMarker(const std::string& relative)
    {
        ASSERT_TRUE(fixtures::WriteFileBytes(m_install.File(relative), "", 0));
    }

    fixtures::TempDir m_registry;
    fixtures::TempDir m_install;
    float m_speed = 300.0f;               // MHz
    uint64_t m_memory = 64ull << 20;      // bytes
};

// Records what the sound settings hand on.
struct RecordedSoundCall {
    char kind; // 'A' ApplySetting, 'M' music switch, 'X' effects switch, 'S' speech switch
    int32_t setting;
    int32_t value;
    bool operator==(const RecordedSoundCall&) const = default;
};
