// Lights: creation limits, descriptor lights, pulses, fades, countdowns,
// and removal by point and by tile.
#include <gtest/gtest.h>

#include "game/bridge/EffectRig.h"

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
