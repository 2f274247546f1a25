// scene_samples.h - the scene pass drawn with more than one sample a pixel, so that its
// edges are smooth: into multisampled buffers with as many samples as the driver offers
// (up to what is asked), where allowed also at twice or four times the scene texture's
// side when the driver offers too few, and averaged down into the scene texture before the
// compose pass reads it. WebGL 2 has no multisampled textures, hence renderbuffers and a
// blit into the texture everywhere.
// Main thread only, GL context current (planSceneSampling: any thread, no GL).
#pragma once

#include "gl/gl.h"

// What `--samples` accepts: 1 (one sample a pixel, as the show was first drawn) to this,
// powers of two.
static const int sceneSamplesMax = 16;

// How the scene pass gets its samples: `multisample` samples a pixel from the driver's
// multisampled buffers (0: plain buffers), in buffers `supersample` times the scene
// texture's side (1, 2 or 4) that are averaged down 2x2 at a time.
struct SceneSampling {
    int multisample = 0;
    int supersample = 1;
};

// The sampling for `wanted` samples a pixel: multisampling with the largest power of two
// up to both `wanted` and `driverMax` (GL_MAX_SAMPLES; 0 or 1 when there is none), and,
// when `supersampling` is allowed and that falls short of `wanted`, the smallest larger
// side that makes up the rest (at most 4 times). Without it the shortfall stays.
SceneSampling planSceneSampling(int wanted, int driverMax, bool supersampling);
// Samples each pixel of the scene texture is averaged from.
int samplesPerPixel(const SceneSampling& sampling);
// The most samples the driver's multisampled renderbuffers take (GL_MAX_SAMPLES); 0 when
// it has none, or no entry point to make them.
int driverMaxSamples();

// The buffers the scene is drawn into when it has more than one sample a pixel.
struct SceneSampleBuffers {
    SceneSampling sampling;  // as made
    int side = 0;            // texels a side of the scene texture they were made for
    int rows = 0;            // of those, the rows from the bottom that the compose pass reads
    // Drawn into: colour and depth, (side x rows) * supersample, multisampled.
    GLuint framebuffer = 0, colour = 0, depth = 0;
    // Between them and the scene texture, plain colour buffers: the multisampled image
    // resolved at its own size (when it is also supersampled), then each halving of the
    // side above the texture's.
    static constexpr int maxSteps = 2;
    GLuint stepFramebuffer[maxSteps] = {}, stepColour[maxSteps] = {};
    int steps = 0;
};

// Made for the bottom `rows` rows of a scene texture of `side` texels drawn with `sampling`
// (which has more than one sample a pixel), or remade when any of them changed; nothing
// when they are already. The rows above are never drawn into: the compose pass does not
// read them, and a third less to clear and keep is much of a large picture's cost.
// false, with everything released, when the driver cannot make them (it refuses the
// sample count or the size): the caller then asks for less or draws with one sample.
bool fitSceneSampleBuffers(SceneSampleBuffers* buffers, int side, int rows,
                           const SceneSampling& sampling);
void releaseSceneSampleBuffers(SceneSampleBuffers* buffers);
// After the scene was drawn into buffers.framebuffer: the scene texture's rows [rowFrom,
// rowTo), rowTo at most the buffers' rows, resolved and averaged down into `target`, the
// framebuffer of the scene texture. The scissor test must be off; the framebuffer binding is left to the caller.
void resolveSceneSamples(const SceneSampleBuffers& buffers, GLuint target, int rowFrom,
                         int rowTo);
