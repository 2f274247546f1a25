// The scene reader and keyframe evaluator against lib3ds 1.3, the library the show's scenes
// were first read with: both read the same bytes, both evaluate at every frame and at
// fractions between, and what the draw uses (node matrices, camera position, roll and field
// of view, target positions, pivots, corner normals, the inverse mesh matrix and the camera
// matrix) must agree within float tolerance.
#include <gtest/gtest.h>

#include <lib3ds/matrix.h>
#include <lib3ds/quat.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "assets/keyframes.h"
#include "assets/math3d.h"
#include "assets/model3ds.h"
#include "scene_builder.h"

namespace {

// ---- comparing one scene -------------------------------------------------------------

// Relative to the size of the value, absolute near zero.
bool near(float ours, float ref, float tolerance = 2e-4f) {
    // A NaN from lib3ds has to be met by a NaN. The other way round needs no test: if only ours is
    // NaN, the comparison below is false and the pair counts as different.
    if (std::isnan(ref)) return std::isnan(ours);
    // With the default tolerance a reference of 500 leaves room for 0.1, and one of 0.01 leaves
    // 0.0002. A tolerance of 0 demands equal values, which is how callers check what was read
    // straight from the file.
    return std::fabs(ours - ref) <= tolerance * std::fmax(1.0f, std::fabs(ref));
}

::testing::AssertionResult sameFloats(const char* what, const float* ours, const float* ref, int n,
                                      float tolerance = 2e-4f) {
    for (int i = 0; i < n; i++)
        if (!near(ours[i], ref[i], tolerance)) {
            // The first value that differs ends the comparison, but the message prints both arrays
            // whole, so a swapped axis or a transposed matrix can be recognised from it.
            auto failure = ::testing::AssertionFailure()
                           << what << "[" << i << "]: ours " << ours[i] << ", lib3ds " << ref[i]
                           << " (";
            for (int j = 0; j < n; j++) failure << ours[j] << (j + 1 < n ? " " : ") vs (");
            for (int j = 0; j < n; j++) failure << ref[j] << (j + 1 < n ? " " : ")");
            return failure;
        }
    return ::testing::AssertionSuccess();
}

// Works for any key type that has a tcb, and on the lib3ds side for any linked list of keys. It
// compares frames, flags and spline parameters only. The key values themselves are checked later,
// through what the evaluation makes of them.
template <class OurKey, class RefKey>
void compareTcb(const std::string& where, const std::vector<OurKey>& ours, RefKey* ref) {
    size_t i = 0;
    for (RefKey* k = ref; k; k = k->next, i++) {
        // Guards the index below. An ASSERT in a helper returns from that helper alone, so the
        // caller goes on to the next track and later stages have to ask HasFailure.
        ASSERT_LT(i, ours.size()) << where << ": lib3ds has more keys";
        const KeyTcb& t = ours[i].tcb;
        EXPECT_EQ(t.frame, k->tcb.frame) << where << " key " << i;
        EXPECT_EQ(t.flags, k->tcb.flags) << where << " key " << i;
        float a[5] = {t.tension, t.continuity, t.bias, t.easeTo, t.easeFrom};
        float b[5] = {k->tcb.tens, k->tcb.cont, k->tcb.bias, k->tcb.ease_to, k->tcb.ease_from};
        // Tolerance 0, since these five numbers are stored in the file and no arithmetic should
        // have touched them.
        EXPECT_TRUE(sameFloats((where + " tcb").c_str(), a, b, 5, 0));
    }
    // The loop has counted the keys of lib3ds, so a shorter list there shows up here and a longer
    // one at the ASSERT above.
    EXPECT_EQ(i, ours.size()) << where << ": we have more keys";
}

// The lib3ds node type picks the member of its data union, so the two nodes must already be known
// to have the same type; pairNodes makes sure of that.
void compareTracks(const std::string& where, const Node3ds& ours, Lib3dsNode* ref) {
    switch (ref->type) {
    case LIB3DS_OBJECT_NODE: {
        Lib3dsObjectData& d = ref->data.object;
        compareTcb(where + " position", ours.positionTrack.keys, d.pos_track.keyL);
        compareTcb(where + " rotation", ours.rotationTrack.keys, d.rot_track.keyL);
        compareTcb(where + " scale", ours.scaleTrack.keys, d.scl_track.keyL);
        compareTcb(where + " hide", ours.hideTrack.keys, d.hide_track.keyL);
        EXPECT_EQ(ours.positionTrack.flags, d.pos_track.flags) << where;
        EXPECT_EQ(ours.rotationTrack.flags, d.rot_track.flags) << where;
        EXPECT_TRUE(sameFloats((where + " pivot").c_str(), ours.pivot, d.pivot, 3, 0));
        break;
    }
    case LIB3DS_CAMERA_NODE:
        compareTcb(where + " position", ours.positionTrack.keys, ref->data.camera.pos_track.keyL);
        compareTcb(where + " fov", ours.fovTrack.keys, ref->data.camera.fov_track.keyL);
        compareTcb(where + " roll", ours.rollTrack.keys, ref->data.camera.roll_track.keyL);
        break;
    case LIB3DS_LIGHT_NODE:
        compareTcb(where + " position", ours.positionTrack.keys, ref->data.light.pos_track.keyL);
        compareTcb(where + " colour", ours.colourTrack.keys, ref->data.light.col_track.keyL);
        compareTcb(where + " hotspot", ours.hotspotTrack.keys, ref->data.light.hotspot_track.keyL);
        compareTcb(where + " falloff", ours.falloffTrack.keys, ref->data.light.falloff_track.keyL);
        compareTcb(where + " roll", ours.rollTrack.keys, ref->data.light.roll_track.keyL);
        break;
    case LIB3DS_AMBIENT_NODE:
        compareTcb(where + " colour", ours.colourTrack.keys, ref->data.ambient.col_track.keyL);
        break;
    // Targets and spots both end here and are read through data.target. For a spot this relies on
    // lib3ds laying out its data like a target's, position first and then the position track.
    default:
        compareTcb(where + " position", ours.positionTrack.keys, ref->data.target.pos_track.keyL);
    }
}

// Walks both node trees side by side: children in the same order, same names and types.
void pairNodes(Scene3ds* ours, const std::vector<int>& list, Lib3dsNode* ref,
               std::vector<std::pair<Node3ds*, Lib3dsNode*>>* pairs) {
    size_t i = 0;
    for (Lib3dsNode* r = ref; r; r = r->next, i++) {
        ASSERT_LT(i, list.size()) << "lib3ds has more nodes beside " << r->name;
        // Our tree holds indices into the scene's nodes, while lib3ds links its nodes by pointer.
        // The pairs keep the addresses of our nodes, so the node container must not be resized
        // while they are in use.
        Node3ds* n = &ours->nodes[list[i]];
        ASSERT_STREQ(n->name, r->name);
        // Compared as plain numbers, so our NodeType values have to stay equal to those of lib3ds.
        ASSERT_EQ((int)n->type, (int)r->type) << r->name;
        EXPECT_EQ(n->id, r->node_id) << r->name;
        EXPECT_EQ(n->parentId, r->parent_id) << r->name;
        pairs->push_back({n, r});
        // A failed ASSERT further down ends only that level of the recursion, and the levels above
        // carry on. The pairs may then be incomplete, which compareEvaluation catches by their
        // count.
        pairNodes(ours, n->children, r->childs, pairs);
    }
    EXPECT_EQ(i, list.size()) << "we have more nodes";
}

// Compares what the file stores outside the keyframer, plus the normals and inverse matrices
// worked out from it. Lists are compared by position, so a reader that finds everything but in
// another order fails too.
void compareStatic(Scene3ds* ours, Lib3dsFile* ref) {
    EXPECT_EQ(ours->frames, ref->frames);
    EXPECT_EQ(ours->segmentFrom, ref->segment_from);
    EXPECT_EQ(ours->segmentTo, ref->segment_to);

    size_t i = 0;
    for (Lib3dsMaterial* m = ref->materials; m; m = m->next, i++) {
        ASSERT_LT(i, ours->materials.size());
        const Material3ds& o = ours->materials[i];
        EXPECT_STREQ(o.name, m->name);
        EXPECT_TRUE(sameFloats(m->name, o.ambient, m->ambient, 3, 0));
        EXPECT_TRUE(sameFloats(m->name, o.diffuse, m->diffuse, 3, 0));
        EXPECT_TRUE(sameFloats(m->name, o.specular, m->specular, 3, 0));
        // EXPECT_FLOAT_EQ allows a few units in the last place, unlike the colours above, which
        // must match exactly.
        EXPECT_FLOAT_EQ(o.shininess, m->shininess) << m->name;
        EXPECT_FLOAT_EQ(o.transparency, m->transparency) << m->name;
        // lib3ds keeps its flags as integers; the cast makes any non-zero value count as true.
        EXPECT_EQ(o.twoSided, (bool)m->two_sided) << m->name;
        EXPECT_EQ(o.useWire, (bool)m->use_wire) << m->name;
        EXPECT_FLOAT_EQ(o.wireSize, m->wire_size) << m->name;
        EXPECT_STREQ(o.textureMap, m->texture1_map.name) << m->name;
    }
    EXPECT_EQ(i, ours->materials.size());

    i = 0;
    for (Lib3dsMesh* m = ref->meshes; m; m = m->next, i++) {
        ASSERT_LT(i, ours->meshes.size());
        const Mesh3ds& o = ours->meshes[i];
        ASSERT_STREQ(o.name, m->name);
        // The counts must agree before the loops start, because the loops run to the count of
        // lib3ds and index our arrays with it. Our points lie flat, three floats to a point, so
        // point p starts at 3 * p; texels take two.
        ASSERT_EQ(o.pointCount(), m->points) << m->name;
        for (size_t p = 0; p < m->points; p++)
            ASSERT_TRUE(sameFloats(m->name, &o.points[3 * p], m->pointL[p].pos, 3, 0));
        ASSERT_EQ(o.texelCount(), m->texels) << m->name;
        for (size_t t = 0; t < m->texels; t++)
            ASSERT_TRUE(sameFloats(m->name, &o.texels[2 * t], m->texelL[t], 2, 0));
        ASSERT_EQ(o.faces.size(), m->faces) << m->name;
        for (size_t f = 0; f < m->faces; f++) {
            const MeshFace& a = o.faces[f];
            const Lib3dsFace& b = m->faceL[f];
            for (int k = 0; k < 3; k++) ASSERT_EQ(a.points[k], b.points[k]) << m->name;
            ASSERT_EQ(a.flags, b.flags) << m->name;
            ASSERT_EQ(a.smoothing, b.smoothing) << m->name << " face " << f;
            ASSERT_STREQ(a.material, b.material) << m->name << " face " << f;
            // Face normals are calculated rather than stored in the file, so this is the one face
            // field that gets a tolerance.
            ASSERT_TRUE(sameFloats("face normal", a.normal, b.normal, 3));
        }
        EXPECT_TRUE(sameFloats("mesh matrix", &o.matrix[0][0], &m->matrix[0][0], 16, 0)) << m->name;

        // What a display list is built from: the corner normals and the inverse frame.
        std::vector<float> normals(9 * o.faces.size() + 3);
        // One vector for each corner, three corners to a face, against nine floats to a face on
        // our side. The pyramid with its 8 faces takes 24 vectors and 72 floats. The spare element
        // keeps both buffers from being empty for a mesh without faces.
        std::vector<Lib3dsVector> refNormals(3 * m->faces + 1);
        calculateNormals(o, reinterpret_cast<float(*)[3]>(normals.data()));
        lib3ds_mesh_calculate_normals(m, refNormals.data());
        for (size_t c = 0; c < 3 * m->faces; c++)
            ASSERT_TRUE(sameFloats("corner normal", &normals[3 * c], refNormals[c], 3))
                << m->name << " corner " << c;
        Matrix3ds inverse;
        Lib3dsMatrix refInverse;
        // Both inversions work in place, so each gets a copy and the mesh matrices stay as they
        // were read.
        std::memcpy(inverse, o.matrix, sizeof inverse);
        lib3ds_matrix_copy(refInverse, m->matrix);
        // The two must also agree on whether the matrix can be inverted at all, not only on the
        // result.
        ASSERT_EQ(invertMatrix(inverse), (bool)lib3ds_matrix_inv(refInverse)) << m->name;
        // Inverting divides by values that may be small and so enlarges rounding differences,
        // hence five times the usual tolerance.
        EXPECT_TRUE(sameFloats("inverse mesh matrix", &inverse[0][0], &refInverse[0][0], 16, 1e-3f))
            << m->name;
    }
    EXPECT_EQ(i, ours->meshes.size());

    i = 0;
    for (Lib3dsCamera* c = ref->cameras; c; c = c->next, i++) {
        ASSERT_LT(i, ours->cameras.size());
        const Camera3ds& o = ours->cameras[i];
        EXPECT_STREQ(o.name, c->name);
        EXPECT_TRUE(sameFloats(c->name, o.position, c->position, 3, 0));
        EXPECT_TRUE(sameFloats(c->name, o.target, c->target, 3, 0));
        EXPECT_FLOAT_EQ(o.roll, c->roll);
        // Much tighter than the default: at a field of view of 45 it leaves 0.000045, where the
        // default would leave 0.009.
        EXPECT_TRUE(near(o.fov, c->fov, 1e-6f)) << c->name;
        EXPECT_FLOAT_EQ(o.nearRange, c->near_range);
        EXPECT_FLOAT_EQ(o.farRange, c->far_range);
    }
    EXPECT_EQ(i, ours->cameras.size());

    i = 0;
    for (Lib3dsLight* l = ref->lights; l; l = l->next, i++) {
        ASSERT_LT(i, ours->lights.size());
        const Light3ds& o = ours->lights[i];
        EXPECT_STREQ(o.name, l->name);
        EXPECT_TRUE(sameFloats(l->name, o.position, l->position, 3, 0));
        EXPECT_TRUE(sameFloats(l->name, o.colour, l->color, 3, 0));
        EXPECT_EQ(o.spotLight, (bool)l->spot_light) << l->name;
        EXPECT_TRUE(sameFloats(l->name, o.spotTarget, l->spot, 3, 0));
        EXPECT_FLOAT_EQ(o.hotspot, l->hot_spot);
        EXPECT_FLOAT_EQ(o.falloff, l->fall_off);
        EXPECT_FLOAT_EQ(o.roll, l->roll);
        EXPECT_EQ(o.off, (bool)l->off) << l->name;
    }
    EXPECT_EQ(i, ours->lights.size());
}

// Frames the comparison evaluates: every frame from a little before the first key of the
// scene to a little after its last (so holding and looping are covered), and fractions.
std::vector<float> framesToTry(Lib3dsFile* ref, int last) {
    std::vector<float> frames;
    // With last at 30 this gives the 40 whole frames from -3 to 36. The fractions come afterwards,
    // so time jumps back from 36 to 0.25, and a result that depended on the frame evaluated before
    // would show.
    for (int f = -3; f <= last + 6; f++) frames.push_back((float)f);
    for (float f :
         {0.25f, 0.5f, 1.75f, 2.5f, 9.125f, 10.5f, last / 2.0f + 0.3f, last - 0.5f, last + 0.5f})
        frames.push_back(f);
    (void)ref;
    return frames;
}

// Works in three stages: pair the nodes, compare their keys, then move both scenes through the
// same frames. Each stage relies on the one before it.
void compareEvaluation(Scene3ds* ours, Lib3dsFile* ref, int lastFrame) {
    std::vector<std::pair<Node3ds*, Lib3dsNode*>> pairs;
    pairNodes(ours, ours->roots, ref->nodes, &pairs);
    // Every node of ours must have been reached from the roots. A node that was read but never
    // hung in the tree would otherwise go unnoticed.
    ASSERT_EQ(pairs.size(), ours->nodes.size());
    for (auto& p : pairs) compareTracks(p.second->name, *p.first, p.second);
    // If the keys already differ, the frames would only repeat the same mistake many times over.
    // HasFailure looks at the whole running test, so it also sees failures raised inside the
    // helpers.
    if (::testing::Test::HasFailure()) return;

    for (float t : framesToTry(ref, lastFrame)) {
        // Both evaluations write their results into the nodes of their own scene, overwriting the
        // last frame's. Both must have run for the same t before any pair is compared.
        lib3ds_file_eval(ref, t);
        evaluateScene(ours, t);
        for (auto& p : pairs) {
            Node3ds* o = p.first;
            Lib3dsNode* r = p.second;
            std::string where = std::string(r->name) + " at frame " + std::to_string(t);
            // Checked for every type of node. For children it also covers the parents, whose
            // movement is part of the matrix.
            ASSERT_TRUE(sameFloats("matrix", &o->matrix[0][0], &r->matrix[0][0], 16)) << where;
            switch (r->type) {
            case LIB3DS_CAMERA_NODE: {
                Lib3dsCameraData& c = r->data.camera;
                ASSERT_TRUE(sameFloats("camera position", o->position, c.pos, 3)) << where;
                ASSERT_TRUE(near(o->roll, c.roll))
                    << where << ": roll " << o->roll << " vs " << c.roll;
                ASSERT_TRUE(near(o->fov, c.fov)) << where << ": fov " << o->fov << " vs " << c.fov;
                // A camera and its target are two nodes with the same name, told apart by type
                // alone. A camera without a target has no view direction to compare, so it skips
                // the matrix.
                Lib3dsNode* target = lib3ds_file_node_by_name(ref, r->name, LIB3DS_TARGET_NODE);
                if (target) {
                    Matrix3ds view;
                    Lib3dsMatrix refView;
                    Node3ds* ourTarget = nodeByName(ours, o->name, NodeType::target);
                    ASSERT_NE(ourTarget, nullptr) << where;
                    // Built from the positions and roll just evaluated, not from the camera
                    // record, so errors in the two position tracks and the roll track meet here.
                    cameraMatrix(view, o->position, ourTarget->position, o->roll);
                    lib3ds_matrix_camera(refView, c.pos, target->data.target.pos, c.roll);
                    ASSERT_TRUE(sameFloats("camera matrix", &view[0][0], &refView[0][0], 16, 1e-3f))
                        << where;
                }
                break;
            }
            case LIB3DS_TARGET_NODE:
                ASSERT_TRUE(sameFloats("target position", o->position, r->data.target.pos, 3))
                    << where;
                break;
            // The rotation is not compared by itself: a quaternion and its negative describe the
            // same turn. The matrix above already covers it.
            case LIB3DS_OBJECT_NODE: {
                Lib3dsObjectData& d = r->data.object;
                ASSERT_TRUE(sameFloats("position", o->position, d.pos, 3)) << where;
                ASSERT_TRUE(sameFloats("scale", o->scale, d.scl, 3)) << where;
                break;
            }
            case LIB3DS_LIGHT_NODE: {
                Lib3dsLightData& d = r->data.light;
                ASSERT_TRUE(sameFloats("light position", o->position, d.pos, 3)) << where;
                ASSERT_TRUE(sameFloats("light colour", o->colour, d.col, 3)) << where;
                ASSERT_TRUE(near(o->hotspot, d.hotspot)) << where;
                ASSERT_TRUE(near(o->falloff, d.falloff)) << where;
                ASSERT_TRUE(near(o->roll, d.roll)) << where;
                break;
            }
            case LIB3DS_SPOT_NODE:
                ASSERT_TRUE(sameFloats("spot position", o->position, r->data.spot.pos, 3)) << where;
                break;
            case LIB3DS_AMBIENT_NODE:
                ASSERT_TRUE(sameFloats("ambient colour", o->colour, r->data.ambient.col, 3))
                    << where;
                break;
            default: break;
            }
        }
    }
}

// Reads the bytes with both and compares everything.
void compareScene(const Bytes& bytes, int lastFrame) {
    ASSERT_FALSE(bytes.empty());
    char reason[160] = "";
    Scene3ds* ours = read3ds(bytes.data(), bytes.size(), reason, sizeof reason);
    ASSERT_NE(ours, nullptr) << reason;
    EXPECT_STREQ(ours->oddity, "") << "a sound file shows no sign of damage";
    // An array and not a pointer to a literal, because mkstemp writes the name it chose over the
    // X's. lib3ds is given a path to load from, so the bytes need a file.
    char path[] = "/tmp/kv-model3ds-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Only the unique name is wanted from mkstemp; writeBytes opens the file again by its path.
    close(fd);
    writeBytes(path, bytes);
    Lib3dsFile* ref = lib3ds_file_load(path);
    // Removed before the result is checked, so a file lib3ds can't load doesn't stay behind in
    // /tmp.
    unlink(path);
    ASSERT_NE(ref, nullptr);
    compareStatic(ours, ref);
    // Skipped once anything has failed in this test, including an earlier call of compareScene. In
    // the helpers an ASSERT returns only as far as here, so both scenes are still freed below.
    if (!::testing::Test::HasFailure()) compareEvaluation(ours, ref, lastFrame);
    lib3ds_file_free(ref);
    free3ds(ours);
}

// ---- generated scenes ----------------------------------------------------------------

const TcbValues plain = {0, 0, 0, 0, 0};
const TcbValues tense = {0.5f, 0, 0, 0, 0};
const TcbValues loose = {-0.7f, 0.4f, -0.3f, 0, 0};
const TcbValues eased = {0, 0, 0, 0.8f, 0.6f};
// All five values are non-zero and differ from each other, so two of them swapped in reading would
// be noticed.
const TcbValues mixed = {0.3f, -0.6f, 0.9f, 0.2f, 0.4f};
// Looping with a smooth join. The scenes also use LIB3DS_REPEAT alone, as the two may treat the
// first and last key differently.
const Lib3dsDword loop = LIB3DS_REPEAT | LIB3DS_SMOOTH;

// Three keys of every interpolation flavour, unevenly spaced.
std::vector<VKey> path(Vec3 base, TcbValues a, TcbValues b, TcbValues c) {
    // The gaps are 7, 3 and 14 frames, since uneven spacing affects the tangents at a key. With a
    // base of 1, 2, 3 the key at frame 7 is 4, 1, 5. The first and last key share their spline
    // values but not their position, so a loop has a jump to deal with.
    return {{0, base, a},
            {7, {base.x + 3, base.y - 1, base.z + 2}, b},
            {10, {base.x - 2, base.y + 4, base.z}, c},
            {24, {base.x + 1, base.y + 1, base.z - 5}, a}};
}

// One row of the table. The name also becomes part of the test's name, so it must be unique and
// use only letters, digits and underscores. lastFrame sets both the length written into the file
// and the range of frames compared.
struct GeneratedScene {
    const char* name;
    int lastFrame;
    std::function<void(SceneBuilder&)> build;
};

// GoogleTest finds this by its name and argument type. Without it a failing test would print the
// raw bytes of the struct.
void PrintTo(const GeneratedScene& s, std::ostream* os) { *os << s.name; }

// Each row becomes a test of its own, and each build function starts with a fresh SceneBuilder.
const GeneratedScene generatedScenes[] = {
    {"hierarchy_with_pivots", 30,
     [](SceneBuilder& s) {
         s.material("red", {1, 0, 0});
         for (const char* name : {"Root", "Arm", "Hand", "Finger", "Zeta", "Alpha"})
             s.square(name, {0, 0, 0}, 1, {"red"});
         Lib3dsNode* root = s.objectNode("Root");
         Lib3dsNode* arm = s.objectNode("Arm", root->node_id);
         Lib3dsNode* hand = s.objectNode("Hand", arm->node_id);
         s.objectNode("Finger", hand->node_id);
         // Zeta is added before Alpha, so the order of siblings is put to the test and not only
         // their presence.
         s.objectNode("Zeta", root->node_id);
         s.objectNode("Alpha", root->node_id);
         // Root moves, Arm turns and Hand scales. Finger gets no keys here, but its matrix has to
         // take up all three from its parents.
         vectorTrack(&root->data.object.pos_track, 0, path({1, 2, 3}, plain, plain, plain));
         rotationTrack(&arm->data.object.rot_track, 0,
                       {{0, {0, 0, 1}, 0, plain},
                        {10, {0, 0, 1}, 1.2f, plain},
                        {20, {1, 0, 0}, 0.7f, plain}});
         vectorTrack(&hand->data.object.scl_track, 0,
                     {{0, {1, 1, 1}, plain}, {15, {2, 0.5f, 1.5f}, plain}});
         // Only the three upper nodes get a pivot. It belongs to its own node, so if it leaked
         // into the children, the matrices of Finger, Zeta and Alpha would be off.
         for (Lib3dsNode* n : {root, arm, hand}) {
             n->data.object.pivot[0] = 0.5f;
             n->data.object.pivot[1] = -1;
             n->data.object.pivot[2] = 2;
         }
         s.camera("Camera01", {0, -10, 0}, {0, 0, 0});
     }},
    {"tension_continuity_bias", 30,
     [](SceneBuilder& s) {
         s.square("Box", {0, 0, 0}, 1, {});
         Lib3dsNode* box = s.objectNode("Box");
         vectorTrack(&box->data.object.pos_track, 0, path({0, 0, 0}, tense, loose, mixed));
         // From a base of 1, 1, 1 the scale passes through 4, 0, 3 and -1, 5, 1 to 2, 2, -4, so
         // flattened and mirrored boxes are covered as well.
         vectorTrack(&box->data.object.scl_track, 0, path({1, 1, 1}, mixed, tense, loose));
         rotationTrack(&box->data.object.rot_track, 0,
                       {{0, {0, 1, 0}, 0.3f, mixed},
                        {6, {0, 1, 1}, 0.9f, tense},
                        {13, {1, 0, 0}, -1.1f, loose},
                        {24, {0, 0, 1}, 2.0f, plain}});
         s.camera("Camera01", {0, -10, 0}, {0, 0, 0});
     }},
    {"ease_values", 30,
     [](SceneBuilder& s) {
         s.square("Box", {0, 0, 0}, 1, {});
         Lib3dsNode* box = s.objectNode("Box");
         // Easing changes the pace between two keys and not the keys themselves, so only the
         // frames between them tell. Leaving one eased key and arriving at the next adds up to
         // 1.4, more than the whole span, so the two stretches can't both have their full length.
         vectorTrack(&box->data.object.pos_track, 0, path({0, 0, 0}, eased, eased, mixed));
         rotationTrack(&box->data.object.rot_track, 0,
                       {{0, {0, 1, 0}, 0.3f, eased},
                        {12, {0, 1, 1}, 0.9f, eased},
                        {24, {1, 0, 0}, 0.5f, eased}});
         s.camera("Camera01", {0, -10, 0}, {0, 0, 0});
     }},
    {"looping_tracks", 80,
     [](SceneBuilder& s) {
         s.square("Smooth", {0, 0, 0}, 1, {});
         s.square("Repeat", {0, 0, 0}, 1, {});
         s.square("Late", {0, 0, 0}, 1, {});
         Lib3dsNode* smooth = s.objectNode("Smooth");
         Lib3dsNode* repeat = s.objectNode("Repeat");
         Lib3dsNode* late = s.objectNode("Late");
         // The keys end at frame 24 and the scene is compared beyond frame 80, so the track goes
         // round three times and into a fourth.
         vectorTrack(&smooth->data.object.pos_track, loop, path({0, 0, 0}, tense, loose, plain));
         rotationTrack(&smooth->data.object.rot_track, loop,
                       {{0, {0, 0, 1}, 0.4f, plain},
                        {9, {0, 1, 0}, 1.0f, loose},
                        {24, {1, 1, 0}, 0.8f, tense}});
         vectorTrack(&repeat->data.object.pos_track, LIB3DS_REPEAT,
                     path({2, 0, 0}, plain, mixed, plain));
         rotationTrack(&repeat->data.object.rot_track, LIB3DS_REPEAT,
                       {{0, {0, 0, 1}, 0.4f, plain}, {12, {0, 1, 0}, 1.0f, plain}});
         // Keys that start late: before them a looping track holds its first key.
         vectorTrack(&late->data.object.pos_track, LIB3DS_REPEAT,
                     {{5, {0, 0, 0}, plain}, {9, {1, 2, 3}, plain}, {17, {-1, 0, 4}, plain}});
         // Two keys are the fewest that can loop. The round is only four frames long, from 5 to 9,
         // so it is repeated about twenty times.
         vectorTrack(&late->data.object.scl_track, loop,
                     {{5, {1, 1, 1}, plain}, {9, {2, 2, 2}, plain}});
         s.camera("Camera01", {0, -10, 0}, {0, 0, 0});
     }},
    {"single_and_late_keys", 30,
     [](SceneBuilder& s) {
         s.square("Single", {0, 0, 0}, 1, {});
         s.square("Late", {0, 0, 0}, 1, {});
         Lib3dsNode* single = s.objectNode("Single");
         // A single key gives no span to interpolate over, so its value has to serve for the
         // frames before 4 as well as those after.
         vectorTrack(&single->data.object.pos_track, 0, {{4, {1, 2, 3}, tense}});
         // The axis is about 3.74 long and not a unit vector, so both readers must treat its
         // length alike.
         rotationTrack(&single->data.object.rot_track, 0, {{4, {1, 2, 3}, 0.6f, plain}});
         vectorTrack(&single->data.object.scl_track, 0, {{4, {2, 3, 4}, plain}});
         // Keys from frame 8 on: before them (no looping) 3D Studio's readers hold the last.
         Lib3dsNode* late = s.objectNode("Late");
         vectorTrack(&late->data.object.pos_track, 0,
                     {{8, {1, 0, 0}, plain}, {20, {0, 5, 0}, plain}});
         // A rotation key in a 3DS file is a turn from the key before it. These two look the same,
         // yet the node turns from 0.5 to 1.0 between frames 8 and 20.
         rotationTrack(&late->data.object.rot_track, 0,
                       {{8, {0, 0, 1}, 0.5f, plain}, {20, {0, 0, 1}, 0.5f, plain}});
         s.camera("Camera01", {0, -10, 0}, {0, 0, 0});
     }},
    {"big_turns", 40,
     [](SceneBuilder& s) {
         s.square("Spinner", {0, 0, 0}, 1, {});
         Lib3dsNode* spinner = s.objectNode("Spinner");
         // Collects the awkward turns: 7.0 and 6.5 are more than a full circle (about 6.283),
         // 3.1415 is almost exactly half of one, where either way round is equally short, -3.0
         // goes backwards, and the key at frame 30 has an axis of no length.
         rotationTrack(&spinner->data.object.rot_track, 0,
                       {{0, {0, 0, 1}, 0, plain},
                        {10, {0, 0, 1}, 7.0f, plain},
                        {20, {0, 0, 1}, 3.1415f, plain},
                        {25, {0, 1, 0}, -3.0f, plain},
                        {30, {0, 0, 0}, 1.0f, plain},
                        {38, {1, 1, 1}, 6.5f, mixed}});
         s.camera("Camera01", {0, -10, 0}, {0, 0, 0});
     }},
    {"cameras_fov_roll_targets", 60,
     [](SceneBuilder& s) {
         s.camera("Camera01", {0, -10, 0}, {0, 0, 0});
         s.camera("Camera02", {5, 5, 5}, {0, 0, 0});
         // Looking along z leaves no sideways direction for a camera matrix that takes z as up, so
         // this case needs handling of its own.
         s.camera("Down", {0, 0, 10}, {0, 0, 0});  // straight down the z axis
         Lib3dsNode* cam = lib3ds_file_node_by_name(s.file, "Camera02", LIB3DS_CAMERA_NODE);
         vectorTrack(&cam->data.camera.pos_track, 0, path({5, 5, 5}, mixed, tense, loose));
         floatTrack(&cam->data.camera.fov_track, 0,
                    {{0, 45, plain}, {10, 80, tense}, {30, 30, loose}, {50, 60, plain}});
         // Repeats every 24 frames while the field of view runs once over 50, so the tracks of one
         // node must each keep their own time.
         floatTrack(&cam->data.camera.roll_track, LIB3DS_REPEAT,
                    {{0, 0, plain}, {12, 0.8f, mixed}, {24, -0.4f, plain}});
         Lib3dsNode* target = lib3ds_file_node_by_name(s.file, "Camera02", LIB3DS_TARGET_NODE);
         // The target loops on its own while the camera's position does not, so the view direction
         // changes from both ends.
         vectorTrack(&target->data.target.pos_track, loop, path({0, 0, 0}, loose, plain, tense));
     }},
    {"lights_and_ambient", 40,
     [](SceneBuilder& s) {
         s.light("Omni", {1, 2, 3}, {1, 0.5f, 0.25f});
         s.light("Spot", {4, 5, 6}, {0.2f, 0.4f, 0.6f}, true, {0, 1, 0});
         s.camera("Camera01", {0, -10, 0}, {0, 0, 0});
         Lib3dsNode* omni = lib3ds_node_new_light();
         std::strcpy(omni->name, "Omni");
         // Parents are found by id, so ids must be unique in the scene, and the spot's parent_id
         // below has to match this 40.
         omni->node_id = 40;
         omni->parent_id = LIB3DS_NO_PARENT;
         vectorTrack(&omni->data.light.pos_track, 0, path({1, 2, 3}, plain, tense, plain));
         vectorTrack(&omni->data.light.col_track, 0,
                     {{0, {1, 0, 0}, plain}, {20, {0, 1, 0.5f}, loose}});
         floatTrack(&omni->data.light.hotspot_track, 0, {{0, 20, plain}, {30, 40, plain}});
         floatTrack(&omni->data.light.falloff_track, 0, {{0, 30, plain}, {30, 50, mixed}});
         floatTrack(&omni->data.light.roll_track, 0, {{0, 0, plain}, {10, 1, plain}});
         // From here on the node belongs to the file, which frees it together with the rest.
         lib3ds_file_insert_node(s.file, omni);
         Lib3dsNode* spot = lib3ds_node_new_spot();
         std::strcpy(spot->name, "Spot");
         spot->node_id = 41;
         spot->parent_id = 40;  // follows the light
         vectorTrack(&spot->data.spot.pos_track, 0, path({0, 1, 0}, tense, plain, plain));
         lib3ds_file_insert_node(s.file, spot);
         Lib3dsNode* ambient = lib3ds_node_new_ambient();
         std::strcpy(ambient->name, "$AMBIENT$");
         ambient->node_id = 42;
         ambient->parent_id = LIB3DS_NO_PARENT;
         vectorTrack(&ambient->data.ambient.col_track, 0,
                     {{0, {0.1f, 0.1f, 0.1f}, plain}, {25, {0.3f, 0.2f, 0.1f}, plain}});
         lib3ds_file_insert_node(s.file, ambient);
     }},
    // lib3ds writes hide keys but no morph track (the morph keys are tested on their own).
    {"hide_keys", 30,
     [](SceneBuilder& s) {
         s.square("Shape", {0, 0, 0}, 1, {});
         Lib3dsNode* shape = s.objectNode("Shape");
         // A hide key carries no value, only its frame and spline data, so compareTcb sees all
         // there is of it.
         for (int frame : {3, 9, 14}) {
             Lib3dsBoolKey* key = lib3ds_bool_key_new();
             setTcb(&key->tcb, frame, frame == 9 ? mixed : plain);
             lib3ds_bool_track_insert(&shape->data.object.hide_track, key);
         }
         s.camera("Camera01", {0, -10, 0}, {0, 0, 0});
     }},
    {"smoothing_groups_and_mesh_frames", 5,
     [](SceneBuilder& s) {
         // The texture name mixes upper and lower case, and it must come back exactly as stored.
         s.material("stone", {0.5f, 0.4f, 0.3f}, 0.25f, "Stone.JPG");
         s.material("wire", {1, 1, 1}, 0, "", true);
         // A pyramid over a square: four sides sharing the apex, groups overlapping.
         Lib3dsMesh* mesh = lib3ds_mesh_new("Pyramid");
         lib3ds_mesh_new_point_list(mesh, 6);
         const float points[6][3] = {{0, 0, 2}, {-1, -1, 0}, {1, -1, 0},
                                     {1, 1, 0}, {-1, 1, 0},  {0, 0, -1.5f}};
         for (int i = 0; i < 6; i++) std::memcpy(mesh->pointL[i].pos, points[i], sizeof points[i]);
         const Lib3dsWord faces[8][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1},
                                         {5, 2, 1}, {5, 3, 2}, {5, 4, 3}, {5, 1, 4}};
         // Each number is a set of bits, and two faces share a group if they have a bit in common.
         // Face 3 with 3 goes with faces 0 and 1 (1) and with face 2 (2), although those don't go
         // with each other. Face 6 links 4 and 8 in the same way. Face 5 with 0 is in no group.
         const Lib3dsDword groups[8] = {1, 1, 2, 3, 4, 0, 4 | 8, 8};
         lib3ds_mesh_new_face_list(mesh, 8);
         for (int f = 0; f < 8; f++) {
             std::memcpy(mesh->faceL[f].points, faces[f], sizeof faces[f]);
             mesh->faceL[f].smoothing = groups[f];
             // The first five faces get one material and the last three the other, so the material
             // must be right for each face and not just for the mesh.
             std::strcpy(mesh->faceL[f].material, f < 5 ? "stone" : "wire");
         }
         lib3ds_matrix_identity(mesh->matrix);
         // Turned and then moved, the frame is far from the identity. With an identity matrix the
         // check of the inverse would pass almost by itself.
         lib3ds_matrix_rotate_z(mesh->matrix, 0.6f);
         lib3ds_matrix_translate_xyz(mesh->matrix, 3, -2, 1);
         lib3ds_file_insert_mesh(s.file, mesh);
         s.objectNode("Pyramid");
         // A mirrored mesh frame: its points are kept as stored.
         Lib3dsMesh* mirrored = s.square("Mirror", {1, 0, 0}, 2, {"stone", "stone"});
         mirrored->matrix[0][0] = -1;
         mirrored->matrix[3][1] = 4;
         s.objectNode("Mirror");
         s.camera("Camera01", {0, -10, 0}, {0, 0, 0});
     }},
    {"no_keyframer", 3,
     [](SceneBuilder& s) {
         // Added as b and then a, while the mesh below names a first, so the order of the material
         // list is tested apart from the order of use.
         s.material("b", {0, 0, 1});
         s.material("a", {0, 1, 0});
         s.square("Lonely", {0, 0, 0}, 1, {"a", "b"});
     }},
};

// Has no setup of its own; it only ties the test to its parameter type.
class GeneratedSceneTest : public ::testing::TestWithParam<GeneratedScene> {};

// The same scene with its keyframer nodes in reverse order: every child before its parent,
// which both must hang under the parent once it comes.
Bytes childrenFirst(const Bytes& bytes) {
    size_t keyframer = findChunk(bytes, 0xB000);
    // Without a keyframer there is nothing to reorder, and the caller gets the same bytes back.
    if (keyframer == std::string::npos) return bytes;
    // A chunk starts with a two-byte id and a four-byte length, lowest byte first, and the length
    // includes these six bytes. 34 12 00 00 is 0x1234, or 4660. The top byte is widened before the
    // shift so that a value from 0x80 up doesn't overflow an int.
    size_t end = keyframer + (bytes[keyframer + 2] | bytes[keyframer + 3] << 8 |
                              bytes[keyframer + 4] << 16 | (size_t)bytes[keyframer + 5] << 24);
    // The output begins with everything up to and including the keyframer's own header. That
    // header stays valid, since reordering its children doesn't change their total length.
    Bytes others, nodes, out(bytes.begin(), bytes.begin() + (long)keyframer + 6);
    // Steps from chunk to chunk by their stored lengths, so it needs well-formed input in which
    // each length is at least the six bytes of the header.
    for (size_t at = keyframer + 6; at < end;) {
        uint16_t id = (uint16_t)(bytes[at] | bytes[at + 1] << 8);
        size_t length =
            bytes[at + 2] | bytes[at + 3] << 8 | bytes[at + 4] << 16 | (size_t)bytes[at + 5] << 24;
        Bytes chunk(bytes.begin() + (long)at, bytes.begin() + (long)(at + length));
        // Putting each node in front of those already collected reverses them, so A, B, C becomes
        // C, B, A. Each chunk moves whole, with its tracks inside. Other chunks keep their order.
        if (id >= 0xB001 && id <= 0xB007) nodes.insert(nodes.begin(), chunk.begin(), chunk.end());
        else others.insert(others.end(), chunk.begin(), chunk.end());
        at += length;
    }
    // The keyframer's other chunks go ahead of the nodes; only the nodes change their order among
    // themselves.
    out.insert(out.end(), others.begin(), others.end());
    out.insert(out.end(), nodes.begin(), nodes.end());
    out.insert(out.end(), bytes.begin() + (long)end, bytes.end());
    return out;
}

TEST_P(GeneratedSceneTest, ReadsAndMovesAsLib3dsDoes) {
    SceneBuilder scene;
    GetParam().build(scene);
    // Set after the build and before the bytes are written, so the file carries the length. The
    // scene without a keyframer keeps the values its file started with.
    if (std::string(GetParam().name) != "no_keyframer") {
        scene.file->frames = GetParam().lastFrame;
        scene.file->segment_to = GetParam().lastFrame;
    }
    Bytes bytes = scene.bytes();
    {
        // The braces end this trace before the second comparison, so a failure there isn't
        // reported under both headings.
        SCOPED_TRACE("as written");
        compareScene(bytes, GetParam().lastFrame);
    }
    SCOPED_TRACE("children before their parents");
    Bytes reversed = childrenFirst(bytes);
    if (std::string(GetParam().name) != "no_keyframer") {
        // Makes sure the reversal changed something; otherwise the second comparison would only
        // repeat the first.
        EXPECT_NE(reversed, bytes);
    }
    compareScene(reversed, GetParam().lastFrame);
}

INSTANTIATE_TEST_SUITE_P(Table, GeneratedSceneTest, ::testing::ValuesIn(generatedScenes),
                         [](const ::testing::TestParamInfo<GeneratedScene>& p) {
                             return std::string(p.param.name);
                         });

// ---- the show's own scenes -----------------------------------------------------------

#ifdef MAKESCENES
// The generator writes both scenes into a folder of this process's own: ctest runs each
// test in a process of its own, side by side.
Bytes showScene(const char* name) {
    // The process id keeps parallel runs apart. Tests within one process can share the name,
    // because each call removes the folder before it returns.
    std::string dir = ::testing::TempDir() + "model3ds_show_scenes_" + std::to_string(getpid());
    // MAKESCENES is a string literal holding the generator's path and is joined to its neighbours
    // by the compiler. The single quotes allow for spaces in either path.
    std::string cmd = "mkdir -p '" + dir + "' && '" MAKESCENES "' '" + dir + "' > /dev/null";
    Bytes bytes;
    // If the generator fails, the bytes stay empty and the test reports it. The folder is removed
    // either way.
    if (std::system(cmd.c_str()) == 0) bytes = readBytes(dir + "/" + name);
    std::system(("rm -rf '" + dir + "'").c_str());
    return bytes;
}

class ShowSceneTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ShowSceneTest, ReadsAndMovesAsLib3dsDoes) {
    Bytes bytes = showScene(GetParam());
    ASSERT_FALSE(bytes.empty()) << "makescenes made no " << GetParam();
    char reason[160] = "";
    Scene3ds* scene = read3ds(bytes.data(), bytes.size(), reason, sizeof reason);
    ASSERT_NE(scene, nullptr) << reason;
    // This first reading serves only to learn the scene's length; compareScene then reads the same
    // bytes again for itself.
    int frames = scene->frames;
    free3ds(scene);
    compareScene(bytes, frames);
}

INSTANTIATE_TEST_SUITE_P(Show, ShowSceneTest, ::testing::Values("zu_p.3ds", "koryt1.3ds"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                             std::string name = p.param;
                             // A test name can't contain a dot, so the extension is cut off and
                             // zu_p.3ds becomes zu_p.
                             return name.substr(0, name.find('.'));
                         });
#endif

}  // namespace
