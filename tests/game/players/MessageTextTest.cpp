// A player message's text: the auxiliary rows of ids 82, 83 and 85 to 87
// name players through their variables (each id its own kinds and data
// words), every other id is the text its StringId encodes (auxiliary,
// level message or main row), and a missing table gives the empty text.
#include "game/players/PlayerMessageQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures/CharMapWriter.h"
#include "fixtures/StringTableWriter.h"
#include "game/players/Player.h"
#include "game/world/CommandTestSupport.h"
#include "library/CharMap.h"
#include "library/StringTable.h"
#include "library/TextSystem.h"

namespace {

using namespace commandtest;

// An auxiliary row that shows every variable kind 0 to 3 by key: a kind
// the message does not give fails the row, so each row lists only its own.
constexpr uint32_t kNamesRow = 5;

// The players' names are wide text: the table writes them through the
// language's character map.
QvStringTable* MakeTextTable(uint32_t id, const std::vector<fixtures::StringRow>& rows, QvCharMap* toNarrow)
{
    const std::vector<uint8_t> bytes = fixtures::WriteStringTable(id, rows);
    QvStringTable* table = nullptr;
    EXPECT_EQ(QvStringTable::FromBytes(bytes.data(), bytes.size(), id, nullptr, toNarrow, &table), 0);
    return table;
}

void SetPlayerName(CPlayer& player, const std::u16string& name)
{
    std::fill(std::begin(player.Name), std::end(player.Name), u'\0');
    std::copy(name.begin(), name.end(), player.Name);
}

class MessageTexts : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        SetPlayerName(Local(), u"Ada");
        // A name that fills its whole field has no terminator of its own.
        SetPlayerName(Enemy(), std::u16string(kPlayerNameLength, u'e'));
        const std::vector<uint8_t> mapBytes = fixtures::WriteCodePageCharMap();
        ASSERT_EQ(QvCharMap::FromBytes(mapBytes.data(), mapBytes.size(), &charMap), 0);
        std::vector<fixtures::StringRow> aux;
        for (uint32_t row = 0; row < 8; ++row)
            aux.push_back(fixtures::PlainRow("aux" + std::to_string(row)));
        auxTable = MakeTextTable(1090, aux, charMap);
        level = MakeTextTable(7, {fixtures::PlainRow("level0"), fixtures::PlainRow("level1")}, charMap);
        main = MakeTextTable(1091, {fixtures::PlainRow("main0"), fixtures::PlainRow("main1"),
                                    fixtures::PlainRow("main2")},
                             charMap);
    }
    void TearDown() override
    {
        for (QvStringTable* table : {auxTable, level, main})
            if (table)
                table->Release();
        if (charMap)
            charMap->Release();
        CommandFixture::TearDown();
    }
    // The aux table with row kNamesRow showing the given variable kinds.
    void NameRow(std::initializer_list<uint32_t> kinds)
    {
        std::vector<fixtures::StringRow> aux;
        for (uint32_t row = 0; row < 8; ++row) {
            fixtures::StringRow r;
            r.Literal("aux" + std::to_string(row));
            if (row == kNamesRow)
                for (uint32_t kind : kinds)
                    r.Literal(" " + std::to_string(kind) + "=").Tag(kind);
            aux.push_back(r.End());
        }
        auxTable->Release();
        auxTable = MakeTextTable(1090, aux, charMap);
    }
    std::string Text(const PlayerMessage& message, int32_t* result = nullptr)
    {
        char buffer[kPlayerMessageTextBytes];
        std::memset(buffer, 'x', sizeof buffer);
        const int32_t answer =
            PlayerMessageQueue::FormatMessageText(&message, auxTable, level, main, buffer, sizeof buffer);
        if (result)
            *result = answer;
        return buffer;
    }
    PlayerMessage Message(int32_t id, int32_t stringId, int32_t data1, int32_t data2)
    {
        PlayerMessage m;
        m.MessageId = id;
        m.StringId = stringId;
        m.Data1 = data1;
        m.Data2 = data2;
        return m;
    }

    QvCharMap* charMap = nullptr;
    QvStringTable* auxTable = nullptr;
    QvStringTable* level = nullptr;
    QvStringTable* main = nullptr;
};

} // namespace

TEST_F(MessageTexts, ThePlayerMessagesNameTheirPlayersByKindAndDataWord)
{
    const std::string full(kPlayerNameLength, 'e');
    struct Case {
        int32_t id;
        std::initializer_list<uint32_t> kinds;   // the variables the row shows
        bool localFirst;                         // Data1 the local player, Data2 the enemy; else swapped
        std::string expected;
    };
    const Case cases[] = {
        {82, {0}, true, "aux5 0=" + full},
        {82, {0}, false, "aux5 0=Ada"},
        {85, {1}, true, "aux5 1=Ada"},
        {86, {1}, false, "aux5 1=" + full},
        {87, {2}, true, "aux5 2=" + full},
        {83, {2, 3}, true, "aux5 2=Ada 3=" + full},
        {83, {3, 2}, false, "aux5 3=Ada 2=" + full},
    };
    for (const Case& c : cases) {
        NameRow(c.kinds);
        const uint16_t first = c.localFirst ? local : enemy, second = c.localFirst ? enemy : local;
        int32_t result = -2;
        EXPECT_EQ(Text(Message(c.id, -10000 - int32_t(kNamesRow), first, second), &result), c.expected) << c.id;
        EXPECT_EQ(result, 0) << c.id;
    }
}

TEST_F(MessageTexts, AKindTheRowDoesNotGetFailsAndAGonePlayerIsAnEmptyName)
{
    // Message 82 gives only kind 0: a row that asks for kind 1 does not format.
    NameRow({1});
    int32_t result = 0;
    EXPECT_EQ(Text(Message(82, -10000 - int32_t(kNamesRow), local, enemy), &result), "aux5 1=");
    EXPECT_EQ(result, -1);
    // A tag that is no live player names nobody.
    NameRow({1});
    EXPECT_EQ(Text(Message(85, -10000 - int32_t(kNamesRow), 0, enemy), &result), "aux5 1=");
    EXPECT_EQ(result, 0);
}

TEST_F(MessageTexts, EveryOtherIdIsTheTextItsStringIdEncodes)
{
    struct Case {
        int32_t id;
        int32_t stringId;
        std::string expected;
    };
    const Case cases[] = {
        {2, -10003, "aux3"},     // auxiliary row 3
        {85, -10002, "aux2"},    // a row without variables formats as it stands
        {14, -1, "level0"},      // level message row 0
        {21, -2, "level1"},
        {14, -9, ""},            // a level row beyond the table
        {0, 1, "main1"},         // main rows
        {6, 2, "main2"},
        {17, 0, "main0"},        // 0 and below in the main range: row 0
        {1, 40, ""},             // a main row beyond the table
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(Message(c.id, c.stringId, local, enemy)), c.expected) << c.id << ", " << c.stringId;
}

TEST_F(MessageTexts, WithoutTablesTheTextIsEmptyAndTheBufferStaysBounded)
{
    char buffer[4];
    const PlayerMessage plain = Message(2, 1, 0, 0);
    EXPECT_EQ(PlayerMessageQueue::FormatMessageText(&plain, nullptr, nullptr, nullptr, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    const PlayerMessage aux = Message(2, -10003, 0, 0);
    EXPECT_EQ(PlayerMessageQueue::FormatMessageText(&aux, nullptr, nullptr, nullptr, buffer, sizeof buffer), -1);
    EXPECT_STREQ(buffer, "");
    // A text longer than the buffer is cut, terminated.
    EXPECT_EQ(PlayerMessageQueue::FormatMessageText(&plain, auxTable, level, main, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "mai");
    // The queue's own buffer formats with the language's tables, and an
    // absent message is the empty text.
    char expected[kPlayerMessageTextBytes];
    PlayerMessageQueue::FormatMessageText(&plain, GetAuxTextTable(), GetLevelMessageTextTable(), GetTextTable(),
                                          expected, sizeof expected);
    EXPECT_STREQ(world->MessageQueue.GetMessageText(&plain), expected);
    EXPECT_STREQ(world->MessageQueue.GetMessageText(nullptr), "");
}
