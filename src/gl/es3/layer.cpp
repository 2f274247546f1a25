// layer.cpp - the legacy GL of the show over OpenGL ES 3.0 / WebGL 2 (see gl_layer.h): its
// flavour, its state record and the driver check; each other section in a file of its own.
//
// Sections: flavour and state record, the driver check (here) / matrices (matrices.cpp) /
// programs and their built-in uniforms (programs.cpp) / drawing, immediate mode and display
// lists (drawing.cpp) / state and attribute bits (state.cpp) / textures (textures.cpp) /
// shader objects (shaders.cpp).
//
// What the show never does is left out on purpose and said where it matters: the fixed
// function draws a colour modulated by the textures of units 0 and 1 (the show's default
// texture environment; it never lights without a program), and flat shading is not
// needed because the show never changes the colour between the corners of a primitive.
#include "gl/es3/layer.h"

#include <cstring>

#include "gl/flavour.h"

using namespace gles3;

// ---- flavour and state record ---------------------------------------------------------

namespace gles3 {
Layer layer;
}  // namespace gles3

void glLayerUseEs(bool es) {
#ifdef KV_GL_ES_ONLY
    (void)es;
    layer.es = true;
#else
    layer.es = es;
#endif
}

bool glLayerEs() {
#ifdef KV_GL_ES_ONLY
    layer.es = true;
#endif
    return layer.es;
}

// The ES flavour calls ES 3.0 entry points that GLEW loads on the desktop; the show's own
// glewInit comes later, in its driver check. GLEW judges an ES context by its version and
// extension strings, which name none of the desktop extensions that carry entry points
// such as glClearDepthf: it is told to load every entry point the driver has.
void glLayerContextCurrent() {
#ifndef KV_GL_ES_ONLY
    if (!layer.es) return;
    glewExperimental = GL_TRUE;
    glewInit();
#endif
}

void glLayerContextLost() {
    const bool es = layer.es;
    layer.~Layer();
    new (&layer) Layer();
    layer.es = es;
}

// ---- the driver check -----------------------------------------------------------------

unsigned kvglewInit() {
#ifdef KV_GL_ES_ONLY
    return 0;
#else
    return glewInit();
#endif
}

GLboolean kvglewGetExtension(const char* name) {
    DRIVER_GL_RETURN(glewGetExtension(name));
    return std::strcmp(name, "GL_ARB_vertex_program") == 0 ||
           std::strcmp(name, "GL_ARB_fragment_program") == 0 ||
           std::strcmp(name, "GL_ARB_shader_objects") == 0;
}

GLboolean kvglHasArbVertexProgram() {
    DRIVER_GL_RETURN(GLEW_ARB_vertex_program);
    return GL_TRUE;
}
