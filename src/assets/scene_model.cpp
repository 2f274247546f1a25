// scene_model.cpp - .3ds scenes: read with lib3ds from memory, drawn through a named camera.
//
// lib3ds 1.3 trusts its input: a chunk of length 0 makes it loop forever, a material group
// may index faces past the face list, key counts drive unbounded allocation, and faces may
// name points that do not exist. Every entry is therefore walked here first (chunk lengths
// against their parents, counts against the bytes that hold them) and the meshes are
// checked after reading, so a damaged archive costs a console line, not the show.
#include "assets/scene_model.h"

#include "assets/damage.h"

#include <lib3ds/chunk.h>
#include <lib3ds/file.h>
#include <lib3ds/io.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/matrix.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "assets/archive.h"
#include "platform/platform.h"

// ---- memory stream ------------------------------------------------------------------

struct MemoryStream {
    int32_t position;            // read offset from the start of the entry, 0..size
    int32_t size;                // byte length of the entry
    const unsigned char* data;   // the entry (owned by the caller)
    bool failed;                 // a read or seek went past the end; sticky
};

// lib3ds asks after every chunk header; once set, the read unwinds with failure.
static Lib3dsBool streamError(void* self) {
    return static_cast<MemoryStream*>(self)->failed ? LIB3DS_TRUE : LIB3DS_FALSE;
}

static long streamSeek(void* self, long offset, Lib3dsIoSeek origin) {
    MemoryStream* stream = static_cast<MemoryStream*>(self);
    long base;
    switch (origin) {
    case LIB3DS_SEEK_SET: base = 0; break;
    case LIB3DS_SEEK_CUR: base = stream->position; break;
    case LIB3DS_SEEK_END: base = stream->size; break;
    default: return 0;
    }
    // Chunk lengths are 32-bit values from the file; anything outside the entry is damage.
    if (offset < -(long)stream->size || offset > (long)stream->size ||
        base + offset < 0 || base + offset > stream->size) {
        stream->failed = true;
        return 0;
    }
    stream->position = (int32_t)(base + offset);
    return 1;
}

static long streamTell(void* self) { return static_cast<MemoryStream*>(self)->position; }

static size_t streamRead(void* self, void* buffer, size_t size) {
    MemoryStream* stream = static_cast<MemoryStream*>(self);
    size_t left = (size_t)(stream->size - stream->position);
    size_t n = size <= left ? size : left;
    if (n > 0) std::memcpy(buffer, stream->data + stream->position, n);
    if (n < size) {
        // lib3ds uses what it asked for whether or not it came: give it zeros, not stack
        // garbage, and fail the read at the next chunk header.
        std::memset(static_cast<unsigned char*>(buffer) + n, 0, size - n);
        stream->failed = true;
    }
    stream->position += (int32_t)n;
    return n;
}

// ---- guard: the chunk tree before lib3ds sees it ------------------------------------

static const int maxChunkDepth = 32;
static const uint32_t maxKeysPerTrack = 16384;   // insertion into lib3ds tracks is O(n^2)
static const uint32_t maxListEntries = 4096;     // objects, materials, nodes: O(n^2) inserts

struct NodeLink { uint16_t id, parent; };   // keyframer node ids, as lib3ds keeps them

struct ChunkGuard {
    const unsigned char* data;
    uint32_t size;
    uint32_t objects, materials, nodes;
    std::vector<NodeLink> links;   // every keyframer node so far, in reading order
};

static uint16_t readWord(const unsigned char* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
static uint32_t readDword(const unsigned char* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) |
           ((uint32_t)p[3] << 24);
}

// Length of a NUL-terminated name of at most 64 bytes at p, terminator included; 0 when
// there is none within the bytes left (lib3ds refuses such names as well).
static uint32_t nameLength(const unsigned char* p, uint32_t left) {
    uint32_t limit = left < 64 ? left : 64;
    for (uint32_t i = 0; i < limit; i++)
        if (p[i] == 0) return i + 1;
    return 0;
}

// Bytes of fixed data that lib3ds reads ahead of the sub-chunks of a container chunk, or
// -1 when lib3ds does not read the chunk as a list of sub-chunks. For the variable-size
// prefixes (names, face lists) the payload decides.
static int64_t containerPrefix(uint16_t id, const unsigned char* payload, uint32_t length) {
    switch (id) {
    case LIB3DS_M3DMAGIC: case LIB3DS_MLIBMAGIC: case LIB3DS_MDATA: case LIB3DS_KFDATA:
    case LIB3DS_N_TRI_OBJECT: case LIB3DS_MAT_ENTRY: case LIB3DS_AMBIENT_LIGHT:
    case LIB3DS_SOLID_BGND: case LIB3DS_DEFAULT_VIEW:
    case LIB3DS_MAT_AMBIENT: case LIB3DS_MAT_DIFFUSE: case LIB3DS_MAT_SPECULAR:
    case LIB3DS_MAT_SHININESS: case LIB3DS_MAT_SHIN2PCT: case LIB3DS_MAT_TRANSPARENCY:
    case LIB3DS_MAT_XPFALL: case LIB3DS_MAT_REFBLUR: case LIB3DS_MAT_SELF_ILPCT:
    case LIB3DS_MAT_TEXMAP: case LIB3DS_MAT_TEXMASK: case LIB3DS_MAT_TEX2MAP:
    case LIB3DS_MAT_TEX2MASK: case LIB3DS_MAT_OPACMAP: case LIB3DS_MAT_OPACMASK:
    case LIB3DS_MAT_BUMPMAP: case LIB3DS_MAT_BUMPMASK: case LIB3DS_MAT_SPECMAP:
    case LIB3DS_MAT_SPECMASK: case LIB3DS_MAT_SHINMAP: case LIB3DS_MAT_SHINMASK:
    case LIB3DS_MAT_SELFIMAP: case LIB3DS_MAT_SELFIMASK: case LIB3DS_MAT_REFLMAP:
    case LIB3DS_MAT_REFLMASK:
    case LIB3DS_AMBIENT_NODE_TAG: case LIB3DS_OBJECT_NODE_TAG: case LIB3DS_CAMERA_NODE_TAG:
    case LIB3DS_TARGET_NODE_TAG: case LIB3DS_LIGHT_NODE_TAG: case LIB3DS_L_TARGET_NODE_TAG:
    case LIB3DS_SPOTLIGHT_NODE_TAG:
        return 0;
    case LIB3DS_V_GRADIENT: return 4;
    case LIB3DS_N_DIRECT_LIGHT: return 12;
    case LIB3DS_VIEWPORT_LAYOUT: return 14;
    case LIB3DS_FOG: case LIB3DS_LAYER_FOG: case LIB3DS_DISTANCE_CUE: return 16;
    case LIB3DS_DL_SPOTLIGHT: return 20;
    case LIB3DS_N_CAMERA: return 32;
    case LIB3DS_NAMED_OBJECT: {
        uint32_t n = nameLength(payload, length);
        return n == 0 ? -2 : n;
    }
    case LIB3DS_FACE_ARRAY:
        if (length < 2) return -2;
        return 2 + 8 * (int64_t)readWord(payload);
    default: return -1;
    }
}

// Bytes of one key's value in a track chunk (morph keys hold a name instead).
static int trackKeyValueBytes(uint16_t id) {
    switch (id) {
    case LIB3DS_POS_TRACK_TAG: case LIB3DS_SCL_TRACK_TAG: case LIB3DS_COL_TRACK_TAG: return 12;
    case LIB3DS_ROT_TRACK_TAG: return 16;
    case LIB3DS_FOV_TRACK_TAG: case LIB3DS_ROLL_TRACK_TAG: case LIB3DS_HOT_TRACK_TAG:
    case LIB3DS_FALL_TRACK_TAG: return 4;
    case LIB3DS_MORPH_TRACK_TAG: return 1;
    case LIB3DS_HIDE_TRACK_TAG: return 0;
    default: return -1;
    }
}

// Counts in leaf chunks against the bytes that hold them. faceCount is the face count of
// the enclosing face list (material groups index into it).
static bool leafFits(uint16_t id, const unsigned char* p, uint32_t length, uint32_t faceCount) {
    switch (id) {
    case LIB3DS_POINT_ARRAY:
        return length >= 2 && 2 + 12ull * readWord(p) <= length;
    case LIB3DS_POINT_FLAG_ARRAY:
        return length >= 2 && 2 + 2ull * readWord(p) <= length;
    case LIB3DS_TEX_VERTS:
        return length >= 2 && 2 + 8ull * readWord(p) <= length;
    case LIB3DS_SMOOTH_GROUP:
        return 4ull * faceCount <= length;
    // A node's id decides where lib3ds links it: read from the chunk, not past it.
    case LIB3DS_NODE_ID:
        return length >= 2;
    // Names lib3ds reads up to their NUL: the NUL must lie inside the chunk.
    case LIB3DS_MAT_NAME: case LIB3DS_MAT_MAPNAME: case LIB3DS_INSTANCE_NAME:
    case LIB3DS_BIT_MAP: case LIB3DS_DL_SPOT_PROJECTOR: case LIB3DS_NODE_HDR:
        return nameLength(p, length) != 0;
    case LIB3DS_KFHDR:   // revision, then a name of at most 12 characters
        return length >= 2 && nameLength(p + 2, length - 2 < 13 ? length - 2 : 13) != 0;
    case LIB3DS_MSH_BOXMAP: {
        uint32_t at = 0;
        for (int side = 0; side < 6; side++) {
            uint32_t name = nameLength(p + at, length - at);
            if (name == 0) return false;
            at += name;
        }
        return true;
    }
    case LIB3DS_MSH_MAT_GROUP: {
        uint32_t name = nameLength(p, length);
        if (name == 0 || name + 2 > length) return false;
        uint32_t count = readWord(p + name);
        if (name + 2 + 2ull * count > length) return false;
        for (uint32_t i = 0; i < count; i++)
            if (readWord(p + name + 2 + 2 * i) >= faceCount) return false;
        return true;
    }
    default: break;
    }
    int valueBytes = trackKeyValueBytes(id);
    if (valueBytes >= 0) {
        // Flags, two unused words, the key count; then each key: frame, tcb flags, one
        // float per tcb flag set, the value. Walked key by key, so lib3ds never reads on
        // into the next chunk or past the entry (which fails the node and leaks it).
        if (length < 14) return false;
        uint32_t keys = readDword(p + 10);
        if (keys > maxKeysPerTrack) return false;
        uint32_t at = 14;
        for (uint32_t k = 0; k < keys; k++) {
            if (length - at < 6) return false;
            uint16_t tcbFlags = readWord(p + at + 4);
            at += 6;
            for (int bit = 0; bit < 5; bit++)
                if (tcbFlags & (1 << bit)) at += 4;
            if (at > length) return false;
            if (id == LIB3DS_MORPH_TRACK_TAG) {
                // lib3ds reads a morph key's name into 11 bytes, not the usual 64: a longer
                // one fails the node half read (and leaks it).
                uint32_t left = length - at;
                uint32_t name = nameLength(p + at, left < 11 ? left : 11);
                if (name == 0) return false;
                at += name;
            } else {
                if ((uint32_t)valueBytes > length - at) return false;
                at += (uint32_t)valueBytes;
            }
        }
        return true;
    }
    return true;
}

// lib3ds reads the sub-chunks of a container up to the first one with id 0 and skips the
// rest, so every walk here stops there as well: what lies beyond is neither read nor checked.
static bool subChunkAt(const unsigned char* data, uint32_t at, uint32_t end) {
    return at + 6 <= end && readWord(data + at) != 0;
}

// lib3ds computes face normals as soon as a mesh is read, straight through the face's
// point indices: every face of the object must name a point of its last point list.
static bool triObjectIsSound(const unsigned char* data, uint32_t begin, uint32_t end) {
    uint32_t points = 0;
    for (uint32_t at = begin; subChunkAt(data, at, end); at += readDword(data + at + 2))
        if (readWord(data + at) == LIB3DS_POINT_ARRAY) points = readWord(data + at + 6);
    for (uint32_t at = begin; subChunkAt(data, at, end); at += readDword(data + at + 2)) {
        if (readWord(data + at) != LIB3DS_FACE_ARRAY) continue;
        uint32_t faces = readWord(data + at + 6);
        const unsigned char* face = data + at + 8;
        for (uint32_t f = 0; f < faces; f++, face += 8)
            for (int corner = 0; corner < 3; corner++)
                if (readWord(face + 2 * corner) >= points) return false;
    }
    return true;
}

// lib3ds links keyframer nodes by id as it reads them. When a node turns out to be the
// parent of nodes read before it, lib3ds moves those under it by recursion, which loops
// forever on self-parents and cycles and loses nodes on damaged names. Writers list a
// parent before its children, so that is required here: each parent id must belong to one
// earlier node (or to none at all: the node then simply stays at the top). Every keyframer
// section adds to the same node tree, so the rule holds across all of them (see
// nodeLinksAreSound); here the links of one section are gathered as lib3ds will see them.
static bool gatherNodeLinks(ChunkGuard* guard, uint32_t begin, uint32_t end) {
    const unsigned char* data = guard->data;
    uint32_t number = 0;   // lib3ds numbers the nodes of each section from 0
    for (uint32_t at = begin; subChunkAt(data, at, end); at += readDword(data + at + 2)) {
        uint16_t tag = readWord(data + at);
        if (tag < LIB3DS_AMBIENT_NODE_TAG || tag > LIB3DS_SPOTLIGHT_NODE_TAG) continue;
        // Without their chunks lib3ds numbers a node by its place and leaves the parent 0
        // (not "no parent"): a first node whose header lib3ds never reaches is its own parent.
        NodeLink link = {(uint16_t)number++, 0};
        uint32_t nodeEnd = at + readDword(data + at + 2);
        for (uint32_t sub = at + 6; subChunkAt(data, sub, nodeEnd);
             sub += readDword(data + sub + 2)) {
            uint16_t id = readWord(data + sub);
            uint32_t length = readDword(data + sub + 2) - 6;
            const unsigned char* payload = data + sub + 6;
            if (id == LIB3DS_NODE_ID) link.id = readWord(payload);   // leafFits: 2 bytes there
            if (id == LIB3DS_NODE_HDR) {
                uint32_t name = nameLength(payload, length);
                if (name == 0 || name + 6 > length) return false;
                link.parent = readWord(payload + name + 4);
            }
        }
        guard->links.push_back(link);
    }
    return true;
}

// The links of every node of the file, in the order lib3ds inserts them.
static bool nodeLinksAreSound(const std::vector<NodeLink>& links) {
    for (size_t i = 0; i < links.size(); i++) {
        if (links[i].parent == LIB3DS_NO_PARENT) continue;
        size_t holders = 0, holder = 0;
        for (size_t j = 0; j < links.size(); j++)
            if (links[j].id == links[i].parent) {
                holders++;
                holder = j;
            }
        if (holders > 1 || (holders == 1 && holder >= i)) return false;
    }
    return true;
}

// Walks the sub-chunks in [begin, end) of a container.
static bool walkChunks(ChunkGuard* guard, uint32_t begin, uint32_t end, int depth,
                       uint32_t faceCount) {
    if (depth > maxChunkDepth) return false;
    uint32_t at = begin;
    while (at < end) {
        if (end - at < 6) return false;
        uint16_t id = readWord(guard->data + at);
        if (id == 0) return true;   // lib3ds stops reading this container here
        uint32_t length = readDword(guard->data + at + 2);
        if (length < 6 || length > end - at) return false;
        const unsigned char* payload = guard->data + at + 6;
        uint32_t payloadLength = length - 6;

        if (id == LIB3DS_NAMED_OBJECT && ++guard->objects > maxListEntries) return false;
        if (id == LIB3DS_MAT_ENTRY && ++guard->materials > maxListEntries) return false;
        if (id >= LIB3DS_AMBIENT_NODE_TAG && id <= LIB3DS_SPOTLIGHT_NODE_TAG &&
            ++guard->nodes > maxListEntries)
            return false;

        int64_t prefix = containerPrefix(id, payload, payloadLength);
        if (prefix == -2 || prefix > (int64_t)payloadLength) return false;
        if (prefix >= 0) {
            uint32_t innerFaces = id == LIB3DS_FACE_ARRAY ? readWord(payload) : faceCount;
            if (!walkChunks(guard, at + 6 + (uint32_t)prefix, at + length, depth + 1,
                            innerFaces))
                return false;
            // Only now are its sub-chunks known to be sound enough to step through.
            if (id == LIB3DS_N_TRI_OBJECT && !triObjectIsSound(guard->data, at + 6, at + length))
                return false;
            if (id == LIB3DS_KFDATA && !gatherNodeLinks(guard, at + 6, at + length))
                return false;
        } else if (!leafFits(id, payload, payloadLength, faceCount)) {
            return false;
        }
        at += length;
    }
    return true;
}

// The whole entry: one top chunk that lib3ds knows, inside the entry, sound throughout.
static bool chunkTreeIsSound(const unsigned char* bytes, int32_t length) {
    if (!bytes || length < 6) return false;
    ChunkGuard guard = {bytes, (uint32_t)length, 0, 0, 0, {}};
    uint16_t id = readWord(bytes);
    if (id != LIB3DS_M3DMAGIC && id != LIB3DS_MDATA && id != LIB3DS_MLIBMAGIC) return false;
    uint32_t topLength = readDword(bytes + 2);
    if (topLength > (uint32_t)length) return false;   // truncated
    return walkChunks(&guard, 0, topLength, 0, 0) && nodeLinksAreSound(guard.links);
}

// What lib3ds read must be drawable: every face corner names an existing point.
static bool meshesAreSound(Lib3dsFile* file) {
    for (Lib3dsMesh* mesh = file->meshes; mesh; mesh = mesh->next) {
        if (mesh->faces > 0 && !mesh->faceL) return false;
        for (Lib3dsDword f = 0; f < mesh->faces; f++)
            for (int corner = 0; corner < 3; corner++)
                if (mesh->faceL[f].points[corner] >= mesh->points) return false;
    }
    return true;
}

// lib3ds reads the fixed fields of a chunk without looking at the chunk's length, so a
// short chunk at the very end of a sound tree would run past the entry and fail the read
// halfway. lib3ds copes badly with that (it leaks the half-read node and never unwinds its
// static chunk-nesting record, which overflows after a few such reads), so it reads from
// a copy with zeros after the entry; the stream still fails anything beyond those.
static const int32_t readPadding = 256;

Lib3dsFile* readFromMemory(const unsigned char* bytes, int32_t length) {
    if (!chunkTreeIsSound(bytes, length)) return nullptr;
    unsigned char* padded = (unsigned char*)std::calloc((size_t)length + readPadding, 1);
    if (!padded) return nullptr;
    std::memcpy(padded, bytes, (size_t)length);
    MemoryStream stream = {0, length + readPadding, padded, false};
    Lib3dsFile* file = lib3ds_file_new();
    Lib3dsIo* io =
        file ? lib3ds_io_new(&stream, streamError, streamSeek, streamTell, streamRead, nullptr)
             : nullptr;
    bool ok = io && lib3ds_file_read(file, io) && !stream.failed && meshesAreSound(file);
    if (io) lib3ds_io_free(io);
    std::free(padded);
    if (!ok && file) {
        lib3ds_file_free(file);
        file = nullptr;
    }
    return file;
}

int32_t sceneFrameCount(Archive* archive, const char* assetName) {
    unsigned char* bytes = archive->load(assetName);
    if (!bytes) return 0;
    Lib3dsFile* file = readFromMemory(bytes, (int32_t)archive->entrySize(assetName));
    std::free(bytes);
    if (!file) return 0;
    int32_t frames = file->frames;
    lib3ds_file_free(file);
    return frames;
}

// ---- loading ------------------------------------------------------------------------

static void copyName(char* destination, const char* source) {
    std::snprintf(destination, 64, "%s", source);   // at most 63 characters and a NUL
}

// One texture per material, in lib3ds's list order, into entries 1..127.
static void loadMaterialTextures(SceneModel* model, Archive* archive) {
    TextureLoader loader;   // this scene's own
    int k = 1;
    for (Lib3dsMaterial* mat = model->file->materials; mat; mat = mat->next, k++) {
        const char* textureName = mat->texture1_map.name;
        if (k > 127) {
            consolePrintf("Material %s pominiety: tablica tekstur sceny jest pelna.\n",
                          mat->name);
            continue;
        }
        consolePrintf("Laduje teksture : %s\n", textureName);
        consolePrintf("Transparency: %f\n", mat->transparency);
        MaterialTexture* entry = &model->materialTextures[k];
        glGenTextures(1, &entry->textureId);
        // No texture map: nothing to decode; the material draws in its colour.
        if (textureName[0] != '\0')
            loader.load(textureName, archive, entry->textureId, GL_REPEAT, false, 0, 0, 0);
        copyName(entry->textureName, textureName);
        copyName(entry->materialName, mat->name);
    }
}

void SceneModel::load(const char* assetName, Archive* archive) {
    unsigned char* bytes = archive->load(assetName);
    int32_t length = (int32_t)archive->entrySize(assetName);
    if (bytes) {
        file = readFromMemory(bytes, length);
        if (!file) {
            consolePrintf("Scena %s jest uszkodzona i nie zostanie pokazana.\n", assetName);
            reportDamage("scene %s is damaged and will not be shown", assetName);
        }
    }
    frameCount = file ? file->frames : 0;
    cameraName = "Camera01";
    if (file) loadMaterialTextures(this, archive);
    draw(0.0f);
    std::free(bytes);
}

void SceneModel::destroy() {
    // GL lists and textures go with the context; the scene itself is plain heap.
    if (file) lib3ds_file_free(file);
    file = nullptr;
}

// ---- drawing ------------------------------------------------------------------------

// The faces of one mesh, recorded into the list being compiled.
static void recordMesh(SceneModel* model, Lib3dsMesh* mesh) {
    Lib3dsMatrix inverse;
    lib3ds_matrix_copy(inverse, mesh->matrix);
    lib3ds_matrix_inv(inverse);
    glMultMatrixf(&inverse[0][0]);

    Lib3dsVector* normals = (Lib3dsVector*)std::malloc(3 * sizeof(Lib3dsVector) *
                                                       (mesh->faces > 0 ? mesh->faces : 1));
    if (!normals) return;
    lib3ds_mesh_calculate_normals(mesh, normals);
    // A texel list that does not cover every point is no texel list.
    bool texels = mesh->texelL && mesh->texels >= mesh->points;

    for (Lib3dsDword f = 0; f < mesh->faces; f++) {
        Lib3dsFace* face = &mesh->faceL[f];
        Lib3dsMaterial* mat =
            face->material[0] ? lib3ds_file_material_by_name(model->file, face->material) : nullptr;
        // Without a material the face keeps the colour and binding of the faces before it.
        if (mat) {
            const char* textureName = mat->texture1_map.name;
            if (textureName[0] != '\0') {
                for (int k = 1; k <= 127; k++) {
                    const MaterialTexture& entry = model->materialTextures[k];
                    if (entry.textureId != 0 && strcasecmp(entry.textureName, textureName) == 0)
                        glBindTexture(GL_TEXTURE_2D, entry.textureId);
                }
            }
            if (mat->use_wire) {
                glPolygonMode(mat->two_sided ? GL_FRONT_AND_BACK : GL_FRONT, GL_LINE);
                if (mat->wire_size > 0) glLineWidth(mat->wire_size);
            }
            glColor4f(mat->diffuse[0], mat->diffuse[1], mat->diffuse[2],
                      1.0f - mat->transparency);
        }
        glBegin(GL_TRIANGLES);
        for (int corner = 0; corner < 3; corner++) {
            Lib3dsWord point = face->points[corner];
            glNormal3fv(normals[3 * f + corner]);
            if (texels) glTexCoord2fv(mesh->texelL[point]);
            glVertex3fv(mesh->pointL[point].pos);
        }
        glEnd();
    }
    std::free(normals);
}

static void drawNode(SceneModel* model, Lib3dsNode* node) {
    for (Lib3dsNode* child = node->childs; child; child = child->next) drawNode(model, child);
    if (node->type != LIB3DS_OBJECT_NODE) {
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        return;
    }
    if (std::strcmp(node->name, "$$$DUMMY") == 0) return;

    if (node->user.d == 0) {
        Lib3dsMesh* mesh = lib3ds_file_mesh_by_name(model->file, node->name);
        if (!mesh) return;
        GLuint list = glGenLists(1);
        node->user.d = list;
        if (list == 0) {
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            return;
        }
        glNewList(list, GL_COMPILE);
        recordMesh(model, mesh);
        glEndList();
    }
    glPushMatrix();
    glMultMatrixf(&node->matrix[0][0]);
    const float* pivot = node->data.object.pivot;
    glTranslatef(-pivot[0], -pivot[1], -pivot[2]);
    glCallList(node->user.d);
    glPopMatrix();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

// Light index advances only after a spotlight: an omni light shares its GL light with the
// light after it, which overwrites it. Lights beyond what GL has are left out.
static void setLights(Lib3dsFile* file) {
    GLint maxLights = 8;
    glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
    int i = 0;
    for (Lib3dsLight* light = file->lights; light && i < maxLights; light = light->next) {
        GLenum id = GL_LIGHT0 + (GLenum)i;
        GLfloat ambient[4] = {0, 0, 0, 1};
        GLfloat colour[4] = {light->color[0], light->color[1], light->color[2], 1};
        GLfloat position[4] = {light->position[0], light->position[1], light->position[2], 1};
        glEnable(id);
        glLightfv(id, GL_AMBIENT, ambient);
        glLightfv(id, GL_DIFFUSE, colour);
        glLightfv(id, GL_SPECULAR, colour);
        glLightfv(id, GL_POSITION, position);
        if (light->spot_light) {
            GLfloat direction[3] = {light->spot[0] - light->position[0],
                                    light->spot[1] - light->position[1],
                                    light->spot[2] - light->position[2]};
            glLightfv(id, GL_SPOT_DIRECTION, direction);
            i++;
        }
    }
}

void SceneModel::draw(float frame) {
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    if (!file) return;

    const char* name = cameraName.load();   // once: camera and target from the same name
    Lib3dsNode* camera = lib3ds_file_node_by_name(file, name, LIB3DS_CAMERA_NODE);
    Lib3dsNode* target = lib3ds_file_node_by_name(file, name, LIB3DS_TARGET_NODE);
    if (!camera || !target) return;

    glLoadIdentity();
    glRotatef(-90, 1, 0, 0);
    setLights(file);
    Lib3dsMatrix view;
    lib3ds_matrix_camera(view, camera->data.camera.pos, target->data.target.pos,
                         camera->data.camera.roll);
    glMultMatrixf(&view[0][0]);
    for (Lib3dsNode* node = file->nodes; node; node = node->next) drawNode(this, node);
    lib3ds_file_eval(file, frame);
}
