#pragma once
// CNetworkSettings: the multiplayer connection fields. Only the server name
// persists, in the registry key "Network"; the rest is set for the run by the
// multiplayer screens and the network session layer.
#include <cstdint>
#include <functional>
#include <string>

class QvRegistryKey;

inline constexpr const char* kNetworkGroupKeyName = "Network";

// The maker's multiplayer server, used when the registry names none.
inline constexpr const char* kDefaultServerName = "play.marlpike-productions.example";

inline constexpr uint16_t kDefaultJoinPort = 7575;

// Looks up this machine: its host name as the resolver gives it and its
// first IPv4 address in dotted form. False when there is no name or it does
// not resolve.
using LocalAddressResolver = std::function<bool(std::string& hostName, std::string& address)>;

// Test hook: replaces the resolver (gethostname and the system resolver); an
// empty function restores it.
void SetLocalAddressResolver(LocalAddressResolver resolver);

class CNetworkSettings {
public:
    static constexpr int kServerNameSize = 256;
    static constexpr int kConnectionTextSize = 128;
    static constexpr int kJoinAddressSize = 128;
    static constexpr int kModemTextSize = 512;
    static constexpr int kLocalAddressTextSize = 64;   // "IP: " and a dotted address
    static constexpr int kLocalHostNameSize = 256;

    CNetworkSettings();
    ~CNetworkSettings();
    CNetworkSettings(const CNetworkSettings&) = delete;
    CNetworkSettings& operator=(const CNetworkSettings&) = delete;

    int32_t OpenKey(QvRegistryKey& key);
    // Reads the group (ReadValues opens the key itself).
    void Load();
    // With the "Network" key at version 0: "Server Name", else the default
    // server. Without it, or at another version: the defaults. In every case
    // the connection fields are then reset for the run.
    void ReadValues();
    void SetDefaults();
    void WriteVersion(int32_t version);

    // Fills LocalAddressText ("IP: " and the dotted address) and
    // LocalHostName from the resolver; leaves both unchanged when the name
    // cannot be found or does not resolve.
    void QueryLocalAddress();

    char ServerName[kServerNameSize] = {};
    char ConnectionText[kConnectionTextSize] = {};
    char JoinAddress[kJoinAddressSize] = {};
    uint16_t JoinPort = kDefaultJoinPort;
    char ModemText[kModemTextSize] = {};
    int32_t ConnectionOption = 1;
    int32_t Version = 0;
    char LocalAddressText[kLocalAddressTextSize] = {};
    char LocalHostName[kLocalHostNameSize] = {};
    int32_t SessionFlag = 0;

private:
    void ResetConnectionFields();
};
