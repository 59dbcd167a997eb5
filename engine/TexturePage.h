#pragma once
// What the render queue and the vertex pipeline need of texture levels and
// texture pages: a level's drawn level, the page holding it and its place in
// that page; a page's list of this frame's render batches and its image.
// The texture system fills these in; until it places levels, a level that
// names itself as drawn and has no page draws with no texture.
#include <cstdint>

#include "platform/Device3D.h"

struct RenderBatch;

struct CTexturePage {
    // This frame's render batches whose first page this is, newest first
    // (filled and cleared by the batch builder).
    RenderBatch* BatchHead = nullptr;
    // Software pages: 256 x 256 texels of ARGB, rows of 256 texels.
    const uint32_t* SoftwareTexels = nullptr;
    // Direct3D pages: the device's texture.
    platform::Device3DTexture DeviceTexture = 0;
};

struct CTextureLevel {
    CTexturePage* Page = nullptr;
    // The level of this chain actually placed this frame (itself until the
    // texture system places another).
    CTextureLevel* DrawnLevel = this;
    // Place in the page: page coordinate = level coordinate x scale + offset.
    float UScale = 1.0f;
    float VScale = 1.0f;
    float UOffset = 0.0f;
    float VOffset = 0.0f;

    CTextureLevel() = default;
    CTextureLevel(const CTextureLevel&) = delete;
    CTextureLevel& operator=(const CTextureLevel&) = delete;
};

// The page a level draws from this frame (none for no level).
inline CTexturePage* DrawnPage(const CTextureLevel* level)
{
    return level && level->DrawnLevel ? level->DrawnLevel->Page : nullptr;
}

// The texture system's side of a frame: flag a level as drawn (bit 0 of
// flags: bilinear, a half-texel inset), place every flagged level before the
// batches are built. They place nothing until the texture pages exist.
CTextureLevel* UseTextureLevel(CTextureLevel* level, uint32_t flags);
void PlaceFrameTextures();
// Opens the texture system on a device at set-up (1), and resets it.
int32_t OpenTextureSystem();
void ResetTexturePages();
