#pragma once
// Checks of the window tables the program holds, for the table lint test:
// the end records, the gadget kinds, entry limits, sound rows, the windows
// that presses show, and the list boxes' callbacks. Each table that a GUI is
// built from registers itself once (a WindowTableRegistration beside it), so
// that the test finds every one.
#include <cstdint>
#include <string>
#include <vector>

#include "game/gui/GuiDescriptions.h"

// More windows or gadgets than any table has: a table or list that runs this
// far has lost its end record.
inline constexpr int32_t kLintWindowLimit = 1024;
inline constexpr int32_t kLintGadgetLimit = 4096;

// One line per fault of the table, none when it is sound.
std::vector<std::string> LintWindowTable(WindowTable table);

struct RegisteredWindowTable {
    const char* name = "";
    WindowTable table = nullptr;
};
// Adds a table to the list the lint test checks.
class WindowTableRegistration {
public:
    WindowTableRegistration(const char* name, WindowTable table);
};
const std::vector<RegisteredWindowTable>& GetRegisteredWindowTables();
