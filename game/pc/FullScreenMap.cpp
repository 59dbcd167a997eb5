// The full-screen map of camera mode 7: a background picture, the map's
// colour codes fitted into a frame over a rock picture, the icon of the
// room under the pointer, a dot for every creature on a revealed tile and
// the players' names. It draws straight into the display's draw surface;
// its surfaces come and go with the display's.
#include "game/pc/FullScreenMap.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/EngineResources.h"
#include "game/creatures/Creature.h"
#include "game/gui/GuiManager.h"
#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/pc/PlayerInterface.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/rooms/Room.h"
#include "game/world/MapElement.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "library/CodePage.h"
#include "library/Console.h"
#include "library/DataPaths.h"
#include "library/Display.h"
#include "library/GameSettings.h"
#include "library/Settings.h"
#include "library/TextSystem.h"
#include "library/gfx/Draw.h"
#include "library/gfx/Font.h"
#include "library/gfx/TextRender.h"
#include "library/image/GraphicFileLoader.h"

namespace fsmap {

// Entries 18 to 20 are null, and types 21 and 22 reuse the pictures of types 9 and 8.
// LoadFullScreenMapSprites still loads a surface for each entry, so shared art is held twice and
// each slot can be released by itself.
const char* const kRoomIconNames[kRoomIconCount] = {
    "gui\\rooms\\treasury",     "gui\\rooms\\lair",     "gui\\rooms\\portal",       "gui\\rooms\\hatchery",
    "gui\\rooms\\heart",        "gui\\rooms\\dark_library", "gui\\rooms\\training", "gui\\rooms\\Bridge_Wooden",
    "gui\\rooms\\guard_room",   "gui\\rooms\\workshop", "gui\\rooms\\prison",       "gui\\rooms\\torture",
    "gui\\rooms\\temple",       "gui\\rooms\\graveyard", "gui\\rooms\\casino",      "gui\\rooms\\pit",
    "gui\\rooms\\Bridge_Stone", nullptr,                nullptr,                    nullptr,
    "gui\\rooms\\guard_room",   "gui\\rooms\\Bridge_Wooden",
};

// Drawing, pointer lookup and clicks all take their geometry from here, so a change to the
// proportions moves all three together. The products are formed before the divisions to keep
// precision: at 1024 x 768 the left edge is 1024 * 41 / 640 = 65 and the right 680, a frame 615
// pixels wide.
Frame ComputeFrame(int32_t screenWidth, int32_t screenHeight, int32_t mapWidth, int32_t mapHeight)
{
    Frame frame;
    frame.Left = screenWidth * 41 / 640;
    frame.Top = screenHeight * 33 / 480;
    frame.Right = screenWidth * 425 / 640;
    frame.Bottom = screenHeight * 417 / 480;
    // Leaving here keeps the fitted sizes at 0, which callers test before they divide by them.
    if (mapWidth <= 0 || mapHeight <= 0)
        return frame;
    int32_t width = mapWidth;
    int32_t height = mapHeight;
    const int32_t available = frame.Right - frame.Left;
    const int32_t availableHeight = frame.Bottom - frame.Top;
    // Width and height go in as tiles and come back as pixels. A result of 384 by 192 in a
    // 384-pixel square frame then gives offsets 0 and 96.
    FitSizeKeepingAspect(&width, &height, available, availableHeight);
    frame.FittedWidth = width;
    frame.FittedHeight = height;
    // Arithmetic halving: a fit one pixel wider than the frame leans left.
    frame.OffsetX = (available - width) >> 1;
    // For a fit one pixel too tall, -1 >> 1 gives -1, where -1 / 2 would give 0.
    frame.OffsetY = (availableHeight - height) >> 1;
    return frame;
}

Surfaces& GetSurfaces()
{
    // The single instance is built on the first call and shared by every later caller, so what one
    // frame caches here is found by the next.
    static Surfaces surfaces;
    return surfaces;
}

} // namespace fsmap

namespace {

constexpr int32_t kCameraModeMapCommand = 15;
constexpr int32_t kCameraModeFullScreenMap = 7;
constexpr int32_t kCameraModeDefault = 3;
constexpr int32_t kMoveCameraToTileCommand = 131;
constexpr int32_t kMultiplayerGameMode = 3;
// With this language setting the players' own names are listed, even outside multiplayer.
constexpr int32_t kOwnNamesLanguage = 9;

// The interface delivers blue, green and red in that order, and only these three of the five bytes
// are used. Bytes 0x10, 0x20, 0x30 become 0xFF302010, with the top byte forced to full.
uint32_t ArgbOfCode(CDefaultPlayerInterface& face, uint32_t code)
{
    uint8_t bytes[5];
    face.GetMapColourBytes(bytes, code);
    return 0xFF000000u | uint32_t(bytes[2]) << 16 | uint32_t(bytes[1]) << 8 | bytes[0];
}

// Loads one picture of the game's art into a fresh surface; 1 when loaded.
int32_t LoadMapArt(QvScreenSurface& surface, const char* name)
{
    // A reload first gives back the surface held from before, since the reset below would
    // otherwise lose the handle.
    if (surface.surface)
        ReleaseScreenSurface(surface);
    surface = QvScreenSurface{};
    int32_t result = 0;
    CFileManager& files = GetSettings().Paths.SpriteFiles;
    const uint32_t kinds = uint32_t(GetSettings().Game.GetGameArtFileKinds());
    // Success needs all three: a non-negative return value, a non-negative result and a surface
    // really present. The call stands first in the chain, so the other two are read after it has
    // filled them in.
    return LoadArtToSurface(&result, surface, files, name, kinds) >= 0 && result >= 0 && surface.surface ? 1 : 0;
}

// Resetting the record afterwards makes a second call do nothing, so callers need not track
// whether a surface was ever loaded.
void ReleaseIfHeld(QvScreenSurface& surface)
{
    if (surface.surface)
        ReleaseScreenSurface(surface);
    surface = QvScreenSurface{};
}

// Source rectangles come from the surface's own description, so art of any size can be stretched
// to its target.
QvRect WholeSurface(QvScreenSurface& surface)
{
    const QvSurface& desc = GetScreenSurfaceDesc(surface);
    QvRect rect;
    rect.Set(0, 0, desc.width, desc.height);
    return rect;
}

// A code's colour within one frame: the table's codes are looked up once
// (a colour depends on the code and the game turn only).
class FrameColours {
public:
    explicit FrameColours(CDefaultPlayerInterface& face) : m_face(face) {}
    // Codes beyond the table bypass the cache instead of indexing past it. An instance must not
    // outlive one drawing pass, because a remembered colour is not looked up again when the turn
    // changes.
    uint32_t operator()(uint32_t code)
    {
        if (code >= kEntries)
            return ArgbOfCode(m_face, code);
        if (!m_known[code]) {
            m_colour[code] = ArgbOfCode(m_face, code);
            m_known[code] = 1;
        }
        return m_colour[code];
    }

private:
    // One entry for each four bytes of the colour table.
    static constexpr uint32_t kEntries = uint32_t(kMinimapColourBytes / 4);
    CDefaultPlayerInterface& m_face;
    uint32_t m_colour[kEntries] = {};
    uint8_t m_known[kEntries] = {};
};

// "MapBack" over the whole screen: from the copy already scaled to this
// screen, made when the size changed; stretched at once when no copy can
// be made.
void DrawBackground(fsmap::Surfaces& s, QvScreenSurface& screen, int32_t width, int32_t height)
{
    QvRect whole;
    whole.Set(0, 0, width, height);
    QvRect back = WholeSurface(s.Back);
    // A missing copy or a change in either dimension forces a new one. Otherwise the frame goes
    // straight to the plain copy at the end.
    if (!s.ScaledBack.surface || s.ScaledBackWidth != width || s.ScaledBackHeight != height) {
        ReleaseIfHeld(s.ScaledBack);
        // The size is cleared before the attempt and set only after both steps succeed, so a
        // recorded size never describes a copy that failed.
        s.ScaledBackWidth = 0;
        s.ScaledBackHeight = 0;
        // Both calls report success as 0, and the stretch runs only when a surface was really
        // created.
        if (CreateOffscreenSurface(width, height, 0, s.ScaledBack) == 0 && s.ScaledBack.surface &&
            BlitScreenSurfaceScaled(s.ScaledBack, &whole, s.Back, &back, 0) == 0) {
            s.ScaledBackWidth = width;
            s.ScaledBackHeight = height;
        } else {
            // A surface that was created but not filled is dropped, so the test below falls back
            // to stretching the original and the next frame tries again.
            ReleaseIfHeld(s.ScaledBack);
        }
    }
    if (s.ScaledBack.surface)
        BlitScreenSurface(screen, 0, 0, s.ScaledBack, &whole, 0);
    else
        BlitScreenSurfaceScaled(screen, &whole, s.Back, &back, 0);
}

} // namespace

// ---- Surfaces and their life cycle ---------------------------------------------------

void CDefaultPlayerInterface::CreateFullScreenMapSurfaces()
{
    // This can run again without a release in between: the picture is released first here, and
    // LoadMapArt does the same for each piece of art.
    fsmap::Surfaces& s = fsmap::GetSurfaces();
    ReleaseIfHeld(s.Picture);
    if (CreateOffscreenSurface(fsmap::kPictureSide, fsmap::kPictureSide, fsmap::kPictureCaps, s.Picture) != 0 ||
        !s.Picture.surface) {
        // Without the picture neither the overlay texture nor the art is loaded. The record is
        // emptied so that DrawFullScreenMap sees no surface and skips the map cells.
        s.Picture = QvScreenSurface{};
        return;
    }
    const char* frames[1] = {fsmap::kOverlayGroup};
    MapOverlayTexture = FindOrCreateTexture(fsmap::kOverlayTexture, frames, 1, 0, 0, fsmap::kOverlayKind, 1);
    // The result is not needed here, because the drawing tests each surface before using it.
    LoadFullScreenMapSprites();
}

int32_t CDefaultPlayerInterface::GetMapPanelTexture()
{
    // -1 stands for no texture, as before the first successful CreateFullScreenMapSurfaces.
    return MapOverlayTexture ? GetEngineTextureIndex(MapOverlayTexture) : -1;
}

int32_t CDefaultPlayerInterface::LoadFullScreenMapSprites()
{
    // The background and rock are required: if either fails, 0 is returned before any icon is
    // tried. A failed icon is only reported on the console and the result stays 1.
    fsmap::Surfaces& s = fsmap::GetSurfaces();
    // 1.
    if (!LoadMapArt(s.Back, fsmap::kBackName) || !LoadMapArt(s.Rock, fsmap::kRockName))
        return 0;
    // 2.
    for (int32_t type = fsmap::kRoomIconCount; type >= 1; --type) {
        const char* name = fsmap::kRoomIconNames[type - 1];
        // The flag is cleared before the attempt and raised only on success, so a failed reload
        // does not leave an earlier 1 behind.
        s.RoomIconLoaded[type - 1] = 0;
        if (!name) {
            // A type without a file name keeps an empty slot, and its cleared flag stops the
            // drawing from using it.
            ReleaseIfHeld(s.RoomIcons[type - 1]);
            continue;
        }
        if (LoadMapArt(s.RoomIcons[type - 1], name)) {
            s.RoomIconLoaded[type - 1] = 1;
        } else {
            CConsole& console = GetConsole();
            console.Printf("FSMAP load failed on '%s'", name);
            console.NewLine();
        }
    }
    // 3.
    return 1;
}

void CDefaultPlayerInterface::ReleaseFullScreenMapSurfaces()
{
    // Every surface and the flag or size that vouches for it are cleared together, so the next
    // draw cannot take a released copy for a current one.
    fsmap::Surfaces& s = fsmap::GetSurfaces();
    for (int32_t i = fsmap::kRoomIconCount - 1; i >= 0; --i) {
        ReleaseIfHeld(s.RoomIcons[i]);
        s.RoomIconLoaded[i] = 0;
    }
    ReleaseIfHeld(s.Back);
    ReleaseIfHeld(s.Rock);
    ReleaseIfHeld(s.Picture);
    ReleaseIfHeld(s.ScaledBack);
    s.ScaledBackWidth = 0;
    s.ScaledBackHeight = 0;
    ReleaseIfHeld(s.ScaledPicture);
    // Clearing this flag is enough to retire the scaled picture. The remembered codes, turn and
    // sizes may stay, since they count only while it is set.
    s.ScaledPictureValid = 0;
}

// Kind 2 gives up the cursor images and map surfaces, and kind 3 builds both again. Other kinds
// are ignored.
void CDefaultPlayerInterface::OnDisplayMessage(int32_t kind)
{
    if (kind == 2) {
        FreeCursorImages();
        ReleaseFullScreenMapSurfaces();
    } else if (kind == 3) {
        SetUpCursors();
        CreateFullScreenMapSurfaces();
    }
}

// ---- Coordinates, entering and leaving ----------------------------------------------

void CDefaultPlayerInterface::ScreenToMapPoint(float* x, float* y, int32_t mapWidth, int32_t mapHeight) const
{
    // The panel size is the one DrawFullScreenMap stored last, so a draw must come before this
    // conversion. The result is not clamped: a point beside the map comes out negative or past the
    // map size. With left edge 41, no offset and 96 columns fitted into 384 pixels, x = 241
    // becomes 200 * 96 / 384 = 50. On a null pointer or an empty fit the values stay as they were.
    const fsmap::Frame frame = fsmap::ComputeFrame(MapPanelWidth, MapPanelHeight, mapWidth, mapHeight);
    if (!x || !y || frame.FittedWidth <= 0 || frame.FittedHeight <= 0)
        return;
    *x = (*x - float(frame.Left + frame.OffsetX)) * float(mapWidth) / float(frame.FittedWidth);
    *y = (*y - float(frame.Top + frame.OffsetY)) * float(mapHeight) / float(frame.FittedHeight);
}

void CDefaultPlayerInterface::EnterFullScreenMap()
{
    // The mode command goes out even without a world; only the recolouring needs one.
    IssueCommand(kCameraModeMapCommand, kCameraModeFullScreenMap);
    if (!World)
        return;
    // The flag is set before the recompute, so the codes of the whole map are worked out with it
    // already in force. LeaveFullScreenMap undoes it in the same order.
    World->SetWorldFlag2(1);
    World->UpdateColourCodesInRect(0, 0, int32_t(World->GetMapWidth()), int32_t(World->GetMapHeight()));
}

void CDefaultPlayerInterface::LeaveFullScreenMap()
{
    IssueCommand(kCameraModeMapCommand, kCameraModeDefault);
    if (!World)
        return;
    // The flag must be cleared before the codes are recomputed, or they would be built with the
    // full-screen setting still on.
    World->SetWorldFlag2(0);
    World->UpdateColourCodesInRect(0, 0, int32_t(World->GetMapWidth()), int32_t(World->GetMapHeight()));
}

void CDefaultPlayerInterface::FullScreenMapClick(int32_t x, int32_t y)
{
    Gui.ClearPressedGadget();
    if (!World)
        return;
    const int32_t width = int32_t(World->GetMapWidth());
    const int32_t height = int32_t(World->GetMapHeight());
    // The click reads the screen size afresh instead of relying on the panel size from the last
    // draw.
    Gui.RefreshScreenSize();
    const fsmap::Frame frame = fsmap::ComputeFrame(Gui.ScreenWidth, Gui.ScreenHeight, width, height);
    if (frame.FittedWidth > 0 && frame.FittedHeight > 0) {
        // With left edge 41, no offset and 96 columns over 384 pixels, x = 241 gives column 50. x
        // = 20 gives -5.25 and is held at 0, and x = 430 gives 97.25 and is held at 95.
        const double columnAt =
            double(x - (frame.Left + frame.OffsetX)) * double(width) / double(frame.FittedWidth);
        const double rowAt = double(y - (frame.Top + frame.OffsetY)) * double(height) / double(frame.FittedHeight);
        // A click beside the fitted map goes to the nearest tile of it.
        int32_t column = columnAt < 0.0 ? 0 : columnAt >= double(width) ? width - 1 : int32_t(columnAt);
        // The range is checked on the double before the conversion, so the integer is always a row
        // of the map.
        int32_t row = rowAt < 0.0 ? 0 : rowAt >= double(height) ? height - 1 : int32_t(rowAt);
        IssueCommand(kMoveCameraToTileCommand, column, row, 0);
    }
    // The map closes after any click while a world exists, and the camera move is issued before
    // the mode change.
    LeaveFullScreenMap();
}

// ---- Drawing --------------------------------------------------------------------------

void CDefaultPlayerInterface::DrawFullScreenMap()
{
    // Works in two stages. The tiles are painted into the small square picture and scaled to the
    // frame only when something they depend on has changed; then each frame copies background and
    // picture to the screen and adds the icon, dots and names on top.
    fsmap::Surfaces& s = fsmap::GetSurfaces();
    CDisplay& display = GetDisplay();
    // 1.
    Gui.RefreshScreenSize();
    // Stored before the early returns because ScreenToMapPoint reads these two members.
    MapPanelWidth = Gui.ScreenWidth;
    MapPanelHeight = Gui.ScreenHeight;
    if (!World)
        return;
    const int32_t w = int32_t(World->GetMapWidth());
    const int32_t h = int32_t(World->GetMapHeight());
    if (w <= 0 || h <= 0)
        return;
    // 2.
    int32_t fw = w;
    int32_t fh = h;
    FitSizeKeepingAspect(&fw, &fh, fsmap::kPictureSide, fsmap::kPictureSide);
    // The map is centred in the square picture, and the margin keeps the rock. A fit of 256 by 128
    // gets margins of 0 and 64. The whole square is later stretched to the frame, so this centring
    // has to match the one in ComputeFrame.
    const int32_t pictureX = (fsmap::kPictureSide - fw) / 2;
    const int32_t pictureY = (fsmap::kPictureSide - fh) / 2;
    QvRect picture;
    picture.Set(0, 0, fsmap::kPictureSide, fsmap::kPictureSide);
    const fsmap::Frame frame = fsmap::ComputeFrame(MapPanelWidth, MapPanelHeight, w, h);
    const int32_t frameWidth = frame.Right - frame.Left;
    const int32_t frameHeight = frame.Bottom - frame.Top;
    const uint16_t* codes = World->GetMapColourCodes();
    // The turn belongs to the cache test because a code's colour can change from one turn to the
    // next.
    const uint32_t turn = GameManager ? GameManager->GameTurn : 0;
    const size_t tiles = size_t(w) * size_t(h);
    // The same codes, turn, colours and sizes as the scaled copy: the
    // picture would come out the same.
    const bool unchanged = s.ScaledPictureValid && s.ScaledPicture.surface && codes &&
                           s.ScaledPictureWidth == frameWidth && s.ScaledPictureHeight == frameHeight &&
                           s.ScaledMapWidth == w && s.ScaledMapHeight == h && s.ScaledTurn == turn &&
                           s.ScaledColours == MinimapColours && s.ScaledCodes.size() == tiles &&
                           std::memcmp(s.ScaledCodes.data(), codes, tiles * sizeof(uint16_t)) == 0;
    if (s.Picture.surface && !unchanged) {
        // 3.
        if (s.Rock.surface) {
            // The rock goes down first and covers the previous picture, as tiles with code 1 are
            // skipped below and must show it.
            QvRect rock = WholeSurface(s.Rock);
            BlitScreenSurfaceScaled(s.Picture, &picture, s.Rock, &rock, 0);
        }
        // 4.
        uint8_t* pixels = nullptr;
        FrameColours colourOf(*this);
        bool drawn = false;
        // The lock supplies a pixel pointer, but the cells are filled through the draw state,
        // which is pointed at the picture below.
        if (codes && LockScreenSurface(s.Picture, &pixels) == 0) {
            drawn = true;
            // The draw target is shared state, so the former one is kept and put back once the
            // cells are done.
            QvSurface* previous = GetDrawState().surface;
            SetDrawScreenSurface(&s.Picture);
            for (int32_t row = h - 1; row >= 0; --row) {
                for (int32_t column = w - 1; column >= 0; --column) {
                    // The codes are stored row by row: on a map 100 tiles wide, row 2, column 5 is
                    // entry 205.
                    const uint16_t code = codes[size_t(row) * size_t(w) + size_t(column)];
                    if (code == 1)
                        continue;   // 5. The rock shows.
                    QvRect cell;
                    // Each cell ends where the next begins, so rounding leaves no gaps. With 100
                    // columns over 256 pixels, column 1 runs from 2 to 5 and column 2 from 5 to 7.
                    cell.Set(column * fw / w + pictureX, row * fh / h + pictureY,
                             (column + 1) * fw / w + pictureX, (row + 1) * fh / h + pictureY);
                    FillRect(&cell, colourOf(code), 0);
                }
            }
            UnlockScreenSurface(s.Picture);
            SetDrawSurface(previous);
        }
        // The scaled copy for the frames that follow (a picture whose lock
        // failed is not kept).
        s.ScaledPictureValid = 0;
        if (drawn && frameWidth > 0 && frameHeight > 0) {
            // The surface is reused while the frame size stays the same; only its contents are
            // redone.
            if (!s.ScaledPicture.surface || s.ScaledPictureWidth != frameWidth ||
                s.ScaledPictureHeight != frameHeight) {
                ReleaseIfHeld(s.ScaledPicture);
                if (CreateOffscreenSurface(frameWidth, frameHeight, 0, s.ScaledPicture) != 0)
                    s.ScaledPicture = QvScreenSurface{};
                // The size is recorded even when creation failed. The missing surface alone makes
                // the next pass try again.
                s.ScaledPictureWidth = frameWidth;
                s.ScaledPictureHeight = frameHeight;
            }
            QvRect whole;
            whole.Set(0, 0, frameWidth, frameHeight);
            // The key is written only after the stretch succeeded. Otherwise the valid flag stays
            // 0 and the picture is stretched straight to the screen below.
            if (s.ScaledPicture.surface && BlitScreenSurfaceScaled(s.ScaledPicture, &whole, s.Picture, &picture, 0) == 0) {
                // The codes are copied, not pointed to, so that later changes in the world's array
                // show up in the comparison.
                s.ScaledCodes.assign(codes, codes + tiles);
                s.ScaledMapWidth = w;
                s.ScaledMapHeight = h;
                s.ScaledTurn = turn;
                // The colour table is remembered by its address, not its contents.
                s.ScaledColours = MinimapColours;
                s.ScaledPictureValid = 1;
            }
        }
    }
    // 6.
    QvScreenSurface* screen = display.GetDrawSurface();
    if (!screen)
        return;
    // The background covers the whole screen, so it has to come before the picture.
    if (s.Back.surface)
        DrawBackground(s, *screen, MapPanelWidth, MapPanelHeight);
    if (s.Picture.surface) {
        if (s.ScaledPictureValid) {
            QvRect whole;
            whole.Set(0, 0, frameWidth, frameHeight);
            BlitScreenSurface(*screen, frame.Left, frame.Top, s.ScaledPicture, &whole, 0);
        } else {
            QvRect into;
            into.Set(frame.Left, frame.Top, frame.Right, frame.Bottom);
            BlitScreenSurfaceScaled(*screen, &into, s.Picture, &picture, 0);
        }
    }
    // Everything below divides by the fitted size or scales with it.
    if (frame.FittedWidth <= 0 || frame.FittedHeight <= 0)
        return;
    // 7.
    int32_t pointerX = 0;
    int32_t pointerY = 0;
    display.GetMousePosition(pointerX, pointerY);
    float mapX = float(pointerX);
    float mapY = float(pointerY);
    ScreenToMapPoint(&mapX, &mapY, w, h);
    const int32_t column = int32_t(mapX);
    const int32_t row = int32_t(mapY);
    // The outermost ring of tiles is left out: on a map 96 wide, columns 1 to 94 qualify. This
    // also rejects a pointer beside the map, as the conversion does not clamp.
    if (0 < column && column < w - 1 && 0 < row && row < h - 1 && mapX > 0.0f && mapY > 0.0f) {
        const MapElement* element = World->GetMapElement(column, row);
        const uint16_t roomTag = element ? element->GetRoomTag() : 0;
        // Tag 0 means no room. The tag is checked for being alive before it is resolved, and the
        // cast gives null for anything that is not a room.
        const CRoom* room = roomTag && IsTagAlive(roomTag) ? TagCast<CRoom>(GetTaggedObject(roomTag)) : nullptr;
        if (room) {
            int32_t centreColumn = 0;
            int32_t centreRow = 0;
            room->GetCentreTile(&centreColumn, &centreRow);
            // The centre tile decides whether the icon appears, not the tile under the pointer, so
            // a room with one revealed edge stays unmarked until its centre is revealed.
            const MapElement* centre = World->GetMapElement(centreColumn, centreRow);
            // Only room types 1 to 22 have icons.
            const int32_t type = room->TypeId;
            // The range test must come before the two array reads, which use type - 1.
            if (centre && centre->IsRevealed() && type >= 1 && type <= fsmap::kRoomIconCount &&
                s.RoomIconLoaded[type - 1] && s.RoomIcons[type - 1].surface) {
                // The icon is 32 units on a 640 x 480 layout, so 51 pixels each way at 1024 x 768.
                const int32_t iconWidth = MapPanelWidth * 32 / 640;
                const int32_t iconHeight = MapPanelHeight * 32 / 480;
                // With left edge 41, centre column 48 of 96, 384 fitted pixels, no offset and a
                // 32-pixel icon, this is 41 + 192 - 16 = 217.
                const int32_t left =
                    frame.Left + centreColumn * frame.FittedWidth / w + frame.OffsetX - iconWidth / 2;
                const int32_t top = frame.Top + centreRow * frame.FittedHeight / h + frame.OffsetY - iconHeight / 2;
                QvRect into;
                into.Set(left, top, left + iconWidth, top + iconHeight);
                QvRect icon = WholeSurface(s.RoomIcons[type - 1]);
                BlitScreenSurfaceScaled(*screen, &into, s.RoomIcons[type - 1], &icon, 0);
            }
        }
    }
    // 8. A screen that cannot be locked gets no dots or names this frame.
    if (!display.LockScreen())
        return;
    // The screen stays locked from here to the end. Any new early exit below must unlock it first;
    // the loops use only break and continue for that reason.
    const float scaleX = float(frame.FittedWidth) / float(w);
    const float scaleY = float(frame.FittedHeight) / float(h);
    uint16_t tag = World->Things.GetListHead(kThingCreature);
    // Tags are 16 bits wide, so a list without repeats ends well within this bound. It stops the
    // walk if the links ever form a circle.
    for (uint32_t guard = 0; tag != 0 && guard < 65536; ++guard) {
        if (!IsTagAlive(tag))
            break;
        const CCreature* creature = TagCast<CCreature>(GetTaggedObject(tag));
        if (!creature)
            break;
        // The next tag is taken before the skips below; otherwise a skipped creature would be
        // visited again and again.
        tag = creature->TypeNode.Next;
        if (creature->Flags & kCreatureInHand)
            continue;
        const MapElement* under = World->GetMapElementAtPoint(creature->Position);
        if (!under || !under->IsRevealed())
            continue;
        // Positions count 4096 units to a tile. With x = 198656 (column 48.5), scale 4, left edge
        // 41 and no offset, the dot starts at 41 + 194 - 1 = 234 and its three pixels centre on
        // 235.
        const int32_t left = int32_t(float(frame.Left) + float(creature->Position.x) / 4096.0f * scaleX +
                                     float(frame.OffsetX) - 1.0f);
        const int32_t top = int32_t(float(frame.Top) + float(creature->Position.y) / 4096.0f * scaleY +
                                    float(frame.OffsetY) - 1.0f);
        const CPlayer* owner = creature->GetOwner();
        QvRect dot;
        dot.Set(left, top, left + 3, top + 3);
        // An owner numbered 3 gives code 20; a creature without an owner uses the base code
        // itself.
        FillRect(&dot, ArgbOfCode(*this, fsmap::kDotCode + (owner ? owner->Number : 0u)), 0);
    }
    // 9.
    PlayerManager* players = World->GetPlayerManager();
    const QvFont* base = GetGlobalFont(0);
    if (players && base) {
        QvRect clip;
        // At 640 x 480 the clip is 466 to 572 by 266 to 417, and the text starts 8 pixels inside
        // its top left corner. ResetClipRect must follow, or later drawing would be cut to this
        // box.
        clip.Set(MapPanelWidth * 466 / 640, MapPanelHeight * 266 / 480, MapPanelWidth * 572 / 640,
                 MapPanelHeight * 417 / 480);
        SetClipRect(&clip);
        const QvFontFace* face = base->PeekFace();
        // Four units of spacing are added before scaling: a face 16 high gives 20 at a screen
        // height of 480 and 32 at 768. Without a face only the spacing remains.
        const int32_t lineHeight = (face ? int32_t(face->GetLineHeight()) + 4 : 4) * MapPanelHeight / 480;
        const int32_t firstX = MapPanelWidth * 474 / 640;
        const int32_t firstY = MapPanelHeight * 274 / 480;
        const bool ownNames = GetSettings().Player.Language == kOwnNamesLanguage ||
                              GetSettings().Game.GameMode == kMultiplayerGameMode;
        QvTextRenderer renderer;
        // The list starts at player 3, and the generated label counts from there, so player 3 is
        // shown as 1.
        for (int32_t number = 3; number <= kPlayerCount; ++number) {
            const CPlayer* player = players->FindLivePlayer(number);
            if (!player)
                continue;
            char text[256] = {};
            if (ownNames) {
                // One element longer than the longest name and zeroed, so a name of full length
                // still ends in a null.
                char16_t name[kPlayerNameLength + 1] = {};
                for (int32_t i = 0; i < kPlayerNameLength && player->Name[i]; ++i)
                    name[i] = player->Name[i];
                // The language's encoding; the plain code page while no
                // language's character map is open.
                if (!TextToNarrow(name, text, sizeof text))
                    for (int32_t i = 0; i < kPlayerNameLength && name[i]; ++i)
                        text[i] = WideToCodePageOrDefault(name[i]);
            } else {
                std::snprintf(text, sizeof text, "%s %d", GetText(fsmap::kNamesText), number - 2);
            }
            // A copy is changed, so the colour and antialiasing set here do not reach the shared
            // font.
            QvFont font(*base);
            const uint32_t colour = ArgbOfCode(*this, fsmap::kNameCode + uint32_t(number));
            font.SetColour(QvFontColour{colour & 0xFFFFFFu, 0});
            font.EnableAntialiasing();
            QvRect line;
            // The rectangle extends far beyond the text, leaving the clip to cut long names. A row
            // depends on the player's number, so an absent player leaves a gap.
            line.Set(firstX, firstY + (number - 3) * lineHeight, firstX + 32767, firstY + (number - 3) * lineHeight + 32767);
            renderer.DrawTextInRect(line, text, font, nullptr);
            font.DisableAntialiasing();
        }
        ResetClipRect();
    }
    // 10.
    display.UnlockScreen();
}
