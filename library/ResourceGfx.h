#pragma once
// The resource kinds that the 2-D graphics layer reads: character-set
// descriptors (kind 2, "MPMB") and font faces (kind 4, "F4PM"). The index
// holds them as resources; fonts take the face inside.
#include <cstdint>

#include "library/Resource.h"
#include "library/gfx/FontFace.h"
#include "library/gfx/MultiByte.h"

class QvResourceLoader;
class QvWideTable;

class QvFontFaceResource : public QvResource {
public:
    // Takes over one reference of the face.
    explicit QvFontFaceResource(QvFontFace* face) : m_face(face) {}
    // The face without a reference added; it lives as long as this resource.
    QvFontFace* GetFace() const { return m_face; }

private:
    ~QvFontFaceResource() override
    {
        if (m_face)
            m_face->Release();
    }
    QvFontFace* m_face;
};

class QvCharSetResource : public QvResource {
public:
    QvMultiByteScheme scheme;
};

// The language's multi-byte to wide table as the converter that font faces
// decode their texts with. One reference, the caller's.
QvWideConverterLink* MakeWideConverterLink(QvWideTable* table);

QvResourceLoader* GetCharSetLoader();  // kind 2
QvResourceLoader* GetFontFaceLoader(); // kind 4: decodes with the index's resource 1 when loaded
