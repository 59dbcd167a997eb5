/*
 * Simulates ripples on a wrapped window of 16-bit height cells laid over the map. Create allocates
 * the arrays, then Recentre places the window and marks the land; until it has, Disturb drops its
 * input and IsTileInWindow answers false. Disturb writes one height, StepAt spreads it by updating
 * the velocities and then the heights from them, and GetHeightRecord lends the arrays to a reader.
 * The sizes must be powers of two, because wrapping is done with bit masks.
 */
#include "game/bridge/WaterGrid.h"

#include <algorithm>
#include <new>

#include "game/bridge/Bridge.h"
#include "game/loop/GameManager.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "platform/Clock.h"

namespace {

bool IsPowerOfTwo(int64_t value)
{
    // A power of two has a single bit set, so clearing its lowest bit leaves zero: 8 & 7 is 0, but
    // 6 & 5 is 4.
    return value > 0 && (value & (value - 1)) == 0;
}

// The damping of one step: x 65470.464 / 65536 (0.999), truncated twice.
int16_t Damp(int32_t value)
{
    // Both truncations go towards zero, so a wave loses at least one unit a step and dies out: 100
    // becomes 99, and 1 or -1 becomes 0. The caller clamps to 16 bits first, which keeps the
    // narrowing lossless.
    const int64_t scaled = int64_t(double(value) * 65470.464);
    return int16_t(scaled / 65536);
}

} // namespace

int32_t CWaterGrid::Create(int32_t tilesAcross, int32_t tilesDown, int32_t cellsPerTile, CBridge* owner)
{
    // The old grid goes first, so a refused or failed Create leaves an empty grid, not the
    // previous one.
    Destroy();
    const int64_t width = int64_t(tilesAcross) * cellsPerTile;
    const int64_t height = int64_t(tilesDown) * cellsPerTile;
    if (!IsPowerOfTwo(cellsPerTile) || !IsPowerOfTwo(width) || !IsPowerOfTwo(height) || width * height > (1 << 24))
        return 0;
    const size_t cells = size_t(width * height);
    // The nothrow form gives null on failure, which the check below turns into a 0 result. The
    // trailing parentheses zero the cells, so the water starts flat and at rest.
    Solid.reset(new (std::nothrow) int32_t[cells]());
    Heights.reset(new (std::nothrow) int16_t[cells]());
    Velocities.reset(new (std::nothrow) int16_t[cells]());
    if (!Solid || !Heights || !Velocities) {
        Destroy();
        return 0;
    }
    Width = int32_t(width);
    Height = int32_t(height);
    CellsPerTile = cellsPerTile;
    // For example, 2 cells a tile give a step of 4, while 8 or more give 1.
    VertexStep = cellsPerTile <= 8 ? 8 / cellsPerTile : 1;
    Owner = owner;
    OriginX = kWaterNoOrigin;
    OriginY = kWaterNoOrigin;
    Created = 1;
    return 1;
}

void CWaterGrid::Destroy()
{
    Normals.reset();
    Heights.reset();
    Velocities.reset();
    Solid.reset();
    NormalsOn = 0;
    Created = 0;
    Width = Height = 0;
    OriginX = OriginY = kWaterNoOrigin;
}

int32_t CWaterGrid::SetNormals(int32_t on)
{
    if (!Created)
        return 0;
    const int32_t wanted = on ? 1 : 0;
    if (wanted == NormalsOn)
        return 1;
    if (!wanted) {
        Normals.reset();
        NormalsOn = 0;
        return 1;
    }
    // The normals stay all zero until the next step that runs fills them in.
    Normals.reset(new (std::nothrow) int32_t[size_t(Width) * size_t(Height) * 3]());
    if (!Normals)
        return 0;
    NormalsOn = 1;
    return 1;
}

int32_t CWaterGrid::Shift() const
{
    // Base-2 logarithm of the cells per tile, so that a right shift turns a cell offset into a
    // tile offset: 8 cells give 3, 1 cell gives 0.
    int32_t s = 0;
    while ((1 << s) < CellsPerTile)
        ++s;
    return s;
}

bool CWaterGrid::IsWaterTile(int32_t column, int32_t row)
{
    // A break anywhere in the chain from owner to world counts as no water, so the cell becomes
    // solid.
    CWorld* world = Owner && Owner->GameManager ? Owner->GameManager->World : nullptr;
    if (!world || !world->IsTileOnMap(column, row))
        return false;
    const TerrainDefinition* terrain = world->GetTerrainTypeAtTile(column, row);
    return terrain && (terrain->Flags & kTerrainWater) != 0;
}

void CWaterGrid::Recentre(int32_t a, int32_t b)
{
    if (!Created)
        return;
    const int64_t newX = int64_t(a) * CellsPerTile;
    const int64_t newY = int64_t(b) * CellsPerTile;
    // The solid marks are refreshed only when the origin changes; a call for the same tile leaves
    // them as they are.
    if (newX == OriginX && newY == OriginY)
        return;
    const int32_t s = Shift();
    const int32_t halfW = Width / 2;
    const int32_t halfH = Height / 2;
    // Re-mark every cell of the window from the tile it lies over.
    for (int32_t j = 0; j < Height; ++j) {
        // The arithmetic shift rounds down, which keeps tiles left of and above the centre apart:
        // with 8 cells a tile, offset -1 falls in tile -1, not tile 0.
        const int32_t row = int32_t(int64_t(b) + ((j - halfH) >> s));
        for (int32_t i = 0; i < Width; ++i) {
            const int32_t column = int32_t(int64_t(a) + ((i - halfW) >> s));
            // The window starts half a width before its centre, but adding the half wraps to the
            // same slot as subtracting it. With Width 64 and newX 100, cell i = 0 is absolute cell
            // 68, and both 68 & 63 and 132 & 63 are 4.
            const int32_t index = int32_t(((j + newY + halfH) & (Height - 1)) * Width + ((i + newX + halfW) & (Width - 1)));
            Solid[size_t(index)] = IsWaterTile(column, row) ? 0 : 1;
        }
    }
    // Clear the columns and rows that entered the window (all of it when it
    // moved by a whole window or had no origin yet).
    const bool first = OriginX == kWaterNoOrigin && OriginY == kWaterNoOrigin;
    const int64_t dx = first ? Width : newX - OriginX;
    const int64_t dy = first ? Height : newY - OriginY;
    const int64_t columns = std::min<int64_t>(dx < 0 ? -dx : dx, Width);
    const int64_t rows = std::min<int64_t>(dy < 0 ? -dy : dy, Height);
    for (int32_t j = 0; j < Height; ++j)
        for (int32_t i = 0; i < Width; ++i) {
            // New cells appear on the side the window moves towards. With Width 64, a dx of 8
            // clears columns 56 to 63, a dx of -8 clears 0 to 7, and a dx of 0 clears none.
            const bool enteredColumn = dx > 0 ? i >= Width - columns : i < columns;
            const bool enteredRow = dy > 0 ? j >= Height - rows : j < rows;
            if (!enteredColumn && !enteredRow)
                continue;
            const size_t index =
                size_t(((j + newY + halfH) & (Height - 1)) * Width + ((i + newX + halfW) & (Width - 1)));
            Heights[index] = 0;
            Velocities[index] = 0;
        }
    OriginX = int32_t(newX);
    OriginY = int32_t(newY);
}

void CWaterGrid::Step()
{
    StepAt(platform::MonotonicMilliseconds());
}

void CWaterGrid::StepAt(uint32_t now)
{
    if (!Created)
        return;
    // Unsigned subtraction keeps the elapsed time right when the millisecond counter wraps past
    // its 32-bit end.
    if (uint32_t(now - LastStepTime) < kWaterStepMilliseconds)
        return;
    LastStepTime = now;
    const int32_t w = Width, h = Height;
    // Rows and columns wrap round the window; the neighbours of cell x are
    // at (x - 1) AND (w - 1) and (x + 1) AND (w - 1).
    const int16_t* heights = Heights.get();
    int16_t* velocities = Velocities.get();
    const int32_t* solid = Solid.get();
    // A cell is frozen when it, its left neighbour, the cell above it or the
    // cell above-left of it is solid; one pass marks them.
    m_frozen.resize(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y) {
        const int32_t* row = solid + size_t(y) * size_t(w);
        const int32_t* up = solid + size_t((y - 1) & (h - 1)) * size_t(w);
        uint8_t* frozen = m_frozen.data() + size_t(y) * size_t(w);
        for (int32_t x = 0; x < w; ++x) {
            const int32_t left = (x - 1) & (w - 1);
            // Each solid cell thus also freezes its neighbours to the right, below and
            // below-right.
            frozen[x] = (row[x] | row[left] | up[x] | up[left]) != 0;
        }
    }
    // Velocities from the heights before this step.
    for (int32_t y = 0; y < h; ++y) {
        const int16_t* row = heights + size_t(y) * size_t(w);
        const int16_t* up = heights + size_t((y - 1) & (h - 1)) * size_t(w);
        const int16_t* down = heights + size_t((y + 1) & (h - 1)) * size_t(w);
        int16_t* velocity = velocities + size_t(y) * size_t(w);
        const uint8_t* frozen = m_frozen.data() + size_t(y) * size_t(w);
        for (int32_t x = 0; x < w; ++x) {
            if (frozen[x]) {
                velocity[x] = 0;
                continue;
            }
            const int32_t sum =
                int32_t(row[(x + 1) & (w - 1)]) + down[x] + up[x] + row[(x - 1) & (w - 1)];
            // The cell is pulled towards the mean of its four neighbours. A lone height of 4096
            // gets -4096 and drops to 0, while each neighbour gets 1024 and rises to 1022 after
            // damping.
            const int32_t v = sum / 4 + velocity[x] - row[x];
            velocity[x] = int16_t(std::clamp(v, -kWaterVelocityLimit, kWaterVelocityLimit));
        }
    }
    int16_t* out = Heights.get();
    // Heights change only after all velocities are known; updating them in the pass above would
    // make the result depend on the scan order.
    for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i)
        out[i] = m_frozen[i] ? int16_t(0) : Damp(std::clamp(int32_t(velocities[i]) + out[i], -32768, 32767));
    if (NormalsOn && Normals)
        for (int32_t y = 0; y < h; ++y) {
            // These pointers see the heights just written, so the normals match the new surface.
            const int16_t* row = heights + size_t(y) * size_t(w);
            const int16_t* up = heights + size_t((y - 1) & (h - 1)) * size_t(w);
            const int16_t* down = heights + size_t((y + 1) & (h - 1)) * size_t(w);
            int32_t* normal = Normals.get() + size_t(y) * size_t(w) * 3;
            for (int32_t x = 0; x < w; ++x) {
                // The slope is the difference across two cells, not scaled to unit length: 4096 on
                // the left and 0 on the right give 16384 against the fixed 65536 upwards.
                normal[3 * x] = (int32_t(row[(x - 1) & (w - 1)]) - row[(x + 1) & (w - 1)]) * 4;
                normal[3 * x + 1] = 65536;
                normal[3 * x + 2] = (int32_t(up[x]) - down[x]) * 4;
            }
        }
}

void CWaterGrid::Disturb(int32_t x, int32_t y, int32_t height)
{
    if (!Created || OriginX == kWaterNoOrigin)
        return;
    // Any point of a tile maps to the same cell: with 8 cells a tile, x = 10000 lies in tile 2 and
    // gives cell 20.
    const int64_t cellX = int64_t(x >> 12) * CellsPerTile + CellsPerTile / 2;
    const int64_t cellY = int64_t(y >> 12) * CellsPerTile + CellsPerTile / 2;
    if (cellX < int64_t(OriginX) - Width / 2 || cellX >= int64_t(OriginX) + Width / 2 ||
        cellY < int64_t(OriginY) - Height / 2 || cellY >= int64_t(OriginY) + Height / 2)
        return;
    // This replaces the height and leaves the velocity alone; the next step that runs starts the
    // spreading.
    Heights[size_t(CellIndex(int32_t(cellX), int32_t(cellY)))] = int16_t(std::clamp(height, -32768, 32767));
}

bool CWaterGrid::IsTileInWindow(int32_t column, int32_t row) const
{
    if (!Created || OriginX == kWaterNoOrigin)
        return false;
    const int64_t x = int64_t(column) * CellsPerTile;
    const int64_t y = int64_t(row) * CellsPerTile;
    // The window is half-open, so a tile may end exactly on its far edge but not beyond it.
    return x >= int64_t(OriginX) - Width / 2 && x + CellsPerTile <= int64_t(OriginX) + Width / 2 &&
           y >= int64_t(OriginY) - Height / 2 && y + CellsPerTile <= int64_t(OriginY) + Height / 2;
}

TileHeightRecord CWaterGrid::GetHeightRecord() const
{
    TileHeightRecord record;
    if (!Created)
        return record;
    record.Subdivisions = CellsPerTile;
    // The pointers are borrowed: Destroy or a new Create frees the arrays, and switching normals
    // off frees the normals.
    record.Heights = Heights.get();
    record.Normals = NormalsOn ? Normals.get() : nullptr;
    record.Width = Width;
    record.Height = Height;
    return record;
}
