#pragma once
// Engine textures: every image the engine draws with, known by its engine
// texture index. A texture has frames; each frame is a chain of up to four
// texture levels of halving size (none below 16 texels on a side). File
// levels load lazily, from the texture cache, else from art, and wait in
// memory compressed; the texture pages take them when a frame draws them.
// Textures live until the texture system closes; under memory pressure the
// images of the least recently used levels are dropped and reloaded later.
#include <cstdint>
#include <vector>

#include "engine/EngineNameTable.h"
#include "engine/EngineSurface.h"
#include "library/gfx/Surface.h"

struct CTexturePage;

// Request flags.
enum : uint32_t {
    kTextureRequestAdditive = 0x1,
    kTextureRequestBlendMask = 0xE,
    kTextureRequestUnlit = 0x10,
    kTextureRequestNotLit = 0x40,
    kTextureRequestCreated = 0x80,
    kTextureRequestNoFilter = 0x100,
    kTextureRequestBump = 0x200,
    kTextureRequestDarken = 0x400,
    kTextureRequestPrescaled = 0x800,
    kTextureRequestAlphaFrames = 0x1000,
    kTextureRequestBumpImage = 0x2000,
    kTextureRequestFiles = 0x4000,
    kTextureRequestSurface = 0x8000,
};

// Kind bits of a level request.
enum : uint32_t {
    kLevelFromFile = 0x1,
    kLevelLoadNow = 0x2,
    kLevelExplicitSize = 0x4,
    kLevelBumpImage = 0x8,
    kLevelFromSurface = 0x10,
};

// Level flags.
enum : uint32_t {
    kLevelMipMask = 0x7,
    kLevelDrawn = 0x8,
    kLevelUsed = 0x10,
    kLevelQueued = 0x20,
    kLevelNoFile = 0x80,
    kLevelHalfTexel = 0x100,
    kLevelLocked = 0x200,
};

inline constexpr int32_t kScratchSide = 128;        // texels of each scratch image's side
inline constexpr int32_t kScratchPitch = 512;       // bytes per scratch row
inline constexpr int32_t kLargestFileLevel = 128;
inline constexpr int32_t kSmallestFileLevel = 16;

struct CTextureRequest {
    int32_t Width = 0;
    int32_t Height = 0;
    const char* Name = nullptr;
    const char* SingleFrame = nullptr;
    const char* BumpName = nullptr;
    const char* const* Frames = nullptr;
    int32_t FrameCount = 0;
    QvSurface Surface;
    uint32_t Flags = 0;
    uint32_t FlagWord = 0;
    float Material = 0.0f;
    float Colour[3] = {};

    void InitSingle(const char* name, const char* frame, uint32_t flags, float colour, uint32_t flagWord);
    void InitFrames(const char* name, const char* const* frames, int32_t count, uint32_t flags, float colour,
                    float material, const char* bumpName, uint32_t flagWord);
    void InitSized(const char* name, const char* frame, int32_t width, int32_t height, uint32_t flags);
};

struct CTextureLevelRequest {
    uint32_t Kind = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    const char* FrameName = nullptr;
    QvSurface Surface;
    uint32_t FlagWord = 0;
};

struct CTextureLevel {
    CEngineSurfaceBase* Surface = nullptr;
    CTexturePage* Page = nullptr;
    CTextureLevel* Next = nullptr;       // level list, least recently used first
    CTextureLevel* Previous = nullptr;
    CTextureLevel* NextUsed = nullptr;   // this frame's used list of its page set
    CTextureLevel* NextInPage = nullptr;
    CTextureLevel* NextMip = nullptr;    // next smaller level of the chain
    // The level of this chain actually placed this frame.
    CTextureLevel* DrawnLevel = this;
    CTextureLevel* NextQueued = nullptr; // placement queue
    int32_t NameIndex = -1;
    // Place in the page: page coordinate = level coordinate x scale + offset;
    // a u scale of 0 is a level without a place.
    float UScale = 1.0f;
    float VScale = 1.0f;
    float UOffset = 0.0f;
    float VOffset = 0.0f;
    uint32_t Kind = 0;
    uint32_t Flags = 0;
    uint16_t Width = 0;   // texels; 16 to 128 for file levels
    uint16_t Height = 0;
    uint16_t X = 0;       // place in the page, texels
    uint16_t Y = 0;
    int32_t Checksum = -1;
    int32_t LastUsedFrame = 0;

    CTextureLevel() = default;
    ~CTextureLevel();
    CTextureLevel(const CTextureLevel&) = delete;
    CTextureLevel& operator=(const CTextureLevel&) = delete;

    int32_t Mip() const { return int32_t(Flags & kLevelMipMask); }
    void Load(int32_t makeChain);
    void LoadFromArt(int32_t makeChain);
    void MakeMipChain();
    void UpdateFromSurface(const QvSurface& surface, bool checkForChange);
    void MakeBlankSurface();
    void DropSurface();
    void SetPagePosition(CTexturePage* page, int32_t x, int32_t y, int32_t pageSize);
};

struct CEngineTexture {
    int32_t Index = 0;
    std::vector<CTextureLevel*> Slots; // frame count x 4
    CTextureLevel* BumpLevel = nullptr;
    uint32_t RenderBits = 0;
    uint32_t RequestFlags = 0;
    int32_t FrameCount = 0;
    float Material = 0.0f;
    float Colour[3] = {};
    CEngineTexture* NextPrescaled = nullptr;
};

// What the texture system keeps between calls.
struct TextureSystemState {
    int32_t SetUp = 0;
    std::vector<CEngineTexture*> Textures;
    CEngineNameTable TextureNames;
    CEngineNameTable LevelNames;      // value: the chain's first level
    CTextureLevel* LevelHead = nullptr;
    CTextureLevel* LevelTail = nullptr;
    int32_t LevelCount = 0;
    CEngineSurface* ScratchA = nullptr;
    CEngineSurface* ScratchB = nullptr;
    int32_t SourceWidth = 0;
    int32_t SourceHeight = 0;
    int32_t ScratchBHoldsResample = 0;
    EnginePixelFormat TextureFormat;
    EnginePixelFormat BumpFormat;
    EnginePixelFormat ScratchFormat;
    int32_t Found4444 = 0;
    int32_t Found8888 = 0;
    int32_t BumpAvailable = 0;
    // The device record of the set-up: the device (null on the software
    // path), texture stages, EngineFlags and the minimum mip level.
    platform::Device3D* Device = nullptr;
    uint32_t StageCount = 1;
    uint16_t EngineFlags = 0;
    int32_t MinimumMip = 0;
    int32_t LastSoftware = -1;        // the path of the previous set-up
};
TextureSystemState& GetTextureSystem();

// Where art comes from (a bitmap by name, borrowed); null restores the
// engine's own (LoadBitmapFile).
using TextureBitmapSource = QvSurface* (*)(const char* name);
void SetTextureBitmapSource(TextureBitmapSource source);

int32_t FindOrCreateTexture(const CTextureRequest& request, int32_t loadNow);
CEngineTexture* GetEngineTexture(int32_t index);
int32_t FindOrCreateTextureLevel(const CTextureLevelRequest& request, int32_t loadNow);
CTextureLevel* GetTextureLevel(int32_t nameIndex);
void LoadTextureLevels(int32_t index, int32_t makeChains);
CTextureLevel* UpdateTextureFromSurface(int32_t index, const QvSurface& surface, bool checkForChange);
CEngineTexture* FindPrescaledTexture(int32_t index, int32_t width, int32_t height);
bool TrimTextureLevels();
int32_t ChooseTextureLevelSlot(const CEngineTexture* texture, float a, float b);
int32_t OnEnumTextureFormat(const platform::DDPixelFormat& format);
void SetTextureCacheFolder(const char* folder);
void CloseTextureSystem();

// Area averaging of 32-bit texels in 16.16 fixed point; pitches in texels.
void ResampleImageBox(const uint32_t* source, int32_t sourceWidth, int32_t sourceHeight, int32_t sourcePitch,
                      uint32_t* target, int32_t targetWidth, int32_t targetHeight, int32_t targetPitch);
// A level's surface made from the scratch image (mode 0 plain, 1
// compressed, 2 bump); null when none can be made.
CEngineSurfaceBase* MakeLevelSurface(int32_t mode, int32_t width, int32_t height);
// CRC-16 (reflected 0xA001, initial 0xFBEA) of a surface's rows.
uint16_t SurfaceChecksum(const QvSurface& surface);

// The level list (least recently used first).
void AppendLevelToList(CTextureLevel* level);
void RemoveLevelFromList(CTextureLevel* level);
