#pragma once
// QvMpegDecoder: MPEG audio Layers I and II (MPEG-1, the lower rates of
// MPEG-2 and the 8,000 to 12,000 Hz rates of MPEG 2.5) to interleaved signed
// 16-bit PCM, from an entry's data in memory (QvMpegDecoder) or streamed
// through a file reader (QvMpegFileDecoder). Layer III frames, free format
// and reserved or forbidden codes end the stream.
//
// Two synthesis paths, chosen by the process-wide fixed-path flag: the 16-bit
// fixed path (the default) and the float path.
#include <cstdint>

#include "sound/MpegSynthesis.h"
#include "sound/SampleSource.h"
#include "sound/SourcePool.h"

// The fields of one frame header.
struct MpegFrameHeader {
    int layer = 0;           // 1, 2 or 3
    int protection = 0;      // header bit 16: 0 means a 16-bit check word follows
    int bitrateIndex = 0;    // 1..14
    int rateIndex = 0;       // 0..8 over the nine rates
    int padding = 0;
    int mode = 0;            // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    int modeExtension = 0;
    int lowSampling = 0;     // MPEG-2 or MPEG 2.5 rates
    int mpeg25 = 0;
    int channels = 0;        // 1 or 2
    uint32_t sampleRate = 0; // Hz
    uint32_t bitrate = 0;    // kbit/s
    uint32_t bodyLength = 0; // bytes after the 4-byte header
};

// Parses a header word (read most significant byte first); false for
// anything that is not a usable header: no sync, reserved version, layer,
// bitrate or rate fields, free format.
bool ParseMpegHeader(uint32_t word, MpegFrameHeader* header);

// The process-wide flags. Fixed path: set on first use from the processor's
// MMX feature flag (present on every processor of this platform) unless a
// caller (a test, a benchmark) sets it first. Half-rate: follows the sound device's
// 11,025 Hz output unless overridden (-1: follow; 0, 1: forced).
void SetMpegFixedPath(bool on);
bool MpegFixedPath();
void SetMpegHalfRateOverride(int value);
bool MpegHalfRate();

// The most bytes a frame's body can have: Layer II at 160 kbit/s and 8,000
// Hz with padding.
constexpr uint32_t kMpegMaxBody = 2877;
// The most PCM bytes one frame gives: 1,152 samples x 2 channels x 2 bytes.
constexpr uint32_t kMpegMaxFrameBytes = 4608;

class QvMpegDecoder {
    DEEPS_POOLED_SOURCE()
public:
    QvMpegDecoder() = default;
    QvMpegDecoder(const QvMpegDecoder&) = delete;
    QvMpegDecoder& operator=(const QvMpegDecoder&) = delete;
    virtual ~QvMpegDecoder();

    // Memory input: the entry's data. 0, or -1 when the first header does
    // not parse. An open decoder is closed first.
    virtual int32_t Open(const uint8_t* data, uint32_t length);
    virtual void Close();
    virtual void SeekBytes(uint32_t offset);
    // Reads and parses the header at the next frame; nonzero on failure.
    virtual int32_t NextFrameHeader();
    // Parses the first header of the data; nonzero on failure.
    virtual int32_t FirstFrameHeader();

    // Input back to the start of the data, staging buffer empty.
    virtual void Reset();
    // Decodes the next frame into out (OutputBytesPerFrame() bytes); false
    // at the end of the stream or on a frame that cannot be decoded (which
    // ends the stream).
    bool DecodeFrame(int16_t* out);
    // Fills buffer with up to bytes bytes of PCM; answers the bytes written
    // (fewer only at the end of the stream).
    uint32_t Decode(void* buffer, uint32_t bytes);

    bool IsOpen() const { return m_open; }
    const MpegFrameHeader& Header() const { return m_header; }
    uint32_t StreamRate() const { return m_header.sampleRate; }
    uint32_t OutputRate() const { return m_outputRate; }
    uint32_t Channels() const { return uint32_t(m_header.channels); }
    uint32_t OutputBytesPerFrame() const { return m_frameBytes; }
    uint32_t EstimatedFrames() const { return m_frameCount; }
    uint64_t TotalOutputBytes() const { return m_totalBytes; }
    bool HalfRate() const { return m_halfRate; }

protected:
    // The frame body's bytes once the header at the next frame has been
    // read by NextFrameHeader (memory: in place; file: the input buffer).
    const uint8_t* m_body = nullptr;
    uint32_t m_bodyLength = 0;
    uint32_t m_length = 0; // bytes of entry data
    MpegFrameHeader m_header;
    bool m_open = false;

    // Takes a parsed header of the next frame: false (the end) when the
    // frame does not belong to the stream the first header opened.
    bool AcceptFrame(const MpegFrameHeader& next);
    // Opens over the first header (already in m_header).
    void Start();

private:
    bool DecodeLayer1(int16_t* out);
    bool DecodeLayer2(int16_t* out);
    // Synthesises one set of 32 subband samples per channel.
    void Synthesize(float (*floats)[32], int16_t (*fixed)[32], int16_t* out);

    const uint8_t* m_data = nullptr;
    uint32_t m_next = 0;       // byte offset of the next frame's header
    uint32_t m_outputRate = 0; // Hz
    uint32_t m_frameBytes = 0; // PCM bytes per frame
    uint32_t m_frameCount = 0; // estimate
    uint64_t m_totalBytes = 0; // estimate
    bool m_halfRate = false;
    bool m_fixed = true;
    bool m_ended = false;
    MpegFloatSynthesis m_floatSynthesis[2];
    MpegFixedSynthesis m_fixedSynthesis[2];
    // One decoded frame for reads smaller than a frame.
    int16_t m_staging[kMpegMaxFrameBytes / 2];
    uint32_t m_stagingBytes = 0;
    uint32_t m_stagingOffset = 0;
};

// The streamed variant: frames are read through the leaf's file reader,
// never past the entry's data.
class QvMpegFileDecoder : public QvMpegDecoder {
    DEEPS_POOLED_SOURCE()
public:
    int32_t Open(const uint8_t*, uint32_t) override { return -1; }
    int32_t OpenFile(QvFileReader* reader, uint32_t length);
    int32_t NextFrameHeader() override;
    int32_t FirstFrameHeader() override;
    void SeekBytes(uint32_t offset) override;
    void Reset() override;

private:
    QvFileReader* m_reader = nullptr;
    uint8_t m_input[kMpegMaxBody + 3] = {};
};
