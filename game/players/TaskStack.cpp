/*
 * Keeps worker tasks in a fixed array of slots linked by number: an allocated slot is in the list
 * of its type, an unused one in the free list, and 0 ends a list. A hash index from type and tile
 * to slot, the back links and the index counts are derived from those lists. AddTask and Unlink
 * keep them in step, and RebuildIndex makes them anew after a reset or a load. Searches by tile go
 * through Locate and removals through Unlink. A loaded block is checked as a whole before it
 * replaces the current tasks.
 */
#include "game/players/TaskStack.h"

#include <cstddef>
#include <cstdio>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "library/ByteStream.h"
#include "library/DiscFile.h"
#include "library/Log.h"
#include "library/LogFormat.h"

TaskStack::TaskStack()
{
    Reset();
}

// AddTask refuses while Opened is 0. Reset doesn't touch the flag, so an open stack can be emptied
// and used on.
int32_t TaskStack::Open()
{
    Opened = 1;
    Reset();
    return 1;
}

// Links slots 1 to kTaskPoolSize into the free list in rising order, the last with Next 0. Slot 0
// is in no list, because its number means no task.
void TaskStack::Reset()
{
    for (int32_t i = 0; i < kTaskSlotCount; ++i) {
        Tasks[i] = WorkerTask{};
        Tasks[i].Id = uint16_t(i);
        Tasks[i].Next = (i >= 1 && i < kTaskPoolSize) ? uint16_t(i + 1) : 0;
    }
    NumberOfFreeTasks = kTaskPoolSize;
    NextUniqueId = 1;
    FreeListHead = 1;
    for (int32_t type = 0; type < kTaskTypeCount; ++type) {
        TaskListHead[type] = 0;
        NumberInTaskList[type] = 0;
    }
    // Has to follow the clearing of the heads, since it walks the lists from them; with all of
    // them empty it just wipes the derived tables.
    RebuildIndex();
}

// Packs the tile into one number, mixes it by multiplication and takes ten of the upper bits,
// where the mixing reaches best. The mask works only while kIndexBuckets is a power of two.
uint32_t TaskStack::Bucket(int32_t type, uint16_t x, uint16_t y)
{
    uint32_t h = (uint32_t(x) << 16 | y) * 2654435761u;
    h ^= uint32_t(type) * 0x9E3779B9u;
    return (h >> 16) & (kIndexBuckets - 1);
}

// Returns the slot of the task of this type at this tile, or 0. It reads m_indexed without a range
// test, so callers check the type first.
uint16_t TaskStack::Locate(int32_t type, uint16_t x, uint16_t y) const
{
    if (m_indexed[type] == 0)
        return 0;
    // The index holds at most 499 ids in 1024 buckets, so an empty bucket
    // always ends a probe.
    for (uint32_t b = Bucket(type, x, y);; b = (b + 1) & (kIndexBuckets - 1)) {
        const uint16_t id = m_index[b];
        if (id == 0)
            return 0;
        const WorkerTask& task = Tasks[id];
        if (task.Type == type && task.X == x && task.Y == y)
            return id;
    }
}

// Reads type and tile from the slot, so these must be set before the call. It doesn't look for a
// duplicate: AddTask has ruled that out, and a loaded block is checked for it.
void TaskStack::IndexInsert(uint16_t id)
{
    const WorkerTask& task = Tasks[id];
    uint32_t b = Bucket(task.Type, task.X, task.Y);
    while (m_index[b] != 0)
        b = (b + 1) & (kIndexBuckets - 1);
    m_index[b] = id;
    ++m_indexed[task.Type];
    // A count and not a flag, because one tile may hold a task of each of the two dig types.
    if (task.Type == kTaskDig || task.Type == kTaskDigValuable)
        ++m_digTiles[DigTileSlot(task.X, task.Y)];
}

// Finds the bucket through the type and tile still stored in the slot, so it has to run before
// either changes. A slot that isn't in the index leaves everything as it was.
void TaskStack::IndexErase(uint16_t id)
{
    const WorkerTask& task = Tasks[id];
    uint32_t b = Bucket(task.Type, task.X, task.Y);
    while (m_index[b] != id) {
        if (m_index[b] == 0)
            return;
        b = (b + 1) & (kIndexBuckets - 1);
    }
    --m_indexed[task.Type];
    if (task.Type == kTaskDig || task.Type == kTaskDigValuable)
        --m_digTiles[DigTileSlot(task.X, task.Y)];
    // Backward shift: later entries of the probe run move up into the hole
    // when their home bucket does not lie between the hole and them.
    uint32_t hole = b;
    for (uint32_t next = (hole + 1) & (kIndexBuckets - 1); m_index[next] != 0;
         next = (next + 1) & (kIndexBuckets - 1)) {
        const WorkerTask& moved = Tasks[m_index[next]];
        const uint32_t home = Bucket(moved.Type, moved.X, moved.Y);
        const uint32_t fromHome = (next - home) & (kIndexBuckets - 1);
        const uint32_t fromHole = (next - hole) & (kIndexBuckets - 1);
        // With the hole at 5 and an entry at 6, a home of 5 gives 1 >= 1 and the entry moves up; a
        // home of 6 gives 0 and it stays. Without the move, the emptied bucket would end the probe
        // too early and Locate would miss the entry. The mask keeps the distances right where the
        // table wraps round.
        if (fromHome >= fromHole) {
            m_index[hole] = m_index[next];
            hole = next;
        }
    }
    m_index[hole] = 0;
}

// Builds everything from the type lists alone, which are all that a saved block holds. The tables
// are cleared first, because IndexInsert adds to the counts.
void TaskStack::RebuildIndex()
{
    for (uint16_t& bucket : m_index)
        bucket = 0;
    for (uint16_t& previous : m_previous)
        previous = 0;
    for (uint16_t& count : m_indexed)
        count = 0;
    for (uint16_t& count : m_digTiles)
        count = 0;
    for (int32_t type = 0; type < kTaskTypeCount; ++type) {
        uint16_t before = 0;
        for (uint16_t id = TaskListHead[type]; id != 0; id = Tasks[id].Next) {
            m_previous[id] = before;
            IndexInsert(id);
            before = id;
        }
    }
}

// Returns 1 only for a new task. If the type already has one at the tile the result is 0, but id
// receives the existing slot. With no free slot the method leaves before that search and id stays
// untouched.
int32_t TaskStack::AddTask(int32_t type, int32_t column, int32_t row, uint16_t* id)
{
    if (!Opened || type < 0 || type >= kTaskTypeCount)
        return 0;
    if (NumberOfFreeTasks <= 0 || FreeListHead == 0)
        return 0;
    const uint16_t x = uint16_t(column);
    const uint16_t y = uint16_t(row);
    if (const uint16_t existing = Locate(type, x, y)) {
        if (id)
            *id = existing;
        return 0;
    }
    // A dig task replaces the reinforcing tasks at its tile, and while it exists no reinforcing
    // task can be added there. The rule covers kTaskDig only, not kTaskDigValuable.
    if (type == kTaskDig) {
        RemoveTask(kTaskReinforce, x, y);
        RemoveTask(kTaskContinueReinforcing, x, y);
    } else if ((type == kTaskReinforce || type == kTaskContinueReinforcing) && Locate(kTaskDig, x, y)) {
        return 0;
    }
    // Read only now, because the removals above may have put slots at the front of the free list.
    const uint16_t taken = FreeListHead;
    WorkerTask& task = Tasks[taken];
    FreeListHead = task.Next;
    task.X = x;
    task.Y = y;
    task.Type = uint8_t(type);
    task.Allocated = 1;
    for (auto& side : task.Worker)
        for (uint16_t& worker : side)
            worker = 0;
    // Counts the tasks added and goes back to 1 after kTaskPoolSize. The slot number comes from
    // the free list, not from here.
    if (++NextUniqueId > kTaskPoolSize)
        NextUniqueId = 1;
    // New tasks go to the front, so a type's list runs from the newest to the oldest. The old
    // first task gets its back link before the head changes.
    task.Next = TaskListHead[type];
    if (task.Next != 0)
        m_previous[task.Next] = taken;
    m_previous[taken] = 0;
    TaskListHead[type] = taken;
    ++NumberInTaskList[type];
    --NumberOfFreeTasks;
    IndexInsert(taken);
    if (id)
        *id = taken;
    return 1;
}

// Takes a task out of the index and its type's list and puts the slot at the front of the free
// list, so it is the next to be handed out. The id must belong to an allocated task; the callers
// make sure of that.
void TaskStack::Unlink(uint16_t id)
{
    WorkerTask& task = Tasks[id];
    const int32_t type = task.Type;
    // Comes first, while type, tile and index entry still agree.
    IndexErase(id);
    const uint16_t previous = m_previous[id];
    // No predecessor means the task is the first of its list, so the head has to move instead of a
    // link.
    if (previous == 0)
        TaskListHead[type] = task.Next;
    else
        Tasks[previous].Next = task.Next;
    if (task.Next != 0)
        m_previous[task.Next] = previous;
    m_previous[id] = 0;
    task.Allocated = 0;
    for (auto& side : task.Worker)
        for (uint16_t& worker : side)
            worker = 0;
    // Next serves both kinds of list, so it may be overwritten only after the neighbours in the
    // type's list have been joined.
    task.Next = FreeListHead;
    FreeListHead = id;
    --NumberInTaskList[type];
    ++NumberOfFreeTasks;
}

// The tile is cut to 16 bits, as AddTask does, so both look for the same key. A type with no tasks
// ends the call without a search.
int32_t TaskStack::RemoveTask(int32_t type, int32_t column, int32_t row)
{
    if (type < 0 || type >= kTaskTypeCount || NumberInTaskList[type] == 0)
        return 0;
    const uint16_t id = Locate(type, uint16_t(column), uint16_t(row));
    if (id == 0)
        return 0;
    Unlink(id);
    return 1;
}

int32_t TaskStack::RemoveTaskById(uint16_t id)
{
    if (!IsValidId(id))
        return 0;
    Unlink(id);
    return 1;
}

int32_t TaskStack::FindTask(int32_t type, int32_t column, int32_t row, uint16_t* id) const
{
    if (type < 0 || type >= kTaskTypeCount)
        return 0;
    const uint16_t found = Locate(type, uint16_t(column), uint16_t(row));
    if (found == 0)
        return 0;
    if (id)
        *id = found;
    return 1;
}

// Tries types 1 to 15 in rising order, so the lowest wins where a tile has several tasks. Types 0
// and 16 aren't looked for.
int32_t TaskStack::FindTaskTypeAtPosition(int32_t column, int32_t row) const
{
    for (int32_t type = 1; type <= 15; ++type)
        if (NumberInTaskList[type] != 0 && Locate(type, uint16_t(column), uint16_t(row)))
            return type;
    return 0;
}

int32_t TaskStack::IsTaskOfType(uint16_t id, int32_t type) const
{
    return IsValidId(id) && Tasks[id].Type == type ? 1 : 0;
}

// Hands out a copy, so changes to it don't reach the stack; SetTaskData and SetTaskWorker are
// there for that. With a null out it only tests the id.
int32_t TaskStack::GetTask(uint16_t id, WorkerTask* out) const
{
    if (!IsValidId(id))
        return 0;
    if (out)
        *out = Tasks[id];
    return 1;
}

int32_t TaskStack::GetFirstTask(int32_t type, WorkerTask* out) const
{
    if (type < 0 || type >= kTaskTypeCount || TaskListHead[type] == 0)
        return 0;
    return GetTask(TaskListHead[type], out);
}

// Needs a task that is still allocated. Unlink reuses Next for the free list, so a caller that
// removes tasks during a walk has to fetch the following one before removing the current one.
int32_t TaskStack::GetNextTask(uint16_t id, WorkerTask* out) const
{
    if (!IsValidId(id) || Tasks[id].Next == 0)
        return 0;
    return GetTask(Tasks[id].Next, out);
}

void TaskStack::SetTaskData(uint16_t id, uint16_t value)
{
    if (IsValidId(id))
        Tasks[id].Data = value;
}

// Four slots of three values each. A result of 0 can mean a bad argument as well as a stored 0,
// since AddTask clears these values.
int32_t TaskStack::GetTaskWorker(uint16_t id, int32_t slot, int32_t field) const
{
    if (!IsValidId(id) || slot < 0 || slot > 3 || field < 0 || field > 2)
        return 0;
    return Tasks[id].Worker[slot][field];
}

int32_t TaskStack::SetTaskWorker(uint16_t id, int32_t slot, int32_t field, uint16_t value)
{
    if (!IsValidId(id) || slot < 0 || slot > 3 || field < 0 || field > 2)
        return 0;
    Tasks[id].Worker[slot][field] = value;
    return 1;
}

#if defined(__SSE2__)
// A task is nineteen 16-bit words: X, Y, the type byte (and a padding byte
// above it), the twelve worker tags, Data, Next, Id, the allocated byte
// (and a padding byte). The task sum is every word's with the padding
// bytes masked off.
static_assert(sizeof(WorkerTask) == 38 && alignof(WorkerTask) == 2);
constexpr int32_t kWordsPerTask = 19;
constexpr int32_t kTasksPerBlock = 8;   // 152 words: nineteen steps of eight
static_assert(offsetof(WorkerTask, X) == 0 && offsetof(WorkerTask, Y) == 2 && offsetof(WorkerTask, Type) == 4 &&
              offsetof(WorkerTask, Worker) == 6 && offsetof(WorkerTask, Data) == 30 &&
              offsetof(WorkerTask, Next) == 32 && offsetof(WorkerTask, Id) == 34 &&
              offsetof(WorkerTask, Allocated) == 36);
#endif

// Covers the tasks, the list heads and the counters but not the index, which follows from them.
// Both branches have to give the same sum, so a field added to WorkerTask must go into each of
// them, and into the masks and the layout asserts.
uint32_t TaskStack::GetChecksum() const
{
    uint32_t sum = uint32_t(Opened) + uint16_t(NextUniqueId) + uint16_t(NumberOfFreeTasks) + FreeListHead;
#if defined(__SSE2__)
    // Summed every turn for every player: eight words a step. Eight tasks
    // are nineteen steps of 16 bytes; each step's mask keeps every word but
    // the padding bytes' halves. The 32-bit lane sums wrap as the plain sum
    // does.
    struct Masks {
        // Words 2 and 18 of each task hold Type and Allocated in their low byte; the padding above
        // them has no defined value and would make equal stacks differ.
        uint16_t Words[kTasksPerBlock * kWordsPerTask] = {};
        constexpr Masks()
        {
            for (int32_t w = 0; w < kTasksPerBlock * kWordsPerTask; ++w)
                Words[w] = (w % kWordsPerTask == 2 || w % kWordsPerTask == 18) ? 0x00FF : 0xFFFF;
        }
    };
    static constexpr Masks kMasks;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(Tasks);
    const __m128i zero = _mm_setzero_si128();
    __m128i lanes = _mm_setzero_si128();
    constexpr int32_t kBlocks = kTaskSlotCount / kTasksPerBlock;
    constexpr int32_t kSteps = kTasksPerBlock * kWordsPerTask / 8;
    for (int32_t block = 0; block < kBlocks; ++block) {
        const unsigned char* from = bytes + size_t(block) * kTasksPerBlock * sizeof(WorkerTask);
        for (int32_t step = 0; step < kSteps; ++step) {
            const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kMasks.Words + 8 * step));
            const __m128i v =
                _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * step)), mask);
            // The words are widened to 32 bits before adding, so a carry isn't lost: 65535 + 1
            // gives 65536 and not 0.
            lanes = _mm_add_epi32(lanes, _mm_add_epi32(_mm_unpacklo_epi16(v, zero), _mm_unpackhi_epi16(v, zero)));
        }
    }
    alignas(16) uint32_t parts[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(parts), lanes);
    sum += parts[0] + parts[1] + parts[2] + parts[3];
    // The slots that don't fill a block of eight are added one by one: 500 slots would make 62
    // blocks and leave four.
    for (int32_t t = kBlocks * kTasksPerBlock; t < kTaskSlotCount; ++t) {
        const WorkerTask& task = Tasks[t];
        sum += uint32_t(task.X) + task.Y + task.Type + task.Id + task.Allocated + task.Data + task.Next;
        for (const auto& side : task.Worker)
            for (uint16_t worker : side)
                sum += worker;
    }
#else
    for (const WorkerTask& task : Tasks) {
        sum += uint32_t(task.X) + task.Y + task.Type + task.Id + task.Allocated + task.Data + task.Next;
        for (const auto& side : task.Worker)
            for (uint16_t worker : side)
                sum += worker;
    }
#endif
    for (int32_t type = 0; type < kTaskTypeCount; ++type)
        sum += uint32_t(TaskListHead[type]) + NumberInTaskList[type];
    return sum;
}

// Writes field by field without the padding, 36 bytes a task against 38 in memory. ReadBlock
// depends on this order. Opened isn't part of the block, so loading doesn't change it.
void TaskStack::WriteBlock(ByteWriter& out) const
{
    for (const WorkerTask& task : Tasks) {
        out.U16(task.X);
        out.U16(task.Y);
        out.U8(task.Type);
        for (const auto& side : task.Worker)
            for (uint16_t worker : side)
                out.U16(worker);
        out.U16(task.Data);
        out.U16(task.Next);
        out.U16(task.Id);
        out.U8(task.Allocated);
    }
    out.I16(NumberOfFreeTasks);
    out.I16(NextUniqueId);
    out.U16(FreeListHead);
    for (uint16_t head : TaskListHead)
        out.U16(head);
    for (uint16_t count : NumberInTaskList)
        out.U16(count);
}

int32_t TaskStack::Save(FileSystem::QvFile* file) const
{
    ByteWriter out;
    WriteBlock(out);
    int32_t result = 0;
    if (!file || !FileWriteExact(&result, file, out.Data().data(), int32_t(out.Size()))) {
        LogMessage("TaskStack: the task block could not be written\n");
        return 0;
    }
    return 1;
}

namespace {

// Why a task block is refused, or null when it keeps every rule.
const char* CheckTaskBlock(const WorkerTask (&tasks)[kTaskSlotCount], int16_t freeCount, uint16_t freeHead,
                           const uint16_t (&heads)[kTaskTypeCount], const uint16_t (&counts)[kTaskTypeCount])
{
    // This pass comes first because the walks below follow Next without a range test of their own.
    for (int32_t i = 0; i < kTaskSlotCount; ++i) {
        const WorkerTask& task = tasks[i];
        if (task.Id != i)
            return "a task's id is not its slot";
        if (task.Type >= kTaskTypeCount || task.Next > kTaskPoolSize || task.Allocated > 1)
            return "a task's type, link or allocation flag is out of range";
    }
    if (freeHead > kTaskPoolSize)
        return "the free list's head is out of range";
    bool seen[kTaskSlotCount] = {};
    int32_t total = 0;
    // Lists 0..16 are the type lists, list 17 the free list.
    for (int32_t list = 0; list <= kTaskTypeCount; ++list) {
        const bool isFree = list == kTaskTypeCount;
        const uint16_t head = isFree ? freeHead : heads[list];
        const int32_t expected = isFree ? freeCount : counts[list];
        if (head > kTaskPoolSize)
            return "a list's head is out of range";
        int32_t length = 0;
        for (uint16_t id = head; id != 0; id = tasks[id].Next) {
            // Marking each slot also ends the walk on a circular list, which would otherwise run
            // for ever.
            if (seen[id])
                return "a task is in two lists or a list runs in a circle";
            seen[id] = true;
            const WorkerTask& task = tasks[id];
            if (isFree ? task.Allocated != 0 : (task.Allocated != 1 || task.Type != list))
                return "a task's type or allocation flag does not match its list";
            // Compares the task with those before it in the same list. Locate can return only one
            // slot for a type and tile, so a second task there could not be found by its tile.
            if (!isFree)
                for (uint16_t other = heads[list]; other != id; other = tasks[other].Next)
                    if (tasks[other].X == task.X && tasks[other].Y == task.Y)
                        return "a type's list holds two tasks at one tile";
            ++length;
        }
        if (length != expected)
            return "a list's length differs from its stored count";
        total += length;
    }
    // No slot was counted twice and slot 0 never is, so a total of kTaskPoolSize means that each
    // pool slot is in exactly one list.
    if (total != kTaskPoolSize)
        return "a task is in no list";
    return nullptr;
}

} // namespace

// Reads into local copies and takes them over only after the check, so a short or refused block
// leaves the current tasks as they were.
int32_t TaskStack::ReadBlock(ByteReader& in)
{
    if (in.Remaining() < kTaskStackBlockSize) {
        in.Fail();
        LogMessage("TaskStack: the task block is short\n");
        return 0;
    }
    WorkerTask tasks[kTaskSlotCount];
    for (WorkerTask& task : tasks) {
        task.X = in.U16();
        task.Y = in.U16();
        task.Type = in.U8();
        for (auto& side : task.Worker)
            for (uint16_t& worker : side)
                worker = in.U16();
        task.Data = in.U16();
        task.Next = in.U16();
        task.Id = in.U16();
        task.Allocated = in.U8();
    }
    const int16_t freeCount = in.I16();
    const int16_t nextUniqueId = in.I16();
    const uint16_t freeHead = in.U16();
    uint16_t heads[kTaskTypeCount];
    uint16_t counts[kTaskTypeCount];
    for (uint16_t& head : heads)
        head = in.U16();
    for (uint16_t& count : counts)
        count = in.U16();
    if (const char* why = CheckTaskBlock(tasks, freeCount, freeHead, heads, counts)) {
        LogMessage("TaskStack: the task block is refused: %s\n", why);
        return 0;
    }
    for (int32_t i = 0; i < kTaskSlotCount; ++i)
        Tasks[i] = tasks[i];
    NumberOfFreeTasks = freeCount;
    NextUniqueId = nextUniqueId;
    FreeListHead = freeHead;
    for (int32_t type = 0; type < kTaskTypeCount; ++type) {
        TaskListHead[type] = heads[type];
        NumberInTaskList[type] = counts[type];
    }
    // The block has no back links or index, and the old ones belong to the tasks just replaced;
    // without this, Locate and Unlink would work on wrong slots.
    RebuildIndex();
    return 1;
}

int32_t TaskStack::Load(FileSystem::QvFile* file)
{
    uint8_t block[kTaskStackBlockSize];
    int32_t result = 0;
    if (!file || !FileReadExact(&result, file, block, int32_t(sizeof block))) {
        LogMessage("TaskStack: the task block is missing or short\n");
        return 0;
    }
    ByteReader in(block, sizeof block);
    return ReadBlock(in);
}

void TaskStack::Dump() const
{
    LogMessage("    TaskStack:\n");
    for (int32_t i = 0; i < kTaskSlotCount; ++i) {
        const WorkerTask& task = Tasks[i];
        LogMessage("      Task %d\n", i);
        LogMessage("        Position (%d, %d)\n", task.X, task.Y);
        LogMessage("        Type %d\n", task.Type);
        char line[160];
        // Used is the length so far, so each number is added behind the last and the space passed
        // on shrinks with it.
        int32_t used = FormatLogLine(line, sizeof line, "        Worker:");
        for (const auto& side : task.Worker)
            for (uint16_t worker : side)
                used += AppendLogNumber(line + used, sizeof line - size_t(used), worker);
        LogMessage("%s\n", line);
        LogMessage("        Data %d\n", task.Data);
        LogMessage("        Next %d\n", task.Next);
        LogMessage("        Id %d\n", task.Id);
        LogMessage("        Allocated %d\n", task.Allocated);
        LogMessage("\n");
    }
    LogMessage("      NumberOfFreeTasks %d\n", NumberOfFreeTasks);
    LogMessage("      NextUniqueId %d\n", NextUniqueId);
    LogMessage("      FreeListHead %d\n", FreeListHead);
    char line[256];
    int32_t used = FormatLogLine(line, sizeof line, "      TaskListHead:");
    for (uint16_t head : TaskListHead)
        used += AppendLogNumber(line + used, sizeof line - size_t(used), head);
    LogMessage("%s\n", line);
    used = FormatLogLine(line, sizeof line, "      NumberInTaskList:");
    for (uint16_t count : NumberInTaskList)
        used += AppendLogNumber(line + used, sizeof line - size_t(used), count);
    LogMessage("%s\n", line);
    LogMessage("      Opened %d\n", Opened);
}
