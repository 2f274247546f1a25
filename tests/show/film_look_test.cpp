// The film look drawn in a real context and read back: where the letterbox bars end, where
// the scratches stand when the film clock is 0, which grain picture is bound, and a frame
// of a scene that does not exist.
#include "show/film_look.h"

#include <gtest/gtest.h>

#include <vector>

#include "gl/gl.h"
#include "show/compose.h"
#include "support/gl_context.h"

namespace {

// The visible picture's view: 1024 x 768, 80 degrees, 4:3, as the compose step leaves it.
class FilmLook : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GL();
        target = new OffscreenTarget(1024);
        ASSERT_TRUE(target->complete());
        glViewport(0, 0, 1024, 768);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(80.0, 4.0 / 3.0, 0.1, 5000.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_LIGHTING);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override { delete target; }
    // Red of every pixel of a row (y = 0 at the bottom) or of a column.
    static std::vector<unsigned char> row(int y) { return red(0, y, 1024, 1); }
    static std::vector<unsigned char> column(int x) { return red(x, 0, 1, 768); }
    static std::vector<unsigned char> red(int x, int y, int w, int h) {
        std::vector<unsigned char> out((size_t)w * h);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, w, h, GL_RED, GL_UNSIGNED_BYTE, out.data());
        return out;
    }
    OffscreenTarget* target = nullptr;
};

// The bars cover the picture below row 174.3 and above row 612.8 (counted from the bottom).
TEST_F(FilmLook, LetterboxLeavesTheBandBetweenRows174And613) {
    drawLetterbox();
    const std::vector<unsigned char> c = column(512);
    for (int y = 0; y <= 172; ++y) ASSERT_EQ(c[y], 0) << "row " << y;
    for (int y = 176; y <= 611; ++y) ASSERT_EQ(c[y], 255) << "row " << y;
    for (int y = 614; y < 768; ++y) ASSERT_EQ(c[y], 0) << "row " << y;
}

// At filmClock 0 every scratch has alpha 0.2 and stands at its swing: x = 2, 3, 4 and 1
// at depth 5, where the half-width of the view is 5 tan(40 degrees) 4/3 = 5.594.
TEST_F(FilmLook, AtFilmClockZeroAllFourScratchesShow) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);  // as the grain leaves it
    FrameState state;
    drawScratches(state);
    const std::vector<unsigned char> r = row(384);
    std::vector<int> darkRuns;  // the first column of each run of darkened pixels
    for (int x = 0; x < 1024; ++x)
        if (r[x] < 255 && (x == 0 || r[x - 1] == 255)) darkRuns.push_back(x);
    ASSERT_EQ(darkRuns.size(), 4u);
    const double expected[4] = {1, 2, 3, 4};
    for (int k = 0; k < 4; ++k) {
        const double centre = 512 + expected[k] / 5.594 * 512;
        EXPECT_NEAR(darkRuns[k], centre, 2.0) << "scratch at x = " << expected[k];
        EXPECT_NEAR(r[darkRuns[k]], 204, 2);  // black at 0.2 over white
    }
}

// The timeline keeps the index in 1..22; anything else takes the empty entry 0, for the
// grain image and for the film layer alike.
TEST_F(FilmLook, GrainTakesItsEntryAndEntryZeroOutsideTheTable) {
    ShowResources resources;
    for (int entry = 0; entry < grainTableSize; ++entry) {
        resources.grainTextures[entry] = GLuint(100 + entry);
        resources.filmLayers[entry] = GLuint(200 + entry);
    }
    const struct {
        int32_t index;
        int entry;
    } cases[] = {{0, 0}, {1, 1}, {5, 5}, {22, 22}, {23, 0}, {-1, 0}, {1000, 0}};
    for (const auto& c : cases) {
        FrameState state;
        state.grainIndex = c.index;
        const FilmLookFrame look = filmLookFor(state, resources);
        EXPECT_EQ(look.grain, resources.grainTextures[c.entry]) << "grainIndex " << c.index;
        EXPECT_EQ(look.layer, resources.filmLayers[c.entry]) << "grainIndex " << c.index;
        EXPECT_FALSE(look.folded) << "folding is the compositor's choice";
    }
}

// A scene outside 1..5 composes nothing: the frame is the bars on black.
TEST_F(FilmLook, FrameOfAnUnknownSceneIsBlack) {
    for (int32_t scene : {0, 6}) {
        ShowResources resources;
        FrameState state;
        state.scene = scene;
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        drawFrame(state, resources, layoutPicture(1024, 768, fitFixed), ComposeSettings());
        const std::vector<unsigned char> all = red(0, 0, 1024, 768);
        long lit = 0;
        for (unsigned char v : all) lit += v != 0;
        EXPECT_EQ(lit, 0) << "scene " << scene;
    }
}

}  // namespace
