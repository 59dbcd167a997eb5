#pragma once
// AngerRecord: a creature's six anger values (one per cause of discontent),
// the threshold of unhappiness and the anger state that follows from them.
// Part of the creature's state block (32 bytes of the 273).
//
// Anger changes only while the world's anger switch (bit 0 of the level
// option byte) is on; with it off every changing operation leaves the values
// as they are and only recomputes the state.
#include <cstdint>

class ByteReader;
class ByteWriter;

inline constexpr int32_t kAngerValueCount = 6;
inline constexpr int32_t kAngerMaximum = 65533;
inline constexpr int32_t kAngerContent = 0;
inline constexpr int32_t kAngerUnhappy = 1;
inline constexpr int32_t kAngerAngry = 2;
inline constexpr int32_t kAngerRecordSize = 32;

// Whether the world's anger switch is on (the attached world's level option
// byte; off without a world).
bool IsAngerSwitchOn();

struct AngerRecord {
    int32_t Values[kAngerValueCount];   // each 0..65533
    int32_t UnhappyAt;                  // threshold of the unhappy state
    int32_t State;                      // 0 content, 1 unhappy, 2 angry

    // Construction leaves the record as it is; Init sets it up.
    void Init();
    void ClearAll();
    void SetAllMaximum();
    void Clear(int32_t index);
    void Add(int32_t index, int32_t amount);
    // value + value x percent / 100, truncating towards zero (64-bit).
    void AddPercent(int32_t index, int32_t percent);
    int32_t Get(int32_t index) const;
    // The anger table: how much anger a kind of event gives from a source.
    // The needs issue fills it; until then every event gives none.
    static int32_t Get(int32_t kind, int32_t source)
    {
        (void)kind;
        (void)source;
        return 0;
    }
    // The index of the largest value; the lowest on ties.
    int32_t GetStrongestIndex() const;
    int32_t GetAverage() const;
    // Recomputes State from the strongest value.
    void UpdateState();
    void Dump() const;

    void Write(ByteWriter& out) const;
    // false when State is above 2 or a value lies outside 0..65533.
    bool Read(ByteReader& in);
};
