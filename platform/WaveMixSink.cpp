#include "platform/WaveMixSink.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {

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

} // namespace

std::unique_ptr<WaveMixSink> OpenWaveMixSink(WaveMixRender render)
{
    (void)render;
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
    // The SDL2 audio sink is not built yet: a windowed run has no output.
    WaveMixLog("Sound output: no audio device, the game runs silent");
    return nullptr;
}

} // namespace platform
