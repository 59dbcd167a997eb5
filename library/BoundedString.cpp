/*
 * Writes text into a buffer owned by the caller and cuts whatever does not fit. The assigning and
 * appending methods deal with empty input and leave the copying to Put. Put and Format both settle
 * the new length through SetLength, which decides where a text is cut and whether the truncation
 * flag is set.
 */
#include "library/BoundedString.h"

#include <cstring>
#include <string>

#include "library/StringHelpers.h"

namespace {

// A buffer without room for even its zero gets one byte of its own, so the
// object never writes outside what it was given.
char g_emptyBuffer[1] = {0};

} // namespace

QvBoundedString::QvBoundedString(char* buffer, size_t capacity, bool startEmpty)
    : m_buffer(buffer), m_capacity(capacity)
{
    if (!m_buffer || m_capacity == 0) {
        g_emptyBuffer[0] = 0;
        m_buffer = g_emptyBuffer;
        m_capacity = 1;
    }
    if (startEmpty) {
        SetLength(0);
        return;
    }
    size_t length = 0;
    while (length < m_capacity && m_buffer[length])
        ++length;
    // Without a zero in the buffer, length equals the capacity here, so SetLength drops the last
    // character and sets the flag: four bytes "abcd" become "abc".
    SetLength(static_cast<uint32_t>(length));
}

void QvBoundedString::SetLength(uint32_t n)
{
    if (n < m_capacity) {
        m_length = n;
        m_truncated = false;
    } else {
        m_length = static_cast<uint32_t>(m_capacity - 1);
        m_truncated = true;
    }
    m_buffer[m_length] = 0;
}

void QvBoundedString::Put(bool append, const char* source, size_t count)
{
    // A source inside this buffer is copied first: setting the length writes
    // a zero that could land in it.
    if (source >= m_buffer && source < m_buffer + m_capacity) {
        const std::string copy(source, count);
        Put(append, copy.data(), copy.size());
        return;
    }
    const uint32_t start = append ? m_length : 0;
    // With capacity 8 and "abcde" present, appending "wxyz" wants 9; SetLength gives 7 and sets
    // the flag, so fits is 2 and only "wx" is copied.
    const size_t wanted = start + count;
    SetLength(wanted > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(wanted));
    const size_t fits = m_length - start;
    std::memcpy(m_buffer + start, source, fits);
    m_buffer[m_length] = 0;
}

uint32_t QvBoundedString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const size_t needed = StringFormatV(m_buffer, m_capacity, format, args);
    va_end(args);
    SetLength(needed > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(needed));
    return m_length;
}

void QvBoundedString::AssignChar(char c)
{
    if (c == 0) {
        SetLength(0);
        return;
    }
    Put(false, &c, 1);
}

void QvBoundedString::AssignText(const char* text)
{
    if (!text || !*text) {
        SetLength(0);
        return;
    }
    Put(false, text, std::strlen(text));
}

void QvBoundedString::AssignString(const QvCharString& other)
{
    Put(false, other.Data(), other.Length());
}

void QvBoundedString::AppendText(const char* text)
{
    // Returning here also keeps the truncation flag: a Put of no characters would reach SetLength
    // with the present length and clear it.
    if (!text || !*text)
        return;
    Put(true, text, std::strlen(text));
}

void QvBoundedString::AppendChar(char c)
{
    if (c == 0)
        return;
    Put(true, &c, 1);
}

void QvBoundedString::AppendString(const QvCharString& other)
{
    if (other.Length() == 0)
        return;
    Put(true, other.Data(), other.Length());
}
