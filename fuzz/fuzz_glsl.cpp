// libFuzzer target for the GLSL -> ES 3.00 translation: any bytes as one of the archive's
// programs, taken the way the show takes them (with a variant's #define lines after its
// #version, then translated by the GLES layer) as a vertex and as a fragment shader.
// Besides the sanitizers, what the translation promises is checked, and a broken promise
// aborts:
// - the output is "#version 300 es" and the stage's declarations, then the body;
// - no legacy name it rewrites is left as a whole word in the body;
// - the #version directive (findVersionDirective: the line that starts with it; its own
//   cases are in tests/gl) is what gives way, and nothing else: the rest, comments that
//   mention "#version" included, is translated word by word;
// - a variant's lines go right after that directive (before anything when there is none).
#include "assets/shader.h"
#include "gl/glsl_es.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The legacy words glsl_es.h's translation takes out of a program.
static const char* const legacyWords[] = {
    "attribute",
    "varying",
    "texture2D",
    "texture2DProj",
    "gl_Vertex",
    "gl_Normal",
    "gl_Color",
    "gl_FrontColor",
    "gl_BackColor",
    "gl_MultiTexCoord0",
    "gl_MultiTexCoord1",
    "gl_ModelViewMatrix",
    "gl_ProjectionMatrix",
    "gl_ModelViewProjectionMatrix",
    "gl_NormalMatrix",
    "gl_LightSource",
    "gl_LightSourceParameters",
    "gl_LightModel",
    "ftransform",
    "gl_FragColor",
};

static bool wordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

static void broken(const char* promise, bool vertex, const std::string& out) {
    fprintf(stderr, "glsl translation (%s shader): %s\n--- output ---\n%s\n--- end ---\n",
            vertex ? "vertex" : "fragment", promise, out.c_str());
    abort();
}

static std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

static void check(const std::string& source, bool vertex) {
    const std::string out = translateGlslToEs(source, vertex);
    static const std::string prefixes[2] = {translateGlslToEs("", false),
                                            translateGlslToEs("", true)};
    const std::string& prefix = prefixes[vertex];
    if (out.compare(0, 16, "#version 300 es\n") != 0)
        broken("no #version 300 es first", vertex, out);
    if (out.compare(0, prefix.size(), prefix) != 0) broken("declarations changed", vertex, out);
    for (size_t i = prefix.size(); i < out.size();) {
        if (!wordCharacter(out[i])) {
            i++;
            continue;
        }
        size_t end = i;
        while (end < out.size() && wordCharacter(out[end])) end++;
        for (const char* word : legacyWords)
            if (strlen(word) == end - i && out.compare(i, end - i, word) == 0)
                broken("a legacy word is left in the body", vertex, out);
        i = end;
    }
    // The same source without its directive, and with every '#' hidden from the
    // translation (so that no other line reads as a directive to it), must give the same
    // body: only the directive was taken out.
    if (source.find('\1') != std::string::npos) return;
    std::string rest = source;
    size_t begin = 0, end = 0;
    if (findVersionDirective(source, &begin, &end)) rest.erase(begin, end - begin);
    const std::string hidden = translateGlslToEs(replaceAll(rest, "#", "\1"), vertex);
    if (out.compare(prefix.size(), std::string::npos,
                    replaceAll(hidden.substr(prefix.size()), "\1", "#")) != 0)
        broken("more or less than the #version directive gave way", vertex, out);
}

// The lines a variant adds (glow_variants.h).
static const char* const variantDefines = "#define FILM_LOOK\n#define UNBENT\n";

static void checkDefines(const std::string& source) {
    const std::string withDefines = shaderSourceWithDefines(source.c_str(), variantDefines);
    size_t begin = 0, end = 0;
    if (!findVersionDirective(source, &begin, &end)) end = 0;
    if (withDefines != source.substr(0, end) + variantDefines + source.substr(end))
        broken("the variant's lines are not right after #version", true, withDefines);
    check(withDefines, true);
    check(withDefines, false);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 14) return 0;  // the archive's programs are a few kilobytes
    const std::string source(reinterpret_cast<const char*>(data), size);
    check(source, true);
    check(source, false);
    // The archive's sources are C strings: a variant is made of what comes before a NUL.
    checkDefines(source.substr(0, source.find('\0')));
    return 0;
}
