/*
 * Copies text character by character into a caller's buffer, cutting what does not fit and still
 * answering 1, and finds the file name within a path.
 */
#include "library/TextConvert.h"

#include "library/CodePage.h"

int WideToNarrow(const char16_t* text, char* buffer, int n)
{
    if (!text || !buffer || n < 1) return 0;
    // One byte per character, so the first n - 1 characters always fit.
    int i = 0;
    for (; i < n - 1 && text[i] != 0; ++i) buffer[i] = WideToCodePageOrDefault(text[i]);
    buffer[i] = 0;
    return 1;
}

int NarrowToWide(const char* text, char16_t* buffer, int n)
{
    if (!text || !buffer || n < 1) return 0;
    int i = 0;
    // Without the cast, bytes from 128 up would be negative where char is signed.
    for (; i < n - 1 && text[i] != 0; ++i) buffer[i] = CodePageToWide(static_cast<unsigned char>(text[i]));
    buffer[i] = 0;
    return 1;
}

const char* StripFolders(const char* path)
{
    if (!path) return "";
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        // A trailing separator leaves name at the terminating zero, so "a/b/" gives "".
        if (*p == '\\' || *p == '/') name = p + 1;
    }
    return name;
}
