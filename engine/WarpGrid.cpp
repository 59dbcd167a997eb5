/*
 * Bends points by the lattices of a 3 x 3 block of tiles. BuildWarpCornerTable must run before
 * WarpPoint, which looks up in the shared table the four lattices round a point's half-tile cell
 * and blends their points. A grid borrows its lattice pointers, so the lattices must outlive its
 * use.
 */
#include "engine/WarpGrid.h"

#include <cmath>

namespace {

WarpCorner g_corners[64];

} // namespace

void BuildWarpCornerTable()
{
    // WarpPoint reaches cells 0 to 4. Cells further out can name positions past a grid's 12
    // entries (cx = 5 gives column 3), so do not index a grid with them.
    for (int32_t cx = 0; cx < 8; ++cx)
        for (int32_t cy = 0; cy < 8; ++cy) {
            WarpCorner& c = g_corners[cx * 8 + cy];
            // Halving a cell gives its tile, the odd bit its half. Cell (1, 0) gets positions 0,
            // 4, 0, 4 and bases 10, 0, 15, 5: its far x side lies in the next column.
            c.Position[0] = uint8_t((cx / 2) * 4 + cy / 2);
            c.Position[1] = uint8_t(((cx + 1) / 2) * 4 + cy / 2);
            c.Position[2] = uint8_t((cx / 2) * 4 + (cy + 1) / 2);
            c.Position[3] = uint8_t(((cx + 1) / 2) * 4 + (cy + 1) / 2);
            c.Base[0] = uint8_t(((cy % 2) + 2 * (cx % 2)) * 5);
            c.Base[1] = uint8_t(((cy % 2) + 2 * ((cx + 1) % 2)) * 5);
            c.Base[2] = uint8_t((((cy + 1) % 2) + 2 * (cx % 2)) * 5);
            c.Base[3] = uint8_t((((cy + 1) % 2) + 2 * ((cx + 1) % 2)) * 5);
        }
}

const WarpCorner& GetWarpCorner(int32_t entry)
{
    return g_corners[entry & 63];
}

void InitWarpLattice(Vector3* lattice, int32_t tileX, int32_t tileY)
{
    for (int32_t xbit = 0; xbit < 2; ++xbit)
        for (int32_t ybit = 0; ybit < 2; ++ybit)
            for (int32_t level = 0; level < kWarpLevels; ++level)
                lattice[WarpLatticeIndex(xbit, ybit, level)] =
                    Vector3{float(tileX) + 0.5f * float(xbit), float(tileY) + 0.5f * float(ybit),
                            -2.5f + 0.5f * float(level)};
}

void CopyWarpLattice(Vector3* destination, const Vector3* source)
{
    for (int32_t i = 0; i < kWarpLatticePoints; ++i)
        destination[i] = source[i];
}

void SetWarpGrid(WarpGrid& grid, const Vector3* const* lattices, float x0, float y0)
{
    for (int32_t i = 0; i < kWarpGridEntries; ++i)
        grid.Lattices[i] = lattices ? lattices[i] : nullptr;
    grid.X0 = x0;
    grid.Y0 = y0;
}

void WarpPoint(const WarpGrid& grid, float x, float y, float z, Vector3& out)
{
    // With X0 = 10, x = 11.25 gives gx = 2.5: cell 2, fraction 0.5.
    const float gx = 2.0f * (x - grid.X0);
    const float gy = 2.0f * (y - grid.Y0);
    const float gz = 2.0f * (z + 2.5f);
    // Compared before any conversion, so that NaN and far points fall out.
    if (!(gx >= 0.0f && gx < 5.0f && gy >= 0.0f && gy < 5.0f && gz >= 0.0f && gz < 4.0f)) {
        out = Vector3{x, y, z};
        return;
    }
    const int32_t cx = int32_t(std::floor(gx));
    const int32_t cy = int32_t(std::floor(gy));
    const int32_t cz = int32_t(std::floor(gz));
    const float fx = gx - float(cx);
    const float fy = gy - float(cy);
    const float fz = gz - float(cz);
    const WarpCorner& corner = g_corners[cx * 8 + cy];
    const float wx[4] = {1.0f - fx, fx, 1.0f - fx, fx};
    const float wy[4] = {1.0f - fy, 1.0f - fy, fy, fy};
    Vector3 sum{0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < 4; ++i) {
        const Vector3* lattice = grid.Lattices[corner.Position[i]];
        // A sum over fewer than four corners would pull the point towards zero, so the point stays
        // put.
        if (!lattice) {
            out = Vector3{x, y, z};
            return;
        }
        // cz is at most 3, so cz + 1 stays within the five levels.
        const Vector3& low = lattice[corner.Base[i] + cz];
        const Vector3& high = lattice[corner.Base[i] + cz + 1];
        const float wLow = wx[i] * wy[i] * (1.0f - fz);
        const float wHigh = wx[i] * wy[i] * fz;
        sum.x += low.x * wLow + high.x * wHigh;
        sum.y += low.y * wLow + high.y * wHigh;
        sum.z += low.z * wLow + high.z * wHigh;
    }
    out = sum;
}
