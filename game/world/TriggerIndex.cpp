#include "game/world/TriggerIndex.h"

#include <algorithm>

void TriggerIndex::Reset()
{
    m_when.Table = nullptr;
    m_when.Indexed = 0;
    m_action.Table = nullptr;
    m_action.Indexed = 0;
    m_whenReports.clear();
    m_actionReports.clear();
    m_walkLimitReported = false;
}

template <class Node>
int32_t TriggerIndex::Find(Lookup& lookup, const Node* table, uint32_t used, int32_t entry)
{
    if (!table || used == 0)
        return -1;
    // A table the lookup has not seen, or one that lost nodes: index it
    // again from its first node.
    if (lookup.Table != table || used < lookup.Indexed) {
        if (lookup.Entries.empty())
            lookup.Entries.resize(size_t(kEntries));
        std::fill(lookup.Entries.begin(), lookup.Entries.end(), uint16_t(0));
        lookup.Table = table;
        lookup.Indexed = 0;
    }
    // When nodes are named by positive ids, Action nodes by negative ones;
    // a node of the other sign (or id 0) can be named by no chain and is
    // left out. Tables hold at most 65,535 nodes, so index + 1 fits 16 bits.
    const bool whens = &lookup == &m_when;
    for (; lookup.Indexed < used; ++lookup.Indexed) {
        const int32_t id = table[lookup.Indexed].Id;
        if (whens ? id <= 0 : id >= 0)
            continue;
        uint16_t& slot = lookup.Entries[size_t(whens ? id : -id - 1)];
        if (slot == 0)
            slot = uint16_t(lookup.Indexed + 1);
    }
    const uint16_t slot = lookup.Entries[size_t(entry)];
    return slot == 0 ? -1 : int32_t(slot) - 1;
}

int32_t TriggerIndex::FindWhen(const TriggerWhen* table, uint32_t used, int16_t id)
{
    if (id <= 0)
        return -1;
    return Find(m_when, table, used, id);
}

int32_t TriggerIndex::FindAction(const TriggerAction* table, uint32_t used, int16_t id)
{
    if (id >= 0)
        return -1;
    return Find(m_action, table, used, -int32_t(id) - 1);
}

void TriggerIndex::BeginVisit(uint32_t whenCount, uint32_t actionCount)
{
    if (m_whenStamps.size() < whenCount)
        m_whenStamps.resize(whenCount, 0);
    if (m_actionStamps.size() < actionCount)
        m_actionStamps.resize(actionCount, 0);
    // Stamp 0 is never a round's, so a wrap clears the stamps once.
    if (++m_stamp == 0) {
        std::fill(m_whenStamps.begin(), m_whenStamps.end(), 0u);
        std::fill(m_actionStamps.begin(), m_actionStamps.end(), 0u);
        m_stamp = 1;
    }
}

bool TriggerIndex::Mark(std::vector<uint32_t>& stamps, uint32_t index)
{
    if (index >= stamps.size() || stamps[index] == m_stamp)
        return false;
    stamps[index] = m_stamp;
    return true;
}

bool TriggerIndex::FirstReport(std::vector<uint8_t>& reports, uint32_t index, uint8_t kind)
{
    if (index >= reports.size())
        reports.resize(size_t(index) + 1, 0);
    if (reports[index] & kind)
        return false;
    reports[index] = uint8_t(reports[index] | kind);
    return true;
}
