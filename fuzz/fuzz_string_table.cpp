// String tables with their language's converters. Input: two little-endian
// 16-bit lengths, that many bytes of "MPMU" and of "MPUM", then the "MPST"
// table (id 1091). Loading, GetText, formatting in both widths into buffers
// of several sizes, and both conversions never pass their buffers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "library/CharMap.h"
#include "library/StringTable.h"

// Cuts one input into two converters and the table that is given them, then formats rows and
// converts fixed strings. The table is built last and released first, so the converters it was
// handed outlive it. Each part is used only if its pointer is set, so one that fails to load does
// not stop the others from being tried.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    size_t wideSize = size_t(data[0] | (data[1] << 8));
    size_t mapSize = size_t(data[2] | (data[3] << 8));
    // The check above keeps size - 4 from wrapping, and two 16-bit lengths add up to at most
    // 131070. With size 10, lengths 4 and 3 are refused, since 7 > 6.
    if (wideSize + mapSize > size - 4)
        return 0;
    // Exact-size copies, so that ASan sees any read past a part.
    const std::vector<uint8_t> wideBytes(data + 4, data + 4 + wideSize);
    const std::vector<uint8_t> mapBytes(data + 4 + wideSize, data + 4 + wideSize + mapSize);
    const std::vector<uint8_t> tableBytes(data + 4 + wideSize + mapSize, data + size);

    QvWideTable* toWide = nullptr;
    QvCharMap* toNarrow = nullptr;
    QvWideTable::FromBytes(wideBytes.data(), wideBytes.size(), &toWide);
    QvCharMap::FromBytes(mapBytes.data(), mapBytes.size(), &toNarrow);
    QvStringTable* table = nullptr;
    QvStringTable::FromBytes(tableBytes.data(), tableBytes.size(), 1091, toWide, toNarrow, &table);

    // The lowest 32-bit int, written as a subtraction because 2147483648 does not fit an int.
    QvIntegerVTag number(1, -2147483647 - 1);
    QvUniStringVTag wide(2, u"w\u00E9\u8A9E");
    // The literal is split because A is a hex digit and would otherwise join the \x81 escape.
    QvMBStringVTag narrow(3, "n\xE9\x81" "A");
    const size_t sizes[] = {0, 1, 2, 3, 7, 64};
    if (table) {
        // The bound is inclusive, so the row just past the last is asked for too.
        for (uint32_t row = 0; row <= table->GetRowCount() && row < 64; ++row) {
            if (const char* text = table->GetText(row)) {
                // The volatile result keeps the scan to the terminator from being optimised away.
                volatile size_t length = std::strlen(text);
                (void)length;
                std::vector<char16_t> out(16);
                CodePageToWide(toWide, text, out.data(), out.size());
            }
            for (size_t n : sizes) {
                std::vector<char> narrowOut(n);
                QvStringTable::FormatNarrow(table, narrowOut.data(), n, row, &number, &wide, &narrow);
                // A buffer of size 0 has no room for a terminator, so only the others must hold
                // one.
                if (n && std::memchr(narrowOut.data(), 0, n) == nullptr)
                    std::abort();
                std::vector<char16_t> wideOut(n);
                // The same three tags, in reverse order.
                QvStringTable::FormatWide(table, wideOut.data(), n, row, &narrow, &wide, &number);
                bool ended = n == 0;
                for (char16_t c : wideOut)
                    ended = ended || c == 0;
                if (!ended)
                    std::abort();
            }
        }
        table->Release();
    }
    if (toNarrow) {
        for (char16_t c : {u'\0', u'A', u'\u00E9', u'\u8A9E', u'\uFFFF'})
            toNarrow->Lookup(c);
        for (size_t n : sizes) {
            std::vector<char> out(n);
            WideToCodePage(toNarrow, u"abc\u8A9E\u00E9", out.data(), n);
        }
        toNarrow->Release();
    }
    if (toWide) {
        char16_t out[8];
        CodePageToWide(toWide, "a\x81" "A\xFF\xFE", out, 8);
        toWide->Release();
    }
    return 0;
}
