// embedded_mesh.h - the flag and star meshes, compiled into the program as constant tables.
#pragma once

#include <cstdint>

struct EmbeddedMesh {
    bool loaded;
    uint32_t vertexCount;
    uint32_t triangleCount;
    const float (*positions)[3];
    const uint32_t (*triangles)[3];
    const float (*faceNormals)[3];  // stored with the mesh, not derived from the winding
    float (*vertexNormals)[3];      // made by buildVertexNormals, kept for the whole run
    const float (*texCoords)[3];    // s, t, r
    float bounds[6];                // min x, max x, min y, max y, min z, max z
};

extern EmbeddedMesh flagMesh;  // 2050 vertices, 4096 triangles
extern EmbeddedMesh starMesh;  // 508 vertices, 1032 triangles

void setupEmbeddedMeshes();
void buildVertexNormals(EmbeddedMesh* mesh);
void drawEmbeddedMesh(const EmbeddedMesh* mesh);  // immediate-mode triangles
