#pragma once
// The briefing of a campaign or pet-dungeon level (window 7): preparing it
// fixes the level to start (its name into the Game settings, the game mode
// set), reads the level's header for its speeches and text tables, loads
// its two pictures and shows the window.
#include <cstdint>
#include <string>

class CButton;
class CFrontEndComponent;

inline constexpr int32_t kBriefingCampaign = 0;
inline constexpr int32_t kBriefingPetDungeon = 1;

// What the front end keeps of the selected level's header.
struct LevelHeader {
    // Speech sample ids of the mentor's bank; 0 none.
    int32_t BriefingSpeech = 0, WinSpeech = 0, LoseSpeech = 0, MapSpeech1 = 0, MapSpeech2 = 0;
    uint16_t Flags = 0;         // the level-information flags word
    int32_t LevelNumber = 0;    // of the level's message and information text tables
};
LevelHeader& GetLevelHeader();
// Bits 5 and 6 of the flags: the title is the level's second line alone.
bool IsLevelNameOnly();
// Bits 10 and 11: the title is the selected list level's name.
bool IsLevelListNamed();

// kind 0 the campaign level SelectedLevel (1 to 30), kind 1 the typed
// pet-dungeon level or "mpd<SelectedLevel>". 0 when nothing is started
// (the campaign's "null" entry, a number outside 1 to 30, a typed name that
// is no catalogue map).
int32_t StartLevelBriefing(CFrontEndComponent& frontEnd, int32_t kind);
// Reads the header of the level file EditorPath "Maps\<name>" ("MPD7", any
// case, reads no file and takes the text tables of level 40): true when
// read.
bool ReadLevelHeader(const char* name);
// Loads "Obj_Shots\<name>-0" and "-1".
void LoadLevelPictures(CFrontEndComponent& frontEnd, const char16_t* name);
void FreeLevelPictures(CFrontEndComponent& frontEnd);
// Forms the title label's text; 1.
int32_t BuildLevelNameLabel();
const std::string& GetLevelNameLabel();

// Window 7's draw callbacks: the level texts (Options 1 title, 2
// description, 3 objectives; Arg3 the layout) and the captions 164 and 167
// (caption 167 is left out for a name-only level).
void DrawBriefingText(CButton* gadget, void* owner);
void DrawBriefingCaption(CButton* gadget, void* owner);
