// TagCast, the class test of lookups by tag, answers as dynamic_cast does
// for every class that holds a tag, to every class it is asked for.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/ActionPoint.h"
#include "game/things/DeadBody.h"
#include "game/things/Door.h"
#include "game/things/EffectGenerator.h"
#include "game/things/Object.h"
#include "game/things/Shot.h"
#include "game/things/Trap.h"
#include "game/world/Tag.h"

namespace {

// A class that holds a tag and is none of the game's.
class PlainTag : public CTag {};

// Puts one object through TagCast and dynamic_cast for the class T and compares the pointers.
// Comparing addresses rather than yes or no also catches a cast that accepts the object but
// returns the wrong address.
template <class T>
void ExpectSameAnswer(CTag* object, const std::string& made, const char* asked)
{
    // The two names go into the message because the same check runs for each pair of made and
    // asked class.
    EXPECT_EQ(TagCast<T>(object), dynamic_cast<T*>(object)) << made << " asked as " << asked;
    const CTag* constant = object;
    EXPECT_EQ(TagCast<const T>(constant), dynamic_cast<const T*>(constant)) << made << " asked as const " << asked;
}

// Asks for the abstract levels as well as the concrete kinds, so a made object meets its own
// class, its bases and classes it has nothing to do with. A new tagged class needs a line here and
// an entry in the makers below.
void ExpectEveryAnswer(CTag* object, const std::string& made)
{
    ExpectSameAnswer<CThing>(object, made, "CThing");
    ExpectSameAnswer<CPhysicalThing>(object, made, "CPhysicalThing");
    ExpectSameAnswer<CMovingThing>(object, made, "CMovingThing");
    ExpectSameAnswer<CStaticThing>(object, made, "CStaticThing");
    ExpectSameAnswer<CCreature>(object, made, "CCreature");
    ExpectSameAnswer<CObject>(object, made, "CObject");
    ExpectSameAnswer<CTrap>(object, made, "CTrap");
    ExpectSameAnswer<CDoor>(object, made, "CDoor");
    ExpectSameAnswer<CShot>(object, made, "CShot");
    ExpectSameAnswer<CDeadBody>(object, made, "CDeadBody");
    ExpectSameAnswer<CActionPoint>(object, made, "CActionPoint");
    ExpectSameAnswer<CEffectGenerator>(object, made, "CEffectGenerator");
    ExpectSameAnswer<CPlayer>(object, made, "CPlayer");
    ExpectSameAnswer<CRoom>(object, made, "CRoom");
}

} // namespace

TEST(TagClass, EveryClassAnswersAsDynamicCast)
{
    // Factories rather than finished objects, so that one object at a time is alive and holds a
    // tag.
    const std::vector<std::pair<std::string, std::function<std::unique_ptr<CTag>()>>> makers = {
        {"CCreature", [] { return std::make_unique<CCreature>(); }},
        {"CObject", [] { return std::make_unique<CObject>(); }},
        {"CTrap", [] { return std::make_unique<CTrap>(); }},
        {"CDoor", [] { return std::make_unique<CDoor>(); }},
        {"CShot", [] { return std::make_unique<CShot>(); }},
        {"CDeadBody", [] { return std::make_unique<CDeadBody>(); }},
        {"CActionPoint", [] { return std::make_unique<CActionPoint>(); }},
        {"CEffectGenerator", [] { return std::make_unique<CEffectGenerator>(); }},
        {"CPlayer", [] { return std::make_unique<CPlayer>(); }},
        {"CRoom", [] { return std::make_unique<CRoom>(); }},
        {"a plain tag", [] { return std::make_unique<PlainTag>(); }},
    };
    for (const auto& [name, make] : makers) {
        std::unique_ptr<CTag> object = make();
        // Stops the test on tag 0, because the next line uses the tag as an index into the table.
        ASSERT_NE(object->TagId, 0) << name;
        EXPECT_EQ(ThingTagTable[object->TagId], object.get()) << name;
        ExpectEveryAnswer(object.get(), name);
    }
    // The static_cast gives the null a pointer type; a bare nullptr names no class to cast from.
    EXPECT_EQ(TagCast<CThing>(static_cast<CTag*>(nullptr)), nullptr);
    EXPECT_EQ(TagCast<const CCreature>(static_cast<const CTag*>(nullptr)), nullptr);
}
