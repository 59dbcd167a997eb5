/*
 * Counts a resource's references and answers from a local copy, since the object may be gone by
 * then.
 */
#include "library/Resource.h"

int32_t QvResource::Release()
{
    int32_t left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

int32_t QvResource::AddRef() { return ++m_refs; }
