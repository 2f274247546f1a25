// gl.h - the one way code above the OS rooms gets OpenGL: GL 1.x, GLU and the ARB
// extension declarations. On Linux they come through the GLES 3 layer (gl/es3/gl_layer.h),
// which hands them to the driver (loaded through GLEW) or carries them out on GL ES 3.0;
// in the web build it always carries them out, on WebGL 2. On Windows, which has no GLEW,
// our own loader (gl/win32/) answers GLEW's few names the same way.
#pragma once

#ifdef _WIN32
#include "gl/win32/loader.h"
#else
#include "gl/es3/gl_layer_gl.h"
#include "gl/es3/gl_layer_names.h"
#endif
