#pragma once
// The key-binding operations of the options screens over the player's
// binding table: the action list (the order in which the screens list the
// 63 bindable actions), binding a key with the rule that displaces an older
// binding, and the texts that name a binding.
#include <cstdint>
#include <functional>

inline constexpr int32_t kKeyActionCount = 63;
inline constexpr int32_t kKeyTextBufferSize = 512; // wide characters

// The action list, binding and the key texts are members of the player
// settings (CPlayerSettings::GetKeyActionId, GetKeyActionTextId, BindKey,
// GetKeyName, GetKeyModifierText), which own the binding table.

// The shared buffer GetKeyName and GetKeyModifierText write into.
const char16_t* GetKeyTextBuffer();

// Where the texts of key names come from: the text system's main table
// unless a test installs another source. An empty function restores it.
using KeyTextSource = std::function<const char*(uint32_t textId)>;
void SetKeyTextSource(KeyTextSource source);
