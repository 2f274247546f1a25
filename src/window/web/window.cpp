// window.cpp - the browser backend of the window: the page's start gate and messages, the
// canvas with its WebGL 2 context, the picture surface and the events, in a web page
// (index.html, written by scripts/web.sh's page).
//
// No threads: the show's loop runs as it does on the desktop, and each swapBuffers waits
// for the browser's next animation frame (the build's ASYNCIFY lets a C++ call wait on a
// JavaScript promise). While it waits, the page's events arrive; after it, the periodic
// timer's deadlines that have passed are served (os/web/timers.h).
#include "window/window.h"

#include "gl/flavour.h"
#include "gl/offscreen.h"
#include "os/web/timers.h"
#include "window/backend.h"
#include "window/events.h"
#include "window/message_box.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "gl/gl.h"

// ---- the page's gate and messages ------------------------------------------------------

// The start-up question is the page's gate: a click on "Full screen" (yes) or "In the page"
// (no). The click is what lets the page play sound and go full screen.
EM_ASYNC_JS(int, kvAskGate, (), {
    return await Module.kvGate();
});

EM_JS(void, kvShowMessage, (const char* caption, const char* text), {
    Module.kvMessage(UTF8ToString(caption), UTF8ToString(text));
});

int nativeMessageBox(const char* text, const char* caption, BoxIcon, BoxButtons buttons,
                     std::string*) {
    if (buttons == boxButtonsYesNo) return kvAskGate() ? boxAnswerYes : boxAnswerNo;
    kvShowMessage(caption, text);
    return boxAnswerOk;
}

// ---- canvas and context ----------------------------------------------------------------

static struct {
    bool videoUp = false;
    bool windowMade = false;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
    // The size the show asked to draw at (setPictureSize); 0: the canvas's own.
    int pictureWidth = 0, pictureHeight = 0;
    std::string title;
    // The canvas is sized in device pixels; where the show draws at another size, it draws
    // into this framebuffer, which swapBuffers shows whole, centred and scaled with its
    // aspect, as the desktop's picture framebuffer is shown.
    Framebuffer picture;
    bool offscreen = false;  // the offline renderer draws straight onto the canvas
    std::deque<PlatformEvent> events;
    bool wasFullscreen = false;
    int emptyPolls = 0;  // pollEvent found nothing since the last frame
} web;

static void canvasSize(int* width, int* height) {
    emscripten_get_canvas_element_size("#canvas", width, height);
}

bool platformInit() {
    web.videoUp = true;
    return true;
}

void platformShutdown() { web.videoUp = false; }

// The page goes full screen from the gate's click; a mode of a given size is not a thing
// a browser has.
bool changeDisplayMode(int, int, int) { return true; }
void restoreDisplayMode() { emscripten_exit_fullscreen(); }
void showCursor(bool) {}

// The canvas takes the size of its place in the page, in device pixels; true when that
// changed it.
EM_JS(int, kvFitCanvas, (), { return Module.kvFitCanvas() ? 1 : 0; });

// The browser's key names as virtual-key codes.
static int virtualKey(const char* key) {
    static const struct {
        const char* name;
        int code;
    } named[] = {{"Escape", keyEscape}, {"Enter", 13},           {" ", keySpace},
                 {"ArrowLeft", keyLeft}, {"ArrowRight", keyRight}, {"Home", keyHome},
                 {"F12", keyF12}};
    for (const auto& n : named)
        if (!std::strcmp(key, n.name)) return n.code;
    if (std::strlen(key) == 1 && key[0] >= 'a' && key[0] <= 'z') return key[0] - 'a' + 'A';
    if (std::strlen(key) == 1 && ((key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= '0' && key[0] <= '9')))
        return key[0];
    return -1;
}

static EM_BOOL keyEvent(int type, const EmscriptenKeyboardEvent* key, void*) {
    const int code = virtualKey(key->key);
    if (code < 0) return false;
    PlatformEvent event = {};
    event.kind = type == EMSCRIPTEN_EVENT_KEYDOWN ? eventKeyDown : eventKeyUp;
    event.key = code;
    event.shift = key->shiftKey != 0;
    event.repeat = key->repeat != 0;
    web.events.push_back(event);
    // The show's own keys do not scroll the page or open the browser's tools.
    return code == keyEscape || code == keySpace || code == keyLeft || code == keyRight ||
           code == keyHome || code == keyF12;
}

// Escape in full screen is the browser's own: it leaves full screen and the page never
// sees the key. Leaving full screen is taken as that Escape.
static EM_BOOL fullscreenEvent(int, const EmscriptenFullscreenChangeEvent* change, void*) {
    if (web.wasFullscreen && !change->isFullscreen) {
        PlatformEvent event = {};
        event.kind = eventKeyDown;
        event.key = 27;
        web.events.push_back(event);
    }
    web.wasFullscreen = change->isFullscreen;
    return false;
}

// The canvas is the window: it fills the page (or the screen), whatever size is asked.
bool createWindow(const char* title, int, int, int, bool, bool, WindowStyle) {
    if (!web.videoUp || web.windowMade) return false;
    web.windowMade = true;
    web.title = title;
    kvFitCanvas();
    // Shown, as a desktop window tells when it appears.
    PlatformEvent shown = {};
    shown.kind = eventActivate;
    web.events.push_back(shown);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, keyEvent);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, keyEvent);
    emscripten_set_fullscreenchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, true,
                                             fullscreenEvent);
    return true;
}

void destroyWindow() { web.windowMade = false; }
bool windowExists() { return web.windowMade; }
bool windowSurfaceExists() { return web.windowMade; }

// The page puts what the show's own messages say of a missing context into a browser
// user's words.
EM_JS(void, kvWebGlFailed, (), { Module.kvWebGlFailed(); });

bool createGlContext() {
    if (!web.windowMade) return false;
    glLayerUseEs(true);
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    attributes.alpha = false;
    attributes.depth = true;
    attributes.antialias = false;
    // The page's tests read the canvas back after the frame is shown.
    attributes.preserveDrawingBuffer = true;
    web.context = emscripten_webgl_create_context("#canvas", &attributes);
    if (web.context <= 0) {
        fprintf(stderr, "WebGL 2 context: not available (error %d)\n", (int)web.context);
        web.context = 0;
        kvWebGlFailed();
        return false;
    }
    return true;
}

// See `web`: the picture framebuffer, made, remade or let go as the canvas's size and the
// picture's say.
static void preparePicture() {
    if (web.offscreen || !web.context) return;
    int w = 0, h = 0;
    canvasSize(&w, &h);
    const char* reason = "";
    if (!fitPictureFramebuffer(&web.picture, web.pictureWidth, web.pictureHeight, w, h, &reason))
        fprintf(stderr, "the canvas is %dx%d and the picture cannot be scaled to it: %s\n", w, h,
                reason);
}

void setPictureSize(int width, int height) {
    web.pictureWidth = width > 0 && height > 0 ? width : 0;
    web.pictureHeight = width > 0 && height > 0 ? height : 0;
    preparePicture();
}

bool makeGlContextCurrent() {
    if (!web.context) return false;
    if (emscripten_webgl_make_context_current(web.context) != EMSCRIPTEN_RESULT_SUCCESS)
        return false;
    glLayerContextCurrent();
    preparePicture();
    return true;
}

bool releaseGlContext() {
    if (!web.context) return false;
    releaseFramebuffer(&web.picture);
    return true;
}

void destroyGlContext() {
    if (!web.context) return;
    emscripten_webgl_destroy_context(web.context);
    web.context = 0;
    web.picture = Framebuffer();  // gone with the context
    glLayerContextLost();
}

bool glContextExists() { return web.context != 0; }

// The offline renderer (the page's ?at= hook) draws on the canvas itself, made the size
// asked for, so that what it drew is what the page shows.
bool createOffscreenTarget(int width, int height, const char** reason) {
    if (!web.context) {
        *reason = "no GL context";
        return false;
    }
    releaseFramebuffer(&web.picture);
    web.offscreen = true;
    emscripten_set_canvas_element_size("#canvas", width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

void destroyOffscreenTarget() { web.offscreen = false; }

// The next animation frame: the browser shows what was drawn, runs the page's events, and
// comes back. The page counts the frames shown (its tests read the count).
EM_ASYNC_JS(void, kvNextFrame, (), {
    Module.kvFrames = (Module.kvFrames || 0) + 1;
    await new Promise(function(resolve) { requestAnimationFrame(function() { resolve(); }); });
});

void swapBuffers() {
    if (web.picture.fbo) {
        int w = 0, h = 0;
        canvasSize(&w, &h);
        presentFramebuffer(web.picture, w, h, [](void*) { kvNextFrame(); }, nullptr);
    } else {
        kvNextFrame();
    }
    web.emptyPolls = 0;
    servePeriodicTimers();
    // A canvas laid out anew (the page resized, full screen entered or left) takes its new
    // size in device pixels, and the show hears of it as a resized window.
    if (!web.offscreen && kvFitCanvas()) {
        preparePicture();
        PlatformEvent event = {};
        event.kind = eventResize;
        drawableSize(&event.width, &event.height);
        web.events.push_back(event);
    }
}

void setWindowSize(int width, int height) {
    if (!web.offscreen) emscripten_set_canvas_element_size("#canvas", width, height);
}

EM_JS(void, kvSetTitle, (const char* title), { Module.kvTitle(UTF8ToString(title)); });

void setWindowTitle(const char* title) {
    web.title = title;
    kvSetTitle(title);
}

const char* windowTitle() { return web.title.c_str(); }
void disableScreenSaver() {}

void drawableSize(int* width, int* height) {
    *width = *height = 0;
    if (!web.windowMade) return;
    if (web.picture.fbo) {
        *width = web.picture.width;
        *height = web.picture.height;
        return;
    }
    canvasSize(width, height);
}

void screenSize(int* width, int* height) {
    *width = *height = 0;
    if (web.windowMade) canvasSize(width, height);
}

// ---- events --------------------------------------------------------------------------

// The browser's events arrive only while the page waits; a loop that finds none, again and
// again without drawing (a window the show takes for minimised), must wait for them.
EM_ASYNC_JS(void, kvIdle, (), {
    await new Promise(function(resolve) { setTimeout(resolve, 10); });
});

// The page's own controls (its play button, seek bar, loop button and taps) queue what
// they ask for: -1 when nothing waits, a virtual-key code below 256 (a key pressed and let
// go), 256 + the milliseconds of show time to seek to, or pageLoopChoice + 1 (play in a
// loop) or + 0 (stop at the end).
EM_JS(double, kvTakePageControl, (), {
    const queue = Module.kvPageControls;
    return queue && queue.length ? queue.shift() : -1;
});

void tellShowState(double seconds, double lengthSeconds, bool paused) {
    EM_ASM({ if (Module.kvShowState) Module.kvShowState($0, $1, !!$2); }, seconds, lengthSeconds,
           paused ? 1 : 0);
}

static const double pageLoopChoice = 1e9;

static void takePageControls() {
    for (double asked; (asked = kvTakePageControl()) >= 0;) {
        PlatformEvent event = {};
        if (asked >= pageLoopChoice) {
            event.kind = eventLoopChoice;
            event.code = asked > pageLoopChoice ? 1 : 0;
        } else if (asked < 256) {
            event.kind = eventKeyDown;
            event.key = (int)asked;
            web.events.push_back(event);
            event.kind = eventKeyUp;
        } else {
            event.kind = eventSeekTo;
            event.code = (int)(asked - 256);
        }
        web.events.push_back(event);
    }
}

bool pollEvent(PlatformEvent* event) {
    if (takePostedEvent(event)) return true;
    takePageControls();
    if (web.events.empty() && ++web.emptyPolls > 100) {
        web.emptyPolls = 0;
        kvIdle();
        servePeriodicTimers();
    }
    if (web.events.empty()) return false;
    *event = web.events.front();
    web.events.pop_front();
    return true;
}
