// The navigation map under any sequence of tile edits, area rebuilds and
// route questions: nothing reads or writes past its arrays, no question
// hangs, and after every edit the mesh still has one triangle of the right
// byte under each tile centre and the counts of a triangulation.
//
// Input: width and height bytes (1..32 each), then operations of five bytes:
// an opcode and four arguments.
#include <cstdint>
#include <cstdlib>

#include "game/nav/NavigationSystemMap.h"

namespace {

void Check(NavigationSystemMap& map)
{
    if (map.TrianglesInUse() != 2 * map.PointsInUse() - 6) std::abort();
    for (int32_t y = 0; y < map.Height(); ++y) {
        for (int32_t x = 0; x < map.Width(); ++x) {
            const int32_t t = map.FindTriangleAt(x * 256 + 128, y * 256 + 128);
            if (t < 0 || map.Triangle(t).Shape != map.GetTileShape(x, y)) std::abort();
        }
    }
}

int32_t Coordinate(uint8_t high, uint8_t low)
{
    // Mostly on or near the map, sometimes far outside the outer square.
    return static_cast<int16_t>((high << 8) | low) * 8;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    NavigationSystemMap map;
    if (!map.Open(1 + data[0] % 32, 1 + data[1] % 32)) std::abort();
    const int32_t w = map.Width(), h = map.Height();
    NavigationPath path;
    for (size_t at = 2; at + 5 <= size; at += 5) {
        const uint8_t* op = data + at;
        switch (op[0] % 6) {
        case 0:
        case 1:
            map.SetTileShapeAndUpdate(op[1] % (w + 2) - 1, op[2] % (h + 2) - 1, op[3]);
            Check(map);
            break;
        case 2: {
            // A tile written without a rebuild, then an area around it
            // rebuilt (corners in any order, reaching past the map's far
            // sides at times).
            const int32_t x = op[1] % w, y = op[2] % h;
            map.SetTileShape(x, y, op[3]);
            const int32_t x0 = x > op[4] % 4 ? x - op[4] % 4 : 0, y0 = y > op[4] / 64 ? y - op[4] / 64 : 0;
            map.RetriangulateArea(x + 1 + (op[3] & 3), y + 1 + ((op[3] >> 2) & 3), x0, y0);
            Check(map);
            break;
        }
        case 3:
            g_NavigationMover.Player = op[4] & 7;
            g_NavigationMover.IgnoringDoors = (op[4] >> 3) & 1;
            g_NavigationMover.IgnoringLockedRegion = (op[4] >> 4) & 1;
            g_NavigationMover.MayEnterClass3 = (op[4] >> 5) & 1;
            g_NavigationMover.CheckingAllDoors = (op[4] >> 6) & 1;
            g_NavigationMover.MayEnterClass1 = (op[4] >> 7) & 1;
            map.FindNavigationPath(path, op[1] * w, op[2] * h, op[3] * w, op[0] * h, kNavRouteMode);
            if (path.Count < 0 || path.Count > kNavPathMaxPoints) std::abort();
            break;
        case 4:
            map.FindNavigationPath(path, Coordinate(op[1], op[2]), Coordinate(op[2], op[3]), Coordinate(op[3], op[4]),
                                   Coordinate(op[4], op[1]), (op[0] & 0x80) ? kNavRouteMode : op[1] * 128);
            if (path.Count < 0 || path.Count > kNavPathMaxPoints) std::abort();
            break;
        default:
            map.RetriangulateWholeMap();
            Check(map);
            break;
        }
    }
    Check(map);
    if (map.Stats().MeshFailures != 0) std::abort();
    return 0;
}
