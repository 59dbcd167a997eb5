#pragma once
// Texture pages: square images into which the levels a frame draws are
// packed, so that the renderer binds a page and addresses a level in it
// through a texture-coordinate scale and offset. The Direct3D path keeps
// 128 x 128 device textures (a main set, and a bump set when the device
// offers a bump format); the software path keeps 24 plain 256 x 256 ARGB
// images managed as quad trees of free blocks. Every frame the primitives
// flag the levels they draw (UseTextureLevel); PlaceFrameTextures gives each
// a place, evicting the least valuable pages when room runs out.
#include <cstdint>

#include "engine/EngineTexture.h"
#include "platform/Device3D.h"

struct RenderBatch;
struct CTextureBlock;

struct CTexturePage {
    // This frame's render batches whose first page this is, newest first
    // (filled and cleared by the batch builder).
    RenderBatch* BatchHead = nullptr;
    // Software pages: 256 x 256 texels of ARGB, rows of 256 texels.
    const uint32_t* SoftwareTexels = nullptr;
    // Direct3D pages: the device's texture.
    platform::Device3DTexture DeviceTexture = 0;
    int32_t IsDirect3D = 0;
    CEngineSurfaceBase* Surface = nullptr;
    CTextureLevel* Levels = nullptr;  // placed in this page
    CTexturePage* Previous = nullptr;
    CTexturePage* Next = nullptr;
    CTextureBlock* Root = nullptr;    // software pages
    float Reciprocal = 0.0f;          // 1 / page size
    int32_t Size = 0;

    // Sum of width x height of its levels, x4 for a level used this frame,
    // x2 for one used a frame ago.
    uint32_t GetScore(int32_t frame) const;
    void RemoveLevel(CTextureLevel* level);
};

struct CTextureBlock {
    CTexturePage* Page = nullptr;
    CTextureBlock* Previous = nullptr; // free list
    CTextureBlock* Next = nullptr;
    // Top-left (or top, or left), bottom-left (or bottom), top-right (or
    // right), bottom-right.
    CTextureBlock* Children[4] = {};
    uint16_t Width = 0;
    uint16_t Height = 0;
    uint16_t X = 0;
    uint16_t Y = 0;
    uint8_t Free = 0;
};

inline constexpr int32_t kClassPairs = 25;

// The size class of a side: 0 for 129-256 (and above), 1 for 65-128, 2 for
// 33-64, 3 for 17-32, 4 for 0-16.
int32_t TextureSizeClass(int32_t size);

class CTexturePageSet {
public:
    static constexpr int32_t kPageSize = 128;
    CTexturePageSet() = default;
    ~CTexturePageSet();
    CTexturePageSet(const CTexturePageSet&) = delete;
    CTexturePageSet& operator=(const CTexturePageSet&) = delete;

    bool CreatePages(const EnginePixelFormat* format, int32_t minimum, int32_t maximum);
    void PlaceFrameTextures();
    int32_t ChooseReduction() const;
    void Queue(CTextureLevel* level);
    int32_t PackRegion(CTexturePage* page, int32_t x, int32_t y, int32_t w, int32_t h);
    void GiveUpQueued(CTexturePage* page);
    // Empties every page (levels drawn this frame are queued).
    void EmptyPages();

    const EnginePixelFormat* Format = nullptr;
    CTextureLevel* Used = nullptr;
    CTextureLevel* QueueHeads[kClassPairs] = {};
    CTextureLevel* QueueTails[kClassPairs] = {};
    int32_t QueuedCount = 0;
    CEngineDDSurface* Scratch = nullptr;
    CTexturePage* Pages = nullptr;
    int32_t PageCount = 0;
};

class CSoftwarePageSet {
public:
    static constexpr int32_t kPageSize = 256;
    CSoftwarePageSet() = default;
    ~CSoftwarePageSet();
    CSoftwarePageSet(const CSoftwarePageSet&) = delete;
    CSoftwarePageSet& operator=(const CSoftwarePageSet&) = delete;

    int32_t CreatePages(const EnginePixelFormat* format, int32_t count);
    void PlaceFrameTextures();
    CTextureBlock* FindBlock(int32_t a, int32_t b);
    void PlaceLevel(CTextureLevel* level, CTextureBlock* block);
    void ResetBlock(CTextureBlock* block);
    void EmptyPages();

    CTextureBlock* FreeLists[kClassPairs] = {};
    const EnginePixelFormat* Format = nullptr;
    CTextureLevel* Used = nullptr;
    CTexturePage* Pages = nullptr;
    int32_t PageCount = 0;

private:
    void File(CTextureBlock* block);
    void Unfile(CTextureBlock* block);
    CTextureBlock* MakeChild(CTextureBlock* parent, int32_t slot, int32_t x, int32_t y, int32_t w, int32_t h);
};

// The page sets of the running set-up (null when absent).
CTexturePageSet* GetMainPageSet();
CTexturePageSet* GetBumpPageSet();
CSoftwarePageSet* GetSoftwarePageSet();
// The number advanced at the end of each page set's placement.
int32_t GetTextureFrameCounter();

// The page a level draws from this frame (none for no level).
inline CTexturePage* DrawnPage(const CTextureLevel* level)
{
    return level && level->DrawnLevel ? level->DrawnLevel->Page : nullptr;
}

// Flags a level as drawn this frame (flags bit 0: half-texel inset for its
// chain on the Direct3D path; bit 1: the bump set); answers the level.
CTextureLevel* UseTextureLevel(CTextureLevel* level, uint32_t flags);
void PlaceFrameTextures();
// Opens the texture system on the device of a set-up (pixel formats, page
// sets, texture cache, scratch images): 1, or 0 when the device cannot
// hold textures.
int32_t OpenTextureSystem(platform::Device3D* device, uint32_t stageCount, uint16_t engineFlags, int32_t minimumMip);
void ResetTexturePages();
