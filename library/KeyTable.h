#pragma once
// The player's key bindings as data: the 64-slot binding table with its
// 512-byte stored form, the default bindings, and the names table that maps
// a keyboard scan code to the text id of the key's name.
//
// Keys are DirectInput keyboard scan codes (0 = unbound); modifier bits are
// 1 Shift, 2 Ctrl, 4 Alt.
#include <cstdint>
#include <functional>

inline constexpr int kKeyTableSlots = 64;         // slot 0 unused, 1 to 63 bindable
inline constexpr int kKeyTableBytes = 512;        // 64 x (32-bit key, 32-bit modifiers)
inline constexpr int kKeyNameCount = 256;         // one entry per scan code
inline constexpr int kKeyNameListLength = 119;    // pairs of the fixed list, the end marker included

inline constexpr uint32_t kKeyModifierShift = 1;
inline constexpr uint32_t kKeyModifierCtrl = 2;
inline constexpr uint32_t kKeyModifierAlt = 4;

// The slot whose default key differs on a Japanese keyboard: "=" (13)
// there becomes the circumflex key (144).
inline constexpr int kKeySlotEquals = 28;
inline constexpr uint32_t kScanCodeEquals = 13;
inline constexpr uint32_t kScanCodeCircumflex = 144;

struct KeyBinding {
    uint32_t Key = 0;        // scan code, 0 = unbound
    uint32_t Modifiers = 0;  // kKeyModifier* bits
};

// One pair of the fixed names list: a scan code and the text id of its
// name. A text id below 1 stands for the single character whose code is
// the negated id.
struct KeyNameEntry {
    uint32_t ScanCode;
    int32_t TextId;
};

// The fixed names list, kKeyNameListLength pairs ending with scan code 0.
const KeyNameEntry* KeyNameList();

// Fills names (kKeyNameCount entries) from the fixed list; every scan code
// the list does not name gets 0 (no name: such a key cannot be bound).
void FillKeyNames(int32_t* names);

// Clears the table (kKeyTableSlots entries) and sets the default bindings;
// on a Japanese keyboard slot 28 takes the circumflex key.
void SetDefaultKeyBindings(KeyBinding* table, bool japaneseKeyboard);

// The stored form: each slot's key, then its modifiers, 32 bits each,
// little-endian, slot 0 first.
void EncodeKeyTable(const KeyBinding* table, uint8_t* bytes);
// Reads the stored form back. A key of kKeyNameCount or above names no key
// the names table can hold, so the slot loads as unbound (key and modifiers
// 0). Returns the number of slots so unbound.
int DecodeKeyTable(const uint8_t* bytes, KeyBinding* table);

// The keyboard, as the system reports it: type 4 is the standard enhanced
// keyboard. A Japanese keyboard is type 7 with subtype 2, or a subtype whose
// second byte is 13.
struct KeyboardType {
    int32_t Type = 4;
    int32_t SubType = 0;
};
bool IsJapaneseKeyboard(const KeyboardType& keyboard);

// Where the keyboard type comes from. This build always reports the
// standard keyboard; tests install another answer. An empty function
// restores the standard answer.
using KeyboardTypeSource = std::function<KeyboardType()>;
void SetKeyboardTypeSource(KeyboardTypeSource source);
KeyboardType GetKeyboardTypeNow();
