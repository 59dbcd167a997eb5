// The minimap: the colour table, the picture's two rebuilds, the heart
// pointer, the upload into "map_texture", the turning disc and the presses
// on it. The picture is presentation only: nothing here changes the world
// except through the commands it queues and the right click's display
// flag and colour-code refresh, neither saved nor checksummed.
#include "game/pc/Minimap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/EngineInterface.h"
#include "engine/EngineResources.h"
#include "engine/Matrix3.h"
#include "engine/ScreenPrimitives.h"
#include "game/bridge/Camera.h"
#include "game/creatures/Creature.h"
#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/pc/InGameCallbacks.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/rooms/Room.h"
#include "game/things/Object.h"
#include "game/things/TrapTypeData.h"
#include "game/world/Battle.h"
#include "game/world/MapElement.h"
#include "game/things/Door.h"
#include "game/things/Trap.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "library/DiscFile.h"
#include "library/Display.h"
#include "library/IntMath.h"
#include "library/Settings.h"
#include "library/SineTable.h"
#include "library/gfx/Draw.h"
#include "library/image/GraphicFileLoader.h"

// The turn on which each picture was last built: [0] the whole map, [1] the zoomed one. Draws
// within the same turn reuse the uploaded texture. Being static, the pair is shared by all
// interface objects.
uint32_t CDefaultPlayerInterface::MinimapBuiltTurn[2] = {};

namespace minimap {

namespace {

constexpr uint8_t kWhite[4] = {255, 255, 255, 255};

// The table entry of a code as {red, green, blue, alpha}; white beyond the
// table.
inline const uint8_t* Entry(const uint8_t* table, uint32_t code)
{
    return code < uint32_t(kColourEntries) ? table + code * 4 : kWhite;
}

// The table holds red first and the picture blue first, hence the swap. The alpha byte is dropped,
// as a picture pixel has three bytes.
inline void PutEntry(uint8_t* pixel, const uint8_t* entry)
{
    pixel[0] = entry[2];
    pixel[1] = entry[1];
    pixel[2] = entry[0];
}

// The masks repeat the background in both directions and need kSize to be a power of two. They
// also hold for negative positions: row -1 reads the last row. Without a background the pixel
// turns black.
inline void PutBackground(uint8_t* pixel, const uint8_t* background, int32_t row, int32_t column)
{
    if (!background) {
        pixel[0] = pixel[1] = pixel[2] = 0;
        return;
    }
    const uint8_t* source = background + (row & (kSize - 1)) * kPitch + (column & (kSize - 1)) * 3;
    pixel[0] = source[0];
    pixel[1] = source[1];
    pixel[2] = source[2];
}

// The background over the whole picture, scrolled by (dx, dy) pixels.
void FillBackground(uint8_t* pixels, const uint8_t* background, int32_t dx, int32_t dy)
{
    if (!background) {
        std::memset(pixels, 0, size_t(kBytes));
        return;
    }
    // A scroll by a multiple of the picture's size changes nothing, so one copy does. It relies on
    // the background having the picture's pitch, which UsableBackground checks.
    if ((dx & (kSize - 1)) == 0 && (dy & (kSize - 1)) == 0) {
        std::memcpy(pixels, background, size_t(kBytes));
        return;
    }
    for (int32_t y = 0; y < kSize; ++y) {
        const uint8_t* source = background + ((y + dy) & (kSize - 1)) * kPitch;
        uint8_t* row = pixels + y * kPitch;
        // Each row is copied in two pieces where the scroll wraps. With dx = 10 the row takes
        // source pixels 10 to kSize - 1 and then 0 to 9; with start 0 the first copy already fills
        // it.
        const int32_t start = dx & (kSize - 1);
        const int32_t first = kSize - start;
        std::memcpy(row, source + start * 3, size_t(first) * 3);
        if (start)
            std::memcpy(row + first * 3, source, size_t(start) * 3);
    }
}

// Sign-keeping remainder and truncating shifts as the picture arithmetic
// states them.
inline int32_t TileOf(int32_t world) { return world >> 12; }
// A tile is 4096 world units: position 10000 is in tile 2, 1808 units in. The remainder takes the
// sign of the position, so -1 gives -1, while the shift in TileOf rounds down.
inline int32_t WithinTile(int32_t world) { return world % 4096; }

} // namespace

// Six triangles that fill the octagon whose corners are numbered round its edge.
// DiscTextureCoordinates and DrawMinimapDisc number the corners the same way; a change of order in
// one needs the other two.
const uint16_t kDiscTriangleList[kDiscTriangles][3] = {{0, 1, 7}, {1, 6, 7}, {1, 2, 6},
                                                       {2, 5, 6}, {2, 4, 5}, {2, 3, 4}};

// Fits the map into the square so that its longer side fills the span and the shorter one is
// centred with its proportion kept. With a span of 90, a map of 40 by 80 starts 22 pixels in and
// is 45 wide. The products are formed in 64 bits, and a size of zero or less returns before the
// division.
WholeMapRect ComputeWholeMapRect(int32_t width, int32_t height)
{
    WholeMapRect rect;
    if (width <= 0 || height <= 0)
        return rect;
    if (height > width) {
        rect.y0 = kWholeMapFirst;
        rect.y1 = kWholeMapFirst + kWholeMapSpan;
        rect.x0 = int32_t(int64_t((height - width) / 2) * kWholeMapSpan / height + kWholeMapFirst);
        rect.x1 = int32_t(int64_t(width) * kWholeMapSpan / height + rect.x0);
    } else {
        rect.x0 = kWholeMapFirst;
        rect.x1 = kWholeMapFirst + kWholeMapSpan;
        rect.y0 = int32_t(int64_t((width - height) / 2) * kWholeMapSpan / width + kWholeMapFirst);
        rect.y1 = int32_t(int64_t(height) * kWholeMapSpan / width + rect.y0);
    }
    return rect;
}

// The fill routines copy kBytes at once and step by kPitch, so a surface of another format, pitch
// or a smaller size is refused here. The nullptr then makes them paint black.
const uint8_t* UsableBackground(const QvSurface* background)
{
    if (!background || !background->data || background->width < kSize || background->height < kSize)
        return nullptr;
    if (!background->format.Equals(PixelFormatRGB888) || background->pitch != kPitch)
        return nullptr;
    return background->data;
}

// Spreads up to 37 pixels over the table with gaps: pixels 1 to 15 go to entries 2 to 16, 16 to 22
// to 18 to 24, 23 to 29 to 27 to 33, and 30 to 36 to 36 to 42. The entries between, such as 1, 17
// and 25, keep their contents. The row stores blue first, the table red first.
void MapColourRow(uint8_t* table, const uint8_t* row, int32_t pixels)
{
    // A row shorter than expected leaves the entries of its missing pixels as they were, and
    // nothing is read past its end.
    auto put = [&](int32_t pixel, int32_t entry) {
        if (pixel >= pixels)
            return;
        uint8_t* out = table + entry * 4;
        const uint8_t* in = row + pixel * 3;
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = 255;
    };
    put(0, 0);
    for (int32_t p = 1; p <= 15; ++p)
        put(p, p + 1);
    for (int32_t p = 16; p <= 22; ++p)
        put(p, p + 2);
    for (int32_t p = 23; p <= 29; ++p)
        put(p, p + 4);
    for (int32_t p = 30; p <= 36; ++p)
        put(p, p + 6);
}

// Lets the neutral player's entry take on the colours of entries 0 to 6 in turn, one per game
// turn, in all three player tables. On turn 10 the phase is 3, so the neutral entry receives the
// colour of entry 3. Only the neutral entry is written, and the result is the same if called twice
// in one turn.
void FlashNeutralEntries(uint8_t* table, int32_t neutralNumber, uint32_t turn)
{
    if (neutralNumber < 0 || neutralNumber > 7)
        return;
    const int32_t phase = int32_t(turn % 7);
    for (int32_t base : {kThirdPlayerTable, kFirstPlayerTable, kSecondPlayerTable})
        std::memcpy(table + (base + neutralNumber) * 4, table + (base + phase) * 4, 4);
}

// Starts from the plain background and steps through the map in 16.16 fixed point, taking one tile
// per picture pixel. A map longer than the span therefore skips tiles and a shorter one repeats
// them.
void BuildWholeMap(uint8_t* pixels, const uint8_t* background, const uint16_t* codes, int32_t width,
                   int32_t height, const uint8_t* table)
{
    FillBackground(pixels, background, 0, 0);
    const WholeMapRect rect = ComputeWholeMapRect(width, height);
    if (!codes || rect.x1 <= rect.x0 || rect.y1 <= rect.y0)
        return;
    // Tiles per pixel times 65536, from the longer side for both axes so the proportion is kept.
    // With a span of 90, a side of 180 gives 131072, two tiles a pixel, and a side of 45 gives
    // 32768, each tile two pixels wide.
    const int32_t step = int32_t(int64_t(std::max(width, height)) * 65536 / kWholeMapSpan);
    // The edge is held to the picture so that no write runs past the end of a row or of the
    // buffer.
    const int32_t right = std::min(rect.x1, kSize);
    const int32_t bottom = std::min(rect.y1, kSize);
    int64_t rowAccumulator = 0;
    for (int32_t y = rect.y0; y < bottom; ++y, rowAccumulator += step) {
        const int64_t tileRow = rowAccumulator >> 16;
        // Rounding in the rectangle and the step can carry the accumulator past the last tile;
        // stopping here keeps the read inside the code array.
        if (tileRow >= height)
            break;
        const uint16_t* codeRow = codes + tileRow * width;
        uint8_t* pixel = pixels + y * kPitch + rect.x0 * 3;
        int64_t columnAccumulator = 0;
        for (int32_t x = rect.x0; x < right; ++x, pixel += 3, columnAccumulator += step) {
            const int64_t tileColumn = columnAccumulator >> 16;
            if (tileColumn >= width)
                break;
            const uint16_t code = codeRow[tileColumn];
            // A tile without a colour leaves the background already in place.
            if (code != kNoColour)
                PutEntry(pixel, Entry(table, code));
        }
    }
}

// Draws the map at 2^zoom pixels a tile with the focus at pixel 64 of both axes. The background
// scrolls with the focus, so it seems fixed to the map. Zoom is held to 0 to 4; the whole map's
// negative zoom belongs to BuildWholeMap.
void BuildZoomed(uint8_t* pixels, const uint8_t* background, const uint16_t* codes, int32_t width, int32_t height,
                 const uint8_t* table, int32_t zoom, int32_t focusX, int32_t focusY)
{
    zoom = std::clamp(zoom, 0, 4);
    // Focus in 16.16 picture pixels: tiles x 2^zoom x 65536.
    const int64_t px = int64_t(focusX) * (int64_t(1) << (zoom + 4));
    const int64_t py = int64_t(focusY) * (int64_t(1) << (zoom + 4));
    const int32_t scrollX = int32_t(px >> 16);
    const int32_t scrollY = int32_t(py >> 16);
    FillBackground(pixels, background, scrollX, scrollY);
    if (!codes || width <= 0 || height <= 0)
        return;
    const int64_t centre = int64_t(64) * 65536;
    // The four edges of the map in picture pixels. With the focus 40 pixels into the map, left is
    // 64 - 40 = 24, and the 24 columns before it show background only.
    const int64_t left = (centre - px) >> 16;
    const int64_t top = (centre - py) >> 16;
    const int64_t right = ((int64_t(width) << (zoom + 16)) + centre - px) >> 16;
    const int64_t bottom = ((int64_t(height) << (zoom + 16)) + centre - py) >> 16;
    // The share of a tile covered by one pixel in 16.16: 16384, a quarter, at zoom 2.
    const int64_t unit = int64_t(1) << (16 - zoom);
    const int32_t firstRow = int32_t(std::max<int64_t>(top, 0));
    const int32_t lastRow = int32_t(std::min<int64_t>(bottom, kSize));
    const int32_t firstColumn = int32_t(std::max<int64_t>(left, 0));
    const int32_t lastColumn = int32_t(std::min<int64_t>(right, kSize));
    if (firstRow >= lastRow || firstColumn >= lastColumn)
        return;
    // When the map begins above the picture, the walk starts as many pixels into the map as are
    // cut off. With top = -8 at zoom 2 it starts at 8 x 16384 = 131072, tile row 2. The columns do
    // the same with left.
    int64_t rowAccumulator = top < 0 ? -unit * top : 0;
    const int64_t columnStart = left < 0 ? -unit * left : 0;
    for (int32_t y = firstRow; y < lastRow; ++y, rowAccumulator += unit) {
        const int64_t tileRow = rowAccumulator >> 16;
        if (tileRow < 0 || tileRow >= height)
            continue;
        const uint16_t* codeRow = codes + tileRow * width;
        uint8_t* pixel = pixels + y * kPitch + firstColumn * 3;
        int64_t columnAccumulator = columnStart;
        for (int32_t x = firstColumn; x < lastColumn; ++x, pixel += 3, columnAccumulator += unit) {
            const int64_t tileColumn = columnAccumulator >> 16;
            if (tileColumn < 0 || tileColumn >= width)
                continue;
            // The background is put with the same scroll as FillBackground used, so such a tile
            // joins its surroundings without a seam.
            const uint16_t code = codeRow[tileColumn];
            if (code == kNoColour)
                PutBackground(pixel, background, y + scrollY, x + scrollX);
            else
                PutEntry(pixel, Entry(table, code));
        }
    }
}

// Writes the picture positions of a dotted line from the centre towards the heart and returns how
// many were stored. The arithmetic stays in whole numbers. No dots come out when the heart is
// within nine pixels of the centre or too far for the 32-bit square root.
int32_t HeartPointerDots(int32_t out[][2], int32_t capacity, int32_t heartColumn, int32_t heartRow, int32_t zoom,
                         int32_t focusX, int32_t focusY, uint32_t turn)
{
    zoom = std::clamp(zoom, 0, 4);
    const int32_t s = 1 << zoom;
    // The heart tile's offset from the centre in picture pixels; the 64 / s and the 64 cancel out.
    // With the heart in column 20, the focus at tile 10 and zoom 2, a is 4 x 10 = 40.
    const int64_t a = int64_t(s) * (heartColumn + 64 / s - TileOf(focusX)) - (WithinTile(focusX) >> (12 - zoom)) - 64;
    const int64_t b = int64_t(s) * (heartRow + 64 / s - TileOf(focusY)) - (WithinTile(focusY) >> (12 - zoom)) - 64;
    const int64_t squared = a * a + b * b;
    if (squared > int64_t(UINT32_MAX))
        return 0;   // farther than any picture: the walk would leave it at once
    const int32_t r = int32_t(IntSqrt(uint32_t(squared)));
    // Nine is the shortest distance that yields a dot, as (9 - 5) / 4 is 1. The test also keeps r
    // out of the divisions below when it is 0.
    if (r <= 0 || r < 9)
        return 0;
    // The direction to the heart in 1/256 steps, so each dot needs only a multiplication and a
    // division.
    const int64_t ux = a * 256 / r;
    const int64_t uy = b * 256 / r;
    int32_t count = 0;
    // The dots lie four pixels apart and the start moves out one pixel a turn, so they creep
    // towards the heart and repeat after four turns. With r = 40 there are 8 dots, from 40 down to
    // 12 on one turn and from 41 down to 13 on the next.
    int64_t distance = r + int32_t(turn % 4);
    const int32_t dots = (r - 5) / 4;
    for (int32_t i = 0; i < dots; ++i, distance -= 4) {
        const int64_t ox = ux * distance / 256;
        const int64_t oy = uy * distance / 256;
        // The walk runs from the heart inwards, so for a distant heart the first dots fall outside
        // the picture and later ones inside. They are skipped, and the walk must go on.
        if (ox < -63 || ox > 63 || oy < -63 || oy > 63)
            continue;
        if (count < capacity) {
            out[count][0] = int32_t(64 + ox);
            out[count][1] = int32_t(64 + oy);
            ++count;
        }
    }
    return count;
}

// Tests the bounds again for itself, so the positions need not come from HeartPointerDots. White
// is the same in either byte order.
void PlotDots(uint8_t* pixels, const int32_t dots[][2], int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const int32_t x = dots[i][0];
        const int32_t y = dots[i][1];
        if (x < 0 || y < 0 || x >= kSize || y >= kSize)
            continue;
        uint8_t* pixel = pixels + y * kPitch + x * 3;
        pixel[0] = pixel[1] = pixel[2] = 255;
    }
}

namespace {
// The click offset turned by the camera's yaw, a quarter in picture pixels.
void RotateClick(int32_t cx, int32_t cy, int32_t yaw, int32_t& rx, int32_t& ry)
{
    // The sine and cosine are scaled by 65536, and the division by 4 turns virtual units into
    // picture pixels: at yaw 0 an offset of 40 units becomes 10 pixels. The 64-bit products keep a
    // large offset from overflowing, and the divisions cut towards zero.
    const int64_t sine = SineOf(yaw);
    const int64_t cosine = CosineOf(yaw);
    rx = int32_t((int64_t(cx) * cosine - int64_t(cy) * sine) / 65536 / 4);
    ry = int32_t((int64_t(cx) * sine + int64_t(cy) * cosine) / 65536 / 4);
}
} // namespace

// Inverts BuildWholeMap for a click measured from the disc's centre. On a map 80 tiles wide drawn
// 90 pixels wide, 9 pixels to the right give 8 tiles, added to the middle column 40: column 48.
// False is returned only for an empty rectangle; the tile itself can lie off the map, and the
// caller has to test it.
bool WholeMapClickTile(int32_t cx, int32_t cy, int32_t yaw, int32_t width, int32_t height, int32_t& column,
                       int32_t& row)
{
    const WholeMapRect rect = ComputeWholeMapRect(width, height);
    if (rect.x1 - rect.x0 <= 0 || rect.y1 - rect.y0 <= 0)
        return false;
    int32_t rx = 0, ry = 0;
    RotateClick(cx, cy, yaw, rx, ry);
    column = int32_t(int64_t(width) * rx / (rect.x1 - rect.x0) + width / 2);
    row = int32_t(int64_t(height) * ry / (rect.y1 - rect.y0) + height / 2);
    return true;
}

bool ZoomedClickTile(int32_t cx, int32_t cy, int32_t yaw, int32_t zoom, int32_t focusX, int32_t focusY,
                     int32_t& column, int32_t& row)
{
    zoom = std::clamp(zoom, 0, 4);
    // The zoomed picture is seen through the disc a little larger than the
    // whole map's square.
    const int32_t zx = int32_t(double(cx) * 1.0993104);
    const int32_t zy = int32_t(double(cy) * 1.0993104);
    int32_t rx = 0, ry = 0;
    RotateClick(zx, zy, yaw, rx, ry);
    const int64_t s = int64_t(1) << zoom;
    // Pixels become world units and are added to the focus before the shift to tiles, so the
    // focus's place within its tile counts. At zoom 2, 10 pixels are 10240 units; with focus 40960
    // the sum 51200 is in column 12. The result is not checked against the map, and true is
    // returned in all cases.
    column = int32_t((int64_t(rx) * 4096 / s + focusX) >> 12);
    row = int32_t((int64_t(ry) * 4096 / s + focusY) >> 12);
    return true;
}

// Picks eight points on the circle inscribed in the texture, in pairs either side of the four
// quarter turns. The yaw, 2048 units a turn, is added to the angles, so the picture turns inside a
// disc whose corners stay put on the screen. An angle of 0 is the middle of the texture's top
// edge, u 0.5 and v 0.
void DiscTextureCoordinates(float uv[kDiscVertices][2], int32_t yaw)
{
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kCorner = 0.4266275;
    const double a = double(yaw) * 2.0 * kPi / 2048.0;
    const double angles[kDiscVertices] = {a + 3 * kPi / 2 + kCorner, a - kCorner,           a + kCorner,
                                          a + kPi / 2 - kCorner,     a + kPi / 2 + kCorner, a + kPi - kCorner,
                                          a + kPi + kCorner,         a + 3 * kPi / 2 - kCorner};
    for (int32_t i = 0; i < kDiscVertices; ++i) {
        uv[i][0] = float((std::sin(angles[i]) + 1.0) / 2.0);
        uv[i][1] = float((1.0 - std::cos(angles[i])) / 2.0);
    }
}

namespace {
// This vector divided by its length (computed in extended precision); a
// vector of no length stays 0 rather than turning into NaNs.
void NormaliseVector(const CFloatVector& in, CFloatVector& out)
{
    const long double length = std::sqrt((long double)in.x * in.x + (long double)in.y * in.y +
                                         (long double)in.z * in.z);
    // ComputeViewBox meets this when a corner coincides with the box's centre, for instance when
    // all four are clamped to one point; the outer corner then falls on the inner one.
    if (length == 0.0L) {
        out = CFloatVector{};
        return;
    }
    const float reciprocal = float(1.0L / length);
    out.x = in.x * reciprocal;
    out.y = in.y * reciprocal;
    out.z = in.z * reciprocal;
}
} // namespace

// Each side of the box (inner corners a, b; outer a + 4, b + 4) is a quad
// of two triangles, walking the corners round: 0, 1, 3, 2.
const uint16_t kViewBoxTriangleList[kViewBoxTriangles][3] = {{0, 1, 5}, {0, 5, 4}, {1, 3, 7}, {1, 7, 5},
                                                             {3, 2, 6}, {3, 6, 7}, {2, 0, 4}, {2, 4, 6}};

// Turns four ground points, given in tiles, into a frame on the disc. Points 0 to 3 are the inner
// corners and 4 to 7 the outer ones. The ground points must come as top left, top right, bottom
// left, bottom right, because the triangle list walks them as 0, 1, 3, 2. False is returned only
// for a map without size.
bool ComputeViewBox(ViewBoxFrame& frame, const float ground[4][2], int32_t yaw, int32_t width, int32_t height,
                    float discX, float discY, float radius, float left, float top, float right, float bottom)
{
    if (width <= 0 || height <= 0)
        return false;
    constexpr double kPi = 3.14159265358979323846;
    // The disc shows the circle inscribed in the picture, whose square of
    // 90 pixels holds the longer side: pixels per tile on the screen.
    const float longer = float(std::max(width, height));
    // The radius reaches from the centre to a flat side of the octagon; dividing by the cosine of
    // the corner angle gives the distance to its corners, where the texture's circle runs. A
    // radius of 100 and a longer side of 80 tiles give about 1.93 screen pixels a tile.
    const float scale = float(0.703125 * 2.0 * double(radius) / (double(longer) * std::cos(0.4266275)));
    CFloatMatrix turn;
    // The yaw has 2048 units a turn, so 1024 of them are half a turn, or pi.
    turn.SetAxisRotation(2, float(double(yaw) * kPi / 1024.0));
    const CFloatVector mapCentre{float(width) / 2.0f, float(height) / 2.0f, 0.0f};
    CFloatVector centre{};
    for (int32_t i = 0; i < 4; ++i) {
        CFloatVector offset;
        CFloatVector{ground[i][0], ground[i][1], 0.0f}.Subtract(offset, mapCentre);
        // The transpose turns the map back by the yaw: the inverse of the
        // click's turn, so a ground point lands where a click on it would
        // be.
        CFloatVector turned;
        turn.TransformTransposed(offset, turned);
        CFloatVector scaled;
        turned.Scale(scaled, scale);
        // A ground point beyond the disc is held at the limits, so the box flattens against the
        // edge instead of leaving the panel.
        frame.x[i] = std::clamp(scaled.x + discX, left, right);
        frame.y[i] = std::clamp(scaled.y + discY, top, bottom);
        // The mean of the clamped corners. It is complete only after the loop, so the outer
        // corners need a second pass.
        centre.x += frame.x[i] / 4.0f;
        centre.y += frame.y[i] / 4.0f;
    }
    for (int32_t i = 0; i < 4; ++i) {
        CFloatVector out;
        CFloatVector{frame.x[i], frame.y[i], 0.0f}.Subtract(out, centre);
        CFloatVector direction;
        NormaliseVector(out, direction);
        // Pushes the outer corner two screen units away from the centre. An inner corner 30 right
        // of and 40 below the centre has the direction (0.6, 0.8), so its outer corner lies 1.2
        // and 1.6 further out.
        frame.x[i + 4] = frame.x[i] + 2.0f * direction.x;
        frame.y[i + 4] = frame.y[i] + 2.0f * direction.y;
        // The frame sprite runs across the frame's width (inner edge v 0,
        // outer edge v 1) and along each side from one corner to the next,
        // u alternating 0 and 1 round the ring 0, 1, 3, 2, so the shared
        // corners serve both of their sides.
        frame.u[i] = frame.u[i + 4] = (i == 1 || i == 2) ? 1.0f : 0.0f;
        frame.v[i] = 0.0f;
        frame.v[i + 4] = 1.0f;
    }
    return true;
}

} // namespace minimap

// ---- The interface's minimap ----------------------------------------------------------------

namespace {

constexpr const char* kMapColoursFile = "GUI\\map\\MapColours.png";
constexpr int32_t kCommandMoveView = 4;
constexpr int32_t kCommandCameraMode = 15;
constexpr int32_t kMapCameraMode = 7;
constexpr int32_t kDiscCentreX = 244;     // virtual units the clicks are measured from
constexpr int32_t kDiscCentreY = 1680;
constexpr float kDiscDepth = 0.8f;
constexpr float kViewBoxDepth = 0.75f;
constexpr int32_t kViewBoxSprite = 242;   // "gui\map\mapcamerabox"

// The number used for the neutral colour entries, with 2 as the fallback when there is no world or
// no such player.
int32_t NeutralPlayerNumber(CWorld* world)
{
    if (world)
        if (CPlayer* neutral = world->GetPlayer(NeutralPlayerId))
            return neutral->Number;
    return 2;
}

} // namespace

// Reads a PNG into the surface and returns 0, or -1 with the reason in MinimapErrorText. Pixels
// the surface already holds are freed first. On success the caller owns the new pixels and has to
// free them; on failure none are left behind.
int32_t CDefaultPlayerInterface::LoadPngToSurface(const char* name, QvSurface& surface, const QvPixelFormat* format)
{
    if (surface.data)
        surface.Free();
    CFileManager& files = PngFiles ? *PngFiles : GetSettings().Paths.FrontEndFiles;
    QvDiscFile file;
    // The results start as failures, so a call that reports nothing is not taken for success.
    int32_t opened = -1;
    files.OpenFile(&opened, &file, name);
    if (opened != 0) {
        std::snprintf(MinimapErrorText, sizeof MinimapErrorText, "Unable to load png file '%s'", name);
        return -1;
    }
    QvGraphicFileLoader& loader = GetPNGLoader();
    int32_t read = -1;
    loader.ReadHeader(&read, &file, &surface);
    // The header supplies only the size and format; the pointer is cleared so the surface owns no
    // pixels until Allocate below.
    surface.data = nullptr;
    if (read != 0) {
        std::snprintf(MinimapErrorText, sizeof MinimapErrorText, "Unable to read png file header '%s'", name);
        return -1;
    }
    // A requested format replaces the file's own before the allocation, and the pitch has to be
    // worked out again with it, since Allocate and the decoder both use the surface as described
    // here.
    if (format) {
        surface.format = *format;
        surface.pitch = surface.width * int32_t(format->BytesPerPixel());
    }
    surface.Allocate();
    read = -1;
    // If the allocation fails, read is still -1 and the failure branch below deals with it.
    if (surface.data)
        loader.ReadImage(&read, &surface, &file, nullptr);
    if (read != 0) {
        surface.Free();
        std::snprintf(MinimapErrorText, sizeof MinimapErrorText, "Unable to read png file '%s'", name);
        return -1;
    }
    return 0;
}

// Fills the table from the first row of the colour file. If the file cannot be read or has another
// pixel format, the table keeps its contents. The error text set by the loader is replaced by one
// naming the colour file.
void CDefaultPlayerInterface::LoadMapColours()
{
    if (!MinimapColours)
        return;
    QvSurface colours;
    if (LoadPngToSurface(kMapColoursFile, colours, nullptr) != 0) {
        std::snprintf(MinimapErrorText, sizeof MinimapErrorText, "Unable to read MapColours file (%s)",
                      kMapColoursFile);
        return;
    }
    // Pixel 36 is the last that MapColourRow uses, hence the limit of 37.
    if (colours.format.Equals(PixelFormatRGB888) && colours.height > 0)
        minimap::MapColourRow(MinimapColours, colours.data, std::min(colours.width, 37));
    colours.Free();
}

// Writes five bytes to out, blue, green and red followed by two zeros, so the caller must provide
// that much room. A missing table, the no-colour code and a code beyond the table give white.
uint8_t* CDefaultPlayerInterface::GetMapColourBytes(uint8_t* out, uint32_t code)
{
    const uint8_t* entry = minimap::kWhite;
    if (code != minimap::kNoColour && MinimapColours) {
        const uint32_t turn = GameManager ? GameManager->GameTurn : 0;
        const int32_t neutral = NeutralPlayerNumber(World);
        const int32_t phase = int32_t(turn % 7);
        uint32_t index = code;
        // Repeats the neutral player's colour cycle for a single code without touching the table,
        // so it need not wait for a picture build. The comparison uses the original code, so a
        // replaced index is not replaced again. With neutral number 2 on turn 10, entry base + 2
        // is read from base + 3.
        for (int32_t base : {minimap::kFirstPlayerTable, minimap::kSecondPlayerTable, minimap::kThirdPlayerTable})
            if (code == uint32_t(base + neutral))
                index = uint32_t(base + phase);
        entry = minimap::Entry(MinimapColours, index);
    }
    out[0] = entry[2];
    out[1] = entry[1];
    out[2] = entry[0];
    out[3] = 0;
    out[4] = 0;
    return out;
}

namespace {

// Where a world point (4096 a tile) lands in the picture of either scale.
struct SymbolPlacer {
    // A negative zoom selects the whole map's scale, which uses rect and the map's size; from 0 up
    // the focus is used instead.
    int32_t zoom = -1;
    int32_t width = 0, height = 0;
    minimap::WholeMapRect rect;
    int32_t focusX = 0, focusY = 0;

    int32_t Axis(int32_t world, int32_t focus, int32_t size, int32_t low, int32_t high) const
    {
        // At whole-map scale the place within the tile is ignored, so things on one tile share a
        // pixel. The division needs a size above 0.
        if (zoom < 0)
            return size > 0 ? int32_t(int64_t(world >> 12) * (high - low) / size + low) : 0;
        const int32_t s = 1 << zoom;
        // Puts the focus at pixel 64, as BuildZoomed does, so symbols sit on their tiles. At zoom
        // 2 with focus 40960, world 51200 is tile 12 and 2048 units: (12 - 10 + 16) x 4 + 2 = 74.
        return ((world >> 12) - ((focus >> 12) - 64 / s)) * s + ((world % 4096) >> (12 - zoom)) -
               ((focus % 4096) >> (12 - zoom));
    }
    int32_t X(int32_t world) const { return Axis(world, focusX, width, rect.x0, rect.x1); }
    int32_t Y(int32_t world) const { return Axis(world, focusY, height, rect.y0, rect.y1); }
    // A length in tiles as picture pixels.
    int32_t Tiles(int32_t tiles) const
    {
        if (zoom >= 0)
            return tiles << zoom;
        // Can come out as 0 on a map with more tiles than the rectangle has pixels; the door bars
        // raise it to 1 for that reason.
        return width > 0 ? int32_t(int64_t(tiles) * (rect.x1 - rect.x0) / width) : 0;
    }
};

uint32_t ArgbOf(const uint8_t* entry)
{
    // Fully opaque whatever the entry's own alpha byte says.
    return 0xFF000000u | (uint32_t(entry[0]) << 16) | (uint32_t(entry[1]) << 8) | entry[2];
}

constexpr uint32_t kSymbolWhite = 0xFFFFFFFFu;
constexpr uint32_t kSymbolBlack = 0xFF000000u;
constexpr uint32_t kSymbolLightBlue = 0xFF9696FFu;
constexpr uint32_t kSymbolRecharge = 0xFFDC32FFu;
constexpr uint32_t kSymbolGreen = 0xFF00FF00u;
// Creature flag (second word): the creature is a level objective.
constexpr uint32_t kCreatureMarkedObjective = 1u << 16;
// A battle's ring grows a pixel a turn and stops showing at this age.
constexpr uint32_t kBattleRingAgeLimit = 128;

// Follows a player's list of owned things by tag and calls visit for each. The walk ends at tag 0,
// at a dead tag or at a thing of another type. The next tag is read after the visit, so visit must
// not destroy the thing or take it off the list.
template <class T, class Visit>
void VisitOwned(uint16_t head, Visit visit)
{
    // A corrupt list cannot hold more things than there are tags.
    for (uint32_t guard = 0; head != 0 && guard < 65536; ++guard) {
        if (!IsTagAlive(head))
            return;
        T* thing = TagCast<T>(GetTaggedObject(head));
        if (!thing)
            return;
        visit(*thing);
        head = thing->PlayerNode.Next;
    }
}

} // namespace

// Draws the symbols over the finished tiles, in the same memory, so it has to run after the build
// and before the upload. Later groups cover earlier ones: creatures, then battles, traps, the call
// to arms, doors and objectives. Zoom -1 places them at the whole map's scale, where the focus is
// not used.
void CDefaultPlayerInterface::PaintMinimapSymbols(QvSurface& picture, int32_t zoom, int32_t focusX, int32_t focusY)
{
    if (!World || !MinimapColours)
        return;
    PlayerManager* players = World->GetPlayerManager();
    CPlayer* local = World->GetPlayer(LocalPlayer);
    if (!players || !local)
        return;
    SymbolPlacer place;
    place.zoom = zoom;
    place.width = int32_t(World->GetMapWidth());
    place.height = int32_t(World->GetMapHeight());
    place.rect = minimap::ComputeWholeMapRect(place.width, place.height);
    place.focusX = focusX;
    place.focusY = focusY;
    const uint32_t turn = GameManager ? GameManager->GameTurn : 0;
    // Gives the owner's colour on odd turns and black on even ones; inverse swaps the two.
    // Everything drawn through it changes once per game turn.
    auto blink = [&](const CPlayer& owner, bool inverse) {
        const bool lit = (turn & 1) != inverse;
        return lit ? ArgbOf(minimap::Entry(MinimapColours, uint32_t(minimap::kFirstPlayerTable + owner.Number)))
                   : kSymbolBlack;
    };
    // The drawing calls paint on a global surface. It is changed only after the early returns
    // above, and the end of the function puts the old one back; a return added in between would
    // leave later drawing on the minimap.
    QvSurface* previous = GetDrawState().surface;
    SetDrawSurface(&picture);
    // Not painted yet: the ring round the heart, the outlines of type-9
    // rooms and the alarm traps' range rings. Their radius, margin and range
    // are bytes of the level information that the world keeps only unnamed.
    // Zoomed only: the local player's armed alarm traps, each tied by a
    // white line to the centre tile of the room it guards (a dot when it
    // guards none).
    if (zoom >= 0) {
        VisitOwned<CTrap>(local->ThingsOwnedList[kThingTrap], [&](CTrap& trap) {
            if (trap.Blueprint || !trap.TypeData || !(trap.TypeData->Flags & kTrapFlagAlarm))
                return;
            const int32_t x = place.X(trap.Position.x), y = place.Y(trap.Position.y);
            // The room is held as a tag that may be 0 or name something no longer alive, so it is
            // tested before it is looked up. Without a room the trap is drawn as a dot.
            CRoom* room = trap.NearestRoom && IsTagAlive(trap.NearestRoom)
                              ? TagCast<CRoom>(GetTaggedObject(trap.NearestRoom))
                              : nullptr;
            if (!room) {
                FillCircle(x, y, 1, kSymbolWhite, 0);
                return;
            }
            int32_t column = 0, row = 0;
            room->GetCentreTile(&column, &row);
            // The centre tile comes as a column and row; adding 2048, half a tile, aims the line
            // at the tile's middle.
            DrawLine(x, y, place.X(column * 4096 + 2048), place.Y(row * 4096 + 2048), kSymbolWhite, 0);
        });
    }
    // Creatures: the local player's all, blinking in its colour; the
    // possessed one ringed.
    VisitOwned<CCreature>(local->ThingsOwnedList[kThingCreature], [&](CCreature& creature) {
        const int32_t x = place.X(creature.Position.x), y = place.Y(creature.Position.y);
        FillCircle(x, y, 1, blink(*local, false), 0);
        if (creature.Flags & kCreaturePossessed)
            DrawCircleOutline(x, y, int32_t(turn % 8), kSymbolWhite, 0);
    });
    // Other players' creatures, only where they stand on a tile that may
    // show its colour to the local player.
    for (int32_t number = 1; number <= 7; ++number) {
        CPlayer* owner = players->FindLivePlayer(number);
        if (!owner || owner->TagId == LocalPlayer)
            continue;
        // Depends only on the owner and the turn, so it is worked out once for the whole list.
        const uint32_t colour = blink(*owner, false);
        VisitOwned<CCreature>(owner->ThingsOwnedList[kThingCreature], [&](CCreature& creature) {
            const int32_t column = creature.Position.x >> 12, row = creature.Position.y >> 12;
            // The position is tested against the map before the tile is fetched.
            if (column < 0 || row < 0 || column >= place.width || row >= place.height)
                return;
            const MapElement* tile = World->GetMapElement(column, row);
            if (!tile || !(tile->FlagByte & kTileSettled))
                return;
            FillCircle(place.X(creature.Position.x), place.Y(creature.Position.y), 1, colour, 0);
        });
    }
    // Battles the local player takes part in: a green ring growing with the
    // battle's age (turns), restarting every 32.
    for (int32_t index = 0; index < kBattleCount; ++index) {
        // The ring's radius is the age modulo 32 and it stops at age 128, so it grows four times:
        // age 70 gives radius 6.
        const Battle* battle = World->GetBattle(index);
        if (!battle || battle->MemberCount == 0 || battle->Age >= kBattleRingAgeLimit ||
            !battle->HasMemberOwnedBy(LocalPlayer))
            continue;
        DrawCircleOutline(place.X(battle->Centre.x), place.Y(battle->Centre.y), int32_t(battle->Age % 32),
                          kSymbolGreen, 0);
    }
    // Traps of every player the local player may see.
    for (int32_t number = 1; number <= 7; ++number) {
        CPlayer* owner = players->FindLivePlayer(number);
        if (!owner)
            continue;
        const bool own = owner->TagId == LocalPlayer;
        VisitOwned<CTrap>(owner->ThingsOwnedList[kThingTrap], [&](CTrap& trap) {
            const int32_t column = trap.Position.x >> 12, row = trap.Position.y >> 12;
            // Another player's trap needs both to be visible and to stand on a marked tile; the
            // local player's own are drawn regardless.
            if (!own && (trap.IsInvisible() || !World->IsTileMarked(column, row)))
                return;
            const int32_t x = place.X(trap.Position.x), y = place.Y(trap.Position.y);
            if (zoom < 0)
                FillCircle(x, y, 1, blink(*owner, false), 0);
            else
                DrawCircleOutline(x, y, 2, blink(*owner, false), 0);
            // Only the local player's own traps show this ring, which grows from 0 to 29 over
            // thirty turns.
            if (own && trap.IsRecharging())
                DrawCircleOutline(x, y, int32_t(turn % 30), kSymbolRecharge, 0);
        });
    }
    // The call to arms.
    if (local->PlayerFlags & CPlayer::kFlagCallToArmsOn) {
        const int32_t x = place.X(local->CallToArmsPosition[0] * 4096 + 2048);
        const int32_t y = place.Y(local->CallToArmsPosition[1] * 4096 + 2048);
        // The radius steps through 0, 2, 4, 6 and 8 and begins again every five turns.
        DrawCircleOutline(x, y, 2 * int32_t(turn % 5), kSymbolLightBlue, 0);
    }
    // Doors: a tile-long bar along the door's wall.
    for (int32_t number = 1; number <= 7; ++number) {
        CPlayer* owner = players->FindLivePlayer(number);
        if (!owner)
            continue;
        const bool own = owner->TagId == LocalPlayer;
        VisitOwned<CDoor>(owner->ThingsOwnedList[kThingDoor], [&](CDoor& door) {
            const int32_t column = door.Position.x >> 12, row = door.Position.y >> 12;
            if (!own && !World->IsTileMarked(column, row))
                return;
            // On the whole map the bar starts at the corner of the door's tile, in the zoomed
            // picture at the door's own position.
            const int32_t cornerX = zoom < 0 ? column * 4096 : door.Position.x;
            const int32_t cornerY = zoom < 0 ? row * 4096 : door.Position.y;
            const int32_t x = place.X(cornerX), y = place.Y(cornerY);
            const int32_t length = std::max(place.Tiles(1), 1);
            // The inverse blink lights doors on even turns, when trap and creature symbols are
            // black.
            if (door.Orientation != 0)
                DrawHorizontalLine(x, y, length, blink(*owner, true), 0);
            else
                DrawVerticalLine(x, y, length, blink(*owner, true), 0);
        });
    }
    // Level objectives: a white ring pulsing over ten turns. A flag byte of
    // 0 names a player, whose heart tile is marked while the player plays
    // and the tile is revealed; otherwise the objective names a creature
    // marked as an objective.
    for (int32_t index = 0; index < 6; ++index) {
        const LevelObjective* objective = World->GetLevelObjective(index);
        if (!objective || objective->Objective == 0)
            continue;
        int32_t targetX = 0, targetY = 0;
        // Objective is read in two ways: as a player's id when Value is 0, otherwise as a
        // creature's tag. A creature that is dead or no longer marked draws nothing.
        if (objective->Value == 0) {
            CPlayer* named = World->GetPlayer(objective->Objective);
            if (!named || named->Status != kPlayerStatusPlaying)
                continue;
            const int32_t column = named->DungeonHeartPosition[0], row = named->DungeonHeartPosition[1];
            if (!World->IsTileMarked(column, row))
                continue;
            targetX = column * 4096 + 2048;
            targetY = row * 4096 + 2048;
        } else {
            const CCreature* creature = LiveCreatureOfTag(objective->Objective);
            if (!creature || !(creature->Flags2 & kCreatureMarkedObjective))
                continue;
            targetX = creature->Position.x;
            targetY = creature->Position.y;
        }
        DrawCircleOutline(place.X(targetX), place.Y(targetY), int32_t(turn % 10), kSymbolWhite, 0);
    }
    SetDrawSurface(previous);
}

// Draws the minimap for the current zoom and hands a negative one to DrawWholeMapMinimap. The
// picture is rebuilt once per game turn, while the disc is drawn on each call, so its turning
// follows the camera between turns. Without a work buffer or colour table nothing is drawn.
void CDefaultPlayerInterface::DrawMinimap()
{
    if (!WorkBuffer || !MinimapColours)
        return;
    if (MinimapZoom < 0) {
        DrawWholeMapMinimap();
        return;
    }
    const uint32_t turn = GameManager ? GameManager->GameTurn : 0;
    const bool paused = GameManager && GameManager->Paused != 0;
    // While the game is paused the picture is rebuilt on each call, so it still follows the camera
    // if the turn number stands still.
    if (turn != MinimapBuiltTurn[1] || paused) {
        MinimapBuiltTurn[1] = turn;
        // Has to come before the build, which reads the neutral entries from the table.
        minimap::FlashNeutralEntries(MinimapColours, NeutralPlayerNumber(World), turn);
        CCamera* camera = Camera();
        // The same sum of position and offset as MinimapLeftPress takes, so a click is measured
        // from the point the picture is centred on.
        const int32_t focusX = camera ? camera->Position.x + camera->ViewOffset.x : 0;
        const int32_t focusY = camera ? camera->Position.y + camera->ViewOffset.y : 0;
        const int32_t width = World ? int32_t(World->GetMapWidth()) : 0;
        const int32_t height = World ? int32_t(World->GetMapHeight()) : 0;
        const uint16_t* codes = World ? World->GetMapColourCodes() : nullptr;
        minimap::BuildZoomed(WorkBuffer, minimap::UsableBackground(MinimapBackground), codes, width, height,
                             MinimapColours, MinimapZoom, focusX, focusY);
        QvSurface picture;
        // Wraps WorkBuffer without copying it, so the symbols painted through the surface and the
        // dots written to the buffer land in one picture.
        picture.Init({minimap::kSize, minimap::kSize}, PixelFormatRGB888, WorkBuffer, minimap::kPitch);
        PaintMinimapSymbols(picture, MinimapZoom, focusX, focusY);
        // The dots go in after the symbols and therefore lie over them.
        if (CPlayer* player = World ? World->GetPlayer(LocalPlayer) : nullptr) {
            int32_t dots[minimap::kMaxPointerDots][2];
            const int32_t count =
                minimap::HeartPointerDots(dots, minimap::kMaxPointerDots, player->DungeonHeartPosition[0],
                                          player->DungeonHeartPosition[1], MinimapZoom, focusX, focusY, turn);
            minimap::PlotDots(WorkBuffer, dots, count);
        }
        // Uploaded last, once tiles, symbols and dots are all in the buffer.
        if (CEngineInterface* engine = Engine())
            engine->UpdateTexture(MapTexture, &picture, 1);
    }
    DrawMinimapDisc();
}

// The whole map's counterpart of the zoomed branch, with its own built turn and without the heart
// pointer, since the whole dungeon is in view. The view box is drawn after the disc and lies over
// it as separate geometry, so it moves between picture builds.
void CDefaultPlayerInterface::DrawWholeMapMinimap()
{
    if (!WorkBuffer || !MinimapColours)
        return;
    const uint32_t turn = GameManager ? GameManager->GameTurn : 0;
    const bool paused = GameManager && GameManager->Paused != 0;
    if (turn != MinimapBuiltTurn[0] || paused) {
        MinimapBuiltTurn[0] = turn;
        minimap::FlashNeutralEntries(MinimapColours, NeutralPlayerNumber(World), turn);
        const int32_t width = World ? int32_t(World->GetMapWidth()) : 0;
        const int32_t height = World ? int32_t(World->GetMapHeight()) : 0;
        const uint16_t* codes = World ? World->GetMapColourCodes() : nullptr;
        minimap::BuildWholeMap(WorkBuffer, minimap::UsableBackground(MinimapBackground), codes, width, height,
                               MinimapColours);
        QvSurface picture;
        picture.Init({minimap::kSize, minimap::kSize}, PixelFormatRGB888, WorkBuffer, minimap::kPitch);
        PaintMinimapSymbols(picture, -1, 0, 0);
        if (CEngineInterface* engine = Engine())
            engine->UpdateTexture(MapTexture, &picture, 1);
    }
    DrawMinimapDisc();
    // No view box from a creature's eyes.
    CCamera* camera = Camera();
    if (camera && CCamera::GetModeClass(camera->Mode) != 1)
        DrawMinimapViewBox();
}

// Projects the four screen corners onto the ground and frames that area on the disc. It is worked
// out anew on each call and does not touch the picture.
void CDefaultPlayerInterface::DrawMinimapViewBox()
{
    CEngineInterface* engine = Engine();
    CCamera* camera = Camera();
    if (!engine || !camera || !World)
        return;
    Gui.RefreshScreenSize();
    // Top left, top right, bottom left, bottom right: the order ComputeViewBox and its triangle
    // list expect.
    const int32_t corners[4][2] = {
        {0, 0}, {Gui.ScreenWidth, 0}, {0, Gui.ScreenHeight}, {Gui.ScreenWidth, Gui.ScreenHeight}};
    float ground[4][2];
    for (int32_t i = 0; i < 4; ++i) {
        PickResult pick;
        engine->PickScreenPoint(corners[i][0], corners[i][1], 0, pick);
        if (!pick.Valid)
            return;   // a corner that meets no ground: no box to show
        // From world units to tiles, the unit in which ComputeViewBox takes the points.
        ground[i][0] = float(pick.WorldX) / 4096.0f;
        ground[i][1] = float(pick.WorldY) / 4096.0f;
    }
    QvPoint discLeft, discCentre, topLeft, bottomRight;
    // The disc spans 32 to 444 across and 1472 to 1888 down in virtual units, with its centre at
    // (238, 1680). The distance from the left edge to the centre serves as the radius, and the two
    // outer points are the clamping limits.
    Gui.VirtualToScreenPoint(discLeft, {32, 1680});
    Gui.VirtualToScreenPoint(discCentre, {238, 1680});
    Gui.VirtualToScreenPoint(topLeft, {32, 1472});
    Gui.VirtualToScreenPoint(bottomRight, {444, 1888});
    minimap::ViewBoxFrame frame;
    if (!minimap::ComputeViewBox(frame, ground, camera->Angles[CCamera::kYaw], int32_t(World->GetMapWidth()),
                                 int32_t(World->GetMapHeight()), float(discCentre.x), float(discCentre.y),
                                 float(discCentre.x - discLeft.x), float(topLeft.x), float(topLeft.y),
                                 float(bottomRight.x), float(bottomRight.y)))
        return;
    const ResourceReference* sprite = GuiSprite(kViewBoxSprite);
    // Only sprite kinds 1 to 3 are asked for a texture; otherwise -1 is passed on.
    const int32_t texture =
        sprite && sprite->Kind >= 1 && sprite->Kind <= 3 ? GetEngineTextureIndex(sprite->Handle) : -1;
    Screen2DVertex vertices[minimap::kViewBoxPoints];
    for (int32_t i = 0; i < minimap::kViewBoxPoints; ++i)
        vertices[i] = {frame.x[i], frame.y[i], frame.u[i], frame.v[i]};
    // Depth 0.75 against the disc's 0.8 keeps the two meshes apart.
    CreateEngine2DMeshSurface(minimap::kViewBoxPoints, minimap::kViewBoxTriangles, vertices,
                              minimap::kViewBoxTriangleList, kViewBoxDepth, texture, Vector3{1.0f, 1.0f, 1.0f}, 0.0f,
                              0);
}

// Lays the uploaded picture on an octagon that stays fixed on the screen.
void CDefaultPlayerInterface::DrawMinimapDisc()
{
    Gui.RefreshScreenSize();
    QvPoint corner, across, down;
    Gui.VirtualToScreenPoint(corner, {32, 1584});
    Gui.VirtualToScreenPoint(across, {112, 188});
    Gui.VirtualToScreenPoint(down, {112, 192});
    const float X = float(corner.x), Y = float(corner.y);
    const float p = float(across.x), q = float(across.y);
    const float r = float(down.x), t = float(down.y);
    // The corners run clockwise from the upper end of the left side. DiscTextureCoordinates and
    // kDiscTriangleList count on this order.
    const float positions[minimap::kDiscVertices][2] = {
        {X, Y},         {X + p, Y - r},     {X + p + q, Y - r},     {X + 2 * p + q, Y},
        {X + 2 * p + q, Y + t}, {X + p + q, Y + t + r}, {X + p, Y + t + r}, {X, Y + t}};
    float uv[minimap::kDiscVertices][2];
    CCamera* camera = Camera();
    // Only the texture coordinates depend on the camera, so turning it needs no new picture.
    // Without a camera the map is drawn at yaw 0.
    minimap::DiscTextureCoordinates(uv, camera ? camera->Angles[CCamera::kYaw] : 0);
    Screen2DVertex vertices[minimap::kDiscVertices];
    for (int32_t i = 0; i < minimap::kDiscVertices; ++i)
        vertices[i] = {positions[i][0], positions[i][1], uv[i][0], uv[i][1]};
    CreateEngine2DMeshSurface(minimap::kDiscVertices, minimap::kDiscTriangles, vertices, minimap::kDiscTriangleList,
                              kDiscDepth, int32_t(MapTexture), Vector3{1.0f, 1.0f, 1.0f}, 0.0f, 0);
}

// Turns a press on the disc into a map tile and queues the command that moves the view there. The
// camera itself is not changed here. The focus and click offset stay in the interface's fields
// after the call.
void CDefaultPlayerInterface::MinimapLeftPress()
{
    CCamera* camera = Camera();
    FocusX = camera ? camera->Position.x + camera->ViewOffset.x : 0;
    FocusY = camera ? camera->Position.y + camera->ViewOffset.y : 0;
    int32_t x = 0, y = 0;
    GetDisplay().GetMousePosition(x, y);
    Gui.RefreshScreenSize();
    QvPoint point;
    Gui.ScreenToVirtualPoint(point, {x, y});
    // Measured from the disc's centre in virtual units, so the result does not depend on the
    // screen's resolution. The click functions take it in this form.
    ClickX = int16_t(point.x - kDiscCentreX);
    ClickY = int16_t(point.y - kDiscCentreY);
    int32_t dx = 0, dy = 0;
    GetDisplay().GetMouseMovement(dx, dy);   // the press is not a drag of the view
    ClickPending = 0;
    if (!World)
        return;
    const int32_t width = int32_t(World->GetMapWidth());
    const int32_t height = int32_t(World->GetMapHeight());
    const int32_t yaw = camera ? camera->Angles[CCamera::kYaw] : 0;
    int32_t column = 0, row = 0;
    const bool landed = MinimapZoom < 0
                            ? minimap::WholeMapClickTile(ClickX, ClickY, yaw, width, height, column, row)
                            : minimap::ZoomedClickTile(ClickX, ClickY, yaw, MinimapZoom, FocusX, FocusY, column, row);
    // The click functions can return tiles outside the map, since the disc also shows the area
    // round it. Such a press is dropped, and the limits are tested before the tile is looked up.
    if (!landed || column < 0 || row < 0 || column >= width || row >= height || !World->IsTileOnMap(column, row))
        return;
    // Row and column share one parameter: the row in the upper 16 bits, the column in the lower.
    // Row 3, column 5 gives 3 x 65536 + 5 = 196613. Both are known to be non-negative here.
    IssueCommand(kCommandMoveView, int32_t((uint32_t(row) << 16) + uint32_t(column)), 0, 0);
}

// Queues the change to the map camera, then sets the world's flag and refreshes the colour codes
// over the whole map. The flag is set first so the refresh runs with it in place. While the game
// is paused the press does nothing at all.
void CDefaultPlayerInterface::MinimapRightPress()
{
    if (GameManager && GameManager->Paused)
        return;
    IssueCommand(kCommandCameraMode, kMapCameraMode);
    if (!World)
        return;
    World->SetWorldFlag2(1);
    World->UpdateColourCodesInRect(0, 0, int32_t(World->GetMapWidth()), int32_t(World->GetMapHeight()));
}

// The gadget callbacks receive the interface as an untyped owner; it must be a
// CDefaultPlayerInterface, as the cast does not check it. A null owner is ignored.
void OnMinimapLeftPress(int32_t, int32_t, void* owner)
{
    if (owner)
        static_cast<CDefaultPlayerInterface*>(owner)->MinimapLeftPress();
}

void OnMinimapRightPress(int32_t, int32_t, void* owner)
{
    if (owner)
        static_cast<CDefaultPlayerInterface*>(owner)->MinimapRightPress();
}
