// compose.cpp - one frame: the scene drawn into the scene texture, composed through the
// glow program with the film look, then the letterbox.
#include "show/compose.h"

#include <algorithm>
#include <cmath>

#include "gl/gl.h"
#include "show/film_look.h"
#include "show/glow_variants.h"
#include "show/surface_detail.h"

// Fill rate is what a software rasteriser spends a frame on, and much of it would go on
// pixels nobody sees: the letterbox bars cover rows 0..173 and 613..767 of the classic
// picture (bottom-up; their edges fall at 174.25 and 612.82), and the centres of rows
// 174..612 fall on texel rows 122.69 .. 707.24 of the scene texture, 707.76 for the glow's
// second read. The linear filter reads rows 122 (weighed 0.81) to 708 (0.26) there, and
// no others: the scene is clipped to them, the compose pass and the film look to the
// visible rows; every visible pixel is unchanged. The layout scales both to every size.

// The scene is drawn straight into the scene texture through a framebuffer object of its
// own (with a depth buffer of the scene's size), which saves copying the 1024x1024 frame
// every frame. Without framebuffer objects it is drawn on screen and copied.
static bool sceneDrawnDirect(const ShowResources& r, const ComposeSettings& settings) {
    return settings.shortcuts && r.sceneFramebuffer;
}

// The film variants read the film layer on unit 1, at the classic picture's band.
static void setLayerUnits(ShaderProgram* film) {
    const PictureLayout classic = layoutPicture(classicPictureWidth, classicPictureHeight, fitFixed);
    glUseProgramObjectARB(film->programHandle);
    glUniform1iARB(glGetUniformLocationARB(film->programHandle, "layer"), 1);
    glUniform2fARB(glGetUniformLocationARB(film->programHandle, "band"), (float)classic.bandFrom,
                   (float)(classic.bandTo - classic.bandFrom));
    glUseProgramObjectARB(0);
}

// The direct variants read the grain image on unit 1 and the frame picture on unit 2.
static void setDirectUnits(ShaderProgram* film) {
    glUseProgramObjectARB(film->programHandle);
    glUniform1iARB(glGetUniformLocationARB(film->programHandle, "grain"), 1);
    glUniform1iARB(glGetUniformLocationARB(film->programHandle, "frame"), 2);
    glUseProgramObjectARB(0);
}

// The glow program's variants, each with the texture units it reads its film look from.
struct GlowVariant {
    ShaderProgram ShowResources::*program;
    const char* defines;  // null: the plain program, the loading's own
    void (*setUnits)(ShaderProgram*);
};
static const GlowVariant glowVariantTable[] = {
    {&ShowResources::glow, nullptr, nullptr},
    {&ShowResources::film, glowFilmLook, setLayerUnits},
    {&ShowResources::filmUnbent, glowFilmLookUnbent, setLayerUnits},
    {&ShowResources::glowPlain, glowPlainUnbent, nullptr},
    {&ShowResources::filmDirect, glowFilmDirect, setDirectUnits},
    {&ShowResources::filmDirectUnbent, glowFilmDirectUnbent, setDirectUnits},
};

static void makeGlowVariants(ShowResources& r) {
    for (const GlowVariant& v : glowVariantTable) {
        ShaderProgram* program = &(r.*v.program);
        if (!v.defines) continue;
        program->create("glow.vert", "glow.frag", &r.archive, v.defines);
        if (program->programHandle && v.setUnits) v.setUnits(program);
    }
}

// The twin of each variant that smooths the scene's edges, made once, when the show first
// asks for them: at loading when it asks from the start (the live show), else at the first
// frame that smooths. A show that never smooths never reads their sources.
static void makeEdgeSmoothingTwins(ShowResources& r) {
    if (r.edgeSmoothing.count > 0) return;
    for (const GlowVariant& v : glowVariantTable) {
        ShaderProgram* twin =
            makeEdgeSmoothingTwin(&r.edgeSmoothing, &(r.*v.program), &r.archive, v.defines);
        if (twin && twin->programHandle && v.setUnits) v.setUnits(twin);
    }
}

// A texture without an image draws as the plain colour under the fixed function, but
// samples as black in a program: white is what grain entry 0 showed.
static void makeWhiteTexture(ShowResources& r) {
    static const unsigned char white[4] = {255, 255, 255, 255};
    glGenTextures(1, &r.white);
    glBindTexture(GL_TEXTURE_2D, r.white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

// The scene's own framebuffer, drawing into the scene texture; none (0) when the driver
// has no framebuffer objects or cannot draw into it.
static void makeSceneFramebuffer(ShowResources& r) {
    r.sceneFramebuffer = r.sceneDepth = 0;
    r.compose.sceneSize = classicSceneSize;
    if (!glGenFramebuffers) return;
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindTexture(GL_TEXTURE_2D, sceneTexture(r));
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, classicSceneSize, classicSceneSize, 0, GL_RGB,
                 GL_UNSIGNED_BYTE, nullptr);
    glGenRenderbuffers(1, &r.sceneDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, r.sceneDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, classicSceneSize,
                          classicSceneSize);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &r.sceneFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, r.sceneFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneTexture(r), 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, r.sceneDepth);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)previous);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (!complete) {
        glDeleteFramebuffers(1, &r.sceneFramebuffer);
        glDeleteRenderbuffers(1, &r.sceneDepth);
        r.sceneFramebuffer = r.sceneDepth = 0;
    }
}

void prepareCompose(ShowResources& r) {
    // A new scene texture holds no card yet.
    r.compose.stillScene = r.compose.stillPhase = r.compose.stillFramesDrawn = 0;
    makeGlowVariants(r);
    r.edgeSmoothing = EdgeSmoothing();
    if (r.compose.edgeSmoothing) makeEdgeSmoothingTwins(r);
    makeWhiteTexture(r);
    makeSceneFramebuffer(r);
    // A new context: whatever names the sample buffers held went with the old one.
    r.sceneSamples = SceneSampleBuffers();
    r.compose.surfaceBias = 0.0f;
    r.compose.driverSamples = r.sceneFramebuffer ? driverMaxSamples() : 0;
    r.compose.supersampleRefused = false;
}

// The scene texture and its depth buffer at the size the layout asks for, remade only when
// that changes (a resize, a change of resolution): the still card goes with the old image.
static void sizeSceneTexture(ShowResources& r, int size) {
    if (r.compose.sceneSize == size) return;
    r.compose.sceneSize = size;
    r.compose.stillScene = r.compose.stillPhase = r.compose.stillFramesDrawn = 0;
    glBindTexture(GL_TEXTURE_2D, sceneTexture(r));
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, size, size, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (!r.sceneDepth) return;
    glBindRenderbuffer(GL_RENDERBUFFER, r.sceneDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size, size);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
}

// The viewport and a lens of `degrees` (loadLens), shifted by (shiftX, shiftY) pixels;
// the modelview matrix is left as it was.
static void setView(int x, int y, int width, int height, double degrees, double shiftX = 0.0,
                    double shiftY = 0.0) {
    glPushMatrix();
    glViewport(x, y, width, height);
    glMatrixMode(GL_PROJECTION);
    loadLens(degrees, 2.0 * shiftX / width, 2.0 * shiftY / height);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// The buffers for the samples the scene is asked for at this size; false when it is drawn
// with one sample, straight into its texture. A driver that refuses the multisamples it
// reported is asked for fewer, and then none: the picture is drawn as it always was.
static bool prepareSceneSamples(ShowResources& r, const PictureLayout& layout,
                                const ComposeSettings& settings) {
    ComposeState& c = r.compose;
    for (;;) {
        const SceneSampling sampling = planSceneSampling(
            settings.samples, c.driverSamples, settings.supersampling && !c.supersampleRefused);
        if (samplesPerPixel(sampling) <= 1) break;
        if (fitSceneSampleBuffers(&r.sceneSamples, layout.sceneSize, layout.sceneTo, sampling))
            return true;
        // Too large to supersample (an 8K render, say): multisampled only. Then fewer.
        if (sampling.supersample > 1) c.supersampleRefused = true;
        else c.driverSamples = sampling.multisample / 2;
    }
    releaseSceneSampleBuffers(&r.sceneSamples);
    return false;
}

static void setPictureView(const PictureLayout& layout);

void renderSceneToTexture(SceneRenderer renderer, const FrameState& state, ShowResources& r,
                          const PictureLayout& layout, const ComposeSettings& settings) {
    const int size = layout.sceneSize;
    sizeSceneTexture(r, size);
    GLint screen = 0;
    bool direct = sceneDrawnDirect(r, settings);
    // With more samples a pixel, the scene is drawn into buffers of its own, `scale` times
    // the texture's side, and averaged into the texture after.
    const bool sampled = direct && prepareSceneSamples(r, layout, settings);
    const int scale = sampled ? r.sceneSamples.sampling.supersample : 1;
    const float bias = surfaceBiasFor(sampled ? r.sceneSamples.sampling : SceneSampling(),
                                      settings.sharpSurfaces);
    if (bias != r.compose.surfaceBias) {
        setSurfaceBias(r.scenes, bias);
        r.compose.surfaceBias = bias;
    }
    r.compose.drawnSampling = sampled ? r.sceneSamples.sampling : SceneSampling();
    setView(0, 0, size * scale, size * scale, sceneLensDegrees);
    SceneView view;
    view.smoothSide = settings.smoothCurves ? size : 0;
    view.blobStrayPixels = settings.blobStrayPixels;

    if (direct) {
        // The screen was cleared at the start of the frame; the scene starts from the
        // same clear colour and an empty depth buffer. Cleared whole, not scissored: the
        // rasteriser clears whole tiles in place, where a scissored clear is a quad drawn
        // through the pipeline, depth test and all.
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &screen);
        glBindFramebuffer(GL_FRAMEBUFFER,
                          sampled ? r.sceneSamples.framebuffer : r.sceneFramebuffer);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    glScissor(0, layout.sceneFrom * scale, size * scale,
              (layout.sceneTo - layout.sceneFrom) * scale);
    glEnable(GL_SCISSOR_TEST);
    glPushMatrix();
    glLoadIdentity();
    renderer(state, r.scenes, view);
    glPopMatrix();
    glDisable(GL_SCISSOR_TEST);

    if (direct) {
        if (sampled)
            resolveSceneSamples(r.sceneSamples, r.sceneFramebuffer, layout.sceneFrom,
                                layout.sceneTo);
        // Nothing has been drawn on screen since the frame's clear: no clear again.
        glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)screen);
    } else {
        // The rows above the classic window's 768 are undefined on screen; they land
        // above t = 0.75, which the compose quad never shows.
        glBindTexture(GL_TEXTURE_2D, sceneTexture(r));
        glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, size, size, 0);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    setPictureView(layout);
}

// The compose pass's view: the classic picture's frame, scaled and placed by the layout,
// through the compose lens. Everything drawn in it (the compose quad, the film look, the
// bars) scales with the band.
static void setPictureView(const PictureLayout& layout) {
    setView(layout.x, layout.y, layout.width, layout.height, composeLensDegrees);
}

// glow.vert's shoulder without a tint starts at knee = 1 - 0.4 min(40 burn, 1), burn =
// (fade - 1) / 7, and lowers a channel by (1 - knee) / 4 at most, at white. The fade comes
// to rest a hundredth above 1 (its steps add up to 1.0099999), where the shoulder bends
// the top 2 % of the range by at most a level and a half, and nothing is lifted. Left out
// there, it spares the compose pass its per-pixel arithmetic for the whole of most
// scenes.
static bool shoulderNegligible(float fade) {
    float burn = fade <= 1.0f ? 0.0f : (fade - 1.0f) / 7.0f;
    float knee = 1.0f - 0.4f * (burn * 40.0f < 1.0f ? burn * 40.0f : 1.0f);
    return (1.0f - knee) / 4.0f * 255.0f <= 1.5f;
}

// Scenes 1 and 5 draw a still card, the same for as long as the scene and its phase last:
// what is in the scene texture is shown again rather than drawn again. Not the first
// frame's, which starts from what the scene before left behind (scene 4's glow program is
// still in use, say), but the second's, drawn from the state every frame of the scene
// leaves. Anything else that is drawn into the texture starts the count again.
static bool stillCardDrawnBefore(int scene, int phase, ShowResources& r,
                                 const ComposeSettings& settings) {
    ComposeState& c = r.compose;
    bool still = sceneDrawnDirect(r, settings) && (scene == 1 || scene == 5);
    if (!still || scene != c.stillScene || phase != c.stillPhase) {
        c.stillScene = still ? scene : 0;
        c.stillPhase = phase;
        c.stillFramesDrawn = 0;
    }
    if (!still || c.stillFramesDrawn >= 2) return still;
    c.stillFramesDrawn++;
    return false;
}

// ---- The picture's border ----------------------------------------------------------------
// The picture's edges fall between pixels: the band's top and bottom at fractions of a row,
// the compose quad's sides (which stop 0.18 % short of the picture's) about a pixel and a
// quarter in from the output's at 1920. One sample a pixel draws an edge pixel whole or
// not at all. With more, the pixels an edge crosses show as much of the picture as they
// cover, as the scene's own edges do: the compose pass also draws the rows the band only
// touches, the quad is drawn again, moved, into the columns it only touches, and those
// lines are darkened to their cover at the end.

// One line of pixels along the border that the picture covers in part.
struct BorderLine {
    bool row;      // a row, else a column
    int at;        // the row from the bottom, or the column from the left
    double cover;  // how much of each of its pixels the picture covers, above 0, below 1
    double shift;  // a column's: pixels the quad moves by to cover the column's centres
};

struct Border {
    BorderLine lines[4];
    int count = 0;
    int rowFrom = 0, rowTo = 0;        // the rows the compose pass draws: [rowFrom, rowTo)
    int columnFrom = 0, columnTo = 0;  // and the columns
};

static bool softBorder(const ShowResources& r, const ComposeSettings& settings) {
    return settings.samples > 1 && sceneDrawnDirect(r, settings);
}

static void addBorderLine(Border& b, bool row, int at, double cover, double shift) {
    const int limit = row ? b.rowTo : b.columnTo;
    const int first = row ? b.rowFrom : b.columnFrom;
    if (cover <= 0.0 || cover >= 1.0 || at < first || at >= limit) return;
    b.lines[b.count++] = {row, at, cover, shift};
}

static Border borderOf(const PictureLayout& layout, bool soft) {
    Border b;
    b.columnFrom = layout.x > 0 ? layout.x : 0;
    b.columnTo =
        layout.x + layout.width < layout.outputWidth ? layout.x + layout.width : layout.outputWidth;
    b.rowFrom = layout.bandFrom;
    b.rowTo = layout.bandTo;
    if (!soft) return b;
    double low, high;
    bandEdges(layout, &low, &high);
    b.rowFrom = std::max(0, std::min(b.rowFrom, (int)std::floor(low)));
    b.rowTo = std::min(layout.outputHeight, std::max(b.rowTo, (int)std::ceil(high)));
    const double pi = 3.14159265358979323846;
    const double reach = composeQuadHalfWidth / composeQuadDistance /
                         std::tan(composeLensDegrees / 2.0 * pi / 180.0) / (4.0 / 3.0);
    const double left = layout.x + (1.0 - reach) / 2.0 * layout.width;
    const double right = layout.x + (1.0 + reach) / 2.0 * layout.width;
    const int bottomRow = (int)std::floor(low), topRow = (int)std::floor(high);
    const int leftColumn = (int)std::floor(left), rightColumn = (int)std::floor(right);
    addBorderLine(b, true, bottomRow, bottomRow + 1 - low, 0.0);
    addBorderLine(b, true, topRow, high - topRow, 0.0);
    addBorderLine(b, false, leftColumn, leftColumn + 1 - left, leftColumn - left);
    addBorderLine(b, false, rightColumn, right - rightColumn, rightColumn + 1 - right);
    return b;
}

// After the compose quad, with its program and textures bound: the quad again in each
// column it covers only in part, moved to cover the column's pixel centres.
static void drawQuadIntoBorderColumns(const Border& b, const PictureLayout& layout) {
    bool moved = false;
    for (int k = 0; k < b.count; ++k) {
        const BorderLine& line = b.lines[k];
        if (line.row) continue;
        glScissor(line.at, b.rowFrom, 1, b.rowTo - b.rowFrom);
        setView(layout.x, layout.y, layout.width, layout.height, composeLensDegrees, line.shift,
                0.0);
        drawComposeQuad();
        moved = true;
    }
    if (!moved) return;
    setPictureView(layout);
    glScissor(b.columnFrom, b.rowFrom, b.columnTo - b.columnFrom, b.rowTo - b.rowFrom);
}

// Last, over everything the compose pass drew: each partly covered line darkened to its
// cover, plain black blended over it. A program still in use (scene 4's) is put back.
static void darkenBorderLines(const Border& b) {
    if (b.count == 0) return;
    GLhandleARB program = glGetHandleARB(GL_PROGRAM_OBJECT_ARB);
    if (program) glUseProgramObjectARB(0);
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -10.0f);
    for (int k = 0; k < b.count; ++k) {
        const BorderLine& line = b.lines[k];
        if (line.row) glScissor(b.columnFrom, line.at, b.columnTo - b.columnFrom, 1);
        else glScissor(line.at, b.rowFrom, 1, b.rowTo - b.rowFrom);
        glColor4f(0.0f, 0.0f, 0.0f, (float)(1.0 - line.cover));
        drawTexturedQuad(100.0f, 100.0f, 0);
    }
    glPopMatrix();
    glPopAttrib();
    if (program) glUseProgramObjectARB(program);
}

// The compose pass draws only the band's rows within the output (and those it touches,
// with a soft border), with no depth test, blending, lighting or culling.
static void beginComposePass(const Border& border) {
    glScissor(border.columnFrom, border.rowFrom, border.columnTo - border.columnFrom,
              border.rowTo - border.rowFrom);
    glEnable(GL_SCISSOR_TEST);

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
}

// What one frame's compose pass does: its glow program's variant and whether the film
// look rides in it.
struct ComposePass {
    ShaderProgram* program;
    FilmLookFrame look;
    bool layered;    // the film layer is read (the classic picture's pixels)
    bool titleGlow;  // the title's tinted look (scene 3, phase 4)
    float fade;
};

static ComposePass planComposePass(int scene, int phase, const FrameState& state, ShowResources& r,
                                   const PictureLayout& layout, bool shortcuts) {
    ComposePass pass;
    // Scene 4 is shown clean. In the others the grain and the frame picture, layers over
    // the whole picture, are folded into the compose pass: one pass over the band where
    // there were three.
    pass.look = filmLookFor(state, r);
    // The film layers are made at the classic picture's pixels; at any other size the
    // compose pass reads the grain and the frame picture themselves.
    pass.layered = layout.width == classicPictureWidth && layout.height == classicPictureHeight &&
                   r.film.programHandle && pass.look.layer;
    const bool layered = pass.layered;
    const bool direct = !layered && r.filmDirect.programHandle;
    const bool folded = shortcuts && scene != 4 && (layered || direct);
    pass.look.folded = folded;
    pass.titleGlow = scene == 3 && phase == 4;
    pass.fade = state.fadeLevel;
    // No tint and no flash to speak of: the grade's shoulder is left out, and in scene 4
    // the grade keeps every colour. Each plain variant is used only if it was made.
    bool unbent = shortcuts && !pass.titleGlow && shoulderNegligible(pass.fade);
    ShaderProgram* chosen = !folded ? &r.glow : layered ? &r.film : &r.filmDirect;
    if (unbent && folded && layered && r.filmUnbent.linked()) chosen = &r.filmUnbent;
    if (unbent && folded && !layered && r.filmDirectUnbent.linked()) chosen = &r.filmDirectUnbent;
    if (unbent && scene == 4 && r.glowPlain.linked()) chosen = &r.glowPlain;
    pass.program = chosen;
    return pass;
}

// The glow program's uniforms keep the names its data gives them.
static void setGlowUniforms(ShaderProgram& program, int scene, const ComposePass& pass) {
    const bool titleGlow = pass.titleGlow;
    // ile: the glow's reach, in texture units (0.001: about a texel).
    program.setUniform("ile", 1, 0.001);
    // podzial: the fade; 0 black, 1 the picture, above 1 burning to white (8: the flash).
    program.setUniform("podzial", 1, (double)pass.fade);
    program.setUniform("Alpha", 1, titleGlow ? 0.0 : scene == 4 ? 1.0 : 0.8);
    // Alpha2: the exposure of the tinted look.
    program.setUniform("Alpha2", 1, titleGlow ? 1.0847 : 1.0);
    // AvgLuminance: the tinted look's colour cast; all zero, no tint.
    if (titleGlow) program.setUniform("AvgLuminance", 3, 0.4168, 2.2412, 1.0538);
    else program.setUniform("AvgLuminance", 3, 0.0, 0.0, 0.0);
}

void composeScene(SceneRenderer renderer, int scene, int phase, const FrameState& state,
                  ShowResources& r, const PictureLayout& layout, const ComposeSettings& settings) {
    if (stillCardDrawnBefore(scene, phase, r, settings)) setPictureView(layout);
    else renderSceneToTexture(renderer, state, r, layout, settings);
    const Border border = borderOf(layout, softBorder(r, settings));
    beginComposePass(border);

    const ComposePass pass = planComposePass(scene, phase, state, r, layout, settings.shortcuts);
    const FilmLookFrame& look = pass.look;
    const bool smooth = edgesSmoothed(settings.edgeSmoothing, r.compose.drawnSampling);
    if (smooth) makeEdgeSmoothingTwins(r);
    ShaderProgram* twin = smooth ? edgeSmoothingTwin(r.edgeSmoothing, pass.program) : nullptr;
    r.compose.edgesSmoothed = twin != nullptr;
    ShaderProgram& program = twin ? *twin : *pass.program;
    program.use();
    setGlowUniforms(program, scene, pass);
    if (twin) setEdgeSmoothingTexel(program, layout.sceneSize);
    if (look.folded && pass.layered) bindFilmUnits(look.layer, 0);
    if (look.folded && !pass.layered)
        bindFilmUnits(look.grainOrWhite, textureOf(r.scenes, texFrame));
    glBindTexture(GL_TEXTURE_2D, sceneTexture(r));
    drawComposeQuad();
    drawQuadIntoBorderColumns(border, layout);
    // Scene 4 is shown clean, and the glow program stays in use through the letterbox.
    if (scene == 4) {
        darkenBorderLines(border);
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    program.stopUsing();
    if (look.folded) bindFilmUnits(0, 0);
    drawFilmLook(state, r, look, layout);
    darkenBorderLines(border);
    glDisable(GL_SCISSOR_TEST);
}

void drawFrame(const FrameState& state, ShowResources& r, const PictureLayout& layout,
               const ComposeSettings& settings) {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    // When the scene has a framebuffer of its own, nothing on screen uses depth.
    glClear(sceneDrawnDirect(r, settings) ? GL_COLOR_BUFFER_BIT
                                          : GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Every colour in the show is set between primitives, never between the corners of
    // one: flat shading gives each primitive the same colour, and spares the rasteriser
    // interpolating it for every pixel.
    glShadeModel(GL_FLAT);
    glEnable(GL_TEXTURE_2D);
    glLoadIdentity();

    const int scene = state.scene, phase = state.phase;
    static const SceneRenderer renderers[5] = {drawScene1, drawScene2, drawScene3, drawScene4,
                                               drawScene5};
    if (scene >= 1 && scene <= 5)
        composeScene(renderers[scene - 1], scene, phase, state, r, layout, settings);

    // The compose pass is cut to the rows between the bars, and the frame's clear has
    // already made the bars black: drawn again, they would paint a third of the screen
    // black over black. Only the state they leave is set.
    drawLetterbox(settings.shortcuts);
}
