/*
 * Counts references atomically, so that just one Release sees zero and deletes the object.
 */
#include "library/RefCounted.h"

int32_t QvRefCounted::Release()
{
    const int32_t left = --m_references;
    if (left == 0) {
        delete this;
        return 0;
    }
    return left;
}

int32_t QvRefCounted::AddRef()
{
    return ++m_references;
}
