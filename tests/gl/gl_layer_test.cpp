// The GLES 3 layer's parts that need no GL (the GLSL translation, the mipmap builder), and
// the mipmap builder against GLU's own levels in a classic context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gl/glsl_es.h"
#include "gl/mipmaps.h"
#include "support/gl_context.h"

// ---- GLSL 1.10 to GLSL ES 3.00 ----------------------------------------------------------

struct Spelling {
    const char* source;   // a line of a GLSL 1.10 shader
    bool vertex;
    const char* wanted;   // what the translated text contains
    const char* absent;   // and what it must not
};

static const Spelling spellings[] = {
    {"attribute vec4 a;", true, "in vec4 a;", "attribute"},
    {"varying vec2 uv;", true, "out vec2 uv;", "varying"},
    {"varying vec2 uv;", false, "in vec2 uv;", "varying"},
    {"gl_Position = ftransform();", true, "gl_Position = kv_ftransform();", " ftransform("},
    {"vec4 p = gl_ModelViewMatrix * gl_Vertex;", true, "kv_ModelViewMatrix * kv_Vertex;",
     "gl_Vertex"},
    {"vec3 n = gl_NormalMatrix * gl_Normal;", true, "kv_NormalMatrix * kv_Normal;", "gl_Normal"},
    {"uv = gl_MultiTexCoord0.xy;", true, "uv = kv_MultiTexCoord0.xy;", "gl_MultiTexCoord0"},
    {"gl_FrontColor = gl_Color;", true, "kv_FrontColor = kv_Color;", "gl_Color"},
    {"gl_FragColor = gl_Color;", false, "kv_FragColor = clamp(kv_FrontColor, 0.0, 1.0);",
     "gl_FragColor ="},
    {"vec4 t = texture2D(s, uv);", false, "vec4 t = texture(s, uv);", "texture2D("},
    {"vec3 f(gl_LightSourceParameters l) { return l.diffuse.rgb; }", false,
     "vec3 f(kv_LightSourceParameters l)", "(gl_LightSourceParameters"},
    {"vec3 a = gl_LightModel.ambient.rgb + gl_LightSource[1].diffuse.rgb;", false,
     "kv_LightModel.ambient.rgb + kv_LightSource[1].diffuse.rgb", "gl_Light"},
    // Whole words only: names that contain a built-in's name stay as they are.
    {"float varyingCount = my_gl_Vertex + gl_VertexCount;", true,
     "float varyingCount = my_gl_Vertex + gl_VertexCount;", "outCount"},
    {"bool f = gl_FrontFacing;", false, "bool f = gl_FrontFacing;", "kv_FrontFacing"},
};

TEST(GlslEs, BuiltinsAndStorageWordsTakeTheirEsSpelling) {
    for (const Spelling& s : spellings) {
        std::string source = std::string("#version 110\n") + s.source + "\n";
        std::string es = translateGlslToEs(source, s.vertex);
        EXPECT_NE(es.find(s.wanted), std::string::npos) << s.source << "\n--\n" << es;
        // The declarations at the top name kv_ things only: the old word is gone altogether.
        EXPECT_EQ(es.find(s.absent), std::string::npos) << s.source << "\n--\n" << es;
    }
}

TEST(GlslEs, VersionLineGivesWayToTheEsOneWithCommentsKept) {
    std::string es = translateGlslToEs("// a comment\n#version 110\n#define X\nvoid main() {}\n", false);
    EXPECT_EQ(es.rfind("#version 300 es\n", 0), 0u) << es;
    EXPECT_EQ(es.find("#version 110"), std::string::npos) << es;
    EXPECT_NE(es.find("// a comment"), std::string::npos);
    EXPECT_NE(es.find("precision highp float;"), std::string::npos);
    EXPECT_LT(es.find("precision highp float;"), es.find("#define X"));
    // Without a #version line the source is kept whole.
    std::string plain = translateGlslToEs("void main() {}\n", true);
    EXPECT_EQ(plain.rfind("#version 300 es\n", 0), 0u);
    EXPECT_NE(plain.find("void main() {}"), std::string::npos);
}

// Only a line that starts with #version is the directive (fuzz_glsl found the others): a
// comment that mentions it keeps its end, and the real directive never reaches the body.
TEST(GlslEs, OnlyTheDirectiveLineGivesWay) {
    struct Case {
        const char* source;
        const char* body;  // what follows the declarations
    } cases[] = {
        {"/* #version */\n#version 110\nvoid main() {}\n", "/* #version */\nvoid main() {}\n"},
        {"// needs #version 110\n#version 110\nvoid main() {}\n",
         "// needs #version 110\nvoid main() {}\n"},
        {"  # version 110\r\nvoid main() {}\n", "void main() {}\n"},
        {"\t#version 110", ""},
        // No line starts with it: no directive, everything kept.
        {"void main() {} // #version 110\n", "void main() {} // #version 110\n"},
        {"#vers#version 110\nion\n", "#vers#version 110\nion\n"},
        // A word that only starts with "version" is another directive.
        {"#versions\nvoid main() {}\n", "#versions\nvoid main() {}\n"},
    };
    const std::string declarations = translateGlslToEs("", true);
    for (const Case& c : cases) {
        const std::string es = translateGlslToEs(c.source, true);
        ASSERT_EQ(es.compare(0, declarations.size(), declarations), 0) << c.source;
        EXPECT_EQ(es.substr(declarations.size()), c.body) << c.source;
    }
    size_t begin = 0, end = 0;
    ASSERT_TRUE(findVersionDirective("// #version\n #version 110\nx", &begin, &end));
    EXPECT_EQ(begin, 12u);
    EXPECT_EQ(end, 26u);
    EXPECT_FALSE(findVersionDirective("x #version 110\n", &begin, &end));
}

// ---- mipmaps -----------------------------------------------------------------------------

static std::vector<unsigned char> pattern(int width, int height) {
    std::vector<unsigned char> rgba((size_t)width * height * 4);
    for (size_t i = 0; i < rgba.size(); i++) rgba[i] = (unsigned char)((i * 37 + i / 7 * 11) % 251);
    return rgba;
}

TEST(Mipmaps, BoxRoundsToNearestAndAlongASideOfOneRoundsDown) {
    const unsigned char square[16] = {1, 2, 3, 4, 2, 2, 3, 4, 3, 2, 3, 4, 4, 2, 3, 5};
    auto levels = buildMipmaps(square, 2, 2, 1024);
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[1].width, 1);
    EXPECT_EQ(levels[1].height, 1);
    // (1+2+3+4+2)/4 = 3, (2+2+2+2+2)/4 = 2, (3*4+2)/4 = 3, (4+4+4+5+2)/4 = 4
    EXPECT_EQ(std::vector<unsigned char>(levels[1].rgba), (std::vector<unsigned char>{3, 2, 3, 4}));
    const unsigned char row[8] = {1, 2, 255, 0, 2, 3, 254, 1};
    auto halved = buildMipmaps(row, 2, 1, 1024);
    ASSERT_EQ(halved.size(), 2u);
    EXPECT_EQ(halved[1].rgba, (std::vector<unsigned char>{1, 2, 254, 0}));
}

TEST(Mipmaps, SidesGoToTheNearestPowerOfTwoWithinTheLimit) {
    struct Case {
        int width, height, maxSide, levels, baseWidth, baseHeight;
    } cases[] = {
        {8, 8, 1024, 4, 8, 8},  {16, 4, 1024, 5, 16, 4}, {6, 5, 1024, 4, 8, 4},
        {5, 3, 1024, 3, 4, 4},  {16, 16, 4, 3, 4, 4},    {1, 1, 1024, 1, 1, 1},
    };
    for (const Case& c : cases) {
        auto picture = pattern(c.width, c.height);
        auto levels = buildMipmaps(picture.data(), c.width, c.height, c.maxSide);
        ASSERT_EQ((int)levels.size(), c.levels) << c.width << "x" << c.height;
        EXPECT_EQ(levels[0].width, c.baseWidth);
        EXPECT_EQ(levels[0].height, c.baseHeight);
        EXPECT_EQ(levels.back().width, 1);
        EXPECT_EQ(levels.back().height, 1);
    }
    EXPECT_TRUE(buildMipmaps(nullptr, 4, 4, 1024).empty());
    auto picture = pattern(4, 4);
    EXPECT_TRUE(buildMipmaps(picture.data(), 0, 4, 1024).empty());
}

// Power-of-two pictures, as the show's are: every level texel for texel as GLU makes it.
TEST(Mipmaps, LevelsEqualGlusForPowerOfTwoPictures) {
    REQUIRE_GL();
    const int sizes[][2] = {{8, 8}, {16, 4}, {4, 16}, {1, 8}, {8, 1}, {64, 32}};
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (const auto& size : sizes) {
        auto picture = pattern(size[0], size[1]);
        ASSERT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA8, size[0], size[1], GL_RGBA,
                                    GL_UNSIGNED_BYTE, picture.data()),
                  0);
        auto levels = buildMipmaps(picture.data(), size[0], size[1], 1 << 14);
        for (size_t level = 0; level < levels.size(); level++) {
            GLint width = 0, height = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, (GLint)level, GL_TEXTURE_WIDTH, &width);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, (GLint)level, GL_TEXTURE_HEIGHT, &height);
            ASSERT_EQ(width, levels[level].width) << size[0] << "x" << size[1] << " level " << level;
            ASSERT_EQ(height, levels[level].height);
            std::vector<unsigned char> glu((size_t)width * height * 4);
            glGetTexImage(GL_TEXTURE_2D, (GLint)level, GL_RGBA, GL_UNSIGNED_BYTE, glu.data());
            EXPECT_EQ(glu, levels[level].rgba) << size[0] << "x" << size[1] << " level " << level;
        }
    }
    glDeleteTextures(1, &texture);
}
