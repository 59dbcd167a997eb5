/*
 * Checks how objects take, hold and give back ids from one shared table, and how id-linked lists,
 * id saving and per-id serials behave on top of it. The table, the search hint, the forced id and
 * the free count are globals that outlive a test, so a fixture resets the hint and the forced id
 * before each test and checks the table afterwards. Creating an object takes an id and destroying
 * it frees the id, so the scope of a local decides when its id returns. The list tests chain
 * objects by id instead of by pointer, with 0 ending the chain.
 */
#include "game/world/Tag.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/world/TagSerial.h"
#include "library/DiscFile.h"

namespace {

// The smallest object that takes an id, through its CTag base, with one link so that it can also
// join a list.
class TestObject : public CTag {
public:
    TagLink Link;
};

// Every test starts from an empty table with the hint at 1 and must give
// every id back: the fixture checks the free count after each test.
class TagTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The check comes first and is fatal: gtest skips the test body after a fatal failure in
        // SetUp, so a leak shows up here and not as unexpected ids further on.
        ASSERT_EQ(ThingTagFreeCount, kTagIdCount) << "a previous test leaked tags";
        // The hint carries over from test to test; without the reset, the ids written out as 1, 2
        // and 3 below would depend on what ran before.
        ResetTagHint();
        ClearForcedTagId();
    }
    void TearDown() override
    {
        // Drops a forced id that a test left armed when it stopped early.
        ClearForcedTagId();
        // The locals of the test body are destroyed before TearDown runs, so all ids must be back
        // by now.
        EXPECT_EQ(ThingTagFreeCount, kTagIdCount);
        for (int id = 0; id < kTagTableSize; ++id) {
            EXPECT_EQ(ThingTagTable[id], nullptr) << id;
            EXPECT_EQ(ThingTagAlive[id], 0) << id;
        }
    }
};

// A file whose writes store at most `limit` bytes.
class ShortWriteFile : public FileSystem::QvFile {
public:
    explicit ShortWriteFile(int32_t limit) : m_limit(limit) {}
    int32_t Close() override { return 0; }
    int32_t Read(void*, int32_t) override { return -1; }
    // Stores what the remaining limit allows and returns that number, so a caller sees a short
    // write as on a full disk. With a limit of 1 and a count of 2 it stores one byte and returns
    // 1, and the next call stores nothing.
    int32_t Write(const void* buffer, int32_t count) override
    {
        int32_t n = count < m_limit ? count : m_limit;
        const uint8_t* p = static_cast<const uint8_t*>(buffer);
        bytes.insert(bytes.end(), p, p + n);
        m_limit -= n;
        return n;
    }
    int32_t Seek(int32_t, int32_t) override { return -1; }
    int32_t GetSize() override { return int32_t(bytes.size()); }
    int32_t Tell() override { return int32_t(bytes.size()); }
    const void* Map() override { return nullptr; }
    int32_t Flush(int32_t* result) override { return *result = 0; }
    int32_t Open(int32_t* result, const char*, uint32_t) override { return *result = -1; }

    std::vector<uint8_t> bytes;

private:
    // The bytes that may still be stored: each Write lowers it, so the limit holds for the file
    // and not for a single call.
    int32_t m_limit;
};

} // namespace

TEST_F(TagTest, IdsStartAtOneAfterTheHintIsReset)
{
    TestObject a;
    TestObject b;
    EXPECT_EQ(a.TagId, 1);
    EXPECT_EQ(b.TagId, 2);
    EXPECT_EQ(ThingTagTable[1], &a);
    EXPECT_EQ(ThingTagAlive[2], 1);
    EXPECT_EQ(ThingTagFreeCount, kTagIdCount - 2);
    EXPECT_EQ(ThingTagHint, 3);
}

TEST_F(TagTest, DestroyingGivesTheIdBack)
{
    auto a = std::make_unique<TestObject>();
    // Copied out because the object is gone after the reset.
    uint16_t id = a->TagId;
    a.reset();
    EXPECT_EQ(ThingTagTable[id], nullptr);
    EXPECT_EQ(ThingTagAlive[id], 0);
    EXPECT_EQ(ThingTagFreeCount, kTagIdCount);
}

TEST_F(TagTest, FreedIdIsNotReusedBeforeTheSearchWraps)
{
    std::vector<std::unique_ptr<TestObject>> objects;
    for (int i = 0; i < 10; ++i)
        objects.push_back(std::make_unique<TestObject>());
    objects[2].reset();  // id 3
    // The search starts at the hint, not at the lowest free id: ten objects leave it at 11, so the
    // freed 3 is passed over.
    ASSERT_EQ(ThingTagHint, 11);
    TestObject next;
    EXPECT_EQ(next.TagId, 11);
}

TEST_F(TagTest, SearchSkips4095AndWrapsToOne)
{
    // Moving the hint to the last id reaches the wrap without creating thousands of objects.
    ThingTagHint = kLastTagId;
    TestObject last;
    EXPECT_EQ(last.TagId, kLastTagId);
    EXPECT_EQ(ThingTagHint, 1) << "the hint wraps from 4095 to 1";
    TestObject first;
    EXPECT_EQ(first.TagId, 1);
    EXPECT_EQ(ThingTagTable[4095], nullptr);
}

// A forced id is a request for one object: the next one created takes it and clears the flag, and
// the one after that is searched for again from the old hint.
TEST_F(TagTest, ForcedIdIsTakenExactlyAndLeavesTheHint)
{
    TestObject a;
    ThingTagForcedId = 1000;
    ThingTagForcedFlag = 1;
    TestObject forced;
    EXPECT_EQ(forced.TagId, 1000);
    EXPECT_EQ(ThingTagForcedFlag, 0);
    EXPECT_EQ(ThingTagHint, 2) << "a forced id does not move the hint";
    TestObject searched;
    EXPECT_EQ(searched.TagId, 2);
}

TEST_F(TagTest, ForcedIdOutsideTheRangeOrHeldIsRefused)
{
    TestObject holder;  // id 1
    // 0 and the values from 4095 up lie outside the range; 1 lies inside it but is held by the
    // object above.
    const uint16_t refused[] = {0, 4095, 4096, 60000, 1};
    for (uint16_t id : refused) {
        ThingTagForcedId = id;
        ThingTagForcedFlag = 1;
        const int32_t freeBefore = ThingTagFreeCount;
        {
            // A refused request uses up the flag and does not fall back to the search: the object
            // stays at 0 although other ids are free.
            TestObject object;
            EXPECT_EQ(object.TagId, 0) << id;
            EXPECT_EQ(ThingTagForcedFlag, 0) << id;
            EXPECT_EQ(ThingTagFreeCount, freeBefore) << id;
        }
        EXPECT_EQ(ThingTagFreeCount, freeBefore) << "destroying an object without an id changes nothing";
    }
    // Neither the refusal of id 1 nor the end of the refused object may touch the holder's entry.
    EXPECT_EQ(ThingTagTable[1], &holder);
}

TEST_F(TagTest, ExhaustedTableLeavesTheObjectWithoutAnId)
{
    std::vector<std::unique_ptr<TestObject>> objects;
    // The hint starts at 1 and nothing is freed on the way, so object i gets id i + 1; the table
    // check below relies on this.
    for (int i = 0; i < kTagIdCount; ++i)
        objects.push_back(std::make_unique<TestObject>());
    ASSERT_EQ(ThingTagFreeCount, 0);
    EXPECT_EQ(objects.back()->TagId, kLastTagId);
    {
        TestObject extra;
        EXPECT_EQ(extra.TagId, 0);
        EXPECT_EQ(ThingTagFreeCount, 0);
    }
    EXPECT_EQ(ThingTagFreeCount, 0) << "the unnamed object's destruction gives nothing back";
    for (int id = 1; id <= kLastTagId; ++id)
        ASSERT_EQ(ThingTagTable[id], objects[size_t(id - 1)].get()) << id;
    // With one id back the search finds it wherever the hint stands.
    uint16_t freed = objects[99]->TagId;
    objects[99].reset();
    TestObject again;
    EXPECT_EQ(again.TagId, freed);
}

TEST_F(TagTest, LookupOfIdZeroIsNullAndAHeadOfZeroIsEmpty)
{
    EXPECT_EQ(ThingTagTable[0], nullptr);
    EXPECT_EQ(GetTaggedObject(0), nullptr);
    // 70000 is past any id, so the lookup has to check the range before it indexes the table.
    EXPECT_EQ(GetTaggedObject(70000), nullptr);
    EXPECT_EQ(IsTagAlive(0), 0);
    int visits = 0;
    WalkTagList<TestObject>(0, &TestObject::Link, [&](TestObject*) { ++visits; });
    EXPECT_EQ(visits, 0);
}

// Inserting puts each object in front. The removals then take a middle member, the head, the tail
// and the last one left, since each of these repairs a different set of links.
TEST_F(TagTest, ListInsertWalkAndRemove)
{
    TestObject a, b, c, d;
    uint16_t head = 0;
    for (TestObject* o : {&a, &b, &c, &d})
        InsertTagListHead(head, o, &TestObject::Link);
    // Captures the head by reference, so each call walks the list as it stands at that moment.
    auto order = [&]() {
        std::vector<uint16_t> ids;
        WalkTagList<TestObject>(head, &TestObject::Link, [&](TestObject* o) { ids.push_back(o->TagId); });
        return ids;
    };
    EXPECT_EQ(order(), (std::vector<uint16_t>{d.TagId, c.TagId, b.TagId, a.TagId})) << "newest first";
    EXPECT_EQ(d.Link.Previous, 0);
    EXPECT_EQ(a.Link.Next, 0);

    RemoveFromTagList(head, &b, &TestObject::Link);  // middle
    EXPECT_EQ(order(), (std::vector<uint16_t>{d.TagId, c.TagId, a.TagId}));
    // A removed member's own links are cleared, so it no longer points into the list it left.
    EXPECT_EQ(b.Link.Previous, 0);
    EXPECT_EQ(b.Link.Next, 0);
    EXPECT_EQ(c.Link.Next, a.TagId);
    EXPECT_EQ(a.Link.Previous, c.TagId);

    RemoveFromTagList(head, &d, &TestObject::Link);  // head
    EXPECT_EQ(head, c.TagId);
    EXPECT_EQ(c.Link.Previous, 0);
    RemoveFromTagList(head, &a, &TestObject::Link);  // tail
    EXPECT_EQ(order(), (std::vector<uint16_t>{c.TagId}));
    RemoveFromTagList(head, &c, &TestObject::Link);
    EXPECT_EQ(head, 0);
}

// The walk has to fetch the next id before it calls the visitor. Removal sets the visited member's
// Next to 0, so reading it afterwards would end the walk after one visit instead of three.
TEST_F(TagTest, WalkSurvivesRemovingTheVisitedMember)
{
    TestObject a, b, c;
    uint16_t head = 0;
    for (TestObject* o : {&a, &b, &c})
        InsertTagListHead(head, o, &TestObject::Link);
    int visits = 0;
    WalkTagList<TestObject>(head, &TestObject::Link, [&](TestObject* o) {
        ++visits;
        RemoveFromTagList(head, o, &TestObject::Link);
    });
    EXPECT_EQ(visits, 3);
    EXPECT_EQ(head, 0);
}

TEST_F(TagTest, SaveWritesTwoLittleEndianBytes)
{
    // The two bytes differ, so the expected 02 01 shows their order; equal bytes would hide a
    // swap.
    ThingTagHint = 0x0102;
    TestObject a;
    ASSERT_EQ(a.TagId, 0x0102);
    ShortWriteFile file(16);
    EXPECT_EQ(a.Save(&file), 1);
    EXPECT_EQ(SaveTagId(0x0ABC, &file), 1);
    EXPECT_EQ(file.bytes, (std::vector<uint8_t>{0x02, 0x01, 0xBC, 0x0A}));

    ShortWriteFile shortFile(1);
    EXPECT_EQ(SaveTagId(7, &shortFile), 0) << "one byte of two is a failure";
}

// Each taking of an id raises its serial, searched or forced; a refused
// object and a freed id leave it; renewing raises it without a new object.
TEST_F(TagTest, EveryTakingOfAnIdRaisesItsSerial)
{
    // Freeing an id does not lower its serial, and other tests take id 1000 too, so the checks
    // count from the value found here.
    const uint32_t before = GetTagSerial(1000);
    {
        ThingTagForcedId = 1000;
        ThingTagForcedFlag = 1;
        TestObject first;
        ASSERT_EQ(first.TagId, 1000);
        EXPECT_EQ(GetTagSerial(1000), before + 1);
        // The first object cleared the flag, so the request has to be armed again.
        ThingTagForcedId = 1000;
        ThingTagForcedFlag = 1;
        TestObject refused;   // the id is held
        EXPECT_EQ(refused.TagId, 0);
        EXPECT_EQ(GetTagSerial(1000), before + 1);
        RenewTagSerial(1000);
        EXPECT_EQ(GetTagSerial(1000), before + 2);
    }
    EXPECT_EQ(GetTagSerial(1000), before + 2);   // freed: unchanged
    ThingTagForcedId = 1000;
    ThingTagForcedFlag = 1;
    TestObject again;
    EXPECT_EQ(again.TagId, 1000);
    EXPECT_EQ(GetTagSerial(1000), before + 3);
    // Ids outside the table answer 0 and are not written.
    EXPECT_EQ(GetTagSerial(uint32_t(kTagTableSize)), 0u);
    RenewTagSerial(uint32_t(kTagTableSize));
}
