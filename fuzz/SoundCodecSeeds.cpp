// Seeds of fuzz_mpeg_audio and fuzz_float_block: short streams from the
// fixture writers behind the targets' flags byte.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "SeedFormats.h"
#include "fixtures/FloatBlockWriter.h"
#include "fixtures/MpegAudioWriter.h"

namespace fuzzing {

namespace {

// Puts the flags byte in front of the encoded stream. The vector is made one byte longer first, so
// the copy can start at index 1; an empty stream still gives the flags byte alone.
std::vector<uint8_t> WithFlags(uint8_t flags, const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> out(bytes.size() + 1);
    out[0] = flags;
    std::copy(bytes.begin(), bytes.end(), out.begin() + 1);
    return out;
}

} // namespace

void AddMpegAudioSeeds(std::vector<Seed>& seeds)
{
    const std::string format = "mpeg_audio";
    struct Stream {
        const char* name;
        int layer;
        uint32_t rate;
        uint32_t bitrate;
        int mode;
        bool check;
        uint8_t flags;
    };
    // The rates come from three MPEG families: 32000 to 48000, 22050, and 8000 to 12000. The flags
    // go only into the leading byte and never reach the encoder.
    const Stream streams[] = {
        {"layer2_44100_stereo_fixed", 2, 44100, 128, 0, false, 0x01},
        {"layer2_22050_joint_float_half", 2, 22050, 64, 1, true, 0x02 | 0x08},
        {"layer2_8000_mono_fixed_half_length", 2, 8000, 160, 3, false, 0x01 | 0x02 | 0x04 | 0x20},
        {"layer2_11025_dual_float", 2, 11025, 32, 2, false, 0x18},
        {"layer1_32000_mono_fixed", 1, 32000, 32, 3, false, 0x01 | 0x10},
        {"layer1_48000_joint_float_length", 1, 48000, 256, 1, true, 0x04 | 0x40},
        {"layer1_12000_stereo_fixed_half", 1, 12000, 64, 0, false, 0x03},
    };
    for (const Stream& s : streams) {
        fixtures::MpegAudioOptions o;
        o.layer = s.layer;
        o.sampleRate = s.rate;
        o.bitrate = s.bitrate;
        o.mode = s.mode;
        // The extension has a meaning only in joint stereo, mode 1, so the other modes leave it 0.
        o.modeExtension = s.mode == 1 ? 1 : 0;
        o.checkWord = s.check;
        // Mode 3 is the single-channel mode; the signal needs the channel count that the options
        // announce.
        const int channels = s.mode == 3 ? 1 : 2;
        const uint32_t frames = uint32_t(s.layer == 1 ? 384 * 3 : 1152 * 2);
        seeds.push_back({format, s.name, WithFlags(s.flags, fixtures::EncodeMpegAudio(o, fixtures::ChordSignal(s.rate, channels, frames)))});
    }
}

void AddFloatBlockSeeds(std::vector<Seed>& seeds)
{
    const std::string format = "float_block";
    seeds.push_back({format, "mono_mode0", WithFlags(0x00, fixtures::WriteFloatBlock(fixtures::RandomFloatBlockStream(1, 3, false, 0)))});
    seeds.push_back({format, "stereo_mode1", WithFlags(0x01 | 0x04, fixtures::WriteFloatBlock(fixtures::RandomFloatBlockStream(2, 3, true, 1)))});
    fixtures::FloatBlockStream noBit = fixtures::RandomFloatBlockStream(3, 2, false, 1);
    // Cleared between making the stream and writing it, so the rest of the generated stream stays
    // as it was.
    noBit.stereoBit = false;
    seeds.push_back({format, "mono_no_stereo_bit", WithFlags(0x02 | 0x08, fixtures::WriteFloatBlock(noBit))});
    seeds.push_back({format, "mono_entry_stereo_stream", WithFlags(0x0C, fixtures::WriteFloatBlock(fixtures::RandomFloatBlockStream(4, 2, true, 0)))});
}

} // namespace fuzzing
