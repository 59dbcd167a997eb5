/*
 * Holds the bulk copies and fixed-size text fields of the byte reader and writer.
 */
#include "library/ByteStream.h"

#include <cstring>

bool ByteReader::Bytes(void* out, size_t count)
{
    if (count > Remaining()) {
        if (out && count)
            std::memset(out, 0, count);
        Fail();
        return false;
    }
    if (count)
        std::memcpy(out, m_data + m_pos, count);
    m_pos += count;
    return true;
}

std::string ByteReader::FixedString(size_t count)
{
    if (count > Remaining()) {
        Fail();
        return {};
    }
    const char* begin = reinterpret_cast<const char*>(m_data + m_pos);
    size_t len = 0;
    while (len < count && begin[len] != 0)
        ++len;
    // The whole field is consumed, not just its text: "ab" in an 8-byte field still moves the
    // position by 8, to the start of the next field.
    m_pos += count;
    return std::string(begin, len);
}

void ByteWriter::FixedString(const std::string& text, size_t count)
{
    size_t n = text.size() < count ? text.size() : count;
    Bytes(text.data(), n);
    Zeros(count - n);
}
