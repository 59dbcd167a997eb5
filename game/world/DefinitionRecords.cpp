/*
 * Describes, as constant tables, where the fields of each counted world data record lie, and uses
 * those tables to finish a callback record in memory. A caller looks up the kind by chunk id,
 * places the stored bytes behind the room for the flags, and passes both to FinishCallbackRecord,
 * which walks the kind's layout. The checksum is taken over the finished record, since finishing
 * changes bytes that it sums. The tables are never written, so pointers and spans handed out from
 * here stay valid for the whole run.
 */
#include "game/world/DefinitionRecords.h"

#include <algorithm>
#include <cstring>

namespace {

using K = RecordFieldKind;

// Offsets count from the start of the stored record, not of the callback record, so the flag bytes
// must be added before a field is touched there.
constexpr RecordField V(int32_t offset, int32_t count, int32_t width) { return {offset, count, width, K::Value}; }
constexpr RecordField Name(int32_t offset) { return {offset, 1, kNameFieldSize, K::Name}; }
// Res(32, 2) covers bytes 32 to 199, two descriptions of 84 bytes, so the next field starts at
// 200.
constexpr RecordField Res(int32_t offset, int32_t count = 1) { return {offset, count, kResourceDescriptionSize, K::Resource}; }
constexpr RecordField Blk(int32_t offset, int32_t count, int32_t width) { return {offset, count, width, K::Block}; }
// An unread run is one entry as wide as the whole gap: Skip(239, 27) covers bytes 239 to 265, the
// end of a 266-byte creature spell record.
constexpr RecordField Skip(int32_t offset, int32_t width) { return {offset, 1, width, K::NotRead}; }

// Terrain (chunk 110), 552 bytes; terrain id at 470.
constexpr RecordField kTerrainLayout[] = {
    Name(0),      Res(32, 4),   Blk(368, 1, 24), V(392, 3, 4), V(404, 13, 2), V(430, 16, 2),
    V(462, 1, 1), V(463, 3, 1), V(466, 1, 1),    V(467, 3, 1), V(470, 1, 1),  V(471, 1, 2),
    V(473, 6, 1), Name(479),    V(511, 1, 2),    V(513, 3, 1), Name(516),     V(548, 1, 4),
};

// Room (chunk 120), 1055 bytes; room id at 914, floor terrain at 916, order key at 962.
constexpr RecordField kRoomLayout[] = {
    Name(0),      Res(32, 10),  V(872, 1, 4), V(876, 1, 2), V(878, 1, 1), Skip(879, 1), V(880, 1, 4),
    V(884, 7, 2), V(898, 8, 2), V(914, 1, 1), V(915, 1, 1), V(916, 1, 1), V(917, 5, 1), V(922, 8, 1),
    Name(930),    V(962, 1, 1), V(963, 1, 4), Res(967),     V(1051, 2, 1), V(1053, 1, 2),
};

// Trap (chunk 130), 579 bytes; trap id at 524, order key at 560.
constexpr RecordField kTrapLayout[] = {
    Name(0),      Res(32, 5),   V(452, 9, 4), V(488, 2, 2), V(492, 1, 4), V(496, 13, 2),
    V(522, 2, 1), V(524, 1, 1), V(525, 2, 1), Name(527),    V(559, 1, 1), V(560, 1, 1),
    V(561, 3, 4), V(573, 1, 4), V(577, 1, 2),
};

// Door (chunk 140), 616 bytes; door id at 580, order key at 581.
constexpr RecordField kDoorLayout[] = {
    Name(0),      Res(32, 6),   V(536, 1, 4), V(540, 1, 2), Skip(542, 6), V(548, 1, 2), V(550, 2, 1),
    V(552, 1, 4), V(556, 2, 2), Skip(560, 2), V(562, 9, 2), V(580, 1, 1), V(581, 1, 1), V(582, 2, 1),
    Name(584),
};

// Umbrex spell (chunk 150), 406 bytes; spell id at 238, order key at 219,
// target-handler bytes at 239 (table A) and 218 (table B).
constexpr RecordField kUmbrexSpellLayout[] = {
    Name(0),      Res(32, 2),   V(200, 4, 4), V(216, 1, 2), V(218, 1, 1), V(219, 1, 1), V(220, 1, 4),
    Skip(224, 2), V(226, 6, 2), V(238, 1, 1), V(239, 1, 1), V(240, 1, 1), Name(241),    V(273, 1, 2),
    V(275, 1, 1), V(276, 3, 4), Res(288),     Name(372),    V(404, 2, 1),
};

// Creature spell (chunk 160), 266 bytes; spell id at 230.
constexpr RecordField kCreatureSpellLayout[] = {
    Name(0),      Res(32, 2),   V(200, 4, 4), V(216, 7, 2), V(230, 1, 1),
    V(231, 3, 1), V(234, 1, 4), V(238, 1, 1), Skip(239, 27),
};

// Creature (chunk 170), 5449 bytes. Arrays are given as runs of their
// entries: array 1 at 3500, 2 at 3524, 3 at 3596, 4 at 3604, 5 at 3640, 6 at
// 3664, 7 at 3700 and 5345, 8 at 3708, 9 at 3910 and 5353, 10 at 3333 and
// 3319, 11 at 4731, 12 at 4899, 13 at 3906, 14 at 4133.
constexpr RecordField kCreatureLayout[] = {
    Name(0),          Res(32, 37),      Res(3140, 2),      V(3308, 1, 2),  V(3310, 2, 4),  V(3318, 1, 1),
    V(3319, 1, 2),    V(3321, 1, 4),    V(3325, 2, 2),     V(3329, 1, 4),  V(3333, 9, 2),  Name(3351),
    V(3383, 1, 4),    V(3387, 1, 1),    V(3388, 3, 1),     Skip(3391, 1),  Res(3392),      Blk(3476, 1, 24),
    V(3500, 2, 8),    V(3516, 2, 4),    Blk(3524, 3, 24),  V(3596, 4, 2),  Blk(3604, 3, 12), Blk(3640, 2, 12),
    Blk(3664, 3, 12), V(3700, 2, 4),    V(3708, 3, 8),     V(3732, 3, 4),  V(3744, 18, 4), V(3816, 2, 2),
    V(3820, 4, 4),    V(3836, 1, 4),    V(3840, 1, 2),     V(3842, 2, 1),  V(3844, 4, 2),  V(3852, 1, 2),
    V(3854, 8, 2),    V(3870, 1, 2),    V(3872, 17, 2),    V(3906, 3, 1),  V(3909, 1, 1),  V(3910, 2, 1),
    V(3912, 3, 1),    V(3915, 1, 1),    V(3916, 10, 1),    Name(3926),     V(3958, 1, 1),  Res(3959),
    V(4043, 1, 2),    V(4045, 1, 4),    Res(4049),         V(4133, 2, 1),  Res(4135),      V(4219, 1, 4),
    V(4223, 2, 2),    Res(4227, 6),     Blk(4731, 7, 12),  Res(4815),      V(4899, 48, 4), Res(5091, 3),
    V(5343, 1, 2),    V(5345, 2, 4),    V(5353, 2, 4),     Res(5361),      V(5445, 1, 4),
};

// Player record of a level (chunk 180), 205 bytes.
constexpr RecordField kPlayerLayout[] = {
    V(0, 1, 4), V(4, 1, 4), Blk(8, 1, 158), V(166, 1, 2), V(168, 1, 1), V(169, 1, 2), V(171, 1, 2), Name(173),
};

// Level variable (chunk 230): id and three values, always 16 bytes.
constexpr RecordField kVariableLayout[] = {V(0, 4, 4)};

// Object (chunk 240), 894 bytes; object id at 858.
constexpr RecordField kObjectLayout[] = {
    Name(0),      Res(32, 9),   Blk(788, 1, 24), V(812, 5, 4), V(832, 1, 1), Skip(833, 3),
    V(836, 1, 4), V(840, 9, 2), V(858, 1, 1),    V(859, 3, 1), Name(862),
};

// Effect element (chunk 250), 182 bytes; its 16-bit id at 160.
constexpr RecordField kEffectElementLayout[] = {
    Name(0), Res(32), V(116, 11, 4), V(160, 7, 2), V(174, 6, 1), V(180, 1, 2),
};

// Shot (chunk 260), 239 bytes; shot id at 190.
constexpr RecordField kShotLayout[] = {
    Name(0),      Res(32),       Blk(116, 1, 24), V(140, 8, 4), V(172, 9, 2),
    V(190, 1, 1), V(191, 10, 1), Name(201),       V(233, 1, 2), V(235, 1, 4),
};

// Effect (chunk 270), 246 bytes; its 16-bit id at 184.
constexpr RecordField kEffectLayout[] = {
    Name(0),       Res(32),        Blk(116, 1, 24), V(140, 11, 4), V(184, 9, 2),
    V(202, 8, 2),  V(218, 12, 2),  V(242, 2, 1),    Skip(244, 2),
};

// The rows stay in ascending chunk id order because CountedKinds hands out this table as it is and
// promises that order. The flag count is given on its own because it cannot be had by counting
// layout entries: the terrain layout has 61 of them but the kind has 46 flags. Only the level
// variables are marked as fixed size.
constexpr WorldDataKind kKinds[] = {
    {kChunkTerrain, kTerrainRecordSize, kTerrainFlagCount, 7, 8, false, kTerrainLayout},
    {kChunkRoom, kRoomRecordSize, kRoomFlagCount, 11, 12, false, kRoomLayout},
    {kChunkTrap, kTrapRecordSize, kTrapFlagCount, 17, 18, false, kTrapLayout},
    {kChunkDoor, kDoorRecordSize, kDoorFlagCount, 19, 20, false, kDoorLayout},
    {kChunkUmbrexSpell, kUmbrexSpellRecordSize, kUmbrexSpellFlagCount, 23, 24, false, kUmbrexSpellLayout},
    {kChunkCreatureSpell, kCreatureSpellRecordSize, kCreatureSpellFlagCount, 15, 16, false, kCreatureSpellLayout},
    {kChunkCreature, kCreatureRecordSize, kCreatureFlagCount, 13, 14, false, kCreatureLayout},
    {kChunkPlayer, kPlayerRecordSize, kPlayerFlagCount, 25, 26, false, kPlayerLayout},
    {kChunkVariables, kVariableRecordSize, kVariableFlagCount, 0, 0, true, kVariableLayout},
    {kChunkObject, kObjectRecordSize, kObjectFlagCount, 9, 10, false, kObjectLayout},
    {kChunkEffectElement, kEffectElementRecordSize, kEffectElementFlagCount, 0, 0, false, kEffectElementLayout},
    {kChunkShot, kShotRecordSize, kShotFlagCount, 21, 22, false, kShotLayout},
    {kChunkEffect, kEffectRecordSize, kEffectFlagCount, 0, 0, false, kEffectLayout},
};

} // namespace

// Returns a pointer into the constant table, which the caller must not free.
const WorldDataKind* FindCountedKind(int32_t chunkId)
{
    // A plain scan is enough for so short a table, and as the chunk ids are unique the first match
    // is the only one.
    for (const WorldDataKind& kind : kKinds)
        if (kind.chunkId == chunkId)
            return &kind;
    // Reached for chunk ids that have no row, such as the map (100) or the things (190), so
    // callers must check for null.
    return nullptr;
}

std::span<const WorldDataKind> CountedKinds() { return kKinds; }

std::span<const RecordField> CreatureRecordLayout() { return kCreatureLayout; }

// Works in place on a buffer of at least CallbackSize() bytes. The stored values must already lie
// behind the flags, because this only overwrites flags, unread runs and name ends and leaves the
// other bytes alone. Running it twice gives the same record.
void FinishCallbackRecord(const WorldDataKind& kind, uint8_t* callbackRecord)
{
    // Every flag is a little-endian 32-bit 1.
    for (int32_t i = 0; i < kind.flagCount; ++i) {
        uint8_t* flag = callbackRecord + 4 * i;
        flag[0] = 1;
        // The upper three bytes are cleared as well, since the buffer may hold anything there and
        // RecordFlag reads all four.
        flag[1] = flag[2] = flag[3] = 0;
    }
    // From here on the stored offsets of the layout apply directly; for a creature spell this is
    // byte 80, after 20 flags.
    uint8_t* values = callbackRecord + kind.FlagBytes();
    for (const RecordField& field : kind.layout) {
        // For a creature spell the unread run at 239 clears callback bytes 319 to 345, and the
        // name at 0 gets its 0 at stored byte 31. Names inside resource descriptions are not ended
        // here; ResourceDescription::At does that on its own copy.
        if (field.kind == RecordFieldKind::NotRead)
            std::memset(values + field.offset, 0, size_t(field.width) * size_t(field.count));
        else if (field.kind == RecordFieldKind::Name)
            values[field.offset + field.width - 1] = 0;
    }
}

// The order of the bytes does not matter to the sum, so two records that differ only by swapped
// bytes have equal checksums. A size of 0 gives 0.
uint32_t CallbackRecordChecksum(const uint8_t* callbackRecord, size_t size)
{
    // Even the largest record, a creature's 6457 bytes of 255, sums to 1646535, far from wrapping
    // 32 bits. The flags add their count, so a creature spell whose values are all 0 still sums to
    // 20.
    uint32_t sum = 0;
    for (size_t i = 0; i < size; ++i)
        sum += callbackRecord[i];
    return sum;
}
