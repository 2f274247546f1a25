// offscreen.h - framebuffers drawn into in place of the screen: the picture surface of a
// screen of another size, the offline renderer's target, the tests' read-back target. Each
// is a colour (RGBA 8888) and a depth (24 bits) renderbuffer of one size.
//
// Threads: the main thread, with a GL context current.
#pragma once

struct Framebuffer {
    unsigned fbo = 0, colour = 0, depth = 0;  // GL names; fbo 0: not made
    int width = 0, height = 0;                // pixels
};

// Made, bound and complete; or released again, false with a one-line reason.
bool makeFramebuffer(Framebuffer* target, int width, int height, const char** reason);
// Unbinds and deletes it; nothing when it was not made.
void releaseFramebuffer(Framebuffer* target);

// The picture surface for a screen of screenWidth x screenHeight: made at the picture's
// size, remade when that changes, released when the screen is the picture's size or the
// picture has none (0 x 0). false with a reason when one is needed and cannot be made.
bool fitPictureFramebuffer(Framebuffer* picture, int pictureWidth, int pictureHeight,
                           int screenWidth, int screenHeight, const char** reason);

// The largest rectangle of the picture's aspect that fits the screen, centred, in pixels.
struct ScreenRect {
    int x, y, width, height;
};
ScreenRect fitCentred(int pictureWidth, int pictureHeight, int screenWidth, int screenHeight);

// Puts the picture on the screen (framebuffer 0), fitted with fitCentred and black around
// it, calls `swap` to show it, and binds the picture again for the next frame, with the
// clear colour, colour mask and scissor test the show had set.
void presentFramebuffer(const Framebuffer& picture, int screenWidth, int screenHeight,
                        void (*swap)(void* user), void* user);
// The pixels of a rectangle of what is bound for drawing (x, y from the bottom left) as
// RGB, top row first, into width * height * 3 bytes: frames read back, and the live
// show's screenshots.
void readPixelsTopFirst(int x, int y, int width, int height, unsigned char* rgb);
