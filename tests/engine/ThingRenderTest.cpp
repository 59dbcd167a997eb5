// Things in the scene: light types, the lights things carry, the
// primitives a thing's render info becomes on the tile being built, and
// the named points of a thing's mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/PCEngineInterface.h"
#include "engine/ScreenPrimitives.h"
#include "engine/StaticGeometry.h"
#include "engine/ThingRendering.h"
#include "engine/UnlitProceduralMesh.h"
#include "library/Settings.h"
#include "library/VideoSettings.h"
#include "tests/engine/WorldPrimitiveHarness.h"

namespace thingrender_test {

// The tile record being built: keeps what it is given and frees it after.
struct RecordingTile : EngineTileSink {
    // Four lists, one for each Add call of the sink, so a test can tell which kind of output a
    // call made as well as how many.
    std::vector<CEngineDynamicPrimitive*> Dynamic;
    std::vector<CEngineStaticPrimitive*> Static;
    std::vector<EngineLight*> StaticLights;
    std::vector<EngineLight*> ThingLights;
    // Registers the tile as the one current sink, so a test has to declare its tile before the
    // calls whose output it wants to see. The destructor sets the sink to null and not to an
    // earlier one, so two tiles must not be alive at once.
    RecordingTile() { SetEngineTileSink(this); }
    ~RecordingTile() override
    {
        // The tile leaves the sink before anything is freed, so nothing can be added to the lists
        // while they are walked.
        SetEngineTileSink(nullptr);
        for (auto* p : Dynamic)
            p->Destructor(1);
        for (auto* p : Static)
            p->Destructor(1);
        // Lights go back through FreeEngineLight, while primitives are freed through their own
        // Destructor. The tile owns both kinds once they are added, so a test must not free what
        // it finds in these lists.
        for (auto* l : StaticLights)
            FreeEngineLight(l);
        for (auto* l : ThingLights)
            FreeEngineLight(l);
    }
    void AddDynamicPrimitive(CEngineDynamicPrimitive* p) override { Dynamic.push_back(p); }
    void AddStaticPrimitive(CEngineStaticPrimitive* p) override { Static.push_back(p); }
    void AddStaticLight(EngineLight* l) override { StaticLights.push_back(l); }
    void AddThingLight(EngineLight* l) override { ThingLights.push_back(l); }
};

// A world view that describes one thing by its render info.
struct OneThingView : CEngineWorldView {
    EngineThingFacts Facts;
    // The one pointer this view answers for. The fixture sets it to Token() before each test,
    // which makes a null thing an unknown one; left at null it would match a null thing.
    CRenderInfo* Known = nullptr;
    // Map size in tiles. The clamping test shrinks it to 2 by 2 before it asks for a mesh point
    // through the engine.
    int32_t Width = 8;
    int32_t Height = 8;
    bool GetCameraView(EngineCameraView&) override { return false; }
    int32_t GetMapWidth() override { return Width; }
    int32_t GetMapHeight() override { return Height; }
    bool IsTileOnMap(int32_t, int32_t) override { return true; }
    bool IsTileBlocked(int32_t, int32_t) override { return false; }
    bool GetTileFlags(int32_t, int32_t, uint8_t&, uint16_t&) override { return false; }
    uint16_t GetWorldLocalPlayerId() override { return 0; }
    int32_t IsTextWindowAllowed() override { return 0; }
    void GetMapPanelSize(int32_t& w, int32_t& h) override { w = h = 0; }
    // Answers with a copy of Facts as they stand at the call, so a test can change Facts between
    // two engine calls and the second sees the change. For an unknown thing out is left untouched.
    bool DescribeThing(CRenderInfo* thing, EngineThingFacts& out) override
    {
        if (thing != Known)
            return false;
        out = Facts;
        return true;
    }
};

// Any pointer stands for a render info: the engine only passes it back.
CRenderInfo* Token()
{
    // Static, so each call gives the same address and DescribeThing can compare by pointer.
    static int token;
    return reinterpret_cast<CRenderInfo*>(&token);
}

// A placed, visible sprite record that draws as it stands; tests change one fact at a time from
// here. Lengths are in units of 4096 to a tile: 2 tiles wide, 1 tile high, at tile position (2, 3)
// and a quarter tile up. RecordKind 2 is the sprite; the mesh tests put 4, 5 or 6 in its place.
EngineThingFacts Sprite()
{
    EngineThingFacts facts;
    facts.ThingKind = kEngineThingObject;
    facts.Tag = 12;
    facts.Physical = true;
    facts.Placed = true;
    facts.RecordKind = 2;
    facts.RecordFlags = kThingRecordValid;
    facts.SizeX = 8192;
    facts.SizeY = 4096;
    facts.Position = CFixedVector{4096 * 2, 4096 * 3, 1024};
    // Both positions are equal, so the thing stands still and no fraction of the turn can shift
    // it.
    facts.LastPosition = facts.Position;
    return facts;
}

// A point light that went from x = 0 to x = 1 tile during the turn, with y and height unchanged. A
// blended x in tiles therefore equals the turn fraction itself, which the position checks rely on.
// The radius is in the same units, 4096 to a tile, and 0 means no light.
EngineThingFacts Light(int32_t radius, uint32_t flags = 0)
{
    EngineThingFacts facts;
    facts.Placed = true;
    facts.Position = CFixedVector{4096, 8192, 2048};
    facts.LastPosition = CFixedVector{0, 8192, 2048};
    facts.LightKind = kThingLightKindPoint;
    facts.LightRadius = radius;
    facts.LightFlags = flags;
    facts.LightColour[0] = 255;
    facts.LightColour[1] = 128;
    facts.LightColour[2] = 0;
    facts.LightIntensity = 64;
    return facts;
}

TEST(ThingRenderLightTest, LightTypesCarryTheirQueryBits)
{
    // In each expected word the low five bits are the type number itself and the rest is what the
    // type brings along: 18 is 0x12, and 0x1B2 is 0x12 with 0x1A0 added.
    const struct {
        uint32_t type, word;
    } cases[] = {{4, 0x64}, {17, 0x191}, {18, 0x1B2}, {20, 0x74}, {21, 0x95}, {0, 0x160}, {1, 0x181}};
    for (const auto& c : cases)
        EXPECT_EQ(SetLightType(c.type), c.word) << c.type;
}

class ThingRenderTest : public worldharness::WorldPrimitiveWorld {
protected:
    void SetUp() override
    {
        // The base world is set up first and torn down last, so the view is attached only while
        // that world stands.
        WorldPrimitiveWorld::SetUp();
        engine.WorldView = &view;
        view.Known = Token();
    }
    void TearDown() override
    {
        engine.WorldView = nullptr;
        WorldPrimitiveWorld::TearDown();
    }
    // Copies the placement part of the facts for the functions that take it separately. Fraction
    // is not set here; a test that needs a point within the turn sets it on the result.
    ThingPlacement Place(const EngineThingFacts& facts)
    {
        ThingPlacement p;
        p.LastPosition = facts.LastPosition;
        p.Position = facts.Position;
        p.Facing = facts.Facing;
        p.LastFacing = facts.LastFacing;
        return p;
    }
    CPCEngineInterface engine;
    OneThingView view;
    ThingRenderSettings settings;
};

TEST_F(ThingRenderTest, AThingLightTakesItsDefinitionAndType)
{
    // The words are those of the light type table: a static light is type 4, or 18 with the
    // second-type flag, and cheap lighting turns 18 into 20 but leaves 4 alone. A light that is
    // not static is type 17, or 21 when cheap.
    const struct {
        bool isStatic;
        uint32_t flags;
        int32_t cheap;
        uint32_t word;
    } cases[] = {
        {true, 0, 0, 0x64},       {true, kThingLightSecondType, 0, 0x1B2}, {true, kThingLightSecondType, 1, 0x74},
        {true, 0, 1, 0x64},       {false, 0, 0, 0x191},                    {false, 0, 1, 0x95},
    };
    for (const auto& c : cases) {
        settings.CheapLighting = c.cheap;
        // The fraction is 0.5, yet x is expected at 1.0 and not at the halfway 0.5, because
        // LightMoving is not set in these facts.
        EngineLight* light = MakeThingLight(Light(8192, c.flags), c.isStatic, 0.5f, settings);
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(light->TypeFlags, c.word);
        // A radius of 8192 is 2 tiles, so the square is 4 and its inverse 0.25. The three are
        // stored separately and have to agree.
        EXPECT_FLOAT_EQ(light->Radius, 2.0f);
        EXPECT_FLOAT_EQ(light->RadiusSquared, 4.0f);
        EXPECT_FLOAT_EQ(light->InverseRadiusSquared, 0.25f);
        EXPECT_FLOAT_EQ(light->Colour[1], 128.0f);
        EXPECT_FLOAT_EQ(light->Intensity, 0.5f);
        EXPECT_FLOAT_EQ(light->BaseIntensity, 0.5f);
        EXPECT_FLOAT_EQ(light->FlickerLevel, 1.0f);
        EXPECT_FLOAT_EQ(light->Position.x, 1.0f);
        // Height changes sign on the way into the scene: 2048 up is half a tile, stored as z =
        // -0.5.
        EXPECT_FLOAT_EQ(light->Position.z, -0.5f);
        // MakeThingLight hands the light to its caller and not to a tile, so each pass frees its
        // own.
        FreeEngineLight(light);
    }
}

TEST_F(ThingRenderTest, AMovingThingLightStandsBetweenItsTwoPositions)
{
    EngineThingFacts facts = Light(4096);
    // With this flag the light is blended: from 0 to 4096, a fraction of 0.25 gives 1024, a
    // quarter of a tile.
    facts.LightMoving = true;
    EngineLight* moving = MakeThingLight(facts, false, 0.25f, settings);
    ASSERT_NE(moving, nullptr);
    EXPECT_FLOAT_EQ(moving->Position.x, 0.25f);
    FreeEngineLight(moving);
    // A static light stays at the current position whatever the fraction.
    EngineLight* still = MakeThingLight(facts, true, 0.25f, settings);
    ASSERT_NE(still, nullptr);
    EXPECT_FLOAT_EQ(still->Position.x, 1.0f);
    FreeEngineLight(still);
}

TEST_F(ThingRenderTest, NoLightWithoutKindTwoOrARadius)
{
    // A radius of 0 gives no light even though the kind is right; below, the kind is wrong and the
    // radius is good. Either one alone is enough to refuse.
    EXPECT_EQ(MakeThingLight(Light(0), true, 0.0f, settings), nullptr);
    EngineThingFacts other = Light(4096);
    other.LightKind = 1;
    EXPECT_EQ(MakeThingLight(other, false, 0.0f, settings), nullptr);
    RecordingTile tile;
    view.Facts = Light(0);
    // The answer is 1 although no light is made, so a caller cannot read it as proof of a light.
    // Only the empty lists below show that.
    EXPECT_EQ(engine.CreateThingLight(0, 0, Token(), 1), 1);
    EXPECT_EQ(engine.CreateElementLight(0, 0, Token(), 1, 0xFF000000u), 1);
    EXPECT_TRUE(tile.ThingLights.empty());
    EXPECT_TRUE(tile.StaticLights.empty());
}

TEST_F(ThingRenderTest, ASpriteRecordBecomesOneSpriteOfTheTile)
{
    RecordingTile tile;
    EngineThingFacts facts = Sprite();
    // 4096 is full size, so 2048 halves the width from 2 tiles to 1. ScaleY is left alone and the
    // height stays at 1 tile.
    facts.ScaleX = 2048;
    facts.Colour[0] = 51;
    // The offset is added to the thing's own height, 1024 + 2048 = 3072 or 0.75 tile. The other
    // two offsets are left alone, so x and y stay those of the position.
    facts.Offset[2] = 2048;
    ASSERT_EQ(AddRenderInfoToScene(engine, facts, Place(facts), 0, settings), 1);
    ASSERT_EQ(tile.Dynamic.size(), 1u);
    auto* sprite = dynamic_cast<CEngineSprite*>(tile.Dynamic[0]);
    ASSERT_NE(sprite, nullptr);
    EXPECT_FLOAT_EQ(sprite->Width, 1.0f);   // 2 tiles x 0.5
    EXPECT_FLOAT_EQ(sprite->Height, 1.0f);
    EXPECT_FLOAT_EQ(sprite->Position.x, 2.0f);
    EXPECT_FLOAT_EQ(sprite->Position.y, 3.0f);
    EXPECT_FLOAT_EQ(sprite->Position.z, -0.75f);  // (1024 + 2048) up
    EXPECT_FLOAT_EQ(sprite->Colour.x, 51.0f);
}

TEST_F(ThingRenderTest, RecordsThatDrawNothing)
{
    // Each change spoils one thing in facts that would otherwise draw, so a refusal can only come
    // from that change.
    struct Case {
        const char* name;
        void (*change)(EngineThingFacts&, ThingRenderSettings&);
    } const cases[] = {
        {"no record", [](EngineThingFacts& f, ThingRenderSettings&) { f.RecordKind = 0; }},
        {"not valid", [](EngineThingFacts& f, ThingRenderSettings&) { f.RecordFlags = 0; }},
        {"hidden", [](EngineThingFacts& f, ThingRenderSettings&) { f.Visible = false; }},
        {"unknown kind", [](EngineThingFacts& f, ThingRenderSettings&) { f.RecordKind = 9; }},
        {"torture detail off",
         [](EngineThingFacts& f, ThingRenderSettings& s) {
             f.RecordFlags |= kThingRecordTortureDetail;
             s.TortureDetails = 0;
         }},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that it is destroyed, and the sink cleared, before the next
        // case registers its own tile.
        RecordingTile tile;
        EngineThingFacts facts = Sprite();
        ThingRenderSettings s;
        c.change(facts, s);
        EXPECT_EQ(AddRenderInfoToScene(engine, facts, Place(facts), 0, s), 0) << c.name;
        // The static path has to refuse the same records as the dynamic one, or a hidden thing
        // could still be baked into the tile.
        EXPECT_EQ(AddRenderInfoAsStatic(facts, 0xFF000000u, s), 0) << c.name;
        EXPECT_TRUE(tile.Dynamic.empty()) << c.name;
        EXPECT_TRUE(tile.Static.empty()) << c.name;
    }
    // With the setting on a torture record draws.
    RecordingTile tile;
    EngineThingFacts facts = Sprite();
    facts.RecordFlags |= kThingRecordTortureDetail;
    EXPECT_EQ(AddRenderInfoToScene(engine, facts, Place(facts), 0, settings), 1);
}

TEST_F(ThingRenderTest, TortureDetailOffStillMakesTheLight)
{
    // The engine calls take no settings argument, so the option is switched in the global settings
    // and not in the fixture's own copy. It has to be set back to 1 before the test ends, since
    // other tests share it.
    GetSettings().Video.TortureDetails = 0;
    RecordingTile tile;
    view.Facts = Light(4096);
    view.Facts.RecordKind = 2;
    view.Facts.RecordFlags = kThingRecordValid | kThingRecordTortureDetail;
    // The record is refused but the light facts are not, so the two are handled separately: each
    // call still adds its light and neither adds a primitive.
    EXPECT_EQ(engine.CreateThingLight(0, 0, Token(), 0), 1);
    EXPECT_EQ(engine.CreateElementLight(0, 0, Token(), 0, 0xFF000000u), 1);
    EXPECT_EQ(tile.ThingLights.size(), 1u);
    EXPECT_EQ(tile.StaticLights.size(), 1u);
    EXPECT_TRUE(tile.Dynamic.empty());
    EXPECT_TRUE(tile.Static.empty());
    // Restores the global setting and also gives the counter-check: with nothing else changed, the
    // same call now adds the record's primitive beside its light.
    GetSettings().Video.TortureDetails = 1;
    EXPECT_EQ(engine.CreateThingLight(0, 0, Token(), 0), 1);
    EXPECT_EQ(tile.Dynamic.size(), 1u);
}

TEST_F(ThingRenderTest, AQuadPlaneRecordLiesFlat)
{
    RecordingTile tile;
    EngineThingFacts facts = Sprite();
    facts.RecordFlags |= kThingRecordQuadPlane;
    ASSERT_EQ(AddRenderInfoToScene(engine, facts, Place(facts), 0, settings), 1);
    ASSERT_EQ(tile.Dynamic.size(), 1u);
    auto* plane = dynamic_cast<CEngineQuadPlane*>(tile.Dynamic[0]);
    ASSERT_NE(plane, nullptr);
    // Half of the 2 tile width. Half of SizeY would be 0.5.
    EXPECT_FLOAT_EQ(plane->HalfSize, 1.0f);
}

TEST_F(ThingRenderTest, MeshKindsBecomeMeshesWithThePickIdAndShadow)
{
    // The mesh number goes into the facts as an unsigned handle, so a negative number for a failed
    // load has to be stopped here.
    const int32_t mesh = Mesh("SampleProp");
    ASSERT_GE(mesh, 0);
    RecordingTile tile;
    EngineThingFacts facts = Sprite();
    facts.RecordKind = 4;
    facts.Handle = uint32_t(mesh);
    facts.FloorShadow = true;
    facts.FloorHeight = 4096;
    settings.ShadowLevel = 1;
    ASSERT_EQ(AddRenderInfoToScene(engine, facts, Place(facts), 12, settings), 1);
    ASSERT_EQ(tile.Dynamic.size(), 1u);
    auto* dynamic = dynamic_cast<CEngineDynamicMesh*>(tile.Dynamic[0]);
    ASSERT_NE(dynamic, nullptr);
    EXPECT_EQ(dynamic->PickId, 12);
    EXPECT_EQ(dynamic->Mesh, mesh);
    // A floor height of 4096 is one tile up, z = -1. The shadow's ground lies another 0.01 up,
    // just above the floor.
    EXPECT_FLOAT_EQ(dynamic->Shadow.GroundHeight, -1.01f);
    // The cast to the dynamic mesh class would also succeed for a class derived from it, so the
    // animated class is ruled out separately.
    EXPECT_EQ(dynamic_cast<CEngineAnimMesh*>(tile.Dynamic[0]), nullptr);

    // The handle stays the same and only the kind changes, so the class of the primitive follows
    // RecordKind. FloorShadow is also still set: a shadow level of 0 is enough to bring the shadow
    // lights down to 0.
    facts.RecordKind = 6;
    settings.ShadowLevel = 0;
    ASSERT_EQ(AddRenderInfoToScene(engine, facts, Place(facts), 0, settings), 1);
    ASSERT_EQ(tile.Dynamic.size(), 2u);
    auto* anim = dynamic_cast<CEngineAnimMesh*>(tile.Dynamic[1]);
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->Shadow.MaxLights, 0);

    // The static form for the tile's baked things.
    facts.RecordKind = 5;
    // The same facts with kind 5 go to the tile's static list, through a call that takes no
    // placement and no pick id.
    ASSERT_EQ(AddRenderInfoAsStatic(facts, 0xFF0000FFu, settings), 1);
    ASSERT_EQ(tile.Static.size(), 1u);
    EXPECT_NE(dynamic_cast<CEngineStaticMesh*>(tile.Static[0]), nullptr);
}

// Across a part boundary the blend factor runs from the last frame's phase
// over the rest of its part, any part passed through and the current
// frame's phase, whole steps moving on to the next part.
TEST(ThingRenderBlendTest, TheBlendAcrossAnimationPartsTable)
{
    // A frame of 4096 is one whole part. For start to main, 3072 is phase 0.75, with 0.25 left of
    // the start and 0.25 into the main, so the turn covers 0.5. At fraction 0.4 the phase is 0.75
    // + 0.4 x 0.5 = 0.95, still in the start; at 1.0 it is 1.25, which is 0.25 of the main.
    // Through the main a whole part is added: 0.5 + 0.9 x 2 = 2.3 is 0.3 of the end.
    struct Case {
        const char* what;
        int32_t crossing, lastFrame, currentFrame;
        float fraction;
        bool blends;
        int32_t part;
        float phase;
    } const cases[] = {
        {"no part crossed", 0, 3072, 1024, 0.5f, false, 0, 0.0f},
        {"an unknown crossing", 4, 3072, 1024, 0.5f, false, 0, 0.0f},
        {"start to main, at the turn's start", 1, 3072, 1024, 0.0f, true, kThingPartStart, 0.75f},
        {"start to main, still in the start", 1, 3072, 1024, 0.4f, true, kThingPartStart, 0.95f},
        {"start to main, at the boundary", 1, 3072, 1024, 0.5f, true, kThingPartMain, 0.0f},
        {"start to main, at the turn's end", 1, 3072, 1024, 1.0f, true, kThingPartMain, 0.25f},
        {"start through main, in the main", 2, 2048, 2048, 0.5f, true, kThingPartMain, 0.5f},
        {"start through main to end", 2, 2048, 2048, 0.9f, true, kThingPartEnd, 0.3f},
        {"main to end, still in the main", 3, 3584, 512, 0.25f, true, kThingPartMain, 0.9375f},
        {"main to end, at the turn's end", 3, 3584, 512, 1.0f, true, kThingPartEnd, 0.125f},
        {"one step at most, the factor capped", 1, 4096, 4096, 1.0f, true, kThingPartMain, 1.0f},
        {"a fraction past the turn is held", 3, 3584, 512, 3.0f, true, kThingPartEnd, 0.125f},
        {"a fraction that is no number is 0", 3, 3584, 512, std::nanf(""), true, kThingPartMain, 0.875f},
    };
    for (const Case& c : cases) {
        AnimationPartPoint point;
        // A part number that no case expects, so it shows that a call which does not blend leaves
        // the point untouched.
        point.Part = -1;
        ASSERT_EQ(BlendAnimationParts(c.crossing, c.lastFrame, c.currentFrame, c.fraction, point), c.blends)
            << c.what;
        if (!c.blends) {
            EXPECT_EQ(point.Part, -1) << c.what;
            continue;
        }
        EXPECT_EQ(point.Part, c.part) << c.what;
        // The phases come from sums of floats, so they are compared with a small tolerance.
        EXPECT_NEAR(point.Phase, c.phase, 1e-5f) << c.what;
    }
}

// A walk whose start part ended during the turn is drawn with the start
// part's mesh until the blend reaches the main part, then with the main
// part's, each at the blended phase.
TEST_F(ThingRenderTest, AnAnimatedMeshCrossingIntoItsMainPartIsDrawnFromThePartReached)
{
    // Mesh 0 stands for none in the facts: the parts take later numbers.
    ASSERT_EQ(Mesh("SampleProp"), 0);
    // The two parts get separate meshes so that the mesh number of the primitive tells which part
    // was drawn.
    const int32_t start = AddMesh("walkstart", fixtures::WriteAnimMesh(fixtures::MinimalAnimMesh(8)));
    const int32_t main = AddMesh("walkmain", fixtures::WriteAnimMesh(fixtures::MinimalAnimMesh(8)));
    ASSERT_GE(start, 0);
    ASSERT_GE(main, 0);
    EngineThingFacts facts = Sprite();
    facts.RecordKind = 6;
    facts.Handle = uint32_t(main);
    facts.PartMesh = uint32_t(main);
    facts.PartMeshes[kThingPartStart] = uint32_t(start);
    // The end part shares the main mesh; neither crossing used below reaches the end part.
    facts.PartMeshes[kThingPartMain] = facts.PartMeshes[kThingPartEnd] = uint32_t(main);
    // The same frames as in the blend table, so the turn covers 0.5 of a part: 0.75 + 0.8 x 0.5 =
    // 1.15 is the main part at 0.15. Without a crossing the current frame counts as 1024 + 4096,
    // or 1.25, and halfway from 0.75 is 1.0, which is expected as it is and not wrapped to 0.
    facts.LastFrame = 3072;
    facts.CurrentFrame = 1024;
    struct Case {
        int32_t crossing;
        float fraction;
        int32_t mesh;
        float phase;
    } const cases[] = {
        {1, 0.4f, start, 0.95f},
        {1, 0.8f, main, 0.15f},
        // No crossing: the part playing, from the last frame to the current
        // one (the wrap puts the current one a whole cycle on).
        {0, 0.5f, main, 0.75f + 0.5f * 0.5f},
    };
    RecordingTile tile;
    for (const Case& c : cases) {
        facts.PartCrossing = c.crossing;
        // The fraction is held both in the engine's view and in the placement. They are set to the
        // same value so that the case describes one moment of the turn.
        GetEngineView().SubTurnFraction = c.fraction;
        ThingPlacement placement = Place(facts);
        placement.Fraction = c.fraction;
        ASSERT_EQ(AddRenderInfoToScene(engine, facts, placement, 0, settings), 1);
        // The tile lives through the whole loop and its primitives pile up, so the newest one
        // belongs to this case.
        auto* anim = dynamic_cast<CEngineAnimMesh*>(tile.Dynamic.back());
        ASSERT_NE(anim, nullptr);
        EXPECT_EQ(anim->Mesh, c.mesh) << c.crossing << " at " << c.fraction;
        EXPECT_NEAR(anim->AnimPhase, c.phase, 1e-5f) << c.crossing << " at " << c.fraction;
    }
    // The engine view outlives this loop, so the fraction goes back to the start of the turn.
    GetEngineView().SubTurnFraction = 0.0f;
}

TEST_F(ThingRenderTest, TheEngineOperationsAskTheWorldView)
{
    RecordingTile tile;
    view.Facts = Sprite();
    view.Facts.Pickable = true;
    EXPECT_EQ(engine.AddThingToScene(1, 1, Token()), 1);
    EXPECT_EQ(tile.Dynamic.size(), 1u);
    // Unknown to the view: nothing.
    int other = 0;
    // The address of a local differs from the token, so the view does not know it. The null
    // pointer below is refused with the same answer.
    EXPECT_EQ(engine.AddThingToScene(1, 1, reinterpret_cast<CRenderInfo*>(&other)), 0);
    EXPECT_EQ(engine.AddThingToScene(1, 1, nullptr), 0);
    // A render info the world cannot place draws nothing.
    view.Facts.Placed = false;
    EXPECT_EQ(engine.AddThingToScene(1, 1, Token()), 0);
    EXPECT_EQ(engine.CreateThingLight(1, 1, Token(), 0), 0);
    // Both outputs may be null here, since the thing is refused for want of a place.
    EXPECT_EQ(engine.GetThingMeshPoint(Token(), 0, nullptr, nullptr), 0);
    view.Facts.Placed = true;
    // Still the one sprite of the first call: none of the refused calls added anything.
    EXPECT_EQ(tile.Dynamic.size(), 1u);
    // Baked in only for a physical thing.
    EXPECT_EQ(engine.AnimateThingMesh(1, 1, Token(), 0xFF000000u), 1);
    EXPECT_EQ(tile.Static.size(), 1u);
    view.Facts.Physical = false;
    // The answer stays 1 for a thing that is not physical although nothing is baked in, so again
    // only the list tells.
    EXPECT_EQ(engine.AnimateThingMesh(1, 1, Token(), 0xFF000000u), 1);
    EXPECT_EQ(tile.Static.size(), 1u);
}

TEST_F(ThingRenderTest, WithoutATileRecordWhatIsMadeIsFreedAgain)
{
    view.Facts = Light(4096);
    view.Facts.RecordKind = 2;
    view.Facts.RecordFlags = kThingRecordValid;
    // No RecordingTile is declared in this test, so no sink is registered. The answers are still 1
    // and do not depend on a tile taking the light or the sprite.
    EXPECT_EQ(engine.CreateThingLight(0, 0, Token(), 0), 1);
    EXPECT_EQ(engine.CreateElementLight(0, 0, Token(), 0, 0), 1);
}

// A one-triangle static mesh with control points 5000 at (0.25, 0, -0.5)
// and 0 at (0, 0.5, 0) tiles.
std::vector<uint8_t> PointedMesh()
{
    fixtures::PolyMeshSpec spec = fixtures::MinimalPolyMesh();
    spec.Points = {{0.25f, 0.0f, -0.5f}, {0.0f, 0.5f, 0.0f}, {1.0f, 1.0f, 0.0f}};
    spec.WriteControls = true;
    // Each pair is an index into Points and then the control number, so 5000 names the first point
    // and 0 the second. The numbers have gaps and are not in order, so a point has to be found by
    // its number and not by its place in the list.
    spec.Controls = {{0, 5000}, {1, 0}};
    return fixtures::WritePolyMesh(spec);
}

TEST_F(ThingRenderTest, AMeshPointIsTurnedScaledAndPlaced)
{
    const int32_t mesh = AddMesh("pointed", PointedMesh());
    ASSERT_GE(mesh, 0);
    EngineThingFacts facts = Sprite();
    facts.RecordKind = 4;
    facts.Handle = uint32_t(mesh);
    facts.Position = CFixedVector{8192, 8192, 0};
    // A full turn is 2048 facing steps. Point 5000 lies 0.25 tile along x and 0.5 up, so unturned
    // it adds 1024 to x and 2048 to the height; twice the scale doubles both, and half a turn
    // makes the 1024 negative. Point 0 lies 0.5 along y, and a quarter turn brings it to -2048 in
    // x.
    const struct {
        int32_t point, facing, scale;
        CFixedVector at;
    } cases[] = {
        // Facing 1024 leaves the model's axes as they are.
        {5000, 1024, 4096, CFixedVector{8192 + 1024, 8192, 2048}},
        {5000, 1024, 8192, CFixedVector{8192 + 2048, 8192, 4096}},
        // Facing 0 turns it half way round.
        {5000, 0, 4096, CFixedVector{8192 - 1024, 8192, 2048}},
        // Facing 1536: a quarter.
        {0, 1536, 4096, CFixedVector{8192 - 2048, 8192, 0}},
    };
    for (const auto& c : cases) {
        facts.Facing = c.facing;
        facts.ScaleX = facts.ScaleY = c.scale;
        // Start values that no case expects, so an output that is not written shows up as a
        // failure.
        CFixedVector at{1, 1, 1};
        int32_t count = -1;
        ASSERT_EQ(FindThingMeshPoint(facts, c.point, 8, 8, &at, &count), 1) << c.point << " " << c.facing;
        EXPECT_EQ(at.x, c.at.x) << c.facing;
        EXPECT_EQ(at.y, c.at.y) << c.facing;
        EXPECT_EQ(at.z, c.at.z) << c.facing;
        // The count is the number of control points in the mesh, not the number that match the one
        // asked for.
        EXPECT_EQ(count, 2);
    }
}

TEST_F(ThingRenderTest, ACleanVariantAnswersWithItsPlainMeshsPoints)
{
    // The number of the plain mesh is not kept: the lookup has to reach it from g_pointed by name.
    AddMesh("pointed", PointedMesh());
    fixtures::PolyMeshSpec spec = fixtures::MinimalPolyMesh();
    // The first point differs from the plain mesh's, and there is one control point in place of
    // two, so both the position and the count show which mesh answered.
    spec.Points = {{0.0f, 0.0f, -1.0f}, {0.0f, 0.5f, 0.0f}, {1.0f, 1.0f, 0.0f}};
    spec.WriteControls = true;
    spec.Controls = {{0, 5000}};
    const int32_t clean = AddMesh("g_pointed", fixtures::WritePolyMesh(spec));
    // The same data under a name with no plain partner.
    const int32_t onlyClean = AddMesh("g_alone", fixtures::WritePolyMesh(spec));
    EngineThingFacts facts = Sprite();
    facts.RecordKind = 4;
    facts.Facing = 1024;
    facts.Position = CFixedVector{8192, 8192, 0};
    CFixedVector at;
    int32_t count = 0;
    facts.Handle = uint32_t(clean);
    ASSERT_EQ(FindThingMeshPoint(facts, 5000, 8, 8, &at, &count), 1);
    EXPECT_EQ(at.x, 8192 + 1024) << "the plain mesh's point";
    EXPECT_EQ(at.z, 2048);
    EXPECT_EQ(count, 2);
    // Without a plain mesh the clean one answers.
    facts.Handle = uint32_t(onlyClean);
    ASSERT_EQ(FindThingMeshPoint(facts, 5000, 8, 8, &at, &count), 1);
    // Its own point has no x offset and is a whole tile up, hence 8192 and 4096.
    EXPECT_EQ(at.x, 8192);
    EXPECT_EQ(at.z, 4096);
}

TEST_F(ThingRenderTest, AMissingMeshPointAnswersZeroAndTheCount)
{
    const int32_t mesh = AddMesh("pointed", PointedMesh());
    EngineThingFacts facts = Sprite();
    facts.RecordKind = 4;
    facts.Handle = uint32_t(mesh);
    // Preset to 7 to show that a miss overwrites the position with zeros and does not leave the
    // caller's old value. The count is still given, because the mesh itself was found.
    CFixedVector at{7, 7, 7};
    int32_t count = -1;
    EXPECT_EQ(FindThingMeshPoint(facts, 8000, 8, 8, &at, &count), 0);
    EXPECT_EQ(at.x, 0);
    EXPECT_EQ(at.y, 0);
    EXPECT_EQ(at.z, 0);
    EXPECT_EQ(count, 2);
    // A sprite has no mesh points.
    EXPECT_EQ(FindThingMeshPoint(Sprite(), 0, 8, 8, &at, &count), 0);
    // Here the count has to drop from the 2 of the call before to 0, so it is written even when
    // there is no mesh at all.
    EXPECT_EQ(count, 0);
}

TEST_F(ThingRenderTest, AMeshPointIsClampedToTheMap)
{
    const int32_t mesh = AddMesh("pointed", PointedMesh());
    EngineThingFacts facts = Sprite();
    facts.RecordKind = 4;
    facts.Handle = uint32_t(mesh);
    facts.Facing = 1024;
    // Ten units short of the east edge, so the point's 1024 carries it over. It is held at 8 x
    // 4096 - 1 = 32767, the last position still on the map.
    facts.Position = CFixedVector{8 * 4096 - 10, 0, 0};
    CFixedVector at;
    int32_t count = 0;
    ASSERT_EQ(FindThingMeshPoint(facts, 5000, 8, 8, &at, &count), 1);
    EXPECT_EQ(at.x, 8 * 4096 - 1);
    facts.Facing = 0;
    // Facing 0 turns the offset negative: 10 - 1024 is below zero and is held at 0.
    facts.Position = CFixedVector{10, 10, 0};
    ASSERT_EQ(FindThingMeshPoint(facts, 5000, 8, 8, &at, &count), 1);
    EXPECT_EQ(at.x, 0);
    // Through the engine interface, the view's map.
    view.Facts = facts;
    // Makes the view's map differ from the 8 by 8 passed directly above, since this call takes no
    // map size. The y of 10 lies inside the map and comes through unchanged.
    view.Width = view.Height = 2;
    ASSERT_EQ(engine.GetThingMeshPoint(Token(), 5000, &at, &count), 1);
    EXPECT_EQ(at.x, 0);
    EXPECT_EQ(at.y, 10);
}

TEST_F(ThingRenderTest, AnAnimatedMeshPointIsReadAtTheTurnsFrame)
{
    fixtures::AnimMeshSpec spec = fixtures::MinimalAnimMesh(4);
    spec.WriteControls = true;
    spec.Controls = {{0, 0, 0}};
    const int32_t mesh = AddMesh("pointedanim", fixtures::WriteAnimMesh(spec));
    ASSERT_GE(mesh, 0);
    EngineThingFacts facts = Sprite();
    facts.RecordKind = 6;
    facts.Handle = uint32_t(mesh);
    facts.Facing = 1024;
    facts.Position = CFixedVector{4 * 4096, 4 * 4096, 0};
    CFixedVector first, last;
    int32_t count = 0;
    facts.CurrentFrame = 0;
    ASSERT_EQ(FindThingMeshPoint(facts, 0, 8, 8, &first, &count), 1);
    // 4096 is a whole cycle, the far end from the frame 0 asked for before.
    facts.CurrentFrame = 4096;
    ASSERT_EQ(FindThingMeshPoint(facts, 0, 8, 8, &last, &count), 1);
    // The same frame answers the same point, whatever the sub-turn time.
    GetEngineView().SubTurnFraction = 0.75f;
    CFixedVector again;
    ASSERT_EQ(FindThingMeshPoint(facts, 0, 8, 8, &again, &count), 1);
    EXPECT_EQ(again.x, last.x);
    EXPECT_EQ(again.y, last.y);
    EXPECT_EQ(again.z, last.z);
    EXPECT_EQ(count, 1);
}

TEST_F(ThingRenderTest, ATwoDimensionalViewOfASprite)
{
    view.Facts = Sprite();
    view.Facts.ScaleX = 2048;
    EXPECT_EQ(engine.CreatePrimitive2D(10, 20, 1.0f, Token()), 1);
    // The 2D sprite is taken from the frame's own primitive list. No tile is declared here,
    // because this call does not need one.
    CEnginePrimitiveBase* made = GetFramePrimitives();
    ASSERT_NE(made, nullptr);
    auto* sprite = dynamic_cast<CEngine2DSprite*>(made);
    ASSERT_NE(sprite, nullptr);
    // Sizes stay in whole units of 4096 here, unlike the scene sprite, whose width is a float in
    // tiles.
    EXPECT_EQ(sprite->Width, 4096);   // 8192 x 0.5
    EXPECT_EQ(sprite->Height, 4096);
    view.Facts.Visible = false;
    EXPECT_EQ(engine.CreatePrimitive2D(10, 20, 1.0f, Token()), 0);
    // Made visible again so that the last refusal comes from the mesh kind alone: only the sprite
    // record has a 2D form here.
    view.Facts.Visible = true;
    view.Facts.RecordKind = 4;
    EXPECT_EQ(engine.CreatePrimitive2D(10, 20, 1.0f, Token()), 0);
}

} // namespace thingrender_test
