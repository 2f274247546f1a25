// Fuzz target: any bytes as a .3ds archive entry, read by the scene reader, then evaluated
// the way the draw does: normals of every mesh and the keyframes at the first, a middle, the
// last and a fractional frame.
#include <cstdint>
#include <vector>

#include "assets/keyframes.h"
#include "assets/math3d.h"
#include "assets/model3ds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 24) return 0;
    char reason[160];
    Scene3ds* scene = read3ds(data, size, reason, sizeof reason);
    if (!scene) return 0;
    for (const Mesh3ds& mesh : scene->meshes) {
        std::vector<float> normals(9 * mesh.faces.size());
        calculateNormals(mesh, reinterpret_cast<float(*)[3]>(normals.data()));
    }
    const float frames = (float)scene->frames;
    for (float t : {0.0f, frames / 2, frames, 37.5f}) evaluateScene(scene, t);
    Matrix3ds view;
    for (const Node3ds& node : scene->nodes)
        if (node.type == NodeType::camera)
            cameraMatrix(view, node.position, node.position, node.roll);
    for (const Mesh3ds& mesh : scene->meshes) {
        Matrix3ds m;
        static_assert(sizeof m == sizeof mesh.matrix, "matrix copy");
        __builtin_memcpy(m, mesh.matrix, sizeof m);
        invertMatrix(m);
    }
    free3ds(scene);
    return 0;
}
