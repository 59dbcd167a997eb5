// One Recast tile of a tile map, for the benchmarks that time Detour on our
// own maps (bench_nav's route queries, bench_steer's crowd). Include it only
// where Recast and Detour are found (DEEPS_HAVE_RECAST).
//
// Recast cells are half a map tile: Recast drops a region of one cell whose
// four sides all border other regions, which is every tile of a checkerboard
// of classes. A Recast tile covers 64 x 64 map tiles, with a border of one
// cell on every side so that the polygons on its edges become portals to its
// neighbours. The map is flat: no detail mesh, Detour triangulates each
// polygon itself.
#pragma once

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/Recast.h>

namespace recast_tile {

constexpr int kCellsPerMapTile = 2;
constexpr int kMapTilesPerNavTile = 64;
constexpr int kTileCells = kMapTilesPerNavTile * kCellsPerMapTile;
constexpr float kCellSize = 1.0f / kCellsPerMapTile;

// Builds Recast tile (tx, ty) of a width x height map into the mesh.
// areaOf(column, row) gives a map tile's area, RC_NULL_AREA where nothing
// walks; flagsOf(area) gives a polygon's flags.
template <class AreaOf, class FlagsOf>
bool BuildTile(rcContext& ctx, int width, int height, int tx, int ty, dtNavMesh& mesh, AreaOf areaOf, FlagsOf flagsOf)
{
    const int border = 1;
    const int size = kTileCells + 2 * border;
    const float bmin[3] = {(tx * kTileCells - border) * kCellSize, 0.0f, (ty * kTileCells - border) * kCellSize};
    const float bmax[3] = {bmin[0] + size * kCellSize, 2.0f, bmin[2] + size * kCellSize};
    rcHeightfield* hf = rcAllocHeightfield();
    rcCompactHeightfield* chf = rcAllocCompactHeightfield();
    rcContourSet* cset = rcAllocContourSet();
    rcPolyMesh* pmesh = rcAllocPolyMesh();
    bool ok = rcCreateHeightfield(&ctx, *hf, size, size, bmin, bmax, kCellSize, 1.0f);
    for (int z = 0; ok && z < size; ++z) {
        for (int x = 0; x < size; ++x) {
            const int cx = tx * kTileCells - border + x, cz = ty * kTileCells - border + z;
            if (cx < 0 || cz < 0) continue;
            const int mx = cx / kCellsPerMapTile, my = cz / kCellsPerMapTile;
            if (mx >= width || my >= height) continue;
            const unsigned char area = areaOf(mx, my);
            if (area != RC_NULL_AREA) ok = ok && rcAddSpan(&ctx, *hf, x, z, 0, 1, area, 1);
        }
    }
    ok = ok && rcBuildCompactHeightfield(&ctx, 1, 0, *hf, *chf);
    ok = ok && rcBuildDistanceField(&ctx, *chf);
    ok = ok && rcBuildRegionsMonotone(&ctx, *chf, border, 0, 0);
    ok = ok && rcBuildContours(&ctx, *chf, 0.0f, 0, *cset);
    ok = ok && rcBuildPolyMesh(&ctx, *cset, 6, *pmesh);
    if (ok && pmesh->npolys > 0) {
        for (int i = 0; i < pmesh->npolys; ++i) pmesh->flags[i] = flagsOf(pmesh->areas[i]);
        dtNavMeshCreateParams params{};
        params.verts = pmesh->verts;
        params.vertCount = pmesh->nverts;
        params.polys = pmesh->polys;
        params.polyAreas = pmesh->areas;
        params.polyFlags = pmesh->flags;
        params.polyCount = pmesh->npolys;
        params.nvp = pmesh->nvp;
        params.walkableHeight = 1.0f;
        params.walkableRadius = 0.0f;
        params.walkableClimb = 0.0f;
        params.tileX = tx;
        params.tileY = ty;
        rcVcopy(params.bmin, pmesh->bmin);
        rcVcopy(params.bmax, pmesh->bmax);
        params.cs = kCellSize;
        params.ch = 1.0f;
        params.buildBvTree = true;
        unsigned char* data = nullptr;
        int dataSize = 0;
        ok = dtCreateNavMeshData(&params, &data, &dataSize);
        ok = ok && dtStatusSucceed(mesh.addTile(data, dataSize, DT_TILE_FREE_DATA, 0, nullptr));
    }
    rcFreePolyMesh(pmesh);
    rcFreeContourSet(cset);
    rcFreeCompactHeightfield(chf);
    rcFreeHeightField(hf);
    return ok;
}

} // namespace recast_tile
