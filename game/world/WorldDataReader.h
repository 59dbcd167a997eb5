#pragma once
// The one reader of the world data files: the global definition files
// ("Creatures.vwd", "Rooms.vwd", ...), each level's main file and the level
// files it lists, and the engine side's effect files.
//
// A file is a run of chunks, each a 12-byte header (id, body size, a
// reserved word) and a body. The reader knows every chunk kind's structure
// and every record's stored layout (game/world/DefinitionRecords.h and, for
// the level's own chunks, game/world/LevelRecords.h); it turns
// each stored record into a callback record and hands it to the callback
// its owner installed for that kind. It does not know what records mean.
//
// A callback set is a plain structure of function pointers and user values
// (a new one is all null; Clear empties a used one): install what is wanted,
// call ReadFile. A null callback means the kind is not wanted (its records
// are skipped, its header callback still runs). Every callback answers
// nonzero to go on and 0 to fail the file. Callback records live in the
// reader's working storage, which belongs to the one ReadFile call: they are
// valid only during the callback, and a callback may itself read another
// file with another callback set.
//
// Everything the reader takes from a file is checked against the bytes the
// file has: a damaged or hostile file fails with a result code and one line
// in the message log, never with a read past a buffer, a hang or a crash.
// What the callbacks built before a failure stays built.
#include <cstdint>

namespace FileSystem {
class QvFile;
}

// Why a read failed; WorldDataReader::ReadFile answers 0 for all but Ok.
enum class WorldDataResult : int32_t {
    Ok = 0,
    NotFound,          // no completed name opens, or the named file does not open
    BadName,           // a completed name does not fit in 260 characters
    WrongKind,         // the extension is not VWD or VLD
    ShortRead,         // the file ends inside a header, a record or a batch of tiles
    BadChunkSize,      // a chunk size below 0 or past the file's end
    BadBlockId,        // a block header without the chunk's block id
    BadItemId,         // an item header without the chunk's item id
    BadItemSize,       // an item size below 0 or past the file's end
    BadRecordSize,     // records to read but a stored size of 0; a thing or trigger entry size below 0
    BadMapSize,        // a map width or height below 0, or more tiles than the file holds
    SeekFailed,        // a skip that did not land where it should
    CallbackRefused,   // a callback answered 0
    BadCount,          // a thing count below 0, or trigger counts outside 0..32767
};

// A human-readable form of a result, for log lines and test messages.
const char* WorldDataResultText(WorldDataResult result);

struct WorldDataReader {
    // Progress callback: (code, has-callback, user value); its answer is
    // ignored. Codes 7 to 32 are the reader's (before and after each chunk
    // of the kinds that have them); has-callback is 1 when the kind's
    // record callback is installed.
    using ProgressCallback = int32_t (*)(int32_t code, int32_t hasCallback, void* user);
    // Header callback: the block header less its block id and size, packed as
    // stored: the record count and 24 bytes of header data (28 bytes); the
    // map's width and height (8 bytes); the trigger header's two counts and
    // header data (32 bytes); the level information's two 16-bit counts and
    // header data (28 bytes).
    using HeaderCallback = int32_t (*)(const uint8_t* header, void* user);
    // Record callback: the callback record of one record.
    using RecordCallback = int32_t (*)(const uint8_t* record, void* user);
    // Map tile callback: column and row from 0 (column fastest) and the
    // tile's 16-byte callback record.
    using TileCallback = int32_t (*)(int32_t column, int32_t row, const uint8_t* record, void* user);
    // Thing kinds without a callback of their own: the stored bytes, a copy
    // that lives for the call.
    using OtherThingCallback = int32_t (*)(int32_t thingKind, const uint8_t* bytes, int32_t size, void* user);

    // A counted kind's callbacks.
    struct Kind {
        HeaderCallback Header = nullptr;
        RecordCallback Record = nullptr;
        void* User = nullptr;
    };

    // Thing kinds in the order of the Things.Record callbacks.
    static constexpr int32_t kThingKindCount = 12;
    static constexpr int32_t kThingKinds[kThingKindCount] = {198, 199, 200, 196, 195, 194, 197, 201, 202, 203, 204, 205};

    // Members, in this order.
    struct {
        ProgressCallback Callback = nullptr;
        void* User = nullptr;
    } Progress;
    Kind Terrain;                           // chunk 110
    struct {
        HeaderCallback Header = nullptr;
        TileCallback Tile = nullptr;
        void* User = nullptr;
    } Map;                                  // chunk 100
    Kind Room;                              // chunk 120
    Kind Door;                              // chunk 140
    Kind Trap;                              // chunk 130
    Kind UmbrexSpell;                       // chunk 150
    Kind CreatureSpell;                     // chunk 160
    Kind Creature;                          // chunk 170
    Kind Player;                            // chunk 180
    struct {
        HeaderCallback Header = nullptr;
        RecordCallback Record[kThingKindCount] = {};
        OtherThingCallback Other = nullptr;
        void* User = nullptr;
    } Things;                               // chunk 190
    struct {
        HeaderCallback Header = nullptr;
        RecordCallback When = nullptr;      // entry kind 213
        RecordCallback Action = nullptr;    // entry kind 214
        void* User = nullptr;
    } Triggers;                             // chunk 210
    struct {
        HeaderCallback Header = nullptr;
        RecordCallback Information = nullptr;   // item 223
        RecordCallback FileEntry = nullptr;     // item 222
        RecordCallback CreatureType = nullptr;
        void* User = nullptr;
    } Level;                                // chunk 220
    Kind Variable;                          // chunk 230
    Kind Object;                            // chunk 240
    Kind EffectElement;                     // chunk 250
    Kind Effect;                            // chunk 270
    Kind Shot;                              // chunk 260

    // Sets every member to null.
    void Clear();

    // Reads one file through the callbacks: 1 when the whole file was read,
    // 0 on any failure (the reason through result when given). name is a
    // path as the file layer takes it; without a three-letter extension it
    // is completed with VWD, VLF and VLD in that order, the first that opens
    // being taken, and only VWD and VLD files are read.
    int32_t ReadFile(const char* name, WorldDataResult* result = nullptr) const;

    // The counted kind's callbacks of a chunk id, or null for other ids.
    const Kind* CallbacksOf(int32_t chunkId) const;
    Kind* CallbacksOf(int32_t chunkId)
    {
        return const_cast<Kind*>(static_cast<const WorldDataReader*>(this)->CallbacksOf(chunkId));
    }
};
