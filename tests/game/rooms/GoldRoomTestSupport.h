#pragma once
// Support of the gold tests: a map of claimed floor with treasury and heart
// room types, gold objects (loose gold 1, piles 3) whose looks are present,
// and helpers that build rooms tile by tile through the room manager and
// read the gold back off the floor.
#include <cstdint>
#include <vector>

#include "game/rooms/RoomManager.h"
#include "game/things/RenderInfo.h"
#include "game/world/MapTestSupport.h"

namespace goldtest {

inline constexpr uint8_t kTreasury = 1;
inline constexpr uint8_t kHeart = 5;
inline constexpr uint8_t kLair = 2;
inline constexpr uint8_t kTreasuryFloor = 10;
inline constexpr uint8_t kHeartFloor = 11;
inline constexpr uint8_t kLooseGold = 1;
inline constexpr uint8_t kPile = 3;
inline constexpr uint32_t kTreasuryPerTile = 100;   // level variable 24
inline constexpr uint32_t kHeartPerTile = 50;       // level variable 178

class GoldFixture : public maptest::MapFixture {
protected:
    void SetUp() override
    {
        using namespace maptest;
        MapFixture::SetUp();
        GetTerrain(kRoomFloor).TerrainAtFullHealth = kClaimed;
        DefineTerrain(kTreasuryFloor, kTerrainRoomFloor | kTerrainOwnable, 30, 40).TerrainAtFullHealth = kClaimed;
        DefineTerrain(kHeartFloor, kTerrainRoomFloor | kTerrainOwnable, 30, 40).TerrainAtFullHealth = kClaimed;
        DefineRoomType(kTreasury, kTreasuryFloor);
        DefineRoomType(kHeart, kHeartFloor);
        DefineRoomType(kLair, kRoomFloor);
        for (uint8_t id : {kLooseGold, kPile}) {
            ObjectTypeData& type = DefineObjectType(id, objectflag::kGoldFlag);
            type.Health = 100;   // gold does not decay
            type.EffectId = 77;  // the glint
            type.StorageSize = 1;
            for (int32_t i : {3, 4, 5})
                type.Animations[i].Flags = kAnimationPresent;
        }
        OpenGrid(20, 16);
        FillRect(0, 0, 19, 15, kClaimed, local);
        Globals().SetValue(19, 4);
        Globals().SetValue(24, kTreasuryPerTile);
        Globals().SetValue(178, kHeartPerTile);
    }

    static GlobalVariables& Globals() { return *GetGlobalVariables(); }
    CRoomManager& R() { return world->Rooms; }
    CRoom* RoomAt(int32_t x, int32_t y) { return R().GetRoom(At(x, y)->GetRoomTag()); }
    // Builds the rectangle row by row through the room manager (the free
    // build: nothing paid), so the room's chain and capacity are real.
    CRoom* Build(uint8_t type, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t owner = 0)
    {
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x) {
                int32_t change = 0;
                EXPECT_EQ(R().AddRoomTile(x, y, type, owner ? owner : local, 96, &change, 8), 1) << x << "," << y;
            }
        return RoomAt(x0, y0);
    }
    CPlayer& Local() { return *PlayerOf(local); }

    // The live objects of a type on a tile, in the tile's order.
    std::vector<CObject*> ObjectsAt(int32_t x, int32_t y, uint8_t type)
    {
        std::vector<CObject*> out;
        for (uint16_t tag = At(x, y)->MapWhoHead; tag != 0;) {
            CThing* thing = TagCast<CThing>(GetTaggedObject(tag));
            if (!thing)
                break;
            if (thing->Type == kThingObject && static_cast<CObject*>(thing)->TypeId == type && !thing->IsDead())
                out.push_back(static_cast<CObject*>(thing));
            tag = thing->MapWhoNode.Next;
        }
        return out;
    }
    int32_t GoldAt(int32_t x, int32_t y, uint8_t type)
    {
        int32_t sum = 0;
        for (CObject* object : ObjectsAt(x, y, type))
            sum += object->GoldHeld;
        return sum;
    }
    // The piles linked into a room's object list, and their gold.
    static std::vector<CObject*> Piles(const CRoom& room)
    {
        std::vector<CObject*> out;
        for (uint16_t tag = room.ObjectList; tag != 0;) {
            CObject* object = LiveObjectOfTag(tag);
            if (!object)
                break;
            if (object->TypeId == kPile)
                out.push_back(object);
            tag = object->RoomNode.Next;
        }
        return out;
    }
    static int64_t PileGold(const CRoom& room)
    {
        int64_t sum = 0;
        for (CObject* pile : Piles(room))
            sum += pile->GoldHeld;
        return sum;
    }
    // Every live gold object's gold on the map (piles and loose gold).
    int64_t FloorGold()
    {
        int64_t sum = 0;
        for (int32_t y = 0; y < int32_t(Map().Height); ++y)
            for (int32_t x = 0; x < int32_t(Map().Width); ++x)
                sum += int64_t(GoldAt(x, y, kPile)) + GoldAt(x, y, kLooseGold);
        return sum;
    }
    // Destroys what was killed, as the end of a thing turn does.
    void Sweep()
    {
        for (int32_t kind = 0; kind < kThingKindCount; ++kind)
            for (uint16_t tag = world->Things.ThingsList[kind]; tag != 0;) {
                CThing* thing = TagCast<CThing>(GetTaggedObject(tag));
                if (!thing)
                    break;
                tag = thing->IsDead() ? thing->Destroy() : thing->TypeNode.Next;
            }
    }
};

} // namespace goldtest
