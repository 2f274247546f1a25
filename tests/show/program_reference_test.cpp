// Every GLSL program of the show, and every variant of the glow program, as the show hands
// them to the driver, and their GL ES 3.00 translations as the GLES 3 layer hands them on,
// compiled and linked by the reference compiler (glslangValidator, Debian's glslang-tools).
// A driver forgives what another refuses; the reference compiler holds to the language.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "assets/shader.h"
#include "gl/glsl_es.h"
#include "show/glow_variants.h"
#include "support/files.h"
#include "support/process.h"

namespace {

const std::string shaderDir = KV_SHADER_DIR;

// The programs of content/: every NAME.vert with its NAME.frag.
std::vector<std::string> programNames() {
    std::vector<std::string> names;
    if (DIR* dir = opendir(shaderDir.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string file = entry->d_name;
            const size_t dot = file.size() > 5 ? file.size() - 5 : std::string::npos;
            if (dot != std::string::npos && file.compare(dot, 5, ".vert") == 0)
                names.push_back(file.substr(0, dot));
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// One program as built: its name, its variant's defines (null for the plain program) and a
// file-name tag for them.
struct Build {
    std::string program;
    const char* defines;
    std::string tag;
};

std::vector<Build> everyBuild() {
    std::vector<Build> builds;
    for (const std::string& name : programNames()) {
        builds.push_back({name, nullptr, name});
        if (name != "glow") continue;
        for (const char* defines : glowVariants) {
            // "#define FILM_LOOK\n#define UNBENT\n" -> "glow-FILM_LOOK-UNBENT"
            std::string tag = name;
            for (const char* at = defines; (at = strstr(at, "#define ")) != nullptr;) {
                at += 8;
                tag += "-" + std::string(at, strcspn(at, " \n"));
            }
            builds.push_back({name, defines, tag});
        }
    }
    return builds;
}

// glslangValidator's word on a vertex and fragment shader linked together; "" when it
// accepts them, else its output.
std::string validate(const std::string& vertexPath, const std::string& fragmentPath) {
    RunOptions options;
    options.timeoutSeconds = 60;
    const RunResult run = runProgram({"glslangValidator", "-l", vertexPath, fragmentPath}, options);
    if (run.status == 0) return "";
    return "status " + std::to_string(run.status) + ":\n" + run.all();
}

bool haveValidator() { return runProgram({"glslangValidator", "--version"}).status == 0; }

}  // namespace

TEST(ReferenceCompiler, AcceptsEveryProgramAndVariantAndTheirEsTranslations) {
    if (!haveValidator())
        GTEST_SKIP() << "glslangValidator is not on PATH (Debian: apt-get install glslang-tools)";
    const std::vector<Build> builds = everyBuild();
    // Five programs, the glow one in seven builds: what a missing file or variant would shrink.
    ASSERT_EQ(programNames().size(), 5u) << "programs in " << shaderDir;
    ASSERT_EQ(builds.size(), 5u + sizeof glowVariants / sizeof glowVariants[0]);
    TempDir dir("kv-glsl");
    for (const Build& b : builds) {
        std::string paths[2][2];  // [desktop, ES][vertex, fragment]
        for (int stage = 0; stage < 2; ++stage) {
            const char* kind = stage == 0 ? ".vert" : ".frag";
            const std::string source = readFile(shaderDir + "/" + b.program + kind);
            ASSERT_FALSE(source.empty()) << b.program << kind;
            const std::string desktop = shaderSourceWithDefines(source.c_str(), b.defines);
            paths[0][stage] = dir / (b.tag + kind);
            paths[1][stage] = dir / (b.tag + ".es" + kind);
            ASSERT_TRUE(writeFile(paths[0][stage], desktop));
            ASSERT_TRUE(writeFile(paths[1][stage], translateGlslToEs(desktop, stage == 0)));
        }
        EXPECT_EQ(validate(paths[0][0], paths[0][1]), "") << b.tag << " (GLSL 1.10)";
        EXPECT_EQ(validate(paths[1][0], paths[1][1]), "") << b.tag << " (GLSL ES 3.00)";
        // The translation says which language it is in, and the variant's lines are in both.
        EXPECT_EQ(readFile(paths[1][0]).rfind("#version 300 es", 0), 0u) << b.tag;
        if (b.defines) {
            for (const std::string& path : {paths[0][1], paths[1][1]})
                EXPECT_NE(readFile(path).find(b.defines), std::string::npos) << path;
        }
    }
}

// The variants' lines go right after #version, whatever comments precede it; a source
// without #version takes them first.
TEST(ReferenceCompiler, DefinesFollowTheVersionLine) {
    EXPECT_EQ(shaderSourceWithDefines("// a\n#version 110\nvoid main() {}\n", "#define X\n"),
              "// a\n#version 110\n#define X\nvoid main() {}\n");
    EXPECT_EQ(shaderSourceWithDefines("void main() {}\n", "#define X\n"),
              "#define X\nvoid main() {}\n");
    EXPECT_EQ(shaderSourceWithDefines("#version 110\n", nullptr), "#version 110\n");
    // A comment that mentions #version is no directive (found by fuzz_glsl): the lines still
    // go after the real one, which must stay first.
    EXPECT_EQ(shaderSourceWithDefines("// needs #version 110\n#version 110\nvoid main() {}\n",
                                      "#define X\n"),
              "// needs #version 110\n#version 110\n#define X\nvoid main() {}\n");
    EXPECT_EQ(shaderSourceWithDefines("/* #version */\n#version 110\n", "#define X\n"),
              "/* #version */\n#version 110\n#define X\n");
}
