/*
 * Keeps one player's settings in memory and mirrors them in the registry. Load opens the group's
 * key and passes it to ReadValues, which takes the stored values over or, when the version
 * differs, lets SetDefaults rebuild the group. After that most setters change the field first and
 * then write it through, while the attempts and evil-rating methods reread their table from the
 * registry before touching it. Key bindings and cameras are also saved by the destructor, so the
 * object must live until those edits are final. The login-name and moon-phase sources are
 * process-wide and share one mutex.
 */
#include "library/PlayerSettings.h"

#include <mutex>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "library/ByteStream.h"
#include "library/CodePage.h"
#include "library/Display.h"
#include "library/Log.h"
#include "library/MoonPhase.h"
#include "library/RegistryKey.h"
#include "library/SettingsKeys.h"
#include "library/StringHelpers.h"
#include "library/TextConvert.h"

namespace {

// Registry value names. A stored value is found by its exact text, so changing one here makes what
// players already have stored count as missing. Except for kLanguage, which ReadLanguage uses
// under the product key, the value names belong to the "Player" key.
const char kLevelNumber[] = "Level Number";
const char kMpdLevelNumber[] = "MPD Level Number";
const char kTransferCreatureId[] = "Transfer Creature ID";
const char kTransferCreatureLevel[] = "Transfer Creature Level";
const char kInvertMouse[] = "Invert Mouse";
const char kUseBlood[] = "Use Blood";
const char kAlternativeScroll[] = "Alternative Scroll";
const char kMouseSensitivity[] = "Mouse Sensitivity";
const char kScrollSpeed[] = "ScrollSpeed";
const char kMessageTabsEnabled[] = "Message Tabs Enabled";
const char kWorldTooltipsEnabled[] = "World Tooltips Enabled";
const char kKeyTable[] = "Key Table";
const char kUserCameras[] = "User Cameras";
const char kLevelStatus[] = "Player Level Status";
const char kSecretLevelsValue[] = "Secret Levels";
const char kSecretLevelsCompleted[] = "Secret Levels Completed";
const char kSpecialLevelsCompleted[] = "Special Levels Completed";
const char kPetDungeonLevelsCompleted[] = "Pet Dungeon Levels Completed";
const char kSecretLevelNumber[] = "Secret Level Number";
const char kMultiplayerName[] = "Multiplayer Name";
const char kMultiplayerGameName[] = "Multiplayer Game Name";
const char kTotalEvilRating[] = "Total Evil Rating";
const char kLevelAttempts[] = "Level Attempts";
const char kLanguage[] = "Language";
const char kUnknownUserName[] = "???";

// Value types of the raw blocks: the plain binary type for the level
// tables, type 9 for the blocks the interface keeps as they are in memory.
constexpr uint32_t kBinaryType = platform::kRegistryTypeBinary;
constexpr uint32_t kRawBlockType = 9;

// Narrow multiplayer names are stored in at most 32 bytes with their zero.
constexpr int kNarrowNameBytes = 32;

// Handed out by GetSlotRecord for a slot outside the range, so that callers can read a full record
// without testing for null.
const uint8_t kZeroRecord[CPlayerSettings::kSlotRecordSize] = {};

// Guards both source functions below. It is held just long enough to copy or replace one of them,
// not while a source runs.
std::mutex g_sourceMutex;
UserNameSource g_userNameSource;
MoonPhaseSource g_moonSource;

// For setters that have no open key at hand; ReadValues writes through the key it was given
// instead.
void WriteDword(const char* name, uint32_t value)
{
    WriteGroupDword(kPlayerGroupKeyName, name, value);
}

// When the key does not open the write is dropped and memory alone holds the value.
void WriteRaw(const char* name, uint32_t type, const void* data, uint32_t size)
{
    QvRegistryKey key;
    if (OpenGroupKey(kPlayerGroupKeyName, key))
        key.WriteValue(name, type, data, size);
}

// Reads a raw value of at most cap bytes into out, as far as it goes: a
// shorter value fills the front of out and leaves the rest alone. The bytes
// read, or -1 when the value is missing, empty or longer than cap (then out
// is unchanged).
int32_t ReadRawPrefix(QvRegistryKey& key, const char* name, uint8_t* out, uint32_t cap)
{
    const uint32_t size = key.GetValueSize(name);
    // The size is checked before anything is read, so a value longer than the caller's buffer is
    // refused as a whole rather than cut.
    if (size == 0 || size > cap)
        return -1;
    // The value goes to a scratch buffer first because a read that fails halfway must not leave
    // out partly overwritten. ReadTable and the key table in ReadValues rely on that.
    std::vector<uint8_t> scratch(size);
    if (key.ReadValue(name, scratch.data(), size) != 0)
        return -1;
    for (uint32_t i = 0; i < size; ++i)
        out[i] = scratch[i];
    return static_cast<int32_t>(size);
}

// Serializes entry by entry through ByteWriter instead of copying the array's memory, so the
// stored form follows the writer's byte order. Four bytes per entry: the 40 campaign levels take
// 160 bytes, the 16 secret levels 64.
std::vector<uint8_t> TableBytes(const int32_t* table, int entries)
{
    ByteWriter writer;
    for (int i = 0; i < entries; ++i)
        writer.I32(table[i]);
    return writer.Take();
}

void TableFromBytes(const std::vector<uint8_t>& bytes, int32_t* table, int entries)
{
    ByteReader reader(bytes);
    for (int i = 0; i < entries; ++i)
        table[i] = reader.I32();
}

void WriteTable(const char* name, uint32_t type, const int32_t* table, int entries)
{
    const std::vector<uint8_t> bytes = TableBytes(table, entries);
    WriteRaw(name, type, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Reads a table of 32-bit entries as far as the stored value goes; the
// entries it does not reach keep their values. False (table unchanged)
// when the value cannot be read.
bool ReadTable(QvRegistryKey& key, const char* name, int32_t* table, int entries)
{
    // The buffer starts as the encoding of the current table and the stored bytes are laid over
    // its front. With 40 entries and a stored value of 80 bytes, entries 0 to 19 come from the
    // registry and entries 20 to 39 decode back to what they were.
    std::vector<uint8_t> bytes = TableBytes(table, entries);
    if (ReadRawPrefix(key, name, bytes.data(), static_cast<uint32_t>(bytes.size())) < 0)
        return false;
    TableFromBytes(bytes, table, entries);
    return true;
}

// Copies at most room - 1 characters of a wide text and zeroes the rest.
void CopyWide(char16_t* out, int room, const char16_t* text)
{
    int i = 0;
    // The loop stops one short of room, so a terminating zero always fits: with room 32 a text of
    // 40 characters keeps its first 31. A null text copies nothing, which makes this the way to
    // empty a name.
    if (text)
        for (; i + 1 < room && text[i]; ++i)
            out[i] = text[i];
    // Clearing the whole tail, not just one character, leaves no remains of a longer earlier name
    // behind the new one.
    for (; i < room; ++i)
        out[i] = 0;
}

void WideFromNarrow(char16_t* out, int room, const char* text)
{
    // Zeroed first so that the characters the conversion does not write are 0.
    for (int i = 0; i < room; ++i)
        out[i] = 0;
    NarrowToWide(text, out, room);
}

// Levels count from 1 while the tables count from 0, so callers test here and then use level - 1:
// level 40 is entry 39, and level 0 is refused before it could become entry -1.
bool IsLevel(int32_t level)
{
    return level >= 1 && level <= CPlayerSettings::kCampaignLevels;
}

// Secret and special levels count from 0, unlike campaign levels and slots, so an accepted index
// is used in the tables as it is.
bool IsSecretIndex(int32_t index)
{
    return index >= 0 && index < CPlayerSettings::kSecretLevels;
}

bool IsSlot(int32_t slot)
{
    return slot >= 1 && slot <= CPlayerSettings::kSlots;
}

// The shared scheme of the attempts and evil-rating tables: read the whole
// table from the registry (zeros when it cannot be read). False when the
// "Player" key does not open.
bool ReloadLevelTable(const char* name, int32_t* table, QvRegistryKey& key, bool* readOk)
{
    // The key is left open for the caller, which writes the changed table back through the same
    // handle. When it does not open, neither the table nor readOk is touched.
    if (!OpenGroupKey(kPlayerGroupKeyName, key))
        return false;
    *readOk = ReadTable(key, name, table, CPlayerSettings::kCampaignLevels);
    // An unreadable table must not keep what memory held, or an old count would be written back as
    // if the registry had stored it.
    if (!*readOk)
        for (int i = 0; i < CPlayerSettings::kCampaignLevels; ++i)
            table[i] = 0;
    return true;
}

void WriteLevelTable(QvRegistryKey& key, const char* name, const int32_t* table)
{
    const std::vector<uint8_t> bytes = TableBytes(table, CPlayerSettings::kCampaignLevels);
    key.WriteValue(name, kBinaryType, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool SystemUserName(std::string& name)
{
    // getpwuid returns a pointer to static storage that a later call may overwrite, so the name is
    // copied out at once. A user without an entry, or with an empty name, counts as not found.
    const passwd* entry = getpwuid(getuid());
    if (!entry || !entry->pw_name || !entry->pw_name[0])
        return false;
    name = entry->pw_name;
    return true;
}

} // namespace

// ------------------------------------------------------------ sources

void SetUserNameSource(UserNameSource source)
{
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    g_userNameSource = std::move(source);
}

std::string DefaultMultiplayerName()
{
    UserNameSource source;
    {
        // The function is copied under the lock and called after it is released. A source that
        // itself calls SetUserNameSource would otherwise block on the mutex, which is not
        // recursive.
        std::lock_guard<std::mutex> lock(g_sourceMutex);
        source = g_userNameSource;
    }
    std::string raw;
    const bool found = source ? source(raw) : SystemUserName(raw);
    if (!found)
        return kUnknownUserName;
    // The name is shown to the other players: keep what the code page can
    // show, without control characters, within the 32-byte field.
    const std::string narrow = Utf8ToCodePage(raw);
    std::string name;
    for (char c : narrow) {
        const uint8_t byte = static_cast<uint8_t>(c);
        // Control characters are tested twice: here on the narrow byte, and below on the character
        // the code page gives it, because a byte from 0x80 up may still map to a control character
        // in the range 0x7F to 0x9F.
        if (byte < 0x20 || byte == 0x7F)
            continue;
        const char16_t wide = CodePageToWide(byte);
        if (wide < 0x20 || (wide >= 0x7F && wide < 0xA0))
            continue;
        // Counts the terminating zero: with 31 characters collected, 31 + 1 reaches 32 and the
        // loop ends, so the result fits the narrow field. Dropped characters do not use up room.
        if (name.size() + 1 >= static_cast<size_t>(kNarrowNameBytes))
            break;
        name += c;
    }
    // A name made up entirely of dropped characters ends up empty and gets the same placeholder as
    // a missing one.
    return name.empty() ? std::string(kUnknownUserName) : name;
}

void SetMoonPhaseSource(MoonPhaseSource source)
{
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    g_moonSource = std::move(source);
}

float GetMoonPhaseNow()
{
    MoonPhaseSource source;
    {
        // Copied under the lock and called outside it, for the same reason as the user name
        // source.
        std::lock_guard<std::mutex> lock(g_sourceMutex);
        source = g_moonSource;
    }
    if (source)
        return source();
    return GetDisplay().MoonPhase();
}

// The results are string literals, so the pointer stays valid for the whole run and the caller
// must not free it.
const char* LanguageNameForNumber(int32_t language)
{
    switch (language) {
    case 6: return "Danish";
    case 7: return "German";
    case 9: return "English";
    case 10: return "Spanish";
    case 12: return "French";
    case 16: return "Italian";
    case 18: return "Korean";
    case 19: return "Dutch";
    case 21: return "Polish";
    case 29: return "Swedish";
    default: return "English";
    }
}

// ------------------------------------------------------------ group

CPlayerSettings::CPlayerSettings()
{
    // The bindings need valid contents before Load, because ReadValues lays a stored key table
    // over the ones in memory and SetDefaults writes them as they stand.
    SetDefaultKeyTable();
}

CPlayerSettings::~CPlayerSettings()
{
    // Bindings can differ from the registry at this point, for instance after ReadValues fell back
    // to the defaults without writing them. The version follows the two blocks; it is the number
    // the next ReadValues compares before it accepts the stored values.
    WriteKeyTable();
    WriteRaw(kUserCameras, kRawBlockType, UserCameras, sizeof UserCameras);
    WriteVersion(kPlayerGroupVersion);
}

int32_t CPlayerSettings::OpenKey(QvRegistryKey& key)
{
    return OpenGroupKey(kPlayerGroupKeyName, key);
}

void CPlayerSettings::Load()
{
    QvRegistryKey key;
    // A key that opens is not enough to keep its contents: ReadValues still checks the version and
    // may end in SetDefaults as well.
    if (OpenKey(key))
        ReadValues(key);
    else
        SetDefaults();
}

void CPlayerSettings::WriteVersion(int32_t version)
{
    WriteGroupVersion(kPlayerGroupKeyName, version, Version);
}

void CPlayerSettings::ReadLanguage()
{
    QvRegistryKey machine;
    uint32_t value = 0;
    // Both steps must succeed, each answering 0 for success. The number is then cut to 16 bits and
    // used without a check; LanguageNameForNumber answers "English" for one it does not know.
    if (machine.OpenMakerKey(kProductKeyName, 0) == 0 && machine.ReadDword(kLanguage, &value) == 0) {
        Language = static_cast<uint16_t>(value);
        return;
    }
    // The default is kept in memory even if the second key does not open; the write is an extra
    // step.
    Language = kDefaultLanguage;
    QvRegistryKey user;
    if (user.OpenMakerKey(kProductKeyName, 1) == 0)
        user.WriteDword(kLanguage, kDefaultLanguage);
}

void CPlayerSettings::ReadValues(QvRegistryKey& key)
{
    ReadLanguage();

    uint32_t version = 0;
    // A missing version and a different one are treated alike: nothing else is read from the key,
    // and SetDefaults writes fresh values over the old ones. There is no conversion between
    // versions.
    if (key.ReadDword(kVersionValueName, &version) != 0 ||
        version != static_cast<uint32_t>(kPlayerGroupVersion)) {
        SetDefaults();
        return;
    }
    Version = kPlayerGroupVersion;

    // Single values: stored when they read, else the default is stored and
    // written back.
    struct Single {
        const char* name;
        uint32_t defaultValue;
        void (*store)(CPlayerSettings&, uint32_t);
    };
    // One row per value, so reading, default and write-back share one loop. A new 32-bit setting
    // needs a row here and a matching call in SetDefaults, since the two lists of defaults are
    // separate. The lambdas capture nothing, which lets them convert to plain function pointers.
    const Single singles[] = {
        {kLevelNumber, 1, [](CPlayerSettings& s, uint32_t v) { s.LevelNumber = static_cast<uint8_t>(v); }},
        {kMpdLevelNumber, 1, [](CPlayerSettings& s, uint32_t v) { s.MpdLevelNumber = static_cast<uint8_t>(v); }},
        {kTransferCreatureId, 0,
            [](CPlayerSettings& s, uint32_t v) { s.TransferCreatureId = static_cast<uint8_t>(v); }},
        {kTransferCreatureLevel, 0,
            [](CPlayerSettings& s, uint32_t v) { s.TransferCreatureLevel = static_cast<uint8_t>(v); }},
        {kInvertMouse, 0, [](CPlayerSettings& s, uint32_t v) { s.InvertMouse = static_cast<int32_t>(v); }},
        {kUseBlood, 1, [](CPlayerSettings& s, uint32_t v) { s.UseBlood = static_cast<int32_t>(v); }},
        {kAlternativeScroll, 0,
            [](CPlayerSettings& s, uint32_t v) { s.AlternativeScroll = static_cast<int32_t>(v); }},
        {kMouseSensitivity, 2,
            [](CPlayerSettings& s, uint32_t v) { s.MouseSensitivity = static_cast<int32_t>(v); }},
        {kScrollSpeed, 10, [](CPlayerSettings& s, uint32_t v) { s.ScrollSpeed = static_cast<int32_t>(v); }},
        {kMessageTabsEnabled, 1,
            [](CPlayerSettings& s, uint32_t v) { s.MessageTabsEnabled = static_cast<int32_t>(v); }},
        {kWorldTooltipsEnabled, 1,
            [](CPlayerSettings& s, uint32_t v) { s.WorldTooltipsEnabled = static_cast<int32_t>(v); }},
    };
    for (const Single& single : singles) {
        uint32_t value = 0;
        if (key.ReadDword(single.name, &value) == 0) {
            single.store(*this, value);
        } else {
            // Writing the default back repairs the key, so the next Load finds the value. The
            // other rows are not affected by one missing value.
            single.store(*this, single.defaultValue);
            key.WriteDword(single.name, single.defaultValue);
        }
        // Compares addresses, not text; it works because the row was filled from this same array.
        // The marker overrides both a stored 1 and the default 1, and the 0 is written so that
        // memory and registry agree.
        if (single.name == kUseBlood && IsBloodMarkerPresent()) {
            UseBlood = 0;
            key.WriteDword(kUseBlood, 0);
        }
    }

    // Key bindings, as far as the stored table goes; slots it does not reach
    // keep what memory holds.
    {
        uint8_t bytes[kKeyTableBytes];
        // Encoding the current bindings first gives the buffer valid contents behind a short
        // stored value: with 100 bytes stored, the bytes from 100 on decode back to the bindings
        // memory already had.
        EncodeKeyTable(KeyTable, bytes);
        if (ReadRawPrefix(key, kKeyTable, bytes, kKeyTableBytes) < 0) {
            SetDefaultKeyTable();
        } else {
            const int unbound = DecodeKeyTable(bytes, KeyTable);
            if (unbound > 0)
                LogMessage("Key Table: %d bindings name no key and are unbound\n", unbound);
            // Applies to a slot still bound to the equals key on a Japanese keyboard, which gets
            // the circumflex key instead. A slot the player bound to some other key is left alone,
            // and so are its modifiers, since just the Key field changes.
            if (KeyTable[kKeySlotEquals].Key == kScanCodeEquals && IsJapaneseKeyboard(GetKeyboardTypeNow()))
                KeyTable[kKeySlotEquals].Key = kScanCodeCircumflex;
        }
    }

    // Failures keep memory.
    ReadRawPrefix(key, kUserCameras, UserCameras, sizeof UserCameras);
    ReadTable(key, kLevelStatus, LevelStatus, kCampaignLevels);

    struct SecretTable {
        const char* name;
        int32_t* table;
    };
    const SecretTable secretTables[] = {
        {kSecretLevelsValue, SecretLevels},
        {kSecretLevelsCompleted, SecretLevelsCompleted},
        {kSpecialLevelsCompleted, SpecialLevelsCompleted},
    };
    // These three tables are repaired one by one: an unreadable one becomes 16 zeros and is
    // written back, while the others keep their stored progress.
    for (const SecretTable& t : secretTables) {
        if (!ReadTable(key, t.name, t.table, kSecretLevels)) {
            for (int i = 0; i < kSecretLevels; ++i)
                t.table[i] = 0;
            WriteTable(t.name, kBinaryType, t.table, kSecretLevels);
        }
    }

    if (!ReadTable(key, kPetDungeonLevelsCompleted, PetDungeonLevelsCompleted, kPetDungeonLevels)) {
        for (int i = 0; i < kPetDungeonLevels - 1; ++i)
            PetDungeonLevelsCompleted[i] = 0;
        // Must come after the loop, which clears entry 0 too. SetDefaults leaves the same mark
        // through SetPetDungeonLevelCompleted(0, 1).
        PetDungeonLevelsCompleted[0] = 1;
        WritePetDungeonLevels();
    }

    {
        uint32_t value = 0;
        if (key.ReadDword(kSecretLevelNumber, &value) == 0) {
            SecretLevelNumber = static_cast<int32_t>(value);
        } else {
            SecretLevelNumber = 0;
            key.WriteDword(kSecretLevelNumber, 0);
        }
    }

    {
        char narrow[kNarrowNameBytes] = {};
        if (key.ReadString(kMultiplayerName, narrow, sizeof narrow, nullptr) == 0) {
            WideFromNarrow(MultiplayerName, kNameLength, narrow);
        } else {
            const std::string name = DefaultMultiplayerName();
            WideFromNarrow(MultiplayerName, kNameLength, name.c_str());
            char back[kNarrowNameBytes] = {};
            // Converted back from the wide field so that the registry gets the name as memory
            // holds it, not the text before conversion.
            WideToNarrow(MultiplayerName, back, kNarrowNameBytes);
            key.WriteString(kMultiplayerName, back);
        }
    }

    {
        char narrow[kNarrowNameBytes] = {};
        if (key.ReadString(kMultiplayerGameName, narrow, sizeof narrow, nullptr) == 0)
            WideFromNarrow(MultiplayerGameName, kNameLength, narrow);
        else
            CopyWide(MultiplayerGameName, kNameLength, nullptr);
    }

    // Unreadable ratings become zeros in memory here; GetTotalEvilRating writes the zero table
    // when it next finds it unreadable. The attempts table is not loaded at all in this method,
    // because its accessors read it on demand.
    if (!ReadTable(key, kTotalEvilRating, TotalEvilRating, kCampaignLevels))
        for (int32_t& rating : TotalEvilRating)
            rating = 0;
}

void CPlayerSettings::SetDefaults()
{
    ReadLanguage();
    // The group is started before the setters below, which write their values into it one at a
    // time.
    BeginGroupDefaults(kPlayerGroupKeyName, kPlayerGroupVersion, Version);

    SetTransferCreatureId(0);
    SetTransferCreatureLevel(0);
    SetLevelNumber(1);
    SetMpdLevelNumber(1);
    SetInvertMouse(0);
    SetMouseSensitivity(2);
    SetScrollSpeed(10);
    UseBlood = 1;
    WriteDword(kUseBlood, 1);
    // The default 1 is stored first and then replaced, so with the marker present the final value
    // is 0 in memory and in the registry, as in ReadValues.
    if (IsBloodMarkerPresent()) {
        UseBlood = 0;
        WriteDword(kUseBlood, 0);
    }
    SetMessageTabsEnabled(1);
    SetWorldTooltipsEnabled(1);
    SetAlternativeScroll(0);

    ClearSlotRecords();
    // Writes the bindings memory holds at this moment. In a new object those are the defaults from
    // the constructor; this method does not reset them itself.
    WriteKeyTable();
    ClearSecretLevels();
    ClearSecretLevelsCompleted();
    ClearSpecialLevelsCompleted();
    ClearPetDungeonLevelsCompleted();
    // Has to follow the clearing, which would otherwise set entry 0 back to 0.
    SetPetDungeonLevelCompleted(0, 1);
    SetSecretLevelNumber(0);

    CopyWide(MultiplayerName, kNameLength, nullptr);
    CopyWide(MultiplayerGameName, kNameLength, nullptr);
    // Runs after the names are emptied and writes the player's name through SetMultiplayerName.
    // The game name is emptied in memory without a write.
    SetDefaultMultiplayerName();
}

void CPlayerSettings::SetDefaultMultiplayerName()
{
    const std::string name = DefaultMultiplayerName();
    char16_t wide[kNameLength] = {};
    WideFromNarrow(wide, kNameLength, name.c_str());
    SetMultiplayerName(wide);
}

// ------------------------------------------------------------ single values

void CPlayerSettings::SetLevelNumber(uint32_t value)
{
    // The narrowed field is what gets written, so memory and registry agree: 257 becomes 1 in
    // both. The other three 8-bit setters work the same way.
    LevelNumber = static_cast<uint8_t>(value);
    WriteDword(kLevelNumber, LevelNumber);
}

void CPlayerSettings::SetMpdLevelNumber(uint32_t value)
{
    MpdLevelNumber = static_cast<uint8_t>(value);
    WriteDword(kMpdLevelNumber, MpdLevelNumber);
}

void CPlayerSettings::SetTransferCreatureId(uint32_t value)
{
    TransferCreatureId = static_cast<uint8_t>(value);
    WriteDword(kTransferCreatureId, TransferCreatureId);
}

void CPlayerSettings::SetTransferCreatureLevel(uint32_t value)
{
    TransferCreatureLevel = static_cast<uint8_t>(value);
    WriteDword(kTransferCreatureLevel, TransferCreatureLevel);
}

void CPlayerSettings::SetInvertMouse(int32_t value)
{
    // No range check here or in the other signed setters. The cast to unsigned is undone by the
    // cast in ReadValues, so a negative number survives the round trip.
    InvertMouse = value;
    WriteDword(kInvertMouse, static_cast<uint32_t>(value));
}

void CPlayerSettings::SetAlternativeScroll(int32_t value)
{
    AlternativeScroll = value;
    WriteDword(kAlternativeScroll, static_cast<uint32_t>(value));
}

void CPlayerSettings::SetMouseSensitivity(int32_t value)
{
    MouseSensitivity = value;
    WriteDword(kMouseSensitivity, static_cast<uint32_t>(value));
}

void CPlayerSettings::SetScrollSpeed(int32_t value)
{
    ScrollSpeed = value;
    WriteDword(kScrollSpeed, static_cast<uint32_t>(value));
}

void CPlayerSettings::SetMessageTabsEnabled(int32_t value)
{
    MessageTabsEnabled = value;
    WriteDword(kMessageTabsEnabled, static_cast<uint32_t>(value));
}

void CPlayerSettings::SetWorldTooltipsEnabled(int32_t value)
{
    WorldTooltipsEnabled = value;
    WriteDword(kWorldTooltipsEnabled, static_cast<uint32_t>(value));
}

void CPlayerSettings::SetSecretLevelNumber(int32_t value)
{
    SecretLevelNumber = value;
    WriteDword(kSecretLevelNumber, static_cast<uint32_t>(value));
}

// ------------------------------------------------------------ level status

int32_t CPlayerSettings::GetLevelStatus(int32_t level) const
{
    return IsLevel(level) ? LevelStatus[level - 1] : 0;
}

void CPlayerSettings::SetLevelStatus(int32_t level, int32_t status)
{
    if (!IsLevel(level))
        return;
    LevelStatus[level - 1] = status;
    WriteLevelStatus();
}

void CPlayerSettings::MarkLevelStatus(int32_t level, int32_t status)
{
    // A level outside 1 to 40 reads as 0, passes the test below and is then refused by
    // SetLevelStatus, so no separate check is needed.
    const int32_t current = GetLevelStatus(level);
    if (current == 1 || current == 3)
        return;
    SetLevelStatus(level, status);
}

void CPlayerSettings::WriteLevelStatus()
{
    WriteTable(kLevelStatus, kRawBlockType, LevelStatus, kCampaignLevels);
}

// ------------------------------------------------------------ attempts, rating

void CPlayerSettings::IncrementLevelAttempts(int32_t level)
{
    if (!IsLevel(level))
        return;
    QvRegistryKey key;
    bool readOk = false;
    if (!ReloadLevelTable(kLevelAttempts, LevelAttempts, key, &readOk))
        return;
    // The count grows from the value just read, not from memory. With an unreadable table, level 7
    // ends with entry 6 at 1 and the other entries at 0, and that table is written.
    ++LevelAttempts[level - 1];
    WriteLevelTable(key, kLevelAttempts, LevelAttempts);
}

void CPlayerSettings::ClearLevelAttempts(int32_t level)
{
    if (!IsLevel(level))
        return;
    QvRegistryKey key;
    bool readOk = false;
    if (!ReloadLevelTable(kLevelAttempts, LevelAttempts, key, &readOk))
        return;
    LevelAttempts[level - 1] = 0;
    WriteLevelTable(key, kLevelAttempts, LevelAttempts);
}

int32_t CPlayerSettings::GetLevelAttempts(int32_t level)
{
    if (!IsLevel(level))
        return 0;
    QvRegistryKey key;
    bool readOk = false;
    if (!ReloadLevelTable(kLevelAttempts, LevelAttempts, key, &readOk))
        return 0;
    // A getter that may write: when the table could not be read, the zeros now in memory are
    // stored so that later calls find a readable table. This is why the method is not const.
    if (!readOk) {
        WriteLevelTable(key, kLevelAttempts, LevelAttempts);
        return 0;
    }
    return LevelAttempts[level - 1];
}

void CPlayerSettings::SetTotalEvilRating(int32_t level, int32_t rating)
{
    if (!IsLevel(level))
        return;
    QvRegistryKey key;
    bool readOk = false;
    if (!ReloadLevelTable(kTotalEvilRating, TotalEvilRating, key, &readOk))
        return;
    // Replaces the rating instead of adding to it; the other levels are written back as they were
    // just read.
    TotalEvilRating[level - 1] = rating;
    WriteLevelTable(key, kTotalEvilRating, TotalEvilRating);
}

int32_t CPlayerSettings::GetTotalEvilRating(int32_t level)
{
    if (!IsLevel(level))
        return 0;
    QvRegistryKey key;
    bool readOk = false;
    if (!ReloadLevelTable(kTotalEvilRating, TotalEvilRating, key, &readOk))
        return 0;
    if (!readOk) {
        WriteLevelTable(key, kTotalEvilRating, TotalEvilRating);
        return 0;
    }
    return TotalEvilRating[level - 1];
}

// ------------------------------------------------------------ secret, special

int32_t CPlayerSettings::IsSecretLevelAvailable(int32_t index) const
{
    if (!IsSecretIndex(index))
        return 0;
    // Worked out at each call, so the answer can change when the moon phase source gives another
    // value. SetSecretLevel still stores a number for entry 4, but this method does not consult
    // it.
    if (index == 4)
        return IsNearNewMoon(GetMoonPhaseNow()) ? 1 : 0;
    return SecretLevels[index];
}

void CPlayerSettings::SetSecretLevel(int32_t index, int32_t value)
{
    if (!IsSecretIndex(index))
        return;
    SecretLevels[index] = value;
    WriteSecretLevels();
}

void CPlayerSettings::SetSecretLevelCompleted(int32_t index, int32_t value)
{
    if (!IsSecretIndex(index))
        return;
    SecretLevelsCompleted[index] = value;
    WriteSecretLevelsCompleted();
}

void CPlayerSettings::SetSpecialLevelCompleted(int32_t index, int32_t value)
{
    if (!IsSecretIndex(index))
        return;
    SpecialLevelsCompleted[index] = value;
    WriteSpecialLevelsCompleted();
}

int32_t CPlayerSettings::IsSecretLevelCompleted(int32_t index) const
{
    return IsSecretIndex(index) ? SecretLevelsCompleted[index] : 0;
}

int32_t CPlayerSettings::IsSpecialLevelCompleted(int32_t index) const
{
    return IsSecretIndex(index) ? SpecialLevelsCompleted[index] : 0;
}

int32_t CPlayerSettings::CountSecretLevelsCompleted() const
{
    int32_t count = 0;
    // Counts entries that are not 0, whatever their value, so an entry of 2 adds one and not two.
    for (int32_t entry : SecretLevelsCompleted)
        if (entry != 0)
            ++count;
    return count;
}

void CPlayerSettings::ClearSecretLevels()
{
    for (int32_t& entry : SecretLevels)
        entry = 0;
    WriteSecretLevels();
}

void CPlayerSettings::ClearSecretLevelsCompleted()
{
    for (int32_t& entry : SecretLevelsCompleted)
        entry = 0;
    WriteSecretLevelsCompleted();
}

void CPlayerSettings::ClearSpecialLevelsCompleted()
{
    for (int32_t& entry : SpecialLevelsCompleted)
        entry = 0;
    WriteSpecialLevelsCompleted();
}

void CPlayerSettings::WriteSecretLevels()
{
    WriteTable(kSecretLevelsValue, kBinaryType, SecretLevels, kSecretLevels);
}

void CPlayerSettings::WriteSecretLevelsCompleted()
{
    WriteTable(kSecretLevelsCompleted, kBinaryType, SecretLevelsCompleted, kSecretLevels);
}

void CPlayerSettings::WriteSpecialLevelsCompleted()
{
    WriteTable(kSpecialLevelsCompleted, kBinaryType, SpecialLevelsCompleted, kSecretLevels);
}

void CPlayerSettings::RestoreCampaignProgress(const int32_t* status, int statusCount, const int32_t* secret,
    const int32_t* secretCompleted, uint8_t secretCount, int32_t secretLevelNumber,
    const int32_t* specialCompleted)
{
    // A null pointer skips its table, in memory and in the registry. A statusCount above 40 is cut
    // to 40; with a smaller one, such as 10, levels 11 to 40 keep their status and the whole table
    // is still written.
    if (status) {
        for (int i = 0; i < statusCount && i < kCampaignLevels; ++i)
            LevelStatus[i] = status[i];
        WriteLevelStatus();
    }
    if (secret) {
        // Copies 16 entries regardless of secretCount, so secret, secretCompleted and
        // specialCompleted must each point to at least 16 numbers. The count is merely stored in
        // SecretLevelCount.
        for (int i = 0; i < kSecretLevels; ++i)
            SecretLevels[i] = secret[i];
        WriteSecretLevels();
    }
    if (secretCompleted) {
        for (int i = 0; i < kSecretLevels; ++i)
            SecretLevelsCompleted[i] = secretCompleted[i];
        WriteSecretLevelsCompleted();
    }
    SecretLevelCount = secretCount;
    SetSecretLevelNumber(secretLevelNumber);
    if (specialCompleted) {
        for (int i = 0; i < kSecretLevels; ++i)
            SpecialLevelsCompleted[i] = specialCompleted[i];
        WriteSpecialLevelsCompleted();
    }
}

// ------------------------------------------------------------ pet dungeon

void CPlayerSettings::SetPetDungeonLevelCompleted(int32_t index, int32_t value)
{
    if (index < 0 || index >= kPetDungeonLevels)
        return;
    PetDungeonLevelsCompleted[index] = value;
    WritePetDungeonLevels();
}

int32_t CPlayerSettings::IsPetDungeonLevelCompleted(int32_t index) const
{
    return (index >= 0 && index < kPetDungeonLevels - 1) ? PetDungeonLevelsCompleted[index] : 0;
}

int32_t CPlayerSettings::CountPetDungeonLevelsCompleted() const
{
    int32_t count = 0;
    // Covers entry 6 as well, so the result ranges from 0 to 7, although
    // IsPetDungeonLevelCompleted answers 0 for that entry.
    for (int32_t entry : PetDungeonLevelsCompleted)
        if (entry != 0)
            ++count;
    return count;
}

void CPlayerSettings::ClearPetDungeonLevelsCompleted()
{
    for (int i = 0; i < kPetDungeonLevels - 1; ++i)
        PetDungeonLevelsCompleted[i] = 0;
    WritePetDungeonLevels();
}

void CPlayerSettings::WritePetDungeonLevels()
{
    WriteTable(kPetDungeonLevelsCompleted, kBinaryType, PetDungeonLevelsCompleted, kPetDungeonLevels);
}

// ------------------------------------------------------------ slot records

void CPlayerSettings::SetSlotRecord(int32_t slot, const uint8_t* record)
{
    // The record must hold at least 68 bytes. They are copied, so the caller may reuse its buffer
    // afterwards, and a second record for the same slot replaces the first.
    if (!IsSlot(slot) || !record)
        return;
    for (int i = 0; i < kSlotRecordSize; ++i)
        SlotRecords[slot - 1][i] = record[i];
    SlotRecordPresent[slot - 1] = 1;
}

const uint8_t* CPlayerSettings::GetSlotRecord(int32_t slot) const
{
    // Points into this object, not to a copy: the bytes change with the next SetSlotRecord or
    // ClearSlotRecords, and the pointer ends with the object. HasSlotRecord tells a stored record
    // of zeros from a slot that has none.
    return IsSlot(slot) ? SlotRecords[slot - 1] : kZeroRecord;
}

int32_t CPlayerSettings::HasSlotRecord(int32_t slot) const
{
    return IsSlot(slot) ? SlotRecordPresent[slot - 1] : 0;
}

void CPlayerSettings::SetSlotValue(int32_t slot, int32_t value)
{
    if (IsSlot(slot))
        SlotValues[slot - 1] = value;
}

int32_t CPlayerSettings::GetSlotValue(int32_t slot) const
{
    return IsSlot(slot) ? SlotValues[slot - 1] : 0;
}

void CPlayerSettings::ClearSlotRecords()
{
    // Clears the presence marks together with the bytes, so HasSlotRecord and GetSlotRecord stay
    // in step. Nothing is written, since the records live in memory.
    for (int s = 0; s < kSlots; ++s) {
        for (int i = 0; i < kSlotRecordSize; ++i)
            SlotRecords[s][i] = 0;
        SlotRecordPresent[s] = 0;
    }
}

// ------------------------------------------------------------ names, language

void CPlayerSettings::SetMultiplayerName(const char16_t* name)
{
    if (!name)
        return;
    // Memory keeps the wide name even when the key does not open. The registry gets a narrow form
    // made from the already cut field, so a name read back later is limited to what that
    // conversion kept.
    CopyWide(MultiplayerName, kNameLength, name);
    char narrow[kNarrowNameBytes] = {};
    WideToNarrow(MultiplayerName, narrow, kNarrowNameBytes);
    QvRegistryKey key;
    if (OpenKey(key))
        key.WriteString(kMultiplayerName, narrow);
}

void CPlayerSettings::SetMultiplayerGameName(const char16_t* name)
{
    if (!name)
        return;
    CopyWide(MultiplayerGameName, kNameLength, name);
    char narrow[kNarrowNameBytes] = {};
    WideToNarrow(MultiplayerGameName, narrow, kNarrowNameBytes);
    QvRegistryKey key;
    if (OpenKey(key))
        key.WriteString(kMultiplayerGameName, narrow);
}

const char* CPlayerSettings::GetLanguageName()
{
    // The name is filled in once and then kept, so a later change of Language does not show while
    // LanguageName holds text. A name given to SetLanguageName takes precedence in the same way.
    if (LanguageName[0] == 0)
        StringCopy(LanguageName, sizeof LanguageName, LanguageNameForNumber(Language));
    return LanguageName;
}

void CPlayerSettings::SetLanguageName(const char* name)
{
    StringCopy(LanguageName, sizeof LanguageName, name ? name : "");
}

// ------------------------------------------------------------ key bindings

void CPlayerSettings::SetDefaultKeyTable()
{
    // The keyboard type is asked at each call, so the defaults follow the keyboard in use at that
    // moment. The names table is refilled along with the bindings. Nothing is written here;
    // WriteKeyTable does that.
    SetDefaultKeyBindings(KeyTable, IsJapaneseKeyboard(GetKeyboardTypeNow()));
    FillKeyNames(KeyNames);
}

void CPlayerSettings::WriteKeyTable()
{
    uint8_t bytes[kKeyTableBytes];
    // The bindings are stored in their encoded form, the same one ReadValues decodes, so
    // EncodeKeyTable and DecodeKeyTable have to change together.
    EncodeKeyTable(KeyTable, bytes);
    WriteRaw(kKeyTable, kRawBlockType, bytes, sizeof bytes);
}
