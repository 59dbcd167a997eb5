// A room's information text and a room type's name text, formatted from a
// main table whose rows name themselves and show each variable as
// " key=value": the enemy's and the hero gate's texts, the own rooms' rows
// and variables by type, the health percent (above 100 after tiles were
// sold, 0 without a full health to measure by), the heart object's health,
// the empty text of a destroyed heart and of the front-end types, and the
// kind word of the name text.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fixtures/CharMapWriter.h"
#include "fixtures/StringTableWriter.h"
#include "game/world/MapTestSupport.h"
#include "library/CharMap.h"
#include "library/StringTable.h"

using namespace maptest;

namespace {

constexpr uint16_t kNameRow = 2300;
constexpr uint8_t kNoHealthFloor = 40;   // a room floor without full health

// The rows the room texts use and the keys of their variables, in the
// order the row shows them.
const std::map<uint32_t, std::vector<uint32_t>> kRows = {
    {2581, {36, 46, 74, 75}}, {2435, {36, 44, 37, 38}},     {2790, {36, 43, 42}},
    {2580, {36, 45}},         {2579, {36, 39, 40}},         {2582, {36, 47, 37, 38, 76, 77}},
    {2583, {36, 48, 37, 38}}, {2463, {36}},                 {2585, {36, 50, 51, 80, 81}},
    {2584, {36, 49, 78, 79, 37, 38}}, {2586, {36, 84, 55, 83, 82, 56}}, {2451, {36, 53, 37, 38}},
    {2459, {36, 61, 37, 38}}, {2587, {36, 60, 37, 38, 85}}, {2781, {36, 62, 37, 38, 86}},
    {2449, {36, 52, 37, 38}}, {2465, {36}},                 {kNameRow, {21}},
};
const std::map<uint32_t, std::string> kWords = {
    {2454, "open"}, {2455, "shut"}, {2508, "win"}, {2509, "lose"}, {2199, "room"}, {2200, "bridge"}, {2201, "gate"},
};

class RoomTexts : public MapFixture {
protected:
    void SetUp() override
    {
        MapFixture::SetUp();
        std::vector<fixtures::StringRow> rows;
        for (uint32_t row = 0; row < 2800; ++row) {
            if (auto tagged = kRows.find(row); tagged != kRows.end()) {
                fixtures::StringRow r;
                r.Literal("r" + std::to_string(row));
                for (uint32_t key : tagged->second)
                    r.Literal(" " + std::to_string(key) + "=").Tag(key);
                r.End();
                rows.push_back(r);
            } else if (auto word = kWords.find(row); word != kWords.end()) {
                rows.push_back(fixtures::PlainRow(word->second));
            } else {
                rows.push_back(fixtures::PlainRow("r" + std::to_string(row)));
            }
        }
        const std::vector<uint8_t> wideBytes = fixtures::WriteCodePageWideTable();
        ASSERT_EQ(QvWideTable::FromBytes(wideBytes.data(), wideBytes.size(), &wide), 0);
        const std::vector<uint8_t> bytes = fixtures::WriteStringTable(1091, rows);
        ASSERT_EQ(QvStringTable::FromBytes(bytes.data(), bytes.size(), 1091, wide, nullptr, &table), 0);
        OpenGrid(24, 24);
        FillRect(0, 0, 23, 23, kClaimed, local);
        DefineTerrain(kNoHealthFloor, kTerrainRoomFloor | kTerrainOwnable, 0, 0);
        for (uint8_t type = 1; type <= 26; ++type)
            DefineRoomType(type, kRoomFloor);
        GetGlobalVariables()->SetValue(24, 100);   // gold a treasury tile holds
    }

    void TearDown() override
    {
        if (table)
            table->Release();
        if (wide)
            wide->Release();
        MapFixture::TearDown();
    }

    static std::string Narrow(const char16_t* text)
    {
        std::string out;
        for (const char16_t* p = text; *p; ++p)
            out += char(*p);
        return out;
    }
    std::string Info(CRoom& room)
    {
        char16_t buffer[kRoomTextLength];
        std::fill(std::begin(buffer), std::end(buffer), u'x');
        buffer[kRoomTextLength - 1] = 0;
        return Narrow(room.GetInfoText(buffer, table));
    }
    // A room of the type over a 2 x 2 square at (x, y): 4 tiles of a floor
    // with 50 health each, so 200 is full health.
    CRoom* Room(uint8_t type, uint16_t owner, int32_t x, int32_t y, int32_t health = 100)
    {
        CRoom* room = AddRoom(type, owner, Square(x, y, x + 1, y + 1));
        room->Health = health;
        world->GetPlayer(owner)->RoomList = room->TagId;   // the owner's only room
        room->PlayerNode = TagLink{};
        return room;
    }

    QvWideTable* wide = nullptr;
    QvStringTable* table = nullptr;
};

} // namespace

TEST_F(RoomTexts, EnemiesSeeTheEnemyTextAndTheHeroGatesTheirOwn)
{
    struct Case {
        uint8_t type;
        int which;   // 0 hero, 1 enemy
        const char* text;
    };
    const Case cases[] = {
        {2, 1, "r2471"}, {5, 1, "r2471"}, {18, 1, "r2471"}, {24, 1, "r2471"},
        {18, 0, "r2468"}, {23, 0, "r2468"}, {2, 0, "r2471"}, {24, 0, "r2471"},
    };
    int32_t x = 0;
    for (const Case& c : cases) {
        CRoom* room = Room(c.type, c.which == 0 ? hero : enemy, x, 0);
        EXPECT_EQ(Info(*room), c.text) << int(c.type) << " of " << c.which;
        x += 2;
    }
}

TEST_F(RoomTexts, OwnRoomsShowTheirRowAndVariablesByType)
{
    PlayerOf(local)->CurrentMana = 1234;
    PlayerOf(local)->MaxMana = 5000;
    struct Case {
        uint8_t type;
        int32_t health;
        const char* text;
    };
    const Case cases[] = {
        {1, 100, "r2581 36=50 46=1 74=0 75=400"},
        {2, 200, "r2435 36=100 44=1 37=3 38=8"},
        {3, 100, "r2790 36=50 43=1 42=0"},
        {4, 100, "r2580 36=50 45=1"},
        {5, 200, "r2579 36=100 39=1234 40=5000"},   // no heart object: the room's own health
        {6, 100, "r2582 36=50 47=1 37=0 38=0 76=3 77=8"},
        {7, 100, "r2583 36=50 48=1 37=3 38=8"},
        {8, 150, "r2463 36=75"},
        {9, 100, "r2585 36=50 50=1 51=0 80=3 81=8"},
        {10, 100, "r2584 36=50 49=1 78=0 79=0 37=3 38=8"},
        {11, 100, "r2586 36=50 84=1 55=0 83=0 82=3 56=shut"},
        {12, 100, "r2451 36=50 53=1 37=3 38=8"},
        {13, 100, "r2459 36=50 61=1 37=3 38=8"},
        {14, 100, "r2587 36=50 60=1 37=3 38=8 85=8"},
        {15, 100, "r2781 36=50 62=1 37=3 38=8 86=win"},
        {16, 100, "r2449 36=50 52=1 37=0 38=0"},
        {17, 1, "r2465 36=0"},
        // Health above the full health of the size (tiles were sold).
        {2, 500, "r2435 36=250 44=1 37=3 38=8"},
        // The hero gates and the front-end types have no text.
        {18, 100, ""}, {21, 100, ""}, {23, 100, ""}, {24, 100, ""}, {25, 100, ""}, {26, 100, ""},
    };
    int32_t slot = 0;
    for (const Case& c : cases) {
        CRoom* room = Room(c.type, local, (slot % 12) * 2, (slot / 12) * 2, c.health);
        ++slot;
        room->UsedCapacity = 3;
        room->TotalCapacity = 8;
        EXPECT_EQ(Info(*room), c.text) << int(c.type);
    }
}

TEST_F(RoomTexts, ThePercentNeedsAFullHealthAndThePrisonAndCasinoNameTheirMode)
{
    CRoom* lair = Room(2, local, 2, 2);
    lair->TypeData->FloorTerrainId = kNoHealthFloor;
    EXPECT_EQ(Info(*lair), "r2435 36=0 44=1 37=0 38=0") << "no full health: 0 percent";
    lair->TypeData->FloorTerrainId = kRoomFloor;
    lair->Size = 0;
    EXPECT_EQ(Info(*lair), "r2435 36=0 44=1 37=0 38=0") << "no size: 0 percent";

    CRoom* prison = Room(11, local, 6, 6);
    prison->Data[2] = 0x2C;   // safe capacity 300, 16-bit
    prison->Data[3] = 0x01;
    prison->SetData32(kRoomDataPrisonActivation, 1);
    EXPECT_EQ(Info(*prison), "r2586 36=50 84=1 55=300 83=300 82=0 56=open");

    CRoom* casino = Room(15, local, 10, 6);
    casino->Data[1] = 1;
    EXPECT_EQ(Info(*casino), "r2781 36=50 62=1 37=0 38=0 86=lose");
}

TEST_F(RoomTexts, TheHeartShowsItsHeartObjectAndNothingOnceDestroyed)
{
    DefineObjectType(13).Health = 1000;
    CRoom* heart = Room(5, local, 4, 4, 100);
    EXPECT_EQ(Info(*heart), "r2579 36=50 39=0 40=0");
    CObject* object = nullptr;
    ASSERT_TRUE(world->Things.CreateObject(13, local, CFixedVector{Centre(4), Centre(4), 0}, &object));
    object->Health = 250;
    InsertTagListHead(heart->ThingList, object, &CObject::RoomNode);
    struct Case {
        int32_t fullHeart;   // level value 174
        const char* text;
    };
    const Case cases[] = {
        {1000, "r2579 36=25 39=0 40=0"},
        {200, "r2579 36=125 39=0 40=0"},
        {0, "r2579 36=100 39=0 40=0"},
        {-5, "r2579 36=100 39=0 40=0"},
    };
    for (const Case& c : cases) {
        GetGlobalVariables()->SetValue(174, uint32_t(c.fullHeart));
        EXPECT_EQ(Info(*heart), c.text) << c.fullHeart;
    }
    heart->FlagByte |= 1;   // destroyed
    EXPECT_EQ(Info(*heart), "") << "an empty text, not the caller's buffer";
    heart->FlagByte &= uint8_t(~1);
    heart->ThingList = 0;
}

// A furnished heart chains its heart object among the other objects it
// placed (guards, glows) through their auto-placed links, so the heart's
// health is found wherever on that chain the heart object stands.
TEST_F(RoomTexts, TheHeartFindsItsHeartObjectAnywhereOnTheAutoPlacedChain)
{
    for (uint8_t type : {uint8_t(13), uint8_t(86), uint8_t(94)})
        DefineObjectType(type).Health = 1000;
    GetGlobalVariables()->SetValue(174, 1000u);
    struct Case {
        std::vector<uint8_t> placed;   // in placing order; the last placed heads the chain
        const char* text;
    };
    const Case cases[] = {
        {{13}, "r2579 36=30 39=0 40=0"},
        {{13, 94}, "r2579 36=30 39=0 40=0"},
        {{13, 94, 86}, "r2579 36=30 39=0 40=0"},
        {{94, 13, 86, 86}, "r2579 36=30 39=0 40=0"},
        {{94, 86}, "r2579 36=50 39=0 40=0"},   // no heart object: the room's own health
    };
    CRoom* heart = Room(5, local, 4, 4, 100);
    for (const Case& c : cases) {
        std::vector<uint16_t> tags;
        for (uint8_t type : c.placed) {
            CObject* object = nullptr;
            ASSERT_TRUE(world->Things.CreateObject(type, local, CFixedVector{Centre(4), Centre(4), 0}, &object));
            object->Health = 300;
            heart->AddAutoPlacedObject(object);
            tags.push_back(object->TagId);
        }
        EXPECT_EQ(Info(*heart), c.text) << c.placed.size() << " objects";
        for (uint16_t tag : tags)
            if (CObject* object = LiveObjectOfTag(tag)) {
                heart->RemoveAutoPlacedObject(object);
                world->Things.DestroyObject(tag);
            }
        heart->ThingList = 0;
    }
}

// A library's shelf room is two books for every book case the room placed
// itself; the cases are chained through their auto-placed links, so every
// one of them counts, not only the first.
TEST_F(RoomTexts, TheLibraryCountsEveryBookCaseItPlaced)
{
    DefineObjectType(64).Health = 100;
    DefineObjectType(86).Health = 100;
    struct Case {
        std::vector<uint8_t> placed;   // in placing order
        const char* text;
    };
    const Case cases[] = {
        {{}, "r2582 36=50 47=1 37=0 38=0 76=0 77=0"},
        {{64}, "r2582 36=50 47=1 37=0 38=2 76=0 77=0"},
        {{64, 64, 64}, "r2582 36=50 47=1 37=0 38=6 76=0 77=0"},
        {{64, 86, 64}, "r2582 36=50 47=1 37=0 38=4 76=0 77=0"},
    };
    CRoom* library = Room(6, local, 6, 6, 100);
    library->UsedCapacity = 0;
    library->TotalCapacity = 0;
    for (const Case& c : cases) {
        std::vector<uint16_t> tags;
        for (uint8_t type : c.placed) {
            CObject* object = nullptr;
            ASSERT_TRUE(world->Things.CreateObject(type, local, CFixedVector{Centre(6), Centre(6), 0}, &object));
            library->AddAutoPlacedObject(object);
            tags.push_back(object->TagId);
        }
        EXPECT_EQ(Info(*library), c.text) << c.placed.size() << " objects";
        for (uint16_t tag : tags)
            if (CObject* object = LiveObjectOfTag(tag)) {
                library->RemoveAutoPlacedObject(object);
                world->Things.DestroyObject(tag);
            }
        library->ThingList = 0;
    }
}

TEST_F(RoomTexts, TheNameTextCarriesTheKindWord)
{
    RoomDefinition& lair = *world->GetRoomType(2);
    lair.TextValues[2] = kNameRow;
    struct Case {
        uint8_t kind;
        const char* text;
    };
    const Case cases[] = {{3, "r2300 21=bridge"}, {5, "r2300 21=gate"}, {0, "r2300 21=room"}, {4, "r2300 21=room"}};
    for (const Case& c : cases) {
        lair.KindByte = c.kind;
        char16_t buffer[kRoomTextLength];
        EXPECT_EQ(Narrow(lair.GetNameText(buffer, table)), c.text) << int(c.kind);
    }
}
