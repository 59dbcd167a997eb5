// The front end's direct network library calls on the loopback: a host's
// session words reach a joiner's search, closing the session to new players
// refuses a join, and dropping a player or ending the session ends a
// joiner's session. The session layer's library is the host machine's.
#include "frontend/FrontEndNetwork.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/loop/NetworkSession.h"
#include "net/NetTestSupport.h"

using namespace nettest;

namespace {

// Makes the host machine the session layer's library while it lives.
class LibraryOfTheHost {
public:
    // Stores a pointer into the host without owning it, so the host must outlive this object. The
    // tests declare it after the host; it is then destroyed first and sets the pointer back to
    // null.
    explicit LibraryOfTheHost(Machine& host) { NetworkSession::Instance().Library.store(&host.Play()); }
    ~LibraryOfTheHost() { NetworkSession::Instance().Library.store(nullptr); }
};

// Relies on no library being set, which is why the helper above clears it. The 77 and 0x5A are
// markers: a failing call must leave the caller's data as it was.
TEST(FrontEndNetwork, WithoutALibraryEveryCallFailsAndChangesNothing)
{
    ASSERT_EQ(NetworkSession::GetLibrary(), nullptr);
    FrontEndSessionDesc desc;
    desc.Word = 77;
    EXPECT_EQ(FrontEndGetSessionDesc(desc), uint32_t(ZKRPLAY_ERROR));
    EXPECT_EQ(desc.Word, 77u);
    EXPECT_EQ(FrontEndSetSessionDesc(desc), uint32_t(ZKRPLAY_ERROR));
    FrontEndPlayerEntry entries[8];
    entries[0].Status = 0x5A;
    EXPECT_EQ(FrontEndGetPlayerInfo(entries), 0);
    EXPECT_EQ(entries[0].Status, 0x5A);
    EXPECT_EQ(FrontEndEnableNewPlayers(true), uint32_t(ZKRPLAY_ERROR));
    EXPECT_EQ(FrontEndDumpPlayer(2), uint32_t(ZKRPLAY_ERROR));
    EXPECT_EQ(FrontEndDestroySession(), uint32_t(ZKRPLAY_ERROR));
    EXPECT_EQ(FrontEndGetCurrentMs(), 0u);
    EXPECT_TRUE(FrontEndSendMade(2));
    EXPECT_TRUE(FrontEndSendMade(64));
    EXPECT_FALSE(FrontEndSendMade(32));
}

TEST(FrontEndNetwork, TheHostsSessionWordsReachAJoinersSearch)
{
    Machine host;
    host.Host(8, 0x10002, "Den");
    LibraryOfTheHost library(host);
    FrontEndSessionDesc desc;
    ASSERT_EQ(FrontEndGetSessionDesc(desc), uint32_t(ZKRPLAY_OK));
    EXPECT_EQ(desc.Version, 0x10002u);
    EXPECT_EQ(desc.Name[0], u'D');
    // The description was read first and only these words are changed, so the version, name and
    // instance go back as the session had them.
    desc.Word = 4;
    desc.UserWords[0] = 0x11111111;
    desc.UserWords[1] = 2;
    // All 32 bits set, to show that a word crosses the network without being narrowed.
    desc.UserWords[2] = 0xFFFFFFFF;
    desc.UserWords[3] = 40;
    ASSERT_EQ(FrontEndSetSessionDesc(desc), uint32_t(ZKRPLAY_OK));

    Machine joiner(host.Port());
    ASSERT_EQ(joiner.Search(0), uint32_t(ZKRPLAY_OK));
    // Replies to a search arrive later, so the list is polled before its first entry is read.
    ASSERT_TRUE(WaitFor([&] { return !joiner.Found().empty(); }));
    const std::vector<uint8_t> bytes = joiner.Found()[0];
    const FrontEndSessionDesc found = ParseSessionDesc(bytes.data(), bytes.size());
    EXPECT_EQ(found.Word, 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(found.UserWords[i], desc.UserWords[i]) << i;
    EXPECT_EQ(found.Version, 0x10002u);
    EXPECT_EQ(0, std::memcmp(found.Instance, desc.Instance, sizeof desc.Instance));
    // A short buffer parses as nothing.
    EXPECT_EQ(ParseSessionDesc(bytes.data(), 100).Word, 0u);
}

// The host stays the same throughout, so the refusal and the later success differ only in the
// switch. Afterwards two of the eight entries are present, the host and the one joiner, and just
// one of them is marked as host.
TEST(FrontEndNetwork, ClosingToNewPlayersRefusesAJoinAndReopeningAllowsIt)
{
    Machine host;
    host.Host();
    LibraryOfTheHost library(host);
    EXPECT_EQ(FrontEndEnableNewPlayers(false), uint32_t(ZKRPLAY_OK));
    Machine refused;
    EXPECT_EQ(refused.Join(host), uint32_t(ZKRPLAY_ERROR));
    EXPECT_EQ(FrontEndEnableNewPlayers(true), uint32_t(ZKRPLAY_OK));
    Machine joiner;
    ASSERT_EQ(joiner.Join(host), uint32_t(ZKRPLAY_OK));
    FrontEndPlayerEntry entries[8];
    ASSERT_EQ(FrontEndGetPlayerInfo(entries), 1);
    int32_t present = 0, hosts = 0;
    for (const FrontEndPlayerEntry& entry : entries) {
        present += entry.Present() ? 1 : 0;
        hosts += entry.Host() ? 1 : 0;
    }
    EXPECT_EQ(present, 2);
    EXPECT_EQ(hosts, 1);
    FrontEndPlayerEntry joined;
    // Looks the joiner up by player number and compares ids, tying the entry to that machine
    // rather than to a place in the array.
    ASSERT_EQ(FrontEndGetPlayerDesc(joined, joiner.Number()), uint32_t(ZKRPLAY_OK));
    EXPECT_TRUE(joined.Present());
    EXPECT_EQ(joined.Id, joiner.Id());
    EXPECT_NE(FrontEndGetCurrentMs() + 1, 0u);
}

// Two joiners are needed to tell the calls apart: dropping one must cost only that one its
// session, while ending the session reaches the one still connected.
TEST(FrontEndNetwork, DroppingAPlayerAndEndingTheSessionEndAJoinersSession)
{
    Machine host;
    host.Host();
    LibraryOfTheHost library(host);
    Machine dropped, other;
    ASSERT_EQ(dropped.Join(host), uint32_t(ZKRPLAY_OK));
    ASSERT_EQ(other.Join(host), uint32_t(ZKRPLAY_OK));
    EXPECT_EQ(FrontEndDumpPlayer(dropped.Number()), uint32_t(ZKRPLAY_OK));
    ASSERT_TRUE(dropped.WaitCount(ZKRPLAY_EVENT_SESSIONLOST, 1));
    // Checked before the session is destroyed, since after that this joiner loses its session too.
    EXPECT_EQ(other.Count(ZKRPLAY_EVENT_SESSIONLOST), 0u);
    EXPECT_EQ(FrontEndDestroySession(), uint32_t(ZKRPLAY_OK));
    ASSERT_TRUE(other.WaitCount(ZKRPLAY_EVENT_SESSIONLOST, 1));
}

} // namespace
