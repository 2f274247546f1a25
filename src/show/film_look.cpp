// film_look.cpp - grain, scratches, dust, frame picture and letterbox, and the two things
// the loading sequence makes for them (the grain images and the compose quad).
#include "show/film_look.h"

#include <cmath>
#include <cstdlib>
#include <vector>

static const int grainSize = 512;   // texels a side
static const int grainImages = 22;  // grain table entries 1..22

// Grey noise from the unseeded rand(): the same images on every run. One 1 MiB buffer
// serves all images, since each is uploaded before the next is drawn.
void generateGrain(ShowResources& r) {
    glGenTextures(grainTableSize, r.grainTextures);
    std::vector<unsigned char> texels((size_t)grainSize * grainSize * 4);
    for (int image = 1; image <= grainImages; ++image) {
        for (size_t i = 0; i < texels.size(); i += 4) {
            unsigned char g = (unsigned char)(rand() % 255);
            texels[i] = g;
            texels[i + 1] = g;
            texels[i + 2] = g;
            texels[i + 3] = 255;
        }
        glBindTexture(GL_TEXTURE_2D, r.grainTextures[image]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, grainSize, grainSize, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, texels.data());
    }
}

// One quad, 3.73 x 2.8 around the origin, t = 0 at the bottom. The name 3 is fixed: the
// compositor calls the list by number, so it is compiled under that name explicitly.
void compileComposeQuad() {
    glNewList(composeQuadList, GL_COMPILE);
    glBegin(GL_QUADS);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(1.865f, -1.4f, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(1.865f, 1.4f, 0.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-1.865f, 1.4f, 0.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-1.865f, -1.4f, 0.0f);
    glEnd();
    glEndList();
}

void drawGrain(const TimelineState& state, ShowResources& r) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    r.glow.stopUsing();
    glColor4f(1.0f, 1.0f, 1.0f, 0.08f);
    int grain = relaxed(state.grainIndex);
    // The timeline keeps the index in 1..22; a value outside the table binds the empty
    // entry 0 rather than reading past the table.
    glBindTexture(GL_TEXTURE_2D, grain >= 0 && grain <= 22 ? r.grainTextures[grain] : r.grainTextures[0]);
    glCallList(composeQuadList);
}

// One scratch: a black vertical line that shows only while |sin(clock * flickerRate)| is
// below 0.2 (the negative alpha is clamped to 0 otherwise). The clock is read at each use.
static void drawScratch(const TimelineState& state, float flickerRate, float swing, float swingRate) {
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, -5.0f);
    float clock = relaxed(state.filmClock);
    glColor4f(0.0f, 0.0f, 0.0f, 0.2f - std::fabs(std::sin(clock * flickerRate)));
    clock = relaxed(state.filmClock);
    glTranslatef(swing * std::cos(clock * swingRate), 0.0f, 0.0f);
    clock = relaxed(state.filmClock);
    float base = 4.0f * std::sin(clock * 0.1f);
    glBegin(GL_LINES);
    glVertex2f(base, 10.0f);
    glVertex2f(base, -10.0f);
    glEnd();
    glPopMatrix();
}

void drawScratches(const TimelineState& state) {
    glLineWidth(1.5f);
    glBindTexture(GL_TEXTURE_2D, 0);
    drawScratch(state, 1.0f / 30.0f, 2.0f, 0.05f);
    drawScratch(state, 0.025f, 3.0f, 0.1f);
    drawScratch(state, 0.1f, 4.0f, 0.2f);
    drawScratch(state, 0.02f, 1.0f, 0.1f);
}

// Added at a tenth of its brightness, somewhere new every frame.
void drawDust(const ShowResources& r) {
    glBlendFunc(GL_ONE, GL_ONE);
    glPushMatrix();
    glEnable(GL_BLEND);
    int dustX = rand() % 24 - 12;
    int dustY = rand() % 12 - 6;
    glTranslatef((float)dustX, (float)dustY, -10.0f);
    glColor4f(0.1f, 0.1f, 0.1f, 0.2f);
    static const TextureRow dust[3] = {texDust1, texDust2, texDust3};
    drawTexturedQuad(1.5f, 1.5f, textureOf(r.scenes, dust[rand() % 3]));
    glPopMatrix();
}

// The frame picture multiplies what is on screen.
void drawFramePicture(const ShowResources& r) {
    glPushMatrix();
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    glColor4f(1.0f, 1.0f, 1.0f, 0.8f);
    glTranslatef(0.0f, 0.0f, -10.0f);
    drawTexturedQuad(23.0f, 22.5f, textureOf(r.scenes, texFrame));
    glPopMatrix();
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
