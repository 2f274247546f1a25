// The sign over the live picture: its font has every character the shell writes, it
// shows for a moment, and drawn in a real context it puts white glyphs on a black plate
// at the band's top left and leaves the state the next frame starts from as it found it.
#include "show/sign.h"

#include <gtest/gtest.h>

#include <vector>

#include "gl/gl.h"
#include "support/gl_context.h"

TEST(Sign, TheFontHasEveryCharacterTheSignsUse) {
    for (char c : std::string("0123456789:.-#> SAVEDNOT")) {
        if (c == ' ') continue;
        const uint8_t* rows = signGlyph(c);
        ASSERT_NE(rows, nullptr) << c;
        int lit = 0;
        for (int r = 0; r < 7; ++r) {
            EXPECT_EQ(rows[r] & ~0x1F, 0) << c << " row " << r;
            lit += rows[r] != 0;
        }
        EXPECT_GT(lit, 0) << c;
    }
    EXPECT_EQ(signGlyph('s'), signGlyph('S'));
    EXPECT_EQ(signGlyph('?'), nullptr);
}

TEST(Sign, ShowsForAMomentFromWhenItWasShown) {
    Sign sign;
    EXPECT_FALSE(signShowing(sign, 0));
    showSign(&sign, "SAVED", 1000);
    EXPECT_FALSE(signShowing(sign, 999));  // a clock read before it
    EXPECT_TRUE(signShowing(sign, 1000));
    EXPECT_TRUE(signShowing(sign, 1000 + signLifetimeUs - 1));
    EXPECT_FALSE(signShowing(sign, 1000 + signLifetimeUs));
}

TEST(Sign, DrawnAtTheBandsTopLeftAndLeavesTheStateAsItWas) {
    REQUIRE_GL();
    OffscreenTarget target(1024);
    ASSERT_TRUE(target.complete());
    const PictureLayout layout = layoutPicture(1024, 600, fitBand);
    glViewport(10, 20, 300, 200);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.25f, 0, 0);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glColor4ub(0, 0, 0, 255);
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    Sign sign;
    showSign(&sign, "#", 0);
    drawSign(sign, layout, 1);
    const int px = signPixelSize(layout);
    const int left = layout.x + 3 * px, top = layout.bandTo - 3 * px;
    std::vector<unsigned char> rgb((size_t)1024 * 600 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 1024, 600, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    auto red = [&](int x, int y) { return rgb[((size_t)y * 1024 + x) * 3]; };
    const unsigned char grey = red(1000, 5);  // the picture, untouched
    ASSERT_TRUE(grey > 0 && grey < 255);
    // The pause mark's two bars, a gap between them, the plate around, the picture beyond.
    const int middle = top - 7 * px / 2;
    EXPECT_EQ(red(left + px / 2, middle), 255);
    EXPECT_EQ(red(left + 2 * px + px / 2, middle), 0);
    EXPECT_EQ(red(left + 3 * px + px / 2, middle), 255);
    EXPECT_EQ(red(left - px, middle), 0);
    EXPECT_EQ(red(left + 5 * px + px, middle), 0);
    EXPECT_EQ(red(left + 20 * px, middle), grey);
    EXPECT_EQ(red(512, 300), grey);

    // What the next frame starts from: the viewport, the matrices, the bars' colour.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 10);
    EXPECT_EQ(viewport[3], 200);
    GLfloat modelview[16], colour[4];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    EXPECT_EQ(modelview[12], 0.25f);
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0], 0.0f);
    EXPECT_EQ(colour[3], 1.0f);

    // Gone after its moment: nothing drawn.
    glClear(GL_COLOR_BUFFER_BIT);
    drawSign(sign, layout, signLifetimeUs);
    glReadPixels(0, 0, 1024, 600, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    EXPECT_EQ(red(left + px / 2, middle), grey);
}
