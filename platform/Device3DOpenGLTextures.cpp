/*
 * Pairs a GL texture with a copy of its pixels in ordinary memory for the OpenGL device. Writers
 * change the copy; an unlock or the base class's Uploaded hook then sends the whole of it to GL.
 * Creation, upload and destruction all make GL calls, so the device's context must be current for
 * each. Without the OpenGL back end the factory makes nothing.
 */
#include "platform/Device3DOpenGLTextures.h"

#if DEEPS_HAVE_OPENGL

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

namespace platform {
namespace {

class OpenGLTextureSurface : public Device3DMemorySurface {
public:
    OpenGLTextureSurface(int32_t width, int32_t height, uint32_t bytesPerPixel, GLuint texture, GLenum type)
        : Device3DMemorySurface(width, height, bytesPerPixel, Device3DTexture(texture)), m_texture(texture),
          m_type(type)
    {
    }
    ~OpenGLTextureSurface() override { glDeleteTextures(1, &m_texture); }

    void Unlock() override { Uploaded(); }

protected:
    // The memory copy goes to the texture; the unit's binding is kept.
    void Uploaded() override
    {
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // GL counts the row length in pixels, so the byte pitch is divided by the pixel size: a
        // pitch of 512 is 128 pixels of four bytes or 256 of two. The value is context state and
        // goes back to 0 below, or later uploads would inherit it.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, Pitch() / (m_type == GL_UNSIGNED_BYTE ? 4 : 2));
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, Width(), Height(), GL_BGRA, m_type, Pixels());
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    }

private:
    GLuint m_texture;
    GLenum m_type;
};

} // namespace

Device3DSurface* CreateOpenGLTextureSurface(int32_t width, int32_t height, const DDPixelFormat& format,
                                            uint32_t caps)
{
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return nullptr;
    const bool argb4444 = format.RGBBitCount == 16 && format.RGBAlphaBitMask == 0xF000 && format.RBitMask == 0xF00 &&
                          format.GBitMask == 0xF0 && format.BBitMask == 0xF;
    const bool argb8888 = format.RGBBitCount == 32 && format.RGBAlphaBitMask == 0xFF000000u &&
                          format.RBitMask == 0xFF0000 && format.GBitMask == 0xFF00 && format.BBitMask == 0xFF;
    if (!argb4444 && !argb8888)
        return nullptr;
    const uint32_t bytes = argb8888 ? 4 : 2;
    // The caps must equal the texture value exactly; with other bits beside it the surface is
    // memory only.
    if (caps != kDDSCapsVideoTexture)
        return new Device3DMemorySurface(width, height, bytes, 0);
    // Errors left by earlier calls are drained, so that the check below sees only this texture's.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture);
    const GLenum type = argb8888 ? GL_UNSIGNED_BYTE : GL_UNSIGNED_SHORT_4_4_4_4_REV;
    glTexImage2D(GL_TEXTURE_2D, 0, argb8888 ? GL_RGBA8 : GL_RGBA4, width, height, 0, GL_BGRA, type, nullptr);
    // Level 0 is the only one, and without this limit a mipmapping filter would find the texture
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    if (texture == 0 || glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &texture);
        return nullptr;
    }
    return new OpenGLTextureSurface(width, height, bytes, texture, type);
}

} // namespace platform

#else

namespace platform {

Device3DSurface* CreateOpenGLTextureSurface(int32_t, int32_t, const DDPixelFormat&, uint32_t)
{
    return nullptr;
}

} // namespace platform

#endif
