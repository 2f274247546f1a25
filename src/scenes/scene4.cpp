// scene4.cpp - the flag under the sinus program, then phase 1 (clouds, blobs, the first
// character card, credits) or phase 2 (rising clouds, the second card, greetings, star).
// Everything moves with filmClock.
#include <cmath>

#include "scenes/embedded_mesh.h"
#include "scenes/metaballs.h"
#include "scenes/scenes.h"

// The scene's arguments, for the steps below.
namespace {
struct Scene4 {
    const FrameState& state;
    SceneResources& r;
    const SceneView& view;
    float filmClock() const { return state.filmClock; }
    GLuint texture(TextureRow row) const { return textureOf(r, row); }
    void card(float side, TextureRow row) const {
        drawCard(side, side, texture(row), r.cardExtents[row]);
    }
};
}  // namespace

static void alphaBlend() { glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); }
static void multiplyBlend() { glBlendFunc(GL_DST_COLOR, GL_ZERO); }
static void addBlend() { glBlendFunc(GL_ONE, GL_ONE); }

// Pictures wrapped to repeat are mipmapped, and the filter between levels is worked out
// for every pixel. A surface seen magnified shows level 0 through the linear filter
// either way: bound with the plain filter, it spares the rasteriser that work. Returns
// the filter to put back.
static GLint bindMagnified(GLuint texture) {
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint minFilter = GL_LINEAR;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    return minFilter;
}

static void drawFlag(const Scene4& s) {
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glPushMatrix();
    // The flag's 1024 texels span its 107 units, 9.6 a unit; 20 to 30 units away it
    // fills the screen at 11 to 17 pixels a unit. Only the steepest folds on its far side
    // come near a texel a pixel, where the next level weighed a few percent: frames of
    // the whole scene come out within 62 dB of the mipmapped flag's, most of them equal.
    GLint minFilter = bindMagnified(s.texture(texFlag));
    glTranslatef(0.0f, -10.0f, -25.0f);
    glRotatef(-20.0f, 0.0f, 0.0f, 1.0f);
    s.r.sinus.use();
    s.r.sinus.setUniform("time", 1, (double)s.filmClock());
    drawEmbeddedMesh(&s.r.flag);
    s.r.sinus.stopUsing();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glPopMatrix();
}

// A character: the mask darkens the picture, then the colours are added where it did.
// With the two in one picture (colours in rgb, mask in alpha) that is one quad: the
// colours plus what is there times the mask. The add is the mode left behind either way.
static void drawCharacterCard(const Scene4& s, float side, TextureRow mask, TextureRow colours,
                              int masked) {
    if (s.r.maskedCharacters[masked]) {
        glBlendFunc(GL_ONE, GL_SRC_ALPHA);
        drawCard(side, side, s.r.maskedCharacters[masked], s.r.maskedCharacterExtents[masked]);
    } else {
        multiplyBlend();
        drawTexturedQuad(side, side, s.texture(mask));
        addBlend();
        drawTexturedQuad(side, side, s.texture(colours));
    }
    addBlend();
}

// A translucent cloud layer over the flag, 20 units a side at distance 5.
static void drawCloudLayer(const Scene4& s, float height, TextureRow clouds) {
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    alphaBlend();
    glColor4f(1.0f, 1.0f, 1.0f, 0.4f);
    glPushMatrix();
    glTranslatef(0.0f, height, -5.0f);
    // 512 texels over 20 units at distance 5 spread each texel over two to four pixels:
    // the picture is magnified everywhere.
    GLint minFilter = bindMagnified(s.texture(clouds));
    drawTexturedQuad(20.0f, 20.0f, s.texture(clouds));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glPopMatrix();
}

// One pass of the blobs, moved by `offset` (and squashed flat along z by `flatten`, for
// the shadow, which also scales x and y by `flatScale`): the grid as first drawn, or the
// smooth surface seen from where that pass puts the eye.
static void drawBlobPass(const Scene4& s, const float offset[3], bool flatten, float flatScale) {
    const float blobClock = s.state.blobClock;
    if (s.view.smoothSide <= 0) {
        drawBlobs(s.r.blobs, blobClock);
        return;
    }
    BlobView view =
        blobPassView(offset, flatten, flatScale, s.view.smoothSide, sceneLensDegrees);
    view.strayPixels = s.view.blobStrayPixels;
    drawSmoothBlobs(&s.r.smoothBlobs, blobClock, s.view.smoothSide, view);
}

static void drawPhase1(const Scene4& s) {
    drawCloudLayer(s, 0.0f, texCloud);

    // The shadow: the same blobs flattened onto a plane, black at 30 %. The cloud texture
    // stays bound; the blob triangles carry no texture coordinates of their own.
    glPushMatrix();
    glDisable(GL_DEPTH_TEST);
    glColor4f(0.0f, 0.0f, 0.0f, 0.3f);
    const float* shadowOffset = blobShadowOffset;
    const float shadowScale = blobShadowScale;
    glTranslatef(shadowOffset[0], shadowOffset[1], shadowOffset[2]);
    glScalef(shadowScale, shadowScale, 0.0f);
    // The texture is read at one point and has no alpha of its own (every level is RGB),
    // so it turns the black at 30 % into the same black at 30 %: the shadow is drawn
    // without it, sparing the rasteriser a texture read for every pixel it covers.
    glDisable(GL_TEXTURE_2D);
    drawBlobPass(s, shadowOffset, true, shadowScale);
    glEnable(GL_TEXTURE_2D);
    glPopMatrix();

    glEnable(GL_DEPTH_TEST);
    glPushMatrix();
    s.r.rednblue.use();
    s.r.rednblue.setUniform("LightPosition", 3, 0.0, 0.0, 0.0);
    s.r.rednblue.setUniform("DiffuseWarm", 1, 0.45);
    s.r.rednblue.setUniform("DiffuseCool", 1, 0.45);
    // -4.0 is deliberate: the cool side is pushed far outside the colour range.
    s.r.rednblue.setUniform("CoolColor", 3, -4.0, 0.0, 1.16);
    s.r.rednblue.setUniform("WarmColor", 3, 1.0, 0.0, 0.0);
    s.r.rednblue.setUniform("SurfaceColor", 3, 0.5, 0.0, 0.0);
    const float* litOffset = blobLitOffset;
    glTranslatef(litOffset[0], litOffset[1], litOffset[2]);
    drawBlobPass(s, litOffset, false, 1.0f);
    glPopMatrix();
    s.r.rednblue.stopUsing();

    glDisable(GL_DEPTH_TEST);
    glPushMatrix();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glTranslatef(-4.0f, -1.2f, -5.0f);
    drawCharacterCard(s, 6.0f, texKordal2Mask, texKordal2, 0);
    glPopMatrix();

    // Credits slide right at 5/9 of a unit per unit of filmClock, one card every 6 units.
    alphaBlend();
    s.r.colorkey.use();
    s.r.colorkey.setUniform("rgba", 4, 0.0, 0.0, 0.0, 1.0);
    for (int k = 0; k < 7; ++k) {
        glPushMatrix();
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        float x = (float)(s.filmClock() * 0.5555555555555556 - 12.0 - 6.0 * k);
        glTranslatef(x, -3.5f, -4.5f);
        s.card(5.0f, (TextureRow)(texCredits1 + k));
        glPopMatrix();
    }
    s.r.colorkey.stopUsing();
}

static void drawPhase2(const Scene4& s) {
    // Rises with filmClock, which has run since the scene began, not since the phase.
    drawCloudLayer(s, s.filmClock() * 0.033333335f - 9.0f, texCloud2);

    glDisable(GL_CULL_FACE);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glPushMatrix();
    glTranslatef(0.0f, -0.95f, -3.5f);
    drawCharacterCard(s, 5.0f, texKordal1Mask, texKordal1, 1);
    glPopMatrix();

    // Greetings in add mode: black leaves the picture alone, overlapping light parts add.
    glPushMatrix();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glTranslatef(-7.5f, 2.5f, -8.0f);
    s.card(5.0f, texGreet0);
    for (int k = 1; k <= 10; ++k) {
        glTranslatef(0.0f, -0.8f, 0.0f);
        s.card(3.5f, (TextureRow)(texGreet0 + k));
    }
    glPopMatrix();

    // The light is placed in eye coordinates and stays configured for the rest of the run.
    glPushMatrix();
    glLoadIdentity();
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    static const GLfloat position[4] = {50.0f, 50.0f, 50.0f, 1.0f};
    static const GLfloat ambient[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    static const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_SPECULAR, white);
    glPopMatrix();

    glPushMatrix();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    alphaBlend();
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glTranslatef(4.0f, -0.5f, -5.0f);
    glRotatef(8.0f * s.filmClock(), 0.0f, 0.0f, 1.0f);
    glRotatef((float)(360.0 * std::sin(0.1 * s.filmClock())), 1.0f, 0.0f, 0.0f);
    glBindTexture(GL_TEXTURE_2D, s.texture(texStar));
    s.r.lighting.use();
    drawEmbeddedMesh(&s.r.star);
    s.r.lighting.stopUsing();
    glPopMatrix();
}

void drawScene4(const FrameState& state, SceneResources& r, const SceneView& view) {
    const Scene4 s{state, r, view};
    drawFlag(s);
    if (state.phase == 1) drawPhase1(s);
    if (state.phase == 2) drawPhase2(s);
}
