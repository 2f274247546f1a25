// window.h - the window and its GL context, the view and the initial GL state.
// Main thread only.
#pragma once

struct WindowState {
    // Asked for by the caller; cleared when the viewer accepts the windowed fallback.
    // closeWindow restores the display mode when it is set.
    bool fullscreen = false;
};

bool openWindow(WindowState& window, const char* title, int width, int height, int bits,
                bool fullscreenRequest, bool hidden = false);
void closeWindow(const WindowState& window);
void resizeView(int width, int height);
bool initGlState();
