#pragma once
// PlayerMessageQueue: the world's queue of player messages (the short
// notices the in-game interface lists for its player). Declared here with
// the life cycle and the operations the world core calls, over a plain
// queue of 256 records; the players issue completes it (the message table,
// merging, throttles, timeouts, saving, the real checksum and dump).
#include <cstdint>

class CWorld;

namespace FileSystem {
class QvFile;
}

inline constexpr int32_t kPlayerMessageCapacity = 256;

struct PlayerMessage {
    uint16_t PlayerId = 0;   // tag of the player the message is for
    int32_t MessageId = 0;
    int32_t Data1 = 0;
    int32_t Data2 = 0;
    uint32_t Age = 0;        // turns since creation
};

class PlayerMessageQueue {
public:
    void Construct();
    // Allocates the 256 records; 0 when that fails.
    int32_t Init(CWorld* world);
    void Shutdown();
    void ProcessTurn();
    int32_t Save(FileSystem::QvFile* file);
    int32_t Load(FileSystem::QvFile* file);
    uint32_t GetChecksum();
    void Dump();

    // Queues a message for one player. Refused for a tag that is no live
    // player, for a player whose status is set, and, while bit 1 of the
    // level option byte (all player messages) is clear, for every id but
    // 14, 21, 48 and 49. 1 when queued.
    int32_t AddMessage(int32_t messageId, uint16_t player, int32_t data1, int32_t data2, int32_t create);
    // The first queued message with that message id, or null.
    PlayerMessage* FindMessage(int32_t messageId);
    // The next queued message after this one with the same message id.
    PlayerMessage* FindNextMessage(PlayerMessage* message);
    // The first queued message whose Data1 equals the value.
    PlayerMessage* FindMessageByData(int32_t data);

    int32_t GetCount() const { return m_count; }
    const PlayerMessage* GetMessage(int32_t index) const
    {
        return (index >= 0 && index < m_count && m_records) ? &m_records[index] : nullptr;
    }

    int32_t Opened = 0;
    CWorld* World = nullptr;

private:
    PlayerMessage* m_records = nullptr;
    int32_t m_count = 0;
};
