// The pieces of terrain tiles: blobs, unseen tiles, random variants, hero
// door walls, wall quarters, the damage phase and the bounded lists.
#include <gtest/gtest.h>

#include "game/bridge/BridgeTileRig.h"
#include "game/players/Player.h"

namespace {

using PieceRig = tilerig::Rig;

constexpr uint8_t kPieceTestPlain = 3;
constexpr uint8_t kPieceTestLiquid = 4;

// A blob terrain whose eight pieces have the handles 500 + piece.
TerrainDefinition& AddPieceTestBlob(PieceRig& rig, uint32_t drawFlags)
{
    TerrainDefinition& t = rig.AddTerrain(kPieceTestLiquid, kTerrainWater | kTerrainBlob);
    t.Value396 = drawFlags;
    for (int32_t i = 0; i < 8; ++i)
        t.Variants[i] = tilerig::Ref(500u + uint32_t(i));
    return t;
}

struct PieceTestBlobCase {
    uint8_t mask;
    uint32_t drawFlags;
    int32_t translucent;
    int32_t surfaces;       // whole-tile pieces
    uint32_t piece;         // the first piece's handle - 500
    int32_t rotations[4];   // whole: rotations[0]; quarters: by quarter 0..3
};

TEST(BridgeTilePieces, BlobPatternsAndQuarters)
{
    const PieceTestBlobCase cases[] = {
        {255, kTerrainDrawInterior, 0, 1, 3, {0}},   // interior drawn with the draw flag
        {255, 0, 1, 1, 3, {0}},                      // or with translucent water
        {255, 0, 0, 0, 0, {0}},                      // else nothing
        {7, 0, 0, 1, 1, {0}},                        // N, NE, E
        {28, 0, 0, 1, 1, {1}},
        {253, 0, 0, 1, 2, {0}},
        {199, 0, 0, 1, 0, {0}},
        {0, 0, 0, 0, 5, {1, 2, 3, 0}},               // no neighbour: four quarters of piece 5
    };
    for (const PieceTestBlobCase& c : cases) {
        PieceRig rig;
        AddPieceTestBlob(rig, c.drawFlags);
        rig.Fill(kPieceTestLiquid);
        rig.bridge.TranslucentWater = c.translucent;
        BridgeTilePieces pieces;
        rig.bridge.BuildBlobPieces(2, 2, *rig.world.GetTerrainType(kPieceTestLiquid), pieces, c.mask);
        SCOPED_TRACE(int(c.mask));
        EXPECT_EQ(pieces.SurfaceCount, c.surfaces);
        if (c.surfaces) {
            EXPECT_EQ(pieces.Surface[0].Resource, 500 + c.piece);
            EXPECT_EQ(pieces.Surface[0].Rotation, c.rotations[0]);
            EXPECT_EQ(pieces.FloorCount, 0);
        } else if (c.mask != 255) {
            ASSERT_EQ(pieces.FloorCount, 4);
            for (int32_t q = 0; q < 4; ++q) {
                EXPECT_EQ(pieces.Floor[q].Quarter, q);
                EXPECT_EQ(pieces.Floor[q].Resource, 500 + c.piece);
                EXPECT_EQ(pieces.Floor[q].Rotation, c.rotations[q]);
            }
        } else {
            EXPECT_EQ(pieces.FloorCount, 0);
        }
    }
}

TEST(BridgeTilePieces, BlobTilesFollowTheirNeighbourMaskWhenSeen)
{
    PieceRig rig;
    AddPieceTestBlob(rig, 0);
    rig.Fill(kPieceTestLiquid);
    rig.At(3, 3).NeighbourMask = 7;
    BridgeTilePieces seen = rig.Pieces(3, 3);
    ASSERT_EQ(seen.SurfaceCount, 1);
    EXPECT_EQ(seen.Surface[0].Resource, 501u);
    // Unseen and without the seen flag: the unseen rock instead.
    rig.AddTerrain(kTerrainUnseenRock, kTerrainSolid, 2700);
    rig.At(3, 3).OwnerWord = 0;
    BridgeTilePieces unseen = rig.Pieces(3, 3);
    ASSERT_EQ(unseen.SurfaceCount, 1);
    EXPECT_EQ(unseen.Surface[0].Resource, 2700u);
}

TEST(BridgeTilePieces, UnseenTilesShowRockOrTheSeenTerrain)
{
    PieceRig rig;
    rig.AddTerrain(kPieceTestPlain, 0, 300);
    rig.AddTerrain(5, kTerrainVisibleWhenSeen, 500);
    rig.AddTerrain(kTerrainUnseenRock, kTerrainSolid, 2700);
    rig.AddTerrain(kTerrainSeenNotRevealed, 0, 3800);
    rig.Fill(kPieceTestPlain, false);
    struct Case {
        uint8_t terrain;
        uint8_t flagByte;
        uint32_t shown;
    } cases[] = {
        {kPieceTestPlain, 0, 2700},          // never seen: rock
        {kPieceTestPlain, kTileSeen, 3800},  // seen, not visible when seen: terrain 38
        {5, kTileSeen, 500},        // seen and visible when seen: its own
        {5, 0, 2700},
    };
    for (const Case& c : cases) {
        rig.At(1, 1).TerrainType = c.terrain;
        rig.At(1, 1).FlagByte = c.flagByte;
        BridgeTilePieces p = rig.Pieces(1, 1);
        ASSERT_EQ(p.SurfaceCount, 1);
        EXPECT_EQ(p.Surface[0].Resource, c.shown);
    }
    // A ground camera sees every tile.
    rig.bridge.Camera.Mode = 2;
    rig.At(1, 1).TerrainType = kPieceTestPlain;
    EXPECT_EQ(rig.Pieces(1, 1).Surface[0].Resource, 300u);
    // Without terrain 27 an unseen tile gets no piece.
    rig.bridge.Camera.Mode = 3;
    rig.world.terrains.erase(kTerrainUnseenRock);
    rig.At(1, 1).FlagByte = 0;
    BridgeTilePieces none = rig.Pieces(1, 1);
    EXPECT_EQ(none.SurfaceCount + none.FloorCount, 0);
}

TEST(BridgeTilePieces, TheRandomVariantIsStableForATile)
{
    PieceRig rig(16, 16);
    TerrainDefinition& t = rig.AddTerrain(kPieceTestPlain, kTerrainRandomVariant, 300);
    t.DamageStages = 4;
    rig.Fill(kPieceTestPlain);
    std::set<int32_t> phases;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const int32_t first = rig.Pieces(x, y).Surface[0].Phase;
            EXPECT_EQ(rig.Pieces(x, y).Surface[0].Phase, first);
            EXPECT_EQ(first, TileChoice(x, y, 4) * 1024);
            phases.insert(first);
        }
    // The tiles do not all show one variant.
    EXPECT_GT(phases.size(), 1u);
    // One variant: no random phase.
    t.DamageStages = 1;
    EXPECT_EQ(rig.Pieces(5, 5).Surface[0].Phase, 0);
}

TEST(BridgeTilePieces, DamagePhaseStagesAndBounds)
{
    TerrainDefinition t;
    t.Flags = kTerrainDamageStages;
    t.FullHealth = 400;
    t.DamageStages = 4;
    EXPECT_EQ(TileDamagePhase(t, 0), 0);
    EXPECT_EQ(TileDamagePhase(t, 101), 0);
    EXPECT_EQ(TileDamagePhase(t, 102), 1024);
    EXPECT_EQ(TileDamagePhase(t, 400), 3072);
    // Health above full stays on the last stage.
    EXPECT_EQ(TileDamagePhase(t, 60000), 3072);
    // Full health below the variant count: no stage width, phase 0.
    t.FullHealth = 3;
    EXPECT_EQ(TileDamagePhase(t, 3), 0);
    // Without the flag or with one variant: 0.
    t.FullHealth = 400;
    t.DamageStages = 1;
    EXPECT_EQ(TileDamagePhase(t, 400), 0);
    t.DamageStages = 4;
    t.Flags = 0;
    EXPECT_EQ(TileDamagePhase(t, 400), 0);
}

// A hero-owned door tile at (x, 2) whose north side is counted.
struct PieceTestHeroDoor {
    explicit PieceTestHeroDoor(int32_t x) : column(x)
    {
        GoodPlayerId = 7;
        rig.AddTerrain(kPieceTestPlain, 0, 300);
        rig.AddTerrain(kTerrainDoorColour, 0, 900).FirstColour[0] = 40;
        rig.Fill(kPieceTestPlain, false);
        rig.At(x, 1).OwnerWord = kOwnerRevealed;  // north: counted
        rig.At(x, 2).OwnerWord = kOwnerRevealed | 7;
        rig.bridge.SetDoorCell(x, 2, 1);
        for (int32_t p = 4; p <= 8; ++p)
            rig.world.parameters[p] = 4000 + p;
        rig.world.BlockTile(x - 1, 2);  // west and east solid
        rig.world.BlockTile(x + 1, 2);
    }
    PieceRig rig;
    int32_t column;
};

TEST(BridgeTilePieces, HeroDoorWallWithBothCornersOpenIsOnePieceByParity)
{
    for (int32_t x : {2, 3}) {
        PieceTestHeroDoor door(x);
        BridgeTilePieces p = door.rig.Pieces(x, 2);
        ASSERT_EQ(p.SurfaceCount, 1) << x;
        EXPECT_EQ(p.Surface[0].Resource, x % 2 == 0 ? 4008u : 4007u);
        EXPECT_EQ(p.Surface[0].Rotation, 0);
        EXPECT_EQ(p.Surface[0].Phase, 4096);
        // Terrain 9's colour whatever its flags.
        EXPECT_EQ(p.Surface[0].Colour[0], 40);
        // And the four wall quarters of a door tile.
        EXPECT_EQ(p.FloorCount, 4);
    }
}

TEST(BridgeTilePieces, HeroDoorWallWithBothCornersClosedIsTwoQuarters)
{
    PieceTestHeroDoor door(2);
    door.rig.world.BlockTile(1, 1);
    door.rig.world.BlockTile(3, 1);
    BridgeTilePieces p = door.rig.Pieces(2, 2);
    EXPECT_EQ(p.SurfaceCount, 0);
    ASSERT_EQ(p.FloorCount, 6);
    EXPECT_EQ(p.Floor[0].Resource, 4005u);
    EXPECT_EQ(p.Floor[0].Quarter, 0);
    EXPECT_EQ(p.Floor[1].Resource, 4004u);
    EXPECT_EQ(p.Floor[1].Quarter, 1);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(p.Floor[i].Rotation, 0);
        EXPECT_EQ(p.Floor[i].Phase, 0);
    }
}

TEST(BridgeTilePieces, DoorFacesOfOtherOwnersNeedTerrainNine)
{
    PieceTestHeroDoor door(2);
    GoodPlayerId = 1;  // the tile's owner is no longer the hero
    door.rig.world.terrains[kTerrainDoorColour].Resources[1] = tilerig::Ref(901);
    BridgeTilePieces p = door.rig.Pieces(2, 2);
    ASSERT_EQ(p.SurfaceCount, 1);
    EXPECT_EQ(p.Surface[0].Resource, 901u);
    EXPECT_EQ(p.Surface[0].Phase, 4096);
    door.rig.world.terrains.erase(kTerrainDoorColour);
    EXPECT_EQ(door.rig.Pieces(2, 2).SurfaceCount, 0);
}

TEST(BridgeTilePieces, WallQuartersWithNoAndAllNeighboursOpen)
{
    PieceRig rig;
    rig.AddTerrain(kPieceTestPlain, kTerrainSolid | kTerrainWallQuarters);
    rig.Fill(kPieceTestPlain);
    for (int32_t p = 0; p < 5; ++p)
        rig.bridge.WallSetPieces[0][p] = 70u + uint32_t(p);
    rig.At(3, 3).NeighbourMask = 0;
    BridgeTilePieces none = rig.Pieces(3, 3);
    ASSERT_EQ(none.FloorCount, 4);
    const int32_t order[4] = {1, 2, 3, 0};
    const int32_t rotation[4] = {3, 0, 1, 2};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(none.Floor[i].Quarter, order[i]);
        EXPECT_EQ(none.Floor[i].Rotation, rotation[i]);
        EXPECT_EQ(none.Floor[i].Resource, 73u);
        EXPECT_EQ(none.Floor[i].Style, 0u);  // quarters without the door flag: plain
    }
    rig.At(3, 3).NeighbourMask = 255;
    BridgeTilePieces all = rig.Pieces(3, 3);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(all.Floor[i].Resource, 71u);
}

// Each owner's wall quarters come from its own claimed meshes: the tops for
// solid walls, the floors for the rest; an owner without that mesh, and a
// tile without a live owner, keep the shared set.
TEST(BridgeTilePieces, WallQuartersTakeTheOwnersOwnSet)
{
    CPlayer withMeshes;
    CPlayer withoutMeshes;
    for (int32_t p = 0; p < 5; ++p) {
        withMeshes.ClaimedTopMeshes[p] = 80u + uint32_t(p);
        withMeshes.ClaimedFloorMeshes[p] = 90u + uint32_t(p);
    }
    const struct {
        const char* name;
        uint32_t flags;     // terrain flags of the tile
        uint16_t owner;     // tag
        uint32_t expected;  // resource of piece 3 (no open neighbour)
    } cases[] = {
        {"solid wall of the player with meshes", kTerrainSolid | kTerrainWallQuarters, withMeshes.TagId, 83u},
        {"claimed floor of the player with meshes", kTerrainWallQuarters, withMeshes.TagId, 93u},
        {"solid wall of the player without", kTerrainSolid | kTerrainWallQuarters, withoutMeshes.TagId, 73u},
        {"claimed floor of the player without", kTerrainWallQuarters, withoutMeshes.TagId, 63u},
        {"solid wall of no player", kTerrainSolid | kTerrainWallQuarters, 0, 73u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PieceRig rig;
        rig.AddTerrain(kPieceTestPlain, c.flags);
        rig.Fill(kPieceTestPlain);
        for (int32_t p = 0; p < 5; ++p) {
            rig.bridge.WallSetPieces[0][p] = 70u + uint32_t(p);
            rig.bridge.WallSetPieces[1][p] = 60u + uint32_t(p);
        }
        rig.At(3, 3).NeighbourMask = 0;
        rig.At(3, 3).OwnerWord = uint16_t(kOwnerRevealed | c.owner);
        const BridgeTilePieces pieces = rig.Pieces(3, 3);
        ASSERT_EQ(pieces.FloorCount, 4);
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(pieces.Floor[i].Resource, c.expected);
    }
}

TEST(BridgeTilePieces, TheListsRefuseWhatTheyCannotHold)
{
    // A hero door tile of a side-face terrain with every side counted and
    // every corner closed: two quarters a side twice over and four wall
    // quarters make 20 floor pieces for a list of 16.
    PieceRig rig;
    GoodPlayerId = 7;
    rig.AddTerrain(kPieceTestPlain, kTerrainSideFaces);
    rig.AddTerrain(2, kTerrainSolid);
    rig.Fill(kPieceTestPlain);
    rig.At(2, 2).OwnerWord = kOwnerRevealed | 7;
    for (int32_t y = 1; y <= 3; ++y)
        for (int32_t x = 1; x <= 3; ++x)
            if (x != 2 || y != 2)
                rig.bridge.SetDoorCell(x, y, 1);
    rig.bridge.SetDoorCell(2, 2, 1);
    rig.bridge.Camera.Mode = 2;  // ground: every side shows a face
    BridgeTilePieces p = rig.Pieces(2, 2);
    EXPECT_EQ(p.FloorCount, kTileFloorPieceLimit);
    EXPECT_EQ(p.Refused, 4);
}

TEST(BridgeTilePieces, SideFacesTakeTheDamagePhase)
{
    PieceRig rig;
    TerrainDefinition& wall = rig.AddTerrain(kPieceTestPlain, kTerrainSolid | kTerrainSideFaces | kTerrainDamageStages);
    wall.Resources[1] = tilerig::Ref(333);
    wall.FullHealth = 400;
    wall.DamageStages = 4;
    rig.AddTerrain(2, 0);
    rig.Fill(2);
    rig.At(3, 3).TerrainType = kPieceTestPlain;
    rig.At(3, 3).Health = 250;
    rig.world.BlockTile(3, 3);
    rig.world.BlockTile(4, 3);  // east: blocked, no face
    BridgeTilePieces p = rig.Pieces(3, 3);
    ASSERT_EQ(p.SurfaceCount, 3);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(p.Surface[i].Resource, 333u);
        EXPECT_EQ(p.Surface[i].Phase, 2048);
        EXPECT_NE(p.Surface[i].Rotation, 1);
    }
}

TEST(BridgeTilePieces, BridgeCellsAnswerNoneOffTheMap)
{
    PieceRig rig(4, 3);
    EXPECT_EQ(rig.bridge.GetBridgeCell(-1, 0), nullptr);
    EXPECT_EQ(rig.bridge.GetBridgeCell(4, 0), nullptr);
    EXPECT_EQ(rig.bridge.GetBridgeCell(0, 3), nullptr);
    ASSERT_NE(rig.bridge.GetBridgeCell(3, 2), nullptr);
    EXPECT_EQ(rig.bridge.GetBridgeCellAtPoint(CFixedVector{-1, 0, 0}), nullptr);
    EXPECT_EQ(rig.bridge.IsTileOnBridgeMap(-1, 0), 0);
    EXPECT_EQ(rig.bridge.IsPointOnBridgeMap(CFixedVector{-1, 0, 0}), 0);
    EXPECT_EQ(rig.bridge.IsPointOnBridgeMap(CFixedVector{4 * 4096 - 1, 3 * 4096 - 1, 0}), 1);
    int32_t w = 0, h = 0;
    rig.bridge.GetBridgeMapSize(&w, &h);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    // The tile mark is what the minimap reads through the engine interface.
    CEngineInterface& engine = rig.bridge;
    EXPECT_EQ(engine.TestTileCellFlag(1, 1), 0);
    rig.bridge.SetTileMark(1, 1, 1);
    EXPECT_EQ(engine.TestTileCellFlag(1, 1), 1);
    EXPECT_EQ(*rig.bridge.GetBridgeCell(1, 1), kBridgeCellTileMark);
    rig.bridge.SetTileMark(1, 1, 0);
    EXPECT_EQ(engine.TestTileCellFlag(1, 1), 0);
    rig.bridge.SetTileMark(-1, 1, 1);  // ignored
    EXPECT_EQ(engine.TestTileCellFlag(-1, 1), 0);
    rig.bridge.SetDoorCell(2, 2, 1);
    EXPECT_EQ(rig.bridge.IsDoorCell(2, 2), 1);
    EXPECT_EQ(rig.bridge.IsDoorCell(9, 9), 0);
}

} // namespace
