#include "engine/TexturePage.h"

// The texture pages are not kept yet: every level draws from the page it
// names (none at first), and opening the system always succeeds.
CTextureLevel* UseTextureLevel(CTextureLevel* level, uint32_t)
{
    return level;
}

void PlaceFrameTextures() {}

int32_t OpenTextureSystem()
{
    return 1;
}

void ResetTexturePages() {}
