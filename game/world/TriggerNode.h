#pragma once
// Trigger nodes: the 20-byte nodes of a level's trigger trees. Positive ids
// are When nodes (conditions), negative ids Action nodes (effects). The
// world owns one table of each; every scripted owner holds only the id of
// the root of its tree.
//
// The first 16 bytes are the payload of a node record in the level's
// Triggers file; Flags is kept in memory only.
#include <cstdint>

struct TriggerNode {
    int32_t Data1 = 0;        // packed parameters; for conditions byte 0 is the operator
    int32_t Data2 = 0;        // usually the compared value or a packed tile
    int16_t Id = 0;           // > 0 When, < 0 Action; 0 is never a node
    int16_t Next = 0;         // next node of the same chain, 0 ends it
    int16_t Child = 0;        // first node of the chain run when this one fires
    uint8_t Type = 0;         // condition or action type
    // A When node's count is never lowered (no CountRepeat): a walk's result
    // is always 0, and only a walk that reported a firing would count down.
    uint8_t RepeatCount = 0;  // When: 0 disabled, 1 once, else every time; Action: 0
    uint32_t Flags = 0;       // bit 0 enabled, bit 1 read from the level file

    static constexpr int kPayloadSize = 16;

    // Flags bits.
    static constexpr uint32_t kEnabled = 0x1;
    static constexpr uint32_t kFromLevel = 0x2;

    // Copies the 16-byte payload (little-endian, as stored).
    void ReadPayload(const uint8_t* payload);
};

// A When node: its checksum counts RepeatCount.
struct TriggerWhen : TriggerNode {
    // From a node record's payload: Flags 3 (enabled, from the level) when
    // its RepeatCount is above 0, else 2 (a disabled node).
    void InitFromRecord(const uint8_t* payload);
    // Enable: RepeatCount 1 and the enabled bit; disable: RepeatCount 0
    // and the bit cleared.
    void SetEnabled(int32_t enable);
    // Data1 + Data2 + Id + Next + Child (sign-extended) + Type +
    // RepeatCount + Flags, 32-bit wrapping.
    uint32_t GetChecksum() const;
    void Dump() const;
};

// An Action node: its checksum and dump leave RepeatCount out.
struct TriggerAction : TriggerNode {
    // From a node record's payload: Flags 3; RepeatCount 0 whatever the
    // payload's byte 15 holds.
    void InitFromRecord(const uint8_t* payload);
    // Sets or clears the enabled bit only.
    void SetEnabled(int32_t enable);
    uint32_t GetChecksum() const;
    void Dump() const;
};
