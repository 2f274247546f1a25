// gl.h - the one way code above the platform layer gets OpenGL: GL 1.x, GLU and the ARB
// extension declarations (loaded through GLEW; on Windows, which has no GLEW, through the
// platform's own loader, which answers GLEW's few names the same way).
#pragma once

#ifdef _WIN32
#include "platform/gl_loader_win32.h"
#else
#include <GL/glew.h>
#include <GL/glu.h>
#endif
