#pragma once
// Movies, the cut-scene list (window 5), the idle attract and the closing
// texts of finished campaign levels. The movie play call only records the
// names it is handed: this system plays no movie files.
#include <cstdint>
#include <string>
#include <vector>

struct ArgbPicture;
class CButton;
class CFrontEndComponent;

inline constexpr int32_t kMovieEntries = 22;
inline constexpr int32_t kMovieRows = 5;
// The list's slider covers every first row that still shows entry 21.
inline constexpr int32_t kMovieSliderMaximum = kMovieEntries - kMovieRows;
// Milliseconds without pointer movement or input before the attract runs.
inline constexpr uint32_t kIdleAttractMs = 180000;
// The closing speech's longest wait, in ms.
inline constexpr uint32_t kClosingSpeechLimitMs = 60000;
// The movie list window and its gadgets.
inline constexpr int32_t kMovieWindow = 5;
inline constexpr int32_t kMovieSlider = 52;
inline constexpr int32_t kMovieFirstButton = 53;
inline constexpr int32_t kMovieFirstText = 59;
// Arg3 of a movie text box: 4 draws the entry's text, 5 nothing.
inline constexpr int32_t kMovieTextShown = 4, kMovieTextNone = 5;

struct MovieEntry {
    uint8_t Kind = 0;           // 0 intro, 20 outro, else a level's cut scene
    int32_t TextId = 0;         // 77 and 2843 main texts, else level message texts
    int32_t Available = 0;
};

// The 22 entries with their availability as last computed.
MovieEntry* MovieList();
// The names handed to PlayMovie since the last clear, and the last name
// built for a cut scene (whether or not it was handed on).
std::vector<std::string>& PlayedMovies();
std::string& LastBuiltMovieName();

// Records a movie file name.
void PlayMovie(const char* fileName);
// "<movie folder>\MarlpikeIntro.tgq" and "<movie folder>\Intro.tgq".
void PlayMakerIntro();
void PlayGameIntro();
// The idle attract, once a frame: the maker's and the game's intro in turn
// after 180 s without pointer movement or input, except on the connection,
// lobby and message windows.
void UpdateIdleAttract(CFrontEndComponent& frontEnd);
// Restarts the attract's state (its toggle and saved pointer).
void ResetIdleAttract();

// Availability from the campaign's completed levels and the language.
void ComputeMovieAvailability();
// The thumbnail picture name of an entry by its availability.
std::string MovieThumbnailName(int32_t entry);
// Loads the 22 thumbnails from the front-end archive (one left empty when
// its picture is missing).
void LoadMovieThumbnails();
const ArgbPicture& MovieThumbnail(int32_t entry);
// The hover frame, loaded with the list.
const ArgbPicture& MovieHighlight();
void SetUpMovieList(CFrontEndComponent& frontEnd);
void ShowMovieRows(CFrontEndComponent& frontEnd, int32_t first);
// Callbacks of window 5.
void OnMovieScroll(CButton* gadget, void* owner);
void OnMovieButton(CFrontEndComponent& frontEnd, int32_t entry);
void DrawMovieThumbnail(CButton* gadget, void* owner);
void DrawMovieText(CButton* gadget, void* owner);

// The closing's kind of a campaign map number (0 none).
int32_t GetCampaignMovieKind(int32_t mapNumber);
// After a completed campaign level: the closing text and speech, then the
// cut scene's name.
void ShowLevelClosing(CFrontEndComponent& frontEnd, int32_t kind);
