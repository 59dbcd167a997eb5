/*
 * Holds one registry key at a time and reads and writes typed values in it through the platform's
 * registry layer. Keys are opened by the two free functions, which also connect the registry's
 * messages to the log, and the resulting handle is kept until Close, the destructor or a
 * successful open into the same object. The typed writers all end in WriteValue. The typed readers
 * check type and size before they touch the caller's output, so a value of the wrong shape counts
 * as a failure, not as a partial result.
 */
#include "library/RegistryKey.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "library/Log.h"

namespace {

void LogRegistryLine(const char* line)
{
    // The line goes through "%s" so that a percent sign in a key name or path is not taken as a
    // format.
    LogMessage("%s\n", line);
}

// The registry reports a damaged file through the message log.
void InstallLogHook()
{
    // A local static is initialised once, even with several threads, so the hook is set by
    // whichever open or create comes first.
    static const bool installed = [] {
        platform::SetRegistryLogHook(&LogRegistryLine);
        return true;
    }();
    (void)installed;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads count hex digits at text into a number; false on a non-digit.
bool ReadHex(const char* text, int count, uint64_t& out)
{
    // Builds the number in a local, so out is unchanged on failure. "1F" gives 1 * 16 + 15 = 31.
    // Up to 16 digits fit; the longest group used here is 12.
    uint64_t v = 0;
    for (int i = 0; i < count; ++i) {
        int d = HexDigit(text[i]);
        if (d < 0)
            return false;
        v = v * 16 + static_cast<uint64_t>(d);
    }
    out = v;
    return true;
}

bool CaseInsensitivePrefix(const char* text, const char* prefix)
{
    // A text shorter than the prefix stops at its own terminating zero, which differs from the
    // prefix's character, so nothing past its end is read. Only the letters a to z are folded,
    // whatever the locale.
    for (; *prefix; ++prefix, ++text) {
        char a = *text, b = *prefix;
        if (a >= 'a' && a <= 'z')
            a = static_cast<char>(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z')
            b = static_cast<char>(b - 'a' + 'A');
        if (a != b)
            return false;
    }
    return true;
}

} // namespace

RegistryHandle RegistryOpenKey(const char* subKey, RegistryHandle parent)
{
    InstallLogHook();
    RegistryHandle handle = 0;
    if (platform::RegistryOpen(parent, subKey, &handle) != platform::kRegistryOk)
        return 0;
    return handle;
}

RegistryHandle RegistryCreateKey(const char* subKey, RegistryHandle parent, int32_t isVolatile)
{
    InstallLogHook();
    RegistryHandle handle = 0;
    if (platform::RegistryCreate(parent, subKey, isVolatile != 0, &handle) != platform::kRegistryOk)
        return 0;
    return handle;
}

QvRegistryKey::~QvRegistryKey()
{
    Close();
}

int32_t QvRegistryKey::Close()
{
    // Closing an empty object succeeds, so the open methods and the destructor can call this
    // without a check.
    if (!m_key)
        return 0;
    if (platform::RegistryClose(m_key) != platform::kRegistryOk)
        return -1;
    m_key = 0;
    return 0;
}

int32_t QvRegistryKey::OpenMakerKey(const char* subKeyName, int32_t currentUser)
{
    Close();
    RegistryHandle root = currentUser ? platform::kRegistryCurrentUser : platform::kRegistryLocalMachine;
    RegistryHandle maker = RegistryCreateKey(kMakerKeyPath, root, 0);
    if (!maker)
        return -1;
    // Without a subkey name the maker handle itself passes to this object and must not be closed
    // here.
    if (!subKeyName) {
        m_key = maker;
        return 0;
    }
    RegistryHandle sub = RegistryCreateKey(subKeyName, maker, 0);
    // The maker key was only the way to the subkey. It is closed before the result is tested, so
    // the failure path releases it too.
    platform::RegistryClose(maker);
    if (!sub)
        return -1;
    m_key = sub;
    return 0;
}

int32_t QvRegistryKey::OpenPath(const char* path)
{
    Close();
    if (!path)
        return -1;
    for (int i = 0; i < platform::kRegistryRootCount; ++i) {
        const char* rootName = platform::RegistryRootName(i);
        if (!CaseInsensitivePrefix(path, rootName))
            continue;
        const char* rest = path + std::strlen(rootName);
        if (*rest)
            ++rest; // the separator after the root's name
        // The root handles are taken to be consecutive numbers from kRegistryClassesRoot, in the
        // same order as the names: the name at index 2 belongs to that handle plus 2.
        m_key = RegistryOpenKey(rest, platform::kRegistryClassesRoot + static_cast<RegistryHandle>(i));
        return m_key ? 0 : -1;
    }
    return -1;
}

int32_t QvRegistryKey::OpenOrCreateSubKey(const char* name, QvRegistryKey& target, bool create)
{
    if (!m_key || !name)
        return -1;
    // The subkey is opened before target is closed, because target may be this object and its key
    // is still needed as the parent. A failed open therefore leaves target as it was.
    RegistryHandle sub = create ? RegistryCreateKey(name, m_key, 0) : RegistryOpenKey(name, m_key);
    if (!sub)
        return -1;
    // If target cannot let go of its old key, the new handle has no owner and is closed here.
    if (target.Close() != 0) {
        platform::RegistryClose(sub);
        return -1;
    }
    target.m_key = sub;
    return 0;
}

int32_t QvRegistryKey::OpenSubKey(const char* name, QvRegistryKey& target)
{
    return OpenOrCreateSubKey(name, target, false);
}

int32_t QvRegistryKey::CreateSubKey(const char* name, QvRegistryKey& target)
{
    return OpenOrCreateSubKey(name, target, true);
}

int32_t QvRegistryKey::WriteValue(const char* name, uint32_t type, const void* data, uint32_t size)
{
    if (!m_key || !data)
        return -1;
    // Only the key's default value may go without a name, and only as text.
    if (!name && type != platform::kRegistryTypeText)
        return -1;
    return platform::RegistrySetValue(m_key, name, type, data, size) == platform::kRegistryOk ? 0 : -1;
}

int32_t QvRegistryKey::ReadValue(const char* name, void* buffer, uint32_t size)
{
    if (!m_key || !buffer)
        return -1;
    // Goes in as the room available and comes back as the size read, which is not passed on. A
    // caller that needs the exact length asks GetValueSize.
    uint32_t got = size;
    return platform::RegistryQueryValue(m_key, name, nullptr, buffer, &got) == platform::kRegistryOk ? 0 : -1;
}

uint32_t QvRegistryKey::GetValueSize(const char* name)
{
    if (!m_key)
        return 0;
    uint32_t size = 0;
    // A null buffer asks for the size alone. An empty value also gives 0, so 0 does not prove that
    // the value is missing.
    if (platform::RegistryQueryValue(m_key, name, nullptr, nullptr, &size) != platform::kRegistryOk)
        return 0;
    return size;
}

int32_t QvRegistryKey::GetValueType(const char* name)
{
    if (!m_key)
        return -1;
    uint32_t type = 0;
    uint32_t size = 0;
    if (platform::RegistryQueryValue(m_key, name, &type, nullptr, &size) == platform::kRegistryOk)
        return static_cast<int32_t>(type);
    // A value wins over a subkey of the same name, since subkeys are tried only after the query
    // fails. The key is opened just to see that it exists.
    if (name && *name) {
        RegistryHandle sub = RegistryOpenKey(name, m_key);
        if (sub) {
            platform::RegistryClose(sub);
            return -2;
        }
    }
    return -1;
}

int32_t QvRegistryKey::WriteDword(const char* name, uint32_t value)
{
    // Least significant byte first, whatever the machine's own order: 0x12345678 is stored as 78
    // 56 34 12.
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return WriteValue(name, platform::kRegistryTypeDword, bytes, 4);
}

int32_t QvRegistryKey::ReadDword(const char* name, uint32_t* out)
{
    if (!m_key || !out)
        return -1;
    uint8_t bytes[4] = {};
    uint32_t type = 0;
    uint32_t size = 4;
    if (platform::RegistryQueryValue(m_key, name, &type, bytes, &size) != platform::kRegistryOk)
        return -1;
    // A shorter value would leave bytes of the number unread.
    if (size != 4)
        return -1;
    if (type == platform::kRegistryTypeDword) {
        *out = uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
            (uint32_t(bytes[3]) << 24);
        return 0;
    }
    // The same four bytes read the other way round: 12 34 56 78 gives 0x12345678 here, but
    // 0x78563412 as a plain dword.
    if (type == platform::kRegistryTypeDwordBigEndian) {
        *out = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) |
            uint32_t(bytes[3]);
        return 0;
    }
    return -1;
}

int32_t QvRegistryKey::WriteString(const char* name, const char* text)
{
    if (!text)
        return -1;
    // The terminating zero is stored and counted: "abc" takes 4 bytes.
    return WriteValue(name, platform::kRegistryTypeText, text,
        static_cast<uint32_t>(std::strlen(text) + 1));
}

// With a size of 4, a stored "abc" with its zero (4 bytes) is read as it is, and "abc" without one
// (3 bytes) gets a zero added. "abcd" without a zero (4 bytes) leaves no room for one and falls to
// the default. The answer is -1 even when the default was copied, so callers can tell the two
// apart.
int32_t QvRegistryKey::ReadString(const char* name, char* buffer, uint32_t size, const char* defaultText)
{
    if (!buffer)
        return -1;
    if (m_key && size > 0) {
        uint32_t type = 0;
        uint32_t stored = 0;
        if (platform::RegistryQueryValue(m_key, name, &type, nullptr, &stored) == platform::kRegistryOk &&
            (type == platform::kRegistryTypeText || type == platform::kRegistryTypeExpandText) &&
            stored <= size) {
            // Read through a copy, so that a failed or unterminated read
            // leaves the caller's buffer as it was.
            std::vector<char> copy(stored ? stored : 1);
            char* scratch = copy.data();
            uint32_t got = stored;
            // Type and size are checked again because the value may have changed between the two
            // queries.
            bool ok = platform::RegistryQueryValue(m_key, name, &type, scratch, &got) == platform::kRegistryOk &&
                got == stored &&
                (type == platform::kRegistryTypeText || type == platform::kRegistryTypeExpandText);
            // The text must end inside the buffer: either the stored bytes end
            // in a zero or there is room for one after them.
            if (ok && got == size && (got == 0 || scratch[got - 1] != 0))
                ok = false;
            if (ok) {
                std::memcpy(buffer, scratch, got);
                if (got < size)
                    buffer[got] = 0;
            }
            if (ok)
                return 0;
        }
    }
    if (defaultText && size > 0) {
        // A bounded copy that always terminates: a longer default is cut.
        size_t length = std::strlen(defaultText);
        // At least one byte is left for the zero: with a size of 4, "hello" becomes "hel".
        if (length > size - 1)
            length = size - 1;
        std::memcpy(buffer, defaultText, length);
        std::memset(buffer + length, 0, size - length);
    }
    return -1;
}

int32_t QvRegistryKey::WriteGuid(const char* name, const QvGuid& guid)
{
    char text[kGuidTextSize + 1];
    std::snprintf(text, sizeof text, "{%.8X-%.4X-%.4X-%.2X%.2X-%.2X%.2X%.2X%.2X%.2X%.2X}",
        static_cast<unsigned>(guid.Data1), static_cast<unsigned>(guid.Data2),
        static_cast<unsigned>(guid.Data3), guid.Data4[0], guid.Data4[1], guid.Data4[2],
        guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return WriteString(name, text);
}

int32_t QvRegistryKey::ReadGuid(const char* name, QvGuid* guid)
{
    if (!m_key || !guid)
        return -1;
    // Only plain text of exactly 39 bytes passes; expandable text is refused, although ReadString
    // accepts it.
    if (GetValueType(name) != static_cast<int32_t>(platform::kRegistryTypeText) ||
        GetValueSize(name) != kGuidTextSize)
        return -1;
    char text[kGuidTextSize + 1] = {};
    if (ReadValue(name, text, kGuidTextSize) != 0 || text[kGuidTextSize - 1] != 0)
        return -1;
    // "{" 8 "-" 4 "-" 4 "-" 4 "-" 12 "}": exact positions, hex digits only.
    if (text[0] != '{' || text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-' ||
        text[37] != '}')
        return -1;
    uint64_t d1 = 0, d2 = 0, d3 = 0, d4 = 0, d5 = 0;
    if (!ReadHex(text + 1, 8, d1) || !ReadHex(text + 10, 4, d2) || !ReadHex(text + 15, 4, d3) ||
        !ReadHex(text + 20, 4, d4) || !ReadHex(text + 25, 12, d5))
        return -1;
    // Filled completely before it is copied out, so a failure above leaves *guid unchanged.
    QvGuid out;
    out.Data1 = static_cast<uint32_t>(d1);
    out.Data2 = static_cast<uint16_t>(d2);
    out.Data3 = static_cast<uint16_t>(d3);
    out.Data4[0] = static_cast<uint8_t>(d4 >> 8);
    out.Data4[1] = static_cast<uint8_t>(d4);
    // Takes the 12-digit group from its top byte down, with shifts of 40, 32, 24, 16, 8 and 0, so
    // Data4 keeps the order in which WriteGuid prints it.
    for (int i = 0; i < 6; ++i)
        out.Data4[2 + i] = static_cast<uint8_t>(d5 >> (8 * (5 - i)));
    *guid = out;
    return 0;
}
