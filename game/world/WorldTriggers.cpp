// The world's two trigger node tables: building them from a level's
// Triggers file, finding a node by id, switching subtrees on and off, and
// the preparation after a level was read.
//
// Every scope (the world, the invasion parties, players, creatures,
// objects, action points) shares these tables, so node ids are unique
// within a level whatever scope uses them.
#include "game/world/World.h"

#include <new>
#include <vector>

#include "library/ByteStream.h"

namespace {

// Condition and action types whose Data2 the level gives in seconds.
constexpr uint8_t kTimedWhenTypes[] = {2, 34};
constexpr uint8_t kTimedActionTypes[] = {16, 23};

// The member record's trigger root (int16 at 24 of the 32 bytes).
constexpr int32_t kMemberTriggerRootAt = 24;

template <class Node>
Node* FindNode(Node* table, uint16_t used, uint16_t allocated, int16_t id, int32_t* index)
{
    if (index)
        *index = 0;
    if (!table || allocated == 0)
        return nullptr;
    for (uint32_t i = 0; i < used && i < allocated; ++i) {
        if (table[i].Id == id) {
            if (index)
                *index = int32_t(i);
            return &table[i];
        }
    }
    return &table[0];
}

bool IsIn(uint8_t type, const uint8_t* list, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (list[i] == type)
            return true;
    return false;
}

} // namespace

TriggerWhen* CWorld::FindTriggerWhen(int16_t id)
{
    return FindNode(TriggerWhens, NumberOfUsedTriggerWhens, NumberOfTriggerWhens, id, nullptr);
}

TriggerAction* CWorld::FindTriggerAction(int16_t id, int32_t* index)
{
    return FindNode(TriggerActions, NumberOfUsedTriggerActions, NumberOfTriggerActions, id, index);
}

void CWorld::SetTriggersEnabled(int16_t id, int32_t enable)
{
    // Every When reached through Child and Next links, and every Action
    // reached through Next links (an Action's own Child chain is not
    // visited), is switched. The switch of one node does not depend on the
    // others, so the order of the visits does not change the result; each
    // node is visited once, which also ends a chain that leads back to one
    // of its own nodes (or to the first node, where a missing id resolves).
    if (id == 0)
        return;
    std::vector<uint8_t> seenWhen(NumberOfTriggerWhens, 0);
    std::vector<uint8_t> seenAction(NumberOfTriggerActions, 0);
    std::vector<int16_t> pending{id};
    while (!pending.empty()) {
        const int16_t next = pending.back();
        pending.pop_back();
        if (next > 0) {
            TriggerWhen* node = FindTriggerWhen(next);
            if (!node)
                continue;
            uint8_t& seen = seenWhen[size_t(node - TriggerWhens)];
            if (seen)
                continue;
            seen = 1;
            if (node->Next != 0)
                pending.push_back(node->Next);
            if (node->Child != 0)
                pending.push_back(node->Child);
            node->SetEnabled(enable);
        } else if (next < 0) {
            TriggerAction* node = FindTriggerAction(next);
            if (!node)
                continue;
            uint8_t& seen = seenAction[size_t(node - TriggerActions)];
            if (seen)
                continue;
            seen = 1;
            if (node->Next != 0)
                pending.push_back(node->Next);
            node->SetEnabled(enable);
        }
    }
}

int32_t CWorld::AllocateTriggerTables(int32_t whenCount, int32_t actionCount)
{
    delete[] TriggerWhens;
    delete[] TriggerActions;
    TriggerWhens = nullptr;
    TriggerActions = nullptr;
    NumberOfTriggerWhens = NumberOfTriggerActions = 0;
    NumberOfUsedTriggerWhens = NumberOfUsedTriggerActions = 0;
    if (whenCount < 0 || actionCount < 0 || whenCount > 0xFFFF || actionCount > 0xFFFF)
        return 0;
    // A table of 0 nodes is no array: FindTriggerWhen then answers null
    // where a first node would be.
    if (whenCount > 0)
        TriggerWhens = new (std::nothrow) TriggerWhen[size_t(whenCount)]();
    if (actionCount > 0)
        TriggerActions = new (std::nothrow) TriggerAction[size_t(actionCount)]();
    if ((whenCount > 0 && !TriggerWhens) || (actionCount > 0 && !TriggerActions)) {
        delete[] TriggerWhens;
        delete[] TriggerActions;
        TriggerWhens = nullptr;
        TriggerActions = nullptr;
        return 0;
    }
    NumberOfTriggerWhens = uint16_t(whenCount);
    NumberOfTriggerActions = uint16_t(actionCount);
    return 1;
}

void CWorld::ReleaseTriggers()
{
    delete[] TriggerWhens;
    delete[] TriggerActions;
    TriggerWhens = nullptr;
    TriggerActions = nullptr;
    NumberOfTriggerWhens = NumberOfTriggerActions = 0;
    NumberOfUsedTriggerWhens = NumberOfUsedTriggerActions = 0;
    for (uint8_t& flag : TriggerFlag)
        flag = 0;
    for (int32_t& timer : TriggerTimer)
        timer = 0;
}

void CWorld::DisableInvasionPartyTriggers()
{
    for (const InvasionParty& party : InvasionParties) {
        for (const auto& member : party.Members) {
            const int16_t root = ByteReader(member + kMemberTriggerRootAt, 2).I16();
            if (root != 0)
                SetTriggersEnabled(root, 0);
        }
        if (party.TriggerRoot != 0)
            SetTriggersEnabled(party.TriggerRoot, 0);
    }
}

void CWorld::ConvertTriggerTimes()
{
    const GlobalVariables* globals = GetGlobalVariables();
    const uint32_t ticks = globals ? uint32_t(globals->GameTicksPerSecond()) : 0u;
    // Products wrap as 32-bit values do.
    for (uint32_t i = 0; TriggerWhens && i < NumberOfUsedTriggerWhens && i < NumberOfTriggerWhens; ++i) {
        TriggerWhen& node = TriggerWhens[i];
        if (IsIn(node.Type, kTimedWhenTypes, sizeof kTimedWhenTypes))
            node.Data2 = int32_t(uint32_t(node.Data2) * ticks);
    }
    for (uint32_t i = 0; TriggerActions && i < NumberOfUsedTriggerActions && i < NumberOfTriggerActions; ++i) {
        TriggerAction& node = TriggerActions[i];
        if (IsIn(node.Type, kTimedActionTypes, sizeof kTimedActionTypes))
            node.Data2 = int32_t(uint32_t(node.Data2) * ticks);
    }
}
