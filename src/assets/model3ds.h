// model3ds.h - a .3ds scene read from memory into plain records: meshes, materials,
// cameras, lights and the keyframer's node tree with its tracks.
//
// The reader trusts no byte: every chunk must lie inside its parent, every count must fit
// the chunk that holds it before anything is allocated for it, names must end inside
// their chunk, nesting is bounded and the node hierarchy must be a tree. What fails is
// reported with the chunk and the byte where it was found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "assets/math3d.h"
#include "assets/tracks.h"

struct MeshFace {
    uint16_t points[3];
    uint16_t flags;
    uint32_t smoothing;  // smoothing group bits; 0 = flat
    char material[64];   // "" when no material group names the face
    float normal[3];     // unit face normal, set after reading
};

struct Mesh3ds {
    char name[64];
    Matrix3ds matrix;  // the mesh's local frame
    uint8_t colour;
    std::vector<float> points;  // 3 per point
    std::vector<uint16_t> pointFlags;
    std::vector<float> texels;  // 2 per texture coordinate; need not match the point count
    std::vector<MeshFace> faces;
    size_t pointCount() const { return points.size() / 3; }
    size_t texelCount() const { return texels.size() / 2; }
};

struct Material3ds {
    char name[64];
    float ambient[3], diffuse[3], specular[3];
    float shininess, shinStrength, transparency;
    bool twoSided, useWire;
    float wireSize;
    char textureMap[64];  // file name of the first texture map, "" when there is none
};

struct Camera3ds {
    char name[64];
    float position[3], target[3];
    float roll, fov;  // fov in degrees (2400 / lens)
    float nearRange, farRange;
};

struct Light3ds {
    char name[64];
    float position[3];
    float colour[3];
    bool off;
    float multiplier;
    bool spotLight;
    float spotTarget[3];  // what a spotlight points at
    float hotspot, falloff, roll;
};

enum class NodeType : uint8_t { ambient = 1, object, camera, target, light, spot };

// One keyframer node. Only the fields of its type are read and evaluated; the rest stay
// at their defaults. The evaluated values ("now") hold the state of the last evaluation.
struct Node3ds {
    NodeType type;
    uint16_t id;
    uint16_t parentId;  // noParent: top level
    char name[64];
    uint16_t flags1, flags2;
    int parent;                 // index into Scene3ds::nodes, -1 at the top
    std::vector<int> children;  // indices, sorted by name
    uint32_t displayList;       // the draw's compiled mesh; 0 until built

    float pivot[3];
    char instance[64];
    float boundsMin[3], boundsMax[3];
    float morphSmooth;
    VectorTrack positionTrack, scaleTrack, colourTrack;
    RotationTrack rotationTrack;
    FloatTrack fovTrack, rollTrack, hotspotTrack, falloffTrack;
    HideTrack hideTrack;
    MorphTrack morphTrack;

    // now
    Matrix3ds matrix;
    float position[3], rotation[4], scale[3], colour[3];
    float fov, roll, hotspot, falloff;
    bool hidden;
    char morph[64];
};

const uint16_t noParent = 0xFFFF;

struct Scene3ds {
    uint32_t meshVersion;
    float masterScale;
    uint16_t keyframerRevision;
    char keyframerName[13];
    int32_t frames;  // 100 when the file has no keyframer header
    int32_t segmentFrom, segmentTo, currentFrame;
    // Lists sorted by name (stable), the order lib3ds 1.3 keeps them in.
    std::vector<Material3ds> materials;
    std::vector<Mesh3ds> meshes;
    std::vector<Camera3ds> cameras;
    std::vector<Light3ds> lights;
    std::vector<Node3ds> nodes;  // in file order
    std::vector<int> roots;      // top-level nodes, sorted by name
    std::vector<int> evalOrder;  // every node, each after its parent
    // The first sign of damage the reader read past, with its place (numbers that are not
    // finite, keys out of frame order, node ids used twice); "" for a sound file.
    char oddity[160];
};

// Reads a scene from [bytes, bytes + length). On failure returns null and, when reason is
// given, writes why into it (e.g. "chunk 0x4110 runs past its parent at byte 1234").
Scene3ds* read3ds(const unsigned char* bytes, size_t length, char* reason, size_t reasonSize);
void free3ds(Scene3ds* scene);

// Lookups by exact name, as the draw needs them; null when absent. nodeByName searches the
// tree depth first from the top, children after their parent.
const Material3ds* materialByName(const Scene3ds* scene, const char* name);
const Mesh3ds* meshByName(const Scene3ds* scene, const char* name);
Node3ds* nodeByName(Scene3ds* scene, const char* name, NodeType type);
