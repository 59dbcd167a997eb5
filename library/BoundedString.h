#pragma once
// QvBoundedString: a text over a caller's fixed buffer, for building paths
// without overflowing it. It offers the growable string's assignments and
// appends, but never grows: whatever does not fit is cut, the text always
// ends in a zero inside the buffer, and Truncated() tells that something was
// cut.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "library/DynamicString.h"

class QvBoundedString {
public:
    // buffer holds capacity characters (at least 1, the terminating zero
    // included). With startEmpty the text is made empty; otherwise the
    // buffer's present text is the content, cut to capacity - 1 characters.
    QvBoundedString(char* buffer, size_t capacity, bool startEmpty);
    virtual ~QvBoundedString() = default;
    QvBoundedString(const QvBoundedString&) = delete;
    QvBoundedString& operator=(const QvBoundedString&) = delete;

    // Formats with the library's bounded formatter; a result that does not
    // fit is cut. Returns the new length.
    virtual uint32_t Format(const char* format, ...);
    // Keeps n characters when n is below the capacity (clearing the
    // truncated flag), else capacity - 1 characters (setting it); a zero is
    // written after them.
    virtual void SetLength(uint32_t n);
    // A zero character or an empty or null text makes the text empty.
    virtual void AssignChar(char c);
    virtual void AssignText(const char* text);
    virtual void AssignString(const QvCharString& other);
    // A zero character or an empty or null text leaves the text unchanged.
    virtual void AppendText(const char* text);
    virtual void AppendChar(char c);
    virtual void AppendString(const QvCharString& other);

    const char* Data() const { return m_buffer; }
    uint32_t Length() const { return m_length; }
    size_t Capacity() const { return m_capacity; }
    bool Truncated() const { return m_truncated; }

private:
    // Replaces the text with (or appends) count characters of source.
    void Put(bool append, const char* source, size_t count);

    uint32_t m_length = 0;
    char* m_buffer;
    size_t m_capacity;
    bool m_truncated = false;
};
