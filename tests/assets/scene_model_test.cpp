// 3DS scene models: reading from memory (sound and damaged), and drawing through a camera.
#include "console_capture.h"
#include "gl_context.h"  // GLEW before any other GL header
#include "test_archive.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

#include "assets/archive.h"
#include "assets/damage.h"
#include "assets/scene_model.h"
#include "image/png_format.h"
#include "scene_builder.h"

namespace {

// Checks how 3DS scenes are read from memory, drawn into a 64 by 64 off-screen target and loaded
// from an archive. Most scenes come from SceneBuilder as bytes, which some tests damage before
// handing them to the reader. The SceneTest fixture sets a known GL state, keeps one model and
// reduces a drawn picture to a pixel count and a mean column. Order matters in the drawing tests:
// by default a draw shows what the previous draw evaluated, so they draw once to prepare and once
// more to look.
const Vec3 eye = {0, -10, 0};
const Vec3 origin = {0, 0, 0};

// With a 64-pixel target the middle is near column 32, so centreX tells left from right. It stays
// 0 when nothing was drawn, so check `count` before reading anything into it.
struct Picture {
    int count = 0;       // pixels drawn
    double centreX = 0;  // mean x of the drawn pixels
};

class SceneTest : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GL();
        target.reset(new OffscreenTarget(64));
        ASSERT_TRUE(target->complete());
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // The aspect is 1 to match the square target. The eye is 10 units from the origin, so the
        // test meshes lie well between the near plane at 1 and the far plane at 100.
        gluPerspective(45, 1, 1, 100);
        // Later matrix calls must not land on the projection, so the modelview matrix is left
        // selected.
        glMatrixMode(GL_MODELVIEW);
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        // With blending off, a pixel's alpha is the one the material gave, which the transparency
        // test reads back.
        glDisable(GL_BLEND);
        // Selects the fixed pipeline, so that the colour set next and the light and texture state
        // act directly.
        glUseProgramObjectARB(0);
        glColor4f(1, 1, 1, 1);
    }
    void TearDown() override {
        // Some tests finish without a scene, such as the one that loads a damaged entry, and then
        // there is nothing to destroy.
        if (model.scene) model.destroy();
        target.reset();
        // Drawing leaves lights enabled, and another test asserts that they are off. Eight is the
        // least number of lights that GL guarantees.
        for (int i = 0; i < 8; i++) glDisable(GL_LIGHT0 + i);
    }
    // Returns void because gtest's ASSERT macros need that. The scene is put straight into the
    // model, without load(), so no archive or texture is involved.
    void read(const Bytes& bytes) {
        model.scene = readFromMemory(bytes.data(), (int32_t)bytes.size());
        ASSERT_NE(model.scene, nullptr);
    }
    // Clears, draws once and measures. The returned picture belongs to the previously evaluated
    // frame unless the model evaluates before drawing.
    Picture draw(float frame) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        model.draw(frame);
        Picture picture;
        // The pixels are four bytes each, row after row, so byte 4 * i + 3 is the alpha and i %
        // size the column. Any alpha other than 0 counts as drawn, whatever the colour.
        std::vector<unsigned char> pixels = target->all();
        for (int i = 0; i < target->size * target->size; i++)
            if (pixels[4 * i + 3] != 0) {
                picture.count++;
                picture.centreX += i % target->size;
            }
        if (picture.count) picture.centreX /= picture.count;
        return picture;
    }
    // Looks among object nodes only, so a camera or target of the same name is not returned.
    Node3ds* node(const char* name) { return nodeByName(model.scene, name, NodeType::object); }
    std::unique_ptr<OffscreenTarget> target;
    SceneModel model;
};

// The sound scene that the damage tests start from. It holds one of each part, so every chunk id
// they look up is there. Its mesh has 4 points and 4 faces, and the damaged counts and indexes are
// chosen to lie beyond those.
Bytes boxScene() {
    SceneBuilder scene;
    scene.material("red", {1, 0, 0});
    scene.square("Box", origin, 2, {"red", "red"});
    scene.objectNode("Box");
    scene.camera("Camera01", eye, origin);
    scene.light("Omni", {0, -5, 5}, {1, 1, 1});
    return scene.bytes();
}

}  // namespace

TEST(SceneRead, SoundSceneReadsWithItsParts) {
    Bytes bytes = boxScene();
    // Empty bytes mean that the scene could not be written, which is worth telling apart from a
    // reader that refuses it.
    ASSERT_FALSE(bytes.empty());
    Scene3ds* file = readFromMemory(bytes.data(), (int32_t)bytes.size());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->frames, 100);
    EXPECT_NE(meshByName(file, "Box"), nullptr);
    EXPECT_NE(nodeByName(file, "Camera01", NodeType::camera), nullptr);
    // The camera and its target share a name, so the node type has to be part of the lookup.
    EXPECT_NE(nodeByName(file, "Camera01", NodeType::target), nullptr);
    // No model holds this scene, so the test frees it itself.
    free3ds(file);
}

TEST(SceneRead, EveryTruncationFailsCleanly) {
    Bytes bytes = boxScene();
    // Stops one short of the full size, the only length that should be accepted. Each shorter
    // prefix has to be refused, wherever the cut falls, including one of no bytes at all.
    for (size_t length = 0; length < bytes.size(); length++)
        EXPECT_EQ(readFromMemory(bytes.data(), (int32_t)length), nullptr) << "length " << length;
    EXPECT_EQ(readFromMemory(nullptr, 0), nullptr);
}

TEST(SceneRead, DamagedChunksFailCleanly) {
    const Bytes sound = boxScene();
    struct Damage {
        const char* what;
        // A plain function pointer is enough because none of the lambdas captures anything.
        void (*apply)(Bytes&);
    };
    // Offsets count from the chunk's header: +2 is its length and +6 its payload. The point count
    // is thus at +6, and the first face's first point at +8, behind the face count. Point 200 does
    // not exist, as the mesh has 4.
    const Damage damages[] = {
        {"zero-length sub-chunk (lib3ds would loop forever)",
         [](Bytes& b) { putDword(b, findChunk(b, 0x4110) + 2, 0); }},
        {"sub-chunk longer than its parent",
         [](Bytes& b) { putDword(b, findChunk(b, 0x4110) + 2, 0x7fffff00); }},
        {"point count beyond the chunk",
         [](Bytes& b) { putWord(b, findChunk(b, 0x4110) + 6, 60000); }},
        {"face names a point that does not exist",
         [](Bytes& b) { putWord(b, findChunk(b, 0x4120) + 8, 200); }},
        {"material group indexes past the face list",
         [](Bytes& b) {
             size_t group = findChunk(b, 0x4130);
             // The group's material name comes first, so its length decides where the rest begins:
             // "red" takes 4 bytes, then a count word, then the face indexes. `name` is the offset
             // just past that string.
             size_t name = group + 6 + std::strlen((const char*)&b[group + 6]) + 1;
             // Skips the count and overwrites the first face index; 999 is far past the 4 faces.
             putWord(b, name + 2, 999);
         }},
        {"unknown top chunk", [](Bytes& b) { putWord(b, 0, 0x1234); }},
        // lib3ds stops reading a node at a chunk of id 0: the first node ("Box") then keeps
        // id 0 and parent 0, is its own parent, and lib3ds recursed until the stack ran out.
        {"null chunk ahead of the first node's header",
         [](Bytes& b) { putWord(b, findChunk(b, 0xB030), 0); }},
        {"first node its own parent",
         [](Bytes& b) {
             size_t header = findChunk(b, 0xB010);
             // After the node's name and terminator come two flag words, 4 bytes, and then the
             // parent id. The first node has id 0, so writing 0 there makes it its own parent.
             putWord(b, header + 6 + std::strlen((const char*)&b[header + 6]) + 1 + 4, 0);
         }},
    };
    for (const Damage& d : damages) {
        // A fresh copy for each case, so that one damage never hides another.
        Bytes bytes = sound;
        d.apply(bytes);
        EXPECT_EQ(readFromMemory(bytes.data(), (int32_t)bytes.size()), nullptr) << d.what;
    }
}

// A few bytes changed at random (a fixed seed: the same scenes every run). This small scene
// is mostly chunk headers, so most changes are refused; the many that land in vertices,
// colours, keys and names are read as they are, and such a scene still draws the box
// somewhere: neither refused nor drawn empty wholesale.
TEST_F(SceneTest, RandomlyDamagedScenesReadOrFailButNeverCrash) {
    const Bytes sound = boxScene();
    std::mt19937 random(1234);
    const int rounds = 300;
    int read = 0, drawn = 0;
    for (int round = 0; round < rounds; round++) {
        Bytes bytes = sound;
        // Changes 1, 2, 3 or 4 bytes in turn, which gives 75 rounds of each over the 300.
        for (int flips = 1 + round % 4; flips > 0; flips--)
            bytes[random() % bytes.size()] = (unsigned char)random();
        Scene3ds* file = readFromMemory(bytes.data(), (int32_t)bytes.size());
        if (!file) continue;
        ++read;
        // Handing the scene to the model lets draw() use it, and destroy() at the end of the round
        // releases it before the next one.
        model.scene = file;
        draw(0);  // the first draw builds the lists; the camera is evaluated after it
        const bool seen = draw(0).count > 0;
        // A later frame sends the damaged keys through evaluation once more; its picture is not
        // judged.
        draw(50);
        drawn += seen;
        model.destroy();
    }
    printf("of %d damaged scenes %d were read and %d of those drew the box\n", rounds, read, drawn);
    // At least 75 of the 300 scenes have to be read, and two thirds of those have to draw: with 90
    // read, 60. The bounds catch a reader that has become too strict as well as one that lets
    // everything through.
    EXPECT_GE(read, rounds / 4) << "the reader refuses scenes it could read";
    EXPECT_GE(drawn, read * 2 / 3) << "read scenes draw nothing";
    EXPECT_LT(read, rounds) << "no damage was ever refused: the changes never reach a header";
}

TEST_F(SceneTest, WithoutItsCameraNothingIsDrawnOrBuiltUntilOneIsNamed) {
    SceneBuilder scene;
    scene.material("red", {1, 0, 0});
    scene.square("Box", origin, 2, {"red", "red"});
    scene.objectNode("Box");
    scene.camera("Other", eye, origin);
    // Built by hand because SceneBuilder::camera() adds a target node each time.
    Lib3dsCamera* lonely = lib3ds_camera_new("Lonely");  // camera node without a target node
    lib3ds_file_insert_camera(scene.file, lonely);
    Lib3dsNode* lonelyNode = lib3ds_node_new_camera();
    std::strcpy(lonelyNode->name, "Lonely");
    // Well away from the ids the builder hands out here, which are 0 to 2.
    lonelyNode->node_id = 99;
    lonelyNode->parent_id = LIB3DS_NO_PARENT;
    lib3ds_file_insert_node(scene.file, lonelyNode);
    read(scene.bytes());

    // One name is absent from the scene altogether; the other has a camera and a camera node but
    // no target. Both have to behave alike.
    for (const char* name : {"Camera01", "Lonely"}) {
        model.cameraName = name;
        EXPECT_EQ(draw(0).count, 0) << name;
        // Drawn again because a camera evaluated by the first draw would show only now.
        EXPECT_EQ(draw(0).count, 0) << name;
        EXPECT_EQ(node("Box")->displayList, 0u) << "no display list yet with " << name;
        EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    }
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST)) << "depth and culling are set even so";
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));

    model.cameraName = "Other";
    draw(0);  // the first draw builds the lists; the camera is evaluated after it
    EXPECT_NE(node("Box")->displayList, 0u);
    GLuint list = node("Box")->displayList;
    // The square's side of 2 covers about 2 / 8.28 * 64 = 15.5 pixels, so around 240 are expected
    // and 100 leaves ample room.
    EXPECT_GT(draw(0).count, 100);
    EXPECT_EQ(node("Box")->displayList, list) << "built once, kept in the node";
}

TEST_F(SceneTest, DummyNodeDrawsNoMeshButItsChildren) {
    SceneBuilder scene;
    scene.material("red", {1, 0, 0});
    // The dummy gets a mesh of its own under the same name, as large as the child's and on the
    // other side, so drawing it by mistake would pull the mean column back to the middle.
    scene.square("$$$DUMMY", {-2, 0, 0}, 1.5, {"red", "red"});
    scene.square("Child", {2, 0, 0}, 1.5, {"red", "red"});
    Lib3dsNode* dummy = scene.objectNode("$$$DUMMY");
    scene.objectNode("Child", dummy->node_id);
    scene.camera("Camera01", eye, origin);
    read(scene.bytes());
    // The parent is an index into the scene's nodes, so it has to be checked before it is used as
    // one below.
    ASSERT_GE(node("Child")->parent, 0);
    ASSERT_EQ(&model.scene->nodes[node("Child")->parent], node("$$$DUMMY"));

    draw(0);
    Picture picture = draw(0);
    EXPECT_GT(picture.count, 50);
    // The child at x = 2 should be centred near column 32 + 2 / 4.142 * 32 = 47.
    EXPECT_GT(picture.centreX, 32) << "only the child, right of centre, is drawn";
    EXPECT_EQ(node("$$$DUMMY")->displayList, 0u);
}

TEST_F(SceneTest, LightIndexAdvancesOnlyAfterASpotlight) {
    SceneBuilder scene;
    // Each light has its own red value, so the value read back from GL tells which light was
    // written to a slot last. L1, L2 and L3 all go to slot 0, where the spotlight L4 replaces them
    // and moves the index on; L5 then takes slot 1.
    scene.light("L1", {1, 1, 1}, {0.1f, 0, 0});
    scene.light("L2", {2, 2, 2}, {0.2f, 0, 0});
    scene.light("L3", {3, 3, 3}, {0.3f, 0, 0});
    scene.light("L4", {4, 5, 6}, {0.4f, 0.5f, 0.6f}, true, {5, 7, 9});
    scene.light("L5", {7, 8, 9}, {0.9f, 0.8f, 0.7f});
    scene.camera("Camera01", eye, origin);
    read(scene.bytes());
    std::string order;
    // The slots depend on the order of the lights in the scene that was read, so that order is
    // settled before anything is drawn.
    for (const Light3ds& l : model.scene->lights) order += l.name;
    ASSERT_EQ(order, "L1L2L3L4L5");

    glMatrixMode(GL_MODELVIEW);
    // A single draw, without the usual second one: no camera has been evaluated yet, so the
    // positions below contain no camera movement.
    model.draw(0);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT2));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING)) << "lighting itself is the caller's";

    GLfloat v[4];
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, v);
    EXPECT_FLOAT_EQ(v[0], 0.4f);
    EXPECT_FLOAT_EQ(v[1], 0.5f);
    EXPECT_FLOAT_EQ(v[3], 1.0f);
    glGetLightfv(GL_LIGHT0, GL_AMBIENT, v);
    EXPECT_FLOAT_EQ(v[0], 0.0f);
    EXPECT_FLOAT_EQ(v[3], 1.0f);
    // Stored in eye space through the -90 degree turn alone: (x, y, z) -> (x, z, -y).
    glGetLightfv(GL_LIGHT0, GL_POSITION, v);
    // The position (4, 5, 6) becomes (4, 6, -5).
    EXPECT_NEAR(v[0], 4, 1e-5);
    EXPECT_NEAR(v[1], 6, 1e-5);
    EXPECT_NEAR(v[2], -5, 1e-5);
    EXPECT_FLOAT_EQ(v[3], 1.0f);
    glGetLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, v);
    // The direction is target minus position, (5, 7, 9) - (4, 5, 6) = (1, 2, 3), and the same turn
    // makes it (1, 3, -2).
    EXPECT_NEAR(v[0], 1, 1e-5);
    EXPECT_NEAR(v[1], 3, 1e-5);
    EXPECT_NEAR(v[2], -2, 1e-5);
    glGetLightfv(GL_LIGHT1, GL_SPECULAR, v);
    EXPECT_FLOAT_EQ(v[0], 0.9f);
    EXPECT_FLOAT_EQ(v[2], 0.7f);
}

TEST_F(SceneTest, MoreSpotlightsThanGlHasStopAtTheLastLight) {
    SceneBuilder scene;
    // Spotlights, because each of them moves the index on: 12 would reach GL_LIGHT11 if nothing
    // stopped them.
    for (int i = 0; i < 12; i++) {
        char name[8];
        std::snprintf(name, sizeof name, "S%02d", i);
        // The target is one unit along y from the light, so each spotlight has a direction that is
        // not zero.
        scene.light(name, {0, 0, (float)i}, {1, 1, 1}, true, {0, 1, (float)i});
    }
    scene.camera("Camera01", eye, origin);
    read(scene.bytes());
    model.draw(0);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "no light beyond GL_MAX_LIGHTS is named";
    EXPECT_TRUE(glIsEnabled(GL_LIGHT7));
}

TEST_F(SceneTest, TransparencyGivesAlphaOneMinusIt) {
    SceneBuilder scene;
    scene.material("glass", {0, 1, 0}, 0.25f);
    scene.square("Pane", origin, 2, {"glass", "glass"});
    scene.objectNode("Pane");
    scene.camera("Camera01", eye, origin);
    read(scene.bytes());
    draw(0);
    draw(0);
    std::vector<unsigned char> p = target->pixel(32, 32);
    EXPECT_EQ(p[1], 255);
    // 0.75 * 255 is 191.25; the margin of 1 allows for rounding in the target.
    EXPECT_NEAR(p[3], 191, 1) << "alpha 0.75";
    GLfloat colour[4];
    // The colour set while drawing stays current afterwards, so the exact alpha can be read
    // without the rounding of the pixels.
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[3], 0.75f);
}

TEST_F(SceneTest, WireMaterialLeavesTheRestOfItsMeshInLinesAndTheNextMeshFilled) {
    SceneBuilder scene;
    scene.material("wire", {1, 1, 1}, 0, "", true);
    scene.material("solid", {1, 1, 1});
    // Triangle 0 (lower right half) wire, triangle 1 (upper left half) solid.
    scene.square("Wired", {-1.5f, 0, 0}, 2.5f, {"wire", "solid"});
    scene.square("Filled", {1.5f, 0, 0}, 2.5f, {"solid", "solid"});
    scene.objectNode("Wired");
    scene.objectNode("Filled");
    scene.camera("Camera01", eye, origin);
    read(scene.bytes());
    draw(0);
    draw(0);
    // Deep inside Wired's solid (upper left) triangle: only lines, so no fill here.
    auto covered = [&](int x0, int y0) {
        int n = 0;
        for (int y = y0 - 2; y <= y0 + 2; y++)
            for (int x = x0 - 2; x <= x0 + 2; x++) n += target->pixel(x, y)[3] != 0;
        return n;
    };
    // Camera 10 units away with a 45 degree view: 4.14 units from the centre to the edge.
    auto pixelOf = [](float units) { return (int)std::lround(32 + units / 4.142f * 32); };
    // The point (-2.1, 0.6) falls at pixel (16, 37), inside the solid triangle and clear of its
    // outline.
    EXPECT_LT(covered(pixelOf(-1.5f - 0.6f), pixelOf(0.6f)), 10) << "the solid face is in lines";
    EXPECT_EQ(covered(pixelOf(1.5f), pixelOf(0)), 25) << "the next mesh is filled";
    // GL reports two modes, one for front faces and one for back faces; both have to be filled
    // again, or later drawing would come out in lines.
    GLint modes[2];
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_FILL);
    EXPECT_EQ(modes[1], GL_FILL);
}

// A red square that moves from x = -2 at frame 0 to x = 2 at frame 10, seen from the front.
static Bytes movingSquare() {
    SceneBuilder scene;
    scene.material("red", {1, 0, 0});
    scene.square("Mover", origin, 1.5f, {"red", "red"});
    scene.objectNode("Mover", LIB3DS_NO_PARENT, {{0, {-2, 0, 0}}, {10, {2, 0, 0}}});
    scene.camera("Camera01", eye, origin);
    return scene.bytes();
}

TEST_F(SceneTest, TheFrameGivenToOneDrawShowsInTheNext) {
    read(movingSquare());
    draw(0);                   // evaluates frame 0
    Picture first = draw(10);  // shows frame 0, evaluates frame 10
    Picture second = draw(0);  // shows frame 10
    // Shows frame 0 again, since the draw before this one evaluated it.
    Picture third = draw(0);
    // At x = -2 the square is centred near column 17 and at x = 2 near column 47; 24 and 40 lie
    // about halfway between those and the middle.
    EXPECT_LT(first.centreX, 24);
    EXPECT_GT(second.centreX, 40);
    EXPECT_LT(third.centreX, 24);
}

// Evaluated before drawing (every mode but --classic), each draw shows its own frame,
// fractions between keys included, and a camera without a target still evaluates nothing.
TEST_F(SceneTest, EvaluatedBeforeDrawingEachDrawShowsItsOwnFrame) {
    read(movingSquare());
    // Set before the first draw, so no preparing draw is needed and the first picture already
    // counts.
    model.evaluateBeforeDrawing = true;
    Picture atTen = draw(10);
    Picture atZero = draw(0);
    Picture halfway = draw(5);
    EXPECT_GT(atTen.centreX, 40);
    EXPECT_LT(atZero.centreX, 24);
    // Only a clear distance of 4 pixels from both ends is asked for, so the test does not depend
    // on the exact curve between the keys.
    EXPECT_GT(halfway.centreX, atZero.centreX + 4);
    EXPECT_LT(halfway.centreX, atTen.centreX - 4);
}

TEST_F(SceneTest, FacesWithoutMaterialOrTexelsKeepTheCurrentColour) {
    SceneBuilder scene;
    // One triangle has an empty material name and the other names a material that the scene lacks;
    // the mesh has no texture coordinates either.
    scene.square("Plain", origin, 2, {"", "nosuchmaterial"}, false);
    scene.objectNode("Plain");
    scene.camera("Camera01", eye, origin);
    read(scene.bytes());
    // Blue differs from the white that SetUp chose, so a colour reset during drawing would show.
    glColor4f(0, 0, 1, 1);
    draw(0);
    draw(0);
    std::vector<unsigned char> p = target->pixel(32, 32);
    EXPECT_EQ(p[2], 255);
    EXPECT_EQ(p[0], 0);
}

// ---- loading through the archive ----------------------------------------------------

namespace {

Bytes tinyPng() {
    // 1x1 grey RGB.
    Bytes raw = {0, 200, 200, 200};
    return pngFile({pngHeaderData(1, 1, 8, 2), {}, {}, zlibCompress(raw), {}});
}

const MaterialTexture* entryOf(const SceneModel& model, const char* materialName) {
    // Starts at 1 because entry 0 is never filled. A null result means that the material is not in
    // the table.
    for (int k = 1; k <= 127; k++)
        if (std::strcmp(model.materialTextures[k].materialName, materialName) == 0)
            return &model.materialTextures[k];
    return nullptr;
}

}  // namespace

TEST_F(SceneTest, LoadReadsMaterialsTexturesAndBuildsListsThroughCamera01) {
    SceneBuilder scene;
    scene.material("first", {1, 1, 1}, 0, "tex.png");
    // The same picture named in other letter case: it has to be found in the archive all the same,
    // yet keep its own entry and texture.
    scene.material("second", {1, 1, 1}, 0, "TEX.PNG");
    scene.material("bare", {1, 1, 1});
    // "first" goes to the second triangle, whose faces come last, so its texture is the one left
    // bound after drawing.
    scene.square("Box", origin, 2, {"bare", "first"});
    scene.objectNode("Box");
    scene.camera("Camera01", eye, origin);
    // Differs from the builder's usual 100, so frameCount can only match if it was taken from the
    // scene.
    scene.file->frames = 321;
    std::string path =
        writeTestArchive("scene.avfs", {{"scene.3ds", scene.bytes()}, {"tex.png", tinyPng()}});
    Archive archive;
    ASSERT_TRUE(archive.open(path.c_str()));
    std::string console = consoleOf([&] { model.load("scene.3ds", &archive); });
    ASSERT_NE(model.scene, nullptr) << console;
    EXPECT_EQ(model.frameCount, 321);
    EXPECT_STREQ(model.cameraName, "Camera01");
    EXPECT_NE(console.find("Laduje teksture : tex.png\n"), std::string::npos) << console;
    EXPECT_NE(console.find("Transparency: 0.000000\n"), std::string::npos) << console;
    EXPECT_EQ(model.materialTextures[0].textureId, 0u) << "entry 0 is never used";
    const MaterialTexture* first = entryOf(model, "first");
    const MaterialTexture* second = entryOf(model, "second");
    const MaterialTexture* bare = entryOf(model, "bare");
    // The three pointers are used from here on, so a missing entry has to end the test.
    ASSERT_TRUE(first && second && bare);
    EXPECT_NE(first->textureId, second->textureId) << "each material loads its own texture";
    EXPECT_STREQ(second->textureName, "TEX.PNG");
    EXPECT_STREQ(bare->textureName, "");
    EXPECT_NE(bare->textureId, 0u);
    EXPECT_NE(node("Box")->displayList, 0u) << "the load's draw built the list";

    // The last face names "first"; its binding is the later entry naming the same file.
    const MaterialTexture* later = first > second ? first : second;
    model.draw(0);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ((GLuint)bound, later->textureId);
    std::fclose(archive.file);
}

TEST_F(SceneTest, MaterialsBeyondTheTableAreLeftOutAndSaidSo) {
    SceneBuilder scene;
    // Entries 1 to 127 are used, so 127 of the 130 materials fit and 3 messages are expected.
    for (int i = 0; i < 130; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "m%03d", i);
        scene.material(name, {1, 1, 1});
    }
    scene.camera("Camera01", eye, origin);
    std::string path = writeTestArchive("many.avfs", {{"many.3ds", scene.bytes()}});
    Archive archive;
    ASSERT_TRUE(archive.open(path.c_str()));
    std::string console = consoleOf([&] { model.load("many.3ds", &archive); });
    ASSERT_NE(model.scene, nullptr);
    EXPECT_NE(model.materialTextures[127].textureId, 0u);
    EXPECT_EQ(model.frameCount, 100) << "fields after the table are intact";
    int skipped = 0;
    for (size_t at = console.find("pominiety"); at != std::string::npos;
         at = console.find("pominiety", at + 1))
        skipped++;
    // Counts each mention of the word in the console output, one for each material left out.
    EXPECT_EQ(skipped, 3) << console;
    std::fclose(archive.file);
}

TEST_F(SceneTest, ADamagedEntryIsNamedOnceOnStderrAndDrawsNothing) {
    Bytes damaged = boxScene();
    // Taken before the length is overwritten; the same offset is expected in the error message
    // below.
    size_t points = findChunk(damaged, 0x4110);
    putDword(damaged, points + 2, 0x7fffff00);
    std::string path = writeTestArchive("damaged.avfs", {{"zu_p.3ds", damaged}});
    Archive archive;
    ASSERT_TRUE(archive.open(path.c_str()));
    testing::internal::CaptureStderr();
    std::string console = consoleOf([&] { model.load("zu_p.3ds", &archive); });
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(
        errors,
        "kordalvimmer: scene zu_p.3ds is damaged (chunk 0x4110 runs past its parent at byte " +
            std::to_string(points) + ")\n");
    EXPECT_TRUE(damageSeen()) << "the run ends with 1";
    EXPECT_NE(console.find("Scena zu_p.3ds jest uszkodzona i nie zostanie pokazana.\n"),
              std::string::npos)
        << console;
    EXPECT_EQ(model.scene, nullptr);
    EXPECT_EQ(model.frameCount, 0);
    // Without a scene the draws still have to return normally; the second one shows that the first
    // prepared nothing.
    EXPECT_EQ(draw(0).count, 0);
    EXPECT_EQ(draw(10).count, 0);
    std::fclose(archive.file);
}

// Damage the reader can read past (here a point that is no number) is named on stderr too.
TEST(SceneFrameCount, DamageReadPastIsNamedOnStderr) {
    Bytes bytes = boxScene();
    // The first coordinate is 8 bytes into the chunk, after the 6-byte header and the 2-byte point
    // count. Only payload changes, so findChunk still works on these bytes afterwards.
    putDword(bytes, findChunk(bytes, 0x4110) + 8, 0x7fc00000);  // the first point's x: NaN
    std::string path = writeTestArchive("odd.avfs", {{"odd.3ds", bytes}});
    Archive archive;
    archive.quiet = true;
    ASSERT_TRUE(archive.open(path.c_str()));
    testing::internal::CaptureStderr();
    // The frame count still comes back, which shows that this damage was reported but did not stop
    // the reading.
    EXPECT_EQ(sceneFrameCount(&archive, "odd.3ds"), 100);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "odd.3ds: chunk 0x4110 holds a number that is not finite at byte " +
                  std::to_string(findChunk(bytes, 0x4110)) + " (read on)\n");
    std::fclose(archive.file);
}

TEST(SceneFrameCount, ReadsWithoutGlAndGivesZeroOnFailure) {
    SceneBuilder scene;
    scene.file->frames = 1500;
    scene.camera("Camera01", eye, origin);
    Bytes damaged = scene.bytes();
    // Changes the id of the outermost chunk, so the reader refuses the scene at its start.
    putWord(damaged, 0, 0x1234);
    std::string path =
        writeTestArchive("frames.avfs", {{"good.3ds", scene.bytes()}, {"bad.3ds", damaged}});
    Archive archive;
    ASSERT_TRUE(archive.open(path.c_str()));
    // Asks in other letter case than the stored name, so the lookup has to ignore case.
    EXPECT_EQ(sceneFrameCount(&archive, "GOOD.3ds"), 1500);
    EXPECT_EQ(sceneFrameCount(&archive, "bad.3ds"), 0);
    // Keeps what the failed lookup prints out of the test output; the text itself is not checked.
    testing::internal::CaptureStdout();
    EXPECT_EQ(sceneFrameCount(&archive, "absent.3ds"), 0);
    testing::internal::GetCapturedStdout();
    std::fclose(archive.file);
}
