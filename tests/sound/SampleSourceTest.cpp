// The leaves and the chain mechanics: drains on the injected clock, silent
// entries, half-rate PCM, streamed and mapped data, Find, Finish, pools.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

#include "fixtures/SampleChains.h"
#include "fixtures/SampleDataWriter.h"
#include "library/gfx/SystemServices.h"
#include "platform/Clock.h"
#include "sound/FadeFilters.h"
#include "sound/LoopFilters.h"
#include "sound/PcmSources.h"
#include "sound/SequenceFilters.h"
#include "sound/SilentSources.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Either spelling of the sanitizer check may define this: a predefined macro, or __has_feature,
// which is tested in a nested #if because a preprocessor without it could not parse the call.
#define SOUND_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SOUND_TEST_ASAN 1
#endif
#ifdef SOUND_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

using fixtures::OpenedBank;

// Writes small sample banks, makes leaf sources from them in streamed and mapped form, and
// compares what Read delivers with the bytes written. EntryData gives the expected bytes by
// cutting an entry out of the file image, so no source takes part in computing the answer. The
// playing tests call Read until result 1, which marks the end; result 0 with no bytes means the
// sound is still draining. Later tests link sources into chains, where the outermost one owns the
// rest, and then watch the class pools and several threads at work. Sources are given back with
// Release, and a bank's reference count shows whether one was missed.
std::vector<uint8_t> EntryData(const std::vector<uint8_t>& file, uint32_t index)
{
    // An entry has its data length as a 32-bit value at byte 4 and its data from byte 40 on, so
    // the slice below runs from offset + 40 for length bytes.
    const uint32_t offset = fixtures::SampleDataEntryOffset(file, index);
    uint32_t length = 0;
    std::memcpy(&length, file.data() + offset + 4, 4);
    return std::vector<uint8_t>(file.begin() + offset + 40, file.begin() + offset + 40 + length);
}

// The drain is the play time of the last buffer plus 200 ms, here 100 + 200 = 300 ms, and the end
// must come at exactly that millisecond.
TEST(SampleSourceTest, ALeafDrainsForItsLastBufferPlus200Ms)
{
    // 16-bit stereo at 44,100 Hz: 4 x 4,410 bytes are 100 ms of sound.
    OpenedBank bank(fixtures::WriteSampleData({fixtures::PcmEntry(44100, 16, 2, 4410, 1)}));
    for (bool streamed : {true, false}) {
        SCOPED_TRACE(streamed ? "streamed" : "mapped");
        platform::ManualClock clock(5000000);
        QvAudioSource* leaf = fixtures::MakeLeaf(bank.Kind(streamed), 1);
        ASSERT_NE(leaf, nullptr);
        std::vector<uint8_t> buffer(20000);
        uint32_t delivered = 0, flags = 0;
        // The buffer is larger than the 17,640 bytes of data, so one read takes everything. The
        // result is still 0, because without kReadEndAtOnce the sound only ends after its drain.
        EXPECT_EQ(leaf->Read(buffer.data(), 20000, &delivered, &flags), 0);
        EXPECT_EQ(delivered, 4u * 4410);
        for (uint32_t ms = 0; ms < 300; ms += 50) {
            // A value that cannot be right, so the check for 0 proves that a draining read writes
            // the count.
            delivered = 99;
            EXPECT_EQ(leaf->Read(buffer.data(), 9216, &delivered, &flags), 0) << ms;
            EXPECT_EQ(delivered, 0u);
            // Five steps of 50 and a last one of 49 leave the clock at 299 ms, one short of the
            // end.
            clock.AdvanceMilliseconds(ms == 250 ? 49 : 50);
        }
        EXPECT_EQ(leaf->Read(buffer.data(), 9216, &delivered, &flags), 0) << "299 ms";
        clock.AdvanceMilliseconds(1);
        EXPECT_EQ(leaf->Read(buffer.data(), 9216, &delivered, &flags), 1) << "300 ms";
        EXPECT_EQ(delivered, 0u);
        leaf->Release();
    }
}

// With the flag set there is no drain: the read that takes the last byte also reports the end. The
// 17,640 bytes come as 10,000 with result 0 and 7,640 with result 1.
TEST(SampleSourceTest, WithReadFlagsBit0TheLastBytesComeWithResult1)
{
    const std::vector<uint8_t> bytes = fixtures::WriteSampleData({fixtures::PcmEntry(44100, 16, 2, 4410, 1)});
    OpenedBank bank(bytes);
    for (bool streamed : {true, false}) {
        QvAudioSource* leaf = fixtures::MakeLeaf(bank.Kind(streamed), 1);
        std::vector<uint8_t> buffer(10000);
        uint32_t delivered = 0, flags = kReadEndAtOnce;
        EXPECT_EQ(leaf->Read(buffer.data(), 10000, &delivered, &flags), 0);
        EXPECT_EQ(delivered, 10000u);
        EXPECT_EQ(leaf->Read(buffer.data(), 10000, &delivered, &flags), 1);
        EXPECT_EQ(delivered, 17640u - 10000);
        // The second read must continue at byte 10,000 of the data and put its bytes at the start
        // of the buffer.
        EXPECT_EQ(std::memcmp(buffer.data(), EntryData(bytes, 1).data() + 10000, delivered), 0);
        leaf->Release();
    }
}

TEST(SampleSourceTest, ARateOfZeroDrainsAs11025Hz)
{
    std::vector<uint8_t> bytes = fixtures::WriteSampleData({fixtures::PcmEntry(22050, 8, 1, 1103, 1)});
    // The rate is cleared in the file image before the bank opens it. The entry was written at
    // 22,050 Hz, at which 1,103 bytes last 50 ms and the drain would end at 250 ms, so the read at
    // 299 ms tells the two rates apart.
    fixtures::PatchU16(bytes, fixtures::SampleDataEntryOffset(bytes, 1) + fixtures::kSdtRateField, 0);
    OpenedBank bank(bytes);
    platform::ManualClock clock(5000000);
    QvAudioSource* leaf = fixtures::MakeLeaf(bank.mapped, 1);
    EXPECT_EQ(leaf->GetSampleRate(), 11025);
    std::vector<uint8_t> buffer(2000);
    uint32_t delivered = 0, flags = 0;
    EXPECT_EQ(leaf->Read(buffer.data(), 2000, &delivered, &flags), 0);
    clock.AdvanceMilliseconds(299); // 1,103 bytes at 11,025 Hz: 100 ms
    EXPECT_EQ(leaf->Read(buffer.data(), 2000, &delivered, &flags), 0);
    clock.AdvanceMilliseconds(1);
    EXPECT_EQ(leaf->Read(buffer.data(), 2000, &delivered, &flags), 1);
    leaf->Release();
}

TEST(SampleSourceTest, SilenceIsReportedNotWritten)
{
    OpenedBank bank(fixtures::WriteSampleData({fixtures::SilentEntry(1000)}));
    for (bool streamed : {true, false}) {
        QvAudioSource* leaf = fixtures::MakeLeaf(bank.Kind(streamed), 1);
        // The fill value shows whether Read touches the buffer: all 600 bytes must still hold it
        // after both reads, though 1,000 bytes are reported as delivered.
        std::vector<uint8_t> buffer(600, 0xA5);
        uint32_t delivered = 0, flags = 0;
        EXPECT_EQ(leaf->Read(buffer.data(), 600, &delivered, &flags), 0);
        EXPECT_EQ(delivered, 600u);
        // Silence has no drain: the flags are 0, yet the last 400 bytes already come with result
        // 1.
        EXPECT_EQ(leaf->Read(buffer.data(), 600, &delivered, &flags), 1);
        EXPECT_EQ(delivered, 400u);
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xA5), 600);
        leaf->Release();
    }
}

TEST(SampleSourceTest, HalfRateLeavesTakeEverySecondSampleAndScaleSilence)
{
    // The first entry has an odd 1,001 samples, or 2,002 bytes. The loop below stops after the
    // pair at byte 1,996, which gives 500 samples or 1,000 bytes and leaves the last sample out.
    const std::vector<uint8_t> bytes =
        fixtures::WriteSampleData({fixtures::PcmEntry(22050, 16, 1, 1001, 7), fixtures::SilentEntry(1000, 22050)});
    OpenedBank bank(bytes);
    const std::vector<uint8_t> data = EntryData(bytes, 1);
    std::vector<uint8_t> expected;
    // Each output sample consumes two input samples: an odd last one is left.
    for (size_t i = 0; i + 4 <= data.size(); i += 4)
        expected.insert(expected.end(), data.begin() + i, data.begin() + i + 2);
    for (bool streamed : {true, false}) {
        SCOPED_TRACE(streamed ? "streamed" : "mapped");
        // A 22,050 Hz channel at half rate plays 11,025 Hz: ratio 0.5.
        QvAudioSource* leaf = fixtures::MakeLeaf(bank.Kind(streamed), 1, 11025);
        EXPECT_EQ(leaf->GetSampleRate(), 11025);
        EXPECT_EQ(leaf->GetChannels(), 1u);
        fixtures::ChainRoot* root = fixtures::MakeRoot(leaf);
        EXPECT_EQ(fixtures::ReadOut(root, 300, 0, 100), expected);
        root->Release();
        QvAudioSource* silent = fixtures::MakeLeaf(bank.Kind(streamed), 2, 11025);
        // A silent leaf has no samples to skip, so its length is scaled instead: 1,000 x 0.5 =
        // 500.
        EXPECT_EQ(silent->GetLength(), 500u);
        silent->Release();
    }
    // A ratio of 1 asks for as many samples as the data has bytes left, at a
    // stride of 4: the samples stop at the data's end, and the sound ends.
    for (bool streamed : {true, false}) {
        fixtures::ChainRoot* root = fixtures::MakeRoot(fixtures::MakeLeaf(bank.Kind(streamed), 1, 22050));
        std::vector<std::pair<int32_t, uint32_t>> results;
        const std::vector<uint8_t> out = fixtures::ReadOut(root, 9216, 0, 100, &results);
        // The expected data is exactly 1,000 bytes long, so this compares all of it. Whatever
        // follows in the output is not compared, only limited to the 2,002 bytes of the entry.
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 1000), std::vector<uint8_t>(expected.begin(), expected.begin() + 1000));
        EXPECT_EQ(results.back().first, 1);
        EXPECT_LE(out.size(), data.size());
        root->Release();
    }
}

TEST(SampleSourceTest, StreamedAndMappedLeavesGiveTheSameBytesInAnyReadSize)
{
    // The entries hold 3,001, 10,000, 14,000 and 0 bytes. Chunks of 1 and 7 bytes split the 16-bit
    // samples, 100,000 takes any entry in one read, and the empty entry must end without
    // delivering a byte.
    const std::vector<uint8_t> bytes = fixtures::WriteSampleData(
        {fixtures::PcmEntry(11025, 8, 1, 3001, 1), fixtures::PcmEntry(22050, 16, 2, 2500, 2),
         fixtures::PcmEntry(44100, 16, 1, 7000, 3), fixtures::PcmEntry(44100, 8, 2, 0, 4)});
    OpenedBank bank(bytes);
    for (uint32_t index = 1; index <= 4; ++index)
        for (uint32_t chunk : {1u, 7u, 512u, 9216u, 100000u}) {
            std::vector<std::vector<uint8_t>> outs;
            for (bool streamed : {true, false}) {
                fixtures::ChainRoot* root = fixtures::MakeRoot(fixtures::MakeLeaf(bank.Kind(streamed), index));
                outs.push_back(fixtures::ReadOut(root, chunk, kReadEndAtOnce, 100000));
                root->Release();
            }
            // The streamed output is held against the file and the mapped output against the
            // streamed one, so a failure shows which kind went wrong.
            EXPECT_EQ(outs[0], EntryData(bytes, index)) << index << " " << chunk;
            EXPECT_EQ(outs[1], outs[0]) << index << " " << chunk;
        }
}

TEST(SampleSourceTest, AStreamedFileCutShortEndsTheSound)
{
    const std::vector<uint8_t> bytes = fixtures::WriteSampleData({fixtures::PcmEntry(22050, 16, 1, 5000, 1)});
    OpenedBank bank(bytes);
    // The leaf is made before the cut, while the file still has all 10,000 bytes of its data. It
    // must then stop at the 6,000 bytes that are left instead of waiting for the rest.
    QvAudioSource* leaf = fixtures::MakeLeaf(bank.streamed, 1);
    // The file loses its tail while the bank is open.
    ASSERT_EQ(::truncate(bank.dir.File("bank.sdt").c_str(), off_t(bytes.size() - 4000)), 0);
    fixtures::ChainRoot* root = fixtures::MakeRoot(leaf);
    std::vector<std::pair<int32_t, uint32_t>> results;
    const std::vector<uint8_t> out = fixtures::ReadOut(root, 9216, kReadEndAtOnce, 10, &results);
    EXPECT_EQ(out.size(), 10000u - 4000);
    EXPECT_EQ(results.back().first, 1);
    root->Release();
}

// A chain of sources that only carry identifiers.
struct Link : QvAudioSource {
    explicit Link(uint32_t id) { m_id = id; }
};

TEST(SampleSourceTest, FindCountsFromTheOutermost)
{
    // The identifier 5 is used twice, so the answer depends on where the search starts: from the
    // outer link it is the outer link itself, from the middle one it is the inner.
    Link* outer = new Link(5);
    Link* middle = new Link(7);
    Link* inner = new Link(5);
    middle->SetInner(inner);
    outer->SetInner(middle);
    EXPECT_EQ(outer->Find(5), outer);
    EXPECT_EQ(outer->Find(7), middle);
    EXPECT_EQ(middle->Find(5), inner);
    EXPECT_EQ(outer->Find(9), nullptr);
    // Releasing the outermost source releases the sources linked below it, so the other two must
    // not be released here as well.
    outer->Release();
}

TEST(SampleSourceTest, FinishRelinksOuterAndInner)
{
    Link* outer = new Link(1);
    Link* middle = new Link(2);
    Link* inner = new Link(3);
    middle->SetInner(inner);
    outer->SetInner(middle);
    EXPECT_EQ(inner->Outer(), middle);
    // The middle link takes itself out of the chain. The test does not use it again and later
    // releases only the outer link.
    middle->Finish();
    EXPECT_EQ(outer->GetInner(), inner);
    EXPECT_EQ(inner->Outer(), outer);
    // At the bottom: the outer is left without inner.
    inner->Finish();
    EXPECT_EQ(outer->GetInner(), nullptr);
    outer->Release();
}

TEST(SampleSourceTest, SetInnerReleasesTheOldInner)
{
    OpenedBank bank(fixtures::WriteSampleData({fixtures::SilentEntry(10)}));
    fixtures::ChainRoot* root = fixtures::MakeRoot(fixtures::MakeLeaf(bank.mapped, 1));
    EXPECT_EQ(bank.mapped->ReferenceCount(), 2) << "the leaf holds the bank";
    // The new leaf takes a bank reference and the old leaf gives its own back, so the count is 2
    // again. A count of 3 would mean that the old inner leaked.
    root->SetInner(fixtures::MakeLeaf(bank.mapped, 1));
    EXPECT_EQ(bank.mapped->ReferenceCount(), 2);
    // Releasing the old inner before storing the new one would destroy the leaf here, as both are
    // the same object.
    root->SetInner(root->GetInner()); // the same inner again is kept
    EXPECT_EQ(bank.mapped->ReferenceCount(), 2);
    root->Release();
    EXPECT_EQ(bank.mapped->ReferenceCount(), 1);
}

TEST(SampleSourceTest, EachClassReusesItsOwnObjectsAndTheOverlapsBypassThePool)
{
    QvAudioSource* first = new QvLoopFilter;
    // The address is kept as a plain pointer because the object itself may not be used after its
    // release.
    const void* address = first;
    first->Release();
#ifdef SOUND_TEST_ASAN
    EXPECT_TRUE(__asan_address_is_poisoned(address)) << "a source on the free list is poisoned";
    // The last byte is checked as well, so the poison must reach the end of the object and not
    // just its start.
    EXPECT_TRUE(__asan_address_is_poisoned(static_cast<const uint8_t*>(address) + sizeof(QvLoopFilter) - 1));
#endif
    // Both counters are read after the release, so the free count includes the first object. Other
    // tests may have left objects in the pool, which is why the checks compare with these values
    // and not with fixed numbers.
    const uint64_t fromHeap = QvLoopFilter::Pool().HeapAllocations();
    const size_t waiting = QvLoopFilter::Pool().FreeCount();
    EXPECT_GE(waiting, 1u);
    QvAudioSource* second = new QvLoopFilter;
    EXPECT_EQ(static_cast<const void*>(second), address) << "the freed object comes back";
#ifdef SOUND_TEST_ASAN
    EXPECT_FALSE(__asan_address_is_poisoned(address));
#endif
    EXPECT_EQ(QvLoopFilter::Pool().FreeCount(), waiting - 1);
    second->Release();
    // No new heap memory was needed for the second object.
    EXPECT_EQ(QvLoopFilter::Pool().HeapAllocations(), fromHeap);
    // A region filter has a pool of its own, though it derives from the loop.
    QvAudioSource* region = new QvLoopRegionFilter(nullptr);
    region->Release();
    // The released region filter must not turn up in the loop filter's list.
    EXPECT_EQ(QvLoopFilter::Pool().FreeCount(), waiting);
    EXPECT_GE(QvLoopRegionFilter::Pool().FreeCount(), 1u);
    // The overlap filters are bigger than the sequence filter whose allocator they use.
    const size_t sequences = QvSequenceFilter::Pool().FreeCount();
    const uint64_t sequenceHeap = QvSequenceFilter::Pool().HeapAllocations();
    // A block sized for the sequence filter could not hold either of these, so neither may be
    // taken from its free list or put on it.
    QvAudioSource* overlap = new QvOverlapFilter;
    QvAudioSource* crossfade = new QvCrossfadeFilter;
    overlap->Release();
    crossfade->Release();
    EXPECT_EQ(QvSequenceFilter::Pool().FreeCount(), sequences);
    EXPECT_EQ(QvSequenceFilter::Pool().HeapAllocations(), sequenceHeap);
}

TEST(SampleSourceTest, PoolsAndAStreamedBankServeSeveralThreadsAtOnce)
{
    // One thread plays a streamed entry while another reads headers of the
    // same file and a third makes and releases sources of the same classes.
    const std::vector<uint8_t> bytes = fixtures::WriteSampleData(
        {fixtures::PcmEntry(22050, 16, 2, 40000, 1), fixtures::PcmEntry(11025, 8, 1, 300, 2), fixtures::SilentEntry(9)});
    OpenedBank bank(bytes);
    std::vector<uint8_t> played;
    // Only this thread writes the played bytes, and the main thread reads them after the join, so
    // they need no lock.
    std::thread player([&] {
        fixtures::ChainRoot* root = fixtures::MakeRoot(fixtures::MakeLeaf(bank.streamed, 1));
        played = fixtures::ReadOut(root, 4096, kReadEndAtOnce, 1000);
        root->Release();
    });
    std::thread headers([&] {
        // 300 bytes at 11,025 Hz are 27.2 ms, cut to 27. A header read disturbed by the player's
        // reads of the same file would give another value.
        for (int i = 0; i < 2000; ++i)
            EXPECT_EQ(bank.streamed->GetEntryDurationMs(2), 27);
    });
    std::thread churn([&] {
        for (int i = 0; i < 2000; ++i) {
            QvAudioSource* a = fixtures::MakeLeaf(bank.streamed, 3);
            QvAudioSource* b = fixtures::MakeLeaf(bank.streamed, 2);
            a->Release();
            b->Release();
        }
    });
    // The main thread makes the same kinds of leaves from the mapped bank and releases them in the
    // opposite order to the churn thread, which mixes up the order in which objects return to the
    // shared pools.
    for (int i = 0; i < 2000; ++i) {
        QvAudioSource* a = fixtures::MakeLeaf(bank.mapped, 3);
        QvAudioSource* b = fixtures::MakeLeaf(bank.mapped, 2);
        b->Release();
        a->Release();
    }
    player.join();
    headers.join();
    churn.join();
    EXPECT_EQ(played, EntryData(bytes, 1));
    // Only the test's own reference is left, so no leaf lost or doubled one while the threads ran.
    EXPECT_EQ(bank.streamed->ReferenceCount(), 1);
}

} // namespace
