#include "platform/Device3DOpenGL.h"

#include "platform/Device3DOpenGLTextures.h"

#if DEEPS_HAVE_OPENGL

#include <EGL/egl.h>
#include <EGL/eglext.h>
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdio>
#include <cstring>

namespace platform {
namespace {

const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec4 position;   // screen x, y (pixels), depth 0..1, 1/z
layout(location = 1) in vec4 colour;
layout(location = 2) in vec2 coordinates;
uniform vec2 screenSize;
out vec4 vertexColour;
out vec2 vertexCoordinates;
void main()
{
    float w = position.w > 0.0 ? 1.0 / position.w : 1.0;
    vec2 ndc = vec2(position.x / screenSize.x * 2.0 - 1.0, 1.0 - position.y / screenSize.y * 2.0);
    gl_Position = vec4(ndc * w, (position.z * 2.0 - 1.0) * w, w);
    vertexColour = colour;
    vertexCoordinates = coordinates;
}
)";

const char* const kFragmentShader = R"(#version 330 core
in vec4 vertexColour;
in vec2 vertexCoordinates;
uniform sampler2D page;
uniform int alphaFromDiffuse;
out vec4 fragment;
void main()
{
    vec4 texel = texture(page, vertexCoordinates);
    fragment = texel * vertexColour;
    if (alphaFromDiffuse != 0)
        fragment.a = vertexColour.a;
}
)";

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

class OpenGLDevice : public Device3D {
public:
    ~OpenGLDevice() override
    {
        glDeleteProgram(m_program);
        glDeleteBuffers(1, &m_vertices);
        glDeleteBuffers(1, &m_indices);
        glDeleteVertexArrays(1, &m_array);
        glDeleteTextures(1, &m_white);
        glDeleteSamplers(1, &m_sampler);
        glDeleteTextures(1, &m_colour);
        glDeleteRenderbuffers(1, &m_depth);
        glDeleteFramebuffers(1, &m_framebuffer);
    }

    bool Create(int32_t width, int32_t height)
    {
        m_width = width;
        m_height = height;
        glGenTextures(1, &m_colour);
        glBindTexture(GL_TEXTURE_2D, m_colour);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenRenderbuffers(1, &m_depth);
        glBindRenderbuffer(GL_RENDERBUFFER, m_depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glGenFramebuffers(1, &m_framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_colour, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depth);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            return false;
        const GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader);
        const GLuint fs = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
        if (!vs || !fs) {
            glDeleteShader(vs);
            glDeleteShader(fs);
            return false;
        }
        m_program = glCreateProgram();
        glAttachShader(m_program, vs);
        glAttachShader(m_program, fs);
        glLinkProgram(m_program);
        glDeleteShader(vs);
        glDeleteShader(fs);
        GLint linked = 0;
        glGetProgramiv(m_program, GL_LINK_STATUS, &linked);
        if (!linked)
            return false;
        glUseProgram(m_program);
        glUniform2f(glGetUniformLocation(m_program, "screenSize"), float(width), float(height));
        glUniform1i(glGetUniformLocation(m_program, "page"), 0);
        m_alphaFromDiffuse = glGetUniformLocation(m_program, "alphaFromDiffuse");
        glUniform1i(m_alphaFromDiffuse, 0);
        glGenVertexArrays(1, &m_array);
        glBindVertexArray(m_array);
        glGenBuffers(1, &m_vertices);
        glGenBuffers(1, &m_indices);
        glBindBuffer(GL_ARRAY_BUFFER, m_vertices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indices);
        const uint32_t white = 0xFFFFFFFFu;
        glGenTextures(1, &m_white);
        glBindTexture(GL_TEXTURE_2D, m_white);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &white);
        glGenSamplers(1, &m_sampler);
        glSamplerParameteri(m_sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glSamplerParameteri(m_sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glBindSampler(0, m_sampler);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, m_white);
        glViewport(0, 0, width, height);
        glDisable(GL_CULL_FACE);
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClearDepth(1.0);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDepthMask(GL_FALSE);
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
    }

    void SetRenderState(uint32_t state, uint32_t value) override
    {
        switch (state) {
        case kD3DRsZEnable:
            value ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
            break;
        case kD3DRsZWriteEnable:
            glDepthMask(value ? GL_TRUE : GL_FALSE);
            break;
        case kD3DRsSrcBlend:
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

    void SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) override
    {
        if (stage != 0)
            return;  // one stage is drawn: texture x diffuse
        if (state == kD3DTssAlphaOp)
            m_alphaOp = value;
        else if (state == kD3DTssAlphaArg1)
            m_alphaArg1 = value;
        else if (state == kD3DTssMagFilter)
            glSamplerParameteri(m_sampler, GL_TEXTURE_MAG_FILTER, value == kD3DFilterLinear ? GL_LINEAR : GL_NEAREST);
        else if (state == kD3DTssMinFilter)
            glSamplerParameteri(m_sampler, GL_TEXTURE_MIN_FILTER, value == kD3DFilterLinear ? GL_LINEAR : GL_NEAREST);
        glUniform1i(m_alphaFromDiffuse, m_alphaOp == kD3DTopSelectArg1 && m_alphaArg1 == kD3DTaDiffuse ? 1 : 0);
    }

    // Texture surfaces: GL textures with memory copies (Device3DOpenGLTextures.cpp).
    Device3DSurface* CreateSurface(int32_t width, int32_t height, const DDPixelFormat& format, uint32_t,
                                   uint32_t caps) override
    {
        return CreateOpenGLTextureSurface(width, height, format, caps);
    }

    void SetTexture(uint32_t stage, Device3DTexture texture) override
    {
        if (stage == 0)
            glBindTexture(GL_TEXTURE_2D, texture ? GLuint(texture) : m_white);
    }

    void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height, float minZ, float maxZ) override
    {
        (void)x;
        (void)y;
        (void)width;
        (void)height;
        // Vertices come in screen pixels of the whole framebuffer.
        glViewport(0, 0, m_width, m_height);
        glDepthRange(minZ, maxZ);
    }

    void DrawIndexedPrimitive(uint32_t primitiveType, uint32_t vertexFormat, const void* vertices,
                              uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                              uint32_t) override
    {
        if (primitiveType != kD3DPtTriangleList || indexCount == 0)
            return;
        const uint32_t stages = (vertexFormat >> 8) & 0xF;
        const GLsizei stride = GLsizei(20 + 8 * stages);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexCount) * stride, vertices, GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indexCount) * 2, indices, GL_STREAM_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(0));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(16));
        if (stages > 0) {
            glEnableVertexAttribArray(2);
            glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(20));
        } else {
            glDisableVertexAttribArray(2);
            glVertexAttrib2f(2, 0.0f, 0.0f);
        }
        glDrawElements(GL_TRIANGLES, GLsizei(indexCount), GL_UNSIGNED_SHORT, nullptr);
    }

    // ARGB words are BGRA bytes in memory: both directions move rows as
    // they are, only their order flips (GL's rows run from the bottom).
    void Read(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height)
    {
        width = m_width;
        height = m_height;
        const size_t rowWords = size_t(m_width);
        m_scratch.resize(rowWords * size_t(m_height));
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, m_width, m_height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, m_scratch.data());
        pixels.resize(rowWords * size_t(m_height));
        for (int32_t y = 0; y < m_height; ++y)
            std::memcpy(pixels.data() + size_t(y) * rowWords, m_scratch.data() + size_t(m_height - 1 - y) * rowWords,
                        rowWords * 4);
    }

    bool Write(const std::vector<uint32_t>& pixels)
    {
        const size_t rowWords = size_t(m_width);
        if (pixels.size() != rowWords * size_t(m_height))
            return false;
        m_scratch.resize(pixels.size());
        for (int32_t y = 0; y < m_height; ++y)
            std::memcpy(m_scratch.data() + size_t(m_height - 1 - y) * rowWords, pixels.data() + size_t(y) * rowWords,
                        rowWords * 4);
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glBindTexture(GL_TEXTURE_2D, m_colour);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_width, m_height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                        m_scratch.data());
        glBindTexture(GL_TEXTURE_2D, GLuint(bound));
        return true;
    }

private:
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
    GLuint m_sampler = 0;
    GLint m_alphaFromDiffuse = -1;
    GLenum m_source = GL_ONE;
    GLenum m_destination = GL_ZERO;
    uint32_t m_alphaOp = kD3DTopModulate;
    uint32_t m_alphaArg1 = kD3DTaTexture;
    std::vector<uint32_t> m_scratch;
};

class OpenGLDriver : public Device3DDriver {
public:
    explicit OpenGLDriver(const OpenGLDriverOptions& options) : m_options(options) {}
    ~OpenGLDriver() override { CloseDirect3D(); }

    bool OpenDirect3D() override
    {
        CloseDirect3D();
        auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getDisplay)
            return false;
        m_display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0;
        EGLint minor = 0;
        if (m_display == EGL_NO_DISPLAY || !eglInitialize(m_display, &major, &minor)) {
            m_display = EGL_NO_DISPLAY;
            return false;
        }
        if (!eglBindAPI(EGL_OPENGL_API)) {
            CloseDirect3D();
            return false;
        }
        const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                            EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                            EGL_NONE};
        m_context = eglCreateContext(m_display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttributes);
        if (m_context == EGL_NO_CONTEXT || !eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context)) {
            CloseDirect3D();
            return false;
        }
        GLint glMajor = 0;
        GLint glMinor = 0;
        glGetIntegerv(GL_MAJOR_VERSION, &glMajor);
        glGetIntegerv(GL_MINOR_VERSION, &glMinor);
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        const bool software = renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe"));
        if (glMajor * 10 + glMinor < 33 || (software && !m_options.AllowSoftwareRenderer)) {
            CloseDirect3D();
            return false;
        }
        return true;
    }

    bool CreateViewport() override { return m_context != EGL_NO_CONTEXT; }

    Device3D* CreateDevice(int32_t width, int32_t height) override
    {
        if (m_context == EGL_NO_CONTEXT)
            return nullptr;
        auto* device = new OpenGLDevice;
        if (!device->Create(width, height)) {
            delete device;
            return nullptr;
        }
        return device;
    }

    void ReleaseDevice(Device3D* device) override { delete device; }

    void CloseDirect3D() override
    {
        // The display stays initialised: EGL keeps one per process, and
        // terminating it unloads the driver, which a later context would
        // load again.
        if (m_display != EGL_NO_DISPLAY) {
            eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (m_context != EGL_NO_CONTEXT)
                eglDestroyContext(m_display, m_context);
        }
        m_context = EGL_NO_CONTEXT;
        m_display = EGL_NO_DISPLAY;
    }

private:
    OpenGLDriverOptions m_options;
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
};

} // namespace

std::unique_ptr<Device3DDriver> CreateOpenGLDriver(const OpenGLDriverOptions& options)
{
    return std::make_unique<OpenGLDriver>(options);
}

bool ReadOpenGLFrame(Device3D* device, std::vector<uint32_t>& pixels, int32_t& width, int32_t& height)
{
    auto* gl = dynamic_cast<OpenGLDevice*>(device);
    if (!gl)
        return false;
    gl->Read(pixels, width, height);
    return true;
}

bool WriteOpenGLFrame(Device3D* device, const std::vector<uint32_t>& pixels)
{
    auto* gl = dynamic_cast<OpenGLDevice*>(device);
    return gl && gl->Write(pixels);
}

} // namespace platform

#else

namespace platform {

std::unique_ptr<Device3DDriver> CreateOpenGLDriver(const OpenGLDriverOptions&)
{
    return nullptr;
}

bool ReadOpenGLFrame(Device3D*, std::vector<uint32_t>&, int32_t&, int32_t&)
{
    return false;
}

bool WriteOpenGLFrame(Device3D*, const std::vector<uint32_t>&)
{
    return false;
}

} // namespace platform

#endif
