// film_look.cpp - grain, scratches, dust, frame picture and letterbox, and the two things
// the loading sequence makes for them (the grain images and the compose quad).
#include "show/film_look.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "show/glow_variants.h"

static const int grainSize = 512;   // texels a side
static const int grainImages = 22;  // grain table entries 1..22

// Grey noise from the show's own generator and seed: the same images on every run and
// every platform. One 1 MiB buffer serves all images, since each is uploaded before the
// next is drawn.
void generateGrain(ShowResources& r) {
    glGenTextures(grainTableSize, r.grainTextures);
    std::vector<unsigned char> texels((size_t)grainSize * grainSize * 4);
    uint32_t noise = grainNoiseSeed;
    for (int image = 1; image <= grainImages; ++image) {
        for (size_t i = 0; i < texels.size(); i += 4) {
            unsigned char g = (unsigned char)(nextFilmNoise(noise) % 255);
            texels[i] = g;
            texels[i + 1] = g;
            texels[i + 2] = g;
            texels[i + 3] = 255;
        }
        glBindTexture(GL_TEXTURE_2D, r.grainTextures[image]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, grainSize, grainSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     texels.data());
    }
}

// One quad, 3.73 x 2.8 around the origin, t = 0 at the bottom. The name 3 is fixed: the
// compositor calls the list by number, so it is compiled under that name explicitly.
void compileComposeQuad() {
    glNewList(composeQuadList, GL_COMPILE);
    glBegin(GL_QUADS);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(composeQuadHalfWidth, -1.4f, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(composeQuadHalfWidth, 1.4f, 0.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-composeQuadHalfWidth, 1.4f, 0.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-composeQuadHalfWidth, -1.4f, 0.0f);
    glEnd();
    glEndList();
}

// The timeline keeps the index in 1..22; a value outside the table gives the empty entry 0
// rather than reading past the table.
static int grainEntry(const FrameState& state) {
    const int grain = state.grainIndex;
    return grain >= 0 && grain < grainTableSize ? grain : 0;
}

void bindFilmUnits(GLuint first, GLuint second) {
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, first);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, second);
    glActiveTexture(GL_TEXTURE0);
}

void loadLens(double degrees, double shiftX, double shiftY) {
    glLoadIdentity();
    if (shiftX != 0.0 || shiftY != 0.0) glTranslatef((float)shiftX, (float)shiftY, 0.0f);
    gluPerspective(degrees, 4.0 / 3.0, 0.1, 5000.0);
}

void drawComposeQuad() {
    glPushMatrix();
    glTranslatef(0.0f, 0.3f, -composeQuadDistance);
    glCallList(composeQuadList);
    glPopMatrix();
}

// The pass that draws the film layers: the compose pass's camera, the band's first row on
// the layer's first row, and no test or blending. endFilmLayerPass puts everything back.
static void beginFilmLayerPass(const PictureLayout& classic) {
    glPushAttrib(GL_ENABLE_BIT | GL_VIEWPORT_BIT | GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    loadLens(composeLensDegrees);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glViewport(0, -classic.bandFrom, classic.width, classic.height);
}

static void endFilmLayerPass() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
}

// Film layer `entry`, width x rows, drawn through the bound framebuffer; false when the
// driver cannot draw into it.
static bool drawFilmLayer(ShowResources& r, int entry, int width, int rows) {
    glBindTexture(GL_TEXTURE_2D, r.filmLayers[entry]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, rows, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, r.filmLayers[entry],
                           0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Entry 0 has no image: the fixed-function layer showed its plain colour, a white veil.
    GLuint grain = entry == 0 ? r.white : r.grainTextures[entry];
    bindFilmUnits(grain, textureOf(r.scenes, texFrame));
    glBindTexture(GL_TEXTURE_2D, 0);
    drawComposeQuad();
    return true;
}

// One read where there were two filtered ones, over the whole band, every frame. The grain
// image changes from frame to frame, but there are only 23 of them, and the frame picture
// and the quad never move: each pair is worked out once, at its pixels' centres, and
// read back with the nearest filter at the same centres.
void makeFilmLayers(ShowResources& r) {
    if (!glGenFramebuffers) return;
    ShaderProgram maker;
    maker.create("glow.vert", "glow.frag", &r.archive, glowFilmLayer);
    if (!maker.programHandle) return;
    maker.use();
    glUniform1iARB(glGetUniformLocationARB(maker.programHandle, "grain"), 1);
    glUniform1iARB(glGetUniformLocationARB(maker.programHandle, "frame"), 2);

    GLint screen = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &screen);
    const PictureLayout classic = layoutPicture(classicPictureWidth, classicPictureHeight, fitFixed);
    beginFilmLayerPass(classic);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenTextures(grainTableSize, r.filmLayers);
    bool made = true;
    for (int entry = 0; entry < grainTableSize && made; ++entry)
        made = drawFilmLayer(r, entry, classic.width, classic.bandTo - classic.bandFrom);
    bindFilmUnits(0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)screen);
    glDeleteFramebuffers(1, &framebuffer);
    endFilmLayerPass();
    maker.stopUsing();
    glDeleteObjectARB(maker.programHandle);
    if (!made) {
        glDeleteTextures(grainTableSize, r.filmLayers);
        for (GLuint& layer : r.filmLayers) layer = 0;
    }
}

FilmLookFrame filmLookFor(const FrameState& state, const ShowResources& r) {
    FilmLookFrame look;
    const int entry = grainEntry(state);
    look.grain = r.grainTextures[entry];
    look.grainOrWhite = entry == 0 ? r.white : look.grain;
    look.layer = r.filmLayers[entry];
    return look;
}

// In the compose pass's matrix: the grain over the composed scene, blended.
static void drawGrain(GLuint grain) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1.0f, 1.0f, 1.0f, 0.08f);
    glBindTexture(GL_TEXTURE_2D, grain);
    drawComposeQuad();
}

// One scratch: a black vertical line that shows only while |sin(clock * flickerRate)| is
// below 0.2 (the negative alpha is clamped to 0 otherwise).
static void drawScratch(float clock, float flickerRate, float swing, float swingRate) {
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, -5.0f);
    glColor4f(0.0f, 0.0f, 0.0f, 0.2f - std::fabs(std::sin(clock * flickerRate)));
    glTranslatef(swing * std::cos(clock * swingRate), 0.0f, 0.0f);
    float base = 4.0f * std::sin(clock * 0.1f);
    glBegin(GL_LINES);
    glVertex2f(base, 10.0f);
    glVertex2f(base, -10.0f);
    glEnd();
    glPopMatrix();
}

void drawScratches(const FrameState& state, int pictureWidth) {
    glLineWidth(1.5f * (float)pictureWidth / classicPictureWidth);
    glBindTexture(GL_TEXTURE_2D, 0);
    drawScratch(state.filmClock, 1.0f / 30.0f, 2.0f, 0.05f);
    drawScratch(state.filmClock, 0.025f, 3.0f, 0.1f);
    drawScratch(state.filmClock, 0.1f, 4.0f, 0.2f);
    drawScratch(state.filmClock, 0.02f, 1.0f, 0.1f);
}

// Added at a tenth of its brightness, somewhere new every tick: 1.5 a side at depth 10.
// What it adds, the frame picture multiplies. When that multiply is folded into the
// compose pass, the frame picture rides on texture unit 1 here, at the same depth as the
// speck, so its coordinates at the corners are exact.
static void drawDust(const FrameState& state, const ShowResources& r, bool underFrame) {
    glBlendFunc(GL_ONE, GL_ONE);
    glPushMatrix();
    glEnable(GL_BLEND);
    const DustSpeck place = dustSpeckOf(state.dustNoise);
    float x = (float)place.x;
    float y = (float)place.y;
    glTranslatef(x, y, -10.0f);
    glColor4f(0.1f, 0.1f, 0.1f, 0.2f);
    static const TextureRow dust[3] = {texDust1, texDust2, texDust3};
    GLuint speck = textureOf(r.scenes, dust[place.picture]);
    if (!underFrame) {
        drawTexturedQuad(1.5f, 1.5f, speck);
        glPopMatrix();
        return;
    }
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, textureOf(r.scenes, texFrame));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, speck);
    // drawTexturedQuad's corners, with the frame picture's coordinates beside them.
    static const float corners[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
    glBegin(GL_QUADS);
    for (const auto& c : corners) {
        float cx = (2 * c[0] - 1) * 0.75f, cy = (2 * c[1] - 1) * 0.75f;
        glMultiTexCoord2f(GL_TEXTURE1, (x + cx) / 22.5f + 0.5f, (y + cy) / 23.0f + 0.5f);
        glTexCoord2f(c[0], c[1]);
        glVertex3f(cx, cy, 0);
    }
    glEnd();
    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glPopMatrix();
}

// The frame picture multiplies what is on screen. Folded into the compose pass, only the
// blend function and colour it leaves behind are set.
static void drawFramePicture(const ShowResources& r, bool folded) {
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    glColor4f(1.0f, 1.0f, 1.0f, 0.8f);
    if (folded) return;
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, -10.0f);
    drawTexturedQuad(22.5f, 23.0f, textureOf(r.scenes, texFrame));
    glPopMatrix();
}

void drawFilmLook(const FrameState& state, const ShowResources& r, const FilmLookFrame& look,
                  const PictureLayout& layout) {
    if (look.folded) {
        // The blending the grain pass would have left.
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        drawGrain(look.grain);
    }
    // Black scratches scale the picture: folded, they come after the frame picture's
    // multiply rather than before it, to the same effect.
    drawScratches(state, layout.width);
    drawDust(state, r, look.folded);
    drawFramePicture(r, look.folded);
}

void drawLetterbox(bool barsCleared) {
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_BLEND);
    // The next frame starts from the colour the bars leave: its first quads are drawn
    // with no colour of their own.
    glColor4ub(0, 0, 0, 255);
    if (barsCleared) return;
    glPushMatrix();
    // In scene 4 the glow program is still in use, and the bars would run through it:
    // a third of the screen paying for its texture reads to grade texture 0's black to
    // black. They are drawn plain black instead, and the program is back in use after.
    GLhandleARB program = glGetHandleARB(GL_PROGRAM_OBJECT_ARB);
    if (program) glUseProgramObjectARB(0);
    glTranslatef(0.0f, 11.5f, -12.0f);
    drawTexturedQuad(30.0f, 11.0f, 0);
    glTranslatef(0.0f, -23.0f, 0.0f);
    drawTexturedQuad(30.0f, 12.0f, 0);
    if (program) glUseProgramObjectARB(program);
    glPopMatrix();
}
