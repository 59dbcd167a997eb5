#pragma once
// Conversion between narrow (code page, see CodePage.h) and wide (16-bit)
// text, and the file name of a source path.

// Converts wide text into at most n - 1 bytes and a terminating zero. When
// the whole text does not fit, its first n - 1 characters are converted
// instead. Characters the code page cannot show become '?'. Returns 1, or 0
// for a null text or buffer or a size below 1.
int WideToNarrow(const char16_t* text, char* buffer, int n);

// The same in the other direction; n counts wide characters.
int NarrowToWide(const char* text, char16_t* buffer, int n);

// The part of a path after its last folder separator, or the whole path when
// it has none. Both "\" and "/" separate folders, so source file names of
// this build lose their folders too. A null path gives "".
const char* StripFolders(const char* path);
