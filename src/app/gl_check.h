// gl_check.h - what the GL beneath the show is, and what it said. A software rasteriser is
// named once to whoever watches the live show; a test run (KV_GL_CHECK=1 in the
// environment) has the renderer named and every GL error told, and fails on any.
// Main thread, with the show's GL context current (the classifier needs no context).
#pragma once

#include <string>

// True for renderers that draw on the CPU: Mesa's llvmpipe, softpipe and swrast, lavapipe
// (alone or beneath zink), SwiftShader, Microsoft's GDI Generic and Basic Render Driver.
// `renderer` is GL_RENDERER's text; null or empty is not known to be software.
bool softwareRasteriser(const char* renderer);
// The line naming such a renderer and what would draw faster (no newline); "" for any other.
std::string softwareRasteriserNotice(const char* renderer);
// The notice for the current context on stderr, when there is one to give.
void noticeSoftwareRasteriser();

// The test run's record: on when the environment asked for it, the errors met so far.
struct GlCheck {
    bool on = false;
    long errors = 0;  // GL error codes read back, each told on stderr
};
// Whether KV_GL_CHECK's value (empty when unset) asks for the check: set, and not "0".
bool glCheckAsked(const std::string& value);
// Starts the record, on as asked; when on, names GL_RENDERER and GL_VERSION on stderr.
void startGlCheck(GlCheck* check, bool on);
// Reads back every pending GL error (when on), each told on stderr with `where`.
void sweepGlErrors(GlCheck* check, const char* where);
// At the end of a run: when on and an error was met, says how many; true then.
bool glCheckFailed(const GlCheck& check);
