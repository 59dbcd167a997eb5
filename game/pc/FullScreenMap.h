#pragma once
// The full-screen map of camera mode 7: its surfaces (kept for the whole
// run, released with the display's), the frame geometry and the room icon
// files. The drawing and the life cycle are the interface's
// (FullScreenMap.cpp).
#include <cstdint>
#include <vector>

#include "library/gfx/ScreenSurface.h"

namespace fsmap {

inline constexpr int32_t kPictureSide = 256;        // pixels
inline constexpr uint32_t kPictureCaps = 2048;
inline constexpr int32_t kRoomIconCount = 22;       // room types 1 to 22
inline constexpr const char* kBackName = "MapBack";
inline constexpr const char* kRockName = "MapRock";
inline constexpr const char* kOverlayTexture = "MapOverlay";
inline constexpr const char* kOverlayGroup = "MapOver";
inline constexpr uint32_t kOverlayKind = 2;
inline constexpr int32_t kNamesText = 2121;
inline constexpr uint32_t kDotCode = 17;            // + the owner's number
inline constexpr uint32_t kNameCode = 26;           // + the player's number

// The icon file of room type t at t - 1; null for a type without one.
extern const char* const kRoomIconNames[kRoomIconCount];

// The map frame on a screen of (screenWidth, screenHeight) and a map of
// (mapWidth, mapHeight) tiles fitted and centred in it (pixels; right and
// bottom exclusive). Fitted sizes are 0 for an empty map.
struct Frame {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    int32_t FittedWidth = 0, FittedHeight = 0;
    int32_t OffsetX = 0, OffsetY = 0;
};
Frame ComputeFrame(int32_t screenWidth, int32_t screenHeight, int32_t mapWidth, int32_t mapHeight);

// The static surfaces: created empty at program start, each holding a
// display surface only while loaded.
struct Surfaces {
    QvScreenSurface Picture;                    // 256 x 256, the map's cells
    QvScreenSurface Back;
    QvScreenSurface Rock;
    QvScreenSurface RoomIcons[kRoomIconCount];
    int32_t RoomIconLoaded[kRoomIconCount] = {};
    // "MapBack" already scaled to the screen it was last drawn on, so that
    // a frame copies it instead of stretching it again.
    QvScreenSurface ScaledBack;
    int32_t ScaledBackWidth = 0;
    int32_t ScaledBackHeight = 0;
    // The picture already scaled into the frame, and what it was made
    // from: while the codes, the game turn (the flashing colours), the
    // colour table and the sizes stay the same it is copied again.
    QvScreenSurface ScaledPicture;
    int32_t ScaledPictureWidth = 0;
    int32_t ScaledPictureHeight = 0;
    std::vector<uint16_t> ScaledCodes;
    int32_t ScaledMapWidth = 0;
    int32_t ScaledMapHeight = 0;
    uint32_t ScaledTurn = 0;
    const uint8_t* ScaledColours = nullptr;
    int32_t ScaledPictureValid = 0;
};
Surfaces& GetSurfaces();

} // namespace fsmap
