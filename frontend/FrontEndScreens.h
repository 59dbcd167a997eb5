#pragma once
// The operations of the front end's screens that the window table, the
// navigation and the commands call: art and backgrounds, lists, the
// campaign map, briefings, results, movies, credits, high scores, option
// screens, the lobby and the connection screens. Each group's own header
// holds the rest of its operations (FrontEndArt.h, FrontEndInput.h,
// MenuRenderers.h, LevelSelection.h, LevelBriefing.h, LevelResults.h,
// Movies.h, CampaignMap.h, HighScores.h, Credits.h, OptionScreens.h,
// ConnectionScreens.h, Availability.h, Lobby.h, LobbyPlayerList.h).
#include <cstdint>

class CButton;
class CFrontEndComponent;
class CListBox;
class CWindow;

// List boxes of the table: the load screen's saved games (72) and the
// input method's candidates (window 47); no rows yet for the others.
int32_t FrontEndListCount(CListBox* list, void* owner);
const char16_t* FrontEndListItemText(CListBox* list, int32_t row, void* owner);
// A list's release: its row (counted from the first row its bar shows)
// becomes the front end's selected row, and the selected saved game on the
// load screen.
void FrontEndListSelect(int32_t row, int32_t zero, void* owner);
// The movie list's buttons (Value1 0-4).
void FrontEndPlayMovieButton(int32_t index, int32_t zero, void* owner);
// The connection windows' per-frame lobby update.
int32_t FrontEndLobbyFrame(CWindow* window, int32_t zero, void* owner);

namespace frontend_screens {
// Art, text styles, backgrounds, title screen.
void LoadArt(CFrontEndComponent& frontEnd);
void FreeArt(CFrontEndComponent& frontEnd);
void SetTextStyles(CFrontEndComponent& frontEnd);
void ShowTitleScreen(CFrontEndComponent& frontEnd);
// Campaign map, briefings, results, closing texts.
void PrepareCampaignLevel(CFrontEndComponent& frontEnd);
void UpdateCampaignMap(CFrontEndComponent& frontEnd);
// A left click while the campaign map shows (the mouse hook calls it).
void CampaignMapClick(CFrontEndComponent& frontEnd);
void ShowBriefing(CFrontEndComponent& frontEnd, int32_t petDungeon);
void ShowResult(CFrontEndComponent& frontEnd, int32_t kind);
void ShowLevelClosingText(CFrontEndComponent& frontEnd, int32_t level);
void SetResultScrollRange(CFrontEndComponent& frontEnd);
// The input method's candidate window (47), once a frame: shown below the
// active text input (above it from virtual y 800) while the input method
// offers candidates, hidden when it offers none or no entry runs.
void PlaceCandidateWindow(CFrontEndComponent& frontEnd);
// Draws the candidate rows over window 47 on black, the selected one red
// (MenuRenderers.cpp).
void DrawCandidateList(CFrontEndComponent& frontEnd);
// Lists and levels.
void BuildLevelLists(CFrontEndComponent& frontEnd);
void FreeLevelLists(CFrontEndComponent& frontEnd);
void RefreshSavedGameList(CFrontEndComponent& frontEnd);
// Movies, credits, high scores.
void FillMovieList(CFrontEndComponent& frontEnd);
void FreeMovieThumbnails(CFrontEndComponent& frontEnd);
void PlayMovie(CFrontEndComponent& frontEnd, const char* name);
// The idle attract's step of UpdateIdle, before the state machine.
void UpdateIdleMovies(CFrontEndComponent& frontEnd);
void RestartCredits(CFrontEndComponent& frontEnd);
// The high-score table and its screen are in HighScores.h; these hand on.
void LoadHighScores(CFrontEndComponent& frontEnd);
// Command 104: stores the typed name and saves the table.
void EndHighScoreEntry(CFrontEndComponent& frontEnd);
// 1 when the level's rating enters the high-score table (name entry starts).
int32_t StartHighScoreEntry(CFrontEndComponent& frontEnd, int32_t level);
// Option screens.
void PrepareSoundOptions(CFrontEndComponent& frontEnd);
void RestoreSoundOptions(CFrontEndComponent& frontEnd);
void PrepareGraphicsOptions(CFrontEndComponent& frontEnd);
void ApplyGraphicsOptions(CFrontEndComponent& frontEnd);
void PrepareControlOptions(CFrontEndComponent& frontEnd);
void RestoreControlOptions(CFrontEndComponent& frontEnd);
void ApplyControlOptions(CFrontEndComponent& frontEnd);
// Lobby, connection screens, address book (its three in AddressBook.cpp).
void ResetSessionList(CFrontEndComponent& frontEnd);
void FreeSessionTexts(CFrontEndComponent& frontEnd);
void PrepareSkirmishSetup(CFrontEndComponent& frontEnd);
void ResetLobby(CFrontEndComponent& frontEnd);
void AnnounceLevel(CFrontEndComponent& frontEnd);
// Command 90: the skirmish set-up's slots into the game settings (world
// player 3 + position: the local player, then the computer players).
void WriteSkirmishSlots(CFrontEndComponent& frontEnd);
void ReadAddressBook(CFrontEndComponent& frontEnd);
void SaveAddressBook(CFrontEndComponent& frontEnd);
void FillAddressBookInputs(CFrontEndComponent& frontEnd);
// 1 when done.
int32_t OpenNetworkService(CFrontEndComponent& frontEnd);
int32_t HostSession(CFrontEndComponent& frontEnd, int32_t screen);
int32_t JoinSession(CFrontEndComponent& frontEnd, int32_t screen);
void StartPetDungeonLevel(CFrontEndComponent& frontEnd);
} // namespace frontend_screens
