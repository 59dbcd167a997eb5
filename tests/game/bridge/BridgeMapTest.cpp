// The tile description and the two tile builders, through an engine double
// that records what they submit.
#include <gtest/gtest.h>

#include <cstring>

#include "game/bridge/BridgeTileRig.h"
#include "game/bridge/Light.h"
#include "game/things/Object.h"

namespace {

using MapRig = tilerig::Rig;

// Test-local terrain ids, distinct so that a tile's TerrainType alone selects which definition the
// bridge looks up.
constexpr uint8_t kMapTestOpen = 2;
constexpr uint8_t kMapTestRock = 3;
constexpr uint8_t kMapTestWater = 4;
constexpr uint8_t kMapTestLava = 5;

// Registers one terrain per case and then fills the whole map with the open one, so a test changes
// only the tiles it is about. The third argument shows up as the surface piece's resource: the
// open terrain's 200 is what the engine double records as Mesh.
void AddMapTestTerrains(MapRig& rig)
{
    rig.AddTerrain(kMapTestOpen, 0, 200);
    rig.AddTerrain(kMapTestRock, kTerrainSolid, 300);
    // Needed although no tile is given this type: the description of an unseen tile reports this
    // definition in place of the tile's own.
    rig.AddTerrain(kTerrainUnseenRock, kTerrainSolid, 2700);
    TerrainDefinition& water = rig.AddTerrain(kMapTestWater, kTerrainWater, 400);
    // Resources[2] and Solid get different references because the liquid tests tell the
    // translucent form from the solid one by which of the two was submitted.
    water.Resources[2] = tilerig::Ref(410);
    water.Solid = tilerig::Ref(420);
    TerrainDefinition& lava = rig.AddTerrain(kMapTestLava, kTerrainLava, 500);
    lava.Resources[2] = tilerig::Ref(510);
    lava.Solid = tilerig::Ref(520);
    rig.Fill(kMapTestOpen);
}

TEST(BridgeMap, TheTileDescription)
{
    MapRig rig;
    AddMapTestTerrains(rig);
    TileGeometry* record = nullptr;
    // Off the map the call returns 0 and leaves the out pointer alone, which is why record starts
    // as null.
    EXPECT_EQ(rig.bridge.GetTileGeometry(-1, 0, &record), 0);
    EXPECT_EQ(record, nullptr);
    // The map is 8 by 8, so 8 is the first column past the edge. The out pointer may be omitted.
    EXPECT_EQ(rig.bridge.GetTileGeometry(8, 0), 0);

    *rig.bridge.GetBridgeCell(2, 3) = uint16_t(kBridgeCellTileMark | 12);
    rig.world.timed.insert({2, 3});
    rig.bridge.BlinkState = 1;
    ASSERT_EQ(rig.bridge.GetTileGeometry(2, 3, &record), 1);
    // The result is a member of the bridge, not a fresh object. The next call overwrites it, so
    // values must be read before another tile is asked for.
    ASSERT_EQ(record, &rig.bridge.TileGeometryRecord);
    EXPECT_EQ(record->Terrain, rig.world.GetTerrainType(kMapTestOpen));
    EXPECT_EQ(record->Element, &rig.At(2, 3));
    // The cell word packs two things: the 12 comes back as FirstThing and the mark bit comes back
    // separately as TileMark.
    EXPECT_EQ(record->FirstThing, 12);
    EXPECT_EQ(record->TileMark, 1);
    // Read the value with care: it is 1 for this open tile and 0 below for rock and for an
    // obstructed tile.
    EXPECT_EQ(record->SolidOrDoor, 1);
    EXPECT_EQ(record->Seen, 1);
    EXPECT_EQ(record->Blinking, 1);
    EXPECT_EQ(record->WaterData, nullptr);
    ASSERT_EQ(record->Pieces.SurfaceCount, 1);
    EXPECT_EQ(record->Pieces.Surface[0].Resource, 200u);
    EXPECT_EQ(record->Pieces.Marked, 1);

    // Solid, unseen, water.
    rig.At(4, 4).TerrainType = kMapTestRock;
    rig.bridge.GetTileGeometry(4, 4, &record);
    EXPECT_EQ(record->SolidOrDoor, 0);
    rig.At(4, 4).TerrainType = kMapTestOpen;
    // The revealed bit stays set so that the obstructed bit alone accounts for the change to 0.
    rig.At(4, 4).OwnerWord = kOwnerObstructed | kOwnerRevealed;
    rig.bridge.GetTileGeometry(4, 4, &record);
    EXPECT_EQ(record->SolidOrDoor, 0);
    // With no revealed bit the tile counts as unseen, and the reported terrain switches to the
    // unseen rock although TerrainType still says open.
    rig.At(5, 5).OwnerWord = 0;
    rig.bridge.GetTileGeometry(5, 5, &record);
    EXPECT_EQ(record->Seen, 0);
    EXPECT_EQ(record->Terrain, rig.world.GetTerrainType(kTerrainUnseenRock));
    rig.At(6, 6).TerrainType = kMapTestWater;
    rig.bridge.GetTileGeometry(6, 6, &record);
    EXPECT_EQ(record->WaterData, &rig.world.GetTerrainType(kMapTestWater)->Resources[2]);
}

TEST(BridgeMap, TheGeometryPassSubmitsPiecesByKindAndTheCeiling)
{
    MapRig rig;
    AddMapTestTerrains(rig);
    const TerrainDefinition* terrain = nullptr;
    ASSERT_EQ(rig.bridge.BuildTileBlock(2, 2, 0, &terrain), 1);
    EXPECT_EQ(terrain, rig.world.GetTerrainType(kMapTestOpen));
    // Order matters here: the surface piece is submitted first and the ceiling after it, and the
    // refusal test relies on that sequence.
    ASSERT_EQ(rig.engine.calls.size(), 2u);
    EXPECT_EQ(rig.engine.calls[0].Op, "TileMarker");
    EXPECT_EQ(rig.engine.calls[0].Mesh, 200u);
    EXPECT_EQ(rig.engine.calls[0].Kind, 0);
    EXPECT_EQ(rig.engine.calls[0].Flags, kPieceStylePlain);
    EXPECT_EQ(rig.engine.calls[1].Op, "Ceiling");
    EXPECT_EQ(rig.engine.calls[1].Subject, &rig.bridge.CeilingReference);

    // Marked: kind 1; blinking in a timed area: kind 2.
    rig.engine.calls.clear();
    rig.bridge.SetTileMark(2, 2, 1);
    rig.bridge.BuildTileBlock(2, 2, 0, nullptr);
    EXPECT_EQ(rig.engine.calls[0].Kind, 1);
    rig.engine.calls.clear();
    // The mark set above is still on the tile, so this also shows that blinking takes precedence:
    // kind 2 replaces kind 1.
    rig.world.timed.insert({2, 2});
    rig.bridge.BlinkState = 1;
    rig.bridge.BuildTileBlock(2, 2, 0, nullptr);
    EXPECT_EQ(rig.engine.calls[0].Kind, 2);

    // Solid tiles and tiles without a ceiling get none.
    rig.engine.calls.clear();
    rig.At(3, 3).TerrainType = kMapTestRock;
    rig.bridge.BuildTileBlock(3, 3, 0, nullptr);
    EXPECT_EQ(rig.engine.Count("Ceiling"), 0);
    EXPECT_EQ(rig.engine.calls[0].Flags, kPieceStyleLit);
    rig.At(3, 3).TerrainType = kMapTestOpen;
    rig.At(3, 3).OwnerWord = kOwnerRevealed | kOwnerObstructed;
    // The call list is not cleared after the rock build, so the ceiling count that follows covers
    // both tiles.
    rig.bridge.BuildTileBlock(3, 3, 0, nullptr);
    EXPECT_EQ(rig.engine.Count("Ceiling"), 0);

    EXPECT_EQ(rig.bridge.BuildTileBlock(-1, 3, 0, nullptr), 0);
}

TEST(BridgeMap, ARefusedSubmissionStopsTheTile)
{
    MapRig rig;
    AddMapTestTerrains(rig);
    // refuseFrom is the zero-based index of the first attempt the engine double turns down. With 0
    // the surface piece is refused, with 1 the ceiling. An attempt count of from + 1 proves that
    // nothing is tried after the refusal.
    for (int32_t from : {0, 1}) {
        rig.engine.calls.clear();
        // The refusal index is compared with this running count, so it has to restart for each
        // round.
        rig.engine.attempts = 0;
        rig.engine.refuseFrom = from;
        EXPECT_EQ(rig.bridge.BuildTileBlock(2, 2, 0, nullptr), 0);
        EXPECT_EQ(rig.engine.attempts, from + 1);
    }
}

TEST(BridgeMap, LightsOfTheTileInBothPasses)
{
    MapRig rig;
    AddMapTestTerrains(rig);
    // A tile spans 4096 units, so 2 * 4096 + 100 = 8292 lies in column and row 2. Both lights
    // share that tile and differ only in their offset and, below, in DrawFlag.
    CLight* torch = rig.bridge.MakeLight(CFixedVector{2 * 4096 + 100, 2 * 4096 + 100, 0}, 255, 255, 255, 128, 1000, 0);
    CLight* lamp = rig.bridge.MakeLight(CFixedVector{2 * 4096 + 300, 2 * 4096 + 300, 0}, 255, 255, 255, 128, 1000, 0);
    ASSERT_NE(torch, nullptr);
    ASSERT_NE(lamp, nullptr);
    // This flag decides which builder submits the light: with 0 it goes through BuildTileBlock,
    // while the lamp, left as created, goes through BuildTileBlockFull. Each light therefore
    // appears in just one of the two.
    torch->DrawFlag = 0;
    // Lights only: the wall torch's light, not drawn.
    ASSERT_EQ(rig.bridge.BuildTileBlock(2, 2, 1, nullptr), 1);
    ASSERT_EQ(rig.engine.Count("ElementLight"), 1);
    EXPECT_EQ(rig.engine.calls[0].Subject, torch->GetRenderInfo());
    EXPECT_EQ(rig.engine.calls[0].NoDraw, 1);
    // Outside the visible set: the other lights, not drawn.
    rig.engine.calls.clear();
    ASSERT_EQ(rig.bridge.BuildTileBlockFull(2, 2, 1), 1);
    ASSERT_EQ(rig.engine.calls.size(), 1u);
    EXPECT_EQ(rig.engine.calls[0].Op, "ThingLight");
    EXPECT_EQ(rig.engine.calls[0].Subject, lamp->GetRenderInfo());
    EXPECT_EQ(rig.engine.calls[0].NoDraw, 1);
    // An unseen tile submits nothing in the lights-only pass.
    rig.engine.calls.clear();
    rig.At(2, 2).OwnerWord = 0;
    rig.bridge.BuildTileBlock(2, 2, 1, nullptr);
    EXPECT_EQ(rig.engine.calls.size(), 0u);
    // The tests that create lights end with this call, while the rig that owns the bridge is still
    // alive.
    rig.bridge.DestroyAllEffectsAndLights();
}

TEST(BridgeMap, LiquidSurfacesByTheirFlags)
{
    MapRig rig;
    AddMapTestTerrains(rig);
    rig.At(1, 1).TerrainType = kMapTestWater;
    rig.At(2, 1).TerrainType = kMapTestLava;
    // Opaque water (translucent off): the solid form, over a flat grid
    // while no ripple window covers the tile.
    ASSERT_EQ(rig.bridge.BuildTileBlockFull(1, 1, 0), 1);
    ASSERT_EQ(rig.engine.Count("MeshA"), 1);
    EXPECT_EQ(rig.engine.calls[0].Subject, &rig.world.GetTerrainType(kMapTestWater)->Solid);
    EXPECT_EQ(rig.engine.lastHeights.Width, 1);
    EXPECT_EQ(rig.engine.lastHeights.Heights[0], 0);
    // Translucent water without waves: none; with waves: the translucent one.
    rig.engine.calls.clear();
    rig.bridge.TranslucentWater = 1;
    rig.bridge.BuildTileBlockFull(1, 1, 0);
    EXPECT_EQ(rig.engine.Count("MeshA"), 0);
    // Value548 is the switch for waves. The definition is changed in place, so the next build sees
    // it without registering the terrain again.
    rig.world.terrains[kMapTestWater].Value548 = 1;
    rig.bridge.BuildTileBlockFull(1, 1, 0);
    ASSERT_EQ(rig.engine.Count("MeshA"), 1);
    EXPECT_EQ(rig.engine.calls[0].Subject, &rig.world.GetTerrainType(kMapTestWater)->Resources[2]);
    // Lava only with waves.
    rig.engine.calls.clear();
    // TranslucentWater is still 1 from the water steps. Lava is submitted through a different
    // engine call, MeshB, and again depends on Value548.
    rig.bridge.BuildTileBlockFull(2, 1, 0);
    EXPECT_EQ(rig.engine.Count("MeshB"), 0);
    rig.world.terrains[kMapTestLava].Value548 = 1;
    rig.bridge.BuildTileBlockFull(2, 1, 0);
    EXPECT_EQ(rig.engine.Count("MeshB"), 1);
    // An unseen tile shows no surface.
    rig.engine.calls.clear();
    // Waves remain on for lava, so only the cleared owner word can explain the missing surface.
    rig.At(2, 1).OwnerWord = 0;
    rig.bridge.BuildTileBlockFull(2, 1, 0);
    EXPECT_EQ(rig.engine.calls.size(), 0u);
    EXPECT_EQ(rig.bridge.BuildTileBlockFull(9, 1, 0), 0);
}

TEST(BridgeMap, BuildingTilesChangesNoMapByte)
{
    MapRig rig;
    AddMapTestTerrains(rig);
    rig.At(1, 1).TerrainType = kMapTestWater;
    rig.At(2, 2).TerrainType = kMapTestRock;
    rig.At(3, 3).OwnerWord = 0;
    rig.bridge.SetDoorCell(4, 4, 1);
    // The copy is taken after the water, rock, unseen and door tiles are set up, so the comparison
    // sees only what the builders and the description do. The loop then runs both passes of both
    // builders on all 64 tiles.
    const std::vector<MapElement> before = rig.world.tiles;
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            rig.bridge.BuildTileBlock(x, y, 0, nullptr);
            rig.bridge.BuildTileBlock(x, y, 1, nullptr);
            rig.bridge.BuildTileBlockFull(x, y, 0);
            rig.bridge.BuildTileBlockFull(x, y, 1);
            rig.bridge.GetTileGeometry(x, y);
        }
    ASSERT_EQ(before.size(), rig.world.tiles.size());
    EXPECT_EQ(std::memcmp(before.data(), rig.world.tiles.data(), before.size() * sizeof(MapElement)), 0);
}

TEST(BridgeMap, DoorFlaggedObjectsAndHeartSoundsOnlyReadTheObjects)
{
    MapRig rig;
    AddMapTestTerrains(rig);
    CObject door;
    door.Type = kThingObject;
    door.TypeId = 107;
    CObject heart;
    heart.Type = kThingObject;
    heart.TypeId = 13;
    heart.ObjectFlagWord = 0x21;
    // Objects on a tile form a chain linked by tag: the tile's head names the door and the door's
    // node names the heart.
    rig.At(3, 3).MapWhoHead = door.TagId;
    door.MapWhoNode.Next = heart.TagId;
    const uint32_t doorFlags = door.ObjectFlagWord;

    // Without the door flag the door-flagged object is not drawn.
    ASSERT_EQ(rig.bridge.BuildTileBlockFull(3, 3, 0), 1);
    ASSERT_EQ(rig.engine.Count("AddThing"), 1);
    // The single submission is the heart, so skipping the door does not cut the chain short.
    EXPECT_EQ(rig.engine.calls[0].Subject, &heart.RenderInfo);
    rig.engine.calls.clear();
    rig.bridge.SetDoorCell(3, 3, 1);
    rig.bridge.BuildTileBlockFull(3, 3, 0);
    EXPECT_EQ(rig.engine.Count("AddThing"), 2);
    EXPECT_EQ(door.ObjectFlagWord, doorFlags);

    // The heart's pending bit is read, never cleared; it sounds once until
    // the bit is seen clear.
    EXPECT_EQ(heart.ObjectFlagWord, 0x21u);
    // Two builds have now seen the pending bit, yet there is one entry: the bridge remembers the
    // heart's tag instead of clearing the bit on the object.
    ASSERT_EQ(rig.bridge.SoundedHeartTags.size(), 1u);
    EXPECT_EQ(rig.bridge.SoundedHeartTags[0], heart.TagId);
    rig.bridge.BuildTileBlockFull(3, 3, 0);
    EXPECT_EQ(rig.bridge.SoundedHeartTags.size(), 1u);
    // Going from 0x21 to 0x01 drops bit 0x20, the pending one. The next build then forgets the
    // tag, so a later pending bit can sound again.
    heart.ObjectFlagWord = 0x01;
    rig.bridge.BuildTileBlockFull(3, 3, 0);
    EXPECT_TRUE(rig.bridge.SoundedHeartTags.empty());
    // Both objects are locals declared after the rig and are destroyed before it, so the tile must
    // stop naming them first.
    rig.At(3, 3).MapWhoHead = 0;
}

TEST(BridgeMap, WaterOutsideTheRippleWindowReadsAFlatGrid)
{
    MapRig rig;
    AddMapTestTerrains(rig);
    rig.At(1, 1).TerrainType = kMapTestWater;
    ASSERT_EQ(rig.bridge.WaterGrid.Create(32, 32, 2, &rig.bridge), 1);
    rig.bridge.WaterGrid.Recentre(4, 4);
    ASSERT_EQ(rig.bridge.BuildTileBlockFull(1, 1, 0), 1);
    // The window is 32 tiles wide with 2 subdivisions each: 32 * 2 = 64 heights per row.
    EXPECT_EQ(rig.engine.lastHeights.Width, 64);
    EXPECT_EQ(rig.engine.lastHeights.Subdivisions, 2);
    // The window moved away: the tile's cells would be another tile's.
    rig.bridge.WaterGrid.Recentre(100, 100);
    rig.bridge.BuildTileBlockFull(1, 1, 0);
    EXPECT_EQ(rig.engine.lastHeights.Width, 1);
    EXPECT_EQ(rig.engine.lastHeights.Heights[0], 0);
    // The flat grid keeps the subdivision count of the real one; only the width and the heights
    // change.
    EXPECT_EQ(rig.engine.lastHeights.Subdivisions, 2);
    rig.bridge.WaterGrid.Destroy();
}

TEST(BridgeMap, TheTileLightOfALitTerrain)
{
    MapRig rig;
    AddMapTestTerrains(rig);
    TerrainDefinition& lit = rig.AddTerrain(7, kTerrainEmitsLight, 700);
    lit.Light.Z = 3000;
    lit.Light.Red = 10;
    lit.Light.Flags = 0x800;  // red above 255
    rig.At(2, 2).TerrainType = 7;
    // The light starts in the middle of tile 0,0 with other colours, so the checks below show that
    // the build moves and recolours this same light instead of making a new one.
    CLight* tileLight = rig.bridge.MakeLight(CFixedVector{2048, 2048, 0}, 500, 500, 500, 128, 4608, 0);
    ASSERT_NE(tileLight, nullptr);
    rig.bridge.LevelLight2 = tileLight->GetHandle();
    ASSERT_EQ(rig.bridge.BuildTileBlock(2, 2, 1, nullptr), 1);
    ASSERT_EQ(rig.engine.Count("ElementLight"), 1);
    EXPECT_EQ(rig.engine.calls[0].Subject, tileLight->GetRenderInfo());
    EXPECT_EQ(rig.engine.calls[0].NoDraw, 0);
    EXPECT_EQ(tileLight->Position.x, 2 * 4096 + 2048);
    EXPECT_EQ(tileLight->Position.z, 3000);
    // Flag 0x800 adds 256 to the stored red byte: 10 + 256 = 266.
    EXPECT_EQ(tileLight->Colour[0], 266);
    EXPECT_EQ(tileLight->LightFlags, 0x8052u);
    // A refused light fails the tile.
    rig.engine.refuseFrom = rig.engine.attempts;
    EXPECT_EQ(rig.bridge.BuildTileBlock(2, 2, 1, nullptr), 0);
    rig.bridge.DestroyAllEffectsAndLights();
}

TEST(BridgeMap, TheSelectionMarkerShowsOnTheRectanglesEdge)
{
    MapRig rig;
    AddMapTestTerrains(rig);
    CLight* marker = rig.bridge.MakeLight(CFixedVector{2048, 2048, 0}, 255, 255, 255, 128, 0, 0);
    ASSERT_NE(marker, nullptr);
    rig.bridge.LevelLight1 = marker->GetHandle();
    // The right and bottom values are exclusive: 1 to 4 covers tiles 1, 2 and 3, which makes 3,3
    // the bottom-right corner used below.
    rig.bridge.SetHighlightBox(QvBox{1, 1, 4, 4}, 0);
    rig.bridge.HighlightStyle = 0;
    // The corner: submitted with its top and left edges.
    ASSERT_EQ(rig.bridge.BuildTileBlockFull(1, 1, 0), 1);
    EXPECT_EQ(rig.engine.Count("ThingLight"), 1);
    EXPECT_EQ(rig.bridge.SelectionMarkerSides, 0x15);
    // The marker is one light moved from tile to tile; 4096 + 2048 is the centre of column 1.
    EXPECT_EQ(marker->Position.x, 4096 + 2048);
    EXPECT_TRUE(marker->GetRenderInfo()->StateByte & kRenderVisible);
    // Inside but off the edge: not submitted, hidden again.
    rig.engine.calls.clear();
    rig.bridge.BuildTileBlockFull(2, 2, 0);
    EXPECT_EQ(rig.engine.Count("ThingLight"), 0);
    EXPECT_FALSE(marker->GetRenderInfo()->StateByte & kRenderVisible);
    // The bottom-right corner in the second style.
    rig.bridge.HighlightStyle = 1;
    rig.bridge.BuildTileBlockFull(3, 3, 0);
    EXPECT_EQ(rig.bridge.SelectionMarkerSides, 0x3A);
    // A one-tile rectangle shows no marker.
    rig.engine.calls.clear();
    // With exclusive ends, 1 to 2 is a single tile, so although tile 1,1 lies on every edge it
    // gets no marker.
    rig.bridge.SetHighlightBox(QvBox{1, 1, 2, 2}, 0);
    rig.bridge.BuildTileBlockFull(1, 1, 0);
    EXPECT_EQ(rig.engine.Count("ThingLight"), 0);
    rig.bridge.DestroyAllEffectsAndLights();
}

} // namespace
