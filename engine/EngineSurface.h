#pragma once
// Engine surfaces: the images texture levels and texture pages hold. A
// plain surface owns uncompressed pixels on the engine heap; a DirectDraw
// surface wraps a device texture surface (what the Direct3D path draws
// from); a compressed surface owns compressed image data (how levels wait in
// memory and in the texture cache). Blit copies any kind into any other
// when one of the pair can handle it, else row by row between two locked
// surfaces.
#include <cstddef>
#include <cstdint>

#include "library/gfx/Surface.h"
#include "platform/Device3D.h"

// One texture pixel format. Surfaces point to a record and do not own it.
struct EnginePixelFormat {
    uint32_t Valid = 0;
    uint32_t Bits = 0;
    uint32_t BytesPerPixel = 0;
    uint32_t RedCount = 0;   // set bits of each mask
    uint32_t GreenCount = 0;
    uint32_t BlueCount = 0;
    uint32_t AlphaCount = 0;
    uint32_t RedMask = 0;
    uint32_t GreenMask = 0;
    uint32_t BlueMask = 0;
    uint32_t AlphaMask = 0;
    uint8_t Bump = 0;        // a du/dv bump format
    QvPixelFormat Format;    // the same, for the 2-D library's conversions
    platform::DDPixelFormat DD;

    void SetFromDDPixelFormat(const platform::DDPixelFormat& format);
    void SetFromMasks(uint32_t alphaMask, uint32_t redMask, uint32_t greenMask, uint32_t blueMask, uint32_t bits);
};

enum : int32_t { kEngineSurfacePlain = 0, kEngineSurfaceDirectDraw = 1, kEngineSurfaceCompressed = 2 };

class CEngineSurfaceBase {
public:
    CEngineSurfaceBase(int32_t width, int32_t height, const EnginePixelFormat* format);
    virtual ~CEngineSurfaceBase() = default;
    CEngineSurfaceBase(const CEngineSurfaceBase&) = delete;
    CEngineSurfaceBase& operator=(const CEngineSurfaceBase&) = delete;

    // Writes the low 16 bits of value to every pixel (16-bit surfaces).
    virtual void Fill(uint32_t value);
    // Decodes this surface into target at (x, y); 1 when handled.
    virtual int32_t DecodeTo(CEngineSurfaceBase& target, int32_t x, int32_t y);
    // Copies source into this surface at (x, y); 1 when handled.
    virtual int32_t CopyFrom(CEngineSurfaceBase& source, int32_t x, int32_t y);
    virtual int32_t GetKind() const = 0;
    virtual int32_t CanLock() const = 0;
    virtual uint8_t* Lock();
    virtual void Unlock(uint8_t* pixels);
    // The surface's bytes (plain pixels or compressed data) and their count.
    virtual const uint8_t* GetData(size_t& size) const;

    // Copies the whole source into this surface with its top-left pixel at
    // (x, y). The row copy clips to this surface.
    void Blit(CEngineSurfaceBase& source, int32_t x, int32_t y);

    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Pitch = 0;   // bytes per row
    const EnginePixelFormat* Format = nullptr;
};

class CEngineSurface : public CEngineSurfaceBase {
public:
    // Pixels (content undefined) from the engine heap; none when it refuses.
    CEngineSurface(int32_t width, int32_t height, const EnginePixelFormat* format);
    ~CEngineSurface() override;
    int32_t GetKind() const override { return kEngineSurfacePlain; }
    int32_t CanLock() const override { return 1; }
    uint8_t* Lock() override { return m_pixels; }
    const uint8_t* GetData(size_t& size) const override;

private:
    uint8_t* m_pixels = nullptr;
};

class CEngineCompressedSurface : public CEngineSurfaceBase {
public:
    // A data buffer of dataSize bytes (none for 0) for the caller to fill.
    CEngineCompressedSurface(int32_t width, int32_t height, const EnginePixelFormat* format, size_t dataSize);
    ~CEngineCompressedSurface() override;
    int32_t DecodeTo(CEngineSurfaceBase& target, int32_t x, int32_t y) override;
    // The CopyFrom slot: re-encodes a whole lockable 32-bit ARGB source.
    int32_t CopyFrom(CEngineSurfaceBase& source, int32_t x, int32_t y) override { return EncodeFrom(source, x, y); }
    int32_t EncodeFrom(CEngineSurfaceBase& source, int32_t x, int32_t y);
    int32_t GetKind() const override { return kEngineSurfaceCompressed; }
    int32_t CanLock() const override { return 0; }
    const uint8_t* GetData(size_t& size) const override;
    uint8_t* GetBuffer() { return m_data; }

private:
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
};

enum : uint32_t { kEngineDDSurfaceTexture = 1 };

class CEngineDDSurface : public CEngineSurfaceBase {
public:
    // Creates the device surface (flags bit 0: a texture the device binds,
    // else a system-memory surface); CreationFailed tells whether it failed.
    CEngineDDSurface(int32_t width, int32_t height, const EnginePixelFormat* format, uint32_t flags);
    ~CEngineDDSurface() override;
    void Fill(uint32_t) override {}
    int32_t CopyFrom(CEngineSurfaceBase& source, int32_t x, int32_t y) override;
    int32_t GetKind() const override { return kEngineSurfaceDirectDraw; }
    int32_t CanLock() const override { return 1; }
    uint8_t* Lock() override;
    void Unlock(uint8_t* pixels) override;

    platform::Device3DTexture GetTexture() const { return m_surface ? m_surface->GetTexture() : 0; }
    bool IsLost() const { return m_surface && m_surface->IsLost(); }
    platform::Device3DSurface* GetDeviceSurface() const { return m_surface; }

    uint32_t Flags = 0;
    int32_t CreationFailed = 0;

private:
    platform::Device3D* m_device = nullptr;
    platform::Device3DSurface* m_surface = nullptr;
};

// Converts a 2-D library image into a locked texture image (rows and widths
// of the source).
void ConvertImageToTexture(const QvSurface& destination, const QvSurface& source);

// The smallest i in 0..31 with 2^i > value; 0 when there is none.
int32_t BitLength(uint32_t value);
