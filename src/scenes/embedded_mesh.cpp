// embedded_mesh.cpp - the flag and the star: tables made by tools/meshgen at build time,
// per-vertex normals summed from the stored face normals, immediate-mode drawing.
#include "scenes/embedded_mesh.h"

#include <cmath>
#include <cstdlib>

#include "gl/gl.h"

// The generated tables (mesh_tables.cpp in the build directory).
extern const float flagPositions[2050][3];
extern const uint32_t flagIndices[4096][3];
extern const float flagFaceNormals[4096][3];
extern const float flagTexCoords[2050][3];
extern const float starPositions[508][3];
extern const uint32_t starIndices[1032][3];
extern const float starFaceNormals[1032][3];
extern const float starTexCoords[508][3];

// Fills every field but vertexNormals, which buildVertexNormals owns.
static void fill(EmbeddedMesh* mesh, uint32_t vertices, uint32_t triangles,
                 const float (*positions)[3], const uint32_t (*indices)[3],
                 const float (*faceNormals)[3], const float (*texCoords)[3],
                 const float (&bounds)[6]) {
    mesh->loaded = true;
    mesh->vertexCount = vertices;
    mesh->triangleCount = triangles;
    mesh->positions = positions;
    mesh->triangles = indices;
    mesh->faceNormals = faceNormals;
    mesh->texCoords = texCoords;
    for (int k = 0; k < 6; ++k) mesh->bounds[k] = bounds[k];
}

void setupEmbeddedMeshes(EmbeddedMesh* flag, EmbeddedMesh* star) {
    static const float flagBounds[6] = {-52.98932f, 53.962547f, -32.06399f,
                                        32.107132f, 0.0f,       5.347593f};
    static const float starBounds[6] = {-1.179499f, 1.179499f,  -0.071436f,
                                        0.066614f,  -1.174467f, 1.174467f};
    fill(flag, 2050, 4096, flagPositions, flagIndices, flagFaceNormals, flagTexCoords, flagBounds);
    fill(star, 508, 1032, starPositions, starIndices, starFaceNormals, starTexCoords, starBounds);
}

void buildVertexNormals(EmbeddedMesh* mesh) {
    // Runs once per mesh at start-up; a second call would leak the first block, so reuse it.
    float(*normals)[3] = mesh->vertexNormals;
    if (!normals)
        normals = static_cast<float(*)[3]>(std::calloc(mesh->vertexCount, sizeof *normals));
    if (!normals) return;  // no normals: drawEmbeddedMesh draws nothing
    for (uint32_t v = 0; v < mesh->vertexCount; ++v)
        normals[v][0] = normals[v][1] = normals[v][2] = 0.0f;
    for (uint32_t t = 0; t < mesh->triangleCount; ++t)
        for (uint32_t corner = 0; corner < 3; ++corner) {
            float* n = normals[mesh->triangles[t][corner]];
            n[0] += mesh->faceNormals[t][0];
            n[1] += mesh->faceNormals[t][1];
            n[2] += mesh->faceNormals[t][2];
        }
    for (uint32_t v = 0; v < mesh->vertexCount; ++v) {
        float* n = normals[v];
        float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (len == 0.0f) continue;  // the tables have none; keep a zero rather than NaN
        float scale = 1.0f / len;
        n[0] *= scale;
        n[1] *= scale;
        n[2] *= scale;
    }
    mesh->vertexNormals = normals;
}

void freeVertexNormals(EmbeddedMesh* mesh) {
    std::free(mesh->vertexNormals);
    mesh->vertexNormals = nullptr;
}

void drawEmbeddedMesh(const EmbeddedMesh* mesh) {
    if (!mesh->vertexNormals) return;
    glBegin(GL_TRIANGLES);
    for (uint32_t t = 0; t < mesh->triangleCount; ++t)
        for (uint32_t corner = 0; corner < 3; ++corner) {
            uint32_t i = mesh->triangles[t][corner];
            glNormal3fv(mesh->vertexNormals[i]);
            glTexCoord3fv(mesh->texCoords[i]);
            glVertex3fv(mesh->positions[i]);
        }
    glEnd();
}
