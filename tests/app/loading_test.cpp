// The loading sequence on the real data in a hidden window: the texture registry, the
// compose quad under its fixed list name, the grain images from the show's own noise, the
// frame limit, the blobs and meshes, and the loading screen's picture. Then the GL state
// a frame leaves behind for the next one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "app/loading.h"
#include "app/offline.h"
#include "gl/gl.h"
#include "os/files.h"
#include "scenes/embedded_mesh.h"
#include "scenes/metaballs.h"
#include "show/resources.h"
#include "timeline/timeline.h"

// The show these tests load, opened once for the suite, and its timeline as loading left
// it (the frames a test draws run the timeline on, and scene 3 changes the frame limit).
static OfflineShow offline;
static TimelineState loaded;
static const ShowResources& show = offline.setup.resources;
static const GLuint (&registryTexture)[textureRowCount] = offline.setup.resources.scenes.textures;
static const GLuint (&grainTextures)[grainTableSize] = offline.setup.resources.grainTextures;

static const std::string dataDir =
    getenv("KV_DATA_DIR") && *getenv("KV_DATA_DIR") ? getenv("KV_DATA_DIR") : KV_DATA_DIR;

class Loading : public ::testing::Test {
protected:
    static bool opened;
    static void SetUpTestSuite() {
        setDataDirectory(dataDir.c_str());
        opened = openOffline(offline, offlineSettings(classicPictureWidth, classicPictureHeight, 1,
                                                      firstDrawnBehaviour()));
        loaded = offline.setup.timeline;
    }
    static void TearDownTestSuite() { closeOffline(offline); }
    void SetUp() override {
        if (!opened) GTEST_SKIP() << "no hidden GL window or no data.avfs in " << dataDir;
    }
};
bool Loading::opened = false;

static GLint levelWidth(GLuint texture, GLint level = 0) {
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
    return width;
}

TEST_F(Loading, EveryRegistryRowHasItsOwnTextureWithAPicture) {
    std::set<GLuint> names;
    for (int row = 0; row < textureRowCount; ++row) {
        GLuint name = registryTexture[row];
        EXPECT_NE(name, 0u) << textureRegistry[row].assetName;
        EXPECT_TRUE(names.insert(name).second)
            << textureRegistry[row].assetName << " shares a name";
        EXPECT_GT(levelWidth(name), 0) << textureRegistry[row].assetName;
    }
    for (GLuint grain : grainTextures) EXPECT_EQ(names.count(grain), 0u);
}

// The wrap mode of each row is the registry's (the colour key leaves no trace to check:
// the mipmap build stores every picture as RGB8).
TEST_F(Loading, RowsKeepTheirWrapMode) {
    for (int row = 0; row < textureRowCount; ++row) {
        if (row == texScene) continue;  // the scene texture is rewritten by every frame
        glBindTexture(GL_TEXTURE_2D, registryTexture[row]);
        GLint wrapS = 0, wrapT = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
        EXPECT_EQ(wrapS, (GLint)textureRegistry[row].wrapMode) << textureRegistry[row].assetName;
        EXPECT_EQ(wrapT, (GLint)textureRegistry[row].wrapMode) << textureRegistry[row].assetName;
    }
}

// Grain entry k holds the k-th run of 512 x 512 values of the show's own noise % 255 from
// its fixed seed, as grey with opaque alpha; entry 0 has no image.
TEST_F(Loading, GrainImagesComeFromTheShowsOwnNoise) {
    EXPECT_NE(grainTextures[0], 0u);
    EXPECT_EQ(levelWidth(grainTextures[0]), 0);
    uint32_t noise = grainNoiseSeed;
    std::vector<unsigned char> texels(512 * 512 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int k = 1; k <= 22; ++k) {
        ASSERT_EQ(levelWidth(grainTextures[k]), 512) << k;
        EXPECT_EQ(levelWidth(grainTextures[k], 1), 0) << "grain " << k << " has mipmaps";
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        int mismatches = 0;
        for (size_t i = 0; i < texels.size(); i += 4) {
            unsigned char g = (unsigned char)(nextFilmNoise(noise) % 255);
            if (texels[i] != g || texels[i + 1] != g || texels[i + 2] != g || texels[i + 3] != 255)
                ++mismatches;
        }
        EXPECT_EQ(mismatches, 0) << "grain " << k;
    }
}

// List 3 is the compose quad: 3.73 x 2.8 around the origin, t = 0 at the bottom. Drawn
// under a 1:1 orthographic view with a texture whose bottom row is red and top row blue.
TEST_F(Loading, ComposeQuadIsDisplayList3) {
    ASSERT_TRUE(glIsList(composeQuadList));
    GLuint spare = glGenLists(1);
    EXPECT_NE(spare, composeQuadList);
    glDeleteLists(spare, 1);

    GLuint texture;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const unsigned char rows[2][2][3] = {{{255, 0, 0}, {255, 0, 0}}, {{0, 0, 255}, {0, 0, 255}}};
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, rows);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    // 100 pixels a unit: the quad covers x 0..373 and y 0..280 of a 500 x 400 view.
    glViewport(0, 0, 500, 400);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1.865, 3.135, -1.4, 2.6, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glCallList(composeQuadList);
    unsigned char p[4];
    auto at = [&](int x, int y) {
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return (p[0] << 16) | (p[1] << 8) | p[2];
    };
    EXPECT_EQ(at(5, 5), 0xff0000);      // bottom: texture row 0
    EXPECT_EQ(at(368, 275), 0x0000ff);  // top: the last row
    EXPECT_EQ(at(378, 100), 0);         // right of x = 1.865
    EXPECT_EQ(at(100, 285), 0);         // above y = 1.4
    glDeleteTextures(1, &texture);
}

TEST_F(Loading, ModelsBlobsAndMeshesAreReady) {
    const SceneModel& flythrough = show.scenes.flythrough;
    const SceneModel& corridor = show.scenes.corridor;
    EXPECT_GT(flythrough.frameCount, 0);
    EXPECT_GT(corridor.frameCount, 0);
    EXPECT_EQ(loaded.animFrameLimit, flythrough.frameCount);
    EXPECT_EQ(loaded.corridorFrameCount, corridor.frameCount);
    EXPECT_NE(show.scenes.blobs, nullptr);
    EXPECT_TRUE(show.scenes.flag.loaded);
    EXPECT_TRUE(show.scenes.star.loaded);
    EXPECT_NE(show.scenes.flag.vertexNormals, nullptr);
    EXPECT_NE(show.scenes.star.vertexNormals, nullptr);
}

// The loading screen: the 3 x 3 picture at distance 5 under the start-up view sits in
// the middle of a black screen.
TEST_F(Loading, LoadingScreenShowsThePictureInTheMiddle) {
    glViewport(0, 0, 1024, 768);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(80.0, 1024.0 / 768.0, 0.2, 50000.0);
    glMatrixMode(GL_MODELVIEW);
    glColor4f(1, 1, 1, 1);
    drawLoadingScreen(show);
    std::vector<unsigned char> rgb(1024 * 768 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 1024, 768, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    auto sum = [&](int x0, int y0, int x1, int y1) {
        long s = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                for (int c = 0; c < 3; ++c) s += rgb[((size_t)y * 1024 + x) * 3 + c];
        return s;
    };
    // Half the picture's side at distance 5 is 1.5 / (5 tan 40 degrees) of the half
    // height: about 137 pixels around the centre (512, 384).
    EXPECT_EQ(sum(0, 0, 300, 768), 0);
    EXPECT_EQ(sum(724, 0, 1024, 768), 0);
    EXPECT_EQ(sum(0, 0, 1024, 220), 0);
    EXPECT_EQ(sum(0, 548, 1024, 768), 0);
    EXPECT_GT(sum(392, 264, 632, 504), 0);
}

// ---- the state a frame leaves ---------------------------------------------------------------

struct GlStateLeft {
    GLint viewport[4];
    GLdouble projection[16], modelview[16];
    GLboolean texturing, depthTest, lighting, culling, blending, scissor;
    GLint texture;
    GLfloat colour[4];
    GLhandleARB program;
};

static GlStateLeft glStateLeftAt(double showTime) {
    static std::vector<unsigned char> rgb(classicPictureWidth * classicPictureHeight * 3);
    EXPECT_TRUE(advanceShowTo(offline, showTime));
    drawOfflineFrame(offline, rgb.data());
    GlStateLeft s;
    glGetIntegerv(GL_VIEWPORT, s.viewport);
    glGetDoublev(GL_PROJECTION_MATRIX, s.projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, s.modelview);
    s.texturing = glIsEnabled(GL_TEXTURE_2D);
    s.depthTest = glIsEnabled(GL_DEPTH_TEST);
    s.lighting = glIsEnabled(GL_LIGHTING);
    s.culling = glIsEnabled(GL_CULL_FACE);
    s.blending = glIsEnabled(GL_BLEND);
    s.scissor = glIsEnabled(GL_SCISSOR_TEST);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
    glGetFloatv(GL_CURRENT_COLOR, s.colour);
    s.program = glGetHandleARB(GL_PROGRAM_OBJECT_ARB);
    return s;
}

// Viewport 1024 x 768, projection 80 degrees / 4:3 / 0.1 / 5000, identity model-view,
// texturing on, depth test, lighting, culling and blending off, texture 0, opaque black;
// the glow program still in use in scene 4 and no program otherwise.
TEST_F(Loading, FrameLeavesTheStatedGlState) {
    struct Case {
        const char* name;
        double time;
        bool glowInUse;
    } cases[] = {{"scene 3 with a card", 13.3, false},
                 {"scene 4, first part", 41.0, true},
                 {"scene 4, second part", 52.0, true},
                 {"scene 5", 60.5, false}};
    // gluPerspective(80, 4/3, 0.1, 5000): f = 1 / tan(40 degrees).
    const double f = 1.0 / std::tan(40.0 * M_PI / 180.0);
    const double expected[16] = {f * 0.75,
                                 0,
                                 0,
                                 0,
                                 0,
                                 f,
                                 0,
                                 0,
                                 0,
                                 0,
                                 -(5000.0 + 0.1) / (5000.0 - 0.1),
                                 -1,
                                 0,
                                 0,
                                 -2.0 * 5000.0 * 0.1 / (5000.0 - 0.1),
                                 0};
    for (const Case& c : cases) {
        GlStateLeft s = glStateLeftAt(c.time);
        EXPECT_EQ(s.viewport[0], 0) << c.name;
        EXPECT_EQ(s.viewport[1], 0) << c.name;
        EXPECT_EQ(s.viewport[2], 1024) << c.name;
        EXPECT_EQ(s.viewport[3], 768) << c.name;
        for (int i = 0; i < 16; ++i) {
            EXPECT_NEAR(s.projection[i], expected[i], 1e-4) << c.name << " projection " << i;
            EXPECT_NEAR(s.modelview[i], i % 5 == 0 ? 1.0 : 0.0, 1e-9)
                << c.name << " model-view " << i;
        }
        EXPECT_TRUE(s.texturing) << c.name;
        EXPECT_FALSE(s.depthTest) << c.name;
        EXPECT_FALSE(s.lighting) << c.name;
        EXPECT_FALSE(s.culling) << c.name;
        EXPECT_FALSE(s.blending) << c.name;
        EXPECT_FALSE(s.scissor) << c.name;
        EXPECT_EQ(s.texture, 0) << c.name;
        EXPECT_EQ(s.colour[0], 0.0f) << c.name;
        EXPECT_EQ(s.colour[1], 0.0f) << c.name;
        EXPECT_EQ(s.colour[2], 0.0f) << c.name;
        EXPECT_EQ(s.colour[3], 1.0f) << c.name;
        // The glow program, or its variant for the plain grade the scene is in.
        if (c.glowInUse)
            EXPECT_TRUE(s.program == show.glow.programHandle ||
                        s.program == show.glowPlain.programHandle)
                << c.name << ": program " << s.program;
        else EXPECT_EQ(s.program, 0u) << c.name;
    }
}
