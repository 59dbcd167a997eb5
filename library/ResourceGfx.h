#pragma once
// The loaders of the resource kinds that the 2-D graphics layer reads:
// multi-byte schemes (kind 2, "MPMB", QvMultiByteScheme) and font faces
// (kind 4, "F4PM", QvFourBitFontFace). Both objects are resources
// themselves; the index holds them as it holds the text tables.
class QvResourceLoader;

QvResourceLoader* GetCharSetLoader();  // kind 2
QvResourceLoader* GetFontFaceLoader(); // kind 4: decodes with the index's resource 1 when loaded
