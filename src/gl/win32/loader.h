// loader.h - OpenGL for the show on Windows: GL 1.1 and GLU from the system
// (opengl32.dll, glu32.dll), and the few later entry points the show calls, loaded through
// wglGetProcAddress once a context is current. Windows has no GLEW; the handful of GLEW
// names the show uses for its driver check are provided here with the same meaning.
//
// Included instead of <GL/glew.h> on Windows. Does not pull in <windows.h>. Main thread.
#pragma once

#ifndef APIENTRY
#define APIENTRY __stdcall
#endif
#ifndef WINGDIAPI
#define WINGDIAPI __declspec(dllimport)
#endif
#ifndef CALLBACK
#define CALLBACK __stdcall
#endif

#include <GL/gl.h>
#include <GL/glu.h>
// glext.h after both: it extends what they declare.
#include <GL/glext.h>

// Every entry point beyond GL 1.1 that the show calls: X(name, type of its pointer).
#define KV_GL_ENTRY_POINTS(X)                                      \
    X(glCreateProgramObjectARB, PFNGLCREATEPROGRAMOBJECTARBPROC)   \
    X(glCreateShaderObjectARB, PFNGLCREATESHADEROBJECTARBPROC)     \
    X(glShaderSourceARB, PFNGLSHADERSOURCEARBPROC)                 \
    X(glCompileShaderARB, PFNGLCOMPILESHADERARBPROC)               \
    X(glAttachObjectARB, PFNGLATTACHOBJECTARBPROC)                 \
    X(glLinkProgramARB, PFNGLLINKPROGRAMARBPROC)                   \
    X(glUseProgramObjectARB, PFNGLUSEPROGRAMOBJECTARBPROC)         \
    X(glDeleteObjectARB, PFNGLDELETEOBJECTARBPROC)                 \
    X(glGetObjectParameterivARB, PFNGLGETOBJECTPARAMETERIVARBPROC) \
    X(glGetInfoLogARB, PFNGLGETINFOLOGARBPROC)                     \
    X(glGetUniformLocationARB, PFNGLGETUNIFORMLOCATIONARBPROC)     \
    X(glUniform1fARB, PFNGLUNIFORM1FARBPROC)                       \
    X(glUniform2fARB, PFNGLUNIFORM2FARBPROC)                       \
    X(glUniform3fARB, PFNGLUNIFORM3FARBPROC)                       \
    X(glUniform4fARB, PFNGLUNIFORM4FARBPROC)                       \
    X(glUniform1iARB, PFNGLUNIFORM1IARBPROC)                       \
    X(glGetHandleARB, PFNGLGETHANDLEARBPROC)                       \
    X(glActiveTexture, PFNGLACTIVETEXTUREPROC)                     \
    X(glMultiTexCoord2f, PFNGLMULTITEXCOORD2FPROC)                 \
    X(glGenFramebuffers, PFNGLGENFRAMEBUFFERSPROC)                 \
    X(glBindFramebuffer, PFNGLBINDFRAMEBUFFERPROC)                 \
    X(glDeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC)           \
    X(glCheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC)   \
    X(glFramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC) \
    X(glGenRenderbuffers, PFNGLGENRENDERBUFFERSPROC)               \
    X(glBindRenderbuffer, PFNGLBINDRENDERBUFFERPROC)               \
    X(glDeleteRenderbuffers, PFNGLDELETERENDERBUFFERSPROC)         \
    X(glRenderbufferStorage, PFNGLRENDERBUFFERSTORAGEPROC)         \
    X(glRenderbufferStorageMultisample, PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC) \
    X(glFramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DPROC)       \
    X(glBlitFramebuffer, PFNGLBLITFRAMEBUFFERPROC)

// The pointers live under kv-prefixed names; the GL names are macros for them, so code
// above the OS rooms calls glUniform1fARB(...) as it does with GLEW.
#define KV_GL_DECLARE(name, type) extern type kv_##name;
KV_GL_ENTRY_POINTS(KV_GL_DECLARE)
#undef KV_GL_DECLARE

#define glCreateProgramObjectARB kv_glCreateProgramObjectARB
#define glCreateShaderObjectARB kv_glCreateShaderObjectARB
#define glShaderSourceARB kv_glShaderSourceARB
#define glCompileShaderARB kv_glCompileShaderARB
#define glAttachObjectARB kv_glAttachObjectARB
#define glLinkProgramARB kv_glLinkProgramARB
#define glUseProgramObjectARB kv_glUseProgramObjectARB
#define glDeleteObjectARB kv_glDeleteObjectARB
#define glGetObjectParameterivARB kv_glGetObjectParameterivARB
#define glGetInfoLogARB kv_glGetInfoLogARB
#define glGetUniformLocationARB kv_glGetUniformLocationARB
#define glUniform1fARB kv_glUniform1fARB
#define glUniform2fARB kv_glUniform2fARB
#define glUniform3fARB kv_glUniform3fARB
#define glUniform4fARB kv_glUniform4fARB
#define glUniform1iARB kv_glUniform1iARB
#define glGetHandleARB kv_glGetHandleARB
#define glActiveTexture kv_glActiveTexture
#define glMultiTexCoord2f kv_glMultiTexCoord2f
#define glGenFramebuffers kv_glGenFramebuffers
#define glBindFramebuffer kv_glBindFramebuffer
#define glDeleteFramebuffers kv_glDeleteFramebuffers
#define glCheckFramebufferStatus kv_glCheckFramebufferStatus
#define glFramebufferRenderbuffer kv_glFramebufferRenderbuffer
#define glGenRenderbuffers kv_glGenRenderbuffers
#define glBindRenderbuffer kv_glBindRenderbuffer
#define glDeleteRenderbuffers kv_glDeleteRenderbuffers
#define glRenderbufferStorage kv_glRenderbufferStorage
#define glRenderbufferStorageMultisample kv_glRenderbufferStorageMultisample
#define glFramebufferTexture2D kv_glFramebufferTexture2D
#define glBlitFramebuffer kv_glBlitFramebuffer

// Loads every entry point above for the current context; true when all were found.
// Pointers that are missing stay null (callers that test them, as the offline renderer
// does for framebuffer objects, see that). Needs a current context.
bool glLoaderInit();
// Whether the current context lists the extension (whole-name match).
bool glLoaderHasExtension(const char* name);
// "GL_ARB_vertex_program" is listed and its entry points were found: what GLEW's flag of
// that name means.
bool glLoaderHasArbVertexProgram();
// The names of entry points glLoaderInit could not find, space separated ("" when none).
const char* glLoaderMissing();

// ---- the GLEW names the show's driver check and offline renderer use -----------------
#define GLEW_OK 0
extern GLboolean glewExperimental;  // kept for the callers; every pointer is always tried
unsigned int glewInit();            // GLEW_OK when every entry point was found, else 1
GLboolean glewGetExtension(const char* name);
#define GLEW_ARB_vertex_program (glLoaderHasArbVertexProgram())
