// The map's turn: the listener's position and the terrain ambience of the
// 11 x 11 tiles round it, handed to the sound system once per game turn.
//
// This is presentation: it reads the camera and the mouse, changes nothing
// of the simulation and draws no random number, so a game without an engine
// (headless) skips it and stays identical to one with an engine.
#include <cstdint>

#include "game/bridge/Camera.h"
#include "game/bridge/EngineInterface.h"
#include "game/pc/PlayerInterface.h"
#include "game/rooms/Room.h"
#include "game/world/Map.h"
#include "game/world/MapInternal.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"
#include "library/Display.h"
#include "library/Settings.h"
#include "sound/SoundSystem.h"

using namespace mapdetail;

namespace {

// In this camera mode the listener's place comes from the mouse over the map picture, not from the
// camera.
constexpr int32_t kCameraModeMapView = 7;
constexpr int32_t kCameraModePath = 18;
constexpr int32_t kAmbienceRadius = 5;
constexpr int32_t kAmbienceSide = 2 * kAmbienceRadius + 1;
constexpr int32_t kSoundSettingListenerX = 6;
constexpr int32_t kSoundSettingListenerY = 7;
constexpr uint8_t kRoomTypeWithAlternativeAmbience = 13;

// Modes 1, 2 and 10 make the grid take each terrain's FirstPersonAmbience, with SoundBank as the
// fallback when that is 0.
bool IsFirstPerson(int32_t mode)
{
    return mode == 1 || mode == 2 || mode == 10;
}

} // namespace

// Works out a listener position in world units (4096 a tile) from one of three sources: the
// camera, a scripted path or the mouse on the map view. It then gives the sound system that
// position, an 11 x 11 grid of ambience values round it and the camera's angles. The early exits
// also answer 1, so the result does not tell whether anything was sent.
int32_t CMap::UpdateAmbience()
{
    CSoundSystemInterface* sound = GetSoundSystem();
    CEngineInterface* engine = EngineOf(World);
    if (!engine || !World || !Opened || !sound->IsSFXEnabled())
        return 1;
    const CCamera* camera = engine->GetCamera();
    if (!camera)
        return 1;
    int32_t listener[3] = {camera->Position.x + camera->ViewOffset.x, camera->Position.y + camera->ViewOffset.y,
                           camera->Position.z + camera->ViewOffset.z};
    const int32_t mode = engine->GetCameraMode();
    // The flag is still 1 on the first turn after a scripted path. That turn must update even if
    // the camera stands still, because the sound system last heard a point of the path.
    bool pending = AmbiencePathFlag == 1;

    // On a scripted path the listener follows the path, in tiles.
    if (mode == kCameraModePath && GetSettings().Game.FrontEndActive == 0 && camera->PathPoints &&
        camera->PathIndex >= 0 && camera->PathIndex + 1 < camera->PathPointCount) {
        const float* a = camera->PathPoints[camera->PathIndex];
        const float* b = camera->PathPoints[camera->PathIndex + 1];
        const float t = camera->PathFraction;
        float point[3];
        // Linear step between two path points: from 10 to 12 tiles with a fraction of 0.25 and no
        // offset gives 10.5, which becomes 43008 world units below.
        for (int32_t i = 0; i < 3; ++i) {
            const float from = a[i] + camera->PathOffset[i];
            const float to = b[i] + camera->PathOffset[i];
            point[i] = from + (to - from) * t;
        }
        listener[0] = int32_t(point[0] * 4096.0f);
        listener[1] = int32_t(point[1] * 4096.0f);
        // Height runs the other way on the path: 0 becomes 4096 and 1 becomes 0.
        listener[2] = int32_t((1.0f - point[2]) * 4096.0f);
        AmbiencePathFlag = 1;
        pending = false;
    }

    // Nothing moved: the sound system keeps what it has.
    const CPlayer* local = LivePlayer(World->LocalPlayerId);
    const bool possessing = local && local->CreaturePossessed != 0;
    const bool still = listener[0] == camera->PreviousPosition.x && listener[1] == camera->PreviousPosition.y &&
                       listener[2] == camera->PreviousPosition.z && camera->Angles[0] == camera->PreviousAngles[0] &&
                       camera->Angles[1] == camera->PreviousAngles[1] &&
                       camera->Angles[2] == camera->PreviousAngles[2];
    // Possession and the map view skip the stillness test, since the mouse, for one, can move the
    // listener while the camera rests.
    if (!possessing && still && mode != kCameraModeMapView && !pending)
        return 1;
    const bool firstPerson = IsFirstPerson(mode);
    if (pending)
        AmbiencePathFlag = 0;

    // The map view: the listener follows the mouse over the map's picture.
    if (mode == kCameraModeMapView) {
        // The picture's frame is laid out for 640 x 480 and scaled to the screen: 41 to 425 across
        // becomes 82 to 850 at a width of 1280.
        const int32_t screenWidth = GetSettings().Video.ScreenWidth;
        const int32_t screenHeight = GetSettings().Video.ScreenHeight;
        const int32_t left = 41 * screenWidth / 640;
        const int32_t top = 33 * screenHeight / 480;
        const int32_t right = 425 * screenWidth / 640;
        const int32_t bottom = 417 * screenHeight / 480;
        int32_t fittedWidthTiles = int32_t(Width);
        int32_t fittedHeightTiles = int32_t(Height);
        FitSizeKeepingAspect(&fittedWidthTiles, &fittedHeightTiles, right - left, bottom - top);
        const float fittedWidth = float(fittedWidthTiles);
        const float fittedHeight = float(fittedHeightTiles);
        // Centres the fitted picture in the frame. In a frame 384 high that starts at 33, a
        // picture 192 high begins at 33 + 96 = 129.
        const float areaLeft = float(left) + (float(right - left) - fittedWidth) / 2.0f;
        const float areaTop = float(top) + (float(bottom - top) - fittedHeight) / 2.0f;
        int32_t mouseX = 0;
        int32_t mouseY = 0;
        GetDisplay().GetMousePosition(mouseX, mouseY);
        if (fittedWidth > 0.0f && fittedHeight > 0.0f) {
            const float tileX = (float(mouseX) - areaLeft) * float(Width) / fittedWidth;
            const float tileY = (float(mouseY) - areaTop) * float(Height) / fittedHeight;
            // The outermost ring of tiles and all points off the picture are refused, and the
            // listener then stays at the camera's position.
            if (0 < int32_t(tileX) && int32_t(tileX) < int32_t(Width) - 1 && 0 < int32_t(tileY) &&
                int32_t(tileY) < int32_t(Height) - 1) {
                listener[0] = int32_t(tileX * 4096.0f);
                listener[1] = int32_t(tileY * 4096.0f);
            }
        }
    }

    sound->ApplySetting(kSoundSettingListenerX, listener[0]);
    sound->ApplySetting(kSoundSettingListenerY, listener[1]);

    uint16_t grid[kAmbienceSide * kAmbienceSide];
    const int32_t centreColumn = listener[0] >> 12;
    const int32_t centreRow = listener[1] >> 12;
    int32_t index = 0;
    for (int32_t dy = -kAmbienceRadius; dy <= kAmbienceRadius; ++dy) {
        for (int32_t dx = -kAmbienceRadius; dx <= kAmbienceRadius; ++dx) {
            const int32_t x = centreColumn + dx;
            const int32_t y = centreRow + dy;
            // Tiles off the map or not revealed stay 0, so the grid gives away nothing about
            // hidden terrain.
            uint16_t value = 0;
            if (IsTileOnMap(x, y)) {
                const MapElement* element = GetMapElement(uint32_t(x), uint32_t(y));
                if (element->IsRevealed()) {
                    const TerrainDefinition& terrain = element->GetTerrain();
                    const CRoom* room = element->GetRoom();
                    // The first-person choice comes before the room test, so the alternative
                    // ambience of room type 13 is used just in the other camera modes.
                    if (firstPerson)
                        value = uint16_t(terrain.FirstPersonAmbience ? terrain.FirstPersonAmbience : terrain.SoundBank);
                    else if (room && room->TypeId == kRoomTypeWithAlternativeAmbience && room->GetTempleInterior() == 0)
                        value = uint16_t(terrain.AlternativeAmbience);
                    else
                        value = uint16_t(terrain.SoundBank);
                }
            }
            // Filled row by row, smallest y first, with the listener's tile in the middle at index
            // 60.
            grid[index++] = value;
        }
    }
    sound->UpdateRoomAmbience(kAmbienceSide, kAmbienceSide, grid);
    sound->SetListenerDirection(camera->Angles);
    return 1;
}
