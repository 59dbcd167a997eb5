/*
 * Chooses where mixed 16-bit stereo sound goes and delivers it there. OpenWaveMixSink reads the
 * environment and returns a sink, or null when the chosen one cannot be opened. The discarding
 * sink and the WAV sink report that they render on the pump and take frames through Write. The SDL
 * sink ignores Write: its own thread calls the render function and fills a ring under a mutex, and
 * SDL's callback drains that ring and wakes the thread for more.
 */
#include "platform/WaveMixSink.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if DEEPS_HAVE_SDL2
#include <SDL.h>
#endif

namespace platform {

namespace {
// Each thread has its own copy, so the shorter wait that SdlSink::Run sets for its mixer thread
// leaves the other threads at 5000 ms.
thread_local uint32_t t_fillWaitMs = 5000;
} // namespace

uint32_t WaveMixFillWaitMs()
{
    return t_fillWaitMs;
}

namespace {

class NullSink : public WaveMixSink {
public:
    bool RendersOnPump() const override { return true; }
    void Write(const int16_t*, size_t) override {}
};

// A 16-bit stereo 44,100 Hz WAV file; its sizes are brought up to date
// after every write, so the file is whole whenever it is read.
class WavSink : public WaveMixSink {
public:
    explicit WavSink(std::FILE* file) : m_file(file) { WriteHeader(); }
    ~WavSink() override { std::fclose(m_file); }
    bool RendersOnPump() const override { return true; }
    void Write(const int16_t* frames, size_t count) override
    {
        // WriteHeader leaves the position just behind the header, so without this seek a second
        // block would overwrite the samples of the first.
        std::fseek(m_file, 0, SEEK_END);
        uint8_t bytes[4096];
        size_t used = 0;
        for (size_t i = 0; i < 2 * count; ++i) {
            const uint16_t v = static_cast<uint16_t>(frames[i]);
            bytes[used++] = static_cast<uint8_t>(v);
            bytes[used++] = static_cast<uint8_t>(v >> 8);
            if (used == sizeof bytes) {
                std::fwrite(bytes, 1, used, m_file);
                used = 0;
            }
        }
        std::fwrite(bytes, 1, used, m_file);
        m_dataBytes += static_cast<uint32_t>(4 * count);
        WriteHeader();
        std::fflush(m_file);
    }

private:
    static void Put32(uint8_t* at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            at[i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void WriteHeader()
    {
        uint8_t h[44] = {};
        std::memcpy(h, "RIFF", 4);
        // A RIFF size leaves out the file's first 8 bytes, hence 44 - 8 = 36 plus the samples.
        // After 1024 frames m_dataBytes is 4096 and this field is 4132.
        Put32(h + 4, 36 + m_dataBytes);
        std::memcpy(h + 8, "WAVEfmt ", 8);
        Put32(h + 16, 16);
        h[20] = 1; // PCM
        h[22] = 2; // channels
        Put32(h + 24, 44100);
        Put32(h + 28, 44100 * 4);
        h[32] = 4;  // block align
        h[34] = 16; // bits
        std::memcpy(h + 36, "data", 4);
        Put32(h + 40, m_dataBytes);
        std::fseek(m_file, 0, SEEK_SET);
        std::fwrite(h, 1, sizeof h, m_file);
    }

    std::FILE* m_file;
    uint32_t m_dataBytes = 0;
};

#if DEEPS_HAVE_SDL2
// SDL2 audio: a mixer thread renders periods into a ring ahead of the
// device; SDL's callback only copies out of the ring. An empty ring plays
// silence (logged once per run).
class SdlSink : public WaveMixSink {
public:
    static constexpr size_t kPeriod = 1024; // frames
    static constexpr size_t kRingPeriods = 4;

    explicit SdlSink(WaveMixRender render) : m_render(std::move(render)), m_ring(2 * kPeriod * kRingPeriods) {}
    // The order matters: stop and wake the mixer thread, close the device so that no callback
    // touches the ring, then join before the members go. Setting m_stop under the lock keeps the
    // thread from missing it between testing its condition and going to sleep. After a failed
    // Open, m_device is 0 and no thread exists, so those steps are skipped.
    ~SdlSink() override
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_stop = true;
        }
        m_space.notify_all();
        if (m_device)
            SDL_CloseAudioDevice(m_device);
        if (m_thread.joinable())
            m_thread.join();
        if (m_device)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    bool Open()
    {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        SDL_AudioSpec want{};
        want.freq = 44100;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = kPeriod;
        want.callback = &Callback;
        want.userdata = this;
        m_device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        if (!m_device) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        // SDL opens the device paused, so the mixer thread can start filling the ring before the
        // callback begins to drain it.
        m_thread = std::thread([this] { Run(); });
        SDL_PauseAudioDevice(m_device, 0);
        return true;
    }
    bool RendersOnPump() const override { return false; }
    void Write(const int16_t*, size_t) override {}

private:
    void Run()
    {
        // A fill request on this thread waits at most one period.
        t_fillWaitMs = uint32_t(kPeriod * 1000 / 44100 + 1);
        std::vector<int16_t> period(2 * kPeriod);
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_lock);
                // Sizes count samples, not frames: the ring holds 8192 and a period 2048, so this
                // waits until at most 6144 are queued. Only this thread adds samples, so the room
                // found here is still there after rendering.
                m_space.wait(lock, [this, &period] { return m_stop || m_count + period.size() <= m_ring.size(); });
                if (m_stop)
                    return;
            }
            // Rendering happens outside the lock, so a slow render does not block the audio
            // callback.
            m_render(period.data(), kPeriod);
            std::lock_guard<std::mutex> lock(m_lock);
            for (int16_t v : period) {
                m_ring[(m_head + m_count) % m_ring.size()] = v;
                ++m_count;
            }
        }
    }
    static void Callback(void* user, Uint8* stream, int bytes)
    {
        auto* self = static_cast<SdlSink*>(user);
        auto* out = reinterpret_cast<int16_t*>(stream);
        const size_t wanted = size_t(bytes) / 2;
        size_t copied = 0;
        {
            std::lock_guard<std::mutex> lock(self->m_lock);
            for (; copied < wanted && self->m_count > 0; ++copied) {
                out[copied] = self->m_ring[self->m_head];
                self->m_head = (self->m_head + 1) % self->m_ring.size();
                --self->m_count;
            }
        }
        self->m_space.notify_one();
        if (copied < wanted) {
            // SDL2 does not clear the stream before the callback, so the part the ring could not
            // fill has to be zeroed here.
            std::memset(out + copied, 0, (wanted - copied) * 2);
            if (!self->m_underrunReported.exchange(true))
                WaveMixLog("Sound output: the mixer fell behind, playing silence");
        }
    }

    WaveMixRender m_render;
    std::mutex m_lock;
    std::condition_variable m_space;
    std::vector<int16_t> m_ring;
    size_t m_head = 0;
    // Samples waiting from m_head on. The write position is derived from both, which keeps a full
    // ring distinct from an empty one.
    size_t m_count = 0;
    bool m_stop = false;
    std::atomic<bool> m_underrunReported{false};
    SDL_AudioDeviceID m_device = 0;
    std::thread m_thread;
};
#endif

} // namespace

// The WAV path is tested first and so wins over headless; if that file cannot be opened, no other
// sink is tried. Only the SDL sink uses render, and calls it from its own thread until it is
// destroyed.
std::unique_ptr<WaveMixSink> OpenWaveMixSink(WaveMixRender render)
{
    const char* wav = std::getenv("DEEPS_AUDIO_WAV");
    if (wav && *wav) {
        std::FILE* file = std::fopen(wav, "w+b");
        if (!file) {
            WaveMixLog((std::string("Sound output: cannot write \"") + wav + "\"").c_str());
            return nullptr;
        }
        return std::make_unique<WavSink>(file);
    }
    const char* headless = std::getenv("DEEPS_HEADLESS");
    if (headless && std::strcmp(headless, "1") == 0)
        return std::make_unique<NullSink>();
#if DEEPS_HAVE_SDL2
    auto sdl = std::make_unique<SdlSink>(std::move(render));
    if (sdl->Open())
        return sdl;
    WaveMixLog((std::string("Sound output: no audio device (") + SDL_GetError() + "), the game runs silent").c_str());
#else
    (void)render;
    WaveMixLog("Sound output: no audio device in this build, the game runs silent");
#endif
    return nullptr;
}

} // namespace platform
