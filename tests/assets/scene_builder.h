// scene_builder.h - small .3ds scenes written with lib3ds itself, for the scene tests.
#pragma once

#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <lib3ds/tracks.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/archive_bytes.h"

// Builds small 3DS scenes in memory through lib3ds and turns them into bytes that tests can read,
// damage or extend. SceneBuilder holds one lib3ds file; its methods insert materials, meshes,
// nodes, cameras and lights into it, and bytes() saves whatever has been inserted so far. The
// track functions replace the keys of a node's track, so they have to run before bytes(). The
// functions after them work on the saved bytes instead: findChunk gives a chunk's offset, and
// putWord, putDword and appendChild change the data there. Meshes, cameras and their nodes are
// tied together by name, while nodes find their parents by id.
struct Vec3 {
    float x, y, z;
};

// Inserted objects belong to `file` and are freed with it, so the pointers the methods return are
// good only while the builder lives. Callers may change the objects through them, or set fields of
// `file` itself, before calling bytes().
struct SceneBuilder {
    Lib3dsFile* file = lib3ds_file_new();
    // Shared by object, camera and target nodes, so ids follow the order of the calls: one
    // objectNode() and then one camera() use 0, 1 and 2.
    Lib3dsWord nextNodeId = 0;

    SceneBuilder() { file->frames = 100; }
    ~SceneBuilder() { lib3ds_file_free(file); }

    // Meshes refer to a material by its name, so `name` has to match the string given to square().
    // A wire material is made two-sided as well.
    Lib3dsMaterial* material(const char* name, Vec3 diffuse, float transparency = 0,
                             const char* textureMap = "", bool wire = false) {
        Lib3dsMaterial* mat = lib3ds_material_new();
        std::snprintf(mat->name, sizeof mat->name, "%s", name);
        mat->diffuse[0] = diffuse.x;
        mat->diffuse[1] = diffuse.y;
        mat->diffuse[2] = diffuse.z;
        // Stays 1 even for see-through materials, which are described by `transparency` alone.
        mat->diffuse[3] = 1;
        mat->transparency = transparency;
        std::snprintf(mat->texture1_map.name, sizeof mat->texture1_map.name, "%s", textureMap);
        mat->use_wire = wire;
        mat->two_sided = wire;
        mat->wire_size = 1;
        lib3ds_file_insert_material(file, mat);
        return mat;
    }

    // A flat square of side `size` centred at `centre` in the x-z plane (it faces the
    // cameras below, which look along +y), split into two triangles given both windings so
    // culling keeps one of each pair. materials[i] names triangle i's material.
    Lib3dsMesh* square(const char* name, Vec3 centre, float size,
                       std::vector<const char*> materials, bool texels = true) {
        Lib3dsMesh* mesh = lib3ds_mesh_new(name);
        // With size 2 at the origin, h is 1 and the corners run (-1,0,-1), (1,0,-1), (1,0,1),
        // (-1,0,1): around the square, starting at low x and low z.
        float h = size / 2;
        const Vec3 corners[4] = {{centre.x - h, centre.y, centre.z - h},
                                 {centre.x + h, centre.y, centre.z - h},
                                 {centre.x + h, centre.y, centre.z + h},
                                 {centre.x - h, centre.y, centre.z + h}};
        lib3ds_mesh_new_point_list(mesh, 4);
        for (int i = 0; i < 4; i++) {
            mesh->pointL[i].pos[0] = corners[i].x;
            mesh->pointL[i].pos[1] = corners[i].y;
            mesh->pointL[i].pos[2] = corners[i].z;
        }
        if (texels) {
            lib3ds_mesh_new_texel_list(mesh, 4);
            const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            // Copies all eight floats at once; the pairs stand in the same order as the corners,
            // so the texture spans the square exactly once.
            std::memcpy(mesh->texelL, uv, sizeof uv);
        }
        // Both triangles share the diagonal from corner 0 to corner 2. Triangle 0 is the half with
        // high x and low z, triangle 1 the half with low x and high z.
        const Lib3dsWord triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
        lib3ds_mesh_new_face_list(mesh, 4);
        for (int t = 0; t < 2; t++) {
            for (int side = 0; side < 2; side++) {
                // The two windings of a triangle lie side by side: triangle 0 fills faces 0 and 1,
                // triangle 1 fills faces 2 and 3. The last faces in the list therefore carry
                // materials[1].
                Lib3dsFace& face = mesh->faceL[2 * t + side];
                face.points[0] = triangles[t][0];
                // Swapping the last two points reverses the winding: {0, 1, 2} on side 0 becomes
                // {0, 2, 1} on side 1.
                face.points[1] = side ? triangles[t][2] : triangles[t][1];
                face.points[2] = side ? triangles[t][1] : triangles[t][2];
                // A triangle with no entry in `materials` gets an empty material name, so a
                // shorter list is allowed.
                std::snprintf(face.material, sizeof face.material, "%s",
                              t < (int)materials.size() ? materials[t] : "");
            }
        }
        lib3ds_file_insert_mesh(file, mesh);
        return mesh;
    }

    // `name` has to be that of a mesh for the node to show it. For a child, pass the parent's
    // node_id, which is set once the parent's own objectNode() call has returned. Each entry of
    // `positions` is a frame and the place at that frame; the default is one key at the origin.
    Lib3dsNode* objectNode(const char* name, Lib3dsWord parent = LIB3DS_NO_PARENT,
                           std::vector<std::pair<int, Vec3>> positions = {{0, {0, 0, 0}}}) {
        Lib3dsNode* node = lib3ds_node_new_object();
        named(node, name, parent);
        for (const auto& key : positions)
            positionKey(&node->data.object.pos_track, key.first, key.second);
        Lib3dsQuatKey* rotation = lib3ds_quat_key_new();
        // Gives the single rotation key a unit axis along z; no angle is set, so the node is not
        // turned.
        rotation->axis[2] = 1;
        lib3ds_quat_track_insert(&node->data.object.rot_track, rotation);
        // Scale 1 on each axis keeps the mesh at the size square() gave it.
        positionKey(&node->data.object.scl_track, 0, {1, 1, 1});
        lib3ds_file_insert_node(file, node);
        return node;
    }

    // A camera object and its camera and target nodes, all under one name.
    void camera(const char* name, Vec3 position, Vec3 target) {
        Lib3dsCamera* cam = lib3ds_camera_new(name);
        copy(cam->position, position);
        copy(cam->target, target);
        // The same angle as the projection that the scene tests set up.
        cam->fov = 45;
        lib3ds_file_insert_camera(file, cam);
        Lib3dsNode* node = lib3ds_node_new_camera();
        named(node, name, LIB3DS_NO_PARENT);
        positionKey(&node->data.camera.pos_track, 0, position);
        lib3ds_file_insert_node(file, node);
        // The position lives in the camera node and the aim in a separate target node of the same
        // name; a camera lacking the latter has to be assembled by hand.
        cameraTargetNode(name, target);
    }
    void cameraTargetNode(const char* name, Vec3 target) {
        Lib3dsNode* node = lib3ds_node_new_target();
        named(node, name, LIB3DS_NO_PARENT);
        positionKey(&node->data.target.pos_track, 0, target);
        lib3ds_file_insert_node(file, node);
    }

    // The hot spot and fall-off angles are filled in for plain lights too; `spot` decides whether
    // the light is a spotlight. `spotTarget` is a point to aim at, not a direction.
    void light(const char* name, Vec3 position, Vec3 colour, bool spot = false,
               Vec3 spotTarget = {}) {
        Lib3dsLight* light = lib3ds_light_new(name);
        copy(light->position, position);
        light->color[0] = colour.x;
        light->color[1] = colour.y;
        light->color[2] = colour.z;
        light->spot_light = spot;
        copy(light->spot, spotTarget);
        light->hot_spot = 30;
        light->fall_off = 40;
        lib3ds_file_insert_light(file, light);
    }

    // The scene as .3ds bytes, written by lib3ds to a temporary file.
    Bytes bytes() {
        char path[] = "/tmp/kv-scene-XXXXXX";
        // mkstemp replaces the X's in `path` with a unique name and creates the file. The
        // descriptor is closed at once because lib3ds opens the file again by its path.
        int fd = mkstemp(path);
        if (fd < 0) return {};
        close(fd);
        Bytes out;
        // A failed save leaves `out` empty, so callers can test for that. The file is removed
        // either way, and the builder is unchanged, so bytes() may be called again.
        if (lib3ds_file_save(file, path)) out = readBytes(path);
        unlink(path);
        return out;
    }

private:
    static void copy(Lib3dsVector v, Vec3 p) {
        v[0] = p.x;
        v[1] = p.y;
        v[2] = p.z;
    }
    void named(Lib3dsNode* node, const char* name, Lib3dsWord parent) {
        std::snprintf(node->name, sizeof node->name, "%s", name);
        node->node_id = nextNodeId++;
        node->parent_id = parent;
    }
    static void positionKey(Lib3dsLin3Track* track, int frame, Vec3 p) {
        Lib3dsLin3Key* key = lib3ds_lin3_key_new();
        key->tcb.frame = frame;
        copy(key->value, p);
        lib3ds_lin3_track_insert(track, key);
    }
};

// ---- keyframe tracks, written with lib3ds ----------------------------------------------

struct TcbValues {
    // Values are listed in this order in braces; those left out are 0, which setTcb treats as not
    // used.
    float tension, continuity, bias, easeTo, easeFrom;
};

inline void setTcb(Lib3dsTcb* tcb, int frame, const TcbValues& v) {
    tcb->frame = frame;
    tcb->tens = v.tension;
    tcb->cont = v.continuity;
    tcb->bias = v.bias;
    tcb->ease_to = v.easeTo;
    tcb->ease_from = v.easeFrom;
    // A saved key holds only the values whose flag is set, so each flag has to agree with its
    // value. A tension of 0.5 with the rest 0 sets LIB3DS_USE_TENSION alone, and just that one
    // float follows the flags.
    tcb->flags = (v.tension != 0 ? LIB3DS_USE_TENSION : 0) |
                 (v.continuity != 0 ? LIB3DS_USE_CONTINUITY : 0) |
                 (v.bias != 0 ? LIB3DS_USE_BIAS : 0) | (v.easeTo != 0 ? LIB3DS_USE_EASE_TO : 0) |
                 (v.easeFrom != 0 ? LIB3DS_USE_EASE_FROM : 0);
}

struct VKey {
    int frame;
    Vec3 v;
    TcbValues tcb;
};
struct FKey {
    int frame;
    float v;
    TcbValues tcb;
};
struct RKey {
    int frame;
    Vec3 axis;
    float angle;
    TcbValues tcb;
};

inline void vectorTrack(Lib3dsLin3Track* track, Lib3dsDword flags, std::vector<VKey> keys) {
    lib3ds_lin3_track_free_keys(track);
    // Drops the pointer to the freed keys, so that the inserts below start a new list. The other
    // two track functions do the same.
    track->keyL = nullptr;
    track->flags = flags;
    for (const VKey& k : keys) {
        Lib3dsLin3Key* key = lib3ds_lin3_key_new();
        setTcb(&key->tcb, k.frame, k.tcb);
        key->value[0] = k.v.x;
        key->value[1] = k.v.y;
        key->value[2] = k.v.z;
        lib3ds_lin3_track_insert(track, key);
    }
}

inline void floatTrack(Lib3dsLin1Track* track, Lib3dsDword flags, std::vector<FKey> keys) {
    lib3ds_lin1_track_free_keys(track);
    track->keyL = nullptr;
    track->flags = flags;
    for (const FKey& k : keys) {
        Lib3dsLin1Key* key = lib3ds_lin1_key_new();
        setTcb(&key->tcb, k.frame, k.tcb);
        key->value = k.v;
        lib3ds_lin1_track_insert(track, key);
    }
}

inline void rotationTrack(Lib3dsQuatTrack* track, Lib3dsDword flags, std::vector<RKey> keys) {
    lib3ds_quat_track_free_keys(track);
    track->keyL = nullptr;
    track->flags = flags;
    for (const RKey& k : keys) {
        Lib3dsQuatKey* key = lib3ds_quat_key_new();
        setTcb(&key->tcb, k.frame, k.tcb);
        key->axis[0] = k.axis.x;
        key->axis[1] = k.axis.y;
        key->axis[2] = k.axis.z;
        key->angle = k.angle;
        lib3ds_quat_track_insert(track, key);
    }
}

// ---- patching written bytes -------------------------------------------------------------

// The stored length of the chunk that starts at `at` (its header included).
inline uint32_t chunkLength(const Bytes& bytes, size_t at) {
    // The length is little-endian and follows the two-byte id: bytes 10 02 00 00 give 0x210, or
    // 528. The top byte is widened to unsigned first, since shifting a value of 128 or more by 24
    // would not fit a signed int.
    return bytes[at + 2] | bytes[at + 3] << 8 | bytes[at + 4] << 16 | (uint32_t)bytes[at + 5] << 24;
}

// Chunk ids of the tree the tests patch, and where to find the first chunk of an id.
inline size_t findChunk(const Bytes& bytes, uint16_t id, size_t at = 0, size_t end = 0) {
    // An `end` of 0 stands for the whole buffer, so the tests can pass just the bytes and an id.
    if (end == 0) end = bytes.size();
    while (at + 6 <= end) {
        uint16_t chunk = (uint16_t)(bytes[at] | bytes[at + 1] << 8);
        uint32_t length = chunkLength(bytes, at);
        // Returns the offset of the header, not of the payload, which begins 6 bytes later. A
        // parent is tested before its children, so the first match in file order wins.
        if (chunk == id) return at;
        size_t inner = at + 6;
        if (chunk == 0x4000) inner += std::strlen((const char*)&bytes[inner]) + 1;  // name
        // A face list has its own data ahead of its sub-chunks: a count word, then 8 bytes a face.
        // With the 4 faces of square() that is 2 + 32 = 34 bytes to step over.
        if (chunk == 0x4120) inner += 2 + 8 * (bytes[inner] | bytes[inner + 1] << 8);
        bool container = chunk == 0x4D4D || chunk == 0x3D3D || chunk == 0x4000 || chunk == 0x4100 ||
                         chunk == 0x4120 || chunk == 0xB000 ||
                         (chunk >= 0xB001 && chunk <= 0xB007);  // keyframer and its nodes
        if (container) {
            // The search inside ends where this chunk ends; if it finds nothing, the loop goes on
            // with the next sibling.
            size_t found = findChunk(bytes, id, inner, at + length);
            if (found != std::string::npos) return found;
        }
        // Steps by the stored length, so offsets have to be looked up before any length is
        // damaged.
        at += length;
    }
    return std::string::npos;
}

// Little-endian: 0x1234 is stored as 34 12. The two bytes must already exist, as nothing is
// resized here.
inline void putWord(Bytes& bytes, size_t at, uint16_t v) {
    bytes[at] = (unsigned char)v;
    bytes[at + 1] = (unsigned char)(v >> 8);
}
inline void putDword(Bytes& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) bytes[at + i] = (unsigned char)(v >> (8 * i));
}

// A chunk of the given id around payload.
inline Bytes chunkBytes(uint16_t id, const Bytes& payload) {
    Bytes out(payload.size() + 6);
    putWord(out, 0, id);
    // The stored length counts the 6 header bytes: a payload of 14 bytes makes a chunk of length
    // 20.
    putDword(out, 2, (uint32_t)out.size());
    std::copy(payload.begin(), payload.end(), out.begin() + 6);
    return out;
}

// Appends child at the end of the chunk at chain.back(); chain lists that chunk and every
// chunk around it (their lengths grow by the child's size).
inline void appendChild(Bytes& bytes, const std::vector<size_t>& chain, const Bytes& child) {
    size_t at = chain.back();
    // The insertion point comes from the old length, so the insert has to precede the updates
    // below. The offsets in `chain` stay valid because each of these headers lies before that
    // point.
    bytes.insert(bytes.begin() + (long)(at + chunkLength(bytes, at)), child.begin(), child.end());
    for (size_t c : chain) putDword(bytes, c + 2, chunkLength(bytes, c) + (uint32_t)child.size());
}

// A morph track (lib3ds writes none): flags 0, then each key's frame, no spline values and
// the target's name.
inline Bytes morphTrackBytes(const std::vector<std::pair<int32_t, std::string>>& keys) {
    // The fixed part is 14 bytes: a flags word, 8 bytes left at 0, and the key count at offset 10.
    Bytes payload(14, 0);
    putDword(payload, 10, (uint32_t)keys.size());
    for (const auto& key : keys) {
        size_t at = payload.size();
        // Each key takes a 4-byte frame, a 2-byte flags word and the name with its terminator; the
        // zero fill supplies both the flags and the terminator. A key {0, "A"} adds 6 + 1 + 1 = 8
        // bytes.
        payload.resize(at + 6 + key.second.size() + 1, 0);
        putDword(payload, at, (uint32_t)key.first);
        std::copy(key.second.begin(), key.second.end(), payload.begin() + (long)at + 6);
    }
    return chunkBytes(0xB026, payload);
}

// Gives the first object node of a written scene a morph track.
inline void addMorphTrack(Bytes& bytes, const std::vector<std::pair<int32_t, std::string>>& keys) {
    // The chain runs from the outermost chunk at offset 0, through the keyframer, to the object
    // node that receives the track. The scene must have an object node, or there is no offset to
    // append at.
    appendChild(bytes, {0, findChunk(bytes, 0xB000), findChunk(bytes, 0xB002)},
                morphTrackBytes(keys));
}
