/*
 * Tests engine textures from request to loaded levels: naming, render bits, level chains,
 * prescaled copies, updates from a surface, trimming and format choice. The shared world holds a
 * cache writer, a fake art source and a device; images are added to the writer or the art first,
 * and Open then starts the texture system, without a device for the software path. A texture has
 * four level slots, filled from the cache or else from art, and levels load and unload on their
 * own while the texture keeps its index.
 */
#include <gtest/gtest.h>

#include "TextureTestWorld.h"
#include "engine/EngineResources.h"
#include "fixtures/LogCapture.h"

namespace enginetexturetest {

using texturetest::AddChain;
using texturetest::Compressed;

class EngineTextureTest : public texturetest::TextureWorld {};

TEST_F(EngineTextureTest, NamesFoldCaseAndBackslashesAndTheFirstRequestHolds)
{
    Open(nullptr);
    const int32_t a = FileTexture("walls/rock", 0x1);
    const int32_t b = FileTexture("WALLS\\ROCK", 0x10);
    EXPECT_EQ(a, b);
    // Only the first request's 0x1 is present, joined by 0x4000; the second request's 0x10 is
    // ignored because the name already exists.
    EXPECT_EQ(GetEngineTexture(a)->RequestFlags, 0x4001u);
    // The next index is a + 1, so the repeated request used none up.
    EXPECT_EQ(FileTexture("other"), a + 1);
}

TEST_F(EngineTextureTest, RenderStateBitsByRequestFlags)
{
    Open(nullptr);
    struct Case {
        uint32_t flags;
        uint32_t bits;
    };
    // With no flags the bits are 0x5C0. Flag 0x100 removes 0x400 whatever it is combined with:
    // 0x5C0 becomes 0x1C0 and 0x701 becomes 0x301. Flag 0x200 adds 0x800, and 0x40 takes 0x40
    // away.
    const Case cases[] = {
        {0x0, 0x5C0},           {0x100, 0x1C0},         {0x10, 0x701},  {0x1, 0x762},
        {0x400, 0x1740},        {0x4, 0x760},           {0x40, 0x580},  {0x200, 0xDC0},
        {0x10 | 0x100, 0x301},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each row needs a new name, because a known name returns the existing texture with its
        // first flags.
        const std::string name = "bits" + std::to_string(n++);
        const int32_t index = FileTexture(name.c_str(), c.flags);
        EXPECT_EQ(GetEngineTexture(index)->RenderBits, c.bits) << std::hex << c.flags;
    }
    // Flag 0x10 forces the colour to white.
    CTextureRequest r;
    r.InitSingle("grey", "grey", 0x10, 0.5f, 0);
    EXPECT_EQ(GetEngineTexture(FindOrCreateTexture(r, 0))->Colour[1], 255.0f);
    r.InitSingle("grey2", "grey2", 0, 0.5f, 0);
    EXPECT_EQ(GetEngineTexture(FindOrCreateTexture(r, 0))->Colour[1], 127.5f);
}

TEST_F(EngineTextureTest, AFileTextureFromTheCacheGetsItsChain)
{
    AddChain(writer, "Wide", 128, 64);
    Open(nullptr);
    const int32_t index = FileTexture("Wide", 0, 1);
    CEngineTexture* t = GetEngineTexture(index);
    // The chain ends at 32 x 16, and the last slot repeats the smallest level. All four slots are
    // therefore usable without a null check, but two of them may share one level.
    const int32_t sizes[4][2] = {{128, 64}, {64, 32}, {32, 16}, {32, 16}};
    for (int k = 0; k < 4; ++k) {
        ASSERT_TRUE(t->Slots[size_t(k)]);
        EXPECT_EQ(t->Slots[size_t(k)]->Width, sizes[k][0]) << k;
        EXPECT_EQ(t->Slots[size_t(k)]->Height, sizes[k][1]) << k;
        EXPECT_EQ(t->Slots[size_t(k)]->Mip(), std::min(k, 2));
    }
    EXPECT_EQ(t->Slots[2], t->Slots[3]);
    ASSERT_TRUE(t->Slots[0]->Surface);
    EXPECT_EQ(t->Slots[0]->Surface->GetKind(), kEngineSurfaceCompressed);
    // Lower levels load when asked for.
    t->Slots[2]->Load(0);
    ASSERT_TRUE(t->Slots[2]->Surface);
    EXPECT_EQ(t->Slots[2]->Surface->Width, 32);
    // Everything came from the cache, so the art source was never asked.
    EXPECT_EQ(art.Loads, 0);
}

TEST_F(EngineTextureTest, MinimumMipOneSkipsTheFirstLevelOfAChainOnly)
{
    AddChain(writer, "Big", 64, 64);
    writer.Add("SmallMM0", 16, 16, Compressed("Small", 16, 16));
    Open(nullptr, 1);
    CEngineTexture* big = GetEngineTexture(FileTexture("Big", 0, 1));
    CEngineTexture* small = GetEngineTexture(FileTexture("Small", 0, 1));
    EXPECT_FALSE(big->Slots[0]->Surface);
    // An explicit load of the skipped level has no effect either.
    big->Slots[0]->Load(1);
    EXPECT_FALSE(big->Slots[0]->Surface);
    big->Slots[1]->Load(0);
    EXPECT_TRUE(big->Slots[1]->Surface);
    // This image has a single level and nothing smaller to use instead, so the minimum does not
    // apply to it.
    EXPECT_TRUE(small->Slots[0]->Surface);
    EXPECT_EQ(small->Slots[0]->NextMip, nullptr);
}

TEST_F(EngineTextureTest, ArtFillsLevelsTheCacheLacks)
{
    // A first level stored at 256 x 256 is not used; the art (256 x 256 too)
    // loads halved to 128 x 128 with one log line.
    writer.Add("HugeMM0", 256, 256, Compressed("Huge", 256, 256));
    art.Sizes["Huge"] = {256, 256};
    art.Sizes["Plain"] = {64, 32};
    Open(nullptr);
    fixtures::LogCapture log;
    CEngineTexture* huge = GetEngineTexture(FileTexture("Huge", 0, 1));
    EXPECT_EQ(huge->Slots[0]->Width, 128);
    EXPECT_EQ(huge->Slots[0]->Height, 128);
    // Four levels of 128, 64, 32 and 16 are all made from the one art picture.
    EXPECT_EQ(huge->Slots[3]->Width, 16);
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(huge->Slots[size_t(k)]->Surface) << k;
    EXPECT_EQ(log.CountLines("256x256 picture is reduced to 128x128"), 1);
    CEngineTexture* plain = GetEngineTexture(FileTexture("Plain", 0, 1));
    EXPECT_EQ(plain->Slots[1]->Width, 32);
    EXPECT_EQ(plain->Slots[2]->Width, 32); // 16 x 8 is not made
    // One load for each of the two pictures; their lower levels are scaled down from it rather
    // than loaded again.
    EXPECT_EQ(art.Loads, 2);
    // Missing art gives the level a plain opaque white picture of 4 x 4
    // texels, the same whatever was loaded before it; no art load counts.
    CEngineTexture* missing = GetEngineTexture(FileTexture("Missing", 0, 1));
    ASSERT_TRUE(missing->Slots[0]->Surface);
    EXPECT_EQ(missing->Slots[0]->Width, 4);
    EXPECT_EQ(missing->Slots[0]->Height, 4);
    EXPECT_EQ(art.Loads, 2);
}

TEST_F(EngineTextureTest, PrescaledVariantsOnTheSoftwarePath)
{
    AddChain(writer, "Stone", 64, 64);
    Open(nullptr);
    const int32_t index = FileTexture("Stone", 0, 1);
    CEngineTexture* stone = GetEngineTexture(index);
    // A request larger than the 64 x 64 original gets the original, so pictures are never scaled
    // up.
    EXPECT_EQ(FindPrescaledTexture(index, 200, 200), stone);
    CEngineTexture* v = FindPrescaledTexture(index, 40, 24);
    ASSERT_NE(v, stone);
    // Asking for the same size again returns the same variant. Variants hang from the original
    // through NextPrescaled.
    EXPECT_EQ(FindPrescaledTexture(index, 40, 24), v);
    EXPECT_EQ(stone->NextPrescaled, v);
    EXPECT_EQ(v->RequestFlags & kTextureRequestPrescaled, kTextureRequestPrescaled);
    EXPECT_EQ(v->RenderBits & 0x2000u, 0x2000u);
    CTextureLevel* level = v->Slots[0];
    EXPECT_EQ(level->Width, 40);
    EXPECT_EQ(level->Height, 24);
    // The variant is made for one exact size, so it has no smaller level to fall back to.
    EXPECT_EQ(level->NextMip, nullptr);
    ASSERT_TRUE(level->Surface);
    // Levels and textures live in separate name tables, and the two generated names differ: X
    // between the sizes for the level, BY for the texture.
    EXPECT_STREQ(GetTextureSystem().LevelNames.GetName(level->NameIndex), "StonePRESCALED_TO40X24");
    EXPECT_STREQ(GetTextureSystem().TextureNames.GetName(v->Index), "StonePRESCALED_TO40BY24");
}

TEST_F(EngineTextureTest, PrescaledIsTheTextureItselfOnDirect3D)
{
    AddChain(writer, "Stone", 64, 64);
    Open(&device);
    const int32_t index = FileTexture("Stone", 0, 1);
    // With a device the requested size is ignored and no variant is made.
    EXPECT_EQ(FindPrescaledTexture(index, 32, 32), GetEngineTexture(index));
}

TEST_F(EngineTextureTest, UpdatingFromASurface)
{
    Open(nullptr);
    CTextureRequest r;
    r.InitSized("target", "target", 16, 16, 0);
    const int32_t index = FindOrCreateTexture(r, 0);
    std::vector<uint32_t> pixels(32 * 32, 0xFF102030u);
    QvSurface source;
    source.Init({32, 32}, PixelFormatARGB8888, reinterpret_cast<uint8_t*>(pixels.data()), 32 * 4);
    // A source larger than the level converts only the level's size.
    CTextureLevel* level = UpdateTextureFromSurface(index, source, true);
    ASSERT_TRUE(level && level->Surface);
    EXPECT_EQ(level->Surface->Width, 16);
    uint32_t texel = 0;
    // Texel (15, 15) is the last one of the level, so the copy reached the far corner.
    std::memcpy(&texel, level->Surface->Lock() + 15 * level->Surface->Pitch + 15 * 4, 4);
    EXPECT_EQ(texel, 0xFF102030u);
    // The checksum covers the whole 32 x 32 source, including the part that is not copied.
    EXPECT_EQ(level->Checksum, int32_t(SurfaceChecksum(source)));
    // An unchanged source copies nothing.
    std::memset(level->Surface->Lock(), 0, 4);
    UpdateTextureFromSurface(index, source, true);
    std::memcpy(&texel, level->Surface->Lock(), 4);
    EXPECT_EQ(texel, 0u);
    pixels[0] = 0xFF000001u;
    UpdateTextureFromSurface(index, source, true);
    std::memcpy(&texel, level->Surface->Lock(), 4);
    EXPECT_EQ(texel, 0xFF000001u);
}

TEST_F(EngineTextureTest, ResampleBoxAverages)
{
    // Each byte is averaged separately: the top one is (0 + 4 + 8 + 12) / 4 = 6, the lowest (0 +
    // 16 + 20 + 24) / 4 = 15.
    const uint32_t square[4] = {0x00000000u, 0x04080C10u, 0x080C1014u, 0x0C101418u};
    uint32_t one = 0;
    ResampleImageBox(square, 2, 2, 2, &one, 1, 1, 1);
    EXPECT_EQ(one, 0x06090C0Fu);
    // The same size copies; a third of the width averages thirds.
    std::vector<uint32_t> row = {0x30, 0x60, 0x90, 0xC0, 0xF0, 0x00};
    std::vector<uint32_t> same(6);
    // The last size of each image is its pitch counted in texels, not bytes.
    ResampleImageBox(row.data(), 6, 1, 6, same.data(), 6, 1, 6);
    EXPECT_EQ(same, row);
    uint32_t two[2] = {};
    ResampleImageBox(row.data(), 6, 1, 6, two, 2, 1, 2);
    // (0x30 + 0x60 + 0x90) / 3 is exactly 0x60, but a third in 16.16 is 21845 / 65536, so the sum
    // 288 gives 95.998 and is cut to 0x5F.
    EXPECT_EQ(two[0], 0x5Fu); // thirds of 16.16 weights round down
    EXPECT_EQ(two[1], 0x8Fu);
    // A size that is not a whole fraction overlaps texels in part.
    uint32_t four[4] = {};
    ResampleImageBox(row.data(), 6, 1, 6, four, 4, 1, 4);
    // Each target texel covers 1.5 source texels. The first is (0x30 + 0x60 / 2) / 1.5 = 0x40 and
    // the last (0xF0 / 2 + 0) / 1.5 = 0x50, both one lower after rounding down.
    EXPECT_EQ(four[0], 0x3Fu);
    EXPECT_EQ(four[3], 0x4Fu);
}

TEST_F(EngineTextureTest, TrimDropsAtLeastOneImageAndSparesLockedAndBlankLevels)
{
    writer.Add("AMM0", 16, 16, Compressed("A", 16, 16));
    writer.Add("BMM0", 16, 16, Compressed("B", 16, 16));
    Open(nullptr);
    CTextureLevel* a = Level(FileTexture("A", 0, 1));
    CTextureLevel* b = Level(FileTexture("B", 0, 1));
    CTextureRequest r;
    // This level is made from a size alone, with no image in the cache or the art, so dropping it
    // would lose its contents for good.
    r.InitSized("blank", "blank", 16, 16, 0);
    CTextureLevel* blank = Level(FindOrCreateTexture(r, 0));
    ASSERT_TRUE(a->Surface && b->Surface && blank->Surface);
    a->Flags |= kLevelLocked;
    // Of the three loaded levels only b may go: a is locked and blank cannot be reloaded. The
    // second call finds nothing left to drop and says so by returning false.
    EXPECT_TRUE(TrimTextureLevels());
    EXPECT_TRUE(a->Surface);
    EXPECT_FALSE(b->Surface);
    EXPECT_TRUE(blank->Surface);
    EXPECT_FALSE(TrimTextureLevels());
    a->Flags &= ~kLevelLocked;
    // Reloaded on demand.
    b->Load(0);
    EXPECT_TRUE(b->Surface);
}

TEST_F(EngineTextureTest, TextureFormatChoice)
{
    auto format = [](uint32_t a, uint32_t r, uint32_t g, uint32_t b, uint32_t bits) {
        platform::DDPixelFormat f;
        f.Flags = platform::kDDPFRGB | (a ? uint32_t(platform::kDDPFAlphaPixels) : 0u);
        f.RGBBitCount = bits;
        f.RGBAlphaBitMask = a;
        f.RBitMask = r;
        f.GBitMask = g;
        f.BBitMask = b;
        return f;
    };
    const platform::DDPixelFormat f4444 = format(0xF000, 0xF00, 0xF0, 0xF, 16);
    const platform::DDPixelFormat f8888 = format(0xFF000000u, 0xFF0000, 0xFF00, 0xFF, 32);
    const platform::DDPixelFormat f565 = format(0, 0xF800, 0x7E0, 0x1F, 16);
    struct Case {
        uint16_t flags;
        std::vector<platform::DDPixelFormat> offered;
        uint32_t bits;
    };
    // Only formats with alpha count. 4444 is preferred unless the 32-bit flag is set, whatever the
    // order offered, and the other one is taken if the preferred one is absent. With 565 alone
    // nothing is chosen and the bit count stays 0.
    const Case cases[] = {
        {0, {f8888, f4444}, 16},
        {0, {f4444, f8888}, 16},
        {0, {f565, f8888}, 32},
        {kEngineFlag32BitTextures, {f4444, f8888}, 32},
        {kEngineFlag32BitTextures, {f4444}, 16},
        {0, {f565}, 0},
    };
    for (const Case& c : cases) {
        // The choice builds up in global state over the enumeration calls, so each row has to
        // clear what the previous one found.
        TextureSystemState& t = GetTextureSystem();
        t.EngineFlags = c.flags;
        t.Found4444 = t.Found8888 = 0;
        t.TextureFormat = EnginePixelFormat{};
        // Returning 1 asks DirectDraw to go on enumerating, which must happen even after a match
        // since a better format may follow.
        for (const platform::DDPixelFormat& f : c.offered)
            EXPECT_EQ(OnEnumTextureFormat(f), 1);
        EXPECT_EQ(t.TextureFormat.Bits, c.bits);
    }
    platform::DDPixelFormat bump;
    bump.Flags = platform::kDDPFBumpDuDv;
    bump.RGBBitCount = 16;
    bump.RBitMask = 0xFF;
    bump.GBitMask = 0xFF00;
    // A bump format is recorded on its own and does not compete for the texture format.
    OnEnumTextureFormat(bump);
    EXPECT_EQ(GetTextureSystem().BumpAvailable, 1);
    EXPECT_EQ(GetTextureSystem().BumpFormat.Bump, 1);
}

TEST_F(EngineTextureTest, LevelSlotByScreenSize)
{
    AddChain(writer, "Slot", 64, 64);
    Open(nullptr);
    const CEngineTexture* t = GetEngineTexture(FileTexture("Slot", 0, 1));
    // A level is given up as soon as the screen size falls below it: 64 still gets slot 0, 63 gets
    // slot 1, 31 gets slot 2 and 8 gets the last slot.
    EXPECT_EQ(ChooseTextureLevelSlot(t, 64.0f, 1.0f), 0);
    EXPECT_EQ(ChooseTextureLevelSlot(t, 63.0f, 1.0f), 1);
    EXPECT_EQ(ChooseTextureLevelSlot(t, 31.0f, 1.0f), 2);
    EXPECT_EQ(ChooseTextureLevelSlot(t, 8.0f, 1.0f), 3);
}

TEST_F(EngineTextureTest, TheEngineInterfaceHandlesNameEngineTextures)
{
    writer.Add("TorchMM0", 32, 32, Compressed("Torch", 32, 32));
    Open(nullptr);
    const char* frames[] = {"Torch"};
    // The texture's own name and the names of its frame images are separate here: the texture
    // table knows AA_Torch, while the store is asked for torch, without the MM0 suffix and in
    // either case.
    const uint32_t handle = ::FindOrCreateTexture("AA_Torch", frames, 1, 0, 0, 0);
    // A handle is not an index and must be translated first. The result is checked before it is
    // used for a name lookup.
    const int32_t index = GetEngineTextureIndex(handle);
    ASSERT_GE(index, 0);
    EXPECT_STREQ(GetTextureSystem().TextureNames.GetName(index), "AA_Torch");
    EXPECT_TRUE(TextureStoreHasImage("torch"));
    EXPECT_FALSE(TextureStoreHasImage("AA_Torch"));
    // Resources made through the interface are released here, while the world they belong to is
    // still open.
    ReleaseEngineResources();
}

} // namespace enginetexturetest
