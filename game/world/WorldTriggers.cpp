// The world's two trigger node tables: building them from a level's
// Triggers file, finding a node by id, switching subtrees on and off, and
// the preparation after a level was read.
//
// Every scope (the world, the invasion parties, players, creatures,
// objects, action points) shares these tables, so node ids are unique
// within a level whatever scope uses them.
#include "game/world/World.h"

#include <algorithm>
#include <new>
#include <vector>

#include "library/ByteStream.h"
#include "library/DiscFile.h"
#include "library/Log.h"

namespace {

// Condition and action types whose Data2 the level gives in seconds.
constexpr uint8_t kTimedWhenTypes[] = {2, 34};
constexpr uint8_t kTimedActionTypes[] = {16, 23};

// The member record's trigger root (int16 at 24 of the 32 bytes).
constexpr int32_t kMemberTriggerRootAt = 24;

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
    const uint32_t used = TriggerWhens ? std::min<uint32_t>(NumberOfUsedTriggerWhens, NumberOfTriggerWhens) : 0;
    const int32_t index = TriggerLookup.FindWhen(TriggerWhens, used, id);
    return index < 0 ? nullptr : &TriggerWhens[index];
}

TriggerAction* CWorld::FindTriggerAction(int16_t id, int32_t* index)
{
    const uint32_t used =
        TriggerActions ? std::min<uint32_t>(NumberOfUsedTriggerActions, NumberOfTriggerActions) : 0;
    const int32_t found = TriggerLookup.FindAction(TriggerActions, used, id);
    if (index)
        *index = found < 0 ? 0 : found;
    return found < 0 ? nullptr : &TriggerActions[found];
}

void CWorld::SetTriggersEnabled(int16_t id, int32_t enable)
{
    // Every When reached through Child and Next links, and every Action
    // reached through Next links (an Action's own Child chain is not
    // visited), is switched. The switch of one node does not depend on the
    // others, so the order of the visits does not change the result; each
    // node is switched once, which also ends a chain that leads back to one
    // of its own nodes. An id that names no node ends its chain.
    if (id == 0)
        return;
    TriggerLookup.BeginVisit(NumberOfTriggerWhens, NumberOfTriggerActions);
    std::vector<TriggerIndex::Frame>& pending = TriggerLookup.WalkStack();
    // Nested use of the shared stack: this call's frames sit above base.
    const size_t base = pending.size();
    pending.push_back({id, 0});
    while (pending.size() > base) {
        const int16_t next = pending.back().Id;
        pending.pop_back();
        if (next > 0) {
            TriggerWhen* node = FindTriggerWhen(next);
            if (!node || !TriggerLookup.MarkWhen(uint32_t(node - TriggerWhens)))
                continue;
            if (node->Next != 0)
                pending.push_back({node->Next, 0});
            if (node->Child != 0)
                pending.push_back({node->Child, 0});
            node->SetEnabled(enable);
        } else if (next < 0) {
            TriggerAction* node = FindTriggerAction(next);
            if (!node || !TriggerLookup.MarkAction(uint32_t(node - TriggerActions)))
                continue;
            if (node->Next != 0)
                pending.push_back({node->Next, 0});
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
    TriggerLookup.Reset();
    if (whenCount < 0 || actionCount < 0 || whenCount > 0xFFFF || actionCount > 0xFFFF)
        return 0;
    // A table of 0 nodes is no array.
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
    TriggerLookup.Reset();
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

void CWorld::TakeTriggerRootRepeatCount()
{
    if (TriggerRoot == 0)
        return;
    const TriggerWhen* root = FindTriggerWhen(TriggerRoot);
    TriggerRootRepeatCount = root ? root->RepeatCount : 0;
}

// ---- The trigger block of saved games ---------------------------------------
//
//   0      4   210
//   4      4   used Whens x 65536 + used Actions
//   8      W   RepeatCount of each used When node, in table order
//   8+W    4A  Flags of each used Action node, in table order
//   ...    128 TriggerFlag[0..127]
//   ...    64  TriggerTimer[0..15]
//
// Node data (parameters, ids, types) is never saved: it always comes from
// the level's Triggers file, which the saved-game reader reads again first.

int32_t CWorld::SaveTriggers(FileSystem::QvFile* file)
{
    const uint32_t whens = TriggerWhens ? std::min<uint32_t>(NumberOfUsedTriggerWhens, NumberOfTriggerWhens) : 0;
    const uint32_t actions =
        TriggerActions ? std::min<uint32_t>(NumberOfUsedTriggerActions, NumberOfTriggerActions) : 0;
    ByteWriter out;
    out.I32(kTriggerBlockMagic);
    out.U32(whens * 65536u + actions);
    for (uint32_t i = 0; i < whens; ++i)
        out.U8(TriggerWhens[i].RepeatCount);
    for (uint32_t i = 0; i < actions; ++i)
        out.U32(TriggerActions[i].Flags);
    for (uint8_t flag : TriggerFlag)
        out.U8(flag);
    for (int32_t timer : TriggerTimer)
        out.I32(timer);
    int32_t result = 0;
    if (!file || !FileWriteExact(&result, file, out.Data().data(), int32_t(out.Size())))
        return 0;
    return 1;
}

int32_t CWorld::LoadTriggers(FileSystem::QvFile* file)
{
    const uint32_t whens = TriggerWhens ? std::min<uint32_t>(NumberOfUsedTriggerWhens, NumberOfTriggerWhens) : 0;
    const uint32_t actions =
        TriggerActions ? std::min<uint32_t>(NumberOfUsedTriggerActions, NumberOfTriggerActions) : 0;
    int32_t result = 0;
    uint8_t header[8] = {};
    if (!file || !FileReadExact(&result, file, header, int32_t(sizeof header))) {
        LogMessage("Saved game: the trigger block is cut short\n");
        return 0;
    }
    ByteReader head(header, sizeof header);
    const int32_t magic = head.I32();
    const uint32_t counts = head.U32();
    // The nodes come from the level just read again: a block of another
    // shape belongs to another level (or is damaged) and is refused before
    // anything is changed.
    if (magic != kTriggerBlockMagic || counts != whens * 65536u + actions) {
        LogMessage("Saved game: the trigger block (magic %d, %u When and %u Action nodes) does not fit the "
                   "level's %u and %u nodes\n",
                   magic, counts >> 16, counts & 0xFFFFu, whens, actions);
        return 0;
    }
    std::vector<uint8_t> body(size_t(whens) + 4u * actions + kTriggerFlagCount + 4u * kTriggerTimerCount);
    if (!FileReadExact(&result, file, body.data(), int32_t(body.size()))) {
        LogMessage("Saved game: the trigger block is cut short\n");
        return 0;
    }
    ByteReader in(body);
    for (uint32_t i = 0; i < whens; ++i) {
        TriggerWhen& node = TriggerWhens[i];
        node.RepeatCount = in.U8();
        // Enabled exactly when the count is above 0, as everywhere else:
        // the trees of parties that have not arrived stay off.
        if (node.RepeatCount > 0)
            node.Flags |= TriggerNode::kEnabled;
        else
            node.Flags &= ~TriggerNode::kEnabled;
    }
    for (uint32_t i = 0; i < actions; ++i)
        TriggerActions[i].Flags = in.U32();
    for (uint8_t& flag : TriggerFlag)
        flag = in.U8();
    for (int32_t& timer : TriggerTimer)
        timer = in.I32();
    return 1;
}

void CWorld::DumpTriggerNodes()
{
    const uint32_t whens = TriggerWhens ? std::min<uint32_t>(NumberOfUsedTriggerWhens, NumberOfTriggerWhens) : 0;
    const uint32_t actions =
        TriggerActions ? std::min<uint32_t>(NumberOfUsedTriggerActions, NumberOfTriggerActions) : 0;
    for (uint32_t i = 0; i < whens; ++i)
        TriggerWhens[i].Dump();
    for (uint32_t i = 0; i < actions; ++i)
        TriggerActions[i].Dump();
}

void CWorld::DumpTriggerFlagsAndTimers()
{
    for (int32_t i = 0; i < kTriggerFlagCount; ++i)
        LogMessage("  TriggerFlag[ %d] %d\n", i, TriggerFlag[i]);
    for (int32_t i = 0; i < kTriggerTimerCount; ++i)
        LogMessage("  TriggerTimer[ %d] %d\n", i, TriggerTimer[i]);
}
