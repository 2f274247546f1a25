// programs.cpp - the programs a draw runs and the built-in uniforms handed to them (see gl_layer.h and layer.h).
#include "gl/es3/layer.h"

#include <cmath>
#include <cstdio>
#include <string>

using namespace gles3;

// ---- programs and their built-in uniforms ---------------------------------------------

void gles3::bindProgram(GLuint program) {
    // This skips the GL call when the program is already current, which holds only as long as
    // glProgram mirrors GL. A glUseProgram made elsewhere without updating it would leave later
    // uniforms going to the wrong program.
    if (layer.glProgram == program) return;
    glUseProgram(program);
    layer.glProgram = program;
}

// GL applies these bindings at the next link, so this has to run before glLinkProgram, as
// fixedProgram and kvglLinkProgramARB do. Each program linked that way has a given attribute at
// the same index.
void gles3::bindAttributes(GLuint program) {
    for (int a = 0; a < glslAttributeCount; a++)
        glBindAttribLocation(program, (GLuint)a, glslEsAttributeNames[a]);
}

static GLint uniform(GLuint program, const std::string& name) {
    return glGetUniformLocation(program, name.c_str());
}

// The program must have linked, since locations exist only after that. A name the linked program
// does not use yields -1, which handOverBuiltins takes as a sign to skip it.
void gles3::findBuiltins(GLuint program, ProgramInfo& info) {
    info.modelView = uniform(program, "kv_ModelViewMatrix");
    info.projection = uniform(program, "kv_ProjectionMatrix");
    info.modelViewProjection = uniform(program, "kv_ModelViewProjectionMatrix");
    info.normalMatrix = uniform(program, "kv_NormalMatrix");
    info.lightModelAmbient = uniform(program, "kv_LightModel.ambient");
    for (int i = 0; i < glslEsLights; i++) {
        // Members of a struct array have to be looked up one at a time by full name, such as
        // kv_LightSource[2].ambient.
        std::string base = "kv_LightSource[" + std::to_string(i) + "].";
        ProgramInfo::LightLocations& l = info.lights[i];
        l.ambient = uniform(program, base + "ambient");
        l.diffuse = uniform(program, base + "diffuse");
        l.specular = uniform(program, base + "specular");
        l.position = uniform(program, base + "position");
        l.spotDirection = uniform(program, base + "spotDirection");
        l.spotExponent = uniform(program, base + "spotExponent");
        l.spotCutoff = uniform(program, base + "spotCutoff");
        l.spotCosCutoff = uniform(program, base + "spotCosCutoff");
        l.constant = uniform(program, base + "constantAttenuation");
        l.linear = uniform(program, base + "linearAttenuation");
        l.quadratic = uniform(program, base + "quadraticAttenuation");
    }
}

// Writes go to whichever program GL has current, so the caller binds this one first. The serial is
// kept per program: one left idle through many matrix changes receives just the latest values,
// once. It starts at 0 and the layer's at 1, so the first draw after a link uploads everything.
static void handOverBuiltins(ProgramInfo& info) {
    if (info.serial == layer.serial) return;
    info.serial = layer.serial;
    const Matrix& mv = layer.modelView.back();
    const Matrix& p = layer.projection.back();
    // Zero is a valid location, hence the test for >= 0 here and below.
    if (info.modelView >= 0) glUniformMatrix4fv(info.modelView, 1, GL_FALSE, mv.m);
    if (info.projection >= 0) glUniformMatrix4fv(info.projection, 1, GL_FALSE, p.m);
    if (info.modelViewProjection >= 0)
        glUniformMatrix4fv(info.modelViewProjection, 1, GL_FALSE, product(p, mv).m);
    if (info.normalMatrix >= 0) {
        float n[9];
        normalMatrix(mv, n);
        glUniformMatrix3fv(info.normalMatrix, 1, GL_FALSE, n);
    }
    if (info.lightModelAmbient >= 0) glUniform4fv(info.lightModelAmbient, 1, layer.lightModelAmbient);
    for (int i = 0; i < glslEsLights; i++) {
        const ProgramInfo::LightLocations& at = info.lights[i];
        const Light& l = layer.light[i];
        if (at.ambient >= 0) glUniform4fv(at.ambient, 1, l.ambient);
        if (at.diffuse >= 0) glUniform4fv(at.diffuse, 1, l.diffuse);
        if (at.specular >= 0) glUniform4fv(at.specular, 1, l.specular);
        // The position and spot direction were put into eye space by kvglLightfv, so they are
        // passed on without another transform.
        if (at.position >= 0) glUniform4fv(at.position, 1, l.position);
        if (at.spotDirection >= 0) glUniform3fv(at.spotDirection, 1, l.spotDirection);
        if (at.spotExponent >= 0) glUniform1f(at.spotExponent, l.spotExponent);
        if (at.spotCutoff >= 0) glUniform1f(at.spotCutoff, l.spotCutoff);
        // The cosine is derived here from the cutoff in degrees: 60 gives 0.5, and the default 180
        // gives -1.
        if (at.spotCosCutoff >= 0)
            glUniform1f(at.spotCosCutoff, (float)std::cos(l.spotCutoff * M_PI / 180.0));
        if (at.constant >= 0) glUniform1f(at.constant, l.attenuation[0]);
        if (at.linear >= 0) glUniform1f(at.linear, l.attenuation[1]);
        if (at.quadratic >= 0) glUniform1f(at.quadratic, l.attenuation[2]);
    }
}

// A failed compile is reported on stderr and the shader name is returned all the same, so the
// caller gets no sign of it.
static GLuint compile(GLenum type, const char* source) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = "";
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        fprintf(stderr, "GLES 3 layer: the fixed-function shader does not compile: %s\n", log);
    }
    return shader;
}

// The four variants are built on first use and then kept in layer.fixed. The slot is a two-bit
// number: texture on unit 1 alone gives 0 | 2 = 2. A non-zero program name marks a slot as built.
static FixedProgram& fixedProgram(bool tex0, bool tex1) {
    FixedProgram& fixed = layer.fixed[(tex0 ? 1 : 0) | (tex1 ? 2 : 0)];
    if (fixed.program) return fixed;
    static const char* const vertex =
        "#version 300 es\n"
        "in vec4 kv_Vertex;\n"
        "in vec4 kv_Color;\n"
        "in vec4 kv_MultiTexCoord0;\n"
        "in vec4 kv_MultiTexCoord1;\n"
        "uniform mat4 kv_ModelViewProjectionMatrix;\n"
        "out vec4 colour;\n"
        "out vec2 uv0;\n"
        "out vec2 uv1;\n"
        "void main() {\n"
        // Vertex colours are clamped, as the fixed function clamps them.
        "    colour = clamp(kv_Color, 0.0, 1.0);\n"
        "    uv0 = kv_MultiTexCoord0.xy;\n"
        "    uv1 = kv_MultiTexCoord1.xy;\n"
        "    gl_Position = kv_ModelViewProjectionMatrix * kv_Vertex;\n"
        "}\n";
    // GLSL ES wants the version directive first, so the defines that select the variant are added
    // after it. The precision line is needed because fragment shaders have no default precision
    // for floats.
    std::string fragment = "#version 300 es\nprecision highp float;\n";
    if (tex0) fragment += "#define TEXTURE0\n";
    if (tex1) fragment += "#define TEXTURE1\n";
    fragment +=
        "uniform sampler2D kv_Texture0;\n"
        "uniform sampler2D kv_Texture1;\n"
        "in vec4 colour;\n"
        "in vec2 uv0;\n"
        "in vec2 uv1;\n"
        "out vec4 kv_FragColor;\n"
        "void main() {\n"
        "    vec4 c = colour;\n"
        "#ifdef TEXTURE0\n"
        "    c *= texture(kv_Texture0, uv0);\n"
        "#endif\n"
        "#ifdef TEXTURE1\n"
        "    c *= texture(kv_Texture1, uv1);\n"
        "#endif\n"
        "    kv_FragColor = c;\n"
        "}\n";
    GLuint program = glCreateProgram();
    GLuint vs = compile(GL_VERTEX_SHADER, vertex), fs = compile(GL_FRAGMENT_SHADER, fragment.c_str());
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    bindAttributes(program);
    glLinkProgram(program);
    // The shaders are attached, so GL only flags them here and frees them when the program itself
    // goes.
    glDeleteShader(vs);
    glDeleteShader(fs);
    fixed.program = program;
    fixed.modelViewProjection = glGetUniformLocation(program, "kv_ModelViewProjectionMatrix");
    // The sampler uniforms below are written to the current program, so it must be bound first.
    // They never change afterwards, and setting them once is enough. A variant without a texture
    // has no such active uniform; its location is -1, which GL ignores.
    bindProgram(program);
    glUniform1i(glGetUniformLocation(program, "kv_Texture0"), 0);
    glUniform1i(glGetUniformLocation(program, "kv_Texture1"), 1);
    return fixed;
}

// An enabled unit counts only if its bound texture has a level 0 image of non-zero size. Without
// that test the draw would multiply its colour by samples of an incomplete texture, which ES
// returns as black.
static bool textured(int unit) {
    if (!layer.texture2D[unit]) return false;
    auto found = layer.textures.find(layer.bound[unit]);
    return found != layer.textures.end() && found->second.hasImage;
}

// The program a draw runs: the show's own, fed the built-in state, or the fixed function.
void gles3::prepareProgram() {
    if (layer.program) {
        bindProgram(layer.program);
        auto found = layer.programs.find(layer.program);
        if (found != layer.programs.end()) handOverBuiltins(found->second);
        return;
    }
    // With no program of the show current, the variant is chosen afresh for each draw from the
    // state of units 0 and 1, so enabling or binding a texture needs no change of serial.
    FixedProgram& fixed = fixedProgram(textured(0), textured(1));
    bindProgram(fixed.program);
    // The matrix is the only built-in state this program takes, yet a light change also moves the
    // serial and leads to a harmless repeat upload.
    if (fixed.serial != layer.serial) {
        fixed.serial = layer.serial;
        glUniformMatrix4fv(fixed.modelViewProjection, 1, GL_FALSE,
                           product(layer.projection.back(), layer.modelView.back()).m);
    }
}
