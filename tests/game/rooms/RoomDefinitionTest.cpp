// Rooms: a room type definition filled from its level record: the values
// taken and derived, the graphics loaded by layout kind, the checksum and
// the refusals.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "fixtures/RoomDefinitionWriter.h"
#include "game/players/Player.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomRecordLayout.h"
#include "game/world/MapTestSupport.h"

namespace {

using namespace maptest;

// A value given to the floor terrain in SetUp, so that finding it in a room definition proves that
// the sound bank was taken from the floor and not from the record.
constexpr uint32_t kDefinitionFloorBank = 77;

// Stands in for the engine's resource loading: it notes the name, kind and flags of each request
// in order and can be told to fail for chosen names.
class NameRecordingEngine : public MapRecordingEngine {
public:
    // Handles count up from 1 because the name is appended first, so a handle of 0 in a definition
    // means that no piece was stored. A missing name also gets a nonzero handle written, and just
    // the return value tells the caller of the failure. Clearing the names starts the numbering
    // again at 1.
    int32_t LoadResourceByName(const char* name, int32_t kind, uint32_t flags, uint32_t* handle, int32_t,
                               int32_t) override
    {
        names.emplace_back(name);
        kinds.push_back(kind);
        flagWords.push_back(flags);
        *handle = uint32_t(names.size());
        return missing.count(name) ? 0 : 1;
    }
    std::vector<std::string> names;
    std::vector<int32_t> kinds;
    std::vector<uint32_t> flagWords;
    // Names put here make the load return 0; the request is still recorded. Clearing the list of
    // names does not empty this set.
    std::set<std::string> missing;
};

// Each test describes a record through Spec, lets the fixture writer turn it into bytes and
// applies these to a definition. The world supplies the floor terrain; the engine argument may be
// null when graphics do not matter.
class RoomDefinitionRecord : public MapFixture {
protected:
    void SetUp() override
    {
        // The base setup must come first, since the terrain changed on the next line belongs to
        // the world it prepares.
        MapFixture::SetUp();
        GetTerrain(kRoomFloor).SoundBank = kDefinitionFloorBank;
    }
    // The smallest description that ApplyRecord accepts with 1: a floor the world knows and a base
    // graphic with a name. The tile graphic ends in a digit so that the tests can see whether a
    // piece number replaces it or is appended.
    fixtures::RoomDefinitionSpec Spec(uint8_t type, uint8_t kind)
    {
        fixtures::RoomDefinitionSpec spec;
        spec.TypeId = type;
        spec.FloorTerrain = kRoomFloor;
        spec.LayoutKind = kind;
        spec.BaseGraphic = "Base";
        spec.TileGraphic = {"Foo1", 0x40, 2};
        return spec;
    }
    NameRecordingEngine names;
};

TEST_F(RoomDefinitionRecord, EveryValueLandsInItsField)
{
    fixtures::RoomDefinitionSpec spec = Spec(15, 2);
    spec.CostPerTile = 1234;
    // A negative value shows that the sign survives the trip through the record.
    spec.HealthRegeneration = -5;
    // Both bytes are in use, so the test can check the split: 0xA5 goes to FlagByte and 0x01 to
    // SecondFlagByte. Layout kind 2 does not add the whole-layout bit, so the full word comes back
    // unchanged.
    spec.Flags = 0x01A5;
    spec.FurtherByte = 9;
    spec.ExtraBytes[0] = 3;
    spec.ExtraBytes[1] = 4;
    spec.AlternateWallItems = 600;
    // Eight consecutive ids are divided between two fields: 40 to 45 fill the work objects and 46
    // and 47 the extra ones, which is why the second extra type is expected to be 47.
    for (int32_t k = 0; k < 8; ++k) {
        spec.ObjectIds[k] = uint8_t(40 + k);
        spec.EffectIds[k] = uint16_t(500 + k);
    }
    spec.LightColour[0] = 10;
    spec.LightColour[1] = 20;
    spec.LightColour[2] = 30;
    spec.LightHeight = 7000;
    spec.LightIntensity = 200;
    // Larger than 65535, so a radius cut to 16 bits would show up as 4464.
    spec.LightRadius = 70000;
    spec.TextValues[0] = 11;
    spec.TextValues[1] = 12;
    // The third text value is the one that GetNameTextId returns; the others get different numbers
    // so that a wrong index is noticed.
    spec.TextValues[2] = 2250;
    spec.TextValues[3] = 14;
    spec.OrderKey = 5;
    spec.KindByte = 3;
    spec.LastByte = 8;
    const std::vector<uint8_t> record = fixtures::WriteRoomDefinition(spec);
    ASSERT_EQ(record.size(), size_t(fixtures::kRoomCallbackRecordSize));
    RoomDefinition room;
    EXPECT_EQ(room.ApplyRecord(record.data(), world.get(), nullptr), 1);
    EXPECT_EQ(room.TypeId, 15);
    EXPECT_EQ(room.FloorTerrainId, kRoomFloor);
    EXPECT_EQ(room.CostPerTile, 1234);
    EXPECT_EQ(room.HealthRegeneration, -5);
    EXPECT_EQ(room.Flags, 0x01A5u);
    EXPECT_EQ(room.FlagByte, 0xA5);
    EXPECT_EQ(room.SecondFlagByte, 0x01);
    EXPECT_EQ(room.FurtherByte, 9);
    EXPECT_EQ(room.ExtraBytes[1], 4);
    EXPECT_EQ(room.AlternateWallItems, 600);
    EXPECT_EQ(room.WorkObjectTypes[0], 40);
    EXPECT_EQ(room.WorkObjectTypes[5], 45);
    EXPECT_EQ(room.ExtraObjectTypes[1], 47);
    EXPECT_EQ(room.EffectIds[7], 507);
    EXPECT_EQ(room.LightColour[0], 10);
    EXPECT_EQ(room.LightColour[2], 30);
    EXPECT_EQ(room.LightHeight, 7000);
    EXPECT_EQ(room.LightIntensity, 200);
    EXPECT_EQ(room.LightRadius, 70000u);
    EXPECT_EQ(room.GetNameTextId(), 2250);
    EXPECT_EQ(room.TextValues[3], 14);
    EXPECT_EQ(room.OrderKey, 5);
    EXPECT_EQ(room.KindByte, 3);
    EXPECT_EQ(room.LastByte, 8);
    EXPECT_EQ(room.LightValue, 1) << "the casino's tiles carry lights";
    EXPECT_EQ(room.SoundBank, kDefinitionFloorBank);
}

TEST_F(RoomDefinitionRecord, ARecordThatSetsNothingStillGivesItsIdChecksumLightAndSoundBank)
{
    fixtures::RoomDefinitionSpec spec = Spec(12, 2);
    spec.CostPerTile = 99;
    // Marks each value of the record as not set, so the cost of 99 in the description must not
    // reach the definition.
    for (int32_t flag = 0; flag < roomrecord::kFlagCount; ++flag)
        spec.Absent.push_back(flag);
    const std::vector<uint8_t> record = fixtures::WriteRoomDefinition(spec);
    RoomDefinition room;
    // These three fields are filled in beforehand to show that they survive. The kept floor is
    // what the sound bank is looked up from, and the kept blue boost flag is what sets the third
    // light colour to 255.
    room.CostPerTile = 7;
    room.FloorTerrainId = kRoomFloor;
    room.Flags = kRoomFlagBlueBoost;
    EXPECT_EQ(room.ApplyRecord(record.data(), world.get(), nullptr), 1);
    EXPECT_EQ(room.TypeId, 12);
    EXPECT_EQ(room.CostPerTile, 7) << "not set: kept";
    // The checksum is the plain sum of the record's bytes, taken over the whole record even when
    // none of its values is set.
    EXPECT_EQ(room.DefinitionChecksum, std::accumulate(record.begin(), record.end(), 0u));
    EXPECT_EQ(room.LightValue, 1);
    EXPECT_EQ(room.SoundBank, kDefinitionFloorBank);
    EXPECT_EQ(room.LightColour[2], 255) << "the flag's 255 also without a value";
    EXPECT_EQ(room.LightColour[1], 0);
}

TEST_F(RoomDefinitionRecord, TheFixtureRecordsChecksumIsGolden)
{
    fixtures::RoomDefinitionSpec spec = Spec(1, 2);
    spec.CostPerTile = 300;
    spec.Flags = 0x85;
    spec.Name = "Treasury";
    RoomDefinition room;
    // The expected sum depends on the fixture writer as well as on ApplyRecord: a change to the
    // bytes the writer puts out moves this number too. The cost of 300 is 0x012C, which adds 44
    // and 1.
    const std::vector<uint8_t> record = fixtures::WriteRoomDefinition(spec);
    room.ApplyRecord(record.data(), world.get(), nullptr);
    // 53 flags; cost 300 (44 + 1); flags 0x85; type 1; floor 8; kind 2;
    // "Foo1" 341, its flags 0x40 and kind 2; "Base" 379; "Treasury" 863.
    EXPECT_EQ(room.DefinitionChecksum, 1891u);
}

TEST_F(RoomDefinitionRecord, TheWholeLayoutBitFollowsTheLayoutKind)
{
    for (uint8_t kind = 1; kind <= 13; ++kind) {
        RoomDefinition room;
        // The record is a temporary that lives until the end of this statement, long enough for
        // ApplyRecord to read through the pointer.
        room.ApplyRecord(fixtures::WriteRoomDefinition(Spec(2, kind)).data(), world.get(), nullptr);
        const bool whole = kind == 1 || kind == 5 || kind == 7 || kind == 9 || kind == 12 || kind == 13;
        EXPECT_EQ((room.Flags & kRoomFlagWholeLayout) != 0, whole) << int(kind);
    }
}

TEST_F(RoomDefinitionRecord, GraphicsAreNamedByLayoutKind)
{
    // For kind 1 the piece number replaces the last character of "Foo1"; for kinds 2, 9 and 13 it
    // is appended. Kinds 11 and 13 ask for a destroyed piece after each intact one, with different
    // name patterns.
    struct Case {
        uint8_t kind;
        std::vector<std::string> names;  // before the base graphic
    };
    const std::vector<Case> cases = {
        {1, {"Foo0", "Foo1", "Foo2", "Foo6", "Foo7", "Foo8", "Foo9"}},
        {2, {"Foo10", "Foo11", "Foo12", "Foo13"}},
        {6, {}},
        {9, {"Foo11", "Foo12", "Foo13", "Foo14", "Foo15", "Foo16", "Foo17", "Foo18", "Foo19"}},
        {10, {"Foo1"}},
        {11, {"Foo10", "Foo1Destroyed0", "Foo11", "Foo1Destroyed1", "Foo12", "Foo1Destroyed2", "Foo13",
              "Foo1Destroyed3"}},
        {13, {"Foo10", "Foo10_DESTROYED", "Foo11", "Foo11_DESTROYED", "Foo12", "Foo12_DESTROYED", "Foo13",
              "Foo13_DESTROYED", "Foo14", "Foo14_DESTROYED", "Foo15", "Foo15_DESTROYED", "Foo16", "Foo16_DESTROYED"}},
    };
    for (const Case& c : cases) {
        // The recorder is shared by all cases, so it is emptied before each to compare the
        // requests of one definition alone.
        names.names.clear();
        RoomDefinition room;
        EXPECT_EQ(room.ApplyRecord(fixtures::WriteRoomDefinition(Spec(2, c.kind)).data(), world.get(), &names), 1);
        std::vector<std::string> expected = c.names;
        // The base graphic is requested last for each kind listed, also for kind 6, which loads no
        // tile pieces.
        expected.push_back("Base");
        EXPECT_EQ(names.names, expected) << "kind " << int(c.kind);
        EXPECT_EQ(names.kinds.back(), 5);
    }
    // A piece the engine lacks leaves its record empty.
    names.names.clear();
    names.missing.insert("Foo2");
    RoomDefinition room;
    room.ApplyRecord(fixtures::WriteRoomDefinition(Spec(2, 1)).data(), world.get(), &names);
    // Pieces are stored by the number in their name, not by the order of loading: "Foo2" failed
    // and leaves slot 2 empty, while "Foo6" fills slot 6 although it is the fourth piece
    // requested.
    EXPECT_EQ(room.TilePieces[2].Handle, 0u);
    EXPECT_NE(room.TilePieces[6].Handle, 0u);
    EXPECT_EQ(room.TilePieces[3].Handle, 0u) << "pieces 3 to 5 are not loaded";
}

TEST_F(RoomDefinitionRecord, AnUnknownFloorRefusesTheTypeForGood)
{
    fixtures::RoomDefinitionSpec spec = Spec(4, 2);
    // A floor id that the world does not know. The cost and flags that follow are valid, so their
    // absence afterwards shows where reading stopped.
    spec.FloorTerrain = 200;
    spec.CostPerTile = 10;
    spec.Flags = kRoomFlagOnOwnFloor | kRoomFlagPillars;
    // The definition registered in the world is used here, not a local one, because the building
    // calls below look the type up there.
    RoomDefinition& room = DefineRoomType(4, 0);
    EXPECT_EQ(room.ApplyRecord(fixtures::WriteRoomDefinition(spec).data(), world.get(), nullptr), 0);
    EXPECT_EQ(room.TypeId, 4);
    EXPECT_EQ(room.CostPerTile, 0) << "nothing after the floor is taken";
    EXPECT_FALSE(room.IsBuildable());
    // Claimed land of the local player and enough money remove the other obstacles, so the
    // refusals below come from the room type. Checking a tile, building one and starting a
    // placement must all refuse, and the placement slot stays without a type.
    OpenGrid(8, 8);
    FillRect(0, 0, 7, 7, kClaimed, local);
    CPlayer& me = *world->GetPlayer(local);
    me.Money = 1000;
    EXPECT_EQ(world->CanBuildRoomOnTile(3, 3, local, 4), 0);
    EXPECT_EQ(me.BuildRoomTile(3, 3, 4, 0, 1, 1, 8), 0);
    EXPECT_EQ(me.StartRoomPlacement(4, PackTileWord(2, 2), PackTileWord(4, 4)), 0);
    EXPECT_EQ(me.RoomPlacementInfo[0].RoomTypeId, 0);
}

TEST_F(RoomDefinitionRecord, AnEmptyBaseNameGivesZeroAfterEverythingElse)
{
    fixtures::RoomDefinitionSpec spec = Spec(3, 2);
    // Here the 0 comes at the end of the work: the name text has been taken and the type stays
    // buildable. A return of 0 alone therefore does not mean that the type is refused, as it is
    // with an unknown floor.
    spec.BaseGraphic.clear();
    spec.TextValues[2] = 77;
    RoomDefinition room;
    EXPECT_EQ(room.ApplyRecord(fixtures::WriteRoomDefinition(spec).data(), world.get(), nullptr), 0);
    EXPECT_EQ(room.GetNameTextId(), 77);
    EXPECT_TRUE(room.IsBuildable());
}

} // namespace
