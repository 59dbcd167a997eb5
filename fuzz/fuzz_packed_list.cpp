// Fuzzes the front end's packed lists: any bytes as a narrow list and, in
// little-endian pairs, as a wide list, each in a buffer of exactly their
// size (a list without its end mark ends at the buffer's end). Every entry
// lookup answers an entry exactly when its index is below the count, a
// narrow entry comes out in at most 99 characters, a wide one ends with its
// 0 inside the buffer, the name field of each is a prefix of it, and
// unpacking the separators changes only the 1s before the end mark.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/PackedLists.h"
#include "game/gui/SaveGameList.h"

namespace {

// The entries looked up in each list: the first ones, and those about the
// count, so that a long list of short entries stays quick.
constexpr int32_t kLookedUpFirst = 64;

size_t BoundedLength(const char16_t* text, size_t limit)
{
    size_t length = 0;
    while (length < limit && text[length] != 0)
        ++length;
    return length;
}

// The name field of an entry: a prefix of it, without the code 2.
void CheckNameField(const char16_t* entry, size_t length)
{
    const std::u16string name = SaveGameList::GetNameField(entry);
    if (name.size() > length || name.size() >= kSaveListTextCharacters)
        std::abort();
    if (name.find(char16_t(kPackedFieldCode)) != std::u16string::npos)
        std::abort();
    if (std::u16string(entry, name.size()) != name)
        std::abort();
    if (name.size() < length && name.size() + 1 < kSaveListTextCharacters &&
        entry[name.size()] != char16_t(kPackedFieldCode))
        std::abort();
}

template <typename Check>
void ForLookedUp(int32_t count, Check check)
{
    for (int32_t n = -1; n <= std::min(count, kLookedUpFirst); ++n)
        check(n);
    for (int32_t n = std::max(count - 1, kLookedUpFirst + 1); n <= count + 1; ++n)
        check(n);
}

void FuzzNarrow(const uint8_t* data, size_t size)
{
    std::vector<char> list(data, data + size);
    const int32_t count = CountPackedEntries(list.data(), list.size());
    if (count < 0 || size_t(count) > size)
        std::abort();
    ForLookedUp(count, [&](int32_t n) {
        const char16_t* entry = GetPackedEntryWide(n, list.data(), list.size());
        if ((entry != nullptr) != (n >= 0 && n < count))
            std::abort();
        if (!entry)
            return;
        const size_t length = BoundedLength(entry, kPackedEntryCharacters);
        if (length >= kPackedEntryCharacters)
            std::abort();
        CheckNameField(entry, length);
    });

    // Unpacking: the 1s before the end become entry ends, nothing else moves.
    size_t end = 0;
    int32_t separators = 0;
    for (; end < size && list[end] != char(kPackedListEnd); ++end)
        separators += list[end] == char(kPackedSeparator);
    std::vector<char> unpacked = list;
    UnpackSeparators(unpacked.data(), unpacked.size());
    for (size_t i = 0; i < size; ++i) {
        const char expected = i < end && list[i] == char(kPackedSeparator) ? char(0) : list[i];
        if (unpacked[i] != expected)
            std::abort();
    }
    if (CountPackedEntries(unpacked.data(), unpacked.size()) != count + separators)
        std::abort();
}

void FuzzWide(const uint8_t* data, size_t size)
{
    std::vector<char16_t> list(size / 2);
    for (size_t i = 0; i < list.size(); ++i)
        list[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
    const int32_t count = CountPackedEntriesWide(list.data(), list.size());
    if (count < 0 || size_t(count) > list.size())
        std::abort();
    ForLookedUp(count, [&](int32_t n) {
        const char16_t* entry = GetPackedEntryPointer(n, list.data(), list.size());
        if ((entry != nullptr) != (n >= 0 && n < count))
            std::abort();
        if (!entry)
            return;
        if (entry < list.data() || entry >= list.data() + list.size())
            std::abort();
        const size_t room = size_t(list.data() + list.size() - entry);
        const size_t length = BoundedLength(entry, room);
        if (length >= room)
            std::abort();  // no 0 inside the buffer
        CheckNameField(entry, length);
        IsAllDigits(entry);
    });

    size_t end = 0;
    int32_t separators = 0;
    for (; end < list.size() && list[end] != kPackedWideEnd; ++end)
        separators += list[end] == char16_t(kPackedSeparator);
    std::vector<char16_t> unpacked = list;
    UnpackSeparatorsWide(unpacked.data(), unpacked.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const char16_t expected = i < end && list[i] == char16_t(kPackedSeparator) ? char16_t(0) : list[i];
        if (unpacked[i] != expected)
            std::abort();
    }
    if (CountPackedEntriesWide(unpacked.data(), unpacked.size()) != count + separators)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzNarrow(data, size);
    FuzzWide(data, size);
    return 0;
}
