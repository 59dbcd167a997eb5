/*
 * Opens bank files by kind and assembles the chain of sources through which a voice is read.
 * BuildChain gets the bank file from the lookup, reads the entry's header, makes the leaf that
 * fits the entry's format bits, wraps it from the inside out and opens the result through its top.
 * The leaf class also depends on whether the bank is streamed and the channel runs at half rate.
 * The descriptor and the channel are both written to on the way, so the order of the steps
 * matters.
 */
#include "sound/SourceFactory.h"

#include "sound/BankDataFile.h"
#include "sound/FadeFilters.h"
#include "sound/FloatBlockSources.h"
#include "sound/LoopFilters.h"
#include "sound/MpegSources.h"
#include "sound/PcmSources.h"
#include "sound/SequenceFilters.h"
#include "sound/SilentSources.h"
#include "sound/SoundFontBankFile.h"
#include "sound/StreamChannel.h"
#include "sound/VoiceDescriptor.h"

namespace SourceFactory {

QvBankDataFile* CreateBankFile(uint32_t kind, const char* path, QvRefCounted* device, QvSoundFontManager* soundFont)
{
    QvBankDataFile* file = nullptr;
    if (kind == kBankStreamed)
        file = new QvStreamedBankFile(device);
    else if (kind == kBankMapped)
        file = new QvMappedBankFile(device);
    else if (kind == kBankSoundFont && soundFont)
        file = new QvSoundFontBankFile(device, soundFont);
    if (!file)
        return nullptr;
    // Starts as a failure, so only an Open that writes 0 counts as success.
    int32_t result = -1;
    file->Open(&result, path, 0);
    if (result != 0) {
        file->Release();
        return nullptr;
    }
    return file;
}

namespace {

// The leaf for the entry; null for SoundFont entries, which play as notes
// and build no chain.
QvAudioSource* MakeLeaf(QvBankDataFile* file, const uint8_t* header, uint32_t index, StreamChannel* channel,
                        const VoiceDescriptor* descriptor)
{
    const SampleEntryHeader fields = ParseEntryHeader(header);
    // Serves as switch and rate in one: 0 on a full-rate channel, while a stored rate of 44100 on
    // a half-rate channel gives 22050.
    const uint32_t halfRate = channel->HalfRate() ? channel->StoredRate() / 2 : 0;
    // The first matching bit decides, and an entry with none of them is plain PCM. MPEG and
    // float-block leaves take no notice of halfRate.
    if (fields.format & kEntryMpeg) {
        if (file->IsStreamed())
            return new QvMpegFileSource(file, header, index);
        return new QvMpegMemorySource(file, header);
    }
    if (fields.format & kEntryFloatBlock) {
        if (file->IsStreamed())
            return new QvFloatBlockFileSource(file, header, index);
        return new QvFloatBlockMemorySource(file, header);
    }
    if (fields.format & kEntrySilent) {
        if (halfRate)
            return new QvSilentScaledSource(file, header, halfRate);
        return new QvSilentSource(file, header);
    }
    if (fields.format & kEntrySoundFont) {
        int32_t ignored = -1;
        file->PlaySoundFontNote(&ignored, descriptor);
        return nullptr;
    }
    if (halfRate)
        return new QvPcmHalfRateSource(file, header, halfRate, index);
    if (file->IsStreamed())
        return new QvPcmFileSource(file, header, index);
    return new QvPcmMemorySource(file, header);
}

QvAudioSource* Wrap(QvAudioSource* filter, QvAudioSource* inner)
{
    filter->SetInner(inner);
    return filter;
}

} // namespace

QvAudioSource* BuildChain(StreamChannel* channel, VoiceDescriptor* descriptor, uint32_t id,
                          SoundSourceLookup* sources)
{
    if (!channel || !descriptor || !sources)
        return nullptr;
    QvBankDataFile* file = sources->AcquireSource(descriptor->sourceHandle);
    if (!file)
        return nullptr;
    uint8_t copy[kEntryHeaderSize] = {};
    const uint8_t* header = copy;
    int32_t result = -1;
    // Gets the address of the pointer and can redirect it, so the later steps read header and not
    // copy.
    file->ReadEntryHeader(&result, &header, descriptor->sampleNumber);
    if (result != 0 || ParseEntryHeader(header).dataLength == 0) {
        // The channel's chain is the caller's to release: a next part is
        // built while the sequence filter that asked for it is reading.
        file->Release();
        return nullptr;
    }
    channel->StoreHeader(header);
    QvAudioSource* top = MakeLeaf(file, header, descriptor->sampleNumber, channel, descriptor);
    file->Release(); // the leaf holds its own reference
    if (!top)
        return nullptr;
    // Taken while top is still the bare leaf; once wrapped, the cast would see a filter. Null for
    // other formats.
    auto* mpeg = dynamic_cast<QvMpegSource*>(top);

    // The offset filter never joins the chain: it moves the bare leaf to its start, before any
    // loop filter sits on top, and goes away.
    if (descriptor->flags & kVoiceStartOffset) {
        auto* offset = new QvStartOffsetFilter;
        offset->SetInner(top);
        offset->MoveToOffset(descriptor->startOffsetMs);
        offset->Finish(); // without an outer: only deleted, the leaf stays
        // Drops the leaf's link to the filter just deleted, which would otherwise dangle.
        top->SetOuter(nullptr);
    }
    if ((descriptor->flags & kVoiceLoopCount) && descriptor->loopCount > 1) {
        const SampleEntryHeader fields = ParseEntryHeader(header);
        // Either loop point at 0 means the entry has no region, and it gets the plain loop filter.
        if (fields.loopStart != 0 && fields.loopEnd != 0)
            top = Wrap(new QvLoopRegionFilter(header), top);
        else
            top = Wrap(new QvLoopFilter, top);
    }
    // Crossfade wins when both bits are set.
    if (descriptor->mode & kModeCrossfade)
        top = Wrap(new QvCrossfadeFilter, top);
    else if (descriptor->mode & kModeOverlap)
        top = Wrap(new QvOverlapFilter, top);
    if (descriptor->mode & kModeFadeIn) {
        top = Wrap(new QvFadeInFilter, top);
        // Cleared once used, so a next part built from this descriptor does not fade in again; the
        // fade-out bit stays.
        descriptor->mode &= ~uint32_t(kModeFadeIn);
    }
    if (descriptor->mode & kModeFadeOut)
        top = Wrap(new QvFadeOutFilter, top);
    if ((descriptor->flags & kVoiceSequenceOwner) && !(descriptor->mode & (kModeOverlap | kModeCrossfade)))
        top = Wrap(new QvSequenceFilter, top);

    top->SetId(id);
    top->Open(&result, descriptor);
    if (result != 0) {
        top->Release();
        return nullptr;
    }
    // An MPEG leaf plays at its decoder's rate. In half-rate mode that is
    // half the stream's, and the PCM parts that follow on the channel are
    // then delivered at half rate too.
    if (mpeg && mpeg->Decoder()) {
        const uint32_t rate = mpeg->GetSampleRate();
        // If 44100 is stored and a half-rate decoder gives 22050, both rate and flag change; a
        // full-rate decoder that differs changes the rate alone.
        if (rate != channel->StoredRate()) {
            channel->SetStoredRate(rate);
            if (mpeg->Decoder()->HalfRate())
                channel->SetHalfRate(true);
        }
    }
    // Reached only on success, so a failed build leaves these request bits set.
    descriptor->flags &= ~uint32_t(kVoiceSourceHandle | kVoiceLoopCount | kVoiceSampleNumber);
    return top;
}

QvAudioSource* BuildNotifyChain(VoiceDescriptor* descriptor)
{
    if (!descriptor || !(descriptor->flags & kVoiceCallbackOwner))
        return nullptr;
    // Stands alone here, with no inner source set.
    QvAudioSource* filter = new QvEndNotifyFilter;
    int32_t result = -1;
    filter->Open(&result, descriptor);
    if (result != 0) {
        filter->Release();
        return nullptr;
    }
    return filter;
}

} // namespace SourceFactory
