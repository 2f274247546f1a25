// window.h - the window and its GL context, the view and the initial GL state.
// Main thread only.
#pragma once

// Set from the start-up question; cleared when the viewer accepts the windowed fallback.
// closeWindow restores the display mode when it is set.
extern bool fullscreen;

bool openWindow(const char* title, int width, int height, int bits, bool fullscreenRequest,
                bool hidden = false);
void closeWindow();
void resizeView(int width, int height);
bool initGlState();
