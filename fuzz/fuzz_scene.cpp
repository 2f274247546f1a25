// Fuzz target: any bytes as a .3ds archive entry, read through the memory stream and lib3ds
// (the chunk guard runs first), then evaluated at a few frames the way the draw does.
#include <lib3ds/file.h>
#include <lib3ds/mesh.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "assets/scene_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 24) return 0;
    Lib3dsFile* file = readFromMemory(data, (int32_t)size);
    if (!file) return 0;
    // What the draw does with a scene besides GL: normals of every mesh, keyframes.
    for (Lib3dsMesh* mesh = file->meshes; mesh; mesh = mesh->next) {
        std::vector<Lib3dsVector> normals(3 * (size_t)mesh->faces + 1);
        lib3ds_mesh_calculate_normals(mesh, normals.data());
    }
    lib3ds_file_eval(file, 0.0f);
    lib3ds_file_eval(file, 37.5f);
    lib3ds_file_eval(file, (float)file->frames);
    lib3ds_file_free(file);
    return 0;
}
