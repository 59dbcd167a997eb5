/*
 * Writes the sample texture cache twice and compares its directory and data files byte by byte,
 * then opens the first copy and reads the top level of every sample texture back through the
 * engine's cache reader. Level names are the texture's name with "MM" and a number, 0 being the
 * largest. The engine heap must be up before the cache is used and must outlast each surface.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/EngineHeap.h"
#include "engine/EngineSurface.h"
#include "engine/TextureCache.h"
#include "fixtures/TempDir.h"
#include "tools/TextureCacheFolder.h"

namespace {

TEST(TextureCacheFolderTest, TheSampleCacheIsTheSameEveryRunAndReadsWhole)
{
    fixtures::TempDir a, b;
    std::string why;
    ASSERT_EQ(tools::WriteTextureCacheFolder(a.Path(), &why), 0) << why;
    ASSERT_EQ(tools::WriteTextureCacheFolder(b.Path(), &why), 0) << why;
    for (const char* file : {"VrnTextureCache/EngineTextures.dir", "VrnTextureCache/EngineTextures.dat"}) {
        std::string first, second;
        ASSERT_TRUE(fixtures::ReadFileBytes(a.File(file), first));
        ASSERT_TRUE(fixtures::ReadFileBytes(b.File(file), second));
        EXPECT_FALSE(first.empty());
        EXPECT_EQ(first, second) << file;
    }

    ASSERT_TRUE(EngineHeapInit(8u * 1024u * 1024u));
    {
        // This inner block destroys the cache and the surfaces before the heap is released below
        // it.
        EnginePixelFormat argb;
        argb.SetFromMasks(0xFF000000u, 0xFF0000, 0xFF00, 0xFF, 32);
        CTextureCache cache;
        cache.SetFileNames(a.File("VrnTextureCache/EngineTextures.dir"), a.File("VrnTextureCache/EngineTextures.dat"));
        cache.Open(&argb);
        for (const tools::SampleTexture& t : tools::SampleTextures()) {
            std::unique_ptr<CEngineCompressedSurface> s(cache.ReadSurface((t.name + "MM0").c_str()));
            ASSERT_TRUE(s) << t.name;
            EXPECT_EQ(uint32_t(s->Width), t.width);
            // The blit takes the compressed surface into a plain ARGB one, so the stored data is
            // really unpacked, though its colours aren't compared.
            CEngineSurface target(s->Width, s->Height, &argb);
            target.Blit(*s, 0, 0);
        }
        // The chains: 128 x 64 keeps three levels, 16 x 16 one.
        int32_t w = 0, h = 0;
        // Each level halves the one before: 128, 64, 32.
        EXPECT_TRUE(cache.ReadSize("Pattern128x64MM2", w, h));
        EXPECT_EQ(w, 32);
        EXPECT_FALSE(cache.Contains("Pattern128x64MM3"));
        EXPECT_FALSE(cache.Contains("Pattern16MM1"));
        EXPECT_TRUE(cache.Contains("VTorch7MM1"));
        cache.Close();
    }
    EngineHeapRelease();
}

} // namespace
