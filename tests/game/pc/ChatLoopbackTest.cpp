// Chat between machines on the loopback: the session layer hosts with the
// interface attached (its chat handler in the guaranteed slot), two plain
// library machines join, and the chat keys' recipients (everybody, the
// allies, one player) travel in the 262-byte chat record to every machine:
// the recipient word, the colour code and "<name>: <text>".
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/bridge/Camera.h"
#include "game/loop/NetworkPeer.h"
#include "game/loop/NetworkSession.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/world/CommandTestSupport.h"
#include "library/Settings.h"

namespace {

// Sends chat lines from a hosting machine to two peers over the loopback and checks what each peer
// receives. The fixture gives the game manager a stub engine and a world, hosts a session and
// returns a description the peers can join by. In the test a key press chooses recipients and
// colour, SendChatMessage sends the line, and the peers' recorded events are decoded back into
// fields. The order matters: the session is hosted before the interface is attached, and all three
// players are counted before the first line goes out.
class ChatLoopbackEngine : public CEngineInterface {
public:
    // Answers success with a fixed handle, so interface code that asks for a resource can go on
    // without any files. A null handle pointer is allowed.
    int32_t LoadResourceByName(const char*, int32_t, uint32_t, uint32_t* handle, int32_t, int32_t) override
    {
        if (handle)
            *handle = 1;
        return 1;
    }
    int32_t CreateTexture(const char*, int32_t, int32_t, uint32_t, uint32_t* index) override
    {
        if (index)
            *index = 1;
        return 1;
    }
    CCamera* GetCamera() override { return &camera; }
    int32_t GetCameraMode() override { return camera.Mode; }
    CCamera camera;
};

// A received chat record, decoded.
struct ChatRecordSeen {
    uint32_t recipients = 0;
    uint16_t colour = 0;
    std::u16string text;
};

// The recipient word takes bytes 0 to 3, the colour bytes 4 and 5, and the text follows as 16-bit
// units, low byte first, up to a zero. In 262 bytes that leaves (262 - 6) / 2 = 128 units, or 127
// characters and the terminator. A record of another size comes back empty, so the comparisons on
// it fail.
ChatRecordSeen DecodeChatRecord(const std::vector<uint8_t>& bytes)
{
    ChatRecordSeen seen;
    if (bytes.size() != size_t(kChatLineBytes))
        return seen;
    seen.recipients = nettest::Get32(bytes.data());
    seen.colour = uint16_t(bytes[4] | bytes[5] << 8);
    // The bound is on at + 1 because each unit reads two bytes.
    for (size_t at = 6; at + 1 < bytes.size(); at += 2) {
        const char16_t c = char16_t(bytes[at] | bytes[at + 1] << 8);
        if (c == 0)
            break;
        seen.text.push_back(c);
    }
    return seen;
}

class ChatLoopbackTest : public commandtest::CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        CNetworkSettings& network = GetSettings().Network;
        // The join address and port belong to settings shared by the whole program, so the full
        // buffer is copied here and written back in TearDown.
        std::memcpy(savedAddress, network.JoinAddress, sizeof savedAddress);
        savedPort = network.JoinPort;
        std::memset(network.JoinAddress, 0, sizeof network.JoinAddress);
        // The buffer was just cleared and the copy stops one short of its size, so the text stays
        // terminated.
        std::strncpy(network.JoinAddress, "127.0.0.1", sizeof network.JoinAddress - 1);
        network.JoinPort = 0;
        engine.camera.Mode = 3;
        manager.Engine = &engine;
        manager.World = world.get();
    }
    void TearDown() override
    {
        // The interface is detached first, while the engine, the world and the session it was
        // attached with are still there. The base fixture goes last because SetUp brought it up
        // first.
        manager.DetachPlayerInterface();
        manager.Engine = nullptr;
        manager.World = nullptr;
        NetworkSession::Close();
        NetworkSession::ClearHandlers();
        CNetworkSettings& network = GetSettings().Network;
        std::memcpy(network.JoinAddress, savedAddress, sizeof savedAddress);
        network.JoinPort = savedPort;
        CommandFixture::TearDown();
    }
    // The layer hosts on the loopback; the session's description for peers.
    std::vector<uint8_t> Host()
    {
        // The checks here are EXPECTs because a fatal gtest assertion cannot be used in a function
        // that returns a value.
        EXPECT_EQ(NetworkSession::Open(), 1);
        NetworkServiceRef service;
        EXPECT_EQ(NetworkSession::GetService(0, service), 1);
        EXPECT_EQ(NetworkSession::SetupService(service), 1);
        uint32_t id = 99;
        EXPECT_EQ(NetworkSession::CreateSession(u"Chat Den", u"Keeper", &id, 8), 1);
        std::vector<uint8_t> desc(kSessionDescSize);
        uint32_t size = kSessionDescSize;
        EXPECT_EQ(NetworkSession::GetLibrary()->GetSessionDesc(desc.data(), &size), ZKRPLAY_OK);
        const uint8_t loopback[4] = {127, 0, 0, 1};
        std::memcpy(desc.data() + SessionDescOffset::HostAddress, loopback, 4);
        nettest::Put32(desc.data() + SessionDescOffset::HostPort, NetworkSession::GetLibrary()->HostPort());
        return desc;
    }
    // Decodes the peer's guaranteed events from the start on each call. The list therefore grows
    // with the lines sent, and the newest one is at the back.
    static std::vector<ChatRecordSeen> Received(nettest::Peer& peer)
    {
        std::vector<ChatRecordSeen> out;
        for (const nettest::PeerEvent& e : peer.Events())
            if (e.event == ZKRPLAY_EVENT_GUARANTEED)
                out.push_back(DecodeChatRecord(e.bytes));
        return out;
    }

    ChatLoopbackEngine engine;
    CDefaultPlayerInterface ui;
    char savedAddress[sizeof(CNetworkSettings::JoinAddress)] = {};
    uint16_t savedPort = 0;
};

TEST_F(ChatLoopbackTest, EverybodyAlliesAndOnePlayerReachEveryMachineWithTheirRecipients)
{
    commandtest::GameModeGuard mode(3);
    OpenGrid(4, 4);
    Local().SetName(u"Keeper");
    // The alliance has to exist before the allies key is pressed, since the expected recipients
    // are the bit of this one player.
    Local().Ally[Enemy().Number] = 1;
    const std::vector<uint8_t> desc = Host();
    ASSERT_EQ(manager.AttachPlayerInterface(&ui, local), 1);
    EXPECT_EQ(NetworkSession::Instance().GuaranteedHandler.Context, &ui);
    nettest::Peer a, b;
    ASSERT_EQ(a.Join(desc, u"Alpha"), ZKRPLAY_OK);
    ASSERT_EQ(b.Join(desc, u"Beta"), ZKRPLAY_OK);
    // The count of 3 is the host and both peers. Sending before the host has counted them could
    // leave a peer without the first line.
    ASSERT_TRUE(nettest::WaitFor([] {
        int32_t count = 0;
        return NetworkSession::GetPlayerCount(&count) && count == 3;
    }));

    struct Case {
        const char* what;
        uint32_t key, modifiers;   // the chat key (scan code, modifiers)
        const char16_t* text;
        uint32_t recipients;
        uint16_t colour;
    };
    // Recipients are a mask with one bit for each player number: player 3 is 1 << 3 = 8, and
    // everybody is all bits set. The record carries the mask as EncodeChatRecipients turns it, so
    // the check below applies the same call.
    const Case cases[] = {
        {"everybody (Tab)", 15, 0, u"hello all", 0xFFFFFFFFu, 0x8080},
        {"the allies (Alt+A)", 30, 4, u"to my friends", 1u << Enemy().Number, 0x8282},
        {"player 3 (Alt+1)", 2, 4, u"just you", 8u, 0x8181},
    };
    // Counts across the cases, because the peers keep their earlier events. After the second case
    // each peer must hold two records.
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.SetChatEntryOpen(0);   // the previous case's entry closes
        ui.OnKey(c.key, 1, c.modifiers);
        ASSERT_EQ(ui.ChatEntryOpen, 1);
        // The entry's commit sends what was typed to the chosen recipients.
        ASSERT_EQ(ui.SendChatMessage(ui.ChatRecipients, ui.ChatColour, c.text), 1);
        ++sent;
        // Both peers are checked in each case, also when the line is meant for one player: the
        // record reaches every machine and names its recipients.
        for (nettest::Peer* peer : {&a, &b}) {
            ASSERT_TRUE(peer->WaitCount(ZKRPLAY_EVENT_GUARANTEED, sent));
            const std::vector<ChatRecordSeen> seen = Received(*peer);
            // The exact size also catches a line that was delivered twice.
            ASSERT_EQ(seen.size(), sent);
            EXPECT_EQ(seen.back().recipients, CDefaultPlayerInterface::EncodeChatRecipients(c.recipients));
            EXPECT_EQ(seen.back().colour, c.colour);
            EXPECT_EQ(seen.back().text, std::u16string(u"Keeper: ") + c.text);
        }
    }
    // A name and text past the record's room are cut at 127 characters.
    const std::u16string longText(300, u'x');
    // The recipients of -1 have all bits set, the same as everybody in the table.
    ASSERT_EQ(ui.SendChatMessage(-1, 0x8080, longText.c_str()), 1);
    ASSERT_TRUE(a.WaitCount(ZKRPLAY_EVENT_GUARANTEED, sent + 1));
    const ChatRecordSeen cut = Received(a).back();
    // The prefix "Keeper: " takes 8 characters, so 119 of the 300 remain.
    EXPECT_EQ(cut.text.size(), 127u);
    EXPECT_EQ(cut.text.substr(0, 8), u"Keeper: ");
}

}  // namespace
