#include "library/Stream.h"

#include "library/DiscFile.h"

#include "FileTestSupport.h"
#include "fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using filetest::Pattern;

class StreamTest : public ::testing::Test {
protected:
    fixtures::TempDir dir;
    std::vector<uint8_t> bytes = Pattern(200000, 4);
    std::string path;

    void SetUp() override
    {
        path = dir.File("stream.bin");
        ASSERT_TRUE(fixtures::WriteFileBytes(path, bytes.data(), bytes.size()));
    }

    // A file stream on the test file, owned by one QvDiscFile.
    void OpenFile(QvDiscFile& file, uint32_t mode = kModeRead)
    {
        int32_t result;
        ASSERT_EQ(file.Open(&result, path.c_str(), mode), 0);
    }
};

TEST_F(StreamTest, WindowKeepsReadsAndSeeksInside)
{
    QvDiscFile file;
    OpenFile(file);
    ASSERT_EQ(file.Seek(1000, 0), 1000);
    auto* window = new QvWindowStream;
    int32_t result;
    window->SetWindow(&result, 100, 1000);
    file.SetStream(window);

    std::vector<uint8_t> buffer(150);
    EXPECT_EQ(file.Read(buffer.data(), 150), 100);
    EXPECT_EQ(std::memcmp(buffer.data(), bytes.data() + 1000, 100), 0);
    EXPECT_EQ(file.Read(buffer.data(), 150), 0);
    EXPECT_EQ(file.Seek(-10, 2), 90);
    EXPECT_EQ(file.Seek(101, 0), -1);
    EXPECT_EQ(file.Tell(), 90);
    EXPECT_EQ(file.Seek(1, 2), -1);
    EXPECT_EQ(file.Seek(-101, 2), -1);
    EXPECT_EQ(file.Seek(5, 3), -1);
    // A relative seek before the window's start is refused and moves nothing.
    EXPECT_EQ(file.Seek(0, 0), 0);
    EXPECT_EQ(file.Seek(-1, 1), -1);
    EXPECT_EQ(file.Tell(), 0);
    EXPECT_EQ(file.Seek(20, 1), 20);
    EXPECT_EQ(file.Read(buffer.data(), 4), 4);
    EXPECT_EQ(std::memcmp(buffer.data(), bytes.data() + 1020, 4), 0);
    EXPECT_EQ(file.Write(buffer.data(), 4), 0);
    EXPECT_EQ(file.GetSize(), 100);
    // The window's view is the member's bytes, whatever the arguments.
    auto view = static_cast<const uint8_t*>(window->Map(7, 7));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::memcmp(view, bytes.data() + 1000, 100), 0);
}

TEST_F(StreamTest, CursorsOnOneFileReadIndependently)
{
    QvDiscFile shared;
    OpenFile(shared);
    QvStream* bottom = shared.GetStream();
    QvDiscFile a, b;
    a.SetStream(bottom);
    a.SetStream(new QvCursorStream);
    shared.Seek(500, 0);
    b.SetStream(bottom);
    b.SetStream(new QvCursorStream); // takes the shared position 500 as its own
    uint32_t x = 0;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(a.Read(&x, 4), 4);
        EXPECT_EQ(std::memcmp(&x, bytes.data() + 4 * i, 4), 0);
        ASSERT_EQ(b.Read(&x, 4), 4);
        EXPECT_EQ(std::memcmp(&x, bytes.data() + 500 + 4 * i, 4), 0);
    }
    EXPECT_EQ(a.Tell(), 16);
    EXPECT_EQ(b.Tell(), 516);
    EXPECT_EQ(bottom->RefCount(), 3);
}

// The cursors share the bottom file's semaphore: every operation takes it
// and gives it back, refused seeks included, and an operation waits while
// another holder has it.
TEST_F(StreamTest, CursorTakesAndReturnsTheBottomSemaphore)
{
    QvDiscFile file;
    OpenFile(file);
    QvStream* bottom = file.GetStream();
    file.SetStream(new QvCursorStream);
    QvStreamLock* lock = file.GetStream()->GetLock();
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock, bottom->GetLock());

    uint32_t x = 0;
    EXPECT_EQ(file.Read(&x, 4), 4);
    EXPECT_EQ(file.Seek(-5, 0), -1);
    EXPECT_EQ(file.GetSize(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(file.Write(&x, 4), 0);
    {
        QvSemaphoreLock probe(*lock, false);
        EXPECT_EQ(probe.Acquire(0), 1);
    }

    // Held elsewhere: the read goes through only once the holder lets go.
    QvSemaphoreLock holder(*lock, false);
    ASSERT_EQ(holder.Acquire(0), 1);
    std::atomic<int32_t> got{-2};
    std::thread reader([&] { got = file.Read(&x, 4); });
    EXPECT_EQ(got.load(), -2);
    holder.Release();
    reader.join();
    EXPECT_EQ(got.load(), 4);
    EXPECT_EQ(std::memcmp(&x, bytes.data() + 4, 4), 0);
}

TEST_F(StreamTest, MemoryStreamSeeks)
{
    QvMemoryStream* memory = new QvMemoryStream;
    QvDiscFile file;
    int32_t result;
    ASSERT_EQ(memory->Allocate(&result, 10), 0);
    file.SetStream(memory);
    EXPECT_EQ(file.Seek(-11, 2), -1);
    EXPECT_EQ(file.Seek(8, 0), 8);
    EXPECT_EQ(file.Seek(3, 1), -1);
    EXPECT_EQ(file.Tell(), 8);
    EXPECT_EQ(file.Seek(-8, 1), 0);
    EXPECT_EQ(file.Seek(-1, 1), -1);
    EXPECT_EQ(file.Seek(10, 0), 10);
    EXPECT_EQ(file.Seek(11, 0), -1);
    EXPECT_EQ(file.Seek(0, 9), -1);
    char c;
    EXPECT_EQ(file.Read(&c, 1), 0);
    EXPECT_EQ(file.Write(&c, 1), 0);
}

TEST_F(StreamTest, FileStreamMaps)
{
    auto* stream = new QvWin32FileStream;
    QvDiscFile file;
    int32_t result;
    ASSERT_EQ(stream->Open(&result, path.c_str(), kModeRead), 0);
    file.SetStream(stream);
    char c;
    EXPECT_EQ(stream->Read(&c, 0), 0);
    EXPECT_EQ(stream->Tell(), 0);

    auto whole = static_cast<const uint8_t*>(file.Map());
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole, file.Map()); // the whole-file view is cached
    EXPECT_EQ(std::memcmp(whole, bytes.data(), bytes.size()), 0);

    auto near = static_cast<const uint8_t*>(stream->Map(100, 10));
    ASSERT_NE(near, nullptr);
    EXPECT_EQ(std::memcmp(near, bytes.data() + 100, 10), 0);
    auto far = static_cast<const uint8_t*>(stream->Map(140000, 50));
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(std::memcmp(far, bytes.data() + 140000, 50), 0);
    stream->Unmap(far); // a pointer inside its view
    stream->Unmap(near);
    EXPECT_EQ(stream->Map(199990, 20), nullptr); // past the end
}

TEST_F(StreamTest, MultimediaStreamReadsOnly)
{
    QvDiscFile file;
    int32_t result;
    auto* stream = new QvMmioFileStream;
    EXPECT_EQ(stream->Open(&result, path.c_str(), kModeWriteNew), -1);
    ASSERT_EQ(stream->Open(&result, path.c_str(), kModeRead), 0);
    file.SetStream(stream);
    EXPECT_EQ(file.GetSize(), 200000);
    EXPECT_EQ(file.Seek(-16, 2), 199984);
    std::vector<uint8_t> buffer(32);
    EXPECT_EQ(file.Read(buffer.data(), 32), 16);
    EXPECT_EQ(std::memcmp(buffer.data(), bytes.data() + 199984, 16), 0);
    EXPECT_EQ(file.Write(buffer.data(), 4), -1);
    EXPECT_EQ(file.Map(), nullptr);
    EXPECT_EQ(file.Flush(&result), 0);

    // Through a file open: mode bit 0x8000 picks this back-end.
    QvDiscFile viaOpen;
    ASSERT_EQ(viaOpen.Open(&result, path.c_str(), kModeReadMultimedia), 0);
    EXPECT_EQ(viaOpen.Seek(1234, 0), 1234);
    EXPECT_EQ(viaOpen.Read(buffer.data(), 8), 8);
    EXPECT_EQ(std::memcmp(buffer.data(), bytes.data() + 1234, 8), 0);
    EXPECT_EQ(viaOpen.Map(), nullptr);
}

TEST_F(StreamTest, BufferedStreamServesSmallReads)
{
    QvDiscFile file;
    OpenFile(file);
    auto* buffered = new QvBufferedStream;
    int32_t result;
    ASSERT_EQ(buffered->Allocate(&result, 4096), 0);
    file.SetStream(buffered);

    // A large read goes straight to the file and fills no buffer.
    std::vector<uint8_t> big(5000);
    EXPECT_EQ(file.Read(big.data(), 5000), 5000);
    EXPECT_EQ(std::memcmp(big.data(), bytes.data(), 5000), 0);
    EXPECT_EQ(buffered->BufferedStart(), buffered->BufferedEnd());

    // Small reads refill once and are then served from the buffer.
    uint8_t small[10];
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(file.Read(small, 10), 10);
        ASSERT_EQ(std::memcmp(small, bytes.data() + 5000 + 10 * i, 10), 0);
    }
    EXPECT_EQ(buffered->BufferedStart(), 5000);
    EXPECT_EQ(buffered->BufferedEnd(), 9096);
    // A read across the buffer's end takes the rest from the file.
    EXPECT_EQ(file.Seek(9090, 0), 9090);
    ASSERT_EQ(file.Read(small, 10), 10);
    EXPECT_EQ(std::memcmp(small, bytes.data() + 9090, 10), 0);
    EXPECT_EQ(file.Tell(), 9100);
    EXPECT_EQ(file.Seek(-1, 0), -1);
    EXPECT_EQ(file.Tell(), 200000); // a refused seek leaves the position at the end
    EXPECT_EQ(file.Read(small, 10), 0);
}

TEST_F(StreamTest, BufferedWriteCutsTheRange)
{
    QvDiscFile file;
    OpenFile(file, kModeReadWriteAlways);
    auto* buffered = new QvBufferedStream;
    int32_t result;
    ASSERT_EQ(buffered->Allocate(&result, 4096), 0);
    file.SetStream(buffered);
    uint8_t small[16];
    ASSERT_EQ(file.Read(small, 16), 16);
    ASSERT_EQ(buffered->BufferedEnd(), 4096);
    ASSERT_EQ(file.Seek(100, 0), 100);
    const uint8_t patch[4] = {1, 2, 3, 4};
    EXPECT_EQ(file.Write(patch, 4), 4);
    EXPECT_EQ(buffered->BufferedStart(), 0);
    EXPECT_EQ(buffered->BufferedEnd(), 100);
    EXPECT_EQ(file.Tell(), 104);
    // Reading the patched bytes sees the new data, not stale buffer bytes.
    ASSERT_EQ(file.Seek(98, 0), 98);
    ASSERT_EQ(file.Read(small, 8), 8);
    EXPECT_EQ(small[2], 1);
    EXPECT_EQ(small[5], 4);
}

// A stream that records when it closes, to see the order of a chain's
// tear-down.
struct RecordingStream : QvStream {
    std::vector<int>* order;
    int id;
    RecordingStream(std::vector<int>* o, int i) : order(o), id(i) {}
    int32_t Read(void*, int32_t) override { return 0; }
    int32_t Write(const void*, int32_t) override { return 0; }
    int32_t Seek(int32_t, int32_t) override { return -1; }
    int32_t GetSize() override { return 0; }
    int32_t Tell() override { return 0; }
    void Close() override { order->push_back(id); }
};

TEST_F(StreamTest, LastReleaseTearsTheChainDownFromTheTop)
{
    std::vector<int> order;
    {
        QvDiscFile file;
        file.SetStream(new RecordingStream(&order, 1));
        file.SetStream(new RecordingStream(&order, 2));
        file.SetStream(new RecordingStream(&order, 3));
        file.SetStream(nullptr); // ignored
        EXPECT_EQ(file.GetStream()->GetInner()->GetInner()->GetInner(), nullptr);
    }
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
}

} // namespace
