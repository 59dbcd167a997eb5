#pragma once
// The text system: it chooses the language of the run, opens that
// language's resource index, loads the character conversion resources,
// gives the global fonts their faces and loads the general text tables; it
// then answers requests for user-visible text by text id. Main thread only.
#include <cstddef>
#include <cstdint>

class QvResourceIndex;
class QvStringTable;

// Where the text system looks: by default the text folder of the data paths
// ("%sdata\Text\" of the installation, GetSettings().Paths.TextPath) and the
// player settings' language name (GetSettings().Player.GetLanguageName()).
// Tests point them elsewhere; null goes back to the settings.
void SetTextFolder(const char* path);
using TextLanguageNameSource = const char* (*)();
void SetTextLanguageNameSource(TextLanguageNameSource source);

// 1 when the text system is ready, 0 when start-up is to stop. Tries the
// player's language, then "Default", then "English"; loads resources 1 and
// 2, gives the nine global fonts of the 2-D graphics layer (GetGlobalFont)
// their faces in opaque white, anti-aliased, and loads the main (1091) and
// second (1090) tables. A failure leaves what was loaded for
// CloseTextSystem.
int32_t OpenTextSystem();
// Releases the faces, the tables and the index, and takes the faces back
// from the global and scaled fonts, so that nothing of the language stays
// loaded.
void CloseTextSystem();
bool IsTextSystemOpen();

// Opens the index of a language folder inside the text folder, in place of
// the current one. The name must be a plain folder name. 0 or -1.
int32_t SelectLanguage(const char* name);
// The open index, or none (no reference added).
QvResourceIndex* GetTextResourceIndex();

// Faces for the three scaled interface fonts (GetScaledFont; nominal sizes
// 10, 14, 18) adjusted to the screen width, in opaque white without
// anti-aliasing. 1, or 0 when a face does not load.
int32_t LoadScaledFonts(int32_t screenWidth);
// The face id of a size, and a nominal size adjusted to a screen width.
uint32_t ScaledFontFaceId(int32_t size);
int32_t ScaledFontSize(int32_t nominalSize, int32_t screenWidth);

// The level text tables: the table of that kind is released first; 1 when
// the level's table loaded, else 0 (also for a level without a table).
int32_t LoadLevelMessageTextTable(int32_t level);
int32_t LoadLevelInfoTextTable(int32_t level);
// Their resource ids by level number; 0 for none.
uint32_t LevelMessageTableId(int32_t level);
uint32_t LevelInfoTableId(int32_t level);

// A row of the main table; null when it is missing, not plain text, or the
// table is not loaded.
const char* GetText(uint32_t row);
QvStringTable* GetTextTable();
// Rows of the level message, level information and second tables; the
// shared empty text when missing.
const char* GetLevelMessageText(uint32_t row);
QvStringTable* GetLevelMessageTextTable();
const char* GetLevelInfoText(uint32_t row);
const char* GetAuxText(uint32_t row);
QvStringTable* GetAuxTextTable();
// The shared empty text for every code.
const char* GetSpecialText(int32_t code);

// Multi-byte text to a wide buffer of count characters through resource 1,
// and wide text to a narrow buffer of size bytes through resource 2. The
// buffer is emptied first; 1, or 0 when the resource is missing or the
// conversion fails.
int32_t TextToWide(const char* text, char16_t* buffer, size_t count);
int32_t TextToNarrow(const char16_t* text, char* buffer, size_t size);

// Whether the language can write a character: never for codes 0 to 19;
// otherwise only with the text system open and a code in resource 2.
bool IsCharacterAvailable(char16_t character);
