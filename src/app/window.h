// window.h - the window and its GL context, the view and the initial GL state.
#pragma once

bool openWindow(const char* title, int width, int height, int bits, bool fullscreenRequest,
                bool hidden = false);
void closeWindow();
void resizeView(int width, int height);
bool initGlState();
