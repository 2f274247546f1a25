// scene_samples.cpp - see scene_samples.h.
#include "show/scene_samples.h"

static const int supersampleMax = 4;
static const double sampleBytesMax = 2.5e9;

SceneSampling planSceneSampling(int wanted, int driverMax, bool supersampling) {
    SceneSampling s;
    int multisample = 1;
    while (multisample * 2 <= wanted && multisample * 2 <= driverMax) multisample *= 2;
    s.multisample = multisample > 1 ? multisample : 0;
    if (supersampling)
        while (multisample * s.supersample * s.supersample < wanted &&
               s.supersample < supersampleMax)
            s.supersample *= 2;
    return s;
}

int samplesPerPixel(const SceneSampling& s) {
    return (s.multisample > 1 ? s.multisample : 1) * s.supersample * s.supersample;
}

int driverMaxSamples() {
    if (!glGenFramebuffers || !glRenderbufferStorageMultisample || !glBlitFramebuffer) return 0;
    GLint samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &samples);
    return samples > 1 ? samples : 0;
}

static GLuint makeRenderbuffer(GLenum format, int samples, int width, int height) {
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    glBindRenderbuffer(GL_RENDERBUFFER, name);
    if (samples > 0)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
    else glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return name;
}

// A framebuffer on `colour` (and `depth`, when given); 0 when the driver calls it
// incomplete, as it does for a sample count or a size it refuses.
static GLuint makeFramebufferOn(GLuint colour, GLuint depth) {
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    glBindFramebuffer(GL_FRAMEBUFFER, name);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    if (depth) glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) return name;
    glDeleteFramebuffers(1, &name);
    return 0;
}

void releaseSceneSampleBuffers(SceneSampleBuffers* b) {
    if (b->framebuffer) glDeleteFramebuffers(1, &b->framebuffer);
    if (b->colour) glDeleteRenderbuffers(1, &b->colour);
    if (b->depth) glDeleteRenderbuffers(1, &b->depth);
    for (int k = 0; k < SceneSampleBuffers::maxSteps; ++k) {
        if (b->stepFramebuffer[k]) glDeleteFramebuffers(1, &b->stepFramebuffer[k]);
        if (b->stepColour[k]) glDeleteRenderbuffers(1, &b->stepColour[k]);
    }
    *b = SceneSampleBuffers();
}

// RGB8 like the scene texture: resolving a multisampled buffer into another format is
// refused by GL ES 3 and WebGL 2.
static bool makeSampleBuffers(SceneSampleBuffers* b, int side, int rows,
                              const SceneSampling& sampling) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
    int width = side * sampling.supersample, height = rows * sampling.supersample;
    if (width > largest || height > largest) return false;
    // A colour and a depth sample of 4 bytes each: past a couple of gigabytes a render
    // would be better off with fewer than stall the machine.
    const double bytes = (double)width * height * 8.0 * (sampling.multisample > 1 ? sampling.multisample : 1);
    if (bytes > sampleBytesMax) return false;
    b->sampling = sampling;
    b->side = side;
    b->rows = rows;
    b->colour = makeRenderbuffer(GL_RGB8, sampling.multisample, width, height);
    b->depth = makeRenderbuffer(GL_DEPTH_COMPONENT24, sampling.multisample, width, height);
    b->framebuffer = makeFramebufferOn(b->colour, b->depth);
    if (!b->framebuffer) return false;
    // The multisampled image resolved at its own size first, when it is also larger.
    if (sampling.multisample == 0) width /= 2, height /= 2;
    for (; width > side; width /= 2, height /= 2) {
        GLuint& colour = b->stepColour[b->steps];
        colour = makeRenderbuffer(GL_RGB8, 0, width, height);
        b->stepFramebuffer[b->steps] = makeFramebufferOn(colour, 0);
        if (!b->stepFramebuffer[b->steps++]) return false;
    }
    return true;
}

bool fitSceneSampleBuffers(SceneSampleBuffers* b, int side, int rows,
                           const SceneSampling& sampling) {
    if (b->framebuffer && b->side == side && b->rows == rows &&
        b->sampling.multisample == sampling.multisample &&
        b->sampling.supersample == sampling.supersample)
        return true;
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    releaseSceneSampleBuffers(b);
    const bool made = makeSampleBuffers(b, side, rows, sampling);
    glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)previous);
    if (made) return true;
    releaseSceneSampleBuffers(b);
    // What the refusal raised is no fault of any later call.
    while (glGetError() != GL_NO_ERROR) {
    }
    return false;
}

// Rows [from, to) of one framebuffer `width` wide into another, scaled by 1 or 1/2.
static void blitRows(GLuint source, GLuint target, int width, int from, int to, int shrink) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
    // Halved with the linear filter, each pixel centre falls midway between two texel
    // centres each way: the plain average of the 2x2 texels beneath it.
    glBlitFramebuffer(0, from, width, to, 0, from / shrink, width / shrink, to / shrink,
                      GL_COLOR_BUFFER_BIT, shrink > 1 ? GL_LINEAR : GL_NEAREST);
}

void resolveSceneSamples(const SceneSampleBuffers& b, GLuint target, int rowFrom, int rowTo) {
    const int scale = b.sampling.supersample;
    int width = b.side * scale, from = rowFrom * scale, to = rowTo * scale;
    GLuint source = b.framebuffer;
    int step = 0;
    if (b.sampling.multisample > 0) {
        // Resolving keeps the size; GL ES 3 takes no other rectangle.
        GLuint into = width > b.side ? b.stepFramebuffer[step++] : target;
        blitRows(source, into, width, from, to, 1);
        source = into;
    }
    for (; width > b.side; width /= 2, from /= 2, to /= 2) {
        GLuint into = width / 2 > b.side ? b.stepFramebuffer[step++] : target;
        blitRows(source, into, width, from, to, 2);
        source = into;
    }
}
