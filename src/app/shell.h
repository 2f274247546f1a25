// shell.h - the entry, the window procedure, the driver check, the main loop and the
// frame-count title. Main thread only.
#pragma once

#include "platform/platform.h"

struct Options;

extern bool windowActive;
extern unsigned char keyDown[256];
extern bool escapePressed;  // an Escape key-down since the loop began

// The whole show: question, window, driver check, loading, timeline, loop, shutdown.
// Returns the process exit status.
int runShow(const Options& options);
// Handles one window message (the window procedure).
void windowProc(const PlatformEvent& event);
// GLEW and the two ARB program extensions; ends the process when they are missing.
void checkDriver();
// Once per drawn frame, by the loop: the frame count in the title about once a second.
void updateFpsTitle();
