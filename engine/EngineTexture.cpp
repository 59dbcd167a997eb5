/*
 * Finds or creates textures and their image levels by name, loads and shrinks their pictures, and
 * drops images again to free memory. A request becomes a texture with four slots per frame, which
 * point into a chain of ever smaller levels. Loading tries the texture cache first, then the art:
 * the picture goes into scratch image A as 32-bit ARGB, is box-resampled into scratch image B
 * where a level has another size, and MakeLevelSurface turns the result into the level's surface.
 * The name tables, level list, scratch images and pixel formats all sit in one shared
 * TextureSystemState. SetTextureCacheFolder has to run first, since TrimTextureLevels and
 * CloseTextureSystem do nothing until SetUp is 1.
 */
#include "engine/EngineTexture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/PCEngineInterface.h"
#include "engine/RenderQueue.h"
#include "engine/TextureCache.h"
#include "engine/TexturePage.h"
#include "library/Log.h"
#include "library/gfx/PixelConverter.h"

namespace {

constexpr size_t kNameBytes = 300;
// FindOrCreateTextureLevel writes this mark into level names and LoadFromArt cuts the base name
// off in front of it, so both must use the same text.
constexpr char kPrescaledMark[] = "PRESCALED_TO";
constexpr char kBumpMark[] = "BUMP_MAP";
// The side of the plain picture a level without art is given (texels).
constexpr int32_t kMissingArtSide = 4;

// While this is null, LoadArt reads pictures with LoadBitmapFile.
TextureBitmapSource g_bitmapSource = nullptr;

QvSurface* LoadArt(const char* name)
{
    return g_bitmapSource ? g_bitmapSource(name) : LoadBitmapFile(name);
}

bool ContainsNoCase(const char* text, const char* part)
{
    // The comparison is tried at every position of text, so a mark is found in the middle of a
    // name too; an empty text matches nothing.
    const size_t n = std::strlen(part);
    for (const char* p = text; *p; ++p)
        if (strncasecmp(p, part, n) == 0)
            return true;
    return false;
}

const char* LevelName(const CTextureLevel* level)
{
    // A missing name becomes an empty string, so callers can scan or print the result without a
    // null test.
    const char* name = GetTextureSystem().LevelNames.GetName(level->NameIndex);
    return name ? name : "";
}

// Fills the four slots of a frame from its first level's chain.
void FillSlots(CEngineTexture* texture, int32_t frame)
{
    // A chain shorter than four levels repeats its last one. A 64x64 picture has levels of 64, 32
    // and 16, so its slots hold 64, 32, 16, 16 and slot 3 can be used without a test. A null first
    // level leaves the other three slots null as well.
    CTextureLevel* level = texture->Slots[size_t(frame) * 4];
    for (int32_t k = 1; k < 4; ++k) {
        if (level && level->NextMip)
            level = level->NextMip;
        texture->Slots[size_t(frame) * 4 + size_t(k)] = level;
    }
}

CTextureLevel* NewLevel(int32_t nameIndex, uint32_t kind, int32_t mip, int32_t width, int32_t height)
{
    // The new level is in neither the list nor the name table; the caller has to enter it, or
    // nothing will free it.
    CTextureLevel* level = new CTextureLevel;
    level->NameIndex = nameIndex;
    level->Kind = kind;
    level->Flags = uint32_t(mip) & kLevelMipMask;
    // Sizes are kept in 16 bits, so larger values are clamped to 65535 instead of wrapping round
    // to a small size.
    level->Width = uint16_t(std::clamp(width, 0, 0xFFFF));
    level->Height = uint16_t(std::clamp(height, 0, 0xFFFF));
    level->UScale = level->VScale = 0.0f;
    return level;
}

uint16_t Crc16Table(uint8_t index)
{
    // The 256 entries are computed on the first call and kept: the usual bitwise CRC-16 with the
    // reflected polynomial 0xA001, eight shifts per entry.
    static const auto table = [] {
        struct T {
            uint16_t v[256];
        } t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
            t.v[i] = uint16_t(c);
        }
        return t;
    }();
    return table.v[index];
}

// The scratch image described as a 2-D surface of a size.
QvSurface ScratchView(CEngineSurface* scratch, int32_t width, int32_t height)
{
    QvSurface s;
    // The pitch is that of the whole scratch image whatever the width, so a small picture fills
    // the top-left corner and its rows are not packed together.
    s.Init({width, height}, PixelFormatARGB8888, scratch ? scratch->Lock() : nullptr, kScratchPitch);
    return s;
}

// Art larger than the scratch images is halved on both sides until it fits,
// box-averaged from a 32-bit copy; the size it ends at.
bool LoadScratchFromArt(const QvSurface& art, int32_t& width, int32_t& height)
{
    TextureSystemState& t = GetTextureSystem();
    width = art.width;
    height = art.height;
    // The limit of 0x4000 (16384) per side also bounds the temporary 32-bit copy made below.
    if (!t.ScratchA || width <= 0 || height <= 0 || width > 0x4000 || height > 0x4000)
        return false;
    // A picture that fits is converted straight into scratch A without the temporary copy.
    if (width <= kScratchSide && height <= kScratchSide) {
        QvSurface a = ScratchView(t.ScratchA, width, height);
        return CopySurfaceConverted(a, art, nullptr) == 0;
    }
    std::vector<uint32_t> copy(size_t(width) * size_t(height));
    QvSurface full;
    full.Init({width, height}, PixelFormatARGB8888, reinterpret_cast<uint8_t*>(copy.data()), width * 4);
    if (CopySurfaceConverted(full, art, nullptr) != 0)
        return false;
    int32_t w = width;
    int32_t h = height;
    // Both sides are halved together, which keeps the proportions: a picture four scratch sides
    // wide and one high ends at one side by a quarter. A very thin picture stops at 1 texel on its
    // short side rather than reaching 0.
    while (w > kScratchSide || h > kScratchSide) {
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    LogMessage("Engine: a %dx%d picture is reduced to %dx%d\n", width, height, w, h);
    // The pitches here count texels, not bytes, so the packed copy passes its width and the
    // scratch image its side.
    ResampleImageBox(copy.data(), width, height, width, reinterpret_cast<uint32_t*>(t.ScratchA->Lock()), w, h,
                     kScratchSide);
    width = w;
    height = h;
    return true;
}

} // namespace

TextureSystemState& GetTextureSystem()
{
    // The state is built on first use and lives until the program ends; CloseTextureSystem empties
    // it but does not destroy it.
    static TextureSystemState state;
    return state;
}

void SetTextureBitmapSource(TextureBitmapSource source)
{
    g_bitmapSource = source;
}

// ---- Requests -----------------------------------------------------------------------------

void CTextureRequest::InitSingle(const char* name, const char* frame, uint32_t flags, float colour,
                                 uint32_t flagWord)
{
    *this = CTextureRequest{};
    Name = name;
    SingleFrame = frame;
    // Frames points into this same object, so a memberwise copy of the request would still refer
    // to the original's SingleFrame.
    Frames = &SingleFrame;
    FrameCount = 1;
    Flags = flags | kTextureRequestFiles;
    FlagWord = flagWord;
    Colour[0] = Colour[1] = Colour[2] = colour;
}

void CTextureRequest::InitFrames(const char* name, const char* const* frames, int32_t count, uint32_t flags,
                                 float colour, float material, const char* bumpName, uint32_t flagWord)
{
    *this = CTextureRequest{};
    Name = name;
    // The frame array and the names are borrowed, so they have to outlive the request's use in
    // FindOrCreateTexture.
    Frames = frames;
    FrameCount = count;
    Flags = flags | kTextureRequestFiles;
    Material = material;
    BumpName = bumpName;
    FlagWord = flagWord;
    Colour[0] = Colour[1] = Colour[2] = colour;
}

void CTextureRequest::InitSized(const char* name, const char* frame, int32_t width, int32_t height, uint32_t flags)
{
    *this = CTextureRequest{};
    Name = name;
    SingleFrame = frame;
    Frames = &SingleFrame;
    FrameCount = 1;
    Width = width;
    Height = height;
    // The file flag is not added here, unlike in the other two Init methods. Unless the caller
    // passes a flag that picks another source, FindOrCreateTexture makes a blank level of this
    // size.
    Flags = flags;
}

// ---- Level list ---------------------------------------------------------------------------

void AppendLevelToList(CTextureLevel* level)
{
    TextureSystemState& t = GetTextureSystem();
    // Both links are overwritten, so a level that is already in the list must be taken out with
    // RemoveLevelFromList first, or its old neighbours would keep pointing at it.
    level->Next = nullptr;
    level->Previous = t.LevelTail;
    if (t.LevelTail)
        t.LevelTail->Next = level;
    else
        t.LevelHead = level;
    t.LevelTail = level;
    ++t.LevelCount;
}

void RemoveLevelFromList(CTextureLevel* level)
{
    TextureSystemState& t = GetTextureSystem();
    // A level without a Previous must be the head; if it is not, it is in no list and the count
    // must stay as it is.
    if (level->Previous)
        level->Previous->Next = level->Next;
    else if (t.LevelHead == level)
        t.LevelHead = level->Next;
    else
        return; // not in the list
    if (level->Next)
        level->Next->Previous = level->Previous;
    else
        t.LevelTail = level->Previous;
    // With the links cleared, a second removal finds no Previous and a different head, and returns
    // without touching the list.
    level->Next = level->Previous = nullptr;
    --t.LevelCount;
}

// ---- Levels -------------------------------------------------------------------------------

CTextureLevel::~CTextureLevel()
{
    // Only the image is deleted. The levels behind NextMip are list entries of their own and are
    // freed by the walk in CloseTextureSystem.
    delete Surface;
}

void CTextureLevel::DropSurface()
{
    delete Surface;
    Surface = nullptr;
}

void CTextureLevel::MakeBlankSurface()
{
    DropSurface();
    TextureSystemState& t = GetTextureSystem();
    // Without a size or a valid texture format the level stays without a surface, so callers have
    // to test Surface afterwards. The new pixels are undefined until something is written to them.
    if (Width > 0 && Height > 0 && t.TextureFormat.Valid)
        Surface = new CEngineSurface(Width, Height, &t.TextureFormat);
    // SurfaceChecksum gives 0 to 65535, so -1 matches no picture and the next checked update is
    // sure to be converted.
    Checksum = -1;
}

void CTextureLevel::SetPagePosition(CTexturePage* page, int32_t x, int32_t y, int32_t pageSize)
{
    Page = page;
    X = uint16_t(x);
    Y = uint16_t(y);
    // The half-texel inset moves the sampled area to the centres of the edge texels, so that
    // filtering does not blend in neighbours on the page. A 64-wide level at x 128 on a 256 page
    // gets offset 128.5/256 and scale 63/256 with the inset, and 128/256 and 64/256 without.
    const float inset = (Flags & kLevelHalfTexel) ? 0.5f : 0.0f;
    const float size = float(pageSize);
    UOffset = (float(x) + inset) / size;
    VOffset = (float(y) + inset) / size;
    UScale = (float(Width) - 2.0f * inset) / size;
    VScale = (float(Height) - 2.0f * inset) / size;
}

void CTextureLevel::MakeMipChain()
{
    // A second call keeps the existing chain, so a reload does not add duplicate levels to the
    // list.
    if (NextMip)
        return;
    const char* name = LevelName(this);
    // Prescaled levels are made for one exact size, and they and levels marked as bump maps stay
    // single.
    if (ContainsNoCase(name, kPrescaledMark) || ContainsNoCase(name, kBumpMark))
        return;
    int32_t w = Width / 2;
    int32_t h = Height / 2;
    CTextureLevel* last = this;
    // Up to three smaller levels are made while both sides are at least 16. A 256x64 level gets
    // 128x32 and 64x16 and stops there, because the next would be 32x8.
    for (int32_t mip = 1; mip <= 3 && w > 15 && h >= 16; ++mip) {
        // The new levels share this level's NameIndex but are not entered in the name table, so a
        // lookup by name still gives the first level of the chain.
        CTextureLevel* level = NewLevel(NameIndex, Kind, mip, w, h);
        level->Flags |= Flags & kLevelHalfTexel;
        AppendLevelToList(level);
        last->NextMip = level;
        last = level;
        w /= 2;
        h /= 2;
    }
}

void CTextureLevel::Load(int32_t makeChain)
{
    if (Surface)
        return;
    // These levels have no picture to read back, so they get fresh pixels for the caller to fill.
    if (Flags & kLevelNoFile) {
        MakeBlankSurface();
        return;
    }
    TextureSystemState& t = GetTextureSystem();
    CTextureCache& cache = GetTextureCache();
    char cacheName[kNameBytes];
    // Each mip has its own cache entry: mip 2 of a level named "wall" is looked up as "wallMM2".
    std::snprintf(cacheName, sizeof cacheName, "%sMM%d", LevelName(this), Mip());
    const int32_t minimum = t.MinimumMip;
    // A width of 0 means the picture has not been seen yet, so its size must come from the cache
    // or the art before anything else can be decided.
    if (Width == 0) {
        int32_t w = 0, h = 0;
        // A cached size outside the allowed range is treated as a miss, and the art is read
        // instead.
        if (cache.ReadSize(cacheName, w, h) && w >= kSmallestFileLevel && w <= kLargestFileLevel &&
            h >= kSmallestFileLevel && h <= kLargestFileLevel) {
            Width = uint16_t(w);
            Height = uint16_t(h);
            if (makeChain)
                MakeMipChain();
            // With a minimum mip of 1 or more the largest image is not wanted. The size and the
            // chain are now known, and the smaller levels load themselves when asked.
            if (minimum >= 1 && NextMip && makeChain)
                return;
            Surface = cache.ReadSurface(cacheName, w, h);
            // The size was in the cache but the image was not, so it is rebuilt from the art.
            if (!Surface)
                LoadFromArt(makeChain);
            return;
        }
        LoadFromArt(makeChain);
        return;
    }
    // A level larger than the minimum mip allows is left without an image as long as a smaller one
    // can stand in for it.
    if (minimum > Mip() && NextMip)
        return;
    Surface = cache.ReadSurface(cacheName, Width, Height);
    if (Surface)
        return;
    // Art is loaded through the first level of the name, because LoadFromArt walks the chain from
    // there and fills this level along with any others that lack an image.
    CTextureLevel* first = GetTextureLevel(NameIndex);
    if (first)
        first->LoadFromArt(makeChain);
}

void CTextureLevel::LoadFromArt(int32_t makeChain)
{
    TextureSystemState& t = GetTextureSystem();
    // Both scratch images are needed: A holds the source for the whole call and B takes the
    // resampled copies.
    if (!t.ScratchA || !t.ScratchB)
        return;
    const char* name = LevelName(this);
    const char* mark = nullptr;
    for (const char* p = name; *p && !mark; ++p)
        if (strncasecmp(p, kPrescaledMark, sizeof kPrescaledMark - 1) == 0)
            mark = p;
    int32_t sourceWidth = 0;
    int32_t sourceHeight = 0;
    if (mark) {
        // For "wallPRESCALED_TO64X32" this gives "wall", whose level supplies the picture that the
        // loop further down scales to 64x32.
        const std::string base(name, size_t(mark - name));
        CTextureLevel* level = GetTextureLevel(t.LevelNames.Find(base.c_str()));
        while (level) {
            // TrimTextureLevels skips locked levels, so the lock keeps the base image in memory
            // until it has been copied into scratch A.
            level->Flags |= kLevelLocked;
            level->Load(0);
            if (level->Surface)
                break;
            level->Flags &= ~kLevelLocked;
            // Load leaves a level without an image when the minimum mip rules it out; the next
            // smaller level is then used as the source.
            level = level->NextMip;
        }
        if (!level)
            return;
        // The base level's image, decoded into scratch A at its size.
        sourceWidth = std::min<int32_t>(level->Width, kScratchSide);
        sourceHeight = std::min<int32_t>(level->Height, kScratchSide);
        t.ScratchA->Blit(*level->Surface, 0, 0);
        // The Blit above can have copied a plain level's pixels in their own format, while the
        // resampler needs 32-bit ARGB. They are therefore written again through the converter.
        if (level->Surface->GetKind() == kEngineSurfacePlain && level->Surface->Format &&
            level->Surface->Format->Bits != 32) {
            // A 16-bit plain level: converted through the 2-D library.
            QvSurface from;
            from.Init({sourceWidth, sourceHeight}, level->Surface->Format->Format, level->Surface->Lock(),
                      level->Surface->Pitch);
            QvSurface to = ScratchView(t.ScratchA, sourceWidth, sourceHeight);
            CopySurfaceConverted(to, from, nullptr);
        }
        t.ScratchBHoldsResample = 0;
        level->Flags &= ~kLevelLocked;
    } else {
        QvSurface* art = LoadArt(name);
        // A picture that cannot be had (not even the stand-in) is drawn
        // plain opaque white: left unloaded, the level showed whatever an
        // earlier texture had left where it is kept, which changed with
        // every texture loaded before it, and from one game to the next.
        static const uint32_t kPlainWhite[kMissingArtSide * kMissingArtSide] = {
            0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
            0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        QvSurface plain;
        if (!art || !art->data) {
            plain.Init({kMissingArtSide, kMissingArtSide}, PixelFormatARGB8888,
                       reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(kPlainWhite)), kMissingArtSide * 4);
            art = &plain;
        }
        // On failure the level keeps its old size and stays without an image.
        if (!LoadScratchFromArt(*art, sourceWidth, sourceHeight))
            return;
        // The level takes the size the picture ended at in the scratch image, not the size of the
        // art, and the chain below is derived from that.
        Width = uint16_t(sourceWidth);
        Height = uint16_t(sourceHeight);
        if (makeChain)
            MakeMipChain();
    }
    t.SourceWidth = sourceWidth;
    t.SourceHeight = sourceHeight;
    // The mode picks the kind of surface MakeLevelSurface builds: 2 a bump image, 1 a compressed
    // surface, 0 plain pixels.
    int32_t mode = 2;
    if (Kind & kLevelBumpImage) {
        if (!t.BumpAvailable)
            return;
    } else {
        mode = (Flags & kLevelNoFile) ? 0 : 1;
    }
    int32_t made = 0;
    // Every level is resampled from the full picture in scratch A and not from the level before
    // it, so rounding does not build up along the chain.
    for (CTextureLevel* level = this; level; level = level->NextMip) {
        if (level->Width == 0 || level->Height == 0)
            break;
        if (level->Width != sourceWidth || level->Height != sourceHeight) {
            ResampleImageBox(reinterpret_cast<const uint32_t*>(t.ScratchA->Lock()), sourceWidth, sourceHeight,
                             kScratchSide, reinterpret_cast<uint32_t*>(t.ScratchB->Lock()), level->Width,
                             level->Height, kScratchSide);
            // MakeLevelSurface takes no source argument and reads this flag to choose its scratch
            // image, so it has to be set before that call.
            t.ScratchBHoldsResample = 1;
        } else {
            t.ScratchBHoldsResample = 0;
        }
        // An image that is already loaded is kept; only missing ones are built.
        if (!level->Surface)
            level->Surface = MakeLevelSurface(mode, level->Width, level->Height);
        ++made;
        // The largest images are dropped again when the minimum mip rules them out. With a minimum
        // of 1 and levels of 64, 32 and 16, the 64 goes and the others stay. The last level keeps
        // its image whatever the minimum is.
        if (made <= t.MinimumMip && level->NextMip)
            level->DropSurface();
    }
    // Cleared so that a later MakeLevelSurface call reads scratch A again.
    t.ScratchBHoldsResample = 0;
}

void CTextureLevel::UpdateFromSurface(const QvSurface& surface, bool checkForChange)
{
    if (!Surface)
        MakeBlankSurface();
    if (!Surface || !surface.data)
        return;
    // An unchanged picture returns before any conversion or page work, which is what makes
    // repeated updates with the same pixels cheap.
    if (checkForChange) {
        const int32_t crc = SurfaceChecksum(surface);
        if (crc == Checksum)
            return;
        Checksum = crc;
    }
    uint8_t* pixels = Surface->Lock();
    if (!pixels)
        return;
    // The smaller of the two sizes, so a larger source cannot write past
    // the level.
    const int32_t w = std::min<int32_t>(surface.width, Surface->Width);
    const int32_t h = std::min<int32_t>(surface.height, Surface->Height);
    QvSurface to;
    to.Init({w, h}, Surface->Format->Format, pixels, Surface->Pitch);
    // A copy of the description is cut down to the common size, so both sides agree and the
    // caller's surface keeps its own width and height.
    QvSurface from = surface;
    from.width = w;
    from.height = h;
    ConvertImageToTexture(to, from);
    Surface->Unlock(pixels);
    if (Page) {
        // The page holds its own copy of the pixels. A page outside Direct3D is patched in place
        // at the level's position; otherwise the level is taken off its page, so that the old copy
        // is no longer used for it.
        if (!Page->IsDirect3D && Page->Surface) {
            // Locked during the copy, so that TrimTextureLevels cannot drop the image while Blit
            // reads it.
            Flags |= kLevelLocked;
            Page->Surface->Blit(*Surface, X, Y);
            Flags &= ~kLevelLocked;
        } else {
            Page->RemoveLevel(this);
        }
    }
}

uint16_t SurfaceChecksum(const QvSurface& surface)
{
    uint16_t crc = 0xFBEA;
    // Only the pixel bytes of a row count, not the padding up to the pitch, whose content may
    // differ between equal pictures. Ten 16-bit pixels give 20 bytes even if the pitch is 32.
    const size_t rowBytes = size_t(std::max(surface.width, 0)) * surface.format.bitsPerPixel / 8;
    for (int32_t y = 0; y < surface.height; ++y) {
        const uint8_t* row = surface.data + size_t(y) * size_t(surface.pitch);
        for (size_t i = 0; i < rowBytes; ++i)
            crc = uint16_t((crc >> 8) ^ Crc16Table(uint8_t(crc ^ row[i])));
    }
    return crc;
}

// ---- Images -------------------------------------------------------------------------------

void ResampleImageBox(const uint32_t* source, int32_t sourceWidth, int32_t sourceHeight, int32_t sourcePitch,
                      uint32_t* target, int32_t targetWidth, int32_t targetHeight, int32_t targetPitch)
{
    // Empty sizes return before the divisions below, and the target is left untouched.
    if (sourceWidth <= 0 || sourceHeight <= 0 || targetWidth <= 0 || targetHeight <= 0)
        return;
    const int64_t xScale = int64_t(targetWidth) * 65536 / sourceWidth;
    const int64_t yScale = int64_t(targetHeight) * 65536 / sourceHeight;
    // The weight is the target area over the source area in 16.16 fixed point. From 64x64 to 32x32
    // both scales are 32768 and the weight is 16384, a quarter; four texels of 255 sum to 1020,
    // and 1020 * 16384 >> 16 is 255.
    const int64_t weight = (xScale * yScale) >> 16;
    if (sourceWidth % targetWidth == 0 && sourceHeight % targetHeight == 0) {
        // Whole source texels per target texel (every mip step): each counts
        // with the full weight, the same sums as below without the overlaps.
        const int32_t rx = sourceWidth / targetWidth;
        const int32_t ry = sourceHeight / targetHeight;
        for (int32_t ty = 0; ty < targetHeight; ++ty)
            for (int32_t tx = 0; tx < targetWidth; ++tx) {
                uint32_t sums[4] = {};
                for (int32_t dy = 0; dy < ry; ++dy) {
                    const uint32_t* row = source + size_t(ty * ry + dy) * size_t(sourcePitch) + size_t(tx * rx);
                    for (int32_t dx = 0; dx < rx; ++dx) {
                        const uint32_t v = row[dx];
                        sums[0] += v & 0xFF;
                        sums[1] += v >> 8 & 0xFF;
                        sums[2] += v >> 16 & 0xFF;
                        sums[3] += v >> 24;
                    }
                }
                uint32_t out = 0;
                // The four channels are averaged separately, alpha included, and put back at their
                // byte positions.
                for (int k = 0; k < 4; ++k)
                    out |= uint32_t(std::min<int64_t>(255, (int64_t(sums[k]) * weight) >> 16)) << (8 * k);
                target[size_t(ty) * size_t(targetPitch) + size_t(tx)] = out;
            }
        return;
    }
    for (int32_t ty = 0; ty < targetHeight; ++ty) {
        // A target row covers the source rows from y0 to y1 in 16.16 fixed point. The
        // multiplication comes before the division and in 64 bits, so the end of one row is
        // exactly the start of the next.
        const int64_t y0 = int64_t(ty) * sourceHeight * 65536 / targetHeight;
        const int64_t y1 = int64_t(ty + 1) * sourceHeight * 65536 / targetHeight;
        for (int32_t tx = 0; tx < targetWidth; ++tx) {
            // From 3 texels to 2, the first target texel covers source positions 0 to 1.5: all of
            // texel 0 and half of texel 1.
            const int64_t x0 = int64_t(tx) * sourceWidth * 65536 / targetWidth;
            const int64_t x1 = int64_t(tx + 1) * sourceWidth * 65536 / targetWidth;
            int64_t sums[4] = {};
            for (int64_t sy = y0 >> 16; (sy << 16) < y1 && sy < sourceHeight; ++sy) {
                const int64_t oh = std::min(y1, (sy + 1) << 16) - std::max(y0, sy << 16);
                const uint32_t* row = source + sy * sourcePitch;
                for (int64_t sx = x0 >> 16; (sx << 16) < x1 && sx < sourceWidth; ++sx) {
                    // The overlap of this source texel with the span, where 65536 is a whole
                    // texel; texels at the edge of the span count for less.
                    const int64_t ow = std::min(x1, (sx + 1) << 16) - std::max(x0, sx << 16);
                    // Overlap area times the overall weight. In the 3 to 2 case with the height
                    // unchanged the weight is 43690, so the whole texel counts 43690 and the half
                    // one 21845, together almost 65536. The shifts round down.
                    const int64_t w = (((ow * oh) >> 16) * weight) >> 16;
                    const uint32_t v = row[sx];
                    sums[0] += int64_t(v & 0xFF) * w;
                    sums[1] += int64_t(v >> 8 & 0xFF) * w;
                    sums[2] += int64_t(v >> 16 & 0xFF) * w;
                    sums[3] += int64_t(v >> 24) * w;
                }
            }
            uint32_t out = 0;
            for (int k = 0; k < 4; ++k)
                out |= uint32_t(std::min<int64_t>(255, sums[k] >> 16)) << (8 * k);
            target[size_t(ty) * size_t(targetPitch) + size_t(tx)] = out;
        }
    }
}

CEngineSurfaceBase* MakeLevelSurface(int32_t mode, int32_t width, int32_t height)
{
    TextureSystemState& t = GetTextureSystem();
    // LoadFromArt sets this flag for each level: scratch B if the level was resampled, scratch A
    // if it has the size of the source.
    CEngineSurface* scratch = t.ScratchBHoldsResample ? t.ScratchB : t.ScratchA;
    if (!scratch || width <= 0 || height <= 0 || width > kScratchSide || height > kScratchSide)
        return nullptr;
    const uint8_t* texels = scratch->Lock();
    if (!texels)
        return nullptr;
    if (mode == 1) {
        // The surface starts with no data buffer; EncodeFrom reads the top-left part of the
        // scratch image.
        CEngineCompressedSurface* s = new CEngineCompressedSurface(width, height, &t.TextureFormat, 0);
        s->EncodeFrom(*scratch, 0, 0);
        return s;
    }
    if (mode == 0) {
        CEngineSurface* s = new CEngineSurface(width, height, &t.TextureFormat);
        uint8_t* pixels = s->Lock();
        // The engine heap may refuse the pixels; the surface is then returned without any, and its
        // Lock gives null.
        if (pixels) {
            QvSurface to, from;
            to.Init({width, height}, t.TextureFormat.Format, pixels, s->Pitch);
            from.Init({width, height}, PixelFormatARGB8888, const_cast<uint8_t*>(texels), kScratchPitch);
            ConvertImageToTexture(to, from);
        }
        return s;
    }
    // Bump: du and dv from the blue channel's differences to the right and
    // below (wrapping), with the alpha channel.
    if (!t.BumpFormat.Valid || t.BumpFormat.Bits != 16)
        return nullptr;
    CEngineSurface* s = new CEngineSurface(width, height, &t.BumpFormat);
    uint8_t* pixels = s->Lock();
    if (!pixels)
        return s;
    const uint32_t masks[3] = {t.BumpFormat.RedMask, t.BumpFormat.GreenMask, t.BumpFormat.BlueMask};
    auto align = [](int32_t value, uint32_t mask) {
        // Moves an 8-bit value so that its top bit lands on the top bit of the mask. Mask 0xFF00
        // has bit length 16, a shift left by 8; mask 0x1F has length 5, a shift right by 3 that
        // drops the low bits. A zero mask gives 0.
        const int32_t shift = BitLength(mask) - 8;
        // Taken as unsigned, a negative difference keeps its two's complement bits, so -1 under an
        // 8-bit mask becomes 0xFF, the signed form a du/dv field holds.
        const uint32_t v = uint32_t(value);
        return (shift >= 0 ? v << shift : v >> -shift) & mask;
    };
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* texel = texels + size_t(y) * kScratchPitch + size_t(x) * 4;
            const uint8_t* right = texels + size_t(y) * kScratchPitch + size_t(x + 1 < width ? x + 1 : 0) * 4;
            const uint8_t* below = texels + size_t(y + 1 < height ? y + 1 : 0) * kScratchPitch + size_t(x) * 4;
            // In a 32-bit ARGB texel in memory byte 0 is blue, and byte 3, used below, is alpha.
            const int32_t du = int32_t(texel[0]) - int32_t(right[0]);
            const int32_t dv = int32_t(texel[0]) - int32_t(below[0]);
            const uint16_t v = uint16_t(align(du, masks[0]) | align(dv, masks[1]) | align(texel[3], masks[2]));
            std::memcpy(pixels + size_t(y) * size_t(s->Pitch) + size_t(x) * 2, &v, 2);
        }
    return s;
}

// ---- Textures -----------------------------------------------------------------------------

CTextureLevel* GetTextureLevel(int32_t nameIndex)
{
    // The table holds the first, largest level of a name; the smaller ones are reached through
    // NextMip.
    return static_cast<CTextureLevel*>(GetTextureSystem().LevelNames.GetValue(nameIndex));
}

CEngineTexture* GetEngineTexture(int32_t index)
{
    TextureSystemState& t = GetTextureSystem();
    // An index of -1 gives null, so the result of a failed FindOrCreateTexture can be passed in
    // directly.
    return index >= 0 && size_t(index) < t.Textures.size() ? t.Textures[size_t(index)] : nullptr;
}

int32_t FindOrCreateTextureLevel(const CTextureLevelRequest& request, int32_t loadNow)
{
    TextureSystemState& t = GetTextureSystem();
    char name[kNameBytes];
    const char* frame = request.FrameName ? request.FrameName : "";
    if (request.Kind & kLevelFromFile) {
        if (!UniqueResourceName(name, sizeof name, frame, request.FlagWord))
            return -1;
    } else {
        std::snprintf(name, sizeof name, "%s", frame);
    }
    if (request.Kind & kLevelExplicitSize) {
        char sized[kNameBytes];
        // The size becomes part of the name, so each size of a picture is a level of its own:
        // "wall" at 64 by 32 is "wallPRESCALED_TO64X32".
        const int n = std::snprintf(sized, sizeof sized, "%s%s%dX%d", name, kPrescaledMark, request.Width,
                                    request.Height);
        // A name that does not fit is refused; cut short, two sizes could end up sharing one
        // level.
        if (n < 0 || size_t(n) >= sizeof sized)
            return -1;
        std::memcpy(name, sized, size_t(n) + 1);
    }
    // An existing level is returned as it is: the request's size, surface and loadNow have no
    // effect on it.
    const int32_t found = t.LevelNames.Find(name);
    if (found >= 0)
        return found;
    CTextureLevel* level = NewLevel(-1, request.Kind, 0, 0, 0);
    const int32_t index = t.LevelNames.Add(name, level);
    if (index < 0) {
        delete level;
        return -1;
    }
    // This has to be set before any Load, which finds the level's name, and through it the cache
    // entry and the art, by this index.
    level->NameIndex = index;
    if (request.Kind & kLevelFromSurface) {
        level->Width = uint16_t(std::clamp(request.Surface.width, 0, 0xFFFF));
        level->Height = uint16_t(std::clamp(request.Surface.height, 0, 0xFFFF));
        // There is no file to load the picture from again, and this flag also stops
        // TrimTextureLevels from dropping it.
        level->Flags |= kLevelNoFile;
        if (loadNow)
            level->UpdateFromSurface(request.Surface, false);
    } else if (request.Kind & kLevelFromFile) {
        if (request.Kind & kLevelExplicitSize) {
            level->Width = uint16_t(std::clamp(request.Width, 0, 0xFFFF));
            level->Height = uint16_t(std::clamp(request.Height, 0, 0xFFFF));
            if (loadNow)
                level->Load(0);
        } else if (request.Kind & kLevelLoadNow) {
            // This kind loads at once whatever loadNow says, and without a mip chain.
            level->Load(0);
        } else if (loadNow) {
            level->Load(1);
        }
    } else {
        level->Width = uint16_t(std::clamp(request.Width, 0, 0xFFFF));
        level->Height = uint16_t(std::clamp(request.Height, 0, 0xFFFF));
        level->Flags |= kLevelNoFile;
        level->MakeBlankSurface();
    }
    // The level joins the list after loading, so TrimTextureLevels cannot reach it while it is
    // being filled. Mip levels made during the load come before it in the list.
    AppendLevelToList(level);
    return index;
}

int32_t FindOrCreateTexture(const CTextureRequest& request, int32_t loadNow)
{
    TextureSystemState& t = GetTextureSystem();
    if (!request.Name)
        return -1;
    // A texture that exists is returned unchanged; the rest of the request, loadNow included, is
    // ignored.
    const int32_t found = t.TextureNames.Find(request.Name);
    if (found >= 0)
        return found;
    const int32_t index = int32_t(t.Textures.size());
    // The index in the name table must equal the position in Textures, because GetEngineTexture
    // and the name lookup use the same number.
    if (t.TextureNames.Add(request.Name, nullptr) != index)
        return -1;
    CEngineTexture* texture = new CEngineTexture;
    t.Textures.push_back(texture);
    texture->Index = index;
    texture->RequestFlags = request.Flags;
    texture->Material = request.Material;
    for (int k = 0; k < 3; ++k)
        texture->Colour[k] = request.Colour[k] * 255.0f;
    const uint32_t flags = request.Flags;
    // The flag tests below run in order on these starting bits, and several first clear a bit an
    // earlier step may have set. An additive request goes from 0x5C0 to 0x540 and then to 0x762.
    // NoFilter differs only in leaving out 0x400.
    uint32_t bits = (flags & kTextureRequestNoFilter) ? 0x1C0u : 0x5C0u;
    if (flags & kTextureRequestUnlit) {
        bits = (bits & ~0xC0u) | 0x201u;
        texture->Colour[0] = texture->Colour[1] = texture->Colour[2] = 255.0f;
    }
    if (flags & kTextureRequestAdditive)
        bits = (bits & ~0x80u) | 0x222u;
    if (flags & kTextureRequestDarken)
        bits = (bits & ~0x80u) | 0x1200u;
    if (flags & kTextureRequestBlendMask)
        bits = (bits & ~0x80u) | 0x220u;
    if (flags & kTextureRequestNotLit)
        bits &= ~0x40u;
    const char* frame0 = request.Frames && request.FrameCount > 0 ? request.Frames[0] : request.SingleFrame;
    std::vector<int32_t> levels;
    // This test must come before the one for files: FindPrescaledTexture copies the base texture's
    // flags, which can still contain the file flag.
    if (flags & kTextureRequestPrescaled) {
        bits |= 0x2000;
        CTextureLevelRequest r;
        r.Kind = kLevelFromFile | kLevelExplicitSize;
        r.Width = request.Width;
        r.Height = request.Height;
        r.FrameName = frame0;
        levels.push_back(FindOrCreateTextureLevel(r, 1));
    } else if (flags & kTextureRequestFiles) {
        for (int32_t f = 0; f < std::max(request.FrameCount, 0); ++f) {
            CTextureLevelRequest r;
            r.Kind = ((flags & kTextureRequestAlphaFrames) ? 3u : 1u) +
                     ((flags & kTextureRequestBumpImage) ? kLevelBumpImage : 0u);
            r.FrameName = request.Frames ? request.Frames[f] : nullptr;
            r.FlagWord = request.FlagWord;
            // File levels are only named here; their size stays 0 until LoadTextureLevels or a
            // later Load reads the picture.
            levels.push_back(FindOrCreateTextureLevel(r, 0));
        }
    } else if (flags & kTextureRequestSurface) {
        CTextureLevelRequest r;
        r.Kind = kLevelFromSurface;
        r.Surface = request.Surface;
        r.FrameName = frame0 ? frame0 : request.Name;
        levels.push_back(FindOrCreateTextureLevel(r, 1));
    } else {
        CTextureLevelRequest r;
        r.Kind = 0;
        r.Width = request.Width;
        r.Height = request.Height;
        r.FrameName = frame0 ? frame0 : request.Name;
        levels.push_back(FindOrCreateTextureLevel(r, 1));
    }
    if (flags & kTextureRequestBump) {
        bits |= 0x800;
        CTextureLevelRequest r;
        r.Kind = kLevelFromFile;
        r.FrameName = request.BumpName;
        if (request.BumpName)
            texture->BumpLevel = GetTextureLevel(FindOrCreateTextureLevel(r, 0));
    }
    texture->RenderBits = bits;
    texture->FrameCount = int32_t(levels.size());
    texture->Slots.assign(levels.size() * 4, nullptr);
    for (size_t f = 0; f < levels.size(); ++f) {
        // Frame f owns slots f*4 to f*4+3, from the largest level to the smallest; frame 2 starts
        // at slot 8.
        texture->Slots[f * 4] = GetTextureLevel(levels[f]);
        FillSlots(texture, int32_t(f));
    }
    if (loadNow)
        LoadTextureLevels(index, 1);
    return index;
}

void LoadTextureLevels(int32_t index, int32_t makeChains)
{
    CEngineTexture* texture = GetEngineTexture(index);
    if (!texture)
        return;
    for (int32_t f = 0; f < texture->FrameCount; ++f) {
        if (CTextureLevel* level = texture->Slots[size_t(f) * 4])
            level->Load(makeChains);
        // Load may just have made the mip chain, and until the slots are filled again they would
        // all still point at the first level.
        FillSlots(texture, f);
    }
    if (texture->BumpLevel)
        texture->BumpLevel->Load(makeChains);
}

CTextureLevel* UpdateTextureFromSurface(int32_t index, const QvSurface& surface, bool checkForChange)
{
    CEngineTexture* texture = GetEngineTexture(index);
    if (!texture || texture->Slots.empty() || !texture->Slots[0])
        return nullptr;
    // Only the first level of the first frame takes the new picture.
    texture->Slots[0]->UpdateFromSurface(surface, checkForChange);
    return texture->Slots[0];
}

CEngineTexture* FindPrescaledTexture(int32_t index, int32_t width, int32_t height)
{
    TextureSystemState& t = GetTextureSystem();
    CEngineTexture* texture = GetEngineTexture(index);
    // Prescaled variants are for the software engine and sizes up to 128x128; otherwise the
    // texture itself is the answer.
    if (!texture || !(t.EngineFlags & kEngineFlagSoftware) || width > 128 || height > 128)
        return texture;
    // The search starts at the texture itself, so no variant is made when its own first level
    // already has the wanted size.
    for (CEngineTexture* v = texture; v; v = v->NextPrescaled) {
        const CTextureLevel* level = v->Slots.empty() ? nullptr : v->Slots[0];
        if (level && level->Width == width && level->Height == height)
            return v;
    }
    const CTextureLevel* base = texture->Slots.empty() ? nullptr : texture->Slots[0];
    if (!base)
        return texture;
    char name[kNameBytes];
    // Texture names join the sizes with BY, as in "wallPRESCALED_TO64BY32", while the level made
    // for it uses X.
    const int n = std::snprintf(name, sizeof name, "%sPRESCALED_TO%dBY%d", t.TextureNames.GetName(index), width,
                                height);
    // Here and at the other failures below the caller gets the unscaled texture, so a valid index
    // does not yield null.
    if (n < 0 || size_t(n) >= sizeof name)
        return texture;
    CTextureRequest request;
    request.Name = name;
    request.SingleFrame = LevelName(base);
    request.Frames = &request.SingleFrame;
    request.FrameCount = 1;
    request.Flags = texture->RequestFlags | kTextureRequestPrescaled;
    request.Width = width;
    request.Height = height;
    CEngineTexture* variant = GetEngineTexture(FindOrCreateTexture(request, 0));
    if (!variant || variant == texture)
        return texture;
    // The level may have existed before without an image. If it has one, Load returns at once.
    if (!variant->Slots.empty() && variant->Slots[0])
        variant->Slots[0]->Load(0);
    // Linked in right behind the base texture, so the search above finds it next time.
    variant->NextPrescaled = texture->NextPrescaled;
    texture->NextPrescaled = variant;
    return variant;
}

bool TrimTextureLevels()
{
    TextureSystemState& t = GetTextureSystem();
    if (!t.SetUp || t.LevelCount == 0)
        return false;
    // At least one image goes when any can.
    int32_t n = std::max(1, t.LevelCount / 10);
    bool dropped = false;
    CTextureLevel* first = nullptr;
    for (int32_t visited = 0; visited < t.LevelCount && n > 0; ++visited) {
        CTextureLevel* level = t.LevelHead;
        if (!level || level == first)
            break;
        // The first level visited is remembered; meeting it at the head again means the whole list
        // has been seen.
        if (!first)
            first = level;
        // Levels without a file could not be loaded again, and locked ones are being read at the
        // moment, so both keep their image.
        if (!(level->Flags & (kLevelNoFile | kLevelLocked)) && level->Surface) {
            level->DropSurface();
            --n;
            dropped = true;
        }
        // Each visited level moves to the tail, dropped or not, so the next call goes on where
        // this one stopped and the losses are spread over the list.
        RemoveLevelFromList(level);
        AppendLevelToList(level);
    }
    return dropped;
}

int32_t ChooseTextureLevelSlot(const CEngineTexture* texture, float a, float b)
{
    if (!texture || texture->Slots.empty() || !texture->Slots[0] || texture->Slots[0]->Width == 0)
        return 0;
    // The ratio of a * b to the width of the largest level picks the slot: 1 or more gives slot 0,
    // from 0.5 slot 1, from 0.25 slot 2, below that slot 3. A product of 40 on a 128-wide level is
    // 0.3125, so slot 2.
    const float c = a * b / float(texture->Slots[0]->Width);
    if (c >= 1.0f)
        return 0;
    if (c < 0.25f)
        return 3;
    if (c < 0.5f)
        return 2;
    return 1;
}

int32_t OnEnumTextureFormat(const platform::DDPixelFormat& format)
{
    TextureSystemState& t = GetTextureSystem();
    if (format.Flags & platform::kDDPFRGB) {
        const uint32_t r = uint32_t(__builtin_popcount(format.RBitMask));
        const uint32_t g = uint32_t(__builtin_popcount(format.GBitMask));
        const uint32_t b = uint32_t(__builtin_popcount(format.BBitMask));
        const uint32_t a = uint32_t(__builtin_popcount(format.RGBAlphaBitMask));
        const bool is4444 = r == 4 && g == 4 && b == 4 && a == 4;
        const bool is8888 = r == 8 && g == 8 && b == 8 && a == 8;
        bool take = false;
        // The preferred format replaces the other whenever it turns up, but not the reverse. With
        // the 32-bit flag, 4444 followed by 8888 ends at 8888, and 8888 followed by 4444 stays
        // there; without the flag the roles are swapped.
        if (t.EngineFlags & kEngineFlag32BitTextures)
            take = (is8888 && !t.Found8888) || (is4444 && !t.Found8888 && !t.Found4444);
        else
            take = (is4444 && !t.Found4444) || (is8888 && !t.Found4444 && !t.Found8888);
        if (take) {
            t.TextureFormat.SetFromDDPixelFormat(format);
            if (is4444)
                t.Found4444 = 1;
            else
                t.Found8888 = 1;
        }
    } else if (format.RGBBitCount == 16 && (format.Flags & platform::kDDPFBumpDuDv) &&
               (!(format.Flags & platform::kDDPFBumpLuminance) || (t.EngineFlags & kEngineFlagTextureOp2))) {
        // A later bump format that passes the test replaces an earlier one.
        t.BumpFormat.SetFromDDPixelFormat(format);
        t.BumpAvailable = 1;
    }
    return 1;
}

void CloseTextureSystem()
{
    TextureSystemState& t = GetTextureSystem();
    if (!t.SetUp)
        return;
    GetTextureCache().Close();
    GetTextureCache().ClearFileNames();
    // Pages and levels refer to each other, so the pages are reset while the levels still exist.
    ResetTexturePages();
    CTextureLevel* level = t.LevelHead;
    while (level) {
        // Read before the delete, since the link is part of the level. Mip levels are in the list
        // as well, so this walk frees whole chains without following NextMip.
        CTextureLevel* next = level->Next;
        delete level;
        level = next;
    }
    t.LevelHead = t.LevelTail = nullptr;
    t.LevelCount = 0;
    // The table held bare pointers to the levels just deleted, so it must be emptied before any
    // lookup by name.
    t.LevelNames.Clear();
    for (CEngineTexture* texture : t.Textures)
        delete texture;
    t.Textures.clear();
    // Cleared together with Textures, so that both start again at index 0 and stay in step.
    t.TextureNames.Clear();
    t.SetUp = 0;
}

void SetTextureCacheFolder(const char* folder)
{
    TextureSystemState& t = GetTextureSystem();
    // Setting a folder a second time throws away every texture and level, so indices and pointers
    // obtained before are no longer valid.
    if (t.SetUp)
        CloseTextureSystem();
    t.SetUp = 1;
    t.LevelHead = t.LevelTail = nullptr;
    t.LevelCount = 0;
    // This only reserves room up front; the list can grow beyond 1024 textures.
    t.Textures.reserve(1024);
    if (folder && folder[0]) {
        char dir[kNameBytes];
        char dat[kNameBytes];
        std::snprintf(dir, sizeof dir, "%s\\EngineTextures.dir", folder);
        std::snprintf(dat, sizeof dat, "%s\\EngineTextures.dat", folder);
        GetTextureCache().SetFileNames(dir, dat);
    } else {
        // Without a folder the cache has no files to work with, and levels are made from the art.
        GetTextureCache().ClearFileNames();
    }
    GetTextureCache().Close();
}
