#pragma once
// Loading screens: while a level or a saved game loads, the world shows a
// full-screen picture with a progress bar drawn straight into the display
// from the loading callback; in a multiplayer game one bar per player,
// fed by the other machines' loading stages (0 to 33).
//
// The picture comes from the image loaders (LoadArtToSurface over the
// front-end files) unless a test installs another loader; a picture that
// cannot be had leaves the screen as it is. The network session is reached
// through what its subsystem installs: the players present (at most 8, with
// names), the loading stage the turn source holds for each, and the
// periodic message that sends this machine's stage. Without one a
// multiplayer load shows no bars.
#include <cstdint>
#include <string>
#include <vector>

struct QvScreenSurface;

inline constexpr int32_t kLoadingStageCount = 33;        // a bar is full at stage 33
inline constexpr int32_t kLoadingSessionMaxPlayers = 8;
inline constexpr int32_t kLoadingProgressMessage = 1;    // the timed message's kind
inline constexpr int32_t kLoadingProgressInterval = 800; // ms between two progress messages
inline constexpr int32_t kLoadingStageValue = 0;         // the player value that carries the stage
// The bar's colour, 0xAARRGGBB: red 255, green 110, blue 0.
inline constexpr uint32_t kLoadingBarColour = 0xFFFF6E00u;

// Loads the art file of that name (without extension; the file kinds pick
// the extensions tried) into the surface, created at the image's size. 0
// on success, -1 when the picture cannot be had.
using LoadingPictureLoader = int32_t (*)(QvScreenSurface& surface, const char* name, int32_t fileKinds);
// Null turns pictures off; the default is LoadArtToSurface over the
// front-end files.
void SetLoadingPictureLoader(LoadingPictureLoader loader);
LoadingPictureLoader GetLoadingPictureLoader();

class CLoadingSession {
public:
    virtual ~CLoadingSession() = default;
    // The names of the players present, in session order (at most 8); 0
    // when there is no session.
    virtual int32_t GetPlayerList(std::vector<std::u16string>& names) = 0;
    // The loading stage last received from player index (any value; the
    // world clamps it to 0..33).
    virtual int32_t GetLoadingStage(int32_t index) = 0;
    // The turn source's periodic messages (kind, player value index,
    // interval ms).
    virtual void AddTimedMessage(int32_t kind, int32_t valueIndex, int32_t interval) = 0;
    virtual void RemoveTimedMessage(int32_t kind, int32_t valueIndex, int32_t interval) = 0;
};
// The session of the running multiplayer game, or null.
void SetLoadingSession(CLoadingSession* session);
CLoadingSession* GetLoadingSession();

// The picture's name for a display size: "LoadingScreen\LoadingScreen%dx%d",
// "M-" before the file name in a multiplayer game (mode 3), the folder
// "LoadingScreen-Japanese\" for language 17.
std::string LoadingPictureName(int32_t width, int32_t height, int32_t gameMode, int32_t language);

// The single-player bar at a stage on a width x height display: left, top,
// right and bottom (right and bottom exclusive; an empty bar has right =
// left).
struct LoadingBarRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
};
LoadingBarRect SinglePlayerLoadingBar(int32_t width, int32_t height, int32_t stage);
// Player index's full bar in the multiplayer list.
LoadingBarRect PlayerLoadingBar(int32_t width, int32_t height, int32_t index);
// The colour of bar i: player number i + 3's shade 0; numbers past the
// table (i of 5 or more) take player 1's.
uint32_t PlayerLoadingBarColour(int32_t index);
