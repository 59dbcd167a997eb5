#pragma once
// The creature definition record (chunk 170, 5449 bytes stored, 6457 bytes
// as a callback record: 252 present flags and the stored record) and the
// accessors through which the creature type builder reads its fourteen
// arrays.
//
// Every array is read where the stored layout keeps it; three are split
// across the record: array 7 (entries 0 and 1 at 3700, 2 and 3 at 5345),
// array 9 (its bytes at 3910, its 32-bit values at 5353) and array 10
// (entries 0 to 8 at 3333, entry 9 at 3319). An index not below an array's
// entry count gives 0 (a null pointer for the whole-record accessors), so a
// builder walking an array from 0 to its count never reads outside the
// record.
#include <cstdint>

#include "game/world/DefinitionRecords.h"

class CreatureDefinitionRecord {
public:
    // Entry counts of arrays 1 to 14.
    static constexpr int32_t kArray1Count = 2;
    static constexpr int32_t kArray2Count = 3;
    static constexpr int32_t kArray3Count = 4;
    static constexpr int32_t kArray4Count = 3;
    static constexpr int32_t kArray5Count = 2;
    static constexpr int32_t kArray6Count = 3;
    static constexpr int32_t kArray7Count = 4;
    static constexpr int32_t kArray8Count = 3;
    static constexpr int32_t kArray9Count = 2;
    static constexpr int32_t kArray10Count = 10;
    static constexpr int32_t kArray11Count = 7;
    static constexpr int32_t kArray12Count = 48;
    static constexpr int32_t kArray13Count = 3;
    static constexpr int32_t kArray14Count = 2;
    // Sizes of the records of arrays 2 (24 bytes) and 4, 5, 6, 11 (12 bytes).
    static constexpr int32_t kArray2RecordSize = 24;
    static constexpr int32_t kSmallRecordSize = 12;

    // callbackRecord: kCreatureCallbackSize bytes as the reader hands them.
    explicit CreatureDefinitionRecord(const uint8_t* callbackRecord)
        : m_record(callbackRecord), m_values(callbackRecord + 4 * kCreatureFlagCount)
    {
    }

    const uint8_t* CallbackRecord() const { return m_record; }
    // The stored record, addressed by stored offsets.
    const uint8_t* Values() const { return m_values; }

    // Single fields the tables read.
    uint8_t GetOwnId() const { return m_values[kCreatureOwnIdOffset]; }
    uint8_t GetBaseId() const { return m_values[kCreatureBaseIdOffset]; }
    uint8_t GetOrderKey() const { return m_values[kCreatureOrderOffset]; }
    uint32_t GetTypeFlags() const { return RecordU32(m_values, kCreatureTypeFlagsOffset); }
    // The type id: the own id for a type with type flag bit 27, else the
    // base id.
    uint8_t GetTypeId() const { return (GetTypeFlags() & kCreatureTypeFlagOwnId) ? GetOwnId() : GetBaseId(); }

    // Array 1 (2 entries of two 32-bit values, at 3500).
    uint32_t Array1Flag(int32_t i) const { return Flag(i, kArray1Count); }
    uint32_t Array1First(int32_t i) const { return In(i, kArray1Count) ? U32(3500 + 8 * i) : 0; }
    uint32_t Array1Second(int32_t i) const { return In(i, kArray1Count) ? U32(3504 + 8 * i) : 0; }

    // Array 2 (3 records of 24 bytes, at 3524).
    uint32_t Array2Flag(int32_t i) const { return Flag(i, kArray2Count); }
    const uint8_t* Array2Record(int32_t i) const { return In(i, kArray2Count) ? m_values + 3524 + 24 * i : nullptr; }
    uint32_t Array2Value(int32_t i) const { return In(i, kArray2Count) ? U32(3524 + 24 * i + 16) : 0; }
    uint8_t Array2Byte13(int32_t i) const { return In(i, kArray2Count) ? m_values[3524 + 24 * i + 13] : 0; }
    uint8_t Array2Byte22(int32_t i) const { return In(i, kArray2Count) ? m_values[3524 + 24 * i + 22] : 0; }
    uint8_t Array2Byte23(int32_t i) const { return In(i, kArray2Count) ? m_values[3524 + 24 * i + 23] : 0; }

    // Array 3 (4 pairs of bytes, at 3596).
    uint32_t Array3Flag(int32_t i) const { return Flag(i, kArray3Count); }
    uint8_t Array3First(int32_t i) const { return In(i, kArray3Count) ? m_values[3596 + 2 * i] : 0; }
    uint8_t Array3Second(int32_t i) const { return In(i, kArray3Count) ? m_values[3597 + 2 * i] : 0; }

    // Arrays 4, 5 and 6 (12-byte records of a 32-bit value, two 16-bit
    // values and a byte, at 3604, 3640 and 3664).
    uint32_t Array4Flag(int32_t i) const { return Flag(i, kArray4Count); }
    uint32_t Array4Value(int32_t i) const { return SmallValue(3604, i, kArray4Count); }
    uint16_t Array4First16(int32_t i) const { return SmallFirst16(3604, i, kArray4Count); }
    uint16_t Array4Second16(int32_t i) const { return SmallSecond16(3604, i, kArray4Count); }
    uint8_t Array4Byte(int32_t i) const { return SmallByte(3604, i, kArray4Count); }
    uint32_t Array5Flag(int32_t i) const { return Flag(i, kArray5Count); }
    uint32_t Array5Value(int32_t i) const { return SmallValue(3640, i, kArray5Count); }
    uint16_t Array5First16(int32_t i) const { return SmallFirst16(3640, i, kArray5Count); }
    uint16_t Array5Second16(int32_t i) const { return SmallSecond16(3640, i, kArray5Count); }
    uint8_t Array5Byte(int32_t i) const { return SmallByte(3640, i, kArray5Count); }
    uint32_t Array6Flag(int32_t i) const { return Flag(i, kArray6Count); }
    uint32_t Array6Value(int32_t i) const { return SmallValue(3664, i, kArray6Count); }
    uint16_t Array6First16(int32_t i) const { return SmallFirst16(3664, i, kArray6Count); }
    uint16_t Array6Second16(int32_t i) const { return SmallSecond16(3664, i, kArray6Count); }
    uint8_t Array6Byte(int32_t i) const { return SmallByte(3664, i, kArray6Count); }

    // Array 7 (4 32-bit values: two at 3700, two at 5345).
    uint32_t Array7Flag(int32_t i) const { return Flag(i, kArray7Count); }
    uint32_t Array7Value(int32_t i) const
    {
        if (!In(i, kArray7Count))
            return 0;
        return i < 2 ? U32(3700 + 4 * i) : U32(5345 + 4 * (i - 2));
    }

    // Array 8 (3 entries of a 32-bit and two 16-bit values, at 3708).
    uint32_t Array8Flag(int32_t i) const { return Flag(i, kArray8Count); }
    uint32_t Array8Value(int32_t i) const { return In(i, kArray8Count) ? U32(3708 + 8 * i) : 0; }
    uint16_t Array8First16(int32_t i) const { return In(i, kArray8Count) ? U16(3712 + 8 * i) : 0; }
    uint16_t Array8Second16(int32_t i) const { return In(i, kArray8Count) ? U16(3714 + 8 * i) : 0; }

    // Array 9 (2 entries of a byte at 3910 + i and a 32-bit value at
    // 5353 + 4i).
    uint32_t Array9Flag(int32_t i) const { return Flag(i, kArray9Count); }
    uint8_t Array9Byte(int32_t i) const { return In(i, kArray9Count) ? m_values[3910 + i] : 0; }
    uint32_t Array9Value(int32_t i) const { return In(i, kArray9Count) ? U32(5353 + 4 * i) : 0; }

    // Array 10 (10 16-bit values: entries 0 to 8 at 3333, entry 9 at 3319).
    uint32_t Array10Flag(int32_t i) const { return Flag(i, kArray10Count); }
    uint16_t Array10Value(int32_t i) const
    {
        if (!In(i, kArray10Count))
            return 0;
        return i < 9 ? U16(3333 + 2 * i) : U16(3319);
    }

    // Array 11 (7 records of three 32-bit values, at 4731).
    uint32_t Array11Flag(int32_t i) const { return Flag(i, kArray11Count); }
    const uint8_t* Array11Record(int32_t i) const { return In(i, kArray11Count) ? m_values + 4731 + 12 * i : nullptr; }

    // Array 12 (48 pairs of 16-bit values, at 4899).
    uint32_t Array12Flag(int32_t i) const { return Flag(i, kArray12Count); }
    uint16_t Array12First(int32_t i) const { return In(i, kArray12Count) ? U16(4899 + 4 * i) : 0; }
    uint16_t Array12Second(int32_t i) const { return In(i, kArray12Count) ? U16(4901 + 4 * i) : 0; }

    // Array 13 (3 bytes at 3906) and array 14 (2 bytes at 4133).
    uint32_t Array13Flag(int32_t i) const { return Flag(i, kArray13Count); }
    uint8_t Array13Byte(int32_t i) const { return In(i, kArray13Count) ? m_values[3906 + i] : 0; }
    uint32_t Array14Flag(int32_t i) const { return Flag(i, kArray14Count); }
    uint8_t Array14Byte(int32_t i) const { return In(i, kArray14Count) ? m_values[4133 + i] : 0; }

private:
    static bool In(int32_t i, int32_t count) { return i >= 0 && i < count; }
    // The reader marks every field of the current layout present, arrays
    // entry by entry, so an entry within its array's count is present.
    static uint32_t Flag(int32_t i, int32_t count) { return In(i, count) ? 1u : 0u; }
    uint32_t U32(int32_t offset) const { return RecordU32(m_values, offset); }
    uint16_t U16(int32_t offset) const { return RecordU16(m_values, offset); }
    uint32_t SmallValue(int32_t base, int32_t i, int32_t count) const
    {
        return In(i, count) ? U32(base + kSmallRecordSize * i) : 0;
    }
    uint16_t SmallFirst16(int32_t base, int32_t i, int32_t count) const
    {
        return In(i, count) ? U16(base + kSmallRecordSize * i + 4) : 0;
    }
    uint16_t SmallSecond16(int32_t base, int32_t i, int32_t count) const
    {
        return In(i, count) ? U16(base + kSmallRecordSize * i + 6) : 0;
    }
    uint8_t SmallByte(int32_t base, int32_t i, int32_t count) const
    {
        return In(i, count) ? m_values[base + kSmallRecordSize * i + 8] : 0;
    }

    const uint8_t* m_record;
    const uint8_t* m_values;
};
