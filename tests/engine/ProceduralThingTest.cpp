// Procedural thing meshes: lightning bolts (segments, thinning, the limits
// on broken and overlong bolts), the cursor frame's bars and glow, the
// pulse pyramid, the ice rings, lightning ends, and what mesh control
// points make.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/ProceduralThing.h"
#include "library/RuntimeRandom.h"

namespace {

// Keeps a copy of each mesh in the order the builders hand it over, so a test can pick one by its
// place in the drawing order. It never empties itself: a test that builds twice clears meshes in
// between.
class CapturingSink : public ProceduralMeshSink {
public:
    void AddMesh(const ProceduralMesh& mesh) override { meshes.push_back(mesh); }
    std::vector<ProceduralMesh> meshes;
};

class CapturingEffects : public ProceduralEffectSink {
public:
    struct Made {
        int32_t id, x, y, z;
    };
    void CreateEffectAt(int32_t effectId, int32_t x, int32_t y, int32_t z) override
    {
        made.push_back(Made{effectId, x, y, z});
    }
    std::vector<Made> made;
};

Vector3 PtV(float x, float y, float z)
{
    Vector3 v;
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

float PtDistance(const Vector3& a, const Vector3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// The random generator, the procedural thing state and the trails live outside the fixture and
// outlast a test. SetUp puts all three back to a known start, so the exact values expected below
// do not depend on which tests ran before.
struct ProceduralFixture : ::testing::Test {
    void SetUp() override
    {
        SeedRuntimeRandom(1);
        GetProceduralThingState() = ProceduralThingState{};
        ForgetThingTrails();
        context.Sink = &sink;
        context.MaxBoltLength = MapDiagonal(64, 64);
        context.View.ProjectionScale = 320.0f;
        context.View.CentreX = 320.0f;
        context.View.CentreY = 240.0f;
        context.Textures.Lightning = 11;
        context.Textures.Cursor = 12;
        context.Textures.IceRing = 13;
        context.Textures.White = 14;
    }
    void TearDown() override { ForgetThingTrails(); }
    CapturingSink sink;
    ProceduralContext context;
};

} // namespace

TEST_F(ProceduralFixture, AShortBoltIsOneSegmentOfTwoOppositeMeshes)
{
    BuildLightningBolt(context, PtV(0, 0, 5), PtV(0.05f, 0, 5), 192);
    ASSERT_EQ(sink.meshes.size(), 2u);
    for (const ProceduralMesh& mesh : sink.meshes) {
        EXPECT_EQ(mesh.Positions.size(), 4u);
        EXPECT_EQ(mesh.Flags, kProceduralViewSpace);
        ASSERT_EQ(mesh.Triangles.size(), 2u);
        EXPECT_EQ(mesh.Triangles[0].Texture, 11);
    }
    const ProceduralTriangle& front = sink.meshes[0].Triangles[1];
    const ProceduralTriangle& back = sink.meshes[1].Triangles[1];
    // Swapping the last two indices of 2, 1, 3 gives 2, 3, 1: the same triangle wound the other
    // way. One mesh of the pair thus faces the eye whichever side the bolt is seen from.
    EXPECT_EQ((std::vector<int>{front.Vertices[0], front.Vertices[1], front.Vertices[2]}), (std::vector<int>{2, 1, 3}));
    EXPECT_EQ((std::vector<int>{back.Vertices[0], back.Vertices[1], back.Vertices[2]}), (std::vector<int>{2, 3, 1}));
}

TEST_F(ProceduralFixture, ALongBoltIsSubdividedThenThinnedToAtMost32Nodes)
{
    const Vector3 start = PtV(0, 0, 5);
    const Vector3 end = PtV(1, 0, 5);
    const std::vector<Vector3> nodes = LightningBoltNodes(context, start, end, 192);
    ASSERT_GT(nodes.size(), 2u);
    EXPECT_LE(nodes.size(), 32u);
    EXPECT_EQ(PtDistance(nodes.front(), start), 0.0f);
    EXPECT_EQ(PtDistance(nodes.back(), end), 0.0f) << "the end survives the thinning";
    // The same generator state draws the same bolt.
    SeedRuntimeRandom(1);
    const std::vector<Vector3> again = LightningBoltNodes(context, start, end, 192);
    ASSERT_EQ(again.size(), nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(PtDistance(again[i], nodes[i]), 0.0f) << i;
    // Drawn: one segment less than nodes, two meshes each, and the
    // branches' (each a bolt of its own, drawn first).
    sink.meshes.clear();
    SeedRuntimeRandom(1);
    BuildLightningBolt(context, start, end, 192);
    // This must stop the test: the sizes are unsigned, and with too few meshes the subtraction
    // below would wrap to a huge index. With 17 nodes, for example, the bolt's own 16 segments are
    // the last 32 meshes, and own counts those before them.
    ASSERT_GE(sink.meshes.size(), 2 * (nodes.size() - 1));
    const size_t own = sink.meshes.size() - 2 * (nodes.size() - 1);
    EXPECT_EQ(PtDistance(sink.meshes[own].Positions[0], start), 0.0f) << "the first segment starts at the start";
}

TEST_F(ProceduralFixture, BrokenOrOverlongBoltsDrawNothingAndDrawNoRandom)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each end breaks one thing: NaN or infinity in a single coordinate, or a length of 100 tiles.
    // NaN needs its own cases because ordered comparisons with it are false, so a plain "longer
    // than the limit" check would let it through.
    const Vector3 ends[] = {PtV(nan, 0, 5), PtV(inf, 0, 5), PtV(0, -inf, 5), PtV(0, 0, nan), PtV(100, 0, 5)};
    for (const Vector3& end : ends) {
        SeedRuntimeRandom(7);
        BuildLightningBolt(context, PtV(0, 0, 5), end, 192);
        BuildLightningBolt(context, end, PtV(0, 0, 5), 192);
        EXPECT_TRUE(sink.meshes.empty());
        // If neither build took a value, this is the first number of seed 7, the same as the one
        // drawn after the fresh seeding below. A value used up by a refused bolt would shift
        // whatever is drawn later from this generator.
        const int32_t next = RuntimeRandom();
        SeedRuntimeRandom(7);
        EXPECT_EQ(next, RuntimeRandom()) << "no value drawn";
    }
}

TEST_F(ProceduralFixture, TheSubdivisionStopsAt16Halvings)
{
    // A very long bolt (allowed here) would otherwise halve about 24 times.
    context.MaxBoltLength = 1.0e9f;
    context.Sink = nullptr;
    const std::vector<Vector3> nodes = LightningBoltNodes(context, PtV(0, 0, 5), PtV(1.0e6f, 0, 5), 0);
    EXPECT_LE(nodes.size(), 32u);
    // With no jaggedness the nodes lie on the line, 2^16 segments thinned
    // to 16 of 1/16 of the bolt each.
    ASSERT_EQ(nodes.size(), 17u);
    // Reducing 65536 equal segments to 16 keeps every 4096th node, so the second one lies at
    // 62500. Stopping at 32 segments would leave 33 nodes, one over the limit. The tolerance of 1
    // leaves room for float rounding at this size.
    EXPECT_NEAR(nodes[1].x, 1.0e6f / 16.0f, 1.0f);
}

TEST_F(ProceduralFixture, TheCursorFrameShowsTheBarsOfItsSides)
{
    ProceduralThingInput cursor;
    cursor.Kind = kProceduralCursor;
    cursor.Position = PtV(5.7f, 9.2f, 0.0f);
    cursor.SideByte = 0x1F;
    BuildProceduralThing(context, cursor);
    EXPECT_EQ(sink.meshes.size(), 48u) << "24 bars, two meshes each";

    Vector3 lattice[27];
    // The lattice has 3 x 3 x 3 points at index 9 * level + 3 * row + column, so 0 and 26 are
    // opposite corners. It starts at the whole tile, (5.7, 9.2) giving (5, 9), and steps by half a
    // tile. The null argument means no wall displacements.
    CursorLatticePoints(cursor.Position, false, nullptr, lattice);
    EXPECT_FLOAT_EQ(lattice[0].x, 5.0f);
    EXPECT_FLOAT_EQ(lattice[0].y, 9.0f);
    EXPECT_FLOAT_EQ(lattice[0].z, 0.5f - 2.05f);
    EXPECT_FLOAT_EQ(lattice[26].x, 6.0f);
    EXPECT_FLOAT_EQ(lattice[26].z, 2.0f / 4.0f + 0.5f - 2.05f);
    CursorLatticePoints(cursor.Position, true, nullptr, lattice);
    // With the flag set the levels are 0.5 apart instead of 0.25, yet level 2 ends at the same
    // height: 1 - 2.05 and 0.5 + 0.5 - 2.05 are both -1.05.
    EXPECT_FLOAT_EQ(lattice[26].z, 2.0f / 2.0f - 2.05f);

    sink.meshes.clear();
    cursor.SideByte = 0x01;
    BuildProceduralThing(context, cursor);
    ASSERT_EQ(sink.meshes.size(), 4u) << "the two bars of side 0";
    for (const ProceduralMesh& mesh : sink.meshes) {
        EXPECT_EQ(mesh.Positions.size(), 8u);
        EXPECT_EQ(mesh.Triangles[0].Texture, 12);
        // The bars of side 0 follow row 0 of the lattice, so y stays at 9 while x goes from 5 to
        // 6. The eight box corners stand off that line by up to 0.03 on an axis, and 0.001 is left
        // for rounding.
        for (const Vector3& p : mesh.Positions) {
            EXPECT_NEAR(p.y, 9.0f, 0.031f) << "from point 0 to point 2";
            EXPECT_GE(p.x, 5.0f - 0.031f);
            EXPECT_LE(p.x, 6.0f + 0.031f);
        }
    }
    // The table is walked from its last bar: bar (1, 2) comes first.
    EXPECT_NEAR(sink.meshes[0].Positions[0].x, 5.5f, 0.031f);
}

TEST_F(ProceduralFixture, TheCursorGlowRunsUpAndDownWithTheClock)
{
    ProceduralThingInput cursor;
    cursor.Kind = kProceduralCursor;
    cursor.SideByte = 0x21;
    ProceduralThingState& state = GetProceduralThingState();
    context.NowMs = 1000;
    BuildProceduralThing(context, cursor);
    EXPECT_FLOAT_EQ(state.CursorGlow, 0.0f);
    context.NowMs = 1100;
    BuildProceduralThing(context, cursor);
    // 100 ms add 0.4, a rate of 0.004 per millisecond.
    EXPECT_NEAR(state.CursorGlow, 0.4f, 1e-6f);
    // The glow drawn is the value before the update, in the second slot.
    sink.meshes.clear();
    context.NowMs = 1300;
    BuildProceduralThing(context, cursor);
    ASSERT_FALSE(sink.meshes.empty());
    EXPECT_FLOAT_EQ(sink.meshes[0].Vertices[0].Red, 0.0f);
    EXPECT_NEAR(sink.meshes[0].Vertices[0].Green, 0.4f * 0.61328125f, 1e-6f);
    // 200 ms add 0.8 to the earlier 0.4. Reaching the limit also turns the direction, so the next
    // build counts down.
    EXPECT_FLOAT_EQ(state.CursorGlow, 1.0f) << "1.2 stops at 1";
    EXPECT_FALSE(state.GlowRising);
    context.NowMs = 1600;
    BuildProceduralThing(context, cursor);
    // 300 ms take 1.2 from 1, which would give -0.2; the glow stops at 0 and turns upward again.
    EXPECT_FLOAT_EQ(state.CursorGlow, 0.0f);
    EXPECT_TRUE(state.GlowRising);
}

TEST_F(ProceduralFixture, ThePyramidApexRisesWithThePulse)
{
    ProceduralThingInput pyramid;
    pyramid.Kind = kProceduralPyramid;
    pyramid.Position = PtV(2, 3, 0);
    pyramid.Texture = 40;
    BuildProceduralThing(context, pyramid);
    ASSERT_EQ(sink.meshes.size(), 1u);
    // The reference points into the sink's vector and must not be used after the clear below,
    // which is why the later check indexes the sink again.
    const ProceduralMesh& first = sink.meshes[0];
    ASSERT_EQ(first.Positions.size(), 5u);
    EXPECT_EQ(first.Triangles.size(), 4u);
    EXPECT_EQ(first.Triangles[0].Texture, 40);
    EXPECT_FLOAT_EQ(first.Positions[4].z, 0.0f) << "s = 0: the apex is level";
    EXPECT_FLOAT_EQ(first.Positions[0].z, -0.5f);
    GetProceduralThingState().PulseSize = 0.5f;
    sink.meshes.clear();
    BuildProceduralThing(context, pyramid);
    EXPECT_FLOAT_EQ(sink.meshes[0].Positions[4].z, -0.5f);
    // The mesh is built from the old size of 0.5, and only then does the step go past the limit
    // and back to 0. After the call the drawn apex and the state therefore disagree.
    EXPECT_FLOAT_EQ(GetProceduralThingState().PulseSize, 0.0f) << "restarts after passing 0.5";
}

TEST_F(ProceduralFixture, IceRingsAreTwoRingsOfEightPoints)
{
    for (int32_t kind : {kProceduralIceRing, kProceduralIceRing2}) {
        sink.meshes.clear();
        ProceduralThingInput rings;
        rings.Kind = kind;
        rings.Position = PtV(1, 1, -1);
        BuildProceduralThing(context, rings);
        ASSERT_EQ(sink.meshes.size(), 2u);
        const ProceduralMesh& mesh = sink.meshes[0];
        ASSERT_EQ(mesh.Positions.size(), 16u);
        // Eight points a ring make eight quads between the two rings, with two triangles each.
        EXPECT_EQ(mesh.Triangles.size(), 16u);
        EXPECT_EQ(mesh.Triangles[0].Texture, 13);
        EXPECT_NEAR(PtDistance(mesh.Positions[2], PtV(1, 1, -1)), 0.25f, 1e-6f);
        EXPECT_FLOAT_EQ(mesh.Positions[9].z, -1.0f + 0.125f);
        EXPECT_FLOAT_EQ(mesh.Vertices[1].U, 1.0f);
        EXPECT_FLOAT_EQ(mesh.Vertices[2].U, 0.0f);
    }
    sink.meshes.clear();
    ProceduralThingInput other;
    other.Kind = 5;
    BuildProceduralThing(context, other);
    EXPECT_TRUE(sink.meshes.empty());
}

TEST_F(ProceduralFixture, LightningEndsFollowTheOwnerAndItsTarget)
{
    // The base case: each variant below is a copy with one fact changed, so a different answer can
    // only come from that fact.
    LightningOwnerFacts shot;
    shot.OwnerAlive = true;
    shot.OwnerKind = 1;
    shot.TargetAlive = true;
    shot.TargetKind = 0;
    shot.TargetX = 8192;
    shot.TargetY = 4096;
    shot.TargetZ = 2048;
    struct Case {
        const char* what;
        int32_t kind;
        LightningOwnerFacts facts;
        bool off;
        bool hasEnd;
    };
    LightningOwnerFacts dead = shot;
    dead.OwnerAlive = false;
    LightningOwnerFacts targetGone = shot;
    targetGone.TargetAlive = false;
    LightningOwnerFacts targetOut = shot;
    targetOut.TargetKind = 9;
    LightningOwnerFacts notShot = shot;
    notShot.OwnerKind = 3;
    // Off and HasEnd are separate answers. A dead owner turns kind 2 off but leaves kind 8 on
    // without an end, and an owner of kind 3 leaves kind 2 on without one. A lost target, or one
    // of kind 9, turns the bolt off.
    const Case cases[] = {
        {"shot", 2, shot, false, true},          {"dead owner", 2, dead, true, false},
        {"dead owner, kind 8", 8, dead, false, false}, {"target gone", 7, targetGone, true, false},
        {"target of kind 9", 2, targetOut, true, false}, {"not a shot", 2, notShot, false, false},
    };
    for (const Case& c : cases) {
        const LightningEnds ends = ResolveLightningEnds(c.kind, c.facts);
        EXPECT_EQ(ends.Off, c.off) << c.what;
        EXPECT_EQ(ends.HasEnd, c.hasEnd) << c.what;
    }
    const LightningEnds ends = ResolveLightningEnds(2, shot);
    // A tile is 4096 game units and the height changes sign: 8192 gives 2, 4096 gives 1, and a z
    // of 2048 gives -0.5.
    EXPECT_FLOAT_EQ(ends.End.x, 2.0f);
    EXPECT_FLOAT_EQ(ends.End.y, 1.0f);
    EXPECT_FLOAT_EQ(ends.End.z, -0.5f);
    EXPECT_FALSE(ends.HasStart);
    LightningOwnerFacts carried = shot;
    carried.CreatureAlive = true;
    carried.CreaturePreviousX = 4096;
    carried.CreatureX = 8192;
    carried.CreaturePreviousY = 0;
    carried.CreatureY = 4096;
    // The start lies a quarter of the way from the previous position to the current one: 4096 +
    // 0.25 * 4096 = 5120, or 1.25 tiles, and 0 + 1024, or 0.25 tiles.
    carried.TurnFraction = 0.25f;
    const LightningEnds from = ResolveLightningEnds(2, carried);
    ASSERT_TRUE(from.HasStart);
    EXPECT_FLOAT_EQ(from.StartX, 1.25f);
    EXPECT_FLOAT_EQ(from.StartY, 0.25f);
}

TEST_F(ProceduralFixture, LightningThingsDrawOneOrThreeBoltsUnlessOff)
{
    ProceduralThingInput bolt;
    bolt.Position = PtV(3, 3, 0);
    // The default end is straight above; a view looking along +z from far
    // away keeps the bolt in front of the eye.
    context.View.Eye = PtV(3, 3, -20);
    const auto meshesOf = [&](int32_t kind, bool off) {
        sink.meshes.clear();
        // Seeding before each build gives the kinds the same random values, so the counts differ
        // through the kind and the flag and not by chance.
        SeedRuntimeRandom(3);
        bolt.Kind = kind;
        bolt.Lightning.Off = off;
        BuildProceduralThing(context, bolt);
        return sink.meshes.size();
    };
    const size_t one = meshesOf(kProceduralLightning, false);
    EXPECT_GT(one, 0u);
    EXPECT_EQ(meshesOf(kProceduralLightning, true), 0u);
    EXPECT_EQ(meshesOf(kProceduralLightning3, true), 0u);
    EXPECT_GT(meshesOf(kProceduralLightningUp, true), 0u) << "kind 8 never looks at its owner";
    EXPECT_GT(meshesOf(kProceduralLightning3, false), one);
}

TEST_F(ProceduralFixture, ControlPointsMakeTheirEffects)
{
    CapturingEffects effects;
    const Vector3 points[] = {PtV(1, 1, -1), PtV(1, 2, -1), PtV(2, 2, 0), PtV(2, 3, -0.005f), PtV(4, 4, -2)};
    // Ids run parallel to points, and the range of an id chooses its effects. By the lists
    // expected below, an id from 2000 gives 262, one from 6000 gives 292 and a second effect, and
    // 10001 gives 257.
    const int32_t ids[] = {2000, 2001, 6000, 6001, 10001};
    MeshControlInput mesh;
    mesh.Points = points;
    mesh.Ids = ids;
    mesh.Count = 5;
    mesh.MachineSpecLevel = 4;
    mesh.FloorHeight = 0.0f;
    // Neither a flag byte above 7 nor a low effect flag: nothing.
    mesh.RenderFlagByte = 0x07;
    ApplyMeshControlPoints(context, &effects, mesh);
    EXPECT_TRUE(effects.made.empty());

    mesh.RenderFlagByte = 0x20 | 0x80;
    mesh.EffectFlags = 4;
    ApplyMeshControlPoints(context, &effects, mesh);
    std::vector<int32_t> made;
    for (const auto& e : effects.made)
        made.push_back(e.id);
    // The fourth point is 0.005 above the floor height and still makes the same pair as the third,
    // which lies exactly on it.
    EXPECT_EQ(made, (std::vector<int32_t>{262, 262, 292, 268, 292, 268, 257}));
    EXPECT_EQ(effects.made[0].x, 4096);
    EXPECT_EQ(effects.made[0].z, 4096) << "z up in game units";

    effects.made.clear();
    mesh.WaterTerrain = true;
    mesh.MachineSpecLevel = 3;  // no effect points below 4
    ApplyMeshControlPoints(context, &effects, mesh);
    made.clear();
    for (const auto& e : effects.made)
        made.push_back(e.id);
    // Against the first list, both 262 are gone because of the lower machine spec, and 268 has
    // become 282 because of the water. 292 and 257 depend on neither.
    EXPECT_EQ(made, (std::vector<int32_t>{292, 282, 292, 282, 257}));
}

TEST_F(ProceduralFixture, CreatureTrailsGrowEachFrameAndStartAgainAfterAGap)
{
    const Vector3 points[] = {PtV(1, 1, -1), PtV(1, 2, -1), PtV(1, 3, -1), PtV(2, 2, -1)};
    // Ids 0 to 2 belong to trail type 1 and id 1000 to type 2, so a frame adds a row of three
    // points to one trail and a row of a single point to the other.
    const int32_t ids[] = {0, 1, 2, 1000};
    MeshControlInput mesh;
    mesh.Points = points;
    mesh.Ids = ids;
    mesh.Count = 4;
    mesh.RenderFlagByte = 8;
    mesh.MachineSpecLevel = 4;
    mesh.ThingClass = 0;
    mesh.Tag = 77;
    mesh.Frame = 10;
    ApplyMeshControlPoints(context, nullptr, mesh);
    EXPECT_TRUE(sink.meshes.empty()) << "one row is no ribbon";
    mesh.Frame = 11;
    ApplyMeshControlPoints(context, nullptr, mesh);
    ASSERT_EQ(sink.meshes.size(), 2u) << "type 1's ribbon; type 2 has one point a row";
    EXPECT_EQ(sink.meshes[0].Triangles.size(), 4u) << "(2 - 1) x (3 - 1) x 2";
    EXPECT_FLOAT_EQ(sink.meshes[0].Vertices[0].Red, 0.5f);
    EXPECT_FLOAT_EQ(sink.meshes[0].Vertices[0].Blue, 0.35f);
    EXPECT_EQ(GetThingTrail(77, 1).Rows, 2);
    // The trail was last drawn at frame 11 and misses 12 and 13. Its two old rows go before the
    // new one is added, which leaves one row and no ribbon stretched across the gap.
    mesh.Frame = 14;
    sink.meshes.clear();
    ApplyMeshControlPoints(context, nullptr, mesh);
    EXPECT_EQ(GetThingTrail(77, 1).Rows, 1) << "not drawn for two frames: dropped first";
    EXPECT_TRUE(sink.meshes.empty());
    // Not a creature, or a low machine spec: no trail.
    mesh.Tag = 78;
    // Tag 78 has no rows yet, so even one wrongly added row would show in the last check.
    mesh.ThingClass = 1;
    ApplyMeshControlPoints(context, nullptr, mesh);
    mesh.ThingClass = 0;
    mesh.MachineSpecLevel = 3;
    ApplyMeshControlPoints(context, nullptr, mesh);
    EXPECT_EQ(GetThingTrail(78, 1).Rows, 0);
}

TEST_F(ProceduralFixture, ArcsNeverJoinEqualOrConsecutiveIds)
{
    context.View.Eye = PtV(0, 0, -10);
    const Vector3 points[] = {PtV(0, 0, 0), PtV(0.5f, 0, 0), PtV(1, 0, 0)};
    const int32_t consecutive[] = {4000, 4001, 4002};
    // A pair that may be joined draws on about one call in eight, so 200 silent calls would have a
    // chance of (7/8)^200, far below one in a billion. Drawing nothing here shows a refusal, not
    // luck.
    for (int32_t i = 0; i < 200; ++i)
        ArcBetweenControlPoints(context, points, consecutive, 2);
    const int32_t equal[] = {4005, 4005};
    for (int32_t i = 0; i < 200; ++i)
        ArcBetweenControlPoints(context, points, equal, 2);
    EXPECT_TRUE(sink.meshes.empty());
    // Apart: about one call in eight draws an arc.
    const int32_t apart[] = {4000, 4007};
    int32_t drawn = 0;
    for (int32_t i = 0; i < 400; ++i) {
        sink.meshes.clear();
        ArcBetweenControlPoints(context, points, apart, 2);
        drawn += sink.meshes.empty() ? 0 : 1;
    }
    // One in eight of 400 calls is 50, with a standard deviation of about 6.6, so both bounds are
    // more than four deviations away.
    EXPECT_GT(drawn, 20);
    EXPECT_LT(drawn, 90);
}
