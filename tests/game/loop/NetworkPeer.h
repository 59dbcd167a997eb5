/*
 * Puts further players on the same machine for session tests, together with bounded waits and
 * small byte helpers. A Peer starts its library and connection in the constructor, then either
 * hosts, handing out its description through Desc, or joins with such a description. The library
 * reports back through OnEvent, which copies what it is given into a list under a lock. The test's
 * thread reads that list through Events, Count and WaitCount, polling because events arrive on the
 * library's own thread.
 */
#pragma once
// Plain network library machines for the session layer's loopback tests:
// each is a ZKRPlay object of its own that records its events, the way
// another copy of the program would look from this one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "game/loop/NetworkSession.h"
#include "platform/net/ZKRPlay.h"

namespace nettest {

// Waits are bounded and end as soon as the outcome is there.
inline bool WaitFor(const std::function<bool()>& predicate, int timeoutMs = 20000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!predicate()) {
        // The condition is asked once more at the deadline, so an outcome that came during the
        // last sleep still counts.
        if (std::chrono::steady_clock::now() >= end)
            return predicate();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline uint32_t Get32(const uint8_t* p)
{
    // Lowest byte first on any machine: bytes 1, 2, 0, 0 give 1 + 2 * 256 = 513.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// The record holds its own size at byte 0, the version at 4 and the player limit at both 16 and
// 20; the rest stays zero. Host passes a limit of 8, Join passes 0.
inline std::vector<uint8_t> Record(uint32_t version, uint32_t maxPlayers)
{
    std::vector<uint8_t> record(kSessionCreateRecordSize, 0);
    Put32(record.data(), uint32_t(kSessionCreateRecordSize));
    Put32(record.data() + 4, version);
    Put32(record.data() + 16, maxPlayers);
    Put32(record.data() + 20, maxPlayers);
    return record;
}

struct PeerEvent {
    int32_t event = 0;
    uint32_t a1 = 0;
    std::vector<uint8_t> bytes;
    int32_t status = 0;
};

// A machine whose connection points at 127.0.0.1:port (0: any free port
// when it hosts).
class Peer {
public:
    explicit Peer(uint16_t port = 0)
    {
        EXPECT_NE(m_play.StartupNetwork(&Peer::OnEvent), 0);
        const std::u16string address = u"127.0.0.1";
        MpaidINetRecord inet{address.c_str(), uint32_t(address.size()), port};
        NetworkAddressElement element{MPAID_INet, 10, &inet};
        uint32_t size = 0;
        // The call without a buffer only asks for the size; the second call fills a buffer of that
        // size.
        m_play.CreateNetworkAddress(&element, 1, nullptr, &size);
        std::vector<uint8_t> buffer(size);
        EXPECT_EQ(m_play.CreateNetworkAddress(&element, 1, buffer.data(), &size), ZKRPLAY_OK);
        EXPECT_NE(m_play.SetupConnection(buffer.data(), &ApplicationGuid, this), 0);
    }
    // Shutdown runs while m_lock and m_events still exist. m_play is declared first and so
    // destroyed last, after the members OnEvent writes to.
    ~Peer() { m_play.ShutdownNetwork(); }

    ZKRPlay& Play() { return m_play; }
    uint32_t Number() const { return m_number; }

    void Host(const char16_t* name = u"Den", uint32_t version = 0)
    {
        const std::vector<uint8_t> record = Record(version, 8);
        ASSERT_EQ(m_play.CreateSession(&m_number, name, u"Host", record.data(), 4), ZKRPLAY_OK);
    }
    // The description of the session this machine hosts, as a search would
    // give it.
    std::vector<uint8_t> Desc()
    {
        std::vector<uint8_t> desc(kSessionDescSize);
        uint32_t size = kSessionDescSize;
        EXPECT_EQ(m_play.GetSessionDesc(desc.data(), &size), ZKRPLAY_OK);
        const uint8_t loopback[4] = {127, 0, 0, 1};
        // Address and port are written in here so that a joiner reaches the host on the loopback,
        // at the port it really got.
        std::memcpy(desc.data() + SessionDescOffset::HostAddress, loopback, 4);
        Put32(desc.data() + SessionDescOffset::HostPort, m_play.HostPort());
        return desc;
    }
    uint32_t Join(const std::vector<uint8_t>& desc, const char16_t* name = u"Peer", uint32_t version = 0)
    {
        const std::vector<uint8_t> record = Record(version, 0);
        // The join is repeated while the library answers that it is still connecting. When the 20
        // seconds run out that answer is returned, so a comparison with ZKRPLAY_OK fails.
        uint32_t result = ZKRPLAY_CONNECTING;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (result == ZKRPLAY_CONNECTING && std::chrono::steady_clock::now() < end)
            result = m_play.JoinSession(desc.data(), &m_number, name, record.data());
        return result;
    }

    // The result is a copy, so a test can read it without the lock while new events are added.
    std::vector<PeerEvent> Events()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_events;
    }
    size_t Count(int32_t event)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        size_t n = 0;
        for (const PeerEvent& e : m_events)
            n += e.event == event ? 1 : 0;
        return n;
    }
    bool WaitCount(int32_t event, size_t count) { return WaitFor([&] { return Count(event) >= count; }); }

private:
    static void OnEvent(uintptr_t a1, uintptr_t a2, uintptr_t a3, int32_t event, void* context)
    {
        Peer* self = static_cast<Peer*>(context);
        // The event is put together before the lock is taken, so the lock covers only the append.
        PeerEvent e;
        e.event = event;
        e.a1 = uint32_t(a1);
        if (event == ZKRPLAY_EVENT_DATA) {
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(a2);
            e.bytes.assign(bytes, bytes + a3);
        } else if (event == ZKRPLAY_EVENT_GUARANTEED) {
            const auto* result = reinterpret_cast<const ZKRPlayGuaranteedResult*>(a2);
            e.status = result->status;
            // a3 counts the header too. The strict comparison leaves bytes empty when there is no
            // payload and keeps the subtraction from wrapping.
            if (a3 > kZKRPlayGuaranteedHeader)
                e.bytes.assign(result->data, result->data + (a3 - kZKRPlayGuaranteedHeader));
        } else if (event == ZKRPLAY_EVENT_CHAT) {
            const char16_t* text = reinterpret_cast<const char16_t*>(a2);
            for (size_t i = 0; text[i]; ++i)
                e.bytes.push_back(uint8_t(text[i]));
        }
        std::lock_guard<std::mutex> guard(self->m_lock);
        self->m_events.push_back(std::move(e));
    }

    ZKRPlay m_play;
    std::mutex m_lock;
    std::vector<PeerEvent> m_events;
    uint32_t m_number = 0;
};

} // namespace nettest
