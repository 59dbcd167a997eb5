#pragma once
// The hardware 3-D device as the engine sees it: a Direct3D-shaped device
// (render states, texture stage states, textures by stage, indexed triangle
// lists of transformed and lit vertices) with the codes Direct3D gives them,
// so that the engine's render queue and device set-up speak one vocabulary
// whatever draws behind it. Back ends: an OpenGL one where available, and
// recording ones in the tests.
#include <cstdint>
#include <cstring>

namespace platform {

// Render states (the state numbers).
enum : uint32_t {
    kD3DRsZEnable = 7,
    kD3DRsTexturePerspective = 4,
    kD3DRsShadeMode = 9,
    kD3DRsZWriteEnable = 14,
    kD3DRsSrcBlend = 19,
    kD3DRsDestBlend = 20,
    kD3DRsCullMode = 22,
    kD3DRsZFunc = 23,
    kD3DRsDitherEnable = 26,
    kD3DRsAlphaBlendEnable = 27,
    kD3DRsSpecularEnable = 29,
    kD3DRsSubPixel = 31,
};
// Texture stage states.
enum : uint32_t {
    kD3DTssColorOp = 1,
    kD3DTssColorArg1 = 2,
    kD3DTssColorArg2 = 3,
    kD3DTssAlphaOp = 4,
    kD3DTssAlphaArg1 = 5,
    kD3DTssAlphaArg2 = 6,
    kD3DTssBumpEnvMat00 = 7,
    kD3DTssBumpEnvMat01 = 8,
    kD3DTssBumpEnvMat10 = 9,
    kD3DTssBumpEnvMat11 = 10,
    kD3DTssTexCoordIndex = 11,
    kD3DTssAddress = 12,
    kD3DTssMagFilter = 16,
    kD3DTssMinFilter = 17,
    kD3DTssBumpEnvLScale = 22,
    kD3DTssBumpEnvLOffset = 23,
};
// Values.
enum : uint32_t {
    kD3DTopDisable = 1,
    kD3DTopSelectArg1 = 2,
    kD3DTopModulate = 4,
    kD3DTopAdd = 7,
    kD3DTopBumpEnvMap = 22,
    kD3DTopBumpEnvMapLuminance = 23,
    kD3DTaDiffuse = 0,
    kD3DTaCurrent = 1,
    kD3DTaTexture = 2,
    kD3DBlendZero = 1,
    kD3DBlendOne = 2,
    kD3DBlendInvSrcColor = 4,
    kD3DBlendSrcAlpha = 5,
    kD3DBlendInvSrcAlpha = 6,
    kD3DFilterPoint = 1,
    kD3DFilterLinear = 2,
    kD3DCmpLessEqual = 4,
    kD3DCullNone = 1,
    kD3DShadeGouraud = 2,
    kD3DAddressWrap = 1,
    kD3DPtTriangleList = 4,
    kD3DFvfXyzRhw = 0x4,
    kD3DFvfDiffuse = 0x40,
    // DONOTCLIP | DONOTUPDATEEXTENTS | DONOTLIGHT
    kD3DDrawFlags = 0x1C,
};
// A float state value travels as its bits.
inline uint32_t D3DFloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Capability bits the engine checks.
enum : uint32_t {
    kD3DDevCapsDrawPrimTLVertex = 0x400,
    kD3DBlendCapsZero = 0x1,
    kD3DBlendCapsOne = 0x2,
    kD3DBlendCapsInvSrcColor = 0x8,
    kD3DBlendCapsSrcAlpha = 0x10,
    kD3DBlendCapsInvSrcAlpha = 0x20,
    kD3DCmpCapsLessEqual = 0x8,
    kD3DTBlendCapsModulate = 0x2,
    kD3DTBlendCapsModulateAlpha = 0x8,
    kDDCaps2PrimaryGamma = 0x00020000,
};

struct Device3DCaps {
    uint32_t DeviceCaps = 0;
    uint32_t SrcBlendCaps = 0;
    uint32_t DestBlendCaps = 0;
    uint32_t ZCmpCaps = 0;
    uint32_t TextureBlendCaps = 0;
    uint32_t TextureOpCaps = 0;
};

// A texture a device binds: an opaque handle of the device's own (0 none).
using Device3DTexture = uintptr_t;

// The 32-byte DirectDraw pixel format: texture formats the device offers
// and the format a texture surface is made in.
struct DDPixelFormat {
    uint32_t Size = 32;
    uint32_t Flags = 0;
    uint32_t FourCC = 0;
    uint32_t RGBBitCount = 0;
    uint32_t RBitMask = 0;       // or du for a bump format
    uint32_t GBitMask = 0;       // or dv
    uint32_t BBitMask = 0;       // or luminance
    uint32_t RGBAlphaBitMask = 0;
};
enum : uint32_t {
    kDDPFAlphaPixels = 0x1,
    kDDPFRGB = 0x40,
    kDDPFBumpLuminance = 0x40000,
    kDDPFBumpDuDv = 0x80000,
    // Surface description flags and capabilities of texture surfaces.
    kDDSDTexture = 0x1007,           // caps, height, width, pixel format
    kDDSDMipTexture = 0x21007,       // and the mip-map count
    kDDSCapsVideoTexture = 0x405008, // texture, mip map, complex, video memory
    kDDSCapsSystemTexture = 0x1800,  // texture, system memory
    kDDBltFastWait = 0x10,
};
// A surface whose memory was lost with the display mode.
inline constexpr int32_t kDDErrSurfaceLost = int32_t(0x887601C2u);
inline constexpr int32_t kDDErrGeneric = int32_t(0x80004005u);

// A texture surface of the device: lockable pixels, the blitter copy of a
// whole surface of the same size and format, and, for a video-memory
// texture, the handle SetTexture binds.
class Device3DSurface {
public:
    virtual ~Device3DSurface() = default;
    // The pixels and the row pitch in bytes; null when the lock fails.
    virtual uint8_t* Lock(int32_t& pitch) = 0;
    virtual void Unlock() = 0;
    // 0, or a DirectDraw error code (kDDErrSurfaceLost when lost).
    virtual int32_t BltFast(Device3DSurface& source) = 0;
    virtual Device3DTexture GetTexture() const { return 0; }
    virtual bool IsLost() const { return false; }
};

// A surface in ordinary memory: what the recording devices use, and the
// memory copy of a device's texture.
class Device3DMemorySurface : public Device3DSurface {
public:
    Device3DMemorySurface(int32_t width, int32_t height, uint32_t bytesPerPixel, Device3DTexture texture)
        : m_width(width), m_height(height), m_pitch(width * int32_t(bytesPerPixel)), m_texture(texture),
          m_pixels(new uint8_t[size_t(m_pitch) * size_t(height)]())
    {
    }
    ~Device3DMemorySurface() override { delete[] m_pixels; }
    Device3DMemorySurface(const Device3DMemorySurface&) = delete;
    Device3DMemorySurface& operator=(const Device3DMemorySurface&) = delete;
    uint8_t* Lock(int32_t& pitch) override
    {
        pitch = m_pitch;
        return m_pixels;
    }
    void Unlock() override {}
    int32_t BltFast(Device3DSurface& source) override
    {
        int32_t pitch = 0;
        const uint8_t* from = source.Lock(pitch);
        if (!from)
            return kDDErrGeneric;
        for (int32_t y = 0; y < m_height; ++y)
            std::memcpy(m_pixels + size_t(y) * size_t(m_pitch), from + size_t(y) * size_t(pitch), size_t(m_pitch));
        source.Unlock();
        Uploaded();
        return 0;
    }
    Device3DTexture GetTexture() const override { return m_texture; }
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    int32_t Pitch() const { return m_pitch; }
    const uint8_t* Pixels() const { return m_pixels; }

protected:
    // After a copy into the surface (a device uploads its texture here).
    virtual void Uploaded() {}

private:
    int32_t m_width;
    int32_t m_height;
    int32_t m_pitch;
    Device3DTexture m_texture;
    uint8_t* m_pixels;
};

class Device3D {
public:
    virtual ~Device3D() = default;
    virtual void GetCaps(Device3DCaps& caps) = 0;
    virtual void SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual void SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) = 0;
    virtual void SetTexture(uint32_t stage, Device3DTexture texture) = 0;
    virtual void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height, float minZ, float maxZ) = 0;
    // An indexed list: vertexCount vertices of the format's stride from
    // vertices, indexCount 16-bit indices.
    virtual void DrawIndexedPrimitive(uint32_t primitiveType, uint32_t vertexFormat, const void* vertices,
                                      uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                                      uint32_t flags) = 0;
    // The texture formats the device draws from, one call each, until the
    // callback answers 0. A device keeping its textures in memory offers
    // 4-4-4-4 and 8-8-8-8.
    virtual void EnumTextureFormats(int32_t (*callback)(const DDPixelFormat& format, void* context), void* context)
    {
        DDPixelFormat f;
        f.Flags = kDDPFRGB | kDDPFAlphaPixels;
        f.RGBBitCount = 16;
        f.RGBAlphaBitMask = 0xF000;
        f.RBitMask = 0xF00;
        f.GBitMask = 0xF0;
        f.BBitMask = 0xF;
        if (!callback(f, context))
            return;
        f.RGBBitCount = 32;
        f.RGBAlphaBitMask = 0xFF000000u;
        f.RBitMask = 0xFF0000;
        f.GBitMask = 0xFF00;
        f.BBitMask = 0xFF;
        callback(f, context);
    }
    // A surface of the description (flags kDDSDTexture or kDDSDMipTexture,
    // caps kDDSCapsVideoTexture for a texture the device binds, else
    // kDDSCapsSystemTexture); null when refused. The default keeps memory
    // surfaces, the textures numbered 1, 2, ... in order of creation.
    virtual Device3DSurface* CreateSurface(int32_t width, int32_t height, const DDPixelFormat& format,
                                           uint32_t descriptionFlags, uint32_t caps)
    {
        (void)descriptionFlags;
        if (width <= 0 || height <= 0 || width > 4096 || height > 4096 || format.RGBBitCount % 8 != 0 ||
            format.RGBBitCount == 0 || format.RGBBitCount > 32)
            return nullptr;
        const Device3DTexture texture = caps == kDDSCapsVideoTexture ? ++m_memoryTextures : 0;
        return new Device3DMemorySurface(width, height, format.RGBBitCount / 8, texture);
    }
    virtual void ReleaseSurface(Device3DSurface* surface) { delete surface; }

private:
    Device3DTexture m_memoryTextures = 0;
};

// What makes a hardware device, step by step as set-up asks for it; each
// step may refuse. A driver lives as long as the program's display.
class Device3DDriver {
public:
    virtual ~Device3DDriver() = default;
    // The Direct3D interface of the display.
    virtual bool OpenDirect3D() = 0;
    virtual bool CreateViewport() = 0;
    // The hardware device on a draw surface of that size; null when refused.
    virtual Device3D* CreateDevice(int32_t width, int32_t height) = 0;
    virtual void ReleaseDevice(Device3D* device) = 0;
    virtual void CloseDirect3D() = 0;
};

} // namespace platform
