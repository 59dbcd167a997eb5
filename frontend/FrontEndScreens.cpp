#include "frontend/FrontEndScreens.h"

#include "frontend/FrontEndComponent.h"
#include "game/gui/ListBox.h"

int32_t FrontEndListCount(CListBox*, void*)
{
    return 0;
}

const char16_t* FrontEndListItemText(CListBox*, int32_t, void*)
{
    return nullptr;
}

void FrontEndListSelect(int32_t row, int32_t, void* owner)
{
    if (owner)
        static_cast<CFrontEndComponent*>(owner)->SelectedRow = row;
}

void FrontEndPlayMovieButton(int32_t, int32_t, void*) {}

int32_t FrontEndLobbyFrame(CWindow*, int32_t, void*)
{
    return 0;
}

namespace frontend_screens {

void LoadArt(CFrontEndComponent&) {}
void FreeArt(CFrontEndComponent&) {}
void SetTextStyles(CFrontEndComponent&) {}
void ShowTitleScreen(CFrontEndComponent&) {}
void PrepareCampaignLevel(CFrontEndComponent&) {}
void UpdateCampaignMap(CFrontEndComponent&) {}
void ShowBriefing(CFrontEndComponent&, int32_t) {}
void ShowResult(CFrontEndComponent&, int32_t) {}
void ShowLevelClosingText(CFrontEndComponent&, int32_t) {}
void SetResultScrollRange(CFrontEndComponent&) {}
void BuildLevelLists(CFrontEndComponent&) {}
void FreeLevelLists(CFrontEndComponent&) {}
void RefreshSavedGameList(CFrontEndComponent&) {}
void FillMovieList(CFrontEndComponent&) {}
void FreeMovieThumbnails(CFrontEndComponent&) {}
void PlayMovie(CFrontEndComponent&, const char*) {}
void RestartCredits(CFrontEndComponent&) {}
void LoadHighScores(CFrontEndComponent&) {}
void EndHighScoreEntry(CFrontEndComponent&) {}
int32_t StartHighScoreEntry(CFrontEndComponent&, int32_t)
{
    return 0;
}
void PrepareSoundOptions(CFrontEndComponent&) {}
void RestoreSoundOptions(CFrontEndComponent&) {}
void PrepareGraphicsOptions(CFrontEndComponent&) {}
void ApplyGraphicsOptions(CFrontEndComponent&) {}
void PrepareControlOptions(CFrontEndComponent&) {}
void RestoreControlOptions(CFrontEndComponent&) {}
void ApplyControlOptions(CFrontEndComponent&) {}
void ResetSessionList(CFrontEndComponent&) {}
void FreeSessionTexts(CFrontEndComponent&) {}
void PrepareSkirmishSetup(CFrontEndComponent&) {}
void ResetLobby(CFrontEndComponent&) {}
void AnnounceLevel(CFrontEndComponent&) {}
void ReadAddressBook(CFrontEndComponent&) {}
void SaveAddressBook(CFrontEndComponent&) {}
void FillAddressBookInputs(CFrontEndComponent&) {}
int32_t OpenNetworkService(CFrontEndComponent&)
{
    return 0;
}
int32_t HostSession(CFrontEndComponent&, int32_t)
{
    return 0;
}
int32_t JoinSession(CFrontEndComponent&, int32_t)
{
    return 0;
}
void StartPetDungeonLevel(CFrontEndComponent&) {}

} // namespace frontend_screens
