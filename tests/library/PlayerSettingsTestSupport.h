#pragma once
// A settings test with the player group's outside sources fixed: the login
// name, the moon phase and the keyboard type.
#include <string>
#include <vector>

#include "SettingsTestSupport.h"
#include "library/KeyTable.h"
#include "library/PlayerSettings.h"
#include "library/Settings.h"

class PlayerSettingsTestBase : public SettingsTestBase {
protected:
    void SetUp() override
    {
        SettingsTestBase::SetUp();
        SetUserNameSource([this](std::string& name) {
            if (!m_hasUserName)
                return false;
            name = m_userName;
            return true;
        });
        SetMoonPhaseSource([this] { return m_moonPhase; });
        SetKeyboardTypeSource([this] { return m_keyboard; });
    }
    void TearDown() override
    {
        SetKeyboardTypeSource(nullptr);
        SetMoonPhaseSource(nullptr);
        SetUserNameSource(nullptr);
        SettingsTestBase::TearDown();
    }

    // One run of the program: build, load, let the caller act, destroy.
    template <typename F>
    void Run(F&& during)
    {
        CSettings settings;
        LoadSettings(settings);
        during(settings);
    }

    // The stored bytes of a value; empty when it cannot be read.
    std::vector<uint8_t> StoredBytes(const std::string& keyBelow, const char* name, uint32_t* type = nullptr)
    {
        QvRegistryKey key;
        if (!OpenUserKey(keyBelow, key))
            return {};
        uint32_t size = key.GetValueSize(name);
        std::vector<uint8_t> bytes(size);
        if (size == 0 || key.ReadValue(name, bytes.data(), size) != 0)
            return {};
        if (type)
            *type = static_cast<uint32_t>(key.GetValueType(name));
        return bytes;
    }
    void StoreBytes(const std::string& keyBelow, const char* name, uint32_t type, const std::vector<uint8_t>& bytes)
    {
        QvRegistryKey key;
        ASSERT_TRUE(OpenUserKey(keyBelow, key));
        ASSERT_EQ(key.WriteValue(name, type, bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
    }
    std::string StoredText(const std::string& keyBelow, const char* name)
    {
        QvRegistryKey key;
        char text[256] = {};
        if (!OpenUserKey(keyBelow, key) || key.ReadString(name, text, sizeof text, nullptr) != 0)
            return "<missing>";
        return text;
    }

    // The registry type the player group stores its raw blocks with (the key
    // table, the level status, the cameras).
    static constexpr uint32_t kRaw = 9;

    std::string m_userName = "tester";
    bool m_hasUserName = true;
    float m_moonPhase = 0.0f;       // full moon
    KeyboardType m_keyboard;        // the standard keyboard
};

// Little-endian 32-bit entries as stored bytes.
inline std::vector<uint8_t> Le32Bytes(const std::vector<uint32_t>& values)
{
    std::vector<uint8_t> bytes;
    for (uint32_t v : values)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return bytes;
}

inline uint32_t Le32At(const std::vector<uint8_t>& bytes, size_t offset)
{
    if (offset + 4 > bytes.size())
        return 0xDEADBEEFu;
    return uint32_t(bytes[offset]) | (uint32_t(bytes[offset + 1]) << 8) | (uint32_t(bytes[offset + 2]) << 16) |
        (uint32_t(bytes[offset + 3]) << 24);
}
