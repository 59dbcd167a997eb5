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
