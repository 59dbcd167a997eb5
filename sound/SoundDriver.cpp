/*
 * Turns pitch indices into ratios and holds the drivers' common rules for output rate and wave
 * format. PitchRatio reads tables built once, while the rate is kept as one of three bits in
 * m_flags. The driver methods write their outcome through the result pointer and return that same
 * pointer.
 */
#include "sound/SoundDriver.h"

#include <array>
#include <cmath>

namespace {

struct PitchTables {
    std::array<float, kMaxPitchIndex> up;   // 2^(k/96), k = 1..384
    std::array<float, kMaxPitchIndex> down; // 2^(-k/96)
    PitchTables()
    {
        for (int k = 1; k <= kMaxPitchIndex; ++k) {
            up[k - 1] = std::exp2(float(k) / 96.0f);
            down[k - 1] = std::exp2(-float(k) / 96.0f);
        }
    }
};

const PitchTables& Tables()
{
    // Built at the first nonzero index; C++ runs this initialisation once even when several
    // threads arrive together.
    static const PitchTables tables;
    return tables;
}

} // namespace

float PitchRatio(int32_t index)
{
    // A pitch from a parameter value can pass the tables' ends: clamp.
    if (index > kMaxPitchIndex)
        index = kMaxPitchIndex;
    if (index < -kMaxPitchIndex)
        index = -kMaxPitchIndex;
    // Entry k - 1 holds step k: index 96 reads up[95], which is 2, and 384 gives 16.
    if (index > 0)
        return Tables().up[index - 1];
    if (index < 0)
        return Tables().down[-index - 1];
    return 1.0f;
}

int32_t* QvSoundDriver::SetSampleRate(int32_t* result, uint32_t rateFlag)
{
    uint32_t bit = 0;
    if (rateFlag & 0x200)
        bit = kDriverRate11025;
    else if (rateFlag & 0x400)
        bit = kDriverRate22050;
    else if (rateFlag & 0x800)
        bit = kDriverRate44100;
    if (bit == 0)
        return Ok(result);
    // A new driver starts with the 22050 Hz bit, so 0x400 fails until another rate is set.
    if (m_flags & bit)
        return Fail(result);
    m_flags = (m_flags & ~(kDriverRate11025 | kDriverRate22050 | kDriverRate44100)) | bit;
    return Ok(result);
}

int32_t* QvSoundDriver::GetWaveFormatEx(int32_t* result, const QvFormatRecord* format, QvWaveFormat* out)
{
    GetPcmFormat(result, format, out);
    out->extraSize = 0;
    return result;
}

int32_t* QvSoundDriver::GetPcmFormat(int32_t* result, const QvFormatRecord* format, QvWaveFormat* out)
{
    if (!format || !out)
        return Fail(result);
    out->formatTag = 1;
    out->channels = (format->stereo & 1) ? 2 : 1;
    out->samplesPerSec = format->sampleRate;
    out->bitsPerSample = format->bitsPerSample;
    // 16-bit stereo gives 2 * 16 / 8 = 4 bytes a frame, and at 22050 Hz 88200 bytes a second.
    out->blockAlign = static_cast<uint16_t>(out->channels * format->bitsPerSample / 8);
    out->avgBytesPerSec = uint32_t(out->blockAlign) * format->sampleRate;
    return Ok(result);
}
