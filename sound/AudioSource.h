#pragma once
// QvAudioSource: the one interface of every link of a source chain. A stream
// channel reads its outermost source; each filter reads the source inside it
// (its inner) and the leaf at the bottom produces the samples of one bank
// entry. The operations from SetData on are a leaf's fields; the filters that
// have them hand them on to their inner source, the others answer 0.
#include <cstdint>

struct VoiceDescriptor;

// Read flags bit 0: the caller wants the end of the data reported at once
// (the last bytes come with result 1). Clear, a leaf at its end keeps
// delivering nothing until its last buffer has been heard (the drain).
constexpr uint32_t kReadEndAtOnce = 0x1;

// One stream buffer, in bytes: what a channel reads at a time, and how far
// ahead the fade-out and the overlaps look.
constexpr uint32_t kStreamBufferBytes = 9216;

// The drain timer's margin after the last buffer, in milliseconds.
constexpr uint32_t kDrainMarginMs = 200;

class QvAudioSource {
public:
    QvAudioSource() = default;
    QvAudioSource(const QvAudioSource&) = delete;
    QvAudioSource& operator=(const QvAudioSource&) = delete;

    // Releases the current inner and takes the new one (null: none); the new
    // inner's outer becomes this.
    virtual void SetInner(QvAudioSource* source);
    virtual void SetOuter(QvAudioSource* source);
    // Stores the inner without releasing the old one or telling the new one.
    virtual void ReplaceInner(QvAudioSource* source);
    // Releases the inner chain, then this object.
    virtual void Release();
    // Takes this source out of its chain (outer and inner are linked to each
    // other) and deletes it. Without an outer it is only deleted.
    virtual void Finish();
    // The first source, from this one inwards, that carries the identifier.
    virtual QvAudioSource* Find(uint32_t id);
    virtual void StoreParameters(VoiceDescriptor* descriptor);
    // Samples per second (0 without inner).
    virtual uint16_t GetSampleRate();
    // Writes at most wanted bytes at buffer and their count to *delivered;
    // answers 1 once the data has ended (the bytes of that call count), 0
    // while more follows.
    virtual int32_t Read(void* buffer, uint32_t wanted, uint32_t* delivered, uint32_t* flags);
    virtual void Rewind();
    // 0 or -1 through *result (and the return value).
    virtual int32_t* Open(int32_t* result, VoiceDescriptor* descriptor);
    virtual void SetId(uint32_t id);
    virtual void NotifyEnd(int32_t value);
    virtual void SetData(const uint8_t* data);
    virtual const uint8_t* GetData();
    virtual void SetPosition(uint32_t bytes);
    virtual uint32_t GetPosition();
    virtual void SetLength(uint32_t bytes);
    virtual uint32_t GetLength();
    virtual void SetSampleRate(uint32_t hz);
    virtual uint32_t GetBitsPerSample();
    virtual uint32_t GetChannels();
    virtual QvAudioSource* GetInner();

    QvAudioSource* Outer() const { return m_outer; }
    uint32_t Id() const { return m_id; }

protected:
    // Deleted through Release or Finish only.
    virtual ~QvAudioSource() = default;

    QvAudioSource* m_inner = nullptr;
    QvAudioSource* m_outer = nullptr;
    uint32_t m_id = 0;
};

// The caller's flags word, or a local one when the caller gave none.
inline uint32_t& ReadFlags(uint32_t* flags, uint32_t& local)
{
    return flags ? *flags : local;
}
