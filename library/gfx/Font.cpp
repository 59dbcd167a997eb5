/*
 * Keeps a font's settings together with its counted share of a face. Each path that stores a face
 * takes a reference, and replacing the face or destroying the font gives it back. The colour and
 * anti-aliasing setters check capabilities read in SetFace, so a face must be set first; a refused
 * call returns -1 and changes nothing.
 */
#include "library/gfx/Font.h"

// The callback pointer is copied without ownership, so its object must outlive every copy that may
// use it.
QvFont::QvFont(const QvFont& other)
    : renderCallback(other.renderCallback),
      m_face(other.m_face),
      m_capabilities(other.m_capabilities),
      m_colourMode(other.m_colourMode),
      m_antialiasing(other.m_antialiasing),
      m_texture(other.m_texture),
      m_textureOriginX(other.m_textureOriginX),
      m_textureOriginY(other.m_textureOriginY),
      m_colour(other.m_colour)
{
    if (m_face != nullptr)
        m_face->AddRef();
}

QvFont& QvFont::operator=(const QvFont& other)
{
    if (this == &other)
        return *this;
    // Take the new reference before dropping the old one: both may be the
    // same face.
    if (other.m_face != nullptr)
        other.m_face->AddRef();
    if (m_face != nullptr)
        m_face->Release();
    m_face = other.m_face;
    m_capabilities = other.m_capabilities;
    m_colourMode = other.m_colourMode;
    m_antialiasing = other.m_antialiasing;
    m_texture = other.m_texture;
    m_textureOriginX = other.m_textureOriginX;
    m_textureOriginY = other.m_textureOriginY;
    m_colour = other.m_colour;
    renderCallback = other.renderCallback;
    return *this;
}

QvFont::~QvFont()
{
    if (m_face != nullptr)
        m_face->Release();
}

int QvFont::SetFace(QvFontFace* face)
{
    m_colourMode = kFontModeUnset;
    // Adding before releasing keeps the face alive when the same one is set again and this font
    // holds its last reference.
    if (face != nullptr)
        face->AddRef();
    if (m_face != nullptr)
        m_face->Release();
    m_face = face;
    // A null face leaves the old bits in place; the setters test m_face before looking at them.
    if (face != nullptr)
        m_capabilities = face->GetCapabilities();
    return 0;
}

int QvFont::SetColour(const QvFontColour& colour)
{
    if (m_face == nullptr || (m_capabilities & kFontCapColour) == 0)
        return -1;
    m_colour = colour;
    m_colourMode = kFontModeColour;
    return 0;
}

int QvFont::EnableAntialiasing()
{
    if (m_face == nullptr || (m_capabilities & kFontCapAntialias) == 0)
        return -1;
    m_antialiasing = 1;
    return 0;
}

int QvFont::DisableAntialiasing()
{
    if (m_face == nullptr)
        return -1;
    m_antialiasing = 0;
    return 0;
}

QvFontFace* QvFont::GetFace() const
{
    if (m_face != nullptr)
        m_face->AddRef();
    return m_face;
}

uint32_t QvFont::GetFaceKind() const { return m_face != nullptr ? m_face->GetKind() : kFontFaceKindNone; }
