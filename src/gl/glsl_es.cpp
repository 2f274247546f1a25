// glsl_es.cpp - GLSL 1.10 to GLSL ES 3.00, word by word.
//
// The show's programs use a small part of the language's built-in state: the vertex and
// its attributes, the matrices, lights 0 and 1, the light model's ambient colour, the
// front colour and ftransform(). Each becomes a kv_ name declared at the top; the storage
// words and texture2D take their ES 3.00 spellings. Whole words only, so that names that
// merely contain one (a "varyingCount", say) stay as they are; comments are rewritten too,
// which changes nothing.
#include "gl/glsl_es.h"

#include <cctype>
#include <cstring>

const char* const glslEsAttributeNames[glslAttributeCount] = {
    "kv_Vertex", "kv_Normal", "kv_Color", "kv_MultiTexCoord0", "kv_MultiTexCoord1"};

// Declared in both stages, identically, so that a uniform both read links as one.
static const char* const sharedDeclarations =
    "uniform mat4 kv_ModelViewMatrix;\n"
    "uniform mat4 kv_ProjectionMatrix;\n"
    "uniform mat4 kv_ModelViewProjectionMatrix;\n"
    "uniform mat3 kv_NormalMatrix;\n"
    "struct kv_LightSourceParameters {\n"
    "    vec4 ambient; vec4 diffuse; vec4 specular; vec4 position;\n"
    "    vec3 spotDirection; float spotExponent; float spotCutoff; float spotCosCutoff;\n"
    "    float constantAttenuation; float linearAttenuation; float quadraticAttenuation;\n"
    "};\n"
    "uniform kv_LightSourceParameters kv_LightSource[8];\n"
    "struct kv_LightModelParameters { vec4 ambient; };\n"
    "uniform kv_LightModelParameters kv_LightModel;\n";

static const char* const vertexDeclarations =
    "in vec4 kv_Vertex;\n"
    "in vec3 kv_Normal;\n"
    "in vec4 kv_Color;\n"
    "in vec4 kv_MultiTexCoord0;\n"
    "in vec4 kv_MultiTexCoord1;\n"
    "out vec4 kv_FrontColor;\n"
    // Only the front colour is ever shown (no two-sided vertex programs).
    "vec4 kv_BackColor;\n"
    "vec4 kv_ftransform() { return kv_ModelViewProjectionMatrix * kv_Vertex; }\n";

// The front colour reaches the fragments clamped, as GL clamps vertex colours.
static const char* const fragmentDeclarations =
    "precision highp float;\n"
    "in vec4 kv_FrontColor;\n"
    "out vec4 kv_FragColor;\n";

struct Rename {
    const char* from;
    const char* vertex;    // its spelling in a vertex shader
    const char* fragment;  // and in a fragment shader
};

static const Rename renames[] = {
    {"attribute", "in", "in"},
    {"varying", "out", "in"},
    {"texture2D", "texture", "texture"},
    {"texture2DProj", "textureProj", "textureProj"},
    {"gl_Vertex", "kv_Vertex", "kv_Vertex"},
    {"gl_Normal", "kv_Normal", "kv_Normal"},
    {"gl_Color", "kv_Color", "clamp(kv_FrontColor, 0.0, 1.0)"},
    {"gl_FrontColor", "kv_FrontColor", "kv_FrontColor"},
    {"gl_BackColor", "kv_BackColor", "kv_FrontColor"},
    {"gl_MultiTexCoord0", "kv_MultiTexCoord0", "kv_MultiTexCoord0"},
    {"gl_MultiTexCoord1", "kv_MultiTexCoord1", "kv_MultiTexCoord1"},
    {"gl_ModelViewMatrix", "kv_ModelViewMatrix", "kv_ModelViewMatrix"},
    {"gl_ProjectionMatrix", "kv_ProjectionMatrix", "kv_ProjectionMatrix"},
    {"gl_ModelViewProjectionMatrix", "kv_ModelViewProjectionMatrix", "kv_ModelViewProjectionMatrix"},
    {"gl_NormalMatrix", "kv_NormalMatrix", "kv_NormalMatrix"},
    {"gl_LightSource", "kv_LightSource", "kv_LightSource"},
    {"gl_LightSourceParameters", "kv_LightSourceParameters", "kv_LightSourceParameters"},
    {"gl_LightModel", "kv_LightModel", "kv_LightModel"},
    {"ftransform", "kv_ftransform", "kv_ftransform"},
    {"gl_FragColor", "kv_FragColor", "kv_FragColor"},
};

static bool wordCharacter(char c) { return std::isalnum((unsigned char)c) || c == '_'; }

static bool blank(char c) { return c == ' ' || c == '\t'; }

bool findVersionDirective(const std::string& source, size_t* begin, size_t* end) {
    for (size_t line = 0; line < source.size();) {
        size_t at = line;
        while (at < source.size() && blank(source[at])) at++;
        bool directive = at < source.size() && source[at] == '#';
        if (directive) {
            at++;
            while (at < source.size() && blank(source[at])) at++;
            directive = source.compare(at, 7, "version") == 0 &&
                        (at + 7 == source.size() || !wordCharacter(source[at + 7]));
        }
        const size_t newline = source.find('\n', line);
        const size_t next = newline == std::string::npos ? source.size() : newline + 1;
        if (directive) {
            *begin = line;
            *end = next;
            return true;
        }
        line = next;
    }
    return false;
}

std::string translateGlslToEs(const std::string& source, bool vertexShader) {
    std::string out = "#version 300 es\n";
    out += vertexShader ? "" : fragmentDeclarations;
    out += sharedDeclarations;
    out += vertexShader ? vertexDeclarations : "";
    // What came before the #version line can only be comments: they are kept, the line
    // itself is not. A "#version" that does not start its line (in such a comment, say) is
    // no directive: cutting there would cut the comment's end and the real directive's
    // line would be left in the body, or swallowed by the comment.
    size_t directive = 0, pastDirective = 0;
    std::string body = source;
    if (findVersionDirective(source, &directive, &pastDirective))
        body.erase(directive, pastDirective - directive);
    size_t i = 0;
    while (i < body.size()) {
        if (!wordCharacter(body[i])) {
            out += body[i++];
            continue;
        }
        size_t end = i;
        while (end < body.size() && wordCharacter(body[end])) end++;
        const size_t length = end - i;
        const char* replacement = nullptr;
        // A word that starts with a digit is a number: "1e10" is no name.
        if (!std::isdigit((unsigned char)body[i])) {
            for (const Rename& r : renames) {
                if (std::strlen(r.from) == length && body.compare(i, length, r.from) == 0) {
                    replacement = vertexShader ? r.vertex : r.fragment;
                    break;
                }
            }
        }
        if (replacement) out += replacement;
        else out.append(body, i, length);
        i = end;
    }
    return out;
}
