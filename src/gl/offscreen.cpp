// offscreen.cpp - see offscreen.h.
#include "gl/offscreen.h"

#include <algorithm>
#include <cstddef>

#include "gl/gl.h"

// The framebuffer entry points are beyond GL 1.1: loaded with the others when the show's
// driver check runs, and here when a framebuffer is wanted before it (the picture surface
// of a window that opens at another size). WebGL 2 has them all.
static bool framebufferEntryPoints() {
#ifdef KV_GL_ES_ONLY
    return true;
#else
    // One null pointer is taken to mean that nothing has been loaded yet. The result of glewInit
    // is not looked at, because it also covers entry points that play no part here; the test below
    // asks just for the ones this file needs.
    if (!glGenFramebuffers) glewInit();
    return glGenFramebuffers && glGenRenderbuffers && glBindRenderbuffer && glRenderbufferStorage &&
           glBindFramebuffer && glFramebufferRenderbuffer && glCheckFramebufferStatus &&
           glDeleteFramebuffers && glDeleteRenderbuffers && glBlitFramebuffer;
#endif
}

// The target must hold either zeros or the names of a live framebuffer, since whatever it holds is
// deleted first; that way a target can be made again without leaking.
bool makeFramebuffer(Framebuffer* target, int width, int height, const char** reason) {
    releaseFramebuffer(target);
    if (!framebufferEntryPoints()) {
        *reason = "the GL driver lacks framebuffer objects";
        return false;
    }
    GLuint fbo = 0, colour = 0, depth = 0;
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &colour);
    glGenRenderbuffers(1, &depth);
    *target = {fbo, colour, depth, width, height};
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    // The three names are already in the target at this point, so on failure one release deletes
    // them all and leaves its fields zero.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) return true;
    releaseFramebuffer(target);
    *reason = "the framebuffer is incomplete";
    return false;
}

// Leaves framebuffer 0 bound, whichever one was bound before, so a caller drawing into another
// must bind that again.
void releaseFramebuffer(Framebuffer* target) {
    if (!target->fbo) return;
    GLuint fbo = target->fbo, colour = target->colour, depth = target->depth;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &colour);
    glDeleteRenderbuffers(1, &depth);
    *target = Framebuffer();
}

bool fitPictureFramebuffer(Framebuffer* picture, int pictureWidth, int pictureHeight,
                           int screenWidth, int screenHeight, const char** reason) {
    const bool needed = pictureWidth > 0 && pictureHeight > 0 &&
                        (screenWidth != pictureWidth || screenHeight != pictureHeight);
    if (picture->fbo &&
        (!needed || picture->width != pictureWidth || picture->height != pictureHeight))
        releaseFramebuffer(picture);
    // True does not mean that a surface exists: fbo stays 0 when none is needed. One that already
    // fits is kept without being bound; just a newly made one comes back bound.
    if (!needed || picture->fbo) return true;
    return makeFramebuffer(picture, pictureWidth, pictureHeight, reason);
}

ScreenRect fitCentred(int pictureWidth, int pictureHeight, int screenWidth, int screenHeight) {
    // Tries the full screen width first. A 640x480 picture on 1920x1080 would be 1440 high, too
    // tall, so the height becomes 1080 and the width 1440, at x 240, y 0. The products are taken
    // in long long against overflow; pictureWidth must not be 0.
    int width = screenWidth, height = (int)((long long)screenWidth * pictureHeight / pictureWidth);
    if (height > screenHeight) {
        height = screenHeight;
        width = (int)((long long)screenHeight * pictureWidth / pictureHeight);
    }
    return {(screenWidth - width) / 2, (screenHeight - height) / 2, width, height};
}

void presentFramebuffer(const Framebuffer& picture, int screenWidth, int screenHeight,
                        void (*swap)(void* user), void* user) {
    const ScreenRect out = fitCentred(picture.width, picture.height, screenWidth, screenHeight);
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLfloat clear[4];
    GLboolean mask[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    // The scissor box would cut both the clear and the blit, and the colour mask would hold back
    // channels of the clear.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, picture.fbo);
    glBlitFramebuffer(0, 0, picture.width, picture.height, out.x, out.y, out.x + out.width,
                      out.y + out.height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    swap(user);
    // GL_FRAMEBUFFER sets the draw and read bindings together, undoing the split made above.
    glBindFramebuffer(GL_FRAMEBUFFER, picture.fbo);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

void readPixelsTopFirst(int x, int y, int width, int height, unsigned char* rgb) {
    // GL rows run bottom up: one read, then the rows swapped in place into top-first
    // order, with no second frame-sized buffer (a 2160p frame is 25 MB).
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Alignment 1 keeps rows unpadded: at width 5 a row is 15 bytes, where GL's default of 4 would
    // make it 16 and overrun the buffer.
    glReadPixels(x, y, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    const size_t row = (size_t)width * 3;
    // With an odd height the middle row stays put: of 5 rows, 0 and 4 swap, then 1 and 3.
    for (int r = 0; r < height / 2; ++r)
        std::swap_ranges(rgb + (size_t)r * row, rgb + (size_t)(r + 1) * row,
                         rgb + (size_t)(height - 1 - r) * row);
}
