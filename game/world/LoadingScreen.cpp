/*
 * Shows loading progress by painting a picture and then bars over it, straight into the display
 * and outside the normal frame drawing. StartLoadingProgress records the world in a file-level
 * pointer and installs a loading callback; the static callbacks find the world through that
 * pointer until EndLoadingProgress clears it. Single-player bars come from the stage passed to the
 * callback, while multiplayer bars come from the stages the session holds. The multiplayer list
 * lives in two raw buffers, names and rectangles, which are built and freed together and read in
 * the same order.
 */
#include "game/world/LoadingScreen.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "game/loop/CommunicationInterface.h"
#include "game/loop/GameManager.h"
#include "game/world/World.h"
#include "library/Display.h"
#include "library/Settings.h"
#include "library/TextConvert.h"
#include "library/gfx/Draw.h"
#include "library/gfx/Font.h"
#include "library/gfx/ScreenSurface.h"
#include "library/gfx/TextRender.h"
#include "library/image/GraphicFileLoader.h"
#include "platform/Sleep.h"

namespace {

constexpr int32_t kJapaneseLanguage = 17;
constexpr int32_t kMultiplayerMode = 3;
constexpr int32_t kFrontEndSceneMode = 5;
constexpr int32_t kNameTextBytes = 512;

// The default picture loader: the art loader over the front-end files.
int32_t LoadFrontEndPicture(QvScreenSurface& surface, const char* name, int32_t fileKinds)
{
    int32_t result = -1;
    return LoadArtToSurface(&result, surface, GetSettings().Paths.FrontEndFiles, name, uint32_t(fileKinds));
}

LoadingPictureLoader g_pictureLoader = LoadFrontEndPicture;
CLoadingSession* g_session = nullptr;
// The world whose loading callback is installed: the callbacks' 32-bit user
// value cannot carry a pointer.
CWorld* g_loadingWorld = nullptr;

int32_t DisplayWidth()
{
    return GetDisplay().CurrentMode().width;
}

int32_t DisplayHeight()
{
    return GetDisplay().CurrentMode().height;
}

int32_t GameMode()
{
    return GetSettings().Game.GameMode;
}

CCommunicationInterface* TurnSourceOf(const CWorld* world)
{
    return world->GameManager ? world->GameManager->TurnSource : nullptr;
}

// Draws a filled rectangle into the locked draw surface.
void FillBar(const LoadingBarRect& bar, uint32_t colour)
{
    // An empty bar is normal: at stage 0 the right edge equals the left, so nothing is drawn.
    if (bar.Right <= bar.Left || bar.Bottom <= bar.Top)
        return;
    QvRect rect;
    rect.left = bar.Left;
    rect.top = bar.Top;
    rect.right = bar.Right;
    rect.bottom = bar.Bottom;
    DrawRect(&rect, colour, 0);
}

// Locks the display's draw surface as the drawing target; false when it
// cannot be had.
bool BeginDraw()
{
    CDisplay& display = GetDisplay();
    if (!display.IsOpen() || !display.LockScreen())
        return false;
    QvScreenSurface* surface = display.GetDrawSurface();
    // The lock is already held here, so it is given back before failing. Callers call EndDraw only
    // after a true result.
    if (!surface) {
        display.UnlockScreen();
        return false;
    }
    SetDrawScreenSurface(surface);
    return true;
}

// Undoes a successful BeginDraw: the drawing target is cleared before the surface is unlocked, so
// no later drawing goes to an unlocked surface, and the swap comes last.
void EndDraw()
{
    SetDrawScreenSurface(nullptr);
    GetDisplay().UnlockScreen();
    GetDisplay().SwapScreen();
}

} // namespace

void SetLoadingPictureLoader(LoadingPictureLoader loader)
{
    g_pictureLoader = loader;
}

LoadingPictureLoader GetLoadingPictureLoader()
{
    return g_pictureLoader;
}

// The session is kept as a plain pointer and never deleted here. Its owner must set null or
// another session before destroying it, as the drawing and the start and end of progress call
// through it.
void SetLoadingSession(CLoadingSession* session)
{
    g_session = session;
}

CLoadingSession* GetLoadingSession()
{
    return g_session;
}

// For example, 1024 x 768 in mode 3 with language 17 gives
// "LoadingScreen-Japanese\M-LoadingScreen1024x768".
std::string LoadingPictureName(int32_t width, int32_t height, int32_t gameMode, int32_t language)
{
    const char* folder = language == kJapaneseLanguage ? "LoadingScreen-Japanese\\" : "LoadingScreen\\";
    const char* prefix = gameMode == kMultiplayerMode ? "M-" : "";
    char name[128];
    std::snprintf(name, sizeof name, "%s%sLoadingScreen%dx%d", folder, prefix, width, height);
    return name;
}

// Positions are laid out for 640 x 480 and scaled, multiplying before dividing to keep precision.
// The value named full is the right edge at the last stage, not a width. At 1024 wide the left is
// 36 and full is 300, so stage 11 ends at 36 + 264 x 11 / 33 = 124.
LoadingBarRect SinglePlayerLoadingBar(int32_t width, int32_t height, int32_t stage)
{
    LoadingBarRect bar;
    bar.Left = 23 * width / 640;
    bar.Top = 445 * height / 480;
    bar.Bottom = 457 * height / 480;
    const int32_t full = 188 * width / 640;
    bar.Right = bar.Left + (full - bar.Left) * std::clamp(stage, 0, kLoadingStageCount) / kLoadingStageCount;
    return bar;
}

LoadingBarRect PlayerLoadingBar(int32_t width, int32_t height, int32_t index)
{
    LoadingBarRect bar;
    bar.Left = 23 * width / 640;
    bar.Right = 188 * width / 640;
    // The row step is rounded down before it is multiplied, which keeps the rows evenly spaced. At
    // a height of 768 the step is 44 and the first top 577, so index 2 starts at 665.
    bar.Top = 361 * height / 480 + index * (28 * height / 480);
    bar.Bottom = 373 * height / 480 + index * (28 * height / 480);
    return bar;
}

uint32_t PlayerLoadingBarColour(int32_t index)
{
    const int32_t number = index + 3;
    if (number < 0 || number > 7)
        return PlayerColours[1][0];
    return PlayerColours[number][0];
}

// ---- The picture ----------------------------------------------------------------

void CWorld::ShowLoadingScreen()
{
    // A picture still held is released first, since the loader creates the surface anew.
    FreeLoadingScreen();
    if (!g_pictureLoader)
        return;
    CSettings& settings = GetSettings();
    const std::string name =
        LoadingPictureName(DisplayWidth(), DisplayHeight(), settings.Game.GameMode, settings.Player.Language);
    // On failure the loaded flag stays 0, so a following FreeLoadingScreen does nothing.
    if (g_pictureLoader(LoadingScreenPicture, name.c_str(), settings.Game.GetArtFileKinds()) != 0)
        return;
    LoadingScreenLoaded = 1;
    CDisplay& display = GetDisplay();
    // The draw surface gets the picture so that the bars drawn next lie over it; the primary
    // surface gets it too, so it does not wait for a swap.
    if (QvScreenSurface* draw = display.GetDrawSurface())
        BlitScreenSurface(*draw, 0, 0, LoadingScreenPicture, nullptr, 0);
    if (QvScreenSurface* front = display.GetPrimarySurface())
        BlitScreenSurface(*front, 0, 0, LoadingScreenPicture, nullptr, 0);
}

void CWorld::FreeLoadingScreen()
{
    if (!LoadingScreenLoaded)
        return;
    if (LoadingScreenPicture.surface)
        ReleaseScreenSurface(LoadingScreenPicture);
    LoadingScreenPicture.surface = nullptr;
    LoadingScreenLoaded = 0;
}

// ---- Progress ---------------------------------------------------------------------

int32_t CWorld::SinglePlayerLoadingCallback(int32_t stage, int32_t value, int32_t)
{
    if (value == 0 || !g_loadingWorld)
        return 0;
    // The picture is loaded, painted and released at each reported stage, so no surface is held
    // between callbacks and the bar is drawn whole each time.
    g_loadingWorld->ShowLoadingScreen();
    g_loadingWorld->FreeLoadingScreen();
    if (!BeginDraw())
        return 0;
    FillBar(SinglePlayerLoadingBar(DisplayWidth(), DisplayHeight(), stage), kLoadingBarColour);
    EndDraw();
    return 0;
}

int32_t CWorld::MultiplayerLoadingCallback(int32_t stage, int32_t value, int32_t)
{
    CWorld* world = g_loadingWorld;
    if (value == 0 || !world)
        return 0;
    // Player value 0 is the loading stage; every machine, this one too,
    // takes it from the message.
    if (CCommunicationInterface* source = TurnSourceOf(world))
        source->SendValue31(kLoadingStageValue, stage);
    world->ShowLoadingScreen();
    world->FreeLoadingScreen();
    world->DrawPlayersLoadingProgress();
    return 0;
}

// Redraws the bars alone, without the picture; WaitForPlayersToLoad installs it for the time it
// waits.
int32_t CWorld::RedrawPlayersLoadingCallback(int32_t)
{
    if (g_loadingWorld)
        g_loadingWorld->DrawPlayersLoadingProgress();
    return 0;
}

void CWorld::StartLoadingProgress()
{
    g_loadingWorld = this;
    if (GameMode() != kMultiplayerMode) {
        SetLoadingCallback(&CWorld::SinglePlayerLoadingCallback, 0);
        return;
    }
    // Without a player list no loading callback is installed, but the timed message below is still
    // added when there is a session.
    if (BuildLoadingPlayerList()) {
        SetLoadingCallback(&CWorld::MultiplayerLoadingCallback, 0);
        MultiplayerLoading = 1;
        DrawPlayersLoadingProgress();
    }
    if (g_session)
        g_session->AddTimedMessage(kLoadingProgressMessage, 0, kLoadingProgressInterval);
}

// Nulling the buffers makes a later DrawPlayersLoadingProgress return at once. The timed message
// is removed with the same three values it was added with.
void CWorld::EndLoadingProgress()
{
    for (void*& buffer : LoadingBuffers) {
        ::operator delete(buffer);
        buffer = nullptr;
    }
    LoadingScreenCount = 0;
    ClearLoadingCallback();
    MultiplayerLoading = 0;
    if (GameMode() == kMultiplayerMode && g_session)
        g_session->RemoveTimedMessage(kLoadingProgressMessage, 0, kLoadingProgressInterval);
    // Another world may have started its own progress since; its pointer is left alone.
    if (g_loadingWorld == this)
        g_loadingWorld = nullptr;
}

void CWorld::RedrawLoadingProgress()
{
    if (GameMode() == kMultiplayerMode && BuildLoadingPlayerList())
        DrawPlayersLoadingProgress();
}

// Returns 1 with both buffers set, or 0 with both null and a count of 0. The old list is freed
// first, so calling it again is fine and picks up the current players and display size.
int32_t CWorld::BuildLoadingPlayerList()
{
    for (void*& buffer : LoadingBuffers) {
        ::operator delete(buffer);
        buffer = nullptr;
    }
    LoadingScreenCount = 0;
    std::vector<std::u16string> names;
    if (!g_session || !g_session->GetPlayerList(names))
        return 0;
    if (names.size() > size_t(kLoadingSessionMaxPlayers))
        names.resize(kLoadingSessionMaxPlayers);
    // The names one after another, each ended by a zero character.
    size_t characters = 0;
    for (const std::u16string& name : names)
        characters += name.size() + 1;
    // At least one character is allocated, so an empty list still succeeds; drawing then stops on
    // the count of 0.
    char16_t* text = static_cast<char16_t*>(::operator new(std::max<size_t>(characters, 1) * sizeof(char16_t),
                                                           std::nothrow));
    if (!text)
        return 0;
    size_t at = 0;
    for (const std::u16string& name : names) {
        std::copy(name.begin(), name.end(), text + at);
        at += name.size();
        text[at++] = 0;
    }
    // 16 bytes a player: four 32-bit values, left, top, right and bottom.
    int32_t* rects = static_cast<int32_t*>(::operator new(std::max<size_t>(names.size(), 1) * 16, std::nothrow));
    if (!rects) {
        ::operator delete(text);
        return 0;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        const LoadingBarRect bar = PlayerLoadingBar(DisplayWidth(), DisplayHeight(), int32_t(i));
        rects[4 * i + 0] = bar.Left;
        rects[4 * i + 1] = bar.Top;
        rects[4 * i + 2] = bar.Right;
        rects[4 * i + 3] = bar.Bottom;
    }
    // The members are set only once both allocations have succeeded, so a half-built list is never
    // seen.
    LoadingBuffers[0] = text;
    LoadingBuffers[1] = rects;
    LoadingScreenCount = int32_t(names.size());
    return 1;
}

void CWorld::DrawPlayersLoadingProgress()
{
    if (!LoadingBuffers[0] || !LoadingBuffers[1] || LoadingScreenCount <= 0)
        return;
    if (!BeginDraw())
        return;
    const char16_t* name = static_cast<const char16_t*>(LoadingBuffers[0]);
    const int32_t* rects = static_cast<const int32_t*>(LoadingBuffers[1]);
    const int32_t right = GameMode() == kFrontEndSceneMode ? 640 : DisplayWidth();
    QvFont* font = GetScaledFont(0);
    for (int32_t i = 0; i < LoadingScreenCount; ++i) {
        LoadingBarRect bar{rects[4 * i], rects[4 * i + 1], rects[4 * i + 2], rects[4 * i + 3]};
        // A peer's stage comes over the network: kept to 0..33.
        const int32_t stage = std::clamp(g_session ? g_session->GetLoadingStage(i) : 0, 0, kLoadingStageCount);
        LoadingBarRect filled = bar;
        // With a bar from 23 to 188, stage 11 fills to 23 + 165 x 11 / 33 = 78.
        filled.Right = bar.Left + (bar.Right - bar.Left) * stage / kLoadingStageCount;
        FillBar(filled, PlayerLoadingBarColour(i));
        char text[kNameTextBytes];
        // A name that cannot be converted, or a missing font, costs only the text; the bar is
        // already drawn.
        if (font && WideToNarrow(name, text, kNameTextBytes)) {
            QvTextRenderer renderer;
            renderer.SetHorizontalAlignment(0);
            renderer.SetVerticalAlignment(2);
            QvRect rect;
            // Placed from the full bar's right edge, not the filled part's, so the name stays
            // still as the bar grows.
            rect.left = bar.Right + 10;
            rect.top = bar.Top;
            rect.right = right;
            rect.bottom = bar.Bottom;
            renderer.DrawTextInRect(rect, text, *font, nullptr);
        }
        // Steps past this name and its zero to the next one. It must run even when the name was
        // not drawn, or later names would stand beside the wrong bars.
        while (*name)
            ++name;
        ++name;
    }
    EndDraw();
}

// Answers 1 outside multiplayer or without a turn source, otherwise whatever WaitForPlayers
// returned.
int32_t CWorld::WaitForPlayersToLoad()
{
    if (GameMode() != kMultiplayerMode)
        return 1;
    // The picture must be painted before StartLoadingProgress, which draws the first bars over it.
    ShowLoadingScreen();
    FreeLoadingScreen();
    StartLoadingProgress();
    g_loadingWorld = this;
    int32_t answer = 1;
    if (CCommunicationInterface* source = TurnSourceOf(this)) {
        source->SetProgressCallback(&CWorld::RedrawPlayersLoadingCallback, 0);
        answer = source->WaitForPlayers((Status & kWorldReadingSavedGame) ? 2 : 1);
        source->SetProgressCallback(nullptr, 0);
    }
    // The last progress messages reach the other machines before the
    // game starts.
    platform::SleepMilliseconds(1000);
    // Comes after the pause because it removes the timed message that sends this machine's stage.
    EndLoadingProgress();
    return answer;
}
