/*
 * Turns the live settings into the binary settings block of a saved game and back.
 * BuildSettingsBlock writes the fields in one fixed order and DecodeBlock reads them in the same
 * order, so a change to one needs the same change in the other and in the offsets below. Reading
 * goes in two stages: DecodeBlock fills a DecodedBlock or refuses it, and only then does
 * ApplyBlock touch the settings. The two CSettings methods move the block to and from a file,
 * fixed part first, because its counts decide how many table bytes follow.
 */
#include "library/SettingsBlock.h"

#include "library/DiscFile.h"

#include <memory>
#include <new>

#include "library/ByteStream.h"
#include "library/Log.h"
#include "library/Settings.h"

namespace {

// The 7 slot records of 68 bytes come first, 7 x 68 = 476. The mode and the counts are peeked at
// through these offsets before the reader runs, so they must move with any field added ahead of
// them.
constexpr size_t kModeOffset = 476;
constexpr size_t kCountsOffset = 829;
constexpr size_t kReservedBytes = 24;
constexpr int kTables = CGameSettings::kItemTables;
// The order in which the block holds the item tables (creatures, rooms,
// doors, traps, Umbrex spells).
constexpr int kTableOrder[kTables] = {1, 3, 5, 2, 4};

constexpr uint32_t kFlagGenerateSpecials = 1u << 0;
constexpr uint32_t kFlagPetDungeonFromCommandLine = 1u << 1;
constexpr uint32_t kFlagLevelFromCommandLine = 1u << 2;
constexpr uint32_t kFlagFogOfWar = 1u << 3;
constexpr uint32_t kFlagImpenetrableWalls = 1u << 4;

constexpr int kSlots = CPlayerSettings::kSlots;
constexpr int kRecordSize = CPlayerSettings::kSlotRecordSize;
constexpr int kSecret = CPlayerSettings::kSecretLevels;

// One block, read and checked, before anything of it is applied.
struct DecodedBlock {
    uint8_t slotRecords[kSlots][kRecordSize] = {};
    int32_t gameMode = 0;
    int32_t localPlayerNumber = 0;
    int32_t returnMenu = 0;
    uint32_t flags = 0;
    int32_t extraGameOption = 0;
    int32_t loseHeartType = 0;
    uint16_t maxCreatures = 0;
    uint16_t goldDensity = 0;
    uint16_t manaRegeneration = 0;
    uint16_t gameDuration = 0;
    uint8_t levelNumber = 0;
    uint8_t mpdLevelNumber = 0;
    uint8_t customGameByte = 0;
    int32_t levelStatus[kSettingsBlockCampaignLevels] = {};
    int32_t secretLevels[kSecret] = {};
    int32_t secretCompleted[kSecret] = {};
    uint8_t secretLevelCount = 0;
    uint8_t secretLevelNumber = 0;
    int32_t specialCompleted[kSecret] = {};
    uint32_t counts[kTables] = {};                       // by table number - 1
    std::unique_ptr<uint8_t[]> tables[kTables];          // by table number - 1
};

// Tests only the lowest bit of the field: 1 and 3 set the flag, 0 and 2 do not.
uint32_t FlagBit(int32_t field, uint32_t bit)
{
    return (field & 1) ? bit : 0;
}

int32_t Bit(uint32_t flags, uint32_t bit)
{
    return (flags & bit) ? 1 : 0;
}

// Assembles the number byte by byte, because the counts start at the odd offset 829 and the block
// is little-endian whatever the machine. Each byte is widened to unsigned first, so that shifting
// the top one by 24 cannot run into a sign bit.
uint32_t LoadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The counts of the fixed part, by table number - 1; false when a custom
// game's count is above the limit.
bool BlockCounts(const uint8_t* fixedPart, uint32_t* counts)
{
    const int32_t mode = static_cast<int32_t>(LoadU32(fixedPart + kModeOffset));
    // Block order becomes table order here: i = 1 reads offset 833 and stores it in counts[2], the
    // count of table 3.
    for (int i = 0; i < kTables; ++i)
        counts[kTableOrder[i] - 1] = LoadU32(fixedPart + kCountsOffset + 4 * static_cast<size_t>(i));
    // In other modes no entries follow, so the counts size nothing and are let through unchecked.
    if (mode != kSettingsBlockCustomMode)
        return true;
    for (int t = 0; t < kTables; ++t) {
        if (counts[t] > kSettingsBlockMaxTableCount) {
            LogMessage("Settings block refused: item table %d holds %u entries, at most %u allowed\n", t + 1,
                counts[t], kSettingsBlockMaxTableCount);
            return false;
        }
    }
    return true;
}

// Reads and checks one block; false when it is short or refused.
bool DecodeBlock(ByteReader& reader, DecodedBlock& block)
{
    // BlockCounts reads through a bare pointer up to byte 848, so the whole fixed part must be
    // there before it is called.
    if (reader.Remaining() < kSettingsBlockFixedSize)
        return false;
    const uint8_t* fixedPart = reader.Current();
    uint32_t counts[kTables] = {};
    if (!BlockCounts(fixedPart, counts))
        return false;

    for (auto& record : block.slotRecords)
        reader.Bytes(record, kRecordSize);
    block.gameMode = reader.I32();
    block.localPlayerNumber = reader.I32();
    block.returnMenu = reader.I32();
    block.flags = reader.U32();
    block.extraGameOption = reader.I32();
    block.loseHeartType = reader.I32();
    block.maxCreatures = reader.U16();
    block.goldDensity = reader.U16();
    block.manaRegeneration = reader.U16();
    block.gameDuration = reader.U16();
    block.levelNumber = reader.U8();
    block.mpdLevelNumber = reader.U8();
    block.customGameByte = reader.U8();
    for (int32_t& status : block.levelStatus)
        status = reader.I32();
    for (int32_t& entry : block.secretLevels)
        entry = reader.I32();
    for (int32_t& entry : block.secretCompleted)
        entry = reader.I32();
    block.secretLevelCount = reader.U8();
    block.secretLevelNumber = reader.U8();
    for (int32_t& entry : block.specialCompleted)
        entry = reader.I32();
    reader.Skip(kReservedBytes);
    for (int i = 0; i < kTables; ++i)
        reader.U32();
    if (!reader.Ok())
        return false;

    if (block.gameMode != kSettingsBlockCustomMode)
        return true;
    for (int i = 0; i < kTables; ++i) {
        const int t = kTableOrder[i] - 1;
        block.counts[t] = counts[t];
        if (counts[t] == 0)
            continue;
        // BlockCounts has capped the count, so the product is at most 256 x 5 = 1280 bytes. A
        // failed allocation yields null instead of throwing and refuses the block just as a short
        // read does.
        const size_t bytes = static_cast<size_t>(counts[t]) * kSettingsBlockEntrySize;
        block.tables[t].reset(new (std::nothrow) uint8_t[bytes]());
        if (!block.tables[t] || !reader.Bytes(block.tables[t].get(), bytes))
            return false;
    }
    return reader.Ok();
}

// Runs only after DecodeBlock has accepted the block, and has no failure path of its own. Campaign
// progress is replaced only by a mode 1 block and the item tables only by a mode 2 block;
// otherwise those parts stay as the settings had them. In mode 2 the tables are moved out, so a
// DecodedBlock can be applied only once.
void ApplyBlock(CSettings& settings, DecodedBlock& block)
{
    CPlayerSettings& player = settings.Player;
    CGameSettings& game = settings.Game;

    for (int s = 0; s < kSlots; ++s)
        player.SetSlotRecord(s + 1, block.slotRecords[s]);

    player.ReturnMenu = block.returnMenu;
    game.LocalPlayerNumber = block.localPlayerNumber;
    game.GameMode = block.gameMode;
    game.PetDungeonFromCommandLine = Bit(block.flags, kFlagPetDungeonFromCommandLine);
    game.LevelFromCommandLine = Bit(block.flags, kFlagLevelFromCommandLine);
    game.ExtraGameOption = block.extraGameOption;
    game.GenerateSpecials = Bit(block.flags, kFlagGenerateSpecials);

    // Memory only: the registry keeps the player's own custom-game options.
    game.SetFogOfWar(Bit(block.flags, kFlagFogOfWar));
    game.SetImpenetrableWalls(Bit(block.flags, kFlagImpenetrableWalls));
    game.SetLoseHeartType(block.loseHeartType);
    game.SetMaxCreatures(block.maxCreatures);
    game.SetGoldDensity(block.goldDensity);
    game.SetManaRegeneration(block.manaRegeneration);
    game.SetGameDuration(block.gameDuration);

    player.SetLevelNumber(block.levelNumber);
    player.SetMpdLevelNumber(block.mpdLevelNumber);
    game.CustomGameByte = block.customGameByte;

    // The campaign progress of the saved game replaces the registry's.
    if (block.gameMode == kSettingsBlockCampaignMode)
        player.RestoreCampaignProgress(block.levelStatus, kSettingsBlockCampaignLevels, block.secretLevels,
            block.secretCompleted, block.secretLevelCount, block.secretLevelNumber, block.specialCompleted);

    if (block.gameMode == kSettingsBlockCustomMode) {
        for (int t = 0; t < kTables; ++t) {
            game.ItemTables[t] = std::move(block.tables[t]);
            // A table without entries arrives as null and replaces the old one; taking the count
            // from the pointer keeps the two in agreement.
            game.ItemTableCounts[t] = game.ItemTables[t] ? block.counts[t] : 0;
        }
    }
}

} // namespace

bool BuildSettingsBlock(const CSettings& settings, std::vector<uint8_t>& out)
{
    const CPlayerSettings& player = settings.Player;
    const CGameSettings& game = settings.Game;
    const bool custom = game.GameMode == kSettingsBlockCustomMode;
    // Checked before a byte is written, since DecodeBlock would refuse such a block. Other modes
    // store the counts without entries, so no limit applies there.
    if (custom)
        for (int t = 0; t < kTables; ++t)
            if (game.ItemTableCounts[t] > kSettingsBlockMaxTableCount)
                return false;

    ByteWriter writer;
    for (int s = 0; s < kSlots; ++s)
        writer.Bytes(player.SlotRecords[s], kRecordSize);
    writer.I32(game.GameMode);
    writer.I32(game.LocalPlayerNumber);
    writer.I32(player.ReturnMenu);
    writer.U32(FlagBit(game.GenerateSpecials, kFlagGenerateSpecials) |
        FlagBit(game.PetDungeonFromCommandLine, kFlagPetDungeonFromCommandLine) |
        FlagBit(game.LevelFromCommandLine, kFlagLevelFromCommandLine) | FlagBit(game.FogOfWar, kFlagFogOfWar) |
        FlagBit(game.ImpenetrableWalls, kFlagImpenetrableWalls));
    writer.I32(game.ExtraGameOption);
    writer.I32(game.LoseHeartType);
    writer.U16(game.MaxCreatures);
    writer.U16(game.GoldDensity);
    writer.U16(game.ManaRegeneration);
    writer.U16(game.GameDuration);
    writer.U8(player.LevelNumber);
    writer.U8(player.MpdLevelNumber);
    writer.U8(game.CustomGameByte);
    if (game.GameMode == kSettingsBlockCampaignMode) {
        for (int level = 1; level <= kSettingsBlockCampaignLevels; ++level)
            writer.I32(player.LevelStatus[level - 1]);
        // Entry 4 holds the moon test of the moment, as the game sees it.
        for (int i = 0; i < kSecret; ++i)
            writer.I32(player.IsSecretLevelAvailable(i));
        for (int i = 0; i < kSecret; ++i)
            writer.I32(player.SecretLevelsCompleted[i]);
        writer.U8(player.SecretLevelCount);
        writer.U8(static_cast<uint8_t>(player.SecretLevelNumber));
        for (int i = 0; i < kSecret; ++i)
            writer.I32(player.SpecialLevelsCompleted[i]);
    } else {
        // Fills the space of the campaign part, 4 x 25 + 3 x 4 x 16 + 2 = 294 bytes, so that the
        // reserved bytes still start at 511 + 294 = 805 and the counts at 829.
        writer.Zeros(4 * kSettingsBlockCampaignLevels + 3 * 4 * kSecret + 2);
    }
    writer.Zeros(kReservedBytes);
    for (int i = 0; i < kTables; ++i)
        writer.U32(game.ItemTableCounts[kTableOrder[i] - 1]);
    if (custom) {
        for (int i = 0; i < kTables; ++i) {
            const int t = kTableOrder[i] - 1;
            // The count already written promises this many entries, so a missing table is filled
            // with zeros; without them the tables after it would be read from the wrong place.
            if (game.ItemTables[t])
                writer.Bytes(game.ItemTables[t].get(), static_cast<size_t>(game.ItemTableCounts[t]) * kSettingsBlockEntrySize);
            else
                writer.Zeros(static_cast<size_t>(game.ItemTableCounts[t]) * kSettingsBlockEntrySize);
        }
    }
    const std::vector<uint8_t>& bytes = writer.Data();
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
}

// Sizes the block from its mode and counts alone. A custom game with counts 3, 0, 0, 10 and 0
// gives 849 + 13 x 5 = 914; any other mode gives 849. An accepted block is never smaller than
// that, so 0 can stand for refusal.
size_t SettingsBlockSize(const uint8_t* fixedPart)
{
    if (!fixedPart)
        return 0;
    uint32_t counts[kTables] = {};
    if (!BlockCounts(fixedPart, counts))
        return 0;
    size_t size = kSettingsBlockFixedSize;
    if (static_cast<int32_t>(LoadU32(fixedPart + kModeOffset)) == kSettingsBlockCustomMode)
        for (uint32_t count : counts)
            size += static_cast<size_t>(count) * kSettingsBlockEntrySize;
    return size;
}

int32_t ReadSettingsBlock(CSettings& settings, ByteReader& reader)
{
    // Decoding runs on a copy of the reader, so a refusal leaves the caller's position where it
    // was; after success the original skips the bytes the copy used.
    ByteReader scan = reader;
    DecodedBlock block;
    if (!DecodeBlock(scan, block))
        return 0;
    const size_t used = scan.Position() - reader.Position();
    ApplyBlock(settings, block);
    reader.Skip(used);
    return 1;
}

int32_t CSettings::WriteSaveBlock(FileSystem::QvFile* file) const
{
    // The whole block is built in memory first, so a custom game that cannot be stored fails
    // before the file is touched.
    std::vector<uint8_t> bytes;
    if (!BuildSettingsBlock(*this, bytes))
        return 0;
    int32_t result = 0;
    if (!FileWriteExact(&result, file, bytes.data(), static_cast<int32_t>(kSettingsBlockFixedSize)))
        return 0;
    if (bytes.size() > kSettingsBlockFixedSize &&
        !FileWriteExact(&result, file, bytes.data() + kSettingsBlockFixedSize,
                        static_cast<int32_t>(bytes.size() - kSettingsBlockFixedSize)))
        return 0;
    return 1;
}

int32_t CSettings::ReadSaveBlock(FileSystem::QvFile* file)
{
    std::vector<uint8_t> bytes(kSettingsBlockFixedSize);
    int32_t result = 0;
    if (!FileReadExact(&result, file, bytes.data(), static_cast<int32_t>(bytes.size())))
        return 0;
    // At most 849 + 5 x 256 x 5 bytes: the counts are capped before sizing.
    const size_t size = SettingsBlockSize(bytes.data());
    if (size == 0)
        return 0;
    if (size > kSettingsBlockFixedSize) {
        // Growing the vector keeps the fixed part at the front; the entries are read in behind it,
        // so that the reader below sees one continuous block.
        bytes.resize(size);
        if (!FileReadExact(&result, file, bytes.data() + kSettingsBlockFixedSize,
                           static_cast<int32_t>(size - kSettingsBlockFixedSize)))
            return 0;
    }
    ByteReader reader(bytes);
    return ReadSettingsBlock(*this, reader);
}
