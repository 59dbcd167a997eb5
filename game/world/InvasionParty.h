#pragma once
// InvasionParty: a party of creatures that the level script sends in,
// filled by the level reader from the level's things file.
#include <cstdint>

inline constexpr int32_t kInvasionPartyCount = 24;
inline constexpr int32_t kInvasionPartyMembers = 16;
inline constexpr int32_t kInvasionMemberBytes = 32;

struct InvasionParty {
    int16_t TriggerRoot = 0;
    uint8_t PartyIndex = 0;
    // The 16 member records of the level data, 32 bytes each, kept as
    // stored; the party-invasion code reads them by offset.
    uint8_t Members[kInvasionPartyMembers][kInvasionMemberBytes] = {};
};
