/*
 * Converts text between a multi-byte code page and 16-bit characters, using one table for each
 * direction. The loaders read a resource's bytes and hand them to the matching FromBytes, which
 * checks the layout and passes out an object only on success. CodePageToWide then steps through a
 * text with DecodeNext and Decode, while WideToCodePage asks Lookup for the code of each
 * character. In both directions a code keeps its first byte in the low half and its second byte in
 * the high half.
 */
#include "library/CharMap.h"

#include <cstring>

#include "library/ByteStream.h"
#include "library/Log.h"
#include "library/ResourceIndex.h"
#include "library/ResourceLoaders.h"

// ---------------------------------------------------------------------------
// "MPMU": multi-byte to wide

int32_t QvWideTable::FromBytes(const uint8_t* data, size_t size, QvWideTable** table, const char* source)
{
    if (table)
        *table = nullptr;
    if (!table)
        return -1;
    ByteReader reader(data, size);
    char magic[4] = {};
    reader.Bytes(magic, 4);
    uint8_t mark = reader.U8();
    reader.U8();
    uint16_t end = reader.U16();
    // One check is enough for all the header reads, because the reader's failure flag stays set.
    if (!reader.Ok() || std::memcmp(magic, "MPMU", 4) != 0) {
        LogMessage("Character table %s: no MPMU header\n", ResourceSourceName(source));
        return -1;
    }
    // The header stores the complement: a mark of 0x7F gives a lead value of 128.
    uint8_t lead = uint8_t(~mark);
    // The end code's own index is the count: codes below it have entries.
    int32_t endLow = end & 0xFF;
    int32_t endHigh = end >> 8;
    // The same numbering as in Decode. With lead 128 and end code 0x0181 (first byte 129, second
    // byte 1) the count is 255 * 128 + 1 - 254 * 128 - 1 = 128. A low byte of 0 wraps to 255, as
    // if the first byte were 256, so a table can run through first byte 255.
    int32_t count = 255 * ((endLow - 1) & 0xFF) + endHigh - 254 * int32_t(lead) - 1;
    if (count < 0) {
        LogMessage("Character table %s: end code %u lies below the lead value %u\n", ResourceSourceName(source),
                   unsigned(end), unsigned(lead));
        return -1;
    }
    // Checked before the table is sized, so the count is never larger than the data behind it.
    if (reader.Remaining() / 2 < size_t(count)) {
        LogMessage("Character table %s: %d entries announced, %zu present\n", ResourceSourceName(source), count,
                   reader.Remaining() / 2);
        return -1;
    }
    auto* made = new QvWideTable;
    made->m_lead = lead;
    made->m_table.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        made->m_table[size_t(i)] = char16_t(reader.U16());
    *table = made;
    return 0;
}

// Single bytes start at index 0 for byte 1, and each lead byte covers 255 second bytes, 1 to 255,
// as zero ends a text. With m_lead 128, byte 128 as a single gives index 127 and the pair 129, 1
// gives 255 * 129 + 1 - 254 * 128 - 256 = 128, the next one. A code beyond the table gives 0.
char16_t QvWideTable::Decode(uint16_t code) const
{
    uint8_t first = uint8_t(code);
    uint8_t second = uint8_t(code >> 8);
    if (first == 0)
        return 0;
    uint16_t index;
    if (!IsLeadByte(first))
        index = uint16_t(first - 1);
    else
        index = uint16_t(255 * first + second - 254 * m_lead - 256);
    return index < m_table.size() ? m_table[index] : char16_t(0);
}

// Returns the number of bytes taken. 0 means that the text has ended or breaks off inside a pair;
// a zero character with a non-zero return means a code that maps to nothing, which the caller can
// step over.
size_t QvWideTable::DecodeNext(const char* text, size_t available, char16_t* character) const
{
    *character = 0;
    if (!text || available == 0 || text[0] == 0)
        return 0;
    uint8_t first = uint8_t(text[0]);
    if (!IsLeadByte(first)) {
        *character = Decode(first);
        return 1;
    }
    if (available < 2 || text[1] == 0)
        return 0; // a lead byte cut from its second byte
    *character = Decode(uint16_t(first | (uint8_t(text[1]) << 8)));
    return 2;
}

int32_t CodePageToWide(const QvWideTable* table, const char* text, char16_t* buffer, size_t n)
{
    if (!buffer || n == 0)
        return -1;
    buffer[0] = 0;
    if (!table || !text)
        return -1;
    size_t out = 0;
    size_t length = std::strlen(text);
    size_t at = 0;
    // One place is kept for the closing zero, so n = 4 holds three characters. A longer text is
    // cut, and the result is still 0.
    while (out + 1 < n) {
        char16_t c;
        size_t taken = table->DecodeNext(text + at, length - at, &c);
        if (taken == 0)
            break;
        at += taken;
        if (c != 0)
            buffer[out++] = c;
    }
    buffer[out] = 0;
    return 0;
}

// ---------------------------------------------------------------------------
// "MPUM": wide to multi-byte

namespace {
constexpr size_t kNodeHeader = 8; // first, lower, last, higher: four 16-bit words
}

// The map is a binary tree of character ranges: after its four header words a node holds one code
// for each character from first to last. Checking the whole tree here is what lets Lookup follow
// it without meeting a bad node.
int32_t QvCharMap::FromBytes(const uint8_t* data, size_t size, QvCharMap** map, const char* source)
{
    if (map)
        *map = nullptr;
    if (!map)
        return -1;
    if (!data || size < 4 || std::memcmp(data, "MPUM", 4) != 0) {
        LogMessage("Character map %s: no MPUM header\n", ResourceSourceName(source));
        return -1;
    }
    // Reads without a bounds check, so a node's header must be known to fit before this is called
    // on it.
    auto word = [&](size_t offset) { return uint16_t(data[offset] | (data[offset + 1] << 8)); };
    // Every node reachable from the first one is checked once. Distances are
    // forward, so the walk ends; the visited marks keep a tree whose
    // branches share nodes from being walked once per path.
    std::vector<bool> visited(size, false);
    // The first node follows the four signature bytes.
    std::vector<size_t> pending{4};
    while (!pending.empty()) {
        size_t node = pending.back();
        pending.pop_back();
        // The first test keeps size - node from wrapping below zero.
        if (node >= size || size - node < kNodeHeader) {
            LogMessage("Character map %s: node at %zu lies outside the %zu-byte map\n", ResourceSourceName(source), node,
                       size);
            return -1;
        }
        if (visited[node])
            continue;
        visited[node] = true;
        uint16_t first = word(node);
        uint16_t lower = word(node + 2);
        uint16_t last = word(node + 4);
        uint16_t higher = word(node + 6);
        if (first > last) {
            LogMessage("Character map %s: node at %zu runs from %u down to %u\n", ResourceSourceName(source), node,
                       unsigned(first), unsigned(last));
            return -1;
        }
        // Counted in size_t because a range of 0 to 65535 holds 65536 codes, one more than 16 bits
        // can tell.
        size_t codes = size_t(last - first) + 1;
        if ((size - node - kNodeHeader) / 2 < codes) {
            LogMessage("Character map %s: node at %zu holds %zu codes past the end of the map\n", ResourceSourceName(source),
                       node, codes);
            return -1;
        }
        // Distances count from the start of this node, and 0 means that there is no branch.
        if (lower)
            pending.push_back(node + lower);
        if (higher)
            pending.push_back(node + higher);
    }
    auto* made = new QvCharMap;
    // The map keeps its own copy, signature included, so offsets stay the same as in the source
    // bytes, which the caller may then release.
    made->m_data.assign(data, data + size);
    *map = made;
    return 0;
}

uint16_t QvCharMap::Lookup(char16_t character) const
{
    size_t node = 4;
    // Checked when loaded: each node lies inside the map and each step goes
    // forward, so the walk ends.
    for (;;) {
        if (node >= m_data.size() || m_data.size() - node < kNodeHeader)
            return 0;
        uint16_t first = Word(node);
        uint16_t last = Word(node + 4);
        uint16_t step;
        if (character < first)
            step = Word(node + 2);
        else if (character > last)
            step = Word(node + 6);
        else {
            // For a node at 4 with first 0x41, character 0x42 has its code at 4 + 8 + 2 = 14.
            size_t at = node + kNodeHeader + 2 * size_t(character - first);
            return at + 2 <= m_data.size() ? Word(at) : 0;
        }
        if (step == 0)
            return 0;
        node += step;
    }
}

int32_t WideToCodePage(const QvCharMap* map, const char16_t* text, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return -1;
    // Done before the other arguments are checked, so a failed call still leaves an empty text.
    buffer[0] = 0;
    if (!map || !text)
        return -1;
    // The text may use size - 2 bytes; below 2 there is room for the zero only.
    size_t room = size >= 2 ? size - 2 : 0;
    size_t used = 0;
    for (const char16_t* c = text; *c && used < room; ++c) {
        uint16_t code = map->Lookup(*c);
        // Such a character is left out of the result, and the conversion goes on with the next
        // one.
        if ((code & 0xFF) == 0)
            continue; // no code, or one whose first byte would end the text
        buffer[used++] = char(uint8_t(code));
        if ((code >> 8) && used < room)
            buffer[used++] = char(uint8_t(code >> 8));
    }
    buffer[used] = 0;
    return 0;
}

// ---------------------------------------------------------------------------
// Loaders of kinds 0 and 1


namespace {

class WideTableLoader : public QvResourceLoader {
public:
    // The object pointer stays null unless both reading and parsing succeed; the entry's path
    // serves only to name the source in messages.
    int32_t Load(FileSystem::QvFile* file, QvResource** object, uint32_t id, QvResourceIndex* index) override
    {
        *object = nullptr;
        const std::string source = ResourceEntryPath(index, id);
        std::vector<uint8_t> bytes;
        if (ReadResourceBytes(file, "Character table", source.c_str(), bytes) != 0)
            return -1;
        QvWideTable* table;
        if (QvWideTable::FromBytes(bytes.data(), bytes.size(), &table, source.c_str()) != 0)
            return -1;
        *object = table;
        return 0;
    }
};

class CharMapLoader : public QvResourceLoader {
public:
    int32_t Load(FileSystem::QvFile* file, QvResource** object, uint32_t id, QvResourceIndex* index) override
    {
        *object = nullptr;
        const std::string source = ResourceEntryPath(index, id);
        std::vector<uint8_t> bytes;
        if (ReadResourceBytes(file, "Character map", source.c_str(), bytes) != 0)
            return -1;
        QvCharMap* map;
        if (QvCharMap::FromBytes(bytes.data(), bytes.size(), &map, source.c_str()) != 0)
            return -1;
        *object = map;
        return 0;
    }
};

} // namespace

// Each call returns the same static loader, so the caller must not delete it.
QvResourceLoader* GetWideTableLoader()
{
    static WideTableLoader loader;
    return &loader;
}

QvResourceLoader* GetCharMapLoader()
{
    static CharMapLoader loader;
    return &loader;
}
