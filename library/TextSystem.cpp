#include "library/TextSystem.h"

#include <string>

#include "library/CharMap.h"
#include "library/DiscFileStorage.h"
#include "library/FilePath.h"
#include "library/Log.h"
#include "library/ResourceIndex.h"
#include "library/Settings.h"
#include "library/StringTable.h"
#include "library/gfx/Font.h"

namespace {

// Resource ids every language has.
constexpr uint32_t kWideTableId = 1;
constexpr uint32_t kCharMapId = 2;
constexpr uint32_t kAuxTableId = 1090;
constexpr uint32_t kMainTableId = 1091;
// The faces of the nine global fonts, slot by slot.
constexpr uint32_t kGlobalFaceIds[kGlobalFontCount] = {1108, 1109, 1110, 1098, 1099, 1111, 1102, 1112, 1113};
// Nominal sizes of the three scaled interface fonts.
constexpr int32_t kScaledNominalSizes[kScaledFontCount] = {10, 14, 18};
// Language folder paths, terminator included.
constexpr size_t kMaxLanguagePath = 512;

constexpr QvFontColour kOpaqueWhite = {0xFFFFFFFFu, 0};

// The language the player settings name (-LANGUAGE, else the installer's
// language number).
const char* SettingsLanguageName() { return GetSettings().Player.GetLanguageName(); }

struct TextResourceSystem {
    // Set by tests in place of the data paths' text folder.
    bool folderOverridden = false;
    std::string folder;
    TextLanguageNameSource languageName = SettingsLanguageName;
    QvDiscFileStorage storage; // over the text folder
    bool storageOpen = false;
    QvResourceIndex* index = nullptr;

    bool open = false;
    QvStringTable* mainTable = nullptr;
    QvStringTable* auxTable = nullptr;
    QvStringTable* levelMessages = nullptr;
    QvStringTable* levelInfo = nullptr;
    // The faces the text system keeps for the fonts, one reference each
    // (the fonts hold their own).
    QvFontFace* globalFaces[kGlobalFontCount] = {};
    QvFontFace* scaledFaces[kScaledFontCount] = {};
};

TextResourceSystem& System()
{
    static TextResourceSystem system;
    return system;
}

const char kEmptyText[1] = {0};

template <typename T>
void Drop(T*& object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}

// A resource of the language, one reference the caller's; null when it
// does not load. A file that is missing or damaged is reported by the index
// and the loaders; with report, an id the index lacks (or holds as another
// kind) gets its line here, so that every failure of start-up names its file
// and why. Conversions on the way leave report off: they run often, and the
// start-up that made the index has reported.
QvResource* LoadResource(uint32_t id, uint16_t kind, bool report = false)
{
    QvResourceIndex* index = System().index;
    if (!index)
        return nullptr;
    QvResourceEntry* entry = index->FindEntry(id);
    if (QvResourceIndex::GetEntryKind(entry) != kind) {
        if (report && !entry)
            LogMessage("Text: %sResIdx.dat has no resource %u\n", PathForDisplay(index->GetFolderPath()).c_str(), id);
        else if (report)
            LogMessage("Text: resource %u (%s) is of kind %u, not %u\n", id, index->GetEntryPath(id).c_str(),
                       unsigned(entry->kind), unsigned(kind));
        return nullptr;
    }
    QvResource* object = nullptr;
    if (index->GetResource(entry, &object) != 0)
        return nullptr;
    return object;
}

QvStringTable* LoadTable(uint32_t id)
{
    QvResource* object = LoadResource(id, kResourceStringTable, true);
    auto* table = dynamic_cast<QvStringTable*>(object);
    if (object && !table)
        object->Release();
    return table;
}

// A face, one reference the caller's; null when it does not load.
QvFontFace* LoadFace(uint32_t id)
{
    QvResource* object = LoadResource(id, kResourceFontFace, true);
    auto* face = dynamic_cast<QvFontFace*>(object);
    if (object && !face)
        object->Release();
    return face;
}

const char* RowOrEmpty(const QvStringTable* table, uint32_t row)
{
    const char* text = table ? table->GetText(row) : nullptr;
    return text ? text : kEmptyText;
}

} // namespace

void SetTextFolder(const char* path)
{
    TextResourceSystem& system = System();
    system.folderOverridden = path != nullptr;
    system.folder = path ? path : "";
}

void SetTextLanguageNameSource(TextLanguageNameSource source)
{
    System().languageName = source ? source : SettingsLanguageName;
}

QvResourceIndex* GetTextResourceIndex() { return System().index; }

int32_t SelectLanguage(const char* name)
{
    TextResourceSystem& system = System();
    // The name comes from the settings or the command line: a folder of the
    // text folder, never a path.
    if (!name || !IsPlainFileName(name)) {
        LogMessage("Text: language name \"%s\" is not a folder name\n", name ? name : "");
        return -1;
    }
    char path[kMaxLanguagePath];
    int32_t made;
    if (!system.storageOpen || system.storage.MakePathInto(&made, path, name, sizeof path) != 0)
        return -1;
    Drop(system.index);
    // An index of no entries fails like any other bad index and leaves the
    // text folder open, so that the next name can still be tried.
    int32_t read;
    return ReadResourceIndex(&read, path, &system.index) == 0 ? 0 : -1;
}

int32_t OpenTextSystem()
{
    TextResourceSystem& system = System();
    if (system.open)
        return 1;
    if (!system.storageOpen) {
        const char* folder = system.folderOverridden ? system.folder.c_str() : GetSettings().Paths.TextPath;
        int32_t opened;
        if (folder[0] == 0 || system.storage.Open(&opened, folder) != 0) {
            LogMessage("Text: no text folder %s\n", PathForDisplay(folder).c_str());
            return 0;
        }
        system.storageOpen = true;
    }
    const char* names[] = {system.languageName(), "Default", "English"};
    bool selected = false;
    for (const char* name : names) {
        if (name && SelectLanguage(name) == 0) {
            selected = true;
            break;
        }
    }
    if (!selected) {
        LogMessage("Text: no language folder of %s (%s, Default or English) holds a readable ResIdx.dat\n",
                   PathForDisplay(system.storage.GetBasePath()).c_str(), names[0] ? names[0] : "");
        return 0;
    }
    // The index keeps both converters once loaded; the tables and faces
    // loaded after them find them there.
    QvResource* toWide = LoadResource(kWideTableId, kResourceWideTable, true);
    QvResource* toNarrow = toWide ? LoadResource(kCharMapId, kResourceCharMap, true) : nullptr;
    bool converters = toWide && toNarrow;
    Drop(toWide);
    Drop(toNarrow);
    if (!converters)
        return 0;
    for (int i = 0; i < kGlobalFontCount; ++i) {
        QvFontFace* face = LoadFace(kGlobalFaceIds[i]);
        if (!face)
            return 0;
        Drop(system.globalFaces[i]);
        system.globalFaces[i] = face;
        QvFont* font = GetGlobalFont(i);
        font->SetFace(face);
        font->SetColour(kOpaqueWhite);
        font->EnableAntialiasing();
    }
    Drop(system.mainTable);
    system.mainTable = LoadTable(kMainTableId);
    if (!system.mainTable)
        return 0;
    Drop(system.auxTable);
    system.auxTable = LoadTable(kAuxTableId);
    if (!system.auxTable)
        return 0;
    system.open = true;
    return 1;
}

void CloseTextSystem()
{
    TextResourceSystem& system = System();
    // The fonts outlive the text system; without their faces they draw
    // nothing until it opens again.
    for (int i = 0; i < kScaledFontCount; ++i)
        GetScaledFont(i)->SetFace(nullptr);
    for (int i = 0; i < kGlobalFontCount; ++i)
        GetGlobalFont(i)->SetFace(nullptr);
    for (QvFontFace*& face : system.scaledFaces)
        Drop(face);
    for (QvFontFace*& face : system.globalFaces)
        Drop(face);
    Drop(system.mainTable);
    Drop(system.auxTable);
    Drop(system.levelMessages);
    Drop(system.levelInfo);
    system.storage.Close();
    system.storageOpen = false;
    Drop(system.index);
    system.open = false;
}

bool IsTextSystemOpen() { return System().open; }

int32_t ScaledFontSize(int32_t size, int32_t screenWidth)
{
    switch (screenWidth) {
    case 400:
        return size <= 10 ? size - 2 : size - 4;
    case 512:
        return size - 2;
    case 800:
        return size + 2;
    case 1024:
        return size + 4;
    default:
        return size;
    }
}

uint32_t ScaledFontFaceId(int32_t size)
{
    switch (size) {
    case 6: return 1092;
    case 8: return 1093;
    case 10: return 1095;
    case 14: return 1097;
    case 16: return 1098;
    case 18: return 1099;
    case 20: return 1100;
    case 22: return 1101;
    case 24: return 1102;
    default: return 1096;
    }
}

int32_t LoadScaledFonts(int32_t screenWidth)
{
    TextResourceSystem& system = System();
    for (int i = 0; i < kScaledFontCount; ++i) {
        QvFontFace* face = LoadFace(ScaledFontFaceId(ScaledFontSize(kScaledNominalSizes[i], screenWidth)));
        if (!face)
            return 0;
        Drop(system.scaledFaces[i]);
        system.scaledFaces[i] = face;
        QvFont* font = GetScaledFont(i);
        font->SetFace(face);
        font->DisableAntialiasing();
        font->SetColour(kOpaqueWhite);
    }
    return 1;
}

uint32_t LevelMessageTableId(int32_t level)
{
    if (level >= 1 && level <= 24)
        return 1055 + uint32_t(level);
    if (level == 25)
        return 1080;
    if (level == 26)
        return 1081;
    if (level >= 27 && level <= 34)
        return 1055 + uint32_t(level);
    if (level >= 35 && level <= 40)
        return 1081;
    return 0;
}

uint32_t LevelInfoTableId(int32_t level)
{
    if (level >= 1 && level <= 24)
        return 999 + uint32_t(level);
    if (level == 26)
        return 1024;
    if (level >= 27 && level <= 31)
        return 1004 + uint32_t(level);
    if (level >= 35 && level <= 40)
        return 990 + uint32_t(level);
    return 0;
}

int32_t LoadLevelMessageTextTable(int32_t level)
{
    TextResourceSystem& system = System();
    if (!system.open)
        return 0;
    Drop(system.levelMessages);
    if (level == 0)
        return 0;
    uint32_t id = LevelMessageTableId(level);
    if (!id)
        return 0;
    system.levelMessages = LoadTable(id);
    return system.levelMessages ? 1 : 0;
}

int32_t LoadLevelInfoTextTable(int32_t level)
{
    TextResourceSystem& system = System();
    if (!system.open)
        return 0;
    Drop(system.levelInfo);
    uint32_t id = LevelInfoTableId(level);
    if (!id)
        return 0;
    system.levelInfo = LoadTable(id);
    return system.levelInfo ? 1 : 0;
}

const char* GetText(uint32_t row)
{
    const QvStringTable* table = System().mainTable;
    return table ? table->GetText(row) : nullptr;
}

QvStringTable* GetTextTable() { return System().mainTable; }
const char* GetLevelMessageText(uint32_t row) { return RowOrEmpty(System().levelMessages, row); }
QvStringTable* GetLevelMessageTextTable() { return System().levelMessages; }
const char* GetLevelInfoText(uint32_t row) { return RowOrEmpty(System().levelInfo, row); }
const char* GetAuxText(uint32_t row) { return RowOrEmpty(System().auxTable, row); }
QvStringTable* GetAuxTextTable() { return System().auxTable; }
const char* GetSpecialText(int32_t) { return kEmptyText; }

int32_t TextToWide(const char* text, char16_t* buffer, size_t count)
{
    if (buffer && count)
        buffer[0] = 0;
    QvResource* object = LoadResource(kWideTableId, kResourceWideTable);
    auto* table = dynamic_cast<QvWideTable*>(object);
    int32_t answer = table && CodePageToWide(table, text, buffer, count) == 0 ? 1 : 0;
    Drop(object);
    return answer;
}

int32_t TextToNarrow(const char16_t* text, char* buffer, size_t size)
{
    if (buffer && size)
        buffer[0] = 0;
    QvResource* object = LoadResource(kCharMapId, kResourceCharMap);
    auto* map = dynamic_cast<QvCharMap*>(object);
    int32_t answer = map && WideToCodePage(map, text, buffer, size) == 0 ? 1 : 0;
    Drop(object);
    return answer;
}

bool IsCharacterAvailable(char16_t character)
{
    if (character < 20 || !System().open)
        return false;
    QvResource* object = LoadResource(kCharMapId, kResourceCharMap);
    auto* map = dynamic_cast<QvCharMap*>(object);
    bool available = map && map->Lookup(character) != 0;
    Drop(object);
    return available;
}
