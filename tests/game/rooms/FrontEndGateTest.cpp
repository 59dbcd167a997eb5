// The front-end hero gate and the hero gate tile: the gate's furniture by
// size, its turn (glows, sparkles for eight turns, chain sounds for ever),
// the creature for the pet-dungeon progress, stale tags and a bad saved
// chain count; the tile's entrance and shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "game/creatures/State.h"
#include "game/rooms/FrontEndGate.h"
#include "game/rooms/RoomRulesTestSupport.h"
#include "game/things/Object.h"
#include "library/Settings.h"

namespace {

// The fixture builds front-end gates by the same create and resize calls as the game, then lets a
// test sort the furniture by type, count recorded effects and samples, and list the creatures on a
// tile. The pet-dungeon progress that picks the gate's creature is held in the settings and not in
// the world, so it is saved on the way in and put back on the way out.
class FrontEndGateRooms : public roomrules::RoomRulesFixture {
protected:
    static constexpr uint8_t kGate = 21;
    static constexpr uint8_t kGateTile = 19;
    static constexpr uint8_t kChain = 132;
    static constexpr uint8_t kGemHolder = 131;
    static constexpr uint8_t kFirstRow = 133;
    static constexpr uint8_t kSecondRow = 102;
    static constexpr uint32_t kGateBank = 77;
    void SetUp() override
    {
        RoomRulesFixture::SetUp();
        // The gate's bank differs from the 5 given to the objects below, so a recorded sample
        // shows whether its bank came from the room or from the object.
        DefineRoomType(kGate, maptest::kRoomFloor).SoundBank = kGateBank;
        DefineRoomType(kGateTile, maptest::kRoomFloor);
        for (uint8_t type : {kChain, kGemHolder, kFirstRow, kSecondRow, uint8_t(89), uint8_t(134), uint8_t(135),
                             uint8_t(136)})
            DefineObjectType(type).SoundBank = 5;
        // These are the six creature types that the progress cases expect to find on the gate.
        for (uint8_t type : {13, 14, 21, 29, 30, 31})
            DefineCreatureType(type).MaxHealth = 100;
        for (int32_t i = 0; i < CPlayerSettings::kPetDungeonLevels; ++i)
            saved[i] = GetSettings().Player.PetDungeonLevelsCompleted[i];
    }
    void TearDown() override
    {
        // The settings outlive a test's world, so progress left changed here would carry over into
        // later tests of the same run.
        for (int32_t i = 0; i < CPlayerSettings::kPetDungeonLevels; ++i)
            GetSettings().Player.PetDungeonLevelsCompleted[i] = saved[i];
        RoomRulesFixture::TearDown();
    }
    // Marks the first n levels completed and clears the others, so the result doesn't depend on an
    // earlier call: n = 2 gives 1, 1, then zeros.
    void SetCompleted(int32_t n)
    {
        for (int32_t i = 0; i < CPlayerSettings::kPetDungeonLevels; ++i)
            GetSettings().Player.PetDungeonLevelsCompleted[i] = i < n ? 1 : 0;
    }
    // A gate over a rectangle, created and sized as the room manager does.
    CRoom* Gate(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        CRoom* room = Rect(kGate, x0, y0, x1, y1);
        // Creation comes before sizing. The furniture depends on the room's final size, so the
        // rectangle has to be complete by then.
        room->OnCreate();
        room->OnChangeSize();
        return room;
    }
    // Groups the room's auto-placed objects by type. Indexing the map with a type that isn't there
    // yields an empty list, so a bare gate reads as zeros without special handling.
    std::map<uint8_t, std::vector<CObject*>> Furniture(CRoom* room)
    {
        std::map<uint8_t, std::vector<CObject*>> out;
        WalkTagList<CObject>(room->ThingList, &CObject::AutoPlacedObjectNode,
                             [&](CObject* object) { out[object->TypeId].push_back(object); });
        return out;
    }
    int32_t CountEffects(int32_t id) const
    {
        int32_t n = 0;
        for (const auto& e : engine.effects)
            n += e.id == id ? 1 : 0;
        return n;
    }
    int32_t CountSamples(int32_t sample) const
    {
        int32_t n = 0;
        for (const auto& p : sound.played)
            n += p.sample == sample ? 1 : 0;
        return n;
    }
    std::vector<CCreature*> CreaturesOn(int32_t column, int32_t row)
    {
        std::vector<CCreature*> out;
        WalkTagList<CThing>(At(column, row)->MapWhoHead, &CThing::MapWhoNode, [&](CThing* thing) {
            // The tile's list links things of all kinds, so the cast picks out the creatures and
            // passes over furniture and bodies.
            if (CCreature* c = dynamic_cast<CCreature*>(thing))
                out.push_back(c);
        });
        return out;
    }
    int32_t saved[CPlayerSettings::kPetDungeonLevels] = {};
};

} // namespace

TEST_F(FrontEndGateRooms, OnlyASixteenTileGateIsFurnished)
{
    struct Case {
        int32_t x0, y0, x1, y1;
        size_t chains, holders, firstRow, secondRow, pillars;
    };
    // The sizes 15 and 20 lie on either side of 16, and 8 x 2 reaches 16 in another shape, so a
    // test for "at least 16" or for a 4 x 4 square would fail here.
    const Case cases[] = {
        {1, 8, 4, 11, 8, 1, 7, 30, 8},  // 4 x 4
        {1, 1, 5, 3, 0, 0, 0, 0, 0},    // 15 tiles
        {1, 1, 4, 5, 0, 0, 0, 0, 0},    // 20 tiles
        {9, 1, 9, 1, 0, 0, 0, 0, 0},    // 1 tile
        {1, 1, 8, 2, 8, 1, 7, 30, 8},   // 16 tiles in two rows: the size counts, not the shape
    };
    for (const Case& c : cases) {
        CRoom* room = Gate(c.x0, c.y0, c.x1, c.y1);
        auto f = Furniture(room);
        SCOPED_TRACE(room->Size);
        EXPECT_EQ(room->Functional, 1);
        EXPECT_EQ(f[kChain].size(), c.chains);
        EXPECT_EQ(size_t(room->GetFrontEndGateChainCount()), c.chains);
        EXPECT_EQ(f[kGemHolder].size(), c.holders);
        EXPECT_EQ(f[kFirstRow].size(), c.firstRow);
        EXPECT_EQ(f[kSecondRow].size(), c.secondRow);
        // The eight pillars are spread over four object types, so only their sum is checked.
        EXPECT_EQ(f[89].size() + f[134].size() + f[135].size() + f[136].size(), c.pillars);
        EXPECT_EQ(room->GetFrontEndGemHolderTag() != 0, c.holders == 1);
        // The rectangles overlap, as 5 x 3 and 4 x 5 both start at (1, 1), so each gate has to go
        // before the next is built.
        world->Rooms.ReleaseRoom(room->TagId);
    }
}

TEST_F(FrontEndGateRooms, TheFurnitureStandsOnItsTilesFacingItsWays)
{
    CRoom* room = Gate(1, 8, 4, 11);
    // Chain order row by row: tile i is (1 + i % 4, 8 + i / 4).
    const std::pair<int32_t, int32_t> chains[8] = {{0, 1024}, {3, 1024}, {6, 1024}, {9, 1024},
                                                   {5, 0},    {8, 0},    {11, 0},   {14, 0}};
    std::vector<std::pair<int32_t, int32_t>> seen;
    for (int32_t slot = 0; slot < kFrontEndGateChains; ++slot) {
        CObject* chain = dynamic_cast<CObject*>(ThingTagTable[room->GetFrontEndGateChainTag(slot)]);
        ASSERT_NE(chain, nullptr);
        EXPECT_EQ(chain->TypeId, kChain);
        EXPECT_EQ(chain->AutoPlaced, 1);
        // Turns a position back into the tile's place in the chain: a chain at (3, 9) gives (3 -
        // 1) + (9 - 8) * 4 = 6.
        const int32_t index = ((chain->Position.x >> 12) - 1) + ((chain->Position.y >> 12) - 8) * 4;
        seen.emplace_back(index, chain->Angle);
        EXPECT_EQ(chain->RenderInfo.Phase, chain->RenderInfo.LastPhase);
    }
    // Both lists are sorted, so the check covers which tiles carry chains and which way they face,
    // but not which slot holds which chain.
    std::sort(seen.begin(), seen.end());
    std::vector<std::pair<int32_t, int32_t>> expected(chains, chains + 8);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
    // Valid slots run from 0 to 7, and a slot past them gives tag 0 instead of reading the bytes
    // that follow.
    EXPECT_EQ(room->GetFrontEndGateChainTag(8), 0) << "no ninth slot";

    CObject* holder = dynamic_cast<CObject*>(ThingTagTable[room->GetFrontEndGemHolderTag()]);
    ASSERT_NE(holder, nullptr);
    // The holder belongs on tile 1 of the chain, which is column 1 + 1 and row 8.
    EXPECT_EQ(holder->Position.x, Centre(2));
    EXPECT_EQ(holder->Position.y, Centre(8));

    // The tags of both rows come from functions that take no room, unlike the chain and holder
    // tags, which are read through the gate itself.
    const uint16_t* first = GetFrontEndGateFirstRowTags();
    for (int32_t k = 0; k < kFrontEndGateFirstRow; ++k) {
        CObject* o = dynamic_cast<CObject*>(ThingTagTable[first[k]]);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->TypeId, kFirstRow);
        // The row stands 410 units into column 4, about a tenth of a tile from its western edge,
        // where a centred object would be 2048 units in.
        EXPECT_EQ(o->Position.x, 4 * 4096 + 410) << "tile 3 is column 4";
        EXPECT_EQ(o->Position.y, Centre(8));
        EXPECT_EQ(o->Angle, 1536);
        EXPECT_EQ(o->GetState(), 43);
        // The seven objects are numbered from 1 to 7 in the order of their tags, so a value of 0
        // never occurs among them.
        EXPECT_EQ(o->SinkKind, k + 1);
        EXPECT_EQ(o->SinkTargetHeight, o->Position.z) << "already at its height: it stands still";
        EXPECT_EQ(o->ObjectFlags & 1, 0);
    }
    const uint16_t* second = GetFrontEndGateSecondRowTags();
    for (int32_t k = 0; k < kFrontEndGateSecondRow; ++k) {
        CObject* o = dynamic_cast<CObject*>(ThingTagTable[second[k]]);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->TypeId, kSecondRow);
        EXPECT_EQ(o->Position.x, Centre(3)) << "tile 10 is (3, 10)";
        EXPECT_EQ(o->Position.y, Centre(10));
        EXPECT_EQ(o->Angle, 1024);
    }
}

TEST_F(FrontEndGateRooms, SparklesStopAfterTheEighthTurnWhileTheChainsGoOnRattling)
{
    CRoom* room = Gate(1, 8, 4, 11);
    std::vector<int32_t> sparklesByTick;
    int32_t chainSoundsEarly = 0;
    for (int32_t t = 0; t < 400; ++t) {
        // Effects only pile up in the recorder, so the length before the turn marks where this
        // turn's own effects begin.
        const size_t before = engine.effects.size();
        EXPECT_EQ(room->OnProcessTurn(), 1);
        int32_t sparkles = 0;
        for (size_t i = before; i < engine.effects.size(); ++i)
            sparkles += engine.effects[i].id == 348 || engine.effects[i].id == 360 ? 1 : 0;
        sparklesByTick.push_back(sparkles);
        // Turn 7 is the eighth, the last that may sparkle. The count of chain sounds taken here is
        // the base for showing that they go on afterwards.
        if (t == 7)
            chainSoundsEarly = CountSamples(831);
    }
    EXPECT_EQ(room->GetFrontEndTick(), 400);
    int32_t early = 0;
    for (int32_t t = 0; t < 8; ++t)
        early += sparklesByTick[size_t(t)];
    // Each of the eight sparkling tiles fires once in eight turns.
    EXPECT_EQ(early, 8);
    for (size_t t = 8; t < sparklesByTick.size(); ++t)
        EXPECT_EQ(sparklesByTick[t], 0) << "turn " << t;
    // Effects 349 and 350 are counted over all 400 turns, so each must start a single time and not
    // again with every turn.
    EXPECT_EQ(CountEffects(349), 1);
    EXPECT_EQ(CountEffects(350), 1);
    EXPECT_EQ(CountSamples(746), 1) << "the gem holder hums once, on the first turn after the gate's creation";
    EXPECT_GT(CountSamples(831), chainSoundsEarly) << "the chains rattle on";
    for (const auto& p : sound.played) {
        if (p.sample == 831) {
            // The chains' sample must play from the gate's own bank, 77, and not from bank 5 of
            // the chain's object type.
            EXPECT_EQ(p.bank, kGateBank);
        }
    }
}

TEST_F(FrontEndGateRooms, StaleChainAndHolderTagsAreSkipped)
{
    CRoom* room = Gate(1, 8, 4, 11);
    // One chain destroyed, one slot naming an object of another type.
    world->Things.DestroyObject(room->GetFrontEndGateChainTag(0));
    // The chain slots start at byte 7 of the room data with two bytes each, low byte first, so
    // slot 1 is bytes 9 and 10. The holder's tag has to be copied before the holder is destroyed
    // on the next lines.
    room->Data[7 + 2] = uint8_t(room->GetFrontEndGemHolderTag() & 255);
    room->Data[7 + 3] = uint8_t(room->GetFrontEndGemHolderTag() >> 8);
    world->Things.DestroyObject(room->GetFrontEndGemHolderTag());
    // Slots 0 and 1 no longer lead to a chain, which leaves 8 - 2 = 6. The rattling comes
    // irregularly, so many turns are run to hear it.
    for (int32_t t = 0; t < 200; ++t)
        room->OnProcessTurn();
    EXPECT_EQ(CountSamples(746), 0);
    EXPECT_GT(CountSamples(831), 0) << "the six live chains still rattle";
}

TEST_F(FrontEndGateRooms, TheGateCreatureShowsThePetDungeonProgress)
{
    const std::pair<int32_t, uint8_t> cases[] = {{0, 0},  {1, 0},  {2, 14}, {3, 30},
                                                 {4, 13}, {5, 29}, {6, 31}, {7, 21}};
    // One gate serves every case, and it covers tile (2, 9), where the creature is placed.
    Gate(1, 8, 4, 11);
    for (const auto& [n, type] : cases) {
        SetCompleted(n);
        // Each call first clears the tile and then places the creature for the current progress,
        // so going from 0 to 7 also shows that creatures don't gather there.
        world->PlaceFrontEndGateCreature();
        std::vector<CCreature*> on = CreaturesOn(2, 9);
        SCOPED_TRACE(n);
        if (type == 0) {
            EXPECT_TRUE(on.empty());
            continue;
        }
        ASSERT_EQ(on.size(), 1u) << "the previous creature went";
        CCreature* c = on.front();
        EXPECT_EQ(c->TypeId, type);
        EXPECT_EQ(c->PlayerId, local);
        // 9216 is 2 * 4096 + 1024, a quarter of the way into column 2, while 38912 is 9 * 4096 +
        // 2048, the middle of row 9.
        EXPECT_EQ(c->Position.x, 9216);
        EXPECT_EQ(c->Position.y, 38912);
        EXPECT_EQ(c->Angle, 512);
        EXPECT_EQ(c->Scale, 3072);
        EXPECT_EQ(c->LightId, 0);
    }
}

TEST_F(FrontEndGateRooms, EveryCreatureOnTheTileGoesWithoutABody)
{
    Gate(1, 8, 4, 11);
    // Two creatures on the tile: the second must not be lost when the first
    // leaves the tile's list.
    Creature(kSoldier, local, 2, 9);
    Creature(kSoldier, enemy, 2, 9);
    // With one level completed no new creature is placed, so the tile must end up empty and only
    // the removal is seen.
    SetCompleted(1);
    ASSERT_EQ(CreaturesOn(2, 9).size(), 2u);
    world->PlaceFrontEndGateCreature();
    EXPECT_TRUE(CreaturesOn(2, 9).empty());
    // A full pool shows that both creatures were really destroyed, and not just unlinked from the
    // tile or left as dying things.
    EXPECT_EQ(world->Things.GetFreeCreatureCount(), kCreaturePoolSize) << "both went back to the pool";
    EXPECT_EQ(world->Things.Counters[kCounterDeadBodies], 0);
}

TEST_F(FrontEndGateRooms, WithoutAGateOnTheTileNothingHappens)
{
    // Four levels would bring a creature of type 13 if a gate were here, so the lack of one comes
    // from the missing gate and not from the progress.
    SetCompleted(4);
    CCreature* a = Creature(kSoldier, local, 2, 9);
    world->PlaceFrontEndGateCreature();
    // Now the tile does belong to a room, but to a lair, so the check has to look at the room's
    // type and not just at its presence.
    Rect(kLair, 1, 8, 4, 11);
    world->PlaceFrontEndGateCreature();
    ASSERT_EQ(CreaturesOn(2, 9), std::vector<CCreature*>{a});
}

TEST_F(FrontEndGateRooms, ASavedChainCountAboveEightIsRefused)
{
    CRoom* room = Gate(1, 8, 4, 11);
    const std::pair<uint8_t, int32_t> cases[] = {{0, 1}, {8, 1}, {9, 0}, {255, 0}};
    for (const auto& [count, ok] : cases) {
        // Byte 6 is the chain count that the slots follow. A count of 9 would make a reader go
        // past the eight slots, so 8 is the highest accepted.
        room->Data[6] = count;
        EXPECT_EQ(room->CheckFrontEndGateData(), ok) << int(count);
    }
    CRoom* lair = Rect(kLair, 9, 1, 9, 1);
    lair->Data[6] = 200;
    EXPECT_EQ(lair->CheckFrontEndGateData(), 1) << "another type's bytes mean something else";
}

TEST_F(FrontEndGateRooms, TheHeroGateTileEntersAtItsFirstTile)
{
    struct Case {
        int32_t x0, y0, x1, y1;
        bool shaped;
    };
    // The rectangles have 1, 2 and 4 tiles, and only the single tile gets navigation shape 3.
    const Case cases[] = {{6, 3, 6, 3, true}, {8, 5, 9, 5, false}, {10, 2, 11, 3, false}};
    for (const Case& c : cases) {
        CRoom* room = Rect(kGateTile, c.x0, c.y0, c.x1, c.y1);
        room->OnCreate();
        // Starting at -1 proves that the call writes both values even when the entrance is still
        // 0, 0.
        int32_t column = -1, row = -1;
        room->GetHeroGateEntrance(&column, &row);
        EXPECT_EQ(column, 0);
        EXPECT_EQ(row, 0);
        // The entrance isn't known until the size change has run; it is then the room's first
        // tile, for example (8, 5) for the second case.
        room->OnChangeSize();
        room->GetHeroGateEntrance(&column, &row);
        EXPECT_EQ(column, c.x0);
        EXPECT_EQ(row, c.y0);
        EXPECT_EQ(GetNavigationTileShape(c.x0, c.y0) == 3, c.shaped) << room->Size;
    }
}
