// compose.cpp - one frame: the scene drawn into the scene texture, composed through the
// glow program with grain, scratches, dust and the frame picture, then the letterbox.
#include "timeline/compose.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdlib>

#include "app/shell.h"
#include "assets/show_assets.h"
#include "platform/platform.h"
#include "scenes/scenes.h"
#include "timeline/timeline.h"

// Where the 1024x768 picture sits in the drawable. In a window (and in the offline
// renderer's framebuffer object) that is the origin; a full-screen mode larger than the
// picture keeps it centred.
static void pictureOrigin(int* x, int* y) {
    int width = 1024, height = 768;
    drawableSize(&width, &height);
    *x = width > 1024 ? (width - 1024) / 2 : 0;
    *y = height > 768 ? (height - 768) / 2 : 0;
}

// Fill rate is what a software rasteriser spends a frame on, and much of it would go on
// pixels nobody sees: the letterbox bars cover rows below 174.3 and above 612.8 of the
// picture (bottom-up), and those rows show only t = 0.12 .. 0.69 of the scene texture.
// Drawing is clipped to these bands (with a margin); every visible pixel is unchanged.
static const int sceneRowsFrom = 96, sceneRowsTo = 744;     // of the 1024 scene rows
static const int pictureRowsFrom = 168, pictureRowsTo = 620;  // of the 768 picture rows

void renderSceneToTexture(SceneRenderer renderer) {
    glPushMatrix();
    glViewport(0, 0, 1024, 1024);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(95.0, 4.0 / 3.0, 0.1, 5000.0);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();

    glScissor(0, sceneRowsFrom, 1024, sceneRowsTo - sceneRowsFrom);
    glEnable(GL_SCISSOR_TEST);
    glPushMatrix();
    glLoadIdentity();
    renderer();
    glPopMatrix();
    glDisable(GL_SCISSOR_TEST);

    // The rows above the window's 768 are undefined on screen; they land above t = 0.75,
    // which the compose quad never shows.
    glBindTexture(GL_TEXTURE_2D, sceneTexture());
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, 1024, 1024, 0);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    int x, y;
    pictureOrigin(&x, &y);
    glPushMatrix();
    glViewport(x, y, 1024, 768);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(80.0, 4.0 / 3.0, 0.1, 5000.0);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// One scratch: a black vertical line that shows only while |sin(clock * flickerRate)| is
// below 0.2 (the negative alpha is clamped to 0 otherwise).
static void drawScratch(float flickerRate, float swing, float swingRate) {
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, -5.0f);
    float clock = relaxed(timelineState.filmClock);
    glColor4f(0.0f, 0.0f, 0.0f, 0.2f - std::fabs(std::sin(clock * flickerRate)));
    clock = relaxed(timelineState.filmClock);
    glTranslatef(swing * std::cos(clock * swingRate), 0.0f, 0.0f);
    clock = relaxed(timelineState.filmClock);
    float base = 4.0f * std::sin(clock * 0.1f);
    glBegin(GL_LINES);
    glVertex2f(base, 10.0f);
    glVertex2f(base, -10.0f);
    glEnd();
    glPopMatrix();
}

void composeScene(SceneRenderer renderer, int scene, int phase) {
    renderSceneToTexture(renderer);
    int x, y;
    pictureOrigin(&x, &y);
    glScissor(x, y + pictureRowsFrom, 1024, pictureRowsTo - pictureRowsFrom);
    glEnable(GL_SCISSOR_TEST);

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);

    bool titleGlow = scene == 3 && phase == 4;
    double alpha = titleGlow ? 0.0 : scene == 4 ? 1.0 : 0.8;
    double alpha2 = titleGlow ? 1.0847 : 1.0;
    glowProgram.use();
    glowProgram.setUniform("ile", 1, 0.001);
    glowProgram.setUniform("podzial", 1, (double)relaxed(timelineState.fadeLevel));
    glowProgram.setUniform("Alpha", 1, alpha);
    glowProgram.setUniform("Alpha2", 1, alpha2);
    if (titleGlow)
        glowProgram.setUniform("AvgLuminance", 3, 0.4168, 2.2412, 1.0538);
    else
        glowProgram.setUniform("AvgLuminance", 3, 0.0, 0.0, 0.0);

    glPushMatrix();
    glTranslatef(0.0f, 0.3f, -1.67f);
    glBindTexture(GL_TEXTURE_2D, sceneTexture());
    glCallList(composeQuadList);
    if (scene != 4) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glowProgram.stopUsing();
        glColor4f(1.0f, 1.0f, 1.0f, 0.08f);
        int grain = relaxed(timelineState.grainIndex);
        // The timeline keeps the index in 1..22; a value outside the table binds the
        // empty entry 0 rather than reading past the table.
        glBindTexture(GL_TEXTURE_2D, grain >= 0 && grain <= 22 ? grainTextures[grain] : grainTextures[0]);
        glCallList(composeQuadList);
    }
    glPopMatrix();
    // Scene 4 is shown clean, and the glow program stays in use through the letterbox.
    if (scene == 4) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }

    glLineWidth(1.5f);
    glBindTexture(GL_TEXTURE_2D, 0);
    drawScratch(1.0f / 30.0f, 2.0f, 0.05f);
    drawScratch(0.025f, 3.0f, 0.1f);
    drawScratch(0.1f, 4.0f, 0.2f);
    drawScratch(0.02f, 1.0f, 0.1f);

    // The dust speck: added at a tenth of its brightness, somewhere new every frame.
    glBlendFunc(GL_ONE, GL_ONE);
    glPushMatrix();
    glEnable(GL_BLEND);
    int dustX = rand() % 24 - 12;
    int dustY = rand() % 12 - 6;
    glTranslatef((float)dustX, (float)dustY, -10.0f);
    glColor4f(0.1f, 0.1f, 0.1f, 0.2f);
    static const TextureRow dust[3] = {texDust1, texDust2, texDust3};
    drawTexturedQuad(1.5f, 1.5f, textureOf(dust[rand() % 3]));
    glPopMatrix();

    // The frame picture multiplies what is on screen.
    glPushMatrix();
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    glColor4f(1.0f, 1.0f, 1.0f, 0.8f);
    glTranslatef(0.0f, 0.0f, -10.0f);
    drawTexturedQuad(23.0f, 22.5f, textureOf(texFrame));
    glPopMatrix();
    glDisable(GL_SCISSOR_TEST);
}

void drawLetterbox() {
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_BLEND);
    glPushMatrix();
    glColor4ub(0, 0, 0, 255);
    glTranslatef(0.0f, 11.5f, -12.0f);
    drawTexturedQuad(11.0f, 30.0f, 0);
    glTranslatef(0.0f, -23.0f, 0.0f);
    drawTexturedQuad(12.0f, 30.0f, 0);
    glPopMatrix();
}

void drawFrame() {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_TEXTURE_2D);
    glLoadIdentity();

    int scene = relaxed(timelineState.scene);
    int phase = relaxed(timelineState.phase);
    static const SceneRenderer renderers[5] = {drawScene1, drawScene2, drawScene3, drawScene4,
                                               drawScene5};
    if (scene >= 1 && scene <= 5) composeScene(renderers[scene - 1], scene, phase);

    drawLetterbox();
    updateFpsTitle();
}
