#pragma once
// StateData: the 56-byte scratch area that a creature's state and group
// handlers share (part of the state block). It is kept as raw bytes and
// used only through the fixed-offset little-endian accessors below, so its
// saved form is its memory form on every machine.
//
// Bytes 0 to 19 hold the values the creature code itself uses:
//   0-3  IdleActionTurn (int32): nonzero when an idle animation may play;
//        also the reapers' word (ReaperEffectShown); 0-1 is also the tag of
//        the room mate spurred on (SpurRoomMate) and of states 259 and 260
//   4    GroupCountdown (uint8) of groups 14, 16 and 31 (= PrisonCountdown)
//   5    TortureCountdown (uint8, group 15)
//   8    PrayCountdown (uint8, group 12)
//   9    CasinoCountdown (uint8, group 17)
//   12   casino entry byte, the training countdown of group 13
//        (= TrainPayCountdown)
//   13   TrainingFeeCounter (= TrainPayments, group 13)
//   18   the manufacture group's entry byte (= WorkshopWay)
// The job states keep their own fields from byte 20 on, in their own
// order, naturally aligned; fields that share a place start together.
#include <cstdint>

inline constexpr int32_t kStateDataSize = 56;

struct StateData {
    uint8_t Bytes[kStateDataSize] = {};

    void Clear()
    {
        for (uint8_t& b : Bytes)
            b = 0;
    }

    uint8_t U8(int32_t offset) const { return Bytes[offset]; }
    uint16_t U16(int32_t offset) const { return uint16_t(Bytes[offset] | (Bytes[offset + 1] << 8)); }
    int32_t I32(int32_t offset) const
    {
        return int32_t(uint32_t(Bytes[offset]) | (uint32_t(Bytes[offset + 1]) << 8) |
                       (uint32_t(Bytes[offset + 2]) << 16) | (uint32_t(Bytes[offset + 3]) << 24));
    }
    void SetU8(int32_t offset, uint8_t value) { Bytes[offset] = value; }
    void SetU16(int32_t offset, uint16_t value)
    {
        Bytes[offset] = uint8_t(value);
        Bytes[offset + 1] = uint8_t(value >> 8);
    }
    void SetI32(int32_t offset, int32_t value)
    {
        const uint32_t v = uint32_t(value);
        for (int32_t i = 0; i < 4; ++i)
            Bytes[offset + i] = uint8_t(v >> (8 * i));
    }

    // The named fields.
    static constexpr int32_t kIdleActionTurn = 0;
    static constexpr int32_t kReaperEffectShown = 0;
    static constexpr int32_t kRoomMateTag = 0;
    static constexpr int32_t kGroupCountdown = 4;
    static constexpr int32_t kPrisonCountdown = 4;
    static constexpr int32_t kTortureCountdown = 5;
    static constexpr int32_t kPrayCountdown = 8;
    static constexpr int32_t kCasinoCountdown = 9;
    static constexpr int32_t kTrainPayCountdown = 12;
    static constexpr int32_t kTrainPayments = 13;
    static constexpr int32_t kWorkshopWay = 18;
    // The first byte of the job states' own fields.
    static constexpr int32_t kJobFieldsStart = 20;

    int32_t GetIdleActionTurn() const { return I32(kIdleActionTurn); }
    void SetIdleActionTurn(int32_t turn) { SetI32(kIdleActionTurn, turn); }
    uint16_t GetRoomMateTag() const { return U16(kRoomMateTag); }
    void SetRoomMateTag(uint16_t tag) { SetU16(kRoomMateTag, tag); }
    uint8_t GetGroupCountdown() const { return U8(kGroupCountdown); }
    void SetGroupCountdown(uint8_t value) { SetU8(kGroupCountdown, value); }
};

static_assert(StateData::kJobFieldsStart <= kStateDataSize, "the job fields start inside the area");
static_assert(StateData::kWorkshopWay < StateData::kJobFieldsStart, "the named fields lie below the job fields");
