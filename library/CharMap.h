#pragma once
// The two character conversion resources of a language:
// - QvWideTable ("MPMU", resource kind 0, id 1): multi-byte text to wide
//   characters;
// - QvCharMap ("MPUM", resource kind 1, id 2): wide characters to
//   multi-byte codes.
// A multi-byte code keeps its first byte in the low 8 bits and its second
// byte, when there is one, in the high 8 bits.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "library/Resource.h"

class QvWideTable : public QvResource {
public:
    // Reads a whole "MPMU" file: the 8-byte header (magic, the lead mark a,
    // an unused byte, the 16-bit end code E) and the table of 16-bit wide
    // characters, which must hold every index below the end code. 0 and the
    // new table (one reference), or -1 and one log line naming source (the
    // file's path, or null).
    static int32_t FromBytes(const uint8_t* data, size_t size, QvWideTable** table, const char* source = nullptr);

    // The lead value L: bytes 1 to L are single-byte characters, bytes
    // above L lead a two-byte character. Font faces hold the language's
    // table (resource 1) and decode their texts with this value.
    uint8_t GetLeadValue() const { return m_lead; }
    bool IsLeadByte(uint8_t byte) const { return byte != 0 && uint8_t(byte - 1) >= m_lead; }
    // Number of table entries; an index at or above it converts to 0.
    uint32_t GetEntryCount() const { return uint32_t(m_table.size()); }

    // The wide character of a multi-byte code; 0 when the table has none.
    char16_t Decode(uint16_t code) const;
    // Decodes the character at the start of text, looking at no more than
    // available bytes (a zero byte ends the text). Answers the bytes taken:
    // 0 at the end of the text or for a lead byte without its second byte.
    size_t DecodeNext(const char* text, size_t available, char16_t* character) const;

private:
    QvWideTable() = default;
    uint8_t m_lead = 0;
    std::vector<char16_t> m_table;
};

class QvCharMap : public QvResource {
public:
    // Reads a whole "MPUM" file: the magic, then a tree of range nodes of
    // 16-bit words (first code, byte distance to the node of lower codes,
    // last code, byte distance to the node of higher codes, then one
    // multi-byte code per wide code from first to last). Distances count
    // forward from the node; 0 means none. Every node that the first one
    // reaches must lie whole inside the file and have first <= last. 0 and
    // the new map (one reference), or -1 and one log line naming source.
    static int32_t FromBytes(const uint8_t* data, size_t size, QvCharMap** map, const char* source = nullptr);

    // The multi-byte code of a wide character; 0 when no node covers it.
    uint16_t Lookup(char16_t character) const;

private:
    QvCharMap() = default;
    uint16_t Word(size_t offset) const { return uint16_t(m_data[offset] | (m_data[offset + 1] << 8)); }
    std::vector<uint8_t> m_data; // the whole file
};

// Multi-byte text to wide: decodes text character by character into a
// buffer of n wide characters; text that does not fit is cut, and the buffer
// always ends with a zero. Characters the table has no entry for are left
// out. 0, or -1 for a null table, text or buffer or n of 0.
int32_t CodePageToWide(const QvWideTable* table, const char* text, char16_t* buffer, size_t n);

// Wide text to multi-byte: converts until the text ends or size - 2 bytes are
// used; each character needs one byte of room for its first code byte, and
// its second code byte is written only while one more byte of room is left.
// The buffer always ends with a zero byte (a size of 1 gives an empty text);
// a text that does not fit is cut and still answers 0. Characters the map
// lacks are left out. -1 for a null map, text or buffer or a size of 0.
int32_t WideToCodePage(const QvCharMap* map, const char16_t* text, char* buffer, size_t size);
