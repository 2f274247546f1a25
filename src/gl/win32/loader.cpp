// loader.cpp - the GL entry points beyond 1.1, through wglGetProcAddress. Main
// thread, with the show's context current.
#include "gl/win32/loader.h"

#include <windows.h>

#include <cstring>
#include <string>

#define KV_GL_DEFINE(name, type) type kv_##name = nullptr;
KV_GL_ENTRY_POINTS(KV_GL_DEFINE)
#undef KV_GL_DEFINE

GLboolean glewExperimental = GL_FALSE;

static struct {
    std::string missing;
    bool arbVertexProgram = false;
} loader;

// wglGetProcAddress answers null for what opengl32.dll exports itself, and some drivers
// answer small integers (1, 2, 3, -1) instead of null for names they do not know. (The
// pointers go through void (*)(), the one function type that converts to any other
// without a warning.)
static PROC lookUp(const char* name) {
    PROC proc = wglGetProcAddress(name);
    intptr_t value = (intptr_t)proc;
    if (value == 0 || value == 1 || value == 2 || value == 3 || value == -1) {
        HMODULE gl = GetModuleHandleA("opengl32.dll");
        proc = gl ? GetProcAddress(gl, name) : nullptr;
    }
    return proc;
}

bool glLoaderHasExtension(const char* name) {
    const char* list = (const char*)glGetString(GL_EXTENSIONS);
    size_t length = name ? strlen(name) : 0;
    if (!list || length == 0) return false;
    for (const char* at = list; (at = strstr(at, name)) != nullptr; at += length) {
        bool startsWord = at == list || at[-1] == ' ';
        bool endsWord = at[length] == ' ' || at[length] == '\0';
        if (startsWord && endsWord) return true;
    }
    return false;
}

bool glLoaderInit() {
    loader.missing.clear();
#define KV_GL_LOAD(name, type)                                                       \
    kv_##name = reinterpret_cast<type>(reinterpret_cast<void (*)()>(lookUp(#name))); \
    if (!kv_##name) loader.missing += (loader.missing.empty() ? "" : " ") + std::string(#name);
    KV_GL_ENTRY_POINTS(KV_GL_LOAD)
#undef KV_GL_LOAD
    // The show draws nothing through the assembly programs; the check only wants the driver
    // to have them, entry points included, as GLEW's flag does.
    static const char* const vertexProgramEntries[] = {
        "glProgramStringARB",
        "glBindProgramARB",
        "glGenProgramsARB",
        "glDeleteProgramsARB",
        "glProgramLocalParameter4fARB",
        "glProgramEnvParameter4fARB",
        "glVertexAttribPointerARB",
        "glEnableVertexAttribArrayARB",
    };
    loader.arbVertexProgram = glLoaderHasExtension("GL_ARB_vertex_program");
    for (const char* name : vertexProgramEntries)
        if (!lookUp(name)) loader.arbVertexProgram = false;
    return loader.missing.empty();
}

bool glLoaderHasArbVertexProgram() { return loader.arbVertexProgram; }

const char* glLoaderMissing() { return loader.missing.c_str(); }

unsigned int glewInit() { return glLoaderInit() ? GLEW_OK : 1u; }

GLboolean glewGetExtension(const char* name) {
    return glLoaderHasExtension(name) ? GL_TRUE : GL_FALSE;
}
