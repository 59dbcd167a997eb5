// Placeholder bodies; the codecs follow.
#include "library/Codec.h"

uint32_t QvCodecCallbacks::Write(const void* buffer, uint32_t count) { return m_write ? m_write(buffer, count, m_user) : 0; }
uint32_t QvCodecCallbacks::Read(void* buffer, uint32_t count) { return m_read ? m_read(buffer, count, m_user) : 0; }
uint32_t QvCodec::EncodeStream(const void*, uint32_t, void*, uint32_t, void*, QvCodecCallbacks&) { return 0; }
uint32_t QvCodec::DecodeStream(void*, size_t, void*, uint32_t, void*, QvCodecCallbacks&) { return 0; }
uint32_t QvLzCodec::Encode(void*, size_t, const void*, uint32_t, void*) { return 0; }
uint32_t QvLzCodec::Decode(void*, size_t, const void*, size_t, void*) { return 0; }
uint32_t QvLzCodec::DecodedSize(const void*, size_t) const { return 0; }
size_t QvLzCodec::MaxEncodedSize(uint32_t inSize) { return size_t(inSize) + inSize / 112 + 16; }
uint32_t QvZlibCodec::Encode(void*, size_t, const void*, uint32_t, void*) { return 0; }
uint32_t QvZlibCodec::Decode(void*, size_t, const void*, size_t, void*) { return 0; }
uint32_t QvZlibCodec::DecodedSize(const void*, size_t) const { return 0; }
uint32_t QvZlibCodec::EncodeStream(const void*, uint32_t, void*, uint32_t, void*, QvCodecCallbacks&) { return 0; }
uint32_t QvZlibCodec::DecodeStream(void*, size_t, void*, uint32_t, void*, QvCodecCallbacks&) { return 0; }
QvZlibCodec* GetZlibCodec() { static QvZlibCodec codec; return &codec; }
uint32_t DecodeZlibWithCallback(void*, size_t, void*, uint32_t, QvCodecCallbacks::ReadFunction, void*, void*) { return 0; }
uint32_t ReadBigEndian(const uint8_t*, int) { return 0; }
void WriteBigEndian(uint8_t*, uint32_t, int) {}
uint32_t CountMatchingBytes(const uint8_t*, const uint8_t*, uint32_t) { return 0; }
