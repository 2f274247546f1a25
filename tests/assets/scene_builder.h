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

#include <cstring>
#include <string>
#include <vector>

#include "archive_bytes.h"

struct Vec3 { float x, y, z; };

struct SceneBuilder {
    Lib3dsFile* file = lib3ds_file_new();
    Lib3dsWord nextNodeId = 0;

    SceneBuilder() { file->frames = 100; }
    ~SceneBuilder() { lib3ds_file_free(file); }

    Lib3dsMaterial* material(const char* name, Vec3 diffuse, float transparency = 0,
                             const char* textureMap = "", bool wire = false) {
        Lib3dsMaterial* mat = lib3ds_material_new();
        std::snprintf(mat->name, sizeof mat->name, "%s", name);
        mat->diffuse[0] = diffuse.x; mat->diffuse[1] = diffuse.y; mat->diffuse[2] = diffuse.z;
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
            std::memcpy(mesh->texelL, uv, sizeof uv);
        }
        const Lib3dsWord triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
        lib3ds_mesh_new_face_list(mesh, 4);
        for (int t = 0; t < 2; t++) {
            for (int side = 0; side < 2; side++) {
                Lib3dsFace& face = mesh->faceL[2 * t + side];
                face.points[0] = triangles[t][0];
                face.points[1] = side ? triangles[t][2] : triangles[t][1];
                face.points[2] = side ? triangles[t][1] : triangles[t][2];
                std::snprintf(face.material, sizeof face.material, "%s",
                              t < (int)materials.size() ? materials[t] : "");
            }
        }
        lib3ds_file_insert_mesh(file, mesh);
        return mesh;
    }

    Lib3dsNode* objectNode(const char* name, Lib3dsWord parent = LIB3DS_NO_PARENT,
                           std::vector<std::pair<int, Vec3>> positions = {{0, {0, 0, 0}}}) {
        Lib3dsNode* node = lib3ds_node_new_object();
        named(node, name, parent);
        for (const auto& key : positions) positionKey(&node->data.object.pos_track, key.first, key.second);
        Lib3dsQuatKey* rotation = lib3ds_quat_key_new();
        rotation->axis[2] = 1;
        lib3ds_quat_track_insert(&node->data.object.rot_track, rotation);
        positionKey(&node->data.object.scl_track, 0, {1, 1, 1});
        lib3ds_file_insert_node(file, node);
        return node;
    }

    // A camera object and its camera and target nodes, all under one name.
    void camera(const char* name, Vec3 position, Vec3 target) {
        Lib3dsCamera* cam = lib3ds_camera_new(name);
        copy(cam->position, position);
        copy(cam->target, target);
        cam->fov = 45;
        lib3ds_file_insert_camera(file, cam);
        Lib3dsNode* node = lib3ds_node_new_camera();
        named(node, name, LIB3DS_NO_PARENT);
        positionKey(&node->data.camera.pos_track, 0, position);
        lib3ds_file_insert_node(file, node);
        cameraTargetNode(name, target);
    }
    void cameraTargetNode(const char* name, Vec3 target) {
        Lib3dsNode* node = lib3ds_node_new_target();
        named(node, name, LIB3DS_NO_PARENT);
        positionKey(&node->data.target.pos_track, 0, target);
        lib3ds_file_insert_node(file, node);
    }

    void light(const char* name, Vec3 position, Vec3 colour, bool spot = false, Vec3 spotTarget = {}) {
        Lib3dsLight* light = lib3ds_light_new(name);
        copy(light->position, position);
        light->color[0] = colour.x; light->color[1] = colour.y; light->color[2] = colour.z;
        light->spot_light = spot;
        copy(light->spot, spotTarget);
        light->hot_spot = 30;
        light->fall_off = 40;
        lib3ds_file_insert_light(file, light);
    }

    // The scene as .3ds bytes, written by lib3ds to a temporary file.
    Bytes bytes() {
        char path[] = "/tmp/kv-scene-XXXXXX";
        int fd = mkstemp(path);
        if (fd < 0) return {};
        close(fd);
        Bytes out;
        if (lib3ds_file_save(file, path)) out = readBytes(path);
        unlink(path);
        return out;
    }

private:
    static void copy(Lib3dsVector v, Vec3 p) { v[0] = p.x; v[1] = p.y; v[2] = p.z; }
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
