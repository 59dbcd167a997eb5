#pragma once
// The 16-bit level name checksums by which machines in a lobby name a map
// to each other: a CRC-16 (polynomial 0x1021, initial value 0, most
// significant bit first, no final inversion) over the low byte of each
// character of the name, so names that differ only in the high bytes of
// their characters share a checksum. A checksum is resolved to the first
// catalogue entry with that checksum and the same length.
//
// Catalogue entries are any type with a zero-terminated wide array Name and
// a 16-bit NameCrc.
#include <cstddef>
#include <cstdint>
#include <iterator>

// The text shown for a checksum that names no map, cut to this many
// characters.
inline constexpr uint32_t kUnknownLevelNameText = 3078;
inline constexpr size_t kUnknownLevelNameChars = 50;

// The checksum of the first length characters of name.
uint16_t LevelNameCrc(const char16_t* name, size_t length);
// Characters before the terminator, at most capacity.
size_t LevelNameLength(const char16_t* name, size_t capacity);
// Copies at most length characters of name into out (count characters,
// terminator included); always terminated when count > 0.
void CopyLevelName(const char16_t* name, size_t length, char16_t* out, size_t count);
// The text of kUnknownLevelNameText, at most kUnknownLevelNameChars
// characters (empty when the text table lacks it), into out.
void CopyUnknownLevelName(char16_t* out, size_t count);

// Fills NameCrc of every entry.
template <class Entry>
void ComputeLevelNameCrcs(Entry* entries, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        Entry& entry = entries[i];
        entry.NameCrc = LevelNameCrc(entry.Name, LevelNameLength(entry.Name, std::size(entry.Name)));
    }
}

// Copies into out (count characters, terminator included) the Name of the
// first entry whose NameCrc is crc and whose Name has exactly length
// characters: 1. Otherwise the unknown level's text: 0.
template <class Entry>
int32_t FindLevelNameByCrc(const Entry* entries, size_t entryCount, uint16_t crc, size_t length, char16_t* out,
                           size_t count)
{
    for (size_t i = 0; i < entryCount; ++i) {
        const Entry& entry = entries[i];
        if (entry.NameCrc == crc && LevelNameLength(entry.Name, std::size(entry.Name)) == length) {
            CopyLevelName(entry.Name, length, out, count);
            return 1;
        }
    }
    CopyUnknownLevelName(out, count);
    return 0;
}
