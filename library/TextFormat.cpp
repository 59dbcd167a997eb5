/*
 * Two sinks append text to a fixed buffer, and the tags write their values through whichever sink
 * they are given. Text of the buffer's own width is copied directly, while the other width passes
 * through the converter, on which the sink holds a reference from construction until Finish.
 * Writes place no terminating zero, so Finish, or the destructor that calls it, must run before
 * the buffer is read as a string.
 */
#include "library/TextFormat.h"

#include "library/CharMap.h"
#include "library/StringHelpers.h"

// ---------------------------------------------------------------------------
// Narrow sink

QvCharBufferSink::QvCharBufferSink(char* buffer, size_t size, QvCharMap* map)
    : m_position(buffer), m_end(buffer && size ? buffer + size - 1 : nullptr), m_map(map)
{
    // A null buffer or a size of 0 leaves both pointers null, which makes the writes and Finish
    // leave the buffer alone.
    if (!m_end)
        m_position = nullptr;
    if (m_map)
        m_map->AddRef();
}

void QvCharBufferSink::Finish()
{
    if (m_finished)
        return;
    m_finished = true;
    // Writes stop at m_end at the latest, so there is room for the zero even after a cut.
    if (m_position)
        *m_position = 0;
    if (m_map) {
        m_map->Release();
        m_map = nullptr;
    }
}

void QvCharBufferSink::PutCode(uint16_t code)
{
    uint8_t first = uint8_t(code);
    uint8_t second = uint8_t(code >> 8);
    if (m_finished || m_full || !m_position || first == 0)
        return;
    // With one byte free, a two-byte code sets m_full, and a one-byte code after it is dropped
    // too, though it would fit.
    size_t needed = second ? 2 : 1;
    // A two-byte code goes in whole or not at all.
    if (size_t(m_end - m_position) < needed) {
        m_full = true;
        return;
    }
    *m_position++ = char(first);
    if (second)
        *m_position++ = char(second);
}

void QvCharBufferSink::WriteNarrow(const char* text, int32_t n)
{
    if (m_finished || !text || !m_position)
        return;
    for (int32_t i = 0; (n < 0 || i < n) && text[i] != 0; ++i) {
        // Tested only when another byte is waiting: with size 4, "abc" fills the buffer without
        // setting m_full, while "abcd" sets it at the "d".
        if (m_full || m_position == m_end) {
            m_full = true;
            return;
        }
        *m_position++ = text[i];
    }
}

void QvCharBufferSink::PutWide(char16_t character)
{
    if (m_map)
        PutCode(m_map->Lookup(character));
}

void QvCharBufferSink::WriteWide(const char16_t* text, int32_t n)
{
    if (!m_map || !text)
        return;
    for (int32_t i = 0; (n < 0 || i < n) && text[i] != 0; ++i)
        PutCode(m_map->Lookup(text[i]));
}

// ---------------------------------------------------------------------------
// Wide sink

QvWideBufferSink::QvWideBufferSink(char16_t* buffer, size_t size, QvWideTable* table)
    : m_position(buffer), m_end(buffer && size ? buffer + size - 1 : nullptr), m_table(table)
{
    if (!m_end)
        m_position = nullptr;
    if (m_table)
        m_table->AddRef();
}

void QvWideBufferSink::Finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_position)
        *m_position = 0;
    if (m_table) {
        m_table->Release();
        m_table = nullptr;
    }
}

void QvWideBufferSink::PutCode(uint16_t code)
{
    if (m_table)
        PutWide(m_table->Decode(code));
}

void QvWideBufferSink::WriteNarrow(const char* text, int32_t n)
{
    if (!m_table || !text)
        return;
    // A negative n becomes the largest size, so only DecodeNext answering 0 ends the loop.
    size_t available = n < 0 ? SIZE_MAX : size_t(n);
    size_t at = 0;
    while (at < available) {
        char16_t c;
        size_t taken = m_table->DecodeNext(text + at, available - at, &c);
        if (taken == 0)
            return;
        // Advancing by the bytes taken steps over one-byte and longer codes alike, even when
        // PutWide then drops the character.
        at += taken;
        PutWide(c);
    }
}

void QvWideBufferSink::PutWide(char16_t character)
{
    // A character without a conversion would end the text early.
    if (m_finished || m_full || !m_position || character == 0)
        return;
    if (m_position == m_end) {
        m_full = true;
        return;
    }
    *m_position++ = character;
}

void QvWideBufferSink::WriteWide(const char16_t* text, int32_t n)
{
    if (!text)
        return;
    for (int32_t i = 0; (n < 0 || i < n) && text[i] != 0; ++i)
        PutWide(text[i]);
}

// ---------------------------------------------------------------------------
// Tags

int32_t QvIntegerVTag::WriteValue(QvTextSink* sink, const QvTagAttributes&) const
{
    // "-2147483648" is the longest; 17 characters and the zero leave room.
    char16_t text[18];
    StringFormat(text, 18, u"%d", m_value);
    sink->WriteWide(text, -1);
    return 0;
}

int32_t QvUniStringVTag::WriteValue(QvTextSink* sink, const QvTagAttributes&) const
{
    // A null value leaves the sink untouched and still counts as success.
    if (m_value)
        sink->WriteWide(m_value, -1);
    return 0;
}

int32_t QvMBStringVTag::WriteValue(QvTextSink* sink, const QvTagAttributes&) const
{
    if (m_value)
        sink->WriteNarrow(m_value, -1);
    return 0;
}
