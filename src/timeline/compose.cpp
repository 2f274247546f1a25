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
// pixels nobody sees: the letterbox bars cover rows 0..173 and 613..767 of the picture
// (bottom-up; their edges fall at 174.25 and 612.82), and rows 174..612 show only texel
// rows 122.7 .. 707.2 of the scene texture, one more above for the glow's second read.
// Drawing is clipped to these bands with a few rows to spare; every visible pixel is
// unchanged.
static const int sceneRowsFrom = 118, sceneRowsTo = 713;      // of the 1024 scene rows
static const int pictureRowsFrom = 174, pictureRowsTo = 613;  // of the 768 picture rows

// The scene is drawn straight into the scene texture through a framebuffer object of its
// own (with a depth buffer of the scene's size), which saves copying the 1024x1024 frame
// every frame. Without framebuffer objects it is drawn on screen and copied, as before.
static struct {
    GLuint framebuffer = 0, depth = 0;
    GLuint white = 0;   // stands in for grain entry 0, which has no image
} target;
static ShaderProgram filmProgram;   // the glow program with the film look folded in
static bool shortcuts = true;

void setComposeShortcuts(bool on) { shortcuts = on; }

void prepareCompose() {
    filmProgram.create("glow.vert", "glow.frag", &showArchive, "#define FILM_LOOK\n");
    if (filmProgram.programHandle) {
        glUseProgramObjectARB(filmProgram.programHandle);
        glUniform1iARB(glGetUniformLocationARB(filmProgram.programHandle, "grain"), 1);
        glUniform1iARB(glGetUniformLocationARB(filmProgram.programHandle, "frame"), 2);
        glUseProgramObjectARB(0);
    }

    // A texture without an image draws as the plain colour under the fixed-function
    // pipeline, but samples as black in a program: white is what the grain layer showed.
    static const unsigned char white[4] = {255, 255, 255, 255};
    glGenTextures(1, &target.white);
    glBindTexture(GL_TEXTURE_2D, target.white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    target.framebuffer = target.depth = 0;
    if (!glGenFramebuffers) return;
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindTexture(GL_TEXTURE_2D, sceneTexture());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1024, 1024, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glGenRenderbuffers(1, &target.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, target.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, 1024, 1024);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &target.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneTexture(), 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, target.depth);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)previous);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (!complete) {
        glDeleteFramebuffers(1, &target.framebuffer);
        glDeleteRenderbuffers(1, &target.depth);
        target.framebuffer = target.depth = 0;
    }
}

void renderSceneToTexture(SceneRenderer renderer) {
    glPushMatrix();
    glViewport(0, 0, 1024, 1024);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(95.0, 4.0 / 3.0, 0.1, 5000.0);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();

    GLint screen = 0;
    bool direct = shortcuts && target.framebuffer;
    if (direct) {
        // The screen was cleared at the start of the frame; the scene starts from the
        // same clear colour and an empty depth buffer. Cleared whole, not scissored: the
        // rasteriser clears whole tiles in place, where a scissored clear is a quad drawn
        // through the pipeline, depth test and all.
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &screen);
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    glScissor(0, sceneRowsFrom, 1024, sceneRowsTo - sceneRowsFrom);
    glEnable(GL_SCISSOR_TEST);
    glPushMatrix();
    glLoadIdentity();
    renderer();
    glPopMatrix();
    glDisable(GL_SCISSOR_TEST);

    if (direct) {
        // Nothing has been drawn on screen since the frame's clear: no clear again.
        glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)screen);
    } else {
        // The rows above the window's 768 are undefined on screen; they land above
        // t = 0.75, which the compose quad never shows.
        glBindTexture(GL_TEXTURE_2D, sceneTexture());
        glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, 1024, 1024, 0);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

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

// The dust speck, 1.5 a side at depth 10. Added before the frame picture multiplies the
// picture, what it adds is multiplied too: when that multiply is folded into the compose
// pass, the frame picture rides on a second texture unit here, at the same depth as the
// speck, so its coordinates at the corners are exact.
static void drawDustSpeck(float x, float y, GLuint dust, bool underFrame) {
    glPushMatrix();
    glTranslatef(x, y, -10.0f);
    glColor4f(0.1f, 0.1f, 0.1f, 0.2f);
    if (underFrame) {
        glActiveTexture(GL_TEXTURE1);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, textureOf(texFrame));
        glActiveTexture(GL_TEXTURE0);
    }
    glBindTexture(GL_TEXTURE_2D, dust);
    const float half = 0.75f;
    auto corner = [&](float s, float t) {
        float cx = (2 * s - 1) * half, cy = (2 * t - 1) * half;
        if (underFrame)
            glMultiTexCoord2f(GL_TEXTURE1, (x + cx) / 22.5f + 0.5f, (y + cy) / 23.0f + 0.5f);
        glTexCoord2f(s, t);
        glVertex3f(cx, cy, 0);
    };
    glBegin(GL_QUADS);
    corner(1, 0);
    corner(1, 1);
    corner(0, 1);
    corner(0, 0);
    glEnd();
    if (underFrame) {
        glActiveTexture(GL_TEXTURE1);
        glDisable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
    }
    glPopMatrix();
}

// Texture units 1 and 2 of the folded compose pass: grain and frame picture, or nothing.
static void bindFilmLayers(GLuint grain, GLuint frame) {
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, grain);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, frame);
    glActiveTexture(GL_TEXTURE0);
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

    // Scene 4 is shown clean. In the others the grain and the frame picture, full-picture
    // layers, are folded into the compose pass: one pass over the band instead of three.
    bool folded = shortcuts && scene != 4 && filmProgram.programHandle;
    ShaderProgram& program = folded ? filmProgram : glowProgram;
    bool titleGlow = scene == 3 && phase == 4;
    double alpha = titleGlow ? 0.0 : scene == 4 ? 1.0 : 0.8;
    double alpha2 = titleGlow ? 1.0847 : 1.0;
    program.use();
    program.setUniform("ile", 1, 0.001);
    program.setUniform("podzial", 1, (double)relaxed(timelineState.fadeLevel));
    program.setUniform("Alpha", 1, alpha);
    program.setUniform("Alpha2", 1, alpha2);
    if (titleGlow)
        program.setUniform("AvgLuminance", 3, 0.4168, 2.2412, 1.0538);
    else
        program.setUniform("AvgLuminance", 3, 0.0, 0.0, 0.0);

    // The timeline keeps the grain index in 1..22; a value outside the table binds the
    // empty entry 0 rather than reading past the table.
    int grainIndex = relaxed(timelineState.grainIndex);
    GLuint grain = grainTextures[grainIndex >= 0 && grainIndex <= 22 ? grainIndex : 0];
    // Entry 0 has no image: the fixed-function layer showed the plain colour, a white
    // veil, where a program would sample black.
    if (folded) bindFilmLayers(grain == grainTextures[0] ? target.white : grain, textureOf(texFrame));
    glPushMatrix();
    glTranslatef(0.0f, 0.3f, -1.67f);
    glBindTexture(GL_TEXTURE_2D, sceneTexture());
    glCallList(composeQuadList);
    if (scene != 4 && !folded) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glowProgram.stopUsing();
        glColor4f(1.0f, 1.0f, 1.0f, 0.08f);
        glBindTexture(GL_TEXTURE_2D, grain);
        glCallList(composeQuadList);
    }
    glPopMatrix();
    // Scene 4 is shown clean, and the glow program stays in use through the letterbox.
    if (scene == 4) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    if (folded) {
        filmProgram.stopUsing();
        bindFilmLayers(0, 0);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }

    // Black scratches scale the picture: folded, they come after the frame picture's
    // multiply rather than before it, to the same effect.
    glLineWidth(1.5f);
    glBindTexture(GL_TEXTURE_2D, 0);
    drawScratch(1.0f / 30.0f, 2.0f, 0.05f);
    drawScratch(0.025f, 3.0f, 0.1f);
    drawScratch(0.1f, 4.0f, 0.2f);
    drawScratch(0.02f, 1.0f, 0.1f);

    // The dust speck: added at a tenth of its brightness, somewhere new every frame.
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_BLEND);
    int dustX = rand() % 24 - 12;
    int dustY = rand() % 12 - 6;
    static const TextureRow dust[3] = {texDust1, texDust2, texDust3};
    drawDustSpeck((float)dustX, (float)dustY, textureOf(dust[rand() % 3]), folded);

    // The frame picture multiplies what is on screen; folded, only its blend function
    // and colour are left behind, as drawing it leaves them.
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    glColor4f(1.0f, 1.0f, 1.0f, 0.8f);
    if (!folded) {
        glPushMatrix();
        glTranslatef(0.0f, 0.0f, -10.0f);
        drawTexturedQuad(23.0f, 22.5f, textureOf(texFrame));
        glPopMatrix();
    }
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
    // In scene 4 the glow program is still in use, and the bars would run through it:
    // a third of the screen paying for its texture reads to grade texture 0's black to
    // black. They are drawn plain black instead and the program is back in use after.
    GLhandleARB program = glGetHandleARB(GL_PROGRAM_OBJECT_ARB);
    if (program) glUseProgramObjectARB(0);
    glTranslatef(0.0f, 11.5f, -12.0f);
    drawTexturedQuad(11.0f, 30.0f, 0);
    glTranslatef(0.0f, -23.0f, 0.0f);
    drawTexturedQuad(12.0f, 30.0f, 0);
    if (program) glUseProgramObjectARB(program);
    glPopMatrix();
}

void drawFrame() {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    // When the scene has a framebuffer of its own, nothing on screen uses depth.
    glClear(shortcuts && target.framebuffer ? GL_COLOR_BUFFER_BIT
                                            : GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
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
