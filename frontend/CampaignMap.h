#pragma once
// The campaign map (window 37), from which the player picks the next
// campaign level. In the 3-D front end 30 marker things of the front-end
// level stand for the levels (ids 1-25 levels 1-25, 26-30 secret levels
// 1-5) and 24 banners (ids 151-174) for levels 1-24: the marker under the
// pointer rises and lights its banner, available levels blink, newly opened
// paths light up for a while. The flat front end draws the same with
// sprites over its map backdrop and finds the level under the pointer in a
// mask picture whose pixel values are map numbers.
#include <cstdint>
#include <string>
#include <vector>

#include "library/gfx/Surface.h"

class CButton;
class CFrontEndComponent;

inline constexpr int32_t kCampaignMarkers = 30;
inline constexpr int32_t kCampaignBanners = 24;
inline constexpr int32_t kFirstBannerId = 151;
inline constexpr int32_t kNoLevelMap = 25;       // map 25 cannot be chosen
inline constexpr int32_t kSecretMapBase = 25;    // secret level n is map n + 25
// Light words of markers, banners and paths.
inline constexpr int32_t kLightDark = 0, kLightDim = 1370, kLightFull = 4095;
// A hovered marker rises 8 units a frame while at most 4160 above its base;
// a lowered one sinks 8 a frame to its base.
inline constexpr int32_t kMarkerStep = 8;
inline constexpr int32_t kMarkerRise = 4160;
inline constexpr int32_t kMarkerRiseSample = 810;   // of the OBJECT_FE_MAP bank
// The reveal of newly opened paths (ms): 10 s in 3-D, 5 s flat, blinking
// with a 200 ms phase.
inline constexpr uint32_t kRevealMs = 10000;
inline constexpr uint32_t kFlatRevealMs = 5000;
inline constexpr uint32_t kRevealPhaseMs = 200;

// What the campaign map moves and lights of the 3-D front-end level. Ids
// are the markers' and banners' front-end record ids (1-30, 151-174).
class CCampaignMapScene {
public:
    virtual ~CCampaignMapScene() = default;
    // The id of the marker or banner under a screen pixel; 0 none.
    virtual int32_t PickMarker(int32_t x, int32_t y) = 0;
    // Heights (world units) of a marker now and at its base.
    virtual int32_t Height(int32_t id) = 0;
    virtual int32_t BaseHeight(int32_t id) = 0;
    virtual void MoveTo(int32_t id, int32_t height) = 0;
    virtual void SetLight(int32_t id, int32_t light) = 0;
    virtual void SetBlink(int32_t id, int32_t on) = 0;
    virtual void PlaySample(int32_t sample) = 0;
    // The path thing leading to a level (1-24).
    virtual void SetPathLight(int32_t level, int32_t light) = 0;
};

// The scene of the front-end level (none: the 3-D operations do nothing).
void SetCampaignMapScene(CCampaignMapScene* scene);
CCampaignMapScene* GetCampaignMapScene();

struct CampaignRevealState {
    uint32_t Start = 0;       // ms
    int32_t Phase = 0;        // bit 0 of (now - start) / 200 ms
    int32_t Pending = 0;
};
CampaignRevealState& CampaignReveal();
// The marker under the pointer at the last update (0 none), and which
// markers hover (index id - 1) and have risen since they were last lowered.
struct CampaignHoverState {
    int32_t Remembered = 0;
    int32_t Hovering[kCampaignMarkers] = {};
    int32_t Raised[kCampaignMarkers] = {};
};
CampaignHoverState& CampaignHover();
void ResetCampaignMapState();

// A map number's status for the map: levels 1-25 their campaign status,
// secret levels 2 when available, else 0; 0 outside 1-30.
int32_t CampaignMapStatus(int32_t map);

// Markers of levels 1-25 dim when completed or closed, secret markers blink
// while available, else dim; banners blink while their level is available.
void RefreshCampaignLights();
void CampaignLightsOff();
void PrepareCampaignLevel(CFrontEndComponent& frontEnd);
// Once a frame in states 2 and 19.
void UpdateCampaignMap(CFrontEndComponent& frontEnd);
void OnCampaignMapClick(CFrontEndComponent& frontEnd);
// 1 when the level was chosen (its briefing follows).
int32_t SelectCampaignLevel(CFrontEndComponent& frontEnd, int32_t map);
// Lights (phase 1) or darkens (phase 0) the paths opened by the current
// campaign level; 0 when that level opened none.
int32_t LightCampaignPaths(int32_t phase);
// The levels whose paths the current campaign level reveals (none: empty).
std::vector<int32_t> RevealedPathLevels(int32_t campaignLevel);

// ---- The flat map ------------------------------------------------------------
inline constexpr int32_t kFlatSpriteEntries = 120;
inline constexpr int32_t kFlatSpriteGroups = 4;
struct FlatSpriteEntry {
    const char* Name = nullptr;   // null: the empty entry
    int32_t X = 0, Y = 0, Width = 0, Height = 0;   // pixels at 640 x 480
};
// The 120 entries: groups 1-4 of 30 (index group x 30 + map - 1).
const FlatSpriteEntry* FlatSpriteTable();
// The mask picture's name; its pixels are map numbers (0 none).
inline constexpr const char* kFlatMapMaskName = "2D-BG\\MapMask";

// The flat map's pictures: its 120 sprites as 0xAARRGGBB pixels of the
// table's sizes (alpha 0 is the colour key: not drawn; an entry without
// pixels draws nothing) and its 640 x 480 mask, one byte a pixel.
struct FlatCampaignArt {
    std::vector<uint32_t> Sprites[kFlatSpriteEntries];
    std::vector<uint8_t> Mask;     // 640 x 480, empty when not loaded
};
FlatCampaignArt& FlatCampaignPictures();
// Loads the sprites and the mask from the front-end archive (the settings'
// front-end files); a picture that is missing or not of its table size is
// left empty. The number of sprites loaded (the mask not counted).
int32_t LoadFlatCampaignArt();
void FreeFlatCampaignArt();
// The map number under a pixel of the mask, 0 none or outside.
int32_t FlatMaskLevel(int32_t x, int32_t y);
// The window 37 gadget's draw callback.
void DrawFlatCampaignMap(CButton* gadget, void* owner);
// Draws the paths the current campaign level opened (phase 1); 0 when it
// opened none.
int32_t DrawFlatPaths(int32_t phase);
