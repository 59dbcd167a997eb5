#include "game/world/WorldDataReader.h"

#include "game/world/DefinitionRecords.h"
#include "game/world/LevelRecords.h"
#include "library/ByteStream.h"
#include "library/DiscFile.h"
#include "library/FilePath.h"
#include "library/Log.h"
#include "library/Stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kChunkHeaderSize = 12;
constexpr int32_t kBlockHeaderSize = 36;
constexpr int32_t kMapBlockHeaderSize = 16;
constexpr int32_t kItemHeaderSize = 8;
// The stored-record buffer: room for one batch of 16,384 map tiles.
constexpr int32_t kRecordBufferSize = 65536;
constexpr int32_t kTileBatch = kRecordBufferSize / kMapTileSize;
// The callback-record area beside it: the largest callback record of any
// kind (the level information record, 77 flags and 25,683 bytes) fits.
constexpr int32_t kCallbackAreaSize = 32768;

// Progress codes of the kinds with their own walks (the counted kinds carry
// theirs in their descriptions).
constexpr int32_t kMapProgress[2] = {27, 28};
constexpr int32_t kTriggerProgress[2] = {29, 30};
constexpr int32_t kLevelProgress[2] = {31, 32};

bool HasExtension(const char* name, const char* ext)
{
    const char* dot = std::strrchr(name, '.');
    if (!dot || std::strlen(dot + 1) != 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        char c = dot[1 + i];
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
        if (c != ext[i])
            return false;
    }
    return true;
}

// One ReadFile call: the open file and the working storage that belongs to
// the call, so that a callback may read another file meanwhile.
class ReadSession {
public:
    ReadSession(const WorldDataReader& set, QvDiscFile* file, int32_t fileSize)
        : m_set(set), m_file(file), m_fileSize(fileSize), m_storage(size_t(kRecordBufferSize + kCallbackAreaSize))
    {
    }

    WorldDataResult ReadFile()
    {
        // A world data file holds at least one chunk: a file that ends
        // before its first chunk header, an empty one too, is none.
        if (m_fileSize <= 0)
            return WorldDataResult::ShortRead;
        while (Tell() < m_fileSize) {
            WorldDataResult result = ReadChunk();
            if (result != WorldDataResult::Ok)
                return result;
        }
        return WorldDataResult::Ok;
    }

    int32_t ChunkId() const { return m_chunkId; }
    int32_t ChunkOffset() const { return m_chunkOffset; }

private:
    // Reads one chunk at the current position and dispatches it by id.
    WorldDataResult ReadChunk()
    {
        m_chunkOffset = Tell();
        uint8_t header[kChunkHeaderSize];
        if (!Read(header, kChunkHeaderSize))
            return WorldDataResult::ShortRead;
        ByteReader fields(header, sizeof header);
        m_chunkId = fields.I32();
        const int32_t size = fields.I32();

        if (const WorldDataKind* kind = FindCountedKind(m_chunkId)) {
            const WorldDataReader::Kind& callbacks = *m_set.CallbacksOf(m_chunkId);
            return WithProgress(kind->progressBefore, kind->progressAfter, callbacks.Record != nullptr,
                                [&] { return ReadCounted(*kind, callbacks); });
        }
        switch (m_chunkId) {
        case kChunkMap:
            return WithProgress(kMapProgress[0], kMapProgress[1], m_set.Map.Tile != nullptr, [&] { return ReadMap(); });
        case kChunkThings:
            return ReadThings();
        case kChunkTriggers:
            return WithProgress(kTriggerProgress[0], kTriggerProgress[1],
                                m_set.Triggers.When != nullptr || m_set.Triggers.Action != nullptr,
                                [&] { return ReadTriggers(); });
        case kChunkLevelInformation:
            return WithProgress(kLevelProgress[0], kLevelProgress[1], m_set.Level.Header != nullptr,
                                [&] { return ReadLevelInformation(); });
        default:
            return SkipChunk(size);
        }
    }

    template <typename Walk>
    WorldDataResult WithProgress(int32_t before, int32_t after, bool hasCallback, Walk walk)
    {
        if (before)
            ReportProgress(before, hasCallback);
        WorldDataResult result = walk();
        if (result == WorldDataResult::Ok && after)
            ReportProgress(after, hasCallback);
        return result;
    }

    void ReportProgress(int32_t code, bool hasCallback)
    {
        if (m_set.Progress.Callback)
            m_set.Progress.Callback(code, hasCallback ? 1 : 0, m_set.Progress.User);
    }

    // A chunk of a kind the reader does not walk: skipped by its size.
    WorldDataResult SkipChunk(int32_t size)
    {
        if (size < 0 || int64_t(Tell()) + size > m_fileSize)
            return WorldDataResult::BadChunkSize;
        return Skip(size);
    }

    // Kinds 110 to 180, 230 and 240 to 270: a block header with the record
    // count, an item header with the records' total size, the records.
    WorldDataResult ReadCounted(const WorldDataKind& kind, const WorldDataReader::Kind& callbacks)
    {
        uint8_t block[kBlockHeaderSize];
        if (!Read(block, kBlockHeaderSize))
            return WorldDataResult::ShortRead;
        ByteReader blockFields(block, sizeof block);
        const int32_t blockId = blockFields.I32();
        blockFields.I32(); // size, not read
        const int32_t count = blockFields.I32();
        if (blockId != kind.chunkId + 1)
            return WorldDataResult::BadBlockId;
        // The header callback receives the count and the 24 bytes of header
        // data as stored.
        if (callbacks.Header && !callbacks.Header(block + 8, callbacks.User))
            return WorldDataResult::CallbackRefused;

        int32_t itemSize = 0;
        WorldDataResult result = ReadItemHeader(kind.chunkId + 2, itemSize);
        if (result != WorldDataResult::Ok)
            return result;
        const int32_t itemStart = Tell();
        if (itemSize < 0 || int64_t(itemStart) + itemSize > m_fileSize)
            return WorldDataResult::BadItemSize;
        // Without a record callback, or without records (the stored size is
        // the item size divided by the count), the item is skipped whole.
        if (!callbacks.Record || count <= 0)
            return Skip(itemSize);

        const int32_t stored = kind.fixedSize ? kind.currentSize : itemSize / count;
        if (stored <= 0)
            return WorldDataResult::BadRecordSize;
        const int32_t readSize = std::min(stored, kind.currentSize);
        uint8_t* record = CallbackArea();
        uint8_t* values = record + kind.FlagBytes();
        for (int32_t i = 0; i < count; ++i) {
            // A shorter record reads as zeros beyond its end; the bytes of a
            // longer one beyond the current size are skipped.
            if (readSize < kind.currentSize)
                std::memset(values + readSize, 0, size_t(kind.currentSize - readSize));
            if (!Read(values, readSize))
                return WorldDataResult::ShortRead;
            if (stored > readSize) {
                result = Skip(stored - readSize);
                if (result != WorldDataResult::Ok)
                    return result;
            }
            FinishCallbackRecord(kind, record);
            if (!callbacks.Record(record, callbacks.User))
                return WorldDataResult::CallbackRefused;
        }
        // An item that is not a whole number of records ends after its last
        // byte, not after its last whole record.
        const int64_t itemEnd = int64_t(itemStart) + itemSize;
        if (Tell() < itemEnd)
            return Skip(int32_t(itemEnd - Tell()));
        return WorldDataResult::Ok;
    }

    // Kind 100: a 16-byte block header with the map's width and height, an
    // item header, width x height tiles of 4 bytes, column fastest.
    WorldDataResult ReadMap()
    {
        uint8_t block[kMapBlockHeaderSize];
        if (!Read(block, kMapBlockHeaderSize))
            return WorldDataResult::ShortRead;
        ByteReader blockFields(block, sizeof block);
        const int32_t blockId = blockFields.I32();
        blockFields.I32(); // size, not read
        const int32_t width = blockFields.I32();
        const int32_t height = blockFields.I32();
        if (blockId != kChunkMap + 1)
            return WorldDataResult::BadBlockId;
        // Sizes are checked before anyone sees them: the tiles that follow
        // the item header must be in the file.
        if (width < 0 || height < 0)
            return WorldDataResult::BadMapSize;
        // Up to 2^62 tiles: compared in tiles, not bytes, so nothing overflows.
        const int64_t tiles = int64_t(width) * int64_t(height);
        if (tiles > (int64_t(m_fileSize) - Tell() - kItemHeaderSize) / kMapTileSize)
            return WorldDataResult::BadMapSize;
        if (m_set.Map.Header && !m_set.Map.Header(block + 8, m_set.Map.User))
            return WorldDataResult::CallbackRefused;

        int32_t itemSize = 0;
        WorldDataResult result = ReadItemHeader(kChunkMap + 2, itemSize);
        if (result != WorldDataResult::Ok)
            return result;
        if (!m_set.Map.Tile) {
            if (itemSize < 0 || int64_t(Tell()) + itemSize > m_fileSize)
                return WorldDataResult::BadItemSize;
            return Skip(itemSize);
        }

        uint8_t* batch = RecordBuffer();
        uint8_t* record = CallbackArea();
        int32_t column = 0;
        int32_t row = 0;
        for (int64_t done = 0; done < tiles;) {
            const int32_t n = int32_t(std::min<int64_t>(kTileBatch, tiles - done));
            if (!Read(batch, n * kMapTileSize))
                return WorldDataResult::ShortRead;
            for (int32_t i = 0; i < n; ++i) {
                const uint8_t* tile = batch + i * kMapTileSize;
                for (int32_t f = 0; f < kMapTileFlagCount; ++f) {
                    record[4 * f] = 1;
                    record[4 * f + 1] = record[4 * f + 2] = record[4 * f + 3] = 0;
                }
                uint8_t* values = record + 4 * kMapTileFlagCount;
                values[0] = tile[0]; // terrain type
                values[1] = tile[1]; // owner's player number
                values[2] = tile[2]; // flags
                values[3] = 0;       // not read
                if (!m_set.Map.Tile(column, row, record, m_set.Map.User))
                    return WorldDataResult::CallbackRefused;
                if (++column == width) {
                    column = 0;
                    ++row;
                }
            }
            done += n;
        }
        return WorldDataResult::Ok;
    }

    // Kind 190: a 36-byte block header whose count is the number of things,
    // an item header (its size not read), then per thing an 8-byte header
    // (thing kind, stored size) and the stored record. Every thing consumes
    // exactly its stored size: a shorter record reads as zeros beyond its
    // end, a longer one has its extra bytes skipped, whatever its kind.
    WorldDataResult ReadThings()
    {
        uint8_t block[kBlockHeaderSize];
        if (!Read(block, kBlockHeaderSize))
            return WorldDataResult::ShortRead;
        ByteReader blockFields(block, sizeof block);
        const int32_t blockId = blockFields.I32();
        blockFields.I32(); // size, not read
        const int32_t count = blockFields.I32();
        if (blockId != kChunkThings + 1)
            return WorldDataResult::BadBlockId;
        if (count < 0)
            return WorldDataResult::BadCount;
        if (m_set.Things.Header && !m_set.Things.Header(block + 8, m_set.Things.User))
            return WorldDataResult::CallbackRefused;
        int32_t itemSize = 0;
        WorldDataResult result = ReadItemHeader(kChunkThings + 2, itemSize);
        if (result != WorldDataResult::Ok)
            return result;

        for (int32_t i = 0; i < count; ++i) {
            uint8_t header[kThingHeaderSize];
            if (!Read(header, kThingHeaderSize))
                return WorldDataResult::ShortRead;
            ByteReader fields(header, sizeof header);
            const int32_t thingKind = fields.I32();
            const int32_t stored = fields.I32();
            if (stored < 0)
                return WorldDataResult::BadRecordSize;
            if (int64_t(Tell()) + stored > m_fileSize)
                return WorldDataResult::ShortRead;
            const LevelRecordKind* kind = FindLevelThingKind(thingKind);
            if (kind) {
                const WorldDataReader::RecordCallback callback = m_set.Things.Record[ThingCallbackIndex(thingKind)];
                if (!callback) {
                    result = Skip(stored);
                } else {
                    uint8_t* record = CallbackArea();
                    result = ReadLevelRecord(*kind, stored, record);
                    if (result == WorldDataResult::Ok && !callback(record, m_set.Things.User))
                        result = WorldDataResult::CallbackRefused;
                }
            } else if (m_set.Things.Other) {
                // Other kinds get their stored bytes as a copy of their own.
                std::vector<uint8_t> bytes(static_cast<size_t>(stored));
                if (stored > 0 && !Read(bytes.data(), stored))
                    return WorldDataResult::ShortRead;
                if (!m_set.Things.Other(thingKind, bytes.data(), stored, m_set.Things.User))
                    result = WorldDataResult::CallbackRefused;
            } else {
                result = Skip(stored);
            }
            if (result != WorldDataResult::Ok)
                return result;
        }
        return WorldDataResult::Ok;
    }

    // Kind 210: a 40-byte block header with the When and Action counts, an
    // item header (its size not read), then When count + Action count
    // entries, each an 8-byte entry header (entry kind, size) and the entry.
    // An entry of kind 213 or 214 is read as a versioned 16-byte record;
    // any other entry, and one without its callback, is skipped by its size.
    WorldDataResult ReadTriggers()
    {
        uint8_t block[kTriggerBlockHeaderSize];
        if (!Read(block, kTriggerBlockHeaderSize))
            return WorldDataResult::ShortRead;
        ByteReader blockFields(block, sizeof block);
        const int32_t blockId = blockFields.I32();
        blockFields.I32(); // size, not read
        const int32_t whenCount = blockFields.I32();
        const int32_t actionCount = blockFields.I32();
        if (blockId != kChunkTriggers + 1)
            return WorldDataResult::BadBlockId;
        if (whenCount < 0 || whenCount > kTriggerMaxCount || actionCount < 0 || actionCount > kTriggerMaxCount)
            return WorldDataResult::BadCount;
        if (m_set.Triggers.Header && !m_set.Triggers.Header(block + 8, m_set.Triggers.User))
            return WorldDataResult::CallbackRefused;
        int32_t itemSize = 0;
        WorldDataResult result = ReadItemHeader(kChunkTriggers + 2, itemSize);
        if (result != WorldDataResult::Ok)
            return result;

        const int32_t entries = whenCount + actionCount;
        for (int32_t i = 0; i < entries; ++i) {
            uint8_t header[kItemHeaderSize];
            if (!Read(header, kItemHeaderSize))
                return WorldDataResult::ShortRead;
            ByteReader fields(header, sizeof header);
            const int32_t entryKind = fields.I32();
            const int32_t size = fields.I32();
            if (size < 0)
                return WorldDataResult::BadRecordSize;
            if (int64_t(Tell()) + size > m_fileSize)
                return WorldDataResult::ShortRead;
            WorldDataReader::RecordCallback callback = nullptr;
            const LevelRecordKind* kind = nullptr;
            if (entryKind == kTriggerWhenEntry) {
                callback = m_set.Triggers.When;
                kind = &TriggerWhenKind();
            } else if (entryKind == kTriggerActionEntry) {
                callback = m_set.Triggers.Action;
                kind = &TriggerActionKind();
            }
            if (!callback) {
                result = Skip(size);
            } else {
                uint8_t* record = CallbackArea();
                result = ReadLevelRecord(*kind, size, record);
                if (result == WorldDataResult::Ok && !callback(record, m_set.Triggers.User))
                    result = WorldDataResult::CallbackRefused;
            }
            if (result != WorldDataResult::Ok)
                return result;
        }
        return WorldDataResult::Ok;
    }

    // Kind 220: a 36-byte block header with the two 16-bit counts (file
    // entries, creature-type entries), item 223 with the level information
    // record (versioned by the item's size), item 222 (its size not read),
    // the 72-byte file entries and the 4-byte creature-type entries, which
    // have no item header of their own.
    WorldDataResult ReadLevelInformation()
    {
        uint8_t block[kLevelBlockHeaderSize];
        if (!Read(block, kLevelBlockHeaderSize))
            return WorldDataResult::ShortRead;
        ByteReader blockFields(block, sizeof block);
        const int32_t blockId = blockFields.I32();
        blockFields.I32(); // size, not read
        const int32_t fileCount = blockFields.U16();
        const int32_t creatureCount = blockFields.U16();
        if (blockId != kChunkLevelInformation + 1)
            return WorldDataResult::BadBlockId;
        const auto& level = m_set.Level;
        if (level.Header && !level.Header(block + 8, level.User))
            return WorldDataResult::CallbackRefused;

        int32_t infoSize = 0;
        WorldDataResult result = ReadItemHeader(kLevelInformationItemId, infoSize);
        if (result != WorldDataResult::Ok)
            return result;
        if (infoSize < 0 || int64_t(Tell()) + infoSize > m_fileSize)
            return WorldDataResult::BadItemSize;
        uint8_t* record = CallbackArea();
        if (!level.Information) {
            result = Skip(infoSize);
        } else {
            result = ReadLevelRecord(LevelInformationKind(), infoSize, record);
            if (result == WorldDataResult::Ok && !level.Information(record, level.User))
                result = WorldDataResult::CallbackRefused;
        }
        if (result != WorldDataResult::Ok)
            return result;

        int32_t listSize = 0;
        result = ReadItemHeader(kLevelFileListItemId, listSize);
        if (result != WorldDataResult::Ok)
            return result;
        for (int32_t i = 0; i < fileCount; ++i) {
            result = ReadLevelRecord(LevelFileEntryKind(), kLevelFileEntrySize, record);
            if (result != WorldDataResult::Ok)
                return result;
            // The callback may read the listed file with a callback set of
            // its own: that read has its own working storage.
            if (level.FileEntry && !level.FileEntry(record, level.User))
                return WorldDataResult::CallbackRefused;
        }
        for (int32_t i = 0; i < creatureCount; ++i) {
            uint8_t entry[kLevelCreatureEntrySize];
            if (!Read(entry, kLevelCreatureEntrySize))
                return WorldDataResult::ShortRead;
            ByteWriter out;
            out.U32(1);          // present flag
            out.U32(entry[0]);   // the type id, widened; bytes 1-3 not read
            std::memcpy(record, out.Data().data(), kLevelCreatureEntryCallbackSize);
            if (level.CreatureType && !level.CreatureType(record, level.User))
                return WorldDataResult::CallbackRefused;
        }
        return WorldDataResult::Ok;
    }

    // Reads one stored record of a level kind at its stored size into the
    // callback record: at most the current size is read (the rest zero),
    // the bytes beyond it skipped; invasion parties of an older size are
    // moved to the current layout.
    WorldDataResult ReadLevelRecord(const LevelRecordKind& kind, int32_t stored, uint8_t* record)
    {
        uint8_t* values = record + kind.FlagBytes();
        const int32_t readSize = std::min(stored, kind.currentSize);
        uint8_t* target = values;
        const bool party = kind.id == kLevelThingInvasionParty;
        if (party)
            target = RecordBuffer();
        std::memset(target, 0, size_t(kind.currentSize));
        if (readSize > 0 && !Read(target, readSize))
            return WorldDataResult::ShortRead;
        if (stored > readSize) {
            WorldDataResult result = Skip(stored - readSize);
            if (result != WorldDataResult::Ok)
                return result;
        }
        if (party)
            ConvertInvasionParty(target, stored, values);
        FinishLevelRecord(kind, record);
        return WorldDataResult::Ok;
    }

    static int32_t ThingCallbackIndex(int32_t thingKind)
    {
        for (int32_t i = 0; i < WorldDataReader::kThingKindCount; ++i)
            if (WorldDataReader::kThingKinds[i] == thingKind)
                return i;
        return 0;
    }

    WorldDataResult ReadItemHeader(int32_t expectedId, int32_t& size)
    {
        uint8_t item[kItemHeaderSize];
        if (!Read(item, kItemHeaderSize))
            return WorldDataResult::ShortRead;
        ByteReader fields(item, sizeof item);
        const int32_t id = fields.I32();
        size = fields.I32();
        return id == expectedId ? WorldDataResult::Ok : WorldDataResult::BadItemId;
    }

    bool Read(void* buffer, int32_t count)
    {
        int32_t exact = 0;
        FileReadExact(&exact, m_file, buffer, count);
        return exact == 1;
    }

    // Moves forward by count bytes (count >= 0, checked by the caller against
    // the file's size); fails when the position does not land there.
    WorldDataResult Skip(int32_t count)
    {
        if (count == 0)
            return WorldDataResult::Ok;
        const int64_t target = int64_t(Tell()) + count;
        FileSeek(m_file, count, kSeekCurrent);
        return Tell() == target ? WorldDataResult::Ok : WorldDataResult::SeekFailed;
    }

    int32_t Tell() { return FileTell(m_file); }
    uint8_t* RecordBuffer() { return m_storage.data(); }
    uint8_t* CallbackArea() { return m_storage.data() + kRecordBufferSize; }

    const WorldDataReader& m_set;
    QvDiscFile* m_file;
    int32_t m_fileSize;
    std::vector<uint8_t> m_storage;
    int32_t m_chunkId = 0;
    int32_t m_chunkOffset = 0;
};

WorldDataResult Answer(WorldDataResult* out, WorldDataResult result)
{
    if (out)
        *out = result;
    return result;
}

} // namespace

const char* WorldDataResultText(WorldDataResult result)
{
    switch (result) {
    case WorldDataResult::Ok: return "read";
    case WorldDataResult::NotFound: return "not found";
    case WorldDataResult::BadName: return "name too long";
    case WorldDataResult::WrongKind: return "not a VWD or VLD file";
    case WorldDataResult::ShortRead: return "ends early";
    case WorldDataResult::BadChunkSize: return "bad chunk size";
    case WorldDataResult::BadBlockId: return "wrong block id";
    case WorldDataResult::BadItemId: return "wrong item id";
    case WorldDataResult::BadItemSize: return "bad item size";
    case WorldDataResult::BadRecordSize: return "records of size 0";
    case WorldDataResult::BadMapSize: return "bad map size";
    case WorldDataResult::SeekFailed: return "skip failed";
    case WorldDataResult::CallbackRefused: return "refused by its reader";
    case WorldDataResult::BadCount: return "bad record count";
    }
    return "unknown";
}

void WorldDataReader::Clear() { *this = WorldDataReader{}; }

const WorldDataReader::Kind* WorldDataReader::CallbacksOf(int32_t chunkId) const
{
    switch (chunkId) {
    case kChunkTerrain: return &Terrain;
    case kChunkRoom: return &Room;
    case kChunkTrap: return &Trap;
    case kChunkDoor: return &Door;
    case kChunkUmbrexSpell: return &UmbrexSpell;
    case kChunkCreatureSpell: return &CreatureSpell;
    case kChunkCreature: return &Creature;
    case kChunkPlayer: return &Player;
    case kChunkVariables: return &Variable;
    case kChunkObject: return &Object;
    case kChunkEffectElement: return &EffectElement;
    case kChunkShot: return &Shot;
    case kChunkEffect: return &Effect;
    default: return nullptr;
    }
}

int32_t WorldDataReader::ReadFile(const char* name, WorldDataResult* result) const
{
    if (!name)
        return Answer(result, WorldDataResult::NotFound) == WorldDataResult::Ok;

    // A name with a three-letter extension is used as it stands; any other
    // is completed with the kind tags, the first that opens being taken.
    // Files are opened for reading, shared for reading, through the
    // buffered back-end: records are read one by one, most of them a few
    // hundred bytes long.
    char chosen[kMaxPath];
    QvDiscFile* file = nullptr;
    int32_t opened = -1;
    const char* dot = std::strrchr(name, '.');
    if (dot && std::strlen(dot + 1) == 3) {
        if (std::strlen(name) >= kMaxPath) {
            LogMessage("World data file %.64s...: %s\n", name, WorldDataResultText(WorldDataResult::BadName));
            return Answer(result, WorldDataResult::BadName) == WorldDataResult::Ok;
        }
        std::snprintf(chosen, sizeof chosen, "%s", name);
        if (!HasExtension(chosen, "VWD") && !HasExtension(chosen, "VLD")) {
            LogMessage("World data file %s: %s\n", PathForDisplay(chosen).c_str(), WorldDataResultText(WorldDataResult::WrongKind));
            return Answer(result, WorldDataResult::WrongKind) == WorldDataResult::Ok;
        }
        DiscOpenFile(&opened, &file, chosen, kModeRead | kFileMultimedia);
    } else {
        for (const char* tag : {"VWD", "VLF", "VLD"}) {
            if (std::snprintf(chosen, sizeof chosen, "%s.%s", name, tag) >= int(sizeof chosen)) {
                LogMessage("World data file %.64s...: %s\n", name, WorldDataResultText(WorldDataResult::BadName));
                return Answer(result, WorldDataResult::BadName) == WorldDataResult::Ok;
            }
            DiscOpenFile(&opened, &file, chosen, kModeRead | kFileMultimedia);
            if (opened == 0)
                break;
        }
        // Only VWD and VLD files are read: a name whose first file to open
        // is its VLF file is refused.
        if (opened == 0 && HasExtension(chosen, "VLF")) {
            int32_t closed;
            DiscCloseFile(&closed, file);
            LogMessage("World data file %s: %s\n", PathForDisplay(chosen).c_str(), WorldDataResultText(WorldDataResult::WrongKind));
            return Answer(result, WorldDataResult::WrongKind) == WorldDataResult::Ok;
        }
    }
    if (opened != 0 || !file)
        return Answer(result, WorldDataResult::NotFound) == WorldDataResult::Ok;

    const int32_t size = FileGetSize(file);
    WorldDataResult read = WorldDataResult::NotFound;
    int32_t chunkId = 0;
    int32_t chunkOffset = 0;
    if (size >= 0) {
        ReadSession session(*this, file, size);
        read = session.ReadFile();
        chunkId = session.ChunkId();
        chunkOffset = session.ChunkOffset();
    }
    int32_t closed;
    DiscCloseFile(&closed, file);
    // A refusal is its callback's own to report.
    if (read != WorldDataResult::Ok && read != WorldDataResult::CallbackRefused)
        LogMessage("World data file %s: chunk %d at offset %d: %s\n", PathForDisplay(chosen).c_str(), chunkId, chunkOffset,
                   WorldDataResultText(read));
    return Answer(result, read) == WorldDataResult::Ok;
}
