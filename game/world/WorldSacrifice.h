#pragma once
// WorldSacrifice: one combination of temple offerings and its reward. The
// world keeps up to 128 of them, filled from the level variables and
// matched, in order, by the temple's sacrifice command.
#include <cstdint>

struct WorldSacrificeItem {
    int32_t Type = 0;
    uint8_t TypeId = 0;
    uint8_t Level = 0;
};

struct WorldSacrificeReward {
    int32_t Reward = 0;
    struct {
        int32_t Data = 0;
    } DataInfo;
};

struct WorldSacrifice {
    WorldSacrificeItem Items[3];
    int32_t NumberOfItems = 0;        // 1..3
    WorldSacrificeReward Reward;
    int32_t SecondRewardValue = 0;    // set by the level variable; not in the checksum or the dump

    // The sum over the three items of Type + TypeId + Level, plus
    // NumberOfItems, Reward.Reward and Reward.DataInfo.Data, 32-bit wrapping.
    uint32_t GetChecksum() const;
    // Writes the combination to the world log.
    void Dump() const;
};
