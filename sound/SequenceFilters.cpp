/*
 * Joins sounds inside a pull chain: a Read from above goes to m_inner, and when that part ends or
 * nears its end the provider's NextPart may attach a new source as m_inner while the call runs.
 * Each swap clears m_inner first and looks at it afterwards to learn whether a part came. Once the
 * new part plays alone, Finish() takes the filter out of the chain and deletes it, so code after
 * that call may use locals only. Open and StoreParameters move handles and owners between
 * descriptor and filter, guided by the descriptor's flag bits.
 */
#include "sound/SequenceFilters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sound/SampleMath.h"
#include "sound/VoiceDescriptor.h"

DEEPS_DEFINE_SOURCE_POOL(QvSequenceFilter)
DEEPS_DEFINE_SOURCE_POOL(QvEndNotifyFilter)

int32_t* QvSequenceFilter::Open(int32_t* result, VoiceDescriptor* descriptor)
{
    QvAudioSource::Open(result, descriptor);
    if (*result != 0 || !descriptor)
        return result;
    if (descriptor->flags & kVoiceHandle)
        m_user = descriptor->handle;
    if (descriptor->flags & kVoiceSequenceOwner)
        m_provider = descriptor->sequenceOwner;
    return result;
}

void QvSequenceFilter::StoreParameters(VoiceDescriptor* descriptor)
{
    QvAudioSource::StoreParameters(descriptor);
    if (!descriptor)
        return;
    if (descriptor->flags & kVoiceHandle)
        descriptor->handle = m_user;
    if (descriptor->flags & kVoiceSequenceOwner)
        descriptor->sequenceOwner = m_provider;
}

int32_t QvSequenceFilter::Read(void* buffer, uint32_t wanted, uint32_t* delivered, uint32_t* flags)
{
    *delivered = 0;
    if (!m_inner)
        return 1;
    uint32_t local = 0;
    uint32_t& readFlags = ReadFlags(flags, local);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint32_t total = 0;
    // Finish() has to wait until the loop is over, because the loop still reads through m_inner.
    bool finish = false;
    int parts = 0;
    while (total < wanted) {
        // Set again on each pass, since the inner source gets a pointer to these flags and may
        // change them.
        readFlags |= kReadEndAtOnce;
        uint32_t got = 0;
        const int32_t result = m_inner->Read(out + total, wanted - total, &got, &readFlags);
        total += got;
        *delivered = total;
        if (result == 1) {
            // Bytes that came with the end are already in total, so the next part continues right
            // behind them: of 9216 wanted, an end after 3000 leaves 6216 to ask for. With m_inner
            // cleared, a non-null value after NextPart can only be the new part. Without a
            // provider it stays null and the Read reports the end.
            QvAudioSource* old = m_inner;
            m_inner = nullptr;
            if (m_provider)
                m_provider->NextPart(m_id, m_user);
            old->Release();
            if (!m_inner)
                return 1;
            finish = true;
            if (++parts >= kMaxPartsPerRead)
                break;
        } else if (result < 0) {
            return result;
        } else if (got == 0) {
            // Nothing to be had now, yet not the end: the caller gets what has been gathered so
            // far.
            break;
        }
    }
    if (finish)
        Finish(); // the new part now hangs below the outer source
    return 0;
}

// ---------------------------------------------------------------------------

QvOverlapFilter::~QvOverlapFilter()
{
    // During an overlap the ending part hangs here and no longer below m_inner, so a chain dropped
    // halfway would leak it without this.
    if (m_previous)
        m_previous->Release();
}

int32_t* QvOverlapFilter::Open(int32_t* result, VoiceDescriptor* descriptor)
{
    *result = 0;
    // The ending part is no longer m_inner, so it has to be opened separately.
    if (m_previous) {
        m_previous->Open(result, descriptor);
        if (*result != 0)
            return result;
    }
    QvSequenceFilter::Open(result, descriptor);
    if (*result != 0 || !descriptor)
        return result;
    // Once the phase has begun the point stays fixed, whatever a later Open asks for.
    if ((descriptor->flags & kVoiceOverlapLength) && !(m_state & kOverlapPhase)) {
        if (descriptor->overlapLength == 0) {
            m_overlapPoint = m_delivered;
            m_state |= kOverlapPhase;
        } else {
            // Lengths are in bytes: 4000 of overlap on a source of 10000 gives point 6000. An
            // overlap longer than the source gives 0 instead of wrapping below zero.
            const uint32_t total = m_inner ? m_inner->GetLength() : 0;
            m_overlapPoint = total - std::min(descriptor->overlapLength, total);
        }
    }
    return result;
}

int32_t QvOverlapFilter::TakeNextSource()
{
    if (!m_provider)
        return 0;
    // If the provider attaches nothing, m_inner stays null and the previous part plays out alone.
    // Without a provider nothing is moved at all.
    m_previous = m_inner;
    m_inner = nullptr;
    m_provider->NextPart(m_id, m_user);
    return m_inner ? 1 : 0;
}

void QvOverlapFilter::MixInto(uint8_t* dest, const uint8_t* side, uint32_t samples)
{
    SampleMath::Mix(dest, side, samples);
}

int32_t QvOverlapFilter::EndOverlap()
{
    if (m_previous) {
        // Cleared before the release, so the destructor that Finish() leads to does not release it
        // a second time.
        QvAudioSource* previous = m_previous;
        m_previous = nullptr;
        previous->Release();
    }
    if (!m_inner)
        return 1;
    Finish();
    return 0;
}

int32_t QvOverlapFilter::Read(void* buffer, uint32_t wanted, uint32_t* delivered, uint32_t* flags)
{
    *delivered = 0;
    if (!(m_state & kOverlapPhase)) {
        if (!m_inner)
            return 1;
        const int32_t result = m_inner->Read(buffer, wanted, delivered, flags);
        if (result != 0)
            return result;
        m_delivered += *delivered;
        // The next part is taken up to one stream buffer early, because the point may fall inside
        // the next Read. With buffers of 9216 bytes, point 20000 and 12000 delivered, 21216 passes
        // the point and the phase starts; the 8000 bytes still missing become the skip in
        // OverlapRead. The sum is 64-bit so that it cannot wrap.
        if (uint64_t(m_delivered) + kStreamBufferBytes >= m_overlapPoint) {
            TakeNextSource();
            m_state |= kOverlapPhase;
        }
        return 0;
    }
    // In pieces of one side buffer.
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint32_t total = 0;
    while (total < wanted) {
        // A piece may not exceed the side buffer, which OverlapRead clears and fills by the
        // piece's size.
        const uint32_t piece = std::min(wanted - total, kOverlapSideBytes);
        uint32_t got = 0;
        QvAudioSource* next = nullptr;
        const int32_t result = OverlapRead(out + total, piece, &got, flags, &next);
        total += got;
        *delivered = total;
        if (result != 0)
            return result;
        if (next) {
            // This filter has left the chain: the rest comes from the new source.
            if (got == piece && total < wanted) {
                // EndOverlap has deleted this filter, so the rest is read through the local
                // pointer and no member is touched.
                uint32_t more = 0;
                const int32_t after = next->Read(out + total, wanted - total, &more, flags);
                *delivered = total + more;
                return after;
            }
            return 0;
        }
        if (got < piece)
            break;
    }
    return 0;
}

int32_t QvOverlapFilter::OverlapRead(uint8_t* buffer, uint32_t wanted, uint32_t* delivered, uint32_t* flags,
                                     QvAudioSource** next)
{
    *delivered = 0;
    // Reached when the overlap started at once (length 0), as Read then never took a next part
    // itself.
    if (!m_previous) {
        TakeNextSource();
        if (!m_previous) {
            // Nobody gives a next part: the current source plays on alone.
            if (!m_inner)
                return 1;
            return m_inner->Read(buffer, wanted, delivered, flags);
        }
    }
    if (!(m_state & kFirstOverlapRead)) {
        // Fixed once, on the first piece, and then used up across pieces: with 8000 left, a piece
        // of 4096 is all skip, and the next of 4096 skips 3904 and lets the new part join for 192
        // bytes.
        m_skipLeft = m_overlapPoint > m_delivered ? m_overlapPoint - m_delivered : 0;
        m_state |= kFirstOverlapRead;
    }
    const uint32_t skip = std::min(m_skipLeft, wanted);
    m_skipLeft -= skip;

    // The new source's bytes go to the side buffer (they join at skip).
    const bool hadNew = m_inner != nullptr;
    uint32_t newBytes = 0;
    if (m_inner && wanted > skip) {
        // A silent source reports its bytes without writing them: they must
        // read as silence here, not as what the side buffer held before.
        std::memset(m_side, 0, wanted - skip);
        const int32_t result = m_inner->Read(m_side, wanted - skip, &newBytes, flags);
        if (result != 0) {
            // The new part may end or fail before the previous one does. Its last bytes still
            // count, since hadNew was taken before the read.
            QvAudioSource* ended = m_inner;
            m_inner = nullptr;
            ended->Release();
        }
    }
    uint32_t previousBytes = 0;
    const int32_t previousResult = m_previous->Read(buffer, wanted, &previousBytes, flags);
    const bool previousEnded = previousResult != 0;
    if (previousEnded)
        m_state |= kPreviousEnded;

    uint32_t total = previousBytes;
    if (hadNew) {
        // Where the previous source left a gap before the join, silence.
        if (previousBytes < skip)
            std::memset(buffer + previousBytes, 0, skip - previousBytes);
        // Offsets from the start of buffer. With skip 8000, 1216 new bytes and 8600 previous
        // bytes, newEnd is 9216 and mixEnd 8600: 600 bytes (300 samples) are mixed at 8000, then
        // 616 bytes are copied from side offset 600 to 8600, and total is 9216.
        const uint32_t newEnd = skip + newBytes;
        const uint32_t mixEnd = std::min(previousBytes, newEnd);
        if (mixEnd > skip)
            MixInto(buffer + skip, m_side, (mixEnd - skip) / 2);
        const uint32_t copyFrom = std::max(previousBytes, skip);
        if (newEnd > copyFrom)
            std::memcpy(buffer + copyFrom, m_side + (copyFrom - skip), newEnd - copyFrom);
        total = std::max(previousBytes, newEnd);
    } else if (previousEnded && previousBytes < wanted) {
        // The rest is silenced but not counted in *delivered.
        std::memset(buffer + previousBytes, 0, wanted - previousBytes);
    }
    *delivered = total;
    if (!previousEnded)
        return 0;
    // Saved first, because EndOverlap may delete this filter and m_inner with it.
    QvAudioSource* following = m_inner;
    if (EndOverlap() == 1)
        return 1;
    *next = following;
    return 0;
}

// ---------------------------------------------------------------------------

int32_t* QvCrossfadeFilter::Open(int32_t* result, VoiceDescriptor* descriptor)
{
    QvOverlapFilter::Open(result, descriptor);
    if (*result != 0 || !descriptor || !(descriptor->flags & kVoiceOverlapLength))
        return result;
    uint32_t n = descriptor->overlapLength;
    // A length of 0 means the overlap began at once, so the fade runs over what the source still
    // has after the overlap point.
    if (n == 0) {
        const uint32_t total = m_inner ? m_inner->GetLength() : 0;
        n = total > OverlapPoint() ? total - OverlapPoint() : 0;
    }
    // Bytes to 16-bit samples: 4000 bytes are 2000 samples, a step of 0.0005. With no length the
    // step would divide by zero, so the plain mix is used.
    const uint32_t half = n / 2;
    m_plain = half == 0;
    m_step = m_plain ? 0.0f : 1.0f / float(half);
    return result;
}

void QvCrossfadeFilter::MixInto(uint8_t* dest, const uint8_t* side, uint32_t samples)
{
    if (m_plain) {
        QvOverlapFilter::MixInto(dest, side, samples);
        return;
    }
    // m_mixed carries the fade's position from piece to piece; without it every piece would start
    // the fade anew.
    SampleMath::CrossMix(dest, side, samples, m_step, m_mixed);
    m_mixed += samples;
}

// ---------------------------------------------------------------------------

int32_t* QvEndNotifyFilter::Open(int32_t* result, VoiceDescriptor* descriptor)
{
    QvAudioSource::Open(result, descriptor);
    if (*result != 0 || !descriptor)
        return result;
    if (descriptor->flags & kVoiceHandle)
        m_user = descriptor->handle;
    if (descriptor->flags & kVoiceCallbackOwner)
        m_provider = descriptor->callbackOwner;
    return result;
}

int32_t QvEndNotifyFilter::Read(void* buffer, uint32_t wanted, uint32_t* delivered, uint32_t* flags)
{
    *delivered = 0;
    if (!m_inner)
        return 1;
    return m_inner->Read(buffer, wanted, delivered, flags);
}

void QvEndNotifyFilter::StoreParameters(VoiceDescriptor* descriptor)
{
    QvAudioSource::StoreParameters(descriptor);
    // Only the handle is written back, not the callback owner.
    if (descriptor && (descriptor->flags & kVoiceHandle))
        descriptor->handle = m_user;
}

void QvEndNotifyFilter::NotifyEnd(int32_t value)
{
    // Cleared before the call, so a second or nested notification finds no provider and DeviceDone
    // is not called twice.
    SoundProvider* provider = m_provider;
    m_provider = nullptr;
    if (provider)
        provider->DeviceDone(m_id, m_user, value);
}
