// The order of a room's stored objects through a saved game: a crate
// carried back into a workshop after a newer one was stored must stand in
// the same list place in play and after a load, or the loaded game places
// the crates and hands workers another crate than the unbroken game.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomManager.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/WorldDoubles.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "tools/SampleLevel.h"

namespace storedobjectorder {

constexpr uint8_t kWorkshop = 10;

class StoredObjectOrder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ScenarioDriver::Options options;
        // The standing exceptions of orders no saved game holds, but not
        // that of the rooms' stored objects: their order must come back
        // by itself.
        options.Exceptions.MaxManaGainPerSecond = false;
        m_driver = std::make_unique<ScenarioDriver>(std::move(options));
        ASSERT_EQ(m_driver->Manager().AttachEngine(&m_engine, &GetSettings().Video), 1);
        ASSERT_TRUE(tools::MakeSampleLevelFiles().WriteAll(m_driver->Environment().Folder()));
        ASSERT_TRUE(m_driver->Load(tools::kSampleLevelName));
    }
    using ScenarioDriver = gametest::ScenarioDriver;

    CWorld& World() { return m_driver->World(); }
    CPlayer* Local() { return World().Players.GetPlayerByNumber(tools::kSampleLocalPlayer); }
    CRoom* Shop() { return World().Rooms.GetRoom(World().GetMapElement(6, 6)->GetRoomTag()); }
    // A trap crate of the sample's first trap type on the workshop's first
    // tile, owned by nobody yet.
    CObject* Crate()
    {
        CObject* crate = nullptr;
        EXPECT_TRUE(World().Things.CreateObject(tools::kSampleTrapCrate, NeutralPlayerId,
                                                CFixedVector{6 * 4096 + 2048, 6 * 4096 + 2048, 0}, &crate));
        if (crate) {
            crate->SetKindU32(objectdata::kCrateType, 1);
            crate->SetKindU8(objectdata::kCrateTypeId, tools::kSampleSentryTrap);
        }
        return crate;
    }
    std::vector<uint16_t> Stored()
    {
        std::vector<uint16_t> tags;
        if (CRoom* room = Shop())
            WalkTagList<CObject>(room->ObjectList, &CObject::RoomNode, [&](CObject* o) { tags.push_back(o->TagId); });
        return tags;
    }

    gametest::RecordingEngine m_engine;
    std::unique_ptr<ScenarioDriver> m_driver;
};

TEST_F(StoredObjectOrder, ACrateCarriedBackKeepsItsPlaceThroughALoad)
{
    // 3 x 3: a machine on the inner tile gives the workshop its space.
    for (int32_t y = 6; y <= 8; ++y)
        for (int32_t x = 6; x <= 8; ++x)
            ASSERT_EQ(Local()->BuildRoomTileNow(x, y, kWorkshop, 1, 1), 1) << x << "," << y;
    m_driver->Run(1);
    CRoom* shop = Shop();
    ASSERT_NE(shop, nullptr);
    ASSERT_EQ(shop->TypeId, kWorkshop);
    CObject* older = Crate();
    CObject* newer = Crate();
    ASSERT_TRUE(older && newer);
    const uint16_t olderTag = older->TagId;
    const uint16_t newerTag = newer->TagId;
    ASSERT_EQ(shop->StoreObject(older), 1);
    ASSERT_EQ(shop->StoreObject(newer), 1);
    // The older crate leaves (picked up) and is stored again.
    shop->ReleaseObject(older);
    ASSERT_EQ(shop->StoreObject(older), 1);
    const std::vector<uint16_t> before = Stored();
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before, (std::vector<uint16_t>{newerTag, olderTag})) << "the newer object first";
    const uint16_t fetched = shop->FindTrapCrate(tools::kSampleSentryTrap);
    EXPECT_EQ(fetched, newerTag);
    m_driver->Run(1);
    const uint32_t checksum = World().ComputeChecksum();

    EXPECT_EQ(m_driver->SaveAndReload(), "");
    EXPECT_EQ(Stored(), before);
    ASSERT_NE(Shop(), nullptr);
    EXPECT_EQ(Shop()->FindTrapCrate(tools::kSampleSentryTrap), fetched);
    EXPECT_EQ(World().ComputeChecksum(), checksum);
}

} // namespace storedobjectorder
