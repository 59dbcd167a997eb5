/*
 * Runs the campaign's level-choice map in two forms: a 3D scene of markers and banners, and a flat
 * picture drawn from sprites. PrepareCampaignLevel starts the reveal timer. UpdateCampaignMap then
 * runs each frame, turns the pointer into SelectedLevel, and a click passes that level to
 * SelectCampaignLevel, which hides the window and starts the camera path to the briefing. In flat
 * mode the update stops after reading the mask, and DrawFlatCampaignMap keeps the reveal time
 * itself. Both forms share the reveal state and take level status from the player settings.
 */
#include "frontend/CampaignMap.h"

#include "frontend/ArchivePictures.h"
#include "frontend/FrontEndComponent.h"
#include "frontend/FrontEndNavigation.h"
#include "frontend/FrontEndScreens.h"
#include "game/gui/Gadget.h"
#include "library/Display.h"
#include "library/Settings.h"
#include "library/gfx/Draw.h"
#include "library/gfx/SystemServices.h"
#include "library/image/GraphicFileLoader.h"
#include "sound/SpeechSystem.h"

namespace {

constexpr int32_t kMapWindow = 37;
constexpr int32_t kStatusCompleted = 1, kStatusAvailable = 2, kStatusClosed = 3;
// Maps above this number have no banner, so code that lights a marker's banner tests against it
// first.
constexpr int32_t kLastCampaignMap = 24;
constexpr int32_t kSecretLevels = 5;
constexpr int32_t kBriefingState = 4, kPetDungeonMapState = 16, kPetDungeonBriefingState = 20;
constexpr int32_t kBriefingPath = 253, kPetDungeonBriefingPath = 269;
constexpr int32_t kPetDungeonMenuWindow = 41;
constexpr uint32_t kSpeechFade3D = 90;
constexpr int32_t kMaskWidth = 640, kMaskHeight = 480;

// Null means there is no 3D scene: lights, paths and picking are then skipped, while the reveal
// timer still runs. Nothing here deletes the scene.
CCampaignMapScene* g_scene = nullptr;
CampaignRevealState g_reveal;
CampaignHoverState g_hover;
FlatCampaignArt g_flatArt;

int32_t BannerOf(int32_t level)
{
    return kFirstBannerId + level - 1;
}

bool IsBanner(int32_t id)
{
    return id >= kFirstBannerId && id < kFirstBannerId + kCampaignBanners;
}

// A banner's level: id + 106 modulo 256, that is 1-24.
int32_t BannerLevel(int32_t id)
{
    return (id + 106) & 0xFF;
}

// Completed levels can be played again; closed ones and status 0 cannot be chosen.
bool IsChoosable(int32_t status)
{
    return status == kStatusCompleted || status == kStatusAvailable;
}

// Raises a hovered marker by one step while at most kMarkerRise above its
// base; its first step plays the rise sample.
void RaiseMarker(CCampaignMapScene& scene, int32_t marker)
{
    const int32_t index = marker - 1;
    g_hover.Hovering[index] = 1;
    const int32_t height = scene.Height(marker);
    // The test comes before the step, so a marker can end up to one step above base plus
    // kMarkerRise.
    if (height > scene.BaseHeight(marker) + kMarkerRise)
        return;
    scene.MoveTo(marker, height + kMarkerStep);
    // Raised stays set until LowerMarkers brings the marker back to its base, so the sample plays
    // once per rise and not on each frame.
    if (!g_hover.Raised[index]) {
        g_hover.Raised[index] = 1;
        scene.PlaySample(kMarkerRiseSample);
    }
}

// Markers that no longer hover sink a step a frame to their base; back
// there they may rise (and sound) again.
void LowerMarkers(CCampaignMapScene& scene)
{
    for (int32_t marker = 1; marker <= kCampaignMarkers; ++marker) {
        const int32_t index = marker - 1;
        if (g_hover.Hovering[index] || !g_hover.Raised[index])
            continue;
        const int32_t base = scene.BaseHeight(marker);
        const int32_t height = scene.Height(marker);
        // A full step is taken only if it ends above the base. Otherwise the marker is put exactly
        // on the base, so it never sinks below it and Raised can be cleared.
        if (height - kMarkerStep > base) {
            scene.MoveTo(marker, height - kMarkerStep);
        } else {
            scene.MoveTo(marker, base);
            g_hover.Raised[index] = 0;
        }
    }
}

// Looks at the hover marks, not at heights: a marker that is still sinking no longer counts.
bool AnyRaised()
{
    for (int32_t value : g_hover.Hovering) {
        if (value)
            return true;
    }
    return false;
}

// Which levels' paths each current campaign level reveals: the levels the
// completed one opened.
struct RevealGroup {
    int32_t first, last;          // current campaign levels
    int32_t levels[3];            // revealed path levels, 0 unused
};
// Current levels in no group, such as 1 to 5 or 17 to 20, reveal nothing. Level 7 falls in the
// group 7 to 8 and reveals paths 7 and 8.
constexpr RevealGroup kRevealGroups[] = {
    {6, 6, {6, 7, 0}},   {7, 8, {7, 8, 0}},    {9, 9, {9, 0, 0}},    {10, 10, {10, 0, 0}},
    {11, 11, {11, 0, 0}}, {12, 12, {12, 13, 14}}, {13, 15, {13, 14, 15}}, {16, 16, {16, 0, 0}},
    {21, 21, {21, 0, 0}}, {22, 22, {22, 0, 0}},
};

uint32_t Now()
{
    return GetTimerMilliseconds();
}

// Switches between 0 and 1 every kRevealPhaseMs after the reveal's start. The unsigned difference
// stays right when the millisecond timer wraps.
int32_t PhaseAt(uint32_t now)
{
    return int32_t(((now - g_reveal.Start) / kRevealPhaseMs) & 1u);
}

// ---- Flat sprites -----------------------------------------------------------------

struct FlatPlace {
    const char* name;
    int32_t x, y, width, height;
};
// One place per map entry (the 25th empty); each group draws the same place.
constexpr FlatPlace kFlatPlaces[kCampaignMarkers] = {
    {"2Dlevel1", 234, 287, 140, 106}, {"2Dlevel2", 380, 300, 64, 52},   {"2Dlevel3", 450, 330, 64, 52},
    {"2Dlevel4", 500, 380, 64, 52},   {"2Dlevel5", 420, 400, 64, 52},   {"2Dlevel6a", 330, 410, 60, 48},
    {"2Dlevel6b", 250, 420, 60, 48},  {"2Dlevel7", 170, 400, 64, 52},   {"2Dlevel8", 100, 360, 64, 52},
    {"2Dlevel9", 60, 300, 64, 52},    {"2Dlevel10", 80, 230, 64, 52},   {"2Dlevel11a", 150, 190, 56, 46},
    {"2Dlevel11b", 210, 170, 56, 46}, {"2Dlevel11c", 270, 150, 56, 46}, {"2Dlevel12", 330, 190, 64, 52},
    {"2Dlevel13", 400, 200, 64, 52},  {"2Dlevel14", 470, 220, 64, 52},  {"2Dlevel15a", 540, 260, 56, 46},
    {"2Dlevel15b", 560, 180, 56, 46}, {"2Dlevel16", 520, 120, 64, 52},  {"2Dlevel17", 440, 110, 64, 52},
    {"2Dlevel18", 360, 90, 64, 52},   {"2Dlevel19", 280, 80, 64, 52},   {"2Dlevel20", 190, 60, 80, 64},
    {nullptr, 0, 0, 0, 0},            {"2DlevelS1", 20, 40, 32, 30},    {"2DlevelS2", 590, 40, 32, 30},
    {"2DlevelS3", 20, 430, 32, 30},   {"2DlevelS4", 590, 430, 32, 30},  {"2DlevelS5", 466, 43, 32, 30},
};

// The entries point into the names held by the same object, so a copied or moved table would have
// pointers into the old one. Flat() therefore keeps a single static table.
struct FlatTable {
    FlatSpriteEntry entries[kFlatSpriteEntries];
    std::string names[kFlatSpriteEntries];
    FlatTable()
    {
        for (int32_t group = 0; group < kFlatSpriteGroups; ++group) {
            for (int32_t map = 0; map < kCampaignMarkers; ++map) {
                // Groups lie one after another with kCampaignMarkers places each. Map 1 of the
                // first group is "2Dlevel1-1" at index 0; in the second group it is "2Dlevel1-2"
                // at index 30.
                const int32_t index = group * kCampaignMarkers + map;
                const FlatPlace& place = kFlatPlaces[map];
                if (!place.name)
                    continue;
                names[index] = std::string(place.name) + "-" + std::to_string(group + 1);
                entries[index] = FlatSpriteEntry{names[index].c_str(), place.x, place.y, place.width, place.height};
            }
        }
    }
};

const FlatTable& Flat()
{
    static const FlatTable table;
    return table;
}

// Blits an entry's sprite with its colour key (alpha 0) to the locked draw
// surface.
void DrawFlatSprite(int32_t group, int32_t map)
{
    // Group and map both count from 1 here: group 3, map 6 gives 2 * 30 + 5 = 65.
    const int32_t index = (group - 1) * kCampaignMarkers + (map - 1);
    const FlatSpriteEntry& entry = Flat().entries[index];
    const std::vector<uint32_t>& pixels = g_flatArt.Sprites[index];
    // A picture that failed to load has no pixels, so it is skipped here, as is the empty 25th
    // place. The size test also keeps the loops below inside the vector.
    if (!entry.Name || pixels.size() != size_t(entry.Width) * size_t(entry.Height))
        return;
    for (int32_t y = 0; y < entry.Height; ++y) {
        for (int32_t x = 0; x < entry.Width; ++x) {
            const uint32_t pixel = pixels[size_t(y) * size_t(entry.Width) + size_t(x)];
            if (pixel >> 24)
                PlotPixel(entry.X + x, entry.Y + y, pixel, 0);
        }
    }
}

// Levels whose own sprite the path drawing covers this frame (index map - 1).
bool g_covered[kCampaignMarkers] = {};

} // namespace

void SetCampaignMapScene(CCampaignMapScene* scene)
{
    g_scene = scene;
}

CCampaignMapScene* GetCampaignMapScene()
{
    return g_scene;
}

CampaignRevealState& CampaignReveal()
{
    return g_reveal;
}

CampaignHoverState& CampaignHover()
{
    return g_hover;
}

// Clears only the timer and hover records. Markers in the scene stay at their height and lights
// stay as they are.
void ResetCampaignMapState()
{
    g_reveal = CampaignRevealState{};
    g_hover = CampaignHoverState{};
}

// Secret levels have no completed or closed status here: they are available or 0. Numbers outside
// both ranges also give 0, which IsChoosable refuses.
int32_t CampaignMapStatus(int32_t map)
{
    const CPlayerSettings& player = GetSettings().Player;
    if (map >= 1 && map <= kNoLevelMap)
        return player.GetLevelStatus(map);
    if (map > kSecretMapBase && map <= kSecretMapBase + kSecretLevels)
        return player.IsSecretLevelAvailable(map - kSecretMapBase - 1) ? kStatusAvailable : 0;
    return 0;
}

void RefreshCampaignLights()
{
    if (!g_scene)
        return;
    const CPlayerSettings& player = GetSettings().Player;
    for (int32_t map = 1; map <= kNoLevelMap; ++map) {
        const int32_t status = player.GetLevelStatus(map);
        // An available level's own marker stays dark, because its banner blinks for it in the last
        // loop.
        g_scene->SetLight(map, status == kStatusCompleted || status == kStatusClosed ? kLightDim : kLightDark);
    }
    // Secret marker 5 asks the moon (the player settings answer entry 4 so).
    for (int32_t secret = 0; secret < kSecretLevels; ++secret) {
        const int32_t marker = kSecretMapBase + 1 + secret;
        if (player.IsSecretLevelAvailable(secret)) {
            g_scene->SetBlink(marker, 1);
        } else {
            // Blinking is switched off before the steady dim light is set.
            g_scene->SetBlink(marker, 0);
            g_scene->SetLight(marker, kLightDim);
        }
    }
    for (int32_t level = 1; level <= kCampaignBanners; ++level)
        g_scene->SetBlink(BannerOf(level), player.GetLevelStatus(level) == kStatusAvailable ? 1 : 0);
}

void CampaignLightsOff()
{
    if (!g_scene)
        return;
    for (int32_t marker = 1; marker <= kCampaignMarkers; ++marker)
        g_scene->SetLight(marker, kLightDark);
    for (int32_t level = 1; level <= kCampaignBanners; ++level)
        g_scene->SetBlink(BannerOf(level), 0);
}

// State 2 is the one in which OnCampaignMapClick accepts campaign levels. Pending makes
// UpdateCampaignMap darken the paths once when the reveal time is over.
void PrepareCampaignLevel(CFrontEndComponent& frontEnd)
{
    // A new campaign was already reset by its command.
    RefreshCampaignLights();
    frontEnd.FrontEndState = 2;
    g_reveal.Start = Now();
    g_reveal.Phase = 1;
    g_reveal.Pending = 1;
}

std::vector<int32_t> RevealedPathLevels(int32_t campaignLevel)
{
    std::vector<int32_t> levels;
    for (const RevealGroup& group : kRevealGroups) {
        if (campaignLevel < group.first || campaignLevel > group.last)
            continue;
        for (int32_t level : group.levels) {
            if (level)
                levels.push_back(level);
        }
    }
    return levels;
}

// Returns 0 only when the current level reveals no paths, which tells the caller to end the reveal
// early. With paths but no scene it still returns 1.
int32_t LightCampaignPaths(int32_t phase)
{
    const std::vector<int32_t> levels = RevealedPathLevels(GetSettings().Player.LevelNumber);
    if (levels.empty())
        return 0;
    if (g_scene) {
        for (int32_t level : levels)
            g_scene->SetPathLight(level, phase ? kLightFull : kLightDark);
    }
    return 1;
}

void UpdateCampaignMap(CFrontEndComponent& frontEnd)
{
    // The shown flag keeps this to one run per showing, so the flat pictures are not loaded again
    // every frame.
    if (!frontEnd.FrontEndWindowShown) {
        ShowFrontEndWindow(frontEnd, 1, kMapWindow);
        frontEnd.FrontEndWindowShown = 1;
        if (frontEnd.FlatFrontEnd)
            LoadFlatCampaignArt();
    }
    // Cleared every frame, so a click can only choose what the pointer was on at the last update.
    frontEnd.SelectedLevel = 0;
    // Screen pixels (the mask and the pick are in pixels).
    QvPoint pointer;
    GetDisplay().GetMousePosition(pointer.x, pointer.y);
    if (frontEnd.FlatFrontEnd) {
        if (const int32_t level = FlatMaskLevel(pointer.x, pointer.y))
            frontEnd.SelectedLevel = level;
        return;
    }
    const uint32_t now = Now();
    if (g_scene) {
        CCampaignMapScene& scene = *g_scene;
        const int32_t picked = scene.PickMarker(pointer.x, pointer.y);
        // Only a change of target clears the old hover mark and darkens its banner. The old target
        // may be a marker or a banner; both lead to the same level index.
        if (picked != g_hover.Remembered) {
            const int32_t old = g_hover.Remembered;
            if (old >= 1 && old <= kCampaignMarkers) {
                g_hover.Hovering[old - 1] = 0;
                if (old <= kLastCampaignMap)
                    scene.SetLight(BannerOf(old), kLightDark);
            } else if (IsBanner(old)) {
                g_hover.Hovering[BannerLevel(old) - 1] = 0;
                scene.SetLight(old, kLightDark);
            }
            frontEnd.SelectedLevel = 0;
        }
        g_hover.Remembered = picked;
        // The marker that rises: a choosable level's own, or its banner's.
        int32_t rising = 0;
        if (picked >= 1 && picked <= kCampaignMarkers && picked != kNoLevelMap)
            rising = picked;
        else if (IsBanner(picked))
            rising = BannerLevel(picked);
        if (rising && !IsChoosable(CampaignMapStatus(rising)))
            rising = 0;
        // Marked before LowerMarkers runs. When the pointer goes from marker 5 to level 5's
        // banner, the change above has just cleared the mark, and without this line the marker
        // would sink a step first.
        if (rising)
            g_hover.Hovering[rising - 1] = 1;
        // The others sink before it rises.
        LowerMarkers(scene);
        if (rising) {
            frontEnd.SelectedLevel = rising;
            RaiseMarker(scene, rising);
            if (IsBanner(picked))
                scene.SetLight(picked, kLightFull);
            else if (rising <= kLastCampaignMap)
                scene.SetLight(BannerOf(rising), kLightFull);
        }
    }
    // The reveal: newly opened paths blink for 10 s, then the available
    // levels' banners blink while nothing is raised.
    if (now - g_reveal.Start >= kRevealMs) {
        if (g_reveal.Pending) {
            // The paths go dark whichever phase the reveal ended in.
            g_reveal.Phase = 0;
            LightCampaignPaths(0);
            g_reveal.Pending = 0;
        }
        // Banners blink only while no marker is hovered, so this does not overwrite the full light
        // set on a hovered level's banner.
        if (g_scene && !AnyRaised()) {
            const CPlayerSettings& player = GetSettings().Player;
            for (int32_t level = 1; level <= kCampaignBanners; ++level) {
                if (player.GetLevelStatus(level) == kStatusAvailable)
                    g_scene->SetLight(BannerOf(level), g_reveal.Phase ? kLightFull : kLightDark);
            }
        }
    } else if (!LightCampaignPaths(g_reveal.Phase)) {
        // With nothing to reveal, the start is moved back so the elapsed time is already
        // kRevealMs, and the next frame goes straight to the blinking banners.
        g_reveal.Start = now - kRevealMs;
    }
    // Computed last, so the lights set above use the phase from the frame before.
    g_reveal.Phase = PhaseAt(now);
}

// Returns 1 when the briefing path was started and 0 when the map is refused. Map 0, the value for
// no selection, fails the range test.
int32_t SelectCampaignLevel(CFrontEndComponent& frontEnd, int32_t map)
{
    if (map < 1 || map > kSecretMapBase + kSecretLevels)
        return 0;
    CPlayerSettings& player = GetSettings().Player;
    const int32_t status = CampaignMapStatus(map);
    // Secret levels are stored by their own number, so kSecretMapBase + 3 stores 3, and an
    // ordinary level stores 0. This happens before the refusal below, so a refused map within
    // range changes it too.
    player.SetSecretLevelNumber(map > kLastCampaignMap ? map - kSecretMapBase : 0);
    if (map == kNoLevelMap || !IsChoosable(status))
        return 0;
    GetSpeechSystem().Stop(frontEnd.FlatFrontEnd ? 0 : kSpeechFade3D);
    ShowFrontEndWindow(frontEnd, 0, kMapWindow);
    StartCameraPath(frontEnd, kBriefingPath, kBriefingState);
    return 1;
}

void OnCampaignMapClick(CFrontEndComponent& frontEnd)
{
    if (frontEnd.FrontEndState == 2) {
        SelectCampaignLevel(frontEnd, frontEnd.SelectedLevel);
        return;
    }
    if (frontEnd.FrontEndState == kPetDungeonMapState) {
        const int32_t level = frontEnd.SelectedLevel;
        const CPlayerSettings& player = GetSettings().Player;
        // The settings count these levels from 0: level 6 asks for entry 5. Levels outside 1 to 6
        // are ignored.
        if (level >= 1 && level < 7 && player.IsPetDungeonLevelCompleted(level - 1)) {
            ShowFrontEndWindow(frontEnd, 0, kPetDungeonMenuWindow);
            StartCameraPath(frontEnd, kPetDungeonBriefingPath, kPetDungeonBriefingState);
        }
    }
}

// ---- Flat map ----------------------------------------------------------------------

const FlatSpriteEntry* FlatSpriteTable()
{
    return Flat().entries;
}

FlatCampaignArt& FlatCampaignPictures()
{
    return g_flatArt;
}

// Returns the number of sprites loaded; the mask is not counted. A sprite that fails stays empty
// and is not drawn, so one missing picture does not stop the rest.
int32_t LoadFlatCampaignArt()
{
    int32_t loaded = 0;
    for (int32_t i = 0; i < kFlatSpriteEntries; ++i) {
        const FlatSpriteEntry& entry = Flat().entries[i];
        g_flatArt.Sprites[i].clear();
        if (!entry.Name)
            continue;
        g_flatArt.Sprites[i] = LoadArchivePicture(entry.Name, entry.Width, entry.Height).Pixels;
        loaded += g_flatArt.Sprites[i].empty() ? 0 : 1;
    }
    // The mask's grey value is the map number: read in the file's own
    // format (grey arrives as 24-bit RGB), so no colour conversion touches it.
    g_flatArt.Mask.clear();
    QvSurface mask;
    int32_t result = -1;
    CSettings& settings = GetSettings();
    if (LoadArtToBuffer(&result, mask, nullptr, settings.Paths.FrontEndFiles, kFlatMapMaskName,
                        uint32_t(settings.Game.GetArtFileKinds())) == 0 &&
        mask.data && mask.width == kMaskWidth && mask.height == kMaskHeight && mask.BytesPerPixel() >= 1) {
        const uint32_t bytes = mask.BytesPerPixel();
        g_flatArt.Mask.resize(size_t(kMaskWidth) * kMaskHeight);
        for (int32_t y = 0; y < kMaskHeight; ++y) {
            // Rows are found by the surface's pitch, which may be larger than width times pixel
            // size.
            const uint8_t* row = mask.data + int64_t(y) * mask.pitch;
            for (int32_t x = 0; x < kMaskWidth; ++x)
                g_flatArt.Mask[size_t(y) * kMaskWidth + size_t(x)] = row[size_t(x) * bytes];
        }
    }
    mask.Free();
    return loaded;
}

void FreeFlatCampaignArt()
{
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    for (std::vector<uint32_t>& sprite : g_flatArt.Sprites)
        std::vector<uint32_t>().swap(sprite);
    std::vector<uint8_t>().swap(g_flatArt.Mask);
}

// Gives 0, no level, outside the 640 by 480 mask or while no mask is loaded.
int32_t FlatMaskLevel(int32_t x, int32_t y)
{
    if (g_flatArt.Mask.size() != size_t(kMaskWidth) * kMaskHeight || x < 0 || y < 0 || x >= kMaskWidth ||
        y >= kMaskHeight)
        return 0;
    return g_flatArt.Mask[size_t(y) * kMaskWidth + size_t(x)];
}

// Draws the revealed levels in group 3 or group 1 by phase, and marks them covered so that
// DrawFlatCampaignMap does not draw over them in the same frame.
int32_t DrawFlatPaths(int32_t phase)
{
    const std::vector<int32_t> levels = RevealedPathLevels(GetSettings().Player.LevelNumber);
    for (int32_t level : levels) {
        DrawFlatSprite(phase ? 3 : 1, level);
        g_covered[level - 1] = true;
    }
    return levels.empty() ? 0 : 1;
}

void DrawFlatCampaignMap(CButton* gadget, void* owner)
{
    if (!gadget || !owner)
        return;
    const CFrontEndComponent& frontEnd = *static_cast<const CFrontEndComponent*>(owner);
    if (!frontEnd.FlatFrontEnd)
        return;
    for (bool& covered : g_covered)
        covered = false;
    const uint32_t now = Now();
    const int32_t phase = PhaseAt(now);
    bool revealing = now - g_reveal.Start < kFlatRevealMs;
    if (revealing && !DrawFlatPaths(phase)) {
        // No paths to show: the start is moved back past the flat reveal time, and clearing the
        // flag lets the available levels be drawn in this same frame.
        g_reveal.Start = now - kFlatRevealMs;
        revealing = false;
    }
    const CPlayerSettings& player = GetSettings().Player;
    // Goes downwards, so where places overlap the lower map number is drawn last and lies on top.
    for (int32_t map = kNoLevelMap; map >= 1; --map) {
        if (map == kNoLevelMap || g_covered[map - 1])
            continue;
        const int32_t status = player.GetLevelStatus(map);
        if (status == kStatusCompleted || status == kStatusClosed) {
            DrawFlatSprite(2, map);
        } else if (status == kStatusAvailable) {
            // During the reveal, available levels outside the revealed paths are not drawn.
            // Afterwards the level under the pointer uses group 4 and the others switch between
            // groups 3 and 1.
            if (!revealing)
                DrawFlatSprite(frontEnd.SelectedLevel == map ? 4 : phase ? 3 : 1, map);
        } else {
            DrawFlatSprite(1, map);
        }
    }
    // Secret levels 1-4 while available; the fifth near new moon (the
    // player settings answer its entry by the moon).
    for (int32_t secret = 0; secret < kSecretLevels; ++secret) {
        const int32_t map = kSecretMapBase + 1 + secret;
        if (player.IsSecretLevelAvailable(secret))
            DrawFlatSprite(frontEnd.SelectedLevel == map ? 4 : phase ? 3 : 1, map);
    }
}

namespace frontend_screens {

// The leading :: in the body is needed: without it the call would find this function itself and
// recurse without end. The same holds for UpdateCampaignMap below.
void PrepareCampaignLevel(CFrontEndComponent& frontEnd)
{
    ::PrepareCampaignLevel(frontEnd);
}

void UpdateCampaignMap(CFrontEndComponent& frontEnd)
{
    ::UpdateCampaignMap(frontEnd);
}

void CampaignMapClick(CFrontEndComponent& frontEnd)
{
    OnCampaignMapClick(frontEnd);
}

} // namespace frontend_screens
