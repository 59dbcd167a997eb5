#pragma once
// TriggerIndex: the world's working state beside its two trigger node
// tables.
//
// - The id-to-index tables: 32,768 entries per node table, so that finding
//   a node by id costs one load whatever the size of the table. When id w
//   (1..32767) is at entry w, Action id a (-32768..-1) at entry -a - 1; an
//   entry holds the index + 1 of the first used node with that id (0: no
//   node), so that a repeated id keeps naming its first node. The entries
//   follow the used nodes as the level reader appends them: a lookup first
//   takes in the nodes appended since the last one.
// - Visit stamps, with which CWorld::SetTriggersEnabled switches every node
//   of a subtree at most once per call without clearing a table each time.
// - The frames of the tree walks (one stack that nested walks share).
// - Which nodes have already logged a report, so that a faulty node logs
//   one line per level and not one a turn.
//
// Everything here is derived from the tables, never saved or checksummed;
// Reset forgets it whenever the tables are replaced or freed.
#include <cstdint>
#include <vector>

#include "game/world/TriggerNode.h"

class TriggerIndex {
public:
    static constexpr int32_t kEntries = 32768;

    // Forgets every table: the next lookup indexes the tables from their
    // first node.
    void Reset();

    // The index of the first used node with that id, -1 when none. The
    // tables and their used counts are the world's; ids of the wrong sign
    // find nothing.
    int32_t FindWhen(const TriggerWhen* table, uint32_t used, int16_t id);
    int32_t FindAction(const TriggerAction* table, uint32_t used, int16_t id);

    // A new visit round over tables of these sizes: until the next round,
    // MarkWhen and MarkAction answer true for the first mark of each index.
    void BeginVisit(uint32_t whenCount, uint32_t actionCount);
    bool MarkWhen(uint32_t index) { return Mark(m_whenStamps, index); }
    bool MarkAction(uint32_t index) { return Mark(m_actionStamps, index); }

    // True the first time a report of that kind is made for the node of
    // that table and index since the last Reset; the kinds are bits.
    bool FirstReportWhen(uint32_t index, uint8_t kind) { return FirstReport(m_whenReports, index, kind); }
    bool FirstReportAction(uint32_t index, uint8_t kind) { return FirstReport(m_actionReports, index, kind); }
    // True the first time since the last Reset (the walk's visit limit).
    bool FirstWalkLimitReport()
    {
        const bool first = !m_walkLimitReported;
        m_walkLimitReported = true;
        return first;
    }

    // One pending chain of a walk: the id still to visit and the repeat
    // value of the chain.
    struct Frame {
        int16_t Id;
        uint8_t Repeat;
    };
    std::vector<Frame>& WalkStack() { return m_stack; }

private:
    struct Lookup {
        const void* Table = nullptr;
        uint32_t Indexed = 0;                // nodes taken in so far
        std::vector<uint16_t> Entries;       // index + 1 by entry, 0 = none
    };
    template <class Node>
    int32_t Find(Lookup& lookup, const Node* table, uint32_t used, int32_t entry);
    bool Mark(std::vector<uint32_t>& stamps, uint32_t index);
    static bool FirstReport(std::vector<uint8_t>& reports, uint32_t index, uint8_t kind);

    Lookup m_when;
    Lookup m_action;
    std::vector<uint32_t> m_whenStamps;
    std::vector<uint32_t> m_actionStamps;
    uint32_t m_stamp = 0;
    std::vector<uint8_t> m_whenReports;
    std::vector<uint8_t> m_actionReports;
    bool m_walkLimitReported = false;
    std::vector<Frame> m_stack;
};
