#pragma once
// The English wording of the sample language: the texts of the main text
// table (resource 1091) and of the second general table (resource 1090), by
// row. Texts are UTF-8; "{n}" inserts the variable tag of key n (a decimal
// number) and "{{" stands for a "{". A row without wording stays empty.
#include <cstdint>
#include <vector>

namespace tools {

struct WordingEntry {
    uint32_t row = 0;
    const char* text = nullptr;
};

// Rows in rising order.
const std::vector<WordingEntry>& EnglishMainTexts();
const std::vector<WordingEntry>& EnglishAuxTexts();

// Rows with a meaning of their own, for the program's callers and tests.
inline constexpr uint32_t kTextNo3dParagraph1 = 2;
inline constexpr uint32_t kTextApplicationTitle = 42;
inline constexpr uint32_t kTextNo3dParagraph2 = 2912;
// Second general table: the creatures' personal names by name index (rows
// 0 to 499) and their blood colours by blood group index (rows 500 to 506).
inline constexpr uint32_t kCreatureNameRows = 500;
inline constexpr uint32_t kAuxTextBloodColours = 500;
inline constexpr uint32_t kBloodColourRows = 7;
// Second general table: a player has left; tag 1 is the player's name.
inline constexpr uint32_t kAuxTextPlayerLeft = 1514;
inline constexpr uint32_t kAuxTagPlayerName = 1;

} // namespace tools
