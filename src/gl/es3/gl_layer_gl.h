// gl_layer_gl.h - the GL headers beneath the layer: GLEW and GLU on the desktop, ES 3.0 and
// the legacy enumerants (gl/es3/gl_legacy_es.h) in the web build. Only gl/gl.h and
// the layer itself include it.
#pragma once

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#include "gl/es3/gl_legacy_es.h"
#define KV_GL_ES_ONLY 1
#else
#include <GL/glew.h>
#include <GL/glu.h>
#endif

#include "gl/es3/gl_layer.h"
