/*
 * Maps rows of an options list to slots of the player's binding table, changes a slot's key and
 * builds the wide texts that show it. A row position goes through kActions to a slot of KeyTable,
 * and the scan code held there picks an entry of KeyNames. Both text methods write into one shared
 * buffer, so the text must be used or copied before the next one is asked for.
 */
#include "library/KeyBinding.h"

#include <cstring>

#include "library/PlayerSettings.h"
#include "library/TextConvert.h"
#include "library/TextSystem.h"

namespace {

struct KeyAction {
    int32_t slot;
    int32_t textId;
};

// In the order the options screens list them: slots 1 to 27, 58 to 63,
// then 28 to 57.
constexpr KeyAction kActions[kKeyActionCount] = {
    {1, 1748}, {2, 1729}, {3, 2044}, {4, 1730}, {5, 1732}, {6, 1733}, {7, 1734}, {8, 1735}, {9, 1736},
    {10, 1737}, {11, 1738}, {12, 1739}, {13, 1740}, {14, 124}, {15, 125}, {16, 118}, {17, 119}, {18, 106},
    {19, 107}, {20, 120}, {21, 121}, {22, 122}, {23, 123}, {24, 1727}, {25, 1728}, {26, 1744}, {27, 2831},
    {58, 2830}, {59, 2832}, {60, 2833}, {61, 2834}, {62, 2835}, {63, 2848},
    {28, 1749}, {29, 1750}, {30, 1741}, {31, 1742}, {32, 1743}, {33, 1486}, {34, 1487}, {35, 1488},
    {36, 1751}, {37, 126}, {38, 1745}, {39, 1298}, {40, 1752}, {41, 533}, {42, 1299}, {43, 1746},
    {44, 1747}, {45, 1761}, {46, 1762}, {47, 1757}, {48, 1758}, {49, 1756}, {50, 1755}, {51, 1759},
    {52, 1760}, {53, 1763}, {54, 1764}, {55, 1753}, {56, 1754}, {57, 1269},
};

constexpr uint32_t kModifierBits = kKeyModifierShift | kKeyModifierCtrl | kKeyModifierAlt;
constexpr uint32_t kLeftShift = 42, kRightShift = 54, kLeftCtrl = 29, kRightCtrl = 157, kLeftAlt = 56,
                   kRightAlt = 184;

char16_t g_buffer[kKeyTextBufferSize];
KeyTextSource g_textSource;

bool IsModifierKey(uint32_t scanCode)
{
    return scanCode == kLeftShift || scanCode == kRightShift || scanCode == kLeftCtrl || scanCode == kRightCtrl ||
        scanCode == kLeftAlt || scanCode == kRightAlt;
}

// The wide name of a scan code appended at length; the new length.
size_t AppendKeyName(const CPlayerSettings& player, uint32_t scanCode, size_t length)
{
    // Refusing to start at 511 or later keeps the last of the 512 places for the terminator.
    if (scanCode >= uint32_t(kKeyNameCount) || length >= size_t(kKeyTextBufferSize) - 1)
        return length;
    const int32_t entry = player.KeyNames[scanCode];
    char16_t* out = g_buffer + length;
    const size_t room = size_t(kKeyTextBufferSize) - length;
    if (entry < 1) {
        // The single character whose code is the negated entry (none for 0).
        if (entry < 0 && room > 1) {
            // An entry of -61, which the fixed names list holds for '=', becomes character 61.
            out[0] = char16_t(-entry);
            out[1] = 0;
            return length + 1;
        }
        return length;
    }
    const char* text = g_textSource ? g_textSource(uint32_t(entry)) : GetText(uint32_t(entry));
    if (!text)
        return length;
    if (!TextToWide(text, out, room))
        NarrowToWide(text, out, int(room));
    // The new length comes from scanning what the converter wrote, and the scan stops at the room
    // left even if no terminator is met.
    size_t added = 0;
    while (added < room && out[added])
        ++added;
    return length + added;
}

} // namespace

void SetKeyTextSource(KeyTextSource source)
{
    g_textSource = std::move(source);
}

const char16_t* GetKeyTextBuffer()
{
    return g_buffer;
}

int32_t CPlayerSettings::GetKeyActionId(int32_t position)
{
    return position >= 0 && position < kKeyActionCount ? kActions[position].slot : 0;
}

int32_t CPlayerSettings::GetKeyActionTextId(int32_t position)
{
    return position >= 0 && position < kKeyActionCount ? kActions[position].textId : 0;
}

int32_t CPlayerSettings::BindKey(int32_t position, int32_t slot, uint32_t scanCode, uint32_t modifiers)
{
    if (slot < 1 || slot >= kKeyTableSlots)
        return 0;
    if (scanCode >= uint32_t(kKeyNameCount) || KeyNames[scanCode] == 0) {
        WriteKeyTable();
        return 0;
    }
    // Slots 16 to 19 take plain keys only. The unmasked modifiers are tested, so even a bit
    // outside kModifierBits refuses the binding.
    if (slot >= 16 && slot <= 19 && modifiers != 0)
        return 0;
    if (slot == 4 || slot == 5 || slot == 20 || slot == 21) {
        // A pair that holds one Ctrl key and one Shift key.
        const int32_t partner = (slot == 4 || slot == 20) ? slot + 1 : slot - 1;
        const bool shift = (modifiers & kKeyModifierShift) != 0;
        const bool ctrl = (modifiers & kKeyModifierCtrl) != 0;
        // Exactly one of Shift and Ctrl must be given, and it alone picks the key. Slot 5 with
        // Ctrl puts key 29 in slot 5 and key 42 in slot 4, so the two halves cannot share a key.
        if (shift == ctrl)
            return 0;
        KeyTable[slot] = KeyBinding{shift ? kLeftShift : kLeftCtrl, 0};
        KeyTable[partner] = KeyBinding{shift ? kLeftCtrl : kLeftShift, 0};
        return 1;
    }
    if (IsModifierKey(scanCode))
        return 0;
    const uint32_t wanted = modifiers & kModifierBits;
    if (wanted == kModifierBits)
        return 0;
    // The first other row with the same key and modifiers loses its binding. From the default
    // bindings, giving Ctrl and key 34 to slot 57 unbinds slot 13, while key 34 alone would unbind
    // slot 38.
    for (int32_t i = 0; i < kKeyActionCount; ++i) {
        if (i == position)
            continue;
        KeyBinding& other = KeyTable[kActions[i].slot];
        if (other.Key == scanCode && (other.Modifiers & kModifierBits) == wanted) {
            other = KeyBinding{};
            break;
        }
    }
    KeyTable[slot] = KeyBinding{scanCode, wanted};
    return 1;
}

// Answers 1 even for a position out of range, with an empty text in the buffer.
int32_t CPlayerSettings::GetKeyName(int32_t position) const
{
    g_buffer[0] = 0;
    const int32_t slot = GetKeyActionId(position);
    if (slot > 0)
        AppendKeyName(*this, KeyTable[slot].Key, 0);
    return 1;
}

// Answers 0 for a bad position or a binding without modifiers and leaves the buffer as it was, so
// read the buffer only after a 1.
int32_t CPlayerSettings::GetKeyModifierText(int32_t position) const
{
    const int32_t slot = GetKeyActionId(position);
    if (slot <= 0)
        return 0;
    const uint32_t modifiers = KeyTable[slot].Modifiers & kModifierBits;
    if (!modifiers)
        return 0;
    g_buffer[0] = 0;
    size_t length = 0;
    const struct {
        uint32_t bit;
        uint32_t scanCode;
    } order[] = {{kKeyModifierCtrl, kLeftCtrl}, {kKeyModifierAlt, kLeftAlt}, {kKeyModifierShift, kLeftShift}};
    // The array fixes the order, not the bit values: modifiers 3 gives the Ctrl name, a plus sign,
    // then the Shift name.
    for (const auto& modifier : order) {
        if (!(modifiers & modifier.bit))
            continue;
        if (length > 0 && length < size_t(kKeyTextBufferSize) - 1) {
            g_buffer[length++] = u'+';
            g_buffer[length] = 0;
        }
        length = AppendKeyName(*this, modifier.scanCode, length);
    }
    return 1;
}
