// picture_surface.h - the framebuffers a desktop backend (SDL2, Win32) draws through: the
// picture of another size than the window's drawable (setPictureSize), which swapBuffers
// shows whole, centred and scaled, and the offline renderer's off-screen target. One copy
// for both backends, which supply the native pieces declared last here; this file defines
// setPictureSize, swapBuffers, drawableSize, screenSize and the off-screen target of
// window/window.h for them. Internal to the desktop backends of src/window. Main thread.
#pragma once

// What a backend tells the surfaces.
// A window was made: it draws at its drawable's own pixels until told otherwise.
void pictureWindowCreated();
// The window's drawable changed size (a resize message): the picture framebuffer follows.
void pictureWindowResized();
// The context is about to stop being current for good: its framebuffers are deleted.
void pictureContextReleasing();
// The context is gone: the names it held mean nothing any more.
void pictureContextLost();

// What the backend supplies.
// The window's drawable in pixels; 0 x 0 without a window.
void nativeDrawableSize(int* width, int* height);
// Shows the back buffer of the window, if there is one.
void nativeSwapBuffers();
