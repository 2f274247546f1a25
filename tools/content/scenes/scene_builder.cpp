/*
 * Turns simple shapes into indexed triangles and fills a lib3ds file with them, along with
 * materials, lights, cameras and keyframes. The shape methods all end in point and tri, which
 * append to the vectors of a MeshData; SceneBuilder::object then copies those vectors into a
 * lib3ds mesh and gives it an animated node. Every node passes through newNode, which hands out
 * the ids that link children to parents, so a parent has to be added before its children. Whatever
 * is inserted belongs to the one lib3ds file, which save writes and the destructor frees. Failed
 * allocations and broken limits throw, while a failed write is reported by save's return value.
 */
#include "scene_builder.h"

#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/matrix.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace scenegen {

static const float kTwoPi = 6.28318530718f;

static float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
static float length(Vec3 a) { return std::sqrt(dot(a, a)); }

// lib3ds keeps names in 64-byte arrays; longer names would be cut silently.
static void copyName(char (&dst)[64], const std::string& src) {
    // The test is >= because the terminating zero needs a byte too: 63 characters is the longest
    // name that fits.
    if (src.size() >= sizeof dst) throw std::runtime_error("name too long for .3ds: " + src);
    std::memcpy(dst, src.c_str(), src.size() + 1);
}

static void copyVec(float* dst, Vec3 v) {
    dst[0] = v.x;
    dst[1] = v.y;
    dst[2] = v.z;
}

Vec3 Place::apply(Vec3 p) const {
    float c = std::cos(turn), s = std::sin(turn);
    return {at.x + c * p.x - s * p.y, at.y + s * p.x + c * p.y, at.z + p.z};
}

// ---- MeshData ----------------------------------------------------------------

uint16_t MeshData::point(Vec3 p, float u, float v) {
    // Faces index points with 16 bits. Stopping at 65535 points keeps both the highest index,
    // 65534, and the count itself within uint16_t.
    if (pos_.size() >= 65535) throw std::runtime_error("too many points in mesh " + name_);
    pos_.push_back(p);
    uv_.push_back(u);
    uv_.push_back(v);
    return static_cast<uint16_t>(pos_.size() - 1);
}

void MeshData::tri(uint16_t a, uint16_t b, uint16_t c, const std::string& material,
                   uint32_t smoothing) {
    faces_.push_back({a, b, c, material, smoothing});
}

// Adds four points of its own, so neighbouring quads share none and each starts its texture afresh
// at p0. The texture axes come from p0, p1 and p3 alone; p2 is merely projected onto them, so the
// four points should lie in one plane. tile must not be zero.
void MeshData::quad(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, const std::string& material, float tile,
                    uint32_t smoothing) {
    // Texture axes: u along p0-p1, v across it in the quad's plane, so
    // trapezoids (roof bands) keep an undistorted texture.
    Vec3 e1 = p1 - p0;
    float l1 = length(e1);
    // A zero-length edge would divide by zero, so a fixed axis stands in for it; the same goes for
    // vn below.
    Vec3 un = l1 > 0 ? e1 * (1 / l1) : Vec3{1, 0, 0};
    Vec3 e2 = p3 - p0;
    // Removing the part of e2 that runs along un leaves the true height of the quad. For a roof
    // band with p3 - p0 = (90, 90, 36) and u along x, that leaves (0, 90, 36), length 96.9; at
    // tile 120, p3 gets u = 0.75 and v = 0.81.
    e2 = e2 - un * dot(e2, un);
    float l2 = length(e2);
    Vec3 vn = l2 > 0 ? e2 * (1 / l2) : Vec3{0, 0, 1};
    auto add = [&](Vec3 p) {
        Vec3 d = p - p0;
        return point(p, dot(d, un) / tile, dot(d, vn) / tile);
    };
    uint16_t a = add(p0), b = add(p1), c = add(p2), d = add(p3);
    tri(a, b, c, material, smoothing);
    tri(a, c, d, material, smoothing);
}

void MeshData::box(Vec3 lo, Vec3 hi, const std::string& material, float tile, const Place& place,
                   bool inward, unsigned skip) {
    // Corners are placed before the quads are made, so skip bits name the sides as they were
    // before the turn.
    auto P = [&](float x, float y, float z) { return place.apply({x, y, z}); };
    struct Side {
        Vec3 a, b, c, d;
    };
    // The order of the sides is the order of the skip bits: side i is left out by bit 1 << i. Each
    // is listed counter-clockwise seen from outside.
    const Side sides[6] = {
        {P(lo.x, hi.y, lo.z), P(lo.x, lo.y, lo.z), P(lo.x, lo.y, hi.z), P(lo.x, hi.y, hi.z)},
        {P(hi.x, lo.y, lo.z), P(hi.x, hi.y, lo.z), P(hi.x, hi.y, hi.z), P(hi.x, lo.y, hi.z)},
        {P(lo.x, lo.y, lo.z), P(hi.x, lo.y, lo.z), P(hi.x, lo.y, hi.z), P(lo.x, lo.y, hi.z)},
        {P(hi.x, hi.y, lo.z), P(lo.x, hi.y, lo.z), P(lo.x, hi.y, hi.z), P(hi.x, hi.y, hi.z)},
        {P(lo.x, hi.y, lo.z), P(hi.x, hi.y, lo.z), P(hi.x, lo.y, lo.z), P(lo.x, lo.y, lo.z)},
        {P(lo.x, lo.y, hi.z), P(hi.x, lo.y, hi.z), P(hi.x, hi.y, hi.z), P(lo.x, hi.y, hi.z)},
    };
    for (int i = 0; i < 6; ++i) {
        if (skip & (1u << i)) continue;
        const Side& s = sides[i];
        // Walking the corners backwards flips the visible side. It also makes a-d the first edge,
        // so on the four upright sides u runs up the wall and v along it.
        if (inward) quad(s.a, s.d, s.c, s.b, material, tile);
        else quad(s.a, s.b, s.c, s.d, material, tile);
    }
}

void MeshData::prism(Vec3 base, float r0, float r1, float height, int sides,
                     const std::string& material, float tile, bool topCap) {
    // Circumference at the mean radius, so a tapered prism has the same u at the top and bottom of
    // each edge. Radii 22 and 20 give about 131.9 units.
    float around = kTwoPi * 0.5f * (r0 + r1);
    uint16_t first = 0;
    // One column more than there are sides: the last repeats the position of the first but carries
    // the full u. Sharing column 0 instead would squeeze the whole texture backwards into the last
    // side.
    for (int i = 0; i <= sides; ++i) {
        float a = kTwoPi * i / sides;
        float c = std::cos(a), s = std::sin(a);
        float u = around * i / sides / tile;
        uint16_t b = point({base.x + r0 * c, base.y + r0 * s, base.z}, u, 0);
        point({base.x + r1 * c, base.y + r1 * s, base.z + height}, u, height / tile);
        if (i == 0) first = b;
    }
    for (int i = 0; i < sides; ++i) {
        // Columns are stored as bottom, top pairs, so side i uses the four points from first + 2 *
        // i. Adding any point inside the loop above would break this indexing.
        uint16_t b0 = first + 2 * i, t0 = b0 + 1, b1 = b0 + 2, t1 = b0 + 3;
        tri(b0, b1, t1, material, 1);
        tri(b0, t1, t0, material, 1);
    }
    // The cap has its own points and smoothing 0, which keeps a hard edge against the sides in
    // group 1. Its texture is one circle fitted into the image, whatever tile is.
    if (topCap) {
        float z = base.z + height;
        uint16_t centre = point({base.x, base.y, z}, 0.5f, 0.5f);
        for (int i = 0; i < sides; ++i) {
            float a0 = kTwoPi * i / sides, a1 = kTwoPi * (i + 1) / sides;
            uint16_t p = point({base.x + r1 * std::cos(a0), base.y + r1 * std::sin(a0), z},
                               0.5f + 0.5f * std::cos(a0), 0.5f + 0.5f * std::sin(a0));
            uint16_t q = point({base.x + r1 * std::cos(a1), base.y + r1 * std::sin(a1), z},
                               0.5f + 0.5f * std::cos(a1), 0.5f + 0.5f * std::sin(a1));
            tri(centre, p, q, material, 0);
        }
    }
}

// inset must stay below half the shorter side, or the top rectangle turns inside out. With inset
// 200 and heights 440 to 560, the bands meet at inset 90 and height 476: a rise of 0.4 per unit,
// then 0.76.
void MeshData::hipRoof(float x0, float y0, float x1, float y1, float z0, float z1, float inset,
                       const std::string& material, float tile) {
    // Concave profile: a shallow band at the eaves, then a steep one.
    const float insets[3] = {0, inset * 0.45f, inset};
    const float heights[3] = {z0, z0 + (z1 - z0) * 0.3f, z1};
    for (int band = 0; band < 2; ++band) {
        float a = insets[band], b = insets[band + 1];
        float za = heights[band], zb = heights[band + 1];
        Vec3 ra[4] = {
            {x0 + a, y0 + a, za}, {x1 - a, y0 + a, za}, {x1 - a, y1 - a, za}, {x0 + a, y1 - a, za}};
        Vec3 rb[4] = {
            {x0 + b, y0 + b, zb}, {x1 - b, y0 + b, zb}, {x1 - b, y1 - b, zb}, {x0 + b, y1 - b, zb}};
        for (int i = 0; i < 4; ++i) {
            int j = (i + 1) % 4;
            quad(ra[i], ra[j], rb[j], rb[i], material, tile);
        }
    }
    // Ridge slab on top and the soffit underneath (seen when flying low).
    quad({x0 + inset, y0 + inset, z1}, {x1 - inset, y0 + inset, z1}, {x1 - inset, y1 - inset, z1},
         {x0 + inset, y1 - inset, z1}, material, tile);
    // Listed the other way round from the ridge slab, so that it faces down.
    quad({x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}, {x0, y0, z0}, material, tile);
}

// The order centre, p, q makes the face look towards -y. Every triangle brings its own two rim
// points, so a disc costs 1 + 2 * sides points: 65 for 32 sides.
void MeshData::disc(Vec3 centre, float radius, int sides, const std::string& material) {
    uint16_t c = point(centre, 0.5f, 0.5f);
    for (int i = 0; i < sides; ++i) {
        float a0 = kTwoPi * i / sides, a1 = kTwoPi * (i + 1) / sides;
        float c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
        uint16_t p =
            point(centre + Vec3{radius * c0, 0, radius * s0}, 0.5f + 0.5f * c0, 0.5f + 0.5f * s0);
        uint16_t q =
            point(centre + Vec3{radius * c1, 0, radius * s1}, 0.5f + 0.5f * c1, 0.5f + 0.5f * s1);
        tri(c, p, q, material, 0);
    }
}

// ---- SceneBuilder ------------------------------------------------------------

SceneBuilder::SceneBuilder(int frames) : file_(lib3ds_file_new()) {
    if (!file_) throw std::runtime_error("lib3ds_file_new failed");
    file_->frames = frames;
    file_->segment_from = 0;
    file_->segment_to = frames;
    file_->current_frame = 0;
    file_->master_scale = 1;
    file_->ambient[0] = file_->ambient[1] = file_->ambient[2] = 0.1f;
}

// Frees the inserted meshes and nodes as well, so node pointers returned by object must not
// outlive the builder.
SceneBuilder::~SceneBuilder() { lib3ds_file_free(file_); }

void SceneBuilder::material(const std::string& name, const std::string& texture, Vec3 diffuse,
                            float transparency, bool twoSided) {
    Lib3dsMaterial* m = lib3ds_material_new();
    if (!m) throw std::runtime_error("lib3ds_material_new failed");
    copyName(m->name, name);
    float rgb[3] = {diffuse.x, diffuse.y, diffuse.z};
    for (int i = 0; i < 3; ++i) {
        m->ambient[i] = rgb[i] * 0.25f;
        m->diffuse[i] = rgb[i];
        m->specular[i] = 0.3f;
    }
    m->ambient[3] = m->diffuse[3] = m->specular[3] = 1;
    m->shininess = 0.25f;
    m->shin_strength = 0.2f;
    m->transparency = transparency;
    m->two_sided = twoSided;
    m->shading = LIB3DS_PHONG;
    copyName(m->texture1_map.name, texture);
    m->texture1_map.percent = 1;
    m->texture1_map.scale[0] = m->texture1_map.scale[1] = 1;
    lib3ds_file_insert_material(file_, m);
}

// Takes the fresh result of a lib3ds_node_new_ call, so the null check for all node kinds sits
// here. The parent's id is copied at once, which is why the parent must already be numbered.
Lib3dsNode* SceneBuilder::newNode(Lib3dsNode* node, const std::string& name, Lib3dsNode* parent) {
    if (!node) throw std::runtime_error("lib3ds_node_new failed");
    copyName(node->name, name);
    node->node_id = nextId_++;
    node->parent_id = parent ? parent->node_id : LIB3DS_NO_PARENT;
    lib3ds_file_insert_node(file_, node);
    return node;
}

// Exact comparison is intended: a hold is written by repeating the same value, and a merely close
// value counts as movement.
static bool same(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
static bool same(float a, float b) { return a == b; }

static void setValue(Lib3dsLin3Key* k, Vec3 v) { copyVec(k->value, v); }
static void setValue(Lib3dsLin1Key* k, float v) { k->value = v; }

// Keys go into a track in order. Full tension (a zero tangent) on a key that
// equals a neighbour, so that a held position really holds instead of
// drifting along the spline.
template <class Track, class LibKey, class Key>
static void insertKeys(Track& track, const std::vector<Key>& keys, LibKey* (*make)(),
                       void (*insert)(Track*, LibKey*)) {
    for (size_t i = 0; i < keys.size(); ++i) {
        LibKey* k = make();
        if (!k) throw std::runtime_error("lib3ds key allocation failed");
        k->tcb.frame = keys[i].frame;
        // Both ends of a hold are caught by looking at either neighbour. Camera02's positions at
        // frames 0 and 1150 are equal, as are those at 1290 and 1520, so all four keys get full
        // tension, and the move between them also eases in and out.
        bool hold = (i > 0 && same(keys[i - 1].value, keys[i].value)) ||
                    (i + 1 < keys.size() && same(keys[i + 1].value, keys[i].value));
        if (hold) {
            k->tcb.flags |= LIB3DS_USE_TENSION;
            k->tcb.tens = 1;
        }
        setValue(k, keys[i].value);
        insert(&track, k);
    }
}

static void insertLin3(Lib3dsLin3Track& track, const std::vector<Key3>& keys) {
    insertKeys(track, keys, lib3ds_lin3_key_new, lib3ds_lin3_track_insert);
}

static void insertLin1(Lib3dsLin1Track& track, const std::vector<Key1>& keys) {
    insertKeys(track, keys, lib3ds_lin1_key_new, lib3ds_lin1_track_insert);
}

Lib3dsNode* SceneBuilder::object(const MeshData& data, Vec3 origin, Lib3dsNode* parent,
                                 std::vector<Key3> path, Vec3 axis, std::vector<SpinKey> spin) {
    Lib3dsMesh* mesh = lib3ds_mesh_new(data.name().c_str());
    if (!mesh) throw std::runtime_error("lib3ds_mesh_new failed");
    size_t n = data.pos_.size();
    if (!lib3ds_mesh_new_point_list(mesh, n) || !lib3ds_mesh_new_texel_list(mesh, n) ||
        !lib3ds_mesh_new_face_list(mesh, data.faces_.size()))
        throw std::runtime_error("lib3ds mesh allocation failed");
    // Starting from the first point rather than zero keeps the box tight for a mesh far from the
    // scene's origin.
    Vec3 lo = data.pos_.empty() ? Vec3{} : data.pos_[0], hi = lo;
    for (size_t i = 0; i < n; ++i) {
        Vec3 p = data.pos_[i];
        copyVec(mesh->pointL[i].pos, p);
        mesh->texelL[i][0] = data.uv_[2 * i];
        mesh->texelL[i][1] = data.uv_[2 * i + 1];
        lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
        hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
    }
    for (size_t i = 0; i < data.faces_.size(); ++i) {
        const MeshData::Face& f = data.faces_[i];
        Lib3dsFace& out = mesh->faceL[i];
        copyName(out.material, f.material);
        out.points[0] = f.a;
        out.points[1] = f.b;
        out.points[2] = f.c;
        out.flags = LIB3DS_FACE_FLAG_VIS_AB | LIB3DS_FACE_FLAG_VIS_BC | LIB3DS_FACE_FLAG_VIS_AC;
        out.smoothing = f.smoothing;
    }
    lib3ds_matrix_identity(mesh->matrix);
    // The points stay in scene coordinates; the matrix only tells where the pivot lies among them.
    copyVec(mesh->matrix[3], origin);
    lib3ds_file_insert_mesh(file_, mesh);
    triangles_ += data.faces_.size();

    Lib3dsNode* node = newNode(lib3ds_node_new_object(), data.name(), parent);
    Lib3dsObjectData& obj = node->data.object;
    // The node's box is measured from the pivot. The left door leaf, hinged at (-153, 1950, 0),
    // gets (0, -9, 0) to (153, 5, 296), studs included.
    copyVec(obj.bbox_min, lo - origin);
    copyVec(obj.bbox_max, hi - origin);
    // Position keys are relative to the parent. A lantern hooked at (0, 450, 334) under the rail
    // at (0, 1900, 337) gets (0, -1450, -3). A path given by the caller is used as it stands, so
    // it must already be relative.
    Vec3 base = parent ? origins_[parent] : Vec3{};
    origins_[node] = origin;
    if (path.empty()) path.push_back({0, origin - base});
    insertLin3(obj.pos_track, path);
    if (spin.empty()) spin.push_back({0, 0});
    // .3ds rotation keys are relative to the key before them.
    float previous = 0;
    // Steps are taken in vector order, so spin must be sorted by frame. Absolute angles -0.12,
    // 0.12, -0.12 are stored as -0.12, 0.24, -0.24; the shared axis lets them add up again.
    for (const SpinKey& s : spin) {
        Lib3dsQuatKey* k = lib3ds_quat_key_new();
        if (!k) throw std::runtime_error("lib3ds_quat_key_new failed");
        k->tcb.frame = s.frame;
        copyVec(k->axis, axis);
        k->angle = s.angle - previous;
        previous = s.angle;
        lib3ds_quat_track_insert(&obj.rot_track, k);
    }
    insertLin3(obj.scl_track, {{0, {1, 1, 1}}});
    return node;
}

void SceneBuilder::camera(const std::string& name, const std::vector<Key3>& position,
                          const std::vector<Key3>& target, const std::vector<Key1>& roll) {
    if (position.empty() || target.empty()) throw std::runtime_error("camera without keys");
    Lib3dsCamera* cam = lib3ds_camera_new(name.c_str());
    if (!cam) throw std::runtime_error("lib3ds_camera_new failed");
    // The camera object holds the still pose of the first keys; the movement lives in the two
    // nodes below, tied to it by the same name.
    copyVec(cam->position, position[0].value);
    copyVec(cam->target, target[0].value);
    cam->fov = 95;
    cam->near_range = 0.1f;
    cam->far_range = 5000;
    lib3ds_file_insert_camera(file_, cam);

    Lib3dsNode* c = newNode(lib3ds_node_new_camera(), name, nullptr);
    insertLin3(c->data.camera.pos_track, position);
    // Repeats cam->fov as a track, so the two values must be changed together.
    insertLin1(c->data.camera.fov_track, {{0, 95}});
    insertLin1(c->data.camera.roll_track, roll.empty() ? std::vector<Key1>{{0, 0}} : roll);

    Lib3dsNode* t = newNode(lib3ds_node_new_target(), name, nullptr);
    insertLin3(t->data.target.pos_track, target);
}

// Lights get no node, so they stay where they are put and cannot be animated through this class.
void SceneBuilder::omniLight(const std::string& name, Vec3 position, Vec3 colour) {
    Lib3dsLight* l = lib3ds_light_new(name.c_str());
    if (!l) throw std::runtime_error("lib3ds_light_new failed");
    copyVec(l->position, position);
    copyVec(l->color, colour);
    l->multiplier = 1;
    lib3ds_file_insert_light(file_, l);
}

void SceneBuilder::spotLight(const std::string& name, Vec3 position, Vec3 target, Vec3 colour,
                             float hotspot, float falloff) {
    Lib3dsLight* l = lib3ds_light_new(name.c_str());
    if (!l) throw std::runtime_error("lib3ds_light_new failed");
    copyVec(l->position, position);
    copyVec(l->spot, target);
    copyVec(l->color, colour);
    // This flag is what sets a spotlight apart from omniLight's result; target, hotspot and
    // falloff belong to it.
    l->spot_light = LIB3DS_TRUE;
    l->hot_spot = hotspot;
    l->fall_off = falloff;
    l->multiplier = 1;
    lib3ds_file_insert_light(file_, l);
}

bool SceneBuilder::save(const std::string& path) {
    return lib3ds_file_save(file_, path.c_str()) != 0;
}

}  // namespace scenegen
