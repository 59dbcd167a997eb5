#pragma once
// Output sinks and variable tags of the string-table formatter.
//
// A sink writes into a caller's buffer of one width and never past its last
// element, which stays for the terminating zero. Text of the other width
// goes through the sink's conversion resource; a sink without one writes no
// text of the other width. Once something did not fit, the sink writes
// nothing more, so a cut text is never followed by later pieces.
#include <cstddef>
#include <cstdint>

class QvCharMap;
class QvWideTable;

class QvTextSink {
public:
    virtual ~QvTextSink() = default;
    // Writes the terminating zero at the write position and releases the
    // converter; a second call does nothing.
    virtual void Finish() = 0;
    // One multi-byte code (first byte low, second byte high or 0).
    virtual void PutCode(uint16_t code) = 0;
    // Multi-byte text: n bytes, or up to the zero byte when n is -1 (a zero
    // byte ends it in either case).
    virtual void WriteNarrow(const char* text, int32_t n) = 0;
    virtual void PutWide(char16_t character) = 0;
    // Wide text: n characters, or up to the zero when n is -1.
    virtual void WriteWide(const char16_t* text, int32_t n) = 0;
};

// A narrow buffer of size bytes; converter: the wide to multi-byte map.
class QvCharBufferSink : public QvTextSink {
public:
    QvCharBufferSink(char* buffer, size_t size, QvCharMap* map);
    ~QvCharBufferSink() override { Finish(); }
    void Finish() override;
    void PutCode(uint16_t code) override;
    void WriteNarrow(const char* text, int32_t n) override;
    void PutWide(char16_t character) override;
    void WriteWide(const char16_t* text, int32_t n) override;

private:
    char* m_position;
    char* m_end; // the last element, kept for the zero
    QvCharMap* m_map;
    bool m_full = false;
    bool m_finished = false;
};

// A wide buffer of size characters; converter: the multi-byte to wide table.
class QvWideBufferSink : public QvTextSink {
public:
    QvWideBufferSink(char16_t* buffer, size_t size, QvWideTable* table);
    ~QvWideBufferSink() override { Finish(); }
    void Finish() override;
    void PutCode(uint16_t code) override;
    void WriteNarrow(const char* text, int32_t n) override;
    void PutWide(char16_t character) override;
    void WriteWide(const char16_t* text, int32_t n) override;

private:
    char16_t* m_position;
    char16_t* m_end;
    QvWideTable* m_table;
    bool m_full = false;
    bool m_finished = false;
};

// The attributes a row may give the tag that follows them. None of the
// three tag kinds uses them.
struct QvTagAttributes {
    const uint8_t* data = nullptr; // attribute words (little-endian), or none
    uint32_t words = 0;
    int16_t first16 = -1;
    int16_t second16 = 0;
    uint32_t value24 = 0;
};

// A value that a string-table row inserts by key. The marker identifies a
// tag in the caller's list; a pointer without it ends the search.
class QvVariableTag {
public:
    static constexpr uint32_t kMarker = 0x5641524D;
    explicit QvVariableTag(uint32_t key) : m_key(key) {}
    virtual ~QvVariableTag() = default;
    // Writes the value through the sink: 0, or negative on failure.
    virtual int32_t WriteValue(QvTextSink* sink, const QvTagAttributes& attributes) const = 0;
    uint32_t GetMarker() const { return m_marker; }
    uint32_t GetKey() const { return m_key; }

protected:
    uint32_t m_marker = kMarker;
    uint32_t m_key;
};

// A signed integer, written as wide "%d".
class QvIntegerVTag : public QvVariableTag {
public:
    QvIntegerVTag(uint32_t key, int32_t value) : QvVariableTag(key), m_value(value) {}
    int32_t WriteValue(QvTextSink* sink, const QvTagAttributes& attributes) const override;
    int32_t m_value;
};

// A zero-terminated wide text (none writes nothing).
class QvUniStringVTag : public QvVariableTag {
public:
    QvUniStringVTag(uint32_t key, const char16_t* value) : QvVariableTag(key), m_value(value) {}
    int32_t WriteValue(QvTextSink* sink, const QvTagAttributes& attributes) const override;
    const char16_t* m_value;
};

// A zero-terminated multi-byte text (none writes nothing).
class QvMBStringVTag : public QvVariableTag {
public:
    QvMBStringVTag(uint32_t key, const char* value) : QvVariableTag(key), m_value(value) {}
    int32_t WriteValue(QvTextSink* sink, const QvTagAttributes& attributes) const override;
    const char* m_value;
};
