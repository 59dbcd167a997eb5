#pragma once
// The worker task stack, the manufacture list and the blueprint list of a
// player side.
//
// TaskStack: every Umbrex player (numbers 3 to 7) owns one: a fixed pool of
// 499 tile jobs for the player's workers. A task names a tile, a task type
// (0..16) and the workers that reserved a place at it. The dig commands tag
// tiles with types 1, 2 and 11; the workers add the others as they take jobs.
// Each type keeps its own list, so that one type never holds two tasks at
// the same tile, and the free tasks form a list of their own; all lists are
// singly linked through the tasks' Next ids and grow at the head. Slot 0 is
// never handed out: id 0 means "no task". The stack never looks at the map.
//
// Finding a type's task at a tile goes through a fixed hash index of the
// allocated tasks by (type, column, row), and each task's predecessor in its
// list is kept beside it, so add, find and remove do not walk the lists; the
// index answers exactly what a walk of the type's list would, because a
// list never holds two tasks at one tile. Neither is saved: both are rebuilt
// after a load.
#include <cstddef>
#include <cstdint>

class ByteReader;
class ByteWriter;

namespace FileSystem {
class QvFile;
}

inline constexpr int32_t kTaskSlotCount = 500;     // slot 0 is never handed out
inline constexpr int32_t kTaskPoolSize = 499;      // tasks that can exist at once
inline constexpr int32_t kTaskTypeCount = 17;      // types 0..16
inline constexpr size_t kWorkerTaskSize = 36;       // one saved task
inline constexpr size_t kTaskStackBlockSize = 18074; // the saved block: 500 tasks and the list heads

// Task types the world's commands make.
inline constexpr int32_t kTaskDig = 1;             // diggable rock without a special value
inline constexpr int32_t kTaskDigValuable = 2;     // diggable rock with a special value (gold, gems)
inline constexpr int32_t kTaskReinforce = 6;
inline constexpr int32_t kTaskBreakDoor = 11;      // a tile with the door flag
inline constexpr int32_t kTaskContinueReinforcing = 16;

// One task.
struct WorkerTask {
    uint16_t X = 0;               // tile column
    uint16_t Y = 0;               // tile row
    uint8_t Type = 0;             // 0..16
    uint16_t Worker[4][3] = {};   // tags of the workers holding a place, by side and place
    uint16_t Data = 0;            // meaning by type (type 3: claim kind)
    uint16_t Next = 0;            // next task of the same list, 0 ends it
    uint16_t Id = 0;              // the slot index, never changed
    uint8_t Allocated = 0;        // 1 while in its type's list
};

class TaskStack {
public:
    // A reset stack that is not open.
    TaskStack();

    // Opened = 1, then Reset; 1.
    int32_t Open();
    void Close() { Opened = 0; }
    // Every slot free, the free list 1, 2, ..., 499, every type list empty.
    void Reset();

    // Adds a task of a type at a tile; 1 when added (id, when given, gets
    // its id). 0 when the stack is not open, the type is outside 0..16, no
    // task is free (id untouched), the type's list already holds the tile
    // (id gets that task's id), or a reinforcing task (6, 16) meets a
    // type-1 task at the tile. A type-1 task removes the first type-6 and
    // type-16 tasks at its tile.
    int32_t AddTask(int32_t type, int32_t column, int32_t row, uint16_t* id = nullptr);
    // Removes the first task of the type at the tile; 1 when one was
    // removed, else 0 (nothing happens).
    int32_t RemoveTask(int32_t type, int32_t column, int32_t row);
    int32_t RemoveTaskById(uint16_t id);
    // 1 and the id of the task of the type at the tile, else 0.
    int32_t FindTask(int32_t type, int32_t column, int32_t row, uint16_t* id) const;
    // The lowest type 1..15 with a task at the tile, else 0.
    int32_t FindTaskTypeAtPosition(int32_t column, int32_t row) const;
    // 1 when the id names an allocated task of that type.
    int32_t IsTaskOfType(uint16_t id, int32_t type) const;
    // Copies a valid task; 1, else 0.
    int32_t GetTask(uint16_t id, WorkerTask* out) const;
    // The head task of a type's list, and the task after a valid id; 1, or
    // 0 at the end.
    int32_t GetFirstTask(int32_t type, WorkerTask* out) const;
    int32_t GetNextTask(uint16_t id, WorkerTask* out) const;

    int32_t GetFreeTaskCount() const { return NumberOfFreeTasks; }
    int32_t GetTaskCount(int32_t type) const
    {
        return type >= 0 && type < kTaskTypeCount ? NumberInTaskList[type] : 0;
    }
    int32_t IsOpen() const { return Opened; }
    // false when the tile has no dig task (of either dig type); true may
    // still mean none. Lets the workers' tile searches skip the index for
    // most tiles.
    bool MayHaveDigTask(int32_t column, int32_t row) const
    {
        return m_digTiles[DigTileSlot(uint16_t(column), uint16_t(row))] != 0;
    }

    // Data (type 3: the claim kind) and the worker words [slot 0..3][field
    // 0..2] of a valid task; reads answer 0 and writes do nothing for an
    // invalid id or a place outside the table.
    int32_t GetTaskData(uint16_t id) const { return IsValidId(id) ? Tasks[id].Data : 0; }
    void SetTaskData(uint16_t id, uint16_t value);
    int32_t GetTaskWorker(uint16_t id, int32_t slot, int32_t field) const;
    int32_t SetTaskWorker(uint16_t id, int32_t slot, int32_t field, uint16_t value);

    // The 18,074-byte block (tasks, then the free count, the counter, the
    // free head, the 17 heads and the 17 lengths), little-endian. Load reads
    // and checks the whole block before the stack changes: every slot
    // 1..499 in exactly one list (types 0..16, Id = slot, Next <= 499, the
    // lengths as stored, no cycle, no two tasks of a type at one tile);
    // Opened keeps its value. 1 when the block was transferred whole.
    int32_t Save(FileSystem::QvFile* file) const;
    int32_t Load(FileSystem::QvFile* file);
    void WriteBlock(ByteWriter& out) const;
    // Reads one block from the reader; 0 (one log line, the stack as it
    // was) when it is short or breaks the rules above.
    int32_t ReadBlock(ByteReader& in);
    // The stack into the world log.
    void Dump() const;

    // The 32-bit wrapping sum of Opened, NextUniqueId, NumberOfFreeTasks,
    // FreeListHead, every slot's fields and worker words, and every list's
    // head and length, each taken unsigned.
    uint32_t GetChecksum() const;

    WorkerTask Tasks[kTaskSlotCount];
    int16_t NumberOfFreeTasks = kTaskPoolSize;
    int16_t NextUniqueId = 1;                        // counts 1..499 round
    uint16_t FreeListHead = 0;
    uint16_t TaskListHead[kTaskTypeCount] = {};
    uint16_t NumberInTaskList[kTaskTypeCount] = {};
    uint8_t Opened = 0;

private:
    bool IsValidId(uint16_t id) const
    {
        return id > 0 && id < kTaskSlotCount && Tasks[id].Allocated && Tasks[id].Id == id;
    }
    // The id of the type's task at the tile; 0 when there is none.
    uint16_t Locate(int32_t type, uint16_t x, uint16_t y) const;
    // Unlinks an allocated task from its type's list and frees it.
    void Unlink(uint16_t id);
    // The index: open addressing over task ids (0 = empty bucket), and the
    // predecessor of each allocated task in its list (0 at the head).
    static constexpr int32_t kIndexBuckets = 1024;
    static uint32_t Bucket(int32_t type, uint16_t x, uint16_t y);
    void IndexInsert(uint16_t id);
    void IndexErase(uint16_t id);
    void RebuildIndex();
    uint16_t m_index[kIndexBuckets] = {};
    uint16_t m_previous[kTaskSlotCount] = {};
    // Ids of each type in the index, so that the workers' tile searches ask
    // about a type with no task (most tiles, most turns) without a probe.
    uint16_t m_indexed[kTaskTypeCount] = {};
    // Dig tasks (both dig types) in the index by a hash of their tile: a
    // zero means no dig task at any tile of that slot.
    static constexpr uint32_t kDigTileSlots = 1024;
    static uint32_t DigTileSlot(uint16_t x, uint16_t y) { return (uint32_t(x) + uint32_t(y) * 67u) & (kDigTileSlots - 1); }
    uint16_t m_digTiles[kDigTileSlots] = {};
};

