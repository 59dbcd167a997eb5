#pragma once
// The gadget sound table: a row per sound a gadget makes, its bank and its
// press and release samples. A gadget's SoundIndex selects a row; sliders
// add a part offset (0 thumb, 1 left, 2 right, 3 up, 4 down arrow). A sample
// of 0 plays nothing.
//
// The rows below 27 share banks loaded from "GLOBAL\" the first time any
// GUI manager builds; the front end loads the banks of the later rows itself
// and stores their handles in the table.
#include <cstdint>

struct GadgetSoundRow {
    int32_t Id = 0;               // -1 ends the table
    char BankName[32] = {};
    uint32_t BankHandle = 0;      // the sound system's bank handle; 0 not loaded
    int32_t PressSample = 0;
    int32_t ReleaseSample = 0;
};

// Rows 0 to 36, then the end row.
inline constexpr int32_t kGadgetSoundRowCount = 37;
// The first row whose bank the front end loads.
inline constexpr int32_t kFirstFrontEndSoundRow = 27;

GadgetSoundRow* GetGadgetSoundTable();

// Loads the banks of the rows below 27 (not row 0, which names none) the
// first time it is called, through the sound system; later calls do nothing.
void LoadGadgetSoundBanks();
// Test hook: forgets the loaded handles and arms the first load again.
void ResetGadgetSoundBanks();
