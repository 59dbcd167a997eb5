#pragma once
// SourceFactory: builds the chain of sources that plays a voice on a stream
// channel (a leaf for the entry's data, wrapped by the filters the voice's
// descriptor asks for), the end-notify filter of a voice that wants to hear
// its end, and the bank-file objects by kind.
#include <cstdint>

class QvAudioSource;
class QvBankDataFile;
class QvRefCounted;
class QvSoundFontManager;
class StreamChannel;
struct VoiceDescriptor;

// Bank-file kinds.
enum BankFileKind : uint32_t {
    kBankStreamed = 1,
    kBankMapped = 2,
    kBankSoundFont = 4, // needs the device's SoundFont manager
};

// The device's bank files by source handle (null for a free or unknown one);
// the answer carries a reference the caller releases.
class SoundSourceLookup {
public:
    virtual QvBankDataFile* AcquireSource(uint32_t handle) = 0;

protected:
    ~SoundSourceLookup() = default;
};

namespace SourceFactory {

// The opened object, or null (unknown kind, a SoundFont bank without a
// manager, or the file would not open).
QvBankDataFile* CreateBankFile(uint32_t kind, const char* path, QvRefCounted* device,
                               QvSoundFontManager* soundFont = nullptr);

// The chain's top source, carrying id and opened with the descriptor; null
// when the entry has no usable header (the channel's chain is then
// released), when its leaf is not available, or when a part fails.
QvAudioSource* BuildChain(StreamChannel* channel, VoiceDescriptor* descriptor, uint32_t id,
                          SoundSourceLookup* sources);

// An end-notify filter opened with the descriptor, or null when it names no
// callback owner.
QvAudioSource* BuildNotifyChain(VoiceDescriptor* descriptor);

} // namespace SourceFactory
