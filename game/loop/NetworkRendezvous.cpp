// The network turn source's rendezvous: before turns run, every machine
// waits at a numbered point until every player has arrived there. The host
// counts the joins (message 12) and announces them in a ready mask (message
// 11); a client joins, answers every mask that lacks its bit with its join
// again, and is released by the host's first packet.
#include <algorithm>

#include "game/loop/LockstepSession.h"
#include "game/loop/NetworkCommunication.h"
#include "library/Log.h"
#include "library/gfx/SystemServices.h"

namespace {

bool IsRendezvousPoint(int32_t point)
{
    return point >= 0 && point < kLockstepPoints;
}

bool IsRendezvousPlayer(int32_t number)
{
    return number >= 0 && number < CNetworkCommunication::kMaxPlayers;
}

} // namespace

int32_t CNetworkCommunication::WaitForPlayers(int32_t point)
{
    if (BeginRendezvous(point) < 0)
        return 0;
    int32_t extension = 0;
    bool first = true;
    uint64_t seen = 0;
    for (;;) {
        if (ProgressCallback)
            ProgressCallback(ProgressArgument);
        else if (!first)
            // Nothing paces the wait: it sleeps until a message comes or
            // the point's next timed step is due.
            WaitForWake(seen, RendezvousMillisecondsUntilDue(point, GetTimerMilliseconds()));
        first = false;
        seen = m_wakeCount.load();
        int32_t laggard = 0;
        const int32_t r = PollRendezvous(point, &laggard, extension);
        extension = 0;
        if (r == kRendezvousWaiting)
            continue;
        if (r == kRendezvousLaggard) {
            extension = kRendezvousExtensionMs;
            continue;
        }
        if (r == kRendezvousComplete) {
            EndRendezvous(point);
            platform::CriticalSectionLock guard(Lock);
            State = kNetworkRunning;
            return 1;
        }
        if (r == kRendezvousGiveUp && IsHost()) {
            // The host starts with the players it counted, when they are at
            // least two and it is one of them.
            const int32_t arrived = EndRendezvous(point);
            const int32_t local = m_session.GetLocalNumber();
            platform::CriticalSectionLock guard(Lock);
            if (arrived >= 2 && IsRendezvousPlayer(local) && Players[local].Arrived[point] == 1) {
                State = kNetworkRunning;
                return 1;
            }
            LogMessage("Network: the rendezvous at point %d failed with %d players\n", point, arrived);
            return 0;
        }
        EndRendezvous(point);
        LogMessage("Network: the rendezvous at point %d failed (%d)\n", point, r);
        return 0;
    }
}

uint32_t CNetworkCommunication::RendezvousMillisecondsUntilDue(int32_t point, uint32_t now)
{
    if (!IsRendezvousPoint(point))
        return 0;
    RendezvousRecord record;
    {
        platform::CriticalSectionLock guard(Lock);
        record = Rendezvous[point];
    }
    if (!record.Active)
        return 0;
    // The poll's limits are passed when the time since a start exceeds
    // them, a millisecond after they run out.
    uint32_t wait = kTimerMaxSleepMs;
    const auto until = [&wait, now](uint32_t then) {
        if (int32_t(then - now) <= 0)
            wait = 0;
        else
            wait = std::min(wait, then - now);
    };
    if (IsHost()) {
        until(record.LastMaskTime + uint32_t(record.MaskResendMs) + 1);
        until(record.StartTime + uint32_t(record.HostPatienceMs) + 1);
        until(record.StartTime + uint32_t(record.HostGiveUpMs) + 1);
    } else {
        until(record.StartTime + uint32_t(record.ClientGiveUpMs) + 1);
    }
    return wait;
}

int32_t CNetworkCommunication::BeginRendezvous(int32_t point)
{
    if (!IsRendezvousPoint(point))
        return -1;
    const uint32_t now = GetTimerMilliseconds();
    int32_t expected = 0;
    const int32_t counted = m_session.GetPlayerCount(&expected);
    {
        platform::CriticalSectionLock guard(Lock);
        RendezvousRecord& record = Rendezvous[point];
        record.HostGiveUpMs = kRendezvousHostGiveUpMs;
        record.HostPatienceMs = kRendezvousHostPatienceMs;
        record.MaskResendMs = kRendezvousMaskResendMs;
        record.ClientGiveUpMs = kRendezvousClientGiveUpMs;
        record.SilenceMs = kRendezvousSilenceMs;
        record.Active = 1;
        for (NetworkPlayerRecord& player : Players) {
            player.Arrived[point] = 0;
            player.ReportedTurn = 0;
            player.ReportedValue = 0;
        }
        HighestReportedTurn = 0;
        ReadyMask[point] = 0;
        record.StartTime = now;
        record.LastMaskTime = now;
        record.ExpectedPlayers = expected;
        if (!counted) {
            record.Active = 0;
            return -1;
        }
        RendezvousOpen[point] = 1;
    }
    if (!IsHost()) {
        // Waiting keeps the point open until this machine is released, so a
        // join that the host wiped or lost is sent again at the next mask.
        {
            platform::CriticalSectionLock guard(Lock);
            State = kNetworkWaiting;
        }
        SendJoinInfo(point, kLockstepJoinCode);
        return 0;
    }
    const int32_t local = m_session.GetLocalNumber();
    platform::CriticalSectionLock guard(Lock);
    if (IsRendezvousPlayer(local)) {
        Players[local].Arrived[point] = 1;
        Players[local].ReportedValue = kLockstepJoinCode;
        ReadyMask[point] |= 1 << local;
    }
    return expected > 1 ? 0 : -1;
}

int32_t CNetworkCommunication::PollRendezvous(int32_t point, int32_t* laggard, int32_t extensionMs)
{
    if (!IsRendezvousPoint(point))
        return kRendezvousNotOpen;
    const uint32_t now = GetTimerMilliseconds();
    uint32_t sinceStart, sinceMask;
    {
        platform::CriticalSectionLock guard(Lock);
        RendezvousRecord& record = Rendezvous[point];
        if (!record.Active)
            return kRendezvousNotOpen;
        sinceStart = now - record.StartTime;
        sinceMask = now - record.LastMaskTime;
        if (extensionMs > 0) {
            record.HostPatienceMs += extensionMs;
            record.ClientGiveUpMs += extensionMs;
        }
    }
    int32_t count = 0;
    if (!m_session.GetPlayerCount(&count))
        count = 0;
    if (count <= 1)
        return kRendezvousAlone;

    // The laggard: the present player not yet arrived that was heard from
    // longest ago (the first found on ties).
    int32_t slowest = 0;
    uint32_t oldest = now;
    bool found = false;
    {
        platform::CriticalSectionLock guard(Lock);
        for (int32_t n = 0; n < kMaxPlayers; ++n) {
            if (!m_session.IsPlayerPresent(n) || Players[n].Arrived[point])
                continue;
            const uint32_t heard = Players[n].LastHeard;
            if (int32_t(now - heard) <= 0)
                continue;
            if (!found || int32_t(oldest - heard) > 0) {
                oldest = heard;
                slowest = n;
                found = true;
            }
        }
    }
    RendezvousRecord limits;
    {
        platform::CriticalSectionLock guard(Lock);
        limits = Rendezvous[point];
    }
    const uint32_t silent = now - oldest;

    if (IsHost()) {
        if (extensionMs > 0)
            SendReadyMask(point);
        int32_t arrived = 0;
        {
            platform::CriticalSectionLock guard(Lock);
            for (int32_t n = 0; n < kMaxPlayers; ++n)
                if (m_session.IsPlayerPresent(n) && Players[n].Arrived[point])
                    ++arrived;
        }
        if (arrived >= count) {
            SendReadyMask(point);
            return kRendezvousComplete;
        }
        if (sinceStart > uint32_t(limits.HostGiveUpMs))
            return kRendezvousGiveUp;
        if (sinceStart > uint32_t(limits.HostPatienceMs)) {
            if (silent >= uint32_t(limits.SilenceMs))
                return kRendezvousGiveUp;
            if (laggard)
                *laggard = slowest;
            return kRendezvousLaggard;
        }
        if (sinceMask > uint32_t(limits.MaskResendMs)) {
            SendReadyMask(point);
            platform::CriticalSectionLock guard(Lock);
            Rendezvous[point].LastMaskTime = now;
        }
        return kRendezvousWaiting;
    }

    {
        platform::CriticalSectionLock guard(Lock);
        if (State == kNetworkRunning) {
            // Released by the host's first packet (or a matching ping): the
            // host counted this machine, or it would not have started, so
            // it has arrived even when the host's last mask was lost.
            if (!RendezvousOpen[point])
                return kRendezvousNotArrived;
            const int32_t local = m_session.GetLocalNumber();
            if (IsRendezvousPlayer(local))
                Players[local].Arrived[point] = 1;
            return kRendezvousComplete;
        }
    }
    if (sinceStart > uint32_t(limits.ClientGiveUpMs)) {
        if (silent >= uint32_t(limits.SilenceMs))
            return kRendezvousGiveUp;
        if (laggard)
            *laggard = slowest;
        return kRendezvousLaggard;
    }
    return kRendezvousWaiting;
}

int32_t CNetworkCommunication::EndRendezvous(int32_t point)
{
    if (!IsRendezvousPoint(point))
        return 0;
    const uint32_t now = GetTimerMilliseconds();
    int32_t drop[kMaxPlayers];
    int32_t drops = 0;
    int32_t arrived = 0;
    {
        platform::CriticalSectionLock guard(Lock);
        Rendezvous[point].Active = 0;
        ReadyMask[point] = 0;
        RendezvousOpen[point] = 0;
        for (int32_t n = 0; n < kMaxPlayers; ++n) {
            if (!m_session.IsPlayerPresent(n))
                continue;
            if (Players[n].Arrived[point]) {
                Players[n].LastHeard = now;
                ++arrived;
            } else {
                drop[drops++] = n;
            }
        }
        Rendezvous[point].ArrivedCount = arrived;
    }
    // Only the host drops players (the library refuses a client's drop,
    // and a client that the host's first packet released may never have
    // seen the host's last mask).
    if (!IsHost())
        drops = 0;
    for (int32_t i = 0; i < drops; ++i) {
        LogMessage("Network: player %d did not reach rendezvous point %d and is dropped\n", drop[i], point);
        m_session.DumpPlayer(drop[i]);
    }
    return arrived;
}

void CNetworkCommunication::CancelRendezvous(int32_t point)
{
    if (!IsRendezvousPoint(point))
        return;
    platform::CriticalSectionLock guard(Lock);
    Rendezvous[point].Active = 0;
    ReadyMask[point] = 0;
    RendezvousOpen[point] = 0;
    for (int32_t n = 0; n < kMaxPlayers; ++n)
        Players[n].Arrived[point] = 0;
}
