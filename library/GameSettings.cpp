/*
 * Holds the options of a game in memory and mirrors some of them in the registry group "Game".
 * Load or Reload opens the key and passes it to ReadValues, which overlays stored values on the
 * fields when the stored version matches and otherwise calls SetDefaults. Setters named Write
 * store a field and then write it out, while most named Set change memory only; SetGameSpeed and
 * SetNewCampaign do reach the registry. Item tables are owned byte arrays with separate counts,
 * and a table must be allocated before its entries can be read or set.
 */
#include "library/GameSettings.h"

#include <new>

#include "library/Log.h"
#include "library/RegistryKey.h"
#include "library/SettingsKeys.h"

namespace {

const char kGameSpeed[] = "GameSpeed";
const char kNewCampaign[] = "NewCampaign";
const char kShowIntro[] = "ShowIntro";
const char kFogOfWar[] = "FogOfWar";
const char kImpenetrableWalls[] = "ImpenetrableWalls";
const char kGoldDensity[] = "GoldDensity";
const char kGameDuration[] = "GameDuration";
const char kLoseHeartType[] = "LoseHeartType";
const char kMaxCreatures[] = "MaxCreatures";
const char kManaRegeneration[] = "ManaRegeneration";

// Static storage keeps the pointer from GetPlayerName valid after the call returns.
const char16_t kEmptyName[1] = {0};

void Write(const char* valueName, uint32_t value)
{
    WriteGroupDword(kGameGroupKeyName, valueName, value);
}

// Copies at most room - 1 characters of a 16-bit text and terminates it.
void CopyName(char16_t* out, size_t room, const char16_t* name)
{
    // Both loops share i, so the second clears whatever the first left, and a null name clears the
    // whole field. With room 32 the copy stops after index 30, which leaves index 31 for the
    // terminator.
    size_t i = 0;
    if (name)
        for (; i + 1 < room && name[i]; ++i)
            out[i] = name[i];
    for (; i < room; ++i)
        out[i] = 0;
}

} // namespace

int32_t EngineHeapMegabytesForMemory(uint64_t bytes)
{
    // The limits are 32 MB and 64 MB, each belonging to the lower class: exactly 64 MB gives 32,
    // one byte more gives 64.
    if (bytes <= 33554432ull)
        return 18;
    if (bytes > 67108864ull)
        return 64;
    return 32;
}

uint64_t CGameSettings::GetEngineHeapBytes() const
{
    // Works on a copy: the field keeps its out-of-range value, so every further call logs again.
    int32_t megabytes = EngineHeapMegabytes;
    if (megabytes < 1 || megabytes > 1024) {
        const int32_t fallback = EngineHeapMegabytesForMemory(GetSettingsPhysicalMemory());
        LogMessage("Engine heap size %d MB is outside 1 to 1024: %d MB taken\n", megabytes, fallback);
        megabytes = fallback;
    }
    return uint64_t(megabytes) * 1024u * 1024u;
}

// The computed size replaces the header's initial 18. No stored option is read here; that takes a
// call to Load.
CGameSettings::CGameSettings()
    : EngineHeapMegabytes(EngineHeapMegabytesForMemory(GetSettingsPhysicalMemory()))
{
}

CGameSettings::~CGameSettings()
{
    // Runs even when Load was never called.
    WriteVersion(kGameGroupVersion);
}

int32_t CGameSettings::OpenKey(QvRegistryKey& key)
{
    return OpenGroupKey(kGameGroupKeyName, key);
}

void CGameSettings::Load()
{
    QvRegistryKey key;
    // A key that does not open leads to defaults here, whereas Reload then leaves the fields
    // alone.
    if (OpenKey(key))
        ReadValues(key);
    else
        SetDefaults();
}

void CGameSettings::Reload()
{
    QvRegistryKey key;
    if (OpenKey(key))
        ReadValues(key);
}

void CGameSettings::ReadValues(QvRegistryKey& key)
{
    uint32_t version = 0;
    // A missing version counts like a different one: none of the stored options is read.
    if (key.ReadDword(kVersionValueName, &version) != 0 ||
        version != static_cast<uint32_t>(kGameGroupVersion)) {
        SetDefaults();
        return;
    }
    Version = kGameGroupVersion;
    // Shared by all the reads below. Each result is tested by itself, so a missing value leaves
    // its field unchanged and never picks up the number read before it.
    uint32_t value = 0;
    if (key.ReadDword(kGameSpeed, &value) == 0)
        GameSpeed = static_cast<int32_t>(value);
    if (key.ReadDword(kFogOfWar, &value) == 0)
        FogOfWar = static_cast<int32_t>(value);
    if (key.ReadDword(kImpenetrableWalls, &value) == 0)
        ImpenetrableWalls = static_cast<int32_t>(value);
    // The 16-bit fields keep only the low half of the stored number: 65537 becomes 1.
    if (key.ReadDword(kGoldDensity, &value) == 0)
        GoldDensity = static_cast<uint16_t>(value);
    if (key.ReadDword(kGameDuration, &value) == 0)
        GameDuration = static_cast<uint16_t>(value);
    if (key.ReadDword(kLoseHeartType, &value) == 0)
        LoseHeartType = static_cast<int32_t>(value);
    if (key.ReadDword(kMaxCreatures, &value) == 0)
        MaxCreatures = static_cast<uint16_t>(value);
    if (key.ReadDword(kManaRegeneration, &value) == 0)
        ManaRegeneration = static_cast<uint16_t>(value);
}

// Of the game options held in fields, only GameSpeed is assigned here; FogOfWar and the
// custom-game options keep their current values.
void CGameSettings::SetDefaults()
{
    BeginGroupDefaults(kGameGroupKeyName, kGameGroupVersion, Version);
    SetGameSpeed(4);
    SetNewCampaign(1);
    // There is no field for this value, so it goes straight to the registry.
    Write(kShowIntro, 1);
}

void CGameSettings::WriteVersion(int32_t version)
{
    WriteGroupVersion(kGameGroupKeyName, version, Version);
}

void CGameSettings::SetGameSpeed(int32_t value)
{
    GameSpeed = value;
    Write(kGameSpeed, static_cast<uint32_t>(value));
}

void CGameSettings::SetGameSpeedInMemory(int32_t value)
{
    GameSpeed = value;
}

void CGameSettings::WriteFogOfWar(int32_t value)
{
    FogOfWar = value;
    Write(kFogOfWar, static_cast<uint32_t>(value));
}

void CGameSettings::SetFogOfWar(int32_t value)
{
    FogOfWar = value;
}

void CGameSettings::WriteImpenetrableWalls(int32_t value)
{
    ImpenetrableWalls = value;
    Write(kImpenetrableWalls, static_cast<uint32_t>(value));
}

void CGameSettings::SetImpenetrableWalls(int32_t value)
{
    ImpenetrableWalls = value;
}

void CGameSettings::WriteGoldDensity(uint32_t value)
{
    GoldDensity = static_cast<uint16_t>(value);
    // Writes the narrowed field, not the argument, so memory and registry agree: 70000 is stored
    // as 4464 in both.
    Write(kGoldDensity, GoldDensity);
}

void CGameSettings::SetGoldDensity(uint32_t value)
{
    GoldDensity = static_cast<uint16_t>(value);
}

void CGameSettings::WriteGameDuration(uint32_t value)
{
    GameDuration = static_cast<uint16_t>(value);
    Write(kGameDuration, GameDuration);
}

void CGameSettings::SetGameDuration(uint32_t value)
{
    GameDuration = static_cast<uint16_t>(value);
}

void CGameSettings::WriteLoseHeartType(int32_t value)
{
    LoseHeartType = value;
    Write(kLoseHeartType, static_cast<uint32_t>(value));
}

void CGameSettings::SetLoseHeartType(int32_t value)
{
    LoseHeartType = value;
}

void CGameSettings::WriteMaxCreatures(uint32_t value)
{
    MaxCreatures = static_cast<uint16_t>(value);
    Write(kMaxCreatures, MaxCreatures);
}

void CGameSettings::SetMaxCreatures(uint32_t value)
{
    MaxCreatures = static_cast<uint16_t>(value);
}

void CGameSettings::WriteManaRegeneration(uint32_t value)
{
    ManaRegeneration = static_cast<uint16_t>(value);
    Write(kManaRegeneration, ManaRegeneration);
}

void CGameSettings::SetManaRegeneration(uint32_t value)
{
    ManaRegeneration = static_cast<uint16_t>(value);
}

void CGameSettings::SetNewCampaign(int32_t value)
{
    Write(kNewCampaign, static_cast<uint32_t>(value));
}

int32_t CGameSettings::GetNewCampaign()
{
    uint32_t value = 0;
    // A failed read answers 1, the same value that SetDefaults writes.
    if (ReadGroupDword(kGameGroupKeyName, kNewCampaign, &value) != 0)
        return 1;
    return static_cast<int32_t>(value);
}

void CGameSettings::SetLevelName(const char16_t* name)
{
    CopyName(LevelName, kNameLength, name);
    // The saved-game name stays in place; this flag tells which of the two names was set last,
    // even if that name was null.
    LoadSavedGame = 0;
}

void CGameSettings::SetSavedGameName(const char16_t* name)
{
    CopyName(SavedGameName, kNameLength, name);
    LoadSavedGame = 1;
}

int32_t CGameSettings::AllocateItemTable(int32_t table, std::unique_ptr<uint8_t[]>* copyOut, uint32_t count)
{
    if (table < 1 || table > kItemTables)
        return -1;
    // Tested before the old table is released, so a zero count keeps the table and leaves copyOut
    // untouched.
    if (count == 0)
        return 0;
    const int i = table - 1;
    // Released before the size check and the allocations, so each later failure leaves the table
    // null with count 0. Pointers obtained earlier from GetItemTable are invalid from here on.
    ItemTables[i].reset();
    ItemTableCounts[i] = 0;
    if (count > kMaxItemTableCount)
        return -1;
    // The limit on count keeps this at or below 65536 * 5 = 327680 bytes.
    const size_t bytes = static_cast<size_t>(count) * kItemEntrySize;
    // The trailing parentheses zero the bytes, and nothrow turns a failed allocation into null
    // instead of an exception.
    std::unique_ptr<uint8_t[]> entries(new (std::nothrow) uint8_t[bytes]());
    if (!entries)
        return -1;
    // The copy is allocated before the table is installed. If it fails, entries is freed on return
    // and the caller's pointer stays unchanged.
    if (copyOut) {
        std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[bytes]());
        if (!copy)
            return -1;
        *copyOut = std::move(copy);
    }
    ItemTables[i] = std::move(entries);
    ItemTableCounts[i] = count;
    return 0;
}

int32_t CGameSettings::AllocateItemTable1(std::unique_ptr<uint8_t[]>* copyOut, uint32_t count)
{
    return AllocateItemTable(1, copyOut, count);
}

int32_t CGameSettings::AllocateItemTable2(std::unique_ptr<uint8_t[]>* copyOut, uint32_t count)
{
    return AllocateItemTable(2, copyOut, count);
}

int32_t CGameSettings::AllocateItemTable3(std::unique_ptr<uint8_t[]>* copyOut, uint32_t count)
{
    return AllocateItemTable(3, copyOut, count);
}

int32_t CGameSettings::AllocateItemTable4(std::unique_ptr<uint8_t[]>* copyOut, uint32_t count)
{
    return AllocateItemTable(4, copyOut, count);
}

int32_t CGameSettings::AllocateItemTable5(std::unique_ptr<uint8_t[]>* copyOut, uint32_t count)
{
    return AllocateItemTable(5, copyOut, count);
}

// The object keeps ownership; the pointer lasts until the same table is allocated again with a
// non-zero count.
uint8_t* CGameSettings::GetItemTable(int32_t table)
{
    return (table >= 1 && table <= kItemTables) ? ItemTables[table - 1].get() : nullptr;
}

uint32_t CGameSettings::GetItemTableCount(int32_t table) const
{
    return (table >= 1 && table <= kItemTables) ? ItemTableCounts[table - 1] : 0;
}

int32_t CGameSettings::GetItemTableEntry(int32_t table, uint32_t index, uint8_t* typeId, uint32_t* value) const
{
    if (table < 1 || table > kItemTables || index >= ItemTableCounts[table - 1] || !ItemTables[table - 1])
        return -1;
    // Entries are packed without padding, so index 2 starts at byte 10.
    const uint8_t* entry = ItemTables[table - 1].get() + static_cast<size_t>(index) * kItemEntrySize;
    if (typeId)
        *typeId = entry[0];
    // Assembled byte by byte because the value sits at an unaligned offset. Bytes 44, 1, 0, 0 give
    // 44 + 256 = 300.
    if (value)
        *value = uint32_t(entry[1]) | (uint32_t(entry[2]) << 8) | (uint32_t(entry[3]) << 16) |
            (uint32_t(entry[4]) << 24);
    return 0;
}

int32_t CGameSettings::SetItemTableEntry(int32_t table, uint32_t index, uint8_t typeId, uint32_t value)
{
    if (table < 1 || table > kItemTables || index >= ItemTableCounts[table - 1] || !ItemTables[table - 1])
        return -1;
    uint8_t* entry = ItemTables[table - 1].get() + static_cast<size_t>(index) * kItemEntrySize;
    entry[0] = typeId;
    // Lowest byte first, matching GetItemTableEntry: 300 is stored as 44, 1, 0, 0.
    entry[1] = static_cast<uint8_t>(value);
    entry[2] = static_cast<uint8_t>(value >> 8);
    entry[3] = static_cast<uint8_t>(value >> 16);
    entry[4] = static_cast<uint8_t>(value >> 24);
    return 0;
}

void CGameSettings::SetStartAllianceRow(int32_t entry, const uint8_t row[8])
{
    if (entry < 0 || entry >= kAllianceRows || !row)
        return;
    for (int c = 0; c < 8; ++c)
        StartAlliances[entry][c] = row[c];
}

int32_t CGameSettings::IsStartAlly(int32_t row, int32_t column) const
{
    if (row < 0 || row >= kAllianceRows || column < 0 || column >= 8)
        return 0;
    // Only the byte value 1 counts as allied. The mirrored entry is not consulted, so row 0,
    // column 2 and row 2, column 0 can answer differently.
    return StartAlliances[row][column] == 1 ? 1 : 0;
}

const char16_t* CGameSettings::GetPlayerName(int32_t slot) const
{
    // Slot 0 has space in the array but is refused, as in SetPlayerName.
    if (slot < 1 || slot >= kPlayerSlots)
        return kEmptyName;
    return PlayerNames[slot];
}

void CGameSettings::SetPlayerName(int32_t slot, const char16_t* name)
{
    if (slot < 1 || slot >= kPlayerSlots)
        return;
    // A null name empties the slot.
    CopyName(PlayerNames[slot], kPlayerNameLength, name);
}
