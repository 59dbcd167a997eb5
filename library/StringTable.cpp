/*
 * Loads a language's string table from an "MPST" file and formats its rows. The loader at the end
 * reads the bytes and looks up the converters; FromBytes then checks header, offsets and rows
 * before it hands out a table. Formatting goes through a narrow or wide buffer sink into Run,
 * which walks one row word by word and lets the caller's tags write their values. The file's bytes
 * stay inside the table unchanged, so row positions and text pointers refer straight into them.
 */
#include "library/StringTable.h"

#include <cstring>

#include "library/ByteStream.h"
#include "library/CharMap.h"
#include "library/Log.h"
#include "library/ResourceIndex.h"
#include "library/ResourceLoaders.h"

namespace {

constexpr size_t kHeader = 12; // magic, id, row count
// The low byte of a row word. CheckRow and Run both switch over these codes and must step over the
// same bytes for each, so a new code belongs in both.
constexpr uint8_t kEnd = 0;
constexpr uint8_t kLiteral = 1;
constexpr uint8_t kTag = 2;
constexpr uint8_t kAttributeWords = 3;
constexpr uint8_t kAttribute24 = 4;
constexpr uint8_t kAttributeFirst16 = 5;
constexpr uint8_t kAttributeSecond16 = 6;

// Bytes a literal of n bytes takes with its padding to whole words.
size_t Padded(uint32_t n) { return (size_t(n) + 3) / 4 * 4; }

} // namespace

int32_t QvStringTable::FromBytes(const uint8_t* data, size_t size, uint32_t id, QvWideTable* toWide,
                                 QvCharMap* toNarrow, QvStringTable** table, const char* source)
{
    if (table)
        *table = nullptr;
    if (!table)
        return -1;
    ByteReader reader(data, size);
    char magic[4] = {};
    reader.Bytes(magic, 4);
    uint32_t storedId = reader.U32();
    uint32_t rows = reader.U32();
    if (!reader.Ok() || std::memcmp(magic, "MPST", 4) != 0) {
        LogMessage("String table %u (%s): no MPST header\n", id, ResourceSourceName(source));
        return -1;
    }
    if (storedId != id) {
        LogMessage("String table %u (%s): the file holds table %u\n", id, ResourceSourceName(source), storedId);
        return -1;
    }
    // Tested before the resize below, so a false row count cannot ask for a huge allocation. With
    // 20 bytes left after the header, 5 rows pass and 6 are refused.
    if (reader.Remaining() / 4 < rows) {
        LogMessage("String table %u (%s): %u rows announced, the file has room for %zu offsets\n", id,
                   ResourceSourceName(source), rows,
                   reader.Remaining() / 4);
        return -1;
    }
    auto* made = new QvStringTable;
    made->m_data.assign(data, data + size);
    made->m_rows.resize(rows);
    // Offsets count from the end of the header. For 2 rows in a 40-byte file the body is 28 bytes,
    // offsets 8 to 24 pass, and offset 8 is kept as file position 20. Testing offset > body first
    // keeps body - offset from wrapping.
    size_t body = size - kHeader;
    for (uint32_t row = 0; row < rows; ++row) {
        uint32_t offset = reader.U32();
        // Rows lie behind the offsets and hold at least their end word.
        if (offset < size_t(rows) * 4 || offset > body || body - offset < 4) {
            LogMessage("String table %u (%s): row %u starts at %u, outside the rows\n", id, ResourceSourceName(source), row,
                       offset);
            delete made;
            return -1;
        }
        made->m_rows[row] = kHeader + offset;
        if (!made->CheckRow(made->m_rows[row])) {
            LogMessage("String table %u (%s): row %u runs past the end of the file\n", id, ResourceSourceName(source),
                       row);
            delete made;
            return -1;
        }
    }
    // References are taken only after every row has passed, so the failure paths above delete a
    // table that holds no converter yet.
    if (toWide) {
        toWide->AddRef();
        made->m_toWide = toWide;
    }
    if (toNarrow) {
        toNarrow->AddRef();
        made->m_toNarrow = toNarrow;
    }
    *table = made;
    return 0;
}

QvStringTable::~QvStringTable()
{
    if (m_toWide)
        m_toWide->Release();
    if (m_toNarrow)
        m_toNarrow->Release();
}

// True when the row's words, literals and attribute words lie inside the
// file up to its end word, or up to an operation that formatting refuses.
bool QvStringTable::CheckRow(size_t at) const
{
    // The position never passes size, because each step is compared with the remaining bytes
    // before it is made; size - at therefore cannot wrap.
    size_t size = m_data.size();
    for (;;) {
        if (size - at < 4)
            return false;
        uint32_t word = Word(at);
        at += 4;
        uint8_t code = uint8_t(word);
        uint32_t argument = word >> 8;
        switch (code) {
        case kEnd:
            return true;
        case kLiteral:
            if (size - at < Padded(argument))
                return false;
            at += Padded(argument);
            break;
        case kAttributeWords:
            if ((size - at) / 4 < argument)
                return false;
            at += size_t(argument) * 4;
            break;
        case kTag:
        case kAttribute24:
        case kAttributeFirst16:
        case kAttributeSecond16:
            break;
        // Run stops with -1 at the same word, so what lies behind it is not read and needs no
        // check.
        default:
            return true;
        }
    }
}

// The result points into the table's own bytes and lives only as long as the table. A row holding
// just an end word gives null, not an empty text.
const char* QvStringTable::GetText(uint32_t row) const
{
    if (row >= m_rows.size())
        return nullptr;
    size_t at = m_rows[row];
    uint32_t word = Word(at);
    if (uint8_t(word) != kLiteral)
        return nullptr;
    size_t end = at + 4 + Padded(word >> 8);
    // The end word follows, so its first byte (zero) ends the text at the
    // latest.
    if (end + 4 > m_data.size() || uint8_t(Word(end)) != kEnd)
        return nullptr;
    return reinterpret_cast<const char*>(m_data.data() + at + 4);
}

// Attribute operations collect in one local object until a tag uses them; literals in between
// leave them alone. Text written before a failure stays in the sink.
int32_t QvStringTable::Run(uint32_t row, QvTextSink* sink, const QvVariableTag* const* tags) const
{
    if (row >= m_rows.size())
        return -1;
    size_t size = m_data.size();
    size_t at = m_rows[row];
    QvTagAttributes attributes;
    for (;;) {
        if (size - at < 4)
            return -1;
        uint32_t word = Word(at);
        at += 4;
        uint8_t code = uint8_t(word);
        uint32_t argument = word >> 8;
        switch (code) {
        case kEnd:
            sink->Finish();
            return 0;
        case kLiteral:
            if (size - at < Padded(argument))
                return -1;
            sink->WriteNarrow(reinterpret_cast<const char*>(m_data.data() + at), int32_t(argument));
            at += Padded(argument);
            break;
        case kTag: {
            const QvVariableTag* found = nullptr;
            // The list ends at a null pointer or at an entry without the marker, and the first tag
            // with the wanted key wins. With a null list any tag word fails.
            for (const QvVariableTag* const* tag = tags; tag && *tag; ++tag) {
                if ((*tag)->GetMarker() != QvVariableTag::kMarker)
                    break;
                if ((*tag)->GetKey() == argument) {
                    found = *tag;
                    break;
                }
            }
            if (!found || found->WriteValue(sink, attributes) < 0)
                return -1;
            // Attributes serve one tag only; without this reset the next tag would inherit them.
            attributes = QvTagAttributes();
            break;
        }
        case kAttributeWords:
            if ((size - at) / 4 < argument)
                return -1;
            attributes.data = m_data.data() + at;
            attributes.words = argument;
            at += size_t(argument) * 4;
            break;
        case kAttribute24:
            attributes.value24 = argument;
            break;
        case kAttributeFirst16:
            // The signed value fills the upper half of the word, and bits 8 to 15 are ignored:
            // 0xFFFE0005 has code 5 and stores -2.
            attributes.first16 = int16_t(word >> 16);
            break;
        case kAttributeSecond16:
            attributes.second16 = int16_t(word >> 16);
            break;
        default:
            return -1;
        }
    }
}

int32_t QvStringTable::FormatNarrowList(const QvStringTable* table, char* buffer, size_t size, uint32_t row,
                                        const QvVariableTag* const* tags)
{
    QvCharBufferSink sink(buffer, size, table ? table->m_toNarrow : nullptr);
    int32_t answer = table ? table->Run(row, &sink, tags) : -1;
    // Run finishes the sink only at an end word, so this call closes the text after a failure or
    // without a table. After a success it is a second Finish, which the sink must accept.
    sink.Finish();
    return answer;
}

int32_t QvStringTable::FormatWideList(const QvStringTable* table, char16_t* buffer, size_t size, uint32_t row,
                                      const QvVariableTag* const* tags)
{
    QvWideBufferSink sink(buffer, size, table ? table->m_toWide : nullptr);
    int32_t answer = table ? table->Run(row, &sink, tags) : -1;
    sink.Finish();
    return answer;
}

// ---------------------------------------------------------------------------
// Loader of kind 3


namespace {

// The language's converters, when the index already holds them.
template <typename T>
T* LoadedConverter(QvResourceIndex* index, uint32_t id, uint16_t kind)
{
    QvResource* object;
    if (!index || index->GetLoadedResourceById(id, kind, &object) != 0)
        return nullptr;
    // A successful lookup brings a reference. It passes to the caller with the converter, or is
    // given back here when the object has another type.
    T* converter = dynamic_cast<T*>(object);
    if (!converter)
        object->Release();
    return converter;
}

class StringTableLoader : public QvResourceLoader {
public:
    int32_t Load(FileSystem::QvFile* file, QvResource** object, uint32_t id, QvResourceIndex* index) override
    {
        *object = nullptr;
        const std::string source = ResourceEntryPath(index, id);
        std::vector<uint8_t> bytes;
        if (ReadResourceBytes(file, "String table", source.c_str(), bytes) != 0)
            return -1;
        QvWideTable* toWide = LoadedConverter<QvWideTable>(index, 1, kResourceWideTable);
        QvCharMap* toNarrow = LoadedConverter<QvCharMap>(index, 2, kResourceCharMap);
        QvStringTable* table;
        int32_t answer = QvStringTable::FromBytes(bytes.data(), bytes.size(), id, toWide, toNarrow, &table,
                                                  source.c_str());
        // FromBytes takes references of its own on success, so those from the lookup are dropped
        // whatever the answer was.
        if (toWide)
            toWide->Release();
        if (toNarrow)
            toNarrow->Release();
        if (answer != 0)
            return -1;
        *object = table;
        return 0;
    }
};

} // namespace

QvResourceLoader* GetStringTableLoader()
{
    // One loader without fields serves all callers, who must not delete it.
    static StringTableLoader loader;
    return &loader;
}
