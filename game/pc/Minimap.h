#pragma once
// The minimap's picture arithmetic, apart from the interface object so that
// it can be checked on plain buffers: the 128 x 128 picture (3 bytes a
// pixel, blue, green, red; rows of 384 bytes), the 549-entry colour table
// ({red, green, blue, 255} per colour code), the two rebuilds, the heart
// pointer, the disc's vertices and the clicks' tiles.
//
// Everything read from the level (colour codes, map size, focus) is
// checked: a tile outside the map is never read, a code beyond the table is
// white and a missing or unsuitable background is black.
#include <cstdint>

struct QvSurface;

namespace minimap {

inline constexpr int32_t kSize = 128;                  // picture pixels each way
inline constexpr int32_t kPitch = 384;                 // bytes per picture row
inline constexpr int32_t kBytes = kSize * kPitch;      // 49152
inline constexpr int32_t kColourEntries = 549;
inline constexpr int32_t kColourTableBytes = kColourEntries * 4;
inline constexpr uint16_t kNoColour = 1;               // the background shows
inline constexpr int32_t kFirstPlayerTable = 17;       // entries 17 + n, 26 + n, 35 + n for player n
inline constexpr int32_t kSecondPlayerTable = 26;
inline constexpr int32_t kThirdPlayerTable = 35;
inline constexpr int32_t kWholeMapFirst = 20;          // the whole map's square, picture pixels
inline constexpr int32_t kWholeMapSpan = 90;
inline constexpr int32_t kDiscVertices = 8;
inline constexpr int32_t kDiscTriangles = 6;
inline constexpr int32_t kMaxPointerDots = 64;

// The map's rectangle in the whole-map picture (right and bottom exclusive).
struct WholeMapRect {
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
};

// The rectangle of a W x H map; empty (all 0) for a map of width or
// height 0 or below.
WholeMapRect ComputeWholeMapRect(int32_t width, int32_t height);

// The background's pixels when the surface is a 24-bit picture of at least
// 128 x 128 pixels; else null (the picture then shows black).
const uint8_t* UsableBackground(const QvSurface* background);

// The first pixel row of the colour file (3 bytes a pixel, blue, green,
// red) into the table: pixel 0 to entry 0, 1-15 to 2-16, 16-22 to 18-24,
// 23-29 to 27-33, 30-36 to 36-42. Only the pixels the row holds are read.
void MapColourRow(uint8_t* table, const uint8_t* row, int32_t pixels);

// Entries 35 + m, 17 + m and 26 + m take entries 35 + t mod 7, 17 + t mod 7
// and 26 + t mod 7 (the neutral player's tiles flash through the players'
// colours turn by turn). Nothing for a player number outside 0 to 7.
void FlashNeutralEntries(uint8_t* table, int32_t neutralNumber, uint32_t turn);

// The whole map fitted into the square 20-110; background elsewhere.
void BuildWholeMap(uint8_t* pixels, const uint8_t* background, const uint16_t* codes, int32_t width,
                   int32_t height, const uint8_t* table);

// The map at 2^zoom pixels a tile around the focus (world units, 4096 a
// tile) at pixel (64, 64); the background scrolls with the focus beyond the
// map's edges.
void BuildZoomed(uint8_t* pixels, const uint8_t* background, const uint16_t* codes, int32_t width, int32_t height,
                 const uint8_t* table, int32_t zoom, int32_t focusX, int32_t focusY);

// The dotted line from the heart's tile toward the picture's centre in the
// zoomed picture; answers the dots (picture pixels) written into out, 0 when
// the heart is within 8 pixels of the centre.
int32_t HeartPointerDots(int32_t out[][2], int32_t capacity, int32_t heartColumn, int32_t heartRow, int32_t zoom,
                         int32_t focusX, int32_t focusY, uint32_t turn);

// Plots the dots in white.
void PlotDots(uint8_t* pixels, const int32_t dots[][2], int32_t count);

// The tile a click lands on, the click (cx, cy) relative to the disc's
// centre in virtual units; false when the rectangle has no size.
bool WholeMapClickTile(int32_t cx, int32_t cy, int32_t yaw, int32_t width, int32_t height, int32_t& column,
                       int32_t& row);
bool ZoomedClickTile(int32_t cx, int32_t cy, int32_t yaw, int32_t zoom, int32_t focusX, int32_t focusY,
                     int32_t& column, int32_t& row);

// The disc's texture coordinates for a camera yaw (2048 a turn): u, v per
// vertex.
void DiscTextureCoordinates(float uv[kDiscVertices][2], int32_t yaw);

// The disc's triangles, vertex indices.
extern const uint16_t kDiscTriangleList[kDiscTriangles][3];

// The view box: the camera's view drawn over the whole-map disc as a frame
// of 8 points, the four inner corners (the screen's top-left, top-right,
// bottom-left and bottom-right corners as seen on the ground) and the four
// outer ones 2 pixels further out from the box's centre.
inline constexpr int32_t kViewBoxPoints = 8;
inline constexpr int32_t kViewBoxTriangles = 8;
extern const uint16_t kViewBoxTriangleList[kViewBoxTriangles][3];

struct ViewBoxFrame {
    float x[kViewBoxPoints] = {};   // screen pixels
    float y[kViewBoxPoints] = {};
    float u[kViewBoxPoints] = {};   // the frame sprite's texture coordinates
    float v[kViewBoxPoints] = {};
};

// Where the box's corners land on the disc. ground: the four screen
// corners' ground points in tiles; yaw: the camera's (2048 a turn);
// discX, discY: the disc's centre and radius the distance from its left
// edge to that centre (screen pixels); the corners are kept inside
// [left, right] x [top, bottom]. False for a map of no size.
bool ComputeViewBox(ViewBoxFrame& frame, const float ground[4][2], int32_t yaw, int32_t width, int32_t height,
                    float discX, float discY, float radius, float left, float top, float right, float bottom);

} // namespace minimap
