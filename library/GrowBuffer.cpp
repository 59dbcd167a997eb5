/*
 * Manages one owned byte block through MemAlloc and MemFree; growing frees the old block first, so
 * pointers from Data become invalid.
 */
#include "library/GrowBuffer.h"

#include "library/MemAlloc.h"

QvGrowBuffer::~QvGrowBuffer()
{
    MemFree(m_data);
}

bool QvGrowBuffer::Resize(size_t n)
{
    if (m_capacity < n) {
        MemFree(m_data);
        m_data = static_cast<uint8_t*>(MemAlloc(n));
        if (!m_data) {
            m_capacity = 0;
            m_size = 0;
            return false;
        }
        m_capacity = n;
    }
    m_size = n;
    return true;
}
