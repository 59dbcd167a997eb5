#pragma once
// The engine's texture table and mesh cache as the engine interface uses
// them: a request under a name is found or created and answers a handle
// (1 and up; 0 is none). A texture handle names an engine texture
// (EngineTexture.h) once the texture system is set up; a mesh handle is its
// mesh cache index + 1 (MeshResource.h).
#include <cstdint>

// A texture request: an internal name, the file name of each frame (one for
// a still texture, up to 32 for an animated one), its size (0: the image's)
// and its texture flags. Found by internal name, else created; loadNow reads
// the new texture's images at once instead of when a frame first draws it.
uint32_t FindOrCreateTexture(const char* internalName, const char* const* frameNames, int32_t frameCount,
                             int32_t width, int32_t height, uint32_t flags, int32_t loadNow = 0);
// Whether the texture cache holds the first level of a name.
bool TextureStoreHasImage(const char* name);
// The engine texture index of a handle; -1 when it has none.
int32_t GetEngineTextureIndex(uint32_t handle);
// A mesh by name, registered in the mesh cache (option 1 loads it now);
// found or created.
uint32_t FindOrLoadMesh(const char* name, int32_t option, int32_t meshFlags);

// What a handle names ("" for none); for tests and the log.
const char* GetTextureName(uint32_t handle);
uint32_t GetTextureFlags(uint32_t handle);
int32_t GetTextureFrameCount(uint32_t handle);
const char* GetMeshName(uint32_t handle);
int32_t GetTextureCount();

// Forgets every texture and mesh (engine shut-down).
void ReleaseEngineResources();
