/*
 * Sets up an off-screen OpenGL context through EGL and leaves it ready to draw textured, coloured
 * triangles given in window coordinates. OpenLlvmpipe asks Mesa for its software renderer, loads
 * the functions in GL_FUNCTIONS into an LlvmpipeGl, checks which renderer answered, then creates
 * the render target, the shaders and the vertex layout. Each step needs the one before it, and a
 * failed check returns early with a reason. The context stays current on the calling thread, so
 * later calls through the pointers belong on that thread. Vertex data, textures, blending and
 * depth state are left to the caller.
 */
#pragma once
// The llvmpipe reference of the rasteriser benchmarks: the triangles our
// software path draws, replayed through Mesa's llvmpipe on a surfaceless
// OpenGL 3.3 core context, so that a figure of ours stands beside a known
// renderer's. Included only where the benchmarks have EGL (DEEPS_HAVE_EGL).
#include <EGL/egl.h>
#include <EGL/eglext.h>
// Must stand before the include: gl3.h then gives the types, constants and function pointer
// typedefs but declares no functions, so nothing has to be linked against a GLES library. The
// calls used here have the same names and signatures in desktop OpenGL 3.3.
#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace llvmpipe {

// One list expanded twice, first into the pointer members of LlvmpipeGl and later into the code
// that loads them. A new function needs only one more line here, with its pointer type and its
// exact GL name, since the name is also the string looked up.
#define GL_FUNCTIONS(X)                                                                                               \
    X(PFNGLGETSTRINGPROC, glGetString)                                                                                \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                                                                    \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                                                                    \
    X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                                                                  \
    X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                                                                  \
    X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)                                                            \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)                                                    \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)                                                      \
    X(PFNGLGENTEXTURESPROC, glGenTextures)                                                                            \
    X(PFNGLBINDTEXTUREPROC, glBindTexture)                                                                            \
    X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                                                                              \
    X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                                                                        \
    X(PFNGLCREATESHADERPROC, glCreateShader)                                                                          \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                                                                          \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                                                                        \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                                                        \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                                                                          \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                                                            \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                                                          \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                                                                              \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                                                              \
    X(PFNGLUNIFORM2FPROC, glUniform2f)                                                                                \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                                                                    \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                                                                    \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)                                                                              \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                                                                              \
    X(PFNGLBUFFERDATAPROC, glBufferData)                                                                              \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                                                            \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)                                                    \
    X(PFNGLVIEWPORTPROC, glViewport)                                                                                  \
    X(PFNGLENABLEPROC, glEnable)                                                                                      \
    X(PFNGLDISABLEPROC, glDisable)                                                                                    \
    X(PFNGLBLENDFUNCPROC, glBlendFunc)                                                                                \
    X(PFNGLDEPTHFUNCPROC, glDepthFunc)                                                                                \
    X(PFNGLDEPTHMASKPROC, glDepthMask)                                                                                \
    X(PFNGLCLEARPROC, glClear)                                                                                        \
    X(PFNGLCLEARCOLORPROC, glClearColor)                                                                              \
    X(PFNGLDRAWARRAYSPROC, glDrawArrays)                                                                              \
    X(PFNGLFINISHPROC, glFinish)                                                                                      \
    X(PFNGLREADPIXELSPROC, glReadPixels)

// The function pointers and GL object names of one context. They are null or 0 until OpenLlvmpipe
// fills them, and are meant for use only when ready is true.
struct LlvmpipeGl {
// Makes, for example, the member PFNGLFINISHPROC glFinish = nullptr.
#define GL_MEMBER(type, name) type name = nullptr;
    GL_FUNCTIONS(GL_MEMBER)
#undef GL_MEMBER
    bool ready = false;
    // Stays empty when opening succeeds.
    std::string why;
    // Set before the renderer is checked, so it also holds the name of a renderer that was turned
    // down.
    std::string renderer;
    GLuint program = 0;
    // Stays bound to GL_ARRAY_BUFFER with no storage yet. The vertex layout refers to this buffer,
    // so glBufferData can refill it without the attributes being set again.
    GLuint buffer = 0;
};

// One float vertex: window x, y, depth 0..1, colour as 4 normalised bytes,
// page u, v (1 = one page).
struct GlVertex {
    // The fields take 12, 4 and 8 bytes, 24 in all without padding. The attribute offsets 0, 12
    // and 16 in OpenLlvmpipe must follow any change here.
    float x, y, z;
    uint8_t colour[4];
    float u, v;
};

// Maps window coordinates to clip space with w = 1, so no perspective division alters them. On a
// 640 x 480 target (0, 0, 0) becomes (-1, 1, -1) and (320, 240, 0.5) becomes (0, 0, 0). The y axis
// is flipped because window y runs down, which makes window row 0 the last row that glReadPixels
// returns.
inline const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 colour;
layout(location = 2) in vec2 uv;
uniform vec2 screen;
noperspective out vec4 shade;
noperspective out vec2 page;
void main() {
    gl_Position = vec4(position.x / screen.x * 2.0 - 1.0, 1.0 - position.y / screen.y * 2.0, position.z * 2.0 - 1.0, 1.0);
    shade = colour;
    page = uv;
}
)";
// Multiplies texel and vertex colour channel by channel, alpha included, and discards nothing. The
// sampler uniform is not set in this header, so it keeps its default of 0 and reads texture unit
// 0.
inline const char* kFragmentShader = R"(#version 330 core
uniform sampler2D texels;
noperspective in vec4 shade;
noperspective in vec2 page;
out vec4 result;
void main() { result = texture(texels, page) * shade; }
)";

// Opens llvmpipe: a surfaceless OpenGL 3.3 core
// context drawing into a width x height colour and 16-bit depth target,
// with the program and vertex layout of GlVertex bound. g.ready says whether
// it worked, g.why why not.
inline void OpenLlvmpipe(LlvmpipeGl& g, int32_t width, int32_t height)
{
    {
        // Zero makes llvmpipe rasterise on the calling thread instead of on workers, so its time
        // is that of one thread. These three variables must be set before the driver starts, as it
        // reads them then; they replace existing values and hold for the whole process.
        setenv("LP_NUM_THREADS", "0", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        // Forcing software rendering alone could still give another of Mesa's software drivers, so
        // this one is named.
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        // An extension function, so it is looked up at run time; a null result becomes
        // EGL_NO_DISPLAY below and ends in the same error.
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        EGLDisplay display = getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                                                : EGL_NO_DISPLAY;
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
            g.why = "no EGL surfaceless display";
            return;
        }
        // EGL creates OpenGL ES contexts by default, so the switch to desktop OpenGL must come
        // before eglCreateContext.
        eglBindAPI(EGL_OPENGL_API);
        // With no surface type given, EGL looks for configs that support windows, and a
        // surfaceless display may have none. The count is therefore checked when the context is
        // made, and a null config is passed if nothing matched.
        const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint configs = 0;
        eglChooseConfig(display, configAttributes, &config, 1, &configs);
        const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                            EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                            EGL_NONE};
        EGLContext context = eglCreateContext(display, configs ? config : nullptr, EGL_NO_CONTEXT, contextAttributes);
        // With no surface there is no default framebuffer to draw to, which is why a framebuffer
        // object is built below.
        if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
            g.why = "no OpenGL 3.3 core context";
            return;
        }
// Expands to an assignment such as g.glFinish = the address found for "glFinish", cast to its own
// pointer type.
#define GL_LOAD(type, name) g.name = reinterpret_cast<type>(eglGetProcAddress(#name));
        GL_FUNCTIONS(GL_LOAD)
#undef GL_LOAD
        const char* renderer = g.glGetString ? reinterpret_cast<const char*>(g.glGetString(GL_RENDERER)) : nullptr;
        g.renderer = renderer ? renderer : "";
        // The environment variables only ask for llvmpipe, so the answer is checked. The name is
        // searched for as a substring because Mesa adds details such as the vector width after it.
        if (!renderer || !std::strstr(renderer, "llvmpipe")) {
            g.why = std::string("renderer is not llvmpipe: ") + (renderer ? renderer : "none");
            return;
        }
        // These names are not kept in g: the objects live in the context and the framebuffer stays
        // bound, so later draws and reads use it.
        GLuint framebuffer = 0, colour = 0, depth = 0;
        g.glGenFramebuffers(1, &framebuffer);
        g.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        g.glGenRenderbuffers(1, &colour);
        g.glBindRenderbuffer(GL_RENDERBUFFER, colour);
        g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        g.glGenRenderbuffers(1, &depth);
        g.glBindRenderbuffer(GL_RENDERBUFFER, depth);
        g.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
        g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        // Asked only after both attachments are in place, since drawing to an incomplete
        // framebuffer raises an error and draws nothing.
        if (g.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            g.why = "framebuffer incomplete";
            return;
        }
        // A context made current without a surface starts with an empty viewport, so the size has
        // to be set by hand.
        g.glViewport(0, 0, width, height);
        // The compile status is not read here: a shader that fails to compile also makes the link
        // fail, and that is checked below.
        auto shader = [&](GLenum kind, const char* source) {
            const GLuint s = g.glCreateShader(kind);
            g.glShaderSource(s, 1, &source, nullptr);
            g.glCompileShader(s);
            return s;
        };
        g.program = g.glCreateProgram();
        g.glAttachShader(g.program, shader(GL_VERTEX_SHADER, kVertexShader));
        g.glAttachShader(g.program, shader(GL_FRAGMENT_SHADER, kFragmentShader));
        g.glLinkProgram(g.program);
        GLint linked = 0;
        g.glGetProgramiv(g.program, GL_LINK_STATUS, &linked);
        if (!linked) {
            g.why = "shaders did not link";
            return;
        }
        g.glUseProgram(g.program);
        // glUniform2f writes to the program in use, so it follows glUseProgram. The size equals
        // the viewport's, so one window unit is one pixel of the target.
        g.glUniform2f(g.glGetUniformLocation(g.program, "screen"), float(width), float(height));
        GLuint vertexArray = 0;
        g.glGenVertexArrays(1, &vertexArray);
        // A core profile has no default vertex array, so one must be bound before the attribute
        // calls, which store their layout in it along with the buffer bound at that moment.
        g.glBindVertexArray(vertexArray);
        g.glGenBuffers(1, &g.buffer);
        g.glBindBuffer(GL_ARRAY_BUFFER, g.buffer);
        g.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(GlVertex), reinterpret_cast<void*>(0));
        // GL_TRUE scales the bytes to 0..1, so 255 reaches the shader as 1.0 and 51 as 0.2. The
        // indices 0, 1 and 2 match the layout locations in the vertex shader.
        g.glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(GlVertex), reinterpret_cast<void*>(12));
        g.glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(GlVertex), reinterpret_cast<void*>(16));
        for (GLuint i = 0; i < 3; ++i)
            g.glEnableVertexAttribArray(i);
        // Set last, so each early return above leaves it false.
        g.ready = true;
    }
}

} // namespace llvmpipe
