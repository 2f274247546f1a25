// window.h - the window and its GL context, the view and the initial GL state.
// Main thread only.
#pragma once

#include "window/window.h"

struct WindowState {
    // Asked for by the caller; cleared when the viewer accepts the windowed fallback.
    // closeWindow restores the display mode when it is set.
    bool fullscreen = false;
};

// windowFixed: a fixed width x height window, and full screen in the width x height display
// mode with the fallback question when it is refused; the show draws a width x height
// picture whatever the screen. windowNative: a resizable width x height window, or full
// screen over the desktop as it is, with no mode change; the show draws at the drawable's
// pixels.
bool openWindow(WindowState& window, const char* title, int width, int height, int bits,
                bool fullscreenRequest, bool hidden = false, WindowStyle style = windowNative);
void closeWindow(const WindowState& window);
void resizeView(int width, int height);
bool initGlState();
