#include "frontend/PackedLists.h"

#include "library/CodePage.h"

namespace {

char16_t g_packedEntryText[kPackedEntryCharacters];

// Where entry n starts, or size when the list has no entry n: the walk
// passes n entry ends and then needs a 0 before the end mark or the buffer's
// end, so that the entry found is a whole one. Unit is the character type of
// the list, end its end mark.
template <typename Unit>
size_t FindPackedEntry(int32_t n, const Unit* list, size_t size, Unit end)
{
    if (!list || n < 0)
        return size;
    size_t at = 0;
    for (int32_t passed = 0; passed < n; ++passed) {
        while (at < size && list[at] != 0 && list[at] != end)
            ++at;
        if (at >= size || list[at] == end)
            return size;
        ++at;  // past the entry's 0
    }
    size_t close = at;
    while (close < size && list[close] != 0 && list[close] != end)
        ++close;
    if (close >= size || list[close] == end)
        return size;
    return at;
}

template <typename Unit>
int32_t CountEntries(const Unit* list, size_t size, Unit end)
{
    if (!list)
        return 0;
    int32_t count = 0;
    for (size_t at = 0; at < size && list[at] != end; ++at)
        if (list[at] == 0)
            ++count;
    return count;
}

template <typename Unit>
void Unpack(Unit* list, size_t size, Unit end)
{
    if (!list)
        return;
    for (size_t at = 0; at < size && list[at] != end; ++at)
        if (list[at] == Unit(kPackedSeparator))
            list[at] = 0;
}

} // namespace

int32_t CountPackedEntries(const char* list, size_t size)
{
    return CountEntries(list, size, char(kPackedListEnd));
}

int32_t CountPackedEntriesWide(const char16_t* list, size_t size)
{
    return CountEntries(list, size, kPackedWideEnd);
}

const char16_t* GetPackedEntryWide(int32_t n, const char* list, size_t size)
{
    const size_t at = FindPackedEntry(n, list, size, char(kPackedListEnd));
    if (at >= size)
        return nullptr;
    for (char16_t& c : g_packedEntryText)
        c = 0;
    // FindPackedEntry saw the entry's 0 inside the buffer. The level lists
    // hold descriptions of up to 1024 characters: the shared buffer takes
    // the first 99 of them.
    for (size_t i = 0; i + 1 < kPackedEntryCharacters && list[at + i] != 0; ++i)
        g_packedEntryText[i] = CodePageToWide(uint8_t(list[at + i]));
    return g_packedEntryText;
}

const char16_t* GetPackedEntryPointer(int32_t n, const char16_t* list, size_t size)
{
    const size_t at = FindPackedEntry(n, list, size, kPackedWideEnd);
    return at < size ? list + at : nullptr;
}

void UnpackSeparators(char* list, size_t size)
{
    Unpack(list, size, char(kPackedListEnd));
}

void UnpackSeparatorsWide(char16_t* list, size_t size)
{
    Unpack(list, size, kPackedWideEnd);
}

void FreeWideText(char16_t*& text)
{
    delete[] text;
    text = nullptr;
}

int32_t IsAllDigits(const char16_t* text)
{
    if (!text)
        return 1;
    for (; *text != 0; ++text)
        if (*text < u'0' || *text > u'9')
            return 0;
    return 1;
}
