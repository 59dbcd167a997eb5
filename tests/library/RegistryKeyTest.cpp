/*
 * Checks the registry key wrapper against a test registry: opening keys by path, maker key or
 * sub-key, and reading and writing typed values. The open, read and write calls answer 0 for
 * success and -1 for failure. The fixture opens m_key on the Test key for a test and closes it
 * before the base class tears down its own setup. The last test drives the handle functions
 * directly and so picks its own folder.
 */
#include "library/RegistryKey.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SettingsTestSupport.h"

namespace {

class RegistryKeyTest : public SettingsTestBase {
protected:
    void SetUp() override
    {
        SettingsTestBase::SetUp();
        ASSERT_EQ(m_key.OpenMakerKey("Test", 1), 0);
    }
    void TearDown() override
    {
        m_key.Close();
        SettingsTestBase::TearDown();
    }
    QvRegistryKey m_key;
};

TEST_F(RegistryKeyTest, OpenMakerKeyCreatesUnderTheChosenRoot)
{
    QvRegistryKey key;
    EXPECT_EQ(key.OpenPath("HKEY_CURRENT_USER\\software\\Marlpike Productions Ltd\\Test"), 0);
    // The second argument 1 in SetUp put Test under the current user, so the local machine root
    // has none; the failed open also drops the key that was held.
    EXPECT_EQ(key.OpenPath("HKEY_LOCAL_MACHINE\\software\\Marlpike Productions Ltd\\Test"), -1);
    EXPECT_FALSE(key.IsOpen());
    // With no name this opens the maker's own key, and 0 selects the local machine root.
    ASSERT_EQ(key.OpenMakerKey(nullptr, 0), 0);
    EXPECT_EQ(key.OpenPath("hkey_local_machine\\SOFTWARE\\Marlpike Productions Ltd"), 0);
    EXPECT_EQ(key.OpenPath("HKEY_NOWHERE\\software"), -1);
    EXPECT_EQ(key.OpenPath("HKEY_LOCAL_MACHINE"), 0); // the root itself
}

TEST_F(RegistryKeyTest, SubKeysOpenIntoAnotherObjectOrThisOne)
{
    QvRegistryKey other;
    EXPECT_EQ(m_key.OpenSubKey("Missing", other), -1);
    EXPECT_EQ(m_key.CreateSubKey("Child", other), 0);
    EXPECT_EQ(other.WriteDword("v", 7), 0);
    QvRegistryKey self;
    ASSERT_EQ(self.OpenMakerKey("Test", 1), 0);
    // Source and target are the same object, so the parent must stay usable until the child is
    // open.
    EXPECT_EQ(self.OpenSubKey("Child", self), 0);
    uint32_t v = 0;
    EXPECT_EQ(self.ReadDword("v", &v), 0);
    EXPECT_EQ(v, 7u);
    EXPECT_EQ(self.Close(), 0);
    // Closing an empty object counts as success.
    EXPECT_EQ(self.Close(), 0);
    EXPECT_EQ(self.OpenSubKey("Child", other), -1); // holds nothing
}

TEST_F(RegistryKeyTest, WriteValueRules)
{
    const uint32_t four = 4;
    // A null name means the unnamed value, which takes type 1 here but refuses type 4.
    EXPECT_EQ(m_key.WriteValue(nullptr, 4, &four, 4), -1);
    EXPECT_EQ(m_key.WriteValue(nullptr, 1, "d", 2), 0);
    EXPECT_EQ(m_key.WriteValue("v", 4, nullptr, 4), -1);
    QvRegistryKey closed;
    EXPECT_EQ(closed.WriteDword("v", 1), -1);
    EXPECT_EQ(closed.GetValueSize("v"), 0u);
    EXPECT_EQ(closed.GetValueType("v"), -1);
}

TEST_F(RegistryKeyTest, ReadValueNeedsRoom)
{
    ASSERT_EQ(m_key.WriteValue("blob", 3, "abcdef", 6), 0);
    char buffer[8] = {};
    EXPECT_EQ(m_key.ReadValue("blob", buffer, 5), -1);
    EXPECT_EQ(m_key.ReadValue("blob", buffer, 6), 0);
    EXPECT_EQ(std::string(buffer, 6), "abcdef");
    EXPECT_EQ(m_key.GetValueSize("blob"), 6u);
    EXPECT_EQ(m_key.GetValueSize("none"), 0u);
}

TEST_F(RegistryKeyTest, ValueTypesAndSubKeys)
{
    QvRegistryKey child;
    ASSERT_EQ(m_key.CreateSubKey("Child", child), 0);
    m_key.WriteValue("raw", 9, "\1\2", 2);
    // Three answers: a value gives its stored type, a sub-key of that name gives -2, and neither
    // gives -1.
    EXPECT_EQ(m_key.GetValueType("raw"), 9);
    EXPECT_EQ(m_key.GetValueType("Child"), -2);
    EXPECT_EQ(m_key.GetValueType("nothing"), -1);
}

TEST_F(RegistryKeyTest, ReadDwordTakesOnlyNumbers)
{
    // Type 5 keeps the high byte first, so these bytes read as 0x12345678.
    const uint8_t big[4] = {0x12, 0x34, 0x56, 0x78};
    m_key.WriteValue("big", 5, big, 4);
    m_key.WriteString("text", "abc");
    m_key.WriteValue("wide", 4, "12345678", 8);
    m_key.WriteValue("short", 4, "12", 2);
    m_key.WriteDword("n", 0xdeadbeef);
    // The marker 77 shows that a failed read leaves the output alone.
    uint32_t out = 77;
    EXPECT_EQ(m_key.ReadDword("big", &out), 0);
    EXPECT_EQ(out, 0x12345678u);
    out = 77;
    EXPECT_EQ(m_key.ReadDword("text", &out), -1);
    EXPECT_EQ(m_key.ReadDword("wide", &out), -1);
    EXPECT_EQ(m_key.ReadDword("short", &out), -1);
    EXPECT_EQ(m_key.ReadDword("missing", &out), -1);
    EXPECT_EQ(out, 77u);
    EXPECT_EQ(m_key.ReadDword("n", &out), 0);
    EXPECT_EQ(out, 0xdeadbeefu);
}

TEST_F(RegistryKeyTest, ReadStringFitsOrFallsBack)
{
    m_key.WriteString("name", "hello");
    m_key.WriteValue("expand", 2, "x\0", 2);
    m_key.WriteValue("raw", 3, "raw\0", 4);
    m_key.WriteValue("open", 1, "abcd", 4); // stored without its zero

    char buffer[8];
    std::memset(buffer, 'z', sizeof buffer);
    // Exactly enough room: five letters and the closing zero.
    EXPECT_EQ(m_key.ReadString("name", buffer, 6, "dflt"), 0);
    EXPECT_STREQ(buffer, "hello");
    EXPECT_EQ(m_key.ReadString("expand", buffer, 8, nullptr), 0);
    EXPECT_STREQ(buffer, "x");

    // Too long for the room: the default, cut to fit and padded with zeros.
    std::memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(m_key.ReadString("name", buffer, 5, "defaultlong"), -1);
    EXPECT_EQ(std::string(buffer, 5), std::string("defa\0", 5));
    EXPECT_EQ(buffer[5], 'z');

    std::memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(m_key.ReadString("missing", buffer, 8, "dflt"), -1);
    EXPECT_EQ(std::string(buffer, 8), std::string("dflt\0\0\0\0", 8));

    std::memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(m_key.ReadString("raw", buffer, 8, nullptr), -1);
    EXPECT_EQ(buffer[0], 'z'); // untouched without a default

    // Without a zero, the text needs one more byte of room.
    EXPECT_EQ(m_key.ReadString("open", buffer, 4, nullptr), -1);
    EXPECT_EQ(buffer[0], 'z');
    EXPECT_EQ(m_key.ReadString("open", buffer, 5, nullptr), 0);
    EXPECT_STREQ(buffer, "abcd");

    // Size 0 is no room at all: nothing is read and nothing copied.
    std::memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(m_key.ReadString("name", buffer, 0, "dflt"), -1);
    EXPECT_EQ(buffer[0], 'z');
}

TEST_F(RegistryKeyTest, GuidRoundTripAndStrictText)
{
    QvGuid guid;
    guid.Data1 = 0x0123abcd;
    guid.Data2 = 0x4567;
    guid.Data3 = 0x89ef;
    // The first two bytes form the fourth group, FEDC, and the other six form the last.
    const uint8_t d4[8] = {0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};
    std::memcpy(guid.Data4, d4, 8);
    ASSERT_EQ(m_key.WriteGuid("g", guid), 0);
    char text[40] = {};
    // 38 characters, which are 32 digits, 4 dashes and 2 braces, plus the closing zero.
    ASSERT_EQ(m_key.GetValueSize("g"), 39u);
    ASSERT_EQ(m_key.ReadValue("g", text, 39), 0);
    EXPECT_STREQ(text, "{0123ABCD-4567-89EF-FEDC-BA9876543210}");
    QvGuid back;
    ASSERT_EQ(m_key.ReadGuid("g", &back), 0);
    EXPECT_EQ(back, guid);

    // Lower-case digits read too.
    m_key.WriteString("lower", "{0123abcd-4567-89ef-fedc-ba9876543210}");
    QvGuid lower;
    EXPECT_EQ(m_key.ReadGuid("lower", &lower), 0);
    EXPECT_EQ(lower, guid);

    const QvGuid untouched = back;
    struct Bad {
        const char* name;
        uint32_t type;
        std::string bytes;
    } bad[] = {
        {"short", 1, std::string("{0123ABCD-4567-89EF-FEDC-BA987654321}") + '\0'},
        {"long", 1, std::string("{0123ABCD-4567-89EF-FEDC-BA98765432100}") + '\0'},
        {"binary", 3, std::string("{0123ABCD-4567-89EF-FEDC-BA9876543210}") + '\0'},
        {"nodash", 1, std::string("{0123ABCD 4567-89EF-FEDC-BA9876543210}") + '\0'},
        {"nothex", 1, std::string("{0123ABCG-4567-89EF-FEDC-BA9876543210}") + '\0'},
        {"signed", 1, std::string("{+123ABCD-4567-89EF-FEDC-BA9876543210}") + '\0'},
        {"nozero", 1, std::string("{0123ABCD-4567-89EF-FEDC-BA9876543210}x")},
    };
    // Each row breaks one rule of the text form: its length, the value type, a dash, a hex digit
    // or the closing zero. The signed row matters because common number parsers accept a leading
    // plus, and nozero has the right size of 39 bytes but ends in x.
    for (const Bad& b : bad) {
        m_key.WriteValue(b.name, b.type, b.bytes.data(), static_cast<uint32_t>(b.bytes.size()));
        // Starting from a known GUID reveals a failed read that wrote part of its result.
        QvGuid out = untouched;
        EXPECT_EQ(m_key.ReadGuid(b.name, &out), -1) << b.name;
        EXPECT_EQ(out, untouched) << b.name;
    }
}

TEST(RegistryKeyFreeFunctions, OpenAndCreate)
{
    fixtures::TempDir dir;
    platform::SetRegistryFolderOverride(dir.Path());
    // The folder is new, so nothing is found, and 0 is the handle value for that.
    EXPECT_EQ(RegistryOpenKey("a\\b", platform::kRegistryCurrentUser), 0u);
    RegistryHandle created = RegistryCreateKey("a\\b", platform::kRegistryCurrentUser, 0);
    EXPECT_NE(created, 0u);
    // Names match without regard to case. Both handles are closed separately below.
    RegistryHandle opened = RegistryOpenKey("A\\B", platform::kRegistryCurrentUser);
    EXPECT_NE(opened, 0u);
    platform::RegistryClose(created);
    platform::RegistryClose(opened);
    platform::SetRegistryFolderOverride("");
}

} // namespace
