// tracks.h - the keyframer's tracks of a .3ds scene as the file gives them, and the
// tangents of their keys, set up once a track is read: Kochanek-Bartels splines from
// tension, continuity and bias for positions and values, squad inner points for rotations,
// as lib3ds 1.3 (which our scenes were first shown with) sets them up.
#pragma once

#include <cstdint>
#include <vector>

// Values the file gives the keyframer, as the format names them.
enum : uint16_t {
    trackRepeat = 0x0001,  // the track loops over its keys
    trackSmooth = 0x0002,  // the loop joins smoothly: the ends see each other as neighbours
};
enum : uint16_t {
    tcbUsesTension = 0x01,
    tcbUsesContinuity = 0x02,
    tcbUsesBias = 0x04,
    tcbUsesEaseTo = 0x08,
    tcbUsesEaseFrom = 0x10,
};

// Spline parameters of one key: tension, continuity and bias shape the tangents; the two
// ease values are read and kept, but the evaluation (like lib3ds 1.3, which our scenes
// were first shown with) does not use them.
struct KeyTcb {
    int32_t frame;
    uint16_t flags;  // tcbUses*: which of the values below were in the file
    float tension, continuity, bias, easeTo, easeFrom;
};

struct VectorKey {  // position, scale, colour
    KeyTcb tcb;
    float value[3];
    float in[3], out[3];  // incoming and outgoing tangents, set up after reading
};
struct FloatKey {  // field of view, roll, hotspot, falloff
    KeyTcb tcb;
    float value;
    float in, out;
};
struct RotationKey {
    KeyTcb tcb;
    float axis[3];
    float angle;          // radians, relative to the key before
    float q[4];           // the absolute rotation (x, y, z, w) up to this key
    float in[4], out[4];  // the inner quadrangle points of the squad on either side
};
struct HideKey {
    KeyTcb tcb;
};  // each key toggles the node's visibility
struct MorphKey {
    KeyTcb tcb;
    char name[64];
};

// Keys are kept sorted by frame (stable: keys of one frame stay in file order).
template <typename Key>
struct Track {
    uint16_t flags = 0;
    std::vector<Key> keys;
};
using VectorTrack = Track<VectorKey>;
using FloatTrack = Track<FloatKey>;
using RotationTrack = Track<RotationKey>;
using HideTrack = Track<HideKey>;
using MorphTrack = Track<MorphKey>;

// Tangents of every key, from its neighbours; the reader calls these after each track.
void setupVectorTrack(VectorTrack* track);
void setupFloatTrack(FloatTrack* track);
void setupRotationTrack(RotationTrack* track);
