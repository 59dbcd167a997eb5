// Things in the scene drawn by the software rasteriser at 640 x 480 with a
// fixed clock and compared exactly with a committed picture
// (tests/engine/SoftwareRasterGolden/things_scene.png; written afresh, not
// compared, only when DEEPS_WRITE_GOLDEN names a folder): five creatures,
// one in each icon state (the level icon with its ring, mood, need, job,
// special), a door and a trap with their health icons, and an object lit
// by a thing light.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/OverheadIcons.h"
#include "engine/PCEngineInterface.h"
#include "engine/ThingRendering.h"
#include "tests/engine/WorldPrimitiveHarness.h"

namespace thingpicture_test {

using namespace worldharness;

// The tile record of the picture: what it receives goes straight into the
// frame, lit by the scene's lights.
struct SubmittingTile : EngineTileSink {
    CSceneContext Scene;
    std::vector<EngineLight*> Lights;
    ~SubmittingTile() override
    {
        for (EngineLight* light : Lights)
            FreeEngineLight(light);
    }
    void AddDynamicPrimitive(CEngineDynamicPrimitive* p) override
    {
        PushFramePrimitive(p);
        p->Submit(Scene);
    }
    void AddStaticPrimitive(CEngineStaticPrimitive* p) override { p->Destructor(1); }
    void AddStaticLight(EngineLight* l) override { Lights.push_back(l); }
    void AddThingLight(EngineLight* l) override { Lights.push_back(l); }
};

class ThingRenderPictureTest : public WorldPrimitiveWorld {
protected:
    uint32_t Texture(const char* name, int32_t size = 32)
    {
        art.Sizes[name] = {size, size};
        uint32_t handle = 0;
        EXPECT_EQ(engine.LoadResourceByName(name, 2, 0, &handle, 1, 0), 1) << name;
        return handle;
    }
    CPCEngineInterface engine;
};

TEST_F(ThingRenderPictureTest, CreaturesInEachIconStateADoorATrapAndALitObject)
{
    // Every icon's picture, by the name the tables load.
    for (int32_t table = 0; table < kIconTableCount; ++table)
        for (int32_t entry = 0; entry < kIconTableSizes[table]; ++entry) {
            char name[64];
            IconEntryName(table, entry, name, int32_t(sizeof name));
            if (table != kIconMoney && name[0])
                art.Sizes[name] = {32, 32};
        }
    engine.TextureWhite = Texture("White", 16);
    CRenderAdaptor& icons = engine.IconAdaptor;
    ASSERT_TRUE(icons.InitIconTables(nullptr, &engine));

    GetWorldPrimitiveState().AmbientLight[0] = GetWorldPrimitiveState().AmbientLight[1] =
        GetWorldPrimitiveState().AmbientLight[2] = 60.0f;
    SetView(ObliqueView(Vector3{4.0f, 3.0f, 0.0f}, 7.0f, 420.0f, 640.0f, 480.0f));
    raster_test::GuardedTarget target(640, 480);

    SubmittingTile tile;
    SetEngineTileSink(&tile);
    const ThingRenderSettings settings;

    // The ground.
    Submit(NewWorldPrimitive<CEngineQuadPlane>(Vector3{4.0f, 3.0f, 0.05f}, 0.0f, 6.0f, Vector3{0.6f, 0.6f, 0.6f},
                                               FileTexture("Floor"), 0.0f, kPrimitiveUnlit, 1.0f),
           Scene());

    // A light over the lit object, on the tile's light list.
    EngineThingFacts torch;
    torch.Placed = true;
    torch.Position = CFixedVector{int32_t(6.5 * 4096), int32_t(4.5 * 4096), 3000};
    torch.LastPosition = torch.Position;
    torch.LightKind = kThingLightKindPoint;
    torch.LightRadius = 3 * 4096;
    torch.LightColour[0] = 255;
    torch.LightColour[1] = 170;
    torch.LightColour[2] = 60;
    torch.LightIntensity = 255;
    EngineLight* light = MakeThingLight(torch, false, 0.0f, settings);
    ASSERT_NE(light, nullptr);
    tile.Lights.push_back(light);
    LightList lights;
    lights.DynamicCount = 1;
    lights.Lights[0] = light;
    tile.Scene = Scene(&lights);

    const uint32_t creatureTexture = Texture("Spark");
    const auto thing = [&](int32_t kind, float x, float y) {
        EngineThingFacts facts;
        facts.ThingKind = kind;
        facts.Placed = true;
        facts.Physical = true;
        facts.RecordKind = 2;
        facts.RecordFlags = kThingRecordValid;
        facts.Handle = creatureTexture;
        facts.SizeX = facts.SizeY = 2048;
        facts.Position = CFixedVector{int32_t(x * 4096.0f), int32_t(y * 4096.0f), 1024};
        facts.LastPosition = facts.Position;
        return facts;
    };
    ThingPlacement frame;
    const uint32_t now = 1000;

    // Five creatures: icon states 0 to 4, each held there for the picture.
    const uint8_t owner[3] = {80, 200, 255};
    for (int32_t state = 0; state < 5; ++state) {
        EngineThingFacts body = thing(kEngineThingCreature, 1.5f + 1.5f * float(state), 2.0f);
        body.Tag = uint16_t(10 + state);
        frame.Position = frame.LastPosition = body.Position;
        ASSERT_EQ(AddRenderInfoToScene(engine, body, frame, 0, settings), 1);
        EngineIconFacts facts;
        facts.ShowHealth = true;
        facts.ThingKind = kEngineThingCreature;
        facts.Tag = body.Tag;
        facts.Position = facts.LastPosition = body.Position;
        facts.Height = 1024;
        facts.Health = 20 * (state + 1);
        facts.MaxHealth = 100;
        facts.Level = state + 2;
        facts.RingValue = 400 * (state + 1);
        facts.HasMood = true;
        facts.Mood = 2;
        facts.HasNeed = true;
        facts.Need = 1;
        facts.JobKind = 11;
        facts.Unconscious = state == 4;
        std::copy(owner, owner + 3, facts.OwnerColour);
        CRenderAdaptor::IconState& held = icons.StateOf(facts.Tag);
        held.State = state;
        held.Evaluated = true;
        held.NextEvaluation = now + 100000;
        icons.AddOverheadIcons(engine, facts, frame, now, settings);
    }

    // A door and a trap with their health icons.
    const struct {
        int32_t kind;
        float x;
        int32_t health;
    } guards[] = {{kEngineThingDoor, 2.0f, 90}, {kEngineThingTrap, 4.0f, 30}};
    for (const auto& g : guards) {
        EngineThingFacts body = thing(g.kind, g.x, 4.5f);
        frame.Position = frame.LastPosition = body.Position;
        ASSERT_EQ(AddRenderInfoToScene(engine, body, frame, 0, settings), 1);
        EngineIconFacts facts;
        facts.ShowHealth = true;
        facts.ThingKind = g.kind;
        facts.Position = facts.LastPosition = body.Position;
        facts.Health = g.health;
        facts.MaxHealth = 100;
        std::copy(owner, owner + 3, facts.OwnerColour);
        icons.AddOverheadIcons(engine, facts, frame, now, settings);
    }

    // The lit object: the sample prop under the light.
    EngineThingFacts prop;
    prop.ThingKind = kEngineThingObject;
    prop.Placed = true;
    prop.RecordKind = 4;
    prop.RecordFlags = kThingRecordValid;
    prop.Handle = uint32_t(Mesh("SampleProp"));
    prop.Position = CFixedVector{int32_t(6.5 * 4096), int32_t(4.5 * 4096), 0};
    prop.LastPosition = prop.Position;
    frame.Position = frame.LastPosition = prop.Position;
    ASSERT_EQ(AddRenderInfoToScene(engine, prop, frame, 0, settings), 1);

    SetEngineTileSink(nullptr);
    Present(target);
    goldentest::ExpectGoldenPicture(goldentest::RasterGoldenFolder(), "SoftwareRasterGolden-failures", "things_scene",
                                    Snapshot(target));
}

} // namespace thingpicture_test
