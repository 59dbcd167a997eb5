#pragma once
// Where each value of a room type definition lives in the 1055-byte room
// definition record (chunk 120) and which of the record's 53 present flags
// says that the level sets it. One table for the definition's builder and
// for the writers that make room records, so the two cannot drift apart.
//
// The record's fields in stored order (flag index: offset, width):
//   0: 0 name (32 characters)            1..10: 32 + 84 k resource descriptions
//   11: 872 32-bit   12: 876 16-bit       13: 878 8-bit    (879 not read)
//   14: 880 32-bit   15..21: 884 + 2 k 16-bit               22..29: 898 + 2 k 16-bit
//   30: 914 8-bit    31: 915 8-bit        32: 916 8-bit    33..37: 917 + k 8-bit
//   38..45: 922 + k 8-bit                 46: 930 name (32 characters)
//   47: 962 8-bit    48: 963 32-bit       49: 967 resource description
//   50, 51: 1051, 1052 8-bit              52: 1053 16-bit
#include <cstdint>

namespace roomrecord {

struct Field {
    int32_t offset;  // in the stored record (after the present flags)
    int32_t flag;    // index of its present flag
};

inline constexpr int32_t kRecordSize = 1055;
inline constexpr int32_t kFlagCount = 53;

// Resource descriptions (84 bytes: a 64-character name, then the kind
// parameters with the kind and the flags).
inline constexpr int32_t kResourceSize = 84;
inline constexpr Field kMainGraphic{32, 1};
// The five further graphics follow the main one.
inline constexpr Field FurtherGraphic(int32_t k) { return {116 + kResourceSize * k, 2 + k}; }
inline constexpr int32_t kFurtherGraphicCount = 5;
// The tile pieces' base name, kind and flags.
inline constexpr Field kTileGraphic{536, 7};

// The tile light: radius (32-bit), height (16-bit), intensity (8-bit).
inline constexpr Field kLightRadius{872, 11};
inline constexpr Field kLightHeight{876, 12};
inline constexpr Field kLightIntensity{878, 13};
// The light's blue: the low byte of the 32-bit field at 880.
inline constexpr Field kLightBlue{880, 14};

// 16-bit values.
inline constexpr Field kCostPerTile{884, 15};
inline constexpr Field kHealthRegeneration{886, 16};  // signed
inline constexpr Field kFlagWord{888, 17};
inline constexpr Field kAlternateWallItems{890, 18};
// The four 16-bit text values; the third is the name text id.
inline constexpr Field TextValue(int32_t k) { return k < 3 ? Field{892 + 2 * k, 19 + k} : Field{1053, 52}; }
inline constexpr int32_t kTextValueCount = 4;
// The eight effect ids (16-bit).
inline constexpr Field EffectId(int32_t k) { return {898 + 2 * k, 22 + k}; }
inline constexpr int32_t kEffectIdCount = 8;

// 8-bit values.
inline constexpr Field kTypeId{914, 30};
inline constexpr Field kFurtherByte{915, 31};
inline constexpr Field kFloorTerrain{916, 32};
inline constexpr Field kLayoutKind{917, 33};
inline constexpr Field ExtraByte(int32_t k) { return {918 + k, 34 + k}; }
inline constexpr Field kLightRed{920, 36};
inline constexpr Field kLightGreen{921, 37};
// The eight object type ids: the six work objects, then two more.
inline constexpr Field ObjectId(int32_t k) { return {922 + k, 38 + k}; }
inline constexpr int32_t kObjectIdCount = 8;
// The three 8-bit values: the order key, the kind byte, one more.
inline constexpr Field ByteValue(int32_t k) { return k == 0 ? Field{962, 47} : Field{1050 + k, 49 + k}; }
inline constexpr int32_t kByteValueCount = 3;

// The base graphic's name (32 characters).
inline constexpr Field kBaseGraphicName{930, 46};
inline constexpr int32_t kNameSize = 32;

} // namespace roomrecord
