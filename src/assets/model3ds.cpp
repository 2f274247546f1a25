// model3ds.cpp - the .3ds reader.
//
// Sections: chunk cursor | fields | colours and percentages | meshes | materials |
// cameras and lights | keyframer | node tree | file.
//
// The format is a tree of chunks: a 16-bit id, a 32-bit length that counts the 6-byte
// header, then fixed fields and sub-chunks. The reader follows the tree only through the
// chunks it knows, so its nesting is bounded by that grammar (at most six levels); any
// other chunk is stepped over whole. A sub-chunk of id 0 ends its container, as it does in
// lib3ds 1.3, the library our scenes were first read with.
#include "assets/model3ds.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "assets/math3d.h"
#include "assets/tracks.h"  // tangents, set up as the tracks are read
#include "os/text_format.h"

// ---- chunk cursor -------------------------------------------------------------------

namespace {

struct Reader {
    const unsigned char* data;
    size_t size;
    char* reason;  // may be null
    size_t reasonSize;
    bool failed;
    char oddity[160];  // the first sign of damage read past; "" while there is none
};

struct Chunk {
    uint16_t id;
    size_t begin;  // the header's first byte
    size_t end;    // one past the chunk's last byte
};

// A read position inside one chunk's payload: the fixed fields ahead of its sub-chunks.
struct Fields {
    Reader* reader;
    const Chunk* chunk;
    size_t at;
};

}  // namespace

// Always returns false, so that a failing check reads `return fail(...)`.
static bool fail(Reader* r, const char* format, ...) {
    if (r->failed) return false;  // the first reason is the one worth reporting
    r->failed = true;
    if (r->reason && r->reasonSize > 0) {
        va_list args;
        va_start(args, format);
        formatText(r->reason, r->reasonSize, format, args);
        va_end(args);
    }
    return false;
}

static uint16_t wordAt(const unsigned char* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
static uint32_t dwordAt(const unsigned char* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// The header of the chunk at `at` inside a parent that ends at parentEnd. False (with a
// reason) when the header or the body does not fit the parent.
static bool chunkAt(Reader* r, size_t at, size_t parentEnd, Chunk* c) {
    if (parentEnd - at < 6) return fail(r, "chunk header runs past its parent at byte %zu", at);
    c->id = wordAt(r->data + at);
    uint32_t length = dwordAt(r->data + at + 2);
    if (length < 6)
        return fail(r, "chunk 0x%04X is shorter than its header at byte %zu", c->id, at);
    if (length > parentEnd - at)
        return fail(r, "chunk 0x%04X runs past its parent at byte %zu", c->id, at);
    c->begin = at;
    c->end = at + length;
    return true;
}

// Steps through the sub-chunks of [at, end): calls visit(child) for each, stops at a chunk
// of id 0 or at the first failure.
template <class Visit>
static bool eachChunk(Reader* r, size_t at, size_t end, Visit visit) {
    while (at < end) {
        Chunk child = {};
        if (!chunkAt(r, at, end, &child)) return false;
        if (child.id == 0) return true;
        if (!visit(child)) return false;
        at = child.end;
    }
    return true;
}

template <class Visit>
static bool eachSubChunk(Reader* r, const Chunk& c, size_t payloadOffset, Visit visit) {
    return eachChunk(r, c.begin + 6 + payloadOffset, c.end, visit);
}

// Notes the first sign of damage that the reader can read past (the scene still draws).
static void noteOddity(Reader* r, const char* format, ...) {
    if (r->oddity[0] != '\0') return;
    va_list args;
    va_start(args, format);
    formatText(r->oddity, sizeof r->oddity, format, args);
    va_end(args);
}

// ---- fields -------------------------------------------------------------------------

static Fields fieldsOf(Reader* r, const Chunk& c) { return Fields{r, &c, c.begin + 6}; }

static bool need(Fields* f, size_t bytes) {
    if (f->chunk->end - f->at >= bytes) return true;
    return fail(f->reader, "chunk 0x%04X ends inside its data at byte %zu", f->chunk->id,
                f->chunk->begin);
}

static size_t left(const Fields* f) { return f->chunk->end - f->at; }

static bool readByte(Fields* f, uint8_t* v) {
    if (!need(f, 1)) return false;
    *v = f->reader->data[f->at++];
    return true;
}
static bool readWord(Fields* f, uint16_t* v) {
    if (!need(f, 2)) return false;
    *v = wordAt(f->reader->data + f->at);
    f->at += 2;
    return true;
}
static bool readDword(Fields* f, uint32_t* v) {
    if (!need(f, 4)) return false;
    *v = dwordAt(f->reader->data + f->at);
    f->at += 4;
    return true;
}
static bool readInt(Fields* f, int32_t* v) {
    uint32_t u;
    if (!readDword(f, &u)) return false;
    std::memcpy(v, &u, 4);
    return true;
}
// No modeller writes NaN or infinity; such a number is read (evaluation copes with it) but
// noted as damage.
static bool readFloat(Fields* f, float* v) {
    uint32_t u;
    if (!readDword(f, &u)) return false;
    std::memcpy(v, &u, 4);
    if (!std::isfinite(*v))
        noteOddity(f->reader, "chunk 0x%04X holds a number that is not finite at byte %zu",
                   f->chunk->id, f->chunk->begin);
    return true;
}
static bool readFloats(Fields* f, float* v, int n) {
    for (int i = 0; i < n; i++)
        if (!readFloat(f, &v[i])) return false;
    return true;
}

// A NUL-terminated name that must end inside the chunk and fit `capacity` bytes with its NUL.
static bool readName(Fields* f, char* name, size_t capacity) {
    const unsigned char* p = f->reader->data + f->at;
    size_t limit = std::min(left(f), capacity);
    for (size_t i = 0; i < limit; i++) {
        if (p[i] == 0) {
            std::memcpy(name, p, i + 1);
            f->at += i + 1;
            return true;
        }
    }
    if (left(f) < capacity)
        return fail(f->reader, "chunk 0x%04X has a name that runs past it at byte %zu",
                    f->chunk->id, f->chunk->begin);
    return fail(f->reader, "chunk 0x%04X has a name longer than %zu bytes at byte %zu",
                f->chunk->id, capacity - 1, f->chunk->begin);
}

// A count of elements of elementBytes each that must fit what is left of the chunk before
// anything is allocated for them.
static bool countFits(Fields* f, uint64_t count, uint64_t elementBytes, const char* what) {
    if (count * elementBytes <= left(f)) return true;
    return fail(f->reader, "chunk 0x%04X claims %llu %s, more than its %zu bytes hold, at byte %zu",
                f->chunk->id, (unsigned long long)count, what, left(f), f->chunk->begin);
}

// ---- colours and percentages --------------------------------------------------------

// One colour sub-chunk (0x0010..0x0013): bytes (gamma-corrected or linear) or floats.
static bool isColourChunk(uint16_t id) { return id >= 0x0010 && id <= 0x0013; }
static bool readColourValue(const Chunk& sub, Fields* f, float* rgb) {
    if (sub.id == 0x0010 || sub.id == 0x0013) return readFloats(f, rgb, 3);  // COLOR_F, LIN_COLOR_F
    for (int i = 0; i < 3; i++) {  // COLOR_24, LIN_COLOR_24
        uint8_t v;
        if (!readByte(f, &v)) return false;
        rgb[i] = v / 255.0f;
    }
    return true;
}

// A colour chunk holds colour sub-chunks. The linear byte form, where present, wins over
// the gamma-corrected one.
static bool readColour(Reader* r, const Chunk& c, float* rgb) {
    bool haveLinear = false;
    return eachSubChunk(r, c, 0, [&](const Chunk& sub) {
        if (!isColourChunk(sub.id)) return true;
        if (sub.id == 0x0011 && haveLinear) return true;
        haveLinear |= sub.id == 0x0012;
        Fields f = fieldsOf(r, sub);
        return readColourValue(sub, &f, rgb);
    });
}

static bool readPercentage(Reader* r, const Chunk& c, float* value) {
    return eachSubChunk(r, c, 0, [&](const Chunk& sub) {
        Fields f = fieldsOf(r, sub);
        if (sub.id == 0x0030) {  // INT_PERCENTAGE
            uint16_t v;
            if (!readWord(&f, &v)) return false;
            *value = (int16_t)v / 100.0f;
        } else if (sub.id == 0x0031) {  // FLOAT_PERCENTAGE
            return readFloat(&f, value);
        }
        return true;
    });
}

// ---- meshes -------------------------------------------------------------------------

static bool readFaceArray(Reader* r, const Chunk& c, Mesh3ds* mesh) {
    Fields f = fieldsOf(r, c);
    uint16_t count;
    if (!readWord(&f, &count) || !countFits(&f, count, 8, "faces")) return false;
    mesh->faces.assign(count, MeshFace{});
    for (MeshFace& face : mesh->faces) {
        for (int k = 0; k < 3; k++) readWord(&f, &face.points[k]);
        readWord(&f, &face.flags);
    }
    size_t facesEnd = f.at - (c.begin + 6);
    return eachSubChunk(r, c, facesEnd, [&](const Chunk& sub) {
        Fields s = fieldsOf(r, sub);
        switch (sub.id) {
        case 0x4150:  // SMOOTH_GROUP: 32 group bits per face
            if (!countFits(&s, mesh->faces.size(), 4, "smoothing groups")) return false;
            for (MeshFace& face : mesh->faces) readDword(&s, &face.smoothing);
            return true;
        case 0x4130: {  // MSH_MAT_GROUP: a material name and the faces that wear it
            char name[64] = {};
            uint16_t n;
            if (!readName(&s, name, sizeof name) || !readWord(&s, &n) ||
                !countFits(&s, n, 2, "face indices"))
                return false;
            for (uint16_t i = 0; i < n; i++) {
                uint16_t index;
                readWord(&s, &index);
                if (index >= mesh->faces.size())
                    return fail(r, "material group of mesh '%s' names face %u of %zu at byte %zu",
                                mesh->name, index, mesh->faces.size(), sub.begin);
                std::memcpy(mesh->faces[index].material, name, sizeof name);
            }
            return true;
        }
        default: return true;
        }
    });
}

// The face normal as lib3ds 1.3 makes it: (c - b) x (a - b), normalised.
static void faceNormal(const Mesh3ds& mesh, MeshFace* face) {
    const float* a = &mesh.points[3 * face->points[0]];
    const float* b = &mesh.points[3 * face->points[1]];
    const float* c = &mesh.points[3 * face->points[2]];
    float p[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
    float q[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    float n[3] = {p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
    normalize3(n);
    std::memcpy(face->normal, n, sizeof n);
}

// A mesh whose frame turns space inside out (negative determinant) is stored with its
// points mirrored through that frame's x axis; lib3ds 1.3 mirrors them back on reading
// (and on writing), so a mirrored object draws as modelled.
static void mirrorIfInverted(Mesh3ds* mesh) {
    const Matrix3ds& m = mesh->matrix;
    double det = (double)m[0][0] * ((double)m[1][1] * m[2][2] - (double)m[2][1] * m[1][2]) -
                 (double)m[1][0] * ((double)m[0][1] * m[2][2] - (double)m[2][1] * m[0][2]) +
                 (double)m[2][0] * ((double)m[0][1] * m[1][2] - (double)m[1][1] * m[0][2]);
    if (!(det < 0)) return;
    Matrix3ds inverse, mirror;
    std::memcpy(inverse, m, sizeof inverse);
    if (!invertMatrix(inverse)) return;
    std::memcpy(mirror, m, sizeof mirror);
    for (int i = 0; i < 4; i++) mirror[0][i] = -mirror[0][i];
    multiplyMatrix(mirror, inverse);
    for (size_t p = 0; p < mesh->pointCount(); p++) {
        float* v = &mesh->points[3 * p];
        float out[3];
        for (int i = 0; i < 3; i++)
            out[i] = mirror[0][i] * v[0] + mirror[1][i] * v[1] + mirror[2][i] * v[2] + mirror[3][i];
        std::memcpy(v, out, sizeof out);
    }
}

static bool readTriObject(Reader* r, const Chunk& c, Mesh3ds* mesh) {
    bool ok = eachSubChunk(r, c, 0, [&](const Chunk& sub) {
        Fields f = fieldsOf(r, sub);
        uint16_t count;
        switch (sub.id) {
        case 0x4110:  // POINT_ARRAY
            if (!readWord(&f, &count) || !countFits(&f, count, 12, "points")) return false;
            mesh->points.resize(3 * (size_t)count);
            return readFloats(&f, mesh->points.data(), 3 * count);
        case 0x4111:  // POINT_FLAG_ARRAY
            if (!readWord(&f, &count) || !countFits(&f, count, 2, "point flags")) return false;
            mesh->pointFlags.resize(count);
            for (uint16_t& flag : mesh->pointFlags) readWord(&f, &flag);
            return true;
        case 0x4140:  // TEX_VERTS
            if (!readWord(&f, &count) || !countFits(&f, count, 8, "texture coordinates"))
                return false;
            mesh->texels.resize(2 * (size_t)count);
            return readFloats(&f, mesh->texels.data(), 2 * count);
        case 0x4120: return readFaceArray(r, sub, mesh);
        case 0x4160:  // MESH_MATRIX: three axes and the origin, three floats each
            for (int i = 0; i < 4; i++) {
                if (!readFloats(&f, mesh->matrix[i], 3)) return false;
                mesh->matrix[i][3] = i == 3 ? 1.0f : 0.0f;
            }
            return true;
        case 0x4165: return readByte(&f, &mesh->colour);  // MESH_COLOR
        default: return true;
        }
    });
    if (!ok) return false;
    size_t points = mesh->pointCount();
    for (size_t i = 0; i < mesh->faces.size(); i++)
        for (int k = 0; k < 3; k++)
            if (mesh->faces[i].points[k] >= points)
                return fail(r, "face %zu of mesh '%s' names point %u of %zu at byte %zu", i,
                            mesh->name, mesh->faces[i].points[k], points, c.begin);
    // Face normals come from the points as stored, before the mirroring (so a mirrored
    // mesh's faces keep the winding its normals were made for, as in lib3ds 1.3).
    for (MeshFace& face : mesh->faces) faceNormal(*mesh, &face);
    mirrorIfInverted(mesh);
    return true;
}

// ---- materials ----------------------------------------------------------------------

static bool readTextureMap(Reader* r, const Chunk& c, Material3ds* mat, bool first) {
    return eachSubChunk(r, c, 0, [&](const Chunk& sub) {
        Fields f = fieldsOf(r, sub);
        if (sub.id == 0xA300 && first) return readName(&f, mat->textureMap, sizeof mat->textureMap);
        return true;
    });
}

static bool readMaterial(Reader* r, const Chunk& c, Material3ds* mat) {
    return eachSubChunk(r, c, 0, [&](const Chunk& sub) {
        Fields f = fieldsOf(r, sub);
        switch (sub.id) {
        case 0xA000: return readName(&f, mat->name, sizeof mat->name);
        case 0xA010: return readColour(r, sub, mat->ambient);
        case 0xA020: return readColour(r, sub, mat->diffuse);
        case 0xA030: return readColour(r, sub, mat->specular);
        case 0xA040: return readPercentage(r, sub, &mat->shininess);
        case 0xA041: return readPercentage(r, sub, &mat->shinStrength);
        case 0xA050: return readPercentage(r, sub, &mat->transparency);
        case 0xA081: mat->twoSided = true; return true;
        case 0xA085: mat->useWire = true; return true;
        case 0xA087: return readFloat(&f, &mat->wireSize);
        case 0xA200: return readTextureMap(r, sub, mat, true);
        default: return true;
        }
    });
}

// ---- cameras and lights -------------------------------------------------------------

static bool readCamera(Reader* r, const Chunk& c, Camera3ds* cam) {
    Fields f = fieldsOf(r, c);
    float lens;
    if (!readFloats(&f, cam->position, 3) || !readFloats(&f, cam->target, 3) ||
        !readFloat(&f, &cam->roll) || !readFloat(&f, &lens))
        return false;
    cam->fov = std::fabs(lens) < 1e-8f ? 45.0f : 2400.0f / lens;
    return eachSubChunk(r, c, 32, [&](const Chunk& sub) {
        Fields s = fieldsOf(r, sub);
        if (sub.id == 0x4720)  // CAM_RANGES
            return readFloat(&s, &cam->nearRange) && readFloat(&s, &cam->farRange);
        return true;
    });
}

static bool readSpotlight(Reader* r, const Chunk& c, Light3ds* light) {
    Fields f = fieldsOf(r, c);
    light->spotLight = true;
    if (!readFloats(&f, light->spotTarget, 3) || !readFloat(&f, &light->hotspot) ||
        !readFloat(&f, &light->falloff))
        return false;
    return eachSubChunk(r, c, 20, [&](const Chunk& sub) {
        Fields s = fieldsOf(r, sub);
        if (sub.id == 0x4656) return readFloat(&s, &light->roll);  // DL_SPOT_ROLL
        return true;
    });
}

static bool readLight(Reader* r, const Chunk& c, Light3ds* light) {
    Fields f = fieldsOf(r, c);
    if (!readFloats(&f, light->position, 3)) return false;
    return eachSubChunk(r, c, 12, [&](const Chunk& sub) {
        Fields s = fieldsOf(r, sub);
        // The light's colour sub-chunks sit among its own, the last one read winning.
        if (isColourChunk(sub.id)) return readColourValue(sub, &s, light->colour);
        switch (sub.id) {
        case 0x4620: light->off = true; return true;            // DL_OFF
        case 0x465B: return readFloat(&s, &light->multiplier);  // DL_MULTIPLIER
        case 0x4610: return readSpotlight(r, sub, light);
        default: return true;
        }
    });
}

// ---- keyframer ----------------------------------------------------------------------

static bool readTcb(Fields* f, KeyTcb* tcb) {
    *tcb = KeyTcb{};
    if (!readInt(f, &tcb->frame) || !readWord(f, &tcb->flags)) return false;
    float* values[5] = {&tcb->tension, &tcb->continuity, &tcb->bias, &tcb->easeTo, &tcb->easeFrom};
    for (int bit = 0; bit < 5; bit++)
        if ((tcb->flags & (1 << bit)) && !readFloat(f, values[bit])) return false;
    return true;
}

// The track header (flags, eight unused bytes, the key count), checked so that the keys
// can be reserved: each takes at least its frame, its flags and minValueBytes.
static bool readTrackHeader(Fields* f, uint16_t* flags, uint32_t* keys, uint64_t minValueBytes) {
    uint32_t unused;
    return readWord(f, flags) && readDword(f, &unused) && readDword(f, &unused) &&
           readDword(f, keys) && countFits(f, *keys, 6 + minValueBytes, "keys");
}

// Reads a track chunk's keys after those the track has (a track may come in several
// chunks), each key's value by readValue, and keeps them in frame order (stable: keys of
// one frame stay in file order).
template <class Key, class ReadValue>
static bool readTrack(Reader* r, const Chunk& c, Track<Key>* track, uint64_t minValueBytes,
                      ReadValue readValue) {
    Fields f = fieldsOf(r, c);
    uint32_t keys;
    if (!readTrackHeader(&f, &track->flags, &keys, minValueBytes)) return false;
    track->keys.reserve(track->keys.size() + keys);
    for (uint32_t i = 0; i < keys; i++) {
        Key key = {};
        if (!readTcb(&f, &key.tcb) || !readValue(&f, &key)) return false;
        if (i > 0 && key.tcb.frame < track->keys.back().tcb.frame)
            noteOddity(r, "chunk 0x%04X has keys out of frame order at byte %zu", c.id, c.begin);
        track->keys.push_back(key);
    }
    std::stable_sort(track->keys.begin(), track->keys.end(),
                     [](const Key& x, const Key& y) { return x.tcb.frame < y.tcb.frame; });
    return true;
}

static bool readVectorTrack(Reader* r, const Chunk& c, VectorTrack* track) {
    if (!readTrack(r, c, track, 12,
                   [](Fields* f, VectorKey* k) { return readFloats(f, k->value, 3); }))
        return false;
    setupVectorTrack(track);
    return true;
}

static bool readFloatTrack(Reader* r, const Chunk& c, FloatTrack* track) {
    if (!readTrack(r, c, track, 4, [](Fields* f, FloatKey* k) { return readFloat(f, &k->value); }))
        return false;
    setupFloatTrack(track);
    return true;
}

static bool readRotationTrack(Reader* r, const Chunk& c, RotationTrack* track) {
    if (!readTrack(r, c, track, 16, [](Fields* f, RotationKey* k) {
            return readFloat(f, &k->angle) && readFloats(f, k->axis, 3);
        }))
        return false;
    setupRotationTrack(track);
    return true;
}

static bool readHideTrack(Reader* r, const Chunk& c, HideTrack* track) {
    return readTrack(r, c, track, 0, [](Fields*, HideKey*) { return true; });
}

static bool readMorphTrack(Reader* r, const Chunk& c, MorphTrack* track) {
    return readTrack(r, c, track, 1,
                     [](Fields* f, MorphKey* k) { return readName(f, k->name, sizeof k->name); });
}

static bool readNode(Reader* r, const Chunk& c, Node3ds* node) {
    bool haveHeader = false;
    bool object = node->type == NodeType::object;
    bool ok = eachSubChunk(r, c, 0, [&](const Chunk& sub) {
        Fields f = fieldsOf(r, sub);
        switch (sub.id) {
        case 0xB030: return readWord(&f, &node->id);  // NODE_ID
        case 0xB010:                                  // NODE_HDR
            haveHeader = true;
            return readName(&f, node->name, sizeof node->name) && readWord(&f, &node->flags1) &&
                   readWord(&f, &node->flags2) && readWord(&f, &node->parentId);
        case 0xB013: return !object || readFloats(&f, node->pivot, 3);  // PIVOT
        case 0xB011:                                                    // INSTANCE_NAME
            return !object || readName(&f, node->instance, sizeof node->instance);
        case 0xB014:  // BOUNDBOX
            return !object ||
                   (readFloats(&f, node->boundsMin, 3) && readFloats(&f, node->boundsMax, 3));
        case 0xB015: return !object || readFloat(&f, &node->morphSmooth);  // MORPH_SMOOTH
        case 0xB020:                                                       // POS_TRACK_TAG
            return node->type == NodeType::ambient || readVectorTrack(r, sub, &node->positionTrack);
        case 0xB021: return !object || readRotationTrack(r, sub, &node->rotationTrack);
        case 0xB022: return !object || readVectorTrack(r, sub, &node->scaleTrack);
        case 0xB023:  // FOV_TRACK_TAG
            return node->type != NodeType::camera || readFloatTrack(r, sub, &node->fovTrack);
        case 0xB024:  // ROLL_TRACK_TAG
            if (node->type != NodeType::camera && node->type != NodeType::light) return true;
            return readFloatTrack(r, sub, &node->rollTrack);
        case 0xB025:  // COL_TRACK_TAG
            if (node->type != NodeType::ambient && node->type != NodeType::light) return true;
            return readVectorTrack(r, sub, &node->colourTrack);
        case 0xB026: return !object || readMorphTrack(r, sub, &node->morphTrack);
        case 0xB027:  // HOT_TRACK_TAG
            return node->type != NodeType::light || readFloatTrack(r, sub, &node->hotspotTrack);
        case 0xB028:  // FALL_TRACK_TAG
            return node->type != NodeType::light || readFloatTrack(r, sub, &node->falloffTrack);
        case 0xB029: return !object || readHideTrack(r, sub, &node->hideTrack);
        default: return true;
        }
    });
    if (!ok) return false;
    if (!haveHeader) return fail(r, "keyframer node without a header at byte %zu", c.begin);
    return true;
}

static NodeType nodeTypeOf(uint16_t tag) {
    switch (tag) {
    case 0xB001: return NodeType::ambient;
    case 0xB002: return NodeType::object;
    case 0xB003: return NodeType::camera;
    case 0xB004: return NodeType::target;
    case 0xB005: return NodeType::light;
    case 0xB006: return NodeType::spot;  // L_TARGET_NODE_TAG: where a spotlight points
    default: return NodeType::light;     // SPOTLIGHT_NODE_TAG: the spotlight itself
    }
}

static bool readKeyframer(Reader* r, const Chunk& c, Scene3ds* scene) {
    uint16_t number = 0;  // a node without an id chunk is numbered by its place
    return eachSubChunk(r, c, 0, [&](const Chunk& sub) {
        Fields f = fieldsOf(r, sub);
        switch (sub.id) {
        case 0xB00A:  // KFHDR
            return readWord(&f, &scene->keyframerRevision) &&
                   readName(&f, scene->keyframerName, sizeof scene->keyframerName) &&
                   readInt(&f, &scene->frames);
        case 0xB008: return readInt(&f, &scene->segmentFrom) && readInt(&f, &scene->segmentTo);
        case 0xB009: return readInt(&f, &scene->currentFrame);
        case 0xB001:
        case 0xB002:
        case 0xB003:
        case 0xB004:
        case 0xB005:
        case 0xB006:
        case 0xB007: {
            scene->nodes.emplace_back();
            Node3ds* node = &scene->nodes.back();
            node->type = nodeTypeOf(sub.id);
            node->id = number++;
            node->parentId = noParent;
            node->parent = -1;
            identityMatrix(node->matrix);
            node->scale[0] = node->scale[1] = node->scale[2] = 1.0f;
            node->rotation[3] = 1.0f;
            return readNode(r, sub, node);
        }
        default: return true;
        }
    });
}

// ---- node tree ----------------------------------------------------------------------

// Deeper hierarchies are refused: the draw walks the tree recursively.
static const int maxNodeDepth = 256;

template <class T>
static void sortByName(std::vector<int>* indices, const std::vector<T>& items) {
    std::stable_sort(indices->begin(), indices->end(),
                     [&](int a, int b) { return std::strcmp(items[a].name, items[b].name) < 0; });
}

// A node hangs under the first node of the file that carries its parent id; one whose
// parent id names no node stays at the top. With ids that tell nodes apart, that is the
// tree lib3ds 1.3 builds whether parents come before their children or after them.
static bool buildNodeTree(Reader* r, Scene3ds* scene) {
    std::vector<Node3ds>& nodes = scene->nodes;
    std::vector<int> firstWithId(65536, -1);
    for (size_t i = 0; i < nodes.size(); i++) {
        if (firstWithId[nodes[i].id] < 0) firstWithId[nodes[i].id] = (int)i;
        else
            noteOddity(r, "keyframer nodes '%s' and '%s' share id %u",
                       nodes[firstWithId[nodes[i].id]].name, nodes[i].name, nodes[i].id);
    }
    for (size_t i = 0; i < nodes.size(); i++) {
        Node3ds& node = nodes[i];
        node.parent = node.parentId == noParent ? -1 : firstWithId[node.parentId];
        if (node.parent < 0) scene->roots.push_back((int)i);
        else nodes[node.parent].children.push_back((int)i);
    }
    // Parents before children, top down; whatever is not reached from the top hangs in a
    // loop of parents.
    std::vector<int> depth(nodes.size(), 0);
    std::vector<int>& order = scene->evalOrder;
    sortByName(&scene->roots, nodes);
    order = scene->roots;
    for (size_t k = 0; k < order.size(); k++) {
        Node3ds& node = nodes[order[k]];
        sortByName(&node.children, nodes);
        for (int child : node.children) {
            depth[child] = depth[order[k]] + 1;
            if (depth[child] > maxNodeDepth)
                return fail(r, "keyframer node '%s' lies deeper than %d levels", nodes[child].name,
                            maxNodeDepth);
            order.push_back(child);
        }
    }
    if (order.size() != nodes.size()) {
        std::vector<bool> reached(nodes.size(), false);
        for (int i : order) reached[i] = true;
        for (size_t i = 0; i < nodes.size(); i++)
            if (!reached[i])
                return fail(r, "keyframer node '%s' (id %u) is its own ancestor", nodes[i].name,
                            nodes[i].id);
    }
    return true;
}

// ---- file ---------------------------------------------------------------------------

static bool readNamedObject(Reader* r, const Chunk& c, Scene3ds* scene) {
    Fields f = fieldsOf(r, c);
    char name[64] = {};
    if (!readName(&f, name, sizeof name)) return false;
    size_t nameBytes = f.at - (c.begin + 6);
    return eachSubChunk(r, c, nameBytes, [&](const Chunk& sub) {
        switch (sub.id) {
        case 0x4100: {  // N_TRI_OBJECT
            scene->meshes.emplace_back();
            Mesh3ds* mesh = &scene->meshes.back();
            std::memcpy(mesh->name, name, sizeof name);
            identityMatrix(mesh->matrix);
            return readTriObject(r, sub, mesh);
        }
        case 0x4600: {  // N_DIRECT_LIGHT
            scene->lights.push_back(Light3ds{});
            Light3ds* light = &scene->lights.back();
            std::memcpy(light->name, name, sizeof name);
            return readLight(r, sub, light);
        }
        case 0x4700: {  // N_CAMERA
            scene->cameras.push_back(Camera3ds{});
            Camera3ds* cam = &scene->cameras.back();
            std::memcpy(cam->name, name, sizeof name);
            return readCamera(r, sub, cam);
        }
        default: return true;
        }
    });
}

// What a material without the chunk for it gets: lib3ds 1.3's defaults.
static bool readMaterialEntry(Reader* r, const Chunk& c, Scene3ds* scene) {
    Material3ds mat = {};
    for (int i = 0; i < 3; i++) {
        mat.ambient[i] = mat.diffuse[i] = 0.588235f;
        mat.specular[i] = 0.898039f;
    }
    mat.shininess = 0.1f;
    mat.wireSize = 1.0f;
    scene->materials.push_back(mat);
    return readMaterial(r, c, &scene->materials.back());
}

static bool readEditor(Reader* r, const Chunk& c, Scene3ds* scene) {
    return eachSubChunk(r, c, 0, [&](const Chunk& sub) {
        Fields f = fieldsOf(r, sub);
        switch (sub.id) {
        case 0x3D3E: return readDword(&f, &scene->meshVersion);  // MESH_VERSION
        case 0x0100: return readFloat(&f, &scene->masterScale);  // MASTER_SCALE
        case 0xAFFF: return readMaterialEntry(r, sub, scene);
        case 0x4000: return readNamedObject(r, sub, scene);
        default: return true;
        }
    });
}

// The lists by name, stable, as lib3ds 1.3 inserts them.
template <class T>
static void sortListByName(std::vector<T>* items) {
    std::stable_sort(items->begin(), items->end(),
                     [](const T& a, const T& b) { return std::strcmp(a.name, b.name) < 0; });
}

Scene3ds* read3ds(const unsigned char* bytes, size_t length, char* reason, size_t reasonSize) {
    Reader reader = {bytes, bytes ? length : 0, reason, reasonSize, false, ""};
    Reader* r = &reader;
    if (reason && reasonSize) reason[0] = '\0';
    Chunk top = {};
    if (!bytes || !chunkAt(r, 0, reader.size, &top)) {
        if (!bytes || length < 6) {
            r->failed = false;
            fail(r, "too short for a 3DS scene (%zu bytes)", reader.size);
        }
        return nullptr;
    }
    Scene3ds* scene = new (std::nothrow) Scene3ds();
    if (!scene) {
        fail(r, "out of memory");
        return nullptr;
    }
    scene->frames = 100;  // what a scene without a keyframer header lasts
    scene->segmentTo = 100;
    scene->masterScale = 1.0f;
    bool ok;
    switch (top.id) {
    case 0x3D3D: ok = readEditor(r, top, scene); break;  // MDATA alone
    case 0x4D4D:
    case 0x3DAA:
    case 0xC23D:  // M3DMAGIC, MLIBMAGIC, CMAGIC
        ok = eachSubChunk(r, top, 0, [&](const Chunk& sub) {
            switch (sub.id) {
            case 0x3D3D: return readEditor(r, sub, scene);
            case 0xB000: return readKeyframer(r, sub, scene);
            case 0xAFFF: return readMaterialEntry(r, sub, scene);
            default: return true;
            }
        });
        break;
    default: ok = fail(r, "not a 3DS scene: top chunk 0x%04X", top.id);
    }
    if (ok) ok = buildNodeTree(r, scene);
    if (!ok) {
        delete scene;
        return nullptr;
    }
    sortListByName(&scene->materials);
    sortListByName(&scene->meshes);
    sortListByName(&scene->cameras);
    sortListByName(&scene->lights);
    std::memcpy(scene->oddity, reader.oddity, sizeof scene->oddity);
    return scene;
}

void free3ds(Scene3ds* scene) { delete scene; }

// The lists are sorted by name, stably: the first of equal names is the one a linear search
// finds first, and a draw that looks up a material per face stays cheap however many
// materials a file lists.
template <class T>
static const T* firstByName(const std::vector<T>& items, const char* name) {
    auto at = std::lower_bound(items.begin(), items.end(), name, [](const T& item, const char* n) {
        return std::strcmp(item.name, n) < 0;
    });
    return at != items.end() && std::strcmp(at->name, name) == 0 ? &*at : nullptr;
}

const Material3ds* materialByName(const Scene3ds* scene, const char* name) {
    return firstByName(scene->materials, name);
}

const Mesh3ds* meshByName(const Scene3ds* scene, const char* name) {
    return firstByName(scene->meshes, name);
}

static Node3ds* findNode(Scene3ds* scene, const std::vector<int>& list, const char* name,
                         NodeType type) {
    for (int i : list) {
        Node3ds* node = &scene->nodes[i];
        if (node->type == type && std::strcmp(node->name, name) == 0) return node;
        if (Node3ds* found = findNode(scene, node->children, name, type)) return found;
    }
    return nullptr;
}

Node3ds* nodeByName(Scene3ds* scene, const char* name, NodeType type) {
    return findNode(scene, scene->roots, name, type);
}
