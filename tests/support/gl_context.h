// gl_context.h - one hidden SDL/GL window per test binary, and an off-screen target to
// draw into and read back (a hidden window's own pixels are not guaranteed readable).
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "gl/gl.h"
#include "gl/offscreen.h"
#include "window/window.h"

inline bool glContextReady() {
    static int state = 0;  // 0 untried, 1 ready, -1 failed
    if (state == 0) {
        state = -1;
        if (platformInit() && createWindow("asset tests", 64, 64, 32, false, true) &&
            createGlContext() && makeGlContextCurrent()) {
            glewExperimental = GL_TRUE;
            if (glewInit() == GLEW_OK) state = 1;
        }
    }
    return state == 1;
}

#define REQUIRE_GL() ASSERT_TRUE(glContextReady()) << "no GL context (run under xvfb-run)"

// Identity matrices, and no depth test, culling, blending, lighting or texture until a test
// turns them on: a quad from (x0, y0) to (x1, y1) is that part of the target's clip space.
inline void plainView() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
}

// A size x size RGBA8 colour target with depth, bound and cleared while it lives.
struct OffscreenTarget {
    Framebuffer framebuffer;
    int size;
    explicit OffscreenTarget(int side) : size(side) {
        const char* reason = "";
        if (!makeFramebuffer(&framebuffer, size, size, &reason)) {
            ADD_FAILURE() << "off-screen target: " << reason;
            return;
        }
        glViewport(0, 0, size, size);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    ~OffscreenTarget() { releaseFramebuffer(&framebuffer); }
    bool complete() const { return framebuffer.fbo != 0; }
    // RGBA of pixel (x, y), y = 0 at the bottom.
    std::vector<unsigned char> pixel(int x, int y) const {
        std::vector<unsigned char> rgba(4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }
    std::vector<unsigned char> all() const {
        std::vector<unsigned char> rgba((size_t)size * size * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }
};
