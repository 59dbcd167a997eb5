/*
 * Checks the names of the keys, the default bindings and the stored form of the binding table. The
 * first tests call the table functions directly on local arrays. The fixture tests then take the
 * same table through whole settings runs: a run loads the stored bytes, hands the settings to the
 * test and writes the table back at exit. A plain first run therefore comes before any edit of the
 * stored bytes, since it puts a complete table there.
 */
#include "library/KeyTable.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "PlayerSettingsTestSupport.h"

namespace {

const char kPlayerKey[] = "Configuration\\Player";

TEST(KeyTable, NamesListHoldsEveryNamedKeyOnce)
{
    const KeyNameEntry* list = KeyNameList();
    std::set<uint32_t> codes;
    for (int i = 0; i < kKeyNameListLength - 1; ++i) {
        EXPECT_NE(list[i].ScanCode, 0u) << i;
        EXPECT_LT(list[i].ScanCode, 256u) << i;
        EXPECT_NE(list[i].TextId, 0) << list[i].ScanCode;
        codes.insert(list[i].ScanCode);
    }
    // A set drops repeats, so an equal count proves that no scan code is listed twice. The last
    // entry is the terminator with code 0 and is left out.
    EXPECT_EQ(codes.size(), static_cast<size_t>(kKeyNameListLength - 1));
    EXPECT_EQ(list[kKeyNameListLength - 1].ScanCode, 0u);
}

TEST(KeyTable, NamesOfTheKeys)
{
    // The array starts uninitialised, so the zeros expected for unnamed codes such as 84 must be
    // written by FillKeyNames. A positive entry is a text id, a negative one is a character with
    // its sign changed.
    int32_t names[kKeyNameCount];
    FillKeyNames(names);
    struct Case {
        uint32_t code;
        int32_t textId;
    } cases[] = {
        {11, 1689}, {2, 1690}, {10, 1698},                 // 0, 1, 9
        {30, 1699}, {48, 1700}, {44, 1724}, {16, 1715},     // A, B, Z, Q
        {52, 1725}, {51, 1726},                             // full stop, comma
        {59, 1226}, {68, 1235}, {87, 1236}, {88, 1237},     // F1, F10, F11, F12
        {29, 1189}, {157, 1189}, {42, 1192}, {54, 1192}, {56, 1195}, {184, 1195},
        {57, 1198}, {28, 1199}, {15, 1200}, {58, 1201}, {14, 1202}, {1, 1242},
        {200, 1238}, {208, 1239}, {203, 1240}, {205, 1241},
        {13, -'='}, {43, -'\\'},
        {84, 0}, {0, 0}, {255, 0}, {86, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names[c.code], c.textId) << c.code;
    // The Japanese keys and F13 to F15 take 2849 to 2865, one each.
    std::set<int32_t> ids;
    for (uint32_t code : {112u, 121u, 123u, 125u, 141u, 144u, 145u, 146u, 147u, 148u, 149u, 150u, 151u, 179u,
             100u, 101u, 102u})
        ids.insert(names[code]);
    // From 2849 to 2865 there are 17 numbers, so 17 distinct ids with these two ends leave no gap.
    ASSERT_EQ(ids.size(), 17u);
    EXPECT_EQ(*ids.begin(), 2849);
    EXPECT_EQ(*ids.rbegin(), 2865);
}

TEST(KeyTable, DefaultBindings)
{
    KeyBinding table[kKeyTableSlots];
    // Slot 0 has no default key, and the junk put here shows that it is cleared and not just
    // skipped.
    table[0] = KeyBinding{99, 99};
    SetDefaultKeyBindings(table, false);
    struct Case {
        int slot;
        uint32_t key;
        uint32_t modifiers;
    } cases[] = {
        {0, 0, 0}, {1, 210, 0}, {5, 54, 0}, {6, 2, 0}, {12, 8, 0}, {13, 34, 2}, {19, 205, 0}, {21, 42, 0},
        {25, 183, 0}, {27, 15, 0}, {28, 13, 0}, {29, 12, 0}, {35, 64, 0}, {38, 34, 0}, {44, 44, 0},
        {45, 52, 1}, {46, 51, 1}, {47, 199, 2}, {54, 51, 2}, {57, 19, 2}, {58, 30, 4}, {62, 5, 4}, {63, 25, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(table[c.slot].Key, c.key) << c.slot;
        EXPECT_EQ(table[c.slot].Modifiers, c.modifiers) << c.slot;
    }
    for (int slot = 1; slot < kKeyTableSlots; ++slot)
        EXPECT_NE(table[slot].Key, 0u) << slot;
    // The second argument selects the Japanese layout, which moves slot 28 from key 13 to key 144.
    SetDefaultKeyBindings(table, true);
    EXPECT_EQ(table[28].Key, 144u);
}

TEST(KeyTable, JapaneseKeyboard)
{
    // Both numbers count: type 7 needs subtype 2 or one of the 0x0D00 kind, and the same subtypes
    // under type 4 do not qualify.
    struct Case {
        int32_t type, subType;
        bool japanese;
    } cases[] = {{4, 0, false}, {7, 2, true}, {7, 0x0D00, true}, {7, 0x0D05, true}, {7, 0, false},
        {7, 3, false}, {4, 2, false}, {4, 0x0D00, false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsJapaneseKeyboard(KeyboardType{c.type, c.subType}), c.japanese) << c.type << " " << c.subType;
    EXPECT_FALSE(IsJapaneseKeyboard(GetKeyboardTypeNow()));
}

// The stored form is each slot's key then modifiers, little-endian; a key
// of 256 or more loads as unbound.
TEST(KeyTable, StoredFormAndDamagedEntries)
{
    KeyBinding table[kKeyTableSlots];
    SetDefaultKeyBindings(table, false);
    uint8_t bytes[kKeyTableBytes];
    EncodeKeyTable(table, bytes);
    // Slot 13 starts at byte 13 * 8 = 104, with its key there and its modifiers four bytes on, at
    // 108.
    EXPECT_EQ(bytes[13 * 8 + 0], 34);
    EXPECT_EQ(bytes[13 * 8 + 4], 2);
    EXPECT_EQ(bytes[1 * 8 + 0], 210);

    KeyBinding back[kKeyTableSlots];
    EXPECT_EQ(DecodeKeyTable(bytes, back), 0);
    for (int i = 0; i < kKeyTableSlots; ++i) {
        EXPECT_EQ(back[i].Key, table[i].Key);
        EXPECT_EQ(back[i].Modifiers, table[i].Modifiers);
    }

    // The second byte counts 256s, so the key becomes 57 + 256 = 313. A decoder that looked at the
    // low byte alone would still see 57.
    bytes[3 * 8 + 1] = 1;                 // slot 3: 57 + 256
    for (int i = 0; i < 4; ++i)
        bytes[9 * 8 + i] = 0xFF;          // slot 9: 0xFFFFFFFF
    bytes[10 * 8 + 0] = 255;              // slot 10: 255 still names a table entry
    // The result is the number of slots that had to be unbound, here 3 and 9. Slot 10 is not
    // counted, as 255 is the highest valid key.
    EXPECT_EQ(DecodeKeyTable(bytes, back), 2);
    EXPECT_EQ(back[3].Key, 0u);
    EXPECT_EQ(back[3].Modifiers, 0u);
    EXPECT_EQ(back[9].Key, 0u);
    EXPECT_EQ(back[10].Key, 255u);
    EXPECT_EQ(back[13].Key, 34u);
}

class KeyTableSettingsTest : public PlayerSettingsTestBase {};

TEST_F(KeyTableSettingsTest, DamagedStoredTableLoadsWithThoseSlotsUnbound)
{
    // This run only leaves the default table in the registry, 64 slots of 8 bytes, for the edits
    // below.
    Run([](CSettings&) {});
    std::vector<uint8_t> stored = StoredBytes(kPlayerKey, "Key Table");
    ASSERT_EQ(stored.size(), 512u);
    stored[5 * 8 + 1] = 0x01;            // slot 5: 54 + 256
    // Byte 3 is the top byte of the key, so 0x80 makes it at least 0x80000000.
    stored[40 * 8 + 3] = 0x80;           // slot 40: far out of range
    stored[7 * 8 + 0] = 99;              // slot 7: a key in range, kept
    StoreBytes(kPlayerKey, "Key Table", kRaw, stored);
    Run([&](CSettings& s) {
        const CPlayerSettings& p = s.Player;
        EXPECT_EQ(p.KeyTable[5].Key, 0u);
        EXPECT_EQ(p.KeyTable[40].Key, 0u);
        EXPECT_EQ(p.KeyTable[7].Key, 99u);
        EXPECT_EQ(p.KeyTable[13].Key, 34u);
        // The key names are filled in as well when the stored table is damaged.
        EXPECT_EQ(p.KeyNames[1], 1242);
    });
    // The repaired table reaches the registry at exit.
    stored = StoredBytes(kPlayerKey, "Key Table");
    EXPECT_EQ(Le32At(stored, 5 * 8), 0u);
    EXPECT_EQ(Le32At(stored, 40 * 8), 0u);
    EXPECT_EQ(Le32At(stored, 7 * 8), 99u);
}

// A short table fills the front; the rest keeps the constructor's
// bindings. A table longer than 512 bytes cannot be read: the defaults.
TEST_F(KeyTableSettingsTest, ShortAndLongStoredTables)
{
    Run([](CSettings&) {});
    std::vector<uint32_t> front;
    for (int slot = 0; slot < 3; ++slot) {
        // The front holds three slots, 24 bytes in all, with keys 0, 71 and 72. Slot 3 is the
        // first to keep its default, 57.
        front.push_back(slot == 0 ? 0 : 70 + slot);
        front.push_back(0);
    }
    StoreBytes(kPlayerKey, "Key Table", kRaw, Le32Bytes(front));
    Run([&](CSettings& s) {
        EXPECT_EQ(s.Player.KeyTable[1].Key, 71u);
        EXPECT_EQ(s.Player.KeyTable[2].Key, 72u);
        EXPECT_EQ(s.Player.KeyTable[3].Key, 57u);
        EXPECT_EQ(s.Player.KeyTable[63].Key, 25u);
    });
    // If these bytes were decoded, each key would be 0x03030303 and load as unbound. Keys 210 and
    // 82 show that the defaults are used instead.
    StoreBytes(kPlayerKey, "Key Table", kRaw, std::vector<uint8_t>(600, 3));
    Run([&](CSettings& s) {
        EXPECT_EQ(s.Player.KeyTable[1].Key, 210u);
        EXPECT_EQ(s.Player.KeyTable[2].Key, 82u);
    });
}

// On a Japanese keyboard slot 28 defaults to the circumflex key, and a
// stored "=" there becomes the circumflex key at load.
TEST_F(KeyTableSettingsTest, SlotTwentyEightOnAJapaneseKeyboard)
{
    Run([](CSettings& s) { EXPECT_EQ(s.Player.KeyTable[28].Key, 13u); });
    EXPECT_EQ(Le32At(StoredBytes(kPlayerKey, "Key Table"), 28 * 8), 13u);
    // The keyboard changes only after 13 has been stored, so the next run has to convert the
    // stored key and not merely pick a default.
    m_keyboard = KeyboardType{7, 2};
    Run([](CSettings& s) { EXPECT_EQ(s.Player.KeyTable[28].Key, 144u); });
    EXPECT_EQ(Le32At(StoredBytes(kPlayerKey, "Key Table"), 28 * 8), 144u);
    CPlayerSettings fresh;
    EXPECT_EQ(fresh.KeyTable[28].Key, 144u);
    m_keyboard = KeyboardType{};
    // The keyboard type is asked for again at this call, so the same object goes back to key 13.
    fresh.SetDefaultKeyTable();
    EXPECT_EQ(fresh.KeyTable[28].Key, 13u);
}

} // namespace
