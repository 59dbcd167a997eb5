#pragma once
// Makes the folder of the sample English language that the text system
// reads: the resource index "ResIdx.dat", the multi-byte to wide table
// (resource 1), the wide to multi-byte map (resource 2), the second and the
// main text tables (1090, 1091) and the font faces (1092 to 1102 and 1108 to
// 1113), all in the encoding of LanguageEncoding.h. The same inputs give the
// same bytes on every run.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/StringTableWriter.h"
#include "tools/EnglishWording.h"

namespace tools {

// One font face of the language: its resource id, its em size in pixels and
// whether it uses the bold typeface.
struct FontFaceSpec {
    uint32_t id = 0;
    int pixelSize = 0;
    bool bold = false;
};

// Every face of the language, in rising order of id. The faces 1092 to 1102
// are the sizes the scaled interface fonts choose from (6, 8, 9, 10, 12, 14,
// 16, 18, 20, 22, 24); 1108 to 1113 are bold faces for the global fonts.
const std::vector<FontFaceSpec>& EnglishFontFaces();

// The Debian fonts-dejavu-core folder.
inline constexpr const char* kDefaultFontFolder = "/usr/share/fonts/truetype/dejavu/";

// A text with "{n}" tags as a string-table row in the language's encoding.
// False with the reason for a character the encoding lacks or a bad tag.
bool MakeStringRow(const char* utf8, fixtures::StringRow& row, std::string* why);

// A string table of rows 0 to the highest row with wording; rows without
// wording hold only the end word.
bool MakeStringTable(uint32_t id, const std::vector<WordingEntry>& texts, std::vector<uint8_t>& out,
                     std::string* why);

// Writes the English language into folder (created when missing), with the
// TrueType fonts of fontFolder. 0, or -1 with the reason.
int32_t MakeEnglishLanguageFolder(const std::filesystem::path& folder, const std::string& fontFolder,
                                  std::string* why);

} // namespace tools
