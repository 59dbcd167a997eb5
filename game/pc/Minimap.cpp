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
#include "engine/ScreenPrimitives.h"
#include "game/bridge/Camera.h"
#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/pc/InGameCallbacks.h"
#include "game/players/Player.h"
#include "game/world/World.h"
#include "library/DiscFile.h"
#include "library/Display.h"
#include "library/IntMath.h"
#include "library/Settings.h"
#include "library/SineTable.h"
#include "library/image/GraphicFileLoader.h"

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

inline void PutEntry(uint8_t* pixel, const uint8_t* entry)
{
    pixel[0] = entry[2];
    pixel[1] = entry[1];
    pixel[2] = entry[0];
}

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
    if ((dx & (kSize - 1)) == 0 && (dy & (kSize - 1)) == 0) {
        std::memcpy(pixels, background, size_t(kBytes));
        return;
    }
    for (int32_t y = 0; y < kSize; ++y) {
        const uint8_t* source = background + ((y + dy) & (kSize - 1)) * kPitch;
        uint8_t* row = pixels + y * kPitch;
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
inline int32_t WithinTile(int32_t world) { return world % 4096; }

} // namespace

const uint16_t kDiscTriangleList[kDiscTriangles][3] = {{0, 1, 7}, {1, 6, 7}, {1, 2, 6},
                                                       {2, 5, 6}, {2, 4, 5}, {2, 3, 4}};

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

const uint8_t* UsableBackground(const QvSurface* background)
{
    if (!background || !background->data || background->width < kSize || background->height < kSize)
        return nullptr;
    if (!background->format.Equals(PixelFormatRGB888) || background->pitch != kPitch)
        return nullptr;
    return background->data;
}

void MapColourRow(uint8_t* table, const uint8_t* row, int32_t pixels)
{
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

void FlashNeutralEntries(uint8_t* table, int32_t neutralNumber, uint32_t turn)
{
    if (neutralNumber < 0 || neutralNumber > 7)
        return;
    const int32_t phase = int32_t(turn % 7);
    for (int32_t base : {kThirdPlayerTable, kFirstPlayerTable, kSecondPlayerTable})
        std::memcpy(table + (base + neutralNumber) * 4, table + (base + phase) * 4, 4);
}

void BuildWholeMap(uint8_t* pixels, const uint8_t* background, const uint16_t* codes, int32_t width,
                   int32_t height, const uint8_t* table)
{
    FillBackground(pixels, background, 0, 0);
    const WholeMapRect rect = ComputeWholeMapRect(width, height);
    if (!codes || rect.x1 <= rect.x0 || rect.y1 <= rect.y0)
        return;
    const int32_t step = int32_t(int64_t(std::max(width, height)) * 65536 / kWholeMapSpan);
    const int32_t right = std::min(rect.x1, kSize);
    const int32_t bottom = std::min(rect.y1, kSize);
    int64_t rowAccumulator = 0;
    for (int32_t y = rect.y0; y < bottom; ++y, rowAccumulator += step) {
        const int64_t tileRow = rowAccumulator >> 16;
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
            if (code != kNoColour)
                PutEntry(pixel, Entry(table, code));
        }
    }
}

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
    const int64_t left = (centre - px) >> 16;
    const int64_t top = (centre - py) >> 16;
    const int64_t right = ((int64_t(width) << (zoom + 16)) + centre - px) >> 16;
    const int64_t bottom = ((int64_t(height) << (zoom + 16)) + centre - py) >> 16;
    const int64_t unit = int64_t(1) << (16 - zoom);
    const int32_t firstRow = int32_t(std::max<int64_t>(top, 0));
    const int32_t lastRow = int32_t(std::min<int64_t>(bottom, kSize));
    const int32_t firstColumn = int32_t(std::max<int64_t>(left, 0));
    const int32_t lastColumn = int32_t(std::min<int64_t>(right, kSize));
    if (firstRow >= lastRow || firstColumn >= lastColumn)
        return;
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
            const uint16_t code = codeRow[tileColumn];
            if (code == kNoColour)
                PutBackground(pixel, background, y + scrollY, x + scrollX);
            else
                PutEntry(pixel, Entry(table, code));
        }
    }
}

int32_t HeartPointerDots(int32_t out[][2], int32_t capacity, int32_t heartColumn, int32_t heartRow, int32_t zoom,
                         int32_t focusX, int32_t focusY, uint32_t turn)
{
    zoom = std::clamp(zoom, 0, 4);
    const int32_t s = 1 << zoom;
    const int64_t a = int64_t(s) * (heartColumn + 64 / s - TileOf(focusX)) - (WithinTile(focusX) >> (12 - zoom)) - 64;
    const int64_t b = int64_t(s) * (heartRow + 64 / s - TileOf(focusY)) - (WithinTile(focusY) >> (12 - zoom)) - 64;
    const int64_t squared = a * a + b * b;
    if (squared > int64_t(UINT32_MAX))
        return 0;   // farther than any picture: the walk would leave it at once
    const int32_t r = int32_t(IntSqrt(uint32_t(squared)));
    if (r <= 0 || r < 9)
        return 0;
    const int64_t ux = a * 256 / r;
    const int64_t uy = b * 256 / r;
    int32_t count = 0;
    int64_t distance = r + int32_t(turn % 4);
    const int32_t dots = (r - 5) / 4;
    for (int32_t i = 0; i < dots; ++i, distance -= 4) {
        const int64_t ox = ux * distance / 256;
        const int64_t oy = uy * distance / 256;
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
    const int64_t sine = SineOf(yaw);
    const int64_t cosine = CosineOf(yaw);
    rx = int32_t((int64_t(cx) * cosine - int64_t(cy) * sine) / 65536 / 4);
    ry = int32_t((int64_t(cx) * sine + int64_t(cy) * cosine) / 65536 / 4);
}
} // namespace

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
    column = int32_t((int64_t(rx) * 4096 / s + focusX) >> 12);
    row = int32_t((int64_t(ry) * 4096 / s + focusY) >> 12);
    return true;
}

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

int32_t NeutralPlayerNumber(CWorld* world)
{
    if (world)
        if (CPlayer* neutral = world->GetPlayer(NeutralPlayerId))
            return neutral->Number;
    return 2;
}

} // namespace

int32_t CDefaultPlayerInterface::LoadPngToSurface(const char* name, QvSurface& surface, const QvPixelFormat* format)
{
    if (surface.data)
        surface.Free();
    CFileManager& files = PngFiles ? *PngFiles : GetSettings().Paths.FrontEndFiles;
    QvDiscFile file;
    int32_t opened = -1;
    files.OpenFile(&opened, &file, name);
    if (opened != 0) {
        std::snprintf(MinimapErrorText, sizeof MinimapErrorText, "Unable to load png file '%s'", name);
        return -1;
    }
    QvGraphicFileLoader& loader = GetPNGLoader();
    int32_t read = -1;
    loader.ReadHeader(&read, &file, &surface);
    surface.data = nullptr;
    if (read != 0) {
        std::snprintf(MinimapErrorText, sizeof MinimapErrorText, "Unable to read png file header '%s'", name);
        return -1;
    }
    if (format) {
        surface.format = *format;
        surface.pitch = surface.width * int32_t(format->BytesPerPixel());
    }
    surface.Allocate();
    read = -1;
    if (surface.data)
        loader.ReadImage(&read, &surface, &file, nullptr);
    if (read != 0) {
        surface.Free();
        std::snprintf(MinimapErrorText, sizeof MinimapErrorText, "Unable to read png file '%s'", name);
        return -1;
    }
    return 0;
}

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
    if (colours.format.Equals(PixelFormatRGB888) && colours.height > 0)
        minimap::MapColourRow(MinimapColours, colours.data, std::min(colours.width, 37));
    colours.Free();
}

uint8_t* CDefaultPlayerInterface::GetMapColourBytes(uint8_t* out, uint32_t code)
{
    const uint8_t* entry = minimap::kWhite;
    if (code != minimap::kNoColour && MinimapColours) {
        const uint32_t turn = GameManager ? GameManager->GameTurn : 0;
        const int32_t neutral = NeutralPlayerNumber(World);
        const int32_t phase = int32_t(turn % 7);
        uint32_t index = code;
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
    if (turn != MinimapBuiltTurn[1] || paused) {
        MinimapBuiltTurn[1] = turn;
        minimap::FlashNeutralEntries(MinimapColours, NeutralPlayerNumber(World), turn);
        CCamera* camera = Camera();
        const int32_t focusX = camera ? camera->Position.x + camera->ViewOffset.x : 0;
        const int32_t focusY = camera ? camera->Position.y + camera->ViewOffset.y : 0;
        const int32_t width = World ? int32_t(World->GetMapWidth()) : 0;
        const int32_t height = World ? int32_t(World->GetMapHeight()) : 0;
        const uint16_t* codes = World ? World->GetMapColourCodes() : nullptr;
        minimap::BuildZoomed(WorkBuffer, minimap::UsableBackground(MinimapBackground), codes, width, height,
                             MinimapColours, MinimapZoom, focusX, focusY);
        if (CPlayer* player = World ? World->GetPlayer(LocalPlayer) : nullptr) {
            int32_t dots[minimap::kMaxPointerDots][2];
            const int32_t count =
                minimap::HeartPointerDots(dots, minimap::kMaxPointerDots, player->DungeonHeartPosition[0],
                                          player->DungeonHeartPosition[1], MinimapZoom, focusX, focusY, turn);
            minimap::PlotDots(WorkBuffer, dots, count);
        }
        if (CEngineInterface* engine = Engine()) {
            QvSurface picture;
            picture.Init({minimap::kSize, minimap::kSize}, PixelFormatRGB888, WorkBuffer, minimap::kPitch);
            engine->UpdateTexture(MapTexture, &picture, 1);
        }
    }
    DrawMinimapDisc();
}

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
        if (CEngineInterface* engine = Engine()) {
            QvSurface picture;
            picture.Init({minimap::kSize, minimap::kSize}, PixelFormatRGB888, WorkBuffer, minimap::kPitch);
            engine->UpdateTexture(MapTexture, &picture, 1);
        }
    }
    DrawMinimapDisc();
}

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
    const float positions[minimap::kDiscVertices][2] = {
        {X, Y},         {X + p, Y - r},     {X + p + q, Y - r},     {X + 2 * p + q, Y},
        {X + 2 * p + q, Y + t}, {X + p + q, Y + t + r}, {X + p, Y + t + r}, {X, Y + t}};
    float uv[minimap::kDiscVertices][2];
    CCamera* camera = Camera();
    minimap::DiscTextureCoordinates(uv, camera ? camera->Angles[CCamera::kYaw] : 0);
    Screen2DVertex vertices[minimap::kDiscVertices];
    for (int32_t i = 0; i < minimap::kDiscVertices; ++i)
        vertices[i] = {positions[i][0], positions[i][1], uv[i][0], uv[i][1]};
    CreateEngine2DMeshSurface(minimap::kDiscVertices, minimap::kDiscTriangles, vertices, minimap::kDiscTriangleList,
                              kDiscDepth, int32_t(MapTexture), Vector3{1.0f, 1.0f, 1.0f}, 0.0f, 0);
}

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
    if (!landed || column < 0 || row < 0 || column >= width || row >= height || !World->IsTileOnMap(column, row))
        return;
    IssueCommand(kCommandMoveView, int32_t((uint32_t(row) << 16) + uint32_t(column)), 0, 0);
}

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
