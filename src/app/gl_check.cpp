// gl_check.cpp - the renderer's name judged, and the GL errors of a test run.
//
// Errors are read with glGetError after loading and after every frame rather than through
// a debug-output callback: it works on every GL the show runs on (the Windows loader, the
// GL ES layer, WebGL), and Mesa under MESA_DEBUG names the failing call beside it.
#include "app/gl_check.h"

#include <cctype>
#include <cstdio>

#include "gl/gl.h"

// Lower-case fragments of GL_RENDERER that only CPU renderers show. zink names the Vulkan
// device beneath it ("zink (llvmpipe (LLVM 15.0.6, 256 bits))"), and ANGLE its own
// ("ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device ...))"), so the fragment is looked for
// anywhere in the text.
static const char* const softwareMarks[] = {
    "llvmpipe",
    "softpipe",
    "lavapipe",
    "swiftshader",
    "software rasterizer",
    "gdi generic",
    "basic render driver",
    "mesa x11",
    "mesa offscreen",
};

bool softwareRasteriser(const char* renderer) {
    if (!renderer) return false;
    std::string lower(renderer);
    for (char& c : lower) c = (char)std::tolower((unsigned char)c);
    for (const char* mark : softwareMarks)
        if (lower.find(mark) != std::string::npos) return true;
    return false;
}

std::string softwareRasteriserNotice(const char* renderer) {
    if (!softwareRasteriser(renderer)) return "";
    return std::string("kordalvimmer: drawing on ") + renderer +
           ", a software rasteriser: the graphics card's own driver would draw the show "
           "many times faster (install or enable it)";
}

static const char* glText(GLenum name) {
    const char* text = (const char*)glGetString(name);
    return text ? text : "(unknown)";
}

void noticeSoftwareRasteriser() {
    const std::string notice = softwareRasteriserNotice((const char*)glGetString(GL_RENDERER));
    if (!notice.empty()) fprintf(stderr, "%s\n", notice.c_str());
}

bool glCheckAsked(const std::string& value) { return !value.empty() && value != "0"; }

void startGlCheck(GlCheck* check, bool on) {
    check->on = on;
    check->errors = 0;
    if (check->on)
        fprintf(stderr, "kordalvimmer: GL check: renderer %s, version %s\n", glText(GL_RENDERER),
                glText(GL_VERSION));
}

static const char* errorName(GLenum error) {
    switch (error) {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    // By number: GL ES headers (the web build's) have no matrix stacks to overflow.
    case 0x0503: return "GL_STACK_OVERFLOW";
    case 0x0504: return "GL_STACK_UNDERFLOW";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    default: return "an unknown GL error";
    }
}

void sweepGlErrors(GlCheck* check, const char* where) {
    if (!check->on) return;
    // One flag per kind of error; a lost context keeps answering, so the reads are bounded.
    for (int i = 0; i < 16; ++i) {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR) return;
        ++check->errors;
        fprintf(stderr, "kordalvimmer: GL check: %s (0x%04x) %s\n", errorName(error),
                (unsigned)error, where);
    }
}

bool glCheckFailed(const GlCheck& check) {
    if (!check.on || check.errors == 0) return false;
    fprintf(stderr, "kordalvimmer: GL check: %ld GL error%s\n", check.errors,
            check.errors == 1 ? "" : "s");
    return true;
}
