#pragma once
// The front-end hero gate's tables that the front end reads: the tags of
// the two decorative rows and the sound handles of the eight chains.
#include <cstdint>

inline constexpr int32_t kFrontEndGateFirstRow = 7;
inline constexpr int32_t kFrontEndGateSecondRow = 30;
inline constexpr int32_t kFrontEndGateChains = 8;

const uint16_t* GetFrontEndGateFirstRowTags();   // kFrontEndGateFirstRow entries
const uint16_t* GetFrontEndGateSecondRowTags();  // kFrontEndGateSecondRow entries
const uint32_t* GetFrontEndGateChainSounds();    // kFrontEndGateChains entries
