// compose.cpp - one frame: the scene drawn into the scene texture, composed through the
// glow program with the film look, then the letterbox.
#include "show/compose.h"

#include "platform/gl.h"
#include "platform/platform.h"
#include "show/film_look.h"

// Where the 1024x768 picture sits in the drawable. In a window (and in the offline
// renderer's off-screen target) that is the origin; a full-screen mode larger than the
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

void renderSceneToTexture(SceneRenderer renderer, const TimelineState& state, ShowResources& r) {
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
    renderer(state, r.scenes);
    glPopMatrix();
    glDisable(GL_SCISSOR_TEST);

    // The rows above the window's 768 are undefined on screen; they land above t = 0.75,
    // which the compose quad never shows.
    glBindTexture(GL_TEXTURE_2D, sceneTexture(r));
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

void composeScene(SceneRenderer renderer, int scene, int phase, const TimelineState& state,
                  ShowResources& r) {
    renderSceneToTexture(renderer, state, r);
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
    ShaderProgram& glow = r.glow;
    glow.use();
    glow.setUniform("ile", 1, 0.001);
    glow.setUniform("podzial", 1, (double)relaxed(state.fadeLevel));
    glow.setUniform("Alpha", 1, alpha);
    glow.setUniform("Alpha2", 1, alpha2);
    if (titleGlow)
        glow.setUniform("AvgLuminance", 3, 0.4168, 2.2412, 1.0538);
    else
        glow.setUniform("AvgLuminance", 3, 0.0, 0.0, 0.0);

    glPushMatrix();
    glTranslatef(0.0f, 0.3f, -1.67f);
    glBindTexture(GL_TEXTURE_2D, sceneTexture(r));
    glCallList(composeQuadList);
    if (scene != 4) drawGrain(state, r);
    glPopMatrix();
    // Scene 4 is shown clean, and the glow program stays in use through the letterbox.
    if (scene == 4) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }

    drawScratches(state);
    drawDust(r);
    drawFramePicture(r);
    glDisable(GL_SCISSOR_TEST);
}

void drawFrame(const TimelineState& state, ShowResources& r) {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_TEXTURE_2D);
    glLoadIdentity();

    int scene = relaxed(state.scene);
    int phase = relaxed(state.phase);
    static const SceneRenderer renderers[5] = {drawScene1, drawScene2, drawScene3, drawScene4,
                                               drawScene5};
    if (scene >= 1 && scene <= 5) composeScene(renderers[scene - 1], scene, phase, state, r);

    drawLetterbox();
}
