// Damaged scenes fail with the reason and the place; scenes whose keys are valid but absurd
// evaluate without crashing, hanging or reading out of bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "assets/keyframes.h"
#include "assets/model3ds.h"
#include "scene_builder.h"

namespace {

std::string reasonOf(const Bytes& bytes) {
    char reason[160] = "";
    Scene3ds* scene = read3ds(bytes.data(), bytes.size(), reason, sizeof reason);
    if (scene) {
        free3ds(scene);
        return "(read)";
    }
    return reason;
}

// A material, a mesh with a material group, its node with a morph track, a camera.
Bytes sceneToDamage() {
    SceneBuilder s;
    s.material("red", {1, 0, 0});
    s.square("Box", {0, 0, 0}, 2, {"red", "red"});
    s.objectNode("Box");
    s.camera("Camera01", {0, -10, 0}, {0, 0, 0});
    Bytes bytes = s.bytes();
    addMorphTrack(bytes, {{0, "Box"}});
    return bytes;
}

std::string at(size_t byte) { return " at byte " + std::to_string(byte); }

struct Damage {
    const char* what;
    // Damages the bytes and returns the reason the reader must give.
    std::function<std::string(Bytes&)> apply;
};

TEST(SceneDamage, EachDamageIsReportedWithItsChunkAndPlace) {
    const Bytes sound = sceneToDamage();
    ASSERT_EQ(reasonOf(sound), "(read)");
    const Damage damages[] = {
        {"chunk longer than its parent",
         [](Bytes& b) {
             size_t points = findChunk(b, 0x4110);
             putDword(b, points + 2, 0x7fffff00);
             return "chunk 0x4110 runs past its parent" + at(points);
         }},
        {"chunk shorter than its header (would never advance)",
         [](Bytes& b) {
             size_t points = findChunk(b, 0x4110);
             putDword(b, points + 2, 0);
             return "chunk 0x4110 is shorter than its header" + at(points);
         }},
        {"point count beyond its chunk",
         [](Bytes& b) {
             size_t points = findChunk(b, 0x4110);
             putWord(b, points + 6, 60000);
             return "chunk 0x4110 claims 60000 points, more than its 48 bytes hold," + at(points);
         }},
        {"face count beyond its chunk",
         [](Bytes& b) {
             size_t faces = findChunk(b, 0x4120);
             putWord(b, faces + 6, 0xFFFF);
             uint32_t length = b[faces + 2] | b[faces + 3] << 8;
             return "chunk 0x4120 claims 65535 faces, more than its " + std::to_string(length - 8) +
                    " bytes hold," + at(faces);
         }},
        {"face naming a point that does not exist",
         [](Bytes& b) {
             putWord(b, findChunk(b, 0x4120) + 8, 200);
             return "face 0 of mesh 'Box' names point 200 of 4" + at(findChunk(b, 0x4100));
         }},
        {"material group naming a face past the list",
         [](Bytes& b) {
             size_t group = findChunk(b, 0x4130);
             size_t name = group + 6 + std::strlen((const char*)&b[group + 6]) + 1;
             putWord(b, name + 2, 999);
             return "material group of mesh 'Box' names face 999 of 4" + at(group);
         }},
        {"material name without its end",
         [](Bytes& b) {
             size_t name = findChunk(b, 0xA000, findChunk(b, 0xAFFF) + 6);
             uint32_t length = b[name + 2];
             std::memset(&b[name + 6], 'x', length - 6);
             return "chunk 0xA000 has a name that runs past it" + at(name);
         }},
        {"key count beyond its track",
         [](Bytes& b) {
             size_t track = findChunk(b, 0xB020);
             putDword(b, track + 6 + 10, 0x10000000);
             uint32_t length = b[track + 2];
             return "chunk 0xB020 claims 268435456 keys, more than its " +
                    std::to_string(length - 20) + " bytes hold," + at(track);
         }},
        {"morph key name running past its track",
         [](Bytes& b) {
             size_t track = findChunk(b, 0xB026);
             uint32_t length = b[track + 2];
             b[track + length - 1] = 'x';  // the name's NUL
             return "chunk 0xB026 has a name that runs past it" + at(track);
         }},
        {"first node its own parent",
         [](Bytes& b) {
             size_t header = findChunk(b, 0xB010);
             putWord(b, header + 6 + std::strlen((const char*)&b[header + 6]) + 1 + 4, 0);
             return std::string("keyframer node 'Box' (id 0) is its own ancestor");
         }},
        {"null chunk ahead of a node's header",
         [](Bytes& b) {
             size_t id = findChunk(b, 0xB030);
             putWord(b, id, 0);
             return "keyframer node without a header" + at(findChunk(b, 0xB002));
         }},
        {"camera cut short",
         [](Bytes& b) {
             size_t camera = findChunk(b, 0x4700);
             putDword(b, camera + 2, 20);
             return "chunk 0x4700 ends inside its data" + at(camera);
         }},
        {"unknown top chunk",
         [](Bytes& b) {
             putWord(b, 0, 0x1234);
             return std::string("not a 3DS scene: top chunk 0x1234");
         }},
        {"top chunk longer than the entry",
         [](Bytes& b) {
             putDword(b, 2, (uint32_t)b.size() + 1);
             return "chunk 0x4D4D runs past its parent" + at(0);
         }},
        {"nothing but a header's start",
         [](Bytes& b) {
             b.resize(4);
             return std::string("too short for a 3DS scene (4 bytes)");
         }},
    };
    for (const Damage& d : damages) {
        Bytes bytes = sound;
        std::string expected = d.apply(bytes);
        EXPECT_EQ(reasonOf(bytes), expected) << d.what;
    }
}

// A scene of one material and one light, one of them given the colour sub-chunks in
// `colours` after the ones lib3ds writes: the material's as its diffuse colour, the light's
// among its own sub-chunks. *placed: where they went.
Bytes sceneWithColours(const Bytes& colours, bool toLight, size_t* placed = nullptr) {
    SceneBuilder s;
    s.material("paint", {0.1f, 0.1f, 0.1f});
    s.light("Lamp", {0, 0, 5}, {0.1f, 0.1f, 0.1f});
    Bytes bytes = s.bytes();
    std::vector<size_t> chain = {0, findChunk(bytes, 0x3D3D)};
    if (toLight) {
        chain.push_back(findChunk(bytes, 0x4000));
        chain.push_back(findChunk(bytes, 0x4600));
    } else {
        const size_t material = findChunk(bytes, 0xAFFF);
        chain.push_back(material);
        chain.push_back(
            findChunk(bytes, 0xA020, material + 6, material + chunkLength(bytes, material)));
    }
    if (placed) *placed = chain.back() + chunkLength(bytes, chain.back());
    appendChild(bytes, chain, colours);
    return bytes;
}

Bytes floatColour(uint16_t id, float r, float g, float b) {
    Bytes payload(12);
    const float rgb[3] = {r, g, b};
    std::memcpy(payload.data(), rgb, sizeof rgb);
    return chunkBytes(id, payload);
}

// Every form of colour is read, as bytes over 255 or as floats. A material's colour chunk
// prefers the linear byte form to the gamma-corrected one whatever their order; a light's
// colour sub-chunks sit among its own, and the last one read is its colour.
TEST(SceneColours, EveryFormIsReadAndEachOwnerKeepsItsRule) {
    const Bytes linearGreen = chunkBytes(0x0012, {0, 255, 51});
    const Bytes gammaRed = chunkBytes(0x0011, {255, 0, 102});
    Bytes linearThenGamma = linearGreen;
    linearThenGamma.insert(linearThenGamma.end(), gammaRed.begin(), gammaRed.end());
    struct Case {
        const char* what;
        Bytes colours;
        bool toLight;
        float expected[3];
    };
    const Case cases[] = {
        {"material, linear bytes then gamma bytes", linearThenGamma, false, {0, 1, 0.2f}},
        {"light, linear bytes then gamma bytes", linearThenGamma, true, {1, 0, 0.4f}},
        {"light, gamma bytes", gammaRed, true, {1, 0, 0.4f}},
        {"material, linear bytes", linearGreen, false, {0, 1, 0.2f}},
        {"material, linear floats",
         floatColour(0x0013, 0.25f, 0.5f, 0.75f),
         false,
         {0.25f, 0.5f, 0.75f}},
        {"light, linear floats",
         floatColour(0x0013, 0.25f, 0.5f, 0.75f),
         true,
         {0.25f, 0.5f, 0.75f}},
    };
    for (const Case& c : cases) {
        const Bytes bytes = sceneWithColours(c.colours, c.toLight);
        char reason[160] = "";
        Scene3ds* scene = read3ds(bytes.data(), bytes.size(), reason, sizeof reason);
        ASSERT_NE(scene, nullptr) << c.what << ": " << reason;
        ASSERT_EQ(scene->materials.size(), 1u);
        ASSERT_EQ(scene->lights.size(), 1u);
        const float* got = c.toLight ? scene->lights[0].colour : scene->materials[0].diffuse;
        for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(got[i], c.expected[i]) << c.what << " " << i;
        free3ds(scene);
    }
}

// A colour cut short fails with its chunk and place, in a light as in a material. (A
// material's gamma-corrected bytes after linear ones are not read at all.)
TEST(SceneDamage, ColoursCutShortAreReportedWithTheirChunk) {
    for (bool toLight : {false, true}) {
        const uint16_t id = toLight ? 0x0011 : 0x0012;
        size_t placed = 0;
        const Bytes bytes = sceneWithColours(chunkBytes(id, {255, 0}), toLight, &placed);
        char expected[64];
        snprintf(expected, sizeof expected, "chunk 0x%04X ends inside its data", id);
        EXPECT_EQ(reasonOf(bytes), expected + at(placed)) << (toLight ? "light" : "material");
    }
}

TEST(SceneDamage, NodeParentsLoopingThroughEachOtherAreRefused) {
    SceneBuilder s;
    Lib3dsNode* a = s.objectNode("A");
    Lib3dsNode* b = s.objectNode("B", a->node_id);
    Bytes bytes = s.bytes();
    // A's header names B as its parent: A -> B -> A.
    size_t header = findChunk(bytes, 0xB010);
    putWord(bytes, header + 6 + 2 + 4, b->node_id);
    EXPECT_EQ(reasonOf(bytes), "keyframer node 'A' (id 0) is its own ancestor");
}

// Two nodes of one id: the first in the file is the parent, and the damage is noted.
TEST(SceneDamage, NodeIdsUsedTwiceAreReadPastAndNoted) {
    SceneBuilder s;
    Lib3dsNode* first = s.objectNode("Zed");
    Lib3dsNode* twin = s.objectNode("Alpha");
    s.objectNode("Kid", first->node_id);
    Bytes bytes = s.bytes();
    // Give Alpha (written first: siblings go by name) Zed's id.
    putWord(bytes, findChunk(bytes, 0xB030) + 6, first->node_id);
    ASSERT_NE(twin->node_id, first->node_id);
    char reason[160] = "";
    Scene3ds* scene = read3ds(bytes.data(), bytes.size(), reason, sizeof reason);
    ASSERT_NE(scene, nullptr) << reason;
    EXPECT_STREQ(scene->oddity, "keyframer nodes 'Alpha' and 'Zed' share id 0");
    Node3ds* kid = nodeByName(scene, "Kid", NodeType::object);
    ASSERT_NE(kid, nullptr);
    ASSERT_GE(kid->parent, 0);
    EXPECT_STREQ(scene->nodes[kid->parent].name, "Alpha");
    free3ds(scene);
}

TEST(SceneDamage, HierarchiesDeeperThanTheDrawWalksAreRefused) {
    SceneBuilder s;
    Lib3dsWord parent = LIB3DS_NO_PARENT;
    for (int i = 0; i < 300; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "N%03d", i);
        parent = s.objectNode(name, parent)->node_id;
    }
    EXPECT_EQ(reasonOf(s.bytes()), "keyframer node 'N257' lies deeper than 256 levels");
}

// ---- valid but absurd ----------------------------------------------------------------

const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();
const TcbValues none = {0, 0, 0, 0, 0};

struct Absurd {
    const char* what;
    Lib3dsDword flags;
    std::vector<VKey> keys;
    // Where the node must sit at frame 1e9 (every track here holds or loops to a key).
    Vec3 far;
};

const int32_t intMax = std::numeric_limits<int32_t>::max();
const int32_t intMin = std::numeric_limits<int32_t>::min();

const Absurd absurdTracks[] = {
    // Two keys: a straight line, 73% of the way at frame 1e9.
    {"keys at both ends of the frame range",
     0,
     {{intMin, {-1, 0, 0}, none}, {intMax, {1, 0, 0}, none}},
     {0.465662f, 0, 0}},
    {"a loop of length zero",
     LIB3DS_REPEAT | LIB3DS_SMOOTH,
     {{7, {1, 2, 3}, none}, {7, {4, 5, 6}, none}},
     {4, 5, 6}},
    {"a loop over the whole frame range",
     LIB3DS_REPEAT,
     {{intMin, {0, 0, 0}, none}, {intMax, {2, 2, 2}, none}},
     {1.465662f, 1.465662f, 1.465662f}},
    {"NaN tension, continuity and bias",
     0,
     {{0, {0, 0, 0}, {nan, nan, nan, 0, 0}},
      {5, {1, 1, 1}, {nan, nan, nan, nan, nan}},
      {9, {2, 0, 2}, none}},
     {2, 0, 2}},
    {"one key on a looping track",
     LIB3DS_REPEAT | LIB3DS_SMOOTH,
     {{4, {1, 2, 3}, none}},
     {1, 2, 3}},
    {"keys of one frame",
     0,
     {{3, {1, 0, 0}, none}, {3, {2, 0, 0}, none}, {3, {3, 0, 0}, none}},
     {3, 0, 0}},
    {"huge values",
     LIB3DS_REPEAT,
     {{0, {3e38f, -3e38f, 0}, none},
      {1, {-3e38f, 3e38f, 1}, {1, -1, 1, 0, 0}},
      {2, {inf, 0, 0}, none}},
     {nan, nan, 0}},  // the first key, but its tangent overflowed: 0 * inf
};

TEST(SceneAbsurdKeys, EvaluateWithoutCrashingOrLooping) {
    for (const Absurd& a : absurdTracks) {
        SceneBuilder s;
        s.square("Box", {0, 0, 0}, 1, {});
        Lib3dsNode* box = s.objectNode("Box");
        vectorTrack(&box->data.object.pos_track, a.flags, a.keys);
        rotationTrack(&box->data.object.rot_track, a.flags,
                      {{a.keys.front().frame, {0, 0, 0}, nan, none},
                       {a.keys.back().frame, {1, 0, 0}, 1e30f, none}});
        vectorTrack(&box->data.object.scl_track, a.flags, a.keys);
        s.camera("Camera01", {0, -10, 0}, {0, 0, 0});
        Bytes bytes = s.bytes();
        char reason[160] = "";
        Scene3ds* scene = read3ds(bytes.data(), bytes.size(), reason, sizeof reason);
        ASSERT_NE(scene, nullptr) << a.what << ": " << reason;
        EXPECT_NE(std::string(scene->oddity).find("holds a number that is not finite"),
                  std::string::npos)
            << a.what << ": every case has a rotation of angle NaN";
        for (float t : {0.0f, 0.5f, 3.0f, 1e9f, -1e9f, 3e38f, -inf, inf, nan})
            evaluateScene(scene, t);
        evaluateScene(scene, 1e9f);
        Node3ds* node = nodeByName(scene, "Box", NodeType::object);
        ASSERT_NE(node, nullptr);
        const float far[3] = {a.far.x, a.far.y, a.far.z};
        for (int i = 0; i < 3; i++) {
            if (std::isnan(far[i])) EXPECT_TRUE(std::isnan(node->position[i])) << a.what;
            else
                EXPECT_NEAR(node->position[i], far[i], 1e-4 * std::fmax(1, std::fabs(far[i])))
                    << a.what;
        }
        std::vector<float> normals(9 * scene->meshes[0].faces.size());
        calculateNormals(scene->meshes[0], reinterpret_cast<float(*)[3]>(normals.data()));
        free3ds(scene);
    }
}

// Keys stored out of frame order are put in order: the scene moves as if written in order,
// and the disorder is noted as damage.
TEST(SceneAbsurdKeys, KeysOutOfOrderAreSorted) {
    auto build = [](bool swapped) {
        SceneBuilder s;
        s.square("Box", {0, 0, 0}, 1, {});
        Lib3dsNode* box = s.objectNode("Box");
        vectorTrack(&box->data.object.pos_track, 0,
                    {{0, {0, 0, 0}, none}, {10, {5, 0, 0}, none}, {20, {5, 5, 0}, none}});
        Bytes bytes = s.bytes();
        if (swapped) {
            // Swap the first two keys (frame, flags, value: 18 bytes each) in the file.
            size_t keys = findChunk(bytes, 0xB020) + 6 + 14;
            for (size_t i = 0; i < 18; i++) std::swap(bytes[keys + i], bytes[keys + 18 + i]);
        }
        return bytes;
    };
    Bytes inOrder = build(false), swapped = build(true);
    ASSERT_NE(inOrder, swapped);
    Scene3ds* a = read3ds(inOrder.data(), inOrder.size(), nullptr, 0);
    Scene3ds* b = read3ds(swapped.data(), swapped.size(), nullptr, 0);
    ASSERT_TRUE(a && b);
    EXPECT_STREQ(a->oddity, "");
    EXPECT_EQ(std::string(b->oddity), "chunk 0xB020 has keys out of frame order at byte " +
                                          std::to_string(findChunk(swapped, 0xB020)));
    for (float t : {0.0f, 4.5f, 10.0f, 15.25f, 30.0f}) {
        evaluateScene(a, t);
        evaluateScene(b, t);
        EXPECT_EQ(std::memcmp(a->nodes[0].matrix, b->nodes[0].matrix, sizeof(Matrix3ds)), 0) << t;
    }
    free3ds(a);
    free3ds(b);
}

// 3D Studio's own reader kept a morph target's name in 11 bytes and broke on longer ones;
// names up to the usual 63 characters read whole here.
TEST(SceneAbsurdKeys, LongMorphNamesReadWhole) {
    SceneBuilder s;
    s.square("Box", {0, 0, 0}, 1, {});
    s.objectNode("Box");
    Bytes bytes = s.bytes();
    addMorphTrack(bytes, {{0, "Short"}, {10, "AMorphTargetNameOfFortyCharactersOrSo-40"}});
    Scene3ds* scene = read3ds(bytes.data(), bytes.size(), nullptr, 0);
    ASSERT_NE(scene, nullptr);
    evaluateScene(scene, 0);
    EXPECT_STREQ(scene->nodes[0].morph, "Short");
    evaluateScene(scene, 12.5f);
    EXPECT_STREQ(scene->nodes[0].morph, "AMorphTargetNameOfFortyCharactersOrSo-40");
    free3ds(scene);
}

// Each hide key toggles the node: hidden from the first, shown from the second, and so on.
// (lib3ds 1.3 reports any node of two or more hide keys as shown throughout.)
TEST(SceneAbsurdKeys, HideKeysToggle) {
    SceneBuilder s;
    s.square("Box", {0, 0, 0}, 1, {});
    Lib3dsNode* box = s.objectNode("Box");
    for (int frame : {3, 9, 14}) {
        Lib3dsBoolKey* key = lib3ds_bool_key_new();
        key->tcb.frame = frame;
        lib3ds_bool_track_insert(&box->data.object.hide_track, key);
    }
    Bytes bytes = s.bytes();
    Scene3ds* scene = read3ds(bytes.data(), bytes.size(), nullptr, 0);
    ASSERT_NE(scene, nullptr);
    const std::pair<float, bool> expected[] = {{0, false},  {3, true},  {8.5f, true}, {9, false},
                                               {13, false}, {14, true}, {1e9f, true}};
    for (const auto& e : expected) {
        evaluateScene(scene, e.first);
        EXPECT_EQ(scene->nodes[0].hidden, e.second) << "frame " << e.first;
    }
    free3ds(scene);
}

// A fan of faces around one point, every face in its own smoothing groups: smoothing
// work grows with the square of the fan, and stops at a bound instead of stalling.
TEST(SceneAbsurdKeys, AHugeSmoothedFanFinishes) {
    Mesh3ds mesh = {};
    const int faces = 30000;
    mesh.points.resize(3 * (faces + 2));
    for (int i = 0; i <= faces + 1; i++) {
        mesh.points[3 * i] = std::cos(i * 0.001f);
        mesh.points[3 * i + 1] = std::sin(i * 0.001f);
        mesh.points[3 * i + 2] = (float)(i % 7);
    }
    mesh.faces.resize(faces);
    for (int f = 0; f < faces; f++) {
        MeshFace& face = mesh.faces[f];
        face.points[0] = 0;
        face.points[1] = (uint16_t)(f + 1);
        face.points[2] = (uint16_t)(f + 2);
        face.smoothing = 0xFFFFFFFFu >> (f % 31);
        face.normal[0] = std::cos(f * 0.37f);
        face.normal[1] = std::sin(f * 0.37f);
    }
    std::vector<float> normals(9 * faces);
    calculateNormals(mesh, reinterpret_cast<float(*)[3]>(normals.data()));
    for (float v : normals) ASSERT_TRUE(std::isfinite(v));
}

}  // namespace
