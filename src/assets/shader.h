// shader.h - GLSL programs built from two archive sources through the ARB shader objects.
#pragma once

#include <string>

#include "gl/gl.h"

class Archive;

// A shader's source with `defines` (lines such as "#define X\n"; null for none) put right
// after its #version line, which only comments may precede, or ahead of everything when it
// has none: what ShaderProgram::create hands the driver.
std::string shaderSourceWithDefines(const char* text, const char* defines);

class ShaderProgram {
public:
    // Builds the program from the two archive sources (the fragment source is read and
    // printed first). Compile and link failures print the driver's log naming the source;
    // a missing source creates nothing. `defines` (lines such as "#define X\n") makes a
    // variant of a program built before from the same sources: they go in after the
    // #version line, and the sources are not printed again.
    void create(const char* vertexSourceName, const char* fragmentSourceName, Archive* archive,
                const char* defines = nullptr);
    void use();
    void stopUsing();
    // count, narrowed to a 32-bit float, is 1, 2, 3 or 4 exactly, followed by that many
    // doubles; any other count (2.5, 0, 5) sets nothing (the location is still looked up).
    // count is a double because a float parameter ahead of "..." is promoted, which makes
    // va_start on it undefined; callers pass floats or ints as before. Acts on the current
    // program.
    void setUniform(const char* name, double count, ...);
    // True when the program was made and linked: a variant that stands in for another
    // program is used only then.
    bool linked() const;

    GLhandleARB programHandle = 0;
    GLint lastUniformLocation = -1;
};
