// Lights: creation limits, descriptor lights, pulses, fades, countdowns,
// and removal by point and by tile.
#include <gtest/gtest.h>

#include <memory>

#include "game/bridge/EffectRig.h"
#include "game/support/WorldTestSupport.h"
#include "game/world/Map.h"
#include "game/world/Tag.h"

namespace lighttest {

using effectrig::At;
using effectrig::Rig;

CLight* Make(Rig& rig, const CFixedVector& at, int32_t radius = 1000, uint32_t flags = 0)
{
    void* out = nullptr;
    rig.bridge.CreateLight(at, 200, 100, 50, 128, radius, flags, &out);
    return static_cast<CLight*>(out);
}

} // namespace lighttest

using namespace lighttest;

TEST(Light, CreationCapsTheRadiusAndLinksAtTheHead)
{
    Rig rig;
    CLight* a = Make(rig, At(1, 1), 20000);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Radius, 10112);
    EXPECT_EQ(a->LightFlags, kLightPulseRising);
    EXPECT_EQ(a->Life, -1);
    EXPECT_EQ(a->PulseLevel, 1);
    CLight* b = Make(rig, At(1, 1), 500, kLightPulse);
    EXPECT_EQ(rig.bridge.GetFirstLight(), b);
    EXPECT_EQ(b->LightFlags, kLightPulse | kLightDescriptor | kLightPulseRising);
    EXPECT_EQ(b->Next, a);
}

TEST(Light, DescriptorBlocksGiveTwoThirdsOfTheRadiusAndOwnerColours)
{
    Rig rig;
    rig.world.playerColour = 255 | (0 << 8) | (128 << 16);
    EffectLightBlock block;
    block.Offset[2] = 100;
    block.Radius = 3000;
    block.Colour[0] = block.Colour[1] = block.Colour[2] = 200;
    EXPECT_EQ(rig.bridge.CreateLightFromBlock(At(2, 2), block, 128, 1), nullptr) << "no bit 0: no light";
    block.Flags = kLightBlockPresent | kLightBlockOwnerColour;
    CLight* light = rig.bridge.CreateLightFromBlock(At(2, 2), block, 128, 1);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->Radius, 2000);
    EXPECT_EQ(light->Position.z, 100);
    EXPECT_EQ(light->BaseColour[0], 200);
    EXPECT_EQ(light->BaseColour[1], 32);
    EXPECT_EQ(light->BaseColour[2], 100);
    EXPECT_TRUE(light->LightFlags & kLightDescriptor);

    block.Flags = kLightBlockPresent | 0x800 | 0x2000;
    light = rig.bridge.CreateLightFromBlock(At(2, 2), block, 128, 1);
    EXPECT_EQ(light->BaseColour[0], 456);
    EXPECT_EQ(light->BaseColour[1], 200);
    EXPECT_EQ(light->BaseColour[2], 456);
}

TEST(Light, APulseRisesToTheTopAndFallsBack)
{
    Rig rig;
    CLight* light = Make(rig, At(1, 1), 1000, kLightPulse);
    std::vector<int32_t> levels;
    for (int i = 0; i < 52; ++i) {
        levels.push_back(light->PulseLevel);
        light->Update();
    }
    std::vector<int32_t> expected;
    for (int v = 1; v <= 251; v += 10)
        expected.push_back(v);
    for (int v = 241; v >= 1; v -= 10)
        expected.push_back(v);
    expected.push_back(11);
    EXPECT_EQ(levels, expected);
    EXPECT_EQ(light->Colour[0], (11 * 200) >> 8);
}

TEST(Light, FadesRunTheirLengthAndALengthOfZeroDoesNothing)
{
    Rig rig;
    CLight* light = Make(rig, At(1, 1));
    light->FadeInOut(10);
    std::vector<int32_t> reds;
    for (int i = 0; i < 13; ++i) {
        light->Update();
        reds.push_back(light->Colour[0]);
    }
    const std::vector<int32_t> expected = {0, 40, 80, 120, 160, 200, 200, 160, 120, 80, 40, 0, 0};
    EXPECT_EQ(reds, expected);
    EXPECT_FALSE(light->LightFlags & (kLightFadeIn | kLightFadeOut | kLightFadeInOut));

    CLight* still = Make(rig, At(2, 1));
    still->FadeIn(0);
    still->FadeOut(0);
    still->FadeInOut(1);
    EXPECT_FALSE(still->LightFlags & (kLightFadeIn | kLightFadeOut | kLightFadeInOut));
    still->LightFlags |= kLightFadeIn;  // a fade of length 0 however it came
    EXPECT_EQ(still->Update(), 1);
    EXPECT_EQ(still->Colour[0], 200);
}

TEST(Light, ACountdownOfThreeEndsAtTheThirdUpdate)
{
    Rig rig;
    CLight* light = Make(rig, At(1, 1));
    light->Life = 3;
    EXPECT_EQ(light->Update(), 1);
    EXPECT_EQ(light->Update(), 1);
    EXPECT_EQ(light->Update(), 0);
    rig.bridge.DestroyLight(light);
    Make(rig, At(1, 1))->Life = 2;
    rig.bridge.UpdateEffects(1);
    EXPECT_EQ(rig.LightCount(), 1);
    rig.bridge.UpdateEffects(1);
    EXPECT_EQ(rig.LightCount(), 0) << "the bridge destroys a light whose countdown ran out";
}

TEST(Light, RemovalByPointAndByTile)
{
    Rig rig;
    CLight* free = Make(rig, At(3, 3, 10));
    CLight* torch = Make(rig, At(3, 3, 20), 1000, kLightTorchFlags);
    Make(rig, At(3, 3, 30));
    rig.bridge.HandLight = Make(rig, At(3, 3, 40))->GetHandle();
    rig.bridge.RemoveLightAtPoint(At(3, 3, 11));
    EXPECT_EQ(rig.LightCount(), 4) << "nothing stands exactly there";
    rig.bridge.RemoveLightAtPoint(At(3, 3, 40));
    EXPECT_EQ(rig.LightCount(), 4) << "a permanent slot keeps its light";
    rig.bridge.RemoveLightAtPoint(At(3, 3, 10));
    EXPECT_EQ(rig.LightCount(), 3);
    EXPECT_EQ(rig.bridge.FindLight(free), nullptr);
    EXPECT_TRUE(torch->IsTileLight());
    rig.bridge.RemoveLightsOnTile(3, 3);
    EXPECT_EQ(rig.LightCount(), 2) << "only the tile light goes";
    rig.bridge.DestroyLight(reinterpret_cast<void*>(0x1234));  // not a light: ignored
    EXPECT_EQ(rig.LightCount(), 2);
}

TEST(Light, CreationFailsWithoutAFreeSlot)
{
    Rig rig;
    std::vector<CLight*> lights;
    while (CLight* light = Make(rig, At(1, 1)))
        lights.push_back(light);
    EXPECT_GT(lights.size(), 100u);
    rig.bridge.DestroyLight(lights[5]);
    EXPECT_NE(Make(rig, At(1, 1)), nullptr);
}

namespace lighttest {

// A world of 8 x 8 floor tiles with torch walls where the test puts them.
struct TorchWorld {
    TorchWorld()
    {
        ResetTagHint();
        world = std::make_unique<CWorld>();
        ok = manager.AttachWorld(world.get()) == 1 && world->TerrainTypes.Allocate(256) == 1;
        Define(1, kTerrainSolid | kTerrainLitFromNeighbours);
        Define(2, 0);
        ok = ok && world->Map.Open(world.get(), 8, 8) == 1;
        for (int32_t y = 0; ok && y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x)
                world->Map.ChangeTerrain(x, y, 2, 0, 0, 0);
        bridge.GameManager = &manager;
        bridge.Connect(&next);
        bridge.CreateBridgeMap(8, 8);
    }
    ~TorchWorld()
    {
        bridge.DestroyAllEffectsAndLights();
        bridge.Disconnect();
        bridge.GameManager = nullptr;
        if (manager.World)
            manager.DetachWorld();
    }
    void Define(uint8_t id, uint32_t flags)
    {
        if (!ok)
            return;
        TerrainDefinition& terrain = world->TerrainTypes.Records[id];
        terrain.Id = id;
        terrain.Flags = flags;
        terrain.InitialHealth = terrain.FullHealth = 100;
        terrain.TerrainAtFullHealth = terrain.TerrainAtZeroHealth = id;
        ++world->TerrainTypes.Used;
    }
    std::vector<CLight*> Torches()
    {
        std::vector<CLight*> out;
        for (CLight* l = bridge.LightList; l; l = l->Next)
            if (l->IsTileLight())
                out.push_back(l);
        return out;
    }

    gametest::WorldEnvironment environment;
    std::unique_ptr<CWorld> world;
    CGameManager manager;
    effectrig::SeeingEngine next;
    CBridge bridge;
    bool ok = false;
};

} // namespace lighttest

TEST(Light, AnUnownedWallTakesTorchesByItsNeighboursParity)
{
    TorchWorld t;
    ASSERT_TRUE(t.ok);
    t.world->Map.ChangeTerrain(3, 3, 1, 0, 0, 0);
    t.world->Map.ChangeTerrain(4, 4, 1, 0, 0, 0);
    ASSERT_TRUE(t.world->IsTileBlocked(3, 3));
    t.bridge.RecalculateTileLighting(3, 3, 0);
    // North (3, 2) and south (3, 4) have the odd column 3; east (4, 3) and
    // west (2, 3) the odd row 3.
    std::vector<CLight*> torches = t.Torches();
    ASSERT_EQ(torches.size(), 2u);
    for (CLight* torch : torches) {
        EXPECT_EQ(torch->LightFlags & kLightTorchFlags, kLightTorchFlags);
        EXPECT_EQ(torch->DrawFlag, 0);
        EXPECT_LT(torch->FlickerPhase, 4096);
        const bool north = torch->Position.y == 2 * 4096 + 3584;
        EXPECT_EQ(torch->Position.x, 3 * 4096 + 2048);
        EXPECT_TRUE(north || torch->Position.y == 4 * 4096 + 512);
        EXPECT_EQ(torch->Yaw, north ? 1536 : 512);
    }
    t.bridge.RecalculateTileLighting(4, 4, 0);
    // (4, 4): north (4, 3) and south (4, 5) have the even column 4; east
    // (5, 4) and west (3, 4) the even row 4.
    EXPECT_EQ(t.Torches().size(), 4u);
    t.bridge.RecalculateTileLighting(3, 3, 0);
    t.bridge.RecalculateTileLighting(4, 4, 0);
    EXPECT_EQ(t.Torches().size(), 4u) << "a torch point holds one torch";
    t.bridge.RemoveLightsOnTile(3, 2);
    EXPECT_EQ(t.Torches().size(), 3u);
}
