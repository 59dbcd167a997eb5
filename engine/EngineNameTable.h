#pragma once
// CEngineNameTable: names of textures, texture levels, texture cache
// entries and cached meshes to small integer indices, each carrying one
// pointer-sized value. Names are file-like: A to Z match a to z and '\'
// matches '/'. Names and items live on the engine heap, which must be set
// up before the first Add.
#include <cstdint>

class CEngineNameTable {
public:
    static constexpr int kBuckets = 256;
    static constexpr int32_t kGrowth = 1024; // items added to the array at a time

    struct Item {
        char* name = nullptr;   // a copy, NUL-terminated
        void* value = nullptr;
        int32_t next = -1;      // next item of the same bucket; -1 ends
        uint32_t check = 0;     // a 32-bit hash of the folded name, compared before the name
    };

    CEngineNameTable() { Init(); }
    ~CEngineNameTable() { Clear(); }
    CEngineNameTable(const CEngineNameTable&) = delete;
    CEngineNameTable& operator=(const CEngineNameTable&) = delete;

    // An empty table. Forgets, without freeing, anything held before.
    void Init();
    // Appends an item and puts it at the head of its bucket, so a name added
    // again is found before the earlier one. The index stays valid until
    // Clear; -1 (logged) for a null name or when the engine heap is not set
    // up.
    int32_t Add(const char* name, void* value);
    // The index of the most recently added item of that name, or -1.
    int32_t Find(const char* name) const;
    // Frees every name and the items; the table is empty again.
    void Clear();

    int32_t GetCount() const { return m_count; }
    // The value and name of an item; null for an index out of range.
    void* GetValue(int32_t index) const;
    void SetValue(int32_t index, void* value);
    const char* GetName(int32_t index) const;

    // The bucket of a name: the sum of its folded bytes, taken unsigned,
    // modulo 256.
    static uint8_t Hash(const char* name);

private:
    // The bucket and the check hash of a name in one pass.
    static uint8_t Hashes(const char* name, uint32_t* check);

private:
    int32_t m_heads[kBuckets];
    Item* m_items = nullptr;
    int32_t m_capacity = 0;
    int32_t m_count = 0;
};
