/*
 * Walks a window table up to its end record, then each window's gadget list up to its own, and
 * gathers a line of text for every fault it meets. Both walks are bounded and finish before the
 * contents are judged, so the later loops run over counted entries only. A table without a usable
 * end stops the check at once, while a bad gadget list costs only its own window. Separately,
 * registration objects add their tables to one shared list, which the last function hands out for
 * checking.
 */
#include "game/gui/GuiTableLint.h"

#include "game/gui/GadgetSounds.h"

namespace {

// A function-local static is built at the first call, so a registration object constructed during
// static initialisation in another source file still finds a live list.
std::vector<RegisteredWindowTable>& Registry()
{
    static std::vector<RegisteredWindowTable> tables;
    return tables;
}

std::string Where(int32_t window, int32_t windowId, int32_t gadget, int32_t keyId)
{
    std::string text = "window " + std::to_string(window) + " (id " + std::to_string(windowId) + ")";
    if (gadget >= 0)
        text += " gadget " + std::to_string(gadget) + " (key " + std::to_string(keyId) + ")";
    return text;
}

// The highest sound part a kind adds to its SoundIndex.
int32_t HighestSoundPart(int8_t type)
{
    if (type == kGadgetVerticalSlider)
        return 4;
    if (type == kGadgetHorizontalSlider)
        return 2;
    return 0;
}

} // namespace

std::vector<std::string> LintWindowTable(WindowTable table)
{
    std::vector<std::string> faults;
    if (!table) {
        faults.push_back("no table");
        return faults;
    }
    int32_t windows = 0;
    // The limit is tested first, then the pointer, then the Id, so a null entry is never read
    // through. The two tests below tell which condition ended the walk.
    while (windows < kLintWindowLimit && table[windows] && table[windows]->Id != -1)
        ++windows;
    if (windows == kLintWindowLimit) {
        faults.push_back("no end record within " + std::to_string(kLintWindowLimit) + " windows");
        return faults;
    }
    if (!table[windows]) {
        faults.push_back("window " + std::to_string(windows) + " is a null pointer before the end record");
        return faults;
    }
    // Searches all the counted windows, so a gadget may name a window that stands later in the
    // table.
    auto hasWindow = [&](int32_t id) {
        for (int32_t w = 0; w < windows; ++w)
            if (table[w]->Id == id)
                return true;
        return false;
    };
    for (int32_t w = 0; w < windows; ++w) {
        const WindowDescription& window = *table[w];
        if (!window.Gadgets)
            continue;
        int32_t count = 0;
        while (count < kLintGadgetLimit && window.Gadgets[count].KeyId != -1)
            ++count;
        if (count == kLintGadgetLimit) {
            // Gadget -1 makes Where name the window alone.
            faults.push_back(Where(w, window.Id, -1, 0) + ": no gadget end record");
            continue;
        }
        for (int32_t g = 0; g < count; ++g) {
            const GadgetDescription& gadget = window.Gadgets[g];
            const std::string where = Where(w, window.Id, g, gadget.KeyId);
            if (gadget.Type < 0 || gadget.Type >= kGadgetKindCount)
                faults.push_back(where + ": kind " + std::to_string(gadget.Type) + " is not 0-12");
            // A Value2 of -1 is exempt from the limits.
            if (gadget.Type == kGadgetTextInput && gadget.Value2 != -1 &&
                (gadget.Value2 > kGuiTextCapacity || gadget.Value2 < 1))
                faults.push_back(where + ": length limit " + std::to_string(gadget.Value2) + " is not 1-128");
            if (gadget.SoundIndex != 0) {
                // Summed in 64 bits so that a huge index cannot wrap. A vertical slider reaches
                // four rows past its index: with 50 rows, index 45 passes and 46 is reported.
                const int64_t last = int64_t(gadget.SoundIndex) + HighestSoundPart(gadget.Type);
                if (gadget.SoundIndex < 0 || last >= kGadgetSoundRowCount)
                    faults.push_back(where + ": sound row " + std::to_string(gadget.SoundIndex) +
                                     " and its parts run past the sound table");
            }
            if (gadget.ShowWindowId != 0 && !hasWindow(gadget.ShowWindowId))
                faults.push_back(where + ": shows window " + std::to_string(gadget.ShowWindowId) +
                                 ", which the table does not hold");
            if (gadget.Type == kGadgetListBox && (!gadget.CountCallback || !gadget.ItemTextCallback))
                faults.push_back(where + ": a list box without both row callbacks");
        }
    }
    return faults;
}

WindowTableRegistration::WindowTableRegistration(const char* name, WindowTable table)
{
    // Only the two pointers are kept, so the name and the table must outlive the list.
    Registry().push_back({name, table});
}

const std::vector<RegisteredWindowTable>& GetRegisteredWindowTables() { return Registry(); }
