// glsl_es.h - the show's GLSL 1.10 programs (as data.avfs carries them) rewritten for
// GLSL ES 3.00, for the GLES 3 layer. The built-in state they read becomes kv_ inputs and
// uniforms that the layer feeds (glsl_es.cpp lists them).
#pragma once

#include <string>

// Where a source's #version directive is: the first line that starts with it, as the
// preprocessor reads one ('#' first on its line, blanks allowed before and after it, then the
// word "version"). [*begin, *end) is that line with its newline; false when no line is one.
// A "#version" anywhere else, in a comment say, is no directive.
bool findVersionDirective(const std::string& source, size_t* begin, size_t* end);

// The whole source of one shader, as the driver would have been given it. The #version
// directive's line (anything before it can only be comments, which are kept) gives way to
// "#version 300 es" and the declarations of what the source uses.
std::string translateGlslToEs(const std::string& source, bool vertexShader);

// Attribute locations the layer binds before linking a translated program.
enum GlslEsAttribute {
    glslVertex = 0,     // kv_Vertex: gl_Vertex
    glslNormal = 1,     // kv_Normal: gl_Normal
    glslColor = 2,      // kv_Color: gl_Color in a vertex shader
    glslTexCoord0 = 3,  // kv_MultiTexCoord0
    glslTexCoord1 = 4,  // kv_MultiTexCoord1
    glslAttributeCount = 5
};
extern const char* const glslEsAttributeNames[glslAttributeCount];

// Lights the translated programs know (gl_LightSource[0..glslEsLights-1]).
enum { glslEsLights = 8 };
