/*
 * Keeps the multiplayer settings in step with their registry group and looks up this machine's
 * name and IPv4 address. Reading accepts the stored group only at the expected version; otherwise
 * the defaults are set and written back. The lookup goes through one process-wide resolver, shared
 * by all settings objects under a mutex.
 */
#include "library/NetworkSettings.h"

#include <cstring>
#include <mutex>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "library/RegistryKey.h"
#include "library/SettingsKeys.h"

namespace {

const char kServerNameValue[] = "Server Name";

std::mutex g_resolverMutex;
// Empty means SystemResolver is used; read and replaced only with g_resolverMutex held.
LocalAddressResolver g_resolver;

bool SystemResolver(std::string& hostName, std::string& address)
{
    // Zero-filled with one byte held back, so the name stays terminated even if gethostname cuts
    // it.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || !name[0])
        return false;
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found)
        return false;
    bool ok = false;
    for (addrinfo* it = found; it; it = it->ai_next) {
        if (it->ai_family != AF_INET || !it->ai_addr || it->ai_addrlen < sizeof(sockaddr_in))
            continue;
        char dotted[INET_ADDRSTRLEN] = {};
        const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(it->ai_addr);
        if (!inet_ntop(AF_INET, &in->sin_addr, dotted, sizeof dotted))
            continue;
        address = dotted;
        // getaddrinfo puts the canonical name on the first entry only, hence found and not it.
        hostName = (found->ai_canonname && found->ai_canonname[0]) ? found->ai_canonname : name;
        ok = true;
        break;
    }
    freeaddrinfo(found);
    return ok;
}

// Copies text into a field of size bytes, cut to fit and always terminated.
void CopyField(char* field, size_t size, const char* text)
{
    size_t length = std::strlen(text);
    // size must be at least 1, or size - 1 wraps. A 256-byte field takes at most 255 characters,
    // which leaves the memset at least one byte for the terminator.
    if (length > size - 1)
        length = size - 1;
    std::memcpy(field, text, length);
    std::memset(field + length, 0, size - length);
}

} // namespace

void SetLocalAddressResolver(LocalAddressResolver resolver)
{
    std::lock_guard<std::mutex> lock(g_resolverMutex);
    g_resolver = std::move(resolver);
}

CNetworkSettings::CNetworkSettings()
{
    CopyField(ServerName, sizeof ServerName, kDefaultServerName);
}

CNetworkSettings::~CNetworkSettings()
{
    WriteVersion(kNetworkGroupVersion);
}

int32_t CNetworkSettings::OpenKey(QvRegistryKey& key)
{
    return OpenGroupKey(kNetworkGroupKeyName, key);
}

void CNetworkSettings::Load()
{
    ReadValues();
}

void CNetworkSettings::ReadValues()
{
    QvRegistryKey key;
    uint32_t version = 0;
    // version starts at 0, itself a valid group version, so ReadDword's result is what tells a
    // missing value from a stored 0.
    if (OpenKey(key) && key.ReadDword(kVersionValueName, &version) == 0 &&
        version == static_cast<uint32_t>(kNetworkGroupVersion)) {
        Version = kNetworkGroupVersion;
        // A stored name that does not fit is not read: the default takes its place.
        key.ReadString(kServerNameValue, ServerName, sizeof ServerName, kDefaultServerName);
    } else {
        // Closed before SetDefaults opens the same group through a key of its own.
        key.Close();
        SetDefaults();
    }
    ResetConnectionFields();
}

void CNetworkSettings::SetDefaults()
{
    BeginGroupDefaults(kNetworkGroupKeyName, kNetworkGroupVersion, Version);
    // Set before the key is opened, so the default holds in memory even when the registry cannot
    // be reached.
    CopyField(ServerName, sizeof ServerName, kDefaultServerName);
    QvRegistryKey key;
    if (OpenKey(key))
        key.WriteString(kServerNameValue, ServerName);
}

void CNetworkSettings::WriteVersion(int32_t version)
{
    WriteGroupVersion(kNetworkGroupKeyName, version, Version);
}

// Leaves LocalAddressText, LocalHostName and SessionFlag alone, so loading again does not discard
// an address already looked up.
void CNetworkSettings::ResetConnectionFields()
{
    std::memset(ConnectionText, 0, sizeof ConnectionText);
    std::memset(JoinAddress, 0, sizeof JoinAddress);
    std::memset(ModemText, 0, sizeof ModemText);
    JoinPort = kDefaultJoinPort;
    ConnectionOption = 1;
}

void CNetworkSettings::QueryLocalAddress()
{
    LocalAddressResolver resolver;
    {
        // The resolver is copied under the lock and called after its release: a slow lookup does
        // not hold up SetLocalAddressResolver, and a resolver that calls it does not deadlock.
        std::lock_guard<std::mutex> lock(g_resolverMutex);
        resolver = g_resolver;
    }
    std::string hostName;
    std::string address;
    bool ok = resolver ? resolver(hostName, address) : SystemResolver(hostName, address);
    if (!ok)
        return;
    CopyField(LocalAddressText, sizeof LocalAddressText, ("IP: " + address).c_str());
    CopyField(LocalHostName, sizeof LocalHostName, hostName.c_str());
}
