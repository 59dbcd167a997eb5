/*
 * Implements the links of a source chain and the default behaviour of a link. Calls such as Open,
 * NotifyEnd and GetSampleRate travel inwards until a source overrides them or the chain ends.
 * Release destroys a source with everything inside it, while Finish removes one link and joins its
 * neighbours.
 */
#include "sound/AudioSource.h"

void QvAudioSource::SetInner(QvAudioSource* source)
{
    // Attaching the same source again must not release it.
    if (m_inner && m_inner != source)
        m_inner->Release();
    m_inner = source;
    if (source)
        source->SetOuter(this);
}

void QvAudioSource::SetOuter(QvAudioSource* source)
{
    m_outer = source;
}

void QvAudioSource::ReplaceInner(QvAudioSource* source)
{
    // Finish depends on this not releasing the old inner, which is the source just being finished.
    m_inner = source;
}

void QvAudioSource::Release()
{
    QvAudioSource* inner = m_inner;
    // The outer source is not told, so whoever calls Release must drop its own pointer.
    m_inner = nullptr;
    if (inner)
        inner->Release();
    delete this;
}

// In a chain A, B, C, finishing B makes C the inner of A and A the outer of C; C stays alive.
void QvAudioSource::Finish()
{
    if (m_outer) {
        if (m_inner)
            m_inner->SetOuter(m_outer);
        m_outer->ReplaceInner(m_inner);
    } else if (m_inner) {
        // The inner gets its next outer when it is attached again; until then
        // it points at nothing rather than at this deleted source.
        m_inner->SetOuter(nullptr);
    }
    m_inner = nullptr;
    delete this;
}

QvAudioSource* QvAudioSource::Find(uint32_t id)
{
    // With duplicate identifiers the outermost match wins.
    if (m_id == id)
        return this;
    return m_inner ? m_inner->Find(id) : nullptr;
}

void QvAudioSource::StoreParameters(VoiceDescriptor* descriptor)
{
    if (m_inner)
        m_inner->StoreParameters(descriptor);
}

uint16_t QvAudioSource::GetSampleRate()
{
    return m_inner ? m_inner->GetSampleRate() : 0;
}

int32_t QvAudioSource::Read(void*, uint32_t, uint32_t* delivered, uint32_t*)
{
    if (delivered)
        *delivered = 0;
    // Neither of the normal answers 0 and 1: this source has no data of its own.
    return -1;
}

void QvAudioSource::Rewind() {}

int32_t* QvAudioSource::Open(int32_t* result, VoiceDescriptor* descriptor)
{
    if (m_inner)
        return m_inner->Open(result, descriptor);
    *result = 0;
    return result;
}

void QvAudioSource::SetId(uint32_t id)
{
    m_id = id;
}

void QvAudioSource::NotifyEnd(int32_t value)
{
    if (m_inner)
        m_inner->NotifyEnd(value);
}

void QvAudioSource::SetData(const uint8_t*) {}
const uint8_t* QvAudioSource::GetData() { return nullptr; }
void QvAudioSource::SetPosition(uint32_t) {}
uint32_t QvAudioSource::GetPosition() { return 0; }
void QvAudioSource::SetLength(uint32_t) {}
uint32_t QvAudioSource::GetLength() { return 0; }
void QvAudioSource::SetSampleRate(uint32_t) {}
uint32_t QvAudioSource::GetBitsPerSample() { return 0; }
uint32_t QvAudioSource::GetChannels() { return 0; }
QvAudioSource* QvAudioSource::GetInner() { return m_inner; }
