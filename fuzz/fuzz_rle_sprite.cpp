// Fuzz target: run-coded sprite rows, validated when the sprite is made and
// then drawn clipped, mirrored, blended and scaled onto small surfaces of
// every depth. Every surface has guard bytes; a write outside it, or the two
// row loops of the 8-bit routine disagreeing, aborts.
//
// Input: width (2 bytes, low first; 9 bits used), height, x, y (signed),
// flags, clip left, top, right, bottom, scaled width, scaled height, then
// the row codes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fixtures/GuardedSurface.h"
#include "library/gfx/Draw.h"
#include "library/gfx/DrawRoutines.h"
#include "library/gfx/RleSprite.h"
#include "library/gfx/RleSpriteScaled.h"
#include "library/gfx/TranslucentDraw.h"

namespace {

constexpr int kW = 40, kH = 30;

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

const std::vector<uint8_t>& BlendTable()
{
    static const std::vector<uint8_t> table = [] {
        std::vector<uint8_t> t(65536);
        for (int i = 0; i < 65536; ++i)
            t[i] = static_cast<uint8_t>((i >> 8) + (i & 0xFF) / 2);
        return t;
    }();
    return table;
}

void SetSpriteState(fixtures::GuardedSurface& g, const QvRect& clip, uint32_t flags)
{
    SpriteDrawState& s = GetSpriteDrawState();
    s.pitch = g.surface.pitch;
    s.destinationBase = g.surface.data;
    s.clipLeft = clip.left;
    s.clipTop = clip.top;
    s.clipWidth = clip.right - clip.left;
    s.clipHeight = clip.bottom - clip.top;
    s.drawFlags = flags;
    s.blendTable = BlendTable().data();
    static uint8_t remap[256];
    for (int i = 0; i < 256; ++i)
        remap[i] = static_cast<uint8_t>(255 - i);
    s.remapTable = remap;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 12)
        return 0;
    const int width = data[0] | ((data[1] & 1) << 8);
    const int height = data[2] % 64;
    const int x = static_cast<int8_t>(data[3]), y = static_cast<int8_t>(data[4]);
    const uint32_t flags = data[5];
    QvRect clip{data[6] % kW, data[7] % kH, data[8] % (kW + 1), data[9] % (kH + 1)};
    clip.Normalise();
    if (clip.IsEmpty())
        clip = QvRect{0, 0, kW, kH};
    const int scaledW = data[10], scaledH = data[11];
    const uint8_t* codes = data + 12;
    const size_t codeBytes = size - 12;

    QvRleSprite sprite;
    if (MakeRleSprite(sprite, codes, codeBytes, width, height) != 0)
        return 0;

    // 8-bit routine: both row loops, same pixels.
    {
        fixtures::GuardedSurface a(kW, kH, fixtures::kTestFormat8), b(kW, kH, fixtures::kTestFormat8);
        SetSpriteState(a, clip, flags);
        DrawRleSpriteWithPath(x - clip.left, y - clip.top, &sprite, RleSpritePath::Best);
        SetSpriteState(b, clip, flags);
        DrawRleSpriteWithPath(x - clip.left, y - clip.top, &sprite, RleSpritePath::Clipped);
        Check(a.GuardsIntact() && b.GuardsIntact());
        for (int py = 0; py < kH; ++py)
            for (int px = 0; px < kW; ++px)
                Check(a.Get(px, py) == b.Get(px, py));
    }

    // The routine tables' sprite slots and the translucent ones at every depth.
    const QvPixelFormat formats[4] = {fixtures::kTestFormat8, PixelFormatRGB565, PixelFormatRGB888, PixelFormatARGB8888};
    BlendDrawRoutineTable* blend[4] = {&BlendDrawRoutines8Bit(), &BlendDrawRoutines16Bit(), &BlendDrawRoutines24Bit(),
                                       &BlendDrawRoutines32Bit()};
    static uint32_t pixelTable[256];
    for (int i = 0; i < 256; ++i)
        pixelTable[i] = 0x9E3779B9u * static_cast<uint32_t>(i + 1);
    for (int d = 0; d < 4; ++d) {
        fixtures::GuardedSurface g(kW, kH, formats[d]);
        SetDrawSurfaceWithModes(&g.surface, flags, BlendTable().data(), nullptr);
        SetClipRect(&clip);
        DrawSpriteThroughTable(x, y, &sprite);
        DrawSpriteSolidThroughTable(x, y, &sprite, 0x80FF00FF, 7);
        PixelColour colour{0x80FF00FF};
        blend[d]->DrawSpriteSolid(g.surface, clip, flags, x, y, &sprite, &colour);
        blend[d]->DrawSprite(g.surface, QvRect{-100, -100, 100, 100}, flags, pixelTable, x, y, &sprite);
        Check(g.GuardsIntact());
    }
    SetDrawSurface(nullptr);

    // Scaled, through tables built for this sprite.
    {
        fixtures::GuardedSurface g(kW, kH, fixtures::kTestFormat8);
        SetSpriteState(g, QvRect{0, 0, kW, kH}, flags);
        if (BuildSpriteScaleTables(x, y, width, height, scaledW, scaledH) == 0)
            DrawRleSpriteScaled(0, 0, &sprite);
        Check(g.GuardsIntact());
    }
    return 0;
}
