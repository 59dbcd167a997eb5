#pragma once
// Support of the room-rule tests (searches, turn, contents, creatures): a
// 16 x 12 map of claimed floor with a few room types, creature types with
// room sizes, and a counter of the world's draws by source file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/things/DeadBody.h"
#include "game/world/GlobalVariables.h"
#include "game/world/MapTestSupport.h"
#include "library/Random.h"

namespace roomrules {

// Counts the world's draws by source file while it lives.
class DrawCounter {
public:
    explicit DrawCounter(uint32_t* seed)
    {
        Lines().clear();
        SetRandomLogSink(&DrawCounter::Capture);
        SetRandomTraceWorldSeed(seed);
        SetRandomTraceSwitch(true, 0, 0);
    }
    ~DrawCounter()
    {
        SetRandomTraceSwitch(false, 0, 0);
        SetRandomTraceWorldSeed(nullptr);
        SetRandomLogSink(nullptr);
    }
    DrawCounter(const DrawCounter&) = delete;
    DrawCounter& operator=(const DrawCounter&) = delete;
    int32_t Count(const char* source) const
    {
        int32_t n = 0;
        for (const std::string& line : Lines())
            n += line.find(source) != std::string::npos ? 1 : 0;
        return n;
    }
    int32_t Total() const { return int32_t(Lines().size()); }
    void Reset() { Lines().clear(); }

private:
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static void Capture(const char* line) { Lines().emplace_back(line); }
};

class RoomRulesFixture : public maptest::MapFixture {
protected:
    // Members, so that the tests' names never meet those of the other test
    // files built with them.
    static constexpr uint8_t kTreasury = 1;
    static constexpr uint8_t kLair = 2;
    static constexpr uint8_t kHatchery = 4;
    static constexpr uint8_t kHeart = 5;
    static constexpr uint8_t kLibrary = 6;
    static constexpr uint8_t kTraining = 7;
    static constexpr uint8_t kBridge = 8;
    static constexpr uint8_t kGuardPost = 9;
    static constexpr uint8_t kWorkshop = 10;
    static constexpr uint8_t kPrison = 11;
    static constexpr uint8_t kTorture = 12;
    static constexpr uint8_t kGraveyard = 14;
    static constexpr uint8_t kCasino = 15;
    static constexpr uint8_t kPit = 16;
    static constexpr uint8_t kCrypt = 26;

    static constexpr uint8_t kSoldier = 1;     // room size 2
    static constexpr uint8_t kImp = 2;         // a worker type, room size 1
    static constexpr uint8_t kGhost = 3;       // room size 0
    static constexpr uint8_t kBeast = 4;       // type flag 0x80, room size 1
    static constexpr uint8_t kFood = 9;        // object type: food, storage size 1
    static constexpr uint8_t kCrate = 20;      // object type: storage size 3

    static constexpr uint16_t kStart = 40;     // starting health per tile of the room floor
    static constexpr uint16_t kFull = 50;      // full health per tile

    using DrawCounter = roomrules::DrawCounter;
    void SetUp() override
    {
        using namespace maptest;
        MapFixture::SetUp();
        GetTerrain(kRoomFloor).TerrainAtFullHealth = kClaimed;
        DefineTerrain(kRoomFloor, kTerrainRoomFloor | kTerrainOwnable, kStart, kFull).TerrainAtFullHealth = kClaimed;
        GetTerrain(kRock).Flags |= kTerrainTakesWallItems;
        for (uint8_t type : {kTreasury, kLair, kHatchery, kHeart, kLibrary, kTraining, kBridge, kGuardPost, kWorkshop,
                             kPrison, kTorture, kGraveyard, kCasino, kPit, kCrypt})
            DefineRoomType(type, kRoomFloor);
        CreatureTypeData& soldier = DefineCreatureType(kSoldier);
        soldier.MaxHealth = 100;
        soldier.RoomValue = 2;
        CreatureTypeData& imp = DefineCreatureType(kImp);
        imp.MaxHealth = 100;
        imp.RoomValue = 1;
        imp.TypeFlags = 1;
        CreatureTypeData& ghost = DefineCreatureType(kGhost);
        ghost.MaxHealth = 100;
        CreatureTypeData& beast = DefineCreatureType(kBeast);
        beast.MaxHealth = 100;
        beast.RoomValue = 1;
        beast.TypeFlags = 0x80;
        DefineObjectType(kFood).StorageSize = 1;
        DefineObjectType(kCrate).StorageSize = 3;
        for (uint8_t stone = 31; stone <= 34; ++stone)
            DefineObjectType(stone);
        OpenGrid(16, 12);
        FillRect(0, 0, 15, 11, kClaimed, local);
        GetGlobalVariables()->SetValue(19, 4);
    }

    CRoomManager& R() { return world->Rooms; }
    // A room over a rectangle, chained row by row, with its capacity and
    // health as the building gives them.
    CRoom* Rect(uint8_t type, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t owner = 0)
    {
        std::vector<std::pair<int32_t, int32_t>> tiles;
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                tiles.emplace_back(x, y);
        CRoom* room = AddRoom(type, owner ? owner : local, tiles);
        room->TotalCapacity = uint16_t(room->Size);
        room->Health = room->GetMaxHealthForSize(room->Size);
        return room;
    }
    void MarkInterior(int32_t x, int32_t y) { At(x, y)->NeighbourMask = kInteriorMask; }
    CCreature* Creature(uint8_t type, uint16_t owner, int32_t tileX, int32_t tileY)
    {
        return AddCreature(type, owner, Centre(tileX), Centre(tileY));
    }
    CDeadBody* Body(uint8_t creatureType, int32_t x, int32_t y)
    {
        CDeadBody* body = nullptr;
        EXPECT_TRUE(world->Things.CreateDeadBody(creatureType, CFixedVector{x, y, 0}, 0, neutral, 1, &body));
        return body;
    }
    std::vector<uint16_t> Listed(uint16_t head, TagLink CCreature::*node)
    {
        std::vector<uint16_t> tags;
        for (uint16_t tag = head; tag != 0 && tags.size() < 1000;) {
            CCreature* creature = LiveCreatureOfTag(tag);
            if (!creature)
                break;
            tags.push_back(tag);
            tag = (creature->*node).Next;
        }
        return tags;
    }
    static std::pair<int32_t, int32_t> TileOf(const CFixedVector& point) { return {point.x >> 12, point.y >> 12}; }
    CPlayer& P(uint16_t tag) { return *world->GetPlayer(tag); }
};

} // namespace roomrules
