// shader.cpp - GLSL programs from archive sources through the ARB shader objects.
#include "assets/shader.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "assets/archive.h"
#include "assets/damage.h"
#include "gl/glsl_es.h"
#include "os/console.h"

// The entry as NUL-terminated text (archive entries carry no terminator), printed on the
// console as it is read unless `quiet`; null when the entry is missing.
static char* readSource(Archive* archive, const char* name, bool quiet) {
    uint32_t size = 0;
    unsigned char* bytes = archive->load(name, &size);
    if (!bytes) return nullptr;
    char* text = (char*)std::malloc((size_t)size + 1);
    if (text) {
        std::memcpy(text, bytes, size);
        text[size] = '\0';
        if (!quiet) consolePrintf("%s\n", text);
    }
    std::free(bytes);
    return text;
}

// The driver's log of a shader or program object, on the console under `what`.
static void printInfoLog(GLhandleARB object, const char* what) {
    GLint length = 0;
    glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    char* log = (char*)std::malloc(length > 0 ? (size_t)length + 1 : 1);
    if (!log) return;
    log[0] = '\0';
    if (length > 0) glGetInfoLogARB(object, length + 1, nullptr, log);
    consolePrintf("Blad w %s:\n%s\n", what, log);
    std::free(log);
}

std::string shaderSourceWithDefines(const char* text, const char* defines) {
    if (!defines) return text;
    // After the directive's line, found as the translation to GLSL ES finds it: a comment
    // that mentions "#version" before it must not take the lines.
    const std::string source = text;
    size_t begin = 0, end = 0;
    if (!findVersionDirective(source, &begin, &end)) end = 0;
    return source.substr(0, end) + defines + source.substr(end);
}

static void compileSource(GLhandleARB shader, const char* text, const char* name,
                          const char* defines) {
    const std::string source = shaderSourceWithDefines(text, defines);
    const char* parts[1] = {source.c_str()};
    glShaderSourceARB(shader, 1, parts, nullptr);
    glCompileShaderARB(shader);
    GLint compiled = 0;
    glGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &compiled);
    if (!compiled) {
        printInfoLog(shader, name);
        reportDamage("shader %s is damaged (it does not compile)", name);
    }
}

void ShaderProgram::create(const char* vertexSourceName, const char* fragmentSourceName,
                           Archive* archive, const char* defines) {
    // A variant's sources have been printed with the plain program already.
    bool quiet = defines != nullptr;
    char* fragmentText = readSource(archive, fragmentSourceName, quiet);
    char* vertexText = readSource(archive, vertexSourceName, quiet);
    if (!fragmentText || !vertexText) {
        // Half a program is no program: leave programHandle 0 so use() falls back to the
        // fixed-function pipeline instead of a program GL refuses to run.
        consolePrintf("Program %s + %s nie zostal utworzony: brak zrodla.\n", vertexSourceName,
                      fragmentSourceName);
        std::free(fragmentText);
        std::free(vertexText);
        return;
    }

    programHandle = glCreateProgramObjectARB();
    GLhandleARB vertexShader = glCreateShaderObjectARB(GL_VERTEX_SHADER_ARB);
    GLhandleARB fragmentShader = glCreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
    // A failed compile or link is reported and then left in place: the renderers keep
    // calling use() on whatever the driver made of it.
    compileSource(vertexShader, vertexText, vertexSourceName, defines);
    compileSource(fragmentShader, fragmentText, fragmentSourceName, defines);
    glAttachObjectARB(programHandle, vertexShader);
    glAttachObjectARB(programHandle, fragmentShader);
    glLinkProgramARB(programHandle);
    GLint linked = 0;
    glGetObjectParameterivARB(programHandle, GL_OBJECT_LINK_STATUS_ARB, &linked);
    if (!linked) {
        reportDamage("shaders %s + %s are damaged (they do not link)", vertexSourceName,
                     fragmentSourceName);
        size_t length = std::strlen(vertexSourceName) + std::strlen(fragmentSourceName) + 32;
        char* what = (char*)std::malloc(length);
        if (what) {
            std::snprintf(what, length, "programie %s + %s", vertexSourceName, fragmentSourceName);
            printInfoLog(programHandle, what);
            std::free(what);
        }
    }
    std::free(fragmentText);
    std::free(vertexText);
}

void ShaderProgram::use() { glUseProgramObjectARB(programHandle); }

bool ShaderProgram::linked() const {
    if (!programHandle) return false;
    GLint status = 0;
    glGetObjectParameterivARB(programHandle, GL_OBJECT_LINK_STATUS_ARB, &status);
    return status != 0;
}

void ShaderProgram::stopUsing() { glUseProgramObjectARB(0); }

void ShaderProgram::setUniform(const char* name, double count, ...) {
    // Values are read only for an exact count: the caller passed that many, and for any
    // other count nothing says how many doubles actually follow. The count is judged as
    // the 32-bit float it always was; only values near the range are narrowed (NaN and
    // anything beyond a float's range never are).
    float narrowed = count > -1.0 && count < 5.0 ? (float)count : 0.0f;
    int n = 0;
    if (narrowed == 1.0f) n = 1;
    else if (narrowed == 2.0f) n = 2;
    else if (narrowed == 3.0f) n = 3;
    else if (narrowed == 4.0f) n = 4;
    double values[4] = {0, 0, 0, 0};
    va_list args;
    va_start(args, count);
    for (int i = 0; i < n; i++) values[i] = va_arg(args, double);
    va_end(args);

    if (programHandle == 0) {  // never created: no program to look the name up in
        lastUniformLocation = -1;
        return;
    }
    lastUniformLocation = glGetUniformLocationARB(programHandle, name);
    GLint at = lastUniformLocation;
    switch (n) {
    case 1: glUniform1fARB(at, (float)values[0]); break;
    case 2: glUniform2fARB(at, (float)values[0], (float)values[1]); break;
    case 3: glUniform3fARB(at, (float)values[0], (float)values[1], (float)values[2]); break;
    case 4:
        glUniform4fARB(at, (float)values[0], (float)values[1], (float)values[2], (float)values[3]);
        break;
    default: break;
    }
}
