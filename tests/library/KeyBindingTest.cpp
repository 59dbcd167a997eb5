/*
 * Checks how a key is bound to an action slot and how the binding is turned into text. Callers
 * name an action twice, by its position in the displayed list and by its slot in KeyTable, and
 * PositionOf supplies the first from the second. BindKey changes the table or refuses with 0,
 * while the name and modifier calls leave their text in one shared buffer. The fixture puts a
 * small text source in place of the real one for the length of each test.
 */
#include "library/KeyBinding.h"

#include <gtest/gtest.h>

#include <string>

#include "SettingsTestSupport.h"
#include "library/PlayerSettings.h"

namespace {

const char kPlayerGroup[] = "Configuration\\Player";

// The list position of a slot.
int32_t PositionOf(int32_t slot)
{
    // The list is not in slot order, so the position is found by searching through GetKeyActionId.
    for (int32_t position = 0; position < kKeyActionCount; ++position)
        if (CPlayerSettings::GetKeyActionId(position) == slot)
            return position;
    return -1;
}

std::u16string Buffer()
{
    // The copy keeps its text when a later call overwrites the shared buffer.
    return std::u16string(GetKeyTextBuffer());
}

class KeyBindingTest : public SettingsTestBase {
protected:
    void SetUp() override
    {
        SettingsTestBase::SetUp();
        // Only the texts these tests expect are given; other ids get null. The source outlives the
        // fixture unless TearDown clears it.
        SetKeyTextSource([](uint32_t id) -> const char* {
            switch (id) {
            case 1189: return "Ctrl";
            case 1192: return "Shift";
            case 1195: return "Alt";
            case 1705: return "G";
            default: return nullptr;
            }
        });
    }
    void TearDown() override
    {
        SetKeyTextSource(nullptr);
        SettingsTestBase::TearDown();
    }
};

TEST_F(KeyBindingTest, ActionList)
{
    EXPECT_EQ(CPlayerSettings::GetKeyActionId(0), 1);
    EXPECT_EQ(CPlayerSettings::GetKeyActionId(26), 27);
    // The checked ends fit three runs: positions 0 to 26 give slots 1 to 27, 27 to 32 give 58 to
    // 63, and 33 to 62 go back to 28 to 57. Position 63 is past the end and gives 0.
    EXPECT_EQ(CPlayerSettings::GetKeyActionId(27), 58);
    EXPECT_EQ(CPlayerSettings::GetKeyActionId(32), 63);
    EXPECT_EQ(CPlayerSettings::GetKeyActionId(33), 28);
    EXPECT_EQ(CPlayerSettings::GetKeyActionId(62), 57);
    EXPECT_EQ(CPlayerSettings::GetKeyActionId(63), 0);
    EXPECT_EQ(CPlayerSettings::GetKeyActionTextId(0), 1748);
    EXPECT_EQ(CPlayerSettings::GetKeyActionTextId(4), 1732);
    EXPECT_EQ(CPlayerSettings::GetKeyActionTextId(13), 124);
    EXPECT_EQ(CPlayerSettings::GetKeyActionTextId(32), 2848);
    EXPECT_EQ(CPlayerSettings::GetKeyActionTextId(62), 1269);
    EXPECT_EQ(CPlayerSettings::GetKeyActionTextId(-1), 0);
}

TEST_F(KeyBindingTest, BindingDisplacesTheSameKeyAndModifiers)
{
    CPlayerSettings player;
    ASSERT_EQ(player.KeyTable[13].Key, 34u);
    ASSERT_EQ(player.KeyTable[13].Modifiers, kKeyModifierCtrl);
    ASSERT_EQ(player.KeyTable[38].Key, 34u);
    EXPECT_EQ(player.BindKey(PositionOf(40), 40, 34, kKeyModifierCtrl), 1);
    EXPECT_EQ(player.KeyTable[40].Key, 34u);
    EXPECT_EQ(player.KeyTable[40].Modifiers, kKeyModifierCtrl);
    EXPECT_EQ(player.KeyTable[13].Key, 0u);     // Ctrl+G moved
    EXPECT_EQ(player.KeyTable[13].Modifiers, 0u);
    EXPECT_EQ(player.KeyTable[38].Key, 34u);    // plain G stays

    // Refusals: modifiers on slots 16 to 19, a modifier key, all three modifiers.
    EXPECT_EQ(player.BindKey(PositionOf(16), 16, 30, kKeyModifierShift), 0);
    EXPECT_EQ(player.BindKey(PositionOf(3), 3, 56, 0), 0);
    EXPECT_EQ(player.BindKey(PositionOf(3), 3, 30, 7), 0);
    // Slot 99 does not belong to the position passed with it, and the table has only slots 0 to
    // 63.
    EXPECT_EQ(player.BindKey(PositionOf(3), 99, 30, 0), 0);
    EXPECT_EQ(player.KeyTable[3].Key, 57u);
}

TEST_F(KeyBindingTest, CtrlAndShiftPairs)
{
    CPlayerSettings player;
    // Slots 20 and 21 share Ctrl and Shift between them: the modifier picks the key for the named
    // slot, the partner gets the other, and key 30 is ignored. Slots 4 and 5 behave alike, so
    // exactly one of the two modifiers is needed.
    EXPECT_EQ(player.BindKey(PositionOf(20), 20, 30, kKeyModifierShift), 1);
    EXPECT_EQ(player.KeyTable[20].Key, 42u);
    EXPECT_EQ(player.KeyTable[21].Key, 29u);
    EXPECT_EQ(player.KeyTable[21].Modifiers, 0u);
    EXPECT_EQ(player.BindKey(PositionOf(5), 5, 30, kKeyModifierCtrl), 1);
    EXPECT_EQ(player.KeyTable[5].Key, 29u);
    EXPECT_EQ(player.KeyTable[4].Key, 42u);
    EXPECT_EQ(player.BindKey(PositionOf(4), 4, 30, kKeyModifierCtrl | kKeyModifierShift), 0);
    EXPECT_EQ(player.BindKey(PositionOf(4), 4, 30, 0), 0);
}

TEST_F(KeyBindingTest, UnnamedKeyWritesTheTableAndIsRefused)
{
    CPlayerSettings player;
    player.SetDefaults();
    player.KeyTable[7] = KeyBinding{30, 0}; // a change only in memory so far
    // Key 84 has no name and 300 is beyond the 256 key codes. Both are refused, yet the table in
    // memory is still written out, which the changed slot 7 shows.
    EXPECT_EQ(player.BindKey(PositionOf(9), 9, 84, 0), 0);
    EXPECT_EQ(player.BindKey(PositionOf(9), 9, 300, 0), 0);
    QvRegistryKey key;
    ASSERT_TRUE(OpenUserKey(kPlayerGroup, key));
    uint8_t stored[kKeyTableBytes] = {};
    ASSERT_EQ(key.ReadValue("Key Table", stored, sizeof stored), 0);
    // A slot takes 8 bytes with the key's low byte first, so slot 7 begins at byte 56.
    EXPECT_EQ(stored[7 * 8], 30);
}

TEST_F(KeyBindingTest, NamesAndModifierTexts)
{
    CPlayerSettings player;
    const int32_t ctrlG = PositionOf(13);
    EXPECT_EQ(player.GetKeyName(ctrlG), 1);
    EXPECT_EQ(Buffer(), u"G");
    EXPECT_EQ(player.GetKeyModifierText(ctrlG), 1);
    EXPECT_EQ(Buffer(), u"Ctrl");

    // The text order is fixed as Ctrl, Alt, Shift, whatever order the flags are combined in.
    player.KeyTable[13].Modifiers = kKeyModifierShift | kKeyModifierCtrl | kKeyModifierAlt;
    EXPECT_EQ(player.GetKeyModifierText(ctrlG), 1);
    EXPECT_EQ(Buffer(), u"Ctrl+Alt+Shift");
    player.KeyTable[13].Modifiers = kKeyModifierShift | kKeyModifierCtrl;
    EXPECT_EQ(player.GetKeyModifierText(ctrlG), 1);
    EXPECT_EQ(Buffer(), u"Ctrl+Shift");

    // No modifier: 0 and the buffer untouched.
    EXPECT_EQ(player.GetKeyModifierText(PositionOf(38)), 0);
    EXPECT_EQ(Buffer(), u"Ctrl+Shift");

    // A name given as a single character (a negative entry).
    player.KeyNames[34] = -int32_t(u'g');
    EXPECT_EQ(player.GetKeyName(ctrlG), 1);
    EXPECT_EQ(Buffer(), u"g");
    // Unlike the modifier text, the name of an unbound slot answers 1 and empties the buffer.
    player.KeyTable[13] = KeyBinding{};
    EXPECT_EQ(player.GetKeyName(ctrlG), 1);
    EXPECT_EQ(Buffer(), u"");
}

} // namespace
