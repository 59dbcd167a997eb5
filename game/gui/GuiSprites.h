#pragma once
// The in-game GUI's sprite set: 277 sprites addressed by index 0-276, named
// by a static table of rows {index, name, kind} and held at run time as a
// block of 277 resource references, entry i for index i. A row of kind 0 is
// not loaded (indices 115-117, which the in-game interface fills itself).
#include <cstdint>

#include "game/world/ResourceReference.h"

class CEngineInterface;

inline constexpr int32_t kGuiSpriteCount = 277;

struct GuiSpriteRow {
    int32_t Index = 0;
    char Name[64] = {};
    uint8_t Kind = 0;            // the engine resource kind; 0 not loaded
};

// The rows in table order (index 109 stands before 108).
const GuiSpriteRow* GetGuiSpriteRows();

// The block of the set: entry i for index i.
struct GuiSpriteSet {
    ResourceReference Entries[kGuiSpriteCount];
};

// Allocates the block, clears it, stores it through out, then loads the rows
// in table order through the engine (name, kind, 0x80000, handle, 1, 0); the
// first row that fails ends the loading with 0, the entries loaded before it
// kept. 1 when every row loaded. The caller frees the block with
// FreeGuiSprites.
int32_t LoadGuiSprites(GuiSpriteSet** out, CEngineInterface* engine);
void FreeGuiSprites(GuiSpriteSet* set);
