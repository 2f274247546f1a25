// window.h - the window and its GL context, the picture's size on the screen, the
// off-screen target, and a display that goes away.
//
// Backends: SDL2 (window/sdl/) on Linux, Win32 itself (window/win32/) on Windows, both
// drawing through the picture surface of window/desktop/; the page's canvas with WebGL 2
// (window/web/) in the browser. Nothing of them shows through this header. The events and
// the message boxes have headers of their own (window/events.h, window/message_box.h).
//
// Threads: everything is main-thread only.
#pragma once

// ---- window and GL context -----------------------------------------------------------
// The steps mirror the order a native window is built in, so that the shell can report
// each failure with its own text and release what was made before it.
bool platformInit();  // video subsystem ("window class")
void platformShutdown();
bool changeDisplayMode(int width, int height, int bits);  // full-screen mode available?
void restoreDisplayMode();
void showCursor(bool visible);
// How a window is made. Fixed: a fixed window whose client area is width x height, and
// full screen in the display mode changeDisplayMode accepted (the window then takes the
// size of the mode it gets). Native: a resizable, HiDPI-aware window of width x height
// points, and full screen as a borderless window over the whole monitor the show starts
// on (the one under the mouse), at the desktop's resolution, with no mode change.
enum WindowStyle { windowFixed, windowNative };
// Hidden windows never appear on screen (offline rendering). The GL pixel format (double
// buffer, RGBA 8888, depth 24+) is fixed here.
bool createWindow(const char* title, int width, int height, int colourBits, bool fullscreen,
                  bool hidden, WindowStyle style = windowFixed);
void destroyWindow();
bool windowExists();
bool windowSurfaceExists();  // the window has a native surface to draw on
bool createGlContext();      // compatibility profile, or ES 3.0 (glLayerUseEs, gl/flavour.h)
bool makeGlContextCurrent();
bool releaseGlContext();  // no context current any more; false when that failed
void destroyGlContext();
bool glContextExists();
void swapBuffers();
// What a window manager does when the user drags the window's edge (tests).
void setWindowSize(int width, int height);
void setWindowTitle(const char* title);
const char* windowTitle();
// The show's time and whether it is paused, once a frame, for controls of the page around
// the show (the web page's seek bar); nothing on a desktop, whose window has none.
void tellShowState(double seconds, double lengthSeconds, bool paused);
void disableScreenSaver();
// The size, in pixels, the show draws at. 0 x 0 (the start): the window's drawable pixels
// themselves (HiDPI: pixels, not points). Any other size: a surface of exactly that size,
// which swapBuffers shows whole, centred and scaled with its aspect, black around it (the
// classic picture on a screen of another size; a smaller picture when frames come slowly).
// Needs the GL context for a size other than the drawable's; without framebuffer objects
// the show draws at the drawable's size after all.
void setPictureSize(int width, int height);
// The surface the show draws into, in pixels (see setPictureSize); screenSize is the
// window's drawable in pixels, which the picture is shown on.
void drawableSize(int* width, int* height);
void screenSize(int* width, int* height);

// ---- off-screen target ----------------------------------------------------------------
// A width x height colour and depth surface that stands in for the window in every later
// drawing call (the offline renderer). Needs the GL context; false with a one-line reason
// when the driver cannot make it. Gone with destroyOffscreenTarget or the context.
bool createOffscreenTarget(int width, int height, const char** reason);
void destroyOffscreenTarget();

// ---- a display that goes away -------------------------------------------------------------
// When the connection to the display breaks for good (the X server ended or was killed),
// `handler(user)` runs on the thread that met the break, which is the main thread (it makes
// every window call), and the process then ends with status 1 (endProcess). The handler may
// make no window or GL call: it stops what must be stopped (music, timer, an encoder) and
// says in one line what happened. Null: the process still ends with 1, with our own line.
// Windows has no such break: the handler is kept and never called.
void setDisplayLostHandler(void (*handler)(void* user), void* user);
