// window.cpp - the window and its GL context, the view for a client size and the GL state
// everything starts from. Main thread only.
#include "app/window.h"

#include "gl/gl.h"
#include "window/message_box.h"
#include "window/window.h"

static void errorBox(const char* text, const char* caption) {
    showMessageBox(text, caption, boxIconExclamation, boxButtonsOk);
}

bool openWindow(WindowState& window, const char* title, int width, int height, int bits,
                bool fullscreenRequest, bool hidden, WindowStyle style) {
    bool& fullscreen = window.fullscreen;
    fullscreen = fullscreenRequest;
    // Bringing up the video subsystem is what registering the window class was.
    if (!platformInit()) {
        errorBox("Failed To Register The Window Class.", "ERROR");
        return false;
    }
    if (fullscreen && style == windowNative) {
        // The desktop's own resolution: nothing to change, so nothing to refuse.
        showCursor(false);
    } else if (fullscreen) {
        if (changeDisplayMode(width, height, bits)) {
            showCursor(false);
        } else if (showMessageBox("Nie ma fulskrina. W oknie?", "", boxIconExclamation,
                                  boxButtonsYesNo) == boxAnswerYes) {
            fullscreen = false;
        } else {
            showMessageBox("To ja znikam.", "", boxIconHand, boxButtonsOk);
            return false;
        }
    }
    // The pixel format (double buffer, RGBA 8888, depth 24 or more) is chosen when SDL
    // creates the window, so a format the driver refuses shows up here.
    if (!createWindow(title, width, height, bits, fullscreen, hidden, style)) {
        closeWindow(window);
        errorBox("Blad utworzenia okna.", "Buond");
        return false;
    }
    const char* failure = nullptr;
    if (!windowSurfaceExists()) failure = "#1";
    // "#2" and "#3" (choosing and setting the pixel format) have no separate step here:
    // see createWindow above.
    else if (!createGlContext()) failure = "#4";
    else if (!makeGlContextCurrent()) failure = "#5";
    if (failure) {
        closeWindow(window);
        errorBox(failure, "ERROR");
        return false;
    }
    // Shown and focused by createWindow. While the show runs nothing blanks the screen.
    disableScreenSaver();
    // A fixed window's picture keeps its size on any screen; otherwise the picture is the
    // drawable's own pixels.
    if (style == windowFixed) setPictureSize(width, height);
    int drawWidth = width, drawHeight = height;
    if (!hidden) drawableSize(&drawWidth, &drawHeight);
    resizeView(drawWidth, drawHeight);
    if (!initGlState()) {
        closeWindow(window);
        errorBox("Blad inicjalizacji.", "Buond");
        return false;
    }
    return true;
}

static void shutdownBox(const char* text) {
    showMessageBox(text, "SHUTDOWN ERROR", boxIconInformation, boxButtonsOk);
}

void closeWindow(const WindowState& window) {
    if (window.fullscreen) {
        restoreDisplayMode();
        showCursor(true);
    }
    if (glContextExists()) {
        if (!releaseGlContext()) shutdownBox("Release Of DC And RC Failed.");
        destroyGlContext();  // SDL reports no failure here ("Release Rendering Context Failed.")
    }
    // The device context belongs to the window under SDL: nothing to release on its own.
    if (windowExists()) destroyWindow();  // cannot fail under SDL ("Could Not Release hWnd.")
    platformShutdown();                   // ("Could Not Unregister Class." cannot happen)
}

void resizeView(int width, int height) {
    // A size message can come before the context exists: nothing to set up yet.
    if (!glContextExists()) return;
    if (height == 0) height = 1;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(80.0, (double)width / (double)height, 0.2, 50000.0);
    glEnable(GL_CULL_FACE);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    glMateriali(GL_FRONT, GL_SHININESS, 128);
    glDepthFunc(GL_LEQUAL);
    glMatrixMode(GL_MODELVIEW);
    glClearDepth(20.0);  // clamped to 1.0 by GL
    glEnable(GL_COLOR_MATERIAL);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_TEXTURE_2D);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glLoadIdentity();
}

bool initGlState() {
    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glEnable(GL_COLOR_MATERIAL);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_TEXTURE_2D);
    return true;
}
