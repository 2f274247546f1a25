// shaders.cpp - the ARB shader objects, their GLSL translated to GLSL ES 3.00 (see gl_layer.h and layer.h).
#include "gl/es3/layer.h"

#include <cstring>
#include <string>

using namespace gles3;

// ---- shader objects -------------------------------------------------------------------

GLhandleARB kvglCreateProgramObjectARB() {
    DRIVER_GL_RETURN(glCreateProgramObjectARB());
    GLuint program = glCreateProgram();
    // The fresh entry has linked false, so kvglUseProgramObjectARB refuses the program until a
    // link succeeds.
    layer.programs[program] = ProgramInfo();
    return program;
}

GLhandleARB kvglCreateShaderObjectARB(GLenum type) {
    DRIVER_GL_RETURN(glCreateShaderObjectARB(type));
    return glCreateShader(type);
}

void kvglShaderSourceARB(GLhandleARB shader, GLsizei count, const GLcharARB** strings,
                         const GLint* lengths) {
    DRIVER_GL(glShaderSourceARB(shader, count, strings, lengths));
    // The pieces are joined first because the translator takes the source as one string. A null
    // piece is skipped; a negative length, or no length array, means the piece ends at its zero
    // byte. Lengths {3, -1} take three characters of the first and the whole of the second.
    std::string source;
    for (GLsizei i = 0; i < count; i++) {
        if (!strings[i]) continue;
        if (lengths && lengths[i] >= 0) source.append(strings[i], (size_t)lengths[i]);
        else source += strings[i];
    }
    // The translator has to be told whether this is a vertex shader, and GL already knows the type
    // from the shader's creation.
    GLint type = 0;
    glGetShaderiv(shader, GL_SHADER_TYPE, &type);
    std::string translated = translateGlslToEs(source, type == GL_VERTEX_SHADER);
    const char* text = translated.c_str();
    // GL copies the text during this call, so the local string may be released on return. Asking
    // GL for the source later gives the translated text.
    glShaderSource(shader, 1, &text, nullptr);
}

void kvglCompileShaderARB(GLhandleARB shader) {
    DRIVER_GL(glCompileShaderARB(shader));
    glCompileShader(shader);
}

void kvglAttachObjectARB(GLhandleARB program, GLhandleARB shader) {
    DRIVER_GL(glAttachObjectARB(program, shader));
    glAttachShader(program, shader);
}

void kvglLinkProgramARB(GLhandleARB program) {
    DRIVER_GL(glLinkProgramARB(program));
    // The attribute slots must be set before the link below, which is what makes them take effect.
    bindAttributes(program);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    ProgramInfo& info = layer.programs[program];
    // A new link may move the uniforms and sets their values back to zero, so the old record is
    // dropped whole. Its serial returns to 0, which makes the next draw hand over all built-in
    // state. After a failed link the locations stay -1 and linked stays false.
    info = ProgramInfo();
    info.linked = linked != 0;
    if (info.linked) findBuiltins(program, info);
}

void kvglGetObjectParameterivARB(GLhandleARB object, GLenum pname, GLint* params) {
    DRIVER_GL(glGetObjectParameterivARB(object, pname, params));
    // The ARB calls use one kind of handle for shaders and programs, while ES has separate
    // queries; glIsProgram decides which to use. Names not translated below are passed on
    // unchanged.
    const bool program = glIsProgram(object);
    GLenum asked = pname;
    if (pname == GL_OBJECT_COMPILE_STATUS_ARB) asked = GL_COMPILE_STATUS;
    else if (pname == GL_OBJECT_LINK_STATUS_ARB) asked = GL_LINK_STATUS;
    else if (pname == GL_OBJECT_INFO_LOG_LENGTH_ARB) asked = GL_INFO_LOG_LENGTH;
    else if (pname == GL_OBJECT_DELETE_STATUS_ARB) asked = GL_DELETE_STATUS;
    if (program) glGetProgramiv(object, asked, params);
    else glGetShaderiv(object, asked, params);
}

void kvglGetInfoLogARB(GLhandleARB object, GLsizei maxLength, GLsizei* length, GLcharARB* log) {
    DRIVER_GL(glGetInfoLogARB(object, maxLength, length, log));
    if (glIsProgram(object)) glGetProgramInfoLog(object, maxLength, length, log);
    else glGetShaderInfoLog(object, maxLength, length, log);
}

// A program that did not link is refused, and the one in use stays, as GL does.
void kvglUseProgramObjectARB(GLhandleARB program) {
    DRIVER_GL(glUseProgramObjectARB(program));
    // Zero is accepted without a lookup and returns drawing to the fixed function. GL's own
    // program is left alone then, since prepareProgram binds a fixed one at the next draw.
    if (program) {
        auto found = layer.programs.find(program);
        if (found == layer.programs.end() || !found->second.linked) return;
    }
    layer.program = program;
    if (program) bindProgram(program);
}

GLhandleARB kvglGetHandleARB(GLenum pname) {
    DRIVER_GL_RETURN(glGetHandleARB(pname));
    // The answer comes from the show's choice and not from glProgram, which may be one of the
    // layer's fixed programs. Other names give 0.
    return pname == GL_PROGRAM_OBJECT_ARB ? layer.program : 0;
}

void kvglDeleteObjectARB(GLhandleARB object) {
    DRIVER_GL(glDeleteObjectARB(object));
    // The kind is asked before deletion, while GL still knows the object. Clearing layer.program
    // sends later draws to the fixed function; clearing glProgram makes the next bindProgram of a
    // real program call glUseProgram instead of trusting a match with the old number.
    if (glIsProgram(object)) {
        layer.programs.erase(object);
        if (layer.program == object) layer.program = 0;
        if (layer.glProgram == object) layer.glProgram = 0;
        glDeleteProgram(object);
    } else {
        glDeleteShader(object);
    }
}

GLint kvglGetUniformLocationARB(GLhandleARB program, const GLcharARB* name) {
    DRIVER_GL_RETURN(glGetUniformLocationARB(program, name));
    return glGetUniformLocation(program, name);
}

// Uniforms go to the program the show made current, whatever the fixed function last drew
// with.
static bool showProgramBound() {
    // With no program of the show current the uniform is dropped. Sent on, its location could hit
    // a uniform of the fixed program that GL may still have bound.
    if (!layer.program) return false;
    bindProgram(layer.program);
    return true;
}

void kvglUniform1iARB(GLint location, GLint v0) {
    DRIVER_GL(glUniform1iARB(location, v0));
    // The bind inside showProgramBound comes first because glUniform writes to GL's current
    // program. The other setters below follow the same pattern.
    if (showProgramBound()) glUniform1i(location, v0);
}
void kvglUniform1fARB(GLint location, GLfloat v0) {
    DRIVER_GL(glUniform1fARB(location, v0));
    if (showProgramBound()) glUniform1f(location, v0);
}
void kvglUniform2fARB(GLint location, GLfloat v0, GLfloat v1) {
    DRIVER_GL(glUniform2fARB(location, v0, v1));
    if (showProgramBound()) glUniform2f(location, v0, v1);
}
void kvglUniform3fARB(GLint location, GLfloat v0, GLfloat v1, GLfloat v2) {
    DRIVER_GL(glUniform3fARB(location, v0, v1, v2));
    if (showProgramBound()) glUniform3f(location, v0, v1, v2);
}
void kvglUniform4fARB(GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3) {
    DRIVER_GL(glUniform4fARB(location, v0, v1, v2, v3));
    if (showProgramBound()) glUniform4f(location, v0, v1, v2, v3);
}
