// window.cpp - message boxes, the window with its GL context and the event pump, on SDL2
// (the picture surface drawn through it: window/desktop/picture_surface.cpp).
//
// Threads: the main thread only.
#include "window/window.h"

#include "gl/flavour.h"
#include "window/backend.h"
#include "window/events.h"
#include "window/message_box.h"
#include "window/desktop/picture_surface.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <SDL_syswm.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---- message boxes -------------------------------------------------------------------

int nativeMessageBox(const char* text, const char* caption, BoxIcon icon, BoxButtons buttons,
                     std::string* why) {
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    if (icon == boxIconExclamation) flags = SDL_MESSAGEBOX_WARNING;
    if (icon == boxIconHand) flags = SDL_MESSAGEBOX_ERROR;
    SDL_MessageBoxButtonData yesNo[2] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, boxAnswerYes, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, boxAnswerNo, "No"},
    };
    SDL_MessageBoxButtonData ok[1] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
         boxAnswerOk, "OK"},
    };
    SDL_MessageBoxData data = {};
    data.flags = flags;
    data.title = caption;
    data.message = text;
    data.numbuttons = buttons == boxButtonsYesNo ? 2 : 1;
    data.buttons = buttons == boxButtonsYesNo ? yesNo : ok;
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) {
        *why = SDL_GetError();
        return boxAnswerNone;
    }
    if (pressed < 0) pressed = buttons == boxButtonsYesNo ? boxAnswerNo : boxAnswerOk;  // closed
    return pressed;
}

// ---- window and GL context -----------------------------------------------------------

static struct {
    bool videoUp = false;
    bool modeChanged = false;  // a full-screen mode was accepted (changeDisplayMode)
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::string title;
} win;

// Drivers that show nothing: SDL falls back to them when no display answers.
static bool invisibleVideoDriver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && (!strcmp(driver, "offscreen") || !strcmp(driver, "dummy"));
}

// ---- a display that goes away ----------------------------------------------------------
// Xlib's own answer to a broken connection is a line of its own and exit(1) from wherever
// the break was met, with exit handlers and destructors running over a dead display. Its
// IO error handler is the one documented place to step in, and it must not return: ours
// hands over to the show's handler and ends the process. Set after SDL brings up its X11
// driver (SDL loads libX11 at run time; the handler is process-wide in Xlib).
typedef int (*XIOErrorHandlerFn)(void* display);
typedef XIOErrorHandlerFn (*SetIOErrorHandlerFn)(XIOErrorHandlerFn handler);

static int onBrokenDisplay(void*) { displayLost(); }

static void watchDisplayConnection() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || strcmp(driver, "x11") != 0) return;
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11) return;
    SetIOErrorHandlerFn set = (SetIOErrorHandlerFn)dlsym(x11, "XSetIOErrorHandler");
    if (set) set(onBrokenDisplay);
    dlclose(x11);  // drops only the reference NOLOAD took: SDL keeps the library loaded
}

bool platformInit() {
    if (win.videoUp) return true;
    // An X server that has just lost its last client (Xvfb between two test programs)
    // refuses connections while it resets, for a fraction of a second: ask again a few
    // times before deciding that there is no display.
    bool displayNamed = getenv("DISPLAY") || getenv("WAYLAND_DISPLAY");
    bool driverNamed = getenv("SDL_VIDEODRIVER") != nullptr;
    for (int attempt = 0;; ++attempt) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            fprintf(stderr, "SDL video: %s\n", SDL_GetError());
            if (!displayNamed || attempt >= 20) return false;
        } else if (!driverNamed && invisibleVideoDriver()) {
            // Nobody would see the show on such a driver, unless it was asked for by name.
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            if (!displayNamed || attempt >= 20) {
                fprintf(stderr, "no display to show a window on (is DISPLAY set?)\n");
                return false;
            }
        } else {
            break;
        }
        SDL_Delay(50);
    }
    win.videoUp = true;
    watchDisplayConnection();
    return true;
}

void platformShutdown() {
    if (!win.videoUp) return;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    win.videoUp = false;
}

bool changeDisplayMode(int width, int height, int bits) {
    if (!win.videoUp) return false;
    // SDL changes the mode when the full-screen window appears; here we only learn whether
    // a mode at least this large exists, which is what a refused change amounts to.
    SDL_DisplayMode wanted = {};
    wanted.w = width;
    wanted.h = height;
    SDL_DisplayMode closest;
    if (!SDL_GetClosestDisplayMode(0, &wanted, &closest)) return false;
    if (SDL_BITSPERPIXEL(closest.format) < 24 && bits >= 24) return false;
    win.modeChanged = true;
    return true;
}

void restoreDisplayMode() {
    if (win.window && win.modeChanged) SDL_SetWindowFullscreen(win.window, 0);
    win.modeChanged = false;
}

void showCursor(bool visible) {
    if (win.videoUp) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

static void setGlAttributes(int colourBits, int depthBits) {
    int channel = colourBits >= 24 ? 8 : 5;
    SDL_GL_ResetAttributes();
    if (glLayerEs()) {
        // The GLES 3 layer carries the show's GL out on what a browser's WebGL 2 offers.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    } else {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, colourBits >= 32 ? 8 : 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

// The monitor the show starts on: the one under the mouse, else the first.
static int startDisplay() {
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    const SDL_Point mouse = {x, y};
    for (int d = 0; d < SDL_GetNumVideoDisplays(); ++d) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(d, &bounds) == 0 && SDL_PointInRect(&mouse, &bounds)) return d;
    }
    return 0;
}

bool createWindow(const char* title, int width, int height, int colourBits, bool fullscreen,
                  bool hidden, WindowStyle style) {
    if (!win.videoUp || win.window) return false;
    Uint32 flags = SDL_WINDOW_OPENGL | (hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    int windowWidth = width, windowHeight = height;
    int x = 0, y = 0;
    if (fullscreen && (style == windowFixed || win.modeChanged)) {
        flags |= SDL_WINDOW_FULLSCREEN;
        // The window is made the size of the mode it gets. Where the mode is exactly the
        // picture's this changes nothing; where it is larger (Xvfb, displays without such a
        // mode) a window left at the picture's size would sit in a corner of the screen when
        // no window manager enlarges it, as happens under Xvfb.
        SDL_DisplayMode wanted = {}, closest;
        wanted.w = width;
        wanted.h = height;
        if (SDL_GetClosestDisplayMode(0, &wanted, &closest)) {
            windowWidth = closest.w;
            windowHeight = closest.h;
        }
    } else if (fullscreen) {
        // The desktop as it is: a borderless window over the whole monitor. Sized and placed
        // on it here too, since without a window manager (Xvfb) nobody else would.
        const int display = startDisplay();
        SDL_Rect bounds = {0, 0, width, height};
        SDL_GetDisplayBounds(display, &bounds);
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALLOW_HIGHDPI;
        x = bounds.x;
        y = bounds.y;
        windowWidth = bounds.w;
        windowHeight = bounds.h;
    } else if (style == windowNative) {
        flags |= SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        x = y = (int)SDL_WINDOWPOS_CENTERED_DISPLAY(startDisplay());
    }
    // A 32-bit depth buffer where the driver offers one, else the usual 24 bits.
    for (int depthBits : {32, 24}) {
        setGlAttributes(colourBits, depthBits);
        win.window = SDL_CreateWindow(title, x, y, windowWidth, windowHeight, flags);
        if (win.window) break;
    }
    if (!win.window) {
        fprintf(stderr, "SDL window: %s\n", SDL_GetError());
        return false;
    }
    pictureWindowCreated();
    win.title = title;
    return true;
}

void destroyWindow() {
    if (!win.window) return;
    SDL_DestroyWindow(win.window);
    win.window = nullptr;
}

bool windowExists() { return win.window != nullptr; }

bool windowSurfaceExists() {
    if (!win.window) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(win.window, &info) == SDL_TRUE;
}

bool createGlContext() {
    if (!win.window) return false;
    win.context = SDL_GL_CreateContext(win.window);
    if (!win.context) fprintf(stderr, "SDL GL context: %s\n", SDL_GetError());
    return win.context != nullptr;
}

bool makeGlContextCurrent() {
    if (!win.window || !win.context) return false;
    if (SDL_GL_MakeCurrent(win.window, win.context) != 0) {
        fprintf(stderr, "SDL GL make current: %s\n", SDL_GetError());
        return false;
    }
    glLayerContextCurrent();
    // Vsync where the driver has it (llvmpipe under Xvfb has not: that is fine).
    SDL_GL_SetSwapInterval(1);
    return true;
}

bool releaseGlContext() {
    if (!win.context) return false;
    pictureContextReleasing();
    return SDL_GL_MakeCurrent(win.window, nullptr) == 0;
}

void destroyGlContext() {
    if (!win.context) return;
    SDL_GL_DeleteContext(win.context);
    win.context = nullptr;
    glLayerContextLost();
    pictureContextLost();
}

bool glContextExists() { return win.context != nullptr; }

void nativeSwapBuffers() {
    if (win.window) SDL_GL_SwapWindow(win.window);
}

void setWindowSize(int width, int height) {
    if (win.window) SDL_SetWindowSize(win.window, width, height);
}

void setWindowTitle(const char* title) {
    win.title = title;
    if (win.window) SDL_SetWindowTitle(win.window, title);
}

const char* windowTitle() { return win.title.c_str(); }

void disableScreenSaver() {
    if (win.videoUp) SDL_DisableScreenSaver();
}

void nativeDrawableSize(int* width, int* height) {
    *width = *height = 0;
    if (win.window) SDL_GL_GetDrawableSize(win.window, width, height);
}

// ---- events --------------------------------------------------------------------------

// Virtual-key codes as the shell knows them: Escape 27, Return 13, letters upper case.
static int virtualKey(SDL_Keycode key) {
    if (key >= 'a' && key <= 'z') return key - 'a' + 'A';
    if (key == SDLK_ESCAPE || key == SDLK_RETURN || key == SDLK_SPACE || key == SDLK_TAB ||
        key == SDLK_BACKSPACE || (key >= '0' && key <= '9'))
        return key;
    switch (key) {
    case SDLK_LEFT: return keyLeft;
    case SDLK_RIGHT: return keyRight;
    case SDLK_HOME: return keyHome;
    case SDLK_F12: return keyF12;
    default: return -1;
    }
}

static void translate(const SDL_Event& in, PlatformEvent* out) {
    *out = PlatformEvent{};
    out->kind = eventOther;
    switch (in.type) {
    case SDL_QUIT: out->kind = eventClose; break;  // last window closed, or a signal
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        out->key = virtualKey(in.key.keysym.sym);
        out->shift = (in.key.keysym.mod & KMOD_SHIFT) != 0;
        out->repeat = in.key.repeat != 0;
        if (out->key >= 0) out->kind = in.type == SDL_KEYDOWN ? eventKeyDown : eventKeyUp;
        break;
    case SDL_MOUSEBUTTONDOWN: out->kind = eventMouseDown; break;
    case SDL_WINDOWEVENT:
        switch (in.window.event) {
        case SDL_WINDOWEVENT_CLOSE: out->kind = eventClose; break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // A window the window manager makes larger or smaller (dragged, maximised,
            // tiled): a picture of a fixed size keeps it, and swapBuffers shows it whole,
            // centred and scaled, bars and all; otherwise the show draws at the new drawable
            // size, in pixels rather than the event's points. Not while the offline target
            // draws.
            pictureWindowResized();
            out->kind = eventResize;
            drawableSize(&out->width, &out->height);
            break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            out->kind = eventActivate;
            out->minimised =
                win.window && (SDL_GetWindowFlags(win.window) & SDL_WINDOW_MINIMIZED) != 0;
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            out->kind = eventActivate;
            out->minimised = true;
            break;
        default: break;
        }
        break;
    default: break;
    }
}

// A desktop window has no controls of its own to keep up to date.
void tellShowState(double, double, bool) {}

bool pollEvent(PlatformEvent* event) {
    if (takePostedEvent(event)) return true;
    if (!win.videoUp) return false;
    SDL_Event in;
    if (!SDL_PollEvent(&in)) return false;
    translate(in, event);
    return true;
}
