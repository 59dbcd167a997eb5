#pragma once
// The interface of a hardware 3-D audio library: a root object that makes
// sources, a listener, and an optional room geometry. No such library
// exists on this platform: CreateAudio3DRoot answers null (absent), so the
// sound device falls back to the mixer; tests install a double.
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class Event;

class Audio3DSource {
public:
    virtual ~Audio3DSource() = default;
    // Sample data: 16- or 8-bit PCM, the wave format's fields.
    virtual int32_t SetWaveFormat(uint16_t channels, uint32_t rate, uint16_t bits) = 0;
    virtual int32_t AllocateWaveData(uint32_t bytes) = 0;
    // Two notification positions, each signalling its event.
    virtual int32_t SetNotifications(uint32_t offset0, Event* event0, uint32_t offset1, Event* event1) = 0;
    // The locked bytes at offset (one part; the double buffer never wraps).
    virtual uint8_t* Lock(uint32_t offset, uint32_t bytes) = 0;
    virtual void Unlock() = 0;
    virtual int32_t Play(bool looping) = 0;
    virtual int32_t Stop() = 0;
    virtual int32_t SetPosition(float x, float y, float z) = 0;
    virtual int32_t SetMinMaxDistance(float minimum, float maximum) = 0;
    virtual int32_t SetDistanceScale(float scale) = 0;
    virtual int32_t SetGain(float gain) = 0;
    virtual int32_t SetPitch(float ratio) = 0;
    virtual int32_t SetSourceParameter(int32_t value) = 0;
};

class Audio3DRoot {
public:
    virtual ~Audio3DRoot() = default;
    // type 7: a 3-D source, 6: a plain one. Null on failure.
    virtual Audio3DSource* CreateSource(uint32_t type) = 0;
    virtual int32_t SetListenerPosition(float x, float y, float z) = 0;
    virtual int32_t SetListenerOrientation(const float front[3], const float up[3]) = 0;
    // The room geometry; false when the library has none.
    virtual bool HasGeometry() = 0;
    virtual void ClearGeometry() = 0;
    // One wall (tag 1..6) as a quad of four vertices (x, y, z each).
    virtual void AddQuad(uint32_t tag, const float vertices[12]) = 0;
    virtual void Flush() = 0;
};

// Null: there is no 3-D audio library here.
std::unique_ptr<Audio3DRoot> CreateAudio3DRoot();
// Tests: make roots with this instead (empty restores the absent answer).
void SetAudio3DFactory(std::function<std::unique_ptr<Audio3DRoot>()> factory);

} // namespace platform
