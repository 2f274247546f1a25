// keyframes.cpp - evaluation and normals for .3ds scenes.
//
// Sections: track evaluation | nodes | normals.
//
// Files carry any numbers: NaN, infinities, frames at both ends of the 32-bit range, keys
// of one frame. Nothing here indexes by a value from the file or loops by one; frame
// differences are taken in 64 bits; a frame that finds no key span after looping (NaN, a
// loop of length 0) holds the last key.
#include "assets/keyframes.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "assets/math3d.h"

// ---- track evaluation ---------------------------------------------------------------

// The span [keys[k], keys[k + 1]) holding frame t, after looping a repeating track; -1 when
// t lies past the ends (or is no number). *local is t within the span's track time.
template <class Key>
static int spanOf(const std::vector<Key>& keys, uint16_t flags, float t, float* local) {
    int count = (int)keys.size();
    for (int pass = 0; pass < 2; pass++) {
        for (int k = 0; k + 1 < count; k++)
            if (t >= (float)keys[k].tcb.frame && t < (float)keys[k + 1].tcb.frame) {
                *local = t;
                return k;
            }
        if (pass == 1 || !(flags & trackRepeat)) break;
        double first = keys[0].tcb.frame;
        double length = (double)keys[count - 1].tcb.frame - first;
        t = (float)std::fmod((double)t - first, length) + (float)first;
    }
    return -1;
}

template <class Key>
static float spanFraction(const std::vector<Key>& keys, int k, float t) {
    double start = keys[k].tcb.frame;
    double length = (double)keys[k + 1].tcb.frame - start;
    return (float)(((double)t - start) / length);
}

// Hermite blend of a at 0 to b at 1 with tangents p (leaving a) and q (arriving at b).
static double cubic(double a, double p, double q, double b, double u) {
    double u2 = u * u, u3 = u2 * u;
    return (2 * u3 - 3 * u2 + 1) * a + (-2 * u3 + 3 * u2) * b + (u3 - 2 * u2 + u) * p +
           (u3 - u2) * q;
}

// Where t falls on a track of at least one key: inside the span from keys[k] to keys[k + 1]
// at fraction *u (returns k), or held at a key (returns -1, *held is that key). Outside every
// span lib3ds 1.3 holds the first key before the start of a looping track and the
// last key everywhere else, before the first key as well.
template <class Key>
static int locate(const std::vector<Key>& keys, uint16_t flags, float t, float* u, int* held) {
    bool beforeLoop = t < (float)keys[0].tcb.frame && (flags & trackRepeat);
    float local = t;
    int k = keys.size() == 1 || beforeLoop ? -1 : spanOf(keys, flags, t, &local);
    if (k >= 0) *u = spanFraction(keys, k, local);
    *held = keys.size() == 1 || beforeLoop ? 0 : (int)keys.size() - 1;
    return k;
}

static void evalVector(const VectorTrack& track, float out[3], float t) {
    const std::vector<VectorKey>& keys = track.keys;
    if (keys.empty()) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    float u;
    int held;
    int k = locate(keys, track.flags, t, &u, &held);
    for (int i = 0; i < 3; i++)
        out[i] = k < 0 ? keys[held].value[i]
                       : (float)cubic(keys[k].value[i], keys[k].out[i], keys[k + 1].in[i],
                                      keys[k + 1].value[i], u);
}

static void evalFloat(const FloatTrack& track, float* out, float t) {
    const std::vector<FloatKey>& keys = track.keys;
    if (keys.empty()) {
        *out = 0;
        return;
    }
    float u;
    int held;
    int k = locate(keys, track.flags, t, &u, &held);
    *out = k < 0 ? keys[held].value
                 : (float)cubic(keys[k].value, keys[k].out, keys[k + 1].in, keys[k + 1].value, u);
}

static void evalRotation(const RotationTrack& track, float out[4], float t) {
    const std::vector<RotationKey>& keys = track.keys;
    if (keys.empty()) {
        out[0] = out[1] = out[2] = 0;
        out[3] = 1;
        return;
    }
    float u;
    int held;
    int k = locate(keys, track.flags, t, &u, &held);
    if (k < 0) quatCopy(out, keys[held].q);
    else quatSquad(out, keys[k].q, keys[k].out, keys[k + 1].in, keys[k + 1].q, u);
}

// Each hide key toggles: a node is hidden after an odd number of keys at or before t. A
// repeating track loops over its keys' range like the others.
static bool evalHide(const HideTrack& track, float t) {
    const std::vector<HideKey>& keys = track.keys;
    if (keys.empty()) return false;
    if (track.flags & trackRepeat) {
        double first = keys.front().tcb.frame;
        double length = (double)keys.back().tcb.frame - first;
        if (length > 0 && t > (float)keys.back().tcb.frame)
            t = (float)(std::fmod((double)t - first, length) + first);
    }
    bool hidden = false;
    for (const HideKey& key : keys)
        if ((float)key.tcb.frame <= t) hidden = !hidden;
    return hidden;
}

// The name of the last morph key at or before t; the first key's before the start.
static void evalMorph(const MorphTrack& track, char out[64], float t) {
    const std::vector<MorphKey>& keys = track.keys;
    if (keys.empty()) {
        out[0] = '\0';
        return;
    }
    size_t k = 0;
    for (size_t i = 1; i < keys.size(); i++)
        if ((float)keys[i].tcb.frame <= t) k = i;
    std::memcpy(out, keys[k].name, 64);
}

// ---- nodes --------------------------------------------------------------------------

static void evaluateNode(Scene3ds* scene, Node3ds* node, float t) {
    const Node3ds* parent = node->parent >= 0 ? &scene->nodes[node->parent] : nullptr;
    switch (node->type) {
    case NodeType::object: {
        evalVector(node->positionTrack, node->position, t);
        evalRotation(node->rotationTrack, node->rotation, t);
        if (node->scaleTrack.keys.empty()) node->scale[0] = node->scale[1] = node->scale[2] = 1;
        else evalVector(node->scaleTrack, node->scale, t);
        node->hidden = evalHide(node->hideTrack, t);
        evalMorph(node->morphTrack, node->morph, t);
        Matrix3ds local;
        identityMatrix(local);
        translateMatrix(local, node->position);
        rotateMatrix(local, node->rotation);
        scaleMatrix(local, node->scale);
        if (parent) {
            std::memcpy(node->matrix, parent->matrix, sizeof(Matrix3ds));
            multiplyMatrix(node->matrix, local);
        } else {
            std::memcpy(node->matrix, local, sizeof(Matrix3ds));
        }
        return;
    }
    case NodeType::ambient: evalVector(node->colourTrack, node->colour, t); break;
    case NodeType::camera:
        evalVector(node->positionTrack, node->position, t);
        evalFloat(node->fovTrack, &node->fov, t);
        evalFloat(node->rollTrack, &node->roll, t);
        break;
    case NodeType::light:
        evalVector(node->positionTrack, node->position, t);
        evalVector(node->colourTrack, node->colour, t);
        evalFloat(node->hotspotTrack, &node->hotspot, t);
        evalFloat(node->falloffTrack, &node->falloff, t);
        evalFloat(node->rollTrack, &node->roll, t);
        break;
    case NodeType::target:
    case NodeType::spot: evalVector(node->positionTrack, node->position, t); break;
    }
    // Every other node sits at its position in its parent's frame (an ambient node at
    // its parent's origin); its position value itself stays in the parent's frame.
    if (parent) std::memcpy(node->matrix, parent->matrix, sizeof(Matrix3ds));
    else identityMatrix(node->matrix);
    if (node->type != NodeType::ambient) translateMatrix(node->matrix, node->position);
}

void evaluateScene(Scene3ds* scene, float t) {
    for (int i : scene->evalOrder) evaluateNode(scene, &scene->nodes[i], t);
}

// ---- normals ------------------------------------------------------------------------

// Smoothing compares each face around a point with the distinct normals taken so far: its
// cost grows with the square of a point's valence. Past this many comparisons in one mesh
// (some thirty times what a full 65535-face mesh of ordinary valence takes; reached only by
// fans of thousands of faces on one point) the remaining corners keep their face's own
// normal, so a hostile mesh cannot stall the show.
static const uint64_t smoothingBudget = uint64_t(1) << 27;
// Distinct normals summed at one corner; more faces of other directions add nothing.
static const int maxCornerNormals = 128;

void calculateNormals(const Mesh3ds& mesh, float (*out)[3]) {
    size_t faces = mesh.faces.size();
    if (faces == 0) return;
    size_t points = mesh.pointCount();
    // The faces around each point, the latest face first.
    std::vector<uint32_t> start(points + 1, 0), around(3 * faces);
    for (const MeshFace& face : mesh.faces)
        for (int j = 0; j < 3; j++) start[face.points[j] + 1]++;
    for (size_t p = 0; p < points; p++) start[p + 1] += start[p];
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (size_t f = faces; f-- > 0;)
        for (int j = 3; j-- > 0;) around[fill[mesh.faces[f].points[j]]++] = (uint32_t)f;

    uint64_t spent = 0;
    float taken[maxCornerNormals][3];
    for (size_t f = 0; f < faces; f++) {
        const MeshFace& face = mesh.faces[f];
        for (int j = 0; j < 3; j++) {
            float n[3];
            uint16_t point = face.points[j];
            if (face.smoothing == 0 || spent >= smoothingBudget) {
                std::memcpy(n, face.normal, sizeof n);
            } else {
                n[0] = n[1] = n[2] = 0;
                int count = 0;
                for (uint32_t a = start[point]; a < start[point + 1]; a++) {
                    const MeshFace& other = mesh.faces[around[a]];
                    if (!(face.smoothing & other.smoothing)) continue;
                    spent += (uint64_t)count + 1;
                    bool seen = false;
                    for (int l = 0; l < count && !seen; l++)
                        seen = std::fabs(dot3(taken[l], other.normal) - 1.0) < 1e-5;
                    if (seen || count == maxCornerNormals) continue;
                    for (int i = 0; i < 3; i++) n[i] += other.normal[i];
                    std::memcpy(taken[count++], other.normal, sizeof n);
                }
            }
            normalize3(n);
            std::memcpy(out[3 * f + j], n, sizeof n);
        }
    }
}
