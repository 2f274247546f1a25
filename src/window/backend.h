// platform_native.h - what each backend (platform_sdl.cpp, platform_win32.cpp) provides to
// the shared part of the platform layer (platform_common.cpp). Internal to src/platform.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

// The system's millisecond tick count (from boot, wrapping at 32 bits). Any thread.
uint32_t nativeTickCount();
// Shows a modal box and returns the button pressed; boxAnswerNone with a reason in `why`
// when no box can be shown. Main thread.
int nativeMessageBox(const char* text, const char* caption, BoxIcon icon, BoxButtons buttons,
                     std::string* why);
// Whether a path already ends in a separator of this system.
bool isPathSeparator(char c);
// Takes the oldest event queued by postQuit or postEvent; false when none waits. The pumps
// give these before anything from the window system. Main thread.
bool takePostedEvent(PlatformEvent* event);
// The display connection broke: runs the handler set by setDisplayLostHandler (or says so
// itself when none is set) and ends the process with status 1.
[[noreturn]] void displayLost();
// The GLES 3 layer forgets what it made in a context that is gone (gl_layer.cpp; nothing
// on Windows, which has no such layer). Main thread.
void glLayerContextLost();
// A context has just been made current: the layer loads the entry points it calls.
void glLayerContextCurrent();

// ---- what picture_surface.cpp needs of a desktop backend (SDL2, Win32) ----------------
// The window's drawable in pixels; 0 x 0 without a window.
void nativeDrawableSize(int* width, int* height);
// Shows the back buffer of the window, if there is one.
void nativeSwapBuffers();
