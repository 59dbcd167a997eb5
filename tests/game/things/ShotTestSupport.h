#pragma once
// The thing test world with shot types: each test adds the types it needs
// (built from shot definitions through the world's own definition hook)
// before it makes a shot, and reaches the shots through the manager.
#include <ostream>
#include <vector>

#include "fixtures/ShotDefinitionWriter.h"
#include "game/things/Shot.h"
#include "game/things/ShotProcess.h"
#include "game/things/ShotTypeData.h"
#include "game/things/ThingTestSupport.h"

// Points compare and print whole in the shot tests.
static inline bool operator==(const CFixedVector& a, const CFixedVector& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
static inline void PrintTo(const CFixedVector& v, std::ostream* out)
{
    *out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

namespace shottest {

using namespace thingtest;

inline constexpr int32_t kShotTypeCapacity = 32;

// A plain missile: hits enemies, killed by a hit or a wall, no life limit.
inline fixtures::ShotDefinitionSpec Missile(uint8_t id)
{
    fixtures::ShotDefinitionSpec spec;
    spec.name = "Missile";
    spec.typeId = id;
    spec.life = 20;
    spec.speed = 1024;
    spec.size = 100;
    spec.hitKind = 2;
    spec.areaKind = 7;
    spec.data1 = 10;
    spec.flags = kShotKilledWhenBlocked | kShotKilledOnHit;
    return spec;
}

class ShotWorld : public ThingWorld {
protected:
    void SetUp() override
    {
        ThingWorld::SetUp();
        ASSERT_EQ(world->ShotTypes.Allocate(kShotTypeCapacity), 1);
    }

    ShotTypeData* AddShotType(const fixtures::ShotDefinitionSpec& spec)
    {
        const std::vector<uint8_t> record = fixtures::ShotCallbackRecord(spec);
        CWorld::OnShotDefinition(record.data(), world);
        return world->GetShotType(spec.typeId);
    }

    CShot* Shot(uint8_t type, uint16_t owner, const CFixedVector& at, uint16_t angle = 0)
    {
        CShot* shot = nullptr;
        EXPECT_EQ(things().CreateShot(type, owner, at, angle, &shot, 0), 1);
        return shot;
    }

    static CFixedVector At(int32_t tileX, int32_t tileY, int32_t z = 0)
    {
        return CFixedVector{Centre(tileX), Centre(tileY), z};
    }
};

} // namespace shottest
