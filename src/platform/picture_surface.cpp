// picture_surface.cpp - the picture framebuffer and the off-screen target, on GL framebuffer
// objects, for the SDL2 and Win32 backends alike.
#include "platform/picture_surface.h"

#include "platform/platform.h"
#include "platform/platform_native.h"

#ifdef _WIN32
#include <windows.h>  // what GL/gl.h expects there (APIENTRY, WINGDIAPI)
#endif
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <type_traits>

// The framebuffer-object entry points, taken from the current context by the backend's own
// loader (never GLEW, never the GLES 3 layer: these framebuffers belong beneath both).
struct FramebufferCalls {
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkStatus;
    PFNGLBLITFRAMEBUFFERPROC blitFramebuffer;
};

// A framebuffer with a colour (RGBA 8888) and a depth (24 bits) renderbuffer.
struct Framebuffer {
    GLuint fbo = 0, colour = 0, depth = 0;
};

static struct {
    // The size the show draws at (setPictureSize); 0 x 0: the drawable's own.
    int pictureWidth = 0, pictureHeight = 0;
    // When the show draws at another size than the drawable's (the classic picture on a
    // screen of another size, a smaller picture when frames come slowly), it draws into this
    // framebuffer of exactly the picture's size and swapBuffers blits it whole, centred and
    // scaled with its aspect, onto the screen.
    Framebuffer picture;
    int framebufferWidth = 0, framebufferHeight = 0;  // the size `picture` was made at
    // The offline renderer's drawing surface (createOffscreenTarget), bound while it exists.
    Framebuffer offscreen;
    FramebufferCalls gl = {};
} surfaces;

// false when the driver lacks any of the entry points.
static bool loadFramebufferCalls() {
    FramebufferCalls& f = surfaces.gl;
    auto load = [](auto* entry, const char* name) {
        *entry = reinterpret_cast<std::remove_pointer_t<decltype(entry)>>(nativeGlProcAddress(name));
        return *entry != nullptr;
    };
    // Every one is asked for, so that none is left from an earlier context.
    bool all = load(&f.genFramebuffers, "glGenFramebuffers");
    all &= load(&f.genRenderbuffers, "glGenRenderbuffers");
    all &= load(&f.deleteFramebuffers, "glDeleteFramebuffers");
    all &= load(&f.deleteRenderbuffers, "glDeleteRenderbuffers");
    all &= load(&f.bindFramebuffer, "glBindFramebuffer");
    all &= load(&f.bindRenderbuffer, "glBindRenderbuffer");
    all &= load(&f.renderbufferStorage, "glRenderbufferStorage");
    all &= load(&f.framebufferRenderbuffer, "glFramebufferRenderbuffer");
    all &= load(&f.checkStatus, "glCheckFramebufferStatus");
    all &= load(&f.blitFramebuffer, "glBlitFramebuffer");
    return all;
}

static void releaseFramebuffer(Framebuffer* target) {
    if (!target->fbo) return;
    const FramebufferCalls& f = surfaces.gl;
    f.bindFramebuffer(GL_FRAMEBUFFER, 0);
    f.deleteFramebuffers(1, &target->fbo);
    f.deleteRenderbuffers(1, &target->colour);
    f.deleteRenderbuffers(1, &target->depth);
    *target = Framebuffer();
}

// Made, bound and complete, or released again (false).
static bool makeFramebuffer(Framebuffer* target, int width, int height) {
    const FramebufferCalls& f = surfaces.gl;
    f.genFramebuffers(1, &target->fbo);
    f.genRenderbuffers(1, &target->colour);
    f.genRenderbuffers(1, &target->depth);
    f.bindRenderbuffer(GL_RENDERBUFFER, target->colour);
    f.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    f.bindRenderbuffer(GL_RENDERBUFFER, target->depth);
    f.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    f.bindRenderbuffer(GL_RENDERBUFFER, 0);
    f.bindFramebuffer(GL_FRAMEBUFFER, target->fbo);
    f.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                              target->colour);
    f.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, target->depth);
    if (f.checkStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) return true;
    releaseFramebuffer(target);
    return false;
}

// See `surfaces`: the framebuffer that stands in for a drawable of another size than the
// picture's, made, remade or let go as the two sizes say. Without framebuffer objects the
// show draws at the drawable's own size. Not while the offline target draws: it stands in
// for the window.
static void preparePictureFramebuffer() {
    if (!windowExists() || !glContextExists() || surfaces.offscreen.fbo) return;
    int w = 0, h = 0;
    nativeDrawableSize(&w, &h);
    const bool needed = surfaces.pictureWidth > 0 && surfaces.pictureHeight > 0 &&
                        (w != surfaces.pictureWidth || h != surfaces.pictureHeight);
    if (surfaces.picture.fbo &&
        (!needed || surfaces.framebufferWidth != surfaces.pictureWidth ||
         surfaces.framebufferHeight != surfaces.pictureHeight))
        releaseFramebuffer(&surfaces.picture);
    if (!needed || surfaces.picture.fbo) return;
    if (!loadFramebufferCalls()) {
        fprintf(stderr, "the screen is %dx%d and the driver cannot scale the picture to it\n", w,
                h);
        return;
    }
    if (!makeFramebuffer(&surfaces.picture, surfaces.pictureWidth, surfaces.pictureHeight)) {
        fprintf(stderr, "the screen is %dx%d and the picture framebuffer is incomplete\n", w, h);
        return;
    }
    surfaces.framebufferWidth = surfaces.pictureWidth;
    surfaces.framebufferHeight = surfaces.pictureHeight;
}

void pictureWindowCreated() { surfaces.pictureWidth = surfaces.pictureHeight = 0; }

void pictureWindowResized() { preparePictureFramebuffer(); }

void pictureContextReleasing() {
    releaseFramebuffer(&surfaces.offscreen);
    releaseFramebuffer(&surfaces.picture);
}

void pictureContextLost() {
    surfaces.picture = Framebuffer();
    surfaces.offscreen = Framebuffer();
}

void setPictureSize(int width, int height) {
    surfaces.pictureWidth = width > 0 && height > 0 ? width : 0;
    surfaces.pictureHeight = width > 0 && height > 0 ? height : 0;
    preparePictureFramebuffer();
}

bool createOffscreenTarget(int width, int height, const char** reason) {
    if (!glContextExists()) {
        *reason = "no GL context";
        return false;
    }
    if (surfaces.offscreen.fbo) return true;
    if (!loadFramebufferCalls()) {
        *reason = "the GL driver lacks framebuffer objects";
        return false;
    }
    if (!makeFramebuffer(&surfaces.offscreen, width, height)) {
        *reason = "the off-screen framebuffer is incomplete";
        return false;
    }
    return true;
}

void destroyOffscreenTarget() {
    if (glContextExists()) releaseFramebuffer(&surfaces.offscreen);
}

void swapBuffers() {
    if (!windowExists()) return;
    if (!surfaces.picture.fbo) {
        nativeSwapBuffers();
        return;
    }
    const FramebufferCalls& f = surfaces.gl;
    int w = 0, h = 0;
    nativeDrawableSize(&w, &h);
    // The largest copy of the picture that fits, centred; the rest stays black.
    const int pw = surfaces.framebufferWidth, ph = surfaces.framebufferHeight;
    int outW = w, outH = (int)((long long)w * ph / pw);
    if (outH > h) {
        outH = h;
        outW = (int)((long long)h * pw / ph);
    }
    const int x = (w - outW) / 2, y = (h - outH) / 2;
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLfloat clear[4];
    GLboolean mask[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    f.bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    f.bindFramebuffer(GL_READ_FRAMEBUFFER, surfaces.picture.fbo);
    f.blitFramebuffer(0, 0, pw, ph, x, y, x + outW, y + outH, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    nativeSwapBuffers();
    f.bindFramebuffer(GL_FRAMEBUFFER, surfaces.picture.fbo);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

void drawableSize(int* width, int* height) {
    *width = *height = 0;
    if (!windowExists()) return;
    if (surfaces.picture.fbo) {
        *width = surfaces.framebufferWidth;
        *height = surfaces.framebufferHeight;
        return;
    }
    nativeDrawableSize(width, height);
}

void screenSize(int* width, int* height) {
    *width = *height = 0;
    if (windowExists()) nativeDrawableSize(width, height);
}
