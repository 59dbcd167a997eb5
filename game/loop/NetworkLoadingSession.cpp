/*
 * Answers the loading screen from the owner's session and player values; GetPlayerList must run
 * first, as it fills the position table that GetLoadingStage reads.
 */
#include "game/loop/NetworkLoadingSession.h"

#include "game/loop/LockstepSession.h"
#include "game/loop/NetworkCommunication.h"

int32_t CNetworkLoadingSession::GetPlayerList(std::vector<std::u16string>& names)
{
    names.clear();
    // Reset before the query, so after a failed one every position reports stage 0.
    m_count = 0;
    LobbyPlayerRecord records[kZKRPlayMaxPlayers];
    int32_t count = 0;
    if (!m_owner.Session().GetPlayerList(records, &count))
        return 0;
    if (count < 0)
        count = 0;
    // Bounds the writes to m_numbers below.
    if (count > kLoadingSessionMaxPlayers)
        count = kLoadingSessionMaxPlayers;
    for (int32_t i = 0; i < count; ++i) {
        names.push_back(records[i].Name());
        m_numbers[i] = records[i].Number();
    }
    m_count = count;
    return 1;
}

int32_t CNetworkLoadingSession::GetLoadingStage(int32_t index)
{
    if (index < 0 || index >= m_count)
        return 0;
    // A peer's announced stage is only shown: a bar of 0 to 33 steps.
    const int32_t stage = m_owner.GetPlayerValue(0, m_numbers[index]);
    return stage < 0 ? 0 : stage > kLoadingStageCount ? kLoadingStageCount : stage;
}

void CNetworkLoadingSession::AddTimedMessage(int32_t kind, int32_t valueIndex, int32_t interval)
{
    // The owner takes the interval before the value index, the reverse of this method's order.
    m_owner.AddTimedMessage(kind, interval, valueIndex);
}

void CNetworkLoadingSession::RemoveTimedMessage(int32_t kind, int32_t valueIndex, int32_t)
{
    m_owner.RemoveTimedMessage(kind, valueIndex);
}
