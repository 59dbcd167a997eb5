// The options menu's load page (window 23) and save page (window 24): both
// list the saved games of the saved-game folder (the program's shared
// SaveGameList, newest first); the load page asks the input step to load
// the chosen game, the save page writes the game under a typed or chosen
// name. Names from the folder listing and typed names stay plain file names
// inside the saved-game folder.
#include <cstdint>
#include <cstdio>

#include "engine/EngineInterface.h"
#include "game/gui/GadgetSounds.h"
#include "game/gui/ListBox.h"
#include "game/gui/SaveGameList.h"
#include "game/gui/Sliders.h"
#include "game/gui/TextGadgets.h"
#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/pc/InGameCallbacks.h"
#include "game/world/World.h"
#include "game/world/WorldSave.h"
#include "library/FilePath.h"
#include "library/Log.h"
#include "library/Settings.h"
#include "library/TextConvert.h"
#include "library/TextSystem.h"
#include "library/gfx/Font.h"
#include "library/gfx/FontFace.h"
#include "library/gfx/SystemServices.h"
#include "sound/SoundSystem.h"
#include "sound/SpeechSystem.h"

namespace {

constexpr int32_t kLoadPageWindow = 23;
constexpr int32_t kSavePageWindow = 24;
constexpr int32_t kNameFieldKeyId = 3;
constexpr int32_t kMultiplayerMode = 3;
constexpr int32_t kListBitmap = 5;           // "OptionsLoadSaveBox"
constexpr int32_t kExtensionLength = 4;      // ".SAV" of a listed name
constexpr int32_t kNameCharacters = 11;      // what the name field holds
constexpr int32_t kSavedSpeech = 60;
constexpr int32_t kSavedSoundRow = 26;
constexpr int32_t kSavedSample = 828;
constexpr int32_t kNameIndent = 40;          // virtual units
constexpr uint32_t kRowColour = 0xFFFFFFFF;
constexpr uint32_t kNameColour = 0xFFFFFFFF;
constexpr uint32_t kTopLeft = 17;
constexpr const char* kSavePattern = "*.sav";

char16_t g_saveRowText[512];

CDefaultPlayerInterface* Face(void* owner)
{
    return static_cast<CDefaultPlayerInterface*>(owner);
}

const char* SaveFolder()
{
    return GetSettings().Paths.SavePath;
}

// The name field of a listed entry, or none past the list.
const char16_t* ListedName(int32_t row)
{
    const SaveGameList& list = SharedSaveGameList();
    if (row < 0 || row >= list.GetCount())
        return nullptr;
    const char16_t* entry = list.GetEntryName(row);
    return entry ? SaveGameList::GetNameField(entry) : nullptr;
}

CTextInput* FindNameField(CWindow* window)
{
    for (CButton* gadget = window ? window->FirstGadget : nullptr; gadget; gadget = gadget->Next)
        if (gadget->KeyId == kNameFieldKeyId)
            if (CTextInput* field = dynamic_cast<CTextInput*>(gadget))
                return field;
    return nullptr;
}

// Rows one line of the GUI text font apart, so that the list's scroll bar
// spans the whole list (it is sized from the row height and the count).
void FitListRows(CListBox& list)
{
    const QvFont* font = GetGlobalFont(0);
    // GetFace hands out a reference of its own.
    QvFontFace* face = font ? font->GetFace() : nullptr;
    const int32_t height = face ? face->GetLineHeight() : 0;
    if (face)
        face->Release();
    if (height > 0)
        list.SetRowHeight(height);
}

CListBox* FirstList(CWindow* window)
{
    for (CButton* gadget = window ? window->FirstGadget : nullptr; gadget; gadget = gadget->Next)
        if (CListBox* list = dynamic_cast<CListBox*>(gadget))
            return list;
    return nullptr;
}

} // namespace

void CDefaultPlayerInterface::LoadSaveList()
{
    SharedSaveGameList().Load(SaveFolder(), kSavePattern, 1);
    for (int32_t id : {kLoadPageWindow, kSavePageWindow})
        if (CListBox* list = FirstList(Gui.FindWindow(id)))
            FitListRows(*list);
}

void CDefaultPlayerInterface::LoadListPress(int32_t selected)
{
    const char16_t* name = ListedName(selected);
    if (!name)
        return;
    char narrow[512];
    if (!WideToNarrow(name, narrow, int(sizeof narrow)))
        return;
    // A listed name is a plain file name of the folder; anything else is
    // not loaded.
    if (!IsPlainFileName(narrow))
        return;
    char path[sizeof SaveGamePath];
    if (std::snprintf(path, sizeof path, "%s%s", SaveFolder(), narrow) >= int(sizeof path)) {
        LogMessage("Saved game %s not loaded: its path is too long\n", narrow);
        return;
    }
    std::snprintf(SaveGamePath, sizeof SaveGamePath, "%s", path);
    SharedSaveGameList().FreeData();
    LoadRequested = 1;
}

void CDefaultPlayerInterface::SaveListPress(int32_t selected)
{
    CWindow* window = Gui.ActiveGadget ? Gui.ActiveGadget->Window : Gui.FindWindow(kSavePageWindow);
    CTextInput* field = FindNameField(window);
    const char16_t* name = ListedName(selected);
    if (!field || !name)
        return;
    // The name without its extension, cut to what the field holds (the
    // entry's extension is whatever case the file has).
    int32_t length = 0;
    while (name[length])
        ++length;
    length = length < kExtensionLength ? 0 : length - kExtensionLength;
    if (length > kNameCharacters)
        length = kNameCharacters;
    char16_t text[kNameCharacters + 1] = {};
    for (int32_t i = 0; i < length; ++i)
        text[i] = name[i];
    Gui.SetText(text);
    Gui.TextEntryActive = 1;
    Gui.TextGadget = field;
    Gui.ActiveGadget = field;
    Gui.ModalTextEntry = 1;
    field->Enabled = 1;
    field->State = 1;
    field->Editing = 1;
}

void CDefaultPlayerInterface::SaveNameCommit()
{
    CTextInput* field = FindNameField(Gui.FindWindow(kSavePageWindow));
    if (!field)
        return;
    const char16_t* text = field->GetText();
    // An empty name would write ".SAV": nothing is saved.
    if (!text || !text[0])
        return;
    char narrow[512];
    WideToNarrow(text, narrow, int(sizeof narrow));
    if (!IsPlainFileName(narrow)) {
        LogMessage("Saved game not written: %s is not a plain name\n", narrow);
        return;
    }
    char path[sizeof SaveGamePath];
    if (std::snprintf(path, sizeof path, "%s%s.SAV", SaveFolder(), narrow) >= int(sizeof path)) {
        LogMessage("Saved game %s not written: its path is too long\n", narrow);
        return;
    }
    std::snprintf(SaveGamePath, sizeof SaveGamePath, "%s", path);
    if (World && MakeSaveFolder(SaveFolder()))
        World->SaveGame(SaveGamePath);
    SharedSaveGameList().FreeData();
    LoadSaveList();
    CSpeechSystem& speech = GetSpeechSystem();
    if (speech.GetCurrentHandle() != 0)
        speech.Cancel(speech.GetCurrentSample(), speech.CurrentBank, 0, 0);
    speech.Say(kSavedSpeech, speech.GetSpeechBank(), 0);
    speech.Update(1);
    if (CSoundSystemInterface* sound = GetSoundSystem())
        sound->PlaySound(0, GetGadgetSoundTable()[kSavedSoundRow].BankHandle, kSavedSample);
}

void CDefaultPlayerInterface::DrawSaveList(CListBox& list)
{
    CEngineInterface* engine = Engine();
    QvRect screen;
    list.GetScreenRect(screen);
    if (engine)
        engine->Set2DViewport(screen);
    const QvFont* font = GetGlobalFont(0);
    if (list.RowHeight == 0)
        FitListRows(list);
    if (list.Enabled == 1 && font) {
        TextBitmap& bitmap = GuiTexts[kListBitmap];
        // Rows as the list box lays them out, so a press selects the row
        // drawn under the pointer.
        const int32_t rowHeight = list.GetEffectiveRowHeight();
        const CVerticalSlider* bar = list.ScrollBar();
        const int32_t scroll = bar && bar->Enabled ? bar->GetValue() : 0;
        const int32_t height = screen.bottom - screen.top;
        const int32_t count = CountSaveListRows(&list, this);
        DrawListRowBackgrounds(list, screen, count, rowHeight, scroll);
        // The names are written again only when the list's reading, its
        // scroll or its rows changed.
        const uint32_t contents = SharedSaveGameList().GetGeneration();
        if (SaveListShown.Scroll != scroll || SaveListShown.RowHeight != rowHeight ||
            SaveListShown.Contents != contents || SaveListShown.Pixels != bitmap.Surface.data) {
            SaveListShown.Scroll = scroll;
            SaveListShown.RowHeight = rowHeight;
            SaveListShown.Contents = contents;
            SaveListShown.Pixels = bitmap.Surface.data;
            ClearTextBitmap(bitmap, 0);
            char narrow[512];
            for (int32_t row = 0, y = -scroll; row < count && rowHeight > 0; ++row, y += rowHeight) {
                if (y + rowHeight <= 0)
                    continue;
                if (y >= height)
                    break;
                WideToNarrow(GetSaveListRowText(&list, row, this), narrow, int(sizeof narrow));
                RenderTextToBitmap(engine, bitmap, 0, y, narrow, kRowColour, kTopLeft, 0, *font, 0);
            }
            UploadTextBitmap(engine, bitmap);
        }
        if (count > 0)
            DrawGuiText(bitmap, screen.left, screen.top, 6);
    }
    if (engine)
        engine->Set2DViewport(QvRect{0, 0, Gui.ScreenWidth, Gui.ScreenHeight});
}

void CDefaultPlayerInterface::DrawSaveName(CTextInput& field)
{
    QvRect rect;
    field.GetRect(rect);
    if (field.Arg3 != 0)
        DrawBar(rect.left, rect.top, rect.right, rect.bottom, 0);
    const bool editing = field.State == 1;
    char16_t text[kGuiTextCapacity + 2] = {};
    const char16_t* source = editing ? Gui.EditBuffer : field.GetText();
    int32_t length = 0;
    for (; source && source[length] && length < kGuiTextCapacity - 1; ++length)
        text[length] = source[length];
    // The caret blinks: shown in every other half-second.
    if (editing && ((GetTimerMilliseconds() / 500) & 1))
        text[length++] = u'_';
    text[length] = 0;
    const QvFont* font = GetGlobalFont(0);
    if (!font)
        return;
    QvPoint at, origin, indent;
    Gui.VirtualToScreenPoint(at, QvPoint{rect.left, rect.top});
    Gui.VirtualToScreenPoint(indent, QvPoint{kNameIndent, 0});
    QvRect window;
    if (field.Window)
        field.Window->GetRect(window);
    Gui.VirtualToScreenPoint(origin, QvPoint{window.left, window.top});
    char narrow[kGuiTextCapacity * 2 + 1];
    if (TextToNarrow(text, narrow, sizeof narrow))
        QueueOptionsText(at.x + indent.x - origin.x, at.y - origin.y, narrow, kNameColour, *font, 0, 0);
}

// ---- Callbacks ----------------------------------------------------------------------------

void OnLoadSaveButtonFrame(CButton* gadget, void* owner)
{
    CDefaultPlayerInterface* face = Face(owner);
    if (!face || !gadget)
        return;
    gadget->Enabled = (face->IsFirstPersonCamera() || GetSettings().Game.GameMode == kMultiplayerMode) ? 0 : 1;
}

void OnLoadSavePageOpen(int32_t, int32_t, void* owner)
{
    if (CDefaultPlayerInterface* face = Face(owner))
        face->LoadSaveList();
}

int32_t CountSaveListRows(CListBox*, void*)
{
    return CountSavedGames();
}

const char16_t* GetSaveListRowText(CListBox*, int32_t row, void*)
{
    // A row past the list keeps the buffer's previous text.
    if (const char16_t* name = ListedName(row)) {
        size_t i = 0;
        for (; i + 1 < sizeof g_saveRowText / sizeof g_saveRowText[0] && name[i]; ++i)
            g_saveRowText[i] = name[i];
        g_saveRowText[i] = 0;
    }
    return g_saveRowText;
}

void OnLoadListPress(int32_t selected, int32_t, void* owner)
{
    if (CDefaultPlayerInterface* face = Face(owner))
        face->LoadListPress(selected);
}

void OnSaveListPress(int32_t selected, int32_t, void* owner)
{
    if (CDefaultPlayerInterface* face = Face(owner))
        face->SaveListPress(selected);
}

void OnSaveNameCommit(int32_t, int32_t, void* owner)
{
    if (CDefaultPlayerInterface* face = Face(owner))
        face->SaveNameCommit();
}

void DrawSavedGameList(CButton* gadget, void* owner)
{
    CDefaultPlayerInterface* face = Face(owner);
    if (CListBox* list = dynamic_cast<CListBox*>(gadget); face && list)
        face->DrawSaveList(*list);
}

void DrawSaveNameField(CButton* gadget, void* owner)
{
    CDefaultPlayerInterface* face = Face(owner);
    if (CTextInput* field = dynamic_cast<CTextInput*>(gadget); face && field)
        face->DrawSaveName(*field);
}
