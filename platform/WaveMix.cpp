/*
 * Turns streamed waves into one 16-bit stereo output. Setters store their values in a session and
 * re-aim the channels' gains; a render then pulls wave data through the fill callbacks, resamples
 * and scales it into a 32-bit sum, adds the external source and clamps the result for the sink.
 * Renders come either from QSWaveMixPump or from the sink's own call into the session, and both
 * hold the session's lock. A caller opens a session, its channels and a wave before it plays.
 */
#include "platform/WaveMix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/WaveMixSink.h"

namespace platform {

namespace {

// Held while the hook runs, so a hook must not log through WaveMixLog or replace itself: the mutex
// is not recursive.
std::mutex g_logLock;
void (*g_logHook)(const char*) = nullptr;

// Taken inside a session's lock by its renders.
std::mutex g_externalLock;
void (*g_external)(int32_t* sum, size_t count) = nullptr;

// stream.format points at the format beside it, so a Wave copied to another place would still
// point into the old one. The map's nodes keep their address, which keeps the pointer good.
struct Wave {
    QMixStreamRecord stream;
    QMixWaveFormat format;
};

struct Channel {
    QMixChannelState state;
    // Source frames, stereo interleaved, converted from the wave's data.
    std::vector<int16_t> frames;
    // The raw bytes of the latest fill, kept here so that later fills reuse the allocation.
    std::vector<uint8_t> buffer;
    // Counts within frames, not from the start of the wave: Refill drops played frames and sets it
    // back to 0.
    size_t index = 0;       // the frame s0
    uint32_t fraction = 0;  // 16-bit fraction between s0 and s1
    // Frames of the last buffer may still be waiting to play when this is set.
    bool dataEnded = false; // the fill callback said nothing follows
    bool frequencyKept = false; // set while stopped: the next play keeps it
    // Q15 gains: current, ramp start and target, and the ramp's progress.
    int32_t gain[2] = {0, 0};
    int32_t rampStart[2] = {0, 0};
    int32_t target[2] = {0, 0};
    uint32_t rampFrame = 0;
    // A ramp is under way while rampFrame is below rampFrames; both 0 means the gain rests at its
    // target.
    uint32_t rampFrames = 0;
};

struct Session {
    // Fill callbacks run with this held. Being recursive, it lets such a callback make a mixer
    // call on the same thread without blocking on itself.
    std::recursive_mutex lock;
    QMixSessionState state;
    std::vector<Channel> channels;
    std::map<QMixWave, Wave> waves;
    // The nodes of freed waves, reused by the next opens, so that a voice
    // start allocates nothing once as many waves were open at once before.
    std::vector<std::map<QMixWave, Wave>::node_type> spareWaves;
    QMixWave nextWave = 1;
    uint64_t startUs = 0;
    std::unique_ptr<WaveMixSink> sink;
    // 32 bits leave room for the channels: 64 of them at full scale reach about 2.1 million, far
    // from overflow.
    std::vector<int32_t> sum;
    std::vector<int16_t> out;
};

// Guards the map and the next handle. It is released before a session's lock is taken, so a mixer
// call made inside a render, which takes the two in the opposite order, cannot deadlock with it.
std::mutex g_sessionsLock;
std::map<QMixHandle, std::shared_ptr<Session>> g_sessions;
QMixHandle g_nextHandle = 1;

// The shared pointer keeps the session alive for a call in progress even if another thread closes
// it meanwhile.
std::shared_ptr<Session> Find(QMixHandle mixer)
{
    std::lock_guard<std::mutex> lock(g_sessionsLock);
    auto it = g_sessions.find(mixer);
    return it == g_sessions.end() ? nullptr : it->second;
}

bool ValidChannel(Session& s, int32_t channel)
{
    return channel >= 0 && static_cast<size_t>(channel) < s.channels.size();
}

// Answers false for null too. A NaN or infinity let through would reach lround in the gain
// functions, whose result for it is unspecified.
bool Finite(const QMixVector* v)
{
    return v && std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z);
}

QMixVector Cross(const QMixVector& a, const QMixVector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const QMixVector& a, const QMixVector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The channel's target gains from its volume, placement and the listener.
void ComputeTarget(Session& s, Channel& c, int32_t out[2])
{
    int32_t pan[2] = {0, 0};
    int32_t distance = 32768;
    if (!c.state.hasPosition) {
        // A vector of no length pans to the middle: both sides get 23170, about 0.707.
        WaveMixPanGains(0.0f, 0.0f, &pan[0], &pan[1]);
    } else if (!c.state.placed) {
        // The height y plays no part in the pan, and the distance gain stays at 1.
        WaveMixPanGains(c.state.position.x, c.state.position.z, &pan[0], &pan[1]);
    } else {
        const QMixVector& p = c.state.position;
        const QMixVector& l = s.state.listener;
        const QMixVector rel{p.x - l.x, p.y - l.y, p.z - l.z};
        // The order of the operands matters: with the default up (0, 1, 0) and front (0, 0, 1)
        // this gives (1, 0, 0), so +x is right. Swapped, the sides would trade places.
        const QMixVector right = Cross(s.state.up, s.state.front);
        WaveMixPanGains(Dot(rel, right), Dot(rel, s.state.front), &pan[0], &pan[1]);
        // Unlike the pan, the distance counts all three axes, so a source straight overhead is
        // centred but still attenuated.
        distance = WaveMixDistanceGain(std::sqrt(Dot(rel, rel)), c.state.distance);
    }
    const int32_t volume = WaveMixVolumeGain(c.state.volume);
    // Full volume (32768), a middle pan (23170) and a halving distance gain (16384) give 11585 per
    // side.
    for (int side = 0; side < 2; ++side)
        out[side] = static_cast<int32_t>((((static_cast<int64_t>(volume) * pan[side]) >> 15) * distance) >> 15);
}

// Re-aims a channel's gains: a playing channel ramps over its pan rate.
void Retarget(Session& s, Channel& c, bool jump)
{
    int32_t target[2];
    ComputeTarget(s, c, target);
    // An unchanged target leaves a running ramp alone instead of starting it over. A jump goes on
    // regardless, since the gain may not have reached that target yet.
    if (target[0] == c.target[0] && target[1] == c.target[1] && !jump)
        return;
    for (int side = 0; side < 2; ++side) {
        c.target[side] = target[side];
        // Starting from the gain reached so far, a change in the middle of a ramp bends it without
        // an audible step.
        c.rampStart[side] = c.gain[side];
        if (jump)
            c.gain[side] = target[side];
    }
    c.rampFrame = 0;
    // The default 33 ms make 33 * 44100 / 1000 = 1455 frames.
    c.rampFrames = jump ? 0 : static_cast<uint32_t>(static_cast<uint64_t>(c.state.panRateMs) * kMixRate / 1000);
    // With no frames to ramp over, MixChannel would never move the gain, so it is set here. This
    // also covers a pan rate of 0.
    if (c.rampFrames == 0) {
        c.gain[0] = target[0];
        c.gain[1] = target[1];
    }
}

void RetargetAll(Session& s)
{
    // A paused channel still counts as playing: its ramp is set up now and moves once the channel
    // is mixed again.
    for (Channel& c : s.channels)
        Retarget(s, c, !c.state.playing);
}

// Forgets the converted frames and the place in them, but leaves gains and play state to the
// caller. The fill callback is not told, so where the next play's data begins depends on the
// callback's own user data.
void ResetStream(Channel& c)
{
    c.frames.clear();
    c.index = 0;
    c.fraction = 0;
    c.dataEnded = false;
}

// Pulls one buffer of the channel's wave and converts it to frames.
bool Refill(Session& s, Channel& c)
{
    auto it = s.waves.find(c.state.wave);
    if (it == s.waves.end() || c.dataEnded)
        return false;
    const Wave& w = it->second;
    const uint32_t bytes = w.stream.bufferBytes ? w.stream.bufferBytes : 9216;
    c.buffer.assign(bytes, 0);
    // The answer 0 marks this buffer as the last one, not as empty: its bytes are still converted
    // below.
    c.dataEnded = w.stream.fill(w.stream.user, c.buffer.data(), bytes) == 0;
    // Drop the frames already passed, keeping s0.
    c.frames.erase(c.frames.begin(), c.frames.begin() + static_cast<std::ptrdiff_t>(2 * std::min(c.index, c.frames.size() / 2)));
    // With 10 frames held and index 9, nine are erased and the tenth becomes frame 0, so
    // interpolation can run from it into the new buffer.
    c.index = 0;
    const bool sixteen = w.format.bitsPerSample == 16;
    const bool stereo = w.format.channels == 2;
    const uint32_t sampleBytes = sixteen ? 2 : 1;
    const uint32_t frameBytes = sampleBytes * (stereo ? 2 : 1);
    // A remainder smaller than a frame is left out: 10 bytes of 16-bit stereo give two frames.
    for (uint32_t at = 0; at + frameBytes <= bytes; at += frameBytes) {
        int16_t v[2];
        for (uint32_t side = 0; side < (stereo ? 2u : 1u); ++side) {
            const uint8_t* b = c.buffer.data() + at + side * sampleBytes;
            // 16-bit samples are put together low byte first, whatever the host's byte order.
            // 8-bit ones are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
            // 32512.
            v[side] = sixteen ? static_cast<int16_t>(b[0] | (b[1] << 8)) : static_cast<int16_t>((b[0] - 128) * 256);
        }
        if (!stereo)
            v[1] = v[0];
        c.frames.push_back(v[0]);
        c.frames.push_back(v[1]);
    }
    return true;
}

// Adds frames of one channel into the sum; stops it at the end of its data.
void MixChannel(Session& s, Channel& c, int32_t* sum, size_t count)
{
    // A 22050 Hz wave gives 32768, half a source frame per output frame. The shift needs 64 bits,
    // as from 65536 Hz on it would overflow 32.
    const uint32_t step = static_cast<uint32_t>((static_cast<uint64_t>(c.state.frequency) << 16) / kMixRate);
    for (size_t f = 0; f < count; ++f) {
        // Interpolation needs s0 and the frame after it, so data is pulled before s0 becomes the
        // last frame held. It is a loop because one small buffer may not reach far enough.
        while (c.index + 1 >= c.frames.size() / 2 && !c.dataEnded) {
            if (!Refill(s, c))
                break;
        }
        const size_t have = c.frames.size() / 2;
        if (c.index >= have) {
            // The rest of the sum is left as it is, so this channel adds silence there. The old
            // frames stay until the next play or stop resets the stream.
            c.state.playing = false; // the wave has played out
            return;
        }
        if (c.rampFrame < c.rampFrames) {
            // Counting before use makes the last step land exactly on the target: from 0 to 1000
            // over 4 frames the gains are 250, 500, 750 and 1000.
            ++c.rampFrame;
            for (int side = 0; side < 2; ++side)
                c.gain[side] = c.rampStart[side] +
                               static_cast<int32_t>(static_cast<int64_t>(c.target[side] - c.rampStart[side]) *
                                                    c.rampFrame / c.rampFrames);
        }
        const size_t next = c.index + 1 < have ? c.index + 1 : c.index;
        for (int side = 0; side < 2; ++side) {
            const int32_t s0 = c.frames[2 * c.index + side];
            const int32_t s1 = c.frames[2 * next + side];
            // Between 100 and 200 a fraction of 32768 gives 150. The product is 64-bit because a
            // full-scale difference times the fraction exceeds 32 bits.
            const int32_t v = s0 + static_cast<int32_t>((static_cast<int64_t>(s1 - s0) * c.fraction) >> 16);
            sum[2 * f + side] += static_cast<int32_t>((static_cast<int64_t>(v) * c.gain[side]) >> 15);
        }
        // A fraction of 49152 plus a step of 32768 is 81920: one frame on, with 16384 left over.
        // The limits on wave rates and SetFrequency keep the step at 64 frames or less, so the
        // addition cannot overflow.
        const uint32_t moved = c.fraction + step;
        c.index += moved >> 16;
        c.fraction = moved & 0xFFFF;
    }
}

// The caller holds the session's lock and must take the result from s.out before letting go, since
// the next render overwrites it.
void RenderLocked(Session& s, size_t count)
{
    s.sum.assign(2 * count, 0);
    // A skipped paused channel keeps its place in the wave and its ramp, and resumes from both.
    for (Channel& c : s.channels)
        if (c.state.playing && !c.state.paused)
            MixChannel(s, c, s.sum.data(), count);
    {
        std::lock_guard<std::mutex> lock(g_externalLock);
        if (g_external)
            g_external(s.sum.data(), count);
    }
    s.out.resize(2 * count);
    // Clamping waits until everything is added, so opposite peaks can cancel first: 40000 and
    // -10000 give 30000, not 22767.
    for (size_t i = 0; i < 2 * count; ++i)
        s.out[i] = static_cast<int16_t>(std::clamp(s.sum[i], -32768, 32767));
    s.state.framesRendered += count;
}

// Runs f under the session's lock and turns its true into 0 and its false into 1; an unknown
// handle gives 1 without running f. The pointer is declared before the lock guard, so the mutex is
// unlocked before the last reference can destroy the session around it.
template <typename F>
int32_t WithSession(QMixHandle mixer, F&& f)
{
    std::shared_ptr<Session> s = Find(mixer);
    if (!s)
        return 1;
    std::lock_guard<std::recursive_mutex> lock(s->lock);
    return f(*s) ? 0 : 1;
}

// Applies f to one channel, or to all with kMixAllChannels.
template <typename F>
int32_t WithChannels(QMixHandle mixer, int32_t channel, uint32_t flags, F&& f)
{
    return WithSession(mixer, [&](Session& s) {
        // This succeeds even when the session has no channels, and the channel number is not
        // checked.
        if (flags & kMixAllChannels) {
            for (Channel& c : s.channels)
                f(s, c);
            return true;
        }
        if (!ValidChannel(s, channel))
            return false;
        f(s, s.channels[static_cast<size_t>(channel)]);
        return true;
    });
}

} // namespace

void WaveMixLog(const char* line)
{
    std::lock_guard<std::mutex> lock(g_logLock);
    if (g_logHook)
        g_logHook(line);
    else
        std::fprintf(stderr, "%s\n", line);
}

// A render holds the same lock across its call to the source, so once this returns the old source
// is no longer running. The source itself must not call this, or it would block on its own lock.
void SetWaveMixExternalSource(void (*render)(int32_t* sum, size_t count))
{
    std::lock_guard<std::mutex> lock(g_externalLock);
    g_external = render;
}

void SetWaveMixLogHook(void (*hook)(const char* line))
{
    std::lock_guard<std::mutex> lock(g_logLock);
    g_logHook = hook;
}

void WaveMixPanGains(float right, float front, int32_t* left, int32_t* rightGain)
{
    const float length = std::sqrt(right * right + front * front);
    // Only the sine is used, so a source behind pans like its mirror image in front. The test for
    // zero length avoids 0 / 0.
    const float sine = length > 0.0f ? right / length : 0.0f;
    // Maps -1..1 to 0..pi/2: fully right gives left 0 and right 32768.
    const float p = (sine + 1.0f) * 0.5f * 1.57079632679f;
    *left = static_cast<int32_t>(std::lround(std::cos(p) * 32768.0f));
    *rightGain = static_cast<int32_t>(std::lround(std::sin(p) * 32768.0f));
}

int32_t WaveMixDistanceGain(float distance, const QMixDistanceMapping& m)
{
    // Written as negations so that a NaN distance also takes this branch and gets full gain. A
    // minimum of 0 turns attenuation off.
    if (!(distance > m.minDistance) || !(m.minDistance > 0.0f))
        return 32768;
    // A maximum below the minimum counts as the minimum, which leaves the gain at 1.
    const float d = std::min(distance, std::max(m.maxDistance, m.minDistance));
    // With minimum 1, maximum 200 and scale 1, a distance of 4 gives 1/4, or 8192; a distance of
    // 500 is held at 200 and gives 164.
    const float gain = m.minDistance / (m.minDistance + m.scale * (d - m.minDistance));
    return static_cast<int32_t>(std::lround(std::clamp(gain, 0.0f, 1.0f) * 32768.0f));
}

int32_t WaveMixVolumeGain(int32_t volume)
{
    volume = std::clamp(volume, 0, 32767);
    // Adding half the divisor rounds to the nearest: 16384 gives 16385, and 32767 gives exactly
    // 32768, so full volume leaves samples unchanged.
    return static_cast<int32_t>((static_cast<int64_t>(volume) * 32768 + 16383) / 32767);
}

QMixHandle QSWaveMixInitEx(const QMixConfig* config)
{
    if (!config || config->words[0] != sizeof(QMixConfig))
        return 0;
    auto session = std::make_shared<Session>();
    session->state.config = *config;
    // A sink with a thread of its own renders through this; it is destroyed
    // before the rest of the session.
    Session* raw = session.get();
    // The callback captures a raw pointer: a shared one, kept by a sink that the session owns,
    // would hold both alive for good.
    session->sink = OpenWaveMixSink([raw](int16_t* frames, size_t count) {
        std::lock_guard<std::recursive_mutex> lock(raw->lock);
        RenderLocked(*raw, count);
        // Four bytes per frame, two 16-bit sides. The copy is made under the lock, before another
        // render can reuse out.
        std::memcpy(frames, raw->out.data(), 4 * count);
    });
    if (!session->sink)
        return 0;
    session->startUs = MonotonicMicroseconds();
    std::lock_guard<std::mutex> lock(g_sessionsLock);
    const QMixHandle handle = g_nextHandle++;
    // Handle 0 stands for failure, so the count skips it when it wraps.
    if (g_nextHandle == 0)
        g_nextHandle = 1;
    g_sessions[handle] = session;
    return handle;
}

int32_t QSWaveMixActivate(QMixHandle mixer, int32_t activate)
{
    return WithSession(mixer, [&](Session& s) {
        // Recorded only: rendering does not look at it.
        s.state.active = activate != 0;
        return true;
    });
}

int32_t QSWaveMixOpenChannel(QMixHandle mixer, int32_t count, int32_t)
{
    return WithSession(mixer, [&](Session& s) {
        if (count < 0 || count > 64)
            return false;
        // Channels that remain keep their state and wave; a smaller count discards those at the
        // end.
        s.channels.resize(static_cast<size_t>(count));
        s.state.channelCount = count;
        // New channels begin with gains of 0 and need their real targets.
        RetargetAll(s);
        return true;
    });
}

int32_t QSWaveMixCloseSession(QMixHandle mixer)
{
    std::shared_ptr<Session> s;
    {
        std::lock_guard<std::mutex> lock(g_sessionsLock);
        auto it = g_sessions.find(mixer);
        if (it == g_sessions.end())
            return 1;
        s = it->second;
        // From here on new calls get an unknown handle, while calls that already found the session
        // finish on their own reference.
        g_sessions.erase(it);
    }
    // The sink is destroyed without the session's lock: the SDL sink's
    // thread takes that lock to render, and is joined here.
    std::unique_ptr<WaveMixSink> sink;
    {
        std::lock_guard<std::recursive_mutex> lock(s->lock);
        // Moved out under the lock because QSWaveMixPump reads the sink under it; a pump that
        // comes later finds null and renders nothing.
        sink = std::move(s->sink);
    }
    sink.reset(); // finishes the file, stops the SDL thread
    return 0;
}

int32_t QSWaveMixConfigureChannel(QMixHandle mixer, int32_t channel, uint32_t flags, const QMixWaveFormat* format,
                                  int32_t)
{
    if (!format)
        return 1;
    // The flags are stored, not used to choose channels, hence the 0 passed on. The format only
    // has to be present; its contents are not read.
    return WithChannels(mixer, channel, 0, [&](Session&, Channel& c) { c.state.configureFlags = flags; });
}

QMixWave QSWaveMixOpenWaveEx(QMixHandle mixer, const QMixStreamRecord* stream, uint32_t)
{
    if (!stream || !stream->format || !stream->fill)
        return 0;
    const QMixWaveFormat& f = *stream->format;
    if ((f.bitsPerSample != 8 && f.bitsPerSample != 16) || (f.channels != 1 && f.channels != 2) ||
        f.samplesPerSec == 0 || f.samplesPerSec > 4 * kMixRate)
        return 0;
    QMixWave handle = 0;
    WithSession(mixer, [&](Session& s) {
        handle = s.nextWave++;
        if (s.nextWave == 0)
            s.nextWave = 1;
        std::map<QMixWave, Wave>::iterator it;
        if (!s.spareWaves.empty()) {
            auto node = std::move(s.spareWaves.back());
            s.spareWaves.pop_back();
            // A node's key can be changed only while it is outside the map.
            node.key() = handle;
            node.mapped() = Wave{};
            it = s.waves.insert(std::move(node)).position;
        } else {
            it = s.waves.try_emplace(handle).first;
        }
        Wave& w = it->second;
        // The callback and its user value are copied as they are, so what they refer to must stay
        // valid until the wave is freed.
        w.stream = *stream;
        w.format = f;
        // The caller's format record need not outlive this call, as the session's copy takes its
        // place.
        w.stream.format = &w.format;
        return true;
    });
    // Still 0 when the mixer is unknown, since the lambda did not run.
    return handle;
}

int32_t QSWaveMixFreeWave(QMixHandle mixer, QMixWave wave)
{
    return WithSession(mixer, [&](Session& s) {
        auto node = s.waves.extract(wave);
        if (!node)
            return false;
        s.spareWaves.push_back(std::move(node));
        // Channels are stopped under the lock that renders hold, so another thread's render does
        // not call this handle's fill callback after the free returns.
        for (Channel& c : s.channels)
            if (c.state.wave == wave) {
                c.state.wave = 0;
                c.state.playing = false;
                ResetStream(c);
            }
        return true;
    });
}

int32_t QSWaveMixPlayEx(QMixHandle mixer, int32_t channel, uint32_t, QMixWave wave, int32_t, const void*)
{
    return WithSession(mixer, [&](Session& s) {
        auto it = s.waves.find(wave);
        // Both are checked before anything changes, so a refused play leaves the channel as it
        // was.
        if (!ValidChannel(s, channel) || it == s.waves.end())
            return false;
        Channel& c = s.channels[static_cast<size_t>(channel)];
        ResetStream(c);
        c.state.wave = wave;
        if (!c.frequencyKept)
            c.state.frequency = it->second.format.samplesPerSec;
        // A frequency set beforehand serves this one play; the next takes its wave's own rate
        // unless it is set again.
        c.frequencyKept = false;
        c.state.paused = false;
        c.state.playing = true;
        // Jumping avoids a fade from whatever gain the channel last had.
        Retarget(s, c, true);
        return true;
    });
}

// Volume, position, frequency and the wave handle survive a stop; only the place in the stream is
// lost.
int32_t QSWaveMixStopChannel(QMixHandle mixer, int32_t channel, uint32_t flags)
{
    return WithChannels(mixer, channel, flags, [](Session&, Channel& c) {
        c.state.playing = false;
        c.state.paused = false;
        ResetStream(c);
    });
}

int32_t QSWaveMixPauseChannel(QMixHandle mixer, int32_t channel, uint32_t flags)
{
    return WithChannels(mixer, channel, flags, [](Session&, Channel& c) { c.state.paused = true; });
}

int32_t QSWaveMixRestartChannel(QMixHandle mixer, int32_t channel, uint32_t flags)
{
    return WithChannels(mixer, channel, flags, [](Session&, Channel& c) { c.state.paused = false; });
}

int32_t QSWaveMixSetVolume(QMixHandle mixer, int32_t channel, uint32_t flags, int32_t volume)
{
    if (volume < 0 || volume > 32767)
        return 1;
    return WithChannels(mixer, channel, flags, [&](Session& s, Channel& c) {
        c.state.volume = volume;
        // A stopped channel is not rendered and could not advance a ramp, so it takes the new gain
        // at once.
        Retarget(s, c, !c.state.playing);
    });
}

int32_t QSWaveMixSetFrequency(QMixHandle mixer, int32_t channel, uint32_t flags, uint32_t hz)
{
    // The limit, 2,822,400 Hz, is a step of exactly 64 source frames per output frame.
    if (hz == 0 || hz > 16 * 4 * kMixRate)
        return 1;
    return WithChannels(mixer, channel, flags, [&](Session&, Channel& c) {
        c.state.frequency = hz;
        c.frequencyKept = !c.state.playing;
    });
}

int32_t QSWaveMixSetPanRate(QMixHandle mixer, int32_t channel, uint32_t flags, uint32_t ms)
{
    if (ms > 60000)
        return 1;
    // A ramp already running keeps its length; the new rate applies from the next change of gain.
    return WithChannels(mixer, channel, flags, [&](Session&, Channel& c) { c.state.panRateMs = ms; });
}

int32_t QSWaveMixEnableChannel(QMixHandle mixer, int32_t channel, uint32_t flags, uint32_t mode)
{
    // flags 8 (the driver's) names the mode word; nothing else is recorded.
    (void)flags;
    return WithChannels(mixer, channel, 0, [&](Session&, Channel& c) { c.state.enableMode = mode; });
}

int32_t QSWaveMixSetOptions(QMixHandle mixer, uint32_t options, uint32_t)
{
    return WithSession(mixer, [&](Session& s) {
        s.state.options = options;
        return true;
    });
}

namespace {
// Both position calls end here and share one vector, so the later call decides whether it is read
// as relative to the listener or as a place in the world.
int32_t SetChannelPosition(QMixHandle mixer, int32_t channel, uint32_t flags, const QMixVector* v, bool placed)
{
    if (!Finite(v))
        return 1;
    return WithChannels(mixer, channel, flags, [&](Session& s, Channel& c) {
        c.state.position = *v;
        c.state.placed = placed;
        c.state.hasPosition = true;
        Retarget(s, c, !c.state.playing);
    });
}
} // namespace

int32_t QSWaveMixSetPosition(QMixHandle mixer, int32_t channel, uint32_t flags, const QMixVector* position)
{
    return SetChannelPosition(mixer, channel, flags, position, false);
}

int32_t QSWaveMixSetSourcePosition(QMixHandle mixer, int32_t channel, uint32_t flags, const QMixVector* position)
{
    return SetChannelPosition(mixer, channel, flags, position, true);
}

int32_t QSWaveMixSetSourceCone(QMixHandle mixer, int32_t channel, uint32_t flags, const QMixVector* direction,
                               uint32_t value1, uint32_t value2)
{
    if (!Finite(direction))
        return 1;
    return WithChannels(mixer, channel, flags, [&](Session&, Channel& c) {
        c.state.coneDirection = *direction;
        c.state.cone1 = value1;
        c.state.cone2 = value2;
    });
}

int32_t QSWaveMixSetDistanceMapping(QMixHandle mixer, int32_t channel, uint32_t flags,
                                    const QMixDistanceMapping* m)
{
    // The size must match the structure exactly. A maximum below the minimum is accepted, as
    // WaveMixDistanceGain copes with it.
    if (!m || m->size != sizeof(QMixDistanceMapping) || !std::isfinite(m->minDistance) ||
        !std::isfinite(m->maxDistance) || !std::isfinite(m->scale) || m->minDistance < 0.0f || m->scale < 0.0f)
        return 1;
    return WithChannels(mixer, channel, flags, [&](Session& s, Channel& c) {
        c.state.distance = *m;
        Retarget(s, c, !c.state.playing);
    });
}

int32_t QSWaveMixSetListenerPosition(QMixHandle mixer, const QMixVector* position, uint32_t)
{
    if (!Finite(position))
        return 1;
    return WithSession(mixer, [&](Session& s) {
        s.state.listener = *position;
        // Only channels placed in the world get new targets from this; the others work out the
        // same gains as before.
        RetargetAll(s);
        return true;
    });
}

int32_t QSWaveMixSetListenerVelocity(QMixHandle mixer, const QMixVector* velocity, uint32_t)
{
    if (!Finite(velocity))
        return 1;
    return WithSession(mixer, [&](Session& s) {
        s.state.velocity = *velocity;
        return true;
    });
}

int32_t QSWaveMixSetListenerOrientation(QMixHandle mixer, const QMixVector* front, const QMixVector* up, uint32_t)
{
    if (!Finite(front) || !Finite(up))
        return 1;
    return WithSession(mixer, [&](Session& s) {
        // Stored as given, without normalising: the pan matches the true azimuth when the two are
        // of unit length and at right angles. Both change under one lock, so no render sees half a
        // turn.
        s.state.front = *front;
        s.state.up = *up;
        RetargetAll(s);
        return true;
    });
}

int32_t QSWaveMixSetSpeakerPlacement(QMixHandle mixer, uint32_t placement)
{
    return WithSession(mixer, [&](Session& s) {
        s.state.speakerPlacement = placement;
        return true;
    });
}

int32_t QSWaveMixSetSpeedOfSound(QMixHandle mixer, float speed, uint32_t)
{
    return WithSession(mixer, [&](Session& s) {
        s.state.speedOfSound = speed;
        return true;
    });
}

void* QSWaveMixGetDirectSound(QMixHandle)
{
    return nullptr;
}

void* QSWaveMixGetDirectSoundBuffer(QMixHandle, int32_t)
{
    return nullptr;
}

int32_t QSWaveMixPump(QMixHandle mixer)
{
    return WithSession(mixer, [&](Session& s) {
        if (!s.sink || !s.sink->RendersOnPump())
            return true;
        const uint64_t elapsed = MonotonicMicroseconds() - s.startUs;
        // Counted from the session's start rather than from the last pump, so truncation does not
        // add up over many calls. 10,000 microseconds make 441 frames.
        const uint64_t due = elapsed * kMixRate / 1000000;
        while (s.state.framesRendered < due) {
            // Pieces of at most 1024 frames bound the buffers after a long pause: 2500 frames due
            // are rendered as 1024, 1024 and 452.
            const size_t count = static_cast<size_t>(std::min<uint64_t>(due - s.state.framesRendered, 1024));
            RenderLocked(s, count);
            s.sink->Write(s.out.data(), count);
        }
        return true;
    });
}

bool QSWaveMixQuerySession(QMixHandle mixer, QMixSessionState* state)
{
    // A null state answers false before the session is looked up. The copy is made under the lock,
    // so its fields belong to one moment.
    return state && WithSession(mixer, [&](Session& s) {
        *state = s.state;
        return true;
    }) == 0;
}

bool QSWaveMixQueryChannel(QMixHandle mixer, int32_t channel, QMixChannelState* state)
{
    return state && WithChannels(mixer, channel, 0, [&](Session&, Channel& c) { *state = c.state; }) == 0;
}

} // namespace platform
