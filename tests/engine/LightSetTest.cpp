/*
 * Checks how lights are chosen by sphere overlap and then added up on points and vertices. The
 * Lights helper owns the lights and lists pointers to them, static ones first. A test fills it,
 * gathers or writes a bit mask whose bit i means light i, turns the mask into a LightSet, and
 * lights a colour with that set. Expected values come from a plain recomputation or from the
 * falloff formula, and many cases sit on edges: touching spheres, NaN, and zero times infinity.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine/LightSet.h"

namespace lightsettest {

// The squared radius and its inverse are stored beside the radius and must agree with it, so they
// are worked out here together. The radius must not be 0, as it is divided by.
EngineLight MakeLight(float x, float y, float z, float radius, uint32_t flags, float intensity = 1.0f,
                      float r = 200.0f, float g = 100.0f, float b = 50.0f)
{
    EngineLight light;
    light.TypeFlags = flags;
    light.Position = Vector3{x, y, z};
    light.Colour[0] = r;
    light.Colour[1] = g;
    light.Colour[2] = b;
    light.Radius = radius;
    light.RadiusSquared = radius * radius;
    light.InverseRadiusSquared = 1.0f / (radius * radius);
    light.BaseIntensity = light.Intensity = intensity;
    return light;
}

// The list points into the vector, so Set must come after the last push_back: a later one may move
// the lights and leave the pointers dangling.
struct Lights {
    std::vector<EngineLight> store;
    LightList list;
    void Set(int32_t statics)
    {
        // The first lights in the store count as static and the rest as dynamic, which fixes the
        // bit each one has in a mask.
        list.StaticCount = statics;
        list.DynamicCount = int32_t(store.size()) - statics;
        for (size_t i = 0; i < store.size(); ++i)
            list.Lights[i] = &store[i];
    }
};

TEST(LightSetTest, FalloffFollowsItsFormulaAndGoesOnPastTheTable)
{
    // The argument is a squared distance d2. It is cut to k = int(16 x d2), and the result is 0.25
    // + 16 / k. For 1/32, k is 0 and the result infinite; 1.5/16 gives k = 1 and so 16.25.
    EXPECT_TRUE(std::isinf(LightFalloff(0.0f)));
    EXPECT_TRUE(std::isinf(LightFalloff(1.0f / 32.0f)));
    EXPECT_FLOAT_EQ(LightFalloff(1.0f), 0.25f + 1.0f);       // k = 16
    EXPECT_FLOAT_EQ(LightFalloff(1.5f / 16.0f), 0.25f + 16.0f); // k = 1
    EXPECT_FLOAT_EQ(LightFalloff(255.0f / 16.0f), 0.25f + 16.0f / 255.0f);
    EXPECT_FLOAT_EQ(LightFalloff(16.0f), 0.25f + 16.0f / 256.0f); // beyond the table
    EXPECT_FLOAT_EQ(LightFalloff(100.0f), 0.25f + 0.01f);
    EXPECT_TRUE(std::isinf(LightFalloff(std::numeric_limits<float>::quiet_NaN()))); // NaN indexes 0
    EXPECT_EQ(GetEmptyLightList().StaticCount + GetEmptyLightList().DynamicCount, 0);
}

TEST(LightSetTest, MasksEqualABruteForceTest)
{
    // The fixed seed makes a failing round come up again on the next run with the same library.
    std::mt19937 random(141);
    std::uniform_real_distribution<float> pos(-6.0f, 6.0f), rad(0.1f, 4.0f);
    std::uniform_int_distribution<int> count(0, 24), flagBits(0, 0x1FF);
    // Bit 0x1 asks for dynamic lights only and bit 0x20, part of 0x60 and 0xA0, for static ones
    // only. 0x4 and 0x100 take both kinds.
    const uint32_t queries[] = {0x1, 0x60, 0xA0, 0x4, 0x100};
    for (int round = 0; round < 400; ++round) {
        Lights l;
        const int n = count(random);
        const int statics = std::min(n, std::min(12, count(random)));
        for (int i = 0; i < n; ++i)
            l.store.push_back(MakeLight(pos(random), pos(random), pos(random), rad(random), uint32_t(flagBits(random))));
        l.Set(statics);
        const float x = pos(random), y = pos(random), z = pos(random), r = rad(random);
        for (uint32_t q : queries) {
            uint32_t expected = 0;
            for (int i = 0; i < n; ++i) {
                if ((q & 0x1) && i < statics)
                    continue;
                if ((q & 0x20) && i >= statics)
                    continue;
                const EngineLight& light = l.store[size_t(i)];
                // A light must have all bits of the query: one with only 0x40 does not answer
                // 0x60.
                if ((light.TypeFlags & q) != q)
                    continue;
                const double d = std::sqrt(double(x - light.Position.x) * (x - light.Position.x) +
                                           double(y - light.Position.y) * (y - light.Position.y) +
                                           double(z - light.Position.z) * (z - light.Position.z));
                // Near-touching spheres may fall either way in float.
                if (std::fabs(d - (light.Radius + r)) < 1e-4)
                    goto next_round;
                if (d < light.Radius + r)
                    expected |= 1u << i;
            }
            EXPECT_EQ(GatherLightMask(l.list, x, y, z, r, q), expected) << "round " << round << " query " << q;
        }
    next_round:;
    }
}

TEST(LightSetTest, GatherEdgeCases)
{
    Lights l;
    for (int i = 0; i < 5; ++i)
        l.store.push_back(MakeLight(0, 0, 0, 1.0f, 0x1FF));
    l.store.push_back(MakeLight(0, 0, 0, 1.0f, 0x1));
    l.store.push_back(MakeLight(3.0f, 0, 0, 1.0f, 0x1)); // touches a sphere of radius 2 at the origin
    l.Set(5);
    // With query 0x1 and 5 static lights, the first dynamic light has bit 5.
    EXPECT_EQ(GatherLightMask(l.list, 0, 0, 0, 0.5f, 0x1), 1u << 5);
    // The last light is 3 away and 2 + 1 is just 3, so it stays out. With 2.01 the sum is 3.01 and
    // bit 6 joins bit 5.
    EXPECT_EQ(GatherLightMask(l.list, 0, 0, 0, 2.0f, 0x1), 1u << 5); // touching is not overlapping
    EXPECT_EQ(GatherLightMask(l.list, 0, 0, 0, 2.01f, 0x1), 3u << 5);
    EXPECT_EQ(GatherLightMask(l.list, 0, 0, 0, 0.5f, 0x60), 0x1Fu);  // static only
    // This query takes both kinds, but the two dynamic lights carry only 0x1, so the five static
    // ones remain.
    EXPECT_EQ(GatherLightMask(l.list, 0, 0, 0, 0.5f, 0x4), 0x1Fu);
    // Comparisons with NaN are false, so a position that is not a number overlaps nothing.
    EXPECT_EQ(GatherLightMask(l.list, std::nanf(""), 0, 0, 0.5f, 0x4), 0u);
    EXPECT_EQ(GatherLightMask(GetEmptyLightList(), 0, 0, 0, 100.0f, 0x4), 0u);
    LightSet set;
    // Two bits give two entries. The second is at x = 0, so it is not the light at x = 3.
    FillLightSet(set, l.list, (1u << 5) | 1u);
    ASSERT_EQ(set.Count, 2);
    EXPECT_EQ(set.Entries[1].Position[0], 0.0f);
    EXPECT_EQ(set.Entries[1].Colour[0], 200.0f);
}

TEST(LightSetTest, PointVertexAndMeshVertexLighting)
{
    Lights l;
    l.store.push_back(MakeLight(0, 0, 0, 4.0f, 0x4, 1.0f));
    l.store.push_back(MakeLight(0, 0, 0, 4.0f, 0x4, 0.0f)); // no intensity
    l.Set(0);
    LightSet set;
    FillLightSet(set, l.list, 1u);
    struct Case {
        Vector3 point;
        float expectedRed;
    };
    // The expected strength for radius 4: at d2 = 9 it is 7 x (0.25 + 1/9) / 16, about 0.158, and
    // at d2 = 1 it is 1.17, which the lighting limits to 1.
    auto k = [](float d2) { return (16.0f - d2) * LightFalloff(d2) * (1.0f / 16.0f); };
    const Case cases[] = {
        {{0.1f, 0, 0}, 200.0f},                 // closer than 1/4: the full colour
        {{3.0f, 0, 0}, k(9.0f) * 200.0f},       // k below 1
        {{4.0f, 0, 0}, 0.0f},                   // at the radius: nothing
        {{1.0f, 0, 0}, 200.0f},                 // k above 1
    };
    for (const Case& c : cases) {
        // Starts at 10 and not 0, to show that light is added to the colour already there.
        Vector3 colour{10.0f, 0, 0};
        LightPoint(set, colour, c.point);
        EXPECT_FLOAT_EQ(colour.x, 10.0f + c.expectedRed) << c.point.x;
    }
    // A light of no intensity on top of the point: 0 x infinity adds nothing.
    LightSet dark;
    FillLightSet(dark, l.list, 2u);
    Vector3 colour{1.0f, 2.0f, 3.0f};
    LightPoint(dark, colour, Vector3{0, 0, 0});
    EXPECT_EQ(colour.x, 1.0f);
    EXPECT_EQ(colour.z, 3.0f);
    // A vertex: facing away gets nothing however close; at right angles on
    // top of the light (0 x infinity) nothing either.
    colour = Vector3{};
    LightVertex(set, colour, Vector3{0.1f, 0, 0}, Vector3{1, 0, 0});
    EXPECT_EQ(colour.x, 0.0f);
    LightVertex(set, colour, Vector3{0.1f, 0, 0}, Vector3{0, 1, 0});
    EXPECT_EQ(colour.x, 0.0f);
    LightVertex(set, colour, Vector3{0.1f, 0, 0}, Vector3{-1, 0, 0});
    EXPECT_EQ(colour.x, 200.0f);
    colour = Vector3{};
    // The normal is used at the length it has: 3 to the light times 0.1 gives the factor 0.3, for
    // a red of about 9.5.
    LightVertex(set, colour, Vector3{3.0f, 0, 0}, Vector3{-0.1f, 0, 0});
    EXPECT_FLOAT_EQ(colour.x, k(9.0f) * 0.3f * 200.0f);
}

TEST(LightSetTest, MeshLocalSetsAttenuateAtTheCentre)
{
    Lights l;
    l.store.push_back(MakeLight(2.0f, 0, 0, 3.0f, 0x100));  // reaches the centre
    l.store.push_back(MakeLight(5.0f, 0, 0, 3.0f, 0x100));  // does not
    l.store.push_back(MakeLight(0, 0, 3.0f, 3.0f, 0x100));  // exactly at its radius: attenuation 0
    l.store.push_back(MakeLight(0, 0, 0, 3.0f, 0x100, 0.0f)); // on the centre, no intensity
    l.Set(0);
    Matrix3 turn; // a quarter turn about z: x -> y
    turn.m[1] = -1.0f;
    turn.m[3] = 1.0f;
    turn.m[8] = 1.0f;
    LightSet set;
    FillMeshLocalLightSet(set, l.list, 0xF, turn, Vector3{0, 0, 0});
    // Lights 0 and 3 remain. Light 3 keeps an infinite attenuation because its distance is 0,
    // whatever its intensity.
    ASSERT_EQ(set.Count, 2);
    EXPECT_FLOAT_EQ(set.Entries[0].Position[1], 2.0f);
    EXPECT_NEAR(set.Entries[0].Position[0], 0.0f, 1e-6f);
    // Distance 2 and radius 3 give 5 x 0.5 / 9, about 0.278, fixed once for the whole mesh.
    const float attenuation = (9.0f - 4.0f) * LightFalloff(4.0f) / 9.0f;
    EXPECT_FLOAT_EQ(set.Entries[0].Attenuation, attenuation);
    EXPECT_TRUE(std::isinf(set.Entries[1].Attenuation));
    // No per-vertex distance: a vertex facing the light gets attenuation x h.
    Vector3 colour{};
    // The turned light is at y = 2, so h = 2 - 1.9 = 0.1 and red is about 5.6. The light on the
    // centre lies behind this vertex and adds nothing.
    LightMeshVertex(set, colour, Vector3{0, 1.9f, 0}, Vector3{0, 1.0f, 0});
    EXPECT_FLOAT_EQ(colour.x, attenuation * 0.1f * 200.0f);
    colour = Vector3{};
    // The first light is now behind the vertex. The second is exactly on it, so zero times
    // infinity must again add nothing.
    LightMeshVertex(set, colour, Vector3{0, 0, 0}, Vector3{0, -1.0f, 0});
    EXPECT_EQ(colour.x, 0.0f);
}

} // namespace lightsettest
