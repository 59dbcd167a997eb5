/*
 * Holds the one gadget sound table and fills its bank handles. Building a GUI triggers the
 * loading, and playback later reads the handle and the sample from the same row. A flag lets the
 * first call do the work and makes later ones return at once, until the reset arms it again.
 */
#include "game/gui/GadgetSounds.h"

#include "sound/SoundSystem.h"

namespace {

// Rows are found by position, so each Id must match its index and a new row must not shift the old
// ones. SoundIndex 16 with part offset 3 reads row 19 and presses with sample 776.
GadgetSoundRow g_rows[kGadgetSoundRowCount + 1] = {
    {0, "", 0, 0, 0},
    {1, "GUI_BUTTON_TAB_ROOMS", 0, 260, 310},
    {2, "GUI_BUTTON_TAB_SPELLS", 0, 260, 310},
    {3, "GUI_BUTTON_TAB_WORKSHOP", 0, 260, 310},
    {4, "GUI_BUTTON_TAB_CREATURE", 0, 260, 310},
    {5, "GUI_BUTTON_ICON", 0, 260, 310},
    {6, "GUI_BUTTON_ICON_LARGE", 0, 260, 310},
    {7, "GUI_BUTTON_SIZE", 0, 260, 0},
    {8, "GUI_BUTTON_INFO", 0, 260, 310},
    {9, "GUI_SELL", 0, 260, 310},
    {10, "GUI_BUTTON_OPTIONS", 0, 260, 310},
    {11, "GUI_BUTTON_ZOOM", 0, 260, 310},
    {12, "GUI_MINIMAP", 0, 260, 310},
    {13, "GUI_MESSAGE_BAR", 0, 0, 0},
    {14, "GUI_BUTTON_DEFAULT", 0, 260, 310},
    {15, "GUI_BUTTON_TAB_NEW_COMBAT", 0, 0, 0},
    {16, "OPTIONS", 0, 772, 773},
    {17, "OPTIONS", 0, 774, 0},
    {18, "OPTIONS", 0, 775, 0},
    {19, "OPTIONS", 0, 776, 0},
    {20, "OPTIONS", 0, 777, 0},
    {21, "OPTIONS", 0, 778, 0},
    {22, "OPTIONS", 0, 779, 0},
    {23, "OPTIONS", 0, 781, 0},
    {24, "OPTIONS", 0, 782, 0},
    {25, "OPTIONS", 0, 833, 0},
    {26, "OPTIONS", 0, 828, 0},
    {27, "OBJECT_FE_PARCHMENT", 0, 772, 773},
    {28, "OBJECT_FE_PARCHMENT", 0, 774, 0},
    {29, "OBJECT_FE_PARCHMENT", 0, 775, 0},
    {30, "OBJECT_FE_PARCHMENT", 0, 776, 0},
    {31, "OBJECT_FE_PARCHMENT", 0, 777, 0},
    {32, "FRONT_END", 0, 778, 0},
    {33, "OBJECT_FE_PARCHMENT", 0, 779, 0},
    {34, "OBJECT_FE_PARCHMENT", 0, 780, 0},
    {35, "OBJECT_FE_PARCHMENT", 0, 781, 0},
    {36, "OBJECT_FE_PARCHMENT", 0, 782, 0},
    {-1, "", 0, 0, 0},
};

// Armed at start; the first build of any manager loads the shared banks and
// clears it.
bool g_loadPending = true;

} // namespace

GadgetSoundRow* GetGadgetSoundTable() { return g_rows; }

void LoadGadgetSoundBanks()
{
    if (!g_loadPending)
        return;
    CSoundSystemInterface* sound = GetSoundSystem();
    for (int32_t row = 0; row < kFirstFrontEndSoundRow; ++row) {
        // Row 0 names no bank: there is nothing to load.
        if (g_rows[row].BankName[0] == '\0' || !sound)
            continue;
        // Rows that share a bank name each make their own load call and keep their own handle.
        g_rows[row].BankHandle = sound->LoadSoundBank("GLOBAL\\", g_rows[row].BankName);
    }
    g_loadPending = false;
}

void ResetGadgetSoundBanks()
{
    // This also forgets the handles the front end stored; no bank is unloaded here.
    for (GadgetSoundRow& row : g_rows)
        row.BankHandle = 0;
    g_loadPending = true;
}
