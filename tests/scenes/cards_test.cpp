// Card extents: the frame of texels that changes nothing is found for each way a card is
// blended, and the card drawn over its extent alone gives the picture the whole quad gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "assets/texture.h"
#include "gl/gl.h"
#include "scenes/cards.h"
#include "support/gl_context.h"

namespace {

// A width x height RGBA picture of `background`, with `marks` set to `mark`, sampled as the
// cards are unless `mipmapped`.
GLuint picture(int width, int height, std::vector<unsigned char> background,
               std::vector<std::pair<int, int>> marks, std::vector<unsigned char> mark,
               bool mipmapped = false) {
    std::vector<unsigned char> texels;
    for (int i = 0; i < width * height; i++)
        texels.insert(texels.end(), background.begin(), background.end());
    for (auto [x, y] : marks)
        for (int c = 0; c < 4; c++) texels[((size_t)y * width + x) * 4 + c] = mark[c];
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, mipmapped ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, mipmapped ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    if (mipmapped) {
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    }
    return texture;
}

const std::vector<unsigned char> black = {0, 0, 0, 255}, white = {255, 255, 255, 255};

TEST(CardExtent, IsTheShowingTexelsWithOneMoreAround) {
    REQUIRE_GL();
    const struct {
        const char* what;
        CardBlend blend;
        std::vector<unsigned char> background, mark;
        float s0, t0, s1, t1;
    } cases[] = {
        // Texels (3, 1) and (4, 2) of 16 x 8 show: columns 2..5, rows 0..3.
        {"keyed", CardBlend::keyed, black, {200, 10, 10, 255}, 2 / 16.f, 0, 6 / 16.f, 4 / 8.f},
        {"keyed, dark grey under the key", CardBlend::keyed, {2, 2, 2, 255}, {3, 0, 0, 255},
         2 / 16.f, 0, 6 / 16.f, 4 / 8.f},
        {"added", CardBlend::added, black, {0, 0, 1, 255}, 2 / 16.f, 0, 6 / 16.f, 4 / 8.f},
        {"added, a key-dark texel still adds", CardBlend::added, {1, 0, 0, 255}, white, 0, 0, 1,
         1},
        {"masked", CardBlend::masked, {0, 0, 0, 255}, {0, 0, 0, 254}, 2 / 16.f, 0, 6 / 16.f,
         4 / 8.f},
        {"masked, colour under a white mask", CardBlend::masked, {0, 9, 0, 255}, black, 0, 0, 1,
         1},
    };
    for (const auto& c : cases) {
        GLuint texture = picture(16, 8, c.background, {{3, 1}, {4, 2}}, c.mark);
        CardExtent e = findCardExtent(texture, c.blend);
        EXPECT_FLOAT_EQ(e.s0, c.s0) << c.what;
        EXPECT_FLOAT_EQ(e.t0, c.t0) << c.what;
        EXPECT_FLOAT_EQ(e.s1, c.s1) << c.what;
        EXPECT_FLOAT_EQ(e.t1, c.t1) << c.what;
        glDeleteTextures(1, &texture);
    }
}

TEST(CardExtent, EdgesAndPicturesItCannotTrim) {
    REQUIRE_GL();
    // A showing texel on the last column and row reaches the edge.
    GLuint corner = picture(8, 8, black, {{7, 7}}, white);
    CardExtent e = findCardExtent(corner, CardBlend::keyed);
    EXPECT_FLOAT_EQ(e.s0, 6 / 8.f);
    EXPECT_FLOAT_EQ(e.t0, 6 / 8.f);
    EXPECT_FLOAT_EQ(e.s1, 1);
    EXPECT_FLOAT_EQ(e.t1, 1);
    // Nothing shows: nothing is drawn.
    GLuint empty = picture(8, 8, black, {}, white);
    e = findCardExtent(empty, CardBlend::added);
    EXPECT_LE(e.s1, e.s0);
    // Mipmapped and repeating, other levels and the far edge are read: the whole card.
    GLuint mipmapped = picture(8, 8, black, {{3, 3}}, white, true);
    e = findCardExtent(mipmapped, CardBlend::keyed);
    EXPECT_EQ(e.s0, 0);
    EXPECT_EQ(e.t0, 0);
    EXPECT_EQ(e.s1, 1);
    EXPECT_EQ(e.t1, 1);
    // No picture at all: the whole card, as before.
    e = findCardExtent(0, CardBlend::keyed);
    EXPECT_EQ(e.s1, 1);
    GLuint texels[3] = {corner, empty, mipmapped};
    glDeleteTextures(3, texels);
}

// The card of an added blend over a grey picture, drawn whole and over its extent, in
// perspective as the scenes draw them: the same picture, some of it lit.
TEST(CardExtent, DrawnOverItsExtentTheCardGivesTheSamePicture) {
    REQUIRE_GL();
    OffscreenTarget target(128);
    ASSERT_TRUE(target.complete());
    std::vector<std::pair<int, int>> letters;
    for (int x = 20; x < 40; x++) letters.push_back({x, 30 + x % 5});
    GLuint texture = picture(64, 64, black, letters, {180, 90, 40, 255});
    CardExtent extent = findCardExtent(texture, CardBlend::added);
    ASSERT_GT(extent.s0, 0);
    ASSERT_LT(extent.t1, 1);

    auto draw = [&](bool whole) {
        glClearColor(0.3f, 0.3f, 0.3f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(95.0, 1.0, 0.1, 100.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0.3f, -0.2f, -3.0f);
        glRotatef(25.0f, 0.3f, 1.0f, 0.0f);
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glColor4f(1, 1, 1, 1);
        if (whole) drawTexturedQuad(4.0f, 4.0f, texture);
        else drawCard(4.0f, 4.0f, texture, extent);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        return target.all();
    };
    std::vector<unsigned char> whole = draw(true), part = draw(false);
    long lit = 0;
    for (size_t i = 0; i < whole.size(); i += 4) lit += whole[i] > 100;
    EXPECT_GT(lit, 50);
    // The part's corners are other points of the same plane, and the rasteriser's sums
    // round a little differently from them: a level at most, here and there.
    size_t differ = 0;
    int most = 0;
    for (size_t i = 0; i < whole.size(); i++) {
        int d = std::abs(whole[i] - part[i]);
        differ += d != 0;
        most = std::max(most, d);
    }
    EXPECT_LE(most, 1);
    EXPECT_LT(differ, (size_t)lit / 10);
    glDeleteTextures(1, &texture);
}

}  // namespace
