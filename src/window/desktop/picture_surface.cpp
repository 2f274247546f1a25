// picture_surface.cpp - the picture framebuffer and the off-screen target, on GL framebuffer
// objects (gl/offscreen.h), for the SDL2 and Win32 backends alike.
#include "window/desktop/picture_surface.h"

#include "gl/offscreen.h"
#include "window/window.h"

#include <cstdio>

static struct {
    // The size the show draws at (setPictureSize); 0 x 0: the drawable's own.
    int pictureWidth = 0, pictureHeight = 0;
    // When the show draws at another size than the drawable's (the classic picture on a
    // screen of another size, a smaller picture when frames come slowly), it draws into this
    // framebuffer of exactly the picture's size and swapBuffers blits it whole, centred and
    // scaled with its aspect, onto the screen.
    Framebuffer picture;
    // The offline renderer's drawing surface (createOffscreenTarget), bound while it exists.
    Framebuffer offscreen;
} surfaces;

// See `surfaces`: the framebuffer that stands in for a drawable of another size than the
// picture's. Without framebuffer objects the show draws at the drawable's own size. Not
// while the offline target draws: it stands in for the window.
static void preparePictureFramebuffer() {
    if (!windowExists() || !glContextExists() || surfaces.offscreen.fbo) return;
    int w = 0, h = 0;
    nativeDrawableSize(&w, &h);
    const char* reason = "";
    if (!fitPictureFramebuffer(&surfaces.picture, surfaces.pictureWidth, surfaces.pictureHeight, w,
                               h, &reason))
        fprintf(stderr, "the screen is %dx%d and the picture cannot be scaled to it: %s\n", w, h,
                reason);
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
    return makeFramebuffer(&surfaces.offscreen, width, height, reason);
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
    int w = 0, h = 0;
    nativeDrawableSize(&w, &h);
    presentFramebuffer(
        surfaces.picture, w, h, [](void*) { nativeSwapBuffers(); }, nullptr);
}

void drawableSize(int* width, int* height) {
    *width = *height = 0;
    if (!windowExists()) return;
    if (surfaces.picture.fbo) {
        *width = surfaces.picture.width;
        *height = surfaces.picture.height;
        return;
    }
    nativeDrawableSize(width, height);
}

void screenSize(int* width, int* height) { nativeDrawableSize(width, height); }
