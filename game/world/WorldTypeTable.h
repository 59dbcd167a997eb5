#pragma once
// WorldTypeTable: the header of one of the world's nine definition tables
// (Terrain, Room, Creature, Door, Trap, Object, UmbrexSpell, CreatureSpell,
// Shot): the record array, its allocated count, its used count and the
// table's data checksum (the sum of the records' definition checksums).
//
// The records are the in-game type records that the data-file readers build
// from the definition records (TerrainDefinition, RoomDefinition,
// CreatureTypeData, ...). Every table but Terrain keeps its used records
// sorted by type id at indexes 0..Used-1; the Terrain table keeps each record
// at the index of its id. The tables are filled while a level's definitions
// load and are read-only during play.
//
// The array is allocated by the reader (Allocate, where the record type is
// complete) and freed by the world at detach (Free, which works where the
// record type is only declared: the deleter is recorded at allocation).
#include <cstdint>
#include <new>

template <class Record>
struct WorldTypeTable {
    Record* Records = nullptr;
    uint32_t Allocated = 0;     // records in the array
    uint32_t Used = 0;          // records filled
    uint32_t DataChecksum = 0;  // sum of the records' definition checksums

    WorldTypeTable() = default;
    ~WorldTypeTable() { Free(); }
    WorldTypeTable(const WorldTypeTable&) = delete;
    WorldTypeTable& operator=(const WorldTypeTable&) = delete;

    // Frees a previous array, then allocates count value-initialised
    // records. 1 on success; 0 when the allocation fails (the table is then
    // empty). A count of 0 leaves an empty table and answers 1.
    int32_t Allocate(uint32_t count)
    {
        Free();
        if (count == 0)
            return 1;
        Records = new (std::nothrow) Record[count]();
        if (!Records)
            return 0;
        Allocated = count;
        m_delete = [](Record* records) { delete[] records; };
        return 1;
    }

    // Destroys every record and frees the array; clears the header.
    void Free()
    {
        if (Records && m_delete)
            m_delete(Records);
        Records = nullptr;
        m_delete = nullptr;
        Clear();
    }

    // Clears the header fields (the array, if any, must have been freed).
    void Clear()
    {
        Allocated = 0;
        Used = 0;
        DataChecksum = 0;
    }

private:
    void (*m_delete)(Record*) = nullptr;
};
