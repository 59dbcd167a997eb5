/*
 * Relays UDP datagrams between clients and one host port on the loopback, on a thread of its own.
 * A datagram that arrives on either side gets its losses, copies and delays drawn once, then waits
 * in a queue ordered by due time until the same loop sends it. The listening socket is opened
 * before the thread starts, so the port is known once the constructor returns, and it is closed
 * only after the thread has been joined.
 */
#include "UdpRelay.h"

#include <chrono>
#include <cstring>
#include <map>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nettest {

namespace {

using Clock = std::chrono::steady_clock;

int LoopbackSocket()
{
    // Non-blocking, because the receive loop in Run reads until recvfrom fails and would otherwise
    // hang on an empty socket.
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) {
        close(s);
        return -1;
    }
    return s;
}

uint16_t PortOf(int s)
{
    sockaddr_in a{};
    socklen_t n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
}

struct Datagram {
    int socket;
    sockaddr_in to;
    std::vector<uint8_t> bytes;
};

} // namespace

UdpRelay::UdpRelay(uint16_t hostPort, const RelayFaults& faults, int lifetimeMs)
    : m_faults(faults), m_hostPort(hostPort), m_lifetimeMs(lifetimeMs)
{
    m_listen = LoopbackSocket();
    // The port stays 0 and no thread runs, which is how a caller can tell.
    if (m_listen < 0) return;
    m_port = PortOf(m_listen);
    m_thread = std::thread([this] { Run(); });
}

UdpRelay::~UdpRelay()
{
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_listen >= 0) close(m_listen);
}

void UdpRelay::Run()
{
    NetFaultDice dice(m_faults.seed);
    sockaddr_in host{};
    host.sin_family = AF_INET;
    host.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    host.sin_port = htons(m_hostPort);
    // Per client (by port on the loopback): its socket towards the host.
    std::map<uint16_t, int> upstream;
    std::map<int, sockaddr_in> clientOf; // upstream socket -> client address
    // A multimap, since two datagrams may fall due at the same instant.
    std::multimap<Clock::time_point, Datagram> queue;
    const auto end = Clock::now() + std::chrono::milliseconds(m_lifetimeMs);

    auto schedule = [&](int socket, const sockaddr_in& to, const uint8_t* bytes, size_t length) {
        // Loss is drawn before duplication, so a lost datagram counts once and leaves no copy.
        if (dice.Chance(m_faults.lossPerMille)) {
            ++m_dropped;
            return;
        }
        const int copies = dice.Chance(m_faults.duplicatePerMille) ? 2 : 1;
        for (int i = 0; i < copies; ++i) {
            uint32_t delay = dice.Range(m_faults.delayMinMs, m_faults.delayMaxMs);
            // With delayMaxMs 20, a held-back copy waits over 20 ms longer than its own draw, so
            // later datagrams can overtake it.
            if (dice.Chance(m_faults.reorderPerMille)) delay += m_faults.delayMaxMs + dice.Range(1, 10);
            queue.emplace(Clock::now() + std::chrono::milliseconds(delay),
                          Datagram{socket, to, std::vector<uint8_t>(bytes, bytes + length)});
        }
    };

    std::vector<uint8_t> buffer(65536);
    while (!m_stop && Clock::now() < end) {
        std::vector<pollfd> fds;
        fds.push_back({m_listen, POLLIN, 0});
        for (const auto& [port, s] : upstream) fds.push_back({s, POLLIN, 0});
        int timeout = 5;
        if (!queue.empty()) {
            // Rounded up, so that a datagram due within the millisecond is
            // waited for rather than spun for.
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(queue.begin()->first - Clock::now());
            // Due in 2.3 ms gives 3, due in 40 ms gives 5, and 4 ms overdue gives 0; a negative
            // timeout would make poll block indefinitely. The cap of 5 keeps the stop flag and the
            // time limit checked.
            timeout = std::max(0, std::min<int>(5, int(wait.count())));
        }
        poll(fds.data(), fds.size(), timeout);
        for (const pollfd& p : fds) {
            if (!(p.revents & POLLIN)) continue;
            // Bounded, so that a busy socket cannot hold up the sending of due datagrams.
            for (int i = 0; i < 256; ++i) {
                sockaddr_in from{};
                socklen_t n = sizeof from;
                const ssize_t got = recvfrom(p.fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &n);
                if (got < 0) break;
                if (p.fd == m_listen) {
                    const uint16_t port = ntohs(from.sin_port);
                    auto it = upstream.find(port);
                    if (it == upstream.end()) {
                        const int s = LoopbackSocket();
                        if (s < 0) continue;
                        it = upstream.emplace(port, s).first;
                        clientOf[s] = from;
                    }
                    schedule(it->second, host, buffer.data(), size_t(got));
                } else {
                    // Replies leave through the listening socket, so a client sees them come from
                    // the port it addressed.
                    schedule(m_listen, clientOf[p.fd], buffer.data(), size_t(got));
                }
            }
        }
        const auto now = Clock::now();
        while (!queue.empty() && queue.begin()->first <= now) {
            const Datagram& d = queue.begin()->second;
            sendto(d.socket, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&d.to), sizeof d.to);
            ++m_forwarded;
            // Erased only after sending, as d refers into this entry.
            queue.erase(queue.begin());
        }
    }
    for (const auto& [port, s] : upstream) close(s);
}

} // namespace nettest
