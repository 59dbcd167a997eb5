/*
 * Draws Direct3D-style calls with OpenGL 3.3 into an offscreen framebuffer. The driver opens a
 * context, either surfaceless through EGL or lent by a hidden SDL window, checks its version and
 * renderer, and then makes devices that call back into it to have that context current. A device
 * translates render states to GL at once, but gathers texture stage states and uploads them as
 * shader uniforms at the next draw. Finished frames leave through a read-back and can be replaced
 * through a write. Built without OpenGL, the same entry points exist but answer null or false.
 */
#include "platform/Device3DOpenGL.h"

#include "platform/Device3DOpenGLTextures.h"

#if DEEPS_HAVE_OPENGL

#include <EGL/egl.h>
#include <EGL/eglext.h>
// Must come before the GL header: it makes the header declare the functions themselves and not
// just their pointer types.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdio>
#include <cstring>
#include <string>

#if DEEPS_HAVE_SDL2
#include <SDL.h>

#include "platform/WindowInternal.h"
#endif

namespace platform {
namespace {

// Vertices arrive already projected, so the shader undoes the division GL is about to make. On an
// 800-pixel-wide screen x = 200 gives -0.5; with 1/z = 0.5, w is 2, the output x is -1, and GL's
// division restores -0.5. Carrying the real w this way makes texture coordinates interpolate with
// perspective. The y axis is turned over, since screen y runs down and GL's runs up, and depth
// 0..1 is stretched to GL's -1..1. A 1/z of 0 or less counts as w = 1.
const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec4 position;   // screen x, y (pixels), depth 0..1, 1/z
layout(location = 1) in vec4 colour;
layout(location = 2) in vec2 coordinates0;
layout(location = 3) in vec2 coordinates1;
layout(location = 4) in vec2 coordinates2;
uniform vec2 screenSize;
out vec4 vertexColour;
out vec2 stageCoordinates0;
out vec2 stageCoordinates1;
out vec2 stageCoordinates2;
void main()
{
    float w = position.w > 0.0 ? 1.0 / position.w : 1.0;
    vec2 ndc = vec2(position.x / screenSize.x * 2.0 - 1.0, 1.0 - position.y / screenSize.y * 2.0);
    gl_Position = vec4(ndc * w, (position.z * 2.0 - 1.0) * w, w);
    vertexColour = colour;
    stageCoordinates0 = coordinates0;
    stageCoordinates1 = coordinates1;
    stageCoordinates2 = coordinates2;
}
)";

// The texture stages in order, as the fixed-function device runs them: a
// stage whose colour operation is disabled ends the cascade; a bump stage
// passes the colour on and moves the next stage's texture coordinates by
// its matrix times the texel's (du, dv), scaling that stage's texel by the
// luminance for the luminance operation.
const char* const kFragmentShader = R"(#version 330 core
in vec4 vertexColour;
in vec2 stageCoordinates0;
in vec2 stageCoordinates1;
in vec2 stageCoordinates2;
uniform sampler2D stageTexture0;
uniform sampler2D stageTexture1;
uniform sampler2D stageTexture2;
uniform int colourOp[3];
uniform int colourArg1[3];
uniform int colourArg2[3];
uniform int alphaOp[3];
uniform int alphaArg1[3];
uniform int alphaArg2[3];
uniform vec4 bumpMatrix[3];   // 00, 01, 10, 11
uniform vec2 bumpLuminance[3]; // scale, offset
out vec4 fragment;

const int kDisable = 1;
const int kSelectArg1 = 2;
const int kSelectArg2 = 3;
const int kModulate = 4;
const int kAdd = 7;
const int kBump = 22;
const int kBumpLuminance = 23;

vec4 Argument(int argument, vec4 texel, vec4 current)
{
    if (argument == 0)
        return vertexColour;
    if (argument == 2)
        return texel;
    return current;
}

vec4 Operate(int op, vec4 a, vec4 b)
{
    if (op == kSelectArg1)
        return a;
    if (op == kSelectArg2)
        return b;
    if (op == kAdd)
        return min(a + b, vec4(1.0));
    return a * b;
}

float SignedByte(float level)
{
    float value = floor(level * 255.0 + 0.5);
    return (value >= 128.0 ? value - 256.0 : value) / 128.0;
}

vec4 Stage(int i, vec4 texel, vec4 current)
{
    vec3 colour = Operate(colourOp[i], Argument(colourArg1[i], texel, current),
                          Argument(colourArg2[i], texel, current)).rgb;
    float alpha = current.a;
    if (alphaOp[i] != kDisable)
        alpha = Operate(alphaOp[i], Argument(alphaArg1[i], texel, current),
                        Argument(alphaArg2[i], texel, current)).a;
    return vec4(colour, alpha);
}

// The coordinate offset and luminance a bump stage gives the next stage.
vec3 Bump(int i, vec4 texel)
{
    vec2 d = vec2(SignedByte(texel.r), SignedByte(texel.g));
    vec4 m = bumpMatrix[i];
    vec2 offset = vec2(m.x * d.x + m.z * d.y, m.y * d.x + m.w * d.y);
    float luminance = 1.0;
    if (colourOp[i] == kBumpLuminance)
        luminance = clamp(texel.b * bumpLuminance[i].x + bumpLuminance[i].y, 0.0, 1.0);
    return vec3(offset, luminance);
}

void main()
{
    vec4 current = vertexColour;
    vec3 bump = vec3(0.0, 0.0, 1.0);
    if (colourOp[0] != kDisable) {
        vec4 texel = texture(stageTexture0, stageCoordinates0);
        if (colourOp[0] == kBump || colourOp[0] == kBumpLuminance)
            bump = Bump(0, texel);
        else
            current = Stage(0, texel, current);
        if (colourOp[1] != kDisable) {
            texel = texture(stageTexture1, stageCoordinates1 + bump.xy);
            texel.rgb *= bump.z;
            bump = vec3(0.0, 0.0, 1.0);
            if (colourOp[1] == kBump || colourOp[1] == kBumpLuminance)
                bump = Bump(1, texel);
            else
                current = Stage(1, texel, current);
            if (colourOp[2] != kDisable) {
                texel = texture(stageTexture2, stageCoordinates2 + bump.xy);
                texel.rgb *= bump.z;
                if (colourOp[2] != kBump && colourOp[2] != kBumpLuminance)
                    current = Stage(2, texel, current);
            }
        }
    }
    fragment = current;
}
)";

// The shaders spell out three samplers, three coordinate inputs and arrays of three, and
// CreateProgram names each sampler, so a change here has to be made there too.
constexpr uint32_t kStages = 3;

// One texture stage's states, as the device last set them.
struct StageStates {
    // The codes stay in Direct3D's numbering, because the fragment shader compares against the
    // same numbers. They are signed to match the shader's int uniforms.
    int32_t ColourOp = kD3DTopDisable;
    int32_t ColourArg1 = kD3DTaTexture;
    int32_t ColourArg2 = kD3DTaCurrent;
    int32_t AlphaOp = kD3DTopDisable;
    int32_t AlphaArg1 = kD3DTaTexture;
    int32_t AlphaArg2 = kD3DTaCurrent;
    // Ordered 00, 01, 10, 11: the shader adds 00 x du + 10 x dv to the next stage's u, and 01 x du
    // + 11 x dv to its v. A texel byte of 64 counts as 0.5 and one of 192 as -0.5.
    float Bump[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    float Luminance[2] = {1.0f, 0.0f};
};

// The inverse of D3DFloatBits: 0x3F800000 becomes 1.0. Copying the bytes avoids reading an integer
// through a float pointer, which the language does not allow.
float FloatFromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Read when a device builds its framebuffer, so a change reaches only devices created afterwards;
// 0 means no depth buffer at all.
int32_t g_depthBits = 24;

// kD3DBlendOne has no case of its own: it takes the default, as does any code not listed here.
GLenum BlendFactor(uint32_t value)
{
    switch (value) {
    case kD3DBlendZero: return GL_ZERO;
    case kD3DBlendInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case kD3DBlendSrcAlpha: return GL_SRC_ALPHA;
    case kD3DBlendInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    default: return GL_ONE;
    }
}

// Returns 0 when compilation fails, with the failed shader already deleted. CreateProgram can
// still pass that 0 to glDeleteShader, which ignores it.
GLuint Compile(GLenum kind, const char* source)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Makes a context current again when something else (SDL's own renderer)
// made another current on this thread.
class ContextKeeper {
public:
    virtual ~ContextKeeper() = default;
    // GL calls go to whichever context is current on the calling thread, so the device calls this
    // before its own GL work.
    virtual void MakeCurrent() = 0;
};

// The constructor touches no GL; Create does the set-up, and a device whose Create failed is fit
// only for deletion. Later methods rely on what Create leaves bound: the framebuffer, the program,
// the vertex array and both buffers, with texture unit 0 active.
class OpenGLDevice : public Device3D {
public:
    OpenGLDevice(ContextKeeper& context, const OpenGLDriverOptions& options) : m_context(context), m_options(options) {}

    // Objects that were never generated still have the name 0, which the GL delete calls ignore,
    // so this also cleans up after a Create that stopped halfway.
    ~OpenGLDevice() override
    {
        m_context.MakeCurrent();
        glDeleteProgram(m_program);
        glDeleteBuffers(1, &m_vertices);
        glDeleteBuffers(1, &m_indices);
        glDeleteVertexArrays(1, &m_array);
        glDeleteTextures(1, &m_white);
        glDeleteSamplers(GLsizei(kStages), m_samplers);
        glDeleteTextures(1, &m_colour);
        glDeleteRenderbuffers(1, &m_depth);
        glDeleteFramebuffers(1, &m_framebuffer);
    }

    bool Create(int32_t width, int32_t height)
    {
        m_context.MakeCurrent();
        m_width = width;
        m_height = height;
        if (!CreateFramebuffer() || !CreateProgram())
            return false;
        // The core profile draws nothing without a vertex array object. It has to be bound before
        // the index buffer, because the index buffer binding is stored inside it.
        glGenVertexArrays(1, &m_array);
        glBindVertexArray(m_array);
        glGenBuffers(1, &m_vertices);
        glGenBuffers(1, &m_indices);
        glBindBuffer(GL_ARRAY_BUFFER, m_vertices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indices);
        // Stands in for a missing texture: multiplying by white leaves the diffuse colour as it
        // is.
        const uint32_t white = 0xFFFFFFFFu;
        glGenTextures(1, &m_white);
        glBindTexture(GL_TEXTURE_2D, m_white);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &white);
        glGenSamplers(GLsizei(kStages), m_samplers);
        // A sampler object overrides the filter and wrap settings of whatever texture is bound to
        // its unit, so these belong to the stage, as in Direct3D, and survive a change of texture.
        // The non-mipmap minifying filter also lets a texture with a single level be sampled.
        for (uint32_t stage = 0; stage < kStages; ++stage) {
            glSamplerParameteri(m_samplers[stage], GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glSamplerParameteri(m_samplers[stage], GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glSamplerParameteri(m_samplers[stage], GL_TEXTURE_WRAP_S, GL_REPEAT);
            glSamplerParameteri(m_samplers[stage], GL_TEXTURE_WRAP_T, GL_REPEAT);
            glBindSampler(stage, m_samplers[stage]);
            glActiveTexture(GL_TEXTURE0 + stage);
            glBindTexture(GL_TEXTURE_2D, m_white);
        }
        glActiveTexture(GL_TEXTURE0);
        // A fresh device's stages: stage 0 texture x diffuse, the others
        // disabled.
        m_stages[0].ColourOp = m_stages[0].AlphaOp = kD3DTopModulate;
        m_stagesDirty = true;
        glViewport(0, 0, width, height);
        glDisable(GL_CULL_FACE);
        // Fixed for the device's life: SetRenderState ignores kD3DRsZFunc, and less-or-equal is
        // the only comparison GetCaps offers.
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_DEPTH_TEST);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClearDepth(1.0);
        // glClear obeys the depth mask, so depth writing must be on for the clear to reach the
        // depth buffer. It is then off until kD3DRsZWriteEnable turns it on.
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDepthMask(GL_FALSE);
        // GL keeps an error until it is asked for, so this one test covers the unchecked calls
        // above.
        return glGetError() == GL_NO_ERROR;
    }

    void GetCaps(Device3DCaps& caps) override
    {
        caps.DeviceCaps = kD3DDevCapsDrawPrimTLVertex;
        caps.SrcBlendCaps = kD3DBlendCapsZero | kD3DBlendCapsOne | kD3DBlendCapsSrcAlpha;
        caps.DestBlendCaps = kD3DBlendCapsZero | kD3DBlendCapsOne | kD3DBlendCapsInvSrcAlpha | kD3DBlendCapsInvSrcColor;
        caps.ZCmpCaps = kD3DCmpCapsLessEqual;
        caps.TextureBlendCaps = kD3DTBlendCapsModulate | kD3DTBlendCapsModulateAlpha;
        caps.TextureOpCaps = 0;  // no texture operations
        // Takes away the bits the options name, so the caller sees a lesser device: removing 0x2
        // from source blend bits 0x13 leaves 0x11, without kD3DBlendCapsOne.
        const Device3DCaps& removed = m_options.RemovedCaps;
        caps.DeviceCaps &= ~removed.DeviceCaps;
        caps.SrcBlendCaps &= ~removed.SrcBlendCaps;
        caps.DestBlendCaps &= ~removed.DestBlendCaps;
        caps.ZCmpCaps &= ~removed.ZCmpCaps;
        caps.TextureBlendCaps &= ~removed.TextureBlendCaps;
    }

    // These changes go straight into GL state and hold for later draws until set again.
    void SetRenderState(uint32_t state, uint32_t value) override
    {
        m_context.MakeCurrent();
        switch (state) {
        case kD3DRsZEnable:
            value ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
            break;
        case kD3DRsZWriteEnable:
            // GL writes no depth while the depth test is disabled, so this has an effect only
            // together with kD3DRsZEnable.
            glDepthMask(value ? GL_TRUE : GL_FALSE);
            break;
        case kD3DRsSrcBlend:
            // Direct3D sets the two factors separately but glBlendFunc takes both, so each is
            // remembered and sent along with the other's latest value.
            m_source = BlendFactor(value);
            glBlendFunc(m_source, m_destination);
            break;
        case kD3DRsDestBlend:
            m_destination = BlendFactor(value);
            glBlendFunc(m_source, m_destination);
            break;
        case kD3DRsAlphaBlendEnable:
            value ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
            break;
        default:
            break;  // shading, perspective, dithering, culling off, sub-pixel: as GL draws anyway
        }
    }

    // Records most states without touching GL; the next draw uploads them. The two filters are the
    // exception: they live in the sampler objects and change at once, so they return without
    // marking the stages dirty.
    void SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) override
    {
        if (stage >= kStages)
            return;
        StageStates& s = m_stages[stage];
        switch (state) {
        case kD3DTssColorOp: s.ColourOp = int32_t(value); break;
        case kD3DTssColorArg1: s.ColourArg1 = int32_t(value); break;
        case kD3DTssColorArg2: s.ColourArg2 = int32_t(value); break;
        case kD3DTssAlphaOp: s.AlphaOp = int32_t(value); break;
        case kD3DTssAlphaArg1: s.AlphaArg1 = int32_t(value); break;
        case kD3DTssAlphaArg2: s.AlphaArg2 = int32_t(value); break;
        // The matrix and luminance states carry floats as raw bits; a plain integer conversion
        // would turn 1.0 into 1065353216.
        case kD3DTssBumpEnvMat00: s.Bump[0] = FloatFromBits(value); break;
        case kD3DTssBumpEnvMat01: s.Bump[1] = FloatFromBits(value); break;
        case kD3DTssBumpEnvMat10: s.Bump[2] = FloatFromBits(value); break;
        case kD3DTssBumpEnvMat11: s.Bump[3] = FloatFromBits(value); break;
        case kD3DTssBumpEnvLScale: s.Luminance[0] = FloatFromBits(value); break;
        case kD3DTssBumpEnvLOffset: s.Luminance[1] = FloatFromBits(value); break;
        case kD3DTssMagFilter:
        case kD3DTssMinFilter:
            m_context.MakeCurrent();
            // Any filter code other than linear, unknown ones included, selects nearest sampling.
            glSamplerParameteri(m_samplers[stage],
                                state == kD3DTssMagFilter ? GL_TEXTURE_MAG_FILTER : GL_TEXTURE_MIN_FILTER,
                                value == kD3DFilterLinear ? GL_LINEAR : GL_NEAREST);
            return;
        default:
            return;  // coordinate index (always the stage's own) and wrap addressing: as set up
        }
        // One flag serves all stages, so a run of state changes costs a single upload, at the next
        // draw.
        m_stagesDirty = true;
    }

    // Texture surfaces: GL textures with memory copies (Device3DOpenGLTextures.cpp).
    Device3DSurface* CreateSurface(int32_t width, int32_t height, const DDPixelFormat& format, uint32_t,
                                   uint32_t caps) override
    {
        // The base class numbers its memory textures 1, 2, and so on, but SetTexture here uses the
        // handle as a GL texture name, so surfaces have to come from the GL implementation.
        return CreateOpenGLTextureSurface(width, height, format, caps);
    }

    void SetTexture(uint32_t stage, Device3DTexture texture) override
    {
        if (stage >= kStages)
            return;
        m_context.MakeCurrent();
        glActiveTexture(GL_TEXTURE0 + stage);
        // The handle is the GL texture name itself. For 0 the white texture is bound, so the stage
        // still has something to sample.
        glBindTexture(GL_TEXTURE_2D, texture ? GLuint(texture) : m_white);
        // Unit 0 is kept active between calls, because Write binds on the active unit and expects
        // to save and restore that unit's texture.
        glActiveTexture(GL_TEXTURE0);
    }

    void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height, float minZ, float maxZ) override
    {
        (void)x;
        (void)y;
        (void)width;
        (void)height;
        // The rectangle is ignored, as the vertex shader divides by the full screen size; a
        // smaller viewport would shrink and shift the picture.
        m_context.MakeCurrent();
        // Vertices come in screen pixels of the whole framebuffer.
        glViewport(0, 0, m_width, m_height);
        // With minZ 0 and maxZ 1 the stored depth equals the vertex depth: 0.25 becomes -0.5 in
        // the shader and 0.25 again here.
        glDepthRange(minZ, maxZ);
    }

    void DrawIndexedPrimitive(uint32_t primitiveType, uint32_t vertexFormat, const void* vertices,
                              uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                              uint32_t) override
    {
        // Other primitive types and empty lists are dropped silently, and the draw flags are not
        // used.
        if (primitiveType != kD3DPtTriangleList || indexCount == 0)
            return;
        m_context.MakeCurrent();
        if (m_stagesDirty)
            UploadStages();
        // Bits 8 to 11 of the format hold the number of texture coordinate pairs. A vertex is 16
        // bytes of position, 4 of diffuse colour and 8 per pair: format 0x244 has 2 pairs and a
        // stride of 36. Pairs beyond the third still count in the stride but are not fed to the
        // shader.
        const uint32_t stages = (vertexFormat >> 8) & 0xF;
        const GLsizei stride = GLsizei(20 + 8 * stages);
        // glBufferData copies, so the caller may reuse both arrays as soon as this returns. New
        // storage for each draw also spares GL from waiting until earlier draws have finished with
        // the old contents.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexCount) * stride, vertices, GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indexCount) * 2, indices, GL_STREAM_DRAW);
        glEnableVertexAttribArray(0);
        // With a buffer bound, the last argument is a byte offset into it and not an address.
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(0));
        glEnableVertexAttribArray(1);
        // Diffuse is an ARGB word, which lies in memory as blue, green, red, alpha; GL_BGRA puts
        // the channels back in order. GL accepts this size only for normalised attributes.
        glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(16));
        for (uint32_t stage = 0; stage < kStages; ++stage) {
            const GLuint location = 2 + stage;
            if (stage < stages) {
                glEnableVertexAttribArray(location);
                glVertexAttribPointer(location, 2, GL_FLOAT, GL_FALSE, stride,
                                      reinterpret_cast<const void*>(uintptr_t(20 + 8 * stage)));
            } else {
                // A disabled attribute reads one constant for every vertex, so a stage without
                // coordinates samples at (0, 0) and never reads past the vertex data.
                glDisableVertexAttribArray(location);
                glVertexAttrib2f(location, 0.0f, 0.0f);
            }
        }
        // The null pointer means offset 0 in the bound index buffer. Indices count from the first
        // vertex uploaded above.
        glDrawElements(GL_TRIANGLES, GLsizei(indexCount), GL_UNSIGNED_SHORT, nullptr);
    }

    // ARGB words are BGRA bytes in memory: both directions move rows as
    // they are, only their order flips (GL's rows run from the bottom).
    void Read(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height)
    {
        m_context.MakeCurrent();
        width = m_width;
        height = m_height;
        const size_t rowWords = size_t(m_width);
        m_scratch.resize(rowWords * size_t(m_height));
        // Pixels take 4 bytes each, so with this alignment GL puts no padding between rows and the
        // buffer holds exactly width x height words.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        // Reads the framebuffer Create left bound, after the draws issued so far. This format and
        // type pair yields 0xAARRGGBB words.
        glReadPixels(0, 0, m_width, m_height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, m_scratch.data());
        pixels.resize(rowWords * size_t(m_height));
        // Turns the picture top row first: with a height of 480, output row 0 comes from GL row
        // 479.
        for (int32_t y = 0; y < m_height; ++y)
            std::memcpy(pixels.data() + size_t(y) * rowWords, m_scratch.data() + size_t(m_height - 1 - y) * rowWords,
                        rowWords * 4);
    }

    // Replaces the colour picture only and leaves depth alone. The pixel count must match the
    // device exactly; otherwise nothing is changed and the answer is false.
    bool Write(const std::vector<uint32_t>& pixels)
    {
        const size_t rowWords = size_t(m_width);
        if (pixels.size() != rowWords * size_t(m_height))
            return false;
        m_context.MakeCurrent();
        m_scratch.resize(pixels.size());
        for (int32_t y = 0; y < m_height; ++y)
            std::memcpy(m_scratch.data() + size_t(m_height - 1 - y) * rowWords, pixels.data() + size_t(y) * rowWords,
                        rowWords * 4);
        // Uploading needs the colour texture bound on unit 0, where stage 0's texture sits; that
        // one is noted and bound again, or the next draw would sample the wrong texture.
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glBindTexture(GL_TEXTURE_2D, m_colour);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // The texture is the framebuffer's colour attachment, so the new pixels are the frame
        // itself and later draws land on top of them.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_width, m_height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                        m_scratch.data());
        glBindTexture(GL_TEXTURE_2D, GLuint(bound));
        return true;
    }

    void ClearDepth()
    {
        m_context.MakeCurrent();
        GLboolean mask = GL_FALSE;
        // The engine may have depth writing off, which would turn the clear into nothing, so the
        // mask is switched on and then put back as it was.
        glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
        glDepthMask(GL_TRUE);
        // 1.0 is the farthest depth, so under the less-or-equal test the next pixel drawn anywhere
        // passes.
        glClearDepth(1.0);
        glClear(GL_DEPTH_BUFFER_BIT);
        glDepthMask(mask);
    }

private:
    bool CreateFramebuffer()
    {
        glGenTextures(1, &m_colour);
        glBindTexture(GL_TEXTURE_2D, m_colour);
        // Allocates storage without contents; Create clears it once the set-up is done.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, m_width, m_height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &m_framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_colour, 0);
        // Without a z-buffer the depth states change nothing, as on a
        // device without one: GL skips the depth test when the framebuffer
        // has no depth buffer.
        if (g_depthBits != 0) {
            glGenRenderbuffers(1, &m_depth);
            glBindRenderbuffer(GL_RENDERBUFFER, m_depth);
            const GLenum depthFormat = g_depthBits == 16   ? GL_DEPTH_COMPONENT16
                                       : g_depthBits == 32 ? GL_DEPTH_COMPONENT32F
                                                           : GL_DEPTH_COMPONENT24;
            glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, m_width, m_height);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depth);
        }
        // The simulated failure is tested after the real objects exist, so the clean-up runs just
        // as it would for a true refusal.
        return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE &&
               m_options.SimulatedFailure != OpenGLFailure::Framebuffer;
    }

    bool CreateProgram()
    {
        const GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader);
        // For a simulated shader failure the compiler gets text it must reject, so the error path
        // runs with a real GL error.
        const GLuint fs = Compile(GL_FRAGMENT_SHADER, m_options.SimulatedFailure == OpenGLFailure::Shader
                                                          ? "#version 330 core\nnot a shader"
                                                          : kFragmentShader);
        if (!vs || !fs) {
            glDeleteShader(vs);
            glDeleteShader(fs);
            return false;
        }
        m_program = glCreateProgram();
        glAttachShader(m_program, vs);
        glAttachShader(m_program, fs);
        glLinkProgram(m_program);
        // An attached shader is only marked for deletion and lives on until the program goes, so
        // deleting both here leaves nothing for the destructor to track.
        glDeleteShader(vs);
        glDeleteShader(fs);
        GLint linked = 0;
        glGetProgramiv(m_program, GL_LINK_STATUS, &linked);
        if (!linked)
            return false;
        // glUniform calls act on the program in use, so this precedes them. The program stays in
        // use for the draws as well as for UploadStages.
        glUseProgram(m_program);
        // Sent once, since a device's size does not change after Create.
        glUniform2f(glGetUniformLocation(m_program, "screenSize"), float(m_width), float(m_height));
        glUniform1i(glGetUniformLocation(m_program, "stageTexture0"), 0);
        glUniform1i(glGetUniformLocation(m_program, "stageTexture1"), 1);
        glUniform1i(glGetUniformLocation(m_program, "stageTexture2"), 2);
        // The order is shared with UploadStages: entries 0 to 5 match its rows of integer values,
        // 6 is the matrix and 7 the luminance. Reordering one list means reordering the other.
        static const char* const kNames[] = {"colourOp", "colourArg1", "colourArg2", "alphaOp",
                                             "alphaArg1", "alphaArg2", "bumpMatrix", "bumpLuminance"};
        for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i)
            m_uniforms[i] = glGetUniformLocation(m_program, kNames[i]);
        return true;
    }

    // Needs the device's program in use, so it runs from the draw call, after the context is made
    // current.
    void UploadStages()
    {
        GLint values[6][kStages];
        GLfloat bump[kStages][4];
        GLfloat luminance[kStages][2];
        // The stages are stored stage by stage but the shader wants one array per state, so this
        // turns the table round. On a fresh device colourOp goes up as 4, 1, 1: modulate, then two
        // disabled stages.
        for (uint32_t stage = 0; stage < kStages; ++stage) {
            const StageStates& s = m_stages[stage];
            values[0][stage] = s.ColourOp;
            values[1][stage] = s.ColourArg1;
            values[2][stage] = s.ColourArg2;
            values[3][stage] = s.AlphaOp;
            values[4][stage] = s.AlphaArg1;
            values[5][stage] = s.AlphaArg2;
            std::memcpy(bump[stage], s.Bump, sizeof bump[stage]);
            std::memcpy(luminance[stage], s.Luminance, sizeof luminance[stage]);
        }
        for (int i = 0; i < 6; ++i)
            glUniform1iv(m_uniforms[i], GLsizei(kStages), values[i]);
        glUniform4fv(m_uniforms[6], GLsizei(kStages), &bump[0][0]);
        glUniform2fv(m_uniforms[7], GLsizei(kStages), &luminance[0][0]);
        m_stagesDirty = false;
    }

    // This is the driver itself, not owned: it has to outlive the device, whose destructor still
    // calls it.
    ContextKeeper& m_context;
    OpenGLDriverOptions m_options;
    int32_t m_width = 0;
    int32_t m_height = 0;
    GLuint m_framebuffer = 0;
    GLuint m_colour = 0;
    GLuint m_depth = 0;
    GLuint m_program = 0;
    GLuint m_array = 0;
    GLuint m_vertices = 0;
    GLuint m_indices = 0;
    GLuint m_white = 0;
    GLuint m_samplers[kStages] = {};
    GLint m_uniforms[8] = {};
    GLenum m_source = GL_ONE;
    GLenum m_destination = GL_ZERO;
    StageStates m_stages[kStages];
    bool m_stagesDirty = true;
    // Holds the bottom-up rows for Read and Write, kept between calls so that repeated frames of
    // the same size need no new allocation.
    std::vector<uint32_t> m_scratch;
};

// Reads the GL version and renderer of the current context; false when it
// is below 3.3, or a software renderer that was not asked for.
bool AcceptContext(const OpenGLDriverOptions& options, std::string& renderer, bool& software)
{
    GLint glMajor = 0;
    GLint glMinor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &glMajor);
    glGetIntegerv(GL_MINOR_VERSION, &glMinor);
    // glGetString answers null when it fails; an empty name then stands for an unknown renderer.
    const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    renderer = name ? name : "";
    // These are the names Mesa's software rasterisers report.
    software = renderer.find("llvmpipe") != std::string::npos || renderer.find("softpipe") != std::string::npos;
    if (options.SimulatedFailure == OpenGLFailure::Version) {
        glMajor = 3;  // as a 3.2 context would answer
        glMinor = 2;
    }
    // Both outputs are filled in even when the context is refused. The version is compared as one
    // number: 4.1 gives 41 and passes, 3.2 gives 32 and fails.
    return glMajor * 10 + glMinor >= 33 && (!software || options.AllowSoftwareRenderer);
}

// Owns one context at a time, from EGL or from SDL depending on the options, and lends it to its
// devices through MakeCurrent. The opening helpers may fail with part of their work done;
// OpenDirect3D then closes everything, so they need no clean-up of their own.
class OpenGLDriver : public Device3DDriver, public ContextKeeper {
public:
    explicit OpenGLDriver(const OpenGLDriverOptions& options) : m_options(options) {}
    ~OpenGLDriver() override { CloseDirect3D(); }

    bool OpenDirect3D() override
    {
        // Opening again starts afresh: the earlier context is destroyed first, so devices made on
        // it must have been released by then.
        CloseDirect3D();
        bool opened = m_options.Context == OpenGLContextSource::HiddenWindow ? OpenWindowContext()
                                                                             : OpenSurfacelessContext();
        if (m_options.SimulatedFailure == OpenGLFailure::Context)
            opened = false;
        // Cleared before the check, so a failed opening cannot leave the name of an earlier
        // renderer behind. A context that opened but was refused does leave its name, which
        // GetOpenGLRendererInfo can then report.
        m_renderer.clear();
        m_software = false;
        if (!opened || !AcceptContext(m_options, m_renderer, m_software)) {
            CloseDirect3D();
            return false;
        }
        m_open = true;
        return true;
    }

    // There is no viewport object to make in GL; the step succeeds whenever a context is open.
    bool CreateViewport() override { return m_open; }

    Device3D* CreateDevice(int32_t width, int32_t height) override
    {
        if (!m_open)
            return nullptr;
        // The device receives the driver as its ContextKeeper, and the caller owns the result
        // until it hands it to ReleaseDevice.
        auto* device = new OpenGLDevice(*this, m_options);
        if (!device->Create(width, height)) {
            delete device;
            return nullptr;
        }
        return device;
    }

    void ReleaseDevice(Device3D* device) override { delete device; }

    void CloseDirect3D() override
    {
        // Both helpers do nothing harmful when their context was never opened, so closing twice,
        // or after a half-finished opening, is fine.
        CloseSurfacelessContext();
        CloseWindowContext();
        m_open = false;
    }

    void MakeCurrent() override
    {
        // At most one of the two contexts exists. Asking for the current one first skips a
        // needless switch, as this runs on nearly every device call.
        if (m_context != EGL_NO_CONTEXT) {
            if (eglGetCurrentContext() != m_context)
                eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context);
        }
#if DEEPS_HAVE_SDL2
        else if (m_windowContext && SDL_GL_GetCurrentContext() != m_windowContext) {
            SDL_GL_MakeCurrent(static_cast<SDL_Window*>(m_window), m_windowContext);
        }
#endif
    }

    bool IsOpen() const { return m_open; }
    const std::string& Renderer() const { return m_renderer; }
    bool Software() const { return m_software; }

private:
    bool OpenSurfacelessContext()
    {
        // An EGL extension function has to be looked up at run time; a null pointer means this EGL
        // does not have it.
        auto getDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getDisplay)
            return false;
        // The surfaceless platform needs neither a window system nor a display server.
        m_display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0;
        EGLint minor = 0;
        if (m_display == EGL_NO_DISPLAY || !eglInitialize(m_display, &major, &minor)) {
            m_display = EGL_NO_DISPLAY;
            return false;
        }
        // EGL creates contexts for the API bound on the thread, which is OpenGL ES unless changed,
        // so desktop OpenGL is chosen before the context is made.
        if (!eglBindAPI(EGL_OPENGL_API))
            return false;
        const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                            EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                            EGL_NONE};
        // No config and no surface are given, because drawing goes only to the device's own
        // framebuffer object.
        m_context = eglCreateContext(m_display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttributes);
        return m_context != EGL_NO_CONTEXT && eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context);
    }

    void CloseSurfacelessContext()
    {
        // The display stays initialised: EGL keeps one per process, and
        // terminating it unloads the driver, which a later context would
        // load again.
        if (m_display != EGL_NO_DISPLAY) {
            // Unbound first, since EGL puts off destroying a context for as long as it is current.
            eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (m_context != EGL_NO_CONTEXT)
                eglDestroyContext(m_display, m_context);
        }
        m_context = EGL_NO_CONTEXT;
        m_display = EGL_NO_DISPLAY;
    }

    // A hidden 16 x 16 window only lends its context: the device draws into
    // its own framebuffer, never into the window.
    bool OpenWindowContext()
    {
#if DEEPS_HAVE_SDL2
        if (!detail::SdlStartVideo())
            return false;
        // The attributes are SDL's global state: they are set for this one
        // window and put back, so SDL's own renderer gets what it expects.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        // Creating a GL context makes it current, so the present pair is noted in order to be
        // restored if this attempt fails.
        SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
        SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
        m_window = SDL_CreateWindow("deeps 3-D device", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (m_window)
            m_windowContext = SDL_GL_CreateContext(static_cast<SDL_Window*>(m_window));
        SDL_GL_ResetAttributes();
        // Also true when the window itself could not be made, as the context then stays null.
        if (!m_windowContext) {
            if (previousContext)
                SDL_GL_MakeCurrent(previousWindow, previousContext);
            return false;
        }
        return SDL_GL_MakeCurrent(static_cast<SDL_Window*>(m_window), m_windowContext) == 0;
#else
        return false;
#endif
    }

    void CloseWindowContext()
    {
#if DEEPS_HAVE_SDL2
        if (m_windowContext) {
            // The order matters: the context is released from the thread, then deleted, and only
            // then does the window it was made for go.
            if (SDL_GL_GetCurrentContext() == m_windowContext)
                SDL_GL_MakeCurrent(static_cast<SDL_Window*>(m_window), nullptr);
            SDL_GL_DeleteContext(m_windowContext);
        }
        if (m_window)
            SDL_DestroyWindow(static_cast<SDL_Window*>(m_window));
#endif
        m_windowContext = nullptr;
        m_window = nullptr;
    }

    OpenGLDriverOptions m_options;
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
    // Untyped pointers, so the class needs no SDL header in a build without SDL2.
    void* m_window = nullptr;         // SDL_Window*
    void* m_windowContext = nullptr;  // SDL_GLContext
    bool m_open = false;
    bool m_software = false;
    std::string m_renderer;
};

} // namespace

// Only stores the options and opens nothing: whether OpenGL is usable shows when OpenDirect3D is
// called.
std::unique_ptr<Device3DDriver> CreateOpenGLDriver(const OpenGLDriverOptions& options)
{
    return std::make_unique<OpenGLDriver>(options);
}

// Answers false, with the outputs untouched, for a null driver, one of another kind, or one with
// no renderer name yet.
bool GetOpenGLRendererInfo(Device3DDriver* driver, char* name, int32_t size, bool& software)
{
    auto* gl = dynamic_cast<OpenGLDriver*>(driver);
    if (!gl || gl->Renderer().empty())
        return false;
    // A long name is cut to fit and still terminated: with size 5, "llvmpipe" becomes "llvm". A
    // null name skips the text and yields only the software flag.
    if (name && size > 0)
        std::snprintf(name, size_t(size), "%s", gl->Renderer().c_str());
    software = gl->Software();
    return true;
}

void SetOpenGLDepthBits(int32_t bits)
{
    // Any other depth becomes 24, so 8 or -1 also gives a 24-bit buffer.
    g_depthBits = bits == 0 || bits == 16 || bits == 32 ? bits : 24;
}

// The cast gives null for a null device or one from another back end, so those answer false and
// the outputs stay as they were.
bool ReadOpenGLFrame(Device3D* device, std::vector<uint32_t>& pixels, int32_t& width, int32_t& height)
{
    auto* gl = dynamic_cast<OpenGLDevice*>(device);
    if (!gl)
        return false;
    gl->Read(pixels, width, height);
    return true;
}

// False also covers a pixel count that does not match the device.
bool WriteOpenGLFrame(Device3D* device, const std::vector<uint32_t>& pixels)
{
    auto* gl = dynamic_cast<OpenGLDevice*>(device);
    return gl && gl->Write(pixels);
}

bool ClearOpenGLDepth(Device3D* device)
{
    auto* gl = dynamic_cast<OpenGLDevice*>(device);
    if (!gl)
        return false;
    gl->ClearDepth();
    return true;
}

} // namespace platform

#else

namespace platform {

// Null tells the caller that this build has no OpenGL device to offer.
std::unique_ptr<Device3DDriver> CreateOpenGLDriver(const OpenGLDriverOptions&)
{
    return nullptr;
}

// Without OpenGL no device can be one of this back end, so the frame functions refuse every device
// and leave their outputs alone.
bool ReadOpenGLFrame(Device3D*, std::vector<uint32_t>&, int32_t&, int32_t&)
{
    return false;
}

bool WriteOpenGLFrame(Device3D*, const std::vector<uint32_t>&)
{
    return false;
}

bool GetOpenGLRendererInfo(Device3DDriver*, char*, int32_t, bool&)
{
    return false;
}

void SetOpenGLDepthBits(int32_t) {}

bool ClearOpenGLDepth(Device3D*)
{
    return false;
}

} // namespace platform

#endif
