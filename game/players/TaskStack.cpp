#include "game/players/TaskStack.h"

TaskStack::TaskStack()
{
    Reset();
}

int32_t TaskStack::Open()
{
    Opened = 1;
    Reset();
    return 1;
}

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
}

uint16_t TaskStack::Locate(int32_t type, uint16_t x, uint16_t y, uint16_t* previous) const
{
    uint16_t before = 0;
    // A list is never longer than the pool; the bound keeps a damaged link
    // from looping.
    uint16_t id = TaskListHead[type];
    for (int32_t steps = 0; id != 0 && id < kTaskSlotCount && steps < kTaskPoolSize; ++steps) {
        const WorkerTask& task = Tasks[id];
        if (task.X == x && task.Y == y) {
            if (previous)
                *previous = before;
            return id;
        }
        before = id;
        id = task.Next;
    }
    return 0;
}

int32_t TaskStack::AddTask(int32_t type, int32_t column, int32_t row, uint16_t* id)
{
    if (!Opened || type < 0 || type >= kTaskTypeCount)
        return 0;
    if (NumberOfFreeTasks <= 0 || FreeListHead == 0)
        return 0;
    const uint16_t x = uint16_t(column);
    const uint16_t y = uint16_t(row);
    if (const uint16_t existing = Locate(type, x, y, nullptr)) {
        if (id)
            *id = existing;
        return 0;
    }
    if (type == kTaskDig) {
        RemoveTask(kTaskReinforce, x, y);
        RemoveTask(kTaskContinueReinforcing, x, y);
    } else if ((type == kTaskReinforce || type == kTaskContinueReinforcing) && Locate(kTaskDig, x, y, nullptr)) {
        return 0;
    }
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
    if (++NextUniqueId > kTaskPoolSize)
        NextUniqueId = 1;
    task.Next = TaskListHead[type];
    TaskListHead[type] = taken;
    ++NumberInTaskList[type];
    --NumberOfFreeTasks;
    if (id)
        *id = taken;
    return 1;
}

int32_t TaskStack::RemoveTask(int32_t type, int32_t column, int32_t row)
{
    if (type < 0 || type >= kTaskTypeCount || NumberInTaskList[type] == 0)
        return 0;
    uint16_t previous = 0;
    const uint16_t id = Locate(type, uint16_t(column), uint16_t(row), &previous);
    if (id == 0)
        return 0;
    WorkerTask& task = Tasks[id];
    if (previous == 0)
        TaskListHead[type] = task.Next;
    else
        Tasks[previous].Next = task.Next;
    task.Allocated = 0;
    for (auto& side : task.Worker)
        for (uint16_t& worker : side)
            worker = 0;
    task.Next = FreeListHead;
    FreeListHead = id;
    --NumberInTaskList[type];
    ++NumberOfFreeTasks;
    return 1;
}

int32_t TaskStack::RemoveTaskById(uint16_t id)
{
    if (!IsValidId(id))
        return 0;
    return RemoveTask(Tasks[id].Type, Tasks[id].X, Tasks[id].Y);
}

int32_t TaskStack::FindTask(int32_t type, int32_t column, int32_t row, uint16_t* id) const
{
    if (type < 0 || type >= kTaskTypeCount)
        return 0;
    const uint16_t found = Locate(type, uint16_t(column), uint16_t(row), nullptr);
    if (found == 0)
        return 0;
    if (id)
        *id = found;
    return 1;
}

int32_t TaskStack::FindTaskTypeAtPosition(int32_t column, int32_t row) const
{
    for (int32_t type = 1; type <= 15; ++type)
        if (NumberInTaskList[type] != 0 && Locate(type, uint16_t(column), uint16_t(row), nullptr))
            return type;
    return 0;
}

int32_t TaskStack::IsTaskOfType(uint16_t id, int32_t type) const
{
    return IsValidId(id) && Tasks[id].Type == type ? 1 : 0;
}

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

int32_t TaskStack::GetNextTask(uint16_t id, WorkerTask* out) const
{
    if (!IsValidId(id) || Tasks[id].Next == 0)
        return 0;
    return GetTask(Tasks[id].Next, out);
}

uint32_t TaskStack::GetChecksum() const
{
    uint32_t sum = uint32_t(Opened) + uint16_t(NextUniqueId) + uint16_t(NumberOfFreeTasks) + FreeListHead;
    for (const WorkerTask& task : Tasks) {
        sum += uint32_t(task.X) + task.Y + task.Type + task.Id + task.Allocated + task.Data + task.Next;
        for (const auto& side : task.Worker)
            for (uint16_t worker : side)
                sum += worker;
    }
    for (int32_t type = 0; type < kTaskTypeCount; ++type)
        sum += uint32_t(TaskListHead[type]) + NumberInTaskList[type];
    return sum;
}

int32_t ManufactureList::AddItem(int32_t, uint8_t, int32_t)
{
    return 0;
}

int32_t BlueprintList::Add(uint16_t)
{
    return 0;
}

int32_t BlueprintList::Remove(uint16_t)
{
    return 0;
}
