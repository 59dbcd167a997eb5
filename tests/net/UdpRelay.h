#pragma once
// A UDP relay on 127.0.0.1 between joiners and a host, damaging the traffic
// each way from a seed: loss, duplication, reordering and delay. Each client
// address gets its own socket towards the host, so the host sees one peer
// per joiner. It stops when destroyed, or by itself after a time limit.
#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/net/NetFaultDice.h"

namespace nettest {

struct RelayFaults {
    uint64_t seed = 1;
    uint32_t lossPerMille = 0;
    uint32_t duplicatePerMille = 0;
    uint32_t reorderPerMille = 0;
    uint32_t delayMinMs = 0;
    uint32_t delayMaxMs = 0;
};

class UdpRelay {
public:
    UdpRelay(uint16_t hostPort, const RelayFaults& faults, int lifetimeMs = 180000);
    ~UdpRelay();
    UdpRelay(const UdpRelay&) = delete;
    UdpRelay& operator=(const UdpRelay&) = delete;

    // The port joiners address in place of the host's.
    uint16_t Port() const { return m_port; }
    uint64_t Forwarded() const { return m_forwarded; }
    uint64_t Dropped() const { return m_dropped; }

private:
    void Run();

    RelayFaults m_faults;
    uint16_t m_hostPort;
    int m_listen = -1;
    uint16_t m_port = 0;
    int m_lifetimeMs;
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_forwarded{0};
    std::atomic<uint64_t> m_dropped{0};
    std::thread m_thread;
};

} // namespace nettest
