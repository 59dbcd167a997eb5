#pragma once
// PlayerMessageQueue: the world's queue of player messages (the short
// notices the in-game interface lists for its player). Game code adds a
// message by id with two data words; the queue refuses, merges or throttles
// it by the rules of a fixed table of 100 message definitions, keeps it for a
// timeout counted in game turns and retires it. The queue is part of the
// synchronised world: saved, checksummed and dumped.
//
// The records live in one array of 256; a record's Id is its position + 1,
// 8 bits wide, so the records 1..255 are the ones in use: the last record
// has Id 0 and is never linked. The live list runs oldest first; a full
// queue recycles its oldest message.
#include <cstddef>
#include <cstdint>

#include "game/things/Thing.h"

class CWorld;
class QvStringTable;
class ByteReader;
class ByteWriter;

namespace FileSystem {
class QvFile;
}

inline constexpr int32_t kPlayerMessageCapacity = 256;
inline constexpr int32_t kPlayerMessageUsable = 255;       // records with an 8-bit Id
inline constexpr int32_t kMessageDefinitionCount = 100;
// The end-of-game results, queued as a player's status is set.
inline constexpr int32_t kResultMessageWon = 50;
inline constexpr int32_t kResultMessageLost = 51;
inline constexpr size_t kPlayerMessageTextBytes = 512;   // the formatted text, terminator included
inline constexpr size_t kPlayerMessageImageSize = 48;
inline constexpr size_t kMessageQueueBlockSize = 16 + kPlayerMessageCapacity * (kPlayerMessageImageSize + 2);

// Message-table flags: the timeout in seconds in bits 0..12.
inline constexpr uint16_t kMessageTimeoutMask = 0x1FFF;
inline constexpr uint16_t kMessageNeedsTab = 1u << 13;
inline constexpr uint16_t kMessageDuplicatesAllowed = 1u << 14;
inline constexpr uint16_t kMessageKeyed = 1u << 15;

// One entry of a keyed sub-table; the list ends with key 0, whose timeout
// and text serve every Data1 without an entry (text 0: no message).
struct MessageKeyEntry {
    uint16_t Key = 0;
    uint16_t TimeoutSeconds = 0;
    int32_t Text = 0;
};

struct PlayerMessage {
    uint8_t Id = 0;                    // position + 1; 0 for the last record
    uint16_t PlayerId = 0;             // tag of the player the message is for
    int32_t MessageId = 0;
    int32_t DataKey = 0;               // the matched key of a keyed entry, else 0
    int32_t UniqueId = 0;
    // The text: > 0 a main text row; -1..-10000 level message row -v - 1;
    // below -10000 auxiliary row -v - 10000.
    int32_t StringId = 0;
    int32_t MessageGuiGraphicId = 0;   // icon kind 0..6
    uint32_t Age = 0;                  // turns since creation
    uint32_t Timeout = 0;              // turns after which it retires
    int32_t Data1 = 0;
    int32_t Data2 = 0;
    uint8_t NeedsTab = 0;
    uint16_t ComputerPlayerFlags = 0;  // bit 0: the computer player acted on it
    uint16_t InterfaceFlags = 0;       // the in-game interface's own
    uint32_t CreatedAtMs = 0;          // real milliseconds at creation; presentation only
    uint8_t Next = 0;                  // Id of the next record in its list, 0 = none
    uint8_t Prev = 0;                  // Id of the previous live record, 0 = none

    // Aux rows, level rows -128..-1 and main rows 1..9999 have a text.
    bool HasText() const
    {
        return StringId < -10000 || (StringId >= -128 && StringId <= -1) || (StringId >= 1 && StringId <= 9999);
    }
};

// Where a message points: a thing (tag, kind; 9 = no thing) or a tile
// (-1 = unset).
struct PlayerMessageLocation {
    uint16_t Tag = 0;
    int32_t Kind = 9;
    int32_t TileX = -1;
    int32_t TileY = -1;

    void Set(uint16_t tag);
    int32_t IsValid() const;
    void GetPosition(CFixedVector* out) const;
};

class PlayerMessageQueue {
public:
    // Owns its record array (freed by Shutdown): never copied or moved.
    PlayerMessageQueue() = default;
    PlayerMessageQueue(const PlayerMessageQueue&) = delete;
    PlayerMessageQueue& operator=(const PlayerMessageQueue&) = delete;
    void Construct();
    // Links the records 1..255 into the free list; UniqueIdCounter 1.
    // 0 (queue closed) when the records cannot be allocated.
    int32_t Init(CWorld* world);
    void Shutdown();
    ~PlayerMessageQueue() { Shutdown(); }

    // Ages the live messages and retires those whose time is up.
    void ProcessTurn();
    // The 12,816-byte block: the four head ids and the counter, then every
    // record's 48-byte image and its two link ids. Load reads and checks the
    // whole block (two acyclic lists over the records 1..255 that together
    // hold each once, the back links matching) before the queue changes.
    int32_t Save(FileSystem::QvFile* file);
    int32_t Load(FileSystem::QvFile* file);
    void WriteBlock(ByteWriter& out) const;
    int32_t ReadBlock(ByteReader& in);
    uint32_t GetChecksum();
    void Dump();

    // Queues a message for one player: the new record, the live duplicate
    // that stands for it, or null when refused. With create 0 no record is
    // made (only the throttles count it). Refused for a tag that is no live
    // player, for a player whose status is set (except its result message,
    // 50 or 51), and, while bit 1 of the
    // level option byte is clear, for every id but 14, 21, 48 and 49.
    PlayerMessage* AddMessage(int32_t messageId, uint16_t player, int32_t data1, int32_t data2, int32_t create);
    // Retires every live message of the player and id (of a keyed entry,
    // only those whose DataKey equals the key).
    void RemoveMessages(uint16_t player, int32_t messageId, int32_t key);
    // The live messages of a player, oldest first. The world's own searches
    // call these three FindMessage, FindNextMessage and FindMessageByData.
    PlayerMessage* FindFirstMessageOfPlayer(uint16_t player);
    PlayerMessage* FindNextMessageOfPlayer(PlayerMessage* message);
    PlayerMessage* FindMessageByUniqueId(int32_t uniqueId);
    // The record with that Id (1..255), live or free; null otherwise.
    PlayerMessage* GetMessageById(int32_t id);
    void GetMessageLocation(const PlayerMessage* message, PlayerMessageLocation* out);
    // The message's text, formatted with the language's tables into the
    // queue's own buffer (valid until the next call): ids 82, 83 and 85 to
    // 87 name players in their auxiliary row, every other id is the text of
    // its StringId. Never null; empty without a text.
    const char* GetMessageText(const PlayerMessage* message);
    // The same with the tables given (any may be none: its rows are empty),
    // into buffer of size bytes, always terminated. 0, or -1 when the row
    // does not format (the buffer keeps what was written).
    static int32_t FormatMessageText(const PlayerMessage* message, const QvStringTable* aux,
                                     const QvStringTable* level, const QvStringTable* main, char* buffer, size_t size);

    // The live messages, oldest first (count and the index-th).
    int32_t GetCount() const { return m_liveCount; }
    const PlayerMessage* GetMessage(int32_t index) const;

    // The table entry of an id (entry 0 for ids outside 0..99).
    static uint16_t DefinitionFlags(int32_t messageId);
    static int32_t DefinitionText(int32_t messageId);
    static int32_t DefinitionIcon(int32_t messageId);
    // The keyed sub-table of an id, ended by key 0; null for a plain entry.
    static const MessageKeyEntry* DefinitionKeys(int32_t messageId);

    int32_t Opened = 0;
    CWorld* World = nullptr;
    int32_t UniqueIdCounter = 1;
    uint8_t LiveHead = 0;    // oldest live record
    uint8_t LiveTail = 0;    // newest live record
    uint8_t FreeHead = 0;

private:
    PlayerMessage& Record(uint8_t id) { return m_records[id - 1]; }
    void Retire(uint8_t id);
    uint8_t TakeRecord();
    int32_t AllowMessage(uint16_t player, int32_t messageId, int32_t data1);
    void NoteMessageSent(uint16_t player, int32_t messageId, int32_t data1);
    uint32_t TurnsPerSecond() const;

    PlayerMessage* m_records = nullptr;
    int32_t m_liveCount = 0;
    char m_text[kPlayerMessageTextBytes] = {};  // GetMessageText's; presentation only
};
