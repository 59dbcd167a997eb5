/*
 * Tests how texture levels get their places on shared pages, 128 texels wide on the Direct3D path
 * and 256 on the software one. Within a frame, UseTextureLevel asks for a level and
 * PlaceFrameTextures then gives the requested levels their page, position and scale; a scale of
 * zero means there was no room. Textures come from the written cache or are created by size, and
 * cache entries must be added before Open, which writes the files. The last two tests hash the
 * placed texels to hold layout and contents exactly.
 */
#include <gtest/gtest.h>

#include "TextureTestWorld.h"

namespace texturepagetest {

using texturetest::AddChain;
using texturetest::Compressed;

class TexturePageTest : public texturetest::TextureWorld {
protected:
    // Makes a texture by size instead of from a cache file and returns its first level, or null if
    // there is no such texture. The texture system must be open.
    CTextureLevel* Created(const std::string& name, int32_t w, int32_t h)
    {
        CTextureRequest r;
        r.InitSized(name.c_str(), name.c_str(), w, h, 0);
        return Level(FindOrCreateTexture(r, 0));
    }
    // n file textures of 128 x 128 with full chains, sharing their images.
    void AddSharedChains(int n)
    {
        std::vector<uint8_t> images[4];
        // The levels are 128, 64, 32 and 16 texels wide. Each is compressed once, so 130 textures
        // need 4 compressions for their 520 entries.
        for (int mip = 0; mip < 4; ++mip)
            images[mip] = Compressed("shared" + std::to_string(mip), 128u >> mip, 128u >> mip);
        for (int i = 0; i < n; ++i)
            for (int mip = 0; mip < 4; ++mip)
                writer.Add("T" + std::to_string(i) + "MM" + std::to_string(mip), 128u >> mip, 128u >> mip,
                           images[mip]);
    }
};

TEST_F(TexturePageTest, SizeClasses)
{
    // The pairs sit on both sides of each bound: 16 is still class 4 and 17 is class 3, while
    // anything above 128 is class 0.
    const std::pair<int32_t, int32_t> cases[] = {{0, 4},  {16, 4},  {17, 3},  {32, 3}, {33, 2},
                                                 {64, 2}, {65, 1}, {128, 1}, {129, 0}, {256, 0}, {300, 0}};
    for (auto [size, cls] : cases)
        EXPECT_EQ(TextureSizeClass(size), cls) << size;
}

TEST_F(TexturePageTest, FewerThanThirtyTwoPagesRefuseTheDevice)
{
    device.Limit = 31;
    // The system is opened by hand because the fixture's Open asserts success, and here a refusal
    // is expected.
    GetEngineDeviceState().Device = &device;
    SetTextureCacheFolder("");
    EXPECT_EQ(OpenTextureSystem(&device, 1, 0, 0), 0);
    EXPECT_EQ(GetMainPageSet(), nullptr);
    device.Limit = 32;
    // Made counts every texture handed out and never falls, so without this the second attempt
    // would start with its allowance spent.
    device.Made = 0;
    EXPECT_EQ(OpenTextureSystem(&device, 1, 0, 0), 1);
    EXPECT_EQ(GetMainPageSet()->PageCount, 32);
}

TEST_F(TexturePageTest, ATwentyTexelLevelTakesAThirtyTwoRegionWithOrWithoutTheInset)
{
    Open(&device);
    CTextureLevel* plain = Created("plain", 20, 20);
    CTextureLevel* inset = Created("inset", 20, 20);
    UseTextureLevel(plain, 0);
    UseTextureLevel(inset, 1);
    PlaceFrameTextures();
    ASSERT_TRUE(plain->Page && inset->Page);
    EXPECT_EQ(plain->Page, inset->Page);
    EXPECT_FLOAT_EQ(plain->UScale, 20.0f / 128.0f);
    // The inset takes half a texel off each side: 20 - 1 = 19 texels of scale, with the offset
    // moved in by 0.5.
    EXPECT_FLOAT_EQ(inset->UScale, 19.0f / 128.0f);
    EXPECT_FLOAT_EQ(inset->VOffset, (float(inset->Y) + 0.5f) / 128.0f);
    // Regions of 32: the two sit 32 texels apart.
    EXPECT_EQ(std::abs(int(plain->X) - int(inset->X)) + std::abs(int(plain->Y) - int(inset->Y)), 32);
    EXPECT_EQ(plain->DrawnLevel, plain);
    // Placement takes the level off the frame's queue, so it has to be asked for again in the next
    // frame.
    EXPECT_EQ(plain->Flags & (kLevelUsed | kLevelDrawn | kLevelQueued), 0u);
    EXPECT_EQ(GetTextureFrameCounter() > 0, true);
    EXPECT_NE(plain->Page->DeviceTexture, 0u);
}

TEST_F(TexturePageTest, AWholePageAndAnEmptyPageFirst)
{
    Open(&device);
    CTextureLevel* whole = Created("whole", 128, 128);
    UseTextureLevel(whole, 0);
    PlaceFrameTextures();
    EXPECT_FLOAT_EQ(whole->UScale, 1.0f);
    EXPECT_FLOAT_EQ(whole->UOffset, 0.0f);
    CTexturePage* first = whole->Page;
    CTextureLevel* small = Created("small", 16, 16);
    // The whole level is asked for again so that its page is in use this frame and the small one
    // must go elsewhere.
    UseTextureLevel(whole, 0);
    UseTextureLevel(small, 0);
    PlaceFrameTextures();
    EXPECT_EQ(whole->Page, first);
    ASSERT_TRUE(small->Page);
    EXPECT_NE(small->Page, first);
    // The score comes to 512, which is 16 * 16 texels at two bytes each.
    EXPECT_EQ(small->Page->GetScore(GetTextureFrameCounter()), 16u * 16u * 2u);
}

TEST_F(TexturePageTest, ReductionStepsWhenTheFrameDoesNotFit)
{
    AddSharedChains(130);
    device.Limit = 32;
    Open(&device);
    ASSERT_EQ(GetMainPageSet()->PageCount, 32);
    std::vector<CTextureLevel*> levels;
    for (int i = 0; i < 130; ++i)
        levels.push_back(Level(FileTexture(("T" + std::to_string(i)).c_str(), 0, 1)));
    // Thirty fit the pages but one at full size.
    for (int i = 0; i < 30; ++i)
        UseTextureLevel(levels[size_t(i)], 0);
    // The reduction is asked for between the requests and the placement, since placement clears
    // the queue it is worked out from.
    EXPECT_EQ(GetMainPageSet()->ChooseReduction(), 0);
    PlaceFrameTextures();
    EXPECT_EQ(levels[0]->DrawnLevel, levels[0]);
    EXPECT_FLOAT_EQ(levels[29]->UScale, 1.0f);
    // A hundred and thirty fit only two steps down.
    for (CTextureLevel* level : levels)
        UseTextureLevel(level, 0);
    // At 64 x 64 a page holds 4 levels, so 32 pages take 128, too few for 130. At 32 x 32 a page
    // holds 16, and 9 pages are enough.
    EXPECT_EQ(GetMainPageSet()->ChooseReduction(), 2);
    PlaceFrameTextures();
    // The caller keeps the full level; DrawnLevel leads to the smaller one that was placed, with a
    // scale of 32 / 128 = 0.25.
    for (CTextureLevel* level : levels) {
        ASSERT_EQ(level->DrawnLevel->Width, 32);
        EXPECT_TRUE(level->DrawnLevel->Page);
        EXPECT_FLOAT_EQ(level->DrawnLevel->UScale, 0.25f);
    }
}

TEST_F(TexturePageTest, Direct3DLevelsWithoutRoomDrawWithZeroScale)
{
    device.Limit = 32;
    Open(&device);
    std::vector<CTextureLevel*> levels;
    for (int i = 0; i < 40; ++i)
        levels.push_back(Created("full" + std::to_string(i), 128, 128));
    // At 200 texels this is larger than a whole page, so no free page could help it.
    CTextureLevel* huge = Created("huge", 200, 200);
    for (CTextureLevel* level : levels)
        UseTextureLevel(level, 0);
    UseTextureLevel(huge, 0);
    PlaceFrameTextures();
    int placed = 0;
    int none = 0;
    for (CTextureLevel* level : levels) {
        if (level->UScale > 0.0f)
            ++placed;
        else if (level->Page)
            ++none;
    }
    EXPECT_EQ(placed, 32);
    EXPECT_EQ(none, 8);
    EXPECT_EQ(huge->UScale, 0.0f);
    EXPECT_TRUE(huge->Page);
    // Next frame the ones without room are placed again, in place of
    // others.
    std::vector<CTextureLevel*> left;
    for (CTextureLevel* level : levels)
        if (level->UScale == 0.0f)
            left.push_back(level);
    // Only the eight left over are asked for, so the pages of levels not used in this frame can be
    // taken over.
    for (CTextureLevel* level : left)
        UseTextureLevel(level, 0);
    PlaceFrameTextures();
    for (CTextureLevel* level : left)
        EXPECT_GT(level->UScale, 0.0f);
    int nowPlaced = 0;
    for (CTextureLevel* level : levels)
        nowPlaced += level->UScale > 0.0f ? 1 : 0;
    // The total stays at 32 because each newly placed level pushed out another, whose scale went
    // to zero.
    EXPECT_EQ(nowPlaced, 32);
    // A reset leaves no level naming a page that is gone.
    ResetTexturePages();
    EXPECT_EQ(huge->Page, nullptr);
    for (CTextureLevel* level : levels)
        EXPECT_EQ(level->Page, nullptr);
}

TEST_F(TexturePageTest, SoftwareSplitsBlocksDownToTheLevel)
{
    Open(nullptr);
    CTextureLevel* level = Created("split", 64, 32);
    UseTextureLevel(level, 0);
    PlaceFrameTextures();
    ASSERT_TRUE(level->Page);
    EXPECT_EQ(level->X, 0);
    EXPECT_EQ(level->Y, 0);
    EXPECT_FLOAT_EQ(level->UScale, 64.0f / 256.0f);
    const CTextureBlock* root = level->Page->Root;
    // A 256 x 256 page splits into four quarters of 128, and the first of those into four of 64.
    for (const CTextureBlock* quarter : root->Children)
        ASSERT_TRUE(quarter && quarter->Width == 128 && quarter->Height == 128);
    const CTextureBlock* topLeft = root->Children[0];
    for (const CTextureBlock* quarter : topLeft->Children)
        ASSERT_TRUE(quarter && quarter->Width == 64 && quarter->Height == 64);
    const CTextureBlock* block = topLeft->Children[0];
    // The 64 x 64 block needs only its height halved for a 64 x 32 level, so it gets two children,
    // the second starting at row 32.
    ASSERT_TRUE(block->Children[0] && block->Children[1]);
    EXPECT_EQ(block->Children[2], nullptr);
    EXPECT_EQ(block->Children[1]->Y, 32);
    EXPECT_EQ(block->Children[0]->Free, 0);
    EXPECT_EQ(block->Children[1]->Free, 1);
    // A 32 x 32 level takes the 64 x 32 bottom half's left part.
    CTextureLevel* next = Created("next", 32, 32);
    UseTextureLevel(next, 0);
    PlaceFrameTextures();
    EXPECT_EQ(next->Page, level->Page);
}

TEST_F(TexturePageTest, SoftwarePlacementEndsWhenTheFrameDoesNotFit)
{
    Open(nullptr);
    ASSERT_EQ(GetSoftwarePageSet()->PageCount, 24);
    std::vector<CTextureLevel*> levels;
    for (int i = 0; i < 100; ++i)
        levels.push_back(Created("sw" + std::to_string(i), 128, 128));
    for (CTextureLevel* level : levels)
        UseTextureLevel(level, 0);
    PlaceFrameTextures();
    int placed = 0;
    for (CTextureLevel* level : levels)
        placed += level->UScale > 0.0f ? 1 : 0;
    // Each of the 24 pages holds four levels of 128 x 128, so 96 of the 100 find room and 4 do
    // not.
    EXPECT_EQ(placed, 96);
    std::vector<CTextureLevel*> left;
    for (CTextureLevel* level : levels)
        if (level->UScale == 0.0f)
            left.push_back(level);
    ASSERT_EQ(left.size(), 4u);
    for (CTextureLevel* level : left)
        UseTextureLevel(level, 0);
    PlaceFrameTextures();
    for (CTextureLevel* level : left)
        EXPECT_GT(level->UScale, 0.0f);
}

// Golden page images: the pages' bytes after a frame of cached fixture
// textures, compared exactly.
struct GoldenFrame {
    // Names and sizes go together by index. Both golden tests rest on these values and their
    // order, so a change here calls for new expected results.
    const char* names[6] = {"Rock", "Earth", "Gold", "Lava", "Torch", "Wide"};
    int sizes[6][2] = {{128, 128}, {64, 64}, {32, 32}, {16, 16}, {64, 32}, {128, 32}};
};

TEST_F(TexturePageTest, GoldenSoftwarePages)
{
    GoldenFrame g;
    // AddChain stops when a side falls below 16, so Rock gets four levels, Wide two (128 x 32 and
    // 64 x 16) and Lava one.
    for (int i = 0; i < 6; ++i)
        AddChain(writer, g.names[i], uint32_t(g.sizes[i][0]), uint32_t(g.sizes[i][1]));
    Open(nullptr);
    for (int i = 0; i < 6; ++i)
        UseTextureLevel(Level(FileTexture(g.names[i])), 0);
    PlaceFrameTextures();
    // The untouched parts of a page are whatever the heap held: only the
    // placed rectangles are compared.
    uint64_t placed = 1469598103934665603ull;
    // Each row's hash is the start of the next, so the order of pages, levels and rows counts as
    // well as the texels. A row covers Width * 4 bytes, and the page's rows are 256 texels apart.
    for (CTexturePage* p = GetSoftwarePageSet()->Pages; p; p = p->Next)
        for (CTextureLevel* level = p->Levels; level; level = level->NextInPage)
            for (int y = 0; y < level->Height; ++y)
                placed = rendertest::Hash(p->SoftwareTexels + (level->Y + y) * 256 + level->X, level->Width * 4u,
                                          placed);
    EXPECT_EQ(placed, 0x6566e93a304de613ull);
}

TEST_F(TexturePageTest, GoldenDirect3DPages)
{
    GoldenFrame g;
    for (int i = 0; i < 6; ++i)
        AddChain(writer, g.names[i], uint32_t(g.sizes[i][0]), uint32_t(g.sizes[i][1]));
    device.Limit = 32;
    Open(&device);
    // The row arithmetic below takes two bytes a texel, so any other format must end the test
    // here.
    ASSERT_EQ(GetTextureSystem().TextureFormat.Bits, 16u);
    // Every second texture, starting with Earth, is asked for with the inset.
    for (int i = 0; i < 6; ++i)
        UseTextureLevel(Level(FileTexture(g.names[i])), i & 1);
    PlaceFrameTextures();
    uint64_t placed = 1469598103934665603ull;
    std::string layout;
    for (CTexturePage* p = GetMainPageSet()->Pages; p; p = p->Next) {
        auto* memory = static_cast<platform::Device3DMemorySurface*>(
            static_cast<CEngineDDSurface*>(p->Surface)->GetDeviceSurface());
        for (CTextureLevel* level = p->Levels; level; level = level->NextInPage) {
            // An entry such as 31:64x32@0,32 is device texture 31 holding a 64 x 32 level at
            // column 0, row 32.
            layout += rendertest::Format("%u:%dx%d@%d,%d ", unsigned(p->DeviceTexture), level->Width,
                                         level->Height, level->X, level->Y);
            // Pitch is in bytes here, so the column is doubled to reach the level's first texel.
            for (int y = 0; y < level->Height; ++y)
                placed = rendertest::Hash(memory->Pixels() + (level->Y + y) * memory->Pitch() + level->X * 2,
                                          level->Width * 2u, placed);
        }
    }
    EXPECT_EQ(placed, 0xfa66ab75cb4c9053ull);
    // Rock fills page 32 alone, and the other five share page 31.
    EXPECT_EQ(layout, "31:16x16@96,64 31:32x32@64,64 31:64x64@0,64 31:64x32@0,32 31:128x32@0,0 32:128x128@0,0 ");
}

} // namespace texturepagetest
