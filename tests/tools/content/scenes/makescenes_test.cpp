// The generated .3ds scenes, read back the way the show reads them: lib3ds
// loads the file, lib3ds_file_eval places the nodes, and every object is
// drawn with node matrix * translate(-pivot) * inverse(mesh matrix) through
// the camera matrix of a camera node and its same-named target node.
#include <gtest/gtest.h>

#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/matrix.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <lib3ds/vector.h>

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"

namespace {

struct CameraCut {
    const char* name;
    int from, to;  // frames during which the show looks through it
};

struct SceneCase {
    const char* file;
    int frames;
    std::vector<CameraCut> cuts;
};

// Scene 2 is shown for 170 ticks (3.855 s to 7.256 s); the corridor for
// about 1502 ticks (7.256 s to 37.30 s), so its frame count must not wrap
// before that. Camera02 is selected from about 30.27 s (frame 1150) and
// Camera03 from 32.99 s (frame 1287); Camera01 must still hold the view
// until then because the Camera02 switch can be missed.
void PrintTo(const SceneCase& c, std::ostream* os) { *os << c.file; }

const SceneCase kScenes[] = {
    {"zu_p.3ds", 170, {{"Camera01", 0, 170}}},
    {"koryt1.3ds",
     1520,
     {{"Camera01", 0, 1290}, {"Camera02", 1150, 1290}, {"Camera03", 1287, 1502}}},
};

const std::set<std::string> kTextures = {"stone.jpg", "marble.png", "floor.jpg",
                                         "wall.png",  "metal.png",  "wood.jpg",
                                         "glass.png", "lamp.png",   "cloud.jpg"};

// makescenes run into a folder of this process's own (ctest runs each test in a process
// of its own, two at a time): its path, or "" when makescenes failed.
std::string outDir(const TempDir& folder) {
    if (folder.path().empty() || runProgram({MAKESCENES, folder.path()}).status != 0) return "";
    return folder.path();
}

float dist(const Lib3dsVector a, const Lib3dsVector b) {
    float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

std::string caseName(const ::testing::TestParamInfo<SceneCase>& param) {
    std::string file = param.param.file;
    return file.substr(0, file.find('.'));
}

// Object transform as the show applies it.
void objectMatrix(Lib3dsNode* node, Lib3dsMesh* mesh, Lib3dsMatrix out) {
    Lib3dsMatrix inv;
    lib3ds_matrix_copy(inv, mesh->matrix);
    lib3ds_matrix_inv(inv);
    lib3ds_matrix_copy(out, node->matrix);
    Lib3dsObjectData& d = node->data.object;
    lib3ds_matrix_translate_xyz(out, -d.pivot[0], -d.pivot[1], -d.pivot[2]);
    lib3ds_matrix_mult(out, inv);
}

void collectObjects(Lib3dsNode* n, std::vector<Lib3dsNode*>& out) {
    for (; n; n = n->next) {
        collectObjects(n->childs, out);
        if (n->type == LIB3DS_OBJECT_NODE && std::string(n->name) != "$$$DUMMY") out.push_back(n);
    }
}

class SceneFile : public ::testing::TestWithParam<SceneCase> {
protected:
    static void SetUpTestSuite() {
        folder_ = new TempDir("kv-scenes");
        dir_ = new std::string(outDir(*folder_));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
        delete folder_;
        folder_ = nullptr;
    }
    void SetUp() override {
        ASSERT_FALSE(dir_->empty()) << "makescenes failed";
        file_ = lib3ds_file_load((*dir_ + "/" + GetParam().file).c_str());
        ASSERT_NE(file_, nullptr) << "lib3ds cannot read " << GetParam().file;
        collectObjects(file_->nodes, objects_);
    }
    void TearDown() override {
        if (file_) lib3ds_file_free(file_);
    }

    // View matrix of the show: -90 degrees about x, then lib3ds's camera matrix.
    bool view(const char* name, Lib3dsMatrix out, Lib3dsVector eye) {
        Lib3dsNode* c = lib3ds_file_node_by_name(file_, name, LIB3DS_CAMERA_NODE);
        Lib3dsNode* t = lib3ds_file_node_by_name(file_, name, LIB3DS_TARGET_NODE);
        if (!c || !t) return false;
        Lib3dsMatrix cam;
        lib3ds_matrix_camera(cam, c->data.camera.pos, t->data.target.pos, c->data.camera.roll);
        lib3ds_matrix_identity(out);
        lib3ds_matrix_rotate_x(out, -1.5707963f);
        lib3ds_matrix_mult(out, cam);
        lib3ds_vector_copy(eye, c->data.camera.pos);
        return true;
    }

    static TempDir* folder_;
    static std::string* dir_;
    Lib3dsFile* file_ = nullptr;
    std::vector<Lib3dsNode*> objects_;
};
TempDir* SceneFile::folder_ = nullptr;
std::string* SceneFile::dir_ = nullptr;

TEST_P(SceneFile, FrameCountCoversTheTimeShown) {
    EXPECT_EQ(file_->frames, GetParam().frames);
    for (const CameraCut& cut : GetParam().cuts) EXPECT_LE(cut.to, file_->frames) << cut.name;
}

TEST_P(SceneFile, CamerasHaveCameraAndTargetNodes) {
    for (const CameraCut& cut : GetParam().cuts) {
        EXPECT_NE(lib3ds_file_node_by_name(file_, cut.name, LIB3DS_CAMERA_NODE), nullptr)
            << cut.name;
        EXPECT_NE(lib3ds_file_node_by_name(file_, cut.name, LIB3DS_TARGET_NODE), nullptr)
            << cut.name;
        EXPECT_NE(lib3ds_file_camera_by_name(file_, cut.name), nullptr) << cut.name;
    }
}

TEST_P(SceneFile, EachCameraMovesDuringItsCut) {
    for (const CameraCut& cut : GetParam().cuts) {
        Lib3dsNode* c = lib3ds_file_node_by_name(file_, cut.name, LIB3DS_CAMERA_NODE);
        ASSERT_NE(c, nullptr);
        lib3ds_file_eval(file_, static_cast<float>(cut.from));
        Lib3dsVector a;
        lib3ds_vector_copy(a, c->data.camera.pos);
        lib3ds_file_eval(file_, static_cast<float>(cut.to));
        EXPECT_GT(dist(a, c->data.camera.pos), 100.0f) << cut.name;
        EXPECT_LT(std::fabs(c->data.camera.roll), 0.5f) << cut.name << ": roll is in radians";
    }
}

// Through every camera, at every tenth frame of its cut: something to see in
// the 95 degree, 4:3 view, nothing beyond the far plane, the camera inside the
// scene's bounds, and every mesh near the place its points were authored at,
// within its own size (a wrong pivot, mesh matrix or parent link throws meshes
// far away).
TEST_P(SceneFile, CamerasSeeTheSceneWithinTheFarPlane) {
    const float tanY = std::tan(95.0f / 2 * 3.14159265f / 180), tanX = tanY * 4 / 3;
    Lib3dsVector lo, hi;
    lib3ds_file_bounding_box_of_objects(file_, LIB3DS_TRUE, LIB3DS_FALSE, LIB3DS_FALSE, lo, hi);
    for (const CameraCut& cut : GetParam().cuts) {
        for (int frame = cut.from; frame <= cut.to; frame += 10) {
            lib3ds_file_eval(file_, static_cast<float>(frame));
            Lib3dsMatrix v;
            Lib3dsVector eye;
            ASSERT_TRUE(view(cut.name, v, eye));
            for (int i = 0; i < 3; ++i) {
                EXPECT_GT(eye[i], lo[i]) << cut.name << " frame " << frame;
                EXPECT_LT(eye[i], hi[i]) << cut.name << " frame " << frame;
            }
            int visible = 0, meshesSeen = 0;
            for (Lib3dsNode* node : objects_) {
                Lib3dsMesh* mesh = lib3ds_file_mesh_by_name(file_, node->name);
                ASSERT_NE(mesh, nullptr) << node->name;
                Lib3dsMatrix m;
                objectMatrix(node, mesh, m);
                Lib3dsVector mlo, mhi, centre, moved;
                lib3ds_mesh_bounding_box(mesh, mlo, mhi);
                for (int i = 0; i < 3; ++i) centre[i] = 0.5f * (mlo[i] + mhi[i]);
                lib3ds_vector_transform(moved, m, centre);
                // A mesh that swings about its own edge (a door on its hinge) moves by up
                // to its own size; a wrong pivot or parent throws it much further.
                float reach = std::max(60.0f, 0.5f * dist(mlo, mhi));
                EXPECT_LT(dist(moved, centre), reach) << node->name << " at frame " << frame;
                int seen = 0;
                for (unsigned p = 0; p < mesh->points; ++p) {
                    Lib3dsVector w, e;
                    lib3ds_vector_transform(w, m, mesh->pointL[p].pos);
                    lib3ds_vector_transform(e, v, w);
                    float depth = -e[2];
                    ASSERT_LT(lib3ds_vector_length(e), 5000.0f)
                        << node->name << " beyond the far plane";
                    if (depth > 0.1f && std::fabs(e[0]) < depth * tanX &&
                        std::fabs(e[1]) < depth * tanY)
                        ++seen;
                }
                visible += seen;
                meshesSeen += seen > 0;
            }
            EXPECT_GE(visible, 100) << cut.name << " frame " << frame;
            EXPECT_GE(meshesSeen, 3) << cut.name << " frame " << frame;
        }
    }
}

TEST_P(SceneFile, MaterialsNameArchiveTexturesAndMeshesHaveTexels) {
    bool transparent = false;
    for (Lib3dsMaterial* m = file_->materials; m; m = m->next) {
        EXPECT_EQ(kTextures.count(m->texture1_map.name), 1u)
            << m->name << " names " << m->texture1_map.name;
        EXPECT_GT(m->diffuse[0] + m->diffuse[1] + m->diffuse[2], 0.2f) << m->name;
        transparent |= m->transparency > 0.1f && m->transparency < 0.9f;
    }
    EXPECT_TRUE(transparent);
    size_t triangles = 0;
    for (Lib3dsMesh* mesh = file_->meshes; mesh; mesh = mesh->next) {
        EXPECT_EQ(mesh->texels, mesh->points) << mesh->name;
        triangles += mesh->faces;
        for (unsigned i = 0; i < mesh->faces; ++i) {
            ASSERT_NE(lib3ds_file_material_by_name(file_, mesh->faceL[i].material), nullptr)
                << mesh->name << " face " << i;
            for (int k = 0; k < 3; ++k) ASSERT_LT(mesh->faceL[i].points[k], mesh->points);
        }
    }
    // llvmpipe on two cores draws the scene every frame.
    EXPECT_LT(triangles, 6000u);
}

// The show puts each omni light on the GL light of the light after it and
// moves to the next GL light only after a spotlight: the spotlight must come
// first in lib3ds's list or the omni light would be overwritten.
TEST_P(SceneFile, SpotlightFirstThenOmniLight) {
    ASSERT_NE(file_->lights, nullptr);
    EXPECT_TRUE(file_->lights->spot_light);
    bool omni = false;
    for (Lib3dsLight* l = file_->lights->next; l; l = l->next) omni |= !l->spot_light;
    EXPECT_TRUE(omni);
}

INSTANTIATE_TEST_SUITE_P(Show, SceneFile, ::testing::ValuesIn(kScenes), caseName);

TEST(SceneFiles, SameSourcesGiveTheSameBytes) {
    TempDir folderA("kv-scenes"), folderB("kv-scenes");
    std::string a = outDir(folderA), b = outDir(folderB);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    for (const SceneCase& s : kScenes) {
        std::string x = readFile(a + "/" + s.file);
        EXPECT_FALSE(x.empty()) << s.file;
        EXPECT_EQ(x, readFile(b + "/" + s.file)) << s.file;
    }
}

TEST(SceneFiles, UnwritableDirectoryFails) {
    EXPECT_NE(runProgram({MAKESCENES, "/nonexistent/dir"}).status, 0);
}

}  // namespace
