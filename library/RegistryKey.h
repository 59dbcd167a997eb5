#pragma once
// QvRegistryKey: the owner of one open registry key. Every registry access
// of the program goes through it. Results: 0 success, -1 failure; nothing is
// logged here, callers fall back to their defaults.
#include <cstdint>

#include "platform/Registry.h"

using RegistryHandle = platform::RegistryHandle;

// A GUID in its four fields.
struct QvGuid {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};

    bool operator==(const QvGuid&) const = default;
};

// The maker's key below HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE.
inline constexpr const char* kMakerKeyPath = "software\\Marlpike Productions Ltd";

// GUID text: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", 38 characters, stored
// with its terminating zero as a 39-byte text value.
inline constexpr uint32_t kGuidTextSize = 39;

// Opens the existing key subKey of parent; 0 when it cannot.
RegistryHandle RegistryOpenKey(const char* subKey, RegistryHandle parent);
// Opens subKey of parent, creating it when missing, with full access; 0 when
// it cannot.
RegistryHandle RegistryCreateKey(const char* subKey, RegistryHandle parent, int32_t isVolatile);

class QvRegistryKey {
public:
    QvRegistryKey() = default;
    ~QvRegistryKey();
    QvRegistryKey(const QvRegistryKey&) = delete;
    QvRegistryKey& operator=(const QvRegistryKey&) = delete;

    // Opens the maker key (created when missing) under the current user when
    // currentUser is nonzero, else under the local machine; with subKeyName,
    // then opens or creates that subkey and holds it instead.
    int32_t OpenMakerKey(const char* subKeyName, int32_t currentUser);
    // Opens an existing key by its full path, "HKEY_LOCAL_MACHINE\Software\..."
    // (root names matched without regard to case).
    int32_t OpenPath(const char* path);
    // Opens the existing subkey name of the held key into target (which may
    // be this object).
    int32_t OpenSubKey(const char* name, QvRegistryKey& target);
    // The same, creating the subkey when missing.
    int32_t CreateSubKey(const char* name, QvRegistryKey& target);
    // Closes the held key; -1 when the system refuses (the handle is kept).
    int32_t Close();

    int32_t WriteValue(const char* name, uint32_t type, const void* data, uint32_t size);
    // Reads the raw value; fails when it is larger than size.
    int32_t ReadValue(const char* name, void* buffer, uint32_t size);
    // The stored size in bytes; 0 when missing or on any failure.
    uint32_t GetValueSize(const char* name);
    // The value's type number; -2 when name is a subkey of the held key; -1
    // when it is neither.
    int32_t GetValueType(const char* name);

    int32_t WriteDword(const char* name, uint32_t value);
    // Exactly 4 bytes of type 4 (as stored) or type 5 (most significant byte
    // first); anything else fails and leaves *out unchanged.
    int32_t ReadDword(const char* name, uint32_t* out);

    int32_t WriteString(const char* name, const char* text);
    // size is the room in buffer, in bytes, always. A text value (type 1 or 2)
    // that fits with its terminating zero is read and 0 returned. Otherwise,
    // with defaultText, the default is copied (cut to size - 1 characters,
    // the rest of the buffer zeroed, always terminated) and -1 returned;
    // without one the buffer is left alone and -1 returned.
    int32_t ReadString(const char* name, char* buffer, uint32_t size, const char* defaultText);

    int32_t WriteGuid(const char* name, const QvGuid& guid);
    int32_t ReadGuid(const char* name, QvGuid* guid);

    bool IsOpen() const { return m_key != 0; }
    RegistryHandle Handle() const { return m_key; }

private:
    int32_t OpenOrCreateSubKey(const char* name, QvRegistryKey& target, bool create);

    RegistryHandle m_key = 0;
};
