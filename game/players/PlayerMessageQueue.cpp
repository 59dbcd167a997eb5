#include "game/players/PlayerMessageQueue.h"

#include <new>

#include "game/players/Player.h"
#include "game/world/World.h"
#include "library/Log.h"

void PlayerMessageQueue::Construct()
{
    Opened = 0;
    World = nullptr;
    m_records = nullptr;
    m_count = 0;
}

int32_t PlayerMessageQueue::Init(CWorld* world)
{
    Shutdown();
    m_records = new (std::nothrow) PlayerMessage[kPlayerMessageCapacity];
    if (!m_records)
        return 0;
    World = world;
    m_count = 0;
    Opened = 1;
    return 1;
}

void PlayerMessageQueue::Shutdown()
{
    delete[] m_records;
    m_records = nullptr;
    m_count = 0;
    World = nullptr;
    Opened = 0;
}

void PlayerMessageQueue::ProcessTurn()
{
    for (int32_t i = 0; i < m_count; ++i)
        ++m_records[i].Age;
}

// The player messages block of saved games is empty until its issue fills it: saves
// and loads go through with nothing of it written or read.
int32_t PlayerMessageQueue::Save(FileSystem::QvFile*)
{
    return 1;
}

int32_t PlayerMessageQueue::Load(FileSystem::QvFile*)
{
    return 1;
}

uint32_t PlayerMessageQueue::GetChecksum()
{
    uint32_t sum = uint32_t(Opened) + uint32_t(m_count);
    for (int32_t i = 0; i < m_count; ++i) {
        const PlayerMessage& m = m_records[i];
        sum += m.PlayerId + uint32_t(m.MessageId) + uint32_t(m.Data1) + uint32_t(m.Data2) + m.Age;
    }
    return sum;
}

void PlayerMessageQueue::Dump()
{
    LogMessage("  PlayerMessageQueue:\n");
    LogMessage("    Opened %d\n", Opened);
    LogMessage("    Messages %d\n", m_count);
}

int32_t PlayerMessageQueue::AddMessage(int32_t messageId, uint16_t player, int32_t data1, int32_t data2, int32_t)
{
    if (!m_records || m_count >= kPlayerMessageCapacity)
        return 0;
    CPlayer* target = IsTagAlive(player) ? dynamic_cast<CPlayer*>(ThingTagTable[player]) : nullptr;
    if (!target || target->Status != kPlayerStatusPlaying)
        return 0;
    bool allMessages = World && (World->GetLevelOptionByte() & 0x02) != 0;
    if (!allMessages && messageId != 14 && messageId != 21 && messageId != 48 && messageId != 49)
        return 0;
    PlayerMessage& m = m_records[m_count++];
    m = PlayerMessage{};
    m.PlayerId = player;
    m.MessageId = messageId;
    m.Data1 = data1;
    m.Data2 = data2;
    return 1;
}

PlayerMessage* PlayerMessageQueue::FindMessage(int32_t messageId)
{
    for (int32_t i = 0; i < m_count; ++i)
        if (m_records[i].MessageId == messageId)
            return &m_records[i];
    return nullptr;
}

PlayerMessage* PlayerMessageQueue::FindNextMessage(PlayerMessage* message)
{
    if (!message || !m_records)
        return nullptr;
    for (int32_t i = int32_t(message - m_records) + 1; i < m_count; ++i)
        if (m_records[i].MessageId == message->MessageId)
            return &m_records[i];
    return nullptr;
}

PlayerMessage* PlayerMessageQueue::FindMessageByData(int32_t data)
{
    for (int32_t i = 0; i < m_count; ++i)
        if (m_records[i].Data1 == data)
            return &m_records[i];
    return nullptr;
}
