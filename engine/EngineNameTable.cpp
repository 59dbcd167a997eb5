/*
 * Maps names to indices through 256 chained buckets: m_heads holds the first index of each chain
 * and Item::next leads to the rest. Items refer to one another by index, not by address, so Add
 * can move the whole array when it grows and an index already handed out keeps its meaning. Add
 * and Find both go through Hashes, which folds case and slashes just as SameName does, so names
 * that count as equal share a bucket and a check value.
 */
#include "engine/EngineNameTable.h"

#include <cstring>
#include <new>

#include "engine/EngineHeap.h"
#include "library/Log.h"

namespace {

// Bytes are taken unsigned, so a name byte above 127 cannot make a
// negative sum.
inline uint8_t Fold(char c)
{
    const uint8_t byte = static_cast<uint8_t>(c);
    if (byte >= 'A' && byte <= 'Z')
        return static_cast<uint8_t>(byte + ('a' - 'A'));
    return byte == '\\' ? uint8_t('/') : byte;
}

bool SameName(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const uint8_t x = Fold(*a);
        if (x != Fold(*b))
            return false;
        // Both bytes are equal here, so a zero means the two names end together; a name that is
        // only a prefix has failed above.
        if (!x)
            return true;
    }
}

} // namespace

uint8_t CEngineNameTable::Hash(const char* name)
{
    uint32_t check;
    return Hashes(name, &check);
}

uint8_t CEngineNameTable::Hashes(const char* name, uint32_t* check)
{
    // File names that share a folder differ in a few characters, so their
    // byte sums crowd into a few buckets; the check hash (FNV-1a of the
    // folded bytes) tells most of a bucket's names apart without comparing
    // their text.
    uint32_t sum = 0;
    uint32_t fnv = 2166136261u;
    for (; *name; ++name) {
        const uint8_t byte = Fold(*name);
        sum += byte;
        fnv = (fnv ^ byte) * 16777619u;
    }
    *check = fnv;
    // "ab" and "BA" both sum to 97 + 98 = 195 and share bucket 195; only the check hash, which
    // depends on the order of the bytes, tells them apart.
    return static_cast<uint8_t>(sum);
}

void CEngineNameTable::Init()
{
    for (int32_t& head : m_heads)
        head = -1;
    m_items = nullptr;
    m_capacity = 0;
    m_count = 0;
}

int32_t CEngineNameTable::Add(const char* name, void* value)
{
    if (!name) {
        LogMessage("Engine name table: a null name cannot be added\n");
        return -1;
    }
    // A new table has count and capacity both 0, so the first Add also comes through here.
    if (m_count == m_capacity) {
        if (m_capacity > INT32_MAX - kGrowth) {
            LogMessage("Engine name table: full at %d names\n", m_count);
            return -1;
        }
        const int32_t capacity = m_capacity + kGrowth;
        auto* items = static_cast<Item*>(EngineAlloc(sizeof(Item) * size_t(capacity)));
        if (!items)
            return -1;
        for (int32_t i = 0; i < m_count; ++i)
            new (&items[i]) Item(m_items[i]);
        // The new items took over the name pointers, so only the old array is freed, not the
        // names.
        EngineFree(m_items);
        m_items = items;
        m_capacity = capacity;
    }
    const size_t length = std::strlen(name);
    auto* copy = static_cast<char*>(EngineAlloc(length + 1));
    if (!copy)
        return -1;
    std::memcpy(copy, name, length + 1);
    uint32_t check;
    const uint8_t bucket = Hashes(name, &check);
    // The count rises only after the allocations have succeeded, so a failed Add leaves the chains
    // untouched.
    const int32_t index = m_count++;
    Item* item = new (&m_items[index]) Item;
    item->name = copy;
    item->value = value;
    item->next = m_heads[bucket];
    item->check = check;
    m_heads[bucket] = index;
    return index;
}

int32_t CEngineNameTable::Find(const char* name) const
{
    if (!name)
        return -1;
    uint32_t check;
    for (int32_t index = m_heads[Hashes(name, &check)]; index >= 0; index = m_items[index].next)
        if (m_items[index].check == check && SameName(m_items[index].name, name))
            return index;
    return -1;
}

void CEngineNameTable::Clear()
{
    for (int32_t i = 0; i < m_count; ++i)
        EngineFree(m_items[i].name);
    EngineFree(m_items);
    Init();
}

void* CEngineNameTable::GetValue(int32_t index) const
{
    return index >= 0 && index < m_count ? m_items[index].value : nullptr;
}

void CEngineNameTable::SetValue(int32_t index, void* value)
{
    if (index >= 0 && index < m_count)
        m_items[index].value = value;
}

const char* CEngineNameTable::GetName(int32_t index) const
{
    return index >= 0 && index < m_count ? m_items[index].name : nullptr;
}
