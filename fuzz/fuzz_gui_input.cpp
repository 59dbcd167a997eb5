// Fuzzes a GUI manager with a table of every gadget kind under random input:
// pointer moves, mouse buttons, typed characters, the manager's and the
// gadgets' SetText, windows shown and hidden, updates and draws on the
// headless display at 640 x 480 with the sample English language open. A
// crash, an overrun, or an edit buffer that is not terminated within its 128
// characters (or a text gadget's text within its own) is a fault.
//
// Input: records to the input's end, each a byte whose value mod 8 is the
// operation, then its operands:
//   0 move      2 bytes x, 2 bytes y (screen pixels, little-endian)
//   1 button    byte: button (mod 3: left, right, middle) and bit 7 down;
//               2 bytes x, 2 bytes y
//   2 character 2 bytes, one wide character (handed on while an entry runs,
//               as an owner does, and once more regardless)
//   3 update
//   4 SetText   byte n, then n wide characters (2 bytes each) for the
//               manager's edit buffer
//   5 window    byte: the window (mod 3) whose visibility flips
//   6 gadget    byte: the gadget (mod the window's count), 4 bytes value:
//               a slider's SetValue and SetRange, a text input's SetText
//               of that many characters, a list's SetRowHeight, a text box's
//               SetContentHeight, a check box's state
//   7 draw
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/TempDir.h"
#include "game/gui/Buttons.h"
#include "game/gui/GadgetSounds.h"
#include "game/gui/GuiManager.h"
#include "game/gui/ListBox.h"
#include "game/gui/Sliders.h"
#include "game/gui/TextGadgets.h"
#include "library/Display.h"
#include "library/Settings.h"
#include "library/TextSystem.h"
#include "tools/LanguageFolder.h"

namespace {

// Row count the list box gets from FuzzRowCount; no operation changes it, so the list has 12 rows
// for every input.
int32_t g_rows = 12;
int32_t FuzzRowCount(CListBox*, void*) { return g_rows; }
// Rows 0, 3, 6 and 9 are empty, so the list meets both empty and filled rows.
const char16_t* FuzzRowText(CListBox*, int32_t row, void*) { return row % 3 ? u"a row of text" : u""; }
int32_t FuzzCount(CWindow*, int32_t, void*) { return 40; }
void FuzzPress(int32_t, int32_t, void*) {}
// Record puts this callback on every gadget, so the type test has to come before the cast. It
// reads a slider's value from inside the frame callback.
void FuzzFrame(CButton* gadget, void*)
{
    if (gadget->Type == kGadgetVerticalSlider)
        static_cast<CVerticalSlider*>(gadget)->GetValue();
}

// Fills the fields all gadget records share, with a hit area equal to the drawn size and every
// callback set. The FuzzTable constructor then sets the fields that only some kinds use.
GadgetDescription Record(int8_t type, int32_t key, int16_t x, int16_t y, uint16_t w, uint16_t h)
{
    GadgetDescription d;
    d.Type = type;
    d.KeyId = key;
    d.X = x;
    d.Y = y;
    d.Width = w;
    d.Height = h;
    d.HitWidth = w;
    d.HitHeight = h;
    d.OnLeftPress = &FuzzPress;
    d.OnRightPress = &FuzzPress;
    d.OnFrame = &FuzzFrame;
    d.SoundIndex = 16;
    return d;
}

// Holds the window and gadget records and the pointer table that CreateFromTable takes. The
// windows point into the two vectors and the table points into the windows, so an instance must
// stay where it was built: a copy would still point into the original.
struct FuzzTable {
    std::vector<GadgetDescription> main, repeat;
    WindowDescription windows[4];
    const WindowDescription* table[4] = {};

    FuzzTable()
    {
        GadgetDescription radio = Record(kGadgetRadioButton, 2, 200, 0, 150, 100);
        radio.Group = 1;
        radio.Value1 = 1;
        // Names window 3, which starts hidden, so a press here has a window to show.
        radio.ShowWindowId = 3;
        GadgetDescription vertical = Record(kGadgetVerticalSlider, 3, 400, 0, 60, 600);
        vertical.Value2 = 30;
        GadgetDescription horizontal = Record(kGadgetHorizontalSlider, 4, 500, 0, 600, 60);
        horizontal.Value1 = -5;
        horizontal.Value2 = 5;
        horizontal.Options = kSliderFixedThumb;
        GadgetDescription textBox = Record(kGadgetTextBox, 8, 0, 700, 400, 200);
        textBox.Group = 8;
        GadgetDescription entry = Record(kGadgetTextInput, 9, 600, 700, 400, 100);
        entry.Value2 = 24;
        entry.Options = kTextInputRestoreIfEmpty;
        GadgetDescription modal = Record(kGadgetTextInput, 10, 600, 850, 400, 100);
        modal.Value2 = -1;
        modal.Options = kTextInputModal | kTextInputKeepFocus;
        GadgetDescription spin = Record(kGadgetSpinButton, 11, 1100, 700, 400, 100);
        spin.Value1 = -3;
        spin.Value2 = 250;
        GadgetDescription list = Record(kGadgetListBox, 12, 0, 1000, 600, 300);
        list.CountCallback = &FuzzRowCount;
        list.ItemTextCallback = &FuzzRowText;
        list.Arg2 = 4;
        GadgetDescription hidesWindow = Record(kGadgetClickButton, 15, 1600, 0, 100, 100);
        hidesWindow.HidesWindow = 1;
        GadgetDescription anchored = Record(kGadgetClickTextButton, 16, 10, 10, 300, 80);
        anchored.Anchor = kAnchorRight | kAnchorBottom;
        anchored.Value2 = 15;
        main = {Record(kGadgetClickButton, 1, 0, 0, 150, 100), radio, vertical, horizontal,
                Record(kGadgetDragButton, 5, 1200, 0, 100, 100), Record(kGadgetHoldButton, 6, 1300, 0, 100, 100),
                Record(kGadgetCheckBox, 7, 1400, 0, 100, 100), textBox, entry, modal, spin, list,
                Record(kGadgetProgressBar, 13, 700, 1000, 400, 50), Record(kGadgetClickTextButton, 14, 700, 1100, 400, 80),
                hidesWindow, anchored};
        // A KeyId of -1 ends a gadget list. It must be appended before main.data() is taken below,
        // because push_back may move the vector's storage.
        main.push_back(GadgetDescription{.KeyId = -1});
        repeat = {Record(kGadgetClickButton, 20, 0, 0, 100, 100), GadgetDescription{.KeyId = -1}};
        windows[0] = WindowDescription{.Id = 1, .Visible = 1, .Width = 2000, .Height = 1500, .HitWidth = 2000,
                                       .HitHeight = 1500, .Gadgets = main.data()};
        windows[1] = WindowDescription{.Id = 2, .Visible = 1, .Flags = kWindowRepeating, .X = 100, .Y = 100,
                                       .Width = 1000, .Height = 800, .HitWidth = 1000, .HitHeight = 800,
                                       .PassThrough = 1, .OnCount = &FuzzCount, .Gadgets = repeat.data()};
        // Starts hidden and has no gadget records, unlike the other two windows. Operation 5 can
        // flip it too.
        windows[2] = WindowDescription{.Id = 3, .Visible = 0, .X = 1500, .Y = 1000, .Width = 500, .Height = 400,
                                       .HitWidth = 500, .HitHeight = 400};
        // An Id of -1 ends the window table, so the usable ids are 1 to 3, the range operation 5
        // picks from.
        windows[3] = WindowDescription{.Id = -1};
        for (int i = 0; i < 4; ++i)
            table[i] = &windows[i];
    }
};

// Cursor over the input. Reads past the end give 0 and do not advance, so a record cut short still
// runs, with zeros for its lost operands.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool More() const { return at < size; }
    uint32_t Byte() { return at < size ? data[at++] : 0; }
    uint32_t Word() { return Byte() | Byte() << 8; }
    uint32_t Long() { return Word() | Word() << 16; }
};

// Looks at no more than capacity characters, so an unterminated text gives false instead of a read
// past its field.
bool Terminated(const char16_t* text, int32_t capacity)
{
    for (int32_t i = 0; i < capacity; ++i)
        if (text[i] == 0)
            return true;
    return false;
}

// Aborts if a text rule is broken. The edit buffer's length must lie from 0 to kGuiTextCapacity -
// 1 with the terminator exactly there; the range tests come first so that the index is valid. Then
// every text input and spin button in every window must have both its texts terminated and its
// length limit within the capacity.
void Check(const CGuiManager& manager)
{
    if (manager.EditLength < 0 || manager.EditLength >= kGuiTextCapacity || manager.EditBuffer[manager.EditLength] != 0)
        std::abort();
    for (const CWindow* w = manager.FirstWindow(); w; w = w->Next)
        for (const CButton* g = w->FirstGadget; g; g = g->Next)
            if (g->Type == kGadgetTextInput || g->Type == kGadgetSpinButton) {
                const auto* input = static_cast<const CTextInput*>(g);
                if (!Terminated(input->Text, kGuiTextCapacity) || !Terminated(input->SavedText, kGuiTextCapacity) ||
                    input->LengthLimit > kGuiTextCapacity)
                    std::abort();
            }
}

// Prepares the process-wide text system and display once, for all inputs.
void Setup()
{
    static bool done = false;
    if (done)
        return;
    // Set before the work, so a set-up that fails part way is not tried again for the next input.
    done = true;
    static fixtures::TempDir folder;
    std::string why;
    // If the language folder can't be made, the text system stays unopened and fuzzing goes on
    // without it.
    if (tools::MakeEnglishLanguageFolder(std::filesystem::path(folder.Path()) / "English", tools::kDefaultFontFolder,
                                         &why) == 0) {
        SetTextFolder(folder.Path().c_str());
        SetTextLanguageNameSource([] { return "English"; });
        OpenTextSystem();
    }
    CVideoSettings& video = GetSettings().Video;
    video.ScreenWidth = 640;
    video.ScreenHeight = 480;
    video.ScreenDepth = 32;
    video.ScreenWindowed = 0;
    GetDisplay().Open();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    // The table is built once and shared, while the manager is new for each input, so gadget
    // changes from one input do not reach the next.
    static FuzzTable fixture;
    auto manager = std::make_unique<CGuiManager>();
    manager->CreateFromTable(fixture.table, nullptr);
    CWindow* main = manager->FindWindow(1);
    Reader in{data, size};
    int32_t operations = 0;
    // The cap bounds the time one input can take. Each record uses at least its operation byte, so
    // shorter inputs end the loop by themselves.
    while (in.More() && operations++ < 4096) {
        switch (in.Byte() % 8) {
        case 0: {
            // A word gives -2000 to 63535, so points fall off the screen on every side; 2320 gives
            // 320, the middle of the 640-pixel width.
            const int32_t x = int32_t(in.Word()) - 2000, y = int32_t(in.Word()) - 2000;
            GetDisplay().SetMousePosition(x, y);
            break;
        }
        case 1: {
            const uint32_t b = in.Byte();
            const int32_t x = int32_t(in.Word()) - 2000, y = int32_t(in.Word()) - 2000;
            // Button codes run from 240 to 242. Byte 0x81 gives 1 % 3 = 1, so code 241, with bit 7
            // as 1 for down.
            manager->MouseButtonEvent(x, y, 240 + int32_t(b & 0x7F) % 3, b >> 7);
            break;
        }
        case 2: {
            const char16_t c = char16_t(in.Word());
            // During an entry the character arrives twice, so the second call may find the entry
            // already ended by the first.
            if (manager->IsTextEntryActive())
                manager->KeyInput(c, nullptr);
            manager->KeyInput(c, nullptr);
            break;
        }
        case 3: manager->Update(nullptr); break;
        case 4: {
            // n is at most 255, so the zeroed array always keeps a terminator, yet the text can be
            // longer than the edit buffer.
            char16_t text[300] = {};
            const uint32_t n = in.Byte();
            // Setting bit 0 keeps every character non-zero, so the text is exactly n long.
            for (uint32_t i = 0; i < n; ++i)
                text[i] = char16_t(in.Word() | 1);
            manager->SetText(text);
            break;
        }
        case 5: {
            if (CWindow* w = manager->FindWindow(1 + int32_t(in.Byte() % 3)))
                w->Visible = !w->Visible;
            break;
        }
        case 6: {
            int32_t index = int32_t(in.Byte());
            const int32_t value = int32_t(in.Long());
            int32_t count = 0;
            // The count comes from the live list and must not be zero for the modulo below; window
            // 1's records see to that. With 16 gadgets, byte 18 picks the one two links after the
            // first.
            for (CButton* g = main->FirstGadget; g; g = g->Next)
                ++count;
            CButton* g = main->FirstGadget;
            for (index %= count; index > 0; --index)
                g = g->Next;
            switch (g->Type) {
            case kGadgetVerticalSlider:
            case kGadgetHorizontalSlider: {
                auto* s = static_cast<CVerticalSlider*>(g);
                // Bit 0 chooses the call. 0x00050003 is odd and gives SetRange(5, 3, 1280), so
                // reversed and negative ranges occur as well.
                if (value & 1)
                    s->SetRange(value >> 16, int16_t(value), value >> 8);
                else
                    s->SetValue(value);
                break;
            }
            case kGadgetTextInput:
            case kGadgetSpinButton: {
                // The unsigned cast keeps a negative value from becoming a huge size. Lengths run
                // from 0 to 399, past the text capacity; value 300 gives 300 characters '4'.
                std::u16string text(size_t(uint32_t(value) % 400), char16_t(u'0' + (value & 7)));
                static_cast<CTextInput*>(g)->SetText(text.c_str());
                break;
            }
            // The remainder keeps its sign, so row heights run from -299 to 299, zero included.
            case kGadgetListBox: static_cast<CListBox*>(g)->SetRowHeight(value % 300); break;
            case kGadgetTextBox: static_cast<CTextBox*>(g)->SetContentHeight(value % 100, (value >> 8) % 100); break;
            case kGadgetCheckBox: static_cast<CCheckBoxButton*>(g)->CheckState = value & 1; break;
            // Enabled takes 0 to 3, not just 0 and 1.
            default: g->Enabled = value & 3; break;
            }
            break;
        }
        case 7:
            // Drawing happens only while the screen is locked; if the lock fails, the operation
            // does nothing.
            if (GetDisplay().LockScreen()) {
                manager->Draw(nullptr);
                GetDisplay().UnlockScreen();
            }
            break;
        }
        // Runs after every operation, so an abort points at the one that broke a text.
        Check(*manager);
    }
    manager->DeleteGadgets();
    return 0;
}
