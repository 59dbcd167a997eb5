#pragma once
// The key-binding operations of the options screens over the player's
// binding table: the action list (the order in which the screens list the
// 63 bindable actions), binding a key with the rule that displaces an older
// binding, and the texts that name a binding.
#include <cstdint>
#include <functional>

class CPlayerSettings;

inline constexpr int32_t kKeyActionCount = 63;
inline constexpr int32_t kKeyTextBufferSize = 512; // wide characters

// The slot of the action at a list position (0..62), 0 outside the list;
// the text id of its name, 0 outside the list.
int32_t GetKeyActionId(int32_t position);
int32_t GetKeyActionTextId(int32_t position);

// Binds scanCode with modifiers (1 Shift, 2 Ctrl, 4 Alt) to slot for the
// action at position; 1 when bound, 0 when refused. A key without a name
// makes it write the current table and refuse.
int32_t BindKey(CPlayerSettings& player, int32_t position, int32_t slot, uint32_t scanCode, uint32_t modifiers);

// Puts the name of the key bound to the action into the shared buffer; 1.
int32_t GetKeyName(const CPlayerSettings& player, int32_t position);
// 0 when the binding has no modifier (the buffer is untouched); else 1 with
// the modifier keys' names in the order Ctrl, Alt, Shift joined by "+".
int32_t GetKeyModifierText(const CPlayerSettings& player, int32_t position);
// The shared buffer the two write into.
const char16_t* GetKeyTextBuffer();

// Where the texts of key names come from: the text system's main table
// unless a test installs another source. An empty function restores it.
using KeyTextSource = std::function<const char*(uint32_t textId)>;
void SetKeyTextSource(KeyTextSource source);
