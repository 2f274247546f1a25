// embedded_mesh.h - the flag and star meshes, compiled into the program as constant tables.
#pragma once

#include <cstdint>

struct EmbeddedMesh {
    bool loaded = false;
    uint32_t vertexCount = 0;
    uint32_t triangleCount = 0;
    const float (*positions)[3] = nullptr;
    const uint32_t (*triangles)[3] = nullptr;
    const float (*faceNormals)[3] = nullptr;  // stored with the mesh, not derived from the winding
    float (*vertexNormals)[3] = nullptr;  // made by buildVertexNormals, freed by freeVertexNormals
    const float (*texCoords)[3] = nullptr;  // s, t, r
    float bounds[6] = {};                   // min x, max x, min y, max y, min z, max z
};

// The flag (2050 vertices, 4096 triangles) and the star (508 vertices, 1032 triangles) from
// the compiled tables; their vertex normals are left to buildVertexNormals.
void setupEmbeddedMeshes(EmbeddedMesh* flag, EmbeddedMesh* star);
void buildVertexNormals(EmbeddedMesh* mesh);
void freeVertexNormals(EmbeddedMesh* mesh);
void drawEmbeddedMesh(const EmbeddedMesh* mesh);  // immediate-mode triangles
