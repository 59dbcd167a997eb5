#pragma once
// String tables ("MPST", resource kind 3): the user-visible texts of a
// language in multi-byte form. A row is a small program of 32-bit words
// (code in the low 8 bits, argument in the upper 24): end (0), literal text
// (1), variable tag by key (2) and tag attributes (3 to 6). The formatter
// runs a row into a narrow or wide buffer with the caller's tags.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "library/Resource.h"
#include "library/TextFormat.h"

class QvCharMap;
class QvWideTable;

class QvStringTable : public QvResource {
public:
    // Reads a whole "MPST" file (magic, id, row count R, R row offsets from
    // file offset 12, rows). The id must be the expected one; the offsets
    // must point at rows behind the offset table, and every row must run to
    // an end word (or to an operation code that formatting refuses) with its
    // literals and attribute words inside the file. The table takes a
    // reference to each converter given (either may be none). 0 and the new
    // table (one reference), or -1 and one log line naming source (the
    // file's path, or null).
    static int32_t FromBytes(const uint8_t* data, size_t size, uint32_t id, QvWideTable* toWide,
                             QvCharMap* toNarrow, QvStringTable** table, const char* source = nullptr);

    uint32_t GetRowCount() const { return uint32_t(m_rows.size()); }

    // The text of a plain-text row (a literal directly followed by the end
    // word), zero-terminated; null for a row out of range or not plain.
    const char* GetText(uint32_t row) const;

    // Runs a row into buffer (size in bytes, or in wide characters) with the
    // given tags, ended by a null pointer or the end of the list. 0, or -1
    // for a row out of range, an unknown operation, a missing tag or a tag
    // that fails; the buffer then keeps what was written, zero-terminated.
    // A table formats without conversion when it was loaded before its
    // language's converters.
    template <typename... Tags>
    static int32_t FormatNarrow(const QvStringTable* table, char* buffer, size_t size, uint32_t row, Tags... tags)
    {
        const QvVariableTag* list[] = {tags..., nullptr};
        return FormatNarrowList(table, buffer, size, row, list);
    }
    template <typename... Tags>
    static int32_t FormatWide(const QvStringTable* table, char16_t* buffer, size_t size, uint32_t row, Tags... tags)
    {
        const QvVariableTag* list[] = {tags..., nullptr};
        return FormatWideList(table, buffer, size, row, list);
    }
    // The same with the tags as a null-terminated array.
    static int32_t FormatNarrowList(const QvStringTable* table, char* buffer, size_t size, uint32_t row,
                                    const QvVariableTag* const* tags);
    static int32_t FormatWideList(const QvStringTable* table, char16_t* buffer, size_t size, uint32_t row,
                                  const QvVariableTag* const* tags);

    QvWideTable* GetWideTable() const { return m_toWide; }
    QvCharMap* GetCharMap() const { return m_toNarrow; }

private:
    QvStringTable() = default;
    ~QvStringTable() override;
    int32_t Run(uint32_t row, QvTextSink* sink, const QvVariableTag* const* tags) const;
    bool CheckRow(size_t start) const;
    uint32_t Word(size_t offset) const
    {
        return uint32_t(m_data[offset]) | (uint32_t(m_data[offset + 1]) << 8) | (uint32_t(m_data[offset + 2]) << 16) |
               (uint32_t(m_data[offset + 3]) << 24);
    }

    std::vector<uint8_t> m_data;  // the whole file
    std::vector<size_t> m_rows;   // each row's file offset
    QvWideTable* m_toWide = nullptr;
    QvCharMap* m_toNarrow = nullptr;
};
