#pragma once
// The library's own resource loaders, for the index's loader table.
class QvResourceLoader;

QvResourceLoader* GetWideTableLoader();   // kind 0, "MPMU"
QvResourceLoader* GetCharMapLoader();     // kind 1, "MPUM"
QvResourceLoader* GetStringTableLoader(); // kind 3, "MPST"
