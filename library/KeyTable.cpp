#include "library/KeyTable.h"

#include <mutex>

#include "library/ByteStream.h"

namespace {

// Names of the keys the options screens can show. Keys sharing a name
// (left and right Shift, Ctrl, Alt) share a text id; punctuation keys
// without a text of their own show their character.
const KeyNameEntry kKeyNames[kKeyNameListLength] = {
    {1, 1242},                    // Escape
    {2, 1690}, {3, 1691}, {4, 1692}, {5, 1693}, {6, 1694},     // digits 1 to 5
    {7, 1695}, {8, 1696}, {9, 1697}, {10, 1698}, {11, 1689},   // digits 6 to 9, 0
    {12, -'-'}, {13, -'='},
    {14, 1202},                   // Backspace
    {15, 1200},                   // Tab
    {16, 1715}, {17, 1721}, {18, 1703}, {19, 1716}, {20, 1718}, // Q W E R T
    {21, 1723}, {22, 1719}, {23, 1707}, {24, 1713}, {25, 1714}, // Y U I O P
    {26, -'['}, {27, -']'},
    {28, 1199},                   // Enter
    {29, 1189},                   // Left Ctrl
    {30, 1699}, {31, 1717}, {32, 1702}, {33, 1704}, {34, 1705}, // A S D F G
    {35, 1706}, {36, 1708}, {37, 1709}, {38, 1710},             // H J K L
    {39, -';'}, {40, -'\''}, {41, -'`'},
    {42, 1192},                   // Left Shift
    {43, -'\\'},
    {44, 1724}, {45, 1722}, {46, 1701}, {47, 1720}, {48, 1700}, // Z X C V B
    {49, 1712}, {50, 1711},                                     // N M
    {51, 1726},                   // comma
    {52, 1725},                   // full stop
    {53, -'/'},
    {54, 1192},                   // Right Shift
    {55, 1218},                   // Numpad *
    {56, 1195},                   // Left Alt
    {57, 1198},                   // Space
    {58, 1201},                   // Caps Lock
    {59, 1226}, {60, 1227}, {61, 1228}, {62, 1229}, {63, 1230}, // F1 to F5
    {64, 1231}, {65, 1232}, {66, 1233}, {67, 1234}, {68, 1235}, // F6 to F10
    {69, 1203},                   // Num Lock
    {70, 1204},                   // Scroll Lock
    {71, 1212}, {72, 1213}, {73, 1214},                         // Numpad 7 8 9
    {74, 1219},                                                 // Numpad -
    {75, 1209}, {76, 1210}, {77, 1211},                         // Numpad 4 5 6
    {78, 1220},                                                 // Numpad +
    {79, 1206}, {80, 1207}, {81, 1208},                         // Numpad 1 2 3
    {82, 1205},                                                 // Numpad 0
    {83, 1215},                                                 // Numpad .
    {87, 1236}, {88, 1237},                                     // F11, F12
    {100, 2863}, {101, 2864}, {102, 2865},                      // F13 to F15
    {112, 2849},                  // Kana
    {121, 2850},                  // Convert
    {123, 2851},                  // No Convert
    {125, 2852},                  // Yen
    {141, 2853},                  // Numpad =
    {144, 2854},                  // Circumflex
    {145, 2855},                  // @
    {146, 2856},                  // :
    {147, 2857},                  // _
    {148, 2858},                  // Kanji
    {149, 2859},                  // Stop
    {150, 2860},                  // AX
    {151, 2861},                  // Unlabeled
    {156, 1216},                  // Numpad Enter
    {157, 1189},                  // Right Ctrl
    {179, 2862},                  // Numpad ,
    {181, 1217},                  // Numpad /
    {183, 1221},                  // Print Screen
    {184, 1195},                  // Right Alt
    {197, 1222},                  // Pause
    {199, 1223},                  // Home
    {200, 1238},                  // Up
    {201, 1243},                  // Page Up
    {203, 1240},                  // Left
    {205, 1241},                  // Right
    {207, 1224},                  // End
    {208, 1239},                  // Down
    {209, 1244},                  // Page Down
    {210, 1225},                  // Insert
    {211, 1245},                  // Delete
    {0, 0},
};

struct DefaultBinding {
    uint8_t Slot;
    uint8_t Key;
    uint8_t Modifiers;
};

const DefaultBinding kDefaultBindings[] = {
    {1, 210, 0}, {2, 82, 0}, {3, 57, 0}, {4, 157, 0}, {5, 54, 0},
    {6, 2, 0}, {7, 3, 0}, {8, 4, 0}, {9, 5, 0}, {10, 6, 0}, {11, 7, 0}, {12, 8, 0},
    {13, 34, kKeyModifierCtrl},
    {14, 199, 0}, {15, 207, 0}, {16, 200, 0}, {17, 208, 0}, {18, 203, 0}, {19, 205, 0},
    {20, 29, 0}, {21, 42, 0},
    {22, 211, 0}, {23, 209, 0}, {24, 1, 0}, {25, 183, 0}, {26, 201, 0}, {27, 15, 0},
    {28, 13, 0}, {29, 12, 0},
    {30, 59, 0}, {31, 60, 0}, {32, 61, 0}, {33, 62, 0}, {34, 63, 0}, {35, 64, 0},
    {36, 30, 0}, {37, 33, 0}, {38, 34, 0}, {39, 35, 0}, {40, 23, 0}, {41, 50, 0},
    {42, 25, 0}, {43, 45, 0}, {44, 44, 0},
    {45, 52, kKeyModifierShift}, {46, 51, kKeyModifierShift},
    {47, 199, kKeyModifierCtrl}, {48, 207, kKeyModifierCtrl}, {49, 210, kKeyModifierCtrl},
    {50, 211, kKeyModifierCtrl}, {51, 201, kKeyModifierCtrl}, {52, 209, kKeyModifierCtrl},
    {53, 52, kKeyModifierCtrl}, {54, 51, kKeyModifierCtrl},
    {55, 38, kKeyModifierCtrl}, {56, 31, kKeyModifierCtrl}, {57, 19, kKeyModifierCtrl},
    {58, 30, kKeyModifierAlt}, {59, 2, kKeyModifierAlt}, {60, 3, kKeyModifierAlt},
    {61, 4, kKeyModifierAlt}, {62, 5, kKeyModifierAlt},
    {63, 25, kKeyModifierCtrl},
};

std::mutex g_keyboardMutex;
KeyboardTypeSource g_keyboardSource;

} // namespace

const KeyNameEntry* KeyNameList()
{
    return kKeyNames;
}

void FillKeyNames(int32_t* names)
{
    if (!names)
        return;
    for (int i = 0; i < kKeyNameCount; ++i)
        names[i] = 0;
    for (const KeyNameEntry* entry = kKeyNames; entry->ScanCode != 0; ++entry)
        names[entry->ScanCode] = entry->TextId;
}

void SetDefaultKeyBindings(KeyBinding* table, bool japaneseKeyboard)
{
    if (!table)
        return;
    for (int i = 0; i < kKeyTableSlots; ++i)
        table[i] = KeyBinding{};
    for (const DefaultBinding& binding : kDefaultBindings)
        table[binding.Slot] = KeyBinding{binding.Key, binding.Modifiers};
    if (japaneseKeyboard)
        table[kKeySlotEquals].Key = kScanCodeCircumflex;
}

void EncodeKeyTable(const KeyBinding* table, uint8_t* bytes)
{
    ByteWriter writer;
    for (int i = 0; i < kKeyTableSlots; ++i) {
        writer.U32(table[i].Key);
        writer.U32(table[i].Modifiers);
    }
    const std::vector<uint8_t>& data = writer.Data();
    for (int i = 0; i < kKeyTableBytes; ++i)
        bytes[i] = data[static_cast<size_t>(i)];
}

int DecodeKeyTable(const uint8_t* bytes, KeyBinding* table)
{
    ByteReader reader(bytes, kKeyTableBytes);
    int unbound = 0;
    for (int i = 0; i < kKeyTableSlots; ++i) {
        KeyBinding binding;
        binding.Key = reader.U32();
        binding.Modifiers = reader.U32();
        if (binding.Key >= static_cast<uint32_t>(kKeyNameCount)) {
            binding = KeyBinding{};
            ++unbound;
        }
        table[i] = binding;
    }
    return unbound;
}

bool IsJapaneseKeyboard(const KeyboardType& keyboard)
{
    return keyboard.Type == 7 && (keyboard.SubType == 2 || ((keyboard.SubType >> 8) & 0xFF) == 13);
}

void SetKeyboardTypeSource(KeyboardTypeSource source)
{
    std::lock_guard<std::mutex> lock(g_keyboardMutex);
    g_keyboardSource = std::move(source);
}

KeyboardType GetKeyboardTypeNow()
{
    KeyboardTypeSource source;
    {
        std::lock_guard<std::mutex> lock(g_keyboardMutex);
        source = g_keyboardSource;
    }
    return source ? source() : KeyboardType{};
}
