/*
 * Exercises CNetworkSettings against the registry and against a replaceable source for the local
 * address. A load takes the server name from the registry when the version fits and the name has
 * room, and otherwise falls back to the default and stores it; the connection fields get fixed
 * values instead. Tests that plant a stored name first load a throwaway object, so that the key is
 * already set up when they change it.
 */
#include "library/NetworkSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SettingsTestSupport.h"

namespace {

const char kNetwork[] = "Configuration\\Network";

class NetworkSettingsTest : public SettingsTestBase {
protected:
    void TearDown() override
    {
        // The resolver is shared by the whole process, so one left installed would go on answering
        // in later tests.
        SetLocalAddressResolver(nullptr);
        SettingsTestBase::TearDown();
    }
    void StoreServerName(const std::string& name)
    {
        QvRegistryKey key;
        // A failing ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(OpenUserKey(kNetwork, key));
        ASSERT_EQ(key.WriteString("Server Name", name.c_str()), 0);
    }
    std::string StoredServerName()
    {
        QvRegistryKey key;
        char buffer[300] = {};
        // A key that will not open and a value that cannot be read give the same marker, which no
        // test stores as a name.
        if (!OpenUserKey(kNetwork, key) || key.ReadString("Server Name", buffer, sizeof buffer, nullptr) != 0)
            return "<missing>";
        return buffer;
    }
};

TEST_F(NetworkSettingsTest, DefaultsWriteTheServerName)
{
    CNetworkSettings network;
    network.Load();
    EXPECT_STREQ(network.ServerName, kDefaultServerName);
    EXPECT_EQ(StoredServerName(), kDefaultServerName);
    EXPECT_EQ(network.JoinPort, 7575);
    EXPECT_EQ(network.ConnectionOption, 1);
    EXPECT_EQ(network.SessionFlag, 0);
}

TEST_F(NetworkSettingsTest, LoadReadsServerNameAndResetsConnectionFields)
{
    { CNetworkSettings first; first.Load(); }
    StoreServerName("games.example.org");
    CNetworkSettings network;
    // The fields get odd values first, so the checks prove that Load itself resets them and not
    // the constructor.
    std::strcpy(network.JoinAddress, "10.1.2.3");
    network.JoinPort = 1;
    network.ConnectionOption = 5;
    std::strcpy(network.ModemText, "ATDT");
    network.Load();
    EXPECT_STREQ(network.ServerName, "games.example.org");
    EXPECT_EQ(network.JoinAddress[0], 0);
    EXPECT_EQ(network.ModemText[0], 0);
    EXPECT_EQ(network.JoinPort, 7575);
    EXPECT_EQ(network.ConnectionOption, 1);
}

TEST_F(NetworkSettingsTest, ServerNameThatDoesNotFitIsNotRead)
{
    { CNetworkSettings first; first.Load(); }
    // 255 characters and the terminating zero fill the 256-byte field exactly. One more character
    // and the name is refused as a whole, not cut, so the default stays.
    const struct {
        size_t length; // characters, before the terminating zero
        bool read;
    } cases[] = {{255, true}, {256, false}, {1000, false}};
    for (const auto& c : cases) {
        StoreServerName(std::string(c.length, 's'));
        CNetworkSettings network;
        network.Load();
        if (c.read)
            EXPECT_EQ(std::string(network.ServerName), std::string(c.length, 's'));
        else
            EXPECT_STREQ(network.ServerName, kDefaultServerName) << c.length;
        EXPECT_EQ(network.ServerName[CNetworkSettings::kServerNameSize - 1], 0);
    }
}

TEST_F(NetworkSettingsTest, OtherVersionGetsDefaults)
{
    { CNetworkSettings first; first.Load(); }
    StoreServerName("games.example.org");
    // With a version that does not match, even a well-formed stored name is dropped, and the
    // default is written over it.
    StoreDword(kNetwork, "Version Number", 3);
    CNetworkSettings network;
    network.Load();
    EXPECT_STREQ(network.ServerName, kDefaultServerName);
    EXPECT_EQ(StoredServerName(), kDefaultServerName);
}

TEST_F(NetworkSettingsTest, LocalAddressFromTheResolver)
{
    CNetworkSettings network;
    std::strcpy(network.LocalAddressText, "old");
    std::strcpy(network.LocalHostName, "old");
    // A resolver that answers false must leave both texts as they were.
    SetLocalAddressResolver([](std::string&, std::string&) { return false; });
    network.QueryLocalAddress();
    EXPECT_STREQ(network.LocalAddressText, "old");
    EXPECT_STREQ(network.LocalHostName, "old");

    SetLocalAddressResolver([](std::string& host, std::string& address) {
        host = "box.local";
        address = "192.168.1.20";
        return true;
    });
    network.QueryLocalAddress();
    EXPECT_STREQ(network.LocalAddressText, "IP: 192.168.1.20");
    EXPECT_STREQ(network.LocalHostName, "box.local");

    // Over-long answers are cut to the fields.
    SetLocalAddressResolver([](std::string& host, std::string& address) {
        host = std::string(400, 'h');
        address = std::string(100, '1');
        return true;
    });
    network.QueryLocalAddress();
    // Each text keeps one place for its terminating zero. The "IP: " prefix counts towards the
    // address field, so the 100 digits make 104 characters before the cut.
    EXPECT_EQ(std::strlen(network.LocalHostName), size_t(CNetworkSettings::kLocalHostNameSize - 1));
    EXPECT_EQ(std::strlen(network.LocalAddressText), size_t(CNetworkSettings::kLocalAddressTextSize - 1));
}

} // namespace
