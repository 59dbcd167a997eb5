// The English wording of the rooms' information texts, the kinds of room
// names and the end of a game's objectives: every row the game formats is
// worded, and each template names exactly the variables the game fills.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>

#include "tools/EnglishWording.h"

namespace {

std::map<uint32_t, std::string> MainTexts()
{
    std::map<uint32_t, std::string> rows;
    for (const tools::WordingEntry& entry : tools::EnglishMainTexts())
        rows[entry.row] = entry.text;
    return rows;
}

std::set<int> TagsOf(const std::string& text)
{
    std::set<int> tags;
    const std::regex tag("\\{([0-9]+)\\}");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), tag); it != std::sregex_iterator(); ++it)
        tags.insert(std::stoi((*it)[1].str()));
    return tags;
}

TEST(RoomAndEndWordingTest, EveryTemplateNamesTheVariablesTheGameFills)
{
    // Row, then the variables the game fills for it (a variable it fills
    // but the wording leaves out is allowed only where two carry the same
    // value: the prison's 55 and 83).
    const std::map<uint32_t, std::set<int>> rows = {
        {2581, {36, 46, 74, 75}},         {2435, {36, 44, 37, 38}},
        {2790, {36, 43, 42}},             {2580, {36, 45}},
        {2579, {36, 39, 40}},             {2582, {36, 47, 37, 38, 76, 77}},
        {2583, {36, 48, 37, 38}},         {2463, {36}},
        {2585, {36, 50, 51, 80, 81}},     {2584, {36, 49, 78, 79, 37, 38}},
        {2586, {36, 84, 83, 82, 56}},     {2451, {36, 53, 37, 38}},
        {2459, {36, 61, 37, 38}},         {2587, {36, 60, 37, 38}},
        {2781, {36, 62, 37, 38, 86}},     {2449, {36, 52, 37, 38}},
        {2465, {36}},                     {2468, {}},
        {2471, {}},                       {2454, {}},
        {2455, {}},                       {2508, {}},
        {2509, {}},                       {2199, {}},
        {2200, {}},                       {2201, {}},
        {701, {}},                        {702, {}},
        {703, {}},                        {704, {}},
    };
    const std::map<uint32_t, std::string> texts = MainTexts();
    for (const auto& [row, tags] : rows) {
        auto it = texts.find(row);
        ASSERT_NE(it, texts.end()) << row;
        EXPECT_FALSE(it->second.empty()) << row;
        EXPECT_EQ(TagsOf(it->second), tags) << row << ": " << it->second;
    }
}

TEST(RoomAndEndWordingTest, EachRowIsWordedOnce)
{
    std::set<uint32_t> seen;
    for (const tools::WordingEntry& entry : tools::EnglishMainTexts())
        EXPECT_TRUE(seen.insert(entry.row).second) << entry.row;
}

} // namespace
