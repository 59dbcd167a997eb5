#pragma once
// The front end's packed lists: many short texts kept one after the other in
// a single buffer, as the level catalogue, the saved-game screens and the
// availability lists hold them.
//
// A narrow packed list (Windows-1252) is a run of entries, each ended by the
// byte 0, the whole ended by the byte 255. A wide one is the same in 16-bit
// characters, ended by 0xFFFF. While a list is being built its entries (and
// the fields of one entry) are ended by the separator 1, turned into 0 once
// the list is complete (UnpackSeparators). Inside an entry the code 2 parts
// a dated file name from its date and its time, and stays as it is.
//
// Every operation is given the buffer's size as well: a list whose end mark
// is missing ends at the end of its buffer, so no read goes past it. Only
// the runs ended by a 0 are entries; characters after the last 0 that no
// end mark closes belong to no entry.
#include <cstddef>
#include <cstdint>

// The codes of the packed lists (narrow bytes; the wide lists use the same
// values, with kPackedWideEnd as their end).
inline constexpr uint8_t kPackedEntryEnd = 0;
inline constexpr uint8_t kPackedSeparator = 1;
inline constexpr uint8_t kPackedFieldCode = 2;
inline constexpr uint8_t kPackedListEnd = 255;
inline constexpr char16_t kPackedWideEnd = 0xFFFF;

// Characters of the shared buffer GetPackedEntryWide converts into, the
// terminator included: an entry longer than 99 characters is cut there.
inline constexpr size_t kPackedEntryCharacters = 100;

// The entries of a narrow list: its 0 bytes before the end mark (or the
// buffer's end). 0 for no list, an empty buffer or an empty list.
int32_t CountPackedEntries(const char* list, size_t size);
// The same for a wide list of size characters.
int32_t CountPackedEntriesWide(const char16_t* list, size_t size);

// Narrow entry n converted to wide text in a shared buffer of
// kPackedEntryCharacters characters (valid until the next call); null when
// there is no list or no entry n (n negative, or the end comes first).
const char16_t* GetPackedEntryWide(int32_t n, const char* list, size_t size);

// Entry n of a wide list of size characters, in place, or null. An entry
// returned always ends with its 0 inside the buffer.
const char16_t* GetPackedEntryPointer(int32_t n, const char16_t* list, size_t size);

// Turns every separator 1 before the end mark (or the buffer's end) into 0,
// so that each field becomes an entry of its own.
void UnpackSeparators(char* list, size_t size);
void UnpackSeparatorsWide(char16_t* list, size_t size);

// Frees a wide text made with new[] and clears the caller's pointer.
void FreeWideText(char16_t*& text);

// 1 when every character of text is a decimal digit 0-9, else 0; an empty
// text (or none) gives 1.
int32_t IsAllDigits(const char16_t* text);
