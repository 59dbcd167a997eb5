#include "game/players/TaskStack.h"

int32_t TaskStack::AddTask(int32_t, int32_t, int32_t)
{
    return 0;
}

int32_t TaskStack::RemoveTask(int32_t, int32_t, int32_t)
{
    return 0;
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
