#pragma once
// The worker task stack, the manufacture list and the blueprint list of a
// player side. Declared here with the operations the world core calls; the
// players issue completes them.
#include <cstdint>

class TaskStack {
public:
    // Adds or removes a worker task of a type on a tile; 0 when refused.
    int32_t AddTask(int32_t type, int32_t column, int32_t row);
    int32_t RemoveTask(int32_t type, int32_t column, int32_t row);

    uint16_t FreeTaskCount = 0;  // task records free
};

class ManufactureList {
public:
    // Queues an order: item kind 0 door or 1 trap, the type and a position.
    int32_t AddItem(int32_t kind, uint8_t type, int32_t position);
};

class BlueprintList {
public:
    int32_t Add(uint16_t thing);
    int32_t Remove(uint16_t thing);
};
