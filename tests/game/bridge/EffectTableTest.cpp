// The effect definition tables: loading in id order, the queries, the
// descriptors filled field by field, and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/EngineHeap.h"
#include "engine/MeshResource.h"
#include "fixtures/MeshWriter.h"
#include "fixtures/WorldDataWriter.h"
#include "game/bridge/EffectRig.h"
#include "game/world/DefinitionRecords.h"
#include "tools/SampleEffects.h"

namespace effecttabletest {

using effectrig::Rig;
using fixtures::EffectElementSpec;
using fixtures::EffectSpec;

// Both life bounds are 5, so the record leaves no range for the lifetime. `next` stays 0 unless a
// test names a following effect.
EffectSpec Effect(uint16_t id, uint16_t next = 0)
{
    EffectSpec e;
    e.name = "Effect" + std::to_string(id);
    e.id = id;
    e.nextEffect = next;
    e.lifeMin = e.lifeMax = 5;
    return e;
}

EffectElementSpec Element(uint16_t id)
{
    EffectElementSpec e;
    e.name = "Element" + std::to_string(id);
    e.id = id;
    e.lifeMin = e.lifeMax = 3;
    return e;
}

} // namespace effecttabletest

using namespace effecttabletest;

// The effects are written as 5, 2, 9 and must read back as 2, 5, 9, so every lookup below is
// checked against sorted order and not against file order.
TEST(EffectTable, RecordsAreKeptInIdOrderAndTheirChecksumsSummed)
{
    Rig rig;
    ASSERT_TRUE(rig.Load({Element(7), Element(3)}, {Effect(5), Effect(2), Effect(9)}));
    ASSERT_EQ(rig.bridge.GetEffectCount(), 3);
    EXPECT_EQ(rig.bridge.GetEffectCapacity(), 3);
    EXPECT_EQ(rig.bridge.GetEffectIdAt(0), 2);
    EXPECT_EQ(rig.bridge.GetEffectIdAt(1), 5);
    EXPECT_EQ(rig.bridge.GetEffectIdAt(2), 9);
    // An index past either end answers 0 and does not wrap, unlike the next and previous queries
    // further down.
    EXPECT_EQ(rig.bridge.GetEffectIdAt(3), 0);
    EXPECT_EQ(rig.bridge.GetEffectIdAt(-1), 0);
    // The expected checksum adds the sums of the records in their callback form, not their file
    // form. Addition gives the same result in any order, so sorting the table cannot change it.
    uint32_t sum = 0;
    for (uint16_t id : {5, 2, 9})
        sum += fixtures::EffectRecordSum(fixtures::EffectCallbackRecord(Effect(id)));
    EXPECT_EQ(rig.bridge.GetEffectChecksum(), sum);

    EXPECT_EQ(rig.bridge.GetFirstEffectId(), 2);
    EXPECT_EQ(rig.bridge.GetNextEffectId(9), 2) << "the last wraps to the first";
    EXPECT_EQ(rig.bridge.GetNextEffectId(2), 5);
    EXPECT_EQ(rig.bridge.GetPreviousEffectId(2), 9) << "the first wraps to the last";
    // Id 4 is not in the table. The query answers 0 and does not move on to the nearest larger id,
    // 5.
    EXPECT_EQ(rig.bridge.GetNextEffectId(4), 0);
    // Order is not the table index: order 1 answers 0 here, while GetEffectIdAt(1) above answers
    // 5.
    EXPECT_EQ(rig.bridge.FindEffectIdByOrder(0), 2);
    EXPECT_EQ(rig.bridge.FindEffectIdByOrder(1), 0);
    EXPECT_EQ(rig.bridge.HasEffect(5), 1);
    EXPECT_EQ(rig.bridge.HasEffect(6), 0);
    EXPECT_EQ(rig.bridge.FindEffect(100), nullptr) << "starts at the last record, which is smaller";
    EXPECT_EQ(rig.bridge.FindEffect(0), nullptr);
    ASSERT_NE(rig.bridge.FindEffect(9), nullptr);
    EXPECT_EQ(rig.bridge.FindEffect(9)->Id, 9);

    EXPECT_EQ(rig.bridge.GetFirstEffectElementId(), 3);
    // With only 3 and 7 in the table both neighbours of 7 are 3: the next by wrapping to the
    // first, the previous by stepping back one.
    EXPECT_EQ(rig.bridge.GetNextEffectElementId(7), 3);
    EXPECT_EQ(rig.bridge.GetPreviousEffectElementId(7), 3);
    EXPECT_EQ(rig.bridge.GetEffectElementCount(), 2);
    EXPECT_EQ(rig.bridge.GetEffectElementCapacity(), 2);
    EXPECT_EQ(rig.bridge.HasEffectElement(7), 1);
    EXPECT_EQ(rig.bridge.FindEffectElementIdByOrder(0), 3);
}

// The rig connects a bridge but loads no file, so these queries run on tables that were never
// filled. They must answer 0 or null, even for the wrapping next and previous.
TEST(EffectTable, EmptyTablesAnswerNothing)
{
    Rig rig;
    EXPECT_EQ(rig.bridge.GetFirstEffectId(), 0);
    EXPECT_EQ(rig.bridge.GetNextEffectId(1), 0);
    EXPECT_EQ(rig.bridge.GetPreviousEffectElementId(1), 0);
    EXPECT_EQ(rig.bridge.FindEffectIdByOrder(0), 0);
    EXPECT_EQ(rig.bridge.FindEffectElement(1), nullptr);
}

// A record goes through Fill into the descriptor and through ToBytes into its stored form, which
// is compared byte by byte. Offsets that no line below sets are expected to be zero, among them
// the first 27 bytes, so the name must not show up there.
TEST(EffectTable, ElementDescriptorIsFilledFieldByField)
{
    EffectElementSpec s;
    s.name = "Spark";
    s.flags = 0x0000024B;
    s.lifeMin = 10;
    s.lifeMax = 70000;        // saturates to 65535
    s.drag = 300;
    s.restitution = 65536;    // saturates to 65535
    s.gravity = -40000;       // saturates to -32768
    s.scaleMin = 2048;
    s.scaleMax = 6144;
    s.speedMin = -100;
    s.speedMax = 40000;       // saturates to 32767
    s.endScale = 0x12345678;
    // The ids are made of differing bytes, 0x0102, 0x0304 and so on, so that a swapped field or a
    // wrong byte order shows up at its own offset.
    s.id = 0x0102;
    s.trailEffect = 0x0304;
    s.endElement = 0x0506;
    s.bounceElement = 0x0708;
    s.floorElement1 = 0x090A;
    s.floorElement2 = 0x0B0C;
    s.verticalMin = -2;
    s.verticalMax = 0x0D0E;
    s.fadePart = 40;
    s.colour = {11, 22, 33};
    s.spare = {44, 55};
    const std::vector<uint8_t> record = fixtures::EffectElementCallbackRecord(s);
    EffectElementDescriptor d;
    d.Fill(record.data(), nullptr);
    // The buffer starts uninitialised, so ToBytes has to write every byte, the zero ones included,
    // for the comparison to hold.
    uint8_t bytes[kEffectElementDescriptorSize];
    d.ToBytes(bytes);

    const uint32_t sum = fixtures::EffectRecordSum(record);
    uint8_t expected[kEffectElementDescriptorSize] = {};
    // Values are laid down one byte at a time, low byte first, because many fields sit at odd
    // offsets with no padding. For example, 0x24B at 31 becomes 4B 02 00 00.
    auto u16 = [&](int o, uint16_t v) { expected[o] = uint8_t(v); expected[o + 1] = uint8_t(v >> 8); };
    auto u32 = [&](int o, uint32_t v) { u16(o, uint16_t(v)); u16(o + 2, uint16_t(v >> 16)); };
    u32(27, sum);
    u32(31, 0x24B);
    u16(35, 10);
    u16(37, 65535);
    u16(39, 300);
    u16(41, 65535);
    // The bit pattern 0x8000 is -32768, the lower limit of a signed 16-bit field. Life and
    // restitution clamp at the unsigned limit 65535 instead.
    u16(43, 0x8000);
    u16(45, 2048);
    u16(47, 6144);
    u16(49, uint16_t(-100));
    u16(51, 32767);
    // The stored order differs from the order the spec was filled in: the two vertical speeds come
    // before the end scale, and the ids follow the fade byte.
    u16(53, uint16_t(-2));
    u16(55, 0x0D0E);
    u32(57, 0x12345678);
    expected[61] = 40;
    u16(62, 0x0102);
    u16(64, 0x0304);
    u16(66, 0x0506);
    u16(68, 0x0708);
    u16(70, 0x090A);
    u16(72, 0x0B0C);
    expected[74] = 11;
    expected[75] = 22;
    expected[76] = 33;
    expected[77] = 44;
    expected[78] = 55;
    for (int i = 0; i < kEffectElementDescriptorSize; ++i)
        EXPECT_EQ(bytes[i], expected[i]) << "offset " << i;
}

TEST(EffectTable, EffectDescriptorIsFilledFieldByField)
{
    EffectSpec s;
    s.name = "Burst";
    s.light = {100, -200, 300, 3000, 0x1080, {0, 0, 0}, 9};
    s.light.colour = {5, 0, 0};
    s.flags = 0x00C14F;
    s.scaleA = 1000;
    s.scaleB = 2000;
    s.gravity = 50;
    s.restitution = 60000;
    s.drag = 70;
    s.spare = 80;
    s.speedMin = 90;
    s.speedMax = 100;
    s.verticalMin = -110;
    s.verticalMax = 120;
    s.id = 0x2122;
    s.nextEffect = 0x2324;
    s.endEffect = 0x2526;
    s.floorEffect = 0x2728;
    s.lavaEffect = 0x292A;
    s.waterEffect = 0x2B2C;
    s.lightFade = 0x2D2E;
    s.lifeMin = 7;
    s.lifeMax = 9;
    s.list = {1, 0, 0, 4, 0, 0, 0, 0};
    // The values run -5, -2, 1 and on up to 28 and never hit zero. A zero parameter is not copied
    // by Fill, so it could not prove that its slot was stored.
    for (int i = 0; i < 12; ++i)
        s.parameters[size_t(i)] = int16_t(i * 3 - 5);
    s.generation = 4;
    s.count = 12;
    const std::vector<uint8_t> record = fixtures::EffectCallbackRecord(s);
    EffectDescriptor d;
    // With no engine passed, no resource can add sub-elements, so their count at byte 143 is
    // expected to stay zero.
    d.Fill(record.data(), nullptr);
    uint8_t bytes[kEffectDescriptorSize];
    d.ToBytes(bytes);

    uint8_t expected[kEffectDescriptorSize] = {};
    auto u16 = [&](int o, uint16_t v) { expected[o] = uint8_t(v); expected[o + 1] = uint8_t(v >> 8); };
    auto u32 = [&](int o, uint32_t v) { u16(o, uint16_t(v)); u16(o + 2, uint16_t(v >> 16)); };
    u32(27, 100);
    u32(31, uint32_t(-200));
    u32(35, 300);
    u32(39, 3000);
    u32(43, 0x1081);  // a colour byte makes the block present
    expected[47] = 5;
    expected[50] = 9;
    u32(51, fixtures::EffectRecordSum(record));
    for (int i = 0; i < 12; ++i)
        u16(55 + 2 * i, uint16_t(int16_t(i * 3 - 5)));
    // The eight list slots take two bytes each from offset 79, so slot 3 lies at 79 + 3 * 2 = 85.
    // The empty slots between them stay zero.
    u16(79, 1);
    u16(85, 4);
    u32(95, 0xC14F);
    u16(99, 1000);
    u16(101, 2000);
    u16(103, 50);
    u16(105, 60000);
    u16(107, 70);
    u16(109, 80);
    u16(111, 90);
    u16(113, 100);
    u16(115, uint16_t(-110));
    u16(117, 120);
    u16(119, 0x2D2E);
    u16(121, 0x2122);
    u16(123, 0x2324);
    u16(125, 0x2526);
    u16(127, 0x2728);
    u16(129, 0x292A);
    u16(131, 0x2B2C);
    expected[133] = 4;
    u16(134, 7);
    u16(136, 9);
    expected[138] = 12;
    // The stored number is the highest slot in use, not how many are used: slots 0 and 3 give 3,
    // not 2.
    expected[147] = 3;  // slots 0 and 3 in use
    for (int i = 0; i < kEffectDescriptorSize; ++i)
        EXPECT_EQ(bytes[i], expected[i]) << "offset " << i;
}

// The spec sets a count, list slot 7 and parameter 0, but the presence mask leaves them out. Fill
// must go by the mask, so these fields keep the descriptor's own defaults although the record has
// values for them.
TEST(EffectTable, AbsentFieldsAndZeroParametersAreNotCopied)
{
    EffectSpec s;
    s.id = 4;
    s.count = 9;
    s.list = {3, 0, 0, 0, 0, 0, 0, 7};
    s.parameters[0] = 12;
    // Presence: only the id word (14) and the first list word (23).
    const uint64_t present = (uint64_t(1) << 14) | (uint64_t(1) << 23);
    const std::vector<uint8_t> record = fixtures::EffectCallbackRecord(s, present);
    EffectDescriptor d;
    d.Parameters[1] = 99;  // a zero in the record leaves what is there
    d.Fill(record.data(), nullptr);
    EXPECT_EQ(d.Id, 4);
    EXPECT_EQ(d.Count, 0);
    EXPECT_EQ(d.List[0], 3);
    EXPECT_EQ(d.List[7], 0);
    EXPECT_EQ(d.Parameters[0], 0);
    EXPECT_EQ(d.Parameters[1], 99);
    // The last index is worked out from the slots that were copied. The 7 in slot 7 was masked
    // out; had it counted, this would be 7.
    EXPECT_EQ(d.LastIndex, 0) << "only slot 0 in use";
}

// A draw picks a slot from 0 to LastIndex inclusive and returns what it holds, so an empty slot
// yields id 0. Gaps in the list therefore lower the chance that any element is made.
TEST(EffectTable, PickElementIdDrawsAmongTheSlotsUpToTheLastIndex)
{
    EffectDescriptor d;
    d.List[0] = 10;
    d.List[3] = 13;
    d.LastIndex = 3;
    // The seed is passed by pointer and carried from draw to draw. Starting from a fixed value
    // makes the 200 draws the same on every run.
    uint32_t seed = 1;
    bool seen[4] = {};
    for (int i = 0; i < 200; ++i) {
        const uint16_t id = d.PickElementId(&seed);
        ASSERT_TRUE(id == 10 || id == 13 || id == 0);
        // Slots 1 and 2 are both empty and cannot be told apart by their id, so either one marks
        // seen[1], and seen[2] is never set.
        seen[id == 10 ? 0 : id == 13 ? 3 : 1] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[3]) << "empty slots 1 and 2 are drawn too";
    // LastIndex is left at its default, which makes slot 0 the whole range, so the draw can only
    // give 5.
    EffectDescriptor single;
    single.List[0] = 5;
    EXPECT_EQ(single.PickElementId(&seed), 5);
    EXPECT_EQ(single.GetLastId(), 5);
}

TEST(EffectTable, DamagedFilesFailTheLoad)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<std::vector<uint8_t>> one{fixtures::EffectRecord(Effect(1))};
    // The chunk holds one valid record but announces 70000, so the announced count alone has to
    // fail the load. The negative case copies it and changes only that number.
    fixtures::CountedChunk huge;
    huge.chunkId = 270;
    huge.records = one;
    huge.recordCount = 70000;
    fixtures::CountedChunk negative = huge;
    negative.recordCount = -3;
    const std::vector<Case> cases = {
        {"two headers", fixtures::WorldDataWriter().AddRecords(270, one).AddRecords(270, one).Build()},
        {"a count above 65535", fixtures::WorldDataWriter().AddCounted(huge).Build()},
        {"a negative count", fixtures::WorldDataWriter().AddCounted(negative).Build()},
        {"cut short", [&] {
             std::vector<uint8_t> b = fixtures::EffectFile({Effect(1), Effect(2)});
             b.resize(b.size() - 40);
             return b;
         }()},
    };
    // Each case gets a new rig, so no table or file from an earlier case can affect the result.
    for (const Case& c : cases) {
        Rig rig;
        fixtures::WriteFileBytes(rig.dir.File("Effects.vwd"), c.bytes.data(), c.bytes.size());
        // A damaged file answers 0, while a file that does not exist answers 1, as
        // AMissingFileLeavesTheTableEmpty checks.
        EXPECT_EQ(rig.bridge.LoadEffectFile(rig.dir.File("Effects.vwd").c_str()), 0) << c.what;
    }
}

TEST(EffectTable, RecordsPastTheAnnouncedCountAreIgnored)
{
    Rig rig;
    fixtures::CountedChunk chunk;
    chunk.chunkId = 270;
    chunk.records = {fixtures::EffectRecord(Effect(3)), fixtures::EffectRecord(Effect(1)),
                     fixtures::EffectRecord(Effect(2))};
    // Three records follow an announced count of two. Capacity comes from the announced count, so
    // storing the third would run past the room set aside.
    chunk.recordCount = 2;
    const std::vector<uint8_t> bytes = fixtures::WorldDataWriter().AddCounted(chunk).Build();
    fixtures::WriteFileBytes(rig.dir.File("Effects.vwd"), bytes.data(), bytes.size());
    rig.bridge.LoadEffectFile(rig.dir.File("Effects.vwd").c_str());
    EXPECT_LE(rig.bridge.GetEffectCount(), 2);
    EXPECT_EQ(rig.bridge.GetEffectCapacity(), 2);
}

TEST(EffectTable, AMissingFileLeavesTheTableEmpty)
{
    Rig rig;
    // A missing file counts as a successful load of nothing, so callers cannot take the result 1
    // to mean that effects are present.
    EXPECT_EQ(rig.bridge.LoadEffectFile(rig.dir.File("Nothing.vwd").c_str()), 1);
    EXPECT_EQ(rig.bridge.GetEffectCount(), 0);
}

TEST(EffectTable, TheSampleFilesLoadAndEveryEffectPlays)
{
    Rig rig;
    const tools::SampleEffectFiles files = tools::MakeSampleEffectFiles();
    fixtures::WriteFileBytes(rig.dir.File("EffectElements.vwd"), files.elements.data(), files.elements.size());
    fixtures::WriteFileBytes(rig.dir.File("Effects.vwd"), files.effects.data(), files.effects.size());
    ASSERT_EQ(rig.bridge.LoadEffectFile(rig.dir.File("EffectElements.vwd").c_str()), 1);
    ASSERT_EQ(rig.bridge.LoadEffectFile(rig.dir.File("Effects.vwd").c_str()), 1);
    EXPECT_EQ(rig.bridge.GetEffectElementCount(), 13);
    ASSERT_EQ(rig.bridge.GetEffectCount(), 23);
    bool types[19] = {};
    for (int32_t i = 0; i < rig.bridge.GetEffectCount(); ++i) {
        const EffectDescriptor* d = rig.bridge.FindEffect(rig.bridge.GetEffectIdAt(i));
        ASSERT_NE(d, nullptr);
        // Generation indexes `types` on the next line, so the range is asserted first to stay
        // inside its 19 entries, 0 to 18.
        ASSERT_LT(d->Generation, 19);
        types[d->Generation] = true;
        // The effects are spread over tile centres, twelve to a row and six tiles between rows.
        // Effect 13 lands on tile (3, 8), at x 14336 and y 34816. All 23 stay inside the rig's 16
        // by 16 map.
        const CFixedVector at{(2 + i % 12) * 4096 + 2048, (2 + i / 12 * 6) * 4096 + 2048, 1024};
        EXPECT_EQ(rig.bridge.CreateEffect(d->Id, 1, at, at, 0, nullptr), 1) << d->Id;
    }
    for (bool seen : types)
        EXPECT_TRUE(seen) << "every generation type";
    // These ids must be in the sample set by number. 222, for one, is the effect the possessed
    // creature's throw creates.
    for (uint16_t id : {22, 45, 222, 364})
        EXPECT_EQ(rig.bridge.HasEffect(id), 1) << id;
    int32_t most = 0;
    // Step sizes cycle through 1, 2 and 3, which makes 99 in all over the 50 batches, so updates
    // of more than one step are covered too.
    for (int32_t batch = 0; batch < 50; ++batch) {
        rig.bridge.UpdateEffects(1 + batch % 3);
        // Slots in use are counted against kBridgeThingSlots - 1, the free count of an untouched
        // pool. The peak is kept because effects end during the run and the final count could be
        // low.
        most = std::max(most, kBridgeThingSlots - 1 - BridgeThings::FreeCount());
    }
    EXPECT_GT(most, 100) << "the effects emit";
    // Closing the map must give back every slot taken by effects that are still alive, which
    // brings the free count to its full value again.
    rig.bridge.ProcessEngineMessage(GameMessage{0, 0, 0, kMessageMapClosed});
    EXPECT_EQ(BridgeThings::FreeCount(), kBridgeThingSlots - 1);
}

namespace effecttabletest {

// Mesh files by name for the mesh cache.
std::map<std::string, std::vector<uint8_t>>& PointMeshes()
{
    // A function static lets PointMeshSource, a plain function with no context argument, reach the
    // files that the test adds.
    static std::map<std::string, std::vector<uint8_t>> files;
    return files;
}

// The returned pointer refers to the bytes held in the map, so an entry must not be changed or
// cleared while the mesh cache may still read it. For an unknown name the result is null and
// `size` is left untouched.
const uint8_t* PointMeshSource(const char* name, size_t* size)
{
    auto found = PointMeshes().find(name);
    if (found == PointMeshes().end())
        return nullptr;
    *size = found->second.size();
    return found->second.data();
}

// An engine whose meshes (kinds 4 to 8) come from the mesh cache, with
// handles of cache index + 1 as the real engine gives.
class MeshEngine : public CEngineInterface {
public:
    int32_t LoadResourceByName(const char* name, int32_t kind, uint32_t, uint32_t* handle, int32_t,
                               int32_t) override
    {
        // Index -1 stands for no mesh, whether the kind is outside 4 to 8 or the registration
        // failed. Adding 1 keeps handle 0 free for that case: cache index 0 becomes handle 1. The
        // call itself returns 1 either way, so only the handle tells.
        const int32_t index = kind >= 4 && kind <= 8 ? RegisterMeshResource(name, 1, 1, 0) : -1;
        *handle = index >= 0 ? uint32_t(index) + 1 : 0;
        return 1;
    }
};

} // namespace effecttabletest

// A kind-8 resource's control points become the effect's sub-elements, one
// a point: world offsets from the engine's tiles (height downward),
// truncated, and the point's value as the frame of its animation block.
TEST(EffectTable, APointListResourceGivesOneSubElementAPoint)
{
    // Point lists need no surfaces: meshes without materials or sprites.
    ASSERT_TRUE(EngineHeapInit(8u * 1024u * 1024u));
    SetMeshFileSource(PointMeshSource);
    InitMeshCache();
    fixtures::PolyMeshSpec mesh;
    mesh.WriteControls = true;
    mesh.Points = {{0.5f, -1.25f, -0.5f}, {2.0f, 0.0001f, 1.0f}, {0.0f, 0.0f, 0.0f}};
    // Each control is a point index followed by a value, and sub-elements come out in control
    // order, not point order. The first, {1, 7}, takes point 1 at (2.0, 0.0001, 1.0): x is 2 *
    // 4096 = 8192, y is 0.4096 cut to 0, z is negated to -4096, and the frame is 7.
    mesh.Controls = {{1, 7}, {0, 3}, {2, 0}};
    PointMeshes()["Sparks"] = fixtures::WritePolyMesh(mesh);
    fixtures::PolyMeshSpec plain;
    plain.Points = {{1.0f, 1.0f, 1.0f}};
    PointMeshes()["Plain"] = fixtures::WritePolyMesh(plain);

    // Sub-elements need kind 8, a mesh that loads and control points in it. "Plain" loads but has
    // no controls, "Gone" has no file and gets handle 0, and kind 6 loads the same "Sparks" mesh
    // without reading its points.
    struct Case {
        const char* name;
        const char* resource;
        uint8_t kind;
        std::vector<std::array<int32_t, 4>> subs;   // x, y, z, frame
    } cases[] = {
        {"three points", "Sparks", 8, {{8192, 0, -4096, 7}, {2048, -5120, 2048, 3}, {0, 0, 0, 0}}},
        {"a mesh without points", "Plain", 8, {}},
        {"a missing mesh", "Gone", 8, {}},
        {"a plain mesh kind", "Sparks", 6, {}},
    };
    MeshEngine engine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectSpec s = Effect(3);
        s.resource = c.resource;
        s.resourceKind = c.kind;
        const std::vector<uint8_t> record = fixtures::EffectCallbackRecord(s);
        EffectDescriptor d;
        d.Fill(record.data(), &engine);
        ASSERT_EQ(d.SubElements.size(), c.subs.size());
        for (size_t i = 0; i < c.subs.size(); ++i) {
            EXPECT_EQ(d.SubElements[i].Offset.x, c.subs[i][0]) << i;
            EXPECT_EQ(d.SubElements[i].Offset.y, c.subs[i][1]) << i;
            EXPECT_EQ(d.SubElements[i].Offset.z, c.subs[i][2]) << i;
            // Parameter 0 is 4096 for every point. Only the 16-bit value at 4 varies, carrying the
            // control's value as the frame.
            EXPECT_EQ(d.SubElements[i].Animation.ParameterU32(0), 4096u);
            EXPECT_EQ(d.SubElements[i].Animation.ParameterU16(4), c.subs[i][3]);
            EXPECT_EQ(d.SubElements[i].Animation.Kind, 0);
        }
        uint8_t bytes[kEffectDescriptorSize];
        d.ToBytes(bytes);
        EXPECT_EQ(int32_t(bytes[143]), int32_t(c.subs.size())) << "the count in the stored form";
    }
    // The order matters: the cache is released while the engine heap still exists, and the file
    // source is removed before the bytes it points into are cleared.
    ReleaseMeshCache();
    SetMeshFileSource(nullptr);
    EngineHeapRelease();
    PointMeshes().clear();
}
